/*
 * Turns a failed statement's message into a selection in the memo. It copies the memo's rows, lets
 * LocateSQLError choose between keeping the selection, marking lines or marking a range, then
 * carries out that choice.
 */
#include "controls/kdsqlerrormark.h"

#include "controls/kdmemo.h"
#include "core/kdsub_sql.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

void MarkSQLError(TkdMemo *Memo, db::Query *Query, const QString &Owner, int StartLine, int EndLine,
                  const QString &Message)
{
    if (!Memo)
        return;
    QStringList lines;
    lines.reserve(Memo->lines());
    for (int l = 0; l < Memo->lines(); ++l)
        lines.append(Memo->RowText(l));

    TkdTableLookup lookup;
    if (Query) {
        // Reuses the caller's Query: its SQL is replaced and any open result closed. A db::Error
        // becomes nullopt, which is distinct from false, the answer for a table that was not
        // found.
        lookup = [Query](const QString &owner, const QString &table) -> std::optional<bool> {
            try {
                Query->close();
                Query->setParamCreation(true);
                Query->setSql(SQLErrorTableQuery());
                Query->paramByName(QStringLiteral("OWNER")).setAsString(owner);
                Query->paramByName(QStringLiteral("TABLE_NAME")).setAsString(table);
                Query->open();
                const bool found = !Query->isEmpty();
                Query->close();
                return found;
            } catch (const db::Error &) {
                return std::nullopt;
            }
        };
    }

    const TkdErrorMark mark =
        LocateSQLError(lines, StartLine, EndLine, Owner, Message, Memo->hasSelectedText(), lookup,
                       TNameLength::Of(Query ? Query->connection() : nullptr));
    switch (mark.FKind) {
    case TkdErrorMark::mkKeep:
        break;
    case TkdErrorMark::mkLines:
        Memo->MultiLineSelect(mark.FStartLine, mark.FEndLine);
        break;
    case TkdErrorMark::mkRange: {
        // Offsets count every line break as CR LF; the name lies within one line.
        int start = 0;
        for (int l = 0; l < lines.size(); ++l) {
            const int len = int(lines.at(l).size());
            // With rows of 8 and 9 characters, offset 15 is past row 0 (15 > 8); row 1 starts at 8
            // + 2 = 10, so the column is 5.
            if (mark.FSelStart <= start + len) {
                const int col = mark.FSelStart - start;
                Memo->setSelection(l, col, l, col + mark.FSelLength);
                break;
            }
            start += len + 2;
        }
        break;
    }
    }
}

// Finding the place of a failed statement in the SQL editor: the statement's lines, or the
// name that an error message of the form "CODE: NAME: text" points at.
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"

namespace {

// Characters that may stand on either side of a name that stands alone.
bool IsNameDelimiter(QChar c)
{
    static const QString delimiters = QStringLiteral(" ()%;.,+-<>{}[]\"'\r\n\t");
    return delimiters.contains(c);
}

// Removes double quotes and white space / control characters at both ends.
QString ErrorIdentifier(const QString &Message)
{
    const qsizetype a = Message.indexOf(u':');
    if (a < 0)
        return QString();
    const qsizetype b = Message.indexOf(u':', a + 1);
    if (b < 0)
        return QString();
    QString name = Message.mid(a + 1, b - a - 1);
    name.remove(u'"');
    return TrimControl(name);
}

// Offset of the first occurrence of Name that stands alone in lines StartLine..EndLine
// (compared with the upper-case form of each line), -1 when there is none.
qsizetype FindStandaloneName(const QStringList &Lines, int StartLine, int EndLine, const QString &Name)
{
    if (Name.isEmpty())
        return -1;
    qsizetype offset = 0;
    for (int li = 0; li < Lines.size() && li <= EndLine; ++li) {
        const QString &line = Lines.at(li);
        if (li >= StartLine) {
            const QString upper = line.toUpper();
            qsizetype from = 0;
            for (;;) {
                const qsizetype k = upper.indexOf(Name, from);
                if (k < 0)
                    break;
                const qsizetype after = k + Name.size();
                const bool before = k == 0 || IsNameDelimiter(upper.at(k - 1));
                const bool behind = after >= upper.size() || IsNameDelimiter(upper.at(after));
                if (before && behind)
                    return offset + k;
                from = k + 1;
            }
        }
        offset += line.size() + 2;
    }
    return -1;
}

TkdErrorMark LinesMark(int StartLine, int EndLine)
{
    TkdErrorMark mark;
    mark.FKind = TkdErrorMark::mkLines;
    mark.FStartLine = StartLine;
    mark.FEndLine = EndLine;
    return mark;
}

TkdErrorMark RangeMark(qsizetype Start, qsizetype Length)
{
    TkdErrorMark mark;
    mark.FKind = TkdErrorMark::mkRange;
    mark.FSelStart = int(Start);
    mark.FSelLength = int(Length);
    return mark;
}

} // namespace

QString SQLErrorTableQuery()
{
    return QStringLiteral("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME");
}

TkdErrorMark LocateSQLError(const QStringList &Lines, int StartLine, int EndLine, const QString &Owner,
                            const QString &Message, bool HasSelection, const TkdTableLookup &Lookup,
                            const TNameLength &Length)
{
    if (Message.contains(QStringLiteral("ORA-00904"))) {
        const QString name = ErrorIdentifier(Message);
        const qsizetype at = FindStandaloneName(Lines, StartLine, EndLine, name);
        if (at >= 0)
            return RangeMark(at, name.size());
        return LinesMark(StartLine, EndLine);
    }

    if (Message.contains(QStringLiteral("ORA-00942")) && Lookup) {
        QStringList statement;
        for (int li = qMax(0, StartLine); li <= EndLine && li < Lines.size(); ++li)
            statement.append(Lines.at(li));
        TkdParseList items, orders;
        QStringList conditions, groups, havings;
        QString viewName;
        QList<TkdFromItem> from;
        bool parseFailed = false;
        try {
            ParseSQL(statement.join(QStringLiteral("\r\n")), items, orders, conditions, groups, havings,
                     QString(), viewName, &from);
        } catch (const ESQLParseError &) {
            parseFailed = true;
        }
        bool lookupFailed = false;
        for (qsizetype t = 0; t < from.size() && !lookupFailed; ++t) {
            // Each table as written, read as the server reads it: a "." inside double quotes
            // separates nothing, a bare part folds A-Z to lower case; an unqualified one is the
            // owner's. A subquery or a parenthesised join is no table.
            QString table = from.at(t).Name;
            if (table.endsWith(u';'))
                table.chop(1);
            const TSqlName read = ReadSqlName(table, Length);
            if (!read.Ok() || read.Parts.size() > 3)
                continue;
            const QString owner = read.Parts.size() == 1 ? Owner : read.Qualifier();
            const std::optional<bool> exists = Lookup(owner, read.Name());
            if (!exists) {
                lookupFailed = true;
                break;
            }
            if (!*exists) {
                const QString upper = table.toUpper();
                const qsizetype at = FindStandaloneName(Lines, StartLine, EndLine, upper);
                if (at >= 0)
                    return RangeMark(at, upper.size());
            }
        }
        if (parseFailed)
            return LinesMark(StartLine, EndLine);
        if (!lookupFailed)
            return TkdErrorMark();
        // The look-up itself failed: mark the statement as for any other message.
    }

    if (!HasSelection)
        return LinesMark(StartLine, EndLine);
    return TkdErrorMark();
}

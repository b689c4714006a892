// Open definition from the selected text of an SQL editor: one catalog query over nine kinds
// of object finds every object of that schema and name; each row opens its window.
#include "app/fmain.h"

#include "controls/kdmemo.h"
#include "core/kdforms.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"

namespace {
struct TDefBranch {
    int Code;
    QStringList Select;
    const char *Name;   // the name condition without its leading WHERE or AND
    QStringList Owner;
};

QList<TDefBranch> DefBranches()
{
    const auto sel = [](const char *schema, const char *type, int no, const char *name, const char *oid,
                        const char *table) {
        return QStringList{QString::fromLatin1(schema), QString::fromLatin1(type),
                           QStringLiteral("        %1                 AS ObjNo").arg(no), QString::fromLatin1(name),
                           QString::fromLatin1(oid), QString::fromLatin1(table)};
    };
    const char *zero = "        0                 AS OID";
    return {
        {45, sel("SELECT  TblNsp.nspname    AS SchemaNm", "        'TABLE'         AS ObjTyp", 1,
                 "        TblInf.relname    AS ObjNm", zero, "        TblInf.relname    AS TblNm"),
         "TblInf.relname    =   :OBJNM", {QStringLiteral("AND     TblNsp.nspname    =   :OWNER")}},
        {47, sel("SELECT  TblNsp.nspname    AS SchemaNm", "        'VIEW'          AS ObjTyp", 2,
                 "        TblInf.relname    AS ObjNm", zero, "        TblInf.relname    AS TblNm"),
         "TblInf.relname    =   :OBJNM", {QStringLiteral("AND     TblNsp.nspname    =   :OWNER")}},
        {46, sel("SELECT  N.nspname         AS SchemaNm", "        'INDEX'         AS ObjTyp", 3,
                 "        C.relname         AS ObjNm", zero, "        ''              AS TblNm"),
         "C.relname         =   :OBJNM", {QStringLiteral("AND     N.nspname         =   :OWNER")}},
        {52, sel("SELECT  Nms.nspname       AS SchemaNm", "        'FUNCTION'      AS ObjTyp", 4,
                 "        Prc.proname       AS ObjNm", "        Prc.oid           AS OID", "        ''              AS TblNm"),
         "Prc.proname       =   :OBJNM", {QStringLiteral("AND     Nms.nspname       =   :OWNER")}},
        {55, sel("SELECT  N.nspname         AS SchemaNm", "        'TYPE'          AS ObjTyp", 5,
                 "        T.typname         AS ObjNm", zero, "        ''              AS TblNm"),
         "T.typname         =   :OBJNM", {QStringLiteral("AND     N.nspname         =   :OWNER")}},
        {57,
         sel("SELECT  Nms.nspname       AS SchemaNm", "        'TRIGGER'       AS ObjTyp", 6,
             "        TrgInf.tgname     AS ObjNm", zero, "        TblInf.relname    AS TblNm"),
         "TrgInf.tgname     =   :OBJNM", {QStringLiteral("AND     Nms.nspname       =   :OWNER")}},
        {58, sel("SELECT  N.nspname         AS SchemaNm", "        'SEQUENCE'      AS ObjTyp", 7,
                 "        C.relname         AS ObjNm", zero, "        ''              AS TblNm"),
         "C.relname         =   :OBJNM", {QStringLiteral("AND     N.nspname         =   :OWNER")}},
        {66, sel("SELECT  ConNsp.nspname    AS SchemaNm", "        'CONSTRAINT'    AS ObjTyp", 8,
                 "        ConInf.conname    AS ObjNm", zero, "        TblInf.relname    AS TblNm"),
         "ConInf.conname    =   :OBJNM", {QStringLiteral("AND     ConNsp.nspname    =   :OWNER")}},
        {127, sel("SELECT  ns.nspname        AS SchemaNm", "        'RULE'          AS ObjTyp", 9,
                  "        r.rulename        AS ObjNm", zero, "        c.relname         AS TblNm"),
         "r.rulename        =   :OBJNM", {QStringLiteral("AND     ns.nspname        =   :OWNER")}},
    };
}
} // namespace

QString OpenDefinitionSQL()
{
    QString sql;
    bool first = true;
    for (const TDefBranch &b : DefBranches()) {
        if (!first)
            sql += QStringLiteral(" UNION ALL");
        first = false;
        for (int i = 0; i < b.Select.size(); ++i) {
            const QString &piece = b.Select.at(i);
            // The continuation pieces of a CASE expression join with a blank, not a comma.
            const QString word = piece.trimmed();
            if (i == 0 || word.startsWith(QLatin1String("WHEN ")) || word.startsWith(QLatin1String("ELSE "))
                || word.startsWith(QLatin1String("END ")))
                sql += QLatin1Char(' ') + piece;
            else
                sql += QLatin1Char(',') + piece;
        }
        QString from, where;
        ObjectListSQL(b.Code, from, where);
        sql += QLatin1Char(' ') + from + QLatin1Char(' ') + where;
        sql += (where.trimmed().isEmpty() ? QStringLiteral(" WHERE   ") : QStringLiteral(" AND     "))
               + QLatin1String(b.Name);
        for (const QString &piece : b.Owner)
            sql += QLatin1Char(' ') + piece;
    }
    return sql;
}

void TfrmMain::EditOpen()
{
    auto *memo = qobject_cast<TkdMemo *>(FocusedControl());
    if (!memo)
        return;
    // Every failure ends the command quietly; windows opened before it stay open.
    try {
        TkdConnForm *current = CurrentForm();
        if (!current || !current->dbsMain())
            return;
        // The selection is SQL: read as the server reads a name (an unqualified one in the
        // current schema), then every object of exactly that schema and name opens.
        if (!memo->hasSelectedText())
            return;
        const std::optional<TSqlName> selected = SelectedObjectName(memo->selectedText(), 2, current->NameLength());
        if (!selected)
            return;
        const QString name = selected->Name();
        const QString schema = selected->Parts.size() == 2 ? selected->Qualifier()
                                                           : current->ConnectionParam(QStringLiteral("MetaDefSchema"));
        if (schema.isEmpty())
            return;
        struct TRow {
            QString Schema, Type, Table;
            qint64 Oid;
        };
        QList<TRow> rows;
        {
            TkdWaitCursor wait;
            db::Query q(current->dbsMain());
            q.setSql(OpenDefinitionSQL());
            q.paramByName(QStringLiteral("OBJNM")).setAsString(name);
            q.paramByName(QStringLiteral("OWNER")).setAsString(schema);
            q.open();
            for (; !q.eof(); q.next())
                rows.append({q.fieldByName(QStringLiteral("SchemaNm")).asString(),
                             q.fieldByName(QStringLiteral("ObjTyp")).asString(),
                             q.fieldByName(QStringLiteral("TblNm")).asString(),
                             q.fieldByName(QStringLiteral("OID")).asString().toLongLong()});
            q.close();
        }
        if (rows.isEmpty()) {
            ShowMessageBox(QStringLiteral("オブジェクト %1 は見つかりません。").arg(QuoteIdentifier(schema, false) + u'.' + QuoteIdentifier(name, false)),
                           MB_OK | MB_ICONWARNING);
            return;
        }
        for (const TRow &r : rows)
            current->OpenObject(ObjectTypeOfName(r.Type), r.Schema, name, TkdOption::Global().OpenMode, true, 0,
                                quint32(r.Oid), r.Table);
    } catch (...) {
    }
}

std::optional<TSqlName> SelectedObjectName(const QString &Selection, int MaxParts, const TNameLength &Length)
{
    const TSqlName name = ReadSqlName(Selection, Length);
    if (name.Ok() && name.Parts.size() <= MaxParts)
        return name;
    ShowMessageBox(QStringLiteral("選択された文字列は名前として読めません。\r\n")
                       + SqlNameProblem(name.Ok() ? TSqlNameStatus::Malformed : name.Status),
                   MB_OK | MB_ICONWARNING);
    return std::nullopt;
}

namespace {

// The string rule of the session a memo's text runs in: standard_conforming_strings of the
// connection of the window that holds the memo, as the server reports it now (a SET in the
// SQL window changes it); the server's default where the memo belongs to no connection.
db::SqlLexOptions SessionLexOptionsOf(QWidget *Memo)
{
    for (QWidget *w = Memo; w; w = w->parentWidget()) {
        TkdConnForm *owner = dynamic_cast<TkdConnForm *>(w);
        if (!owner)
            if (auto *form = qobject_cast<TkdForm *>(w))
                owner = form->OwnerForm();
        if (owner && owner->dbsMain())
            return owner->dbsMain()->sqlLexOptions();
    }
    return {};
}

// The line breaks of the memo's own kind (the formatter writes CR LF).
QString MemoLineBreak(const TkdMemo *Memo)
{
    switch (Memo->eolMode()) {
    case QsciScintilla::EolWindows: return QStringLiteral("\r\n");
    case QsciScintilla::EolMac: return QStringLiteral("\r");
    default: return QStringLiteral("\n");
    }
}

// The index in the memo's text of a line and a character index in it.
qsizetype MemoTextIndex(const TkdMemo *Memo, int Line, int Index)
{
    qsizetype at = 0;
    for (int l = 0; l < Line; ++l)
        at += Memo->text(l).size();
    return at + Index;
}

} // namespace

// SQL formatting of the focused editor: the selection from the start of its first row, or the
// whole text; refused while any row is longer than 1000 characters, and for a selection
// whose (stretched) start or end lies inside a literal, quoted name, comment or
// dollar-quoted body, which formatting a part of would change. The text is read with the
// string rule of the editor's session, and the formatter's line breaks become the editor's.
void TfrmMain::EditFormat()
{
    auto *memo = qobject_cast<TkdMemo *>(FocusedControl());
    if (!memo || memo->isReadOnly())
        return;
    for (int l = 0; l < memo->lines(); ++l)
        if (memo->RowText(l).size() > 1000) {
            ShowMessageBox(QStringLiteral("1行の文字数が1000文字を超えているため、整形できません。"),
                           MB_OK | MB_ICONWARNING);
            return;
        }
    const db::SqlLexOptions options = SessionLexOptionsOf(memo);
    const QString eol = MemoLineBreak(memo);
    if (memo->hasSelectedText()) {
        // From the start of the row where the selection begins to its end.
        int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
        memo->getSelection(&l1, &i1, &l2, &i2);
        const QString text = memo->text();
        const qsizetype start = MemoTextIndex(memo, l1, 0);
        const qsizetype end = MemoTextIndex(memo, l2, i2);
        for (const db::SqlToken &t : db::lexSql(text, options)) {
            if (t.FStart >= end)
                break;
            using K = db::SqlTokenKind;
            const bool quoted = t.FKind == K::String || t.FKind == K::QuotedName || t.FKind == K::Dollar
                                || t.FKind == K::LineComment || t.FKind == K::BlockComment;
            if (quoted && ((t.FStart < start && start < t.End()) || (t.FStart < end && end < t.End()))) {
                ShowMessageBox(QStringLiteral("選択範囲の始めか終わりが文字列、引用符付きの名前、コメントまたはドル引用符の本体の中にあるため、整形できません。"),
                               MB_OK | MB_ICONWARNING);
                return;
            }
        }
        memo->setSelection(l1, 0, l2, i2);
        memo->replaceSelectedText(FormatSQLWithLineBreaks(memo->selectedText(), eol, options));
    } else {
        memo->selectAll(true);
        memo->replaceSelectedText(FormatSQLWithLineBreaks(memo->text(), eol, options));
    }
}


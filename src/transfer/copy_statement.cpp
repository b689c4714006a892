/*
 * Builds the text of PostgreSQL COPY statements for unloading and loading, the catalog queries
 * that go with them, and the reading of the errors they cause. The functions keep no state and
 * send nothing to a server; they turn settings into lines of SQL or text. CopyUnloadLines and
 * CopyLoadLines join quoted names, a file path and the result of CopyOptionLines. Server versions
 * are numbers such as 90100 or 120000 and decide which options and catalog columns may appear.
 */
#include "transfer/copy_statement.h"
#include "platform/file_write.h"

#include "core/kdsub_text.h"
#include "platform/db/dberror.h"
#include "platform/textcodec.h"

#include <QRegularExpression>

namespace {

// A box counts as empty when nothing but blanks and control characters is in it.
bool Blank(const QString &Text)
{
    for (QChar c : Text)
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            return false;
    return true;
}

QString ColumnList(const QStringList &Columns)
{
    QStringList quoted;
    for (const QString &c : Columns)
        quoted << CopyName(c);
    return quoted.join(QLatin1Char(','));
}

QString TableName(const QString &Schema, const QString &Table)
{
    // The parts are quoted one by one, so a dot inside a name is not taken for the one between
    // schema and table.
    return CopyName(Schema) + QLatin1Char('.') + CopyName(Table);
}

// A slash or backslash in a name would lead into another folder, so a/b becomes a_b. Different
// names can end up equal this way, which CopyFileClashes looks for.
QString FilePart(QString Name)
{
    Name.replace(QLatin1Char('/'), QLatin1Char('_'));
    Name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return Name;
}

} // namespace

QString CopyName(const QString &Name)
{
    return QuoteIdentifier(Name, true);
}

// A Format other than 1 or 2 adds no format word, and the server then uses its text format. Unload
// tells the direction, and Query that the source is a SELECT in parentheses.
QStringList CopyOptionLines(const TCopyOptions &O, int DBVer, bool Unload, bool Query, const QStringList &ForceNotNullColumns)
{
    const bool csv = O.Format == 1;
    const bool binary = O.Format == 2;
    QStringList lines;
    if (csv)
        lines << QStringLiteral("CSV");
    else if (binary)
        lines << QStringLiteral("BINARY");
    // Version 90100 is the first to pass, as COPY has taken ENCODING since release 9.1.
    if (DBVer > 90099 && !O.Encoding.isEmpty())
        lines << QStringLiteral("ENCODING ") + QuoteLiteral(O.Encoding);
    // The one-character boxes are empty only when nothing is in them: a blank or a tab is a
    // delimiter, quote or escape character like any other.
    if (!binary && !O.Delimiter.isEmpty())
        lines << QStringLiteral("DELIMITER ") + QuoteLiteral(O.Delimiter);
    // The binary format has no null string: the server refuses the option there.
    if (!binary && !Blank(O.Null))
        lines << QStringLiteral("NULL ") + QuoteLiteral(O.Null);
    // Table OIDs are gone from release 12 on; a query result never had them.
    if (O.Oids && DBVer < 120000 && !(Unload && Query))
        lines << QStringLiteral("OIDS");
    if (csv && O.Header)
        lines << QStringLiteral("HEADER");
    if (csv && !O.Quote.isEmpty())
        lines << QStringLiteral("QUOTE ") + QuoteLiteral(O.Quote);
    if (csv && !O.Escape.isEmpty())
        lines << QStringLiteral("ESCAPE ") + QuoteLiteral(O.Escape);
    // FORCE QUOTE belongs to unloading and FORCE NOT NULL to loading. The latter needs at least
    // one column, so an empty list drops the option instead of leaving a broken statement.
    if (csv && O.Force) {
        if (Unload)
            lines << QStringLiteral("FORCE QUOTE *");
        else if (!ForceNotNullColumns.isEmpty())
            lines << QStringLiteral("FORCE NOT NULL ") + ColumnList(ForceNotNullColumns);
    }
    return lines;
}

QString CopyTableFile(const QString &Folder, const QString &Schema, const QString &Table)
{
    // Folder is joined as it is and must already end in a separator, which NormaliseServerFolder
    // sees to: /data/ with public and orders gives /data/public.orders.dat.
    return Folder + FilePart(Schema) + QLatin1Char('.') + FilePart(Table) + QStringLiteral(".dat");
}

// Returns groups of indexes into Tables whose files would overwrite one another. Tables a/b, c and
// a_b of one schema give the group {0, 2}, since FilePart makes the first and the last alike. The
// folder is left out of the keys because it is the same for all.
QList<QList<int>> CopyFileClashes(const QList<QPair<QString, QString>> &Tables, bool CaseBlindFiles)
{
    QList<QString> keys;
    for (const auto &t : Tables) {
        const QString file = CopyTableFile(QString(), t.first, t.second);
        keys << FileNameKey(file, CaseBlindFiles);
    }
    QList<QList<int>> groups;
    QList<bool> done(Tables.size(), false);
    for (int i = 0; i < keys.size(); ++i) {
        // An index already placed in an earlier group must not start a second one.
        if (done.at(i))
            continue;
        QList<int> group{i};
        for (int j = i + 1; j < keys.size(); ++j)
            if (!done.at(j) && keys.at(j) == keys.at(i)) {
                group << j;
                done[j] = true;
            }
        if (group.size() > 1)
            groups << group;
    }
    return groups;
}

// The query will stand inside parentheses, where a closing semicolon would be a syntax error.
// Working from the end, it drops empty lines, blanks and semicolons: the lines \"SELECT 1 ;;\" and
// \"\" become \"SELECT 1\". Nothing but such characters gives an empty list.
QStringList CopyQueryLines(const QStringList &Lines)
{
    QStringList q = Lines;
    while (!q.isEmpty()) {
        QString last = q.last();
        while (!last.isEmpty() && last.back().isSpace())
            last.chop(1);
        while (last.endsWith(QLatin1Char(';'))) {
            last.chop(1);
            while (!last.isEmpty() && last.back().isSpace())
                last.chop(1);
        }
        if (!last.isEmpty()) {
            q.last() = last;
            break;
        }
        q.removeLast();
    }
    return q;
}

// Names the files that CopyUnloadLines writes to, for the same modes and through the same
// CopyTableFile; a change to one has to be made in the other.
QStringList CopyUnloadFiles(const TCopyUnload &U)
{
    QStringList files;
    if (U.Mode == 0)
        for (const auto &t : U.Tables)
            files << CopyTableFile(U.Folder, t.first, t.second);
    else if (U.Mode == 1)
        files << CopyTableFile(U.Folder, U.Schema, U.Table);
    else
        files << U.QueryFile;
    return files;
}

// Mode 0 writes a statement for each table, mode 1 one for a single table with its chosen columns,
// and any other mode one for the query. A line with a semicolon closes each statement.
QStringList CopyUnloadLines(const TCopyUnload &U, int DBVer)
{
    QStringList lines;
    auto statement = [&](const QStringList &head, const QString &file, bool query) {
        lines << head << QStringLiteral("TO ") + QuoteLiteral(file) << CopyOptionLines(U.Options, DBVer, true, query)
              << QStringLiteral(";");
    };
    auto table = [&](const QString &schema, const QString &name, const QString &columns) {
        const QString file = CopyTableFile(U.Folder, schema, name);
        // A partitioned table holds no rows itself, so it is unloaded through a SELECT, which
        // reads its partitions. That makes it a query for CopyOptionLines, which then leaves out
        // OIDS.
        const TCopyPartitioned *partitioned = nullptr;
        for (const TCopyPartitioned &p : U.Partitioned)
            if (p.Schema == schema && p.Table == name)
                partitioned = &p;
        // Without a column list, the columns COPY of an ordinary table writes: no generated one.
        const QString all = partitioned && !partitioned->Columns.isEmpty() ? ColumnList(partitioned->Columns) : QStringLiteral("*");
        if (partitioned)
            statement({QStringLiteral("COPY (SELECT ") + (columns.isEmpty() ? all : columns) + QStringLiteral(" FROM ")
                       + TableName(schema, name) + QLatin1Char(')')},
                      file, true);
        else
            statement({QStringLiteral("COPY ") + TableName(schema, name)
                       + (columns.isEmpty() ? QString() : QLatin1Char('(') + columns + QLatin1Char(')'))},
                      file, false);
    };
    if (U.Mode == 0) {
        for (const auto &t : U.Tables)
            table(t.first, t.second, QString());
    } else if (U.Mode == 1) {
        table(U.Schema, U.Table, ColumnList(U.Columns));
    } else {
        // The parentheses stand on lines of their own, so a line comment at the end of the query
        // cannot swallow the closing one.
        statement(QStringList{QStringLiteral("COPY (")} + CopyQueryLines(U.QueryLines) + QStringList{QStringLiteral(")")},
                  U.QueryFile, true);
    }
    return lines;
}

QStringList CopyLoadLines(const TCopyLoad &L, int DBVer)
{
    QString head = QStringLiteral("COPY ") + TableName(L.Schema, L.Table);
    if (L.Mode == 1)
        head += QLatin1Char('(') + ColumnList(L.Columns) + QLatin1Char(')');
    // The server refuses FORCE NOT NULL for a column that the COPY does not load, so the list
    // follows the columns named in the head, or all of them when none are named.
    const QStringList force = L.Mode == 1 ? L.Columns : L.AllColumns;
    return QStringList{head, QStringLiteral("FROM ") + QuoteLiteral(LoadFilePath(L.File, DBVer))}
           + CopyOptionLines(L.Options, DBVer, false, false, force) + QStringList{QStringLiteral(";")};
}

QString NormaliseServerFolder(const QString &Folder, bool LinuxServer, int DBVer)
{
    QString f = Folder;
    const QChar last = f.isEmpty() ? QChar() : f.back();
    if (LinuxServer) {
        if (last != QLatin1Char('/'))
            f = f.trimmed() + QLatin1Char('/');
    } else if (DBVer >= 90100) {
        if (last != QLatin1Char('\\'))
            f = f.trimmed() + QLatin1Char('\\');
    } else if (last != QLatin1Char('\\') && last != QLatin1Char('/')) {
        f = f.trimmed() + QLatin1Char('\\');
    }
    // Servers before 9.1 by default read a backslash in an ordinary literal as an escape, while
    // Windows accepts the forward slash in paths.
    if (DBVer < 90100)
        f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f;
}

QString LoadFilePath(const QString &File, int DBVer)
{
    QString f = File;
    if (DBVer < 90100)
        f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f;
}

bool IsSingleByteText(const QString &Text)
{
    bool ok = true;
    const QByteArray bytes = textcodec::encode(Text, textcodec::AnsiCodePage, &ok);
    // A character that takes two bytes in the code page makes the byte count exceed the text
    // length, and one that cannot be encoded clears ok; either gives false.
    return ok && bytes.size() == Text.size();
}

// Positive column numbers leave out the system columns, and the attisdropped test is needed
// because a dropped column keeps its row in pg_attribute.
QString CopyColumnSQL()
{
    return QStringLiteral("SELECT A.attname, T.typname "
                          "FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
                          "LEFT JOIN pg_attribute A   ON C.oid = A.attrelid "
                          "LEFT JOIN pg_type T        ON A.atttypid = T.oid "
                          "WHERE  C.relkind IN ('r', 'p') "
                          "AND    N.nspname = :SCHEMA "
                          "AND    C.relname = :TABLE "
                          "AND    A.attnum > 0 "
                          "AND    A.attisdropped = False "
                          "ORDER BY A.attnum");
}

QString CopyLoadColumnSQL(int DBVer)
{
    QString sql = CopyColumnSQL();
    // The replacement looks for the exact text of the condition in CopyColumnSQL, trailing blank
    // included; if that line changes, the filter goes missing without an error. COPY cannot load
    // generated columns, and attgenerated exists from release 12 on.
    if (DBVer >= 120000)
        sql.replace(QStringLiteral("AND    A.attisdropped = False "),
                    QStringLiteral("AND    A.attisdropped = False AND A.attgenerated = '' "));
    return sql;
}

// The column names come as a JSON array, so names with commas or quotes can be told apart, and the
// cast gives the client plain text.
QString CopyPartitionedTableSQL(int DBVer)
{
    return QStringLiteral("SELECT N.nspname, C.relname, "
                          "(SELECT json_agg(A.attname ORDER BY A.attnum) FROM pg_attribute A WHERE A.attrelid = C.oid "
                          "AND A.attnum > 0 AND NOT A.attisdropped%1)::text "
                          "FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid WHERE C.relkind = 'p'")
        .arg(DBVer >= 120000 ? QStringLiteral(" AND A.attgenerated = ''") : QString());
}

int CopyErrorLine(const QString &Context)
{
    // "COPY t, line 3, column b: …" (the server's words in English or in Japanese).
    static const QRegularExpression line(QStringLiteral("^COPY [^\\n]*?, (?:line|行) (\\d+)"));
    const QRegularExpressionMatch m = line.match(Context);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

TCopyFileFault CopyFileFault(const db::Error &E, bool RoleMayUseFiles)
{
    // The server reports a file it cannot open by the file system's error: class 58 (no such
    // file or folder, an I/O error) or insufficient privilege (the file's or folder's
    // permission bits). The refusal of a role that may not use server files shares that code;
    // the role's rights tell them apart, whatever language the server speaks.
    if (E.kind != db::Error::Kind::Server)
        return TCopyFileFault::Other;
    if (E.sqlState.startsWith(QLatin1String("58")))
        return TCopyFileFault::FileAccess;
    // With the right to use server files, the refusal must come from the file system; without it,
    // from the role. CopyFileRightSQL asks for that right.
    if (E.sqlState == QLatin1String("42501"))
        return RoleMayUseFiles ? TCopyFileFault::FileAccess : TCopyFileFault::NotAllowed;
    return TCopyFileFault::Other;
}

// Gives one row with one boolean for the current role, true for a superuser or for a role with the
// privileges of the predefined role for the direction.
QString CopyFileRightSQL(bool Unload)
{
    return QStringLiteral("SELECT r.rolsuper OR pg_catalog.pg_has_role(r.oid, '%1', 'USAGE') "
                          "FROM pg_catalog.pg_roles r WHERE r.rolname = current_user")
        .arg(Unload ? QStringLiteral("pg_write_server_files") : QStringLiteral("pg_read_server_files"));
}

QString CopyFileFaultText(TCopyFileFault Fault, bool Unload)
{
    switch (Fault) {
    case TCopyFileFault::FileAccess:
        return Unload ? QStringLiteral("データベースサーバーが出力先のファイルを作成できませんでした。COPY のファイルは、"
                                       "データベースサーバーがサーバーのマシン上で、サーバーのアカウント（OS のユーザー）"
                                       "として書き込みます。保存先には、サーバーのアカウントが書き込めるサーバー上の"
                                       "フォルダを指定して下さい。")
                      : QStringLiteral("データベースサーバーがデータファイルを開けませんでした。COPY のファイルは、"
                                       "データベースサーバーがサーバーのマシン上で、サーバーのアカウント（OS のユーザー）"
                                       "として読み込みます。サーバーのアカウントが読めるサーバー上のファイルを指定して"
                                       "下さい。");
    case TCopyFileFault::NotAllowed:
        return Unload ? QStringLiteral("接続中のロールには、サーバー上のファイルへの出力が許可されていません（スーパー"
                                       "ユーザーか、pg_write_server_files ロールの権限が必要です）。")
                      : QStringLiteral("接続中のロールには、サーバー上のファイルからの読み込みが許可されていません（"
                                       "スーパーユーザーか、pg_read_server_files ロールの権限が必要です）。");
    // Other faults have no advice about files and give an empty text.
    case TCopyFileFault::Other:
        break;
    }
    return QString();
}

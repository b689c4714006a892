/*
 * Reads a view's definition, comments, options and columns from the PostgreSQL catalogs into a
 * TViewDef and turns such a value back into SQL text. LoadViewDef first asks the live script
 * batch, which reads announced views in blocks, and otherwise sends one statement for the view and
 * one for its columns. Both routes build their columns through ViewColumn, so type texts come out
 * alike. The text functions work on plain values without a connection: they write each statement
 * as lines closed by a line holding just ";", except the SELECT and DROP texts, which are returned
 * bare.
 */
#include "editors/view_def.h"

#include "core/kdforms.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "platform/db/dbquery.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The view itself: definition, comment and reloptions (as a JSON array, so that any value
// survives), by schema and name.
const char *const kViewSql =
    "SELECT pg_get_viewdef(c.oid), d.description, array_to_json(c.reloptions) "
    "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_description d ON d.objoid = c.oid AND d.classoid = 'pg_class'::regclass AND d.objsubid = 0 "
    "WHERE c.relkind = 'v' AND n.nspname = CAST(:SCHEMA AS name) AND c.relname = CAST(:NAME AS name)";

// Its columns in order: name, type without and with modifier, modifier, comment, the type its
// values are read as.
const char *const kColumnSql =
    "SELECT a.attname, format_type(a.atttypid, NULL), format_type(a.atttypid, a.atttypmod), a.atttypmod, d.description, "
    COLUMN_VALUE_TYPE_SQL("a.atttypid") " "
    "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_attribute a ON a.attrelid = c.oid "
    "LEFT JOIN pg_description d ON d.objoid = c.oid AND d.classoid = 'pg_class'::regclass AND d.objsubid = a.attnum "
    "WHERE c.relkind = 'v' AND a.attnum > 0 AND NOT a.attisdropped AND n.nspname = CAST(:SCHEMA AS name) AND c.relname = CAST(:NAME AS name) "
    "ORDER BY a.attnum";

// A block of views (the condition %1 on c.oid): the columns of kViewSql, the view's schema and
// name, its owner, and its columns as a JSON array of [name, type without and with modifier,
// modifier, comment, default expression, the type its values are read as] in order.
const char *const kViewBlockSql =
    "SELECT pg_get_viewdef(c.oid), d.description, array_to_json(c.reloptions), n.nspname, c.relname, "
    "pg_get_userbyid(c.relowner), "
    "(SELECT json_agg(json_build_array(a.attname, format_type(a.atttypid, NULL), format_type(a.atttypid, a.atttypmod), "
    "   a.atttypmod, ad.description, pg_get_expr(df.adbin, df.adrelid), " COLUMN_VALUE_TYPE_SQL("a.atttypid") ") "
    "   ORDER BY a.attnum) "
    " FROM pg_attribute a "
    " LEFT JOIN pg_description ad ON ad.objoid = a.attrelid AND ad.classoid = 'pg_class'::regclass AND ad.objsubid = a.attnum "
    " LEFT JOIN pg_attrdef df ON df.adrelid = a.attrelid AND df.adnum = a.attnum "
    " WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped) "
    "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_description d ON d.objoid = c.oid AND d.classoid = 'pg_class'::regclass AND d.objsubid = 0 "
    "WHERE c.relkind = 'v' AND %1";

QString Q(const QString &s)
{
    return QuoteIdentifier(s);
}

// Matches the spelled-out names format_type gives without a modifier, arrays included. "date" is
// not listed, having no precision, and takes the ordinary branch in ViewColumn.
bool IsTimeType(const QString &t)
{
    static const QStringList times = {
        "time with time zone", "time with time zone[]", "time without time zone", "time without time zone[]",
        "timestamp with time zone", "timestamp with time zone[]", "timestamp without time zone",
        "timestamp without time zone[]"};
    return times.contains(t);
}

// The view's own columns of kViewSql and kViewBlockSql: definition, comment, options.
void ReadViewRow(db::Query *q, TViewDef &d)
{
    // Relies on both statements selecting definition, comment and options as their first three
    // fields; a column added to either must go after these.
    d.Definition = q->field(0).asString();
    d.Comment = q->field(1).asString();
    if (!q->field(2).isNull())
        for (const QJsonValue &v : QJsonDocument::fromJson(q->field(2).asString().toUtf8()).array())
            d.Options << v.toString();
}

// A column from its name, type texts without and with the modifier, modifier, comment and the
// type its values are read as.
TViewColumn ViewColumn(const QString &Name, const QString &Bare, const QString &WithModifier, int Typmod,
                       const QString &Comment, const QString &ValueType)
{
    TViewColumn c;
    c.Name = Name;
    c.ValueType = ValueType;
    // For these types the server puts the precision inside the name, as in "timestamp(3) without
    // time zone", so it can't be split off as a trailing length. The whole text goes into Type and
    // Length stays empty. Other types keep the bare name and get their modifier in Length;
    // intervals also pass the modifier into the type text.
    if (IsTimeType(Bare)) {
        c.Type = WithModifier;
    } else {
        c.Type = (Bare == QLatin1String("interval") || Bare == QLatin1String("interval[]")) ? FormatIntervalType(Bare, Typmod)
                                                                                           : Bare;
        c.Length = FormatTypmod(Bare, Typmod);
    }
    c.Comment = Comment;
    return c;
}

// Decides whether an option's key or value may stand unquoted: ASCII letters, digits, "_" and "."
// only. Empty text is not plain, so an option with an empty value is written with an empty literal
// and not with nothing after "=".
bool IsPlainWord(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_' && c != u'.')
            return false;
    return true;
}

} // namespace

bool LoadViewDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TViewDef &Def)
{
    // False covers no batch, a view not announced and a view its block did not hold; in each case
    // the single read below decides whether the view exists.
    if (BatchedViewDef(Conn, Schema, Name, Def))
        return true;
    // Filled apart and copied to Def at the end, so a missing view or a server error in the reads
    // below does not leave Def half filled. HasTrailerFacts stays false on this route, since owner
    // and column defaults are not read here.
    TViewDef d;
    d.Schema = Schema;
    d.Name = Name;
    std::unique_ptr<db::Query> rows = OpenCatalogRows(Conn, QString::fromLatin1(kViewSql), {Schema, Name});
    db::Query *q = rows.get();
    // The statement asks for relkind 'v', so a table or materialized view of that name also ends
    // here with false.
    if (q->eof()) {
        q->close();
        return false;
    }
    ReadViewRow(q, d);
    q->close();

    // The assignment destroys the first query object, so q has to be fetched again before it is
    // used.
    rows = OpenCatalogRows(Conn, QString::fromLatin1(kColumnSql), {Schema, Name});
    q = rows.get();
    while (!q->eof()) {
        d.Columns << ViewColumn(q->field(0).asString(), q->field(1).asString(), q->field(2).asString(),
                                q->field(3).asInteger(), q->field(4).asString(), q->field(5).asString());
        q->next();
    }
    q->close();
    Def = d;
    return true;
}

namespace {

// Reads one block of announced views, a row per view. The key built at the end (schema, empty
// text, name) must keep the same three parts as the lookup in BatchedViewDef, or the views read
// would not be found.
QHash<QString, TViewDef> ViewBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    return ReadCatalogBatchRows<TViewDef>(
        Conn, QString::fromLatin1(kViewBlockSql).arg(CatalogBatchCondition(QStringLiteral("c.oid"), QString())), Items,
        [](db::Query *q) {
            TViewDef d;
            ReadViewRow(q, d);
            d.Schema = q->field(3).asString();
            d.Name = q->field(4).asString();
            d.HasTrailerFacts = true;
            d.Owner = q->field(5).asString();
            auto text = [](const QJsonValue &v) { return v.isNull() ? QString() : v.toString(); };
            for (const QJsonValue &v : QJsonDocument::fromJson(q->field(6).asString().toUtf8()).array()) {
                const QJsonArray a = v.toArray();
                // Position 5 is the default expression, so the value type is taken from position
                // 6. The modifier arrives as a JSON number, the other parts as strings or null.
                d.Columns << ViewColumn(text(a.at(0)), text(a.at(1)), text(a.at(2)), a.at(3).toInt(), text(a.at(4)),
                                        text(a.at(6)));
                if (!text(a.at(5)).isEmpty())
                    d.ColumnDefaults << qMakePair(text(a.at(0)), text(a.at(5)));
            }
            return d;
        },
        [](db::Query *, const TViewDef &d) { return TScriptBatch::Key(d.Schema, QString(), d.Name); });
}

} // namespace

bool BatchedViewDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TViewDef &Def)
{
    // The lookup may give no answer at all; value_or turns that into false, the same as "not
    // found". 47 is also the object type in the view editor's policy.
    return CatalogBatchLookup<TViewDef>(Conn, 47, {Schema, QString(), Name}, Def, &ViewBlock).value_or(false);
}

QStringList ViewColumnListLines(const QStringList &QuotedNames)
{
    QStringList lines;
    if (QuotedNames.isEmpty())
        return lines;
    // With names of 10 characters the buffer starts at 5 and grows by 11 each time, reaching 71 at
    // the sixth. Given seven names, the line ends there and the seventh goes on the next; given
    // six, the sixth is the last and the line is kept for the closing bracket.
    QString buffer = QStringLiteral("    (");
    for (int i = 0; i < QuotedNames.size(); ++i) {
        buffer += QuotedNames.at(i) + QLatin1Char(',');
        if (buffer.size() > 70 && i != QuotedNames.size() - 1) {
            lines << buffer;
            buffer = QStringLiteral("    ");
        }
    }
    // The last name never flushes the buffer, so its final character here is that name's ",".
    buffer.chop(1);
    buffer += QLatin1Char(')');
    lines << buffer;
    return lines;
}

QString ViewOptionsClause(const QStringList &Options)
{
    QStringList parts;
    for (const QString &o : Options) {
        // Cuts at the first "=", so a value may hold further ones. "security_barrier=true" and
        // "check_option=local" give WITH (security_barrier=true, check_option=local); an entry
        // without "=" is written as its key alone.
        const qsizetype eq = o.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? o : o.left(eq);
        const QString value = eq < 0 ? QString() : o.mid(eq + 1);
        QString part = IsPlainWord(key) ? key : Q(key);
        if (eq >= 0)
            part += QLatin1Char('=') + (IsPlainWord(value) ? value : QuoteLiteral(value));
        parts << part;
    }
    return parts.isEmpty() ? QString() : QStringLiteral("WITH (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QStringList ViewSourceLines(const TViewDef &Def, const QString &Prefix, const QString &Name, bool WithColumns)
{
    QStringList l;
    const QString head = QStringLiteral("CREATE OR REPLACE VIEW ") + Prefix + Q(Name);
    const QString with = ViewOptionsClause(Def.Options);
    // With a column list, the options and AS get lines of their own; without one, or when no
    // columns were read, the whole head is a single line.
    if (WithColumns && !Def.Columns.isEmpty()) {
        l << head;
        QStringList names;
        for (const TViewColumn &c : Def.Columns)
            names << Q(c.Name);
        l += ViewColumnListLines(names);
        if (!with.isEmpty())
            l << QStringLiteral("    ") + with;
        l << QStringLiteral("AS");
    } else {
        l << head + (with.isEmpty() ? QString() : QLatin1Char(' ') + with) + QStringLiteral(" AS");
    }
    QString body = Def.Definition;
    // The server's text ends with its own ";": the line ";" below ends the statement.
    while (!body.isEmpty() && IsBlankChar(body.back()))
        body.chop(1);
    // Works only because trailing blanks are gone by now: "SELECT 1; " becomes "SELECT 1;" and
    // then "SELECT 1".
    if (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    // Cut into lines between tokens only: a line break inside a literal or quoted name is the
    // view's own and keeps its bytes whatever line ends the script is written with.
    l += SqlTextLines(body);
    l << QStringLiteral(";");
    // Blanks count only in the test: a comment that passes is written untrimmed. Column comments
    // below are tested for emptiness alone, so one made of blanks is still written.
    if (!TrimBlanks(Def.Comment).isEmpty()) {
        l << QStringLiteral("COMMENT ON VIEW ") + Prefix + Q(Name) + QStringLiteral(" IS ") + QuoteLiteral(Def.Comment);
        l << QStringLiteral(";");
    }
    for (const TViewColumn &c : Def.Columns) {
        if (c.Name.isEmpty() || c.Comment.isEmpty())
            continue;
        l << QStringLiteral("COMMENT ON COLUMN ") + Prefix + Q(Name) + QLatin1Char('.') + Q(c.Name) + QStringLiteral(" IS ")
                 + QuoteLiteral(c.Comment);
        l << QStringLiteral(";");
    }
    return l;
}

// Columns are paired by position, not by name, so both states must list the same columns in the
// same order. The editor ensures this by copying the loaded definition and replacing just the
// comments.
QStringList ViewCommentLines(const TViewDef &Saved, const TViewDef &Now, const QString &Prefix, const QString &Name)
{
    QStringList l;
    // Qt compares a null and an empty string as equal, so a view without a comment and an empty
    // edit box produce no statement.
    if (Saved.Comment != Now.Comment) {
        l << QStringLiteral("COMMENT ON VIEW ") + Prefix + Q(Name) + QStringLiteral(" IS ") + QuoteLiteral(Now.Comment);
        l << QStringLiteral(";");
    }
    for (int i = 0; i < Now.Columns.size(); ++i) {
        const TViewColumn &c = Now.Columns.at(i);
        if (c.Name.isEmpty())
            continue;
        // A column beyond the saved list counts as having had no comment, so it gets a statement
        // only if it has one now.
        const QString before = i < Saved.Columns.size() ? Saved.Columns.at(i).Comment : QString();
        if (before == c.Comment)
            continue;
        l << QStringLiteral("COMMENT ON COLUMN ") + Prefix + Q(Name) + QLatin1Char('.') + Q(c.Name) + QStringLiteral(" IS ")
                 + QuoteLiteral(c.Comment);
        l << QStringLiteral(";");
    }
    return l;
}

QString ViewSelectSQL(const QString &Schema, const QString &Name, const QStringList &Columns)
{
    // Takes raw names and quotes them here, unlike ViewColumnListLines, which expects them quoted
    // already.
    QStringList cols;
    for (const QString &c : Columns)
        cols << QuoteIdentifier(c, true);
    return QStringLiteral("SELECT ") + (cols.isEmpty() ? QStringLiteral("*") : cols.join(QStringLiteral(", ")))
           + QStringLiteral(" FROM ") + QuoteIdentifier(Schema, true) + QLatin1Char('.') + QuoteIdentifier(Name, true);
}

QString ViewDropStatement(const QString &Schema, const QString &Name)
{
    // Without CASCADE the server refuses the drop while other objects depend on the view.
    return QStringLiteral("DROP VIEW ") + Q(Schema) + QLatin1Char('.') + Q(Name);
}

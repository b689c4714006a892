#include "editors/object_trailer.h"

#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "editors/catalog_lookup.h"
#include "editors/index_script.h"
#include "editors/sequence_def.h"
#include "editors/source_def.h"
#include "editors/table_def.h"
#include "editors/trigger_def.h"
#include "editors/view_def.h"
#include "platform/db/dbquery.h"

#include <QHash>

namespace {

using Rows = QList<QStringList>;

// Each statement is kept as its columns and its FROM part, so that a table's also serve as JSON
// columns of the table statement (TableTrailerJsonSql).
const char *const kRelationColumns =
    "c.oid, pg_get_userbyid(c.relowner), c.relkind, c.relreplident, c.relpersistence, "
    CATALOG_DESCRIPTION("c.oid", "pg_class", "0") ", array_to_string(t.reloptions, chr(1)), n.nspname, c.relname, "
    "c.relrowsecurity, c.relforcerowsecurity";
const char *const kRelationFrom =
    "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_class t ON t.oid = c.reltoastrelid "
    "WHERE ";

// Column settings made by ALTER: statistics target, attribute options, compression, a
// storage other than the type's, and a default that an inherited column has of its own (one
// that no parent gives it); then the column's default, which only a view's statements write
// (%1: the expression for views, NULL for tables, which need not deparse every default).
const char *const kColumnsColumns =
    "a.attname, a.attstattarget, array_to_string(a.attoptions, ', '), a.attcompression, "
    "CASE WHEN NOT a.attislocal AND d.adbin IS NOT NULL AND NOT EXISTS ("
    "  SELECT 1 FROM pg_inherits i JOIN pg_attribute pa ON pa.attrelid = i.inhparent AND pa.attname = a.attname "
    "  JOIN pg_attrdef pd ON pd.adrelid = pa.attrelid AND pd.adnum = pa.attnum "
    "  WHERE i.inhrelid = a.attrelid AND pg_get_expr(pd.adbin, pd.adrelid) = pg_get_expr(d.adbin, d.adrelid)) "
    "THEN pg_get_expr(d.adbin, d.adrelid) END, %1, a.attrelid, "
    "CASE WHEN a.attstorage <> ty.typstorage THEN a.attstorage ELSE '' END";
const char *const kColumnsFrom =
    "FROM pg_attribute a JOIN pg_type ty ON ty.oid = a.atttypid "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE a.attnum > 0 AND NOT a.attisdropped AND ";

// The indexes of a table (or the one index) with the settings an index's CREATE text lacks: %1
// its comment and %2 whether it is behind a key, which only an index's own statements write
// (IndexesSql).
const char *const kIndexesColumns =
    "quote_ident(ic.relname), %1, x.indisclustered, x.indisreplident, "
    "(SELECT string_agg(a.attnum || ' ' || a.attstattarget, ',' ORDER BY a.attnum) FROM pg_attribute a "
    " WHERE a.attrelid = ic.oid AND a.attstattarget >= 0), quote_ident(tn.nspname), quote_ident(tc.relname), "
    "%2, x.indexrelid, x.indrelid, tn.nspname, ic.relname";
const char *const kIndexesFrom =
    "FROM pg_index x JOIN pg_class ic ON ic.oid = x.indexrelid JOIN pg_class tc ON tc.oid = x.indrelid "
    "JOIN pg_namespace tn ON tn.oid = tc.relnamespace ";

const char *const kRoutine =
    "SELECT pg_get_userbyid(p.proowner), obj_description(p.oid, 'pg_proc'), p.prokind, "
    "p.oid, n.nspname, p.proname "
    "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace ";

const char *const kType =
    "SELECT pg_get_userbyid(t.typowner), obj_description(t.oid, 'pg_type'), t.typrelid "
    "FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname = :SCHEMA AND t.typname = :OBJNAME";
const char *const kAttributeComments =
    "SELECT a.attname, col_description(a.attrelid, a.attnum) FROM pg_attribute a "
    "WHERE a.attrelid = CAST(:OID AS oid) AND a.attnum > 0 AND NOT a.attisdropped "
    "AND col_description(a.attrelid, a.attnum) IS NOT NULL ORDER BY a.attnum";

const char *const kTrigger =
    "SELECT n.nspname, c.relname, t.tgname, " CATALOG_DESCRIPTION("t.oid", "pg_trigger", "0") " FROM pg_trigger t "
    "JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE ";

// The comment of an index or a sequence; %1 the relation kinds.
const char *const kRelationComment =
    "SELECT obj_description(c.oid, 'pg_class') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = :SCHEMA AND c.relname = :OBJNAME AND c.relkind IN (%1) "
    "AND obj_description(c.oid, 'pg_class') IS NOT NULL";

const char *const kSchema =
    "SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = :OBJNAME "
    "AND obj_description(oid, 'pg_namespace') IS NOT NULL";

// The relation statement, its condition to follow.
QString RelationSql()
{
    return QStringLiteral("SELECT ") + QLatin1String(kRelationColumns) + u' ' + QLatin1String(kRelationFrom);
}

// The columns and the FROM part of kColumns for views (with the columns' defaults) or tables,
// the condition to follow. A table's columns that have none of the settings are left out, as
// they write nothing.
QString ColumnsColumns(bool View)
{
    return QString::fromLatin1(kColumnsColumns).arg(View ? QStringLiteral("pg_get_expr(d.adbin, d.adrelid)") : QStringLiteral("NULL"));
}
// A table's column that has a setting of its own (the trailer writes only those).
const char *const kColumnHasSetting =
    "(a.attstattarget >= 0 OR a.attoptions IS NOT NULL OR a.attcompression IN ('p', 'l') "
    "OR a.attstorage <> ty.typstorage OR NOT a.attislocal)";
QString ColumnsFrom(bool View)
{
    if (View)
        return QLatin1String(kColumnsFrom);
    return QLatin1String(kColumnsFrom) + QLatin1String(kColumnHasSetting) + QStringLiteral(" AND ");
}
QString ColumnsSql(bool View)
{
    return QStringLiteral("SELECT ") + ColumnsColumns(View) + u' ' + ColumnsFrom(View);
}

// The columns and the FROM part of kIndexes for an index's own statements (with its comment
// and whether it is behind a key) or for a table's, which write neither and only for indexes
// that have a setting; the condition to follow.
QString IndexesColumns(bool Index)
{
    if (Index)
        return QString::fromLatin1(kIndexesColumns)
            .arg(QStringLiteral(CATALOG_DESCRIPTION("ic.oid", "pg_class", "0")),
                 QStringLiteral("EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = ic.oid AND k.contype IN ('p', 'u', 'x'))"));
    return QString::fromLatin1(kIndexesColumns).arg(QStringLiteral("NULL"), QStringLiteral("false"));
}
QString IndexesFrom(bool Index)
{
    if (Index)
        return QLatin1String(kIndexesFrom) + QStringLiteral("WHERE ");
    return QLatin1String(kIndexesFrom)
           + QStringLiteral("WHERE (x.indisclustered OR x.indisreplident OR EXISTS (SELECT 1 FROM pg_attribute sa "
                            "WHERE sa.attrelid = x.indexrelid AND sa.attstattarget >= 0)) AND ");
}
QString IndexesSql(bool Index)
{
    return QStringLiteral("SELECT ") + IndexesColumns(Index) + u' ' + IndexesFrom(Index);
}

QString QX(const QString &s)
{
    return QuoteIdentifier(s);
}

void Statement(QStringList &l, const QString &text)
{
    l << text << QStringLiteral(";");
}

void Comment(QStringList &l, const QString &what, const QString &comment)
{
    if (!comment.isEmpty())
        Statement(l, QStringLiteral("COMMENT ON ") + what + QStringLiteral(" IS ") + QuoteLiteral(comment));
}

// The index statements: comment, statistics targets of its columns, CLUSTER ON and
// REPLICA IDENTITY USING INDEX. `Prefix` qualifies the index and its table.
void IndexLines(QStringList &l, const QStringList &r, const QString &Prefix, bool WithComment, bool WithCluster = true)
{
    const QString index = Prefix + r[0];
    const QString table = Prefix + r[6];
    if (WithComment && r[7] != QLatin1String("t"))
        Comment(l, QStringLiteral("INDEX ") + index, r[1]);
    for (const QString &target : r[4].split(u',', Qt::SkipEmptyParts))
        Statement(l, QStringLiteral("ALTER INDEX ") + index + QStringLiteral(" ALTER COLUMN ") + target.section(u' ', 0, 0)
                         + QStringLiteral(" SET STATISTICS ") + target.section(u' ', 1, 1));
    if (WithCluster && r[2] == QLatin1String("t"))
        Statement(l, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" CLUSTER ON ") + r[0]);
    if (r[3] == QLatin1String("t"))
        Statement(l, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" REPLICA IDENTITY USING INDEX ") + r[0]);
}

// The settings of a table from its rows (`r` of kRelation, its column rows, the index rows
// that belong to it), the table named `Name` and its indexes qualified by `IndexPrefix`.
// WithCluster: CLUSTER ON of every index; without it only of those behind a key (rows read
// with the key flag, IndexesColumns(true)), whose CREATE INDEX text the table's has not.
QList<TTableSetting> TableSettingList(const QString &Name, const QString &IndexPrefix, const QStringList &r,
                                      const Rows &Columns, const Rows &Indexes, bool Toast, bool WithIndexes,
                                      bool WithCluster)
{
    QList<TTableSetting> out;
    auto add = [&out](const QString &column, bool typeBound, const QString &text) {
        out << TTableSetting{column, typeBound, {text, QStringLiteral(";")}};
    };
    const QString alter = QStringLiteral("ALTER TABLE ") + Name;
    static const QHash<QString, QString> storage = {{"p", "PLAIN"}, {"e", "EXTERNAL"}, {"m", "MAIN"}, {"x", "EXTENDED"}};
    for (const QStringList &c : Columns) {
        const QString column = alter + QStringLiteral(" ALTER COLUMN ") + QX(c[0]) + u' ';
        auto set = [&](bool typeBound, const QString &clause) {
            add(c[0], typeBound, column + clause);
            out.last().Clause = clause;
        };
        if (c[1].toInt() >= 0 && !c[1].isEmpty())
            set(false, QStringLiteral("SET STATISTICS ") + c[1]);
        if (!c[2].isEmpty())
            set(false, QStringLiteral("SET (") + c[2] + u')');
        if (c[3] == QLatin1String("p"))
            set(true, QStringLiteral("SET COMPRESSION pglz"));
        else if (c[3] == QLatin1String("l"))
            set(true, QStringLiteral("SET COMPRESSION lz4"));
        if (storage.contains(c[7]))
            set(true, QStringLiteral("SET STORAGE ") + storage.value(c[7]));
        if (!c[4].isEmpty())
            set(false, QStringLiteral("SET DEFAULT ") + c[4]);
    }
    if (r[3] == QLatin1String("f"))
        add(QString(), false, alter + QStringLiteral(" REPLICA IDENTITY FULL"));
    else if (r[3] == QLatin1String("n"))
        add(QString(), false, alter + QStringLiteral(" REPLICA IDENTITY NOTHING"));
    if (r[9] == QLatin1String("t")) {
        add(QString(), false, alter + QStringLiteral(" ENABLE ROW LEVEL SECURITY"));
        out.last().AfterRows = true;
    }
    if (r[10] == QLatin1String("t")) {
        add(QString(), false, alter + QStringLiteral(" FORCE ROW LEVEL SECURITY"));
        out.last().AfterRows = true;
    }
    if (Toast && !r[6].isEmpty()) {
        QStringList options;
        for (const QString &o : r[6].split(QChar(1), Qt::SkipEmptyParts))
            options << QStringLiteral("toast.") + o;
        add(QString(), false, alter + QStringLiteral(" SET (") + options.join(QStringLiteral(", ")) + u')');
    }
    if (WithIndexes)
        for (const QStringList &ix : Indexes) {
            TTableSetting s;
            s.Index = true;
            const bool key = ix[7] == QLatin1String("t");
            if (key)
                s.Constraint = ix[11];
            IndexLines(s.Lines, ix, IndexPrefix, false, WithCluster || key);
            if (!s.Lines.isEmpty())
                out << s;
        }
    return out;
}

// The statements of a sequence (`Name` qualified as the script writes it).
void SequenceLines(QStringList &l, const QString &Name, bool Unlogged, const QString &SequenceComment, const QString &Owner)
{
    if (Unlogged)
        Statement(l, QStringLiteral("ALTER SEQUENCE ") + Name + QStringLiteral(" SET UNLOGGED"));
    Comment(l, QStringLiteral("SEQUENCE ") + Name, SequenceComment);
    Statement(l, QStringLiteral("ALTER SEQUENCE ") + Name + QStringLiteral(" OWNER TO ") + QX(Owner));
}

// The statement of a trigger: its comment.
void TriggerLines(QStringList &l, const QString &Schema, const QString &Table, const QString &Name, const QString &TriggerComment,
                  const QString &LoginSchema)
{
    Comment(l, QStringLiteral("TRIGGER ") + QX(Name) + QStringLiteral(" ON ") + SchemaPrefixFor(smText, Schema, LoginSchema) + QX(Table),
            TriggerComment);
}

// The statements of a view (`Alter`: "ALTER VIEW " or "ALTER MATERIALIZED VIEW " and its
// name): its columns' defaults (column, expression), then its owner.
void ViewLines(QStringList &l, const QString &Alter, const QList<QPair<QString, QString>> &Defaults, const QString &Owner)
{
    for (const auto &[column, expression] : Defaults)
        Statement(l, Alter + QStringLiteral(" ALTER COLUMN ") + QX(column) + QStringLiteral(" SET DEFAULT ") + expression);
    Statement(l, Alter + QStringLiteral(" OWNER TO ") + QX(Owner));
}

// The statements of a table, view, sequence or index from its rows: `r` of kRelation, its
// column rows and the index rows that belong to it.
QStringList RelationLines(TkdConnForm *Conn, int Code, bool WithIndexes, const QStringList &r, const Rows &Columns,
                          const Rows &Indexes, QStringList *IndexSettings = nullptr, QStringList *AfterRows = nullptr)
{
    QStringList l;
    const QString owner = r[1], kind = r[2];
    const QString prefix = SchemaPrefixFor(smText, r[7], Conn->CurrentSchema());
    const QString name = prefix + QX(r[8]);
    if (Code == 58) {
        SequenceLines(l, name, r[4] == QLatin1String("u"), r[5], owner);
        return l;
    }
    const bool view = kind == QLatin1String("v") || kind == QLatin1String("m");
    const QString alter = kind == QLatin1String("m") ? QStringLiteral("ALTER MATERIALIZED VIEW ")
                          : view                     ? QStringLiteral("ALTER VIEW ")
                                                     : QStringLiteral("ALTER TABLE ");
    if (view) {
        QList<QPair<QString, QString>> defaults;
        for (const QStringList &c : Columns)
            if (!c[5].isEmpty())
                defaults << qMakePair(c[0], c[5]);
        ViewLines(l, alter + name, defaults, owner);
        return l;
    }
    // The indexes' own settings come with the table when its script holds the indexes.
    for (const TTableSetting &s :
         TableSettingList(name, prefix, r, Columns, Indexes, TScriptOption::Global().Storage, WithIndexes, true))
        (s.Index && IndexSettings ? *IndexSettings : s.AfterRows && AfterRows ? *AfterRows : l) << s.Lines;
    Statement(l, alter + name + QStringLiteral(" OWNER TO ") + QX(owner));
    return l;
}

// The statements of many relations of one code, read in one statement per kind of fact,
// by TScriptBatch::Key.
QHash<QString, QStringList> RelationBlock(TkdConnForm *Conn, int Code, bool WithIndexes, const QList<TScriptBatchItem> &Items)
{
    QHash<QString, QStringList> out;
    if (Code == 46) {
        // An index's facts are all in its index row.
        for (const QStringList &ix : ReadCatalogRows(Conn, IndexesSql(true) + CatalogBatchCondition(QStringLiteral("x.indexrelid"), QString()),
                                                     {CatalogBatchKeys(Items)})) {
            QStringList l;
            IndexLines(l, ix, SchemaPrefixFor(smText, ix[10], Conn->CurrentSchema()), true);
            out.insert(TScriptBatch::Key(ix[10], QString(), ix[11]), l);
        }
        return out;
    }
    const Rows rels = ReadCatalogRows(Conn, RelationSql() + CatalogBatchCondition(QStringLiteral("c.oid"), QString()),
                                      {CatalogBatchKeys(Items)});
    if (rels.isEmpty())
        return out;
    QStringList oids;
    for (const QStringList &r : rels)
        oids << r[0];
    QHash<QString, Rows> columns, indexes;
    if (Code == 45 || Code == 47)
        for (const QStringList &c : ReadCatalogRows(Conn, ColumnsSql(Code == 47) + CatalogBatchOidCondition(QStringLiteral("a.attrelid"))
                                                              + QStringLiteral(" ORDER BY a.attrelid, a.attnum"),
                                                    {CatalogBatchOids(oids)}))
            columns[c[6]] << c;
    if (Code == 45 && WithIndexes)
        for (const QStringList &ix : ReadCatalogRows(Conn, IndexesSql(false) + CatalogBatchOidCondition(QStringLiteral("x.indrelid"))
                                                               + QStringLiteral(" ORDER BY ic.relname"),
                                                     {CatalogBatchOids(oids)}))
            indexes[ix[9]] << ix;
    for (const QStringList &r : rels)
        out.insert(TScriptBatch::Key(r[7], QString(), r[8]),
                   RelationLines(Conn, Code, WithIndexes, r, columns.value(r[0]), indexes.value(r[0])));
    return out;
}

QHash<QString, QStringList> TriggerBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    QHash<QString, QStringList> out;
    for (const QStringList &t : ReadCatalogRows(Conn, QString::fromLatin1(kTrigger) + CatalogBatchCondition(QStringLiteral("t.oid"), QStringLiteral("pg_trigger")),
                                                {CatalogBatchKeys(Items)})) {
        QStringList l;
        TriggerLines(l, t[0], t[1], t[2], t[3], Conn->CurrentSchema());
        out.insert(TScriptBatch::Key(t[0], t[1], t[2]), l);
    }
    return out;
}

// The block readers the script batch calls, one per code (and per index option of tables).
QHash<QString, QStringList> Tables(TkdConnForm *c, const QList<TScriptBatchItem> &i) { return RelationBlock(c, 45, false, i); }
QHash<QString, QStringList> TablesWithIndexes(TkdConnForm *c, const QList<TScriptBatchItem> &i) { return RelationBlock(c, 45, true, i); }
QHash<QString, QStringList> Indexes(TkdConnForm *c, const QList<TScriptBatchItem> &i) { return RelationBlock(c, 46, false, i); }
QHash<QString, QStringList> Views(TkdConnForm *c, const QList<TScriptBatchItem> &i) { return RelationBlock(c, 47, false, i); }
QHash<QString, QStringList> Sequences(TkdConnForm *c, const QList<TScriptBatchItem> &i) { return RelationBlock(c, 58, false, i); }

// The lines of one object of a batched kind: from the live batch's block when the object
// was announced, else read alone by the same statements.
QStringList BlockLines(TkdConnForm *Conn, int Code, const TScriptBatchItem &Item, TCatalogBatchReader<QStringList> Read)
{
    QStringList lines;
    // The trailer's blocks live beside the code's own facts in the batch.
    if (CatalogBatchLookup<QStringList>(Conn, Code, Item, lines, Read, -Code - (Read == &TablesWithIndexes ? 1000 : 0)))
        return lines;
    return Read(Conn, {Item}).value(TScriptBatch::Key(Item.Schema, Item.TableName, Item.ObjectName));
}

// The row of kRoutine of the routine with Oid, or else the first of that schema and name;
// its fourth column the routine's signature as the one signature writer writes it.
Rows RoutineRows(TkdConnForm *Conn, int Code, const QString &Schema, const QString &Name, quint32 Oid)
{
    Rows rows = Oid != 0
        ? ReadCatalogRows(Conn, QString::fromLatin1(kRoutine) + QStringLiteral("WHERE p.oid = CAST(:OID AS oid)"),
                          {QString::number(Oid)})
        : ReadCatalogRows(Conn, QString::fromLatin1(kRoutine)
                                    + QStringLiteral("WHERE n.nspname = :SCHEMA AND p.proname = :OBJNAME AND (p.prokind = 'p') = (:PROC = 't') "
                                                     "ORDER BY pg_get_function_identity_arguments(p.oid), p.oid LIMIT 1"),
                          {Schema, Name, Code == 51 ? QStringLiteral("t") : QStringLiteral("f")});
    db::Query args(Conn->dbsMain());
    for (QStringList &r : rows)
        r[3] = RoutineIdentityTypes(r[3].toUInt(), args);
    return rows;
}

// "FUNCTION prefix.name(argument types)" (or PROCEDURE, AGGREGATE) of a kRoutine row: the
// types as GRANT and DROP name the routine, which reach it whatever the argument names, modes
// and defaults and whatever the search path.
QString RoutineWhat(const QStringList &r, const QString &Prefix)
{
    static const QHash<QString, QString> words = {
        {"f", "FUNCTION "}, {"w", "FUNCTION "}, {"p", "PROCEDURE "}, {"a", "AGGREGATE "}};
    return words.value(r[2], QStringLiteral("FUNCTION ")) + Prefix + QX(r[5]) + u'(' + r[3] + u')';
}

void RoutineLines(TkdConnForm *Conn, const TObjectArgs &Args, const QString &Prefix, QStringList &l)
{
    // Read with the other routines of a script loop: the facts kRoutine reads, in its order.
    TRoutineDef def;
    const Rows rows = BatchedRoutineDef(Conn, Args.ObjectType, Args.OID, Args.Schema, Args.ObjectName, def)
                          ? Rows{{def.Owner, def.Comment, def.TrailerKind, def.ArgList, def.Schema, def.Name}}
                          : RoutineRows(Conn, Args.ObjectType, Args.Schema, Args.ObjectName, Args.OID);
    if (rows.isEmpty())
        return;
    const QStringList &r = rows.first();
    const QString what = RoutineWhat(r, SchemaPrefixFor(smText, r[4], Conn->CurrentSchema()));
    Comment(l, what, r[1]);
    Statement(l, QStringLiteral("ALTER ") + what + QStringLiteral(" OWNER TO ") + QX(r[0]));
    Q_UNUSED(Prefix);
}

void TypeLines(TkdConnForm *Conn, const TObjectArgs &Args, const QString &Prefix, QStringList &l)
{
    const QString name = Prefix + QX(Args.ObjectName);
    TTypeDef def;
    if (BatchedTypeDef(Conn, Args.Schema, Args.ObjectName, def)) {
        // Read with the other types of a script loop: the facts the statements below read.
        Comment(l, QStringLiteral("TYPE ") + name, def.Comment);
        for (const auto &[attribute, comment] : def.AttributeComments)
            Comment(l, QStringLiteral("COLUMN ") + name + u'.' + QX(attribute), comment);
        Statement(l, QStringLiteral("ALTER TYPE ") + name + QStringLiteral(" OWNER TO ") + QX(def.Owner));
        return;
    }
    const Rows rows = ReadCatalogRows(Conn, QString::fromLatin1(kType), {Args.Schema, Args.ObjectName});
    if (rows.isEmpty())
        return;
    const QStringList &r = rows.first();
    Comment(l, QStringLiteral("TYPE ") + name, r[1]);
    if (r[2] != QLatin1String("0"))
        for (const QStringList &a : ReadCatalogRows(Conn, QString::fromLatin1(kAttributeComments), {r[2]}))
            Comment(l, QStringLiteral("COLUMN ") + name + u'.' + QX(a[0]), a[1]);
    Statement(l, QStringLiteral("ALTER TYPE ") + name + QStringLiteral(" OWNER TO ") + QX(r[0]));
}

} // namespace

QStringList TableTrailerJsonSql(const QString &TableOids, bool WithIndexes, bool ColumnsApart)
{
    QStringList sql;
    sql << QStringLiteral("(SELECT c.oid AS o, json_build_array(") + QLatin1String(kRelationColumns) + QStringLiteral(") AS j ")
               + QLatin1String(kRelationFrom) + QStringLiteral("c.oid = ") + TableOids + u')';
    sql << (ColumnsApart ? QString()
                         : QStringLiteral("(SELECT a.attrelid AS o, json_agg(json_build_array(") + ColumnsColumns(false)
                               + QStringLiteral(") ORDER BY a.attnum) AS j ") + ColumnsFrom(false) + QStringLiteral("a.attrelid = ")
                               + TableOids + QStringLiteral(" GROUP BY 1)"));
    if (WithIndexes)
        sql << QStringLiteral("(SELECT x.indrelid AS o, json_agg(json_build_array(") + IndexesColumns(false)
                   + QStringLiteral(") ORDER BY ic.relname) AS j ") + IndexesFrom(false) + QStringLiteral("x.indrelid = ") + TableOids
                   + QStringLiteral(" GROUP BY 1)");
    return sql;
}

QString TableTrailerColumnsJson()
{
    return QStringLiteral("json_agg(json_build_array(") + ColumnsColumns(false) + QStringLiteral(") ORDER BY a.attnum) FILTER (WHERE ")
           + QLatin1String(kColumnHasSetting) + u')';
}

QList<TTableSetting> TableSettings(TkdConnForm *Conn, const QString &Oid, bool AllClusters)
{
    const Rows rels = ReadCatalogRows(Conn, RelationSql() + QStringLiteral("c.oid = CAST(:OID AS oid)"), {Oid});
    if (rels.isEmpty())
        return {};
    const Rows columns = ReadCatalogRows(Conn, ColumnsSql(false) + QStringLiteral("a.attrelid = CAST(:OID AS oid) ORDER BY a.attnum"), {Oid});
    // The indexes that have a setting, each with whether a key stands behind it.
    const Rows indexes = ReadCatalogRows(Conn, QStringLiteral("SELECT ") + IndexesColumns(true) + u' ' + IndexesFrom(false)
                                                   + QStringLiteral("x.indrelid = CAST(:OID AS oid) ORDER BY ic.relname"),
                                         {Oid});
    const QString prefix = QX(rels[0][7]) + u'.';
    // CLUSTER ON of a table's other indexes comes with each index's own statements.
    return TableSettingList(prefix + QX(rels[0][8]), prefix, rels[0], columns, indexes, true, true, AllClusters);
}

QStringList TablePolicyLines(const QString &Table, const QList<TTablePolicy> &Policies)
{
    static const QHash<QChar, QString> commands = {{QLatin1Char('r'), QStringLiteral("SELECT")},
                                                   {QLatin1Char('a'), QStringLiteral("INSERT")},
                                                   {QLatin1Char('w'), QStringLiteral("UPDATE")},
                                                   {QLatin1Char('d'), QStringLiteral("DELETE")}};
    QStringList l;
    for (const TTablePolicy &p : Policies) {
        l << QStringLiteral("CREATE POLICY ") + QX(p.Name) + QStringLiteral(" ON ") + Table;
        if (!p.Permissive)
            l << QStringLiteral("AS RESTRICTIVE");
        if (commands.contains(p.Command))
            l << QStringLiteral("FOR ") + commands.value(p.Command);
        if (!p.Roles.isEmpty()) {
            QStringList roles;
            for (const QString &r : p.Roles)
                roles << QX(r);
            l << QStringLiteral("TO ") + roles.join(QStringLiteral(", "));
        }
        if (!p.Using.isEmpty())
            l << QStringLiteral("USING (") + p.Using + u')';
        if (!p.Check.isEmpty())
            l << QStringLiteral("WITH CHECK (") + p.Check + u')';
        l << QStringLiteral(";");
        Comment(l, QStringLiteral("POLICY ") + QX(p.Name) + QStringLiteral(" ON ") + Table, p.Comment);
    }
    return l;
}

QStringList ObjectCommentLines(TkdConnForm *Conn, int Code, const QString &Schema, const QString &Table,
                               const QString &Name, quint32 Oid)
{
    QStringList l;
    const QString prefix = QX(Schema) + u'.';
    switch (Code) {
    case 46: case 58: {
        const bool index = Code == 46;
        const QString sql = QString::fromLatin1(kRelationComment).arg(index ? QStringLiteral("'i', 'I'") : QStringLiteral("'S'"));
        for (const QString &c : ReadFirstColumn(Conn, sql, {Schema, Name}))
            Comment(l, (index ? QStringLiteral("INDEX ") : QStringLiteral("SEQUENCE ")) + prefix + QX(Name), c);
        break;
    }
    case 51: case 52:
        for (const QStringList &r : RoutineRows(Conn, Code, Schema, Name, Oid))
            Comment(l, RoutineWhat(r, QX(r[4]) + u'.'), r[1]);
        break;
    case 57:
        for (const QStringList &t : ReadCatalogRows(Conn, QString::fromLatin1(kTrigger)
                                                              + QStringLiteral("n.nspname = :SCHEMA AND c.relname = :TABLE AND t.tgname = :OBJNAME"),
                                                    {Schema, Table, Name}))
            Comment(l, QStringLiteral("TRIGGER ") + QX(t[2]) + QStringLiteral(" ON ") + prefix + QX(t[1]), t[3]);
        break;
    default:
        break;
    }
    return l;
}

QString EnableStateStatement(const QString &Table, QChar State, const QString &What, const QString &Name,
                             bool WriteEnabled)
{
    QString state;
    switch (State.unicode()) {
    case 'D': state = QStringLiteral(" DISABLE "); break;
    case 'R': state = QStringLiteral(" ENABLE REPLICA "); break;
    case 'A': state = QStringLiteral(" ENABLE ALWAYS "); break;
    default:
        if (!WriteEnabled)
            return QString();
        state = QStringLiteral(" ENABLE ");
        break;
    }
    return QStringLiteral("ALTER TABLE ") + Table + state + What + u' ' + Name;
}

QStringList TableTrailerLines(TkdConnForm *Conn, const TObjectArgs &Args, const TTableDef &Def, QStringList &IndexLines,
                              QStringList &AfterRows)
{
    if (!Args.NewObjectName.isEmpty() || Args.ObjectName.isEmpty())
        return {};
    if (Def.HasTrailerFacts && (!Args.Index || Def.TrailerHasIndexes))
        return RelationLines(Conn, 45, Args.Index, Def.TrailerRelation, Def.TrailerColumns, Def.TrailerIndexes, &IndexLines,
                             &AfterRows);
    return ObjectTrailerLines(Conn, Args);
}

QStringList ObjectTrailerLines(TkdConnForm *Conn, const TObjectArgs &Args)
{
    QStringList l;
    if (!Args.NewObjectName.isEmpty() || Args.ObjectName.isEmpty())
        return l;
    const QString prefix = SchemaPrefixFor(smText, Args.Schema, Conn->CurrentSchema());
    switch (Args.ObjectType) {
    case 4:
        for (const QString &c : ReadFirstColumn(Conn, QString::fromLatin1(kSchema), {Args.ObjectName}))
            Comment(l, QStringLiteral("SCHEMA ") + QX(Args.ObjectName), c);
        break;
    case 45: {
        // Read with the table's own facts in a script loop (with its indexes' settings when
        // its script holds its indexes).
        TTableDef table;
        if (CatalogBatchLookup<TTableDef>(Conn, 45, {Args.Schema, QString(), Args.ObjectName}, table, &LoadTableDefBlock)
                .value_or(false)
            && table.HasTrailerFacts && (!Args.Index || table.TrailerHasIndexes))
            l = RelationLines(Conn, 45, Args.Index, table.TrailerRelation, table.TrailerColumns, table.TrailerIndexes);
        else
            l = BlockLines(Conn, 45, {Args.Schema, QString(), Args.ObjectName}, Args.Index ? &TablesWithIndexes : &Tables);
        break;
    }
    case 46: {
        // Read with the index's own facts in a script loop.
        TIndexDef index;
        if (CatalogBatchLookup<TIndexDef>(Conn, 46, {Args.Schema, QString(), Args.ObjectName}, index, &LoadIndexDefBlock)
                .value_or(false)
            && index.HasTrailerFacts)
            IndexLines(l, index.TrailerFacts, SchemaPrefixFor(smText, index.TableSchema, Conn->CurrentSchema()), true);
        else
            l = BlockLines(Conn, 46, {Args.Schema, QString(), Args.ObjectName}, &Indexes);
        break;
    }
    case 47: {
        // Read with the other views of a script loop, with the view's own text.
        TViewDef view;
        if (BatchedViewDef(Conn, Args.Schema, Args.ObjectName, view))
            ViewLines(l, QStringLiteral("ALTER VIEW ") + SchemaPrefixFor(smText, view.Schema, Conn->CurrentSchema()) + QX(view.Name),
                      view.ColumnDefaults, view.Owner);
        else
            l = BlockLines(Conn, 47, {Args.Schema, QString(), Args.ObjectName}, &Views);
        break;
    }
    case 58: {
        // Read with the sequence's own facts in a script loop.
        TSequenceDef sequence;
        if (CatalogBatchLookup<TSequenceDef>(Conn, 58, {Args.Schema, QString(), Args.ObjectName}, sequence, &LoadSequenceDefBlock)
                .value_or(false))
            SequenceLines(l, prefix + QX(Args.ObjectName), sequence.Unlogged, sequence.Comment, sequence.Owner);
        else
            l = BlockLines(Conn, 58, {Args.Schema, QString(), Args.ObjectName}, &Sequences);
        break;
    }
    case 51: case 52:
        RoutineLines(Conn, Args, prefix, l);
        break;
    case 55:
        TypeLines(Conn, Args, prefix, l);
        break;
    case 57: {
        if (Args.TableName.isEmpty())
            break;
        // Read with the trigger's own facts in a script loop.
        TTriggerDef trigger;
        if (CatalogBatchLookup<TTriggerDef>(Conn, 57, {Args.Schema, Args.TableName, Args.ObjectName}, trigger, &LoadTriggerDefBlock)
                .value_or(false))
            TriggerLines(l, trigger.Schema, trigger.Table, trigger.Name, trigger.Comment, Conn->CurrentSchema());
        else
            l = BlockLines(Conn, 57, {Args.Schema, Args.TableName, Args.ObjectName}, &TriggerBlock);
        break;
    }
    default:
        break;
    }
    return l;
}

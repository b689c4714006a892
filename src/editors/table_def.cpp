#include "editors/table_def.h"

#include "core/kdforms.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "editors/catalog_lookup.h"
#include "editors/index_script.h"
#include "editors/object_trailer.h"
#include "editors/sequence_def.h"
#include "platform/db/dbquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// One statement reads a table, or a block of tables, with all its facts. Expressions come from
// pg_get_expr and the definitions from the server's own deparsers, so every PostgreSQL 15
// feature (identity, generated columns, partitioning, INCLUDE, NOT VALID ...) is read as the
// server would write it. The tables are found first (the CTE "tbl", TableSql); the table row
// (pg_class as "tb", %1 its OIDs) ends with its schema and name; then each other fact of the
// table comes as a JSON column (%2, joined by %3), the rows of its statement below
// (kTableFacts) for all the tables at once, grouped by table, in that statement's order, each
// as an array of its columns (the 64-bit numbers as text); then the index parts, and what the
// script's trailer writes (object_trailer.h). One round trip per table or block of tables,
// where a statement per fact took ten; each fact is still read for the whole block in one
// pass (a subquery per table and fact cost a third more).
const char *const kTableSql =
    "SELECT tb.oid, tb.relkind, tb.relpersistence, COALESCE(ts.spcname, ''), "
    "COALESCE(array_to_string(tb.reloptions, ', '), ''), COALESCE(" CATALOG_DESCRIPTION("tb.oid", "pg_class", "0") ", ''), "
    "pg_get_userbyid(tb.relowner), CASE WHEN tb.relkind = 'p' THEN pg_get_partkeydef(tb.oid) ELSE '' END, "
    "CASE WHEN tb.relispartition THEN pg_get_expr(tb.relpartbound, tb.oid) ELSE '' END, n.nspname, tb.relname, "
    "CASE WHEN tb.reloftype <> 0 THEN (SELECT format('%I.%I', tn.nspname, t.typname) FROM pg_type t "
    "  JOIN pg_namespace tn ON tn.oid = t.typnamespace WHERE t.oid = tb.reloftype) ELSE '' END, "
    "(SELECT dt.spcname FROM pg_database db JOIN pg_tablespace dt ON dt.oid = db.dattablespace "
    "  WHERE db.datname = current_database())%2 "
    "FROM pg_class tb JOIN pg_namespace n ON n.oid = tb.relnamespace "
    "LEFT JOIN pg_tablespace ts ON ts.oid = tb.reltablespace%3 "
    "WHERE tb.oid = %1";

// The facts of a table: each statement's columns, its FROM part (%1: the tables' OIDs, as
// "= ANY (...)" takes them) and its order.
const char *const kParentColumns =
    "format('%I.%I', n.nspname, p.relname), c.relispartition, "
    "(SELECT string_agg(pa.attname, chr(1) ORDER BY pa.attnum) FROM pg_attribute pa "
    " WHERE pa.attrelid = p.oid AND pa.attnum > 0 AND NOT pa.attisdropped)";
const char *const kParentFrom =
    "FROM pg_inherits i JOIN pg_class p ON p.oid = i.inhparent JOIN pg_namespace n ON n.oid = p.relnamespace "
    "JOIN pg_class c ON c.oid = i.inhrelid WHERE i.inhrelid = %1";
// Whether an element of a table (a CHECK constraint, a column's default: Class and Id of its
// pg_depend rows) calls a routine that stands on its own table (Table): the routines its
// expression names (pg_depend of the element), followed through what they depend on (routines,
// types, relations: a routine taking the table's row type or an array or domain of it, a
// composite type holding it, a routine whose body reads the table) until the table is reached.
// Built-in objects record no dependencies, so an element that calls none of the database's own
// routines costs one look-up.
#define STANDS_ON_TABLE_SQL(Class, Id, Table) \
    "EXISTS (WITH RECURSIVE r(classid, objid) AS (" \
    "  SELECT dc.refclassid, dc.refobjid FROM pg_depend dc WHERE dc.classid = '" Class "'::regclass " \
    "  AND dc.objid = " Id " AND dc.refclassid = 'pg_proc'::regclass " \
    "  UNION SELECT dr.refclassid, dr.refobjid FROM r JOIN pg_depend dr ON dr.classid = r.classid AND dr.objid = r.objid " \
    "  WHERE dr.refclassid IN ('pg_proc'::regclass, 'pg_type'::regclass, 'pg_class'::regclass) " \
    "  AND NOT (r.classid = 'pg_class'::regclass AND r.objid = " Table ")) " \
    "  SELECT 1 FROM r WHERE r.classid = 'pg_class'::regclass AND r.objid = " Table ")"
const char *const kColumnColumns =
    "a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
    "COALESCE(pg_get_expr(d.adbin, d.adrelid), ''), a.attgenerated, a.attidentity, "
    "CASE WHEN a.attcollation <> t.typcollation THEN format('%I.%I', cn.nspname, co.collname) ELSE '' END, "
    "COALESCE(" CATALOG_DESCRIPTION("a.attrelid", "pg_class", "a.attnum") ", ''), a.attislocal, a.attnum, "
    "EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = a.attrelid AND k.contype = 'p' "
    "AND a.attnum = ANY (k.conkey)), "
    "CASE WHEN a.attidentity <> '' THEN "
    "COALESCE((SELECT format('%I.%I', sn.nspname, s.relname) || chr(1) || q.seqstart || chr(1) || q.seqincrement "
    "|| chr(1) || q.seqmin || chr(1) || q.seqmax || chr(1) || q.seqcache || chr(1) || q.seqcycle "
    "FROM pg_depend dp JOIN pg_class s ON s.oid = dp.objid JOIN pg_namespace sn ON sn.oid = s.relnamespace "
    "JOIN pg_sequence q ON q.seqrelid = s.oid WHERE dp.classid = 'pg_class'::regclass "
    "AND dp.refclassid = 'pg_class'::regclass AND dp.refobjid = a.attrelid AND dp.refobjsubid = a.attnum AND dp.deptype = 'i' LIMIT 1), '') ELSE '' END, "
    "d.oid IS NOT NULL AND " STANDS_ON_TABLE_SQL("pg_attrdef", "d.oid", "a.attrelid");
const char *const kColumnFrom =
    "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "LEFT JOIN pg_collation co ON co.oid = a.attcollation LEFT JOIN pg_namespace cn ON cn.oid = co.collnamespace "
    "WHERE a.attrelid = %1 AND a.attnum > 0 AND NOT a.attisdropped";
#define SEPARATE_CHECK_SQL "co.contype = 'c' AND " STANDS_ON_TABLE_SQL("pg_constraint", "co.oid", "co.conrelid")
// Constraints defined on this table (inherited copies come back through INHERITS). A
// partition's copies of its parent's constraints are kept: it is made on its own and attached
// afterwards, ATTACH PARTITION adopts them, and it refuses a partition that lacks the parent's
// CHECK. Never written: the copies the server makes of a foreign key to a partitioned table,
// one for each partition of the referenced table, whose parent is a constraint of the same
// table (the key makes them again, and a CREATE TABLE holding them is refused).
const char *const kConstraintColumns =
    "co.conname, co.contype, pg_get_constraintdef(co.oid), "
    "CASE WHEN co.contype IN ('p', 'u') THEN COALESCE(array_to_string(ic.reloptions, ', '), '') ELSE '' END, "
    "CASE WHEN co.contype IN ('p', 'u') THEN COALESCE(its.spcname, '') ELSE '' END, co.convalidated, "
    "COALESCE(" CATALOG_DESCRIPTION("co.oid", "pg_constraint", "0") ", ''), "
    "CASE WHEN co.contype IN ('p', 'u', 'x') THEN COALESCE(" CATALOG_DESCRIPTION("co.conindid", "pg_class", "0") ", '') ELSE '' END, "
    SEPARATE_CHECK_SQL ", co.conislocal";
const char *const kConstraintFrom =
    "FROM pg_constraint co LEFT JOIN pg_class ic ON ic.oid = co.conindid "
    "LEFT JOIN pg_tablespace its ON its.oid = ic.reltablespace "
    "WHERE co.conrelid = %1 AND co.contype IN ('p', 'u', 'f', 'c', 'x') "
    "AND (co.conislocal OR (EXISTS (SELECT 1 FROM pg_class pc WHERE pc.oid = co.conrelid AND pc.relispartition) "
    "AND NOT EXISTS (SELECT 1 FROM pg_constraint pk WHERE pk.oid = co.conparentid AND pk.conrelid = co.conrelid)))";
// The definition (pg_get_indexdef) comes with each index's parts (AttachIndexParts), which
// the index statement reads anyway: deparsing every index twice was a fifth of the time.
const char *const kIndexColumns =
    "ic.relname, '', i.indisclustered, COALESCE(" CATALOG_DESCRIPTION("i.indexrelid", "pg_class", "0") ", '')";
const char *const kIndexFrom =
    "FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid WHERE i.indrelid = %1 "
    "AND NOT EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conindid = i.indexrelid AND k.conrelid = i.indrelid)";
const char *const kTriggerColumns =
    "tgname, pg_get_triggerdef(oid), tgenabled, COALESCE(" CATALOG_DESCRIPTION("pg_trigger.oid", "pg_trigger", "0") ", '')";
const char *const kTriggerFrom = "FROM pg_trigger WHERE tgrelid = %1 AND NOT tgisinternal AND tgparentid = 0";
// Sequences owned by a column of the table: through OWNED BY (serial, deptype 'a'), which the
// table's script makes, and those of identity columns ('i'), which the column makes; of both
// the state, which the script gives back after the table.
const char *const kOwnedSequenceColumns =
    "sn.nspname, s.relname, a.attname, format_type(q.seqtypid, NULL), q.seqstart::text, q.seqincrement::text, "
    "q.seqmin::text, q.seqmax::text, q.seqcache::text, q.seqcycle, d.deptype, "
    SEQUENCE_STATE_SQL("s.oid", "sn.nspname", "s.relname");
const char *const kOwnedSequenceFrom =
    "FROM pg_depend d JOIN pg_class s ON s.oid = d.objid AND s.relkind = 'S' "
    "JOIN pg_namespace sn ON sn.oid = s.relnamespace JOIN pg_sequence q ON q.seqrelid = s.oid "
    "JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid "
    "WHERE d.classid = 'pg_class'::regclass AND d.refclassid = 'pg_class'::regclass "
    "AND d.refobjid = %1 AND d.deptype IN ('a', 'i')";

// Row-level security policies: the roles' names as the text of a JSON array (none for PUBLIC,
// which pg_policy holds as the role 0 alone), the expressions as the server deparses them.
const char *const kPolicyColumns =
    "pol.polname, pol.polcmd, pol.polpermissive, "
    "(SELECT json_agg(r.rolname ORDER BY r.rolname)::text FROM pg_roles r WHERE r.oid = ANY (pol.polroles)), "
    "COALESCE(pg_get_expr(pol.polqual, pol.polrelid), ''), COALESCE(pg_get_expr(pol.polwithcheck, pol.polrelid), ''), "
    "COALESCE(" CATALOG_DESCRIPTION("pol.oid", "pg_policy", "0") ", '')";
const char *const kPolicyFrom = "FROM pg_policy pol WHERE pol.polrelid = %1";

QString QI(const QString &s, bool lower)
{
    return QuoteIdentifier(s, lower);
}

// Types whose modifier belongs to the type text rather than to a length.
bool ModifierInName(const QString &t)
{
    return t.startsWith(QLatin1String("time")) || t.startsWith(QLatin1String("interval"));
}

QString Exact(const QString &Schema, const QString &Name)
{
    return QuoteIdentifier(Schema, true) + QLatin1Char('.') + QuoteIdentifier(Name, true);
}

QString PadName(const QString &Quoted)
{
    const int pad = 31 - TextDisplayWidth(Quoted);
    return Quoted + QString(pad > 0 ? pad : 0, QLatin1Char(' '));
}

QString PadChars(const QString &Quoted)
{
    return Quoted.size() >= 31 ? Quoted + QLatin1Char(' ') : Quoted.leftJustified(31, QLatin1Char(' '));
}

// The options of a column line after its type.
QString ColumnOptions(const TTableColumn &c, bool copy)
{
    QString s;
    if (!c.Collation.isEmpty())
        s += QStringLiteral(" COLLATE ") + c.Collation;
    if (!c.Generated.isEmpty())
        s += QStringLiteral(" GENERATED ALWAYS AS (") + c.Generated + QStringLiteral(") STORED");
    if (!c.Identity.isEmpty()) {
        s += c.Identity == QLatin1String("a") ? QStringLiteral(" GENERATED ALWAYS AS IDENTITY")
                                              : QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
        QString opts = c.IdentityOptions;
        // A copy names its own identity sequence.
        if (copy && opts.startsWith(QLatin1String("SEQUENCE NAME "))) {
            const int cut = opts.indexOf(QLatin1String(" START WITH "));
            opts = cut < 0 ? QString() : opts.mid(cut + 1);
        }
        if (!opts.isEmpty())
            s += QStringLiteral(" (") + opts + QLatin1Char(')');
    }
    if (c.Generated.isEmpty() && c.Identity.isEmpty() && !TrimBlanks(c.Default).isEmpty())
        s += QStringLiteral(" DEFAULT ") + c.Default;
    if (c.NotNull)
        s += QStringLiteral(" NOT NULL");
    return s;
}

QString IdentityOptionsText(const QString &packed)
{
    const QStringList p = packed.split(QChar(1));
    if (p.size() < 7)
        return QString();
    QString s = QStringLiteral("SEQUENCE NAME ") + p[0] + QStringLiteral(" START WITH ") + p[1]
                + QStringLiteral(" INCREMENT BY ") + p[2] + QStringLiteral(" MINVALUE ") + p[3]
                + QStringLiteral(" MAXVALUE ") + p[4] + QStringLiteral(" CACHE ") + p[5];
    if (CatalogTrue(p[6]))
        s += QStringLiteral(" CYCLE");
    return s;
}

// The table on the current row of kTableSql (its facts from the other statements follow).
TTableDef ReadTableRow(db::Query *q)
{
    TTableDef d;
    d.Oid = q->field(0).asString();
    d.RelKind = FirstChar(q->field(1).asString(), QLatin1Char('r'));
    d.Persistence = FirstChar(q->field(2).asString(), QLatin1Char('p'));
    d.Tablespace = q->field(3).asString();
    d.Options = q->field(4).asString();
    d.Comment = q->field(5).asString();
    d.Owner = q->field(6).asString();
    d.PartitionBy = q->field(7).asString();
    d.PartitionBound = q->field(8).asString();
    d.Schema = q->field(9).asString();
    d.Name = q->field(10).asString();
    d.OfType = q->field(11).asString();
    d.DefaultTablespace = q->field(12).asString();
    return d;
}

QString F(const TCatalogRow &r, int i)
{
    return RowText(r, i);
}

void ReadParentRow(const TCatalogRow &r, TTableDef &d)
{
    if (CatalogTrue(F(r, 1))) {
        d.PartitionOf = F(r, 0);
    } else {
        d.Parents << F(r, 0);
        d.ParentColumns << F(r, 2).split(QChar(1), Qt::SkipEmptyParts);
    }
}

void ReadColumnRow(const TCatalogRow &r, TTableDef &d)
{
    TTableColumn c;
    c.Name = F(r, 0);
    c.FullType = F(r, 1);
    SplitTypeText(c.FullType, c.TypeName, c.Length);
    c.NotNull = CatalogTrue(F(r, 2));
    const QString expr = F(r, 3);
    if (F(r, 4) == QLatin1String("s"))
        c.Generated = expr;
    else if (TrimBlanks(expr).compare(QLatin1String("NULL"), Qt::CaseInsensitive) != 0)
        c.Default = TrimBlanks(expr);
    c.Identity = F(r, 5);
    c.Collation = F(r, 6);
    c.Comment = F(r, 7);
    c.Local = CatalogTrue(F(r, 8));
    c.AttNum = F(r, 9).toInt();
    c.PrimaryKey = CatalogTrue(F(r, 10));
    if (!c.Identity.isEmpty())
        c.IdentityOptions = IdentityOptionsText(F(r, 11));
    c.SeparateDefault = !c.Default.isEmpty() && CatalogTrue(F(r, 12));
    // An identity column is NOT NULL by its nature; the mark is shown but not written.
    c.LoadPos = int(d.Columns.size()) + 1;
    d.Columns << c;
}

void ReadConstraintRow(const TCatalogRow &r, TTableDef &d)
{
    TTableConstraint k;
    k.Name = F(r, 0);
    k.Type = FirstChar(F(r, 1));
    k.Definition = F(r, 2);
    k.IndexWith = F(r, 3);
    k.IndexTablespace = F(r, 4);
    k.Validated = CatalogTrue(F(r, 5));
    k.Comment = F(r, 6);
    k.IndexComment = F(r, 7);
    k.Separate = CatalogTrue(F(r, 8));
    k.Local = CatalogTrue(F(r, 9));
    d.Constraints << k;
}

void ReadIndexRow(const TCatalogRow &r, TTableDef &d)
{
    d.Indexes << TTableIndex{F(r, 0), F(r, 1), CatalogTrue(F(r, 2)), F(r, 3), {}};
}

void ReadTriggerRow(const TCatalogRow &r, TTableDef &d)
{
    d.Triggers << TTableTrigger{F(r, 0), F(r, 1), FirstChar(F(r, 2)), F(r, 3)};
}

void ReadOwnedSequenceRow(const TCatalogRow &r, TTableDef &d)
{
    d.SequenceStates << TSequenceState{Exact(F(r, 0), F(r, 1)), F(r, 4), CatalogTrue(F(r, 11)), F(r, 12)};
    if (F(r, 10) != QLatin1String("a"))
        return; // an identity column's: the column makes it
    TOwnedSequence s;
    s.Schema = F(r, 0);
    s.Name = F(r, 1);
    s.Column = F(r, 2);
    const QString type = F(r, 3);
    // The sequence's own script may have made it already (one file of both, the sequences
    // first): that one stays, with the state it was given.
    s.CreateLines << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS ") + Exact(s.Schema, s.Name);
    if (type != QLatin1String("bigint"))
        s.CreateLines << QStringLiteral("AS ") + type;
    s.CreateLines << QStringLiteral("START WITH ") + F(r, 4)
                  << QStringLiteral("INCREMENT BY ") + F(r, 5)
                  << QStringLiteral("MINVALUE ") + F(r, 6)
                  << QStringLiteral("MAXVALUE ") + F(r, 7)
                  << QStringLiteral("CACHE ") + F(r, 8)
                  << (CatalogTrue(F(r, 9)) ? QStringLiteral("CYCLE") : QStringLiteral("NO CYCLE"))
                  << QStringLiteral(";");
    d.Sequences << s;
}

void ReadPolicyRow(const TCatalogRow &r, TTableDef &d)
{
    TTablePolicy p;
    p.Name = F(r, 0);
    p.Command = FirstChar(F(r, 1), QLatin1Char('*'));
    p.Permissive = CatalogTrue(F(r, 2));
    for (const QJsonValue &role : QJsonDocument::fromJson(F(r, 3).toUtf8()).array())
        p.Roles << role.toString();
    p.Using = F(r, 4);
    p.Check = F(r, 5);
    p.Comment = F(r, 6);
    d.Policies << p;
}

// The facts read after the table row, in this order, and the reader of their rows.
struct TTableFact {
    const char *Owner; // the table's OID in the statement's rows
    const char *Columns;
    const char *From;
    const char *Order;
    void (*Read)(const TCatalogRow &, TTableDef &);
};
const TTableFact kTableFacts[] = {
    {"i.inhrelid", kParentColumns, kParentFrom, "i.inhseqno", &ReadParentRow},
    {"a.attrelid", kColumnColumns, kColumnFrom, "a.attnum", &ReadColumnRow},
    {"co.conrelid", kConstraintColumns, kConstraintFrom, "co.contype <> 'p', co.contype <> 'u', co.conname", &ReadConstraintRow},
    {"i.indrelid", kIndexColumns, kIndexFrom, "ic.relname", &ReadIndexRow},
    {"tgrelid", kTriggerColumns, kTriggerFrom, "tgname", &ReadTriggerRow},
    {"d.refobjid", kOwnedSequenceColumns, kOwnedSequenceFrom, "s.relname", &ReadOwnedSequenceRow},
    {"pol.polrelid", kPolicyColumns, kPolicyFrom, "pol.polname", &ReadPolicyRow},
};

// The parts of each listed index, by name; one dropped between the two reads is left out. The
// parts are read for the indexes that are not behind a constraint, as the list holds them.
void AttachIndexParts(TTableDef &d, const QList<TIndexDef> &Parts)
{
    QList<TTableIndex> kept;
    for (TTableIndex &ix : d.Indexes)
        for (const TIndexDef &p : Parts)
            if (p.Name == ix.Name) {
                ix.Definition = p.Definition;
                ix.Index = p;
                kept << ix;
                break;
            }
    d.Indexes = kept;
}

} // namespace

QStringList TableIndexLines(const TTableIndex &Ix, const QString &Table, const QString &ExactTable,
                            const QString &IndexPrefix, const QString &NewName)
{
    TIndexTextOptions opt;
    opt.NewName = NewName;
    opt.NewTable = Table;
    QStringList l = IndexCreateLines(Ix.Index, opt);
    const QString name = NewName.isEmpty() ? Ix.Name : NewName;
    if (!Ix.Comment.isEmpty())
        l << QStringLiteral("COMMENT ON INDEX ") + IndexPrefix + QuoteIdentifier(name, true) + QStringLiteral(" IS ")
                 + QuoteLiteral(Ix.Comment)
          << QStringLiteral(";");
    if (Ix.Clustered)
        l << QStringLiteral("ALTER TABLE ") + ExactTable + QStringLiteral(" CLUSTER ON ") + QuoteIdentifier(name, false)
          << QStringLiteral(";");
    return l;
}

void SplitTypeText(const QString &Formatted, QString &TypeName, QString &Length)
{
    TypeName = Formatted;
    Length.clear();
    QString base = Formatted;
    const bool array = base.endsWith(QLatin1String("[]"));
    if (array)
        base.chop(2);
    if (ModifierInName(base) || !base.endsWith(QLatin1Char(')')))
        return;
    const int open = base.lastIndexOf(QLatin1Char('('));
    if (open <= 0 || base.indexOf(QLatin1Char('"'), open) >= 0)
        return;
    Length = base.mid(open + 1, base.size() - open - 2).remove(QLatin1Char(' '));
    TypeName = base.left(open) + (array ? QStringLiteral("[]") : QString());
}

QString ColumnTypeText(const TTableColumn &Col, bool UseLowerName)
{
    Q_UNUSED(UseLowerName)
    // Loaded types come from format_type, already quoted and qualified where needed.
    QString t = TrimBlanks(Col.TypeName);
    const QString len = TrimBlanks(Col.Length);
    if (t.endsWith(QLatin1String("[]"))) {
        t.chop(2);
        if (!len.isEmpty())
            t += QLatin1Char('(') + len + QLatin1Char(')');
        return t + QStringLiteral("[]");
    }
    if (!len.isEmpty())
        t += QLatin1Char('(') + len + QLatin1Char(')');
    return t;
}

namespace {

// The table statement with the condition Where: the facts as JSON columns after the table's
// own, and what the script's trailer writes (its indexes' settings with TrailerIndexes).
QString TableSql(TkdConnForm *Conn, const QString &Where, bool TrailerIndexes)
{
    const QString tables = QStringLiteral("ANY (ARRAY(SELECT oid FROM tbl))");
    QStringList facts;
    for (const TTableFact &f : kTableFacts)
        facts << QStringLiteral("(SELECT ") + QLatin1String(f.Owner) + QStringLiteral(" AS o, json_agg(json_build_array(")
                     + QLatin1String(f.Columns) + QStringLiteral(") ORDER BY ") + QLatin1String(f.Order) + QStringLiteral(") AS j ")
                     + QString::fromLatin1(f.From).arg(tables) + QStringLiteral(" GROUP BY 1)");
    facts << TableIndexRowsJsonSql(Conn, tables);
    facts << TableTrailerJsonSql(tables, TrailerIndexes);
    QString columns, joins;
    for (int i = 0; i < facts.size(); ++i) {
        const QString alias = QStringLiteral("f%1").arg(i);
        columns += QStringLiteral(", ") + alias + QStringLiteral(".j");
        joins += QStringLiteral(" LEFT JOIN ") + facts.at(i) + u' ' + alias + QStringLiteral(" ON ") + alias + QStringLiteral(".o = tb.oid");
    }
    return QStringLiteral("WITH tbl AS MATERIALIZED (SELECT tb.oid FROM pg_class tb JOIN pg_namespace n ON n.oid = tb.relnamespace "
                          "WHERE tb.relkind IN ('r', 'p', 't', 'f') AND ")
           + Where + QStringLiteral(") ") + QString::fromLatin1(kTableSql).arg(tables, columns, joins);
}

// The table of the statement's current row with all its facts.
TTableDef ReadTable(db::Query *q, bool TrailerIndexes)
{
    TTableDef d = ReadTableRow(q);
    int column = 13;
    for (const TTableFact &f : kTableFacts)
        for (const TCatalogRow &r : CatalogRowsOfJson(q->field(column++).asString()))
            f.Read(r, d);
    // The indexes' parts, handed to the table as the one-index reads give them.
    AttachIndexParts(d, TableIndexDefsOfJson(q->field(column++).asString()));
    d.HasTrailerFacts = true;
    d.TrailerRelation = CatalogRowTexts({CatalogRowOfJson(q->field(column++).asString())}).value(0);
    d.TrailerColumns = CatalogRowTexts(CatalogRowsOfJson(q->field(column++).asString()));
    d.TrailerHasIndexes = TrailerIndexes;
    if (TrailerIndexes)
        d.TrailerIndexes = CatalogRowTexts(CatalogRowsOfJson(q->field(column++).asString()));
    return d;
}

} // namespace

namespace {

// The one table that Where (a condition on tb and n) finds, with all its facts.
bool LoadOneTable(TkdConnForm *Conn, const QString &Where, const QStringList &Values, TTableDef &Def)
{
    const bool indexes = TScriptOption::Global().Index;
    const std::unique_ptr<db::Query> q = OpenCatalogRows(Conn, TableSql(Conn, Where, indexes), Values);
    if (q->eof()) {
        q->close();
        return false;
    }
    Def = ReadTable(q.get(), indexes);
    q->close();
    return true;
}

} // namespace

bool LoadTableDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TTableDef &Def)
{
    if (CatalogBatchLookup<TTableDef>(Conn, 45, {Schema, QString(), Name}, Def, &LoadTableDefBlock))
        return true;
    return LoadOneTable(Conn, QStringLiteral("n.nspname = :SCHEMA AND tb.relname = :NAME"), {Schema, Name}, Def);
}

bool LoadTableDefByOid(TkdConnForm *Conn, const QString &Oid, TTableDef &Def)
{
    return LoadOneTable(Conn, QStringLiteral("tb.oid = CAST(:OID AS oid)"), {Oid}, Def);
}

QHash<QString, TTableDef> LoadTableDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    const bool indexes = TScriptOption::Global().Index;
    return ReadCatalogBatchRows<TTableDef>(
        Conn, TableSql(Conn, CatalogBatchCondition(QStringLiteral("tb.oid"), QString()), indexes), Items,
        [indexes](db::Query *q) { return ReadTable(q, indexes); },
        [](db::Query *, const TTableDef &d) { return TScriptBatch::Key(d.Schema, QString(), d.Name); });
}

bool TableNeedsRebuild(const TTableDef &Loaded, const TTableDef &Edited)
{
    if (Loaded.Name.isEmpty())
        return true;
    if (Loaded.OnCommit != Edited.OnCommit)
        return true;
    // Loaded columns must keep their order, and added ones must come after all of them.
    int last = 0;
    bool added = false;
    for (const TTableColumn &c : Edited.Columns) {
        if (IsUnusedColumnRow(c))
            continue;
        if (c.LoadPos == 0) {
            added = true;
            continue;
        }
        if (added || c.LoadPos < last)
            return true;
        last = c.LoadPos;
    }
    return false;
}

QString AutoQuotedDefault(const QString &TypeName, const QString &Default)
{
    static const QStringList character = {"character", "char", "character varying", "varchar", "text",
                                          "national character", "national character varying"};
    static const QStringList keywords = {"current_user", "current_date", "current_time", "current_timestamp",
                                         "localtime", "localtimestamp", "session_user", "user", "current_role",
                                         "current_schema", "current_catalog", "null", "true", "false", "default"};
    const QString v = TrimBlanks(Default);
    if (v.isEmpty() || !character.contains(TrimBlanks(TypeName).toLower()) || keywords.contains(v.toLower()))
        return Default;
    bool number = false;
    v.toDouble(&number);
    if (number)
        return Default;
    for (QChar c : v)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return Default;
    return QuoteLiteral(v);
}

namespace {

// Whether a child of inheritance parents is made on its own and then given its parents (ALTER
// TABLE ... INHERIT), which keeps its columns in their order: every column is its own
// (attislocal, as after an INHERIT of a table that had them) and CREATE TABLE ... INHERITS
// would put them in another order (the parents' columns first, in the parents' order).
bool InheritsAfterwards(const TTableDef &Def)
{
    if (Def.Parents.isEmpty() || !Def.PartitionOf.isEmpty() || Def.ParentColumns.size() != Def.Parents.size())
        return false;
    QStringList own, merged;
    for (const TTableColumn &c : Def.Columns) {
        if (IsUnusedColumnRow(c))
            continue;
        if (!c.Local)
            return false;
        own << c.Name;
    }
    for (const QStringList &parent : Def.ParentColumns)
        for (const QString &c : parent)
            if (!merged.contains(c))
                merged << c;
    QStringList inheritsOrder = merged;
    for (const QString &c : own)
        if (!merged.contains(c))
            inheritsOrder << c;
    return inheritsOrder != own;
}

} // namespace

QStringList TableCreateLines(const TTableDef &Def, const TTableTextOptions &Opt)
{
    const bool copy = !Opt.CopySchema.isEmpty() && !Opt.CopyName.isEmpty();
    const bool lower = Opt.UseLowerName;
    const QString name = copy ? Opt.CopyName : Def.Name;
    const QString schema = copy ? Opt.CopySchema : Def.Schema;
    const bool temp = Def.Persistence == QLatin1Char('t');
    const QString target = temp ? QI(name, lower) : Opt.Prefix + QI(name, lower);
    // Statements that change the table name it exactly.
    const QString exact = temp ? QI(name, lower) : QI(schema, lower) + QLatin1Char('.') + QI(name, lower);
    // A script's text: the definition alone, what waits for the rows in Later.
    TTableLaterLines *later = Opt.Later;

    QStringList l;
    const bool ownSequences = !copy && !Opt.KeepSequences;
    if (ownSequences)
        for (const TOwnedSequence &s : Def.Sequences)
            l << s.CreateLines;

    QString head = temp ? QStringLiteral("CREATE TEMPORARY TABLE ")
                        : Def.Persistence == QLatin1Char('u') ? QStringLiteral("CREATE UNLOGGED TABLE ")
                                                              : QStringLiteral("CREATE TABLE ");
    // A typed table takes its columns from its type; only their options are its own.
    const bool typed = !Def.OfType.isEmpty();
    l << head + target + (typed ? QStringLiteral(" OF ") + Def.OfType : QString());
    l << QStringLiteral("(");
    QStringList elements;
    QStringList pkMarked;
    // Defaults that call a routine standing on the table, set once the routine stands.
    QStringList separateDefaults;
    for (const TTableColumn &c : Def.Columns) {
        // An inheritance child gets its parents' columns through INHERITS; a partition is
        // created on its own and attached afterwards, and a copy stands on its own, so they
        // write every column.
        if (IsUnusedColumnRow(c) || (!c.Local && Def.PartitionOf.isEmpty() && !copy))
            continue;
        const QString qn = QI(c.Name, lower);
        TTableColumn written = c;
        if (later && !copy && c.SeparateDefault) {
            separateDefaults << QStringLiteral("ALTER TABLE ") + exact + QStringLiteral(" ALTER COLUMN ") + qn
                                    + QStringLiteral(" SET DEFAULT ") + c.Default
                             << QStringLiteral(";");
            written.Default.clear();
        }
        if (typed) {
            if (!ColumnOptions(written, copy).isEmpty())
                elements << QStringLiteral("    ") + PadName(qn) + QStringLiteral(" WITH OPTIONS") + ColumnOptions(written, copy);
        } else {
            elements << QStringLiteral("    ") + PadName(qn) + QLatin1Char(' ') + ColumnTypeText(c, lower)
                            + ColumnOptions(written, copy);
        }
        if (c.PrimaryKey)
            pkMarked << qn;
    }
    const int columnCount = elements.size();
    bool pkWritten = false;
    int uk = 0;
    // The names the text makes up (a copy's keys and indexes, the key from the column marks),
    // which share one name space in the schema with the table itself and with every relation
    // and constraint the schema holds (Opt.Taken): a made-up name is cut to what the database
    // keeps and numbered past each name that holds it (a copy's "c_t_pkey" and "c_t_key_idx"
    // cut alike, or cut onto the copy's own name, would stop the script with "already exists").
    QSet<QString> madeNames{name};
    auto madeName = [&](const QString &Base) {
        const QString n = Opt.Length.FreeName(Base, QString(), 1, [&](const QString &c) {
            return madeNames.contains(c) || (Opt.Taken && Opt.Taken(c));
        });
        madeNames.insert(n);
        return n;
    };
    QStringList after; // NOT VALID constraints are added once the table stands
    QStringList separate; // checks that call routines standing on the table, with their comments
    QStringList foreign;  // a script's foreign keys, with their comments
    // The comment of a constraint added on its own, after it.
    auto commentAfter = [&](QStringList &to, const TTableConstraint &k) {
        if (!k.Comment.isEmpty())
            to << QStringLiteral("COMMENT ON CONSTRAINT ") + QI(k.Name, lower) + QStringLiteral(" ON ") + exact
                      + QStringLiteral(" IS ") + QuoteLiteral(k.Comment)
               << QStringLiteral(";");
    };
    // The constraints a script adds on its own after the rows (their comments with them).
    QSet<QString> addedLater;
    for (const TTableConstraint &k : Def.Constraints) {
        const bool key = k.Type == QLatin1Char('p') || k.Type == QLatin1Char('u');
        if (copy && !key)
            continue;
        QString kname = k.Name;
        if (copy && !Opt.WithIndexes)
            kname = k.Type == QLatin1Char('p') ? madeName(QStringLiteral("PK_") + name)
                                               : madeName(Opt.Length.CutWith(QStringLiteral("UK_") + name, QString::number(++uk)));
        else if (copy && schema == Def.Schema)
            // The source's key indexes hold these names in the same schema.
            kname = madeName(name + QLatin1Char('_') + k.Name);
        else if (copy)
            // Another schema keeps the source's names where it does not hold them already.
            kname = madeName(k.Name);
        QString line = QStringLiteral("CONSTRAINT ") + QI(kname, lower) + QLatin1Char(' ') + k.Definition;
        if (key && !k.IndexWith.isEmpty())
            line += QStringLiteral(" WITH (") + k.IndexWith + QLatin1Char(')');
        if (key && !k.IndexTablespace.isEmpty())
            line += QStringLiteral(" USING INDEX TABLESPACE ") + QI(k.IndexTablespace, lower);
        if (k.Type == QLatin1Char('p'))
            pkWritten = true;
        if (later && !copy && k.Type == QLatin1Char('f')) {
            // A partition's copy of its parent's key is made by the parent's key (or by the
            // ATTACH PARTITION that clones it), as pg_dump leaves it to them.
            if (k.Local) {
                foreign << QStringLiteral("ALTER TABLE ") + exact + QStringLiteral(" ADD ") + line << QStringLiteral(";");
                commentAfter(foreign, k);
            }
            addedLater << k.Name;
            continue;
        }
        if (k.Separate && !copy) {
            separate << QStringLiteral("ALTER TABLE ") + exact + QStringLiteral(" ADD ") + line << QStringLiteral(";");
            commentAfter(separate, k);
            addedLater << k.Name;
            continue;
        }
        if (!k.Validated) {
            after << QStringLiteral("ALTER TABLE ") + exact + QStringLiteral(" ADD ") + line << QStringLiteral(";");
            if (later) {
                commentAfter(after, k);
                addedLater << k.Name;
            }
            continue;
        }
        elements << QStringLiteral("    ") + line;
    }
    // A new table's key comes from the column marks, named "PK_" + the table as the server
    // keeps it, numbered past the names the schema holds.
    if (!pkWritten && !pkMarked.isEmpty()) {
        QString line = QStringLiteral("    CONSTRAINT ") + QI(madeName(QStringLiteral("PK_") + name), lower)
                       + QStringLiteral(" PRIMARY KEY (") + pkMarked.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (!Def.Tablespace.isEmpty()) // a tablespace named by blanks is one
            line += QStringLiteral(" USING INDEX TABLESPACE ") + QI(Def.Tablespace, lower);
        elements.insert(columnCount, line);
    }
    for (int i = 0; i < elements.size(); ++i)
        l << elements[i] + (i + 1 < elements.size() ? QStringLiteral(",") : QString());
    l << QStringLiteral(")");
    if (typed && elements.isEmpty())
        l.remove(l.size() - 2, 2); // no parentheses around nothing
    const bool inheritLater = !copy && InheritsAfterwards(Def);
    // A copy joins no hierarchy: as a child of the original's parents it would add its rows to
    // what their queries return.
    if (!copy && !Def.Parents.isEmpty() && Def.PartitionOf.isEmpty() && !inheritLater)
        l << QStringLiteral("INHERITS (") + Def.Parents.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!Def.PartitionBy.isEmpty())
        l << QStringLiteral("PARTITION BY ") + Def.PartitionBy;
    if (!Def.Options.isEmpty())
        l << QStringLiteral("WITH (") + Def.Options + QLatin1Char(')');
    if (!Def.Tablespace.isEmpty() && !temp)
        l << QStringLiteral("TABLESPACE ") + QI(Def.Tablespace, lower);
    if (temp && !Def.OnCommit.isEmpty())
        l << QStringLiteral("ON COMMIT ") + Def.OnCommit;
    l << QStringLiteral(";");
    if (inheritLater)
        for (const QString &parent : Def.Parents)
            l << QStringLiteral("ALTER TABLE ") + exact + QStringLiteral(" INHERIT ") + parent << QStringLiteral(";");
    if (!later)
        l << after;
    QStringList sequences;
    if (ownSequences) {
        for (const TOwnedSequence &s : Def.Sequences) {
            // A script gives the table its owner before this stage (its trailer), and the server
            // links a sequence only to a table of the same owner: the sequence the script made
            // (IF NOT EXISTS, owned by whoever runs it) takes the table's owner first. Unchanged
            // when it has that owner already, also once linked.
            if (later && !Def.Owner.isEmpty())
                sequences << QStringLiteral("ALTER SEQUENCE ") + Exact(s.Schema, s.Name) + QStringLiteral(" OWNER TO ")
                                 + QI(Def.Owner, lower)
                          << QStringLiteral(";");
            sequences << QStringLiteral("ALTER SEQUENCE ") + Exact(s.Schema, s.Name) + QStringLiteral(" OWNED BY ") + exact
                             + QLatin1Char('.') + QuoteIdentifier(s.Column, true)
                      << QStringLiteral(";");
        }
        // Then the value each hands out next, as pg_dump gives it back after the table.
        for (const TSequenceState &s : Def.SequenceStates)
            sequences << SequenceStateLines(QuoteLiteral(s.Name), s.Start, s.Called, s.Value);
    }
    if (!later)
        l << sequences;

    const QString commentTarget = target;
    if (!TrimBlanks(Def.Comment).isEmpty())
        l << QStringLiteral("COMMENT ON TABLE ") + commentTarget + QStringLiteral(" IS ") + QuoteLiteral(Def.Comment)
          << QStringLiteral(";");
    for (const TTableColumn &c : Def.Columns)
        if (!IsUnusedColumnRow(c) && !TrimBlanks(c.Comment).isEmpty())
            l << QStringLiteral("COMMENT ON COLUMN ") + commentTarget + QLatin1Char('.') + QI(c.Name, lower)
                     + QStringLiteral(" IS ") + QuoteLiteral(c.Comment)
              << QStringLiteral(";");
    // Comments of the constraints and of the keys' indexes (the copy's keys are named anew).
    const QString indexPrefix = temp ? QString() : QI(schema, lower) + QLatin1Char('.');
    if (!copy)
        for (const TTableConstraint &k : Def.Constraints) {
            if (!k.Comment.isEmpty() && !k.Separate && !addedLater.contains(k.Name))
                l << QStringLiteral("COMMENT ON CONSTRAINT ") + QI(k.Name, lower) + QStringLiteral(" ON ") + exact
                         + QStringLiteral(" IS ") + QuoteLiteral(k.Comment)
                  << QStringLiteral(";");
            if (!k.IndexComment.isEmpty())
                l << QStringLiteral("COMMENT ON INDEX ") + indexPrefix + QI(k.Name, lower) + QStringLiteral(" IS ")
                         + QuoteLiteral(k.IndexComment)
                  << QStringLiteral(";");
        }

    QStringList indexes;
    if (Opt.WithIndexes)
        // Each index on the table as the CREATE line names it; a copy's index is named with
        // the copy's name in front.
        for (const TTableIndex &ix : Def.Indexes)
            indexes << TableIndexLines(ix, target, exact, indexPrefix, copy ? madeName(name + QLatin1Char('_') + ix.Name) : QString());
    // A partition's own indexes stand before it is attached (a parent's index made later adopts
    // them, one made before would make its copies beside them).
    if (!later || !Def.PartitionOf.isEmpty()) {
        l << indexes;
        indexes.clear();
    }
    if (!copy && !Def.PartitionOf.isEmpty())
        l << QStringLiteral("ALTER TABLE ") + Def.PartitionOf + QStringLiteral(" ATTACH PARTITION ") + exact + QLatin1Char(' ')
                 + Def.PartitionBound
          << QStringLiteral(";");
    if (!later) {
        l << separate;
        return l;
    }
    later->Constraints += after + separate + separateDefaults;
    later->Indexes += indexes;
    later->ForeignKeys += foreign;
    later->Sequences += sequences;
    return l;
}

QStringList TablePartitionCopyLines(const TTableDef &Part, const TTableDef &Parent, const QString &Copy,
                                    const QString &ParentCopy, bool UseLowerName)
{
    const bool lower = UseLowerName;
    QStringList own;
    for (const TTableColumn &c : Part.Columns) {
        const TTableColumn *p = nullptr;
        for (const TTableColumn &pc : Parent.Columns)
            if (pc.Name == c.Name)
                p = &pc;
        QString options;
        if (!TrimBlanks(c.Default).isEmpty() && c.Generated.isEmpty() && (!p || TrimBlanks(p->Default) != TrimBlanks(c.Default)))
            options += QStringLiteral(" DEFAULT ") + c.Default;
        if (c.NotNull && (!p || !p->NotNull))
            options += QStringLiteral(" NOT NULL");
        if (!options.isEmpty())
            own << QStringLiteral("    ") + PadName(QI(c.Name, lower)) + QStringLiteral(" WITH OPTIONS") + options;
    }
    QStringList l;
    l << (Part.Persistence == QLatin1Char('u') ? QStringLiteral("CREATE UNLOGGED TABLE ") : QStringLiteral("CREATE TABLE ")) + Copy
             + QStringLiteral(" PARTITION OF ") + ParentCopy;
    if (!own.isEmpty()) {
        l << QStringLiteral("(");
        for (int i = 0; i < own.size(); ++i)
            l << own[i] + (i + 1 < own.size() ? QStringLiteral(",") : QString());
        l << QStringLiteral(")");
    }
    l << Part.PartitionBound;
    if (!Part.PartitionBy.isEmpty())
        l << QStringLiteral("PARTITION BY ") + Part.PartitionBy;
    if (!Part.Options.isEmpty())
        l << QStringLiteral("WITH (") + Part.Options + QLatin1Char(')');
    if (!Part.Tablespace.isEmpty())
        l << QStringLiteral("TABLESPACE ") + QI(Part.Tablespace, lower);
    l << QStringLiteral(";");
    if (!TrimBlanks(Part.Comment).isEmpty())
        l << QStringLiteral("COMMENT ON TABLE ") + Copy + QStringLiteral(" IS ") + QuoteLiteral(Part.Comment) << QStringLiteral(";");
    for (const TTableColumn &c : Part.Columns)
        if (!TrimBlanks(c.Comment).isEmpty())
            l << QStringLiteral("COMMENT ON COLUMN ") + Copy + QLatin1Char('.') + QI(c.Name, lower) + QStringLiteral(" IS ")
                     + QuoteLiteral(c.Comment)
              << QStringLiteral(";");
    return l;
}

QStringList TableAlterLines(const TTableDef &Loaded, const TTableDef &Edited, bool UseLowerName, const TNameLength &Length,
                            const std::function<bool(const QString &)> &Taken)
{
    const bool lower = UseLowerName;
    const QString T = QI(Loaded.Schema, lower) + QLatin1Char('.') + QI(Loaded.Name, lower);
    auto loadedAt = [&](int pos) -> const TTableColumn * {
        for (const TTableColumn &c : Loaded.Columns)
            if (c.LoadPos == pos)
                return &c;
        return nullptr;
    };
    auto kept = [&](int pos) {
        for (const TTableColumn &c : Edited.Columns)
            if (c.LoadPos == pos && !IsUnusedColumnRow(c))
                return true;
        return false;
    };
    QStringList l;
    // Removed columns.
    for (const TTableColumn &c : Loaded.Columns)
        if (!kept(c.LoadPos))
            l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" DROP COLUMN ") + QI(c.Name, lower)
              << QStringLiteral(";");
    // Changed columns, under their loaded names.
    for (const TTableColumn &c : Edited.Columns) {
        if (c.LoadPos == 0 || IsUnusedColumnRow(c))
            continue;
        const TTableColumn *o = loadedAt(c.LoadPos);
        if (!o)
            continue;
        const QString C = PadChars(QI(o->Name, lower));
        if (c.TypeName != o->TypeName || c.Length != o->Length)
            l << QStringLiteral("ALTER TABLE ") + T
              << QStringLiteral("    ALTER COLUMN ") + C + QStringLiteral(" TYPE ") + ColumnTypeText(c, lower)
              << QStringLiteral(";");
        if (c.NotNull != o->NotNull)
            l << QStringLiteral("ALTER TABLE ") + T
              << QStringLiteral("    ALTER COLUMN ") + C + (c.NotNull ? QStringLiteral(" SET NOT NULL") : QStringLiteral(" DROP NOT NULL"))
              << QStringLiteral(";");
        if (TrimBlanks(c.Default) != TrimBlanks(o->Default))
            l << QStringLiteral("ALTER TABLE ") + T
              << QStringLiteral("    ALTER COLUMN ") + C
                     + (TrimBlanks(c.Default).isEmpty() ? QStringLiteral(" DROP DEFAULT")
                                                        : QStringLiteral(" SET DEFAULT ") + TrimBlanks(c.Default))
              << QStringLiteral(";");
    }
    // Added columns, at the end.
    for (const TTableColumn &c : Edited.Columns)
        if (c.LoadPos == 0 && !IsUnusedColumnRow(c))
            l << QStringLiteral("ALTER TABLE ") + T
              << QStringLiteral("    ADD COLUMN ") + PadChars(QI(c.Name, lower)) + ColumnTypeText(c, lower)
                     + ColumnOptions(c, false)
              << QStringLiteral(";");
    // Renames.
    for (const TTableColumn &c : Edited.Columns) {
        const TTableColumn *o = c.LoadPos ? loadedAt(c.LoadPos) : nullptr;
        if (o && !IsUnusedColumnRow(c) && c.Name != o->Name)
            l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" RENAME COLUMN ") + QI(o->Name, lower)
                     + QStringLiteral(" TO ") + QI(c.Name, lower)
              << QStringLiteral(";");
    }
    // The primary key, after the columns exist under their new names.
    bool pkChanged = false;
    QStringList keyCols;
    for (const TTableColumn &c : Edited.Columns) {
        if (IsUnusedColumnRow(c))
            continue;
        const TTableColumn *o = c.LoadPos ? loadedAt(c.LoadPos) : nullptr;
        if ((o && o->PrimaryKey != c.PrimaryKey) || (!o && c.PrimaryKey))
            pkChanged = true;
        if (c.PrimaryKey)
            keyCols << QI(c.Name, lower);
    }
    for (const TTableColumn &o : Loaded.Columns)
        if (o.PrimaryKey && !kept(o.LoadPos))
            pkChanged = true;
    if (pkChanged) {
        QString pkName;
        bool hadKey = false;
        for (const TTableConstraint &k : Loaded.Constraints)
            hadKey = hadKey || k.Type == QLatin1Char('p');
        // A table without a key gets one named as a new table's key (the table's own name is
        // among those its schema holds).
        if (!hadKey)
            pkName = Length.FreeName(QStringLiteral("PK_") + Loaded.Name, QString(), 1, Taken);
        for (const TTableConstraint &k : Loaded.Constraints)
            if (k.Type == QLatin1Char('p')) {
                pkName = k.Name;
                // A dropped key column took the key with it.
                bool gone = false;
                for (const TTableColumn &o : Loaded.Columns)
                    if (o.PrimaryKey && !kept(o.LoadPos))
                        gone = true;
                if (!gone)
                    l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" DROP CONSTRAINT ") + QI(k.Name, lower)
                      << QStringLiteral(";");
            }
        if (!keyCols.isEmpty()) {
            QString line = QStringLiteral("    ADD CONSTRAINT ") + QI(pkName, lower) + QStringLiteral(" PRIMARY KEY (")
                           + keyCols.join(QStringLiteral(", ")) + QLatin1Char(')');
            if (!Edited.Tablespace.isEmpty())
                line += QStringLiteral(" USING INDEX TABLESPACE ") + QI(Edited.Tablespace, lower);
            l << QStringLiteral("ALTER TABLE ") + T << line << QStringLiteral(";");
        }
    }
    // Storage. Only an empty box moves the table to the default; a tablespace named by blanks
    // chosen from the list is that tablespace.
    if (Edited.Tablespace != Loaded.Tablespace)
        l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" SET TABLESPACE ")
                 + (Edited.Tablespace.isEmpty() ? QStringLiteral("pg_default") : QI(Edited.Tablespace, lower))
          << QStringLiteral(";");
    if (Edited.Options != Loaded.Options) {
        QStringList reset;
        for (const QString &o : Loaded.Options.split(QStringLiteral(", "), Qt::SkipEmptyParts))
            reset << o.section(QLatin1Char('='), 0, 0);
        if (!reset.isEmpty())
            l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" RESET (") + reset.join(QStringLiteral(", ")) + QLatin1Char(')')
              << QStringLiteral(";");
        if (!TrimBlanks(Edited.Options).isEmpty())
            l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" SET (") + Edited.Options + QLatin1Char(')')
              << QStringLiteral(";");
    }
    for (const QString &p : Loaded.Parents)
        if (!Edited.Parents.contains(p))
            l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" NO INHERIT ") + p << QStringLiteral(";");
    for (const QString &p : Edited.Parents)
        if (!Loaded.Parents.contains(p))
            l << QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" INHERIT ") + p << QStringLiteral(";");
    // Comments; an emptied comment is removed with an empty literal.
    if (Edited.Comment != Loaded.Comment)
        l << QStringLiteral("COMMENT ON TABLE ") + T + QStringLiteral(" IS ") + QuoteLiteral(Edited.Comment)
          << QStringLiteral(";");
    for (const TTableColumn &c : Edited.Columns) {
        if (IsUnusedColumnRow(c))
            continue;
        const TTableColumn *o = c.LoadPos ? loadedAt(c.LoadPos) : nullptr;
        if (c.Comment != (o ? o->Comment : QString()))
            l << QStringLiteral("COMMENT ON COLUMN ") + T + QLatin1Char('.') + QI(c.Name, lower) + QStringLiteral(" IS ")
                     + QuoteLiteral(c.Comment)
              << QStringLiteral(";");
    }
    return l;
}

QStringList TableDropLines(const QString &Schema, const QString &Name, bool Cascade)
{
    return {QStringLiteral("DROP TABLE ") + Exact(Schema, Name) + (Cascade ? QStringLiteral(" CASCADE") : QString()),
            QStringLiteral(";")};
}

QStringList TableTriggerLines(const TTableDef &Def)
{
    QStringList l;
    const QString T = Exact(Def.Schema, Def.Name);
    for (const TTableTrigger &t : Def.Triggers) {
        l << t.Definition << QStringLiteral(";");
        const QString q = QuoteIdentifier(t.Name, true);
        if (!t.Comment.isEmpty())
            l << QStringLiteral("COMMENT ON TRIGGER ") + q + QStringLiteral(" ON ") + T + QStringLiteral(" IS ")
                     + QuoteLiteral(t.Comment)
              << QStringLiteral(";");
        if (const QString state = EnableStateStatement(T, t.Enabled, QStringLiteral("TRIGGER"), q); !state.isEmpty())
            l << state << QStringLiteral(";");
    }
    return l;
}

QString TableBackupName(const QString &Name, const TNameLength &Length, const std::function<bool(const QString &)> &taken)
{
    return Length.FreeName(Name, QStringLiteral("_bk"), 1, taken);
}

QString WithoutOuterParentheses(const QString &Text)
{
    if (!Text.startsWith(QLatin1Char('(')))
        return Text;
    int depth = 0;
    QChar quote;
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i == Text.size() - 1 ? Text.mid(1, Text.size() - 2) : Text;
    }
    return Text;
}

QList<TTableConstNode> TableConstNodes(const TTableDef &Def, const QString &Schema)
{
    QList<TTableConstNode> constraints, indexes, triggers;
    QStringList keyed; // indexes listed under their constraint
    for (const TTableConstraint &k : Def.Constraints) {
        QString kind;
        switch (k.Type.toLatin1()) {
        case 'p': kind = QStringLiteral("PRIMARY KEY"); break;
        case 'u': kind = QStringLiteral("UNIQUE"); break;
        case 'f': kind = QStringLiteral("FOREIGN KEY"); break;
        case 'x': kind = QStringLiteral("EXCLUDE"); break;
        case 'c': kind = QStringLiteral("CHECK"); break;
        default: continue; // NOT NULL constraints show as 必須 in the grid
        }
        QString body = k.Definition;
        if (k.Type == QLatin1Char('x')) {
            const int using_ = body.indexOf(QLatin1String(" USING "));
            body = using_ >= 0 ? body.mid(using_ + 7) : body;
        } else if (body.startsWith(kind + QLatin1Char(' '))) {
            body = body.mid(kind.size() + 1);
        }
        if (k.Type == QLatin1Char('c')) {
            // The check's expression as the server writes it, without the clause's own parentheses.
            body = WithoutOuterParentheses(body);
            if (body.contains(QLatin1String("NOT NULL")))
                continue;
        }
        if (k.Type == QLatin1Char('p') || k.Type == QLatin1Char('u') || k.Type == QLatin1Char('x'))
            keyed << k.Name;
        const TTableConstNode node{66, k.Name, kind, body, Schema};
        if (k.Type == QLatin1Char('p'))
            constraints.prepend(node);
        else
            constraints << node;
    }
    for (const TTableIndex &i : Def.Indexes) {
        if (keyed.contains(i.Name))
            continue;
        QStringList columns;
        for (const TIndexColumn &c : i.Index.Columns)
            columns << (c.Name.isEmpty() ? WithoutOuterParentheses(c.Expression) : QuoteIdentifier(c.Name, false));
        for (const QString &c : i.Index.Include)
            columns << QuoteIdentifier(c, false);
        indexes << TTableConstNode{46, i.Name, i.Index.Unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"),
                                   columns.join(QStringLiteral(", ")), i.Index.Schema.isEmpty() ? Schema : i.Index.Schema};
    }
    for (const TTableTrigger &t : Def.Triggers)
        triggers << TTableConstNode{57, t.Name, QStringLiteral("TRIGGER"), QString(), Schema};
    return constraints + indexes + triggers;
}

#include "core/kdcatalogfollow.h"

#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QStringList>
#include <iterator>
#include <utility>

namespace {

// How the server finds an object of a class by its names now, as a statement that writes them
// does: a look-up through the current catalog (the catalog caches), never through the
// transaction's snapshot, which under REPEATABLE READ or SERIALIZABLE was taken before other
// sessions' later commits. None: the server has no such look-up (triggers, constraints, rules,
// tablespaces): their rows are searched by name in the snapshot and each one found is read again
// by its OID in the current catalog.
enum class TByName { RegClass, RegProcedure, RegType, RegNamespace, RegRole, None };

// One catalog of followed objects. Two readings of it:
// - what the catalog holds now of an object by its OID, read as DDL reads it (whatever the
//   isolation level): the row a of pg_identify_object_as_address(<its catalog>, OID, 0), the
//   extra joins NowJoins ({oid}: the OID's expression) and the expressions SchemaNow, NameNow,
//   TableNow over them. The row itself, o, joined by OID through the session's snapshot, gives
//   only what never changes or what only this transaction can have written (xmin; a routine's
//   argument types);
// - the row o joined to the schema as n (and to the table as t) with the expressions Schema,
//   Name and Table, for the search by name where the server has no current look-up.
struct TFollowClass {
    int Codes[4];       // the object-type codes it serves (0 ends the list)
    const char *Catalog;
    const char *Joins;
    const char *Schema; // "NULL" for objects outside schemas
    const char *Name;
    const char *Table;
    // The catalog whose lock a drop of such an object takes (pg_locks.classid); NULL for
    // relations, whose drop locks the relation itself. Also the catalog the object's OID
    // belongs to (pg_class for relations).
    const char *LockCatalog;
    // The row's xmin: which transaction wrote it (pg_roles, a view, shows none).
    const char *Xmin;
    const char *NowJoins;
    const char *SchemaNow; // "NULL" for objects outside schemas
    const char *NameNow;
    const char *TableNow;
    TByName ByName;
};

const TFollowClass kClasses[] = {
    {{45, 46, 47, 58}, "pg_catalog.pg_class", " JOIN pg_catalog.pg_namespace n ON n.oid = o.relnamespace",
     "n.nspname", "o.relname",
     "(SELECT t.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class t ON t.oid = i.indrelid"
     " WHERE i.indexrelid = o.oid)",
     nullptr, "o.xmin",
     // An index's table: its OID (which never changes) from pg_index, its name now.
     " LEFT JOIN pg_catalog.pg_index x ON x.indexrelid = {oid} LEFT JOIN LATERAL "
     "pg_catalog.pg_identify_object_as_address(CAST('pg_catalog.pg_class' AS regclass), x.indrelid, 0) xt ON true",
     "a.object_names[1]", "a.object_names[2]", "xt.object_names[2]", TByName::RegClass},
    // A routine's argument types belong to its identity (the catalog's unique key is schema,
    // name and proargtypes): they stand where a table would, as type OIDs, which read the same
    // whatever the session's search path. They never change: read from the row o, or, for a
    // routine made after the snapshot was taken, taken as known ({known}: the caller's, which
    // the server's look-up of the routine by exactly those types gave).
    {{51, 52}, "pg_catalog.pg_proc", " JOIN pg_catalog.pg_namespace n ON n.oid = o.pronamespace", "n.nspname",
     "o.proname", "CAST(o.proargtypes AS text)", "pg_proc", "o.xmin", "", "a.object_names[1]", "a.object_names[2]",
     "coalesce(CAST(o.proargtypes AS text), {known})", TByName::RegProcedure},
    // A type's identity names it as a type name (qualified, maybe with "[]"): its schema and
    // name come from pg_identify_object, quoted, read back by parse_ident.
    {{55}, "pg_catalog.pg_type", " JOIN pg_catalog.pg_namespace n ON n.oid = o.typnamespace", "n.nspname",
     "o.typname", "NULL", "pg_type", "o.xmin",
     " CROSS JOIN LATERAL pg_catalog.pg_identify_object(CAST('pg_catalog.pg_type' AS regclass), {oid}, 0) p",
     "(pg_catalog.parse_ident(p.schema))[1]", "(pg_catalog.parse_ident(p.name))[1]", "NULL", TByName::RegType},
    {{57}, "pg_catalog.pg_trigger",
     " JOIN pg_catalog.pg_class t ON t.oid = o.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
     "n.nspname", "o.tgname", "t.relname", "pg_trigger", "o.xmin", "", "a.object_names[1]", "a.object_names[3]",
     "a.object_names[2]", TByName::None},
    // A table's constraint is named schema, table, name; a domain's, by the domain's type name
    // and its own name apart.
    {{66}, "pg_catalog.pg_constraint",
     " JOIN pg_catalog.pg_namespace n ON n.oid = o.connamespace LEFT JOIN pg_catalog.pg_class t ON t.oid = o.conrelid",
     "n.nspname", "o.conname", "t.relname", "pg_constraint", "o.xmin", "",
     "CASE WHEN pg_catalog.cardinality(a.object_names) = 3 THEN a.object_names[1] "
     "ELSE (pg_catalog.parse_ident(a.object_names[1]))[1] END",
     "CASE WHEN pg_catalog.cardinality(a.object_names) = 3 THEN a.object_names[3] ELSE a.object_args[1] END",
     "CASE WHEN pg_catalog.cardinality(a.object_names) = 3 THEN a.object_names[2] END", TByName::None},
    {{127}, "pg_catalog.pg_rewrite",
     " JOIN pg_catalog.pg_class t ON t.oid = o.ev_class JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
     "n.nspname", "o.rulename", "t.relname", "pg_rewrite", "o.xmin", "", "a.object_names[1]", "a.object_names[3]",
     "a.object_names[2]", TByName::None},
    {{4, 126}, "pg_catalog.pg_namespace", "", "NULL", "o.nspname", "NULL", "pg_namespace", "o.xmin", "", "NULL",
     "a.object_names[1]", "NULL", TByName::RegNamespace},
    {{2, 3, 68}, "pg_catalog.pg_roles", "", "NULL", "o.rolname", "NULL", "pg_authid", "NULL", "", "NULL",
     "a.object_names[1]", "NULL", TByName::RegRole},
    {{69}, "pg_catalog.pg_tablespace", "", "NULL", "o.spcname", "NULL", "pg_tablespace", "o.xmin", "", "NULL",
     "a.object_names[1]", "NULL", TByName::None},
};

// The digest of a table's constraints, indexes and triggers as the table editor's tree shows
// them ({oid}: the table's OID): their OIDs, names and definitions, so that a new, dropped,
// renamed or re-created one, or a renamed column they use, changes it.
const char *const kTableStamp =
    "pg_catalog.md5(concat('K', (SELECT string_agg(CAST(k.oid AS text) || ' ' || k.conname || ' '"
    " || pg_catalog.pg_get_constraintdef(k.oid), E'\\n' ORDER BY k.oid) FROM pg_catalog.pg_constraint k"
    " WHERE k.conrelid = {oid}),"
    " E'\\nI', (SELECT string_agg(CAST(i.indexrelid AS text) || ' ' || pg_catalog.pg_get_indexdef(i.indexrelid),"
    " E'\\n' ORDER BY i.indexrelid) FROM pg_catalog.pg_index i WHERE i.indrelid = {oid}),"
    " E'\\nT', (SELECT string_agg(CAST(g.oid AS text) || ' ' || pg_catalog.pg_get_triggerdef(g.oid), E'\\n'"
    " ORDER BY g.oid) FROM pg_catalog.pg_trigger g WHERE g.tgrelid = {oid} AND NOT g.tgisinternal)))";

constexpr int kTableCode = 45;

bool IsRoutineCode(int Code)
{
    return Code == 51 || Code == 52;
}

const TFollowClass *ClassOf(int Code)
{
    for (const TFollowClass &c : kClasses)
        for (int served : c.Codes)
            if (served == Code && Code != 0)
                return &c;
    return nullptr;
}

// A name the current catalog holds, as a session names it: the schema "pg_temp" that the
// identity functions give for the session's own temporary schema is that schema's own name, as
// the catalog lists it.
QString OwnTempNamed(const QString &Expr)
{
    return QStringLiteral("CASE WHEN ") + Expr + QStringLiteral(" = 'pg_temp' THEN CAST(CAST(pg_catalog.pg_my_temp_schema() AS "
                                                             "regnamespace) AS text) ELSE ")
           + Expr + QStringLiteral(" END");
}

// The catalog of the class's OIDs, as a regclass constant.
QString ClassIdOf(const TFollowClass &C)
{
    return QStringLiteral("CAST('pg_catalog.") + QLatin1String(C.LockCatalog ? C.LockCatalog : "pg_class")
           + QStringLiteral("' AS regclass)");
}

// What the current catalog holds of the objects of class C whose OIDs the expression Oid gives
// (over the tables before it): the joins that follow the FROM list's table, and the condition
// that the object stands now. Beside them the row o, joined through the session's snapshot.
QString NowJoins(const TFollowClass &C, const QString &Oid)
{
    return QStringLiteral(" CROSS JOIN LATERAL pg_catalog.pg_identify_object_as_address(") + ClassIdOf(C)
           + QStringLiteral(", ") + Oid + QStringLiteral(", 0) a")
           + QString::fromLatin1(C.NowJoins).replace(QStringLiteral("{oid}"), Oid) + QStringLiteral(" LEFT JOIN ")
           + QLatin1String(C.Catalog) + QStringLiteral(" o ON o.oid = ") + Oid;
}
const char *const kStandsNow = "a.object_names IS NOT NULL";

// The names of class C now, as text (NULL where a kind has none).
QString SchemaNow(const TFollowClass &C)
{
    return QLatin1String(C.SchemaNow) == QLatin1String("NULL") ? QStringLiteral("CAST(NULL AS text)")
                                                               : OwnTempNamed(QLatin1String(C.SchemaNow));
}
QString NameNow(const TFollowClass &C)
{
    // A schema's own name is the temporary one's too.
    return QLatin1String(C.SchemaNow) == QLatin1String("NULL") && QLatin1String(C.LockCatalog) == QLatin1String("pg_namespace")
               ? OwnTempNamed(QLatin1String(C.NameNow))
               : QLatin1String(C.NameNow);
}
// Known: the table (a routine's argument types) as the caller knows it, an SQL expression.
QString TableNow(const TFollowClass &C, const QString &Known)
{
    return QStringLiteral("CAST(") + QString::fromLatin1(C.TableNow).replace(QStringLiteral("{known}"), Known)
           + QStringLiteral(" AS text)");
}

// The OID the server finds now for names of class C (texts Schema, Name and Table: SQL
// expressions; a routine's Table its argument types as type OIDs joined by " "), as a statement
// that writes them finds it; NULL when they lead nowhere. Empty for a class without such a
// look-up. The names are written quoted (a schema left out when empty); a routine's argument
// types as the server names them now, and only when each is a type that stands (else NULL).
// The server's type look-ups refuse a shell type (one declared and not yet defined) with an
// error: where the snapshot shows such a type under the names (or among a routine's argument
// types), NULL is given instead, and the snapshot's search beside it finds it (candidates of
// both are read again by OID in the catalog of now).
QString FoundByNameSQL(const TFollowClass &C, const QString &Schema, const QString &Name, const QString &Table)
{
    const QString qualified = QStringLiteral("CASE WHEN ") + Schema + QStringLiteral(" = '' THEN '' ELSE pg_catalog.quote_ident(")
                              + Schema + QStringLiteral(") || '.' END || pg_catalog.quote_ident(") + Name + QLatin1Char(')');
    const QString named = QStringLiteral("pg_catalog.quote_ident(") + Name + QLatin1Char(')');
    QString found;
    switch (C.ByName) {
    case TByName::RegClass:
        found = QStringLiteral("pg_catalog.to_regclass(") + qualified + QLatin1Char(')');
        break;
    case TByName::RegType:
        found = QStringLiteral("CASE WHEN NOT EXISTS (SELECT FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = "
                               "t.typnamespace WHERE t.typname = CAST(")
                + Name + QStringLiteral(" AS name) AND (") + Schema + QStringLiteral(" = '' OR n.nspname = CAST(") + Schema
                + QStringLiteral(" AS name)) AND NOT t.typisdefined) THEN pg_catalog.to_regtype(") + qualified
                + QStringLiteral(") END");
        break;
    case TByName::RegNamespace:
        found = QStringLiteral("pg_catalog.to_regnamespace(") + named + QLatin1Char(')');
        break;
    case TByName::RegRole:
        found = QStringLiteral("pg_catalog.to_regrole(") + named + QLatin1Char(')');
        break;
    case TByName::RegProcedure: {
        // Each argument type by the name the server reads back as that type (format_type
        // qualifies one the search path does not reach); '???' is the name of no type.
        const QString types = QStringLiteral("pg_catalog.string_to_array(") + Table + QStringLiteral(", ' ')");
        found = QStringLiteral("CASE WHEN ") + Table + QStringLiteral(" ~ '^([0-9]+( [0-9]+)*)?$' THEN CASE WHEN NOT EXISTS (SELECT "
                                                                   "FROM unnest(")
                + types
                + QStringLiteral(") AS y (t) LEFT JOIN pg_catalog.pg_type s ON s.oid = CAST(y.t AS oid) WHERE s.oid IS NULL OR "
                                 "NOT s.typisdefined OR pg_catalog.format_type(s.oid, NULL) = '???') THEN "
                                 "pg_catalog.to_regprocedure(")
                + qualified
                + QStringLiteral(" || '(' || coalesce((SELECT string_agg(pg_catalog.format_type(CAST(y.t AS oid), NULL), ',' ORDER "
                                 "BY y.n) FROM unnest(")
                + types + QStringLiteral(") WITH ORDINALITY AS y (t, n)), '') || ')') END END");
        break;
    }
    case TByName::None:
        return QString();
    }
    // An empty name is no identifier at all. A look-up in a schema the session may not use
    // raises "permission denied for schema" instead of answering: such names lead nowhere the
    // server's look-up can tell, and the snapshot's search beside it (read again by OID) finds
    // what stands under them, so the gate says in its own words what became of the object.
    QString usable;
    if (C.ByName == TByName::RegClass || C.ByName == TByName::RegType || C.ByName == TByName::RegProcedure)
        usable = QStringLiteral(" AND (") + Schema + QStringLiteral(" = '' OR pg_catalog.has_schema_privilege(CAST(pg_catalog.to_regnamespace(")
                 + QStringLiteral("pg_catalog.quote_ident(") + Schema + QStringLiteral(")) AS oid), 'USAGE') IS NOT FALSE)");
    return QStringLiteral("CAST(CASE WHEN ") + Name + QStringLiteral(" <> ''") + usable + QStringLiteral(" THEN ") + found
           + QStringLiteral(" END AS oid)");
}

// A parameter of a statement below: its name (after the colon) and its value.
using TNamedValue = std::pair<QString, QString>;

// The rows of a small catalog statement (colon parameters set by name from Values), each
// column as text (NULL as empty), run on the connection window's connection with a query of its
// own (read whole in one round trip; nothing of the window's own queries is touched).
QList<QStringList> SmallRows(TkdConnForm *Conn, const QString &Sql, const QList<TNamedValue> &Values)
{
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(Sql);
    for (const TNamedValue &v : Values)
        q.paramByName(v.first).setAsString(v.second);
    q.setSmallResult(true);
    q.open();
    QList<QStringList> rows;
    while (!q.eof()) {
        QStringList row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row << q.field(i).asString();
        rows << row;
        q.next();
    }
    q.close();
    return rows;
}

// The object of a row whose columns From and on are code, OID, schema, name and table.
TkdCatalogObject ObjectOfRow(const QStringList &Row, int From)
{
    TkdCatalogObject o;
    o.Code = Row.value(From).toInt();
    o.Oid = Row.value(From + 1).toUInt();
    o.Schema = Row.value(From + 2);
    o.Name = Row.value(From + 3);
    o.Table = Row.value(From + 4);
    return o;
}

// The objects of one of the statements above.
QList<TkdCatalogObject> ReadRows(TkdConnForm *Conn, const QString &Sql, const QList<TNamedValue> &Values)
{
    QList<TkdCatalogObject> rows;
    for (const QStringList &r : SmallRows(Conn, Sql, Values)) {
        TkdCatalogObject o = ObjectOfRow(r, 0);
        o.Stamp = r.value(5);
        rows << o;
    }
    return rows;
}

// The object-type codes a catalog serves, as an SQL list.
QString CodesOf(const TFollowClass &C)
{
    QStringList codes;
    for (int code : C.Codes)
        if (code != 0)
            codes << QString::number(code);
    return codes.join(QLatin1Char(','));
}

} // namespace

bool CanFollowCode(int Code)
{
    return ClassOf(Code) != nullptr;
}

namespace {

// The columns every reading of objects gives: code, OID, schema, name and table as the current
// catalog holds them, and the stamp (over the tables of NowJoins; Oid: the OID's expression,
// Known: the table as the caller knows it).
QString NowColumns(const TFollowClass &C, const QString &Code, const QString &Oid, const QString &Known)
{
    const QString stamp = ClassOf(kTableCode) == &C ? QStringLiteral("CASE WHEN ") + Code + QStringLiteral(" = 45 THEN ")
                                                          + QString::fromLatin1(kTableStamp).replace(QStringLiteral("{oid}"), Oid)
                                                          + QStringLiteral(" END")
                                                    : QStringLiteral("NULL");
    return Code + QStringLiteral(", CAST(") + Oid + QStringLiteral(" AS bigint), ") + SchemaNow(C) + QStringLiteral(", ")
           + NameNow(C) + QStringLiteral(", ") + TableNow(C, Known) + QStringLiteral(", ") + stamp;
}

} // namespace

QString FollowedObjectsSQL()
{
    QStringList parts;
    for (const TFollowClass &c : kClasses)
        parts << QStringLiteral("SELECT ") + NowColumns(c, QStringLiteral("w.code"), QStringLiteral("w.oid"), QStringLiteral("w.tbl"))
                     + QStringLiteral(" FROM w") + NowJoins(c, QStringLiteral("w.oid")) + QStringLiteral(" WHERE w.code IN (")
                     + CodesOf(c) + QStringLiteral(") AND ") + QLatin1String(kStandsNow);
    return QStringLiteral("WITH w AS (SELECT * FROM unnest(CAST(:CODES AS int[]), CAST(:OIDS AS oid[]), CAST(:TABLES AS text[])) "
                          "AS w (code, oid, tbl)) ")
           + parts.join(QStringLiteral(" UNION ALL "));
}

QString FollowedObjectByNameSQL(int Code, bool WithTable)
{
    const TFollowClass *c = ClassOf(Code);
    if (!c)
        return QString();
    const bool inSchema = QLatin1String(c->Schema) != QLatin1String("NULL");
    const bool withTable = WithTable && QLatin1String(c->Table) != QLatin1String("NULL");
    const QString schema = QStringLiteral("CAST(:SCHEMA AS text)");
    const QString name = QStringLiteral("CAST(:NAME AS text)");
    const QString table = QStringLiteral("CAST(:TBL AS text)");
    // The candidates: what the server's look-up finds now, and the rows of those names in the
    // snapshot (each read again by OID below).
    QString candidates = QStringLiteral("SELECT o.oid FROM ") + QLatin1String(c->Catalog) + QStringLiteral(" o") + QLatin1String(c->Joins)
                         + QStringLiteral(" WHERE ") + QLatin1String(c->Name) + QStringLiteral(" = CAST(:NAME AS name)");
    if (inSchema)
        candidates += QStringLiteral(" AND ") + QLatin1String(c->Schema) + QStringLiteral(" = CAST(:SCHEMA AS name)");
    if (withTable)
        candidates += QStringLiteral(" AND ") + QLatin1String(c->Table)
                      + (IsRoutineCode(Code) ? QStringLiteral(" = CAST(:TBL AS text)") : QStringLiteral(" = CAST(:TBL AS name)"));
    const QString found =
        FoundByNameSQL(*c, inSchema ? schema : QStringLiteral("''"), name, withTable ? table : QStringLiteral("''"));
    if (!found.isEmpty())
        candidates = QStringLiteral("SELECT ") + found + QStringLiteral(" UNION ") + candidates;
    // It stands now under exactly those names (byte for byte).
    QString sql = QStringLiteral("SELECT ") + NowColumns(*c, QString::number(Code), QStringLiteral("f.oid"), withTable ? table : QStringLiteral("''"))
                  + QStringLiteral(" FROM (")
                  + candidates + QStringLiteral(") f (oid)") + NowJoins(*c, QStringLiteral("f.oid")) + QStringLiteral(" WHERE ")
                  + QLatin1String(kStandsNow) + QStringLiteral(" AND ") + NameNow(*c) + QStringLiteral(" = ") + name;
    if (inSchema)
        sql += QStringLiteral(" AND ") + SchemaNow(*c) + QStringLiteral(" = ") + schema;
    if (withTable)
        sql += QStringLiteral(" AND ") + TableNow(*c, table) + QStringLiteral(" = ") + table;
    return sql + QStringLiteral(" ORDER BY f.oid LIMIT 1");
}

TkdCatalogFacts ReadFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects)
{
    TkdCatalogFacts facts;
    QStringList codes, oids, tables;
    for (const TkdCatalogObject &o : Objects)
        if (CanFollowCode(o.Code) && o.Oid != 0) {
            codes << QString::number(o.Code);
            oids << QString::number(o.Oid);
            tables << o.Table;
        }
    if (codes.isEmpty())
        return facts;
    const QString array = QStringLiteral("{%1}");
    for (const TkdCatalogObject &o :
         ReadRows(Conn, FollowedObjectsSQL(),
                  {{QStringLiteral("CODES"), array.arg(codes.join(QLatin1Char(',')))},
                   {QStringLiteral("OIDS"), array.arg(oids.join(QLatin1Char(',')))},
                   {QStringLiteral("TABLES"), TextArrayLiteral(tables)}}))
        facts.Add(o);
    return facts;
}

std::optional<TkdCatalogObject> FindFollowedObject(TkdConnForm *Conn, int Code, const QString &Schema,
                                                   const QString &Name, const QString &Table)
{
    const TFollowClass *c = ClassOf(Code);
    if (!c)
        return std::nullopt;
    // A routine is found by its arguments too, none included: by its name alone it would be
    // whichever overload came first.
    const bool withTable = (!Table.isEmpty() || IsRoutineCode(Code)) && QLatin1String(c->Table) != QLatin1String("NULL");
    QList<TNamedValue> values{{QStringLiteral("NAME"), Name}};
    if (QLatin1String(c->Schema) != QLatin1String("NULL"))
        values << TNamedValue{QStringLiteral("SCHEMA"), Schema};
    if (withTable)
        values << TNamedValue{QStringLiteral("TBL"), Table};
    const QList<TkdCatalogObject> rows = ReadRows(Conn, FollowedObjectByNameSQL(Code, withTable), values);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QString WrittenHereSQL(const QString &Xmin)
{
    // A row the session can see whose writer is still in progress is its own: another
    // session's uncommitted rows are invisible to it. The 32-bit xmin is widened with the epoch
    // of the next transaction id (one of an earlier epoch lies more than 2^31 above it).
    return QStringLiteral("coalesce((SELECT CASE WHEN v.x < 3 THEN false ELSE pg_catalog.txid_status(v.f - CASE WHEN v.f > "
                          "v.r + 2147483648 THEN 4294967296 ELSE 0 END) = 'in progress' END FROM (SELECT u.x, u.r, "
                          "(u.r >> 32 << 32) + u.x AS f FROM (SELECT CAST(CAST(")
           + Xmin
           + QStringLiteral(" AS text) AS bigint) AS x, pg_catalog.txid_snapshot_xmax(pg_catalog.txid_current_snapshot()) "
                            "AS r) u) v), false)");
}

namespace {

// The text of an expression, '' for none (NULL), for byte-for-byte comparisons.
QString TextOf(const QString &Expr)
{
    return QStringLiteral("coalesce(") + Expr + QStringLiteral(", '')");
}

// The objects of class C that stand now under the names of a gone object of g (the arrays'
// row): those a statement written with them would reach now, as the index of g. Found by the
// server's own look-up where it has one, and beside it the rows of those names in the snapshot
// (the names cast to name so that the catalogs' indexes serve), each read again by its OID in
// the current catalog and kept while it stands under those names now. A routine is its argument
// types too (another overload is no such object); a trigger, constraint or rule is found on its
// table when g names one.
QString StandingUnderNamesSQL(const TFollowClass &C)
{
    QString sql = QStringLiteral("SELECT g.ord FROM g CROSS JOIN LATERAL (SELECT o.oid FROM ") + QLatin1String(C.Catalog)
                  + QStringLiteral(" o") + QLatin1String(C.Joins) + QStringLiteral(" WHERE ") + QLatin1String(C.Name)
                  + QStringLiteral(" = CAST(g.nam AS name)");
    if (QLatin1String(C.Schema) != QLatin1String("NULL"))
        sql += QStringLiteral(" AND ") + QLatin1String(C.Schema) + QStringLiteral(" = CAST(g.sch AS name)");
    if (IsRoutineCode(C.Codes[0]))
        sql += QStringLiteral(" AND ") + QLatin1String(C.Table) + QStringLiteral(" = g.tbl");
    else if (QLatin1String(C.Table) != QLatin1String("NULL"))
        sql += QStringLiteral(" AND (g.tbl = '' OR ") + QLatin1String(C.Table) + QStringLiteral(" = CAST(g.tbl AS name))");
    sql += QStringLiteral(") s") + NowJoins(C, QStringLiteral("s.oid")) + QStringLiteral(" WHERE g.code IN (") + CodesOf(C)
           + QStringLiteral(") AND ") + QLatin1String(kStandsNow) + QStringLiteral(" AND ") + TextOf(SchemaNow(C))
           + QStringLiteral(" = g.sch AND ") + TextOf(NameNow(C)) + QStringLiteral(" = g.nam AND (g.tbl = '' OR ")
           + TextOf(TableNow(C, QStringLiteral("g.tbl"))) + QStringLiteral(" = g.tbl)");
    const QString byName = FoundByNameSQL(C, QStringLiteral("g.sch"), QStringLiteral("g.nam"), QStringLiteral("g.tbl"));
    if (!byName.isEmpty())
        sql = QStringLiteral("SELECT g.ord FROM g WHERE g.code IN (") + CodesOf(C) + QStringLiteral(") AND ") + byName
              + QStringLiteral(" IS NOT NULL UNION ALL ") + sql;
    return sql;
}

} // namespace

QString FollowedCheckSQL()
{
    // f: each object that stands now (by its code and OID, in the current catalog) with its
    // names now, whether they are the names the statements write, and whether its catalog row
    // was written by this transaction (the row as the session's snapshot shows it, which holds
    // the transaction's own writes).
    QStringList found;
    // g: each object that is gone: whether another object stands under its names, and whether
    // this transaction holds the lock of its drop (it dropped it itself).
    QStringList replaced, lockClass;
    for (const TFollowClass &c : kClasses) {
        // Texts compare byte for byte in the database's encoding (the parameters arrive
        // converted from the client's): a name that only reads alike is another name.
        const QString same = TextOf(SchemaNow(c)) + QStringLiteral(" = w.sch AND ") + TextOf(NameNow(c))
                             + QStringLiteral(" = w.nam AND ") + TextOf(TableNow(c, QStringLiteral("w.tbl"))) + QStringLiteral(" = w.tbl");
        const QString here = QLatin1String(c.Xmin) == QLatin1String("NULL") ? QStringLiteral("false")
                                                                           : WrittenHereSQL(QLatin1String(c.Xmin));
        // A name the statements write without its schema is read through the session's search
        // path: where it leads now, when that is another object than this one (its identity).
        const QString bareLook = FoundByNameSQL(c, QStringLiteral("''"), QStringLiteral("w.nam"), QStringLiteral("w.tbl"));
        const QString led = bareLook.isEmpty()
                                ? QStringLiteral("CAST(NULL AS text)")
                                : QStringLiteral("CASE WHEN w.bare THEN (SELECT i.identity FROM (SELECT ") + bareLook
                                      + QStringLiteral(" AS x) l CROSS JOIN LATERAL pg_catalog.pg_identify_object(") + ClassIdOf(c)
                                      + QStringLiteral(", l.x, 0) i WHERE l.x <> w.oid) END");
        found << QStringLiteral("SELECT w.ord, w.code, CAST(w.oid AS bigint) AS oid, ") + SchemaNow(c)
                     + QStringLiteral(" AS sch, ") + NameNow(c) + QStringLiteral(" AS nam, ") + TableNow(c, QStringLiteral("w.tbl"))
                     + QStringLiteral(" AS tbl, ") + same + QStringLiteral(" AS same, ") + here + QStringLiteral(" AS here, ") + led
                     + QStringLiteral(" AS led FROM w")
                     + NowJoins(c, QStringLiteral("w.oid")) + QStringLiteral(" WHERE w.code IN (") + CodesOf(c)
                     + QStringLiteral(") AND ") + QLatin1String(kStandsNow);
        // A relation's drop locks the relation (pg_class); another object's, its catalog row.
        const QString catalog = c.LockCatalog ? QLatin1String(c.LockCatalog) : QStringLiteral("pg_class");
        replaced << StandingUnderNamesSQL(c);
        lockClass << QStringLiteral("WHEN g.code IN (") + CodesOf(c) + QStringLiteral(") THEN CAST(CAST('pg_catalog.") + catalog
                         + QStringLiteral("' AS regclass) AS oid)");
    }
    // One row per object that stands ('o': index from 1, code, OID, schema, name, table, the
    // names are its names, written here, NULL, what its name written bare leads to instead of
    // it), per object that is gone ('g': index, code, OID, NULLs,
    // another stands under its names, dropped here) and per column asked for ('c': its index in
    // the column arrays from 1, 0, 0, the name its number holds now, NULLs, dropped or none,
    // written here, the name is the one given). Every part is a join or a hashed list, never a
    // sub-select per object, so that the statement stays cheap in the planner's eyes too (one
    // that looks dear is compiled to machine code first, which costs more than it runs). A
    // column is read now as its table is: its name from its identity, whether it stands from
    // the column privilege check (NULL for a column dropped or missing).
    return QStringLiteral("WITH w AS (SELECT * FROM unnest(CAST(:CODES AS int[]), CAST(:OIDS AS oid[]), CAST(:SCHEMAS AS text[]), "
                          "CAST(:NAMES AS text[]), CAST(:TABLES AS text[]), CAST(:BARES AS boolean[])) WITH ORDINALITY "
                          "AS w (code, oid, sch, nam, tbl, bare, ord)), "
                          "f AS (")
           + found.join(QStringLiteral(" UNION ALL "))
           + QStringLiteral("), g AS (SELECT w.* FROM w WHERE w.code <> 0 AND NOT EXISTS (SELECT 1 FROM f WHERE f.ord = w.ord)), "
                            "r AS (")
           + replaced.join(QStringLiteral(" UNION ALL "))
           + QStringLiteral("), l AS (SELECT CASE WHEN l.locktype = 'relation' THEN CAST(CAST('pg_catalog.pg_class' AS regclass) AS oid) "
                            "ELSE l.classid END AS cls, CASE WHEN l.locktype = 'relation' THEN l.relation ELSE l.objid END AS obj "
                            "FROM pg_catalog.pg_locks l WHERE l.pid = pg_catalog.pg_backend_pid() AND l.granted "
                            "AND l.mode = 'AccessExclusiveLock' AND l.locktype IN ('relation', 'object')) "
                            "SELECT 'o' AS k, f.ord, f.code, f.oid, f.sch, f.nam, f.tbl, f.same AS b1, f.here AS b2, "
                            "CAST(NULL AS boolean) AS b3, f.led FROM f "
                            "UNION ALL SELECT 'g', g.ord, g.code, CAST(g.oid AS bigint), NULL, NULL, NULL, g.ord IN (SELECT r.ord FROM r), "
                            "(g.oid, CASE ")
           + lockClass.join(QLatin1Char(' '))
           + QStringLiteral(" END) IN (SELECT l.obj, l.cls FROM l), NULL, NULL FROM g "
                            "UNION ALL SELECT 'c', c.n, 0, 0, ca.object_names[3], NULL, NULL, "
                            "pg_catalog.has_column_privilege(w.oid, CAST(c.num AS smallint), 'SELECT') IS NULL, ")
           + WrittenHereSQL(QStringLiteral("at.xmin"))
           + QStringLiteral(", coalesce(ca.object_names[3] = c.nam, false), NULL FROM unnest(CAST(:COLOBJ AS int[]), "
                            "CAST(:COLNUM AS int[]), CAST(:COLNAME AS text[])) WITH ORDINALITY AS c (obj, num, nam, n) "
                            "JOIN w ON w.ord = c.obj LEFT JOIN LATERAL pg_catalog.pg_identify_object_as_address(CAST('pg_catalog.pg_class' "
                            "AS regclass), w.oid, c.num) ca ON true LEFT JOIN pg_catalog.pg_attribute at ON at.attrelid = w.oid "
                            "AND at.attnum = c.num");
}

QList<TFollowedCheck> CheckFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects,
                                           const QList<QList<TkdFollowedColumn>> &Columns)
{
    QList<TFollowedCheck> checks;
    checks.reserve(Objects.size());
    QStringList codes, oids, schemas, names, tables, bares;
    for (const TkdCatalogObject &was : Objects) {
        TFollowedCheck c;
        c.Now = was;
        checks << c;
        // An object without an OID, or of a kind that cannot be followed, stands in the arrays
        // as code 0: it joins no catalog.
        const bool followed = CanFollowCode(was.Code) && was.Oid != 0;
        codes << QString::number(followed ? was.Code : 0);
        oids << QString::number(followed ? was.Oid : 0);
        schemas << was.Schema;
        names << was.Name;
        tables << was.Table;
        bares << QLatin1String(was.Bare ? "t" : "f");
    }
    if (Objects.isEmpty())
        return checks;
    // The columns of every object in one list: the object (from 1), the number, the name.
    struct TColumnAt {
        int Object;
        int Index;
    };
    QList<TColumnAt> columnAt;
    QStringList colObjects, colNums, colNames;
    for (int i = 0; i < Objects.size() && i < Columns.size(); ++i)
        for (int k = 0; k < Columns.at(i).size(); ++k) {
            columnAt << TColumnAt{i, k};
            colObjects << QString::number(i + 1);
            colNums << QString::number(Columns.at(i).at(k).AttNum);
            colNames << Columns.at(i).at(k).Name;
        }
    // What the catalog says of each column asked for, by its place in columnAt.
    struct TColumnNow {
        QString Name;
        bool Dropped = false;
        bool Here = false;
        bool Same = false;
    };
    QHash<int, TColumnNow> columnsNow;
    QList<bool> found(Objects.size(), false);
    const QString array = QStringLiteral("{%1}");
    const QList<TNamedValue> values{{QStringLiteral("CODES"), array.arg(codes.join(QLatin1Char(',')))},
                                    {QStringLiteral("OIDS"), array.arg(oids.join(QLatin1Char(',')))},
                                    {QStringLiteral("SCHEMAS"), TextArrayLiteral(schemas)},
                                    {QStringLiteral("NAMES"), TextArrayLiteral(names)},
                                    {QStringLiteral("TABLES"), TextArrayLiteral(tables)},
                                    {QStringLiteral("BARES"), array.arg(bares.join(QLatin1Char(',')))},
                                    {QStringLiteral("COLOBJ"), array.arg(colObjects.join(QLatin1Char(',')))},
                                    {QStringLiteral("COLNUM"), array.arg(colNums.join(QLatin1Char(',')))},
                                    {QStringLiteral("COLNAME"), TextArrayLiteral(colNames)}};
    for (const QStringList &r : SmallRows(Conn, FollowedCheckSQL(), values)) {
        const QString kind = r.value(0);
        const int i = r.value(1).toInt() - 1;
        if (kind == QLatin1String("c")) {
            if (i >= 0 && i < columnAt.size())
                columnsNow.insert(i, TColumnNow{r.value(4), r.value(7) == QLatin1String("t"), r.value(8) == QLatin1String("t"),
                                                r.value(9) == QLatin1String("t")});
            continue;
        }
        if (i < 0 || i >= Objects.size())
            continue;
        TFollowedCheck &c = checks[i];
        if (kind == QLatin1String("g")) {
            c.Fate = r.value(7) == QLatin1String("t") ? TFollowedFate::Replaced : TFollowedFate::Gone;
            c.Here = r.value(8) == QLatin1String("t");
            continue;
        }
        found[i] = true;
        TkdCatalogObject now = ObjectOfRow(r, 2);
        now.Stamp = Objects.at(i).Stamp;
        c.Here = r.value(8) == QLatin1String("t");
        if (r.value(7) != QLatin1String("t")) {
            // Names that read as the window's but are other bytes on the server: no text of this
            // connection names the object.
            c.Fate = now.SameNames(Objects.at(i)) ? TFollowedFate::Unnamable : TFollowedFate::Renamed;
            c.Now = now;
        } else if (!r.value(10).isEmpty()) {
            // Its names stand, but the name written alone reaches another object first.
            c.Fate = TFollowedFate::Hidden;
            c.HiddenBy = r.value(10);
        }
    }
    // Of an object that stands under its names, the first column that moved (a change of the
    // caller's own statements is no finding; another one may follow it).
    for (int n = 0; n < columnAt.size(); ++n) {
        const int i = columnAt.at(n).Object;
        TFollowedCheck &c = checks[i];
        if (!found.at(i) || (c.Fate != TFollowedFate::Stands && (c.Fate != TFollowedFate::ColumnMoved || !c.Here)))
            continue;
        const TColumnNow now = columnsNow.value(n, TColumnNow{QString(), true, false, false});
        if (!now.Dropped && now.Same)
            continue;
        c.Fate = TFollowedFate::ColumnMoved;
        c.Column = Columns.at(i).at(columnAt.at(n).Index);
        c.ColumnDropped = now.Dropped;
        c.ColumnNow = now.Dropped ? QString() : now.Name;
        c.Here = now.Here;
    }
    return checks;
}

std::optional<QString> ArgTypesAsServerReads(TkdConnForm *Conn, const QStringList &Types)
{
    if (Types.isEmpty())
        return QString();
    std::optional<QString> read;
    try {
        Conn->dbsMain()->protect([&] {
            read = SmallRows(Conn,
                             QStringLiteral("SELECT string_agg(coalesce(CAST(CAST(pg_catalog.to_regtype(u.t) AS oid) AS text), '?'), "
                                            "' ' ORDER BY u.n) FROM unnest(CAST(:TYPES AS text[])) WITH ORDINALITY AS u (t, n)"),
                             {{QStringLiteral("TYPES"), TextArrayLiteral(Types)}})
                       .value(0)
                       .value(0);
        });
    } catch (const db::Error &e) {
        // A lost session (or Esc) ends the caller's work; a text the server does not read as a
        // type is only no answer.
        if ((e.kind != db::Error::Kind::Server && e.kind != db::Error::Kind::Refused) || !Conn->dbsMain()->isConnected())
            throw;
        return std::nullopt;
    }
    return read;
}

QStringList SchemasOfUnqualifiedNames(db::Connection *Conn, int Code, const QStringList &Names, bool Creates)
{
    if (Names.isEmpty())
        return {};
    const TFollowClass *c = ClassOf(Code);
    const bool onPath = !Creates && c && QLatin1String(c->Schema) == QLatin1String("n.nspname");
    // The session's own path as the server searches it (current_schemas(true)): its temporary
    // schema first unless the path places pg_temp, pg_catalog before the path's schemas unless
    // it places it, schemas it may not use left out. Routines are never looked for in the
    // temporary schema.
    QString found = QStringLiteral("pg_catalog.current_schema()");
    if (onPath) {
        const QString temp = IsRoutineCode(Code) ? QStringLiteral(" AND p.s IS DISTINCT FROM (SELECT t.nspname FROM "
                                                                  "pg_catalog.pg_namespace t WHERE t.oid = pg_catalog.pg_my_temp_schema())")
                                                 : QString();
        found = QStringLiteral("coalesce((SELECT p.s FROM unnest(pg_catalog.current_schemas(true)) WITH ORDINALITY AS p (s, i) "
                               "WHERE EXISTS (SELECT 1 FROM ")
                + QLatin1String(c->Catalog) + QStringLiteral(" o") + QLatin1String(c->Joins)
                + QStringLiteral(" WHERE n.nspname = p.s AND ") + QLatin1String(c->Name)
                + QStringLiteral(" = CAST(u.name AS name))") + temp
                + QStringLiteral(" ORDER BY p.i LIMIT 1), pg_catalog.current_schema())");
    }
    db::Query q(Conn);
    q.setParamCreation(true);
    q.setSql(QStringLiteral("SELECT CAST(") + found
             + QStringLiteral(" AS text) FROM unnest(CAST(:NAMES AS text[])) WITH ORDINALITY AS u (name, k) ORDER BY u.k"));
    q.param(0).setAsString(TextArrayLiteral(Names));
    q.setSmallResult(true);
    q.open();
    QStringList schemas;
    for (; !q.eof(); q.next())
        schemas << q.field(0).asString();
    q.close();
    return schemas;
}

QString SchemaOfUnqualifiedName(db::Connection *Conn, int Code, const QString &Name, bool Creates)
{
    return SchemasOfUnqualifiedNames(Conn, Code, {Name}, Creates).value(0);
}

QString SchemaOfUnqualifiedName(TkdConnForm *Conn, int Code, const QString &Name, bool Creates)
{
    return SchemaOfUnqualifiedName(Conn->dbsMain(), Code, Name, Creates);
}

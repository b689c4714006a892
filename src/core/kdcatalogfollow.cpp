#include "core/kdcatalogfollow.h"

#include "core/kdforms.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QMutex>
#include <QStringList>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace {

// How the server finds an object of a class by its names now, as a statement that writes them
// does: a look-up through the current catalog (the catalog caches), never through the
// transaction's snapshot, which under REPEATABLE READ or SERIALIZABLE was taken before other
// sessions' later commits. None: the server has no such look-up (triggers, constraints, rules,
// tablespaces): their rows are searched by name in the snapshot and each one found is read again
// by its OID in the current catalog.
enum class TByName { RegClass, RegProcedure, RegType, RegNamespace, RegRole, None };

// An object's row o as the session's snapshot shows it, with its schema as n and its table as
// t: for the search by name where the server has no current look-up, and for what never
// changes or what only this transaction can have written (the row's xmin; a routine's
// argument types). Each member is an SQL expression over those tables.
struct TSnapshotRow {
    const char *From;             // the catalog o is read from
    const char *Joins = "";       // n and t joined to o
    const char *Schema = nullptr; // none for objects outside schemas
    const char *Name;
    const char *Table = nullptr;  // none where a kind has no table
    // Which transaction wrote the row; none where the catalog shows no xmin (pg_roles, a view).
    const char *Xmin = "o.xmin";
};

// An object's names as the current catalog holds them, read as DDL reads them (whatever the
// isolation level): over a, the row of pg_identify_object_as_address(<its catalog>, OID, 0),
// and the tables Joins adds ({oid}: the OID's expression). Each member is an SQL expression.
struct TCurrentNames {
    const char *Joins = "";
    const char *Schema = nullptr; // none for objects outside schemas
    const char *Name;
    // None where a kind has no table; {known}: the table as the caller knows it.
    const char *Table = nullptr;
};

// One catalog of followed objects.
struct TFollowClass {
    std::array<int, 4> Codes; // the object-type codes it serves (0 ends the list)
    // The catalog the objects' OIDs belong to: the class of their identity, and of the lock a
    // drop takes (a relation's drop locks the relation itself, counted here as pg_class's).
    const char *OidCatalog;
    TSnapshotRow Snapshot;
    TCurrentNames Now;
    TByName ByName;
};

const TFollowClass kClasses[] = {
    {.Codes = {ObjectTypeCode::Table, ObjectTypeCode::Index, ObjectTypeCode::View, ObjectTypeCode::Sequence},
     .OidCatalog = "pg_class",
     .Snapshot = {.From = "pg_catalog.pg_class",
                  .Joins = " JOIN pg_catalog.pg_namespace n ON n.oid = o.relnamespace",
                  .Schema = "n.nspname",
                  .Name = "o.relname",
                  .Table = "(SELECT t.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class t ON t.oid = i.indrelid"
                           " WHERE i.indexrelid = o.oid)"},
     // An index's table: its OID (which never changes) from pg_index, its name now.
     .Now = {.Joins = " LEFT JOIN pg_catalog.pg_index x ON x.indexrelid = {oid} LEFT JOIN LATERAL "
                      "pg_catalog.pg_identify_object_as_address(CAST('pg_catalog.pg_class' AS regclass), x.indrelid, 0) xt ON true",
             .Schema = "a.object_names[1]",
             .Name = "a.object_names[2]",
             .Table = "xt.object_names[2]"},
     .ByName = TByName::RegClass},
    // A routine's argument types belong to its identity (the catalog's unique key is schema,
    // name and proargtypes): they stand where a table would, as type OIDs, which read the same
    // whatever the session's search path. They never change: read from the row o, or, for a
    // routine made after the snapshot was taken, taken as known (the caller's, which the
    // server's look-up of the routine by exactly those types gave).
    {.Codes = {ObjectTypeCode::Procedure, ObjectTypeCode::Function},
     .OidCatalog = "pg_proc",
     .Snapshot = {.From = "pg_catalog.pg_proc",
                  .Joins = " JOIN pg_catalog.pg_namespace n ON n.oid = o.pronamespace",
                  .Schema = "n.nspname",
                  .Name = "o.proname",
                  .Table = "CAST(o.proargtypes AS text)"},
     .Now = {.Schema = "a.object_names[1]", .Name = "a.object_names[2]", .Table = "coalesce(CAST(o.proargtypes AS text), {known})"},
     .ByName = TByName::RegProcedure},
    // A type's identity names it as a type name (qualified, maybe with "[]"): its schema and
    // name come from pg_identify_object, quoted, read back by parse_ident.
    {.Codes = {ObjectTypeCode::Type},
     .OidCatalog = "pg_type",
     .Snapshot = {.From = "pg_catalog.pg_type",
                  .Joins = " JOIN pg_catalog.pg_namespace n ON n.oid = o.typnamespace",
                  .Schema = "n.nspname",
                  .Name = "o.typname"},
     .Now = {.Joins = " CROSS JOIN LATERAL pg_catalog.pg_identify_object(CAST('pg_catalog.pg_type' AS regclass), {oid}, 0) p",
             .Schema = "(pg_catalog.parse_ident(p.schema))[1]",
             .Name = "(pg_catalog.parse_ident(p.name))[1]"},
     .ByName = TByName::RegType},
    {.Codes = {ObjectTypeCode::Trigger},
     .OidCatalog = "pg_trigger",
     .Snapshot = {.From = "pg_catalog.pg_trigger",
                  .Joins = " JOIN pg_catalog.pg_class t ON t.oid = o.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
                  .Schema = "n.nspname",
                  .Name = "o.tgname",
                  .Table = "t.relname"},
     .Now = {.Schema = "a.object_names[1]", .Name = "a.object_names[3]", .Table = "a.object_names[2]"},
     .ByName = TByName::None},
    // A table's constraint is named schema, table, name; a domain's, by the domain's type name
    // and its own name apart.
    {.Codes = {ObjectTypeCode::Constraint},
     .OidCatalog = "pg_constraint",
     .Snapshot = {.From = "pg_catalog.pg_constraint",
                  .Joins = " JOIN pg_catalog.pg_namespace n ON n.oid = o.connamespace LEFT JOIN pg_catalog.pg_class t ON t.oid = o.conrelid",
                  .Schema = "n.nspname",
                  .Name = "o.conname",
                  .Table = "t.relname"},
     .Now = {.Schema = "CASE WHEN pg_catalog.cardinality(a.object_names) = 3 THEN a.object_names[1] "
                       "ELSE (pg_catalog.parse_ident(a.object_names[1]))[1] END",
             .Name = "CASE WHEN pg_catalog.cardinality(a.object_names) = 3 THEN a.object_names[3] ELSE a.object_args[1] END",
             .Table = "CASE WHEN pg_catalog.cardinality(a.object_names) = 3 THEN a.object_names[2] END"},
     .ByName = TByName::None},
    {.Codes = {ObjectTypeCode::Rule},
     .OidCatalog = "pg_rewrite",
     .Snapshot = {.From = "pg_catalog.pg_rewrite",
                  .Joins = " JOIN pg_catalog.pg_class t ON t.oid = o.ev_class JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
                  .Schema = "n.nspname",
                  .Name = "o.rulename",
                  .Table = "t.relname"},
     .Now = {.Schema = "a.object_names[1]", .Name = "a.object_names[3]", .Table = "a.object_names[2]"},
     .ByName = TByName::None},
    {.Codes = {ObjectTypeCode::Schema, ObjectTypeCode::OtherSchema},
     .OidCatalog = "pg_namespace",
     .Snapshot = {.From = "pg_catalog.pg_namespace", .Name = "o.nspname"},
     .Now = {.Name = "a.object_names[1]"},
     .ByName = TByName::RegNamespace},
    {.Codes = {ObjectTypeCode::User, ObjectTypeCode::User2, ObjectTypeCode::Role},
     .OidCatalog = "pg_authid",
     .Snapshot = {.From = "pg_catalog.pg_roles", .Name = "o.rolname", .Xmin = nullptr},
     .Now = {.Name = "a.object_names[1]"},
     .ByName = TByName::RegRole},
    {.Codes = {ObjectTypeCode::Tablespace},
     .OidCatalog = "pg_tablespace",
     .Snapshot = {.From = "pg_catalog.pg_tablespace", .Name = "o.spcname"},
     .Now = {.Name = "a.object_names[1]"},
     .ByName = TByName::None},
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

bool IsRoutineCode(int Code)
{
    return Code == ObjectTypeCode::Procedure || Code == ObjectTypeCode::Function;
}

const TFollowClass *ClassOf(int Code)
{
    for (const TFollowClass &c : kClasses)
        for (int served : c.Codes)
            if (served == Code && Code != 0)
                return &c;
    return nullptr;
}

// A slot of a statement's template and the SQL text it is filled with.
using TSlot = std::pair<QLatin1String, QString>;

// Template with each "{name}" of Slots replaced by its text, in one pass (a text filled in is
// never read for slots again); a name not among Slots stays as it is.
QString Filled(QLatin1String Template, std::initializer_list<TSlot> Slots)
{
    QString out;
    out.reserve(Template.size() * 2);
    qsizetype from = 0;
    while (from < Template.size()) {
        const qsizetype open = Template.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : Template.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        const QLatin1String name = Template.sliced(open + 1, close - open - 1);
        const auto slot = std::find_if(Slots.begin(), Slots.end(), [&](const TSlot &s) { return s.first == name; });
        out += Template.sliced(from, (slot == Slots.end() ? close + 1 : open) - from);
        if (slot != Slots.end())
            out += slot->second;
        from = close + 1;
    }
    out += Template.sliced(from);
    return out;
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
    return QStringLiteral("CAST('pg_catalog.") + QLatin1String(C.OidCatalog) + QStringLiteral("' AS regclass)");
}

// What the current catalog holds of the objects of class C whose OIDs the expression Oid gives
// (over the tables before it): the joins that follow the FROM list's table. Beside them the row
// o, joined through the session's snapshot.
QString NowJoins(const TFollowClass &C, const QString &Oid)
{
    return QStringLiteral(" CROSS JOIN LATERAL pg_catalog.pg_identify_object_as_address(") + ClassIdOf(C)
           + QStringLiteral(", ") + Oid + QStringLiteral(", 0) a")
           + QString::fromLatin1(C.Now.Joins).replace(QStringLiteral("{oid}"), Oid) + QStringLiteral(" LEFT JOIN ")
           + QLatin1String(C.Snapshot.From) + QStringLiteral(" o ON o.oid = ") + Oid;
}
// The condition that the object of NowJoins stands now.
const char *const kStandsNow = "a.object_names IS NOT NULL";

// The names of class C now, as text (NULL where a kind has none).
QString SchemaNow(const TFollowClass &C)
{
    return C.Now.Schema ? OwnTempNamed(QLatin1String(C.Now.Schema)) : QStringLiteral("CAST(NULL AS text)");
}
QString NameNow(const TFollowClass &C)
{
    // A schema's own name is the temporary one's too.
    return QLatin1String(C.OidCatalog) == QLatin1String("pg_namespace") ? OwnTempNamed(QLatin1String(C.Now.Name))
                                                                       : QLatin1String(C.Now.Name);
}
// Known: the table (a routine's argument types) as the caller knows it, an SQL expression.
QString TableNow(const TFollowClass &C, const QString &Known)
{
    if (!C.Now.Table)
        return QStringLiteral("CAST(NULL AS text)");
    return QStringLiteral("CAST(") + QString::fromLatin1(C.Now.Table).replace(QStringLiteral("{known}"), Known)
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

// An array literal of texts that need no quoting (numbers, booleans).
QString PlainArray(const QStringList &Items)
{
    return QLatin1Char('{') + Items.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Opens Q, a query of its own on the connection window's connection, on a small catalog
// statement (colon parameters set by name from Values; read whole in one round trip, nothing of
// the window's own queries is touched).
void OpenSmall(db::Query &Q, const QString &Sql, const QList<TNamedValue> &Values)
{
    Q.setParamCreation(true);
    Q.setSql(Sql);
    for (const TNamedValue &v : Values)
        Q.paramByName(v.first).setAsString(v.second);
    Q.setSmallResult(true);
    Q.open();
}

// The rows of a small catalog statement (OpenSmall), each column as text (NULL as empty).
QList<QStringList> SmallRows(TkdConnForm *Conn, const QString &Sql, const QList<TNamedValue> &Values)
{
    db::Query q(Conn->dbsMain());
    OpenSmall(q, Sql, Values);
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

// The objects of one of the statements above, whose columns are code, OID, schema, name, table
// and stamp.
QList<TkdCatalogObject> ReadRows(TkdConnForm *Conn, const QString &Sql, const QList<TNamedValue> &Values)
{
    QList<TkdCatalogObject> rows;
    for (const QStringList &r : SmallRows(Conn, Sql, Values)) {
        TkdCatalogObject o;
        o.Code = r.value(0).toInt();
        o.Oid = r.value(1).toUInt();
        o.Schema = r.value(2);
        o.Name = r.value(3);
        o.Table = r.value(4);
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
    // Only a table has a stamp (its class serves indexes, views and sequences too).
    QString stamp = QStringLiteral("NULL");
    if (ClassOf(ObjectTypeCode::Table) == &C)
        stamp = QStringLiteral("CASE WHEN ") + Code + QStringLiteral(" = ") + QString::number(ObjectTypeCode::Table)
                + QStringLiteral(" THEN ") + QString::fromLatin1(kTableStamp).replace(QStringLiteral("{oid}"), Oid)
                + QStringLiteral(" END");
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
    const bool inSchema = c->Snapshot.Schema != nullptr;
    const bool withTable = WithTable && c->Snapshot.Table != nullptr;
    const QString schema = QStringLiteral("CAST(:SCHEMA AS text)");
    const QString name = QStringLiteral("CAST(:NAME AS text)");
    const QString table = QStringLiteral("CAST(:TBL AS text)");
    // The candidates: what the server's look-up finds now, and the rows of those names in the
    // snapshot (each read again by OID below).
    QString candidates = QStringLiteral("SELECT o.oid FROM ") + QLatin1String(c->Snapshot.From) + QStringLiteral(" o")
                         + QLatin1String(c->Snapshot.Joins) + QStringLiteral(" WHERE ") + QLatin1String(c->Snapshot.Name)
                         + QStringLiteral(" = CAST(:NAME AS name)");
    if (inSchema)
        candidates += QStringLiteral(" AND ") + QLatin1String(c->Snapshot.Schema) + QStringLiteral(" = CAST(:SCHEMA AS name)");
    if (withTable)
        candidates += QStringLiteral(" AND ") + QLatin1String(c->Snapshot.Table)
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
    for (const TkdCatalogObject &o : ReadRows(Conn, FollowedObjectsSQL(),
                                              {{QStringLiteral("CODES"), PlainArray(codes)},
                                               {QStringLiteral("OIDS"), PlainArray(oids)},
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
    const bool withTable = (!Table.isEmpty() || IsRoutineCode(Code)) && c->Snapshot.Table != nullptr;
    QList<TNamedValue> values{{QStringLiteral("NAME"), Name}};
    if (c->Snapshot.Schema)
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

// The check statement (FollowedCheckSQL), whole, with every class and the columns. Its tables:
// - w: the objects asked for, one row each, numbered from 1 (ord); code 0 for one that is not
//   followed; whole false for one of which only whether it is gone is asked (it stands as
//   written when it stands, and is never looked for by name);
// - f: each object that stands now, by its code and OID in the current catalog ({standing}:
//   one part per class, kStandingPart);
// - g: each object followed that is not in f: gone;
// - r: the gone objects asked for whole under whose names another object stands now
//   ({replaced}: one part per class, kReplacedPart);
// - l: the objects whose drop this session holds the lock of (a relation's lock counted as
//   pg_class's, as the objects' classes give it: {lock_classes}).
// Its rows, one per object that stands ('o') but not as written (other names, written by this
// transaction, or its bare name leads elsewhere: an object without a row stands as written, and
// a check of thousands reads back only what moved), per object that is gone ('g') and per column
// asked for ('c'), each column with one meaning whatever the row (false or NULL where it has
// none): kind; ord (the index in w, or for a column in the column arrays, from 1); the
// object's code, OID, schema, name and table now (a column: its name now, in nam); same: its
// names (the column's name) are the ones written; here: its catalog row was written by this
// transaction (a gone object: this transaction holds the lock of its drop); replaced: another
// object stands under a gone object's names; dropped: the column is dropped or missing; led:
// the identity of the object its name written bare leads to instead of it.
//
// Every part is a join or a hashed list, never a sub-select per object, so that the statement
// stays cheap in the planner's eyes too (one that looks dear is compiled to machine code first,
// which costs more than it runs). A column is read now as its table is: its name from its
// identity, whether it stands from the column privilege check (NULL for a column dropped or
// missing).
// The statement's head, the same in every statement (IsFollowedCheckSQL).
const char *const kCheckHead = R"(WITH
w AS (SELECT * FROM unnest(CAST(:CODES AS int[]), CAST(:OIDS AS oid[]), CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[]),
                           CAST(:TABLES AS text[]), CAST(:BARES AS boolean[]), CAST(:WHOLES AS boolean[]))
        WITH ORDINALITY AS w (code, oid, sch, nam, tbl, bare, whole, ord)),
)";
const char *const kCheckStatement = R"({head}f AS ({standing}),
g AS (SELECT w.* FROM w WHERE w.code <> 0 AND NOT EXISTS (SELECT 1 FROM f WHERE f.ord = w.ord)),
r AS ({replaced}),
l AS (SELECT CASE WHEN l.locktype = 'relation' THEN CAST(CAST('pg_catalog.pg_class' AS regclass) AS oid) ELSE l.classid END AS cls,
             CASE WHEN l.locktype = 'relation' THEN l.relation ELSE l.objid END AS obj
        FROM pg_catalog.pg_locks l
        WHERE l.pid = pg_catalog.pg_backend_pid() AND l.granted AND l.mode = 'AccessExclusiveLock'
          AND l.locktype IN ('relation', 'object'))
SELECT 'o' AS kind, f.ord, f.code, f.oid, f.sch, f.nam, f.tbl, f.same, f.here, false AS replaced, false AS dropped, f.led
  FROM f
  WHERE f.same IS NOT TRUE OR f.here OR f.led IS NOT NULL
UNION ALL
SELECT 'g', g.ord, g.code, CAST(g.oid AS bigint), NULL, NULL, NULL, false,
       (g.oid, CASE {lock_classes} END) IN (SELECT l.obj, l.cls FROM l),
       g.ord IN (SELECT r.ord FROM r), false, NULL
  FROM g{columns})";

// The rows of the columns asked for, after the objects' ones.
const char *const kColumnRows = R"(
UNION ALL
SELECT 'c', c.n, 0, 0, NULL, ca.object_names[3], NULL, coalesce(ca.object_names[3] = c.nam, false), {column_written_here},
       false, pg_catalog.has_column_privilege(w.oid, CAST(c.num AS smallint), 'SELECT') IS NULL, NULL
  FROM unnest(CAST(:COLOBJ AS int[]), CAST(:COLNUM AS int[]), CAST(:COLNAME AS text[])) WITH ORDINALITY AS c (obj, num, nam, n)
  JOIN w ON w.ord = c.obj
  LEFT JOIN LATERAL pg_catalog.pg_identify_object_as_address(CAST('pg_catalog.pg_class' AS regclass), w.oid, c.num) ca ON true
  LEFT JOIN pg_catalog.pg_attribute at ON at.attrelid = w.oid AND at.attnum = c.num)";

// f's part for the objects of one class: each one that stands now with its names now, whether
// they are the names written (texts compare byte for byte in the database's encoding, the
// parameters arriving converted from the client's: a name that only reads alike is another
// name), whether its catalog row was written by this transaction (the row as the session's
// snapshot shows it, which holds the transaction's own writes), and where its name written
// bare leads now when that is another object.
const char *const kStandingPart = R"(
SELECT w.ord, w.code, CAST(w.oid AS bigint) AS oid, CASE WHEN w.whole THEN {schema_now} END AS sch,
       CASE WHEN w.whole THEN {name_now} END AS nam, CASE WHEN w.whole THEN {table_now} END AS tbl,
       CASE WHEN w.whole THEN coalesce({schema_now}, '') = w.sch AND coalesce({name_now}, '') = w.nam
                              AND coalesce({table_now}, '') = w.tbl ELSE true END AS same,
       CASE WHEN w.whole THEN {written_here} ELSE false END AS here, CASE WHEN w.whole THEN {bare_leads_to} END AS led
  FROM w{now_joins}
  WHERE w.code IN ({codes}) AND a.object_names IS NOT NULL)";

// A name the statements write without its schema is read through the session's search path:
// the identity of the object it leads to now ({look_up}: the server's look-up of the bare
// name), when that is another one.
const char *const kBareLeadsTo = "CASE WHEN w.bare THEN (SELECT i.identity FROM (SELECT {look_up} AS x) l "
                                 "CROSS JOIN LATERAL pg_catalog.pg_identify_object({class_id}, l.x, 0) i WHERE l.x <> w.oid) END";

// r's part for the objects of one class: those that stand now under the names of a gone object
// of g, as the index of g. Found by the server's own look-up where it has one ({by_look_up}),
// and beside it the rows of those names in the snapshot (the names cast to name so that the
// catalogs' indexes serve), each read again by its OID in the current catalog and kept while it
// stands under those names now. A routine is its argument types too (another overload is no
// such object); a trigger, constraint or rule is found on its table when g names one
// ({in_schema}, {on_table}).
const char *const kReplacedPart = R"(
{by_look_up}SELECT g.ord FROM g
  CROSS JOIN LATERAL (SELECT o.oid FROM {from} o{joins} WHERE {name} = CAST(g.nam AS name){in_schema}{on_table}) s{now_joins}
  WHERE g.code IN ({codes}) AND g.whole AND a.object_names IS NOT NULL
    AND coalesce({schema_now}, '') = g.sch AND coalesce({name_now}, '') = g.nam AND (g.tbl = '' OR coalesce({table_now}, '') = g.tbl))";

// The parts of the check statement for class C.
QString StandingPart(const TFollowClass &C)
{
    const QString lookUp = FoundByNameSQL(C, QStringLiteral("''"), QStringLiteral("w.nam"), QStringLiteral("w.tbl"));
    return Filled(QLatin1String(kStandingPart),
                  {{QLatin1String("schema_now"), SchemaNow(C)},
                   {QLatin1String("name_now"), NameNow(C)},
                   {QLatin1String("table_now"), TableNow(C, QStringLiteral("w.tbl"))},
                   {QLatin1String("written_here"), C.Snapshot.Xmin ? WrittenHereSQL(QLatin1String(C.Snapshot.Xmin)) : QStringLiteral("false")},
                   {QLatin1String("bare_leads_to"),
                    lookUp.isEmpty() ? QStringLiteral("CAST(NULL AS text)")
                                     : Filled(QLatin1String(kBareLeadsTo),
                                              {{QLatin1String("look_up"), lookUp}, {QLatin1String("class_id"), ClassIdOf(C)}})},
                   {QLatin1String("now_joins"), NowJoins(C, QStringLiteral("w.oid"))},
                   {QLatin1String("codes"), CodesOf(C)}});
}

QString ReplacedPart(const TFollowClass &C)
{
    const QString lookUp = FoundByNameSQL(C, QStringLiteral("g.sch"), QStringLiteral("g.nam"), QStringLiteral("g.tbl"));
    QString onTable;
    if (IsRoutineCode(C.Codes[0]))
        onTable = QStringLiteral(" AND ") + QLatin1String(C.Snapshot.Table) + QStringLiteral(" = g.tbl");
    else if (C.Snapshot.Table)
        onTable = QStringLiteral(" AND (g.tbl = '' OR ") + QLatin1String(C.Snapshot.Table) + QStringLiteral(" = CAST(g.tbl AS name))");
    return Filled(QLatin1String(kReplacedPart),
                  {{QLatin1String("by_look_up"),
                    lookUp.isEmpty() ? QString()
                                     : QStringLiteral("SELECT g.ord FROM g WHERE g.code IN (") + CodesOf(C) + QStringLiteral(") AND g.whole AND ")
                                           + lookUp + QStringLiteral(" IS NOT NULL UNION ALL\n")},
                   {QLatin1String("from"), QLatin1String(C.Snapshot.From)},
                   {QLatin1String("joins"), QLatin1String(C.Snapshot.Joins)},
                   {QLatin1String("name"), QLatin1String(C.Snapshot.Name)},
                   {QLatin1String("in_schema"), C.Snapshot.Schema ? QStringLiteral(" AND ") + QLatin1String(C.Snapshot.Schema)
                                                                      + QStringLiteral(" = CAST(g.sch AS name)")
                                                                : QString()},
                   {QLatin1String("on_table"), onTable},
                   {QLatin1String("now_joins"), NowJoins(C, QStringLiteral("s.oid"))},
                   {QLatin1String("codes"), CodesOf(C)},
                   {QLatin1String("schema_now"), SchemaNow(C)},
                   {QLatin1String("name_now"), NameNow(C)},
                   {QLatin1String("table_now"), TableNow(C, QStringLiteral("g.tbl"))}});
}

// One row of the check statement, read by its columns' names (see kCheckStatement).
struct TCheckRow {
    enum class TKind { Stands, Gone, Column };
    TKind Kind = TKind::Stands;
    int Index = -1;         // the object's index in the arrays (a column's in the column arrays), from 0
    TkdCatalogObject Now;   // Stands: the object's code, OID and names now; Column: Name, the name its number holds now
    bool SameNames = false; // Stands: its names are the ones written; Column: its name is the one written
    bool Here = false;      // Stands, Column: its row was written by this transaction; Gone: this transaction dropped it
    bool Replaced = false;  // Gone: another object stands under its names
    bool Dropped = false;   // Column: dropped, or no column of that number
    QString LedTo;          // Stands: the object its name written bare leads to instead, as the server identifies it
};

QList<TCheckRow> ReadCheckRows(TkdConnForm *Conn, const QString &Sql, const QList<TNamedValue> &Values)
{
    db::Query q(Conn->dbsMain());
    OpenSmall(q, Sql, Values);
    auto field = [&q](const char *Name) -> const db::Field & { return q.fieldByName(QLatin1String(Name)); };
    const db::Field &kind = field("kind"), &ord = field("ord"), &code = field("code"), &oid = field("oid"),
                    &schema = field("sch"), &name = field("nam"), &table = field("tbl"), &same = field("same"),
                    &here = field("here"), &replaced = field("replaced"), &dropped = field("dropped"), &led = field("led");
    QList<TCheckRow> rows;
    for (; !q.eof(); q.next()) {
        TCheckRow r;
        const QString k = kind.asString();
        r.Kind = k == QLatin1String("g") ? TCheckRow::TKind::Gone
                 : k == QLatin1String("c") ? TCheckRow::TKind::Column
                                           : TCheckRow::TKind::Stands;
        r.Index = ord.asInteger() - 1;
        r.Now.Code = code.asInteger();
        r.Now.Oid = oid.asString().toUInt();
        r.Now.Schema = schema.asString();
        r.Now.Name = name.asString();
        r.Now.Table = table.asString();
        r.SameNames = same.asBoolean();
        r.Here = here.asBoolean();
        r.Replaced = replaced.asBoolean();
        r.Dropped = dropped.asBoolean();
        r.LedTo = led.asString();
        rows << r;
    }
    q.close();
    return rows;
}

} // namespace

QString FollowedCheckSQL(const QList<int> &Codes, bool WithColumns)
{
    // The statement of each set of classes (bit i: kClasses[i]; the last bit: the columns),
    // made once. With no class at all the first stands in: the statement needs some part.
    constexpr int kClassCount = int(std::size(kClasses));
    static_assert(kClassCount < 31, "a class set is a bit mask of an int");
    int set = 0;
    for (int code : Codes)
        if (const TFollowClass *c = ClassOf(code))
            set |= 1 << int(c - kClasses);
    if (set == 0)
        set = 1;
    if (WithColumns)
        set |= 1 << kClassCount;
    static QMutex lock;
    static QHash<int, QString> made;
    const QMutexLocker locked(&lock);
    auto it = made.constFind(set);
    if (it != made.constEnd())
        return *it;
    QStringList standing, replaced, lockClasses;
    for (int i = 0; i < kClassCount; ++i) {
        if (!(set & (1 << i)))
            continue;
        const TFollowClass &c = kClasses[i];
        standing << StandingPart(c);
        replaced << ReplacedPart(c);
        lockClasses << QStringLiteral("WHEN g.code IN (") + CodesOf(c) + QStringLiteral(") THEN CAST(") + ClassIdOf(c)
                           + QStringLiteral(" AS oid)");
    }
    const QString columns = WithColumns ? Filled(QLatin1String(kColumnRows),
                                                 {{QLatin1String("column_written_here"), WrittenHereSQL(QStringLiteral("at.xmin"))}})
                                        : QString();
    return *made.insert(set, Filled(QLatin1String(kCheckStatement),
                                    {{QLatin1String("head"), QLatin1String(kCheckHead)},
                                     {QLatin1String("standing"), standing.join(QStringLiteral("\n UNION ALL"))},
                                     {QLatin1String("replaced"), replaced.join(QStringLiteral("\n UNION ALL"))},
                                     {QLatin1String("lock_classes"), lockClasses.join(QLatin1Char(' '))},
                                     {QLatin1String("columns"), columns}}));
}

bool IsFollowedCheckSQL(const QString &Sql)
{
    return Sql.startsWith(QLatin1String(kCheckHead));
}

QList<TFollowedCheck> CheckFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects,
                                           const QList<QList<TkdFollowedColumn>> &Columns, const QSet<int> &OnlyWhetherGone)
{
    QList<TFollowedCheck> checks;
    checks.reserve(Objects.size());
    QStringList codes, oids, schemas, names, tables, bares, wholes;
    for (const TkdCatalogObject &was : Objects) {
        wholes << QLatin1String(OnlyWhetherGone.contains(int(checks.size())) ? "f" : "t");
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
    // What the catalog says of each column asked for, by its place in columnAt; a column without
    // a row is dropped.
    QHash<int, TCheckRow> columnsNow;
    // Whether each object stands (under whatever names): every one followed, unless it is gone.
    QList<bool> found;
    found.reserve(Objects.size());
    for (const TkdCatalogObject &was : Objects)
        found << (CanFollowCode(was.Code) && was.Oid != 0);
    QList<TNamedValue> values{{QStringLiteral("CODES"), PlainArray(codes)},
                              {QStringLiteral("OIDS"), PlainArray(oids)},
                              {QStringLiteral("SCHEMAS"), TextArrayLiteral(schemas)},
                              {QStringLiteral("NAMES"), TextArrayLiteral(names)},
                              {QStringLiteral("TABLES"), TextArrayLiteral(tables)},
                              {QStringLiteral("BARES"), PlainArray(bares)},
                              {QStringLiteral("WHOLES"), PlainArray(wholes)}};
    const bool withColumns = !columnAt.isEmpty();
    if (withColumns)
        values << TNamedValue{QStringLiteral("COLOBJ"), PlainArray(colObjects)}
               << TNamedValue{QStringLiteral("COLNUM"), PlainArray(colNums)}
               << TNamedValue{QStringLiteral("COLNAME"), TextArrayLiteral(colNames)};
    QList<int> objectCodes;
    objectCodes.reserve(Objects.size());
    for (const TkdCatalogObject &was : Objects)
        objectCodes << was.Code;
    for (const TCheckRow &r : ReadCheckRows(Conn, FollowedCheckSQL(objectCodes, withColumns), values)) {
        if (r.Kind == TCheckRow::TKind::Column) {
            if (r.Index >= 0 && r.Index < columnAt.size())
                columnsNow.insert(r.Index, r);
            continue;
        }
        if (r.Index < 0 || r.Index >= Objects.size())
            continue;
        TFollowedCheck &c = checks[r.Index];
        c.Here = r.Here;
        if (r.Kind == TCheckRow::TKind::Gone) {
            c.Fate = r.Replaced ? TFollowedFate::Replaced : TFollowedFate::Gone;
            found[r.Index] = false;
            continue;
        }
        if (!r.SameNames) {
            TkdCatalogObject now = r.Now;
            now.Stamp = Objects.at(r.Index).Stamp;
            // Names that read as the window's but are other bytes on the server: no text of this
            // connection names the object.
            c.Fate = now.SameNames(Objects.at(r.Index)) ? TFollowedFate::Unnamable : TFollowedFate::Renamed;
            c.Now = now;
        } else if (!r.LedTo.isEmpty()) {
            // Its names stand, but the name written alone reaches another object first.
            c.Fate = TFollowedFate::Hidden;
            c.HiddenBy = r.LedTo;
        }
    }
    // Of an object that stands under its names, the first column that moved (a change of the
    // caller's own statements is no finding; another one may follow it).
    for (int n = 0; n < columnAt.size(); ++n) {
        const int i = columnAt.at(n).Object;
        TFollowedCheck &c = checks[i];
        if (!found.at(i) || OnlyWhetherGone.contains(i)
            || (c.Fate != TFollowedFate::Stands && (c.Fate != TFollowedFate::ColumnMoved || !c.Here)))
            continue;
        TCheckRow gone;
        gone.Dropped = true;
        const TCheckRow now = columnsNow.value(n, gone);
        if (!now.Dropped && now.SameNames)
            continue;
        c.Fate = TFollowedFate::ColumnMoved;
        c.Column = Columns.at(i).at(columnAt.at(n).Index);
        c.ColumnDropped = now.Dropped;
        c.ColumnNow = now.Dropped ? QString() : now.Now.Name;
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
    const bool onPath = !Creates && c && c->Snapshot.Schema;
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
                + QLatin1String(c->Snapshot.From) + QStringLiteral(" o") + QLatin1String(c->Snapshot.Joins)
                + QStringLiteral(" WHERE ") + QLatin1String(c->Snapshot.Schema) + QStringLiteral(" = p.s AND ")
                + QLatin1String(c->Snapshot.Name)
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

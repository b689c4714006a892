#include "core/followed_table.h"

#include "core/kdforms.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"

#include <QSet>

#include <initializer_list>
#include <utility>

namespace {

// The relation with its columns: one row per column (a relation without columns gives one row
// with a NULL number). %1 is the condition on c (the relation) and n (its schema).
const char *const kFollowedTableSql =
    "SELECT CAST(c.oid AS bigint), CAST(n.nspname AS text), CAST(c.relname AS text), a.attnum, CAST(a.attname AS text) "
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "WHERE %1 ORDER BY a.attnum";

// The catalog of the objects of a code whose stored definitions name others; nothing for the
// other kinds.
const char *NamingCatalog(int Code)
{
    namespace K = ObjectTypeCode;
    switch (Code) {
    case K::Table:
    case K::Index:
    case K::View:
        return "pg_catalog.pg_class";
    // A routine names its argument and result types; a type the types of its attributes (through
    // its own relation), its base or element type, its range's subtype.
    case K::Procedure:
    case K::Function:
        return "pg_catalog.pg_proc";
    case K::Type:
        return "pg_catalog.pg_type";
    case K::Trigger:
        return "pg_catalog.pg_trigger";
    case K::Constraint:
        return "pg_catalog.pg_constraint";
    case K::Rule:
        return "pg_catalog.pg_rewrite";
    default:
        return nullptr;
    }
}

// The common part of the dependency statements: from own (cls, obj, with the object it belongs
// to as rcls, robj), the objects and their own parts (what depends on them automatically or
// internally), the dependencies c of the normal and automatic kinds on other objects, r: those
// and the relation of each column among them (a view's query records the columns it reads, not
// their tables), and n: each
// with its name nam and its key (what a newcomer would share with it: the name without schema
// or argument types; a column's table OID and name) and shown, its identity. The names are the
// current catalog's (the identity functions read the catalog caches, as DDL reads names),
// whatever the isolation level; a type's name is the element's for an array ("s.e[]" is "e").
// {keep} is the condition on r of the dependencies named (the check names only those it does not
// know). a and n are computed once, each identity once per dependency: inlined into the
// comparison's join, the identity functions ran once per pair of old and new dependencies (a
// view of 200 tables: 160,000 calls, 300 ms).
// {seed} is the statement of the objects (rcls, robj, cls, obj).
const char *const kDependencyPart =
    "own (rcls, robj, cls, obj) AS ({seed} "
    "UNION SELECT own.rcls, own.robj, d.classid, d.objid FROM pg_catalog.pg_depend d "
    "JOIN own ON d.refclassid = own.cls AND d.refobjid = own.obj WHERE d.deptype IN ('a', 'i')), "
    "c AS (SELECT DISTINCT own.rcls, own.robj, d.refclassid AS cls, d.refobjid AS obj, d.refobjsubid AS sub "
    "FROM pg_catalog.pg_depend d JOIN own ON d.classid = own.cls AND d.objid = own.obj WHERE d.deptype IN ('n', 'a') "
    "AND NOT EXISTS (SELECT 1 FROM own o WHERE o.cls = d.refclassid AND o.obj = d.refobjid)), "
    "r AS (SELECT * FROM c UNION SELECT c.rcls, c.robj, c.cls, c.obj, 0 FROM c WHERE c.sub > 0), "
    "a AS MATERIALIZED (SELECT r.*, CASE WHEN r.cls = CAST('pg_catalog.pg_class' AS regclass) "
    "THEN x.object_names[CASE WHEN r.sub > 0 THEN 3 ELSE 2 END] "
    "WHEN r.cls IN (CAST('pg_catalog.pg_proc' AS regclass), CAST('pg_catalog.pg_operator' AS regclass), "
    "CAST('pg_catalog.pg_collation' AS regclass)) THEN x.object_names[2] "
    "WHEN r.cls = CAST('pg_catalog.pg_type' AS regclass) THEN (SELECT p.i[pg_catalog.cardinality(p.i)] FROM (SELECT "
    "pg_catalog.parse_ident(pg_catalog.regexp_replace(x.object_names[1], '(\\[\\])+$', ''), false) AS i) p) END AS nam, "
    "i.identity AS shown FROM r CROSS JOIN LATERAL pg_catalog.pg_identify_object_as_address(r.cls, r.obj, r.sub) x "
    "CROSS JOIN LATERAL pg_catalog.pg_identify_object(r.cls, r.obj, r.sub) i WHERE {keep}), "
    "n AS MATERIALIZED (SELECT a.*, CASE WHEN a.sub > 0 THEN CAST(a.obj AS text) || ':' || a.nam ELSE a.nam END AS key FROM a "
    "WHERE a.nam IS NOT NULL)";

// What the objects :CLS (their catalogs' names) and :OIDS depend on ('f' rows: class, OID,
// column, key, identity), and every object that bears the name of one of them ('k' rows: class,
// OID, column), as the transaction's snapshot shows them: the relations of the name in every
// schema, the routines, operators and collations, the types and their array types. A column
// bears its name in its own table only: the dependency itself.
const char *const kReadDependenciesSql =
    "WITH RECURSIVE {part} "
    "SELECT 'f' AS kind, CAST(n.cls AS bigint) AS cls, CAST(n.obj AS bigint) AS obj, n.sub, n.key, n.shown FROM n "
    "UNION ALL SELECT 'k', CAST(CAST('pg_catalog.pg_class' AS regclass) AS bigint), CAST(c.oid AS bigint), 0, NULL, NULL "
    "FROM pg_catalog.pg_class c WHERE c.relname IN (SELECT CAST(n.nam AS name) FROM n "
    "WHERE n.cls = CAST('pg_catalog.pg_class' AS regclass) AND n.sub = 0) "
    "UNION ALL SELECT 'k', CAST(CAST('pg_catalog.pg_proc' AS regclass) AS bigint), CAST(p.oid AS bigint), 0, NULL, NULL "
    "FROM pg_catalog.pg_proc p WHERE p.proname IN (SELECT CAST(n.nam AS name) FROM n WHERE n.cls = CAST('pg_catalog.pg_proc' AS regclass)) "
    "UNION ALL SELECT 'k', CAST(CAST('pg_catalog.pg_type' AS regclass) AS bigint), CAST(t.oid AS bigint), 0, NULL, NULL "
    "FROM pg_catalog.pg_type e JOIN pg_catalog.pg_type t ON t.oid IN (e.oid, e.typarray) "
    "WHERE e.typname IN (SELECT CAST(n.nam AS name) FROM n WHERE n.cls = CAST('pg_catalog.pg_type' AS regclass)) "
    "UNION ALL SELECT 'k', CAST(CAST('pg_catalog.pg_operator' AS regclass) AS bigint), CAST(o.oid AS bigint), 0, NULL, NULL "
    "FROM pg_catalog.pg_operator o WHERE o.oprname IN (SELECT CAST(n.nam AS name) FROM n "
    "WHERE n.cls = CAST('pg_catalog.pg_operator' AS regclass)) "
    "UNION ALL SELECT 'k', CAST(CAST('pg_catalog.pg_collation' AS regclass) AS bigint), CAST(c.oid AS bigint), 0, NULL, NULL "
    "FROM pg_catalog.pg_collation c WHERE c.collname IN (SELECT CAST(n.nam AS name) FROM n "
    "WHERE n.cls = CAST('pg_catalog.pg_collation' AS regclass))";
const char *const kReadSeed =
    "SELECT c.cls, u.obj, c.cls, u.obj FROM unnest(CAST(:CLS AS text[]), CAST(:OIDS AS oid[])) AS u (cls, obj) "
    "CROSS JOIN LATERAL (SELECT CAST(CAST(u.cls AS regclass) AS oid) AS cls) c";

// The objects the statements made again (or altered): of each code, schema, name and table in
// w (code, sch, nam, tbl), the one of those names, found through the snapshot, which shows the
// transaction's own rows; of a routine every overload whose catalog row this transaction wrote
// ({here}: the condition on a row's xmin x; the source editor may make one under new argument
// types), never another overload the statements left alone. A view replaced in place (CREATE OR
// REPLACE VIEW) keeps its own row: the objects are taken by their names, whether written or not,
// and one the statements left alone depends on what it depended on. {relations}, {routines}, {types}, {triggers},
// {constraints}, {rules}: the codes of each kind.
const char *const kMadeSeed =
    "SELECT m.cls, m.obj, m.cls, m.obj FROM (SELECT CAST(CAST('pg_catalog.pg_class' AS regclass) AS oid) AS cls, c.oid AS obj, "
    "c.xmin AS x FROM w JOIN pg_catalog.pg_namespace s ON s.nspname = CAST(w.sch AS name) "
    "JOIN pg_catalog.pg_class c ON c.relnamespace = s.oid AND c.relname = CAST(w.nam AS name) WHERE w.code IN ({relations}) "
    "UNION ALL SELECT CAST(CAST('pg_catalog.pg_proc' AS regclass) AS oid), p.oid, p.xmin FROM w "
    "JOIN pg_catalog.pg_namespace s ON s.nspname = CAST(w.sch AS name) "
    "JOIN pg_catalog.pg_proc p ON p.pronamespace = s.oid AND p.proname = CAST(w.nam AS name) WHERE w.code IN ({routines}) "
    "UNION ALL SELECT CAST(CAST('pg_catalog.pg_type' AS regclass) AS oid), t.oid, t.xmin FROM w "
    "JOIN pg_catalog.pg_namespace s ON s.nspname = CAST(w.sch AS name) "
    "JOIN pg_catalog.pg_type t ON t.typnamespace = s.oid AND t.typname = CAST(w.nam AS name) WHERE w.code IN ({types}) "
    "UNION ALL SELECT CAST(CAST('pg_catalog.pg_trigger' AS regclass) AS oid), t.oid, t.xmin FROM w "
    "JOIN pg_catalog.pg_namespace s ON s.nspname = CAST(w.sch AS name) "
    "JOIN pg_catalog.pg_class c ON c.relnamespace = s.oid AND c.relname = CAST(w.tbl AS name) "
    "JOIN pg_catalog.pg_trigger t ON t.tgrelid = c.oid AND t.tgname = CAST(w.nam AS name) WHERE w.code IN ({triggers}) "
    "UNION ALL SELECT CAST(CAST('pg_catalog.pg_constraint' AS regclass) AS oid), k.oid, k.xmin FROM w "
    "JOIN pg_catalog.pg_namespace s ON s.nspname = CAST(w.sch AS name) "
    "JOIN pg_catalog.pg_constraint k ON k.connamespace = s.oid AND k.conname = CAST(w.nam AS name) "
    "WHERE w.code IN ({constraints}) AND (w.tbl = '' OR k.conrelid IN (SELECT c.oid FROM pg_catalog.pg_class c "
    "WHERE c.relnamespace = s.oid AND c.relname = CAST(w.tbl AS name))) "
    "UNION ALL SELECT CAST(CAST('pg_catalog.pg_rewrite' AS regclass) AS oid), r.oid, r.xmin FROM w "
    "JOIN pg_catalog.pg_namespace s ON s.nspname = CAST(w.sch AS name) "
    "JOIN pg_catalog.pg_class c ON c.relnamespace = s.oid AND c.relname = CAST(w.tbl AS name) "
    "JOIN pg_catalog.pg_rewrite r ON r.ev_class = c.oid AND r.rulename = CAST(w.nam AS name) WHERE w.code IN ({rules})) m "
    "WHERE m.cls <> CAST('pg_catalog.pg_proc' AS regclass) OR {here}";

// The check after the statements: of the objects made again and their own parts (n), the first
// dependency on an object of a key in f (what they depended on before: class, key, identity)
// that is none of k (the objects known then: class, OID, column) and whose catalog row this
// transaction did not write ({made_here}: the conditions on n's object), with the object made
// again, the one it depended on (as it was read, and as it is named now: empty when it is gone)
// and the one it depends on now, as the server identifies them.
const char *const kDependencyMovedSql =
    "WITH RECURSIVE w AS (SELECT * FROM unnest(CAST(:CODES AS int[]), CAST(:SCHEMAS AS text[]), CAST(:NAMES AS text[]), "
    "CAST(:TABLES AS text[])) AS w (code, sch, nam, tbl)), "
    "f AS (SELECT * FROM unnest(CAST(:FCLS AS oid[]), CAST(:FOBJ AS oid[]), CAST(:FSUB AS int[]), CAST(:FKEY AS text[]), "
    "CAST(:FSHOWN AS text[])) AS f (cls, obj, sub, key, shown)), "
    "k AS (SELECT * FROM unnest(CAST(:KCLS AS oid[]), CAST(:KOBJ AS oid[]), CAST(:KSUB AS int[])) AS k (cls, obj, sub)), "
    "{part} "
    "SELECT i.identity AS object, f.shown AS was, coalesce(wn.identity, '') AS was_now, n.shown AS now "
    "FROM n JOIN f ON f.cls = n.cls AND f.key = n.key "
    "CROSS JOIN LATERAL pg_catalog.pg_identify_object(n.rcls, n.robj, 0) i "
    "LEFT JOIN LATERAL pg_catalog.pg_identify_object(f.cls, f.obj, f.sub) wn ON true "
    "WHERE NOT ({made_here}) ORDER BY 1, 2, 3 LIMIT 1";

// Of n's object (class n.cls, OID n.obj; a column's table), whether this transaction wrote its
// catalog row: one the statements made themselves.
QString MadeHereSQL()
{
    QStringList parts;
    for (const auto &[catalog, column] : {std::pair{"pg_class", "oid"}, std::pair{"pg_proc", "oid"}, std::pair{"pg_type", "oid"},
                                          std::pair{"pg_operator", "oid"}, std::pair{"pg_collation", "oid"}})
        parts << QStringLiteral("(n.cls = CAST('pg_catalog.%1' AS regclass) AND EXISTS (SELECT 1 FROM pg_catalog.%1 h "
                                "WHERE h.%2 = n.obj AND %3))")
                     .arg(QLatin1String(catalog), QLatin1String(column), WrittenHereSQL(QStringLiteral("h.xmin")));
    return parts.join(QStringLiteral(" OR "));
}

QString CodeList(std::initializer_list<int> Codes)
{
    QStringList l;
    for (int c : Codes)
        l << QString::number(c);
    return l.join(QStringLiteral(", "));
}

QString WithPart(const char *Sql, const QString &Seed, const QString &Keep)
{
    return QString::fromLatin1(Sql).replace(
        QStringLiteral("{part}"),
        QString::fromLatin1(kDependencyPart).replace(QStringLiteral("{seed}"), Seed).replace(QStringLiteral("{keep}"), Keep));
}

TkdFollowedTable Read(TkdConnForm *Conn, const QString &Condition, const QStringList &Values)
{
    TkdFollowedTable t;
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(QString::fromLatin1(kFollowedTableSql).arg(Condition));
    for (int i = 0; i < q.paramCount() && i < Values.size(); ++i)
        q.param(i).setAsString(Values.at(i));
    q.setSmallResult(true);
    q.open();
    for (; !q.eof(); q.next()) {
        if (!t.Found()) {
            t.Table.Code = 45;
            t.Table.Oid = q.field(0).asString().toUInt();
            t.Table.Schema = q.field(1).asString();
            t.Table.Name = q.field(2).asString();
        }
        if (!q.field(3).isNull())
            t.Columns << TkdFollowedColumn{q.field(3).asInteger(), q.field(4).asString()};
    }
    q.close();
    return t;
}

} // namespace

QList<TkdFollowedColumn> TkdFollowedTable::Named(const QStringList &Names) const
{
    QList<TkdFollowedColumn> named;
    for (const TkdFollowedColumn &c : Columns)
        if (Names.contains(c.Name))
            named << c;
    return named;
}

QList<TkdFollowedColumn> TkdFollowedTable::NamedIn(const QString &Sql) const
{
    return Named(SqlNamesIn(Sql));
}

QStringList SqlNamesIn(const QString &Sql)
{
    QStringList names;
    QSet<QString> seen;
    for (const db::SqlToken &t : db::lexSql(Sql)) {
        if (t.FKind != db::SqlTokenKind::Word && t.FKind != db::SqlTokenKind::QuotedName)
            continue;
        const std::optional<QString> name = db::sqlNameOfToken(Sql, t);
        if (name && !seen.contains(*name)) {
            seen.insert(*name);
            names << *name;
        }
    }
    return names;
}

TkdDependencies ReadDependencies(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects)
{
    TkdDependencies d;
    QStringList catalogs, oids;
    for (const TkdCatalogObject &o : Objects)
        if (const char *catalog = NamingCatalog(o.Code); catalog && o.Oid != 0) {
            catalogs << QLatin1String(catalog);
            oids << QString::number(o.Oid);
        }
    if (catalogs.isEmpty() || !Conn)
        return d;
    static const QString sql = WithPart(kReadDependenciesSql, QLatin1String(kReadSeed), QStringLiteral("true"));
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(sql);
    q.paramByName(QStringLiteral("CLS")).setAsString(TextArrayLiteral(catalogs));
    q.paramByName(QStringLiteral("OIDS")).setAsString(QLatin1Char('{') + oids.join(QLatin1Char(',')) + QLatin1Char('}'));
    q.setSmallResult(true);
    q.open();
    const db::Field &kind = q.fieldByName(QStringLiteral("kind")), &cls = q.fieldByName(QStringLiteral("cls")),
                    &obj = q.fieldByName(QStringLiteral("obj")), &sub = q.fieldByName(QStringLiteral("sub")),
                    &key = q.fieldByName(QStringLiteral("key")), &shown = q.fieldByName(QStringLiteral("shown"));
    for (; !q.eof(); q.next()) {
        const TkdDependencies::TEntry e{quint32(cls.asString().toUInt()), quint32(obj.asString().toUInt()), sub.asInteger(),
                                        key.asString(), shown.asString()};
        if (kind.asString() == QLatin1String("f")) {
            d.Former << e;
            d.Known << TkdDependencies::TEntry{e.Class, e.Oid, e.Sub, QString(), QString()};
        } else {
            d.Known << e;
        }
    }
    q.close();
    return d;
}

std::optional<TkdDependencyMove> RecreatedDependencyMoved(TkdConnForm *Conn, const QList<TkdCatalogObject> &Recreated,
                                                          const TkdDependencies &Before)
{
    if (!Conn || Recreated.isEmpty() || Before.IsEmpty())
        return std::nullopt;
    namespace K = ObjectTypeCode;
    static const QString sql = [] {
        const QString seed = QString::fromLatin1(kMadeSeed)
                                 .replace(QStringLiteral("{relations}"),
                                          CodeList({K::Table, K::Index, K::View, K::Sequence, K::TablePartition, K::IndexPartition}))
                                 .replace(QStringLiteral("{routines}"), CodeList({K::Procedure, K::Function}))
                                 .replace(QStringLiteral("{types}"), CodeList({K::Type}))
                                 .replace(QStringLiteral("{triggers}"), CodeList({K::Trigger}))
                                 .replace(QStringLiteral("{constraints}"), CodeList({K::Constraint}))
                                 .replace(QStringLiteral("{rules}"), CodeList({K::Rule}))
                                 .replace(QStringLiteral("{here}"), WrittenHereSQL(QStringLiteral("m.x")));
        // Only what the objects did not depend on before, nor could have (most of it), is named.
        return WithPart(kDependencyMovedSql, seed,
                        QStringLiteral("NOT EXISTS (SELECT 1 FROM k WHERE k.cls = r.cls AND k.obj = r.obj AND k.sub = r.sub)"))
            .replace(QStringLiteral("{made_here}"), MadeHereSQL());
    }();
    QStringList codes, schemas, names, tables;
    for (const TkdCatalogObject &o : Recreated) {
        codes << QString::number(o.Code);
        schemas << o.Schema;
        names << o.Name;
        // A routine's "table" holds its argument types: any overload of the name counts.
        tables << (o.Code == K::Procedure || o.Code == K::Function ? QString() : o.Table);
    }
    QStringList fcls, fobj, fsub, fkey, fshown, kcls, kobj, ksub;
    for (const TkdDependencies::TEntry &e : Before.Former) {
        fcls << QString::number(e.Class);
        fobj << QString::number(e.Oid);
        fsub << QString::number(e.Sub);
        fkey << e.Key;
        fshown << e.Shown;
    }
    for (const TkdDependencies::TEntry &e : Before.Known) {
        kcls << QString::number(e.Class);
        kobj << QString::number(e.Oid);
        ksub << QString::number(e.Sub);
    }
    auto plain = [](const QStringList &l) { return QLatin1Char('{') + l.join(QLatin1Char(',')) + QLatin1Char('}'); };
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(sql);
    const QList<QPair<const char *, QString>> values{
        {"CODES", plain(codes)},         {"SCHEMAS", TextArrayLiteral(schemas)}, {"NAMES", TextArrayLiteral(names)},
        {"TABLES", TextArrayLiteral(tables)}, {"FCLS", plain(fcls)}, {"FOBJ", plain(fobj)}, {"FSUB", plain(fsub)},          {"FKEY", TextArrayLiteral(fkey)},
        {"FSHOWN", TextArrayLiteral(fshown)}, {"KCLS", plain(kcls)},          {"KOBJ", plain(kobj)},
        {"KSUB", plain(ksub)}};
    for (const auto &[name, value] : values)
        q.paramByName(QLatin1String(name)).setAsString(value);
    q.setSmallResult(true);
    q.open();
    std::optional<TkdDependencyMove> moved;
    if (!q.eof())
        moved = TkdDependencyMove{q.fieldByName(QStringLiteral("object")).asString(), q.fieldByName(QStringLiteral("was")).asString(),
                                  q.fieldByName(QStringLiteral("was_now")).asString(), q.fieldByName(QStringLiteral("now")).asString()};
    q.close();
    return moved;
}

bool NamesOtherObjects(int Code)
{
    return NamingCatalog(Code) != nullptr;
}

std::optional<TkdCatalogObject> UserTypeAsServerReads(TkdConnForm *Conn, const QString &Type)
{
    if (!Conn || Type.trimmed().isEmpty())
        return std::nullopt;
    std::optional<TkdCatalogObject> type;
    try {
        Conn->dbsMain()->protect([&] {
            db::Query q(Conn->dbsMain());
            q.setParamCreation(true);
            // The element type of an array ("dom[]"), named as the current catalog names it, as
            // the gate reads it, whatever the isolation level.
            q.setSql(QStringLiteral(
                "SELECT CAST(x.oid AS bigint), (pg_catalog.parse_ident(i.schema))[1], (pg_catalog.parse_ident(i.name))[1] "
                "FROM (SELECT CAST(pg_catalog.to_regtype(pg_catalog.regexp_replace(:TYPE, '(\\[[0-9]*\\])+ *$', '')) AS oid) AS oid) x "
                "CROSS JOIN LATERAL pg_catalog.pg_identify_object(CAST('pg_catalog.pg_type' AS regclass), x.oid, 0) i "
                "WHERE x.oid IS NOT NULL AND i.schema NOT IN ('pg_catalog', 'information_schema')"));
            q.param(0).setAsString(Type);
            q.setSmallResult(true);
            q.open();
            if (!q.eof()) {
                TkdCatalogObject t;
                t.Code = 55;
                t.Oid = q.field(0).asString().toUInt();
                t.Schema = q.field(1).asString();
                t.Name = q.field(2).asString();
                type = t;
            }
            q.close();
        });
    } catch (const db::Error &e) {
        // A lost session (or Esc) ends the caller's work; a text the server does not read as a
        // type is only no answer.
        if ((e.kind != db::Error::Kind::Server && e.kind != db::Error::Kind::Refused) || !Conn->dbsMain()->isConnected())
            throw;
        return std::nullopt;
    }
    return type;
}

TkdFollowedTable ReadFollowedTable(TkdConnForm *Conn, const QString &Schema, const QString &Name)
{
    return Read(Conn, QStringLiteral("n.nspname = CAST(:SCHEMA AS name) AND c.relname = CAST(:NAME AS name)"), {Schema, Name});
}

TkdFollowedTable ReadFollowedTable(TkdConnForm *Conn, quint32 Oid)
{
    return Read(Conn, QStringLiteral("c.oid = CAST(:OID AS oid)"), {QString::number(Oid)});
}

TkdFollowedTable FollowedTableNamed(TkdConnForm *Conn, const TkdFollowedTable &Read, const QString &Schema,
                                    const QString &Name)
{
    if (Read.Found() && Read.Table.Schema == Schema && Read.Table.Name == Name)
        return Read;
    return ReadFollowedTable(Conn, Schema, Name);
}

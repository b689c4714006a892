#include "core/followed_table.h"

#include "core/kdforms.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"

#include <QSet>

namespace {

// The relation with its columns: one row per column (a relation without columns gives one row
// with a NULL number). %1 is the condition on c (the relation) and n (its schema).
const char *const kFollowedTableSql =
    "SELECT CAST(c.oid AS bigint), CAST(n.nspname AS text), CAST(c.relname AS text), a.attnum, CAST(a.attname AS text) "
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
    "WHERE %1 ORDER BY a.attnum";

// What an object names of others: one row per relation column, routine and type its catalog
// entries (with its own parts: what depends on it automatically or internally) refer to in the
// normal way, by code, OID, schema, name, "table" (a routine's argument types), column number and
// name. :CLS is the object's catalog, :OID the object. An array type stands for its element type,
// which its name follows; an index is never named by a text (a foreign key's key index). The
// names are the current catalog's (the identity functions), as the server prints a definition
// and as the gate reads them, whatever the isolation level; the entries, the argument types and
// an array's element are what never changes.
const char *const kNamedObjectsSql =
    "WITH RECURSIVE own (cls, obj) AS (SELECT CAST(CAST(:CLS AS regclass) AS oid), CAST(:OID AS oid) "
    "UNION SELECT d.classid, d.objid FROM pg_catalog.pg_depend d JOIN own ON d.refclassid = own.cls AND d.refobjid = own.obj "
    "WHERE d.deptype IN ('a', 'i')), "
    "r AS (SELECT DISTINCT d.refclassid AS cls, d.refobjid AS obj, d.refobjsubid AS sub FROM pg_catalog.pg_depend d "
    "JOIN own ON d.classid = own.cls AND d.objid = own.obj WHERE d.deptype = 'n' "
    "AND NOT EXISTS (SELECT 1 FROM own o WHERE o.cls = d.refclassid AND o.obj = d.refobjid)) "
    "SELECT 45, CAST(r.obj AS bigint), a.object_names[1], a.object_names[2], '', "
    "CAST(CASE WHEN r.sub > 0 THEN r.sub END AS smallint), c.object_names[3] "
    "FROM r CROSS JOIN LATERAL pg_catalog.pg_identify_object_as_address(r.cls, r.obj, 0) a "
    "LEFT JOIN LATERAL pg_catalog.pg_identify_object_as_address(r.cls, r.obj, r.sub) c ON r.sub > 0 "
    "WHERE r.cls = CAST('pg_catalog.pg_class' AS regclass) AND a.object_names IS NOT NULL AND a.type <> 'index' "
    "UNION ALL SELECT 51, CAST(r.obj AS bigint), a.object_names[1], a.object_names[2], CAST(p.proargtypes AS text), "
    "CAST(NULL AS smallint), CAST(NULL AS text) FROM r JOIN pg_catalog.pg_proc p ON r.cls = CAST('pg_catalog.pg_proc' AS regclass) "
    "AND p.oid = r.obj CROSS JOIN LATERAL pg_catalog.pg_identify_object_as_address(r.cls, r.obj, 0) a "
    "WHERE a.object_names IS NOT NULL "
    "UNION ALL SELECT DISTINCT 55, CAST(t.oid AS bigint), (pg_catalog.parse_ident(i.schema))[1], "
    "(pg_catalog.parse_ident(i.name))[1], '', CAST(NULL AS smallint), CAST(NULL AS text) "
    "FROM r JOIN pg_catalog.pg_type e ON r.cls = CAST('pg_catalog.pg_type' AS regclass) AND e.oid = r.obj "
    "JOIN pg_catalog.pg_type t ON t.oid = CASE WHEN e.typcategory = 'A' AND e.typelem <> 0 THEN e.typelem ELSE e.oid END "
    "CROSS JOIN LATERAL pg_catalog.pg_identify_object(CAST('pg_catalog.pg_type' AS regclass), t.oid, 0) i "
    "WHERE i.name IS NOT NULL "
    "ORDER BY 1, 2, 6";

// The catalog of the objects of a code whose stored definitions name others; nothing for the
// other kinds.
const char *NamingCatalog(int Code)
{
    switch (Code) {
    case 45:
    case 46:
    case 47:
        return "pg_catalog.pg_class";
    // A routine names its argument and result types; a type the types of its attributes (through
    // its own relation), its base or element type, its range's subtype.
    case 51:
    case 52:
        return "pg_catalog.pg_proc";
    case 55:
        return "pg_catalog.pg_type";
    case 57:
        return "pg_catalog.pg_trigger";
    case 66:
        return "pg_catalog.pg_constraint";
    case 127:
        return "pg_catalog.pg_rewrite";
    default:
        return nullptr;
    }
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

QStringList SqlNamesWritten(const QString &Sql)
{
    QStringList names = SqlNamesIn(Sql);
    for (const db::SqlToken &t : db::lexSql(Sql)) {
        if (t.FKind != db::SqlTokenKind::String)
            continue;
        if (const std::optional<QString> value = db::sqlStringValue(Sql, t))
            for (const QString &name : SqlNamesIn(*value))
                if (!names.contains(name))
                    names << name;
    }
    return names;
}

namespace {

// Each place Sql writes a name (as the server reads it) that stands alone: no "." before it (a
// schema's object, a table's column) and none after it (a schema or a table that qualifies the
// next name). Such a name is read through the session's search path when it names an object.
// The same of the texts inside string literals read as SQL (a sequence in nextval('seq')).
void AddBareNames(const QString &Sql, QSet<QString> &Bare, bool InStrings)
{
    const std::vector<db::SqlToken> tokens = db::lexSql(Sql);
    auto isDot = [&](std::size_t i) {
        const db::SqlToken &t = tokens[i];
        return t.FKind == db::SqlTokenKind::Punct && t.FLength == 1 && Sql.at(t.FStart) == u'.';
    };
    // The token next to i that is no comment, in the direction Step; -1 at either end.
    auto next = [&](std::size_t i, int Step) -> qsizetype {
        for (qsizetype k = qsizetype(i) + Step; k >= 0 && k < qsizetype(tokens.size()); k += Step)
            if (tokens[k].FKind != db::SqlTokenKind::LineComment && tokens[k].FKind != db::SqlTokenKind::BlockComment)
                return k;
        return -1;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const db::SqlToken &t = tokens[i];
        if (t.FKind == db::SqlTokenKind::String && InStrings) {
            if (const std::optional<QString> value = db::sqlStringValue(Sql, t))
                AddBareNames(*value, Bare, false);
            continue;
        }
        if (t.FKind != db::SqlTokenKind::Word && t.FKind != db::SqlTokenKind::QuotedName)
            continue;
        const qsizetype before = next(i, -1);
        const qsizetype after = next(i, 1);
        if ((before >= 0 && isDot(before)) || (after >= 0 && isDot(after)))
            continue;
        if (const std::optional<QString> name = db::sqlNameOfToken(Sql, t))
            Bare.insert(*name);
    }
}

} // namespace

QList<TkdFollowedTable> TkdNamedObjects::WrittenIn(const QString &Sql, quint32 Except) const
{
    const QStringList names = SqlNamesWritten(Sql);
    QSet<QString> bare;
    AddBareNames(Sql, bare, true);
    QList<TkdFollowedTable> written;
    for (const TkdFollowedTable &o : Objects) {
        if (!names.contains(o.Table.Name) || (o.Table.Code == 45 && o.Table.Oid == Except))
            continue;
        TkdFollowedTable w{o.Table, o.Named(names)};
        // A name written without its schema must lead to the object through the search path too.
        w.Table.Bare = bare.contains(o.Table.Name);
        written << w;
    }
    return written;
}

TkdNamedObjects ReadNamedObjects(TkdConnForm *Conn, const TkdCatalogObject &Object)
{
    TkdNamedObjects named;
    const char *catalog = NamingCatalog(Object.Code);
    if (!catalog || Object.Oid == 0 || !Conn)
        return named;
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(QLatin1String(kNamedObjectsSql));
    q.param(0).setAsString(QLatin1String(catalog));
    q.param(1).setAsString(QString::number(Object.Oid));
    q.setSmallResult(true);
    q.open();
    for (; !q.eof(); q.next()) {
        const int code = q.field(0).asInteger();
        const quint32 oid = q.field(1).asString().toUInt();
        // One entry per object, with every column of it that the definition names.
        if (named.Objects.isEmpty() || named.Objects.last().Table.Code != code || named.Objects.last().Table.Oid != oid) {
            TkdFollowedTable o;
            o.Table.Code = code;
            o.Table.Oid = oid;
            o.Table.Schema = q.field(2).asString();
            o.Table.Name = q.field(3).asString();
            o.Table.Table = q.field(4).asString();
            named.Objects << o;
        }
        if (!q.field(5).isNull())
            named.Objects.last().Columns << TkdFollowedColumn{q.field(5).asInteger(), q.field(6).asString()};
    }
    q.close();
    return named;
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

#include "core/kdcatalogfollow.h"

#include "core/kdforms.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QStringList>
#include <iterator>

namespace {

// One catalog of followed objects: its row as o, joined to the schema as n (and to the table
// as t), and the expressions of the names.
struct TFollowClass {
    int Codes[4];       // the object-type codes it serves (0 ends the list)
    const char *Catalog;
    const char *Joins;
    const char *Schema; // "NULL" for objects outside schemas
    const char *Name;
    const char *Table;
};

const TFollowClass kClasses[] = {
    {{45, 46, 47, 58}, "pg_catalog.pg_class", " JOIN pg_catalog.pg_namespace n ON n.oid = o.relnamespace",
     "n.nspname", "o.relname",
     "(SELECT t.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class t ON t.oid = i.indrelid"
     " WHERE i.indexrelid = o.oid)"},
    // A routine's argument types belong to its identity (the catalog's unique key is schema,
    // name and proargtypes): they stand where a table would, as type OIDs, which read the same
    // whatever the session's search path.
    {{51, 52}, "pg_catalog.pg_proc", " JOIN pg_catalog.pg_namespace n ON n.oid = o.pronamespace", "n.nspname",
     "o.proname", "CAST(o.proargtypes AS text)"},
    {{55}, "pg_catalog.pg_type", " JOIN pg_catalog.pg_namespace n ON n.oid = o.typnamespace", "n.nspname",
     "o.typname", "NULL"},
    {{57}, "pg_catalog.pg_trigger",
     " JOIN pg_catalog.pg_class t ON t.oid = o.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
     "n.nspname", "o.tgname", "t.relname"},
    {{66}, "pg_catalog.pg_constraint",
     " JOIN pg_catalog.pg_namespace n ON n.oid = o.connamespace LEFT JOIN pg_catalog.pg_class t ON t.oid = o.conrelid",
     "n.nspname", "o.conname", "t.relname"},
    {{127}, "pg_catalog.pg_rewrite",
     " JOIN pg_catalog.pg_class t ON t.oid = o.ev_class JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace",
     "n.nspname", "o.rulename", "t.relname"},
    {{4, 126}, "pg_catalog.pg_namespace", "", "NULL", "o.nspname", "NULL"},
    {{2, 3, 68}, "pg_catalog.pg_roles", "", "NULL", "o.rolname", "NULL"},
    {{69}, "pg_catalog.pg_tablespace", "", "NULL", "o.spcname", "NULL"},
};

// The digest of a table's constraints, indexes and triggers as the table editor's tree shows
// them (o: the table's pg_class row): their OIDs, names and definitions, so that a new, dropped,
// renamed or re-created one, or a renamed column they use, changes it.
const char *const kTableStamp =
    "pg_catalog.md5(concat('K', (SELECT string_agg(CAST(k.oid AS text) || ' ' || k.conname || ' '"
    " || pg_catalog.pg_get_constraintdef(k.oid), E'\\n' ORDER BY k.oid) FROM pg_catalog.pg_constraint k"
    " WHERE k.conrelid = o.oid),"
    " E'\\nI', (SELECT string_agg(CAST(i.indexrelid AS text) || ' ' || pg_catalog.pg_get_indexdef(i.indexrelid),"
    " E'\\n' ORDER BY i.indexrelid) FROM pg_catalog.pg_index i WHERE i.indrelid = o.oid),"
    " E'\\nT', (SELECT string_agg(CAST(g.oid AS text) || ' ' || pg_catalog.pg_get_triggerdef(g.oid), E'\\n'"
    " ORDER BY g.oid) FROM pg_catalog.pg_trigger g WHERE g.tgrelid = o.oid AND NOT g.tgisinternal)))";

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

QString Select(const QString &Code, const TFollowClass &C, const QString &Stamp)
{
    return QStringLiteral("SELECT ") + Code + QStringLiteral(", CAST(o.oid AS bigint), ") + QLatin1String(C.Schema)
           + QStringLiteral(", ") + QLatin1String(C.Name) + QStringLiteral(", ") + QLatin1String(C.Table)
           + QStringLiteral(", ") + Stamp;
}

// The rows of one of the statements above, run on the connection window's connection with a
// query of its own (read whole in one round trip; nothing of the window's own queries is
// touched).
QList<TkdCatalogObject> ReadRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values)
{
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(Sql);
    for (int i = 0; i < q.paramCount() && i < Values.size(); ++i)
        q.param(i).setAsString(Values.at(i));
    q.setSmallResult(true);
    q.open();
    QList<TkdCatalogObject> rows;
    while (!q.eof()) {
        TkdCatalogObject o;
        o.Code = q.field(0).asString().toInt();
        o.Oid = q.field(1).asString().toUInt();
        o.Schema = q.field(2).asString();
        o.Name = q.field(3).asString();
        o.Table = q.field(4).asString();
        o.Stamp = q.field(5).asString();
        rows << o;
        q.next();
    }
    q.close();
    return rows;
}

} // namespace

bool CanFollowCode(int Code)
{
    return ClassOf(Code) != nullptr;
}

QString FollowedObjectsSQL()
{
    QStringList parts;
    for (const TFollowClass &c : kClasses) {
        QStringList codes;
        for (int code : c.Codes)
            if (code != 0)
                codes << QString::number(code);
        const bool relations = ClassOf(kTableCode) == &c;
        const QString stamp = relations ? QStringLiteral("CASE WHEN w.code = 45 THEN ") + QLatin1String(kTableStamp)
                                              + QStringLiteral(" END")
                                        : QStringLiteral("NULL");
        parts << Select(QStringLiteral("w.code"), c, stamp) + QStringLiteral(" FROM w JOIN ") + QLatin1String(c.Catalog)
                     + QStringLiteral(" o ON o.oid = w.oid") + QLatin1String(c.Joins) + QStringLiteral(" WHERE w.code IN (")
                     + codes.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return QStringLiteral("WITH w AS (SELECT * FROM unnest(CAST(:CODES AS int[]), CAST(:OIDS AS oid[])) AS w (code, oid)) ")
           + parts.join(QStringLiteral(" UNION ALL "));
}

QString FollowedObjectByNameSQL(int Code, bool WithTable)
{
    const TFollowClass *c = ClassOf(Code);
    if (!c)
        return QString();
    const QString stamp = Code == kTableCode ? QLatin1String(kTableStamp) : QStringLiteral("NULL");
    QString sql = Select(QString::number(Code), *c, stamp) + QStringLiteral(" FROM ") + QLatin1String(c->Catalog)
                  + QStringLiteral(" o") + QLatin1String(c->Joins) + QStringLiteral(" WHERE ");
    // The parameters in the order the values are given: schema, name, table.
    if (QLatin1String(c->Schema) != QLatin1String("NULL"))
        sql += QLatin1String(c->Schema) + QStringLiteral(" = CAST(:SCHEMA AS name) AND ");
    sql += QLatin1String(c->Name) + QStringLiteral(" = CAST(:NAME AS name)");
    if (WithTable && QLatin1String(c->Table) != QLatin1String("NULL"))
        sql += QStringLiteral(" AND ") + QLatin1String(c->Table)
               + (IsRoutineCode(Code) ? QStringLiteral(" = CAST(:TBL AS text)") : QStringLiteral(" = CAST(:TBL AS name)"));
    return sql + QStringLiteral(" ORDER BY o.oid LIMIT 1");
}

TkdCatalogFacts ReadFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects)
{
    TkdCatalogFacts facts;
    QStringList codes, oids;
    for (const TkdCatalogObject &o : Objects)
        if (CanFollowCode(o.Code) && o.Oid != 0) {
            codes << QString::number(o.Code);
            oids << QString::number(o.Oid);
        }
    if (codes.isEmpty())
        return facts;
    const QString array = QStringLiteral("{%1}");
    for (const TkdCatalogObject &o : ReadRows(Conn, FollowedObjectsSQL(),
                                              {array.arg(codes.join(QLatin1Char(','))), array.arg(oids.join(QLatin1Char(',')))}))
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
    QStringList values;
    if (QLatin1String(c->Schema) != QLatin1String("NULL"))
        values << Schema;
    values << Name;
    if (withTable)
        values << Table;
    const QList<TkdCatalogObject> rows = ReadRows(Conn, FollowedObjectByNameSQL(Code, withTable), values);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<TFollowedCheck> CheckFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects)
{
    const TkdCatalogFacts facts = ReadFollowedObjects(Conn, Objects);
    QList<TFollowedCheck> checks;
    checks.reserve(Objects.size());
    for (const TkdCatalogObject &was : Objects) {
        TFollowedCheck c;
        c.Now = was;
        if (!CanFollowCode(was.Code) || was.Oid == 0) {
            // Nothing is known to follow it by.
        } else if (const std::optional<TkdCatalogObject> now = facts.Find(was.Code, was.Oid)) {
            if (!now->SameNames(was)) {
                c.Fate = TFollowedFate::Renamed;
                c.Now = *now;
            }
        } else {
            c.Fate = FindFollowedObject(Conn, was.Code, was.Schema, was.Name, was.Table) ? TFollowedFate::Replaced
                                                                                         : TFollowedFate::Gone;
        }
        checks << c;
    }
    return checks;
}

QString SchemaOfUnqualifiedName(TkdConnForm *Conn, int Code, const QString &Name, bool Creates)
{
    const TFollowClass *c = ClassOf(Code);
    QString sql = QStringLiteral("SELECT CAST(current_schema() AS text)");
    const bool onPath = !Creates && c && QLatin1String(c->Schema) == QLatin1String("n.nspname");
    if (onPath)
        sql = QStringLiteral("SELECT CAST(coalesce((SELECT p.s FROM unnest(current_schemas(true)) WITH ORDINALITY AS p (s, i) "
                             "WHERE EXISTS (SELECT 1 FROM ")
              + QLatin1String(c->Catalog) + QStringLiteral(" o") + QLatin1String(c->Joins)
              + QStringLiteral(" WHERE n.nspname = p.s AND ") + QLatin1String(c->Name)
              + QStringLiteral(" = CAST(:NAME AS name)) ORDER BY p.i LIMIT 1), current_schema()) AS text)");
    db::Query q(Conn->dbsMain());
    q.setParamCreation(true);
    q.setSql(sql);
    if (onPath)
        q.param(0).setAsString(Name);
    q.setSmallResult(true);
    q.open();
    const QString schema = q.eof() ? QString() : q.field(0).asString();
    q.close();
    return schema;
}

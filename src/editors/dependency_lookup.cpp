/*
 * Finds what one database object uses or is used by, and reads the columns of a relation or index.
 * The dependency lookup checks the kind first, maps its code to the one the catalog reader takes,
 * resolves the target to a root and filters that root's children. The column reader works apart
 * from this: it picks one of two statements by code and keeps no state between calls.
 */
#include "editors/dependency_lookup.h"

#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"
#include "editors/catalog_lookup.h"
#include "platform/db/dbquery.h"

namespace {

// format_type gets NULL so that it returns the bare type name; atttypmod is a separate field, and
// FormatDataType joins the two.
const char *const kRelationColumnsSql =
    "SELECT a.attname, format_type(t.oid, NULL), a.atttypmod, "
    "EXISTS (SELECT 1 FROM pg_constraint k WHERE k.conrelid = c.oid AND k.contype = 'p' AND a.attnum = ANY (k.conkey)) "
    "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace ns ON ns.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm') AND a.attnum > 0 AND NOT a.attisdropped "
    "AND ns.nspname = :SCHEMA AND c.relname = :TABLE ORDER BY a.attnum";

// The constant false fills the key flag's place, so both statements give the same four fields to
// one reading loop.
const char *const kIndexColumnsSql =
    "SELECT a.attname, format_type(t.oid, NULL), a.atttypmod, false "
    "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace ns ON ns.oid = c.relnamespace "
    "WHERE c.relkind IN ('i', 'I') AND a.attnum > 0 AND NOT a.attisdropped "
    "AND ns.nspname = :SCHEMA AND c.relname = :INDEX ORDER BY a.attnum";

// The kind as the catalog reader knows it: a procedure is found in pg_proc like a function.
int LookupCode(int Code)
{
    return Code == 51 ? 52 : Code;
}

} // namespace

QString MatrixNameText(int Code, const QString &Name, const QString &ArgOrTable)
{
    if (IsRoutineCode(Code))
        return Name + QLatin1Char('(') + ArgOrTable + QLatin1Char(')');
    if (Code == 57 || Code == 127)
        return ArgOrTable + QLatin1Char('.') + Name;
    return Name;
}

bool HasDependencyLookup(int Code)
{
    switch (Code) {
    case 45: case 46: case 47: case 51: case 52: case 55: case 57: case 58: case 127:
        return true;
    default:
        return false;
    }
}

QList<TRefObj> TDependencyLookup::Dependencies(const TListTarget &Target, bool Uses)
{
    QList<TRefObj> out;
    if (!HasDependencyLookup(Target.Code))
        return out;
    const int code = LookupCode(Target.Code);
    // The search takes the mapped code, but the routine test takes the target's own; other kinds
    // pass 0 instead of their OID.
    const TRefObj root = FCatalog.FindRoot(code, Target.Schema, Target.Name, Target.Table, Target.Args,
                                           IsRoutineCode(Target.Code) ? Target.Oid : 0);
    if (root.nOid == 0)
        return out;
    const QList<QList<TRefObj>> children = FCatalog.Children(Uses, {root});
    // One root went in, so its children are list 0; value(0) yields an empty list if nothing came
    // back.
    for (const TRefObj &e : children.value(0)) {
        if (e.sType.isEmpty() || e.sName.isEmpty() || e.sSchema.isEmpty())
            continue;
        // The mapped code is compared: for a target of 51, an entry whose type name gives 52
        // counts as the target itself.
        if (e.sName == Target.Name && e.sSchema == Target.Schema && ObjectTypeOfName(e.sType) == code)
            continue;
        out << e;
    }
    return out;
}

QList<TColInfo> ReadMatrixColumns(TkdConnForm *Conn, int Code, const QString &Schema, const QString &Name)
{
    QList<TColInfo> out;
    const char *sql = Code == 46 ? kIndexColumnsSql : (Code == 45 || Code == 47) ? kRelationColumnsSql : nullptr;
    if (!sql)
        return out;
    const std::unique_ptr<db::Query> q = OpenCatalogRows(Conn, QString::fromLatin1(sql), {Schema, Name});
    for (; !q->eof(); q->next())
        out << TColInfo{q->field(0).asString(), FormatDataType(q->field(1).asString(), q->field(2).asString().toInt()),
                        q->field(3).asBoolean()};
    q->close();
    return out;
}

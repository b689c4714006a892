// The built-in types the layer names by OID in its statements are the server's types of those
// names: a wrong number would send a parameter as another type, or compare a value by the
// wrong rule, without an error.
#include "platform/db/dbtypeoids.h"
#include "support/testdb.h"

namespace {

class DbTypeOids : public testdb::SchemaTest {};

TEST_F(DbTypeOids, EachNamedTypeIsTheServersTypeOfThatName)
{
    namespace T = db::TypeOid;
    const struct {
        unsigned oid;
        const char *name; // pg_type.typname in pg_catalog
    } cases[] = {
        {T::Text, "text"},
        {T::Oid, "oid"},
        {T::Tid, "tid"},
        {T::Xid, "xid"},
        {T::Int2Array, "_int2"},
        {T::OidArray, "_oid"},
        {T::Float4, "float4"},
        {T::Float8, "float8"},
        {T::RegProc, "regproc"},
        {T::RegProcedure, "regprocedure"},
        {T::RegOper, "regoper"},
        {T::RegOperator, "regoperator"},
        {T::RegClass, "regclass"},
        {T::RegType, "regtype"},
        {T::RegConfig, "regconfig"},
        {T::RegDictionary, "regdictionary"},
        {T::RegCollation, "regcollation"},
        {T::RegProcArray, "_regproc"},
        {T::RegProcedureArray, "_regprocedure"},
        {T::RegOperArray, "_regoper"},
        {T::RegOperatorArray, "_regoperator"},
        {T::RegClassArray, "_regclass"},
        {T::RegTypeArray, "_regtype"},
        {T::RegConfigArray, "_regconfig"},
        {T::RegDictionaryArray, "_regdictionary"},
        {T::RegCollationArray, "_regcollation"},
        {T::Money, "money"},
        {T::MoneyArray, "_money"},
        {T::AnyArray, "anyarray"},
        {T::Record, "record"},
        {T::AnyEnum, "anyenum"},
        {T::AnyRange, "anyrange"},
        {T::AnyMultirange, "anymultirange"},
        {T::Xml, "xml"},
        {T::PgNodeTree, "pg_node_tree"},
        {T::PgNdistinct, "pg_ndistinct"},
        {T::PgDependencies, "pg_dependencies"},
        {T::PgMcvList, "pg_mcv_list"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scalar(QStringLiteral("SELECT t.oid FROM pg_catalog.pg_type t WHERE t.typname = '%1' "
                                        "AND t.typnamespace = CAST('pg_catalog' AS regnamespace)")
                             .arg(QLatin1String(c.name))),
                  QString::number(c.oid))
            << c.name;
    // Every object the user makes gets an OID from this one on; the system's own lie below it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(t.oid >= %1 AS text) FROM pg_catalog.pg_type t "
                                    "WHERE t.typname = 'money'").arg(T::FirstUserObject)),
              QStringLiteral("false"));
    exec(QStringLiteral("CREATE TYPE %1.typeoids_probe AS (a int)").arg(schema()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(CAST(CAST('%1.typeoids_probe' AS regtype) AS oid) >= %2 AS text)")
                         .arg(schema())
                         .arg(T::FirstUserObject)),
              QStringLiteral("true"));
}

} // namespace

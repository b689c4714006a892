/*
 * Resolves type OIDs into trees of shapes, where an array points to its element and a row to its
 * attributes. One source is a fixed table of builtin types, the other the rows of the catalog
 * statement. buildTypeShapes groups those rows by OID and descends from each type into what it is
 * made of, turning to the fixed table only where rows are lacking or the nesting gets too deep.
 * Finished shapes are shared and const, so several parents may hold the same one.
 */
#include "platform/db/dbtypes.h"
#include "platform/db/dbfield.h"

#include <functional>

namespace db {

namespace {

// Builtin array types: array OID, element OID (the server's own, fixed numbering). box is the
// one builtin element type whose delimiter is ";".
struct BuiltinArray {
    unsigned array;
    unsigned element;
};
// The array comes first in each pair: {1009, 25} says that 1009 is the array whose elements are
// text (25).
constexpr BuiltinArray kBuiltinArrays[] = {
    {1000, 16},   {1001, 17},   {1002, 18},   {1003, 19},   {1016, 20},   {1005, 21},   {1007, 23},
    {1008, 24},   {1009, 25},   {1028, 26},   {1010, 27},   {1011, 28},   {1012, 29},   {199, 114},
    {143, 142},   {1017, 600},  {1018, 601},  {1019, 602},  {1020, 603},  {1027, 604},  {629, 628},
    {651, 650},   {1021, 700},  {1022, 701},  {719, 718},   {775, 774},   {791, 790},   {1040, 829},
    {1041, 869},  {1034, 1033}, {1014, 1042}, {1015, 1043}, {1182, 1082}, {1183, 1083}, {1115, 1114},
    {1185, 1184}, {1187, 1186}, {1270, 1266}, {1561, 1560}, {1563, 1562}, {1231, 1700}, {2201, 1790},
    {2207, 2202}, {2208, 2203}, {2209, 2204}, {2210, 2205}, {2211, 2206}, {2951, 2950}, {3643, 3614},
    {3645, 3615}, {3735, 3734}, {3770, 3769}, {3807, 3802}, {3905, 3904}, {3907, 3906}, {3909, 3908},
    {3911, 3910}, {3913, 3912}, {3927, 3926}, {4073, 4072}, {4090, 4089}, {4097, 4096}, {271, 5069},
    {2287, 2249},
};
constexpr unsigned kBoxOid = 603;
// Builtin types written as one text (their own output; int2vector and oidvector too, whose
// text is not an array literal), besides the element types above.
constexpr unsigned kBuiltinScalars[] = {22, 30, 2249, 2275, 705};

std::shared_ptr<const TypeShape> scalarShape(unsigned AOid, int ATypeModifier = -1, const QString &AName = QString())
{
    auto shape = std::make_shared<TypeShape>();
    shape->kind = TypeShape::Kind::Scalar;
    shape->typeOid = AOid;
    shape->typeModifier = ATypeModifier;
    shape->typeName = AName;
    return shape;
}

} // namespace

// UNION rather than UNION ALL drops OIDs already found, which ends the recursion for a composite
// that contains an array of itself. An element type is followed only when array_out writes the
// type, since int2vector has a typelem too but is not written as an array literal. The LEFT JOIN
// keeps the one row of every type that has no attributes.
const char *const kTypeShapeSql =
    "WITH RECURSIVE r(oid) AS ("
    " SELECT x FROM pg_catalog.unnest($1::pg_catalog.oid[]) x"
    " UNION"
    " SELECT n.oid FROM r JOIN pg_catalog.pg_type t ON t.oid = r.oid CROSS JOIN LATERAL ("
    "  SELECT t.typelem WHERE t.typoutput = 'pg_catalog.array_out'::pg_catalog.regproc"
    "  UNION ALL SELECT t.typbasetype WHERE t.typtype = 'd'"
    "  UNION ALL SELECT a.atttypid FROM pg_catalog.pg_attribute a"
    "   WHERE t.typtype = 'c' AND a.attrelid = t.typrelid AND a.attnum > 0 AND NOT a.attisdropped"
    " ) n(oid))"
    " SELECT t.oid, t.typtype, t.typoutput = 'pg_catalog.array_out'::pg_catalog.regproc, t.typelem,"
    " t.typdelim, t.typbasetype, t.typname, a.attnum, a.attname, a.atttypid, a.atttypmod, t.typcategory"
    " FROM r JOIN pg_catalog.pg_type t ON t.oid = r.oid"
    " LEFT JOIN pg_catalog.pg_attribute a ON t.typtype = 'c' AND a.attrelid = t.typrelid"
    " AND a.attnum > 0 AND NOT a.attisdropped"
    " ORDER BY t.oid, a.attnum";

// The table is built once, on the first call, and later calls only look up in it; an OID it lacks
// yields the null pointer of a default value.
std::shared_ptr<const TypeShape> builtinTypeShape(unsigned AOid)
{
    static const QHash<unsigned, std::shared_ptr<const TypeShape>> shapes = [] {
        QHash<unsigned, std::shared_ptr<const TypeShape>> out;
        for (const BuiltinArray &a : kBuiltinArrays) {
            // The element must be in the table before its array, which takes its pointer from
            // there just below.
            if (!out.contains(a.element))
                out.insert(a.element, scalarShape(a.element));
            auto array = std::make_shared<TypeShape>();
            array->kind = TypeShape::Kind::Array;
            array->typeOid = a.array;
            array->element = out.value(a.element);
            array->delimiter = a.element == kBoxOid ? QLatin1Char(';') : QLatin1Char(',');
            out.insert(a.array, array);
        }
        for (unsigned oid : kBuiltinScalars)
            out.insert(oid, scalarShape(oid));
        return out;
    }();
    return shapes.value(AOid);
}

std::map<unsigned, std::shared_ptr<const TypeShape>> buildTypeShapes(const std::vector<TypeCatalogRow> &ARows)
{
    // Rows by type: the first row of a type carries the type, every row one attribute.
    std::map<unsigned, std::vector<const TypeCatalogRow *>> byType;
    // The pointers lead into ARows, which outlives them; row order is kept, so attributes stay in
    // the statement's order.
    for (const TypeCatalogRow &row : ARows)
        byType[row.oid].push_back(&row);
    std::map<unsigned, std::shared_ptr<const TypeShape>> out;
    std::function<std::shared_ptr<const TypeShape>(unsigned, int, int)> shapeOf =
        [&](unsigned AOid, int ATypeModifier, int ADepth) -> std::shared_ptr<const TypeShape> {
        // Only shapes without a modifier are looked up here, as the map is keyed by OID alone.
        if (ATypeModifier < 0)
            if (auto done = out.find(AOid); done != out.end())
                return done->second;
        const auto rows = byType.find(AOid);
        // A type that contains itself is not in the map until it is finished, so the depth bound
        // is what stops the descent: at depth 33 it becomes a scalar.
        if (rows == byType.end() || ADepth > 32) {
            if (std::shared_ptr<const TypeShape> builtin = builtinTypeShape(AOid))
                return builtin;
            return scalarShape(AOid, ATypeModifier);
        }
        const TypeCatalogRow &type = *rows->second.front();
        std::shared_ptr<TypeShape> shape;
        // Tested before the array case because a domain over an array has array_out as its output
        // function too. The base shape is copied, not shared, since the domain's own OID and name
        // are written over it below.
        if (type.typtype == 'd') {
            // A domain reads and writes as its base type; values are sent as the domain.
            shape = std::make_shared<TypeShape>(*shapeOf(type.baseType, -1, ADepth + 1));
        } else if (type.isArray && type.element != 0) {
            shape = std::make_shared<TypeShape>();
            shape->kind = TypeShape::Kind::Array;
            shape->element = shapeOf(type.element, -1, ADepth + 1);
            // The delimiter belongs to the element type, so it is read from the element's row, not
            // from the array's.
            const auto element = byType.find(type.element);
            shape->delimiter = element != byType.end() ? element->second.front()->delimiter
                               : type.element == kBoxOid ? QLatin1Char(';')
                                                         : QLatin1Char(',');
        } else if (type.typtype == 'c') {
            shape = std::make_shared<TypeShape>();
            shape->kind = TypeShape::Kind::Row;
            // A composite without columns has a single row with attnum 0 and becomes a row shape
            // with no attributes.
            for (const TypeCatalogRow *row : rows->second)
                if (row->attnum > 0)
                    shape->attributes.push_back({row->attname, shapeOf(row->atttypid, row->atttypmod, ADepth + 1)});
        } else {
            shape = std::make_shared<TypeShape>();
        }
        // A domain keeps its base type's answer (copied above).
        if (type.typtype != 'd')
            shape->emptyIsValue = emptyTextIsValueOf(AOid, type.category);
        shape->typeOid = AOid;
        shape->typeModifier = ATypeModifier;
        shape->typeName = type.name;
        // A varchar(10) attribute arrives with modifier 14; stored under 1043, its shape would
        // answer for every other varchar.
        if (ATypeModifier < 0)
            out[AOid] = shape;
        return shape;
    };
    // Types already reached through an earlier one return at once from the map.
    for (const auto &type : byType)
        shapeOf(type.first, -1, 0);
    return out;
}

const void *TypeShapeCache::key()
{
    // Only the address matters: it is unique in the program and stays the same for its whole run.
    static const char tag = 0;
    return &tag;
}

} // namespace db

#pragma once
// The OIDs of the server's built-in types that the layer names in its own statements: as the
// types of parameters it sends, and in catalog statements that ask what a type is made of.
// Built-in OIDs are fixed by the server (pg_type.dat) and the same in every database.
namespace db::TypeOid {

// Parameter types.
inline constexpr unsigned Text = 25;
inline constexpr unsigned Oid = 26;
inline constexpr unsigned Tid = 27; // a row's address (ctid)
inline constexpr unsigned Xid = 28; // a row version's writer (xmin)
inline constexpr unsigned Int2Array = 1005;
inline constexpr unsigned OidArray = 1028;

// Floating point: their NaNs differ in bits the text does not show.
inline constexpr unsigned Float4 = 700;
inline constexpr unsigned Float8 = 701;

// Types whose text names catalog objects as the search path finds them, and their arrays
// (regnamespace and regrole name no schema, and are not among them).
inline constexpr unsigned RegProc = 24;
inline constexpr unsigned RegProcedure = 2202;
inline constexpr unsigned RegOper = 2203;
inline constexpr unsigned RegOperator = 2204;
inline constexpr unsigned RegClass = 2205;
inline constexpr unsigned RegType = 2206;
inline constexpr unsigned RegConfig = 3734;
inline constexpr unsigned RegDictionary = 3769;
inline constexpr unsigned RegCollation = 4191;
inline constexpr unsigned RegProcArray = 1008;
inline constexpr unsigned RegProcedureArray = 2207;
inline constexpr unsigned RegOperArray = 2208;
inline constexpr unsigned RegOperatorArray = 2209;
inline constexpr unsigned RegClassArray = 2210;
inline constexpr unsigned RegTypeArray = 2211;
inline constexpr unsigned RegConfigArray = 3735;
inline constexpr unsigned RegDictionaryArray = 3770;
inline constexpr unsigned RegCollationArray = 4192;
// Money, whose text follows lc_monetary.
inline constexpr unsigned Money = 790;
inline constexpr unsigned MoneyArray = 791;

// The pseudo-types whose operator classes serve every array, composite, enum, range and
// multirange type.
inline constexpr unsigned AnyArray = 2277;
inline constexpr unsigned Record = 2249;
inline constexpr unsigned AnyEnum = 3500;
inline constexpr unsigned AnyRange = 3831;
inline constexpr unsigned AnyMultirange = 4537;

// Types whose text the server reads by another setting than the ones a value was written
// under (xml by xmloption), or does not read at all (the planner's statistics and trees).
inline constexpr unsigned Xml = 142;
inline constexpr unsigned PgNodeTree = 194;
inline constexpr unsigned PgNdistinct = 3361;
inline constexpr unsigned PgDependencies = 3402;
inline constexpr unsigned PgMcvList = 5017;

// The first OID of an object the user made (FirstNormalObjectId): below it, the system's own.
inline constexpr unsigned FirstUserObject = 16384;

} // namespace db::TypeOid

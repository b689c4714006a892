/*
 * Reads routines and user-made types from the PostgreSQL catalogs and turns them into editable
 * source, script text, DROP statements and blank templates. An object is read either alone or in a
 * block, where one statement fetches many objects and packs their details as JSON; both ways fill
 * the same TRoutineDef or TTypeDef, and TFacts gives the text builders one shape for either.
 * Result columns are read by position, so a change to a SELECT list has to be matched in its row
 * reader and text builder. A definition is loaded first and then handed to the line builders, and
 * TypeSourceLines queries for details the load left out. Source text closes with a ";" on a line
 * of its own, the mark SplitSourceStatements cuts at.
 */
#include "editors/source_def.h"

#include "core/kdsqltoken.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "editors/catalog_lookup.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <functional>

namespace {

// ---- the statements of the source editor ------------------------------------------------

// The routine columns: oid, schema, name, kind, definition, schema and name as quoted by
// the server, and the object the routine is an internal part of (whether it is a type, its
// name), then the FROM part (kRoutineFrom). %1 is the kind expression.
const char *const kRoutineColumns =
    "SELECT p.oid, n.nspname, p.proname, %1 AS kind, "
    "CASE WHEN %1 <> 'a' THEN pg_get_functiondef(p.oid) END, quote_ident(n.nspname), quote_ident(p.proname), "
    "i.is_type, i.owner ";
// The lateral part yields at most one internal dependency per routine, and ORDER BY 1 DESC puts a
// type ahead of another kind of owner. Being a LEFT JOIN ON true, it keeps routines that belong to
// nothing, with NULL in both columns. The format and pg_describe_object branches give the owner's
// name as readable text.
const char *const kRoutineFrom =
    "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
    "LEFT JOIN LATERAL (SELECT d.refclassid = 'pg_type'::regclass AS is_type, "
    "  CASE WHEN d.refclassid = 'pg_type'::regclass THEN format('%I.%I', tn.nspname, t.typname) "
    "  ELSE pg_describe_object(d.refclassid, d.refobjid, d.refobjsubid) END AS owner "
    "  FROM pg_depend d LEFT JOIN pg_type t ON d.refclassid = 'pg_type'::regclass AND t.oid = d.refobjid "
    "  LEFT JOIN pg_namespace tn ON tn.oid = t.typnamespace "
    "  WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND d.deptype = 'i' "
    "  ORDER BY 1 DESC LIMIT 1) i ON true ";
const char *const kRoutineByOid = "WHERE p.oid = :OID";
// Without an OID the name may match several overloads; the one whose identity arguments sort first
// is taken, so repeated reads give the same routine. With :PROC 't' the comparison lets only
// procedures through, with 'f' everything else, aggregates and window functions included.
const char *const kRoutineByName =
    "WHERE n.nspname = :SCHEMA AND p.proname = :NAME AND (%1 = 'p') = (:PROC = 't') "
    "ORDER BY pg_get_function_identity_arguments(p.oid), p.oid LIMIT 1";
// An aggregate's parts: the server writes no text for it. Functions and operators come
// with their schemas ("pg_catalog" ones are written bare), types as format_type writes them.
// The columns stand on the aggregate "a", its function "p" and that function's schema "n".
#define AGGREGATE_FUNCTION(column) \
    "(SELECT CASE WHEN fn.nspname = 'pg_catalog' THEN quote_ident(fp.proname) " \
    "  ELSE quote_ident(fn.nspname) || '.' || quote_ident(fp.proname) END " \
    "  FROM pg_proc fp JOIN pg_namespace fn ON fn.oid = fp.pronamespace WHERE fp.oid = a." column ")"
// AggregateLines reads these 24 columns by index, 0 (aggkind) to 23 (quoted name), so a column
// added in the middle shifts all later ones. A support function that is not set has OID 0, finds
// no pg_proc row and comes out as NULL. Inside the sort operator's subquery "n" is the operator's
// schema and hides the outer "n", which is the aggregate's.
#define AGGREGATE_COLUMNS \
    "a.aggkind, pg_get_function_arguments(a.aggfnoid), " \
    AGGREGATE_FUNCTION("aggtransfn") ", format_type(a.aggtranstype, NULL), a.aggtransspace, " \
    AGGREGATE_FUNCTION("aggfinalfn") ", a.aggfinalextra, a.aggfinalmodify, " \
    AGGREGATE_FUNCTION("aggcombinefn") ", " AGGREGATE_FUNCTION("aggserialfn") ", " \
    AGGREGATE_FUNCTION("aggdeserialfn") ", a.agginitval, " \
    AGGREGATE_FUNCTION("aggmtransfn") ", " AGGREGATE_FUNCTION("aggminvtransfn") ", " \
    "CASE WHEN a.aggmtranstype <> 0 THEN format_type(a.aggmtranstype, NULL) END, a.aggmtransspace, " \
    AGGREGATE_FUNCTION("aggmfinalfn") ", a.aggmfinalextra, a.aggmfinalmodify, a.aggminitval, " \
    "(SELECT CASE WHEN n.nspname = 'pg_catalog' THEN o.oprname " \
    "  ELSE 'OPERATOR(' || quote_ident(n.nspname) || '.' || o.oprname || ')' END " \
    "  FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace WHERE o.oid = a.aggsortop), " \
    "p.proparallel, quote_ident(n.nspname), quote_ident(p.proname)"
const char *const kAggregate =
    "SELECT " AGGREGATE_COLUMNS " "
    "FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE a.aggfnoid = :OID";

// The routines of a block: after the columns of kRoutineColumns, the arguments
// as FunctionArgsSQL reads them (types, modes, names, each joined with CR LF) with the schema,
// name and display name of each argument type (a JSON array of [oid, schema, name, display
// name]), what the script's trailer reads (owner, comment, kind), and an
// aggregate's parts (a JSON array of the columns of kAggregate). %1 is the kind expression.
const char *const kRoutineBlock =
    ", CASE WHEN p.proallargtypes IS NULL THEN array_to_string(p.proargtypes, chr(13) || chr(10)) "
    "  ELSE array_to_string(p.proallargtypes, chr(13) || chr(10)) END, "
    "CASE WHEN p.proargmodes IS NULL THEN '' ELSE array_to_string(p.proargmodes, chr(13) || chr(10)) END, "
    "CASE WHEN p.proargnames IS NULL THEN '' ELSE array_to_string(p.proargnames, chr(13) || chr(10)) END, "
    "(SELECT json_agg(json_build_array(at.oid::text, atn.nspname, at.typname, format_type(at.oid, NULL))) "
    "  FROM pg_type at LEFT JOIN pg_namespace atn ON atn.oid = at.typnamespace "
    "  WHERE at.oid = ANY (COALESCE(p.proallargtypes, p.proargtypes::oid[]))), "
    "pg_get_userbyid(p.proowner), obj_description(p.oid, 'pg_proc'), %1, "
    "CASE WHEN %1 = 'a' THEN (SELECT json_build_array(" AGGREGATE_COLUMNS ") "
    "  FROM pg_aggregate a WHERE a.aggfnoid = p.oid) END ";
#undef AGGREGATE_COLUMNS
#undef AGGREGATE_FUNCTION

// Lists the overloads of one name, with no filter on the kind of routine; ordering by OID keeps
// the result stable between calls.
const char *const kRoutineOids =
    "SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE n.nspname = :SCHEMA AND p.proname = :NAME ORDER BY p.oid";

// Fourteen columns, read by index in the range branch of TypeSourceLines. Column 6 tells whether
// the range's collation differs from its subtype's own. Column 13 casts rngcanonical to oid
// because a regproc prints as a function name, while LoadRoutineDef needs the number.
#define RANGE_COLUMNS \
    "st.typname, stn.nspname, opc.opcname, opcn.nspname, co.collname, con.nspname, " \
    "r.rngcollation <> 0 AND r.rngcollation <> st.typcollation, " \
    "cp.proname, cpn.nspname, dp.proname, dpn.nspname, mt.typname, mtn.nspname, r.rngcanonical::oid "
// The subtype is joined strictly since a range cannot exist without one. The other parts are
// optional and hold 0 when unset, so they need LEFT JOINs: an inner join there would lose, for
// example, each range without a canonical function.
#define RANGE_FROM \
    "FROM pg_range r JOIN pg_type st ON st.oid = r.rngsubtype JOIN pg_namespace stn ON stn.oid = st.typnamespace " \
    "LEFT JOIN pg_opclass opc ON opc.oid = r.rngsubopc LEFT JOIN pg_namespace opcn ON opcn.oid = opc.opcnamespace " \
    "LEFT JOIN pg_collation co ON co.oid = r.rngcollation LEFT JOIN pg_namespace con ON con.oid = co.collnamespace " \
    "LEFT JOIN pg_proc cp ON cp.oid = r.rngcanonical LEFT JOIN pg_namespace cpn ON cpn.oid = cp.pronamespace " \
    "LEFT JOIN pg_proc dp ON dp.oid = r.rngsubdiff LEFT JOIN pg_namespace dpn ON dpn.oid = dp.pronamespace " \
    "LEFT JOIN pg_type mt ON mt.oid = r.rngmultitypid LEFT JOIN pg_namespace mtn ON mtn.oid = mt.typnamespace "
const char *const kRange = "SELECT " RANGE_COLUMNS RANGE_FROM "WHERE r.rngtypid = :OID";

// The types of the source editor: composite, enum, range, shell and the base types users made.
#define TYPE_OF_SOURCE_EDITOR \
    "(C.relkind = 'c' OR T.typtype IN ('e', 'r', 'p') " \
    "  OR (T.typtype = 'b' AND T.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X'))) "

// A table's row type is also a pg_type row with typtype 'c', but its pg_class row has another
// relkind, so testing relkind 'c' keeps only types made with CREATE TYPE AS. The join to pg_class
// is a LEFT JOIN because enums, ranges and base types have typrelid 0.
const char *const kTypeKind =
    "SELECT T.oid, T.typtype, obj_description(T.oid, 'pg_type'), T.typacl IS NOT NULL, pg_get_userbyid(T.typowner) "
    "FROM pg_type T LEFT JOIN pg_namespace N ON T.typnamespace = N.oid "
    "LEFT JOIN pg_class C ON T.typrelid = C.oid "
    "WHERE " TYPE_OF_SOURCE_EDITOR
    "AND N.nspname = :SCHEMA AND T.typname = :OBJNAME";

// The same facts of a block of types, with the USAGE grants (as kTypeAcl reads them) and the
// detail of each kind (a composite type's attributes as kCompositeAttributes reads them, enum
// labels, range and base type facts) as JSON arrays; %1 is the condition of the block's keys,
// %2 and %3 the columns and joins of a base type's facts.
const char *const kTypeBlock =
    "SELECT T.oid, T.typtype, obj_description(T.oid, 'pg_type'), T.typacl IS NOT NULL, pg_get_userbyid(T.typowner), "
    "N.nspname, T.typname, "
    "(SELECT json_agg(json_build_array(A.attname, format_type(A.atttypid, NULL), A.atttypmod, "
    "   col_description(C.oid, A.attnum), "
    "   CASE WHEN A.attcollation <> 0 AND A.attcollation <> AT.typcollation THEN CO.collname END, CN.nspname) "
    "   ORDER BY A.attnum) "
    " FROM pg_attribute A JOIN pg_type AT ON AT.oid = A.atttypid "
    " LEFT JOIN pg_collation CO ON CO.oid = A.attcollation LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace "
    " WHERE C.relkind = 'c' AND A.attrelid = C.oid AND A.attnum > 0 AND NOT A.attisdropped), "
    "(SELECT json_agg(json_build_array(a.grantee = 0, pg_get_userbyid(a.grantee), a.is_grantable) "
    "   ORDER BY a.grantee = 0, pg_get_userbyid(a.grantee)) "
    " FROM aclexplode(T.typacl) a WHERE a.privilege_type = 'USAGE'), "
    "(SELECT json_agg(e.enumlabel ORDER BY e.enumsortorder) FROM pg_enum e WHERE e.enumtypid = T.oid), "
    "(SELECT json_build_array(" RANGE_COLUMNS ") " RANGE_FROM "WHERE r.rngtypid = T.oid), "
    "CASE WHEN T.typtype = 'b' THEN json_build_array(%2) END "
    "FROM pg_type T LEFT JOIN pg_namespace N ON T.typnamespace = N.oid "
    "LEFT JOIN pg_class C ON T.typrelid = C.oid %3"
    "WHERE " TYPE_OF_SOURCE_EDITOR "AND %1";
#undef TYPE_OF_SOURCE_EDITOR
#undef RANGE_COLUMNS
#undef RANGE_FROM

// The type name is asked for without its modifier, which follows as the raw atttypmod for
// FormatDataType to apply. System columns (attnum below 1) and dropped attributes, which stay in
// pg_attribute, are filtered out. A collation is returned only where it differs from the attribute
// type's default.
const char *const kCompositeAttributes =
    "SELECT A.attname, format_type(A.atttypid, NULL), A.atttypmod, col_description(C.oid, A.attnum), "
    "CASE WHEN A.attcollation <> 0 AND A.attcollation <> AT.typcollation THEN CO.collname END, CN.nspname "
    "FROM pg_type T JOIN pg_class C ON C.oid = T.typrelid "
    "JOIN pg_attribute A ON A.attrelid = C.oid JOIN pg_type AT ON AT.oid = A.atttypid "
    "LEFT JOIN pg_collation CO ON CO.oid = A.attcollation LEFT JOIN pg_namespace CN ON CN.oid = CO.collnamespace "
    "WHERE T.oid = :OID AND C.relkind = 'c' AND A.attnum > 0 AND NOT A.attisdropped ORDER BY A.attnum";

// Grantee 0 stands for PUBLIC and is no role, so the first column has to be tested before the name
// is used. Since false sorts before true, named roles come first and PUBLIC last; kTypeBlock uses
// the same order.
const char *const kTypeAcl =
    "SELECT a.grantee = 0, pg_get_userbyid(a.grantee), a.is_grantable FROM pg_type T, aclexplode(T.typacl) a "
    "WHERE T.oid = :OID AND a.privilege_type = 'USAGE' ORDER BY 1, 2";

// The order comes from enumsortorder and not from the OID, because a label added later with BEFORE
// or AFTER can belong in the middle of the list.
const char *const kEnumLabels = "SELECT enumlabel FROM pg_enum WHERE enumtypid = :OID ORDER BY enumsortorder";



// The support functions of a base type, in the order of its text.
const char *const kBaseFunctions[] = {"typinput", "typoutput", "typreceive", "typsend",
                                      "typmodin", "typmodout", "typanalyze"};
// Runs parallel to kBaseFunctions: the same index picks the catalog column and its keyword, so
// both arrays must keep the same length and order. INPUT carries no leading comma because it opens
// the list; a base type cannot exist without an input function.
const char *const kBaseFunctionWords[] = {"    INPUT = ", "  , OUTPUT = ", "  , RECEIVE = ", "  , SEND = ",
                                          "  , TYPMOD_IN = ", "  , TYPMOD_OUT = ", "  , ANALYZE = "};

// The facts of a base type on the pg_type row "T": the columns (support functions and their
// schemas, then the type's own settings) and the joins they need.
void BaseTypeParts(QString &Columns, QString &Joins)
{
    Columns.clear();
    Joins.clear();
    // Each support function adds two columns, name and schema, so function i lands at 2*i and
    // 2*i+1: typreceive, i = 2, is read at 4 and 5. The number also makes the join aliases unique.
    // LEFT JOINs keep types that lack some of these functions.
    for (int i = 0; i < 7; ++i) {
        Columns += QStringLiteral("f%1.proname, fn%1.nspname, ").arg(i);
        Joins += QStringLiteral("LEFT JOIN pg_proc f%1 ON f%1.oid = T.%2 "
                                "LEFT JOIN pg_namespace fn%1 ON fn%1.oid = f%1.pronamespace ")
                     .arg(i)
                     .arg(QLatin1String(kBaseFunctions[i]));
    }
    // These twelve columns follow the fourteen of the functions, so typlen stands at 14 and
    // typcollation at 25. TypeSourceLines counts from 14 and wants at least 26 facts.
    Columns += QStringLiteral("T.typlen, T.typbyval, T.typalign, T.typstorage, T.typcategory, T.typispreferred, "
                              "T.typdefault, T.typelem, et.typname, etn.nspname, T.typdelim, T.typcollation ");
    Joins += QStringLiteral("LEFT JOIN pg_type et ON et.oid = T.typelem "
                            "LEFT JOIN pg_namespace etn ON etn.oid = et.typnamespace ");
}

QString BaseTypeSql()
{
    QString columns, joins;
    BaseTypeParts(columns, joins);
    return QStringLiteral("SELECT ") + columns + QStringLiteral("FROM pg_type T ") + joins + QStringLiteral("WHERE T.oid = :OID");
}

// The columns of a row as texts (nullopt for NULL), the shape the type texts read their
// details in whether they come from a query or from a block's JSON.
using TFacts = QList<std::optional<QString>>;
// NULL is kept apart from an empty text, which the builders need: an aggregate's initial condition
// or a type's default may be an empty string, and that is different from having none.
TFacts RowFacts(db::Query *q)
{
    TFacts r;
    for (int i = 0; i < q->fieldCount(); ++i)
        r << (q->field(i).isNull() ? std::nullopt : std::optional<QString>(q->field(i).asString()));
    return r;
}
// Gives the same texts as RowFacts for the values of a JSON array: a boolean becomes "t" or "f", a
// number its digits, and JSON null becomes nullopt. The text builders can therefore test flags the
// same way for both sources. An empty array, as from JSON that does not parse, gives an empty
// list.
TFacts JsonFacts(const QJsonArray &a)
{
    TFacts r;
    for (const QJsonValue &v : a)
        r << (v.isNull() ? std::nullopt
                         : std::optional<QString>(v.isBool() ? QString(v.toBool() ? u't' : u'f') : v.toVariant().toString()));
    return r;
}

QString Q(const QString &s)
{
    return QuoteIdentifier(s);
}

// For an empty text the result is a null QChar, which equals none of the kind letters tested in
// the builders, so a missing kind takes no branch.
QChar FirstChar(const QString &s)
{
    return s.isEmpty() ? QChar() : s.at(0);
}

bool IsTrue(const db::Field &f)
{
    return CatalogTrue(f.asString());
}

// A name of another object in a type's text: objects of pg_catalog bare, others with the
// schema prefix of the text's mode.
QString OtherName(const TTypeTextContext &c, const QString &schema, const QString &name)
{
    // An empty schema, as left by a LEFT JOIN that found nothing, is also written without a
    // prefix. A subtype "int4" of pg_catalog thus stays bare, while a function of another schema
    // gets whatever prefix the text's mode calls for.
    if (schema.isEmpty() || schema == QLatin1String("pg_catalog"))
        return Q(name);
    return SchemaPrefixFor(c.Mode, schema, c.LoginSchema) + Q(name);
}


} // namespace

QString SourceKindName(TSourceKind Kind)
{
    switch (Kind) {
    case TSourceKind::Function: return QStringLiteral("FUNCTION");
    case TSourceKind::Procedure: return QStringLiteral("PROCEDURE");
    case TSourceKind::Type: return QStringLiteral("TYPE");
    }
    // Reached only with a value outside the enumeration; the caller then gets an empty text.
    return QString();
}

// BatchedTypeDef passes the code of Type, 55, as a plain number to the batch lookup, so the two
// places have to change together.
int SourceKindCode(TSourceKind Kind)
{
    switch (Kind) {
    case TSourceKind::Function: return 52;
    case TSourceKind::Procedure: return 51;
    case TSourceKind::Type: return 55;
    }
    return 0;
}

// ---- routines -------------------------------------------------------------------------------

namespace {

// The columns of kRoutineColumns on the current row: the routine without its definition's
// lines and its arguments.
TRoutineDef RoutineRow(db::Query *q)
{
    // Field 4, the definition, is left to the callers because they must see whether it is NULL:
    // that is how an aggregate, which pg_get_functiondef refuses, is told from a routine with a
    // text of its own.
    TRoutineDef d;
    d.Oid = q->field(0).asString().toUInt();
    d.Schema = q->field(1).asString();
    d.Name = q->field(2).asString();
    d.ProKind = FirstChar(q->field(3).asString());
    d.QuotedSchema = q->field(5).asString();
    d.QuotedName = q->field(6).asString();
    d.PartOfType = q->field(7).asString() == QLatin1String("t");
    d.PartOf = q->field(8).asString();
    return d;
}

// The definition's lines from pg_get_functiondef's text, without blank lines at the end.
void SetRoutineDefinition(TRoutineDef &d, const QString &Text)
{
    // Lines cut between tokens: the body's line breaks keep their bytes (prosrc is compared
    // byte for byte), whatever line ends a script file is written with.
    d.Definition = SqlTextLines(Text);
    // The server's text ends with a line break, which leaves an empty last line after the split.
    // Without this loop the ";" that RoutineSourceLines appends would stand below a gap. A text of
    // blanks only ends up as an empty list.
    while (!d.Definition.isEmpty() && TrimBlanks(d.Definition.last()).isEmpty())
        d.Definition.removeLast();
}

// CREATE OR REPLACE AGGREGATE from the columns of kAggregate.
QStringList AggregateLines(const TFacts &f)
{
    // Both readers accept an index past the end, so an empty fact list gives empty texts and no
    // failure. text() cannot tell NULL from an empty string; where that matters, as for the
    // initial conditions, isNull() has to be asked as well.
    auto text = [&](int i) { return i < f.size() && f.at(i) ? *f.at(i) : QString(); };
    auto isNull = [&](int i) { return i >= f.size() || !f.at(i); };
    auto isTrue = [&](int i) { return CatalogTrue(text(i)); };
    const QChar kind = FirstChar(text(0));
    QStringList parts;
    auto add = [&](const QString &part) { parts << part; };
    add(QStringLiteral("SFUNC = ") + text(2));
    add(QStringLiteral("STYPE = ") + text(3));
    if (text(4) != QLatin1String("0") && !text(4).isEmpty())
        add(QStringLiteral("SSPACE = ") + text(4));
    // The final function's modify mode written only where it is not the kind's default.
    auto modify = [&](const QString &word, const QString &mode) {
        // A normal aggregate (kind "n") defaults to a read-only final function, the ordered-set
        // kinds to read-write. So kind "n" with mode "s" writes FINALFUNC_MODIFY = SHAREABLE,
        // while kind "n" with "r", or kind "o" with "w", writes nothing. The moving final function
        // follows the same defaults.
        const QString normal = kind == u'n' ? QStringLiteral("r") : QStringLiteral("w");
        static const QHash<QString, QString> names = {
            {"r", "READ_ONLY"}, {"s", "SHAREABLE"}, {"w", "READ_WRITE"}};
        if (mode != normal && names.contains(mode))
            add(word + QStringLiteral(" = ") + names.value(mode));
    };
    if (!text(5).isEmpty()) {
        add(QStringLiteral("FINALFUNC = ") + text(5));
        if (isTrue(6))
            add(QStringLiteral("FINALFUNC_EXTRA"));
        modify(QStringLiteral("FINALFUNC_MODIFY"), text(7));
    }
    if (!text(8).isEmpty())
        add(QStringLiteral("COMBINEFUNC = ") + text(8));
    if (!text(9).isEmpty())
        add(QStringLiteral("SERIALFUNC = ") + text(9));
    if (!text(10).isEmpty())
        add(QStringLiteral("DESERIALFUNC = ") + text(10));
    // Tested for NULL and not for emptiness: INITCOND = '' is a real start value, for example for
    // a text state, and dropping it would start the aggregate from NULL.
    if (!isNull(11))
        add(QStringLiteral("INITCOND = ") + QuoteLiteral(text(11)));
    // The moving-aggregate options form one group. The server accepts MSFUNC, MINVFUNC and MSTYPE
    // only together, so the last two are written without a test of their own once a moving
    // transition function exists.
    if (!text(12).isEmpty()) {
        add(QStringLiteral("MSFUNC = ") + text(12));
        add(QStringLiteral("MINVFUNC = ") + text(13));
        add(QStringLiteral("MSTYPE = ") + text(14));
        if (text(15) != QLatin1String("0") && !text(15).isEmpty())
            add(QStringLiteral("MSSPACE = ") + text(15));
        if (!text(16).isEmpty()) {
            add(QStringLiteral("MFINALFUNC = ") + text(16));
            if (isTrue(17))
                add(QStringLiteral("MFINALFUNC_EXTRA"));
            modify(QStringLiteral("MFINALFUNC_MODIFY"), text(18));
        }
        if (!isNull(19))
            add(QStringLiteral("MINITCOND = ") + QuoteLiteral(text(19)));
    }
    if (!text(20).isEmpty())
        add(QStringLiteral("SORTOP = ") + text(20));
    // The remaining value, "u" for unsafe, is what CREATE AGGREGATE assumes, so no clause is
    // written for it.
    if (text(21) == QLatin1String("s"))
        add(QStringLiteral("PARALLEL = SAFE"));
    else if (text(21) == QLatin1String("r"))
        add(QStringLiteral("PARALLEL = RESTRICTED"));
    // An ordinary ordered-set aggregate needs no such word: the ORDER BY inside its argument text
    // already marks it. A hypothetical-set aggregate has the same argument form and would be
    // recreated as the ordinary kind without this option.
    if (kind == u'h')
        add(QStringLiteral("HYPOTHETICAL"));
    QStringList lines;
    // RoutineSourceLines recognises this opening literally, the words, then the server-quoted
    // schema, a dot and the quoted name, in order to exchange the schema for a script's prefix. A
    // change of wording or spacing here would stop that replacement.
    lines << QStringLiteral("CREATE OR REPLACE AGGREGATE ") + text(22) + u'.' + text(23) + u'(' + text(1) + QStringLiteral(") (");
    // The parts carry no punctuation; each line but the last gets a comma here. With SFUNC, STYPE
    // and INITCOND present, the first two lines end in a comma and INITCOND does not, whichever
    // optional parts were skipped.
    for (qsizetype i = 0; i < parts.size(); ++i)
        lines << QStringLiteral("    ") + parts.at(i) + (i + 1 < parts.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral(")");
    return lines;
}

// A row of the routine block: the routine as LoadRoutineDef reads it, with what the
// script's trailer reads.
TRoutineDef RoutineBlockRow(db::Query *q)
{
    TRoutineDef d = RoutineRow(q);
    // Field 4 is NULL for aggregates, whose parts then come from the JSON array in field 16, in
    // the column order of kAggregate. Fields 0 to 8 are the shared routine columns and 9 to 16
    // those added by kRoutineBlock.
    if (!q->field(4).isNull())
        SetRoutineDefinition(d, q->field(4).asString());
    else if (d.ProKind == u'a')
        d.Definition = AggregateLines(JsonFacts(QJsonDocument::fromJson(q->field(16).asString().toUtf8()).array()));
    // The arguments as GetFunctionArgs reads them: the types found by their OID.
    FncArgArray args = ParseFunctionArgs(q->field(9).asString(), q->field(10).asString(), q->field(11).asString());
    // The JSON names each argument type once, however often the routine uses it, so the rows are
    // indexed by OID. For f(integer, integer) there is a single entry under 23, and it fills both
    // arguments in the loop below.
    QHash<quint32, QJsonArray> types;
    for (const QJsonValue &v : QJsonDocument::fromJson(q->field(12).asString().toUtf8()).array()) {
        const QJsonArray t = v.toArray();
        types.insert(t.at(0).toString().toUInt(), t);
    }
    for (TFuncArgument &a : args) {
        const auto it = types.constFind(a.intOid);
        // An argument whose type is not in the JSON keeps the names ParseFunctionArgs gave it, and
        // the rest of the list is still filled.
        if (it == types.constEnd())
            continue;
        a.strSchema = it->at(1).toString();
        a.strTypeNaOri = it->at(2).toString();
        a.strTypeNaCon = it->at(3).toString();
    }
    d.ArgList = FormatFunctionArgs(args, 5);
    // Owner, comment and kind are set only on this path. The flag lets a reader of the definition
    // tell a block row, where an empty comment is an answer, from one filled by LoadRoutineDef,
    // which does not read them.
    d.HasTrailerFacts = true;
    d.Owner = q->field(13).asString();
    d.Comment = q->field(14).asString();
    d.TrailerKind = q->field(15).asString();
    return d;
}

// The routines of a block read together, by OID; items without an OID are left to the
// one-object read.
QHash<QString, TRoutineDef> RoutineBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    QHash<QString, TRoutineDef> defs;
    QStringList oids;
    for (const TScriptBatchItem &i : Items)
        if (i.Oid != 0)
            oids << QString::number(i.Oid);
    // A block made up only of items without an OID ends here with an empty result and runs no
    // statement.
    if (oids.isEmpty())
        return defs;
    const QString kind = RoutineKindSQL(Conn->DBVer(), QStringLiteral("p"));
    const std::unique_ptr<db::Query> q = OpenCatalogRows(
        Conn,
        QString::fromLatin1(kRoutineColumns).arg(kind) + QString::fromLatin1(kRoutineBlock).arg(kind)
            + QLatin1String(kRoutineFrom) + QStringLiteral("WHERE ") + CatalogBatchOidCondition(QStringLiteral("p.oid")),
        {CatalogBatchOids(oids)});
    // The OID is part of the key, so overloads of one name get separate entries. Schema, empty
    // middle part, name and OID are the same four parts BatchedRoutineDef asks with. A routine
    // that no longer exists returns no row and has no entry.
    for (; !q->eof(); q->next()) {
        const TRoutineDef d = RoutineBlockRow(q.get());
        defs.insert(TScriptBatch::Key(d.Schema, QString(), d.Name, d.Oid), d);
    }
    q->close();
    return defs;
}

} // namespace

// Finds the routine by OID when one is given, else by schema, name and the Procedure flag. Def is
// assigned only at the very end, so a false result leaves the caller's value as it was.
bool LoadRoutineDef(TkdConnForm *Conn, quint32 Oid, const QString &Schema, const QString &Name, bool Procedure,
                    TRoutineDef &Def)
{
    const QString kind = RoutineKindSQL(Conn->DBVer(), QStringLiteral("p"));
    const QString select = QString::fromLatin1(kRoutineColumns).arg(kind) + QLatin1String(kRoutineFrom);
    db::Query *q = Oid != 0
                       ? Conn->OpenSQL(select + QLatin1String(kRoutineByOid), {QString::number(Oid)})
                       : Conn->OpenSQL(select + QString::fromLatin1(kRoutineByName).arg(kind),
                                       {Schema, Name, Procedure ? QStringLiteral("t") : QStringLiteral("f")});
    if (q->eof()) {
        q->close();
        return false;
    }
    TRoutineDef d = RoutineRow(q);
    // The row's values are taken and the query closed before the next steps, since
    // AggregateDefinition opens a further query on the same connection.
    const bool hasDef = !q->field(4).isNull();
    const QString def = q->field(4).asString();
    q->close();
    // A routine may have been renamed or moved since the caller learned its OID; a different name
    // then counts as not found, so that the text of another object is not shown under the old
    // title. An empty schema or name skips its part of the check, which the canonical function
    // lookup in TypeSourceLines relies on.
    if (Oid != 0 && ((!Schema.isEmpty() && Schema != d.Schema) || (!Name.isEmpty() && Name != d.Name)))
        return false;
    if (hasDef)
        SetRoutineDefinition(d, def);
    else if (d.ProKind == u'a')
        d.Definition = AggregateDefinition(Conn, d.Oid);
    db::Query args(Conn->dbsMain());
    d.ArgList = RoutineIdentityTypes(d.Oid, args);
    Def = d;
    return true;
}

// Looks only in the block read. Without an OID overloads could not be told apart, so that case is
// refused at once. A lookup that gives no answer and one that answers "not there" both come back
// as false.
bool BatchedRoutineDef(TkdConnForm *Conn, int Code, quint32 Oid, const QString &Schema, const QString &Name,
                       TRoutineDef &Def)
{
    if (Oid == 0)
        return false;
    return CatalogBatchLookup<TRoutineDef>(Conn, Code, {Schema, QString(), Name, Oid}, Def, &RoutineBlock).value_or(false);
}

// Builds the text for one aggregate by its own query, through the same AggregateLines as the block
// read. An OID with no row in pg_aggregate gives an empty list.
QStringList AggregateDefinition(TkdConnForm *Conn, quint32 Oid)
{
    db::Query *q = Conn->OpenSQL(QString::fromLatin1(kAggregate), {QString::number(Oid)});
    if (q->eof()) {
        q->close();
        return {};
    }
    const TFacts facts = RowFacts(q);
    q->close();
    return AggregateLines(facts);
}

QList<quint32> RoutineOids(TkdConnForm *Conn, const QString &Schema, const QString &Name)
{
    QList<quint32> oids;
    db::Query *q = Conn->OpenSQL(QString::fromLatin1(kRoutineOids), {Schema, Name});
    for (; !q->eof(); q->next())
        oids << q->field(0).asString().toUInt();
    q->close();
    return oids;
}

// Returns the definition plus a closing ";" line; an empty definition gives just the ";". With
// Script set, the schema in the first line is replaced by SchemaPrefix: "CREATE OR REPLACE
// FUNCTION app.f(a integer)" with an empty prefix becomes "CREATE OR REPLACE FUNCTION f(a
// integer)". Def itself is not changed.
QStringList RoutineSourceLines(const TRoutineDef &Def, bool Script, const QString &SchemaPrefix)
{
    QStringList lines = Def.Definition;
    if (Script && !lines.isEmpty()) {
        for (const QString &word : {QStringLiteral("FUNCTION "), QStringLiteral("PROCEDURE "), QStringLiteral("AGGREGATE ")}) {
            const QString head = QStringLiteral("CREATE OR REPLACE ") + word;
            // The comparison uses the names as the server quoted them, because the server's
            // definition and AggregateLines both write them that way; names quoted by other rules
            // might not match. A first line that matches none of the three words stays as it is.
            // Window functions are covered by FUNCTION.
            const QString qualified = head + Def.QuotedSchema + u'.' + Def.QuotedName;
            QString &first = lines.first();
            if (first.startsWith(qualified)) {
                first = head + SchemaPrefix + Def.QuotedName + first.mid(qualified.size());
                break;
            }
        }
    }
    lines << QStringLiteral(";");
    return lines;
}

// Wraps the source so that the server does not check the body while the script runs; a function
// may then refer to tables or routines that the script creates further down.
QStringList RoutineScriptLines(const TRoutineDef &Def, const QString &SchemaPrefix)
{
    QStringList lines = RoutineSourceLines(Def, true, SchemaPrefix);
    // An aggregate has no body to check, so it needs no wrapping.
    if (Def.ProKind == u'a')
        return lines;
    // The two prepends run in reverse: the ";" goes in first and SET then lands above it. The
    // result reads SET, ";", the definition with its ";", RESET, ";", which splits into three
    // statements.
    lines.prepend(QStringLiteral(";"));
    lines.prepend(QStringLiteral("SET check_function_bodies = false"));
    lines << QStringLiteral("RESET check_function_bodies") << QStringLiteral(";");
    return lines;
}

// ArgList is inserted as it stands and must already be valid SQL; it is what picks one overload,
// as in DROP FUNCTION app.f(integer). Schema and name are quoted here and must come in unquoted.
// The schema is written in every case and no ";" is added.
QString RoutineDropStatement(QChar Kind, const QString &Schema, const QString &Name, const QString &ArgList,
                             bool Cascade)
{
    return QStringLiteral("DROP ") + RoutineKindWord(Kind) + u' ' + Q(Schema) + u'.' + Q(Name) + u'(' + ArgList + u')'
           + (Cascade ? QStringLiteral(" CASCADE") : QString());
}

// ---- types ----------------------------------------------------------------------------------

namespace {

// The first columns of kTypeKind and kTypeBlock: OID, kind, comment, access list, owner.
TTypeDef TypeKindRow(db::Query *q)
{
    // Both statements must begin with these five columns in this order. HasComment is kept beside
    // the text so that no comment and an empty one stay distinct.
    TTypeDef d;
    d.Oid = q->field(0).asString().toUInt();
    d.TypType = FirstChar(q->field(1).asString());
    d.HasComment = !q->field(2).isNull();
    d.Comment = q->field(2).asString();
    d.HasAcl = IsTrue(q->field(3));
    d.Owner = q->field(4).asString();
    return d;
}

} // namespace

// Tries the block read first and falls back to single queries. The fallback does not set
// HasDetail, so TypeSourceLines later reads attributes, labels or facts itself. Def is written
// only on success.
bool LoadTypeDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TTypeDef &Def)
{
    if (BatchedTypeDef(Conn, Schema, Name, Def))
        return true;
    db::Query *q = Conn->OpenSQL(QString::fromLatin1(kTypeKind), {Schema, Name});
    if (q->eof()) {
        q->close();
        return false;
    }
    TTypeDef d = TypeKindRow(q);
    q->close();
    // A NULL typacl means default rights and needs no query. An access list that exists but holds
    // no USAGE entry leaves UsageGrants empty with HasAcl set, which TypeOwnerAndAclLines turns
    // into REVOKEs with no GRANT after them. An empty grantee marks PUBLIC.
    if (d.HasAcl) {
        q = Conn->OpenSQL(QString::fromLatin1(kTypeAcl), {QString::number(d.Oid)});
        for (; !q->eof(); q->next())
            d.UsageGrants << TTypeDef::TGrant{IsTrue(q->field(0)) ? QString() : q->field(1).asString(), IsTrue(q->field(2))};
        q->close();
    }
    // Only the attributes that have a comment are recorded here, as pairs of name and text; the
    // attribute list itself is read when the source is built.
    if (d.TypType == u'c') {
        q = Conn->OpenSQL(QString::fromLatin1(kCompositeAttributes), {QString::number(d.Oid)});
        for (; !q->eof(); q->next())
            if (!q->field(3).isNull())
                d.AttributeComments << qMakePair(q->field(0).asString(), q->field(3).asString());
        q->close();
    }
    Def = d;
    return true;
}

namespace {

// One row of kTypeBlock as the facts LoadTypeDef and the composite text read one by one.
TTypeDef TypeBlockRow(db::Query *q)
{
    TTypeDef d = TypeKindRow(q);
    auto text = [](const QJsonValue &v) { return v.isNull() ? QString() : v.toVariant().toString(); };
    auto array = [&](int i) { return QJsonDocument::fromJson(q->field(i).asString().toUtf8()).array(); };
    // The flag means the detail has been read, even if it is empty: an enum without labels is then
    // written as such and not queried again. Shell types have no detail and keep it false.
    d.HasDetail = d.TypType == u'c' || d.TypType == u'e' || d.TypType == u'r';
    if (d.TypType == u'e')
        for (const QJsonValue &v : array(9))
            d.EnumLabels << text(v);
    if (d.TypType == u'r')
        d.Facts = JsonFacts(array(10));
    if (d.TypType == u'b') {
        d.HasDetail = true;
        d.Facts = JsonFacts(array(11));
    }
    if (d.TypType == u'c') {
        for (const QJsonValue &v : array(7)) {
            const QJsonArray a = v.toArray();
            TTypeDef::TAttribute at;
            at.Name = text(a.at(0));
            at.Type = text(a.at(1));
            // -1 is PostgreSQL's own value for "no modifier", so a value that is not a number is
            // treated as a plain type.
            at.TypMod = a.at(2).toInt(-1);
            at.HasCollation = !a.at(4).isNull();
            at.Collation = text(a.at(4));
            at.CollationSchema = text(a.at(5));
            d.Attributes << at;
            if (!a.at(3).isNull())
                d.AttributeComments << qMakePair(at.Name, text(a.at(3)));
        }
    }
    if (d.HasAcl)
        for (const QJsonValue &v : array(8)) {
            const QJsonArray a = v.toArray();
            d.UsageGrants << TTypeDef::TGrant{a.at(0).toBool() ? QString() : text(a.at(1)), a.at(2).toBool()};
        }
    return d;
}

QHash<QString, TTypeDef> TypeBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    // The three parts go into kTypeBlock through a single arg call, which replaces all place marks
    // in one pass. Chained calls would search the text already inserted for further marks.
    QString baseColumns, baseJoins;
    BaseTypeParts(baseColumns, baseJoins);
    return ReadCatalogBatchRows<TTypeDef>(
        Conn,
        QString::fromLatin1(kTypeBlock)
            .arg(CatalogBatchCondition(QStringLiteral("T.oid"), QStringLiteral("pg_type")), baseColumns, baseJoins),
        Items, &TypeBlockRow,
        [](db::Query *q, const TTypeDef &) { return TScriptBatch::Key(q->field(5).asString(), QString(), q->field(6).asString()); });
}

} // namespace

// Asks the block for schema and name with no OID, the same key TypeBlock stores its rows under; a
// type name is unique within its schema, so that is enough.
bool BatchedTypeDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TTypeDef &Def)
{
    return CatalogBatchLookup<TTypeDef>(Conn, 55, {Schema, QString(), Name}, Def, &TypeBlock).value_or(false);
}

// Width is measured on the quoted name, quotes included. "id" gets 28 blanks, so its type starts
// 34 characters into the line, after the indent of 4; a name of 29 or more characters gets a
// single blank. Last suppresses the comma, which the final attribute must not have.
QString CompositeAttributeLine(const QString &QuotedName, const QString &TypeText, bool Last)
{
    QString line = QStringLiteral("    ") + QuotedName;
    // The type stands in column 30 after the name's start; a longer name keeps one blank.
    line += QString(std::max<qsizetype>(1, 30 - QuotedName.size()), u' ');
    line += TypeText;
    if (!Last)
        line += u',';
    return line;
}

// Builds the text from Def and queries only what Def lacks. The first line holds nothing but
// CREATE TYPE and the name, which is by itself a valid shell type statement; the range branch uses
// it that way. The kind's branch adds the opening and the contents, and the closing lines after
// the switch are shared.
QStringList TypeSourceLines(TkdConnForm *Conn, const QString &Schema, const QString &Name, const TTypeDef &Def,
                            const TTypeTextContext &Context)
{
    QStringList lines;
    lines << QStringLiteral("CREATE TYPE ") + SchemaPrefixFor(Context.Mode, Schema, Context.LoginSchema) + Q(Name);
    const QString oid = QString::number(Def.Oid);
    auto ignoring = [&](const std::function<void()> &read) {
        // The detail of an enum, range or base type: an error keeps what was read.
        try {
            read();
        } catch (const std::exception &) {
        }
    };
    // The facts of a range or base type: from the block they were read in, or read now.
    auto facts = [&](const QString &Sql) {
        TFacts r = Def.Facts;
        if (!Def.HasDetail)
            ignoring([&] {
                db::Query *q = Conn->OpenSQL(Sql, {oid});
                if (!q->eof())
                    r = RowFacts(q);
                q->close();
            });
        return r;
    };
    switch (Def.TypType.unicode()) {
    case 'c': {
        lines << QStringLiteral("AS (");
        QList<TTypeDef::TAttribute> read = Def.Attributes;
        // Unlike the other kinds, a composite type is read without the error guard, so a failed
        // query reaches the caller. Field 3, the attribute's comment, is passed over because
        // comments are no part of CREATE TYPE.
        if (!Def.HasDetail) {
            read.clear();
            db::Query *q = Conn->OpenSQL(QString::fromLatin1(kCompositeAttributes), {oid});
            for (; !q->eof(); q->next())
                read << TTypeDef::TAttribute{q->field(0).asString(), q->field(1).asString(), q->field(2).asInteger(),
                                             !q->field(4).isNull(), q->field(4).asString(), q->field(5).asString()};
            q->close();
        }
        for (qsizetype i = 0; i < read.size(); ++i) {
            const TTypeDef::TAttribute &a = read.at(i);
            // Type and modifier arrive separately: an attribute declared varchar(20) comes as
            // "character varying" with modifier 24, the length plus 4.
            QString type = FormatDataType(a.Type, a.TypMod);
            if (a.HasCollation)
                type += QStringLiteral(" COLLATE ") + OtherName(Context, a.CollationSchema, a.Collation);
            lines << CompositeAttributeLine(Q(a.Name), type, i + 1 == read.size());
        }
        break;
    }
    case 'e': {
        lines << QStringLiteral("AS ENUM (");
        QStringList labels = Def.EnumLabels;
        if (!Def.HasDetail)
            ignoring([&] {
                db::Query *q = Conn->OpenSQL(QString::fromLatin1(kEnumLabels), {oid});
                for (; !q->eof(); q->next())
                    labels << q->field(0).asString();
                q->close();
            });
        for (qsizetype i = 0; i < labels.size(); ++i)
            lines << QStringLiteral("    ") + QuoteLiteral(labels.at(i)) + (i + 1 < labels.size() ? QStringLiteral(",") : QString());
        break;
    }
    case 'r': {
        lines << QStringLiteral("AS RANGE (");
        const TFacts r = facts(QString::fromLatin1(kRange));
        // Columns 0 to 12 are read below without a further check. With fewer facts, as after a
        // failed query, the branch stops here and the shared closing lines still follow. Column 13
        // has its own size test further down.
        if (r.size() < 13)
            break;
        auto v = [&](int i) { return r.at(i).value_or(QString()); };
        auto null = [&](int i) { return !r.at(i).has_value(); };
        auto yes = [&](int i) { return CatalogTrue(v(i)); };
        QStringList add;
        // SUBTYPE is the one mandatory part and therefore opens the list without a comma; each
        // optional clause brings its own, so leaving one out needs no repair of the others.
        add << QStringLiteral("    SUBTYPE = ") + OtherName(Context, v(1), v(0));
        if (!null(2))
            add << QStringLiteral("  , SUBTYPE_OPCLASS = ") + OtherName(Context, v(3), v(2));
        // The subtype's own collation is the default; "default" itself is a keyword.
        if (yes(6) && !null(4))
            add << QStringLiteral("  , COLLATION = ")
                       + (v(5) == QLatin1String("pg_catalog")
                              ? QuoteIdentifier(v(4), true)
                              : SchemaPrefixFor(Context.Mode, v(5), Context.LoginSchema) + QuoteIdentifier(v(4), true));
        if (!null(7))
            add << QStringLiteral("  , CANONICAL = ") + OtherName(Context, v(8), v(7));
        if (!null(9))
            add << QStringLiteral("  , SUBTYPE_DIFF = ") + OtherName(Context, v(10), v(9));
        // The multirange type the server made with the range, where it is not the name the
        // server gives by default ("range" replaced, else "_multirange" added).
        QString standard = Name;
        // The first occurrence counts: "intrange" becomes "intmultirange", and "span", which does
        // not contain the word, becomes "span_multirange". The clause is also written when the
        // name is the usual one but the multirange type lies in another schema.
        const qsizetype at = standard.indexOf(QLatin1String("range"));
        standard = at >= 0 ? standard.replace(at, 5, QStringLiteral("multirange")) : standard + QStringLiteral("_multirange");
        if (!null(11) && (v(11) != standard || v(12) != Schema))
            add << QStringLiteral("  , MULTIRANGE_TYPE_NAME = ") + OtherName(Context, v(12), v(11));
        lines << add;
        // A canonical function takes and returns the range type itself, so it can only be
        // made while the type is a shell: a script makes the shell type and the function
        // first, then the range type, as the server's own dump does. (The function's own
        // script, replayed after the type, replaces it with itself.)
        TRoutineDef canonical;
        // The function is found by the OID in column 13, with the name check left off. The new
        // list is the bare CREATE TYPE line, ";", the function with its own ";", and then the
        // range text collected so far, which still begins with the same CREATE TYPE line. This has
        // to happen before the closing bracket is added below the switch.
        if (Context.Mode == smText && !null(7) && r.size() > 13
            && LoadRoutineDef(Conn, v(13).toUInt(), QString(), QString(), false, canonical)
            && !canonical.Definition.isEmpty())
            lines = QStringList{lines.first(), QStringLiteral(";")}
                    + RoutineSourceLines(canonical, true, SchemaPrefixFor(smText, canonical.Schema, Context.LoginSchema))
                    + lines;
        break;
    }
    case 'b': {
        lines << QStringLiteral("(");
        const TFacts r = facts(BaseTypeSql());
        // Fourteen function columns and twelve settings make 26; with fewer, the indexes below
        // would run past the end.
        if (r.size() < 26)
            break;
        auto v = [&](int i) { return r.at(i).value_or(QString()); };
        auto null = [&](int i) { return !r.at(i).has_value(); };
        auto yes = [&](int i) { return CatalogTrue(v(i)); };
        QStringList add;
        for (int i = 0; i < 7; ++i)
            if (!v(2 * i).isEmpty())
                add << QLatin1String(kBaseFunctionWords[i]) + OtherName(Context, v(2 * i + 1), v(2 * i));
        const int b = 14;
        // typlen is written as the catalog holds it, so a type of variable length shows -1.
        add << QStringLiteral("  , INTERNALLENGTH = ") + v(b);
        if (yes(b + 1))
            add << QStringLiteral("  , PASSEDBYVALUE");
        // These translate the catalog's one-letter codes to the words CREATE TYPE takes. A letter
        // not listed leaves its clause out.
        static const QHash<QString, QString> align = {{"c", "char"}, {"s", "int2"}, {"i", "int4"}, {"d", "double"}};
        static const QHash<QString, QString> storage = {{"p", "plain"}, {"e", "external"}, {"m", "main"}, {"x", "extended"}};
        if (align.contains(v(b + 2)))
            add << QStringLiteral("  , ALIGNMENT = ") + align.value(v(b + 2));
        if (storage.contains(v(b + 3)))
            add << QStringLiteral("  , STORAGE = ") + storage.value(v(b + 3));
        add << QStringLiteral("  , CATEGORY = ") + QuoteLiteral(v(b + 4));
        add << (yes(b + 5) ? QStringLiteral("  , PREFERRED = TRUE") : QStringLiteral("  , PREFERRED = FALSE"));
        if (!null(b + 6))
            add << QStringLiteral("  , DEFAULT = ") + QuoteLiteral(v(b + 6));
        // typelem is 0 for a type without elements. The name is tested too, because the LEFT JOIN
        // gives NULL when the element type is not found.
        if (v(b + 7) != QLatin1String("0") && !null(b + 8))
            add << QStringLiteral("  , ELEMENT = ") + OtherName(Context, v(b + 9), v(b + 8));
        add << QStringLiteral("  , DELIMITER = ") + QuoteLiteral(v(b + 10));
        add << (v(b + 11) != QLatin1String("0") ? QStringLiteral("  , COLLATABLE = TRUE") : QStringLiteral("  , COLLATABLE = FALSE"));
        lines << add;
        break;
    }
    default:
        break;
    }
    // A shell type consists of the CREATE TYPE line alone and opened no bracket, so it gets none
    // to close, only the ";".
    if (Def.TypType != u'p')
        lines << QStringLiteral(")");
    lines << QStringLiteral(";");
    return lines;
}

// Returns the statements to run after CREATE TYPE, with fully qualified names whatever prefix the
// source used. Ownership comes first, so the REVOKE and GRANT lines apply to a type that already
// belongs to its final owner.
QStringList TypeOwnerAndAclLines(const TTypeDef &Def, const QString &Schema, const QString &Name)
{
    QStringList lines;
    if (!Def.Owner.isEmpty())
        lines << QStringLiteral("ALTER TYPE ") + Q(Schema) + u'.' + Q(Name) + QStringLiteral(" OWNER TO ") + Q(Def.Owner)
              << QStringLiteral(";");
    if (!Def.HasAcl)
        return lines; // the defaults, which a new type has as well
    const QString on = QStringLiteral("USAGE ON TYPE ") + Q(Schema) + u'.' + Q(Name);
    // A new type starts with USAGE for PUBLIC and for its owner. Both are taken away before the
    // recorded grants are replayed, so the result holds exactly the recorded ones; in the other
    // order the REVOKEs would remove rights just given.
    lines << QStringLiteral("REVOKE ") + on + QStringLiteral(" FROM PUBLIC") << QStringLiteral(";");
    lines << QStringLiteral("REVOKE ") + on + QStringLiteral(" FROM ") + Q(Def.Owner) << QStringLiteral(";");
    // The server refuses a grant option for PUBLIC, so WITH GRANT OPTION is written only for a
    // named role. When there are no grants, the two REVOKEs above are the whole result.
    for (const TTypeDef::TGrant &g : Def.UsageGrants)
        lines << QStringLiteral("GRANT ") + on + QStringLiteral(" TO ")
                     + (g.Grantee.isEmpty() ? QStringLiteral("PUBLIC") : Q(g.Grantee))
                     + (g.Grantable && !g.Grantee.isEmpty() ? QStringLiteral(" WITH GRANT OPTION") : QString())
              << QStringLiteral(";");
    return lines;
}

QString TypeDropStatement(const QString &Schema, const QString &Name, bool Cascade)
{
    return QStringLiteral("DROP TYPE ") + Q(Schema) + u'.' + Q(Name) + (Cascade ? QStringLiteral(" CASCADE") : QString());
}

// ---- templates ------------------------------------------------------------------------------

QStringList FunctionTemplate(const QString &Schema, const QString &Name)
{
    // Only the PL/pgSQL form is live; the SQL, internal and C forms are commented out as
    // alternatives. The text cannot run until the user puts a data type after RETURNS, where only
    // a comment stands.
    return {QStringLiteral("CREATE FUNCTION ") + Q(Schema) + u'.' + Q(Name) + QStringLiteral("() /* (引数, 引数...) */"),
            QStringLiteral("RETURNS -- 戻り値のデータ型"),
            QStringLiteral("-- 手続き言語の指定が【PL/pgSQL】の場合"),
            QStringLiteral("AS $$"),
            QStringLiteral("BEGIN"),
            QStringLiteral("  NULL;"),
            QStringLiteral("END ;"),
            QStringLiteral("$$ LANGUAGE plpgsql;"),
            QString(),
            QStringLiteral("-- 手続き言語の指定が【SQL】の場合"),
            QStringLiteral("--AS '"),
            QStringLiteral("--  NULL;"),
            QStringLiteral("--' LANGUAGE SQL;"),
            QString(),
            QStringLiteral("-- 手続き言語の指定が【internal】の場合"),
            QStringLiteral("--AS ''"),
            QStringLiteral("--LANGUAGE internal STRICT;"),
            QString(),
            QStringLiteral("-- 手続き言語の指定が【C】の場合"),
            QStringLiteral("--AS '', ''"),
            QStringLiteral("--LANGUAGE C STRICT;"),
            QString()};
}

QStringList TypeTemplate(const QString &Schema, const QString &Name)
{
    // Shows the forms of CREATE TYPE one below the other under a single head line: the user keeps
    // one and deletes the rest. The square brackets and placeholder words are syntax notes, so the
    // text does not run as it stands.
    return {QStringLiteral("CREATE TYPE ") + Q(Schema) + u'.' + Q(Name),
            QStringLiteral("-- 複合型の場合"),
            QStringLiteral("AS ("),
            QStringLiteral("    [ attribute_name data_type [ COLLATE collation ] [, ... ] ]"),
            QStringLiteral(")"),
            QStringLiteral("-- 列挙型の場合"),
            QStringLiteral("AS ENUM ("),
            QStringLiteral("    [ 'label' [, ... ] ]"),
            QStringLiteral(")"),
            QStringLiteral("-- 範囲型の場合(Ver9.2から使用可)"),
            QStringLiteral("AS RANGE ("),
            QStringLiteral("    SUBTYPE = subtype"),
            QStringLiteral("    [ , SUBTYPE_OPCLASS = subtype_operator_class ]"),
            QStringLiteral("    [ , COLLATION = collation ]"),
            QStringLiteral("    [ , CANONICAL = canonical_function ]"),
            QStringLiteral("    [ , SUBTYPE_DIFF = subtype_diff_function ]"),
            QStringLiteral(")"),
            QStringLiteral("-- 基本型の場合"),
            QStringLiteral("("),
            QStringLiteral("    INPUT = input_function,"),
            QStringLiteral("    OUTPUT = output_function"),
            QStringLiteral("    [ , RECEIVE = receive_function ]"),
            QStringLiteral("    [ , SEND = send_function ]"),
            QStringLiteral("    [ , TYPMOD_IN = type_modifier_input_function ]"),
            QStringLiteral("    [ , TYPMOD_OUT = type_modifier_output_function ]"),
            QStringLiteral("    [ , ANALYZE = analyze_function ]"),
            QStringLiteral("    [ , INTERNALLENGTH = { internallength | VARIABLE } ]"),
            QStringLiteral("    [ , PASSEDBYVALUE ]"),
            QStringLiteral("    [ , ALIGNMENT = alignment ]"),
            QStringLiteral("    [ , STORAGE = storage ]"),
            QStringLiteral("    [ , LIKE = like_type ]"),
            QStringLiteral("    [ , CATEGORY = category ]"),
            QStringLiteral("    [ , PREFERRED = preferred ]"),
            QStringLiteral("    [ , DEFAULT = default ]"),
            QStringLiteral("    [ , ELEMENT = element ]"),
            QStringLiteral("    [ , DELIMITER = delimiter ]"),
            QStringLiteral("    [ , COLLATABLE = collatable ]"),
            QStringLiteral(")"),
            QStringLiteral("-- シェル型の場合"),
            QStringLiteral("CREATE TYPE name")};
}

// ---- statements -----------------------------------------------------------------------------

QStringList SplitSourceStatements(const QStringList &Lines)
{
    using namespace kdsqltoken;
    // A ";" line ends a statement only where the ";" is a token of its own, not a character
    // inside a literal, a quoted name, a dollar-quoted body or a comment.
    const std::vector<qsizetype> ends = db::sqlStatementEndLines(Lines);
    // One iterator moves along with the line index, which relies on the end lines being listed in
    // ascending order: an entry below the current line would block all later ones.
    auto nextEnd = ends.begin();
    QStringList statements;
    QStringList current;
    auto flush = [&] {
        const QString s = current.join(u'\n');
        current.clear();
        // A piece made up of comments alone is dropped and not sent to the server as an empty
        // statement. Comments that stand before or inside code stay in their statement, because
        // one token of another kind is enough to keep the whole piece.
        bool code = false;
        for (const TToken &t : Tokenize(s))
            if (t.FKind != TTokenKind::LineComment && t.FKind != TTokenKind::BlockComment)
                code = true;
        if (code)
            statements << s;
    };
    for (qsizetype li = 0; li < Lines.size(); ++li) {
        // The ";" line itself goes into neither statement. A semicolon elsewhere, say inside a
        // function body, is ordinary text and its line is collected.
        if (nextEnd != ends.end() && *nextEnd == li) {
            ++nextEnd;
            flush();
        } else {
            current << Lines.at(li);
        }
    }
    // The last statement may lack its ";" and is still returned. For the lines "SELECT 1", ";",
    // "-- end" the cut is at index 1, giving "SELECT 1", and this call then discards the comment
    // left over.
    flush();
    return statements;
}

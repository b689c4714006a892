#pragma once
// Catalog SQL fragments and data-type texts of the shared unit: the FROM and WHERE parts
// of the object listings, a function's argument list read from the catalogs and its
// identity signature, the display and DDL text of a data type from its name and type
// modifier, and one access-control item split into grantee, privileges and grantor.
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace db { class Connection; class Query; }

// The type a value of a column of type TypeOid (an SQL expression) is read as, where that is
// another (the table and view editors' ValueType): a domain followed to its base type, and an
// array's domain element to the element's, down to a type that is no domain, as format_type
// writes it; '' when the type is no domain nor an array of one. A string literal, for
// statements made of literals.
#define COLUMN_VALUE_TYPE_SQL(TypeOid) \
    "CASE WHEN EXISTS (SELECT 1 FROM pg_type vg LEFT JOIN pg_type vge ON vge.oid = vg.typelem " \
    "WHERE vg.oid = " TypeOid " AND (vg.typtype = 'd' OR vge.typtype = 'd')) THEN " \
    "(WITH RECURSIVE vd(o, arr, n) AS (SELECT " TypeOid ", false, 0 UNION ALL " \
    "SELECT CASE WHEN y.typtype = 'd' THEN y.typbasetype ELSE y.typelem END, vd.arr OR y.typtype <> 'd', vd.n + 1 " \
    "FROM vd JOIN pg_type y ON y.oid = vd.o WHERE vd.n < 32 AND (y.typtype = 'd' OR (NOT vd.arr AND y.typelem <> 0 " \
    "AND y.typlen = -1 AND EXISTS (SELECT 1 FROM pg_type ye WHERE ye.oid = y.typelem AND ye.typtype = 'd')))) " \
    "SELECT format_type(vd.o, NULL) || CASE WHEN vd.arr THEN '[]' ELSE '' END FROM vd ORDER BY vd.n DESC LIMIT 1) " \
    "ELSE '' END"


// One argument of a function.
struct TFuncArgument {
    quint32 intOid = 0;      // the argument's type oid
    QString strMode;         // "i" in, "o" out, "b" in-out, "v" variadic, "t" table column
    QString strArgName;      // empty when the argument has no name
    QString strSchema;       // schema of the type
    QString strTypeNaOri;    // the type's own name (pg_type.typname; "_int4" for an array)
    QString strTypeNaCon;    // the type's display name (format_type)
    QString strTypeNaConLen; // not filled by GetFunctionArgs
    int intLength = 0;       // not filled by GetFunctionArgs
};
using FncArgArray = QList<TFuncArgument>;

// The FROM and WHERE parts of the listing of one kind of object (object-type code), each
// beginning with a blank; both empty for a kind without a listing. The fixed aliases
// (TblInf, TblNsp, TblRol, Prc, ...) are what the callers' SELECT lists refer to; every
// kind joins pg_roles as TblRol for the owner. Callers add their own conditions with
// "AND" when WhereText is not empty and with "WHERE" when it is.
void ObjectListSQL(int Code, QString &FromText, QString &WhereText);
// The relation kinds listed as tables ('r' ordinary, 'f' foreign, 't' TOAST, 'p' partitioned)
// and as views ('v'), each as an SQL list of literals. Every statement that lists tables or
// their columns takes them from here, so what the listings show always has its columns.
QString TableRelkindsSQL();
QString ViewRelkindsSQL();

// Conditions on a schema-name column (Column, an SQL expression). The server reserves the
// names that begin with "pg_" (a user may not make one); "pgx" or "pgAtemp" is a user's name
// like any other. Each condition is written with an escaped pattern (LikePrefixLiteral), so
// "_" in "pg_" is no wildcard.
// The schemas the program shows as the database's: every one outside "pg_", and pg_catalog.
QString ShownSchemasCondition(const QString &Column);
// The user's schemas: every one outside "pg_", information_schema left out.
QString UserSchemasCondition(const QString &Column);
// The temporary schemas of the sessions (pg_temp_1, ...), or with Toast their TOAST schemas
// (pg_toast_temp_1, ...).
QString TempSchemasCondition(const QString &Column, bool Toast);
// True for the name of a session's temporary schema (pg_temp_1, ...) and for the tree's
// folded "pg_temp"; a user's "my_pg_temp" is none.
bool IsTempSchemaName(const QString &Name);

// The kind letter of the routine on the pg_proc row Alias as an SQL expression: 'f' function,
// 'p' procedure, 'a' aggregate, 'w' window function (servers before 11 have no prokind).
QString RoutineKindSQL(int DBVer, const QString &Alias);
// The word that names a routine of that kind in DROP and ALTER statements: "PROCEDURE",
// "AGGREGATE" (DROP FUNCTION refuses an aggregate), "FUNCTION" for the others.
QString RoutineKindWord(QChar Kind);
// The condition that the routine whose OID is the SQL expression Oid was made by the server
// as part of a type (an internal dependency on it: the constructors of a range type and of
// its multirange type). Such a routine comes with its type and has no script of its own.
QString TypeMadeRoutineCondition(const QString &Oid);

// The statement that reads the argument arrays of the function :OID, and the statement
// that reads the types of Count arguments (:OID0 ... :OID<Count-1>) in argument order.
QString FunctionArgsSQL();
QString FunctionArgTypesSQL(int Count);
// Builds the arguments from the type, mode and name lists (array elements joined by
// CR LF) that FunctionArgsSQL returns. Throws db::Error when a type line is not an oid.
FncArgArray ParseFunctionArgs(const QString &AryType, const QString &AryMode, const QString &AryNm);

// Reads the arguments of function Oid through Query (on an open connection): two
// statements, the query closed after each, also when an error passes. True when it ran to
// its end; server errors propagate. Works for every kind of routine, aggregates included.
bool GetFunctionArgs(quint32 Oid, db::Query &Query, FncArgArray &Args);
// The identity arguments of routine Oid as the one signature writer writes them
// (FormatFunctionArgs, selector 5: argument types only, each found whatever the search path),
// read through Query as GetFunctionArgs reads them: what every statement that names the
// routine (ALTER, COMMENT ON, GRANT, DROP) writes between its parentheses.
QString RoutineIdentityTypes(quint32 Oid, db::Query &Query);

// The type with that OID (of schema Schema, named TypeName in pg_type) as a statement names it
// so that the server reads exactly that type whatever the search path: the SQL spelling of the
// types the grammar itself maps to pg_catalog ("integer", "character varying", "double
// precision", "timestamp with time zone", … and their arrays, "integer[]"), every other type
// qualified with its schema, each part through QuoteIdentifier ("pg_catalog.text",
// "pg_catalog.line", "mn.line", pg_catalog."char", "pg_catalog._text" for an array of text).
// A type of the user's schema named like a pg_catalog type is never taken for it.
QString TypeReferenceText(quint32 Oid, const QString &Schema, const QString &TypeName, bool useLowerName);
QString TypeReferenceText(quint32 Oid, const QString &Schema, const QString &TypeName);

// The comma list of argument types of the modes that Selector counts: 0 "i", 1 "o", 2
// "b", 3 "v", 4 "t", 5 the identity of the function ("i", "b", "v": what DROP, ALTER and
// GRANT name), 6 every mode, 7 none. Each type as TypeReferenceText writes it: the one
// signature of a routine that every statement, list and comparison uses.
QString FormatFunctionArgs(const FncArgArray &Args, int Selector, bool useLowerName);
QString FormatFunctionArgs(const FncArgArray &Args, int Selector);

// Groups of type names (format_type without modifier, exact compare):
// number types ("bigint", "bigserial", "double precision", "integer", "numeric", "real",
// "smallint", "serial" and their arrays); types written with a length or precision (the
// character, bit, numeric and interval types and their arrays); "numeric" and "numeric[]".
bool IsNumberTypeName(const QString &TypeName);
bool IsSizedTypeName(const QString &TypeName);
bool IsNumericTypeName(const QString &TypeName);

// The type text with its modifier for DDL and display ("character varying(10)",
// "numeric(10,2)", "timestamp(3) without time zone", "interval DAY TO SECOND (3)", ...).
// TypeName is format_type's text without the modifier and keeps its quoting ("char",
// "Mood", a keyword-named type, s."My Type"[]); with `useLowerName` on, the parts of a
// qualified name are quoted each.
QString FormatDataType(const QString &TypeName, int Typmod, bool useLowerName);
QString FormatDataType(const QString &TypeName, int Typmod);
// The length or precision alone ("10", "10,2", "5,-2", "3"); empty when there is none.
QString FormatTypmod(const QString &TypeName, int Typmod);
// The type name with its interval qualifier, without precision.
QString FormatIntervalType(const QString &TypeName, int Typmod);
// The length column of column lists from the fields of a column row (null values are
// null or invalid variants).
QString ColumnLengthText(const QString &TypeName, const QVariant &LengthField,
                         const QVariant &PrecisionField, const QVariant &ScaleField);

// Decoded numeric type modifier: precision and scale (the scale may be negative).
struct NumericTypmod { int precision = 0; int scale = 0; };
NumericTypmod DecodeNumericTypmod(int Typmod);

// ---- names the program makes up --------------------------------------------------------------
// The statement that reads every name of a schema that a name the program makes up for a new
// relation or constraint there must not be: its relations (tables, indexes, sequences, views,
// …), its constraints (the server checks those too when it chooses a constraint's index name)
// and its types, but for the array types the server moves aside for a new relation. One
// parameter, :SCHEMA, the schema's name compared by value; "pg_temp" stands for the session's
// own temporary schema.
QString SchemaNamesSQL();
// A test whether the schema Schema holds a name, as TNameLength::FreeName takes it: the whole
// set is read with SchemaNamesSQL in one statement at the first question, and kept for every
// later one (the catalog as it was then). Server errors of that read are thrown to the caller
// that asks.
std::function<bool(const QString &)> SchemaNameTest(db::Connection *Conn, const QString &Schema);

// One item of an access-control list as the server writes it,
// grantee=privileges/grantor with names in double quotes where they need them: Grantee
// is the unquoted grantee ("public" for the empty grantee of PUBLIC), Privileges the
// letters (each possibly followed by "*"), Grantor the unquoted grantor when asked for.
// The parts are found from the item itself, whoever granted it.
void SplitAclItem(const QString &AclItem, QString &Grantee, QString &Privileges,
                  QString *Grantor = nullptr);

#pragma once
// A stored function's call as the function runner builds it, without a window: the signature
// read from the catalogs (the result, each argument with its mode and type, the attributes of
// an argument of a stand-alone composite type), the statement that calls it with the values
// the user typed, and the output text of a run.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TkdConnForm;

// One entry of the signature: the result, an argument, or an attribute of a composite argument.
struct TFuncCallNode {
    QString Name;          // the argument's name; "RESULT"; "" for an argument without one
    QString TypeName;      // pg_type.typname; the element type's name for an array
    quint32 TypeOid = 0;
    char Mode = 'i';       // 'i' IN, 'o' OUT, 'b' IN/OUT, 'v' VARIADIC, 't' TABLE, 0 unknown
    bool IsResult = false;
    bool IsArray = false;  // the type is an array (type category "A")
    bool IsComposite = false; // a stand-alone composite type: the value is built from Children
    bool HasDefault = false;  // an input argument with a default value
    // The type a value is cast to in the call, schema-qualified by its pg_type name
    // (pg_catalog.int8, pg_catalog._int4, s."my type"), so that the server can choose no
    // other overload; empty for a pseudo-type (anyelement, "any", …), which takes no cast.
    QString CastType;
    QString Value;         // what the user typed (an SQL literal or expression)
    QList<TFuncCallNode> Children;

    // The text of the type column: the type name, "[]" behind an array's.
    QString TypeText() const { return IsArray ? TypeName + QStringLiteral("[]") : TypeName; }
    // The mode's text ("IN", "OUT", "IN/OUT", "VARIADIC", "TABLE", "" when unknown).
    QString ModeText() const;
    // The image of the node: 79 the result, 81 OUT, 82 IN/OUT, 80 any other.
    int ImageIndex() const;
};

struct TFuncSignature {
    QString Schema;
    QString Name;
    quint32 Oid = 0;
    bool Found = false;       // the catalogs hold a routine of that schema, name and oid
    bool IsProcedure = false; // called with CALL
    TFuncCallNode Result;
    QList<TFuncCallNode> Args;
};

// Reads the signature of routine Oid (Schema, Name as given) through the connection window.
// A routine that is gone gives a signature with the result alone (Found false). Errors are
// thrown.
TFuncSignature ReadFunctionSignature(TkdConnForm *Conn, const QString &Schema, const QString &Name, quint32 Oid);

// The type names (pg_type.typname) of all arguments of routine Oid joined by ",", as the
// window's caption shows them; empty when it has none or is gone.
QString FunctionArgTypeList(TkdConnForm *Conn, quint32 Oid);

// The statement that calls the routine with the typed values:
// - "SELECT * FROM schema.name(args)" (an array result comes back as the server writes it,
//   NULL elements and dimensions kept), or "CALL schema.name(args)" for a procedure; the
//   schema is always written, so a routine of the same name earlier on the search path
//   (pg_catalog's) is never called instead; names through QuoteIdentifier;
// - every value passed is cast to its argument's declared type ("(5)::pg_catalog.int8",
//   "NULL::pg_catalog.int4"), so the server calls the window's routine and no overload;
// - an empty value is NULL; trailing empty arguments that have a default are left out, so
//   no value ever moves to another argument;
// - OUT and TABLE arguments of a function are not passed (a procedure's OUT arguments are,
//   as NULL, from server version 14 on);
// - an array value is written as '{value}' with its quotes doubled; a VARIADIC argument is
//   passed with VARIADIC in front;
// - a composite argument is ROW(its attributes' values), NULL when they are all empty.
QString FunctionCallSQL(const TFuncSignature &Sig, int DBVer);

// The output of a run: "【 実行後パラメータ値 】", then a line per node in tree order (the
// path of GetParamPath, " : " and the value; composite input nodes give their attributes'
// lines; the result line holds the values returned, separated by tabs). Columns, after a
// call that ran, holds the values of each result column (rows separated by tabs; empty when
// it returned no row): when the call returned one column per OUT, IN/OUT and TABLE argument,
// those arguments show their column, and a single such argument shows the whole result; an
// input argument, and every argument after a failed call, shows the value typed.
QStringList FunctionOutputLines(const TFuncSignature &Sig, const QString &ResultText,
                                const std::optional<QStringList> &Columns = std::nullopt);

// Gathers values into a line: a tab before a value that follows gathered text (a NULL or
// empty value at the start leaves none); after kMaxResultValues values " …" ends it.
struct TFuncResultLine {
    QString Text;
    qint64 Count = 0;
    void Add(const QString &Value);
};

// How many values the result line shows; further ones are left out and " …" ends it.
inline constexpr int kMaxResultValues = 10000;

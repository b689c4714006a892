#pragma once
// A stored function's call as the function runner builds it, without a window: the signature
// read from the catalogs (the result, each argument with its mode and type, the attributes of
// an argument of a stand-alone composite type), the statement that calls it with the values
// the user typed, and the output text of a run.
#include <QList>
#include <QString>
#include <QStringList>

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
// - "SELECT * FROM name(args)", or "SELECT array_to_string(name, CR LF) FROM name(args)" for
//   a result that is an array, or "CALL name(args)" for a procedure; the schema and "." go
//   in front unless it is CurrentSchema; names through QuoteIdentifier;
// - an empty value is NULL; trailing empty arguments that have a default are left out, so
//   no value ever moves to another argument;
// - OUT and TABLE arguments of a function are not passed (a procedure's OUT arguments are,
//   as NULL, from server version 14 on);
// - an array value is written as '{value}' with its quotes doubled; a VARIADIC argument is
//   passed with VARIADIC in front;
// - a composite argument is ROW(its attributes' values), NULL when they are all empty.
QString FunctionCallSQL(const TFuncSignature &Sig, const QString &CurrentSchema, int DBVer);

// The output of a run: "【 実行後パラメータ値 】", then a line per node in tree order (the
// path of GetParamPath, " : " and the value; composite nodes give their attributes' lines;
// the result line holds the values returned, separated by tabs).
QStringList FunctionOutputLines(const TFuncSignature &Sig, const QString &ResultText);

// How many values the result line shows; further ones are left out and " …" ends it.
inline constexpr int kMaxResultValues = 10000;

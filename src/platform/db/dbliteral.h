#pragma once
// The one reader and writer of the server's array and row literals ("{1,2,NULL}",
// "[2:3]={a,b}", "(1,\"a b\",)"), on decoded text. Everything that takes an array or a
// composite value apart, or puts one together, goes through here.
//
// Reading follows what the server accepts: blanks around elements, double-quoted elements
// with backslash escapes, unquoted NULL (any letter case), nested braces for further
// dimensions, explicit bounds, the element type's own delimiter (";" for box); in a row an
// empty attribute is NULL, "" is the empty text, and inside quotes both "" and \" stand for a
// quote. Writing gives the text the server itself writes for the same value, so a value read,
// changed in one place and written back differs from the server's text only in that place.
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace db {

// The structure of a type as far as literals go: a scalar, an array of an element type, or a
// row of named attributes. Read from the catalog once per type (dbtypes.h).
struct TypeShape {
    enum class Kind { Scalar, Array, Row };
    Kind kind = Kind::Scalar;
    unsigned typeOid = 0; // the type itself (a domain keeps its own OID)
    int typeModifier = -1;
    QString typeName;
    QChar delimiter = QLatin1Char(','); // arrays: the element type's delimiter
    std::shared_ptr<const TypeShape> element; // arrays
    struct Attribute {
        QString name;
        std::shared_ptr<const TypeShape> shape;
    };
    std::vector<Attribute> attributes; // rows
    // Whether the empty text is a value of the type (of a domain's base type), as its category
    // in the catalog says; unset for a shape known without the catalog.
    std::optional<bool> emptyIsValue;
};

// One value taken apart. An array holds its elements (sub-arrays for further dimensions); a
// row its attributes in order; a scalar its text as the server wrote it, unescaped.
struct LiteralNode {
    enum class Kind { Null, Scalar, Array, Row };
    Kind kind = Kind::Null;
    QString text;                    // Scalar
    std::vector<LiteralNode> items;  // Array elements, Row attributes
    std::vector<int> lowerBounds;    // Array (outermost): the value's own lower bounds, one per
                                     // dimension; empty when every dimension starts at 1

    static LiteralNode null() { return LiteralNode(); }
    static LiteralNode scalar(const QString &AText)
    {
        LiteralNode n;
        n.kind = Kind::Scalar;
        n.text = AText;
        return n;
    }
    bool isNull() const { return kind == Kind::Null; }
    bool operator==(const LiteralNode &) const = default;
};

// Reads an array literal; elements stay scalars (their text unescaped) and sub-arrays for
// further dimensions. Nothing when the text is not an array literal.
std::optional<LiteralNode> parseArrayLiteral(QStringView AText, QChar ADelimiter = QLatin1Char(','));
// Reads a row literal; attributes stay scalars or NULL. Nothing when malformed.
std::optional<LiteralNode> parseRowLiteral(QStringView AText);

// Writes an array node (elements: NULL, scalars, rows, sub-arrays) as the server writes it.
QString composeArrayLiteral(const LiteralNode &ANode, QChar ADelimiter = QLatin1Char(','));
// Writes a row node (attributes: NULL, scalars, arrays, rows) as the server writes it.
QString composeRowLiteral(const LiteralNode &ANode);

// Reads a value of a type all the way down: rows inside arrays, arrays and rows inside rows.
// A scalar type gives a scalar node. Nothing when any part is malformed or a row has another
// number of attributes than the type.
std::optional<LiteralNode> parseTypedLiteral(QStringView AText, const TypeShape &AShape);
// Writes a node of a type (the inverse of parseTypedLiteral): scalars as they are, arrays and
// rows written out; a NULL node gives a null QString.
QString composeTypedLiteral(const LiteralNode &ANode, const TypeShape &AShape);

} // namespace db

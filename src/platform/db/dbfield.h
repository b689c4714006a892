#pragma once
// One column of an open data set, read and written at the data set's current record.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QDate>
#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace db {

class DataSet;
struct TypeShape;

// Kinds of fields. Each server type maps to one kind in one table (dbfield.cpp):
// int2/int4 Integer; int8 LargeInt; float4/float8 Float; numeric Decimal (kept as the
// server's text); bool Boolean; varchar/name/char WideString; bpchar FixedWideChar;
// text/json/jsonb/xml WideMemo; bytea Bytes (shown as hex); oid/xid LongWord; date Date;
// timestamp/timestamptz DateTime; any other type WideString.
// With the data set's ObjectView on, a field of an array type is of kind Array and one of a
// composite type of kind ADT: object fields, whose parts are child fields (see DataSet).
enum class FieldType {
    Integer, LargeInt, Float, Decimal, Boolean, WideString, FixedWideChar, WideMemo,
    Bytes, LongWord, Date, DateTime, Array, ADT,
};
FieldType fieldTypeOf(unsigned typeOid);

// Formats of the display text of dates and times (the program's format settings, set at
// start-up and by the options dialog). A format that cannot show a value whole is not used
// for it (dbdatetext.h).
struct DisplayFormats {
    QString date = QStringLiteral("yyyy/MM/dd");
    QString time = QStringLiteral("HH:mm:ss");
};
const DisplayFormats &displayFormats();
void setDisplayFormats(const DisplayFormats &formats);

// The text a value of kind AType shows where it is not the server's text itself: booleans as
// "True"/"False", bytea as "\x" and hex digits, dates and timestamps in the display formats
// (with their fraction, zone and era). A null QString for any other value, and for a date the
// formats cannot show whole: the server's text is then the value's text.
QString formattedText(FieldType AType, QByteArrayView AValue);

// Whether the empty text is a value of its own in a column of type AOid (text, varchar, char,
// name, xml, ...), so that an empty input means '' rather than NULL. Types of the server's
// other built-in kinds (numbers, dates, interval, uuid, json, money, arrays, ...) take no empty
// text; a type of the database's own whose kind was not read is taken for one that may, and
// the server judges it.
bool emptyTextIsValueOf(unsigned AOid);
// The same for a type whose category (pg_type.typcategory; for a domain, its base type's)
// the catalog gave: the string category ('S': text-like types of any origin) and the built-in
// types above take the empty text; every other type (an enum, a range, a composite, an
// extension's type of another category) does not, so that erasing its value makes it NULL.
bool emptyTextIsValueOf(unsigned AOid, char ACategory);

// Where a grid puts a field's text in its cell.
enum class Alignment { Left, Right, Center };

class Field {
public:
    Field(DataSet *owner, int index) : FOwner(owner), FIndex(index) {}

    // The field's place among all fields of its data set: the top-level fields first (their
    // index is the result column), then the child fields of object fields.
    int index() const { return FIndex; }
    DataSet *dataSet() const { return FOwner; }
    // The field's own name: the column's, an attribute's, or "[n]" for the n-th element.
    const QString &name() const { return FName; }
    // The name from the top-level field down: "addr.city", "tags[2]", "m[1][2]", "items[1].qty".
    QString fullName() const { return FFullName.isEmpty() ? FName : FFullName; }
    QString displayName() const { return FDisplayName.isEmpty() ? FName : FDisplayName; }
    void setDisplayName(const QString &text) { FDisplayName = text; }
    FieldType dataType() const { return FType; }
    unsigned typeOid() const { return FTypeOid; }
    int typeModifier() const { return FTypeMod; }
    // Declared length of varchar(n)/char(n), precision of numeric(p,s); 0 when none.
    int size() const { return FSize; }
    // Width in characters a grid gives the column by default.
    int displayWidth() const { return FDisplayWidth; }
    void setDisplayWidth(int chars) { FDisplayWidth = chars; }
    bool visible() const { return FVisible; }
    void setVisible(bool on) { FVisible = on; }
    bool readOnly() const { return FReadOnly || (FParent && FParent->readOnly()); }
    void setReadOnly(bool on) { FReadOnly = on; }
    // Numbers are right-aligned, other kinds left-aligned, until set otherwise.
    Alignment alignment() const { return FAlignment; }
    void setAlignment(Alignment value) { FAlignment = value; }
    unsigned tableOid() const { return FTableOid; }   // base table of the column, 0 when none
    int tableColumn() const { return FTableColumn; }  // its attribute number, 0 when none

    // ---- object fields (ObjectView) ---------------------------------------------------
    bool isObject() const { return FType == FieldType::Array || FType == FieldType::ADT; }
    // The object field this one is a part of; null for a top-level field.
    Field *parentField() const { return FParent; }
    // The parts: the attributes of a composite, the elements of an array (as many as the
    // longest array among the rows read so far).
    int childCount() const { return int(FChildren.size()); }
    Field &child(int i) const { return *FChildren[std::size_t(i)]; }
    // The place among the parent's children (0-based: the element's position, the attribute's).
    int ordinal() const { return FOrdinal; }
    // The top-level field this one belongs to (itself for a top-level field).
    const Field &topField() const;
    // Number of object fields above this one: 0 for a top-level field.
    int depth() const;
    // An array whose elements are rows: a set of records (the grids' popup grid).
    bool holdsRecords() const;
    // The structure of the field's type as far as literals go; null for plain fields.
    const std::shared_ptr<const TypeShape> &shape() const { return FShape; }

    // ---- value at the current record (the edit buffer while editing) -------------------
    inline bool isNull() const; // inline (dbdataset.h): read for every value
    // The server's text of the value, in the client encoding, without a copy; empty for NULL.
    inline QByteArrayView raw() const;
    // Both in one look at the record: nothing for NULL, else raw(). For a reader of every
    // value, which would otherwise look the record up twice.
    inline std::optional<QByteArrayView> value() const;
    QString asString() const; // the server's text, decoded; empty for NULL
    // The server's text without a copy where it is UTF-8, that is where asString() is
    // QString::fromUtf8 of it (the client encoding it arrived in is UTF8 or SQL_ASCII);
    // nothing for NULL, for a value in any other encoding and for a part of an object field.
    std::optional<QByteArrayView> utf8Value() const;
    int asInteger() const;    // 0 for NULL; throws Error when the text is not an integer
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QByteArray asBytes() const; // bytea decoded to its bytes; other types: the raw text
    QDate asDate() const;
    QDateTime asDateTime() const;
    // The display text: dates and date-times in the display formats, booleans as
    // "True"/"False", bytea as "\x" and hex digits, any other value as the server's text
    // (formattedText). The whole value: what the clipboard and the files carry.
    QString text() const;
    // Whether the empty text is a value of this column (emptyTextIsValueOf, or the base type
    // of a table column's domain as the data set read it).
    bool emptyTextIsValue() const;

    // ---- writing (puts the data set into edit mode when it browses) ------------------
    // Sets the value from a display text: the inverse of text(); an empty text makes the
    // value NULL except where the empty text is a value (emptyTextIsValue).
    void setText(const QString &text);
    void setAsString(const QString &value);
    void setAsInteger(qint64 value);
    void setAsFloat(double value);
    void setAsBoolean(bool value);
    void setAsDate(const QDate &value);
    void setAsDateTime(const QDateTime &value);
    void setAsBytes(const QByteArray &value);
    void clear(); // NULL

private:
    friend class DataSet;
    // Type, kind, declared size, default display width (at least the name's length) and
    // alignment of a field of type AOid.
    void describe(unsigned AOid, int ATypeModifier, FieldType AType);
    // Writes a value of a child field: the top-level value is taken apart, changed in that
    // one place and written back whole.
    void putText(std::optional<QString> value);
    void putBytes(std::optional<QByteArray> value);
    DataSet *FOwner;
    int FIndex;
    QString FName;
    QString FDisplayName;
    FieldType FType = FieldType::WideString;
    unsigned FTypeOid = 0;
    int FTypeMod = -1;
    int FSize = 0;
    int FDisplayWidth = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    Alignment FAlignment = Alignment::Left;
    unsigned FTableOid = 0;
    int FTableColumn = 0;
    // Read with the base table's columns: whether '' is a value of the column's base type.
    std::optional<bool> FEmptyIsValue;
    // object fields
    Field *FParent = nullptr;
    std::vector<Field *> FChildren;
    QString FFullName;
    std::shared_ptr<const TypeShape> FShape;
    int FOrdinal = 0; // place among the parent's children
    mutable QByteArray FScratch; // raw() of a child field
};

} // namespace db

// The inline members of Field need the data set's definition.
#include "platform/db/dbdataset.h"

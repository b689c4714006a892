#pragma once
// Rows that a statement packed into JSON on the server (json_agg of json_build_array, or one
// json_build_array for a single row), read straight from the text into rows of text values:
// one reader for every caller, beside the data layer whose rows they stand for.
//
// Values read as the same statement's own rows would: strings as they are, numbers as the
// integers they are (0 for one that is not a whole number in the 64-bit range: numbers wider
// than 53 bits must be sent as text), true and false as "t" and "f", null as NULL, a nested
// array or object as a null text. The text is read as Qt's JSON parser reads it (the same
// escapes, a pair of escaped surrogates as one character, a byte-order mark at the start,
// nesting up to 1024 levels); a text it would refuse gives no rows at all.
//
// The text comes as UTF-16, or as the UTF-8 bytes a result holds (the ...Utf8 functions),
// which are then read without a text of the whole first: the same rows as QString::fromUtf8
// of the bytes read by the UTF-16 functions give. Only for bytes that are UTF-8 (a result in
// another client encoding is decoded first).
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace jsonrows {

// One row: each column as text, NULL as nullopt.
using TRow = QList<std::optional<QString>>;

// The rows of an array of rows; an element that is not an array is an empty row. Nothing
// when the text is not such JSON (an empty text among them).
std::optional<QList<TRow>> Rows(QStringView Text);

// The text as one row. Nothing when the text is not a JSON array.
std::optional<TRow> Row(QStringView Text);

std::optional<QList<TRow>> RowsOfUtf8(QByteArrayView Text);
std::optional<TRow> RowOfUtf8(QByteArrayView Text);

} // namespace jsonrows

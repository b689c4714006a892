#pragma once
// Rows packed into JSON as they read through Qt's JSON parser, the way the program read them
// before it had a reader of its own: the yardstick of that reader (platform/json_rows.h) in
// its tests and its fuzz target.
#include "platform/json_rows.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace qtjsonrows {

// The values of one array as a row: null as NULL, booleans as "t" and "f", numbers as the
// integer they are (0 for any other), strings as they are, arrays and objects as a null text.
inline jsonrows::TRow Row(const QJsonArray &values)
{
    jsonrows::TRow row;
    for (const QJsonValue &v : values) {
        if (v.isNull() || v.isUndefined())
            row << std::nullopt;
        else if (v.isBool())
            row << QString(v.toBool() ? QLatin1Char('t') : QLatin1Char('f'));
        else if (v.isDouble())
            row << QString::number(v.toInteger());
        else
            row << v.toString();
    }
    return row;
}

// Equal rows: the same values, NULL where NULL, and a null text where the other has one.
inline bool Same(const jsonrows::TRow &a, const jsonrows::TRow &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype c = 0; c < a.size(); ++c) {
        if (a[c].has_value() != b[c].has_value())
            return false;
        if (a[c] && (*a[c] != *b[c] || a[c]->isNull() != b[c]->isNull()))
            return false;
    }
    return true;
}

} // namespace qtjsonrows

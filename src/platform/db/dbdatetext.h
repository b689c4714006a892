#pragma once
// Texts of the server's date and timestamp values (DateStyle ISO: "2024-01-02",
// "0044-03-15 BC", "2024-01-02 03:04:05.123456+09", "0001-01-01 00:00:00.000001 BC") in the
// user's display formats ("yyyy/MM/dd", "HH:mm:ss" and the like), and back.
//
// A value leaves the program whole: the seconds' fraction stands right after the seconds (or
// where the time format has its "z" field), the zone of a timestamptz after the time, and " BC"
// at the end, as the server writes them. A format that cannot show a value whole (a two-digit
// year, a time without seconds, names of months or days, AM/PM) is not used: the value is then
// shown as the server wrote it. The format is compiled once; no per-value parsing by Qt.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace db {

// Whether a date format shows a date whole (the year in four digits, month and day as
// numbers), and a time format a time (hours, minutes and seconds as numbers); formats with
// names, AM/PM or other fields are not used for values.
bool dateFormatIsWhole(const QString &Format);
bool timeFormatIsWhole(const QString &Format);
// Whether a date format can be read back (isoFromDisplayText): the year in four digits or two,
// month and day as numbers, nothing else but literal text.
bool dateFormatIsReadable(const QString &Format);

// A date value ("yyyy-MM-dd", " BC" possibly after it) in Format, or a null QString when V is
// no such value (infinity, another DateStyle) or Format does not show it whole.
QString isoDateText(QByteArrayView V, const QString &Format);

// A timestamp value in DateFormat + " " + TimeFormat with its fraction, zone and era, or a null
// QString when V is no such value or the formats do not show it whole.
QString isoTimestampText(QByteArrayView V, const QString &DateFormat, const QString &TimeFormat);

// The inverse: the server's text of a date (AWithTime false) or timestamp typed in the display
// formats, as the two functions above write it (a timestamp without its time part is
// midnight; one- or two-digit months, days and times are taken). After the time a zone may
// follow, with or without a blank before it: an offset (+9, +09, +0900, +09:00, +09:00:00) or
// a name (UTC, Z, Asia/Tokyo), passed on for the server to read. A date format with a
// two-digit year ("yy") is read too: the year is the one ending in those digits nearest to
// APivotYear (within fifty years; 0: this year), and a whole year typed there is taken as it
// is. Nothing when the text is not of that form or the formats cannot be read back (names,
// AM/PM, a time without seconds); the caller then hands the text to the server.
std::optional<QByteArray> isoFromDisplayText(const QString &AText, const QString &DateFormat, const QString &TimeFormat,
                                             bool AWithTime, int APivotYear = 0);

// The year ending in the two digits ATwoDigits nearest to APivotYear: in (pivot - 50, pivot + 50].
int yearOfTwoDigits(int ATwoDigits, int APivotYear);

// The parts of a date or timestamp value as the server writes it ("2024-01-02 03:04:05.123456+09",
// "0044-03-15 BC"), for an editor that changes some of them and writes the others back as
// they were.
struct ServerStamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QByteArray fraction; // the digits after the seconds' point, as written
    QByteArray zone;     // the offset as written ("+09", "-03:30", "+09:18:59"), or a zone name after a blank
    bool bc = false;
    // The year with the era as a sign (44 BC is -44, as QDate counts).
    int signedYear() const;
    void setSignedYear(int AYear);
};
// Nothing when V is no such value (infinity, another form).
std::optional<ServerStamp> readServerStamp(QByteArrayView V, bool AWithTime);
// The server's ISO text of the parts (the time, fraction and zone only with AWithTime).
QByteArray serverStampText(const ServerStamp &S, bool AWithTime);

} // namespace db

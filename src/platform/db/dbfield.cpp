/*
 * Converts between the server's text of a value and Qt types, at the data set's current record,
 * and maps server types to field kinds. describe() sets the kind that text conversions later
 * branch on. Readers parse raw() or have the data set decode it, and give a zero, empty or invalid
 * result for NULL. Writers build a text the server can read and hand it to the data set:
 * setBuffer() for a top-level field, setNestedValue() for a part of an object field, with nullopt
 * as NULL. The display formats are one shared store, read both when showing a date and when
 * setText() takes it back.
 */
#include "platform/db/dbfield.h"

#include "platform/db/dbdataset.h"
#include "platform/db/dbdatetext.h"
#include "platform/db/dbliteral.h"
#include "platform/textcodec.h"

#include <libpq-fe.h>

namespace db {

// An OID missing from the table, such as uuid, an enum or an extension's type, becomes WideString,
// so its value is handled as plain server text.
FieldType fieldTypeOf(unsigned oid)
{
    // The one table from server types to field kinds.
    struct Map { unsigned oid; FieldType type; };
    static const Map map[] = {
        {21, FieldType::Integer},        // int2
        {23, FieldType::Integer},        // int4
        {20, FieldType::LargeInt},       // int8
        {700, FieldType::Float},         // float4
        {701, FieldType::Float},         // float8
        {1700, FieldType::Decimal},      // numeric
        {16, FieldType::Boolean},        // bool
        {1043, FieldType::WideString},   // varchar
        {19, FieldType::WideString},     // name
        {18, FieldType::WideString},     // "char"
        {1042, FieldType::FixedWideChar},// bpchar
        {25, FieldType::WideMemo},       // text
        {114, FieldType::WideMemo},      // json
        {3802, FieldType::WideMemo},     // jsonb
        {142, FieldType::WideMemo},      // xml
        {17, FieldType::Bytes},          // bytea
        {26, FieldType::LongWord},       // oid
        {28, FieldType::LongWord},       // xid
        {1082, FieldType::Date},         // date
        {1114, FieldType::DateTime},     // timestamp
        {1184, FieldType::DateTime},     // timestamptz
    };
    for (const Map &m : map)
        if (m.oid == oid)
            return m.type;
    return FieldType::WideString;
}

// FName must be set before this runs, because the display width is taken from its length as well.
// Width and alignment set earlier by a caller are overwritten.
void Field::describe(unsigned AOid, int ATypeModifier, FieldType AType)
{
    FTypeOid = AOid;
    FTypeMod = ATypeModifier;
    FType = AType;
    int size = 0;
    // The server stores varchar(n) and char(n) as n + 4, so varchar(20) arrives as 24 and gives
    // 20. A modifier of -1 means no declared length and leaves the size 0.
    if ((AOid == 1043 || AOid == 1042) && ATypeModifier > 4)
        size = ATypeModifier - 4;
    else if (AOid == 1700 && ATypeModifier > 4)
        size = ((ATypeModifier - 4) >> 16) & 0xffff;
    FSize = size;
    int width;
    switch (AType) {
    case FieldType::Integer: width = 11; break;
    case FieldType::LargeInt: width = 20; break;
    case FieldType::LongWord: width = 10; break;
    case FieldType::Float: width = 24; break;
    // Two characters more than the precision leave room for a sign and a decimal point:
    // numeric(10,2) gets 12.
    case FieldType::Decimal: width = size > 0 ? size + 2 : 20; break;
    case FieldType::Boolean: width = 5; break;
    // Dates with " BC"; timestamps with a fraction of six digits, and a zone for timestamptz.
    case FieldType::Date: width = 13; break;
    case FieldType::DateTime: width = AOid == 1184 ? 32 : 29; break;
    default: width = size > 0 ? size : 30; break;
    }
    FDisplayWidth = std::max<int>(width, int(FName.size()));
    switch (AType) {
    case FieldType::Integer: case FieldType::LargeInt: case FieldType::LongWord:
    case FieldType::Float: case FieldType::Decimal:
        FAlignment = Alignment::Right;
        break;
    default:
        FAlignment = Alignment::Left;
        break;
    }
}

const Field &Field::topField() const
{
    const Field *f = this;
    while (f->FParent)
        f = f->FParent;
    return *f;
}

// For "items[1].qty" the walk passes the element "[1]" and then "items", which gives 2.
int Field::depth() const
{
    int depth = 0;
    for (const Field *f = FParent; f; f = f->FParent)
        ++depth;
    return depth;
}

// FShape is null for plain fields and an element may be missing too, so both are tested before
// they are followed. An array of integers gives false, an array of a composite type true.
bool Field::holdsRecords() const
{
    return FType == FieldType::Array && FShape && FShape->kind == TypeShape::Kind::Array && FShape->element
           && FShape->element->kind == TypeShape::Kind::Row;
}

// A function-local static is built at first use, so the formats exist even when another static
// object asks for them during start-up. A reference from displayFormats() shows later changes too.
static DisplayFormats &formatsStore()
{
    static DisplayFormats formats;
    return formats;
}

const DisplayFormats &displayFormats() { return formatsStore(); }
void setDisplayFormats(const DisplayFormats &formats) { formatsStore() = formats; }

// NULL can't be told from an empty value here: an empty boolean gives "False". Callers must deal
// with NULL before they call.
QString formattedText(FieldType AType, QByteArrayView AValue)
{
    switch (AType) {
    case FieldType::Boolean:
        return !AValue.isEmpty() && AValue[0] == 't' ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Bytes: {
        // The server's hex form; a value in the escape form (bytea_output) is written in it.
        if (AValue.startsWith("\\x"))
            return QString::fromLatin1(AValue);
        // PQunescapeBytea() reads up to a zero byte, which a view does not promise at its end; the
        // copy has one.
        const QByteArray z = AValue.toByteArray();
        size_t len = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(z.constData()), &len);
        // A failed conversion returns the null QString, the same sign as for kinds without a
        // format, so the caller falls back on the server's text.
        if (!bytes)
            return QString();
        const QByteArray raw(reinterpret_cast<const char *>(bytes), qsizetype(len));
        // libpq allocated the buffer, so libpq must release it. raw already holds its own copy of
        // the bytes.
        PQfreemem(bytes);
        // The escape form a\001 holds the bytes 61 and 01 and comes out as \x6101.
        return QStringLiteral("\\x") + QString::fromLatin1(raw.toHex());
    }
    case FieldType::Date:
        return isoDateText(AValue, displayFormats().date);
    case FieldType::DateTime:
        return isoTimestampText(AValue, displayFormats().date, displayFormats().time);
    default:
        return QString();
    }
}

// This is the answer when nothing but the OID is known: 25 gives true, 23 false, and 16384 or
// above true.
bool emptyTextIsValueOf(unsigned AOid)
{
    switch (AOid) {
    case 25:   // text
    case 1043: // varchar
    case 1042: // bpchar
    case 19:   // name
    case 18:   // "char"
    case 142:  // xml
    case 3614: // tsvector
    case 3615: // tsquery
    case 1562: // varbit
    case 705:  // unknown
    case 1790: // refcursor
    case 2275: // cstring
        return true;
    default:
        // Below the first OID of a database's own objects: another built-in type.
        return AOid >= 16384;
    }
}

bool emptyTextIsValueOf(unsigned AOid, char ACategory)
{
    // The OID limit keeps the one-argument rule from accepting every type of the database's own:
    // an enum with OID 16500 and category 'E' gives false here, though the OID alone would give
    // true. xml is not in category 'S' and gets true through the list.
    return ACategory == 'S' || (AOid < 16384 && emptyTextIsValueOf(AOid));
}

namespace {

Error conversionError(const Field &f, const char *what)
{
    // arg() with three texts fills the places in one pass, so a "%3" inside the field's value
    // stays as it is.
    return Error(Error::Kind::Usage, QStringLiteral("列 %1 の値 '%2' は%3に変換できません。")
                                         .arg(f.name(), f.asString(), QString::fromUtf8(what)));
}

// "2024-01-02", "2024-01-02 03:04:05.678+09" as the server writes them (DateStyle ISO).
QDate parseIsoDate(QByteArrayView v)
{
    // "infinity" and "-infinity" have 8 and 9 characters and so end here as an invalid date.
    if (v.size() < 10)
        return QDate();
    return QDate::fromString(QString::fromLatin1(v.first(10)), Qt::ISODate);
}

QTime parseIsoTime(QByteArrayView v)
{
    // 19 characters are "yyyy-MM-dd HH:mm:ss"; anything shorter holds no full time.
    if (v.size() < 19)
        return QTime();
    // Skips the ten characters of the date and the separator. The scan then stops at the first
    // character that can't belong to a time, such as the sign of a zone or the blank before "BC".
    QByteArrayView t = v.sliced(11);
    qsizetype end = 0;
    while (end < t.size() && (QChar(t[end]).isDigit() || t[end] == ':' || t[end] == '.'))
        ++end;
    QString text = QString::fromLatin1(t.first(end));
    // "03:04:05.678901" is cut to "03:04:05.678".
    if (text.size() > 12)
        text.truncate(12); // milliseconds are all QTime keeps
    // The server writes no fraction when it is zero, so the length picks the format: 8 characters
    // have none.
    return QTime::fromString(text, text.size() > 8 ? QStringLiteral("HH:mm:ss.z") : QStringLiteral("HH:mm:ss"));
}

} // namespace

// These two run once per value read: the browsed row is reached inline, and only editing
// and the other cases take the general path.
QString Field::asString() const
{
    // A part of an object field has no result column of its own, so the data set extracts it from
    // the top-level value. The last argument asks for the server's text; text() passes true for
    // the display text.
    if (FParent)
        return FOwner->FRows.empty() ? QString() : FOwner->nestedText(FOwner->FCurrent, *this, false);
    if (FOwner->FRows.empty() || isNull())
        return QString();
    return FOwner->decodeCell(FOwner->FCurrent, FIndex, raw());
}

// An empty result does not mean NULL: callers must then use isNull() and asString().
std::optional<QByteArrayView> Field::utf8Value() const
{
    if (FParent || FOwner->FRows.empty())
        return std::nullopt;
    const std::optional<QByteArrayView> v = value();
    // A codec name means the cell's bytes need converting, so they can't be handed out as UTF-8.
    if (!v || !FOwner->cellCodec(FOwner->FCurrent, FIndex).isEmpty())
        return std::nullopt;
    return v;
}

int Field::asInteger() const
{
    // NULL has an empty raw(), which would fail the conversion below and throw, so it is tested
    // first.
    if (isNull())
        return 0;
    bool ok = false;
    const int v = raw().toInt(&ok);
    // Both a text such as "12.5" and a number beyond int, such as 3000000000, end here.
    if (!ok)
        throw conversionError(*this, "整数");
    return v;
}

qint64 Field::asLargeInt() const
{
    if (isNull())
        return 0;
    bool ok = false;
    const qint64 v = raw().toLongLong(&ok);
    if (!ok)
        throw conversionError(*this, "整数");
    return v;
}

double Field::asFloat() const
{
    if (isNull())
        return 0;
    bool ok = false;
    const double v = QByteArray(raw().data(), raw().size()).toDouble(&ok);
    if (!ok) {
        const QByteArrayView r = raw();
        // These are the server's spellings of the special values, compared exactly as it writes
        // them.
        if (r == "NaN")
            return qQNaN();
        if (r == "Infinity")
            return qInf();
        if (r == "-Infinity")
            return -qInf();
        throw conversionError(*this, "数値");
    }
    return v;
}

bool Field::asBoolean() const
{
    // Only the first character counts. NULL has an empty raw() and gives false.
    const QByteArrayView v = raw();
    return !v.isEmpty() && (v[0] == 't' || v[0] == 'T' || v[0] == '1' || v[0] == 'y' || v[0] == 'Y');
}

QByteArray Field::asBytes() const
{
    if (isNull())
        return QByteArray();
    const QByteArrayView v = raw();
    // Bytes of other types stay in the encoding they arrived in; nothing is decoded.
    if (FType != FieldType::Bytes)
        return v.toByteArray();
    // "\x4142" gives the two bytes "AB".
    if (v.startsWith("\\x"))
        return QByteArray::fromHex(v.sliced(2).toByteArray());
    const QByteArray z = v.toByteArray(); // escape format: needs a terminated copy
    size_t len = 0;
    unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(z.constData()), &len);
    if (!bytes)
        return QByteArray();
    QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(len));
    PQfreemem(bytes);
    return out;
}

QDate Field::asDate() const
{
    // Timestamps work too, since their first ten characters are the date.
    return isNull() ? QDate() : parseIsoDate(raw());
}

QDateTime Field::asDateTime() const
{
    if (isNull())
        return QDateTime();
    const QByteArrayView v = raw();
    const QDate d = parseIsoDate(v);
    if (!d.isValid())
        return QDateTime();
    // A date has no time part to parse and gets midnight. For a timestamptz the clock digits are
    // taken as written, without applying the zone.
    return QDateTime(d, FType == FieldType::Date ? QTime(0, 0) : parseIsoTime(v));
}

QString Field::text() const
{
    if (FOwner->FRows.empty())
        return QString();
    // The row check above comes first because FCurrent refers to no row in an empty data set.
    if (FParent)
        return FOwner->nestedText(FOwner->FCurrent, *this, true);
    return FOwner->displayTextOf(FOwner->FCurrent, *this, raw(), isNull());
}

void Field::setAsString(const QString &value)
{
    // Nested values go on as QString, so this branch comes before the connection check, which is
    // there for encodeUtf8() below.
    if (FParent) {
        putText(value);
        return;
    }
    if (!FOwner->FConn)
        throw Error(Error::Kind::ConnectionLost, QStringLiteral("データベースに接続されていません。"));
    // In UTF-8, the encoding the data set's changes run in, whatever client encoding the user
    // set since the result opened (the option's character set is checked all the same).
    FOwner->setBuffer(FIndex, FOwner->FConn->encodeUtf8(value));
}

// Although const, this may make the data set read the catalog through canModify().
bool Field::emptyTextIsValue() const
{
    if (!FParent && !FEmptyIsValue && FOwner) {
        // The base table's columns are read once, at the first change; a failed read decides
        // nothing here (the change itself says why).
        try {
            FOwner->canModify();
        } catch (const Error &) {
        }
    }
    // FEmptyIsValue knows a domain's base type, which the OID alone does not tell, so it goes
    // first. Without it the rule by OID decides.
    return FEmptyIsValue.value_or(emptyTextIsValueOf(FTypeOid));
}

void Field::setText(const QString &text)
{
    // Handled before the kinds, or an erased number or date would reach the server as '' instead
    // of NULL.
    if (text.isEmpty()) {
        if (emptyTextIsValue())
            setAsString(text);
        else
            clear();
        return;
    }
    const bool stringKind = FType == FieldType::WideString || FType == FieldType::FixedWideChar
                            || FType == FieldType::WideMemo;
    // Text goes in as typed, untrimmed, because leading and trailing blanks are part of the value.
    if (stringKind) {
        setAsString(text);
        return;
    }
    const DisplayFormats &fmt = displayFormats();
    switch (FType) {
    case FieldType::Boolean: {
        const QString t = text.trimmed().toLower();
        static const QStringList yes = {QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("yes"),
                                        QStringLiteral("y"), QStringLiteral("1"), QStringLiteral("on")};
        static const QStringList no = {QStringLiteral("false"), QStringLiteral("f"), QStringLiteral("no"),
                                       QStringLiteral("n"), QStringLiteral("0"), QStringLiteral("off")};
        if (yes.contains(t))
            setAsBoolean(true);
        else if (no.contains(t))
            setAsBoolean(false);
        else
            setAsString(text); // the server judges it
        return;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        // The text as text() writes it goes back whole: fraction, zone and era included. A
        // two-digit year is read in the century nearest to the value shown (this year's for
        // an empty one).
        const bool withTime = FType == FieldType::DateTime;
        const QString t = text.trimmed();
        // 0 means that no year is shown: the value is NULL, could not be read, or lies before
        // Christ.
        int pivot = 0;
        if (!isNull())
            if (const std::optional<ServerStamp> shown = readServerStamp(raw(), withTime); shown && !shown->bc)
                pivot = shown->year;
        if (const std::optional<QByteArray> iso = isoFromDisplayText(t, fmt.date, fmt.time, withTime, pivot)) {
            putBytes(*iso);
            return;
        }
        // Formats that cannot be read back (names, AM/PM) are read by Qt as typed; any other
        // text is the server's to judge (ISO, infinity).
        if (dateFormatIsReadable(fmt.date) && (!withTime || timeFormatIsWhole(fmt.time))) {
            setAsString(text);
            return;
        }
        // Qt takes a two-digit year for one of 1900 to 1999.
        const bool shortYear = fmt.date.contains(QLatin1String("yy")) && !fmt.date.contains(QLatin1String("yyyy"));
        // Only the last two digits of Qt's year are kept: "30" is read as 1930, and with 2024 as
        // pivot 30 becomes 2030, 6 years away instead of 94. Four-digit formats and invalid dates
        // pass unchanged.
        auto century = [&](const QDate &d) {
            return shortYear && d.isValid()
                       ? QDate(yearOfTwoDigits(d.year() % 100, pivot ? pivot : QDate::currentDate().year()), d.month(), d.day())
                       : d;
        };
        if (!withTime) {
            const QDate d = century(QDate::fromString(t, fmt.date));
            if (d.isValid())
                setAsDate(d);
            else
                setAsString(text);
            return;
        }
        QDateTime dt = QDateTime::fromString(t, fmt.date + QLatin1Char(' ') + fmt.time);
        if (!dt.isValid()) {
            // A date typed without a time is accepted as midnight of that day.
            const QDate d = QDate::fromString(t, fmt.date);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        if (dt.isValid())
            dt.setDate(century(dt.date()));
        if (dt.isValid())
            setAsDateTime(dt);
        else
            setAsString(text);
        return;
    }
    case FieldType::Bytes:
        // Input without the prefix is taken as hex digits, so "4142" is sent as "\x4142".
        setAsString(text.startsWith(QLatin1String("\\x")) ? text : QStringLiteral("\\x") + text.trimmed());
        return;
    default:
        // Numbers and the remaining kinds are not checked here; blanks around them are removed and
        // the server judges the rest.
        setAsString(text.trimmed());
        return;
    }
}

// The data set rebuilds the whole top-level value around this part, so the field itself goes
// along, not just an index.
void Field::putText(std::optional<QString> value)
{
    FOwner->setNestedValue(*this, std::move(value));
}

// The typed setters meet here, so they need not know whether the field is a column or a part of an
// object field.
void Field::putBytes(std::optional<QByteArray> value)
{
    // The texts of numbers, dates and booleans are ASCII.
    if (FParent)
        putText(value ? std::optional<QString>(QString::fromLatin1(*value)) : std::nullopt);
    else
        FOwner->setBuffer(FIndex, std::move(value));
}

void Field::setAsInteger(qint64 value) { putBytes(QByteArray::number(value)); }
// 17 significant digits bring the same double back: 0.1 is written as 0.10000000000000001.
void Field::setAsFloat(double value) { putBytes(QByteArray::number(value, 'g', 17)); }
void Field::setAsBoolean(bool value) { putBytes(QByteArray(value ? "t" : "f")); }
void Field::setAsDate(const QDate &value)
{
    // An invalid date stands for NULL, as asDate() returns it, so reading and writing back a NULL
    // keeps it.
    putBytes(value.isValid() ? std::optional<QByteArray>(value.toString(Qt::ISODate).toLatin1()) : std::nullopt);
}
void Field::setAsDateTime(const QDateTime &value)
{
    if (!value.isValid()) {
        clear();
        return;
    }
    // Written without a zone and down to milliseconds; for a timestamptz column the server reads
    // it in the session's time zone.
    putBytes(value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1());
}
void Field::setAsBytes(const QByteArray &value)
{
    // The bytes of "AB" are written as "\x4142". For other types the bytes are taken as text: a
    // nested part needs them decoded, by the connection or as UTF-8 when there is none, while a
    // column gets them unchanged.
    if (FType == FieldType::Bytes)
        putBytes(QByteArray("\\x") + value.toHex());
    else if (FParent)
        putText(FOwner->FConn ? FOwner->FConn->decode(value.constData(), int(value.size())) : textcodec::fromUtf8(value));
    else
        FOwner->setBuffer(FIndex, value);
}
void Field::clear() { putBytes(std::nullopt); }

} // namespace db

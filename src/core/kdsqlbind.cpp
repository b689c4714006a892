#include "core/kdsqlbind.h"
#include "platform/db/dbquery.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <optional>

namespace {

enum class TBindKind { Small, Int, Big, Numeric, Float, Serial4, Serial8, Text, Time, TimeStamp, Date, Bool, Unknown };

struct TBindType {
    const char *Name;
    TBindKind Kind;
    unsigned Oid;      // the type a value is sent as (0: untyped, the server infers it)
    unsigned ArrayOid; // the type an array of it ("integer[]") is sent as
};

// The names the grid knows, the type each binds as, and its array type.
const TBindType kBindTypes[] = {
    {"smallint", TBindKind::Small, 21, 1005},
    {"integer", TBindKind::Int, 23, 1007},
    {"bigint", TBindKind::Big, 20, 1016},
    {"numeric", TBindKind::Numeric, 1700, 1231},
    {"real", TBindKind::Float, 700, 1021},
    {"double precision", TBindKind::Float, 701, 1022},
    {"smallserial", TBindKind::Serial4, 21, 1005},
    {"serial", TBindKind::Serial4, 23, 1007},
    {"bigserial", TBindKind::Serial8, 20, 1016},
    {"char", TBindKind::Text, 0, 1014},
    {"\"char\"", TBindKind::Text, 0, 1002}, // the one-byte type, as format_type names it
    {"varchar", TBindKind::Text, 0, 1015},
    {"character", TBindKind::Text, 0, 1014},
    {"character varying", TBindKind::Text, 0, 1015},
    {"text", TBindKind::Text, 0, 1009},
    {"time(6) without time zone", TBindKind::Time, 1083, 1183},
    {"timestamp(6) without time zone", TBindKind::TimeStamp, 1114, 1115},
    {"date", TBindKind::Date, 1082, 1182},
    {"boolean", TBindKind::Bool, 16, 1000},
};

const TBindType *TypeOf(const QString &typeName)
{
    const QString key = BindTypeKey(typeName);
    for (const TBindType &row : kBindTypes)
        if (QLatin1String(row.Name) == key)
            return &row;
    return nullptr;
}

TBindKind KindOf(const QString &typeName)
{
    const TBindType *t = TypeOf(typeName);
    return t ? t->Kind : TBindKind::Unknown;
}

// A number in the locale's own form, read strictly: digits grouped by threes with the
// locale's group separator, or the locale's decimal point where it is not ".". Anything else
// (also "1,5" where "," groups) is no such number; the server reads it as typed.
std::optional<QString> LocaleNumber(const QString &t, const QLocale &locale)
{
    const QString g = QRegularExpression::escape(locale.groupSeparator());
    const QString d = QRegularExpression::escape(locale.decimalPoint());
    const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(%1\\d{3})+(%2\\d*)?$").arg(g, d));
    const QRegularExpression decimal(QStringLiteral("^[+-]?\\d*%1\\d+$|^[+-]?\\d+%1$").arg(d));
    const bool localePoint = locale.decimalPoint() != QLatin1String(".");
    if (!grouped.match(t).hasMatch() && !(localePoint && decimal.match(t).hasMatch()))
        return std::nullopt;
    QString s = t;
    s.remove(locale.groupSeparator());
    s.replace(locale.decimalPoint(), QStringLiteral("."));
    return s;
}

// The text of a number as the server reads it: a number in the server's own form (or any
// other text, such as NaN or Infinity) as typed; one in the locale's form converted.
QString NumberText(const QString &value, const QLocale &locale)
{
    static const QRegularExpression plain(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    if (plain.match(value).hasMatch())
        return value;
    return LocaleNumber(value.trimmed(), locale).value_or(value);
}

// The locale's short date format reads a two-digit year as 19yy; the user means the
// nearest century: 00-49 are 2000-2049, 50-99 are 1950-1999.
QDate LocaleShortDate(const QString &t, const QLocale &locale)
{
    const QString fmt = locale.dateFormat(QLocale::ShortFormat);
    QDate d = locale.toDate(t, fmt);
    if (d.isValid() && !fmt.contains(QLatin1String("yyyy")) && d.year() >= 1900 && d.year() < 1950)
        d = d.addYears(100);
    return d;
}

QDate LocaleDate(const QString &t, const QLocale &locale)
{
    const QDate d = LocaleShortDate(t, locale);
    return d.isValid() ? d : locale.toDate(t, QLocale::LongFormat);
}

// Dates and times: a text in ISO form (the server's own, with every fraction of a second
// it holds) or any other the locale does not read ("infinity", "24:00:00", "epoch") goes as
// typed; one the locale's formats read is written in ISO form.
QString DateText(const QString &value, const QLocale &locale)
{
    const QString t = value.trimmed();
    if (QDate::fromString(t, Qt::ISODate).isValid())
        return value;
    const QDate d = LocaleDate(t, locale);
    return d.isValid() ? d.toString(Qt::ISODate) : value;
}

QString TimeText(const QString &value, const QLocale &locale)
{
    const QString t = value.trimmed();
    if (QTime::fromString(t, Qt::ISODateWithMs).isValid() || QTime::fromString(t, Qt::ISODate).isValid())
        return value;
    QTime v = locale.toTime(t, QLocale::ShortFormat);
    if (!v.isValid())
        v = locale.toTime(t, QLocale::LongFormat);
    return v.isValid() ? v.toString(QStringLiteral("HH:mm:ss.zzz")) : value;
}

QString DateTimeText(const QString &value, const QLocale &locale)
{
    const QString t = value.trimmed();
    QString iso = t;
    iso.replace(u' ', u'T');
    if (QDateTime::fromString(t, Qt::ISODateWithMs).isValid() || QDateTime::fromString(iso, Qt::ISODateWithMs).isValid()
        || QDate::fromString(t, Qt::ISODate).isValid())
        return value;
    QDateTime v = locale.toDateTime(t, QLocale::ShortFormat);
    if (!v.isValid())
        v = locale.toDateTime(t, QLocale::LongFormat);
    if (!v.isValid()) {
        // A date alone is midnight of that day.
        const QDate d = LocaleShortDate(t, locale);
        if (d.isValid())
            v = QDateTime(d, QTime(0, 0));
    }
    return v.isValid() ? v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : value;
}

// A Boolean given as a number: 0 false, any other true; words go as typed (the server reads
// true, t, yes, on, 1 and their opposites).
QString BoolText(const QString &value)
{
    bool ok = false;
    const double n = value.trimmed().toDouble(&ok);
    if (!ok)
        return value;
    return n != 0 ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString BindTypeKey(const QString &TypeName)
{
    return TypeName.contains(QLatin1String("[]")) ? TypeName.left(TypeName.size() - 2) : TypeName;
}

bool IsKnownBindType(const QString &TypeName)
{
    return KindOf(TypeName) != TBindKind::Unknown;
}

db::ParamType BindParamType(const QString &TypeName)
{
    using P = db::ParamType;
    switch (KindOf(TypeName)) {
    case TBindKind::Small: case TBindKind::Int: case TBindKind::Serial4: return P::Integer;
    case TBindKind::Big: case TBindKind::Serial8: return P::LargeInt;
    case TBindKind::Numeric: return P::Decimal;
    case TBindKind::Float: return P::Float;
    case TBindKind::Time: return P::Time;
    case TBindKind::TimeStamp: return P::DateTime;
    case TBindKind::Date: return P::Date;
    case TBindKind::Bool: return P::Boolean;
    default: return P::Text;
    }
}

unsigned BindTypeOid(const QString &TypeName)
{
    const TBindType *t = TypeOf(TypeName);
    if (!t)
        return 0;
    return TypeName.contains(QLatin1String("[]")) ? t->ArrayOid : t->Oid;
}

void BindParamValue(db::Param &Param, const QString &TypeName, const QString &Value, const QLocale &Locale)
{
    const TBindType *type = TypeOf(TypeName);
    const bool array = type && TypeName.contains(QLatin1String("[]"));
    // Text goes unchanged and untyped, the empty text as the empty string.
    if (!type || (type->Kind == TBindKind::Text && !array)) {
        Param.setAsString(Value);
        return;
    }
    // No value of these types is empty: an empty cell is NULL.
    if (Value.isEmpty()) {
        Param.setAsTypedText(QString(), BindTypeOid(TypeName));
        return;
    }
    QString text = Value;
    if (!array) {
        switch (type->Kind) {
        case TBindKind::Small: case TBindKind::Int: case TBindKind::Big: case TBindKind::Serial4:
        case TBindKind::Serial8: case TBindKind::Numeric: case TBindKind::Float:
            text = NumberText(Value, Locale);
            break;
        case TBindKind::Time: text = TimeText(Value, Locale); break;
        case TBindKind::TimeStamp: text = DateTimeText(Value, Locale); break;
        case TBindKind::Date: text = DateText(Value, Locale); break;
        case TBindKind::Bool: text = BoolText(Value); break;
        default: break;
        }
    }
    Param.setAsTypedText(text, BindTypeOid(TypeName));
}

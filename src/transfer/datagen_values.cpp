/*
 * Makes the values bound to one generated row, as texts or nulls, according to each column's kind
 * and parameters. The caller opens the link queries and sets the master source first, then calls
 * RowValues once per row; that moves the linked tables on, decides on nulls and hands each
 * remaining column to ColumnValue. Values from lists and other tables pass through FromText, which
 * checks them against the column type, while computed ones go straight to the formatting helpers.
 * All chance comes from one TRandomSource, so the number and order of draws are part of the
 * behaviour: with a repeatable source, an added or moved draw changes the values that follow.
 * Input that doesn't fit the column's type raises EDataGenConvert.
 */
#include "transfer/datagen_values.h"

#include "core/kdsub_text.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// Random source for real runs, seeded once from the system when it is constructed. Random(n) gives
// 0 to n - 1, and 0 when n is 0 or less.
class TProgramRandom : public TRandomSource {
public:
    TProgramRandom() : FEngine(std::random_device{}()) {}
    qint64 Random(qint64 n) override
    {
        // An empty list or range ends up here as 0. The distribution below needs an upper end no
        // smaller than its lower one, which n - 1 would break.
        if (n <= 0)
            return 0;
        // The distribution includes both ends, hence n - 1.
        return std::uniform_int_distribution<qint64>(0, n - 1)(FEngine);
    }
private:
    std::mt19937_64 FEngine;
};

const QString kAsciiChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// RandomString draws an index below 36, the length of this text; the two have to change together.
const QString kAlnumChars = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
// Full-width digits, hiragana, katakana and the full-width blank.
const QString kWideChars = QStringLiteral("０１２３４５６７８９"
                                          "あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
                                          "アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ"
                                          "\u3000");
// RandomString picks an index below 6, the number of entries, so that figure must follow any
// change here. RandomStringLongest measures the entries itself.
const char *const kDomains[] = {".com", ".co.jp", ".ne.jp", ".ac.jp", ".jp", ".net"};

// Powers of ten up to 10^22 are exact in a double, so multiplying step by step adds no rounding
// error there. An exponent of 0 or less gives 1.
double Pow10(int e)
{
    double r = 1;
    for (int i = 0; i < e; ++i)
        r *= 10;
    return r;
}

// A draw range from a computed width: whole, at least 0, at most the 64-bit range.
qint64 RangeOf(double Width)
{
    Width = std::trunc(Width);
    // Written as a negation so that NaN also lands here and gives 0.
    if (!(Width > 0))
        return 0;
    // Stops just below 2^63, about 9.22e18; converting a larger double to qint64 would be
    // undefined.
    if (Width >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return qint64(Width);
}

// Padded(7, 4) gives "0007". A value with more digits than asked for is not cut.
QString Padded(qint64 V, int Digits)
{
    return QStringLiteral("%1").arg(V, Digits, 10, QLatin1Char('0'));
}

// The four texts go into one arg call, which replaces all markers in a single pass; with chained
// calls a "%4" inside the user's value would be taken for a marker.
QString ConvertMessage(const TColParams &Col, const QString &Value, const QString &Reason)
{
    return QStringLiteral("列「%1」(%2) に値「%3」を設定できません。%4").arg(Col.ColumnName, Col.DataType, Value, Reason);
}

} // namespace

// Compares exact lower-case type names. Having no value tells callers that the type has no
// whole-number limit, as with numeric.
std::optional<qint64> IntegerTypeMax(const QString &DataType)
{
    if (DataType == u"smallint" || DataType == u"smallserial")
        return 32767;
    if (DataType == u"integer" || DataType == u"serial")
        return 2147483647;
    if (DataType == u"bigint" || DataType == u"bigserial")
        return std::numeric_limits<qint64>::max();
    return std::nullopt;
}

// The lower end of a signed type lies one further from zero than the upper: 32767 gives -32768.
std::optional<qint64> IntegerTypeMin(const QString &DataType)
{
    const std::optional<qint64> most = IntegerTypeMax(DataType);
    if (!most)
        return std::nullopt;
    return *most == std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::min() : -*most - 1;
}

// Built on first use and kept until the program ends, so callers share one running sequence
// instead of seeding anew.
TRandomSource &ProgramRandom()
{
    static TProgramRandom source;
    return source;
}

// Whole values below 1e15 are written as plain integers, which also turns a negative zero into
// "0". The size test comes before the conversion to qint64 and keeps it in range.
QString NumberText(double V)
{
    if (V == std::trunc(V) && std::fabs(V) < 1e15)
        return QString::number(qint64(V));
    return QString::number(V, 'g', 15);
}

// Draws year, month, day, hour, minute and second from the top down, narrowing each by the edges
// still in force. From 2020-11-20 to 2021-02-10: if 2020 is drawn, the month is 11 or 12, and in
// month 11 the day runs from 20 to 30; if 2021 is drawn, the month is 1 or 2. Chances are even
// within a component, not over the whole span.
QDateTime RandomDateTime(const QDateTime &From, const QDateTime &To, TDateKind Kind, TRandomSource &R)
{
    const QDate d1 = From.date(), d2 = To.date();
    const QTime t1 = From.time(), t2 = To.time();
    int y = d1.year(), m = d1.month(), d = d1.day();
    int h = t1.hour(), n = t1.minute(), s = t1.second();
    // A component lies on the lower edge while every higher one equals From's, on the upper
    // edge while every higher one equals To's.
    bool lower = true, upper = true;
    auto draw = [&](int lo, int hi, int low, int count) -> int {
        // lo/hi: From's and To's component; low: the smallest value; count: values in all.
        if (lower && upper)
            return int(R.Random(hi - lo + 1)) + lo;
        if (lower)
            return int(R.Random(low + count - lo)) + lo;
        if (upper)
            return int(R.Random(hi - low + 1)) + low;
        return int(R.Random(count)) + low;
    };
    // Must run after each component and before the next draw. Once an edge is left it stays left,
    // since a lower component can no longer cross the limit.
    auto follow = [&](int value, int lo, int hi) {
        lower = lower && value == lo;
        upper = upper && value == hi;
    };
    if (Kind != TDateKind::Time) {
        y = d1.year() + int(R.Random(d2.year() - d1.year() + 1));
        follow(y, d1.year(), d2.year());
        m = draw(d1.month(), d2.month(), 1, 12);
        follow(m, d1.month(), d2.month());
        // The day count needs the year and month just drawn, so a February gives 29 days in leap
        // years only.
        const int last = QDate(y, m, 1).daysInMonth();
        d = draw(d1.day(), d2.day(), 1, last);
        follow(d, d1.day(), d2.day());
    } else {
        // The result keeps From's date. If both dates are equal, the time stays between the two
        // times; if To lies on a later date, the upper edge falls away and the time runs from
        // From's to 23:59:59.
        follow(y, d1.year(), d2.year());
        follow(m, d1.month(), d2.month());
        follow(d, d1.day(), d2.day());
    }
    if (Kind != TDateKind::Date) {
        h = draw(t1.hour(), t2.hour(), 0, 24);
        follow(h, t1.hour(), t2.hour());
        n = draw(t1.minute(), t2.minute(), 0, 60);
        follow(n, t1.minute(), t2.minute());
        s = draw(t1.second(), t2.second(), 0, 60);
    }
    const QDate date(y, m, d);
    const QTime time(h, n, s);
    // Reached, for instance, when a limit is itself invalid, since its components then form no
    // calendar date.
    if (!date.isValid() || !time.isValid())
        return ZeroDateTime();
    return QDateTime(date, time);
}

TValueGenerator::TValueGenerator(TDataGenModel &Model, TGenMode Mode, TRandomSource &Random)
    : FModel(Model), FMode(Mode), FRandom(Random)
{
    // Worked out once and matched to the columns by index in RowValues, so columns must not be
    // inserted or reordered during the generator's life.
    for (const TColParams &c : FModel.Columns)
        FRunsOn.push_back(SequenceRunsOn(FModel, c, FMode));
}

TValueGenerator::~TValueGenerator()
{
    // CloseLinkQueries swallows whatever Close throws, so no exception leaves the destructor from
    // there.
    CloseLinkQueries();
}

// Columns linked to the same schema and table share one row source, so their values in a generated
// row come from the same source row. With links to t.x, t.y and t.x again there is one source with
// columns x and y, and the three columns get positions 0, 1 and 0.
void TValueGenerator::OpenLinkQueries(const TRowSourceFactory &Factory)
{
    CloseLinkQueries();
    for (TColParams &c : FModel.Columns) {
        if (EffectiveKind(c, FMode) != stLink)
            continue;
        const QString schema = c.LinkOwner; // a schema named by blanks is one; empty is none
        std::size_t pos = 0;
        while (pos < FLinks.size() && !(FLinks[pos].Schema == schema && FLinks[pos].Table == c.LinkTable))
            ++pos;
        if (pos == FLinks.size()) {
            FLinks.emplace_back();
            FLinks.back().Schema = schema;
            FLinks.back().Table = c.LinkTable;
        }
        TLink &link = FLinks[pos];
        if (!link.Columns.contains(c.LinkColumn))
            link.Columns << c.LinkColumn;
        c.LinkQueryTabPos = int(pos);
        c.LinkQueryColPos = int(link.Columns.indexOf(c.LinkColumn));
    }
    // Runs after the loop because the factory needs the complete column list of each table.
    // StepLinkQueries opens a source that is not open yet.
    for (TLink &link : FLinks)
        link.Rows = Factory(link.Schema, link.Table, link.Columns);
}

void TValueGenerator::CloseLinkQueries()
{
    for (TLink &link : FLinks) {
        if (link.Rows) {
            try {
                link.Rows->Close();
            } catch (...) {
                // Closing is best effort: the cursor goes with its transaction anyway.
            }
        }
    }
    // Positions stored in the columns are now out of date; ColumnValue checks them against the
    // size of FLinks and gives null.
    FLinks.clear();
}

// Takes a plain pointer, which must stay valid while rows are made. The names have to be in the
// order of the source's columns, because their index is used to read it. Moving to the next parent
// row is left to the caller.
void TValueGenerator::SetMaster(TRowSource *Master, const QStringList &MasterColumns)
{
    FMaster = Master;
    FMasterColumns = MasterColumns;
}

void TValueGenerator::StepLinkQueries()
{
    for (TLink &link : FLinks) {
        if (link.Empty || !link.Rows)
            continue;
        TRowSource &rows = *link.Rows;
        if (rows.IsOpen()) {
            do {
                // One draw in 20 (a 0) stays on the current row, 18 in 20 move on one row and
                // stop, and one in 20 (a 1) moves on and draws again. Linked rows thus come mostly
                // in sequence, with some repeats and skips.
                const qint64 r = FRandom.Random(20);
                if (r == 0)
                    break;
                rows.Next();
                if (r != 1)
                    break;
            } while (!rows.Eof());
        }
        // Opens the source for the first row and starts again from the top once it runs out, so a
        // small table can serve any number of rows. If it has no rows even then, it is marked
        // empty, which spares a query for each further row and makes its columns null.
        if (!rows.IsOpen() || rows.Eof()) {
            rows.Close();
            rows.Open();
            if (rows.Eof())
                link.Empty = true;
        }
    }
}

// Returns one entry per column that has a placeholder, in column order, so the result can be
// shorter than the column list and its index is not a column index.
std::vector<std::optional<QString>> TValueGenerator::RowValues(qint64 RowNo, qint64 RunNo)
{
    StepLinkQueries();
    std::vector<std::optional<QString>> values;
    for (std::size_t i = 0; i < FModel.Columns.size(); ++i) {
        const TColParams &c = FModel.Columns[i];
        if (FMode == TGenMode::Update && FModel.IsPrimary(c.ColumnName))
            continue; // its value selects the row
        // Drawn before the placeholder check, so a column without a placeholder uses up a draw
        // too. Swapping the two would shift the values of all later columns under a repeatable
        // source.
        const qint64 d = FRandom.Random(100);
        if (!HasPlaceholder(FModel, c, FMode))
            continue;
        if (d < c.NullPar) {
            values.emplace_back(std::nullopt);
            continue;
        }
        // Columns whose sequence runs on count by RunNo, the others by RowNo. A negative RunNo
        // makes every column use RowNo.
        values.push_back(ColumnValue(c, i < FRunsOn.size() && FRunsOn[i] && RunNo >= 0 ? RunNo : RowNo));
    }
    return values;
}

std::optional<QString> TValueGenerator::ColumnValue(const TColParams &c, qint64 RowNo)
{
    switch (EffectiveKind(c, FMode)) {
    case stSeqNum: {
        // The first row, number 0, gets NumFrom itself: from 100 in steps of 5, row 3 gets 115.
        const double v = c.NumFrom + double(RowNo) * c.Marume;
        const QString t = NumberText(v);
        const int h = IsStringType(c.DataType) ? int(c.StrPrefix.size()) : 0;
        if (c.StrFull) {
            // The prefix counts toward the width for string types. Length 8, prefix "AB" and value
            // 42 leave 8 - 2 - 2 = 4 zeros: "AB000042". A number too long for the column gets no
            // zeros and is not shortened.
            const int zeros = int(c.Length - t.size() - (c.FlgPrefix ? h : 0));
            return (c.FlgPrefix ? c.StrPrefix : QString()) + QString(std::max(zeros, 0), QLatin1Char('0')) + t;
        }
        if (c.FlgPrefix)
            return c.StrPrefix + t;
        if (!IsNumberType(c.DataType))
            return t;
        // WholeValue refuses a fraction, so a step of 0.5 on an integer column raises an error
        // instead of being rounded without notice.
        return IsIntegerType(c.DataType) ? WholeValue(c, v) : NumberValue(c, v);
    }
    case stSeqDate:
        return DateValue(c, c.DateFrom.addDays(RowNo));
    case stSeqTime:
    case stSeqDtTm:
        // One second per row for both kinds. A time column drops the date in DateValue, so the
        // sequence goes from 23:59:59 to 00:00:00.
        return DateValue(c, c.DateFrom.addSecs(RowNo));
    case stRandNum:
        return RandomNumber(c);
    case stRandStr:
        return RandomString(c);
    case stRandDate:
        return DateValue(c, RandomDateTime(c.DateFrom, c.DateTo, TDateKind::Date, FRandom));
    case stRandTime:
        return DateValue(c, RandomDateTime(c.DateFrom, c.DateTo, TDateKind::Time, FRandom));
    case stRandDtTm:
        return DateValue(c, RandomDateTime(c.DateFrom, c.DateTo, TDateKind::DateTime, FRandom));
    case stIn: {
        const qint64 k = FRandom.Random(c.Variable.size());
        // An empty list draws 0, which is not below its size, and so gives null.
        if (k < 0 || k >= c.Variable.size())
            return std::nullopt;
        return FromText(c, c.Variable[k]);
    }
    case stTemplate: {
        QString s;
        const qint64 k1 = FRandom.Random(c.Template1.size());
        if (!c.Template1.isEmpty())
            s = c.Template1.value(k1);
        // The second pick is independent of the first. The separator goes in just when the first
        // text is not empty: "a" and "b" with "-" give "a-b", an empty first text gives "b".
        const qint64 k2 = FRandom.Random(c.Template2.size());
        if (!c.Template2.isEmpty()) {
            if (!s.isEmpty())
                s += c.TemplateSep;
            s += c.Template2.value(k2);
        }
        if (c.Length > 0 && s.size() > c.Length && c.DataType.toLower() != QLatin1String("text"))
            s.truncate(c.Length);
        return s;
    }
    case stLink: {
        if (c.LinkQueryTabPos < 0 || std::size_t(c.LinkQueryTabPos) >= FLinks.size())
            return std::nullopt;
        const TLink &link = FLinks[std::size_t(c.LinkQueryTabPos)];
        // A closed, exhausted or empty source means null here, not an error.
        if (link.Empty || !link.Rows || !link.Rows->IsOpen() || link.Rows->Eof()
            || link.Rows->IsNull(c.LinkQueryColPos))
            return std::nullopt;
        return FromText(c, link.Rows->Text(c.LinkQueryColPos));
    }
    case stMaster: {
        const int pos = int(FMasterColumns.indexOf(c.LinkColumn));
        // A missing parent column is a wrong setting rather than missing data, so it stops the run
        // where an absent parent row gives null.
        if (pos < 0)
            throw EDataGenConvert(QStringLiteral("列「%1」: 親テーブルに列「%2」がありません。").arg(c.ColumnName, c.LinkColumn));
        if (!FMaster || !FMaster->IsOpen() || FMaster->Eof() || FMaster->IsNull(pos))
            return std::nullopt;
        return FromText(c, FMaster->Text(pos));
    }
    case stNone:
    case stVar:
        break;
    }
    return std::nullopt;
}

std::optional<QString> TValueGenerator::FromText(const TColParams &c, const QString &Text) const
{
    // A type the generator makes no values of takes the text as it is, for the server to read.
    if (!IsSupportedType(c.DataType))
        return Text;
    if (IsNumberType(c.DataType)) {
        bool ok = false;
        // The conversion is just a check for non-integer types: they get the trimmed text back, so
        // a numeric keeps digits that a double could not hold.
        const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
        if (!ok)
            throw EDataGenConvert(ConvertMessage(c, Text, QStringLiteral("数値ではありません。")));
        if (IsIntegerType(c.DataType))
            return WholeValue(c, v);
        return Text.trimmed();
    }
    if (IsDateTimeType(c.DataType)) {
        // An invalid default marks unreadable text; the zero date-time would pass for a real
        // value.
        const QDateTime v = VarToDateTimeDef(Text, QDateTime());
        if (!v.isValid())
            throw EDataGenConvert(ConvertMessage(c, Text, QStringLiteral("日付・時刻ではありません。")));
        return DateValue(c, v);
    }
    return Text;
}

QString TValueGenerator::WholeValue(const TColParams &c, double V) const
{
    // NaN is refused as well, since it is unequal even to itself. The size limit keeps the
    // conversion to qint64 in range.
    if (V != std::trunc(V) || std::fabs(V) >= 9.2e18)
        throw EDataGenConvert(ConvertMessage(c, NumberText(V), QStringLiteral("整数ではありません。")));
    return QString::number(qint64(V));
}

QString TValueGenerator::NumberValue(const TColParams &c, double V) const
{
    if (IsIntegerType(c.DataType)) {
        if (!(std::fabs(V) < 9.2e18))
            throw EDataGenConvert(ConvertMessage(c, NumberText(V), QStringLiteral("整数の範囲を超えています。")));
        return QString::number(std::llround(V));
    }
    return NumberText(V);
}

QString TValueGenerator::DateValue(const TColParams &c, const QDateTime &V) const
{
    if (c.DataType == QLatin1String("date"))
        return V.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = V.time().msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss");
    // Has to be tested before "time", which is also the start of "timestamp". Milliseconds are
    // written just when there are any.
    if (c.DataType.startsWith(QLatin1String("timestamp")))
        return V.toString(QStringLiteral("yyyy-MM-dd ") + time);
    if (c.DataType.startsWith(QLatin1String("time")))
        return V.time().toString(time);
    return V.toString(QStringLiteral("yyyy-MM-dd ") + time);
}

// Draws a whole number of units of the column's last decimal place, optionally rounds it down to a
// multiple of Marume, then scales it and adds NumFrom. A NumTo of 0 means no upper bound.
QString TValueGenerator::RandomNumber(const TColParams &c)
{
    qint64 draw;
    if (c.NumTo != 0) {
        const double width = std::trunc(c.NumTo - c.NumFrom);
        // From 1 to 10 at scale 2 the width 9 becomes 900 draws, 0 to 899, giving 1.00 to 9.99. If
        // NumTo lies below NumFrom the range is 0 and the result starts from NumFrom.
        draw = FRandom.Random(RangeOf(c.Scale > 0 ? width * Pow10(std::min(c.Scale, 18)) : width));
    } else if (c.Length > 0) {
        // Without an upper bound: the column's digits (numeric(5,2): draws of 0 to 99999
        // hundredths), and never past its largest value from the start (numeric(5,2) from 900
        // draws up to 99.99 above it, so the largest is 999.99, not 1899.99).
        const int digits = std::min(c.Length, 18);
        const int scale = std::clamp(c.Scale, 0, digits);
        const double units = Pow10(digits) - std::ceil(c.NumFrom * Pow10(scale));
        // The lower limit leaves one draw when the start is already past the largest value. The
        // upper one keeps a negative start from widening the range: numeric(5,2) from -500 yields
        // up to 499.99.
        draw = FRandom.Random(RangeOf(std::clamp(units, 1.0, Pow10(digits))));
    } else {
        // Without an upper bound: at most 2147483647 above the start, and never past what a
        // whole-number type holds (a smallint takes 32767 at most).
        const std::optional<qint64> most = IntegerTypeMax(c.DataType);
        // The 1 makes the largest value itself reachable: a smallint from 32000 has 768 draws, 0
        // to 767, ending at 32767.
        const double room = most ? double(*most) - std::trunc(c.NumFrom) + 1 : 2147483647.0;
        draw = FRandom.Random(RangeOf(std::min(room, 2147483647.0)));
    }
    const int scale = std::max(c.Scale, 0);
    if (c.Marume != 0) {
        // The unit at the column's scale, the unit of the draw itself; a unit that becomes 0
        // there cannot be kept and is ignored.
        const qint64 unit = qint64(std::fabs(std::trunc(c.Marume * Pow10(scale) + (c.Marume > 0 ? 1e-9 : -1e-9))));
        if (unit > 0)
            return NumberValue(c, double((draw / unit) * unit) / Pow10(scale) + c.NumFrom);
    }
    if (scale > 0)
        return NumberValue(c, double(draw) / Pow10(scale) + c.NumFrom);
    if (IsNumericType(c.DataType)) {
        // A numeric column without a scale gets 0 to 4 decimal places by a second draw: 12345 with
        // k = 2 becomes 123.45.
        const qint64 k = FRandom.Random(5);
        return NumberValue(c, double(draw) / Pow10(int(k)) + c.NumFrom);
    }
    return IsIntegerType(c.DataType) ? WholeValue(c, double(draw) + c.NumFrom) : NumberValue(c, double(draw) + c.NumFrom);
}

QString TValueGenerator::RandomString(const TColParams &c)
{
    // Gives 1 up to range, padded with zeros, so number(9999, 4) runs from "0001" to "9999".
    auto number = [&](qint64 range, int digits) { return Padded(FRandom.Random(range) + 1, digits); };
    if (c.StrType == strPhone) {
        switch (FRandom.Random(5)) {
        case 0: {
            // Held in a variable because C++ leaves the order in which the operands of + are
            // evaluated open. Two draws in one expression could swap between compilers; the same
            // holds for the cases below and the postal code.
            const QString a = number(9999, 4);
            return QStringLiteral("03-") + a + QLatin1Char('-') + number(9999, 4);
        }
        case 1: {
            const QString a = number(9999, 4);
            return QStringLiteral("04-") + a + QLatin1Char('-') + number(9999, 4);
        }
        case 2: {
            const QString a = number(9999, 4);
            return QStringLiteral("06-") + a + QLatin1Char('-') + number(9999, 4);
        }
        case 3: {
            const QString cc = number(99, 2);
            const QString d = number(999, 3);
            return QLatin1Char('0') + cc + QLatin1Char('-') + d + QLatin1Char('-') + number(9999, 4);
        }
        default: {
            const QString d = number(999, 3);
            const QString cc = number(99, 2);
            return QLatin1Char('0') + d + QLatin1Char('-') + cc + QLatin1Char('-') + number(9999, 4);
        }
        }
    }
    if (c.StrType == strPostal) {
        const QString a = number(999, 3);
        return a + QLatin1Char('-') + number(9999, 4);
    }
    const bool text = c.DataType.toLower() == QLatin1String("text");
    bool ok = false;
    // An unreadable length text counts as 0, which means none was given.
    int digit = c.StrDigit.trimmed().toInt(&ok);
    if (!ok)
        digit = 0;
    qint64 n;
    if (c.StrFull)
        n = c.Length;
    else if (digit > 0 && c.StrType <= strWide)
        n = FRandom.Random(digit) + 1;
    else if (text)
        n = FRandom.Random(digit) + 1;
    else
        n = FRandom.Random(c.Length) + 1;
    if (c.StrType == strWide)
        n = c.CharUsed ? std::max<qint64>(n, 1) : std::max<qint64>(n / 3, 1);
    else if (c.StrType == strUrl)
        n = std::max<qint64>(n - 10, 3);
    else if (c.StrType == strMail)
        n = std::max<qint64>(n - 10, 4);
    QString s;
    // Just a hint to save reallocations; the cap avoids reserving a huge block for a very long
    // column.
    s.reserve(int(std::min<qint64>(n, 4096)));
    for (qint64 i = 0; i < n; ++i) {
        switch (c.StrType) {
        case strDigit:
            s += QChar(u'0' + char16_t(FRandom.Random(10)));
            break;
        case strAlnum:
            s += kAlnumChars[FRandom.Random(36)];
            break;
        case strWide:
            // 71 is the length of kWideChars: 10 digits, 30 hiragana, 30 katakana and the blank.
            s += kWideChars[FRandom.Random(71)];
            break;
        default: // letters, URL, mail address
            // An index below 26 stays within the capital letters; URL and mail texts are put in
            // lower case afterwards.
            s += kAsciiChars[FRandom.Random(26)];
            break;
        }
    }
    if (c.StrType == strUrl) {
        s = QStringLiteral("www.") + s.toLower() + QLatin1String(kDomains[FRandom.Random(6)]);
    } else if (c.StrType == strMail) {
        // k runs from 2 to the length of the letters, so neither side of the "@" is empty. The
        // letter at the split appears on both sides: "ABCD" with k = 2 gives "ab@bcd", with k = 4
        // "abcd@d".
        const qint64 k = FRandom.Random(s.size() - 1) + 2;
        s = (s.left(k) + QLatin1Char('@') + s.mid(k - 1)).toLower() + QLatin1String(kDomains[FRandom.Random(6)]);
    }
    // Wide strings measured in characters are limited by the column instead of the 1024 that
    // applies to the rest.
    if (c.StrType == strWide && c.CharUsed) {
        if (!text && s.size() > 2 * c.Length)
            s.truncate(2 * c.Length);
    } else if (s.size() > 1024) {
        s.truncate(1024);
    }
    return s;
}

// Upper bound for the kinds whose fixed parts can outgrow the column. No value means that the kind
// has no such parts. The minimums 3 and 4 repeat those in RandomString and have to change with
// them.
std::optional<int> RandomStringLongest(const TColParams &Col)
{
    // The longest domain: ".co.jp", ".ne.jp", ".ac.jp".
    int domain = 0;
    for (const char *d : kDomains)
        domain = std::max(domain, int(qstrlen(d)));
    const int length = std::max(Col.Length, 0);
    switch (Col.StrType) {
    case strPhone:
        return 12; // "03-" + 4 + "-" + 4, "0" + 2 + "-" + 3 + "-" + 4, "0" + 3 + "-" + 2 + "-" + 4
    case strPostal:
        return 8; // 3 + "-" + 4
    case strUrl:
        // A length of 8 gives 4 + 3 + 6 = 13, more than the column holds; a length of 20 gives
        // exactly 20.
        return 4 + std::max(length - 10, 3) + domain;
    case strMail:
        // The 2 stands for the "@" and the letter repeated after it.
        return 2 + std::max(length - 10, 4) + domain;
    default:
        return std::nullopt;
    }
}

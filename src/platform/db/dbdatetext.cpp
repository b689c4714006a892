#include "platform/db/dbdatetext.h"

#include <QDate>

#include <vector>

namespace db {

namespace {

enum class Seg : unsigned char { Lit, Y4, Y2, M2, M1, D2, D1, H2, H1, N2, N1, S2, S1, Z3, Z1 };

struct Piece {
    Seg kind;
    QString text; // for Lit
};

// A display format split into numeric fields and literal text, in Qt's notation. Usable is
// false when the format holds a field this code does not write (names, AM/PM); whole tells
// whether the format shows every part of a date (or of a time).
struct Compiled {
    QString source;
    bool valid = false;
    bool usable = false;
    bool wholeDate = false;
    bool wholeTime = false;
    bool readableDate = false; // year (four digits or two), month and day as numbers: read back
    bool hasFraction = false; // a "z" field
    qsizetype lastSeconds = -1; // the last seconds field: the fraction follows it
    std::vector<Piece> pieces;
};

bool isDateSeg(Seg s) { return s == Seg::Y4 || s == Seg::Y2 || s == Seg::M2 || s == Seg::M1 || s == Seg::D2 || s == Seg::D1; }
bool isTimeSeg(Seg s) { return s != Seg::Lit && !isDateSeg(s); }

void compile(Compiled &c, const QString &format)
{
    c.source = format;
    c.valid = true;
    c.usable = true;
    c.wholeDate = c.wholeTime = c.readableDate = c.hasFraction = false;
    c.lastSeconds = -1;
    c.pieces.clear();
    auto lit = [&](const QString &t) {
        if (!c.pieces.empty() && c.pieces.back().kind == Seg::Lit)
            c.pieces.back().text += t;
        else
            c.pieces.push_back({Seg::Lit, t});
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar ch = format.at(i);
        if (ch == u'\'') {
            // Quoted text; '' is one quote, inside or outside quotes.
            if (i + 1 < n && format.at(i + 1) == u'\'') {
                lit(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString t;
            qsizetype j = i + 1;
            for (; j < n; ++j) {
                if (format.at(j) == u'\'') {
                    if (j + 1 < n && format.at(j + 1) == u'\'') {
                        t += u'\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                t += format.at(j);
            }
            lit(t);
            i = j + 1;
            continue;
        }
        if (!(ch.unicode() < 128 && ch.isLetter())) {
            lit(QString(ch));
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && format.at(i + run) == ch)
            ++run;
        Seg kind = Seg::Lit;
        switch (ch.unicode()) {
        case 'y': kind = run == 4 ? Seg::Y4 : run == 2 ? Seg::Y2 : Seg::Lit; break;
        case 'M': kind = run == 2 ? Seg::M2 : run == 1 ? Seg::M1 : Seg::Lit; break;
        case 'd': kind = run == 2 ? Seg::D2 : run == 1 ? Seg::D1 : Seg::Lit; break;
        case 'H': case 'h': kind = run == 2 ? Seg::H2 : run == 1 ? Seg::H1 : Seg::Lit; break;
        case 'm': kind = run == 2 ? Seg::N2 : run == 1 ? Seg::N1 : Seg::Lit; break;
        case 's': kind = run == 2 ? Seg::S2 : run == 1 ? Seg::S1 : Seg::Lit; break;
        case 'z': kind = run == 3 ? Seg::Z3 : run == 1 ? Seg::Z1 : Seg::Lit; break;
        default: break;
        }
        if (kind == Seg::Lit) {
            // Names, AM/PM, time zones, or run lengths with their own meaning.
            c.usable = false;
            return;
        }
        c.pieces.push_back({kind, QString()});
        i += run;
    }
    bool y = false, shortYear = false, mo = false, d = false, h = false, mi = false, s = false, dateSeg = false,
         timeSeg = false;
    for (const Piece &p : c.pieces) {
        y = y || p.kind == Seg::Y4;
        mo = mo || p.kind == Seg::M2 || p.kind == Seg::M1;
        d = d || p.kind == Seg::D2 || p.kind == Seg::D1;
        h = h || p.kind == Seg::H2 || p.kind == Seg::H1;
        mi = mi || p.kind == Seg::N2 || p.kind == Seg::N1;
        s = s || p.kind == Seg::S2 || p.kind == Seg::S1;
        c.hasFraction = c.hasFraction || p.kind == Seg::Z3 || p.kind == Seg::Z1;
        shortYear = shortYear || p.kind == Seg::Y2; // a two-digit year drops the century
        dateSeg = dateSeg || isDateSeg(p.kind);
        timeSeg = timeSeg || isTimeSeg(p.kind);
    }
    for (qsizetype i = 0; i < qsizetype(c.pieces.size()); ++i)
        if (c.pieces[std::size_t(i)].kind == Seg::S2 || c.pieces[std::size_t(i)].kind == Seg::S1)
            c.lastSeconds = i;
    c.wholeDate = y && !shortYear && mo && d && !timeSeg;
    c.readableDate = (y || shortYear) && mo && d && !timeSeg;
    c.wholeTime = h && mi && s && !dateSeg;
}

const Compiled &compiled(const QString &format, int slot)
{
    // One cache per thread and per role (date, time): formats change only with the options.
    thread_local Compiled cache[2];
    Compiled &c = cache[slot];
    if (!c.valid || c.source != format)
        compile(c, format);
    return c;
}

// The parts of a value as the server writes it.
struct Stamp {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    QByteArrayView fraction; // the digits after the point, without it
    QByteArrayView zone;     // "+09", "-03:30", "+00:53:28"
    bool bc = false;
};

bool digitsAt(QByteArrayView v, qsizetype &at, qsizetype count, int &value)
{
    if (at + count > v.size())
        return false;
    value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char ch = v[i];
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + (ch - '0');
    }
    at += count;
    return true;
}

bool charAt(QByteArrayView v, qsizetype &at, char ch)
{
    if (at >= v.size() || v[at] != ch)
        return false;
    ++at;
    return true;
}

bool parseServer(QByteArrayView v, bool withTime, Stamp &st)
{
    qsizetype at = 0;
    // A year of four digits; one past 9999 is shown as the server writes it.
    if (!digitsAt(v, at, 4, st.y) || !charAt(v, at, '-') || !digitsAt(v, at, 2, st.mo) || !charAt(v, at, '-')
        || !digitsAt(v, at, 2, st.d) || st.y == 0 || st.mo < 1 || st.mo > 12 || st.d < 1 || st.d > 31)
        return false;
    if (withTime) {
        if (!charAt(v, at, ' ') || !digitsAt(v, at, 2, st.h) || !charAt(v, at, ':') || !digitsAt(v, at, 2, st.mi)
            || !charAt(v, at, ':') || !digitsAt(v, at, 2, st.s) || st.h > 24 || st.mi > 59 || st.s > 60)
            return false;
        if (at < v.size() && v[at] == '.') {
            const qsizetype from = ++at;
            while (at < v.size() && v[at] >= '0' && v[at] <= '9')
                ++at;
            if (at == from)
                return false;
            st.fraction = v.sliced(from, at - from);
        }
        if (at < v.size() && (v[at] == '+' || v[at] == '-')) {
            const qsizetype from = at++;
            int part = 0;
            if (!digitsAt(v, at, 2, part))
                return false;
            for (int k = 0; k < 2 && at < v.size() && v[at] == ':'; ++k) {
                ++at;
                if (!digitsAt(v, at, 2, part))
                    return false;
            }
            st.zone = v.sliced(from, at - from);
        }
    }
    if (v.sliced(at) == " BC") {
        st.bc = true;
        at = v.size();
    }
    return at == v.size();
}

void two(QString &out, int v)
{
    out += QChar(u'0' + v / 10 % 10);
    out += QChar(u'0' + v % 10);
}

// Writes the pieces of one format (date or time) with the value's parts; the fraction goes to
// the "z" field, or right after the last seconds field when the format has none.
void write(QString &out, const Compiled &c, const Stamp &st)
{
    for (qsizetype i = 0; i < qsizetype(c.pieces.size()); ++i) {
        const Piece &p = c.pieces[std::size_t(i)];
        switch (p.kind) {
        case Seg::Lit: out += p.text; break;
        case Seg::Y4:
            if (st.y > 9999) {
                out += QString::number(st.y);
                break;
            }
            out += QChar(u'0' + st.y / 1000 % 10);
            out += QChar(u'0' + st.y / 100 % 10);
            two(out, st.y % 100);
            break;
        case Seg::Y2: two(out, st.y % 100); break;
        case Seg::M2: two(out, st.mo); break;
        case Seg::M1: out += QString::number(st.mo); break;
        case Seg::D2: two(out, st.d); break;
        case Seg::D1: out += QString::number(st.d); break;
        case Seg::H2: two(out, st.h); break;
        case Seg::H1: out += QString::number(st.h); break;
        case Seg::N2: two(out, st.mi); break;
        case Seg::N1: out += QString::number(st.mi); break;
        case Seg::S2: two(out, st.s); break;
        case Seg::S1: out += QString::number(st.s); break;
        case Seg::Z3: {
            QString f = QString::fromLatin1(st.fraction);
            while (f.size() < 3)
                f += u'0';
            out += f;
            break;
        }
        case Seg::Z1: out += st.fraction.isEmpty() ? QStringLiteral("0") : QString::fromLatin1(st.fraction); break;
        }
        if (i == c.lastSeconds && !c.hasFraction && !st.fraction.isEmpty()) {
            out += u'.';
            out += QString::fromLatin1(st.fraction);
        }
    }
}

// ---- reading the display text back ---------------------------------------------------------

struct Reader {
    const QString &t;
    qsizetype at = 0;
    bool atEnd() const { return at >= t.size(); }
    bool isDigit(qsizetype i) const { return i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9'; }
    // Between AMin and AMax digits; the most when the next piece is no number (a separator or
    // the end), else exactly AMax (fields written side by side).
    bool number(int AMin, int AMax, bool AGreedy, int &value)
    {
        qsizetype n = 0;
        while (isDigit(at + n) && (AGreedy || n < AMax))
            ++n;
        if (n < AMin || (!AGreedy && n != AMax))
            return false;
        if (n > 9)
            return false;
        value = t.mid(at, n).toInt();
        at += n;
        return true;
    }
    // The digits from here on.
    QString digitRun()
    {
        const qsizetype from = at;
        while (isDigit(at))
            ++at;
        return t.mid(from, at - from);
    }
    bool literal(const QString &s)
    {
        if (!QStringView(t).mid(at).startsWith(s))
            return false;
        at += s.size();
        return true;
    }
};

bool readPieces(Reader &r, const Compiled &c, Stamp &st, QString &fraction, bool &shortYear)
{
    for (qsizetype i = 0; i < qsizetype(c.pieces.size()); ++i) {
        const Piece &p = c.pieces[std::size_t(i)];
        const bool nextIsNumber = i + 1 < qsizetype(c.pieces.size()) && c.pieces[std::size_t(i + 1)].kind != Seg::Lit;
        const bool greedy = !nextIsNumber;
        // The value a numeric field sets, and its width in the format (the year 4, a doubled
        // letter 2, a single one 1).
        int *field = nullptr;
        int width = 1;
        switch (p.kind) {
        case Seg::Lit:
            if (!r.literal(p.text))
                return false;
            continue;
        case Seg::Y2: field = &st.y; width = 2; shortYear = true; break;
        case Seg::Y4: field = &st.y; width = 4; break;
        case Seg::M2: field = &st.mo; width = 2; break;
        case Seg::M1: field = &st.mo; break;
        case Seg::D2: field = &st.d; width = 2; break;
        case Seg::D1: field = &st.d; break;
        case Seg::H2: field = &st.h; width = 2; break;
        case Seg::H1: field = &st.h; break;
        case Seg::N2: field = &st.mi; width = 2; break;
        case Seg::N1: field = &st.mi; break;
        case Seg::S2: field = &st.s; width = 2; break;
        case Seg::S1: field = &st.s; break;
        case Seg::Z3: case Seg::Z1: break;
        }
        if (field) {
            const qsizetype from = r.at;
            if (!r.number(width == 4 ? 4 : 1, width, greedy, *field))
                return false;
            if (p.kind == Seg::Y2 && r.at - from > 2)
                shortYear = false; // a whole year typed where the format has two digits
        }
        if (p.kind == Seg::Z3 || p.kind == Seg::Z1) {
            fraction = r.digitRun();
            if (fraction.isEmpty())
                return false;
        }
        if (i == c.lastSeconds && !c.hasFraction && r.at < r.t.size() && r.t.at(r.at) == u'.' && r.isDigit(r.at + 1)) {
            ++r.at;
            fraction = r.digitRun();
        }
    }
    return true;
}

} // namespace

bool dateFormatIsWhole(const QString &Format)
{
    const Compiled &c = compiled(Format, 0);
    return c.usable && c.wholeDate;
}

bool dateFormatIsReadable(const QString &Format)
{
    const Compiled &c = compiled(Format, 0);
    return c.usable && c.readableDate;
}

bool timeFormatIsWhole(const QString &Format)
{
    const Compiled &c = compiled(Format, 1);
    return c.usable && c.wholeTime;
}

QString isoDateText(QByteArrayView V, const QString &Format)
{
    Stamp st;
    if (!parseServer(V, false, st))
        return QString();
    const Compiled &c = compiled(Format, 0);
    if (!c.usable || !c.wholeDate)
        return QString();
    QString out;
    out.reserve(Format.size() + 6);
    write(out, c, st);
    if (st.bc)
        out += QLatin1String(" BC");
    return out;
}

QString isoTimestampText(QByteArrayView V, const QString &DateFormat, const QString &TimeFormat)
{
    Stamp st;
    if (!parseServer(V, true, st))
        return QString();
    const Compiled &dc = compiled(DateFormat, 0);
    const Compiled &tc = compiled(TimeFormat, 1);
    if (!dc.usable || !dc.wholeDate || !tc.usable || !tc.wholeTime)
        return QString();
    QString out;
    out.reserve(DateFormat.size() + TimeFormat.size() + 24);
    write(out, dc, st);
    out += QLatin1Char(' ');
    write(out, tc, st);
    out += QString::fromLatin1(st.zone);
    if (st.bc)
        out += QLatin1String(" BC");
    return out;
}

int yearOfTwoDigits(int ATwoDigits, int APivotYear)
{
    // The year ending in those digits in (pivot - 50, pivot + 50].
    int year = APivotYear - ((APivotYear % 100) + 100) % 100 + ATwoDigits % 100;
    if (year > APivotYear + 50)
        year -= 100;
    else if (year <= APivotYear - 50)
        year += 100;
    return year;
}

namespace {

// The numbers and the era of a value's parts.
ServerStamp partsOf(const Stamp &st)
{
    ServerStamp out;
    out.year = st.y;
    out.month = st.mo;
    out.day = st.d;
    out.hour = st.h;
    out.minute = st.mi;
    out.second = st.s;
    out.bc = st.bc;
    return out;
}

// A zone at r's place, after blanks: an offset as the server writes it or as typed (+9, +09,
// +0900, +09:00, +09:00:00) or a name (UTC, Z, Asia/Tokyo, Etc/GMT+3), for the server to read;
// " BC" and " AD" are the era. Returns false when something else stands there (or, with
// ABlankFirst, when no blank comes first); an empty zone when nothing does.
bool readZone(Reader &r, QString &zone, bool ABlankFirst)
{
    qsizetype at = r.at;
    while (at < r.t.size() && r.t.at(at) == u' ')
        ++at;
    const QStringView rest = QStringView(r.t).mid(at);
    if (at >= r.t.size() || rest.compare(u"BC", Qt::CaseInsensitive) == 0 || rest.compare(u"AD", Qt::CaseInsensitive) == 0)
        return true;
    if (ABlankFirst && at == r.at)
        return false;
    const QChar c = r.t.at(at);
    qsizetype end = at + 1;
    if (c == u'+' || c == u'-') {
        while (end < r.t.size() && (r.isDigit(end) || r.t.at(end) == u':'))
            ++end;
        if (end == at + 1)
            return false;
        zone = r.t.mid(at, end - at);
    } else if (c.unicode() < 128 && c.isLetter()) {
        while (end < r.t.size() && r.t.at(end).unicode() < 128
               && (r.t.at(end).isLetterOrNumber() || r.t.at(end) == u'_' || r.t.at(end) == u'/' || r.t.at(end) == u'+'
                   || r.t.at(end) == u'-'))
            ++end;
        zone = QStringLiteral(" ") + r.t.mid(at, end - at);
    } else {
        return false;
    }
    r.at = end;
    return true;
}

} // namespace

std::optional<QByteArray> isoFromDisplayText(const QString &AText, const QString &DateFormat, const QString &TimeFormat,
                                             bool AWithTime, int APivotYear)
{
    const Compiled &dc = compiled(DateFormat, 0);
    if (!dc.usable || !dc.readableDate)
        return std::nullopt;
    Reader r{AText};
    Stamp st;
    QString fraction, zone;
    bool shortYear = false;
    if (!readPieces(r, dc, st, fraction, shortYear))
        return std::nullopt;
    if (shortYear)
        st.y = yearOfTwoDigits(st.y, APivotYear ? APivotYear : QDate::currentDate().year());
    if (st.y < 1 || st.mo < 1 || st.mo > 12 || st.d < 1 || st.d > 31)
        return std::nullopt;
    // When what follows the date cannot be read here, it goes to the server as typed, behind
    // the date in ISO form (the part the server would read in its own order).
    const qsizetype dateEnd = r.at;
    qsizetype tail = -1;
    bool timeRead = false;
    if (AWithTime && !r.atEnd() && r.t.at(r.at) == u' ' && r.isDigit(r.at + 1)) {
        const Compiled &tc = compiled(TimeFormat, 1);
        Reader t = r;
        ++t.at;
        Stamp timed = st;
        QString timeFraction;
        bool none = false;
        if (tc.usable && tc.wholeTime && readPieces(t, tc, timed, timeFraction, none) && timed.h <= 24 && timed.mi <= 59
            && timed.s <= 60) {
            r.at = t.at;
            st = timed;
            fraction = timeFraction;
            timeRead = true;
        } else {
            tail = dateEnd;
        }
    }
    if (AWithTime && tail < 0 && !readZone(r, zone, !timeRead))
        tail = dateEnd;
    if (tail < 0) {
        while (!r.atEnd() && r.t.at(r.at) == u' ' && r.at + 1 < r.t.size() && r.t.at(r.at + 1) == u' ')
            ++r.at;
        if (r.literal(QStringLiteral(" BC")) || r.literal(QStringLiteral(" bc")))
            st.bc = true;
        else if (!r.literal(QStringLiteral(" AD")))
            r.literal(QStringLiteral(" ad"));
        if (!r.atEnd())
            tail = dateEnd;
    }
    ServerStamp out = partsOf(st);
    if (tail >= 0) {
        // Only after a blank, and only text the server's input can hold as it is.
        const QStringView rest = QStringView(AText).mid(tail);
        if (rest.isEmpty() || rest.at(0) != u' ')
            return std::nullopt;
        for (const QChar c : rest)
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                return std::nullopt;
        return serverStampText(out, false) + rest.toLatin1();
    }
    if (timeRead)
        out.fraction = fraction.toLatin1();
    out.zone = zone.toLatin1();
    return serverStampText(out, AWithTime);
}

std::optional<ServerStamp> readServerStamp(QByteArrayView V, bool AWithTime)
{
    Stamp st;
    if (!parseServer(V, AWithTime, st))
        return std::nullopt;
    ServerStamp out = partsOf(st);
    out.fraction = st.fraction.toByteArray();
    out.zone = st.zone.toByteArray();
    return out;
}

QByteArray serverStampText(const ServerStamp &S, bool AWithTime)
{
    QByteArray out = QByteArray::number(S.year).rightJustified(4, '0') + '-' + QByteArray::number(S.month).rightJustified(2, '0')
                     + '-' + QByteArray::number(S.day).rightJustified(2, '0');
    if (AWithTime) {
        out += ' ' + QByteArray::number(S.hour).rightJustified(2, '0') + ':' + QByteArray::number(S.minute).rightJustified(2, '0')
               + ':' + QByteArray::number(S.second).rightJustified(2, '0');
        if (!S.fraction.isEmpty())
            out += '.' + S.fraction;
        out += S.zone;
    }
    if (S.bc)
        out += " BC";
    return out;
}

int ServerStamp::signedYear() const
{
    return bc ? -year : year;
}

void ServerStamp::setSignedYear(int AYear)
{
    bc = AYear < 0;
    year = AYear < 0 ? -AYear : AYear;
}

} // namespace db

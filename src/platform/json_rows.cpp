#include "platform/json_rows.h"

#include "platform/textcodec.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace jsonrows {

namespace {

// Qt's JSON parser refuses a document whose arrays and objects nest deeper than this.
constexpr int kMaxDepth = 1024;

// The two kinds of text the reader takes: UTF-16 (QStringView) and UTF-8 bytes
// (QByteArrayView). Everything the reader looks at outside the strings' contents is ASCII; a
// string's runs between escapes become text through Append.
template <class View>
struct TText;

template <>
struct TText<QStringView> {
    static char16_t Unit(QStringView S, qsizetype I) { return S[I].unicode(); }
    // A byte-order mark at the start, in units.
    static qsizetype Mark(QStringView S) { return !S.isEmpty() && S.front() == QChar(0xFEFF) ? 1 : 0; }
    static void Assign(QString &Out, QStringView Run) { Out = Run.toString(); }
    static void Append(QString &Out, QStringView Run) { Out += Run; }
    static qint64 ToInteger(QStringView T, bool *Ok) { return T.toLongLong(Ok); }
    static double ToDouble(QStringView T, bool *Ok) { return T.toDouble(Ok); }
};

template <>
struct TText<QByteArrayView> {
    static char16_t Unit(QByteArrayView S, qsizetype I) { return uchar(S[I]); }
    // The bytes are read as their text decoded whole would be (textcodec::fromUtf8 keeps a
    // byte-order mark at the start as a character): the text's reader passes over one.
    static qsizetype Mark(QByteArrayView S) { return S.startsWith("\xEF\xBB\xBF") ? 3 : 0; }
    // A run starts and ends at an ASCII character (a quote, a backslash) or at the text's
    // ends, so that its decoding is that of the same characters in the whole text decoded;
    // a byte-order mark is a character like any other there, also at a run's start.
    static QString Decoded(QByteArrayView Run) { return textcodec::fromUtf8(Run); }
    static void Assign(QString &Out, QByteArrayView Run) { Out = Decoded(Run); }
    static void Append(QString &Out, QByteArrayView Run) { Out += Decoded(Run); }
    static qint64 ToInteger(QByteArrayView T, bool *Ok) { return T.toLongLong(Ok); }
    static double ToDouble(QByteArrayView T, bool *Ok) { return T.toDouble(Ok); }
};

// Reads the text from its start; each function leaves I after what it read. Read straight
// into rows rather than through QJsonDocument: a script output of 2,000 tables spent a third
// of its client time building Qt's tree and copying the rows out of it.
template <class View>
class TReader
{
    using T = TText<View>;

public:
    // Qt's parser passes over a byte-order mark at the start.
    explicit TReader(View Text) : S(Text), I(T::Mark(Text))
    {
        // Room for the columns of a catalog statement's row at once (a reader reads one
        // table's fact, often a single row).
        Values.reserve(16);
    }

    bool Rows(QList<TRow> &Out)
    {
        Space();
        if (!Take(u'['))
            return false;
        Space();
        if (Take(u']'))
            return End();
        for (;;) {
            Space();
            TRow row;
            if (Peek() == u'[') {
                if (!Row(row, 2))
                    return false;
            } else if (!SkipValue(2)) {
                return false;
            }
            Out << std::move(row);
            Space();
            if (Take(u']'))
                return End();
            if (!Take(u','))
                return false;
        }
    }
    bool OneRow(TRow &Out)
    {
        Space();
        return Row(Out, 1) && End();
    }

private:
    char16_t At(qsizetype K) const { return T::Unit(S, K); }
    char16_t Peek() const { return I < S.size() ? At(I) : u'\0'; }
    bool Take(char16_t c)
    {
        if (I < S.size() && At(I) == c) {
            ++I;
            return true;
        }
        return false;
    }
    void Space()
    {
        while (I < S.size() && (At(I) == u' ' || At(I) == u'\n' || At(I) == u'\r' || At(I) == u'\t'))
            ++I;
    }
    bool End()
    {
        Space();
        return I == S.size();
    }
    bool Literal(const char *word)
    {
        qsizetype k = I;
        for (; *word; ++word, ++k)
            if (k >= S.size() || At(k) != char16_t(*word))
                return false;
        I = k;
        return true;
    }
    // An array of values at nesting level Depth, each read as a column. The values are
    // gathered first and the row made at its size in one allocation: most rows are the only
    // one or the first of their array, and a row grown a column at a time cost a sixth of
    // the reading.
    bool Row(TRow &Out, int Depth)
    {
        Values.clear();
        if (!Gather(Depth))
            return false;
        Out = TRow(std::make_move_iterator(Values.begin()), std::make_move_iterator(Values.end()));
        return true;
    }
    bool Gather(int Depth)
    {
        if (Depth > kMaxDepth || !Take(u'['))
            return false;
        Space();
        if (Take(u']'))
            return true;
        std::vector<std::optional<QString>> &Out = Values;
        for (;;) {
            Space();
            const char16_t c = Peek();
            if (c == u'"') {
                QString text;
                if (!String(text))
                    return false;
                Out.emplace_back(std::move(text));
            } else if (c == u'n') {
                if (!Literal("null"))
                    return false;
                Out.emplace_back(std::nullopt);
            } else if (c == u't' || c == u'f') {
                if (!Literal(c == u't' ? "true" : "false"))
                    return false;
                Out.emplace_back(c == u't' ? QStringLiteral("t") : QStringLiteral("f"));
            } else if (c == u'[' || c == u'{') {
                if (!SkipValue(Depth + 1))
                    return false;
                Out.emplace_back(QString());
            } else {
                QString number;
                if (!Number(number))
                    return false;
                Out.emplace_back(std::move(number));
            }
            Space();
            if (Take(u']'))
                return true;
            if (!Take(u','))
                return false;
        }
    }
    // The characters up to the next quote or backslash (or the end), I left there.
    View Run()
    {
        const qsizetype from = I;
        while (I < S.size() && At(I) != u'"' && At(I) != u'\\')
            ++I;
        return S.sliced(from, I - from);
    }
    bool String(QString &Out)
    {
        ++I; // the opening quote
        // Most strings hold no escape: they are copied in one piece.
        T::Assign(Out, Run());
        for (;;) {
            if (I >= S.size())
                return false;
            if (At(I++) == u'"')
                return true;
            // A backslash.
            if (I >= S.size())
                return false;
            const char16_t e = At(I++);
            switch (e) {
            case u'b': Out += u'\b'; break;
            case u'f': Out += u'\f'; break;
            case u'n': Out += u'\n'; break;
            case u'r': Out += u'\r'; break;
            case u't': Out += u'\t'; break;
            case u'u': {
                // Each escaped UTF-16 unit as it is: a pair of surrogates makes one
                // character, as in Qt's parser.
                char16_t unit = 0;
                if (!Unit(unit))
                    return false;
                Out += QChar(unit);
                break;
            }
            default:
                // \", \\, \/ and any other character of ASCII after a backslash stand for
                // themselves; Qt's parser refuses a backslash before any other character.
                if (e >= 0x80)
                    return false;
                Out += QChar(e);
            }
            T::Append(Out, Run());
        }
    }
    // The four hexadecimal digits after "\u", nothing else (no sign, blank or "0x").
    bool Unit(char16_t &Out)
    {
        if (I + 4 > S.size())
            return false;
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char16_t c = At(I + k);
            int digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                return false;
            unit = char16_t(unit * 16 + digit);
        }
        Out = unit;
        I += 4;
        return true;
    }
    // A number as Qt's parser reads one: an optional "-", "0" or digits, an optional fraction
    // and exponent; a whole number in the 64-bit range is that integer, any other number the
    // integer it is, or 0.
    bool Number(QString &Out)
    {
        const qsizetype from = I;
        auto digits = [this] {
            while (I < S.size() && At(I) >= u'0' && At(I) <= u'9')
                ++I;
        };
        Take(u'-');
        if (!Take(u'0'))
            digits();
        if (Take(u'.'))
            digits();
        if (Peek() == u'e' || Peek() == u'E') {
            ++I;
            if (!Take(u'+'))
                Take(u'-');
            digits();
        }
        const View text = S.sliced(from, I - from);
        bool ok = false;
        const qint64 n = T::ToInteger(text, &ok);
        if (ok) {
            Out = QString::number(n);
            return true;
        }
        const double d = T::ToDouble(text, &ok);
        if (!ok || !std::isfinite(d))
            return false;
        const bool integral = std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
        Out = QString::number(integral ? qint64(d) : 0);
        return true;
    }
    // Any value at nesting level Depth (when it is an array or object), read over whole.
    bool SkipValue(int Depth)
    {
        Space();
        const char16_t c = Peek();
        QString ignored;
        if (c == u'"')
            return String(ignored);
        if (c == u'n')
            return Literal("null");
        if (c == u't')
            return Literal("true");
        if (c == u'f')
            return Literal("false");
        if (c == u'[' || c == u'{') {
            if (Depth > kMaxDepth)
                return false;
            const char16_t close = c == u'[' ? u']' : u'}';
            ++I;
            Space();
            if (Take(close))
                return true;
            for (;;) {
                if (close == u'}') {
                    Space();
                    if (Peek() != u'"' || !String(ignored))
                        return false;
                    Space();
                    if (!Take(u':'))
                        return false;
                }
                if (!SkipValue(Depth + 1))
                    return false;
                Space();
                if (Take(close))
                    return true;
                if (!Take(u','))
                    return false;
            }
        }
        return Number(ignored);
    }

    View S;
    qsizetype I = 0;
    // The values of the row being read (Row), kept for the next row's.
    std::vector<std::optional<QString>> Values;
};

template <class View>
std::optional<QList<TRow>> RowsOf(View Text)
{
    QList<TRow> rows;
    if (!TReader<View>(Text).Rows(rows))
        return std::nullopt;
    return rows;
}

template <class View>
std::optional<TRow> RowOf(View Text)
{
    TRow row;
    if (!TReader<View>(Text).OneRow(row))
        return std::nullopt;
    return row;
}

} // namespace

std::optional<QList<TRow>> Rows(QStringView Text)
{
    return RowsOf(Text);
}

std::optional<TRow> Row(QStringView Text)
{
    return RowOf(Text);
}

std::optional<QList<TRow>> RowsOfUtf8(QByteArrayView Text)
{
    return RowsOf(Text);
}

std::optional<TRow> RowOfUtf8(QByteArrayView Text)
{
    return RowOf(Text);
}

} // namespace jsonrows

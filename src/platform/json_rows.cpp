#include "platform/json_rows.h"

#include <cmath>

namespace jsonrows {

namespace {

// Qt's JSON parser refuses a document whose arrays and objects nest deeper than this.
constexpr int kMaxDepth = 1024;

// Reads the text from its start; each function leaves I after what it read. Read straight
// into rows rather than through QJsonDocument: a script output of 2,000 tables spent a third
// of its client time building Qt's tree and copying the rows out of it.
class TReader
{
public:
    explicit TReader(QStringView Text) : S(Text)
    {
        // Qt's parser passes over a byte-order mark at the start.
        if (!S.isEmpty() && S.front() == QChar(0xFEFF))
            I = 1;
    }

    bool Rows(QList<TRow> &Out)
    {
        Space();
        if (!Take(u'['))
            return false;
        Space();
        if (Take(u']'))
            return End();
        // The rows of a statement have its columns each: each row is given room for as many
        // as the one before had (the growth of the row's list was a tenth of the reading).
        qsizetype columns = 0;
        for (;;) {
            Space();
            TRow row;
            row.reserve(columns);
            if (Peek() == u'[') {
                if (!Row(row, 2))
                    return false;
            } else if (!SkipValue(2)) {
                return false;
            }
            columns = row.size();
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
    QChar Peek() const { return I < S.size() ? S[I] : QChar(); }
    bool Take(char16_t c)
    {
        if (I < S.size() && S[I] == c) {
            ++I;
            return true;
        }
        return false;
    }
    void Space()
    {
        while (I < S.size() && (S[I] == u' ' || S[I] == u'\n' || S[I] == u'\r' || S[I] == u'\t'))
            ++I;
    }
    bool End()
    {
        Space();
        return I == S.size();
    }
    bool Literal(QLatin1StringView word)
    {
        if (S.mid(I, word.size()) != word)
            return false;
        I += word.size();
        return true;
    }
    // An array of values at nesting level Depth, each read as a column.
    bool Row(TRow &Out, int Depth)
    {
        if (Depth > kMaxDepth || !Take(u'['))
            return false;
        Space();
        if (Take(u']'))
            return true;
        for (;;) {
            Space();
            const QChar c = Peek();
            if (c == u'"') {
                QString text;
                if (!String(text))
                    return false;
                Out << std::move(text);
            } else if (c == u'n') {
                if (!Literal(QLatin1StringView("null")))
                    return false;
                Out << std::nullopt;
            } else if (c == u't' || c == u'f') {
                if (!Literal(QLatin1StringView(c == u't' ? "true" : "false")))
                    return false;
                Out << (c == u't' ? QStringLiteral("t") : QStringLiteral("f"));
            } else if (c == u'[' || c == u'{') {
                if (!SkipValue(Depth + 1))
                    return false;
                Out << QString();
            } else {
                QString number;
                if (!Number(number))
                    return false;
                Out << std::move(number);
            }
            Space();
            if (Take(u']'))
                return true;
            if (!Take(u','))
                return false;
        }
    }
    bool String(QString &Out)
    {
        ++I; // the opening quote
        // Most strings hold no escape: they are copied in one piece.
        const qsizetype from = I;
        while (I < S.size() && S[I] != u'"' && S[I] != u'\\')
            ++I;
        Out = S.mid(from, I - from).toString();
        while (I < S.size()) {
            const QChar c = S[I++];
            if (c == u'"')
                return true;
            if (c != u'\\') {
                Out += c;
                continue;
            }
            if (I >= S.size())
                return false;
            const QChar e = S[I++];
            switch (e.unicode()) {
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
                if (e.unicode() >= 0x80)
                    return false;
                Out += e;
            }
        }
        return false;
    }
    // The four hexadecimal digits after "\u", nothing else (no sign, blank or "0x").
    bool Unit(char16_t &Out)
    {
        if (I + 4 > S.size())
            return false;
        char16_t unit = 0;
        for (int k = 0; k < 4; ++k) {
            const char16_t c = S[I + k].unicode();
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
            while (I < S.size() && S[I] >= u'0' && S[I] <= u'9')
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
        const QStringView text = S.mid(from, I - from);
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok) {
            Out = QString::number(n);
            return true;
        }
        const double d = text.toDouble(&ok);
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
        const QChar c = Peek();
        QString ignored;
        if (c == u'"')
            return String(ignored);
        if (c == u'n')
            return Literal(QLatin1StringView("null"));
        if (c == u't')
            return Literal(QLatin1StringView("true"));
        if (c == u'f')
            return Literal(QLatin1StringView("false"));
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

    QStringView S;
    qsizetype I = 0;
};

} // namespace

std::optional<QList<TRow>> Rows(QStringView Text)
{
    QList<TRow> rows;
    if (!TReader(Text).Rows(rows))
        return std::nullopt;
    return rows;
}

std::optional<TRow> Row(QStringView Text)
{
    TRow row;
    if (!TReader(Text).OneRow(row))
        return std::nullopt;
    return row;
}

} // namespace jsonrows

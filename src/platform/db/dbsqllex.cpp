// The one reader of SQL text as the server's lexer reads it (see dbsqllex.h).
#include "platform/db/dbsqllex.h"

#include <QStringDecoder>

namespace db {

namespace {

// Only ASCII digits count here; QChar::isDigit would also accept the digits of other scripts and
// let them into numbers, "$n" markers and dollar tags.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// An operator of several characters keeps a trailing + or - only when it holds one of these.
bool isSpecialOpChar(QChar c)
{
    return QStringView(u"~!@#%^&|`?").contains(c);
}

// Index behind the quoted text whose opening quote is at q; open tells whether it never closes.
qsizetype quotedEnd(QStringView s, qsizetype q, QChar quote, bool backslash, bool &open)
{
    const qsizetype n = s.size();
    qsizetype i = q + 1;
    while (i < n) {
        // An escaped character is stepped over with its backslash, so \' does not close the
        // literal. A backslash that is the last character moves i past n; the loop then ends and
        // the text is reported open with n as its end.
        const QChar c = s.at(i);
        if (backslash && c == u'\\') {
            i += 2;
            continue;
        }
        if (c == quote) {
            // A doubled quote is content, not the end: for 'it''s' with q = 0 the pair at 3 and 4
            // is skipped, the quote at 6 closes and 7 is returned.
            if (i + 1 < n && s.at(i + 1) == quote) {
                i += 2;
                continue;
            }
            open = false;
            return i + 1;
        }
        ++i;
    }
    open = true;
    return n;
}

// Index of the quote that continues a literal ending at from: the server joins 'a' and 'b'
// when only white space holding a line break stands between them, with "--" comments allowed
// before and after the break (no block comment). -1 when nothing continues it.
qsizetype continuationQuote(QStringView s, qsizetype from)
{
    const qsizetype n = s.size();
    // Set by a break anywhere in the gap. Without one the next quote starts a token of its own:
    // 'a' 'b' on one line gives -1, while with a line feed between them the index of the second
    // opening quote is returned.
    bool lineBreak = false;
    qsizetype j = from;
    while (j < n) {
        const QChar c = s.at(j);
        if (c == u'\n' || c == u'\r') {
            lineBreak = true;
            ++j;
        } else if (isSqlSpace(c)) {
            ++j;
        } else if (c == u'-' && j + 1 < n && s.at(j + 1) == u'-') {
            // The scan halts on the line break itself and leaves it to the outer loop, which has
            // to see it to set lineBreak. Skipping the comment whole also keeps an apostrophe
            // inside it from being taken for the next part's quote.
            j += 2;
            while (j < n && s.at(j) != u'\n' && s.at(j) != u'\r')
                ++j;
        } else {
            break;
        }
    }
    return lineBreak && j < n && s.at(j) == u'\'' ? j : -1;
}

// The end of a literal whose first part ends at end (not open), with every part that
// continues it read as the first part is read (backslash escapes or not).
qsizetype continuedEnd(QStringView s, qsizetype end, bool backslash, bool &open)
{
    // An open part runs to the end of the text, so the loop stops there and open stays true for
    // the caller.
    for (qsizetype q = continuationQuote(s, end); q >= 0 && !open; q = continuationQuote(s, end))
        end = quotedEnd(s, q, u'\'', backslash, open);
    return end;
}

} // namespace

// Returns the length of the dollar-quote tag that starts at i, both "$" included, or 0 when there
// is none: 2 for "$$", 4 for "$fn$", 0 for "$1", whose digit cannot begin a tag and which next
// then reads as a numbered parameter.
int sqlDollarTagAt(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (i < 0 || i >= n || s.at(i) != u'$')
        return 0;
    qsizetype j = i + 1;
    if (j < n && s.at(j) != u'$') {
        if (!isSqlIdentStart(s.at(j)))
            return 0;
        ++j;
        // The characters after the first are tested as name starts or digits, because the next "$"
        // has to end the tag and must not be taken into it.
        while (j < n && (isSqlIdentStart(s.at(j)) || isDigit(s.at(j))))
            ++j;
    }
    if (j >= n || s.at(j) != u'$')
        return 0;
    return int(j - i + 1);
}

SqlLexer::SqlLexer(QStringView text, SqlLexOptions options)
    : S(text), N(text.size()), O(options)
{
}

// Starts inside a longer text. The start is clamped to the text, so a value past the end makes
// next return false at once. Token offsets count from the beginning of text, and the characters
// before from remain visible to the prefix test in next.
SqlLexer::SqlLexer(QStringView text, qsizetype from, SqlLexOptions options)
    : S(text), N(text.size()), I(qBound<qsizetype>(0, from, text.size())), O(options)
{
}

// Tells a slice colon from a parameter inside brackets. In a[1:n] the token before the colon is a
// number, so the colon separates bounds; in a[:n] it is "[" and in a[i + :n] an operator, so :n is
// a parameter. A closing parenthesis or bracket ends an expression and counts as an operand too.
bool SqlLexer::lastIsOperand() const
{
    if (!FHaveLast)
        return false;
    switch (FLastKind) {
    case SqlTokenKind::Punct:
        return FLastChar == u')' || FLastChar == u']';
    case SqlTokenKind::Operator:
    case SqlTokenKind::LineComment:
    case SqlTokenKind::BlockComment:
        return false;
    default:
        return true;
    }
}

// Skips white space, picks the kind of token from its first character or two, finds its end and
// stores position and bracket depth for the next call. The order of the branches matters: comments
// come before operators, since "-" and "/" may also begin one, and "::" comes before parameters.
// What no branch claims stays a Punct of one character. Each token is at least one character long,
// so a loop over next ends.
bool SqlLexer::next(SqlToken &token)
{
    while (I < N && isSqlSpace(S.at(I)))
        ++I;
    if (I >= N)
        return false;
    const qsizetype i = I;
    const QChar c = S.at(i);
    const QChar next = i + 1 < N ? S.at(i + 1) : QChar();
    // Looking ahead past the end gives a null character, which matches none of the characters
    // tested for, so the branches need no bounds checks of their own.
    auto at = [this](qsizetype k) { return k < N ? S.at(k) : QChar(); };
    SqlTokenKind kind = SqlTokenKind::Punct;
    qsizetype end = i + 1;
    bool open = false;

    if (c == u'-' && next == u'-') {
        kind = SqlTokenKind::LineComment;
        end = i + 2;
        while (end < N && S.at(end) != u'\n' && S.at(end) != u'\r')
            ++end;
    } else if (c == u'/' && next == u'*') {
        kind = SqlTokenKind::BlockComment;
        int depth = 1;
        end = i + 2;
        while (end < N && depth > 0) {
            if (S.at(end) == u'/' && at(end + 1) == u'*') {
                ++depth;
                end += 2;
            } else if (S.at(end) == u'*' && at(end + 1) == u'/') {
                --depth;
                end += 2;
            } else {
                ++end;
            }
        }
        end = qMin(end, N);
        open = depth > 0;
    } else if (c == u'"') {
        kind = SqlTokenKind::QuotedName;
        // A backslash never escapes inside a quoted name, whatever the options say.
        end = quotedEnd(S, i, u'"', false, open);
    } else if (c == u'\'') {
        kind = SqlTokenKind::String;
        end = quotedEnd(S, i, u'\'', !O.standardStrings, open);
        if (!open)
            end = continuedEnd(S, end, !O.standardStrings, open);
    } else if (isSqlIdentStart(c)) {
        const char16_t u = c.unicode();
        // A prefix letter right behind a name character ("abcE'x'", "8E'x'") is no prefix.
        const bool prefix = i == 0 || !isSqlIdentChar(S.at(i - 1));
        // The quote of a literal's first part, and whether its backslashes escape.
        qsizetype quote = -1;
        bool backslash = false;
        // E'…' has backslash escapes under either setting, B'…' and X'…' under neither. N'…'
        // follows the setting as a plain literal does, and U&'…' keeps backslash false because its
        // escapes do not affect where the literal ends.
        if (prefix && next == u'\'' && (u == 'e' || u == 'E' || u == 'b' || u == 'B' || u == 'x' || u == 'X')) {
            quote = i + 1;
            backslash = u == 'e' || u == 'E';
        } else if (prefix && next == u'\'' && (u == 'n' || u == 'N')) {
            quote = i + 1;
            backslash = !O.standardStrings;
        } else if (prefix && (u == 'u' || u == 'U') && next == u'&' && at(i + 2) == u'\'') {
            quote = i + 2;
        }
        if (quote >= 0) {
            kind = SqlTokenKind::String;
            end = quotedEnd(S, quote, u'\'', backslash, open);
            if (!open)
                end = continuedEnd(S, end, backslash, open);
        } else if (prefix && (u == 'u' || u == 'U') && next == u'&' && at(i + 2) == u'"') {
            kind = SqlTokenKind::QuotedName;
            end = quotedEnd(S, i + 2, u'"', false, open);
        } else {
            kind = SqlTokenKind::Word;
            while (end < N && isSqlIdentChar(S.at(end)))
                ++end;
        }
    } else if (c == u'$') {
        // The body ends at the next exact copy of the opening tag, so other tags inside are
        // content: $a$ x $b$ y $a$ is one token. For "$$ab$$" the tag length is 2, the search from
        // 2 finds 4, and end is 6. Without a closing tag the token takes the rest of the text.
        if (const int tag = sqlDollarTagAt(S, i); tag > 0) {
            kind = SqlTokenKind::Dollar;
            const qsizetype k = S.indexOf(S.mid(i, tag), i + tag);
            open = k < 0;
            end = open ? N : k + tag;
        } else if (isDigit(next)) {
            kind = SqlTokenKind::Param;
            while (end < N && isDigit(S.at(end)))
                ++end;
        }
    } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
        kind = SqlTokenKind::Number;
        end = i;
        while (end < N && isDigit(S.at(end)))
            ++end;
        // A point followed by another point is left alone, so "1..10" reads as 1, ".." and 10 and
        // not as "1." and ".10".
        if (end < N && S.at(end) == u'.' && at(end + 1) != u'.') {
            ++end;
            while (end < N && isDigit(S.at(end)))
                ++end;
        }
        if (end < N && (S.at(end) == u'e' || S.at(end) == u'E')) {
            // The exponent is scanned with a separate index and taken only when a digit follows:
            // "1.5e-3" is one number, while in "1e+" the number ends after the 1 and the "e"
            // begins the next token.
            qsizetype f = end + 1;
            if (f < N && (S.at(f) == u'+' || S.at(f) == u'-'))
                ++f;
            if (f < N && isDigit(S.at(f))) {
                while (f < N && isDigit(S.at(f)))
                    ++f;
                end = f;
            }
        }
    } else if (c == u'.' && next == u'.') {
        end = i + 2;
    } else if (c == u':' && (next == u':' || next == u'=')) {
        // Both characters are taken together. Otherwise x::date would yield a lone ":" and then a
        // parameter :date.
        kind = SqlTokenKind::Operator;
        end = i + 2;
    } else if (c == u':' && O.colonParams && !(FBrackets > 0 && lastIsOperand())) {
        // The token includes its colon, and for a quoted name both quotes as well.
        if (isSqlIdentStart(next)) {
            kind = SqlTokenKind::NamedParam;
            end = i + 2;
            while (end < N && isSqlIdentChar(S.at(end)))
                ++end;
        } else if (next == u'"') {
            const qsizetype close = S.indexOf(u'"', i + 2);
            // At least one character must stand between the quotes. For :"" or a quote that never
            // closes, the colon stays a Punct and the quote is read by the next call.
            if (close > i + 2) {
                kind = SqlTokenKind::NamedParam;
                end = close + 1;
            }
        }
    } else if (isSqlOperatorChar(c)) {
        kind = SqlTokenKind::Operator;
        end = i;
        while (end < N && isSqlOperatorChar(S.at(end))) {
            // An operator stops where a comment begins, so "+--" gives the operator "+" and then a
            // line comment. The first character needs no such test, as a comment starting there
            // was handled above.
            if (end > i && ((S.at(end) == u'-' && at(end + 1) == u'-') || (S.at(end) == u'/' && at(end + 1) == u'*')))
                break;
            ++end;
        }
        if (end - i > 1) {
            bool special = false;
            for (qsizetype k = i; k < end && !special; ++k)
                special = isSpecialOpChar(S.at(k));
            // Gives signs back to the operand behind them: a=-1 reads "=" and then "-", while "@-"
            // stays whole because of its "@". At least one character is kept, so "+-" becomes two
            // operators.
            if (!special)
                while (end - i > 1 && (S.at(end - 1) == u'+' || S.at(end - 1) == u'-'))
                    --end;
        }
    } else if (c == u'[') {
        // Brackets within literals, quoted names and comments do not reach this count, as those
        // are consumed as whole tokens.
        ++FBrackets;
    } else if (c == u']' && FBrackets > 0) {
        // A stray "]" must not take the depth below zero, or the next "[" would only bring it back
        // to zero and a slice colon inside would be read as a parameter.
        --FBrackets;
    }

    token = SqlToken{kind, i, end - i, open};
    I = end;
    if (kind != SqlTokenKind::LineComment && kind != SqlTokenKind::BlockComment) {
        FHaveLast = true;
        FLastKind = kind;
        FLastChar = c;
    }
    return true;
}

std::vector<SqlToken> lexSql(QStringView text, SqlLexOptions options)
{
    std::vector<SqlToken> out;
    // SQL text has a token in about every five characters; room for one in four spares the
    // growth steps (each a copy of every token so far) on long scripts
    out.reserve(size_t(text.size() / 4 + 16));
    SqlLexer lexer(text, options);
    SqlToken t;
    while (lexer.next(t))
        out.push_back(t);
    return out;
}

std::vector<qsizetype> sqlStatementEndLines(const QStringList &lines, bool exact, SqlLexOptions options)
{
    // The lines joined by LF, each line's place in the joined text kept.
    std::vector<qsizetype> starts, ends;
    starts.reserve(size_t(lines.size()));
    ends.reserve(size_t(lines.size()));
    qsizetype at = 0;
    for (const QString &line : lines) {
        starts.push_back(at);
        ends.push_back(at + line.size());
        // The extra one is the LF that join puts between lines: "ab" and ";" get the starts 0 and
        // 3 and the ends 2 and 4.
        at += line.size() + 1;
    }
    return sqlStatementEndLines(lines.join(u'\n'), starts, ends, 0, exact, options);
}

// Returns the indexes, counted from the first line and not from `from`, of the lines that hold
// nothing but a ";" the lexer reads as a token of its own. lineStarts and lineEnds run in parallel
// and in ascending order, and from must not be negative. Tokens read are appended to tokens when
// given, with offsets in the whole text; the vector is not cleared first.
std::vector<qsizetype> sqlStatementEndLines(QStringView text, const std::vector<qsizetype> &lineStarts,
                                            const std::vector<qsizetype> &lineEnds, qsizetype from, bool exact,
                                            SqlLexOptions options, std::vector<SqlToken> *tokens)
{
    std::vector<qsizetype> ends;
    const qsizetype count = qsizetype(lineStarts.size());
    if (from >= count)
        return ends;
    // A line start follows a line break (or is the text's start): reading from there reads as
    // the text from there alone would be read.
    SqlLexer lexer(text, lineStarts[size_t(from)], options);
    SqlToken token{};
    bool have = false, done = false;
    auto read = [&] {
        have = lexer.next(token);
        done = !have;
        if (have && tokens)
            tokens->push_back(token);
    };
    for (qsizetype li = from; li < count; ++li) {
        const qsizetype lineStart = lineStarts[size_t(li)];
        const QStringView line = text.mid(lineStart, lineEnds[size_t(li)] - lineStart);
        bool end = false;
        // Exact wants the line to be ";" and nothing else; otherwise spaces and control characters
        // around it are ignored.
        if (exact) {
            end = line == u";";
        } else {
            qsizetype b = 0, e = line.size();
            while (b < e && line.at(b).unicode() <= 32)
                ++b;
            while (e > b && line.at(e - 1).unicode() <= 32)
                --e;
            end = e - b == 1 && line.at(b) == u';';
        }
        if (end) {
            // Read on to the token that holds the ";" (each token is read once).
            const qsizetype semicolon = lineStart + line.indexOf(u';');
            // Lexing advances just far enough to pass the ";", and the last token read is kept for
            // the next candidate line, since one long literal may cover several of them.
            while (!done && (!have || token.End() <= semicolon))
                read();
            // A token that started earlier holds the ";" as content, as a literal, comment or
            // dollar quote spanning lines does, so the line ends no statement.
            if (have && token.FStart == semicolon)
                ends.push_back(li);
        }
    }
    // The tokens behind the last ";" line are read too.
    while (tokens && !done)
        read();
    return ends;
}

// Gives a token's text with the case that carries no meaning removed, so that two spellings
// compare equal: select becomes SELECT and 1e5 becomes 1E5. Of a literal or quoted name only the
// prefix before the quote is raised, so e'x' becomes E'x' and the content is untouched. Other
// kinds, named parameters among them, come back as written.
QString sqlTokenKey(QStringView text, const SqlToken &token)
{
    QString k = text.mid(token.FStart, token.FLength).toString();
    // Only ASCII letters change, one for one, so the length stays the same; QString::toUpper could
    // turn one character into two.
    auto upper = [&k](qsizetype upto) {
        for (qsizetype i = 0; i < upto; ++i) {
            const char16_t u = k.at(i).unicode();
            if (u >= 'a' && u <= 'z')
                k[i] = QChar(u - 32);
        }
    };
    switch (token.FKind) {
    case SqlTokenKind::Word:
    case SqlTokenKind::Number:
        upper(k.size());
        break;
    case SqlTokenKind::String:
        upper(qMax<qsizetype>(0, k.indexOf(u'\'')));
        break;
    case SqlTokenKind::QuotedName:
        upper(qMax<qsizetype>(0, k.indexOf(u'"')));
        break;
    default:
        break;
    }
    return k;
}

namespace {

// Whether the backslashes of a literal written with this first character escape.
bool escapesBackslash(QChar first, SqlLexOptions options)
{
    // This has to agree with the prefix cases in SqlLexer::next; otherwise the pieces of a literal
    // would be cut at other quotes than those the token was read with.
    switch (first.unicode()) {
    case 'e': case 'E': return true;
    case '\'': case 'n': case 'N': return !options.standardStrings;
    default: return false; // B'…', X'…', U&'…'
    }
}

} // namespace

// Splits a literal continued over several lines into its quoted parts and the line comments
// between them, in text order. The first piece keeps its prefix, and white space belongs to no
// piece. A token that is not a String comes back alone and unchanged. The options must be those
// the token was lexed with.
std::vector<SqlToken> sqlStringPieces(QStringView text, const SqlToken &token, SqlLexOptions options)
{
    std::vector<SqlToken> pieces;
    if (token.FKind != SqlTokenKind::String || token.FLength <= 0) {
        pieces.push_back(token);
        return pieces;
    }
    // Cutting the text at the token's end keeps quotedEnd from reading beyond it, while offsets
    // still count from the start of text.
    const QStringView s = text.left(token.End());
    const bool backslash = escapesBackslash(s.at(token.FStart), options);
    qsizetype quote = token.FStart;
    while (quote < token.End() && s.at(quote) != u'\'')
        ++quote;
    bool open = false;
    qsizetype end = quotedEnd(s, quote, u'\'', backslash, open);
    pieces.push_back(SqlToken{SqlTokenKind::String, token.FStart, end - token.FStart, open});
    while (!open && end < token.End()) {
        // White space and "--" comments up to the next part's quote.
        qsizetype j = end;
        while (j < token.End() && s.at(j) != u'\'') {
            // Comments are skipped as a unit, so the apostrophe in a gap such as -- it's is not
            // mistaken for the quote of the next part.
            if (s.at(j) == u'-' && j + 1 < token.End() && s.at(j + 1) == u'-') {
                const qsizetype c = j;
                while (j < token.End() && s.at(j) != u'\n' && s.at(j) != u'\r')
                    ++j;
                pieces.push_back(SqlToken{SqlTokenKind::LineComment, c, j - c, false});
                continue;
            }
            ++j;
        }
        if (j >= token.End())
            break;
        end = quotedEnd(s, j, u'\'', backslash, open);
        pieces.push_back(SqlToken{SqlTokenKind::String, j, end - j, open});
    }
    return pieces;
}

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

namespace {

// The code point of the `digits` hex digits of body at from, a surrogate pair read through
// pendingHigh (the first half waiting for the second): nothing for a bad digit, a surrogate
// without its partner, zero or a value beyond Unicode; 0 while a first half waits.
std::optional<char32_t> hexCodePoint(QStringView body, qsizetype from, qsizetype digits, char32_t &pendingHigh)
{
    if (from + digits > body.size())
        return std::nullopt;
    char32_t code = 0;
    for (qsizetype k = from; k < from + digits; ++k) {
        if (!isHexDigit(body.at(k)))
            return std::nullopt;
        code = code * 16 + char32_t(QString(body.at(k)).toUInt(nullptr, 16));
    }
    // A first half is stored and reported as 0. The value zero is refused further down, so a
    // caller can read 0 as "nothing to write yet".
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (pendingHigh)
            return std::nullopt;
        pendingHigh = code;
        return 0;
    }
    if (code >= 0xDC00 && code <= 0xDFFF) {
        if (!pendingHigh)
            return std::nullopt;
        // For D83D followed by DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((pendingHigh - 0xD800) << 10) + (code - 0xDC00);
        pendingHigh = 0;
    } else if (pendingHigh) {
        return std::nullopt;
    }
    if (code == 0 || code > 0x10FFFF)
        return std::nullopt;
    return code;
}

} // namespace

// Decodes the escapes of U& literals and names: the escape character with four hex digits, or with
// "+" and six. With a backslash, d\0061t\+000061 gives data. The body must already have its
// doubled quotes made single. Any malformed escape, one cut off by the end included, yields
// nothing rather than a partial text.
std::optional<QString> decodeSqlUnicodeEscapes(QStringView body, QChar escape)
{
    QString out;
    char32_t pendingHigh = 0;
    for (qsizetype i = 0; i < body.size();) {
        const QChar c = body.at(i);
        // An ordinary character cannot stand between the two halves of a surrogate pair, so a
        // waiting half makes the text invalid here.
        if (c != escape) {
            if (pendingHigh)
                return std::nullopt;
            out += c;
            ++i;
            continue;
        }
        // Tested before the hex digits, because a doubled escape character stands for itself.
        if (i + 1 < body.size() && body.at(i + 1) == escape) {
            if (pendingHigh)
                return std::nullopt;
            out += escape;
            i += 2;
            continue;
        }
        qsizetype digits = 4, from = i + 1;
        if (from < body.size() && body.at(from) == u'+') {
            digits = 6;
            ++from;
        }
        const std::optional<char32_t> code = hexCodePoint(body, from, digits, pendingHigh);
        if (!code)
            return std::nullopt;
        i = from + digits;
        if (*code)
            out += QString::fromUcs4(&*code, 1);
    }
    if (pendingHigh)
        return std::nullopt;
    return out;
}

namespace {

// The value of E'…' (the text between its quotes, '' already made '): the server's backslash
// escapes decoded into bytes, read as UTF-8. Nothing for a zero byte or bytes that are no
// UTF-8, which the server refuses.
std::optional<QString> decodeBackslashEscapes(QStringView body)
{
    // Bytes are collected rather than characters because \x and octal escapes name single bytes:
    // \xC3\xA9 becomes one character only when both are decoded together at the end.
    QByteArray out;
    char32_t pendingHigh = 0;
    auto hexValue = [](QChar c) { return int(QString(c).toUInt(nullptr, 16)); };
    for (qsizetype i = 0; i < body.size();) {
        const QChar c = body.at(i);
        // A backslash with nothing behind it is kept as an ordinary character.
        if (c != u'\\' || i + 1 >= body.size()) {
            if (pendingHigh)
                return std::nullopt;
            // Both halves of a surrogate pair are converted in one call, since a half alone has no
            // UTF-8 form.
            if (c.isHighSurrogate() && i + 1 < body.size()) {
                out += body.mid(i, 2).toUtf8();
                i += 2;
            } else {
                out += QString(c).toUtf8();
                ++i;
            }
            continue;
        }
        const QChar e = body.at(i + 1);
        i += 2;
        if (pendingHigh && e != u'u' && e != u'U')
            return std::nullopt;
        switch (e.unicode()) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            // One or two hex digits are taken, so \x414 is the byte 0x41 and then the character 4.
            // Without a digit the x stands for itself.
            if (i < body.size() && isHexDigit(body.at(i))) {
                int v = hexValue(body.at(i++));
                if (i < body.size() && isHexDigit(body.at(i)))
                    v = v * 16 + hexValue(body.at(i++));
                out += char(v);
            } else {
                out += 'x';
            }
            break;
        case 'u':
        case 'U': {
            const qsizetype digits = e == u'u' ? 4 : 8;
            const std::optional<char32_t> code = hexCodePoint(body, i, digits, pendingHigh);
            if (!code)
                return std::nullopt;
            i += digits;
            if (*code)
                out += QString::fromUcs4(&*code, 1).toUtf8();
            break;
        }
        default:
            if (e >= u'0' && e <= u'7') {
                // Up to three octal digits are read and the result is cut to one byte: \101 is 65,
                // and \777 is 511, which leaves 255.
                int v = e.unicode() - '0';
                for (int k = 0; k < 2 && i < body.size() && body.at(i) >= u'0' && body.at(i) <= u'7'; ++k)
                    v = v * 8 + (body.at(i++).unicode() - '0');
                out += char(v & 0xFF);
            } else if (e.isHighSurrogate() && i < body.size()) {
                // i already stands behind the escaped character, so i - 1 is its first half and
                // the pair is converted whole.
                out += body.mid(i - 1, 2).toUtf8();
                ++i;
            } else {
                out += QString(e).toUtf8();
            }
            break;
        }
    }
    if (pendingHigh || out.contains('\0'))
        return std::nullopt;
    // A byte-order mark the value begins with is its first character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString value = utf8.decode(out);
    // Bytes such as a lone \xFF fail here. The Stateless flag makes a sequence cut off at the end
    // an error too, instead of holding it for a further call.
    if (utf8.hasError())
        return std::nullopt;
    return value;
}

} // namespace

// Joins the quoted parts of a closed literal and then decodes the whole by its prefix. Open
// literals and other kinds of token, dollar quotes included, give nothing. The escape character
// matters for U&'…' alone; B'…' and X'…' return their digits as written. An empty literal gives an
// empty string, which differs from nothing.
std::optional<QString> sqlStringValue(QStringView text, const SqlToken &token, SqlLexOptions options, QChar escape)
{
    if (token.FKind != SqlTokenKind::String || token.FOpen || token.FLength < 2)
        return std::nullopt;
    const QChar first = text.at(token.FStart);
    const bool backslash = escapesBackslash(first, options);
    const bool unicode = first == u'u' || first == u'U';
    QString body;
    for (const SqlToken &p : sqlStringPieces(text, token, options)) {
        if (p.FKind != SqlTokenKind::String)
            continue;
        const QStringView part = text.mid(p.FStart, p.FLength);
        const qsizetype quote = part.indexOf(u'\'');
        if (p.FOpen || quote < 0 || part.size() - quote < 2)
            return std::nullopt;
        // Drops the prefix and both quotes: for E'ab' the quote is at 1 and the size is 5, so 5 -
        // 1 - 2 = 2 characters are taken from index 2.
        body += part.mid(quote + 1, part.size() - quote - 2);
    }
    if (!backslash) {
        body.replace(QStringLiteral("''"), QStringLiteral("'"));
        if (unicode)
            return decodeSqlUnicodeEscapes(body, escape);
        return body;
    }
    // '' is a quote, and so is \' (read left to right: "\\''" is a backslash and a quote).
    QString plain;
    plain.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        // The pair is copied unchanged and left to decodeBackslashEscapes. Taking both characters
        // at once keeps an escaped quote from being paired with the quote behind it.
        if (c == u'\\' && i + 1 < body.size()) {
            plain += c;
            plain += body.at(++i);
        } else if (c == u'\'' && i + 1 < body.size() && body.at(i + 1) == u'\'') {
            plain += c;
            ++i;
        } else {
            plain += c;
        }
    }
    return decodeBackslashEscapes(plain);
}

// Gives the name a token stands for: an unquoted MyTab becomes mytab, while "MyTab" keeps its
// case. Keywords are not told apart from names, as any Word is accepted. Open quoted names, empty
// ones and tokens of other kinds give nothing.
std::optional<QString> sqlNameOfToken(QStringView text, const SqlToken &token, QChar escape)
{
    const QStringView s = text.mid(token.FStart, token.FLength);
    if (token.FKind == SqlTokenKind::Word) {
        QString name = s.toString();
        // Only ASCII capitals are folded; other letters stay as written.
        for (QChar &c : name)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        return name;
    }
    if (token.FKind != SqlTokenKind::QuotedName || token.FOpen)
        return std::nullopt;
    const bool unicode = !s.startsWith(u'"'); // U&"…"
    const QStringView quoted = s.mid(unicode ? 2 : 0);
    if (quoted.size() < 2)
        return std::nullopt;
    QString name = quoted.mid(1, quoted.size() - 2).toString();
    // Doubled quotes are reduced before the Unicode escapes are decoded, so a quote produced by an
    // escape is not counted as half of a pair.
    name.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (unicode) {
        const std::optional<QString> decoded = decodeSqlUnicodeEscapes(name, escape);
        if (!decoded)
            return std::nullopt;
        name = *decoded;
    }
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace db

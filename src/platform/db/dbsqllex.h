#pragma once
// The one reader of SQL text as the PostgreSQL server's lexer reads it. Every routine of the
// program that needs to know where a word, a literal, a quoted name, a dollar-quoted body or
// a comment begins and ends reads the tokens from here and keeps only its own grammar: the
// data layer's parameters and statement kinds, comment stripping, statement analysis, the
// formatter, the SQL window's statement cutting, name templates and the data frame's SQL.
//
// The rules, as the server has them:
// - white space is blank, TAB, LF, CR, FF and VT; every character above U+007F is a letter
//   of a name (also a full-width blank), so "SELECT　1" is one word to the server;
// - a word starts with an ASCII letter, "_" or a character above U+007F and goes on with
//   those, digits and "$";
// - '…' with '' inside; E'…' also takes a backslash escape (and so does '…' and N'…' when
//   standard_conforming_strings is off); B'…', X'…', N'…', U&'…'; the prefix letter counts
//   only when no name character stands in front of it ("abcE'x'" is a word and a literal);
// - a literal continued: '…' behind a literal with only white space holding a line break
//   between them ("--" comments may stand before and after the break, block comments not)
//   is the same literal, read as its first part is read (E'a\t' ⏎ '\'' holds a tab and a
//   quote); the literal is one String token from its prefix to its last part's quote;
// - "…" with "" inside, and U&"…";
// - $tag$…$tag$ and $$…$$; a "$" inside a word opens nothing ("a$b$"), while one right behind
//   a number or a parameter does ("1$$x$$"); $1 is a parameter;
// - numbers: digits, a point not followed by another point ("1..3" is 1, "..", 3), an
//   exponent with its sign only when a digit follows;
// - "--" up to LF or CR; "/* … */" nested;
// - operators: runs of + - * / < > = ~ ! @ # % ^ & | ` ? ended where a comment starts; a run
//   of several characters drops its trailing + and - unless it holds one of ~ ! @ # % ^ & | ` ?;
//   "::" and ":=" are operators of their own;
// - anything else is a punctuation character of its own.
// An unclosed literal, name, body or block comment runs to the end of the text and is marked
// open.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace db {

enum class SqlTokenKind {
    Word,         // keyword or unquoted name
    Number,
    Param,        // $1
    NamedParam,   // :name or :"name" (only when SqlLexOptions::colonParams is on)
    String,       // '...', E'...', B'...', X'...', N'...', U&'...', with every part that continues it
    QuotedName,   // "...", U&"..."
    Dollar,       // a whole $tag$...$tag$ body
    DollarTag,    // the opening or closing tag of a body whose content is read as tokens too
                  // (never produced here: the formatter's routine bodies split a Dollar token)
    LineComment,  // -- up to the line end (without it)
    BlockComment, // /* ... */, nested
    Operator,
    Punct
};

struct SqlToken {
    SqlTokenKind FKind;
    qsizetype FStart;
    qsizetype FLength;
    bool FOpen = false; // a literal, name, body or block comment that the text never closes
    qsizetype End() const { return FStart + FLength; }
};

struct SqlLexOptions {
    // standard_conforming_strings: on (the server's default), a backslash in '…' is an
    // ordinary character; off, it escapes the next one as in E'…'.
    bool standardStrings = true;
    // The data layer's parameter markers: ":name" and ':"name"' read as NamedParam tokens,
    // except behind an operand inside "[ ]" (an array slice "a[1:n]").
    bool colonParams = false;
    bool operator==(const SqlLexOptions &) const = default;
};

// Reads the tokens of a text one after the other; white space is passed over.
class SqlLexer {
public:
    explicit SqlLexer(QStringView text, SqlLexOptions options = {});
    // Reading begins at index from; what stands before it only decides whether a letter
    // at from is a literal's prefix.
    SqlLexer(QStringView text, qsizetype from, SqlLexOptions options = {});
    // The next token; false at the end of the text.
    bool next(SqlToken &token);

private:
    bool lastIsOperand() const;
    QStringView S;
    qsizetype N;
    qsizetype I = 0;
    SqlLexOptions O;
    int FBrackets = 0;                         // "[" not yet closed
    SqlTokenKind FLastKind = SqlTokenKind::Punct; // last token that is not a comment
    QChar FLastChar;                           // its first character
    bool FHaveLast = false;
};

// Every token of the text in order.
std::vector<SqlToken> lexSql(QStringView text, SqlLexOptions options = {});

// Scripts of lines end each statement with a line that is ";" alone, as psql reads them:
// the indexes (ascending) of the lines that are ";" once trimmed of the characters up to
// U+0020 (with exact: lines that are exactly ";") where that ";" is a token of its own, not a
// character inside a literal, quoted name, dollar-quoted body or block comment opened by an
// earlier line; literals are read with options.
std::vector<qsizetype> sqlStatementEndLines(const QStringList &lines, bool exact = false, SqlLexOptions options = {});
// The same of a text whose lines are places in it: line i is text[lineStarts[i], lineEnds[i]),
// its line break (if any) up to the next line's start. Reading begins at line `from` (the
// text read from there as if it began there; the ends returned are indexes from 0). tokens,
// when given, gets every token from that line to the text's end, read in the same pass;
// without it reading stops at the last ";" line.
std::vector<qsizetype> sqlStatementEndLines(QStringView text, const std::vector<qsizetype> &lineStarts,
                                            const std::vector<qsizetype> &lineEnds, qsizetype from, bool exact,
                                            SqlLexOptions options, std::vector<SqlToken> *tokens = nullptr);

// The pieces of a String token that line breaks continue ('a' ⏎ 'b', one literal to the
// server): each quoted part as a String token (the first with its prefix) and each "--" comment
// between them as a LineComment token, in order; white space is no piece. Any other token, and
// a literal that is not continued, is its own one piece. options as the token was read with.
std::vector<SqlToken> sqlStringPieces(QStringView text, const SqlToken &token, SqlLexOptions options = {});

// The value of a String token as the server reads it: its parts joined, '' made one ', the
// backslash escapes decoded where they escape (E'…'; '…' and N'…' with standardStrings off),
// U&'…' decoded with `escape` (the character its UESCAPE clause gives); B'…' and X'…' give
// their digits. Nothing for any other token, an open literal, or an escape the server refuses.
std::optional<QString> sqlStringValue(QStringView text, const SqlToken &token, SqlLexOptions options = {},
                                      QChar escape = u'\\');

// The characters of unquoted names. Inline: the lexer asks for the class of every character
// of every text it reads, and a call for each was a tenth of its work.
inline bool isSqlIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}
// Also digits and "$".
inline bool isSqlIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return isSqlIdentStart(c) || (u >= '0' && u <= '9') || u == '$';
}
inline bool isSqlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}
// + - * / < > = ~ ! @ # % ^ & | ` ?: the characters of operators.
inline bool isSqlOperatorChar(QChar c)
{
    switch (c.unicode()) {
    case '+': case '-': case '*': case '/': case '<': case '>': case '=': case '~': case '!':
    case '@': case '#': case '%': case '^': case '&': case '|': case '`': case '?':
        return true;
    default:
        return false;
    }
}

// The token's text as compared by the server: words and numbers in upper case (ASCII letters
// only, as the server folds them), the prefix of a literal or quoted name in upper case;
// everything else exactly as written.
QString sqlTokenKey(QStringView text, const SqlToken &token);

// The length of the "$tag$" (or "$$") at index i, whatever stands in front of it; 0 when none.
int sqlDollarTagAt(QStringView text, qsizetype i);

// The body of U&"…" (between its quotes, "" already made one ") with its escapes (\XXXX,
// \+XXXXXX, the escape character twice for itself) decoded as the server decodes them, `escape`
// being the character of its UESCAPE clause ("\" without one); nothing when an escape is invalid.
std::optional<QString> decodeSqlUnicodeEscapes(QStringView body, QChar escape);

// The name a Word or QuotedName token stands for, as the server keeps it before it cuts a long
// name to its length: a word with A-Z folded to a-z (nothing else: the server folds ASCII
// letters only), "…" without its quotes and with "" made one ", U&"…" decoded with `escape`
// (the character its UESCAPE clause gives). Nothing for any other token, an unclosed or empty
// quoted name, or a bad escape.
std::optional<QString> sqlNameOfToken(QStringView text, const SqlToken &token, QChar escape = u'\\');

} // namespace db

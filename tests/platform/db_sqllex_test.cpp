// The one SQL lexer: every token kind, every form left open at the end of the text, the
// options, and the readings on which the program's routines used to disagree, each read as
// the server reads it (db_sqllex_server_test.cpp asks the server itself).
#include "platform/db/dbsqllex.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

using db::SqlToken;
using db::SqlTokenKind;

// Gives each kind the spelling that the expected lists below use. The switch has no default, so a
// compiler that checks enum switches can point out a kind added to the enum but not here.
QString KindName(SqlTokenKind k)
{
    switch (k) {
    case SqlTokenKind::Word: return QStringLiteral("Word");
    case SqlTokenKind::Number: return QStringLiteral("Number");
    case SqlTokenKind::Param: return QStringLiteral("Param");
    case SqlTokenKind::NamedParam: return QStringLiteral("NamedParam");
    case SqlTokenKind::String: return QStringLiteral("String");
    case SqlTokenKind::QuotedName: return QStringLiteral("QuotedName");
    case SqlTokenKind::Dollar: return QStringLiteral("Dollar");
    case SqlTokenKind::DollarTag: return QStringLiteral("DollarTag");
    case SqlTokenKind::LineComment: return QStringLiteral("LineComment");
    case SqlTokenKind::BlockComment: return QStringLiteral("BlockComment");
    case SqlTokenKind::Operator: return QStringLiteral("Operator");
    case SqlTokenKind::Punct: return QStringLiteral("Punct");
    }
    // Reached only by a value outside the cases above. The token then shows with an empty kind,
    // which matches no expected entry, so the test fails and does not pass by chance.
    return QString();
}

// "Kind text" per token; an open token is marked "Kind* text".
QStringList Read(const QString &text, db::SqlLexOptions options = {})
{
    QStringList out;
    // The text is cut from the source by FStart and FLength, so a boundary off by one character
    // changes the entry. Blanks between tokens leave no entry: "x 'abc" gives "Word x" and
    // "String* 'abc".
    for (const SqlToken &t : db::lexSql(text, options))
        out << KindName(t.FKind) + (t.FOpen ? QStringLiteral("* ") : QStringLiteral(" ")) + text.mid(t.FStart, t.FLength);
    return out;
}

struct LexCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands of parameter names.
    const char *name;
    QString text;
    // In text order and in the form Read() writes, comments included.
    QStringList tokens;
};

class SqlLexCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(SqlLexCases, ReadsAsTheServer)
{
    // Read with the default options: a backslash is plain in '…', and a colon is punctuation, not
    // the start of a parameter. Readings under other options have their own tests below.
    EXPECT_EQ(Read(GetParam().text), GetParam().tokens);
}

// Backslashes are doubled for C++: "E'a\\'b'" is the SQL text E'a\'b'. In "a<-1 a@-b" the run "<-"
// gives up its trailing minus, which becomes a sign before 1, while "@-" stays whole because it
// holds an "@". In "$t$ body $x$" the second tag differs from the first, so it closes nothing and
// the body stays open to the end of the text.
const LexCase kCases[] = {
    // Every kind.
    {"WordsNumbersParameter", "SELECT a_1$x, 42, 1.5e-3, $1",
     {"Word SELECT", "Word a_1$x", "Punct ,", "Number 42", "Punct ,", "Number 1.5e-3", "Punct ,", "Param $1"}},
    {"Literals", "'it''s' E'a\\'b' B'01' X'ff' N'n' U&'\\0041'",
     {"String 'it''s'", "String E'a\\'b'", "String B'01'", "String X'ff'", "String N'n'", "String U&'\\0041'"}},
    {"QuotedNames", "\"a\"\"b\" U&\"c\"", {"QuotedName \"a\"\"b\"", "QuotedName U&\"c\""}},
    {"DollarBodies", "$$a$$ $t$ $$ ; $t$", {"Dollar $$a$$", "Dollar $t$ $$ ; $t$"}},
    {"Comments", "-- x\n/* a /* b */ c */ y", {"LineComment -- x", "BlockComment /* a /* b */ c */", "Word y"}},
    {"OperatorsAndPunctuation", "a->>'k' <> b::int := (c[1]);",
     {"Word a", "Operator ->>", "String 'k'", "Operator <>", "Word b", "Operator ::", "Word int", "Operator :=",
      "Punct (", "Word c", "Punct [", "Number 1", "Punct ]", "Punct )", "Punct ;"}},
    {"OperatorEndsWhereACommentStarts", "a+/*c*/b e--f\ng",
     {"Word a", "Operator +", "BlockComment /*c*/", "Word b", "Word e", "LineComment --f", "Word g"}},
    {"TrailingSignsSplitOffUnlessSpecial", "a<-1 a@-b", {"Word a", "Operator <", "Operator -", "Number 1", "Word a", "Operator @-", "Word b"}},
    {"ColonIsPunctuationWithoutTheOption", "a :p", {"Word a", "Punct :", "Word p"}},
    // Every form left open.
    {"OpenLiteral", "x 'abc", {"Word x", "String* 'abc"}},
    {"OpenEscapeStringEndingInBackslash", "E'ab\\", {"String* E'ab\\"}},
    {"OpenEscapeStringEscapedQuote", "E'ab\\'", {"String* E'ab\\'"}},
    {"OpenQuotedName", "\"ab", {"QuotedName* \"ab"}},
    {"OpenUnicodeName", "U&\"ab", {"QuotedName* U&\"ab"}},
    {"OpenDollarBody", "$t$ body $x$", {"Dollar* $t$ body $x$"}},
    {"OpenNestedComment", "/* a /* b */ c", {"BlockComment* /* a /* b */ c"}},
    {"LineCommentAtTheEndIsClosed", "a -- b", {"Word a", "LineComment -- b"}},
    // Readings the routines disagreed on, with the server's reading.
    {"FullWidthBlankIsPartOfAWord", QString::fromUtf8("SELECT　1 x\u00a0y"),
     {QString::fromUtf8("Word SELECT　1"), QString::fromUtf8("Word x\u00a0y")}},
    {"CarriageReturnEndsALineComment", "a -- c\rb", {"Word a", "LineComment -- c", "Word b"}},
    {"NonLetterAboveAsciiContinuesAName", QString::fromUtf8("注文（旧）.x"), {QString::fromUtf8("Word 注文（旧）"), "Punct .", "Word x"}},
    {"DollarBehindANumberOpensABody", "1$$x$$ 1e5$$y$$ $1$$z$$",
     {"Number 1", "Dollar $$x$$", "Number 1e5", "Dollar $$y$$", "Param $1", "Dollar $$z$$"}},
    {"DollarInsideANameOpensNothing", "a$b$ a1$$", {"Word a$b$", "Word a1$$"}},
    {"PrefixLetterBehindANameCharacterIsNoPrefix", "abcE'x' 8E'y'", {"Word abcE", "String 'x'", "Number 8", "Word E", "String 'y'"}},
    {"PointsAndExponents", "1..3 5. .5 1e 2E+4", {"Number 1", "Punct ..", "Number 3", "Number 5.", "Number .5", "Number 1", "Word e", "Number 2E+4"}},
    {"PlainLiteralBackslashIsPlain", "'a\\' b", {"String 'a\\'", "Word b"}},
    // A literal continued over a line break is one literal, every part read as the first.
    {"ContinuedEscapeStringKeepsEscaping", "E'a'\n'\\'' b",
     {"String E'a'\n'\\''", "Word b"}},
    {"ContinuedOverCrLfCrAndLineComments", "'a' -- x\r\n  -- y\r'b'\r\n'c' d",
     {"String 'a' -- x\r\n  -- y\r'b'\r\n'c'", "Word d"}},
    {"ContinuedUnicodeAndBitStrings", "U&'\\0041'\n'b' UESCAPE '!' B'1'\n'0' X'f'\n'0'",
     {"String U&'\\0041'\n'b'", "Word UESCAPE", "String '!'", "String B'1'\n'0'", "String X'f'\n'0'"}},
    {"NoContinuationOnOneLineOrOverABlockComment", "'a' 'b' 'c' /* x */\n'd'",
     {"String 'a'", "String 'b'", "String 'c'", "BlockComment /* x */", "String 'd'"}},
    {"APrefixedLiteralContinuesNothing", "'a'\nE'b'", {"String 'a'", "String E'b'"}},
    {"ContinuedPartLeftOpen", "E'a'\n'b\\'", {"String* E'a'\n'b\\'"}},
};

// Without the name function GoogleTest would number the cases, and a failure would not say which
// reading broke.
INSTANTIATE_TEST_SUITE_P(Cases, SqlLexCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LexCase> &info) { return std::string(info.param.name); });

TEST(SqlLex, StringsFollowStandardConformingStrings)
{
    db::SqlLexOptions off;
    off.standardStrings = false;
    // Off, a backslash escapes in '…' and N'…' as in E'…'; B'…', X'…' and U&'…' never take one.
    EXPECT_EQ(Read("'a\\' b' N'c\\'d' B'1\\' X'f\\'", off),
              (QStringList{"String 'a\\' b'", "String N'c\\'d'", "String B'1\\'", "String X'f\\'"}));
    // On, the quote behind the backslash closes the literal, so c is a word and the last quote
    // opens a new literal with nothing behind it.
    EXPECT_EQ(Read("'a\\' c'"), (QStringList{"String 'a\\'", "Word c", "String* '"}));
}

TEST(SqlLex, ContinuedLiteralsFollowTheFirstPartsReading)
{
    db::SqlLexOptions off;
    // The first part 'a' holds no backslash, so only the second part can show whether the setting
    // carries over the line break.
    off.standardStrings = false;
    // Off, a plain literal's continuation takes backslash escapes too; on, neither part does.
    EXPECT_EQ(Read("'a'\n'\\' c'", off), (QStringList{"String 'a'\n'\\' c'"}));
    // The second part still joins the first, but it ends at the quote behind its backslash. That
    // leaves c as a word and the last quote as an open literal.
    EXPECT_EQ(Read("'a'\n'\\' c'"), (QStringList{"String 'a'\n'\\'", "Word c", "String* '"}));
    // The pieces: the parts and the "--" comments between them.
    const QString text = QStringLiteral("x E'a\\'' -- c\n'b' y");
    const std::vector<SqlToken> tokens = db::lexSql(text);
    // Must stop the test on failure, because tokens[1] is indexed below. The three are x, the
    // literal with both its parts and the comment between them, and y.
    ASSERT_EQ(tokens.size(), 3u);
    QStringList pieces;
    // A piece is a SqlToken too, with its start counted from the beginning of the whole text and
    // not of the literal, so the same mid() call cuts it out.
    for (const SqlToken &p : db::sqlStringPieces(text, tokens[1]))
        pieces << KindName(p.FKind) + u' ' + text.mid(p.FStart, p.FLength);
    EXPECT_EQ(pieces, (QStringList{"String E'a\\''", "LineComment -- c", "String 'b'"}));
    // A token that is no string, here the word x, comes back as a single piece.
    EXPECT_EQ(db::sqlStringPieces(text, tokens[0]).size(), 1u);
}

TEST(SqlLex, StringValuesAsTheServerReadsThem)
{
    struct Case {
        QString text;
        // No value means that the literal cannot be read, which is different from an empty text.
        // The rows for it are a zero character, a lone byte 0xFF that is not valid UTF-8, a
        // literal left open, and a Unicode escape without hex digits.
        std::optional<QString> value;
        bool standard = true;
        // The UESCAPE character for U&'…'. It is passed in separately because the lexer reads
        // UESCAPE and its literal as tokens of their own, behind the string.
        QChar escape = u'\\';
    };
    // Octal and \x escapes stand for bytes, which are decoded together: \303\251 is the byte pair
    // C3 A9, one é. An unknown escape such as \q gives the letter itself. With "!" as the escape
    // character, '!0041b' gives "Ab" and the continued '!!' gives a single "!".
    const Case cases[] = {
        {"'it''s'", QStringLiteral("it's")},
        {"'a\\b'", QStringLiteral("a\\b")},
        {"'a\\'b'", QStringLiteral("a'b"), false},
        {"E'a\\tb\\'c\\\\d'", QStringLiteral("a\tb'c\\d")},
        {"E'\\x41\\101\\u00e9\\U0001F600\\q'", QString::fromUtf8("AAé\U0001F600q")},
        {"E'\\303\\251'", QString::fromUtf8("é")},
        {"E'a'\n'\\n'", QStringLiteral("a\n")},
        {"'a' -- c\r\n'b''c'", QStringLiteral("ab'c")},
        {"U&'!0041b'\n'!!'", QStringLiteral("Ab!"), true, u'!'},
        {"U&'\\0041'", QStringLiteral("A")},
        {"N'x'", QStringLiteral("x")},
        {"E'\\0'", std::nullopt},
        {"E'\\377'", std::nullopt},
        {"'open", std::nullopt},
        {"U&'\\zz'", std::nullopt},
    };
    for (const Case &c : cases) {
        db::SqlLexOptions o;
        o.standardStrings = c.standard;
        // Lexing and value reading must get the same options. With the setting on, 'a\'b' would
        // split into 'a\', b and an open quote, three tokens and not one.
        const std::vector<SqlToken> tokens = db::lexSql(c.text, o);
        ASSERT_EQ(tokens.size(), 1u) << c.text.toStdString();
        EXPECT_EQ(db::sqlStringValue(c.text, tokens[0], o, c.escape), c.value) << c.text.toStdString();
    }
}

TEST(SqlLex, ColonParametersOutsideCastsAssignmentsAndSlices)
{
    db::SqlLexOptions params;
    // Off by default, so that a plain reading keeps ":" as punctuation.
    params.colonParams = true;
    // Inside brackets, what stands before the colon decides. In c[1:n] an operand precedes it, so
    // it separates the bounds of a slice; in c[:lo] and ARRAY[:e] it follows the bracket directly
    // and starts a parameter. "::" and ":=" are taken whole first, so neither b::int nor the
    // assignment yields a marker.
    EXPECT_EQ(Read("a = :p AND b::int AND f(x := :\"Q r\") AND c[1:n] AND c[:lo] AND ARRAY[:e]", params),
              (QStringList{"Word a", "Operator =", "NamedParam :p", "Word AND", "Word b", "Operator ::", "Word int",
                           "Word AND", "Word f", "Punct (", "Word x", "Operator :=", "NamedParam :\"Q r\"", "Punct )",
                           "Word AND", "Word c", "Punct [", "Number 1", "Punct :", "Word n", "Punct ]", "Word AND",
                           "Word c", "Punct [", "NamedParam :lo", "Punct ]", "Word AND", "Word ARRAY", "Punct [",
                           "NamedParam :e", "Punct ]"}));
    // A comment between the operand and the colon does not make the colon a marker.
    EXPECT_EQ(Read("c[i /* x */ :n]", params),
              (QStringList{"Word c", "Punct [", "Word i", "BlockComment /* x */", "Punct :", "Word n", "Punct ]"}));
    // An empty or unclosed quoted marker is no marker.
    EXPECT_EQ(Read(":\"\" :\"ab", params), (QStringList{"Punct :", "QuotedName \"\"", "Punct :", "QuotedName* \"ab"}));
}

TEST(SqlLex, ReadingFromAnIndexLooksBackOnlyForAPrefix)
{
    const QString text = QStringLiteral("xE'a\\'b' E'c\\'d'");
    // Index 1 is the E, with x right before it. Without the look back, the token would be the
    // whole of E'a\'b'.
    db::SqlLexer behindName(text, 1);
    SqlToken t{};
    ASSERT_TRUE(behindName.next(t));
    EXPECT_EQ(text.mid(t.FStart, t.FLength), QStringLiteral("E")); // "xE" is a name: no prefix
    // Index 9 is the second E, behind a blank, so here it is a prefix and the escaped quote does
    // not end the literal.
    db::SqlLexer atStart(text, 9);
    ASSERT_TRUE(atStart.next(t));
    EXPECT_EQ(text.mid(t.FStart, t.FLength), QStringLiteral("E'c\\'d'"));
    // The literal reaches the end of the text, where next() returns false.
    EXPECT_FALSE(atStart.next(t));
}

TEST(SqlLex, TokenKeysFoldOnlyWhatTheServerFolds)
{
    const QString text = QString::fromUtf8("select Ärger e'x' \"Ab\" u&\"c\" 1e5");
    QStringList keys;
    for (const SqlToken &t : db::lexSql(text))
        keys << db::sqlTokenKey(text, t);
    // Words, literal prefixes and the exponent letter go to upper case. What stands between quotes
    // is kept, since 'x' and 'X' are different values and "Ab" and "AB" different names.
    EXPECT_EQ(keys, (QStringList{"SELECT", QString::fromUtf8("ÄRGER"), "E'x'", "\"Ab\"", "U&\"c\"", "1E5"}));
}

TEST(SqlLex, StatementEndLinesAreSemicolonTokensAloneOnTheirLine)
{
    struct Case {
        const char *name;
        QStringList lines;
        // Line indexes counted from 0. Blanks and tabs around the semicolon are allowed here.
        std::vector<qsizetype> ends;
        std::vector<qsizetype> exactEnds;
    };
    const Case cases[] = {
        {"plain script", {"SELECT 1", " ;\t", "SELECT 2", ";"}, {1, 3}, {3}},
        {"inside a dollar body", {"DO $$", "BEGIN", ";", "END $$", ";"}, {4}, {4}},
        {"inside a literal over lines", {"SELECT 'a", ";", "b'", ";"}, {3}, {3}},
        {"inside a block comment", {"/*", ";", "*/ SELECT 1", ";"}, {3}, {3}},
        {"inside a quoted name", {"SELECT 1 AS \"a", ";", "\"", ";"}, {3}, {3}},
        {"a line comment ends at its line", {"SELECT 1 -- '", ";"}, {1}, {1}},
        {"behind an unclosed literal nothing ends", {"SELECT 'a", ";", "SELECT 2", ";"}, {}, {}},
        {"two on a line are no end line", {";;", "; ;"}, {}, {}},
        {"inside an escape string's continued part", {"SELECT E'a'", "'\\'", ";", "'", ";"}, {4}, {4}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(db::sqlStatementEndLines(c.lines), c.ends) << c.name;
        EXPECT_EQ(db::sqlStatementEndLines(c.lines, true), c.exactEnds) << c.name;
    }
}

} // namespace

// The formatter and the comment stripper keep the token sequence of what they are given: the
// tokens as the server reads them, over a corpus of statements of every kind and every
// layout, the letter case of each word exactly as the options ask.
#include "core/kdreserve.h"
#include "core/kdsqltoken.h"
#include "core/kdsub_sql.h"
#include "sqlcorpus.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

using kdsqltoken::TToken;
using kdsqltoken::TTokenKind;

// Cuts every token out of s by its start and length, so a case can list its tokens as plain source
// text. The kinds are not compared, nor is what lies between the tokens.
QStringList Texts(const QString &s, const std::vector<TToken> &tokens)
{
    QStringList out;
    for (const TToken &t : tokens)
        out.append(s.mid(t.FStart, t.FLength));
    return out;
}

// The name becomes part of the gtest test name, so it must be unique in its table and hold no
// blanks or punctuation.
struct LexCase {
    const char *name;
    QString text;
    QStringList tokens;
};

class LexTest : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTest, ReadsTheTokensAsTheServerDoes)
{
    EXPECT_EQ(Texts(GetParam().text, kdsqltoken::Tokenize(GetParam().text)), GetParam().tokens);
}

// Several cases pin neighbouring rules against each other. "5." takes the dot into the number, but
// "1..3" gives 1, .. and 3, and "1e" without an exponent falls into 1 and e. A trailing minus
// stays in "@-" because of the @, while "<-" is split into two operators, as PostgreSQL reads
// them.
const LexCase kLexCases[] = {
    {"DoubledQuoteStaysInTheLiteral", "SELECT 'it''s', x", {"SELECT", "'it''s'", ",", "x"}},
    {"EscapeString", "E'a\\'b' e'c'", {"E'a\\'b'", "e'c'"}},
    {"PlainStringBackslashEndsIt", "'a\\' b", {"'a\\'", "b"}},
    {"Prefixes", "B'1' X'f' N'n' U&'\\0061' U&\"x\" UESCAPE '!'",
     {"B'1'", "X'f'", "N'n'", "U&'\\0061'", "U&\"x\"", "UESCAPE", "'!'"}},
    {"PrefixLetterInsideAWordIsNoPrefix", "abcE'x'", {"abcE", "'x'"}},
    {"DollarBodiesAndParameters", "$1 $$a$$ $t$ $$ $t$ a$b$ $", {"$1", "$$a$$", "$t$ $$ $t$", "a$b$", "$"}},
    {"DollarQuoteBehindANumber", "1$$a$$ x1$$", {"1", "$$a$$", "x1$$"}},
    {"Numbers", "1.5e-3 .5 5. 1..3 2E+4 1e", {"1.5e-3", ".5", "5.", "1", "..", "3", "2E+4", "1", "e"}},
    {"OperatorsEndBeforeComments", "a+-b c*/*x*/d e--f\ng", {"a", "+", "-", "b", "c", "*", "/*x*/", "d", "e", "--f", "g"}},
    {"OperatorKeepsTrailingMinusWithSpecialCharacter", "a@-b a<-1 a->>'k'", {"a", "@-", "b", "a", "<", "-", "1", "a", "->>", "'k'"}},
    {"CastsAndAssignment", "a::int b := 1", {"a", "::", "int", "b", ":=", "1"}},
    {"NestedBlockComment", "/* a /* b */ c */ x", {"/* a /* b */ c */", "x"}},
    {"QuotedNameWithDoubledQuote", "\"a\"\"b\".c", {"\"a\"\"b\"", ".", "c"}},
    {"UnclosedPiecesRunToTheEnd", "x 'abc", {"x", "'abc"}},
    {"JapaneseName", QString::fromUtf8("SELECT 名前"), {"SELECT", QString::fromUtf8("名前")}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LexTest, ::testing::ValuesIn(kLexCases),
                         [](const ::testing::TestParamInfo<LexCase> &info) { return std::string(info.param.name); });

TEST(RoutineBodies, OnlyPlpgsqlAndSqlBodiesAreOpened)
{
    // An opened body yields two tags, the opening and the closing one, so tags is 2 for a single
    // opened body and 0 where it stays one literal.
    struct Case {
        const char *text;
        int tags;
    };
    // A DO without LANGUAGE counts as plpgsql, and the clause may stand before or behind the body.
    // The last two cases hold two dollar strings each but expect 2, not 4, since the plain SELECT
    // and the C function must not be opened.
    const Case cases[] = {
        {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql", 2},
        {"create or replace function f() returns int language SQL as $b$ select 1 $b$", 2},
        {"CREATE PROCEDURE p() LANGUAGE 'plpgsql' AS $$ BEGIN END $$", 2},
        {"DO $$ BEGIN END $$", 2},
        {"DO LANGUAGE plperl $$ 1; $$", 0},
        {"CREATE FUNCTION f() RETURNS int AS $$ return 1 $$ LANGUAGE plpython3u", 0},
        {"CREATE FUNCTION f() RETURNS int AS 'SELECT 1' LANGUAGE sql", 0},
        {"SELECT $$ BEGIN END $$ AS x; CREATE FUNCTION g() RETURNS int AS $$ SELECT 1 $$ LANGUAGE sql", 2},
        {"CREATE FUNCTION f() RETURNS int LANGUAGE sql AS $$ SELECT 1 $$; CREATE FUNCTION g() RETURNS int AS $$ x $$ LANGUAGE c", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(int(kdsqltoken::RoutineBodyTags(QString::fromUtf8(c.text)).size()), c.tags) << c.text;
}

// The key comparison without keys says what comparing the keys says.
TEST(TokenKeys, SameTokenKeyAgreesWithTheKeys)
{
    // No expected result is noted beside a pair, because the test only asks that both ways of
    // comparing agree. Equal and different pairs are mixed so that neither answer alone could
    // pass.
    const std::pair<const char *, const char *> pairs[] = {
        {"select", "SELECT"}, {"Emp", "emP"}, {"abc", "abd"}, {"1e5", "1E5"}, {"'abc'", "'ABC'"},
        {"e'x'", "E'x'"}, {"e'x'", "E'X'"}, {"x'1f'", "X'1f'"}, {"x'1f'", "X'1F'"}, {"\"Name\"", "\"NAME\""},
        {"u&\"x\"", "U&\"x\""}, {"$$a$$", "$$A$$"}, {"-- c", "-- C"}, {"/* a */", "/* a */"}, {"<=", "<="},
        {"ab", "\"ab\""}, {"$1", "$1"}, {"\u00E9", "\u00C9"}, {"n'x'", "N'x'"}, {"b'01'", "B'01'"},
    };
    for (const auto &[a, b] : pairs) {
        const QString ta = QString::fromUtf8(a), tb = QString::fromUtf8(b);
        const std::vector<TToken> ka = kdsqltoken::Tokenize(ta), kb = kdsqltoken::Tokenize(tb);
        // Each side must be exactly one token: with none, the index 0 below would be out of range,
        // and with more, the rest would go uncompared.
        ASSERT_EQ(ka.size(), 1u) << a;
        ASSERT_EQ(kb.size(), 1u) << b;
        const bool keysEqual = kdsqltoken::TokenKey(ta, ka[0]) == kdsqltoken::TokenKey(tb, kb[0]);
        // Asked in both orders, as the answer must not depend on which text comes first.
        EXPECT_EQ(kdsqltoken::SameTokenKey(ta, ka[0], tb, kb[0]), keysEqual) << a << " / " << b;
        EXPECT_EQ(kdsqltoken::SameTokenKey(tb, kb[0], ta, ka[0]), keysEqual) << b << " / " << a;
    }
}

// Statements are read independently: the tokens of several routines in one text are those of
// each statement alone, moved to its place (bodies opened, other dollar strings kept whole).
TEST(RoutineBodies, BodiesOfSeveralStatementsOpenAsInEachAlone)
{
    // The pieces are joined without a separator, so each one but the last ends with its own
    // semicolon. The piece left open has to stay last, because an unclosed dollar quote takes in
    // all that follows it.
    const QStringList statements = {
        QStringLiteral("CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql;"),
        QStringLiteral(" SELECT $q$ not ; a body $q$, 2;"),
        QStringLiteral("\nDO $d$ DECLARE x int; BEGIN x := 1; END $d$;"),
        QStringLiteral(" CREATE FUNCTION g() RETURNS int AS $$ return 1 $$ LANGUAGE plperl;"),
        QStringLiteral(" create function h() returns int language sql as $b$ select 1; select 2 $b$;"),
        QStringLiteral(" DO $$ BEGIN"), // left open at the end
    };
    QString text;
    std::vector<TToken> expected;
    for (const QString &st : statements) {
        // The token is copied so that its start can be moved. At this point text holds only the
        // earlier statements, so its size is the offset of this one: 0 for the first, the first
        // one's length for the second. Appending st before the loop would shift everything too
        // far.
        for (TToken t : kdsqltoken::TokenizeRoutines(st)) {
            t.FStart += text.size();
            expected.push_back(t);
        }
        text += st;
    }
    const std::vector<TToken> got = kdsqltoken::TokenizeRoutines(text);
    // The sizes must match before the loop, which indexes both vectors with the same k.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(int(got[k].FKind), int(expected[k].FKind)) << k;
        EXPECT_EQ(got[k].FStart, expected[k].FStart) << k;
        EXPECT_EQ(got[k].FLength, expected[k].FLength) << k;
    }
    // Two tags each for f, $d$ and h, and one for the last DO, whose body is never closed, make 7.
    // The $q$ literal and the plperl body add none.
    EXPECT_EQ(kdsqltoken::RoutineBodyTags(text).size(), 7u);
}

// Every word of Formatted has the case the options give to the same word of Text.
void ExpectWordCase(const QString &text, const QString &formatted, const TFormatOption &o, const std::string &where)
{
    // TokenizeRoutines opens the plpgsql and sql bodies, so the words inside them are checked too.
    // Words are paired by position, which holds only when both texts have the same token sequence;
    // the caller asserts that first.
    const std::vector<TToken> a = kdsqltoken::TokenizeRoutines(text);
    const std::vector<TToken> b = kdsqltoken::TokenizeRoutines(formatted);
    ASSERT_EQ(a.size(), b.size()) << where;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].FKind != TTokenKind::Word)
            continue;
        const QString w = text.mid(a[k].FStart, a[k].FLength);
        const int option = IsReservedWord(w) ? o.ReserveTrans : o.ItemTrans;
        QString want = w;
        // Option 0 asks for capitals, 1 for small letters, and any other value leaves the word
        // alone. Only ASCII letters change, by their distance of 32: 'a' is 97 and 'A' is 65. A
        // letter such as é must come through as written.
        for (QChar &c : want) {
            if (option == 0 && c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
            else if (option == 1 && c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        }
        ASSERT_EQ(formatted.mid(b[k].FStart, b[k].FLength), want) << where << " word " << k;
    }
}

TEST(FormatCorpus, EveryLayoutKeepsTheTokenSequence)
{
    const QList<sqlcorpus::TCase> cases = sqlcorpus::Cases();
    // Without this, an empty or shrunken corpus would let the loops below pass with little or
    // nothing checked.
    ASSERT_GT(cases.size(), 50);
    const QList<TFormatOption> layouts = sqlcorpus::AllLayouts();
    for (const sqlcorpus::TCase &c : cases) {
        // Each text runs twice, as it stands and with LF alone for CR LF. The replace works on a
        // copy, so the corpus entry stays unchanged.
        for (const QString &text : {c.FText, QString(c.FText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))}) {
            for (const TFormatOption &o : layouts) {
                const QString formatted = FormatSQL(text, o);
                const std::string where = c.FName.toStdString() + " / " + sqlcorpus::Describe(o).toStdString() + "\n"
                                          + formatted.toStdString();
                // Has to come before the word check, which relies on equal token sequences.
                ASSERT_TRUE(kdsqltoken::SameStatementText(text, formatted)) << where;
                ExpectWordCase(text, formatted, o, where);
                // A fatal assertion inside ExpectWordCase leaves only that function. This return
                // ends the test, which would otherwise go on to report the same trouble for many
                // more layouts.
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(FormatCorpus, CutTextsKeepTheirTokens)
{
    // Every case cut short leaves literals, names, bodies and comments open at the end.
    const TFormatOption o = sqlcorpus::DefaultLayout();
    for (const sqlcorpus::TCase &c : sqlcorpus::Cases()) {
        // Steps of 5 keep the run short: a text of 12 characters is cut at 1, 6 and 11. The whole
        // text is never reached here, as n stays below its size.
        for (qsizetype n = 1; n < c.FText.size(); n += 5) {
            const QString text = c.FText.left(n);
            const QString formatted = FormatSQL(text, o);
            ASSERT_TRUE(kdsqltoken::SameStatementText(text, formatted))
                << c.FName.toStdString() << " cut at " << n << "\n" << text.toStdString() << "\n---\n" << formatted.toStdString();
        }
    }
}

// The faults seen in formatted statements: what must and must not be in the result.
struct MeaningCase {
    const char *name;
    QString text;
    TFormatOption layout;
    // Pieces are searched with letter case, so "group by" is not found in "GROUP BY"; the
    // kept-case rows depend on that.
    QStringList contains;    // each piece must occur in the result
    QStringList notContains; // none of these may
};

class MeaningTest : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(MeaningTest, KeepsWhatTheStatementMeans)
{
    const QString r = FormatSQL(GetParam().text, GetParam().layout);
    // Not fatal, so the pieces are still checked and reported when the tokens differ.
    EXPECT_TRUE(kdsqltoken::SameStatementText(GetParam().text, r)) << r.toStdString();
    for (const QString &piece : GetParam().contains)
        EXPECT_TRUE(r.contains(piece)) << piece.toStdString() << "\n" << r.toStdString();
    for (const QString &piece : GetParam().notContains)
        EXPECT_FALSE(r.contains(piece)) << piece.toStdString() << "\n" << r.toStdString();
}

// The value 2 is neither 0 (capitals) nor 1 (small letters), so reserved words and all other words
// keep the case they were written in.
TFormatOption KeepCase()
{
    TFormatOption o = sqlcorpus::DefaultLayout();
    o.ReserveTrans = 2;
    o.ItemTrans = 2;
    return o;
}

// The pieces name the spot where a layout could change the meaning. 'a' and 'b' form one literal
// only with a line break between them, so joining them by a blank would be a syntax error. In the
// body with the open literal, the blank before $$ belongs to the literal and has to stay.
const MeaningCase kMeaningCases[] = {
    {"WithinGroupGetsNoBy", "SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY a) FROM t", sqlcorpus::DefaultLayout(),
     {"WITHIN GROUP"}, {"GROUP BY ("}},
    {"ExcludeGroupGetsNoBy", "SELECT sum(a) OVER (ORDER BY a ROWS 1 PRECEDING EXCLUDE GROUP) FROM t",
     sqlcorpus::DefaultLayout(), {"EXCLUDE"}, {"GROUP BY"}},
    {"PartitionByKeepsBy", "SELECT rank() OVER (PARTITION BY a ORDER BY b), count(*) OVER (PARTITION BY c) FROM t",
     sqlcorpus::DefaultLayout(), {"PARTITION BY a", "PARTITION BY c"}, {}},
    {"ModifyingCteKeepsItsParenthesis", "WITH t AS (UPDATE u SET a = 1 RETURNING *) SELECT * FROM t",
     sqlcorpus::DefaultLayout(), {"*)"}, {}},
    {"MergeAfterWithKeepsInto", "WITH s AS (SELECT 1 AS id) MERGE INTO t USING s ON t.id = s.id WHEN MATCHED THEN DELETE",
     sqlcorpus::DefaultLayout(), {"MERGE INTO t"}, {}},
    {"StringContinuationKeepsItsLineBreak", "SELECT 'a'\r\n'b' AS x FROM t", sqlcorpus::DefaultLayout(),
     {"'a'\r\n"}, {"'a' 'b'"}},
    {"KeptCaseInsertInto", "insert into t (a) values (1)", KeepCase(), {"insert into t"}, {"INSERT", "INTO", "VALUES"}},
    {"KeptCaseOrderAndGroupBy", "select a from t group by a order by a", KeepCase(), {"group by", "order by"},
     {"GROUP", "ORDER", "BY"}},
    {"KeptMixedCase", "Select a From t Group By a Order By a", KeepCase(), {"Group By", "Order By"}, {"GROUP", "ORDER"}},
    {"CommentBetweenTokensStays", "SELECT 1/*c*/AS a", sqlcorpus::DefaultLayout(), {"/*c*/"}, {"1AS"}},
    {"LiteralLeftOpenInABodyMeetsItsClosingTag",
     "CREATE FUNCTION f() RETURNS int AS $$ BEGIN x := 'open; $$ LANGUAGE plpgsql", sqlcorpus::DefaultLayout(),
     {"'open; $$"}, {}},
    {"LineCommentIsEndedByALineBreak", "SELECT a, -- note\r\nb FROM t", sqlcorpus::DefaultLayout(), {"-- note\r\n"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MeaningTest, ::testing::ValuesIn(kMeaningCases),
                         [](const ::testing::TestParamInfo<MeaningCase> &info) { return std::string(info.param.name); });

// The keys of the tokens that are not comments, dollar bodies read as one token each.
QStringList KeysWithoutComments(const QString &text)
{
    // Tokenize leaves bodies closed, so a comment inside a dollar body is part of that token's
    // key. Stripping one there would therefore show up as a difference.
    QStringList keys;
    for (const TToken &t : kdsqltoken::Tokenize(text))
        if (t.FKind != TTokenKind::LineComment && t.FKind != TTokenKind::BlockComment)
            keys.append(kdsqltoken::TokenKey(text, t));
    return keys;
}

TEST(StripCorpus, StrippingLeavesEveryOtherToken)
{
    for (const sqlcorpus::TCase &c : sqlcorpus::Cases()) {
        // Splitting and joining use the same CR LF, so a literal that runs over several lines gets
        // its own breaks back.
        QStringList lines = c.FText.split(QStringLiteral("\r\n"));
        // The mode must be false here: true would cut at the first semicolon and lose the tokens
        // of later statements.
        StripSQLComments(lines, false);
        const QString stripped = lines.join(QStringLiteral("\r\n"));
        EXPECT_EQ(KeysWithoutComments(stripped), KeysWithoutComments(c.FText)) << c.FName.toStdString() << "\n"
                                                                               << stripped.toStdString();
    }
}

} // namespace

// Comment stripping and the first-statement cut.
#include "core/kdsub_sql.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

struct StripCase {
    const char *name;
    QStringList before;
    bool mode;
    QStringList after;
};

class StripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTest, GivesTheExpectedLines)
{
    QStringList lines = GetParam().before;
    StripSQLComments(lines, GetParam().mode);
    EXPECT_EQ(lines, GetParam().after);
}

const StripCase kStripCases[] = {
    {"RemAndBlankLinesAtBothEnds",
     {"", "REM first", "  remark x", "SELECT a", "FROM t", "REM end", ""}, false, {"SELECT a", "FROM t"}},
    {"RemLineInsideStays", {"SELECT a", "rem note", "FROM t"}, false, {"SELECT a", "rem note", "FROM t"}},
    {"RemoveIsNoRemLine", {"REMOVE x", "REM"}, false, {"REMOVE x"}},
    {"RemWithTab", {"REM\tx", "REMARK", "SELECT 1"}, false, {"SELECT 1"}},
    {"LineCommentKeepsBlankBeforeIt", {"SELECT 'a--b' FROM t -- note"}, false, {"SELECT 'a--b' FROM t "}},
    {"QuotedNameProtects", {"SELECT \"a/*b\", \"c--d\" FROM t"}, false, {"SELECT \"a/*b\", \"c--d\" FROM t"}},
    {"BlockCommentInLine", {"SELECT a /* one */ , b"}, false, {"SELECT a  , b"}},
    {"BlockCommentOverLines", {"SELECT a /* x", "still comment", "end */ , b FROM t"}, false,
     {"SELECT a ", "", " , b FROM t"}},
    {"CutAtFirstSemicolon", {"SELECT 1; SELECT 2", "SELECT 3"}, true, {"SELECT 1"}},
    {"NoCutWithModeOff", {"SELECT 1; SELECT 2", "SELECT 3"}, false, {"SELECT 1; SELECT 2", "SELECT 3"}},
    {"SemicolonInLiteral", {"SELECT ';' FROM t;"}, true, {"SELECT ';' FROM t"}},
    {"EmptyStaysEmpty", {}, true, {}},
    {"OnlyBlankAndRem", {" ", "REM a", "\t", "remark"}, false, {}},
    {"JapaneseBeforeQuoteAndHyphen", {"SELECT 'め'--x"}, false, {"SELECT 'め'"}},
    {"UnclosedBlockCommentEmptiesTheRest", {"SELECT a /* x", "b", "c"}, false, {"SELECT a ", "", ""}},
    {"SlashStarSlashDoesNotClose", {"SELECT a /*/ b */ c"}, false, {"SELECT a  c"}},
    // PostgreSQL syntax: dollar-quoted bodies, escape strings and nested comments.
    {"DollarBodyIsNotCut",
     {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE plpgsql; SELECT 2"}, true,
     {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE plpgsql"}},
    {"TaggedDollarBodyOverLines",
     {"DO $body$", "  -- kept", "  PERFORM 1; /* kept */", "$body$;", "SELECT 2"}, true,
     {"DO $body$", "  -- kept", "  PERFORM 1; /* kept */", "$body$"}},
    {"DollarInsideNameIsNoQuote", {"SELECT a$b$ FROM t; -- c"}, true, {"SELECT a$b$ FROM t"}},
    {"DollarBehindANumberOpensAQuote", {"SELECT 1$$ -- $$ AS a -- c"}, false, {"SELECT 1$$ -- $$ AS a "}},
    {"DollarBodyRightBehindAnother", {"SELECT $q$a$q$$q$ -- $q$ -- c"}, false, {"SELECT $q$a$q$$q$ -- $q$ "}},
    {"DollarBehindAParameterOrExponent", {"SELECT $1$$ -- $$, 1e5$$ -- $$, a1$$ -- c"}, false,
     {"SELECT $1$$ -- $$, 1e5$$ -- $$, a1$$ "}},
    {"PositionalParameterIsNoQuote", {"SELECT $1; SELECT 2"}, true, {"SELECT $1"}},
    {"EscapeStringQuote", {"SELECT E'it\\'s -- no' -- yes"}, false, {"SELECT E'it\\'s -- no' "}},
    {"PlainStringBackslashEndsLiteral", {"SELECT 'a\\' -- c"}, false, {"SELECT 'a\\' "}},
    {"NestedBlockComment", {"SELECT /* a /* b */ c */ 1"}, false, {"SELECT  1"}},
    {"ScanResumesWithTheQuoteState",
     {"SELECT 'x", "y' /* c */ , 'z' -- note"}, false, {"SELECT 'x", "y'  , 'z' "}},
    // A comment between two tokens leaves a blank, so they never run together.
    {"ManyCommentsOnOneLine", {"a/**/b/**/c/**/d"}, false, {"a b c d"}},
    {"CommentBetweenNumberAndWord", {"SELECT 1/*c*/AS a"}, false, {"SELECT 1 AS a"}},
    {"CommentBetweenOperators", {"SELECT 2-/*c*/-1"}, false, {"SELECT 2- -1"}},
    {"NestedCommentBetweenWords", {"SELECT a/* x /* y */ z */FROM t"}, false, {"SELECT a FROM t"}},
    {"CommentAtLineStartAndEndLeavesNoBlank", {"/*a*/SELECT 1/*b*/", "/*c*/FROM t"}, false, {"SELECT 1", "FROM t"}},
    {"LiteralOverLinesKeepsItsBlanks", {"SELECT 'a  ", "   b' FROM t  "}, false, {"SELECT 'a  ", "   b' FROM t"}},
    // A literal continued on the next line is one quote, its parts read as the first: kept
    // whole with what stands between them, the comment behind it removed.
    {"ContinuedLiteralStaysWhole", {"SELECT E'a' -- c", "  '\\'b' -- d"}, false,
     {"SELECT E'a' -- c", "  '\\'b' "}},
    {"ContinuedLiteralWithinOneLine", {"SELECT E'a' -- c\r'\\'b' -- d; x"}, true, {"SELECT E'a' -- c\r'\\'b' "}},
    // A comment ended by a lone CR the line holds takes only itself.
    {"CommentEndedByALoneCrGoesAlone", {"SELECT 1 -- c\rFROM t"}, false, {"SELECT 1 \rFROM t"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, StripTest, ::testing::ValuesIn(kStripCases),
                         [](const ::testing::TestParamInfo<StripCase> &info) { return std::string(info.param.name); });

TEST(StripSQLComments, LongRunsStayLinear)
{
    // Many comments and quotes on one line are handled in one pass.
    QString line;
    for (int i = 0; i < 20000; ++i)
        line += QStringLiteral("/**/''");
    QStringList lines{line};
    StripSQLComments(lines, true);
    EXPECT_EQ(lines.first().size(), 40000 + 19999); // a blank where each comment stood between two literals

    // Many blank lines at the start are dropped at once.
    QStringList blank(200000, QStringLiteral("  "));
    blank.append(QStringLiteral("SELECT 1"));
    StripSQLComments(blank, false);
    EXPECT_EQ(blank, QStringList{QStringLiteral("SELECT 1")});
}

} // namespace

// The lines of a text are cut between tokens only; a text on one line keeps the line breaks
// inside its tokens and the one behind a "--" comment.
TEST(SqlTextLines, CutBetweenTokensOnly)
{
    EXPECT_EQ(SqlTextLines(u"SELECT 'a\r\nb',\r\n\"c\rd\"\rFROM $$x\ny$$\n-- e\r\n/* f\ng */ t"),
              (QStringList{"SELECT 'a\r\nb',", "\"c\rd\"", "FROM $$x\ny$$", "-- e", "/* f\ng */ t"}));
    EXPECT_EQ(SqlTextLines(u"E'a'\r\n'b'\nc"), (QStringList{"E'a'\r\n'b'", "c"}));
    EXPECT_EQ(SqlTextLines(u""), QStringList{QString()});
    // The lines joined in one pass, as the SQL window's history writes them: each break between
    // tokens (LF, CR LF, a lone CR) becomes the end given, each break inside a token stays.
    EXPECT_EQ(SqlTextJoinedLines(u"SELECT 'a\r\nb',\r\n\"c\rd\"\rFROM $$x\ny$$\n-- e\r\n/* f\ng */ t", u"\r\n"),
              QStringLiteral("SELECT 'a\r\nb',\r\n\"c\rd\"\r\nFROM $$x\ny$$\r\n-- e\r\n/* f\ng */ t"));
    EXPECT_EQ(SqlTextJoinedLines(u"E'a'\r\n'b'\nc\n\n", u"\r\n"), QStringLiteral("E'a'\r\n'b'\r\nc\r\n\r\n"));
    EXPECT_EQ(SqlTextJoinedLines(u"a\r\nb", u"\n"), QStringLiteral("a\nb"));
    EXPECT_EQ(SqlTextJoinedLines(u"", u"\r\n"), QString());
    EXPECT_EQ(SqlTextOnOneLine(u"  a > 0\r\n AND b <> 'x\ny'\r\nAND \"c\rd\" -- e\n  OR f -- g\n"),
              QStringLiteral("a > 0 AND b <> 'x\ny' AND \"c\rd\" -- e\n  OR f -- g\n"));
    EXPECT_TRUE(SqlEndsInLineComment(u"a -- b"));
    EXPECT_FALSE(SqlEndsInLineComment(u"a -- b\nc"));
    EXPECT_TRUE(SqlIsParenthesized(u"(a OR /* c */ (b))"));
    EXPECT_FALSE(SqlIsParenthesized(u"(a OR (b)) /* c */"));
    EXPECT_FALSE(SqlIsParenthesized(u"(a) OR (b)"));
    EXPECT_FALSE(SqlIsParenthesized(u"(a) -- c"));
    EXPECT_FALSE(SqlIsParenthesized(u"(a"));
}

// A create of an object that is gone (or new from the window's controls) must not replace
// another object of its name: only the CREATE OR REPLACE that begins a statement loses its
// OR REPLACE, as the server reads the text, and the lines stay as many as they were.
TEST(WithoutOrReplace, TakesOrReplaceOnlyFromTheStartOfEachStatement)
{
    struct Case {
        const char *what;
        QStringList before;
        QStringList after;
    };
    const QList<Case> cases = {
        {"view head", {"CREATE OR REPLACE VIEW s.v AS", " SELECT 1;"}, {"CREATE VIEW s.v AS", " SELECT 1;"}},
        {"lower case, several blanks",
         {"create   or    replace function s.f() returns int"},
         {"create   function s.f() returns int"}},
        {"the words on three lines keep the line count",
         {"CREATE OR", "REPLACE", "RULE r AS ON INSERT TO t DO NOTHING"},
         {"CREATE ", "", "RULE r AS ON INSERT TO t DO NOTHING"}},
        {"every statement, after comments",
         {"-- first", "CREATE OR REPLACE VIEW a AS SELECT 1", ";", "/* second */ CREATE OR REPLACE VIEW b AS SELECT 2;"},
         {"-- first", "CREATE VIEW a AS SELECT 1", ";", "/* second */ CREATE VIEW b AS SELECT 2;"}},
        {"a comment between the words",
         {"CREATE /* x */ OR REPLACE VIEW v AS SELECT 1"},
         {"CREATE /* x */ VIEW v AS SELECT 1"}},
        {"inside a body, a literal, a quoted name or a comment it stays",
         {"CREATE OR REPLACE FUNCTION f() RETURNS text AS $$ SELECT 'CREATE OR REPLACE VIEW x'; $$ LANGUAGE sql;",
          "COMMENT ON FUNCTION f() IS 'CREATE OR REPLACE';",
          "-- CREATE OR REPLACE VIEW y"},
         {"CREATE FUNCTION f() RETURNS text AS $$ SELECT 'CREATE OR REPLACE VIEW x'; $$ LANGUAGE sql;",
          "COMMENT ON FUNCTION f() IS 'CREATE OR REPLACE';",
          "-- CREATE OR REPLACE VIEW y"}},
        {"not at a statement's start",
         {"SELECT 1 AS create, 2 AS or_replace", "; ALTER VIEW v RENAME TO \"CREATE OR REPLACE\";"},
         {"SELECT 1 AS create, 2 AS or_replace", "; ALTER VIEW v RENAME TO \"CREATE OR REPLACE\";"}},
        {"a quoted name is no word", {"CREATE OR \"REPLACE\" x"}, {"CREATE OR \"REPLACE\" x"}},
        {"nothing to take", {"CREATE TABLE t (a int)", ";"}, {"CREATE TABLE t (a int)", ";"}},
        {"empty", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WithoutOrReplace(c.before), c.after) << WithoutOrReplace(c.before).join(u'|').toStdString();
    }
}

// The SQL formatter: the documented layouts, option variants and the cases where the text
// of literals, quoted names and dollar bodies must survive unchanged.
#include "core/kdsqltoken.h"
#include "core/kdsub_sql.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Formats SQL texts and compares the whole result, blanks and line breaks included, with the
// expected lines. Most cases are rows of one table run by a single parameterized test; the tests
// after it cover what a row cannot express, such as size limits, the program-wide options, the
// session's string rule and the choice of line break. Expected texts are lists of lines that get
// joined with CR LF, with no break behind the last one. Layouts start from the default options, so
// a case names only the options it changes.
QString Lines(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Takes pairs of option name and value and applies them in order over the defaults, so a later
// pair for the same name wins. The names must be spelled exactly like the fields; a name that
// matches none of them changes nothing.
TFormatOption Layout(std::initializer_list<std::pair<const char *, int>> values = {})
{
    TFormatOption o;
    // Must come before the loop, since it would otherwise overwrite the values just applied.
    o.Reset();
    for (const auto &[name, value] : values) {
        // Made a std::string so that == compares the characters; on the plain pointers it would
        // compare addresses.
        const std::string n(name);
        if (n == "Indent") o.Indent = value;
        else if (n == "ItemReturn") o.ItemReturn = value;
        else if (n == "ReservePos") o.ReservePos = value;
        else if (n == "CommaPos") o.CommaPos = value;
        else if (n == "AndPos") o.AndPos = value;
        else if (n == "ReserveTrans") o.ReserveTrans = value;
        else if (n == "ItemTrans") o.ItemTrans = value;
    }
    return o;
}

// One text that reacts to all the layout options: a block for the indentation, lists for the
// commas, conditions for the ANDs, and clauses of different keyword lengths. The comment in front
// holds characters outside ASCII, hence fromUtf8.
const QString kSample = QString::fromUtf8(
    "/* 表示サンプル */\r\nBEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 WHERE S01.COL01 = "
    "S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND COL2 IS NOT NULL ORDER BY COL1, COL2 "
    "DESC; END;");

// Inside the block the first words of the clauses end in the same column. SELECT has six letters
// behind an indentation of 4 and ends at column 10, so FROM gets 6 blanks, WHERE 5 and AND 7; of
// GROUP BY and ORDER BY only the first word counts. A leading comma stands one column before the
// item above it: COL1 starts behind 14 characters, the comma behind 13. The blank after the
// semicolon of the ORDER BY line is part of the expected result.
const QStringList kSampleDefault = {
    QString::fromUtf8("/* 表示サンプル */"),
    "BEGIN",
    "    SELECT S01.COL01",
    "          ,S01.COL02",
    "      FROM SAMPLE01 S01",
    "          ,SMAPLE02 S02",
    "     WHERE S01.COL01 = S02.COL1",
    "       AND S01.COL2 IS NOT NULL",
    "     GROUP BY COL1",
    "    HAVING COL1 > 1",
    "       AND COL2 IS NOT NULL",
    "     ORDER BY COL1",
    "             ,COL2 DESC; ",
    "END;",
};

// The name becomes part of the test's name, so it must be unique in the table and hold only ASCII
// letters, digits or underscores, as GoogleTest requires.
struct FormatCase {
    const char *name;
    QString input;
    TFormatOption layout;
    QStringList output;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// The comparison is exact: a blank missing at a line's end, as in "DELETE ", fails the case just
// like a wrong word.
TEST_P(FormatTest, LaysOutTheText)
{
    EXPECT_EQ(FormatSQL(GetParam().input, GetParam().layout), Lines(GetParam().output));
}

// Derives the expected lines for lower case from the default ones. Lowering whole lines is right
// only because the sample has no literals or quoted names, whose letters the formatter must leave
// alone.
QStringList Lowered(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        out.append(l.toLower());
    return out;
}

// Derives the lines for a smaller indentation. Lines that do not start with that many blanks stay
// as they are, so BEGIN, END and the comment keep their place, while with 2 taken off "    SELECT"
// becomes "  SELECT". This fits the sample because its indented lines are all one level deep.
QStringList Unindented(const QStringList &lines, int by)
{
    QStringList out;
    for (const QString &l : lines)
        out.append(l.startsWith(QString(by, u' ')) ? l.mid(by) : l);
    return out;
}

// A bare block. The PlpgsqlFunctionBody case wraps the same text in dollar quotes and expects the
// same lines between its first and last one, so a change to the block rules shows in both.
const QString kBody = QStringLiteral(
    "DECLARE n integer; BEGIN IF n > 0 THEN n := 1; ELSE n := 2; END IF; FOR i IN 1..3 LOOP n := n + i; END "
    "LOOP; RETURN n; EXCEPTION WHEN others THEN RETURN 0; END;");

// Must stay below the sample constants and kBody: objects at namespace scope are initialized in
// the order of their definition, and these rows copy from them. In the rows, 1 puts commas
// (CommaPos) or ANDs (AndPos) at the line's end, aligns clause keywords to the left (ReservePos)
// or keeps items and conditions on one line (ItemReturn). By default keywords such as insert turn
// to upper case and items keep their letters; ItemTrans 0 raises items, and 1 for both Trans
// options lowers everything in the sample.
const FormatCase kFormatCases[] = {
    {"SampleDefaults", kSample, Layout(), kSampleDefault},
    {"SampleCommaAtEnd", kSample, Layout({{"CommaPos", 1}}),
     {kSampleDefault[0], "BEGIN", "    SELECT S01.COL01,", "           S01.COL02", "      FROM SAMPLE01 S01,",
      "           SMAPLE02 S02", "     WHERE S01.COL01 = S02.COL1", "       AND S01.COL2 IS NOT NULL",
      "     GROUP BY COL1", "    HAVING COL1 > 1", "       AND COL2 IS NOT NULL", "     ORDER BY COL1,",
      "              COL2 DESC; ", "END;"}},
    {"SampleAndAtEnd", kSample, Layout({{"AndPos", 1}}),
     {kSampleDefault[0], "BEGIN", "    SELECT S01.COL01", "          ,S01.COL02", "      FROM SAMPLE01 S01",
      "          ,SMAPLE02 S02", "     WHERE S01.COL01 = S02.COL1 AND", "           S01.COL2 IS NOT NULL",
      "     GROUP BY COL1", "    HAVING COL1 > 1 AND", "           COL2 IS NOT NULL", "     ORDER BY COL1",
      "             ,COL2 DESC; ", "END;"}},
    {"SampleKeywordsLeft", kSample, Layout({{"ReservePos", 1}}),
     {kSampleDefault[0], "BEGIN", "    SELECT S01.COL01", "          ,S01.COL02", "    FROM   SAMPLE01 S01",
      "          ,SMAPLE02 S02", "    WHERE  S01.COL01 = S02.COL1", "    AND    S01.COL2 IS NOT NULL",
      "    GROUP BY COL1", "    HAVING COL1 > 1", "    AND    COL2 IS NOT NULL", "    ORDER BY COL1",
      "            ,COL2 DESC; ", "END;"}},
    {"SampleNoItemBreaks", kSample, Layout({{"ItemReturn", 1}}),
     {kSampleDefault[0], "BEGIN", "    SELECT S01.COL01, S01.COL02", "      FROM SAMPLE01 S01, SMAPLE02 S02",
      "     WHERE S01.COL01 = S02.COL1 AND S01.COL2 IS NOT NULL", "     GROUP BY COL1",
      "    HAVING COL1 > 1 AND COL2 IS NOT NULL", "     ORDER BY COL1, COL2 DESC; ", "END;"}},
    {"SampleLowerCase", kSample, Layout({{"ReserveTrans", 1}, {"ItemTrans", 1}}), Lowered(kSampleDefault)},
    {"SampleIndentTwo", kSample, Layout({{"Indent", 2}}), Unindented(kSampleDefault, 2)},
    {"LeadingBlockComment", "/* hello */ select a from t", Layout({{"ItemTrans", 0}}),
     {"/* hello */ ", "SELECT A", "  FROM T"}},
    {"Insert", "insert into t (a, b, c) values (1, 'x', 3)", Layout(),
     {"INSERT INTO t", "       (a", "       ,b", "       ,c)", "VALUES (1", "       ,'x'", "       ,3)"}},
    {"Update", "update t set a = 1, b = 'x' where c = 2", Layout(),
     {"UPDATE t", "   SET a = 1", "      ,b = 'x'", " WHERE c = 2"}},
    {"DeleteBetween", "delete from t where a between 1 and 5 and b like 'x%'", Layout(),
     {"DELETE ", "  FROM t", " WHERE a BETWEEN 1 AND 5", "   AND b LIKE 'x%'"}},
    {"Union", "select a from t union select b from u", Layout(),
     {"SELECT a", "  FROM t", " UNION ", "SELECT b", "  FROM u"}},
    {"ForUpdate", "select * from t for update", Layout(), {"SELECT *", "  FROM t", "   FOR UPDATE"}},
    {"SemicolonAloneOnItsLine", "SELECT a FROM t\r\n;\r\nSELECT b FROM u", Layout(),
     {"SELECT a", "  FROM t", ";", "SELECT b", "  FROM u"}},
    {"ProceduralBlock", kBody, Layout(),
     {"DECLARE", "n INTEGER; ", "BEGIN", "    IF n > 0 THEN", "        n := 1; ", "    ELSE", "        n := 2; ",
      "    END IF;", "    FOR i IN 1..3 LOOP", "        n := n + i; ", "    END LOOP;", "    RETURN n; ", "EXCEPTION",
      "    WHEN others THEN", "        RETURN 0; ", "END;"}},
    {"EmptyText", "", Layout(), {""}},
    {"BlankText", "   \r\n  ", Layout(), {""}},
    {"QuoteInCommentChangesNothing", "SELECT a FROM t WHERE x = 1 -- don't\r\nAND y = 'z'", Layout(),
     {"SELECT a", "  FROM t", " WHERE x = 1 -- don't", "   AND y = 'z'"}},
    {"CommentsBehindItems", "SELECT a, -- c1\r\n b -- c2\r\nFROM t", Layout(),
     {"SELECT a", "      ,-- c1", "       b -- c2", "  FROM t"}},
    {"CommentsBehindItemsCommaAtEnd", "SELECT a, -- c1\r\n b -- c2\r\nFROM t", Layout({{"CommaPos", 1}}),
     {"SELECT a,-- c1", "       b -- c2", "  FROM t"}},
    {"LineCommentToTheEnd", "SELECT a FROM t -- note", Layout(), {"SELECT a", "  FROM t -- note"}},
    {"LineCommentBeforeTheLastLineEnd", "SELECT a FROM t -- note\r\n  \r\n", Layout(),
     {"SELECT a", "  FROM t -- note"}},
    {"LineCommentBehindAnItemBeforeTheEnd", "SELECT a, -- note\r\n", Layout(), {"SELECT a", "      ,-- note"}},
    {"UnclosedBlockComment", "SELECT a FROM t /* open", Layout(), {"SELECT a", "  FROM t /* open"}},
    {"UnclosedBlockCommentOverLines", "SELECT a FROM t /* open\r\n  still", Layout(),
     {"SELECT a", "  FROM t /* open", "  still"}},
    {"BlockCommentBehindComma", "SELECT a, /* c */\r\nb FROM t", Layout(),
     {"SELECT a", "      ,/* c */", "      b", "  FROM t"}},
    {"CommasInParentheses", "SELECT f(a, b), c FROM t", Layout(), {"SELECT f(a, b) ", "      ,c", "  FROM t"}},
    {"InListInCondition", "SELECT a FROM t WHERE a IN (1, 2, 3) AND b = f(x, y)", Layout(),
     {"SELECT a", "  FROM t", " WHERE a IN(1 , 2 , 3)", "   AND b = f(x , y)"}},
    {"ParenthesisedOr", "SELECT a FROM t WHERE a = 1 AND (b = 2 OR c = 3)", Layout(),
     {"SELECT a", "  FROM t", " WHERE a = 1", "   AND (b = 2 OR c = 3)"}},
    {"ParenthesisedOrNoBlank", "SELECT a FROM t WHERE a = 1 AND(b = 2 OR c = 3)", Layout(),
     {"SELECT a", "  FROM t", " WHERE a = 1", "   AND (b = 2 OR c = 3)"}},
    {"OperatorsGetBlanks", "SELECT a FROM t WHERE a=1 AND b<>2", Layout(),
     {"SELECT a", "  FROM t", " WHERE a = 1", "   AND b <> 2"}},
    {"OuterJoin", "SELECT a FROM t1 LEFT OUTER JOIN t2 ON t1.k = t2.k INNER JOIN t3 ON t2.k = t3.k", Layout(),
     {"SELECT a", "  FROM t1", "  LEFT OUTER", "  JOIN t2 ON t1.k = t2.k", " INNER JOIN t3 ON t2.k = t3.k"}},
    {"UpdateExpressions", "UPDATE t SET a = (b+1)*2, c = 'x y' WHERE d = 1", Layout(),
     {"UPDATE t", "   SET a =(b+1) * 2", "      ,c = 'x y'", " WHERE d = 1"}},
    // A comment keeps its place among the tokens: it is not moved in front of the AND.
    {"CommentBehindAnd", "SELECT a FROM t WHERE x = 1 AND -- c\r\ny = 2", Layout(),
     {"SELECT a", "  FROM t", " WHERE x = 1 AND -- c", " y = 2"}},
    {"CommentBehindAndAtEnd", "SELECT a FROM t WHERE x = 1 AND -- c\r\ny = 2", Layout({{"AndPos", 1}}),
     {"SELECT a", "  FROM t", " WHERE x = 1 AND-- c", "        y = 2"}},
    {"InsertValuesOnly", "INSERT INTO t VALUES (1, f(2, 3), 'x')", Layout(),
     {"INSERT INTO t", "VALUES (1", "       ,f(2, 3) ", "       ,'x')"}},
    {"OrderByLeftCommaAtEnd", "SELECT a FROM t ORDER BY a DESC, b", Layout({{"ReservePos", 1}, {"CommaPos", 1}}),
     {"SELECT a", "FROM   t", "ORDER BY a DESC,", "         b"}},
    {"DoubledQuotesAndQuotedNames", "SELECT 'it''s', \"Col\" FROM t", Layout(),
     {"SELECT 'it''s'", "      ,\"Col\"", "  FROM t"}},
    // The text of literals, quoted names and dollar bodies is never changed, and nothing is
    // added behind the last word.
    {"WordAtTheEndGetsNoCR", "commit", Layout(), {"COMMIT"}},
    {"UnclosedLiteralPassesUnchanged", "SELECT 'abc FROM t WHERE x = 1", Layout(), {"SELECT 'abc FROM t WHERE x = 1"}},
    {"LiteralOverTwoLinesKeepsItsText", "SELECT 'a\r\n  b' FROM t", Layout(), {"SELECT 'a", "  b'", "  FROM t"}},
    {"QuotedNameOverTwoLines", "SELECT \"a\r\nb\" FROM t", Layout(), {"SELECT \"a", "b\"", "  FROM t"}},
    {"TabInLiteralStays", "SELECT 'a\tb'\tFROM t", Layout(), {"SELECT 'a\tb'", "  FROM t"}},
    {"LiteralOutsideStatementsKeepsLineStarts", "DO 'a\r\n   b';", Layout(), {"DO 'a", "   b';"}},
    // The body of a plpgsql or sql routine is laid out by the block rules; other bodies,
    // and bodies in single quotes, stay as written.
    {"PlpgsqlFunctionBody",
     "CREATE FUNCTION f() RETURNS integer AS $$ DECLARE n integer; BEGIN IF n > 0 THEN n := 1; ELSE n := 2; END IF; "
     "FOR i IN 1..3 LOOP n := n + i; END LOOP; RETURN n; EXCEPTION WHEN others THEN RETURN 0; END; $$ LANGUAGE "
     "plpgsql;",
     Layout(),
     {"CREATE FUNCTION f() RETURNS INTEGER AS $$ ", "DECLARE", "n INTEGER; ", "BEGIN", "    IF n > 0 THEN",
      "        n := 1; ", "    ELSE", "        n := 2; ", "    END IF;", "    FOR i IN 1..3 LOOP", "        n := n + i; ",
      "    END LOOP;", "    RETURN n; ", "EXCEPTION", "    WHEN others THEN", "        RETURN 0; ",
      "END; $$ LANGUAGE plpgsql;"}},
    {"PlpgsqlBodyLanguageFirstKeepsItsLiterals",
     "create function f() returns text language plpgsql as $f$ begin if x then return 'a;  b' || $q$ end; $q$; end if; end $f$",
     Layout(),
     {"CREATE FUNCTION f() RETURNS TEXT LANGUAGE plpgsql AS $f$ ", "BEGIN", "    IF x THEN",
      "        return 'a;  b' || $q$ end; $q$; ", "    END IF;", "END $f$"}},
    {"OtherLanguageBodyStaysAsWritten",
     "CREATE FUNCTION f() RETURNS integer AS $$ begin  return 1; end $$ LANGUAGE plperl;", Layout(),
     {"CREATE FUNCTION f() RETURNS INTEGER AS $$ begin  return 1; end $$ LANGUAGE plperl;"}},
    {"SingleQuotedBodyStaysAsWritten",
     "CREATE FUNCTION f() RETURNS integer AS 'begin  return 1; end' LANGUAGE plpgsql;", Layout(),
     {"CREATE FUNCTION f() RETURNS INTEGER AS 'begin  return 1; end' LANGUAGE plpgsql;"}},
    {"DollarBodyInsideStatement", "select $q$ a ,\tb\r\n  c $q$ from t", Layout({{"ItemTrans", 0}}),
     {"SELECT $q$ a ,\tb\r\n  c $q$", "  FROM T"}},
    {"EscapeStringStaysOnePiece", "select a from t where b = e'x\\' and y' and c = 1", Layout(),
     {"SELECT a", "  FROM t", " WHERE b = e'x\\' and y'", "   AND c = 1"}},
    {"PrefixStaysOnItsQuote", "select a from t where b = B'101' and c = U&'\\0061'", Layout(),
     {"SELECT a", "  FROM t", " WHERE b = B'101'", "   AND c = U&'\\0061'"}},
    {"OperatorsStayWhole", "select a from t where tags @> '{x}' and b <= 2 and c ->> 'k' = 'v' and d !~ 'z'", Layout(),
     {"SELECT a", "  FROM t", " WHERE tags @>'{x}'", "   AND b <= 2", "   AND c ->>'k'= 'v'", "   AND d !~ 'z'"}},
    {"ExponentStaysOneNumber", "select 1.5e-3 from t where x > 2E+4", Layout(),
     {"SELECT 1.5e-3", "  FROM t", " WHERE x > 2E+4"}},
    {"SetListKeepsItsTerminator", "update t set a = 1; select 1", Layout(), {"UPDATE t", "   SET a = 1; ", "SELECT 1"}},
    {"WordsNeverRunTogether", "delete from t using u left join v on u.k = v.k where t.k = u.k", Layout(),
     {"DELETE ", "  FROM t USING u LEFT JOIN v ON u.k = v.k", " WHERE t.k = u.k"}},
    {"NestedBlockComment", "select a /* x /* y */ z */, b from t", Layout(),
     {"SELECT a /* x /* y */ z */", "      ,b", "  FROM t"}},
    // The blank the text had between a quoted name and the word or operator after it stays.
    {"QuotedNameKeepsItsBlank", "select a from t where \"val col\" like 'x%' and \"b\" = 1", Layout(),
     {"SELECT a", "  FROM t", " WHERE \"val col\" LIKE 'x%'", "   AND \"b\" = 1"}},
    {"OnlyAsciiLettersChangeCase", QString::fromUtf8("select straße, é from t"), Layout({{"ItemTrans", 0}}),
     {QString::fromUtf8("SELECT STRAßE"), QString::fromUtf8("      ,é"), "  FROM T"}},
};

// The generator names each test after its row instead of its index, so a failure points to the
// case and inserting a row renames no other test.
INSTANTIATE_TEST_SUITE_P(Cases, FormatTest, ::testing::ValuesIn(kFormatCases),
                         [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

TEST(FormatSQL, DeepNestingKeepsTheResultSmall)
{
    // Every THEN opens a level; the indentation in front of a line is capped.
    const QString text = QStringLiteral("THEN ").repeated(50000);
    // Without a cap the blanks would grow with the square of the depth: at 4 per level, 50000
    // lines would need about 5 thousand million of them.
    const QString result = FormatSQL(text, Layout());
    // A line has at most 240 blanks, the four letters of THEN and CR LF, 246 characters in all, so
    // 250 per line is a close upper limit.
    EXPECT_LT(result.size(), 50000 * 250);
    // At 4 blanks per level the cap of 240 is reached after 60 levels, so the last THEN stands
    // exactly there.
    EXPECT_TRUE(result.endsWith(QString(240, u' ') + QStringLiteral("THEN")));

    // An absurd stored Indent neither overflows nor floods the result.
    const QString huge = FormatSQL(QStringLiteral("BEGIN x; BEGIN y; END; END;"), Layout({{"Indent", 2000000000}}));
    // Two levels of this Indent make 4000000000, beyond the 2147483647 a 32-bit int can hold. The
    // limit of 1000 leaves room for four inner lines at the cap, which take 960 blanks, and little
    // more.
    EXPECT_LT(huge.size(), 1000);
    // A negative Indent counts as no indentation: x stands in the same column as BEGIN.
    EXPECT_EQ(FormatSQL(QStringLiteral("BEGIN x; END;"), Layout({{"Indent", -5}})), Lines({"BEGIN", "x; ", "END;"}));
}

TEST(FormatSQL, OneArgumentFormUsesTheProgramOptions)
{
    // A reference, so that the assignment below changes the options the formatter itself reads.
    TFormatOption &global = TFormatOption::Global();
    // A copy, not a second reference, because it has to keep the old values while the global ones
    // change.
    const TFormatOption saved = global;
    global = Layout({{"CommaPos", 1}, {"ItemTrans", 0}});
    EXPECT_EQ(FormatSQL(QStringLiteral("select a, b from t")), Lines({"SELECT A,", "       B", "  FROM T"}));
    // Put back for the tests that follow, since FormatSQL(text) further down also reads these
    // options. A failed EXPECT does not leave the function, so this line is reached then too.
    global = saved;
}

// With standard_conforming_strings off a backslash in '…' escapes the quote after it: the
// formatter reads the literal as the session does, keeps it whole and lays out only what
// stands outside it. Before, 'a\' ended the literal for the formatter and the rest of it was
// laid out as SQL ("c⏎  FROM d"), which changed the value the session returned.
TEST(FormatSQL, StringsAreReadByTheSessionsRule)
{
    // The text itself reads 'a\'b  c  from  d'. The doubled blanks and the word from inside the
    // literal would change visibly if any part of it were laid out as SQL.
    const QString text = QStringLiteral("select 'a\\'b  c  from  d' as v, 'k  l' as w from t where x = 1");
    db::SqlLexOptions off;
    off.standardStrings = false;
    const QString result = FormatSQL(text, Layout(), off);
    EXPECT_EQ(result, Lines({"SELECT 'a\\'b  c  from  d' AS v", "      ,'k  l' AS w", "  FROM t", " WHERE x = 1"}));
    // The comparison must read strings by the same rule as the formatting; with other options it
    // would split both texts into different tokens than the formatter saw.
    EXPECT_TRUE(kdsqltoken::SameStatementText(text, result, off));
    // Under the server's default the same text is another token sequence, kept as such.
    EXPECT_TRUE(kdsqltoken::SameStatementText(text, FormatSQL(text, Layout())));
}

// The formatter's line breaks written as the editor's own; those inside literals, quoted names
// and comments stay as they are.
TEST(FormatSQL, LineBreaksBetweenTokensBecomeTheEditorsOwn)
{
    // Holds one CR LF in each kind of token that may span lines: a literal, a quoted name and a
    // block comment.
    const QString text = QStringLiteral("select 'a\r\nb' as \"x\r\ny\", c /* p\r\nq */ from t where d = 1");
    const QString lf = FormatSQLWithLineBreaks(text, QStringLiteral("\n"));
    const QString crlf = FormatSQL(text);
    // Three breaks come from the text and three from the layout, in front of the comma, FROM and
    // WHERE. The counts below rest on this sum, so the test stops if it is wrong.
    ASSERT_EQ(crlf.count(QStringLiteral("\r\n")), 6) << crlf.toStdString();
    // The three breaks inside the literal, the name and the comment stay CR LF; the layout's
    // three are LF.
    EXPECT_EQ(lf.count(QStringLiteral("\r\n")), 3) << lf.toStdString();
    // Counts each line feed, including those that belong to a CR LF: three of each kind make 6.
    EXPECT_EQ(lf.count(u'\n'), 6);
    EXPECT_TRUE(lf.contains(QStringLiteral("'a\r\nb'")) && lf.contains(QStringLiteral("\"x\r\ny\"")) && lf.contains(QStringLiteral("p\r\nq")));
    // With all breaks reduced to LF both results must be equal, so the two forms differ in nothing
    // but line breaks. The copies are needed because replace changes the string it is called on.
    EXPECT_EQ(QString(lf).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QString(crlf).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(kdsqltoken::SameStatementText(text, lf));
    // Asking for CR LF must give the plain form unchanged, as that is the break the formatter
    // writes itself.
    EXPECT_EQ(FormatSQLWithLineBreaks(text, QStringLiteral("\r\n")), FormatSQL(text));
}

// The same call is made twice with a run under another layout in between. Anything the formatter
// kept from that run, such as an option or a column, would make the second result differ from the
// first.
TEST(FormatSQL, ResultDependsOnlyOnTheLayout)
{
    const TFormatOption a = Layout({{"CommaPos", 1}});
    const QString first = FormatSQL(kSample, a);
    // The result is dropped on purpose; the call only has to run with different options on the
    // same text.
    FormatSQL(kSample, Layout({{"ReservePos", 1}}));
    EXPECT_EQ(FormatSQL(kSample, a), first);
}

} // namespace

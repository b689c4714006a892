// Word, token, comment and quoting rules of the SQL editor.
#include "core/kdassist.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace kdassist;

TEST(AssistToken, TokenBeforeCaret)
{
    struct Case { QString row; int caret; QString token; int prefixStart; };
    const Case cases[] = {
        {"select t.", 9, "t.", 9},
        {"select t.c", 10, "t.c", 9},
        {"select ", 7, "", 7},
        {"select", 6, "select", 0},
        {"emp", 2, "emp", 0},                        // caret between «em» and «p»
        {"select public.emp.", 18, "public.emp.", 18},
        {"select \"MyTab\".", 15, "\"MyTab\".", 15},   // the name as written, quotes and all
        {"select \"My Tab\".", 16, "\"My Tab\".", 16}, // a blank inside quotes is part of the name
        {"from \"k.b\".\"pt\".", 17, "\"k.b\".\"pt\".", 17},
        {"from kb.\"My T", 14, "kb.\"My T", 8},       // a quoted part being typed
        {"from kb. pt", 11, "pt", 9},                 // names joined by "." touch it
        {"where 'x'", 9, "", 9},                      // a literal is no name
        {".", 1, ".", 1},
        {"", 0, "", 0},
        {"  abc", 0, "", 0},                         // caret at the start of the row
        {"where e.na", 10, "e.na", 8},
        {"x = 表名", 6, "表名", 4},                    // Japanese names are words
        {"copy t to 'a.csv'.", 18, ".", 18},
    };
    for (const Case &c : cases) {
        const TAssistToken t = CodeAssistToken(c.row, c.caret);
        EXPECT_EQ(t.Text, c.token) << c.row.toStdString() << " @" << c.caret;
        EXPECT_EQ(t.PrefixStart, c.prefixStart) << c.row.toStdString() << " @" << c.caret;
    }
}

// A token split into its parts as the server reads them; the part being typed as typed.
TEST(AssistToken, SplitAsTheServerReadsTheParts)
{
    struct Case { QString token; bool ok; QStringList parts; bool hasPrefix; QString prefix; };
    const Case cases[] = {
        {"t.", true, {"t"}, false, ""},
        {"T.c", true, {"t"}, true, "c"},
        {"\"T\".C", true, {"T"}, true, "C"},               // the prefix stays as typed
        {"ＰＴ.", true, {"ＰＴ"}, false, ""},
        {"\" pt\".", true, {" pt"}, false, ""},
        {"\"k.b\".\"pt\".", true, {"k.b", "pt"}, false, ""},
        {"kb.\"My T", true, {"kb"}, true, "My T"},
        {"\"a\"\"b\".x", true, {"a\"b"}, true, "x"},
        {".", true, {""}, false, ""},                         // the table without an alias
        {".c", true, {""}, true, "c"},
        {"emp", true, {}, true, "emp"},
        {"a..b", false, {}, false, ""},
        {"\"\".", false, {}, false, ""},
    };
    for (const Case &c : cases) {
        const TAssistChain chain = SplitAssistToken(c.token, TNameLength::Utf8());
        EXPECT_EQ(chain.Ok, c.ok) << c.token.toStdString();
        if (!c.ok)
            continue;
        EXPECT_EQ(chain.Parts, c.parts) << c.token.toStdString();
        EXPECT_EQ(chain.HasPrefix, c.hasPrefix) << c.token.toStdString();
        EXPECT_EQ(chain.Prefix, c.prefix) << c.token.toStdString();
    }
}

TEST(AssistWord, WordUnderColumn)
{
    struct Case { QString row; int column; bool found; int start; int length; };
    const Case cases[] = {
        {"select public.emp", 16, true, 14, 3},   // only the part after the dot
        {"select public.emp", 14, false, 0, 0},   // the character before the boundary is "."
        {"select public.emp", 7, false, 0, 0},    // just after a blank
        {"select public.emp", 1, true, 0, 6},
        {"", 1, false, 0, 0},
        {"abc", 0, false, 0, 0},
        {"社員.氏名", 5, true, 3, 2},
    };
    for (const Case &c : cases) {
        int s = -1, n = -1;
        EXPECT_EQ(WordAt(c.row, c.column, &s, &n), c.found) << c.row.toStdString() << " @" << c.column;
        if (c.found) {
            EXPECT_EQ(s, c.start) << c.row.toStdString();
            EXPECT_EQ(n, c.length) << c.row.toStdString();
        }
    }
}

TEST(AssistComment, ToggleRows)
{
    struct Case { QStringList rows; QStringList expected; };
    const Case cases[] = {
        {{"select *", "  from t"}, {"--select *", "--  from t"}},
        {{"--select *", "--  from t"}, {"select *", "  from t"}},
        {{"--a", "b"}, {"----a", "--b"}},
        {{"  --x -- note", "--y"}, {"  x -- note", "y"}},
        {{""}, {"--"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToggleLineComments(c.rows, {}), c.expected) << c.rows.join('|').toStdString();
}

TEST(AssistComment, BoxAndWrappedRows)
{
    TCommentToggle box;
    box.BoxMode = true;
    box.BoxLeft = 4;
    EXPECT_EQ(ToggleLineComments({"abc defg", "ab", "xyz hij"}, box),
              (QStringList{"abc --defg", "ab", "xyz --hij"}));
    EXPECT_EQ(ToggleLineComments({"abc --defg", "xyz --hij"}, box),
              (QStringList{"abc defg", "xyz hij"}));

    TCommentToggle wrap;
    wrap.WrapByte = 80;
    wrap.TabWidth = 8;
    const QString row79(79, QLatin1Char('x'));
    EXPECT_EQ(ToggleLineComments({row79}, wrap), QStringList{row79});
    EXPECT_EQ(ToggleLineComments({"short"}, wrap), QStringList{"--short"});
    // A row marked as the continuation of a wrapped line is left alone.
    EXPECT_EQ(ToggleLineComments({"a", "b"}, {}, {true, false}), (QStringList{"--a", "b"}));
}

TEST(AssistStatsPack, MultiWordToken)
{
    const QString line = QStringLiteral("Load Profile");
    EXPECT_EQ(TokenStringStatsPack(line, 0, 4), QStringLiteral("Load Profile"));
    EXPECT_EQ(TokenStringStatsPack(line, 5, 7), QStringLiteral("Load Profile"));
    EXPECT_EQ(TokenStringStatsPack(QStringLiteral("Load Profile  x"), 0, 4), QStringLiteral("Load Profile"));
    EXPECT_EQ(TokenStringStatsPack(QStringLiteral("Top 10 Events"), 0, 3), QStringLiteral("Top 1"));
}

TEST(AssistQuote, QuoteForInsert)
{
    struct Case { QString name; QString inserted; };
    const Case cases[] = {
        {"emp_no", "emp_no"},
        {"Emp", "\"Emp\""},
        {"my table", "\"my table\""},
        {"SELECT", "\"SELECT\""},
        {"a-b", "\"a-b\""},
        {"say\"hi", "\"say\"\"hi\""},   // a name holding a double quote is quoted
        {"社員", "社員"},
        {"f(x)", "\"f(x)\""},
        // a catalog name that holds double quotes names itself, never the name inside them
        {"\"Quoted\"", "\"\"\"Quoted\"\"\""},
        {"\"a b\"", "\"\"\"a b\"\"\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteForInsert(c.name), c.inserted) << c.name.toStdString();
}

TEST(AssistFilter, PrefixWithoutCase)
{
    const QStringList captions{"employee", "EMP", "dept", "Emptiness", "xemp"};
    EXPECT_EQ(FilterCandidates(captions, "emp"), (QVector<int>{0, 1, 3}));
    EXPECT_EQ(FilterCandidates(captions, "  EmP "), (QVector<int>{0, 1, 3}));
    EXPECT_EQ(FilterCandidates(captions, ""), (QVector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(FilterCandidates(captions, "zzz").isEmpty());
}

TEST(AssistCase, ConversionKeepsLength)
{
    EXPECT_EQ(ConvertCase("select 'ß' from 表", true), QStringLiteral("SELECT 'ß' FROM 表"));
    EXPECT_EQ(ConvertCase("ABC ｘＹＺ", false), QStringLiteral("abc ｘｙｚ"));
}

// The table a qualifier of the statement stands for, as written; names compared as the server
// reads them: an alias first, else a FROM item without an alias by its own table name.
TEST(AssistAlias, TheTableOfAnAliasAsTheStatementWritesIt)
{
    struct Case { QString statement, alias; bool found; QString object; };
    const Case cases[] = {
        {"SELECT * FROM hr.\"社員\" AS s WHERE s.", "s", true, "hr.\"社員\""},
        {"SELECT * FROM hr.emp AS S WHERE s.", "s", true, "hr.emp"},
        {"SELECT x. FROM \"k.b\".\"pt\" x", "x", true, "\"k.b\".\"pt\""},
        {"SELECT y. FROM \" pt\" y", "y", true, "\" pt\""},
        {"SELECT x. FROM ＰＴ x", "x", true, "ＰＴ"},
        {"SELECT X. FROM pt x, \"PT\" \"X\"", "x", true, "pt"},
        {"SELECT X. FROM pt x, \"PT\" \"X\"", "X", true, "\"PT\""},
        {"SELECT * FROM pt x", "X", false, ""},
        {"SELECT * FROM \"a b\" a JOIN \"c d\" AS \"C D\" ON 1=1", "C D", true, "\"c d\""},
        {"SELECT * FROM a JOIN b ON a.i = b.i, c /* cc */ z WHERE 1=1", "z", true, "c"},
        {"SELECT * FROM (SELECT 1 FROM t q) q2, u", "q", true, "t"},
        {"SELECT * FROM (SELECT 1) q2", "q2", false, ""},
        {"SELECT . FROM emp WHERE 1=1", "", true, "emp"},
        {"UPDATE emp e SET a = 1", "e", true, "emp"},
        {"SELECT 'FROM t x' FROM u", "x", false, ""},
        // an unaliased item is named by its own table name, its schema aside
        {"SELECT tb. FROM \"QZ\".tb", "tb", true, "\"QZ\".tb"},
        {"SELECT b. FROM t.b", "b", true, "t.b"},
        {"SELECT B. FROM t.B", "b", true, "t.B"},
        {"SELECT \"B\". FROM t.B", "B", false, ""},
        {"SELECT q. FROM db.s.q", "q", true, "db.s.q"},
        // an alias hides its item's own name, and wins over another item's name
        {"SELECT tb. FROM qz.tb z", "tb", false, ""},
        {"SELECT z. FROM z, qz.TB z", "z", true, "qz.TB"},
        {"SELECT z. FROM qz.TB z", "z", true, "qz.TB"},
        // the item being typed is no item: its schema is not a table of the statement
        {"SELECT * FROM s1.", "s1", false, ""},
        {"SELECT * FROM t JOIN s1. ON 1=1", "s1", false, ""},
        {"SELECT * FROM t, \"S 1\".", "S 1", false, ""},
        {"SELECT * FROM s1.ab", "s1", false, ""},
    };
    for (const Case &c : cases) {
        QString object;
        EXPECT_EQ(FindTableAlias(c.statement, c.alias, TNameLength::Utf8(), &object), c.found) << c.statement.toStdString();
        EXPECT_EQ(object, c.object) << c.statement.toStdString();
    }
}

// The statements the data frame builds, the clipboard form of values, and the plan parser,
// as tables of cases.
#include "frames/data_frame_sql.h"
#include "frames/plan_frame.h"
#include "frames/xls_sql_dialog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace dataframe;

// Only one semicolon goes, the last one that is code, and the text after it stays: "SELECT 1; --
// done" keeps its comment and "SELECT 1 ;  " its blanks. A doubled ";;" therefore still leaves one
// behind. Quoted names and dollar-quoted bodies hide a semicolon just as plain literals do.
TEST(DataFrameSql, TrailingSemicolonOnlyOutsideLiteralsAndComments)
{
    struct Case { QString in, out; };
    const Case cases[] = {
        {"SELECT 1;", "SELECT 1"},
        {"SELECT 1 ;  ", "SELECT 1   "},
        {"SELECT 1; -- done", "SELECT 1 -- done"},
        {"SELECT ';'", "SELECT ';'"},
        {"SELECT 1 -- no;", "SELECT 1 -- no;"},
        {"SELECT 1 /* ; */", "SELECT 1 /* ; */"},
        {"SELECT $$;$$", "SELECT $$;$$"},
        {"SELECT \"a;\" FROM t", "SELECT \"a;\" FROM t"},
        {"SELECT 1;;", "SELECT 1;"},
        {"SELECT 'x;", "SELECT 'x;"}, // the ";" of an unclosed literal is the literal's
    };
    for (const Case &c : cases)
        EXPECT_EQ(StripTrailingSemicolon(c.in), c.out) << c.in.toStdString();
}

// A sort or limit inside parentheses belongs to a window or a subquery and says nothing about the
// order or length of the whole result, so it must not count. In the last case the backslash of the
// E'' literal escapes the quote, so the literal runs on to the final quote and swallows the ORDER
// BY.
TEST(DataFrameSql, OrderByAndLimitAreFoundAtTheTopLevelOnly)
{
    struct Case { QString sql; bool order, limit; };
    const Case cases[] = {
        {"SELECT * FROM t ORDER BY a", true, false},
        {"select * from t order by a", true, false},
        {"SELECT a, row_number() OVER (ORDER BY a) FROM t", false, false},
        {"SELECT * FROM (SELECT * FROM t ORDER BY a LIMIT 3) s", false, false},
        {"SELECT 'ORDER BY' FROM t", false, false},
        {"SELECT * FROM t -- ORDER BY a", false, false},
        {"SELECT * FROM t LIMIT 3", false, true},
        {"SELECT * FROM t OFFSET 3", false, true},
        {"SELECT * FROM t FETCH FIRST 3 ROWS ONLY", false, true},
        {"SELECT \"order\" FROM t", false, false},
        {"SELECT * FROM t -- c\rORDER BY a", true, false}, // a CR ends the comment, as on the server
        {"SELECT * FROM t WHERE a = E'\\' ORDER BY a'", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HasTopLevelOrderBy(c.sql), c.order) << c.sql.toStdString();
        // OFFSET and FETCH FIRST count as a limit too, not just the word LIMIT.
        EXPECT_EQ(HasTopLevelLimit(c.sql), c.limit) << c.sql.toStdString();
    }
}

// The added clauses start on new lines because a statement may end in a "--" comment, which would
// swallow anything put on the same line. A statement with nothing to add comes back unchanged, its
// semicolon included; the semicolon is dropped only when something follows it.
TEST(DataFrameSql, BuildDataSqlAppendsSortAndLimitOnLinesOfTheirOwn)
{
    // A sort of 0 means none; otherwise it is the column's position, counted from 1, as ORDER BY
    // takes it. The statement's own ORDER BY wins over it. With a LIMIT of its own the statement
    // is wrapped as a subquery first, so that the sort orders the three rows it returns instead of
    // changing which three are chosen.
    struct Case { QString sql; int sort; bool desc; std::optional<int> limit; QString out; };
    const Case cases[] = {
        {"SELECT * FROM t", 0, false, std::nullopt, "SELECT * FROM t"},
        {"SELECT * FROM t;", 0, false, std::nullopt, "SELECT * FROM t;"},
        {"SELECT * FROM t;", 2, false, std::nullopt, "SELECT * FROM t\nORDER BY 2"},
        {"SELECT * FROM t\n", 1, true, std::nullopt, "SELECT * FROM t\nORDER BY 1 DESC"},
        {"SELECT * FROM t -- note", 1, false, std::nullopt, "SELECT * FROM t -- note\nORDER BY 1"},
        {"SELECT * FROM t", 0, false, 100, "SELECT * FROM t\nLIMIT 100"},
        {"SELECT * FROM t;", 3, true, 5, "SELECT * FROM t\nORDER BY 3 DESC\nLIMIT 5"},
        {"SELECT * FROM t ORDER BY a", 2, false, std::nullopt, "SELECT * FROM t ORDER BY a"},
        {"SELECT * FROM t order by a", 2, false, 10, "SELECT * FROM t order by a\nLIMIT 10"},
        {"SELECT a FROM t LIMIT 3", 1, true, std::nullopt, "SELECT * FROM (\nSELECT a FROM t LIMIT 3\n) AS t\nORDER BY 1 DESC"},
        {"SELECT a FROM t LIMIT 3 -- c", 1, false, std::nullopt, "SELECT * FROM (\nSELECT a FROM t LIMIT 3 -- c\n) AS t\nORDER BY 1"},
        {"SELECT a, rank() OVER (ORDER BY a) FROM t", 2, false, std::nullopt,
         "SELECT a, rank() OVER (ORDER BY a) FROM t\nORDER BY 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildDataSQL(c.sql, c.sort, c.desc, c.limit), c.out) << c.sql.toStdString();
}

TEST(DataFrameSql, AggregateStatementClosesOnItsOwnLine)
{
    // Without the line break before the closing parenthesis, the comment "-- x" would hide it and
    // the alias. The outer blanks and the inner semicolon, which would be a syntax error within
    // the parentheses, are gone.
    EXPECT_EQ(AggregateSQL("SUM", "\"a\"", "  SELECT a FROM t; -- x\n"),
              "SELECT SUM(\"a\") FROM (\nSELECT a FROM t -- x\n) TBL");
}

TEST(DataFrameSql, LeadingPointGetsAZero)
{
    // Only a point in the very first place gets the zero; after a minus sign the text stays as it
    // is.
    EXPECT_EQ(FixLeadingPoint(".25"), "0.25");
    EXPECT_EQ(FixLeadingPoint("-.25"), "-.25");
    EXPECT_EQ(FixLeadingPoint("1.5"), "1.5");
}

// The extension is compared without regard to case. An old ".xls" only gains an "x", which is why
// ".XLS" gives the mixed ".XLSx", while a foreign extension is kept and ".xlsx" added after it.
TEST(XlsSqlDialog, TargetNamesBecomeXlsx)
{
    struct Case { QString in, out; };
    const Case cases[] = {
        {"/tmp/a", "/tmp/a.xlsx"},
        {"/tmp/a.xlsx", "/tmp/a.xlsx"},
        {"/tmp/a.XLSX", "/tmp/a.XLSX"},
        {"/tmp/a.xls", "/tmp/a.xlsx"},
        {"/tmp/a.XLS", "/tmp/a.XLSx"},
        {"/tmp/a.csv", "/tmp/a.csv.xlsx"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XlsTargetFileName(c.in), c.out);
    const QStringList cols = XlsColumnNames();
    // The size is asserted first because at() must not be called past the end. The 256 names are
    // 26 single letters and 230 pairs: index 255 is pair 229, and 229 = 8 * 26 + 21 gives "I" and
    // "V".
    ASSERT_EQ(cols.size(), 256);
    EXPECT_EQ(cols.at(0), "A");
    EXPECT_EQ(cols.at(25), "Z");
    EXPECT_EQ(cols.at(26), "AA");
    EXPECT_EQ(cols.at(27), "AB");
    EXPECT_EQ(cols.at(255), "IV");
}

// Plans as PostgreSQL 15 prints them in FORMAT TEXT.
TEST(PlanParser, LinesLevelsAndParents)
{
    const QStringList rows{
        "Hash Join  (cost=60.85..99.39 rows=2260 width=8)",
        "  Hash Cond: (a.id = b.id)",
        "  InitPlan 1 (returns $0)",
        "    ->  Result  (cost=0.00..0.01 rows=1 width=4)",
        "  ->  Seq Scan on a  (cost=0.00..32.60 rows=2260 width=8)",
        "        Filter: (x > 1)",
        "  ->  Hash  (cost=32.60..32.60 rows=2260 width=4)",
        "        ->  Seq Scan on b  (cost=0.00..32.60 rows=2260 width=4)",
        "  ->  Seq Scan on c  (cost=0.00..1.00 rows=1 width=4)",
    };
    const QStringList lines = PlanLines("select * from a", rows);
    // Nine rows give seven lines: the statement line on top and one for each of the six nodes. The
    // two conditions and the InitPlan heading have no cost of their own and are joined to the node
    // before them.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.at(0), "SELECT 文");
    const TTreInf recs = ParsePlanLines(lines);
    struct Want { int lv; QString op, cost, rows, width; };
    const Want want[] = {
        {0, "SELECT 文", "", "", ""},
        {1, "Hash Join Hash Cond: (a.id = b.id) InitPlan 1 (returns $0)", "60.85..99.39", "2260", "8"},
        {2, "Result", "0.00..0.01", "1", "4"}, // an init plan's node, 2 columns further right
        {2, "Seq Scan on a Filter: (x > 1)", "0.00..32.60", "2260", "8"},
        {2, "Hash", "32.60..32.60", "2260", "4"},
        {3, "Seq Scan on b", "0.00..32.60", "2260", "4"},
        {2, "Seq Scan on c", "0.00..1.00", "1", "4"},
    };
    ASSERT_EQ(recs.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(recs.at(i).intLv, want[i].lv) << i;
        EXPECT_EQ(recs.at(i).strOperation, want[i].op) << i;
        EXPECT_EQ(recs.at(i).strCost, want[i].cost) << i;
        EXPECT_EQ(recs.at(i).strRows, want[i].rows) << i;
        EXPECT_EQ(recs.at(i).strWidth, want[i].width) << i;
    }
    // Each entry is the index of the parent line, with -1 for the top. "Seq Scan on b" at level 3
    // hangs under "Hash" at index 4, and the level 2 scan after it goes back to the join at index
    // 1.
    EXPECT_EQ(PlanParents(recs), (QList<int>{-1, 0, 1, 1, 1, 4, 1}));
}

TEST(PlanParser, StatementWordAndTreeNeverClimbsAboveTheTop)
{
    // The statement line is there even when the plan has no rows. Its keyword is found whatever
    // the leading blanks and letter case.
    EXPECT_EQ(PlanLines("  create table x as select 1", {}).at(0), "CREATE TABLE AS 文");
    EXPECT_EQ(PlanLines("With q AS (select 1) select * from q", {}).at(0), "WITH 文");
    TTreInf recs;
    // The expected parent is the nearest earlier line of a lower level, so the level 5 line hangs
    // directly under index 6, at level 1, though the levels between are absent.
    for (int lv : {0, 1, 2, 3, 4, 2, 1, 5, 1})
        recs.append(TTreDtlInf{lv, QString(), QString(), QString(), QString()});
    // A jump back from level 5 to 1 lands below the statement line, never above the top.
    EXPECT_EQ(PlanParents(recs), (QList<int>{-1, 0, 1, 2, 3, 1, 0, 6, 0}));
    // Going from level 3 to 1 by counting two steps up would pass the top, since the level 3 line
    // is itself a direct child of it.
    TTreInf deep{{0, "", "", "", ""}, {3, "", "", "", ""}, {1, "", "", "", ""}};
    EXPECT_EQ(PlanParents(deep), (QList<int>{-1, 0, 0}));
}

TEST(DataFrameSql, CellLookByTypeGridAndShowMode)
{
    using T = db::FieldType;
    using L = TCellLook;
    // In the column-wise grid, modes 1 and 2 force left and right for every type listed and clear
    // the second value. Mode 0 leaves the choice to the type: numbers go right with the second
    // value set, strings take the grid's own alignment. A number in mode 2 thus differs from mode
    // 0 in the second value alone.
    struct Case { T type; bool columnWise; int mode; L look; };
    const Case cases[] = {
        {T::Decimal, false, 2, {L::Right, true}}, // the row-wise grid ignores DataShowMode
        {T::Integer, true, 0, {L::Right, true}},
        {T::Float, true, 1, {L::Left, false}},
        {T::LargeInt, true, 2, {L::Right, false}},
        {T::WideMemo, false, 0, {L::Left, false}},
        {T::WideMemo, true, 2, {L::Right, false}},
        {T::Bytes, true, 1, {L::Left, false}},
        {T::WideString, false, 0, {L::Grid, false}},
        {T::WideString, true, 0, {L::Grid, false}},
        {T::WideString, true, 1, {L::Left, false}},
        {T::WideString, true, 2, {L::Right, false}},
        {T::Date, true, 2, {L::Right, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CellLook(c.type, c.columnWise, c.mode), c.look) << int(c.type) << " " << c.mode;
}

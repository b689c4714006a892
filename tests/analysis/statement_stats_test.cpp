// The window-free parts of the statement statistics: the table matcher of the access matrix
// against its six forms, the marks, the indexed build against the plain search, and the
// texts the list shows and hands on.
#include "analysis/statement_stats.h"
#include "controls/listview_output.h"

#include <gtest/gtest.h>

namespace {

// Each case: a statement, the schema and the table of the list, and whether the table is found.
struct MatchCase {
    const char *Statement;
    const char *Schema;
    const char *Table;
    bool Found;
};

QList<TAccessRow> Matrix(const QString &Schema, const QStringList &Tables, const QStringList &Statements)
{
    return BuildAccessMatrix(Schema, Tables, Statements, TNameLength::Utf8());
}

// Tables are read as the server reads names: wherever they stand, by their schema, never in a
// literal or a comment. Before, a plain text search missed a table at the end or before ",",
// ")", ";", a tab or a lone LF, and listed a table under every schema that has one of its name.
TEST(AccessMatcher, TablesAreReadAsTheServerReadsNames)
{
    const MatchCase cases[] = {
        {"DELETE FROM sales.\"親 表\" WHERE id = $1", "t10 スキーマ", "親 表", false}, // another schema's table
        {"DELETE FROM sales.\"親 表\" WHERE id = $1", "sales", "親 表", true},
        {"DELETE FROM \"t10 スキーマ\".\"親 表\"", "t10 スキーマ", "親 表", true},
        {"DELETE FROM \"t10 スキーマ\".\"親 表\"", "sales", "親 表", false},
        {"select * from orders", "s", "orders", true},                     // at the very end
        {"select * from orders, items", "s", "orders", true},               // ","
        {"select * from orders, items", "s", "items", true},
        {"select * from (select 1 from orders)", "s", "orders", true},     // ")"
        {"delete from orders;", "s", "orders", true},                      // ";"
        {"select * from orders\twhere", "s", "orders", true},              // TAB
        {"select * from\norders\nwhere", "s", "orders", true},            // lone LF
        {"insert into orders(a) values ($1)", "s", "orders", true},        // "("
        {"select * from ordersx where", "s", "orders", false},             // longer word
        {"select * from xorders where", "s", "orders", false},
        {"SELECT * FROM ORDERS WHERE", "s", "orders", true},               // a bare name folds
        {"SELECT * FROM ORDERS WHERE", "s", "ORDERS", false},
        {"select * from \"Orders\"", "s", "Orders", true},                 // a quoted one does not
        {"select * from \"Orders\"", "s", "orders", false},
        {"select * from s.orders where a = 1", "s", "orders", true},
        {"select * from S.orders where a = 1", "s", "orders", true},
        {"select * from other.orders where a = 1", "s", "orders", false},
        {"select * from db.s.orders", "s", "orders", true},                // with the database
        {"select 'orders' from x", "s", "orders", false},                  // a literal
        {"select 1 -- from orders\nfrom x", "s", "orders", false},         // comments
        {"select 1 /* orders */ from x", "s", "orders", false},
        {"select * from 受注 where", "s", "受注", true},
        {"select * from 受注表 where", "s", "受注", false},
        {"select * from \"my table\" where", "s", "my table", true},
        {"select * from my table where", "s", "my table", false},
        {"select * from \"b.c\" where", "s", "b.c", true},                  // a dot in the name
        {"select * from a.b.c where", "s", "b.c", false},
        {"select * from t order by a", "s", "order", false},               // a keyword is no name
        {"select * from \"order\" o", "s", "order", true},
        {"select * from s.order o", "s", "order", true},                  // after a dot it is one
        {"DO $$BEGIN DELETE FROM orders; END$$", "s", "orders", true},     // a routine's body
        {"select $x$orders$x$ from t", "s", "orders", false},              // a dollar-quoted literal
        {"select (r).orders from t", "s", "orders", false},                // a field of a value
        // The text an EXECUTE runs is statement text: its literals up to the ";" that ends it.
        {"DO $$BEGIN EXECUTE 'DELETE FROM orders WHERE id = ' || x; END$$", "s", "orders", true},
        {"DO $$BEGIN EXECUTE format('UPDATE s.orders SET a = %L', v); END$$", "s", "orders", true},
        {"DO $$BEGIN EXECUTE format('UPDATE other.orders SET a = %L', v); END$$", "s", "orders", false},
        {"DO $q$BEGIN EXECUTE $x$INSERT INTO orders VALUES (1)$x$; END$q$", "s", "orders", true},
        {"DO $$BEGIN EXECUTE 'DELETE FROM \"Orders\" WHERE a = ''orders'''; END$$", "s", "Orders", true},
        {"DO $$BEGIN EXECUTE 'SELECT 1'; RAISE NOTICE 'DELETE FROM orders'; END$$", "s", "orders", false},
        {"select 'DELETE FROM orders' from t", "s", "orders", false},      // no EXECUTE
        // A WITH query's name reads that query, not a table; qualified, the name is the table's.
        {"WITH orders AS (SELECT 1 AS x) SELECT x FROM orders", "sales", "orders", false},
        {"with recursive orders(n) as (select 1 union all select n + 1 from orders) select n from orders", "s", "orders", false},
        {"WITH a AS (SELECT 1), orders AS MATERIALIZED (SELECT 2) SELECT * FROM a, orders", "s", "orders", false},
        {"WITH orders AS NOT MATERIALIZED (SELECT 1) SELECT * FROM orders", "s", "orders", false},
        {"WITH \"Orders\" AS (SELECT 1) SELECT * FROM \"Orders\"", "s", "Orders", false},
        {"WITH orders AS (SELECT * FROM s.orders) SELECT * FROM orders", "s", "orders", true},
        {"WITH o AS (SELECT * FROM orders) SELECT * FROM o", "s", "orders", true},
        {"WITH o AS (DELETE FROM orders RETURNING *) SELECT * FROM o", "s", "orders", true},
        {"select * from orders with ordinality", "s", "orders", true},
    };
    for (const MatchCase &c : cases) {
        const QString statement = QString::fromUtf8(c.Statement);
        const QList<TAccessRow> rows = Matrix(QString::fromUtf8(c.Schema), {QString::fromUtf8(c.Table)}, {statement});
        EXPECT_EQ(!rows.isEmpty(), c.Found) << c.Statement << " / " << c.Schema << "." << c.Table;
    }
    // A name over 63 bytes is cut as the server cuts it, in the database's encoding: 22 kana
    // are 66 bytes in UTF-8 (cut to 21) and 44 in EUC_JP (whole).
    const QString kana = QString("表").repeated(22);
    const QString statement = "select * from " + kana + " where a = 1";
    EXPECT_EQ(Matrix("s", {kana.left(21)}, {statement}).size(), 1);
    EXPECT_EQ(BuildAccessMatrix("s", {kana}, {statement}, TNameLength::OfEncoding("EUC_JP")).size(), 1);
    EXPECT_EQ(BuildAccessMatrix("s", {kana.left(21)}, {statement}, TNameLength::OfEncoding("EUC_JP")).size(), 0);
}

TEST(AccessMatcher, RelationNamesOfAStatement)
{
    const QList<TRelationName> names = RelationNamesIn(
        u"UPDATE \"S\".t SET a = b.c FROM db.s2.u, \"x\"\"y\" WHERE $1 = 'z.w'", TNameLength::Utf8());
    // UPDATE and SET are keywords a name may be; FROM and WHERE are not.
    EXPECT_EQ(names, (QList<TRelationName>{{"", "update"}, {"S", "t"}, {"", "set"}, {"", "a"}, {"b", "c"}, {"s2", "u"}, {"", "x\"y"}}));
}

TEST(AccessMatcher, UpperCasingTouchesOnlyAToZ)
{
    EXPECT_EQ(AsciiUpper(u"select ß ä ｓｅｌｅｃｔ 表 ǆ"), QString::fromUtf8("SELECT ß ä ｓｅｌｅｃｔ 表 ǆ"));
}

TEST(AccessMatcher, MarksAreSubstringsOfTheWholeStatement)
{
    struct Case {
        const char *Statement;
        TCrudMarks Marks;
    };
    const Case cases[] = {
        {"insert into a select * from b", {true, true, false, false}},
        {"select updated_at from a", {false, true, true, false}},
        {"delete from a", {false, false, false, true}},
        {"update a set x = 1", {false, false, true, false}},
        {"vacuum a", {false, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CrudMarksOf(AsciiUpper(QString::fromUtf8(c.Statement))), c.Marks) << c.Statement;
}

TEST(AccessMatcher, RowsByTableThenStatementWithDuplicates)
{
    const QStringList tables{"a", "b", "c", "my tab"};
    const QStringList statements{
        "insert into a select * from b where x = 1", // a and b, both C and R
        "vacuum a ",                                 // no mark: no row
        "select * from c where a = 1",               // c, and a column named a
        "select * from c where a = 1",               // recorded twice (two users)
        "select * from \"my tab\" t, s.\"my tab\"",    // named twice: one row
    };
    const QList<TAccessRow> rows = Matrix("s", tables, statements);
    const TCrudMarks cr{true, true, false, false}, r{false, true, false, false};
    EXPECT_EQ(rows, (QList<TAccessRow>{{0, 0, cr}, {0, 2, r}, {0, 3, r}, {1, 0, cr}, {2, 2, r}, {2, 3, r}, {3, 4, r}}));
}

TEST(AccessMatcher, EscEndsTheBuild)
{
    QStringList statements;
    for (int i = 0; i < 1000; ++i)
        statements << QStringLiteral("select * from t where x = %1").arg(i);
    int asked = 0;
    const QList<TAccessRow> rows = BuildAccessMatrix("s", {"t"}, statements, TNameLength::Utf8(), [&] { return ++asked >= 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(rows.isEmpty()) << "stopped while reading the statements";
}

TEST(StatementTexts, PatternsTimesAndCells)
{
    EXPECT_EQ(StatementSearchPattern(""), "%%");
    EXPECT_EQ(StatementSearchPattern("5_0"), "%5_0%");
    EXPECT_EQ(StatementSearchPattern("a\\"), "%a\\\\%");
    EXPECT_EQ(StatementUserPattern("(全て)"), "%%");
    EXPECT_EQ(StatementUserPattern("ap"), "%ap%");
    EXPECT_EQ(StatementSeconds(0.5), "0.500000");
    EXPECT_EQ(StatementSeconds(1234.0000004), "1234.000000");
    EXPECT_TRUE(ResetFailureMeansSuccess("ERROR: no binary output function available for type void"));
    EXPECT_TRUE(ResetFailureMeansSuccess("ERROR: cursor \"c1\" already exists"));
    EXPECT_FALSE(ResetFailureMeansSuccess("ERROR: permission denied for function pg_stat_statements_reset"));
    EXPECT_TRUE(IsHiddenStatement("<insufficient privilege>"));
    EXPECT_EQ(StatementListSQL(150000).contains("total_exec_time"), true);
    EXPECT_EQ(StatementListSQL(120000).contains("total_exec_time"), false);

    // A cell shows a long statement cut, on one line; line breaks of every kind become blanks.
    EXPECT_EQ(OneLineText("a\r\nb\nc\rd"), "a b c d");
    const QString big = QString("select 1,\r\n").repeated(200000);
    const QString cell = StatementCellText(big);
    EXPECT_LT(cell.size(), 2100);
    EXPECT_TRUE(cell.endsWith(QStringLiteral("…")));
    EXPECT_FALSE(cell.contains('\n'));
}

} // namespace

// The window-free parts of the statement statistics: the table matcher of the access matrix
// against its six forms, the marks, the indexed build against the plain search, and the
// texts the list shows and hands on.
#include "analysis/statement_stats.h"
#include "controls/listview_output.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char *Statement;
    const char *Table;
    bool Found;
};

TEST(AccessMatcher, TheSixFormsAndWhatIsNotFound)
{
    const MatchCase cases[] = {
        {"select * from orders where a = 1", "orders", true},          // " N "
        {"select *\r\nfrom x join\r\norders o", "orders", true},       // CR LF "N "
        {"select * from orders\r\nwhere a = 1", "orders", true},       // " N" CR LF
        {"select * from \"Orders\"", "Orders", true},                  // quoted, also at the end
        {"select \"orders\".a from x", "orders", true},                // quoted anywhere
        {"select * from s.orders where a = 1", "orders", true},        // ".N "
        {"select * from s.orders\r\nwhere a = 1", "orders", true},     // ".N" CR LF
        {"select x.orders from t", "orders", true},                    // a column named as a table
        {"select * from orders", "orders", false},                     // at the very end
        {"select * from orders, items", "orders", false},              // ","
        {"select * from (select 1 from orders)", "orders", false},     // ")"
        {"delete from orders;", "orders", false},                      // ";"
        {"select * from orders\twhere", "orders", false},              // TAB
        {"select * from orders\nwhere", "orders", false},              // lone LF after
        {"select * from\norders where", "orders", false},              // lone LF before
        {"select * from ordersx where", "orders", false},              // longer word
        {"select * from xorders where", "orders", false},
        {"SELECT * FROM ORDERS WHERE", "orders", true},                // case
        {"select * from 受注 where", "受注", true},                     // Japanese, exact
        {"select * from 受注表 where", "受注", false},
        {"select * from \"my table\" where", "my table", true},        // blank in the name
        {"select * from my table where", "my table", true},
        {"select * from a.b.c where", "b.c", true},                    // dot in the name
        {"select * from ab.c where", "b.c", false},
    };
    // Names of the server's longest (63 bytes): ASCII, and Japanese (21 characters).
    const QString ascii63 = QString("t").repeated(63), japanese63 = QString("表").repeated(21);
    ASSERT_EQ(japanese63.toUtf8().size(), 63);
    for (const QString &n : {ascii63, japanese63}) {
        EXPECT_EQ(BuildAccessMatrix({n}, {"select * from " + n + " where a = 1"}).size(), 1);
        EXPECT_EQ(BuildAccessMatrix({n}, {"select * from " + n + "x where a = 1"}).size(), 0);
        EXPECT_EQ(BuildAccessMatrix({n.left(n.size() - 1)}, {"select * from " + n + " where a = 1"}).size(), 0);
    }
    for (const MatchCase &c : cases) {
        const QString statement = QString::fromUtf8(c.Statement);
        const QString table = QString::fromUtf8(c.Table);
        EXPECT_EQ(TableNamedIn(AsciiUpper(statement), AsciiUpper(table)), c.Found) << c.Statement << " / " << c.Table;
        // The indexed build agrees with the plain search.
        const QList<TAccessRow> rows = BuildAccessMatrix({table}, {statement});
        EXPECT_EQ(!rows.isEmpty(), c.Found) << "indexed: " << c.Statement << " / " << c.Table;
    }
}

TEST(AccessMatcher, UpperCasingTouchesOnlyAToZ)
{
    EXPECT_EQ(AsciiUpper(u"select ß ä ｓｅｌｅｃｔ 表 ǆ"), QString::fromUtf8("SELECT ß ä ｓｅｌｅｃｔ 表 ǆ"));
    // A name whose upper case under the full rules differs is found only as written.
    EXPECT_FALSE(TableNamedIn(AsciiUpper(u"select * from STRASSE x"), AsciiUpper(u"straße")));
    EXPECT_TRUE(TableNamedIn(AsciiUpper(u"select * from straße x"), AsciiUpper(u"straße")));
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
        "select * from c where a = 1",               // c; "a" after a blank and before " "
        "select * from c where a = 1",               // recorded twice (two users)
        "select * from \"my tab\" t",
    };
    const QList<TAccessRow> rows = BuildAccessMatrix(tables, statements);
    const TCrudMarks cr{true, true, false, false}, r{false, true, false, false};
    EXPECT_EQ(rows, (QList<TAccessRow>{{0, 0, cr}, {0, 2, r}, {0, 3, r}, {1, 0, cr}, {2, 2, r}, {2, 3, r}, {3, 4, r}}));
}

TEST(AccessMatcher, IndexedBuildAgreesWithThePlainSearchOnRandomTexts)
{
    // Statements built from the names, their neighbours and the characters around them.
    const QStringList names{"t1", "t2", "orders", "受注", "my t", "s.t", "x\"y", "T1x"};
    const QStringList glue{" ", "\r\n", "\n", "\t", ".", "\"", ",", "(", ")", ";", "  "};
    const QStringList words{"select", "insert", "update", "delete", "from", "where", "t", "x"};
    QRandomGenerator rng(4711);
    QStringList statements;
    for (int s = 0; s < 300; ++s) {
        QString text;
        const int parts = 2 + int(rng.bounded(12));
        for (int p = 0; p < parts; ++p) {
            text += glue.at(int(rng.bounded(glue.size())));
            text += rng.bounded(2) ? names.at(int(rng.bounded(names.size()))) : words.at(int(rng.bounded(words.size())));
        }
        statements << (rng.bounded(2) ? text : text.toUpper());
    }
    QList<TAccessRow> plain;
    for (int i = 0; i < names.size(); ++i)
        for (int j = 0; j < statements.size(); ++j) {
            const QString u = AsciiUpper(statements.at(j));
            const TCrudMarks m = CrudMarksOf(u);
            if (m.Any() && TableNamedIn(u, AsciiUpper(names.at(i))))
                plain << TAccessRow{i, j, m};
        }
    EXPECT_FALSE(plain.isEmpty());
    EXPECT_EQ(BuildAccessMatrix(names, statements), plain);
}

TEST(AccessMatcher, EscEndsTheBuild)
{
    QStringList statements;
    for (int i = 0; i < 1000; ++i)
        statements << QStringLiteral("select * from t where x = %1").arg(i);
    int asked = 0;
    const QList<TAccessRow> rows = BuildAccessMatrix({"t"}, statements, [&] { return ++asked >= 2; });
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

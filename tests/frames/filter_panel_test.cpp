// The filter panel's SELECT builder and carry-over without a server: conditions of each
// kind, one BETWEEN for both bounds, blank cells as empty, the free condition after the
// rows, the sort by number and DESC with the cells rewritten, auto-quoting by type with the
// table's and the view's rules, odd names always quoted, and the history order.
#include "core/kdsub_text.h"
#include "controls/kdgrid.h"
#include "frames/filter_panel.h"
#include "platform/db/dbfield.h"
#include "support/qstring_printer.h"

#include <QAction>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TFilterRow Row(const QString &column, const QStringList &cells)
{
    TFilterRow r;
    r.Column = column;
    for (int i = 0; i < cells.size() && i < fcCount; ++i)
        r.Cells[i] = cells[i];
    return r;
}

TEST(FilterPanelTest, ConditionsOfEachKind)
{
    struct Case {
        QList<TFilterRow> rows;
        QString where, expected;
    } cases[] = {
        {{Row("a", {})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\""},
        {{Row("a", {"1"})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" = 1 "},
        {{Row("a", {"", "2"})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" <> 2 "},
        {{Row("a", {"", "", "3", "9"})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" BETWEEN 3 AND 9 "},
        {{Row("a", {"", "", "3"})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" >= 3 "},
        {{Row("a", {"", "", "", "9"})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" <= 9 "},
        {{Row("b", {"", "", "", "", "'%x%'"})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"b\" LIKE '%x%' "},
        {{Row("a", {"1"}), Row("b", {"'x'"})}, "",
         "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" = 1 AND \"b\" = 'x' "},
        {{Row("a", {"   ", " "})}, "", "SELECT \"a\", \"b\" FROM \"s\".\"t\""},
        {{Row("a", {"1"})}, "b IS NULL", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" = 1  AND (\nb IS NULL\n)"},
        {{Row("a", {})}, "b IS NULL", "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE (\nb IS NULL\n)"},
        // The free condition's OR binds inside its parentheses; its closing comment ends with
        // its line.
        {{Row("a", {"1"})}, "b = 1 OR b = 2",
         "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" = 1  AND (\nb = 1 OR b = 2\n)"},
        {{Row("a", {"", "", "", "", "", "1"})}, "b = 1 -- note",
         "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE (\nb = 1 -- note\n) ORDER BY \"a\""},
        // A value of more than one token is one value: its OR or comment stays inside.
        {{Row("a", {"1 OR true"}), Row("b", {"'x'"})}, "",
         "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" = (1 OR true) AND \"b\" = 'x' "},
        {{Row("a", {"1 -- one"}), Row("b", {"'x'"})}, "",
         "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" = (1 -- one\n) AND \"b\" = 'x' "},
        {{Row("a", {"-1", "", "-2", "'2024-01-02'::date"})}, "",
         "SELECT \"a\", \"b\" FROM \"s\".\"t\" WHERE \"a\" = -1 AND \"a\" BETWEEN -2 AND ('2024-01-02'::date) "},
    };
    for (Case &c : cases) {
        EXPECT_EQ(BuildFilterSelect("s", "t", {"a", "b"}, c.rows, c.where), c.expected) << c.expected.toStdString();
    }
}

TEST(FilterPanelTest, OddNamesAreQuotedValuesStayTheUsersSql)
{
    QList<TFilterRow> rows = {Row("a\"b", {"x + 1"}), Row("select", {"", "", "", "", "", "1"})};
    EXPECT_EQ(BuildFilterSelect("sch ema", "表 \"1\"", {"a\"b", "select"}, rows, ""),
              "SELECT \"a\"\"b\", \"select\" FROM \"sch ema\".\"表 \"\"1\"\"\" WHERE \"a\"\"b\" = (x + 1)  ORDER BY \"select\"");
}

TEST(FilterPanelTest, SortByNumberAndDescRewritesTheCells)
{
    QList<TFilterRow> rows = {Row("a", {"", "", "", "", "", "2"}), Row("b", {"", "", "", "", "", "1 desc"}),
                              Row("c", {"", "", "", "", "", "x"}), Row("d", {"", "", "", "", "", "DESC"})};
    const QString sql = BuildFilterSelect("s", "t", {"a"}, rows, "");
    EXPECT_EQ(sql, "SELECT \"a\" FROM \"s\".\"t\" ORDER BY \"d\" DESC,\"b\" DESC,\"a\"");
    EXPECT_EQ(rows[0].Cells[fcSort], "3");
    EXPECT_EQ(rows[1].Cells[fcSort], "2 DESC");
    EXPECT_EQ(rows[2].Cells[fcSort], "");
    EXPECT_EQ(rows[3].Cells[fcSort], "1 DESC");
}

// With AutoQuote a typed value is a literal of its column's type, whatever the type: a word for
// a text column is never read as a column name ("t" = vc compared two columns). Only a value
// already in quotes and a plain number for a number column stay as typed.
TEST(FilterPanelTest, CarryOverKeepsCellsByNameAndQuotesEveryValueAsALiteral)
{
    const QList<TFilterRow> previous = {Row("NAME", {"abc", "'q'", "", "", "ab"}), Row("n", {"5", "x", "-1.5e3", "", "", "1"}),
                                        Row("gone", {"1"}), Row("code", {"", "", "", "", "a_c"}),
                                        Row("t", {"vc", "it's"}), Row("d", {"2024-01-01"}), Row("m", {"12.5"})};
    const QList<TFilterColumn> columns = {{"name", "character varying"}, {"n", "integer"}, {"code", "character"},
                                          {"tags", "character varying[]"}, {"new", "text"}, {"t", "text"},
                                          {"d", "date"}, {"m", "money"}};
    const QList<TFilterRow> table = CarryOverFilterRows(previous, columns, true, TFilterStyle::Table());
    ASSERT_EQ(table.size(), 8);
    EXPECT_EQ(table[0].Column, "name");
    EXPECT_EQ(table[0].Cells[fcEqual], "'abc'");
    EXPECT_EQ(table[0].Cells[fcNotEqual], "'q'") << "a quoted value stays";
    EXPECT_EQ(table[0].Cells[fcLike], "'%ab%'");
    EXPECT_EQ(table[1].Cells[fcEqual], "5") << "a number for a number column stays";
    EXPECT_EQ(table[1].Cells[fcNotEqual], "'x'") << "a word for a number column is a literal too";
    EXPECT_EQ(table[1].Cells[fcLower], "-1.5e3");
    EXPECT_EQ(table[1].Cells[fcSort], "1");
    EXPECT_EQ(table[2].Cells[fcLike], "'a_c'");
    EXPECT_TRUE(table[4].Cells[fcEqual].isEmpty());
    EXPECT_EQ(table[5].Cells[fcEqual], "'vc'") << "text columns are quoted like varchar ones";
    EXPECT_EQ(table[5].Cells[fcNotEqual], "'it''s'");
    EXPECT_EQ(table[6].Cells[fcEqual], "'2024-01-01'");
    EXPECT_EQ(table[7].Cells[fcEqual], "'12.5'") << "money is no number type: its literal is quoted";

    const QList<TFilterRow> view = CarryOverFilterRows(previous, columns, true, TFilterStyle::View());
    EXPECT_EQ(view[0].Cells[fcLike], "'ab'") << "the view quotes patterns as they are";
    EXPECT_EQ(view[5].Cells[fcEqual], "'vc'");
    const QList<TFilterRow> off = CarryOverFilterRows(previous, columns, false, TFilterStyle::Table());
    EXPECT_EQ(off[0].Cells[fcEqual], "abc");
    EXPECT_EQ(off[5].Cells[fcEqual], "vc") << "without the option a value is SQL as typed";

    struct Case {
        const char *type, *value;
        bool stays;
    };
    const Case cases[] = {
        {"integer", "10", true},      {"bigint", "+7", true},         {"numeric(10,2)", ".5", true},
        {"double precision", "1e-3", true}, {"integer", "1 or 1=1", false}, {"integer", "now()", false},
        {"integer[]", "1", false},    {"text", "10", false},         {"text", "'x'", true},
        {"character varying", "'", true}, {"real", "NaN", false},   {"smallint", "1.", true},
        {"text", "E'C:\\\\temp'", true}, {"text", "U&'d\\0061t'", true}, {"text", "E'a' || 'b'", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilterValueStaysAsTyped(QString::fromUtf8(c.type), QString::fromUtf8(c.value)), c.stays)
            << c.type << " " << c.value;
}

// With the option on, a date or timestamp typed as the grids show it is the literal of the
// value the grids mean (the server's ISO text, read alike under every DateStyle); a text that
// is not in the display format is quoted as typed; the table's LIKE value keeps its backslash
// a plain character. Before, '02/01/2024' went as typed and the server read it month first,
// and C:\temp matched "C:temp".
TEST(FilterPanelTest, QuotingMakesDatesTheGridsValuesAndPatternsPlainText)
{
    const db::DisplayFormats saved = db::displayFormats();
    db::setDisplayFormats({QStringLiteral("dd/MM/yyyy"), QStringLiteral("HH:mm:ss")});
    struct Case {
        const char *type, *typed, *cell;
        int column;
    };
    const Case cases[] = {
        {"date", "02/01/2024", "'2024-01-02'", fcEqual},
        {"date", "2/1/2024", "'2024-01-02'", fcNotEqual},
        {"date", "2024-01-02", "'2024-01-02'", fcLower},
        {"date", "31/12/0044 BC", "'0044-12-31 BC'", fcUpper},
        {"timestamp without time zone", "02/01/2024 03:04:05", "'2024-01-02 03:04:05'", fcEqual},
        {"timestamp(3) with time zone", "02/01/2024 03:04:05 +09:00", "'2024-01-02 03:04:05+09:00'", fcEqual},
        {"timestamp with time zone", "02/01/2024", "'2024-01-02 00:00:00'", fcLower},
        {"date[]", "02/01/2024", "'02/01/2024'", fcEqual},
        {"date", "'02/01/2024'", "'02/01/2024'", fcEqual},
        {"text", "C:\\temp", "E'%C:\\\\\\\\temp%'", fcLike},
        {"text", "C:\\temp", "E'C:\\\\temp'", fcEqual},
    };
    for (const Case &c : cases) {
        TFilterRow r = Row("x", {});
        r.Cells[c.column] = QString::fromUtf8(c.typed);
        QuoteFilterCells(r, QString::fromUtf8(c.type), TFilterStyle::Table());
        const QString expected = QString::fromUtf8(c.cell);
        EXPECT_EQ(r.Cells[c.column], expected) << c.type << " " << c.typed;
        // Quoted once: every later reading leaves the literal as it is.
        QuoteFilterCells(r, QString::fromUtf8(c.type), TFilterStyle::Table());
        EXPECT_EQ(r.Cells[c.column], expected) << c.type << " " << c.typed << ", read again";
    }
    db::setDisplayFormats(saved);
}

// Columns whose names differ only in letter case each keep their own cells; a row of a column
// that is gone goes to the column renamed in letter case alone, once.
TEST(FilterPanelTest, CarryOverNeverGivesAColumnAnotherColumnsConditions)
{
    const QList<TFilterRow> previous = {Row("a", {"'low2'"}), Row("Gone", {"7"}), Row("b", {"1"})};
    const QList<TFilterColumn> both = {{"a", "text"}, {"A", "text"}, {"gone", "int"}, {"GONE", "int"}, {"b", "int"}};
    const QList<TFilterRow> rows = CarryOverFilterRows(previous, both, false, TFilterStyle::Table());
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].Cells[fcEqual], "'low2'");
    EXPECT_TRUE(rows[1].Cells[fcEqual].isEmpty()) << "\"A\" never takes the condition of a";
    EXPECT_EQ(rows[2].Cells[fcEqual], "7") << "the renamed column";
    EXPECT_TRUE(rows[3].Cells[fcEqual].isEmpty()) << "taken once";
    EXPECT_EQ(rows[4].Cells[fcEqual], "1");
}

TEST(FilterPanelTest, HistoryMovesAnEntryToTheTopAndKeepsTwenty)
{
    QStringList items;
    for (int i = 0; i < 20; ++i)
        items << QString("a = %1").arg(i);
    PushFilterHistory(items, "A = 5");
    EXPECT_EQ(items.size(), 20);
    EXPECT_EQ(items[0], "A = 5");
    EXPECT_EQ(items.filter(QRegularExpression("^a = 5$", QRegularExpression::CaseInsensitiveOption)).size(), 1);
    PushFilterHistory(items, "b = 1");
    EXPECT_EQ(items.size(), 20);
    EXPECT_EQ(items.last(), "a = 18");
    // Conditions on two columns, or on two values, stay two entries.
    PushFilterHistory(items, "\"a\" = 'x'");
    PushFilterHistory(items, "\"A\" = 'x'");
    PushFilterHistory(items, "\"A\" = 'X'");
    EXPECT_EQ(items.mid(0, 3), (QStringList{"\"A\" = 'X'", "\"A\" = 'x'", "\"a\" = 'x'"}));
}

// The column names stand on the button face so they read as labels; the condition cells
// keep the grid's base colour.
TEST(FilterPanelTest, ColumnNamesArePaintedOnTheButtonFace)
{
    TfraFilterPanel panel(TFilterStyle::Table());
    panel.SetColumns({{"name", "text"}, {"id", "integer"}});
    QPalette pal = panel.grdWhere->palette();
    pal.setColor(QPalette::Button, QColor(10, 200, 30));
    pal.setColor(QPalette::Base, QColor(250, 250, 250));
    panel.grdWhere->setPalette(pal);
    if (!panel.btnWhere->isChecked())
        panel.btnWhere->trigger();
    panel.resize(900, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_TRUE(panel.grdWhere->isVisible());
    const QImage img = panel.grdWhere->viewport()->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    auto pixel = [&](int col, int row) {
        const QRect r = panel.grdWhere->visualRect(panel.grdWhere->model()->index(row, col));
        return QColor(img.pixel(int((r.right() - 3) * dpr), int((r.bottom() - 3) * dpr)));
    };
    EXPECT_EQ(pixel(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(pixel(0, 1), QColor(10, 200, 30));
    EXPECT_NE(pixel(1, 0), QColor(10, 200, 30));
    EXPECT_NE(pixel(6, 1), QColor(10, 200, 30));
}

} // namespace

// The shown columns after the table's columns are read again (a compile): a column that is
// gone leaves them, a new one joins them, a column the user left out stays out.
TEST(FilterPanelTest, ShownColumnsFollowTheColumnsReadAgain)
{
    TfraFilterPanel panel(TFilterStyle::Table());
    panel.SetColumns({{"id", "integer"}, {"note", "text"}});
    EXPECT_EQ(panel.ShownColumns(), (QStringList{"id", "note"}));
    panel.SetColumns({{"id", "integer"}, {"note", "text"}, {"added", "integer"}});
    EXPECT_EQ(panel.ShownColumns(), (QStringList{"id", "note", "added"}));
    // The user chose id and added; note stays out, a new column joins, a dropped one goes.
    panel.SetShownColumns({"added", "id"});
    panel.SetColumns({{"id", "integer"}, {"note", "text"}, {"more", "text"}});
    EXPECT_EQ(panel.ShownColumns(), (QStringList{"id", "more"}));
    // None of the chosen ones left: every column.
    panel.SetShownColumns({"more"});
    panel.SetColumns({{"x", "integer"}, {"y", "integer"}});
    EXPECT_EQ(panel.ShownColumns(), (QStringList{"x", "y"}));
}

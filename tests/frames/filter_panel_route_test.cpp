// The filter grid of a table's data page on the real program, over a table whose columns a and
// "A" differ only in letter case: a condition typed for one of them reaches the server for that
// column only, also after the window is read again (F5), when the grid's rows are made anew
// for the table's columns. Before, the rows were carried over by a name compared without
// regard to case, so "A" took the condition typed for a.
#include "controls/kdgrid.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "frames/data_route_fixture.h"
#include "frames/filter_panel.h"
#include "platform/db/dbconnection.h"

#include <QApplication>
#include <QToolBar>
#include <QTest>

namespace {

// The grid's "＝(一致)" column (column 0 holds the names).
constexpr int kEqualColumn = 1 + fcEqual;

class FilterPanelRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.cols (id int PRIMARY KEY, a text, \"A\" text)").arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.cols VALUES (1, 'low2', 'x'), (2, 'x', 'low2'), (3, 'low2', 'low2')").arg(schema()));
    }
    // A click on a tool button of the filter panel's bar.
    static void ClickTool(TfraFilterPanel *P, QAction *A)
    {
        QWidget *b = P->tolField->widgetForAction(A);
        ASSERT_NE(b, nullptr) << A->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        Flush();
    }
    // The grid row of a column (by its exact name), -1 when none.
    static int RowOf(TkdStringGrid *G, const QString &Column)
    {
        for (int r = 1; r < G->RowCount(); ++r)
            if (G->Cells(0, r) == Column)
                return r;
        return -1;
    }
    // A click on a cell of the grid, then the text typed key by key and taken with Enter.
    static void TypeIntoCell(TkdStringGrid *G, int Col, int Row, const QString &Text)
    {
        G->setFocus();
        const QRect r = G->visualRect(G->Model()->IndexOf(Col, Row));
        QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, r.center());
        Flush();
        for (const QChar c : Text) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus == G || G->isAncestorOf(focus));
            QTest::keyClick(focus, c.toLatin1());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Flush();
    }
    // The data page read again with 実行 while the statements sent are recorded; the SELECT of
    // the table that reached the server.
    QString ReadData(TfraFilterPanel *P)
    {
        QStringList sent;
        Conn->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });
        ClickTool(P, P->btnExec);
        Conn->dbsMain()->setStatementObserver({});
        const QStringList selects = sent.filter(QStringLiteral(".\"cols\""));
        return selects.isEmpty() ? QString() : selects.last();
    }
    // The table editor's filter panel of `Table`'s data page, its grid shown.
    TfraFilterPanel *ShownPanel(const QString &Table, TfraData *&Frame, TfrmTable *&Window)
    {
        Frame = OpenTableData(Table);
        Window = Child<TfrmTable>();
        if (!Frame || !Window)
            return nullptr;
        TfraFilterPanel *p = Window->pnlWhere;
        if (!p->btnWhere->isChecked())
            ClickTool(p, p->btnWhere);
        return p;
    }
    // The ids the data page shows, in order.
    static QStringList Ids(TfraData *F)
    {
        QStringList ids;
        db::DataSet *ds = F->qryData();
        for (int r = 0; r < ds->recordCount(); ++r)
            ids << ds->displayText(r, 0);
        return ids;
    }
};

} // namespace

TEST_F(FilterPanelRouteTest, AConditionTypedForOneColumnReachesTheServerForThatColumnOnly)
{
    TfraData *f = nullptr;
    TfrmTable *w = nullptr;
    TfraFilterPanel *p = ShownPanel(QStringLiteral("cols"), f, w);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->grdWhere->isVisible());
    const int a = RowOf(p->grdWhere, QStringLiteral("a"));
    const int upper = RowOf(p->grdWhere, QStringLiteral("A"));
    ASSERT_GT(a, 0);
    ASSERT_GT(upper, 0);
    TypeIntoCell(p->grdWhere, kEqualColumn, a, QStringLiteral("'low2'"));
    const QString condition = QStringLiteral("\"a\" = 'low2'");

    QString sent = ReadData(p);
    EXPECT_TRUE(sent.contains(condition)) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("\"A\" ="))) << sent.toStdString();
    EXPECT_EQ(Ids(f), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));

    // F5 reads the window again: the grid is made anew for the columns, each keeping its own.
    w->actRefresh->trigger();
    Flush();
    p = w->pnlWhere;
    EXPECT_EQ(p->grdWhere->Cells(kEqualColumn, RowOf(p->grdWhere, QStringLiteral("a"))), QStringLiteral("'low2'"));
    EXPECT_TRUE(p->grdWhere->Cells(kEqualColumn, RowOf(p->grdWhere, QStringLiteral("A"))).isEmpty());
    sent = ReadData(p);
    EXPECT_TRUE(sent.contains(condition)) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("\"A\" ="))) << sent.toStdString();
    EXPECT_EQ(Ids(f), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
}

namespace {

class FilterLiteralRouteTest : public FilterPanelRouteTest
{
protected:
    void BeforeLogon() override
    {
        // t equals the column vc in rows 1 and 2; no row holds the text 'vc'.
        exec(QStringLiteral("CREATE TABLE %1.cols (id int PRIMARY KEY, t text, vc varchar(10), n int, d date)").arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.cols VALUES (1, 'p', 'p', 5, '2024-01-02'), (2, 'q', 'q', 6, '2024-01-03'), "
                            "(3, 'vc', 'r', 5, '2024-01-02')")
                 .arg(schema()));
    }
};

} // namespace

// With the quoting option on (the default), a value typed for a column is a literal of the
// column's type, whatever the type: "vc" typed for the text column t compares t with the text
// 'vc', never with the column vc. Before, only the character types were quoted: "t" = vc showed
// the rows where t equals the column vc, without a word.
TEST_F(FilterLiteralRouteTest, AValueTypedForAnyColumnIsALiteralOfItsTypeNeverAColumn)
{
    TkdOption::Global().WhereAutoQuote = true;
    TfraData *f = nullptr;
    TfrmTable *w = nullptr;
    TfraFilterPanel *p = ShownPanel(QStringLiteral("cols"), f, w);
    ASSERT_NE(p, nullptr);
    struct Case {
        const char *column, *typed, *sent;
        QStringList ids;
    };
    const Case cases[] = {
        {"t", "vc", "\"t\" = 'vc'", {QStringLiteral("3")}},
        {"d", "2024-01-02", "\"d\" = '2024-01-02'", {QStringLiteral("1"), QStringLiteral("3")}},
        {"n", "5", "\"n\" = 5", {QStringLiteral("1"), QStringLiteral("3")}},
        {"n", "x", "\"n\" = 'x'", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const int row = RowOf(p->grdWhere, QString::fromLatin1(c.column));
        ASSERT_GT(row, 0);
        for (int r = 1; r < p->grdWhere->RowCount(); ++r)
            p->grdWhere->SetCells(kEqualColumn, r, QString());
        TypeIntoCell(p->grdWhere, kEqualColumn, row, QString::fromLatin1(c.typed));
        Boxes.clear();
        const QString sent = ReadData(p);
        EXPECT_TRUE(sent.contains(QString::fromLatin1(c.sent))) << sent.toStdString();
        if (c.ids.isEmpty() && QByteArray(c.column) == "n") {
            // 'x' is no integer: the server says so, nothing is compared with a column.
            EXPECT_FALSE(Boxes.isEmpty()) << sent.toStdString();
            continue;
        }
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        EXPECT_EQ(Ids(f), c.ids) << sent.toStdString();
    }
}

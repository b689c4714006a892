// The filter grid of a table's data page on the real program, over a table whose columns a and
// "A" differ only in letter case: a condition typed for one of them reaches the server for that
// column only, also after the window is read again (F5), when the grid's rows are made anew
// for the table's columns. Before, the rows were carried over by a name compared without
// regard to case, so "A" took the condition typed for a.
#include "controls/kdgrid.h"
#include "editors/table_editor.h"
#include "editors/view_editor.h"
#include "frames/data_frame.h"
#include "frames/data_route_fixture.h"
#include "frames/filter_panel.h"
#include "platform/db/dbconnection.h"
#include "support/options_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiSubWindow>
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

// F5 (表示 → 最新の情報に更新) and 戻す(R) read the window again as データを表示 does: on the data page
// the rows are read with the conditions typed. The filter grid keeps Tab and Enter for its cells,
// so these keys are how the user of the keyboard alone shows the rows the conditions select.
// Before, they read the definition only and the page kept the rows it showed.
class FilterReloadRouteTest : public FilterPanelRouteTest
{
protected:
    void BeforeLogon() override
    {
        FilterPanelRouteTest::BeforeLogon();
        exec(QStringLiteral("CREATE VIEW %1.cols_view AS SELECT * FROM %1.cols").arg(schema()));
    }
    // The data page of the view in its window.
    TfraData *OpenViewData(const QString &AView, TfrmView *&Window)
    {
        Window = nullptr;
        if (!OpenListedData(47, AView))
            return nullptr;
        for (TfrmView *w : Children<TfrmView>())
            if (w->NameText() == AView)
                Window = w;
        return Window ? Window->fraData : nullptr;
    }
};

} // namespace

TEST_F(FilterReloadRouteTest, F5AndRevertOnTheDataPageShowTheRowsTheConditionsSelect)
{
    struct Case {
        const char *Key;
        int Code;
        Qt::KeyboardModifiers Mods;
    };
    const QList<Case> keys = {{"F5", Qt::Key_F5, Qt::NoModifier}, {"Alt+R", Qt::Key_R, Qt::AltModifier}};
    for (const bool view : {false, true}) {
        TfraData *f = nullptr;
        TfraFilterPanel *p = nullptr;
        QWidget *window = nullptr;
        if (view) {
            TfrmView *w = nullptr;
            f = OpenViewData(QStringLiteral("cols_view"), w);
            window = w;
            p = w ? w->pnlWhere : nullptr;
        } else {
            TfrmTable *w = nullptr;
            p = ShownPanel(QStringLiteral("cols"), f, w);
            window = w;
        }
        ASSERT_NE(p, nullptr) << (view ? "view" : "table");
        if (!p->btnWhere->isChecked())
            ClickTool(p, p->btnWhere);
        ASSERT_EQ(Ids(f).size(), 3);
        // Each key in turn after one more condition typed: a = 'low2', then also "A" = 'low2'.
        const QList<std::pair<QString, QStringList>> conditions = {
            {QStringLiteral("a"), {QStringLiteral("1"), QStringLiteral("3")}}, {QStringLiteral("A"), {QStringLiteral("3")}}};
        for (int i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(std::string(view ? "view, " : "table, ") + keys[i].Key);
            TkdStringGrid *g = p->grdWhere;
            TypeIntoCell(g, kEqualColumn, RowOf(g, conditions[i].first), QStringLiteral("'low2'"));
            // The focus stays in the grid, whose cells take Tab and Enter.
            ASSERT_TRUE(g->isAncestorOf(QApplication::focusWidget()) || g->hasFocus());
            Key(keys[i].Code, keys[i].Mods);
            ASSERT_TRUE(WaitFor([&] { return Ids(f) == conditions[i].second; }, 20000))
                << Ids(f).join(QLatin1Char(',')).toStdString();
            p = view ? static_cast<TfrmView *>(window)->pnlWhere : static_cast<TfrmTable *>(window)->pnlWhere;
        }
        static_cast<TkdForm *>(window)->SetModified(false);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
            sub->close();
        Flush();
    }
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

namespace {

class FilterConditionRouteTest : public FilterPanelRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE DOMAIN %1.ddate AS date; CREATE DOMAIN %1.ddate2 AS %1.ddate").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.cols (id int PRIMARY KEY, d date, b int, t text, dd %1.ddate, dd2 %1.ddate2)")
                 .arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.cols VALUES (1, '2024-01-02', 1, E'C:\\\\temp'), (2, '2024-02-01', 2, 'C:temp'), "
                            "(3, '2024-01-02', 3, 'vc'), (4, '2024-02-01', 1, 'x'), (5, '2024-01-02', 2, 'y')")
                 .arg(schema()));
        exec(QStringLiteral("UPDATE %1.cols SET dd = d, dd2 = d").arg(schema()));
    }
    void TearDown() override
    {
        FilterPanelRouteTest::TearDown();
        ApplyDateTimeFormats(QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss"));
    }
    // The free condition typed into its box.
    static void TypeWhere(TfraFilterPanel *P, const QString &Text)
    {
        QLineEdit *e = P->cmbWhere->lineEdit();
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, Text);
        Flush();
    }
    // Every condition cell emptied, as 抽出条件・ソート順設定クリア does.
    static void ClearCells(TfraFilterPanel *P)
    {
        for (int r = 1; r < P->grdWhere->RowCount(); ++r)
            for (int c = 1; c < 7; ++c)
                P->grdWhere->SetCells(c, r, QString());
    }
};

} // namespace

// A date typed as the grid shows it (dd/MM/yyyy) finds the rows of that day, also for a column
// of a domain over date and of a domain over that domain (before, the domain's name hid the
// date and the value went as typed, read month first); the free
// condition's OR stays inside it beside a column's value, and a comment at its end leaves the
// sort in force; LIKE finds a backslash typed in the value as that character. Before, the date
// went as typed and the server read it month first, the free condition was glued on with a
// bare AND (its OR showed rows of other values; its comment swallowed the ORDER BY), and the
// backslash escaped the next letter of the pattern.
TEST_F(FilterConditionRouteTest, EachConditionFindsTheRowsTheUserMeans)
{
    testsupport::TOptionsGuard guard;
    TkdOption::Global().WhereAutoQuote = true;
    TkdOption::Global().DateFormat = QStringLiteral("dd/MM/yyyy");
    ApplyDateTimeFormats(QStringLiteral("dd/MM/yyyy"), QStringLiteral("HH:mm:ss"));
    TfraData *f = nullptr;
    TfrmTable *w = nullptr;
    TfraFilterPanel *p = ShownPanel(QStringLiteral("cols"), f, w);
    ASSERT_NE(p, nullptr);
    struct Case {
        const char *what, *column;
        int cell;
        const char *typed, *where, *sort;
        QStringList ids;
    };
    const Case cases[] = {
        {"a date as the grid shows it", "d", kEqualColumn, "02/01/2024", "", "", {"1", "3", "5"}},
        {"a date of a domain over date", "dd", kEqualColumn, "02/01/2024", "", "", {"1", "3", "5"}},
        {"a date of a domain over that domain", "dd2", kEqualColumn, "02/01/2024", "", "", {"1", "3", "5"}},
        {"a free condition with OR", "d", kEqualColumn, "02/01/2024", "b = 1 OR b = 2", "", {"1", "5"}},
        {"a free condition ending in a comment", "b", kEqualColumn, "1", "d > '2000-01-01' -- any day", "1 DESC", {"4", "1"}},
        {"a backslash in LIKE", "t", 1 + fcLike, "C:\\temp", "", "", {"1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearCells(p);
        TypeIntoCell(p->grdWhere, c.cell, RowOf(p->grdWhere, QString::fromLatin1(c.column)), QString::fromLatin1(c.typed));
        if (*c.sort)
            TypeIntoCell(p->grdWhere, 1 + fcSort, RowOf(p->grdWhere, QStringLiteral("id")), QString::fromLatin1(c.sort));
        TypeWhere(p, QString::fromLatin1(c.where));
        Boxes.clear();
        const QString sent = ReadData(p);
        EXPECT_TRUE(Boxes.isEmpty()) << sent.toStdString() << ": " << Boxes.join(u'|').toStdString();
        EXPECT_EQ(Ids(f), c.ids) << sent.toStdString();
    }
}

// 条件のSELECT文をクリップボードに出力 writes the statement the data page runs: a value typed
// since the last reading is the literal the reading makes of it, and psql running the copied
// text reads the rows the page shows. Before, the value went unquoted: "t" = vc compared t
// with the column vc.
TEST_F(FilterConditionRouteTest, TheCopiedStatementHoldsTheLiteralsItRunsWith)
{
    testsupport::TOptionsGuard guard;
    TkdOption::Global().WhereAutoQuote = true;
    TfraData *f = nullptr;
    TfrmTable *w = nullptr;
    TfraFilterPanel *p = ShownPanel(QStringLiteral("cols"), f, w);
    ASSERT_NE(p, nullptr);
    TypeIntoCell(p->grdWhere, kEqualColumn, RowOf(p->grdWhere, QStringLiteral("t")), QStringLiteral("vc"));
    QApplication::clipboard()->clear();
    Boxes.clear();
    ClickTool(p, p->btnExecSQL);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("指定した条件のSELECT文を、\r\nクリップボードに出力しました。")});
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("\"t\" = 'vc'"))) << copied.toStdString();
    EXPECT_EQ(p->grdWhere->Cells(kEqualColumn, RowOf(p->grdWhere, QStringLiteral("t"))), QStringLiteral("'vc'"));
    EXPECT_EQ(Psql(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM (%1) s").arg(copied)), QStringLiteral("3"));
    ReadData(p);
    EXPECT_EQ(Ids(f), QStringList{QStringLiteral("3")});
}

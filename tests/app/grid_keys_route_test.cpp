// Keys typed into every grid and list of the real program, against the sandbox server: the SQL
// window's result (both grids), a table's data page with and without a key (as opened and for
// editing), a view's data page, the popup grid of an array of composites, the string grids of
// the table editor and the SQL window, the cross reference trees, the statistics, performance,
// session and lock lists, the SQL history and the index adviser's lists. Each takes a letter, a
// digit, Enter, Delete, F2, Ctrl+C, Ctrl+V and Esc on a cell: the program goes on, a data cell
// keeps its value, and the grid copies its cell afterwards. Questions are answered キャンセル.
// Before, a printable key on a cell that could not be changed went back and forth between the
// grid and its read-only cell editor until the stack overflowed and the program ended.
#include "analysis/fanalyze.h"
#include "analysis/findexadviser.h"
#include "analysis/fperform.h"
#include "controls/fsqllog.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "controls/dbgrid_clicks.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "editors/activity_list.h"
#include "editors/table_editor.h"
#include "editors/view_editor.h"
#include "frames/cross_frame.h"
#include "frames/data_frame.h"
#include "sqltools/fsql.h"
#include "support/key_sweep.h"
#include "support/testdb_program.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using keysweep::TStroke;

class GridKeysRouteTest : public testdb::ProgramTest, public GridClicks
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TYPE %1.item AS (id int, label text)").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.keyed (id int PRIMARY KEY, name text, people %1.item[])").arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.keyed VALUES (1, 'one', ARRAY[ROW(1,'x')::%1.item, ROW(2,'y')::%1.item]), "
                            "(2, 'two', NULL)")
                 .arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.unkeyed (name text, n int)").arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.unkeyed VALUES ('a', 1), ('b', 2)").arg(schema()));
        exec(QStringLiteral("CREATE VIEW %1.v AS SELECT id, name FROM %1.keyed").arg(schema()));
        exec(QStringLiteral("ANALYZE %1.keyed").arg(schema()));
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Every question of the keys is answered as a user who wants nothing to happen.
        OnBox = [this](MessageBoxRequest &r) {
            Answers.push_back(FDropping ? keysweep::DropAnswer(r) : keysweep::CancelAnswer(r));
        };
    }
    void TearDown() override
    {
        FDropping = true;
        ProgramTest::TearDown();
    }
    bool FDropping = false; // the windows close: what was typed is dropped

    // Ctrl+S, the text typed, F9: the SQL window.
    TfrmSQL *RunInSqlWindow(const QString &text)
    {
        QApplication::setActiveWindow(Main);
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        if (!sql)
            return nullptr;
        sql->txtSQL->setFocus();
        QTest::keyClicks(sql->txtSQL, text);
        Key(Qt::Key_F9);
        return sql;
    }
    // The object of that kind chosen in the object list, then the connection window's command.
    QWidget *OnObject(int kind, const QString &name, const char *command)
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        if (!ClickTreeNode(kind) || !ClickListRow(name))
            return nullptr;
        QAction *a = Conn->Action(QLatin1String(command));
        if (!a || !a->isEnabled())
            return nullptr;
        a->trigger();
        Flush();
        return ActiveWindow();
    }
    TfraData *DataPage(const QString &table, bool forEditing, int kind = ObjectTypeCode::Table)
    {
        QWidget *w = OnObject(kind, table, "actOpenData");
        TfraData *frame = w ? w->findChild<TfraData *>() : nullptr;
        if (!frame || !WaitFor([frame] { return frame->qryData()->isActive(); }, 20000))
            return nullptr;
        if (forEditing && frame->btnUpdate() && !frame->btnUpdate()->isChecked()) {
            frame->btnUpdate()->click();
            Flush();
        }
        return frame;
    }

    // The grids and lists of a window that show: every item view but the headers and the
    // drop-down lists.
    static QList<QAbstractItemView *> Views(QWidget *window)
    {
        QList<QAbstractItemView *> views;
        for (QAbstractItemView *v : window->findChildren<QAbstractItemView *>())
            if (v->isVisible() && !qobject_cast<QHeaderView *>(v) && !v->isWindow() && v->window() == window->window())
                views << v;
        return views;
    }
    // The text of the cell the click goes to (a data grid's field text).
    static QString CellText(QAbstractItemView *view)
    {
        QWidget *target = nullptr;
        const QModelIndex i = view->indexAt(keysweep::ClickPoint(view, target));
        return i.isValid() ? i.data(Qt::DisplayRole).toString() : QString();
    }

    // Every key of the round on each grid of `window`: a click on the first cell, the key, its
    // questions answered キャンセル. The grid outlives the keys (but Esc, which may close a popup
    // grid) and a data cell keeps its value; a data grid copies its cell afterwards.
    void TypeIntoGrids(const char *route, QWidget *window)
    {
        ASSERT_NE(window, nullptr) << route << ": " << Boxes.join(u'|').toStdString();
        const QList<QAbstractItemView *> views = Views(window);
        ASSERT_FALSE(views.isEmpty()) << route;
        static const QList<TStroke> strokes = {
            {Qt::Key_L, Qt::NoModifier, "l"},           {Qt::Key_1, Qt::NoModifier, "1"},
            {Qt::Key_Return, Qt::NoModifier, "Enter"},  {Qt::Key_Delete, Qt::NoModifier, "Delete"},
            {Qt::Key_F2, Qt::NoModifier, "F2"},         {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
            {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"}, {Qt::Key_Escape, Qt::NoModifier, "Esc"},
        };
        for (QAbstractItemView *view : views) {
            QPointer<QAbstractItemView> grid(view);
            const std::string what = std::string(route) + " / " + view->metaObject()->className() + " "
                                     + view->objectName().toStdString();
            auto *data = qobject_cast<TkdDBGridBase *>(view);
            const QString before = CellText(view);
            for (const TStroke &s : strokes) {
                if (!grid || !grid->isVisible())
                    break;
                keysweep::WithModalsAnswered([&] {
                    QApplication::setActiveWindow(grid->window());
                    keysweep::Click(grid);
                    Flush();
                    keysweep::Press(grid->window(), grid, s);
                    Flush();
                });
                EXPECT_TRUE(grid || s.Key == Qt::Key_Escape) << what << ": gone after " << s.Name;
            }
            if (!grid || !grid->isVisible())
                continue;
            keysweep::WithModalsAnswered([&] {
                keysweep::Press(grid->window(), grid, {Qt::Key_Escape, Qt::NoModifier, "Esc"});
                if (grid)
                    keysweep::Press(grid->window(), grid, {Qt::Key_Escape, Qt::NoModifier, "Esc"});
                Flush();
            });
            if (!data || !grid || !grid->isVisible())
                continue;
            EXPECT_EQ(CellText(grid), before) << what;
            // The grid takes Ctrl+C: the cell (or the editor's whole text) goes to the clipboard.
            QGuiApplication::clipboard()->clear();
            keysweep::WithModalsAnswered([&] {
                QApplication::setActiveWindow(grid->window());
                keysweep::Click(grid);
                Flush();
                keysweep::Press(grid->window(), grid, {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"});
                Flush();
            });
            EXPECT_EQ(QGuiApplication::clipboard()->text().trimmed(), before.trimmed()) << what;
        }
    }
    // The windows of a route closed again, as the user leaves them.
    void CloseChildren()
    {
        FDropping = true;
        for (QWidget *w : Main->ChildWindows())
            if (w != Conn)
                w->close();
        Flush();
        FDropping = false;
        for (QWidget *w : Main->ChildWindows())
            EXPECT_EQ(w, Conn) << w->metaObject()->className() << " does not close";
    }
};

} // namespace

// The route as it was reported: the SQL window's result of a statement that reads no table, a
// click on the cell of b, the letter l. The program goes on, the cell keeps its value, and the
// grid copies it with Ctrl+C afterwards.
TEST_F(GridKeysRouteTest, ALetterOnAResultCellThatCannotBeChangedLeavesItAsItIs)
{
    TfrmSQL *sql = RunInSqlWindow(QStringLiteral("select 1 as a, 'b' as b"));
    ASSERT_NE(sql, nullptr);
    TkdDBGridV &grid = *sql->fraData->Frame()->grdData1();
    ASSERT_TRUE(WaitFor([&] { return grid.DataSet() && grid.DataSet()->isActive(); }));
    ClickCell(grid, 0, 1);
    Key(Qt::Key_L);
    Key(Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(grid.DataSet()->displayText(0, 1), QStringLiteral("b"));
    if (TkdInplaceEditor *editor = grid.InplaceEditor()) {
        EXPECT_EQ(editor->Text(), QStringLiteral("b"));
    }
    QGuiApplication::clipboard()->clear();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
    // The same with the composition of an input method.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    Flush();
    EXPECT_EQ(grid.DataSet()->displayText(0, 1), QStringLiteral("b"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

TEST_F(GridKeysRouteTest, EveryGridTakesTheKeysOfACell)
{
    TkdOption::Global().UpdateToCommit = false;
    const QString s = schema();
    struct Route {
        const char *name;
        std::function<QWidget *()> open; // the window holding the grids (a modal one: nullptr)
        const char *modal = nullptr;      // the class of a modal window the grids are in
    };
    const QList<Route> routes = {
        {"the SQL window's result",
         [&]() -> QWidget * {
             TfrmSQL *sql = RunInSqlWindow(QStringLiteral("select 1 as a, 'b' as b, name from %1.keyed order by id").arg(s));
             return sql ? sql->fraData->Frame() : nullptr;
         }},
        {"the SQL window's result, one record per column",
         [&]() -> QWidget * {
             TfrmSQL *sql = RunInSqlWindow(QStringLiteral("select 1 as a, 'b' as b"));
             if (!sql)
                 return nullptr;
             sql->fraData->Frame()->Button(QStringLiteral("btnGridType"))->click();
             Flush();
             return sql->fraData->Frame();
         }},
        {"the SQL window's bind variables",
         [&]() -> QWidget * {
             TfrmSQL *sql = RunInSqlWindow(QStringLiteral("select :p as p"));
             return sql && !sql->grdParam->isHidden() ? sql->grdParam->parentWidget() : nullptr;
         }},
        {"a table's data page with a key", [&] { return DataPage(QStringLiteral("keyed"), false); }},
        {"a table's data page with a key, for editing", [&] { return DataPage(QStringLiteral("keyed"), true); }},
        {"a table's data page without a key", [&] { return DataPage(QStringLiteral("unkeyed"), false); }},
        {"a table's data page without a key, for editing", [&] { return DataPage(QStringLiteral("unkeyed"), true); }},
        {"a view's data page", [&] { return DataPage(QStringLiteral("v"), false, ObjectTypeCode::View); }},
        {"the popup grid of an array of composites",
         [&]() -> QWidget * {
             TfraData *f = DataPage(QStringLiteral("keyed"), false);
             if (!f)
                 return nullptr;
             TkdDBGridV &v = *f->grdData1();
             const int people = ItemOf(v, QStringLiteral("people"));
             if (people < 0)
                 return nullptr;
             if (v.ItemExpanded(people))
                 ClickExpandButton(v, people);
             Reveal(v, people);
             ClickCell(v, 0, people);
             // The cell's editor and then its popup come through the event queue (the popup
             // after the composite's catalog read): waited for, however loaded the machine.
             if (!WaitFor([&v] { return v.InplaceEditor() && v.InplaceEditor()->Button()->isVisible(); }, 30000))
                 return nullptr;
             QTest::mouseClick(v.InplaceEditor()->Button(), Qt::LeftButton);
             Flush();
             if (!WaitFor([&v] { return !v.PopupGrids().isEmpty(); }, 30000))
                 return nullptr;
             return v.PopupGrids().first()->window();
         }},
        {"the table editor's columns",
         [&]() -> QWidget * {
             auto *t = qobject_cast<TfrmTable *>(OnObject(ObjectTypeCode::Table, QStringLiteral("keyed"), "actOpenDefine"));
             return t ? t->grdColumn->parentWidget() : nullptr;
         }},
        {"the cross reference",
         [&]() -> QWidget * {
             QWidget *w = OnObject(ObjectTypeCode::Table, QStringLiteral("keyed"), "actCross");
             auto *cross = w ? w->findChild<TfraCross *>() : nullptr;
             return cross && cross->isVisible() ? cross : nullptr;
         }},
        {"the statistics of a table", [&] { return OnObject(ObjectTypeCode::Table, QStringLiteral("keyed"), "actAnalyze"); },
         "TfrmAnalyze"},
        {"the performance lists",
         [&]() -> QWidget * { return Command(QStringLiteral("actAdminPerform")) ? ActiveWindow() : nullptr; }},
        {"the session list",
         [&]() -> QWidget * { return Command(QStringLiteral("actAdminSession")) ? ActiveWindow() : nullptr; }},
        {"the lock list", [&]() -> QWidget * { return Command(QStringLiteral("actAdminLock")) ? ActiveWindow() : nullptr; }},
        {"the index adviser's lists",
         [&]() -> QWidget * {
             if (!Command(QStringLiteral("actToolIndexAdviser")))
                 return nullptr;
             auto *w = qobject_cast<TfrmIndexAdviser *>(ActiveWindow());
             if (!w)
                 return nullptr;
             w->txtSQL->setText(QStringLiteral("SELECT * FROM %1.keyed WHERE name = 'one'").arg(s));
             w->actExec->trigger();
             Flush();
             return w;
         }},
        {"the SQL history",
         [&]() -> QWidget * {
             TfrmSQL *sql = RunInSqlWindow(QStringLiteral("select 2 as history"));
             if (sql)
                 sql->actLog->trigger();
             return nullptr;
         },
         "TfrmSQLLog"},
    };
    for (const Route &r : routes) {
        SCOPED_TRACE(r.name);
        QWidget *w = nullptr;
        bool typed = false;
        // A modal window is typed into while it waits for the user.
        keysweep::WithModalsAnswered([&] { w = r.open(); },
                                     [&](QWidget *modal) {
                                         if (!r.modal || !modal->inherits(r.modal))
                                             return;
                                         typed = true;
                                         TypeIntoGrids(r.name, modal);
                                     });
        if (r.modal)
            EXPECT_TRUE(typed) << r.name << ": " << Boxes.join(u'|').toStdString();
        else
            TypeIntoGrids(r.name, w);
        CloseChildren();
    }
    EXPECT_TRUE(Main->isVisible());
}

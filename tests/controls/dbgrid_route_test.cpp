// The Edit menu and the keys on the data grids of a table's data page and of the SQL window's
// results, on the real program against the sandbox server: copy, paste, select all and delete
// of records, with and without the cell editor open, and Esc in a changed record.
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "controls/kdmemo.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class GridRouteTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &o) override
    {
        o.UpdateToCommit = true; // every posted change is visible to the checks at once
    }
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.items (id int PRIMARY KEY, name text)").arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.items VALUES (1, 'one'), (2, 'two'), (3, 'three')").arg(schema()));
    }
    // The table's data page, opened from the object list's menu, editable.
    TfraData *OpenData()
    {
        if (!ClickTreeNode(45) || !ClickListRow(QStringLiteral("items")))
            return nullptr;
        QAction *open = MenuItem(MenuBarMenu(QStringLiteral("オブジェクトリスト(&O)")), QStringLiteral("データを開く"));
        if (!open)
            return nullptr;
        open->trigger();
        Flush();
        auto *table = qobject_cast<TfrmTable *>(ActiveWindow());
        if (!table) {
            ADD_FAILURE() << "no table window: " << (ActiveWindow() ? ActiveWindow()->metaObject()->className() : "-")
                          << Boxes.join(QLatin1Char('|')).toStdString();
            return nullptr;
        }
        TfraData *frame = table->findChild<TfraData *>();
        if (!frame || !WaitFor([frame] { return frame->qryData()->isActive(); }, 5000)) {
            ADD_FAILURE() << "frame " << frame << " inactive " << Boxes.join(QLatin1Char('|')).toStdString()
                          << " page " << table->pagObject->currentIndex() << " " << open->text().toStdString()
                          << " sql " << frame->SQL().toStdString();
            return nullptr;
        }
        if (frame->btnUpdate() && !frame->btnUpdate()->isChecked()) {
            frame->btnUpdate()->click();
            Flush();
        }
        return frame;
    }
    // A click in the indicator column of a record (with Shift or Ctrl for more).
    void ClickIndicator(TkdDBGridBase *grid, int record, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QHeaderView *h = grid->verticalHeader();
        const int y = h->sectionViewportPosition(record) + h->sectionSize(record) / 2;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, QPoint(h->width() / 2, y));
        Flush();
    }
    // A click on a data cell; the cell editor opens there.
    void ClickCell(TkdDBGridBase *grid, int record, int column)
    {
        const QModelIndex i = grid->model()->index(record, column);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(i).center());
        Flush();
    }
    // The table's data page with its first two records selected (indicator clicks) and a
    // clipboard that holds "-".
    TkdDBGridBase *TwoRecordsSelected()
    {
        TfraData *frame = OpenData();
        if (!frame)
            return nullptr;
        TkdDBGridBase *grid = frame->grdData1();
        grid->setFocus();
        Flush();
        ClickIndicator(grid, 0);
        ClickIndicator(grid, 1, Qt::ShiftModifier);
        EXPECT_EQ(grid->SelectedRecords().Count(), 2);
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        return grid;
    }
    QString Rows()
    {
        return scalar(QStringLiteral("SELECT string_agg(id || ':' || coalesce(name, '-'), ',' ORDER BY id) FROM %1.items")
                          .arg(schema()));
    }
};

} // namespace

TEST_F(GridRouteTest, CopyTakesTheSelectedRecordsWithAndWithoutTheCellEditor)
{
    TkdDBGridBase *grid = TwoRecordsSelected();
    ASSERT_NE(grid, nullptr);
    // The editor is open on the current cell.
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    ASSERT_EQ(grid->SelectedRecords().Count(), 2);
    ASSERT_TRUE(Command(QStringLiteral("actEditCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1\tone\r\n2\ttwo\r\n"));

    // The same from the focused cell editor with Ctrl+C.
    if (grid->InplaceEditor()) {
        grid->InplaceEditor()->Edit()->setFocus();
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        Key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1\tone\r\n2\ttwo\r\n"));
    }
}

// The Edit menu opened from the keyboard acts on the grid the user was in: Alt+E, then C for
// コピー(&C), copies the selected records, and they stay selected. The menu bar, which takes the
// keyboard while its menu is open, was taken for the control: the copy reached nothing.
TEST_F(GridRouteTest, AltEThenCCopiesTheSelectedRecordsAndKeepsThem)
{
    TkdDBGridBase *grid = TwoRecordsSelected();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->SelectedRecords().Count(), 2);
    Key(Qt::Key_E, Qt::AltModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("編集(&E)"));
    QTest::keyClick(menu, Qt::Key_C);
    Flush();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1\tone\r\n2\ttwo\r\n"));
    EXPECT_EQ(grid->SelectedRecords().Count(), 2);
}

TEST_F(GridRouteTest, CopyFromAReadOnlyResultWithoutAnEditor)
{
    Key(Qt::Key_S, Qt::ControlModifier);
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setFocus();
    QTest::keyClicks(sql->txtSQL, QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    Key(Qt::Key_F9);
    TkdDBGridBase *grid = sql->fraData->Frame()->grdData1();
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet() && grid->DataSet()->isActive(); }, 5000));
    grid->setFocus();
    Flush();
    ClickIndicator(grid, 2);
    ASSERT_TRUE(Command(QStringLiteral("actEditCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("3\tthree"));
}

TEST_F(GridRouteTest, PasteOfSeveralRecordsInsertsRecordsNeverOneCellText)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    ClickCell(grid, 0, 1);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("7\tseven\r\n8\teight\r\n"));
    ASSERT_TRUE(Command(QStringLiteral("actEditPaste")));
    // Moving on saves nothing into the first record.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    Flush();
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three,7:seven,8:eight"));

    // One line without a TAB pastes into the cell, as text.
    ClickCell(grid, 0, 1);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    grid->InplaceEditor()->Edit()->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("uno"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid->InplaceEditor()->Text(), QStringLiteral("uno"));
}

TEST_F(GridRouteTest, SelectAllMarksTheRecordsOfAnEditableGridAndDeleteRemovesThemAfterTheQuestion)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    ClickCell(grid, 1, 1);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    // The first select all takes the whole cell text (when it is not selected yet), the
    // next one every record.
    grid->InplaceEditor()->Edit()->setCursorPosition(0);
    ASSERT_TRUE(Command(QStringLiteral("actEditSelectAll")));
    EXPECT_EQ(grid->SelectedRecords().Count(), 0);
    EXPECT_TRUE(grid->InplaceEditor()->WholeTextSelected());
    ASSERT_TRUE(Command(QStringLiteral("actEditSelectAll")));
    EXPECT_EQ(grid->SelectedRecords().Count(), 3);

    // 削除: the question, No deletes nothing, Yes deletes every selected record.
    Answers = {IDCANCEL};
    ASSERT_TRUE(Command(QStringLiteral("actEditDelete")));
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), QStringLiteral("選択されたレコードをすべて削除してよいですか？"));
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));
    Answers = {IDOK};
    ASSERT_TRUE(Command(QStringLiteral("actEditDelete")));
    EXPECT_EQ(Rows(), QString());
}

// Esc in a changed record: the first takes back the cell being changed, the second the whole
// record; the other changes of the record stay after the first.
TEST_F(GridRouteTest, EscRevertsTheCellFirstAndTheRecordSecond)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    auto type = [&](int record, int column, const QString &text) {
        ClickCell(grid, record, column);
        ASSERT_NE(grid->InplaceEditor(), nullptr);
        grid->InplaceEditor()->Edit()->setFocus();
        grid->InplaceEditor()->Edit()->selectAll();
        QTest::keyClicks(grid->InplaceEditor()->Edit(), text);
        Flush();
    };
    type(0, 1, QStringLiteral("uno"));
    type(0, 0, QStringLiteral("10"));
    Key(Qt::Key_Escape);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->Text(), QStringLiteral("1"));
    Key(Qt::Key_Down); // moving off saves the record with the name still changed
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three"));

    type(1, 1, QStringLiteral("dos"));
    type(1, 0, QStringLiteral("20"));
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Up);
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three"));
}

// ---------------------------------------------------------------------------------------------
// The Edit menu from the keys under a real window manager: Alt+E puts the menu bar in
// keyboard mode, which takes the focus from the cell editor. The copy reached the cell editor
// after it had dropped its selection on that focus loss and put nothing on the clipboard, and
// the grid's cells were drawn blank while the menu was open.

namespace {

// The pixels of the grid's viewport on the screen that the open menu does not cover; the cell
// editor's own rectangle is left out (its caret blinks).
struct TGridPixels {
    QRect Area;       // the viewport on the screen
    QImage Image;     // the screen
};

TGridPixels GrabGrid(TkdDBGridBase *grid)
{
    QWidget *vp = grid->viewport();
    return {QRect(vp->mapToGlobal(QPoint(0, 0)), vp->size()), testwm::GrabScreen()};
}

// The number of pixels of `after` that differ from `before` inside the grid, outside `skip`.
int ChangedPixels(const TGridPixels &before, const TGridPixels &after, const QList<QRect> &skip, int *compared)
{
    int changed = 0;
    *compared = 0;
    for (int y = before.Area.top(); y <= before.Area.bottom(); ++y)
        for (int x = before.Area.left(); x <= before.Area.right(); ++x) {
            const QPoint p(x, y);
            if (std::any_of(skip.begin(), skip.end(), [&](const QRect &r) { return r.contains(p); }))
                continue;
            ++*compared;
            if (before.Image.pixel(p) != after.Image.pixel(p))
                ++changed;
        }
    return changed;
}

} // namespace

class GridRouteWmTest : public GridRouteTest
{
protected:
    // A real click on a cell: the cell editor opens there with its text selected.
    bool RealClickCell(TkdDBGridBase *grid, int record, int column)
    {
        const QModelIndex i = grid->model()->index(record, column);
        if (!testwm::Click(grid->viewport(), grid->visualRect(i).center()))
            return false;
        return WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus(); }, 10000);
    }
    // Alt+E, then C, as xdotool types them; the clipboard as another program reads it.
    QString AltEC()
    {
        EXPECT_TRUE(testwm::Key({QStringLiteral("alt+e")}));
        EXPECT_TRUE(WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000))
            << "the Edit menu did not open";
        EXPECT_TRUE(testwm::Key({QStringLiteral("c")}));
        WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
        testwm::Settle(200);
        return testwm::ClipboardText();
    }
    // The grid is drawn as before while the Edit menu is open, by the keys and by the mouse.
    void ExpectGridDrawnUnderTheMenu(TkdDBGridBase *grid)
    {
        // The window beside the place where the menu drops, so that the menu covers little of it.
        for (QWidget *w = grid; w; w = w->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
                sub->setGeometry(560, 0, 820, 520);
                break;
            }
        for (const bool byMouse : {false, true}) {
            SCOPED_TRACE(byMouse ? "menu opened by the mouse" : "menu opened by Alt+E");
            testwm::Settle(300);
            const TGridPixels before = GrabGrid(grid);
            if (byMouse) {
                QMenuBar *bar = Main->menuBar();
                QAction *edit = MenuBarMenu(QStringLiteral("編集(&E)"))->menuAction();
                ASSERT_TRUE(testwm::Click(bar, bar->actionGeometry(edit).center()));
            } else {
                ASSERT_TRUE(testwm::Key({QStringLiteral("alt+e")}));
            }
            QMenu *menu = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 10000));
            testwm::Settle(500);
            const TGridPixels during = GrabGrid(grid);
            QList<QRect> skip{menu->frameGeometry().adjusted(-8, -8, 8, 8)};
            if (TkdInplaceEditor *e = grid->InplaceEditor())
                skip << QRect(e->mapToGlobal(QPoint(0, 0)), e->size()).adjusted(-2, -2, 2, 2);
            int compared = 0;
            const int changed = ChangedPixels(before, during, skip, &compared);
            EXPECT_GT(compared, 2000) << "the menu covers the grid";
            EXPECT_EQ(changed, 0) << "of " << compared << " pixels of the grid outside the menu";
            testwm::Key({QStringLiteral("Escape")});
            if (QApplication::activePopupWidget())
                testwm::Key({QStringLiteral("Escape")});
            WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
            testwm::Settle(200);
        }
    }
};

TEST_F(GridRouteWmTest, AltEThenCCopiesFromTheDataPageUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1500, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    testwm::Settle(300);

    // The cell editor open on 'two' with its text selected: the selected text goes.
    ASSERT_TRUE(RealClickCell(grid, 1, 1));
    ASSERT_TRUE(grid->InplaceEditor()->Edit()->hasSelectedText());
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(), QStringLiteral("two"));
    // The cell editor keeps its selection through the menu and has the focus again.
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->Edit()->selectedText(), QStringLiteral("two"));
    EXPECT_TRUE(WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus(); }, 5000));

    // The grid is drawn while the menu is open.
    ExpectGridDrawnUnderTheMenu(grid);

    // A changed cell: walking the menu bar is no leave of the grid, the record is not posted
    // and the change stays in the cell editor.
    ASSERT_TRUE(RealClickCell(grid, 0, 1));
    ASSERT_TRUE(testwm::Key({QStringLiteral("u"), QStringLiteral("n"), QStringLiteral("o")}));
    ASSERT_TRUE(WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Text() == QStringLiteral("uno"); }, 5000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+e")}));
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10000));
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    testwm::Key({QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus(); }, 10000));
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    EXPECT_EQ(grid->InplaceEditor()->Text(), QStringLiteral("uno"));
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));
    testwm::Key({QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet()->state() == db::DataSet::State::Browse; }, 5000));

    // Two records marked in the indicator column: they go as records.
    QHeaderView *h = grid->verticalHeader();
    auto indicator = [&](int record) {
        return QPoint(h->width() / 2, h->sectionViewportPosition(record) + h->sectionSize(record) / 2);
    };
    ASSERT_TRUE(testwm::Click(h->viewport(), indicator(0)));
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    ASSERT_TRUE(testwm::Click(h->viewport(), indicator(1)));
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    ASSERT_TRUE(WaitFor([grid] { return grid->SelectedRecords().Count() == 2; }, 5000));
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(), QStringLiteral("1\tone\r\n2\ttwo\r\n"));
    EXPECT_EQ(grid->SelectedRecords().Count(), 2);
    ExpectGridDrawnUnderTheMenu(grid);
}

TEST_F(GridRouteWmTest, AltEThenCCopiesFromTheResultGridUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1500, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    Key(Qt::Key_S, Qt::ControlModifier);
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setFocus();
    QTest::keyClicks(sql->txtSQL, QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    Key(Qt::Key_F9);
    TkdDBGridBase *grid = sql->fraData->Frame()->grdData1();
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet() && grid->DataSet()->isActive(); }, 5000));
    testwm::Settle(300);

    // A click on the cell 'three', then Alt+E, C: its value goes.
    const QModelIndex cell = grid->model()->index(2, 1);
    ASSERT_TRUE(testwm::Click(grid->viewport(), grid->visualRect(cell).center()));
    ASSERT_TRUE(WaitFor([grid] { return grid->hasFocus() || (grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus()); }, 10000));
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(), QStringLiteral("three"));

    ExpectGridDrawnUnderTheMenu(grid);

    // A record marked: it goes as a record.
    QHeaderView *h = grid->verticalHeader();
    ASSERT_TRUE(testwm::Click(h->viewport(), QPoint(h->width() / 2, h->sectionViewportPosition(0) + h->sectionSize(0) / 2)));
    ASSERT_TRUE(WaitFor([grid] { return grid->SelectedRecords().Count() == 1; }, 5000));
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(), QStringLiteral("1\tone"));
}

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

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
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

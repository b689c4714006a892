// The Edit menu and the keys on the data grids of a table's data page and of the SQL window's
// results, on the real program against the sandbox server: copy, paste, select all and delete
// of records, with and without the cell editor open, and Esc in a changed record.
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "frames/memo_dialog.h"
#include "controls/kdmemo.h"
#include "sqltools/fsql.h"
#include "support/modal.h"
#include "support/commit_cut_relay.h"
#include "support/private_server.h"
#include "support/screen_pixels.h"
#include "support/testdb_program.h"
#include "support/modal.h"
#include "support/wm_session.h"
#include "browser/flogon.h"
#include "controls/kdhooks.h"
#include "core/kdcallwait.h"
#include "core/kdsub_start.h"
#include "main/program_windows.h"
#include "support/test_child.h"
#include "support/testdb_layer.h"

#include <QClipboard>
#include <QDir>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QProcess>
#include <QPushButton>
#include <QPointer>
#include <functional>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    TfraData *OpenData(const QString &ATable = QStringLiteral("items"))
    {
        if (!ClickTreeNode(45) || !ClickListRow(ATable))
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
        if (!frame || !WaitFor([frame] { return frame->qryData()->isActive(); }, 30000)) {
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
    // An SQL window (Ctrl+S) of the current connection that ran `text` (F9); its result grid
    // once the result is open (nullptr, with a failure, otherwise).
    TkdDBGridBase *RunInSqlWindow(const QString &text)
    {
        QApplication::setActiveWindow(Main);
        Flush();
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        if (!sql) {
            ADD_FAILURE() << "no SQL window " << Boxes.join(QLatin1Char('|')).toStdString();
            return nullptr;
        }
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        Flush();
        QTest::keyClicks(sql->txtSQL, text);
        Key(Qt::Key_F9);
        TkdDBGridBase *grid = sql->fraData->Frame()->grdData1();
        if (!WaitFor([grid] { return grid->DataSet() && grid->DataSet()->isActive(); }, 30000)) {
            ADD_FAILURE() << "no result " << Boxes.join(QLatin1Char('|')).toStdString();
            return nullptr;
        }
        return grid;
    }
    // Text typed over a cell's whole text, in the cell editor the click opened.
    void TypeInCell(TkdDBGridBase *grid, int record, int column, const QString &text)
    {
        ClickCell(grid, record, column);
        ASSERT_NE(grid->InplaceEditor(), nullptr);
        grid->InplaceEditor()->Edit()->setFocus();
        grid->InplaceEditor()->Edit()->selectAll();
        QTest::keyClicks(grid->InplaceEditor()->Edit(), text);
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
    QString Rows(const QString &ATable = QStringLiteral("items"))
    {
        return scalar(QStringLiteral("SELECT string_agg(coalesce(id::text, '-') || ':' || coalesce(name, '-'), ',' "
                                     "ORDER BY id, name) FROM %1.%2")
                          .arg(schema(), ATable));
    }
    // Text typed into the first record's name after the grid's session was lost, then a move
    // off the record: each says the loss in one box, and the cell and the record keep the typed
    // value. The first box is returned.
    QString TypeAfterTheLoss(TkdDBGridBase *grid, const QString &typed)
    {
        Boxes.clear();
        TypeInCell(grid, 0, 1, typed);
        if (Boxes.size() != 1) {
            ADD_FAILURE() << Boxes.join(QStringLiteral("\n----\n")).toStdString();
            return QString();
        }
        const QString first = Boxes.first();
        EXPECT_TRUE(first.startsWith(QStringLiteral("データベースとの接続が切断されています。再接続してください。\n")))
            << first.toStdString();
        EXPECT_NE(grid->InplaceEditor(), nullptr);
        if (grid->InplaceEditor())
            EXPECT_EQ(grid->InplaceEditor()->Edit()->text(), typed);
        EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
        EXPECT_EQ(grid->DataSet()->field(1).asString(), typed);

        Boxes.clear();
        Key(Qt::Key_Down);
        EXPECT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        if (!Boxes.isEmpty())
            EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("データベースとの接続が切断されています。")))
                << Boxes.first().toStdString();
        EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
        EXPECT_EQ(grid->DataSet()->field(1).asString(), typed);
        return first;
    }
    // After the connection window was closed: logged on again, the table's data page takes
    // `typed` into the first record's name and stores it without a word.
    void StoreAfterLoggingOnAgain(const QString &typed, const QString &table = QStringLiteral("items"))
    {
        LogOnAgain();
        ASSERT_NE(Conn, nullptr);
        TfraData *frame = OpenData(table);
        ASSERT_NE(frame, nullptr);
        Boxes.clear();
        TypeInCell(frame->grdData1(), 0, 1, typed);
        Key(Qt::Key_Down);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    }
    // An item of the record menu (a right click in the indicator column on `record`), as the
    // user picks it.
    void RecordMenuItem(TfraData *frame, TkdDBGridBase *grid, int record, const QString &item)
    {
        QHeaderView *h = grid->verticalHeader();
        const QPoint at(h->width() / 2, h->sectionViewportPosition(record) + h->sectionSize(record) / 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, h->viewport()->mapToGlobal(at));
        QApplication::sendEvent(h->viewport(), &e);
        Flush();
        auto *menu = frame->findChild<QMenu *>(QStringLiteral("popRecord"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible()) << "no record menu on record " << record;
        QAction *a = menu->findChild<QAction *>(item);
        ASSERT_NE(a, nullptr) << item.toStdString();
        menu->hide();
        a->trigger();
        Flush();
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

// A value longer than the cell editor holds (300,003 characters, 900,003 bytes) shows its
// beginning in its cell. The cell editor, opened on it by a click or by Return in the cell
// beside it, holds its first TkdDataSetModel::MaxEditChars characters read-only, and the status
// bar says the value is larger and how to open it whole: a letter typed there changes nothing,
// Ctrl+C copies the whole value, and the ellipsis ("…") opens the whole value in the text
// editor window, from which a change is stored whole. Before, the editor was given the whole
// value (a value of 100 MB made every paint take seconds, also after Esc), and before that a
// cut value was stored.
TEST_F(GridRouteTest, ALongValueShowsItsBeginningInTheCellEditorAndOpensWholeInTheTextWindow)
{
    exec(QStringLiteral("UPDATE %1.items SET name = repeat('長い', 150000) || 'end' WHERE id = 2").arg(schema()));
    QString whole;
    for (int i = 0; i < 150000; ++i)
        whole += QStringLiteral("長い");
    whole += QStringLiteral("end");
    const QString digest = QStringLiteral("SELECT md5(name) FROM %1.items WHERE id = 2").arg(schema());
    const QString before = scalar(digest);
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    int record = -1;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data().toString() == QLatin1String("2"))
            record = r;
    ASSERT_GE(record, 0);
    const QString beginning = whole.left(TkdDataSetModel::MaxDisplayChars) + QChar(0x2026);
    EXPECT_EQ(grid->model()->index(record, 1).data().toString(), beginning);
    const QString said = TkdDBGridBase::BeginningShownText(900003, true);

    struct Route {
        const char *name;
        std::function<void()> open;
    };
    const Route routes[] = {
        {"a click on the cell", [&] { ClickCell(grid, record, 1); }},
        {"Return in the cell beside it",
         [&] {
             ClickCell(grid, record, 0);
             Key(Qt::Key_Return);
         }},
    };
    for (const Route &r : routes) {
        Boxes.clear();
        r.open();
        ASSERT_NE(grid->InplaceEditor(), nullptr) << r.name;
        EXPECT_EQ(grid->InplaceEditor()->EditCol(), 1) << r.name;
        EXPECT_TRUE(grid->EditorHoldsBeginning()) << r.name;
        EXPECT_EQ(grid->InplaceEditor()->Edit()->text(), whole.left(TkdDataSetModel::MaxEditChars)) << r.name;
        EXPECT_TRUE(grid->InplaceEditor()->Edit()->isReadOnly()) << r.name;
        EXPECT_EQ(Main->StatusText(2), said) << r.name;

        // Typing changes nothing; Ctrl+C copies the whole value.
        grid->InplaceEditor()->Edit()->setFocus();
        QTest::keyClicks(grid->InplaceEditor()->Edit(), QStringLiteral("x"));
        Flush();
        EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse) << r.name;
        grid->InplaceEditor()->Edit()->selectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        Key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == whole) << r.name;
        Key(Qt::Key_Escape);
        Key(Qt::Key_Down);
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << r.name << ": " << Boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(scalar(digest), before) << r.name;
        Key(Qt::Key_Up);
        Flush();
    }

    // The ellipsis opens the whole value; a change made there is stored whole.
    ClickCell(grid, record, 1);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    ASSERT_TRUE(grid->EditorHoldsBeginning());
    QString shown;
    TfrmMemo::ShowHook() = [&](TfrmMemo *m) {
        shown = m->txtComment()->text();
        m->txtComment()->append(QStringLiteral("!"));
        m->btnOk()->click();
    };
    struct THook {
        ~THook() { TfrmMemo::ShowHook() = nullptr; }
    } hook;
    ASSERT_TRUE(grid->InplaceEditor()->Button()->isVisible());
    QTest::mouseClick(grid->InplaceEditor()->Button(), Qt::LeftButton);
    Flush();
    EXPECT_TRUE(shown == whole) << shown.size();
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    EXPECT_EQ(grid->DataSet()->field(1).asString().size(), whole.size() + 1);
    // The main window active again, as the window manager makes it once the dialog is gone
    // (the offscreen platform leaves no window active), the focus where EditCell put it.
    QApplication::setActiveWindow(Main);
    grid->setFocus();
    Flush();
    Key(Qt::Key_Down);
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(digest), scalar(QStringLiteral("SELECT md5(repeat('長い', 150000) || 'end!')")));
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
    TkdDBGridBase *grid = RunInSqlWindow(QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    ASSERT_NE(grid, nullptr);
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

// レコードの貼り付け on a new record made with "+" (レコードの挿入) that nobody typed into: the
// new record is taken back and the pasted lines take its place. It was posted first, so a
// table without a key got a row of NULLs beside the pasted one, and a table with a key refused
// the paste. Pasted onto an existing record, the lines go in beside it and it stays as it is.
TEST_F(GridRouteTest, APasteOntoAnUntouchedNewRowStoresThePastedRowsAlone)
{
    exec(QStringLiteral("CREATE TABLE %1.loose (id int, name text)").arg(schema()));
    exec(QStringLiteral("INSERT INTO %1.loose VALUES (1, 'one'), (2, 'two'), (3, 'three')").arg(schema()));
    struct Case {
        const char *table;
        bool copyRecord;    // the clipboard from レコードのコピー on record 2, or lines copied elsewhere
        bool ontoNewRecord; // "+" first, or the paste onto record 1 as it stands
        const char *rows;   // the server's rows afterwards
    };
    const Case cases[] = {
        {"loose", true, true, "1:one,2:two,2:two,3:three"},
        {"loose", true, false, "1:one,2:two,2:two,2:two,3:three"},
        {"items", false, true, "1:one,2:two,3:three,7:seven,8:eight"},
        {"items", false, false, "1:one,2:two,3:three,7:seven,8:eight,9:nine"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.table) + (k.ontoNewRecord ? ", onto a new record" : ", onto record 1"));
        const QString table = QLatin1String(k.table);
        TfraData *frame = OpenData(table);
        ASSERT_NE(frame, nullptr);
        TkdDBGridBase *grid = frame->grdData1();
        grid->setFocus();
        Flush();
        if (k.copyRecord) {
            ClickIndicator(grid, 1);
            RecordMenuItem(frame, grid, 1, QStringLiteral("mnuCopy"));
            ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("2\ttwo"));
        } else {
            QGuiApplication::clipboard()->setText(k.ontoNewRecord ? QStringLiteral("7\tseven\r\n8\teight\r\n")
                                                                  : QStringLiteral("9\tnine\r\n"));
        }
        int target = 0;
        if (k.ontoNewRecord) {
            frame->Button(QStringLiteral("btnIns"))->click();
            Flush();
            ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Insert);
            target = grid->DataSet()->recNo() - 1;
        }
        Boxes.clear();
        RecordMenuItem(frame, grid, target, QStringLiteral("mnuPaste"));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse);
        EXPECT_EQ(Rows(table), QLatin1String(k.rows));
        // Moving on posts nothing more.
        grid->setFocus();
        Key(Qt::Key_Down);
        Key(Qt::Key_Up);
        EXPECT_EQ(Rows(table), QLatin1String(k.rows));
        if (auto *window = qobject_cast<TfrmTable *>(ActiveWindow()))
            window->CloseWindow();
        Flush();
    }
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
    auto type = [&](int record, int column, const QString &text) { TypeInCell(grid, record, column, text); };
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
    // The data page of "items" open in the main window, made large and active under the
    // window manager; its grid, or null when the page did not open.
    TkdDBGridBase *OpenDataGridUnderTheWindowManager()
    {
        Main->resize(1500, 900);
        if (!testwm::Activate(Main))
            return nullptr;
        TfraData *frame = OpenData();
        if (!frame)
            return nullptr;
        testwm::Settle(300);
        return frame->grdData1();
    }
    // A real click on a cell: the cell editor opens there with its text selected.
    bool RealClickCell(TkdDBGridBase *grid, int record, int column)
    {
        const QModelIndex i = grid->model()->index(record, column);
        if (!testwm::Click(grid->viewport(), grid->visualRect(i).center()))
            return false;
        return WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus(); }, 10000);
    }
    // The Edit menu opened by Alt+E (or, with byMouse, by a click on its title), then C, as
    // xdotool types them; the clipboard as another program reads it.
    QString AltEC(bool byMouse = false)
    {
        if (byMouse) {
            QMenuBar *bar = Main->menuBar();
            EXPECT_TRUE(testwm::Click(bar, bar->actionGeometry(MenuBarMenu(QStringLiteral("編集(&E)"))->menuAction()).center()));
        } else {
            EXPECT_TRUE(testwm::Key({QStringLiteral("alt+e")}));
        }
        EXPECT_TRUE(WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000))
            << "the Edit menu did not open";
        EXPECT_TRUE(testwm::Key({QStringLiteral("c")}));
        WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 10000);
        testwm::Settle(200);
        return testwm::ClipboardText();
    }
    // The grid is drawn as before while the Edit menu is open, by the keys (unless a button of
    // the grid's window claims Alt+E) and by the mouse.
    void ExpectGridDrawnUnderTheMenu(TkdDBGridBase *grid, bool byKeys = true)
    {
        // The window beside the place where the menu drops, so that the menu covers little of it.
        for (QWidget *w = grid; w; w = w->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
                sub->setGeometry(560, 0, 820, 520);
                break;
            }
        for (const bool byMouse : {false, true}) {
            if (!byMouse && !byKeys)
                continue;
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
    TkdDBGridBase *grid = OpenDataGridUnderTheWindowManager();
    ASSERT_NE(grid, nullptr);

    // The cell editor open on 'two' with its text selected: the selected text goes.
    ASSERT_TRUE(RealClickCell(grid, 1, 1));
    ASSERT_TRUE(grid->InplaceEditor()->Edit()->hasSelectedText());
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(), QStringLiteral("two"));
    // The cell editor keeps its selection through the menu and has the focus again.
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_EQ(grid->InplaceEditor()->Edit()->selectedText(), QStringLiteral("two"));
    EXPECT_TRUE(WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus(); }, 30000));

    // The grid is drawn while the menu is open.
    ExpectGridDrawnUnderTheMenu(grid);

    // A changed cell: walking the menu bar is no leave of the grid, the record is not posted
    // and the change stays in the cell editor.
    ASSERT_TRUE(RealClickCell(grid, 0, 1));
    ASSERT_TRUE(testwm::Key({QStringLiteral("u"), QStringLiteral("n"), QStringLiteral("o")}));
    ASSERT_TRUE(WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Text() == QStringLiteral("uno"); }, 30000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+e")}));
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10000));
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    testwm::Key({QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([grid] { return grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus(); }, 10000));
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    EXPECT_EQ(grid->InplaceEditor()->Text(), QStringLiteral("uno"));
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));
    testwm::Key({QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet()->state() == db::DataSet::State::Browse; }, 30000));

    // Two records marked in the indicator column: they go as records.
    QHeaderView *h = grid->verticalHeader();
    auto indicator = [&](int record) {
        return QPoint(h->width() / 2, h->sectionViewportPosition(record) + h->sectionSize(record) / 2);
    };
    ASSERT_TRUE(testwm::Click(h->viewport(), indicator(0)));
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    ASSERT_TRUE(testwm::Click(h->viewport(), indicator(1)));
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
    ASSERT_TRUE(WaitFor([grid] { return grid->SelectedRecords().Count() == 2; }, 30000));
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(), QStringLiteral("1\tone\r\n2\ttwo\r\n"));
    EXPECT_EQ(grid->SelectedRecords().Count(), 2);
    ExpectGridDrawnUnderTheMenu(grid);
}

// The keys of the cell editor while its text is selected act as in every text box: End puts
// the caret after the text (the selection goes, the cell stays), Ctrl+V replaces the selected
// text with the clipboard's, and Right with the whole text selected in the last column (no
// cell to go to) ends the selection at the text's end; Left with a cell before it still goes
// there. Real keys under a window manager. Before, End and Right did nothing there.
TEST_F(GridRouteWmTest, TheCellEditorsKeysActAsInATextBoxUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    TkdDBGridBase *grid = OpenDataGridUnderTheWindowManager();
    ASSERT_NE(grid, nullptr);

    // The click opens the editor on 'two' with its text selected.
    ASSERT_TRUE(RealClickCell(grid, 1, 1));
    TkdInplaceEditor *editor = grid->InplaceEditor();
    QLineEdit *edit = editor->Edit();
    ASSERT_EQ(edit->selectedText(), QStringLiteral("two"));
    const int column = editor->EditCol();
    ASSERT_TRUE(testwm::Key({QStringLiteral("End")}));
    EXPECT_TRUE(WaitFor([edit] { return !edit->hasSelectedText() && edit->cursorPosition() == 3; }, 30000))
        << "selected '" << edit->selectedText().toStdString() << "', caret at " << edit->cursorPosition();
    EXPECT_EQ(grid->InplaceEditor(), editor);
    EXPECT_EQ(editor->EditCol(), column) << "End left the cell";
    EXPECT_EQ(grid->CurrentRecord(), 1);

    // Selected again with the keys, then pasted over.
    ASSERT_TRUE(testwm::Key({QStringLiteral("shift+Home")}));
    ASSERT_TRUE(WaitFor([edit] { return edit->selectedText() == QStringLiteral("two"); }, 30000));
    QGuiApplication::clipboard()->setText(QStringLiteral("zwei"));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(WaitFor([edit] { return edit->text() == QStringLiteral("zwei"); }, 30000)) << edit->text().toStdString();

    // Another cell, opened by the click with its text selected: Ctrl+V replaces that text.
    testwm::Key({QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet()->state() == db::DataSet::State::Browse; }, 30000));
    ASSERT_TRUE(RealClickCell(grid, 0, 1));
    editor = grid->InplaceEditor();
    edit = editor->Edit();
    ASSERT_EQ(edit->selectedText(), QStringLiteral("one"));
    QGuiApplication::clipboard()->setText(QStringLiteral("eins"));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(WaitFor([edit] { return edit->text() == QStringLiteral("eins"); }, 30000)) << edit->text().toStdString();

    // The whole text selected in the last column, where there is no cell to go to: Right ends
    // the selection at the text's end, as in a text box.
    ASSERT_TRUE(testwm::Key({QStringLiteral("shift+Home")}));
    ASSERT_TRUE(WaitFor([edit] { return edit->selectedText() == QStringLiteral("eins"); }, 30000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("Right")}));
    EXPECT_TRUE(WaitFor([edit] { return !edit->hasSelectedText() && edit->cursorPosition() == 4; }, 30000))
        << "selected '" << edit->selectedText().toStdString() << "', caret at " << edit->cursorPosition();
    EXPECT_EQ(grid->InplaceEditor(), editor);
    EXPECT_EQ(editor->EditCol(), column);
    // Where there is a cell to go to, the whole text selected, Left goes there.
    ASSERT_TRUE(testwm::Key({QStringLiteral("shift+Home"), QStringLiteral("Left")}));
    EXPECT_TRUE(WaitFor([grid, column] { return grid->InplaceEditor() && grid->InplaceEditor()->EditCol() == column - 1; }, 30000));
    SaveScreenPicture(QStringLiteral("cell-editor-keys.png"));
    testwm::Key({QStringLiteral("Escape"), QStringLiteral("Escape")});
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet()->state() == db::DataSet::State::Browse; }, 30000));
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));
}

// In the SQL window Alt+E is its 実行(E) (docs/controls.md, "Keys the buttons show"): the Edit
// menu is opened with the mouse there.
TEST_F(GridRouteWmTest, EditCopyCopiesFromTheResultGridUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1500, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    TkdDBGridBase *grid = RunInSqlWindow(QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    ASSERT_NE(grid, nullptr);
    testwm::Settle(300);

    // A click on the cell 'three', then 編集, C: its value goes.
    const QModelIndex cell = grid->model()->index(2, 1);
    ASSERT_TRUE(testwm::Click(grid->viewport(), grid->visualRect(cell).center()));
    ASSERT_TRUE(WaitFor([grid] { return grid->hasFocus() || (grid->InplaceEditor() && grid->InplaceEditor()->Edit()->hasFocus()); }, 10000));
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(true), QStringLiteral("three"));

    ExpectGridDrawnUnderTheMenu(grid, false);

    // A record marked: it goes as a record.
    QHeaderView *h = grid->verticalHeader();
    ASSERT_TRUE(testwm::Click(h->viewport(), QPoint(h->width() / 2, h->sectionViewportPosition(0) + h->sectionSize(0) / 2)));
    ASSERT_TRUE(WaitFor([grid] { return grid->SelectedRecords().Count() == 1; }, 30000));
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    EXPECT_EQ(AltEC(true), QStringLiteral("1\tone"));
}

// ---------------------------------------------------------------------------------------------
// A session lost in manual-commit mode, under a window manager with the real boxes and the real
// keys of the X server (the test's answering hook off while the boxes stand).

class LostSessionWmTest : public GridRouteWmTest
{
protected:
    // Counts the presses of a key that reach the program, whichever window takes them.
    struct TKeysTaken : QObject {
        int Key;
        int Count = 0;
        explicit TKeysTaken(int AKey) : Key(AKey) { qApp->installEventFilter(this); }
        bool eventFilter(QObject *Watched, QEvent *Event) override
        {
            // Once per press: a key press goes first to the window's own window handle.
            if (Event->type() == QEvent::KeyPress && Watched->isWindowType()
                && static_cast<QKeyEvent *>(Event)->key() == Key && !static_cast<QKeyEvent *>(Event)->isAutoRepeat())
                ++Count;
            return false;
        }
    };
    void SetOptions(TkdOption &o) override { o.UpdateToCommit = false; }
    // Logs off with 接続解除, answering No to keeping what was typed: whether every connection
    // window has closed.
    bool LogOffLettingGo()
    {
        OnBox = [this](MessageBoxRequest &r) { Answers = {r.text.contains(QStringLiteral("保存しますか")) ? IDNO : IDOK}; };
        const bool ran = Command(QStringLiteral("actDBLogoff"));
        const bool closed = ran && WaitFor([this] { return Main->Connections().isEmpty(); });
        EXPECT_TRUE(closed) << Boxes.join(u'|').toStdString();
        OnBox = nullptr;
        Answers.clear();
        Conn = nullptr;
        return closed;
    }
    struct TBoxes {
        QStringList Texts;     // each box, in the order they stood
        bool Stuck = false;    // a box that took no Return
    };
    // Runs `act` with the real boxes: each box that stands gets one Return from the X server once
    // it is the active window (and first, when `typed` is set, those keys); the boxes are
    // followed until none has come for two seconds.
    TBoxes WithRealBoxes(const std::function<void()> &act, const QStringList &typed = {})
    {
        TBoxes out;
        const MessageBoxHook hook = SetMessageBoxHook({});
        QPointer<QWidget> answered;
        QElapsedTimer quiet;
        quiet.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget *box = QApplication::activeModalWidget();
            if (!box) {
                return;
            }
            quiet.restart();
            if (box == answered || QApplication::activeWindow() != box)
                return;
            answered = box;
            QString text;
            for (const QLabel *l : box->findChildren<QLabel *>())
                text += l->text();
            out.Texts << text;
            for (const QString &key : typed)
                testwm::XdotoolNow({QStringLiteral("key"), key});
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("Return")});
        });
        poll.start(10);
        act();
        // Done once no box has stood for two seconds.
        quiet.restart();
        out.Stuck = !WaitFor([&] { return !QApplication::activeModalWidget() && quiet.elapsed() > 2000; }, 60000);
        poll.stop();
        SetMessageBoxHook(hook);
        return out;
    }
};

// After the session was lost, a statement run (F9) from the SQL window's result grid while a record
// there was being changed gives one box, which one Return closes; further Returns in the window
// raise none, and the data page shows the server's rows again. Before, the statement's failure
// moved the focus to the text, the grid took that for a leave and posted its record, and the
// post's loss box came before the statement's: each Return on the SQL window's error box opened
// one more box. Also with Return pressed twice on each box.
TEST_F(LostSessionWmTest, EachLossBoxOfTheSqlWindowTakesOneReturnAndNoReturnOpensAnother)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    struct Case {
        const char *statement; // run by F9 from the result grid after the loss
        bool twice;            // Return pressed twice on each box, as a hasty user does
        bool resultStays;      // the result with the record being changed stays standing
    };
    const Case cases[] = {
        // A query's result takes the place of the one before: that one is let go.
        {"SELECT id, name FROM items ORDER BY id", false, false},
        // A change has no result of its own: the one shown stays.
        {"UPDATE items SET name = name WHERE false", false, true},
        {"UPDATE items SET name = name WHERE false", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.statement) + (c.twice ? ", Return twice" : ""));
        if (!Conn)
            LogOnAgain();
        ASSERT_NE(Conn, nullptr);
        TkdDBGridBase *page = OpenDataGridUnderTheWindowManager();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(RealClickCell(page, 0, 1));
        ASSERT_TRUE(testwm::Key({QStringLiteral("u"), QStringLiteral("n"), QStringLiteral("o"), QStringLiteral("Down")}));
        ASSERT_TRUE(WaitFor([page] { return page->DataSet()->state() == db::DataSet::State::Browse; }, 10000));

        TkdDBGridBase *result = RunInSqlWindow(QStringLiteral("SELECT id, name FROM items ORDER BY id"));
        ASSERT_NE(result, nullptr);
        auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
        ASSERT_NE(sql, nullptr);
        testwm::Settle(300);
        ASSERT_TRUE(RealClickCell(result, 1, 1));
        ASSERT_TRUE(testwm::Key({QStringLiteral("d"), QStringLiteral("o"), QStringLiteral("s")}));
        ASSERT_TRUE(WaitFor([result] { return result->DataSet()->state() == db::DataSet::State::Edit; }, 10000));
        sql->txtSQL->setText(QString::fromUtf8(c.statement));

        exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
        TKeysTaken returns(Qt::Key_Return);
        // The statement (F9 from the result grid): its boxes, each closed by Return.
        const TBoxes boxes = WithRealBoxes([&] { ASSERT_TRUE(testwm::Key({QStringLiteral("F9")})); },
                                           c.twice ? QStringList{QStringLiteral("Return")} : QStringList{});
        EXPECT_FALSE(boxes.Stuck);
        ASSERT_FALSE(boxes.Texts.isEmpty());
        EXPECT_EQ(boxes.Texts.size(), 1) << "one failure, one box: " << boxes.Texts.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_TRUE(boxes.Texts.first().contains(QStringLiteral("データベースとの接続が切断されています。")))
            << boxes.Texts.first().toStdString();
        // After a change the result stays standing and keeps the record being changed as it
        // was typed; a query let it go for its own.
        ASSERT_EQ(sql->fraData->Frame()->grdData1(), result);
        ASSERT_EQ(result->DataSet()->isActive(), c.resultStays);
        if (c.resultStays) {
            EXPECT_EQ(result->DataSet()->state(), db::DataSet::State::Edit);
            EXPECT_EQ(result->DataSet()->field(1).asString(), QStringLiteral("dos"));
        }
        // Then Return three times in the window, each waited for until the program has taken
        // it: no box.
        const TBoxes more = WithRealBoxes([&] {
            for (int i = 0; i < 3; ++i) {
                const int before = returns.Count;
                ASSERT_TRUE(testwm::Key({QStringLiteral("Return")}));
                ASSERT_TRUE(WaitFor([&] { return returns.Count > before; }, 10000)) << "the Return did not reach the program";
            }
        });
        EXPECT_FALSE(more.Stuck);
        EXPECT_TRUE(more.Texts.isEmpty()) << more.Texts.join(QStringLiteral("\n----\n")).toStdString();
        // The data page shows the server's rows again.
        EXPECT_TRUE(WaitFor([page] { return page->DataSet()->displayText(0, 1) == QStringLiteral("one"); }, 10000));

        // Logged off: the typed record and the SQL text are let go.
        ASSERT_TRUE(LogOffLettingGo());
    }
}

// After the session was lost, a statement run with F9 from the SQL text gives its box; the Returns
// of a hasty user (one more on the box, then three in the text) never type over the statement:
// the failed statement is left unselected, the caret at its start. Before, the statement was
// left selected, and each further Return replaced it (Ctrl+Z brought it back).
TEST_F(LostSessionWmTest, ReturnsAfterTheLossBoxNeverTypeOverTheFailedStatement)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1500, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_NE(RunInSqlWindow(QStringLiteral("SELECT 1")), nullptr);
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    const QString statement = QStringLiteral("SELECT id, name\nFROM items\nORDER BY id");
    sql->txtSQL->setText(statement);
    ASSERT_TRUE(testwm::Click(sql->txtSQL->viewport(), QPoint(30, 8)));
    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->hasFocus() && sql->txtSQL->isActiveWindow(); }, 10000));

    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
    TKeysTaken returns(Qt::Key_Return);
    const TBoxes boxes = WithRealBoxes([&] { ASSERT_TRUE(testwm::Key({QStringLiteral("F9")})); }, {QStringLiteral("Return")});
    EXPECT_FALSE(boxes.Stuck);
    ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(boxes.Texts.first().contains(QStringLiteral("データベースとの接続が切断されています。")));
    EXPECT_FALSE(sql->txtSQL->hasSelectedText()) << sql->txtSQL->selectedText().toStdString();
    ASSERT_TRUE(WaitFor([sql] { return sql->txtSQL->hasFocus(); }, 10000));
    for (int i = 0; i < 3; ++i) {
        const int before = returns.Count;
        ASSERT_TRUE(testwm::Key({QStringLiteral("Return")}));
        ASSERT_TRUE(WaitFor([&] { return returns.Count > before; }, 10000)) << "the Return did not reach the program";
    }
    // The statement is there whole, after whatever lines the Returns made.
    EXPECT_TRUE(sql->txtSQL->text().endsWith(statement)) << sql->txtSQL->text().toStdString();

    // Logged off: the SQL text is let go.
    EXPECT_TRUE(LogOffLettingGo());
}

// Keys typed on as the loss box appears reach nothing (the box has no use for letters, and a
// window the box blocks drops them): once the box is closed, the status bar says how many, as it
// does for keys refused during work. Before, they were gone without a word.
TEST_F(LostSessionWmTest, KeysTypedWhileTheLossBoxStandsAreSaidAfterIt)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    TkdDBGridBase *page = OpenDataGridUnderTheWindowManager();
    ASSERT_NE(page, nullptr);
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
    ASSERT_TRUE(RealClickCell(page, 1, 1));
    ASSERT_TRUE(testwm::Key({QStringLiteral("d"), QStringLiteral("o"), QStringLiteral("s")}));
    Main->SetStatusText(QString());
    // The move off the record posts it: the loss box; "xyz" typed into it, then Return.
    const TBoxes boxes = WithRealBoxes(
        [&] { ASSERT_TRUE(testwm::Key({QStringLiteral("Down")})); },
        {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    EXPECT_FALSE(boxes.Stuck);
    ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(boxes.Texts.first().contains(QStringLiteral("データベースとの接続が切断されています。")));
    const QString said = KeysLostToBoxText(3);
    EXPECT_TRUE(WaitFor([&] { return Main->StatusText(2).contains(said); }, 10000)) << Main->StatusText(2).toStdString();
    // The record keeps what was typed before the box.
    EXPECT_EQ(page->DataSet()->state(), db::DataSet::State::Edit);
    EXPECT_EQ(page->DataSet()->field(1).asString(), QStringLiteral("dos"));
}

// ---------------------------------------------------------------------------------------------
// The nested titles of a data page after a sideways scroll: a composite followed by an array of
// composites, End, then Alt+Left to fold. The header moved its pixels along with the scroll and
// painted only the strip that came into view, so a title spanning several columns showed its
// caption and fold arrow twice, with stale fragments (a click on the stale arrow sorted).

class NestedTitlesRouteTest : public GridRouteTest
{
protected:
    void BeforeLogon() override
    {
        GridRouteTest::BeforeLogon();
        exec(QStringLiteral("CREATE TYPE %1.pt AS (x int, y int)").arg(schema()));
        exec(QStringLiteral("CREATE TYPE %1.tag AS (k text, v text)").arg(schema()));
        QStringList cols{QStringLiteral("id int PRIMARY KEY")};
        for (int i = 1; i <= 8; ++i)
            cols << QStringLiteral("long_column_name_%1 text").arg(i);
        cols << QStringLiteral("loc %1.pt").arg(schema()) << QStringLiteral("tags %1.tag[]").arg(schema());
        exec(QStringLiteral("CREATE TABLE %1.wide (%2)").arg(schema(), cols.join(QStringLiteral(", "))));
        exec(QStringLiteral("INSERT INTO %1.wide (id, loc, tags) VALUES (1, ROW(1,2), "
                            "ARRAY[ROW('a','b')::%1.tag, ROW('c','d')::%1.tag]), (2, NULL, NULL)")
                 .arg(schema()));
    }

    // What the header shows on the screen is what a fresh paint of it draws, and the title
    // owning each point of each title line is the item's own or that of the value it is a part
    // of, with the item's caption.
    void ExpectTitlesRight(TkdDBGridBase *grid, const char *step)
    {
        SCOPED_TRACE(step);
        Flush();
        QHeaderView *h = grid->horizontalHeader();
        QWidget *vp = h->viewport();
        EXPECT_EQ(testpixels::DifferingFromAFreshPaint(vp), 0) << "pixels of the title header differ from a fresh paint";

        // Every shown item in view: from the top line down, the chain of the values it is a
        // part of, then its own title.
        auto *v = dynamic_cast<TkdDBGridV *>(grid);
        ASSERT_NE(v, nullptr);
        for (int item = 0; item < v->ItemCount(); ++item) {
            const int field = v->Columns()[item]->FieldIndex();
            if (!v->Columns()[item]->Showing() || field < 0 || h->isSectionHidden(field)
                || h->sectionViewportPosition(field) + h->sectionSize(field) <= 2
                || h->sectionViewportPosition(field) >= vp->width() - 2)
                continue;
            std::vector<int> chain;
            for (TColumn *c = v->Columns()[item]; c; c = c->ParentColumn())
                chain.insert(chain.begin(), v->Columns().IndexOf(c));
            // Down the title lines at the section's first pixels: each owner once, in order.
            const int x = std::max(0, h->sectionViewportPosition(field)) + 1;
            std::vector<int> owners;
            for (int y = 1; y < vp->height() - 1; ++y) {
                const int owner = grid->TitleItemAt(QPoint(x, y));
                if (owners.empty() || owners.back() != owner)
                    owners.push_back(owner);
            }
            EXPECT_EQ(owners, chain) << "section " << field;
        }
    }
    // The steps of the report, by QTest's keys or, under the window manager, by xdotool's.
    void RunSteps(bool AReal)
    {
        TfraData *frame = OpenData(QStringLiteral("wide"));
        ASSERT_NE(frame, nullptr);
        auto *grid = dynamic_cast<TkdDBGridV *>(frame->grdData1());
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->TitleOffset(), 3) << "tags[1].k is two levels below tags";
        Main->resize(1400, 900);
        for (QWidget *w = grid; w; w = w->parentWidget())
            if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
                sub->setGeometry(0, 0, 800, 520);
                break;
            }
        Flush();
        if (AReal) {
            ASSERT_TRUE(testwm::Activate(Main));
            testwm::Settle(300);
        }
        ClickCell(grid, 0, 1);
        ASSERT_NE(grid->InplaceEditor(), nullptr);
        grid->InplaceEditor()->Edit()->setFocus();
        grid->InplaceEditor()->Edit()->selectAll();
        auto press = [&](int key, Qt::KeyboardModifiers mods, const char *chord) {
            if (AReal) {
                testwm::Key({QString::fromLatin1(chord)});
                testwm::Settle(200);
            } else {
                Key(key, mods);
            }
        };
        const int tags = ItemOf(grid, "tags");
        ExpectTitlesRight(grid, "start");
        // To the last item: Ctrl+Right from the cell editor (End there is the text box's key).
        press(Qt::Key_Right, Qt::ControlModifier, "ctrl+Right");
        ASSERT_GT(grid->horizontalScrollBar()->value(), 0) << "the grid scrolled sideways";
        ExpectTitlesRight(grid, "Ctrl+Right");
        press(Qt::Key_Left, Qt::AltModifier, "alt+Left");
        ExpectTitlesRight(grid, "Alt+Left once");
        press(Qt::Key_Left, Qt::AltModifier, "alt+Left");
        EXPECT_FALSE(grid->Columns()[tags]->Expanded()) << "tags folded";
        ExpectTitlesRight(grid, "Alt+Left twice");
        if (AReal)
            SaveShot(QStringLiteral("nested-titles-folded.png"));
        press(Qt::Key_Right, Qt::AltModifier, "alt+Right");
        EXPECT_TRUE(grid->Columns()[tags]->Expanded()) << "tags expanded again";
        ExpectTitlesRight(grid, "Alt+Right");
        if (AReal)
            SaveShot(QStringLiteral("nested-titles-expanded.png"));
        // The scroll bar moved by steps, then Home.
        QScrollBar *bar = grid->horizontalScrollBar();
        for (int i = 0; i < 4; ++i) {
            bar->setValue(bar->value() - std::max(1, bar->singleStep() * 3));
            if (AReal)
                testwm::Settle(100);
            ExpectTitlesRight(grid, "scroll bar");
        }
        press(Qt::Key_Home, Qt::NoModifier, "Home");
        ExpectTitlesRight(grid, "Home");
    }
    static int ItemOf(TkdDBGridV *AGrid, const char *AName)
    {
        for (int i = 0; i < AGrid->ItemCount(); ++i)
            if (AGrid->Columns()[i]->FieldName() == QLatin1String(AName))
                return i;
        return -1;
    }
    // The screen, to VANTOR_SHOT_DIR when it is set.
    static void SaveShot(const QString &AName)
    {
        const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (!dir.isEmpty())
            testwm::GrabScreen().save(dir + QLatin1Char('/') + AName);
    }
};

TEST_F(NestedTitlesRouteTest, TitlesStayRightAfterEndFoldsExpandsAndScrolls)
{
    RunSteps(false);
}

TEST_F(NestedTitlesRouteTest, TitlesStayRightUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    RunSteps(true);
}

// One failure, one box: a post the server refuses shows its message once, in the server's
// words; the record stays changed for the user to mend or take back.
TEST_F(GridRouteTest, ARefusedPostShowsOneBox)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    TypeInCell(grid, 1, 0, QStringLiteral("1"));
    // Each box takes the focus as a real one does, until it is answered.
    int depth = 0;
    OnBox = [&](MessageBoxRequest &) {
        if (depth > 3)
            return;
        ++depth;
        QMessageBox box(Main);
        box.setText(QStringLiteral("box"));
        box.show();
        QApplication::setActiveWindow(&box);
        box.setFocus();
        Flush();
        box.hide();
        QApplication::setActiveWindow(Main);
        Flush();
        --depth;
    };
    Boxes.clear();
    Key(Qt::Key_Down);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("items_pkey"))) << Boxes.first().toStdString();
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));

    // The same through the data page's next-record button.
    Boxes.clear();
    frame->Button(QStringLiteral("btnNext"))->click();
    Flush();
    EXPECT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
}

// A grid first touched after its session was lost (the server ended it; another test's server
// is not restarted for it): the first key typed into a cell says that the connection is lost,
// in the server's words, the typed value stays in the cell and in the record (the grid is not
// taken for read-only, so typing goes on without another box), a move off the record says the
// loss again, and logging off asks before the value is thrown away. Logged on again, the table
// is editable. Before, the box said "この結果セットは読み取り専用のため、変更できません。", the
// typed keys were gone, and every later try said the same.
TEST_F(GridRouteTest, AGridFirstTouchedAfterTheSessionWasLostSaysSoAndKeepsTheTypedValue)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    const int pid = Conn->dbsMain()->backendPid();
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    ASSERT_TRUE(WaitFor([&] {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == QLatin1String("0");
    }));
    const QString box = TypeAfterTheLoss(grid, QStringLiteral("uno"));
    EXPECT_TRUE(box.contains(QStringLiteral("terminating connection"))) << box.toStdString();

    // データベース切断: the question before the typed value goes; キャンセル keeps it.
    Boxes.clear();
    Answers = {IDCANCEL};
    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    Flush();
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.back().contains(QStringLiteral("編集中のレコードに保存できなかった変更があります。")))
        << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    ASSERT_EQ(Main->Connections().size(), 1);
    EXPECT_EQ(grid->DataSet()->field(1).asString(), QStringLiteral("uno"));
    Answers = {IDOK, IDOK};
    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    ASSERT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); })) << Boxes.join(QLatin1Char('|')).toStdString();
    Conn = nullptr;
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));

    // Logged on again: the table's data page takes the change and stores it.
    StoreAfterLoggingOnAgain(QStringLiteral("uno"));
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three"));
}

// The same table on a server of the test's own, which the test restarts.
class RestartRouteTest : public GridRouteTest
{
protected:
    void BeforeLogon() override
    {
        const QString failed = Server.Start();
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        testdb::ConnPtr c = Server.Connect();
        ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
        testdb::exec(c.get(), QStringLiteral("CREATE SCHEMA %1").arg(schema()));
        for (const char *table : {"items", "others"}) {
            testdb::exec(c.get(), QStringLiteral("CREATE TABLE %1.%2 (id int PRIMARY KEY, name text)").arg(schema(), table));
            testdb::exec(c.get(), QStringLiteral("INSERT INTO %1.%2 VALUES (1, 'one'), (2, 'two'), (3, 'three')").arg(schema(), table));
        }
    }
    QString LogonPort() const override { return Server.Port(); }
    // A table's rows on the test's server, read by a session of their own.
    QString ServerRows(const QString &table)
    {
        testdb::ConnPtr c = Server.Connect();
        return testdb::scalar(c.get(), QStringLiteral("SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM %1.%2")
                                           .arg(schema(), table));
    }
    testdb::PrivateServer Server;
};

// A table's data page open while the server restarts (shut down in "fast" mode, whose server
// processes say why they end, and in "immediate" mode, which cuts the sessions without a
// word): the first key typed into a cell afterwards says that the connection is lost, the
// typed value stays in the cell and in the record, a move off the record says it again, and
// logging off asks before the value is thrown away. Logged on again, the same typing is stored.
// Before, the first key said "この結果セットは読み取り専用のため、変更できません。", the typed keys
// were gone, and every later try said the same.
TEST_F(RestartRouteTest, AGridFirstTouchedAfterTheServerRestartedSaysSoKeepsTheTypedValueAndTakesItOnceLoggedOnAgain)
{
    struct Case {
        const char *mode;
        const char *table; // one of its own, untouched before
        const char *typed;
    };
    const Case cases[] = {
        {"fast", "items", "uno"},
        {"immediate", "others", "eins"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        const QString table = QLatin1String(k.table);
        const QString typed = QLatin1String(k.typed);
        TfraData *frame = OpenData(table);
        ASSERT_NE(frame, nullptr);
        QString log;
        ASSERT_TRUE(Server.Restart(QLatin1String(k.mode), &log)) << log.toStdString();
        TypeAfterTheLoss(frame->grdData1(), typed);
        EXPECT_EQ(ServerRows(table), QStringLiteral("1:one,2:two,3:three"));

        // データベース切断 asks before the typed value goes.
        Boxes.clear();
        Answers = {IDOK, IDOK};
        ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
        ASSERT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); })) << Boxes.join(QLatin1Char('|')).toStdString();
        Conn = nullptr;
        EXPECT_FALSE(Boxes.filter(QStringLiteral("編集中のレコードに保存できなかった変更があります。")).isEmpty())
            << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_EQ(ServerRows(table), QStringLiteral("1:one,2:two,3:three"));

        StoreAfterLoggingOnAgain(typed, table);
        EXPECT_EQ(ServerRows(table), QStringLiteral("1:%1,2:two,3:three").arg(typed));
        if (auto *window = qobject_cast<TfrmTable *>(ActiveWindow()))
            window->CloseWindow();
        Flush();
    }
}

// A value typed into a table's data page while the server was away (restarted in "fast"
// mode) is not thrown away unasked when its window closes: the window's 終了 and its close box
// each ask first, キャンセル keeps the window, the record and the typed value, and OK closes the
// window while the server keeps its row. Before, the window closed at once and the value was
// gone; only logging off or leaving the program asked.
TEST_F(RestartRouteTest, ClosingTheWindowAsksBeforeAValueTypedWhileTheServerWasAwayGoes)
{
    struct Case {
        const char *how; // the window's 終了, or its close box
        const char *table;
        const char *typed;
    };
    const Case cases[] = {
        {"actExit", "items", "uno"},
        {"close box", "others", "eins"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        const QString table = QLatin1String(k.table);
        const QString typed = QLatin1String(k.typed);
        if (!Conn->dbsMain()->isConnected()) {
            // The session the case before lost: logged off and on again.
            Answers = {IDOK, IDOK};
            ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
            ASSERT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); }));
            Conn = nullptr;
            LogOnAgain();
            ASSERT_NE(Conn, nullptr);
        }
        TfraData *frame = OpenData(table);
        ASSERT_NE(frame, nullptr);
        QPointer<TfrmTable> window = qobject_cast<TfrmTable *>(ActiveWindow());
        ASSERT_FALSE(window.isNull());
        TkdDBGridBase *grid = frame->grdData1();
        QString log;
        ASSERT_TRUE(Server.Restart(QStringLiteral("fast"), &log)) << log.toStdString();
        TypeAfterTheLoss(grid, typed);
        const auto close = [&] {
            if (QLatin1String(k.how) == QLatin1String("actExit")) {
                QAction *exit = window->findChild<QAction *>(QStringLiteral("actExit"));
                ASSERT_NE(exit, nullptr);
                exit->trigger();
            } else {
                auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget());
                ASSERT_NE(sub, nullptr);
                sub->close();
            }
            Flush();
        };

        Boxes.clear();
        Answers = {IDCANCEL};
        close();
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_TRUE(Boxes.first().contains(QStringLiteral("編集中のレコードに保存できなかった変更があります。")))
            << Boxes.first().toStdString();
        EXPECT_FALSE(Boxes.first().contains(QStringLiteral("データベース ["))) << "the window's own question";
        ASSERT_FALSE(window.isNull()) << "キャンセル keeps the window";
        EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
        EXPECT_EQ(grid->DataSet()->field(1).asString(), typed);
        EXPECT_EQ(ServerRows(table), QStringLiteral("1:one,2:two,3:three"));

        Boxes.clear();
        Answers = {IDOK};
        close();
        EXPECT_TRUE(WaitFor([&] { return window.isNull(); })) << "OK closes the window";
        EXPECT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_EQ(ServerRows(table), QStringLiteral("1:one,2:two,3:three"));
    }
}

// ---------------------------------------------------------------------------------------------
// A lost session in manual-commit mode: rows posted in the open block are gone with it (the
// server rolled the block back). The message of the loss says so, and the grid shows the
// server's values again.

class LostBlockRouteTest : public GridRouteTest
{
protected:
    void SetOptions(TkdOption &o) override { o.UpdateToCommit = false; }
    // The rows of the data page's grid as it shows them.
    static QString Shown(TkdDBGridBase *grid)
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString() + QLatin1Char(':')
                       + grid->model()->index(r, 1).data().toString();
        return out.join(QLatin1Char(','));
    }
    // What the program's own session reads of the table (its open block included).
    QString RowsInSession()
    {
        db::Query *q = Conn->OpenSQL(QStringLiteral("SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM items"));
        const QString rows = q->field(0).asString();
        q->close();
        return rows;
    }
    QString Committed() const
    {
        return QStringLiteral("現行データベース [ %1 @ %2 ] のトランザクションを COMMIT しました。")
            .arg(testdb::params().user, testdb::params().database);
    }
    // The question asked before a connection with changes in its open block closes.
    QString LeavingQuestion() const
    {
        return QStringLiteral("データベース [ %1 @ %2 ] の\r\nトランザクションにコミットされていない変更があります。\r\n"
                              "コミットしますか？\r\n（「いいえ」を選ぶと、変更はロールバックされます。）")
            .arg(testdb::params().user, testdb::params().database);
    }
    // `text` typed over the SQL window's text, then F9.
    void TypeAndRun(TfrmSQL *sql, const QString &text)
    {
        QApplication::setActiveWindow(Main);
        sql->txtSQL->setFocus();
        sql->txtSQL->selectAll();
        QTest::keyClicks(sql->txtSQL, text);
        Key(Qt::Key_F9);
    }
    // The window of the data page `frame`.
    static TfrmTable *TableWindow(TfraData *frame)
    {
        for (QWidget *w = frame; w; w = w->parentWidget())
            if (auto *t = qobject_cast<TfrmTable *>(w))
                return t;
        return nullptr;
    }
};

TEST_F(LostBlockRouteTest, ALostSessionSaysTheOpenBlockWasRolledBackAndShowsTheServersValues)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    TypeInCell(grid, 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down); // posted in the open block, not committed
    ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse);
    ASSERT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three")) << "not committed";
    ASSERT_EQ(grid->DataSet()->displayText(0, 1), QStringLiteral("uno"));

    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
    // The next action: a change of the next record, posted by moving on.
    Boxes.clear();
    TypeInCell(grid, 1, 1, QStringLiteral("dos"));
    Key(Qt::Key_Down);
    Flush();
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    const QStringList lines = Boxes.first().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3) << Boxes.first().toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("データベースとの接続が切断されています。再接続してください。"));
    EXPECT_EQ(lines.at(1), QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。"
                                          "コミットされていない変更は保存されていません。"));
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("terminating connection"))) << Boxes.first().toStdString();
    // The grid shows the server's values again: the posted record as the server holds it.
    EXPECT_EQ(grid->DataSet()->displayText(0, 1), QStringLiteral("one"));
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("one"));
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));

    // The user logs off the lost connection (its windows close with it) and logs on again
    // (ファイル → ログオン): read again there, the table holds the server's values.
    // The change typed after the loss cannot be posted: Esc takes it back first.
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
    ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse);
    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    Flush();
    ASSERT_TRUE(Main->Connections().isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    Conn = nullptr;
    LogOnAgain();
    ASSERT_NE(Conn, nullptr);
    // Read again there, in an SQL window of the new connection.
    TkdDBGridBase *again = RunInSqlWindow(QStringLiteral("SELECT id, name FROM items ORDER BY id"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(dynamic_cast<TfrmSQL *>(ActiveWindow())->OwnerForm(), static_cast<TkdConnForm *>(Conn));
    EXPECT_EQ(again->model()->index(0, 1).data().toString(), QStringLiteral("one"));
}

// The rows a rollback took back come back once the command that found it has returned, through
// the one queue of work after work: not in the paint before that command's box, nor under the
// box while the grid that raised it is still in the middle of its post. A lost session found by
// the data page's next post (the whole block), and a ROLLBACK TO typed in the SQL window (the rows
// posted after the savepoint; the window's row-count box is the command's box). Before, the rows
// were put back by a call queued on the event loop, in whatever loop ran next, the box's own
// among them.
TEST_F(LostBlockRouteTest, TheRowsOfARolledBackBlockComeBackAfterTheCommandNotUnderItsBox)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    QStringList shownAtTheBox;
    int heldAtTheBox = -1;
    auto watchTheBox = [&] {
        shownAtTheBox.clear();
        heldAtTheBox = -1;
        OnBox = [&](MessageBoxRequest &) {
            shownAtTheBox << Shown(grid);
            heldAtTheBox = HeldWorkItems();
        };
    };

    // A ROLLBACK TO typed in the SQL window.
    QApplication::setActiveWindow(Main);
    Flush();
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    auto run = [&](const QString &text) { TypeAndRun(sql, text); };
    ASSERT_NE(sql, nullptr);
    run(QStringLiteral("SAVEPOINT a"));
    Flush();
    ShowThroughTaskBar(TableWindow(frame));
    TypeInCell(grid, 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    ASSERT_EQ(Shown(grid), QStringLiteral("1:uno,2:two,3:three"));
    ShowThroughTaskBar(sql);
    watchTheBox();
    Boxes.clear();
    run(QStringLiteral("ROLLBACK TO SAVEPOINT a"));
    OnBox = nullptr;
    ASSERT_EQ(shownAtTheBox.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(shownAtTheBox.first(), QStringLiteral("1:uno,2:two,3:three")) << "nothing put back under the box";
    EXPECT_GT(heldAtTheBox, 0) << "the rows wait in the one queue";
    Flush();
    EXPECT_EQ(Shown(grid), QStringLiteral("1:one,2:two,3:three"));

    // A lost session found by the data page's next post.
    ShowThroughTaskBar(TableWindow(frame));
    TypeInCell(grid, 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    ASSERT_EQ(Shown(grid), QStringLiteral("1:uno,2:two,3:three"));
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
    TypeInCell(grid, 1, 1, QStringLiteral("dos"));
    watchTheBox();
    Boxes.clear();
    Key(Qt::Key_Down);
    OnBox = nullptr;
    ASSERT_EQ(shownAtTheBox.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_EQ(shownAtTheBox.first(), QStringLiteral("1:uno,2:dos,3:three")) << "nothing put back under the box";
    EXPECT_GT(heldAtTheBox, 0) << "the rows wait in the one queue";
    Flush();
    EXPECT_EQ(Shown(grid), QStringLiteral("1:one,2:dos,3:three")) << "the typed record keeps its value";
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);
}

// The report of a lost session says that uncommitted changes were lost only when the open block
// had written something that was not taken back: a connection that keeps its block open runs
// every statement in one, and a block that only read, or whose change a rollback to a savepoint
// took back, lost nothing. Each case types its statements into an SQL window (F9), the session
// is ended from outside, and the next statement gives the one box. Before, every loss with the
// block open said that uncommitted changes were not stored.
TEST_F(LostBlockRouteTest, ALostSessionSaysChangesWereLostOnlyWhenTheBlockHadWritten)
{
    const QString changesLost = QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。"
                                               "コミットされていない変更は保存されていません。");
    const QString changesMayBeLost = QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。"
                                                    "コミットされていない変更があった場合、その変更は保存されていません。");
    exec(QStringLiteral("CREATE FUNCTION %1.rename_first() RETURNS int LANGUAGE sql AS "
                        "'UPDATE %1.items SET name = ''uno'' WHERE id = 1 RETURNING id'")
             .arg(schema()));
    struct Case {
        const char *what;
        std::vector<const char *> statements;
        bool lost;
        bool mayBeLost = false; // when not lost for sure: a routine was called, which may have written
    };
    const Case cases[] = {
        {"only read", {"SELECT count(*) FROM items", "SHOW search_path"}, false},
        {"a row changed", {"UPDATE items SET name = 'uno' WHERE id = 1"}, true},
        {"a change taken back by a rollback to a savepoint made before it",
         {"SAVEPOINT a", "UPDATE items SET name = 'uno' WHERE id = 1", "ROLLBACK TO SAVEPOINT a"}, false},
        {"a table made", {"CREATE TABLE made (a int)"}, true},
        {"a change committed, then a read", {"UPDATE items SET name = 'uno' WHERE id = 1", "COMMIT", "SELECT 1"}, false},
        {"a row changed by a WITH under a SELECT",
         {"WITH u AS (UPDATE items SET name = 'uno' WHERE id = 1 RETURNING id) SELECT * FROM u"}, true},
        {"a SELECT of a routine that writes", {"SELECT rename_first()"}, false, true},
        {"a SELECT of a routine taken back by a rollback to a savepoint made before it",
         {"SAVEPOINT a", "SELECT rename_first()", "ROLLBACK TO SAVEPOINT a"}, false},
    };
    for (const Case &c : cases) {
        if (!Conn)
            LogOnAgain();
        ASSERT_NE(Conn, nullptr) << c.what;
        exec(QStringLiteral("UPDATE %1.items SET name = 'one' WHERE id = 1").arg(schema()));
        QApplication::setActiveWindow(Main);
        Flush();
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        ASSERT_NE(sql, nullptr) << c.what;
        auto run = [&](const QString &text) {
            TypeAndRun(sql, text);
            Flush();
        };
        Boxes.clear();
        for (const char *statement : c.statements)
            run(QString::fromUtf8(statement));
        ASSERT_TRUE(Boxes.filter(QStringLiteral("ERROR")).isEmpty()) << c.what << Boxes.join(u'|').toStdString();
        ASSERT_TRUE(Conn->dbsMain()->inTransaction()) << c.what;

        exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
        Boxes.clear();
        run(QStringLiteral("SELECT 2"));
        ASSERT_EQ(Boxes.size(), 1) << c.what << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        const QStringList lines = Boxes.first().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.at(0), QStringLiteral("データベースとの接続が切断されています。再接続してください。")) << c.what;
        EXPECT_EQ(lines.contains(changesLost), c.lost) << c.what << ": " << Boxes.first().toStdString();
        EXPECT_EQ(lines.contains(changesMayBeLost), c.mayBeLost) << c.what << ": " << Boxes.first().toStdString();
        EXPECT_TRUE(Boxes.first().contains(QStringLiteral("terminating connection"))) << c.what << Boxes.first().toStdString();

        // Logged off (the SQL window's text is not kept).
        Answers = {IDNO};
        ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
        ASSERT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); })) << c.what << Boxes.join(u'|').toStdString();
        Answers.clear();
        Conn = nullptr;
    }
}

// An explicit rollback (ファイル → ロールバック with "更新時にコミットする" off) takes back the rows
// posted in the block as the server does: a changed row shows its stored values again, an
// inserted one goes, a deleted one comes back; what an earlier COMMIT stored stays. The
// status bar says what was done, and a new block is open for the next change.
TEST_F(LostBlockRouteTest, ARollbackFromTheFileMenuShowsTheServersValuesAgain)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    auto shown = [grid] { return Shown(grid); };
    // Stored for good by the File menu's COMMIT.
    TypeInCell(grid, 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    ASSERT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three"));
    // The open block: a change, a deletion and an insertion, each posted.
    TypeInCell(grid, 1, 1, QStringLiteral("dos"));
    Key(Qt::Key_Down);
    ClickCell(grid, 2, 1);
    Answers = {IDOK};
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(shown(), QStringLiteral("1:uno,2:dos"));
    Key(Qt::Key_Insert);
    ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Insert);
    TypeInCell(grid, grid->DataSet()->recNo() - 1, 0, QStringLiteral("9"));
    TypeInCell(grid, grid->DataSet()->recNo() - 1, 1, QStringLiteral("nueve"));
    Key(Qt::Key_Up);
    ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse) << Boxes.join(QLatin1Char('|')).toStdString();
    // The program's own session sees the block's rows.
    ASSERT_EQ(RowsInSession(), QStringLiteral("1:uno,2:dos,9:nueve"));

    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actDBRollback")));
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three"));
    EXPECT_EQ(shown(), QStringLiteral("1:uno,2:two,3:three"));
    EXPECT_EQ(grid->DataSet()->displayText(1, 1), QStringLiteral("two"));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
    EXPECT_EQ(Main->StatusText(2), QStringLiteral("現行データベース [ %1 @ %2 ] のトランザクションを ROLLBACK しました。")
                                      .arg(testdb::params().user, testdb::params().database));

    // The rows put back are the server's: changed again and committed, they are stored.
    TypeInCell(grid, 2, 1, QStringLiteral("tres"));
    Key(Qt::Key_Up);
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:tres"));
    EXPECT_EQ(shown(), QStringLiteral("1:uno,2:two,3:tres"));
}

// A block ended in the SQL window as the server ends it, whatever the form of the statement:
// ROLLBACK AND CHAIN and ABORT AND CHAIN roll the block back and begin the next at once, so
// the grid shows the server's rows again; "ROLLBACK; BEGIN" on one line is two commands, which
// the server refuses as one statement, and a ROLLBACK TO a savepoint that does not exist
// fails: both leave the block as it was, with the posted rows in it. Whichever it was, a
// change made afterwards and ファイル → コミット store exactly what the grid shows. Before, AND
// CHAIN left the rolled-back rows on screen and the next COMMIT said they were stored, and the
// failing statements aborted the block, so the posted rows could no longer be stored.
TEST_F(LostBlockRouteTest, ABlockEndTypedInTheSqlWindowLeavesTheGridShowingWhatTheServerHolds)
{
    struct Case {
        const char *text;
        bool rolledBack;
    };
    const Case cases[] = {
        {"ROLLBACK AND CHAIN", true},
        {"ABORT AND CHAIN", true},
        {"ROLLBACK; BEGIN", false},
        {"ROLLBACK TO SAVEPOINT nosuch", false},
    };
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    QPointer<TfrmTable> table = TableWindow(frame);
    TkdDBGridBase *grid = frame->grdData1();
    auto sorted = [](QString rows) {
        QStringList list = rows.split(QLatin1Char(','));
        list.sort();
        return list.join(QLatin1Char(','));
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        const QString stored = Rows();
        // A change posted in the open block (the cursor moves off the record).
        const QString value = QStringLiteral("v%1").arg(++n);
        TypeInCell(grid, 0, 1, value);
        Key(Qt::Key_Down);
        ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse) << Boxes.join(QLatin1Char('|')).toStdString();
        const QString posted = sorted(Shown(grid));
        ASSERT_NE(posted, sorted(stored));

        // The statement, typed in an SQL window and run with F9.
        QApplication::setActiveWindow(Main);
        QPointer<TfrmSQL> sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(sql);
        sql->txtSQL->setFocus();
        QTest::keyClicks(sql->txtSQL, QLatin1String(k.text));
        Boxes.clear();
        Key(Qt::Key_F9);
        Flush();
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_EQ(Boxes.first().contains(QStringLiteral("ERROR")), !k.rolledBack) << Boxes.first().toStdString();
        EXPECT_TRUE(Conn->dbsMain()->inTransaction());
        EXPECT_EQ(Conn->dbsMain()->transactionState(), db::TransactionState::InBlock);

        // Back on the data page: the grid shows what the server holds for this session.
        ShowThroughTaskBar(table);
        ASSERT_EQ(ActiveWindow(), table.data());
        EXPECT_EQ(sorted(Shown(grid)), k.rolledBack ? sorted(stored) : posted);
        EXPECT_EQ(sorted(Shown(grid)), sorted(RowsInSession()));

        // The next change and ファイル → コミット: what the grid shows is what is stored.
        TypeInCell(grid, 1, 1, value + QStringLiteral("b"));
        Key(Qt::Key_Up);
        ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse) << Boxes.join(QLatin1Char('|')).toStdString();
        Boxes.clear();
        ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Main->StatusText(2), Committed());
        EXPECT_EQ(sorted(Rows()), sorted(Shown(grid)));
        EXPECT_EQ(grid->DataSet()->displayText(0, 1), k.rolledBack ? stored.section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 1)
                                                                   : value);
        if (sql)
            sql->CloseWindow();
        Flush();
    }
}

// Savepoints typed in the SQL window around rows posted in two grids (a table's data page and
// an SQL window's result of another table), with "更新時にコミットする" off: after each ROLLBACK
// TO (also a second one), RELEASE and nested savepoint, and after statements that make and roll
// back to a savepoint and then fail, every grid shows what the server holds for the session,
// and ファイル → コミット stores exactly what the grids show. Before, a rollback to the user's
// savepoint left the rows posted after it on screen, and コミット said "COMMIT しました" while the
// server held the old values.
TEST_F(LostBlockRouteTest, TheUsersSavepointsInTheSqlWindowLeaveEveryGridShowingWhatTheServerHolds)
{
    exec(QStringLiteral("CREATE TABLE %1.others (id int PRIMARY KEY, name text)").arg(schema()));
    exec(QStringLiteral("INSERT INTO %1.others VALUES (1, 'one'), (2, 'two'), (3, 'three')").arg(schema()));
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    QPointer<TfrmTable> table = TableWindow(frame);
    TkdDBGridBase *grid = frame->grdData1();
    TkdDBGridBase *result = RunInSqlWindow(QStringLiteral("SELECT id, name FROM others ORDER BY id"));
    ASSERT_NE(result, nullptr);
    QPointer<QWidget> resultWindow = ActiveWindow();
    QApplication::setActiveWindow(Main);
    QPointer<TfrmSQL> sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(sql);
    ASSERT_NE(sql.data(), resultWindow.data());

    auto session = [this](const QString &tableName) {
        db::Query *q = Conn->OpenSQL(
            QStringLiteral("SELECT string_agg(id || ':' || name, ',' ORDER BY id) FROM %1").arg(tableName));
        const QString rows = q->field(0).asString();
        q->close();
        return rows;
    };
    // Lines typed into the SQL window (a ";" line between statements) and run with F9.
    auto run = [&](const QStringList &lines, const QString &error = QString()) {
        ShowThroughTaskBar(sql);
        sql->txtSQL->setFocus();
        sql->txtSQL->selectAll();
        for (int i = 0; i < lines.size(); ++i) {
            if (i)
                Key(Qt::Key_Return);
            QTest::keyClicks(sql->txtSQL, lines.at(i));
        }
        Boxes.clear();
        Key(Qt::Key_F9);
        Flush();
        // The run ends with "SQLを実行しました。", or with the one error box.
        const QStringList errors = Boxes.filter(QStringLiteral("ERROR"));
        if (error.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        } else {
            ASSERT_EQ(errors.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
            EXPECT_TRUE(errors.first().contains(error)) << errors.first().toStdString();
            EXPECT_FALSE(errors.first().contains(QStringLiteral("ロールバックされました"))) << errors.first().toStdString();
        }
        EXPECT_EQ(Conn->dbsMain()->transactionState(), db::TransactionState::InBlock);
    };
    // A name typed into the record's cell of a grid, posted by moving off the record.
    auto post = [&](TkdDBGridBase *g, QWidget *window, int record, const QString &name) {
        ShowThroughTaskBar(window);
        TypeInCell(g, record, 1, name);
        Key(record == 0 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(g->DataSet()->state(), db::DataSet::State::Browse) << Boxes.join(QLatin1Char('|')).toStdString();
    };
    auto showsTheServer = [&](const char *items, const char *others) {
        Flush();
        EXPECT_EQ(Shown(grid), QLatin1String(items));
        EXPECT_EQ(session(QStringLiteral("items")), QLatin1String(items));
        EXPECT_EQ(Shown(result), QLatin1String(others));
        EXPECT_EQ(session(QStringLiteral("others")), QLatin1String(others));
    };

    post(grid, table, 0, QStringLiteral("uno"));
    post(result, resultWindow, 0, QStringLiteral("eins"));
    run({QStringLiteral("SAVEPOINT a")});
    post(grid, table, 1, QStringLiteral("dos"));
    post(result, resultWindow, 1, QStringLiteral("zwei"));
    showsTheServer("1:uno,2:dos,3:three", "1:eins,2:zwei,3:three");
    run({QStringLiteral("ROLLBACK TO SAVEPOINT a")});
    showsTheServer("1:uno,2:two,3:three", "1:eins,2:two,3:three");
    // The same savepoint once more.
    post(grid, table, 1, QStringLiteral("dos"));
    run({QStringLiteral("rollback to a")});
    showsTheServer("1:uno,2:two,3:three", "1:eins,2:two,3:three");
    // Nested savepoints, the inner one released.
    run({QStringLiteral("SAVEPOINT b")});
    post(grid, table, 2, QStringLiteral("tres"));
    run({QStringLiteral("SAVEPOINT c")});
    post(result, resultWindow, 2, QStringLiteral("drei"));
    run({QStringLiteral("RELEASE c")});
    showsTheServer("1:uno,2:two,3:tres", "1:eins,2:two,3:drei");
    run({QStringLiteral("ROLLBACK TO b")});
    showsTheServer("1:uno,2:two,3:three", "1:eins,2:two,3:three");
    post(grid, table, 2, QStringLiteral("tres"));
    run({QStringLiteral("RELEASE SAVEPOINT a")});
    showsTheServer("1:uno,2:two,3:tres", "1:eins,2:two,3:three");
    // A savepoint made and rolled back to, then a failing statement: what was posted stays.
    post(result, resultWindow, 1, QStringLiteral("zwei"));
    run({QStringLiteral("SAVEPOINT d"), QStringLiteral(";"), QStringLiteral("ROLLBACK TO d"), QStringLiteral(";"),
         QStringLiteral("SELECT 1/0")},
        QStringLiteral("division by zero"));
    showsTheServer("1:uno,2:two,3:tres", "1:eins,2:zwei,3:three");

    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Main->StatusText(2), Committed());
    EXPECT_EQ(Rows(), Shown(grid));
    EXPECT_EQ(Rows(QStringLiteral("others")), Shown(result));
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:tres"));
}

// One failure, one box: with the session lost while a record is being edited, logging off
// (or closing the connection window) tries to post that record once as the windows close:
// one box says the connection is lost. A post that failed already (the user moved to the next
// record) was said: logging off does not say it again. Then, as the typed value would be
// thrown away, the question whether to discard it; OK, and the windows close.
TEST_F(LostBlockRouteTest, LeavingALostSessionWithARecordInEditShowsOneBox)
{
    struct Case {
        const char *how;
        bool movedFirst;
    };
    for (const Case &k : {Case{"actDBLogoff", false}, Case{"close", false}, Case{"actDBLogoff", true}}) {
        SCOPED_TRACE(std::string(k.how) + (k.movedFirst ? " after a failed move" : ""));
        const QString how = QLatin1String(k.how);
        if (!Conn)
            LogOnAgain();
        ASSERT_NE(Conn, nullptr);
        TfraData *frame = OpenData();
        ASSERT_NE(frame, nullptr);
        TkdDBGridBase *grid = frame->grdData1();
        TypeInCell(grid, 0, 1, QStringLiteral("uno"));
        ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
        exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
        ASSERT_TRUE(WaitFor([this] {
            return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1")
                              .arg(Conn->dbsMain()->backendPid()))
                   == QLatin1String("0");
        }));
        Boxes.clear();
        if (k.movedFirst) {
            Key(Qt::Key_Down);
            ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
            ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
            Boxes.clear();
        }
        Answers = {IDOK, IDOK}; // the loss (when it comes), then 破棄して閉じる
        if (how == QLatin1String("close")) {
            QMdiSubWindow *sub = nullptr;
            for (QMdiSubWindow *s : Main->mdiMain->subWindowList())
                if (s->widget() == Conn->Widget())
                    sub = s;
            ASSERT_NE(sub, nullptr);
            sub->close();
        } else {
            ASSERT_TRUE(Command(how));
        }
        Flush();
        ASSERT_EQ(Boxes.size(), k.movedFirst ? 1 : 2) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        if (!k.movedFirst)
            EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("データベースとの接続が切断されています。")))
                << Boxes.first().toStdString();
        EXPECT_TRUE(Boxes.back().contains(QStringLiteral("編集中のレコードに保存できなかった変更があります。")))
            << Boxes.back().toStdString();
        EXPECT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); }))
            << Boxes.join(QLatin1Char('|')).toStdString();
        Conn = nullptr;
    }
}

// A COMMIT the server refuses ends the block as the rollback it is: a deferred foreign key
// broken by one of the posted rows, and a serialization failure against another session that
// committed first. One box says first that the block was rolled back, the grid shows the
// server's rows, and the next COMMIT stores the next change alone. Before, the grid kept the
// thrown-away edits, and after the bad row was mended the next COMMIT said "COMMIT しました"
// while the first edit had never been stored.
TEST_F(LostBlockRouteTest, ARefusedCommitShowsTheServersRowsAndSaysTheBlockWasRolledBack)
{
    exec(QStringLiteral("CREATE TABLE %1.child (item_id int REFERENCES %1.items DEFERRABLE INITIALLY DEFERRED)").arg(schema()));
    exec(QStringLiteral("INSERT INTO %1.child VALUES (2)").arg(schema()));
    exec(QStringLiteral("CREATE TABLE %1.other (id int)").arg(schema()));
    const QString rolledBack =
        QStringLiteral("トランザクションはコミットされずにロールバックされました。コミットされていない変更は保存されていません。");
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    TfrmTable *table = TableWindow(frame);
    ASSERT_NE(table, nullptr);
    auto commitRefused = [&](const QString &why) {
        Boxes.clear();
        Main->SetStatusText(QString());
        ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
        Flush();
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_EQ(Boxes.first().split(QLatin1Char('\n')).first(), rolledBack) << Boxes.first().toStdString();
        EXPECT_TRUE(Boxes.first().contains(why)) << Boxes.first().toStdString();
        EXPECT_NE(Main->StatusText(2), Committed());
        EXPECT_TRUE(Conn->dbsMain()->inTransaction()) << "a new block for the next change";
    };

    // Row 1 changed, and row 2's key changed away from the child row that refers to it.
    TypeInCell(grid, 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    TypeInCell(grid, 1, 0, QStringLiteral("20"));
    Key(Qt::Key_Down);
    ASSERT_EQ(Shown(grid), QStringLiteral("1:uno,20:two,3:three"));
    commitRefused(QStringLiteral("child_item_id_fkey"));
    EXPECT_EQ(Shown(grid), QStringLiteral("1:one,2:two,3:three"));
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));
    EXPECT_EQ(RowsInSession(), QStringLiteral("1:one,2:two,3:three"));
    // The bad row mended (its name changed instead): the COMMIT stores that change alone.
    TypeInCell(grid, 1, 1, QStringLiteral("dos"));
    Key(Qt::Key_Up);
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Main->StatusText(2), Committed());
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:dos,3:three"));
    EXPECT_EQ(Shown(grid), QStringLiteral("1:one,2:dos,3:three"));

    // The session works SERIALIZABLE from its next block on (set in an SQL window, the block
    // begun again by ファイル → コミット) and reads `other` there.
    QApplication::setActiveWindow(Main);
    Flush();
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    auto run = [&](const QString &text) { TypeAndRun(sql, text); };
    run(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL SERIALIZABLE"));
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    run(QStringLiteral("SELECT count(*) FROM other"));
    db::Query *q = Conn->OpenSQL(QStringLiteral("SELECT current_setting('transaction_isolation')"));
    ASSERT_EQ(q->field(0).asString(), QStringLiteral("serializable"));
    q->close();
    // Row 1 changed on the data page; another session reads the table, writes `other` and
    // commits first: this block can no longer be committed.
    ShowThroughTaskBar(table);
    TypeInCell(grid, 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    ASSERT_EQ(Shown(grid), QStringLiteral("1:uno,2:dos,3:three"));
    exec(QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE; SELECT count(*) FROM %1.items; "
                        "INSERT INTO %1.other VALUES (1); COMMIT").arg(schema()));
    commitRefused(QStringLiteral("could not serialize access"));
    EXPECT_EQ(Shown(grid), QStringLiteral("1:one,2:dos,3:three"));
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:dos,3:three"));
    TypeInCell(grid, 2, 1, QStringLiteral("tres"));
    Key(Qt::Key_Up);
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Main->StatusText(2), Committed());
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:dos,3:tres"));
}

// Leaving a connection with rows posted in its open block: データベース切断, and ウィンドウ → 閉じる
// on its connection window, ask first. はい stores the rows, いいえ rolls them back, キャンセル keeps
// every window open with the rows still in the block. A block that has only read asks nothing.
// Before, the rows were rolled back without a word.
TEST_F(LostBlockRouteTest, LeavingAConnectionWithUncommittedRowsAsksToCommitRollBackOrStay)
{
    struct Case {
        const char *how; // the command, or "close" for ウィンドウ → 閉じる on the connection window
        int answer;
        const char *rows; // the server's rows afterwards
    };
    const Case cases[] = {
        {"actDBLogoff", IDCANCEL, "1:one,2:two,3:three"}, {"actDBLogoff", IDNO, "1:one,2:two,3:three"},
        {"actDBLogoff", IDYES, "1:v2,2:two,3:three"},     {"close", IDCANCEL, "1:v2,2:two,3:three"},
        {"close", IDNO, "1:v2,2:two,3:three"},           {"close", IDYES, "1:v5,2:two,3:three"},
    };
    int n = 0;
    QWidget *frontAtBox = nullptr;
    OnBox = [&](MessageBoxRequest &) { frontAtBox = ActiveWindow(); };
    for (const Case &k : cases) {
        const QString how = QLatin1String(k.how);
        SCOPED_TRACE(how.toStdString() + " answered " + std::to_string(k.answer));
        if (!Conn)
            LogOnAgain();
        ASSERT_NE(Conn, nullptr);
        TfraData *frame = OpenData();
        ASSERT_NE(frame, nullptr);
        QPointer<TfrmTable> table = TableWindow(frame);
        TkdDBGridBase *grid = frame->grdData1();
        const QString value = QStringLiteral("v%1").arg(n++);
        // The record of id 1 (a row changed before is read back in another place).
        int record = 0;
        while (record < grid->model()->rowCount() && grid->model()->index(record, 0).data().toString() != QLatin1String("1"))
            ++record;
        TypeInCell(grid, record, 1, value);
        Key(record == 0 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(RowsInSession().section(QLatin1Char(','), 0, 0), QStringLiteral("1:") + value);

        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); n == 1 && !dir.isEmpty() && QDir().mkpath(dir)) {
            // The question as a real box (its キャンセル keeps everything as it was).
            OnBox = nullptr;
            SaveMessageBoxPicture(dir + QStringLiteral("/leaving_question.png"), [this] { Command(QStringLiteral("actDBLogoff")); });
            OnBox = [&](MessageBoxRequest &) { frontAtBox = ActiveWindow(); };
            ASSERT_EQ(Main->Connections().size(), 1);
            QApplication::setActiveWindow(Main); // the box took it
            Flush();
        }
        Boxes.clear();
        Answers = {k.answer};
        QWidget *connWindow = Conn->Widget(); // gone once the connection closes
        if (how == QLatin1String("close")) {
            ShowThroughTaskBar(connWindow);
            ASSERT_EQ(ActiveWindow(), connWindow);
            ASSERT_TRUE(Command(QStringLiteral("actWindowClose")));
        } else {
            ASSERT_TRUE(Command(how));
        }
        Flush();
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_EQ(Boxes.first(), LeavingQuestion());
        EXPECT_EQ(frontAtBox, connWindow) << "the question stands over its connection window";
        EXPECT_EQ(Rows(), QLatin1String(k.rows));
        if (k.answer == IDCANCEL) {
            EXPECT_EQ(Main->Connections().size(), 1);
            EXPECT_TRUE(table && table->isVisible()) << "the table window stays";
            EXPECT_EQ(RowsInSession().section(QLatin1Char(','), 0, 0), QStringLiteral("1:") + value)
                << "the rows stay in the open block";
            ASSERT_TRUE(Command(QStringLiteral("actDBRollback")));
            if (table)
                table->CloseWindow();
            Flush();
        } else {
            EXPECT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); }));
            EXPECT_TRUE(table.isNull());
            Conn = nullptr;
        }
    }

    // A block that has only read asks nothing.
    LogOnAgain();
    ASSERT_NE(Conn, nullptr);
    ASSERT_NE(OpenData(), nullptr);
    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    Flush();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); }));
    Conn = nullptr;
}

// ---------------------------------------------------------------------------------------------
// A connection lost while the server ran a COMMIT: the relay between the program and the server
// cuts both ends after the server answered "COMMIT" (it stored the rows) or before the COMMIT
// reached it (it rolled them back). The box of the loss says that whether the transaction was
// committed is unknown, and the grid keeps its rows as they stand: the posted row stays shown
// (manual commit), the record being inserted keeps what was typed (automatic commit). Logged on
// again (the lost connection window stays), the new session's server tells what it holds, in a
// box at the logon; the user who follows it (re-enters the row only where it was not stored, in
// the new connection's data page) finds the row stored once. Before, the box said that the
// server had rolled the transaction back: the row was dropped from the grid (manual) or kept as
// not posted (automatic), and re-entered as the box said, it was stored twice.

struct LostCommitCase {
    bool manual; // "更新時にコミットする" off: ファイル → コミット sends the COMMIT
    bool stored; // the relay cuts after the server's answer, or before the COMMIT reaches it
};

class LostCommitRouteTest : public LostBlockRouteTest, public ::testing::WithParamInterface<LostCommitCase>
{
protected:
    testdb::CommitCutRelay Relay{testdb::params().port.toInt()};
    QString LogonPort() const override { return Relay.port(); }
    void SetOptions(TkdOption &o) override { o.UpdateToCommit = !GetParam().manual; }
    void BeforeLogon() override
    {
        LostBlockRouteTest::BeforeLogon();
        // No key: a row entered twice would be stored twice.
        exec(QStringLiteral("CREATE TABLE %1.notes (id int, name text)").arg(schema()));
        exec(QStringLiteral("INSERT INTO %1.notes VALUES (1, 'one')").arg(schema()));
    }
    // The grid's rows as Shown gives them, in the order of their texts (a new record stands
    // where it was entered).
    static QString SortedShown(TkdDBGridBase *grid)
    {
        QStringList rows = Shown(grid).split(QLatin1Char(','));
        rows.sort();
        return rows.join(QLatin1Char(','));
    }
    // A new record 9 "nueve" typed on the data page `grid` and posted by moving up.
    void EnterNine(TkdDBGridBase *grid)
    {
        grid->setFocus();
        Flush();
        Key(Qt::Key_Insert);
        ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Insert);
        TypeInCell(grid, grid->DataSet()->recNo() - 1, 0, QStringLiteral("9"));
        TypeInCell(grid, grid->DataSet()->recNo() - 1, 1, QStringLiteral("nueve"));
        Key(Qt::Key_Up);
    }
};

TEST_P(LostCommitRouteTest, TheBoxSaysTheOutcomeIsUnknownAndTheNextLogonSaysWhatTheServerHolds)
{
    const LostCommitCase c = GetParam();
    ASSERT_TRUE(Relay.listening());
    TfraData *frame = OpenData(QStringLiteral("notes"));
    ASSERT_NE(frame, nullptr);
    TkdDBGridBase *grid = frame->grdData1();
    TfrmObject *lost = Conn;
    const int pid = Conn->dbsMain()->backendPid();
    const auto cut = c.stored ? testdb::CommitCutRelay::Cut::AfterAnswer : testdb::CommitCutRelay::Cut::BeforeCommit;
    Boxes.clear();
    if (c.manual) {
        EnterNine(grid);
        ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Browse) << Boxes.join(u'|').toStdString();
        Relay.arm(cut);
        ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    } else {
        Relay.arm(cut);
        EnterNine(grid);
    }
    Flush();
    EXPECT_EQ(Relay.cuts(), 1);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    const QStringList lines = Boxes.first().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3) << Boxes.first().toStdString();
    EXPECT_EQ(lines.at(0), QStringLiteral("データベースとの接続が切断されています。再接続してください。"));
    EXPECT_EQ(lines.at(1), QStringLiteral("COMMIT の応答を受け取る前に接続が切断されたため、トランザクションがコミットされたかどうかは不明です。"));
    EXPECT_EQ(lines.at(2), QStringLiteral("同じデータベースに接続し直すと、サーバーでの結果をお知らせします。"
                                          "同じ変更をもう一度行う前に、その結果を確かめてください。"));
    EXPECT_FALSE(Boxes.first().contains(QStringLiteral("ロールバックされました"))) << Boxes.first().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("notes")), c.stored ? QStringLiteral("1:one,9:nueve") : QStringLiteral("1:one"));
    // The grid keeps the row as it stands.
    EXPECT_EQ(SortedShown(grid), QStringLiteral("1:one,9:nueve"));
    EXPECT_EQ(grid->DataSet()->state(), c.manual ? db::DataSet::State::Browse : db::DataSet::State::Insert);

    // ファイル → データベース接続 again, the lost connection window left open: the logon says what
    // the server holds.
    Relay.arm(testdb::CommitCutRelay::Cut::None);
    ASSERT_TRUE(WaitFor([&] {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == QLatin1String("0");
    }));
    Boxes.clear();
    LogOnBeside();
    ASSERT_EQ(Main->Connections().size(), 2) << Boxes.join(u'|').toStdString();
    ASSERT_NE(Conn, lost);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("接続が切断されて結果が不明だったデータベース [ %1 @ %2 ] のトランザクション (ID ")
                                             .arg(testdb::params().user, testdb::params().database)))
        << Boxes.first().toStdString();
    EXPECT_TRUE(Boxes.first().endsWith(c.stored ? QStringLiteral("サーバーでコミットされていました。変更は保存されています。")
                                                : QStringLiteral("サーバーでコミットされずにロールバックされていました。変更は保存されていません。")))
        << Boxes.first().toStdString();
    if (c.manual) // the lost session's grid follows: a row the server did not store goes
        EXPECT_EQ(SortedShown(grid), c.stored ? QStringLiteral("1:one,9:nueve") : QStringLiteral("1:one"));

    // As the box says: the row is entered again, in the new connection's data page, only where
    // it was not stored.
    QApplication::setActiveWindow(Main);
    Flush();
    TfraData *again = OpenData(QStringLiteral("notes"));
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, frame);
    if (!c.stored) {
        EnterNine(again->grdData1());
        if (c.manual)
            ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    }
    EXPECT_EQ(Rows(QStringLiteral("notes")), QStringLiteral("1:one,9:nueve")) << "stored once";
    EXPECT_EQ(SortedShown(again->grdData1()), QStringLiteral("1:one,9:nueve"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostCommitRouteTest,
                         ::testing::Values(LostCommitCase{false, true}, LostCommitCase{false, false},
                                           LostCommitCase{true, true}, LostCommitCase{true, false}),
                         [](const ::testing::TestParamInfo<LostCommitCase> &i) {
                             return std::string(i.param.manual ? "ManualCommit" : "AutomaticCommit")
                                    + (i.param.stored ? "Stored" : "NeverReceived");
                         });

// The program started again, as the user starts it after closing it: the start-up of the shared
// unit, the logon of the command line to the sandbox (its port and schema from the environment),
// every box it shows written to the standard output, then it closes.
int RestartedProgram()
{
    // The user's own folders, as the program closed left them (a test program's child gets a
    // fresh home of its own otherwise).
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "VANTOR_CONFIG_DIR"})
        if (const QByteArray kept = qgetenv((QByteArray("VANTOR_TEST_KEPT_") + name).constData()); !kept.isEmpty())
            qputenv(name, kept);
    InitializeSharedUnit();
    InstallControlHooks();
    InstallCallWaiter();
    RegisterProgramWindows();
    QStringList boxes;
    SetMessageBoxHook([&boxes](MessageBoxRequest &r) {
        boxes << r.text;
        return IDOK;
    });
    const testdb::Params &p = testdb::params();
    int result = 1;
    {
        TfrmMain main({QStringLiteral("/U=") + p.user, QStringLiteral("/PS=") + p.password, QStringLiteral("/D=") + p.database,
                       QStringLiteral("/H=") + p.host, QStringLiteral("/P=") + qEnvironmentVariable("VANTOR_TEST_PORT", p.port),
                       QStringLiteral("/S=") + qEnvironmentVariable("VANTOR_TEST_SCHEMA")});
        main.SetCloseSteps({});
        main.show();
        QElapsedTimer t;
        t.start();
        while (main.Connections().isEmpty() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        if (!main.Connections().isEmpty())
            result = 0;
        main.close();
        QCoreApplication::processEvents();
    }
    std::fputs(boxes.join(QStringLiteral("\n----\n")).toUtf8().constData(), stdout);
    std::fflush(stdout);
    UnregisterProgramWindows();
    RemoveControlHooks();
    FinalizeSharedUnit();
    return result;
}
[[maybe_unused]] const bool kRestartRegistered = testchild::Register("restarted-program", &RestartedProgram);

// A COMMIT lost with its connection, the answer never seen, and the program closed: the record
// waits in the program's data folder (a file of the user's alone, in a folder of the user's
// alone), the program started again says at its logon what the server holds, and the start
// after that says nothing more (the file is gone). Both starts are processes of their own. Before,
// the record was a list in the memory of the process that lost the COMMIT: closed, the program
// forgot it, and the next start said nothing while the box had promised the server's answer.
class LostCommitRestartTest : public LostBlockRouteTest
{
protected:
    testdb::CommitCutRelay Relay{testdb::params().port.toInt()};
    QString LogonPort() const override { return Relay.port(); }
    void BeforeLogon() override
    {
        LostBlockRouteTest::BeforeLogon();
        // The program's start-up: folders, settings, and where lost commits are kept.
        InitializeSharedUnit();
    }
    // The output of the program started again (its boxes), or a failure.
    QString StartAgain()
    {
        std::unique_ptr<QProcess> again =
            testchild::Start("restarted-program", {{QStringLiteral("VANTOR_TEST_SCHEMA"), schema()},
                                                   {QStringLiteral("VANTOR_TEST_PORT"), LogonPort()},
                                                   {QStringLiteral("VANTOR_TEST_KEPT_HOME"), qEnvironmentVariable("HOME")},
                                                   {QStringLiteral("VANTOR_TEST_KEPT_XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME")},
                                                   {QStringLiteral("VANTOR_TEST_KEPT_XDG_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME")},
                                                   {QStringLiteral("VANTOR_TEST_KEPT_VANTOR_CONFIG_DIR"), qEnvironmentVariable("VANTOR_CONFIG_DIR")}});
        if (!again->waitForFinished(180000) || again->exitCode() != 0) {
            ADD_FAILURE() << "the program started again did not log on";
            return QString();
        }
        return QString::fromUtf8(again->readAllStandardOutput());
    }
};

TEST_F(LostCommitRestartTest, AnUnknownCommitIsToldAtTheNextStartOfTheProgram)
{
    ASSERT_TRUE(Relay.listening());
    const QString file = AppDataFolder() + QStringLiteral("lostcommits.json");
    ASSERT_FALSE(QFile::exists(file));
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TypeInCell(frame->grdData1(), 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    const int pid = Conn->dbsMain()->backendPid();
    Relay.arm(testdb::CommitCutRelay::Cut::AfterAnswer);
    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Relay.cuts(), 1);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("同じデータベースに接続し直すと、サーバーでの結果をお知らせします。")))
        << Boxes.first().toStdString();
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three")) << "the server stored it";

    // Kept where the next start finds it, for the user alone.
    ASSERT_TRUE(QFile::exists(file));
    auto mode = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8) : QString();
    };
    EXPECT_EQ(mode(file), QStringLiteral("600"));
    EXPECT_EQ(mode(AppDataFolder()), QStringLiteral("700"));

    // ファイル → 終了.
    ASSERT_TRUE(WaitFor([&] {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == QLatin1String("0");
    }));
    Boxes.clear();
    ASSERT_TRUE(Command(QStringLiteral("actFileExit")));
    ASSERT_FALSE(Main->isVisible()) << Boxes.join(u'|').toStdString();
    delete Main;
    Main = nullptr;
    Conn = nullptr;

    const QString told = StartAgain();
    EXPECT_TRUE(told.startsWith(QStringLiteral("接続が切断されて結果が不明だったデータベース [ %1 @ %2 ] のトランザクション (ID ")
                                    .arg(testdb::params().user, testdb::params().database)))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(QStringLiteral("サーバーでコミットされていました。変更は保存されています。"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("\n----\n"))) << "one box: " << told.toStdString();
    EXPECT_FALSE(QFile::exists(file)) << "the answer was given: nothing is left to ask";
    EXPECT_EQ(StartAgain(), QString()) << "the start after says nothing";
    // This process's own memory of it goes too (a later logon here would ask again).
    db::Connection later;
    testdb::setLayerParams(later);
    ASSERT_NO_THROW(later.open());
    later.resolveLostCommits();
    EXPECT_EQ(db::Connection::lostCommitsKept(), 0);
}

// After a lost session and a new logon to the same database (the lost connection window still
// open), a double-click on a table in the new connection window's list opens the table in the
// new session, beside the lost session's window of the same caption. Before, windows were found
// by class and caption alone: the lost session's window came to the front, and typing there gave
// only the loss box.
TEST_F(LostBlockRouteTest, ANewLogonsListOpensItsOwnWindowNotTheLostSessionsOfTheSameCaption)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TfrmTable *lostWindow = TableWindow(frame);
    ASSERT_NE(lostWindow, nullptr);
    TfrmObject *lost = Conn;
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Conn->dbsMain()->backendPid()));
    ShowThroughTaskBar(lostWindow);
    Boxes.clear();
    TypeInCell(frame->grdData1(), 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    ASSERT_FALSE(Boxes.isEmpty()) << "the loss is found";
    Key(Qt::Key_Escape);
    Key(Qt::Key_Escape);

    LogOnBeside();
    ASSERT_EQ(Main->Connections().size(), 2) << Boxes.join(u'|').toStdString();
    ASSERT_NE(Conn, lost);
    ASSERT_TRUE(ClickTreeNode(45));
    TObjectListModel *m = Conn->lstObject->Model();
    int row = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->Row(r).Caption == QLatin1String("items"))
            row = r;
    ASSERT_GE(row, 0);
    const QModelIndex i = Conn->lstObject->model()->index(row, 0);
    QTest::mouseClick(Conn->lstObject->viewport(), Qt::LeftButton, {}, Conn->lstObject->visualRect(i).center());
    QTest::mouseDClick(Conn->lstObject->viewport(), Qt::LeftButton, {}, Conn->lstObject->visualRect(i).center());
    TfrmTable *opened = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        opened = qobject_cast<TfrmTable *>(ActiveWindow());
        return opened != nullptr;
    })) << Boxes.join(u'|').toStdString();
    EXPECT_NE(opened, lostWindow) << "the lost session's window came to the front";
    EXPECT_EQ(opened->OwnerForm(), static_cast<TkdConnForm *>(Conn));
    EXPECT_EQ(opened->windowTitle(), lostWindow->windowTitle());
    EXPECT_TRUE(Main->ChildWindows().contains(lostWindow)) << "the lost session's window stays";
    // The window is the live session's: a change typed on its data page is stored.
    opened->pagObject->setCurrentWidget(opened->tabData);
    Flush();
    TfraData *live = opened->findChild<TfraData *>();
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(WaitFor([live] { return live->qryData()->isActive(); }));
    if (live->btnUpdate() && !live->btnUpdate()->isChecked())
        live->btnUpdate()->click();
    Boxes.clear();
    TypeInCell(live->grdData1(), 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three"));
}

// Two logons with the same values show one caption. Ctrl+S in the second (in front) opens an SQL
// window that works in the second's session: its statements run in the second's backend, and a
// COMMIT typed there ends the second's block while the change posted on the first's data page
// waits in the first's. Then, the first session lost, Ctrl+S in the second again opens a window
// whose statements run. Each backend is judged by pg_stat_activity. Before, the SQL window took
// the first item of the caption's text in its connection box: the COMMIT was the first's and
// stored its change, and once the first was lost every statement said the connection was gone.
TEST_F(LostBlockRouteTest, CtrlSInTheSecondOfTwoLogonsWithOneCaptionWorksInTheSecondsSession)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    TypeInCell(frame->grdData1(), 0, 1, QStringLiteral("uno"));
    Key(Qt::Key_Down); // posted in the first's open block
    ASSERT_EQ(frame->grdData1()->DataSet()->state(), db::DataSet::State::Browse) << Boxes.join(u'|').toStdString();
    TfrmObject *first = Conn;
    const int firstPid = first->dbsMain()->backendPid();
    LogOnBeside();
    ASSERT_EQ(Main->Connections().size(), 2) << Boxes.join(u'|').toStdString();
    TfrmObject *second = Conn;
    ASSERT_NE(second, first);
    ASSERT_EQ(second->Identity(), first->Identity()) << "one caption";
    const int secondPid = second->dbsMain()->backendPid();
    // The state of a backend and whether its block holds a transaction id (it wrote).
    auto backend = [this](int pid) {
        return scalar(QStringLiteral("SELECT state || ':' || (backend_xid IS NOT NULL) FROM pg_stat_activity WHERE pid = %1").arg(pid));
    };
    auto ownPid = [](TfrmSQL *sql) {
        TkdDBGridBase *grid = sql->fraData->Frame()->grdData1();
        return grid->DataSet() && grid->DataSet()->isActive() ? grid->model()->index(0, 0).data().toString() : QString();
    };

    ShowThroughTaskBar(second);
    TkdDBGridBase *grid = RunInSqlWindow(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_NE(grid, nullptr);
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->OwnerForm(), static_cast<TkdConnForm *>(second));
    EXPECT_EQ(sql->cmbDBName->currentData().value<void *>(), static_cast<void *>(static_cast<TkdConnForm *>(second)));
    EXPECT_EQ(ownPid(sql), QString::number(secondPid)) << "the statement ran in the second's backend";
    Boxes.clear();
    TypeAndRun(sql, QStringLiteral("COMMIT"));
    Flush();
    EXPECT_TRUE(Boxes.filter(QStringLiteral("ERROR")).isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three")) << "the first's change was committed from its block";
    EXPECT_EQ(backend(firstPid), QStringLiteral("idle in transaction:true")) << "the first's block holds its change";
    EXPECT_EQ(RowsInSession(), QStringLiteral("1:one,2:two,3:three")) << "the second's session never saw it";
    // The first's own COMMIT stores it.
    ShowThroughTaskBar(first);
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Rows(), QStringLiteral("1:uno,2:two,3:three"));

    // The first session lost (its window stays open), Ctrl+S in the second.
    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(firstPid));
    ShowThroughTaskBar(second);
    Boxes.clear();
    grid = RunInSqlWindow(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_NE(grid, nullptr) << Boxes.join(u'|').toStdString();
    sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(sql->OwnerForm(), static_cast<TkdConnForm *>(second));
    EXPECT_EQ(ownPid(sql), QString::number(secondPid));
    EXPECT_EQ(backend(secondPid).section(u':', 0, 0), QStringLiteral("idle in transaction"));
}

// ファイル → 終了 with rows posted in the open block asks as データベース切断 does: キャンセル keeps the
// program running with the rows still in the block; then はい stores them, いいえ rolls them back,
// and the program ends.
class ExitRouteTest : public LostBlockRouteTest
{
protected:
    void ExitAnswering(int answer, const QString &rows)
    {
        TfraData *frame = OpenData();
        ASSERT_NE(frame, nullptr);
        TypeInCell(frame->grdData1(), 0, 1, QStringLiteral("uno"));
        Key(Qt::Key_Down);
        QWidget *frontAtBox = nullptr;
        OnBox = [&](MessageBoxRequest &) { frontAtBox = ActiveWindow(); };

        Boxes.clear();
        Answers = {IDCANCEL};
        ASSERT_TRUE(Command(QStringLiteral("actFileExit")));
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_EQ(Boxes.first(), LeavingQuestion());
        EXPECT_EQ(frontAtBox, Conn->Widget()) << "the question stands over its connection window";
        EXPECT_TRUE(Main->isVisible());
        ASSERT_EQ(Main->Connections().size(), 1);
        EXPECT_TRUE(TableWindow(frame) && TableWindow(frame)->isVisible());
        EXPECT_EQ(RowsInSession(), QStringLiteral("1:uno,2:two,3:three"));

        Boxes.clear();
        Answers = {answer};
        ASSERT_TRUE(Command(QStringLiteral("actFileExit")));
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_EQ(Boxes.first(), LeavingQuestion());
        EXPECT_FALSE(Main->isVisible());
        EXPECT_TRUE(Main->Connections().isEmpty());
        EXPECT_EQ(Rows(), rows);
        OnBox = nullptr;
        Conn = nullptr;
    }
};

TEST_F(ExitRouteTest, ExitWithUncommittedRowsAsksAndCommitsOnYes)
{
    ExitAnswering(IDYES, QStringLiteral("1:uno,2:two,3:three"));
}

TEST_F(ExitRouteTest, ExitWithUncommittedRowsAsksAndRollsBackOnNo)
{
    ExitAnswering(IDNO, QStringLiteral("1:one,2:two,3:three"));
}

// A value typed into a cell that could not be posted because the session was lost stays in
// the cell; ファイル → 終了 asks before it is thrown away: キャンセル keeps the program running with
// the record and its value in front, OK ends the program. Before, the program ended at once.
TEST_F(ExitRouteTest, ExitAfterTheSessionWasLostAsksBeforeATypedValueIsThrownAway)
{
    TfraData *frame = OpenData();
    ASSERT_NE(frame, nullptr);
    QPointer<TfrmTable> table = TableWindow(frame);
    TkdDBGridBase *grid = frame->grdData1();
    TypeInCell(grid, 0, 1, QStringLiteral("uno"));
    const int pid = Conn->dbsMain()->backendPid();
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    ASSERT_TRUE(WaitFor([&] {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == QLatin1String("0");
    }));
    Boxes.clear();
    Key(Qt::Key_Down); // the post fails: one box says the connection is lost
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    ASSERT_TRUE(Boxes.first().startsWith(QStringLiteral("データベースとの接続が切断されています。"))) << Boxes.first().toStdString();
    ASSERT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    ASSERT_EQ(grid->DataSet()->field(1).asString(), QStringLiteral("uno"));

    // The window holding the record asks first, as it does when it alone is closed.
    const QString question = QStringLiteral("編集中のレコードに保存できなかった変更があります。\r\n"
                                            "変更を破棄して閉じますか？\r\n（「キャンセル」を選ぶと、閉じずに編集中のレコードに戻ります。）");
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
        // The question as a real box, answered キャンセル: everything stays.
        SaveMessageBoxPicture(dir + QStringLiteral("/unposted_question.png"), [this] { Command(QStringLiteral("actFileExit")); },
                              QMessageBox::Cancel);
        ASSERT_EQ(Main->Connections().size(), 1);
        QApplication::setActiveWindow(Main); // the box took it
        Flush();
    }
    Boxes.clear();
    Answers = {IDCANCEL};
    ASSERT_TRUE(Command(QStringLiteral("actFileExit")));
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_EQ(Boxes.first(), question);
    EXPECT_EQ(Requests.back().flags & MB_DEFBUTTON2, MB_DEFBUTTON2) << "キャンセル is the default";
    EXPECT_TRUE(Main->isVisible());
    ASSERT_EQ(Main->Connections().size(), 1);
    ASSERT_TRUE(table && table->isVisible());
    EXPECT_EQ(ActiveWindow(), table.data()) << "the record comes to the front";
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && (focus == grid || grid->isAncestorOf(focus))) << "the focus is back in the grid";
    EXPECT_EQ(grid->DataSet()->state(), db::DataSet::State::Edit);
    EXPECT_EQ(grid->DataSet()->field(1).asString(), QStringLiteral("uno"));

    Boxes.clear();
    Answers = {IDOK};
    ASSERT_TRUE(Command(QStringLiteral("actFileExit")));
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_EQ(Boxes.first(), question);
    EXPECT_FALSE(Main->isVisible());
    EXPECT_TRUE(Main->Connections().isEmpty());
    EXPECT_EQ(Rows(), QStringLiteral("1:one,2:two,3:three"));
    Conn = nullptr;
}

// String grid: snapshot queries, row and column operations, check-box cells, editor modes,
// pick-list completion, drop lists and drag and drop.
#include "controls/kdgrid.h"
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "support/qstring_printer.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QDropEvent>
#include <QPainter>
#include <QSet>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A grid with a title row and the given body rows (each a list of cell texts).
std::unique_ptr<TkdStringGrid> MakeGrid(const QStringList &AHeader, const QList<QStringList> &ARows)
{
    // The caller becomes the sole owner of the grid. It is neither shown nor saved here, so tests
    // that need the focus or a snapshot ask for them.
    auto grid = std::make_unique<TkdStringGrid>();
    grid->SetColCount(int(AHeader.size()));
    // Grid row 0 holds the titles, so the row count is one more than the body: two body rows give
    // a RowCount of 3, with the body in rows 1 and 2.
    grid->SetRowCount(int(ARows.size()) + 1);
    grid->SetHeader(AHeader);
    // Body row r goes to grid row r + 1. The inner loop follows the length of that row's own list,
    // so a list shorter than the header would leave the cells after it unwritten.
    for (int r = 0; r < ARows.size(); ++r)
        for (int c = 0; c < ARows[r].size(); ++c)
            grid->SetCells(c, r + 1, ARows[r][c]);
    return grid;
}

// Shows the widget at a fixed size and waits for its window to become active, because the
// simulated keys and the in-place editor depend on the focus. A failed ASSERT returns from this
// helper alone, so the calling test still runs on; the failure is recorded all the same.
void ShowFocused(QWidget *AWidget)
{
    AWidget->resize(480, 240);
    AWidget->show();
    QApplication::setActiveWindow(AWidget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(AWidget));
    AWidget->setFocus();
    // Lets the events posted by showing and focusing run, so the test starts from a settled
    // widget.
    QApplication::processEvents();
}

// Gives the middle of a cell in viewport coordinates, so the point suits mouse events sent to the
// grid's viewport but not to the grid or its header. ACol and ARow are grid coordinates, with the
// title in row 0; IndexOf turns them into the model's index.
QPoint CellCentre(TkdStringGrid &AGrid, int ACol, int ARow)
{
    return AGrid.visualRect(AGrid.Model()->IndexOf(ACol, ARow)).center();
}

// A one-cell grid whose cell has a pick list of AItems, shown with its editor open (AEdit).
std::unique_ptr<TkdStringGrid> PickListGrid(const QStringList &AItems, QLineEdit *&AEdit)
{
    auto grid = MakeGrid({"type"}, {{""}});
    grid->SetEditStyles(0, gePickList);
    // AItems is captured by copy, because the handler runs after this call has returned, when the
    // caller's temporary list is gone. The handler appends to the list it is given.
    grid->OnGetPickListitems = [AItems](int, int, QStringList &items) { items << AItems; };
    ShowFocused(grid.get());
    grid->SetCurrentCell(0, 1);
    grid->edit(grid->currentIndex());
    TkdInplaceEditor *editor = grid->InplaceEditor();
    // AEdit is null when no editor opened, so callers assert on it before typing. It points into
    // the returned grid, which must be kept for as long as AEdit is used.
    AEdit = editor ? editor->Edit() : nullptr;
    return grid;
}

} // namespace

TEST(GridModel, PassesTheModelTesterThroughRowAndColumnOperations)
{
    auto grid = MakeGrid({"a", "b"}, {{"1", "x"}, {"2", "y"}, {"3", "z"}});
    // The tester has to be attached before the changes, since it checks the model through the
    // signals sent with them. In Fatal mode the first inconsistency ends the program, which is why
    // the steps below need no expectations of their own.
    QAbstractItemModelTester tester(grid->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The body starts as 1, 2, 3 in rows 1 to 3. The insertion gives "", 1, 2, 3, the move of row
    // 3 to row 1 gives 2, "", 1, 3, and deleting row 2 removes the empty row again.
    grid->InsertRow(1);
    grid->MoveRow(3, 1);
    grid->DeleteRow(2);
    grid->InsertCol(0);
    // Rows grow from 4 to 8 and columns shrink from 3 to 1, so both the adding and the removing
    // signals are exercised.
    grid->SetRowCount(8);
    grid->SetColCount(1);
    grid->Clear();
    grid->SetFixedRows(0);
    // Without a fixed row, row 0 is ordinary data and the model counts it; with a title row the
    // model has one row fewer than RowCount.
    EXPECT_EQ(grid->Model()->rowCount(), grid->RowCount());
    EXPECT_FALSE(grid->horizontalHeader()->isVisible() && grid->isVisible());
}

TEST(GridSnapshot, QueriesAgainstTheSnapshotByGridRowColumnAndCell)
{
    auto grid = MakeGrid({"name", "type"}, {{"id", "int"}, {"nm", "text"}});

    // Never saved: everything reads as changed.
    EXPECT_EQ(grid->SaveRowCount(), 0);
    // Filling the grid takes no snapshot, so there is nothing to compare with until Save is
    // called.
    EXPECT_TRUE(grid->IsChanged());
    EXPECT_TRUE(grid->IsChangedCol(0));
    EXPECT_TRUE(grid->IsChangedRow(1));
    EXPECT_TRUE(grid->IsChangedCell(0, 1));

    grid->Save();
    // The title row and the two body rows make three.
    EXPECT_EQ(grid->SaveRowCount(), 3);
    EXPECT_FALSE(grid->IsChanged());
    for (int c = 0; c < 2; ++c)
        EXPECT_FALSE(grid->IsChangedCol(c));
    // Rows -1 and 3 lie outside the grid's rows 0 to 2. They read as unchanged and raise no error,
    // unlike a negative column in IsChangedCol.
    for (int r = -1; r < 4; ++r)
        EXPECT_FALSE(grid->IsChangedRow(r)) << r;
    EXPECT_EQ(grid->SaveCells(1, 2), QStringLiteral("text"));
    EXPECT_EQ(grid->SaveRows(0), (QStringList{"name", "type"})) << "the title row is saved too";

    // The new text differs from the saved one in letter case alone, which still counts as a
    // change. Row 2 and column 1 report it, while their neighbours stay unchanged.
    grid->SetCells(1, 2, QStringLiteral("TEXT"));
    EXPECT_TRUE(grid->IsChanged());
    EXPECT_TRUE(grid->IsChangedRow(2));
    EXPECT_FALSE(grid->IsChangedRow(1));
    EXPECT_TRUE(grid->IsChangedCol(1));
    EXPECT_FALSE(grid->IsChangedCol(0));
    EXPECT_TRUE(grid->IsChangedCell(1, 2));
    EXPECT_FALSE(grid->IsChangedCell(0, 2));
    // Writing the saved text back makes the cell unchanged again, so the answer depends on the
    // present contents and not on the fact that an edit took place.
    grid->SetCells(1, 2, QStringLiteral("text"));
    EXPECT_FALSE(grid->IsChanged()) << "edited back";
    EXPECT_FALSE(grid->IsChangedCell(1, 2));

    grid->SetHeader({"name", "data type"});
    EXPECT_TRUE(grid->IsChanged()) << "the title row takes part";
    EXPECT_TRUE(grid->IsChangedRow(0));
}

TEST(GridSnapshot, QueriesReportPositionsAfterRowsAreInsertedOrAdded)
{
    auto grid = MakeGrid({"c0", "c1"}, {{"a", "1"}, {"b", "2"}});
    grid->Save(); // 3 rows
    // Rows are compared by position and do not follow their contents. The body is now "", a, b
    // against the saved a, b: row 1 compares "" with a, row 2 compares a with b, and row 3 has no
    // saved partner.
    grid->InsertRow(1);
    EXPECT_TRUE(grid->IsChanged());
    EXPECT_TRUE(grid->IsChangedRow(1)) << "new empty row against saved row 1";
    EXPECT_TRUE(grid->IsChangedRow(3)) << "old row 2 against no saved row";
    // Both columns differ because the shift moved the texts of both by one row.
    EXPECT_TRUE(grid->IsChangedCol(0));
    EXPECT_TRUE(grid->IsChangedCol(1));
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("a"));

    auto two = MakeGrid({"c0"}, {{"x"}});
    two->Save(); // 2 rows
    // Row 2 exists in the grid but not in the snapshot of rows 0 and 1. A missing saved cell
    // counts as empty text, so the cell reads as changed once "y" is written to it.
    two->SetRowCount(3);
    EXPECT_FALSE(two->IsChangedCell(0, 2)) << "an empty new cell reads as unchanged";
    two->SetCells(0, 2, QStringLiteral("y"));
    EXPECT_TRUE(two->IsChangedCell(0, 2));
    // Cells outside both the grid and the snapshot answer false instead of raising an error.
    EXPECT_FALSE(two->IsChangedCell(-1, -1));
    EXPECT_FALSE(two->IsChangedCell(9, 9));
}

TEST(GridSnapshot, SaveColsAndIndexErrors)
{
    auto grid = MakeGrid({"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"}});
    grid->Save();
    // A saved column is read through the saved rows from the top, so the title comes first and
    // four body rows give five texts.
    EXPECT_EQ(grid->SaveCols(1), (QStringList{"b", "2", "4", "6", "8"}));
    try {
        (void)grid->SaveCells(2, 1);
        // Reached when nothing was thrown. A try block is used here rather than EXPECT_THROW
        // because the message is checked as well as the type.
        FAIL() << "no error for a column beyond the saved row";
    } catch (const EListError &e) {
        // The number in brackets is the index that was asked for. The saved row has columns 0 and
        // 1, so column 2 is the first one out of range.
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("リストのインデックスが範囲を超えています (2)"));
    }
    // The snapshot has 2 columns and 5 rows, so index 5 is out of range for both; row 4 would be
    // the last valid one.
    EXPECT_THROW((void)grid->SaveCols(5), EListError);
    EXPECT_THROW((void)grid->IsChangedCol(-1), EListError);
    EXPECT_THROW((void)grid->SaveRows(5), EListError);
    EXPECT_TRUE(grid->IsChangedCol(7)) << "a column beyond the grid reads as changed";
}

TEST(GridRows, InsertDeleteMoveRowsAndColumnsAndClear)
{
    auto grid = MakeGrid({"a", "b", "c"}, {{"1", "x", "p"}, {"2", "y", "q"}, {"3", "z", "r"}});
    // The object sits on the row whose text is 3, and the check-box style on column b. The steps
    // below show that objects travel with their rows while styles do not travel with their
    // columns.
    grid->SetObjects(0, 3, QStringLiteral("obj"));
    grid->SetEditStyles(1, geCheckBox);

    // The new empty row takes position 2 and pushes the old rows 2 and 3 down to 3 and 4; the
    // object moves with its row from 3 to 4.
    grid->InsertRow(2);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->Model()->RowTexts(2), (QStringList{"", "", ""}));
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("2"));
    EXPECT_EQ(grid->Objects(0, 4), QVariant(QStringLiteral("obj")));

    // The first argument is the old position and the second the new one. Column 0 goes from 1, 2
    // with the empty row between them and 3 at the end to 3, 1, "", 2.
    grid->MoveRow(4, 1);
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("3"));
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("1"));

    // The current row is the one deleted. The next row moves up into its place, so the current
    // position stays at row 1 but now shows the text 1.
    grid->SetCurrentCell(0, 1);
    grid->DeleteRow(1);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(grid->Row(), 1);

    // The current column also stays a position: it remains 0, which is now the new empty column,
    // although column a has moved to 1.
    grid->InsertCol(0);
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->Col(), 0);
    EXPECT_EQ(grid->Header(), (QStringList{"", "a", "b", "c"}));
    // The style was set on column 1 when that was b. After the insertion column 1 is a and still
    // has it, while b, now column 2, does not bring it along. A column beyond the grid gives the
    // plain style.
    EXPECT_EQ(grid->EditStyles(1), geCheckBox) << "styles stay with their positions";
    EXPECT_EQ(grid->EditStyles(3), geSimple);
    EXPECT_EQ(grid->EditStyles(9), geSimple);

    // Clearing leaves the title and one empty data row, hence a row count of 2. The four columns
    // remain, and the current cell is the first data cell.
    grid->Clear();
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(1, 1), QString());
    EXPECT_EQ(grid->Header(), (QStringList{"", "a", "b", "c"})) << "fixed row kept";
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Col(), 0);
}

TEST(GridCheckBox, CheckedReadsOnlyOneAndWritesThroughTheStorePath)
{
    auto grid = MakeGrid({"null", "name"}, {{"1", "a"}, {"01", "b"}, {"2", "c"}});
    grid->SetEditStyles(0, geCheckBox);
    EXPECT_TRUE(grid->Checked(0, 1));
    EXPECT_FALSE(grid->Checked(0, 2)) << "01 is drawn checked but is not Checked";
    EXPECT_FALSE(grid->Checked(0, 3)) << "2 is the grayed look";
    EXPECT_FALSE(grid->Checked(1, 1)) << "plain column";
    // Column 5 does not exist; the answer is false and not an error.
    EXPECT_FALSE(grid->Checked(5, 1));

    // Both signals write to one list, so their order is checked too. The second handler also reads
    // the cell, which shows that the value is already stored when OnSetEditText is raised.
    QStringList events;
    QObject::connect(grid.get(), &TkdStringGrid::OnBeforeSetEditText, grid.get(),
                     [&](TkdStringGrid *, int c, int r, const QString &v) { events << QStringLiteral("before %1,%2=%3").arg(c).arg(r).arg(v); });
    QObject::connect(grid.get(), &TkdStringGrid::OnSetEditText, grid.get(),
                     [&](TkdStringGrid *g, int c, int r, const QString &v) {
                         events << QStringLiteral("set %1,%2=%3 cell=%4").arg(c).arg(r).arg(v, g->Cells(c, r));
                     });
    // Checking writes the text "1", so the former "01" becomes "1" and now reads as checked.
    // Unchecking writes an empty text, not "0".
    grid->SetChecked(0, 2, true);
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("1"));
    grid->SetChecked(0, 1, false);
    EXPECT_EQ(grid->Cells(0, 1), QString());
    grid->SetChecked(1, 1, true);
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("a")) << "Checked ignored in a plain column";
    // Two effective calls give two events each. The call on the plain column adds none, so it
    // stopped before the store path.
    EXPECT_EQ(events, (QStringList{"before 0,2=1", "set 0,2=1 cell=1", "before 0,1=", "set 0,1= cell="}));
}

// A right click, a click in the title row or a printable key must not flip a NOT NULL box.
TEST(GridCheckBox, OnlyLeftClickOnTheCellOrSpaceToggles)
{
    auto grid = MakeGrid({"not null", "view", "name"}, {{"", "", "a"}, {"1", "1", "b"}});
    grid->SetEditStyles(0, geCheckBox);
    grid->SetEditStyles(1, geViewCheckBox);
    ShowFocused(grid.get());
    grid->SetCurrentCell(0, 1);
    QWidget *vp = grid->viewport();

    // One user action and whether it should flip cell (0, 1). The actions capture local variables
    // by reference, so they may run only inside this test.
    struct Step { const char *what; std::function<void()> act; bool toggles; };
    const Step steps[] = {
        {"left click on the cell", [&] { QTest::mouseClick(vp, Qt::LeftButton, {}, CellCentre(*grid, 0, 1)); }, true},
        {"right click on the cell", [&] { QTest::mouseClick(vp, Qt::RightButton, {}, CellCentre(*grid, 0, 1)); }, false},
        {"right click elsewhere", [&] { QTest::mouseClick(vp, Qt::RightButton, {}, CellCentre(*grid, 2, 2)); }, false},
        {"middle click", [&] { QTest::mouseClick(vp, Qt::MiddleButton, {}, CellCentre(*grid, 0, 1)); }, false},
        {"click on the title row", [&] {
             QHeaderView *h = grid->horizontalHeader();
             // The point is in the coordinates of the header's own viewport: 5 pixels into the
             // section of column 0, half-way down.
             QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 5, h->height() / 2));
         }, false},
        {"letter key", [&] { QTest::keyClick(grid.get(), Qt::Key_X); }, false},
        {"digit key", [&] { QTest::keyClick(grid.get(), Qt::Key_1); }, false},
        {"space key", [&] { QTest::keyClick(grid.get(), Qt::Key_Space); }, true},
        {"double click", [&] { QTest::mouseDClick(vp, Qt::LeftButton, {}, CellCentre(*grid, 0, 1)); }, false},
    };
    for (const Step &step : steps) {
        // Makes the tested cell current again, because a key goes to the current cell and an
        // earlier step may have moved it.
        grid->SetCurrentCell(0, 1);
        // The steps share one grid, so the box may be checked or not when a step begins. The state
        // is therefore compared with the one just before the step, and for the double click it is
        // the net result that counts.
        const bool before = grid->Checked(0, 1);
        step.act();
        QApplication::processEvents();
        EXPECT_EQ(grid->Checked(0, 1) != before, step.toggles) << step.what;
        // The text cell in the same row must not receive the letter or the digit either.
        EXPECT_EQ(grid->Cells(2, 1), QStringLiteral("a")) << step.what;
    }

    // A display-only box never toggles.
    grid->SetCurrentCell(1, 2);
    QTest::mouseClick(vp, Qt::LeftButton, {}, CellCentre(*grid, 1, 2));
    QTest::keyClick(grid.get(), Qt::Key_Space);
    // The cell starts with "1", so it stays checked if both the click and the space key leave it
    // alone.
    EXPECT_TRUE(grid->Checked(1, 2));
    // A left click that moves to another check cell toggles that cell (it is then current).
    grid->SetCurrentCell(2, 1);
    QTest::mouseClick(vp, Qt::LeftButton, {}, CellCentre(*grid, 0, 2));
    // This cell started with "1", so one toggle leaves it unchecked.
    EXPECT_FALSE(grid->Checked(0, 2));
}

TEST(GridModes, AccessModeKeepsTheEditorOpenAndEnterMovesAlongTheRow)
{
    auto grid = MakeGrid({"a", "b", "c"}, {{"", "", ""}, {"", "", ""}});
    ShowFocused(grid.get());
    grid->SetCurrentCell(0, 1);
    // The mode is set with a cell already current, and the editor appears there without a call of
    // edit().
    grid->SetGridMode(geAccess);
    ASSERT_NE(grid->InplaceEditor(), nullptr) << "the editor is always shown";

    QTest::keyClicks(grid->InplaceEditor()->Edit(), QStringLiteral("id"));
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("id")) << "each change reaches the cell";
    QTest::keyClick(grid->InplaceEditor()->Edit(), Qt::Key_Escape);
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("id")) << "Esc keeps the text";

    // Enter moves to the next column and the editor goes along. The editor is asked for again
    // after each such move, because a pointer taken on the old cell may no longer be valid.
    QTest::keyClick(grid->InplaceEditor()->Edit(), Qt::Key_Return);
    EXPECT_EQ(grid->Col(), 1);
    QApplication::processEvents();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QTest::keyClicks(grid->InplaceEditor()->Edit(), QStringLiteral("int"));
    QTest::keyClick(grid->InplaceEditor()->Edit(), Qt::Key_Return);
    QApplication::processEvents();
    // The path so far is column 0, Enter to column 1, Enter to column 2. This third Enter finds no
    // further column and does not wrap to the next row.
    QTest::keyClick(grid->InplaceEditor()->Edit(), Qt::Key_Return);
    EXPECT_EQ(grid->Col(), 2) << "Enter in the last column keeps the cell";
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->Cells(1, 1), QStringLiteral("int"));

    QApplication::processEvents();
    // In this mode Down leaves the cell for the row below, even though the key goes to the
    // editor's text box.
    QTest::keyClick(grid->InplaceEditor()->Edit(), Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    QApplication::processEvents();
    // The text of cell (2, 2) is empty, so the cursor has nothing to move over and the key passes
    // on to the grid.
    QTest::keyClick(grid->InplaceEditor()->Edit(), Qt::Key_Left);
    EXPECT_EQ(grid->Col(), 1) << "Left with an empty cell leaves it";

    // Destroying the grid while its editor has the focus and holds typed text.
    QApplication::processEvents();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QTest::keyClicks(grid->InplaceEditor()->Edit(), QStringLiteral("x"));
    // There is no expectation after this: the point is that neither the destruction nor the events
    // still posted reach a deleted grid or editor.
    grid.reset();
    QApplication::processEvents();
}

TEST(GridModes, ExcelModeEnterMovesDownAndShiftEnterUp)
{
    auto grid = MakeGrid({"a"}, {{"1"}, {"2"}, {"3"}});
    grid->SetGridMode(geExcel);
    ShowFocused(grid.get());
    grid->SetCurrentCell(0, 1);
    QTest::keyClick(grid.get(), Qt::Key_Return);
    EXPECT_EQ(grid->Row(), 2);
    QTest::keyClick(grid.get(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(grid->Row(), 1);
    // Row 1 is the first data row, so a further step up would land on the title; the current row
    // stays.
    QTest::keyClick(grid.get(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(grid->Row(), 1);

    // Typing opens the editor; Enter stores the text and moves down.
    QTest::keyClicks(grid.get(), QStringLiteral("9"));
    QApplication::processEvents();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QTest::keyClick(grid->InplaceEditor()->Edit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("9"));
    EXPECT_EQ(grid->Row(), 2);
    // In contrast to access mode, storing with Enter closes the editor, and the next cell is
    // current without one.
    EXPECT_EQ(grid->InplaceEditor(), nullptr);

    auto flat = MakeGrid({"a"}, {{"1"}, {"2"}});
    // Row 0 is now an ordinary data row above the current one, so nothing but the rule for row 1
    // holds the current cell back.
    flat->SetFixedRows(0);
    flat->SetGridMode(geExcel);
    ShowFocused(flat.get());
    flat->SetCurrentCell(0, 1);
    QTest::keyClick(flat.get(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(flat->Row(), 1) << "Shift+Enter on row 1 stays even without a fixed row";
}

TEST(GridPickList, TypingCompletesFromThePickList)
{
    QLineEdit *edit = nullptr;
    auto grid = PickListGrid({"ALPHA", "ALPINE"}, edit);
    ASSERT_NE(edit, nullptr);

    struct Step { QString key; QString text; QString selected; };
    // The steps build on each other. The completed tail is selected, so the next key replaces it:
    // after "a" the text is ALPHA with LPHA selected, and "l" leaves two typed letters and
    // completes again. With "i" the first match becomes ALPINE. With "x" nothing matches, so the
    // text stays as typed, while the earlier letters keep the case of the item.
    const Step steps[] = {
        {"a", "ALPHA", "LPHA"},
        {"l", "ALPHA", "PHA"},
        {"p", "ALPHA", "HA"},
        {"i", "ALPINE", "NE"},
        {"x", "ALPIx", ""},
    };
    for (const Step &s : steps) {
        QTest::keyClicks(edit, s.key);
        EXPECT_EQ(edit->text(), s.text) << s.key.toStdString();
        EXPECT_EQ(edit->selectedText(), s.selected) << s.key.toStdString();
    }
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("ALPIx")) << "typed text reaches the cell";
}

// Items that differ only in letter case ("Alpha" and "alpha", two catalog names): the item that
// begins with the typed text exactly is completed; one in other case only when none does.
// Before, the first item ignoring case was taken, so typing "al" gave "Alpha".
TEST(GridPickList, TypingCompletesTheItemOfTheTypedCaseFirst)
{
    QLineEdit *edit = nullptr;
    auto grid = PickListGrid({"Alpha", "alpha", "BETA"}, edit);
    ASSERT_NE(edit, nullptr);
    // "al" and "Al" each have an item that begins exactly so. "AL" has none, so the first item
    // that matches without regard to case, Alpha, is taken; "b" finds BETA in the same way.
    const struct {
        QString typed, text;
    } cases[] = {{"al", "alpha"}, {"Al", "Alpha"}, {"AL", "Alpha"}, {"b", "BETA"}};
    for (const auto &c : cases) {
        // Starts each case from an empty text, since the text left by the case before would
        // otherwise be part of what is matched.
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.text) << c.typed.toStdString();
    }
}

TEST(GridPickList, DropListRefusesTypingAndTakesAChoiceFromTheList)
{
    auto grid = MakeGrid({"type"}, {{"int"}});
    grid->SetEditStyles(0, geDropList);
    grid->OnGetPickListitems = [](int, int, QStringList &items) { items << "int" << "text" << "date"; };
    QObject::connect(grid.get(), &TkdStringGrid::OnShowEditor, grid.get(),
                     [](TkdStringGrid *, int, int, TkdInplaceEditor *e) { e->SetMaxLength(10); });
    // Three signals record into one list, so the test can check both that refused input raises
    // none of them and in which order a choice raises them.
    QStringList events;
    QObject::connect(grid.get(), &TkdStringGrid::OnBeforeSetEditText, grid.get(), [&](TkdStringGrid *, int, int, const QString &v) { events << "before " + v; });
    QObject::connect(grid.get(), &TkdStringGrid::OnSetEditText, grid.get(), [&](TkdStringGrid *, int, int, const QString &v) { events << "set " + v; });
    QObject::connect(grid.get(), &TkdStringGrid::OnSelectListItems, grid.get(), [&](TkdStringGrid *, int, int, int i) { events << QStringLiteral("select %1").arg(i); });
    ShowFocused(grid.get());
    grid->SetCurrentCell(0, 1);
    grid->edit(grid->currentIndex());
    TkdInplaceEditor *editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->MaxLength(), -1) << "a handler cannot make a drop-list cell typable";
    QLineEdit *edit = editor->Edit();
    // With the cursor behind "int", Backspace has a letter it could remove; the selection made
    // further down gives Ctrl+X something to cut.
    edit->setCursorPosition(3);
    QTest::keyClicks(edit, QStringLiteral("xy"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Delete);
    // The clipboard is filled first, so that an unchanged text shows a refused paste and not an
    // empty clipboard.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("int"));
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("int"));
    // Refused keys must not reach the store path, not even to store the same text again.
    EXPECT_TRUE(events.isEmpty());

    QTest::keyClick(edit, Qt::Key_Down); // opens the list in geNormal
    ASSERT_TRUE(editor->ListVisible());
    QListWidget *list = editor->ListBox();
    // visualItemRect is in the coordinates of the list's viewport, so the click is sent there and
    // not to the list itself. Item 1 is "text", counted from 0.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("text"));
    // The value is stored before the selection is reported, so a handler of OnSelectListItems can
    // read the new text from the cell.
    EXPECT_EQ(events, (QStringList{"before text", "set text", "select 1"}));
}

TEST(GridPickList, DoubleClickOnAOneItemListDoesNothing)
{
    auto grid = MakeGrid({"t"}, {{"only"}});
    grid->SetEditStyles(0, gePickList);
    grid->OnGetPickListitems = [](int, int, QStringList &items) { items << "only"; };
    ShowFocused(grid.get());
    grid->SetCurrentCell(0, 1);
    grid->edit(grid->currentIndex());
    TkdInplaceEditor *editor = grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    // The list is opened and closed once before the counter is connected, so that just the events
    // raised by the double click are counted.
    editor->DropDown();
    editor->CloseUp(false);
    int selects = 0;
    QObject::connect(grid.get(), &TkdStringGrid::OnSelectListItems, grid.get(), [&] { ++selects; });
    // The one item in the list is already the cell's text, so there is no other value to step on
    // to, and no selection is reported.
    QTest::mouseDClick(editor->Edit(), Qt::LeftButton);
    EXPECT_EQ(editor->Text(), QStringLiteral("only"));
    EXPECT_EQ(selects, 0);
}

TEST(GridEditor, EllipsisButtonRaisesTheGridEventAndCopyTakesTheCurrentCell)
{
    auto grid = MakeGrid({"default"}, {{"now()"}});
    grid->SetEditStyles(0, geEllipsis);
    ShowFocused(grid.get());
    grid->SetCurrentCell(0, 1);
    // No editor is open yet, so copy takes the text of the current cell.
    grid->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("now()"));
    QStringList order;
    QObject::connect(grid.get(), &TkdStringGrid::OnEditButtonClick, grid.get(), [&] { order << "grid"; });
    grid->edit(grid->currentIndex());
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    // The editor has to exist before its signal can be connected, so this follows edit(). Both
    // handlers add to the same list, which shows that the grid's event comes first.
    QObject::connect(grid->InplaceEditor(), &TkdInplaceEditor::ButtonClicked, grid.get(), [&] { order << "editor"; });
    QTest::mouseClick(grid->InplaceEditor()->Button(), Qt::LeftButton);
    EXPECT_EQ(order, (QStringList{"grid", "editor"}));
    // Empties the clipboard, because the text left from the first copy is the same as the cell's
    // and would hide whether the second call copied anything.
    QApplication::clipboard()->clear();
    grid->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString()) << "no copy while the editor is shown";
}

TEST(GridSettings, StringGridGetsAccessModeOtherTablesTheDataFont)
{
    TkdStringGrid grid;
    const QFont before = grid.font();
    // The same call treats the two kinds of table differently: the string grid gets its mode
    // changed and keeps its font, while another table gets the font. The result tells whether the
    // widget is one it handles, so the line edit below gives false.
    EXPECT_TRUE(KdApplyGridSettings(&grid, QStringLiteral("Noto Sans Mono CJK JP"), 11));
    EXPECT_EQ(grid.GridMode(), geAccess);
    EXPECT_EQ(grid.font(), before) << "keeps its own font";

    QTableWidget table;
    EXPECT_TRUE(KdApplyGridSettings(&table, QStringLiteral("Noto Sans Mono CJK JP"), 11));
    // QFont returns the family, size and pitch that were requested, so these checks do not need
    // the font to be installed.
    EXPECT_EQ(table.font().family(), QStringLiteral("Noto Sans Mono CJK JP"));
    EXPECT_EQ(table.font().pointSize(), 11);
    EXPECT_TRUE(table.font().fixedPitch());

    QLineEdit other;
    EXPECT_FALSE(KdApplyGridSettings(&other, QStringLiteral("x"), 9));

    // The data font of the general options.
    const TkdOption saved = TkdOption::Global();
    TkdOption::Global().DataFontName = QStringLiteral("Noto Sans Mono CJK JP");
    TkdOption::Global().DataFontSize = 13;
    QTableWidget fromOptions;
    EXPECT_TRUE(KdApplyGridSettings(&fromOptions));
    TkdOption::Global() = saved;
    EXPECT_EQ(fromOptions.font().pointSize(), 13);
    EXPECT_TRUE(fromOptions.font().fixedPitch());
}

TEST(GridScroll, PageRequestsMoveByHalfTheVisibleRows)
{
    auto grid = std::make_unique<TkdStringGrid>();
    grid->SetColCount(2);
    // Far more rows than fit in 300 pixels, so the scroll bar has room for the page steps below.
    grid->SetRowCount(200);
    grid->resize(300, 300);
    grid->show();
    QApplication::processEvents();
    QScrollBar *bar = grid->verticalScrollBar();
    // The bar counts in rows, so the page step is the number of visible rows.
    const int page = bar->pageStep();
    // With at least 3 rows the half page is at least 1, so the steps can be seen. For a page of 9
    // the half is 4, and the values below are 4, 8, 4 and then 5.
    ASSERT_GT(page, 2);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), page / 2);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Twice the rounded-down half, not the whole page: with 9 rows this is 8, since each request
    // rounds for itself.
    EXPECT_EQ(bar->value(), 2 * (page / 2));
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), page / 2);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), page / 2 + 1) << "a line request moves one row";
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    // At the end a further page request must not go past the maximum.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(GridEditor, EntryRaisesSelectCellAndShowEditorHandlersSetUpTheEditor)
{
    auto grid = MakeGrid({"name"}, {{""}});
    // Column and row are added one after the other, so a single event for column 0, row 1 reads as
    // {0, 1}; a second event would make the list longer.
    QList<int> selected;
    QObject::connect(grid.get(), &TkdStringGrid::OnSelectCell, grid.get(),
                     [&](TkdStringGrid *, int c, int r) { selected << c << r; });
    QObject::connect(grid.get(), &TkdStringGrid::OnShowEditor, grid.get(),
                     [](TkdStringGrid *, int, int, TkdInplaceEditor *e) {
                         e->SetCharCase(ecUpperCase);
                         e->SetMaxLength(4);
                     });
    ShowFocused(grid.get());
    // Showing and focusing the grid is enough to raise the event once, for the first data cell,
    // before the test selects a cell itself.
    EXPECT_EQ(selected, (QList<int>{0, 1}));
    grid->SetCurrentCell(0, 1);
    grid->edit(grid->currentIndex());
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    // The handler ran when the editor opened, so both of its settings apply to the typing: the
    // letters become capitals and the fifth and sixth are dropped.
    QTest::keyClicks(grid->InplaceEditor()->Edit(), QStringLiteral("abcdef"));
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("ABCD"));
}

TEST(GridRows, DeletingTheOnlyDataRowLeavesTheTitleRow)
{
    // The last remaining data row goes like any other; the title row stays whatever is asked.
    auto grid = MakeGrid({"name", "type"}, {{"id", "int"}});
    // The object is there to show that it goes with its row: after the deletion the same position
    // gives an invalid QVariant.
    grid->SetObjects(0, 1, 7);
    grid->SetCurrentCell(0, 1);
    grid->DeleteRow(1);
    EXPECT_EQ(grid->RowCount(), 1);
    // The model does not count the title, so one grid row means no model rows. Reading the removed
    // position then gives an empty text and no error.
    EXPECT_EQ(grid->Model()->rowCount(), 0);
    EXPECT_EQ(grid->Cells(0, 1), QString());
    EXPECT_FALSE(grid->Objects(0, 1).isValid());
    EXPECT_EQ(grid->Header(), (QStringList{"name", "type"}));
    grid->DeleteRow(0);
    EXPECT_EQ(grid->RowCount(), 1) << "the title row alone is never removed";
    EXPECT_EQ(grid->Header(), (QStringList{"name", "type"}));
    EXPECT_TRUE(grid->IsChanged()) << "against a snapshot of two rows";

    // With the editor shown on the last row of several, deleting it keeps the editor usable.
    auto two = MakeGrid({"a"}, {{"x"}, {"y"}});
    ShowFocused(two.get());
    two->SetCurrentCell(0, 2);
    two->edit(two->currentIndex());
    ASSERT_NE(two->InplaceEditor(), nullptr);
    two->DeleteRow(2);
    // Runs the events posted by the deletion before the grid is read, so that late work of the
    // editor would show in the cells.
    QApplication::processEvents();
    EXPECT_EQ(two->RowCount(), 2);
    EXPECT_EQ(two->Cells(0, 1), QStringLiteral("x"));
    // The current cell's row has gone once already, and the row that remains is now deleted too,
    // which leaves the grid with no cell to edit.
    two->DeleteRow(1);
    QApplication::processEvents();
    EXPECT_EQ(two->RowCount(), 1);
    EXPECT_EQ(two->Model()->rowCount(), 0);
}

TEST(GridDrawing, EveryDataCellRaisesDrawCellAfterItsOwnDrawing)
{
    // Check-box cells as well as text cells: the owner may draw over each, with the cell's
    // rectangle, and what it paints shows in the grid.
    auto grid = MakeGrid({"name", "null", "shown"}, {{"id", "1", ""}, {"nm", "", "1"}});
    grid->SetEditStyles(1, geCheckBox);
    grid->SetEditStyles(2, geViewCheckBox);
    grid->resize(480, 240);
    QSet<QPair<int, int>> seen;
    QRect checkRect;
    QObject::connect(grid.get(), &TkdStringGrid::OnDrawCell, grid.get(),
                     [&](TkdStringGrid *sender, int col, int row, const QRect &r, QPainter *p, QStyle::State) {
                         EXPECT_EQ(sender, grid.get());
                         seen.insert({col, row});
                         // Paints over a single check-box cell, with the edges left free by one
                         // pixel. The strong colour does not occur in normal drawing, so finding
                         // it in the picture proves that the handler painted last.
                         if (col == 1 && row == 2) {
                             checkRect = r;
                             p->fillRect(r.adjusted(1, 1, -1, -1), QColor(255, 0, 255));
                         }
                     });
    // grab() draws the grid at once without showing it, so the handler has run for the visible
    // cells by the time it returns.
    const QImage shot = grid->grab().toImage();
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(seen.contains({c, r})) << "cell " << c << "," << r;
    EXPECT_FALSE(seen.contains({0, 0})) << "the title row is the header";
    // An ASSERT, because the point checked next is computed from this rectangle, which would be
    // empty if the cell had not been drawn.
    ASSERT_EQ(checkRect, grid->visualRect(grid->Model()->IndexOf(1, 2)));
    // The rectangle is relative to the viewport, but the picture covers the whole grid including
    // the header, so the point is mapped first. The picture is in device pixels: at a ratio of 2,
    // the point (100, 50) is pixel (200, 100).
    const QPoint centre = grid->viewport()->mapTo(grid.get(), checkRect.center());
    EXPECT_EQ(shot.pixelColor(centre * shot.devicePixelRatio()), QColor(255, 0, 255))
        << "the owner's drawing lies over the check box";
}

namespace {

// Sends a drag enter, a drag move and a drop of a text, all at APos of AWidget, the way Qt
// delivers them to the widget under the mouse. Returns whether the drop was accepted.
bool DragTextOnto(QWidget *AWidget, const QPoint &APos, const QString &AText)
{
    // The events hold just a pointer to the data. It may live on the stack because sendEvent
    // delivers each event before it returns.
    QMimeData data;
    data.setText(AText);
    QDragEnterEvent enter(APos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(AWidget, &enter);
    QDragMoveEvent move(APos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(AWidget, &move);
    QDropEvent drop(APos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(AWidget, &drop);
    return drop.isAccepted();
}

// A grid in access mode with its editor shown on cell (2, 3), and handlers that record what
// they were asked; the drag-over handler takes drags whose text is not "refuse".
struct DropFixture
{
    // Three body rows make cell (2, 3) the last cell of the grid, far from the top-left cell that
    // a mix-up of coordinates would give.
    std::unique_ptr<TkdStringGrid> grid = MakeGrid({"a", "b", "c"}, {{"", "", ""}, {"", "", ""}, {"", "", ""}});
    QList<QPoint> overCells; // MouseCoord of every drag-over position
    QList<QPoint> dropCells;
    QStringList dropTexts;

    // With AHandlers false neither handler is set, which is a grid that takes no part in drag and
    // drop. The handlers capture this, so the fixture must stay where it was built.
    explicit DropFixture(bool AHandlers = true)
    {
        ShowFocused(grid.get());
        grid->SetCurrentCell(2, 3);
        grid->SetGridMode(geAccess);
        if (!AHandlers)
            return;
        grid->SetOnDragOver([this](TkdStringGrid *sender, const TkdGridDragInfo &info) {
            EXPECT_EQ(sender, grid.get());
            // The position is recorded before the answer is given, so refused drags leave their
            // trace here too. The answer is false when there is no data.
            overCells << sender->MouseCoord(info.Pos);
            return info.Data && info.Data->text() != QLatin1String("refuse");
        });
        grid->SetOnDragDrop([this](TkdStringGrid *sender, const TkdGridDragInfo &info) {
            dropCells << sender->MouseCoord(info.Pos);
            dropTexts << info.Data->text();
        });
    }
};

} // namespace

TEST(GridDrop, DropsOnTheCellsAndOnTheEditorReachTheGridAtTheCellUnderTheMouse)
{
    DropFixture f;
    TkdInplaceEditor *editor = f.grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->EditCol(), 2);
    // The editor's text box is where Qt delivers a drop over the editor; a position near its
    // top-left corner, read as grid coordinates by mistake, would name cell (0, 1).
    struct Case { const char *where; QWidget *target; QPoint pos; QPoint cell; };
    // The first position is in the coordinates of the grid's viewport, the other two in those of
    // the editor's text box. The grid has to convert the latter before its handler sees them,
    // since MouseCoord is applied to info.Pos in both cases.
    const QList<Case> cases = {
        {"a cell", f.grid->viewport(), CellCentre(*f.grid, 1, 2), {1, 2}},
        {"the editor", editor->Edit(), {3, 3}, {2, 3}},
        {"the editor's middle", editor->Edit(), editor->Edit()->rect().center(), {2, 3}},
    };
    for (const Case &c : cases) {
        // The cases share one fixture, so the records of the case before are removed.
        f.overCells.clear();
        f.dropCells.clear();
        f.dropTexts.clear();
        EXPECT_TRUE(DragTextOnto(c.target, c.pos, QStringLiteral("orders.id"))) << c.where;
        // The drag-over handler is asked three times at the same cell, the last time for the drop
        // itself, before the drop handler runs once.
        EXPECT_EQ(f.overCells, (QList<QPoint>{c.cell, c.cell, c.cell})) << c.where << ": enter, move and drop";
        EXPECT_EQ(f.dropCells, QList<QPoint>{c.cell}) << c.where;
        EXPECT_EQ(f.dropTexts, QStringList{QStringLiteral("orders.id")}) << c.where;
    }
    // The grid took the drops: the editor did not insert the text into its cell as well.
    EXPECT_EQ(f.grid->Cells(2, 3), QString());
    ASSERT_NE(f.grid->InplaceEditor(), nullptr);
    EXPECT_EQ(f.grid->InplaceEditor()->Text(), QString());
}

TEST(GridDrop, ARefusedDragIsTheEditorsOwnTextDropAndNeverTheGrids)
{
    // With a handler that refuses, and with no handler at all, a text dropped on the editor
    // is typed into the cell through the store path and the grid's drop handler never runs.
    for (const bool handlers : {true, false}) {
        // Each pass builds a new fixture, as the first one leaves its text in the cell.
        DropFixture f(handlers);
        QStringList stored;
        QObject::connect(f.grid.get(), &TkdStringGrid::OnSetEditText, f.grid.get(),
                         [&](TkdStringGrid *, int c, int r, const QString &v) {
                             stored << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(v);
                         });
        ASSERT_NE(f.grid->InplaceEditor(), nullptr);
        // The drop counts as accepted although the grid refused it, because the text box took it.
        // The single entry in stored shows that the text was written to the cell once.
        EXPECT_TRUE(DragTextOnto(f.grid->InplaceEditor()->Edit(), {3, 3}, QStringLiteral("refuse")));
        EXPECT_TRUE(f.dropCells.isEmpty()) << handlers;
        EXPECT_EQ(f.grid->Cells(2, 3), QStringLiteral("refuse")) << handlers;
        EXPECT_EQ(stored, QStringList{QStringLiteral("2,3=refuse")}) << handlers;
        // Over the cells the grid refuses, or does not take drops at all.
        EXPECT_FALSE(DragTextOnto(f.grid->viewport(), CellCentre(*f.grid, 0, 1), QStringLiteral("refuse")));
        // Setting the drag-over handler is what makes the viewport take drops, so the flag follows
        // the loop value.
        EXPECT_EQ(f.grid->viewport()->acceptDrops(), handlers)
            << "a grid without a drag-over handler leaves drops to its window";
        EXPECT_TRUE(f.dropCells.isEmpty());
        EXPECT_EQ(f.grid->Cells(0, 1), QString());
    }
}

TEST(GridDrop, MouseCoordNamesTheCellInGridCoordinates)
{
    auto grid = MakeGrid({"a", "b"}, {{"1", "2"}, {"3", "4"}});
    grid->resize(300, 200);
    grid->show();
    QApplication::processEvents();
    EXPECT_EQ(grid->MouseCoord(CellCentre(*grid, 1, 2)), QPoint(1, 2));
    EXPECT_EQ(grid->MouseCoord(CellCentre(*grid, 0, 1)), QPoint(0, 1));
    // Two short rows do not fill a grid 200 pixels high, so a point 2 pixels above the lower edge
    // is in the empty space. It gives (-1, -1), which no cell has.
    EXPECT_EQ(grid->MouseCoord(QPoint(5, grid->viewport()->height() - 2)), QPoint(-1, -1)) << "below the rows";
}

TEST(GridSnapshot, ListErrorIsOneTypeForTheControlsAndTheSqlAnalysis)
{
    // The grid and the parse list of the SQL analysis raise the same error type with the
    // same message, so one handler catches an index error from either.
    auto grid = MakeGrid({"a"}, {{"1"}});
    grid->Save();
    TkdParseList list;
    list.Add(QStringLiteral("t"), QString());
    // Index 4 is out of range for both: the snapshot has the title and one row, the parse list has
    // one entry.
    const std::function<void()> faults[] = {
        [&] { (void)grid->SaveRows(4); },
        [&] { (void)list.GetObjectName(4); },
    };
    for (const auto &fault : faults) {
        try {
            fault();
            // Unlike FAIL, this does not leave the test, so the second fault is still tried after
            // the first one fails.
            ADD_FAILURE() << "no error for index 4";
        } catch (const EListError &e) {
            EXPECT_EQ(e.message(), EListError::MessageFor(4));
            EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("リストのインデックスが範囲を超えています (4)"));
        }
    }
}

// The cell editor holds a value of any length: loaded whole, typed at its end and pasted
// whole into the cell; a column's own limit (set by the window's editor handler) applies.
// Before, the editor cut every text at 32,767 characters, and the cut text reached the cell.
TEST(GridEditor, TheCellEditorKeepsATextOfAnyLength)
{
    QString longText;
    // Each piece has ten characters: one sign, four digits, "abcd" and a line break. Ten thousand
    // pieces give the 100,000 asserted below.
    for (int i = 0; i < 10000; ++i)
        longText += QStringLiteral("値%1abcd\n").arg(i % 10000, 4, 10, QLatin1Char('0'));
    ASSERT_EQ(longText.size(), 100000);
    auto grid = MakeGrid({"a", "b"}, {{longText, ""}, {"", ""}});
    ShowFocused(grid.get());
    grid->SetGridMode(geAccess);
    grid->SetCurrentCell(0, 1);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QLineEdit *edit = grid->InplaceEditor()->Edit();
    // The texts are compared inside EXPECT_TRUE, so a failure prints the length instead of two
    // texts of 100,000 characters.
    EXPECT_TRUE(edit->text() == longText) << "loaded whole: " << edit->text().size();
    // Moves the cursor to the end without selecting, so the typed letters are added and do not
    // replace the text.
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("End"));
    EXPECT_TRUE(grid->Cells(0, 1) == longText + QStringLiteral("End")) << "typed at its end: " << grid->Cells(0, 1).size();

    grid->SetCurrentCell(1, 2);
    QApplication::processEvents();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    edit = grid->InplaceEditor()->Edit();
    // Line breaks become spaces first, so the comparison does not depend on what a one-line edit
    // does with them. Repeated twice, the text has 200,000 characters.
    const QString pasted = QString(longText).replace(QLatin1Char('\n'), QLatin1Char(' ')).repeated(2);
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(grid->Cells(1, 2) == pasted) << "pasted whole: " << grid->Cells(1, 2).size();

    // A column with a limit of its own.
    QObject::connect(grid.get(), &TkdStringGrid::OnShowEditor, grid.get(),
                     [](TkdStringGrid *, int ACol, int, TkdInplaceEditor *AEditor) {
                         // The limit is set for column 0 alone, and the handler is connected after
                         // the checks above, so the long texts were entered without it. The move
                         // to cell (0, 2) below opens an editor that has it.
                         if (ACol == 0)
                             AEditor->SetMaxLength(4);
                     });
    grid->SetCurrentCell(0, 2);
    QApplication::processEvents();
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QTest::keyClicks(grid->InplaceEditor()->Edit(), QStringLiteral("abcdef"));
    EXPECT_EQ(grid->Cells(0, 2), QStringLiteral("abcd"));
}

// The open editor's text belongs to its cell: rows and columns moved, inserted, deleted or
// cut off under it never receive it, and the editor opens again on the current cell. Before,
// an editor left open on a row that moved wrote its text into the row that took its place.
TEST(GridEditor, AnOpenEditorsTextStaysInItsOwnCellWhenRowsAndColumnsChange)
{
    struct Case {
        const char *what;
        std::function<void(TkdStringGrid &)> change;
        QStringList rows; // column 0 of rows 1.. afterwards, with "typed" where the typing went
    };
    // Each case starts with r1, r2, r3, r4 and the editor on row 3, where "typed" replaces r3.
    // MoveRow(1, 4) takes r1 out and puts it last: r2, typed, r4, r1. When row 3 is deleted or cut
    // off, the typed text goes with it and must not turn up in another row.
    const Case cases[] = {
        {"its row moved up", [](TkdStringGrid &g) { g.MoveRow(3, 2); }, {"r1", "typed", "r2", "r4"}},
        {"its row moved down", [](TkdStringGrid &g) { g.MoveRow(3, 4); }, {"r1", "r2", "r4", "typed"}},
        {"a row moved across it", [](TkdStringGrid &g) { g.MoveRow(1, 4); }, {"r2", "typed", "r4", "r1"}},
        {"a row inserted before it", [](TkdStringGrid &g) { g.InsertRow(2); }, {"r1", "", "r2", "typed", "r4"}},
        {"a row deleted before it", [](TkdStringGrid &g) { g.DeleteRow(1); }, {"r2", "typed", "r4"}},
        {"its own row deleted", [](TkdStringGrid &g) { g.DeleteRow(3); }, {"r1", "r2", "r4"}},
        {"the rows cut off before it", [](TkdStringGrid &g) { g.SetRowCount(3); }, {"r1", "r2"}},
        {"a row moved by the model itself", [](TkdStringGrid &g) { g.Model()->MoveGridRow(3, 1); }, {"typed", "r1", "r2", "r4"}},
        {"a column inserted before it", [](TkdStringGrid &g) { g.InsertCol(0); }, {"", "", "", ""}},
    };
    for (const Case &c : cases) {
        auto grid = MakeGrid({"a", "b"}, {{"r1", "x1"}, {"r2", "x2"}, {"r3", "x3"}, {"r4", "x4"}});
        ShowFocused(grid.get());
        grid->SetGridMode(geAccess);
        grid->SetCurrentCell(0, 3);
        ASSERT_NE(grid->InplaceEditor(), nullptr) << c.what;
        grid->InplaceEditor()->Edit()->setFocus();
        // Selects the old text, so the typing replaces r3 and the cell reads "typed" and not
        // "r3typed".
        grid->InplaceEditor()->Edit()->selectAll();
        QTest::keyClicks(grid->InplaceEditor()->Edit(), QStringLiteral("typed"));
        // The change is made with the editor still open and focused, without committing it first.
        c.change(*grid);
        QApplication::processEvents();
        // Whatever is open now is committed and the grid left.
        grid->InputComplite();
        // Leaving the cell makes an open editor give up its text. Had it been tied to the wrong
        // row, that row would now show it.
        grid->SetCurrentCell(1, 1);
        QApplication::processEvents();
        QStringList rows;
        // The loop runs to the new row count, so comparing the lists also checks how many rows are
        // left.
        for (int r = 1; r < grid->RowCount(); ++r)
            rows << grid->Cells(0, r);
        EXPECT_EQ(rows, c.rows) << c.what;
        // The pointer is wrapped to compare the characters and not the addresses. In this case
        // column 0 is the new empty column, so the typed text is looked for in column 1.
        if (QByteArray(c.what) == "a column inserted before it") {
            EXPECT_EQ(grid->Cells(1, 3), QStringLiteral("typed")) << c.what;
            EXPECT_EQ(grid->Cells(1, 2), QStringLiteral("r2")) << c.what;
        }
        // An editor may or may not be open here; if one is, it must be on the current cell.
        if (grid->InplaceEditor()) {
            EXPECT_EQ(grid->InplaceEditor()->EditRow(), grid->Row()) << c.what << ": the editor is on the current cell";
            EXPECT_EQ(grid->InplaceEditor()->EditCol(), grid->Col()) << c.what;
        }
    }
}

// A cell whose column is too narrow for its text shows the whole text as its tool tip; a
// cell that shows its text whole, and a check-box cell, show none. Widening a column to its
// texts makes every text fit and never narrows a wide column.
TEST(GridCutText, ACutCellShowsItsTextOnHoverAndAColumnWidensToItsTexts)
{
    auto grid = MakeGrid({"型", "必須"}, {{"character varying", "1"}, {"int", ""}});
    grid->SetEditStyles(1, geCheckBox);
    grid->setColumnWidth(0, 60);
    grid->setColumnWidth(1, 20);
    ShowFocused(grid.get());
    // The points are taken with the narrow widths set above. After a column is widened the centres
    // move, so the later check computes its point again.
    const QPoint cut = CellCentre(*grid, 0, 1), whole = CellCentre(*grid, 0, 2), box = CellCentre(*grid, 1, 1);
    EXPECT_EQ(grid->CutCellText(cut), QStringLiteral("character varying"));
    EXPECT_TRUE(grid->CutCellText(whole).isEmpty());
    // The box cell holds the text "1", but it is drawn as a check box, so there is no text to be
    // cut off, even at 20 pixels.
    EXPECT_TRUE(grid->CutCellText(box).isEmpty());
    // The help event carries the point both relative to the viewport and on the screen, since the
    // first finds the cell and the second places the tip.
    QHelpEvent hover(QEvent::ToolTip, cut, grid->viewport()->mapToGlobal(cut));
    QApplication::sendEvent(grid->viewport(), &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("character varying"));
    QHelpEvent hoverWhole(QEvent::ToolTip, whole, grid->viewport()->mapToGlobal(whole));
    QApplication::sendEvent(grid->viewport(), &hoverWhole);
    // Qt hides a tool tip with a delay, so the test waits for it to go instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 30000));

    grid->WidenColumnToTexts(0);
    // The column gets just the width that its longest text needs, so that text is no longer cut.
    EXPECT_EQ(grid->columnWidth(0), grid->CellWidthFor(QStringLiteral("character varying")));
    EXPECT_TRUE(grid->CutCellText(CellCentre(*grid, 0, 1)).isEmpty());
    // 400 pixels are more than the texts need, so widening must leave the width as it is.
    grid->setColumnWidth(0, 400);
    grid->WidenColumnToTexts(0);
    EXPECT_EQ(grid->columnWidth(0), 400);
}

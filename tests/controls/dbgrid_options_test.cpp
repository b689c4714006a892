// The data grids' options as the user meets them, through real keys, wheel turns and mouse
// presses on both grids over the sandbox server: whole-row selection turns the item keys into
// record moves, Tab leaves the grid without cell tabbing, column sizing and moving only with
// its option, the column-wise grid's wheel and title column, the right press that keeps the
// selected records, and the input method a column switches off.
#include "controls/dbgrid_fixture.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>

namespace {

using GridOptions = GridFixture;

constexpr TDBGridOptions kFrameOptions = dgDefaultOptions | dgBit(dgMultiSelect);

void Wheel(TkdDBGridBase &AGrid, int ADelta)
{
    const QPointF at(40, 40);
    QWheelEvent wheel(at, AGrid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, ADelta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(AGrid.viewport(), &wheel);
    QApplication::processEvents();
}

// A drag with the left button from one point to another of a widget.
void Drag(QWidget *AWidget, QPoint AFrom, QPoint ATo)
{
    QTest::mouseMove(AWidget, AFrom);
    QTest::mousePress(AWidget, Qt::LeftButton, {}, AFrom);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(AWidget, AFrom + (ATo - AFrom) * i / 4);
    QTest::mouseRelease(AWidget, Qt::LeftButton, {}, ATo);
    QApplication::processEvents();
}

TEST_F(GridOptions, WholeRowSelectionMovesRecordsWithTheItemKeys)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    struct Step {
        int Key;
        int Record; // the current record afterwards
    };
    // the row-wise grid: Left / Right (and Enter), Home / End move between records
    TkdDBGridV &v = GridV();
    v.SetOptions(kFrameOptions | dgBit(dgRowSelect));
    EXPECT_FALSE(v.HasOption(dgEditing)) << "whole-row selection is read-only";
    ClickCell(v, 3, 1);
    for (const Step &s : {Step{Qt::Key_Right, 4}, Step{Qt::Key_Left, 3}, Step{Qt::Key_Return, 4}, Step{Qt::Key_End, 29},
                          Step{Qt::Key_Home, 0}}) {
        Key(s.Key);
        EXPECT_EQ(v.CurrentRecord(), s.Record) << s.Key;
        EXPECT_EQ(v.SelectedIndex(), 1) << "the column stays";
    }
    EXPECT_EQ(FModel->rowCount(), 30) << "nothing appended";
    // without it the same keys move between columns
    v.SetOptions(kFrameOptions);
    ClickCell(v, 3, 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(v.CurrentRecord(), 3);
    EXPECT_EQ(v.SelectedIndex(), 2);

    // the column-wise grid: Up / Down move between records
    TkdDBGridH &h = GridH();
    h.SetOptions(kFrameOptions | dgBit(dgRowSelect));
    ClickCell(h, 3, 1);
    for (const Step &s : {Step{Qt::Key_Down, 4}, Step{Qt::Key_Up, 3}, Step{Qt::Key_End, 29}, Step{Qt::Key_Home, 0}}) {
        Key(s.Key);
        EXPECT_EQ(h.CurrentRecord(), s.Record) << s.Key;
        EXPECT_EQ(h.SelectedIndex(), 1);
    }
}

TEST_F(GridOptions, WithoutCellTabbingTabLeavesTheGrid)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *grid = new TkdDBGridV(&window);
    auto *next = new QLineEdit(&window);
    row->addWidget(grid);
    row->addWidget(next);
    grid->SetOptions(kFrameOptions & ~dgBit(dgTabs));
    grid->SetDataSource(FModel.get());
    window.resize(700, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // with the cell editor open (the editor is always shown) and without it
    for (bool editor : {true, false}) {
        grid->SetOptions(editor ? kFrameOptions & ~dgBit(dgTabs) : kFrameOptions & ~(dgBit(dgTabs) | dgBit(dgAlwaysShowEditor)));
        const int record = editor ? 2 : 3;
        ClickCell(*grid, record, 1);
        ASSERT_EQ(grid->InplaceEditor() != nullptr, editor);
        Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << editor;
        EXPECT_EQ(grid->CurrentRecord(), record);
        EXPECT_EQ(grid->SelectedIndex(), 1);
    }
    // with cell tabbing Tab moves to the next cell
    grid->SetOptions(kFrameOptions);
    ClickCell(*grid, 2, 1);
    Key(Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_NE(QApplication::focusWidget(), next);
    grid->SetDataSource(nullptr);
}

TEST_F(GridOptions, ColumnsAreSizedAndMovedWithTheMouseOnlyWithColumnResize)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridV &v = GridV();
    QHeaderView *titles = v.horizontalHeader();
    const int border = titles->sectionViewportPosition(1) + titles->sectionSize(1) - 1;
    const int y = titles->height() / 2;
    for (bool resize : {false, true}) {
        v.SetOptions(resize ? kFrameOptions : kFrameOptions & ~dgBit(dgColumnResize));
        const int before = titles->sectionSize(1);
        Drag(titles->viewport(), QPoint(border, y), QPoint(border + 40, y));
        EXPECT_EQ(titles->sectionSize(1) != before, resize) << resize;
        EXPECT_EQ(titles->sectionsMovable(), resize);
    }

    // the column-wise grid: the record columns and the title column
    TkdDBGridH &h = GridH();
    QHeaderView *records = h.horizontalHeader();
    QHeaderView *title = h.verticalHeader();
    for (bool resize : {false, true}) {
        h.SetOptions(resize ? kFrameOptions : kFrameOptions & ~dgBit(dgColumnResize));
        const int recordWidth = h.columnWidth(1);
        const int titleWidth = title->width();
        const int edge = records->sectionViewportPosition(1) + records->sectionSize(1) - 1;
        Drag(records->viewport(), QPoint(edge, 5), QPoint(edge + 30, 5));
        EXPECT_EQ(h.columnWidth(1) != recordWidth, resize) << resize;
        const int titleEdge = title->viewport()->width() - 2;
        const int recordsAfter = h.columnWidth(1);
        Drag(title->viewport(), QPoint(titleEdge, 30), QPoint(titleEdge + 50, 30));
        EXPECT_EQ(title->width() != titleWidth, resize) << resize;
        EXPECT_EQ(h.columnWidth(1), recordsAfter) << "the title column sizes no record column";
        if (resize) {
            EXPECT_EQ(h.GetColWidth(0), title->width());
            h.Relayout();
            EXPECT_EQ(h.GetColWidth(0), titleWidth) << "the next layout measures the captions again";
        }
    }
}

TEST_F(GridOptions, TheColumnWiseGridsWheelMovesTheFieldRowAndItsTitleColumnFollowsEachFont)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridH &h = GridH();
    ClickCell(h, 2, 0);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    const std::vector<int> selected = Selected(h);
    ASSERT_EQ(selected, (std::vector<int>{2, 3}));
    const int record = h.CurrentRecord();
    for (auto [delta, item] : {std::pair{-120, 1}, std::pair{-120, 2}, std::pair{-120, 2}, std::pair{120, 1}, std::pair{120, 0},
                               std::pair{120, 0}}) {
        Wheel(h, delta);
        EXPECT_EQ(h.SelectedIndex(), item) << delta;
        EXPECT_EQ(h.CurrentRecord(), record);
        EXPECT_EQ(Selected(h), selected) << "the selected records stay";
    }

    // the title column: 64 at least, else the widest caption in its own title font + 4
    h.Rows().RebuildRows();
    QFont big = h.TitleFont();
    big.setPointSize(28);
    h.Rows()[2]->Title()->SetFont(big);
    h.Rows()[2]->Title()->SetCaption(QStringLiteral("備考（長い見出し）"));
    h.Relayout();
    const int want = QFontMetrics(big).horizontalAdvance(QStringLiteral("備考（長い見出し）")) + 4;
    ASSERT_GT(want, 64);
    EXPECT_EQ(h.GetColWidth(0), want);
}

TEST_F(GridOptions, TheTitleColumnTheUserDraggedLastsUntilTheNextLayout)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridH &h = GridH();
    QHeaderView *title = h.verticalHeader();
    QHeaderView *records = h.horizontalHeader();
    auto dragTitle = [&](int ABy) {
        const int edge = title->viewport()->width() - 2;
        Drag(title->viewport(), QPoint(edge, 30), QPoint(edge + ABy, 30));
    };
    const int measured = title->width();
    EXPECT_EQ(measured, 64) << "short captions: the least width";
    dragTitle(60);
    const int dragged = title->width();
    ASSERT_GT(dragged, measured + 40);
    // Moving between records and fields and turning the wheel lay nothing out: it stays.
    ClickCell(h, 2, 1);
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    Wheel(h, -120);
    EXPECT_EQ(title->width(), dragged);
    // Sizing a record column lays the grid out: the captions are measured again.
    const int edge = records->sectionViewportPosition(1) + records->sectionSize(1) - 1;
    Drag(records->viewport(), QPoint(edge, 5), QPoint(edge + 30, 5));
    EXPECT_EQ(title->width(), measured);
    // A new result with a longer caption is measured from its captions, not from a drag.
    dragTitle(-20);
    ASSERT_LT(title->width(), measured);
    const QString caption = QStringLiteral("とても長い列の見出し");
    FQuery->close();
    FQuery->setSql(QStringLiteral("SELECT id, name AS \"%1\", note FROM t ORDER BY id").arg(caption));
    FQuery->open();
    QApplication::processEvents();
    EXPECT_EQ(title->width(), QFontMetrics(h.TitleFont()).horizontalAdvance(caption) + 4);
}

TEST_F(GridOptions, ARightPressAlongTheIndicatorKeepsTheSelectedRecords)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    // without the indicator the strip lies in the first pixels of the first data cell
    TkdDBGridV &v = GridV();
    v.SetOptions(kFrameOptions & ~dgBit(dgIndicator));
    ClickCell(v, 2, 1);
    ClickCell(v, 4, 1, Qt::ShiftModifier);
    ASSERT_EQ(Selected(v), (std::vector<int>{2, 3, 4}));
    const int y = v.visualRect(v.model()->index(0, 0)).center().y();
    QTest::mouseClick(v.viewport(), Qt::RightButton, {}, QPoint(3, y));
    EXPECT_EQ(Selected(v), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(v.CurrentRecord(), 4);
    QTest::mouseClick(v.viewport(), Qt::RightButton, {}, QPoint(30, y));
    EXPECT_EQ(v.CurrentRecord(), 0);
    EXPECT_TRUE(Selected(v).empty()) << "a press further in moves and clears the selection";

    TkdDBGridH &h = GridH();
    h.SetOptions(kFrameOptions & ~dgBit(dgIndicator));
    ClickCell(h, 2, 1);
    ClickCell(h, 4, 1, Qt::ShiftModifier);
    ASSERT_EQ(Selected(h), (std::vector<int>{2, 3, 4}));
    const int x = h.visualRect(h.model()->index(0, 0)).center().x();
    QTest::mouseClick(h.viewport(), Qt::RightButton, {}, QPoint(x, 3));
    EXPECT_EQ(Selected(h), (std::vector<int>{2, 3, 4}));
    QTest::mouseClick(h.viewport(), Qt::RightButton, {}, QPoint(x, 40));
    EXPECT_EQ(h.CurrentRecord(), 0);
}

TEST_F(GridOptions, AColumnCanSwitchTheInputMethodOff)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridV &v = GridV();
    v.Columns().RebuildColumns();
    v.Columns()[0]->SetImeMode(imClose);
    v.Columns()[1]->SetImeMode(imOpen);
    for (auto [column, on] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, true}}) {
        ClickCell(v, 1, column);
        ASSERT_NE(v.InplaceEditor(), nullptr) << column;
        EXPECT_EQ(v.InplaceEditor()->Edit()->testAttribute(Qt::WA_InputMethodEnabled), on) << column;
    }
}

} // namespace

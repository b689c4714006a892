// The two data grids offscreen over the sandbox server: selection states by mouse and keys,
// key handling, copy and paste, the auto-commit bracket seen from a second connection, failing
// pastes and posts, and the shared data font.
#include "controls/dbgrid_fixture.h"
#include "controls/kdsharedsettings.h"
#include "support/options_guard.h"

#include <QListWidget>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>

namespace {

using GridV_ = GridFixture;
using GridH_ = GridFixture;
using GridDb = GridFixture;

// ---- selection states --------------------------------------------------------------------------

struct SelectionCase {
    // Named in every failure message, since all cases of a table share one loop and one grid.
    const char *action;
    // The gesture under test. It runs after the common starting click, so its expected values
    // count from record 2, item 1: one Right gives item 2, two Shift+Down give records 2 to 4.
    std::function<void(GridFixture &, TkdDBGridBase &)> run;
    // Zero-based record positions, compared as a whole vector, so a missing, extra or misplaced
    // record fails. Empty means that no record is selected, although there is still a current
    // cell.
    std::vector<int> records;
    // Inclusive item range. Both ends are equal for a single item; Shift+click on item 3 from the
    // starting item 1 gives 1 and 3.
    int start, end;
    // Independent of the record list: Ctrl+click in the indicator selects {3} with this flag off,
    // while Ctrl+Right in the record-wise grid turns it on with no record selected. Checking only
    // one of the two would let a half-updated selection pass.
    bool whole;
};

// Runs all cases on the same open grid, one after another. The click at the top of the loop is the
// only reset between them, so a gesture that changes data or the layout does not belong in these
// tables. The checks are non-fatal, so one wrong case does not hide the others.
void RunSelectionCases(GridFixture &AFix, TkdDBGridBase &AGrid, const std::vector<SelectionCase> &ACases)
{
    for (const SelectionCase &c : ACases) {
        // Every case starts from a click on record 2, item 1.
        GridFixture::ClickCell(AGrid, 2, 1);
        c.run(AFix, AGrid);
        EXPECT_EQ(AFix.Selected(AGrid), c.records) << c.action;
        EXPECT_EQ(AGrid.SelStart(), c.start) << c.action;
        EXPECT_EQ(AGrid.SelEnd(), c.end) << c.action;
        EXPECT_EQ(AGrid.WholeSelected(), c.whole) << c.action;
    }
}

TEST_F(GridV_, SelectionStatesByMouseAndKeys)
{
    // Four fields make items 0 to 3, and ordering by id puts id n + 1 at record n. The select-all
    // case depends on both: it expects records 0 to 29 and the item range 0 to 3.
    Open(QStringLiteral("SELECT id, name, note, amount FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    using F = GridFixture;
    // Cases worth reading in pairs: Right alone selects the current record, but a following Down
    // or Esc empties the selection again. Shift+Down twice and Shift+Up once leaves {2, 3},
    // because the range shrinks back towards record 2, where it began, instead of growing a second
    // arm.
    const std::vector<SelectionCase> cases = {
        {"click on a data cell", [](F &, TkdDBGridBase &g) { F::ClickCell(g, 3, 2); }, {}, 2, 2, false},
        {"Shift+click on a data cell", [](F &, TkdDBGridBase &g) { F::ClickCell(g, 4, 3, Qt::ShiftModifier); }, {2, 3, 4}, 1, 3, false},
        {"Ctrl+click on a data cell", [](F &, TkdDBGridBase &g) { F::ClickCell(g, 3, 2, Qt::ControlModifier); }, {3}, 2, 2, true},
        {"click in the indicator", [](F &, TkdDBGridBase &g) { F::ClickIndicator(g, 3); }, {3}, 1, 1, true},
        {"Shift+click in the indicator", [](F &, TkdDBGridBase &g) { F::ClickIndicator(g, 4, Qt::ShiftModifier); }, {2, 3, 4}, 1, 1, true},
        {"Ctrl+click in the indicator", [](F &, TkdDBGridBase &g) { F::ClickIndicator(g, 3, Qt::ControlModifier); }, {3}, 1, 1, false},
        {"Right", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right); }, {2}, 2, 2, false},
        {"Enter", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Return); }, {2}, 2, 2, false},
        {"Shift+Right", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right, Qt::ShiftModifier); }, {2}, 1, 2, false},
        {"Shift+Down twice", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Down, Qt::ShiftModifier); F::Key(Qt::Key_Down, Qt::ShiftModifier); }, {2, 3, 4}, 1, 1, false},
        {"Shift+Down, Shift+Up goes back", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Down, Qt::ShiftModifier); F::Key(Qt::Key_Down, Qt::ShiftModifier); F::Key(Qt::Key_Up, Qt::ShiftModifier); }, {2, 3}, 1, 1, false},
        {"Right then Ctrl+Down", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right); F::Key(Qt::Key_Down, Qt::ControlModifier); }, {}, 2, 2, false},
        {"Right then Down", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right); F::Key(Qt::Key_Down); }, {}, 2, 2, false},
        {"Ctrl+Right", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right); F::Key(Qt::Key_Right, Qt::ControlModifier); }, {}, 3, 3, true},
        {"Right then Esc", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right); F::Key(Qt::Key_Escape); }, {}, 2, 2, false},
        {"select-all", [](F &, TkdDBGridBase &g) { g.HideEditor(); g.selectAll(); }, [] { std::vector<int> all; for (int i = 0; i < 30; ++i) all.push_back(i); return all; }(), 0, 3, false},
    };
    RunSelectionCases(*this, grid, cases);
}

TEST_F(GridH_, SelectionStatesOfTheColumnWiseGrid)
{
    // The same query as for the other grid, so differences in the expected values come from the
    // grid and not from the data.
    Open(QStringLiteral("SELECT id, name, note, amount FROM t ORDER BY id"));
    TkdDBGridH &grid = GridH();
    using F = GridFixture;
    // Records lie side by side here, so the arrow keys swap roles: Down steps through fields and
    // Shift+Right extends over records. Ctrl+click on a data cell also differs from the
    // record-wise grid, leaving no record selected where that one selects {3}. In the Ctrl+Down
    // case, Shift+Right first extends from record 2 to 3; Ctrl+Down then drops that range, keeps
    // only the current record 3 and goes from item 1 to the last item, 3.
    const std::vector<SelectionCase> cases = {
        {"click on a data cell", [](F &, TkdDBGridBase &g) { F::ClickCell(g, 3, 2); }, {}, 2, 2, false},
        {"Ctrl+click on a data cell", [](F &, TkdDBGridBase &g) { F::ClickCell(g, 3, 2, Qt::ControlModifier); }, {}, 2, 2, true},
        {"Down selects the current record without Ctrl", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Down); }, {2}, 2, 2, false},
        {"Enter moves to the next field", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Return); }, {2}, 2, 2, false},
        {"Ctrl+Down: emptied, then the current record", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right, Qt::ShiftModifier); F::Key(Qt::Key_Down, Qt::ControlModifier); }, {3}, 3, 3, true},
        {"Shift+Right twice", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Right, Qt::ShiftModifier); F::Key(Qt::Key_Right, Qt::ShiftModifier); }, {2, 3, 4}, 1, 1, false},
        {"Shift+click in the indicator row", [](F &, TkdDBGridBase &g) { F::ClickIndicator(g, 4, Qt::ShiftModifier); }, {2, 3, 4}, 1, 1, true},
        {"Ctrl+PgDn only clears", [](F &, TkdDBGridBase &) { F::Key(Qt::Key_Down); F::Key(Qt::Key_PageDown, Qt::ControlModifier); }, {}, 2, 2, false},
    };
    RunSelectionCases(*this, grid, cases);
    // Ctrl+Left and Ctrl+Right keep the selection.
    ClickIndicator(grid, 3);
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(Selected(grid), std::vector<int>{3});
    // PgDn moves by the record columns in view.
    ClickCell(grid, 0, 0);
    // The number of record columns in view depends on the window and the font, so the page step
    // has no fixed expected value. Going further than before + 1 is enough to tell a page from a
    // single Right.
    const int before = grid.CurrentRecord();
    Key(Qt::Key_PageDown);
    EXPECT_GT(grid.CurrentRecord(), before + 1);
}

// ---- keys ----------------------------------------------------------------------------------------

TEST_F(GridV_, KeysMoveWrapAppendAndCancel)
{
    Open(QStringLiteral("SELECT id, name, note, amount FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    // Starts one column before the last, so the first Enter still has a field to move to and the
    // second one meets the end of the record.
    ClickCell(grid, 0, 2);
    Key(Qt::Key_Return);
    EXPECT_EQ(grid.SelectedIndex(), 3);
    Key(Qt::Key_Return); // the last column: stays, the record is selected
    EXPECT_EQ(grid.SelectedIndex(), 3);
    EXPECT_EQ(Selected(grid), std::vector<int>{0});
    Key(Qt::Key_Tab); // wraps to the first column of the next record
    EXPECT_EQ(grid.CurrentRecord(), 1);
    EXPECT_EQ(grid.SelectedIndex(), 0);
    Key(Qt::Key_Backtab); // and back
    EXPECT_EQ(grid.CurrentRecord(), 0);
    EXPECT_EQ(grid.SelectedIndex(), 3);

    // Needed for the append below: Down adds a record only when it is pressed on the last one,
    // number 29 of the thirty rows.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.CurrentRecord(), 29);
    Key(Qt::Key_Down); // appends an empty record
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Insert);
    EXPECT_EQ(FModel->rowCount(), 31);
    // Without this rule, holding Down at the end would pile up empty records; the row count has to
    // stay at 31.
    Key(Qt::Key_Down); // an unchanged appended record at the end stays
    EXPECT_EQ(FModel->rowCount(), 31);
    // Leaving an untouched appended record cancels it instead of posting it. The row count returns
    // to 30, and the current record is the last real one, 29, not the one before it.
    Key(Qt::Key_Up); // and Up drops it
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Browse);
    EXPECT_EQ(FModel->rowCount(), 30);
    EXPECT_EQ(grid.CurrentRecord(), 29);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.CurrentRecord(), 0);
    // None of the moves, nor the append that was dropped, may leave the connection in auto-commit
    // mode.
    EXPECT_FALSE(FDb.autoCommit());
}

TEST_F(GridV_, CtrlEndPostsAChangedRecordBeforeReadingTheRest)
{
    Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"), 4); // the rest is read block by block
    TkdDBGridV &grid = GridV();
    ClickCell(grid, 0, 1);
    // The change is made through the query and not by typing, so the pending edit lives in the
    // data set alone and the test does not depend on the cell editor handing its text over.
    FQuery->edit();
    FQuery->field(1).setText(QStringLiteral("changed"));
    // With the editor gone, Ctrl+End goes to the grid itself; an open editor could take the key as
    // a cursor move inside its text.
    grid.HideEditor();
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    // Browse state together with the kept value shows that the edit was posted. A cancelled edit
    // would also end in Browse, but with the old name in record 0.
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Browse);
    EXPECT_EQ(FQuery->valueString(0, 1), QStringLiteral("changed"));
    // The jump needs the true last record, so everything has to be read first; stopping at the
    // last record already loaded would end well before 29.
    EXPECT_TRUE(FQuery->fetchedAll());
    EXPECT_EQ(FModel->rowCount(), 30);
    EXPECT_EQ(grid.CurrentRecord(), 29);
}

TEST_F(GridV_, WheelOnlyScrolls)
{
    Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    ClickCell(grid, 0, 1);
    // Typing opens an edit on record 0. The assertion that follows is fatal because the later
    // check for "nothing posted" means nothing without a pending change.
    QTest::keyClicks(grid.InplaceEditor()->Edit(), QStringLiteral("changed"));
    ASSERT_EQ(FQuery->state(), db::DataSet::State::Edit);
    // An angle delta of -120 is one wheel notch downwards. The event goes to the viewport, as a
    // real one would, with no button, modifier or scroll phase.
    QWheelEvent wheel(QPointF(50, 50), grid.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &wheel);
    EXPECT_EQ(grid.CurrentRecord(), 0);
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Edit); // nothing posted
    // Proves that the wheel event had an effect; if it had been ignored, the two checks above
    // would pass as well.
    EXPECT_GT(grid.verticalScrollBar()->value(), 0);
    Key(Qt::Key_Escape);
}

// ---- copy and paste ------------------------------------------------------------------------------

TEST_F(GridV_, CopyCases)
{
    // The doubled backslash survives the C++ literal, so the server receives \t inside an E''
    // string and stores a real TAB. The CR LF of the third update works the same way. Together the
    // three rows hold the characters that force quoting.
    exec(QStringLiteral("UPDATE t SET name = E'a\\tb' WHERE id = 1"));
    exec(QStringLiteral("UPDATE t SET note = E'q\"r' WHERE id = 2"));
    exec(QStringLiteral("UPDATE t SET name = E'x\\r\\ny' WHERE id = 3"));
    Open(QStringLiteral("SELECT id, name, note, amount FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    struct Case {
        const char *what;
        std::function<void()> select;
        QString expected;
    };
    // The cases share one grid and build on each other, so their order matters: the fourth hides
    // the note column, and the fifth shows it again before moving amount to the front. After that
    // move items 0 and 1 are amount and id, which is why record 1 copies as 3.00 and then 2. Note
    // also the line ends: a single record has no final CR LF, while several records each end with
    // one.
    const std::vector<Case> cases = {
        {"a data cell: its value alone, unquoted", [&] { ClickCell(grid, 0, 1); }, QStringLiteral("a\tb")},
        {"the indicator: every shown field, one line without a break",
         [&] { ClickIndicator(grid, 0); }, QStringLiteral("1\t\"a\tb\"\tv1\t1.50")},
        {"Shift+click two down and two right: three lines of three fields",
         [&] { ClickCell(grid, 0, 1); ClickCell(grid, 2, 3, Qt::ShiftModifier); },
         QStringLiteral("\"a\tb\"\tv1\t1.50\r\nn2\t\"q\"\"r\"\t3.00\r\n\"x\r\ny\"\tv3\t4.50\r\n")},
        {"a hidden column is left out of a whole-record copy",
         [&] { grid.Columns()[2]->SetVisible(false); ClickIndicator(grid, 1); }, QStringLiteral("2\tn2\t3.00")},
        {"the item range follows display order",
         [&] { grid.Columns()[2]->SetVisible(true); grid.Columns()[3]->SetIndex(0); ClickCell(grid, 1, 0); ClickCell(grid, 1, 1, Qt::ShiftModifier); },
         QStringLiteral("3.00\t2")},
    };
    for (const Case &c : cases) {
        c.select();
        // Reads the selection left by the case and puts the text on the application clipboard,
        // which is shared, so each case checks it before the next one overwrites it.
        grid.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expected) << c.what;
    }
}

// A value in the clipboard: NULL as nothing, the empty text and a text holding the
// separator, a TAB, a line break or a quote in double quotes; every character kept (a lone CR
// and CR LF too). Before, the data frame's whole-result copy turned CR into LF and wrote NULL
// and '' alike, and a comma-separated copy left a comma inside a value bare.
TEST(GridClipboard, ValuesAreQuotedWhereTheyWouldNotReadBackAndKeptByteForByte)
{
    struct Case {
        QString in;
        // Needed next to the text because NULL and the empty text both arrive as an empty string;
        // only this flag decides between writing nothing and writing a pair of quotes.
        bool null;
        // Decides what has to be quoted: the same text with a comma in it stays bare between TABs,
        // but is quoted when the comma is the separator.
        QChar sep;
        QString out;
    };
    // A quote inside a value is doubled and the whole then wrapped, so say "hi" becomes "say
    // ""hi""". A leading apostrophe or equals sign is ordinary text and gets no quoting.
    const Case cases[] = {
        {"plain", false, u'\t', "plain"},
        {"", true, u'\t', ""},
        {"", false, u'\t', "\"\""},
        {"a\tb", false, u'\t', "\"a\tb\""},
        {"a\r\nb", false, u'\t', "\"a\r\nb\""},
        {"a\rb", false, u'\t', "\"a\rb\""},
        {"a\nb", false, u'\t', "\"a\nb\""},
        {"say \"hi\"", false, u'\t', "\"say \"\"hi\"\"\""},
        {"日本,語", false, u'\t', "日本,語"},
        {"日本,語", false, u',', "\"日本,語\""},
        {"'=1+2", false, u'\t', "'=1+2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KdClipboardValue(c.in, c.null, c.sep), c.out) << c.in.toStdString();
        // The parser is given no separator and splits at TABs, so the comma case can only be
        // checked in the writing direction.
        if (c.sep != u'\t')
            continue;
        // The value is read back as the second field of a full line. The x in front keeps the line
        // from being blank when the value is NULL, where the text is just x, a TAB and the line
        // break and must still give two fields.
        const QList<TClipRecord> back = KdParseClipboardRecords(QStringLiteral("x\t") + c.out + QStringLiteral("\r\n"));
        // Fatal, because the lines below index into the record and its second field.
        ASSERT_EQ(back.size(), 1) << c.in.toStdString();
        ASSERT_EQ(back[0].size(), 2) << c.in.toStdString();
        EXPECT_EQ(back[0][1].Text, c.in) << c.in.toStdString();
        // The text alone cannot tell NULL from the empty text after reading back; this check shows
        // that the pair of quotes carried the difference.
        EXPECT_EQ(back[0][1].IsNull(), c.null) << c.in.toStdString();
    }
}

TEST(GridClipboard, ParseIsTheInverseOfCopy)
{
    // The second argument tells whether the field was quoted. It is part of the expected value: an
    // unquoted empty field reads as NULL and a quoted one as the empty text, so v("") and v("",
    // true) are different results.
    const auto v = [](const char *t, bool quoted = false) { return TClipValue{QString::fromUtf8(t), quoted}; };
    struct Case {
        QString text;
        QList<TClipRecord> records;
    };
    // A lone LF ends a record as CR LF does, and the last record needs no line break. TABs at both
    // ends of a line give empty fields there, so TAB, a, TAB makes three. In the last case six
    // quotes in a row are an outer pair around two doubled ones, leaving a value of two quote
    // characters.
    const std::vector<Case> cases = {
        {QStringLiteral("a\tb"), {{v("a"), v("b")}}},
        {QStringLiteral("a\tb\r\nc\td\r\n"), {{v("a"), v("b")}, {v("c"), v("d")}}},
        {QStringLiteral("\"x\ty\"\tz\n"), {{v("x\ty", true), v("z")}}},
        {QStringLiteral("\"l1\r\nl2\"\t\"q\"\"r\"\r\n"), {{v("l1\r\nl2", true), v("q\"r", true)}}},
        {QStringLiteral("\ta\t\r\n"), {{v(""), v("a"), v("")}}},
        {QStringLiteral("\"\"\t\"\"\r\n"), {{v("", true), v("", true)}}},
        {QStringLiteral("\"\""), {{v("", true)}}},
        // A value quoted only in part is taken as written, quotes and all.
        {QStringLiteral("\"ab\"cd\te"), {{v("\"ab\"cd"), v("e")}}},
        {QStringLiteral("\"Best\" seller\r\nx \"y\"\t\"z\r\n"), {{v("\"Best\" seller")}, {v("x \"y\""), v("\"z")}}},
        {QStringLiteral("\"a\"\"\"\t\"\"\"\"\"\"\r\n"), {{v("a\"", true), v("\"\"", true)}}},
    };
    for (const Case &c : cases) {
        // Starts at a value the parser does not report, so a call that forgets to set it fails; 0
        // means that every line was read.
        int unread = -1;
        EXPECT_EQ(KdParseClipboardRecords(c.text, &unread), c.records) << c.text.toStdString();
        EXPECT_EQ(unread, 0) << c.text.toStdString();
    }
}

// Text other programs wrote in which a value's opening quote runs over a line break without a
// closing quote at the value's end: whether the line breaks part records or belong to the
// value cannot be told; the reading stops at the line where that value begins. Before, the
// value ran to the next lone quote anywhere in the text and the lines between became one value.
TEST(GridClipboard, AQuoteThatRunsOverALineBreakWithoutClosingItsValueLeavesItsLineUnread)
{
    const auto v = [](const char *t, bool quoted = false) { return TClipValue{QString::fromUtf8(t), quoted}; };
    // The records read before the unread line (all of them when every line was read), and that
    // line's number.
    struct Case {
        QString text;
        QList<TClipRecord> records;
        int unread;
    };
    // The first three cases stop at the bad line and keep just the records before it, even where
    // later lines look well formed. In the last three nothing is in doubt: a stray quote on the
    // final line, or one that stays within its line, is taken as part of the text.
    const std::vector<Case> cases = {
        {QStringLiteral("1\t\"open\r\n2\tb\r\n3\tc \"x\" y\r\n4\td\r\n"), {}, 1},
        {QStringLiteral("1\tok\r\n2\t\"12 inch\r\n3\tz\r\n"), {{v("1"), v("ok")}}, 2},
        {QStringLiteral("1\t\"a\r\nb\"\r\n2\tc\r\n3\t\"d\ne\"f\r\n"), {{v("1"), v("a\r\nb", true)}, {v("2"), v("c")}}, 4},
        // no line follows, the quote closes its value, or the quote stays on its line
        {QStringLiteral("1\t\"12 inch\r\n"), {{v("1"), v("\"12 inch")}}, 0},
        {QStringLiteral("1\t\"a\r\nb\"\r\n2\tc"), {{v("1"), v("a\r\nb", true)}, {v("2"), v("c")}}, 0},
        {QStringLiteral("1\t\"a\" b\r\n2\t\"c"), {{v("1"), v("\"a\" b")}, {v("2"), v("\"c")}}, 0},
    };
    for (const Case &c : cases) {
        int unread = -1;
        // The records before the stop are still returned, so a caller has to look at the line
        // number as well to know whether the result is complete.
        EXPECT_EQ(KdParseClipboardRecords(c.text, &unread), c.records) << c.text.toStdString();
        EXPECT_EQ(unread, c.unread) << c.text.toStdString();
    }
}

TEST_F(GridDb, PasteRoundTripIntoAGridWithAHiddenAndAMovedColumn)
{
    exec(QStringLiteral("UPDATE t SET name = E'two\\r\\nlines' WHERE id = 2"));
    exec(QStringLiteral("UPDATE t SET name = E'tab\\there \"q\"' WHERE id = 3"));
    // The same columns as the source table but empty, so the copied ids cannot collide with
    // existing keys.
    exec(QStringLiteral("CREATE TABLE u (id int PRIMARY KEY, name text, note varchar(20), amount numeric(10,2))"));
    Open(QStringLiteral("SELECT id, name, note, amount FROM t ORDER BY id"));
    TkdDBGridV &from = GridV();
    // Applied to both grids, because pasted fields are matched to columns by their displayed
    // position. The order inside matters: once amount has moved to the front the columns are
    // amount, id, name, note, so index 3 means a different column in the second call than in the
    // first.
    auto customize = [](TkdDBGridV &g) {
        g.Columns().SetState(csCustomized);
        g.Columns()[3]->SetIndex(0);      // amount first
        g.Columns()[3]->SetVisible(false); // note hidden (now at index 3)
    };
    customize(from);
    // Records 1 to 3 hold ids 2 to 4, the range the final comparison selects from the source
    // table.
    ClickIndicator(from, 1);
    ClickIndicator(from, 3, Qt::ShiftModifier);
    from.copy();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("3.00\t2\t\"two\r\nlines\"\r\n"))) << text.toStdString();

    // A second query, model and grid on the same connection, so source and target are open side by
    // side.
    db::Query target(&FDb);
    target.setSql(QStringLiteral("SELECT id, name, note, amount FROM u ORDER BY id"));
    target.open();
    TkdDataSetModel model(&target);
    TkdDBGridV to;
    to.SetOptions(dgDefaultOptions | dgBit(dgMultiSelect));
    to.SetDataSource(&model);
    customize(to);
    to.resize(600, 300);
    to.show();
    // Makes the paste commit, since the check below reads the table from outside this connection.
    TkdOption::Global().UpdateToCommit = true;
    ASSERT_TRUE(to.PasteRecords(text));
    // The source side has NULL written in for the note: that column was hidden, so it was never
    // copied and the pasted rows must hold NULL there. Both strings are put together by the
    // server, so numbers are formatted alike, and the name with its line break has to match
    // exactly.
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(id || '|' || name || '|' || coalesce(note, 'NULL') || '|' || amount, ';' ORDER BY id) FROM u")),
              scalar(QStringLiteral("SELECT string_agg(id || '|' || name || '|NULL|' || amount, ';' ORDER BY id) FROM t WHERE id BETWEEN 2 AND 4")));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("2")); // in the copied order
    EXPECT_FALSE(FDb.autoCommit());
}

TEST_F(GridDb, FailingPasteUndoesEveryLineAndNamesTheLine)
{
    Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    ClickCell(grid, 0, 0);
    // Collects the message boxes the grid opens and answers them with the queued replies, so the
    // test can run without a user.
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    TkdOption::Global().UpdateToCommit = true;
    // The second line repeats the existing id 1 and breaks the primary key. The first line is
    // valid by itself, so a count of 30 shows that a row already inserted was taken back, not
    // merely that the paste stopped.
    EXPECT_FALSE(grid.PasteRecords(QStringLiteral("100\tA\r\n1\tduplicate\r\n102\tC\r\n")));
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("2 行目を貼り付けできませんでした"))) << boxes.Last().text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("30"));
    EXPECT_EQ(FModel->rowCount(), 30);
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Browse); // no empty record left open
    // The failed statement must not leave the connection inside an aborted transaction, where
    // PostgreSQL would refuse every later statement until a rollback.
    EXPECT_FALSE(FDb.inTransaction());

    // A zero byte is refused before anything reaches the server.
    boxes.Answer(IDOK);
    // PostgreSQL text cannot hold a zero byte. Id 200 is unused and the line is otherwise valid,
    // so only the zero byte can be the cause of the refusal.
    EXPECT_FALSE(grid.PasteRecords(QStringLiteral("200\ta") + QChar(0) + QStringLiteral("b\r\n")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("30"));
    EXPECT_EQ(FModel->rowCount(), 30);
}

TEST_F(GridDb, ReadOnlyResultTakesNoInsertDeleteOrPaste)
{
    // A join of the table with itself plus a computed column, so a row of the result has no single
    // table row to be written back to.
    Open(QStringLiteral("SELECT a.id, b.name || '' AS name FROM t a JOIN t b ON b.id = a.id ORDER BY a.id"));
    TkdDBGridV &grid = GridV();
    ScriptedMessageBoxes boxes; // no box may appear
    ClickCell(grid, 0, 1);
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    // The editor still opens, so that text can be read and selected, but it does not accept
    // typing.
    EXPECT_TRUE(grid.InplaceEditor()->Edit()->isReadOnly());
    Key(Qt::Key_Insert);
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Browse);
    // A record is selected first so that Ctrl+Delete has something to act on; the unchanged row
    // count then means refusal and not an empty selection.
    ClickIndicator(grid, 0);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    // Refused without a message, unlike a paste that fails on the server, so the caller has just
    // the return value to go by.
    EXPECT_FALSE(grid.PasteRecords(QStringLiteral("1\tx\r\n")));
    EXPECT_EQ(FModel->rowCount(), 30);
    EXPECT_TRUE(boxes.Shown().isEmpty());
}

// ---- the auto-commit bracket, seen from a second connection -------------------------------------------

TEST_F(GridDb, UpdateToCommitDecidesWhatASecondConnectionSees)
{
    Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    QLineEdit other; // shown when the user leaves for it
    struct Case {
        const char *what;
        bool updateToCommit;
        // The user action that should write to the table. The same action runs in both rounds,
        // with the option on and with it off.
        std::function<void()> change;
        QString check;    // what a second connection counts
        // With the option off the expected value is not listed: it is whatever the second
        // connection counted before the change.
        QString expected; // with UpdateToCommit on
    };
    // The delete case selects record 5, which holds id 6, and then Ctrl+clicks one of its cells so
    // that an editor is open while the record stays selected. Delete typed in that editor then
    // removes the whole record after one confirmation, instead of a character, and leaves nothing
    // selected.
    const std::vector<Case> cases = {
        {"Down posts", true, [&] { ClickCell(grid, 0, 1); QTest::keyClicks(grid.InplaceEditor()->Edit(), QStringLiteral("down")); Key(Qt::Key_Down); },
         QStringLiteral("SELECT count(*) FROM t WHERE name = 'down'"), QStringLiteral("1")},
        {"leaving the grid posts", true, [&] { ClickCell(grid, 1, 1); QTest::keyClicks(grid.InplaceEditor()->Edit(), QStringLiteral("leave")); Leave(other); },
         QStringLiteral("SELECT count(*) FROM t WHERE name = 'leave'"), QStringLiteral("1")},
        {"paste", true, [&] { grid.setFocus(); ClickCell(grid, 2, 0); grid.PasteRecords(QStringLiteral("500\tpasted\r\n")); },
         QStringLiteral("SELECT count(*) FROM t WHERE id = 500"), QStringLiteral("1")},
        {"editor Delete with a selected record", true, [&] {
             ScriptedMessageBoxes boxes;
             boxes.Answer(IDOK);
             ClickIndicator(grid, 5);
             ClickCell(grid, 5, 1, Qt::ControlModifier);
             ASSERT_NE(grid.InplaceEditor(), nullptr);
             QTest::keyClick(grid.InplaceEditor()->Edit(), Qt::Key_Delete);
             EXPECT_EQ(boxes.Shown().size(), 1);
             EXPECT_EQ(grid.SelectedRecords().Count(), 0);
         },
         QStringLiteral("SELECT count(*) FROM t WHERE id = 6"), QStringLiteral("0")},
    };
    // Both rounds are needed: the first shows that a change becomes visible at once, the second
    // that the same change stays hidden in an open transaction.
    for (const bool on : {true, false}) {
        for (const Case &c : cases) {
            // These three statements undo what the cases do: the pasted row 500, the deleted row 6
            // and the typed names. Row 6 is still there in most rounds, hence ON CONFLICT DO
            // NOTHING. Without the reset, a name left over from the first round would make the
            // check in the second meaningless.
            exec(QStringLiteral("DELETE FROM t WHERE id = 500"));
            exec(QStringLiteral("INSERT INTO t VALUES (6, 'n6', 'v6', 9) ON CONFLICT DO NOTHING"));
            exec(QStringLiteral("UPDATE t SET name = 'n' || id WHERE id < 500"));
            Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
            // The grid is given the fixture's model again after each reopening, so that it shows
            // the fresh rows and not the previous result.
            grid.SetDataSource(FModel.get());
            // One of the cases moves the focus to another widget; the grid has to be active and
            // focused again, or the next case would have nothing to leave and its keys would go
            // elsewhere.
            QApplication::setActiveWindow(&grid);
            grid.setFocus();
            QApplication::processEvents();
            TkdOption::Global().UpdateToCommit = on;
            // Taken after the reset, so it is the committed state just before the change: 0 for
            // the typed names and for row 500, 1 for row 6.
            const QString before = scalar(c.check);
            c.change();
            const QString seen = scalar(c.check);
            EXPECT_EQ(seen, on ? c.expected : before) << c.what << (on ? " (on)" : " (off)");
            EXPECT_FALSE(FDb.autoCommit()) << c.what;
            // With the option off the change must be pending, not lost: an open transaction tells
            // a held-back change from one that was never made.
            EXPECT_EQ(FDb.inTransaction(), !on) << c.what;
            // Drops the pending change, so the next case starts from committed rows alone.
            if (FDb.inTransaction())
                FDb.rollback();
        }
    }
}

TEST_F(GridDb, OneOfTwoIdenticalRowsIsEdited)
{
    // No primary key, so the two rows have the same values in every column. An update that
    // searches by the old values alone would hit both.
    exec(QStringLiteral("CREATE TABLE d (a int, b text)"));
    exec(QStringLiteral("INSERT INTO d VALUES (1, 'x'), (1, 'x')"));
    Open(QStringLiteral("SELECT a, b FROM d"));
    TkdDBGridV &grid = GridV();
    TkdOption::Global().UpdateToCommit = true;
    ClickCell(grid, 1, 1);
    QTest::keyClicks(grid.InplaceEditor()->Edit(), QStringLiteral("y"));
    // Leaving the record posts the typed value.
    Key(Qt::Key_Up);
    // One row changed gives x,y; y,y would mean that both were updated and x,x that neither was.
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(b, ',' ORDER BY b) FROM d")), QStringLiteral("x,y"));
}

TEST_F(GridDb, FailingPostOnLeavingIsShownAndTheRecordStaysInEdit)
{
    // The second field is numeric, so the text typed below is accepted by the editor but refused
    // when the record is posted.
    Open(QStringLiteral("SELECT id, amount FROM t ORDER BY id"));
    TkdDBGridV &grid = GridV();
    QLineEdit other; // shown when the user leaves for it
    ClickCell(grid, 0, 1);
    QTest::keyClicks(grid.InplaceEditor()->Edit(), QStringLiteral("abc"));
    ASSERT_EQ(FQuery->state(), db::DataSet::State::Edit);
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    // Moving the focus away triggers the post; its error has to reach the user as one box.
    Leave(other);
    ASSERT_EQ(boxes.Shown().size(), 1) ;
    EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("numeric"))) << boxes.Last().text.toStdString();
    // The record stays open with the typed text, so the user can correct it instead of typing it
    // again.
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Edit);
    EXPECT_EQ(FQuery->field(1).asString(), QStringLiteral("abc")); // the typed value is kept
    EXPECT_FALSE(FDb.autoCommit());
    // Moving off the record fails the same way and keeps the cell current.
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    boxes.Answer(IDOK);
    // The key counts as handled although the move failed. The total of two boxes below shows that
    // each failed attempt reports its error once.
    EXPECT_TRUE(grid.KeyDown(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(grid.CurrentRecord(), 0);
    EXPECT_EQ(boxes.Shown().size(), 2);
    // Cancelling gives up the bad value and is the way out of a record that cannot be posted.
    grid.KeyDown(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Browse);
}

// ---- the column-wise grid ------------------------------------------------------------------------------

TEST_F(GridH_, SizingOneRecordColumnSizesAllAndTheEndFetchesMore)
{
    // Brings the table to 3000 rows, far more than the 50 asked for on opening, so there are rows
    // left to fetch at the right edge.
    exec(QStringLiteral("INSERT INTO t SELECT i, 'n' || i FROM generate_series(31, 3000) i"));
    Open(QStringLiteral("SELECT id, name, note, amount FROM t ORDER BY id"), 50);
    TkdDBGridH &grid = GridH();
    // Only section 1 is resized; sections 0 and 3 have to follow, since all record columns share
    // one width.
    grid.horizontalHeader()->resizeSection(1, 120);
    EXPECT_EQ(grid.DefaultColWidth(), 120);
    EXPECT_EQ(grid.columnWidth(0), 120);
    EXPECT_EQ(grid.columnWidth(3), 120);
    EXPECT_GE(grid.GetColWidth(0), 64);
    // How many rows one fetch adds is left open. The test asks only that reaching the end of the
    // scroll bar brings in more than were there before.
    const int before = FModel->rowCount();
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_GT(FModel->rowCount(), before);
    // The title column is as wide as the longest caption + 4, never below 64.
    EXPECT_EQ(grid.verticalHeader()->width(), 64);
}

TEST_F(GridH_, CopyGivesOneLinePerRecordInFieldOrder)
{
    Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    TkdDBGridH &grid = GridH();
    // Each record is a column on screen, yet the copied text is turned round to one line per
    // record, so it can be pasted into either grid.
    ClickIndicator(grid, 0);
    ClickIndicator(grid, 1, Qt::ShiftModifier);
    grid.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1\tn1\r\n2\tn2\r\n"));
}

// ---- shared settings --------------------------------------------------------------------------------------

TEST_F(GridDb, DataFontOnBothGridsAndRecordWidthInCapitals)
{
    Open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    TkdOption &option = TkdOption::Global();
    // The options are global and option is a reference to them. This copy is what the last line
    // writes back, so later tests see the settings as they were.
    const TkdOption saved = option;
    option.DataFontName = QStringLiteral("Noto Sans Mono CJK JP");
    option.DataFontSize = 11;
    // The width is given in characters: 20 becomes the width of twenty capital A in the data font,
    // so the font has to be set before the width is worked out.
    option.DataColWidthH = 20;
    TkdDBGridV &v = GridV();
    TkdDBGridH &h = GridH();
    ApplySharedSettings(&v);
    ApplySharedSettings(&h);
    EXPECT_TRUE(v.font().fixedPitch());
    EXPECT_EQ(v.font().pointSize(), 11);
    EXPECT_EQ(h.font(), v.font());
    EXPECT_EQ(h.DefaultColWidth(), QFontMetrics(h.font()).horizontalAdvance(QString(20, QLatin1Char('A'))));
    EXPECT_EQ(h.columnWidth(0), h.DefaultColWidth());
    option = saved;
}

} // namespace

// ---- pictures ------------------------------------------------------------------------------------------

// Both grids over the sample table with a selection and an open pick list, written as PNG files
// (to VANTOR_SHOT_DIR when it is set, for a look by eye) and checked to hold a drawn grid: the
// Japanese rows, the selection and the list each add colours to a picture that would otherwise
// be one or two flat colours.
TEST(GridPictures, BothGridsOverTheSampleStaffTable)
{
    // Deleted with its contents when the test ends, so pictures written here do not pile up; a
    // directory named in the environment keeps them.
    QTemporaryDir scratch;
    QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
    if (dir.isEmpty())
        dir = scratch.path();
    db::Connection conn;
    testdb::setLayerParams(conn, testdb::params().sampleDatabase);
    conn.setParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
    conn.open();
    db::Query query(&conn);
    query.setParamCreation(false);
    query.setSql(QStringLiteral("SELECT * FROM hr.\"社員\" ORDER BY \"社員番号\""));
    query.open();
    // One model serves both grids in turn; the first grid lets go of it before the second takes it
    // over.
    TkdDataSetModel model(&query);
    testsupport::TOptionsGuard options;
    TkdOption::Global().DataFontName = QStringLiteral("Noto Sans Mono CJK JP");
    TkdOption::Global().DataFontSize = 10;
    TkdOption::Global().DataColWidthH = 16;
    // Shared by both grids so that their pictures show the same scene: records 1 to 3 selected and
    // a pick list open on record 4. The fatal assertions inside return from this lambda only, so a
    // failure in the first grid does not keep the second from being drawn.
    auto shoot = [&](TkdDBGridBase &grid, const QString &name, int pickItem) {
        grid.SetOptions(dgDefaultOptions | dgBit(dgMultiSelect));
        ApplySharedSettings(&grid);
        grid.SetDataSource(&model);
        grid.resize(1000, 420);
        grid.show();
        GridFixture::Activate(grid);
        grid.setFocus();
        QApplication::processEvents();
        GridFixture::ClickIndicator(grid, 1);
        GridFixture::ClickIndicator(grid, 3, Qt::ShiftModifier);
        // Held with Ctrl because a plain click on a data cell would empty the selection just made.
        GridFixture::ClickCell(grid, 4, pickItem, Qt::ControlModifier);
        ASSERT_NE(grid.InplaceEditor(), nullptr);
        grid.InplaceEditor()->DropDown();
        QApplication::processEvents();
        // Grabbing the grid does not include the drop-down list, so the list is painted in
        // afterwards, at its place on screen converted to grid coordinates.
        QPixmap shot = grid.grab();
        QWidget *list = grid.InplaceEditor()->ListBox();
        if (list->isVisible()) {
            // The painter lives in this block only: it has to finish with the pixmap before the
            // pixmap is saved.
            QPainter p(&shot);
            p.drawPixmap(grid.mapFromGlobal(list->mapToGlobal(QPoint(0, 0))), list->grab());
        }
        const QString file = dir + QLatin1Char('/') + name;
        EXPECT_TRUE(shot.save(file));
        // Read back from disk, so the checks apply to the written PNG and not to the picture in
        // memory.
        const QImage saved(file);
        ASSERT_FALSE(saved.isNull()) << name.toStdString();
        EXPECT_EQ(saved.size(), shot.size());
        QSet<QRgb> colours;
        // Every third pixel in both directions, about one in nine, is enough to find the colours
        // and keeps the loop short.
        for (int y = 0; y < saved.height(); y += 3)
            for (int x = 0; x < saved.width(); x += 3)
                colours.insert(saved.pixel(x, y));
        EXPECT_GT(colours.size(), 8) << name.toStdString() << ": the picture is nearly flat";
        // The list is closed before the model moves on to the other grid.
        grid.InplaceEditor()->CloseUp(false);
    };
    TkdDBGridV v;
    // Set before shoot() does the same, so that column 3 exists when its pick list is assigned.
    v.SetDataSource(&model);
    v.Columns()[3]->SetPickList({QStringLiteral("A01"), QStringLiteral("B02"), QStringLiteral("C03")});
    shoot(v, QStringLiteral("grid-v.png"), 3);
    v.SetDataSource(nullptr);
    TkdDBGridH h;
    h.SetDataSource(&model);
    // Fields are rows in this grid, so the pick list belongs to row 3, the same field as column 3
    // above.
    h.Rows()[3]->SetPickList({QStringLiteral("A01"), QStringLiteral("B02"), QStringLiteral("C03")});
    shoot(h, QStringLiteral("grid-h.png"), 3);
}

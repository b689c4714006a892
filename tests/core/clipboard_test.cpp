// The one clipboard output of lists and grids: the question, the separator stored in
// PasteColumn, the row text and the Esc stop.
#include "core/kdclipboard.h"
#include "core/kdsub_options.h"
#include "core/msghook.h"
#include "support/options_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Puts a known text, "before", on the clipboard ahead of each test, so a clipboard left alone can
// be told from one that was written. The options guard is a member and so lives through SetUp, the
// test body and its assignments to TkdOption::Global().
class PasteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }
    // The comma inside the second field and the empty third field are deliberate. Row 0 with tabs
    // must read "0\ta,b\t": the field is not quoted, and the tab at the end belongs to the empty
    // field rather than closing the row.
    static QStringList Row(int i) { return {QString::number(i), QStringLiteral("a,b"), QString()}; }

private:
    testsupport::TOptionsGuard FOptions;
};

} // namespace

TEST_F(PasteTest, QuestionSeparatorAndStoredChoice)
{
    struct Case {
        bool dialog;
        int pasteColumn;
        int answer;      // IDYES / IDNO (dialog only)
        bool tickComma;  // the box as the user leaves it
        QString text;    // the clipboard afterwards
        int storedColumn;
    };
    // PasteColumn 0 means tabs and 1 means commas. Without the dialog the stored value is used as
    // it stands; after IDYES the box decides and its state is stored, so 1 with the box unticked
    // gives tabs and stores 0. After IDNO the unticked box is ignored and 1 stays.
    const Case cases[] = {
        {false, 0, 0, false, "0\ta,b\t\r\n1\ta,b\t\r\n", 0},
        {false, 1, 0, false, "0,a,b,\r\n1,a,b,\r\n", 1},
        {true, 0, IDYES, true, "0,a,b,\r\n1,a,b,\r\n", 1},
        {true, 1, IDYES, false, "0\ta,b\t\r\n1\ta,b\t\r\n", 0},
        {true, 1, IDNO, false, "before", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TkdOption::Global().PasteDialog = c.dialog;
        TkdOption::Global().PasteColumn = c.pasteColumn;
        // SetUp runs once per test, not once per case, so without this the IDNO case would find
        // the text of the case before it.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        ScriptedMessageBoxes boxes;
        if (c.dialog)
            boxes.Answer(c.answer, [&](MessageBoxRequest &r) {
                // A failed ASSERT leaves only this lambda, but that is enough to keep items[0]
                // from being read out of an empty list.
                ASSERT_EQ(r.items.size(), 1);
                EXPECT_EQ(r.items[0].Caption, "カンマ区切りにする(非チェック時はタブ区切り)");
                EXPECT_EQ(r.items[0].Checked, c.pasteColumn == 1) << "preset from PasteColumn";
                r.items[0].Checked = c.tickComma;
            });
        // Cases without the dialog carry answer 0, not IDNO, so they too get an OK for the closing
        // notice. After IDNO no second box may appear.
        if (c.answer != IDNO)
            boxes.Answer(IDOK);
        const TPasteResult r = CopyRowsToClipboard(2, &PasteTest::Row);
        EXPECT_EQ(QApplication::clipboard()->text(), c.text);
        EXPECT_EQ(TkdOption::Global().PasteColumn, c.storedColumn);
        if (c.dialog) {
            EXPECT_EQ(boxes.Shown().first().text, "結果をクリップボードにコピーしますか？");
            EXPECT_EQ(boxes.Shown().first().flags, MB_YESNO | MB_ICONQUESTION);
        }
        if (c.answer == IDNO) {
            // A refusal gives -1, which keeps it apart from a count of copied rows.
            EXPECT_EQ(r.Rows, -1);
            EXPECT_EQ(boxes.Shown().size(), 1);
        } else {
            EXPECT_EQ(r.Rows, 2);
            EXPECT_EQ(boxes.Last().text, "クリップボードに出力しました。");
            EXPECT_EQ(boxes.Last().flags, MB_OK | MB_ICONINFORMATION);
        }
    }
}

TEST_F(PasteTest, HeadingBoxComesFirstAndIsWrittenBack)
{
    TkdOption::Global().PasteDialog = true;
    TPasteChoice choice;
    choice.Heading = true;
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES, [](MessageBoxRequest &r) {
        ASSERT_EQ(r.items.size(), 2);
        EXPECT_EQ(r.items[0].Caption, "見出しを出力する");
        EXPECT_TRUE(r.items[0].Checked);
        // Both boxes are flipped from their presets, so the checks on choice below pass only if
        // the answers are carried back into it.
        r.items[0].Checked = false;
        r.items[1].Checked = true;
    });
    ASSERT_TRUE(AskPasteChoice(choice, true));
    EXPECT_FALSE(choice.Heading);
    EXPECT_TRUE(choice.Comma);
    EXPECT_EQ(choice.Separator(), QLatin1Char(','));
}

TEST_F(PasteTest, EscKeepsTheRowsCopiedAndSaysSo)
{
    TkdOption::Global().PasteDialog = false;
    QWidget window;
    auto *edit = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // The key event is meant for a focused edit box in an active window, so the test stops here if
    // activation did not work.
    ASSERT_EQ(QApplication::activeWindow(), &window);
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    const TPasteResult r = PasteRows(
        5,
        [&](int i) {
            // The event is posted, not sent, so it waits in the queue while row 1 is being read.
            // That row is still copied: of five rows, 0 and 1 arrive and Rows is 2.
            if (i == 1) // the user presses Esc while the second row is read
                QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            return QStringList{QString::number(i)};
        },
        QLatin1Char('\t'));
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Rows, 2);
    EXPECT_EQ(QApplication::clipboard()->text(), "0\r\n1\r\n");
    EXPECT_EQ(boxes.Last().text, "クリップボードへの出力を中断しました。");
    // Delivers whatever is still queued while the window and its edit box exist.
    QCoreApplication::processEvents();
}

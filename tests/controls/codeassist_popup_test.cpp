// The code-assist popup: filtering while typing, accepting, cancelling, paging.
#include "controls/kdcodeassist.h"
#include "controls/kdmemo.h"
#include "controls/memo_fixture.h"
#include "core/kdreg.h"
#include "support/modal.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Drives the code-assist popup directly on an editor, with no provider or database behind it, and
// checks what the user sees in both. Open sets a one-line text, asks the memo where the prefix
// under the caret starts, fills a new popup with candidates and hands it the keyboard focus. Tests
// then send keys to the popup and compare its filter, its rows and the editor's text, which have
// to move together. The memo's CodeAssist pointer tells whether the popup is still open, and the
// memo also carries the popup's size from one opening to the next.
struct PopupFixture : public MemoWindowFixture<700, 500> {
    // The provider is static, so one left set by a test would change the quoting in the tests that
    // follow.
    void TearDown() override { TkdCodeAssist::SetVerbatimNamesProvider({}); }
    // Opens a popup for the text before the caret, as the provider does.
    TkdCodeAssist *Open(const QString &text, const QList<std::tuple<QString, QString, int>> &items)
    {
        memo->setText(text);
        memo->setCursorPosition(0, text.size());
        const kdassist::TAssistToken tok = memo->GetCodeAssistTokenInfo();
        const QPoint p = memo->CaretClientPos();
        auto *popup = new TkdCodeAssist(memo, &window, p.x(), p.y());
        memo->CodeAssist = popup;
        // The popup wants a position in the document, not a column, so the token's start column is
        // converted. For "select em" the prefix starts at column 7.
        popup->SetPrefixStart(memo->positionFromLineIndex(0, tok.PrefixStart));
        for (const auto &[c, d, i] : items)
            popup->AddCandidate(c, d, i);
        // Whatever stands between the prefix start and the caret becomes the filter: "em" for
        // "select em", nothing for "select x.", where the prefix starts after the dot.
        const QString prefix = text.mid(tok.PrefixStart);
        if (!prefix.isEmpty())
            popup->SetBuffer(prefix);
        // Candidates and filter are in place before the rows are built, so the first list a test
        // reads is already narrowed.
        popup->ShowItems();
        popup->show();
        popup->setFocus();
        return popup;
    }
    // Returns the rows the tree holds at the moment, which can be fewer than the matches because
    // long lists are filled step by step.
    QStringList Rows(TkdCodeAssist *p)
    {
        QStringList r;
        for (int i = 0; i < p->topLevelItemCount(); ++i)
            r << p->topLevelItem(i)->text(0);
        return r;
    }
    // EMP and Emp differ only in case, which separates filtering (case ignored) from picking and
    // quoting (case matters). The two KEYWORD entries check that keywords go in without quotes.
    const QList<std::tuple<QString, QString, int>> Objects{
        {"dept", "TABLE", 45}, {"employee", "TABLE", 45}, {"EMP", "VIEW", 47},
        {"emp_no", "INDEX", 46}, {"Emp", "TABLE", 45}, {"my table", "TABLE", 45},
        {"SELECT", "KEYWORD", 10}, {"EMPTY", "KEYWORD", 10}};
};

} // namespace

TEST_F(PopupFixture, TypingNarrowsTheListAndReachesTheEditor)
{
    TkdCodeAssist *p = Open("select em", Objects);
    // Five of the eight candidates start with "em" in any case, and they stay in the order they
    // were added.
    EXPECT_EQ(Rows(p), (QStringList{"employee", "EMP", "emp_no", "Emp", "EMPTY"}));
    // The keys go to the popup, yet the letters have to arrive in its filter and in the editor
    // alike. The underscore counts as itself, not as a wildcard, so EMPTY drops out and emp_no
    // stays.
    QTest::keyClicks(p, "p_");
    EXPECT_EQ(p->Buf->text(), "emp_");
    EXPECT_EQ(memo->text(), "select emp_");
    EXPECT_EQ(Rows(p), QStringList{"emp_no"});
    QTest::keyClick(p, Qt::Key_Backspace);
    EXPECT_EQ(memo->text(), "select emp");
    // Backspace widens the list again: all five names match "emp" as well.
    EXPECT_EQ(Rows(p).size(), 5);
}

TEST_F(PopupFixture, InputMethodTextNarrowsAndReachesTheEditor)
{
    QList<std::tuple<QString, QString, int>> items{{"社員", "TABLE", 45}, {"社員番号", "INDEX", 46},
                                                  {"部署", "TABLE", 45}};
    TkdCodeAssist *p = Open("select ", items);
    QInputMethodEvent ime;
    // The input method delivers both characters in one commit, without a key press for either, so
    // this path is separate from the one keyClicks takes.
    ime.setCommitString(QStringLiteral("社員"));
    QApplication::sendEvent(p, &ime);
    EXPECT_EQ(p->Buf->text(), "社員");
    EXPECT_EQ(memo->text(), "select 社員");
    EXPECT_EQ(Rows(p), (QStringList{"社員", "社員番号"}));
    // The second row is picked so that the result shows the typed prefix being replaced by the
    // longer name rather than the name added after it.
    p->setCurrentItem(p->topLevelItem(1));
    p->currentItem()->setSelected(true);
    QTest::keyClick(p, Qt::Key_Return);
    EXPECT_EQ(memo->text(), "select 社員番号");
}

// Return inserts the name alone, while comma, space and period insert the name and then
// themselves. Names with upper-case letters or a space get double quotes, and after "x." the empty
// prefix means the name simply follows the dot.
TEST_F(PopupFixture, AcceptingReplacesThePrefix)
{
    struct Case { QString text; QString pick; Qt::Key key; QString result; };
    const Case cases[] = {
        {"select emp", "employee", Qt::Key_Return, "select employee"},
        {"select emp", "employee", Qt::Key_Comma, "select employee,"},
        {"select emp", "employee", Qt::Key_Space, "select employee "},
        {"select emp", "Emp", Qt::Key_Return, "select \"Emp\""},
        {"select emp", "emp_no", Qt::Key_Period, "select emp_no."},
        {"select sel", "SELECT", Qt::Key_Return, "select SELECT"},   // keywords unquoted
        {"select my", "my table", Qt::Key_Return, "select \"my table\""},
        {"select x.", "dept", Qt::Key_Return, "select x.dept"},
    };
    for (const Case &c : cases) {
        TkdCodeAssist *p = Open(c.text, Objects);
        // The exact match respects case, so "Emp" finds one row even though EMP is listed too.
        const QList<QTreeWidgetItem *> found = p->findItems(c.pick, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << c.pick.toStdString();
        p->setCurrentItem(found.first());
        found.first()->setSelected(true);
        QTest::keyClick(p, c.key);
        EXPECT_EQ(memo->text(), c.result) << c.text.toStdString() << " / " << c.pick.toStdString();
        EXPECT_EQ(memo->CodeAssist, nullptr);
        // Lets the events left by the closed popup run before the next case opens another one on
        // the same memo.
        QApplication::processEvents();
    }
}

TEST_F(PopupFixture, NamesListedAsVerbatimAreNotQuoted)
{
    // Only the exact spelling "Emp" is listed, so EMP below still gets its quotes.
    TkdCodeAssist::SetVerbatimNamesProvider([] { return QStringList{"Emp"}; });
    EXPECT_EQ(TkdCodeAssist::InsertTextFor("Emp", 45), "Emp");
    EXPECT_EQ(TkdCodeAssist::InsertTextFor("EMP", 45), "\"EMP\"");
    EXPECT_EQ(TkdCodeAssist::InsertTextFor("SELECT", 10), "SELECT");
    // Without a provider: the value names of the user's DREM\RESERVE key.
    TkdCodeAssist::SetVerbatimNamesProvider({});
    // Checked before the key is written. The same call gives the bare name further down, so the
    // names must not be fixed at the first lookup.
    EXPECT_EQ(TkdCodeAssist::InsertTextFor("Dept", 45), "\"Dept\"");
    TkdRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwell\\DREM\\RESERVE", true));
    reg.WriteString("Dept", "");
    // SELECT is listed here so that it can be asked for below as a table (45), where its being a
    // keyword does not spare it the quotes.
    reg.WriteString("SELECT", "");
    reg.CloseKey();
    EXPECT_EQ(TkdCodeAssist::VerbatimNames(), (QStringList{"Dept", "SELECT"}));
    EXPECT_EQ(TkdCodeAssist::InsertTextFor("Dept", 45), "Dept");
    EXPECT_EQ(TkdCodeAssist::InsertTextFor("SELECT", 45), "SELECT");
    EXPECT_EQ(TkdCodeAssist::InsertTextFor("DEPT", 45), "\"DEPT\"") << "names compare with case";
    // The checks made after the key is written use EXPECT, so this cleanup is still reached when
    // one of them fails and the key does not leak into other tests.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Tarnwell\\DREM", false));
    reg.DeleteKey("RESERVE");
    reg.CloseKey();
}

TEST_F(PopupFixture, AcceptAfterMovingTheCaretReplacesUpToTheCaret)
{
    TkdCodeAssist *p = Open("select emp", Objects);
    // Left moves the filter's caret from 3 to 2 and the editor's from column 10 to 9, in step.
    QTest::keyClick(p, Qt::Key_Left);
    EXPECT_EQ(p->Buf->cursorPosition(), 2);
    EXPECT_EQ(memo->CaretColumn(), 9);
    p->setCurrentItem(p->findItems("employee", Qt::MatchExactly).first());
    p->currentItem()->setSelected(true);
    QTest::keyClick(p, Qt::Key_Return);
    // Columns 7 to 9, "em", are replaced by "employee"; the "p" right of the caret stays and ends
    // up behind the name.
    EXPECT_EQ(memo->text(), "select employeep");
}

TEST_F(PopupFixture, CancelKeys)
{
    // Esc keeps the typed prefix.
    TkdCodeAssist *p = Open("select em", Objects);
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_EQ(memo->CodeAssist, nullptr);
    EXPECT_EQ(memo->text(), "select em");
    QApplication::processEvents();
    // Backspace with an empty filter closes and deletes the character before the caret.
    p = Open("select x.", Objects);
    // One key press does both jobs: the popup closes and the dot goes from the text.
    QTest::keyClick(p, Qt::Key_Backspace);
    EXPECT_EQ(memo->CodeAssist, nullptr);
    EXPECT_EQ(memo->text(), "select x");
    QApplication::processEvents();
    // Ctrl+Space changes nothing.
    p = Open("select em", Objects);
    QTest::keyClick(p, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(memo->CodeAssist, p);
    EXPECT_EQ(memo->text(), "select em");
    // Left at the start of the filter closes and moves the editor's caret.
    QTest::keyClick(p, Qt::Key_Left);
    QTest::keyClick(p, Qt::Key_Left);
    EXPECT_EQ(memo->CodeAssist, p);
    // The editor's caret went from column 9 to 8 and 7 while the filter still had letters to step
    // over. At the filter's start this third press has none left, so the popup closes and the
    // caret lands on 6.
    QTest::keyClick(p, Qt::Key_Left);
    EXPECT_EQ(memo->CodeAssist, nullptr);
    EXPECT_EQ(memo->CaretColumn(), 6);
}

TEST_F(PopupFixture, PagingPastOneHundredRows)
{
    QList<std::tuple<QString, QString, int>> many;
    // Names run from t000 to t249, padded to three digits so that text order and number order
    // agree.
    for (int i = 0; i < 250; ++i)
        many.append({QString("t%1").arg(i, 3, 10, QChar('0')), "TABLE", 45});
    many.append({"other", "TABLE", 45});
    TkdCodeAssist *p = Open("select t", many);
    // All 250 matches are held in CaptionListW while the tree gets only the first 100 rows;
    // "other" is filtered out.
    EXPECT_EQ(p->CaptionListW.size(), 250);
    EXPECT_EQ(p->topLevelItemCount(), 100);
    // Further rows are made only as far as the selection moves: eight for this page, one for the
    // Down key, the remaining 141 for End.
    QTest::keyClick(p, Qt::Key_PageDown);
    EXPECT_EQ(p->topLevelItemCount(), 108);
    QTest::keyClick(p, Qt::Key_Down);
    EXPECT_EQ(p->topLevelItemCount(), 109);
    QTest::keyClick(p, Qt::Key_End);
    EXPECT_EQ(p->topLevelItemCount(), 250);
    EXPECT_EQ(p->currentItem()->text(0), "t249");
    // Narrowing starts over at the first rows.
    QTest::keyClicks(p, "00");
    // The filter is now "t00", which t000 to t009 match.
    EXPECT_EQ(p->topLevelItemCount(), 10);
}

TEST_F(PopupFixture, SizeIsRememberedAndBounded)
{
    TkdCodeAssist *p = Open("select em", Objects);
    EXPECT_EQ(p->width(), 256);
    p->resize(400, 180);
    // Closing is what stores the size in the memo; the next popup on that memo starts with it.
    memo->CloseCodeAssist();
    EXPECT_EQ(memo->CASize.Width, 400);
    EXPECT_EQ(memo->CASize.Height, 180);
    QApplication::processEvents();
    p = Open("select em", Objects);
    EXPECT_EQ(p->width(), 400);
    // A size below the lower bounds is raised to at least 200 by 100.
    p->resize(50, 20);
    EXPECT_GE(p->width(), 200);
    EXPECT_GE(p->height(), 100);
}

// The popup is resized from its lower right corner: the grip stands there above the list,
// the vertical scroll bar ends above it, and dragging it resizes the popup (the size is
// remembered on close). Before, the scroll bar covered the grip and only the popup's outer
// pixel took the drag.
TEST_F(PopupFixture, TheGripAtTheLowerRightCornerResizesThePopup)
{
    QList<std::tuple<QString, QString, int>> many;
    for (int i = 0; i < 120; ++i)
        many.append({QString("t%1").arg(i, 3, 10, QChar('0')), "TABLE", 45});
    for (const bool scrolled : {true, false}) {
        SCOPED_TRACE(scrolled ? "with a scroll bar" : "without one");
        // Two rows fit without scrolling, so the same checks run with and without the bar.
        TkdCodeAssist *p = Open("select t", scrolled ? many : many.mid(0, 2));
        QApplication::processEvents();
        ASSERT_EQ(p->verticalScrollBar()->isVisible(), scrolled);
        // childAt returns the topmost child at a point three pixels inside the corner, so the cast
        // yields null when anything covers the grip.
        auto *grip = qobject_cast<QSizeGrip *>(p->childAt(p->width() - 3, p->height() - 3));
        ASSERT_NE(grip, nullptr) << (p->childAt(p->width() - 3, p->height() - 3)
                                         ? p->childAt(p->width() - 3, p->height() - 3)->metaObject()->className()
                                         : "nothing");
        if (scrolled) {
            // The bar's position is mapped into the popup's coordinates, so that it can be
            // compared with the grip's.
            const QRect bar(p->verticalScrollBar()->mapTo(p, QPoint(0, 0)), p->verticalScrollBar()->size());
            EXPECT_LT(bar.bottom(), grip->mapTo(p, QPoint(0, 0)).y()) << "the bar ends above the grip";
        }
        SaveScreenPicture(scrolled ? QStringLiteral("code_assist_grip_scrolled.png") : QStringLiteral("code_assist_grip.png"));
        // Measured on each pass, because the second popup opens with the size the first one left
        // behind.
        const QSize before = p->size();
        const QPoint from = grip->rect().center();
        QTest::mousePress(grip, Qt::LeftButton, {}, from);
        QTest::mouseMove(grip, from + QPoint(40, 30));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, from + QPoint(40, 30));
        EXPECT_EQ(p->size(), before + QSize(40, 30));
        // The grip follows the corner.
        EXPECT_EQ(p->childAt(p->width() - 3, p->height() - 3), grip);
        memo->CloseCodeAssist();
        QApplication::processEvents();
        EXPECT_EQ(memo->CASize.Width, before.width() + 40);
    }
}

// Widened or narrowed by its grip, the popup gives the change to the name column: a wider
// popup shows longer names, the detail column keeps its width, and the widths are remembered
// on close. Before, the detail column took the whole change and long names stayed cut.
TEST_F(PopupFixture, TheGripWidensTheNameColumn)
{
    TkdCodeAssist *p = Open("select em", Objects);
    p->setColumnWidth(0, 125);
    QApplication::processEvents();
    const int detail = p->columnWidth(1);
    auto *grip = qobject_cast<QSizeGrip *>(p->childAt(p->width() - 3, p->height() - 3));
    ASSERT_NE(grip, nullptr);
    for (const int dx : {80, -50}) {
        SCOPED_TRACE(dx);
        // Read again for each drag: the second one starts from the width the first one left.
        const int name = p->columnWidth(0);
        const QPoint from = grip->rect().center();
        QTest::mousePress(grip, Qt::LeftButton, {}, from);
        QTest::mouseMove(grip, from + QPoint(dx, 0));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, from + QPoint(dx, 0));
        QApplication::processEvents();
        EXPECT_EQ(p->columnWidth(0), name + dx);
        EXPECT_EQ(p->columnWidth(1), detail);
    }
    memo->CloseCodeAssist();
    QApplication::processEvents();
    // Both drags add up in the stored width: 125 + 80 - 50 = 155.
    EXPECT_EQ(memo->CASize.ColumnWidth.value(0), 125 + 80 - 50);
}

TEST_F(PopupFixture, EditorClickAndFocusLossClosePopup)
{
    TkdCodeAssist *p = Open("select em", Objects);
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(memo->CodeAssist, nullptr);
    QApplication::processEvents();
    p = Open("select em", Objects);
    // A sibling of the memo in the same window; giving it the focus takes the focus from the popup
    // without touching the editor.
    QLineEdit other(&window);
    other.show();
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(memo->CodeAssist, nullptr);
    (void)p;
}

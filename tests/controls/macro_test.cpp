// Keyboard macros: recording in one editor and playing back into another.
#include "controls/kdmacro.h"
#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "support/qstring_printer.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct MacroFixture : public ::testing::Test {
    // Before the window: the editors read the list until they are destroyed with the window,
    // so the list must outlive them (members end in the reverse order).
    TkdMacroList list;
    QWidget window;
    TkdMemo *a = nullptr;
    TkdMemo *b = nullptr;
    void SetUp() override
    {
        auto *lay = new QVBoxLayout(&window);
        a = new TkdMemo(&window);
        b = new TkdMemo(&window);
        lay->addWidget(a);
        lay->addWidget(b);
        a->SetMacroList(&list);
        b->SetMacroList(&list);
        window.resize(500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        a->setFocus();
        QTest::qWait(1);
    }
    QString Text(TkdMemo *m) { return m->text().replace("\r\n", "\n"); }
};

} // namespace

TEST_F(MacroFixture, RecordedKeysPlayBackIntoAnotherEditor)
{
    a->BeginRec();
    EXPECT_EQ(list.Status(), TkdMacroStatus::msRecording);
    QTest::keyClicks(a, "abc");
    QTest::keyClick(a, Qt::Key_Return);
    QTest::keyClicks(a, "def");
    a->EndRec();
    EXPECT_EQ(list.Status(), TkdMacroStatus::msWaiting);
    EXPECT_EQ(Text(a), "abc\ndef");
    EXPECT_EQ(list.Count(), 7);

    b->setFocus();
    b->Execute();
    EXPECT_EQ(Text(b), "abc\ndef");
    EXPECT_EQ(list.Status(), TkdMacroStatus::msWaiting);
    b->Execute();
    EXPECT_EQ(Text(b), "abc\ndefabc\ndef");
}

TEST_F(MacroFixture, ModifiersAreReplayedAndShortcutKeysRecorded)
{
    int triggered = 0;
    auto *act = new QAction(&window);
    act->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    window.addAction(act);
    QObject::connect(act, &QAction::triggered, [&] { ++triggered; });

    a->setText("first\nsecond");
    a->setCursorPosition(1, 6);
    a->BeginRec();
    QTest::keyClick(a, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(a, "X");
    QTest::keyClick(a, Qt::Key_G, Qt::ControlModifier);
    a->EndRec();
    EXPECT_EQ(Text(a), "Xfirst\nsecond");
    EXPECT_EQ(triggered, 1);

    b->setText("one\ntwo");
    b->setCursorPosition(1, 3);
    b->setFocus();
    b->Execute();
    EXPECT_EQ(Text(b), "Xone\ntwo");
    EXPECT_EQ(triggered, 2) << "the key taken by the shortcut is played back to it";
}

// A recording ended through the menus records neither the key that opens a menu (Alt and the
// menu's underlined letter) nor a macro command's own key: played back, it types what was
// typed and opens no menu, starts no recording. Other shortcut keys are still recorded.
TEST(MacroMenuKeysTest, KeysThatWorkTheMenusOrTheMacroAreNotRecorded)
{
    QMainWindow window;
    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("編集(&E)"));
    auto *record = new QAction(QStringLiteral("マクロ記録開始"), &window);
    record->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    record->setProperty(kMacroCommandProperty, true);
    edit->addAction(record);
    window.addAction(record);
    int other = 0;
    auto *comment = new QAction(QStringLiteral("コメント"), &window);
    comment->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    window.addAction(comment);
    QObject::connect(comment, &QAction::triggered, [&] { ++other; });
    TkdMacroList list;
    auto *memo = new TkdMemo(&window);
    window.setCentralWidget(memo);
    memo->SetMacroList(&list);
    window.resize(500, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    QTest::qWait(1);

    memo->BeginRec();
    QTest::keyClicks(memo, "ab");
    QTest::keyClick(memo, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_E, Qt::AltModifier);
    if (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
    QTest::keyClick(memo, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    memo->EndRec();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0).CharCode, int(Qt::Key_A));
    EXPECT_EQ(list.Item(1).CharCode, int(Qt::Key_B));
    EXPECT_EQ(list.Item(2).CharCode, int(Qt::Key_G));
    EXPECT_TRUE(list.Item(2).Ctrl);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(IsMacroControlKey(memo, std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_E, Qt::AltModifier).get()));
    EXPECT_FALSE(IsMacroControlKey(memo, std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier).get()));
    EXPECT_FALSE(IsMacroControlKey(memo, std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier).get()));

    memo->setText(QString());
    memo->Execute();
    EXPECT_EQ(memo->text(), QStringLiteral("ab"));
    EXPECT_EQ(other, 2);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(list.Status(), TkdMacroStatus::msWaiting);
}

TEST_F(MacroFixture, InputMethodTextPlaysBackOnce)
{
    a->BeginRec();
    QInputMethodEvent preedit(QStringLiteral("しゃ"), {});
    QApplication::sendEvent(a, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("社員"));
    QApplication::sendEvent(a, &commit);
    QTest::keyClicks(a, "1");
    a->EndRec();
    EXPECT_EQ(Text(a), "社員1");
    b->Execute();
    EXPECT_EQ(Text(b), "社員1");
}

TEST_F(MacroFixture, StatusTransitions)
{
    // Playing with nothing recorded does nothing.
    b->Execute();
    EXPECT_EQ(Text(b), "");
    a->BeginRec();
    QTest::keyClicks(a, "ab");
    a->BeginRec(); // already recording: nothing happens, the keys so far stay
    QTest::keyClicks(a, "c");
    a->EndRec();
    EXPECT_EQ(list.Count(), 3);
    // A new recording discards the old macro.
    a->BeginRec();
    QTest::keyClicks(a, "z");
    a->EndRec();
    b->Execute();
    EXPECT_EQ(Text(b), "z");
    // Cancelling a recording forgets it.
    a->BeginRec();
    QTest::keyClicks(a, "q");
    a->CancelRec();
    EXPECT_EQ(list.Status(), TkdMacroStatus::msNone);
    EXPECT_EQ(list.Count(), 0);
    // An empty recording waits with nothing to play.
    a->BeginRec();
    a->EndRec();
    EXPECT_EQ(list.Status(), TkdMacroStatus::msWaiting);
    b->Execute();
    EXPECT_EQ(Text(b), "z");
    // Without a list every operation does nothing.
    TkdMemo lone;
    lone.BeginRec();
    lone.Execute();
    EXPECT_EQ(list.Status(), TkdMacroStatus::msWaiting);
}

TEST_F(MacroFixture, ClosingTheEditorKeepsTheRecordedKeys)
{
    a->BeginRec();
    QTest::keyClicks(a, "sel");
    delete a;
    a = nullptr;
    EXPECT_EQ(list.Status(), TkdMacroStatus::msWaiting);
    b->Execute();
    EXPECT_EQ(Text(b), "sel");
}

TEST(SharedMacroListTest, OneListForTheWholeRun)
{
    EXPECT_EQ(SharedMacroList(), SharedMacroList());
}

TEST(SharedMacroListTest, ARecordingInOneEditorPlaysBackInAnother)
{
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    auto *first = new TkdMemo;
    auto *second = new TkdMemo;
    box->addWidget(first);
    box->addWidget(second);
    // Every SQL editor gets the one list when its window is built.
    ApplySharedSettings(first);
    ApplySharedSettings(second);
    ASSERT_EQ(first->MacroList(), SharedMacroList());
    ASSERT_EQ(second->MacroList(), SharedMacroList());
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    QCoreApplication::processEvents();
    first->BeginRec();
    QTest::keyClicks(first, QStringLiteral("xy"));
    first->EndRec();
    EXPECT_EQ(SharedMacroList()->Status(), TkdMacroStatus::msWaiting);
    second->setFocus();
    QCoreApplication::processEvents();
    second->Execute();
    EXPECT_EQ(second->text(), QStringLiteral("xy"));
    EXPECT_EQ(first->text(), QStringLiteral("xy"));
}

// An editor whose macro list ends first (a window that outlives the list it was given, as in
// a test or a tool that makes a list of its own) no longer calls it: the keys it still gets,
// the focus leaving it when its window closes included, are typed as usual and the macro
// commands do nothing.
TEST(MacroListLifetime, AnEditorOutlivingItsListNeverCallsIt)
{
    QWidget window;
    auto *memo = new TkdMemo(&window);
    window.resize(300, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    {
        auto list = std::make_unique<TkdMacroList>();
        memo->SetMacroList(list.get());
        memo->BeginRec();
        QTest::keyClicks(memo, "ab");
        ASSERT_EQ(list->Count(), 2);
        EXPECT_EQ(memo->MacroList(), list.get());
    }
    EXPECT_EQ(memo->MacroList(), nullptr);
    QTest::keyClicks(memo, "cd");
    memo->EndRec();
    memo->Execute();
    EXPECT_EQ(memo->text(), "abcd");
    window.close();
}

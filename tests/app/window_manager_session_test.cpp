// The window-manager test session itself: a window on the real display is managed by openbox,
// becomes active, receives xdotool's keys, and what it copies is read by another program.
// The data-grid and window tests that need a real display rely on each of these.
#include "support/wm_session.h"

#include <QApplication>
#include <QLineEdit>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(WindowManagerSession, KeysReachTheActiveWindowAndItsCopyReachesOtherPrograms)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("wm-session"));
    edit.resize(300, 40);
    edit.show();
    ASSERT_TRUE(testwm::Activate(&edit));
    edit.setFocus();
    ASSERT_TRUE(testwm::Key({QStringLiteral("k"), QStringLiteral("v"), QStringLiteral("shift+a")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.text() == QStringLiteral("kvA"); }, 10000)) << qPrintable(edit.text());
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
    EXPECT_EQ(testwm::ClipboardText(), QStringLiteral("kvA"));

    // openbox framed the window: it is not at the screen's corner and the grab shows it.
    const QImage screen = testwm::GrabScreen();
    ASSERT_FALSE(screen.isNull());
    const QPoint inside = edit.mapToGlobal(QPoint(edit.width() - 5, edit.height() / 2));
    EXPECT_EQ(screen.pixelColor(inside), edit.palette().color(QPalette::Base));
}

namespace {
// True when a new thread of this process starts and runs.
bool AThreadStarts()
{
    std::atomic<bool> ran{false};
    std::thread([&ran] { ran = true; }).join();
    return ran;
}
} // namespace

// The programs of the session (the test's child, Xvfb, openbox, xprop) and the X tools in the
// child (xdotool, xclip, xprop, xwininfo) are started without leaving a forked state behind:
// afterwards this process still starts threads, as the program does when it connects or sorts
// a list. Under ThreadSanitizer a program started through QProcess (a clone sharing this
// process's memory) left the process marked as forked, and the next thread's start ended it
// ("starting new threads after multi-threaded fork is not supported", exit 66).
TEST(WindowManagerSession, AfterItsProgramsRanTheProcessStillStartsThreads)
{
    if (!testwm::UnderWindowManager()) {
        testwm::RunCurrentTestUnderWindowManager();
        EXPECT_TRUE(AThreadStarts()) << "in the test program that started the session";
        return;
    }
    QLineEdit edit;
    edit.setWindowTitle(QStringLiteral("wm-session-threads"));
    edit.show();
    ASSERT_TRUE(testwm::Place(&edit, QRect(200, 150, 300, 40)));
    ASSERT_TRUE(testwm::Activate(&edit));
    ASSERT_TRUE(testwm::Click(&edit, QPoint(20, 20)));
    ASSERT_TRUE(testwm::Key({QStringLiteral("t"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit.text() == QStringLiteral("t"); }, 10000)) << qPrintable(edit.text());
    EXPECT_EQ(testwm::ClipboardText(), QStringLiteral("t"));
    EXPECT_TRUE(testwm::StackingOrder().contains(quint64(edit.winId())));
    EXPECT_TRUE(AThreadStarts()) << "in the child after the X tools ran";
}

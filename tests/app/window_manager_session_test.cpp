// The window-manager test session itself: a window on the real display is managed by openbox,
// becomes active, receives xdotool's keys, and what it copies is read by another program.
// The data-grid and window tests that need a real display rely on each of these.
#include "support/wm_session.h"

#include <QApplication>
#include <QLineEdit>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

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

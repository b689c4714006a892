#pragma once
// Tests under a real X server with a window manager: some faults show only there (the menu
// bar's keyboard mode taking the focus, a window manager placing and activating windows,
// real key and mouse events through the X server). The test programs run on the offscreen
// platform; a test that needs a real display starts with VANTOR_RUN_UNDER_WINDOW_MANAGER():
//
//   TEST_F(SomeFixture, AltECopiesTheSelectedCells)
//   {
//       VANTOR_RUN_UNDER_WINDOW_MANAGER();
//       ... the test, now on a real X display with openbox ...
//   }
//
// In the ordinary run the macro starts Xvfb and openbox on a free display, runs this very test
// again in a child of the test program on that display (platform xcb), passes its output on,
// expects it to pass and returns. In the child the macro does nothing and the test goes on.
// The screen is 1600×1000; VANTOR_RUN_UNDER_WINDOW_MANAGER_AT(width, height) gives it another
// size (a small screen, a large scale factor's logical screen).
// Xvfb, openbox, xdotool, xprop and xclip come from scripts/install-deps.sh; a missing one
// fails the test with its name, it never skips.
//
// The fixture's SetUp and TearDown run in both processes; the test body only in the child.

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QImage;
class QRect;
class QWidget;
class QMenuBar;

namespace testwm {

// True in the child that runs on the window manager's display.
bool UnderWindowManager();

// Starts Xvfb (its screen of the given size) and openbox, runs the current test again in a
// child on that display and reports the child's result as a failure of the current test when
// it did not pass.
void RunCurrentTestUnderWindowManager(const QSize &screen = QSize(1600, 1000));

// Real X events through xdotool, while this program's event loop keeps running (the events
// come back to it through the X server). Each returns false and adds a test failure when
// xdotool fails.
bool Xdotool(const QStringList &args);
// xdotool run to its end without letting this program's events run: for keys sent from inside
// work that holds the window thread (a timer that fires there), which the program then reads
// from the X server as it would the user's.
bool XdotoolNow(const QStringList &args);
// Keys as xdotool names them, one argument per chord: Key({"alt+e", "c"}).
bool Key(const QStringList &chords);
// Moves the pointer to a point of the widget and clicks the button there.
bool Click(QWidget *w, const QPoint &pos, int button = 1);
// Opens the menu of the menu bar's title `title` with a click on it and types `letter` there
// (the Window menu from a window whose button shows (W): Alt and that letter are the button's).
bool MenuBarLetter(QMenuBar *bar, const QString &title, const QString &letter);
// The same at a point of the screen (another program's window, say).
bool ClickAt(const QPoint &global, int button = 1);
// Raises and focuses the widget's top-level window through the window manager and waits
// until Qt sees it active.
bool Activate(QWidget *w);
// Gives a shown top-level window that geometry and waits until the X server holds it there
// and Qt has taken every move before: the window manager may report the place it gave the
// window at its mapping after the request, and points taken from the window before then lie
// where it no longer is.
bool Place(QWidget *top, const QRect &geometry);

// The clipboard's text as another program reads it (xclip), so the test sees what the user
// pastes elsewhere, not this program's own copy of it.
QString ClipboardText();

// The screen as the X server holds it.
QImage GrabScreen();
// The top-level windows the window manager manages, from the bottom of its stack to the top
// (_NET_CLIENT_LIST_STACKING), as window ids; empty when it cannot be read.
QList<quint64> StackingOrder();
// True when the window manager stacks w's window above other's.
bool StackedAbove(QWidget *w, QWidget *other);
// Lets the event loop run for about ms milliseconds.
void Settle(int ms = 100);

} // namespace testwm

#define VANTOR_RUN_UNDER_WINDOW_MANAGER()                  \
    do {                                                   \
        if (!::testwm::UnderWindowManager()) {             \
            ::testwm::RunCurrentTestUnderWindowManager();  \
            return;                                        \
        }                                                  \
    } while (false)

#define VANTOR_RUN_UNDER_WINDOW_MANAGER_AT(width, height)                               \
    do {                                                                                \
        if (!::testwm::UnderWindowManager()) {                                          \
            ::testwm::RunCurrentTestUnderWindowManager(QSize((width), (height)));       \
            return;                                                                     \
        }                                                                               \
    } while (false)

#pragma once
// What the help tests under a window manager share: running a command that shows a modal
// window and acting on that window from inside its own event loop, and the checks that the
// help window asked for in a dialog stands above it, on the screen, and takes input.
#include "controls/kdhelpwindow.h"
#include "support/wm_session.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace helpcheck {

// Runs Open, which shows a modal window of class Class and returns once it has closed; Act
// runs on that window once the window manager has made it active (or, without Active, once
// it shows), and must close it.
inline void WhileModal(const char *Class, const std::function<void()> &Open, const std::function<void(QWidget *)> &Act,
                       bool Active = true)
{
    bool acted = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || !m->inherits(Class) || !m->isVisible() || (Active && !m->isActiveWindow()))
            return;
        poll.stop();
        acted = true;
        QPointer<QWidget> window = m;
        Act(m);
        // A failed check leaves the window open: it is closed so that Open returns.
        if (window && window->isVisible()) {
            if (auto *d = qobject_cast<QDialog *>(window.data()))
                d->reject();
            else
                window->close();
        }
    });
    poll.start();
    Open();
    poll.stop();
    EXPECT_TRUE(acted) << "no " << Class << " showed";
}

// The help window shown for a request made in Dialog: the active window, inside the screen,
// above the dialog in the window manager's stack, and its 目次 button takes the click.
inline void ExpectHelpAbove(QWidget *Dialog, const char *how)
{
    SCOPED_TRACE(how);
    ASSERT_TRUE(QTest::qWaitFor([] {
        TfrmHelp *h = TfrmHelp::Instance();
        return h && h->isVisible() && h->isActiveWindow();
    }, 20000)) << "the help window did not become the active window";
    TfrmHelp *help = TfrmHelp::Instance();
    testwm::Settle(200);
    EXPECT_EQ(QApplication::activeWindow(), help);
    EXPECT_TRUE(Dialog->isVisible()) << "the dialog stays open";
    EXPECT_TRUE(testwm::StackedAbove(help, Dialog)) << "the help window is below the dialog";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(help->frameGeometry()))
        << help->frameGeometry().x() << "," << help->frameGeometry().y() << " " << help->frameGeometry().width() << "x"
        << help->frameGeometry().height();
    // It takes input while the dialog is open: its 目次 shows the contents.
    auto *contents = help->findChild<QToolBar *>(QStringLiteral("tlbHelp"))->widgetForAction(help->actContents);
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(testwm::Click(contents, contents->rect().center()));
    EXPECT_TRUE(QTest::qWaitFor([help] { return help->txtPage->source().fileName() == QStringLiteral("index.html"); },
                                10000))
        << help->txtPage->source().toString().toStdString();
}

} // namespace helpcheck

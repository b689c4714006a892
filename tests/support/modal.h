#pragma once
// Runs a test's actions on a modal dialog once its event loop has started.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Looks at the next turn of the event loop and then every few milliseconds for a modal window
// of class D and runs Act on the first that shows. The dialog may open late (the action that
// opens it can wait for the server first and keep the event loop turning meanwhile), so a
// check at the first turn of the loop is not enough. The look ends with the test that asked for it, so a dialog of a later test is never
// acted on; a dialog that has not shown within a minute is reported as a failure.
template <class D>
void OnModalDialog(std::function<void(D *)> Act)
{
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto *poll = new QTimer(QCoreApplication::instance());
    auto *started = new QElapsedTimer;
    started->start();
    poll->setInterval(0); // the first look at the next turn of the event loop, then every 2 ms
    QObject::connect(poll, &QTimer::timeout, poll, [poll, started, test, Act] {
        auto finish = [poll, started] {
            poll->stop();
            poll->deleteLater();
            delete started;
        };
        if (::testing::UnitTest::GetInstance()->current_test_info() != test) {
            finish();
            return;
        }
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        if (!d) {
            poll->setInterval(2);
            if (started->elapsed() > 60000) {
                finish();
                ADD_FAILURE() << "the modal dialog " << D::staticMetaObject.className() << " did not show";
            }
            return;
        }
        finish();
        Act(d);
    });
    poll->start();
}

// Runs Run and, on the first modal window of class D that shows meanwhile (looked for every few
// milliseconds, so one that opens late in Run is found too), Act, which must close it. True
// when one showed.
template <class D>
bool WhileModalShows(const std::function<void()> &Run, const std::function<void(D *)> &Act)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = dynamic_cast<D *>(QApplication::activeModalWidget());
        if (!d)
            return;
        poll.stop();
        seen = true;
        Act(d);
    });
    poll.start();
    Run();
    poll.stop();
    return seen;
}

// Runs Show with the message-box routine's real box in place of the test hook and saves a
// picture of the first box it shows to File; the box is then closed with its default answer.
// For the pictures the tests write to VANTOR_SHOT_DIR.
#include "core/kdsub_msg.h"

#include <QMessageBox>

inline void SaveMessageBoxPicture(const QString &File, const std::function<void()> &Show,
                                  QMessageBox::StandardButton Answer = QMessageBox::Ok)
{
    MessageBoxHook previous = SetMessageBoxHook({});
    bool saved = false;
    WhileModalShows<QMessageBox>(Show, [&](QMessageBox *box) {
        saved = box->grab().save(File);
        box->done(Answer);
    });
    SetMessageBoxHook(std::move(previous));
    EXPECT_TRUE(saved) << File.toStdString();
}

// Under a real display (not the offscreen platform) with VANTOR_SHOT_DIR set: a picture of
// the whole screen, drop-down lists and dialogs included, saved there as Name. Nothing
// otherwise.
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

inline void SaveScreenPicture(const QString &Name)
{
    const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen") || !QDir().mkpath(dir))
        return;
    QApplication::processEvents();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->grabWindow(0).save(dir + QLatin1Char('/') + Name)) << Name.toStdString();
}

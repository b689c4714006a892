#pragma once
// Runs a test's actions on a modal dialog once its event loop has started.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

template <class D>
void OnModalDialog(std::function<void(D *)> Act)
{
    QTimer::singleShot(0, [Act] {
        auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Act(d);
    });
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

inline void SaveMessageBoxPicture(const QString &File, const std::function<void()> &Show)
{
    MessageBoxHook previous = SetMessageBoxHook({});
    bool saved = false;
    WhileModalShows<QMessageBox>(Show, [&](QMessageBox *box) {
        saved = box->grab().save(File);
        box->done(QMessageBox::Ok);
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

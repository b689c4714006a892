// Help asked for in a modal dialog, under a real window manager: F1 (and the dialog's ヘルプ
// button) shows the help window on the screen above the dialog as the active window, and the
// help window takes clicks while the dialog stays open; closing the dialog leaves the help
// open. Before, the help window stood behind the dialog and took no input until the dialog
// had closed.
#include "app/fmain.h"
#include "app/foption.h"
#include "browser/fsoption.h"
#include "controls/feoption.h"
#include "browser/flogon.h"
#include "controls/kdhelpwindow.h"
#include "core/kdforms.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "main/program_windows.h"
#include "help_window_checks.h"
#include "support/modal.h"
#include "support/options_guard.h"
#include "support/wm_session.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

class HelpAboveDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterProgramWindows();
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            return IDOK;
        });
    }
    void TearDown() override
    {
        if (Main) {
            Main->SetCloseSteps({});
            delete Main;
            Main = nullptr;
        }
        if (TfrmHelp *help = TfrmHelp::Instance())
            delete help;
        SetLogonProc({});
        SetMessageBoxHook(FOldHook);
        UnregisterProgramWindows();
        kdopeners::Clear();
    }
    void Make()
    {
        Main = new TfrmMain(QStringList());
        Main->SetCloseSteps({});
        Main->setGeometry(60, 60, 1200, 800);
        Main->show();
    }
    static void WhileModal(const char *Class, const std::function<void()> &Open,
                           const std::function<void(QWidget *)> &Act, bool Active = true)
    {
        helpcheck::WhileModal(Class, Open, Act, Active);
    }
    static void ExpectHelpAbove(QWidget *Dialog, const char *how) { helpcheck::ExpectHelpAbove(Dialog, how); }

    TfrmMain *Main = nullptr;
    QStringList Boxes;
    testsupport::TOptionsGuard FOptions;

private:
    MessageBoxHook FOldHook;
};

} // namespace

TEST_F(HelpAboveDialogsTest, F1InTheLogonDialogShowsTheHelpAboveIt)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    // The logon asks once the main window has painted.
    bool closed = false;
    WhileModal("TfrmLogon", [&] {
        Make();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 120000)) << "the logon dialog was not closed";
    }, [&](QWidget *logon) {
        ASSERT_TRUE(testwm::Key({QStringLiteral("F1")}));
        ExpectHelpAbove(logon, "F1");
        // The help closed, the dialog is the one to work in again.
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+F4")}));
        EXPECT_TRUE(QTest::qWaitFor([logon] { return logon->isActiveWindow(); }, 10000));
        qobject_cast<QDialog *>(logon)->reject();
        closed = true;
    });
}

TEST_F(HelpAboveDialogsTest, F1AndTheHelpButtonInTheOptionsDialogShowTheHelpAboveIt)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    SetLogonProc([](const TLogonValues &, bool) { return true; });
    Make();
    ASSERT_TRUE(testwm::Activate(Main));
    // ツール → オプション, with the keyboard.
    WhileModal("TfrmOption", [] { testwm::Key({QStringLiteral("alt+t"), QStringLiteral("p")}); }, [](QWidget *w) {
        auto *options = qobject_cast<TfrmOption *>(w);
        ASSERT_TRUE(testwm::Key({QStringLiteral("F1")}));
        ExpectHelpAbove(options, "F1");
        const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (!dir.isEmpty())
            testwm::GrabScreen().save(dir + QStringLiteral("/help-above-options.png"));
        // Back in the dialog, its ヘルプ button.
        ASSERT_TRUE(testwm::Activate(options));
        ASSERT_TRUE(testwm::Click(options->btnHelp, options->btnHelp->rect().center()));
        ExpectHelpAbove(options, "ヘルプ");
        // The dialog closed, the help stays open.
        options->btnCancel->click();
    });
    TfrmHelp *help = TfrmHelp::Instance();
    ASSERT_NE(help, nullptr);
    testwm::Settle(200);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->parentWidget(), Main);
}

// The script output options stay on top of every window: the help asked for in them with F1
// stands above them all the same (a window that stays on top covered the help of its own
// dialog before, which then showed the help active but hidden).
TEST_F(HelpAboveDialogsTest, F1InTheScriptOutputOptionsThatStayOnTopShowsTheHelpAboveThem)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    SetLogonProc([](const TLogonValues &, bool) { return true; });
    Make();
    ASSERT_TRUE(testwm::Activate(Main));
    // ツール → スクリプト出力オプション, with the keyboard.
    WhileModal("TfrmScriptOption", [] { testwm::Key({QStringLiteral("alt+t"), QStringLiteral("s")}); }, [](QWidget *w) {
        ASSERT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        ASSERT_TRUE(testwm::Key({QStringLiteral("F1")}));
        ExpectHelpAbove(w, "F1");
        SaveScreenPicture(QStringLiteral("help-above-script-options.png"));
        qobject_cast<TfrmScriptOption *>(w)->btnCancel->click();
    });
    TfrmHelp *help = TfrmHelp::Instance();
    ASSERT_NE(help, nullptr);
    testwm::Settle(200);
    // Back with the main window, the help no longer stays on top of every other window.
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->parentWidget(), Main);
    EXPECT_FALSE(help->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The same on the offscreen platform for the dialogs with a ヘルプ button that the main
// window's ツール menu opens: the help window is a window of the open dialog (what keeps it
// above the dialog and out of the dialog's modality), and it stays open, as a window of the
// main window, once the dialog has closed.
TEST_F(HelpAboveDialogsTest, TheHelpOfADialogBelongsToItAndStaysOpenAfterIt)
{
    SetLogonProc([](const TLogonValues &, bool) { return true; });
    Make();
    QApplication::setActiveWindow(Main);
    struct Case {
        const char *command, *dialog;
        std::function<QPushButton *(QWidget *)> help, cancel;
    };
    const Case cases[] = {
        {"actToolOption", "TfrmOption", [](QWidget *w) { return qobject_cast<TfrmOption *>(w)->btnHelp; },
         [](QWidget *w) { return qobject_cast<TfrmOption *>(w)->btnCancel; }},
        {"actToolEditorOption", "TfrmEditorOption", [](QWidget *w) { return qobject_cast<TfrmEditorOption *>(w)->btnHelp; },
         [](QWidget *w) { return qobject_cast<TfrmEditorOption *>(w)->btnCancel; }},
        {"actToolScriptOption", "TfrmScriptOption", [](QWidget *w) { return qobject_cast<TfrmScriptOption *>(w)->btnHelp; },
         [](QWidget *w) { return qobject_cast<TfrmScriptOption *>(w)->btnCancel; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        // The command chosen in the main window's menu (the help window of the case before is
        // open, not active).
        QApplication::setActiveWindow(Main);
        WhileModal(c.dialog, [&] { Main->FindAction(QLatin1String(c.command))->trigger(); }, [&](QWidget *d) {
            QTest::mouseClick(c.help(d), Qt::LeftButton);
            TfrmHelp *help = TfrmHelp::Instance();
            ASSERT_NE(help, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([help] { return help->isVisible(); }, 10000));
            EXPECT_EQ(help->parentWidget(), d);
            ASSERT_NE(help->windowHandle(), nullptr);
            EXPECT_EQ(help->windowHandle()->transientParent(), d->windowHandle());
            help->txtPage->setSource(QUrl());
            auto *contents = help->findChild<QToolBar *>(QStringLiteral("tlbHelp"))->widgetForAction(help->actContents);
            QTest::mouseClick(contents, Qt::LeftButton);
            EXPECT_EQ(help->txtPage->source().fileName(), QStringLiteral("index.html"));
            QTest::mouseClick(c.cancel(d), Qt::LeftButton);
        }, false);
        TfrmHelp *help = TfrmHelp::Instance();
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->parentWidget(), Main);
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

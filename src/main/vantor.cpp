// Program entry: starts the shared unit (folders, settings store, global lists), sets the
// application title, registers the logon with the main window, creates the main window
// (which loads the settings and, at its first paint, starts the logon) and runs until the
// main window closes.
#include "app/fmain.h"
#include "controls/kdhooks.h"
#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdsub_start.h"
#include "main/program_windows.h"
#include "main/startup_mark.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The logon switches, read once; the password's value then leaves the process's arguments,
    // where every user of the machine can read it (ps, /proc/<pid>/cmdline).
    const QStringList args = QCoreApplication::arguments().mid(1);
    HideLogonPassword(argc, argv);
    // Qt's dialogs and date texts in Japanese on any machine.
    InstallJapaneseLanguage();
    InitializeApplicationTitle();
    QApplication::setQuitOnLastWindowClosed(true);
    InitializeSharedUnit();

    // Child windows give each control the shared settings of its kind and answer the
    // code-assist requests of their SQL editors; the numeric input box uses the number edit.
    InstallControlHooks();
    // A statement that takes long keeps the windows painting and is cancelled by Esc.
    InstallCallWaiter();
    // Editors, tool windows, dialogs and the logon, each under its one key.
    RegisterProgramWindows();

    // The start-up benchmark's mark: the first paint of a connection window, i.e. the user sees
    // a logged-on window.
    std::unique_ptr<StartupMark> startupMark = StartupMark::InstallFromEnvironment([](QWidget *w) {
        while (w && !dynamic_cast<TkdConnForm *>(w))
            w = w->parentWidget();
        return w != nullptr;
    });

    int result = 0;
    {
        // The program takes no arguments besides the logon switches.
        TfrmMain frmMain(args);
        frmMain.show();
        result = app.exec();
    }
    startupMark.reset();
    UnregisterProgramWindows();
    RemoveControlHooks();
    FinalizeSharedUnit();
    return result;
}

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

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <memory>

#include <time.h>

namespace {

// Start-up measurement (bench/startup.sh): with VANTOR_STARTUP_MARK naming a file, the
// program writes into it the wall-clock time (ns since the epoch) at which the first
// connection window has painted, i.e. the user sees a logged-on window, and its resident
// memory at that moment (kB). Nothing else changes; without the variable the filter is
// never installed.
class StartupMark : public QObject {
public:
    explicit StartupMark(QString path) : FPath(std::move(path)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (FDone || e->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        QWidget *form = w;
        while (form && !dynamic_cast<TkdConnForm *>(form))
            form = form->parentWidget();
        if (!form || !w->isVisible())
            return false;
        FDone = true;
        // Once this paint has been handled and the window system has the picture.
        QTimer::singleShot(0, this, [this] {
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            QByteArray rss = "0";
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        rss = line.mid(6).trimmed().split(' ').value(0);
            QFile f(FPath);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(QByteArray::number(qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec) + ' ' + rss + '\n');
        });
        return false;
    }

private:
    QString FPath;
    bool FDone = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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

    std::unique_ptr<StartupMark> startupMark;
    if (qEnvironmentVariableIsSet("VANTOR_STARTUP_MARK")) {
        startupMark = std::make_unique<StartupMark>(qEnvironmentVariable("VANTOR_STARTUP_MARK"));
        app.installEventFilter(startupMark.get());
    }

    int result = 0;
    {
        // The program takes no arguments besides the logon switches.
        TfrmMain frmMain(QCoreApplication::arguments().mid(1));
        frmMain.show();
        result = app.exec();
    }
    startupMark.reset();
    UnregisterProgramWindows();
    RemoveControlHooks();
    FinalizeSharedUnit();
    return result;
}

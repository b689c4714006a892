// Xvfb and openbox for the tests that need a real display; see wm_session.h.
#include "support/wm_session.h"
#include <QTest>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include "support/spawned_program.h"
#include "support/test_rerun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <memory>
#include <unistd.h>

namespace testwm {

namespace {

constexpr const char *kChildVariable = "VANTOR_UNDER_WINDOW_MANAGER";

// Generous: the suite runs several test programs at once on a small machine.
constexpr int kStartMs = 60000;
constexpr int kToolMs = 30000;

QString Program(const char *name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        ADD_FAILURE() << name << " is not installed (scripts/install-deps.sh installs it)";
    return path;
}

using testsupport::TSpawned;

// The X server and window manager of one test; both are ended when it goes. They and the X
// tools are started with posix_spawn (support/spawned_program.h): this program runs threads
// by then, and QProcess's start would leave it unable to start another under ThreadSanitizer.
class Session
{
public:
    ~Session()
    {
        for (TSpawned *p : {FWindowManager.get(), FServer.get()})
            if (p)
                p->Stop(5000);
    }

    // Starts both and waits until openbox manages the screen. The server names its display
    // itself (-displayfd), so parallel tests never pick the same one.
    bool Start(const QSize &screen, QString *error)
    {
        const QString xvfb = Program("Xvfb");
        const QString openbox = Program("openbox");
        const QString xprop = Program("xprop");
        if (xvfb.isEmpty() || openbox.isEmpty() || xprop.isEmpty() || Program("xdotool").isEmpty()
            || Program("xclip").isEmpty()) {
            *error = QStringLiteral("a program of the window-manager tests is missing");
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            *error = QStringLiteral("pipe failed");
            return false;
        }
        // The read end stays here; the write end is inherited by Xvfb only.
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        FServer = std::make_unique<TSpawned>(
            xvfb,
            QStringList{QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                        QStringLiteral("0"),
                        QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-noreset")},
            QProcessEnvironment::systemEnvironment(), TSpawned::Channels::None);
        ::close(fds[1]);
        if (!FServer->Started()) {
            ::close(fds[0]);
            *error = QStringLiteral("Xvfb did not start: ") + FServer->Error();
            return false;
        }
        QByteArray number;
        QElapsedTimer t;
        t.start();
        while (!number.endsWith('\n') && t.elapsed() < kStartMs) {
            pollfd pfd{fds[0], POLLIN, 0};
            if (::poll(&pfd, 1, 200) > 0) {
                char buf[32];
                const ssize_t n = ::read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, int(n));
            }
            if (!FServer->Running())
                break;
        }
        ::close(fds[0]);
        if (!number.endsWith('\n')) {
            *error = QStringLiteral("Xvfb named no display");
            return false;
        }
        FDisplay = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        FWindowManager = std::make_unique<TSpawned>(openbox, QStringList{QStringLiteral("--sm-disable")}, env,
                                                    TSpawned::Channels::None);
        if (!FWindowManager->Started()) {
            *error = QStringLiteral("openbox did not start: ") + FWindowManager->Error();
            return false;
        }
        // openbox sets _NET_SUPPORTING_WM_CHECK on the root window once it manages the screen.
        while (t.elapsed() < 2 * kStartMs) {
            TSpawned probe(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, env,
                           TSpawned::Channels::Output);
            probe.Wait(kToolMs);
            if (probe.Output().contains("window id"))
                return true;
            if (!FWindowManager->Running()) {
                *error = QStringLiteral("openbox ended at start");
                return false;
            }
            QThread::msleep(50);
        }
        *error = QStringLiteral("openbox did not take the screen");
        return false;
    }

    QString Display() const { return FDisplay; }

private:
    std::unique_ptr<TSpawned> FServer;
    std::unique_ptr<TSpawned> FWindowManager;
    QString FDisplay;
};

} // namespace

bool UnderWindowManager()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

void RunCurrentTestUnderWindowManager(const QSize &screen)
{
    Session session;
    QString error;
    ASSERT_TRUE(session.Start(screen, &error)) << qPrintable(error);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("DISPLAY"), session.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    testsupport::RerunCurrentTest(QCoreApplication::applicationFilePath(), env,
                                  session.Display() + QStringLiteral(" (xcb, openbox)"));
}

namespace {

// xdotool with args, run to its end either with this program's events running (spinning) or
// without.
bool RunXdotool(const QStringList &args, bool spinning)
{
    const QString xdotool = Program("xdotool");
    if (xdotool.isEmpty())
        return false;
    TSpawned p(xdotool, args);
    const bool ok = p.Wait(kToolMs, spinning) && p.Succeeded();
    if (!ok)
        ADD_FAILURE() << "xdotool " << qPrintable(args.join(QLatin1Char(' '))) << " failed: " << qPrintable(p.Error())
                      << p.Output().constData();
    return ok;
}

} // namespace

bool Xdotool(const QStringList &args)
{
    const bool ok = RunXdotool(args, true);
    // The events reach this program through the X server after xdotool has sent them.
    QCoreApplication::processEvents();
    return ok;
}

bool XdotoolNow(const QStringList &args)
{
    return RunXdotool(args, false);
}

bool MenuBarLetter(QMenuBar *bar, const QString &title, const QString &letter)
{
    QAction *menu = nullptr;
    for (QAction *a : bar->actions())
        if (a->text() == title)
            menu = a;
    EXPECT_NE(menu, nullptr) << title.toStdString();
    if (!menu || !Click(bar, bar->actionGeometry(menu).center()))
        return false;
    const bool open = QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu->menu(); }, 10000);
    EXPECT_TRUE(open) << "the menu " << title.toStdString() << " did not open";
    return open && Key({letter});
}

bool Key(const QStringList &chords)
{
    bool ok = true;
    for (const QString &chord : chords) {
        ok = Xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord}) && ok;
        Settle(60);
    }
    return ok;
}

// Where the pointer stands, as the X server says; (-1, -1) when it cannot be read.
QPoint PointerPosition()
{
    const QString xdotool = Program("xdotool");
    if (xdotool.isEmpty())
        return QPoint(-1, -1);
    TSpawned p(xdotool, {QStringLiteral("getmouselocation"), QStringLiteral("--shell")},
               QProcessEnvironment::systemEnvironment(), TSpawned::Channels::Output);
    p.Wait(kToolMs, true);
    QPoint at(-1, -1);
    for (const QByteArray &line : p.Output().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

bool Click(QWidget *w, const QPoint &pos, int button)
{
    return ClickAt(w->mapToGlobal(pos), button);
}

bool ClickAt(const QPoint &g, int button)
{
    // mousemove --sync waits for the pointer to move, and a pointer that already stands there
    // never does: xdotool then gave up only after 15 seconds.
    const bool there = PointerPosition() == g;
    const bool ok = (there
                     || Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(g.x()),
                                 QString::number(g.y())}))
                    && Xdotool({QStringLiteral("click"), QString::number(button)});
    Settle(60);
    return ok;
}

bool Activate(QWidget *w)
{
    QWidget *top = w->window();
    // Without --sync: xdotool would wait for an activation the window manager may have
    // dropped (a window shown a moment ago may not be managed yet). The request is made again
    // each second until this program sees its window active.
    const QStringList activate{QStringLiteral("windowactivate"), QString::number(top->winId())};
    bool ok = Xdotool(activate);
    QDeadlineTimer deadline(kToolMs);
    QDeadlineTimer again(1000);
    while (!top->isActiveWindow() && !deadline.hasExpired()) {
        Settle(20);
        if (again.hasExpired() && !top->isActiveWindow()) {
            ok = Xdotool(activate);
            again.setRemainingTime(1000);
        }
    }
    if (!top->isActiveWindow())
        ADD_FAILURE() << "the window did not become active under the window manager";
    return ok && top->isActiveWindow();
}

namespace {
// The window's place and size as the X server holds them now (xwininfo); an invalid rectangle
// when they cannot be read.
QRect ServerGeometry(QWidget *top)
{
    const QString xwininfo = Program("xwininfo");
    if (xwininfo.isEmpty())
        return QRect();
    TSpawned p(xwininfo, {QStringLiteral("-id"), QString::number(top->winId())},
               QProcessEnvironment::systemEnvironment(), TSpawned::Channels::Output);
    if (!p.Wait(kToolMs, true) || !p.Succeeded())
        return QRect();
    int x = 0, y = 0, w = -1, h = -1;
    for (const QByteArray &raw : p.Output().split('\n')) {
        const QByteArray line = raw.trimmed();
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        if (line.startsWith("Absolute upper-left X:"))
            x = value.toInt();
        else if (line.startsWith("Absolute upper-left Y:"))
            y = value.toInt();
        else if (line.startsWith("Width:"))
            w = value.toInt();
        else if (line.startsWith("Height:"))
            h = value.toInt();
    }
    return QRect(x, y, w, h);
}
} // namespace

bool Place(QWidget *top, const QRect &geometry)
{
    // Qt takes the asked geometry at once, and the window manager may still send the place it
    // gave the window when it mapped it before it takes the request. So the X server is asked
    // until it holds the window there; a round trip on the program's own connection
    // (the pointer's position) then brings every event the server sent before, which the
    // program handles before its geometry is read.
    top->setGeometry(geometry);
    QDeadlineTimer deadline(kToolMs);
    QRect server = ServerGeometry(top);
    while (server.isValid() && server != geometry && !deadline.hasExpired()) { // invalid: xwininfo failed
        Settle(20);
        server = ServerGeometry(top);
    }
    QCursor::pos();
    Settle(20);
    while (top->geometry() != geometry && !deadline.hasExpired())
        Settle(20);
    if (server != geometry || top->geometry() != geometry) {
        const QRect g = top->geometry();
        ADD_FAILURE() << "the window stands at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
                      << " (the X server: " << server.x() << "," << server.y() << " " << server.width() << "x"
                      << server.height() << "), not where it was placed";
        return false;
    }
    return true;
}

QString ClipboardText()
{
    const QString xclip = Program("xclip");
    if (xclip.isEmpty())
        return QString();
    TSpawned p(xclip, {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")},
               QProcessEnvironment::systemEnvironment(), TSpawned::Channels::Output);
    // xclip asks this program for the text when it owns the clipboard: keep serving events.
    p.Wait(kToolMs, true);
    return QString::fromUtf8(p.Output());
}

QImage GrabScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

QList<quint64> StackingOrder()
{
    const QString xprop = Program("xprop");
    if (xprop.isEmpty())
        return {};
    TSpawned p(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")},
               QProcessEnvironment::systemEnvironment(), TSpawned::Channels::Output);
    p.Wait(kToolMs, true);
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400008, 0x60000a"
    const QString out = QString::fromLatin1(p.Output());
    const int at = out.indexOf(u'#');
    QList<quint64> ids;
    if (at < 0)
        return ids;
    for (const QString &part : out.mid(at + 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint64 id = part.trimmed().toULongLong(&ok, 16);
        if (ok)
            ids << id;
    }
    return ids;
}

bool StackedAbove(QWidget *w, QWidget *other)
{
    const QList<quint64> order = StackingOrder();
    const qsizetype upper = order.indexOf(quint64(w->window()->winId()));
    const qsizetype lower = order.indexOf(quint64(other->window()->winId()));
    if (upper < 0 || lower < 0) {
        ADD_FAILURE() << "a window is not in the window manager's stack";
        return false;
    }
    return upper > lower;
}

void Settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
}

} // namespace testwm

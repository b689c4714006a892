// A program started with posix_spawn; see spawned_program.h.
#include "support/spawned_program.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Runs a child program with posix_spawn, gathers its output through a pipe and tracks its end. The
// constructor lays out the child's descriptors and starts it; Wait alternates ReadSome, which
// appends to FOutput, with Reap, which records the exit status in FStatus and sets FEnded. Running
// and Stop go through the same Reap, so the status is collected once, and NormalExit and ExitCode
// mean something only after one of these calls has seen the end.
TSpawned::TSpawned(const QString &program, const QStringList &args, const QProcessEnvironment &env, Channels channels)
{
    int fds[2] = {-1, -1};
    if (channels != Channels::None) {
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            FError = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        FRead = fds[0];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (channels == Channels::None)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (channels == Channels::Merged)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // These vectors own the text that argv and envp point into, so they are filled before the
    // pointers are taken and must outlive the spawn call.
    std::vector<QByteArray> argStore{QFile::encodeName(program)}, envStore;
    for (const QString &a : args)
        argStore.push_back(a.toLocal8Bit());
    for (const QString &e : env.toStringList())
        envStore.push_back(e.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = ::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies; while this write end stayed open, the pipe would never reach
    // its end.
    if (fds[1] >= 0)
        ::close(fds[1]);
    if (rc != 0) {
        FPid = -1;
        FError = QStringLiteral("posix_spawn %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc)));
    }
}

TSpawned::~TSpawned()
{
    if (FPid > 0 && !FEnded) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &FStatus, 0);
    }
    if (FRead >= 0)
        ::close(FRead);
}

bool TSpawned::Reap(int options)
{
    // A reaped pid may be given to another process, so it is never waited for again.
    if (FPid <= 0 || FEnded)
        return FEnded;
    pid_t done;
    do
        done = ::waitpid(FPid, &FStatus, options);
    while (done < 0 && errno == EINTR);
    if (done == FPid)
        FEnded = true;
    return FEnded;
}

bool TSpawned::Running()
{
    return FPid > 0 && !Reap(WNOHANG);
}

bool TSpawned::Wait(int msecs, bool serveEvents)
{
    if (FPid <= 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    bool open = FRead >= 0;
    while (!FEnded) {
        if (clock.elapsed() >= msecs)
            return false;
        if (serveEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const int slice = serveEvents ? 10 : 200;
        if (open)
            open = ReadSome(slice);
        else
            ::usleep(serveEvents ? 5000 : 20000);
        Reap(WNOHANG);
    }
    // The child may have written between the last read and its reaping, so the rest is drained
    // here.
    if (FRead >= 0) {
        ::fcntl(FRead, F_SETFL, ::fcntl(FRead, F_GETFL) | O_NONBLOCK);
        while (open && ReadSome(0)) {
        }
    }
    return true;
}

void TSpawned::Stop(int msecs)
{
    if (!Running())
        return;
    ::kill(FPid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (!Reap(WNOHANG) && clock.elapsed() < msecs)
        ::usleep(10000);
    if (!FEnded) {
        ::kill(FPid, SIGKILL);
        Reap(0);
    }
}

bool TSpawned::NormalExit() const
{
    return FEnded && WIFEXITED(FStatus);
}

int TSpawned::ExitCode() const
{
    // A child that calls exit(3) gives 3; one ended by a signal, or not yet reaped, gives -1.
    return NormalExit() ? WEXITSTATUS(FStatus) : -1;
}

// Waits up to msecs for output and reads what there is; false once the pipe is at its end
// (or, when non-blocking, empty).
bool TSpawned::ReadSome(int msecs)
{
    pollfd p{FRead, POLLIN, 0};
    const int n = ::poll(&p, 1, msecs);
    if (n < 0)
        return errno == EINTR;
    // A quiet slice keeps Wait's loop reading (200 gives true), while the final drain passes 0 and
    // stops at an empty pipe.
    if (n == 0)
        return msecs > 0;
    char buf[65536];
    const ssize_t got = ::read(FRead, buf, sizeof buf);
    if (got > 0) {
        FOutput.append(buf, int(got));
        return true;
    }
    return got < 0 && errno == EINTR;
}

} // namespace testsupport

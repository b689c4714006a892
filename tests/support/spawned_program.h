#pragma once
// Another program run by the test harness (the test run again in a child, Xvfb, openbox and the
// X tools of the window-manager tests), started with posix_spawn rather than QProcess.
//
// The test programs have threads running when they start these (a connection begun ahead,
// Qt's thread pool, the X connection's reader). QProcess (Qt 6.4 on Linux) starts its child
// with clone(CLONE_VM | CLONE_VFORK) and runs code of its own in it before the new program
// begins. ThreadSanitizer (GCC 12) takes that clone for a fork and marks the process as forked
// with threads running; as the child shares the parent's memory, the mark stays with the
// parent: the parent's next thread start dies ("starting new threads after multi-threaded fork
// is not supported", exit 66), and the thread that started the child is no longer checked at
// all. posix_spawn runs no code of this program in the child, and the sanitizer lets it pass,
// so a test starts its programs the same way under the sanitizers as without them.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

class TSpawned
{
public:
    // What becomes of the child's standard output and error: both read into Output()
    // (Merged); the output read, the error written to this program's own (Output); the output
    // dropped, the error written to this program's own (None). Its standard input is empty.
    enum class Channels { Merged, Output, None };

    // `program` is a path (posix_spawn looks nothing up on PATH). Descriptors of this program
    // without FD_CLOEXEC are inherited, as with fork and exec.
    TSpawned(const QString &program, const QStringList &args,
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
             Channels channels = Channels::Merged);
    // A child still running is killed and waited for.
    ~TSpawned();
    TSpawned(const TSpawned &) = delete;
    TSpawned &operator=(const TSpawned &) = delete;

    bool Started() const { return FPid > 0; }
    QString Error() const { return FError; }

    // Reads the child's output until it ends or msecs pass; true when it ended. With
    // serveEvents this program's event loop runs meanwhile, for a child that asks this program
    // something through the X server (xclip reading the clipboard it owns, keys xdotool sends
    // to its windows). What the child wrote before its end is read whole; a process it left
    // running with the pipe open is not waited for.
    bool Wait(int msecs, bool serveEvents = false);
    // True while the child runs (it is reaped once it has ended).
    bool Running();
    // Asks the child to end (SIGTERM) and waits up to msecs; then kills it.
    void Stop(int msecs);

    const QByteArray &Output() const { return FOutput; }
    bool NormalExit() const;
    int ExitCode() const;
    // Ended by itself with exit code 0.
    bool Succeeded() const { return NormalExit() && ExitCode() == 0; }

private:
    bool ReadSome(int msecs);
    bool Reap(int options);

    pid_t FPid = -1;
    int FRead = -1;
    int FStatus = 0;
    bool FEnded = false;
    QByteArray FOutput;
    QString FError;
};

} // namespace testsupport

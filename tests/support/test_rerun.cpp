// The current test run again in a child process; see test_rerun.h.
#include "support/test_rerun.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Generous: the suite runs several test programs at once on a small machine.
constexpr int kChildMs = 280000;

// A child started with posix_spawn, its standard output and error in one pipe. The test
// program runs threads of its own and of Qt (a connection begun ahead, Qt's thread pool, the X
// connection's reader) when it reruns a test: posix_spawn starts the child without running
// any code of this program, nor the fork handlers of its libraries, in a copy of the
// multi-threaded process before the new program begins (QProcess forks and runs its own code
// in the child there), so the child starts the same way every time, also under
// ThreadSanitizer, which gives up on a process that starts a thread after such a fork.
class TSpawned
{
public:
    TSpawned(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            FError = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        FRead = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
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
        ::close(fds[1]);
        if (rc != 0) {
            FPid = -1;
            FError = QStringLiteral("posix_spawn %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc)));
        }
    }
    ~TSpawned()
    {
        if (FPid > 0 && !FEnded) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, &FStatus, 0);
        }
        if (FRead >= 0)
            ::close(FRead);
    }
    TSpawned(const TSpawned &) = delete;
    TSpawned &operator=(const TSpawned &) = delete;

    bool Started() const { return FPid > 0; }
    QString Error() const { return FError; }

    // Reads the child's output until it ends or msecs pass; true when it ended. What the child
    // wrote before its end is read whole; a process it left running with the pipe open is not
    // waited for.
    bool Wait(int msecs)
    {
        QElapsedTimer clock;
        clock.start();
        bool open = true;
        while (!FEnded) {
            if (clock.elapsed() >= msecs)
                return false;
            if (open)
                open = ReadSome(200);
            else
                ::usleep(20000);
            const pid_t done = ::waitpid(FPid, &FStatus, WNOHANG);
            if (done == FPid)
                FEnded = true;
        }
        ::fcntl(FRead, F_SETFL, ::fcntl(FRead, F_GETFL) | O_NONBLOCK);
        while (open && ReadSome(0)) {
        }
        return true;
    }
    const QByteArray &Output() const { return FOutput; }
    bool NormalExit() const { return FEnded && WIFEXITED(FStatus); }
    int ExitCode() const { return NormalExit() ? WEXITSTATUS(FStatus) : -1; }

private:
    // Waits up to msecs for output and reads what there is; false once the pipe is at its end
    // (or, when non-blocking, empty).
    bool ReadSome(int msecs)
    {
        pollfd p{FRead, POLLIN, 0};
        const int n = ::poll(&p, 1, msecs);
        if (n < 0)
            return errno == EINTR;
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

    pid_t FPid = -1;
    int FRead = -1;
    int FStatus = 0;
    bool FEnded = false;
    QByteArray FOutput;
    QString FError;
};

} // namespace

QString CurrentTestName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name())
                : QString();
}

void RerunCurrentTest(const QString &program, const QProcessEnvironment &env, const QString &where)
{
    const QString name = CurrentTestName();
    ASSERT_FALSE(name.isEmpty());
    TSpawned child(program, {QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_color=no")}, env);
    ASSERT_TRUE(child.Started()) << qPrintable(child.Error());
    const bool ended = child.Wait(kChildMs);
    const QByteArray &out = child.Output();
    std::fprintf(stdout, "---- %s on %s ----\n%s---- end of child ----\n", qPrintable(name), qPrintable(where),
                 out.constData());
    std::fflush(stdout);
    ASSERT_TRUE(ended) << "the test did not end in the child (" << qPrintable(where) << ")";
    EXPECT_TRUE(child.NormalExit());
    EXPECT_EQ(child.ExitCode(), 0) << "the test failed in the child (" << qPrintable(where) << ", output above)";
    // A filter that matched nothing passes too; the child must have run exactly this test.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << "the child ran no test named " << qPrintable(name);
}

} // namespace testsupport

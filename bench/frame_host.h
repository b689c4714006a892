#pragma once
// What the benchmarks of the data frame with one very large value share: the frame in a window
// of its own at the size of a maximised window, painted once before anything is timed, and
// psql printing the same statement in a process of its own, its peak memory from wait4.
#include "frames/data_frame.h"

#include "bench_db.h"

#include <QWidget>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// A data frame on `conn` filling a shown window of 1280 × 800. Fonts and styles are loaded by
// an empty paint first, as in a running program; paints go into the window's backing store
// (repaint), not into a new picture each time (grab).
struct TFrameHost {
    QWidget Host;
    TfraData *Frame;
    explicit TFrameHost(db::Connection &conn) : Frame(new TfraData(&Host))
    {
        Host.resize(1280, 800);
        Frame->resize(1280, 800);
        Frame->SetConnection(&conn);
        Host.show();
        Host.repaint();
    }
};

// One psql run of `sql`, its aligned output to /dev/null: wall and processor time in ms and
// its peak memory in kB, from wait4.
struct TPsqlRun {
    TCost Cost;
    double PeakKb = 0;
};

inline TPsqlRun runPsqlToNull(const QString &sql)
{
    const QByteArray program = clientProgram("psql").toLocal8Bit();
    const QByteArray text = sql.toUtf8();
    TStopwatch t;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(program.constData(), program.constData(), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", text.constData(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    TPsqlRun r;
    r.Cost.Wall = t.wallMs();
    const double user = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
    r.Cost.Cpu = user + double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
    r.Cost.User = user;
    r.PeakKb = double(u.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "psql ended with status %d\n", status);
    return r;
}

} // namespace bench

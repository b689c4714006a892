#pragma once
// What the benchmarks of the data frame share: a window of 1280 x 800 holding the frame on
// `conn`, shown and painted once empty, so that the fonts and styles are loaded as in a running
// program (paints go into the window's backing store, repaint, not into a new picture each
// time, grab); and psql printing the same statement in a process of its own, its peak memory
// from wait4.
#include "frames/data_frame.h"

#include "bench_db.h"

#include <QWidget>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

struct TFrameHost {
    explicit TFrameHost(db::Connection &conn)
    {
        Host.resize(1280, 800);
        Frame = new TfraData(&Host);
        Frame->resize(1280, 800);
        Frame->SetConnection(&conn);
        Host.show();
        Host.repaint();
    }
    // Sets, prepares and opens `sql`, then paints the window: the first rows on the screen.
    void Open(const QString &sql)
    {
        Frame->SetSQL(sql);
        Frame->Prepare();
        Frame->Open();
        Host.repaint();
    }
    QWidget Host;
    TfraData *Frame = nullptr;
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

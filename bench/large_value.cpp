// A result holding one very large value (100 MB of text) in the data frame, beside psql
// showing the same result, in alternating pairs; each side runs in a process of its own so
// that its time and peak memory are its own:
// - the frame (offscreen): the statement opened and the first rows painted, then the whole
//   window painted again and again with the row of the value in view (each paint timed);
// - psql: the same statement, its aligned output going to /dev/null.
// Prints every pair's figures and ratios (wall clock and processor time, and peak memory),
// the load, and the goals: a repaint of the row within 16 ms (median, wall and processor
// time) and the frame's peak memory within 1.3 x psql's (median of the pairs' ratios).
//
//   bench_large_value [pairs]        runs the pairs (default 5)
//   bench_large_value --child frame  one run of the frame
//
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "core/kdsub_start.h"
#include "frames/data_frame.h"

#include "bench_db.h"
#include "frame_host.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kValueBytes = 100L * 1000 * 1000;

QString statement()
{
    return QStringLiteral("SELECT 1 AS n, repeat('x', %1) AS v, 'after' AS w").arg(kValueBytes);
}

int child(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitializeSharedUnit();
    db::Connection conn;
    conn.open();
    bench::TFrameHost window(conn);
    QWidget &host = window.Host;
    bench::TStopwatch t;
    window.Open(statement());
    bench::figure("open", t.cost());
    // Each repaint draws the whole window, the row of the value in view, into one image made
    // beforehand (render paints every widget whatever the backing store holds already).
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&image); // the first paint into an image sets up that paint path (not timed)
    std::vector<double> walls, cpus;
    for (int i = 0; i < 25; ++i) {
        bench::TStopwatch p;
        host.render(&image);
        const bench::TCost c = p.cost();
        walls.push_back(c.Wall);
        cpus.push_back(c.Cpu);
    }
    bench::figure("repaint", bench::median(walls));
    bench::figure("repaint_cpu", bench::median(cpus));
    bench::figure("repaint_max", *std::max_element(walls.begin(), walls.end()));
    bench::figure("peak", double(bench::peakKb()));
    return 0;
}

// One psql run of the statement, its output to /dev/null: wall and processor time in ms and
// its peak memory in kB, from wait4.
struct PsqlRun {
    bench::TCost Cost;
    double PeakKb = 0;
};

PsqlRun runPsql()
{
    const QByteArray program = bench::clientProgram("psql").toLocal8Bit();
    const QByteArray sql = statement().toUtf8();
    bench::TStopwatch t;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(program.constData(), program.constData(), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c", sql.constData(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    PsqlRun r;
    r.Cost.Wall = t.wallMs();
    const double user = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
    r.Cost.Cpu = user + double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
    r.Cost.User = user;
    r.PeakKb = double(u.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "psql ended with status %d\n", status);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    const char *self = argv[0];
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    bench::printLoad();
    bench::TPairTimes times, memory;
    std::vector<double> repaints, repaintCpus, repaintMax;
    for (int i = 0; i < pairs; ++i) {
        auto figures = bench::childFigures(self, "frame");
        const bench::TCost open = bench::costFigure(figures, "open");
        repaints.push_back(figures["repaint"]);
        repaintCpus.push_back(figures["repaint_cpu"]);
        repaintMax.push_back(figures["repaint_max"]);
        const PsqlRun psql = runPsql();
        times.Program.push_back(open.Wall);
        times.ProgramCpu.push_back(open.Cpu);
        times.Peer.push_back(psql.Cost.Wall);
        times.PeerCpu.push_back(psql.Cost.Cpu);
        memory.Program.push_back(figures["peak"]);
        memory.Peer.push_back(psql.PeakKb);
    }
    bench::printLoad();
    std::printf("value of %ld bytes (SELECT 1, repeat('x', %ld), 'after')\n", kValueBytes, kValueBytes);
    bench::printPairs("opened and first painted (frame) / read and printed (psql, to /dev/null)", times, "frame", "psql");
    const bench::TRatios peak = bench::printPairs("peak memory of the whole process", memory, "frame", "psql", "kB");
    bench::printRange("repaint of the row (median of 25 per run)", repaints);
    bench::printRange("repaint of the row, processor time", repaintCpus);
    bench::printRange("slowest repaint of a run", repaintMax);
    bool met = bench::printGoalFigure("a repaint of the row holding the 100 MB value within 16 ms", pairs,
                                      bench::median(repaints), 16, bench::median(repaintCpus), 16);
    met = bench::printGoalAt("peak memory within 1.3 x psql's for the same result", peak, 1.3, "psql") && met;
    return met ? 0 : 1;
}

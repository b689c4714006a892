// What a result that waits for its reader costs the server: the data frame against psql reading
// the same statement with FETCH_COUNT, in alternating pairs, for a table of 10,000,000 rows read
// without a row limit and for a cross join of two 100,000-row tables. Each side runs in a
// process of its own:
// - the first rows: the frame's first rows painted; psql's first bytes of output;
// - the result left waiting (the frame in the event loop, psql blocked on a full pipe as behind
//   a pager that waits for its reader): the largest size of the session's temporary files seen
//   while it waits, and the server process's processor time from the statement to the end of
//   the wait (the session's own lines of /proc/<pid>/stat);
// - the table read to its last row (Ctrl+End's command): the frame's peak memory against the
//   data layer's alone.
// Goals: first rows painted within 100 ms (median, the table); temporary bytes while waiting no
// more than psql's and within 64 MB, for the table and for the cross join; peak memory after
// the last row within 1.3 x the layer's.
//
//   bench_waiting_result [pairs [seconds]]   fills the tables (kept for later runs) and runs
//                                            every measurement (default 5 pairs, 10 s waits)
//   bench_waiting_result --child MODE CASE   one side (the waiting time in VANTOR_BENCH_WAIT_S)
//
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "core/kdsub_start.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"

#include "bench_db.h"
#include "frame_host.h"

#include <QApplication>
#include <QThread>

#include <csignal>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/select.h>
#include <unistd.h>

namespace {

const char *const Table = "vantor_bench_wait";
const char *const Side = "vantor_bench_wait_side";
const char *const PsqlName = "vantor_bench_psql";

// The statements of the two cases: the table without a row limit, and the cross join.
QString statementOf(long which)
{
    if (which == 0)
        return QStringLiteral("SELECT * FROM %1").arg(QLatin1String(Table));
    return QStringLiteral("SELECT a.id, a.note, b.id FROM %1 a CROSS JOIN %1 b").arg(QLatin1String(Side));
}

double waitSeconds()
{
    const double s = qEnvironmentVariable("VANTOR_BENCH_WAIT_S").toDouble();
    return s > 0 ? s : 10;
}

// The server process's processor time (user + system) so far, in ms, from /proc (the sandbox
// runs on this machine).
double backendCpuMs(int pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, utime 14 and stime 15 (here 0-based from the state: 11, 12).
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The bytes of the temporary files of server process `pid` now.
double tempBytes(db::Connection &admin, int pid)
{
    return bench::scalar(admin, QStringLiteral("SELECT coalesce(sum(size), 0) FROM pg_ls_tmpdir() WHERE name LIKE 'pgsql_tmp%1.%'")
                                    .arg(pid))
        .toDouble();
}

// Waits `seconds` from `since`, `turn` run between looks (the event loop of the frame's side),
// and returns the largest size of `pid`'s temporary files seen every 200 ms.
double waitWatchingTemp(db::Connection &admin, int pid, const bench::TStopwatch &since, double seconds,
                        const std::function<void()> &turn)
{
    double most = 0;
    while (since.wallMs() < seconds * 1000) {
        most = std::max(most, tempBytes(admin, pid));
        const double until = since.wallMs() + 200;
        while (since.wallMs() < until) {
            if (turn)
                turn();
            QThread::msleep(10);
        }
    }
    return std::max(most, tempBytes(admin, pid));
}

int child(int argc, char **argv, const std::string &mode, long which)
{
    QApplication app(argc, argv);
    InitializeSharedUnit();
    db::Connection conn, admin;
    conn.open();
    admin.open();
    const QString sql = statementOf(which);
    bench::TStopwatch t;
    if (mode == "frame-wait" || mode == "frame-last") {
        bench::TFrameHost window(conn);
        TfraData *f = window.Frame;
        const int pid = conn.backendPid();
        const double cpuBefore = backendCpuMs(pid);
        t.start();
        window.Open(sql);
        bench::figure("first", t.cost());
        if (mode == "frame-wait") {
            const double temp = waitWatchingTemp(admin, pid, t, waitSeconds(), [&] { app.processEvents(); });
            bench::figure("temp", temp);
            bench::figure("server", backendCpuMs(pid) - cpuBefore);
            bench::figure("holds", f->qryData()->holdsBlock() ? 1 : 0);
        } else {
            f->MoveTo(3);
            app.processEvents();
            window.Host.repaint();
            bench::figure("rows", f->qryData()->fetchedCount());
            bench::figure("peak", double(bench::peakKb()));
        }
    } else if (mode == "layer-last") {
        db::Query q(&conn);
        q.setSql(sql);
        q.open();
        q.last();
        bench::figure("rows", q.fetchedCount());
        bench::figure("peak", double(bench::peakKb()));
    }
    return 0;
}

// psql reading the statement with FETCH_COUNT=1000, its output into a pipe that is read for the
// first bytes alone: psql fetches on until the pipe is full and then waits, as behind a pager
// whose reader only looks. Figures as the frame's side gives them.
std::map<std::string, double> psqlWaiting(long which)
{
    std::map<std::string, double> out;
    db::Connection admin;
    admin.open();
    int fds[2];
    if (pipe(fds) != 0)
        return out;
    std::fflush(stdout);
    const QString psql = bench::clientProgram("psql");
    const QByteArray sql = statementOf(which).toUtf8();
    bench::TStopwatch t;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("PGAPPNAME", PsqlName, 1);
        const QByteArray program = psql.toLocal8Bit();
        execl(program.constData(), program.constData(), "-X", "-q", "-A", "-t", "-v", "FETCH_COUNT=1000", "-c",
              sql.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fds[0], &readable);
    select(fds[0] + 1, &readable, nullptr, nullptr, nullptr);
    out["first"] = t.wallMs();
    char first[16];
    (void)!read(fds[0], first, sizeof first);
    int backend = 0;
    while (backend == 0 && t.wallMs() < 5000)
        backend = bench::scalar(admin, QStringLiteral("SELECT coalesce(max(pid), 0) FROM pg_stat_activity WHERE application_name = '%1'")
                                           .arg(QLatin1String(PsqlName)))
                      .toInt();
    out["temp"] = waitWatchingTemp(admin, backend, t, waitSeconds(), {});
    out["server"] = backendCpuMs(backend);
    out["holds"] = bench::scalar(admin, QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(backend))
                           .startsWith(QStringLiteral("idle in transaction"))
                       ? 1
                       : 0;
    kill(pid, SIGKILL);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    // The server ends the session as it finds its client gone.
    admin.execute(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2], argc > 3 ? std::atol(argv[3]) : 0);
    if (!bench::haveSandbox())
        return 2;
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    if (argc > 2)
        setenv("VANTOR_BENCH_WAIT_S", argv[2], 1);
    QCoreApplication app(argc, argv);
    {
        db::Connection conn;
        conn.open();
        if (bench::scalar(conn, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(QLatin1String(Table))) == u"0")
            conn.execute(QStringLiteral("CREATE UNLOGGED TABLE %1 AS SELECT g AS id, 'row ' || g AS note, g::float8 / 7 AS f "
                                        "FROM generate_series(1, 10000000) g; ANALYZE %1")
                             .arg(QLatin1String(Table)));
        if (bench::scalar(conn, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(QLatin1String(Side))) == u"0")
            conn.execute(QStringLiteral("CREATE UNLOGGED TABLE %1 AS SELECT g AS id, 'side ' || g AS note "
                                        "FROM generate_series(1, 100000) g; ANALYZE %1")
                             .arg(QLatin1String(Side)));
    }
    const char *self = argv[0];
    std::printf("waiting %.0f s; statements:\n  %s\n  %s\n", waitSeconds(), qPrintable(statementOf(0)), qPrintable(statementOf(1)));
    bench::printLoad();
    struct TCase {
        bench::TPairTimes first, temp, server;
        double programHolds = 0, peerHolds = 0;
    } cases[2];
    for (long which = 0; which < 2; ++which) {
        TCase &c = cases[which];
        for (int i = 0; i < pairs; ++i) {
            std::map<std::string, double> p = bench::childFigures(self, "frame-wait", which);
            std::map<std::string, double> q = psqlWaiting(which);
            c.first.Program.push_back(p["first"]);
            c.first.Peer.push_back(q["first"]);
            c.temp.Program.push_back(p["temp"] / 1048576.0);
            c.temp.Peer.push_back(q["temp"] / 1048576.0);
            c.server.Program.push_back(p["server"]);
            c.server.Peer.push_back(q["server"]);
            c.programHolds += p["holds"];
            c.peerHolds += q["holds"];
        }
    }
    bench::TPairTimes last;
    for (int i = 0; i < pairs; ++i) {
        last.Program.push_back(bench::childFigures(self, "frame-last", 0)["peak"]);
        last.Peer.push_back(bench::childFigures(self, "layer-last", 0)["peak"]);
    }
    bench::printLoad();
    const char *names[2] = {"10,000,000-row table, no row limit", "cross join of two 100,000-row tables"};
    bool met = true;
    for (long which = 0; which < 2; ++which) {
        const TCase &c = cases[which];
        const std::string what = names[which];
        bench::printPairs((what + ": first rows (frame: painted; psql: first bytes)").c_str(), c.first, "frame", "psql");
        bench::printPairs((what + ": largest temporary files while waiting").c_str(), c.temp, "frame", "psql", "MiB");
        bench::printPairs((what + ": server processor time, statement to the end of the wait").c_str(), c.server, "frame",
                          "psql");
        std::printf("  sessions idle in transaction at the end of the wait: frame %.0f of %d, psql %.0f of %d\n", c.programHolds,
                    pairs, c.peerHolds, pairs);
        const double temp = bench::median(c.temp.Program), peerTemp = bench::median(c.temp.Peer);
        const std::string tempGoal = what + ": temporary files while waiting no more than psql's and within 64 MB";
        met = bench::printGoalAt(tempGoal.c_str(), temp, temp <= std::max(peerTemp, 0.0) + 1e-9 && temp <= 64, "MiB") && met;
    }
    met = bench::printGoalFigure("first rows painted within 100 ms (the table)", pairs, bench::median(cases[0].first.Program), 100,
                                 -1, -1)
          && met;
    const bench::TRatios memory = bench::printPairs("the table read to its last row: peak memory", last, "frame", "layer", "kB");
    met = bench::printGoalAt("peak memory after the last row within 1.3 x the layer", memory, 1.3, "the layer") && met;
    return met ? 0 : 1;
}

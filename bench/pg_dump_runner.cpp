// pg_dump through the backup window's runner against pg_dump run directly.
//
// A database of 5,000 tables (made once: bench_dump5000) is dumped with "pg_dump -v -Fc" to
// a file (pg_dump syncs its output, which the null device refuses), in alternating pairs
// after one warm-up pair that is not counted: the program alone with its standard output and
// standard error going to the null device, then the same argument vector through
// TkdProcessRunner with every line appended to an SQL-editor log as the backup window
// appends them. Both sides are timed alike: from making the process object to the child's
// end, the dump file removed before each run, the same environment, standard input from the
// null device. Goal: the runner's median within 1.05 x the direct median.
//
// Also printed, per side: this process's processor time and the child's involuntary context
// switches (how often it lost the processor), and, from further runs that are not timed,
// the longest stretch without the event loop during a runner run (its 5 ms ticker would
// otherwise wake only the runner's side), the number of log lines and the memory a log of
// 50,000 lines takes.
//
//   set -a; . /tmp/vantor-pg-55432/env; set +a; build/bench/bench_pg_dump_runner [pairs]
#include "bench_db.h"
#include "event_gap.h"

#include "controls/kdmemo.h"
#include "controls/log_appender.h"
#include "core/kdsub_service.h"
#include "platform/db/dbconnection.h"
#include "transfer/client_program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

const char *const kDatabase = "bench_dump5000";

void EnsureDatabase()
{
    db::Connection admin;
    bench::setParams(admin, QStringLiteral("postgres"));
    admin.open();
    if (bench::scalar(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'bench_dump5000'")) == "0") {
        db::Query q(&admin);
        q.setSql(QStringLiteral("CREATE DATABASE bench_dump5000"));
        q.execute();
        db::Connection c;
        bench::setParams(c, QLatin1String(kDatabase));
        c.open();
        db::Query make(&c);
        make.setSql(QStringLiteral("DO $$BEGIN FOR i IN 1..5000 LOOP "
                                   "EXECUTE format('CREATE TABLE t%s (id int PRIMARY KEY, name text, created date)', i); "
                                   "END LOOP; END$$"));
        make.execute();
    }
}

long RssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * 4;
}

// Processor time of this process and of its ended children (pg_dump), and the children's
// involuntary context switches.
struct Usage {
    double cpuMs = 0;
    double childCpuMs = 0;
    long childSwitches = 0;
    static Usage now()
    {
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        Usage u;
        u.cpuMs = bench::processCpuMs();
        u.childCpuMs = bench::childrenCpuMs();
        u.childSwitches = children.ru_nivcsw;
        return u;
    }
};

// One side's figures: wall clock; this process's processor time; this process's and pg_dump's
// together (the side's whole work).
struct Side {
    std::vector<double> wall, cpu, total, switches;
    template <class Fn> void measure(const QString &target, Fn &&run)
    {
        QFile::remove(target);
        const Usage before = Usage::now();
        QElapsedTimer t;
        t.start();
        run();
        wall.push_back(bench::ms(t));
        const Usage after = Usage::now();
        cpu.push_back(after.cpuMs - before.cpuMs);
        total.push_back(after.cpuMs - before.cpuMs + after.childCpuMs - before.childCpuMs);
        switches.push_back(double(after.childSwitches - before.childSwitches));
    }
    void print(const char *name) const
    {
        std::printf("%-19s min %.0f  median %.0f  max %.0f ms; this process's processor time %.0f ms, with pg_dump's %.0f ms, "
                    "the child lost the processor %.0f times (medians)\n",
                    name, *std::min_element(wall.begin(), wall.end()), bench::median(wall),
                    *std::max_element(wall.begin(), wall.end()), bench::median(cpu), bench::median(total),
                    bench::median(switches));
    }
};

// The backup window's way of showing a batch of lines: the shared log appender, all of it
// shown when the run ends.
void AppendLines(TkdLogAppender &log, const QStringList &lines, bool running = true)
{
    log.Add(lines);
    log.Flush(!running);
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 1;
    const int pairs = argc > 1 ? std::max(7, atoi(argv[1])) : 7;
    EnsureDatabase();

    // The server's own pg_dump for both sides, named as the backup option's program path.
    const QString program = FindClientProgram(bench::clientProgram("pg_dump"), QStringLiteral("pg_dump"));
    TClientLogon logon{bench::env("PGHOST"), bench::env("PGPORT"), bench::env("PGUSER"), bench::env("PGPASSWORD"),
                       QLatin1String(kDatabase)};
    TExpOption opt;
    opt.Format = 1;
    TDumpJob job;
    job.Logon = logon;
    job.User = logon.LogonUser;
    QTemporaryDir dir;
    job.Target = dir.filePath(QStringLiteral("bench.dmp"));
    job.ServerVersion = 150000;
    job.ProgramVersion = ClientProgramVersion(program);
    const QStringList args = DumpArguments(opt, job);
    const QProcessEnvironment env = ClientEnvironment(logon, job.User);

    const auto runDirect = [&] {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForFinished(-1);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // The log widget stands ready before the run, as the backup window's does.
    const auto runRunner = [&](TkdMemo &memo) {
        TkdLogAppender log(&memo);
        TkdProcessRunner run;
        const TRunResult r = run.Run(program, args, env, [&log](const QStringList &l) { AppendLines(log, l); });
        log.Flush(true);
        return r.Crashed ? -1 : r.ExitCode;
    };
    const auto newLog = [] {
        auto log = std::make_unique<TkdMemo>();
        log->resize(700, 500);
        log->show();
        return log;
    };

    std::printf("load average at the start: %s\n", qPrintable(bench::loadAverage()));
    // Warm-up pair: the server's caches, the program's pages and the log editor's fonts are
    // then ready for both sides' first counted run.
    if (runDirect() != 0 || runRunner(*newLog()) != 0) {
        std::fprintf(stderr, "pg_dump failed\n");
        return 1;
    }
    Side direct, runner;
    int failures = 0;
    for (int i = 0; i < pairs; ++i) {
        direct.measure(job.Target, [&] { failures += runDirect() != 0; });
        auto log = newLog();
        runner.measure(job.Target, [&] { failures += runRunner(*log) != 0; });
    }
    if (failures) {
        std::fprintf(stderr, "pg_dump failed in %d runs\n", failures);
        return 1;
    }

    // The event loop during a run, and the log's lines, from runs that are not timed.
    std::vector<double> gaps;
    int lines = 0;
    for (int i = 0; i < 3; ++i) {
        auto log = newLog();
        bench::EventGap gap;
        gap.start();
        runRunner(*log);
        gaps.push_back(gap.stop());
        lines = log->lines();
        QFile::remove(job.Target);
    }

    // Memory of a log of 50,000 lines of pg_dump's length.
    const long before = RssKb();
    {
        TkdMemo memo;
        memo.resize(700, 500);
        memo.show();
        TkdLogAppender log(&memo);
        QStringList batch;
        for (int i = 0; i < 50000; ++i) {
            batch << QStringLiteral("pg_dump: dumping contents of table \"public.t%1\"").arg(i);
            if (batch.size() == 500) {
                AppendLines(log, batch, false);
                batch.clear();
                QCoreApplication::processEvents();
            }
        }
        const long after = RssKb();
        std::printf("log of 50,000 lines: %.1f MB more resident memory\n", double(after - before) / 1024.0);
    }

    std::printf("load average at the end: %s; %d pairs, %d log lines\n", qPrintable(bench::loadAverage()), pairs, lines);
    direct.print("pg_dump directly:");
    runner.print("through the runner:");
    std::printf("longest event-loop gap during a runner run (3 runs, not timed): max %.0f ms\n",
                *std::max_element(gaps.begin(), gaps.end()));
    // Per pair: the runner's side against pg_dump alone, on the wall clock and in processor
    // time (this process's and pg_dump's together on each side).
    const bench::TPairTimes t{runner.wall, direct.wall, runner.total, direct.total};
    const bench::TRatios ratio = bench::printPairs("through the runner against pg_dump directly", t, "runner", "pg_dump");
    return bench::printGoalAt("pg_dump through the runner within 1.05 x pg_dump alone", ratio, 1.05, "pg_dump -v -Fc alone") ? 0 : 1;
}

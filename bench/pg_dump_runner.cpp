// pg_dump through the backup window's runner against pg_dump run directly.
//
// A database of 5,000 tables (made once: bench_dump5000) is dumped with "pg_dump -v -Fc" to
// a temporary file (pg_dump syncs its output, which the null device refuses), in alternating pairs: the program alone with its output discarded, then
// the same argument vector through TkdProcessRunner with every line appended to an SQL-editor
// log as the backup window appends them. Goal: the runner's median within 1.05 × the direct
// median. Also printed: the longest stretch without the event loop during a runner run, the
// number of log lines, and the memory a log of 50,000 lines takes.
//
//   set -a; . /tmp/vantor-pg-55432/env; set +a; build/bench/bench_pg_dump_runner [pairs]
#include "bench_db.h"
#include "event_gap.h"

#include "controls/kdmemo.h"
#include "core/kdsub_service.h"
#include "platform/db/dbconnection.h"
#include "transfer/client_program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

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

double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : 0;
}

// The backup window's way of showing a batch of lines.
void AppendLines(TkdMemo &log, const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    log.append(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    const int last = qMax(0, log.lines() - 1);
    log.setCursorPosition(last, 0);
    log.ensureLineVisible(last);
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 1;
    const int pairs = argc > 1 ? std::max(5, atoi(argv[1])) : 5;
    EnsureDatabase();

    const QString program = FindClientProgram(QString(), QStringLiteral("pg_dump"));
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

    std::vector<double> direct, runner, gaps;
    int lines = 0;
    for (int i = 0; i < pairs; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForFinished(-1);
        direct.push_back(bench::ms(t));

        TkdMemo log;
        log.resize(700, 500);
        log.show();
        TkdProcessRunner run;
        bench::EventGap gap;
        t.restart();
        gap.start();
        const TRunResult r = run.Run(program, args, env, [&log](const QStringList &l) { AppendLines(log, l); });
        gaps.push_back(gap.stop());
        runner.push_back(bench::ms(t));
        lines = log.lines();
        if (r.ExitCode != 0) {
            std::fprintf(stderr, "pg_dump failed (exit %d)\n", r.ExitCode);
            return 1;
        }
    }

    // Memory of a log of 50,000 lines of pg_dump's length.
    const long before = RssKb();
    {
        TkdMemo log;
        log.resize(700, 500);
        log.show();
        QStringList batch;
        for (int i = 0; i < 50000; ++i) {
            batch << QStringLiteral("pg_dump: dumping contents of table \"public.t%1\"").arg(i);
            if (batch.size() == 500) {
                AppendLines(log, batch);
                batch.clear();
                QCoreApplication::processEvents();
            }
        }
        const long after = RssKb();
        std::printf("log of 50,000 lines: %.1f MB more resident memory\n", double(after - before) / 1024.0);
    }

    const double d = bench::median(direct), r = bench::median(runner);
    auto mm = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return std::make_pair(v.front(), v.back());
    };
    std::printf("load average %.2f, %d pairs, %d log lines\n", LoadAverage(), pairs, lines);
    std::printf("pg_dump directly:   min %.0f  median %.0f  max %.0f ms\n", mm(direct).first, d, mm(direct).second);
    std::printf("through the runner: min %.0f  median %.0f  max %.0f ms\n", mm(runner).first, r, mm(runner).second);
    std::printf("longest event-loop gap during a runner run: median %.0f ms, max %.0f ms\n", bench::median(gaps),
                mm(gaps).second);
    const double ratio = r / d;
    std::printf("ratio %.3f (goal <= 1.05): %s\n", ratio, ratio <= 1.05 ? "met" : "missed");
    return 0;
}

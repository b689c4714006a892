// The run log against psql -f: 10,000 small statements (default) in a scratch schema, in
// alternating pairs (run log, psql, run log, psql ...; 7 pairs unless given):
//   run log  TfrmDDLExec::ShowWindow on a connection window with the statement lines, as the
//            program's windows hand it their scripts, until the run has finished;
//   psql -f  the same statements written to a file (one per line, ";" ended) and run by
//            `psql -X -q -v ON_ERROR_STOP=1 -f file` as a whole process, as a user runs a
//            script, the process start and connection included.
// Both autocommit each statement into the same table, emptied before every run; the row count
// after each run is checked so that both did all the work. Goal: the run log's median at most
// 1.2 x psql's median. Then a finished log waits in WaitProc for two seconds; goal: under 1 %
// of one CPU (getrusage).
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a), under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_ddl_runlog [statements [pairs]]
#include "bench_db.h"

#include "browser/fddlexec.h"
#include "browser/fobject.h"
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QTimer>

namespace {

using bench::ms;

// Processor time of this process (or of its finished children: psql).
double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString statement(int i) { return QStringLiteral("INSERT INTO bench_runlog.t VALUES (%1, 'row %1')").arg(i); }

// The run log's lines: each statement followed by a ";" line.
QStringList logLines(int count)
{
    QStringList sql;
    sql.reserve(count * 2);
    for (int i = 0; i < count; ++i)
        sql << statement(i) << QStringLiteral(";");
    return sql;
}

// psql's script: the same statements, one per line.
void writeScript(QFile &file, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += statement(i).toUtf8() + ";\n";
    file.write(text);
    file.flush();
}

bench::TCost psqlFile(const QString &path) { return bench::psqlProcess({QStringLiteral("-f"), path}); }

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    InitializeSharedUnit();
    LoadSettings();
    TkdOption::Global().UpdateToCommit = true;
    TkdOption::Global().CloseDDL = false;

    const QString database = bench::env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : bench::env("PGDATABASE");
    TfrmObject *form = TfrmObject::Create({bench::env("PGHOST"), bench::env("PGPORT"), database, QStringLiteral("public"),
                                           bench::env("PGUSER"), bench::env("PGPASSWORD")});
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_runlog CASCADE"));
    form->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_runlog"));
    form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_runlog.t (i int, t text)"));
    db::Connection check;
    bench::setParams(check, database);
    check.open();

    const QStringList lines = logLines(count);
    QTemporaryFile script;
    script.open();
    writeScript(script, count);

    std::printf("run log against psql -f: %d statements, %d pairs\n", count, pairs);
    std::printf("load average before: %s\n", qPrintable(bench::loadAverage()));
    bool allDone = true;
    auto rowsAfter = [&](const char *who) {
        const QString rows = bench::scalar(check, QStringLiteral("SELECT count(*) FROM bench_runlog.t"));
        if (rows.toInt() != count) {
            std::printf("%s left %s rows instead of %d\n", who, qPrintable(rows), count);
            allDone = false;
        }
        check.execute(QStringLiteral("TRUNCATE bench_runlog.t"));
    };
    qint64 logTrips = 0;
    // The run log's time and this process's processor time while it ran; psql's whole process.
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            const qint64 trips0 = form->dbsMain()->roundTrips();
            bench::TStopwatch timer;
            TfrmDDLExec::ShowWindow(form, lines);
            const bench::TCost took = timer.cost();
            logTrips = form->dbsMain()->roundTrips() - trips0;
            for (TfrmDDLExec *w : TfrmDDLExec::Windows())
                w->close();
            bench::flushEvents();
            rowsAfter("run log");
            return took;
        },
        [&] {
            const bench::TCost took = psqlFile(script.fileName());
            rowsAfter("psql -f");
            return took;
        });
    const bench::TRatios ratio = bench::printPairs("the statements: run log against psql -f", t, "run log", "psql -f");
    std::printf("run log round trips   %lld (%.2f per statement; psql -f: one per statement)\n", logTrips,
                double(logTrips) / count);
    bool met = bench::printGoalAt("the run log takes at most 1.2 x psql -f of the same statements", ratio, 1.2, "psql -f");
    met = bench::printGoal("every statement of every run done", allDone) && met;

    // A finished log in WaitProc: the timer closes it after two seconds.
    TfrmDDLExec::ShowWindow(form, logLines(10));
    QTimer::singleShot(2000, [] {
        for (TfrmDDLExec *w : TfrmDDLExec::Windows())
            w->close();
    });
    const double cpu0 = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    TfrmDDLExec::WaitProc();
    const double wall = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    std::printf("WaitProc %.2f s wall, %.4f s CPU (%.2f %%)\n", wall, cpu, 100.0 * cpu / wall);
    met = bench::printGoal("a finished log waiting in WaitProc uses under 1 % of one CPU", cpu / wall < 0.01) && met;
    std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));

    check.close();
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA bench_runlog CASCADE"));
    form->close();
    return met ? 0 : 1;
}

// The lock window's reload with one transaction holding locks on 3,000 tables (or any
// number), against psql running the same statement with its rows discarded. The two run in
// alternating pairs (program, psql, program, psql, …), each psql run in a session of its own
// that runs the statement once before the timed run (so both sides read a warm catalog
// cache). Goal: the reload (the activity snapshot cleared, the statement, the rows into the
// list, the sort) within 1.3 times psql's time, medians of the same run. The longest stretch
// the event loop did not run during a reload is reported too (the call waiter installed as
// the program installs it).
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The schema "vantor_bench_locks" is made for
// the run and dropped at its end.
//   bench_lock_list [tables [pairs]]   (defaults 3000 and 7)
#include "bench_db.h"
#include "bench_window.h"
#include "reload_pairs.h"
#include "core/kdcallwait.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"
#include "editors/activity_list.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::env;
using bench::median;

const char *const kSchema = "vantor_bench_locks";

void makeTables(db::Connection &c, int count)
{
    c.execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QLatin1String(kSchema)));
    c.execute(QStringLiteral("CREATE SCHEMA %1").arg(QLatin1String(kSchema)));
    c.execute(QStringLiteral("DO $$BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE TABLE %2.t%s (id int)', i); END LOOP; END$$")
                  .arg(count)
                  .arg(QLatin1String(kSchema)));
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    const int tables = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    const int pairs = argc > 2 ? std::max(7, std::atoi(argv[2])) : 7;
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    InstallCallWaiter();
    db::Connection setup;
    bench::setParams(setup, env("PGDATABASE"));
    setup.open();
    makeTables(setup, tables);
    // One transaction holds a lock on every table.
    db::Connection holder;
    bench::setParams(holder, env("PGDATABASE"));
    holder.open();
    holder.execute(QStringLiteral("BEGIN"));
    holder.execute(QStringLiteral("DO $$BEGIN FOR i IN 1..%1 LOOP EXECUTE format('LOCK TABLE %2.t%s IN ACCESS SHARE MODE', i); "
                                  "END LOOP; END$$")
                       .arg(tables)
                       .arg(QLatin1String(kSchema)));
    int result = 1;
    {
        benchwin::MainWindow window(env("PGDATABASE"));
        TfrmObject *conn = window.Conn;
        TkdOption::Global().Progress = false;
        TfrmLock *w = TfrmLock::ShowWindow(conn);
        QApplication::setActiveWindow(&window.Main);
        QCoreApplication::processEvents();
        QString sql = LockListSQL(conn->DBVer());
        sql.replace(QStringLiteral(":db_name"), QuoteLiteral(conn->ConnectionParam(QStringLiteral("Database"))));
        std::vector<double> gaps;
        int rows = 0;
        bench::EventGap gap;
        const QString loadBefore = bench::loadAverage();
        w->Reload(); // warm-up
        const bench::TPairTimes t = bench::alternateReloads(
            pairs, gap, gaps, [&] { w->Reload(); }, [&] { rows = w->lstLock->topLevelItemCount(); },
            [&] { return bench::psqlQueryLastCost(sql, 2); });
        std::printf("lock list, %d tables locked by one transaction, %d rows, %d pairs (program, psql), load average %s before, %s after\n",
                    tables, rows, pairs, qPrintable(loadBefore), qPrintable(bench::loadAverage()));
        const bench::TRatios ratio = bench::printPairs("reload against psql's second run of the statement (its processor time for it)",
                                                       t, "reload", "psql");
        bench::printRange("longest event-loop gap", gaps);
        bool met = bench::printGoalAt("the lock list's reload within 1.3 x psql", ratio, 1.3, "psql, 2nd run in its session");
        met = bench::printGoal("every locked table listed", rows >= tables) && met;
        result = met ? 0 : 1;
    }
    holder.execute(QStringLiteral("ROLLBACK"));
    setup.execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QLatin1String(kSchema)));
    return result;
}

// The performance window's table-access tab over 20,000 tables (or any number), against psql
// running the same statement with its rows discarded. The two run in alternating pairs
// (program, psql, program, psql, …), each psql run a session of its own that runs the
// statement three times (its median counts). Goals: the tab's reload (the catalog read of the
// view's columns, the statement, the rows into the list, the sort) within 2 times psql's
// time, medians of the same run; a click on a numeric header ("n_tup_ins") sorts the rows
// within 0.2 s. The longest stretch the event loop did not run during a reload is reported.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The schema "vantor_bench_perform" is made
// for the run and dropped at its end (also at the start of the next run, after a crash).
//   bench_perform_lists [tables [pairs]]   (defaults 20000 and 7)
#include "analysis/fperform.h"
#include "analysis/perform_stat.h"
#include "bench_db.h"
#include "bench_window.h"
#include "reload_pairs.h"
#include "core/kdcallwait.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::env;
using bench::median;

const char *const kSchema = "vantor_bench_perform";

// Drops the schema's tables 200 at a time (one DROP SCHEMA of them all needs more locks than
// the server has room for), then the schema.
void dropTables(db::Connection &c)
{
    for (;;) {
        db::Query q(&c);
        q.setSql(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                "WHERE n.nspname = '%1' AND c.relkind = 'r'")
                     .arg(QLatin1String(kSchema)));
        q.open();
        if (q.field(0).asString().toInt() == 0)
            break;
        q.close();
        c.execute(QStringLiteral("DO $$DECLARE r record; BEGIN FOR r IN SELECT c.relname FROM pg_class c JOIN pg_namespace n "
                                 "ON n.oid = c.relnamespace WHERE n.nspname = '%1' AND c.relkind = 'r' LIMIT 200 LOOP "
                                 "EXECUTE format('DROP TABLE %1.%I', r.relname); END LOOP; END$$")
                      .arg(QLatin1String(kSchema)));
    }
    c.execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QLatin1String(kSchema)));
}

void makeTables(db::Connection &c, int count)
{
    dropTables(c);
    c.execute(QStringLiteral("CREATE SCHEMA %1").arg(QLatin1String(kSchema)));
    // In blocks, so no single transaction holds tens of thousands of locks. Each table gets
    // 0 to 22 rows, so the counters to sort by differ.
    for (int from = 1; from <= count; from += 200)
        c.execute(QStringLiteral("DO $$BEGIN FOR i IN %1..%2 LOOP EXECUTE format('CREATE TABLE %3.t%s (id int)', i); "
                                 "EXECUTE format('INSERT INTO %3.t%s SELECT generate_series(1, %s)', i, i % 23); END LOOP; END$$")
                      .arg(from)
                      .arg(std::min(count, from + 199))
                      .arg(QLatin1String(kSchema)));
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    const int tables = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int pairs = argc > 2 ? std::max(7, std::atoi(argv[2])) : 7;
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    InstallCallWaiter();
    db::Connection setup;
    bench::setParams(setup, env("PGDATABASE"));
    setup.open();
    makeTables(setup, tables);
    // The server publishes the inserts' counters a moment later.
    for (int wait = 0; wait < 100; ++wait) {
        db::Query q(&setup);
        q.setSql(QStringLiteral("SELECT count(*) FROM pg_stat_user_tables WHERE schemaname = '%1' AND n_tup_ins > 0")
                     .arg(QLatin1String(kSchema)));
        q.open();
        if (q.field(0).asString().toInt() > 0)
            break;
        QThread::msleep(100);
    }
    int result = 1;
    {
        benchwin::MainWindow window(env("PGDATABASE"));
        TfrmObject *conn = window.Conn;
        TkdOption::Global().Progress = false;
        TfrmPerform *w = TfrmPerform::ShowWindow(conn);
        QApplication::setActiveWindow(&window.Main);
        QCoreApplication::processEvents();
        w->pagStat->setCurrentIndex(int(TStatTab::TableAccess));
        QCoreApplication::processEvents();
        // The statement the tab runs, for psql.
        const QList<TStatColumn> columns = ReadStatColumns(conn->dbsMain(), TStatTab::TableAccess);
        const QString sql = StatValueSQL(TStatTab::TableAccess, columns, false);
        int sortColumn = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).Name == u"n_tup_ins")
                sortColumn = i;
        std::vector<double> gaps, sorts, sortsCpu;
        int rows = 0;
        bench::EventGap gap;
        w->Reload(); // warm-up
        const bench::TPairTimes t = bench::alternateReloads(
            pairs, gap, gaps, [&] { w->Reload(); },
            [&] {
                rows = w->lstTblAcStat->topLevelItemCount();
                bench::TStopwatch sort;
                w->lstTblAcStat->ColumnClick(sortColumn);
                sorts.push_back(sort.wallMs());
                sortsCpu.push_back(sort.cpuMs());
            },
            [&] { return bench::psqlQueryCost(sql, 3); });
        std::printf("performance window, table access tab, %d tables made, %d rows, %d pairs (program, psql)\n", tables, rows,
                    pairs);
        bench::printLoad();
        const bench::TRatios ratio = bench::printPairs(
            "reload against the statement in psql (median of 3 in one session, its processor time for it)", t, "reload", "psql");
        bench::printTimes("numeric header sort", sorts);
        bench::printTimes("  its processor time", sortsCpu);
        bench::printTimes("longest event-loop gap", gaps);
        bool reloadMet = bench::printGoalAt("table access tab: reload within 2 x psql", ratio, 2.0, "psql, median of 3");
        reloadMet = bench::printGoal("table access tab: every table listed", rows >= tables) && reloadMet;
        const bool sortMet = bench::printGoalFigure("numeric header sort within 200 ms (median)", pairs, median(sorts), 200.0,
                                                    median(sortsCpu), 200.0);
        result = reloadMet && sortMet ? 0 : 1;
    }
    dropTables(setup);
    return result;
}

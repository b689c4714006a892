// Filling the object list with the tables of a schema of 20,000 (or any number of) tables,
// against the same catalog query run by psql (`\timing`, the query alone, no process start-up
// counted). Program and peer run in alternating pairs (fill, psql, fill, psql ...), so a change
// of the machine's load falls on both alike. Goals: the fill at most 1.1 times psql's time for
// the plain list, 1.2 times for the detail list (medians of the pairs' ratios), on the wall clock
// and on processor time (the program's process against psql's for the query); no slice of the window thread's work longer than 30 ms of that thread's processor
// time (its CPU clock, read at every tick of a 5 ms timer, so a busy machine does not excuse
// it); no gap of the event loop over 100 ms while the load average is at most 2 per core;
// the first rows visible long before the fill ends; Esc ends the fill early with the rows
// read so far. The program's call waiter is installed as in the program, so the gaps are
// those the user sees.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The database "vantor_bench_objlist" gets a
// schema "big_<n>" of exactly n tables for each size asked for, kept for the next run, so
// sizes may be given in any order; drop it when done (bench_objlist_fill --drop).
// Every pair's fill, psql time, their ratio and the pair's longest slice are printed, then
// the ranges and the goals.
//   bench_objlist_fill [--pairs N] [--list plain|detail] [tables ...]
//   (default 20000 tables, both lists, 9 pairs, at least 5)
#include "bench_db.h"
#include "event_gap.h"
#include "browser/objlist.h"
#include "core/kdcallwait.h"
#include "core/kdconnservices.h"
#include "core/kdreg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <QThread>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char *kDatabase = "vantor_bench_objlist";

using bench::env;
using bench::median;
using bench::scalar;

QString schemaOf(int tables) { return QStringLiteral("big_%1").arg(tables); }

class BenchConn : public TkdConnServices {
public:
    db::Connection Db;
    db::Connection *dbsMain() const override { return const_cast<db::Connection *>(&Db); }
    QString ConnectionParam(const QString &Name) const override { return Db.param(Name); }
    int DBVer() const override { return Db.dbVer(); }
    int DBAMODE() const override { return 0; }
};

void prepareDatabase(int tables)
{
    const QString schema = schemaOf(tables);
    db::Connection admin;
    bench::setParams(admin, env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : env("PGDATABASE"));
    admin.open();
    if (scalar(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(QLatin1String(kDatabase))) == QLatin1String("0"))
        admin.execute(QStringLiteral("CREATE DATABASE %1").arg(QLatin1String(kDatabase)));
    db::Connection c;
    bench::setParams(c, QString::fromLatin1(kDatabase));
    c.open();
    c.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + schema);
    int have = scalar(c, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = '%1'::regnamespace AND relkind = 'r'").arg(schema)).toInt();
    if (have >= tables)
        return;
    std::fprintf(stderr, "creating %d tables...\n", tables - have);
    // In blocks of 1000, so that no transaction holds too many locks.
    for (int from = have; from < tables; from += 1000) {
        const int to = std::min(tables, from + 1000);
        c.execute(QStringLiteral("DO $$ BEGIN FOR i IN %1..%2 LOOP "
                                 "EXECUTE format('CREATE TABLE IF NOT EXISTS %3.%I (id int PRIMARY KEY, name text)', 'tbl_' || lpad(i::text, 6, '0')); "
                                 "EXECUTE format('COMMENT ON TABLE %3.%I IS %L', 'tbl_' || lpad(i::text, 6, '0'), '表 ' || i); "
                                 "END LOOP; END $$")
                      .arg(from + 1)
                      .arg(to)
                      .arg(schema));
    }
    c.execute(QStringLiteral("ANALYZE"));
}

struct FillResult {
    double totalMs = 0, totalCpuMs = 0, firstRowsMs = -1, maxGapMs = 0, maxGapEndMs = 0, maxSliceMs = 0, maxSliceEndMs = 0;
    int rows = 0;
};

FillResult fill(TObjectListPane &pane, const QString &schema, bool escAfterFirstRows)
{
    FillResult r;
    QElapsedTimer t;
    bench::EventGap gap;
    auto conn = QObject::connect(pane.lstObject->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (r.firstRowsMs < 0) {
            r.firstRowsMs = double(t.nsecsElapsed()) / 1e6;
            if (escAfterFirstRows)
                QCoreApplication::postEvent(pane.lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
    });
    TTreeSelection node;
    node.Level = 2;
    node.Text = QStringLiteral("TABLE");
    node.ParentText = schema;
    t.start();
    const bench::TStopwatch cpu; // this process's processor time, every thread (the sort's too)
    gap.start();
    pane.ShowObject(false, node, 0);
    r.totalMs = double(t.nsecsElapsed()) / 1e6;
    r.totalCpuMs = cpu.cpuMs();
    // The view lays out its rows anew and paints in the event loop's next turn after the
    // fill: that work is the window thread's too, so the gaps and slices take it in.
    QCoreApplication::processEvents();
    r.maxGapMs = gap.stop();
    r.maxSliceMs = gap.longestSliceMs();
    r.maxSliceEndMs = gap.longestSliceEndMs();
    r.maxGapEndMs = gap.longestEndMs();
    QObject::disconnect(conn);
    r.rows = pane.lstObject->model()->rowCount();
    QCoreApplication::processEvents(); // deliver a held Esc
    return r;
}

void dropDatabase()
{
    db::Connection admin;
    bench::setParams(admin, env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : env("PGDATABASE"));
    admin.open();
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QLatin1String(kDatabase)));
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    // As the program does: the waits for the server let the event loop run.
    InstallCallWaiter();
    std::vector<int> sizes;
    int pairs = 9;
    bool drop = false;
    std::vector<bool> lists{false, true};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            pairs = std::max(5, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc)
            lists = {std::strcmp(argv[++i], "detail") == 0};
        else if (std::strcmp(argv[i], "--drop") == 0)
            drop = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (!bench::haveSandbox())
        return 2;
    if (drop) {
        dropDatabase();
        return 0;
    }
    if (sizes.empty())
        sizes.push_back(20000);
    InitializeSharedUnit();
    LoadSettings();
    for (int tables : sizes)
        prepareDatabase(tables);

    BenchConn conn;
    bench::setParams(conn.Db, QString::fromLatin1(kDatabase));
    conn.Db.open();
    QWidget window;
    window.resize(1000, 700);
    TObjectListPane pane(&conn, &window);
    pane.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    pane.lstObject->setFocus();
    QCoreApplication::processEvents();

    bench::printLoad();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    const bool gapGoalApplies = load[0] <= 2.0 * std::max(1, QThread::idealThreadCount());
    bool timeMet = true, sliceMet = true, gapMet = true, otherMet = true;
    for (int tables : sizes) {
        const QString schema = schemaOf(tables);
        for (bool detail : lists) {
            TkdOption::Global().TreeData = detail;
            TListFilter filter;
            filter.S = schema;
            const QString sql = ObjectListQuery(QStringLiteral("TABLE"), detail, SchemaCondition(filter, 0, {}),
                                                QStringLiteral("%"), conn.DBVer()).join(QLatin1Char('\n'));
            const QStringList psqlArgs{QStringLiteral("-d"), QString::fromLatin1(kDatabase)};
            fill(pane, schema, false); // warm-up of both sides
            bench::psqlQueryMs(sql, 1, psqlArgs);
            std::vector<double> first, gap, gapEnd, slice, sliceEnd;
            int rows = 0;
            // psql runs the query twice in its session and the second (warm) time counts, as
            // the program's fills run on a connection that has read the catalogs before.
            const bench::TPairTimes t = bench::alternate(
                pairs,
                [&] {
                    const FillResult r = fill(pane, schema, false);
                    first.push_back(r.firstRowsMs);
                    gap.push_back(r.maxGapMs);
                    gapEnd.push_back(r.maxGapEndMs);
                    slice.push_back(r.maxSliceMs);
                    sliceEnd.push_back(r.maxSliceEndMs);
                    rows = r.rows;
                    return bench::TCost{r.totalMs, r.totalCpuMs};
                },
                [&] { return bench::psqlQueryLastCost(sql, 2, psqlArgs); });
            std::printf("%d tables, %s list, %d rows\n", tables, detail ? "detail" : "plain", rows);
            for (std::size_t i = 0; i < t.Program.size(); ++i)
                std::printf("  pair %zu: longest slice %.1f ms (ended at %.0f ms)\n", i + 1, slice[i], sliceEnd[i]);
            char what[96];
            std::snprintf(what, sizeof what, "  fill against psql's second run of the query (its processor time for it)");
            const bench::TRatios ratios = bench::printPairs(what, t, "fill", "psql");
            bench::printTimes("  first rows at", first);
            bench::printTimes("  longest event-loop gap", gap);
            bench::printTimes("  ... which ended at", gapEnd);
            bench::printTimes("  longest slice of window-thread CPU", slice);
            bench::printTimes("  ... which ended at", sliceEnd);
            const double maxSlice = *std::max_element(slice.begin(), slice.end());
            const double maxGap = *std::max_element(gap.begin(), gap.end());
            // The plain list within 1.1 x psql, the detail list (comments, sizes) within 1.2 x.
            const double limit = detail ? 1.2 : 1.1;
            char goal[96];
            std::snprintf(goal, sizeof goal, "%d tables, %s list: fill <= %.1f x psql's query", tables,
                          detail ? "detail" : "plain", limit);
            timeMet = bench::printGoalAt(goal, ratios, limit, "psql, 2nd run in its session") && timeMet;
            sliceMet = sliceMet && maxSlice <= 30;
            gapMet = gapMet && maxGap <= 100;
            otherMet = otherMet && rows >= tables && median(first) < median(t.Program) / 2;
            const FillResult esc = fill(pane, schema, true);
            std::printf("  Esc after the first rows: stopped at %.0f ms with %d rows\n", esc.totalMs, esc.rows);
            otherMet = otherMet && esc.rows < tables;
        }
    }
    bench::printLoad();
    bench::printGoal("no slice of window-thread CPU over 30 ms", sliceMet);
    if (gapGoalApplies)
        bench::printGoal("no event-loop gap over 100 ms (load <= 2 per core)", gapMet);
    else
        std::printf("goal: no event-loop gap over 100 ms: not judged (load above 2 per core)\n");
    bench::printGoal("all rows, first rows early, Esc stops the fill", otherMet);
    return timeMet && sliceMet && (gapMet || !gapGoalApplies) && otherMet ? 0 : 1;
}

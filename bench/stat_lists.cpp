// The two statistics lists against psql running the same statement (its values written in)
// with the rows discarded, in alternating pairs (program, psql, ...), psql in a session of
// its own that runs the statement once before the timed run:
// - the statement statistics list over about 5,000 recorded statements of 1 to 4 KB. Goals:
//   the list's reload (the statement, the rows into the list, the sort) within 2 times psql's
//   time, medians of the same run; a click on the numeric header "実行回数" sorts the rows
//   within 0.2 s;
// - the performance window's table-access tab over 20,000 tables, with the options a new user
//   has (Progress on: the rows show while they come). Goal: the tab's reload (the view's
//   columns, the statement, the rows into the list) within 2 times psql's time.
// For both, the longest stretch the event loop did not run during a reload and the longest
// slice of the window thread's processor time (bench/event_gap.h). Goals: no slice over 30 ms,
// no gap over 100 ms while the load average is at most 2 per core.
//
// Needs the sandbox server (set -a; . /tmp/vantor-pg-<port>/env; set +a). The database
// "vantor_bench_stats" (50 tables of 100 columns) is made on the first run and kept; the
// statistics of the sandbox are reset before the statements are recorded. The database
// "vantor_bench_tables" holds the empty tables of the tab, made again when their number
// changes. "--drop" drops both.
//   bench_stat_lists [statements [pairs [tables]]]   (defaults 5000, 7 and 20000; 0 skips a list)
#include "analysis/fperform.h"
#include "analysis/fsqlcatch.h"
#include "analysis/perform_stat.h"
#include "analysis/statement_stats.h"
#include "bench_db.h"
#include "bench_window.h"
#include "event_gap.h"
#include "controls/kdstdctl.h"
#include "core/kdcallwait.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"

#include <QApplication>
#include <QTabWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::env;
using bench::median;

const char *const kDatabase = "vantor_bench_stats";
const char *const kTablesDatabase = "vantor_bench_tables";

// Records `count` statements of different shapes (table and column differ), each with a
// comment of 1 to 4 KB, which the view keeps with the text.
void recordStatements(int count)
{
    db::Connection c;
    bench::openBenchDatabase(c, QString::fromLatin1(kDatabase));
    c.execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements WITH SCHEMA public"));
    c.execute(QStringLiteral("DO $$BEGIN FOR k IN 1..50 LOOP EXECUTE format('CREATE TABLE IF NOT EXISTS bt%s (%s)', k,"
                             " (SELECT string_agg('c' || j || ' int', ', ') FROM generate_series(1, 100) j)); END LOOP; END$$"));
    c.execute(QStringLiteral("SELECT public.pg_stat_statements_reset()"));
    QRandomGenerator rng(7);
    for (int i = 0; i < count; ++i) {
        const QString padding = QStringLiteral("x").repeated(1024 + int(rng.bounded(3 * 1024)));
        c.execute(QStringLiteral("SELECT c%1 FROM bt%2 WHERE c%1 = 1 /* %3 */").arg(i % 100 + 1).arg(i / 100 % 50 + 1).arg(padding));
    }
}

// Makes `count` empty tables in the database kTablesDatabase, unless it holds that many.
void makeTables(int count)
{
    db::Connection c;
    bench::openBenchDatabase(c, QString::fromLatin1(kTablesDatabase));
    if (bench::scalar(c, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")).toInt() == count)
        return;
    c.close();
    bench::freshDatabase(QString::fromLatin1(kTablesDatabase));
    bench::openBenchDatabase(c, QString::fromLatin1(kTablesDatabase));
    // In blocks, so no single transaction holds tens of thousands of locks.
    for (int from = 1; from <= count; from += 500)
        c.execute(QStringLiteral("DO $$BEGIN FOR i IN %1..%2 LOOP EXECUTE format('CREATE TABLE t%s (id int)', i); END LOOP; END$$")
                      .arg(from)
                      .arg(std::min(count, from + 499)));
}

// What a list's reload did to the window thread: the longest stretch without the event loop
// and the longest slice of the thread's own processor time, each the largest of the pairs.
struct TReloadResult {
    bench::TRatios Ratio;
    double MaxGapMs = 0;
    double MaxSliceMs = 0;
};

// The window's reload and psql's run of the same statement in `pairs` alternating pairs,
// after one reload to warm up; then prints their times and the reload's longest event-loop
// gap and window-thread CPU slice, and returns them with the ratio of the medians.
template <class Reload>
TReloadResult reloadPairs(int pairs, Reload &&reload, const QString &sql, const char *database)
{
    std::vector<double> reloads, gaps, slices;
    bench::EventGap gap;
    reload(); // warm-up
    bench::printLoad();
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            const bench::TStopwatch cpu;
            gap.start();
            reload();
            const double ms = gap.elapsedMs();
            const double cpuMs = cpu.cpuMs();
            gaps.push_back(gap.stop());
            slices.push_back(gap.longestSliceMs());
            return bench::TCost{ms, cpuMs};
        },
        [&] { return bench::psqlQueryLastCost(sql, 2, {QStringLiteral("-d"), QString::fromLatin1(database)}); });
    bench::printLoad();
    TReloadResult r;
    r.Ratio = bench::printPairs("reload against psql's second run of its statement (its processor time for it)", t, "reload",
                                "psql");
    bench::printRange("longest event-loop gap", gaps);
    bench::printRange("longest slice of window-thread CPU", slices);
    r.MaxGapMs = *std::max_element(gaps.begin(), gaps.end());
    r.MaxSliceMs = *std::max_element(slices.begin(), slices.end());
    return r;
}

// The goals on the window thread of a reload: no slice of its CPU time over 30 ms, and no
// event-loop gap over 100 ms, judged only while the load average is at most 2 per core
// (above that, other processes' work stretches the gaps). True when met or not judged.
bool windowThreadGoals(const TReloadResult &r)
{
    const bool slice = bench::printGoal("no slice of window-thread CPU over 30 ms", r.MaxSliceMs <= 30);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    if (load[0] > 2.0 * std::max(1, QThread::idealThreadCount())) {
        std::printf("goal: no event-loop gap over 100 ms: not judged (load above 2 per core)\n");
        return slice;
    }
    return bench::printGoal("no event-loop gap over 100 ms (load <= 2 per core)", r.MaxGapMs <= 100) && slice;
}

// The statement list; true when its goals are met.
bool statementList(int count, int pairs)
{
    recordStatements(count);
    benchwin::MainWindow window(QString::fromLatin1(kDatabase));
    TfrmObject *conn = window.Conn;
    RegisterSQLCatch();
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    if (!w)
        return false;
    QApplication::setActiveWindow(&window.Main);
    w->cmbUser->setCurrentIndex(0); // every user
    QString sql = StatementListSQL(conn->DBVer());
    sql.replace(QStringLiteral(":datname"), QuoteLiteral(QString::fromLatin1(kDatabase)));
    sql.replace(QStringLiteral(":kensaku"), QuoteLiteral(StatementSearchPattern(QString())));
    sql.replace(QStringLiteral(":rolname"), QuoteLiteral(StatementUserPattern(AllUsersEntry())));
    std::printf("statement list, %d pairs (program, psql)\n", pairs);
    const TReloadResult r = reloadPairs(pairs, [w] { w->Reload(); }, sql, kDatabase);
    std::printf("  %d rows\n", w->lstTrace->topLevelItemCount());
    std::vector<double> sorts, sortsCpu;
    for (int i = 0; i < pairs; ++i) {
        bench::TStopwatch t;
        w->lstTrace->ColumnClick(2);
        sorts.push_back(t.wallMs());
        sortsCpu.push_back(t.cpuMs());
    }
    bench::printRange("numeric header click", sorts);
    bench::printRange("  its processor time", sortsCpu);
    const bool inRatio = bench::printGoalAt("statement list: reload within 2 x psql", r.Ratio, 2.0, "psql, 2nd run");
    const bool sorted = bench::printGoalFigure("numeric sort within 200 ms", pairs, median(sorts), 200, median(sortsCpu), 200);
    const bool thread = windowThreadGoals(r);
    return inRatio && sorted && thread;
}

// The table-access tab; true when its goal is met.
bool tableAccessTab(int tables, int pairs)
{
    makeTables(tables);
    benchwin::MainWindow window(QString::fromLatin1(kTablesDatabase));
    TfrmObject *conn = window.Conn;
    // As a new user has it (the stored settings' default).
    TkdOption::Global().Progress = true;
    TfrmPerform *w = TfrmPerform::ShowWindow(conn);
    if (!w)
        return false;
    QApplication::setActiveWindow(&window.Main);
    QCoreApplication::processEvents();
    w->pagStat->setCurrentIndex(int(TStatTab::TableAccess));
    QCoreApplication::processEvents();
    // The statement the tab runs, for psql.
    const QString sql = StatValueSQL(TStatTab::TableAccess, ReadStatColumns(conn->dbsMain(), TStatTab::TableAccess), false);
    std::printf("performance window, table-access tab, Progress on, %d pairs (program, psql)\n", pairs);
    const TReloadResult r = reloadPairs(pairs, [w] { w->Reload(); }, sql, kTablesDatabase);
    const int rows = w->lstTblAcStat->topLevelItemCount();
    std::printf("  %d rows\n", rows);
    bool inRatio = bench::printGoalAt("table-access tab: reload within 2 x psql", r.Ratio, 2.0, "psql, 2nd run");
    inRatio = bench::printGoal("table-access tab: every table listed", rows >= tables) && inRatio;
    const bool thread = windowThreadGoals(r);
    return inRatio && thread;
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    if (argc > 1 && qstrcmp(argv[1], "--drop") == 0) {
        bench::freshDatabase(QString::fromLatin1(kDatabase), false);
        bench::freshDatabase(QString::fromLatin1(kTablesDatabase), false);
        return 0;
    }
    const int count = argc > 1 ? std::max(0, std::atoi(argv[1])) : 5000;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 7;
    const int tables = argc > 3 ? std::max(0, std::atoi(argv[3])) : 20000;
    InitializeSharedUnit();
    InstallCallWaiter();
    bool met = true;
    if (count > 0)
        met = statementList(count, pairs) && met;
    if (tables > 0)
        met = tableAccessTab(tables, pairs) && met;
    return met ? 0 : 1;
}

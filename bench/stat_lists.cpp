// The statement statistics list over about 5,000 recorded statements of 1 to 4 KB, against
// psql running the same statement (its values written in) with the rows discarded. The two
// run in alternating pairs (program, psql, ...), psql in a session of its own that runs the
// statement once before the timed run. Goals: the list's reload (the statement, the rows
// into the list, the sort) within 2 times psql's time, medians of the same run; a click on
// the numeric header "実行回数" sorts the rows within 0.2 s. The longest stretch the event
// loop did not run during a reload is reported.
//
// Needs the sandbox server (set -a; . /tmp/vantor-pg-<port>/env; set +a). The database
// "vantor_bench_stats" (50 tables of 100 columns) is made on the first run and kept; the
// statistics of the sandbox are reset before the statements are recorded.
//   bench_stat_lists [statements [pairs]]   (defaults 5000 and 7)
#include "analysis/fsqlcatch.h"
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
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::env;
using bench::median;

const char *const kDatabase = "vantor_bench_stats";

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

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 7;
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    InstallCallWaiter();
    recordStatements(count);
    benchwin::MainWindow window(QString::fromLatin1(kDatabase));
    TfrmObject *conn = window.Conn;
    RegisterSQLCatch();
    TfrmSQLCatch *w = TfrmSQLCatch::ShowWindow(conn);
    if (!w)
        return 2;
    QApplication::setActiveWindow(&window.Main);
    w->cmbUser->setCurrentIndex(0); // every user
    QString sql = StatementListSQL(conn->DBVer());
    sql.replace(QStringLiteral(":datname"), QuoteLiteral(QString::fromLatin1(kDatabase)));
    sql.replace(QStringLiteral(":kensaku"), QuoteLiteral(StatementSearchPattern(QString())));
    sql.replace(QStringLiteral(":rolname"), QuoteLiteral(StatementUserPattern(AllUsersEntry())));
    std::vector<double> reloads, gaps, psqls, sorts;
    bench::EventGap gap;
    w->Reload(); // warm-up
    for (int i = 0; i < pairs; ++i) {
        gap.start();
        w->Reload();
        reloads.push_back(gap.elapsedMs());
        gaps.push_back(gap.stop());
        psqls.push_back(bench::psqlQueryLastMs(sql, 2, {QStringLiteral("-d"), QString::fromLatin1(kDatabase)}));
    }
    const int rows = w->lstTrace->topLevelItemCount();
    for (int i = 0; i < pairs; ++i) {
        QElapsedTimer t;
        t.start();
        w->lstTrace->ColumnClick(2);
        sorts.push_back(t.nsecsElapsed() / 1e6);
    }
    const double ratio = median(reloads) / std::max(0.001, median(psqls));
    std::printf("statement list, %d rows, %d pairs (program, psql)\n", rows, pairs);
    bench::printLoad();
    bench::printRange("reload (program)", reloads);
    bench::printRange("statement (psql)", psqls);
    bench::printRange("longest event-loop gap", gaps);
    bench::printRange("numeric header click", sorts);
    const bool inRatio = bench::printGoal("reload within 2 x psql", ratio <= 2.0);
    std::printf("  reload/psql %.2f\n", ratio);
    const bool sorted = bench::printGoal("numeric sort within 200 ms", median(sorts) <= 200);
    return inRatio && sorted ? 0 : 1;
}

// The index adviser on the sandbox server, beside psql in the same run (alternating pairs:
// program, psql, program, psql, …).
// 1. The full analysis (history off, checks, EXPLAIN ANALYZE, the catalog questions, the
//    proposals, both trees) of a four-table join with 30 condition tokens, against
//    `psql -X -c "EXPLAIN ANALYZE …"` of the statement. Goal: at most psql's median + 30 ms.
// 2. The test of a proposal on a 1,000,000-row table (ANALYZE, the plan before, CREATE INDEX
//    and the plan after, both rolled back), against psql running the same four statements in
//    one rolled-back transaction. Goal: within 1.1 times psql's median. hypopg's hypothetical
//    index with a plain EXPLAIN is timed beside it and the ratio reported.
// 3. Large input: the analysis of a statement of about 1 MB (a long IN list) and of one whose
//    plan has more than 10,000 lines, against psql running the same EXPLAIN ANALYZE from a
//    file. Goal: the event loop never stops for more than 100 ms (the window paints and takes
//    Esc), measured with a 5 ms timer and the call waiter installed as in the program; the
//    times are reported beside psql's.
// Needs the sandbox server (set -a; . /tmp/vantor-pg-<port>/env; set +a). The schema
// "vantor_bench_adviser" is made for the run and dropped at its end.
//   bench_index_adviser [rows [pairs]]   (defaults 1000000 and 5)
#include "bench_db.h"
#include "bench_window.h"
#include "event_gap.h"
#include "analysis/findexadviser.h"
#include "controls/kdmemo.h"
#include "core/kdcallwait.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::env;
using bench::median;

const QString kSchema = QStringLiteral("vantor_bench_adviser");

// psql's whole process for one run of `script` (-X, output discarded): time from start to exit
// and its processor time.
bench::TCost psqlCost(const QString &script)
{
    return bench::processCost(bench::clientProgram("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"),
                                                             QStringLiteral("/dev/null"), QStringLiteral("-c"), script});
}

// The same for a script too long for the command line (-f from a temporary file).
bench::TCost psqlFileCost(const QString &script)
{
    QTemporaryFile f;
    if (!f.open())
        return {};
    f.write(script.toUtf8());
    f.flush();
    return bench::processCost(bench::clientProgram("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"),
                                                             QStringLiteral("/dev/null"), QStringLiteral("-f"), f.fileName()});
}

// A goal of the program's time within psql's + `allowance` ms, on each clock (medians).
bool withinPlus(const char *goal, const bench::TPairTimes &t, double allowance)
{
    const double wall = median(t.Program), wallLimit = median(t.Peer) + allowance;
    const double cpu = median(t.ProgramCpu), cpuLimit = median(t.PeerCpu) + allowance;
    char w[64], c[64];
    std::snprintf(w, sizeof w, "%.0f ms (%.0f)", wall, wallLimit);
    std::snprintf(c, sizeof c, "%.0f ms (%.0f)", cpu, cpuLimit);
    const bool met = wall <= wallLimit && cpu <= cpuLimit;
    std::printf("goal: %s (wall %s, cpu %s): %s\n", goal, w, c, met ? "met" : "missed");
    bench::goals().judged(goal, "psql -c EXPLAIN ANALYZE", int(t.Program.size()), w, wall <= wallLimit, c, cpu <= cpuLimit);
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const int pairs = argc > 2 ? std::max(7, std::atoi(argv[2])) : 7;
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    InstallCallWaiter();
    db::Connection setup;
    bench::setParams(setup, env("PGDATABASE"));
    setup.open();
    setup.execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kSchema));
    setup.execute(QStringLiteral("CREATE SCHEMA %1").arg(kSchema));
    for (const char *t : {"a", "b", "c", "d"})
        setup.execute(QStringLiteral("CREATE TABLE %1.%2 AS SELECT g AS id, g %% 97 AS x, g %% 13 AS y, g %% 7 AS z, 'v' || g AS w "
                                     "FROM generate_series(1, 20000) g")
                          .arg(kSchema, QLatin1String(t)).replace(QStringLiteral("%%"), QStringLiteral("%")));
    setup.execute(QStringLiteral("CREATE TABLE %1.big AS SELECT g AS id, g %% 100000 AS k, md5(g::text) AS s FROM generate_series(1, %2) g")
                      .arg(kSchema).arg(rows).replace(QStringLiteral("%%"), QStringLiteral("%")));
    setup.execute(QStringLiteral("ANALYZE %1.big").arg(kSchema));
    setup.execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS hypopg"));

    // 30 condition tokens over the four tables.
    const QString join = QStringLiteral(
        "SELECT a.id FROM %1.a a, %1.b b, %1.c c, %1.d d WHERE a.id = b.id AND b.id = c.id AND c.id = d.id "
        "AND a.x = 5 AND b.y = 3 AND c.z = 2 AND d.w = 'v9' AND a.y < 4").arg(kSchema);
    const QString test = QStringLiteral("SELECT * FROM %1.big WHERE k = 4242").arg(kSchema);
    int result = 0;
    {
        benchwin::MainWindow window(env("PGDATABASE"));
        TkdOption::Global().SQLBuf = 0;
        auto previous = SetMessageBoxHook([](MessageBoxRequest &) { return IDYES; });
        TfrmIndexAdviser *w = TfrmIndexAdviser::ShowWindow(window.Conn);
        QApplication::setActiveWindow(&window.Main);
        QCoreApplication::processEvents();

        w->txtSQL->setText(join);
        w->actExecExecute(); // warm-up
        const bench::TPairTimes analysis = bench::alternate(
            pairs,
            [&] {
                w->txtSQL->setText(join);
                bench::TStopwatch t;
                w->actExecExecute();
                return t.cost();
            },
            [&] { return psqlCost(QStringLiteral("EXPLAIN ANALYZE ") + join); });
        std::printf("Index adviser: analysis of a four-table join, 30 condition tokens (load %s)\n", qPrintable(bench::loadAverage()));
        bench::printPairs("the analysis against psql's EXPLAIN ANALYZE", analysis, "program", "psql");
        const bool met1 = withinPlus("the analysis within psql's EXPLAIN ANALYZE + 30 ms", analysis, 30.0);

        // The test of the first proposal on the big table.
        w->txtSQL->setText(test);
        w->actExecExecute();
        QTreeWidgetItem *table = w->lstNewIndex->topLevelItem(0);
        if (!table || !table->childCount()) {
            std::printf("no proposal for the big table\n");
            return 1;
        }
        const QString columns = table->child(0)->text(2);
        const QString name = table->child(0)->text(0);
        std::vector<double> hypo;
        const bench::TPairTimes proposal = bench::alternate(
            pairs,
            [&] {
                w->lstNewIndex->setFocus();
                w->lstNewIndex->setCurrentItem(w->lstNewIndex->topLevelItem(0)->child(0));
                bench::TStopwatch t;
                w->actTestExecute();
                return t.cost();
            },
            [&] {
                const bench::TCost c = psqlCost(
                    QStringLiteral("ANALYZE %1.big; BEGIN; EXPLAIN ANALYZE %2; CREATE INDEX \"%3\" ON %1.big(%4); "
                                   "EXPLAIN ANALYZE %2; ROLLBACK;")
                        .arg(kSchema, test, name, columns));
                hypo.push_back(psqlCost(QStringLiteral("SELECT hypopg_create_index('CREATE INDEX ON %1.big(%2)'); EXPLAIN %3; "
                                                       "SELECT hypopg_reset();")
                                            .arg(kSchema, columns, test))
                                   .Wall);
                return c;
            });
        std::printf("Index adviser: test of a proposal on %d rows (load %s)\n", rows, qPrintable(bench::loadAverage()));
        const bench::TRatios r2 = bench::printPairs("the test against psql running the same statements", proposal, "program", "psql");
        bench::printRange("hypopg + EXPLAIN", hypo);
        std::printf("  test / hypopg ratio %.1f (printed, not judged)\n", median(proposal.Program) / median(hypo));
        const bool met2 = bench::printGoalAt("the test of a proposal within 1.1 x psql", r2, 1.1, "psql -c, the same statements");

        // Large input. Without JIT and sequential scans, as a user tuning such a statement
        // would run it: compiling a plan of this size takes the server many seconds.
        setup.execute(QStringLiteral("CREATE TABLE %1.e (id int PRIMARY KEY, grade int, dept int, note text)").arg(kSchema));
        setup.execute(QStringLiteral("INSERT INTO %1.e SELECT g, g %% 7, g %% 50, 'x' FROM generate_series(1, 5000) g")
                          .arg(kSchema).replace(QStringLiteral("%%"), QStringLiteral("%")));
        setup.execute(QStringLiteral("CREATE INDEX e_dept ON %1.e (dept)").arg(kSchema));
        setup.execute(QStringLiteral("ANALYZE %1.e").arg(kSchema));
        QString values;
        for (int i = 0; values.size() < 1024 * 1024; ++i)
            values += QStringLiteral("'v%1', ").arg(i, 7, 10, QLatin1Char('0'));
        const QString megabyte = QStringLiteral("SELECT * FROM %1.e WHERE dept = 3 AND note IN (%2'x')").arg(kSchema, values);
        QStringList items;
        for (int i = 1; i <= 1600; ++i)
            items << QStringLiteral("(SELECT count(*) FROM %1.e a JOIN %1.e b ON b.id = a.id WHERE a.id = %2) AS c%2").arg(kSchema).arg(i);
        const QString longPlan = QStringLiteral("SELECT ") + items.join(QStringLiteral(",\n"))
                                 + QStringLiteral("\nFROM %1.e WHERE note = 'q'").arg(kSchema);
        const QString settings = QStringLiteral("SET jit = off; SET enable_seqscan = off; ");
        window.Conn->dbsMain()->execute(QStringLiteral("SET jit = off"));
        window.Conn->dbsMain()->execute(QStringLiteral("SET enable_seqscan = off"));
        bool met3 = true;
        for (const auto &[label, sql] : {std::pair{"statement of 1 MB", megabyte}, std::pair{"plan of 14,000 lines", longPlan}}) {
            std::vector<double> gaps;
            const bench::TPairTimes large = bench::alternate(
                pairs,
                [&] {
                    // The editor lays out and paints the new text first, as it would after the
                    // user pasted it; the analysis is measured from the press of 解析.
                    w->txtSQL->setText(sql);
                    w->repaint();
                    QCoreApplication::processEvents();
                    bench::EventGap gap;
                    bench::TStopwatch t;
                    gap.start();
                    w->actExecExecute();
                    gaps.push_back(gap.stop());
                    return t.cost();
                },
                [&] { return psqlFileCost(settings + QStringLiteral("EXPLAIN ANALYZE ") + sql + QStringLiteral(";\n")); });
            std::printf("Index adviser: analysis of a %s (load %s)\n", label, qPrintable(bench::loadAverage()));
            bench::printPairs("the analysis against psql's EXPLAIN ANALYZE -f (printed, not judged)", large, "program", "psql");
            bench::printRange("longest event-loop gap", gaps);
            char goal[96];
            std::snprintf(goal, sizeof goal, "%s: no event-loop gap over 100 ms", label);
            met3 = bench::printGoal(goal, *std::max_element(gaps.begin(), gaps.end()) <= 100.0) && met3;
        }
        result = met1 && met2 && met3 ? 0 : 1;
        SetMessageBoxHook(previous);
        w->CloseWindow();
        QCoreApplication::processEvents();
    }
    setup.execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(kSchema));
    return result;
}

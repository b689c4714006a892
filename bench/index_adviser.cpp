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

// psql's wall time for one run of `script` (-X, output discarded), from start to exit.
double psqlMs(const QString &script)
{
    QElapsedTimer t;
    const QString peer = bench::clientProgram("psql");
    t.start();
    QProcess p;
    p.start(peer, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                     QStringLiteral("-c"), script});
    p.waitForFinished(-1);
    return bench::ms(t);
}

// The same for a script too long for the command line (-f from a temporary file).
double psqlFileMs(const QString &script)
{
    QTemporaryFile f;
    if (!f.open())
        return 0;
    f.write(script.toUtf8());
    f.flush();
    QElapsedTimer t;
    const QString peer1 = bench::clientProgram("psql");
    t.start();
    QProcess p;
    p.start(peer1, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                     QStringLiteral("-f"), f.fileName()});
    p.waitForFinished(-1);
    return bench::ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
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

        std::vector<double> prog, psql;
        w->txtSQL->setText(join);
        w->actExecExecute(); // warm-up
        for (int i = 0; i < pairs; ++i) {
            w->txtSQL->setText(join);
            QElapsedTimer t;
            t.start();
            w->actExecExecute();
            prog.push_back(bench::ms(t));
            psql.push_back(psqlMs(QStringLiteral("EXPLAIN ANALYZE ") + join));
        }
        std::printf("Index adviser: analysis of a four-table join, 30 condition tokens (load %s)\n", qPrintable(bench::loadAverage()));
        bench::printRange("program", prog);
        bench::printRange("psql EXPLAIN ANALYZE", psql);
        const bool met1 = median(prog) <= median(psql) + 30.0;
        std::printf("  goal: program <= psql + 30 ms: %s\n", met1 ? "met" : "missed");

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
        std::vector<double> tprog, tpsql, hypo;
        for (int i = 0; i < pairs; ++i) {
            w->lstNewIndex->setFocus();
            w->lstNewIndex->setCurrentItem(w->lstNewIndex->topLevelItem(0)->child(0));
            QElapsedTimer t;
            t.start();
            w->actTestExecute();
            tprog.push_back(bench::ms(t));
            tpsql.push_back(psqlMs(QStringLiteral("ANALYZE %1.big; BEGIN; EXPLAIN ANALYZE %2; CREATE INDEX \"%3\" ON %1.big(%4); "
                                                  "EXPLAIN ANALYZE %2; ROLLBACK;")
                                       .arg(kSchema, test, name, columns)));
            hypo.push_back(psqlMs(QStringLiteral("SELECT hypopg_create_index('CREATE INDEX ON %1.big(%2)'); EXPLAIN %3; SELECT hypopg_reset();")
                                      .arg(kSchema, columns, test)));
        }
        std::printf("Index adviser: test of a proposal on %d rows (load %s)\n", rows, qPrintable(bench::loadAverage()));
        bench::printRange("program", tprog);
        bench::printRange("psql, same statements", tpsql);
        bench::printRange("hypopg + EXPLAIN", hypo);
        const bool met2 = median(tprog) <= 1.1 * median(tpsql);
        std::printf("  goal: program <= 1.1 x psql: %s (ratio %.2f); test / hypopg ratio %.1f\n", met2 ? "met" : "missed",
                    median(tprog) / median(tpsql), median(tprog) / median(hypo));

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
            std::vector<double> lprog, lpsql, gaps;
            for (int i = 0; i < pairs; ++i) {
                // The editor lays out and paints the new text first, as it would after the
                // user pasted it; the analysis is measured from the press of 解析.
                w->txtSQL->setText(sql);
                w->repaint();
                QCoreApplication::processEvents();
                bench::EventGap gap;
                QElapsedTimer t;
                t.start();
                gap.start();
                w->actExecExecute();
                gaps.push_back(gap.stop());
                lprog.push_back(bench::ms(t));
                lpsql.push_back(psqlFileMs(settings + QStringLiteral("EXPLAIN ANALYZE ") + sql + QStringLiteral(";\n")));
            }
            std::printf("Index adviser: analysis of a %s (load %s)\n", label, qPrintable(bench::loadAverage()));
            bench::printRange("program", lprog);
            bench::printRange("psql EXPLAIN ANALYZE -f", lpsql);
            bench::printRange("longest event-loop gap", gaps);
            const bool met = *std::max_element(gaps.begin(), gaps.end()) <= 100.0;
            std::printf("  goal: no event-loop gap over 100 ms: %s; program / psql %.2f\n", met ? "met" : "missed",
                        median(lprog) / median(lpsql));
            met3 = met3 && met;
        }
        result = met1 && met2 && met3 ? 0 : 1;
        SetMessageBoxHook(previous);
        w->CloseWindow();
        QCoreApplication::processEvents();
    }
    setup.execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(kSchema));
    return result;
}

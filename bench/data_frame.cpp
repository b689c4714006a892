// The data frame and the plan frame beside the data-access layer alone (and a plain loop over
// the same data set for the copy), in alternating pairs. Each measurement runs in a child
// process (offscreen) so its time and peak memory are its own:
// - 1,000,000 x 10 rows opened: the frame's first rows painted against the layer's open;
// - the same scrolled to the last row: peak memory of the frame against the layer's;
// - copy of 100,000 and 200,000 rows: the frame's result text against a plain loop over the
//   same data set;
// - the plan of a UNION ALL of 2,000 filtered scans: the plan frame against reading the
//   plan's rows through the layer.
// Prints every pair's figures and ratio, the medians and the goals: first rows painted within
// 100 ms (median), peak memory within 1.3 x the layer's, the copy of 100,000 rows within
// 1.5 x the plain loop, the copy of 200,000 rows within 2.2 x the frame's own copy of 100,000
// (medians), the plan within 2 x the layer (median ratios).
//
//   bench_data_frame [pairs]    fills the table and runs every measurement (default 9 pairs)
//   bench_data_frame --child MODE [N]
//
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "controls/kdcomctrls.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "core/kdsub_start.h"
#include "frames/data_frame.h"
#include "frames/plan_frame.h"
#include "frames/data_frame_sql.h"
#include "platform/db/dbquery.h"

#include "bench_db.h"
#include "frame_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const Big = "vantor_bench_frame";

using bench::ms;
using bench::peakKb;

QString planSql()
{
    QString sql;
    for (int i = 0; i < 2000; ++i)
        sql += QStringLiteral("%1SELECT id FROM %2 WHERE id = %3 AND big > 5")
                   .arg(i ? QStringLiteral(" UNION ALL ") : QString())
                   .arg(QLatin1String(Big))
                   .arg(i);
    return sql;
}

int child(int argc, char **argv, const std::string &mode, long n)
{
    QApplication app(argc, argv);
    InitializeSharedUnit();
    db::Connection conn;
    conn.open();
    bench::TStopwatch t; // wall clock and this process's processor time
    const QString all = QStringLiteral("SELECT * FROM %1").arg(QLatin1String(Big));
    const QString some = QStringLiteral("SELECT * FROM %1 WHERE id <= %2").arg(QLatin1String(Big)).arg(n);
    if (mode == "layer-open" || mode == "layer-last") {
        db::Query q(&conn);
        q.setSql(all);
        t.start();
        q.open();
        const bench::TCost first = t.cost();
        if (mode == "layer-last")
            q.last();
        bench::figure("first", first);
        bench::figure("total", t.cost());
        bench::figure("peak", double(peakKb()));
    } else if (mode == "frame-open" || mode == "frame-last") {
        bench::TFrameHost window(conn);
        t.start();
        window.Open(all);
        const bench::TCost first = t.cost();
        if (mode == "frame-last") {
            window.Frame->MoveTo(3);
            app.processEvents();
            window.Host.repaint();
        }
        bench::figure("first", first);
        bench::figure("total", t.cost());
        bench::figure("peak", double(peakKb()));
    } else if (mode == "copy-plain" || mode == "copy-frame") {
        QWidget host;
        auto *f = new TfraData(&host);
        f->SetConnection(&conn);
        f->SetSQL(some);
        f->Prepare();
        f->Open();
        db::DataSet *ds = f->qryData();
        t.start();
        qsizetype size = 0;
        if (mode == "copy-plain") {
            ds->fetchAll();
            QString out;
            for (int r = 0; r < ds->fetchedCount(); ++r) {
                for (int c = 0; c < ds->fieldCount(); ++c) {
                    if (c)
                        out += u'\t';
                    out += KdClipboardValue(ds->displayText(r, c), ds->isNull(r, c));
                }
                out += QStringLiteral("\r\n");
            }
            size = out.size();
        } else {
            size = f->ResultText(false, false).size();
        }
        bench::figure("total", t.cost());
        bench::figure("chars", double(size));
    } else if (mode == "plan-layer" || mode == "plan-frame") {
        const QString sql = planSql();
        t.start();
        int lines = 0;
        if (mode == "plan-layer") {
            db::Query q(&conn);
            q.setSql(QStringLiteral(" EXPLAIN (FORMAT TEXT) ") + sql);
            q.open();
            QStringList rows;
            while (!q.eof()) {
                rows << q.field(0).asString();
                q.next();
            }
            lines = int(rows.size());
        } else {
            TfraExplan f;
            f.SetConnection(&conn);
            f.SetSQL(sql);
            f.ShowPlan();
            lines = f.lstPlan()->topLevelItemCount();
        }
        bench::figure("total", t.cost());
        bench::figure("lines", lines);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2], argc > 3 ? std::atol(argv[3]) : 0);
    {
        QCoreApplication app(argc, argv);
        db::Connection conn;
        conn.open();
        conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE UNLOGGED TABLE %1 AS SELECT g AS id, "
                                    "g::int8 * 7919 AS big, g * 0.5::float8 AS f, (g %% 100000)::numeric(12,2) AS amount, "
                                    "'name-' || g AS name, DATE '2020-01-01' + (g %% 3650) AS day, "
                                    "TIMESTAMP '2020-01-01' + g * INTERVAL '1 second' AS at, (g %% 2 = 0) AS flag, "
                                    "md5(g::text) AS hash, E'a\\tb' AS tabbed FROM generate_series(1, 1000000) g; "
                                    "CREATE INDEX ON %1 (id); ANALYZE %1")
                         .arg(QLatin1String(Big))
                         .replace(QStringLiteral("%%"), QStringLiteral("%")));
    }
    const char *self = argv[0];
    const int pairs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 9;
    bench::printLoad();
    // Each side's figure of a mode, per pair.
    // Times come with the processor time of the same stretch of the child's work.
    auto pairsOf = [&](const char *program, const char *peer, const char *figure, long n = 0) {
        auto side = [&](const char *mode) {
            auto f = bench::childFigures(self, mode, n);
            return bench::costFigure(f, figure);
        };
        return bench::alternate(pairs, [&] { return side(program); }, [&] { return side(peer); });
    };
    const bench::TPairTimes open = pairsOf("frame-open", "layer-open", "first");
    bench::TPairTimes last = pairsOf("frame-last", "layer-last", "peak");
    last.ProgramCpu.clear(); // memory: no processor time
    last.PeerCpu.clear();
    const bench::TPairTimes copy1 = pairsOf("copy-frame", "copy-plain", "total", 100000);
    const bench::TPairTimes copy2 = pairsOf("copy-frame", "copy-plain", "total", 200000);
    const bench::TPairTimes plan = pairsOf("plan-frame", "plan-layer", "total");
    bench::printLoad();
    bench::printPairs("1,000,000 x 10, no row limit: first rows (frame: painted)", open, "frame", "layer");
    const bench::TRatios memory = bench::printPairs("the same scrolled to the last row: peak memory", last, "frame", "layer", "kB");
    const bench::TRatios copy = bench::printPairs("copy of 100,000 x 10 rows (fetch included)", copy1, "frame", "plain loop");
    bench::printPairs("copy of 200,000 x 10 rows", copy2, "frame", "plain loop");
    const bench::TRatios plans = bench::printPairs("plan of a UNION ALL of 2,000 filtered scans", plan, "plan frame", "layer");
    const double first = bench::median(open.Program), firstCpu = bench::median(open.ProgramCpu);
    const bench::TRatios growth{bench::median(copy2.Program) / std::max(1e-9, bench::median(copy1.Program)),
                                bench::median(copy2.ProgramCpu) / std::max(1e-9, bench::median(copy1.ProgramCpu)), pairs};
    std::printf("copy of 200,000 rows / copy of 100,000 rows (frame, medians): %.2f (cpu %.2f); plain loop %.2f\n", growth.Wall,
                growth.Cpu, bench::median(copy2.Peer) / std::max(1e-9, bench::median(copy1.Peer)));
    bool met = bench::printGoalFigure("first rows painted within 100 ms", pairs, first, 100, firstCpu, 100);
    met = bench::printGoalAt("peak memory after the last row within 1.3 x the layer", memory, 1.3, "the layer") && met;
    met = bench::printGoalAt("copy of 100,000 rows within 1.5 x the plain loop", copy, 1.5, "a plain loop, same data set") && met;
    met = bench::printGoalAt("copy of 200,000 rows within 2.2 x the copy of 100,000", growth, 2.2, "its own copy of 100,000") && met;
    met = bench::printGoalAt("the plan within 2 x reading its rows through the layer", plans, 2, "the layer") && met;
    return met ? 0 : 1;
}

// The dependency matrix's "OBJECT＼被参照" page over 500 selected tables, each used by two
// views and two functions. Goals: at most 4 statements per selected object (counted by the
// statement observer); the build within 1.5 times the same statements sent in a plain libpq
// loop (the statements and values the window sent, recorded and replayed, every row read),
// measured in alternating pairs; and 200,000 marks into 2,000 columns (the model alone) under
// 0.5 s.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The database "vantor_bench_matrix" is
// created on the first run and kept for the next.
//   bench_matrix_build [tables] [pairs]
#include "bench_conn.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "editors/matrix_window.h"

#include <QAction>

#include <cstdio>
#include <libpq-fe.h>

namespace {

const char *kDatabase = "vantor_bench_matrix";

using bench::env;
using bench::scalar;
using bench::setParams;

void prepareDatabase(int tables)
{
    db::Connection c;
    bench::openBenchDatabase(c, QString::fromLatin1(kDatabase));
    c.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS mx"));
    const int have = scalar(c, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'mx'::regnamespace AND relkind = 'r'")).toInt();
    if (have >= tables)
        return;
    std::fprintf(stderr, "creating %d tables with their views and functions...\n", tables - have);
    c.startTransaction();
    for (int i = have; i < tables; ++i) {
        c.execute(QStringLiteral("CREATE TABLE mx.t%1 (id int4 PRIMARY KEY, v text)").arg(i));
        for (int k = 0; k < 2; ++k) {
            c.execute(QStringLiteral("CREATE VIEW mx.v%1_%2 AS SELECT id, v FROM mx.t%1 WHERE id > %2").arg(i).arg(k));
            c.execute(QStringLiteral("CREATE FUNCTION mx.f%1_%2(a int4, b text) RETURNS bigint LANGUAGE sql BEGIN ATOMIC "
                                     "SELECT count(*) FROM mx.t%1 WHERE id = a AND v = b; END").arg(i).arg(k));
        }
    }
    c.commit();
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const int tables = argc > 1 ? std::atoi(argv[1]) : 500;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
    InitializeSharedUnit();
    prepareDatabase(tables);

    bench::BenchConn conn{QString::fromLatin1(kDatabase)};
    conn.Selection = bench::TableSelection(QStringLiteral("mx"), tables);
    qint64 statements = 0;
    conn.Db.setStatementObserver([&](const QString &) { ++statements; });
    conn.Record = true;
    TfrmMatrix *m = TkdToolWindow::Open<TfrmMatrix>(&conn);
    conn.Record = false;
    conn.Db.setStatementObserver({});
    const int rows = m->Model()->rowCount(), columns = m->Model()->columnCount(), marks = m->Model()->MarkCount();
    const QList<QPair<QByteArray, QList<QByteArray>>> recorded = bench::Replayable(conn.Recorded);

    PGconn *pg = bench::peerConnection(kDatabase);
    if (!pg)
        return 2;
    const qint64 trips0 = conn.Db.roundTrips();
    m->actRefresh->trigger();
    const qint64 trips = conn.Db.roundTrips() - trips0;
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            bench::TStopwatch e;
            m->actRefresh->trigger();
            return e.cost();
        },
        [&] { return bench::Replay(pg, recorded); });
    PQfinish(pg);

    // The model alone: 200,000 marks into 2,000 columns that arrive out of key order.
    std::vector<double> markTimes, markCpu;
    for (int run = 0; run < pairs; ++run) {
        bench::TStopwatch e;
        TMatrixModel model;
        for (int r = 0; r < 100; ++r) {
            const int row = model.AppendRow(QString::number(r), QStringLiteral("s"), 45);
            for (int k = 0; k < 2000; ++k) {
                const int c = (k * 7919) % 2000;
                model.SetMark(row, model.FindOrInsertColumn(QStringLiteral("s"), QStringLiteral("obj%1").arg(c), 47), QChar(0x25CB));
            }
        }
        markTimes.push_back(e.wallMs());
        markCpu.push_back(e.cpuMs());
    }

    std::printf("matrix: %d rows, %d columns, %d marks; %lld statements for %d objects (%.2f per object), %lld round trips per build\n",
                rows, columns, marks, statements, tables, double(statements) / tables, trips);
    bench::printLoad();
    const bench::TRatios ratio =
        bench::printPairs("build of the page against the same statements over plain libpq", t, "program", "libpq loop");
    bench::printTimes("model: 200,000 marks into 2,000 columns", markTimes);
    bench::printTimes("  its processor time", markCpu);
    bool ok = bench::printGoal("at most 4 statements per object", statements <= 4 * tables);
    ok = bench::printGoalAt("build within 1.5 x the plain libpq loop", ratio, 1.5, "the same statements over libpq") && ok;
    ok = bench::printGoalFigure("200,000 marks under 500 ms", pairs, bench::median(markTimes), 500, bench::median(markCpu), 500)
         && ok;
    delete m;
    return ok ? 0 : 1;
}

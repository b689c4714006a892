// A grantee click in the privilege window over 500 selected tables whose access lists name
// several roles. Goals: the click sends no statement (the window computes the line states
// from the lists it read when it became active) and takes under 50 ms. The peer is the
// same click done by reading every table's list again, one statement per table over plain
// libpq (what a window without the lists at hand pays per click); program and peer run in
// alternating pairs.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The database "vantor_bench_grant" and the
// roles bench_grant_a / bench_grant_b are created on the first run and kept for the next.
//   bench_grant_click [tables] [pairs]
#include "bench_conn.h"
#include "browser/grantscript.h"
#include "controls/kdchklst.h"
#include "controls/kdcomctrls.h"
#include "core/kdsub_start.h"
#include "editors/grant_window.h"

#include <QTreeWidget>
#include <cstdio>
#include <libpq-fe.h>

namespace {

const char *kDatabase = "vantor_bench_grant";
const QStringList kRoles = {QStringLiteral("bench_grant_a"), QStringLiteral("bench_grant_b")};

using bench::env;
using bench::scalar;

// The benchmark's connection window, with the grantee lists the window fills itself with.
class GrantConn : public bench::BenchConn
{
public:
    using BenchConn::BenchConn;
    void GetUser(QStringList &list, bool addPublic) override
    {
        list = {env("PGUSER")};
        if (addPublic)
            list << QStringLiteral("public");
    }
    void GetRole(QStringList &list) override { list = kRoles; }
};

void prepareDatabase(int tables)
{
    db::Connection c;
    bench::openBenchDatabase(c, QString::fromLatin1(kDatabase));
    for (const QString &r : kRoles)
        c.execute(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN CREATE ROLE %1; END IF; END$$").arg(r));
    c.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS gc"));
    const int have = scalar(c, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'gc'::regnamespace AND relkind = 'r'")).toInt();
    if (have >= tables)
        return;
    std::fprintf(stderr, "creating %d tables with their privileges...\n", tables - have);
    c.startTransaction();
    for (int i = have; i < tables; ++i) {
        c.execute(QStringLiteral("CREATE TABLE gc.t%1 (id int4)").arg(i));
        c.execute(QStringLiteral("GRANT SELECT ON gc.t%1 TO bench_grant_a%2").arg(i).arg(i % 3 == 0 ? " WITH GRANT OPTION" : ""));
        if (i % 2 == 0)
            c.execute(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON gc.t%1 TO bench_grant_b").arg(i));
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
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 7;
    InitializeSharedUnit();
    prepareDatabase(tables);

    GrantConn conn{QString::fromLatin1(kDatabase)};
    conn.Selection = bench::TableSelection(QStringLiteral("gc"), tables);
    TfrmGrant *g = TkdToolWindow::Open<TfrmGrant>(&conn);
    if (!g)
        return 2;
    g->Retarget(); // what activation does
    QList<QTreeWidgetItem *> grantees;
    for (const QString &r : kRoles)
        grantees << g->lstUser->findItems(r, Qt::MatchExactly, 0).value(0);
    if (grantees.contains(nullptr))
        return 2;

    PGconn *pg = bench::peerConnection(kDatabase);
    if (!pg)
        return 2;
    QString sql = GrantObjectSQL(45, conn.DBVer());
    sql.replace(QStringLiteral(":SCHEMA"), QStringLiteral("$1")).replace(QStringLiteral(":OBJNAME"), QStringLiteral("$2"));
    const QByteArray peerSql = sql.toUtf8();

    qint64 statements = 0;
    conn.Db.setStatementObserver([&](const QString &) { ++statements; });
    int click = 0;
    int checkedA = 0;
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            // the other grantee each time, as a user clicks from one to the next
            QTreeWidgetItem *item = grantees.at(click++ % 2);
            bench::TStopwatch e;
            g->lstUser->setCurrentItem(item);
            const bench::TCost took = e.cost();
            if (g->Grantee() == kRoles.first() && g->chkGrant->CheckedL(4))
                ++checkedA;
            return took;
        },
        [&] {
            bench::TStopwatch e;
            qint64 bytes = 0;
            for (int i = 0; i < tables; ++i) {
                const QByteArray name = QStringLiteral("t%1").arg(i).toUtf8();
                const char *values[2] = {"gc", name.constData()};
                PGresult *r = PQexecParams(pg, peerSql.constData(), 2, nullptr, values, nullptr, nullptr, 0);
                if (PQresultStatus(r) != PGRES_TUPLES_OK)
                    std::fprintf(stderr, "peer: %s\n", PQresultErrorMessage(r));
                for (int row = 0; row < PQntuples(r); ++row)
                    bytes += QString::fromUtf8(PQgetvalue(r, row, 4), PQgetlength(r, row, 4)).size();
                PQclear(r);
            }
            if (bytes < 0)
                std::fprintf(stderr, "?\n");
            return e.cost();
        });
    conn.Db.setStatementObserver({});
    PQfinish(pg);

    std::printf("grantee clicks over %d tables: %lld statements sent by %d clicks; %s holds SELECT on all: %s\n", tables,
                statements, pairs, qPrintable(kRoles.first()), checkedA > 0 ? "yes" : "no");
    bench::printLoad();
    bench::printPairs("a grantee click against every list read again over plain libpq", t, "click", "libpq");
    bool ok = bench::printGoal("a click sends no statement", statements == 0);
    ok = bench::printGoalFigure("a click under 50 ms", pairs, bench::median(t.Program), 50, bench::median(t.ProgramCpu), 50) && ok;
    delete g;
    return ok ? 0 : 1;
}

// The object privilege list of the user editor for a login role holding privileges on
// 10,000 (or any number of) objects: tables (two privileges each, one with the grant
// option), with every tenth object a function instead, against the same catalog statement
// run by psql inside one psql session (`\timing`, the statement alone). Goal: the fill
// (statement, lines, list) within 1.5 times psql's time, so the window opens without a
// freeze. Medians of five runs.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The schema "vantor_bench_op" and the role
// "vantor_bench_op_user" are made for the run and dropped at its end.
//   bench_role_objpriv_fill [objects]   (default 10000)
#include "app/fmain.h"
#include "bench_db.h"
#include "bench_window.h"
#include "browser/fobject.h"
#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"
#include "editors/editor_table.h"
#include "editors/role_editor.h"
#include "editors/role_objpriv.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::env;

const char *const kRole = "vantor_bench_op_user";

void objects(int count, bool create)
{
    db::Connection c;
    bench::setParams(c, env("PGDATABASE"));
    c.open();
    c.execute(QStringLiteral("DROP SCHEMA IF EXISTS vantor_bench_op CASCADE"));
    c.execute(QStringLiteral("DROP ROLE IF EXISTS %1").arg(QLatin1String(kRole)));
    if (!create)
        return;
    c.execute(QStringLiteral("CREATE ROLE %1 LOGIN").arg(QLatin1String(kRole)));
    c.execute(QStringLiteral("CREATE SCHEMA vantor_bench_op"));
    c.execute(QStringLiteral(
                  "DO $$BEGIN FOR i IN 1..%1 LOOP "
                  "IF i % 10 = 0 THEN "
                  "EXECUTE format('CREATE FUNCTION vantor_bench_op.f%s(int, text) RETURNS int LANGUAGE sql AS ''SELECT 1''', i); "
                  "EXECUTE format('GRANT EXECUTE ON FUNCTION vantor_bench_op.f%s(int, text) TO vantor_bench_op_user', i); "
                  "ELSE "
                  "EXECUTE format('CREATE TABLE vantor_bench_op.t%s (a int)', i); "
                  "EXECUTE format('GRANT SELECT ON vantor_bench_op.t%s TO vantor_bench_op_user WITH GRANT OPTION', i); "
                  "EXECUTE format('GRANT INSERT ON vantor_bench_op.t%s TO vantor_bench_op_user', i); "
                  "END IF; END LOOP; END$$")
                  .arg(count));
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    objects(count, true);
    int result = 1;
    {
        benchwin::MainWindow window(env("PGDATABASE"));
        TfrmObject *conn = window.Conn;
        QElapsedTimer open;
        open.start();
        auto *w = qobject_cast<TfrmUser *>(conn->OpenObject(2, QString(), QLatin1String(kRole)));
        const double openMs = bench::ms(open);
        if (!w) {
            std::fprintf(stderr, "the user editor did not open\n");
        } else {
            bench::printLoad();
            const int pairs = 7;
            const QString sql =
                ObjectPrivilegeSQL(conn->DBVer(), true).replace(QStringLiteral(":UNAME"), QuoteLiteral(QLatin1String(kRole)));
            // The fill against psql's second run of the statement in its session, in turns.
            const bench::TPairTimes t = bench::alternate(
                pairs,
                [&] {
                    bench::TStopwatch sw;
                    w->ShowObjectGrant();
                    return sw.cost();
                },
                [&] { return bench::psqlQueryLastCost(sql, 2); });
            std::printf("%d objects, %d lines: window opened in %.0f ms\n", count, w->lstObj->count(), openMs);
            const bench::TRatios ratio = bench::printPairs("the privilege list's fill against psql's second run of its statement",
                                                           t, "fill", "psql");
            bool met = bench::printGoalAt("the object privileges' fill within 1.5 x psql", ratio, 1.5, "psql, 2nd run");
            met = bench::printGoal("every object listed", w->lstObj->count() >= count) && met;
            result = met ? 0 : 1;
            bench::printLoad();
            w->SetModified(false);
        }
    }
    objects(count, false);
    return result;
}

// Dropping selected tables from the connection window's object list against psql running the
// same DROP statements from a file: N tables (default 1,000) in a scratch schema, the window's
// drop command with its confirmation answered, then psql -f on a fresh copy, in alternating
// pairs (the tables made anew before each side). Prints every pair's times and ratio, the
// median ratio and the goal: the window takes at most 1.5 times as long as psql (median of
// the pairs' ratios), and every selected table is gone after the command.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a), under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_object_drop [tables [pairs]]   (default 1000 tables, 9 pairs)
#include "bench_db.h"
#include "bench_window.h"
#include "browser/fobject.h"
#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 9;
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    LoadSettings();
    TkdOption::Global().UpdateToCommit = true;
    TkdOption::Global().ShowLevel1 = false;
    SetMessageBoxHook([](MessageBoxRequest &r) {
        if (r.kind != MessageBoxRequest::Kind::CheckMessage)
            std::printf("message: %s\n", qPrintable(r.text.left(200)));
        return r.kind == MessageBoxRequest::Kind::CheckMessage ? IDYES : IDOK;
    });
    const QString database = benchwin::database();

    TfrmObject *form = benchwin::open(QStringLiteral("bench_drop"));
    auto create = [&] {
        form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_drop CASCADE"));
        form->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_drop"));
        QStringList sql;
        for (int i = 0; i < count; ++i)
            sql << QStringLiteral("CREATE TABLE bench_drop.t%1 (i int, t text)").arg(i) << QStringLiteral(";");
        form->ExecuteSQL(sql, false);
    };
    QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/drop.sql"));
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < count; ++i) {
        TListObject o;
        o.Type = 45;
        o.Schema = QStringLiteral("bench_drop");
        o.Name = QStringLiteral("t%1").arg(i);
        file.write((DropStatement(o, false) + QStringLiteral(";\n")).toUtf8());
    }
    file.close();

    bench::printLoad();
    bool allGone = true;
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            create();
            if (!benchwin::selectAllTables(form, QStringLiteral("bench_drop")))
                return bench::TCost{0.0, 0.0};
            bench::TStopwatch timer;
            form->actDeleteExecute();
            const bench::TCost took = timer.cost();
            allGone = allGone && form->ObjectCount() == 0
                      && bench::scalar(*form->dbsMain(), QStringLiteral("SELECT count(*) FROM pg_class WHERE "
                                                                        "relnamespace = 'bench_drop'::regnamespace"))
                             == QStringLiteral("0");
            return took;
        },
        [&] {
            create();
            return bench::psqlProcess({QStringLiteral("-d"), database, QStringLiteral("-f"), file.fileName()});
        });
    bench::printLoad();
    char what[96];
    std::snprintf(what, sizeof what, "dropping %d selected tables", count);
    const bench::TRatios ratio = bench::printPairs(what, t, "drop command", "psql -f");
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_drop CASCADE"));
    form->close();
    bool met = bench::printGoalAt("the drop command within 1.5 x psql -f of the same statements", ratio, 1.5, "psql -f");
    met = bench::printGoal("every selected table dropped", allGone) && met;
    return met ? 0 : 1;
}

// Dropping selected tables from the connection window's object list against psql running the
// same DROP statements from a file: N empty tables in a scratch schema (by default 500, then
// 2,000), all chosen in the real list, the window's drop command with its confirmation
// answered, then psql -f on a fresh copy, in alternating pairs (program, psql, program, psql …;
// the tables made anew before each side). Prints the load average, every pair's wall-clock and
// processor times and their ratios, the medians, and the statements each side sent per table
// (counted by the server's pg_stat_statements for the benchmark's database); the goal: the
// window takes at most 1.5 times psql's wall-clock and processor time (medians of the pairs'
// ratios), and every selected table is gone after the command. All of it under each isolation
// level in turn (READ COMMITTED, REPEATABLE READ, SERIALIZABLE), made the login role's default in
// the benchmark's database, so that the window's new session and psql's both run at it; the
// default is reset at the end.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a), under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_object_drop [tables [pairs [level]]]
//   (default 500 and 2,000 tables, 5 pairs, every level; a level as "repeatable read")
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
#include "core/kdsub_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The statements pg_stat_statements counted for the current database since the reset (the
// statistics of the extension in schema Schema), the reading and the reset themselves left
// out.
QString StatementsSent(const QString &Schema)
{
    return QStringLiteral("SELECT coalesce(sum(calls), 0) FROM %1.pg_stat_statements "
                          "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                          "AND query NOT LIKE '%pg_stat_statements%'")
        .arg(Schema);
}
QString StatementsReset(const QString &Schema)
{
    return QStringLiteral("SELECT %1.pg_stat_statements_reset(0, (SELECT oid FROM pg_database WHERE datname = "
                          "current_database()), 0)")
        .arg(Schema);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QList<int> sizes = argc > 1 ? QList<int>{std::atoi(argv[1])} : QList<int>{500, 2000};
    const int pairs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 5;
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
    const QStringList levels = argc > 3 ? QStringList{QString::fromLocal8Bit(argv[3])}
                                        : QStringList{QStringLiteral("read committed"), QStringLiteral("repeatable read"),
                                                      QStringLiteral("serializable")};

    // The window that sets the levels and makes the tables; each level's drops run in a window
    // of its own, logged on after the level became the default.
    TfrmObject *admin = benchwin::open(QStringLiteral("bench_drop"));
    // The statement statistics of the benchmark's database, wherever the extension stands.
    admin->ExecuteSQL(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements SCHEMA public"));
    const QString stats = QuoteIdentifier(bench::scalar(*admin->dbsMain(), QStringLiteral(
        "SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace WHERE e.extname = 'pg_stat_statements'")));
    const QString roleInDatabase = QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE ") + QuoteIdentifier(database);
    bool met = true;
    for (const QString &level : levels) {
        admin->ExecuteSQL(roleInDatabase + QStringLiteral(" SET default_transaction_isolation = ") + QuoteLiteral(level));
        TfrmObject *form = benchwin::open(QStringLiteral("bench_drop"));
        const QString shown = bench::scalar(*form->dbsMain(), QStringLiteral("SHOW transaction_isolation"));
        std::printf("\nisolation level: %s\n", qPrintable(shown));
        for (const int count : sizes) {
            auto create = [&] {
                bench::dropSchemaInParts(database, QStringLiteral("bench_drop"));
                admin->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_drop"));
                admin->ExecuteSQL(QStringLiteral("DO $$BEGIN FOR i IN 0..%1 LOOP EXECUTE format('CREATE TABLE bench_drop.%I (i int, t text)', "
                                                 "'t' || i); END LOOP; END$$")
                                      .arg(count - 1));
            };
            auto statements = [&] { return bench::scalar(*admin->dbsMain(), StatementsSent(stats)).toDouble(); };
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

            std::printf("\n%d tables, %s\n", count, qPrintable(shown));
            bench::printLoad();
            bool allGone = true;
            std::vector<double> programStatements, psqlStatements;
            const bench::TPairTimes t = bench::alternate(
                pairs,
                [&] {
                    create();
                    if (!benchwin::selectAllTables(form, QStringLiteral("bench_drop")))
                        return bench::TCost{0.0, 0.0};
                    bench::scalar(*admin->dbsMain(), StatementsReset(stats));
                    bench::TStopwatch timer;
                    form->actDeleteExecute();
                    const bench::TCost took = timer.cost();
                    programStatements.push_back(statements() / count);
                    allGone = allGone && form->ObjectCount() == 0
                              && bench::scalar(*admin->dbsMain(), QStringLiteral("SELECT count(*) FROM pg_class WHERE "
                                                                                 "relnamespace = 'bench_drop'::regnamespace"))
                                     == QStringLiteral("0");
                    return took;
                },
                [&] {
                    create();
                    bench::scalar(*admin->dbsMain(), StatementsReset(stats));
                    const bench::TCost took =
                        bench::psqlProcess({QStringLiteral("-d"), database, QStringLiteral("-f"), file.fileName()});
                    psqlStatements.push_back(statements() / count);
                    return took;
                });
            bench::printLoad();
            char what[128];
            std::snprintf(what, sizeof what, "dropping %d selected tables, %s", count, qPrintable(shown));
            const bench::TRatios ratio = bench::printPairs(what, t, "drop command", "psql -f");
            std::printf("statements per table (pg_stat_statements): drop command %.2f, psql -f %.2f (median of the pairs)\n",
                        bench::median(programStatements), bench::median(psqlStatements));
            char goal[160];
            std::snprintf(goal, sizeof goal, "%d tables, %s: the drop command within 1.5 x psql -f of the same statements", count,
                          qPrintable(shown));
            met = bench::printGoalAt(goal, ratio, 1.5, "psql -f") && met;
            std::snprintf(goal, sizeof goal, "%d tables, %s: every selected table dropped", count, qPrintable(shown));
            met = bench::printGoal(goal, allGone) && met;
        }
        form->close();
    }
    admin->ExecuteSQL(roleInDatabase + QStringLiteral(" RESET default_transaction_isolation"));
    bench::dropSchemaInParts(database, QStringLiteral("bench_drop"));
    admin->close();
    bench::goals().print();
    return met ? 0 : 1;
}

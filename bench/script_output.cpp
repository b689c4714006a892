// Script output of selected tables into one file against pg_dump --schema-only of the same
// schema: N tables (default 2,000, each with a key, a default, a comment and an index) in a
// scratch schema, the connection window's script command with its options dialog answered
// (one file, no grants, no data), and pg_dump --schema-only -n of that schema, run in
// alternating pairs (script output, pg_dump, script output, ...; 9 pairs by default, at least
// 9), so that a change of the machine's load falls on both alike. Twice: in the test database
// (the sandbox's PGDATABASE, with whatever else it holds) and in a database made for the run
// that holds only the tables (pg_dump reads less of the catalog there). Prints every pair,
// min / median / max of both, the load average before and after, where the script output's
// time goes (the order statement, the tables' block statements and the statement of what the
// objects need, with the blocks' rows read into facts while the server works on the latter,
// the scripts' text written into memory, the rest: the files), and the goals: the script output takes at
// most 0.5 times pg_dump's time and processor time (medians of the pairs' ratios) in each
// database (the aim of 0.3 printed beside it), every run of the script command writes the same
// text, and the two databases get the same text. With --save DIR the texts are written to DIR/<database>.sql.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a), under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_script_output [tables [pairs]] [--save DIR]
#include "bench_db.h"
#include "bench_window.h"
#include "browser/fobject.h"
#include "browser/fsoption.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "browser/script_needs.h"
#include "controls/kdcomctrls.h"
#include "core/kdeditorreg.h"
#include "core/kdreg.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "editors/editor_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <cstdlib>

namespace {

const char *const kOnlyDatabase = "bench_script_only";

struct TRun {
    QString Database;
    bench::TRatios Ratio; // medians of the pairs' ratios, wall clock and processor time
    bool Same = true;
    bool Measured = false;  // every pair ran
    bool CleanedUp = false; // the schema was dropped afterwards
    QByteArray Text;
};

// RunIn, with what the server refuses caught: the message printed and the run marked as not
// measured, so that the other database is still measured.
TRun RunIn(const QString &database, int count, int pairs);
TRun RunCaught(const QString &database, int count, int pairs)
{
    try {
        return RunIn(database, count, pairs);
    } catch (const std::exception &e) {
        std::printf("%s: the server refused: %s\n", qPrintable(database), e.what());
        std::fflush(stdout);
        TRun r;
        r.Database = database;
        r.Same = false;
        r.CleanedUp = bench::dropSchemaInParts(database, QStringLiteral("bench_script"));
        return r;
    }
}

// The statements one run of the script command sent to the server in `database`, from
// pg_stat_statements (reset before the run): per statement its calls, rows and the server's
// time, the block reads (their keys or OIDs come as JSON) marked, most time first; then the
// server's time of the blocks and of all, beside the run's wall clock.
void PrintServerStatements(const QString &database, const std::function<bench::TCost()> &run)
{
    db::Connection c;
    bench::setParams(c, database);
    c.open();
    c.execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
    const QString here = QStringLiteral("(SELECT oid FROM pg_database WHERE datname = current_database())");
    // Sent as one plain statement: a query opened behind a cursor ran the reset inside its
    // FETCH, whose entry (with the reset's own time) then stood among the run's statements.
    c.execute(QStringLiteral("SELECT pg_stat_statements_reset(0, %1, 0)").arg(here));
    const bench::TCost took = run();
    db::Query q(&c);
    q.setSql(QStringLiteral(
        "SELECT calls, rows, total_exec_time, CASE WHEN query LIKE '%json_to_recordset%' OR query LIKE '%json_array_elements_text%' "
        "THEN 'B' ELSE ' ' END, "
        "regexp_replace(left(query, 400), '\\s+', ' ', 'g') FROM pg_stat_statements WHERE dbid = %1 "
        "AND query NOT LIKE '%pg_stat_statements%' ORDER BY total_exec_time DESC").arg(here));
    q.open();
    double blocks = 0, all = 0;
    int statements = 0, blockStatements = 0;
    std::printf("the server's statements of one run (pg_stat_statements; B: a block read), most time first:\n");
    for (int row = 0; row < q.recordCount(); ++row) {
        const double ms = q.valueString(row, 2).toDouble();
        const bool block = q.valueString(row, 3) == QLatin1String("B");
        const qint64 calls = q.valueString(row, 0).toLongLong();
        all += ms;
        statements += int(calls);
        if (block) {
            blocks += ms;
            blockStatements += int(calls);
        }
        if (row < 15)
            std::printf("  %s calls %5lld rows %6lld server %8.1f ms  %s\n", block ? "B" : " ", calls,
                        q.valueString(row, 1).toLongLong(), ms, qPrintable(q.valueString(row, 4).left(110)));
    }
    std::printf("  block reads: %d statements, server %.1f ms; all: %d statements, server %.1f ms; the run: wall %.1f ms, cpu %.1f ms\n",
                blockStatements, blocks, statements, all, took.Wall, took.Cpu);
}

// The tables made, the script command and pg_dump in alternating pairs, in `database`.
TRun RunIn(const QString &database, int count, int pairs)
{
    TRun r;
    r.Database = database;
    std::printf("\n== %s: tables %d, %d pairs (script output, pg_dump --schema-only -n, in turns)\n", qPrintable(database),
                count, pairs);
    // A schema left by an interrupted run goes first, a part at a time as at the end.
    if (!bench::dropSchemaInParts(database, QStringLiteral("bench_script"))) {
        r.Same = false;
        return r;
    }
    TfrmObject *form = TfrmObject::Create({benchwin::env("PGHOST"), benchwin::env("PGPORT"), database,
                                           QStringLiteral("bench_script"), benchwin::env("PGUSER"), benchwin::env("PGPASSWORD")});
    form->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_script"));
    QStringList sql;
    for (int i = 0; i < count; ++i)
        sql << QStringLiteral("CREATE TABLE bench_script.t%1 (id int PRIMARY KEY, name text NOT NULL DEFAULT 'x', "
                              "amount numeric(12,2), created timestamp DEFAULT now())")
                   .arg(i)
            << QStringLiteral(";")
            << QStringLiteral("CREATE INDEX t%1_name ON bench_script.t%1 (name)").arg(i) << QStringLiteral(";")
            << QStringLiteral("COMMENT ON TABLE bench_script.t%1 IS 'table %1'").arg(i) << QStringLiteral(";");
    form->ExecuteSQL(sql, false);
    // The server's own analysis of the catalogs that just grew, before the first pair: until
    // it runs, a plan of the block reads is far off (the first pairs took three times as long).
    form->ExecuteSQL(QStringLiteral("ANALYZE pg_catalog.pg_class, pg_catalog.pg_attribute, pg_catalog.pg_index, "
                                    "pg_catalog.pg_constraint, pg_catalog.pg_attrdef, pg_catalog.pg_description, "
                                    "pg_catalog.pg_depend, pg_catalog.pg_type"));
    if (!benchwin::selectAllTables(form, QStringLiteral("bench_script"))) {
        r.Same = false;
        form->close();
        bench::flushEvents();
        r.CleanedUp = bench::dropSchemaInParts(database, QStringLiteral("bench_script"));
        return r;
    }

    QTemporaryDir out;
    const QString file = out.path() + QStringLiteral("/all.sql");
    const QString dumpFile = out.path() + QStringLiteral("/dump.sql");
    // One run of the window's script command, the options dialog answered: one file at `file`,
    // started at once.
    auto scriptOutput = [&] {
        QFile::remove(file);
        // The command leaves the list as it was; every run starts from the whole selection.
        form->lstObject->selectAll();
        // The options dialog answered once it shows, as a user answers it (its box may run a
        // query first, and a timer fired inside that wait found the dialog not filled yet:
        // the first database's runs were then written without their indexes).
        auto *answer = new QTimer;
        answer->setInterval(5);
        QObject::connect(answer, &QTimer::timeout, [answer, file] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TfrmScriptOption *>(w); d && d->isVisible()) {
                    answer->stop();
                    answer->deleteLater();
                    d->txtDir->setText(file);
                    d->chkOneScript->setChecked(true);
                    d->chkIndex->setChecked(true);
                    d->chkInsert->setChecked(false);
                    d->chkGrant->setChecked(false);
                    d->btnOk->click();
                    return;
                }
        });
        answer->start();
        bench::TStopwatch timer;
        form->actScriptExecute();
        const bench::TCost took = timer.cost();
        QFile written(file);
        const QByteArray text = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        if (r.Text.isNull())
            r.Text = text;
        r.Same = r.Same && !text.isEmpty() && text == r.Text;
        return took;
    };
    auto pgDump = [&] {
        return bench::processCost(bench::clientProgram("pg_dump"), {QStringLiteral("--schema-only"), QStringLiteral("-n"),
                                                                    QStringLiteral("bench_script"), QStringLiteral("-f"),
                                                                    dumpFile, database});
    };
    bench::printLoad();
    const bench::TPairTimes t = bench::alternate(pairs, scriptOutput, pgDump);
    std::printf("script file %lld bytes, the same text in every run: %s\n", qlonglong(r.Text.size()), r.Same ? "yes" : "NO");
    r.Ratio = bench::printPairs("script output against pg_dump --schema-only", t, "script output", "pg_dump");
    bench::printLoad();
    // Where the time goes: the parts of the command one by one, each a median of five runs
    // (wall clock and this process's processor time), beside the whole command's.
    {
        form->lstObject->selectAll();
        const QList<int> rows = form->lstObject->SelectedRows();
        auto print = [](const char *what, const bench::TCost &c) {
            std::printf("  %-52s wall %8.1f ms  cpu %8.1f ms (user %6.1f, system %6.1f)\n", what, c.Wall, c.Cpu, c.User,
                        c.Cpu - c.User);
        };
        auto medianOf = [](const std::vector<bench::TCost> &runs) {
            std::vector<double> wall, cpu, user;
            for (const bench::TCost &c : runs) {
                wall.push_back(c.Wall);
                cpu.push_back(c.Cpu);
                user.push_back(c.User);
            }
            return bench::TCost{bench::median(wall), bench::median(cpu), bench::median(user)};
        };
        auto part = [&](const char *what, const std::function<void()> &work) {
            std::vector<bench::TCost> runs;
            for (int i = 0; i < 5; ++i) {
                bench::TStopwatch w;
                work();
                runs.push_back(w.cost());
            }
            const bench::TCost c = medianOf(runs);
            print(what, c);
            return c;
        };
        std::printf("where the script output's time goes (median of 5 runs each):\n");
        std::vector<bench::TCost> wholeRuns;
        for (int i = 0; i < 5; ++i)
            wholeRuns.push_back(scriptOutput());
        const bench::TCost wholeCost = medianOf(wholeRuns);
        const double whole = wholeCost.Wall, wholeCpuMs = wholeCost.Cpu;
        print("the whole command", wholeCost);
        const bench::TCost order = part("order of the objects (one statement)", [&] { form->ScriptOrderOf(rows); });
        auto announce = [&](TScriptBatch &batch) {
            for (int row : rows)
                batch.Add(45, QStringLiteral("bench_script"), form->lstObject->Model()->Row(row).Caption, QString());
        };
        const bench::TCost needsAlone = part("what the objects need (its statement alone)", [&] { form->ScriptNeedsOf(rows, true); });
        // As the command runs it: the tables' block statements first, then the needs statement,
        // with the blocks' rows read into facts while the server works on it.
        const bench::TCost needs = part("the tables' blocks, then the needs (rows read meanwhile)", [&] {
            TScriptBatch batch(form);
            announce(batch);
            form->ScriptNeedsReadingAhead(rows, true, batch);
        });
        // The scripts' text with their facts read already (the reading ahead not timed).
        std::vector<bench::TCost> textRuns;
        for (int i = 0; i < 5; ++i) {
            TScriptBatch batch(form);
            announce(batch);
            if (const std::function<void()> read = batch.ReadAhead())
                read();
            bench::TStopwatch w;
            TScriptSink sink;
            for (int row : rows)
                form->OutputScript(45, QStringLiteral("bench_script"), form->lstObject->Model()->Row(row).Caption, sink);
            textRuns.push_back(w.cost());
        }
        const bench::TCost scripts = medianOf(textRuns);
        print("the scripts' text, into memory (facts read)", scripts);
        std::printf("  %-52s wall %8.1f ms  cpu %8.1f ms\n", "the rest (options, the loop, the sections, the file)",
                    whole - order.Wall - needs.Wall - scripts.Wall, wholeCpuMs - order.Cpu - needs.Cpu - scripts.Cpu);
        std::printf("  (the needs statement alone: wall %.1f ms; with the blocks before it: %.1f ms)\n", needsAlone.Wall,
                    needs.Wall);
        PrintServerStatements(database, scriptOutput);
    }
    form->close();
    bench::flushEvents();
    r.Measured = true;
    // The tables a part at a time: one DROP SCHEMA ... CASCADE of 8,000 tables needs more locks
    // than the server's lock table holds.
    r.CleanedUp = bench::dropSchemaInParts(database, QStringLiteral("bench_script"));
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    int count = 2000, pairs = 9;
    QString save;
    QList<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--save" && i + 1 < argc)
            save = QString::fromLocal8Bit(argv[++i]);
        else
            numbers << std::atoi(argv[i]);
    }
    if (!numbers.isEmpty())
        count = numbers.at(0);
    if (numbers.size() > 1)
        pairs = std::max(9, numbers.at(1));
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    LoadSettings();
    RegisterEditors();
    TkdOption::Global().UpdateToCommit = true;
    TkdOption::Global().ShowLevel1 = false;
    TScriptOption &so = TScriptOption::Global();
    so.OneScript = true;
    so.Grant = false;
    so.Insert = false;
    so.Index = true;
    so.SameName = true;
    SetMessageBoxHook([](MessageBoxRequest &r) {
        if (!r.text.startsWith(QStringLiteral("スクリプトが出力されました。")))
            std::printf("message: %s\n", qPrintable(r.text.left(200)));
        return IDOK;
    });
    QList<TRun> runs;
    runs << RunCaught(benchwin::database(), count, pairs);
    bench::freshDatabase(QLatin1String(kOnlyDatabase));
    runs << RunCaught(QLatin1String(kOnlyDatabase), count, pairs);
    bench::freshDatabase(QLatin1String(kOnlyDatabase), false);

    std::printf("\n");
    bool met = true;
    for (const TRun &r : runs) {
        char goal[200];
        // The goal is half of pg_dump's time on both clocks; the aim beyond it, 0.3, is printed
        // as met or missed beside it and does not decide the benchmark's outcome.
        std::snprintf(goal, sizeof goal, "%s: script output <= 0.5 x pg_dump, wall and cpu", qPrintable(r.Database));
        met = (r.Measured ? bench::printGoalAt(goal, r.Ratio, 0.5, "pg_dump --schema-only -n") : bench::printGoal(goal, false))
              && met;
        std::snprintf(goal, sizeof goal, "%s: aim, script output <= 0.3 x pg_dump (not judged)", qPrintable(r.Database));
        if (r.Measured)
            bench::printGoalAt(goal, r.Ratio, 0.3, "pg_dump --schema-only -n");
        std::snprintf(goal, sizeof goal, "%s: the same text every run", qPrintable(r.Database));
        met = bench::printGoal(goal, r.Measured && r.Same) && met;
        std::snprintf(goal, sizeof goal, "%s: the tables dropped afterwards", qPrintable(r.Database));
        met = bench::printGoal(goal, r.CleanedUp) && met;
        if (!save.isEmpty()) {
            QFile f(save + QLatin1Char('/') + r.Database + QStringLiteral(".sql"));
            if (f.open(QIODevice::WriteOnly))
                f.write(r.Text);
        }
    }
    const bool bothMeasured = runs.size() == 2 && runs[0].Measured && runs[1].Measured;
    std::printf("script text: %lld bytes in %s, %lld bytes in %s\n", qlonglong(runs.value(0).Text.size()),
                qPrintable(runs.value(0).Database), qlonglong(runs.value(1).Text.size()), qPrintable(runs.value(1).Database));
    met = bench::printGoal("the same text in both databases", bothMeasured && runs[0].Text == runs[1].Text) && met;
    return met ? 0 : 1;
}

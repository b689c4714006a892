// Script output of selected tables into one file against pg_dump --schema-only of the same
// schema: N tables (default 2,000, each with a key, a default, a comment and an index) in a
// scratch schema, the connection window's script command with its options dialog answered
// (one file, no grants, no data), and pg_dump --schema-only -n of that schema, run in
// alternating pairs (script output, pg_dump, script output, ...; 7 pairs by default, at least
// 7), so that a change of the machine's load falls on both alike. Prints every pair, min /
// median / max of both, the load average before and after, and the goal: the script output
// takes at most 0.7 times pg_dump's time (median of the pairs' ratios). Every run of the
// script command must write the same text.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a), under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_script_output [tables [pairs]]
#include "bench_db.h"
#include "bench_window.h"
#include "browser/fobject.h"
#include "browser/fsoption.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "core/kdreg.h"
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
#include <cstdlib>

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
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
        std::printf("message: %s\n", qPrintable(r.text.left(200)));
        return IDOK;
    });
    const QString database = benchwin::database();
    TfrmObject *form = benchwin::open(QStringLiteral("bench_script"));
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_script CASCADE"));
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
    if (!benchwin::selectAllTables(form, QStringLiteral("bench_script")))
        return 1;

    QTemporaryDir out;
    const QString file = out.path() + QStringLiteral("/all.sql");
    const QString dumpFile = out.path() + QStringLiteral("/dump.sql");
    const int pairs = std::max(7, argc > 2 ? std::atoi(argv[2]) : 7);
    QByteArray firstText;
    bool same = true;
    // One run of the window's script command, the options dialog answered: one file at `file`,
    // started at once.
    auto scriptOutput = [&] {
        QFile::remove(file);
        // The command leaves the list as it was; every run starts from the whole selection.
        form->lstObject->selectAll();
        QTimer::singleShot(0, [file] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TfrmScriptOption *>(w)) {
                    d->txtDir->setText(file);
                    d->btnOk->click();
                }
        });
        QElapsedTimer timer;
        timer.start();
        form->actScriptExecute();
        const double ms = bench::ms(timer);
        QFile written(file);
        const QByteArray text = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        if (firstText.isNull())
            firstText = text;
        same = same && !text.isEmpty() && text == firstText;
        return ms;
    };
    auto pgDump = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess dump;
        dump.start(QStringLiteral("pg_dump"), {QStringLiteral("--schema-only"), QStringLiteral("-n"), QStringLiteral("bench_script"),
                                               QStringLiteral("-f"), dumpFile, database});
        dump.waitForFinished(-1);
        const double ms = bench::ms(timer);
        if (dump.exitCode() != 0)
            std::printf("pg_dump ended with %d\n", dump.exitCode());
        return ms;
    };
    std::printf("tables %d, %d pairs (script output, pg_dump --schema-only -n, in turns)\n", count, pairs);
    bench::printLoad();
    std::vector<double> ratios;
    bench::TPairTimes t;
    for (int i = 0; i < pairs; ++i) {
        t.Program.push_back(scriptOutput());
        t.Peer.push_back(pgDump());
        ratios.push_back(t.Program.back() / t.Peer.back());
        std::printf("pair %d: script output %.0f ms, pg_dump %.0f ms, ratio %.2f\n", i + 1, t.Program.back(), t.Peer.back(),
                    ratios.back());
    }
    std::printf("script file %lld bytes, the same text in every run: %s\n", qlonglong(firstText.size()), same ? "yes" : "NO");
    bench::printTimes("script output", t.Program);
    bench::printTimes("pg_dump --schema-only", t.Peer);
    std::printf("ratio per pair: %.2f / %.2f / %.2f (min / median / max)\n", *std::min_element(ratios.begin(), ratios.end()),
                bench::median(ratios), *std::max_element(ratios.begin(), ratios.end()));
    bench::printLoad();
    const double ratio = bench::median(ratios);
    char goal[96];
    std::snprintf(goal, sizeof goal, "script output <= 0.7 x pg_dump, the same text every run (median ratio %.2f)", ratio);
    const bool met = bench::printGoal(goal, ratio <= 0.7 && same);
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_script CASCADE"));
    form->close();
    return met ? 0 : 1;
}

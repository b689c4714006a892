// The window thread while a large result is shown, read to its end and copied, through the
// routes the user takes in the program's own windows: the SQL window runs
// "SELECT * FROM <table>" (its Run command), Ctrl+End in its result grid reads the whole
// result, the result pane's copy button puts it on the clipboard, Run again lets go of the
// whole result the copy read; the table's data window
// (opened from the connection window as the object list opens it, its row limit set to the
// table's rows) shows the table and takes Ctrl+End the same way. Each step runs with the event-loop meter: its time, the longest slice
// of the window thread's own processor time between two ticks of a 5 ms timer, and the
// longest event-loop gap. The program's call waiter is installed as in the program.
//
// Peers, in alternating pairs with the program: psql reading the same rows (the second run of
// the query in its session, rows to the null device) for Ctrl+End, and psql's COPY of the same
// statement to the null device for the copy.
//
//   bench_window_slices [rows [pairs]] [--keep] [--shot DIR]   (default 1,000,000 rows, 7 pairs)
//
// --shot saves the main window while the first copy runs and after the first Ctrl+End.
//
// Goals: no slice over 30 ms of the window thread's processor time in any step; no gap over
// 100 ms while the load average is at most 2 per core (judged only then). The table
// (public.vantor_bench_slices of the sandbox's database, ten columns of mixed kinds) is kept
// with --keep for the next run, dropped otherwise.
#include "app/fmain.h"
#include "browser/fobject.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "controls/kdmemo.h"
#include "core/kdcallwait.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "main/program_windows.h"
#include "sqltools/fsql.h"

#include "bench_db.h"
#include "bench_window.h"
#include "event_gap.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const char *const kTable = "vantor_bench_slices";

using bench::env;

struct TStep {
    std::vector<double> Time, Cpu, Slice, Gap;
};

// Runs `work` with the meter; the repaint after it counts too.
void measure(TStep &step, const std::function<void()> &work)
{
    bench::EventGap meter;
    meter.start();
    bench::TStopwatch t;
    work();
    QApplication::processEvents();
    step.Time.push_back(t.wallMs());
    step.Cpu.push_back(t.cpuMs());
    step.Gap.push_back(meter.stop());
    step.Slice.push_back(meter.longestSliceMs());
}

void ctrlEnd(QWidget *grid)
{
    grid->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(grid, &release);
}

void prepareTable(db::Connection &c, long rows)
{
    const bool exists = !bench::scalar(c, QStringLiteral("SELECT to_regclass('public.%1')").arg(QLatin1String(kTable))).isEmpty();
    const QString have = exists ? bench::scalar(c, QStringLiteral("SELECT count(*) FROM public.%1").arg(QLatin1String(kTable)))
                                : QString();
    if (have.toLong() == rows)
        return;
    std::printf("making public.%s of %ld rows\n", kTable, rows);
    c.execute(QStringLiteral("DROP TABLE IF EXISTS public.%1; CREATE TABLE public.%1 AS SELECT g AS id, "
                             "g::int8 * 7919 AS big, g * 0.5::float8 AS f, (g % 100000)::numeric(12,2) AS amount, "
                             "'name-' || g AS name, DATE '2020-01-01' + (g % 3650) AS day, "
                             "TIMESTAMP '2020-01-01' + g * INTERVAL '1 second' AS at, (g % 2 = 0) AS flag, "
                             "CASE WHEN g % 10 = 0 THEN NULL ELSE md5(g::text) END AS hash, "
                             "'\\x0102'::bytea AS raw FROM generate_series(1, %2) g; ANALYZE public.%1")
                  .arg(QLatin1String(kTable))
                  .arg(rows));
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    long rows = 1000000;
    int pairs = 7;
    bool keep = false;
    QString shots;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
            shots = QString::fromLocal8Bit(argv[++i]);
        else if (positional++ == 0)
            rows = std::atol(argv[i]);
        else
            pairs = std::max(7, std::atoi(argv[i]));
    }
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    InstallCallWaiter();
    RegisterProgramWindows();
    TkdOption &o = TkdOption::Global();
    o.UsePartial = false;
    o.PasteDialog = false;
    SetMessageBoxHook([](MessageBoxRequest &) { return IDOK; });

    {
        db::Connection admin;
        bench::setParams(admin, env("PGDATABASE"));
        admin.open();
        prepareTable(admin, rows);
    }

    benchwin::MainWindow program(env("PGDATABASE"));
    TfrmMain *main = &program.Main;
    main->resize(1280, 900);
    TfrmObject *conn = program.Conn;
    auto *w = new TfrmSQL(conn);
    w->resize(1200, 800);
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    (void)w->grab(); // fonts and styles loaded by a first paint, as in a running program

    const QString sql = QStringLiteral("SELECT * FROM public.%1").arg(QLatin1String(kTable));
    std::map<std::string, TStep> steps;
    std::vector<double> psqlRead, psqlCopy, psqlReadCpu, psqlCopyCpu;
    qsizetype copied = 0;
    bench::printLoad();
    for (int pair = 0; pair < pairs; ++pair) {
        // The program: the SQL window; the copy reads the rest of the result itself.
        w->txtSQL->setText(sql);
        measure(steps["SQL window: run, first rows shown"], [&] { w->actExec->trigger(); });
        TfraData *frame = w->fraData->Frame();
        if (pair == 0 && !shots.isEmpty()) // the main window while the copy runs
            QTimer::singleShot(300, main, [&] { main->grab().save(shots + QStringLiteral("/sql-window-copying.png")); });
        measure(steps["SQL window: copy button"], [&] { frame->Button(QStringLiteral("btnCopy"))->click(); });
        copied = QApplication::clipboard()->text().size();
        QApplication::clipboard()->setText(QString());
        // Run again over the whole result the copy has read: the old result is let go.
        measure(steps["SQL window: run again after every row was read"], [&] { w->actExec->trigger(); });
        frame = w->fraData->Frame();
        measure(steps["SQL window: Ctrl+End in the grid"], [&] { ctrlEnd(frame->VisibleGrid()); });
        const long fetched = frame->qryData()->fetchedCount();
        if (pair == 0 && !shots.isEmpty())
            main->grab().save(shots + QStringLiteral("/sql-window-ctrl-end.png"));
        // The table's data window.
        QWidget *data = nullptr;
        measure(steps["table data window: open"],
                [&] { data = conn->OpenObject(45, QStringLiteral("public"), QString::fromLatin1(kTable), omData, false, int(rows));
                });
        auto *table = qobject_cast<TfrmTable *>(data);
        if (!table) {
            std::fprintf(stderr, "the table's data window did not open\n");
            return 2;
        }
        measure(steps["table data window: Ctrl+End"], [&] { ctrlEnd(table->fraData->VisibleGrid()); });
        const long tableRows = table->fraData->qryData()->fetchedCount();
        table->close();
        delete table;
        QApplication::processEvents();
        std::printf("pair %d: rows read %ld / %ld, copied %lld characters\n", pair + 1, fetched, tableRows,
                    (long long)copied);
        // The peers.
        const bench::TCost read = bench::psqlQueryLastCost(sql, 2);
        const bench::TCost copy = bench::psqlQueryLastCost(QStringLiteral("COPY (%1) TO STDOUT").arg(sql), 2);
        psqlRead.push_back(read.Wall);
        psqlReadCpu.push_back(read.Cpu);
        psqlCopy.push_back(copy.Wall);
        psqlCopyCpu.push_back(copy.Cpu);
        std::fflush(stdout);
    }

    std::printf("%ld rows x 10 columns, %d pairs\n", rows, pairs);
    double slice = 0, gap = 0;
    for (const auto &[name, s] : steps) {
        std::printf("%s\n", name.c_str());
        bench::printRange("time", s.Time);
        bench::printRange("processor time", s.Cpu);
        bench::printRange("longest CPU slice", s.Slice);
        bench::printRange("longest event-loop gap", s.Gap);
        slice = std::max(slice, *std::max_element(s.Slice.begin(), s.Slice.end()));
        gap = std::max(gap, *std::max_element(s.Gap.begin(), s.Gap.end()));
    }
    // The peers beside the steps they do the same work as (printed, not judged: the goals here
    // are the window thread's).
    const TStep &end = steps["SQL window: Ctrl+End in the grid"], &copyStep = steps["SQL window: copy button"];
    bench::printPairs("Ctrl+End in the grid against psql reading every row (its processor time for it)",
                      bench::TPairTimes{end.Time, psqlRead, end.Cpu, psqlReadCpu}, "Ctrl+End", "psql");
    bench::printPairs("the copy button against psql's COPY to the null device",
                      bench::TPairTimes{copyStep.Time, psqlCopy, copyStep.Cpu, psqlCopyCpu}, "copy", "psql COPY");
    bench::printLoad();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    bool met = bench::printGoal("no slice over 30 ms of the window thread's processor time", slice <= 30);
    if (load[0] <= 2.0 * std::max(1, QThread::idealThreadCount()))
        met = bench::printGoal("no event-loop gap over 100 ms", gap <= 100) && met;
    else
        std::printf("goal: no event-loop gap over 100 ms: not judged (load over 2 per core)\n");

    delete w;
    if (!keep) {
        db::Connection admin;
        bench::setParams(admin, env("PGDATABASE"));
        admin.open();
        admin.execute(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(QLatin1String(kTable)));
    }
    return met ? 0 : 1;
}

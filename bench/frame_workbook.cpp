// The data frame's workbook output of a result of 1,000,000 rows (an integer and a short text),
// read whole first, through its button (a plain save dialog answered at once): the time of the
// output, and the longest stretch of it during which the event loop did not run (the window
// could neither paint nor see Esc), on the wall clock and in the window thread's processor time
// (which the machine's load does not stretch). Prints the load, the figures and the goal: no
// stretch longer than 250 ms on either clock.
//
//   bench_frame_workbook [rows]     default 1,000,000
//
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"

#include "bench_db.h"
#include "event_gap.h"
#include "frame_host.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000L;
    QApplication app(argc, argv);
    InitializeSharedUnit();
    bench::printLoad();
    TkdOption &o = TkdOption::Global();
    o.ExcelDialog = true;
    o.ExcelRefresh = false;
    o.ExcelTitle = tmColumnName;
    db::Connection conn;
    conn.open();
    bench::TFrameHost frame(conn);
    TfraData *f = frame.Frame;
    f->SetSQL(QStringLiteral("SELECT g AS n, 'row ' || g AS s FROM generate_series(1, %1) g").arg(rows));
    f->Prepare();
    f->Open();
    f->qryData()->fetchAll();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    SetSaveFileHook([&](const TSaveFileRequest &) { return std::optional<QString>(file); });
    SetMessageBoxHook([](MessageBoxRequest &) { return IDOK; });
    bench::EventGap gap;
    const bench::TCost took = gap.measure([&] { f->Button(QStringLiteral("btnExcel"))->click(); });
    bench::printLoad();
    std::printf("workbook output of %ld rows x 2 columns: %.0f ms (cpu %.0f ms)\n", rows, took.Wall, took.Cpu);
    std::printf("longest stretch without the event loop: %.0f ms (ended at %.0f ms); longest slice of the window "
                "thread's processor time between two turns: %.0f ms (ended at %.0f ms)\n",
                gap.longestGapMs(), gap.longestEndMs(), gap.longestSliceMs(), gap.longestSliceEndMs());
    const bool met = bench::printGoalFigure("no stretch of the output without the event loop longer than 250 ms", 1,
                                            gap.longestGapMs(), 250, gap.longestSliceMs(), 250);
    return met ? 0 : 1;
}

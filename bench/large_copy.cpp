// The data frame's copy of a result holding one very large value (1 GB of text by default) to
// the clipboard, beside psql printing the same result, in alternating pairs; each side runs in
// a process of its own so that its time and peak memory are its own:
// - the frame (offscreen): the statement opened, then its copy button (no question, heading
//   off), with the longest stretch the event loop did not run (the freeze) measured;
// - psql: the same statement, its aligned output going to /dev/null.
// Prints every pair's figures and ratios (wall clock and processor time, and peak memory), the
// load, and the goals: no stretch of the copy without the event loop longer than 250 ms, and
// the frame's peak memory within 1.3 x psql's (median of the pairs' ratios).
//
//   bench_large_copy [pairs] [megabytes]   runs the pairs (default 3, 1000 MB)
//   bench_large_copy --child frame <bytes> one run of the frame
//
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "frames/data_frame.h"

#include "bench_db.h"
#include "frame_host.h"
#include "event_gap.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QString statement(long bytes)
{
    return QStringLiteral("SELECT repeat('x', %1) AS v").arg(bytes);
}

int child(int argc, char **argv, long bytes)
{
    QApplication app(argc, argv);
    InitializeSharedUnit();
    TkdOption &o = TkdOption::Global();
    o.PasteDialog = false;
    o.PasteTitle = tmNone;
    db::Connection conn;
    conn.open();
    bench::TFrameHost frame(conn);
    QWidget &host = frame.Host;
    TfraData *f = frame.Frame;
    f->SetSQL(statement(bytes));
    f->Prepare();
    f->Open();
    host.repaint();
    bench::EventGap gap;
    // The box that closes the copy is answered at once.
    SetMessageBoxHook([](MessageBoxRequest &) { return IDOK; });
    const bench::TCost took = gap.measure([&] { f->Button(QStringLiteral("btnCopy"))->click(); });
    const QMimeData *data = QApplication::clipboard()->mimeData();
    const qsizetype copied = data ? data->data(QStringLiteral("text/plain")).size() : 0;
    if (copied != bytes + 2)
        std::fprintf(stderr, "the clipboard holds %lld bytes, not %ld\n", static_cast<long long>(copied), bytes + 2);
    bench::figure("copy", took);
    bench::figure("gap", gap.longestGapMs());
    bench::figure("slice", gap.longestSliceMs());
    bench::figure("peak", double(bench::peakKb()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, std::atol(argv[3]));
    const char *self = argv[0];
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const long bytes = (argc > 2 ? std::atol(argv[2]) : 1000L) * 1000 * 1000;
    bench::printLoad();
    bench::TPairTimes times, memory;
    std::vector<double> gaps, slices;
    for (int i = 0; i < pairs; ++i) {
        auto figures = bench::childFigures(self, "frame", bytes);
        const bench::TCost copy = bench::costFigure(figures, "copy");
        gaps.push_back(figures["gap"]);
        slices.push_back(figures["slice"]);
        const bench::TPsqlRun psql = bench::runPsqlToNull(statement(bytes));
        times.Program.push_back(copy.Wall);
        times.ProgramCpu.push_back(copy.Cpu);
        times.Peer.push_back(psql.Cost.Wall);
        times.PeerCpu.push_back(psql.Cost.Cpu);
        memory.Program.push_back(figures["peak"]);
        memory.Peer.push_back(psql.PeakKb);
    }
    bench::printLoad();
    std::printf("value of %ld bytes (SELECT repeat('x', %ld))\n", bytes, bytes);
    bench::printPairs("copied to the clipboard (frame, after the read) / read and printed (psql, to /dev/null)", times,
                      "frame", "psql");
    const bench::TRatios peak = bench::printPairs("peak memory of the whole process", memory, "frame", "psql", "kB");
    bench::printRange("longest stretch without the event loop during the copy", gaps);
    bench::printRange("longest slice of the window thread's processor time between two turns", slices);
    bool met = bench::printGoalFigure("no stretch of the copy without the event loop longer than 250 ms", pairs,
                                      bench::median(gaps), 250, bench::median(slices), 250);
    met = bench::printGoalAt("peak memory within 1.3 x psql's for the same result", peak, 1.3, "psql") && met;
    return met ? 0 : 1;
}

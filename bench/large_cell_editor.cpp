// The cell editor opened on a value of 100 MB: a click on the cell in the data frame's grid and
// the paint of the window that follows, against the same click on a short value of the same
// record, in alternating pairs in one process (the result read once). Each side's wall-clock
// and processor time and its user-space instructions (the process's own counter, where the
// kernel gives one) are printed with their ratios, the load, the time of later paints of the
// window with the editor open, and the goal: the click and one paint within 250 ms (median,
// wall and processor time).
//
//   bench_large_cell_editor [pairs]        runs the pairs (default 9)
//
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "core/kdsub_start.h"
#include "frames/data_frame.h"
#include "frames/memo_dialog.h"

#include "bench_db.h"
#include "frame_host.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kValueBytes = 100L * 1000 * 1000;

// The user-space instructions this process runs between Start and Stop; -1 when the kernel
// gives no counter (perf_event_paranoid, a container without one).
class TInstructions {
public:
    TInstructions()
    {
        perf_event_attr a{};
        a.type = PERF_TYPE_HARDWARE;
        a.size = sizeof(a);
        a.config = PERF_COUNT_HW_INSTRUCTIONS;
        a.disabled = 1;
        a.exclude_kernel = 1;
        a.exclude_hv = 1;
        FFd = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    }
    ~TInstructions()
    {
        if (FFd >= 0)
            close(FFd);
    }
    void Start()
    {
        if (FFd < 0)
            return;
        ioctl(FFd, PERF_EVENT_IOC_RESET, 0);
        ioctl(FFd, PERF_EVENT_IOC_ENABLE, 0);
    }
    double Stop()
    {
        if (FFd < 0)
            return -1;
        ioctl(FFd, PERF_EVENT_IOC_DISABLE, 0);
        long long n = 0;
        return read(FFd, &n, sizeof(n)) == sizeof(n) ? double(n) : -1;
    }

private:
    int FFd = -1;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QApplication app(argc, argv);
    InitializeSharedUnit();
    bench::printLoad();
    db::Connection conn;
    conn.open();
    bench::TFrameHost frame(conn);
    QWidget &host = frame.Host;
    TfraData *f = frame.Frame;
    // 更新 on: a click opens the cell editor (as on a table's data page).
    f->btnUpdate()->setChecked(true);
    f->SetSQL(QStringLiteral("SELECT 1 AS n, repeat('x', %1) AS v, 'after' AS w").arg(kValueBytes));
    f->Prepare();
    f->Open();
    host.repaint();
    TkdDBGridBase *grid = f->grdData1();
    // The window active and the grid focused, as the user's window is when he clicks in it.
    QApplication::setActiveWindow(&host);
    grid->setFocus();
    QApplication::processEvents();
    const auto click = [&](int column) {
        const QModelIndex at = grid->model()->index(0, column);
        const QPointF point = grid->visualRect(at).center();
        const QPointF global = grid->viewport()->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press);
        QApplication::sendEvent(grid->viewport(), &release);
        host.repaint();
    };
    // The editor opens on the cell clicked (checked once, outside the timing).
    click(1);
    if (!grid->InplaceEditor() || grid->InplaceEditor()->EditCol() != 1) {
        std::fprintf(stderr, "no cell editor opened on the value\n");
        return 1;
    }
    std::printf("editor holds %lld characters of the value (beginning only: %s)\n",
                static_cast<long long>(grid->InplaceEditor()->Edit()->text().size()),
                grid->EditorHoldsBeginning() ? "yes" : "no");
    click(2);
    TInstructions counter;
    bench::TPairTimes times;
    std::vector<double> programInstructions, peerInstructions;
    for (int i = 0; i < pairs; ++i) {
        for (const bool program : {true, false}) {
            click(0); // away from both cells, outside the timing
            bench::TStopwatch t;
            counter.Start();
            click(program ? 1 : 2);
            const double instructions = counter.Stop();
            const bench::TCost c = t.cost();
            (program ? times.Program : times.Peer).push_back(c.Wall);
            (program ? times.ProgramCpu : times.PeerCpu).push_back(c.Cpu);
            (program ? programInstructions : peerInstructions).push_back(instructions);
        }
    }
    // Later paints of the window with the editor open on the value (a paint took 10-16 s when
    // the editor held the whole value).
    // Each drawn whole into one image made beforehand (render paints every widget whatever the
    // backing store holds already).
    click(1);
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    host.render(&image);
    std::vector<double> repaints;
    for (int i = 0; i < 9; ++i) {
        bench::TStopwatch p;
        host.render(&image);
        repaints.push_back(p.wallMs());
    }
    // The whole value opened in the text editor window (what the ellipsis does), until the
    // window is shown, and until it has closed again.
    double shown = -1;
    bench::TStopwatch memo;
    TfrmMemo::ShowHook() = [&](TfrmMemo *m) {
        shown = memo.wallMs();
        m->btnCancel()->click();
    };
    f->EditCell();
    const double memoClosed = memo.wallMs();
    TfrmMemo::ShowHook() = nullptr;
    bench::printLoad();
    bench::printRange("a later paint of the window, the editor open on the value", repaints);
    std::printf("the whole value in the text editor window: shown after %.0f ms, closed after %.0f ms\n", shown, memoClosed);
    std::printf("value of %ld bytes (SELECT 1, repeat('x', %ld), 'after'); peak memory %ld kB\n", kValueBytes, kValueBytes,
                bench::peakKb());
    const bench::TRatios r = bench::printPairs("a click opening the cell editor, and the paint of the window", times,
                                               "the 100 MB value", "the short value beside it");
    (void)r;
    if (programInstructions.front() >= 0) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < programInstructions.size(); ++i)
            ratios.push_back(programInstructions[i] / std::max(1.0, peerInstructions[i]));
        std::printf("user-space instructions: 100 MB value median %.0f, short value median %.0f, ratio median %.2f\n",
                    bench::median(programInstructions), bench::median(peerInstructions), bench::median(ratios));
    } else {
        std::printf("user-space instructions: not measured (no counter from the kernel)\n");
    }
    const bool met = bench::printGoalFigure("the click opening the cell editor on a 100 MB value and one paint within 250 ms",
                                            pairs, bench::median(times.Program), 250, bench::median(times.ProgramCpu), 250);
    return met ? 0 : 1;
}

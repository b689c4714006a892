// The result log of the backup and restore windows while their program runs, against a plain
// Qt log window reading the same program's output.
//
// The program: the real restore (or backup) window of a connection window in the main
// window, its program box naming this benchmark, which then acts as the client program (the
// environment variable VANTOR_BENCH_LOG_LINES tells it so): it answers --version as
// pg_restore does and writes the lines of a verbose run ("pg_restore: creating TABLE ...")
// to its standard error at a steady pace. The window's run command is triggered, every
// question answered Yes.
// The peer: the same child started by a plain QProcess in this process, its standard error
// read as it comes and appended to a QPlainTextEdit every 100 ms (appendPlainText), which is
// what a plain Qt log window does.
// Program and peer run in alternating pairs at each size. For each run: the window thread's
// processor time from the command to its end, the longest slice of that thread's work
// between two turns of the event loop (bench/event_gap.h), and the wall time.
//
// Beside each pair, the same child's output read and split alone (no display) measures what
// reading costs, so that the log's own share is the window's time less that.
// Goals: no slice over 30 ms in any pair; a 100,000-line log adds under 0.2 s of the window
// thread's processor time in all (the window's run less the reading alone, median of the
// pairs); the cost of a line does not grow with the log (the window's processor time per line
// at 100,000 lines at most 1.5 times that at 10,000); the log holds every line of the program
// in order, every run. Each pair's ratio of processor time to the plain Qt log is printed,
// with their median.
//
// Needs the sandbox server (the connection window logs on to it): run with the variables of
// its env file set (set -a; . /tmp/vantor-pg-<port>/env; set +a).
//   bench_client_log [--pairs N] [--rate LINES_PER_S] [--window restore|backup] [--alone] [lines ...]
//   (--alone: the window's runs only, no peer and no goals, for a profiler)
//   (default 100 10000 100000 lines, 9 pairs, 10,000 lines a second, the restore window)
#include "bench_db.h"
#include "bench_window.h"
#include "event_gap.h"

#include "controls/kdmemo.h"
#include "core/kddialogsupport.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "main/program_windows.h"
#include "transfer/backup_window.h"
#include "transfer/restore_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const char *const kLinesVar = "VANTOR_BENCH_LOG_LINES";
const char *const kRateVar = "VANTOR_BENCH_LOG_RATE";

QString lineOf(long i)
{
    return QStringLiteral("pg_restore: creating TABLE \"public.tbl_%1\"").arg(i, 6, 10, QLatin1Char('0'));
}

// The child: the lines of a verbose run on standard error, `rate` a second, in steps of 10 ms.
int runChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pg_restore (PostgreSQL) 15.0\n");
            return 0;
        }
    const long lines = std::atol(std::getenv(kLinesVar));
    const long rate = std::max(1L, std::atol(std::getenv(kRateVar) ? std::getenv(kRateVar) : "10000"));
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    long written = 0;
    for (long step = 1; written < lines; ++step) {
        const long due = std::min(lines, rate * step / 100);
        QByteArray chunk;
        for (; written < due; ++written)
            chunk += lineOf(written + 1).toUtf8() + '\n';
        fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
        fflush(stderr);
        timespec next = start;
        next.tv_nsec += (step % 100) * 10000000L;
        next.tv_sec += step / 100;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    return 0;
}

struct Run {
    double cpuMs = 0, wallMs = 0, sliceMs = 0;
    bool linesInOrder = false;
};

// Whether Text holds the child's lines 1 .. Lines in order, each whole, right after Skip lines.
bool holdsLines(const QString &Text, long Lines, int Skip)
{
    const QStringList got = Text.split(QLatin1Char('\n'));
    if (got.size() < Skip + Lines)
        return false;
    for (long i = 0; i < Lines; ++i)
        if (got.at(int(Skip + i)) != lineOf(i + 1))
            return false;
    return true;
}

template <class Fn> Run measure(Fn &&fn)
{
    Run r;
    bench::EventGap gap;
    QElapsedTimer wall;
    const qint64 cpu0 = bench::threadCpuNs();
    wall.start();
    gap.start();
    fn();
    gap.stop();
    r.wallMs = bench::ms(wall);
    r.cpuMs = double(bench::threadCpuNs() - cpu0) / 1e6;
    r.sliceMs = gap.longestSliceMs();
    return r;
}

// The plain Qt log: the child's standard error into a QPlainTextEdit every 100 ms; without
// Show, the lines are only read and split (what reading the program's output costs alone).
Run peerRun(const QString &program, long lines, bool Show = true)
{
    QPlainTextEdit log;
    log.setReadOnly(true);
    log.resize(700, 500);
    log.show();
    QCoreApplication::processEvents();
    QString text;
    Run r = measure([&] {
        QProcess p;
        QEventLoop loop;
        QByteArray rest;
        QStringList batch;
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
            rest += p.readAllStandardError();
            const qsizetype end = rest.lastIndexOf('\n');
            if (end < 0)
                return;
            batch += QString::fromUtf8(rest.left(end)).split(QLatin1Char('\n'));
            rest.remove(0, end + 1);
        });
        auto flush = [&] {
            if (!batch.isEmpty() && Show)
                log.appendPlainText(batch.join(QLatin1Char('\n')));
            else if (!batch.isEmpty())
                text += QString::number(batch.size());
            batch.clear();
        };
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, flush);
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        timer.start(100);
        p.start(program, {QStringLiteral("-v")});
        loop.exec();
        rest += p.readAllStandardError();
        if (!rest.isEmpty())
            batch += QString::fromUtf8(rest).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        flush();
    });
    r.linesInOrder = !Show || holdsLines(log.toPlainText(), lines, 0);
    return r;
}

// Counts the paint events a widget receives while it lives, with their processor time (the
// longest one apart): what the log's painting costs in a run of the window alone.
struct PaintCount : QObject {
    explicit PaintCount(QWidget *W) : FW(W) { W->installEventFilter(this); }
    ~PaintCount() override { FW->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Paint || FInside)
            return false;
        ++Count;
        const QRect r = static_cast<QPaintEvent *>(e)->rect();
        if (r.height() < FW->height() / 2)
            ++Small;
        FInside = true;
        const qint64 t0 = bench::threadCpuNs();
        QCoreApplication::sendEvent(o, e);
        const double one = double(bench::threadCpuNs() - t0) / 1e6;
        CpuMs += one;
        LongestMs = std::max(LongestMs, one);
        FInside = false;
        return true;
    }
    QWidget *FW;
    int Count = 0, Small = 0;
    double CpuMs = 0, LongestMs = 0;
    bool FInside = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (std::getenv(kLinesVar))
        return runChild(argc, argv);
    bench::OffscreenApp app(argc, argv);
    int pairs = 9;
    long rate = 10000;
    bool backup = false, alone = false;
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            pairs = std::max(5, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc)
            rate = std::max(100L, std::atol(argv[++i]));
        else if (std::strcmp(argv[i], "--alone") == 0)
            alone = true;
        else if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc)
            backup = std::strcmp(argv[++i], "backup") == 0;
        else
            sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty())
        sizes = {100, 10000, 100000};
    if (!bench::haveSandbox())
        return 2;
    const QString self = QCoreApplication::applicationFilePath();
    qputenv(kRateVar, QByteArray::number(qlonglong(rate)));

    InitializeSharedUnit();
    LoadSettings();
    SetMessageBoxHook([](MessageBoxRequest &r) { return (r.flags & 0xF) == MB_YESNO ? IDYES : IDOK; });
    RegisterProgramWindows();
    benchwin::MainWindow win(benchwin::database());
    win.Main.resize(1100, 800);
    TfrmClientTool *w = nullptr;
    QTemporaryDir dir;
    if (backup) {
        win.Main.FindAction(QStringLiteral("actAdminExport"))->trigger();
        bench::flushEvents();
        auto *b = win.Main.FindWindow<TfrmExp>(TfrmExp::CaptionFor(win.Conn), false);
        if (b)
            b->txtExpFile->setText(dir.filePath(QStringLiteral("bench.sql")));
        w = b;
    } else {
        win.Main.FindAction(QStringLiteral("actAdminImport"))->trigger();
        bench::flushEvents();
        auto *r = win.Main.FindWindow<TfrmImp>(TfrmImp::CaptionFor(win.Conn), false);
        if (r) {
            r->SetModeIndex(0);
            r->txtImpFile->setText(dir.filePath(QStringLiteral("bench.dump")));
        }
        w = r;
    }
    if (!w) {
        std::fprintf(stderr, "the %s window did not open\n", backup ? "backup" : "restore");
        return 2;
    }
    w->chkLog->setChecked(false);
    w->txtPgm->setText(self);

    std::printf("%s window's log, %ld lines a second, %d pairs\n", backup ? "backup" : "restore", rate, pairs);
    bench::printLoad();
    bool sliceMet = true, allLines = true;
    double cpu100k = -1, perLine10k = -1, perLine100k = -1;
    for (long lines : sizes) {
        qputenv(kLinesVar, QByteArray::number(qlonglong(lines)));
        auto program = [&] {
            Run r = measure([&] { w->actExec->trigger(); });
            // The command line and an empty line come before the program's lines.
            r.linesInOrder = holdsLines(w->txtLog->text(), lines, 2);
            return r;
        };
        if (alone) {
            for (int i = 0; i < pairs; ++i) {
                PaintCount paints(w->txtLog->viewport());
                const Run r = program();
                std::printf("  %ld lines, run %d: %.1f ms of window-thread CPU, longest slice %.1f ms; %d paints of the log "
                            "(%d of less than half its height) %.1f ms, the longest %.1f ms\n",
                            lines, i + 1, r.cpuMs, r.sliceMs, paints.Count, paints.Small, paints.CpuMs, paints.LongestMs);
            }
            continue;
        }
        // Warm-up of both sides.
        program();
        peerRun(self, lines);
        std::vector<Run> ours, peers;
        std::vector<double> ratios, cpu, peerCpu, slices, peerSlices, added;
        for (int i = 0; i < pairs; ++i) {
            ours.push_back(program());
            peers.push_back(peerRun(self, lines));
            const Run reading = peerRun(self, lines, false);
            const Run &a = ours.back(), &b = peers.back();
            added.push_back(a.cpuMs - reading.cpuMs);
            ratios.push_back(a.cpuMs / std::max(0.001, b.cpuMs));
            cpu.push_back(a.cpuMs);
            peerCpu.push_back(b.cpuMs);
            slices.push_back(a.sliceMs);
            peerSlices.push_back(b.sliceMs);
            allLines = allLines && a.linesInOrder && b.linesInOrder;
            std::printf("  %ld lines, pair %d: window %.1f ms of window-thread CPU (wall %.0f ms, longest slice %.1f ms), "
                        "plain Qt log %.1f ms (wall %.0f ms, longest slice %.1f ms); ratio %.2f; reading alone %.1f ms%s\n",
                        lines, i + 1, a.cpuMs, a.wallMs, a.sliceMs, b.cpuMs, b.wallMs, b.sliceMs, ratios.back(), reading.cpuMs,
                        a.linesInOrder ? "" : "; the window's log is not the program's lines in order");
        }
        std::printf("%ld lines:\n", lines);
        bench::TPairTimes both;
        for (std::size_t k = 0; k < ours.size(); ++k) {
            both.Program.push_back(ours[k].wallMs);
            both.Peer.push_back(peers[k].wallMs);
            both.ProgramCpu.push_back(ours[k].cpuMs);
            both.PeerCpu.push_back(peers[k].cpuMs);
        }
        bench::printPairs("  the window against the plain Qt log (the window thread's processor time)", both, "window",
                          "plain Qt log");
        bench::printRange("window-thread CPU, window", cpu);
        bench::printRange("window-thread CPU, plain Qt", peerCpu);
        bench::printRange("longest slice, window", slices);
        bench::printRange("longest slice, plain Qt", peerSlices);
        bench::printRange("ratio (CPU) per pair", ratios, "");
        bench::printRange("window less reading alone", added);
        std::printf("  CPU per line: window %.2f us, plain Qt %.2f us (medians)\n", bench::median(cpu) * 1000 / double(lines),
                    bench::median(peerCpu) * 1000 / double(lines));
        sliceMet = sliceMet && *std::max_element(slices.begin(), slices.end()) <= 30;
        if (lines == 10000)
            perLine10k = bench::median(cpu) / double(lines);
        if (lines == 100000) {
            perLine100k = bench::median(cpu) / double(lines);
            cpu100k = bench::median(added);
        }
    }
    bench::printLoad();
    if (alone) {
        UnregisterProgramWindows();
        return 0;
    }
    // The goals are the window thread's processor time (its own clock): the wall clock here is
    // the child's pace, the same on both sides, so no wall figure is judged.
    bool met = bench::printGoal("no slice of window-thread CPU over 30 ms in any pair", sliceMet);
    met = bench::printGoal("the log holds every line of the program in order, every run", allLines) && met;
    char text[64];
    if (cpu100k >= 0) {
        std::printf("100,000 lines: the window adds %.0f ms of window-thread CPU to reading the output (median)\n", cpu100k);
        const bool m = cpu100k < 200;
        std::printf("goal: a 100,000-line log adds under 200 ms of window-thread CPU in all: %s\n", m ? "met" : "missed");
        std::snprintf(text, sizeof text, "%.0f ms (200)", cpu100k);
        bench::goals().judged("a 100,000-line log adds < 200 ms of window-thread CPU", "its output read alone", pairs,
                              std::string(), true, text, m);
        met = m && met;
    }
    if (perLine10k > 0 && perLine100k > 0) {
        std::printf("CPU per line at 100,000 / at 10,000 lines: %.2f\n", perLine100k / perLine10k);
        const bool m = perLine100k <= 1.5 * perLine10k;
        std::printf("goal: a line's cost does not grow with the log (<= 1.5 x): %s\n", m ? "met" : "missed");
        std::snprintf(text, sizeof text, "%.2f x (1.50)", perLine100k / perLine10k);
        bench::goals().judged("a line's cost does not grow with the log (<= 1.5 x)", "the 10,000-line log", pairs, std::string(),
                              true, text, m);
        met = m && met;
    }
    UnregisterProgramWindows();
    return met ? 0 : 1;
}

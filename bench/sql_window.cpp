// The SQL window driven offscreen against the sandbox server, beside psql on the same work, in
// alternating pairs. Each measurement runs in a process of its own, so that its time,
// processor time and memory are its own.
//
//   bench_sql_window [statements [pairs]]   fills the tables and runs every measurement
//                                            (default 10,000 statements, 9 pairs, at least 7)
//   bench_sql_window --child MODE [N]
//
// Modes: window-commit / window-block run N small INSERT/UPDATE statements (UpdateToCommit
// on / off: one block, a savepoint per statement) with the row-count box switched off by
// its check box at the first statement; psql / psql-block run the same file with
// "psql -f" and "psql -1 -v ON_ERROR_ROLLBACK=on -f"; window-select shows a SELECT of
// 1,000,000 rows x 10 columns, then Ctrl+End; layer-last reads the same rows through the
// data-access layer alone (the full-fetch peak of bench_db_fetch).
//
// The statements are compared per statement with both starts taken out: every pair runs the
// window and psql on a tenth of the statements and on all of them, whole processes each (the
// window's process starts Qt, builds the main window and a logged-on connection window; psql
// starts and connects), and the cost of a statement is the slope between the two sizes:
// (cost of N - cost of N/10) / (N - N/10), wall-clock and processor time (user + system, and
// user alone) alike. Pairs: window and psql in turns, at both sizes; window-select and
// layer-last.
// Goals (the ratio of the slopes of the medians; every pair's slopes and ratio are printed
// beside): a statement within 1.0 x psql's wall-clock time in both modes; its processor time
// judged twice, as user + system time within 1.3 x psql's and as user-space instructions
// under callgrind within 1.1 x (valgrind, run once each at 1,000 and 2,000 statements: a
// count the load does not move); the first rows of the SELECT painted within 100 ms (median);
// the peak after Ctrl+End within 1.3 x the layer's full-fetch peak. The user time alone is
// printed with the pairs but judges nothing: the kernel splits an exact processor time between
// user and system by its timer ticks, and for a 10-30 us statement that split swings by more
// than a goal's margin (instructionsPerStatement). The window's memory before and after a run
// of N and of N/10 statements is printed beside them.
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "app/fmain.h"
#include "browser/fobject.h"
#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"
#include "sqltools/fsql.h"

#include "bench_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const Small = "vantor_bench_sqlwin";
const char *const Big = "vantor_bench_sqlwin_big";

using bench::env;
using bench::ms;
using bench::peakKb;

long currentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Starts the peak resident memory again from what the process holds now; returns that.
long RestartPeakKbHere()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    f.close();
    return currentKb();
}

QString scriptPath(long n) { return QDir::tempPath() + QStringLiteral("/vantor_bench_sqlwin_%1.sql").arg(n); }

// N statements, each followed by a line holding ";" alone (the window's and psql's end).
QString script(long n)
{
    QString s;
    for (long i = 1; i <= n; ++i) {
        if (i % 2)
            s += QStringLiteral("INSERT INTO %1 VALUES (%2, 'v%2')\n;\n").arg(QLatin1String(Small)).arg(i);
        else
            s += QStringLiteral("UPDATE %1 SET v = 'w%2' WHERE id = %3\n;\n").arg(QLatin1String(Small)).arg(i).arg(i - 1);
    }
    return s;
}

int child(int argc, char **argv, const std::string &mode, long n)
{
    // Settings of its own: the window reads and writes none of the user's (its history, its
    // options).
    bench::OffscreenApp app(argc, argv);
    InitializeSharedUnit();
    QTemporaryDir temp;
    TkdOption &o = TkdOption::Global();
    // The options as the run needs them, set again once the main window has read the stored
    // ones (before, the one-block mode ran with automatic commit: the main window had set
    // UpdateToCommit back to its stored value, and no block was begun).
    auto setOptions = [&] {
        o.TempDir = temp.path() + QStringLiteral("/");
        o.CharacterSet = QStringLiteral("UTF8");
        o.UpdateToCommit = mode != "window-block";
        o.UsePartial = false;
    };
    setOptions();
    // The first row-count box is answered with its check box ticked: no more boxes.
    SetMessageBoxHook([](MessageBoxRequest &r) {
        for (MsgCheckItem &i : r.items)
            i.Checked = true;
        return IDOK;
    });
    if (mode == "layer-last") {
        db::Connection conn;
        conn.open();
        db::Query q(&conn);
        q.setSql(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(Big)));
        QElapsedTimer t;
        t.start();
        q.open();
        q.last();
        bench::figure("total", ms(t));
        bench::figure("peak", double(peakKb()));
        return 0;
    }
    SetLogonProc({});
    auto *main = new TfrmMain;
    setOptions();
    main->SetCloseSteps({});
    main->resize(1280, 900);
    main->show();
    TfrmObject *conn = TfrmObject::Create({env("PGHOST"), env("PGPORT"), env("PGDATABASE"), QStringLiteral("public"),
                                           env("PGUSER"), env("PGPASSWORD")});
    auto *w = new TfrmSQL(conn);
    w->resize(1200, 800);
    QApplication::processEvents();
    // Fonts and styles loaded by a first paint, as in a running program. Paints go into the
    // window's own backing store (repaint), as the window system's paints do: grab() would
    // render into a new picture of the window's size each time, whose first touch (about a
    // thousand pages) is none of the program's work.
    w->repaint();
    QElapsedTimer t;
    if (mode == "window-commit" || mode == "window-block") {
        QFile f(scriptPath(n));
        f.open(QIODevice::ReadOnly);
        w->txtSQL->setText(QString::fromUtf8(f.readAll()));
        const long before = currentKb();
        t.start();
        w->actExecExecute();
        if (!o.UpdateToCommit)
            conn->dbsMain()->commit();
        const double total = ms(t);
        bench::figure("total", total);
        bench::figure("before", double(before));
        bench::figure("after", double(currentKb()));
    } else if (mode == "window-large") {
        // The script of one statement of 15 MB opened (開く) and run (F9); the peak beyond the
        // window as it stood before the file was opened.
        const long idle = RestartPeakKbHere();
        w->LoadFiles({QString::fromLocal8Bit(qgetenv("VANTOR_BENCH_LARGE"))});
        const long loaded = currentKb();
        t.start();
        w->actExecExecute();
        bench::figure("total", ms(t));
        bench::figure("loaded", double(loaded - idle));
        bench::figure("peak", double(peakKb() - idle));
    } else if (mode == "window-select") {
        w->txtSQL->setText(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(Big)));
        QApplication::processEvents();
        const long idle = currentKb();
        t.start();
        const bench::TStopwatch cpu;
        w->actExecExecute();
        w->repaint();
        const double first = ms(t);
        bench::figure("first_cpu", cpu.cpuMs());
        const long shown = currentKb();
        TfraData *frame = w->fraData->Frame();
        frame->MoveTo(3); // Ctrl+End
        QApplication::processEvents();
        w->repaint();
        bench::figure("first", first);
        bench::figure("screen", double(shown - idle));
        bench::figure("total", ms(t));
        bench::figure("peak", double(peakKb()));
    }
    delete w;
    main->close();
    delete main;
    return 0;
}

// psql's arguments for the script of n statements: "psql -f", or in one block with a
// savepoint a statement ("psql -1 -v ON_ERROR_ROLLBACK=on -f").
QStringList psqlScriptArgs(bool block, long n)
{
    QStringList args;
    if (block)
        args << QStringLiteral("-1") << QStringLiteral("-v") << QStringLiteral("ON_ERROR_ROLLBACK=on");
    return args << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-f") << scriptPath(n);
}

bench::TCost runPsql(bool block, long n) { return bench::psqlProcess(psqlScriptArgs(block, n)); }

void reset(db::Connection &c)
{
    c.execute(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id int PRIMARY KEY, v text)").arg(QLatin1String(Small)));
}

// Per statement, with both starts taken out: the window's and psql's whole processes at a
// small and a large number of statements, in turns (window small, psql small, window large,
// psql large), each pair's figures kept.
struct TSlopes {
    std::vector<bench::TCost> Window[2], Psql[2]; // [0] the small run, [1] the large one
    std::vector<double> Inside;                   // the window's own timing of the large run, ms
};

TSlopes slopes(int pairs, const char *self, const char *mode, bool block, long small, long large, db::Connection &conn,
               std::vector<double> &before, std::vector<double> &after)
{
    TSlopes s;
    for (int i = 0; i < pairs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const long n = k ? large : small;
            reset(conn);
            auto f = bench::childFigures(self, mode, n);
            s.Window[k].push_back({f["process_wall"], f["process_cpu"], f["process_user"]});
            if (k) {
                before.push_back(f["before"]);
                after.push_back(f["after"]);
                s.Inside.push_back(f["total"]);
            }
            reset(conn);
            s.Psql[k].push_back(runPsql(block, n));
        }
    }
    return s;
}

// Per statement in user-space instructions, both starts taken out (the slope between `small`
// and `large` statements): the window's run of the statements (TfrmSQL::actExecExecute) without
// the event passes let through between statements and the progress in the status bar, which
// come every 50 and 250 ms and so fifty times as often under callgrind's slowdown as at full
// speed; psql's whole process. Returns the ratio (-1 when a run failed).
double instructionsPerStatement(const char *self, const char *mode, bool block, long small, long large,
                                db::Connection &conn)
{
    const QStringList toggles{QStringLiteral("TfrmSQL::actExecExecute()"), QStringLiteral("RunEventsWhileWaiting()"),
                              QStringLiteral("TfrmMain::SetLoopMessage(int, int)")};
    double window[2] = {0, 0}, psql[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const long n = k ? large : small;
        reset(conn);
        window[k] = bench::instructions(QString::fromLocal8Bit(self),
                                 {QStringLiteral("--child"), QString::fromLatin1(mode), QString::number(n)}, toggles);
        reset(conn);
        psql[k] = bench::instructions(bench::clientProgram("psql"), bench::psqlArgs(psqlScriptArgs(block, n)), {});
    }
    return bench::instructionSlopeRatio(mode, "window", window, "psql", psql, small, large);
}

// One clock's figure of a cost.
double clockOf(const bench::TCost &c, int clock) { return clock == 0 ? c.Wall : clock == 1 ? c.Cpu : c.User; }

// The cost of a statement in µs on one clock (0 wall, 1 processor time, 2 user time): pair by
// pair, and the slope between the medians of the small and the large runs.
std::vector<double> perStatement(const std::vector<bench::TCost> (&runs)[2], int clock, double per, double &ofMedians)
{
    std::vector<double> slope, small, large;
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
        small.push_back(clockOf(runs[0][i], clock));
        large.push_back(clockOf(runs[1][i], clock));
        slope.push_back((large.back() - small.back()) * per);
    }
    ofMedians = (bench::median(large) - bench::median(small)) * per;
    return slope;
}

// Prints the pairs of one mode on the three clocks and returns the ratios judged: the slopes
// of the medians (window / psql), which a single pair's start-up noise moves far less than
// the pairs' own ratios (printed beside them).
bench::TRatios printStatements(const char *what, const char *peer, const TSlopes &s, long small, long large)
{
    const double per = 1000.0 / double(large - small); // ms to µs per statement
    const char *clocks[] = {"wall", "cpu (user + system)", "user cpu (tick-sampled, not judged)"};
    double ratio[3] = {0, 0, 0};
    for (int clock = 0; clock < 3; ++clock) {
        double window = 0, psql = 0;
        bench::TPairTimes t;
        t.Program = perStatement(s.Window, clock, per, window);
        t.Peer = perStatement(s.Psql, clock, per, psql);
        char title[200];
        std::snprintf(title, sizeof title, "%s, %s per statement (slope between %ld and %ld statements)", what, clocks[clock],
                      small, large);
        bench::printPairs(title, t, "window", peer, "us");
        ratio[clock] = window / std::max(1e-9, psql);
        std::printf("  slope of the medians: window %.2f us, %s %.2f us a statement: ratio %.2f\n", window, peer, psql,
                    ratio[clock]);
    }
    return {ratio[0], ratio[1], int(s.Window[0].size())};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2], argc > 3 ? std::atol(argv[3]) : 0);
    const long n = argc > 1 ? std::atol(argv[1]) : 10000;
    const long tenth = std::max(1L, n / 10);
    const int pairs = argc > 2 ? std::max(7, std::atoi(argv[2])) : 9;
    const char *self = argv[0];
    QCoreApplication app(argc, argv);
    db::Connection conn;
    conn.open();
    for (long count : {tenth, n}) {
        QFile f(scriptPath(count));
        f.open(QIODevice::WriteOnly);
        f.write(script(count).toUtf8());
    }
    bench::printLoad();
    bench::TGoalTable &goals = bench::goals();
    std::vector<double> before, after, beforeBlock, afterBlock;
    const TSlopes commit = slopes(pairs, self, "window-commit", false, tenth, n, conn, before, after);
    const bench::TRatios on = printStatements("small INSERT/UPDATE statements, UpdateToCommit on", "psql -f", commit, tenth, n);
    bench::printRange("window's own timing of the whole run", commit.Inside, "ms");

    const TSlopes block = slopes(pairs, self, "window-block", true, tenth, n, conn, beforeBlock, afterBlock);
    const char *blockPeer = "psql -1 -v ON_ERROR_ROLLBACK=on -f";
    const bench::TRatios oneBlock =
        printStatements("statements in one block, a savepoint each", blockPeer, block, tenth, n);
    bench::printRange("window's own timing of the whole run", block.Inside, "ms");

    // The processor time judged again on a count that the load does not move: 1,000 and 2,000
    // statements (callgrind runs about fifty times slower).
    const long countSmall = std::min(n, 1000L), countLarge = std::min(n, 2000L);
    double instrCommit = -2, instrBlock = -2; // -2: not measured (too few statements)
    if (countLarge > countSmall) {
        for (long count : {countSmall, countLarge}) {
            QFile f(scriptPath(count));
            if (!f.exists() && f.open(QIODevice::WriteOnly))
                f.write(script(count).toUtf8());
        }
        instrCommit = instructionsPerStatement(self, "window-commit", false, countSmall, countLarge, conn);
        instrBlock = instructionsPerStatement(self, "window-block", true, countSmall, countLarge, conn);
        for (long count : {countSmall, countLarge})
            if (count != tenth && count != n)
                QFile::remove(scriptPath(count));
    }
    // Each mode's rows: the wall clock and the processor time as user + system, then the
    // processor time as user-space instructions (the tick-sampled user time judges nothing).
    auto instructionsRow = [&](const char *goal, const char *peer, double ratio) {
        if (ratio == -2)
            return;
        if (ratio < 0)
            goals.judged(goal, peer, 1, std::string(), false, "run failed", false);
        else
            goals.ratio(goal, peer, {-1, ratio, 1}, -1, 1.1);
    };
    goals.ratio("statement, automatic commit: wall, cpu = user + system", "psql -f", on, 1.0, 1.3);
    instructionsRow("  its cpu as user-space instructions within 1.1 x", "psql -f, callgrind", instrCommit);
    goals.ratio("statement in one block: wall, cpu = user + system", blockPeer, oneBlock, 1.0, 1.3);
    instructionsRow("  its cpu as user-space instructions within 1.1 x", "psql -1 ..., callgrind", instrBlock);

    bench::printRange("window memory before a run", before, "kB");
    bench::printRange("window memory after a run", after, "kB");
    // Memory stays flat: a tenth of the statements for comparison.
    reset(conn);
    auto small = bench::childFigures(self, "window-commit", tenth);
    std::printf("  a run of %ld statements: %.0f kB before, %.0f kB after\n", tenth, small["before"], small["after"]);
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(Small)));
    QFile::remove(scriptPath(tenth));
    QFile::remove(scriptPath(n));

    conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE UNLOGGED TABLE %1 AS SELECT g AS id, "
                                "g::int8 * 7919 AS big, g * 0.5::float8 AS f, (g %% 100000)::numeric(12,2) AS amount, "
                                "'name-' || g AS name, DATE '2020-01-01' + (g %% 3650) AS day, "
                                "TIMESTAMP '2020-01-01' + g * INTERVAL '1 second' AS at, (g %% 2 = 0) AS flag, "
                                "CASE WHEN g %% 10 = 0 THEN NULL ELSE md5(g::text) END AS hash, "
                                "'\\x0102'::bytea AS raw FROM generate_series(1, 1000000) g; ANALYZE %1")
                     .arg(QLatin1String(Big))
                     .replace(QStringLiteral("%%"), QStringLiteral("%")));
    std::vector<double> first, firstCpu;
    bench::TPairTimes select = bench::alternate(
        pairs,
        [&] {
            auto f = bench::childFigures(self, "window-select");
            first.push_back(f["first"]);
            firstCpu.push_back(f["first_cpu"]);
            return f["peak"];
        },
        [&] { return bench::childFigures(self, "layer-last")["peak"]; });
    select.ProgramCpu.clear(); // memory: no processor time
    select.PeerCpu.clear();
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(Big)));
    std::printf("SELECT of 1,000,000 rows x 10 columns\n");
    bench::printRange("first rows painted", first);
    bench::printRange("processor time to the first rows painted", firstCpu);
    goals.figure("first rows of the SELECT painted within 100 ms", "-", int(first.size()), bench::median(first), 100,
                 bench::median(firstCpu), 100);
    const bench::TRatios peak = bench::printPairs("peak memory after Ctrl+End", select, "window", "layer, every row", "kB");
    goals.ratio("peak after Ctrl+End within 1.3 x the layer's", "the layer, every row", peak, 1.3);
    bench::printLoad();
    return goals.print() ? 0 : 1;
}

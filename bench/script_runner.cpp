// The script runner window (run list → 実行) against psql, on the sandbox server:
//
// 1. 10,000 small DDL and DML statements (1 table in 100 created, altered, commented; the
//    rest inserts, updates, deletes), in alternating pairs against "psql -f", with the
//    connection window in automatic commit (UpdateToCommit on) and keeping its changes in a
//    block (off): each run works in a session of its own in automatic commit either way, as
//    psql does (opening that session is part of the run's time); goal: median <= 1.2 x;
//    and the process's resident memory after each runner run (goal: flat, the last within
//    5 MB of the first).
// 2. A script of 200,000 lines (50,000 statements of four lines) run to its end: the longest
//    stretch without the event loop (goal < 100 ms); then, five times, Esc pressed one second
//    into the run: the time until the run has ended (goal <= 0.2 s).
// 3. The restore of a pg_dump plain script (COPY format) of 100,000 rows into a fresh database,
//    runner against "psql -f" of the same file; goal: median <= 1.3 x.
//
// 4. 100,000 small statements (the mix of 1.), runner against "psql -f" in alternating pairs:
//    wall-clock time (goal: median <= 1.1 x) and processor time (goal: median <= 1.2 x), and the peak memory the run takes
//    beyond what the process held before it (the log the window keeps, not the script's
//    results; the largest run) against the peak of psql's own process, measured through
//    benchc_child_peak (goal: <= 2 x). And the user-space instructions per statement under
//    callgrind (valgrind; the slope between runs of 1,000 and 2,000 statements, both starts
//    taken out), the runner's run (TfrmExecScript::actExecExecute without the event passes it
//    lets through) against psql's whole process: a count the machine's load does not move
//    (goal: <= 1.3 x).
//
// 5. A script of 15 MB that is one statement (an INSERT of 170,000 rows of a few words each):
//    the peak memory the run takes beyond what the process held before it against the peak of
//    psql's own process (goal: <= 2 x), and the run's wall-clock and processor time against psql's.
//
// The databases bench_runners and bench_runners_restore are made for the run and dropped at
// its end.
//
//   set -a; . /tmp/vantor-pg-<port>/env; set +a; build/bench/bench_script_runner [pairs [part [count]]]
// where part is "small", "long", "restore", "hundred" or "large" (all five when left out), and count the
// statements of "hundred" (100,000 unless given: a smaller one for a first look).
//   bench_script_runner --child run N
// runs N of the small statements through the runner window once (the callgrind runs).
#include "bench_db.h"
#include "event_gap.h"

#include "app/fmain.h"
#include "browser/fobject.h"
#include "controls/kdmemo.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "sqltools/script_runner.h"

#include <QFile>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {

const char kDatabase[] = "bench_runners";
const char kRestore[] = "bench_runners_restore";

long RssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLong() * 4;
}

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts the process's peak resident memory again from what it holds now (Linux: "5" into
// clear_refs); returns that.
long RestartPeakKb()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    f.close();
    return StatusKb("VmRSS");
}

// The small statements: blocks of 100, each creating one table and working on it.
void WriteSmallStatements(const QString &path, int count)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const int block = i / 100, k = i % 100;
        const QByteArray t = "bench_script.d" + QByteArray::number(block);
        if (k == 0)
            out += "CREATE TABLE " + t + " (i int, t text);\n";
        else if (k == 1)
            out += "ALTER TABLE " + t + " ADD COLUMN n numeric;\n";
        else if (k == 2)
            out += "COMMENT ON TABLE " + t + " IS 'block " + QByteArray::number(block) + "';\n";
        else if (k % 10 == 3)
            out += "UPDATE " + t + " SET t = t || '!' WHERE i = " + QByteArray::number(k - 5) + ";\n";
        else if (k % 10 == 7)
            out += "DELETE FROM " + t + " WHERE i = " + QByteArray::number(k - 9) + ";\n";
        else
            out += "INSERT INTO " + t + " VALUES (" + QByteArray::number(k) + ", 'row " + QByteArray::number(k) + "');\n";
    }
    f.write(out);
}

// 200,000 lines: statements of four lines each.
void WriteLongScript(const QString &path, int lines)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray out;
    for (int i = 0; i < lines / 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "INSERT INTO bench_script.a\n  (i, t)\n  VALUES (" + n + ",\n  'row " + n + "');\n";
    }
    f.write(out);
}

// One INSERT of `megabytes` MB: rows of an id and a text of a few words, Japanese among them.
void WriteOneLargeStatement(const QString &path, int megabytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray out = "INSERT INTO bench_script.a (i, t) VALUES\n";
    for (int i = 0; out.size() < qsizetype(megabytes) << 20; ++i)
        out += (i ? ",\n(" : "(") + QByteArray::number(i) + ", 'row " + QByteArray::number(i) + " 行の値 with a few words')";
    out += ";\n";
    f.write(out);
}

void ResetSchema()
{
    bench::execOn(QLatin1String(kDatabase), QStringLiteral("DROP SCHEMA IF EXISTS bench_script CASCADE; CREATE SCHEMA bench_script; "
                                                   "CREATE TABLE bench_script.a (i int, t text)"));
}

// psql's whole process: its time and its processor time. With `peakKb` psql is started
// through benchc_child_peak (beside this program), which writes psql's own peak resident
// memory: a child forked from this process would count this process's memory in its peak.
bench::TCost Psql(const QString &database, const QString &file, const QStringList &extra = {}, long *peakKb = nullptr)
{
    const QString peer = bench::clientProgram("psql");
    const QStringList args = QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), database} + extra
                             + QStringList{QStringLiteral("-f"), file};
    QTemporaryDir dir;
    const QString peakFile = dir.filePath(QStringLiteral("peak"));
    const double cpu0 = bench::childrenCpuMs();
    bench::TStopwatch t;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (peakKb)
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/benchc_child_peak"), QStringList{peakFile, peer} + args);
    else
        p.start(peer, args);
    p.waitForFinished(-1);
    const double ms = t.wallMs();
    if (p.exitCode() != 0)
        std::fprintf(stderr, "psql exited with %d\n", p.exitCode());
    if (peakKb) {
        QFile f(peakFile);
        *peakKb = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLong() : 0;
    }
    return {ms, bench::childrenCpuMs() - cpu0};
}

class Program
{
public:
    Program()
    {
        SetLogonProc({});
        // Every question is answered Yes, every message OK.
        SetMessageBoxHook([](MessageBoxRequest &r) {
            return r.kind == MessageBoxRequest::Kind::Message && (r.flags & 0xF) == MB_OK ? IDOK : IDYES;
        });
        Main.SetCloseSteps({});
        Main.show();
    }
    ~Program() { Main.close(); }

    TfrmObject *Connect(const QString &database)
    {
        TfrmObject *c = TfrmObject::Create({bench::env("PGHOST"), bench::env("PGPORT"), database, QStringLiteral("public"),
                                            bench::env("PGUSER"), bench::env("PGPASSWORD")});
        bench::flushEvents();
        return c;
    }
    void Disconnect(TfrmObject *c)
    {
        c->close();
        bench::flushEvents();
    }
    // Runs the file through a new runner of the connection window; the runner is closed after.
    // The run's time and this process's processor time while it ran.
    bench::TCost Run(TfrmObject *conn, const QString &file, const std::function<void(TfrmExecScript *)> &during = {},
               QString *log = nullptr, long *peakKb = nullptr)
    {
        TfrmExecScript *w = TfrmExecScript::ShowWindow(conn);
        w->AddToRunList({file});
        bench::flushEvents();
        if (during)
            during(w);
        bench::TStopwatch t;
        w->actExecExecute();
        const bench::TCost took = t.cost();
        if (peakKb) // before the log is read back as one text for the count of errors
            *peakKb = StatusKb("VmHWM");
        if (log)
            *log = w->LogText();
        w->close();
        bench::flushEvents();
        return took;
    }

    TfrmMain Main;
};

int ErrorsIn(const QString &log) { return int(log.count(QStringLiteral("《エラー》"))); }

// The peaks of paired runs of one file: the runner's beyond the process before the run and of
// the whole process, psql's whole process (MB each), and the statements the runner failed.
struct TPeakPairs {
    std::vector<double> Run, Process, Psql;
    int Errors = 0;
};

// `n` pairs of the runner and psql -f running `file`, each on the schema made anew.
bench::TPairTimes RunPeakPairs(Program &program, const QString &file, int n, TPeakPairs &peaks)
{
    return bench::alternate(
        n,
        [&] {
            ResetSchema();
            TfrmObject *conn = program.Connect(QLatin1String(kDatabase));
            const long before = RestartPeakKb();
            QString log;
            long peak = 0;
            const bench::TCost took = program.Run(conn, file, {}, &log, &peak);
            peaks.Run.push_back(double(peak - before) / 1024.0);
            peaks.Process.push_back(double(peak) / 1024.0);
            peaks.Errors += ErrorsIn(log);
            program.Disconnect(conn);
            return took;
        },
        [&] {
            ResetSchema();
            long peak = 0;
            const bench::TCost took = Psql(QLatin1String(kDatabase), file, {}, &peak);
            peaks.Psql.push_back(double(peak) / 1024.0);
            return took;
        });
}

void SetRunOptions()
{
    TkdOption &o = TkdOption::Global();
    o.ScriptCompDel = false;
    o.ScriptErrStop = false;
    o.Encoding = 2;
    o.CharacterSet = QStringLiteral("UTF8");
    o.UpdateToCommit = true;
}

// One run of `n` small statements through the runner window, in a process of its own.
int Child(int argc, char **argv, long n)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 1;
    InitializeSharedUnit();
    SetRunOptions();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("child.sql"));
    WriteSmallStatements(file, int(n));
    ResetSchema();
    Program program;
    SetRunOptions(); // again, after the main window read the stored ones
    TfrmObject *conn = program.Connect(QLatin1String(kDatabase));
    QString log;
    program.Run(conn, file, {}, &log);
    program.Disconnect(conn);
    return ErrorsIn(log) == 0 ? 0 : 3;
}

// User-space instructions per statement under callgrind, the slope between `small` and
// `large` statements: the runner's run without the event passes it lets through between
// statements and its progress in the status bar (every 50 and 100 ms, so fifty times as
// often under callgrind's slowdown as at full speed), against psql's whole process on the
// same file. Returns the ratio (-1 when a run failed).
double InstructionsPerStatement(const char *self, const QDir &dir, long small, long large)
{
    const QStringList toggles{QStringLiteral("TfrmExecScript::actExecExecute()"), QStringLiteral("RunEventsWhileWaiting()"),
                              QStringLiteral("TfrmMain::SetLoopMessage(int, int)")};
    double runner[2] = {0, 0}, psql[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const long n = k ? large : small;
        runner[k] = bench::instructions(QString::fromLocal8Bit(self), {QStringLiteral("--child"), QStringLiteral("run"), QString::number(n)},
                                        toggles);
        const QString file = dir.filePath(QStringLiteral("callgrind%1.sql").arg(n));
        WriteSmallStatements(file, int(n));
        ResetSchema();
        psql[k] = bench::instructions(bench::clientProgram("psql"),
                                      {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), QLatin1String(kDatabase),
                                       QStringLiteral("-f"), file},
                                      {});
    }
    return bench::instructionSlopeRatio("the runner", "runner", runner, "psql -f", psql, small, large);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv, std::atol(argv[3]));
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 1;
    const int pairs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
    const QString part = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int hundredCount = argc > 3 ? std::max(1000, std::atoi(argv[3])) : 100000;
    auto runs = [&part](const char *name) { return part.isEmpty() || part == QLatin1String(name); };
    InitializeSharedUnit();
    TkdOption &o = TkdOption::Global();
    SetRunOptions();

    bench::freshDatabase(QLatin1String(kDatabase));
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.sql"));
    const QString longScript = dir.filePath(QStringLiteral("long.sql"));
    WriteSmallStatements(small, 10000);
    WriteLongScript(longScript, 200000);
    bool allMet = true;

    {
        Program program;
        bench::printLoad();
        // 1. Small statements, both commit modes.
        for (const bool autoCommit : {true, false}) {
            if (!runs("small"))
                break;
            o.UpdateToCommit = autoCommit;
            std::vector<long> rss;
            int errors = 0;
            const bench::TPairTimes t = bench::alternate(
                pairs,
                [&] {
                    ResetSchema();
                    TfrmObject *conn = program.Connect(QLatin1String(kDatabase));
                    QString log;
                    const bench::TCost took = program.Run(conn, small, {}, &log);
                    errors += ErrorsIn(log);
                    program.Disconnect(conn);
                    rss.push_back(RssKb());
                    return took;
                },
                [&] {
                    ResetSchema();
                    return Psql(QLatin1String(kDatabase), small);
                });
            const char *peer = "psql -f";
            const bench::TRatios ratio = bench::printPairs(autoCommit ? "\n10,000 small statements, UpdateToCommit on"
                                                                      : "\n10,000 small statements, UpdateToCommit off",
                                                           t, "runner", peer);
            std::printf("  ratio of the medians %.2f; statements failed in the runner: %d\n",
                        bench::median(t.Program) / bench::median(t.Peer), errors);
            allMet &= bench::printGoalAt(autoCommit ? "runner <= 1.2 x psql -f" : "runner <= 1.2 x psql -f (window's block)",
                                         ratio, 1.2, peer);
            allMet &= bench::printGoal("no statement failed in the runner", errors == 0);
            std::printf("resident memory after each runner run (MB):");
            for (long kb : rss)
                std::printf(" %.1f", double(kb) / 1024.0);
            std::printf("\n");
            allMet &= bench::printGoal("memory flat (last run within 5 MB of the first)",
                                       rss.back() - rss.front() <= 5 * 1024);
        }
        bench::printLoad();

        // 2. The long script: the event loop and Esc.
        o.UpdateToCommit = true;
        if (runs("long")) {
            ResetSchema();
            TfrmObject *conn = program.Connect(QLatin1String(kDatabase));
            bench::EventGap gap;
            const bench::TCost took = program.Run(conn, longScript, [&](TfrmExecScript *) { gap.start(); });
            const double longest = gap.stop();
            std::printf("\n200,000-line script (50,000 statements) run to its end: %.0f ms (cpu %.0f ms)\n", took.Wall, took.Cpu);
            std::printf("longest event-loop gap %.1f ms\n", longest);
            allMet &= bench::printGoal("longest event-loop gap < 100 ms", longest < 100);
            std::vector<double> answers;
            for (int i = 0; i < 5; ++i) {
                ResetSchema();
                QElapsedTimer pressed;
                program.Run(conn, longScript, [&](TfrmExecScript *w) {
                    QTimer::singleShot(1000, w, [w, &pressed] {
                        pressed.start();
                        QCoreApplication::postEvent(w->txtLog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                    });
                });
                answers.push_back(bench::ms(pressed));
            }
            bench::printTimes("Esc answered (press to end of the run)", answers);
            allMet &= bench::printGoal("Esc answered within 0.2 s", *std::max_element(answers.begin(), answers.end()) <= 200);
            program.Disconnect(conn);
        }

        // 3. pg_dump plain script restore.
        if (runs("restore")) {
            bench::execOn(QLatin1String(kDatabase), QStringLiteral(
                "DROP SCHEMA IF EXISTS bench_src CASCADE; CREATE SCHEMA bench_src; "
                "CREATE TABLE bench_src.items (id serial PRIMARY KEY, name text, price numeric(10,2), made date); "
                "INSERT INTO bench_src.items (name, price, made) SELECT 'item ' || g, g / 7.0, DATE '2020-01-01' + g % 1000 "
                "FROM generate_series(1, 100000) g"));
            const QString dump = dir.filePath(QStringLiteral("dump.sql"));
            {
                QProcess p;
                p.start(bench::clientProgram("pg_dump"), {QStringLiteral("-d"), QLatin1String(kDatabase), QStringLiteral("-n"),
                                                    QStringLiteral("bench_src"), QStringLiteral("-f"), dump});
                p.waitForFinished(-1);
                if (p.exitCode() != 0) {
                    std::fprintf(stderr, "pg_dump failed: %s\n", p.readAllStandardError().constData());
                    return 1;
                }
            }
            auto fresh = [] {
                bench::freshDatabase(QLatin1String(kRestore));
            };
            int errors = 0;
            QString rows;
            const bench::TPairTimes t = bench::alternate(
                pairs,
                [&] {
                    fresh();
                    TfrmObject *conn = program.Connect(QLatin1String(kRestore));
                    QString log;
                    const bench::TCost took = program.Run(conn, dump, {}, &log);
                    errors += ErrorsIn(log);
                    program.Disconnect(conn);
                    db::Connection check;
                    bench::setParams(check, QLatin1String(kRestore));
                    check.open();
                    rows = bench::scalar(check, QStringLiteral("SELECT count(*) FROM bench_src.items"));
                    return took;
                },
                [&] {
                    fresh();
                    return Psql(QLatin1String(kRestore), dump);
                });
            std::printf("\nrestore of a pg_dump plain script of 100,000 rows (%lld bytes), %s rows restored by the runner\n",
                        QFileInfo(dump).size(), qPrintable(rows));
            const bench::TRatios ratio = bench::printPairs("restore, runner and psql -f in turns", t, "runner", "psql -f");
            std::printf("  ratio of the medians %.2f; statements failed in the runner: %d\n",
                        bench::median(t.Program) / bench::median(t.Peer), errors);
            allMet &= bench::printGoalAt("restore: runner <= 1.3 x psql -f", ratio, 1.3, "psql -f");
            allMet &= bench::printGoal("restore: every row restored, no statement failed",
                                       errors == 0 && rows == QStringLiteral("100000"));
            bench::printLoad();
        }
    }
    // 4. 100,000 statements (or the count given).
    if (runs("hundred")) {
        Program program;
        o.UpdateToCommit = true;
        const QString hundred = dir.filePath(QStringLiteral("hundred.sql"));
        WriteSmallStatements(hundred, hundredCount);
        const std::string count = QLocale(QLocale::English).toString(hundredCount).toStdString();
        auto title = [&count](const char *text) { return count + " statements" + text; };
        bench::printLoad();
        TPeakPairs peaks;
        const bench::TPairTimes t = RunPeakPairs(program, hundred, std::max(2, pairs / 2), peaks);
        const std::vector<double> &runPeak = peaks.Run, &processPeak = peaks.Process, &psqlPeaks = peaks.Psql;
        const int errors = peaks.Errors;
        const bench::TRatios ratio = bench::printPairs(("\n" + title(" small, UpdateToCommit on")).c_str(), t, "runner", "psql -f");
        std::printf("  ratio of the medians %.2f; statements failed in the runner: %d\n",
                    bench::median(t.Program) / bench::median(t.Peer), errors);
        // Wall clock within 1.1 x, processor time within 1.2 x: the runner's part between two
        // answers (cutting, analysis, the log) is the program's own, psql's is its one scanner.
        allMet &= bench::printGoalAt(title(": runner <= 1.1 x psql -f wall, 1.2 x cpu").c_str(), ratio, 1.1, "psql -f", 1.2);
        allMet &= bench::printGoal(title(": no statement failed in the runner").c_str(), errors == 0);
        const double psqlPeak = bench::median(psqlPeaks);
        std::printf("peak memory: the run (beyond the process before it) %.1f MB (median; %.1f-%.1f), the whole process "
                    "%.1f MB, psql -f %.1f MB\n",
                    bench::median(runPeak), *std::min_element(runPeak.begin(), runPeak.end()),
                    *std::max_element(runPeak.begin(), runPeak.end()), bench::median(processPeak), psqlPeak);
        // Judged on the largest run: the first in the process, since the later ones find the
        // heap the first one grew and freed already at hand, and take less beyond it.
        const double largest = *std::max_element(runPeak.begin(), runPeak.end());
        allMet &= bench::printGoalAt(title(": the run's peak memory (largest run) <= 2 x psql's").c_str(), largest / psqlPeak,
                                     largest <= 2 * psqlPeak, "x psql");
        bench::printLoad();
        const double instr = InstructionsPerStatement(argv[0], QDir(dir.path()), 1000, 2000);
        // Judged in the table's processor-time column (a count, not a time: the load does not
        // move it).
        const char *row = "user-space instructions per statement, runner <= 1.3 x psql -f";
        if (instr < 0)
            bench::goals().judged(row, "psql -f, callgrind", 1, std::string(), false, "run failed", false);
        else
            bench::goals().figure(row, "psql -f, callgrind", 1, -1, -1, instr, 1.3, "x");
        allMet &= instr >= 0 && instr <= 1.3;
        bench::printLoad();
    }

    // 5. One statement of 15 MB.
    if (runs("large")) {
        Program program;
        o.UpdateToCommit = true;
        const QString large = dir.filePath(QStringLiteral("large.sql"));
        WriteOneLargeStatement(large, 15);
        bench::printLoad();
        TPeakPairs peaks;
        const bench::TPairTimes t = RunPeakPairs(program, large, std::max(2, pairs / 2), peaks);
        const std::vector<double> &runPeak = peaks.Run, &psqlPeaks = peaks.Psql;
        const int errors = peaks.Errors;
        bench::printPairs("\none statement of 15 MB, UpdateToCommit on", t, "runner", "psql -f");
        const double psqlPeak = bench::median(psqlPeaks);
        const double largest = *std::max_element(runPeak.begin(), runPeak.end());
        std::printf("peak memory: the run (beyond the process before it) %.1f MB (median; %.1f-%.1f), psql -f %.1f MB; "
                    "statements failed in the runner: %d\n",
                    bench::median(runPeak), *std::min_element(runPeak.begin(), runPeak.end()), largest, psqlPeak, errors);
        allMet &= bench::printGoal("one statement of 15 MB: no statement failed in the runner", errors == 0);
        allMet &= bench::printGoalAt("one statement of 15 MB: the run's peak memory (largest run) <= 2 x psql's",
                                     largest / psqlPeak, largest <= 2 * psqlPeak, "x psql");
        bench::printLoad();
    }

    bench::freshDatabase(QLatin1String(kRestore), false);
    bench::freshDatabase(QLatin1String(kDatabase), false);
    return allMet ? 0 : 2;
}

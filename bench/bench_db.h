#pragma once
// What the benchmarks against the sandbox server share: the connection values from the
// environment (the variables of the sandbox's env file) and a one-value query.
#include "cpu.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVersionNumber>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// Milliseconds on a timer, with fractions.
inline double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The process's peak resident memory so far, in kB.
inline long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

inline QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

// The folder of the server's own client programs (psql, pg_dump, pg_restore): VANTOR_PG_BIN
// (which the sandbox's env file sets to the folder its server runs from), else what
// `pg_config --bindir` says, else the newest /usr/lib/postgresql/<version>/bin, as
// scripts/pg-sandbox.sh finds the server. Never the programs on the PATH: on Debian those are
// a wrapper script that picks a cluster's version first, about 28 ms more for every process
// started, which would all fall on the peer's side of a whole-process benchmark.
inline QString serverBinDir()
{
    static const QString dir = [] {
        auto holdsPsql = [](const QString &d) { return !d.isEmpty() && QFileInfo(d + QStringLiteral("/psql")).isExecutable(); };
        QString d = env("VANTOR_PG_BIN");
        if (holdsPsql(d))
            return d;
        QProcess p;
        p.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
        if (p.waitForFinished(10000) && p.exitCode() == 0) {
            d = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
            if (holdsPsql(d))
                return d;
        }
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
            return QVersionNumber::fromString(a) < QVersionNumber::fromString(b);
        });
        for (auto v = versions.crbegin(); v != versions.crend(); ++v)
            if (holdsPsql(QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*v)))
                return QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*v);
        return QString();
    }();
    return dir;
}

// The full path of the server's client program `name` (psql, pg_dump, pg_restore), printed
// once per program as "peer program: <path>"; the benchmark ends with a message when the
// server's folder does not hold it.
inline QString clientProgram(const char *name)
{
    static QStringList printed;
    const QString dir = serverBinDir();
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    if (dir.isEmpty() || !QFileInfo(path).isExecutable()) {
        std::fprintf(stderr, "%s not found in the server's binary folder (%s): set VANTOR_PG_BIN\n", name,
                     dir.isEmpty() ? "none found" : qPrintable(dir));
        std::exit(2);
    }
    if (!printed.contains(path)) {
        printed << path;
        std::printf("peer program: %s\n", qPrintable(path));
        std::fflush(stdout);
    }
    return path;
}

// Server, Port, Database, User_Name and Password of the sandbox on `c`.
inline void setParams(db::Connection &c, const QString &database)
{
    c.setParam(QStringLiteral("Server"), env("PGHOST"));
    c.setParam(QStringLiteral("Port"), env("PGPORT"));
    c.setParam(QStringLiteral("Database"), database);
    c.setParam(QStringLiteral("User_Name"), env("PGUSER"));
    c.setParam(QStringLiteral("Password"), env("PGPASSWORD"));
}

// The first value of the first row (empty when there is none).
inline QString scalar(db::Connection &c, const QString &sql)
{
    db::Query q(&c);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? QString() : q.valueString(0, 0);
}

// Creates the benchmark database `name` when it does not exist (kept for later runs) and
// opens `c` on it.
inline void openBenchDatabase(db::Connection &c, const QString &name)
{
    db::Connection admin;
    setParams(admin, env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : env("PGDATABASE"));
    admin.open();
    if (scalar(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(name)) == u"0")
        admin.execute(QStringLiteral("CREATE DATABASE %1").arg(name));
    setParams(c, name);
    c.open();
}

// The load average of the last 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QStringLiteral("?");
}

// The middle value (0 for none).
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// "  label  min …  median …  max … unit" of a set of measurements.
inline void printRange(const char *label, std::vector<double> v, const char *unit = "ms")
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    std::printf("  %-30s min %9.2f  median %9.2f  max %9.2f %s\n", label, v.front(), median(v), v.back(), unit);
}

// One psql session (the environment's connection values, `extraArgs` added) running `sql`
// `runs` times with `\timing`, its rows going to /dev/null: per run the time psql printed and
// psql's own processor time for it. The processor time is read from /proc/<psql>/schedstat
// (the time psql's one thread ran, user and system together, in ns) by a shell psql starts
// with `\!` before the first run and after each; two readings at the start, with nothing
// between them, give the cost of such a reading, which is taken off each run's.
inline std::vector<TCost> psqlQueryCosts(const QString &sql, int runs, const QStringList &extraArgs = {})
{
    QTemporaryFile file, marks;
    file.open();
    marks.open();
    const QByteArray mark = "\\! cat /proc/$PPID/schedstat >> " + marks.fileName().toLocal8Bit() + "\n";
    file.write("\\o /dev/null\n\\timing on\n" + mark + mark);
    for (int i = 0; i < runs; ++i)
        file.write(sql.toUtf8() + ";\n" + mark);
    file.flush();
    QProcess p;
    p.start(clientProgram("psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                               QStringLiteral("-t"), QStringLiteral("-f"), file.fileName()}
                                       + extraArgs);
    p.waitForFinished(-1);
    std::vector<TCost> costs;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("Time: "))
            costs.push_back({line.mid(6).split(' ').value(0).toDouble()});
    std::vector<double> ran;
    for (const QByteArray &line : marks.readAll().split('\n'))
        if (!line.isEmpty())
            ran.push_back(line.split(' ').value(0).toDouble() / 1e6);
    if (ran.size() == costs.size() + 2) {
        const double reading = ran[1] - ran[0];
        for (std::size_t i = 0; i < costs.size(); ++i)
            costs[i].Cpu = std::max(0.0, ran[i + 2] - ran[i + 1] - reading);
    }
    return costs;
}

// The medians of `runs` runs of the statement in one psql session: time and processor time.
inline TCost psqlQueryCost(const QString &sql, int runs, const QStringList &extraArgs = {})
{
    std::vector<double> wall, cpu;
    for (const TCost &c : psqlQueryCosts(sql, runs, extraArgs)) {
        wall.push_back(c.Wall);
        cpu.push_back(c.Cpu);
    }
    return {median(wall), cpu.empty() ? -1 : median(cpu)};
}

// The last of `runs` runs of the statement in one psql session (the earlier runs warm the
// session's catalog caches), with psql's processor time for it.
inline TCost psqlQueryLastCost(const QString &sql, int runs, const QStringList &extraArgs = {})
{
    const std::vector<TCost> costs = psqlQueryCosts(sql, runs, extraArgs);
    return costs.empty() ? TCost{} : costs.back();
}

// psql's time for a statement alone: one psql session (the environment's connection values,
// `extraArgs` added) runs it `runs` times with `\timing`, its rows going to /dev/null; the
// median of the times psql prints.
inline std::vector<double> psqlQueryTimes(const QString &sql, int runs, const QStringList &extraArgs = {});
inline double psqlQueryMs(const QString &sql, int runs, const QStringList &extraArgs = {})
{
    return median(psqlQueryTimes(sql, runs, extraArgs));
}

// The last of `runs` times of the statement in one psql session (the earlier runs warm the
// session's catalog caches); 0 when psql printed none.
inline double psqlQueryLastMs(const QString &sql, int runs, const QStringList &extraArgs = {})
{
    const std::vector<double> times = psqlQueryTimes(sql, runs, extraArgs);
    return times.empty() ? 0 : times.back();
}

// Each time psql printed for the statement run `runs` times in one session.
inline std::vector<double> psqlQueryTimes(const QString &sql, int runs, const QStringList &extraArgs)
{
    std::vector<double> times;
    for (const TCost &c : psqlQueryCosts(sql, runs, extraArgs))
        times.push_back(c.Wall);
    return times;
}

// One run of `program` with `args` to its end: the wall-clock time from its start and the
// processor time of its process (user + system, and user alone, from wait4 through the
// children's usage); its error output goes to stderr when it fails.
inline TCost processCost(const QString &program, const QStringList &args)
{
    const TCpuTimes before = cpuTimes(RUSAGE_CHILDREN);
    TStopwatch t;
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    const double wall = t.wallMs();
    const TCpuTimes after = cpuTimes(RUSAGE_CHILDREN);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(program).fileName()), p.readAllStandardError().constData());
    return {wall, after.Total - before.Total, after.User - before.User};
}

// psql's arguments as a user runs it: `psql -X -q -v ON_ERROR_STOP=1` with the environment's
// connection values and `args` (`-c statement` or `-f file`).
inline QStringList psqlArgs(const QStringList &args)
{
    return QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")} + args;
}

// The time of one psql process run with psqlArgs(args), its start and connection included;
// psql's error text goes to stderr when it fails.
inline TCost psqlProcess(const QStringList &args)
{
    return processCost(clientProgram("psql"), psqlArgs(args));
}
inline double psqlProcessMs(const QStringList &args) { return psqlProcess(args).Wall; }

// The application of a window benchmark: the offscreen platform (unless another is asked
// for) and a settings folder of its own, both set before the application is made.
class OffscreenApp
{
public:
    OffscreenApp(int &argc, char **argv) : FReady(prepare(FConfig)), FApp(argc, argv) {}

private:
    static bool prepare(const QTemporaryDir &config)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
        return true;
    }
    QTemporaryDir FConfig;
    bool FReady;
    QApplication FApp;
};

// Times of a program and its peer measured in alternating pairs (program, peer, program,
// peer ...), so that a change of the machine's load falls on both alike. Beside each wall-clock
// figure the processor time (user + system) of the same work (cpu.h); a figure that is not a
// time (memory) has none.
struct TPairTimes {
    std::vector<double> Program;
    std::vector<double> Peer;
    std::vector<double> ProgramCpu;
    std::vector<double> PeerCpu;
    bool HasCpu() const { return !ProgramCpu.empty() && ProgramCpu.size() == PeerCpu.size(); }
};

// The pairs of one figure (a TCost member of Figures) of the program's and the peer's runs,
// taken in turns: the i-th of each side form a pair.
template <class Figures>
TPairTimes pairsOf(const std::vector<Figures> &program, const std::vector<Figures> &peer, TCost Figures::*figure)
{
    TPairTimes t;
    for (std::size_t i = 0; i < program.size() && i < peer.size(); ++i) {
        t.Program.push_back((program[i].*figure).Wall);
        t.ProgramCpu.push_back((program[i].*figure).Cpu);
        t.Peer.push_back((peer[i].*figure).Wall);
        t.PeerCpu.push_back((peer[i].*figure).Cpu);
    }
    return t;
}

namespace detail {
// One side's measurement: a lambda returns either a wall-clock figure alone (its processor time
// is then measured around the call: see TCpuAround) or a TCost with both.
inline TCost costOf(double wall, const TCpuAround &around, bool peer)
{
    return {wall, peer ? around.peerMs() : around.programMs()};
}
inline TCost costOf(const TCost &c, const TCpuAround &around, bool peer)
{
    return c.Cpu >= 0 ? c : costOf(c.Wall, around, peer);
}
} // namespace detail

template <class Program, class Peer>
TPairTimes alternate(int pairs, Program &&program, Peer &&peer)
{
    TPairTimes t;
    for (int i = 0; i < pairs; ++i) {
        TCpuAround a;
        const TCost p = detail::costOf(program(), a.stop(), false);
        TCpuAround b;
        const TCost q = detail::costOf(peer(), b.stop(), true);
        t.Program.push_back(p.Wall);
        t.ProgramCpu.push_back(p.Cpu);
        t.Peer.push_back(q.Wall);
        t.PeerCpu.push_back(q.Cpu);
    }
    return t;
}

// Every pair's two figures and their ratio (program / peer), with the processor times and
// their ratio where the pairs have them, then the ranges and the medians of the ratios, which
// it returns (converting to the wall-clock ratio). Names say what the two sides are.
inline TRatios printPairs(const char *what, const TPairTimes &t, const char *program, const char *peer,
                          const char *unit = "ms")
{
    std::vector<double> ratios, cpuRatios;
    const bool cpu = t.HasCpu();
    std::printf("%s\n", what);
    for (std::size_t i = 0; i < t.Program.size() && i < t.Peer.size(); ++i) {
        ratios.push_back(t.Program[i] / std::max(1e-9, t.Peer[i]));
        std::printf("  pair %zu: %s %.2f %s, %s %.2f %s, ratio %.2f", i + 1, program, t.Program[i], unit, peer,
                    t.Peer[i], unit, ratios.back());
        if (cpu && t.PeerCpu[i] > 1e-3) {
            cpuRatios.push_back(t.ProgramCpu[i] / t.PeerCpu[i]);
            std::printf("; cpu %.2f / %.2f %s, ratio %.2f", t.ProgramCpu[i], t.PeerCpu[i], unit, cpuRatios.back());
        } else if (cpu) {
            // Too little to divide by (a reading's own cost was as large): no ratio this pair.
            std::printf("; cpu %.2f / %.2f %s", t.ProgramCpu[i], t.PeerCpu[i], unit);
        }
        std::printf("\n");
    }
    printRange(program, t.Program, unit);
    printRange(peer, t.Peer, unit);
    printRange("ratio per pair", ratios, "");
    if (cpu) {
        const std::string p = std::string(program) + " cpu", q = std::string(peer) + " cpu";
        printRange(p.c_str(), t.ProgramCpu, unit);
        printRange(q.c_str(), t.PeerCpu, unit);
        printRange("cpu ratio per pair", cpuRatios, "");
    }
    return {median(ratios), cpu && !cpuRatios.empty() ? median(cpuRatios) : -1, int(ratios.size())};
}

// "goal: <text> (median <figure>): met" or "missed"; returns whether it was met. The goal
// goes into the benchmark's goal table without a processor-time figure.
inline bool printGoalAt(const char *goal, double figure, bool met, const char *unit = "")
{
    std::printf("goal: %s (median %.2f%s%s): %s\n", goal, figure, *unit ? " " : "", unit, met ? "met" : "missed");
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s%s", figure, *unit ? " " : "", unit);
    goals().judged(goal, "-", 0, text, met);
    return met;
}

// A ratio to the peer judged on both clocks: the medians of the pairs' wall-clock and
// processor-time ratios each within `limit` (`cpuLimit` for the processor time when given).
// Prints the goal's line, puts it into the goal table and returns whether both were met.
inline bool printGoalAt(const char *goal, const TRatios &r, double limit, const char *peer, double cpuLimit = -1)
{
    const double cl = cpuLimit < 0 ? limit : cpuLimit;
    const bool wallMet = r.Wall <= limit, cpuMet = r.Cpu < 0 || r.Cpu <= cl;
    char cpu[32] = "-";
    if (r.Cpu >= 0)
        std::snprintf(cpu, sizeof cpu, "%.2f", r.Cpu);
    std::printf("goal: %s (median ratios: wall %.2f, cpu %s; at load %.1f): %s\n", goal, r.Wall, cpu, loadNow(),
                wallMet && cpuMet ? "met" : "missed");
    goals().ratio(goal, peer, r, limit, cl);
    return wallMet && cpuMet;
}

// A figure of the program's judged on both clocks: wall-clock and processor time (ms) each
// within its limit (a negative one leaves that clock out).
inline bool printGoalFigure(const char *goal, int pairs, double wall, double wallLimit, double cpu, double cpuLimit,
                            const char *unit = "ms")
{
    const bool met = (wallLimit < 0 || wall <= wallLimit) && (cpuLimit < 0 || cpu < 0 || cpu <= cpuLimit);
    std::printf("goal: %s (median %.2f %s, cpu %.2f %s; at load %.1f): %s\n", goal, wall, unit, cpu, unit, loadNow(),
                met ? "met" : "missed");
    goals().figure(goal, "-", pairs, wall, wallLimit, cpu, cpuLimit, unit);
    return met;
}

// A figure of a child run, printed as "= name value" for the parent to read (childFigures).
inline void figure(const char *name, double value)
{
    std::printf("= %s %.3f\n", name, value);
    std::fflush(stdout);
}

// A time of a child run with the processor time of the same stretch: "= name wall" and
// "= name_cpu cpu" (costFigure reads both back).
inline void figure(const char *name, const TCost &cost)
{
    figure(name, cost.Wall);
    figure((std::string(name) + "_cpu").c_str(), cost.Cpu);
}

// The time `name` of a child's figures with its processor time ("name_cpu") when the child
// printed one (else not measured).
inline TCost costFigure(std::map<std::string, double> &figures, const std::string &name)
{
    const auto cpu = figures.find(name + "_cpu");
    return {figures[name], cpu == figures.end() ? -1 : cpu->second};
}

// Milliseconds on a stopwatch, with fractions.
inline double ms(const TStopwatch &t) { return t.wallMs(); }

// Runs this program again as `self --child mode n` (its own process, so its time and peak
// memory are its own), its output passed through, and returns the figures it printed with
// figure() by name, and the whole process's wall-clock time from the fork ("process_wall"), its
// processor time ("process_cpu", user + system) and user time ("process_user") in ms.
inline std::map<std::string, double> childFigures(const char *self, const std::string &mode, long n = 0)
{
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        const std::string ns = std::to_string(n);
        execl(self, self, "--child", mode.c_str(), ns.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    TStopwatch wall;
    std::map<std::string, double> figures;
    FILE *in = fdopen(fds[0], "r");
    char line[4096];
    while (in && std::fgets(line, sizeof line, in)) {
        char name[256];
        double value = 0;
        if (std::sscanf(line, "= %255s %lf", name, &value) == 2)
            figures[name] = value;
        else
            std::fputs(line, stdout);
    }
    if (in)
        std::fclose(in);
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    // The child's whole process: from the fork to its end, and its processor time.
    figures["process_wall"] = wall.wallMs();
    figures["process_user"] = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
    figures["process_cpu"] = figures["process_user"] + double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
    return figures;
}

// The user-space instructions of one run under callgrind (`valgrind` on the PATH): a count
// that does not move with the load. The user time of getrusage cannot judge a statement of
// 10-30 us: the kernel measures a process's processor time exactly but splits it between
// user and system by the timer ticks that fell in each (every 4 ms here), so two runs of the
// same work differ in their user time by more than the goal's margin. `toggles` are the
// functions whose entry and exit switch the count on and off (callgrind's --toggle-collect;
// none: the whole process). Returns -1 when the run fails.
inline double instructions(const QString &program, const QStringList &args, const QStringList &toggles)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("callgrind.out"));
    QStringList vg{QStringLiteral("--tool=callgrind"), QStringLiteral("--quiet"), QStringLiteral("--callgrind-out-file=") + out};
    for (const QString &t : toggles)
        vg << QStringLiteral("--toggle-collect=") + t;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("valgrind"), vg + QStringList{program} + args);
    p.waitForFinished(-1);
    QFile f(out);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "callgrind run of %s failed\n", qPrintable(QFileInfo(program).fileName()));
        return -1;
    }
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith("totals:"))
            return line.mid(7).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

// The ratio of two programs' user-space instructions per statement, the slopes between runs of
// `small` and `large` statements (counts[0] and [1] of each, from instructions()), printed under
// `what` with the names of both sides; -1 when a run failed.
inline double instructionSlopeRatio(const char *what, const char *program, const double (&programCounts)[2], const char *peer,
                                    const double (&peerCounts)[2], long small, long large)
{
    if (programCounts[0] < 0 || programCounts[1] < 0 || peerCounts[0] < 0 || peerCounts[1] < 0)
        return -1;
    const double per = 1.0 / double(large - small);
    const double p = (programCounts[1] - programCounts[0]) * per, q = (peerCounts[1] - peerCounts[0]) * per;
    std::printf("%s, user-space instructions per statement under callgrind (slope between %ld and %ld statements):\n"
                "  %s %.0f (%.0f and %.0f in all), %s %.0f (%.0f and %.0f in all): ratio %.2f\n",
                what, small, large, program, p, programCounts[0], programCounts[1], peer, q, peerCounts[0], peerCounts[1],
                p / std::max(1.0, q));
    return p / std::max(1.0, q);
}

// "name: min / median / max ms".
inline void printTimes(const char *name, const std::vector<double> &v)
{
    if (v.empty())
        return;
    std::printf("%s: %.2f / %.2f / %.2f ms (min / median / max of %zu)\n", name, *std::min_element(v.begin(), v.end()),
                median(v), *std::max_element(v.begin(), v.end()), v.size());
}

// The machine's load average over the last minute, printed with every benchmark's figures.
inline void printLoad()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

// "goal: <text>: met" or "missed"; returns whether it was met. The goal goes into the
// benchmark's goal table as met or not.
inline bool printGoal(const char *goal, bool met)
{
    std::printf("goal: %s: %s\n", goal, met ? "met" : "missed");
    goals().check(goal, met);
    return met;
}

// False, with a word on stderr, when the sandbox's env variables are not set.
inline bool haveSandbox()
{
    if (!env("PGHOST").isEmpty())
        return true;
    std::fprintf(stderr, "set the sandbox's env variables first\n");
    return false;
}

// Runs `sql` on its own connection to `database`.
inline void execOn(const QString &database, const QString &sql)
{
    db::Connection c;
    setParams(c, database);
    c.open();
    c.execute(sql);
}

// Drops the schema `schema` of `database` with everything in it, its relations a part at a time
// (`part` relations to a statement, each statement its own transaction) before the schema
// itself. One DROP SCHEMA ... CASCADE of thousands of tables needs a lock for every table, its
// indexes and its TOAST table at once, more than the server's lock table holds ("out of shared
// memory"). Returns false, with the server's message printed, when the server refuses a part.
inline bool dropSchemaInParts(const QString &database, const QString &schema, int part = 500)
{
    try {
        db::Connection c;
        setParams(c, database);
        c.open();
        for (;;) {
            db::Query q(&c);
            q.setParamCreation(false);
            q.setSql(QStringLiteral("SELECT string_agg(format('%I.%I', n.nspname, k.relname), ', ') FROM ("
                                    " SELECT k.relnamespace, k.relname FROM pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace"
                                    " WHERE n.nspname = %1 AND k.relkind IN ('r', 'p') AND NOT k.relispartition"
                                    " ORDER BY k.relname LIMIT %2) k JOIN pg_namespace n ON n.oid = k.relnamespace")
                         .arg(QStringLiteral("'") + QString(schema).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''))
                         .arg(part));
            q.open();
            const QString names = q.isEmpty() ? QString() : q.valueString(0, 0);
            q.close();
            if (names.isEmpty())
                break;
            c.execute(QStringLiteral("DROP TABLE IF EXISTS ") + names + QStringLiteral(" CASCADE"));
        }
        c.execute(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(QString(schema).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        return true;
    } catch (const std::exception &e) {
        std::printf("the server refused to drop schema %s of %s: %s\n", qPrintable(schema), qPrintable(database), e.what());
        std::fflush(stdout);
        return false;
    }
}

// Drops the benchmark database `name` (its sessions ended first) and, with `create`, makes it
// anew, empty.
inline void freshDatabase(const QString &name, bool create = true)
{
    execOn(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    if (create)
        execOn(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name));
}

// Lets the windows of a window benchmark settle: posted events and deferred deletes.
inline void flushEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace bench

#pragma once
// Processor time beside the wall clock. On a machine shared with other work the wall-clock
// ratio of a program to its peer moves with the load (how long each waited for a core); the
// processor time each spent on the same work (user + system, from getrusage) does not. Every
// benchmark prints both, judges each goal on both and prints the wall figure with the load
// average it was measured at (TGoalTable).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace bench {

// Processor time of this process (every thread) or of its children that have ended and been
// waited for, in ms: user + system, and user alone.
struct TCpuTimes {
    double Total = 0;
    double User = 0;
};
inline TCpuTimes cpuTimes(int who)
{
    rusage u{};
    getrusage(who, &u);
    const double user = double(u.ru_utime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec) / 1e3;
    const double sys = double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3;
    return {user + sys, user};
}
inline double processCpuMs() { return cpuTimes(RUSAGE_SELF).Total; }
inline double childrenCpuMs() { return cpuTimes(RUSAGE_CHILDREN).Total; }

// One measurement: wall-clock ms and processor ms (user + system; negative: not measured),
// with the user part where it was read.
struct TCost {
    double Wall = 0;
    double Cpu = -1;
    double User = -1;
};

// Wall clock and this process's processor time from start() (or construction).
class TStopwatch {
public:
    TStopwatch() { start(); }
    void start()
    {
        clock_gettime(CLOCK_MONOTONIC, &FWall);
        FCpu = cpuTimes(RUSAGE_SELF);
    }
    double wallMs() const
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec - FWall.tv_sec) * 1e3 + double(now.tv_nsec - FWall.tv_nsec) / 1e6;
    }
    double cpuMs() const { return processCpuMs() - FCpu.Total; }
    TCost cost() const
    {
        const TCpuTimes now = cpuTimes(RUSAGE_SELF);
        return {wallMs(), now.Total - FCpu.Total, now.User - FCpu.User};
    }

private:
    timespec FWall{};
    TCpuTimes FCpu;
};

// The processor time of one side of a pair measured around its call: this process's own and
// that of the children it waited for meanwhile. The program's side counts both (its work in
// this process and in any program it ran, such as pg_dump under the backup window). A peer that
// ran as a process of its own (psql, pg_dump, the libpq program) counts only that process: what
// this process spent starting it and waiting is not the peer's; a peer that ran in this
// process (a plain Qt widget) counts this process's time.
class TCpuAround {
public:
    TCpuAround() : FSelf(processCpuMs()), FChildren(childrenCpuMs()) {}
    const TCpuAround &stop()
    {
        FSelf = processCpuMs() - FSelf;
        FChildren = childrenCpuMs() - FChildren;
        return *this;
    }
    double programMs() const { return FSelf + FChildren; }
    double peerMs() const { return FChildren > 0 ? FChildren : FSelf; }

private:
    double FSelf;
    double FChildren;
};

// The medians of a set of pairs' ratios: wall clock and processor time (negative: none).
// Converts to the wall-clock ratio, as the pairs' printers returned before the processor time
// was measured.
struct TRatios {
    double Wall = 0;
    double Cpu = -1;
    int Pairs = 0;
    operator double() const { return Wall; }
};

// The load average of the last minute.
inline double loadNow()
{
    double load[3] = {0, 0, 0};
    return getloadavg(load, 3) > 0 ? load[0] : -1;
}

// The goals of a benchmark, one row each, printed together at its end: the goal, the peer and
// the number of pairs, the wall-clock figure and the processor-time figure each against its
// limit, the load average while the row was measured (from the previous row's end, or the
// table's start, to this row's), and met / missed on each clock. A row is met when both
// figures are within their limits; a row without a processor-time figure (memory, a count, a
// slice already measured on the thread's own clock) is judged on its one figure.
class TGoalTable {
public:
    TGoalTable() : FLoad(loadNow()) {}

    // A ratio to the peer: wall ratio within `wallLimit`, processor-time ratio within
    // `cpuLimit` (the same as the wall's unless given); a negative ratio or limit leaves that
    // clock out.
    void ratio(const std::string &goal, const std::string &peer, const TRatios &r, double wallLimit, double cpuLimit = -1)
    {
        add(goal, peer, r.Pairs, r.Wall, wallLimit, r.Cpu, cpuLimit < 0 ? wallLimit : cpuLimit, "x");
    }
    // A figure of the program's (ms, MiB ...): wall within `wallLimit` and processor time
    // within `cpuLimit`; a negative figure or limit leaves that clock out.
    void figure(const std::string &goal, const std::string &peer, int pairs, double wall, double wallLimit, double cpu,
                double cpuLimit, const char *unit = "ms")
    {
        add(goal, peer, pairs, wall, wallLimit, cpu, cpuLimit, unit);
    }
    // A goal that is met or not (the same rows, every value written, a statement count).
    void check(const std::string &goal, bool met)
    {
        TRow r = base(goal, "-", 0);
        r.Wall = met ? "yes" : "no";
        r.WallMet = met;
        r.HasWall = true;
        push(r);
    }
    // A goal judged by its caller: the figures as text and whether each is met (a missing
    // text leaves that clock out).
    void judged(const std::string &goal, const std::string &peer, int pairs, const std::string &wall, bool wallMet,
                const std::string &cpu = std::string(), bool cpuMet = true)
    {
        TRow r = base(goal, peer, pairs);
        r.Wall = wall;
        r.HasWall = !wall.empty();
        r.WallMet = wallMet;
        r.Cpu = cpu;
        r.HasCpu = !cpu.empty();
        r.CpuMet = cpuMet;
        push(r);
    }

    bool empty() const { return FRows.empty(); }
    bool printed() const { return FPrinted; }
    // Whether every row so far is met.
    bool allMet() const
    {
        for (const TRow &r : FRows)
            if (!met(r))
                return false;
        return true;
    }
    // Prints the table; true when every row is met.
    bool print()
    {
        FPrinted = true;
        std::printf("\n%-60s | %-28s | %5s | %-20s | %-20s | %-12s | %s\n", "goal", "peer", "pairs", "wall or figure (limit)",
                    "cpu (limit)", "load", "verdict");
        for (const TRow &r : FRows) {
            char load[40];
            std::snprintf(load, sizeof load, "%.1f -> %.1f", r.LoadBefore, r.LoadAfter);
            std::printf("%-60s | %-28s | %5d | %-20s | %-20s | %-12s | %s\n", r.Goal.c_str(), r.Peer.c_str(), r.Pairs,
                        r.HasWall ? r.Wall.c_str() : "-", r.HasCpu ? r.Cpu.c_str() : "-", load, verdict(r).c_str());
        }
        std::fflush(stdout);
        return allMet();
    }

private:
    struct TRow {
        std::string Goal, Peer, Wall, Cpu;
        int Pairs = 0;
        // CpuJudged: the processor-time figure has a limit (without one it is printed only).
        bool HasWall = false, HasCpu = false, WallMet = true, CpuMet = true, CpuJudged = true;
        double LoadBefore = 0, LoadAfter = 0;
    };
    static bool met(const TRow &r) { return (!r.HasWall || r.WallMet) && (!r.HasCpu || r.CpuMet); }
    TRow base(const std::string &goal, const std::string &peer, int pairs)
    {
        TRow r;
        r.Goal = goal;
        r.Peer = peer;
        r.Pairs = pairs;
        return r;
    }
    void push(TRow r)
    {
        r.LoadBefore = FLoad;
        r.LoadAfter = FLoad = loadNow();
        FRows.push_back(r);
    }
    void add(const std::string &goal, const std::string &peer, int pairs, double wall, double wallLimit, double cpu,
             double cpuLimit, const char *unit)
    {
        TRow r = base(goal, peer, pairs);
        r.HasWall = wall >= 0;
        r.HasCpu = cpu >= 0;
        r.Wall = format(wall, wallLimit, unit);
        r.Cpu = format(cpu, cpuLimit, unit);
        r.WallMet = wallLimit < 0 || wall <= wallLimit;
        r.CpuMet = cpuLimit < 0 || cpu <= cpuLimit;
        r.CpuJudged = cpuLimit >= 0;
        push(r);
    }
    static std::string format(double value, double limit, const char *unit)
    {
        char out[64];
        if (limit < 0)
            std::snprintf(out, sizeof out, "%.2f %s", value, unit);
        else
            std::snprintf(out, sizeof out, "%.2f %s (%.2f)", value, unit, limit);
        return out;
    }
    static std::string verdict(const TRow &r)
    {
        if (!r.HasWall || !r.HasCpu)
            return met(r) ? "met" : "missed";
        if (!r.CpuJudged)
            return r.WallMet ? "met (wall; cpu printed)" : "missed (wall; cpu printed)";
        if (r.WallMet && r.CpuMet)
            return "met (wall, cpu)";
        if (!r.WallMet && !r.CpuMet)
            return "missed (wall, cpu)";
        return !r.WallMet ? "missed (wall; cpu met)" : "missed (cpu; wall met)";
    }
    double FLoad;
    std::vector<TRow> FRows;
    bool FPrinted = false;
};

// The benchmark's goal table: every goal a benchmark judges goes into it, and it is printed
// when the benchmark ends (unless the benchmark printed it itself).
inline TGoalTable &goals()
{
    static TGoalTable table;
    static const bool atEnd = [] {
        std::atexit([] {
            if (!goals().empty() && !goals().printed())
                goals().print();
        });
        return true;
    }();
    (void)atEnd;
    return table;
}

} // namespace bench

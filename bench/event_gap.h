#pragma once
// The longest stretch during which the event loop did not run: a 5 ms timer ticks while the
// measured call runs, and the largest distance between two ticks (or between the start, a
// tick and the end) is the longest time the windows could neither paint nor take a key.
// Beside the wall-clock gap it keeps the longest slice of the window thread's own processor
// time between two ticks (the thread's CPU clock): a loaded machine stretches the gaps, but
// not the work the thread did without returning to the event loop.
#include "cpu.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <time.h>

namespace bench {

// The calling thread's processor time in nanoseconds.
inline qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class EventGap
{
public:
    EventGap()
    {
        FTicker.setInterval(5);
        QObject::connect(&FTicker, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        FMaxMs = 0;
        FMaxEndMs = 0;
        FMaxCpuMs = 0;
        FMaxCpuEndMs = 0;
        FClock.start();
        FLast = 0;
        FLastCpu = threadCpuNs();
        FTicker.start();
    }
    // Stops the timer; the longest gap in milliseconds.
    double stop()
    {
        tick();
        FTicker.stop();
        return FMaxMs;
    }
    // Runs `work` with the meter: its time and this process's processor time (every thread)
    // while it ran; the longest gap is longestGapMs() afterwards, the meter stopped.
    template <class Work>
    TCost measure(Work &&work)
    {
        const TStopwatch cpu;
        start();
        work();
        const TCost took{elapsedMs(), cpu.cpuMs()};
        stop();
        return took;
    }
    double longestGapMs() const { return FMaxMs; }
    // When the longest gap ended, in milliseconds after the start.
    double longestEndMs() const { return FMaxEndMs; }
    // The longest slice of the thread's processor time between two ticks, in milliseconds.
    double longestSliceMs() const { return FMaxCpuMs; }
    // When the longest slice ended, in milliseconds after the start.
    double longestSliceEndMs() const { return FMaxCpuEndMs; }
    double elapsedMs() const { return double(FClock.nsecsElapsed()) / 1e6; }

private:
    void tick()
    {
        const qint64 now = FClock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (double(now - FLast) / 1e6 > FMaxMs) {
            FMaxMs = double(now - FLast) / 1e6;
            FMaxEndMs = double(now) / 1e6;
        }
        if (double(cpu - FLastCpu) / 1e6 > FMaxCpuMs) {
            FMaxCpuMs = double(cpu - FLastCpu) / 1e6;
            FMaxCpuEndMs = double(now) / 1e6;
        }
        FLast = now;
        FLastCpu = cpu;
    }
    QTimer FTicker;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FLastCpu = 0;
    double FMaxMs = 0;
    double FMaxEndMs = 0;
    double FMaxCpuMs = 0;
    double FMaxCpuEndMs = 0;
};

} // namespace bench

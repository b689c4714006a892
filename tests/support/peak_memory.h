#pragma once
// The resident memory of this process, for tests that bound what a reader holds:
// resetPeakMemory() starts a new peak, peakMemory() is the highest since, currentMemory() the
// present one, in bytes.
#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

inline void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("5");
}
// A value of /proc/self/status in bytes ("VmHWM", "VmRSS"); -1 when it cannot be read.
inline qint64 statusBytes(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(head))
            return line.mid(head.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
inline qint64 peakMemory() { return statusBytes("VmHWM"); }
// A bound on how far the resident memory may grow while the program holds at most `held`
// bytes. Under AddressSanitizer every freed block stays resident in its quarantine (256 MB by
// default; scripts/sanitize.sh keeps the default) before it is reused, so a run that frees as
// it goes grows by up to that much more; the bound still catches a whole part inflated into
// memory as long as the part is larger than held plus the quarantine.
inline qint64 memoryGrowthBound(qint64 held)
{
#if defined(__SANITIZE_ADDRESS__)
    return held + (qint64(256) << 20);
#else
    return held;
#endif
}
inline qint64 currentMemory() { return statusBytes("VmRSS"); }

} // namespace testsupport

// The plain pieces of the session and lock windows: the statements by server version, the
// state cell of old servers, the transaction's age and the end-session statement.
#include "editors/activity_list.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Checks text and formatting helpers by value alone, with no server connection. Versions are
// passed as PostgreSQL's numeric form, so 90104 is 9.1.4 and 150004 is 15.4, and the cases sit on
// both sides of the releases where column names or arguments change.
TEST(ActivityList, StatementsByServerVersion)
{
    const QString old = SessionListSQL(90104);
    EXPECT_TRUE(old.startsWith(QStringLiteral("SELECT procpid,")));
    EXPECT_TRUE(old.contains(QStringLiteral("waiting, current_query ")));
    // A plain substring search, so any longer word containing "state" in the old statement would
    // fail this too.
    EXPECT_FALSE(old.contains(QStringLiteral("state")));
    EXPECT_TRUE(old.endsWith(QStringLiteral("ORDER BY procpid")));
    const QString current = SessionListSQL(150004);
    EXPECT_TRUE(current.startsWith(QStringLiteral("SELECT pid,")));
    EXPECT_TRUE(current.contains(QStringLiteral("state, query ")));
    EXPECT_FALSE(current.contains(QStringLiteral("waiting"))) << "the column is gone from 9.6";
    EXPECT_TRUE(SessionListSQL(90200).contains(QStringLiteral("state, query")));

    EXPECT_TRUE(LockListSQL(90104).contains(QStringLiteral("a.current_query FROM")));
    // Only the session side of the join is renamed by version; the lock side stays l.pid in both.
    EXPECT_TRUE(LockListSQL(90104).contains(QStringLiteral("ON l.pid = a.procpid")));
    const QString locks = LockListSQL(150004);
    EXPECT_TRUE(locks.contains(QStringLiteral("ON l.pid = a.pid")));
    EXPECT_TRUE(locks.contains(QStringLiteral("clock_timestamp()")));
    EXPECT_TRUE(locks.contains(QStringLiteral("WHERE COALESCE(d.datname, a.datname, px.database) = :db_name")));

    // pg_terminate_backend takes a timeout in milliseconds only from version 14, so 13.11 must get
    // the form without it.
    EXPECT_TRUE(TerminateSessionSQL(140000).contains(QStringLiteral(", 5000)")));
    EXPECT_FALSE(TerminateSessionSQL(130011).contains(QStringLiteral("5000")));
}

TEST(ActivityList, StateTextOfOldServers)
{
    // At 9.1 the text comes from the waiting flag; from 9.2 the server's state is returned and the
    // flag ignored, even when true.
    EXPECT_EQ(SessionStateText(90104, true, QString()), QStringLiteral("wait"));
    EXPECT_EQ(SessionStateText(90104, false, QString()), QStringLiteral("not wait"));
    EXPECT_EQ(SessionStateText(90200, true, QStringLiteral("active")), QStringLiteral("active"));
    EXPECT_EQ(SessionStateText(150004, false, QStringLiteral("idle in transaction")), QStringLiteral("idle in transaction"));
}

TEST(ActivityList, TransactionAgeKeepsDays)
{
    struct Case { qint64 ms; const char *text; };
    // Hours run past 24 rather than wrapping: 108300000 ms gives 30:05:00.000. The 12345-hour row,
    // 44442001020 ms, exceeds 32 bits, hence the LL factors. Negative ages show as zero.
    const Case cases[] = {
        {0, "00:00:00.000"},
        {1, "00:00:00.001"},
        {59999, "00:00:59.999"},
        {3600000, "01:00:00.000"},
        {(30LL * 3600 + 5 * 60) * 1000, "30:05:00.000"},
        {(100LL * 3600 + 59 * 60 + 59) * 1000 + 999, "100:59:59.999"},
        {(12345LL * 3600 + 1) * 1000 + 20, "12345:00:01.020"},
        {-5, "00:00:00.000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatTransactionAge(c.ms), QLatin1String(c.text)) << c.ms;
}

} // namespace

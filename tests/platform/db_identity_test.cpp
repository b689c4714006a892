// How two servers' identities compare: for a transaction id (the cluster, over its restarts) and
// for a window's second session (the same running server and database). Each part counts only
// where both sides read it; what neither pair of parts can tell is unknown, never "the same".
#include "platform/db/dbconnection.h"

#include <gtest/gtest.h>

namespace {

using db::Sameness;
using db::ServerIdentity;

ServerIdentity Id(const char *systemId, const char *started, const char *database = "16384")
{
    return {QString::fromLatin1(systemId), QString::fromLatin1(started), QString::fromLatin1(database), true};
}

struct MatchCase {
    const char *what;
    ServerIdentity then, now;
    Sameness cluster;  // MatchCluster
    Sameness server;   // MatchServer with the database
};

TEST(ServerIdentityTest, ClusterAndServerCompareOnlyWhatBothSidesRead)
{
    const ServerIdentity unread;
    const MatchCase cases[] = {
        {"the same server", Id("71", "20260101"), Id("71", "20260101"), Sameness::Same, Sameness::Same},
        {"another cluster", Id("71", "20260101"), Id("72", "20260102"), Sameness::Other, Sameness::Other},
        {"another cluster started at the same time", Id("71", "20260101"), Id("72", "20260101"), Sameness::Other,
         Sameness::Other},
        {"the cluster started again", Id("71", "20260101"), Id("71", "20260105"), Sameness::Same, Sameness::Other},
        {"another database of the server", Id("71", "20260101", "1"), Id("71", "20260101", "2"), Sameness::Same,
         Sameness::Other},
        {"no system identifier, the same start", Id("", "20260101"), Id("", "20260101"), Sameness::Same, Sameness::Same},
        {"no system identifier, another start", Id("", "20260101"), Id("", "20260102"), Sameness::Unknown,
         Sameness::Other},
        {"a system identifier on one side only, the same start", Id("71", "20260101"), Id("", "20260101"),
         Sameness::Same, Sameness::Same},
        {"a system identifier on one side only, another start", Id("71", "20260101"), Id("", "20260102"),
         Sameness::Unknown, Sameness::Other},
        {"no start, the same system identifier", Id("71", ""), Id("71", ""), Sameness::Same, Sameness::Same},
        {"nothing both sides read", Id("71", ""), Id("", "20260101"), Sameness::Unknown, Sameness::Unknown},
        {"nothing read of either", Id("", ""), Id("", ""), Sameness::Unknown, Sameness::Unknown},
        {"an old record without the start", Id("", ""), Id("71", "20260101"), Sameness::Unknown, Sameness::Unknown},
        {"the first side never read", unread, Id("71", "20260101"), Sameness::Unknown, Sameness::Unknown},
        {"the second side never read", Id("71", "20260101"), unread, Sameness::Unknown, Sameness::Unknown},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.what);
        const db::ServerMatch cluster = db::MatchCluster(c.then, c.now);
        EXPECT_EQ(cluster.result, c.cluster);
        EXPECT_EQ(cluster.reason.isEmpty(), c.cluster == Sameness::Same) << cluster.reason.toStdString();
        const db::ServerMatch server = db::MatchServer(c.then, c.now, true);
        EXPECT_EQ(server.result, c.server);
        EXPECT_EQ(server.reason.isEmpty(), c.server == Sameness::Same) << server.reason.toStdString();
    }
    // Without the database, a server is the same whatever database each session is in.
    EXPECT_EQ(db::MatchServer(Id("71", "20260101", "1"), Id("71", "20260101", "2"), false).result, Sameness::Same);
    // What the text says names what differs, or what could not be compared.
    EXPECT_EQ(db::MatchServer(Id("71", "1"), Id("72", "1"), true).reason, QStringLiteral("サーバーのシステム識別子が異なります"));
    EXPECT_EQ(db::MatchServer(Id("71", "1", "1"), Id("71", "1", "2"), true).reason, QStringLiteral("データベースが異なります"));
    EXPECT_TRUE(db::MatchCluster(Id("", "1"), Id("", "2")).reason.contains(QStringLiteral("pg_control_system")));
    EXPECT_TRUE(db::MatchServer(Id("71", ""), Id("", "1"), true).reason.contains(QStringLiteral("pg_postmaster_start_time")));
}

} // namespace

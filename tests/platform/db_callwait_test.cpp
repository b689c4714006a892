// Waiting for the server: the call waiter's timing, cancelling from it, refusing a second
// call on a busy connection, savepoints around a cancelled statement inside a block, and
// statements that must go out as one command.
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db_fixture.h"

#include <QElapsedTimer>
#include <functional>

namespace {

using dbtest::DbTest;

// Records when it is called (ms since the call began) and runs `action` on each call.
class RecordingWaiter : public db::CallWaiter {
public:
    RecordingWaiter() { FPrevious = db::setCallWaiter(this); }
    ~RecordingWaiter() override { db::setCallWaiter(FPrevious); }
    void start() { FClock.start(); }
    void waiting(db::Connection &c) override
    {
        FTimes.append(FClock.elapsed());
        if (action)
            action(c);
    }
    QList<qint64> FTimes;
    std::function<void(db::Connection &)> action;

private:
    db::CallWaiter *FPrevious = nullptr;
    QElapsedTimer FClock;
};

// The times are bounded from below only: a loaded machine may call the waiter late, never
// early. That it is called without long gaps is the event loop's gap during server waits, which
// the benchmarks measure (bench/event_gap.h).
TEST_F(DbTest, WaiterIsCalledAfterADelayAndThenRegularly)
{
    RecordingWaiter waiter;
    waiter.start();
    FDb.execute(QStringLiteral("SELECT 1"));
    for (const qint64 at : waiter.FTimes)
        EXPECT_GE(at, db::kCallWaitDelayMs - 5) << "called before the delay";

    // The calls go on while the statement waits: the sixth cancels it (a waiter called only
    // now and then would leave it to its 60 s).
    waiter.FTimes.clear();
    waiter.action = [&](db::Connection &c) {
        if (waiter.FTimes.size() == 6)
            c.cancel();
    };
    waiter.start();
    try {
        FDb.execute(QStringLiteral("SELECT pg_sleep(60)"));
        ADD_FAILURE() << "not cancelled";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Cancelled) << e.message.toStdString();
    }
    ASSERT_GE(waiter.FTimes.size(), 6);
    EXPECT_GE(waiter.FTimes.first(), db::kCallWaitDelayMs - 5);
    // About every 50 ms, never faster.
    for (int i = 1; i < waiter.FTimes.size(); ++i)
        EXPECT_GE(waiter.FTimes.at(i) - waiter.FTimes.at(i - 1), db::kCallWaitIntervalMs - 5) << i;
    EXPECT_FALSE(FDb.isBusy());
}

TEST_F(DbTest, ConnectionMayAskForTheWaiterSoonerOrLater)
{
    RecordingWaiter waiter;
    // At once: even a quick statement calls it.
    const int old = FDb.setCallWaitDelay(0);
    EXPECT_EQ(old, db::kCallWaitDelayMs);
    FDb.execute(QStringLiteral("SELECT 1"));
    EXPECT_FALSE(waiter.FTimes.isEmpty()) << "the shorter delay was not used";
    // After 20 ms, not before.
    EXPECT_EQ(FDb.setCallWaitDelay(20), 0);
    waiter.FTimes.clear();
    waiter.start();
    FDb.execute(QStringLiteral("SELECT pg_sleep(0.3)"));
    ASSERT_FALSE(waiter.FTimes.isEmpty());
    EXPECT_GE(waiter.FTimes.first(), 15);
    // Later than the statement takes: never.
    EXPECT_EQ(FDb.setCallWaitDelay(600000), 20);
    waiter.FTimes.clear();
    FDb.execute(QStringLiteral("SELECT pg_sleep(0.3)"));
    EXPECT_TRUE(waiter.FTimes.isEmpty()) << "the longer delay was not used";
    // The default again.
    EXPECT_EQ(FDb.setCallWaitDelay(old), 600000);
    waiter.FTimes.clear();
    waiter.start();
    FDb.execute(QStringLiteral("SELECT pg_sleep(0.2)"));
    ASSERT_FALSE(waiter.FTimes.isEmpty());
    EXPECT_GE(waiter.FTimes.first(), db::kCallWaitDelayMs - 5);
}

// Work handed over for the wait runs once, after the command went and while the connection
// is busy with it; it is not carried over to a later command.
TEST_F(DbTest, MeanwhileWorkRunsOnceWhileTheAnswerIsOut)
{
    int runs = 0;
    bool busy = false;
    bool refused = false;
    FDb.setMeanwhile([&] {
        ++runs;
        busy = FDb.isBusy();
        try {
            FDb.execute(QStringLiteral("SELECT 2"));
        } catch (const db::Error &e) {
            refused = e.kind == db::Error::Kind::Refused;
        }
    });
    EXPECT_EQ(FDb.execute(QStringLiteral("SELECT pg_sleep(0.05)")), 1);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(refused) << "the work may not use the busy connection";
    FDb.execute(QStringLiteral("SELECT 1"));
    EXPECT_EQ(runs, 1);
}

TEST_F(DbTest, WaiterCancelsTheRunningStatement)
{
    RecordingWaiter waiter;
    waiter.action = [](db::Connection &c) { c.cancel(); };
    QElapsedTimer clock;
    clock.start();
    try {
        FDb.execute(QStringLiteral("SELECT pg_sleep(30)"));
        ADD_FAILURE() << "not cancelled";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Cancelled) << e.message.toStdString();
        EXPECT_EQ(e.sqlState, QStringLiteral("57014"));
    }
    EXPECT_LT(clock.elapsed(), 30000) << "the statement's 30 s ran out";
    waiter.action = nullptr;
    EXPECT_EQ(value(QStringLiteral("SELECT 2")), QStringLiteral("2"));
}

TEST_F(DbTest, StatementTimeoutIsNoUserCancel)
{
    FDb.execute(QStringLiteral("SET statement_timeout = 200"));
    try {
        FDb.execute(QStringLiteral("SELECT pg_sleep(5)"));
        ADD_FAILURE() << "no time-out";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.sqlState, QStringLiteral("57014"));
        EXPECT_EQ(e.kind, db::Error::Kind::Server);
    }
    FDb.execute(QStringLiteral("SET statement_timeout = 0"));
}

TEST_F(DbTest, BusyConnectionRefusesEverySecondCall)
{
    FDb.execute(QStringLiteral("CREATE TABLE big AS SELECT g AS id FROM generate_series(1, 5000) g"));
    // A result partly read: its next block is fetched on demand.
    db::Query partial(&FDb);
    partial.setParamCreation(false);
    partial.setFetchRows(100);
    partial.setSql(QStringLiteral("SELECT id FROM big ORDER BY id"));
    partial.open();

    RecordingWaiter waiter;
    QStringList refusals;
    bool busySeen = false;
    waiter.action = [&](db::Connection &c) {
        if (!refusals.isEmpty())
            return;
        busySeen = c.isBusy();
        const std::function<void()> attempts[] = {
            [&] { c.execute(QStringLiteral("SELECT 1")); },
            [&] {
                db::Query q(&c);
                q.setSql(QStringLiteral("SELECT 1"));
                q.open();
            },
            [&] { c.startTransaction(); },
            [&] { partial.last(); },
        };
        for (const auto &attempt : attempts) {
            try {
                attempt();
                refusals << QStringLiteral("ran");
            } catch (const db::Error &e) {
                refusals << (e.kind == db::Error::Kind::Refused ? e.message : QStringLiteral("other: ") + e.message);
            }
        }
    };
    // A slow read beside the result (it joins the block the result reads from, which another
    // statement would first read to its end).
    db::Query slow(&FDb);
    slow.setSql(QStringLiteral("SELECT pg_sleep(0.3)"));
    slow.open();
    EXPECT_EQ(slow.recordCount(), 1);
    EXPECT_TRUE(busySeen);
    ASSERT_EQ(refusals.size(), 4);
    for (const QString &r : refusals)
        EXPECT_TRUE(r.contains(QStringLiteral("別の処理を実行中"))) << r.toStdString();
    // The refused fetch left the result intact: it reads to its end afterwards.
    waiter.action = nullptr;
    partial.last();
    EXPECT_EQ(partial.recordCount(), 5000);
    EXPECT_EQ(partial.field(0).asString(), QStringLiteral("5000"));
}

TEST_F(DbTest, FetchRefusedInsideABlockKeepsTheResult)
{
    FDb.startTransaction();
    db::Query partial(&FDb);
    partial.setParamCreation(false);
    partial.setFetchRows(10);
    partial.setSql(QStringLiteral("SELECT g FROM generate_series(1, 500) g"));
    partial.open();
    RecordingWaiter waiter;
    QString refused;
    waiter.action = [&](db::Connection &) {
        if (!refused.isEmpty())
            return;
        try {
            partial.last();
            refused = QStringLiteral("ran");
        } catch (const db::Error &e) {
            refused = e.kind == db::Error::Kind::Refused ? QStringLiteral("refused") : e.message;
        }
    };
    FDb.execute(QStringLiteral("SELECT pg_sleep(0.3)"));
    EXPECT_EQ(refused, QStringLiteral("refused"));
    waiter.action = nullptr;
    partial.last();
    EXPECT_EQ(partial.recordCount(), 500);
    FDb.commit();
}

// The next block of a result is asked for ahead while the caller reads the current one; when
// its answer is slow, the wait for it goes through the waiter like any call (the window keeps
// painting), the connection refuses other calls meanwhile, and Esc cancels it: the rows read
// stay, the error says that the user stopped the reading (not that the rest was lost to a
// failure), and the connection goes on.
TEST_F(DbTest, TheWaitForABlockAskedForAheadGoesThroughTheWaiter)
{
    // Rows after the 100th take 2 ms each on the server: the block asked for ahead (400 rows)
    // takes about 0.8 s.
    const QString sql = QStringLiteral("SELECT g, CASE WHEN g > 100 THEN pg_sleep(0.002) END FROM generate_series(1, 500) g");
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "waited for");
        db::Query q(&FDb);
        q.setParamCreation(false);
        q.setFetchRows(100);
        q.setSql(sql);
        q.open();
        ASSERT_EQ(q.fetchedCount(), 100);
        RecordingWaiter waiter;
        bool refused = false;
        waiter.action = [&](db::Connection &c) {
            try {
                c.execute(QStringLiteral("SELECT 1"));
            } catch (const db::Error &e) {
                refused = e.kind == db::Error::Kind::Refused;
            }
            if (cancel)
                c.cancel();
        };
        waiter.start();
        if (cancel) {
            try {
                q.fetchMore();
                ADD_FAILURE() << "not cancelled";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.kind, db::Error::Kind::Cancelled) << e.message.toStdString();
                EXPECT_EQ(e.message, QStringLiteral("行の読み込みを中止しました。表示中の行は結果の一部です。"));
            }
            EXPECT_EQ(q.fetchedCount(), 100);
            // Asked again, the rest is still not read, for the same reason.
            try {
                q.fetchMore();
                ADD_FAILURE() << "read after the stop";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.kind, db::Error::Kind::Cancelled) << e.message.toStdString();
            }
        } else {
            EXPECT_TRUE(q.fetchMore());
            EXPECT_EQ(q.fetchedCount(), 500);
        }
        EXPECT_FALSE(waiter.FTimes.isEmpty());
        EXPECT_TRUE(refused);
        waiter.action = nullptr;
        q.close();
        EXPECT_FALSE(FDb.isBusy());
        EXPECT_EQ(value(QStringLiteral("SELECT 'on'")), QStringLiteral("on"));
    }
}

TEST_F(DbTest, CancelledStatementInsideABlockUndoesOnlyItself)
{
    FDb.execute(QStringLiteral("CREATE TABLE kept (id int)"));
    FDb.startTransaction();
    FDb.execute(QStringLiteral("INSERT INTO kept VALUES (1)"));
    {
        RecordingWaiter waiter;
        waiter.action = [](db::Connection &c) { c.cancel(); };
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(QStringLiteral("INSERT INTO kept SELECT 2 FROM pg_sleep(30)"));
        EXPECT_THROW(q.execute(), db::Error);
    }
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    FDb.execute(QStringLiteral("INSERT INTO kept VALUES (3)"));
    FDb.commit();
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM kept")), QStringLiteral("1,3"));
}

// Esc while the statement's savepoint is being made, before the statement has begun: the
// statement is not sent and ends as cancelled, the savepoint itself is never cancelled (the
// block would fail whole), and the block keeps what came before. Before, the server ignored the
// cancel between the two commands and the statement that followed ran to its end: the script
// runner ran a 30 s statement after Esc, and ended without an error.
TEST_F(DbTest, ACancelAskedWhileTheStatementsSavepointIsMadeStopsTheStatement)
{
    FDb.execute(QStringLiteral("CREATE TABLE kept (id int)"));
    FDb.startTransaction();
    FDb.execute(QStringLiteral("INSERT INTO kept VALUES (1)"));
    // The waiter is called in every exchange, the savepoint's first.
    const int delay = FDb.setCallWaitDelay(0);
    const quint64 before = FDb.cancelsAsked();
    {
        RecordingWaiter waiter;
        int calls = 0;
        waiter.action = [&](db::Connection &c) {
            if (calls++ == 0)
                c.cancel();
        };
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(QStringLiteral("INSERT INTO kept SELECT 2 FROM pg_sleep(60)"));
        QElapsedTimer clock;
        clock.start();
        try {
            q.execute();
            ADD_FAILURE() << "not cancelled";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Cancelled) << e.message.toStdString();
            EXPECT_EQ(e.sqlState, QStringLiteral("57014"));
            EXPECT_EQ(e.message, QStringLiteral("ERROR: canceling statement due to user request"));
        }
        EXPECT_LT(clock.elapsed(), 60000) << "the statement ran";
    }
    FDb.setCallWaitDelay(delay);
    EXPECT_EQ(FDb.cancelsAsked(), before + 1);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    FDb.execute(QStringLiteral("INSERT INTO kept VALUES (3)"));
    FDb.commit();
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM kept")), QStringLiteral("1,3"));
}

TEST_F(DbTest, SingleStatementQueriesAreOneCommand)
{
    FDb.execute(QStringLiteral("CREATE TABLE one (id int)"));
    struct Case {
        const char *sql;
        bool opens; // true: open(), false: execute()
        bool refused;
    };
    const Case cases[] = {
        // Two commands without ";" between: a syntax error, nothing runs.
        {"INSERT INTO one VALUES (1)\nINSERT INTO one VALUES (2)", false, true},
        // Two commands with ";": refused as a list, nothing runs.
        {"INSERT INTO one VALUES (1); INSERT INTO one VALUES (2)", false, true},
        {"SELECT 1; SELECT 2", true, true},
        {"SELECT 1\nSELECT 2", true, true},
        // One command, also with a closing ";" or a comment at its end.
        {"INSERT INTO one VALUES (7);", false, false},
        {"SELECT 1 AS a -- a note", true, false},
        {"SELECT 1 AS a; -- a note", true, false},
        {"SELECT 1 AS a /* note */", true, false},
    };
    for (const Case &c : cases) {
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(QString::fromUtf8(c.sql));
        bool threw = false;
        try {
            if (c.opens)
                q.open();
            else
                q.execute();
        } catch (const db::Error &) {
            threw = true;
        }
        EXPECT_EQ(threw, c.refused) << c.sql;
        if (c.opens && !c.refused) {
            ASSERT_TRUE(q.isActive()) << c.sql;
            EXPECT_EQ(q.field(0).asString(), QStringLiteral("1")) << c.sql;
        }
    }
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(id::text, ',') FROM one")), QStringLiteral("7"));
}

TEST_F(DbTest, QueryEndingInALineCommentOpensBehindACursor)
{
    // Over the simple protocol too: the ";" after the cursor declaration must not land in
    // the comment.
    for (const bool inBlock : {false, true}) {
        if (inBlock)
            FDb.startTransaction();
        db::Query q(&FDb);
        q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 3) g -- the last line is a comment"));
        ASSERT_NO_THROW(q.open()) << inBlock;
        q.last();
        EXPECT_EQ(q.recordCount(), 3);
        q.close();
        if (inBlock)
            FDb.commit();
    }
}

TEST_F(DbTest, ExecuteKeepsTheRowACallReturns)
{
    FDb.execute(QStringLiteral("CREATE PROCEDURE twice(IN a int, INOUT b int, INOUT c text) LANGUAGE plpgsql AS "
                               "$$ BEGIN b := a * 2; c := c || '!'; END $$"));
    db::Query q(&FDb);
    q.setSql(QStringLiteral("CALL twice(:a, :b, :c)"));
    q.paramByName(QStringLiteral("a")).setAsInteger(21);
    q.paramByName(QStringLiteral("b")).setAsInteger(0);
    q.paramByName(QStringLiteral("c")).setAsString(QStringLiteral("日本"));
    q.execute();
    EXPECT_EQ(q.returnedNames(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(q.returnedValues(), (QStringList{QStringLiteral("42"), QStringLiteral("日本!")}));
    // A statement without a result leaves nothing behind.
    q.setSql(QStringLiteral("SET search_path TO %1, public").arg(schema()));
    q.execute();
    EXPECT_TRUE(q.returnedNames().isEmpty());
}

} // namespace

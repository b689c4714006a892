// Statements prepared on the server and run with new values, alone and as pipelined batches
// of rows under savepoints.
#include "platform/db_fixture.h"
#include "platform/db/dbprepared.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

using dbtest::DbTest;

class PreparedTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        exec(QStringLiteral("CREATE TABLE %1.t (id integer PRIMARY KEY, name text, made date)").arg(schema()));
    }
    QString ids() { return value(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM t")); }
    // Adds one row with the given id and name to the statement's batch.
    static void row(db::PreparedStatement &s, int id, const QString &name = QStringLiteral("x"))
    {
        s.param(0).setAsString(QString::number(id));
        s.param(1).setAsString(name);
        s.param(2).clear();
        s.addRow();
    }
};

TEST_F(PreparedTest, OnePrepareServesEveryExecutionWithItsOwnValues)
{
    db::PreparedStatement s(&FDb);
    s.setSql(QStringLiteral("INSERT INTO t (id, name, made) VALUES (:ID, :NAME, :MADE)"));
    ASSERT_EQ(s.paramCount(), 3);
    s.prepare();
    const qint64 before = FDb.roundTrips();
    const QStringList names = {QStringLiteral("東京"), QStringLiteral("it's"), QString()};
    for (int i = 0; i < 3; ++i) {
        s.param(0).setAsString(QString::number(i + 1));
        if (names[i].isNull())
            s.param(1).clear();
        else
            s.param(1).setAsString(names[i]);
        s.param(2).setAsString(QStringLiteral("2016-09-29"));
        EXPECT_EQ(s.execute(), 1);
    }
    EXPECT_EQ(FDb.roundTrips() - before, 3); // no parse, no prepare again
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(coalesce(name, 'NULL'), '|' ORDER BY id) FROM t")),
              QStringLiteral("東京|it's|NULL"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM t WHERE made = '2016-09-29'")), QStringLiteral("3"));
}

TEST_F(PreparedTest, DroppedFromTheServerWithItsTextAndPreparedAgainInANewSession)
{
    {
        db::PreparedStatement s(&FDb);
        s.setSql(QStringLiteral("INSERT INTO t (id) VALUES (:ID)"));
        s.param(0).setAsString(QStringLiteral("1"));
        s.execute();
        FDb.close();
        dbtest::openConnection(FDb, schema());
        EXPECT_FALSE(s.isPrepared());
        s.param(0).setAsString(QStringLiteral("2"));
        s.execute();
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")), QStringLiteral("1"));
        s.setSql(QStringLiteral("DELETE FROM t WHERE id = :ID"));
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")), QStringLiteral("0"));
        s.param(0).setAsString(QStringLiteral("2"));
        s.execute();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")), QStringLiteral("0"));
    EXPECT_EQ(ids(), QStringLiteral("1"));
}

TEST_F(PreparedTest, ABatchIsOneRoundTripAfterTheOwedReleaseAndItsRowsStayInTheCallersBlock)
{
    db::PreparedStatement s(&FDb);
    s.setSql(QStringLiteral("INSERT INTO t (id, name, made) VALUES (:ID, :NAME, :MADE)"));
    FDb.startTransaction();
    s.prepare();
    for (int i = 1; i <= 50; ++i)
        row(s, i);
    int statements = 0;
    FDb.setStatementObserver([&](const QString &) { ++statements; });
    const qint64 before = FDb.roundTrips();
    const auto r = s.executeBatch();
    FDb.setStatementObserver({});
    // The batch's one, after the release of the preparation's statement savepoint, which
    // waited for the next exchange.
    EXPECT_EQ(FDb.roundTrips() - before, 2);
    EXPECT_EQ(statements, 50);
    EXPECT_EQ(r.succeeded, 50);
    EXPECT_FALSE(r.failure);
    EXPECT_EQ(s.pendingRows(), 0);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("50"));
    FDb.rollback();
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
}

TEST_F(PreparedTest, AFailingRowIsUndoneAloneAndTheRowsAfterItStayPending)
{
    exec(QStringLiteral("INSERT INTO %1.t (id) VALUES (3)").arg(schema()));
    db::PreparedStatement s(&FDb);
    s.setSql(QStringLiteral("INSERT INTO t (id, name, made) VALUES (:ID, :NAME, :MADE)"));
    FDb.startTransaction();
    for (int i : {1, 2, 3, 4, 5})
        row(s, i);
    auto r = s.executeBatch();
    EXPECT_EQ(r.succeeded, 2);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->sqlState, QStringLiteral("23505"));
    EXPECT_EQ(s.pendingRows(), 2);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    r = s.executeBatch();
    EXPECT_EQ(r.succeeded, 2);
    EXPECT_FALSE(r.failure);
    FDb.commit();
    EXPECT_EQ(ids(), QStringLiteral("1,2,3,4,5"));
    // A value the column cannot take fails its row the same way.
    FDb.startTransaction();
    row(s, 6);
    s.param(0).setAsString(QStringLiteral("abc"));
    s.addRow();
    row(s, 7);
    r = s.executeBatch();
    EXPECT_EQ(r.succeeded, 1);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->sqlState, QStringLiteral("22P02"));
    s.executeBatch();
    FDb.commit();
    EXPECT_EQ(ids(), QStringLiteral("1,2,3,4,5,6,7"));
}

// The batch's own savepoints, sent in the pipeline, are known to the connection when a failing
// row is rolled back to them: a rollback to the user's savepoint made before the batch still
// puts back a row a data set posted after it, and a failing text with savepoint commands of its
// own still undoes itself alone.
TEST_F(PreparedTest, AFailingRowLeavesTheBlocksSavepointsKnown)
{
    exec(QStringLiteral("INSERT INTO %1.t (id, name) VALUES (1, 'a'), (3, 'c')").arg(schema()));
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT id, name FROM t WHERE id = 1"));
    q.open();
    FDb.execute(QStringLiteral("BEGIN"));
    FDb.execute(QStringLiteral("SAVEPOINT a"));
    q.field(1).setAsString(QStringLiteral("A"));
    q.post();
    db::PreparedStatement s(&FDb);
    s.setSql(QStringLiteral("INSERT INTO t (id, name, made) VALUES (:ID, :NAME, :MADE)"));
    for (int i : {2, 3, 4})
        row(s, i);
    const auto r = s.executeBatch();
    EXPECT_EQ(r.succeeded, 1);
    ASSERT_TRUE(r.failure);
    EXPECT_THROW(FDb.execute(QStringLiteral("SAVEPOINT b; ROLLBACK TO b; SELECT 1/0")), db::Error);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("A"));
    FDb.execute(QStringLiteral("ROLLBACK TO a"));
    QCoreApplication::processEvents();
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("a"));
    FDb.execute(QStringLiteral("COMMIT"));
    EXPECT_EQ(ids(), QStringLiteral("1,3"));
}

TEST_F(PreparedTest, ABatchNeedsAnOpenBlock)
{
    db::PreparedStatement s(&FDb);
    s.setSql(QStringLiteral("INSERT INTO t (id, name, made) VALUES (:ID, :NAME, :MADE)"));
    row(s, 1);
    try {
        s.executeBatch();
        FAIL() << "a batch outside a block ran";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Usage);
    }
    EXPECT_EQ(s.pendingRows(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("0"));
}

// Cancels the running call, as Esc does, once `ready` says the server runs what is to be
// cancelled: a cancel that reaches the server between two statements cancels nothing.
class CancellingWaiter : public db::CallWaiter {
public:
    explicit CancellingWaiter(std::function<bool()> ready) : FReady(std::move(ready)) {}
    void waiting(db::Connection &c) override
    {
        if (!FDone && FReady())
            FDone = c.cancel();
    }
    std::function<bool()> FReady;
    bool FDone = false;
};

TEST_F(PreparedTest, ACancelledRowFailsAsCancelledAndTheBlockStaysUsable)
{
    db::PreparedStatement s(&FDb);
    s.setSql(QStringLiteral("INSERT INTO t (id, name) SELECT :ID, :NAME FROM pg_sleep(CASE WHEN :ID::int = 2 THEN 5 ELSE 0 END)"));
    FDb.startTransaction();
    for (int i : {1, 2, 3}) {
        s.param(0).setAsString(QString::number(i));
        s.param(1).setAsString(QStringLiteral("x"));
        s.addRow();
    }
    // The second row sleeps in pg_sleep; the others do not wait there.
    const QString sleeping = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event = 'PgSleep'")
                                 .arg(FDb.backendPid());
    CancellingWaiter waiter([&] { return scalar(sleeping) == QStringLiteral("1"); });
    db::CallWaiter *old = db::setCallWaiter(&waiter);
    const auto r = s.executeBatch();
    db::setCallWaiter(old);
    EXPECT_EQ(r.succeeded, 1);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->kind, db::Error::Kind::Cancelled);
    EXPECT_EQ(s.pendingRows(), 1);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    FDb.commit();
    EXPECT_EQ(ids(), QStringLiteral("1"));
}

TEST_F(PreparedTest, ALostConnectionThrowsAndKeepsTheRows)
{
    db::PreparedStatement s(&FDb);
    s.setSql(QStringLiteral("INSERT INTO t (id, name, made) VALUES (:ID, :NAME, :MADE)"));
    FDb.startTransaction();
    s.prepare();
    row(s, 1);
    row(s, 2);
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(FDb.backendPid()));
    try {
        s.executeBatch();
        FAIL() << "a batch on a lost connection passed";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost) << e.message.toStdString();
        // Said as every lost connection is, with the server's words after it.
        EXPECT_TRUE(e.message.startsWith(QStringLiteral("データベースとの接続が切断されています。再接続してください。\n")))
            << e.message.toStdString();
    }
    EXPECT_EQ(s.pendingRows(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.t").arg(schema())), QStringLiteral("0"));
}

} // namespace

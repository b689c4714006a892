// Transactions: savepoints inside an open block, the state followed from libpq, errors
// inside a "BEGIN" block, and a COMMIT that the server turned into a ROLLBACK.
#include "platform/db_fixture.h"

namespace {

class DbTransaction : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        dbtest::DbTest::SetUp();
        FDb.execute(QStringLiteral("CREATE TABLE tx (id int PRIMARY KEY)"));
    }
    void run(const QString &sql)
    {
        db::Query q(&FDb);
        q.setSql(sql);
        q.execute();
    }
    QString ids() { return scalar(QStringLiteral("SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM %1.tx").arg(schema())); }
};

TEST_F(DbTransaction, NestedStartsAreSavepoints)
{
    EXPECT_FALSE(FDb.inTransaction());
    FDb.startTransaction();
    EXPECT_TRUE(FDb.inTransaction());
    run(QStringLiteral("INSERT INTO tx VALUES (1)"));
    FDb.startTransaction();
    EXPECT_EQ(FDb.savepointLevel(), 1);
    run(QStringLiteral("INSERT INTO tx VALUES (2)"));
    FDb.rollback(); // only the inner level
    EXPECT_TRUE(FDb.inTransaction());
    FDb.startTransaction();
    run(QStringLiteral("INSERT INTO tx VALUES (3)"));
    FDb.commit(); // releases the savepoint; nothing is visible outside yet
    EXPECT_EQ(ids(), QString());
    FDb.commit();
    EXPECT_FALSE(FDb.inTransaction());
    EXPECT_EQ(ids(), QStringLiteral("1,3"));
}

TEST_F(DbTransaction, StateFollowsPlainStatements)
{
    run(QStringLiteral("BEGIN"));
    EXPECT_TRUE(FDb.inTransaction());
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    FDb.startTransaction(); // a savepoint inside the statement's block
    run(QStringLiteral("INSERT INTO tx VALUES (1)"));
    run(QStringLiteral("COMMIT")); // ends everything, savepoints included
    EXPECT_FALSE(FDb.inTransaction());
    EXPECT_EQ(FDb.savepointLevel(), 0);
    EXPECT_EQ(ids(), QStringLiteral("1"));
    FDb.commit(); // nothing open: nothing happens
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
}

TEST_F(DbTransaction, ErrorInsideBlockKeepsEarlierWorkForCommit)
{
    run(QStringLiteral("BEGIN"));
    run(QStringLiteral("INSERT INTO tx VALUES (1)"));
    EXPECT_THROW(run(QStringLiteral("INSERT INTO tx VALUES (1)")), db::Error); // duplicate key
    EXPECT_THROW(run(QStringLiteral("SELECT 1/0 FROM tx FOR UPDATE")), db::Error);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    run(QStringLiteral("INSERT INTO tx VALUES (2)"));
    ASSERT_NO_THROW(run(QStringLiteral("COMMIT")));
    EXPECT_EQ(ids(), QStringLiteral("1,2"));
}

TEST_F(DbTransaction, CommitOfAnAbortedBlockRaises)
{
    // Without statement savepoints the first error aborts the block; the server then
    // answers COMMIT with ROLLBACK, which must not pass as success.
    FDb.setStatementSavepoints(false);
    const std::function<void()> commits[] = {
        [&] { run(QStringLiteral("COMMIT")); },
        [&] { FDb.commit(); },
        [&] { FDb.execute(QStringLiteral("end")); },
    };
    for (const auto &commit : commits) {
        FDb.startTransaction();
        run(QStringLiteral("INSERT INTO tx VALUES (10)"));
        EXPECT_THROW(run(QStringLiteral("INSERT INTO tx VALUES (10)")), db::Error);
        EXPECT_EQ(FDb.transactionState(), db::TransactionState::InFailedBlock);
        try {
            commit();
            ADD_FAILURE() << "COMMIT of an aborted block reported as success";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.sqlState, QStringLiteral("25P02"));
            EXPECT_TRUE(e.message.startsWith(QLatin1String("ERROR: ")));
        }
        EXPECT_FALSE(FDb.inTransaction());
        EXPECT_EQ(ids(), QString());
    }
}

TEST_F(DbTransaction, ProtectedLoopGoesOnAfterErrors)
{
    FDb.setStatementSavepoints(false); // the caller's loop protects each step itself
    FDb.startTransaction();
    int failures = 0;
    for (const char *sql : {"INSERT INTO tx VALUES (1)", "INSERT INTO tx VALUES ('x')", "INSERT INTO tx VALUES (3)"}) {
        try {
            FDb.protect([&] { FDb.execute(QString::fromLatin1(sql)); });
        } catch (const db::Error &) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 1);
    FDb.commit();
    EXPECT_EQ(ids(), QStringLiteral("1,3"));
}

// Every statement savepoint has the same name; nested ones still undo only their own work.
TEST_F(DbTransaction, NestedStatementSavepointsOfOneNameUndoOnlyTheirOwnWork)
{
    FDb.startTransaction();
    FDb.protect([&] {
        run(QStringLiteral("INSERT INTO tx VALUES (1)"));
        EXPECT_THROW(FDb.protect([&] {
            run(QStringLiteral("INSERT INTO tx VALUES (2)"));
            run(QStringLiteral("INSERT INTO tx VALUES ('x')"));
        }),
                     db::Error);
        FDb.protect([&] { run(QStringLiteral("INSERT INTO tx VALUES (3)")); });
    });
    EXPECT_THROW(FDb.protect([&] {
        FDb.protect([&] { run(QStringLiteral("INSERT INTO tx VALUES (4)")); });
        run(QStringLiteral("INSERT INTO tx VALUES (1)")); // a duplicate: 4 goes too
    }),
                 db::Error);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    FDb.commit();
    EXPECT_EQ(ids(), QStringLiteral("1,3"));
}

// In a block a statement costs two round trips: its savepoint (with the release of the
// savepoint of the statement before it, in one text) and itself. The release that waits is
// sent before anything else, so no other command ever reaches the layer's savepoint: the
// caller's own RELEASE of its name finds none, after one statement as after several.
TEST_F(DbTransaction, AStatementsSavepointIsReleasedWithTheNextStatementOrBeforeAnyOtherCommand)
{
    FDb.startTransaction();
    auto trips = [&](const QString &sql, bool fails = false) {
        const qint64 before = FDb.roundTrips();
        if (fails)
            EXPECT_THROW(run(sql), db::Error) << sql.toStdString();
        else
            run(sql);
        return FDb.roundTrips() - before;
    };
    EXPECT_EQ(trips(QStringLiteral("INSERT INTO tx VALUES (1)")), 2);
    EXPECT_EQ(trips(QStringLiteral("INSERT INTO tx VALUES (2)")), 2);
    // A failure is undone (its savepoint rolled back to and released) in a third.
    EXPECT_EQ(trips(QStringLiteral("INSERT INTO tx VALUES (1)"), true), 3);
    EXPECT_EQ(trips(QStringLiteral("INSERT INTO tx VALUES (3)")), 2);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);

    // Texts sent without a statement savepoint: the owed release goes first.
    for (int statementsBefore : {1, 3}) {
        SCOPED_TRACE(statementsBefore);
        FDb.setStatementSavepoints(true);
        for (int i = 0; i < statementsBefore; ++i)
            run(QStringLiteral("UPDATE tx SET id = id WHERE false"));
        FDb.setStatementSavepoints(false);
        FDb.execute(QStringLiteral("SAVEPOINT mine"));
        EXPECT_THROW(FDb.execute(QStringLiteral("RELEASE SAVEPOINT vantor_sp")), db::Error);
        FDb.execute(QStringLiteral("ROLLBACK TO SAVEPOINT mine"));
        EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    }
    FDb.setStatementSavepoints(true);
    FDb.commit();
    EXPECT_EQ(ids(), QStringLiteral("1,2,3"));
}

// A transaction-control statement that fails leaves the block as it was, as any other
// statement does: the work before it can still be committed. Each is sent as the SQL window
// sends a statement (one command) and as Connection::execute sends a text.
TEST_F(DbTransaction, AFailingTransactionControlStatementLeavesTheBlockAsItWas)
{
    const char *const texts[] = {
        "ROLLBACK TO SAVEPOINT nosuch",
        "RELEASE SAVEPOINT nosuch",
        "ROLLBACK; BEGIN", // two commands: refused as one
        "COMMIT AND CHAINN",
        "SAVEPOINT",
        "ABORT TO SAVEPOINT s",
    };
    for (const bool oneCommand : {true, false}) {
        for (const char *text : texts) {
            const QString sql = QString::fromLatin1(text);
            if (!oneCommand && sql.contains(QLatin1Char(';')))
                continue; // as a text of two commands it runs: a block's end, not a failure
            SCOPED_TRACE(std::string(text) + (oneCommand ? " as one command" : " executed"));
            FDb.execute(QStringLiteral("TRUNCATE tx"));
            FDb.execute(QStringLiteral("BEGIN"));
            run(QStringLiteral("INSERT INTO tx VALUES (1)"));
            try {
                if (oneCommand)
                    runOneCommand(FDb, sql);
                else
                    FDb.execute(sql);
                ADD_FAILURE() << "no error";
            } catch (const db::Error &e) {
                EXPECT_FALSE(e.message.contains(QStringLiteral("ロールバックされました"))) << e.message.toStdString();
            }
            EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
            run(QStringLiteral("INSERT INTO tx VALUES (2)"));
            FDb.commit();
            EXPECT_EQ(ids(), QStringLiteral("1,2"));
        }
    }
}

// Savepoints the user makes, releases and rolls back to behave as the server has them, though
// each statement runs under the layer's own savepoint: a failing statement undoes itself
// alone and leaves the user's savepoints in place.
TEST_F(DbTransaction, TheUsersSavepointsWorkUnderTheStatementSavepoints)
{
    const char *const steps[] = {
        "BEGIN",
        "INSERT INTO tx VALUES (1)",
        "SAVEPOINT a",
        "INSERT INTO tx VALUES (2)",
        "INSERT INTO tx VALUES (2)!", // fails (a duplicate): undoes itself only
        "INSERT INTO tx VALUES (3)",
        "ROLLBACK TO SAVEPOINT a", // 2 and 3 go
        "ROLLBACK TO SAVEPOINT nosuch!",
        "INSERT INTO tx VALUES (4)",
        "RELEASE SAVEPOINT a",
        "SAVEPOINT b",
        "INSERT INTO tx VALUES (5)",
        "SAVEPOINT c",
        "INSERT INTO tx VALUES (6)",
        "RELEASE SAVEPOINT c",
        "ROLLBACK TO b", // 5 and 6 go
        "RELEASE b",
        "INSERT INTO tx VALUES (7)",
        "COMMIT",
    };
    for (const bool oneCommand : {true, false}) {
        SCOPED_TRACE(oneCommand ? "as one command each" : "executed");
        FDb.execute(QStringLiteral("TRUNCATE tx"));
        for (const char *step : steps) {
            QString text = QString::fromLatin1(step);
            const bool fails = text.endsWith(QLatin1Char('!'));
            text.remove(QLatin1Char('!'));
            auto send = [&] { oneCommand ? runOneCommand(FDb, text) : void(FDb.execute(text)); };
            if (fails)
                EXPECT_THROW(send(), db::Error) << step;
            else
                EXPECT_NO_THROW(send()) << step;
            if (text != QLatin1String("COMMIT"))
                EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock) << step;
        }
        EXPECT_FALSE(FDb.inTransaction());
        EXPECT_EQ(ids(), QStringLiteral("1,4,7"));
    }
}

TEST_F(DbTransaction, ErrorDroppedByTheFilterLeavesTheBlockUsable)
{
    FDb.startTransaction();
    run(QStringLiteral("INSERT INTO tx VALUES (1)"));
    ASSERT_NO_THROW(run(QStringLiteral("CLOSE no_such_cursor")));
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    run(QStringLiteral("INSERT INTO tx VALUES (2)"));
    ASSERT_NO_THROW(FDb.commit());
    EXPECT_EQ(ids(), QStringLiteral("1,2"));
}

} // namespace

// A connection that keeps its block open begins a new one whatever ended the old: a COMMIT
// or ROLLBACK run as a statement, commit() and rollback(), a COMMIT the server turned into a
// rollback. Without the setting nothing is begun.
TEST_F(DbTransaction, AKeptBlockBeginsAgainWhateverEndedIt)
{
    const std::vector<std::pair<const char *, std::function<void()>>> ends = {
        {"COMMIT by Query", [this] { run(QStringLiteral("COMMIT")); }},
        {"ROLLBACK by execute", [this] { FDb.execute(QStringLiteral("ROLLBACK")); }},
        {"commit()", [this] { FDb.commit(); }},
        {"rollback()", [this] { FDb.rollback(); }},
        {"END by Query", [this] { run(QStringLiteral("END")); }},
    };
    FDb.setKeepBlockOpen(true);
    FDb.execute(QStringLiteral("BEGIN"));
    int id = 0;
    for (const auto &[name, end] : ends) {
        run(QStringLiteral("INSERT INTO tx VALUES (%1)").arg(++id));
        end();
        EXPECT_TRUE(FDb.inTransaction()) << name;
        run(QStringLiteral("INSERT INTO tx VALUES (%1)").arg(++id));
        FDb.execute(QStringLiteral("ROLLBACK")); // the second insert was in the new block
    }
    EXPECT_EQ(ids(), QStringLiteral("1,5,9"));

    // A COMMIT of a failed block is a rollback: it throws, and a new block is open anyway.
    FDb.setStatementSavepoints(false);
    EXPECT_THROW(run(QStringLiteral("INSERT INTO tx VALUES (1)")), db::Error);
    EXPECT_THROW(run(QStringLiteral("COMMIT")), db::Error);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);

    FDb.setKeepBlockOpen(false);
    run(QStringLiteral("COMMIT"));
    EXPECT_FALSE(FDb.inTransaction());
}

// Whether an open block holds anything a COMMIT would store: nothing outside a block or in a
// block that has only read; written rows, DDL and a failed block's state each as the server
// has them.
TEST_F(DbTransaction, BlockHoldsChangesOnlyAfterItHasWritten)
{
    EXPECT_FALSE(FDb.blockHoldsChanges());
    FDb.execute(QStringLiteral("INSERT INTO tx VALUES (1)"));
    EXPECT_FALSE(FDb.blockHoldsChanges()) << "committed at once";
    FDb.execute(QStringLiteral("BEGIN"));
    FDb.execute(QStringLiteral("SELECT * FROM tx"));
    EXPECT_FALSE(FDb.blockHoldsChanges());
    EXPECT_THROW(FDb.execute(QStringLiteral("INSERT INTO tx VALUES (1)")), db::Error);
    EXPECT_TRUE(FDb.inTransaction());
    FDb.execute(QStringLiteral("INSERT INTO tx VALUES (2)"));
    EXPECT_TRUE(FDb.blockHoldsChanges());
    EXPECT_TRUE(FDb.inTransaction()) << "the question leaves the block as it was";
    FDb.commit();
    EXPECT_FALSE(FDb.blockHoldsChanges());
    EXPECT_EQ(ids(), QStringLiteral("1,2"));

    FDb.execute(QStringLiteral("BEGIN"));
    FDb.execute(QStringLiteral("CREATE TABLE tx2 (id int)"));
    EXPECT_TRUE(FDb.blockHoldsChanges());
    FDb.rollback();
    EXPECT_FALSE(FDb.blockHoldsChanges());

    // A failed block can store nothing: its COMMIT rolls back.
    FDb.setStatementSavepoints(false);
    FDb.execute(QStringLiteral("BEGIN"));
    FDb.execute(QStringLiteral("INSERT INTO tx VALUES (3)"));
    EXPECT_THROW(FDb.execute(QStringLiteral("SELECT 1/0")), db::Error);
    EXPECT_FALSE(FDb.blockHoldsChanges());
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::InFailedBlock);
    FDb.rollback();
}

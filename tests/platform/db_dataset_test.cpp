// Data sets: fields and their kinds, navigation, bookmarks, block fetching while other
// statements run, results lost with their transaction, observers.
#include "platform/db_fixture.h"

#include "platform/db/dbdispose.h"
#include "support/other_session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <numeric>
#include <thread>

namespace {

using DbDataSet = dbtest::DbTest;

TEST_F(DbDataSet, FieldsMapServerTypesOnceAndShowTheirText)
{
    struct Case { const char *expr; db::FieldType type; const char *text; int size; };
    using T = db::FieldType;
    const Case cases[] = {
        {"1::int2", T::Integer, "1", 0},
        {"2::int4", T::Integer, "2", 0},
        {"9007199254740993::int8", T::LargeInt, "9007199254740993", 0},
        {"1.5::float8", T::Float, "1.5", 0},
        {"0.25::float4", T::Float, "0.25", 0},
        {"12345678901234567890.123456789::numeric(40,9)", T::Decimal, "12345678901234567890.123456789", 40},
        {"true", T::Boolean, "True", 0},
        {"false", T::Boolean, "False", 0},
        {"'abc'::varchar(10)", T::WideString, "abc", 10},
        {"'pg_class'::name", T::WideString, "pg_class", 0},
        {"'ab'::char(4)", T::FixedWideChar, "ab  ", 4},
        {"'長い文'::text", T::WideMemo, "長い文", 0},
        {"'{\"a\":1}'::jsonb", T::WideMemo, "{\"a\": 1}", 0},
        {"'<a/>'::xml", T::WideMemo, "<a/>", 0},
        {"'\\x00ff41'::bytea", T::Bytes, "\\x00ff41", 0},
        {"26::oid", T::LongWord, "26", 0},
        {"'2024-02-29'::date", T::Date, "2024/02/29", 0},
        {"'2024-02-29 13:14:15.5'::timestamp", T::DateTime, "2024/02/29 13:14:15.5", 0},
        {"'12:00'::time", T::WideString, "12:00:00", 0},
        {"'(1,2)'::point", T::WideString, "(1,2)", 0},
        {"NULL::int4", T::Integer, "", 0},
    };
    for (const Case &c : cases) {
        db::Query q(&FDb);
        q.setSql(QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(c.expr)));
        q.open();
        db::Field &f = q.field(0);
        EXPECT_EQ(f.dataType(), c.type) << c.expr;
        EXPECT_EQ(f.text(), QString::fromUtf8(c.text)) << c.expr;
        EXPECT_EQ(f.size(), c.size) << c.expr;
        EXPECT_EQ(q.displayText(0, 0), f.text()) << c.expr;
    }
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT '\\x00ff41'::bytea AS b, 7::int8 AS n, '2024-02-29 13:14:15'::timestamptz AS t, NULL::text AS z"));
    q.open();
    EXPECT_EQ(q.field(0).asBytes(), QByteArray("\x00\xff\x41", 3));
    EXPECT_EQ(q.fieldByName(QStringLiteral("N")).asLargeInt(), 7);
    EXPECT_EQ(q.field(2).asDateTime().date(), QDate(2024, 2, 29));
    EXPECT_TRUE(q.field(3).isNull());
    EXPECT_FALSE(q.field(2).isNull());
    EXPECT_EQ(q.findField(QStringLiteral("nope")), nullptr);
    EXPECT_THROW(q.fieldByName(QStringLiteral("nope")), db::Error);
    EXPECT_THROW(q.field(9), db::Error);
    EXPECT_THROW(q.field(-1), db::Error);
    EXPECT_THROW(q.field(2).asInteger(), db::Error);
}

// Columns whose names differ only by case or a blank are each found by their own name; a
// name no column has exactly is still found without regard to case (the first such column).
TEST_F(DbDataSet, AFieldIsFoundByItsExactNameBeforeAnyOtherCase)
{
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT 1 AS a, 2 AS \"A\", 3 AS \"a \", 4 AS \"Bb\""));
    q.open();
    struct Case { const char *name; int value; } cases[] = {{"a", 1}, {"A", 2}, {"a ", 3}, {"Bb", 4}, {"BB", 4}, {"bb", 4}};
    for (const Case &c : cases) {
        db::Field *f = q.findField(QString::fromUtf8(c.name));
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->asInteger(), c.value) << c.name;
        EXPECT_EQ(q.fieldByName(QString::fromUtf8(c.name)).asInteger(), c.value) << c.name;
    }
}

// Blocks grow from the first one, but never past the cap a caller sets; every row arrives
// once and in order, inside and outside the caller's block.
TEST_F(DbDataSet, BlockGrowthStopsAtTheCap)
{
    for (const bool inBlock : {false, true}) {
        if (inBlock)
            FDb.startTransaction();
        db::Query q(&FDb);
        q.setFetchRows(100);
        q.setMaxFetchRows(250);
        q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 2000) g"));
        q.open();
        EXPECT_EQ(q.fetchedCount(), 100);
        QList<int> steps;
        int before = q.fetchedCount();
        while (q.fetchMore()) {
            steps << q.fetchedCount() - before;
            before = q.fetchedCount();
        }
        for (int step : steps)
            EXPECT_LE(step, 250) << inBlock;
        EXPECT_EQ(steps.value(0), 250) << "the cap is below the first growth step";
        ASSERT_EQ(q.fetchedCount(), 2000);
        for (int r = 0; r < 2000; ++r)
            ASSERT_EQ(q.valueString(r, 0).toInt(), r + 1);
        q.close();
        if (inBlock)
            FDb.rollback();
    }
}

// Reading row by row while the next block arrives: blocks of wide rows stay small in bytes,
// every row comes once and in order, and a failure in a later block is raised, not taken
// for the end of the result.
TEST_F(DbDataSet, RowByRowReadingOfLargeResults)
{
    struct Case {
        const char *name;
        const char *sql;
        int rows;      // rows the result has
        int failsAt;   // the row whose block fails (0: none)
        bool wide;     // the second column holds 51,200 bytes: md5 of the first, repeated
    };
    const Case cases[] = {
        {"wide rows", "SELECT g, repeat(md5(g::text), 1600) AS wide FROM generate_series(1, 300) g", 300, 0, true},
        {"narrow rows", "SELECT g, md5(g::text) AS wide FROM generate_series(1, 30000) g", 30000, 0, false},
        {"failure in a later block", "SELECT g, (100 / (20000 - g))::text AS wide FROM generate_series(1, 30000) g",
         30000, 20000, false},
    };
    for (const Case &c : cases) {
        db::Query q(&FDb);
        q.setFetchRows(10);
        q.setSql(QString::fromLatin1(c.sql));
        q.open();
        int expected = 1, largestStep = 0, before = q.fetchedCount();
        QString error;
        try {
            for (q.first(); !q.eof(); q.next()) {
                largestStep = std::max(largestStep, q.fetchedCount() - before);
                before = q.fetchedCount();
                ASSERT_EQ(q.field(0).asInteger(), expected) << c.name;
                if (c.wide) {
                    const QByteArrayView wide = q.field(1).raw();
                    ASSERT_EQ(wide.size(), 51200) << c.name;
                    ASSERT_EQ(wide.first(32),
                              QCryptographicHash::hash(QByteArray::number(expected), QCryptographicHash::Md5).toHex());
                }
                ++expected;
            }
        } catch (const db::Error &e) {
            error = e.message;
        }
        if (c.failsAt) {
            EXPECT_TRUE(error.contains(QLatin1String("division by zero"))) << c.name << ": " << error.toStdString();
            EXPECT_LT(expected, c.failsAt) << c.name;
            EXPECT_EQ(value(QStringLiteral("SELECT 1")), QStringLiteral("1")) << "the connection goes on";
        } else {
            EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
            EXPECT_EQ(expected - 1, c.rows) << c.name;
            EXPECT_TRUE(q.fetchedAll()) << c.name;
        }
        if (c.wide) {
            EXPECT_LE(largestStep, 64) << "blocks of 51,200-byte rows hold about 2 MB";
        }
        q.close();
    }
}

TEST_F(DbDataSet, NavigationFetchesBlocksOnDemand)
{
    db::Query q(&FDb);
    q.setFetchRows(100);
    q.setSql(QStringLiteral("SELECT g, g * 2 AS d FROM generate_series(1, 2500) g"));
    q.open();
    EXPECT_EQ(q.fetchedCount(), 100); // the first block only
    EXPECT_FALSE(q.fetchedAll());
    EXPECT_TRUE(q.bof());
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.recNo(), 1);
    int n = 0;
    qint64 sum = 0, sumRaw = 0;
    const db::Field &d = q.field(1); // a field held across the fetches of later blocks
    for (q.first(); !q.eof(); q.next()) {
        ++n;
        sum += q.field(0).asInteger();
        ASSERT_FALSE(d.isNull());
        sumRaw += d.raw().toLongLong();
    }
    EXPECT_EQ(n, 2500);
    EXPECT_EQ(sum, 2500LL * 2501 / 2);
    EXPECT_EQ(sumRaw, 2 * sum);
    EXPECT_TRUE(q.fetchedAll());
    q.prior();
    EXPECT_EQ(q.recNo(), 2499);
    q.setRecNo(7);
    EXPECT_EQ(q.field(1).asInteger(), 14);
    q.last();
    EXPECT_EQ(q.field(0).asInteger(), 2500);
    EXPECT_TRUE(q.eof());
    q.first();
    q.prior();
    EXPECT_TRUE(q.bof());
    EXPECT_EQ(q.recordCount(), 2500);

    // Bookmarks survive fetches and edits elsewhere.
    db::Query r(&FDb);
    r.setFetchRows(10);
    r.setSql(QStringLiteral("SELECT g FROM generate_series(1, 100) g"));
    r.open();
    r.setRecNo(5);
    const db::DataSet::Bookmark b5 = r.bookmark();
    r.setRecNo(50);
    const db::DataSet::Bookmark b50 = r.bookmark();
    EXPECT_TRUE(r.bookmarkValid(b5));
    EXPECT_FALSE(r.bookmarkValid(db::DataSet::Bookmark()));
    EXPECT_EQ(r.compareBookmarks(b5, b50), -1);
    EXPECT_EQ(r.compareBookmarks(b50, b5), 1);
    EXPECT_EQ(r.compareBookmarks(b5, b5), 0);
    r.gotoBookmark(b5);
    EXPECT_EQ(r.field(0).asInteger(), 5);
    r.close();
    EXPECT_FALSE(r.bookmarkValid(b5));
    EXPECT_THROW(r.gotoBookmark(b5), db::Error);
}

TEST_F(DbDataSet, ResultStaysOpenWhileOtherStatementsRun)
{
    FDb.execute(QStringLiteral("CREATE TABLE log (n int)"));
    enum Mode { Idle, InBlock, BlockAfterOpen };
    int logged = 0;
    for (const Mode mode : {Idle, InBlock, BlockAfterOpen}) {
        if (mode == InBlock)
            FDb.startTransaction();
        db::Query big(&FDb), other(&FDb);
        big.setFetchRows(50);
        big.setSql(QStringLiteral("SELECT g FROM generate_series(1, 1000) g"));
        big.open();
        int seen = 0;
        for (; !big.eof() && seen < 120; big.next())
            ++seen;
        if (mode == BlockAfterOpen)
            FDb.execute(QStringLiteral("BEGIN"));
        // Lookups, changes, failures and other results in between.
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM log")), QString::number(logged));
        other.setSql(QStringLiteral("INSERT INTO log VALUES (:n)"));
        other.param(0).setAsInteger(seen);
        other.execute();
        ++logged;
        db::Query failing(&FDb);
        failing.setSql(QStringLiteral("SELECT 1 / (g - 3) FROM generate_series(1, 5) g"));
        EXPECT_THROW(failing.open(), db::Error);
        EXPECT_THROW(FDb.execute(QStringLiteral("INSERT INTO log VALUES ('x')")), db::Error);
        db::Query second(&FDb);
        second.setFetchRows(10);
        second.setSql(QStringLiteral("SELECT g FROM generate_series(1, 30) g"));
        second.open();
        EXPECT_EQ(second.recordCount(), 30);
        for (; !big.eof(); big.next())
            ++seen;
        EXPECT_EQ(seen, 1000) << "mode " << mode;
        EXPECT_EQ(big.recordCount(), 1000);
        if (mode != Idle) {
            EXPECT_TRUE(FDb.inTransaction());
            FDb.commit();
        }
        EXPECT_FALSE(FDb.inTransaction());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.log").arg(schema())), QStringLiteral("3"));
    // Outside a block nothing of the reading is left open on the server.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pg_cursors WHERE statement NOT LIKE '%pg_cursors%'")),
              QStringLiteral("0"));
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
}

TEST_F(DbDataSet, ResultLostWithItsTransactionIsReportedNotTruncated)
{
    struct Case { const char *end; };
    const Case cases[] = {{"COMMIT"}, {"ROLLBACK"}};
    for (const Case &c : cases) {
        FDb.execute(QStringLiteral("BEGIN"));
        db::Query q(&FDb);
        q.setFetchRows(100);
        q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 1000) g"));
        q.open();
        q.setRecNo(100);
        FDb.execute(QString::fromLatin1(c.end));
        int seen = 100;
        bool raised = false;
        try {
            for (q.next(); !q.eof(); q.next())
                ++seen;
        } catch (const db::Error &e) {
            raised = true;
            EXPECT_EQ(e.kind, db::Error::Kind::ResultLost);
            EXPECT_FALSE(db::errorIsFiltered(e.message));
        }
        EXPECT_TRUE(raised) << c.end << ": the result ended silently after " << seen << " rows";
        EXPECT_FALSE(q.eof());
        EXPECT_THROW(q.recordCount(), db::Error);
        EXPECT_THROW(q.last(), db::Error);
        EXPECT_EQ(q.fetchedCount(), 100); // what was read stays readable
        EXPECT_EQ(q.raw(99, 0), QByteArrayView("100"));
    }
}

// What the program's session holds and costs on the server, as another session sees it.
class DbWaitingResult : public dbtest::DbTest
{
protected:
    void SetUp() override
    {
        dbtest::DbTest::SetUp();
        FAdmin = testdb::connect();
    }
    QString state()
    {
        return testdb::scalar(FAdmin.get(), QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(FDb.backendPid()));
    }
    // Until the session is in `wanted` with nothing on its way, the event loop running (the
    // layer takes its answers there); false after a long while.
    bool settlesAs(const QString &wanted)
    {
        QElapsedTimer t;
        t.start();
        while (state() != wanted || FDb.isBusy()) {
            if (t.elapsed() > 30000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Until `done` holds, the event loop running; false after a long while.
    static bool until(const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 30000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // The bytes of the session's temporary files now.
    qint64 tempBytes()
    {
        return testdb::scalar(FAdmin.get(), QStringLiteral("SELECT coalesce(sum(size), 0) FROM pg_ls_tmpdir() WHERE name LIKE 'pgsql_tmp%1.%'")
                                                 .arg(FDb.backendPid()))
            .toLongLong();
    }
    QString otherSession(const QString &sql, const QString &wait = QStringLiteral("10s"))
    {
        return testdb::RunInOtherSession(schema(), sql, wait);
    }
    // How many distinct ids 1..n the first column of the rows read holds, and their sum.
    static std::pair<int, qint64> idsRead(db::DataSet &q, int n)
    {
        std::vector<bool> seen(std::size_t(n) + 1, false);
        int once = 0;
        qint64 sum = 0;
        for (int r = 0; r < q.fetchedCount(); ++r) {
            const int id = QByteArray(q.raw(r, 0).data(), q.raw(r, 0).size()).toInt();
            sum += id;
            if (id >= 1 && id <= n && !seen[std::size_t(id)]) {
                seen[std::size_t(id)] = true;
                ++once;
            }
        }
        return {once, sum};
    }
    testdb::ConnPtr FAdmin;
};

// A result read in part outside the caller's block, left while the caller waits in the event
// loop: the server computes nothing but the block asked for ahead (the session idle in
// transaction, no temporary file), the layer's block holds the table's lock and the data set
// says so (holdsBlock, heldTables), another session's TRUNCATE waits for it; read to its end,
// every row comes once, the block ends and the TRUNCATE goes through. Also under a
// temp_file_limit far below the result, which psql's FETCH_COUNT survives. Before, the layer
// ended its block with a COMMIT as soon as the result waited: the server wrote the whole rest
// of the result to a temporary file (668 MB for 10 million rows), and under the limit the rest
// was lost ("temporary file size exceeds temp_file_limit").
TEST_F(DbWaitingResult, AWaitingResultCostsOneBlockAheadAndHoldsItsTableUntilReadOrGivenUp)
{
    FDb.execute(QStringLiteral("CREATE TABLE waiting (id int, note text)"));
    FDb.execute(QStringLiteral("INSERT INTO waiting SELECT g, repeat('x', 100) FROM generate_series(1, 200000) g"));
    FDb.execute(QStringLiteral("ANALYZE waiting"));
    struct Case {
        const char *name;
        const char *setting; // run before the result opens
        bool giveUp;         // "読むのをやめる" instead of reading on
    };
    const Case cases[] = {
        {"read on", nullptr, false},
        {"under a temp_file_limit of 1 MB", "SET temp_file_limit = '1MB'", false},
        {"given up", nullptr, true},
    };
    const qint64 n = 200000;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.setting)
            FDb.execute(QString::fromLatin1(k.setting));
        db::Query q(&FDb);
        q.setSql(QStringLiteral("SELECT id, note FROM waiting"));
        q.open();
        ASSERT_FALSE(q.fetchedAll());
        ASSERT_TRUE(settlesAs(QStringLiteral("idle in transaction"))) << state().toStdString();
        EXPECT_EQ(tempBytes(), 0);
        EXPECT_TRUE(q.holdsBlock());
        // Said with the block asked for ahead, once the layer has taken it from the socket.
        EXPECT_TRUE(until([&] { return q.heldTables() == QStringList{schema() + QStringLiteral(".waiting")}; }))
            << q.heldTables().join(u',').toStdString();
        EXPECT_FALSE(q.givingUpRollsBack());
        EXPECT_TRUE(otherSession(QStringLiteral("TRUNCATE waiting"), QStringLiteral("200ms")).contains(QStringLiteral("lock timeout")));
        if (k.giveUp) {
            const int read = q.fetchedCount();
            q.giveUpRest();
            EXPECT_FALSE(q.holdsBlock());
            EXPECT_GE(q.fetchedCount(), read); // a block already here stays
            EXPECT_LT(q.fetchedCount(), n);
            try {
                q.fetchAll();
                ADD_FAILURE() << "the rest was given up";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.kind, db::Error::Kind::Cancelled);
            }
        } else {
            q.fetchAll();
            ASSERT_EQ(q.fetchedCount(), n);
            const auto [once, sum] = idsRead(q, int(n));
            EXPECT_EQ(once, n);
            EXPECT_EQ(sum, n * (n + 1) / 2);
            EXPECT_FALSE(q.holdsBlock());
        }
        EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
        EXPECT_TRUE(settlesAs(QStringLiteral("idle"))) << state().toStdString();
        EXPECT_EQ(otherSession(QStringLiteral("SELECT 1 FROM waiting LIMIT 0"), QStringLiteral("200ms")), QString());
        if (k.setting)
            FDb.execute(QStringLiteral("RESET temp_file_limit"));
    }
}

// A result whose cursor gives its last row with the block asked for ahead ends its block by
// itself while it waits: the session is idle and holds no lock, and the rows are all there.
// A later row that fails on the server is said by the read that reaches its block, after the
// rows of the blocks before it; the block ends.
TEST_F(DbWaitingResult, AResultWhoseLastRowsCameAheadHoldsNothingAndALaterErrorIsSaid)
{
    FDb.execute(QStringLiteral("CREATE TABLE short_rows AS SELECT g AS id FROM generate_series(1, 3000) g"));
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT id FROM short_rows"));
    q.open();
    EXPECT_EQ(q.fetchedCount(), 1000);
    EXPECT_TRUE(settlesAs(QStringLiteral("idle"))) << state().toStdString();
    EXPECT_FALSE(q.holdsBlock());
    EXPECT_EQ(otherSession(QStringLiteral("TRUNCATE short_rows"), QStringLiteral("200ms")), QString());
    q.fetchAll();
    EXPECT_EQ(q.fetchedCount(), 3000);
    EXPECT_EQ(idsRead(q, 3000).first, 3000);

    db::Query e(&FDb);
    e.setFetchRows(100);
    e.setSql(QStringLiteral("SELECT 100 / (3000 - g) FROM generate_series(1, 5000) g"));
    e.open();
    EXPECT_TRUE(settlesAs(QStringLiteral("idle in transaction"))) << state().toStdString();
    bool raised = false;
    try {
        e.fetchAll();
    } catch (const db::Error &x) {
        raised = true;
        EXPECT_EQ(x.kind, db::Error::Kind::ResultLost);
        EXPECT_TRUE(x.message.contains(QStringLiteral("division by zero"))) << x.message.toStdString();
    }
    EXPECT_TRUE(raised);
    // The blocks before the one that failed (a failed FETCH brings none of its rows).
    EXPECT_EQ(e.raw(e.fetchedCount() - 1, 0), QByteArrayView("0"));
    EXPECT_GE(e.fetchedCount(), 500);
    EXPECT_LT(e.fetchedCount(), 3000);
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
    EXPECT_TRUE(settlesAs(QStringLiteral("idle"))) << state().toStdString();
}

// Anything else of the caller that cannot run inside the layer's block (a change, a SET, a
// BEGIN) reads the block's results to their end first: a change committed at once as with
// automatic commit, every row of the waiting result once, nothing left open. The program's own
// reads (a small catalog look-up, another result, a description) run inside the block and read
// nothing of the waiting result.
TEST_F(DbWaitingResult, AnotherStatementReadsTheWaitingResultsToTheirEndFirstAndReadsJoinTheBlock)
{
    FDb.execute(QStringLiteral("CREATE TABLE rest_first AS SELECT g AS id FROM generate_series(1, 100000) g"));
    FDb.execute(QStringLiteral("CREATE TABLE small_one AS SELECT g AS id FROM generate_series(1, 10) g"));
    FDb.execute(QStringLiteral("CREATE TABLE writes (n int)"));
    const char *ends[] = {"INSERT INTO writes VALUES (1)", "SET work_mem = '8MB'", "BEGIN"};
    for (const char *end : ends) {
        SCOPED_TRACE(end);
        db::Query q(&FDb);
        q.setSql(QStringLiteral("SELECT id FROM rest_first"));
        q.open();
        ASSERT_TRUE(settlesAs(QStringLiteral("idle in transaction")));
        const int before = q.fetchedCount();
        // Reads of the program's own: inside the block.
        db::Query look(&FDb);
        look.setSmallResult(true);
        look.setSql(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class"));
        look.open();
        db::Query other(&FDb);
        other.setSql(QStringLiteral("SELECT id FROM small_one"));
        other.open();
        EXPECT_EQ(other.recordCount(), 10);
        db::Query described(&FDb);
        described.setSql(QStringLiteral("SELECT id FROM small_one WHERE id = :n"));
        EXPECT_EQ(described.describe().columns.size(), 1u);
        EXPECT_EQ(q.fetchedCount(), before);
        EXPECT_TRUE(q.holdsBlock());
        EXPECT_EQ(q.heldTables(), (QStringList{schema() + QStringLiteral(".rest_first"), schema() + QStringLiteral(".small_one")}));
        // The caller's own: the result is read first.
        FDb.execute(QString::fromLatin1(end));
        EXPECT_EQ(q.fetchedCount(), 100000);
        EXPECT_EQ(idsRead(q, 100000).first, 100000);
        EXPECT_FALSE(q.holdsBlock());
        if (QByteArray(end) == "BEGIN") {
            EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
            FDb.rollback();
        }
        EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
        EXPECT_EQ(state(), QStringLiteral("idle"));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.writes").arg(schema())), QStringLiteral("1"));
}

// A statement of the user's that calls a routine may change data: it never shares the layer's
// block, given up before its end its block is rolled back (nothing of its effect is stored),
// read to its end its block commits, and a result opened beside it first reads it to its end.
TEST_F(DbWaitingResult, AStatementThatMayChangeDataIsReadToItsEndOrRolledBack)
{
    FDb.execute(QStringLiteral("CREATE TABLE touched (n int)"));
    FDb.execute(QStringLiteral("CREATE FUNCTION touch(n int) RETURNS int LANGUAGE sql AS 'INSERT INTO touched VALUES (n) RETURNING n'"));
    const QString statement = QStringLiteral("SELECT touch(g) FROM generate_series(1, 20000) g");
    auto count = [&] { return scalar(QStringLiteral("SELECT count(*) FROM %1.touched").arg(schema())).toInt(); };
    {
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(statement);
        q.open();
        ASSERT_TRUE(settlesAs(QStringLiteral("idle in transaction")));
        EXPECT_TRUE(q.givingUpRollsBack());
        q.giveUpRest();
        EXPECT_EQ(count(), 0);
        EXPECT_TRUE(settlesAs(QStringLiteral("idle")));
    }
    {
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(statement);
        q.open();
        q.close();
        EXPECT_EQ(count(), 0) << "closed before its end";
    }
    {
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(statement);
        q.open();
        ASSERT_TRUE(settlesAs(QStringLiteral("idle in transaction")));
        db::Query beside(&FDb);
        beside.setSql(QStringLiteral("SELECT 1"));
        beside.open();
        EXPECT_TRUE(q.fetchedAll()) << "read to its end before another result";
        EXPECT_EQ(count(), 20000);
    }
    {
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(statement);
        q.open();
        q.fetchAll();
        EXPECT_EQ(q.fetchedCount(), 20000);
        EXPECT_EQ(count(), 40000);
    }
    EXPECT_TRUE(settlesAs(QStringLiteral("idle")));
}

// Two results in the layer's block: the one closed first closes its cursor alone, the block
// stays for the other; the last one closed ends it. Nothing is left open, no cursor, no block.
TEST_F(DbWaitingResult, TheLastResultOfTheBlockEndsItWhicheverCloses)
{
    FDb.execute(QStringLiteral("CREATE TABLE first_one AS SELECT g AS id FROM generate_series(1, 50000) g"));
    FDb.execute(QStringLiteral("CREATE TABLE second_one AS SELECT g AS id FROM generate_series(1, 50000) g"));
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst);
        auto a = std::make_unique<db::Query>(&FDb), b = std::make_unique<db::Query>(&FDb);
        a->setSql(QStringLiteral("SELECT id FROM first_one"));
        a->open();
        b->setSql(QStringLiteral("SELECT id FROM second_one"));
        b->open();
        ASSERT_TRUE(settlesAs(QStringLiteral("idle in transaction")));
        EXPECT_TRUE(a->holdsBlock());
        EXPECT_TRUE(b->holdsBlock());
        (firstClosesFirst ? a : b).reset();
        db::Query &left = firstClosesFirst ? *b : *a;
        EXPECT_TRUE(left.holdsBlock());
        EXPECT_EQ(state(), QStringLiteral("idle in transaction"));
        left.fetchAll();
        EXPECT_EQ(left.fetchedCount(), 50000);
        EXPECT_EQ(idsRead(left, 50000).first, 50000);
        EXPECT_TRUE(settlesAs(QStringLiteral("idle")));
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pg_cursors WHERE statement NOT LIKE '%pg_cursors%'")),
                  QStringLiteral("0"));
    }
}

// Esc while a call waits for another result's block asked for ahead (taken before the call
// sends anything) stops the call, not that block: the call sends nothing and says why; the
// block comes, and the result reads on, every row once.
TEST_F(DbWaitingResult, EscWhileWaitingForAnotherResultsBlockStopsTheCallAlone)
{
    FDb.execute(QStringLiteral("CREATE TABLE marks (n int)"));
    struct Escape : db::CallWaiter {
        void waiting(db::Connection &c) override
        {
            if (!pressed) {
                pressed = true;
                c.cancel();
            }
        }
        bool pressed = false;
    } escape;
    db::Query slow(&FDb);
    slow.setFetchRows(50);
    // The block asked for ahead (200 rows) takes about a second.
    slow.setSql(QStringLiteral("SELECT g, pg_sleep(0.005) FROM generate_series(1, 1000) g"));
    slow.open();
    ASSERT_TRUE(FDb.isConnected());
    db::CallWaiter *was = db::setCallWaiter(&escape);
    bool stopped = false;
    try {
        FDb.execute(QStringLiteral("INSERT INTO marks VALUES (1)"));
    } catch (const db::Error &e) {
        stopped = e.kind == db::Error::Kind::Cancelled;
        EXPECT_TRUE(e.message.contains(QStringLiteral("サーバーに送っていません"))) << e.message.toStdString();
    }
    db::setCallWaiter(was);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(escape.pressed);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.marks").arg(schema())), QStringLiteral("0"));
    slow.fetchAll();
    EXPECT_EQ(slow.fetchedCount(), 1000);
    EXPECT_EQ(idsRead(slow, 1000).first, 1000);
}

TEST_F(DbDataSet, AnErrorInALaterBlockIsRaised)
{
    // Even a handler that clears every error cannot turn a failed fetch into an end.
    FDb.setOnError([](std::optional<db::Error> &e) { e.reset(); });
    db::Query q(&FDb);
    q.setFetchRows(10);
    q.setSql(QStringLiteral("SELECT 100 / (50 - g) FROM generate_series(1, 100) g"));
    q.open();
    EXPECT_EQ(q.fetchedCount(), 10);
    try {
        q.fetchAll();
        ADD_FAILURE() << "division by zero in row 50 went unnoticed";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message.contains(QLatin1String("division by zero"))) << e.message.toStdString();
    }
    EXPECT_FALSE(q.fetchedAll());
    EXPECT_EQ(value(QStringLiteral("SELECT 1")), QStringLiteral("1"));
    EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
}

TEST_F(DbDataSet, ObserversCanBeSuspended)
{
    db::Query q(&FDb);
    QSignalSpy opened(&q, &db::DataSet::afterOpen), closed(&q, &db::DataSet::afterClose),
        moved(&q, &db::DataSet::recordChanged), data(&q, &db::DataSet::dataChanged);
    q.setFetchRows(5);
    q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 20) g"));
    q.open();
    EXPECT_EQ(opened.count(), 1);
    q.next();
    EXPECT_EQ(moved.count(), 1);
    q.disableControls();
    q.disableControls();
    for (int i = 0; i < 10; ++i)
        q.next();
    q.enableControls();
    EXPECT_TRUE(q.controlsDisabled());
    EXPECT_EQ(moved.count(), 1);
    const int before = data.count();
    q.enableControls();
    EXPECT_FALSE(q.controlsDisabled());
    EXPECT_EQ(data.count(), before + 1);
    EXPECT_EQ(moved.count(), 1);
    q.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(q.isActive());
}

} // namespace

namespace {

TEST_F(DbDataSet, ClosingWhileTheNextBlockIsOnItsWay)
{
    // After each block the next one is asked for ahead; closing the result or the
    // connection meanwhile leaves nothing behind and nothing dangling.
    for (const bool closeConnection : {false, true}) {
        db::Query q(&FDb);
        q.setFetchRows(10);
        q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 100000) g"));
        q.open();
        q.setRecNo(15); // the second block is read, the third is on its way
        if (closeConnection) {
            FDb.close();
            EXPECT_FALSE(FDb.isConnected());
            EXPECT_THROW(q.recordCount(), db::Error);
            EXPECT_EQ(q.field(0).asInteger(), 15);
            dbtest::openConnection(FDb, schema());
        } else {
            q.close();
            EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pg_cursors WHERE statement NOT LIKE '%pg_cursors%'")),
                      QStringLiteral("0"));
            EXPECT_EQ(FDb.transactionState(), db::TransactionState::Idle);
        }
    }
}

TEST(FreeAside, RunsOffTheCallingThreadInTheOrderHandedOver)
{
    std::vector<int> order; // written by the freeing thread only, read after the wait
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        db::detail::FreeAside([&order, &threads, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    db::detail::WaitFreedAside();
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    for (const std::thread::id &t : threads)
        EXPECT_NE(t, std::this_thread::get_id());
}

TEST_F(DbDataSet, ALargeResultIsFreedAsideAndTheNextResultIsWhole)
{
    // Closing, re-running and destroying a data set over a large result hand its blocks to
    // the freeing thread; a small one is freed in place. Every result read afterwards on the
    // same data set is whole and in order, and an error in a later block still raises.
    const auto handed = [] { return db::detail::FreedAsideCount(); };
    auto readAll = [](db::Query &q, int rows) {
        q.open();
        q.fetchAll();
        ASSERT_EQ(q.fetchedCount(), rows);
        long long sum = 0;
        bool inOrder = true;
        for (int r = 0; r < rows; r += 997) {
            q.setRecNo(r + 1);
            inOrder = inOrder && q.field(0).asInteger() == r + 1;
        }
        for (q.first(); !q.eof(); q.next())
            sum += q.field(0).asInteger();
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(sum, (long long)rows * (rows + 1) / 2);
    };
    const QString big = QStringLiteral("SELECT g, md5(g::text) AS h FROM generate_series(1, 70000) g");
    db::Query q(&FDb);
    q.setSql(big);
    readAll(q, 70000);

    unsigned long long before = handed();
    q.close(); // close
    EXPECT_EQ(handed(), before + 1);
    q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 1000) g"));
    readAll(q, 1000);
    before = handed();
    q.close(); // a small result
    EXPECT_EQ(handed(), before);

    q.setSql(big);
    readAll(q, 70000);
    before = handed();
    q.setSql(QStringLiteral("SELECT g FROM generate_series(1, 70001) g"));
    readAll(q, 70001); // opened again over the large one
    EXPECT_EQ(handed(), before + 1);
    q.setSql(QStringLiteral("SELECT g, (100 / (69000 - g)) AS d FROM generate_series(1, 70000) g"));
    q.setFetchRows(1000);
    q.open();
    EXPECT_THROW(q.fetchAll(), db::Error);

    {
        db::Query other(&FDb);
        other.setSql(big);
        readAll(other, 70000);
        before = handed();
    } // destroyed
    EXPECT_EQ(handed(), before + 1);
    db::detail::WaitFreedAside();
    EXPECT_EQ(value(QStringLiteral("SELECT 1")), QStringLiteral("1"));
}

// The beginning of a long value is its first characters, decoded from the bytes they need
// alone: in UTF-8 and SJIS (characters of several bytes cut at the end), a character outside
// the basic plane never split, bytea in both output forms, a value at the bound whole, NULL
// empty, and the record being changed read from what was typed.
TEST_F(DbDataSet, TheBeginningOfALongValueIsItsFirstCharactersDecodedAlone)
{
    struct Case {
        const char *what;
        const char *encoding;
        const char *byteaOutput;
        const char *value; // SQL expression
        int chars;         // the beginning asked for
        bool more;
    };
    const Case cases[] = {
        {"UTF-8, three bytes a character", "UTF8", "hex", "repeat('日本語', 3000)", 1000, true},
        {"SJIS, two bytes a character", "SJIS", "hex", "repeat('日本語a', 3000)", 999, true},
        {"outside the basic plane", "UTF8", "hex", "repeat(U&'\\+01D11E', 3000)", 1001, true},
        {"bytea, hex", "UTF8", "hex", "decode(repeat('00ff7f', 5000), 'hex')", 1000, true},
        {"bytea, escape", "UTF8", "escape", "decode(repeat('00ff7f', 5000), 'hex')", 1000, true},
        {"at the bound", "UTF8", "hex", "repeat('x', 4008)", 1000, true},
        {"short", "UTF8", "hex", "repeat('€', 999)", 1000, false},
        {"NULL", "UTF8", "hex", "NULL::text", 1000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO '%1'; SET bytea_output = '%2'")
                        .arg(QLatin1String(c.encoding), QLatin1String(c.byteaOutput)));
        db::Query q(&FDb);
        q.setSql(QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(c.value)));
        q.open();
        const QString whole = q.displayText(0, 0);
        bool more = !c.more;
        const QString begun = q.displayBeginning(0, 0, c.chars, &more);
        EXPECT_EQ(more, c.more);
        EXPECT_TRUE(whole.startsWith(begun));
        if (c.more) {
            // A character of two UTF-16 units is never cut in half.
            const qsizetype n = whole.at(c.chars - 1).isHighSurrogate() ? c.chars - 1 : c.chars;
            EXPECT_EQ(begun.size(), n);
            EXPECT_FALSE(begun.contains(QChar(QChar::ReplacementCharacter)));
        } else {
            EXPECT_EQ(begun, whole);
        }
        q.close();
    }
    FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO 'UTF8'; RESET bytea_output"));

    // The record being changed: its typed value.
    FDb.execute(QStringLiteral("CREATE TABLE long_values (id int PRIMARY KEY, v text); INSERT INTO long_values VALUES (1, 'short')"));
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT id, v FROM long_values"));
    q.open();
    q.edit();
    const QString typed = QString(5000, QChar(u'ä'));
    q.field(1).setAsString(typed);
    bool more = false;
    EXPECT_EQ(q.displayBeginning(0, 1, 1000, &more), typed.left(1000));
    EXPECT_TRUE(more);
    q.cancel();
    EXPECT_EQ(q.displayBeginning(0, 1, 1000, &more), QStringLiteral("short"));
    EXPECT_FALSE(more);
}

} // namespace

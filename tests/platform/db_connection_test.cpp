// Connecting, parameters, version, notices, encodings, lost backends, cancel and COPY.
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db_fixture.h"
#include "support/scoped_env.h"

#include "support/fake_server.h"
#include "support/private_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using dbtest::DbTest;

TEST_F(DbTest, ConnectsAndReportsVersionPidAndApplicationName)
{
    ASSERT_TRUE(FDb.isConnected());
    const int v = FDb.serverVersion();
    EXPECT_EQ(QString::number(v), scalar(QStringLiteral("SHOW server_version_num")));
    // From server 10 on the version has two parts: 15.4 is 150400, never 999999.
    EXPECT_EQ(FDb.dbVer(), (v / 10000) * 10000 + (v % 10000) * 100);
    EXPECT_EQ(QString::number(FDb.backendPid()), value(QStringLiteral("SELECT pg_backend_pid()")));
    EXPECT_EQ(value(QStringLiteral("SELECT current_setting('application_name')")), QStringLiteral("vantor-dbtest"));
    EXPECT_EQ(FDb.param(QStringLiteral("User_Name")), testdb::params().user);
    FDb.close();
    EXPECT_FALSE(FDb.isConnected());
    EXPECT_EQ(FDb.serverVersion(), 0);
}

TEST(DbConnection, ParameterValuesAreNeverReadAsConnectionText)
{
    // A value that would add keywords if it were spliced into a conninfo string.
    struct Case { const char *param; const char *value; const char *expected; };
    const Case cases[] = {
        {"Database", "nosuchdb host=203.0.113.1", "nosuchdb host=203.0.113.1"},
        {"Password", "wrong' user='postgres", "password authentication failed"},
    };
    for (const Case &c : cases) {
        db::Connection conn;
        dbtest::setSandboxParams(conn);
        conn.setParam(QString::fromLatin1(c.param), QString::fromLatin1(c.value));
        try {
            conn.open();
            ADD_FAILURE() << c.param << ": connected";
        } catch (const db::Error &e) {
            EXPECT_TRUE(e.message.contains(QString::fromLatin1(c.expected))) << e.message.toStdString();
            EXPECT_FALSE(e.message.startsWith(QLatin1String("[")));
        }
        EXPECT_FALSE(conn.isConnected());
    }
}

TEST_F(DbTest, NoticesAreCollectedNotRaised)
{
    ASSERT_NO_THROW(FDb.execute(QStringLiteral("DO $$BEGIN RAISE NOTICE 'first'; RAISE WARNING 'second'; END$$")));
    const QStringList n = FDb.takeNotices();
    EXPECT_EQ(n, (QStringList{QStringLiteral("NOTICE: first"), QStringLiteral("WARNING: second")}));
    EXPECT_TRUE(FDb.notices().isEmpty());
}

TEST_F(DbTest, ClientEncodingSwitchKeepsJapaneseTextIntact)
{
    const QString ja = QStringLiteral("社員テーブル（ｶﾅ）～①");
    const QString eucSafe = QStringLiteral("社員テーブル");
    FDb.execute(QStringLiteral("CREATE TABLE enc (id int, t text)"));
    struct Case { const char *encoding; QString text; };
    const Case cases[] = {{"SJIS", ja}, {"EUC_JP", eucSafe}, {"UTF8", ja}};
    int id = 0;
    for (const Case &c : cases) {
        ++id;
        db::Query set(&FDb);
        set.setSql(QStringLiteral("SET CLIENT_ENCODING TO '%1'").arg(QLatin1String(c.encoding)));
        set.execute();
        EXPECT_EQ(FDb.clientEncoding(), QLatin1String(c.encoding));
        db::Query ins(&FDb);
        ins.setSql(QStringLiteral("INSERT INTO enc VALUES (:id, :t || '・' || 'ア')"));
        ins.paramByName(QStringLiteral("id")).setAsInteger(id);
        ins.paramByName(QStringLiteral("t")).setAsString(c.text);
        ins.execute();
        db::Query sel(&FDb);
        sel.setSql(QStringLiteral("SELECT t, '全角' AS \"列名\" FROM enc WHERE id = :id"));
        sel.param(0).setAsInteger(id);
        sel.open();
        ASSERT_EQ(sel.recordCount(), 1);
        EXPECT_EQ(sel.field(0).asString(), c.text + QStringLiteral("・ア")) << c.encoding;
        EXPECT_EQ(sel.fieldByName(QStringLiteral("列名")).text(), QStringLiteral("全角")) << c.encoding;
    }
    // A result read across a switch: each block is decoded in the encoding it came in.
    FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO 'SJIS'"));
    db::Query across(&FDb);
    across.setFetchRows(2);
    across.setSql(QStringLiteral("SELECT g, '社員' || g AS t FROM generate_series(1, 9) g"));
    across.open();
    FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO 'UTF8'"));
    int n = 0;
    for (; !across.eof(); across.next()) {
        ++n;
        EXPECT_EQ(across.field(1).asString(), QStringLiteral("社員%1").arg(n));
    }
    EXPECT_EQ(n, 9);
    EXPECT_EQ(across.valueString(0, 1), QStringLiteral("社員1"));
    EXPECT_EQ(across.displayText(8, 1), QStringLiteral("社員9"));

    // Stored correctly: the server, in UTF-8, sees the same characters.
    FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO 'UTF8'"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT t FROM %1.enc WHERE id = 1").arg(schema())), ja + QStringLiteral("・ア"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT t FROM %1.enc WHERE id = 2").arg(schema())), eucSafe + QStringLiteral("・ア"));
}

TEST_F(DbTest, TextThatTheEncodingCannotHoldOrAZeroByteIsRefusedBeforeSending)
{
    FDb.execute(QStringLiteral("CREATE TABLE z (t text)"));
    struct Case { const char *encoding; QString text; };
    const Case cases[] = {
        {"UTF8", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"SJIS", QStringLiteral("한국어")}, // Hangul has no place in Shift_JIS
    };
    for (const Case &c : cases) {
        FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO '%1'").arg(QLatin1String(c.encoding)));
        db::Query q(&FDb);
        q.setSql(QStringLiteral("INSERT INTO z VALUES (:t)"));
        q.param(0).setAsString(c.text);
        try {
            q.execute();
            ADD_FAILURE() << c.encoding << ": accepted";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Refused);
            EXPECT_FALSE(db::errorIsFiltered(e.message));
        }
    }
    FDb.execute(QStringLiteral("SET CLIENT_ENCODING TO 'UTF8'"));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM z")), QStringLiteral("0"));
}

const QString kLostText = QStringLiteral("データベースとの接続が切断されています。再接続してください。");

TEST_F(DbTest, TerminatedBackendGivesAClearErrorOnTheNextCall)
{
    db::Query big(&FDb);
    big.setFetchRows(100);
    big.setSql(QStringLiteral("SELECT g FROM generate_series(1, 1000) g"));
    big.open();
    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(FDb.backendPid()));
    try {
        FDb.execute(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "no error after the backend was terminated";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost) << e.message.toStdString();
        EXPECT_TRUE(e.message.startsWith(kLostText + QLatin1Char('\n'))) << e.message.toStdString();
    }
    EXPECT_FALSE(FDb.isConnected());
    EXPECT_THROW(FDb.execute(QStringLiteral("SELECT 1")), db::Error);
    EXPECT_THROW(FDb.startTransaction(), db::Error);
    // The open result keeps its rows but cannot pretend to be complete.
    EXPECT_EQ(big.fetchedCount(), 100);
    EXPECT_THROW(big.recordCount(), db::Error);
    EXPECT_FALSE(big.fetchedAll());
}

// Whichever call finds the connection lost, its message starts with the line every later
// call gives and keeps the server's own words on why the session ended.
TEST_F(DbTest, TheFirstCallAfterALostConnectionSaysSoAndKeepsTheServersWords)
{
    struct Route {
        const char *name;
        std::function<void(db::Connection &)> call;
        std::function<void(db::Connection &)> before; // on the live session
    };
    const Route routes[] = {
        {"execute", [](db::Connection &c) { c.execute(QStringLiteral("SELECT 1")); }, {}},
        {"query open",
         [](db::Connection &c) {
             db::Query q(&c);
             q.setSql(QStringLiteral("SELECT :N::int"));
             q.paramByName(QStringLiteral("N")).setAsString(QStringLiteral("1"));
             q.open();
         },
         {}},
        {"start transaction", [](db::Connection &c) { c.startTransaction(); }, {}},
        {"commit of an open block", [](db::Connection &c) { c.commit(); },
         [](db::Connection &c) { c.startTransaction(); }},
    };
    for (const Route &r : routes) {
        db::Connection c;
        dbtest::openConnection(c, schema());
        if (r.before)
            r.before(c);
        exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(c.backendPid()));
        QString first;
        try {
            r.call(c);
            ADD_FAILURE() << r.name << ": no error after the session was ended";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost) << r.name << ": " << e.message.toStdString();
            first = e.message;
        }
        EXPECT_TRUE(first.startsWith(kLostText + QLatin1Char('\n'))) << r.name << ": " << first.toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("terminating connection due to administrator command")))
            << r.name << ": " << first.toStdString();
        // Each of the words once (libpq repeats the result's words in the connection's message).
        for (const QString &once : {kLostText, QStringLiteral("terminating connection"), QStringLiteral("server closed")})
            EXPECT_LE(first.count(once), 1) << r.name << ": " << first.toStdString();
        // Every later call: the line alone.
        try {
            r.call(c);
            ADD_FAILURE() << r.name << ": the second call passed";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost) << r.name;
            EXPECT_EQ(e.message, kLostText) << r.name;
        }
    }
}

// The cancel's own state (57014, no time-out is set) shows the 20 s statement did not run out.
TEST_F(DbTest, CancelStopsARunningStatement)
{
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        FDb.cancel();
    });
    try {
        FDb.execute(QStringLiteral("SELECT pg_sleep(20)"));
        ADD_FAILURE() << "not cancelled";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.sqlState, QStringLiteral("57014")) << e.message.toStdString();
    }
    canceller.join();
    EXPECT_EQ(value(QStringLiteral("SELECT 1")), QStringLiteral("1"));
}

TEST_F(DbTest, CopyInAndOutWithProgress)
{
    FDb.execute(QStringLiteral("CREATE TABLE c (id int, name text)"));
    int chunk = 0;
    QList<qint64> progress;
    const qint64 loaded = FDb.copyIn(
        QStringLiteral("COPY c FROM STDIN"),
        [&](QByteArray &out) {
            ++chunk;
            out = FDb.encode(QStringLiteral("%1\t名前%1\n").arg(chunk));
            return chunk < 3;
        },
        [&](qint64 bytes) { progress.append(bytes); return true; });
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(progress.size(), 3);
    EXPECT_LT(progress.front(), progress.back());

    QStringList rows;
    const qint64 written = FDb.copyOut(QStringLiteral("COPY (SELECT * FROM c ORDER BY id) TO STDOUT"),
                                       [&](const char *data, int len) {
                                           rows.append(FDb.decode(data, len));
                                           return true;
                                       });
    EXPECT_EQ(written, 3);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1\t名前1\n"), QStringLiteral("2\t名前2\n"), QStringLiteral("3\t名前3\n")}));

    // A COPY in the other direction is refused and leaves the connection usable.
    EXPECT_THROW(FDb.copyIn(QStringLiteral("COPY c TO STDOUT"), [](QByteArray &) { return false; }), db::Error);
    EXPECT_THROW(FDb.copyOut(QStringLiteral("COPY c FROM STDIN"), [](const char *, int) { return true; }), db::Error);
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM c")), QStringLiteral("3"));
}

// The catalog generation moves on with every path by which this session may change the
// catalog, and with nothing else; the statement observer is left to its owner.
TEST_F(DbTest, CatalogGenerationMovesWithWhatMayChangeTheCatalog)
{
    QStringList observed;
    FDb.setStatementObserver([&](const QString &sql) { observed << sql; });
    db::Query q(&FDb);
    q.setParamCreation(false);
    auto query = [&](const QString &sql, bool open) {
        q.close();
        q.setSql(sql);
        if (open)
            q.open();
        else
            q.execute();
    };
    auto noRows = [](QByteArray &) { return false; };
    struct Case {
        const char *label;
        std::function<void()> run;
        bool moves;
    };
    const Case cases[] = {
        {"query open SELECT", [&] { query("SELECT 1", true); }, false},
        {"query execute CREATE", [&] { query("CREATE TABLE g (a int)", false); }, true},
        {"execute INSERT", [&] { FDb.execute("INSERT INTO g VALUES (1)"); }, false},
        {"execute SELECT; ALTER", [&] { FDb.execute("SELECT 1; ALTER TABLE g ADD b int"); }, true},
        {"COPY in", [&] { FDb.copyIn("COPY g FROM STDIN", noRows); }, false},
        {"startTransaction", [&] { FDb.startTransaction(); }, false},
        {"savepoint", [&] { FDb.startTransaction(); }, false},
        {"rollback() of the savepoint", [&] { FDb.rollback(); }, true},
        {"commit() of the block", [&] { FDb.commit(); }, false},
        {"statement in a failed block",
         [&] {
             FDb.setStatementSavepoints(false);
             FDb.execute("BEGIN");
             EXPECT_THROW(FDb.execute("SELECT 1 / 0"), db::Error);
             const quint64 before = FDb.catalogGeneration();
             EXPECT_THROW(FDb.execute("SELECT 1"), db::Error);
             EXPECT_GT(FDb.catalogGeneration(), before);
         },
         true},
        {"commit() of a failed block",
         [&] {
             EXPECT_THROW(FDb.commit(), db::Error);
             FDb.setStatementSavepoints(true);
         },
         true},
        {"rollback() of a block",
         [&] {
             FDb.startTransaction();
             FDb.rollback();
         },
         true},
        {"commit() the server refuses (a deferred key)",
         [&] {
             FDb.execute("CREATE TABLE dp (id int PRIMARY KEY)");
             FDb.execute("CREATE TABLE dc (p int REFERENCES dp DEFERRABLE INITIALLY DEFERRED)");
             FDb.startTransaction();
             FDb.execute("INSERT INTO dc VALUES (1)");
             const quint64 before = FDb.catalogGeneration();
             EXPECT_THROW(FDb.commit(), db::Error);
             EXPECT_FALSE(FDb.inTransaction());
             EXPECT_GT(FDb.catalogGeneration(), before);
         },
         true},
        {"rollback() outside a block", [&] { FDb.rollback(); }, false},
        {"the user's reload", [&] { FDb.markCatalogChanged(); }, true},
        {"close", [&] { FDb.close(); }, true},
        {"open", [&] { dbtest::openConnection(FDb, schema()); }, true},
    };
    for (const Case &c : cases) {
        const quint64 before = FDb.catalogGeneration();
        c.run();
        EXPECT_EQ(FDb.catalogGeneration() != before, c.moves) << c.label;
    }
    EXPECT_TRUE(observed.contains("CREATE TABLE g (a int)")) << "the observer still sees every statement";
}

TEST_F(DbTest, CatalogCachesGoWithTheSession)
{
    struct Kept : db::Connection::CatalogCache {
        int value = 0;
    };
    static const char key = 0, other = 0;
    auto kept = std::make_shared<Kept>();
    kept->value = 7;
    FDb.setCatalogCache(&key, kept);
    EXPECT_EQ(FDb.catalogCache(&key), kept);
    EXPECT_EQ(FDb.catalogCache(&other), nullptr);
    std::weak_ptr<Kept> watch = kept;
    // Closing lets go of the caches; one still in a caller's hands stays valid.
    FDb.close();
    EXPECT_EQ(FDb.catalogCache(&key), nullptr);
    EXPECT_EQ(kept->value, 7);
    kept.reset();
    EXPECT_TRUE(watch.expired());
    // Set while closed, dropped by opening; set while open, dropped by the destructor.
    FDb.setCatalogCache(&key, std::make_shared<Kept>());
    dbtest::openConnection(FDb, schema());
    EXPECT_EQ(FDb.catalogCache(&key), nullptr);
    auto second = std::make_shared<Kept>();
    watch = second;
    {
        db::Connection c;
        dbtest::openConnection(c);
        c.setCatalogCache(&key, std::move(second));
    }
    EXPECT_TRUE(watch.expired());
}

TEST_F(DbTest, FailedCopyIsAlwaysRaisedAndLeavesTheBlockUsable)
{
    FDb.execute(QStringLiteral("CREATE TABLE c (id int)"));
    FDb.startTransaction();
    FDb.execute(QStringLiteral("INSERT INTO c VALUES (100)"));
    struct Case { QByteArray data; db::Error::Kind kind; };
    const Case cases[] = {
        {QByteArray("1\n2\nx\n"), db::Error::Kind::Server},       // bad integer
        {QByteArray("1\n\0\n", 5), db::Error::Kind::Refused},     // zero byte in text data
    };
    for (const Case &c : cases) {
        try {
            FDb.copyIn(QStringLiteral("COPY c FROM STDIN"), [&](QByteArray &out) {
                out = c.data;
                return false;
            });
            ADD_FAILURE() << "load reported as success";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, c.kind) << e.message.toStdString();
        }
    }
    FDb.commit();
    EXPECT_EQ(value(QStringLiteral("SELECT string_agg(id::text, ',') FROM c")), QStringLiteral("100"));
}

// A COPY inside a block goes under the statement's savepoint only where the session's
// statements do. With statement savepoints (the connection window's session) a failing COPY
// undoes itself alone and the block can still be stored, and COPY … FREEZE after the block's
// TRUNCATE is refused (the savepoint is a subtransaction of its own). Without them (a script's
// session, which runs as psql) the failure fails the block, whose COMMIT stores nothing, and
// the FREEZE load is the block's own; a COPY out that fails on a row does the same. Before, copyIn and copyOut made the savepoint whatever the session's choice.
TEST_F(DbTest, ACopyInABlockRunsUnderASavepointOnlyWhereTheSessionsStatementsDo)
{
    FDb.execute(QStringLiteral("CREATE TABLE c (id int)"));
    auto load = [&](const QString &sql, const QByteArray &data) {
        FDb.copyIn(sql, [&](QByteArray &out) {
            out = data;
            return false;
        });
    };
    auto copyOut = [&] {
        FDb.copyOut(QStringLiteral("COPY (SELECT 1 / (g - 3) FROM generate_series(1, 5) g) TO STDOUT"),
                    [](const char *, int) { return true; });
    };
    auto rows = [&] { return scalar(QStringLiteral("SELECT coalesce(string_agg(id::text, ',' ORDER BY id), '') FROM %1.c").arg(schema())); };
    const struct {
        const char *what;
        bool savepoints;
        std::function<void()> inBlock; // throws where the COPY fails
        bool fails;
        QString stored; // the rows after the block's COMMIT
    } cases[] = {
        {"failing data, with savepoints", true, [&] { load(QStringLiteral("COPY c FROM STDIN"), "1\nx\n"); }, true,
         QStringLiteral("100")},
        {"failing data, without", false, [&] { load(QStringLiteral("COPY c FROM STDIN"), "1\nx\n"); }, true, QString()},
        {"FREEZE after TRUNCATE, with savepoints", true,
         [&] {
             FDb.execute(QStringLiteral("TRUNCATE c"));
             load(QStringLiteral("COPY c FROM STDIN WITH (FREEZE)"), "1\n2\n");
         },
         true, QString()},
        {"FREEZE after TRUNCATE, without", false,
         [&] {
             FDb.execute(QStringLiteral("TRUNCATE c"));
             load(QStringLiteral("COPY c FROM STDIN WITH (FREEZE)"), "1\n2\n");
         },
         false, QStringLiteral("1,2")},
        {"COPY out failing on a row, with savepoints", true, [&] { copyOut(); }, true, QStringLiteral("100")},
        {"COPY out failing on a row, without", false, [&] { copyOut(); }, true, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        exec(QStringLiteral("TRUNCATE %1.c").arg(schema()));
        FDb.setStatementSavepoints(c.savepoints);
        FDb.execute(QStringLiteral("BEGIN"));
        FDb.execute(QStringLiteral("INSERT INTO c VALUES (100)"));
        bool failed = false;
        try {
            c.inBlock();
        } catch (const db::Error &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(FDb.transactionState() == db::TransactionState::InFailedBlock, c.fails && !c.savepoints);
        if (FDb.transactionState() == db::TransactionState::InFailedBlock) {
            EXPECT_THROW(FDb.execute(QStringLiteral("COMMIT")), db::Error); // the server's ROLLBACK
        } else {
            FDb.execute(QStringLiteral("COMMIT"));
        }
        EXPECT_FALSE(FDb.inTransaction());
        EXPECT_EQ(rows(), c.stored);
    }
    FDb.setStatementSavepoints(true);
}

// A COPY with the client sent where no data can go with it (a query's execute(), as the windows
// that run the user's text send a statement) never leaves the session in the COPY: a COPY FROM
// STDIN is ended with an error, raised as a refusal, and stores nothing; a COPY TO STDOUT is read
// to its end. The block stands as the server holds it: what was written before stays
// uncommitted, and the next query runs in the same block. Before, the COPY FROM was reported as
// done while the server waited for data, and after a COPY TO the next query was taken for one
// outside any block: the layer's own BEGIN … COMMIT around its cursor committed the user's rows.
TEST_F(DbTest, ACopyWithTheClientOutsideCopyInAndOutEndsAtOnceAndLeavesTheBlockAsTheServerHoldsIt)
{
    FDb.execute(QStringLiteral("CREATE TABLE c (id int)"));
    const QString others = QStringLiteral("SELECT count(*) FROM %1.c").arg(schema());
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "in a block" : "outside a block");
        exec(QStringLiteral("TRUNCATE %1.c").arg(schema()));
        if (block)
            FDb.startTransaction();
        runOneCommand(FDb, QStringLiteral("INSERT INTO c VALUES (1)"));
        try {
            runOneCommand(FDb, QStringLiteral("COPY c FROM STDIN"));
            ADD_FAILURE() << "a COPY without its data passed";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Refused) << e.message.toStdString();
            EXPECT_TRUE(e.message.contains(QStringLiteral("COPY を取り消しました"))) << e.message.toStdString();
        }
        EXPECT_EQ(FDb.transactionState(), block ? db::TransactionState::InBlock : db::TransactionState::Idle);
        EXPECT_NO_THROW(runOneCommand(FDb, QStringLiteral("COPY c TO STDOUT")));
        EXPECT_EQ(FDb.transactionState(), block ? db::TransactionState::InBlock : db::TransactionState::Idle);
        EXPECT_EQ(FDb.inTransaction(), block);
        // A query behind a cursor, then another session's look: the row is not committed.
        EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM c")), QStringLiteral("1"));
        EXPECT_EQ(scalar(others), block ? QStringLiteral("0") : QStringLiteral("1"));
        if (block) {
            FDb.commit();
            EXPECT_EQ(scalar(others), QStringLiteral("1"));
        }
    }
}

// A lost session's report says that uncommitted changes were lost when the block wrote, also
// where no tag says so: rows loaded by COPY (whose closing tag came after the COPY's start), a
// WITH whose part changes data under the tag of its SELECT; and that they may have been lost
// after the user's SELECT of a routine, which may write. A block that only read says neither.
TEST_F(DbTest, ALostBlockSaysItsChangesWereLostWhenItWroteOrMayHaveWritten)
{
    exec(QStringLiteral("CREATE TABLE %1.w (id int, v text)").arg(schema()));
    exec(QStringLiteral("INSERT INTO %1.w VALUES (1, 'one')").arg(schema()));
    exec(QStringLiteral("CREATE FUNCTION %1.bump() RETURNS int LANGUAGE sql AS "
                        "'UPDATE %1.w SET v = ''uno'' RETURNING id'")
             .arg(schema()));
    const QString lost = QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。"
                                        "コミットされていない変更は保存されていません。");
    const QString mayBeLost = QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。"
                                             "コミットされていない変更があった場合、その変更は保存されていません。");
    struct Case {
        const char *what;
        std::function<void(db::Connection &)> work;
        QString line; // empty: neither line
    };
    // A query the user typed, opened as the SQL window opens it.
    auto typed = [](const char *sql) {
        return [sql](db::Connection &c) {
            db::Query q(&c);
            q.setSingleStatement(true);
            q.setSql(QString::fromUtf8(sql));
            q.open();
        };
    };
    const Case cases[] = {
        {"rows loaded by COPY",
         [](db::Connection &c) {
             c.copyIn(QStringLiteral("COPY w FROM STDIN"), [](QByteArray &out) {
                 out = "2\ttwo\n";
                 return false;
             });
         },
         lost},
        {"a WITH that updates under a SELECT", typed("WITH u AS (UPDATE w SET v = 'uno' RETURNING id) SELECT * FROM u"), lost},
        {"the user's SELECT of a routine", typed("SELECT bump()"), mayBeLost},
        {"the user's SELECT of rows and a count",
         typed("SELECT count(*), max(id::numeric(10, 2)) FROM w WHERE id IN (1, 2)"), QString()},
    };
    for (const Case &c : cases) {
        db::Connection conn;
        dbtest::openConnection(conn, schema());
        conn.startTransaction();
        ASSERT_NO_THROW(c.work(conn)) << c.what;
        exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(conn.backendPid()));
        try {
            conn.execute(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << c.what << ": no error after the session was ended";
        } catch (const db::Error &e) {
            const QStringList lines = e.message.split(QLatin1Char('\n'));
            EXPECT_EQ(lines.contains(lost), c.line == lost) << c.what << ": " << e.message.toStdString();
            EXPECT_EQ(lines.contains(mayBeLost), c.line == mayBeLost) << c.what << ": " << e.message.toStdString();
        }
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(id || v, ',') FROM %1.w").arg(schema())), QStringLiteral("1one"));
}

} // namespace

// ---- connecting without blocking ----------------------------------------------------------

namespace {

using testsupport::ScopedEnv;

// A libpq service file of `text` in `dir`; its name, for PGSERVICEFILE.
QByteArray ServiceFile(const QTemporaryDir &dir, const char *text)
{
    const QString name = dir.filePath(QStringLiteral("pg_service.conf"));
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return name.toLocal8Bit();
}

// A waiter that counts its waits and can give up after a number of them.
class CountingWaiter : public db::ConnectWaiter {
public:
    int begins = 0, ends = 0, waits = 0, abandonAfter = -1;
    void begin() override { ++begins; }
    void end() override { ++ends; }
    Result wait(int socket, bool forWrite, int msecs) override
    {
        if (abandonAfter >= 0 && waits >= abandonAfter)
            return Result::Abandoned;
        ++waits;
        return db::pollSocket(socket, forWrite, std::min(msecs < 0 ? 100 : msecs, 100));
    }
};

} // namespace

TEST(DbConnect, SilentServerEndsWithTheTimeOutMessageAndNothingOpen)
{
    testdb::FakeServer silent(testdb::FakeServer::Mode::Silent);
    db::Connection c;
    c.setParam(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
    c.setParam(QStringLiteral("Port"), silent.port());
    c.setParam(QStringLiteral("User_Name"), QStringLiteral("nobody"));
    c.setParam(QStringLiteral("Database"), QStringLiteral("nothing"));
    c.setParam(QStringLiteral("LoginTimeout"), QStringLiteral("2"));
    ScopedEnv noEnv("PGCONNECT_TIMEOUT", QByteArray());
    CountingWaiter waiter;
    db::ConnectWaiter *old = db::setConnectWaiter(&waiter);
    QElapsedTimer t;
    t.start();
    try {
        c.open();
        ADD_FAILURE() << "connected to a server that never answers";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Client);
        EXPECT_TRUE(e.message.contains(QStringLiteral("2 秒以内に応答がなかった"))) << e.message.toStdString();
        EXPECT_TRUE(e.message.contains(silent.port())) << e.message.toStdString();
    }
    db::setConnectWaiter(old);
    EXPECT_GE(t.elapsed(), 1900);
    // The message names the parameter's 2 s; the default time-out never came into play.
    EXPECT_LT(t.elapsed(), db::kDefaultLoginTimeout * 1000);
    EXPECT_FALSE(c.isConnected());
    // The waiter saw the whole attempt, in short steps the caller's loop could use.
    EXPECT_EQ(waiter.begins, 1);
    EXPECT_EQ(waiter.ends, 1);
    EXPECT_GE(waiter.waits, 10);
}

TEST(DbConnect, AbandonedAttemptEndsAtOnceAndLeavesNothingOpen)
{
    testdb::FakeServer silent(testdb::FakeServer::Mode::Silent);
    // An attempt of open()'s own, and one begun ahead that open() waits for as for a socket
    // (giving up ends its thread with the open()).
    for (const bool ahead : {false, true}) {
        db::Connection c;
        c.setParam(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        c.setParam(QStringLiteral("Port"), silent.port());
        c.setParam(QStringLiteral("User_Name"), QStringLiteral("nobody"));
        c.setParam(QStringLiteral("LoginTimeout"), QStringLiteral("120"));
        if (ahead)
            c.connectAhead();
        CountingWaiter waiter;
        waiter.abandonAfter = 3;
        db::ConnectWaiter *old = db::setConnectWaiter(&waiter);
        QElapsedTimer t;
        t.start();
        try {
            c.open();
            ADD_FAILURE() << "connected";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Abandoned) << ahead;
        }
        db::setConnectWaiter(old);
        // Given up at the waiter's word: no further wait, and not the 120 s time-out.
        EXPECT_EQ(waiter.waits, waiter.abandonAfter) << ahead;
        EXPECT_LT(t.elapsed(), 120000) << ahead;
        EXPECT_FALSE(c.isConnected()) << ahead;
        EXPECT_EQ(waiter.begins, 1) << ahead;
        EXPECT_EQ(waiter.ends, 1) << ahead;
    }
}

TEST(DbConnect, FailuresComeWithinTheTimeOutWithTheirOwnMessage)
{
    testdb::FakeServer hangUp(testdb::FakeServer::Mode::HangUp);
    const testdb::Params &p = testdb::params();
    struct Case { const char *what; QString host, port, password; QString expected; };
    const Case cases[] = {
        {"refused port", QStringLiteral("127.0.0.1"), QStringLiteral("1"), p.password, QStringLiteral("refused")},
        {"unknown host", QStringLiteral("no-such-host.invalid"), p.port, p.password, QStringLiteral("no-such-host.invalid")},
        {"wrong password", p.host, p.port, QStringLiteral("wrong-password"), QStringLiteral("password")},
        {"server gone during the logon", QStringLiteral("127.0.0.1"), hangUp.port(), p.password, QStringLiteral("closed")},
    };
    for (const Case &k : cases) {
        db::Connection c;
        testdb::setLayerParams(c);
        c.setParam(QStringLiteral("Server"), k.host);
        c.setParam(QStringLiteral("Port"), k.port);
        c.setParam(QStringLiteral("Password"), k.password);
        c.setParam(QStringLiteral("LoginTimeout"), QStringLiteral("120"));
        QElapsedTimer t;
        t.start();
        try {
            c.open();
            ADD_FAILURE() << k.what << ": connected";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::Client) << k.what;
            EXPECT_TRUE(e.message.contains(k.expected)) << k.what << ": " << e.message.toStdString();
        }
        EXPECT_LT(t.elapsed(), 120000) << k.what; // not ended by the time-out
        EXPECT_FALSE(c.isConnected()) << k.what;
    }
}

TEST(DbConnect, TimeOutOfTheEnvironmentOrAServiceFileWinsOverTheParameter)
{
    QTemporaryDir dir;
    ScopedEnv file("PGSERVICEFILE", ServiceFile(dir, "[slow]\nconnect_timeout=7\n[plain]\napplication_name=x\n"));
    struct Case { QByteArray env, service; QString param; int used; };
    const Case cases[] = {
        {QByteArray(), QByteArray(), QString(), db::kDefaultLoginTimeout},
        {QByteArray(), QByteArray(), QStringLiteral("5"), 5},
        {QByteArray(), QByteArray(), QStringLiteral("0"), 0},
        {QByteArray("4"), QByteArray(), QStringLiteral("5"), 4},
        {QByteArray("1"), QByteArray(), QString(), 2}, // libpq's floor of two seconds
        {QByteArray(), QByteArray("slow"), QStringLiteral("5"), 7},
        {QByteArray(), QByteArray("plain"), QStringLiteral("5"), 5},
    };
    for (const Case &k : cases) {
        ScopedEnv env("PGCONNECT_TIMEOUT", k.env);
        ScopedEnv service("PGSERVICE", k.service);
        db::Connection c;
        dbtest::setSandboxParams(c);
        if (!k.param.isNull())
            c.setParam(QStringLiteral("LoginTimeout"), k.param);
        ASSERT_NO_THROW(c.open()) << k.env.constData() << "/" << k.service.constData();
        EXPECT_TRUE(c.isConnected());
        EXPECT_EQ(c.loginTimeoutUsed(), k.used) << k.env.constData() << "/" << k.service.constData();
    }
}

// ---- a list of hosts, walked as libpq walks it ------------------------------------------------

namespace {

// Where an attempt over a host list ended: the server reached (the host and port libpq names,
// the port the server says it listens on, whether it is a standby), or the failure's text.
struct Reached {
    bool connected = false;
    QString host, port, serverPort, standby, error;
};

std::ostream &operator<<(std::ostream &o, const Reached &r)
{
    if (!r.connected)
        return o << "failed: " << r.error.toStdString();
    return o << r.host.toStdString() << ":" << r.port.toStdString() << " (server port " << r.serverPort.toStdString()
             << ", standby " << r.standby.toStdString() << ")";
}

QString WithoutTrailingBlanks(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// The layer's open() with these hosts and ports and the sandbox's other values; the rest
// (target_session_attrs, connect_timeout) from the environment, as a user gives them.
Reached LayerReaches(const QString &hosts, const QString &ports, const QString &password)
{
    Reached r;
    db::Connection c;
    testdb::setLayerParams(c);
    c.setParam(QStringLiteral("Server"), hosts);
    c.setParam(QStringLiteral("Port"), ports);
    c.setParam(QStringLiteral("Password"), password);
    try {
        c.open();
    } catch (const db::Error &e) {
        r.error = e.message;
        return r;
    }
    r.connected = true;
    r.host = c.sessionHost();
    r.port = c.sessionPort();
    db::Query q(&c);
    q.setSql(QStringLiteral("SELECT inet_server_port()::text, pg_is_in_recovery()::text"));
    q.open();
    r.serverPort = q.field(0).asString();
    r.standby = q.field(1).asString();
    q.close();
    return r;
}

// libpq's own blocking connect with the same values: the judge.
Reached LibpqReaches(const QString &hosts, const QString &ports, const QString &password)
{
    const testdb::Params &p = testdb::params();
    const QByteArray h = hosts.toUtf8(), pt = ports.toUtf8(), u = p.user.toUtf8(), pw = password.toUtf8(),
                     d = p.database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char *vals[] = {h.constData(), pt.constData(), u.constData(), pw.constData(), d.constData(), nullptr};
    testdb::ConnPtr c(PQconnectdbParams(keys, vals, 0));
    Reached r;
    if (PQstatus(c.get()) != CONNECTION_OK) {
        r.error = WithoutTrailingBlanks(QString::fromUtf8(PQerrorMessage(c.get())));
        return r;
    }
    r.connected = true;
    r.host = QString::fromUtf8(PQhost(c.get()));
    r.port = QString::fromUtf8(PQport(c.get()));
    r.serverPort = testdb::scalar(c.get(), QStringLiteral("SELECT inet_server_port()::text"));
    r.standby = testdb::scalar(c.get(), QStringLiteral("SELECT pg_is_in_recovery()::text"));
    return r;
}

// Both at once (a host that never answers costs each its time-out): the layer's, libpq's.
std::pair<Reached, Reached> BothReach(const QString &hosts, const QString &ports, const QString &password)
{
    auto libpq = std::async(std::launch::async, LibpqReaches, hosts, ports, password);
    Reached layer = LayerReaches(hosts, ports, password);
    return {layer, libpq.get()};
}

// A primary (the sandbox) and its streaming standby, and the hosts that stand before them.
class HostListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const testdb::Params &p = testdb::params();
        ASSERT_EQ(p.host, QStringLiteral("127.0.0.1"));
        const QString trouble = Standby.StartStandby();
        ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
        ASSERT_TRUE(Silent.listening());
    }

    testdb::PrivateServer Standby;
    testdb::FakeServer Silent{testdb::FakeServer::Mode::Silent};
    testdb::FakeServer Refusing{testdb::FakeServer::Mode::RefusePassword};
    const QString Down = QString::number(testdb::PrivateServer::FreePort());
};

} // namespace

// Every target_session_attrs value over the primary and the standby in both orders, alone or
// behind a first host that is down (a refused port), silent (accepts and never answers) or
// refuses the password: the layer reaches the server libpq reaches, or fails as libpq fails
// (with libpq's words). Before, the layer tried the hosts one at a time: prefer-standby over
// "primary,standby" reached the primary (libpq: the standby), and a refused password moved on
// to the next host where libpq stops.
TEST_F(HostListTest, EveryTargetAndFirstHostReachesTheServerLibpqReaches)
{
    const testdb::Params &p = testdb::params();
    ScopedEnv timeout("PGCONNECT_TIMEOUT", QByteArray("2"));
    const char *const targets[] = {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"};
    struct First { const char *what; QString port; };
    const First firsts[] = {{"no host before", QString()},
                            {"down", Down},
                            {"silent", Silent.port()},
                            {"refuses the password", Refusing.port()}};
    for (const char *target : targets) {
        ScopedEnv attrs("PGTARGETSESSIONATTRS", QByteArray(target));
        struct Case { std::string what; bool standbyFirst; bool refused; std::future<std::pair<Reached, Reached>> ends; };
        std::vector<Case> cases;
        // The cases of one target run at once (the environment is the process's).
        for (const First &first : firsts)
            for (const bool standbyFirst : {false, true}) {
                QStringList ports;
                if (!first.port.isEmpty())
                    ports << first.port;
                ports << (standbyFirst ? Standby.Port() : p.port) << (standbyFirst ? p.port : Standby.Port());
                const QString hosts = QStringList(ports.size(), QStringLiteral("127.0.0.1")).join(u',');
                cases.push_back({std::string(target) + ", " + first.what + (standbyFirst ? ", standby first" : ", primary first"),
                                 standbyFirst, first.port == Refusing.port(),
                                 std::async(std::launch::async, BothReach, hosts, ports.join(u','), p.password)});
            }
        for (Case &k : cases) {
            SCOPED_TRACE(k.what);
            const auto [layer, libpq] = k.ends.get();
            // What libpq does, so that a judge gone wrong (no standby) cannot pass the case.
            const std::string t = target;
            const bool wantsStandby = t == "read-only" || t == "standby" || t == "prefer-standby";
            const bool wantsPrimary = t == "read-write" || t == "primary";
            ASSERT_EQ(libpq.connected, !k.refused) << libpq;
            if (libpq.connected) {
                EXPECT_EQ(libpq.standby, wantsStandby || (!wantsPrimary && k.standbyFirst) ? "true" : "false") << libpq;
            }
            EXPECT_EQ(layer.connected, libpq.connected) << "layer " << layer << "\nlibpq " << libpq;
            if (layer.connected && libpq.connected) {
                EXPECT_EQ(layer.serverPort, libpq.serverPort) << "layer " << layer << "\nlibpq " << libpq;
                EXPECT_EQ(layer.standby, libpq.standby);
                EXPECT_EQ(layer.host, libpq.host);
                EXPECT_EQ(layer.port, libpq.port);
            } else {
                EXPECT_EQ(layer.error, libpq.error);
            }
        }
    }
}

// A list whose walk needs libpq's second pass, or fails, with a host that never answers in
// it: the layer gives that host its whole time-out and goes on as libpq does after one, to
// the server libpq reaches; a walk that fails names every host, the silent one with the
// layer's time-out text.
TEST_F(HostListTest, AHostThatRunsOutOfTimeIsPassedAsLibpqPassesIt)
{
    const testdb::Params &p = testdb::params();
    ScopedEnv timeout("PGCONNECT_TIMEOUT", QByteArray("2"));
    const QString silent = QStringLiteral("127.0.0.1:") + Silent.port();
    struct Case { const char *target; QStringList ports; const char *reaches; };
    const Case cases[] = {
        // prefer-standby without a standby: no standby in the first pass, any server in the second.
        {"prefer-standby", {Silent.port(), p.port}, "primary"},
        {"prefer-standby", {p.port, Silent.port()}, "primary"},
        {"prefer-standby", {Down, Silent.port(), p.port}, "primary"},
        {"standby", {p.port, Silent.port(), Standby.Port()}, "standby"},
        {"read-write", {Silent.port(), Standby.Port(), Silent.port(), p.port}, "primary"},
        // No server of the kind asked for.
        {"standby", {Silent.port(), p.port}, nullptr},
        {"read-write", {Down, Silent.port(), Standby.Port()}, nullptr},
        {"any", {Silent.port()}, nullptr},
    };
    for (const Case &k : cases) {
        const QString ports = k.ports.join(u',');
        SCOPED_TRACE(std::string(k.target) + " " + ports.toStdString());
        ScopedEnv attrs("PGTARGETSESSIONATTRS", QByteArray(k.target));
        const QString hosts = QStringList(k.ports.size(), QStringLiteral("127.0.0.1")).join(u',');
        const auto [layer, libpq] = BothReach(hosts, ports, p.password);
        ASSERT_EQ(libpq.connected, k.reaches != nullptr) << libpq;
        EXPECT_EQ(layer.connected, libpq.connected) << "layer " << layer << "\nlibpq " << libpq;
        if (k.reaches) {
            EXPECT_EQ(libpq.standby, std::string(k.reaches) == "standby" ? "true" : "false");
            EXPECT_EQ(layer.serverPort, libpq.serverPort) << "layer " << layer << "\nlibpq " << libpq;
            EXPECT_EQ(layer.port, libpq.port);
            continue;
        }
        // libpq says "timeout expired" for the silent host; the layer says it in its own words,
        // once, and every other host as libpq does.
        EXPECT_EQ(layer.error.count(QStringLiteral("サーバー %1 から 2 秒以内に応答がなかったため").arg(silent)), 1)
            << layer.error.toStdString();
        for (const QString &port : k.ports) {
            if (port != Silent.port()) {
                EXPECT_TRUE(layer.error.contains(QStringLiteral("port %1 failed").arg(port))) << layer.error.toStdString();
            }
        }
    }
}

// ---- the session's output settings ------------------------------------------------------------

namespace {

// The session's settings of values and work_mem (a setting the user may give for other
// reasons) as the session holds them, read through the layer.
QString OutputSettings(db::Connection &c)
{
    db::Query q(&c);
    q.setSql(QStringLiteral("SELECT concat_ws(' | ', current_setting('DateStyle'), current_setting('IntervalStyle'), "
                            "current_setting('extra_float_digits'), current_setting('bytea_output'), "
                            "current_setting('work_mem'))"));
    q.open();
    return q.field(0).asString();
}

// How the session reads a typed date, timestamp and interval, written in forms no setting
// reads otherwise: the same statement through the layer and through psql in the same
// environment say the same.
const char *const kReadTyped =
    "SELECT concat_ws(' | ', to_char('01/02/03'::date, 'YYYY-MM-DD'), "
    "to_char('01.02.03 03:04'::timestamp, 'YYYY-MM-DD HH24:MI'), "
    "(SELECT concat_ws(' ', extract(year FROM i), extract(month FROM i), extract(day FROM i), extract(epoch FROM i)) "
    "FROM (SELECT '-1 2:03:04'::interval i) x))";

} // namespace

// Whatever the environment, a service file and a database's settings say, a session opens with
// ISO dates, floats with every digit and bytea in hex; the field order of DateStyle and
// IntervalStyle, which decide how typed values are read, are theirs, and so are the user's other
// options. A session that holds none of the layer's settings (a script's) keeps them all.
TEST(DbOutputSettings, ASessionWritesValuesInTheLayersFormsAndReadsTypedValuesAsTheUserSetIt)
{
    QTemporaryDir dir;
    ScopedEnv file("PGSERVICEFILE", ServiceFile(dir, "[floats]\noptions=-c extra_float_digits=-15 -c work_mem=6MB\n"));
    const QString own = testdb::uniqueName(QStringLiteral("vantor_settings"));
    {
        testdb::ConnPtr admin = testdb::connect(QStringLiteral("postgres"));
        testdb::exec(admin.get(), QStringLiteral("CREATE DATABASE %1").arg(own));
        for (const char *setting : {"DateStyle = 'SQL, DMY'", "IntervalStyle = sql_standard", "extra_float_digits = 0",
                                    "bytea_output = escape"})
            testdb::exec(admin.get(), QStringLiteral("ALTER DATABASE %1 SET %2").arg(own, QLatin1String(setting)));
    }
    struct Case {
        QByteArray dateStyle, options, service;
        bool database;  // logs on to the database of its own settings
        bool hold;      // the layer holds its settings
        const char *settings; // the session's, without work_mem
        QByteArray workMem;
    };
    const Case cases[] = {
        {QByteArray(), QByteArray(), QByteArray(), false, true, "ISO, MDY | postgres | 3 | hex", QByteArray()},
        {"SQL, DMY", QByteArray(), QByteArray(), false, true, "ISO, DMY | postgres | 3 | hex", QByteArray()},
        {"German", "-c extra_float_digits=0 -c IntervalStyle=sql_standard -c bytea_output=escape -c work_mem=5MB",
         QByteArray(), false, true, "ISO, DMY | sql_standard | 3 | hex", "5MB"},
        {"Postgres, YMD", "-c DateStyle=SQL -c IntervalStyle=iso_8601", QByteArray(), false, true,
         "ISO, YMD | iso_8601 | 3 | hex", QByteArray()},
        {QByteArray(), "-c DateStyle=SQL,YMD -c IntervalStyle=postgres_verbose", QByteArray(), false, true,
         "ISO, YMD | postgres_verbose | 3 | hex", QByteArray()},
        {QByteArray(), QByteArray(), "floats", false, true, "ISO, MDY | postgres | 3 | hex", "6MB"},
        {QByteArray(), QByteArray(), QByteArray(), true, true, "ISO, DMY | sql_standard | 3 | hex", QByteArray()},
        {"German", "-c extra_float_digits=0 -c bytea_output=escape", QByteArray(), false, false,
         "German, DMY | postgres | 0 | escape", QByteArray()},
        {QByteArray(), QByteArray(), QByteArray(), true, false, "SQL, DMY | sql_standard | 0 | escape", QByteArray()},
    };
    for (const Case &k : cases) {
        const std::string what = (k.dateStyle + " / " + k.options + " / " + k.service + (k.database ? " / database" : "")
                                  + (k.hold ? "" : " / not held"))
                                     .toStdString();
        ScopedEnv dateStyle("PGDATESTYLE", k.dateStyle);
        ScopedEnv options("PGOPTIONS", k.options);
        ScopedEnv service("PGSERVICE", k.service);
        db::Connection c;
        dbtest::setSandboxParams(c);
        if (k.database)
            c.setParam(QStringLiteral("Database"), own);
        c.setHoldsOutputSettings(k.hold);
        ASSERT_NO_THROW(c.open()) << what;
        const QString workMem = k.workMem.isNull() ? testdb::psqlValue(QStringLiteral("SHOW work_mem")) : QString::fromLatin1(k.workMem);
        EXPECT_EQ(OutputSettings(c), QString::fromLatin1(k.settings) + QStringLiteral(" | ") + workMem) << what;
        // What the user types is read as psql reads it in the same environment.
        db::Query q(&c);
        q.setSql(QString::fromLatin1(kReadTyped));
        q.open();
        EXPECT_EQ(q.field(0).asString(), testdb::psqlValue(QString::fromLatin1(kReadTyped), QString(), k.database ? own : QString()))
            << what;
    }
    testdb::dropDatabase(own);
}

// A statement that sets one of the settings of values, or may run code that does, is followed
// by the layer setting the output ones again before its next exchange: values read afterwards
// are the server's texts in the layer's forms, inside the user's block and outside it. What the
// statement set of how typed values are read stands: DateStyle's field order and IntervalStyle
// are the user's, and a SET LOCAL ends with its block. A statement that cannot change them costs
// no exchange more.
TEST_F(DbTest, TheOutputSettingsAreSetAgainAfterAnythingThatMayChangeThemAndTheUsersOrderStands)
{
    FDb.execute(QStringLiteral(
        "CREATE FUNCTION quiet() RETURNS int LANGUAGE plpgsql AS $$ BEGIN "
        "PERFORM set_config('extra_float_digits', '-10', false); PERFORM set_config('DateStyle', 'SQL, DMY', false); "
        "RETURN 1; END $$"));
    FDb.execute(QStringLiteral("CREATE PROCEDURE loud() LANGUAGE sql AS $$ SELECT set_config('bytea_output', 'escape', false) $$"));
    const QString values = QStringLiteral("SELECT concat_ws(' | ', '2024-01-02'::date, '2024-01-02 03:04:05'::timestamp, "
                                          "0.30000000000000004::float8, '\\x01'::bytea)");
    const QString expected = QStringLiteral("2024-01-02 | 2024-01-02 03:04:05 | 0.30000000000000004 | \\x01");
    // The session's reading: DateStyle and IntervalStyle, a typed date of two-digit fields and a
    // typed interval as day, hours and minutes.
    const QString reading = QStringLiteral(
        "SELECT concat_ws(' | ', current_setting('DateStyle'), current_setting('IntervalStyle'), "
        "to_char('01/02/03'::date, 'YYYY-MM-DD'), extract(day FROM '-1 2:03'::interval), "
        "extract(hour FROM '-1 2:03'::interval))");
    struct Step {
        const char *sql;
        const char *reading; // as psql's session reads after the same statement
    };
    const Step steps[] = {
        {"SET DateStyle = 'SQL, DMY'", "ISO, DMY | postgres | 2003-02-01 | -1 | 2"},
        {"SET LOCAL DateStyle = 'German, YMD'", nullptr}, // outside a block it sets nothing
        {"set extra_float_digits = 0", nullptr},
        {"SET bytea_output = escape", nullptr},
        {"SET IntervalStyle = sql_standard", nullptr},
        {"SELECT set_config('extra_float_digits', '-15', false)", nullptr},
        {"SELECT set_config('IntervalStyle', 'iso_8601', false), 1", nullptr},
        {"DO $$ BEGIN SET DateStyle = 'Postgres, MDY'; END $$", nullptr},
        {"CALL loud()", nullptr},
        {"SELECT quiet()", nullptr},
        {"RESET ALL", "ISO, MDY | postgres | 2003-01-02 | -1 | 2"},
    };
    // As the SQL window runs a statement typed by the user: one command, opened when it returns rows.
    auto typed = [&](const QString &sql) {
        db::Query q(&FDb);
        q.setSingleStatement(true);
        q.setSql(sql);
        if (q.commandKind() == db::CommandKind::Select)
            q.open();
        else
            q.execute();
    };
    const QString path = QStringLiteral("SET search_path TO %1, public").arg(schema());
    for (const bool block : {false, true}) {
        if (block)
            FDb.startTransaction();
        for (const Step &step : steps) {
            const std::string what = std::string(step.sql) + (block ? " (in a block)" : "");
            ASSERT_NO_THROW(typed(QString::fromLatin1(step.sql))) << what;
            EXPECT_EQ(value(values), expected) << what;
            const QString settings = OutputSettings(FDb);
            EXPECT_TRUE(settings.startsWith(QStringLiteral("ISO, "))) << what << ": " << settings.toStdString();
            EXPECT_EQ(settings.section(QStringLiteral(" | "), 2, 3), QStringLiteral("3 | hex")) << what;
            if (step.reading) {
                EXPECT_EQ(value(reading), QString::fromLatin1(step.reading)) << what;
            }
        }
        if (block)
            FDb.rollback();
        FDb.execute(path); // RESET ALL took the test's schema off the path
    }
    // Each statement left the session reading typed values as psql's session does after the
    // same statements: the order they set, IntervalStyle as set.
    const char *const sequence[] = {
        "SET DateStyle = 'SQL, DMY'",
        "SET IntervalStyle = sql_standard",
        "SELECT set_config('IntervalStyle', 'iso_8601', false), 1",
        "DO $$ BEGIN SET DateStyle = 'Postgres, YMD'; SET IntervalStyle = sql_standard; END $$",
        "SELECT quiet()",
        "RESET IntervalStyle",
        "SET DateStyle = German",
    };
    QString script = QStringLiteral("SET search_path TO %1, public;\n").arg(schema());
    for (const char *sql : sequence) {
        typed(QString::fromLatin1(sql));
        script += QString::fromLatin1(sql) + QStringLiteral(";\n");
        const QString mine = value(reading);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("steps.sql")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((script + reading + QStringLiteral(";\n")).toUtf8());
        f.close();
        const QString psql = testdb::psqlFileOutput(f.fileName());
        // The same but for the output part of DateStyle, which psql's session has as set.
        const QString sep = QStringLiteral(" | ");
        EXPECT_EQ(mine.section(sep, 1), psql.section(sep, 1)) << sql;
        EXPECT_EQ(mine.section(sep, 0, 0), QStringLiteral("ISO, ") + psql.section(sep, 0, 0).section(QStringLiteral(", "), 1))
            << sql << ": psql " << psql.toStdString();
    }
    typed(QStringLiteral("RESET ALL"));
    FDb.execute(path);

    // A SET LOCAL of the user's ends with its block, field order and all; a SET of the user's
    // inside a block stays after its COMMIT, and goes with its ROLLBACK.
    struct Block {
        const char *before, *inside;
        bool commit;
        const char *during, *after; // DateStyle as the session holds it
    };
    const Block blocks[] = {
        {"SET DateStyle = 'SQL, YMD'", "SET LOCAL DateStyle = 'SQL, DMY'", true, "ISO, DMY", "ISO, YMD"},
        {"SET DateStyle = 'SQL, YMD'", "SET LOCAL DateStyle = 'SQL, DMY'", false, "ISO, DMY", "ISO, YMD"},
        {"SET DateStyle = 'ISO, YMD'", "SET DateStyle = 'German'", true, "ISO, DMY", "ISO, DMY"},
        {"SET DateStyle = 'ISO, YMD'", "SET DateStyle = 'German'", false, "ISO, DMY", "ISO, YMD"},
        {"SET DateStyle = 'Postgres, YMD'", "SELECT set_config('DateStyle', 'SQL, MDY', true)", true, "ISO, MDY", "ISO, YMD"},
    };
    for (const Block &b : blocks) {
        const std::string what = std::string(b.before) + " / " + b.inside + (b.commit ? " / COMMIT" : " / ROLLBACK");
        typed(QString::fromLatin1(b.before));
        typed(QStringLiteral("BEGIN"));
        typed(QString::fromLatin1(b.inside));
        EXPECT_EQ(value(QStringLiteral("SHOW DateStyle")), QString::fromLatin1(b.during)) << what;
        EXPECT_EQ(value(values), expected) << what;
        typed(QString::fromLatin1(b.commit ? "COMMIT" : "ROLLBACK"));
        EXPECT_EQ(value(QStringLiteral("SHOW DateStyle")), QString::fromLatin1(b.after)) << what;
        EXPECT_EQ(value(values), expected) << what;
        typed(QStringLiteral("RESET DateStyle"));
    }

    // SET and ROLLBACK TO SAVEPOINT in one text: back to what the savepoint saw, set again.
    FDb.startTransaction();
    FDb.execute(QStringLiteral("SET extra_float_digits = 0; SAVEPOINT b; SET extra_float_digits = 3"));
    typed(QStringLiteral("ROLLBACK TO SAVEPOINT b"));
    EXPECT_EQ(value(values), expected);
    FDb.rollback();

    // The setting again costs one exchange, after those statements alone: each is counted
    // against a statement of the same shape that cannot change a setting.
    FDb.execute(QStringLiteral("CREATE TABLE plain (a int)"));
    FDb.execute(QStringLiteral("CREATE FUNCTION calm() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    struct Statement {
        const char *sql;
        bool userText;   // as the SQL window sends it; else as the program's own statement
        const char *ref; // a statement of the same shape
        int more;        // exchanges beyond the reference's
    };
    const Statement counted[] = {
        {"UPDATE plain SET a = 2", true, "INSERT INTO plain VALUES (1)", 0},
        {"SET work_mem = '8MB'", true, "INSERT INTO plain VALUES (1)", 0},
        {"SET IntervalStyle = sql_standard", true, "INSERT INTO plain VALUES (1)", 0},
        {"SET DateStyle = German", true, "INSERT INTO plain VALUES (1)", 1},
        {"SELECT pg_catalog.set_config('search_path', current_setting('search_path'), false)", false, "SELECT 1", 0},
        {"SELECT calm()", false, "SELECT 1", 0}, // the program's texts call no routine that changes one
        {"SELECT calm()", true, "SELECT 1", 1},  // the user's text calls a routine of the user's
        {"CREATE TABLE plain2 (a int)", true, "CREATE TABLE plain3 (a int)", 0},
    };
    auto exchanges = [&](const char *sql, bool userText) {
        const qint64 before = FDb.roundTrips();
        if (userText)
            typed(QString::fromLatin1(sql));
        else
            FDb.execute(QString::fromLatin1(sql));
        value(QStringLiteral("SELECT 1"));
        return FDb.roundTrips() - before;
    };
    for (const Statement &s : counted) {
        const qint64 ref = exchanges(s.ref, s.userText);
        EXPECT_EQ(exchanges(s.sql, s.userText), ref + s.more) << s.sql << (s.userText ? " (typed)" : " (the program's)");
    }
    FDb.execute(QStringLiteral("RESET DateStyle; RESET extra_float_digits; RESET IntervalStyle"));
}

// ---- an attempt begun ahead ----------------------------------------------------------------

namespace {

// Backend ids of the sandbox's sessions with `app` as their application name.
QList<int> SessionsOf(db::Connection &admin, const QString &app)
{
    db::Query q(&admin);
    q.setParamCreation(false);
    q.setSql(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = '%1' ORDER BY pid").arg(app));
    q.open();
    QList<int> pids;
    for (; !q.eof(); q.next())
        pids << q.field(0).asInteger();
    q.close();
    return pids;
}

// Until `app`'s sessions are `count` (at most 10 s); the sessions found last.
QList<int> WaitForSessions(db::Connection &admin, const QString &app, int count)
{
    QElapsedTimer t;
    t.start();
    QList<int> pids = SessionsOf(admin, app);
    while (pids.size() != count && t.elapsed() < 10000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pids = SessionsOf(admin, app);
    }
    return pids;
}

void SetAheadParams(db::Connection &c, const QString &app)
{
    dbtest::setSandboxParams(c);
    c.setParam(QStringLiteral("ApplicationName"), app);
}

} // namespace

TEST(DbConnectAhead, OpenTakesOverTheSessionBegunAheadOnceAndOnlyWithTheSameParameters)
{
    db::Connection admin;
    ASSERT_NO_THROW(dbtest::openConnection(admin));
    const QString app = QStringLiteral("vantor-ahead-%1").arg(QCoreApplication::applicationPid());

    db::Connection ahead;
    SetAheadParams(ahead, app);
    ahead.connectAhead();
    EXPECT_FALSE(ahead.isConnected()); // begun for whoever opens next, not opened
    const QList<int> begun = WaitForSessions(admin, app, 1);
    ASSERT_EQ(begun.size(), 1) << "the attempt begun ahead never reached the server";

    // Other parameters: a session of its own, and the attempt stays for its own open().
    db::Connection other;
    SetAheadParams(other, app + QStringLiteral("-other"));
    ASSERT_NO_THROW(other.open());
    EXPECT_FALSE(begun.contains(other.backendPid()));
    EXPECT_EQ(SessionsOf(admin, app), begun);

    // The same parameters: that session, set up as an attempt of its own would be.
    db::Connection same;
    SetAheadParams(same, app);
    ASSERT_NO_THROW(same.open());
    EXPECT_EQ(same.backendPid(), begun.first());
    EXPECT_EQ(same.loginTimeoutUsed(), db::kDefaultLoginTimeout);
    same.execute(QStringLiteral("DO $$BEGIN RAISE NOTICE 'taken over'; END$$"));
    EXPECT_TRUE(same.notices().join(QLatin1Char('|')).contains(QStringLiteral("taken over")));
    EXPECT_EQ(same.clientEncoding(), QStringLiteral("UTF8"));

    // Taken once: the next open() with those parameters makes a session of its own.
    db::Connection again;
    SetAheadParams(again, app);
    ASSERT_NO_THROW(again.open());
    EXPECT_NE(again.backendPid(), begun.first());
    EXPECT_EQ(WaitForSessions(admin, app, 2).size(), 2);
    same.close();
    again.close();

    // An attempt nobody takes: a later one replaces it, and dropping ends that one too;
    // neither session stays on the server.
    const QString first = app + QStringLiteral("-first"), second = app + QStringLiteral("-second");
    SetAheadParams(ahead, first);
    ahead.connectAhead();
    ASSERT_EQ(WaitForSessions(admin, first, 1).size(), 1);
    SetAheadParams(ahead, second);
    ahead.connectAhead();
    ASSERT_EQ(WaitForSessions(admin, second, 1).size(), 1);
    EXPECT_TRUE(WaitForSessions(admin, first, 0).isEmpty());
    db::Connection::dropConnectAhead();
    EXPECT_TRUE(WaitForSessions(admin, second, 0).isEmpty());
}

TEST(DbConnectAhead, AFailedAttemptBegunAheadIsReportedAsOpenReportsItsOwn)
{
    testdb::FakeServer hangUp(testdb::FakeServer::Mode::HangUp);
    testdb::FakeServer silent(testdb::FakeServer::Mode::Silent);
    ScopedEnv noEnv("PGCONNECT_TIMEOUT", QByteArray());
    const testdb::Params &p = testdb::params();
    struct Case { const char *what; QString host, port, password, timeout; };
    const Case cases[] = {
        {"refused port", QStringLiteral("127.0.0.1"), QStringLiteral("1"), p.password, QStringLiteral("10")},
        {"wrong password", p.host, p.port, QStringLiteral("wrong-password"), QStringLiteral("10")},
        {"server gone during the logon", QStringLiteral("127.0.0.1"), hangUp.port(), p.password, QStringLiteral("10")},
        {"server that never answers", QStringLiteral("127.0.0.1"), silent.port(), p.password, QStringLiteral("2")},
    };
    for (const Case &k : cases) {
        // The same attempt opened directly, then begun ahead and opened.
        db::Error errors[2];
        int timeouts[2] = {-1, -1};
        for (int ahead = 0; ahead < 2; ++ahead) {
            db::Connection c;
            testdb::setLayerParams(c);
            c.setParam(QStringLiteral("Server"), k.host);
            c.setParam(QStringLiteral("Port"), k.port);
            c.setParam(QStringLiteral("Password"), k.password);
            c.setParam(QStringLiteral("LoginTimeout"), k.timeout);
            if (ahead)
                c.connectAhead();
            try {
                c.open();
                ADD_FAILURE() << k.what << ": connected";
            } catch (const db::Error &e) {
                errors[ahead] = e;
            }
            timeouts[ahead] = c.loginTimeoutUsed();
            EXPECT_FALSE(c.isConnected()) << k.what;
        }
        EXPECT_EQ(errors[1].kind, errors[0].kind) << k.what;
        EXPECT_EQ(errors[1].message, errors[0].message) << k.what;
        EXPECT_FALSE(errors[1].message.isEmpty()) << k.what;
        EXPECT_EQ(timeouts[1], timeouts[0]) << k.what;
    }
}

// Editing result rows: rows found again by all their original values, exactly one row
// per change or nothing, values read back from the server, read-only results refused.
#include "platform/db_fixture.h"
#include "support/commit_cut_relay.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <functional>

namespace {

class DbEdit : public dbtest::DbTest {
protected:
    QString rows(const QString &table)
    {
        return scalar(QStringLiteral("SELECT coalesce(string_agg(t::text, ';' ORDER BY t::text), '') FROM %1.%2 t")
                          .arg(schema(), table));
    }
    // A connection of its own, and `q` open on it over table t (id, v) in the order of id.
    void openTableOn(db::Connection &c, db::Query &q)
    {
        dbtest::openConnection(c, schema());
        q.setConnection(&c);
        q.setSql(QStringLiteral("SELECT id, v FROM t ORDER BY id"));
        q.open();
    }
    void openOn(db::Query &q, const QString &sql)
    {
        q.setConnection(&FDb);
        q.setSql(sql);
        q.open();
    }
    // The fetched rows of a two-column result as "first:second", joined by ",", in fetch order
    // or sorted.
    static QString fetched(db::Query &q, bool sorted = false)
    {
        QStringList out;
        for (int r = 0; r < q.fetchedCount(); ++r)
            out << q.displayText(r, 0) + QLatin1Char(':') + q.displayText(r, 1);
        if (sorted)
            out.sort();
        return out.join(QLatin1Char(','));
    }
};

TEST_F(DbEdit, OneOfTwoIdenticalRowsIsChangedAlone)
{
    FDb.execute(QStringLiteral("CREATE TABLE dup (a int, b text, c json)"));
    FDb.execute(QStringLiteral("INSERT INTO dup VALUES (1, NULL, '{\"k\": 1}'), (1, NULL, '{\"k\": 1}'), (2, 'x', NULL)"));
    db::Query q;
    openOn(q, QStringLiteral("SELECT a, b, c FROM dup ORDER BY a"));
    ASSERT_TRUE(q.canModify());
    q.edit();
    EXPECT_EQ(q.state(), db::DataSet::State::Edit);
    q.field(1).setAsString(QStringLiteral("changed"));
    q.post();
    EXPECT_EQ(q.state(), db::DataSet::State::Browse);
    EXPECT_EQ(rows(QStringLiteral("dup")),
              QStringLiteral("(1,,\"{\"\"k\"\": 1}\");(1,changed,\"{\"\"k\"\": 1}\");(2,x,)"));
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("changed"));
    q.next();
    q.deleteRecord();
    EXPECT_EQ(rows(QStringLiteral("dup")), QStringLiteral("(1,changed,\"{\"\"k\"\": 1}\");(2,x,)"));
    EXPECT_EQ(q.recordCount(), 2);
}

TEST_F(DbEdit, ReadOnlyResultsRefuseEdits)
{
    FDb.execute(QStringLiteral("CREATE TABLE a (id int, v text)"));
    FDb.execute(QStringLiteral("CREATE TABLE b (id int, w text)"));
    FDb.execute(QStringLiteral("INSERT INTO a VALUES (1, 'x'); INSERT INTO b VALUES (1, 'y')"));
    FDb.execute(QStringLiteral("CREATE VIEW av AS SELECT * FROM a"));
    const char *sqls[] = {
        "SELECT a.id, b.w FROM a JOIN b USING (id)",
        "SELECT id, v || '!' AS e FROM a",
        "SELECT count(*) FROM a",
        "SELECT * FROM av",
        "SELECT json_build_object('a', 1) AS j",
    };
    for (const char *sql : sqls) {
        db::Query q;
        openOn(q, QString::fromLatin1(sql));
        EXPECT_FALSE(q.canModify()) << sql;
        EXPECT_THROW(q.edit(), db::Error) << sql;
        EXPECT_THROW(q.append(), db::Error) << sql;
        EXPECT_THROW(q.deleteRecord(), db::Error) << sql;
        EXPECT_EQ(q.state(), db::DataSet::State::Browse) << sql;
    }
    db::Query q;
    q.setReadOnly(true);
    openOn(q, QStringLiteral("SELECT * FROM a"));
    EXPECT_FALSE(q.canModify());
    EXPECT_THROW(q.field(1).setAsString(QStringLiteral("z")), db::Error);
    EXPECT_EQ(rows(QStringLiteral("a")), QStringLiteral("(1,x)"));
}

TEST_F(DbEdit, InsertedRowsAreReadBackWithServerDefaults)
{
    FDb.execute(QStringLiteral("CREATE TABLE ins (id serial, name text, made date DEFAULT '2000-01-01', "
                               "twice int GENERATED ALWAYS AS (id * 2) STORED)"));
    db::Query q;
    openOn(q, QStringLiteral("SELECT id, name, made, twice FROM ins"));
    EXPECT_TRUE(q.isEmpty());
    q.append();
    q.fieldByName(QStringLiteral("name")).setText(QStringLiteral("一郎"));
    q.post();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    EXPECT_EQ(q.field(2).text(), QStringLiteral("2000/01/01"));
    EXPECT_EQ(q.field(3).asInteger(), 2);
    EXPECT_TRUE(q.field(3).readOnly());
    EXPECT_THROW(q.field(3).setAsInteger(5), db::Error);
    q.insert();
    q.field(1).setText(QStringLiteral("二郎"));
    q.field(2).setText(QStringLiteral("2024/02/29"));
    q.post();
    EXPECT_EQ(q.recNo(), 1); // inserted before the current record
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(rows(QStringLiteral("ins")), QStringLiteral("(1,一郎,2000-01-01,2);(2,二郎,2024-02-29,4)"));
    q.insert();
    q.cancel();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("二郎"));
}

TEST_F(DbEdit, ChangeThatFindsNoRowIsUndoneAndRaised)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b')"));
    db::Query q;
    openOn(q, QStringLiteral("SELECT id, v FROM t ORDER BY id"));
    exec(QStringLiteral("UPDATE %1.t SET v = 'other' WHERE id = 1").arg(schema())); // another session
    q.field(1).setAsString(QStringLiteral("mine"));
    EXPECT_THROW(q.post(), db::Error);
    EXPECT_EQ(q.state(), db::DataSet::State::Edit); // the user may retry or cancel
    q.cancel();
    EXPECT_THROW(q.deleteRecord(), db::Error);
    EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,other);(2,b)"));
    EXPECT_FALSE(FDb.inTransaction());
}

TEST_F(DbEdit, ChangesFollowTheConnectionsTransaction)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, 'a')"));
    // Inside the caller's block: the change stays in it.
    FDb.startTransaction();
    {
        db::Query q;
        openOn(q, QStringLiteral("SELECT * FROM t"));
        q.field(1).setAsString(QStringLiteral("b"));
        q.post();
        EXPECT_TRUE(FDb.inTransaction());
        EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,a)"));
        // A failing change inside the block leaves it usable.
        q.field(0).setText(QStringLiteral("not a number"));
        EXPECT_THROW(q.post(), db::Error);
        q.cancel();
        EXPECT_EQ(FDb.transactionState(), db::TransactionState::InBlock);
    }
    FDb.rollback();
    EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,a)"));
    // Without auto-commit a change outside a block opens one that stays open.
    FDb.setAutoCommit(false);
    {
        db::Query q;
        openOn(q, QStringLiteral("SELECT * FROM t"));
        q.field(1).setAsString(QStringLiteral("c"));
        q.post();
    }
    EXPECT_TRUE(FDb.inTransaction());
    FDb.commit();
    FDb.setAutoCommit(true);
    EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,c)"));
    // With auto-commit the change is visible at once.
    db::Query q;
    openOn(q, QStringLiteral("SELECT * FROM t"));
    q.field(1).setAsString(QStringLiteral("d"));
    q.post();
    EXPECT_FALSE(FDb.inTransaction());
    EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,d)"));
}

// The connection lost with the caller's block open: the server rolled the block back. The
// report says so, and the rows posted, inserted or deleted in the block stand again as the
// server holds them; a committed block is not taken back.
TEST_F(DbEdit, ALostConnectionPutsBackTheRowsOfTheRolledBackBlock)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"));
    db::Connection c;
    db::Query q;
    openTableOn(c, q);
    auto shown = [&] { return fetched(q); };
    // Committed block: row 1 changed for good.
    c.startTransaction();
    q.field(1).setAsString(QStringLiteral("A"));
    q.post();
    c.commit();
    // The open block: row 1 again twice, row 3 deleted, a row inserted, row 2 changed.
    c.startTransaction();
    q.first();
    q.field(1).setAsString(QStringLiteral("A2"));
    q.post();
    q.field(1).setAsString(QStringLiteral("A3"));
    q.post();
    q.setRecNo(3);
    q.deleteRecord();
    q.insert();
    q.field(0).setAsString(QStringLiteral("9"));
    q.field(1).setAsString(QStringLiteral("new"));
    q.post();
    q.setRecNo(2);
    q.field(1).setAsString(QStringLiteral("B"));
    q.post();
    ASSERT_EQ(shown(), QStringLiteral("1:A3,2:B,9:new,4:d"));
    QSignalSpy removed(&q, &db::DataSet::rowsRemoved);
    QSignalSpy inserted(&q, &db::DataSet::rowsInserted);

    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(c.backendPid()));
    try {
        c.execute(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "no error after the session was ended";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost);
        const QStringList lines = e.message.split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3) << e.message.toStdString();
        EXPECT_EQ(lines.at(0), QStringLiteral("データベースとの接続が切断されています。再接続してください。"));
        EXPECT_EQ(lines.at(1), QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。"
                                              "コミットされていない変更は保存されていません。"));
    }
    // Put back once the call has returned.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), QStringLiteral("1:A,2:b,3:c,4:d"));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,A);(2,b);(3,c);(4,d)"));

    // Without a block open, a loss says nothing of one and puts nothing back.
    db::Connection idle;
    dbtest::openConnection(idle, schema());
    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(idle.backendPid()));
    try {
        idle.execute(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "no error after the session was ended";
    } catch (const db::Error &e) {
        EXPECT_FALSE(e.message.contains(QStringLiteral("ロールバック"))) << e.message.toStdString();
    }
}

// A connection lost while the server ran the statement that stores (the COMMIT of a block that
// wrote, a data set's post with autoCommit, a statement outside any block) leaves unknown whether
// it was stored: the report says so and the data set keeps its rows as they stand. A later
// session of the same server then tells what the server holds (the block's transaction id,
// read before the COMMIT), and where it was not stored the rows are put back. A relay between
// the connection and the server cuts both ends after the server answered, or before the COMMIT
// reached it. Before, every loss with the block open was reported as the server's rollback and
// the rows were put back, also where the server had stored them.
TEST_F(DbEdit, ALossDuringTheCommitSaysTheOutcomeIsUnknownAndALaterSessionTellsIt)
{
    using Cut = testdb::CommitCutRelay::Cut;
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    testdb::CommitCutRelay relay(testdb::params().port.toInt());
    ASSERT_TRUE(relay.listening());
    const QString unknown = QStringLiteral("COMMIT の応答を受け取る前に接続が切断されたため、トランザクションがコミットされたかどうかは不明です。");
    const QString traced = QStringLiteral("同じデータベースに接続し直すと、サーバーでの結果をお知らせします。"
                                          "同じ変更をもう一度行う前に、その結果を確かめてください。");
    const QString statementUnknown = QStringLiteral("文の応答を受け取る前に接続が切断されたため、その文の変更が保存されたかどうかは不明です。"
                                                    "接続し直して、データを確かめてください。");
    const QString rolledBack = QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。"
                                              "コミットされていない変更は保存されていません。");
    const QString answered = QStringLiteral("COMMIT の応答は接続が切断される前に届いていました。"
                                            "トランザクションはコミットされ、変更は保存されています。");
    const QString notSent = QStringLiteral("変更をサーバーに送る前に接続が切断されたため、この変更は保存されていません。");
    const QString stored = QStringLiteral("サーバーでコミットされていました。変更は保存されています。");
    const QString notStored = QStringLiteral("サーバーでコミットされずにロールバックされていました。変更は保存されていません。");
    auto typed = [](db::Connection &c, const char *sql) { runOneCommand(c, QString::fromUtf8(sql)); };
    auto changeFirst = [](db::Connection &, db::Query &q) {
        q.first();
        q.field(1).setAsString(QStringLiteral("A"));
        q.post();
    };
    auto insertNine = [](db::Connection &, db::Query &q) {
        q.insert();
        q.field(0).setAsString(QStringLiteral("9"));
        q.field(1).setAsString(QStringLiteral("new"));
        q.post();
    };
    struct Case {
        const char *what;
        std::function<void(db::Connection &, db::Query &)> before; // in the block, before the cut is armed
        Cut cut;
        const char *tag;
        std::function<void(db::Connection &, db::Query &)> last; // what finds the loss
        QStringList lines;    // said between the common line and the server's words
        const char *server;   // the table on the server afterwards
        const char *shown;    // the data set's rows at the loss
        QString report;       // what the later session says (empty: nothing)
        const char *shownAfter; // the data set's rows once the later session has told
        bool block = true;    // the case opens a block first
        bool afterWrite = true; // the relay cuts only in a transaction that wrote
    };
    const Case cases[] = {
        {"the File menu's COMMIT, stored", changeFirst, Cut::AfterAnswer, "COMMIT",
         [](db::Connection &c, db::Query &) { c.commit(); }, {unknown, traced}, "(1,A);(2,b)", "1:A,2:b", stored, "1:A,2:b"},
        {"the File menu's COMMIT, never received", changeFirst, Cut::BeforeCommit, "COMMIT",
         [](db::Connection &c, db::Query &) { c.commit(); }, {unknown, traced}, "(1,a);(2,b)", "1:A,2:b", notStored, "1:a,2:b"},
        {"COMMIT typed after a change typed, stored",
         [&](db::Connection &c, db::Query &) { typed(c, "UPDATE t SET v = 'B' WHERE id = 2"); }, Cut::AfterAnswer, "COMMIT",
         [&](db::Connection &c, db::Query &) { typed(c, "COMMIT"); }, {unknown, traced}, "(1,a);(2,B)", "1:a,2:b", stored, "1:a,2:b"},
        {"END typed after a post, never received", changeFirst, Cut::BeforeCommit, "COMMIT",
         [&](db::Connection &c, db::Query &) { typed(c, "END"); }, {unknown, traced}, "(1,a);(2,b)", "1:A,2:b", notStored, "1:a,2:b"},
        {"commit typed in lower case after a post, never received", changeFirst, Cut::BeforeCommit, "COMMIT",
         [&](db::Connection &c, db::Query &) { typed(c, "commit"); }, {unknown, traced}, "(1,a);(2,b)", "1:A,2:b", notStored, "1:a,2:b"},
        {"an insert posted with autoCommit, stored", nullptr, Cut::AfterAnswer, "COMMIT", insertNine, {unknown, traced},
         "(1,a);(2,b);(9,new)", "1:a,2:b,9:new", stored, "1:a,2:b,9:new", false},
        {"an insert posted with autoCommit, never received", nullptr, Cut::BeforeCommit, "COMMIT", insertNine,
         {unknown, traced}, "(1,a);(2,b)", "1:a,2:b,9:new", notStored, "1:a,2:b,9:new", false},
        {"the File menu's COMMIT, its tag come before the cut", changeFirst, Cut::AfterTag, "COMMIT",
         [](db::Connection &c, db::Query &) { c.commit(); }, {answered}, "(1,A);(2,b)", "1:A,2:b", QString(), "1:A,2:b"},
        {"COMMIT typed after a change typed, its tag come before the cut",
         [&](db::Connection &c, db::Query &) { typed(c, "UPDATE t SET v = 'B' WHERE id = 2"); }, Cut::AfterTag, "COMMIT",
         [&](db::Connection &c, db::Query &) { typed(c, "COMMIT"); }, {answered}, "(1,a);(2,B)", "1:a,2:b", QString(), "1:a,2:b"},
        {"an insert posted with autoCommit, cut while the layer's BEGIN was on its way", nullptr, Cut::AfterAnswer,
         "BEGIN", insertNine, {notSent}, "(1,a);(2,b)", "1:a,2:b,9:new", QString(), "1:a,2:b,9:new", false, false},
        {"an INSERT outside any block", nullptr, Cut::AfterAnswer, "INSERT",
         [&](db::Connection &c, db::Query &) { typed(c, "INSERT INTO t VALUES (9, 'typed')"); }, {statementUnknown},
         "(1,a);(2,b);(9,typed)", "1:a,2:b", QString(), "1:a,2:b", false},
        {"a SELECT outside any block", nullptr, Cut::AfterAnswer, "SELECT",
         [](db::Connection &c, db::Query &) { c.execute(QStringLiteral("SELECT count(*) FROM t")); }, {}, "(1,a);(2,b)",
         "1:a,2:b", QString(), "1:a,2:b", false, false},
        {"the COMMIT of a block that only read",
         [](db::Connection &c, db::Query &) { c.execute(QStringLiteral("SELECT count(*) FROM t")); },
         Cut::AfterAnswer, "COMMIT", [](db::Connection &c, db::Query &) { c.commit(); }, {}, "(1,a);(2,b)", "1:a,2:b",
         QString(), "1:a,2:b", true, false},
        {"a change between statements of the block (no COMMIT on its way)", changeFirst, Cut::AfterAnswer, "UPDATE",
         [&](db::Connection &c, db::Query &) { typed(c, "UPDATE t SET v = 'B' WHERE id = 2"); }, {rolledBack},
         "(1,a);(2,b)", "1:a,2:b", QString(), "1:a,2:b"},
    };
    for (const Case &c : cases) {
        exec(QStringLiteral("DELETE FROM %1.t; INSERT INTO %1.t VALUES (1, 'a'), (2, 'b')").arg(schema()));
        db::Connection conn;
        dbtest::setSandboxParams(conn);
        conn.setParam(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
        conn.setParam(QStringLiteral("Port"), relay.port());
        ASSERT_NO_THROW(conn.open()) << c.what;
        conn.execute(QStringLiteral("SET search_path TO %1, public").arg(schema()));
        db::Query q;
        q.setConnection(&conn);
        q.setSql(QStringLiteral("SELECT id, v FROM t ORDER BY id"));
        q.open();
        q.last(); // every row read, the reading block ended
        const int pid = conn.backendPid();
        if (c.block)
            conn.startTransaction();
        if (c.before) {
            ASSERT_NO_THROW(c.before(conn, q)) << c.what;
        }
        relay.arm(c.cut, c.tag, c.afterWrite);
        const int cuts = relay.cuts();
        try {
            c.last(conn, q);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost) << c.what << ": " << e.message.toStdString();
            QStringList lines = e.message.split(QLatin1Char('\n'));
            ASSERT_GE(lines.size(), 1) << c.what;
            EXPECT_EQ(lines.takeFirst(), QStringLiteral("データベースとの接続が切断されています。再接続してください。")) << c.what;
            EXPECT_EQ(lines.mid(0, c.lines.size()), c.lines) << c.what << ": " << e.message.toStdString();
            EXPECT_FALSE(lines.mid(c.lines.size()).join(u'\n').contains(QStringLiteral("ロールバック")))
                << c.what << ": " << e.message.toStdString();
        }
        relay.arm(Cut::None);
        EXPECT_EQ(relay.cuts(), cuts + 1) << c.what;
        EXPECT_EQ(rows(QStringLiteral("t")), QString::fromUtf8(c.server)) << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(fetched(q, true), QString::fromUtf8(c.shown)) << c.what << ": the rows stay as they stand";

        // The lost session's server process has ended; a later session asks.
        for (int i = 0; i < 500 && scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) != "0"; ++i)
            QThread::msleep(10);
        db::Connection later;
        dbtest::openConnection(later, schema());
        const QStringList reports = later.resolveLostCommits();
        if (c.report.isEmpty()) {
            EXPECT_TRUE(reports.isEmpty()) << c.what << ": " << reports.join(u'|').toStdString();
        } else {
            ASSERT_EQ(reports.size(), 1) << c.what;
            EXPECT_TRUE(reports.first().endsWith(c.report)) << c.what << ": " << reports.first().toStdString();
            EXPECT_TRUE(reports.first().contains(QStringLiteral("[ %1 @ %2 ]").arg(testdb::params().user, testdb::params().database)))
                << reports.first().toStdString();
        }
        EXPECT_EQ(db::Connection::lostCommitsKept(), 0) << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(fetched(q, true), QString::fromUtf8(c.shownAfter)) << c.what;
        if (q.state() == db::DataSet::State::Insert)
            q.cancel();
    }
}

// A block ended by ROLLBACK is taken back as the server takes it back, by the same means as
// a lost one: every way a rollback reaches the connection puts back the rows posted in the
// block, also when a new block begins in the same exchange (AND CHAIN, "ROLLBACK; BEGIN" as
// one text); a COMMIT (also one after a rollback to a savepoint in the same text) and a
// rollback of a savepoint inside the block put back nothing.
TEST_F(DbEdit, AnExplicitRollbackPutsBackTheRowsOfTheBlock)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    struct Case {
        const char *what;
        std::function<void(db::Connection &)> end;
        bool keepBlockOpen;
        const char *shown; // the rows of the data set afterwards (the server's, unless committed)
        bool chained = false; // a new block is open afterwards without keepBlockOpen
    };
    const char *const rolledBack = "1:a,2:b,3:c";
    const char *const committed = "1:A,2:B,9:new";
    auto typed = [](const char *sql) { return [sql](db::Connection &c) { c.execute(QString::fromLatin1(sql)); }; };
    auto oneCommand = [](const char *sql) { return [sql](db::Connection &c) { runOneCommand(c, QString::fromLatin1(sql)); }; };
    const Case cases[] = {
        {"rollback()", [](db::Connection &c) { c.rollback(); }, false, rolledBack},
        {"rollback() keeping a block open", [](db::Connection &c) { c.rollback(); }, true, rolledBack},
        {"ROLLBACK typed", typed("ROLLBACK"), false, rolledBack},
        {"ABORT typed, block kept open", typed("ABORT"), true, rolledBack},
        {"ROLLBACK AND CHAIN typed", typed("ROLLBACK AND CHAIN"), false, rolledBack, true},
        {"ABORT AND CHAIN as one command, block kept open", oneCommand("ABORT AND CHAIN"), true, rolledBack},
        {"ROLLBACK AND CHAIN as one command", oneCommand("rollback work and chain"), false, rolledBack, true},
        {"ROLLBACK; BEGIN in one text", typed("ROLLBACK; BEGIN"), false, rolledBack, true},
        {"ROLLBACK; COMMIT in one text: the first end counts", typed("ROLLBACK; COMMIT"), false, rolledBack},
        {"COMMIT of a failed block",
         [](db::Connection &c) {
             c.setStatementSavepoints(false);
             EXPECT_THROW(c.execute(QStringLiteral("SELECT 1/0")), db::Error);
             EXPECT_THROW(c.commit(), db::Error);
         },
         false, rolledBack},
        {"COMMIT AND CHAIN of a failed block",
         [](db::Connection &c) {
             c.setStatementSavepoints(false);
             EXPECT_THROW(c.execute(QStringLiteral("SELECT 1/0")), db::Error);
             EXPECT_THROW(c.execute(QStringLiteral("COMMIT AND CHAIN")), db::Error);
         },
         false, rolledBack, true},
        {"commit()", [](db::Connection &c) { c.commit(); }, false, committed},
        {"COMMIT typed, block kept open", typed("COMMIT"), true, committed},
        {"COMMIT AND CHAIN typed", typed("COMMIT AND CHAIN"), false, committed, true},
        {"rollback to a savepoint, then COMMIT, in one text",
         [](db::Connection &c) {
             c.execute(QStringLiteral("SAVEPOINT s"));
             c.execute(QStringLiteral("ROLLBACK TO SAVEPOINT s; COMMIT"));
         },
         false, committed},
        {"a rollback to a savepoint typed, then commit()",
         [=](db::Connection &c) {
             oneCommand("SAVEPOINT s")(c);
             oneCommand("ROLLBACK TO SAVEPOINT s")(c);
             typed("ROLLBACK WORK TO s")(c);
             c.commit();
         },
         false, committed},
        {"a savepoint rolled back, then commit()",
         [](db::Connection &c) {
             c.startTransaction();
             c.rollback();
             c.commit();
         },
         false, committed},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        FDb.execute(QStringLiteral("TRUNCATE t; INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
        db::Connection c;
        db::Query q;
        openTableOn(c, q);
        c.setKeepBlockOpen(k.keepBlockOpen);
        auto shown = [&] { return fetched(q, true); };
        c.startTransaction();
        q.first();
        q.field(1).setAsString(QStringLiteral("A"));
        q.post();
        q.setRecNo(2);
        q.field(1).setAsString(QStringLiteral("B"));
        q.post();
        q.setRecNo(3);
        q.deleteRecord();
        q.insert();
        q.field(0).setAsString(QStringLiteral("9"));
        q.field(1).setAsString(QStringLiteral("new"));
        q.post();
        ASSERT_EQ(shown(), QStringLiteral("1:A,2:B,9:new"));
        const quint64 catalog = c.catalogGeneration();
        k.end(c);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), QLatin1String(k.shown));
        EXPECT_EQ(rows(QStringLiteral("t")).replace(QLatin1String("("), QString()).replace(QLatin1String(")"), QString())
                      .replace(QLatin1Char(','), QLatin1Char(':')).replace(QLatin1Char(';'), QLatin1Char(',')),
                  QLatin1String(k.shown));
        EXPECT_EQ(c.inTransaction(), k.keepBlockOpen || k.chained);
        EXPECT_NE(c.transactionState(), db::TransactionState::InFailedBlock);
        if (QLatin1String(k.shown) == QLatin1String(rolledBack)) {
            EXPECT_GT(c.catalogGeneration(), catalog) << "a rollback may undo DDL: the catalog is read again";
        }
        // The rows put back are the server's: a change of one of them finds it and is stored.
        q.first();
        q.field(1).setAsString(QStringLiteral("z"));
        q.post();
        if (c.inTransaction())
            c.commit();
        EXPECT_TRUE(rows(QStringLiteral("t")).startsWith(QLatin1String("(1,z)"))) << rows(QStringLiteral("t")).toStdString();
    }
}

// COMMIT AND CHAIN stores the block and begins the next at once: what was posted before it is
// decided, and a rollback of the next block puts back only what was posted there.
TEST_F(DbEdit, ARollbackAfterCommitAndChainPutsBackOnlyTheRowsOfTheNewBlock)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b')"));
    db::Connection c;
    db::Query q;
    openTableOn(c, q);
    c.execute(QStringLiteral("BEGIN"));
    q.first();
    q.field(1).setAsString(QStringLiteral("A"));
    q.post();
    c.execute(QStringLiteral("COMMIT AND CHAIN"));
    ASSERT_TRUE(c.inTransaction());
    q.setRecNo(2);
    q.field(1).setAsString(QStringLiteral("B"));
    q.post();
    c.execute(QStringLiteral("ROLLBACK"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,A);(2,b)"));
    EXPECT_EQ(fetched(q), QStringLiteral("1:A,2:b"));
}

// A text that ends the caller's block and then fails ("ROLLBACK; BEGIN; …" sent as one, or a
// savepoint command that takes the statement's savepoint away before an error) cannot leave
// the block as it was: the error says at once that the block was rolled back, the rows posted
// in it stand as the server holds them, and the connection is in a block it can use.
TEST_F(DbEdit, ATextThatEndsTheBlockAndFailsSaysAtOnceThatItWasRolledBack)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    const QString rolledBackLine =
        QStringLiteral("開いていたトランザクションはロールバックされました。コミットされていない変更は保存されていません。");
    struct Case {
        const char *what;
        const char *before; // run first, on its own
        const char *text;
        const char *sqlState;
    };
    const Case cases[] = {
        {"ROLLBACK; BEGIN and a failure", nullptr, "ROLLBACK; BEGIN; SELECT 1/0", "22012"},
        {"ROLLBACK AND CHAIN and a failure", nullptr, "ROLLBACK AND CHAIN; INSERT INTO t VALUES (1, 'x')", "23505"},
        {"a savepoint released, then a failure", "SAVEPOINT s", "RELEASE SAVEPOINT s; SELECT 1/0", "22012"},
        {"back to an older savepoint, then a failure", "SAVEPOINT s", "ROLLBACK TO s; SELECT 1/0", "22012"},
    };
    for (const bool keep : {true, false}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + (keep ? ", block kept open" : ""));
            FDb.execute(QStringLiteral("TRUNCATE t; INSERT INTO t VALUES (1, 'a'), (2, 'b')"));
            db::Connection c;
            db::Query q;
            openTableOn(c, q);
            c.execute(QStringLiteral("BEGIN"));
            c.setKeepBlockOpen(keep);
            q.first();
            q.field(1).setAsString(QStringLiteral("A"));
            q.post();
            if (k.before)
                c.execute(QString::fromLatin1(k.before));
            try {
                c.execute(QString::fromLatin1(k.text));
                ADD_FAILURE() << "no error";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.sqlState, QLatin1String(k.sqlState)) << e.message.toStdString();
                EXPECT_EQ(e.message.split(QLatin1Char('\n')).first(), rolledBackLine) << e.message.toStdString();
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(fetched(q), QStringLiteral("1:a,2:b"));
            EXPECT_NE(c.transactionState(), db::TransactionState::InFailedBlock);
            EXPECT_EQ(c.inTransaction(), keep);
            // The next change is stored alone.
            q.setRecNo(2);
            q.field(1).setAsString(QStringLiteral("B"));
            q.post();
            c.commit();
            EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,a);(2,B)"));
        }
    }
}

// A COMMIT the server refuses with an error (a deferred foreign key, a serialization failure,
// a PREPARE TRANSACTION the server refuses) ends the block as the rollback it is: the
// rows posted in it stand again as the server holds them, the error says first that the block
// was rolled back, and a later commit stores none of the lost changes.
TEST_F(DbEdit, ARefusedCommitPutsBackTheRowsOfTheBlockAndSaysItWasRolledBack)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    FDb.execute(QStringLiteral("CREATE TABLE child (p int REFERENCES t DEFERRABLE INITIALLY DEFERRED)"));
    FDb.execute(QStringLiteral("CREATE TABLE other (id int)"));
    const QString rolledBackLine =
        QStringLiteral("トランザクションはコミットされずにロールバックされました。コミットされていない変更は保存されていません。");
    // A row in `child` that no row of t has: the deferred key fails at COMMIT.
    auto orphan = [](db::Connection &c) { c.execute(QStringLiteral("INSERT INTO child VALUES (99)")); };
    struct Case {
        const char *what;
        bool serializable; // the block is SERIALIZABLE and another session commits a conflicting one first
        bool keepBlockOpen;
        std::function<void(db::Connection &)> end; // ends the block; throws
        const char *sqlState;
    };
    const Case cases[] = {
        {"commit() with a deferred key broken", false, false,
         [&](db::Connection &c) { orphan(c); c.commit(); }, "23503"},
        {"COMMIT typed as one command, block kept open", false, true,
         [&](db::Connection &c) {
             orphan(c);
             db::Query q(&c);
             q.setSingleStatement(true);
             q.setSql(QStringLiteral("COMMIT"));
             q.execute();
         },
         "23503"},
        {"END typed", false, false, [&](db::Connection &c) { orphan(c); c.execute(QStringLiteral("END")); }, "23503"},
        {"PREPARE TRANSACTION refused", false, false,
         [](db::Connection &c) {
             // A block that touched a temporary table cannot be prepared, whatever the
             // server's max_prepared_transactions.
             c.execute(QStringLiteral("CREATE TEMP TABLE refused_prepare (a int)"));
             c.execute(QStringLiteral("PREPARE TRANSACTION 'vantor_test_prepared'"));
         }, "0A000"},
        {"serialization failure at commit()", true, false, [](db::Connection &c) { c.commit(); }, "40001"},
        {"serialization failure, COMMIT typed, block kept open", true, true,
         [](db::Connection &c) { c.execute(QStringLiteral("COMMIT")); }, "40001"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        FDb.execute(QStringLiteral("TRUNCATE t, child, other; INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'); "
                                   "INSERT INTO other VALUES (1)"));
        db::Connection c;
        db::Query q;
        openTableOn(c, q);
        c.execute(k.serializable ? QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE") : QStringLiteral("BEGIN"));
        c.setKeepBlockOpen(k.keepBlockOpen);
        if (k.serializable)
            c.execute(QStringLiteral("SELECT count(*) FROM other")); // read by this block
        q.first();
        q.field(1).setAsString(QStringLiteral("A"));
        q.post();
        q.setRecNo(3);
        q.deleteRecord();
        q.insert();
        q.field(0).setAsString(QStringLiteral("9"));
        q.field(1).setAsString(QStringLiteral("new"));
        q.post();
        ASSERT_EQ(fetched(q, true), QStringLiteral("1:A,2:b,9:new"));
        if (k.serializable) {
            // Another session reads what this block changed and writes what it read, and
            // commits first: this block can no longer commit.
            db::Connection second;
            dbtest::openConnection(second, schema());
            second.execute(QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE"));
            second.execute(QStringLiteral("SELECT count(*) FROM t"));
            second.execute(QStringLiteral("INSERT INTO other VALUES (2)"));
            second.commit();
        }
        const quint64 catalog = c.catalogGeneration();
        try {
            k.end(c);
            ADD_FAILURE() << "the block was stored";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.sqlState, QLatin1String(k.sqlState)) << e.message.toStdString();
            EXPECT_EQ(e.message.split(QLatin1Char('\n')).first(), rolledBackLine) << e.message.toStdString();
        }
        EXPECT_GT(c.catalogGeneration(), catalog) << "a rollback may undo DDL: the catalog is read again";
        QCoreApplication::processEvents();
        EXPECT_EQ(fetched(q, true), QStringLiteral("1:a,2:b,3:c"));
        EXPECT_EQ(c.inTransaction(), k.keepBlockOpen);
        // A later change and commit store that change alone.
        q.setRecNo(2);
        q.field(1).setAsString(QStringLiteral("B"));
        q.post();
        if (c.inTransaction())
            c.commit();
        EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,a);(2,B);(3,c)"));
        EXPECT_EQ(rows(QStringLiteral("child")), QString());
        EXPECT_EQ(fetched(q, true), QStringLiteral("1:a,2:B,3:c"));
    }

    // An error that leaves the block open says nothing of a rollback.
    db::Connection c;
    dbtest::openConnection(c, schema());
    c.execute(QStringLiteral("BEGIN"));
    try {
        c.execute(QStringLiteral("INSERT INTO t VALUES (1, 'again')"));
        ADD_FAILURE() << "a duplicate key was stored";
    } catch (const db::Error &e) {
        EXPECT_FALSE(e.message.contains(QStringLiteral("ロールバック"))) << e.message.toStdString();
    }
    EXPECT_TRUE(c.inTransaction());
}

// Savepoints typed by the user inside the block, around rows the data set posts: after every
// step the data set shows what the session holds, and a COMMIT stores exactly that. A ROLLBACK
// TO takes back what was posted after its savepoint alone, each time it is sent, whichever
// savepoint of the name is the newest (nested ones, RELEASE, the same name made twice, a quoted
// name, a name cut to the server's length, a U& name, a routine with a body of statements in
// the same text). Each step is sent as the SQL window sends it (one command) and as a text.
TEST_F(DbEdit, ARollbackToTheUsersSavepointPutsBackWhatWasPostedAfterIt)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    // "=id v": the row changed and posted; "-id": deleted; "+id v": inserted; "!": the step
    // fails; anything else is sent as typed.
    const char *const steps[] = {
        "=1 A",
        "SAVEPOINT a",
        "=2 B",
        "-3",
        "+9 n",
        "=1 A2",
        "=1 A3",
        "ROLLBACK TO SAVEPOINT a", // 2, 3, 9 and the two later values of 1 go
        "=2 C",
        "ROLLBACK TO a", // again: 2 goes again
        "SAVEPOINT b",
        "=4 D",
        "SAVEPOINT c",
        "=1 E",
        "RELEASE c",
        "ROLLBACK WORK TO SAVEPOINT b", // the nested ones: 4 and 1
        "=4 F",
        "RELEASE SAVEPOINT b",
        "SAVEPOINT a", // the same name again
        "=2 G",
        "SAVEPOINT A", // and once more: names fold as the server folds them
        "=4 H",
        "ROLLBACK TO a", // the newest "a": 4 goes back to F
        "RELEASE a",     // the newest "a" goes
        "ROLLBACK TO a", // the one before: 2 goes
        "SAVEPOINT \"Mixed Case\"",
        "-2",
        "ROLLBACK TO mixed!",
        "ROLLBACK TRANSACTION TO \"Mixed Case\"",
        "SAVEPOINT x234567890123456789012345678901234567890123456789012345678901234567890",
        "=3 I",
        "ROLLBACK TO x2345678901234567890123456789012345678901234567890123456789012399999", // the same 63 bytes
        "SAVEPOINT U&\"\\0073p\"",
        "=3 J",
        "ROLLBACK TO sp",
        "SAVEPOINT savepoint",
        "=1 K",
        "ROLLBACK TO savepoint",
        "SAVEPOINT p",
        "=1 L",
        "RELEASE p; SAVEPOINT q",
        "=2 M",
        "+8 o",
        "CREATE FUNCTION pg_temp.f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; END; ROLLBACK TO q",
        "=2 N",
        "SAVEPOINT r; RELEASE r; ROLLBACK TO q; COMMIT",
    };
    for (const bool oneCommand : {true, false}) {
        SCOPED_TRACE(oneCommand ? "as one command each" : "sent as texts");
        FDb.execute(QStringLiteral("TRUNCATE t; INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"));
        db::Connection c;
        db::Query q;
        openTableOn(c, q);
        c.execute(QStringLiteral("BEGIN"));
        auto inSession = [&] {
            db::Query r(&c);
            r.setSql(QStringLiteral("SELECT coalesce(string_agg(id || ':' || v, ',' ORDER BY id::text), '') FROM t"));
            r.open();
            return r.field(0).asString();
        };
        // The stored rows as "id:v", joined by ",".
        auto committed = [&] {
            return rows(QStringLiteral("t")).remove(QLatin1Char('(')).remove(QLatin1Char(')'))
                .replace(QLatin1Char(','), QLatin1Char(':')).replace(QLatin1Char(';'), QLatin1Char(','));
        };
        auto find = [&](const QString &id) {
            for (int r = 1; r <= q.fetchedCount(); ++r) {
                q.setRecNo(r);
                if (q.field(0).asString() == id)
                    return true;
            }
            return false;
        };
        for (const char *step : steps) {
            QString text = QString::fromLatin1(step);
            SCOPED_TRACE(step);
            const QString id = text.mid(1).section(QLatin1Char(' '), 0, 0);
            const QString value = text.section(QLatin1Char(' '), 1);
            if (text.startsWith(QLatin1Char('='))) {
                ASSERT_TRUE(find(id));
                q.field(1).setAsString(value);
                q.post();
            } else if (text.startsWith(QLatin1Char('-'))) {
                ASSERT_TRUE(find(id));
                q.deleteRecord();
            } else if (text.startsWith(QLatin1Char('+'))) {
                q.append();
                q.field(0).setAsString(id);
                q.field(1).setAsString(value);
                q.post();
            } else {
                const bool fails = text.endsWith(QLatin1Char('!'));
                text.remove(QLatin1Char('!'));
                if (oneCommand && text.contains(QLatin1Char(';')))
                    continue;
                auto send = [&] { oneCommand ? runOneCommand(c, text) : void(c.execute(text)); };
                if (fails) {
                    EXPECT_THROW(send(), db::Error);
                } else {
                    ASSERT_NO_THROW(send());
                }
            }
            QCoreApplication::processEvents();
            const QString shown = fetched(q, true);
            if (c.inTransaction()) {
                ASSERT_EQ(shown, inSession());
            } else {
                ASSERT_EQ(shown, committed());
            }
        }
        if (c.inTransaction())
            c.commit();
        QCoreApplication::processEvents();
        EXPECT_EQ(fetched(q, true), committed());
    }
}

// A text that fails after savepoint commands of its own (the user's ROLLBACK TO or RELEASE of
// a savepoint it made, one bearing the layer's own name) still undoes itself alone where the
// layer's savepoint of the statement stands: the rows posted before it stay in the block, the
// error says nothing of a rollback of the block, the savepoints the text made are gone with
// it, and a COMMIT stores the posted rows.
TEST_F(DbEdit, AFailingTextWithItsOwnSavepointCommandsUndoesItselfAlone)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    const char *const texts[] = {
        "SAVEPOINT a; SELECT 1/0",
        "SAVEPOINT a; ROLLBACK TO a; SELECT 1/0",
        "SAVEPOINT a; RELEASE a; SAVEPOINT a; SELECT 1/0",
        "SAVEPOINT a; SAVEPOINT b; ROLLBACK TO a; RELEASE a; SELECT 1/0",
        "SAVEPOINT a; SAVEPOINT b; ROLLBACK TO a; ROLLBACK TO a; SELECT 1/0",
        "SAVEPOINT vantor_sp; SELECT 1/0",
        "SAVEPOINT a; SAVEPOINT vantor_sp; SAVEPOINT vantor_sp; ROLLBACK TO vantor_sp; SELECT 1/0",
        "SAVEPOINT a; UPDATE t SET v = 'x'; ROLLBACK TO a; UPDATE t SET v = 'y'; SELECT 1/0",
    };
    for (const bool earlier : {false, true}) {
        for (const char *text : texts) {
            SCOPED_TRACE(std::string(text) + (earlier ? ", after a savepoint of an earlier statement" : ""));
            FDb.execute(QStringLiteral("TRUNCATE t; INSERT INTO t VALUES (1, 'a'), (2, 'b')"));
            db::Connection c;
            db::Query q;
            openTableOn(c, q);
            c.execute(QStringLiteral("BEGIN"));
            if (earlier)
                c.execute(QStringLiteral("SAVEPOINT s"));
            q.first();
            q.field(1).setAsString(QStringLiteral("A"));
            q.post();
            try {
                c.execute(QString::fromLatin1(text));
                ADD_FAILURE() << "no error";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.sqlState, QStringLiteral("22012")) << e.message.toStdString();
                EXPECT_FALSE(e.message.contains(QStringLiteral("ロールバックされました"))) << e.message.toStdString();
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(c.transactionState(), db::TransactionState::InBlock);
            EXPECT_EQ(fetched(q), QStringLiteral("1:A,2:b"));
            // The savepoints the text made went with it; one made before it stands.
            EXPECT_THROW(c.execute(QStringLiteral("RELEASE a")), db::Error);
            if (earlier) {
                // What was posted after the earlier savepoint goes back with it.
                c.execute(QStringLiteral("ROLLBACK TO s"));
                QCoreApplication::processEvents();
                EXPECT_EQ(fetched(q), QStringLiteral("1:a,2:b"));
                q.first();
                q.field(1).setAsString(QStringLiteral("A"));
                q.post();
            }
            c.commit();
            EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,A);(2,b)"));
        }
    }
}

// The catalog look-up of the first change of a result decides nothing when it fails: the
// failure is told (a lost session in the words of the loss), what was typed is kept in the
// record, and the result is not taken for read-only. Once the session is usable again the
// post decides and stores the value; while it is lost every try says so again.
TEST_F(DbEdit, AChangeWhoseLookUpFailsKeepsTheValueAndIsDecidedAgain)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b')"));
    {
        SCOPED_TRACE("a failed block");
        db::Connection c;
        db::Query q;
        openTableOn(c, q);
        c.setStatementSavepoints(false);
        c.execute(QStringLiteral("BEGIN"));
        EXPECT_THROW(c.execute(QStringLiteral("SELECT 1/0")), db::Error);
        EXPECT_FALSE(q.canModify());
        try {
            q.field(1).setAsString(QStringLiteral("A"));
            ADD_FAILURE() << "no error in a failed block";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.sqlState, QStringLiteral("25P02")) << e.message.toStdString();
        }
        EXPECT_EQ(q.state(), db::DataSet::State::Edit);
        EXPECT_TRUE(q.fieldChanged(1));
        EXPECT_EQ(q.field(1).asString(), QStringLiteral("A"));
        c.rollback();
        EXPECT_TRUE(q.canModify());
        q.post();
        EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,A);(2,b)"));
    }
    {
        SCOPED_TRACE("a lost session");
        db::Connection c;
        db::Query q;
        openTableOn(c, q);
        exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(c.backendPid()));
        try {
            q.field(1).setAsString(QStringLiteral("lost"));
            ADD_FAILURE() << "no error after the session was ended";
        } catch (const db::Error &e) {
            EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost);
            EXPECT_TRUE(e.message.startsWith(QStringLiteral("データベースとの接続が切断されています。再接続してください。\n")))
                << e.message.toStdString();
            EXPECT_TRUE(e.message.contains(QStringLiteral("terminating connection"))) << e.message.toStdString();
        }
        EXPECT_EQ(q.state(), db::DataSet::State::Edit);
        EXPECT_EQ(q.field(1).asString(), QStringLiteral("lost"));
        q.field(1).setAsString(QStringLiteral("lost2")); // typing goes on without another error
        EXPECT_EQ(db::DataSet::withUnpostedChanges(&c), std::vector<db::DataSet *>{&q});
        for (int i = 0; i < 2; ++i) {
            try {
                q.post();
                ADD_FAILURE() << "posted on a lost session";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.kind, db::Error::Kind::ConnectionLost) << e.message.toStdString();
            }
            EXPECT_EQ(q.state(), db::DataSet::State::Edit);
            EXPECT_EQ(q.field(1).asString(), QStringLiteral("lost2"));
        }
        EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(1,A);(2,b)"));
    }
}

TEST_F(DbEdit, ZeroByteInAnEditedValueIsRefused)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (v text, b bytea)"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES ('a', NULL)"));
    db::Query q;
    openOn(q, QStringLiteral("SELECT * FROM t"));
    try {
        q.field(0).setAsString(QStringLiteral("x") + QChar(0));
        q.post();
        ADD_FAILURE() << "a zero byte was accepted";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Refused);
    }
    q.cancel();
    // Bytes are fine in a bytea column.
    q.field(1).setAsBytes(QByteArray("\0\1", 2));
    q.post();
    EXPECT_EQ(q.field(1).asBytes(), QByteArray("\0\1", 2));
    EXPECT_EQ(rows(QStringLiteral("t")), QStringLiteral("(a,\"\\\\x0001\")"));
}

} // namespace

namespace {

TEST_F(DbEdit, DisplayTextWrittenBackRoundTrips)
{
    FDb.execute(QStringLiteral("CREATE TABLE k (id int, b bool, d date, ts timestamp, tz timestamptz, by bytea, n numeric(6,2), "
                               "i int, s varchar(5), iv interval, u uuid, j json, a int[])"));
    FDb.execute(QStringLiteral("INSERT INTO k (id) VALUES (1)"));
    FDb.execute(QStringLiteral("SET TimeZone = 'Asia/Tokyo'"));
    struct Case { const char *column; const char *text; const char *shown; const char *stored; };
    const Case cases[] = {
        {"b", "False", "False", "false"},
        {"b", "true", "True", "true"},
        {"d", "2024/02/29", "2024/02/29", "2024-02-29"},
        {"ts", "2024/01/02 03:04:05", "2024/01/02 03:04:05", "2024-01-02 03:04:05"},
        {"ts", "2024/01/02", "2024/01/02 00:00:00", "2024-01-02 00:00:00"},
        // the whole value: fraction, era, zone
        {"ts", "0001/01/01 00:00:00.000001 BC", "0001/01/01 00:00:00.000001 BC", "0001-01-01 00:00:00.000001 BC"},
        {"ts", "2024/12/31 23:59:59.999999", "2024/12/31 23:59:59.999999", "2024-12-31 23:59:59.999999"},
        // (stored: as psql's session in UTC reads it)
        {"tz", "2024/01/02 03:04:05.5+09", "2024/01/02 03:04:05.5+09", "2024-01-01 18:04:05.5+00"},
        {"tz", "2024/01/02 03:04:05-03:30", "2024/01/02 15:34:05+09", "2024-01-02 06:34:05+00"},
        {"d", "0044/03/15 BC", "0044/03/15 BC", "0044-03-15 BC"},
        {"by", "0aff", "\\x0aff", "\\x0aff"},
        {"by", "\\x00ff", "\\x00ff", "\\x00ff"},
        {"n", "1.5", "1.50", "1.50"},
        {"i", "", "", nullptr}, // empty text: NULL
        {"iv", "", "", nullptr}, // also for types read as plain strings
        {"u", "", "", nullptr},
        {"j", "", "", nullptr},
        {"a", "", "", nullptr},
        {"s", "", "", ""},      // but an empty string stays a string
        {"s", "日本", "日本", "日本"},
    };
    for (const Case &c : cases) {
        db::Query q;
        q.setConnection(&FDb);
        q.setSql(QStringLiteral("SELECT * FROM k"));
        q.open();
        db::Field &f = q.fieldByName(QString::fromLatin1(c.column));
        f.setText(QString::fromUtf8(c.text));
        q.post();
        EXPECT_EQ(f.text(), QString::fromUtf8(c.shown)) << c.column << " " << c.text;
        const QString stored = scalar(QStringLiteral("SELECT %1::text FROM %2.k").arg(QLatin1String(c.column), schema()));
        if (c.stored)
            EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.column << " " << c.text;
        else
            EXPECT_TRUE(f.isNull()) << c.column;
    }
}

} // namespace

namespace {

// Two rows of a table without a key that differ only in one column whose values "=" cannot
// tell apart (or cannot compare at all). Editing or deleting the row shown must change that
// row and no other, whichever of the two it is.
struct LookalikeCase {
    const char *type;
    const char *first;  // SQL literals (NULL allowed)
    const char *second;
};

const LookalikeCase kLookalikes[] = {
    {"json", "'{\"a\": 1}'", "'{\"a\":1}'"},
    {"jsonb", "'1.0'", "'1.00'"},
    {"numeric", "1.0", "1.00"},
    {"numeric", "1", "1.000"},
    {"numeric[]", "'{1.0}'", "'{1.00}'"},
    {"interval", "'1 day'", "'24 hours'"},
    {"interval", "'1 mon'", "'30 days'"},
    {"float8", "'-0'", "'0'"},
    {"float4", "'-0'", "'0'"},
    {"bpchar", "'a'", "'a  '"},
    {"text", "'a'", "'a '"},
    {"int[]", "'{1,2}'", "'[0:1]={1,2}'"},
    {"timetz", "'12:00+00'", "'13:00+01'"},
    {"xml", "'<a/>'", "'<a></a>'"},
    {"point", "'(1,2)'", "'(1,3)'"},
    {"lookalike_pair", "ROW(1.0, 'x')", "ROW(1.00, 'x')"},
    {"jsonb", "NULL", "'null'"},
    {"text", "NULL", "''"},
    {"int[]", "'{NULL}'", "'{}'"},
    // A nondeterministic collation calls these equal; their bytes differ.
    {"text COLLATE ci", "'a'", "'A'"},
    {"text COLLATE ci", "U&'\\00E9'", "U&'e\\0301'"}, // é written whole (NFC) and decomposed (NFD)
    {"varchar(3) COLLATE ci", "'ab'", "'AB'"},
    {"ci_text", "'x'", "'X'"},
    {"ci_text[]", "'{a}'", "'{A}'"},
    {"ci_pair", "ROW('a')", "ROW('A')"},
    // Domains over domains and over types without "=" are compared as their base type.
    {"json_d2", "'{\"a\": 1}'", "'{\"a\":1}'"},
    {"mood_d2", "'ok'", "'sad'"},
};

// The value as the result shows it (format gives '' for NULL, hence the CASE), ordered by its
// bytes whatever the column's collation.
const QString kShownText = QStringLiteral("(CASE WHEN v IS NULL THEN '<null>' ELSE format('%s', v) END) COLLATE \"C\"");

class DbEditLookalikes : public DbEdit {
protected:
    void SetUp() override
    {
        DbEdit::SetUp();
        FDb.execute(QStringLiteral("CREATE TYPE lookalike_pair AS (n numeric, t text)"));
        FDb.execute(QStringLiteral("CREATE COLLATION ci (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
        FDb.execute(QStringLiteral("CREATE DOMAIN ci_text AS text COLLATE ci"));
        FDb.execute(QStringLiteral("CREATE TYPE ci_pair AS (t text COLLATE ci)"));
        FDb.execute(QStringLiteral("CREATE DOMAIN json_d1 AS json"));
        FDb.execute(QStringLiteral("CREATE DOMAIN json_d2 AS json_d1"));
        FDb.execute(QStringLiteral("CREATE TYPE mood AS ENUM ('sad', 'ok')"));
        FDb.execute(QStringLiteral("CREATE DOMAIN mood_d1 AS mood"));
        FDb.execute(QStringLiteral("CREATE DOMAIN mood_d2 AS mood_d1"));
    }
    // "mark=value" of every row, by the value's text (NULL as "<null>").
    QString state()
    {
        return scalar(QStringLiteral("SELECT string_agg(m || '=' || %2, ';' ORDER BY %2, m) FROM %1.look")
                          .arg(schema(), kShownText));
    }
};

TEST_F(DbEditLookalikes, EditAndDeleteChangeExactlyTheRowShown)
{
    for (const LookalikeCase &c : kLookalikes) {
        const QString what = QStringLiteral("%1 %2/%3").arg(QLatin1String(c.type), QLatin1String(c.first), QLatin1String(c.second));
        FDb.execute(QStringLiteral("DROP TABLE IF EXISTS look"));
        FDb.execute(QStringLiteral("CREATE TABLE look (m text, v %1)").arg(QLatin1String(c.type)));
        for (int shown = 0; shown < 2; ++shown) {
            for (const bool remove : {false, true}) {
                FDb.execute(QStringLiteral("DELETE FROM look"));
                FDb.execute(QStringLiteral("INSERT INTO look VALUES ('same', %1), ('same', %2)")
                                .arg(QLatin1String(c.first), QLatin1String(c.second)));
                db::Query q;
                openOn(q, QStringLiteral("SELECT m, v FROM look ORDER BY %1").arg(kShownText));
                ASSERT_TRUE(q.canModify()) << what.toStdString();
                ASSERT_EQ(q.recordCount(), 2);
                q.setRecNo(shown + 1);
                auto text = [&](int row) {
                    return q.isNull(row, 1) ? QStringLiteral("<null>") : q.valueString(row, 1);
                };
                const QString v = text(shown);
                const QString other = text(1 - shown);
                QStringList expected;
                try {
                    if (remove) {
                        q.deleteRecord();
                        expected << QStringLiteral("same=") + other;
                    } else {
                        q.edit();
                        q.field(0).setAsString(QStringLiteral("edited"));
                        q.post();
                        EXPECT_EQ(q.field(0).asString(), QStringLiteral("edited")) << what.toStdString();
                        EXPECT_EQ(text(shown), v) << what.toStdString();
                        expected << QStringLiteral("edited=") + v << QStringLiteral("same=") + other;
                        if (shown == 1)
                            std::swap(expected[0], expected[1]);
                    }
                } catch (const db::Error &e) {
                    ADD_FAILURE() << what.toStdString() << (remove ? " delete" : " edit") << " row " << shown << ": "
                                  << e.message.toStdString();
                    continue;
                }
                EXPECT_EQ(state(), expected.join(QLatin1Char(';')))
                    << what.toStdString() << (remove ? " delete" : " edit") << " row " << shown;
            }
        }
    }
}

// A row read before the user changed a setting in the session (SET, outside the user's block
// and inside it) is the row a change or a deletion reaches: its values are read back as they
// were written when the row arrived, never through a text the server writes under the new
// setting, and the session's settings stay as the user set them. Before, a timestamptz row
// took no change after a new TimeZone ("対象の行が見つかりません"), and of two regclass rows
// the one read as "t" was taken for the other schema's t once the search path put that schema
// first. (IntervalStyle and DateStyle matter once the user's own styles stand in the session.)
TEST_F(DbEdit, ARowReadBeforeTheUserChangedASettingIsTheRowChangedOrDeleted)
{
    const QString other = testdb::uniqueName(QStringLiteral("rowid"));
    const testdb::ExtraSchemas extra({other});
    FDb.execute(QStringLiteral("CREATE TABLE t (a int)"));
    FDb.execute(QStringLiteral("CREATE TABLE %1.t (a int)").arg(other));
    struct Case {
        const char *setting;
        const char *type;
        QString first, second; // SQL literals; the first row is the one changed
        QString before, after; // the values of the setting
    };
    const Case cases[] = {
        {"TimeZone", "timestamptz", "'2024-04-06 12:00:00+09'", "'2024-04-06 12:00:00+10'", "Asia/Tokyo", "Asia/Kathmandu"},
        {"search_path", "regclass", QStringLiteral("'%1.t'::regclass").arg(schema()), QStringLiteral("'%1.t'::regclass").arg(other),
         schema() + QStringLiteral(", public"), other + QStringLiteral(", ") + schema() + QStringLiteral(", public")},
        {"search_path", "regclass[]", QStringLiteral("'{%1.t}'::regclass[]").arg(schema()),
         QStringLiteral("'{%1.t}'::regclass[]").arg(other),
         schema() + QStringLiteral(", public"), other + QStringLiteral(", ") + schema() + QStringLiteral(", public")},
        {"IntervalStyle", "interval", "'-1 days -02:03:04'", "'-1 days +02:03:04'", "sql_standard", "postgres"},
        {"DateStyle", "timestamp", "'2024-02-01 00:00'", "'2024-01-02 00:00'", "SQL, DMY", "SQL, MDY"},
    };
    for (const Case &c : cases) {
        for (const bool remove : {false, true}) {
            for (const bool inBlock : {false, true}) {
                const std::string what = std::string(c.setting) + " " + c.type + (remove ? " delete" : " edit")
                                         + (inBlock ? " in the user's block" : "");
                FDb.execute(QStringLiteral("DROP TABLE IF EXISTS look"));
                FDb.execute(QStringLiteral("CREATE TABLE look (m text, v %1)").arg(QLatin1String(c.type)));
                FDb.execute(QStringLiteral("INSERT INTO look VALUES ('same', %1), ('same', %2)").arg(c.first, c.second));
                auto set = [&](const QString &value) {
                    FDb.execute(QStringLiteral("SELECT pg_catalog.set_config('%1', '%2', false)").arg(QLatin1String(c.setting), value));
                };
                set(c.before);
                db::Query q;
                openOn(q, QStringLiteral("SELECT m, v FROM look ORDER BY ctid"));
                ASSERT_TRUE(q.canModify()) << what;
                if (inBlock)
                    FDb.startTransaction();
                set(c.after);
                const QString setNow = value(QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(c.setting)));
                try {
                    if (remove) {
                        q.deleteRecord();
                    } else {
                        q.edit();
                        q.field(0).setAsString(QStringLiteral("edited"));
                        q.post();
                    }
                } catch (const db::Error &e) {
                    ADD_FAILURE() << what << ": " << e.message.toStdString();
                }
                EXPECT_EQ(value(QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(c.setting))), setNow)
                    << what << ": the user's setting stands";
                if (inBlock)
                    FDb.commit();
                auto marks = [&](const QString &v) {
                    return testdb::psqlValue(
                        QStringLiteral("SELECT coalesce(string_agg(m, ','), '-') FROM %1.look WHERE v IS NOT DISTINCT FROM %2")
                            .arg(schema(), v));
                };
                EXPECT_EQ(marks(c.first), remove ? QStringLiteral("-") : QStringLiteral("edited")) << what;
                EXPECT_EQ(marks(c.second), QStringLiteral("same")) << what;
                set(c.before);
            }
        }
    }
}

} // namespace

namespace {

// The look-alike names (la.t, la."T", la."t ", "La".t, "la ".t, "la.x".t, …) in a database of
// the test's own, with a layer connection on it.
class DbEditLookAlikeNames : public testdb::DatabaseTest {
protected:
    void SetUp() override
    {
        testdb::DatabaseTest::SetUp();
        FNames = testdb::loadLookAlikeNames(database());
        testdb::setLayerParams(FDb, database());
        FDb.setParam(QStringLiteral("CharacterSet"), QStringLiteral("UTF8"));
        ASSERT_NO_THROW(FDb.open());
    }
    void TearDown() override
    {
        FDb.close();
        testdb::DatabaseTest::TearDown();
        testdb::dropLookAlikeRoles(FNames);
    }
    testdb::LookAlikeNames FNames;
    db::Connection FDb;
};

// A table of regclass values naming each of the look-alike tables, read while the search path
// is la (so la's tables show by name alone and the others with their schemas, quoted as the
// server quotes them), then changed row by row after the user's SET put "La" and "la " first:
// each note lands on the row of the table the row named when it was read, by OID. Before, the
// row read as "t" was taken for "La".t.
TEST_F(DbEditLookAlikeNames, RegclassValuesNamingTwinTablesFindTheirOwnRowsAfterTheSearchPathChanged)
{
    FDb.execute(QStringLiteral("CREATE TABLE public.refs (r regclass, note text)"));
    FDb.execute(QStringLiteral("INSERT INTO public.refs SELECT c.oid, NULL FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                               "WHERE c.relkind = 'r' AND n.nspname IN ('la', 'La', 'la ', 'la.x') ORDER BY c.oid"));
    FDb.execute(QStringLiteral("SET search_path = la, public"));
    db::Query q;
    q.setConnection(&FDb);
    q.setSql(QStringLiteral("SELECT r, note FROM public.refs ORDER BY r::oid"));
    q.open();
    ASSERT_TRUE(q.canModify());
    const int n = q.recordCount();
    ASSERT_GE(n, 9);
    QStringList shown;
    for (int r = 0; r < n; ++r)
        shown << q.valueString(r, 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("t")) && shown.contains(QStringLiteral("\"T\""))
                && shown.contains(QStringLiteral("\"La\".t")) && shown.contains(QStringLiteral("\"la.x\".t")))
        << shown.join(u'|').toStdString();
    FDb.execute(QStringLiteral("SET search_path = \"La\", \"la \", \"la.x\", la, public"));
    for (int r = 0; r < n; ++r) {
        q.setRecNo(r + 1);
        q.edit();
        q.field(1).setAsString(shown.at(r));
        try {
            q.post();
        } catch (const db::Error &e) {
            ADD_FAILURE() << shown.at(r).toStdString() << ": " << e.message.toStdString();
            q.cancel();
        }
    }
    // Each note names its row's table as the row showed it then, which psql reads back under
    // that search path into the row's OID.
    EXPECT_EQ(testdb::psqlValue(QStringLiteral("SELECT count(*) FILTER (WHERE note IS NULL OR note::regclass <> r) || '/' || count(*) "
                                               "FROM public.refs"),
                                QStringLiteral("la"), database()),
              QStringLiteral("0/%1").arg(n));
}

} // namespace

namespace {

TEST_F(DbEdit, RowsThatLookTheSameButDifferInHiddenColumnsAreRefused)
{
    FDb.execute(QStringLiteral("CREATE TABLE hid (a int, b int)"));
    FDb.execute(QStringLiteral("INSERT INTO hid VALUES (1, 10), (1, 20), (2, 30)"));
    db::Query q;
    openOn(q, QStringLiteral("SELECT a FROM hid ORDER BY a"));
    ASSERT_TRUE(q.canModify());
    q.edit();
    q.field(0).setAsInteger(5);
    try {
        q.post();
        ADD_FAILURE() << "an edit picked one of two rows";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.kind, db::Error::Kind::Refused);
        EXPECT_TRUE(e.message.contains(QStringLiteral("複数"))) << e.message.toStdString();
    }
    q.cancel();
    EXPECT_THROW(q.deleteRecord(), db::Error);
    EXPECT_EQ(rows(QStringLiteral("hid")), QStringLiteral("(1,10);(1,20);(2,30)"));
    // A row that is unique by what is shown is still edited and deleted.
    q.last();
    q.edit();
    q.field(0).setAsInteger(3);
    q.post();
    EXPECT_EQ(rows(QStringLiteral("hid")), QStringLiteral("(1,10);(1,20);(3,30)"));
    q.deleteRecord();
    EXPECT_EQ(rows(QStringLiteral("hid")), QStringLiteral("(1,10);(1,20)"));
    // Inside the caller's block the refusal leaves the block usable.
    FDb.startTransaction();
    q.first();
    EXPECT_THROW(q.deleteRecord(), db::Error);
    FDb.execute(QStringLiteral("INSERT INTO hid VALUES (9, 90)"));
    FDb.commit();
    EXPECT_EQ(rows(QStringLiteral("hid")), QStringLiteral("(1,10);(1,20);(9,90)"));
}

} // namespace

// A pending value taken back shows the stored one again and is not posted; the other pending
// values of the record stay.
TEST_F(DbEdit, ARevertedFieldShowsItsStoredValueAndIsNotPosted)
{
    FDb.execute(QStringLiteral("CREATE TABLE rv (id int PRIMARY KEY, a text, b text)"));
    FDb.execute(QStringLiteral("INSERT INTO rv VALUES (1, 'a1', NULL)"));
    db::Query q;
    openOn(q, QStringLiteral("SELECT id, a, b FROM rv"));
    EXPECT_FALSE(q.anyFieldChanged());
    q.field(1).setAsString(QStringLiteral("changed"));
    q.field(2).setAsString(QStringLiteral("b2"));
    EXPECT_TRUE(q.fieldChanged(1));
    EXPECT_FALSE(q.fieldChanged(0));
    q.revertField(2);
    EXPECT_TRUE(q.field(2).isNull());
    EXPECT_FALSE(q.fieldChanged(2));
    EXPECT_TRUE(q.anyFieldChanged());
    q.revertField(1);
    EXPECT_EQ(q.field(1).asString(), QStringLiteral("a1"));
    EXPECT_FALSE(q.anyFieldChanged());
    q.field(2).setAsString(QStringLiteral("b3"));
    q.post();
    EXPECT_EQ(rows(QStringLiteral("rv")), QStringLiteral("(1,a1,b3)"));
}

// Another session renames the table a result shows and makes a copy of it under the old name,
// committed before the change: the change, the deletion and the insertion each lead to the
// copy (the statements write the table's name), are undone there and refused, and the shown
// table, followed by its OID, keeps its rows. The caller's follower is asked what became of the
// table and its sentence begins the refusal; without one the refusal is the row-not-found one.
// Before, each change was stored in the copy with no word.
TEST_F(DbEdit, AChangeThatLedToAnotherTableUnderTheShownNameIsUndoneAndRefused)
{
    const QString s = schema();
    for (const bool follower : {false, true}) {
        SCOPED_TRACE(follower ? "with a follower" : "without a follower");
        FDb.execute(QStringLiteral("DROP TABLE IF EXISTS gt, gt_keep"));
        FDb.execute(QStringLiteral("CREATE TABLE gt (id int PRIMARY KEY, v text)"));
        FDb.execute(QStringLiteral("INSERT INTO gt VALUES (1, 'a'), (2, 'b')"));
        const QString oid = scalar(QStringLiteral("SELECT '%1.gt'::regclass::oid").arg(s));
        db::Query q;
        openOn(q, QStringLiteral("SELECT id, v FROM gt ORDER BY id"));
        ASSERT_TRUE(q.canModify());
        std::vector<db::DataSet::ShownTable> asked;
        if (follower)
            q.setTableFollower([&asked](const db::DataSet::ShownTable &t) {
                asked.push_back(t);
                return QStringLiteral("「%1.%2」：移りました。").arg(t.schema, t.name);
            });
        exec(QStringLiteral("ALTER TABLE %1.gt RENAME TO gt_keep; CREATE TABLE %1.gt AS SELECT * FROM %1.gt_keep; "
                            "ALTER TABLE %1.gt ADD PRIMARY KEY (id)")
                 .arg(s));
        const QString expected = follower ? QStringLiteral("「%1.gt」：移りました。変更は取り消されました。").arg(s)
                                          : QStringLiteral("対象の行が見つかりません。他のユーザーが変更または削除した可能性があります。変更は取り消されました。");
        auto refusal = [&](const std::function<void()> &change, const char *what) {
            try {
                change();
                ADD_FAILURE() << what << ": stored";
            } catch (const db::Error &e) {
                EXPECT_EQ(e.kind, db::Error::Kind::Refused) << what;
                EXPECT_EQ(e.message, expected) << what << ": " << e.message.toStdString();
            }
        };
        q.field(1).setAsString(QStringLiteral("changed"));
        refusal([&] { q.post(); }, "change");
        EXPECT_EQ(q.state(), db::DataSet::State::Edit) << "the typed value stays";
        q.cancel();
        refusal([&] { q.deleteRecord(); }, "deletion");
        q.append();
        q.field(0).setAsInteger(3);
        q.field(1).setAsString(QStringLiteral("c"));
        refusal([&] { q.post(); }, "insertion");
        q.cancel();
        EXPECT_FALSE(FDb.inTransaction());
        // The shown table by its OID, and the copy, hold what they held.
        EXPECT_EQ(scalar(QStringLiteral("SELECT relname FROM pg_class WHERE oid = %1").arg(oid)), QStringLiteral("gt_keep"));
        EXPECT_EQ(rows(QStringLiteral("gt_keep")), QStringLiteral("(1,a);(2,b)"));
        EXPECT_EQ(rows(QStringLiteral("gt")), QStringLiteral("(1,a);(2,b)"));
        if (follower) {
            ASSERT_EQ(asked.size(), 3u);
            EXPECT_EQ(QString::number(asked.front().oid), oid);
            EXPECT_EQ(asked.front().name, QStringLiteral("gt"));
            const std::vector<std::pair<int, QString>> columns{{1, QStringLiteral("id")}, {2, QStringLiteral("v")}};
            EXPECT_EQ(asked.front().columns, columns);
        }
        q.close();
    }
}

// The statement tied to the shown table costs nothing more: a change, an insertion and a
// deletion outside a block are each BEGIN, the statement and COMMIT, and a change that finds
// its table as shown asks no follower.
TEST_F(DbEdit, AChangeCostsItsStatementAndItsBlockAlone)
{
    FDb.execute(QStringLiteral("CREATE TABLE rt (id int PRIMARY KEY, v text)"));
    FDb.execute(QStringLiteral("INSERT INTO rt VALUES (1, 'a'), (2, 'b')"));
    db::Query q;
    openOn(q, QStringLiteral("SELECT id, v FROM rt ORDER BY id"));
    ASSERT_TRUE(q.canModify());
    int asked = 0;
    q.setTableFollower([&asked](const db::DataSet::ShownTable &) {
        ++asked;
        return QString();
    });
    auto trips = [&](const std::function<void()> &change) {
        const qint64 before = FDb.roundTrips();
        change();
        return FDb.roundTrips() - before;
    };
    q.field(1).setAsString(QStringLiteral("x"));
    EXPECT_EQ(trips([&] { q.post(); }), 3);
    q.append();
    q.field(0).setAsInteger(3);
    q.field(1).setAsString(QStringLiteral("c"));
    EXPECT_EQ(trips([&] { q.post(); }), 3);
    q.first();
    EXPECT_EQ(trips([&] { q.deleteRecord(); }), 3);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(rows(QStringLiteral("rt")), QStringLiteral("(2,b);(3,c)"));
}

// An empty value is NULL in every column whose type has no empty value: an enum, a user range
// type, a domain over an enum, also as an element of an array; the empty text stays '' where it
// is a value (text, varchar, a domain over text, xml). A column of a domain over an enum takes
// changes and deletions (its row is found by its base type's "="). Before, '' was sent for every
// type of the database's own (refused by the server: NULL could not be set), and a table with a
// domain over an enum refused every change ("operator does not exist: mood_d = mood").
TEST_F(DbEdit, AnEmptyValueIsNullUnlessTheTypeHasAnEmptyValue)
{
    FDb.execute(QStringLiteral("CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy')"));
    FDb.execute(QStringLiteral("CREATE DOMAIN mood_d AS mood"));
    FDb.execute(QStringLiteral("CREATE DOMAIN text_d AS text"));
    FDb.execute(QStringLiteral("CREATE TYPE floatrange AS RANGE (subtype = float8)"));
    FDb.execute(QStringLiteral("CREATE TABLE ev (id int PRIMARY KEY, m mood, r floatrange, d mood_d, t text, "
                               "vc varchar(5), td text_d, x xml, ma mood[])"));
    FDb.execute(QStringLiteral("INSERT INTO ev VALUES (1, 'ok', '[1,2)', 'happy', 't', 'v', 'td', '<a/>', '{ok,sad}'), "
                               "(2, 'sad', '[3,4)', 'sad', 'u', 'w', 'te', '<b/>', '{happy}')"));
    db::Query q;
    q.setObjectView(true);
    openOn(q, QStringLiteral("SELECT id, m, r, d, t, vc, td, x, ma FROM ev ORDER BY id"));
    struct Case {
        const char *field;
        const char *stored; // the server's reading afterwards
    };
    const Case cases[] = {
        {"m", "m IS NULL"},  {"r", "r IS NULL"},    {"d", "d IS NULL"},    {"t", "t = ''"},
        {"vc", "vc = ''"},   {"td", "td = ''"},     {"x", "x::text = ''"}, {"ma[1]", "ma IS NOT DISTINCT FROM '{NULL,sad}'"},
    };
    for (const Case &c : cases) {
        db::Field *f = q.findField(QLatin1String(c.field));
        ASSERT_NE(f, nullptr) << c.field;
        f->setText(QString());
        EXPECT_NO_THROW(q.post()) << c.field;
        EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM %2.ev WHERE id = 1").arg(QLatin1String(c.stored), schema())),
                  QStringLiteral("t"))
            << c.field;
    }
    // The domain over an enum: a changed value, then the row deleted.
    q.next();
    q.fieldByName(QStringLiteral("d")).setText(QStringLiteral("ok"));
    EXPECT_NO_THROW(q.post());
    EXPECT_EQ(scalar(QStringLiteral("SELECT d FROM %1.ev WHERE id = 2").arg(schema())), QStringLiteral("ok"));
    EXPECT_NO_THROW(q.deleteRecord());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.ev").arg(schema())), QStringLiteral("1"));
}

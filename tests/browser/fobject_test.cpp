// The connection window against the sandbox server: creation steps, close, and the SQL
// services that every other window uses.
#include "core/kdopeners.h"
#include "main/program_windows.h"
#include "app/fmain.h"
#include "browser/fobject.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "support/qstring_printer.h"
#include "support/own_database.h"
#include "support/testdb_mainwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A tool window that records WM_DBCHANGE and closes when its connection is gone.
class ToolWindow : public TkdForm
{
public:
    using TkdForm::TkdForm;
    // Number of DBChange calls since construction. A test that expects an exact count has to add
    // the window before the connection is opened, or it misses the notice.
    int changes = 0;
    // Counts first and closes second, so the call that ends the window is counted too. A window
    // whose owner is still open only counts and stays.
    void DBChange() override
    {
        ++changes;
        if (!OwnerFormOpen())
            close();
    }
};

class ConnectionWindowTest : public testdb::MainWindowTest
{
protected:
    // An empty schemaName stands for the test's own schema, so an empty schema cannot be passed to
    // the program through here. The values are positional: host, port, database, schema, user,
    // password. Swapping two of them still compiles, since they are the same type of text.
    TConnectArgs Args(const QString &schemaName = QString()) const
    {
        const testdb::Params &p = testdb::params();
        return {p.host, p.port, p.database, schemaName.isEmpty() ? schema() : schemaName, p.user, p.password};
    }
    // Hides the base class's Open, whose first argument is the database name; the empty string
    // passed here leaves that choice to the base. A test that needs another database has to call
    // MainWindowTest::Open by its qualified name.
    TfrmObject *Open(const QString &schemaName = QString()) { return MainWindowTest::Open(QString(), schemaName); }
    // Runs in the window's own session, so it sees that window's uncommitted rows, which scalar()
    // does not. It goes through the query that OpenSQL and ExecuteSQL share: a result the caller
    // still holds from f is closed by this call. A result without rows comes back as an empty
    // string.
    QString Value(TfrmObject *f, const QString &sql)
    {
        db::Query *q = f->OpenSQL(sql);
        const QString v = q->isEmpty() ? QString() : q->field(0).asString();
        q->close();
        return v;
    }
};

} // namespace

TEST_F(ConnectionWindowTest, CreationConnectsAndJoinsTheMainWindow)
{
    // Added before Open so that it is already a child window when the connection is announced. The
    // check further down wants exactly one notice for one opened connection, neither none nor a
    // repeat.
    auto *probe = new ToolWindow(Main);
    Main->AddChildWindow(probe);
    TfrmObject *f = Open();
    const testdb::Params &p = testdb::params();
    const QString identity = p.user + QStringLiteral(" @ ") + p.database + QStringLiteral("/") + p.host
        + QStringLiteral(":") + p.port;
    EXPECT_EQ(f->windowTitle(), QStringLiteral("オブジェクトリスト - ") + identity);
    EXPECT_EQ(f->DBName, p.database);

    // Version from the server's numeric version: version choices work on every server.
    const int num = scalar(QStringLiteral("SHOW server_version_num")).toInt();
    // The first two digits are the major version and the remainder is moved up by two places:
    // 150004 gives 150000 + 4 * 100 = 150400. Comparisons with DBVer() need numbers in this form,
    // not the server's own.
    EXPECT_EQ(f->DBVer(), (num / 10000) * 10000 + (num % 10000) * 100);
    EXPECT_GE(f->DBVer(), 100000);
    // The server is at least 100000 by the check above, which is past 90100, so the first text is
    // the one chosen.
    EXPECT_EQ(f->VerStr(90100, QStringLiteral("new"), QStringLiteral("old")), QStringLiteral("new"));
    EXPECT_EQ(f->g_Linux_Ver(), Value(f, QStringLiteral("SELECT version()")).contains(QLatin1String("linux")));

    // MYSID is the process id of the server session behind the window, which lets a test look for
    // that session in pg_stat_activity.
    EXPECT_EQ(QString::number(f->MYSID), Value(f, QStringLiteral("SELECT pg_backend_pid()")));
    EXPECT_EQ(f->GetMySID(), f->MYSID);
    EXPECT_EQ(Value(f, QStringLiteral("SELECT current_schema()")), schema());
    EXPECT_EQ(f->ConnectionParam(QStringLiteral("MetaDefSchema")), schema());
    EXPECT_EQ(Value(f, QStringLiteral("SELECT current_setting('application_name')")),
              QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // UpdateToCommit off: the connection works inside an explicit transaction.
    EXPECT_TRUE(f->dbsMain()->inTransaction());

    EXPECT_EQ(Main->Connections(), QList<TkdConnForm *>{f});
    EXPECT_EQ(Main->cmbDBName->currentText(), identity);
    EXPECT_EQ(Main->CurrentForm(), f);
    EXPECT_TRUE(Main->actDBCommit->isEnabled());
    EXPECT_EQ(probe->changes, 1);
    ASSERT_TRUE(f->FTaskButton);
    // The button holds the first ten characters and an ellipsis: "postgres @ sales/..." becomes
    // "postgres @" plus U+2026. The full title stays reachable through the tool tip.
    EXPECT_EQ(f->FTaskButton->text(), identity.left(10) + QChar(0x2026));
    EXPECT_EQ(f->FTaskButton->toolTip(), f->windowTitle());
}

TEST_F(ConnectionWindowTest, WithUpdateToCommitOnNoTransactionIsOpened)
{
    // Set before Open because the test looks at the state that creation leaves behind. With the
    // option on, no explicit transaction is begun, the opposite of the check in the creation test.
    TkdOption::Global().UpdateToCommit = true;
    TfrmObject *f = Open();
    EXPECT_FALSE(f->dbsMain()->inTransaction());
}

TEST_F(ConnectionWindowTest, UnknownSchemaFallsBackToTheFirstSchemaName)
{
    // Letter case matters: an upper-case spelling of an existing schema is not that schema.
    TfrmObject *f = Open(schema().toUpper());
    QStringList schemas;
    f->GetSchemaInfo(schemas, true);
    ASSERT_FALSE(schemas.isEmpty());
    // The window opens in spite of the unknown name and takes the head of the schema list. The
    // next check shows that the correctly spelled schema was in that list, so letter case alone
    // made the request miss.
    EXPECT_EQ(f->ConnectionParam(QStringLiteral("MetaDefSchema")), schemas.first());
    EXPECT_TRUE(schemas.contains(schema()));
}

TEST_F(ConnectionWindowTest, SearchPathSurvivesARollbackOfTheUsersWork)
{
    TfrmObject *f = Open();
    // PostgreSQL undoes a SET made inside a transaction when that transaction rolls back. The
    // window's search path therefore has to be in force before the user's transaction begins; set
    // within it, current_schema() would change here.
    f->ExecuteSQL(QStringLiteral("ROLLBACK"));
    f->ExecuteSQL(QStringLiteral("BEGIN"));
    EXPECT_EQ(Value(f, QStringLiteral("SELECT current_schema()")), schema());
}

TEST_F(ConnectionWindowTest, FailedConnectionsLeaveNoWindowBehind)
{
    struct Case {
        const char *what;
        TConnectArgs args;
    };
    const testdb::Params &p = testdb::params();
    // The first case relies on a server that checks passwords; under trust authentication the
    // connection would succeed and reach ADD_FAILURE. The second uses a local port where no server
    // is expected, so it fails without depending on the network.
    const Case cases[] = {
        {"wrong password", {p.host, p.port, p.database, schema(), p.user, QStringLiteral("not-the-password")}},
        {"unreachable host", {QStringLiteral("127.0.0.1"), QStringLiteral("1"), p.database, schema(), p.user, p.password}},
        {"unknown database", {p.host, p.port, QStringLiteral("no_such_db_x"), schema(), p.user, p.password}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString message;
        try {
            // Create is called directly so that its db::Error arrives in this test. An exception
            // of another type is not caught here and fails the test.
            TfrmObject::Create(c.args);
            ADD_FAILURE() << "connected";
        } catch (const db::Error &e) {
            message = e.message;
        }
        EXPECT_FALSE(message.isEmpty());
        Flush();
        EXPECT_TRUE(Main->ChildWindows().isEmpty());
        EXPECT_EQ(Main->cmbDBName->count(), 0);
        EXPECT_FALSE(Main->actDBCommit->isEnabled());
    }
}

TEST_F(ConnectionWindowTest, CloseRollsBackDisconnectsAndTellsTheOtherWindows)
{
    TfrmObject *f = Open();
    auto *tool = new ToolWindow(f);
    Main->AddChildWindow(tool);
    // A QPointer turns null when its object is destroyed, so the tool window's end can be checked
    // without touching a dead pointer.
    QPointer<ToolWindow> toolAlive = tool;
    EXPECT_EQ(tool->OwnerForm(), f);
    // Read before the close, because f must not be used once its window has gone.
    const QString pid = QString::number(f->MYSID);
    // PostgreSQL creates tables transactionally, so this one vanishes with a rollback. It would
    // still be there after the close if closing committed instead.
    f->ExecuteSQL(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".left_open (id int)"));

    f->close();
    Flush();
    // Not committed, so rolled back; the server session is gone.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '") + schema()
                     + QStringLiteral("' AND tablename = 'left_open'")),
              QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ") + pid), QStringLiteral("0"));
    EXPECT_EQ(Main->cmbDBName->count(), 0);
    EXPECT_EQ(Main->CurrentForm(), nullptr);
    EXPECT_FALSE(Main->actDBCommit->isEnabled());
    // The tool window heard WM_DBCHANGE, found its connection gone and closed itself.
    EXPECT_TRUE(toolAlive.isNull());
}

TEST_F(ConnectionWindowTest, CloseAsksTheEditorsItOwns)
{
    TfrmObject *f = Open();
    auto *editor = new TkdForm(f);
    Main->AddChildWindow(editor);
    editor->SetModified(true);
    // Answers Cancel to whatever is asked and keeps the text, so the test can tell that one
    // question was put and that its refusal stopped the close.
    SetMessageBoxHook([this](MessageBoxRequest &r) {
        Boxes << r.text;
        return IDCANCEL;
    });
    EXPECT_FALSE(f->close());
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？")});
    EXPECT_EQ(Main->Connections(), QList<TkdConnForm *>{f});
    EXPECT_TRUE(f->dbsMain()->isConnected());
}

TEST_F(ConnectionWindowTest, TwoWindowsOnOneIdentityKeepTheirOwnTransactions)
{
    exec(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".t (id int)"));
    TfrmObject *a = Open();
    TfrmObject *b = Open();
    ASSERT_EQ(a->Identity(), b->Identity());
    // Both inserts stay uncommitted in separate sessions: a sees row 1, b sees row 2. The
    // unqualified name t is found through the search path each window has set.
    a->ExecuteSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
    b->ExecuteSQL(QStringLiteral("INSERT INTO t VALUES (2)"));

    // The second window is current: commit ends its transaction only.
    EXPECT_EQ(Main->CurrentForm(), b);
    Main->actDBCommitExecute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(id::text, ',') FROM ") + schema() + QStringLiteral(".t")),
              QStringLiteral("2"));
    // Activating the first window makes it current, by its own item.
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    Flush();
    EXPECT_EQ(Main->CurrentForm(), a);
    Main->actDBRollbackExecute();
    EXPECT_EQ(Value(b, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
    // Log off closes the current window only.
    Main->actDBLogoffExecute();
    Flush();
    EXPECT_EQ(Main->Connections(), QList<TkdConnForm *>{b});
    EXPECT_TRUE(b->dbsMain()->isConnected());
}

TEST_F(ConnectionWindowTest, StatementListsSplitAtSemicolonLines)
{
    exec(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".log (line text)"));
    TfrmObject *f = Open();
    struct Case {
        const char *what;
        QStringList lines;
        QString expected;
    };
    // A line holding just a semicolon, with or without blanks around it, ends a statement. In the
    // first case the five lines give insert a, a blank statement and insert b; the blank one is
    // skipped, hence "a,b". Lines between separators form one statement, as the second case shows.
    const Case cases[] = {
        {"blank statement between two ; lines runs nothing",
         {QStringLiteral("INSERT INTO log VALUES ('a')"), QStringLiteral("  ;  "), QString(), QStringLiteral(";"),
          QStringLiteral("INSERT INTO log VALUES ('b')")},
         QStringLiteral("a,b")},
        {"no ; line: one statement",
         {QStringLiteral("INSERT INTO log"), QStringLiteral("VALUES ('c')")},
         QStringLiteral("c")},
        {"only ; lines: nothing", {QStringLiteral(";"), QStringLiteral(" ;"), QStringLiteral(";")}, QString()},
        {"a statement may end with ; on its own line after a blank",
         {QStringLiteral("INSERT INTO log VALUES ('d')"), QStringLiteral("\t;\t")},
         QStringLiteral("d")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one table and one transaction, so each has to start empty. For the case
        // that runs nothing, string_agg over no rows yields null, which has to read as empty text.
        f->ExecuteSQL(QStringLiteral("DELETE FROM log"));
        f->ExecuteSQL(c.lines, false);
        EXPECT_EQ(Value(f, QStringLiteral("SELECT string_agg(line, ',' ORDER BY line) FROM log")), c.expected);
    }
}

TEST_F(ConnectionWindowTest, StatementListErrorsStopOrAreSkippedWithoutAbortingTheTransaction)
{
    exec(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".log (line text)"));
    TfrmObject *f = Open();
    ASSERT_TRUE(f->dbsMain()->inTransaction());
    f->ExecuteSQL(QStringLiteral("INSERT INTO log VALUES ('before')"));
    const QStringList three = {QStringLiteral("INSERT INTO log VALUES ('1')"), QStringLiteral(";"),
                               QStringLiteral("INSERT INTO no_such_table VALUES (1)"), QStringLiteral(";"),
                               QStringLiteral("INSERT INTO log VALUES ('3')")};
    // With false the list stops at the first error: '1' is in, the bad insert throws and '3' is
    // never sent. PostgreSQL refuses further statements in a failed transaction, so the read that
    // follows works only if the failed statement was undone by itself, with 'before' and '1' kept.
    EXPECT_THROW(f->ExecuteSQL(three, false), db::Error);
    EXPECT_EQ(Value(f, QStringLiteral("SELECT string_agg(line, ',' ORDER BY line) FROM log")), QStringLiteral("1,before"));

    // Takes out the '1' of the first run, so the second run starts from 'before' alone. With true
    // the failing statement is passed over and '3' follows.
    f->ExecuteSQL(QStringLiteral("DELETE FROM log WHERE line <> 'before'"));
    f->ExecuteSQL(three, true);
    EXPECT_EQ(Value(f, QStringLiteral("SELECT string_agg(line, ',' ORDER BY line) FROM log")),
              QStringLiteral("1,3,before"));
    // The user's transaction is still open and usable, and the earlier work is still in it.
    EXPECT_TRUE(f->dbsMain()->inTransaction());
    // COMMIT on a failed transaction acts as a rollback in PostgreSQL. Rows visible to the test's
    // own session afterwards prove that the transaction was still healthy.
    f->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(line, ',' ORDER BY line) FROM ") + schema()
                     + QStringLiteral(".log")),
              QStringLiteral("1,3,before"));
}

TEST_F(ConnectionWindowTest, OpenSqlAndExecuteSqlShareOneQuery)
{
    TfrmObject *f = Open();
    db::Query *q = f->OpenSQL(QStringLiteral("SELECT n FROM generate_series(1, 3) AS n"));
    ASSERT_TRUE(q->isActive());
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("1"));
    // Any other service closes the result; ExecuteSQL leaves the query closed.
    f->ExecuteSQL(QStringLiteral("SELECT 1"));
    EXPECT_FALSE(q->isActive());

    // Values go to the names in order of first appearance: :A takes "x", :B the second text, and
    // the repeated :A reuses "x". The third value has no name left and is ignored. The quote and
    // semicolon come back as plain data.
    q = f->OpenSQL(QStringLiteral("SELECT :A || '-' || :B || '-' || :A"),
                   {QStringLiteral("x"), QStringLiteral("y'; DROP TABLE t; --"), QStringLiteral("ignored")});
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("x-y'; DROP TABLE t; ---x"));
    // Fewer values than names is an error, unlike a surplus. Either kind of failure leaves the
    // shared query closed, so no older result can be read by mistake.
    EXPECT_THROW(f->OpenSQL(QStringLiteral("SELECT :A, :B"), {QStringLiteral("only one")}), db::Error);
    EXPECT_FALSE(q->isActive());
    EXPECT_THROW(f->OpenSQL(QStringLiteral("SELECT * FROM no_such_table")), db::Error);
    EXPECT_FALSE(q->isActive());

    exec(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".p (v text)"));
    f->ExecuteSQL(QStringLiteral("INSERT INTO p VALUES (:V)"), {QStringLiteral("it's")});
    EXPECT_EQ(Value(f, QStringLiteral("SELECT v FROM p")), QStringLiteral("it's"));
}

// The lookups list every login role (and "public" last when asked), every group role and
// every tablespace, each in name order, as the server holds them. Roles and tablespaces of the
// cluster come and go while other tests run beside this one: while the lists are read, a
// session of the test holds the two catalogs in share mode, so that no role or tablespace is
// made, renamed or dropped between the program's read and the server's. The test's own login
// and group role show on their own sides.
TEST_F(ConnectionWindowTest, RoleAndTablespaceLookups)
{
    const QString login = schema() + QStringLiteral("_login"), group = schema() + QStringLiteral("_group");
    // Declared before the roles are made, so they are dropped even when an ASSERT leaves the test
    // early. Locals are destroyed in reverse order: endBlock first releases the catalog lock, then
    // this drop runs. Declared after the lock, it would wait on the test's own session.
    struct DropAfter {
        std::function<void()> Drop;
        ~DropAfter() { Drop(); }
    } dropAfter{[&] { exec(QStringLiteral("DROP ROLE IF EXISTS %1; DROP ROLE IF EXISTS %2").arg(login, group)); }};
    exec(QStringLiteral("CREATE ROLE %1 LOGIN; CREATE ROLE %2 NOLOGIN").arg(login, group));
    TfrmObject *f = Open();
    // The program's list (Read, as text) and the server's (ServerSql), read while the catalogs
    // are held.
    testdb::ConnPtr holder = testdb::connect();
    // Share mode blocks the writes that creating or dropping a role needs but lets plain reads
    // through, so both lists can still be fetched. The test's two roles have to exist before this
    // line.
    testdb::lockInBlock(holder.get(), QStringLiteral("LOCK TABLE pg_catalog.pg_authid, pg_catalog.pg_tablespace IN SHARE MODE"));
    struct EndBlock {
        PGconn *Conn;
        ~EndBlock() { PQclear(PQexec(Conn, "ROLLBACK")); }
    } endBlock{holder.get()};
    auto sameMoment = [&](const std::function<QString()> &Read, const QString &ServerSql) {
        const QString got = Read();
        return std::pair{got, scalar(ServerSql)};
    };
    auto joined = [](const QStringList &l) { return l.join(QLatin1Char(',')); };

    QStringList users{QStringLiteral("stale")};
    const auto [logins, serverLogins] = sameMoment(
        [&] {
            // The true adds "public" at the end. It is no row of pg_roles, so it is cut off before
            // the comparison: "a", "b", "public" is compared as "a,b". The "stale" entry put in
            // beforehand shows that the list is replaced, not extended.
            f->GetUser(users, true);
            return joined(users.mid(0, users.size() - 1));
        },
        QStringLiteral("SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles WHERE rolcanlogin"));
    EXPECT_EQ(logins, serverLogins);
    ASSERT_FALSE(users.isEmpty());
    EXPECT_EQ(users.last(), QStringLiteral("public"));
    EXPECT_FALSE(users.contains(QStringLiteral("stale")));
    for (const QString &role : {testdb::params().user, login})
        EXPECT_TRUE(users.contains(role)) << role.toStdString();
    EXPECT_FALSE(users.contains(group));

    QStringList roles;
    const auto [groups, serverGroups] = sameMoment(
        [&] {
            f->GetRole(roles);
            return joined(roles);
        },
        QStringLiteral("SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles WHERE NOT rolcanlogin"));
    EXPECT_EQ(groups, serverGroups);
    EXPECT_TRUE(roles.contains(group));
    for (const QString &role : {QStringLiteral("public"), login, testdb::params().user})
        EXPECT_FALSE(roles.contains(role)) << role.toStdString();

    QStringList spaces;
    const auto [tablespaces, serverTablespaces] = sameMoment(
        [&] {
            f->GetTBS(spaces);
            return joined(spaces);
        },
        QStringLiteral("SELECT string_agg(spcname, ',' ORDER BY spcname) FROM pg_tablespace"));
    EXPECT_EQ(tablespaces, serverTablespaces);
    EXPECT_TRUE(spaces.contains(QStringLiteral("pg_default")));
}

TEST_F(ConnectionWindowTest, ObjectComments)
{
    exec(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".c (id int)"));
    exec(QStringLiteral("COMMENT ON TABLE ") + schema() + QStringLiteral(".c IS '得意先'"));
    const int oid = scalar(QStringLiteral("SELECT '") + schema() + QStringLiteral(".c'::regclass::oid")).toInt();
    TfrmObject *f = Open();
    // The same oid is asked for under three kinds, and only 45, the kind of a table, finds the
    // comment. PostgreSQL keeps oids unique per catalog, not across them, so the kind has to take
    // part in the lookup.
    EXPECT_EQ(f->GetObjComment(45, oid), QStringLiteral("得意先"));
    EXPECT_EQ(f->GetObjComment(52, oid), QString());
    EXPECT_EQ(f->GetObjComment(4, oid), QString());
}

TEST_F(ConnectionWindowTest, ObjectListsOfOneSchema)
{
    // Made in reverse name order, so the expected alpha, zeta cannot come from creation order.
    exec(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".zeta (id int)"));
    exec(QStringLiteral("CREATE TABLE ") + schema() + QStringLiteral(".alpha (id int)"));
    exec(QStringLiteral("CREATE VIEW ") + schema() + QStringLiteral(".v1 AS SELECT 1 AS x"));
    exec(QStringLiteral("CREATE FUNCTION ") + schema() + QStringLiteral(".f(a int) RETURNS int LANGUAGE sql AS 'SELECT a'"));
    exec(QStringLiteral("CREATE FUNCTION ") + schema() + QStringLiteral(".f(a text) RETURNS text LANGUAGE sql AS 'SELECT a'"));
    TfrmObject *f = Open();
    struct Case {
        QString schemaName, type;
        QStringList expected;
    };
    const Case cases[] = {
        {schema(), QStringLiteral("TABLE"), {QStringLiteral("alpha"), QStringLiteral("zeta")}},
        {schema(), QStringLiteral("table"), {QStringLiteral("alpha"), QStringLiteral("zeta")}},
        {schema(), QStringLiteral("VIEW"), {QStringLiteral("v1")}},
        {schema(), QStringLiteral("FUNCTION"), {QStringLiteral("f"), QStringLiteral("f")}}, // once per overload
        {QString(), QStringLiteral("TABLE"), {}},
        {QStringLiteral("   "), QStringLiteral("TABLE"), {}},
        {QLatin1Char(' ') + schema(), QStringLiteral("TABLE"), {}}, // a non-blank schema is not trimmed
    };
    for (const Case &c : cases) {
        QStringList list{QStringLiteral("stale")};
        f->GetObject(list, c.schemaName, c.type);
        EXPECT_EQ(list, c.expected) << c.schemaName.toStdString() << " " << c.type.toStdString();
    }
    QStringList list{QStringLiteral("stale")};
    // An unsupported type throws, but the list has been emptied by then: a caller that catches the
    // error is not left with old names. A blank schema, by contrast, gives an empty list without
    // an error.
    EXPECT_THROW(f->GetObject(list, schema(), QStringLiteral("INDEX")), db::Error);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_THROW(f->GetObject(list, schema(), QString()), db::Error);
}

// The list is read in a database of the test's own: every type in it is the server's own or the
// test's, so that another test's type or table (a table named as a catalog type takes that
// type out of the list) cannot come or go between the two reads.
TEST_F(ConnectionWindowTest, DataTypesOfferedToTheEditors)
{
    const testdb::OwnDatabase own(QStringLiteral("ttypes"));
    {
        // This connection lives only in the inner block, so it has ended before the program
        // connects. The schema is made here because a new database does not contain the test's
        // own.
        testdb::ConnPtr c = testdb::connect(own.name());
        ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK);
        testdb::exec(c.get(), QStringLiteral("CREATE SCHEMA %1; CREATE TYPE %1.mood AS ENUM ('sad', 'ok'); "
                                             "CREATE TYPE %1.\"a.b\" AS ENUM ('x')")
                                  .arg(schema()));
    }
    TfrmObject *f = MainWindowTest::Open(own.name());
    ASSERT_NE(f, nullptr);
    QStringList types;
    f->GetDataType(types, 45);
    for (const char *name : {"integer", "text", "serial", "bigserial", "interval YEAR", "interval DAY TO SECOND[]",
                             "time(6) with time zone", "timestamp(6) without time zone[]"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(name))) << name;
    // Pseudo-types cannot be column types. The time type with a zone is listed with its precision,
    // as time(6), and not in the bare form.
    for (const char *name : {"trigger", "void", "record", "cstring", "any", "time with time zone"})
        EXPECT_FALSE(types.contains(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(types.contains(schema() + QStringLiteral(".mood")));
    // A type whose quoted name holds a "." gets its schema like any other: the "." is no sign
    // that format_type qualified it.
    EXPECT_TRUE(types.contains(schema() + QStringLiteral(".\"a.b\""))) << types.filter(QStringLiteral("a.b")).join(u'|').toStdString();
    EXPECT_TRUE(types.contains(schema() + QStringLiteral(".\"a.b\"[]")));
    EXPECT_FALSE(types.contains(QStringLiteral("\"a.b\"")));
    // Catalog types come first, user types after them.
    EXPECT_LT(types.indexOf(QStringLiteral("text")), types.indexOf(schema() + QStringLiteral(".mood")));
    // The kind of editor does not change the list, entry for entry.
    QStringList again;
    f->GetDataType(again, 52);
    EXPECT_EQ(again, types);
    // Ends the program's session while own is still in scope; PostgreSQL refuses a plain DROP
    // DATABASE while a session is connected to it.
    f->close();
    Flush();
}

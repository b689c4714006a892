#pragma once
// The real program logged on to a database of the test's own whose default isolation level (the
// database's, or the login role's in it) is READ COMMITTED, REPEATABLE READ or SERIALIZABLE, with
// 「編集時に自動的に COMMIT する」 on (each command in a transaction of its own) or off (the user's
// own block), and another session that renames what the user chose and makes a newcomer under
// its name, committed before the user acts or held open across it. The test's own session, which
// makes the objects and judges what became of them, works in the same database at READ COMMITTED;
// the objects stand in its schema h12.
#include "editors/editor_route_fixture.h"
#include "support/session_wait.h"
#include "support/testdb_program.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace editorroute {

// How the program's statements meet the isolation level: the level, whose default it is (the
// login role's in the database, else the database's), and whether the user works in a block of
// his own.
struct TIsolation {
    const char *What;
    const char *Level;
    bool RoleDefault;
    bool OwnBlock;
};

const TIsolation kIsolations[] = {
    {"READ COMMITTED", "read committed", false, false},
    {"REPEATABLE READ, the database's default", "repeatable read", false, false},
    {"SERIALIZABLE, the role's default", "serializable", true, false},
    {"READ COMMITTED, the user's own block", "read committed", false, true},
    {"REPEATABLE READ, the role's default, the user's own block", "repeatable read", true, true},
    {"SERIALIZABLE, the database's default, the user's own block", "serializable", false, true},
};

class IsolationRouteTest : public EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        FDatabase = testdb::uniqueName(QStringLiteral("vantor_iso"));
        testdb::exec(conn(), QStringLiteral("CREATE DATABASE %1").arg(FDatabase));
        // The test's own session: connected before any default is set, it reads and judges at
        // READ COMMITTED; a lock it would wait for ends its statement instead of the test.
        FOwn = testdb::connect(FDatabase);
        Db(QStringLiteral("SET lock_timeout = '60s'; CREATE SCHEMA h12"));
    }
    QString LogonDatabase() const override { return FDatabase; }
    QString LogonSchema() const override { return QStringLiteral("h12"); }
    void TearDown() override
    {
        EditorRouteTest::TearDown();
        FOwn.reset();
        if (!FDatabase.isEmpty())
            testdb::dropDatabase(FDatabase);
        // The roles, once nothing of the database holds a privilege of theirs.
        testdb::ConnPtr c = testdb::connect();
        for (const QString &r : FRoles)
            testdb::exec(c.get(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(r));
    }

    void Db(const QString &Sql) { testdb::exec(FOwn.get(), Sql); }
    QString Ask(const QString &Sql) { return testdb::scalar(FOwn.get(), Sql); }

    // The level made the default and the option set, then the connection window closed and the
    // program logged on again (a session reads its defaults when it starts).
    void Use(const TIsolation &K)
    {
        const QString user = testdb::params().user;
        Db(QStringLiteral("ALTER DATABASE %1 RESET default_transaction_isolation").arg(FDatabase));
        Db(QStringLiteral("ALTER ROLE %1 IN DATABASE %2 RESET default_transaction_isolation").arg(user, FDatabase));
        Db(K.RoleDefault ? QStringLiteral("ALTER ROLE %1 IN DATABASE %2 SET default_transaction_isolation = '%3'").arg(user, FDatabase, K.Level)
                         : QStringLiteral("ALTER DATABASE %1 SET default_transaction_isolation = '%2'").arg(FDatabase, K.Level));
        TkdOption::Global().UpdateToCommit = !K.OwnBlock;
        for (QMdiSubWindow *s : Main->mdiMain->subWindowList())
            if (s->widget())
                s->widget()->close();
        Flush();
        ASSERT_TRUE(Main->Connections().isEmpty()) << Joined(Boxes).toStdString();
        LogOnAgain();
        ASSERT_NE(Conn, nullptr);
        ASSERT_EQ(Conn->dbsMain()->inTransaction(), K.OwnBlock);
        db::Query q(Conn->dbsMain());
        q.setSql(QStringLiteral("SHOW transaction_isolation"));
        q.open();
        // The block the user works in, or each statement's own transaction, is of that level.
        ASSERT_EQ(q.field(0).asString(), QLatin1String(K.Level));
        q.close();
    }
    // The user's COMMIT (ファイル → コミット): what the program did in the user's block is stored, and
    // the next block's snapshot is taken afresh. Nothing without the user's block.
    void UserCommits(const TIsolation &K)
    {
        if (!K.OwnBlock)
            return;
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
        ASSERT_TRUE(Conn->dbsMain()->inTransaction());
    }
    // Another session renames Name (a table of h12, or a role) to Name_keep and makes a newcomer
    // under Name, committed at once or held open until the program waits on its lock.
    std::unique_ptr<testdb::HeldLock> Other(bool Held, const QString &Rename, const QString &Newcomer, bool &Committed)
    {
        return testdb::ChangedBySession(Main, Conn->dbsMain()->backendPid(), Held,
                                        QStringLiteral("SET lock_timeout = '60s'; ") + Rename, Newcomer, Committed, FDatabase);
    }
    // Each level, each way of the other session: Case(level, held, n) runs one case (n: its
    // number, for names of its own), after which the user's block (if any) is committed.
    void ForEachCase(const std::function<void(const TIsolation &, bool, int)> &Case)
    {
        int n = 0;
        for (const TIsolation &k : kIsolations) {
            Use(k);
            if (HasFatalFailure())
                return;
            for (const bool held : {false, true}) {
                SCOPED_TRACE(testing::Message() << k.What << (held ? ", held open across the click" : ", committed before the click"));
                Case(k, held, ++n);
                if (HasFatalFailure())
                    return;
                UserCommits(k);
            }
        }
    }
    QString FDatabase;
    testdb::ConnPtr FOwn;
    QStringList FRoles;
};

} // namespace editorroute

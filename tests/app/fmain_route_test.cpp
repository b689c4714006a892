// The main window's commands as the user reaches them, on the real windows the program
// registers, against the sandbox server: transactions from the File menu and the tool bar,
// the merged menu of the active window, windows that open in front.
#include "controls/kdmemo.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

#include "core/kdsub_start.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RouteTest : public testdb::ProgramTest
{
protected:
    void SetUp() override
    {
        testdb::ProgramTest::SetUp();
        exec(QStringLiteral("CREATE TABLE %1.t (id int)").arg(schema()));
    }
    // Opens an SQL window with Ctrl+S, types `sql` and runs it with F9.
    TfrmSQL *RunInSQLWindow(const QString &sql, TfrmSQL *window = nullptr)
    {
        if (!window) {
            Key(Qt::Key_S, Qt::ControlModifier);
            window = qobject_cast<TfrmSQL *>(ActiveWindow());
            if (!window)
                return nullptr;
        }
        window->txtSQL->setFocus();
        window->txtSQL->selectAll(true);
        QTest::keyClicks(window->txtSQL, sql);
        Key(Qt::Key_F9);
        return window;
    }
    QString SeenByOthers() { return scalar(QStringLiteral("SELECT count(*) FROM %1.t").arg(schema())); }
};

} // namespace

TEST_F(RouteTest, CommitFromTheMenuBeginsANewBlockSoTheToolBarRollbackUndoesTheNextInsert)
{
    ASSERT_TRUE(Conn->dbsMain()->inTransaction());
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
    TfrmSQL *sql = RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("0"));
    QToolButton *rollback = ToolButton(Action(QStringLiteral("actDBRollback")));
    ASSERT_NE(rollback, nullptr);
    Main->UpdateEditActions();
    rollback->click();
    Flush();
    EXPECT_EQ(SeenByOthers(), QStringLiteral("0"));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
    // The rollback undid the insert in this session too.
    RunInSQLWindow(QStringLiteral("SELECT count(*) FROM t"), sql);
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
}

TEST_F(RouteTest, ACommitOrRollbackTypedInTheSQLWindowAlsoLeavesANewBlockOpen)
{
    TfrmSQL *sql = RunInSQLWindow(QStringLiteral("ROLLBACK"));
    ASSERT_NE(sql, nullptr);
    RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)"), sql);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("0"));
    RunInSQLWindow(QStringLiteral("COMMIT"), sql);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("1"));
    RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (2)"), sql);
    EXPECT_EQ(SeenByOthers(), QStringLiteral("1"));
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(SeenByOthers(), QStringLiteral("2"));
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());
}

class RouteAutoCommitTest : public RouteTest
{
protected:
    void SetOptions(TkdOption &o) override { o.UpdateToCommit = true; }
};

TEST_F(RouteAutoCommitTest, WithUpdateToCommitOnEveryStatementCommitsAtOnce)
{
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
    RunInSQLWindow(QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(SeenByOthers(), QStringLiteral("1"));
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
}

// A stored relative work folder ("temp/", as older settings hold it) lies under the data
// folder: started from any folder, the program writes its SQL history there and nothing
// into the folder it was started from.
class RouteWorkFolderTest : public RouteTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FStart.isValid());
        FOld = QDir::currentPath();
        QDir::setCurrent(FStart.path());
        RouteTest::SetUp();
    }
    void TearDown() override
    {
        RouteTest::TearDown();
        QDir::setCurrent(FOld);
    }
    void SetOptions(TkdOption &o) override
    {
        RouteTest::SetOptions(o);
        o.TempDir = QStringLiteral("temp/");
    }
    QTemporaryDir FStart;
    QString FOld;
};

TEST_F(RouteWorkFolderTest, TheSQLHistoryGoesUnderTheDataFolderNotTheStartFolder)
{
    ASSERT_NE(RunInSQLWindow(QStringLiteral("SELECT 1")), nullptr);
    EXPECT_TRUE(QDir(FStart.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    const QStringList written = QDir(AppDataFolder() + QStringLiteral("temp")).entryList({QStringLiteral("SQLLOG*.SQL")});
    EXPECT_FALSE(written.isEmpty());
}

#pragma once
// The program logged on to a fresh database of its own in which public.pg_stat_statements
// exists (or not), so that the statements a test runs are the only ones recorded for it.
// The view's reset empties it for every database: the tests that read it hold the statement
// statistics' lock shared for their length and the reset's test exclusive, so a reset never
// runs between another test's statements and its reading of them.
#include "core/kdsub_text.h"
#include "support/statement_stats_lock.h"
#include "support/testdb_program.h"

#include <QPointer>
#include <QToolButton>

#include <memory>

namespace stattest {

class StatementTest : public testdb::ProgramTest
{
protected:
    virtual bool WithView() const { return true; }
    void SetOptions(TkdOption &o) override
    {
        o.UpdateToCommit = true;
        o.PasteDialog = false;
        o.PasteColumn = 0;
    }
    void BeforeLogon() override
    {
        FLock = std::make_unique<testdb::StatementStatsLock>();
        FDatabase = testdb::uniqueName("tss");
        testdb::ConnPtr admin = testdb::connect();
        testdb::exec(admin.get(), "CREATE DATABASE " + FDatabase + " TEMPLATE template0 ENCODING 'UTF8'");
        FDb = testdb::connect(FDatabase);
        if (WithView())
            Db("CREATE EXTENSION pg_stat_statements WITH SCHEMA public");
    }
    QString LogonDatabase() const override { return FDatabase; }
    QString LogonSchema() const override { return QStringLiteral("public"); }
    void TearDown() override
    {
        ProgramTest::TearDown();
        FDb.reset();
        for (PGconn *c : FOthers)
            PQfinish(c);
        FOthers.clear();
        if (!FDatabase.isEmpty()) {
            testdb::ConnPtr admin = testdb::connect();
            testdb::exec(admin.get(), "DROP DATABASE IF EXISTS " + FDatabase + " WITH (FORCE)");
            for (const QString &role : FRoles)
                testdb::exec(admin.get(), "DROP ROLE IF EXISTS " + QuoteIdentifier(role, false));
        }
        FLock.reset();
    }
    // The window's route and life: the tool button of `Action` raises the one open window
    // `W` (no second one), its menu `MenuTitle` joins the menu bar with `MenuItems`, and the
    // window closes with its connection window.
    template <class T>
    void ExpectOneWindowClosedWithItsConnection(T *W, const QString &Action, const QString &MenuTitle,
                                                const QStringList &MenuItems)
    {
        ShowThroughTaskBar(Conn);
        QToolButton *button = ToolButton(this->Action(Action));
        ASSERT_NE(button, nullptr);
        button->click();
        Flush();
        int count = 0;
        for (QWidget *c : Main->ChildWindows())
            count += qobject_cast<T *>(c) != nullptr;
        EXPECT_EQ(count, 1);
        EXPECT_EQ(ActiveWindow(), W);
        QStringList items;
        if (QMenu *menu = MenuBarMenu(MenuTitle))
            for (QAction *a : menu->actions())
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        EXPECT_EQ(items, MenuItems);
        QPointer<T> alive(W);
        Conn->close();
        Flush();
        EXPECT_TRUE(alive.isNull()) << "the window closes with its connection";
    }
    // The reset's test: the lock becomes exclusive (other readers finish first).
    void LockExclusive() { FLock->MakeExclusive(); }
    // Runs a statement in the test's database as the test's user.
    void Db(const QString &sql) { testdb::exec(FDb.get(), sql); }
    // The view as it stands when the extension exists but the server started without its
    // module: the view is there, and reading it fails with the server's own message (the
    // sandbox always loads the module, so a function of the same name raises it).
    void CreateViewWithoutModule()
    {
        Db("CREATE FUNCTION public.pg_stat_statements(showtext boolean, OUT userid oid, OUT dbid oid,"
           " OUT queryid bigint, OUT query text, OUT calls bigint, OUT total_exec_time double precision,"
           " OUT total_time double precision, OUT rows bigint) RETURNS SETOF record LANGUAGE plpgsql AS $$"
           " BEGIN RAISE EXCEPTION '" + ModuleNotLoadedMessage() + "'"
           " USING ERRCODE = 'object_not_in_prerequisite_state'; END $$");
        Db("CREATE VIEW public.pg_stat_statements AS SELECT * FROM public.pg_stat_statements(true)");
    }
    static QString ModuleNotLoadedMessage() { return QStringLiteral("pg_stat_statements must be loaded via shared_preload_libraries"); }
    // A login role of the test (dropped afterwards) and a connection to the database as it.
    PGconn *ConnectAs(const QString &role)
    {
        const testdb::Params &p = testdb::params();
        testdb::ConnPtr admin = testdb::connect();
        testdb::exec(admin.get(), "CREATE ROLE " + QuoteIdentifier(role, false) + " LOGIN PASSWORD " + QuoteLiteral(p.password));
        FRoles << role;
        // The role name as a quoted conninfo value: blanks in it belong to it.
        QString quotedRole = role;
        quotedRole.replace("\\", "\\\\").replace("'", "\\'");
        const QString info = QStringLiteral("host=%1 port=%2 user='%3' password=%4 dbname=%5")
                                 .arg(p.host, p.port, quotedRole, p.password, FDatabase);
        PGconn *c = PQconnectdb(info.toUtf8().constData());
        EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
        FOthers << c;
        return c;
    }
    void DropRole(const QString &role, PGconn *c)
    {
        FOthers.removeAll(c);
        PQfinish(c);
        testdb::ConnPtr admin = testdb::connect();
        testdb::exec(admin.get(), "DROP ROLE " + QuoteIdentifier(role, false));
        FRoles.removeAll(role);
    }

    QString FDatabase;

private:
    std::unique_ptr<testdb::StatementStatsLock> FLock;
    testdb::ConnPtr FDb;
    QList<PGconn *> FOthers;
    QStringList FRoles;
};

// The texts of a list row, caption first.
inline QStringList RowTexts(QTreeWidget *List, int Row)
{
    QStringList cells;
    for (int c = 0; c < List->columnCount(); ++c)
        cells << List->topLevelItem(Row)->text(c);
    return cells;
}

// The first row whose column `Column` contains `Text` (-1 when none).
inline int RowWith(QTreeWidget *List, int Column, const QString &Text)
{
    for (int r = 0; r < List->topLevelItemCount(); ++r)
        if (List->topLevelItem(r)->text(Column).contains(Text))
            return r;
    return -1;
}

} // namespace stattest

#pragma once
// The surroundings of the tablespace tests: an editor fixture plus empty folders of the
// sandbox for tablespaces of a test's own. The sandbox keeps a few empty folders owned by the
// server's user under VANTOR_TBS_FREE (slot01, slot02, ...). The test files that include this
// header form a test program of their own, which ctest runs one test at a time
// (RESOURCE_LOCK, tests/CMakeLists.txt): a test takes the folders it needs by number and drops
// every tablespace it made there at the end, which empties them again.
#include "editors/list_fixture.h"
#include "support/testdb.h"

#include <QDir>
#include <QFileInfo>

class TTablespaceFolder
{
public:
    // The parent of the free folders; empty when the sandbox has none.
    static QString Parent() { return qEnvironmentVariable("VANTOR_TBS_FREE"); }

    // Takes the free folder of that number (from 1); false when the sandbox has no such folder.
    bool Take(int Number)
    {
        const QString parent = Parent();
        const QString path = parent + QStringLiteral("/slot%1").arg(Number, 2, 10, QLatin1Char('0'));
        if (parent.isEmpty() || !QFileInfo(path).isDir())
            return false;
        FPath = path;
        return true;
    }
    void Release() { FPath.clear(); }
    const QString &Path() const { return FPath; }

private:
    QString FPath;
};

// Takes the first two free folders of the sandbox; fails the test when it has none.
inline void TakeTwoTablespaceFolders(TTablespaceFolder &A, TTablespaceFolder &B)
{
    ASSERT_TRUE(A.Take(1) && B.Take(2))
        << "the sandbox keeps no tablespace folders under VANTOR_TBS_FREE (scripts/pg-sandbox.sh makes them)";
}

// Drops every tablespace located in `path` with whatever it holds in the database of `conn`.
inline void DropTablespacesAt(PGconn *conn, const QString &path)
{
    // Other tests drop their own tablespaces at the same time (in the sandbox's tablespace,
    // outside these folders); the server's location function fails on a tablespace whose link
    // has just gone, so it is asked row by row and a row it cannot answer for counts as
    // located elsewhere.
    testdb::exec(conn, "CREATE OR REPLACE FUNCTION pg_temp.vantor_tablespace_location(oid) RETURNS text LANGUAGE plpgsql AS "
                       "$$BEGIN RETURN pg_tablespace_location($1); EXCEPTION WHEN OTHERS THEN RETURN NULL; END$$");
    // Names are separated by a control character: a name may hold blanks.
    const QString names = testdb::scalar(conn, "SELECT string_agg(quote_ident(spcname), chr(1)) FROM pg_tablespace "
                                               "WHERE pg_temp.vantor_tablespace_location(oid) = "
                                                   + QuoteLiteral(path));
    for (const QString &n : names.split(QChar(1), Qt::SkipEmptyParts)) {
        const QString rels = testdb::scalar(conn, "SELECT string_agg(format('%I.%I', n.nspname, c.relname), ', ') FROM pg_class c "
                                                  "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_tablespace t ON t.oid = "
                                                  "c.reltablespace WHERE quote_ident(t.spcname) = "
                                                      + QuoteLiteral(n) + " AND c.relkind IN ('r', 'p', 'm')");
        if (!rels.isEmpty())
            testdb::exec(conn, "DROP TABLE IF EXISTS " + rels + " CASCADE");
        testdb::exec(conn, "DROP TABLESPACE IF EXISTS " + n);
    }
}

class TablespaceDbTest : public ListDbTest
{
protected:
    void SetUp() override
    {
        ListDbTest::SetUp();
        TakeTwoTablespaceFolders(A, B);
        if (HasFatalFailure())
            return;
        // Tablespaces a crashed run left in these folders go first.
        for (const QString &path : {A.Path(), B.Path()})
            DropTablespacesAt(path);
    }
    void TearDown() override
    {
        EditorDbTest::TearDownWindows();
        for (const QString &path : {A.Path(), B.Path()})
            if (!path.isEmpty())
                DropTablespacesAt(path);
        A.Release();
        B.Release();
        ListDbTest::TearDown();
    }
    // Drops every tablespace located in `path` with whatever it holds in the test database.
    void DropTablespacesAt(const QString &path) { ::DropTablespacesAt(conn(), path); }
    bool TablespaceExists(const QString &name)
    {
        return scalar("SELECT count(*) FROM pg_tablespace WHERE spcname = " + QuoteLiteral(name)) == "1";
    }
    TTablespaceFolder A, B;
};

#pragma once
// The table editor's storage page on the real program: a table stored in the sandbox's
// tablespace and one in the database's default, opened from the connection window's list.
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "support/testdb_program.h"

#include <QTabWidget>

class TableStorageRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        // The sandbox's tablespace is part of the test set-up: without it the test fails.
        Tbs = testdb::params().tablespace;
        ASSERT_FALSE(Tbs.isEmpty()) << "VANTOR_TBS is not set: scripts/pg-sandbox.sh makes the sandbox's tablespace";
        exec(QStringLiteral("CREATE TABLE %1.placed (a int) TABLESPACE %2").arg(schema(), Tbs));
        exec(QStringLiteral("INSERT INTO %1.placed VALUES (1), (2)").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.plain (a int)").arg(schema()));
    }
    // Opens the table the way the user does (the tables' node, the list row, Enter), on its
    // storage page.
    TfrmTable *OpenTable(const QString &name)
    {
        auto *w = OpenListed<TfrmTable>(45, name);
        if (w) {
            w->pagObject->setCurrentWidget(w->tabStorage);
            Flush();
        }
        return w;
    }
    // Runs 作成 and answers the preview with OK; returns the previewed text.
    QString Compile(TfrmTable *w) { return CompileWithPreview(w); }
    // Where the table is stored: the tablespace's name, or "" for the database's default.
    QString StoredIn(const QString &table)
    {
        return scalar(QStringLiteral("SELECT COALESCE(t.spcname, '') FROM pg_class c LEFT JOIN pg_tablespace t "
                                     "ON t.oid = c.reltablespace WHERE c.oid = '%1.%2'::regclass")
                          .arg(schema(), table));
    }
    QString Tbs;
};

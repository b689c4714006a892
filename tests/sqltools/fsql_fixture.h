#pragma once
// The SQL window against the sandbox server: the real main window with the program's window
// openers, a connection window on the test's schema and the SQL window opened for it.
#include "app/fmain.h"
#include "browser/fobject.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "main/program_windows.h"
#include "sqltools/fsql.h"
#include "core/kdsqlhistory.h"
#include "core/kdreg.h"
#include "support/closing_answers.h"
#include "support/testdb.h"

#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sqlwindowtest {

inline void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Forgets the layout SQL windows stored (size, pane heights, the builder shown): each test's
// window opens as a first one does, whatever a window of an earlier test stored.
inline void ForgetSQLWindowLayout()
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    reg.DeleteKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\EXECSQL"));
}

class SqlWindowTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        RegisterProgramWindows();
        SetLogonProc({});
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        TkdOption &o = TkdOption::Global();
        o.UpdateToCommit = true;
        o.CharacterSet = QStringLiteral("UTF8");
        o.UsePartial = false;
        o.SQLBuf = 32;
        o.Encoding = 2;
        o.TempDir = Temp.path() + QStringLiteral("/");
        SQLHistoryList().clear();
        ForgetSQLWindowLayout();
        Main->show();
        Flush();
    }
    void TearDown() override
    {
        {
            DropOnClose answers;
            if (Window)
                Window->close();
            Flush();
            Main->SetCloseSteps({});
            Main->close();
            delete Main;
            Flush();
        }
        ForgetSQLWindowLayout();
        TkdOption::Global().UpdateToCommit = false;
        testdb::SchemaTest::TearDown();
    }
    // The program closed and started again on the same settings file: the main window closed
    // with `Steps` (its default steps write the options and the history at exit), and a new one
    // made and shown, as SetUp makes it. The connection window and its windows go with it.
    void Restart(QList<TCloseStep> Steps)
    {
        {
            DropOnClose answers;
            Main->SetCloseSteps(std::move(Steps));
            ASSERT_TRUE(Main->close());
            delete Main;
            Flush();
        }
        Window = nullptr;
        Conn = nullptr;
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        Main->show();
        Flush();
    }
    TfrmSQL *Open()
    {
        const testdb::Params &p = testdb::params();
        Conn = TfrmObject::Create({p.host, p.port, p.database, schema(), p.user, p.password});
        Window = new TfrmSQL(Conn);
        Flush();
        return Window;
    }
    void Run(const QString &text)
    {
        Window->txtSQL->setText(text);
        Window->actExecExecute();
        Flush();
    }
    QStringList Tabs() const
    {
        QStringList t;
        for (int i = 0; i < Window->pagData->count(); ++i)
            t << Window->pagData->tabText(i);
        return t;
    }
    QString Cell(int tab, int row, int col)
    {
        auto *pane = qobject_cast<TSQLResultPane *>(Window->pagData->widget(tab));
        return pane->Query()->valueString(row, col);
    }

    QTemporaryDir Temp;
    TfrmMain *Main = nullptr;
    TfrmObject *Conn = nullptr;
    QPointer<TfrmSQL> Window;
};

} // namespace sqlwindowtest

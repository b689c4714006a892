#pragma once
// The real main window with the windows main() registers, on the test's schema, for tests that
// make their connection windows themselves (TfrmObject::Create through Open) instead of going
// through the logon: the main window's logon entry is set back to none, so its first paint
// asks for nothing. Message boxes are answered OK and their texts kept in Boxes. The options the main window loads get the test basics (no automatic
// commit, UTF-8, names as they are) and then the fixture's own (SetOptions); the whole option
// record is given back afterwards. Tests of the logon route itself use ProgramTest
// (support/testdb_program.h).
#include "app/fmain.h"
#include "browser/fobject.h"
#include "core/kdforms.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "main/program_windows.h"
#include "support/options_guard.h"
#include "support/testdb.h"

#include <QApplication>
#include <QCoreApplication>

namespace testdb {

class MainWindowTest : public SchemaTest
{
protected:
    // Options the fixture wants once the main window has loaded the stored ones.
    virtual void SetOptions(TkdOption &) {}

    void SetUp() override
    {
        RegisterProgramWindows();
        SchemaTest::SetUp();
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            return IDOK;
        });
        SetLogonProc({});
        Main = new TfrmMain; // loads the stored options
        Main->SetCloseSteps({});
        TkdOption &o = TkdOption::Global();
        o.UpdateToCommit = false;
        o.CharacterSet = QStringLiteral("UTF8");
        o.UseLowerName = false;
        SetOptions(o);
        Main->show();
        QApplication::setActiveWindow(Main);
        Flush();
    }
    void TearDown() override
    {
        CloseMain();
        SetMessageBoxHook(FOldHook);
        SchemaTest::TearDown();
        UnregisterProgramWindows();
        kdopeners::Clear();
    }

    // Closes the main window as the program ends (its connection windows with it) and lets it go;
    // for fixtures that must drop what those windows use afterwards.
    void CloseMain()
    {
        if (Main) {
            Main->SetCloseSteps({});
            Main->close();
            delete Main;
            Main = nullptr;
        }
        Flush();
    }

    // A connection window on the sandbox server: the test database and schema unless named,
    // as the sandbox's user unless another user (and password) is given.
    TfrmObject *Open(const QString &database = QString(), const QString &login = QString(),
                     const QString &user = QString(), const QString &password = QString())
    {
        const Params &p = params();
        return TfrmObject::Create({p.host, p.port, database.isEmpty() ? p.database : database,
                                   login.isEmpty() ? schema() : login, user.isEmpty() ? p.user : user,
                                   user.isEmpty() ? p.password : password});
    }

    static void Flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TfrmMain *Main = nullptr;
    QStringList Boxes;

private:
    testsupport::TOptionsGuard FOptions;
    MessageBoxHook FOldHook;
};

} // namespace testdb

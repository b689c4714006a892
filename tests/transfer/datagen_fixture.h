#pragma once
// The surroundings of the generator's tests on the server: the real main window with every
// window the program registers, and a real connection window on the sandbox test database
// whose login schema is a fresh one per test. The option UpdateToCommit is chosen before the
// connection window opens (off: it keeps a transaction of the user's open).
#include "app/fmain.h"
#include "browser/fobject.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "main/program_windows.h"
#include "platform/db/dbconnection.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <functional>
#include <gtest/gtest.h>

inline void DataGenFlushEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Answers every message box from a queue (OK when empty) and records texts, flags and the
// check-box items it was shown with.
class TDataGenBoxes
{
public:
    TDataGenBoxes()
    {
        FPrevious = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Texts << r.text;
            Flags << r.flags;
            if (!r.items.isEmpty() && Tick)
                r.items[0].Checked = true;
            // A copy runs, so that the handler may clear or replace the hook.
            if (const auto onBox = OnBox)
                onBox(r);
            return Answers.isEmpty() ? IDOK : Answers.takeFirst();
        });
    }
    ~TDataGenBoxes() { SetMessageBoxHook(std::move(FPrevious)); }
    QStringList Texts;
    QList<int> Flags;
    QList<int> Answers;
    bool Tick = false; // ticks the first check box of a check message box
    std::function<void(MessageBoxRequest &)> OnBox;

private:
    MessageBoxHook FPrevious;
};

class DataGenDbTest : public testdb::SchemaTest
{
protected:
    // Opens the main window and the connection window; UpdateToCommit as the test wants it, on
    // the sandbox's port unless another is given (a relay in front of it).
    void Open(bool UpdateToCommit = true, const QString &Port = QString())
    {
        TkdOption::Global().UpdateToCommit = UpdateToCommit;
        RegisterProgramWindows();
        SetLogonProc({});
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        Main->show();
        DataGenFlushEvents();
        TkdOption::Global().UpdateToCommit = UpdateToCommit;
        const testdb::Params &p = testdb::params();
        Conn = TfrmObject::Create({p.host, Port.isEmpty() ? p.port : Port, p.database, schema(), p.user, p.password});
        DataGenFlushEvents();
        TkdOption::Global().UseLowerName = false;
        TkdOption::Global().CharacterSet = QStringLiteral("UTF8");
        TkdOption::Global().DataGenCommit = 50;
    }
    void TearDown() override
    {
        if (Main) {
            TDataGenBoxes no;
            no.Answers = {IDNO, IDNO, IDNO, IDNO};
            for (QWidget *w : Main->ChildWindows())
                if (auto *f = qobject_cast<TkdForm *>(w))
                    f->SetModified(false);
            // The windows the close deletes go first (an editor deleted after its
            // connection window detached its queries from a dead connection).
            Main->close();
            DataGenFlushEvents();
            delete Main;
            Main = nullptr;
            DataGenFlushEvents();
        }
        UnregisterProgramWindows();
        TkdOption::Global().UpdateToCommit = false;
        testdb::SchemaTest::TearDown();
    }
    QString Q(const QString &Name) const { return QuoteIdentifier(Name, true); }
    // schema.name, both quoted.
    QString T(const QString &Name) const { return Q(schema()) + QLatin1Char('.') + Q(Name); }
    // A value read on the connection window's own connection (sees its open transaction).
    QString Own(const QString &sql)
    {
        db::Query *q = Conn->OpenSQL(sql);
        const QString v = q->isEmpty() ? QString() : q->field(0).asString();
        q->close();
        return v;
    }

    TfrmMain *Main = nullptr;
    TfrmObject *Conn = nullptr;
};

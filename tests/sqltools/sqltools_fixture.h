#pragma once
// The route the user takes to the SQL tools: the real main window with every window the
// program registers, a real connection window on the sandbox server in the test's schema,
// the main window's menu actions, and scripted answers for every message box.
#include "app/fmain.h"
#include "browser/fobject.h"
#include "core/kdopeners.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "main/program_windows.h"
#include "support/closing_answers.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"
#include "../core/msghook.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <gtest/gtest.h>

namespace sqltools_test {

inline void Flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// With VANTOR_SHOT_DIR set, saves a picture of the main window with `w` filling it (for
// looking at the windows); does nothing otherwise.
inline void SaveShot(TfrmMain *Main, QWidget *w, const QString &name, QSize size = QSize(1100, 720))
{
    const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
    if (dir.isEmpty())
        return;
    Main->resize(size);
    if (auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        frame->showMaximized();
    Flush();
    QWidget *target = w->window() == Main ? static_cast<QWidget *>(Main) : w->window();
    target->grab().save(dir + QLatin1Char('/') + name);
}

class ToolRouteTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        InitializeSharedUnit();
        RegisterProgramWindows();
        // The program's logon dialog would open at the first paint: the test logs on itself.
        SetLogonProc([](const TLogonValues &, bool) { return true; });
        TkdOption &o = TkdOption::Global();
        o.UpdateToCommit = true;
        o.CharacterSet = QStringLiteral("UTF8");
        o.Encoding = 2;
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        Main->show();
        QApplication::setActiveWindow(Main);
        Flush();
    }
    void TearDown() override
    {
        Boxes.reset();
        if (Main) {
            DropOnClose answers;
            for (QMdiSubWindow *w : Main->mdiMain->subWindowList())
                if (w->widget())
                    w->widget()->close();
            Flush();
            Main->SetCloseSteps({});
            Main->close();
            delete Main;
        }
        Flush();
        UnregisterProgramWindows();
        kdopeners::Clear();
        TkdOption::Global().UpdateToCommit = false;
        testdb::SchemaTest::TearDown();
    }
    // A connection window on the test database in `schema` (the test's schema by default).
    TfrmObject *Connect(const QString &schemaName = QString())
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *f = TfrmObject::Create({p.host, p.port, p.database, schemaName.isEmpty() ? schema() : schemaName,
                                           p.user, p.password});
        Flush();
        return f;
    }
    // Triggers the main window's action of that name (as its menu item or tool button does).
    void Trigger(const char *actionName)
    {
        QAction *a = Main->findChild<QAction *>(QLatin1String(actionName));
        ASSERT_NE(a, nullptr) << actionName;
        ASSERT_TRUE(a->isEnabled()) << actionName;
        a->trigger();
        Flush();
    }
    template <class T>
    QList<T *> Windows() const
    {
        QList<T *> found;
        for (QWidget *w : Main->ChildWindows())
            if (auto *t = qobject_cast<T *>(w))
                found << t;
        return found;
    }
    void SaveShot(QWidget *w, const QString &name, QSize size = QSize(1100, 720)) { sqltools_test::SaveShot(Main, w, name, size); }
    ScriptedMessageBoxes &Answers()
    {
        if (!Boxes)
            Boxes = std::make_unique<ScriptedMessageBoxes>();
        return *Boxes;
    }

    TfrmMain *Main = nullptr;
    std::unique_ptr<ScriptedMessageBoxes> Boxes;
};

} // namespace sqltools_test

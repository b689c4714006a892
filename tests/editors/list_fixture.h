#pragma once
// The surroundings of the tests of the role and tablespace lists: an editor fixture with roles
// of the test's own (dropped at the end) and a list's script command run as the user runs it.
#include "browser/fsoption.h"
#include "editors/editor_fixture.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <QAction>

#include <functional>

class ListDbTest : public EditorDbTest
{
protected:
    void TearDown() override
    {
        EditorDbTest::TearDownWindows();
        DropRoles(Roles);
        EditorDbTest::TearDown();
    }
    QString Role(const QString &name, const QString &options = QString())
    {
        Roles << name;
        exec("CREATE ROLE " + QuoteIdentifier(name, true) + (options.isEmpty() ? QString() : " " + options));
        return name;
    }
    // The output path the script commands give in the script-options dialog.
    void AnswerScriptOptions(const QString &path) { ScriptPath = path; }
    // Runs a list's script command as the user does: the real script-options dialog opens and
    // is answered with ScriptPath and 開始; `whileRunning` runs once the output has started.
    void RunScript(QAction *script, const std::function<void()> &whileRunning = {})
    {
        OnModalDialog<TfrmScriptOption>([path = ScriptPath, whileRunning](TfrmScriptOption *d) {
            d->txtDir->setText(path);
            d->btnOk->click();
            if (whileRunning)
                whileRunning();
        });
        script->trigger();
        FlushEvents();
    }
    QStringList Roles;
    QString ScriptPath;
};

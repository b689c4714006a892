#include "sqltools/sqltools_openers.h"

#include "core/kdforms.h"
#include "core/kdopeners.h"
#include "sqltools/script_runner.h"

void RegisterSQLTools()
{
    // The main window's "スクリプト実行" for its current connection window.
    kdopeners::Register(QStringLiteral("TfrmExecScript"), [](const TOpenerArgs &args) -> QWidget * {
        TkdConnForm *owner = args.Owner;
        if (!owner)
            if (TkdMainForm *m = TkdMainForm::Instance())
                owner = m->CurrentForm();
        return owner ? TfrmExecScript::ShowWindow(owner) : nullptr;
    });
}

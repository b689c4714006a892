// Registration of the connection-window layer's dialogs in the window-opener table.
#include "browser/browser_openers.h"

#include "browser/ffldlist.h"
#include "browser/flogon.h"
#include "browser/fobject.h"
#include "browser/fsoption.h"
#include "browser/ftablelist.h"
#include "core/kdopeners.h"

using kdopeners::OpenerOut;

namespace {
TfrmObject *ConnectionWindow(const TOpenerArgs &a)
{
    return a.Owner ? dynamic_cast<TfrmObject *>(a.Owner) : nullptr;
}
} // namespace

void RegisterBrowserOpeners()
{
    // The logon dialog preset with the values given (any may be missing); AutoPass connects
    // without showing it. Accepted receives whether a connection window was created.
    kdopeners::Register(QStringLiteral("TfrmLogon"), [](const TOpenerArgs &a) -> QWidget * {
        auto value = [&](const char *name) { return a.Values.value(QString::fromUtf8(name)).toString(); };
        const bool ok = TfrmLogon::ShowWindow(value("Host"), value("Port"), value("Database"), value("Schema"),
                                              value("UserID"), value("Password"),
                                              a.Values.value(QStringLiteral("AutoPass")).toBool());
        if (bool *accepted = OpenerOut<bool>(a.Values, "Accepted"))
            *accepted = ok;
        return nullptr;
    });
    kdopeners::Register(QStringLiteral("TfrmFieldList"), [](const TOpenerArgs &a) -> QWidget * {
        QStringList *list = OpenerOut<QStringList>(a.Values, "FieldList");
        if (a.Owner && list)
            TfrmFieldList::ShowWindow(a.Owner, a.Values.value(QStringLiteral("Schema")).toString(),
                                      a.Values.value(QStringLiteral("TableName")).toString(), *list);
        return nullptr;
    });
    kdopeners::Register(QStringLiteral("TfrmTableList"), [](const TOpenerArgs &a) -> QWidget * {
        auto *list = OpenerOut<QList<TTableChoice>>(a.Values, "TableList");
        // "DropTarget": a TTableDropTarget of the caller that takes relations dragged out.
        const auto *drop = OpenerOut<TTableDropTarget>(a.Values, "DropTarget");
        if (TfrmObject *owner = ConnectionWindow(a); owner && list)
            TfrmTableList::ShowWindow(owner, *list, drop ? *drop : TTableDropTarget());
        return nullptr;
    });
    kdopeners::Register(QStringLiteral("TfrmScriptOption"), [](const TOpenerArgs &a) -> QWidget * {
        bool *accepted = OpenerOut<bool>(a.Values, "Accepted");
        bool ok = false;
        // The dialog before a script output asks for the path ("ScriptPath" given); the Tools
        // menu's command opens the settings alone, also while a connection window is open.
        TfrmObject *owner = a.Values.contains(QStringLiteral("ScriptPath")) ? ConnectionWindow(a) : nullptr;
        if (owner) {
            QString path, table;
            ok = TfrmScriptOption::ShowWindow(owner, path, table);
            if (ok) {
                if (QString *p = OpenerOut<QString>(a.Values, "ScriptPath"))
                    *p = path;
                if (QString *t = OpenerOut<QString>(a.Values, "NameTable"))
                    *t = table;
            }
        } else {
            ok = TfrmScriptOption::ShowWindow();
        }
        if (accepted)
            *accepted = ok;
        return nullptr;
    });
}

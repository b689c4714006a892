#include "sqltools/sqltools_openers.h"

#include "core/kdforms.h"
#include "core/kdopeners.h"
#include "sqltools/field_browser.h"
#include "sqltools/function_runner.h"
#include "sqltools/script_runner.h"
#include "sqltools/sql_reference.h"
#include "sqltools/user_command_editor.h"

void RegisterSQLTools()
{
    // The main window's "スクリプト実行" for its current connection window.
    kdopeners::Register(QStringLiteral("TfrmExecScript"), [](const TOpenerArgs &args) -> QWidget * {
        TkdConnForm *owner = kdopeners::OwnerOrCurrent(args);
        return owner ? TfrmExecScript::ShowWindow(owner) : nullptr;
    });
    // One routine of a connection window: values "Schema", "ObjectName", "ObjectType" (51 to
    // 54) and "OID"; every caller (the object list, the source editor, the work space) passes
    // these.
    kdopeners::Register(QStringLiteral("TfrmExecProc"), [](const TOpenerArgs &args) -> QWidget * {
        const QVariantHash &v = args.Values;
        return TfrmExecProc::ShowWindow(args.Owner, v.value(QStringLiteral("Schema")).toString(),
                                        v.value(QStringLiteral("ObjectName")).toString(),
                                        v.value(QStringLiteral("ObjectType")).toInt(),
                                        quint32(v.value(QStringLiteral("OID")).toULongLong()));
    });
    // The SQL reference, a new window on every call; value "Text": the text selected in the
    // active SQL editor, the first search.
    kdopeners::Register(QStringLiteral("TfrmTemplate"), [](const TOpenerArgs &args) -> QWidget * {
        return TfrmTemplate::ShowWindow(args.Values.value(QStringLiteral("Text")).toString());
    });
    // The table and column browser of the current connection window, one per connection
    // window; values "Schema" and "TableName": the table to show (either may be empty).
    kdopeners::Register(QStringLiteral("TfrmField"), [](const TOpenerArgs &args) -> QWidget * {
        return TfrmField::ShowWindow(args.Owner, args.Values.value(QStringLiteral("Schema")).toString(),
                                     args.Values.value(QStringLiteral("TableName")).toString());
    });
    // The user-command editor, modal; the main window rebuilds its command menu afterwards.
    kdopeners::Register(QStringLiteral("TfrmUserCommand"), [](const TOpenerArgs &) -> QWidget * {
        TfrmUserCommand::ShowWindow();
        return nullptr;
    });
}

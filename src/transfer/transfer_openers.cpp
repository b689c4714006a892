#include "transfer/transfer_openers.h"

#include "core/kdopeners.h"
#include "transfer/backup_window.h"
#include "transfer/compare_window.h"
#include "transfer/copy_window.h"
#include "transfer/datagen_window.h"
#include "transfer/report_definition_editor.h"
#include "transfer/restore_window.h"

void RegisterTransferOpeners()
{
    // Backup: Mode 0 the whole database, 1 schemas, 2 tables; Schemas and Tables lists of names
    // (the i-th table in the i-th schema), preselected when the server has them.
    kdopeners::Register(QStringLiteral("TfrmExp"), [](const TOpenerArgs &a) -> QWidget * {
        return TfrmExp::ShowWindow(a.Owner, a.Values.value(QStringLiteral("Mode")).toInt(),
                                   a.Values.value(QStringLiteral("Schemas")).toStringList(),
                                   a.Values.value(QStringLiteral("Tables")).toStringList());
    });
    // COPY: Schemas and Tables lists of names, one table each, chosen when they are tables.
    kdopeners::Register(QStringLiteral("TfrmLoader"), [](const TOpenerArgs &a) -> QWidget * {
        return TfrmLoader::ShowWindow(a.Owner, a.Values.value(QStringLiteral("Schemas")).toStringList(),
                                      a.Values.value(QStringLiteral("Tables")).toStringList());
    });
    // Object comparison: a new window per command, both places on the connection.
    kdopeners::Register(QStringLiteral("TfrmComp"), [](const TOpenerArgs &a) -> QWidget * {
        return TfrmComp::ShowWindow(a.Owner);
    });
    kdopeners::Register(QStringLiteral("TfrmImp"), [](const TOpenerArgs &a) -> QWidget * {
        return TfrmImp::ShowWindow(a.Owner);
    });
    // The test-data generator: values "Schema" and "ObjectName"; runs modally.
    kdopeners::Register(QStringLiteral("TfrmDataGenerate"), [](const TOpenerArgs &a) -> QWidget * {
        if (a.Owner)
            TfrmDataGenerate::ShowWindow(a.Owner, a.Values.value(QStringLiteral("Schema")).toString(),
                                         a.Values.value(QStringLiteral("ObjectName")).toString());
        return nullptr;
    });
    // The report-definition editor, modal; the main window rebuilds its report menus afterwards.
    kdopeners::Register(QStringLiteral("TfrmXLSSetup"), [](const TOpenerArgs &) -> QWidget * {
        TfrmXLSSetup::ShowWindow();
        return nullptr;
    });
}

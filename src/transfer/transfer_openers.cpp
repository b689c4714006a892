#include "transfer/transfer_openers.h"

#include "core/kdopeners.h"
#include "transfer/backup_window.h"
#include "transfer/datagen_window.h"
#include "transfer/restore_window.h"

void RegisterTransferOpeners()
{
    // Backup: Mode 0 the whole database, 1 schemas, 2 tables; Schemas and Tables one name per
    // line (CR LF), preselected when the server has them.
    kdopeners::Register(QStringLiteral("TfrmExp"), [](const TOpenerArgs &a) -> QWidget * {
        return TfrmExp::ShowWindow(a.Owner, a.Values.value(QStringLiteral("Mode")).toInt(),
                                   a.Values.value(QStringLiteral("Schemas")).toString(),
                                   a.Values.value(QStringLiteral("Tables")).toString());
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
}

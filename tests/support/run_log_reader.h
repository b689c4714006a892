#pragma once
// While it lives, each run log (TfrmDDLExec) that has stopped is read into Logs and closed, as
// the user reads and closes it: a run stopped at an error (a refusal of the gate among them)
// waits for the user, which a test is not.
#include "browser/fddlexec.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace testdb {

class RunLogReader
{
public:
    RunLogReader()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            for (TfrmDDLExec *l : TfrmDDLExec::Windows())
                if (!l->Running()) {
                    Logs << l->LogText();
                    l->close();
                }
        });
        FTimer.start(20);
    }
    QStringList Logs;

private:
    QTimer FTimer;
};

} // namespace testdb

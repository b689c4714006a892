/*
 * Collects the failure texts of the child windows' reads on one connection into a list, which the
 * caller gets as it is or the user sees joined in one warning box.
 */
#include "core/kdblockresults.h"

#include "core/kdforms.h"
#include "core/kdsub_msg.h"

#include <QPointer>

QStringList ReadBlockResultsOf(TkdConnForm *Form)
{
    // Stays empty without a main window, Form or connection, so ReadBlockResultsBeforeItEnds then
    // returns true.
    QStringList failures;
    TkdMainForm *host = TkdMainForm::Instance();
    db::Connection *conn = Form ? Form->dbsMain() : nullptr;
    if (!host || !conn)
        return failures;
    // A read may let events through (the call waiter paints): a window closed meanwhile is
    // passed over.
    QList<QPointer<TkdForm>> windows;
    // The list is complete before the first read: a window opened during a read is not visited.
    for (QWidget *w : host->ChildWindows())
        if (auto *form = qobject_cast<TkdForm *>(w))
            windows << form;
    for (const QPointer<TkdForm> &form : windows)
        if (form)
            failures += form->ReadBlockResults(conn);
    return failures;
}

bool ReadBlockResultsBeforeItEnds(TkdConnForm *Form)
{
    const QStringList failures = ReadBlockResultsOf(Form);
    if (failures.isEmpty())
        return true;
    ShowMessageBox(BlockFailuresText(failures), MB_OK | MB_ICONWARNING);
    return false;
}

QString BlockResultFailedText(const QString &Tab, const QString &Message)
{
    // Message is appended after arg(), so a "%1" inside it stays as written.
    return QStringLiteral("「%1」の残りの行を読み出せませんでした。\r\n").arg(Tab) + Message;
}

QString BlockFailuresText(const QStringList &Failures)
{
    return Failures.join(QStringLiteral("\r\n\r\n"));
}

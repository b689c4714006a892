// Registration of the application layer's windows in the window-opener table.
#include "app/app_openers.h"

#include "app/foption.h"
#include "app/fsample.h"
#include "app/fstatlist.h"
#include "controls/fprint.h"
#include "core/kdopeners.h"

#include <QVariantHash>

using kdopeners::OpenerOut;

// An opener hands its result back through pointers that the caller put into Values. Three of the
// four return nullptr even on success, so their caller learns the outcome only from "Accepted",
// and a caller that leaves that pointer out gets no answer.
void RegisterAppOpeners()
{
    // The print dialog for a text: Title heads the pages, Lines are printed.
    kdopeners::Register(QStringLiteral("TfrmPrint"), [](const TOpenerArgs &a) -> QWidget * {
        const QStringList lines = a.Values.value(QStringLiteral("Lines")).toStringList();
        // The callback borrows the local list by reference, so it must not be called once this
        // opener has returned.
        const bool sent = TfrmPrint::ShowText(a.Values.value(QStringLiteral("Title")).toString(), [&] { return lines; });
        if (bool *accepted = OpenerOut<bool>(a.Values, "Accepted"))
            *accepted = sent;
        return nullptr;
    });
    // The options dialog runs modally; the caller applies the commit-mode change afterwards.
    kdopeners::Register(QStringLiteral("TfrmOption"), [](const TOpenerArgs &a) -> QWidget * {
        const bool ok = TfrmOption::ShowWindow();
        if (bool *accepted = OpenerOut<bool>(a.Values, "Accepted"))
            *accepted = ok;
        return nullptr;
    });
    kdopeners::Register(QStringLiteral("TfrmSample"), [](const TOpenerArgs &a) -> QWidget * {
        // The slot is the caller's own QPointer: without it nothing opens, and after the call
        // whatever it holds is returned as the window. A missing "ObjectType" arrives as 0.
        auto *slot = OpenerOut<QPointer<TfrmSample>>(a.Values, "SampleWindow");
        if (!slot)
            return nullptr;
        TfrmSample::ShowWindow(a.Parent, *slot, a.Values.value(QStringLiteral("ObjectType")).toInt());
        return slot->data();
    });
    kdopeners::Register(QStringLiteral("TfrmStatList"), [](const TOpenerArgs &a) -> QWidget * {
        auto *marked = OpenerOut<QList<bool>>(a.Values, "Marked");
        auto *toDate = OpenerOut<std::function<QString(const QString &)>>(a.Values, "FileNameToDate");
        // "Marked" is required: without it the && stops before the dialog, and "Accepted" becomes
        // false. A missing "FileNameToDate" is passed on as an empty function.
        const bool ok = marked && TfrmStatList::ShowWindow(toDate ? *toDate : std::function<QString(const QString &)>(),
                                                           a.Values.value(QStringLiteral("Files")).toStringList(), *marked);
        if (bool *accepted = OpenerOut<bool>(a.Values, "Accepted"))
            *accepted = ok;
        return nullptr;
    });
}

// The connection window's object tree and object list: creation of the two panes and the
// signals that join them to the window and the main window's status bar.
#include "browser/fobject.h"

#include "browser/fproject.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

void TfrmObject::CreateObjectPanes()
{
    FTreePane = new TObjectTreePane(this);
    FListPane = new TObjectListPane(this);
    trvObject = FTreePane->lstTree;
    lstObject = FListPane->lstObject;
    FTreePane->GetSchemaInfo = [this](QStringList &names) { GetSchemaInfo(names, true); };
    FTreePane->ShowSchemaFilter = [this] {
        return TfrmProject::ShowWindow(this, FTreePane->GetSchemaInfo, QString());
    };
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        auto image = [host](int index) { return host->Image(index); };
        FTreePane->SetImages(image);
        FListPane->SetImages(image);
        // A new window takes the style the View menu shows checked.
        SetObjectListStyle(host->ObjectListReport());
    }
    FListPane->LoadFindHistory();

    connect(FTreePane, &TObjectTreePane::TreeChange, this, [this] {
        GuardedCall([this] { ShowObject(false); });
    });
    connect(FTreePane, &TObjectTreePane::DispChanged, this, [this](int value) { Disp = value; });
    connect(FTreePane, &TObjectTreePane::Failed, this, [](const QString &message) {
        ShowMessageBox(message, MB_ICONERROR | MB_OK);
    });
    connect(FListPane, &TObjectListPane::FindRequested, this, [this] {
        GuardedCall([this] { ShowObject(false); });
    });
    // The list filled again by the catalog notice leaves the status bar as the last command
    // left it ("… ROLLBACK しました。"): the notice is no command of the user's.
    connect(FListPane, &TObjectListPane::LoopMessage, this, [this](int count, int total) {
        if (FInCatalogNotice)
            return;
        if (TkdMainForm *host = TkdMainForm::Instance())
            host->SetLoopMessage(count, total);
    });
    connect(FListPane, &TObjectListPane::FillEnded, this, [this] {
        if (!FCloseAfterFill)
            return;
        FCloseAfterFill = false;
        // After the fill has unwound: the close asks the usual questions then.
        RunAfterWork(this, [this] {
            if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
                frame->close();
            else
                close();
        });
    });
    connect(FListPane, &TObjectListPane::DefMessage, this, [this](int) {
        TkdMainForm *host = TkdMainForm::Instance();
        if (!host)
            return;
        // The notice's refill keeps another command's text; a count it shows follows the list.
        if (FInCatalogNotice)
            host->RefreshObjectCount();
        else
            host->SetDefMessage();
    });
}

void TfrmObject::ShowTree()
{
    FTreePane->SetDisp(Disp);
    FTreePane->ShowTree();
}

void TfrmObject::ShowObject(bool isGrep)
{
    const bool nodeChanged = FTreePane->TakePendingChange();
    // What the list shows from here on is the catalog as it stands now.
    FListGeneration = FdbsMain->catalogGeneration();
    FListHoldsHits = false;
    // The fill only shows what it reads: a tree node clicked meanwhile (while the start-up's
    // first fill waits for the server) is selected once it has ended, and its list follows.
    const TkdClicksWaitScope treeClicksWait(trvObject);
    FListPane->ShowObject(isGrep, FTreePane->Selection(), Disp);
    if (nodeChanged)
        mnuObjectClick(); // what the announcement would have done after its fill
}

void TfrmObject::SetObjectListStyle(bool Report)
{
    lstObject->SetStyle(Report ? TListStyle::Report : TListStyle::List);
}

bool TfrmObject::ObjectTreeSchemaFirst() const
{
    return FTreePane->Order() != TTreeOrder::TypeFirst;
}

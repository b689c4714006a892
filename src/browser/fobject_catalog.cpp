// The connection window's catalog notice: the one place that tells the windows working on the
// connection, and the object list, that the catalog changed. The connection counts every
// change (its catalog generation: statements of every window, of the script runner and of the
// SQL window, commit and rollback, the user's reload); the window hears of each move through
// the connection's listener and answers once the work that moved it has ended.
#include "browser/fobject.h"

#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "core/kdcallwait.h"
#include "core/kdcatalogfollow.h"
#include "core/kdforms.h"

#include <QApplication>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcCatalogNotice, "vantor.catalognotice")

// How long a notice that may not run yet waits before it looks again (a box stands open, a
// long loop runs, the connection is in a call).
constexpr int kNoticeRetryMs = 100;

// Object-type codes read from one catalog: a list row and a window of such codes can show
// the same object.
bool SameCatalog(int A, int B)
{
    static const QList<QList<int>> families = {{45, 46, 47, 58, 73, 74}, {51, 52, 53, 54}, {4, 126}, {2, 3, 68}};
    if (A == B)
        return true;
    for (const QList<int> &f : families)
        if (f.contains(A) && f.contains(B))
            return true;
    return false;
}

} // namespace

void TfrmObject::NoteCatalogChange()
{
    // The connection may tell from inside one of its calls, or while it closes: only the
    // timer starts here.
    if (FClosed || !FCatalogTimer)
        return;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { NoteCatalogChange(); }, Qt::QueuedConnection);
        return;
    }
    if (!FCatalogTimer->isActive())
        FCatalogTimer->start(0);
}

bool TfrmObject::CatalogNoticeMayRun() const
{
    // Only once the command that made the change has ended (a box it shows lets queued events
    // run), never inside a call's wait (of this connection or another: the waiter lets timers
    // run, and the notice's own statements would wait inside it), never while a
    // box or a dialog stands open or a menu is down, never inside a long loop of the window
    // thread or while the list fills.
    return !CommandRunning() && !InsideWorkEvents() && !FdbsMain->isBusy() && !QApplication::activeModalWidget()
           && !QApplication::activePopupWidget() && !TkdLoopScope::Active() && !FListPane->Filling();
}

void TfrmObject::DeliverCatalogNotice()
{
    db::Connection *c = FdbsMain.get();
    if (FClosed || !c->isConnected())
        return;
    if (CommandRunning()) {
        // Looked at again the moment the command ends.
        WhenCommandEnds(this, [this] { NoteCatalogChange(); });
        return;
    }
    if (FInCatalogNotice || !CatalogNoticeMayRun()) {
        FCatalogTimer->start(kNoticeRetryMs);
        return;
    }
    const quint64 generation = c->catalogGeneration();
    if (generation == FNoticedGeneration)
        return;
    // A failed block reads nothing (and every statement sent in it moves the generation
    // again); its end, a rollback, moves it once more and brings the notice back.
    if (c->transactionState() == db::TransactionState::InFailedBlock) {
        FNoticedGeneration = generation;
        return;
    }
    const QScopedValueRollback inNotice(FInCatalogNotice, true);
    // The notice is a command of its own: nothing waits for its end inside its calls' waits
    // (another connection window's notice among them). It lets no exception out.
    GuardedCall([&] { TellCatalogChange(generation); });
    FNoticedGeneration = c->catalogGeneration();
    ++FCatalogNotices;
}

void TfrmObject::TellCatalogChange(quint64 Generation)
{
    // The windows first (one statement for all the objects they follow), then the list.
    QList<QPointer<TkdForm>> windows;
    QList<TkdCatalogObject> followed;
    if (TkdMainForm *host = TkdMainForm::Instance())
        for (QWidget *w : host->ChildWindows())
            if (auto *form = qobject_cast<TkdForm *>(w); form && form->OwnerForm() == this) {
                windows << form;
                if (const std::optional<TkdCatalogObject> o = form->FollowedObject())
                    followed << *o;
            }
    bool known = true;
    TkdCatalogFacts facts;
    try {
        facts = ReadFollowedObjects(this, followed);
    } catch (const std::exception &e) {
        // Not known now (the connection went away meanwhile): the windows stay as they are.
        known = false;
        qCInfo(lcCatalogNotice) << "catalog notice: the followed objects were not read:" << e.what();
    }
    if (known)
        for (const QPointer<TkdForm> &form : std::as_const(windows)) {
            if (!form)
                continue; // closed while an earlier one followed (its object is gone)
            try {
                form->CatalogChanged(facts);
            } catch (const std::exception &e) {
                qCInfo(lcCatalogNotice) << "catalog notice:" << form->windowTitle() << e.what();
            } catch (...) {
                // EAbort of a window's own read: it stays as it is.
            }
        }
    // A change that made or dropped schemas (a restored script, CREATE SCHEMA in the SQL
    // window) shows in the tree.
    if (!FClosed) {
        try {
            FTreePane->RefreshSchemas();
        } catch (const std::exception &e) {
            qCInfo(lcCatalogNotice) << "catalog notice: the schemas were not read:" << e.what();
        } catch (...) {
        }
    }
    if (!FClosed && FListGeneration != Generation && !FListHoldsHits && FTreePane->Selection().Level >= 0) {
        try {
            RefreshListKeepingSelection();
        } catch (const std::exception &e) {
            qCInfo(lcCatalogNotice) << "catalog notice: the object list was not read:" << e.what();
        } catch (...) {
        }
    }
}

QString TfrmObject::RowKey(const TListObject &o)
{
    return QString::number(o.Type) + QChar(0) + o.Schema + QChar(0) + o.Name + QChar(0) + o.Table + QChar(0) + o.Oid;
}

void TfrmObject::RefreshListKeepingSelection()
{
    TObjectListModel *m = lstObject->Model();
    auto keyOf = [m](int row) {
        const TObjListRow &r = m->Row(row);
        return RowKey(ListObjectOf(r.Caption, r.ImageIndex, r.SubItems));
    };
    QSet<QString> selected;
    for (int row : lstObject->SelectedRows())
        selected.insert(keyOf(row));
    const QModelIndex current = lstObject->currentIndex();
    const QString currentKey = current.isValid() ? keyOf(current.row()) : QString();
    const int scroll = lstObject->verticalScrollBar()->value();

    ShowObject(false);

    if (selected.isEmpty() && currentKey.isEmpty())
        return;
    QItemSelection again;
    QModelIndex currentAgain;
    const int last = m->columnCount() - 1;
    for (int row = 0; row < m->rowCount(); ++row) {
        if (selected.isEmpty() && currentAgain.isValid())
            break;
        const QString key = keyOf(row);
        if (selected.contains(key))
            again.select(m->index(row, 0), m->index(row, qMax(0, last)));
        if (!currentAgain.isValid() && key == currentKey)
            currentAgain = m->index(row, current.column() >= 0 ? qMin(current.column(), qMax(0, last)) : 0);
    }
    QItemSelectionModel *sel = lstObject->selectionModel();
    if (currentAgain.isValid())
        sel->setCurrentIndex(currentAgain, QItemSelectionModel::NoUpdate);
    sel->select(again, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lstObject->verticalScrollBar()->setValue(scroll);
}

QStringList TfrmObject::UnsavedWindowsOf(const QList<TListObject> &Objects) const
{
    QStringList captions;
    TkdMainForm *host = TkdMainForm::Instance();
    if (!host)
        return captions;
    for (QWidget *w : host->ChildWindows()) {
        auto *form = qobject_cast<TkdForm *>(w);
        if (!form || form->OwnerForm() != this || !form->Modified())
            continue;
        const std::optional<TkdCatalogObject> shown = form->FollowedObject();
        if (!shown)
            continue;
        for (const TListObject &o : Objects) {
            const bool routine = !o.Oid.trimmed().isEmpty() && (o.Type == 52 || o.Type == 55);
            const bool itself = SameCatalog(o.Type, shown->Code) && o.Schema == shown->Schema
                                && (routine ? o.Oid.trimmed() == QString::number(shown->Oid) : o.Name == shown->Name)
                                && (o.Table.isEmpty() || o.Table == shown->Table);
            // A table takes its indexes, constraints, triggers and rules with it.
            const bool onTable = o.Type == 45 && !shown->Table.isEmpty() && shown->Table == o.Name
                                 && shown->Schema == o.Schema;
            if (itself || onTable) {
                captions << form->windowTitle();
                break;
            }
        }
    }
    return captions;
}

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
    // The connection may tell from inside one of its calls, or while it closes: the notice
    // only takes its place in the queue here. It runs once no work and no command runs (the
    // command that made the change, an editor's compile or drop among them, has returned; no
    // dialog, box or menu stands open; no call waits, no loop or fill runs), one at a time.
    if (FClosed)
        return;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { NoteCatalogChange(); }, Qt::QueuedConnection);
        return;
    }
    FCatalogNotice.Queue();
}

void TfrmObject::DeliverCatalogNotice()
{
    db::Connection *c = FdbsMain.get();
    if (FClosed || !c->isConnected())
        return;
    const quint64 generation = c->catalogGeneration();
    if (generation == FNoticedGeneration)
        return;
    // A failed block reads nothing (and every statement sent in it moves the generation
    // again); its end, a rollback, moves it once more and brings the notice back.
    if (c->transactionState() == db::TransactionState::InFailedBlock) {
        FNoticedGeneration = generation;
        return;
    }
    // The notice is a command of its own: nothing waits for its end inside its calls' waits
    // (another connection window's notice among them). It lets no exception out.
    const QScopedValueRollback inNotice(FInCatalogNotice, true);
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
    QList<QPair<TkdForm *, TkdCatalogObject>> shown;
    for (QWidget *w : host->ChildWindows()) {
        auto *form = qobject_cast<TkdForm *>(w);
        if (!form || form->OwnerForm() != this || !form->Modified())
            continue;
        if (const std::optional<TkdCatalogObject> object = form->FollowedObject())
            shown.append({form, *object});
    }
    if (shown.isEmpty())
        return captions;
    // By identity: each window's object as the catalog holds it now (renamed meanwhile, it is
    // still itself), and each chosen object as the drop names it (the row's names; a routine
    // or type by its row's OID).
    auto *self = const_cast<TfrmObject *>(this);
    QList<TkdCatalogObject> followed;
    for (const auto &s : std::as_const(shown))
        followed << s.second;
    const TkdCatalogFacts now = ReadFollowedObjects(self, followed);
    struct TGoing {
        int Code = 0;
        quint32 Oid = 0;
        QString Schema, Name;
    };
    QList<TGoing> going;
    for (const TListObject &o : Objects) {
        TGoing g{o.Type, 0, o.Schema, o.Name};
        bool numeric = false;
        g.Oid = o.Oid.trimmed().toUInt(&numeric);
        if (!numeric) {
            g.Oid = 0;
            // A kind the catalog statements know under another code of its catalog (a
            // materialised view is read as a relation).
            int code = CanFollowCode(o.Type) ? o.Type : 0;
            for (int c : {45, 52, 4, 68})
                if (!code && SameCatalog(o.Type, c))
                    code = c;
            if (code)
                if (const std::optional<TkdCatalogObject> found = FindFollowedObject(self, code, o.Schema, o.Name, o.Table))
                    g.Oid = found->Oid;
        }
        going << g;
    }
    for (const auto &[form, object] : std::as_const(shown)) {
        const std::optional<TkdCatalogObject> current = now.Find(object.Code, object.Oid);
        if (!current)
            continue; // gone already
        // Indexes, triggers, constraints and rules go with their table.
        const bool part = current->Code == 46 || current->Code == 57 || current->Code == 66 || current->Code == 127;
        for (const TGoing &g : std::as_const(going)) {
            const bool itself = g.Oid != 0 && g.Oid == current->Oid && SameCatalog(g.Code, current->Code);
            const bool onTable = g.Code == 45 && g.Oid != 0 && part && current->Schema == g.Schema && current->Table == g.Name;
            if (itself || onTable) {
                captions << form->windowTitle();
                break;
            }
        }
    }
    return captions;
}

#pragma once
// The loops of the list windows of the editors layer (the tablespace's stored objects and
// the user list): a throttled Esc and progress step, and the one multi-pass drop of the
// selected rows of a list view with the option "削除時のエラーを無視する" (DelErr).
#include "browser/list_fill.h"
#include "core/kdcatalogfollow.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class Connection;
class Field;
}
class TkdConnForm;
class TkdListView;
class TkdLoopScope;
class QMenu;
class QEvent;


// The usual wiring of a list of objects in a tool window: its pop-up menu on a right click,
// `Open` on a double click, `Rename` when an edit of a caption ends (under the guard) and
// `Selection` when the selection changes (the status bar's count follows it too).
void ConnectObjectList(TkdListView *List, QMenu *Popup, const std::function<void()> &Open,
                       const std::function<void(QTreeWidgetItem *, QString &)> &Rename,
                       const std::function<void()> &Selection);
// The list's rows and selected rows, as a window whose list it is gives them to the status bar
// (TkdForm::ListedObjects).
bool CountListed(const TkdListView *List, int &Count, int &Selected);

// The keys of a list of objects (outside an edit of a caption): Enter opens, Delete drops,
// F2 edits the caption of the selected current row when `MayEdit` allows it (always when
// empty). True when the key was taken.
bool ObjectListKey(TkdListView *List, QEvent *Event, const std::function<void()> &Open, const std::function<void()> &Drop,
                   const std::function<bool(QTreeWidgetItem *)> &MayEdit = {});

// Opens each of `Rows` by `Open` and deselects it; the status bar counts and Esc ends the
// loop between two rows.
void OpenRows(const QList<QTreeWidgetItem *> &Rows, const std::function<void(QTreeWidgetItem *)> &Open);

// The rename of a row edited in place: `Text` is the typed name, lower-cased unless the
// option UseLowerName is on. The same name or a blank one sends nothing; otherwise the
// statement of `Statement` (old name, new name) runs on `Conn` through the gate
// (core/kdobjectgate.h), in a transaction of its own (a savepoint inside the user's open block):
// `Object` (the row's object by its OID, with the name the row shows) must still bear that name
// before the statement and the new one after it, else nothing stays and TkdGateRefusal says what
// moved (the gate's finding with the list's ending). `Text` ends as the new caption, or empty
// when the old caption stays (also on an error, which passes on).
void RenameRowTo(TkdConnForm *Conn, const TkdCatalogObject &Object, QString &Text,
                 const std::function<QString(const QString &Old, const QString &New)> &Statement);

// What a drop of selected rows came to.
struct TDropOutcome {
    int Dropped = 0;          // rows dropped (and removed from the list)
    int NotDropped = 0;       // rows left selected: failed, or of a kind that cannot be dropped
    bool Interrupted = false; // Esc ended the loop
    bool Stopped = false;     // a failure ended the loop (StopError holds the server's message)
    QString StopError;
    QStringList Errors;       // "name: server message" of each row left after a failure
};

// The question before a drop of selected rows: "オブジェクトを削除しますか？" (Yes/No, No the
// default) with "削除時のエラーを無視する", shown with the option DelErr and written back to
// it, and "CASCADE オプション" (unticked) when `OfferCascade`. True on Yes.
bool AskDropRows(bool OfferCascade, bool &Cascade);

// Drops the selected rows of `List` in list order on the connection of `Conn`, through the one
// drop of chosen rows (core/list_drop.h): in batches of at most `Batch` rows, each checked with
// one statement before its DROPs and one after them. `Statement` gives a row's DROP statement
// (empty: the row's kind cannot be dropped; it stays selected and counts as not dropped),
// `Object` the row's object by its OID with the names the statement writes (an index's table,
// which DROP INDEX does not write, is read by the index's OID). With `Transaction` each batch
// runs in a transaction of its own (a savepoint inside the user's open block, so a failure never
// aborts it); without (a statement the server runs outside any block) each row is checked just
// before its statement. A row whose names no longer lead to its object (renamed, gone, another
// object made under them) gets nothing, or what ran is undone: it stays selected with the gate's
// finding and is not tried again. A dropped row leaves the list, and so does a chosen row whose
// object another row's drop took along (a cascade, a table's own index); a failed one stays
// selected. With `IgnoreErrors` and more than one row, failures are passed over and the rows
// left are tried again in another pass while the last pass dropped something (a row may depend
// on one dropped after it). Without it, with a single row, or when the connection is lost, the
// first failure ends the loop (Stopped): the rows not yet dropped stay selected. Esc ends the
// loop between two rows.
TDropOutcome DropSelectedRows(TkdListView *List, TkdConnForm *Conn, bool IgnoreErrors, bool Transaction,
                              const std::function<TkdCatalogObject(QTreeWidgetItem *)> &Object,
                              const std::function<QString(QTreeWidgetItem *)> &Statement,
                              const std::function<QString(QTreeWidgetItem *)> &Label = {}, int Batch = 250);

// Shows the end of a drop: "オブジェクトが削除されました。" when every row was dropped;
// otherwise how many were dropped and how many were not, with the reasons (warning icon),
// and "削除を中断しました。" first when Esc ended it. A failure that ended the loop shows the
// server's message with the error icon (alone when nothing else happened).
void ShowDropOutcome(const TDropOutcome &Outcome);

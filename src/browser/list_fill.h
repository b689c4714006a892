#pragma once
// Filling a long list view from a query: the rows' texts kept in one block (one item per row
// instead of an item, a string and a value per cell), the fill that counts the rows in the
// status bar, answers Esc (also while a statement waits for the server) and sorts the held
// rows in slices before they go in, so a list of ten thousands of rows never holds the
// window. Used by the list windows of the editors and the analysis tools.
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include "controls/kdcomctrls.h"
#include "platform/db/dbconnection.h"

#include <QTreeWidgetItem>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {
class Field;
}
class TkdListView;
class TkdLoopScope;

// The texts of the rows of a long list in one block: the UTF-8 bytes of every cell one after
// another, and per row an image index. A list of ten thousands of rows then costs one item
// per row instead of an item, a string and a value per cell; a cell's text is decoded when
// the view or a sort asks for it.
class TListTexts
{
public:
    explicit TListTexts(int Columns);
    int Columns() const { return FColumns; }
    int Rows() const { return int(FCodes.size()); }
    // Starts a row with its image index (-1: no image).
    void BeginRow(int Code);
    // The next cell of the row begun last, as UTF-8 bytes.
    void AddCell(QByteArrayView Utf8);
    // The next cell from a field of a query's current row: its text (empty for NULL), as the
    // server's bytes when the client encoding is UTF-8 (`Utf8`), else decoded once.
    void AddCell(const db::Field &Field, bool Utf8);
    QString Text(int Row, int Column) const;
    // The cell's bytes, as added.
    QByteArrayView Bytes(int Row, int Column) const;
    int Code(int Row) const { return FCodes[std::size_t(Row)]; }
    // The image shown for an image index (set before the rows are shown).
    void SetIcon(int Code, const QIcon &Icon) { FIcons.insert(Code, Icon); }
    QIcon Icon(int Code) const { return FIcons.value(Code); }
    // The alignment of a column's texts (none set: the view's default).
    void SetAlignment(int Column, Qt::Alignment Alignment) { FAlignments.insert(Column, int(Alignment)); }
    QVariant Alignment(int Column) const { return FAlignments.value(Column, QVariant()); }

private:
    int FColumns;
    std::string FBytes; // appending to it costs a fraction of a QByteArray's append
    std::vector<qsizetype> FEnds; // the end of each cell in FBytes
    std::vector<int> FCodes;
    QHash<int, QIcon> FIcons;
    QHash<int, QVariant> FAlignments;
};

// A list row whose texts, image and image index (Qt::UserRole of column 0) come from a
// TListTexts. Anything set on the item afterwards (a new caption after a rename, another
// image) takes the place of the stored value.
class TListTextItem : public TkdListItem
{
public:
    TListTextItem(std::shared_ptr<const TListTexts> Texts, int Row);
    QVariant data(int Column, int Role) const override;

protected:
    // Shows another row of a block with the same columns (a row of a list read again, taken
    // out of its list before: making and freeing thousands of items costs more than the
    // rest of the read). Values set on the item itself stay.
    void SetRow(std::shared_ptr<const TListTexts> Texts, int Row)
    {
        FTexts = std::move(Texts);
        FRow = Row;
    }

private:
    std::shared_ptr<const TListTexts> FTexts;
    int FRow;
};

// Filling a list view from a query: the status bar counts the rows and Esc ends the fill;
// unless the option Progress is on, the rows are held and added at once at the end. With it,
// the rows read so far go into the list while the fill runs, in additions of doubling size
// (the first one interval after the start), and the list paints between them. The end sorts
// the list by its current key unless the rows came in its order.
class TListFill
{
public:
    // With a connection, its calls hand the event loop over sooner while the fill runs
    // (restored at the end), so a long wait for the server does not hold the window.
    explicit TListFill(TkdListView *List, db::Connection *Conn = nullptr);
    ~TListFill();
    TListFill(const TListFill &) = delete;
    TListFill &operator=(const TListFill &) = delete;
    // Removes the list's rows (before the first row of the fill).
    void Clear();
    // True when Esc was pressed (the fill ends); call before each row. The first look for
    // Esc (and the first repaint of the count) comes one interval after the start, so a fill
    // shorter than that never stops to repaint the window. With a connection, also true at
    // once when its cancel was asked since the fill began: an Esc that reached the call
    // waiter while the statement waited, when the server answered before the cancel came.
    bool Escape();
    void Add(QTreeWidgetItem *Item);
    // Adds the held rows and sorts (also done by the destructor when not called).
    void Finish();

    // Called before each row of every fill (tests slow a fill with it, so that Esc comes in
    // its middle); none unless set. Returns the hook it replaces.
    static std::function<void()> SetRowHook(std::function<void()> Hook);

    // Lets the event loop run (at most every interval, or at once with `Now`); Esc is
    // dropped. Used while the end sorts and adds, and before a long wait for the server,
    // whose call lets the event loop run only once it has waited a while.
    void Pump(bool Now = false);

private:
    // With Progress on: adds the held rows to the list once as many have come as it holds
    // (each addition makes the view lay out every row again, so additions of doubling size
    // keep that work in proportion to the list), or all of them with `All`; notes whether
    // the list's rows are still in the list's order.
    void ShowHeld(bool All);
    // Shows the count and lets the event loop run; true when Esc was pressed.
    bool Look(int Count);
    // Sorts the held rows by `Before` (row positions in FHeld), stable, in slices with the
    // event loop let run between them.
    void SortHeld(const std::function<bool(qsizetype, qsizetype)> &Before);

    TkdListView *FList;
    db::Connection *FConn;
    db::CancelMark FCancelMark;
    int FOldWaitDelay = 0;
    bool FProgress;
    bool FFinished = false;
    int FCount = 0;
    int FShown = 0;       // rows of the fill already in the list (Progress on)
    bool FInOrder = true; // the list's rows came in its order (Progress on)
    qint64 FLast = -1;
    QElapsedTimer FStart;
    QList<QTreeWidgetItem *> FHeld;
    TkdLoopScope *FLoop;
};

// True for the error of a call that the user cancelled by Esc while it waited for the server
// (a fill then ends quietly with the rows read so far).
bool CancelledByUser(const std::exception &Error);

// The selected rows of `List`, in list order.
QList<QTreeWidgetItem *> SelectedInOrder(TkdListView *List);

// The rows chosen in a list, each by a key of its object (an OID, not the name, which another
// session may have changed or given to a new object), taken before the list is read again and
// given back afterwards to the rows whose objects still stand: a refresh keeps what the user
// picked for the commands over the selection.
struct TListChoice {
    QSet<QString> Selected;
    QString Current; // the key of the current row, empty when none
};
using TListRowKey = std::function<QString(const QTreeWidgetItem *)>;
TListChoice TakeListChoice(const TkdListView *List, const TListRowKey &Key);
// Selects the rows whose keys were chosen (at once, one selection change) and makes the row of
// the current key current again, scrolled into view; rows not found stay unchosen.
void RestoreListChoice(TkdListView *List, const TListChoice &Choice, const TListRowKey &Key);

#pragma once
// The object list of a connection window: a model of our own over the rows of the catalog
// query (caption, image, sub-items in the fixed positions other windows read), a tree view
// in report or list style over it, and the right pane with the find bar that fills the
// list for the node selected in the object tree.
//
// A fill streams the rows of the list query and adds them in batches; with the option
// Progress on, the rows read so far are shown while the fill goes on. The fill lets the
// event loop run about every 20 ms; Esc stops it and keeps what was read.
#include "browser/objlistsql.h"
#include "browser/objtree.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace db {
class Connection;
class Query;
} // namespace db

class QToolButton;
class TkdComboBox;
class TkdConnServices;

class TObjectListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TObjectListModel(QObject *AParent = nullptr);

    // Replaces the columns and drops every row.
    void SetColumns(const QList<TObjListColumn> &Columns);
    const QList<TObjListColumn> &Columns() const { return FColumns; }
    // Drops every row and every column.
    void Clear();
    // The rows are kept in the blocks they are added in, never moved into one array: adding
    // the second half of 100,000 rows would otherwise move the first half into new memory
    // on the window's thread. A sort does not move them either: it sets the order in which
    // the kept rows show.
    using TRowBlock = std::vector<TObjListRow>;
    void AppendRows(std::vector<TRowBlock> &&Blocks);
    void AppendRows(std::vector<TObjListRow> &&Rows);

    const TObjListRow &Row(int ARow) const;
    // Caption (index -1) or sub-item of a row; empty beyond the sub-items.
    QString SubItem(int ARow, int AIndex) const;

    // The image of an image index.
    std::function<QIcon(int)> ImageOf;
    // Rename in place: whether a row's caption may be edited, and the edit's end (the new
    // text; false keeps the old caption). Without them captions are not editable.
    std::function<bool(int Row)> CanEditCaption;
    // Set by the view while it lays its rows out: that asks every row's flags for whether it
    // has children only, so flags() leaves out the (per-row) question whether it is editable.
    void SetLayingOut(bool On) { FLayingOut = On; }
    std::function<bool(int Row, QString &Text)> CaptionEdited;

    // Removes one row (a dropped object), or ACount rows from AFirst at once: the view and
    // every persistent index follow one removal, not one per row.
    void RemoveRow(int ARow);
    void RemoveRows(int AFirst, int ACount);
    // Replaces the caption of a row.
    void SetCaption(int ARow, const QString &Caption);
    bool setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole = Qt::EditRole) override;

    int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override;
    // Stable sort by a column: right-aligned columns as numbers, the others as names
    // in the tree's order (CompareObjectNames). Persistent indexes (the selection) follow their rows.
    void sort(int AColumn, Qt::SortOrder AOrder = Qt::AscendingOrder) override;
    // Set by a caller that can keep the rows unchanged meanwhile: a sort of more than
    // kSortAsideRows rows runs on another thread and this is called about every 20 ms.
    std::function<void()> WhileSorting;
    static constexpr size_t kSortAsideRows = 20000;

private:
    // The block of a row (as shown) and its place in the block.
    std::pair<std::size_t, std::size_t> Locate(int ARow) const;
    // The same of a row by its kept place (counted through the blocks).
    std::pair<std::size_t, std::size_t> LocateKept(int AKept) const;

    QList<TObjListColumn> FColumns;
    std::vector<TRowBlock> FBlocks;
    std::vector<int> FBlockEnds; // the row after each block's last row
    // The kept row shown at each place since the last sort (kept rows counted through the
    // blocks); empty: in the order they were added.
    std::vector<int> FOrder;
    bool FLayingOut = false;
};

// Report style (columns with a header) or list style (the captions only).
enum class TListStyle { Report, List };

class TObjectListView : public QTreeView {
    Q_OBJECT
public:
    explicit TObjectListView(QWidget *AParent = nullptr);
    TObjectListModel *Model() const { return FModel; }

    TListStyle Style() const { return FStyle; }
    // The list style shows the captions only, in one column as wide as the view; the report
    // style the columns with their header. The caption column's report width is kept
    // meanwhile and comes back with the report style.
    void SetStyle(TListStyle Style);
    // A column's width in the report style (the caption column's kept width while the list
    // style stretches it).
    int ReportColumnWidth(int Column) const;
    // Whole-row selection (option RowSelect).
    void SetRowSelect(bool On);
    // Rows of the selection in list order.
    QList<int> SelectedRows() const;
    // True while a caption is being edited in place.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }

    // Lays the rows out again. Rows appended below the screenful (a fill adds its rows at the
    // end) leave every row on screen where it was: the view then paints only the part of the
    // screen that shows new rows, and nothing when the screen was full already; the scroll bar
    // follows as before. A sort keeps the rows' places in this flat list (only what each place
    // shows changes), so it repaints the screen without laying the rows out again, and not at
    // all when the same rows stay on screen.
    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex &AParent, int AStart, int AEnd) override;
    bool event(QEvent *AEvent) override;

private:
    // What changed since the rows were last laid out.
    enum TRowChange : unsigned { RowsAppended = 1, RowsSorted = 2, OtherChange = 4 };
    // QTreeView's layout of every row.
    void LayOutRows();
    // The rows on screen, as the model holds them (a sort does not move them).
    std::vector<const TObjListRow *> ShownRows(int &First) const;

    TObjectListModel *FModel;
    TListStyle FStyle = TListStyle::Report;
    int FReportWidth0 = 0; // the caption column's report width while the list style shows
    unsigned FRowChanges = 0;
    int FLaidOutRows = 0;  // the rows of the last layout
    // The rows on screen when a sort began (from place FShownFirst), and whether the sort
    // left the same rows there.
    std::vector<const TObjListRow *> FShownBeforeSort;
    int FShownFirst = 0;
    bool FSortKeptScreen = false;
};

// The right pane: the find bar pnlFind (btnWhere, btnGrep, cmbFind) above lstObject.
class TObjectListPane : public QWidget {
    Q_OBJECT
public:
    explicit TObjectListPane(TkdConnServices *Conn, QWidget *AParent = nullptr);

    // Rebuilds the list for the selected tree node. With IsGrep the find text is ignored.
    // Query errors end the fill (the rows read so far stay) and pass to the caller.
    // Asked while a fill runs (from a timer or the window's handling of an event that the
    // fill's waits let through), the running fill stops as with Esc and the new one runs
    // once it has returned; the latest such request wins.
    void ShowObject(bool IsGrep, const TTreeSelection &Node, int Disp);
    bool Filling() const { return FFilling; }
    // True when the last fill ended on an error other than a stop (Esc, a later fill): the
    // rows read until then are shown, but they are not all the list holds.
    bool Incomplete() const { return FIncomplete; }
    // Asks a running fill to stop (the rows read so far stay); a statement the fill is
    // waiting for is cancelled on the server.
    void StopFill();

    // Sets the images of the rows and of the find-bar buttons.
    void SetImages(std::function<QIcon(int)> ImageOf);

    // Loads the find history at creation (most recent first).
    void LoadFindHistory();

    // How often (ms) a running fill shows its rows and looks for Esc; 0 after every row.
    void SetPollInterval(int Ms) { FPollInterval = Ms; }

    QString ViewType() const { return FViewType; }
    // The type filter of the last fill ("%" or a type name).
    QString TreeDispState() const { return FTreeDispState; }

    TObjectListView *lstObject = nullptr;
    QWidget *pnlFind = nullptr;
    QToolButton *btnWhere = nullptr;
    QToolButton *btnGrep = nullptr;
    TkdComboBox *cmbFind = nullptr;

    // Writes the widths of the list's columns under "GUI\OBJECT", each under the value name
    // its layout reads it from (a fill does it before it changes the layout; the window's
    // close does it for the last one).
    void SaveColumnWidths();

Q_SIGNALS:
    // The find button or Enter in the find box asks for a fill.
    void FindRequested();
    // The full-text search button.
    void GrepRequested();
    // Progress of a fill (rows so far, 0 for the Esc hint), and the object count after it.
    void LoopMessage(int Count, int Total);
    void DefMessage(int Count);
    // A fill has ended (also when it stopped early or failed).
    void FillEnded();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void ApplyColumns(const QList<TObjListColumn> &Columns);
    void UpdateFindHistory(const QString &Text);
    void FillRows(const QString &T, const QStringList &Sql, const QString &C);
    // The parts of FillRows: its end, and the values of the sequences it lists.
    void EndFill(db::Query &q, db::Connection *conn, int oldWaitDelay, bool paint);
    bool ReadSequenceValues(db::Query &seq, const QString &C, QHash<QString, QStringList> &sequences,
                            TObjListFillContext &ctx);

    TkdConnServices *FConn;
    QString FViewType;
    QString FTreeDispState;
    bool FFilling = false;
    bool FStopRequested = false;
    bool FIncomplete = false;
    // A fill asked for while another ran: run after it.
    struct TDeferredFill {
        bool IsGrep = false;
        TTreeSelection Node;
        int Disp = 0;
    };
    std::optional<TDeferredFill> FDeferredFill;
    int FPollInterval = 10;
};

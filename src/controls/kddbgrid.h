#pragma once
// The data grids of table and result data. TkdDBGridV shows one record per grid row and one
// field per grid column, with a title row above and an indicator column on the left;
// TkdDBGridH is the same grid turned by a quarter: one record per grid column, the field
// titles in a column on the left and the indicator row on top. Both are views of one
// TkdDataSetModel and share one core; their differences are explicit overrides.
//
// Selection: a set of records (SelectedRows / SelectedCols, kept in record order) times a
// range of items (ColStart..ColEnd / RowStart..RowEnd), or whole records. It decides the
// highlighted cells and what copy() takes. Every change the grid writes (keys, mouse,
// leaving the grid, paste, clear) runs inside TkdAutoCommitScope.
#include "controls/kddbcolumns.h"
#include "controls/kdgrid.h"
#include "core/kdedittarget.h"
#include "core/kdrecordholder.h"
#include "platform/db/dbdataset.h"

#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <climits>
#include <functional>
#include <vector>

class QTransposeProxyModel;
class TkdDataSetModel;

namespace db {
class Connection;
}

enum TDBGridOption {
    dgEditing = 0, dgAlwaysShowEditor = 1, dgTitles = 2, dgIndicator = 3, dgColumnResize = 4,
    dgColLines = 5, dgRowLines = 6, dgTabs = 7, dgRowSelect = 8, dgAlwaysShowSelection = 9,
    dgConfirmDelete = 10, dgCancelOnExit = 11, dgMultiSelect = 12,
};
using TDBGridOptions = unsigned;
constexpr TDBGridOptions dgBit(TDBGridOption AOption) { return 1u << unsigned(AOption); }
// A new grid's options: editing, always-show-editor, titles, indicator, column resize, lines,
// tabs, confirm delete, cancel on exit.
constexpr TDBGridOptions dgDefaultOptions = 0xCFF;

// Sets the connection's auto-commit to the general option UpdateToCommit for the life of the
// scope, and to false when the outermost scope ends (also on an exception). Every change a
// grid or its host writes to the data set runs inside one.
class TkdAutoCommitScope
{
public:
    explicit TkdAutoCommitScope(db::DataSet *ADataSet);
    ~TkdAutoCommitScope();
    TkdAutoCommitScope(const TkdAutoCommitScope &) = delete;
    TkdAutoCommitScope &operator=(const TkdAutoCommitScope &) = delete;

private:
    db::Connection *FConnection = nullptr;
};

// The selected records of a grid, as bookmarks kept in the data set's record order.
class TBookmarkList
{
public:
    using Bookmark = db::DataSet::Bookmark;
    explicit TBookmarkList(std::function<db::DataSet *()> ADataSet, std::function<void()> ARepaint);

    int Count() const { return int(FList.size()); }
    Bookmark Items(int AIndex) const { return FList[std::size_t(AIndex)]; }
    const std::vector<Bookmark> &List() const { return FList; }
    // Binary search; AIndex is the found or the insertion position.
    bool Find(const Bookmark &AItem, int &AIndex) const;
    int IndexOf(const Bookmark &AItem) const;
    bool Contains(const Bookmark &AItem) const;
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool AValue);
    void Select(const Bookmark &AItem, bool AValue);
    // Takes a list already in record order (select-all).
    void SetList(std::vector<Bookmark> AList);
    // Empties the list; repaints only when it held entries.
    void Clear();
    // Drops the bookmarks of records that no longer exist; true when any was dropped.
    bool Refresh();
    // Deletes the selected records from the data set, last first, and empties the list.
    void Delete();

private:
    std::function<db::DataSet *()> FDataSet;
    std::function<void()> FRepaint;
    std::vector<Bookmark> FList;
};

// The header of the titles (fields) or of the indicator (records) of a data grid.
class TkdDBGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    enum TKind { hkTitle, hkIndicator };
    TkdDBGridHeader(Qt::Orientation AOrientation, TKind AKind, QWidget *AParent);
    TKind Kind() const { return FKind; }
    std::function<void(QPainter *, const QRect &, int)> OnPaintSection;

protected:
    void paintSection(QPainter *APainter, const QRect &ARect, int ALogicalIndex) const override;
    // The record indicator's sections show no text of the model's: every section's size from
    // its contents is the first one's, measured once (the view asks the header's size hint,
    // which measures the first and last hundred sections, whenever the rows change).
    QSize sectionSizeFromContents(int ALogicalIndex) const override;
    void changeEvent(QEvent *AEvent) override;

private:
    TKind FKind;
    mutable QSize FIndicatorSection; // hkIndicator: the size of any section; invalid until measured
};

class TkdDBGridBase;

// Paints the cells from the grid's selection and item settings, and edits with the cell
// editor of the string grid (text, pick list, ellipsis).
class TkdDBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TkdDBGridDelegate(TkdDBGridBase *AGrid);
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
    QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
    void setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const override;
    void setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const override;
    void updateEditorGeometry(QWidget *AEditor, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;

private:
    TkdDBGridBase *FGrid;
};

// The draw state of a cell handed to OnDrawColumnCell / OnDrawRowCell / OnDrawDataCell.
struct TGridDrawState {
    bool Selected = false; // the focused cell
    bool Focused = false;  // the grid has the focus
    bool Highlighted = false;
    int Record = -1; // the record drawn (0-based row of the data set)
};

// Writes a cell's text as the data grids do: fills ARect with the painter's brush (not when
// the brush is Qt::NoBrush), then draws AText with the painter's font and pen on one line,
// ADX pixels in from the aligned edge, vertically centred, elided where it does not fit.
void WriteCellText(QPainter *APainter, const QRect &ARect, int ADX, const QString &AText, TAlignment AAlignment);

// Gives AWidget the input method of AMode as far as Qt has one: imDisable and imClose switch
// it off, imSAlpha and imAlpha ask for Latin input first, every other mode leaves it on.
void KdApplyImeMode(QWidget *AWidget, TImeMode AMode);

// The core both grids share. Items are the grid's columns (TkdDBGridV) or rows (TkdDBGridH);
// "records" run along the other direction.
class TkdDBGridBase : public QTableView,
                      public TkdInplaceHost,
                      public TkdGridItemHost,
                      public TkdEditTarget,
                      public TkdRecordHolder
{
    Q_OBJECT
public:
    explicit TkdDBGridBase(bool AColumnar, QWidget *AParent = nullptr);
    ~TkdDBGridBase() override;

    // ---- data ----------------------------------------------------------------------
    // The model of the data set (shared with the other grid); null detaches.
    void SetDataSource(TkdDataSetModel *AModel);
    TkdDataSetModel *DataSource() const { return FModel; }
    db::DataSet *DataSet() const;
    bool LinkActive() const;

    // ---- options and looks ------------------------------------------------------------
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions AValue);
    bool HasOption(TDBGridOption AOption) const { return (FOptions & dgBit(AOption)) != 0; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &AValue);
    QColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(const QColor &AValue);
    QFont TitleFont() const { return FTitleFont; }
    void SetTitleFont(const QFont &AValue);
    int DefaultColWidth() const { return FDefaultColWidth; }
    virtual void SetDefaultColWidth(int AValue);
    int DefaultRowHeight() const;
    // With DefaultDrawing the grid fills each data cell and writes its text before the hooks
    // run; without it the hooks get the cell with the painter prepared and paint it alone.
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool AValue) { FDefaultDrawing = AValue; viewport()->update(); }
    // The input method of the grid: the default of every item that has none assigned.
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode AValue);
    QString ImeName() const { return FImeName; }
    void SetImeName(const QString &AValue);

    // ---- items ---------------------------------------------------------------------
    virtual int ItemCount() const = 0;
    // Number of title lines (rows of TkdDBGridV, columns of TkdDBGridH): 0 without dgTitles;
    // with a data set in ObjectView, one per level of the deepest item shown.
    int TitleOffset() const { return FTitleOffset; }
    // Expands or folds item AItem (an object field with parts), as its expand button does.
    void SetItemExpanded(int AItem, bool AValue);
    bool ItemExpandable(int AItem) const;
    bool ItemExpanded(int AItem) const;
    // The item AItem is a part of at title level ALevel (AItem itself when it is not deeper).
    int ItemAtLevel(int AItem, int ALevel) const;
    // The item whose title cell holds APos (in the title header's viewport), and that cell; -1
    // when none. The expand button of an expandable item's cell is ExpandButtonRect(cell).
    int TitleItemAt(const QPoint &APos, QRect *ACell = nullptr) const;
    QRect ExpandButtonRect(const QRect &ACell) const;
    // Item index of the current cell (the grid's SelectedIndex); -1 when none.
    int SelectedIndex() const;
    void SetSelectedIndex(int AValue);
    db::Field *SelectedField() const;
    void SetSelectedField(db::Field *AField);
    // The current record (0-based row of the data set); -1 when none.
    int CurrentRecord() const;

    // ---- selection -------------------------------------------------------------------
    TBookmarkList &SelectedRecords() { return FBookmarks; }
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }
    void SetSelStart(int AValue) { FSelStart = AValue; viewport()->update(); }
    void SetSelEnd(int AValue) { FSelEnd = AValue; viewport()->update(); }
    // The selection covers every item of the selected records (one flag per grid).
    bool WholeSelected() const { return FWholeSelected; }
    void SetWholeSelected(bool AValue) { FWholeSelected = AValue; viewport()->update(); }
    // The cell under the last mouse press, in grid coordinates (fixed cells counted).
    QPoint SelectedCell() const { return FSelectedCell; }
    // The rectangle of grid cell (ACol, ARow), fixed cells counted, in the grid's coordinates.
    QRect GetCellRect(int ACol, int ARow) const;
    // Is the cell of a record and an item painted in the highlight colours.
    bool CellHighlighted(int ARecord, int AItem) const;

    // ---- popup grid --------------------------------------------------------------------
    // Shows the records of item AItem's field (one that holds a set of records) in a floating
    // grid of the same kind, at the current cell (or at AX, AY in screen coordinates) inside
    // the screen that holds that point; a popup grid already showing that field comes to the
    // front instead. A value it writes shows at once in an open cell editor of that value.
    // The popup grids go when the data set closes or the grid goes.
    void ShowPopupEditor(int AItem, int AX = INT_MIN, int AY = INT_MIN);
    // The floating grids shown now.
    QList<TkdDBGridBase *> PopupGrids() const;
    // Where a popup of ASize asked for at AAt stands inside AScreen: moved back from the
    // right and bottom edges as far as it would stick out, never past the left and top.
    static QPoint PopupPlace(const QRect &AScreen, const QPoint &AAt, const QSize &ASize);

    // ---- commands for the Edit menu -----------------------------------------------------
    void copy();
    void paste();
    void clear();
    void selectAll() override;
    // The text copy() would put on the clipboard.
    QString SelectionText();
    // The Edit menu's commands, for the grid or its open cell editor.
    bool EditCommand(TEditCommand ACommand, QWidget *AFocused) override;

    // ---- handling, public for hosts and tests ------------------------------------------------
    // The grid's key handling (inside the auto-commit bracket); true when the key was used.
    bool KeyDown(int AKey, Qt::KeyboardModifiers AShift);
    // Posts a pending change as when the focus leaves the grid; false when it failed (the
    // failure was shown and the record stays in edit state).
    bool LeaveGrid();
    // Before the window closes: the record being changed is posted as leaving the grid would.
    db::DataSet *HeldRecords() const override { return DataSet(); }
    bool PostHeldRecord() override { return LeaveGrid(); }
    // Pastes TAB/line-separated records; false when nothing was pasted (the reason was shown).
    bool PasteRecords(const QString &AText);
    // The editor of the current cell, null when none is open.
    TkdInplaceEditor *InplaceEditor() const { return FEditor; }
    bool EditorMode() const { return FEditor != nullptr; }
    // The open editor holds only the beginning of a value too long for it
    // (TkdDataSetModel::MaxEditChars), read-only.
    bool EditorHoldsBeginning() const { return FEditor && FEditorCut; }
    // What the status bar says while the editor holds such a beginning: the value's size in
    // the session's bytes, and whether the whole value opens with the ellipsis ("…").
    static QString BeginningShownText(qsizetype ABytes, bool AEllipsis);
    void ShowEditor();
    void HideEditor();

    // ---- drawing hooks ------------------------------------------------------------------
    // A data cell is painted in this order, with one painter whose font, pen (the text colour)
    // and brush (the item's colour, or the highlight) are set for the cell: the grid's own
    // writing when DefaultDrawing is set, OnDrawDataCell while the items are the grid's own
    // (csDefault), then OnDrawColumnCell / OnDrawRowCell, then the focus rectangle.
    std::function<void(QPainter *, const QRect &, db::Field *, const TGridDrawState &)> OnDrawDataCell;
    // The grid's own writing of the cell of record AState.Record and AField, with the field's
    // alignment, on the painter's brush in its font and pen; for hooks that change the brush
    // or the pen and then want the usual text.
    void DefaultDrawDataCell(QPainter *APainter, const QRect &ARect, db::Field *AField, const TGridDrawState &AState) const;

    // Events (the design's event properties).
    std::function<void()> OnEditButtonClick;
    std::function<void()> OnDblClick;
    std::function<void()> OnColEnter;
    std::function<void()> OnColExit;

    // ---- item host ---------------------------------------------------------------------
    QColor HostColor() const override { return FColor; }
    QFont HostFont() const override { return font(); }
    QColor HostFixedColor() const override { return FFixedColor; }
    QFont HostTitleFont() const override { return FTitleFont; }
    TImeMode HostImeMode() const override { return FImeMode; }
    QString HostImeName() const override { return FImeName; }
    bool HostReadOnly() const override { return FReadOnly; }
    int HostDefaultColWidth() const override { return FDefaultColWidth; }
    bool HostShowsTitles() const override { return HasOption(dgTitles); }
    db::DataSet *HostDataSet() const override { return DataSet(); }
    bool HostLinkActive() const override { return LinkActive(); }
    bool HostLayoutFromDataset() const override { return FLayoutFromDataset; }
    bool HostUpdateFields() const override { return true; }
    void HostItemChanged(int AIndex) override;
    QMenu *HostFindPopupMenu(const QString &AName) const override;
    int HostSelectedIndex() const override { return SelectedIndex(); }
    void HostMoveSelectedBy(int AFrom, int ADelta) override;

    // ---- editor host -----------------------------------------------------------------
    bool HostEditorKeyDown(TkdInplaceEditor *AEditor, QKeyEvent *AEvent) override;
    void HostStoreEditText(TkdInplaceEditor *AEditor, const QString &AText) override;
    QString HostCellText(const TkdInplaceEditor *AEditor) const override;
    QStringList HostPickList(const TkdInplaceEditor *AEditor) const override;
    int HostDropDownRows(const TkdInplaceEditor *AEditor) const override;
    void HostEditButtonClick(TkdInplaceEditor *AEditor) override;
    bool HostCopy(TkdInplaceEditor *AEditor) override;
    bool HostPaste(TkdInplaceEditor *AEditor) override;
    bool HostClear(TkdInplaceEditor *AEditor) override;
    void HostEditorGone(TkdInplaceEditor *AEditor) override;

    // Re-reads the items and lays the grid out.
    void Relayout();

protected:
    friend class TkdDBGridDelegate;

    // ---- what the two grids do differently --------------------------------------------
    bool IsColumnar() const { return FColumnar; }
    QHeaderView *TitleHeader() const { return FColumnar ? horizontalHeader() : verticalHeader(); }
    QHeaderView *IndicatorHeader() const { return FColumnar ? verticalHeader() : horizontalHeader(); }
    int RecordOf(const QModelIndex &AIndex) const { return FColumnar ? AIndex.row() : AIndex.column(); }
    int FieldOf(const QModelIndex &AIndex) const { return FColumnar ? AIndex.column() : AIndex.row(); }
    QModelIndex ViewIndex(int ARecord, int AField) const;

    // Item access for the core.
    virtual db::Field *ItemField(int AItem) const = 0;
    virtual int ItemFieldIndex(int AItem) const = 0;
    // Is the item shown now: from the tree of items worked out at the last layout.
    bool ItemShowing(int AItem) const;
    virtual bool ItemShowingNow(int AItem) const = 0;
    virtual bool ItemOwnVisible(int AItem) const = 0;
    virtual bool ItemExpandedNow(int AItem) const = 0;
    virtual void ItemSetExpanded(int AItem, bool AValue) = 0;
    virtual std::vector<int> ItemParents() const = 0;
    // A grid of the same kind for ShowPopupEditor.
    virtual TkdDBGridBase *MakePopupGrid(QWidget *AParent) const = 0;
    virtual bool ItemReadOnly(int AItem) const = 0;
    virtual TAlignment ItemAlignment(int AItem) const = 0;
    virtual QColor ItemColor(int AItem) const = 0;
    virtual QFont ItemFont(int AItem) const = 0;
    virtual QString ItemCaption(int AItem) const = 0;
    virtual QColor ItemTitleColor(int AItem) const = 0;
    virtual QFont ItemTitleFont(int AItem) const = 0;
    virtual TAlignment ItemTitleAlignment(int AItem) const = 0;
    virtual QStringList ItemPickList(int AItem) const = 0;
    virtual int ItemDropDownRows(int AItem) const = 0;
    virtual TColumnButtonStyle ItemButtonStyle(int AItem) const = 0;
    virtual int ItemWidth(int AItem) const = 0;
    virtual QMenu *ItemPopupMenu(int AItem) const = 0;
    virtual TImeMode ItemImeMode(int AItem) const = 0;
    virtual bool ItemsCustomized() const = 0;
    // The collection: default items rebuilt from the data set's visible fields.
    virtual void SyncItemsWithFields() = 0;
    virtual void MoveItem(int AFrom, int ATo) = 0;
    virtual void ItemWidthChanged(int AItem, int AWidth) = 0;
    // Events with items.
    virtual void FireTitleClick(int AItem) = 0;
    virtual void FireCellClick(int AItem) = 0;
    virtual void FireDrawCell(QPainter *APainter, const QRect &ARect, int AItem, const TGridDrawState &AState) = 0;
    // The text of record ARecord's cell of field AField as the grid writes it.
    QString CellDisplayText(int ARecord, db::Field *AField) const;
    // The input method of the current item on the grid's window and its cell editor.
    void ApplyItemIme();
    // Moves to item AItem (skipping hidden items in ADirection) and updates the item range.
    virtual void MoveToItem(int AItem, int ADirection, Qt::KeyboardModifiers AShift);
    // Makes item AItem current (column exit and enter events, editor hidden); the item range
    // and the selected records are left alone.
    void SetCurrentItem(int AItem);
    // Column sizing and moving with the mouse as dgColumnResize says.
    void ApplyColumnSizing();
    // The mouse on the column-wise grid's title column: true when it sized the column.
    bool TitleColumnSizing(QEvent *AEvent);

    // ---- Qt --------------------------------------------------------------------------
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void wheelEvent(QWheelEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void inputMethodEvent(QInputMethodEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void currentChanged(const QModelIndex &ACurrent, const QModelIndex &APrevious) override;
    void closeEditor(QWidget *AEditor, QAbstractItemDelegate::EndEditHint AHint) override;

    // ---- shared routines -------------------------------------------------------------
    int ItemOfField(int AField) const;
    int VisibleRecordCount() const;
    int FirstVisibleRecord() const;
    void SyncCurrent();
    void MoveBy(int ADistance);
    void MoveToRecord(int ARecord);
    void NextRecord(bool ASelect, Qt::KeyboardModifiers AShift);
    void PriorRecord(bool ASelect, Qt::KeyboardModifiers AShift);
    void MoveWithSelection(bool ASelect, int ADirection, Qt::KeyboardModifiers AShift);
    void TabToItem(bool AForward);
    void ClearRecordSelection();
    bool ConfirmDelete();
    void DeleteRecords();
    bool CanModifyData();
    bool CanEditCell(int AItem);
    bool InsertUnchanged();
    void StoreEditorText();
    void ResetEdit();
    void IndicatorPress(int ARecord, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift);
    void SelectRecordRange(int AFrom, int ATo);
    void CellPress(int ARecord, int AItem, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift);
    void PaintIndicator(QPainter *APainter, const QRect &ARect, int ARecord) const;
    void PaintTitle(QPainter *APainter, const QRect &ARect, int AField) const;
    void PaintTitleCell(QPainter *APainter, const QRect &ACell, int AItem) const;
    // The tree of items at a layout: parents, depths, shown items, the items each title spans,
    // the title lines and their extents.
    void ComputeItemTree();
    // The title cell of item AItem as the section of field AField shows it at level ALevel,
    // in the title header's viewport (clipped to it).
    QRect TitleCellRect(int AItem, int ALevel, bool AToEnd) const;
    int LevelStart(int ALevel) const;
    int ArrowExtent() const;
    void ClosePopupEditors();
    // The top-level fields of the shown items in the given order (copy and paste of records).
    std::vector<int> TopLevelFields(const std::vector<int> &AFields) const;
    void ApplyItemLayout();
    void ShowFetchFailure(const QString &AMessage);
    void FocusChanged(QWidget *AOld, QWidget *ANow);
    bool Guard(const std::function<void()> &AWork);

    bool FColumnar;
    QPointer<TkdDataSetModel> FModel;
    QTransposeProxyModel *FTranspose = nullptr;
    TkdDBGridDelegate *FDelegate;
    TkdDBGridHeader *FTitleHeader;
    TkdDBGridHeader *FIndicatorHeader;
    TkdInplaceEditor *FEditor = nullptr;
    bool FEditorCut = false; // FEditor holds the beginning of its value (EditorHoldsBeginning)
    // Loads AEditor with its cell's text as the editor holds it (TkdDataSetModel::EditorText):
    // a value too long for it shows its beginning, read-only, and the status bar says so.
    void LoadEditorText(TkdInplaceEditor *AEditor);
    TBookmarkList FBookmarks;
    TDBGridOptions FOptions = dgDefaultOptions;
    QColor FColor;
    QColor FFixedColor;
    QFont FTitleFont;
    int FDefaultColWidth = 64;
    bool FReadOnly = false;
    bool FDefaultDrawing = true;
    TImeMode FImeMode = imDontCare;
    QString FImeName;
    bool FLayoutFromDataset = false;
    int FLayoutLock = 0;
    int FSelStart = 0;
    int FSelEnd = 0;
    bool FWholeSelected = false;
    bool FSelecting = false;
    db::DataSet::Bookmark FSelectionAnchor;
    QPoint FSelectedCell{0, 0};
    int FCurrentItem = 0;
    bool FSyncing = false;
    bool FEditModified = false;  // the user changed the current record since it became current
    // Esc: takes back the change of the current cell (and cancels the record when nothing else
    // of it is changed); false when the current cell holds no change.
    bool RevertCell();
    bool FInCopyOrPaste = false;
    bool FFailureShown = false;
    bool FLeaving = false;
    // A post of the record being changed failed because the connection is lost, and its box
    // was shown: leaving the grid does not try (and report) it again while the connection
    // stays lost and the record is not posted or cancelled.
    bool FLostPostShown = false;
    void NoteLostPost(const db::Error &AError);
    bool FAwayBriefly = false; // the focus went from the grid to the menu bar or a message box
    bool FInItemExit = false;
    bool FTabbing = false;
    bool FSizingTitle = false;
    db::DataSet::Bookmark FLastRecord; // the record the user's changes belong to
    std::vector<int> FFieldToItem; // field index → item index (-1: not shown by any item)
    // The tree of items at the last layout.
    std::vector<int> FItemParent;
    std::vector<int> FItemDepth;
    std::vector<char> FItemShow;
    std::vector<std::pair<int, int>> FItemSpan; // first and last shown item under each item
    std::vector<int> FLevelExtent;              // height (row-wise) or width (column-wise) per title line
    int FTitleOffset = 1;
    int FPressTitleItem = -1; // the item whose title cell the last press in the titles was on
    QList<QPointer<QWidget>> FPopupForms;
    bool FIsPopup = false;
    QMetaObject::Connection FFocusConnection;
};

template <bool Columnar>
class TkdDBGridT : public TkdDBGridBase
{
public:
    using TItem = TGridItemT<Columnar>;
    using TItems = TGridItemsT<Columnar>;

    explicit TkdDBGridT(QWidget *AParent = nullptr);

    int ItemCount() const override { return FItems.Count(); }
    TItems &Items() { return FItems; }
    const TItems &Items() const { return FItems; }

    // Events with the item (a column of TkdDBGridV, a row of TkdDBGridH).
    std::function<void(TItem *)> OnTitleClick;
    std::function<void(TItem *)> OnCellClick;
    // Called by the delegate after its own painting of a data cell.
    std::function<void(QPainter *, const QRect &, int, TItem *, const TGridDrawState &)> OnDrawCell;
    std::function<void(int, int)> OnItemMoved;

    // The grid's own writing of AItem's cell of record AState.Record (its field's display
    // text in the item's alignment), for hooks; see DefaultDrawDataCell.
    void DefaultDrawItemCell(QPainter *APainter, const QRect &ARect, TItem *AItem, const TGridDrawState &AState) const;

protected:
    db::Field *ItemField(int AItem) const override { return FItems[AItem]->Field(); }
    int ItemFieldIndex(int AItem) const override { return FItems[AItem]->FieldIndex(); }
    bool ItemShowingNow(int AItem) const override { return FItems[AItem]->Showing(); }
    bool ItemOwnVisible(int AItem) const override { return FItems[AItem]->OwnVisible(); }
    bool ItemExpandedNow(int AItem) const override { return FItems[AItem]->Expanded(); }
    void ItemSetExpanded(int AItem, bool AValue) override { FItems[AItem]->SetExpanded(AValue); }
    std::vector<int> ItemParents() const override { return FItems.ParentIndexes(); }
    TkdDBGridBase *MakePopupGrid(QWidget *AParent) const override;
    bool ItemReadOnly(int AItem) const override { return FItems[AItem]->ReadOnly(); }
    TAlignment ItemAlignment(int AItem) const override { return FItems[AItem]->Alignment(); }
    QColor ItemColor(int AItem) const override { return FItems[AItem]->Color(); }
    QFont ItemFont(int AItem) const override { return FItems[AItem]->Font(); }
    QString ItemCaption(int AItem) const override { return FItems[AItem]->Title()->Caption(); }
    QColor ItemTitleColor(int AItem) const override { return FItems[AItem]->Title()->Color(); }
    QFont ItemTitleFont(int AItem) const override { return FItems[AItem]->Title()->Font(); }
    TAlignment ItemTitleAlignment(int AItem) const override { return FItems[AItem]->Title()->Alignment(); }
    QStringList ItemPickList(int AItem) const override { return FItems[AItem]->PickList(); }
    int ItemDropDownRows(int AItem) const override { return FItems[AItem]->DropDownRows(); }
    TColumnButtonStyle ItemButtonStyle(int AItem) const override { return FItems[AItem]->ButtonStyle(); }
    int ItemWidth(int AItem) const override { return FItems[AItem]->Width(); }
    QMenu *ItemPopupMenu(int AItem) const override { return FItems[AItem]->PopupMenu(); }
    TImeMode ItemImeMode(int AItem) const override { return FItems[AItem]->ImeMode(); }
    bool ItemsCustomized() const override { return FItems.State() == csCustomized; }
    void SyncItemsWithFields() override;
    void MoveItem(int AFrom, int ATo) override;
    void ItemWidthChanged(int AItem, int AWidth) override;
    void FireTitleClick(int AItem) override;
    void FireCellClick(int AItem) override;
    void FireDrawCell(QPainter *APainter, const QRect &ARect, int AItem, const TGridDrawState &AState) override;

    TItems FItems;
};

extern template class TkdDBGridT<true>;
extern template class TkdDBGridT<false>;

// One record per row.
class TkdDBGridV : public TkdDBGridT<true>
{
    Q_OBJECT
public:
    explicit TkdDBGridV(QWidget *AParent = nullptr);
    TDBGridColumns &Columns() { return FItems; }
    TBookmarkList &SelectedRows() { return FBookmarks; }
    int ColStart() const { return FSelStart; }
    int ColEnd() const { return FSelEnd; }
    void SetColStart(int AValue) { SetSelStart(AValue); }
    void SetColEnd(int AValue) { SetSelEnd(AValue); }
    bool WholeRowSelected() const { return FWholeSelected; }
    void SetWholeRowSelected(bool AValue) { SetWholeSelected(AValue); }
    std::function<void(QPainter *, const QRect &, int, TColumn *, const TGridDrawState &)> &OnDrawColumnCell() { return OnDrawCell; }
    void DefaultDrawColumnCell(QPainter *APainter, const QRect &ARect, int, TColumn *AColumn, const TGridDrawState &AState) const
    {
        DefaultDrawItemCell(APainter, ARect, AColumn, AState);
    }
    void MoveToColumn(int AItem, int ADirection, Qt::KeyboardModifiers AShift) { MoveToItem(AItem, ADirection, AShift); }
    TColumn *ColumnAtLevel(TColumn *AColumn, int ALevel)
    {
        const int item = AColumn ? ItemAtLevel(AColumn->Index(), ALevel) : -1;
        return item >= 0 ? FItems[item] : nullptr;
    }
};

// One record per column.
class TkdDBGridH : public TkdDBGridT<false>
{
    Q_OBJECT
public:
    explicit TkdDBGridH(QWidget *AParent = nullptr);
    TDBGridRows &Rows() { return FItems; }
    TBookmarkList &SelectedCols() { return FBookmarks; }
    int RowStart() const { return FSelStart; }
    int RowEnd() const { return FSelEnd; }
    void SetRowStart(int AValue) { SetSelStart(AValue); }
    void SetRowEnd(int AValue) { SetSelEnd(AValue); }
    bool WholeColSelected() const { return FWholeSelected; }
    void SetWholeColSelected(bool AValue) { SetWholeSelected(AValue); }
    std::function<void(QPainter *, const QRect &, int, TRow *, const TGridDrawState &)> &OnDrawRowCell() { return OnDrawCell; }
    void DefaultDrawRowCell(QPainter *APainter, const QRect &ARect, int, TRow *ARow, const TGridDrawState &AState) const
    {
        DefaultDrawItemCell(APainter, ARect, ARow, AState);
    }
    // Every record column has DefaultColWidth; sizing one sizes all.
    void SetDefaultColWidth(int AValue) override;
    // The width of grid column AIndex (0: the title column).
    int GetColWidth(int AIndex) const;
    void MoveToRow(int AItem, int ADirection, Qt::KeyboardModifiers AShift) { MoveToItem(AItem, ADirection, AShift); }
    TRow *RowAtLevel(TRow *ARow, int ALevel)
    {
        const int item = ARow ? ItemAtLevel(ARow->Index(), ALevel) : -1;
        return item >= 0 ? FItems[item] : nullptr;
    }

protected:
    void MoveToItem(int AItem, int ADirection, Qt::KeyboardModifiers AShift) override;
};

// Reads the rest of ADataSet's result block by block with ALoop's step between blocks (the
// progress in the status bar, the event loop let run, Esc looked for), so a long result never
// holds the window's thread; AModel (may be null) learns the rows as they come. False when Esc
// stopped it (the rows read so far stay).
class TkdLoopScope;
bool KdFetchRest(db::DataSet *ADataSet, TkdDataSetModel *AModel, TkdLoopScope &ALoop);
// The same under a loop scope and wait cursor of its own.
bool KdFetchRest(db::DataSet *ADataSet, TkdDataSetModel *AModel);
// The way to the last record (Ctrl+End, the last-record button): a changed record is posted
// first, as every move off it does, then the rest is read as above and the last record made
// current. False when Esc stopped the reading (the current record stays).
bool KdMoveToLast(db::DataSet *ADataSet, TkdDataSetModel *AModel);

// One value as the clipboard carries it, in a grid's record copy and the data frame's result
// copy alike: NULL as nothing; the empty text, and a text holding the separator, a TAB, a
// CR, a LF or a double quote, in double quotes with the quotes inside doubled. Every character
// of the value stays as it is (CR LF and a lone CR too), so the paste gives the same value.
QString KdClipboardValue(const QString &AText, bool ANull, QChar ASeparator = QLatin1Char('\t'));

// A value read from clipboard text: its text, and whether it stood in double quotes. An empty
// value without quotes is NULL; "" is the empty text.
struct TClipValue {
    QString Text;
    bool Quoted = false;
    bool IsNull() const { return !Quoted && Text.isEmpty(); }
    bool operator==(const TClipValue &) const = default;
};
using TClipRecord = QList<TClipValue>;

// Splits clipboard text into records of values: TAB between values, LF or CR LF between
// records. A value that starts with a double quote whose closing quote ends the value is
// quoted (doubled quotes read as one, line breaks kept): the inverse of KdClipboardValue. Any
// other value is taken as it stands, quotes included. With AUnreadLine, a value whose quote
// runs over a line break without closing the value there (its line breaks could part records
// or belong to the value) stops the reading: *AUnreadLine is its line (from 1), 0 when none.
QList<TClipRecord> KdParseClipboardRecords(const QString &AText, int *AUnreadLine = nullptr);

// Gives both data grids the fixed-pitch data font of the general options, and the
// column-wise grid its record-column width of DataColWidthH capital letters "A".
// Registered as a branch of ApplySharedSettings the first time a data grid is made.
void KdInstallDBGridSettings();

/*
 * Shows and edits a table of strings: a model holds the cells, a view paints and navigates them,
 * and a delegate opens a small editor widget over the current cell. Grid rows count the optional
 * title row and model rows do not, so code that crosses between the two adds or subtracts
 * FFixedRows. A typed change runs from the editor's Changed signal through the delegate's
 * commitData to InputComplite, then StoreEditText and SetCell, whose dataChanged comes back to
 * setEditorData. The editor can also serve a TkdInplaceHost instead of a grid. Changes that could
 * move or remove the edited cell are bracketed by EndEditForLayout and ResumeEdit.
 */
#include "controls/kdgrid.h"

#include "controls/kdsharedsettings.h"
#include "core/kdforms.h"
#include "core/kdsub_options.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- TkdStringGridModel

TkdStringGridModel::TkdStringGridModel(QObject *AParent) : QAbstractTableModel(AParent)
{
    // Five grid rows to begin with, each FColCount cells wide. ValidCell checks a column against
    // FColCount alone, so each row list must keep exactly that length.
    FCells.resize(5, QList<TCell>(FColCount));
}

int TkdStringGridModel::rowCount(const QModelIndex &AParent) const
{
    // The title row is shown by the header and is not a model row: 5 grid rows with one fixed row
    // give 4 model rows. A valid parent is a cell, and cells have no children.
    return AParent.isValid() ? 0 : GridRowCount() - FFixedRows;
}

int TkdStringGridModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : FColCount;
}

QVariant TkdStringGridModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || (ARole != Qt::DisplayRole && ARole != Qt::EditRole))
        return {};
    return Cell(AIndex.column(), AIndex.row() + FFixedRows);
}

bool TkdStringGridModel::setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole)
{
    if (!AIndex.isValid() || ARole != Qt::EditRole)
        return false;
    SetCell(AIndex.column(), AIndex.row() + FFixedRows, AValue.toString());
    return true;
}

QVariant TkdStringGridModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    // With a fixed row the column titles are the texts of grid row 0; without one the base class
    // supplies its default section labels.
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole && FFixedRows > 0
        && ASection >= 0 && ASection < FColCount)
        return Cell(ASection, 0);
    return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
}

Qt::ItemFlags TkdStringGridModel::flags(const QModelIndex &AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    // The callback gets grid coordinates, so the first data row under a title is row 1. Without a
    // callback each cell is editable. ResumeEdit and ShowEditorIfAlways read this flag before they
    // open an editor.
    if (CanEditCell && !CanEditCell(AIndex.column(), AIndex.row() + FFixedRows))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TkdStringGridModel::ValidCell(int ACol, int ARow) const
{
    return ARow >= 0 && ARow < GridRowCount() && ACol >= 0 && ACol < FColCount;
}

QModelIndex TkdStringGridModel::IndexOf(int ACol, int ARow) const
{
    // A title cell passes ValidCell but has no model index, so it gives an invalid one, just as a
    // cell outside the grid does. Callers test isValid before they use the result.
    if (!ValidCell(ACol, ARow) || ARow < FFixedRows)
        return {};
    return index(ARow - FFixedRows, ACol);
}

void TkdStringGridModel::SetFixedRows(int AValue)
{
    // One fixed row is the most supported, because headerData reads titles from grid row 0 only.
    AValue = qBound(0, AValue, 1);
    if (AValue == FFixedRows)
        return;
    // A reset and not an insert: the same stored rows now map to other model rows, each shifted by
    // one. The view listens to modelReset to show or hide its header, and the loop leaves at least
    // one data row under the fixed one.
    beginResetModel();
    FFixedRows = AValue;
    while (GridRowCount() < FFixedRows + 1)
        FCells.append(QList<TCell>(FColCount));
    endResetModel();
}

void TkdStringGridModel::SetGridRowCount(int AValue)
{
    // The fixed rows cannot be cut away, but the data rows can go down to none.
    AValue = qMax(AValue, FFixedRows);
    const int old = GridRowCount();
    if (AValue > old) {
        // The announced range is in model rows and inclusive. With one fixed row, growing from 5
        // to 8 grid rows announces model rows 4 to 6; shrinking from 5 to 3 announces 2 to 3.
        beginInsertRows({}, old - FFixedRows, AValue - FFixedRows - 1);
        FCells.resize(AValue, QList<TCell>(FColCount));
        endInsertRows();
    } else if (AValue < old) {
        beginRemoveRows({}, AValue - FFixedRows, old - FFixedRows - 1);
        FCells.resize(AValue);
        endRemoveRows();
    }
}

void TkdStringGridModel::SetGridColCount(int AValue)
{
    // A grid keeps at least one column. FColCount and the rows, the title row included, change
    // together between the begin and end calls, so a view never reads a column that some row
    // lacks.
    AValue = qMax(AValue, 1);
    const int old = FColCount;
    if (AValue > old) {
        beginInsertColumns({}, old, AValue - 1);
        FColCount = AValue;
        for (auto &row : FCells)
            row.resize(AValue);
        endInsertColumns();
    } else if (AValue < old) {
        beginRemoveColumns({}, AValue, old - 1);
        FColCount = AValue;
        for (auto &row : FCells)
            row.resize(AValue);
        endRemoveColumns();
    }
}

QString TkdStringGridModel::Cell(int ACol, int ARow) const
{
    return ValidCell(ACol, ARow) ? FCells.at(ARow).at(ACol).Text : QString();
}

void TkdStringGridModel::SetCell(int ACol, int ARow, const QString &AText)
{
    // An unchanged text sends no signal, so storing the same text again causes no repaint and no
    // reload of the open editor.
    if (!ValidCell(ACol, ARow) || FCells[ARow][ACol].Text == AText)
        return;
    FCells[ARow][ACol].Text = AText;
    // A title has no model index, so its change is announced as a header change.
    if (ARow < FFixedRows)
        Q_EMIT headerDataChanged(Qt::Horizontal, ACol, ACol);
    else {
        const QModelIndex i = index(ARow - FFixedRows, ACol);
        Q_EMIT dataChanged(i, i);
    }
}

QVariant TkdStringGridModel::Object(int ACol, int ARow) const
{
    return ValidCell(ACol, ARow) ? FCells.at(ARow).at(ACol).Object : QVariant();
}

// Sends no signal, since data() hands out the text only and the views never see the object.
void TkdStringGridModel::SetObject(int ACol, int ARow, const QVariant &AObject)
{
    if (ValidCell(ACol, ARow))
        FCells[ARow][ACol].Object = AObject;
}

// The cells of one grid row, the title row included; a row outside the grid gives an empty list.
// The snapshot functions of the grid rely on that for rows that no longer exist.
QStringList TkdStringGridModel::RowTexts(int ARow) const
{
    QStringList texts;
    if (ARow < 0 || ARow >= GridRowCount())
        return texts;
    texts.reserve(FColCount);
    for (const TCell &cell : FCells.at(ARow))
        texts << cell.Text;
    return texts;
}

void TkdStringGridModel::MoveGridRow(int AFrom, int ATo)
{
    if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= GridRowCount() || ATo >= GridRowCount())
        return;
    if (AFrom < FFixedRows || ATo < FFixedRows) {
        // The title row takes part: everything may change.
        beginResetModel();
        FCells.move(AFrom, ATo);
        endResetModel();
        return;
    }
    const int from = AFrom - FFixedRows;
    const int to = ATo - FFixedRows;
    // Qt wants the row before which the moved one is placed, counted before the move, while
    // QList::move takes the final position. Moving model row 1 to 3 therefore passes 4, and moving
    // 3 to 1 passes 1.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    FCells.move(AFrom, ATo);
    endMoveRows();
}

void TkdStringGridModel::RemoveGridRow(int ARow)
{
    // The last data row goes like any other, leaving the fixed rows alone; only a fixed row
    // that is all the grid holds stays.
    if (ARow < 0 || ARow >= GridRowCount() || GridRowCount() <= FFixedRows)
        return;
    // The number of fixed rows stays the same, so removing the title makes the first data row the
    // new title. The check above has made sure that such a row exists.
    if (ARow < FFixedRows) {
        beginResetModel();
        FCells.removeAt(ARow);
        endResetModel();
        return;
    }
    beginRemoveRows({}, ARow - FFixedRows, ARow - FFixedRows);
    FCells.removeAt(ARow);
    endRemoveRows();
}

void TkdStringGridModel::MoveGridCol(int AFrom, int ATo)
{
    if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= FColCount || ATo >= FColCount)
        return;
    // The destination is counted as for rows: a move to the right passes ATo + 1. Whole cells
    // move, so texts and objects stay together, in the title row too.
    beginMoveColumns({}, AFrom, AFrom, {}, ATo > AFrom ? ATo + 1 : ATo);
    for (auto &row : FCells)
        row.move(AFrom, ATo);
    endMoveColumns();
    // The column move alone does not say that titles changed; the sections between both places now
    // carry other texts. Moving column 4 to 1 refreshes sections 1 to 4.
    Q_EMIT headerDataChanged(Qt::Horizontal, qMin(AFrom, ATo), qMax(AFrom, ATo));
}

void TkdStringGridModel::ClearCells()
{
    // The title row keeps its texts; the data texts are cleared and announced first, since the row
    // that survives the cut below would otherwise still show its old text.
    for (int r = FFixedRows; r < GridRowCount(); ++r)
        for (TCell &cell : FCells[r])
            cell.Text.clear();
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, FColCount - 1));
    // Leaves exactly one data row, and adds it when the grid had none.
    SetGridRowCount(FFixedRows + 1);
}

// ---------------------------------------------------------------- TkdInplaceEditor

namespace {

bool IsListStyle(TkdGridEditStyle AStyle)
{
    return AStyle == gePickList || AStyle == geDropList;
}

// The drag events that carry a position and data (a leave carries neither).
bool IsDragEvent(QEvent::Type AType)
{
    return AType == QEvent::DragEnter || AType == QEvent::DragMove || AType == QEvent::Drop;
}

} // namespace

// An editor for a grid. The methods test FGrid first and then FHost; the grid's destructor sets
// FGrid to null, after which this editor neither reads nor stores anything.
TkdInplaceEditor::TkdInplaceEditor(TkdStringGrid *AGrid, QWidget *AParent)
    : QWidget(AParent), FGrid(AGrid), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)),
      FList(new QListWidget(this)), FFilter(new TkdTextFilter(FEdit))
{
    Init();
}

TkdInplaceEditor::TkdInplaceEditor(TkdInplaceHost *AHost, QWidget *AParent)
    : QWidget(AParent), FGrid(nullptr), FHost(AHost), FEdit(new QLineEdit(this)), FButton(new QToolButton(this)),
      FList(new QListWidget(this)), FFilter(new TkdTextFilter(FEdit))
{
    Init();
}

void TkdInplaceEditor::Init()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FEdit, 1);
    layout->addWidget(FButton);
    FEdit->setFrame(false);
    FEdit->setValidator(FFilter);
    KdKeepWholeText(FEdit);
    // The button takes no focus, so a click on it leaves the focus and the caret in the text box.
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->hide();
    // Focus given to this widget lands in the text box, where the event filter installed below
    // sees the keys.
    setFocusProxy(FEdit);
    setAutoFillBackground(true);
    // As a popup the list is a window of its own and is not clipped by the cell or the viewport.
    FList->setWindowFlags(Qt::Popup);
    FList->hide();
    FEdit->installEventFilter(this);
    FList->installEventFilter(this);

    // textEdited fires for the user's edits and not for setText, so loading a text through Setup
    // or SetText is never taken for a change to be stored.
    connect(FEdit, &QLineEdit::textEdited, this, &TkdInplaceEditor::Changed);
    connect(FButton, &QToolButton::clicked, this, [this] {
        if (FStyle == geEllipsis) {
            if (FGrid)
                Q_EMIT FGrid->OnEditButtonClick(FGrid);
            else if (FHost)
                FHost->HostEditButtonClick(this);
            Q_EMIT ButtonClicked();
        } else if (ListVisible())
            CloseUp(false);
        else
            DropDown();
    });
    connect(FList, &QListWidget::itemClicked, this, [this](QListWidgetItem *) { CloseUp(true); });
}

TkdInplaceEditor::~TkdInplaceEditor()
{
    // Closed editors are deleted later, when another one may already be open; only the editor the
    // grid still points to clears that pointer.
    if (FGrid && FGrid->FEditor == this)
        FGrid->FEditor = nullptr;
    if (FHost)
        FHost->HostEditorGone(this);
}

// Recomputes FCol and FRow from FCell before a cell is read or stored: model row 2 with one fixed
// row gives FRow 3. False means the cell is gone, and then StoreText stores nothing. An editor
// that does not follow a cell keeps the coordinates given to Setup.
bool TkdInplaceEditor::FollowCell()
{
    if (!FGrid || !FFollowsCell)
        return true;
    if (!FCell.isValid())
        return false;
    FCol = FCell.column();
    FRow = FCell.row() + FGrid->FixedRows();
    return true;
}

void TkdInplaceEditor::StoreText(const QString &AText)
{
    if (FGrid) {
        if (FollowCell())
            FGrid->StoreEditText(FCol, FRow, AText);
    } else if (FHost)
        FHost->HostStoreEditText(this, AText);
}

QString TkdInplaceEditor::CellText() const
{
    // FollowCell updates FCol and FRow, hence the cast in a const method. Without a cell to read
    // the text is empty.
    if (FGrid)
        return const_cast<TkdInplaceEditor *>(this)->FollowCell() ? FGrid->Cells(FCol, FRow) : QString();
    return FHost ? FHost->HostCellText(this) : QString();
}

bool TkdInplaceEditor::WholeTextSelected() const
{
    // Characters, not bytes of some code page: a selection of the whole text is exactly that.
    const QString text = FEdit->text();
    // An empty text counts as wholly selected.
    if (text.isEmpty())
        return true;
    return FEdit->hasSelectedText() && FEdit->selectionStart() == 0 && FEdit->selectedText().size() >= text.size();
}

void TkdInplaceEditor::Copy()
{
    // The host is asked first, and true means that it has done the copying itself, so the text box
    // must not replace the clipboard afterwards.
    if (FHost && FHost->HostCopy(this))
        return;
    FEdit->copy();
}

void TkdInplaceEditor::Paste()
{
    if (FEdit->isReadOnly())
        return;
    if (FHost && FHost->HostPaste(this))
        return;
    FEdit->paste();
    // The box may have reported the edit through textEdited already. A second Changed costs
    // nothing, because InputComplite stores only a text that differs from the cell.
    Q_EMIT Changed();
}

void TkdInplaceEditor::Cut()
{
    // Cutting from a read-only text only copies it, through Copy, so that the host gets its say
    // here too.
    if (FEdit->isReadOnly()) {
        Copy();
        return;
    }
    FEdit->cut();
    Q_EMIT Changed();
}

void TkdInplaceEditor::Clear()
{
    // The host comes before the read-only test, unlike in Paste, so a host can clear a cell that
    // cannot be typed into.
    if (FHost && FHost->HostClear(this))
        return;
    if (FEdit->isReadOnly())
        return;
    FEdit->del();
    Q_EMIT Changed();
}

// Prepares the editor for one cell and may be called again for another. The old cell's items are
// dropped here; RefreshPickList asks for new ones when the list opens or a typed character is to
// be completed.
void TkdInplaceEditor::Setup(int ACol, int ARow, TkdGridEditStyle AStyle, const QString &AText, int AMaxLength)
{
    FCol = ACol;
    FRow = ARow;
    FStyle = AStyle;
    FPickList.clear();
    FButton->setVisible(AStyle == geEllipsis || IsListStyle(AStyle));
    if (AStyle == geEllipsis) {
        FButton->setArrowType(Qt::NoArrow);
        FButton->setText(QStringLiteral("…"));
    } else
        FButton->setArrowType(Qt::DownArrow);
    // The limit first: a value longer than the old one is loaded whole.
    SetMaxLength(AMaxLength);
    FEdit->setText(AText);
    // Whole text selected with the caret at its start, so a long text shows its beginning.
    FEdit->setSelection(int(AText.size()), -int(AText.size()));
}

QString TkdInplaceEditor::Text() const
{
    return FEdit->text();
}

void TkdInplaceEditor::SetText(const QString &AText)
{
    FEdit->setText(AText);
}

void TkdInplaceEditor::SetMaxLength(int AValue)
{
    FMaxLength = AValue;
    // -1: the cell is not modifiable by typing; 0: no limit, a value of any length is edited
    // and stored whole; above 0: the column's own limit.
    FEdit->setReadOnly(AValue == -1);
    FEdit->setMaxLength(AValue > 0 ? AValue : KdNoTextLimit);
}

void TkdInplaceEditor::SetCharCase(TEditCharCase AValue)
{
    FFilter->FCharCase = AValue;
}

bool TkdInplaceEditor::ListVisible() const
{
    return FList->isVisible();
}

// Stores the text only when it differs from the cell, so it can be called on every way out of an
// editor without raising the grid's edit signals for nothing.
void TkdInplaceEditor::InputComplite()
{
    if (!FGrid && !FHost)
        return; // the grid is being destroyed
    if (FEdit->text() != CellText())
        StoreText(FEdit->text());
}

// The items are asked for anew each time, so they may depend on the present contents of other
// cells. A grid without a handler gives an empty list.
void TkdInplaceEditor::RefreshPickList()
{
    FPickList.clear();
    if (FGrid && FGrid->OnGetPickListitems)
        FGrid->OnGetPickListitems(FCol, FRow, FPickList);
    else if (FHost)
        FPickList = FHost->HostPickList(this);
}

void TkdInplaceEditor::DropDown()
{
    if (!IsListStyle(FStyle))
        return;
    RefreshPickList();
    FList->clear();
    FList->addItems(FPickList);
    // A text that is not among the items gives -1, so no row is current, and CloseUp then chooses
    // nothing unless the user picks a row.
    FList->setCurrentRow(int(FPickList.indexOf(FEdit->text())));
    // The list is as tall as its items, within limits: in a grid 35 items show 20 rows and an
    // empty list still shows one. A host sets its own upper limit, taken as at least 1.
    const int rows = qBound(1, int(FPickList.size()), FHost ? qMax(1, FHost->HostDropDownRows(this)) : 20);
    // An empty list has no row to measure and returns -1, so the font height stands in.
    const int rowHeight = qMax(FList->sizeHintForRow(0), fontMetrics().height());
    FList->resize(qMax(width(), FList->sizeHintForColumn(0) + 24), rows * rowHeight + 2 * FList->frameWidth());
    FList->move(mapToGlobal(rect().bottomLeft()));
    FList->show();
    FList->setFocus();
}

void TkdInplaceEditor::CloseUp(bool AAccept)
{
    // The row is read before the list is hidden, and the text box has the focus again before the
    // choice is stored, so handlers run with the editor active.
    const int index = FList->currentRow();
    FList->hide();
    FEdit->setFocus();
    if (AAccept && index >= 0)
        ChooseItem(index);
}

void TkdInplaceEditor::ChooseItem(int AIndex)
{
    if ((!FGrid && !FHost) || AIndex < 0 || AIndex >= FPickList.size())
        return;
    const QString item = FPickList.at(AIndex);
    // setText raises no textEdited, so the item is stored here directly. A grid skips an item
    // equal to the text, while a host is given it again. OnSelectListItems is sent for a grid in
    // both cases.
    if (item != FEdit->text() || FHost) {
        FEdit->setText(item);
        StoreText(item);
    }
    if (FGrid)
        Q_EMIT FGrid->OnSelectListItems(FGrid, FCol, FRow, AIndex);
}

// Replaces the text with the first matching item and returns true, in which case the key must not
// reach the text box as well. False leaves the text untouched and the key to the box.
bool TkdInplaceEditor::CompleteFromPickList(const QString &ATyped)
{
    if (ATyped.size() != 1 || ATyped.at(0).unicode() < 32 || ATyped.at(0).unicode() == 127)
        return false; // Backspace, Tab, Esc and other control keys are not completed
    const QString text = FEdit->text();
    // The selected rest of an earlier completion does not count as typed. With "abXY" in the box,
    // "XY" selected and "c" typed, the search is for "abc"; the item "abcdef" then shows with
    // "def" selected and the caret after "abc".
    const QString typedText = (FEdit->hasSelectedText() ? text.left(FEdit->selectionStart()) : text) + ATyped;
    RefreshPickList();
    // An item that begins with the typed text exactly wins ("a" completes to "a…", never to
    // "A…" when both are listed); else one that begins with it in other letter case.
    const QString *found = nullptr;
    for (const QString &item : std::as_const(FPickList))
        if (!found && item.startsWith(typedText))
            found = &item;
    for (const QString &item : std::as_const(FPickList))
        if (!found && item.size() >= typedText.size() && KdSameTextAscii(item.left(typedText.size()), typedText))
            found = &item;
    if (!found)
        return false;
    // A copy, because the pointer is good only while FPickList stays unchanged.
    const QString item = *found;
    FEdit->setText(item);
    // Caret after the typed part, the rest of the item selected.
    FEdit->setSelection(int(item.size()), -int(item.size() - typedText.size()));
    return true;
}

// Sees the events of the text box and of the list before they do; returning true keeps an event
// from them. A double click in a list style steps to the next item: from the last of three, (2 +
// 1) % 3 gives the first, and a text not in the list (-1) gives the first too.
bool TkdInplaceEditor::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (!FGrid && !FHost)
        return QWidget::eventFilter(AWatched, AEvent);
    if (AWatched == FEdit) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(AEvent);
            // The owner sees each key before the text box does, which is how Tab, Enter and the
            // arrows can leave the cell instead of acting on the text.
            if (FGrid ? FGrid->EditorKeyDown(this, key) : FHost->HostEditorKeyDown(this, key))
                return true;
            if (FHost) {
                // The edit commands go through the host, which may act on records.
                if (key->matches(QKeySequence::Copy)) {
                    Copy();
                    return true;
                }
                if (key->matches(QKeySequence::Paste)) {
                    Paste();
                    return true;
                }
                if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                    if (FHost->HostClear(this))
                        return true;
                }
            }
            // Ctrl and Alt combinations are commands and not typed text, so they are never
            // completed.
            if (FStyle == gePickList && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                && CompleteFromPickList(key->text()))
                return true;
        } else if (AEvent->type() == QEvent::FocusIn) {
            // The view selects the whole text when it opens the editor; keep the caret at the
            // start so that a long text shows its beginning.
            FEdit->event(AEvent);
            const int length = int(FEdit->text().size());
            if (length > 0 && FEdit->selectedText().size() == length)
                FEdit->setSelection(length, -length);
            // The event was already handed to the text box above; passing it on would deliver it
            // twice and undo the selection.
            return true;
        } else if (FGrid && IsDragEvent(AEvent->type())) {
            // A drag the grid takes is the grid's alone, at the same place in the grid's
            // coordinates; the text box never inserts its text as well. A drag the grid
            // refuses stays the text box's own text drop.
            auto *drag = static_cast<QDropEvent *>(AEvent);
            const QPoint at = FEdit->mapTo(FGrid->viewport(), drag->position().toPoint());
            if (FGrid->GridDragEvent(drag, at)) {
                if (AEvent->type() == QEvent::Drop) {
                    QDragLeaveEvent leave; // takes the text box's drop caret away
                    QCoreApplication::sendEvent(FEdit, &leave);
                }
                return true;
            }
        } else if (AEvent->type() == QEvent::MouseButtonDblClick && IsListStyle(FStyle)) {
            // A list of fewer than two items has nothing to cycle through.
            if (FPickList.size() >= 2)
                ChooseItem(int((FPickList.indexOf(FEdit->text()) + 1) % FPickList.size()));
            // Used up even when nothing was chosen, so the text box does not select a word
            // instead.
            return true;
        }
    } else if (AWatched == FList && AEvent->type() == QEvent::KeyPress) {
        // The popup has the focus while it is open, so its keys arrive here and not in the text
        // box. Enter takes the current row, Esc leaves the text as it was.
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CloseUp(true);
            return true;
        }
        if (key == Qt::Key_Escape) {
            CloseUp(false);
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------- TkdStringGridDelegate

TkdStringGridDelegate::TkdStringGridDelegate(TkdStringGrid *AGrid) : QStyledItemDelegate(AGrid), FGrid(AGrid) {}

// The editor is registered in FEditor and bound to its cell before OnShowEditor is sent, so a
// handler that asks the grid for its editor or stores a text finds both in place.
QWidget *TkdStringGridDelegate::createEditor(QWidget *AParent, const QStyleOptionViewItem &, const QModelIndex &AIndex) const
{
    const int col = AIndex.column();
    const int row = AIndex.row() + FGrid->FixedRows();
    if (FGrid->IsCheckStyle(col))
        return nullptr; // check boxes toggle in place
    const TkdGridEditStyle style = FGrid->EditStyles(col);
    auto *editor = new TkdInplaceEditor(FGrid, AParent);
    // -1 makes a drop-list cell choosable but not typable; 0 lets the other styles take a text of
    // any length.
    editor->Setup(col, row, style, FGrid->Cells(col, row), style == geDropList ? -1 : 0);
    editor->FCell = AIndex;
    editor->FFollowsCell = true;
    FGrid->FEditor = editor;
    Q_EMIT FGrid->OnShowEditor(FGrid, col, row, editor);
    if (style == geDropList)
        editor->SetMaxLength(-1); // a handler cannot make a drop-list cell typable
    auto *self = const_cast<TkdStringGridDelegate *>(this);
    // Every change the user makes reaches the cell at once.
    connect(editor, &TkdInplaceEditor::Changed, self, [self, editor] { Q_EMIT self->commitData(editor); });
    return editor;
}

// Also runs after each store, since SetCell announces the edited cell. Setting an equal text again
// would move the caret to the end in the middle of typing.
void TkdStringGridDelegate::setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const
{
    auto *editor = static_cast<TkdInplaceEditor *>(AEditor);
    const QString text = AIndex.data(Qt::EditRole).toString();
    if (editor->Text() != text) // the text just stored from the editor comes back here
        editor->SetText(text);
}

void TkdStringGridDelegate::setModelData(QWidget *AEditor, QAbstractItemModel *, const QModelIndex &) const
{
    // Also reached from a focus change while the grid is being destroyed; InputComplite
    // then does nothing.
    static_cast<TkdInplaceEditor *>(AEditor)->InputComplite();
}

void TkdStringGridDelegate::updateEditorGeometry(QWidget *AEditor, const QStyleOptionViewItem &AOption, const QModelIndex &) const
{
    // The editor covers the whole cell rectangle, without the margins a style keeps around an
    // item's text, so none of the painted text shows beside it.
    AEditor->setGeometry(AOption.rect);
}

void TkdStringGridDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    const int col = AIndex.column();
    if (!FGrid->IsCheckStyle(col)) {
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        RaiseDrawCell(APainter, AOption, AIndex);
        return;
    }
    // Background and selection as for any cell, then the box instead of the text.
    QStyleOptionViewItem option = AOption;
    initStyleOption(&option, AIndex);
    option.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, APainter, widget);
    FGrid->DrawCheck(APainter, col, AIndex.row() + FGrid->FixedRows(), option.rect, true);
    RaiseDrawCell(APainter, AOption, AIndex);
}

void TkdStringGridDelegate::RaiseDrawCell(QPainter *APainter, const QStyleOptionViewItem &AOption,
                                          const QModelIndex &AIndex) const
{
    // After the cell's own drawing (text or check box) the owner may draw over it; its
    // painter changes stay inside the cell.
    APainter->save();
    Q_EMIT FGrid->OnDrawCell(FGrid, AIndex.column(), AIndex.row() + FGrid->FixedRows(), AOption.rect, APainter,
                             AOption.state);
    APainter->restore();
}

// ---------------------------------------------------------------- TkdStringGrid

int TkdStringGrid::CellWidthFor(const QString &AText) const
{
    // The delegate keeps a margin of the focus frame and one pixel on each side of the text;
    // the grid line takes a pixel of the column.
    // The text is laid out in fractional widths and cut when it exceeds its rectangle by any
    // part of a pixel, so the width is rounded up and a pixel kept for the rounding of the
    // glyphs' positions (under X11 the integer advance fell a pixel short of the laid-out text).
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // For example, with a frame margin of 2 the margin is 3; a text 40.3 pixels wide counts as 42,
    // and with both margins and the grid line the column needs 49 pixels.
    const int text = int(std::ceil(QFontMetricsF(viewport()->font()).horizontalAdvance(AText))) + 1;
    return text + 2 * margin + (showGrid() ? 1 : 0);
}

// Returns the text of the cell at a viewport position only when its column is too narrow for it.
// Check-box columns give an empty string because their text is never painted.
QString TkdStringGrid::CutCellText(const QPoint &APos) const
{
    const QModelIndex index = indexAt(APos);
    if (!index.isValid() || IsCheckStyle(index.column()))
        return QString();
    const QString text = index.data(Qt::DisplayRole).toString();
    return CellWidthFor(text) > columnWidth(index.column()) ? text : QString();
}

// Only ever widens the column. The title is not measured, and each data row costs one text
// measurement, so the time grows with the row count.
void TkdStringGrid::WidenColumnToTexts(int ACol)
{
    int width = columnWidth(ACol);
    for (int r = FixedRows(); r < RowCount(); ++r)
        width = std::max(width, CellWidthFor(Cells(ACol, r)));
    if (width > columnWidth(ACol))
        setColumnWidth(ACol, width);
}

bool TkdStringGrid::viewportEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::ToolTip) {
        // A cell whose text its column cuts shows the whole text; the others show none.
        auto *help = static_cast<QHelpEvent *>(AEvent);
        const QString text = CutCellText(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
        // Handled here in full; the base class would go on to look for a tool tip in the model.
        return true;
    }
    return QTableView::viewportEvent(AEvent);
}

TkdStringGrid::TkdStringGrid(QWidget *AOwner) : QTableView(AOwner), FModel(new TkdStringGridModel(this))
{
    // A local static is initialised once, by the first grid created, so the settings branch is
    // registered a single time however many grids follow.
    static const bool shared = [] {
        AddSharedSettingsBranch([](QWidget *AControl) { return KdApplyGridSettings(AControl); });
        return true;
    }();
    Q_UNUSED(shared);
    // The model comes first: ColCount, used below to size the styles, is read from it.
    setModel(FModel);
    setItemDelegate(new TkdStringGridDelegate(this));
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    FEditStyles.resize(ColCount(), geSimple);
    HalfPageSteps(verticalScrollBar());
    HalfPageSteps(horizontalScrollBar());
    // SetFixedRows ends in a model reset, so the header appears and disappears with the title row
    // without any call to the view.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        horizontalHeader()->setVisible(FModel->FixedRows() > 0);
    });
}

TkdStringGrid::~TkdStringGrid()
{
    // Editors (also closed ones awaiting deletion) outlive this part of the grid.
    const auto editors = viewport()->findChildren<TkdInplaceEditor *>();
    // Without its owner an editor ignores late focus and key events, and its destructor no longer
    // touches the grid.
    for (TkdInplaceEditor *editor : editors)
        editor->FGrid = nullptr;
    FEditor = nullptr;
}

void TkdStringGrid::SetRowCount(int AValue)
{
    // Rows added at the end leave the open editor's row where it is.
    if (AValue >= RowCount()) {
        FModel->SetGridRowCount(AValue);
        return;
    }
    // A smaller grid may lose the edited row, so the text is stored and the editor closed while
    // the row still exists.
    const bool hadFocus = EndEditForLayout();
    FModel->SetGridRowCount(AValue);
    ResumeEdit(hadFocus);
}

void TkdStringGrid::SetColCount(int AValue)
{
    if (AValue >= ColCount()) {
        FModel->SetGridColCount(AValue);
        // Sized by ColCount and not by AValue, since the model may have raised the value: a
        // request for 0 columns leaves one. New columns begin as geSimple.
        FEditStyles.resize(ColCount(), geSimple);
        return;
    }
    const bool hadFocus = EndEditForLayout();
    FModel->SetGridColCount(AValue);
    FEditStyles.resize(ColCount(), geSimple);
    ResumeEdit(hadFocus);
}

QStringList TkdStringGrid::Header() const
{
    return FModel->RowTexts(0);
}

void TkdStringGrid::SetHeader(const QStringList &ATexts)
{
    // Surplus texts are ignored, and columns beyond the given texts keep their titles.
    for (int c = 0; c < ATexts.size() && c < ColCount(); ++c)
        FModel->SetCell(c, 0, ATexts.at(c));
}

int TkdStringGrid::Col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

int TkdStringGrid::Row() const
{
    const QModelIndex i = currentIndex();
    // A grid row. Without a current cell it is the first one below the fixed rows, so callers get
    // a data row number and not -1.
    return (i.isValid() ? i.row() : 0) + FixedRows();
}

void TkdStringGrid::SetCurrentCell(int ACol, int ARow)
{
    // A title cell or a position outside the grid leaves the current cell as it is.
    const QModelIndex i = FModel->IndexOf(ACol, ARow);
    if (i.isValid())
        setCurrentIndex(i);
}

void TkdStringGrid::SetCol(int AValue)
{
    SetCurrentCell(AValue, Row());
}

void TkdStringGrid::SetRow(int AValue)
{
    SetCurrentCell(Col(), AValue);
}

void TkdStringGrid::SetGridMode(TkdGridEditorMode AValue)
{
    // Marked as chosen even when the mode does not change, so that KdApplyGridSettings later
    // leaves this grid's mode alone.
    FGridModeChosen = true;
    SetSharedGridMode(AValue);
}

void TkdStringGrid::SetSharedGridMode(TkdGridEditorMode AValue)
{
    if (AValue == FGridMode)
        return;
    // An editor that is open stays open; entering geAccess opens one at once if the current cell
    // allows it.
    FGridMode = AValue;
    ShowEditorIfAlways();
}

TkdGridEditStyle TkdStringGrid::EditStyles(int AIndex) const
{
    return AIndex >= 0 && AIndex < FEditStyles.size() ? FEditStyles.at(AIndex) : geSimple;
}

void TkdStringGrid::SetEditStyles(int AIndex, TkdGridEditStyle AValue)
{
    if (AIndex < 0 || AIndex >= FEditStyles.size())
        return;
    // An open editor keeps the style it was set up with; the new one applies from the next time an
    // editor opens.
    FEditStyles[AIndex] = AValue;
    viewport()->update();
}

void TkdStringGrid::SetFlatCheckBox(bool AValue)
{
    if (AValue == FFlatCheckBox)
        return;
    FFlatCheckBox = AValue;
    viewport()->update();
}

bool TkdStringGrid::IsCheckStyle(int ACol) const
{
    const TkdGridEditStyle style = EditStyles(ACol);
    return style == geCheckBox || style == geViewCheckBox;
}

void TkdStringGrid::DrawCheck(QPainter *APainter, int ACol, int ARow, const QRect &AR, bool AEnabled) const
{
    bool ok = false;
    const int value = Cells(ACol, ARow).toInt(&ok);
    // Text 1 is checked and 2 partially checked; an empty text, another number or a text that is
    // no number is unchecked.
    const Qt::CheckState state = !ok ? Qt::Unchecked
                               : value == 1 ? Qt::Checked
                               : value == 2 ? Qt::PartiallyChecked
                                            : Qt::Unchecked;
    KdDrawCheckGlyph(APainter, this, AR, state, AEnabled, FFlatCheckBox);
}

bool TkdStringGrid::Checked(int ACol, int ARow) const
{
    return ACol < ColCount() && IsCheckStyle(ACol) && Cells(ACol, ARow) == QLatin1String("1");
}

void TkdStringGrid::SetChecked(int ACol, int ARow, bool AValue)
{
    if (ACol >= ColCount() || !IsCheckStyle(ACol))
        return;
    // Unchecked is stored as an empty text and not as 0. Going through StoreEditText raises the
    // same signals as typing, also when the call comes from code.
    StoreEditText(ACol, ARow, AValue ? QStringLiteral("1") : QString());
}

TkdInplaceEditor *TkdStringGrid::InplaceEditor() const
{
    return FEditor;
}

// The common way in for editor texts and check boxes. A handler of the first signal still reads
// the old text with Cells, a handler of the second reads the new one. Both are sent even if the
// text is the same.
void TkdStringGrid::StoreEditText(int ACol, int ARow, const QString &AValue)
{
    Q_EMIT OnBeforeSetEditText(this, ACol, ARow, AValue);
    FModel->SetCell(ACol, ARow, AValue);
    Q_EMIT OnSetEditText(this, ACol, ARow, AValue);
}

void TkdStringGrid::InputComplite()
{
    if (FEditor)
        FEditor->InputComplite();
}

void TkdStringGrid::HideEditor()
{
    if (!FEditor)
        return;
    TkdInplaceEditor *editor = FEditor;
    // The text is stored first, while the editor still knows its cell. FEditor is cleared before
    // the focus moves, because focusInEvent would otherwise report the closing editor as open; in
    // geAccess mode it may open a new one.
    editor->InputComplite();
    FEditor = nullptr;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus();
}

bool TkdStringGrid::EndEditForLayout()
{
    // No editor opens until ResumeEdit: the grid taking the focus back here would open one on
    // the current cell before the rows change under it.
    ++FLayoutChanges;
    if (!FEditor)
        return false;
    TkdInplaceEditor *editor = FEditor;
    // The focus in the grid (its editor or the grid itself): the editor opens again afterwards.
    const QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
    editor->InputComplite();
    FEditor = nullptr;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hadFocus)
        setFocus();
    return hadFocus;
}

// Takes back one EndEditForLayout. When calls are nested, as in InsertRow around MoveRow, the
// inner pair brings the count from 2 to 1 and opens nothing; the outer one opens the editor on
// whatever cell is current by then.
void TkdStringGrid::ResumeEdit(bool AHadFocus)
{
    if (FLayoutChanges > 0)
        --FLayoutChanges;
    if (FLayoutChanges > 0 || !AHadFocus || FEditor || !currentIndex().isValid() || IsCheckStyle(Col())
        || !(currentIndex().flags() & Qt::ItemIsEditable))
        return;
    // geAccess applies its further conditions, such as a visible grid. The other modes reopen
    // directly, since AHadFocus is true only when an editor had been open.
    if (FGridMode == geAccess)
        ShowEditorIfAlways();
    else
        edit(currentIndex());
}

void TkdStringGrid::ShowEditorIfAlways()
{
    // A grid the user cannot edit (no edit triggers) never shows an editor. Nor does a grid
    // that is not shown (on a page behind another, refilled there): the editor would take the
    // focus of the window into a control nobody sees, and the keys would reach nothing. It
    // opens when the grid gets the focus.
    if (FLayoutChanges > 0 || FGridMode != geAccess || FEditor || !isVisible() || !currentIndex().isValid()
        || IsCheckStyle(Col()) || editTriggers() == QAbstractItemView::NoEditTriggers
        || !(currentIndex().flags() & Qt::ItemIsEditable))
        return;
    edit(currentIndex());
}

void TkdStringGrid::ToggleCurrentCheck()
{
    // A geViewCheckBox cell is shown but not toggled. A partially checked cell (2) is not Checked,
    // so it becomes 1, then empty, then 1 again.
    if (EditStyles(Col()) == geCheckBox && currentIndex().isValid())
        SetChecked(Col(), Row(), !Checked(Col(), Row()));
}

void TkdStringGrid::MoveRowBy(int ADelta)
{
    SetRow(qBound(FixedRows(), Row() + ADelta, RowCount() - 1));
}

void TkdStringGrid::HalfPageSteps(QScrollBar *ABar)
{
    // The bars scroll by whole rows and columns; their page is the visible count, and a page
    // request moves by half of it so that the rows last seen stay in view.
    connect(ABar, &QAbstractSlider::actionTriggered, this, [ABar](int AAction) {
        if (AAction != QAbstractSlider::SliderPageStepAdd && AAction != QAbstractSlider::SliderPageStepSub)
            return;
        // Half a page, rounded down but at least one: with 9 visible rows and the bar at 20, a
        // page down goes to 24.
        const int step = qMax(1, ABar->pageStep() / 2);
        const int from = ABar->value();
        const int to = AAction == QAbstractSlider::SliderPageStepAdd ? from + step : from - step;
        // Qt sends actionTriggered after it has moved the slider position but before the value
        // follows. The value is therefore still the old one to count from, and setting the
        // position here replaces the full-page step.
        ABar->setSliderPosition(qBound(ABar->minimum(), to, ABar->maximum()));
    });
}

void TkdStringGrid::Clear()
{
    // The editor is closed before the cells are cleared; one left open would write its text back
    // into the emptied cell afterwards.
    HideEditor();
    FModel->ClearCells();
    SetCurrentCell(0, FixedRows());
    viewport()->update();
}

void TkdStringGrid::MoveRow(int AFromIndex, int AToIndex)
{
    const bool hadFocus = EndEditForLayout();
    FModel->MoveGridRow(AFromIndex, AToIndex);
    ResumeEdit(hadFocus);
}

// The new row is added at the end and then moved into place. In a grid of 5 rows InsertRow(2) adds
// row 5 and moves it to 2, and the old rows 2 to 4 become 3 to 5. An index outside the grid leaves
// the new row at the end.
void TkdStringGrid::InsertRow(int AIndex)
{
    const bool hadFocus = EndEditForLayout();
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    for (int c = 0; c < ColCount(); ++c) {
        FModel->SetCell(c, last, QString());
        FModel->SetObject(c, last, QVariant());
    }
    MoveRow(last, AIndex);
    ResumeEdit(hadFocus);
}

void TkdStringGrid::DeleteRow(int AIndex)
{
    const bool hadFocus = EndEditForLayout();
    FModel->RemoveGridRow(AIndex);
    if (AIndex < RowCount() - 1)
        SetRow(AIndex);
    ResumeEdit(hadFocus);
}

void TkdStringGrid::InsertCol(int AIndex)
{
    const bool hadFocus = EndEditForLayout();
    SetColCount(ColCount() + 1); // the new last position gets geSimple; styles stay in place
    const int last = ColCount() - 1;
    for (int r = 0; r < RowCount(); ++r) {
        FModel->SetCell(last, r, QString());
        FModel->SetObject(last, r, QVariant());
    }
    // Texts and objects move, edit styles do not: a check-box style on column 2 stays there while
    // the texts of column 2 go to column 3.
    FModel->MoveGridCol(last, AIndex);
    SetCol(AIndex);
    ResumeEdit(hadFocus);
}

// ---- snapshot

QString TkdStringGrid::RowText(const QStringList &ACells)
{
    // Each cell ends with a line break, so the number of cells counts in a comparison: "a" alone
    // differs from "a" followed by an empty cell.
    QString text;
    for (const QString &cell : ACells)
        text += cell + QStringLiteral("\r\n");
    return text;
}

// Keeps the texts of all grid rows, the title row included, as the state that the IsChanged
// functions compare with. Objects are not kept. A new call replaces the earlier snapshot.
void TkdStringGrid::Save()
{
    FSaveRows.clear();
    FSaveRows.reserve(RowCount());
    for (int r = 0; r < RowCount(); ++r)
        FSaveRows.append(FModel->RowTexts(r));
}

QStringList TkdStringGrid::SaveRows(int ARow) const
{
    // Reading the snapshot outside its rows throws, while IsChangedRow and IsChangedCell treat a
    // missing row or cell as empty.
    if (ARow < 0 || ARow >= FSaveRows.size())
        throw EListError(ARow);
    return FSaveRows.at(ARow);
}

QString TkdStringGrid::SaveCells(int ACol, int ARow) const
{
    const QStringList row = SaveRows(ARow);
    if (ACol < 0 || ACol >= row.size())
        throw EListError(ACol);
    return row.at(ACol);
}

QStringList TkdStringGrid::SaveCols(int ACol) const
{
    // Without saved rows the result is an empty list for any column number; the range is checked
    // only against rows that exist.
    QStringList column;
    column.reserve(FSaveRows.size());
    for (const QStringList &row : FSaveRows) {
        if (ACol < 0 || ACol >= row.size())
            throw EListError(ACol);
        column << row.at(ACol);
    }
    return column;
}

bool TkdStringGrid::IsChanged() const
{
    // The counts are compared first, so each row read below has its saved counterpart.
    if (RowCount() != SaveRowCount())
        return true;
    for (int r = 0; r < RowCount(); ++r)
        if (RowText(FModel->RowTexts(r)) != RowText(FSaveRows.at(r)))
            return true;
    return false;
}

bool TkdStringGrid::IsChangedRow(int ARow) const
{
    // A row added since Save counts as changed even when it is blank: three empty cells give three
    // line breaks, while the missing saved row gives an empty text. IsChangedCell finds no change
    // in the same blank cells.
    const QString current = RowText(FModel->RowTexts(ARow)); // empty outside the grid
    const QString saved = ARow >= 0 && ARow < FSaveRows.size() ? RowText(FSaveRows.at(ARow)) : QString();
    return current != saved;
}

bool TkdStringGrid::IsChangedCol(int ACol) const
{
    if (ACol < 0)
        throw EListError(ACol);
    // A different row count, or a column that the grid or the snapshot lacks, counts as changed;
    // only a negative column throws.
    if (RowCount() != SaveRowCount() || ACol >= ColCount() || FSaveRows.isEmpty() || ACol >= FSaveRows.at(0).size())
        return true;
    for (int r = 0; r < RowCount(); ++r) {
        const QStringList &saved = FSaveRows.at(r);
        if (ACol >= saved.size() || Cells(ACol, r) != saved.at(ACol))
            return true;
    }
    return false;
}

bool TkdStringGrid::IsChangedCell(int ACol, int ARow) const
{
    QString saved;
    if (ARow >= 0 && ARow < FSaveRows.size() && ACol >= 0 && ACol < FSaveRows.at(ARow).size())
        saved = FSaveRows.at(ARow).at(ACol);
    return Cells(ACol, ARow) != saved;
}

bool TkdStringGrid::IsNull(int ACol, int ARow) const
{
    return KdIsBlankText(Cells(ACol, ARow));
}

// ---- keyboard and mouse

bool TkdStringGrid::GridKeyDown(int AKey, Qt::KeyboardModifiers AModifiers)
{
    // Shared by the grid and its open editor. Enter is reported as handled even where there is no
    // further cell to go to, so it never reaches the base class.
    if (AKey != Qt::Key_Return && AKey != Qt::Key_Enter)
        return false;
    switch (FGridMode) {
    case geAccess:
        if (Col() < ColCount() - 1)
            SetCol(Col() + 1);
        break;
    case geExcel:
        // In a plain text column Enter stores the text and moves down, with Shift up. Columns of
        // other styles fall through and show or hide their editor, as in geNormal.
        if (EditStyles(Col()) == geSimple) {
            HideEditor();
            if (AModifiers & Qt::ShiftModifier) {
                if (Row() > 1)
                    SetRow(Row() - 1);
            } else if (Row() < RowCount() - 1)
                SetRow(Row() + 1);
            break;
        }
        [[fallthrough]];
    case geNormal:
        // Enter shows or hides the editor.
        if (FEditor)
            HideEditor();
        else if (currentIndex().isValid() && !IsCheckStyle(Col()))
            edit(currentIndex());
        break;
    }
    return true;
}

bool TkdStringGrid::EditorKeyDown(TkdInplaceEditor *AEditor, QKeyEvent *AEvent)
{
    const int key = AEvent->key();
    const Qt::KeyboardModifiers mods = AEvent->modifiers();
    const bool listStyle = IsListStyle(AEditor->EditStyle());
    // In geAccess mode a plain Down moves to the next row, so there the list opens with Alt+Down
    // only.
    if (key == Qt::Key_Down && listStyle && (FGridMode != geAccess || (mods & Qt::AltModifier))) {
        AEditor->DropDown();
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Tab moves between cells, wrapping at the row ends.
        AEditor->InputComplite();
        if (FGridMode != geAccess)
            HideEditor();
        const bool back = key == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        // With 3 columns, Tab in column 2 goes to column 0 of the next row; in the last row it
        // goes to column 0 of the same row. Backwards, column 0 of the first data row leads to
        // that row's last column.
        int c = Col() + (back ? -1 : 1);
        int r = Row();
        if (c >= ColCount()) {
            c = 0;
            r = qMin(r + 1, RowCount() - 1);
        } else if (c < 0) {
            c = ColCount() - 1;
            r = qMax(r - 1, FixedRows());
        }
        SetCurrentCell(c, r);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The other modes store the text in HideEditor, which GridKeyDown calls; geAccess only
        // moves on, so the text is stored here.
        if (FGridMode == geAccess)
            AEditor->InputComplite();
        return GridKeyDown(key, mods);
    }
    // In the other modes the remaining keys, arrows included, stay with the text box.
    if (FGridMode != geAccess)
        return false;
    switch (key) {
    case Qt::Key_Escape:
        AEditor->InputComplite(); // Esc keeps the typed text
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        AEditor->InputComplite();
        // A page is the number of rows that fit, judged by the first data row: 300 pixels with
        // rows of 24 give 12. The lower bounds prevent a division by zero and a step of none.
        const int page = qMax(1, viewport()->height() / qMax(1, rowHeight(0)));
        const int delta = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : key == Qt::Key_PageUp ? -page : page;
        MoveRowBy(delta);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Leave the cell only when its whole text is selected from the start (as on entry).
        const QLineEdit *edit = AEditor->Edit();
        const bool whole = edit->text().isEmpty()
            || (edit->selectionStart() == 0 && edit->selectedText().size() == edit->text().size());
        // With part of the text selected, or only a caret in it, the arrow moves inside the text.
        if (!whole)
            return false;
        AEditor->InputComplite();
        SetCol(qBound(0, Col() + (key == Qt::Key_Left ? -1 : 1), ColCount() - 1));
        return true;
    }
    default:
        return false;
    }
}

// Reached when the grid itself has the focus; keys typed in an open editor go through
// EditorKeyDown. The base class comes last because it would start an edit on a typed character.
void TkdStringGrid::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->matches(QKeySequence::Copy)) {
        copy();
        AEvent->accept();
        return;
    }
    if (GridKeyDown(AEvent->key(), AEvent->modifiers())) {
        AEvent->accept();
        return;
    }
    if (IsCheckStyle(Col()) && AEvent->key() == Qt::Key_Space) {
        // Only Space toggles a check-box cell from the keyboard.
        ToggleCurrentCheck();
        AEvent->accept();
        return;
    }
    QTableView::keyPressEvent(AEvent);
}

void TkdStringGrid::mousePressEvent(QMouseEvent *AEvent)
{
    // The base class goes first, since it makes the clicked cell current; the comparison below
    // then holds only if the click really landed on that cell.
    QTableView::mousePressEvent(AEvent);
    // Only a left click on the check-box cell itself toggles it; a context-menu click must
    // not flip a setting the DDL is generated from.
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QModelIndex hit = indexAt(AEvent->position().toPoint());
    if (hit.isValid() && hit == currentIndex() && EditStyles(hit.column()) == geCheckBox)
        ToggleCurrentCheck();
}

void TkdStringGrid::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    const QModelIndex hit = indexAt(AEvent->position().toPoint());
    if (hit.isValid() && IsCheckStyle(hit.column()))
        return; // each press of a double click has toggled the box already
    QTableView::mouseDoubleClickEvent(AEvent);
}

void TkdStringGrid::focusInEvent(QFocusEvent *AEvent)
{
    QTableView::focusInEvent(AEvent);
    // Sent each time the grid gets the focus, also when the current cell is the same as before. An
    // editor already open is announced again as well.
    Q_EMIT OnSelectCell(this, Col(), Row());
    if (FEditor)
        Q_EMIT OnShowEditor(this, Col(), Row(), FEditor);
    ShowEditorIfAlways();
}

void TkdStringGrid::currentChanged(const QModelIndex &ACurrent, const QModelIndex &APrevious)
{
    // The base class stores and closes the previous cell's editor, and closeEditor clears FEditor.
    // Only after that can an editor open on the new cell.
    QTableView::currentChanged(ACurrent, APrevious);
    ShowEditorIfAlways();
}

void TkdStringGrid::closeEditor(QWidget *AEditor, QAbstractItemDelegate::EndEditHint AHint)
{
    // The view also closes editors by itself. A pointer left behind would make ShowEditorIfAlways
    // believe that an editor is still open.
    if (AEditor == FEditor)
        FEditor = nullptr;
    QTableView::closeEditor(AEditor, AHint);
}

void TkdStringGrid::SetOnDragOver(TOnGridDragOver AHandler)
{
    FOnDragOver = std::move(AHandler);
    // Only a grid that may take a drag stands in the way of drops meant for its window.
    viewport()->setAcceptDrops(bool(FOnDragOver));
}

QPoint TkdStringGrid::MouseCoord(const QPoint &APos) const
{
    const QModelIndex hit = indexAt(APos);
    // Titles lie outside the viewport, so a hit is always a data cell in grid coordinates; a
    // position on no cell gives -1, -1.
    return hit.isValid() ? QPoint(hit.column(), hit.row() + FixedRows()) : QPoint(-1, -1);
}

bool TkdStringGrid::GridDragEvent(QDropEvent *AEvent, const QPoint &APos)
{
    const TkdGridDragInfo info{APos, AEvent->mimeData(), DragSource(AEvent)};
    // Enter, move and drop all pass here, from the viewport and from the editor's text box alike.
    // The handler is asked again for the drop itself, so FOnDragDrop runs only for a position just
    // accepted.
    if (!FOnDragOver || !FOnDragOver(this, info))
        return false;
    AEvent->acceptProposedAction();
    if (AEvent->type() == QEvent::Drop && FOnDragDrop)
        FOnDragDrop(this, info);
    return true;
}

void TkdStringGrid::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (!GridDragEvent(AEvent, AEvent->position().toPoint()))
        AEvent->ignore();
}

void TkdStringGrid::dragMoveEvent(QDragMoveEvent *AEvent)
{
    if (!GridDragEvent(AEvent, AEvent->position().toPoint()))
        AEvent->ignore();
}

void TkdStringGrid::dragLeaveEvent(QDragLeaveEvent *AEvent)
{
    AEvent->accept();
}

void TkdStringGrid::dropEvent(QDropEvent *AEvent)
{
    if (!GridDragEvent(AEvent, AEvent->position().toPoint()))
        AEvent->ignore();
}

void TkdStringGrid::copy()
{
    // With an editor open nothing is copied from here; its text box has a copy command of its own,
    // which can copy a selected part.
    if (!FEditor)
        QApplication::clipboard()->setText(Cells(Col(), Row()));
}

// Returns true when the control is of a kind handled here, whether or not anything changed. For a
// string grid the font arguments play no part: it only gets geAccess mode, unless SetGridMode was
// called on it.
bool KdApplyGridSettings(QWidget *AControl, const QString &ADataFontName, int ADataFontSize)
{
    if (auto *grid = qobject_cast<TkdStringGrid *>(AControl)) {
        if (!grid->GridModeChosen())
            grid->SetSharedGridMode(geAccess);
        return true;
    }
    if (auto *table = qobject_cast<QTableWidget *>(AControl)) {
        QFont font(ADataFontName, ADataFontSize);
        // Fixed pitch and the hint guide Qt to another monospaced font when the named one is not
        // installed, so the characters still line up in columns.
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
        table->setFont(font);
        return true;
    }
    return false;
}

bool KdApplyGridSettings(QWidget *AControl)
{
    const TkdOption &option = TkdOption::Global();
    return KdApplyGridSettings(AControl, option.DataFontName, option.DataFontSize);
}

#include "controls/kddbgrid.h"

#include "controls/kddbmodel.h"
#include "controls/kdsharedsettings.h"
#include "controls/kdchildevent.h"
#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdwindowplace.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScreen>
#include <QScrollBar>
#include <QTransposeProxyModel>
#include <QVBoxLayout>

#include <algorithm>

// The font-name mapping of the editors (kdmemo), whose header cannot be included beside
// kdforms.h.
void InstallFontSubstitutions();

namespace {

int &AutoCommitDepth()
{
    static int depth = 0;
    return depth;
}

// Is W the grid or one of its parts (the cell editor, its pick-list popup, the headers)?
bool Within(const QWidget *AGrid, const QWidget *AWidget)
{
    for (const QWidget *w = AWidget; w; w = w->parentWidget())
        if (w == AGrid)
            return true;
    return false;
}

Qt::Alignment ToQt(TAlignment AValue)
{
    switch (AValue) {
    case TAlignment::Right: return Qt::AlignRight;
    case TAlignment::Center: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

} // namespace

void WriteCellText(QPainter *APainter, const QRect &ARect, int ADX, const QString &AText, TAlignment AAlignment)
{
    if (APainter->brush().style() != Qt::NoBrush)
        APainter->fillRect(ARect, APainter->brush());
    const QRect textRect = ARect.adjusted(ADX, 0, -ADX, 0);
    const QString shown = APainter->fontMetrics().elidedText(AText, Qt::ElideRight, textRect.width());
    APainter->drawText(textRect, int(ToQt(AAlignment) | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void KdApplyImeMode(QWidget *AWidget, TImeMode AMode)
{
    if (!AWidget)
        return;
    AWidget->setAttribute(Qt::WA_InputMethodEnabled, AMode != imDisable && AMode != imClose);
    Qt::InputMethodHints hints = AWidget->inputMethodHints() & ~Qt::ImhPreferLatin;
    if (AMode == imSAlpha || AMode == imAlpha)
        hints |= Qt::ImhPreferLatin;
    if (hints != AWidget->inputMethodHints())
        AWidget->setInputMethodHints(hints);
}

QString KdClipboardValue(const QString &AText, bool ANull, QChar ASeparator)
{
    if (ANull)
        return QString();
    bool quote = AText.isEmpty();
    for (const QChar c : AText)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('"')
            || c == ASeparator) {
            quote = true;
            break;
        }
    if (!quote)
        return AText;
    QString out = AText;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Splits clipboard text into records of values: TAB between values, a line break (LF or CR
// LF) between records. A value is quoted only where it is quoted whole, as programs write
// tab-separated text: it starts with a double quote and its closing quote (the first lone one;
// doubled quotes read as one, line breaks kept) ends it. Any other value is taken as it stands,
// quotes included; where such a value's quote would run over a line break, the line breaks
// between may belong to a value or part records: its line is the unread one, and the reading
// stops there.
QList<TClipRecord> KdParseClipboardRecords(const QString &AText, int *AUnreadLine)
{
    if (AUnreadLine)
        *AUnreadLine = 0;
    QList<TClipRecord> records;
    TClipRecord values;
    TClipValue value;
    const qsizetype n = AText.size();
    auto endsValue = [&](qsizetype at) {
        return at >= n || AText.at(at) == QLatin1Char('\t') || AText.at(at) == QLatin1Char('\n')
               || (AText.at(at) == QLatin1Char('\r') && at + 1 < n && AText.at(at + 1) == QLatin1Char('\n'));
    };
    qsizetype i = 0;
    int line = 1;
    bool atValueStart = true;
    while (i < n) {
        const QChar c = AText.at(i);
        if (atValueStart && c == QLatin1Char('"')) {
            QString text;
            qsizetype j = i + 1;
            qsizetype closing = -1;
            int breaks = 0;
            while (j < n) {
                const QChar d = AText.at(j);
                if (d == QLatin1Char('"')) {
                    if (j + 1 < n && AText.at(j + 1) == QLatin1Char('"')) {
                        text += d;
                        j += 2;
                        continue;
                    }
                    closing = j;
                    break;
                }
                if (d == QLatin1Char('\n') && j + 1 < n) // a line follows
                    ++breaks;
                text += d;
                ++j;
            }
            if (closing >= 0 && endsValue(closing + 1)) {
                value.Quoted = true;
                value.Text = text;
                line += breaks;
                i = closing + 1;
                atValueStart = false;
                continue;
            }
            // Not quoted whole: the quote is a character of the value.
            if (breaks > 0 && AUnreadLine) {
                *AUnreadLine = line;
                return records;
            }
        }
        atValueStart = false;
        if (c == QLatin1Char('\t')) {
            values.append(value);
            value = TClipValue();
            atValueStart = true;
            ++i;
        } else if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && i + 1 < n && AText.at(i + 1) == QLatin1Char('\n'))) {
            values.append(value);
            value = TClipValue();
            records.append(values);
            values.clear();
            atValueStart = true;
            ++line;
            i += c == QLatin1Char('\r') ? 2 : 1;
        } else {
            value.Text += c;
            ++i;
        }
    }
    if (!atValueStart || !values.isEmpty() || !value.Text.isEmpty() || value.Quoted) {
        values.append(value);
        records.append(values);
    }
    return records;
}

// ============================================================================ auto-commit

TkdAutoCommitScope::TkdAutoCommitScope(db::DataSet *ADataSet)
    : FConnection(ADataSet ? ADataSet->connection() : nullptr)
{
    if (!FConnection)
        return;
    FConnection->setAutoCommit(TkdOption::Global().UpdateToCommit);
    ++AutoCommitDepth();
}

TkdAutoCommitScope::~TkdAutoCommitScope()
{
    if (!FConnection)
        return;
    if (--AutoCommitDepth() <= 0) {
        AutoCommitDepth() = 0;
        FConnection->setAutoCommit(false);
    }
}

// ============================================================================ bookmarks

TBookmarkList::TBookmarkList(std::function<db::DataSet *()> ADataSet, std::function<void()> ARepaint)
    : FDataSet(std::move(ADataSet)), FRepaint(std::move(ARepaint))
{
}

bool TBookmarkList::Find(const Bookmark &AItem, int &AIndex) const
{
    db::DataSet *ds = FDataSet();
    int lo = 0, hi = int(FList.size()) - 1;
    bool found = false;
    while (ds && lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = FList[std::size_t(mid)].id == AItem.id ? 0 : ds->compareBookmarks(FList[std::size_t(mid)], AItem);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                lo = mid;
            }
        }
    }
    AIndex = lo;
    return found;
}

int TBookmarkList::IndexOf(const Bookmark &AItem) const
{
    int index = -1;
    return Find(AItem, index) ? index : -1;
}

bool TBookmarkList::Contains(const Bookmark &AItem) const
{
    if (AItem.isNull() || FList.empty())
        return false;
    int index = -1;
    return Find(AItem, index);
}

bool TBookmarkList::CurrentRowSelected() const
{
    db::DataSet *ds = FDataSet();
    return ds && ds->isActive() && Contains(ds->bookmark());
}

void TBookmarkList::Select(const Bookmark &AItem, bool AValue)
{
    if (AItem.isNull())
        return;
    int index = -1;
    if (Find(AItem, index) == AValue)
        return;
    if (AValue)
        FList.insert(FList.begin() + index, AItem);
    else
        FList.erase(FList.begin() + index);
    FRepaint();
}

void TBookmarkList::SetCurrentRowSelected(bool AValue)
{
    db::DataSet *ds = FDataSet();
    if (!ds || !ds->isActive())
        throw db::Error(db::Error::Kind::Usage, QStringLiteral("データセットは閉じているため, この操作は実行できません"));
    Select(ds->bookmark(), AValue);
}

void TBookmarkList::SetList(std::vector<Bookmark> AList)
{
    FList = std::move(AList);
    FRepaint();
}

void TBookmarkList::Clear()
{
    if (FList.empty())
        return;
    FList.clear();
    FRepaint();
}

bool TBookmarkList::Refresh()
{
    db::DataSet *ds = FDataSet();
    bool removed = false;
    for (int i = int(FList.size()) - 1; i >= 0; --i)
        if (!ds || !ds->bookmarkValid(FList[std::size_t(i)])) {
            FList.erase(FList.begin() + i);
            removed = true;
        }
    if (removed)
        FRepaint();
    return removed;
}

void TBookmarkList::Delete()
{
    db::DataSet *ds = FDataSet();
    if (!ds)
        return;
    ds->disableControls();
    try {
        while (!FList.empty()) {
            const Bookmark mark = FList.back();
            if (ds->bookmarkValid(mark)) {
                ds->gotoBookmark(mark);
                ds->deleteRecord();
            }
            FList.pop_back();
        }
    } catch (...) {
        ds->enableControls();
        FRepaint();
        throw;
    }
    ds->enableControls();
    FRepaint();
}

// ============================================================================ header

TkdDBGridHeader::TkdDBGridHeader(Qt::Orientation AOrientation, TKind AKind, QWidget *AParent)
    : QHeaderView(AOrientation, AParent), FKind(AKind)
{
    setHighlightSections(false);
    setSectionsClickable(true);
}

void TkdDBGridHeader::paintSection(QPainter *APainter, const QRect &ARect, int ALogicalIndex) const
{
    if (OnPaintSection)
        OnPaintSection(APainter, ARect, ALogicalIndex);
    else
        QHeaderView::paintSection(APainter, ARect, ALogicalIndex);
}

QSize TkdDBGridHeader::sectionSizeFromContents(int ALogicalIndex) const
{
    if (FKind != hkIndicator)
        return QHeaderView::sectionSizeFromContents(ALogicalIndex);
    if (!FIndicatorSection.isValid())
        FIndicatorSection = QHeaderView::sectionSizeFromContents(ALogicalIndex);
    return FIndicatorSection;
}

void TkdDBGridHeader::changeEvent(QEvent *AEvent)
{
    // What the measure depends on.
    if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::StyleChange)
        FIndicatorSection = QSize();
    QHeaderView::changeEvent(AEvent);
}

// ============================================================================ delegate

TkdDBGridDelegate::TkdDBGridDelegate(TkdDBGridBase *AGrid) : QStyledItemDelegate(AGrid), FGrid(AGrid) {}

void TkdDBGridDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    // Only what the model and the grid hold in memory: painting never talks to the server.
    TkdDBGridBase *grid = FGrid;
    const int record = grid->RecordOf(AIndex);
    const int item = grid->ItemOfField(grid->FieldOf(AIndex));
    const QRect r = AOption.rect;
    if (item < 0) {
        APainter->fillRect(r, grid->FColor);
        return;
    }
    const QPalette &pal = grid->palette();
    TGridDrawState state;
    state.Selected = AIndex == grid->currentIndex();
    state.Focused = Within(grid, QApplication::focusWidget());
    state.Highlighted = grid->CellHighlighted(record, item);
    state.Record = record;
    QColor back = grid->ItemColor(item);
    QColor fore = pal.color(QPalette::Text);
    if (state.Highlighted) {
        back = pal.color(QPalette::Highlight);
        fore = pal.color(QPalette::HighlightedText);
    }
    if (!grid->isEnabled())
        fore = pal.color(QPalette::Disabled, QPalette::Text);
    // One painter prepared for the cell serves the grid's own writing and then the hooks, in
    // that order; what a hook changes in it ends with the cell.
    APainter->save();
    APainter->setFont(grid->ItemFont(item));
    APainter->setPen(fore);
    APainter->setBrush(back);
    if (grid->FDefaultDrawing)
        WriteCellText(APainter, r, 2, AIndex.data(Qt::DisplayRole).toString(), grid->ItemAlignment(item));
    if (grid->OnDrawDataCell && !grid->ItemsCustomized())
        grid->OnDrawDataCell(APainter, r, grid->ItemField(item), state);
    grid->FireDrawCell(APainter, r, item, state);
    APainter->restore();
    if (grid->FDefaultDrawing && state.Selected && state.Focused && !grid->HasOption(dgRowSelect)) {
        QStyleOptionFocusRect focus;
        focus.rect = r.adjusted(0, 0, -1, -1);
        focus.state = QStyle::State_HasFocus;
        focus.backgroundColor = back;
        grid->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, APainter, grid);
    }
}

QWidget *TkdDBGridDelegate::createEditor(QWidget *AParent, const QStyleOptionViewItem &, const QModelIndex &AIndex) const
{
    TkdDBGridBase *grid = FGrid;
    const int record = grid->RecordOf(AIndex);
    const int item = grid->ItemOfField(grid->FieldOf(AIndex));
    if (item < 0)
        return nullptr;
    auto *editor = new TkdInplaceEditor(static_cast<TkdInplaceHost *>(grid), AParent);
    TkdGridEditStyle style = geSimple;
    const bool canEdit = grid->CanEditCell(item);
    switch (grid->ItemButtonStyle(item)) {
    case cbsEllipsis: style = geEllipsis; break;
    case cbsNone: style = geSimple; break;
    default:
        if (!grid->ItemPickList(item).isEmpty() && canEdit)
            style = gePickList;
        else if (db::Field *field = grid->ItemField(item); field && field->holdsRecords())
            style = geEllipsis; // a set of records: the ellipsis opens the popup grid
        break;
    }
    // A cell takes a value of any length, also one longer than its column's declared length
    // (varchar(n), char(n)): the post sends it whole and the server refuses it with its own
    // message while the cell keeps what was typed. A limit here cut the typed or pasted text
    // and the cut value was stored without a word.
    // A value longer than the editor holds (TkdDataSetModel::MaxEditChars) shows its beginning
    // there, read-only, and the status bar says so (LoadEditorText): given whole, a value of a
    // hundred megabytes made every paint of the window take seconds.
    editor->Setup(item, record, style, QString(), canEdit ? 0 : -1);
    grid->FEditor = editor;
    grid->LoadEditorText(editor);
    editor->setFont(grid->ItemFont(item));
    // The editor takes its item's input method (the item's own, else the grid's).
    KdApplyImeMode(editor, grid->ItemImeMode(item));
    KdApplyImeMode(editor->Edit(), grid->ItemImeMode(item));
    editor->setAutoFillBackground(true);
    QObject::connect(editor, &TkdInplaceEditor::Changed, grid, [grid, editor] { grid->HostStoreEditText(editor, editor->Text()); });
    return editor;
}

void TkdDBGridDelegate::setEditorData(QWidget *, const QModelIndex &) const
{
    // The editor is loaded when it is made and follows the user's typing; a refresh of the
    // model must not overwrite what is being typed.
}

void TkdDBGridDelegate::setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const
{
    // Every change of the editor is written to the field as it is typed (HostStoreEditText).
}

void TkdDBGridDelegate::updateEditorGeometry(QWidget *AEditor, const QStyleOptionViewItem &AOption, const QModelIndex &) const
{
    AEditor->setGeometry(AOption.rect.adjusted(0, 0, -1, -1));
}

// ============================================================================ grid core

TkdDBGridBase::TkdDBGridBase(bool AColumnar, QWidget *AParent)
    : QTableView(AParent), FColumnar(AColumnar), FDelegate(new TkdDBGridDelegate(this)),
      FTitleHeader(new TkdDBGridHeader(AColumnar ? Qt::Horizontal : Qt::Vertical, TkdDBGridHeader::hkTitle, this)),
      FIndicatorHeader(new TkdDBGridHeader(AColumnar ? Qt::Vertical : Qt::Horizontal, TkdDBGridHeader::hkIndicator, this)),
      FBookmarks([this] { return DataSet(); },
                 [this] {
                     viewport()->update();
                     FIndicatorHeader->viewport()->update();
                 })
{
    KdInstallDBGridSettings();
    if (AColumnar) {
        setHorizontalHeader(FTitleHeader);
        setVerticalHeader(FIndicatorHeader);
    } else {
        setHorizontalHeader(FIndicatorHeader);
        setVerticalHeader(FTitleHeader);
    }
    FTitleHeader->OnPaintSection = [this](QPainter *p, const QRect &r, int f) { PaintTitle(p, r, f); };
    FIndicatorHeader->OnPaintSection = [this](QPainter *p, const QRect &r, int rec) { PaintIndicator(p, r, rec); };
    FIndicatorHeader->viewport()->installEventFilter(this);
    ApplyColumnSizing();
    FIndicatorHeader->setSectionsClickable(false);
    FTitleHeader->viewport()->installEventFilter(this);
    FTitleHeader->viewport()->setMouseTracking(true);
    // The header moves its pixels along with a scroll and paints only the strip that comes
    // into view. A title across several sections (an array's or composite's, above its parts)
    // draws its caption and expand button at the start of its part in view, so the moved pixels
    // would show them twice: with titles of several lines the whole header is painted again.
    // This connection comes after the view's own, so the repaint follows the move.
    connect(AColumnar ? horizontalScrollBar() : verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (FTitleOffset > 1)
            FTitleHeader->viewport()->update();
    });
    setItemDelegate(FDelegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FColor = palette().color(QPalette::Base);
    FFixedColor = palette().color(QPalette::Button);
    FTitleFont = font();

    connect(FTitleHeader, &QHeaderView::sectionClicked, this, [this](int field) {
        // A click on the title of an object field above its parts is a click on that field.
        const int item = FPressTitleItem >= 0 && FPressTitleItem < ItemCount() ? FPressTitleItem : ItemOfField(field);
        if (item >= 0)
            Guard([&] { FireTitleClick(item); });
    });
    connect(FTitleHeader, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (FLayoutLock > 0)
            return;
        MoveItem(from, to);
    });
    connect(FTitleHeader, &QHeaderView::sectionResized, this, [this](int field, int, int size) {
        if (FLayoutLock > 0 || !FColumnar)
            return;
        const int item = ItemOfField(field);
        if (item >= 0)
            ItemWidthChanged(item, size);
    });
    connect(FIndicatorHeader, &QHeaderView::sectionResized, this, [this](int, int, int size) {
        if (FLayoutLock > 0 || FColumnar)
            return;
        SetDefaultColWidth(size);
    });
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, &TkdDBGridBase::FocusChanged);
}

TkdDBGridBase::~TkdDBGridBase()
{
    disconnect(FFocusConnection);
    if (FEditor)
        FEditor->DetachHost();
    FEditor = nullptr;
}

db::DataSet *TkdDBGridBase::DataSet() const
{
    return FModel ? FModel->DataSet() : nullptr;
}

bool TkdDBGridBase::LinkActive() const
{
    db::DataSet *ds = DataSet();
    return ds && ds->isActive();
}

void TkdDBGridBase::SetDataSource(TkdDataSetModel *AModel)
{
    if (AModel == FModel)
        return;
    HideEditor();
    FBookmarks.Clear();
    if (FModel) {
        disconnect(FModel, nullptr, this, nullptr);
        if (db::DataSet *old = FModel->DataSet())
            disconnect(old, nullptr, this, nullptr);
    }
    FModel = AModel;
    if (FColumnar) {
        setModel(AModel);
    } else {
        if (!FTranspose)
            FTranspose = new QTransposeProxyModel(this);
        FTranspose->setSourceModel(AModel);
        setModel(AModel ? FTranspose : nullptr);
    }
    if (AModel) {
        connect(AModel, &QAbstractItemModel::modelReset, this, [this] {
            FBookmarks.Clear();
            FEditModified = false;
            ClosePopupEditors(); // they show the records of a result that is gone
            Relayout();
        });
        // Parts of longer arrays among rows read later.
        connect(AModel, &QAbstractItemModel::columnsInserted, this, [this] { Relayout(); });
        connect(AModel, &TkdDataSetModel::FetchFailed, this, &TkdDBGridBase::ShowFetchFailure);
        if (db::DataSet *ds = AModel->DataSet()) {
            connect(ds, &db::DataSet::recordChanged, this, [this] {
                if (!FSyncing)
                    SyncCurrent();
            });
            connect(ds, &db::DataSet::dataChanged, this, [this] {
                if (!FSyncing)
                    SyncCurrent();
            });
            connect(ds, &db::DataSet::stateChanged, this, [this] {
                db::DataSet *d = DataSet();
                if (d && d->state() == db::DataSet::State::Browse) {
                    FEditModified = false;
                    FLostPostShown = false;
                }
                FIndicatorHeader->viewport()->update();
            });
        }
    }
    Relayout();
}

void TkdDBGridBase::SetOptions(TDBGridOptions AValue)
{
    if (AValue & dgBit(dgRowSelect))
        AValue &= ~(dgBit(dgEditing) | dgBit(dgAlwaysShowEditor));
    if (AValue == FOptions)
        return;
    const TDBGridOptions old = FOptions;
    FOptions = AValue;
    if ((old & dgBit(dgMultiSelect)) && !(AValue & dgBit(dgMultiSelect)))
        FBookmarks.Clear();
    setTabKeyNavigation(HasOption(dgTabs));
    ApplyColumnSizing();
    Relayout();
}

void TkdDBGridBase::ApplyColumnSizing()
{
    // Columns are sized and moved with the mouse in the title row only with dgColumnResize;
    // in the column-wise grid that covers the record columns, the title column and moving
    // the field rows.
    const bool sizing = HasOption(dgColumnResize);
    FTitleHeader->setSectionsMovable(sizing);
    FTitleHeader->setSectionResizeMode(FColumnar && sizing ? QHeaderView::Interactive : QHeaderView::Fixed);
    FIndicatorHeader->setSectionResizeMode(!FColumnar && sizing ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void TkdDBGridBase::SetReadOnly(bool AValue)
{
    FReadOnly = AValue;
    viewport()->update();
}

void TkdDBGridBase::SetColor(const QColor &AValue)
{
    FColor = AValue;
    viewport()->update();
}

void TkdDBGridBase::SetFixedColor(const QColor &AValue)
{
    FFixedColor = AValue;
    FTitleHeader->viewport()->update();
    FIndicatorHeader->viewport()->update();
}

void TkdDBGridBase::SetTitleFont(const QFont &AValue)
{
    FTitleFont = AValue;
    Relayout();
}

void TkdDBGridBase::SetImeMode(TImeMode AValue)
{
    FImeMode = AValue;
    ApplyItemIme();
}

void TkdDBGridBase::SetImeName(const QString &AValue)
{
    // Kept as a value: Qt cannot choose an input method by name.
    FImeName = AValue;
}

void TkdDBGridBase::ApplyItemIme()
{
    // The grid's window follows the current item, so a composition begun on the grid is
    // allowed as its cell editor would allow it.
    const int item = SelectedIndex();
    KdApplyImeMode(this, item >= 0 ? ItemImeMode(item) : FImeMode);
    if (FEditor && FEditor->EditCol() >= 0 && FEditor->EditCol() < ItemCount()) {
        KdApplyImeMode(FEditor, ItemImeMode(FEditor->EditCol()));
        KdApplyImeMode(FEditor->Edit(), ItemImeMode(FEditor->EditCol()));
    }
}

QMenu *TkdDBGridBase::HostFindPopupMenu(const QString &AName) const
{
    if (AName.isEmpty())
        return nullptr;
    // The nearest menu of that name: the grid's own, then those of each enclosing widget, so
    // a window holding two grids of the same kind gives each its own frame's menu.
    for (const QWidget *w = this; w; w = w->parentWidget())
        if (QMenu *menu = w->findChild<QMenu *>(AName))
            return menu;
    return nullptr;
}

QString TkdDBGridBase::CellDisplayText(int ARecord, db::Field *AField) const
{
    if (!AField || !FModel || ARecord < 0 || ARecord >= FModel->rowCount())
        return QString();
    return FModel->DisplayText(ARecord, AField->index());
}

void TkdDBGridBase::DefaultDrawDataCell(QPainter *APainter, const QRect &ARect, db::Field *AField,
                                        const TGridDrawState &AState) const
{
    WriteCellText(APainter, ARect, 2, CellDisplayText(AState.Record, AField), AField ? AField->alignment() : TAlignment::Left);
}

void TkdDBGridBase::SetDefaultColWidth(int AValue)
{
    FDefaultColWidth = AValue;
    Relayout();
}

int TkdDBGridBase::DefaultRowHeight() const
{
    return QFontMetrics(font()).height() + 3 + (HasOption(dgRowLines) ? 1 : 0);
}

QModelIndex TkdDBGridBase::ViewIndex(int ARecord, int AField) const
{
    if (!model())
        return QModelIndex();
    return FColumnar ? model()->index(ARecord, AField) : model()->index(AField, ARecord);
}

int TkdDBGridBase::ItemOfField(int AField) const
{
    return AField >= 0 && std::size_t(AField) < FFieldToItem.size() ? FFieldToItem[std::size_t(AField)] : -1;
}

int TkdDBGridBase::CurrentRecord() const
{
    db::DataSet *ds = DataSet();
    return ds && ds->isActive() && ds->fetchedCount() > 0 ? ds->recNo() - 1 : -1;
}

int TkdDBGridBase::SelectedIndex() const
{
    return ItemCount() > 0 ? std::clamp(FCurrentItem, 0, ItemCount() - 1) : -1;
}

void TkdDBGridBase::SetSelectedIndex(int AValue)
{
    MoveToItem(AValue, 0, Qt::NoModifier);
}

db::Field *TkdDBGridBase::SelectedField() const
{
    const int item = SelectedIndex();
    return item >= 0 ? ItemField(item) : nullptr;
}

void TkdDBGridBase::SetSelectedField(db::Field *AField)
{
    if (!AField)
        return;
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemField(i) == AField)
            MoveToItem(i, 0, Qt::NoModifier);
}

void TkdDBGridBase::HostItemChanged(int AIndex)
{
    if (FLayoutLock > 0)
        return;
    if (AIndex < 0) {
        Relayout();
        return;
    }
    if (AIndex == SelectedIndex())
        ApplyItemIme();
    const int field = ItemFieldIndex(AIndex);
    if (FColumnar && field >= 0) {
        ++FLayoutLock;
        const int width = ItemWidth(AIndex);
        FTitleHeader->setSectionHidden(field, width < 0);
        if (width >= 0)
            FTitleHeader->resizeSection(field, width);
        --FLayoutLock;
    }
    FTitleHeader->viewport()->update();
    viewport()->update();
}

void TkdDBGridBase::Relayout()
{
    if (FLayoutLock > 0)
        return;
    ApplyItemLayout();
}

bool TkdDBGridBase::ItemShowing(int AItem) const
{
    if (FItemShow.size() == std::size_t(ItemCount()) && AItem >= 0 && AItem < ItemCount())
        return FItemShow[std::size_t(AItem)] != 0;
    return ItemShowingNow(AItem);
}

bool TkdDBGridBase::ItemExpandable(int AItem) const
{
    if (AItem < 0 || AItem >= ItemCount())
        return false;
    db::Field *field = ItemField(AItem);
    return field && field->isObject() && field->childCount() > 0;
}

bool TkdDBGridBase::ItemExpanded(int AItem) const
{
    return AItem >= 0 && AItem < ItemCount() && ItemExpandedNow(AItem);
}

int TkdDBGridBase::ItemAtLevel(int AItem, int ALevel) const
{
    if (AItem < 0 || AItem >= ItemCount())
        return -1;
    const std::vector<int> parents = FItemParent.size() == std::size_t(ItemCount()) ? FItemParent : ItemParents();
    std::vector<int> chain;
    for (int a = AItem; a >= 0; a = parents[std::size_t(a)])
        chain.push_back(a);
    // chain.back() is at level 0, chain.front() is the item itself.
    const int depth = int(chain.size()) - 1;
    return chain[std::size_t(depth - std::min(std::max(ALevel, 0), depth))];
}

void TkdDBGridBase::SetItemExpanded(int AItem, bool AValue)
{
    if (AItem < 0 || AItem >= ItemCount() || !ItemExpandable(AItem))
        return;
    HideEditor();
    ItemSetExpanded(AItem, AValue);
}

void TkdDBGridBase::HostMoveSelectedBy(int AFrom, int ADelta)
{
    MoveToItem(AFrom + ADelta, ADelta, Qt::NoModifier);
}

int TkdDBGridBase::ArrowExtent() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void TkdDBGridBase::ComputeItemTree()
{
    // Parents, depths and which items show, in one pass: a parent item always stands before
    // its parts.
    const int n = ItemCount();
    FItemParent = ItemParents();
    FItemDepth.assign(std::size_t(n), 0);
    FItemShow.assign(std::size_t(n), 0);
    FItemSpan.assign(std::size_t(n), {-1, -1});
    std::vector<char> visible(std::size_t(n), 0), open(std::size_t(n), 0), expanded(std::size_t(n), 0);
    int deepest = 0;
    for (int i = 0; i < n; ++i) {
        const int p = FItemParent[std::size_t(i)];
        FItemDepth[std::size_t(i)] = p >= 0 ? FItemDepth[std::size_t(p)] + 1 : 0;
        expanded[std::size_t(i)] = ItemExpandedNow(i);
        visible[std::size_t(i)] = ItemOwnVisible(i) && (p < 0 || visible[std::size_t(p)]);
        open[std::size_t(i)] = p < 0 || (open[std::size_t(p)] && expanded[std::size_t(p)]);
        const bool show = visible[std::size_t(i)] && open[std::size_t(i)] && !expanded[std::size_t(i)];
        FItemShow[std::size_t(i)] = show;
        if (show) {
            deepest = std::max(deepest, FItemDepth[std::size_t(i)]);
            // Every item above a shown one spans it.
            for (int a = i; a >= 0; a = FItemParent[std::size_t(a)]) {
                auto &span = FItemSpan[std::size_t(a)];
                if (span.first < 0)
                    span.first = i;
                span.second = i;
            }
        }
    }
    db::DataSet *ds = DataSet();
    FTitleOffset = !HasOption(dgTitles) ? 0 : (ds && ds->objectView() ? deepest + 1 : 1);
    // The extent of each title line: row-wise its height (the tallest title font of the items
    // at that level, at least the scroll arrow for an expandable item, whose button stands at
    // the right end of its title); column-wise its width (the widest caption at that level,
    // the first line at least 64).
    FLevelExtent.assign(std::size_t(std::max(1, FTitleOffset)), 0);
    for (int i = 0; i < n; ++i) {
        const std::size_t level = std::size_t(FItemDepth[std::size_t(i)]);
        if (level >= FLevelExtent.size())
            continue;
        int extent;
        if (FColumnar) {
            extent = QFontMetrics(ItemTitleFont(i)).height() + 4;
            if (ItemExpandable(i))
                extent = std::max(extent, ArrowExtent());
        } else {
            extent = QFontMetrics(ItemTitleFont(i)).horizontalAdvance(ItemCaption(i)) + 4;
        }
        FLevelExtent[level] = std::max(FLevelExtent[level], extent);
    }
    if (FColumnar && FLevelExtent[0] == 0)
        FLevelExtent[0] = QFontMetrics(FTitleFont).height() + 4;
    if (!FColumnar)
        FLevelExtent[0] = std::max(FLevelExtent[0], 64);
}

int TkdDBGridBase::LevelStart(int ALevel) const
{
    int start = 0;
    for (int l = 0; l < ALevel && std::size_t(l) < FLevelExtent.size(); ++l)
        start += FLevelExtent[std::size_t(l)];
    return start;
}

void TkdDBGridBase::ApplyItemLayout()
{
    ++FLayoutLock;
    SyncItemsWithFields();
    ComputeItemTree();
    const int fields = FModel ? FModel->columnCount() : 0;
    FFieldToItem.assign(std::size_t(fields), -1);
    int pos = 0;
    for (int i = 0; i < ItemCount(); ++i) {
        const int f = ItemFieldIndex(i);
        if (f < 0 || f >= fields || FFieldToItem[std::size_t(f)] >= 0)
            continue;
        FFieldToItem[std::size_t(f)] = i;
        const int from = FTitleHeader->visualIndex(f);
        if (from != pos && from >= 0)
            FTitleHeader->moveSection(from, pos);
        ++pos;
    }
    const int rowHeight = DefaultRowHeight();
    for (int f = 0; f < fields; ++f) {
        const int item = FFieldToItem[std::size_t(f)];
        const bool hidden = item < 0 || !ItemShowing(item);
        FTitleHeader->setSectionHidden(f, hidden);
        if (!hidden && FColumnar)
            FTitleHeader->resizeSection(f, std::max(0, ItemWidth(item)));
    }
    int titleExtent = 0;
    for (int e : FLevelExtent)
        titleExtent += e;
    if (FColumnar) {
        FIndicatorHeader->setMinimumSectionSize(1);
        FIndicatorHeader->setDefaultSectionSize(rowHeight);
        FIndicatorHeader->setFixedWidth(11);
        FIndicatorHeader->setVisible(HasOption(dgIndicator));
        FTitleHeader->setFixedHeight(titleExtent);
        FTitleHeader->setVisible(HasOption(dgTitles));
    } else {
        FTitleHeader->setMinimumSectionSize(1);
        FTitleHeader->setDefaultSectionSize(rowHeight);
        // A field row of an expandable item is as much taller as its expand button, which
        // stands across the bottom of its title.
        for (int f = 0; f < fields; ++f)
            if (!FTitleHeader->isSectionHidden(f))
                FTitleHeader->resizeSection(f, rowHeight + (ItemExpandable(FFieldToItem[std::size_t(f)]) ? ArrowExtent() : 0));
        // The title column: as wide as the widest caption in its own title font (at least 64)
        // at each title level, shown or not, at every layout; a width the user dragged lasts
        // until then.
        FTitleHeader->setFixedWidth(titleExtent);
        FTitleHeader->setVisible(HasOption(dgTitles));
        FIndicatorHeader->setMinimumSectionSize(8);
        if (FIndicatorHeader->defaultSectionSize() != FDefaultColWidth)
            FIndicatorHeader->setDefaultSectionSize(FDefaultColWidth);
        int indicatorHeight = QFontMetrics(FTitleFont).height() + 4;
        for (int i = 0; i < ItemCount(); ++i)
            indicatorHeight = std::max(indicatorHeight, QFontMetrics(ItemTitleFont(i)).height() + 4);
        FIndicatorHeader->setFixedHeight(indicatorHeight);
        FIndicatorHeader->setVisible(HasOption(dgIndicator));
    }
    setShowGrid(HasOption(dgColLines) || HasOption(dgRowLines));
    --FLayoutLock;
    SyncCurrent();
    ApplyItemIme();
    viewport()->update();
    FTitleHeader->viewport()->update();
}

// ---- geometry -------------------------------------------------------------------------------

int TkdDBGridBase::VisibleRecordCount() const
{
    const int extent = FColumnar ? viewport()->height() : viewport()->width();
    const int size = FColumnar ? std::max(1, DefaultRowHeight()) : std::max(1, FDefaultColWidth);
    return std::max(1, extent / size);
}

int TkdDBGridBase::FirstVisibleRecord() const
{
    const int r = FColumnar ? rowAt(0) : columnAt(0);
    return std::max(0, r);
}

QRect TkdDBGridBase::GetCellRect(int ACol, int ARow) const
{
    // Grid coordinates: the indicator line, then the items (column 0 or row 0); the title lines
    // (TitleOffset of them), then the records.
    const int record = FColumnar ? ARow - FTitleOffset : ACol - FTitleOffset;
    const int item = FColumnar ? ACol - 1 : ARow - 1;
    if (record < 0 || item < 0 || item >= ItemCount())
        return QRect();
    const QModelIndex index = ViewIndex(record, ItemFieldIndex(item));
    QRect r = visualRect(index);
    if (!r.isValid() || !viewport()->rect().intersects(r))
        return QRect();
    return r.translated(viewport()->pos());
}

bool TkdDBGridBase::CellHighlighted(int ARecord, int AItem) const
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive())
        return false;
    bool marked = HasOption(dgMultiSelect) && FBookmarks.Count() > 0 && FBookmarks.Contains(ds->bookmarkAt(ARecord));
    if (!marked) {
        const bool focused = Within(this, QApplication::focusWidget());
        marked = ARecord == CurrentRecord() && AItem == FCurrentItem && (focused || HasOption(dgAlwaysShowSelection));
    }
    if (!marked)
        return false;
    return FWholeSelected || (AItem >= std::min(FSelStart, FSelEnd) && AItem <= std::max(FSelStart, FSelEnd));
}

// ---- current record and item ------------------------------------------------------------------

void TkdDBGridBase::SyncCurrent()
{
    db::DataSet *ds = DataSet();
    if (!FModel || !ds || !ds->isActive() || FLayoutLock > 0)
        return;
    FModel->SyncRowCount();
    const int record = CurrentRecord();
    const db::DataSet::Bookmark mark = ds->bookmark();
    if (mark.id != FLastRecord.id) {
        FLastRecord = mark;
        if (ds->state() != db::DataSet::State::Insert)
            FEditModified = false;
    }
    if (record < 0 || ItemCount() == 0)
        return;
    if (FCurrentItem >= ItemCount() || FCurrentItem < 0 || !ItemShowing(FCurrentItem)) {
        // The nearest shown item: after the current one, else before it.
        int item = std::clamp(FCurrentItem, 0, ItemCount() - 1);
        while (item < ItemCount() - 1 && !ItemShowing(item))
            ++item;
        while (item > 0 && !ItemShowing(item))
            --item;
        FCurrentItem = item;
    }
    const QModelIndex index = ViewIndex(record, ItemFieldIndex(FCurrentItem));
    if (!index.isValid())
        return;
    if (index != currentIndex()) {
        FSyncing = true;
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        FSyncing = false;
    }
    scrollTo(index);
    FIndicatorHeader->viewport()->update();
    viewport()->update();
    if (HasOption(dgAlwaysShowEditor) && Within(this, QApplication::focusWidget()) && !FInCopyOrPaste)
        ShowEditor();
}

void TkdDBGridBase::currentChanged(const QModelIndex &ACurrent, const QModelIndex &APrevious)
{
    QTableView::currentChanged(ACurrent, APrevious);
    ApplyItemIme();
    if (FSyncing)
        return;
    // The view moved its current cell itself (rows inserted or removed around it): the data
    // set's current record decides, once the change is complete.
    QMetaObject::invokeMethod(this, [this] {
        if (!FSyncing)
            SyncCurrent();
    }, Qt::QueuedConnection);
}

void TkdDBGridBase::MoveToRecord(int ARecord)
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->fetchedCount() == 0)
        return;
    if (ARecord != CurrentRecord())
        ds->setRecNo(std::max(0, ARecord) + 1);
    SyncCurrent();
}

void TkdDBGridBase::MoveBy(int ADistance)
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->fetchedCount() == 0)
        return;
    if (ADistance == 1)
        ds->next();
    else if (ADistance == -1)
        ds->prior();
    else if (ADistance != 0)
        ds->setRecNo(std::max(1, ds->recNo() + ADistance));
    SyncCurrent();
}

void TkdDBGridBase::MoveToItem(int AItem, int ADirection, Qt::KeyboardModifiers AShift)
{
    const int n = ItemCount();
    if (n == 0)
        return;
    int item = std::clamp(AItem, 0, n - 1);
    if (ADirection != 0) {
        while (item >= 0 && item < n && !ItemShowing(item))
            item += ADirection;
        if (item < 0 || item >= n)
            return;
    }
    SetCurrentItem(item);
    if ((AShift & Qt::ShiftModifier) && !FTabbing) {
        FSelEnd = item;
    } else {
        FSelStart = item;
        FSelEnd = item;
    }
    FWholeSelected = (AShift & Qt::ControlModifier) != 0;
    if (HasOption(dgMultiSelect) && LinkActive() && CurrentRecord() >= 0)
        FBookmarks.SetCurrentRowSelected(!(AShift & Qt::ControlModifier));
    viewport()->update();
}

void TkdDBGridBase::SetCurrentItem(int AItem)
{
    if (AItem == FCurrentItem)
        return;
    if (!FInItemExit) {
        FInItemExit = true;
        if (OnColExit)
            OnColExit();
        FInItemExit = false;
    }
    HideEditor();
    FCurrentItem = AItem;
    SyncCurrent();
    ApplyItemIme();
    if (OnColEnter)
        OnColEnter();
}

void TkdDBGridH::MoveToItem(int AItem, int ADirection, Qt::KeyboardModifiers AShift)
{
    const int before = FCurrentItem;
    const int n = ItemCount();
    int target = n > 0 ? std::clamp(AItem, 0, n - 1) : 0;
    if (ADirection != 0) {
        while (target >= 0 && target < n && !ItemShowing(target))
            target += ADirection;
        if (target < 0 || target >= n)
            return;
    }
    Q_UNUSED(before);
    TkdDBGridBase::MoveToItem(target, 0, AShift);
    // The column-wise grid selects the current record on every field move, Ctrl or not.
    if (HasOption(dgMultiSelect) && LinkActive() && CurrentRecord() >= 0)
        FBookmarks.SetCurrentRowSelected(true);
}

bool TkdDBGridBase::InsertUnchanged()
{
    db::DataSet *ds = DataSet();
    return ds && ds->state() == db::DataSet::State::Insert && !FEditModified;
}

void TkdDBGridBase::NextRecord(bool ASelect, Qt::KeyboardModifiers AShift)
{
    db::DataSet *ds = DataSet();
    if (InsertUnchanged()) {
        if (CurrentRecord() >= ds->fetchedCount() - 1 && ds->fetchedAll())
            return; // an empty appended record at the end stays as it is
        ds->cancel();
        SyncCurrent();
        return;
    }
    MoveWithSelection(ASelect, 1, AShift);
    if (ds->eof() && CanModifyData() && !FReadOnly && HasOption(dgEditing)) {
        HideEditor();
        ds->append();
        FEditModified = false;
        SyncCurrent();
    }
}

void TkdDBGridBase::PriorRecord(bool ASelect, Qt::KeyboardModifiers AShift)
{
    db::DataSet *ds = DataSet();
    if (InsertUnchanged() && CurrentRecord() >= ds->fetchedCount() - 1) {
        HideEditor();
        ds->cancel();
        SyncCurrent();
        return;
    }
    MoveWithSelection(ASelect, -1, AShift);
}

void TkdDBGridBase::MoveWithSelection(bool ASelect, int ADirection, Qt::KeyboardModifiers AShift)
{
    db::DataSet *ds = DataSet();
    bool selectAfter = false;
    if (HasOption(dgMultiSelect) && LinkActive()) {
        if (ASelect && (AShift & Qt::ShiftModifier)) {
            if (!FSelecting) {
                FSelectionAnchor = ds->bookmark();
                FBookmarks.SetCurrentRowSelected(true);
                FSelecting = true;
                selectAfter = true;
            } else if (ds->compareBookmarks(ds->bookmark(), FSelectionAnchor) == -ADirection) {
                FBookmarks.SetCurrentRowSelected(false); // going back towards the anchor
            } else {
                selectAfter = true;
            }
        } else {
            ClearRecordSelection();
        }
    }
    MoveBy(ADirection);
    if (selectAfter)
        FBookmarks.SetCurrentRowSelected(true);
}

void TkdDBGridBase::TabToItem(bool AForward)
{
    const int n = ItemCount();
    if (n == 0)
        return;
    FTabbing = true;
    const int start = FCurrentItem;
    int item = start;
    int wraps = 0;
    for (;;) {
        item += AForward ? 1 : -1;
        if (item >= n) {
            if (++wraps > 1)
                break;
            NextRecord(false, Qt::NoModifier);
            item = 0;
        } else if (item < 0) {
            if (++wraps > 1)
                break;
            PriorRecord(false, Qt::NoModifier);
            item = n - 1;
        }
        if (item == start)
            break;
        db::Field *field = ItemField(item);
        const bool tabStop = ItemShowing(item)
                             && (!FColumnar || (!ItemReadOnly(item) && field && !field->readOnly()));
        if (tabStop) {
            MoveToItem(item, 0, Qt::NoModifier);
            break;
        }
    }
    FTabbing = false;
}

void TkdDBGridBase::ClearRecordSelection()
{
    if (HasOption(dgMultiSelect)) {
        FBookmarks.Clear();
        FSelecting = false;
    }
}

bool TkdDBGridBase::ConfirmDelete()
{
    if (!HasOption(dgConfirmDelete))
        return true;
    const QString text = FBookmarks.Count() > 1 ? QStringLiteral("選択されたレコードをすべて削除してよいですか？")
                                                : QStringLiteral("レコードを削除しますか？");
    return ShowMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION) != IDCANCEL;
}

bool TkdDBGridBase::CanModifyData()
{
    db::DataSet *ds = DataSet();
    return ds && ds->isActive() && ds->canModify();
}

bool TkdDBGridBase::CanEditCell(int AItem)
{
    if (FReadOnly || !LinkActive() || AItem < 0 || AItem >= ItemCount() || ItemReadOnly(AItem))
        return false;
    db::Field *field = ItemField(AItem);
    if (!field || field->readOnly() || field->dataType() == db::FieldType::Bytes)
        return false;
    // Decided from the result's columns alone: every column must come from the same table.
    // The catalog check of the data set runs at the first change, not when the editor opens,
    // so that opening a large result sends nothing more to the server (a statement would end
    // the block that reads the result and make the server compute every remaining row).
    db::DataSet *ds = DataSet();
    if (ds->readOnly() || ds->fieldCount() == 0)
        return false;
    if (ds->nestedSource())
        return ds->canModify(); // the records of a value: as its own field and record may be changed
    const unsigned table = ds->field(0).tableOid();
    for (int i = 0; i < ds->fieldCount(); ++i)
        if (ds->field(i).tableOid() != table || table == 0 || ds->field(i).tableColumn() <= 0)
            return false;
    return true;
}

void TkdDBGridBase::DeleteRecords()
{
    db::DataSet *ds = DataSet();
    TkdWaitCursor wait;
    HideEditor();
    if (FBookmarks.Count() > 0)
        FBookmarks.Delete();
    else
        ds->deleteRecord();
    FBookmarks.Clear();
    SyncCurrent();
}

// ---- keys -------------------------------------------------------------------------------------

bool TkdDBGridBase::Guard(const std::function<void()> &AWork)
{
    try {
        AWork();
        return true;
    } catch (const db::Error &e) {
        NoteLostPost(e);
        // Stopped by the user (Esc while the rest of a result was read): said, not as a failure.
        if (e.kind == db::Error::Kind::Cancelled)
            ShowMessageBox(e.message, MB_OK | MB_ICONINFORMATION);
        else
            ShowError(e.message);
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    return false;
}

bool TkdDBGridBase::KeyDown(int AKey, Qt::KeyboardModifiers AShift)
{
    bool used = false;
    Guard([&] {
        db::DataSet *ds = DataSet();
        TkdAutoCommitScope scope(ds);
        if (!ds || !ds->isActive())
            return;
        const bool ctrl = AShift & Qt::ControlModifier;
        const int recPrev = FColumnar ? Qt::Key_Up : Qt::Key_Left;
        const int recNext = FColumnar ? Qt::Key_Down : Qt::Key_Right;
        const int itemPrev = FColumnar ? Qt::Key_Left : Qt::Key_Up;
        const int itemNext = FColumnar ? Qt::Key_Right : Qt::Key_Down;
        const int n = ItemCount();
        const int lastVisible = std::min(ds->fetchedCount() - 1, FirstVisibleRecord() + VisibleRecordCount() - 1);
        used = true;
        if (ctrl) {
            if (AKey == recPrev) {
                if (FColumnar)
                    ClearRecordSelection();
                MoveToRecord(FirstVisibleRecord());
            } else if (AKey == recNext) {
                if (FColumnar)
                    ClearRecordSelection();
                MoveToRecord(lastVisible);
            } else if (AKey == Qt::Key_PageUp) {
                ClearRecordSelection();
                if (FColumnar)
                    MoveToRecord(FirstVisibleRecord());
            } else if (AKey == Qt::Key_PageDown) {
                ClearRecordSelection();
                if (FColumnar)
                    MoveToRecord(lastVisible);
            } else if (AKey == Qt::Key_Home) {
                ClearRecordSelection();
                ds->first();
                SyncCurrent();
            } else if (AKey == Qt::Key_End) {
                ClearRecordSelection();
                if (KdMoveToLast(ds, FModel)) // Esc: the current record stays
                    SyncCurrent();
            } else if (AKey == itemPrev) {
                if (!FColumnar)
                    ClearRecordSelection();
                MoveToItem(0, 1, AShift);
            } else if (AKey == itemNext) {
                if (!FColumnar)
                    ClearRecordSelection();
                MoveToItem(n - 1, -1, AShift);
            } else if (AKey == Qt::Key_Delete) {
                if (!FReadOnly && ds->fetchedCount() > 0 && CanModifyData() && ConfirmDelete())
                    DeleteRecords();
            } else {
                used = false;
            }
            return;
        }
        // With whole-row selection the item keys move between records.
        const bool rowSelect = HasOption(dgRowSelect);
        if ((AShift & Qt::AltModifier) && (AKey == itemNext || AKey == itemPrev)) {
            // Alt with the key towards the next item expands the current item; towards the
            // previous one it folds the item the current one is a part of.
            const int item = SelectedIndex();
            if (AKey == itemNext) {
                if (ItemExpandable(item) && !ItemExpanded(item))
                    SetItemExpanded(item, true);
            } else if (item >= 0 && std::size_t(item) < FItemParent.size() && FItemParent[std::size_t(item)] >= 0) {
                SetItemExpanded(FItemParent[std::size_t(item)], false);
            }
            return;
        }
        if (AKey == recPrev) {
            PriorRecord(true, AShift);
        } else if (AKey == recNext) {
            NextRecord(true, AShift);
        } else if (AKey == itemPrev) {
            if (rowSelect)
                PriorRecord(false, AShift);
            else
                MoveToItem(FCurrentItem - 1, -1, AShift);
        } else if (AKey == itemNext || AKey == Qt::Key_Return || AKey == Qt::Key_Enter) {
            if (rowSelect)
                NextRecord(false, AShift);
            else
                MoveToItem(FCurrentItem + 1, 1, AShift);
        } else if (AKey == Qt::Key_Home) {
            if (n == 1 || rowSelect) {
                ClearRecordSelection();
                ds->first();
                SyncCurrent();
            } else {
                MoveToItem(0, 1, AShift);
            }
        } else if (AKey == Qt::Key_End) {
            if (n == 1 || rowSelect) {
                ClearRecordSelection();
                if (KdMoveToLast(ds, FModel))
                    SyncCurrent();
            } else {
                MoveToItem(n - 1, -1, AShift);
            }
        } else if (AKey == Qt::Key_PageDown) {
            ClearRecordSelection();
            MoveBy(VisibleRecordCount());
        } else if (AKey == Qt::Key_PageUp) {
            ClearRecordSelection();
            MoveBy(-VisibleRecordCount());
        } else if (AKey == Qt::Key_Insert) {
            if (CanModifyData() && !FReadOnly && HasOption(dgEditing)) {
                ClearRecordSelection();
                HideEditor();
                ds->insert();
                FEditModified = false;
                SyncCurrent();
            }
        } else if ((AKey == Qt::Key_Tab || AKey == Qt::Key_Backtab) && HasOption(dgTabs)) {
            if (!(AShift & Qt::AltModifier))
                TabToItem(AKey == Qt::Key_Tab && !(AShift & Qt::ShiftModifier));
        } else if (AKey == Qt::Key_Escape) {
            // The first Esc takes back the cell being changed, the next one the record; in a
            // popup grid with nothing to take back it closes the popup.
            const bool unchanged = ds->state() == db::DataSet::State::Browse;
            if (!RevertCell())
                ResetEdit();
            ClearRecordSelection();
            if (FIsPopup && unchanged)
                QMetaObject::invokeMethod(window(), &QWidget::close, Qt::QueuedConnection);
        } else if (AKey == Qt::Key_F2) {
            ShowEditor();
        } else {
            used = false;
        }
    });
    return used;
}

bool TkdDBGridBase::RevertCell()
{
    db::DataSet *ds = DataSet();
    const int item = FEditor && FEditor->EditRow() == CurrentRecord() ? FEditor->EditCol() : SelectedIndex();
    const int field = item >= 0 ? ItemFieldIndex(item) : -1;
    if (!ds || field < 0 || !ds->fieldChanged(field))
        return false;
    ds->revertField(field);
    if (ds->state() == db::DataSet::State::Edit && !ds->anyFieldChanged()) {
        // Nothing else of the record was changed: it is as it was.
        ResetEdit();
        return true;
    }
    if (FEditor && FEditor->EditCol() == item) {
        LoadEditorText(FEditor);
        FEditor->Edit()->selectAll();
    }
    viewport()->update();
    return true;
}

void TkdDBGridBase::ResetEdit()
{
    db::DataSet *ds = DataSet();
    HideEditor();
    if (ds && (ds->state() == db::DataSet::State::Edit || ds->state() == db::DataSet::State::Insert))
        ds->cancel();
    FEditModified = false;
    SyncCurrent();
}

void TkdDBGridBase::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (AEvent->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (KeyDown(AEvent->key(), AEvent->modifiers())) {
        AEvent->accept();
        return;
    }
    // Typing on a cell without an open editor opens it and types there. A cell that cannot be
    // changed shows its value in a read-only editor, which leaves the key: it ends there.
    if (!AEvent->text().isEmpty() && AEvent->text().at(0).isPrint() && !(AEvent->modifiers() & Qt::ControlModifier)) {
        ShowEditor();
        if (FEditor) {
            FEditor->Edit()->selectAll();
            QKeyEvent copyEvent(AEvent->type(), AEvent->key(), AEvent->modifiers(), AEvent->text());
            KdSendToChild(this, FEditor->Edit(), &copyEvent);
            return;
        }
    }
    AEvent->ignore();
}

// ---- editor ---------------------------------------------------------------------------------

void TkdDBGridBase::ShowEditor()
{
    if (FEditor || FLayoutLock > 0 || !LinkActive() || HasOption(dgRowSelect) || !HasOption(dgEditing))
        return;
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    QAbstractItemView::edit(index);
    if (FEditor)
        FEditor->setFocus();
}

void TkdDBGridBase::HideEditor()
{
    if (!FEditor)
        return;
    TkdInplaceEditor *editor = FEditor;
    if (!editor->isVisible()) {
        // Already released by the view (its row went away); it is deleted later.
        editor->DetachHost();
        FEditor = nullptr;
        return;
    }
    const bool hadFocus = Within(editor, QApplication::focusWidget());
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (hadFocus)
        setFocus();
}

void TkdDBGridBase::closeEditor(QWidget *AEditor, QAbstractItemDelegate::EndEditHint AHint)
{
    // The view closes its editor itself when the current cell changes: forget it here.
    if (AEditor == FEditor) {
        FEditor->DetachHost();
        FEditor = nullptr;
    }
    QTableView::closeEditor(AEditor, AHint);
}

void TkdDBGridBase::HostEditorGone(TkdInplaceEditor *AEditor)
{
    if (FEditor == AEditor)
        FEditor = nullptr;
}

void TkdDBGridBase::StoreEditorText()
{
    // Every change is written as it is typed; nothing is pending in the editor.
}

void TkdDBGridBase::HostStoreEditText(TkdInplaceEditor *AEditor, const QString &AText)
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive() || AEditor->EditRow() != CurrentRecord())
        return;
    // An editor that holds the beginning of a long value takes no typing: stored, the
    // beginning would replace the value.
    if (AEditor == FEditor && FEditorCut)
        return;
    const int item = AEditor->EditCol();
    const bool written = Guard([&] {
        db::Field *field = ItemField(item);
        if (!field || !CanEditCell(item))
            return;
        field->setText(AText);
        FEditModified = true;
    });
    if (!written && ds->state() == db::DataSet::State::Browse && !ds->canModify() && FEditor == AEditor) {
        // The result turned out read-only: the editor shows the value again and takes no typing.
        // A change whose look-up failed (the session lost) is in edit state and keeps its text.
        LoadEditorText(AEditor);
        AEditor->SetMaxLength(-1);
    }
}

QString TkdDBGridBase::HostCellText(const TkdInplaceEditor *AEditor) const
{
    // The text the editor holds for the cell (its beginning for a long value), so that an
    // editor that still shows it counts as unchanged.
    const int field = ItemFieldIndex(AEditor->EditCol());
    bool cut = false;
    return FModel && field >= 0 ? FModel->EditorText(AEditor->EditRow(), field, &cut) : QString();
}

void TkdDBGridBase::LoadEditorText(TkdInplaceEditor *AEditor)
{
    const int item = AEditor->EditCol();
    const int field = ItemFieldIndex(item);
    bool cut = false;
    const QString text = FModel && field >= 0 ? FModel->EditorText(AEditor->EditRow(), field, &cut) : QString();
    const bool wasCut = AEditor == FEditor && FEditorCut;
    if (AEditor == FEditor)
        FEditorCut = cut;
    if (cut)
        AEditor->SetMaxLength(-1);
    else if (wasCut)
        AEditor->SetMaxLength(CanEditCell(item) ? 0 : -1);
    AEditor->SetText(text);
    AEditor->Edit()->setSelection(int(text.size()), -int(text.size()));
    AEditor->Edit()->setToolTip(QString());
    if (!cut)
        return;
    db::DataSet *ds = DataSet();
    qsizetype bytes = 0;
    if (ds && field < ds->fieldCount())
        bytes = AEditor->EditRow() == ds->recNo() - 1 ? ds->field(field).raw().size() : ds->raw(AEditor->EditRow(), field).size();
    const QString said = BeginningShownText(bytes, AEditor->EditStyle() == geEllipsis);
    AEditor->Edit()->setToolTip(said);
    if (TkdMainForm *host = TkdMainForm::Instance())
        host->SetStatusText(said);
}

QString TkdDBGridBase::BeginningShownText(qsizetype ABytes, bool AEllipsis)
{
    QString text = QStringLiteral("値が長いため (%1 バイト)、先頭の %2 文字だけを表示しています。この欄では変更できません。")
                       .arg(ABytes)
                       .arg(TkdDataSetModel::MaxEditChars);
    if (AEllipsis)
        text += QStringLiteral("値全体は「…」ボタンで開きます。");
    return text;
}

QStringList TkdDBGridBase::HostPickList(const TkdInplaceEditor *AEditor) const
{
    const int item = AEditor->EditCol();
    return item >= 0 && item < ItemCount() ? ItemPickList(item) : QStringList();
}

int TkdDBGridBase::HostDropDownRows(const TkdInplaceEditor *AEditor) const
{
    const int item = AEditor->EditCol();
    return item >= 0 && item < ItemCount() ? ItemDropDownRows(item) : 7;
}

void TkdDBGridBase::HostEditButtonClick(TkdInplaceEditor *)
{
    // Once the click has returned: what the ellipsis opens closes the cell editor first, and a
    // modal window (the text editor of a long value) let the editor, and the button whose
    // signal was still being sent, be deleted under that signal, which ended the program.
    RunAfterWork(this, [this] {
        if (OnEditButtonClick)
            Guard([&] { OnEditButtonClick(); });
        else
            Guard([&] { ShowPopupEditor(SelectedIndex()); });
    });
}

bool TkdDBGridBase::HostEditorKeyDown(TkdInplaceEditor *AEditor, QKeyEvent *AEvent)
{
    const int key = AEvent->key();
    const Qt::KeyboardModifiers mods = AEvent->modifiers();
    if (key == Qt::Key_Down && (mods & Qt::AltModifier) && AEditor->EditStyle() == gePickList) {
        AEditor->DropDown();
        return true;
    }
    bool toGrid = false;
    // Left and Right with the whole text selected go to the next cell; with nothing there to
    // go to they stay the text box's keys (the editor ends the selection at its start or
    // end). Home and End are the text box's keys but with Ctrl or Alt, as in every text box.
    bool textKeyUnlessMoved = false;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        toGrid = (mods & (Qt::ControlModifier | Qt::AltModifier)) || AEditor->WholeTextSelected();
        textKeyUnlessMoved = !(mods & (Qt::ControlModifier | Qt::AltModifier));
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        toGrid = (mods & (Qt::ControlModifier | Qt::AltModifier)) != 0;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        toGrid = true;
        break;
    case Qt::Key_Insert:
        toGrid = !(mods & (Qt::ShiftModifier | Qt::ControlModifier));
        break;
    case Qt::Key_Delete:
        toGrid = (mods & Qt::ControlModifier) != 0;
        break;
    default:
        break;
    }
    if (!toGrid)
        return false;
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !HasOption(dgTabs)) {
        // Without cell tabbing Tab leaves the grid for the next control, as it does from
        // the grid itself (the focus chain is followed from the grid, not from its editor);
        // the typed text is already in the field.
        setFocus(Qt::TabFocusReason);
        focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    }
    const int record = CurrentRecord(), item = SelectedIndex();
    KeyDown(key, mods);
    if (textKeyUnlessMoved && FEditor == AEditor && CurrentRecord() == record && SelectedIndex() == item)
        return false;
    return true;
}

bool TkdDBGridBase::HostCopy(TkdInplaceEditor *AEditor)
{
    if (FBookmarks.Count() == 0) {
        // The whole beginning an editor shows of a long value, selected, copies the whole value
        // (as the cell's copy does): the beginning alone would be a cut value.
        if (AEditor != FEditor || !FEditorCut || !AEditor->WholeTextSelected() || !FModel)
            return false;
        const int field = ItemFieldIndex(AEditor->EditCol());
        if (field < 0)
            return false;
        TkdWaitCursor wait;
        QGuiApplication::clipboard()->setText(FModel->EditText(AEditor->EditRow(), field));
        return true;
    }
    copy();
    return true;
}

bool TkdDBGridBase::HostPaste(TkdInplaceEditor *)
{
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')))
        return false;
    PasteRecords(text);
    return true;
}

bool TkdDBGridBase::HostClear(TkdInplaceEditor *)
{
    if (FBookmarks.Count() == 0)
        return false;
    clear();
    return true;
}

// ---- mouse -------------------------------------------------------------------------------------

void TkdDBGridBase::SelectRecordRange(int AFrom, int ATo)
{
    // A Shift+click: the records from the old current one to the clicked one, and the item
    // range grows to the current item.
    db::DataSet *ds = DataSet();
    std::vector<db::DataSet::Bookmark> marks;
    for (int r = std::max(0, std::min(AFrom, ATo)); r <= std::max(AFrom, ATo); ++r)
        marks.push_back(ds->bookmarkAt(r));
    FBookmarks.SetList(std::move(marks));
    FSelEnd = FCurrentItem;
}

void TkdDBGridBase::CellPress(int ARecord, int AItem, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift)
{
    FSelectedCell = FColumnar ? QPoint(AItem + 1, ARecord + FTitleOffset) : QPoint(ARecord + FTitleOffset, AItem + 1);
    const int oldRecord = CurrentRecord();
    const int oldItem = FCurrentItem;
    HideEditor();
    if (ARecord != oldRecord)
        MoveToRecord(ARecord);
    if (CurrentRecord() != ARecord)
        return; // the move failed (the record being left could not be posted)
    if (AItem >= 0)
        MoveToItem(AItem, 0, AShift);
    if (HasOption(dgMultiSelect)) {
        FSelecting = false;
        if (AShift & Qt::ControlModifier) {
            FBookmarks.SetCurrentRowSelected(!FBookmarks.CurrentRowSelected());
        } else {
            FBookmarks.Clear();
            if (AShift & Qt::ShiftModifier)
                SelectRecordRange(oldRecord, ARecord);
            FWholeSelected = false;
        }
    }
    if (AButton == Qt::LeftButton && ((ARecord == oldRecord && AItem == oldItem) || HasOption(dgAlwaysShowEditor)))
        ShowEditor();
    viewport()->update();
}

void TkdDBGridBase::IndicatorPress(int ARecord, Qt::MouseButton AButton, Qt::KeyboardModifiers AShift)
{
    db::DataSet *ds = DataSet();
    // A right press on the indicator keeps the selected records for a popup menu.
    if (AButton == Qt::RightButton && FBookmarks.Count() > 0)
        return;
    FSelectedCell = FColumnar ? QPoint(0, ARecord + FTitleOffset) : QPoint(ARecord + FTitleOffset, 0);
    const int oldRecord = CurrentRecord();
    HideEditor();
    if (ARecord != oldRecord)
        MoveToRecord(ARecord);
    if (CurrentRecord() != ARecord)
        return;
    if (HasOption(dgMultiSelect)) {
        FSelecting = false;
        if (AShift & Qt::ControlModifier) {
            FBookmarks.SetCurrentRowSelected(!FBookmarks.CurrentRowSelected());
        } else {
            if (AShift & Qt::ShiftModifier) {
                SelectRecordRange(oldRecord, ARecord);
            } else {
                FBookmarks.SetList({ds->bookmark()});
            }
            FWholeSelected = true;
        }
    }
    viewport()->update();
    setFocus();
}

void TkdDBGridBase::mousePressEvent(QMouseEvent *AEvent)
{
    const QModelIndex index = indexAt(AEvent->position().toPoint());
    if (!index.isValid()) {
        QTableView::mousePressEvent(AEvent);
        return;
    }
    if (AEvent->button() == Qt::RightButton && FBookmarks.Count() > 0) {
        // A right press in the strip along the indicator keeps the selected records for the
        // record pop-up menu.
        const QPoint inGrid = viewport()->mapTo(this, AEvent->position().toPoint());
        const int indicator = HasOption(dgIndicator) ? 1 : 0;
        if (FColumnar ? inGrid.x() < indicator + 10 : inGrid.y() < indicator + 17)
            return;
    }
    if (AEvent->button() == Qt::RightButton) {
        const int item = ItemOfField(FieldOf(index));
        if (item >= 0)
            if (QMenu *menu = ItemPopupMenu(item)) {
                menu->popup(AEvent->globalPosition().toPoint());
                return;
            }
    }
    setFocus();
    Guard([&] {
        TkdAutoCommitScope scope(DataSet());
        if (LinkActive())
            CellPress(RecordOf(index), ItemOfField(FieldOf(index)), AEvent->button(), AEvent->modifiers());
    });
}

void TkdDBGridBase::mouseReleaseEvent(QMouseEvent *AEvent)
{
    const QModelIndex index = indexAt(AEvent->position().toPoint());
    if (AEvent->button() == Qt::LeftButton && index.isValid() && SelectedIndex() >= 0)
        Guard([&] { FireCellClick(SelectedIndex()); });
}

void TkdDBGridBase::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton && OnDblClick)
        Guard([&] { OnDblClick(); });
}

void TkdDBGridBase::wheelEvent(QWheelEvent *AEvent)
{
    // The row-wise grid's wheel only scrolls: it neither moves the current record nor writes
    // anything. The column-wise grid's wheel makes the next (down) or the previous (up)
    // field row current, one row per turn, leaving the selected records as they are.
    const int turn = AEvent->angleDelta().y();
    if (FColumnar || turn == 0 || !LinkActive()) {
        QTableView::wheelEvent(AEvent);
        return;
    }
    AEvent->accept();
    const int direction = turn < 0 ? 1 : -1;
    int item = FCurrentItem + direction;
    while (item >= 0 && item < ItemCount() && !ItemShowing(item))
        item += direction;
    if (item < 0 || item >= ItemCount())
        return;
    Guard([&] { SetCurrentItem(item); });
    FSelStart = FSelEnd = item;
    viewport()->update();
}

bool TkdDBGridBase::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FIndicatorHeader->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        const QPoint pos = mouse->position().toPoint();
        const int along = FColumnar ? pos.y() : pos.x();
        const int record = FIndicatorHeader->logicalIndexAt(along);
        if (record < 0)
            return false;
        if (!FColumnar && HasOption(dgColumnResize)) {
            // Near a border of a record column the header sizes the columns.
            const int start = FIndicatorHeader->sectionViewportPosition(record);
            const int end = start + FIndicatorHeader->sectionSize(record);
            if (along - start <= 3 || end - along <= 3)
                return false;
        }
        Guard([&] {
            TkdAutoCommitScope scope(DataSet());
            if (LinkActive())
                IndicatorPress(record, mouse->button(), mouse->modifiers());
        });
        return true;
    }
    if (AWatched == FTitleHeader->viewport() && AEvent->type() == QEvent::MouseButtonPress) {
        // The title cell under the press: its item takes a title click and a drag, and its
        // expand button expands or folds it.
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        QRect cell;
        FPressTitleItem = TitleItemAt(mouse->position().toPoint(), &cell);
        if (mouse->button() == Qt::LeftButton && ItemExpandable(FPressTitleItem)
            && ExpandButtonRect(cell).contains(mouse->position().toPoint())) {
            const int item = FPressTitleItem;
            FPressTitleItem = -1;
            setFocus();
            Guard([&] { SetItemExpanded(item, !ItemExpanded(item)); });
            return true;
        }
        // Row-wise, a press on the border between two parts inside the title of the value
        // above them sizes nothing: the parts are sized in their own titles.
        const QPoint at = mouse->position().toPoint();
        if (FColumnar && FPressTitleItem >= 0 && cell.isValid()) {
            const int field = FTitleHeader->logicalIndexAt(at.x());
            const int start = field >= 0 ? FTitleHeader->sectionViewportPosition(field) : 0;
            const int end = field >= 0 ? start + FTitleHeader->sectionSize(field) : 0;
            const bool nearBorder = field >= 0 && (at.x() - start <= 3 || end - at.x() <= 3);
            const bool inside = at.x() - cell.left() > 3 && cell.right() - at.x() > 3;
            if (nearBorder && inside && ItemOfField(field) != FPressTitleItem)
                return true;
        }
    }
    if (AWatched == FTitleHeader->viewport() && !FColumnar && TitleColumnSizing(AEvent))
        return true;
    return QTableView::eventFilter(AWatched, AEvent);
}

bool TkdDBGridBase::TitleColumnSizing(QEvent *AEvent)
{
    // The column-wise grid's title column is sized by dragging its right edge (within a few
    // pixels of it), with dgColumnResize; the record columns keep their width. The next
    // layout measures the captions again. The viewport receives every kind of event: only
    // a mouse event is read as one.
    const QEvent::Type type = AEvent->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(AEvent);
    QWidget *view = FTitleHeader->viewport();
    const int x = mouse->position().toPoint().x();
    const bool onEdge = HasOption(dgColumnResize) && x >= view->width() - 4;
    switch (type) {
    case QEvent::MouseButtonPress:
        if (!onEdge || mouse->button() != Qt::LeftButton)
            return false;
        FSizingTitle = true;
        return true;
    case QEvent::MouseMove:
        if (FSizingTitle) {
            FTitleHeader->setFixedWidth(std::max(8, x + (FTitleHeader->width() - view->width())));
            return true;
        }
        if (onEdge)
            view->setCursor(Qt::SplitHCursor);
        else
            view->unsetCursor();
        return false;
    default:
        if (!FSizingTitle)
            return false;
        FSizingTitle = false;
        return true;
    }
}

void TkdDBGridBase::focusInEvent(QFocusEvent *AEvent)
{
    QTableView::focusInEvent(AEvent);
    ApplyItemIme(); // after the view, which switches the input method on for any current cell
    if (HasOption(dgAlwaysShowEditor) && !FEditor)
        QMetaObject::invokeMethod(this, [this] {
            if (hasFocus())
                ShowEditor();
        }, Qt::QueuedConnection);
    viewport()->update();
}

void TkdDBGridBase::inputMethodEvent(QInputMethodEvent *AEvent)
{
    // A composition begun on the grid itself opens the cell editor and goes on there, as a
    // typed character does.
    if (!FEditor && (!AEvent->commitString().isEmpty() || !AEvent->preeditString().isEmpty())) {
        ShowEditor();
        if (FEditor)
            FEditor->Edit()->selectAll();
    }
    if (FEditor && FEditor->Edit()) {
        KdSendToChild(this, FEditor->Edit(), AEvent);
        return;
    }
    AEvent->ignore();
}

void TkdDBGridBase::changeEvent(QEvent *AEvent)
{
    QTableView::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange)
        Relayout();
}

void TkdDBGridBase::FocusChanged(QWidget *AOld, QWidget *ANow)
{
    if (FLeaving)
        return;
    bool wasIn = Within(this, AOld);
    // The menu bar walked with the keys holds the focus only while its menus are open, and a
    // message box only until it is answered; both give it back. Going there is no leave (the
    // record being changed stays as it is, the Edit menu's commands act on it; a refused
    // post's box does not post the record again and show a second box), going on from there
    // elsewhere is.
    auto givesFocusBack = [](QWidget *AWidget) {
        return AWidget && (IsMenuControl(AWidget) || qobject_cast<QMessageBox *>(AWidget->window())
                           || dynamic_cast<TkdCheckMessageDialog *>(AWidget->window()));
    };
    // Between a closed box and the window it returns to, the focus is nowhere for a moment:
    // that is still on the way back.
    if (givesFocusBack(ANow) || (!ANow && FAwayBriefly && givesFocusBack(AOld))) {
        FAwayBriefly = FAwayBriefly || wasIn;
        return;
    }
    if ((!AOld || givesFocusBack(AOld)) && FAwayBriefly)
        wasIn = true;
    FAwayBriefly = false;
    const bool nowIn = Within(this, ANow);
    if (wasIn != nowIn)
        viewport()->update();
    // The focus going nowhere (another window became active) is a leave.
    if (wasIn && !nowIn && !FInCopyOrPaste)
        LeaveGrid();
}

void TkdDBGridBase::NoteLostPost(const db::Error &AError)
{
    db::DataSet *ds = DataSet();
    if (AError.kind == db::Error::Kind::ConnectionLost && ds && ds->isActive()
        && ds->state() != db::DataSet::State::Browse)
        FLostPostShown = true;
}

bool TkdDBGridBase::LeaveGrid()
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive())
        return true;
    const bool changing = ds->state() == db::DataSet::State::Edit || ds->state() == db::DataSet::State::Insert;
    // The record's post already failed with the connection lost, and the user was told: it
    // cannot be posted before the connection is back, and leaving again (the windows
    // closing as the lost connection is logged off) says nothing more. One failure, one box.
    if (changing && FLostPostShown && ds->connection() && !ds->connection()->isConnected())
        return false;
    FLeaving = true;
    bool ok = true;
    try {
        TkdAutoCommitScope scope(ds);
        if (HasOption(dgCancelOnExit) && InsertUnchanged())
            ds->cancel();
        else if (changing)
            ds->post();
    } catch (const db::Error &e) {
        // Always shown: the record stays in edit state in front of the user.
        ok = false;
        NoteLostPost(e);
        ShowError(e.message);
        if (isVisible() && isEnabled())
            setFocus();
    }
    FLeaving = false;
    return ok;
}

// ---- painting of the headers ----------------------------------------------------------------------

void TkdDBGridBase::PaintIndicator(QPainter *APainter, const QRect &ARect, int ARecord) const
{
    APainter->save();
    APainter->fillRect(ARect, FFixedColor);
    APainter->setPen(palette().color(QPalette::Mid));
    APainter->drawLine(ARect.topRight(), ARect.bottomRight());
    APainter->drawLine(ARect.bottomLeft(), ARect.bottomRight());
    db::DataSet *ds = DataSet();
    if (ds && ds->isActive()) {
        const bool current = ARecord == CurrentRecord();
        const bool selected = HasOption(dgMultiSelect) && FBookmarks.Count() > 0 && FBookmarks.Contains(ds->bookmarkAt(ARecord));
        int glyph = -1;
        if (current) {
            switch (ds->state()) {
            case db::DataSet::State::Edit: glyph = 1; break;
            case db::DataSet::State::Insert: glyph = 2; break;
            default: glyph = selected ? 4 : 0; break;
            }
        } else if (selected) {
            glyph = 3;
        }
        if (glyph >= 0) {
            // 6 × 11 glyphs (11 × 6 turned in the column-wise grid), centred in the cell.
            const QPoint c = ARect.center();
            APainter->setRenderHint(QPainter::Antialiasing, false);
            APainter->setPen(Qt::black);
            APainter->setBrush(Qt::black);
            auto pt = [&](int along, int across) {
                return FColumnar ? QPoint(c.x() - 3 + along, c.y() - 5 + across) : QPoint(c.x() - 5 + across, c.y() - 3 + along);
            };
            switch (glyph) {
            case 0: // arrow
            case 4: // arrow of a selected record
                APainter->drawPolygon(QPolygon({pt(1, 1), pt(5, 5), pt(1, 9)}));
                if (glyph == 4)
                    APainter->drawEllipse(QRect(pt(-2, 4), QSize(2, 2)));
                break;
            case 1: // editing: an I-beam
                APainter->drawLine(pt(3, 0), pt(3, 10));
                APainter->drawLine(pt(1, 0), pt(5, 0));
                APainter->drawLine(pt(1, 10), pt(5, 10));
                break;
            case 2: // inserting: an asterisk
                APainter->drawLine(pt(3, 2), pt(3, 8));
                APainter->drawLine(pt(0, 5), pt(6, 5));
                APainter->drawLine(pt(1, 3), pt(5, 7));
                APainter->drawLine(pt(5, 3), pt(1, 7));
                break;
            case 3: // selected: a dot
                APainter->drawEllipse(QRect(pt(2, 4), QSize(3, 3)));
                break;
            }
        }
    }
    APainter->restore();
}

QRect TkdDBGridBase::TitleCellRect(int AItem, int ALevel, bool AToEnd) const
{
    // Along the items: the sections of the shown items the item spans; across: its title
    // line, or from there to the last one.
    if (AItem < 0 || std::size_t(AItem) >= FItemSpan.size() || FItemSpan[std::size_t(AItem)].first < 0)
        return QRect();
    const int first = ItemFieldIndex(FItemSpan[std::size_t(AItem)].first);
    const int last = ItemFieldIndex(FItemSpan[std::size_t(AItem)].second);
    if (first < 0 || last < 0)
        return QRect();
    const int a0 = FTitleHeader->sectionViewportPosition(first);
    const int a1 = FTitleHeader->sectionViewportPosition(last) + FTitleHeader->sectionSize(last);
    const int across = FColumnar ? FTitleHeader->viewport()->height() : FTitleHeader->viewport()->width();
    const int c0 = LevelStart(ALevel);
    const bool toEnd = AToEnd || ALevel + 1 >= FTitleOffset || std::size_t(ALevel) >= FLevelExtent.size();
    const int c1 = toEnd ? across : c0 + FLevelExtent[std::size_t(ALevel)];
    QRect r = FColumnar ? QRect(QPoint(a0, c0), QPoint(a1 - 1, c1 - 1)) : QRect(QPoint(c0, a0), QPoint(c1 - 1, a1 - 1));
    // Only the part in view: the caption and the expand button stay visible when the span
    // runs out of view.
    return r.intersected(FTitleHeader->viewport()->rect());
}

int TkdDBGridBase::TitleItemAt(const QPoint &APos, QRect *ACell) const
{
    const int field = FTitleHeader->logicalIndexAt(FColumnar ? APos.x() : APos.y());
    int item = ItemOfField(field);
    if (item < 0 || std::size_t(item) >= FItemDepth.size())
        return -1;
    const int across = FColumnar ? APos.y() : APos.x();
    int level = 0;
    while (level + 1 < FTitleOffset && across >= LevelStart(level + 1))
        ++level;
    // Above an item's own title line lie the titles of the items it is a part of.
    while (FItemDepth[std::size_t(item)] > level && FItemParent[std::size_t(item)] >= 0)
        item = FItemParent[std::size_t(item)];
    if (ACell)
        *ACell = TitleCellRect(item, FItemDepth[std::size_t(item)], !ItemExpanded(item));
    return item;
}

QRect TkdDBGridBase::ExpandButtonRect(const QRect &ACell) const
{
    // Row-wise at the right end of the title, column-wise across its bottom, when the title
    // is larger than the button.
    const int extent = ArrowExtent();
    if (FColumnar)
        return ACell.width() > extent ? QRect(ACell.right() - extent + 1, ACell.top(), extent, ACell.height()) : QRect();
    return ACell.height() > extent ? QRect(ACell.left(), ACell.bottom() - extent + 1, ACell.width(), extent) : QRect();
}

void TkdDBGridBase::PaintTitleCell(QPainter *APainter, const QRect &ACell, int AItem) const
{
    APainter->save();
    APainter->setClipRect(ACell);
    APainter->fillRect(ACell, ItemTitleColor(AItem));
    APainter->setPen(palette().color(QPalette::Mid));
    APainter->drawLine(ACell.topRight(), ACell.bottomRight());
    APainter->drawLine(ACell.bottomLeft(), ACell.bottomRight());
    QRect textRect = ACell.adjusted(2, 0, -2, 0);
    if (ItemExpandable(AItem)) {
        const QRect button = ExpandButtonRect(ACell);
        if (button.isValid()) {
            // The flat scroll-arrow button: it points the way the parts come out to expand
            // (right, down), back to fold.
            QStyleOptionButton option;
            option.initFrom(this);
            option.rect = button.adjusted(1, 1, -1, -1);
            option.state = QStyle::State_Enabled | QStyle::State_Raised;
            style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, APainter, this);
            const bool expanded = ItemExpanded(AItem);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            QStyle::PrimitiveElement arrow;
            if (FColumnar)
                arrow = expanded != rtl ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight;
            else
                arrow = expanded ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown;
            option.rect = button.adjusted(3, 3, -3, -3);
            option.palette.setColor(QPalette::ButtonText, palette().color(QPalette::ButtonText));
            style()->drawPrimitive(arrow, &option, APainter, this);
            if (FColumnar)
                textRect.setRight(button.left() - 2);
            else
                textRect.setBottom(button.top() - 1);
        }
    }
    const QFont font = ItemTitleFont(AItem);
    APainter->setFont(font);
    APainter->setPen(palette().color(QPalette::ButtonText));
    const QString text = QFontMetrics(font).elidedText(ItemCaption(AItem), Qt::ElideRight, std::max(0, textRect.width()));
    const int vertical = FColumnar || ItemExpanded(AItem) || !ItemExpandable(AItem) ? Qt::AlignVCenter : Qt::AlignTop;
    APainter->drawText(textRect, int(ToQt(ItemTitleAlignment(AItem)) | vertical | Qt::TextSingleLine), text);
    APainter->restore();
}

void TkdDBGridBase::PaintTitle(QPainter *APainter, const QRect &ARect, int AField) const
{
    const int item = ItemOfField(AField);
    if (item < 0 || std::size_t(item) >= FItemDepth.size()) {
        APainter->save();
        APainter->fillRect(ARect, FFixedColor);
        APainter->restore();
        return;
    }
    // From the top title line down: the titles of the items this one is a part of, each
    // across all their shown parts, then its own title through the remaining lines.
    std::vector<int> chain;
    for (int a = item; a >= 0; a = FItemParent[std::size_t(a)])
        chain.push_back(a);
    std::reverse(chain.begin(), chain.end());
    for (std::size_t level = 0; level < chain.size(); ++level) {
        const int owner = chain[level];
        const bool own = owner == item;
        QRect cell = TitleCellRect(owner, int(level), own);
        if (own) {
            // The section itself (the rectangle Qt asks for) along, the remaining lines across.
            cell = FColumnar ? QRect(ARect.left(), cell.top(), ARect.width(), ARect.bottom() - cell.top() + 1)
                             : QRect(cell.left(), ARect.top(), ARect.right() - cell.left() + 1, ARect.height());
        }
        if (cell.isValid())
            PaintTitleCell(APainter, cell, owner);
    }
}

// ---- popup grid ------------------------------------------------------------------------------

QList<TkdDBGridBase *> TkdDBGridBase::PopupGrids() const
{
    QList<TkdDBGridBase *> out;
    for (const QPointer<QWidget> &form : FPopupForms)
        if (form)
            if (auto *grid = form->findChild<TkdDBGridBase *>())
                out.append(grid);
    return out;
}

void TkdDBGridBase::ClosePopupEditors()
{
    for (const QPointer<QWidget> &form : FPopupForms)
        if (form)
            form->deleteLater();
    FPopupForms.clear();
}

void TkdDBGridBase::ShowPopupEditor(int AItem, int AX, int AY)
{
    db::Field *field = AItem >= 0 && AItem < ItemCount() ? ItemField(AItem) : nullptr;
    if (!field || !field->holdsRecords())
        return;
    // A popup grid already showing that field comes to the front.
    for (TkdDBGridBase *grid : PopupGrids())
        if (db::DataSet *ds = grid->DataSet())
            if (ds->nestedSource() == field && grid->isEnabled()) {
                grid->window()->show();
                grid->window()->raise();
                grid->window()->activateWindow();
                grid->setFocus();
                return;
            }
    auto *form = new QWidget(this, Qt::Tool);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setObjectName(QStringLiteral("frmPopupGrid"));
    form->setWindowTitle(field->fullName());
    form->setLayoutDirection(layoutDirection());
    try {
        auto *records = new db::DataSet(form);
        records->openNested(*field);
        auto *model = new TkdDataSetModel(records, form);
        TkdDBGridBase *child = MakePopupGrid(form);
        child->FIsPopup = true;
        auto *layout = new QVBoxLayout(form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
        child->SetColor(FColor);
        child->SetFixedColor(FFixedColor);
        child->setFont(font());
        child->SetTitleFont(FTitleFont);
        child->SetImeMode(FImeMode);
        child->SetImeName(FImeName);
        child->SetReadOnly(FReadOnly);
        child->SetDefaultColWidth(FDefaultColWidth);
        child->setEnabled(isEnabled());
        child->setCursor(cursor());
        child->SetOptions(FOptions);
        child->setContextMenuPolicy(contextMenuPolicy());
        child->SetDataSource(model);
        if (child->ItemCount() > 0)
            child->SetItemExpanded(0, true);
        // At the current cell (or the point given), this grid's size; the width fits the
        // columns when they take less than half the screen, else a quarter of the screen;
        // the height a quarter of the screen.
        QPoint at;
        const int item = SelectedIndex();
        const QRect cell = CurrentRecord() >= 0 && item >= 0
                               ? (FColumnar ? GetCellRect(item + 1, CurrentRecord() + FTitleOffset)
                                            : GetCellRect(CurrentRecord() + FTitleOffset, item + 1))
                               : QRect();
        at = mapToGlobal(cell.isValid() ? cell.topLeft() : QPoint(0, 0));
        if (AX != INT_MIN)
            at.setX(AX);
        if (AY != INT_MIN)
            at.setY(AY);
        // The screen that holds the cell, not the one of the grid's window.
        QScreen *holder = QGuiApplication::screenAt(at);
        if (!holder)
            holder = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect screen = holder->availableGeometry();
        form->resize(size());
        const int columns = child->IsColumnar()
                                ? child->horizontalHeader()->length() + (child->verticalHeader()->isVisible() ? child->verticalHeader()->width() : 0)
                                      + 2 * child->frameWidth()
                                : child->verticalHeader()->width() + child->horizontalHeader()->length() + 2 * child->frameWidth();
        const int width = columns > 0 && columns < screen.width() / 2 ? columns + child->verticalScrollBar()->sizeHint().width()
                                                                       : screen.width() / 4;
        form->resize(width, screen.height() / 4);
        form->move(PopupPlace(screen, at, form->size()));
        form->show();
        // The frame the window manager adds stays inside the screen too, also when it
        // arrives after show() has returned.
        KeepFrameInsideWhenFramed(form, screen);
        child->setFocus();
        FPopupForms.append(form);
        // A value the popup writes shows at once in an open cell editor of that value.
        const QPointer<db::DataSet> recordsOf(records);
        connect(records, &db::DataSet::dataChanged, this, [this, recordsOf] {
            if (!FEditor || !recordsOf || !recordsOf->nestedSource())
                return;
            const int edited = FEditor->EditCol();
            if (edited < 0 || edited >= ItemCount() || ItemField(edited) != recordsOf->nestedSource()
                || FEditor->EditRow() != CurrentRecord())
                return;
            if (FEditor->Text() != HostCellText(FEditor))
                LoadEditorText(FEditor);
        });
    } catch (...) {
        delete form;
        throw;
    }
}

QPoint TkdDBGridBase::PopupPlace(const QRect &AScreen, const QPoint &AAt, const QSize &ASize)
{
    // Moved left (up) by as much as it would stick out on the right (bottom), never past the
    // left (top) edge: a popup larger than the screen keeps its start in view.
    const int x = std::max(AScreen.left(), std::min(AAt.x(), AScreen.right() + 1 - ASize.width()));
    const int y = std::max(AScreen.top(), std::min(AAt.y(), AScreen.bottom() + 1 - ASize.height()));
    return QPoint(x, y);
}

void TkdDBGridBase::ShowFetchFailure(const QString &AMessage)
{
    // Shown once, after the scroll that ran into it (and any work around it) has finished.
    RunAfterWork(this, [AMessage] {
        ShowError(QStringLiteral("残りの行を読み込めませんでした。表示中の行はそのまま残ります。\n%1").arg(AMessage));
    });
}

// ---- edit commands ---------------------------------------------------------------------------------

QString TkdDBGridBase::SelectionText()
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive())
        return QString();
    if (FBookmarks.Count() == 0) {
        const int item = SelectedIndex();
        const int field = item >= 0 ? ItemFieldIndex(item) : -1;
        return field >= 0 && CurrentRecord() >= 0 ? FModel->EditText(CurrentRecord(), field) : QString();
    }
    // The highlighted items in display order: every shown item, or the item range. A part of
    // an array or composite value goes as the whole value, once, as the value is copied
    // without its parts shown.
    std::vector<int> fields;
    const int lo = std::min(FSelStart, FSelEnd), hi = std::max(FSelStart, FSelEnd);
    for (int i = 0; i < ItemCount(); ++i) {
        if (!ItemShowing(i) || ItemFieldIndex(i) < 0)
            continue;
        if (FWholeSelected || (i >= lo && i <= hi))
            fields.push_back(ItemFieldIndex(i));
    }
    fields = TopLevelFields(fields);
    const bool many = FBookmarks.Count() > 1;
    QString out;
    TkdLoopScope loop;
    const int total = FBookmarks.Count();
    int done = 0;
    for (const db::DataSet::Bookmark &mark : FBookmarks.List()) {
        if ((++done % 1000) == 0 && loop.Step(done, total))
            throw EAbort();
        const int row = [&] {
            for (int guess : {mark.hint}) // the row the bookmark was taken at, usually still right
                if (guess >= 0 && guess < ds->fetchedCount() && ds->bookmarkAt(guess).id == mark.id)
                    return guess;
            ds->disableControls();
            const db::DataSet::Bookmark keep = ds->bookmark();
            ds->gotoBookmark(mark);
            const int r = ds->recNo() - 1;
            ds->gotoBookmark(keep);
            ds->enableControls();
            return r;
        }();
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k > 0)
                out += QLatin1Char('\t');
            out += KdClipboardValue(FModel->EditText(row, fields[k]), FModel->IsNull(row, fields[k]));
        }
        if (many)
            out += QStringLiteral("\r\n");
    }
    return out;
}

std::vector<int> TkdDBGridBase::TopLevelFields(const std::vector<int> &AFields) const
{
    db::DataSet *ds = DataSet();
    std::vector<int> out;
    for (int f : AFields) {
        const int top = ds && f < ds->allFieldCount() ? ds->field(f).topField().index() : f;
        if (std::find(out.begin(), out.end(), top) == out.end())
            out.push_back(top);
    }
    return out;
}

bool TkdDBGridBase::EditCommand(TEditCommand ACommand, QWidget *AFocused)
{
    // The cell editor has the focus when the focused widget lies inside it.
    const bool inEditor = FEditor && AFocused && (AFocused == FEditor || FEditor->isAncestorOf(AFocused));
    switch (ACommand) {
    case TEditCommand::Copy:
        // Selected records go as records, also from the cell editor; otherwise the editor
        // copies its own selected text, and the grid without one the current value.
        if (inEditor && FBookmarks.Count() == 0)
            return false;
        copy();
        return true;
    case TEditCommand::Paste:
        // Text with TABs or line breaks becomes records, never the text of one cell.
        if (inEditor)
            FEditor->Paste();
        else
            paste();
        return true;
    case TEditCommand::Cut:
        if (!inEditor)
            return false;
        FEditor->Cut();
        return true;
    case TEditCommand::Clear:
        // Selected records are deleted after the question; otherwise the editor's text.
        if (FBookmarks.Count() > 0 || !inEditor) {
            clear();
            return true;
        }
        FEditor->Clear();
        return true;
    case TEditCommand::SelectAll:
        selectAll();
        return true;
    case TEditCommand::Undo:
    case TEditCommand::Redo:
    case TEditCommand::Rename:
        return false;
    }
    return false;
}

void TkdDBGridBase::copy()
{
    FInCopyOrPaste = true;
    Guard([&] {
        TkdWaitCursor wait;
        try {
            const QString text = SelectionText();
            QGuiApplication::clipboard()->setText(text);
        } catch (const EAbort &) {
            // Esc: the clipboard keeps what it held
        }
    });
    FInCopyOrPaste = false;
}

void TkdDBGridBase::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n'))) {
        PasteRecords(text);
        return;
    }
    ShowEditor();
    if (FEditor && !FEditor->Edit()->isReadOnly()) {
        FEditor->Edit()->paste();
        HostStoreEditText(FEditor, FEditor->Text());
    }
}

void TkdDBGridBase::clear()
{
    if (FBookmarks.Count() == 0) {
        if (FEditor)
            FEditor->Clear();
        return;
    }
    FInCopyOrPaste = true;
    Guard([&] {
        db::DataSet *ds = DataSet();
        TkdAutoCommitScope scope(ds);
        if (FReadOnly || !CanModifyData() || !ConfirmDelete())
            return;
        DeleteRecords();
    });
    FInCopyOrPaste = false;
}

bool TkdDBGridBase::PasteRecords(const QString &AText)
{
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive() || FReadOnly || !CanModifyData())
        return false; // a read-only result takes no records
    int unread = 0;
    const QList<TClipRecord> records = KdParseClipboardRecords(AText, &unread);
    if (unread > 0) {
        // Nothing is stored rather than lines cut where the text does not say.
        ShowError(QStringLiteral("貼り付ける文字列の %1 行目は、引用符 (\") で始まる値が値の終わりで閉じられていないため、"
                                 "行の区切りを読み取れませんでした。貼り付けは行いませんでした。")
                      .arg(unread));
        return false;
    }
    if (records.isEmpty())
        return false;
    // The shown items in display order receive the values of a line (the whole value of an
    // array or composite whose parts are shown, as the copy gives it).
    std::vector<int> fields;
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemShowing(i) && ItemFieldIndex(i) >= 0)
            fields.push_back(ItemFieldIndex(i));
    fields = TopLevelFields(fields);
    FInCopyOrPaste = true;
    HideEditor();
    bool ok = false;
    Guard([&] {
        TkdAutoCommitScope scope(ds);
        TkdWaitCursor wait;
        db::Connection *conn = ds->connection();
        // A new record nobody typed into ("+", Insert) is taken back: the pasted lines take
        // its place. Posting it stored a row of NULLs (or defaults) beside them.
        if (ds->state() == db::DataSet::State::Insert && !ds->anyFieldChanged())
            ds->cancel();
        else if (ds->state() != db::DataSet::State::Browse)
            ds->post();
        // One transaction for all lines: a savepoint inside an open block. Without
        // auto-commit the block stays open for the user's commit.
        if (!conn->inTransaction() && !conn->autoCommit())
            conn->execute(QStringLiteral("BEGIN"));
        conn->startTransaction();
        std::vector<db::DataSet::Bookmark> posted;
        int line = 0;
        bool cancelled = false;
        QString failure;
        TkdLoopScope loop;
        ds->disableControls();
        try {
            // The lines go to the server in their order (keys the server assigns follow it), each
            // inserted before the record that was current, after the lines before it; into an
            // empty result each one after the one before.
            const bool empty = ds->fetchedCount() == 0;
            for (int i = 0; i < int(records.size()); ++i) {
                line = i + 1;
                if (loop.Step(i + 1, int(records.size()))) {
                    cancelled = true;
                    break;
                }
                if (i > 0 && empty)
                    ds->append();
                else
                    ds->insert();
                const TClipRecord &values = records[i];
                for (int k = 0; k < values.size() && std::size_t(k) < fields.size(); ++k) {
                    db::Field &f = ds->field(fields[std::size_t(k)]);
                    // A generated column, or an identity column GENERATED ALWAYS, is left out of
                    // the insert: the server computes or assigns it.
                    if (f.readOnly())
                        continue;
                    // A value the copy wrote as NULL (nothing between the TABs) goes back as
                    // NULL, "" as the empty text.
                    if (values[k].IsNull())
                        f.clear();
                    else
                        f.setText(values[k].Text);
                }
                ds->post();
                posted.push_back(ds->bookmark());
                if (!empty)
                    ds->next(); // the record the lines go before
            }
            if (!cancelled)
                conn->commit();
        } catch (const db::Error &e) {
            failure = e.message;
        }
        if (cancelled || !failure.isEmpty()) {
            if (ds->state() != db::DataSet::State::Browse)
                ds->cancel();
            try {
                conn->rollback();
            } catch (const db::Error &) {
                // the block is gone already (a failed COMMIT)
            }
            for (const db::DataSet::Bookmark &mark : posted)
                if (ds->bookmarkValid(mark)) {
                    ds->gotoBookmark(mark);
                    ds->dropRecord();
                }
        }
        ds->enableControls();
        FEditModified = false;
        SyncCurrent();
        if (!failure.isEmpty()) {
            ShowError(QStringLiteral("%1 行目を貼り付けできませんでした。貼り付けはすべて取り消しました。\n%2").arg(line).arg(failure));
            return;
        }
        ok = !cancelled;
    });
    FInCopyOrPaste = false;
    return ok;
}

void TkdDBGridBase::selectAll()
{
    if (FEditor && !FEditor->WholeTextSelected()) {
        FEditor->Edit()->selectAll();
        return;
    }
    db::DataSet *ds = DataSet();
    if (!ds || !ds->isActive())
        return;
    FInCopyOrPaste = true;
    Guard([&] {
        if (!KdFetchRest(ds, FModel))
            return; // Esc: nothing selected
        std::vector<db::DataSet::Bookmark> marks;
        marks.reserve(std::size_t(ds->fetchedCount()));
        for (int r = 0; r < ds->fetchedCount(); ++r)
            marks.push_back(ds->bookmarkAt(r));
        FBookmarks.SetList(std::move(marks));
        FSelStart = 0;
        FSelEnd = std::max(0, ItemCount() - 1);
        viewport()->update();
    });
    FInCopyOrPaste = false;
}

// ---- reading the rest of a result ------------------------------------------------------------

namespace {
// Rows read before the views are told of them while the rest of a result is read.
constexpr int kAnnouncedRows = 131072;
} // namespace

bool KdFetchRest(db::DataSet *ADataSet, TkdDataSetModel *AModel, TkdLoopScope &ALoop)
{
    bool whole = true;
    {
        // The views learn the rows in large steps (each costs the views about as much as
        // the rows it announces, a million at once about 20 ms), not at every block, where
        // every view would lay itself out again at every step.
        struct TQuiet {
            db::DataSet *D;
            ~TQuiet() { D->enableControls(); }
        } quiet{ADataSet};
        ADataSet->disableControls();
        while (!ADataSet->fetchedAll()) {
            if (ALoop.Step(ADataSet->fetchedCount(), 0)) {
                whole = false;
                break;
            }
            ADataSet->fetchMore();
            if (AModel && ADataSet->fetchedCount() - AModel->rowCount() >= kAnnouncedRows)
                AModel->SyncRowCount();
        }
    }
    if (AModel)
        AModel->SyncRowCount();
    return whole;
}

bool KdFetchRest(db::DataSet *ADataSet, TkdDataSetModel *AModel)
{
    if (ADataSet->fetchedAll())
        return true;
    TkdWaitCursor wait;
    TkdLoopScope loop;
    // The read's own last word stays in the status bar: how many rows it read, or that it
    // was stopped (Esc between two blocks, or while the server was slow to send one).
    const auto stopped = [&] {
        return QStringLiteral("行の読み込みを中止しました。%1 行を表示しています。").arg(ADataSet->fetchedCount());
    };
    bool whole = false;
    try {
        whole = KdFetchRest(ADataSet, AModel, loop);
    } catch (const db::Error &e) {
        if (e.kind == db::Error::Kind::Cancelled)
            loop.SetEndText(stopped());
        throw;
    }
    loop.SetEndText(whole ? QStringLiteral("%1 行を読み込みました。").arg(ADataSet->fetchedCount()) : stopped());
    return whole;
}

bool KdMoveToLast(db::DataSet *ADataSet, TkdDataSetModel *AModel)
{
    if (ADataSet->state() == db::DataSet::State::Edit || ADataSet->state() == db::DataSet::State::Insert)
        ADataSet->post();
    if (!KdFetchRest(ADataSet, AModel))
        return false;
    ADataSet->last();
    return true;
}

// ============================================================================ the two grids

template <bool Columnar>
TkdDBGridT<Columnar>::TkdDBGridT(QWidget *AParent) : TkdDBGridBase(Columnar, AParent), FItems(this)
{
}

template <bool Columnar>
void TkdDBGridT<Columnar>::SyncItemsWithFields()
{
    // Items the grid made give way to items added explicitly after them.
    bool seenUnstored = false, mixed = false;
    for (int i = 0; i < FItems.Count(); ++i) {
        if (!FItems[i]->Stored())
            seenUnstored = true;
        else if (seenUnstored)
            mixed = true;
    }
    if (mixed)
        for (int i = FItems.Count() - 1; i >= 0; --i)
            if (!FItems[i]->Stored())
                FItems.Delete(i);
    if (FItems.State() == csCustomized)
        return;
    db::DataSet *ds = DataSet();
    // The visible fields, each object field followed at once by its parts.
    std::vector<int> fields;
    std::function<void(db::Field &)> add = [&](db::Field &field) {
        if (!field.visible())
            return;
        fields.push_back(field.index());
        for (int c = 0; c < field.childCount(); ++c)
            add(field.child(c));
    };
    if (ds && ds->isActive())
        for (int i = 0; i < ds->fieldCount(); ++i)
            add(ds->field(i));
    // Keep the grid's items (their order, widths, visibility and expansion as the user left
    // them) while they still bind the same fields; parts of longer arrays read later get new
    // items after the items of the parts before them.
    std::vector<int> bound;
    bool valid = true;
    for (int i = 0; valid && i < FItems.Count(); ++i) {
        const int f = FItems[i]->FieldIndex();
        valid = f >= 0 && ds && FItems[i]->FieldName() == ds->field(f).fullName();
        bound.push_back(f);
    }
    std::vector<int> sortedBound = bound, sortedFields = fields;
    std::sort(sortedBound.begin(), sortedBound.end());
    std::sort(sortedFields.begin(), sortedFields.end());
    if (valid && sortedBound == sortedFields)
        return;
    if (valid && !bound.empty()
        && std::includes(sortedFields.begin(), sortedFields.end(), sortedBound.begin(), sortedBound.end())) {
        FItems.BeginUpdate();
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (std::binary_search(sortedBound.begin(), sortedBound.end(), fields[k]))
                continue;
            // After the item of the field before it in field order.
            int at = 0;
            if (k > 0)
                for (int i = 0; i < FItems.Count(); ++i)
                    if (FItems[i]->FieldIndex() == fields[k - 1])
                        at = i + 1;
            FItems.AddUnstored()->BindFieldIndex(fields[k]);
            FItems.Move(FItems.Count() - 1, at);
        }
        FItems.EndUpdate();
        return;
    }
    FItems.BeginUpdate();
    FItems.Clear();
    for (int f : fields)
        FItems.AddUnstored()->BindFieldIndex(f);
    FItems.EndUpdate();
}

template <bool Columnar>
void TkdDBGridT<Columnar>::MoveItem(int AFrom, int ATo)
{
    // An item moves with its parts, and a part stays among the parts of the same value: a
    // drag from the title of an object field above its parts moves that field; the drop lands
    // before the sibling under it, or after that sibling's parts when moving on.
    const std::vector<int> parents = FItems.ParentIndexes();
    const int n = FItems.Count();
    auto within = [&](int AItem, int AAncestor) {
        for (int a = AItem; a >= 0; a = parents[std::size_t(a)])
            if (a == AAncestor)
                return true;
        return false;
    };
    auto blockEnd = [&](int AItem) {
        int end = AItem + 1;
        while (end < n && within(end, AItem))
            ++end;
        return end;
    };
    TItem *current = FCurrentItem >= 0 && FCurrentItem < n ? FItems[FCurrentItem] : nullptr;
    int moved = AFrom;
    if (FPressTitleItem >= 0 && FPressTitleItem < n && within(AFrom, FPressTitleItem))
        moved = FPressTitleItem;
    const int parent = parents[std::size_t(moved)];
    std::vector<int> siblings;
    for (int i = 0; i < n; ++i)
        if (parents[std::size_t(i)] == parent)
            siblings.push_back(i);
    const int target = std::clamp(ATo, 0, n - 1);
    int onto = -1;
    for (int sib : siblings)
        if (target >= sib && target < blockEnd(sib))
            onto = sib;
    if (onto < 0)
        onto = target < siblings.front() ? siblings.front() : siblings.back();
    if (onto != moved) {
        const int count = blockEnd(moved) - moved;
        ++FLayoutLock;
        FItems.MoveBlock(moved, count, onto > moved ? blockEnd(onto) : onto);
        --FLayoutLock;
    }
    FPressTitleItem = -1;
    if (current)
        FCurrentItem = FItems.IndexOf(current);
    Relayout();
    if (OnItemMoved)
        OnItemMoved(AFrom, ATo);
}

template <bool Columnar>
TkdDBGridBase *TkdDBGridT<Columnar>::MakePopupGrid(QWidget *AParent) const
{
    if constexpr (Columnar)
        return new TkdDBGridV(AParent);
    else
        return new TkdDBGridH(AParent);
}

template <bool Columnar>
void TkdDBGridT<Columnar>::ItemWidthChanged(int AItem, int AWidth)
{
    if constexpr (Columnar) {
        ++FLayoutLock;
        FItems[AItem]->SetWidth(AWidth);
        --FLayoutLock;
    }
}

template <bool Columnar>
void TkdDBGridT<Columnar>::FireTitleClick(int AItem)
{
    if (OnTitleClick)
        OnTitleClick(FItems[AItem]);
}

template <bool Columnar>
void TkdDBGridT<Columnar>::FireCellClick(int AItem)
{
    if (OnCellClick)
        OnCellClick(FItems[AItem]);
}

template <bool Columnar>
void TkdDBGridT<Columnar>::FireDrawCell(QPainter *APainter, const QRect &ARect, int AItem, const TGridDrawState &AState)
{
    if (OnDrawCell)
        OnDrawCell(APainter, ARect, AItem, FItems[AItem], AState);
}

template <bool Columnar>
void TkdDBGridT<Columnar>::DefaultDrawItemCell(QPainter *APainter, const QRect &ARect, TItem *AItem,
                                               const TGridDrawState &AState) const
{
    db::Field *field = AItem ? AItem->Field() : nullptr;
    WriteCellText(APainter, ARect, 2, CellDisplayText(AState.Record, field), AItem ? AItem->Alignment() : TAlignment::Left);
}

template class TkdDBGridT<true>;
template class TkdDBGridT<false>;

TkdDBGridV::TkdDBGridV(QWidget *AParent) : TkdDBGridT<true>(AParent)
{
    setObjectName(QStringLiteral("TkdDBGridV"));
}

TkdDBGridH::TkdDBGridH(QWidget *AParent) : TkdDBGridT<false>(AParent)
{
    setObjectName(QStringLiteral("TkdDBGridH"));
}

void TkdDBGridH::SetDefaultColWidth(int AValue)
{
    if (AValue <= 0)
        return;
    FDefaultColWidth = AValue;
    ++FLayoutLock;
    FIndicatorHeader->setDefaultSectionSize(AValue);
    --FLayoutLock;
    HideEditor();
    Relayout();
}

int TkdDBGridH::GetColWidth(int AIndex) const
{
    if (AIndex == 0)
        return FTitleHeader->isVisible() ? FTitleHeader->width() : 0;
    return columnWidth(AIndex - 1);
}

// ============================================================================ shared settings

void KdInstallDBGridSettings()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    AddSharedSettingsBranch([](QWidget *AControl) {
        auto *grid = qobject_cast<TkdDBGridBase *>(AControl);
        if (!grid)
            return false;
        InstallFontSubstitutions();
        const TkdOption &option = TkdOption::Global();
        QFont font(option.DataFontName, option.DataFontSize > 0 ? option.DataFontSize : 10);
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
        grid->setFont(font);
        grid->SetTitleFont(font);
        if (auto *h = qobject_cast<TkdDBGridH *>(grid)) {
            const int chars = option.DataColWidthH > 0 ? option.DataColWidthH : 20;
            h->SetDefaultColWidth(QFontMetrics(font).horizontalAdvance(QString(chars, QLatin1Char('A'))));
        }
        return true;
    });
}

/*
 * Keeps the columns or rows of a data-bound grid as lists of items, each tied to a field and
 * owning a title. Many settings have a bit in the item's FAssignedValues; while it is clear, the
 * getter answers a default taken from the grid or the field. Setters report through Changed to the
 * collection, which tells the grid at once or at the outermost EndUpdate. Stored items bind by
 * field name; grid-made ones bind by position and pass some settings on to the field. Layouts are
 * saved as JSON and loaded through a scratch collection that Assign then copies.
 */
#include "controls/kddbcolumns.h"
#include "platform/file_write.h"
#include "platform/file_error.h"

#include "platform/db/dbdataset.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPalette>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <unordered_map>

namespace {

// These names go into saved layouts. AlignmentFromName must know the same spellings, or a saved
// alignment comes back as Left.
QString AlignmentName(TAlignment AValue)
{
    switch (AValue) {
    case TAlignment::Right: return QStringLiteral("taRightJustify");
    case TAlignment::Center: return QStringLiteral("taCenter");
    default: return QStringLiteral("taLeftJustify");
    }
}

TAlignment AlignmentFromName(const QString &AName)
{
    // The compare is exact, and an unknown or empty text gives Left.
    if (AName == QLatin1String("taRightJustify"))
        return TAlignment::Right;
    if (AName == QLatin1String("taCenter"))
        return TAlignment::Center;
    return TAlignment::Left;
}

QString ColorText(const QColor &AColor)
{
    // HexArgb keeps the alpha value: opaque red becomes "#ffff0000", a form QColor reads back from
    // text in Load.
    return AColor.name(QColor::HexArgb);
}

// The colour of an item that has no grid to ask.
QColor WindowColor()
{
    return QGuiApplication::palette().color(QPalette::Base);
}

QColor ButtonFaceColor()
{
    return QGuiApplication::palette().color(QPalette::Button);
}

} // namespace

// ============================================================================ title

template <bool Columnar>
void TGridTitleT<Columnar>::Assign(const TGridTitleT &ASource)
{
    // Only what the source had set itself is copied. Settings made here earlier are not cleared,
    // so the item's Assign restores the defaults first.
    if (ASource.FItem->IsAssigned(cvTitleAlignment))
        SetAlignment(ASource.Alignment());
    if (ASource.FItem->IsAssigned(cvTitleColor))
        SetColor(ASource.Color());
    if (ASource.FItem->IsAssigned(cvTitleCaption))
        SetCaption(ASource.Caption());
    if (ASource.FItem->IsAssigned(cvTitleFont))
        SetFont(ASource.Font());
}

// The bits of the title's settings lie in the item, not in the title. FAlignment means something
// only while its bit is set.
template <bool Columnar>
TAlignment TGridTitleT<Columnar>::Alignment() const
{
    return FItem->IsAssigned(cvTitleAlignment) ? FAlignment : DefaultAlignment();
}

template <bool Columnar>
void TGridTitleT<Columnar>::SetAlignment(TAlignment AValue)
{
    // Equal values are skipped only once assigned: a first call with the default value still sets
    // the bit, and from then on the title no longer follows the default.
    if (FItem->IsAssigned(cvTitleAlignment) && AValue == FAlignment)
        return;
    FAlignment = AValue;
    FItem->FAssignedValues |= cvBit(cvTitleAlignment);
    FItem->Changed();
}

// Asked anew on each call, so a title without a caption of its own follows a change of the field's
// display name.
template <bool Columnar>
QString TGridTitleT<Columnar>::DefaultCaption() const
{
    if (db::Field *field = FItem->Field())
        return field->displayName();
    return FItem->FieldName();
}

template <bool Columnar>
QString TGridTitleT<Columnar>::Caption() const
{
    return FItem->IsAssigned(cvTitleCaption) ? FCaption : DefaultCaption();
}

template <bool Columnar>
void TGridTitleT<Columnar>::SetCaption(const QString &AValue)
{
    // An item the grid made writes its caption through to the field's display label.
    if (!FItem->Stored()) {
        TkdGridItemHost *grid = FItem->Grid();
        if (grid && grid->HostLinkActive()) {
            if (db::Field *field = FItem->Field()) {
                field->setDisplayName(AValue);
                FItem->Changed();
            }
        }
        // For a grid-made item the caption bit is never set here; without an active link or a
        // field the text is dropped.
        return;
    }
    if (FItem->IsAssigned(cvTitleCaption) && AValue == FCaption)
        return;
    FCaption = AValue;
    FItem->FAssignedValues |= cvBit(cvTitleCaption);
    FItem->Changed();
}

template <bool Columnar>
QColor TGridTitleT<Columnar>::DefaultColor() const
{
    TkdGridItemHost *grid = FItem->Grid();
    return grid ? grid->HostFixedColor() : ButtonFaceColor();
}

template <bool Columnar>
QColor TGridTitleT<Columnar>::Color() const
{
    return FItem->IsAssigned(cvTitleColor) ? FColor : DefaultColor();
}

template <bool Columnar>
void TGridTitleT<Columnar>::SetColor(const QColor &AValue)
{
    if (FItem->IsAssigned(cvTitleColor) && AValue == FColor)
        return;
    FColor = AValue;
    FItem->FAssignedValues |= cvBit(cvTitleColor);
    FItem->Changed();
}

// Without a grid the title borrows the item's font, which may itself be a default.
template <bool Columnar>
QFont TGridTitleT<Columnar>::DefaultFont() const
{
    TkdGridItemHost *grid = FItem->Grid();
    return grid ? grid->HostTitleFont() : FItem->Font();
}

template <bool Columnar>
QFont TGridTitleT<Columnar>::Font() const
{
    return FItem->IsAssigned(cvTitleFont) ? FFont : DefaultFont();
}

template <bool Columnar>
void TGridTitleT<Columnar>::SetFont(const QFont &AValue)
{
    FFont = AValue;
    FItem->FAssignedValues |= cvBit(cvTitleFont);
    // A title font can change the height of the title line: relayout.
    FItem->Changed(true);
}

template <bool Columnar>
void TGridTitleT<Columnar>::RestoreDefaults()
{
    // Read before the bits are cleared: only a title that had its own font needs the whole grid
    // laid out again. FColor and FAlignment may keep old values, since the getters pass over them
    // once their bits are clear.
    const bool fontAssigned = FItem->IsAssigned(cvTitleFont);
    FItem->FAssignedValues &= ~(cvBit(cvTitleColor) | cvBit(cvTitleCaption) | cvBit(cvTitleAlignment) | cvBit(cvTitleFont));
    FCaption.clear();
    FFont = QFont();
    FItem->Changed(fontAssigned);
}

// ============================================================================ item

template <bool Columnar>
TGridItemT<Columnar>::TGridItemT(TItems *ACollection) : FCollection(ACollection), FTitle(std::make_unique<TTitle>(this))
{
}

template <bool Columnar>
TGridItemT<Columnar>::~TGridItemT() = default;

// Null is a normal answer: the scratch collection of LoadFromStream has no grid, so callers need a
// fallback.
template <bool Columnar>
TkdGridItemHost *TGridItemT<Columnar>::Grid() const
{
    return FCollection ? FCollection->Grid() : nullptr;
}

// Searched for on each call instead of being stored, so moves and deletions have no numbers to
// update.
template <bool Columnar>
int TGridItemT<Columnar>::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

template <bool Columnar>
void TGridItemT<Columnar>::SetIndex(int AValue)
{
    if (!FCollection)
        return;
    const int from = Index();
    if (from < 0 || AValue == from || AValue < 0 || AValue >= FCollection->Count())
        return;
    // An array or composite moves with its parts (every item below it, at any depth), in one
    // change of the collection: towards the front the item lands at AValue with its parts
    // after it, towards the back its last part lands at AValue. A place among its own parts
    // is no place for it.
    const int count = FCollection->BlockEnd(from) - from;
    if (AValue > from && AValue < from + count)
        return;
    // MoveBlock wants the place to insert before, counted in the list as it is now. Moving a block
    // of 2 from 1 to AValue 4 passes 5, and the block lands at 3 and 4, its last part at the
    // wanted place.
    FCollection->MoveBlock(from, count, AValue < from ? AValue : AValue + 1);
}

// With AAll the collection gets a null item, which reaches the grid as -1, the whole list;
// otherwise the grid gets this item's index.
template <bool Columnar>
void TGridItemT<Columnar>::Changed(bool AAll)
{
    if (FCollection)
        FCollection->ItemChanged(AAll ? nullptr : this);
}

template <bool Columnar>
void TGridItemT<Columnar>::Assign(const TGridItemT &ASource)
{
    // The setters below each report a change; the update bracket folds them into one call to the
    // grid.
    if (FCollection)
        FCollection->BeginUpdate();
    RestoreDefaults();
    FFieldName = ASource.FFieldName;
    // A stored source may remember a position in another data set, so the copy starts at -1 and
    // Field() searches by name. A grid-made source binds by position, so that is copied.
    FFieldIndex = ASource.FStored ? -1 : ASource.FFieldIndex;
    if (ASource.IsAssigned(cvColor))
        SetColor(ASource.Color());
    if constexpr (Columnar) {
        // Copied directly with its bit, because SetWidth can write to the field's display width
        // and may skip a width equal to the default.
        if (ASource.IsAssigned(cvWidth)) {
            FWidth = ASource.FWidth;
            FAssignedValues |= cvBit(cvWidth);
        }
    }
    if (ASource.IsAssigned(cvFont))
        SetFont(ASource.Font());
    if (ASource.IsAssigned(cvImeMode))
        SetImeMode(ASource.ImeMode());
    if (ASource.IsAssigned(cvImeName))
        SetImeName(ASource.ImeName());
    if (ASource.IsAssigned(cvAlignment))
        SetAlignment(ASource.Alignment());
    if (ASource.IsAssigned(cvReadOnly))
        SetReadOnly(ASource.ReadOnly());
    FTitle->Assign(*ASource.FTitle);
    FDropDownRows = ASource.FDropDownRows;
    FButtonStyle = ASource.FButtonStyle;
    FPickList = ASource.FPickList;
    FPopupMenu = ASource.FPopupMenu;
    FVisible = ASource.FVisible;
    FExpanded = ASource.FExpanded;
    if (FCollection)
        FCollection->EndUpdate();
}

template <bool Columnar>
void TGridItemT<Columnar>::RestoreDefaults()
{
    const bool fontAssigned = IsAssigned(cvFont);
    // The title goes first: it reads its font bit to decide on a new layout, and zeroing
    // FAssignedValues would have cleared that bit. The field binding, visibility, expansion,
    // drop-down rows and popup menu are left alone.
    FTitle->RestoreDefaults();
    FAssignedValues = 0;
    FFont = QFont();
    FPickList.clear();
    FButtonStyle = cbsAuto;
    Changed(fontAssigned);
}

// ---- binding -----------------------------------------------------------------------------

template <bool Columnar>
int TGridItemT<Columnar>::FieldIndex() const
{
    db::Field *field = Field();
    return field ? field->index() : -1;
}

// Resolves the field on each call and gives null without a grid or an active data set. For a
// stored item FFieldIndex is only a hint, used while the field at that position still bears the
// item's name; otherwise the name is searched for.
template <bool Columnar>
db::Field *TGridItemT<Columnar>::Field() const
{
    TkdGridItemHost *grid = Grid();
    db::DataSet *ds = grid ? grid->HostDataSet() : nullptr;
    if (!ds || !ds->isActive())
        return nullptr;
    if (!FStored) {
        // Items the grid made bind by position: two fields of the same name stay two.
        if (FFieldIndex >= 0 && FFieldIndex < ds->allFieldCount())
            return &ds->field(FFieldIndex);
        return nullptr;
    }
    if (FFieldName.isEmpty())
        return nullptr;
    if (FFieldIndex >= 0 && FFieldIndex < ds->allFieldCount() && ds->field(FFieldIndex).fullName() == FFieldName)
        return &ds->field(FFieldIndex);
    // The field of the exact name wins ("a" and "A" are two columns of a result); else one
    // whose name differs only in letter case, as the data set finds it.
    db::Field *field = nullptr;
    for (int i = 0; i < ds->allFieldCount() && !field; ++i)
        if (ds->field(i).fullName() == FFieldName)
            field = &ds->field(i);
    if (!field)
        field = ds->findField(FFieldName);
    // Remembered even from this const getter, so the next call needs no search. A miss stores -1,
    // and the next call searches again.
    FFieldIndex = field ? field->index() : -1;
    return field;
}

// An index that fits the active data set goes through SetField, which takes the name too.
// Otherwise only the number is kept: a grid-made item binds by it once a data set is active and
// has that position, while a stored item, now nameless, has no field.
template <bool Columnar>
void TGridItemT<Columnar>::BindFieldIndex(int AIndex)
{
    TkdGridItemHost *grid = Grid();
    db::DataSet *ds = grid ? grid->HostDataSet() : nullptr;
    if (ds && ds->isActive() && AIndex >= 0 && AIndex < ds->allFieldCount()) {
        SetField(&ds->field(AIndex));
        return;
    }
    FFieldIndex = AIndex;
    FFieldName.clear();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetField(db::Field *AField)
{
    // Compared with the field bound now, so binding a grid-made item to the same field again does
    // not wipe its settings.
    if (AField == Field())
        return;
    // The item keeps the field's position and name, never the field itself: a field that goes
    // with its data set leaves nothing behind to be told of.
    if (AField) {
        FFieldName = AField->fullName();
        FFieldIndex = AField->index();
    } else {
        FFieldIndex = -1;
        if (!FStored)
            FFieldName.clear();
    }
    if (!FStored)
        RestoreDefaults();
    // An added item's field decides what the grid shows: lay it out again. The grid's own
    // items follow the data set's fields at the next layout; until then the item repaints.
    Changed(FStored);
}

template <bool Columnar>
void TGridItemT<Columnar>::SetFieldName(const QString &AValue)
{
    if (!FStored) {
        // An item the grid made binds through the Field setter: bound to another field (or to
        // none) it forgets the settings made for the old one (colour, pick list, title…) and
        // shows the new field's defaults; bound to the same field it stays as it is.
        TkdGridItemHost *grid = Grid();
        db::DataSet *ds = grid ? grid->HostDataSet() : nullptr;
        if (ds && ds->isActive()) {
            SetField(AValue.isEmpty() ? nullptr : ds->findField(AValue));
            return;
        }
    }
    // Reached by stored items, and by grid-made ones while no data set is active. Forgetting the
    // position makes a stored item search by the new name at the next Field() call.
    FFieldName = AValue;
    FFieldIndex = -1;
    Changed(FStored); // as the Field setter: an added item's field decides what the grid shows
}

// ---- settings ----------------------------------------------------------------------------

template <bool Columnar>
TAlignment TGridItemT<Columnar>::DefaultAlignment() const
{
    if (db::Field *field = Field())
        return field->alignment();
    return TAlignment::Left;
}

template <bool Columnar>
TAlignment TGridItemT<Columnar>::Alignment() const
{
    return IsAssigned(cvAlignment) ? FAlignment : DefaultAlignment();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetAlignment(TAlignment AValue)
{
    if (!FStored) {
        // An item the grid made never keeps an alignment of its own: it goes to the field.
        TkdGridItemHost *grid = Grid();
        if (grid && grid->HostLinkActive())
            if (db::Field *field = Field()) {
                field->setAlignment(AValue);
                Changed();
            }
        return;
    }
    if (IsAssigned(cvAlignment) && AValue == FAlignment)
        return;
    FAlignment = AValue;
    FAssignedValues |= cvBit(cvAlignment);
    Changed();
}

template <bool Columnar>
QColor TGridItemT<Columnar>::DefaultColor() const
{
    TkdGridItemHost *grid = Grid();
    return grid ? grid->HostColor() : WindowColor();
}

template <bool Columnar>
QColor TGridItemT<Columnar>::Color() const
{
    return IsAssigned(cvColor) ? FColor : DefaultColor();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetColor(const QColor &AValue)
{
    if (IsAssigned(cvColor) && AValue == FColor)
        return;
    FColor = AValue;
    FAssignedValues |= cvBit(cvColor);
    Changed();
}

// Without a grid the default is FFont itself, which RestoreDefaults sets back to a
// default-constructed QFont.
template <bool Columnar>
QFont TGridItemT<Columnar>::DefaultFont() const
{
    TkdGridItemHost *grid = Grid();
    return grid ? grid->HostFont() : FFont;
}

template <bool Columnar>
QFont TGridItemT<Columnar>::Font() const
{
    return IsAssigned(cvFont) ? FFont : DefaultFont();
}

// There is no compare with the old font, so each call reports a change. Only this item is
// reported, while a title font reports the whole grid.
template <bool Columnar>
void TGridItemT<Columnar>::SetFont(const QFont &AValue)
{
    FFont = AValue;
    FAssignedValues |= cvBit(cvFont);
    Changed();
}

template <bool Columnar>
TImeMode TGridItemT<Columnar>::DefaultImeMode() const
{
    TkdGridItemHost *grid = Grid();
    return grid ? grid->HostImeMode() : FImeMode;
}

template <bool Columnar>
TImeMode TGridItemT<Columnar>::ImeMode() const
{
    return IsAssigned(cvImeMode) ? FImeMode : DefaultImeMode();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetImeMode(TImeMode AValue)
{
    // Unlike SetColor, this does not pin a value equal to the default on an unassigned item, which
    // so goes on following the grid. Once assigned, even the default value is stored.
    if (IsAssigned(cvImeMode) || AValue != DefaultImeMode()) {
        FImeMode = AValue;
        FAssignedValues |= cvBit(cvImeMode);
    }
    Changed();
}

template <bool Columnar>
QString TGridItemT<Columnar>::DefaultImeName() const
{
    TkdGridItemHost *grid = Grid();
    return grid ? grid->HostImeName() : FImeName;
}

template <bool Columnar>
QString TGridItemT<Columnar>::ImeName() const
{
    return IsAssigned(cvImeName) ? FImeName : DefaultImeName();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetImeName(const QString &AValue)
{
    // The same rule as in SetImeMode: the grid's own name is not stored on an item that has none
    // yet.
    if (IsAssigned(cvImeName) || AValue != DefaultImeName()) {
        FImeName = AValue;
        FAssignedValues |= cvBit(cvImeName);
    }
    Changed();
}

template <bool Columnar>
bool TGridItemT<Columnar>::DefaultReadOnly() const
{
    TkdGridItemHost *grid = Grid();
    db::Field *field = Field();
    return (grid && grid->HostReadOnly()) || (field && field->readOnly());
}

// An own value replaces the default instead of adding to it: an assigned false answers false even
// when the grid or the field is read-only.
template <bool Columnar>
bool TGridItemT<Columnar>::ReadOnly() const
{
    return IsAssigned(cvReadOnly) ? FReadonly : DefaultReadOnly();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetReadOnly(bool AValue)
{
    if (!FStored) {
        TkdGridItemHost *grid = Grid();
        // A grid-made item passes the flag on to its field while the link is active. Without a
        // field it falls through and keeps the flag itself, where SetAlignment would drop the
        // value.
        db::Field *field = grid && grid->HostLinkActive() ? Field() : nullptr;
        if (field) {
            field->setReadOnly(AValue);
            Changed();
            return;
        }
    }
    if (IsAssigned(cvReadOnly) && AValue == FReadonly)
        return;
    FReadonly = AValue;
    FAssignedValues |= cvBit(cvReadOnly);
    Changed();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetButtonStyle(TColumnButtonStyle AValue)
{
    if (AValue == FButtonStyle)
        return;
    FButtonStyle = AValue;
    Changed();
}

// Hiding an array or composite hides its parts through this walk up the parents, without changing
// their own FVisible. Expansion plays no part here; Showing() looks at that.
template <bool Columnar>
bool TGridItemT<Columnar>::Visible() const
{
    const TGridItemT *parent = ParentItem();
    return FVisible && (!parent || parent->Visible());
}

// ---- structured fields ---------------------------------------------------------------------

template <bool Columnar>
bool TGridItemT<Columnar>::Expandable() const
{
    // An object field without parts has nothing to unfold, so it does not count as expandable.
    db::Field *field = Field();
    return field && field->isObject() && field->childCount() > 0;
}

template <bool Columnar>
void TGridItemT<Columnar>::SetExpanded(bool AValue)
{
    if (AValue == FExpanded)
        return;
    TkdGridItemHost *grid = Grid();
    const int selected = grid && FCollection ? grid->HostSelectedIndex() : -1;
    // Asked before FExpanded changes, to compare with the state afterwards. The index is checked
    // again below because the grid's answer to Changed(true) may alter the item count.
    const bool wasShowing = selected >= 0 && selected < FCollection->Count() && FCollection->Items(selected)->Showing();
    FExpanded = AValue;
    Changed(true);
    // The current cell was on an item that is hidden now: the next one after an expansion
    // (the first part), the one before after folding (the folded item).
    if (wasShowing && selected < FCollection->Count() && !FCollection->Items(selected)->Showing())
        grid->HostMoveSelectedBy(selected, AValue ? 1 : -1);
}

// Finds the nearest earlier item bound to the parent field. A part standing before its array thus
// has no parent here, and a walk up the parents always goes to lower indexes and so ends.
template <bool Columnar>
TGridItemT<Columnar> *TGridItemT<Columnar>::ParentItem() const
{
    db::Field *field = FCollection ? Field() : nullptr;
    db::Field *parent = field ? field->parentField() : nullptr;
    if (!parent)
        return nullptr;
    for (int i = Index() - 1; i >= 0; --i)
        if (FCollection->Items(i)->Field() == parent)
            return FCollection->Items(i);
    return nullptr;
}

template <bool Columnar>
bool TGridItemT<Columnar>::Showing() const
{
    // An expanded item gives its place to its parts, and a part shows only while the items above
    // it are expanded and visible. With X a plain part of A, both visible: A expanded shows X and
    // not A, A folded shows A and not X.
    if (Expanded() || !FVisible)
        return false;
    for (const TGridItemT *p = ParentItem(); p; p = p->ParentItem())
        if (!p->Expanded() || !p->FVisible)
            return false;
    return true;
}

// Counts the steps up through ParentItem: 0 for an item without a parent in the list, 1 for its
// part, 2 for a part of that.
template <bool Columnar>
int TGridItemT<Columnar>::Depth() const
{
    int depth = 0;
    for (const TGridItemT *p = ParentItem(); p; p = p->ParentItem())
        ++depth;
    return depth;
}

template <bool Columnar>
void TGridItemT<Columnar>::SetVisible(bool AValue)
{
    if (AValue == FVisible)
        return;
    FVisible = AValue;
    Changed(true);
}

// ---- width (columns) ------------------------------------------------------------------------

template <bool Columnar>
int TGridItemT<Columnar>::DefaultWidth() const
{
    TkdGridItemHost *grid = Grid();
    if (!grid)
        return 64;
    db::Field *field = Field();
    if (!field)
        return grid->HostDefaultColWidth();
    const QFontMetrics metrics(Font());
    // Room for the field's display width in digits, plus 4 pixels: 10 characters with a zero 7
    // pixels wide give 74. Where titles are shown, a caption 90 pixels wide raises this to 94.
    int width = field->displayWidth() * metrics.horizontalAdvance(QLatin1Char('0')) + 4;
    if (grid->HostShowsTitles())
        width = std::max(width, QFontMetrics(FTitle->Font()).horizontalAdvance(FTitle->Caption()) + 4);
    return width;
}

template <bool Columnar>
int TGridItemT<Columnar>::Width() const
{
    // -1 stands for no width: the answer for rows, and for a column that is hidden or replaced by
    // its parts.
    if constexpr (!Columnar)
        return -1;
    if (!Showing())
        return -1;
    return IsAssigned(cvWidth) ? FWidth : DefaultWidth();
}

template <bool Columnar>
void TGridItemT<Columnar>::SetWidth(int AValue)
{
    if constexpr (!Columnar)
        return;
    TkdGridItemHost *grid = Grid();
    bool keep = true;
    if (!FStored && grid) {
        db::Field *field = Field();
        // The display width is set first, because DefaultWidth() below is worked out from it.
        if (field && grid->HostUpdateFields() && AValue > 0) {
            // The width of a default column is kept as the field's display width.
            const QFontMetrics metrics(Font());
            const int avg = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
            // The reverse of DefaultWidth, rounded to a whole character: with avg 7, 74 gives 74 /
            // 7 = 10 and 77 gives 11. The outer max keeps at least one character; the one above
            // prevents a division by zero.
            field->setDisplayWidth(std::max(1, (AValue + avg / 2 - 3) / avg));
        }
        // A grid-made column keeps a width of its own only if the layout does not come from the
        // data set or the column has one already.
        keep = !grid->HostLayoutFromDataset() || IsAssigned(cvWidth);
    }
    // -1 is Width()'s answer for a column that does not show, so it is no width to keep. An
    // unassigned column given just its default width stays unassigned and goes on following its
    // font, field and title.
    if (keep && AValue != -1 && (IsAssigned(cvWidth) || AValue != DefaultWidth())) {
        FWidth = AValue;
        FAssignedValues |= cvBit(cvWidth);
    }
    Changed();
}

// ---- streaming -------------------------------------------------------------------------------

template <bool Columnar>
QJsonObject TGridItemT<Columnar>::Save() const
{
    // A setting such as the colour is written only if assigned and different from its default at
    // this moment, so a loaded layout follows the defaults for the rest. Item and title fonts are
    // written whenever assigned.
    QJsonObject o;
    if (IsAssigned(cvAlignment) && Alignment() != DefaultAlignment())
        o[QStringLiteral("Alignment")] = AlignmentName(Alignment());
    if (FButtonStyle != cbsAuto)
        o[QStringLiteral("ButtonStyle")] = int(FButtonStyle);
    if (IsAssigned(cvColor) && Color() != DefaultColor())
        o[QStringLiteral("Color")] = ColorText(Color());
    // Load puts in the same 7 for a missing key; the two numbers must stay equal.
    if (FDropDownRows != 7)
        o[QStringLiteral("DropDownRows")] = FDropDownRows;
    if (!FExpanded)
        o[QStringLiteral("Expanded")] = false;
    o[QStringLiteral("FieldName")] = FFieldName;
    if (IsAssigned(cvFont))
        o[QStringLiteral("Font")] = FFont.toString();
    if (IsAssigned(cvImeMode) && ImeMode() != DefaultImeMode())
        o[QStringLiteral("ImeMode")] = int(FImeMode);
    if (IsAssigned(cvImeName) && ImeName() != DefaultImeName())
        o[QStringLiteral("ImeName")] = FImeName;
    o[QStringLiteral("PickList")] = QJsonArray::fromStringList(FPickList);
    // A menu is saved by its object name, or as null. Load does not read it; LoadFromStream hands
    // the name to the grid.
    o[QStringLiteral("PopupMenu")] = FPopupMenu ? QJsonValue(FPopupMenu->objectName()) : QJsonValue();
    if (IsAssigned(cvReadOnly) && ReadOnly() != DefaultReadOnly())
        o[QStringLiteral("ReadOnly")] = FReadonly;
    QJsonObject title;
    if (IsAssigned(cvTitleAlignment) && FTitle->Alignment() != TAlignment::Left)
        title[QStringLiteral("Alignment")] = AlignmentName(FTitle->Alignment());
    if (IsAssigned(cvTitleCaption) && FTitle->Caption() != FTitle->DefaultCaption())
        title[QStringLiteral("Caption")] = FTitle->Caption();
    if (IsAssigned(cvTitleColor) && FTitle->Color() != FTitle->DefaultColor())
        title[QStringLiteral("Color")] = ColorText(FTitle->Color());
    if (IsAssigned(cvTitleFont))
        title[QStringLiteral("Font")] = FTitle->FFont.toString();
    o[QStringLiteral("Title")] = title;
    if constexpr (Columnar) {
        if (IsAssigned(cvWidth) && FWidth != DefaultWidth())
            o[QStringLiteral("Width")] = FWidth;
    }
    o[QStringLiteral("Visible")] = FVisible;
    return o;
}

template <bool Columnar>
void TGridItemT<Columnar>::Load(const QJsonObject &AObject)
{
    // Straight into the fields: the scratch collection a stream is read into has no grid.
    auto has = [&](const char *key) { return AObject.contains(QLatin1String(key)); };
    // Meant for a new item: a missing key leaves an assigned bit as it was. Each bit is set beside
    // its value, because going round the setters also goes round their marking.
    if (has("Alignment")) {
        FAlignment = AlignmentFromName(AObject.value(QLatin1String("Alignment")).toString());
        FAssignedValues |= cvBit(cvAlignment);
    }
    // A number outside 0 to 2 is brought to the nearer end before the cast, so 5 becomes 2; a
    // missing key gives 0.
    FButtonStyle = TColumnButtonStyle(std::clamp(AObject.value(QLatin1String("ButtonStyle")).toInt(0), 0, 2));
    if (has("Color")) {
        FColor = QColor(AObject.value(QLatin1String("Color")).toString());
        FAssignedValues |= cvBit(cvColor);
    }
    FDropDownRows = AObject.value(QLatin1String("DropDownRows")).toInt(7);
    // Save writes this key only when the value is false, so a missing key means expanded.
    FExpanded = AObject.value(QLatin1String("Expanded")).toBool(true);
    FFieldName = AObject.value(QLatin1String("FieldName")).toString();
    if (has("Font")) {
        FFont.fromString(AObject.value(QLatin1String("Font")).toString());
        FAssignedValues |= cvBit(cvFont);
    }
    if (has("ImeMode")) {
        FImeMode = TImeMode(std::clamp(AObject.value(QLatin1String("ImeMode")).toInt(), int(imDisable), int(imHanguel)));
        FAssignedValues |= cvBit(cvImeMode);
    }
    if (has("ImeName")) {
        FImeName = AObject.value(QLatin1String("ImeName")).toString();
        FAssignedValues |= cvBit(cvImeName);
    }
    FPickList.clear();
    for (const QJsonValue &v : AObject.value(QLatin1String("PickList")).toArray())
        FPickList.append(v.toString());
    if (has("ReadOnly")) {
        FReadonly = AObject.value(QLatin1String("ReadOnly")).toBool();
        FAssignedValues |= cvBit(cvReadOnly);
    }
    const QJsonObject title = AObject.value(QLatin1String("Title")).toObject();
    // The title's values go into the title, but their bits into this item's FAssignedValues, where
    // the title's getters look.
    if (title.contains(QLatin1String("Alignment"))) {
        FTitle->FAlignment = AlignmentFromName(title.value(QLatin1String("Alignment")).toString());
        FAssignedValues |= cvBit(cvTitleAlignment);
    }
    if (title.contains(QLatin1String("Caption"))) {
        FTitle->FCaption = title.value(QLatin1String("Caption")).toString();
        FAssignedValues |= cvBit(cvTitleCaption);
    }
    if (title.contains(QLatin1String("Color"))) {
        FTitle->FColor = QColor(title.value(QLatin1String("Color")).toString());
        FAssignedValues |= cvBit(cvTitleColor);
    }
    if (title.contains(QLatin1String("Font"))) {
        FTitle->FFont.fromString(title.value(QLatin1String("Font")).toString());
        FAssignedValues |= cvBit(cvTitleFont);
    }
    if constexpr (Columnar) {
        if (has("Width")) {
            FWidth = AObject.value(QLatin1String("Width")).toInt();
            FAssignedValues |= cvBit(cvWidth);
        }
    }
    FVisible = AObject.value(QLatin1String("Visible")).toBool(true);
}

// ============================================================================ collection

template <bool Columnar>
int TGridItemsT<Columnar>::IndexOf(const TItem *AItem) const
{
    // A linear search by address; a pointer that is not in the list gives -1.
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == AItem)
            return int(i);
    return -1;
}

template <bool Columnar>
typename TGridItemsT<Columnar>::TItem *TGridItemsT<Columnar>::Add()
{
    // The collection owns its items behind unique_ptr, so the returned pointer, and the one a
    // title holds to its item, stay good while the list grows or is reordered.
    FItems.push_back(std::make_unique<TItem>(this));
    ItemChanged(nullptr);
    return FItems.back().get();
}

template <bool Columnar>
typename TGridItemsT<Columnar>::TItem *TGridItemsT<Columnar>::AddUnstored()
{
    auto item = std::make_unique<TItem>(this);
    // Set before ItemChanged runs, so a grid that looks at the list during that call does not take
    // the item for a stored one.
    item->FStored = false;
    FItems.push_back(std::move(item));
    ItemChanged(nullptr);
    return FItems.back().get();
}

// Only this item goes; the parts of an array stay in the list. An index outside the list is
// ignored.
template <bool Columnar>
void TGridItemsT<Columnar>::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    FItems.erase(FItems.begin() + AIndex);
    ItemChanged(nullptr);
}

// ATo is the place the item has afterwards: in A B C D, moving 0 to 2 gives B C A D. Parts stay
// behind; TGridItemT::SetIndex takes them along.
template <bool Columnar>
void TGridItemsT<Columnar>::Move(int AFrom, int ATo)
{
    if (AFrom == ATo || AFrom < 0 || ATo < 0 || AFrom >= Count() || ATo >= Count())
        return;
    auto item = std::move(FItems[std::size_t(AFrom)]);
    FItems.erase(FItems.begin() + AFrom);
    FItems.insert(FItems.begin() + ATo, std::move(item));
    ItemChanged(nullptr);
}

// ABefore counts in the list before the move, and Count() means the end. A place inside the block
// or at either of its edges would change nothing and is refused.
template <bool Columnar>
void TGridItemsT<Columnar>::MoveBlock(int AFrom, int ACount, int ABefore)
{
    if (ACount <= 0 || AFrom < 0 || AFrom + ACount > Count() || ABefore < 0 || ABefore > Count()
        || (ABefore >= AFrom && ABefore <= AFrom + ACount))
        return;
    std::vector<std::unique_ptr<TItem>> block;
    // Moving the pointers out leaves null entries, which must be erased before ItemChanged lets
    // the grid look at the list.
    for (int i = 0; i < ACount; ++i)
        block.push_back(std::move(FItems[std::size_t(AFrom + i)]));
    FItems.erase(FItems.begin() + AFrom, FItems.begin() + AFrom + ACount);
    // With the block taken out, places behind it shift down by its length: before 5, with 2 items
    // taken from 1, becomes 3.
    const int at = ABefore > AFrom ? ABefore - ACount : ABefore;
    FItems.insert(FItems.begin() + at, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    ItemChanged(nullptr);
}

template <bool Columnar>
void TGridItemsT<Columnar>::Clear()
{
    if (FItems.empty())
        return;
    FItems.clear();
    ItemChanged(nullptr);
}

template <bool Columnar>
void TGridItemsT<Columnar>::Assign(const TGridItemsT &ASource)
{
    BeginUpdate();
    // ASource must be another collection, since the own items are dropped before it is read.
    FItems.clear();
    for (const auto &src : ASource.FItems) {
        auto item = std::make_unique<TItem>(this);
        // Copied before the item's Assign, because setters such as SetAlignment act differently on
        // a grid-made item.
        item->FStored = src->FStored;
        FItems.push_back(std::move(item));
        FItems.back()->Assign(*src);
    }
    // Set by hand, so the grid is told even when the source is empty and no item reported a
    // change.
    FChangedWhileUpdating = true;
    EndUpdate();
}

// The first item speaks for the whole list, and an empty list counts as csDefault.
template <bool Columnar>
TDBGridColumnsState TGridItemsT<Columnar>::State() const
{
    return !FItems.empty() && FItems.front()->FStored ? csCustomized : csDefault;
}

template <bool Columnar>
void TGridItemsT<Columnar>::SetState(TDBGridColumnsState AValue)
{
    if (AValue == State())
        return;
    // csDefault just empties the list; csCustomized fills it with stored items. Without an active
    // data set there is nothing to fill it from, and State() goes on answering csDefault.
    if (AValue == csDefault)
        Clear();
    else
        RebuildColumns();
}

template <bool Columnar>
void TGridItemsT<Columnar>::RebuildColumns()
{
    BeginUpdate();
    FItems.clear();
    FChangedWhileUpdating = true;
    db::DataSet *ds = FGrid ? FGrid->HostDataSet() : nullptr;
    if (ds && ds->isActive()) {
        // Each object field is followed at once by the items of its parts, all the way down.
        std::function<void(db::Field &)> add = [&](db::Field &field) {
            TItem *item = Add();
            item->FFieldName = field.fullName();
            item->FFieldIndex = field.index();
            for (int c = 0; c < field.childCount(); ++c)
                add(field.child(c));
        };
        // Only top-level fields start a walk; parts come in through the recursion. With A made of
        // X and Y, followed by B, the items become A, X, Y, B.
        for (int i = 0; i < ds->fieldCount(); ++i)
            add(ds->field(i));
    }
    EndUpdate();
}

// Gives ParentItem's answers for the whole list without a backward search per item: for A, X, Y,
// B, with X and Y parts of A, the result is -1, 0, 0, -1.
template <bool Columnar>
std::vector<int> TGridItemsT<Columnar>::ParentIndexes() const
{
    // The nearest item before each one bound to its field's parent: the last item seen for
    // each field, in one pass.
    std::vector<int> out(FItems.size(), -1);
    std::unordered_map<const db::Field *, int> last;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        db::Field *field = FItems[i]->Field();
        if (!field)
            continue;
        if (db::Field *parent = field->parentField()) {
            const auto found = last.find(parent);
            if (found != last.end())
                out[i] = found->second;
        }
        // Recorded after the lookup and over any earlier item of the same field, so a later part
        // finds the nearest one.
        last[field] = int(i);
    }
    return out;
}

// Returns the index just past the block that starts at AIndex: in A, X, Y, B the block of A ends
// at 3. The first item not below AIndex ends the block, so a part placed further back is left out.
// An index outside the list comes back unchanged.
template <bool Columnar>
int TGridItemsT<Columnar>::BlockEnd(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return AIndex;
    const std::vector<int> parents = ParentIndexes();
    auto within = [&](int AItem) {
        // A parent stands before its part, so each step goes to a lower index and the loop ends at
        // -1 at the latest.
        for (int a = AItem; a >= 0; a = parents[std::size_t(a)])
            if (a == AIndex)
                return true;
        return false;
    };
    int end = AIndex + 1;
    while (end < Count() && within(end))
        ++end;
    return end;
}

template <bool Columnar>
void TGridItemsT<Columnar>::RestoreDefaults()
{
    BeginUpdate();
    for (auto &item : FItems)
        item->RestoreDefaults();
    EndUpdate();
}

template <bool Columnar>
void TGridItemsT<Columnar>::EndUpdate()
{
    // Updates nest: only the outermost end reports, and only after a change. The flag is cleared
    // before the call, so a change the grid makes in answer is reported afresh. An end without a
    // begin is ignored.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedWhileUpdating) {
        FChangedWhileUpdating = false;
        if (FGrid)
            FGrid->HostItemChanged(-1);
    }
}

template <bool Columnar>
void TGridItemsT<Columnar>::ItemChanged(TItem *AItem)
{
    // Without a grid there is nobody to tell, so a scratch collection stays silent.
    if (!FGrid)
        return;
    if (FUpdateCount > 0) {
        FChangedWhileUpdating = true;
        return;
    }
    FGrid->HostItemChanged(AItem ? IndexOf(AItem) : -1);
}

template <bool Columnar>
void TGridItemsT<Columnar>::SaveToStream(QIODevice &AStream) const
{
    QJsonArray items;
    for (const auto &item : FItems)
        items.append(item->Save());
    QJsonObject root;
    // The key tells the two kinds apart: LoadFromStream of a columns list refuses a stream of
    // rows.
    root[Columnar ? QStringLiteral("Columns") : QStringLiteral("Rows")] = items;
    AStream.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

template <bool Columnar>
void TGridItemsT<Columnar>::LoadFromStream(QIODevice &AStream)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(AStream.readAll(), &error);
    const QString key = Columnar ? QStringLiteral("Columns") : QStringLiteral("Rows");
    // Nothing has changed yet: a throw here or in the loop below leaves the present items as they
    // were.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value(key).isArray())
        throw std::runtime_error("the stream holds no item list");
    // Read into a scratch collection without a grid, then take it over in one update.
    TGridItemsT scratch(nullptr);
    QStringList menus;
    for (const QJsonValue &v : doc.object().value(key).toArray()) {
        if (!v.isObject())
            throw std::runtime_error("an item of the stream is not an object");
        scratch.FItems.push_back(std::make_unique<TItem>(&scratch));
        scratch.FItems.back()->Load(v.toObject());
        // One name per item, so the same position in both lists means the same item. A null or
        // missing menu gives an empty name.
        menus.append(v.toObject().value(QLatin1String("PopupMenu")).toString());
    }
    // Assign keeps the order, so the names collected above still match the items by position.
    Assign(scratch);
    // The stream names each popup menu; the grid finds the menu of that name around itself.
    for (int i = 0; i < Count() && i < menus.size(); ++i)
        FItems[std::size_t(i)]->FPopupMenu = FGrid ? FGrid->HostFindPopupMenu(menus[i]) : nullptr;
}

template <bool Columnar>
void TGridItemsT<Columnar>::SaveToFile(const QString &AFileName) const
{
    // Replaced whole: a failed write leaves the old file.
    TSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(FileErrorReason(file).toStdString());
    SaveToStream(file);
    // The new file counts only once commit has succeeded, so a failure here is thrown like a
    // failed open.
    if (!file.commit())
        throw std::runtime_error(FileErrorReason(file).toStdString());
}

template <bool Columnar>
void TGridItemsT<Columnar>::LoadFromFile(const QString &AFileName)
{
    // A layout of a few hundred columns takes some tens of kilobytes: a file past the bound is
    // no layout of the program's, said and not read.
    constexpr qint64 kMaxLayoutBytes = qint64(4) << 20;
    QByteArray bytes;
    QString why;
    // The bound is 4 << 20 = 4,194,304 bytes. A missing or refused file throws before any item is
    // touched.
    switch (ReadFileWithin(AFileName, kMaxLayoutBytes, bytes, &why)) {
    case TOwnRead::Read: break;
    case TOwnRead::Missing: throw std::runtime_error(FileErrorReason(ENOENT).toStdString());
    case TOwnRead::Refused: throw std::runtime_error(why.toStdString());
    }
    // The buffer works on bytes itself, not on a copy, so bytes must outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

// The member bodies are in this source file, so both kinds are instantiated here for code that
// sees only the header.
template class TGridTitleT<true>;
template class TGridTitleT<false>;
template class TGridItemT<true>;
template class TGridItemT<false>;
template class TGridItemsT<true>;
template class TGridItemsT<false>;

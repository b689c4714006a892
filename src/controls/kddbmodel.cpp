/*
 * Presents a db::DataSet to Qt views as a flat table whose rows and columns are the ones fetched
 * so far. The model holds no values: it keeps the row and column counts it has announced to the
 * views, and reads each cell from the data set on demand. Signals from the data set drive the
 * counts through Qt's begin/end calls, so the announced counts may lag behind the fetched ones
 * until they are brought level. Scrolling asks for more rows, and a failed read stops further
 * asking until the next reset.
 */
#include "controls/kddbmodel.h"

#include "platform/db/dbdataset.h"
#include "platform/db/dberror.h"

TkdDataSetModel::TkdDataSetModel(db::DataSet *ADataSet, QObject *AParent)
    : QAbstractTableModel(AParent), FDataSet(ADataSet)
{
    Attach();
}

TkdDataSetModel::~TkdDataSetModel() = default;

// The closing Reset() picks up a data set that was already open, for which afterOpen will not come
// again.
void TkdDataSetModel::Attach()
{
    db::DataSet *ds = FDataSet;
    if (!ds)
        return;
    connect(ds, &db::DataSet::afterOpen, this, &TkdDataSetModel::Reset);
    // One model reset spans the whole close: it begins here and ends in the afterClose handler
    // below. The counts drop to zero at once, so a view asking in between finds no cells to read.
    connect(ds, &db::DataSet::beforeClose, this, [this] { beginResetModel(); FRows = FColumns = 0; });
    connect(ds, &db::DataSet::afterClose, this, [this] { endResetModel(); });
    connect(ds, &db::DataSet::dataChanged, this, &TkdDataSetModel::DataChanged);
    connect(ds, &db::DataSet::recordChanged, this, [this] {
        // The current record's values may have changed (typing into the edit buffer).
        if (FDataSet && FDataSet->isActive() && FRows > 0 && FColumns > 0) {
            // recNo() counts from 1 and model rows from 0, so record 5 is row 4.
            const int row = FDataSet->recNo() - 1;
            if (row >= 0 && row < FRows)
                Q_EMIT dataChanged(index(row, 0), index(row, FColumns - 1));
        }
    });
    connect(ds, &db::DataSet::rowsAboutToBeInserted, this, &TkdDataSetModel::RowsAboutToBeInserted);
    connect(ds, &db::DataSet::rowsInserted, this, &TkdDataSetModel::RowsInserted);
    connect(ds, &db::DataSet::rowsAboutToBeRemoved, this, &TkdDataSetModel::RowsAboutToBeRemoved);
    connect(ds, &db::DataSet::rowsRemoved, this, &TkdDataSetModel::RowsRemoved);
    connect(ds, &db::DataSet::rowChanged, this, &TkdDataSetModel::RowChanged);
    connect(ds, &db::DataSet::fieldsAdded, this, &TkdDataSetModel::FieldsAdded);
    connect(ds, &QObject::destroyed, this, [this] { beginResetModel(); FRows = FColumns = 0; endResetModel(); });
    Reset();
}

void TkdDataSetModel::Reset()
{
    beginResetModel();
    db::DataSet *ds = FDataSet;
    FRows = ds && ds->isActive() ? ds->fetchedCount() : 0;
    FColumns = ds && ds->isActive() ? ds->allFieldCount() : 0;
    // Forgetting the failure lets canFetchMore() ask again after a reopen.
    FFetchError.clear();
    FFetchFailed = false;
    endResetModel();
}

// Brings the announced rows level with the fetched ones: with 100 announced and 150 fetched, rows
// 100 to 149 are inserted. It stays out while an insert or removal is under way, because FRows is
// still the old count then and a second begin call must not nest in the first.
void TkdDataSetModel::SyncRowCount()
{
    db::DataSet *ds = FDataSet;
    if (!ds || !ds->isActive() || FInserting || FRemoving)
        return;
    const int count = ds->fetchedCount();
    if (count > FRows) {
        beginInsertRows(QModelIndex(), FRows, count - 1);
        FRows = count;
        endInsertRows();
    } else if (count < FRows) {
        // Rows were dropped behind the model's back (never by the layer's own signals).
        Reset();
    }
}

void TkdDataSetModel::DataChanged()
{
    // New rows are announced first, so that the range emitted below covers them too.
    SyncRowCount();
    if (FRows > 0 && FColumns > 0)
        Q_EMIT dataChanged(index(0, 0), index(FRows - 1, FColumns - 1));
}

// An insert at AFirst == FRows is an append and is accepted; one further on is skipped. FInserting
// records that beginInsertRows() was called, so RowsInserted() ends only what was begun.
void TkdDataSetModel::RowsAboutToBeInserted(int AFirst, int ALast)
{
    // Rows beyond those announced are part of the tail that is announced later.
    if (AFirst > FRows)
        return;
    FInserting = true;
    beginInsertRows(QModelIndex(), AFirst, ALast);
}

void TkdDataSetModel::RowsInserted(int AFirst, int ALast)
{
    if (!FInserting)
        return;
    FInserting = false;
    // Both ends are inclusive: rows 3 to 5 add three.
    FRows += ALast - AFirst + 1;
    endInsertRows();
}

// Only the announced part of the range is removed. With FRows at 10, removing 8 to 12 is passed on
// as 8 to 9, and a range starting at 10 or later is ignored.
void TkdDataSetModel::RowsAboutToBeRemoved(int AFirst, int ALast)
{
    if (AFirst >= FRows)
        return;
    FRemoving = true;
    beginRemoveRows(QModelIndex(), AFirst, std::min(ALast, FRows - 1));
}

void TkdDataSetModel::RowsRemoved(int AFirst, int ALast)
{
    if (!FRemoving)
        return;
    FRemoving = false;
    // FRows still has its value from before the removal, so the same clamp gives the same range: 8
    // to 12 out of 10 rows takes off 2.
    FRows -= std::min(ALast, FRows - 1) - AFirst + 1;
    endRemoveRows();
}

// The signal's arguments are ignored; the new columns are the difference between allFieldCount()
// and FColumns.
void TkdDataSetModel::FieldsAdded(int, int)
{
    // Parts of longer arrays among rows read later: columns at the end.
    db::DataSet *ds = FDataSet;
    if (!ds || !ds->isActive() || ds->allFieldCount() <= FColumns)
        return;
    beginInsertColumns(QModelIndex(), FColumns, ds->allFieldCount() - 1);
    FColumns = ds->allFieldCount();
    endInsertColumns();
}

void TkdDataSetModel::RowChanged(int ARow)
{
    if (ARow >= 0 && ARow < FRows && FColumns > 0)
        Q_EMIT dataChanged(index(ARow, 0), index(ARow, FColumns - 1));
}

int TkdDataSetModel::rowCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : FRows;
}

int TkdDataSetModel::columnCount(const QModelIndex &AParent) const
{
    return AParent.isValid() ? 0 : FColumns;
}

// Callers must have checked the data set for null. Only the Edit state counts, not Insert.
bool TkdDataSetModel::IsEditedRow(int ARow) const
{
    const db::DataSet *ds = FDataSet;
    return ds->state() == db::DataSet::State::Edit && ARow == ds->recNo() - 1;
}

// Anything out of range, or a closed data set, counts as null.
bool TkdDataSetModel::IsNull(int ARow, int ACol) const
{
    db::DataSet *ds = FDataSet;
    if (!ds || !ds->isActive() || ARow < 0 || ARow >= ds->fetchedCount() || ACol < 0 || ACol >= ds->allFieldCount())
        return true;
    if (IsEditedRow(ARow))
        return ds->field(ACol).isNull();
    return ds->isNull(ARow, ACol);
}

QString TkdDataSetModel::EditText(int ARow, int ACol) const
{
    db::DataSet *ds = FDataSet;
    if (!ds || !ds->isActive() || ARow < 0 || ARow >= ds->fetchedCount() || ACol < 0 || ACol >= ds->allFieldCount())
        return QString();
    // The row being edited is read through the field, so text set but not yet posted is what comes
    // back.
    if (IsEditedRow(ARow))
        return ds->field(ACol).text();
    return ds->displayText(ARow, ACol);
}

// ACut is written unconditionally and must not be null. A value that fits goes through EditText(),
// which respects a pending edit; a longer one returns just its beginning with ACut set.
QString TkdDataSetModel::EditorText(int ARow, int ACol, bool *ACut) const
{
    *ACut = false;
    db::DataSet *ds = FDataSet;
    if (!ds || !ds->isActive() || ARow < 0 || ARow >= ds->fetchedCount() || ACol < 0 || ACol >= ds->allFieldCount())
        return QString();
    // Only the beginning is decoded: a value of a hundred megabytes in the editor took
    // seconds at every paint, also after Esc, and gigabytes of memory.
    bool more = false;
    QString text = ds->displayBeginning(ARow, ACol, MaxEditChars, &more);
    if (!more)
        return EditText(ARow, ACol);
    *ACut = true;
    return text;
}

QString TkdDataSetModel::DisplayText(int ARow, int ACol) const
{
    db::DataSet *ds = FDataSet;
    if (!ds || !ds->isActive() || ARow < 0 || ARow >= ds->fetchedCount() || ACol < 0 || ACol >= ds->allFieldCount())
        return QString();
    // The beginning a cell can show, decoded alone: every paint of a value of a gigabyte
    // decoded it whole before.
    bool more = false;
    QString text = ds->displayBeginning(ARow, ACol, MaxDisplayChars, &more);
    // A NULL element or attribute is told from the empty text (and from a part past the end
    // of an array, which shows nothing).
    if (text.isEmpty() && ACol >= FDataSet->fieldCount() && ACol < FDataSet->allFieldCount()
        && FDataSet->isNullPart(ARow, FDataSet->field(ACol)))
        return NullPartText();
    // Only the first line is shown: "ab\ncd" is cut at 2 and becomes "ab" plus an ellipsis. The
    // ellipsis is also added when nothing was cut here but the data set reported more text.
    qsizetype cut = text.size() > MaxDisplayChars ? MaxDisplayChars : text.size();
    for (qsizetype i = 0; i < cut; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            cut = i;
            break;
        }
    }
    if (cut < text.size() || more) {
        text.truncate(cut);
        text += QChar(0x2026);
    }
    return text;
}

QVariant TkdDataSetModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || AIndex.row() >= FRows || AIndex.column() >= FColumns)
        return QVariant();
    try {
        switch (ARole) {
        case Qt::DisplayRole:
            return DisplayText(AIndex.row(), AIndex.column());
        case Qt::EditRole:
            return EditText(AIndex.row(), AIndex.column());
        case NullRole:
            return IsNull(AIndex.row(), AIndex.column());
        case Qt::TextAlignmentRole: {
            db::DataSet *ds = FDataSet;
            switch (ds->field(AIndex.column()).alignment()) {
            case db::Alignment::Right: return int(Qt::AlignRight | Qt::AlignVCenter);
            case db::Alignment::Center: return int(Qt::AlignHCenter | Qt::AlignVCenter);
            default: return int(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        default:
            return QVariant();
        }
    } catch (const db::Error &) {
        return QVariant(); // painting never raises
    }
}

bool TkdDataSetModel::setData(const QModelIndex &AIndex, const QVariant &AValue, int ARole)
{
    db::DataSet *ds = FDataSet;
    if (ARole != Qt::EditRole || !AIndex.isValid() || !ds || !ds->isActive())
        return false;
    // Writes into the current record's edit buffer; the caller moves to the record first.
    if (AIndex.row() != ds->recNo() - 1)
        ds->setRecNo(AIndex.row() + 1);
    db::Field &field = ds->field(AIndex.column());
    const QString text = AValue.toString();
    // Unchanged text is accepted without touching the field, except in the Insert state, where
    // even equal text is written.
    if (field.text() == text && !(ds->state() == db::DataSet::State::Insert))
        return true;
    field.setText(text);
    Q_EMIT dataChanged(AIndex, AIndex);
    return true;
}

QVariant TkdDataSetModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    db::DataSet *ds = FDataSet;
    if (ARole != Qt::DisplayRole || !ds || !ds->isActive())
        return QVariant();
    if (AOrientation == Qt::Horizontal)
        return ASection >= 0 && ASection < ds->allFieldCount() ? ds->field(ASection).displayName() : QVariant();
    return QVariant();
}

Qt::ItemFlags TkdDataSetModel::flags(const QModelIndex &AIndex) const
{
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// There is more either when fetched rows are not announced yet or when the data set has not
// reached its end.
bool TkdDataSetModel::canFetchMore(const QModelIndex &AParent) const
{
    db::DataSet *ds = FDataSet;
    if (AParent.isValid() || !ds || !ds->isActive() || FFetchFailed)
        return false;
    return FRows < ds->fetchedCount() || !ds->fetchedAll();
}

void TkdDataSetModel::fetchMore(const QModelIndex &AParent)
{
    db::DataSet *ds = FDataSet;
    if (AParent.isValid() || !ds || !ds->isActive())
        return;
    // Rows already fetched are announced first, without another read.
    if (FRows < ds->fetchedCount()) {
        SyncRowCount();
        return;
    }
    try {
        ds->fetchMore();
    } catch (const db::Error &e) {
        // FFetchFailed stays false here, so canFetchMore() still says yes.
        if (e.kind == db::Error::Kind::Refused)
            return; // the connection is busy in a call: asked again at the next scroll
        // Connection or cursor lost: the rows shown stay, the result is not complete, and
        // the view is told once instead of asking again at every scroll.
        FFetchFailed = true;
        FFetchError = e.message;
        Q_EMIT FetchFailed(e.message);
        return;
    }
    // Does nothing if the data set's own insert signals have already raised FRows during the
    // fetch.
    SyncRowCount();
}

/*
 * Keeps a growing two-axis grid in memory and serves it to a Qt view and, through GridRow, to
 * outputs that want plain rows of text. Both axes run through the same two private helpers, which
 * a flag tells whether to announce rows or columns to Qt. A header gets an id when it is created,
 * and marks are stored under the pair of row and column ids, so inserting a header never moves a
 * mark. A build adds headers, sets marks by the returned indexes and calls Finish last. An index
 * may be out of date after the next insert on its own axis.
 */
#include "editors/matrix_model.h"

#include <algorithm>

namespace {

QString KeyOf(const QString &Line0, const QString &Line1)
{
    return Line0 + QLatin1Char('\t') + Line1;
}

bool Before(const TMatrixHeader &H, const QString &Key, int Code)
{
    const int c = QString::compare(H.Key, Key, Qt::CaseSensitive);
    // The code breaks ties, so headers with the same two lines but different codes stay apart.
    return c < 0 || (c == 0 && H.Code < Code);
}

} // namespace

TMatrixModel::TMatrixModel(QObject *Parent) : QAbstractTableModel(Parent) {}

int TMatrixModel::rowCount(const QModelIndex &Parent) const
{
    // Cells of a table have no children, so Qt expects 0 below a valid parent.
    return Parent.isValid() ? 0 : int(FRows.size());
}

int TMatrixModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TMatrixModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FRows.size() || Index.column() >= FColumns.size())
        return {};
    if (Role == Qt::DisplayRole) {
        const QChar m = Mark(Index.row(), Index.column());
        return m.isNull() ? QString() : QString(m);
    }
    if (Role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QVariant TMatrixModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    const QList<TMatrixHeader> &axis = Orientation == Qt::Horizontal ? FColumns : FRows;
    if (Section < 0 || Section >= axis.size())
        return {};
    const TMatrixHeader &h = axis.at(Section);
    switch (Role) {
    case Qt::DisplayRole: return h.Line0 + QLatin1Char('\n') + h.Line1;
    case Line0Role: return h.Line0;
    case Line1Role: return h.Line1;
    case CodeRole: return h.Code;
    default: return {};
    }
}

int TMatrixModel::Append(QList<TMatrixHeader> &Axis, bool Rows, const QString &Line0, const QString &Line1, int Code)
{
    const int at = int(Axis.size());
    if (Rows)
        beginInsertRows({}, at, at);
    else
        beginInsertColumns({}, at, at);
    // One counter numbers both axes and only counts up, so an id is not given to a second header.
    Axis.append(TMatrixHeader{Line0, Line1, Code, KeyOf(Line0, Line1), FNextId++});
    if (Rows)
        endInsertRows();
    else
        endInsertColumns();
    return at;
}

int TMatrixModel::FindOrInsert(QList<TMatrixHeader> &Axis, bool Rows, const QString &Line0, const QString &Line1, int Code)
{
    const QString key = KeyOf(Line0, Line1);
    // The 0 is a dummy value: the comparison uses the captured key and code.
    const auto it = std::lower_bound(Axis.cbegin(), Axis.cend(), 0,
                                     [&](const TMatrixHeader &h, int) { return Before(h, key, Code); });
    const int at = int(it - Axis.cbegin());
    // The search ends at the first header that is not before the wanted one, so this is the one
    // place it can be; if it is not here, this is where it goes. With keys A and C, a search for B
    // ends at 1 and B is inserted between them.
    if (it != Axis.cend() && it->Code == Code && it->Key == key)
        return at;
    if (Rows)
        beginInsertRows({}, at, at);
    else
        beginInsertColumns({}, at, at);
    Axis.insert(at, TMatrixHeader{Line0, Line1, Code, key, FNextId++});
    if (Rows)
        endInsertRows();
    else
        endInsertColumns();
    return at;
}

int TMatrixModel::AppendRow(const QString &Line0, const QString &Line1, int Code)
{
    return Append(FRows, true, Line0, Line1, Code);
}

int TMatrixModel::FindOrInsertRow(const QString &Line0, const QString &Line1, int Code)
{
    return FindOrInsert(FRows, true, Line0, Line1, Code);
}

int TMatrixModel::AppendColumn(const QString &Line0, const QString &Line1, int Code)
{
    return Append(FColumns, false, Line0, Line1, Code);
}

int TMatrixModel::FindOrInsertColumn(const QString &Line0, const QString &Line1, int Code)
{
    return FindOrInsert(FColumns, false, Line0, Line1, Code);
}

void TMatrixModel::SetMark(int Row, int Column, QChar Mark)
{
    if (Row < 0 || Row >= FRows.size() || Column < 0 || Column >= FColumns.size())
        return;
    // Row id 3 and column id 5 give (3 << 32) | 5, so two different pairs never share a key.
    const quint64 key = CellKey(FRows.at(Row).Id, FColumns.at(Column).Id);
    // Clearing a cell removes its entry, which keeps MarkCount equal to the number of marked
    // cells.
    if (Mark.isNull())
        FMarks.remove(key);
    else
        FMarks.insert(key, Mark);
    const QModelIndex i = index(Row, Column);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
}

QChar TMatrixModel::Mark(int Row, int Column) const
{
    if (Row < 0 || Row >= FRows.size() || Column < 0 || Column >= FColumns.size())
        return {};
    return FMarks.value(CellKey(FRows.at(Row).Id, FColumns.at(Column).Id));
}

void TMatrixModel::Finish()
{
    if (FRows.isEmpty())
        AppendRow(QStringLiteral("(未選択)"), QString(), 41);
    if (FColumns.isEmpty())
        AppendColumn(QString(), QStringLiteral("(該当なし)"), 41);
}

QStringList TMatrixModel::GridRow(int Row) const
{
    QStringList cells;
    cells.reserve(GridColumnCount());
    if (Row < 2) {
        cells << QString() << QString();
        for (const TMatrixHeader &c : FColumns)
            cells << (Row == 0 ? c.Line0 : c.Line1);
        return cells;
    }
    // Grid rows 0 and 1 are the headers, so grid row 2 is data row 0.
    const TMatrixHeader &r = FRows.at(Row - 2);
    cells << r.Line0 << r.Line1;
    for (const TMatrixHeader &c : FColumns) {
        const QChar m = FMarks.value(CellKey(r.Id, c.Id));
        cells << (m.isNull() ? QString() : QString(m));
    }
    return cells;
}

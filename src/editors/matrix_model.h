#pragma once
// The cells of a dependency matrix, without widgets: data rows and columns, each with two
// header lines and an object-type code, and a mark per cell ("○", "◎" or none). The grid as
// the outputs take it adds two header rows above the data (line 0, line 1 of each column)
// and two header columns before it (line 0, line 1 of each row).
//
// Rows and columns are either appended in the order they come, or kept sorted by their key
// (line 0 + TAB + line 1, compared as UTF-16 code units, no locale) and then by type code,
// a new one inserted where a binary search puts it; one axis of a model uses one of the two.
#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct TMatrixHeader {
    QString Line0;
    QString Line1;
    int Code = 0;  // object-type code (the icon); 0 for none
    QString Key;   // Line0 + TAB + Line1
    quint32 Id = 0;
};

class TMatrixModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { Line0Role = Qt::UserRole + 1, Line1Role, CodeRole };

    explicit TMatrixModel(QObject *Parent = nullptr);

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role = Qt::DisplayRole) const override;
    // Display: the two lines joined by a line break; Line0Role, Line1Role, CodeRole.
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    // A row appended at the end; returns its index.
    int AppendRow(const QString &Line0, const QString &Line1, int Code);
    // The row of that key and code, inserted in sorted place when there is none.
    int FindOrInsertRow(const QString &Line0, const QString &Line1, int Code);
    int AppendColumn(const QString &Line0, const QString &Line1, int Code);
    int FindOrInsertColumn(const QString &Line0, const QString &Line1, int Code);

    void SetMark(int Row, int Column, QChar Mark);
    QChar Mark(int Row, int Column) const; // null when the cell is empty
    int MarkCount() const { return int(FMarks.size()); }

    const TMatrixHeader &RowHeader(int Row) const { return FRows.at(Row); }
    const TMatrixHeader &ColumnHeader(int Column) const { return FColumns.at(Column); }

    // After a build: a matrix without rows gets the row "(未選択)", one without columns the
    // column "(該当なし)" (line 1), both with image 41; the grid is then at least 3 x 3.
    void Finish();

    // The whole grid: GridRowCount() rows of GridColumnCount() cells, header rows and
    // columns included (the four corner cells empty).
    int GridRowCount() const { return int(FRows.size()) + 2; }
    int GridColumnCount() const { return int(FColumns.size()) + 2; }
    QStringList GridRow(int Row) const;

private:
    static quint64 CellKey(quint32 RowId, quint32 ColumnId) { return (quint64(RowId) << 32) | ColumnId; }
    int FindOrInsert(QList<TMatrixHeader> &Axis, bool Rows, const QString &Line0, const QString &Line1, int Code);
    int Append(QList<TMatrixHeader> &Axis, bool Rows, const QString &Line0, const QString &Line1, int Code);

    QList<TMatrixHeader> FRows;
    QList<TMatrixHeader> FColumns;
    QHash<quint64, QChar> FMarks;
    quint32 FNextId = 1;
};

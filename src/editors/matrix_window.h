#pragma once
// The dependency-matrix window: for the objects selected in its connection window's object
// list, what uses them ("OBJECT＼被参照"), what they use ("OBJECT＼参照") and which tables,
// views and indexes have which columns ("項目＼表"), one matrix per page, built for the page
// shown; written to a workbook or copied to the clipboard. Several may be open per
// connection. The window stays with the connection window whose selection it reads (it has
// no connection box) and closes with it.
#include "editors/selection_window.h"
#include "editors/matrix_model.h"

#include <QHeaderView>
#include <functional>

class QMenu;
class QTabWidget;
class QTableView;
class QToolButton;
struct TListTarget;
class TDependencyLookup;

// Where a header cell's text and icon go: the column headers (line 0 and line 1 stacked
// top to bottom) carry text turned by 90 degrees, reading upwards, from (left + 2,
// bottom - 2) on line 0 and (left + 2, bottom - 22) on line 1 with the icon at (left + 1,
// bottom - 20); the row headers (line 0 and line 1 side by side) carry text from (left + 20,
// top + 2) with the icon at (left + 2, top) on line 0 and from (left + 2, top + 2) on line 1.
// Bottom is the first pixel below the cell.
struct TMatrixCellPaint {
    QPoint Text;
    QPoint Icon;       // meaningful only when HasIcon
    bool HasIcon = false;
    bool Turned = false;
};
TMatrixCellPaint MatrixHeaderPaint(Qt::Orientation Orientation, int Line, const QRect &Cell);

// The sizes of the two header lines: heights of the column headers' lines, widths of the row
// headers' lines (18 each to begin with).
struct TMatrixHeaderSizes {
    int ColumnLine0 = 18;
    int ColumnLine1 = 18;
    int RowLine0 = 18;
    int RowLine1 = 18;
    bool operator==(const TMatrixHeaderSizes &) const = default;
};
// The sizes raised (never lowered) to fit every header text of the model: a text counts
// with its width, at most 300, plus 6 for the turned line 0 of a column and line 1 of a row,
// plus 26 (room for the icon) for line 1 of a column and line 0 of a row.
TMatrixHeaderSizes GrowMatrixHeaderSizes(const TMatrixModel &Model, const std::function<int(const QString &)> &Width,
                                         TMatrixHeaderSizes Current);

// A header of the matrix view: two lines per section, drawn from the model's header roles.
class TMatrixHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit TMatrixHeaderView(Qt::Orientation Orientation, QWidget *Parent = nullptr);
    // The extent of the two lines (heights of a column header, widths of a row header).
    void SetLineSizes(int Line0, int Line1);
    int LineSize(int Line) const { return Line == 0 ? FLine0 : FLine1; }
    // The cell of one line inside a section's rectangle.
    QRect LineRect(const QRect &Section, int Line) const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *Painter, const QRect &Rect, int LogicalIndex) const override;

private:
    int FLine0 = 18;
    int FLine1 = 18;
};

class TfrmMatrix : public TSelectionWindow
{
    Q_OBJECT
public:
    enum TPage { pgReferencedBy, pgReferences, pgField };

    static TToolWindowSpec Spec();
    explicit TfrmMatrix(TkdConnForm *Owner);

    TPage ActivePage() const;
    // "OBJECT＼被参照", "OBJECT＼参照" or "項目＼表".
    QString PageTitle() const;
    TMatrixModel *Model() const { return FModel; }
    TMatrixHeaderSizes HeaderSizes() const { return FSizes; }

    void actExcelExecute() override;
    void actCopyExecute() override;

    QMenu *mnuMatrix = nullptr;
    QTabWidget *pagMatrix = nullptr;
    QWidget *tabObject2 = nullptr;
    QWidget *tabObject1 = nullptr;
    QWidget *tabField = nullptr;
    QTableView *grdMatrix = nullptr;
    TMatrixHeaderView *hdrColumns = nullptr;
    TMatrixHeaderView *hdrRows = nullptr;

protected:
    // Builds the matrix of the page shown from the owner's current selection.
    void ReloadData() override;

private:
    void pagMatrixChange();
    void AddObjectRow(TMatrixModel &Model, TDependencyLookup &Lookup, const TListTarget &Target, bool Uses);
    void AddFieldColumn(TMatrixModel &Model, const TListTarget &Target);
    void ShowModel(TMatrixModel *Model);

    TMatrixModel *FModel = nullptr;
    TMatrixHeaderSizes FSizes;
};

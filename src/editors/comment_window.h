#pragma once
// The comment-check window: for the functions and procedures selected in its connection
// window's object list when it opened, every line of their definitions that holds a comment,
// one grid row per line (a routine without any comment gets one row saying so); from a row
// the routine's source editor opens at that line; the list goes to a workbook or the
// clipboard. Several may be open per connection; each closes with its connection window.
#include "editors/selection_window.h"
#include "editors/list_target.h"

#include <QList>

class QLabel;
class QMenu;
class QToolButton;
class TkdStringGrid;

class TfrmComment : public TSelectionWindow
{
    Q_OBJECT
public:
    // The hidden values of a data row (kept in column 0's cell data).
    struct TRowInfo {
        QString Name;
        QString Schema;
        int Code = 52;
        int StartState = 0;
    };

    static TToolWindowSpec Spec();
    explicit TfrmComment(TkdConnForm *Owner);

    // The routines the window works on, fixed when it opened, in list order.
    const QList<TListTarget> &Programs() const { return FPrograms; }
    TRowInfo RowInfo(int Row) const;

    void actExcelExecute() override;
    void actCopyExecute() override;
    // Opens the source of the current row's routine and puts the caret on its line.
    void mnuSourceClick();

    QAction *mnuSource = nullptr;
    QMenu *popComment = nullptr;
    QLabel *lblComment1 = nullptr;
    TkdStringGrid *grdComment = nullptr;

protected:
    // Reads the definitions again and rebuilds the grid.
    void ReloadData() override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetColumnWidths();
    void grdCommentDrawCell(int Col, int Row, const QRect &Rect, QPainter *Painter);

    QList<TListTarget> FPrograms;
};

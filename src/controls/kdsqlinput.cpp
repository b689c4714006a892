#include "controls/kdsqlinput.h"
#include "controls/fsqllog.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "core/exception_text.h"
#include "core/kdforms.h"
#include "core/kdsqlbind.h"
#include "core/kdsqlhistory.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdsub_service.h"
#include "core/kdsub_sql.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <memory>

namespace {

QStringList BindHeader()
{
    return {QStringLiteral("バインド変数名"), QStringLiteral("値"), QStringLiteral("型")};
}

} // namespace

const QString &BindRequestText()
{
    static const QString text = QStringLiteral("バインド変数値を入力して下さい。");
    return text;
}

void SetupBindGrid(TkdStringGrid *Grid, const std::function<QStringList()> &TypeSource)
{
    Grid->SetColCount(3);
    Grid->SetRowCount(2);
    Grid->SetFixedRows(1);
    Grid->SetHeader(BindHeader());
    Grid->SetEditStyles(2, gePickList);
    Grid->hide();
    auto types = std::make_shared<std::optional<QStringList>>();
    Grid->OnGetPickListitems = [types, TypeSource](int ACol, int, QStringList &AItems) {
        if (ACol != 2)
            return;
        if (!*types) {
            QStringList known;
            if (TypeSource)
                for (const QString &t : TypeSource())
                    if (IsKnownBindType(t))
                        known << t;
            *types = known;
        }
        AItems = **types;
    };
    // The variable names are the statement's: column 0 is never edited. The value and type
    // cells take typed keys wherever the current cell moved from (Tab, the arrows, a click),
    // not only when the grid gets the focus: after Tab through a name cell the value cell
    // beside it took no keys.
    const auto editTriggers = [Grid](int ACol) {
        Grid->setEditTriggers(ACol == 0 ? QAbstractItemView::NoEditTriggers
                                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                              | QAbstractItemView::AnyKeyPressed);
    };
    QObject::connect(Grid, &TkdStringGrid::OnSelectCell, Grid, [editTriggers](TkdStringGrid *, int ACol, int) { editTriggers(ACol); });
    QObject::connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, Grid,
                     [Grid, editTriggers](const QModelIndex &ACurrent) {
                         editTriggers(ACurrent.column());
                         // A grid that shows its editor always opens it on the value or type
                         // cell reached (the grid looked before the triggers were set).
                         if (ACurrent.column() != 0 && Grid->GridMode() == geAccess && Grid->hasFocus()
                             && !Grid->EditorMode())
                             Grid->edit(ACurrent);
                     });
}

void BindGridParams(TkdStringGrid *Grid, db::Query &Query, const std::function<void()> &Fit)
{
    const int n = Query.paramCount();
    if (n == 0) {
        Grid->hide();
        return;
    }
    bool changed = false;
    const bool opening = Grid->isHidden();
    if (opening) {
        // Shown first: a splitter gives a hidden widget no room, so sizes set before would
        // leave the grid squeezed to its minimum.
        Grid->show();
        changed = true;
    }
    if (Grid->RowCount() != n + 1) {
        Grid->SetRowCount(n + 1);
        changed = true;
    }
    Grid->SetHeader(BindHeader());
    Grid->SetEditStyles(2, gePickList);
    for (int r = 1; r <= n; ++r) {
        const QString name = Query.param(r - 1).name();
        if (Grid->Cells(0, r) != name) {
            Grid->SetCells(1, r, QString());
            changed = true;
        }
        Grid->SetCells(0, r, name);
    }
    Grid->SetFixedRows(1);
    Grid->show();
    if (opening && Fit)
        Fit();
    if (changed) {
        Grid->SetCurrentCell(1, 1);
        // The values are asked for: what is typed next goes into the first value, never into
        // the statement the run came from (the value's editor when the grid shows one).
        if (TkdInplaceEditor *editor = Grid->InplaceEditor(); editor && editor->Edit())
            editor->Edit()->setFocus(Qt::OtherFocusReason);
        else
            Grid->setFocus(Qt::OtherFocusReason);
        if (TkdMainForm *m = TkdMainForm::Instance())
            m->SetStatusText(BindRequestText());
        throw EAbort();
    }
    for (int r = 1; r <= n; ++r)
        BindParamValue(Query.param(r - 1), Grid->Cells(2, r), Grid->Cells(1, r));
}

void FitBindGrid(TkdStringGrid *Grid, QSplitter *Row, QSplitter *Column)
{
    // A third of the editor row, each column a third of that; but never narrower than the
    // column titles, and the editor row grows (the panel below keeping its minimum) until
    // the rows show, so a small window does not open the grid with its titles and rows cut.
    const int total = Row->width();
    const int w = qMax(210, total / 3);
    int columns = 0;
    for (int c = 0; c < 3; ++c) {
        Grid->setColumnWidth(c, qMax(w / 3 - 2, Grid->horizontalHeader()->sectionSizeHint(c)));
        columns += Grid->columnWidth(c);
    }
    const int frame = 2 * Grid->frameWidth();
    // Room for a vertical scroll bar too, should the rows outgrow the panel.
    const int scrollBar = Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid);
    const int needed = columns + frame + scrollBar + 2;
    const int gridWidth = qMin(qMax(w, needed), qMax(w, total - 100));
    const int gridIndex = Row->indexOf(Grid);
    QList<int> widths = Row->sizes();
    if (widths.size() == 2 && gridIndex >= 0) {
        widths[gridIndex] = gridWidth;
        widths[1 - gridIndex] = qMax(30, total - gridWidth);
        Row->setSizes(widths);
    }
    if (!Column)
        return;
    int rowsHeight = qMax(Grid->horizontalHeader()->height(), Grid->horizontalHeader()->sizeHint().height()) + frame;
    for (int r = 0; r < Grid->Model()->rowCount(); ++r)
        rowsHeight += Grid->rowHeight(r);
    if (columns + frame > gridWidth)
        rowsHeight += scrollBar;
    // The pane of Column that holds the row (the row may sit in a panel of its own, below
    // other panes such as the query builder): it grows by what the row itself lacks.
    QWidget *pane = Row;
    while (pane && pane->parentWidget() != Column)
        pane = pane->parentWidget();
    const int rowIndex = pane ? Column->indexOf(pane) : -1;
    QList<int> heights = Column->sizes();
    const int missing = rowsHeight - Row->height();
    if (rowIndex < 0 || rowIndex + 1 >= heights.size() || missing <= 0)
        return;
    // A splitter between the pane and the row (the builder above the editor) would share the
    // pane's growth out by its own rule: the row takes all of it, and what the pane could not
    // grow by comes from the pane beside the row down to that pane's minimum.
    auto *inner = qobject_cast<QSplitter *>(Row->parentWidget());
    if (inner == Column || (inner && inner->count() != 2))
        inner = nullptr;
    const QList<int> before = inner ? inner->sizes() : QList<int>();
    const int was = heights.at(rowIndex);
    const int both = was + heights.at(rowIndex + 1);
    const int top = qMin(was + missing, qMax(was, both - 90));
    heights[rowIndex] = top;
    heights[rowIndex + 1] = both - top;
    Column->setSizes(heights);
    if (!inner || before.size() != 2)
        return;
    // What the pane really grew by: the pane below it may keep more than 90 pixels.
    const int grown = qMax(0, Column->sizes().at(rowIndex) - was);
    const int index = inner->indexOf(Row);
    QWidget *other = inner->widget(1 - index);
    QList<int> sizes = before;
    const int given = qMin(missing - grown, qMax(0, before.at(1 - index) - (other->isHidden() ? 0 : other->minimumHeight())));
    sizes[index] = before.at(index) + grown + qMax(0, given);
    sizes[1 - index] = before.at(1 - index) - qMax(0, given);
    inner->setSizes(sizes);
}

QString StatementErrorText(const std::exception &e)
{
    if (auto *d = dynamic_cast<const db::Error *>(&e))
        return d->message;
    if (auto *b = dynamic_cast<const EBindConvertError *>(&e))
        return b->Message();
    if (auto *f = dynamic_cast<const TkdFileError *>(&e))
        return f->Message();
    return ExceptionText(e);
}

// ---------------------------------------------------------------------------------------------

QString EditorDocumentText(const TkdMemo *Editor)
{
    const long length = Editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (length <= 0)
        return QString();
    // The buffer's bytes in one piece (the editor closes its gap for it), valid until the text
    // changes; decoded as text() decodes them.
    const auto *bytes = reinterpret_cast<const char *>(Editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return Editor->isUtf8() ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length);
}

void RecordSQLHistory(TkdMemo *Editor, int &Log)
{
    RecordSQLHistory(Editor, Log, Editor->text());
}

void RecordSQLHistory(TkdMemo *Editor, int &Log, const QString &Text)
{
    // Every line ends with CR LF, whichever end the editor's lines had; a line break inside a
    // literal, a quoted name or a body stays as it was typed: the text recalled and run again
    // is the statement that ran (a value 'a<LF>b' must not come back as 'a<CR><LF>b').
    RecordJoinedSQLHistory(Editor, Log, SqlTextJoinedLines(Text, u"\r\n"));
}

void RecordJoinedSQLHistory(TkdMemo *Editor, int &Log, QString Joined)
{
    TSQLHistory h = TSQLHistory::Global();
    Joined += QStringLiteral("\r\n");
    // The statement runs whatever happens to its recording; a failure is told with its
    // reason, once while it lasts.
    switch (h.Record(Joined)) {
    case TSQLHistory::TRecordResult::Failed:
        if (TSQLHistory::FailureSaid() != h.FailureReason() || h.FailureReason().isEmpty()) {
            TSQLHistory::FailureSaid() = h.FailureReason();
            ShowMessageBox(h.FailureMessage(), MB_OK | MB_ICONERROR);
        }
        break;
    case TSQLHistory::TRecordResult::Recorded:
        TSQLHistory::FailureSaid().clear();
        break;
    case TSQLHistory::TRecordResult::Off:
        break;
    }
    if (TkdOption::Global().SQLBuf > 0)
        Log = 0;
    Editor->setModified(false);
}

void ShowSQLHistoryEntry(TkdMemo *Editor, int Log)
{
    Editor->clear();
    if (Log >= 0) {
        if (std::optional<QString> t = TSQLHistory::Global().Read(Log)) {
            QString text = *t;
            // The file holds CR LF after each line; the editor shows the lines.
            if (text.endsWith(QStringLiteral("\r\n")))
                text.chop(2);
            Editor->setText(text);
        }
    }
    Editor->setModified(false);
    Editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    Editor->setCursorPosition(0, 0);
}

void SQLHistoryPrev(TkdMemo *Editor, int &Log, const std::function<void()> &Loaded)
{
    TkdWaitCursor wait;
    // The text being edited is kept: a modified text is recorded first, as a run does.
    if (Editor->isModified())
        RecordSQLHistory(Editor, Log);
    // The list of the work folder in use (read again after the folder changed).
    if (Log < TSQLHistory::Global().Count() - 1) {
        ++Log;
        ShowSQLHistoryEntry(Editor, Log);
        if (Loaded)
            Loaded();
    }
    Editor->CloseCodeAssist(false);
}

void SQLHistoryNext(TkdMemo *Editor, int &Log, const std::function<void()> &Loaded)
{
    TkdWaitCursor wait;
    if (Editor->isModified())
        RecordSQLHistory(Editor, Log);
    if (Log >= 0) {
        --Log;
        ShowSQLHistoryEntry(Editor, Log);
        if (Loaded)
            Loaded();
    }
    Editor->CloseCodeAssist(false);
}

void ShowSQLHistoryList(QWidget *Owner, TkdMemo *Editor, int &Log, const std::function<void()> &Loaded)
{
    if (Editor->isModified())
        RecordSQLHistory(Editor, Log);
    const int i = TfrmSQLLog::ShowWindow(Owner);
    if (i >= 0) {
        TkdWaitCursor wait;
        Log = i;
        ShowSQLHistoryEntry(Editor, Log);
        if (Loaded)
            Loaded();
    }
}

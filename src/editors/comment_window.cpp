/*
 * Lists the comment lines of the selected routines and leads from a line to its place in the
 * source. The constructor fixes the set of routines in FPrograms; ReloadData fetches each
 * definition, runs it through CommentLines and fills the grid. From then on the grid is the only
 * store: painting, opening the source, the Excel output and the copy all read its cells. Details
 * that have no column of their own travel as a value list on column 0, written by ReloadData and
 * unpacked by RowInfo.
 */
#include "editors/comment_window.h"

#include "core/kdlistoutput.h"

#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "core/kdclipboard.h"
#include "core/kddialogsupport.h"
#include "core/kdlistoutput.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "editors/comment_scan.h"
#include "editors/source_editor.h"
#include "platform/db/dbquery.h"
#include "platform/workbook.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Also serves as a marker: grdCommentDrawCell compares the cell's text with it to choose red over
// the comment colours.
const QString kNoComment = QStringLiteral("（コメントはありません）");

// A cell's text as it leaves the window: line breaks become blanks.
QString Flat(QString s)
{
    return s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

} // namespace

TToolWindowSpec TfrmComment::Spec()
{
    TToolWindowSpec s;
    s.ObjectName = QStringLiteral("frmComment");
    s.Prefix = QStringLiteral("コメントチェック - ");
    s.LayoutKey = QStringLiteral("COMMENT");
    s.Size = QSize(876, 583);
    s.TaskIcon = 88;
    s.Several = true;
    return s;
}

// The selection is read only here. ReloadData reads the definitions of these same routines again,
// whatever is selected by then.
TfrmComment::TfrmComment(TkdConnForm *Owner)
    : TSelectionWindow(Owner, Spec(),
                       {QStringLiteral("一覧の内容を最新の状態に更新します。|一覧の内容を最新の状態に更新します。"),
                        QStringLiteral("出力(&P)"), QStringLiteral("表の結果を外部に出力します。|表の結果を外部に出力します。"),
                        QStringLiteral("エクセル出力|実行結果をEXCELに出力します。")})
{
    // The routines selected when the window opened; other kinds in the selection have no
    // definition to scan and are left out.
    for (const TListTarget &t : SelectedListTargets(Owner))
        if (IsRoutineCode(t.Code))
            FPrograms << t;
    mnuSource = NewAction("mnuSource", QStringLiteral("ソースを表示(&V)"),
                          QStringLiteral("該当のソースを表示します。|該当のソースを表示します。"), -1,
                          [this] { mnuSourceClick(); });
    popComment = new QMenu(this);
    popComment->setObjectName(QStringLiteral("popComment"));
    popComment->addAction(mnuSource);

    auto *pnlDesc = new QWidget(this);
    pnlDesc->setObjectName(QStringLiteral("pnlDesc"));
    pnlDesc->setFixedHeight(25);
    auto *descRow = new QVBoxLayout(pnlDesc);
    descRow->setContentsMargins(6, 0, 6, 0);
    lblComment1 = new QLabel(QStringLiteral("ソースからコメント行のみ抽出し一覧表示します。"
                                            "※不要なコメントの消し忘れや、コメント規約の確認などに使用することができます。"),
                             pnlDesc);
    lblComment1->setObjectName(QStringLiteral("lblComment1"));
    descRow->addWidget(lblComment1);
    BodyLayout()->addWidget(pnlDesc);

    grdComment = new TkdStringGrid(this);
    grdComment->setObjectName(QStringLiteral("grdComment"));
    grdComment->SetColCount(5);
    grdComment->SetFixedRows(1);
    // The title row plus one blank data row; ReloadData keeps to the same minimum when it finds
    // nothing.
    grdComment->SetRowCount(2);
    grdComment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdComment->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdComment->verticalHeader()->setDefaultSectionSize(16);
    grdComment->verticalHeader()->setMinimumSectionSize(16);
    grdComment->horizontalHeader()->setStretchLastSection(false);
    grdComment->setWordWrap(false);
    grdComment->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse presses in an item view arrive at its viewport, so a filter on the grid itself would
    // not see them.
    grdComment->viewport()->installEventFilter(this);
    BodyLayout()->addWidget(grdComment, 1);
    connect(grdComment, &QAbstractItemView::doubleClicked, this, [this] { GuardedCall([this] { mnuSourceClick(); }); });
    // A scroll area reports this position in viewport coordinates, so it has to be mapped through
    // the viewport, not the grid.
    connect(grdComment, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popComment->popup(grdComment->viewport()->mapToGlobal(p)); });
    // The connection must be direct: the painter is usable only while the grid is drawing the
    // cell, so the handler has to finish before the signal returns.
    connect(grdComment, &TkdStringGrid::OnDrawCell, this,
            [this](TkdStringGrid *, int c, int r, const QRect &rect, QPainter *painter, QStyle::State) {
                grdCommentDrawCell(c, r, rect, painter);
            },
            Qt::DirectConnection);
    SetColumnWidths();
}

// Unpacks name, code, schema and start state in the order in which ReloadData packs them; a change
// to one list must be made in the other. A row without exactly four values, such as the blank one,
// gives a default TRowInfo, which mnuSourceClick recognises by its empty name.
TfrmComment::TRowInfo TfrmComment::RowInfo(int Row) const
{
    const QVariantList v = grdComment->Objects(0, Row).toList();
    TRowInfo info;
    if (v.size() == 4) {
        info.Name = v.at(0).toString();
        info.Code = v.at(1).toInt();
        info.Schema = v.at(2).toString();
        info.StartState = v.at(3).toInt();
    }
    return info;
}

void TfrmComment::SetColumnWidths()
{
    // A resize may come before the constructor has made the grid.
    if (!grdComment)
        return;
    grdComment->setColumnWidth(0, 0);
    // Hidden, yet still in use: column 0 holds the routine's OID and the row's value list, and
    // both outputs include it.
    grdComment->setColumnHidden(0, true);
    grdComment->setColumnWidth(1, 150);
    grdComment->setColumnWidth(2, 100);
    grdComment->setColumnWidth(3, 50);
    // The comment column takes what the other three leave: a viewport 876 wide gives 573, and one
    // of 353 or less gives the minimum of 50.
    grdComment->setColumnWidth(4, std::max(50, grdComment->viewport()->width() - 150 - 100 - 50 - 3));
}

void TfrmComment::resizeEvent(QResizeEvent *Event)
{
    TkdToolWindow::resizeEvent(Event);
    SetColumnWidths();
}

bool TfrmComment::eventFilter(QObject *Watched, QEvent *Event)
{
    // A right click makes the data cell under the mouse current, so the pop-up menu acts on
    // the row under the mouse.
    if (grdComment && Watched == grdComment->viewport() && Event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(Event);
        if (e->button() == Qt::RightButton) {
            const QPoint cell = grdComment->MouseCoord(e->position().toPoint());
            // Row 0 is the title row and column 0 the hidden OID, so a right click there leaves
            // the current row alone.
            if (cell.x() >= 1 && cell.y() >= 1)
                grdComment->SetCurrentCell(cell.x(), cell.y());
        }
    }
    return TkdToolWindow::eventFilter(Watched, Event);
}

// Runs one query per routine and scans its definition before going on to the next. A database
// error or a stop by the user ends the loop, but the rows gathered so far are still shown.
// Messages wait until the grid is filled, and an error takes precedence over the list of routines
// that were not found.
void TfrmComment::ReloadData()
{
    TkdConnForm *owner = OwnerForm();
    if (!owner)
        return;
    static const QString sql = QStringLiteral(" SELECT oid,       pg_get_functiondef(oid) FROM   pg_proc WHERE  oid = :OID");
    grdComment->Model()->ClearCells();
    grdComment->SetHeader({QStringLiteral("OID"), QStringLiteral("プログラム名"), QStringLiteral("引数"),
                           QStringLiteral("行番号"), QStringLiteral("コメント")});

    // The rows are gathered first and reach the grid in one step.
    struct TRow {
        QStringList Cells;
        QVariantList Info;
    };
    QList<TRow> rows;
    QStringList missing;
    QString error;
    {
        TkdLoopScope loop;
        const int count = int(FPrograms.size());
        bool stopped = false;
        for (int n = 0; n < count && !stopped; ++n) {
            // A true result means stop. The routines already scanned keep their rows.
            if (loop.Step(n + 1, count))
                break;
            const TListTarget &p = FPrograms.at(n);
            const QString oid = QString::number(p.Oid);
            QString definition;
            bool found = false;
            try {
                db::Query *q = owner->OpenLookup(sql, {oid});
                found = !q->eof();
                if (found)
                    definition = q->fieldByName(QStringLiteral("pg_get_functiondef")).asString();
                // Nothing to do with the rows: EAbort below is caught ahead of std::exception so
                // that an abort leaves the method instead of turning into an error message.
                q->close();
            } catch (const EAbort &) {
                throw;
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
                break;
            }
            // A routine dropped since the window opened has no row in pg_proc. It is noted as
            // name(arguments) and the loop goes on.
            if (!found) {
                missing << p.Name + u'(' + p.Args + u')';
                continue;
            }
            // The poll repeats the step of the same routine, so a long definition can be
            // interrupted midway. Setting stopped also ends the outer loop, while the lines found
            // before the stop are still added below.
            const QList<TCommentLine> lines = CommentLines(definition, [&](int line) {
                stopped = loop.Step(n + 1, count);
                Q_UNUSED(line);
                return stopped;
            });
            bool first = true;
            for (const TCommentLine &l : lines) {
                rows.append({{oid, first ? p.Name : QString(), first ? p.Args : QString(), QString::number(l.Line), l.Text},
                             {p.Name, p.Code, p.Schema, l.StartState}});
                first = false;
            }
            // After a stop, an empty result does not show that the routine has no comments, so the
            // note is left out. The "-" in place of a line number is what keeps mnuSourceClick
            // from jumping.
            if (lines.isEmpty() && !stopped)
                rows.append({{oid, p.Name, p.Args, QStringLiteral("-"), kNoComment}, {p.Name, p.Code, p.Schema, 0}});
        }
    }
    // One row more than the data for the titles: 10 found lines make 11 rows, none make 2.
    grdComment->SetRowCount(std::max(2, int(rows.size()) + 1));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 5; ++c)
            grdComment->SetCells(c, r + 1, rows.at(r).Cells.at(c));
        grdComment->SetObjects(0, r + 1, rows.at(r).Info);
    }
    SetColumnWidths();
    if (!error.isEmpty())
        ShowError(error);
    else if (!missing.isEmpty())
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。\n") + missing.join(u'\n'), MB_OK | MB_ICONWARNING);
}

// Repaints only the comment column's data rows. It depends on the start state kept with each row,
// because a line in the middle of a block comment has no marker to show that it is green.
void TfrmComment::grdCommentDrawCell(int Col, int Row, const QRect &Rect, QPainter *Painter)
{
    if (Col != 4 || Row < 1)
        return;
    const QString text = grdComment->Cells(4, Row);
    // Clip, font and pen are changed below; without the matching restore they would carry over
    // into whatever is painted next.
    Painter->save();
    Painter->setClipRect(Rect);
    // The grid has drawn the plain text already: the cell is painted afresh, character by
    // character in its colour.
    const bool current = grdComment->selectionModel()->isRowSelected(grdComment->Model()->IndexOf(4, Row).row());
    Painter->fillRect(Rect, current ? grdComment->palette().color(QPalette::Highlight).lighter(190)
                                    : grdComment->palette().color(QPalette::Base));
    Painter->setFont(grdComment->font());
    const QFontMetrics fm(grdComment->font());
    int x = Rect.left() + 2;
    // drawText takes the baseline as y, hence the font's ascent added to the top.
    const int y = Rect.top() + 1 + fm.ascent();
    if (text == kNoComment) {
        Painter->setPen(QColor(255, 0, 0));
        Painter->drawText(x, y, text);
    } else {
        const QList<QColor> colours = CommentLineColours(text, RowInfo(Row).StartState);
        const int tabWidth = SharedEditorProp().Caret.TabSpaceCount;
        const int blank = fm.horizontalAdvance(u' ');
        // Only a character's left edge is tested, so the last one may reach past the cell; the
        // clip set above cuts it off.
        for (int i = 0; i < colours.size() && x < Rect.right(); ++i) {
            const QChar c = text.at(i);
            if (c == u'\t') {
                // Only the text before the TAB decides its width: with stops every 4 columns, a
                // TAB after "ab" moves on by two blanks.
                x += blank * TabFill(QStringView(text).left(i), tabWidth);
                continue;
            }
            Painter->setPen(colours.at(i));
            Painter->drawText(x, y, QString(c));
            x += fm.horizontalAdvance(c);
        }
    }
    Painter->restore();
}

// Opens the routine's source, or finds the editor already showing it, and jumps to the comment's
// line. Double click and pop-up menu both come here. A blank row stops at the check for an empty
// name or zero OID.
void TfrmComment::mnuSourceClick()
{
    TkdConnForm *owner = OwnerForm();
    const int row = grdComment->Row();
    if (!owner || row < 1 || row >= grdComment->RowCount())
        return;
    const TRowInfo info = RowInfo(row);
    const quint32 oid = ListOid(grdComment->Cells(0, row));
    if (info.Name.isEmpty() || oid == 0)
        return;
    TfrmSource *editor = nullptr;
    try {
        editor = qobject_cast<TfrmSource *>(owner->OpenObject(info.Code, info.Schema, info.Name, omSource, false, 0, oid));
    } catch (const std::exception &) {
        // Opening the source is a convenience: a failure leaves the list as it is.
    }
    if (!editor) {
        // The routine's editor was open already and has been brought to the front: the last
        // one of this connection on that routine.
        if (TkdMainForm *host = TkdMainForm::Instance()) {
            const QList<QWidget *> windows = host->ChildWindows();
            // Goes from the end of the window list and stops at the first match. The owner is
            // compared as well as the OID, since another connection's database can use the same
            // OID for another routine.
            for (auto it = windows.crbegin(); it != windows.crend() && !editor; ++it) {
                auto *w = qobject_cast<TfrmSource *>(*it);
                if (w && w->OwnerForm() == owner && w->OID() == oid)
                    editor = w;
            }
        }
    }
    if (!editor)
        return;
    bool ok = false;
    const int line = grdComment->Cells(3, row).toInt(&ok);
    // The row for a routine without comments has "-" here: its source is opened, but there is no
    // line to go to.
    if (!ok)
        return;
    // The source tab is brought forward before the jump, so the line is shown even if the editor
    // was on another tab.
    editor->pagObject->setCurrentWidget(editor->tabSource);
    editor->txtSource->Jump(line);
}

void TfrmComment::actExcelExecute()
{
    TkdOption &opt = TkdOption::Global();
    const QString file = PromptExcelFile(this, QStringLiteral("COMMENT"));
    // An empty name means there is no file to write, so nothing happens.
    if (file.isEmpty())
        return;
    int cut = 0;
    {
        TkdWaitCursor wait;
        try {
            wb::Workbook book = wb::Workbook::blank();
            wb::Sheet &sheet = book.activeSheet();
            // Columns are counted from 1 here, so 5 is the grid's column 4, the comment text.
            sheet.setColumnWidth(5, 100);
            // The OID and the line number are numbers; the names and comments their text.
            QList<QVariantList> values;
            values.reserve(grdComment->RowCount());
            for (int r = 0; r < grdComment->RowCount(); ++r) {
                QVariantList row;
                // Starts from row 0, so the titles are written too. They stay text even in the two
                // number columns, hence the r > 0.
                for (int c = 0; c < 5; ++c)
                    row << WorkbookCellValue(Flat(grdComment->Cells(c, r)), r > 0 && (c == 0 || c == 3));
                values << row;
            }
            cut = WriteWorkbookRows(sheet, 1, 1, values);
            book.save(file);
        } catch (const wb::Error &e) {
            ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
            return;
        }
    }
    ShowMessageBox(WorkbookWrittenText(cut), MB_OK | MB_ICONINFORMATION);
    // Reached only after a successful save, so a failed one leaves the remembered folder alone.
    // absolutePath gives no closing slash below the root: "/out/a.xlsx" is kept as "/out/".
    opt.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}

void TfrmComment::actCopyExecute()
{
    // The data rows with the hidden OID first; the title row is not copied.
    const TkdStringGrid *grid = grdComment;
    // The callback's index starts at 0 for the first data row, so grid row i + 1 is read and the
    // count is one less than RowCount.
    CopyRowsToClipboard(grid->RowCount() - 1, [grid](int i) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << Flat(grid->Cells(c, i + 1));
        return cells;
    });
}

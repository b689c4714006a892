/*
 * Shows how the objects selected in the owner's list depend on others, or which fields the
 * selected tables have, and hands the result to a workbook or the clipboard. One grid serves all
 * three tabs: a tab change moves it to the new page and reloads. ReloadData fills a fresh model
 * from the selection, and ShowModel swaps it in and widens the header bands where needed.
 * TMatrixHeaderView paints those bands at the positions MatrixHeaderPaint gives, whose offsets
 * must agree with the margins in GrowMatrixHeaderSizes. Both outputs read the model on show and do
 * not query again.
 */
#include "editors/matrix_window.h"

#include "core/kdclipboard.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "editors/dependency_lookup.h"
#include "editors/list_target.h"
#include "editors/matrix_output.h"
#include "platform/workbook.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Longer header texts do not widen the band any further; they are clipped when painted.
constexpr int kMaxTextWidth = 300;
constexpr int kIconSize = 16;

int Extent(const QRect &r, Qt::Orientation o)
{
    return o == Qt::Horizontal ? r.width() : r.height();
}

} // namespace

TMatrixCellPaint MatrixHeaderPaint(Qt::Orientation Orientation, int Line, const QRect &Cell)
{
    TMatrixCellPaint p;
    // This bottom is one past the last pixel, unlike QRect::bottom(), and the offsets below count
    // from it.
    const int left = Cell.x(), top = Cell.y(), bottom = Cell.y() + Cell.height();
    if (Orientation == Qt::Horizontal) {
        p.Turned = true;
        if (Line == 0) {
            p.Text = QPoint(left + 2, bottom - 2);
        } else {
            // Turned text starts here and runs upwards, so the icon sits below it. In a cell from
            // y 0 with height 100 the text starts at 78 and the 16-pixel icon covers 80 to 95.
            p.Text = QPoint(left + 2, bottom - 22);
            p.Icon = QPoint(left + 1, bottom - 20);
            p.HasIcon = true;
        }
    } else if (Line == 0) {
        p.Text = QPoint(left + 20, top + 2);
        p.Icon = QPoint(left + 2, top);
        p.HasIcon = true;
    } else {
        p.Text = QPoint(left + 2, top + 2);
    }
    return p;
}

TMatrixHeaderSizes GrowMatrixHeaderSizes(const TMatrixModel &Model, const std::function<int(const QString &)> &Width,
                                         TMatrixHeaderSizes Current)
{
    auto w = [&Width](const QString &s) { return s.isEmpty() ? 0 : std::min(kMaxTextWidth, Width(s)); };
    for (int c = 0; c < Model.columnCount(); ++c) {
        const TMatrixHeader &h = Model.ColumnHeader(c);
        Current.ColumnLine0 = std::max(Current.ColumnLine0, w(h.Line0) + 6);
        Current.ColumnLine1 = std::max(Current.ColumnLine1, w(h.Line1) + 26);
    }
    for (int r = 0; r < Model.rowCount(); ++r) {
        const TMatrixHeader &h = Model.RowHeader(r);
        Current.RowLine0 = std::max(Current.RowLine0, w(h.Line0) + 26);
        Current.RowLine1 = std::max(Current.RowLine1, w(h.Line1) + 6);
    }
    return Current;
}

// ---------------------------------------------------------------------------------------------

TMatrixHeaderView::TMatrixHeaderView(Qt::Orientation Orientation, QWidget *Parent) : QHeaderView(Orientation, Parent)
{
    setSectionResizeMode(QHeaderView::Interactive);
    // 18 pixels hold the 16-pixel icon, drawn 1 pixel in, and the border line at the right edge of
    // a column.
    setDefaultSectionSize(18);
    setMinimumSectionSize(8);
    setHighlightSections(false);
    setSectionsClickable(false);
}

void TMatrixHeaderView::SetLineSizes(int Line0, int Line1)
{
    FLine0 = Line0;
    FLine1 = Line1;
    // The thickness comes from sizeHint, so the layout has to be told that it changed; the repaint
    // alone would keep the old band.
    updateGeometry();
    viewport()->update();
}

QRect TMatrixHeaderView::LineRect(const QRect &Section, int Line) const
{
    if (orientation() == Qt::Horizontal)
        return Line == 0 ? QRect(Section.x(), Section.y(), Section.width(), FLine0)
                         : QRect(Section.x(), Section.y() + FLine0, Section.width(), FLine1);
    return Line == 0 ? QRect(Section.x(), Section.y(), FLine0, Section.height())
                     : QRect(Section.x() + FLine0, Section.y(), FLine1, Section.height());
}

QSize TMatrixHeaderView::sizeHint() const
{
    const QSize base = QHeaderView::sizeHint();
    // Only the thickness is replaced; the extent along the header stays as Qt computes it.
    return orientation() == Qt::Horizontal ? QSize(base.width(), FLine0 + FLine1) : QSize(FLine0 + FLine1, base.height());
}

void TMatrixHeaderView::paintSection(QPainter *Painter, const QRect &Rect, int LogicalIndex) const
{
    if (!Rect.isValid() || !model())
        return;
    const QPalette &pal = palette();
    const QIcon none;
    for (int line = 0; line < 2; ++line) {
        const QRect cell = LineRect(Rect, line);
        Painter->save();
        // Keeps a text longer than its line from running into the other line or the next section.
        Painter->setClipRect(cell);
        Painter->fillRect(cell, pal.button());
        Painter->setPen(pal.color(QPalette::Mid));
        Painter->drawLine(cell.topRight(), cell.bottomRight());
        Painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        // The lines are read by their own roles, since the display role joins both into one text.
        const QString text = model()->headerData(LogicalIndex, orientation(),
                                                 line == 0 ? TMatrixModel::Line0Role : TMatrixModel::Line1Role)
                                 .toString();
        const int code = model()->headerData(LogicalIndex, orientation(), TMatrixModel::CodeRole).toInt();
        const TMatrixCellPaint p = MatrixHeaderPaint(orientation(), line, cell);
        Painter->setPen(pal.color(QPalette::ButtonText));
        Painter->setFont(font());
        if (p.Turned) {
            // Turned 90 degrees counter-clockwise: the text runs upwards, its top to the left.
            Painter->save();
            Painter->translate(p.Text);
            // After the turn, x runs up the screen and y to the right. The text rectangle
            // therefore takes the cell's height as its width and the cell's width as its height.
            Painter->rotate(-90);
            Painter->drawText(QRect(0, 0, Extent(cell, Qt::Vertical), cell.width()), Qt::AlignLeft | Qt::AlignTop, text);
            Painter->restore();
        } else {
            Painter->drawText(QRect(p.Text, cell.bottomRight()), Qt::AlignLeft | Qt::AlignTop, text);
        }
        if (p.HasIcon && code > 0)
            if (TkdMainForm *host = TkdMainForm::Instance())
                Painter->drawPixmap(p.Icon, host->Image(code).pixmap(kIconSize, kIconSize));
        Painter->restore();
    }
}

// ---------------------------------------------------------------------------------------------

TToolWindowSpec TfrmMatrix::Spec()
{
    TToolWindowSpec s;
    s.ObjectName = QStringLiteral("frmMatrix");
    s.Prefix = QStringLiteral("マトリックス表 - ");
    s.LayoutKey = QStringLiteral("MATRIX");
    s.Size = QSize(592, 400);
    s.TaskIcon = 1;
    s.Several = true;
    return s;
}

TfrmMatrix::TfrmMatrix(TkdConnForm *Owner)
    : TSelectionWindow(Owner, Spec(),
                       {QStringLiteral("表の内容を最新の状態に更新します。|表の内容を最新の状態に更新します。"),
                        QStringLiteral("出力(&O)"), QStringLiteral("表の内容を外部に出力します。|表の内容を外部に出力します。"),
                        QStringLiteral("Excel出力|表の内容をExcelファイルに出力します。")})
{
    mnuMatrix = new QMenu(QStringLiteral("マトリックス表(&O)"), this);
    mnuMatrix->setObjectName(QStringLiteral("mnuMatrix"));
    mnuMatrix->addAction(actExcel);
    mnuMatrix->addAction(actCopy);
    SetMergedMenu(mnuMatrix);

    pagMatrix = new QTabWidget(this);
    pagMatrix->setObjectName(QStringLiteral("pagMatrix"));
    auto page = [this](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        pagMatrix->addTab(w, caption);
        return w;
    };
    tabObject2 = page("tabObject2", QStringLiteral("OBJECT＼被参照"));
    tabObject1 = page("tabObject1", QStringLiteral("OBJECT＼参照"));
    tabField = page("tabField", QStringLiteral("項目＼表"));
    // The grid starts on the first tab, which is the current one, so page and grid agree before
    // any tab change.
    grdMatrix = new QTableView(tabObject2);
    grdMatrix->setObjectName(QStringLiteral("grdMatrix"));
    QFont font(TkdOption::Global().GridFontName);
    font.setPixelSize(13);
    grdMatrix->setFont(font);
    hdrColumns = new TMatrixHeaderView(Qt::Horizontal, grdMatrix);
    hdrRows = new TMatrixHeaderView(Qt::Vertical, grdMatrix);
    hdrColumns->setFont(font);
    hdrRows->setFont(font);
    grdMatrix->setHorizontalHeader(hdrColumns);
    grdMatrix->setVerticalHeader(hdrRows);
    grdMatrix->setCornerButtonEnabled(false);
    grdMatrix->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMatrix->setSelectionMode(QAbstractItemView::SingleSelection);
    tabObject2->layout()->addWidget(grdMatrix);
    BodyLayout()->addWidget(pagMatrix, 1);
    // Connected only after the tabs are added: adding the first tab already changes the current
    // index, and the handler needs the grid to exist.
    connect(pagMatrix, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { pagMatrixChange(); }); });
    // An empty model from the start gives the grid and both outputs something to read before the
    // first load.
    ShowModel(new TMatrixModel(this));
}

TfrmMatrix::TPage TfrmMatrix::ActivePage() const
{
    QWidget *w = pagMatrix->currentWidget();
    // Whatever is not one of the two named tabs counts as the first page.
    return w == tabObject1 ? pgReferences : w == tabField ? pgField : pgReferencedBy;
}

QString TfrmMatrix::PageTitle() const
{
    return pagMatrix->tabText(pagMatrix->currentIndex());
}

void TfrmMatrix::pagMatrixChange()
{
    // Adding the grid to another page's layout also makes it a child of that page, so it leaves
    // the old one. The reload must follow, because the content depends on the active page.
    pagMatrix->currentWidget()->layout()->addWidget(grdMatrix);
    Reload();
}

void TfrmMatrix::ShowModel(TMatrixModel *Model)
{
    TMatrixModel *old = FModel;
    FModel = Model;
    // The view gets the new model before the old one is deleted, so it never points to a deleted
    // model. The view does not own its model, hence the explicit delete.
    grdMatrix->setModel(Model);
    delete old;
    // Header sizes only grow, for the life of the window.
    const QFontMetrics metrics(hdrColumns->font());
    FSizes = GrowMatrixHeaderSizes(*Model, [&metrics](const QString &s) { return metrics.horizontalAdvance(s); }, FSizes);
    hdrColumns->SetLineSizes(FSizes.ColumnLine0, FSizes.ColumnLine1);
    hdrRows->SetLineSizes(FSizes.RowLine0, FSizes.RowLine1);
    grdMatrix->updateGeometry();
}

// Builds one row or column per selected object, depending on the page. Without an owner the matrix
// on show stays as it is.
void TfrmMatrix::ReloadData()
{
    TkdConnForm *owner = OwnerForm();
    if (!owner)
        return;
    const QList<TListTarget> targets = SelectedListTargets(owner);
    // A new matrix is built beside the one shown and replaces it once it is finished.
    auto *model = new TMatrixModel(this);
    TDependencyLookup lookup(owner);
    const TPage page = ActivePage();
    QString error;
    {
        TkdLoopScope loop;
        try {
            for (int n = 0; n < targets.size(); ++n) {
                // Stopping here keeps what was built so far; the partial matrix is still finished
                // and shown.
                if (loop.Step(n + 1, int(targets.size())))
                    break;
                if (page == pgField)
                    AddFieldColumn(*model, targets.at(n));
                else
                    AddObjectRow(*model, lookup, targets.at(n), page == pgReferences);
            }
        } catch (const EAbort &) {
            // An abort passes on to the caller, and the matrix on show stays in place.
            throw;
        } catch (const std::exception &e) {
            // The text is kept and shown only after the loop scope has ended and the partial
            // matrix is on display.
            error = QString::fromUtf8(e.what());
        }
    }
    model->Finish();
    ShowModel(model);
    if (!error.isEmpty())
        ShowError(error);
}

// Adds the target as a row, even when it has no dependencies, so the rows follow the selection.
// The objects found become columns sorted by schema and then name, shared between rows: if two
// targets depend on the same object, both are marked in one column.
void TfrmMatrix::AddObjectRow(TMatrixModel &Model, TDependencyLookup &Lookup, const TListTarget &Target, bool Uses)
{
    // A target of code 66 has a table too, but its name text is built without it.
    const QString argOrTable = IsRoutineCode(Target.Code) ? Target.Args
                               : (Target.Code == 57 || Target.Code == 127) ? Target.Table
                                                                           : QString();
    const int row = Model.AppendRow(MatrixNameText(Target.Code, Target.Name, argOrTable), Target.Schema, Target.Code);
    for (const TRefObj &e : Lookup.Dependencies(Target, Uses)) {
        const int code = ObjectTypeOfName(e.sType);
        const QString text =
            MatrixNameText(code, e.sName, IsRoutineCode(code) ? e.sFncArg : (code == 57 || code == 127) ? e.sTable : QString());
        // The column may be inserted before existing ones; the row index is not affected, and
        // earlier marks stay with their columns through the ids.
        Model.SetMark(row, Model.FindOrInsertColumn(e.sSchema, text, code), QChar(0x25CB));
    }
}

void TfrmMatrix::AddFieldColumn(TMatrixModel &Model, const TListTarget &Target)
{
    // Other kinds add nothing. If the selection holds no others, Finish supplies the placeholder
    // row and column.
    if (Target.Code != 45 && Target.Code != 46 && Target.Code != 47)
        return;
    const int column = Model.AppendColumn(Target.Name, Target.Schema, Target.Code);
    // Rows are shared by field name and type together: "id" as integer and "id" as bigint make two
    // rows, the bigint one first. The double circle marks a primary key field, the single one any
    // other.
    for (const TColInfo &c : ReadMatrixColumns(OwnerForm(), Target.Code, Target.Schema, Target.Name))
        Model.SetMark(Model.FindOrInsertRow(c.sName, c.sType, 0), column, c.PrimaryKey ? QChar(0x25CE) : QChar(0x25CB));
}

void TfrmMatrix::actExcelExecute()
{
    TkdOption &opt = TkdOption::Global();
    const QString file = PromptExcelFile(this, QStringLiteral("MATRIX"));
    if (file.isEmpty())
        return;
    TMatrixBookRequest book;
    book.File = file;
    book.Title = PageTitle();
    book.Form = MatrixFormBook(opt.ExcelFormMatrix, file);
    book.PageRows = opt.ExcelMatrixRow;
    book.PageColumns = opt.ExcelMatrixCol;
    // Stays false only when the step callback stops the writing; errors leave by the catch below.
    bool written = false;
    {
        TkdWaitCursor wait;
        TkdLoopScope loop;
        try {
            written = WriteMatrixBook(*FModel, book, [&loop](int i, int n) { return loop.Step(i, n); });
        } catch (const wb::Error &e) {
            ShowMessageBox(e.message(), MB_OK | MB_ICONERROR);
            return;
        }
    }
    if (!written) {
        ShowMessageBox(QStringLiteral("出力を中断しました。"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowMessageBox(QStringLiteral("ファイルが出力されました。"), MB_OK | MB_ICONINFORMATION);
    // The folder is remembered only after a successful output, with a closing slash:
    // "/data/out/a.xlsx" gives "/data/out/".
    opt.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}

void TfrmMatrix::actCopyExecute()
{
    const TMatrixModel *model = FModel;
    // The rows are fetched by index on demand and include the two header rows, so the copy has the
    // same layout as the workbook, except for the title in A1.
    CopyRowsToClipboard(model->GridRowCount(), [model](int i) { return model->GridRow(i); });
}

/*
 * Keeps a visual query design, made of table boxes, join lines and a grid of columns, in step with
 * the text of an SQL editor. The designer owns one model: edits in a box or the grid go into it
 * and DesignToSQL writes the text, while focus returning to the designer or its grid makes
 * SQLToDesign parse a changed text and rebuild the view. FSQLDesign is set during either
 * direction, so the updates it causes do not start another. FModel.SavedText is the text the
 * design last agreed with; while the editor differs from it, boxes are disabled.
 */
#include "sqltools/query_builder.h"

#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "core/kdsub_object.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

const char *const kSqlBuildColumnMime = "application/x-vantor-sqlbuilder-columns";

namespace {

constexpr int kCanvasSize = 1024;
constexpr int kFrame = 5; // the frame zone that resizes a box

// Handed to the model's parser by SQLToDesign as the text for statements the design cannot show.
const QString &RefusedText()
{
    static const QString text = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");
    return text;
}

// The box a column list dragged from belongs to, when it is one of this designer's lists.
TSQLBuildColumnList *SourceList(TkdSQLDesigner *designer, QObject *source)
{
    // Box ids may repeat in another designer, so the id alone proves nothing: the list counts as a
    // source when this designer's box with that id holds this very list.
    auto *list = qobject_cast<TSQLBuildColumnList *>(source);
    if (!list || !designer->BoxWidget(list->BoxId()) || designer->BoxWidget(list->BoxId())->List() != list)
        return nullptr;
    return list;
}

// The distance from p to the segment a–b.
double SegmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // Both ends coincide, so the projection below would divide by zero; the distance to that point
    // is the answer.
    if (len2 == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    // t is the place of the nearest point along the segment, held between its ends. For a (0,0)
    // and b (10,0), p (5,3) gives t 0.5 and distance 3; p (14,3) gives 1.4, cut to 1, and distance
    // 5 from b.
    const double t = std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Column list

TSQLBuildColumnList::TSQLBuildColumnList(TkdSQLDesigner *Designer, int BoxId, QWidget *Parent)
    : QListWidget(Parent), FDesigner(Designer), FBoxId(BoxId)
{
    setObjectName(QStringLiteral("lstColumn"));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drag events of a scrolling view arrive at its viewport, so that has to accept drops too.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A drop links two columns as a join; no item moves or is copied, hence the link action and no
    // insertion mark.
    setDefaultDropAction(Qt::LinkAction);
    setDropIndicatorShown(false);
    setUniformItemSizes(true);
}

// The texts come in list order, whatever order they were clicked in.
QStringList TSQLBuildColumnList::SelectedTexts() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            out << item(i)->text();
    return out;
}

QStringList TSQLBuildColumnList::mimeTypes() const
{
    return {QString::fromLatin1(kSqlBuildColumnMime)};
}

QMimeData *TSQLBuildColumnList::mimeData(const QList<QListWidgetItem *> &Items) const
{
    // Private to the builder: the box and the texts of the items dragged.
    auto *data = new QMimeData;
    // The first line is the box id, the item texts follow: columns id and name of box 3 give "3",
    // "id" and "name". The drop handlers here do not read this data; they ask the source list
    // itself.
    QStringList texts{QString::number(FBoxId)};
    for (QListWidgetItem *i : Items)
        texts << i->text();
    data->setData(QString::fromLatin1(kSqlBuildColumnMime), texts.join(u'\n').toUtf8());
    return data;
}

// The name of the column a drop at this point would join to, or an empty string when it would join
// nothing. The dragged side is the source's current item, not its whole selection, since a join
// takes one column from each box.
QString TSQLBuildColumnList::JoinTarget(const QDropEvent *e) const
{
    TSQLBuildColumnList *source = SourceList(FDesigner, DragSource(e));
    if (!source || source == this || !source->currentItem() || source->currentItem()->text() == QLatin1String("*"))
        return QString();
    // The "*" entry stands for no single column, so it is refused at this end just as at the
    // source above.
    const QListWidgetItem *target = itemAt(e->position().toPoint());
    if (!target || target->text() == QLatin1String("*"))
        return QString();
    return target->text();
}

void TSQLBuildColumnList::dragEnterEvent(QDragEnterEvent *e)
{
    // Entering is accepted without looking at the item under the mouse: after a refused enter Qt
    // sends no move events, and the item that can take the join may lie further in.
    if (SourceList(FDesigner, DragSource(e)) && DragSource(e) != this) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TSQLBuildColumnList::dragMoveEvent(QDragMoveEvent *e)
{
    if (!JoinTarget(e).isEmpty()) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TSQLBuildColumnList::dropEvent(QDropEvent *e)
{
    // Worked out again from the drop position, not remembered from the last move.
    const QString target = JoinTarget(e);
    TSQLBuildColumnList *source = SourceList(FDesigner, DragSource(e));
    if (target.isEmpty() || !source) {
        e->ignore();
        return;
    }
    // The base class's drop is not called, as it would insert the dragged items into this list.
    e->setDropAction(Qt::LinkAction);
    e->accept();
    // The current item exists here, because JoinTarget returns an empty string without one.
    const QString from = source->currentItem()->text();
    const int fromBox = source->BoxId();
    GuardedCall([&] { FDesigner->MakeJoin(fromBox, from, FBoxId, target); });
}

void TSQLBuildColumnList::mousePressEvent(QMouseEvent *e)
{
    QListWidget::mousePressEvent(e);
    FDesigner->SetSelected(FBoxId);
}

void TSQLBuildColumnList::mouseDoubleClickEvent(QMouseEvent *e)
{
    QListWidget::mouseDoubleClickEvent(e);
    const QStringList items = SelectedTexts();
    if (!items.isEmpty())
        GuardedCall([&] { FDesigner->AddItemsToGrid(FBoxId, items); });
}

// A list that loses the focus also loses its selection, except while a menu opens or a mouse
// button is held.
void TSQLBuildColumnList::focusOutEvent(QFocusEvent *e)
{
    QListWidget::focusOutEvent(e);
    // A drag keeps the selection it carries.
    if (e->reason() != Qt::PopupFocusReason && !QApplication::mouseButtons())
        clearSelection();
}

void TSQLBuildColumnList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // The line ends follow the visible items.
    FDesigner->Canvas()->update();
}

// ---------------------------------------------------------------------------------------------
// Box

TSQLBuildBox::TSQLBuildBox(TkdSQLDesigner *Designer, const TSqlDesignBox &Box, QWidget *Parent)
    : QFrame(Parent), FDesigner(Designer), FBoxId(Box.Id)
{
    setObjectName(QStringLiteral("box%1").arg(Box.Id));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is down and the resize cursor would not
    // appear on hovering.
    setMouseTracking(true);
    auto *lay = new QVBoxLayout(this);
    // The margin of 4 and the frame line of 1 make up the 5 pixels of kFrame, so no child widget
    // covers the zone where a press resizes.
    lay->setContentsMargins(kFrame - 1, kFrame - 1, kFrame - 1, kFrame - 1);
    lay->setSpacing(1);
    // The title: schema and name, each in double quotes wherever the server needs them (so
    // "q.z".tb and q."z.tb" are two titles), a subquery on one line; presses go to the box
    // itself, which moves it.
    QString caption = Box.Subquery ? Box.Name.simplified() : CaptionName(Box.Name);
    if (!Box.Subquery && !Box.Schema.isEmpty())
        caption = CaptionName(Box.Schema) + QLatin1Char('.') + caption;
    FCaption = caption;
    FTitle = new QLabel(caption, this);
    FTitle->setObjectName(QStringLiteral("pnlHeader"));
    FTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    FTitle->setAutoFillBackground(true);
    FTitle->setToolTip(caption);
    FTitle->setTextFormat(Qt::PlainText);
    // With this and the ignored width below, a long title does not force the box to be wider than
    // the user makes it.
    FTitle->setMinimumWidth(1);
    FTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FAlias = new QLineEdit(Box.AliasText, this);
    FAlias->setObjectName(QStringLiteral("txtAlias"));
    FAlias->setEnabled(Box.AliasEnabled);
    FList = new TSQLBuildColumnList(Designer, Box.Id, this);
    QFont bold = font();
    bold.setBold(true);
    for (int i = 0; i < Box.Items().size(); ++i) {
        auto *item = new QListWidgetItem(Box.Items().at(i), FList);
        // Items has a leading "*" when Star is set, so it runs one ahead of Columns: item 0 gives
        // -1 and is passed over, item 1 is column 0. Key columns are shown bold.
        const int column = Box.Star ? i - 1 : i;
        if (column >= 0 && Box.Columns.at(column).Key)
            item->setFont(bold);
    }
    lay->addWidget(FTitle);
    lay->addWidget(FAlias);
    lay->addWidget(FList, 1);
    SetSelected(false);
    connect(FAlias, &QLineEdit::textEdited, this, [this](const QString &t) {
        GuardedCall([&] { FDesigner->AliasEdited(FBoxId, t); });
    });
    FAlias->installEventFilter(this);
    // Set last, because the resize it leads to uses the title and its full caption.
    setGeometry(Box.Rect);
}

void TSQLBuildBox::SetSelected(bool On)
{
    QPalette p = FTitle->palette();
    p.setColor(QPalette::Window, On ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button));
    p.setColor(QPalette::WindowText, On ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    FTitle->setPalette(p);
}

// UpdateEnabled asks this to spare the box being typed in.
bool TSQLBuildBox::HasFocusInside() const
{
    const QWidget *f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

// Edges are bits, and a corner gives two of them. In a box 120 wide, x 0 to 4 is the left edge and
// 115 to 119 the right.
int TSQLBuildBox::EdgesAt(const QPoint &p) const
{
    int edges = eNone;
    if (p.x() < kFrame)
        edges |= eLeft;
    if (p.x() >= width() - kFrame)
        edges |= eRight;
    if (p.y() < kFrame)
        edges |= eTop;
    if (p.y() >= height() - kFrame)
        edges |= eBottom;
    return edges;
}

bool TSQLBuildBox::eventFilter(QObject *Watched, QEvent *e)
{
    // A press in the alias field goes to that field and not to the box, so the selection is made
    // here; the event then continues to the field.
    if (Watched == FAlias && e->type() == QEvent::MouseButtonPress)
        FDesigner->SetSelected(FBoxId);
    return QFrame::eventFilter(Watched, e);
}

void TSQLBuildBox::mousePressEvent(QMouseEvent *e)
{
    raise();
    // The designer's focus reads an edited text first: the boxes may be made anew.
    FDesigner->setFocus(Qt::MouseFocusReason);
    // If the focus change rebuilt the design without this box, the widget is already out of the
    // map. It is deleted later, not at once, so comparing it here still works.
    if (FDesigner->BoxWidget(FBoxId) != this)
        return;
    FDesigner->SetSelected(FBoxId);
    FDragEdges = EdgesAt(e->position().toPoint());
    FMoving = FDragEdges == eNone;
    // Kept in canvas coordinates: the box moves under the mouse, and positions relative to the box
    // would shift with it.
    FDragStart = mapToParent(e->position().toPoint());
    FStartGeometry = geometry();
    // Holding the mouse keeps the moves coming when the pointer runs ahead of the box.
    grabMouse(FMoving ? Qt::SizeAllCursor : cursor());
    e->accept();
}

void TSQLBuildBox::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint at = mapToParent(e->position().toPoint());
    if (!FMoving && FDragEdges == eNone) {
        // The cursor tells where a press would resize.
        const int edges = EdgesAt(e->position().toPoint());
        if ((edges & (eLeft | eTop)) == (eLeft | eTop) || (edges & (eRight | eBottom)) == (eRight | eBottom))
            setCursor(Qt::SizeFDiagCursor);
        else if ((edges & (eLeft | eBottom)) == (eLeft | eBottom) || (edges & (eRight | eTop)) == (eRight | eTop))
            setCursor(Qt::SizeBDiagCursor);
        else if (edges & (eLeft | eRight))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (eTop | eBottom))
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    // Measured from the press and applied to the starting geometry, not step by step, so a box
    // stopped at a limit falls in line with the mouse again when it comes back.
    const QPoint delta = at - FDragStart;
    QRect r = FStartGeometry;
    if (FMoving) {
        // Never beyond the canvas's edges.
        const QSize canvas = parentWidget()->size();
        // A box 120 wide on the canvas of 1024 can have its left edge from 0 to 904.
        r.moveTo(qBound(0, r.left() + delta.x(), qMax(0, canvas.width() - r.width())),
                 qBound(0, r.top() + delta.y(), qMax(0, canvas.height() - r.height())));
    } else {
        // QRect's right edge is left + width - 1, so the smallest width comes out as 61: with the
        // right edge at 219, the left one stops at 159.
        const int minW = 60, minH = 60;
        if (FDragEdges & eLeft)
            r.setLeft(qBound(0, r.left() + delta.x(), r.right() - minW));
        if (FDragEdges & eRight)
            r.setRight(qMax(r.left() + minW, r.right() + delta.x()));
        if (FDragEdges & eTop)
            r.setTop(qBound(0, r.top() + delta.y(), r.bottom() - minH));
        if (FDragEdges & eBottom)
            r.setBottom(qMax(r.top() + minH, r.bottom() + delta.y()));
    }
    setGeometry(r);
}

void TSQLBuildBox::mouseReleaseEvent(QMouseEvent *e)
{
    releaseMouse();
    // With both states cleared, later moves just choose the cursor.
    FMoving = false;
    FDragEdges = eNone;
    e->accept();
}

void TSQLBuildBox::moveEvent(QMoveEvent *e)
{
    QFrame::moveEvent(e);
    // Dragging reaches the model this way: setGeometry moves the widget and the model's rectangle
    // follows.
    FDesigner->BoxMoved(FBoxId, geometry());
}

// The text is cut anew from FCaption, not from what the title shows, so widening the box brings
// the full caption back. A width of 120 leaves 120 - 10 - 2 = 108 pixels for it.
void TSQLBuildBox::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // A narrow box keeps the end of its title, the table's name, in sight.
    FTitle->setText(FTitle->fontMetrics().elidedText(FCaption, Qt::ElideLeft, qMax(10, width() - 2 * kFrame - 2)));
    FDesigner->BoxMoved(FBoxId, geometry());
}

// ---------------------------------------------------------------------------------------------
// Canvas

TSQLBuildCanvas::TSQLBuildCanvas(TkdSQLDesigner *Designer) : QWidget(nullptr), FDesigner(Designer)
{
    setObjectName(QStringLiteral("FBackGround"));
    setFixedSize(kCanvasSize, kCanvasSize);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Needed for the hand cursor over a join while no button is pressed.
    setMouseTracking(true);
    setAcceptDrops(true);
}

void TSQLBuildCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    const SqlDesignModel &m = FDesigner->Model();
    const QFontMetrics fm(font());
    for (int j = 0; j < m.Joins().size(); ++j) {
        // The line is worked out at each painting from the boxes' present places and scroll
        // positions, so there is no stored path to keep up to date.
        const std::array<QPoint, 4> pts = FDesigner->JoinLine(j);
        p.drawPolyline(pts.data(), 4);
        const TSqlDesignJoin &jn = m.Joins().at(j);
        // The line runs from right to left, and the label function is told so.
        const bool mirrored = pts[3].x() < pts[0].x();
        const QString label = SqlDesignJoinLabel(jn.Op, jn.Kind, mirrored);
        // The label is centred on the middle of the slanting part. With bends at x 236 and 284 and
        // a label 10 wide, it starts at 260 - 5 = 255.
        const int x = (pts[2].x() - pts[1].x()) / 2 + pts[1].x() - fm.horizontalAdvance(label) / 2;
        const int y = (pts[3].y() - pts[0].y()) / 2 + pts[0].y() - fm.height() / 2;
        const QRect r(x, y, fm.horizontalAdvance(label), fm.height());
        // The background colour is painted first so that the line does not run through the text.
        p.fillRect(r, palette().color(QPalette::Button));
        p.drawText(r, Qt::AlignCenter, label);
    }
}

void TSQLBuildCanvas::mousePressEvent(QMouseEvent *e)
{
    QWidget::mousePressEvent(e);
    // A click on the empty canvas thereby also reads an SQL text changed in the editor.
    FDesigner->setFocus(Qt::MouseFocusReason);
}

void TSQLBuildCanvas::mouseMoveEvent(QMouseEvent *e)
{
    setCursor(FDesigner->JoinAt(e->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(e);
}

void TSQLBuildCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    const int j = FDesigner->JoinAt(e->position().toPoint());
    if (j < 0 || !FDesigner->OnConnectDblClick)
        return;
    GuardedCall([&] {
        // Only a true answer from the handler redraws the joins and writes the SQL; false leaves
        // both alone.
        if (FDesigner->OnConnectDblClick(j)) {
            update();
            FDesigner->DesignToSQL();
        }
    });
}

void TSQLBuildCanvas::dragEnterEvent(QDragEnterEvent *e)
{
    // What may be dropped is decided by the handler; without one, drags are refused.
    if (FDesigner->OnDragOver && FDesigner->OnDragOver(e)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TSQLBuildCanvas::dragMoveEvent(QDragMoveEvent *e)
{
    if (FDesigner->OnDragOver && FDesigner->OnDragOver(e)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void TSQLBuildCanvas::dropEvent(QDropEvent *e)
{
    // The handler is asked again at the drop, since its answer may depend on the position.
    if (!FDesigner->OnDragOver || !FDesigner->OnDragOver(e)) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (FDesigner->OnDragDrop)
        FDesigner->OnDragDrop(e);
}

void TSQLBuildCanvas::contextMenuEvent(QContextMenuEvent *e)
{
    if (FDesigner->PopupMenu)
        FDesigner->PopupMenu->popup(e->globalPos());
}

// ---------------------------------------------------------------------------------------------
// Designer

TkdSQLDesigner::TkdSQLDesigner(QWidget *Parent) : QScrollArea(Parent), FCanvas(new TSQLBuildCanvas(this))
{
    setObjectName(QStringLiteral("SQLDesign"));
    // The designer's own catalog serves the model until SetCatalog names another; a null there
    // brings this one back.
    FModel.SetCatalog(&FCatalog);
    // The scroll area takes ownership of the canvas, and the boxes are the canvas's children.
    setWidget(FCanvas);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(32);
    verticalScrollBar()->setSingleStep(32);
    // The designer has to be able to take the focus, because focusInEvent is where a changed SQL
    // text is read.
    setFocusPolicy(Qt::StrongFocus);
    setFont(DiagramFont());
    // Boxes and join labels are drawn and measured with the diagram font too.
    FCanvas->setFont(font());
}

TkdSQLDesigner::~TkdSQLDesigner()
{
    // The boxes go with the canvas; nothing may call back into a half-destroyed designer.
    for (TSQLBuildBox *b : std::as_const(FBoxes))
        b->blockSignals(true);
    FBoxes.clear();
}

QFont TkdSQLDesigner::DiagramFont() const
{
    InstallFontSubstitutions();
    const TkdOption &o = TkdOption::Global();
    // An empty font name or a size of zero or less in the options falls back to the default name
    // and to 9 points.
    QFont f(o.DiagramFontName.isEmpty() ? QStringLiteral("ＭＳ ゴシック") : o.DiagramFontName,
            o.DiagramFontSize > 0 ? o.DiagramFontSize : 9);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::Monospace);
    return f;
}

void TkdSQLDesigner::SetDatabase(db::Connection *Connection)
{
    FCatalog.SetConnection(Connection);
}

TkdStringGrid *TkdSQLDesigner::Grid() const
{
    return FGrid;
}

TkdMemo *TkdSQLDesigner::SQLText() const
{
    return FSQLText;
}

void TkdSQLDesigner::SetCatalog(TSqlDesignCatalog *Catalog)
{
    FModel.SetCatalog(Catalog ? Catalog : &FCatalog);
}

void TkdSQLDesigner::SetGrid(TkdStringGrid *Grid)
{
    FGrid = Grid;
    if (!Grid)
        return;
    // The seven columns match the cells of a design row, and grid row 0 is the header, so grid row
    // r shows model row r - 1.
    Grid->SetColCount(7);
    Grid->SetRowCount(2);
    Grid->SetFixedRows(1);
    // The grid's focus event starts SQLToDesign, so a changed text is read before the user edits a
    // cell.
    Grid->installEventFilter(this);
    UpdateGridHeader();
    connect(Grid, &TkdStringGrid::OnSetEditText, this, [this](TkdStringGrid *, int c, int r, const QString &v) {
        GuardedCall([&] { GridEdited(c, r, v); });
    });
    // The cell editor opens only on live cells, whichever way the current cell moved.
    connect(Grid, &TkdStringGrid::OnSelectCell, this, [this](TkdStringGrid *, int c, int) { UpdateEditTriggers(c); });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { UpdateEditTriggers(current.column()); });
    connect(Grid, &TkdStringGrid::OnDrawCell, this,
            [this](TkdStringGrid *g, int c, int r, const QRect &rect, QPainter *p, QStyle::State) {
                // The header row and the live cells are left to the grid's own drawing.
                if (r < 1 || CellDrawnNormally(SQLType(), c))
                    return;
                // A cell that is not live: the button face, and an inactive check box in
                // column 2.
                p->fillRect(rect, g->palette().color(QPalette::Button));
                if (c == dcShow) {
                    g->DrawCheck(p, c, r, rect, false);
                } else {
                    p->setPen(g->palette().color(QPalette::ButtonText));
                    p->drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, g->Cells(c, r));
                }
            });
    Grid->OnGetPickListitems = [this](int c, int, QStringList &items) {
        if (c == dcExpr) {
            // The expression list offers the items of all boxes, written as the model refers to
            // them. It is built when asked for, so it follows the boxes and aliases of the moment.
            items.clear();
            for (const TSqlDesignBox &b : FModel.Boxes())
                for (const QString &item : b.Items())
                    items << FModel.ItemReference(b.Id, item);
        } else if (c == dcSort) {
            items = SqlDesignSortTypes();
        } else if (c == dcGroup) {
            items = SqlDesignGroupTypes();
        }
    };
    Grid->SetOnDragOver([this](TkdStringGrid *, const TkdGridDragInfo &info) {
        // A drag from elsewhere, or from a list with nothing selected, is refused.
        TSQLBuildColumnList *list = SourceList(this, info.Source);
        return list && !list->SelectedTexts().isEmpty();
    });
    Grid->SetOnDragDrop([this](TkdStringGrid *, const TkdGridDragInfo &info) {
        if (TSQLBuildColumnList *list = SourceList(this, info.Source)) {
            const QStringList items = list->SelectedTexts();
            const int id = list->BoxId();
            GuardedCall([&] { AddItemsToGrid(id, items); });
        }
    });
    // Comes last, when the columns, header and handlers are in place.
    RefreshGrid();
}

void TkdSQLDesigner::SetSQLText(TkdMemo *Editor)
{
    // The former editor must stop calling UpdateEnabled, which compares the design with the
    // current editor.
    if (FSQLText)
        disconnect(FSQLText, nullptr, this, nullptr);
    FSQLText = Editor;
    if (Editor)
        connect(Editor, &QsciScintilla::textChanged, this, &TkdSQLDesigner::UpdateEnabled);
}

// Tells which columns mean something for a kind of statement. A delete has just the expression and
// the condition, an insert the expression and the value; the rest is drawn as not live.
bool TkdSQLDesigner::CellDrawnNormally(TkdSQLType Kind, int Col)
{
    using K = TkdSQLType;
    const bool sel = SqlDesignModel::IsSelecting(Kind);
    switch (Col) {
    case dcExpr: return true;
    case dcAlias: return sel || Kind == K::sqltInsert || Kind == K::sqltUpdate;
    case dcShow:
    case dcSort:
    case dcSortOrder:
    case dcGroup: return sel;
    case dcCondition: return sel || Kind == K::sqltUpdate || Kind == K::sqltDelete;
    }
    return false;
}

bool TkdSQLDesigner::CellEditable(TkdSQLType Kind, int Col)
{
    // Column 2 changes only by a press or a key on the cell, never through the cell editor.
    return Col != dcShow && CellDrawnNormally(Kind, Col);
}

// Edit triggers belong to the whole grid and not to a cell, so they are switched whenever the
// current column changes.
void TkdSQLDesigner::UpdateEditTriggers(int Col)
{
    if (!FGrid)
        return;
    if (CellEditable(SQLType(), Col))
        FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                               | QAbstractItemView::AnyKeyPressed);
    else
        FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TkdSQLDesigner::UpdateGridHeader()
{
    if (!FGrid)
        return;
    const bool sel = FModel.Selecting();
    // The second column holds an alias in a selecting statement and a value in the others, so its
    // heading changes with the kind.
    FGrid->SetHeader({QStringLiteral("項目名/式"), sel ? QStringLiteral("別名") : QStringLiteral("値"), QStringLiteral("表示"),
                      QStringLiteral("ソート"), QStringLiteral("ソート順序"), QStringLiteral("グルーピング"),
                      QStringLiteral("抽出条件")});
    FGrid->SetEditStyles(dcShow, sel ? geCheckBox : geViewCheckBox);
    // A new kind can make the current cell live or dead although the current column stays the
    // same.
    UpdateEditTriggers(FGrid->Col());
}

void TkdSQLDesigner::RefreshGrid()
{
    if (!FGrid)
        return;
    // While this is set, GridEdited ignores changes, so writing the model's values into the cells
    // is not taken for typing.
    FRefreshing = true;
    const QList<TSqlDesignRow> &rows = FModel.Rows();
    // An open cell editor is ended before the cells under it are rewritten.
    if (FGrid->EditorMode())
        FGrid->InputComplite();
    const int col = FGrid->Col();
    const int row = FGrid->Row();
    // One row is added for the header.
    FGrid->SetRowCount(1 + int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 7; ++c)
            if (FGrid->Cells(c, r + 1) != rows.at(r)[c])
                FGrid->SetCells(c, r + 1, rows.at(r)[c]);
    // The user stays in the same cell after a refresh, provided the row still exists.
    if (row >= 1 && row < FGrid->RowCount())
        FGrid->SetCurrentCell(qMax(0, col), row);
    FGrid->Save();
    FGrid->viewport()->update();
    FRefreshing = false;
}

void TkdSQLDesigner::GridEdited(int Col, int Row, const QString &Value)
{
    // Changes are ignored while text and design are being exchanged or the grid refilled, and so
    // are the header row and columns outside 0 to 6.
    if (FSQLDesign || FRefreshing || Row < 1 || Col < 0 || Col > 6)
        return;
    QList<TSqlDesignRow> &rows = FModel.Rows();
    // Entering the value already there writes no SQL.
    if (Row - 1 >= rows.size() || rows.at(Row - 1)[Col] == Value)
        return;
    rows[Row - 1][Col] = Value;
    TSqlDesignRow &row = rows[Row - 1];
    // Emptying the direction empties the position, and the other way round.
    if (Col == dcSort && TrimBlanks(Value).isEmpty())
        row[dcSortOrder].clear();
    if (Col == dcSortOrder && TrimBlanks(Value).isEmpty())
        row[dcSort].clear();
    // Filling the entry row makes a new one; the row is shown under a selecting kind.
    if (Row - 1 == rows.size() - 1 && (!TrimBlanks(row[dcExpr]).isEmpty() || !TrimBlanks(row[dcAlias]).isEmpty())) {
        // An edit of the show column itself keeps what the user chose.
        if (Col != dcShow && FModel.Selecting())
            row[dcShow] = QStringLiteral("1");
        // Appending can move the list's storage and leave the reference row dangling, so nothing
        // may use it after this.
        rows.append(TSqlDesignRow());
    }
    DesignToSQL();
}

void TkdSQLDesigner::SetSQLType(TkdSQLType Kind)
{
    if (Kind == FModel.Kind())
        return;
    // During an exchange between text and design the kind changes as part of that work and the
    // content stays. At other times a new kind starts an empty design.
    const bool keep = FSQLDesign;
    FModel.SetKind(Kind, keep);
    if (!keep) {
        // Keeps the clearing below from being read as edits and written back as SQL.
        FSQLDesign = true;
        RebuildBoxes();
        if (FGrid)
            FGrid->Clear();
        if (FSQLText) {
            // Cleared as one step of the editor's undo list: Ctrl+Z brings the text back.
            FSQLText->selectAll();
            FSQLText->removeSelectedText();
        }
        // Now equal to the emptied editor, so the next focus has nothing to parse.
        FModel.SavedText.clear();
        FSQLDesign = false;
    }
    UpdateGridHeader();
    RefreshGrid();
    // Needed once more here: the editor's own change signal came while SavedText still held the
    // old text.
    UpdateEnabled();
}

// Id 0 means no selection. Choosing the selected box again returns early and sends no Changed
// signal.
void TkdSQLDesigner::SetSelected(int Id)
{
    if (Id == FSelected)
        return;
    FSelected = Id;
    for (TSQLBuildBox *b : std::as_const(FBoxes))
        b->SetSelected(b->BoxId() == Id);
    Q_EMIT Changed();
}

// The widgets come in the order of the model's boxes; a box without a widget is left out.
QList<TSQLBuildBox *> TkdSQLDesigner::BoxWidgets() const
{
    QList<TSQLBuildBox *> out;
    for (const TSqlDesignBox &b : FModel.Boxes())
        if (TSQLBuildBox *w = FBoxes.value(b.Id))
            out << w;
    return out;
}

TSQLBuildBox *TkdSQLDesigner::MakeBoxWidget(const TSqlDesignBox &Box)
{
    auto *w = new TSQLBuildBox(this, Box, FCanvas);
    w->setFont(font());
    // A child made after its parent is on screen stays hidden until it is shown.
    w->show();
    FBoxes.insert(Box.Id, w);
    return w;
}

void TkdSQLDesigner::RebuildBoxes()
{
    // Widgets of boxes that went are removed; new boxes get theirs.
    QSet<int> ids;
    for (const TSqlDesignBox &b : FModel.Boxes())
        ids.insert(b.Id);
    for (auto it = FBoxes.begin(); it != FBoxes.end();) {
        if (!ids.contains(it.key())) {
            // Hidden at once but deleted later, because this can run inside an event handler of
            // the very box that goes, as in its mousePressEvent.
            it.value()->hide();
            it.value()->deleteLater();
            it = FBoxes.erase(it);
        } else {
            ++it;
        }
    }
    for (const TSqlDesignBox &b : FModel.Boxes())
        if (!FBoxes.contains(b.Id))
            MakeBoxWidget(b);
    // The selection must not name a box that is gone.
    if (FSelected && !FBoxes.contains(FSelected))
        FSelected = 0;
    FCanvas->update();
    UpdateEnabled();
    Q_EMIT Changed();
}

int TkdSQLDesigner::AddTable(const QString &Schema, const QString &Name)
{
    // The model gets the visible width and the box size before it makes the new box.
    FModel.CanvasWidth = viewport()->width();
    // The box's height holds five column items under the title and the alias box.
    const QFontMetrics fm(font());
    const int item = fm.height() + 2;
    // With a font 12 high an item takes 14, so the height is 70 + 16 + 20 + 8 + 10 = 124.
    FModel.BoxSize = QSize(120, 5 * item + (fm.height() + 4) + (fm.height() + 8) + 8 + 2 * kFrame);
    int id = 0;
    try {
        TkdWaitCursor wait;
        id = FModel.AddTable(Schema, Name);
    } catch (...) {
        // The widgets are matched to whatever the model holds after the failure, then the error
        // goes on to the caller.
        RebuildBoxes();
        throw;
    }
    RebuildBoxes();
    return id;
}

void TkdSQLDesigner::RemoveBox(int Id)
{
    if (Id == FSelected)
        SetSelected(0);
    // The model goes first: RebuildBoxes removes widgets by comparing with it, and the SQL is
    // written from it.
    FModel.RemoveBox(Id);
    RebuildBoxes();
    DesignToSQL();
}

void TkdSQLDesigner::Clear()
{
    // Empties the design and the grid; the editor's text is not touched.
    SetSelected(0);
    FModel.Clear();
    RebuildBoxes();
    RefreshGrid();
}

void TkdSQLDesigner::DesignToSQL()
{
    // Returns without effect during an exchange, or until connection, grid and editor are all set.
    if (FSQLDesign || !Database() || !FGrid || !FSQLText)
        return;
    FSQLDesign = true;
    // The clean-up sits in a destructor so that it also runs when building the SQL throws;
    // otherwise FSQLDesign would stay set and block later edits.
    struct Done {
        TkdSQLDesigner *d;
        ~Done()
        {
            d->FSQLDesign = false;
            d->RefreshGrid();
            d->UpdateEnabled();
            Q_EMIT d->Changed();
        }
    } done{this};
    TkdWaitCursor wait;
    // If this throws, the editor still has its former text.
    const QString text = FModel.DesignToSQL();
    // Text written by the designer counts as a change by the user, so an unmodified editor is
    // marked modified unless the text is empty.
    const bool wasModified = FSQLText->isModified();
    FSQLText->setText(text);
    if (!wasModified && !text.isEmpty())
        FSQLText->setModified(true);
    FSQLText->setCursorPosition(0, 0);
    // The editor may change line ends; the design agrees with what it holds.
    FModel.SavedText = FSQLText->text();
    FCanvas->update();
}

void TkdSQLDesigner::SQLToDesign()
{
    if (FSQLDesign || !Database() || !FGrid || !FSQLText)
        return;
    const QString text = FSQLText->text();
    // Focus arrives often; a text that has not changed since the last agreement costs no parsing.
    if (text == FModel.SavedText)
        return;
    FSQLDesign = true;
    // SavedText is set before the boxes are compared with it, and FSQLDesign is released after the
    // grid is refilled, so that refilling writes no SQL.
    struct Done {
        TkdSQLDesigner *d;
        QString text;
        ~Done()
        {
            // Also after a refusal or a failure: the message comes once per changed text.
            d->FModel.SavedText = text;
            d->SetSelected(0);
            d->RebuildBoxes();
            d->UpdateGridHeader();
            d->RefreshGrid();
            d->FSQLDesign = false;
            d->UpdateEnabled();
        }
    } done{this, text};
    TkdWaitCursor wait;
    FModel.CanvasWidth = viewport()->width();
    try {
        FModel.SQLToDesign(text, RefusedText());
    } catch (const ESQLParseError &e) {
        ShowMessageBox(e.message(), MB_OK | MB_ICONWARNING);
        // The message has been shown; EAbort ends the caller's work as well. Other exceptions pass
        // through unchanged.
        throw EAbort();
    }
}

void TkdSQLDesigner::BoxMoved(int Id, const QRect &Geometry)
{
    // Position and size are compared first, so an event that changes neither leaves the model
    // alone.
    if (const TSqlDesignBox *b = FModel.Box(Id)) {
        if (b->Rect.topLeft() != Geometry.topLeft())
            FModel.MoveBox(Id, Geometry.topLeft());
        if (b->Rect.size() != Geometry.size())
            FModel.ResizeBox(Id, Geometry.size());
    }
    if (!FModel.Joins().isEmpty())
        FCanvas->update();
}

void TkdSQLDesigner::AliasEdited(int Id, const QString &Text)
{
    const TSqlDesignBox *b = FModel.Box(Id);
    if (!b || FSQLDesign)
        return;
    // The alias in effect is noted before the change, since the typed text can change without
    // changing it.
    const QString before = b->Alias();
    FModel.SetAliasText(Id, Text);
    if (FModel.Box(Id)->Alias() != before && FGrid && !before.isEmpty())
        DesignToSQL();
}

void TkdSQLDesigner::AddItemsToGrid(int Id, const QStringList &Items)
{
    if (FSQLDesign || !FGrid)
        return;
    // Double-clicks in a list and drops on the grid both come here. The rows go into the model,
    // and the refresh at the end of DesignToSQL shows them.
    FModel.AddItemRows(Id, Items, true);
    DesignToSQL();
}

void TkdSQLDesigner::MakeJoin(int FromBox, const QString &FromColumn, int ToBox, const QString &ToColumn)
{
    // A negative index means no join was added. The redraw is asked for here because DesignToSQL
    // may return before its own.
    if (FModel.AddJoin(FromBox, FromColumn, ToBox, ToColumn) >= 0)
        FCanvas->update();
    DesignToSQL();
}

void TkdSQLDesigner::UpdateEnabled()
{
    // Without an editor there is nothing to agree with, and the boxes count as out of step.
    const bool agreed = FSQLText && FSQLText->TextEquals(FModel.SavedText);
    for (TSQLBuildBox *b : std::as_const(FBoxes))
        if (!b->HasFocusInside())
            b->setEnabled(agreed);
}

std::array<QPoint, 4> TkdSQLDesigner::JoinLine(int Index) const
{
    const TSqlDesignJoin &j = FModel.Joins().at(Index);
    const TSQLBuildBox *from = FBoxes.value(j.From);
    const TSQLBuildBox *to = FBoxes.value(j.To);
    if (!from || !to)
        return {};
    // The middle of the column's item, kept within the visible part of the list; the title
    // when the column is not listed.
    auto endY = [this](const TSQLBuildBox *box, const QString &column) {
        TSQLBuildColumnList *list = box->List();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text() != column) // the catalog's name: "a" is not "A"
                continue;
            QRect r = list->visualItemRect(list->item(i));
            // An item scrolled out of sight ends its line at the list's edge: in a list 70 high,
            // an item from 84 to 97 becomes 70 to 70.
            r.setTop(qBound(0, r.top(), list->viewport()->height()));
            r.setBottom(qBound(0, r.bottom(), list->viewport()->height()));
            return list->viewport()->mapTo(FCanvas, QPoint(0, (r.top() + r.bottom()) / 2)).y();
        }
        return box->mapTo(FCanvas, box->Title()->geometry().center()).y();
    };
    const QRect f = from->geometry();
    const QRect t = to->geometry();
    const int y0 = endY(from, j.FromColumn);
    const int y3 = endY(to, j.ToColumn);
    int x0, x1, x2, x3;
    // The line leaves from the sides facing each other, with a 16-pixel stub at both ends. Boxes
    // 120 wide at 20 and 300 give x 140, 156, 284, 300 from left to right, and 300, 284, 156, 140
    // the other way.
    if (t.left() < f.left()) {
        x0 = f.left();
        x3 = t.left() + t.width();
        x1 = x0 - 16;
        x2 = x3 + 16;
    } else {
        x0 = f.left() + f.width();
        x3 = t.left();
        x1 = x0 + 16;
        x2 = x3 - 16;
    }
    return {QPoint(x0, y0), QPoint(x1, y0), QPoint(x2, y3), QPoint(x3, y3)};
}

bool TkdSQLDesigner::HitTest(int Index, const QPoint &Pos) const
{
    // Measured to each segment between its ends, not to the whole line through it.
    const std::array<QPoint, 4> pts = JoinLine(Index);
    for (int s = 0; s < 3; ++s) {
        // Segments without length are skipped; the line of a join whose box has no widget is four
        // equal points and so cannot be hit.
        if (pts[s] == pts[s + 1])
            continue;
        // A click may miss the line by up to 3 pixels.
        if (SegmentDistance(Pos, pts[s], pts[s + 1]) <= 3.0)
            return true;
    }
    return false;
}

int TkdSQLDesigner::JoinAt(const QPoint &Pos) const
{
    // Where lines cross, the join with the lowest index wins; -1 means none is near.
    for (int j = 0; j < FModel.Joins().size(); ++j)
        if (HitTest(j, Pos))
            return j;
    return -1;
}

void TkdSQLDesigner::focusInEvent(QFocusEvent *e)
{
    QScrollArea::focusInEvent(e);
    GuardedCall([this] { SQLToDesign(); });
}

void TkdSQLDesigner::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    // Keeps the model's idea of the visible width current after a resize.
    FModel.CanvasWidth = viewport()->width();
}

bool TkdSQLDesigner::eventFilter(QObject *Watched, QEvent *e)
{
    // The grid's pointer is read only for a focus event on a grid that is still one: the
    // events QWidget's destructor sends reach this filter after the grid's own destructor has
    // run, and reading the pointer then would take a plain widget for a grid.
    if (e->type() == QEvent::FocusIn && qobject_cast<TkdStringGrid *>(Watched) && Watched == FGrid)
        GuardedCall([this] { SQLToDesign(); });
    // The event is not consumed, so the grid still receives its focus.
    return QScrollArea::eventFilter(Watched, e);
}

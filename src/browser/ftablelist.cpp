// Table chooser dialog.
#include "browser/ftablelist.h"

#include "browser/fobject.h"
#include "controls/kdcatalognames.h"
#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdmessage.h"
#include "core/kdreg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Lists the tables and views of one schema and hands over the selected ones, either appended to
// the caller's list when the dialog is accepted or dropped onto a target while it stays open.
// FillList queries the catalogue again through the owner's connection whenever the schema, a kind
// button, the search text (on Enter) or a reload event asks for it. Mouse events of the list pass
// through eventFilter to ListMouseEvent, which runs the drag itself with FPressed, FPressAt and
// FDragging; done() clears that state.
QString LayoutKey()
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\TABLELIST");
}
} // namespace

// At least one flag has to be set, because IN () without values is a syntax error in PostgreSQL;
// chkButtonClick keeps one kind button on. With only Views the list is ('v'), with both it is
// ('r', 't', 'f', 'p', 'v'). The second column gives the word that FillList turns into an object
// type.
QString TfrmTableList::TableSQL(bool Tables, bool Views)
{
    QStringList kinds;
    // Partitioned tables ('p') count as tables, as in the object list.
    if (Tables)
        kinds << QStringLiteral("'r'") << QStringLiteral("'t'") << QStringLiteral("'f'") << QStringLiteral("'p'");
    if (Views)
        kinds << QStringLiteral("'v'");
    return QStringLiteral(" SELECT  Cls.relname,         CASE           WHEN Cls.relkind = 'r' THEN 'TABLE'"
                          "           WHEN Cls.relkind = 't' THEN 'TABLE'           WHEN Cls.relkind = 'f' THEN 'TABLE'"
                          "           WHEN Cls.relkind = 'p' THEN 'TABLE'           WHEN Cls.relkind = 'v' THEN 'VIEW'"
                          "         END               AS ObjType FROM    pg_class          AS Cls"
                          " LEFT JOIN pg_namespace    AS Nms   ON  Cls.relnamespace    =   Nms.oid"
                          " WHERE   Cls.relkind       IN  (")
           + kinds.join(QStringLiteral(", "))
           + QStringLiteral(") AND     Nms.nspname       =   :OWNER ORDER BY      Cls.relname");
}

// AOwner must not be null, since FillList opens its query through it. The list stays empty until
// FillList is called.
TfrmTableList::TfrmTableList(TfrmObject *AOwner, QWidget *AParent) : QDialog(AParent), FOwner(AOwner)
{
    setObjectName(QStringLiteral("frmTableList"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint);
    resize(278, 340);
    TkdMainForm *host = TkdMainForm::Instance();
    // Without a main form the buttons simply get empty icons.
    auto image = [host](int i) { return host ? host->Image(i) : QIcon(); };
    auto *box = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto tool = [&](const QString &text, const QString &hint, int img, bool check) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        b->setIcon(image(img));
        b->setCheckable(check);
        if (!text.isEmpty())
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        bar->addWidget(b);
        return b;
    };
    btnOk = tool(QStringLiteral("選択(&O)"), QStringLiteral("選択"), 28, false);
    btnExit = tool(QStringLiteral("終了(&X)"), QString(), 42, false);
    btnTable = tool(QString(), QStringLiteral("テーブル表示"), 45, true);
    btnView = tool(QString(), QStringLiteral("ビュー表示"), 47, true);
    btnTable->setChecked(true);
    btnView->setChecked(true);
    bar->addStretch(1);
    box->addLayout(bar);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("スキーマ"), this));
    cmbSchema = new QComboBox(this);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    row1->addWidget(cmbSchema, 1);
    box->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("検　索"), this));
    txtFindTable = new QLineEdit(this);
    txtFindTable->setObjectName(QStringLiteral("txtFindTable"));
    row2->addWidget(txtFindTable, 1);
    box->addLayout(row2);
    lstTable = new QListWidget(this);
    lstTable->setObjectName(QStringLiteral("lstTable"));
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    box->addWidget(lstTable, 1);

    connect(btnOk, &QToolButton::clicked, this, [this] { done(1); });
    connect(btnExit, &QToolButton::clicked, this, [this] { done(2); });
    connect(lstTable, &QListWidget::itemDoubleClicked, this, [this] { done(1); });
    connect(btnTable, &QToolButton::clicked, this, [this] { chkButtonClick(btnTable); });
    connect(btnView, &QToolButton::clicked, this, [this] { chkButtonClick(btnView); });
    // activated fires only for a choice by the user, so setting the index in code runs no query.
    // There is no kind button to restore here, hence the null.
    connect(cmbSchema, &QComboBox::activated, this, [this] { chkButtonClick(nullptr); });
    txtFindTable->installEventFilter(this);
    // Mouse events go to the viewport of an item view and not to the view itself, so the filter
    // has to sit there.
    lstTable->viewport()->installEventFilter(this);
}

// The override cursor belongs to the whole application and would outlast the dialog if it closed
// during a drag.
void TfrmTableList::done(int r)
{
    EndDrag();
    QDialog::done(r);
}

// Safe to repeat: the cursor is restored only while FDragging is set, which matches the single
// push made when the drag began.
void TfrmTableList::EndDrag()
{
    if (FDragging)
        QApplication::restoreOverrideCursor();
    FDragging = false;
    FPressed = false;
}

// True keeps the event from the list, false lets the list handle it as usual. A drag runs from the
// press over a row, through moves beyond the start distance, to the release.
bool TfrmTableList::ListMouseEvent(QMouseEvent *e)
{
    const QPoint global = e->globalPosition().toPoint();
    // Over the chooser itself nothing is dropped: a move inside the list is not a drag out.
    const bool outside = !rect().contains(mapFromGlobal(global));
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // The list selects as usual; a press on a selected row keeps the other selected rows
        // (the list allows drags), so several relations go out together.
        FPressed = e->button() == Qt::LeftButton && DropTarget && lstTable->itemAt(e->position().toPoint());
        FPressAt = e->position().toPoint();
        return false;
    case QEvent::MouseMove: {
        if (!FPressed || !(e->buttons() & Qt::LeftButton))
            return false;
        if (!FDragging) {
            // Short moves are swallowed too, so the list neither changes its selection nor starts
            // a drag of its own. With a start distance of 10, a move from (20,20) to (24,23)
            // counts 7 and waits; one to (27,25) counts 12 and starts the drag.
            if ((e->position().toPoint() - FPressAt).manhattanLength() < QApplication::startDragDistance()
                || Chosen().isEmpty())
                return true;
            FDragging = true;
            QApplication::setOverrideCursor(Qt::ForbiddenCursor);
        }
        bool takes = false;
        // The false asks the target only whether it would take the tables at this point; the
        // release passes true for the drop itself.
        if (outside)
            GuardedCall([&] { takes = DropTarget(global, Chosen(), false); });
        // Replaces the cursor pushed at the start of the drag instead of pushing another, so one
        // restore is enough.
        QApplication::changeOverrideCursor(takes ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // A release without a drag goes on to the list, which finishes its click.
        if (!FDragging) {
            FPressed = false;
            return false;
        }
        const QList<TTableChoice> tables = Chosen();
        // The drag ends before the target is called, so anything the target does runs with the
        // normal cursor and cleared drag state.
        EndDrag();
        if (outside)
            GuardedCall([&] { DropTarget(global, tables, true); });
        return true;
    }
    default:
        return false;
    }
}

// The clicked button has already toggled when this runs. If that left both kinds off, it is
// switched on again: with only tables shown, a click on the table button reloads the same list.
// setChecked does not emit clicked, so this does not call itself.
void TfrmTableList::chkButtonClick(QToolButton *clicked)
{
    if (clicked && !btnTable->isChecked() && !btnView->isChecked())
        clicked->setChecked(true);
    GuardedCall([this] { FillList(); });
}

bool TfrmTableList::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == lstTable->viewport()
        && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove
            || e->type() == QEvent::MouseButtonRelease))
        return ListMouseEvent(static_cast<QMouseEvent *>(e)) || QDialog::eventFilter(watched, e);
    if (watched == txtFindTable && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // The search text takes effect on Enter, not while typing; the key is consumed so that the
        // dialog does not act on it as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GuardedCall([this] { FillList(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TfrmTableList::event(QEvent *e)
{
    if (int(e->type()) == WM_RELOAD) {
        GuardedCall([this] { FillList(); });
        return true;
    }
    return QDialog::event(e);
}

void TfrmTableList::FillList()
{
    TkdWaitCursor wait;
    // Cleared before the query, so a failing one leaves an empty list and not the rows of the
    // schema shown before.
    lstTable->clear();
    const QString filter = txtFindTable->text();
    // The schema name is bound to :OWNER as a value, so it needs no quoting.
    db::Query *q = FOwner->OpenSQL(TableSQL(btnTable->isChecked(), btnView->isChecked()), {CatalogNameOf(cmbSchema)});
    q->fetchAll();
    TkdMainForm *host = TkdMainForm::Instance();
    for (int r = 0; r < q->fetchedCount(); ++r) {
        const QString name = q->valueString(r, 0);
        // Matches any part of the name without regard to case: "ord" finds T_ORDER. A filter of
        // blanks only lets everything through, but blanks beside other characters count, so "ord "
        // does not find it.
        if (!filter.trimmed().isEmpty() && !name.toLower().contains(filter.toLower()))
            continue;
        // The type number serves both as the row's data and as the index of its icon.
        const int type = ObjectTypeOfName(q->valueString(r, 1));
        // Shown as SQL writes it (`t` and `t ` read `t` and `"t "`), the name kept for the choice.
        QListWidgetItem *item = CatalogNameListItem(name, lstTable);
        item->setData(Qt::UserRole, type);
        if (host)
            item->setIcon(host->Image(type));
    }
    q->close();
}

QList<TTableChoice> TfrmTableList::Chosen() const
{
    QList<TTableChoice> list;
    // Walking the rows gives the tables in list order, whatever order they were selected in.
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            list << TTableChoice{CatalogNameOf(cmbSchema), CatalogNameOf(lstTable->item(i))};
    return list;
}

// Accepted choices are added behind what TableList already holds; otherwise the list stays as it
// was. Tables dropped on the target are not added to it.
void TfrmTableList::ShowWindow(TfrmObject *AOwner, QList<TTableChoice> &TableList, const TTableDropTarget &DropTarget)
{
    TfrmTableList form(AOwner, DialogOwner());
    form.DropTarget = DropTarget;
    form.lstTable->setDragEnabled(bool(DropTarget));
    form.setWindowTitle(QStringLiteral("表の選択 - ") + FormatRecParam(AOwner->RecParam(), 0));
    if (TkdMainForm *host = TkdMainForm::Instance())
        form.setWindowIcon(host->Image(12));
    // A window that is not maximised opens at the pointer with its stored size.
    TStoredDialogSize size(
        &form, LayoutKey(),
        [&form](TkdRegistry &reg) {
            const QPoint at = QCursor::pos();
            // Puts the window's corner up and left of the pointer, which then lies over the
            // window: a pointer at (500,300) gives (476,276).
            form.move(at.x() - 24, at.y() - 24);
            form.btnTable->setChecked(reg.GetInteger(QStringLiteral("ShowTable"), 1) != 0);
            form.btnView->setChecked(reg.GetInteger(QStringLiteral("ShowView"), 1) != 0);
        },
        [&form](TkdRegistry &reg) {
            reg.WriteInteger(QStringLiteral("ShowTable"), form.btnTable->isChecked() ? 1 : 0);
            reg.WriteInteger(QStringLiteral("ShowView"), form.btnView->isChecked() ? 1 : 0);
        });
    QStringList schemas;
    AOwner->GetSchemaInfo(schemas, false);
    schemas.sort();
    SetCatalogNames(form.cmbSchema, schemas);
    form.cmbSchema->setCurrentIndex(IndexOfCatalogName(form.cmbSchema, AOwner->ConnectionParam(QStringLiteral("MetaDefSchema"))));
    // Setting the schema index in code does not emit activated, so the first fill needs its own
    // call.
    form.FillList();
    if (form.exec() == 1)
        TableList << form.Chosen();
}

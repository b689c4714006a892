/*
 * Shows one stored routine as a tree of nodes, lets the user type argument values into it, and
 * calls the routine with them. FSig is the shared state: ShowParam fills it from the catalog and
 * builds the tree from it, CollectValues copies the typed texts back, and the call's SQL and
 * output lines are made from it. The line editor txtParam floats over the value cell of FPreNode
 * and writes into that item as the user types. A run goes from btnExecClick through CallSQL to the
 * row stream, then to ShowResult. Tree and signature are matched by position.
 */
#include "sqltools/function_runner.h"

#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdcallwait.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "core/kdwindowplace.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\EXECPROC");
constexpr int kComposite = Qt::UserRole;  // the node's value is built from its children
constexpr int kArray = Qt::UserRole + 1;  // the node's type is an array
// NodeItem sets the texts of columns 0 and 1, so this one starts empty and is filled from the
// value editor.
constexpr int kValueColumn = 2;

// A null parent makes a top-level item. The image comes from the caller because a composite's
// attributes carry the image of their argument, not one of their own.
QTreeWidgetItem *NodeItem(QTreeWidgetItem *parent, QTreeWidget *tree, const TFuncCallNode &n, int image)
{
    // Plain items: the three columns are their own texts.
    auto *item = parent ? new QTreeWidgetItem(parent, QStringList{n.Name}) : new QTreeWidgetItem(tree, QStringList{n.Name});
    item->setText(1, n.TypeText());
    item->setData(0, kComposite, n.IsComposite);
    item->setData(0, kArray, n.IsArray);
    if (TkdMainForm *host = TkdMainForm::Instance())
        item->setIcon(0, host->Image(image));
    if (!n.ModeText().isEmpty() && !n.IsResult)
        item->setToolTip(0, n.ModeText());
    return item;
}

} // namespace

QString TfrmExecProc::CaptionFor(TkdConnForm *Owner, const QString &Schema, const QString &ObjectName, int ObjectType,
                                 quint32 Oid)
{
    // Object types outside 51 to 54 get no argument types, and the empty list then also picks
    // format 3 instead of 4 below.
    const bool routine = ObjectType >= 51 && ObjectType <= 54;
    const QString types = routine ? FunctionArgTypeList(Owner, Oid) : QString();
    const TRecParam rec = MakeRecParam(Owner->ConnectionParam(QStringLiteral("Server")),
                                       Owner->ConnectionParam(QStringLiteral("Database")), Schema,
                                       Owner->ConnectionParam(QStringLiteral("Port")),
                                       Owner->ConnectionParam(QStringLiteral("User_Name")),
                                       Owner->ConnectionParam(QStringLiteral("Password")), ObjectName, types);
    return QStringLiteral("ストアドプログラム実行 - ") + FormatRecParam(rec, types.isEmpty() ? 3 : 4);
}

TfrmExecProc *TfrmExecProc::ShowWindow(TkdConnForm *Owner, const QString &Schema, const QString &ObjectName,
                                       int ObjectType, quint32 Oid)
{
    if (!Owner)
        return nullptr;
    TkdWaitCursor wait;
    // A window belongs to one routine of one connection window, found by its OID: two
    // routines whose captions read alike (types written without their schema, OUT
    // arguments listed) each get their own.
    TkdMainForm *host = TkdMainForm::Instance();
    if (host)
        for (QWidget *child : host->ChildWindows()) {
            auto *open = qobject_cast<TfrmExecProc *>(child);
            // An OID is unique within its database at most, so two connection windows can show the
            // same number for different routines; the owner has to match as well.
            if (open && open->OwnerForm() == Owner && open->FSig.Oid == Oid) {
                host->ShowChildWindow(open);
                return open;
            }
        }
    // The caption is made before the window because it reads the catalog: if that throws, there is
    // no half-made window to take down.
    const QString caption = CaptionFor(Owner, Schema, ObjectName, ObjectType, Oid);
    auto *w = new TfrmExecProc(Owner, Schema, ObjectName, Oid);
    w->setWindowTitle(caption);
    // The constructor does not read the signature; the tree gets its rows from ShowParam, handed
    // over here as a callback.
    OpenChild(w, 28, [w] { w->ShowParam(); });
    w->SetTaskCaption(ObjectName);
    return w;
}

TfrmExecProc::TfrmExecProc(TkdConnForm *Owner, const QString &Schema, const QString &ObjectName, quint32 Oid)
    : TkdForm(Owner ? Owner->Widget() : nullptr)
{
    // Schema, name and OID are enough at this point: ShowParam passes these three to
    // ReadFunctionSignature and replaces the whole FSig with the answer. BuildWindow has to come
    // before the last two lines, since the name fields are null until then.
    setObjectName(QStringLiteral("frmExecProc"));
    // The call keeps the windows painting and answers Esc.
    InstallCallWaiter();
    FSig.Schema = Schema;
    FSig.Name = ObjectName;
    FSig.Oid = Oid;
    BuildWindow();
    cmbSchema->setEditText(Schema);
    txtName->setText(ObjectName);
}

TfrmExecProc::~TfrmExecProc() = default;

void TfrmExecProc::BuildWindow()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setIconSize(QSize(16, 16));
    TkdMainForm *host = TkdMainForm::Instance();
    btnExec = new QAction(QStringLiteral("実行(&E)"), this);
    btnExec->setObjectName(QStringLiteral("btnExec"));
    btnExec->setToolTip(QStringLiteral("実行"));
    btnExit = new QAction(QStringLiteral("終了(&X)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setToolTip(QStringLiteral("終了"));
    if (host) {
        btnExec->setIcon(host->Image(28));
        btnExit->setIcon(host->Image(42));
    }
    // btnExecClick catches what the running call throws. Errors from building the statement or the
    // output lie outside its try and pass up to GuardedCall.
    connect(btnExec, &QAction::triggered, this, [this] { GuardedCall([this] { btnExecClick(); }); });
    connect(btnExit, &QAction::triggered, this, [this] { CloseWindow(); });
    tolCmd->addAction(btnExec);
    tolCmd->addAction(btnExit);
    tolCmd->addSeparator();
    // The routine's schema and name: shown, not edited.
    auto *pnlName = new QWidget(tolCmd);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    auto *nameRow = new QHBoxLayout(pnlName);
    nameRow->setContentsMargins(4, 0, 4, 0);
    nameRow->addWidget(new QLabel(QStringLiteral("スキーマ"), pnlName));
    cmbSchema = new TkdComboBox(pnlName);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setMinimumWidth(140);
    nameRow->addWidget(cmbSchema);
    nameRow->addSpacing(8);
    nameRow->addWidget(new QLabel(QStringLiteral("名前"), pnlName));
    txtName = new TkdStrEdit(pnlName);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMinimumWidth(200);
    nameRow->addWidget(txtName);
    // Disabling the panel disables both fields in it with one call.
    pnlName->setEnabled(false);
    tolCmd->addWidget(pnlName);
    root->addWidget(tolCmd);

    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(QStringLiteral("spl1"));
    spl1->setChildrenCollapsible(false);
    spl1->setHandleWidth(3);
    lstParam = new TkdTreeView(spl1);
    lstParam->setObjectName(QStringLiteral("lstParam"));
    lstParam->setColumnCount(3);
    lstParam->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("タイプ"), QStringLiteral("値")});
    lstParam->setColumnWidth(0, 200);
    lstParam->setColumnWidth(1, 110);
    lstParam->header()->setStretchLastSection(true);
    lstParam->setIndentation(23);
    // The tree's own cell editor is switched off; txtParam is the editor for values, and two of
    // them would compete for the same cell.
    lstParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstParam->setSelectionMode(QAbstractItemView::SingleSelection);
    lstParam->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter sits on the tree as well as on the editor because the editor is hidden over a
    // composite node, and the keys then have to work from the tree.
    lstParam->installEventFilter(this);
    // The viewport is the parent so that the rectangles visualRect returns can be used as the
    // editor's geometry without conversion.
    txtParam = new QLineEdit(lstParam->viewport());
    txtParam->setObjectName(QStringLiteral("txtParam"));
    txtParam->setFrame(false);
    KdKeepWholeText(txtParam); // an argument is sent whole
    txtParam->hide();
    txtParam->installEventFilter(this);
    // What is typed is the node's value at once: nothing typed is lost by a click elsewhere.
    connect(txtParam, &QLineEdit::textEdited, this, [this](const QString &t) {
        // textEdited comes from typing, not from setText, so loading another node's value into the
        // editor does not write back into the tree.
        if (FPreNode)
            FPreNode->setText(kValueColumn, t);
    });
    connect(lstParam, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *c, QTreeWidgetItem *p) { lstParamChange(c, p); });
    // Scrolling, column widths, expanding and collapsing all move the value cell without changing
    // the current node, so the editor is placed again after each of them.
    connect(lstParam, &TkdTreeView::OnScroll, this, [this] { PlaceEditor(); });
    connect(lstParam->header(), &QHeaderView::sectionResized, this, [this] { PlaceEditor(); });
    connect(lstParam, &QTreeWidget::itemExpanded, this, [this] { PlaceEditor(); });
    connect(lstParam, &QTreeWidget::itemCollapsed, this, [this] { PlaceEditor(); });

    txtOutput = new QPlainTextEdit(spl1);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setReadOnly(true);
    txtOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtOutput->setPlainText(QStringLiteral("【 デバッグ情報 】"));
    spl1->addWidget(lstParam);
    spl1->addWidget(txtOutput);
    spl1->setStretchFactor(0, 1);
    root->addWidget(spl1, 1);
    resize(730, 404);
    // Of the 404 pixels of height, 239 go to the tree and 165 to the output.
    spl1->setSizes({404 - 165, 165});
}

void TfrmExecProc::showEvent(QShowEvent *e)
{
    TkdForm::showEvent(e);
    if (FShown)
        return;
    // The button widths are set at the first show; later shows return above.
    FShown = true;
    for (QToolButton *b : tolCmd->findChildren<QToolButton *>())
        b->setMinimumWidth(78);
    PlaceEditor();
}

void TfrmExecProc::resizeEvent(QResizeEvent *e)
{
    TkdForm::resizeEvent(e);
    PlaceEditor();
}

void TfrmExecProc::DBChange()
{
    // The runner lives as long as its connection window.
    if (!OwnerFormOpen())
        CloseWindow();
}

void TfrmExecProc::LoadWindowLayout()
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    if (!isMaximized() && !isMinimized())
        resize(reg.GetInteger(QStringLiteral("Width"), width()), reg.GetInteger(QStringLiteral("Height"), height()));
    // The stored height is held to at least 30. With nothing stored, the pane's present height is
    // used if it exceeds 30, otherwise 165; a stored 10 becomes 30.
    const int out = qMax(30, reg.GetInteger(QStringLiteral("OutputHeight"), txtOutput->height() > 30 ? txtOutput->height() : 165));
    // The tree gets the rest but at least 60: a height of 404 with 165 for the output gives 239, a
    // height of 80 with 30 gives 60 instead of 50.
    spl1->setSizes({qMax(60, height() - out), out});
    reg.CloseKey();
}

void TfrmExecProc::SaveWindowLayout()
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    // A window placed inside a parent widget is maximized or minimized through that parent, so its
    // state is the one asked.
    QWidget *frame = parentWidget() ? parentWidget() : this;
    // In those two states the width and height are not written, and the last normal size stays in
    // the registry. The output height below is written in either case.
    if (!frame->isMaximized() && !frame->isMinimized()) {
        const QSize size = UserSize(this);
        reg.WriteInteger(QStringLiteral("Width"), size.width());
        reg.WriteInteger(QStringLiteral("Height"), size.height());
    }
    reg.WriteInteger(QStringLiteral("OutputHeight"), txtOutput->height());
    reg.CloseKey();
}

// ---------------------------------------------------------------------------------------------
// Tree and value editor

void TfrmExecProc::ShowParam()
{
    txtParam->hide();
    // clear() deletes the items, so the pointer has to be dropped first or PlaceEditor and
    // StoreEditor would follow it into freed memory.
    FPreNode = nullptr;
    // Blocked signals keep currentItemChanged from reaching lstParamChange while the items are
    // being deleted and made.
    const QSignalBlocker quiet(lstParam);
    lstParam->clear();
    TkdConnForm *conn = OwnerForm();
    if (!conn)
        return;
    {
        TkdWaitCursor wait;
        // If the catalog read throws, the tree is already empty and FSig keeps its former content,
        // as the assignment does not take place.
        FSig = ReadFunctionSignature(conn, FSig.Schema, FSig.Name, FSig.Oid);
    }
    // The result must be top-level item 0 and the arguments must follow in signature order:
    // CollectValues pairs item i with argument i - 1.
    NodeItem(nullptr, lstParam, FSig.Result, FSig.Result.ImageIndex());
    for (const TFuncCallNode &a : FSig.Args) {
        QTreeWidgetItem *item = NodeItem(nullptr, lstParam, a, a.ImageIndex());
        for (const TFuncCallNode &c : a.Children)
            NodeItem(item, lstParam, c, a.ImageIndex());
    }
    lstParam->expandAll();
}

void TfrmExecProc::lstParamChange(QTreeWidgetItem *Current, QTreeWidgetItem *)
{
    // Stored before PlaceEditor runs, which works on FPreNode and not on the tree's current item.
    FPreNode = Current;
    if (!Current) {
        txtParam->hide();
        return;
    }
    txtParam->setText(Current->text(kValueColumn));
    PlaceEditor();
    // Over a composite node the editor is hidden and the focus is left where it was.
    if (txtParam->isVisible()) {
        txtParam->setFocus();
        txtParam->selectAll();
    }
}

void TfrmExecProc::PlaceEditor()
{
    if (!FPreNode) {
        txtParam->hide();
        return;
    }
    // A composite node has no value of its own: the editor stays hidden over it, also after
    // a resize or a scroll.
    if (FPreNode->data(0, kComposite).toBool()) {
        txtParam->hide();
        return;
    }
    const QModelIndex index = lstParam->indexFromItem(FPreNode, kValueColumn);
    const QRect cell = lstParam->visualRect(index);
    // A node under a collapsed parent has no valid rectangle, and one scrolled out of sight lies
    // outside the viewport; the editor is hidden in both cases.
    if (!cell.isValid() || !lstParam->viewport()->rect().intersects(cell)) {
        txtParam->hide();
        return;
    }
    // The left edge moves in by 2 pixels: a cell at x 310 and 400 wide gives an editor at 312 and
    // 398 wide.
    txtParam->setGeometry(cell.adjusted(2, 0, 0, 0));
    txtParam->show();
    txtParam->raise();
}

void TfrmExecProc::StoreEditor()
{
    // The hidden editor's text must not land in a composite node, whose value is built from its
    // children.
    if (FPreNode && !FPreNode->data(0, kComposite).toBool())
        FPreNode->setText(kValueColumn, txtParam->text());
}

void TfrmExecProc::MoveToNode(int Step)
{
    QTreeWidgetItem *cur = lstParam->currentItem();
    if (!cur)
        return;
    // itemBelow and itemAbove follow the rows as displayed, so a step enters and leaves an
    // expanded composite. Past the first or last row they return null and the current node stays.
    QTreeWidgetItem *next = Step > 0 ? lstParam->itemBelow(cur) : lstParam->itemAbove(cur);
    if (next)
        lstParam->setCurrentItem(next);
}

bool TfrmExecProc::eventFilter(QObject *watched, QEvent *e)
{
    if ((watched == txtParam || watched == lstParam) && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool shift = k->modifiers() & Qt::ShiftModifier;
        // Returning true consumes the key: otherwise Tab would also move the focus on and an arrow
        // would move the tree's current row a second time. Setting the new current item brings the
        // editor along through lstParamChange.
        if ((k->key() == Qt::Key_Tab && !shift) || k->key() == Qt::Key_Down) {
            StoreEditor();
            MoveToNode(1);
            return true;
        }
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both step
        // back.
        if (k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && shift) || k->key() == Qt::Key_Up) {
            StoreEditor();
            MoveToNode(-1);
            return true;
        }
    }
    return TkdForm::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Running

void TfrmExecProc::CollectValues()
{
    StoreEditor();
    // The count starts at 1 to pass over the result. With arguments a and b, items 1 and 2 fill
    // Args[0] and Args[1]; the second bound keeps the index inside the list.
    for (int i = 1; i < lstParam->topLevelItemCount() && i - 1 < FSig.Args.size(); ++i) {
        QTreeWidgetItem *item = lstParam->topLevelItem(i);
        TFuncCallNode &a = FSig.Args[i - 1];
        a.Value = item->text(kValueColumn);
        // Attributes are paired with their items by position, in the order ShowParam added them.
        for (int j = 0; j < item->childCount() && j < a.Children.size(); ++j)
            a.Children[j].Value = item->child(j)->text(kValueColumn);
    }
}

QString TfrmExecProc::CallSQL()
{
    CollectValues();
    TkdConnForm *conn = OwnerForm();
    // Without a connection window the statement is built for version 0.
    return FunctionCallSQL(FSig, conn ? conn->DBVer() : 0);
}

void TfrmExecProc::btnExecClick()
{
    TkdConnForm *conn = OwnerForm();
    if (!conn || !conn->dbsMain())
        return;
    // Built outside the try: a failure here leaves ExecStatus and the output as they were.
    const QString sql = CallSQL();
    // Every value of every row, a tab before each value that follows gathered text (a NULL
    // or empty value gathers none); after the first ones the line ends. Each column is
    // gathered the same way for the arguments the call gives back.
    TFuncResultLine result;
    QList<TFuncResultLine> columns;
    QString failure;
    {
        // "実行中" stands while the call runs; the count comes back when it has ended, however,
        // before its result or error is reported.
        struct Running {
            TkdMainForm *Host = TkdMainForm::Instance();
            Running()
            {
                if (Host)
                    Host->SetStatusText(QStringLiteral("ストアドプログラム実行中..."));
            }
            ~Running()
            {
                if (Host)
                    Host->SetDefMessage();
            }
        } running;
        // The wait cursor belongs to this block, so it has ended before a message box asks for a
        // click.
        TkdWaitCursor wait;
        try {
            conn->dbsMain()->streamRows(sql, [&](const db::RowView &row) {
                // The number of columns is known from the rows themselves; a result without rows
                // leaves this list empty.
                if (columns.size() < row.fieldCount())
                    columns.resize(row.fieldCount());
                for (int c = 0; c < row.fieldCount(); ++c) {
                    const QString value = row.text(c);
                    result.Add(value);
                    columns[c].Add(value);
                }
                return true;
            });
            ExecStatus = esEndComplite;
        } catch (const std::exception &e) {
            ExecStatus = esEndError;
            // Rows that arrived before the error are dropped, so a failed call does not show part
            // of a result.
            result = {};
            columns.clear();
            auto *d = dynamic_cast<const db::Error *>(&e);
            failure = d ? d->message : QString::fromUtf8(e.what());
        }
    }
    if (!failure.isEmpty())
        ShowMessageBox(failure, MB_OK | MB_ICONERROR);
    std::optional<QStringList> returned;
    if (ExecStatus == esEndComplite) {
        // An empty list means the call succeeded without returning a row; no list at all means it
        // failed. FunctionOutputLines is told which of the two it was.
        returned.emplace();
        for (const TFuncResultLine &c : columns)
            *returned << c.Text;
    }
    // Also called after a failure, with empty text and no columns, so the output of an earlier run
    // does not stay on screen as if it belonged to this one.
    ShowResult(result.Text, returned);
    if (ExecStatus == esEndComplite)
        ShowMessageBox(QStringLiteral("プログラムを実行しました。"), MB_OK | MB_ICONINFORMATION);
}

void TfrmExecProc::ShowResult(const QString &ResultText, const std::optional<QStringList> &Columns)
{
    QString text = FunctionOutputLines(FSig, ResultText, Columns).join(u'\n');
    // Values can carry CR LF line ends of their own; after this the text breaks its lines with a
    // single line feed throughout.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtOutput->setPlainText(text);
}

/*
 * Builds the shared frame of windows that list statements from pg_stat_statements: the actions and
 * menus, the list with a read-only memo below it, and the commands that reset, copy, export or
 * explain. The constructor creates the actions first, since AddCommands puts them on the toolbar
 * and the list's signal handlers trigger them. A change of selection fills the memo and runs
 * UpdateActions, so the enabled state follows the selected row. The statement is expected in the
 * list's last column, where SelectedStatement looks for it. The refresh command and a successful
 * reset both go through Reload.
 */
#include "analysis/statement_window.h"

#include "analysis/index_advice.h"
#include "analysis/statement_stats.h"
#include "controls/kdcatalognames.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/listview_output.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

// Creates actions and menus but no list, so FList has to be null or valid wherever UpdateActions
// may run before BuildList. Stem is kept for the workbook export.
TStatementWindow::TStatementWindow(TkdConnForm *Owner, const TToolWindowSpec &Spec, const QString &Stem,
                                   const QString &MenuTitle, const QString &RefreshHint)
    : TkdToolWindow(Owner, Spec), FStem(Stem)
{
    actRefresh = NewAction("actRefresh", QStringLiteral("表示(&V)"), RefreshHint, 16, [this] { Reload(); });
    actSQLClear = NewAction("actSQLClear", QStringLiteral("クリア(&C)"), QString(), 41, [this] { actSQLClearExecute(); });
    // The handler is empty because this command only opens popOutput; its two entries do the work.
    actOutput = NewAction("actOutput", QStringLiteral("出力(&P)"),
                          QStringLiteral("表の結果を外部に出力します。|表の結果を外部に出力します。"), 36, {});
    actExcel = NewAction("actExcel", QStringLiteral("Excel出力"), QStringLiteral("Excel出力|実行結果をEXCELに出力します。"), -1,
                         [this] { actExcelExecute(); });
    actCopy = NewAction("actCopy", QStringLiteral("クリップボード出力"),
                        QStringLiteral("クリップボード出力|実行結果をクリップボードにコピーします。"), -1, [this] { actCopyExecute(); });
    actExit = NewExitAction();
    actExplan = NewAction("actExplan", QStringLiteral("実行計画(&P)"),
                          QStringLiteral("実行計画|トレース情報内で選択中のSQL文に対する実行計画を表示します。"), -1,
                          [this] { actExplanExecute(); });
    actSQLCopy = NewAction("actSQLCopy", QStringLiteral("SQL文をコピー(&C)"),
                           QStringLiteral("SQL文をコピー|トレース情報内で選択中のSQL文を、クリップボードにコピーします。"), 21,
                           [this] { actSQLCopyExecute(); });
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    actOutput->setMenu(popOutput);
    popTrace = new QMenu(this);
    popTrace->setObjectName(QStringLiteral("popTrace"));
    popTrace->addAction(actExplan);
    popTrace->addAction(actSQLCopy);
    mnuWindow = new QMenu(MenuTitle, this);
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    mnuWindow->addAction(actRefresh);
    mnuWindow->addAction(actSQLClear);
    mnuWindow->addSeparator();
    mnuWindow->addAction(actExcel);
    mnuWindow->addAction(actCopy);
    SetMergedMenu(mnuWindow);
}

// Clear replaces the caption on the toolbar button alone; the action keeps its own text for the
// menu.
void TStatementWindow::AddCommands(const QString &Clear)
{
    tolCmd->addAction(actRefresh);
    tolCmd->addAction(actSQLClear);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actSQLClear)))
        b->setText(Clear);
    tolCmd->addAction(actOutput);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput))) {
        b->setObjectName(QStringLiteral("btnOutput"));
        b->setPopupMode(QToolButton::InstantPopup);
    }
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
}

// Each tuple holds a caption, a width and an alignment, the last applied to the header only. Put
// the statement's column last: it takes the remaining width and SelectedStatement reads it by
// position.
QSplitter *TStatementWindow::BuildList(QWidget *Parent, const char *Name,
                                       const QList<std::tuple<QString, int, Qt::Alignment>> &Columns)
{
    splQuery = new QSplitter(Qt::Vertical, Parent);
    splQuery->setObjectName(QStringLiteral("splQuery"));
    splQuery->setChildrenCollapsible(false);
    FList = new TkdListView(splQuery);
    FList->setObjectName(QLatin1String(Name));
    FList->setRootIsDecorated(false);
    // Lets the view measure one row for the whole list, which holds as long as cells show a single
    // line of text.
    FList->setUniformRowHeights(true);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    QStringList captions;
    for (const auto &c : Columns)
        captions << std::get<0>(c);
    FList->setHeaderLabels(captions);
    for (int i = 0; i < Columns.size(); ++i) {
        FList->setColumnWidth(i, std::get<1>(Columns.at(i)));
        FList->headerItem()->setTextAlignment(i, std::get<2>(Columns.at(i)) | Qt::AlignVCenter);
    }
    FList->header()->setStretchLastSection(true);
    txtQuery = new TkdMemo(splQuery);
    txtQuery->setObjectName(QStringLiteral("txtQuery"));
    txtQuery->setReadOnly(true);
    // Extra height goes to the list when the window grows, while the memo keeps its size.
    splQuery->setStretchFactor(0, 1);
    splQuery->setStretchFactor(1, 0);
    splQuery->setSizes({300, 120});

    // The actions are brought up to date before the menu shows. The position arrives in viewport
    // coordinates, so it is mapped from the viewport and not from the list, whose header would
    // shift it.
    connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateActions();
        popTrace->popup(FList->viewport()->mapToGlobal(p));
    });
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
        UpdateActions();
        if (actExplan->isEnabled())
            actExplan->trigger();
    });
    // Clearing the selection also empties the memo, because SelectedStatement then returns an
    // empty text.
    connect(FList, &QTreeWidget::itemSelectionChanged, this, [this] {
        txtQuery->setText(SelectedStatement());
        UpdateActions();
    });
    return splQuery;
}

// Keeps the full text beside the cell only when Shown differs: a statement of 5000 characters cut
// by StatementCellText to 2000 plus "…" is stored whole under ListFullTextRole. An equal text does
// not clear that role, so fill fresh items.
void TStatementWindow::SetStatementCell(QTreeWidgetItem *Item, int Column, const QString &Statement, const QString &Shown)
{
    Item->setText(Column, Shown);
    if (Shown != Statement)
        Item->setData(Column, ListFullTextRole, Statement);
}

QString TStatementWindow::SelectedStatement() const
{
    // The current item can outlast its selection, hence the separate test of isSelected.
    QTreeWidgetItem *item = FList ? FList->currentItem() : nullptr;
    if (!item || !item->isSelected())
        return QString();
    return ListCellText(item, FList->columnCount() - 1);
}

// The placeholder shown for another user's statement is not SQL, so it can be copied but not
// explained.
bool TStatementWindow::RunnableSelection() const
{
    QTreeWidgetItem *item = FList ? FList->currentItem() : nullptr;
    return item && item->isSelected() && !IsHiddenStatement(SelectedStatement());
}

void TStatementWindow::UpdateActions()
{
    const bool rows = FList && FList->topLevelItemCount() > 0;
    QTreeWidgetItem *item = FList ? FList->currentItem() : nullptr;
    actOutput->setEnabled(rows);
    actExcel->setEnabled(rows);
    actCopy->setEnabled(rows);
    actSQLCopy->setEnabled(item && item->isSelected());
    actExplan->setEnabled(RunnableSelection());
}

// Returns only when the view exists in schema public; otherwise it warns and throws EAbort, which
// ends the caller's work as well.
void TStatementWindow::CheckStatStatements()
{
    TkdConnForm *conn = RequireOwnerForm();
    db::Query *q = conn->OpenLookup(StatStatementsCheckSQL(), {});
    const bool found = !q->eof();
    q->close();
    if (!found) {
        ShowMessageBox(QStringLiteral("pg_stat_statementsがpublicスキーマに存在しない為、\r\n表示する事が出来ません。"),
                       MB_OK | MB_ICONWARNING);
        throw EAbort();
    }
}

void TStatementWindow::SetUserList(QComboBox *Combo, const QString &UserName)
{
    TkdConnForm *conn = RequireOwnerForm();
    // The names are read completely before the box is touched, so a failing query leaves its old
    // entries in place.
    QStringList users;
    db::Query *q = conn->OpenLookup(StatementUsersSQL(), {});
    for (; !q->eof(); q->next())
        users << q->field(0).asString();
    q->close();
    // Filling the box and moving its index would otherwise emit change signals for every
    // intermediate state.
    const QSignalBlocker quiet(Combo);
    // Each role shows as SQL writes it (`app` and `app ` read `app` and `"app "`) and keeps its
    // name for the statements' filter; "(全て)" comes first.
    SetCatalogNames(Combo, users);
    Combo->insertItem(0, AllUsersEntry());
    Combo->setCurrentIndex(0);
    // Looked up after the insertion at 0, so the index already counts that entry. An empty
    // UserName stays on "(全て)".
    if (!UserName.isEmpty())
        Combo->setCurrentIndex(IndexOfCatalogName(Combo, UserName));
}

void TStatementWindow::actSQLClearExecute()
{
    // The second button, No, is the default, so pressing Enter does not discard the statistics.
    if (ShowMessageBox(QStringLiteral("pg_stat_statementsの情報をクリアしますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    TkdConnForm *conn = RequireOwnerForm();
    try {
        // Lives only inside the try block and is gone before a message box opens.
        TkdWaitCursor wait;
        db::Query *q = conn->OpenSQL(StatementResetSQL(), {});
        q->close();
    } catch (const EAbort &) {
        // Passed on ahead of the general handler, so an abort shows no error message.
        throw;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // An answer such as "ERROR: no binary output function available for type void" counts as a
        // completed reset and goes on to the message and Reload; other errors leave the list as it
        // was.
        if (!ResetFailureMeansSuccess(message)) {
            ShowMessageBox(QStringLiteral("エラーが発生しました。\r\n") + message, MB_OK | MB_ICONERROR);
            return;
        }
    }
    ShowMessageBox(QStringLiteral("クリアしました。"), MB_OK | MB_ICONINFORMATION);
    Reload();
}

void TStatementWindow::actSQLCopyExecute()
{
    // Without this test an empty text would replace what the clipboard holds.
    QTreeWidgetItem *item = FList->currentItem();
    if (!item || !item->isSelected())
        return;
    QApplication::clipboard()->setText(SelectedStatement());
}

void TStatementWindow::actExplanExecute()
{
    if (!RunnableSelection())
        return;
    // A new SQL window on this connection in plan mode; the statement's $n markers become
    // variables, so that the window asks for their values.
    TOpenerArgs args;
    args.Owner = RequireOwnerForm();
    args.Parent = this;
    args.Values = {{QStringLiteral("SQL"), PositionalParamsAsVariables(SelectedStatement())},
                   {QStringLiteral("Plan"), true},
                   {QStringLiteral("Run"), true}};
    // The window is opened by its registered name, so this code does not depend on its class.
    kdopeners::Open(QStringLiteral("TfrmSQL"), args);
}

void TStatementWindow::actExcelExecute()
{
    if (FList->topLevelItemCount() > 0)
        OutputListToWorkbook(this, FList, FStem);
}

// Hands over the whole list, whereas actSQLCopyExecute takes just the selected statement.
void TStatementWindow::actCopyExecute()
{
    if (FList->topLevelItemCount() > 0)
        CopyListToClipboard(FList);
}

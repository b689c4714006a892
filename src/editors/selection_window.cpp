/*
 * Builds the shared tool bar of windows that work on a selection: refresh, output with a drop-down
 * menu, and exit. Derived windows supply the Excel and clipboard commands as virtual methods,
 * which the actions reach through lambdas.
 */
#include "editors/selection_window.h"

#include <QAction>
#include <QLabel>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

TSelectionWindow::TSelectionWindow(TkdConnForm *Owner, const TToolWindowSpec &Spec, const TSelectionCommandTexts &Texts)
    : TkdToolWindow(Owner, Spec)
{
    lblDB->hide();
    cmbDBName->hide();
    // The lambdas run only when an action is triggered, after construction, so the pure virtual
    // commands then resolve to the derived window's.
    actRefresh = NewAction("actRefresh", QStringLiteral("最新(&R)"), Texts.RefreshHint, 16, [this] { Reload(); });
    actOutput = NewAction("actOutput", Texts.OutputCaption, Texts.OutputHint, 36, [this] { actOutputExecute(); });
    actExcel = NewAction("actExcel", QStringLiteral("Excel出力(&E)"), Texts.ExcelHint, 44, [this] { actExcelExecute(); });
    actCopy = NewAction("actCopy", QStringLiteral("クリップボード出力(&C)"),
                        QStringLiteral("表の内容をクリップボードにコピーします。|表の内容をクリップボードにコピーします。"), 21,
                        [this] { actCopyExecute(); });
    actExit = NewExitAction();
    popOutput = new QMenu(this);
    popOutput->setObjectName(QStringLiteral("popOutput"));
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    tolCmd->addAction(actRefresh);
    tolCmd->addAction(actOutput);
    tolCmd->addAction(actExit);
    // The tool bar creates the button when the action is added, so this lookup must follow
    // addAction.
    btnOutput = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput));
    if (btnOutput) {
        btnOutput->setObjectName(QStringLiteral("btnOutput"));
        btnOutput->setMenu(popOutput);
        // The arrow opens the menu by itself; the button's main part triggers actOutput, which
        // opens the same menu.
        btnOutput->setPopupMode(QToolButton::MenuButtonPopup);
    }
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actRefresh)))
        b->setObjectName(QStringLiteral("btnRefresh"));
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actExit)))
        b->setObjectName(QStringLiteral("btnExit"));
}

void TSelectionWindow::actOutputExecute()
{
    if (btnOutput)
        btnOutput->showMenu();
}

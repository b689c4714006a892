#pragma once
// The base of the windows that work on a connection window's selected objects (dependency
// matrix, comment check): a tool window without a connection box (the window stays with the
// connection window whose selection it read) whose tool bar holds 最新, 出力 with its drop-down
// menu of Excel and clipboard output, and 終了.
#include "controls/tool_window.h"

class QMenu;
class QToolButton;

// The texts that differ between the windows' commands: "caption", "short|long" hints.
struct TSelectionCommandTexts {
    QString RefreshHint;
    QString OutputCaption;
    QString OutputHint;
    QString ExcelHint;
};

class TSelectionWindow : public TkdToolWindow
{
    Q_OBJECT
public:
    virtual void actExcelExecute() = 0;
    virtual void actCopyExecute() = 0;
    // Drops down the output button's menu.
    void actOutputExecute();

    QAction *actRefresh = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExit = nullptr;
    QToolButton *btnOutput = nullptr;
    QMenu *popOutput = nullptr;

protected:
    TSelectionWindow(TkdConnForm *Owner, const TToolWindowSpec &Spec, const TSelectionCommandTexts &Texts);
};

#pragma once
// What the statement-statistics list and the table access matrix share: a tool window over
// the view public.pg_stat_statements with a result list and the selected row's statement
// below it; the check for the view when the window opens, the user box, the reset of the
// statistics, the copy of a statement, its plan in a new SQL window, and the list's output
// to a workbook or the clipboard.
#include "controls/tool_window.h"
#include "core/kdopeners.h"

class QAction;
class QComboBox;
class QMenu;
class QSplitter;
class QTreeWidgetItem;
class TkdListView;
class TkdMemo;

class TStatementWindow : public TkdToolWindow
{
    Q_OBJECT
public:
    // The commands, public so that tests reach them as the user would.
    void actSQLClearExecute();
    void actSQLCopyExecute();
    void actExplanExecute();
    void actExcelExecute();
    void actCopyExecute();
    virtual void UpdateActions();

    // The whole statement of the selected row (empty without one).
    QString SelectedStatement() const;
    // True when a row is selected whose statement can be run (not hidden from this user).
    bool RunnableSelection() const;

    TkdListView *List() const { return FList; }
    TkdMemo *txtQuery = nullptr;
    QSplitter *splQuery = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actSQLClear = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExit = nullptr;
    QAction *actExplan = nullptr;
    QAction *actSQLCopy = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *popTrace = nullptr;
    QMenu *mnuWindow = nullptr;

protected:
    // `Stem` names the workbook proposed for the list ("SQLCATCH"), `MenuTitle` the window's
    // menu, `RefreshHint` the hint of "表示(&V)".
    TStatementWindow(TkdConnForm *Owner, const TToolWindowSpec &Spec, const QString &Stem, const QString &MenuTitle,
                     const QString &RefreshHint);

    // Builds the list (its columns given as caption, width, alignment) inside the upper part
    // of a vertical splitter whose lower part is the statement editor; returns the splitter,
    // which the window places. The statement is the list's last column.
    QSplitter *BuildList(QWidget *Parent, const char *Name, const QList<std::tuple<QString, int, Qt::Alignment>> &Columns);
    // The tool bar's commands in their order; `Clear` is the caption of the reset's button.
    void AddCommands(const QString &Clear);

    // Refuses the window when the database has no view public.pg_stat_statements: the
    // two-line warning, then the silent abort.
    void CheckStatStatements();
    // Fills a user box: "(全て)" and the login roles by name, selecting UserName when given.
    void SetUserList(QComboBox *Combo, const QString &UserName);
    // A list row for a statement: the cell shows it shortened on one line, the whole text
    // stays with the row.
    static void SetStatementCell(QTreeWidgetItem *Item, int Column, const QString &Statement, const QString &Shown);

    QString FStem;

private:
    TkdListView *FList = nullptr;
};

// Registers the opener of a statement window under Key: the window for the caller's
// connection window, or for the main window's current one; nothing without either.
template <class T>
void RegisterStatementWindow(const QString &Key)
{
    kdopeners::Register(Key, [](const TOpenerArgs &args) -> QWidget * {
        TkdConnForm *owner = args.Owner;
        if (!owner)
            if (TkdMainForm *m = TkdMainForm::Instance())
                owner = m->CurrentForm();
        return owner ? T::ShowWindow(owner) : nullptr;
    });
}

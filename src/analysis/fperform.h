#pragma once
// The performance statistics of one connection's database on five tabs: the database as a
// whole (one row per statistics item, with a description of the item below the list, saved
// snapshots beside the current values and, on request, the increments between them) and per
// table or index the I/O and access statistics (one row per object, with a search). Any tab
// can be written to a workbook. One window per connection.
#include "analysis/perform_stat.h"
#include "analysis/stat_snapshot.h"
#include "controls/tool_window.h"

#include <QStringList>

class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTreeWidgetItem;
class TListFill;
class TkdCheckBox;
class TkdListView;
class TkdMemo;
class TkdNumEdit;
class TkdStrEdit;

class TfrmPerform : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmPerform(TkdConnForm *Owner);
    static TfrmPerform *ShowWindow(TkdConnForm *Owner) { return Open<TfrmPerform>(Owner); }
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    // The date text of a snapshot file name of the window's current database.
    QString FileNameToDate(const QString &Name) const;
    // The database whose snapshots the window shows (the connection's "Database").
    QString DatabaseName() const;
    // Whose snapshots the window saves, shows and deletes: the logon's server (host and port)
    // and database.
    TSnapshotOwner SnapshotOwner() const;
    // The names of the window's snapshots, oldest first (SnapshotNames; the server's
    // databases are read only when a file names no owner).
    QStringList SnapshotFiles() const;
    // The tab shown.
    TStatTab ActiveTab() const;
    // The list of a tab.
    TkdListView *List(TStatTab Tab) const;
    // The number of snapshot columns asked for (at least 0).
    int LogCount() const;

    // The commands, public so that tests reach them as the user would.
    void SaveExecute();
    void actDeleteExecute();
    void actExcelExecute();

    QAction *actRefresh = nullptr; // "最新(&R)" (button btnRollback)
    QAction *actLog = nullptr;     // "履歴(&L)", drops popLog
    QAction *actSave = nullptr;
    QAction *actDelete = nullptr;
    QAction *actOutput = nullptr;  // "出力(&O)", drops popOutput
    QAction *actExcel = nullptr;
    QAction *actExit = nullptr;
    QAction *actFind = nullptr;    // the search button
    QMenu *popLog = nullptr;
    QMenu *popOutput = nullptr;
    QMenu *mnuPerform = nullptr;
    QLabel *lblLogCount = nullptr;
    TkdNumEdit *txtLogCount = nullptr;
    TkdCheckBox *chkInc = nullptr;
    QTabWidget *pagStat = nullptr;
    TkdListView *lstDbStat = nullptr;
    TkdListView *lstTblIoStat = nullptr;
    TkdListView *lstTblAcStat = nullptr;
    TkdListView *lstIdxIoStat = nullptr;
    TkdListView *lstIdxAcStat = nullptr;
    QSplitter *splDbStat = nullptr;
    TkdMemo *txtHint = nullptr;
    QWidget *pnlFind = nullptr;
    TkdStrEdit *txtFind = nullptr;

protected:
    void ReloadData() override;
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void pagStatChange();
    void ShowDbStat();
    void ShowObjectStat(TStatTab Tab, const QString &Search);
    // The columns and rows of an object tab into `fill` (ShowObjectStat's work).
    void LoadObjectStat(TListFill &fill, TStatTab Tab, const QString &Search);
    // The columns of a statistics view, from the catalog.
    QList<TStatColumn> ReadColumns(TStatTab Tab);
    // Sets up the snapshot columns from the folder (newest first, at most LogCount) and
    // returns their values, one list per column, for the rows named `Items`; with chkInc
    // they and `Current` (the current values) become increments.
    QList<QStringList> ShowSnapshots(const QStringList &Items, QStringList &Current);
    void ShowDescription();
    // Drops a tool bar button's menu under it.
    void DropDown(QAction *Action, QMenu *Menu);

    QWidget *FPages[kStatTabCount] = {};
    TkdListView *FLists[kStatTabCount] = {};
    int FLoadedTab = -1;
};

void RegisterPerformWindow();

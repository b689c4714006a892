#pragma once
// The server information window of one connection, on three pages: the databases of the
// server with the properties of the chosen one; the run-time settings with a search, a
// category filter and a change of a setting for the current session; the server's version,
// start and configuration-load times and the paths of its files. Apart from the session-level
// change it only reads the catalogs.
#include "controls/tool_window.h"
#include "core/kdcallwait.h"

#include <QStringList>

class QAction;
class QListWidget;
class QMenu;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TkdComboBox;
class TkdListView;
class TkdStrEdit;

// The databases of the server (templates left out), in the server's order.
QString ServerDatabaseListSQL();
// The properties of one database (parameter :datname). Servers from 15 have no
// datlastsysoid: it is read as NULL there.
QString ServerDatabaseInfoSQL(int DBVer);
// The (number, label, field) rows of the property list.
struct TServerInfoRow {
    const char *No;
    const char *Label;
    const char *Field;
};
const QList<TServerInfoRow> &ServerDatabaseInfoRows();
// The categories of pg_settings as the category box lists them: the text before the first
// "/" (blanks and control characters trimmed), each once, in the order read.
QStringList ServerCategoryItems(const QStringList &Categories);
// The settings list (parameters :kensaku and :category, LIKE patterns).
QString ServerParameterListSQL();
// The category pattern of a box text: everything for "(全て)", else the text anywhere.
QString ServerCategoryPattern(const QString &Category);
// True when a setting of this context can be changed for the session.
bool ServerParameterChangeable(const QString &Context);
// The width the last column of the settings list takes: the list's width less the other
// columns and 24, or `Current` when that would be 10 or less.
int ServerLastColumnWidth(int ListWidth, const QList<int> &OtherWidths, int Current);
// The version page's statement and its lines from the row's fields (version,
// postmaster_start_time, conf_load_time, data_directory, config_file, hba_file, ident_file,
// external_pid_file).
QString ServerVersionSQL();
QStringList ServerVersionLines(const QHash<QString, QString> &Fields);

class TfrmDB : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmDB(TkdConnForm *Owner);
    // Opens the window of `Owner`'s connection, or brings the open one to the front.
    static TfrmDB *ShowWindow(TkdConnForm *Owner) { return Open<TfrmDB>(Owner); }
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    // Handlers, public so that tests reach them as the user would.
    void ShowDbInfo();
    void ChangeParameter();
    // Ctrl+C on the settings page: the selected setting's number, name, type and value.
    void CopyParameter();
    // The settings page's search row and last column follow the window's width.
    void LayoutParamPage();

    QTabWidget *pagDB = nullptr;
    QWidget *tabDbInfo = nullptr;
    QWidget *tabParam = nullptr;
    QWidget *tabVersion = nullptr;
    QTreeWidget *lstDbList = nullptr;
    TkdListView *lstDbInfo = nullptr;
    TkdStrEdit *txtFind = nullptr;
    TkdComboBox *cmbCategory = nullptr;
    TkdListView *lstParameter = nullptr;
    QListWidget *lstVersion = nullptr;
    QMenu *popParam = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QAction *actFind = nullptr;
    QAction *actChangeParam = nullptr;
    QTimer *FDbListTimer = nullptr;
    // The properties of the chosen database, read through the queue of work after work.
    TkdAfterWork FDbListFollow{this, [this] { ShowDbInfo(); }};

protected:
    void Prepare() override;
    void ReloadData() override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetCategoryList(TkdComboBox *Box);
    void ShowDbList();
    void ShowParameterList(const QString &Find, const QString &Category);
    void ShowVersion();
    void UpdateActions();
    // True for Ctrl+C (its key press or the override that precedes it) in the settings list
    // while the settings page shows and a setting is selected.
    bool CopyKey(QObject *Watched, QEvent *Event) const;
};

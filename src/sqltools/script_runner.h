#pragma once
// The script runner: the user gathers script files into a run list (from the folder view
// beside it, or dropped from the desktop), runs them in order on one connection and reads a
// log of every statement's outcome. Each run works in a session of its own, opened with the
// connection window's logon and closed at the run's end, in the runner's schema: the script's
// block, settings and end are its own, as under psql, and the connection window's session is
// left as it was. The files run through the headless script engine
// (sqltools/script_engine.h); the window shows the log in batches and answers Esc.
#include "controls/tool_window.h"
#include "sqltools/script_engine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeView;
class QUrl;
namespace db { class Connection; }
class TkdListBox;
class TkdLogAppender;
class TkdMemo;
class QsciScintilla;

class TfrmExecScript : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    // Opens a new runner for the connection window (any number may be open).
    static TfrmExecScript *ShowWindow(TkdConnForm *Owner) { return Open<TfrmExecScript>(Owner); }

    explicit TfrmExecScript(TkdConnForm *Owner);
    ~TfrmExecScript() override;

    // Opening a file "in the program the desktop associates with it"; tests install their
    // own. The default is QDesktopServices::openUrl.
    static void SetOpenFileHook(std::function<bool(const QUrl &)> Hook);
    // Called with the session of each run once it is open, before the first statement (Ended
    // false), and after the run, before it closes (Ended true): tests watch what the run sends,
    // which server process runs it and how the run leaves it.
    static void SetSessionHook(std::function<void(db::Connection &, bool Ended)> Hook);

    void actExecExecute();
    void actSelectExecute();
    void actUpExecute();
    void actDownExecute();
    void actDeleteExecute();
    // The entries of the run list in order.
    QStringList RunList() const;
    // Appends paths (sorted without regard to case) to the run list.
    void AddToRunList(QStringList Paths);
    // The folder the file list shows.
    QString CurrentFolder() const;
    void SetFolder(const QString &Path);
    // The log as shown (pending lines included).
    QString LogText() const;
    // Lines of the log that carry the error mark (0-based).
    QList<int> MarkedLogLines() const;

    void Activate() override;
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;

    QAction *actExec = nullptr, *actSelect = nullptr, *actUp = nullptr, *actDown = nullptr, *actDelete = nullptr,
            *actExit = nullptr;
    QToolBar *tolOption = nullptr;
    QWidget *pnlSchema = nullptr;
    TDropDownComboBox *cmbSchema = nullptr;
    QSplitter *spl1 = nullptr; // the header above the log
    QSplitter *spl2 = nullptr; // the run list beside the file panel
    QWidget *pnlHeader = nullptr;
    TkdListBox *lstScript = nullptr;
    QWidget *pnlFile = nullptr;
    QToolButton *btnSelect = nullptr;
    QLabel *lblFolder = nullptr;
    QComboBox *cmbFolder = nullptr;
    QTreeView *lstFile = nullptr;
    QFileSystemModel *FFiles = nullptr;
    TkdMemo *txtLog = nullptr;
    QMenu *mnuTool = nullptr;

    // The schema the next run works in: the schema box's text as it was when the runner last
    // became the active window, a schema was chosen from the box's list, or the connection
    // changed.
    QString RunSchema() const { return FRunSchema; }
    bool Running() const { return FRunning; }

protected:
    void ReloadData() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void BuildWindow();
    void UpdateActions();
    void FillFolderBox();
    void OpenSelectedScripts();
    // Moves the one selected entry up (-1) or down (+1).
    void MoveEntry(int Step);
    // The next run works in schema B when B is not empty.
    void SwitchSchema(const QString &B);
    // The runner stops being the active window: the next activation takes the box's schema.
    void Deactivated();
    void cmbSchemaSelect();
    void AppendLog(const QString &Text, bool Marked);
    // Shows the held log lines when due; Force: all of them now, the caret on the last line.
    void FlushLog(bool Force);

    TkdConnForm *FSchemaOwner = nullptr; // the connection whose schema the box shows
    QString FRunSchema;
    bool FActive = false;
    bool FRunning = false;
    QPointer<QMdiSubWindow> FFrame;
    std::unique_ptr<TkdLogAppender> FLog; // appends to txtLog, spaced as the log grows
    QElapsedTimer FLastFlush;             // the status and the log catch up every 100 ms
};

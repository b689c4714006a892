#pragma once
// The SQL window: the user types SQL, chooses one of the open connections and runs the text
// statement by statement. Every row-returning statement shows its rows in a result tab of its
// own, every other statement reports the rows it touched; plan mode shows the plan of the
// first statement instead. Bind variables (":name") take their values from the grid beside the
// editor; every run records a changed text in the SQL history.
#include "core/kdforms.h"
#include "frames/data_frame_host.h"
#include "platform/db/dbsql.h"
#include "sqltools/script_split.h"
#include "sqltools/sqlsplit.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMimeData;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class TkdMemo;
class TkdStringGrid;
class TkdDBGridV;
class TkdDataSetModel;
namespace db { class Query; }

class TfraData;
class TfraExplan;
class TkdSQLDesigner;
enum class TkdSQLType;

// One result of a run: a data frame in a tab. The first one is part of the window's layout;
// the others are made for the second and later row-returning statements.
class TSQLResultPane : public QWidget
{
    Q_OBJECT
public:
    explicit TSQLResultPane(QWidget *parent);
    ~TSQLResultPane() override;
    TfraData *Frame() const { return FFrame; }
    db::Query *Query() const;
    // Closes the query (the grids stay bound to the frame's model). A result of the caller's
    // block is read to its end before (TfrmSQL::ReadBlockResults).
    void Release();
    void SetConnection(db::Connection *conn);
    // The editor line the server's messages about this result are shown with: that of the
    // statement that made it.
    int NoticeLine = 0;
    // The result was opened inside the caller's block and rows may still come from its cursor,
    // which the block's end closes (TfrmSQL::ReadBlockResults).
    bool BlockCursor = false;
private:
    TfraData *FFrame;
};

class TfrmSQL : public TkdForm, public TkdDataFrameHost
{
    Q_OBJECT
public:
    // Builds the window for the connection window AOwner and shows it in the main window.
    explicit TfrmSQL(TkdConnForm *AOwner);
    ~TfrmSQL() override;

    // Runs the editor text (or the selection when the option asks).
    void actExecExecute();
    void actPrevExecute();
    void actNextExecute();
    void actLogExecute();
    // Puts the window into plan mode (down) or back into result mode.
    void btnExplanClick();

    // ---- script files ---------------------------------------------------------------------
    // Opens script files chosen in the file dialog (several, read in name order).
    void actOpenExecute();
    // Saves the editor text as a script file (no byte-order mark).
    void actSaveExecute();
    // The same, true when the text was written (false: the dialog was cancelled).
    bool SaveScript();
    // Text the user typed that is kept nowhere: changed since it was last run (the history
    // holds what ran), loaded, saved or handed over by another window, and not blank. The
    // window asks before it is lost.
    bool HoldsUnkeptText() const;
    // The close question: such text is saved (はい, through the save dialog), dropped (いいえ)
    // or kept with the window open (キャンセル); then the common close question.
    bool CloseQuery() override;
    // Reads every file (in name order) and, when all were read, replaces the editor text with
    // them one after the other; a modified text is only replaced after a Yes. False when
    // nothing changed (a file could not be read: its message was shown).
    bool LoadFiles(QStringList Files);

    // ---- query builder ------------------------------------------------------------------
    // Shows or hides the builder panel as the button stands.
    void btnShowDesignClick();
    // Checks the kind of the design in the kind menu before it opens.
    void popSQLTypePopup();
    // A kind chosen in the kind menu (CREATE VIEW asks for the view's name first).
    void mnuSQLSelectClick(TkdSQLType Kind);
    void actInsTableExecute();
    void actDelTableExecute();
    // Tables and views dragged from the window's object list or from the work space.
    bool SQLDesignDragOver(QDropEvent *e);
    void SQLDesignDragDrop(QDropEvent *e);
    // Relations (schema, name) dropped onto the canvas from a list: all of them for SELECT and
    // CREATE VIEW, else the first and only while the canvas is empty.
    bool CanDropTables() const;
    void AddDroppedTables(QList<QPair<QString, QString>> names);
    // The join dialog for a double-clicked join line; true when the join changed.
    bool SQLDesignConnectDblClick(int JoinIndex);
    void btnInsColumnClick();
    void btnDelColumnClick();
    void btnUpColumnClick();
    void btnDownColumnClick();
    // A visible builder reads a text that replaced the editor's (history, files).
    void ReadIntoBuilder();

    void DBChange() override;
    // The results of the window that still read from a cursor of Conn's block, read to their
    // end (before the block ends, and before the window lets them go: another run, another
    // connection, the close). Returns what the reads that failed said, naming each result's tab.
    QStringList ReadBlockResults(db::Connection *Conn) override;
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;
    // The result frame's "read again" runs the editor text again.
    void DataReRead() override { actExecExecute(); }

    // Components.
    QToolBar *tolCmd = nullptr;
    QToolBar *tolOption = nullptr;
    QAction *actExec = nullptr, *actPrev = nullptr, *actNext = nullptr, *actLog = nullptr;
    QAction *actOpen = nullptr, *actSave = nullptr, *actExit = nullptr;
    QToolButton *btnShowDesign = nullptr;
    QToolButton *btnExplan = nullptr;
    QLabel *pnlName = nullptr;
    QComboBox *cmbDBName = nullptr;
    QSplitter *splSQL = nullptr;
    QWidget *pnlSQL = nullptr;        // the builder panel above the editor and the bind grid
    QSplitter *splBuild = nullptr;
    QSplitter *pnlBuild = nullptr;    // the designer above the column grid (splDesign between)
    QWidget *pnlDesign = nullptr;
    TkdSQLDesigner *SQLDesign = nullptr;
    QToolBar *tolDesign = nullptr;
    QToolButton *btnSQLType = nullptr;
    QToolButton *btnInsTable = nullptr;
    QToolButton *btnDelTable = nullptr;
    QAction *actInsTable = nullptr, *actDelTable = nullptr;
    QMenu *popSQLType = nullptr;
    QAction *mnuSQLSelect = nullptr, *mnuSQLInsert = nullptr, *mnuSQLUpdate = nullptr, *mnuSQLDelete = nullptr,
            *mnuSQLCreate = nullptr;
    QMenu *popSQLDesign = nullptr;
    QWidget *pnlColumn = nullptr;
    TkdStringGrid *grdColumn = nullptr;
    QToolBar *tolColumn = nullptr;
    QAction *btnInsColumn = nullptr, *btnDelColumn = nullptr, *btnUpColumn = nullptr, *btnDownColumn = nullptr;
    QSplitter *splParam = nullptr;
    TkdMemo *txtSQL = nullptr;
    TkdStringGrid *grdParam = nullptr;
    QTabWidget *pagData = nullptr;
    QTabWidget *pagExplan = nullptr;
    TSQLResultPane *fraData = nullptr;
    // What the server said besides results and errors (NOTICE, WARNING, INFO) during the run,
    // each with the line of its statement: a page "メッセージ" after the results, shown only
    // when the run brought such messages.
    QPlainTextEdit *txtMessage = nullptr;
    TfraExplan *fraExplan = nullptr;  // the plan of the first statement
    db::Query *qrySQL = nullptr;      // code assist and the error locator
    db::Query *qryExec = nullptr;     // every statement that returns no rows
    QMenu *mnuTool = nullptr;         // "SQL実行(&O)", merged into the main menu bar

    // Run state readable by tests.
    int FLog = -1;
    QList<TSQLResultPane *> fraDatas; // the result of each row-returning statement of the run
    int FSQLCount = 0;
    bool FIsSelect = false;
    int FTab = 0;
    QString L_strDBNmBfr;
    bool FRunning = false; // a run is going on
    QString FKeptText;     // the text as last saved to a file, or as another window handed it over
    // The identity with schema of a connection window, as the connection box shows it.
    static QString BoxText(TkdConnForm *form);

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    // Files dropped onto the window (also onto the editor) replace the editor text.
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct TRunState {
        TSqlRunText Run; // the text being run, its lines and tokens
        bool NoMoreDialogs = false;
        bool ContinueAfterErrors = false;
        qint64 TotalMs = 0;
        bool TimePending = false;  // TotalMs grew and is not yet in the status bar
        bool RunningShown = false; // the status bar says that a statement runs
        int LineOffset = 0; // editor line of the first line being run
        int ColumnOffset = 0; // editor column of the first line's start (a selection's)
        bool WholeText = true; // the lines are the editor's whole text (no selection is run)
        // What the results of the run before failed to read as the run began: said in the
        // place of the run's first statement, which is not sent (a ROLLBACK is).
        QStringList EarlierFailures;
    };
    // A statement read for its run: its text, its kind and variables, the text sent.
    struct TReadStatement {
        int Index = -1;            // the statement's number in the run; -1: none read
        db::SqlLexOptions Options; // the connection's rules for literals it was read with
        bool Blank = true;         // cleaned of remarks, the text is blank: nothing is sent
        bool Params = false; // its variables are read (not for CREATE …)
        bool Rows = false;   // it returns rows: it runs in a result pane
        // A COPY that reads from or writes to the client: refused before it is sent.
        TScriptStatementKind Copy = TScriptStatementKind::Command;
        db::AnalyzedSql Analysis;
        QString RunText;
    };
    void BuildWindow();
    // The builder panel with its designer, grid and tool bars (fsql_builder.cpp).
    void BuildBuilder();
    // The panes' heights of a builder switched on in the window as it is now.
    void ShareOutForTheBuilder();
    // The enabling of the builder's commands.
    void UpdateBuilderActions();
    // Sets the heights of the editor panel, the builder and the designer (within bounds).
    void SetPanelHeights(int sqlHeight, int buildHeight, int designHeight);
    // The least height of the text pane: three lines of text.
    int UsableTextHeight() const;
    // The least height of the editor panel: the text pane's, with the builder's while shown.
    int UsableSQLHeight() const;
    // The local files a drop carries; empty when it carries none.
    static QStringList DroppedFiles(const QMimeData *data);
    // The box lists the open connection windows with Form's own item chosen (none without it).
    void FillConnectionBox(TkdConnForm *Form);
    void cmbDBNameChange();
    // The result panes, the statements, the plan frame and the query builder work on the
    // main connection of `form` (none without one).
    void UseConnectionOf(TkdConnForm *form);
    void DiscardResults();
    // The lines to run and the break after each (text: the editor's).
    void LinesToRun(const QString &text, TRunState &state) const;
    // Reads statement `index` of the run into `read` with the connection's rules `options`.
    static void ReadStatement(const TSqlRunText &text, const TSqlRunStatement &st, int index,
                              db::SqlLexOptions options, TReadStatement &read);
    // Runs one statement as read; false when the run ends. `next`, when given, reads the
    // next statement while the server works on this one (Connection::setMeanwhile).
    bool RunStatement(const TSqlRunStatement &st, TReadStatement &read, TRunState &state,
                      const std::function<void()> *next = nullptr);
    void RunPlan(TRunState &state);
    // Before a statement is sent: the earlier results' failures and, for a statement that ends
    // the block, every window's results read to their end. A failure is the statement's (its
    // box); false when the statement is not sent then (a ROLLBACK is always sent); `goOn` says
    // whether the run goes on after the box.
    bool ReadBeforeTheStatement(const TSqlRunStatement &st, const TReadStatement &read, TRunState &state, bool &goOn);
    // The window's own results read to their end, their failures shown in a box (a close, a
    // change of connection).
    void ReadOwnBlockResults();
    // Binds the query's variables from the grid; throws EAbort when the grid had to change.
    void BindParams(db::Query *query);
    // Sizes the bind grid as it opens: widths, and the editor panel's height for its rows.
    void ReadBackParams(db::Query *query);
    TSQLResultPane *NewResultPane();
    void ShowTime(qint64 ms);
    // The run's time so far into the status bar unless it is there already.
    void ShowRunTime(TRunState &state);
    void UpdateActions();
    void SetPlanHeaderWidths();
    // A failure of a statement; returns true when the run goes on.
    bool StatementFailed(const QString &message, const TSqlRunStatement &st, TRunState &state, bool offerContinue,
                         int position = 0, const QString &runText = QString());
    // Selects the token at a server error's position (in runText) and shows its line and
    // column in the status bar; false when there is no position to show.
    bool MarkErrorPosition(int position, const QString &runText, const TSqlRunStatement &st, const TRunState &state);
    // A statement that Esc cancelled: marked like a failure; the run ends.
    void StatementCancelled(const QString &message, const TSqlRunStatement &st, TRunState &state);
    // Marks the lines of a statement that failed without a place (MarkSQLError). A selection
    // that is the window's own mark of an earlier failure is not the user's: it gives way.
    void MarkStatementLines(const QString &message, const TSqlRunStatement &st, const TRunState &state);
    // The editor's selection now, as the window's own mark of a failure.
    void RememberErrorMark();
    // The line psql names for a statement's messages: the editor line it was sent on (its
    // ";", or the last line run).
    static int NoticeLine(const TSqlRunStatement &st, const TRunState &state);
    // The server's messages that came with the statement, added to the page "メッセージ".
    void ShowNotices(int Line);
    // Messages added to the page "メッセージ" with the editor line Line (shown when it is not).
    void AddNotices(int Line, const QStringList &Notices);
    // The messages of rows a result pane fetches after its first block (scrolling, the last
    // row, every row) join the page as the rows arrive, with the line of the pane's statement.
    void FollowLaterNotices(TSQLResultPane *Pane);
    // The window's own mark of the last failure (line, index, line, index); -1: none.
    int FErrorMark[4] = {-1, -1, -1, -1};
};

// Registers the window opener "TfrmSQL" (values: "SQL" the text, "Run" true to run it, "Plan"
// true for plan mode).
void RegisterSQLWindow();

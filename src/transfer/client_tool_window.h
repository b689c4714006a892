#pragma once
// What the backup and the restore window share: a tool window of one connection that runs one
// of the server's client programs (pg_dump, pg_restore) and shows its output on a log page.
// The shared parts are the connection user choice, the role box, the section and data/schema
// switches with their interlocks, the log file box, the program box, the run with its log
// (the child's lines appear while it runs; the rest of the program takes no input meanwhile
// but the stop command), the log file and the closing and connection-loss questions.
#include "controls/tool_window.h"
#include "core/kdsub_service.h"
#include "transfer/client_program.h"

#include <functional>
#include "transfer/transfer_controls.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TkdCheckBox;
class TkdLogAppender;
class TkdMemo;
class TkdRadioButton;
class TkdStrEdit;

// The texts of one client program's window.
struct TClientToolTexts {
    QString ProgramName;  // "pg_dump"
    QString UtilityKind;  // "バックアップ" (as in "バックアップユーティリティ")
    QString Done;         // "バックアップを完了しました。"
    QString Failed;       // "バックアップに失敗しました。"
    QString StopQuestion; // asked when the window closes or loses its connection during a run
};

class TfrmClientTool : public TkdToolWindow
{
    Q_OBJECT
public:
    ~TfrmClientTool() override;

    // True while the program runs.
    bool IsRunning() const { return FRunner.IsRunning(); }
    // The user the program runs as: the typed one for "ユーザーIDを指定", else the logon's.
    QString EffectiveUser() const;
    // The connection's host, port, user, password and database.
    TClientLogon Logon() const;
    // Ends a running program (the stop command).
    void StopRun();

    QTabWidget *pagMain = nullptr;
    QWidget *tabSelect = nullptr;
    QWidget *tabOption = nullptr;
    QWidget *tabLog = nullptr;

    QGroupBox *rdoUserID = nullptr;
    TkdRadioButton *rdoUserCurrent = nullptr;   // "現行ユーザーIDを使用"
    TkdRadioButton *rdoUserSpecified = nullptr; // "ユーザーIDを指定"
    QLabel *lblUserID = nullptr;
    TkdStrEdit *txtUserID = nullptr;
    TDropDownComboBox *cmbRoleName = nullptr;
    QGroupBox *grpSection = nullptr;
    TkdCheckBox *chkPreData = nullptr;
    TkdCheckBox *chkSecData = nullptr;
    TkdCheckBox *chkPostData = nullptr;
    TkdCheckBox *chkData = nullptr;
    TkdCheckBox *chkSchema = nullptr;
    TkdCheckBox *chkTrigger = nullptr;
    TkdCheckBox *chkLog = nullptr;
    TkdStrEdit *txtLogFile = nullptr;
    QPushButton *btnLogFile = nullptr;
    TkdStrEdit *txtPgm = nullptr;
    QPushButton *btnPgm = nullptr;
    TkdMemo *txtLog = nullptr;
    QAction *actExec = nullptr;
    QAction *actStop = nullptr;
    QAction *actExit = nullptr;

protected:
    TfrmClientTool(TkdConnForm *Owner, const TToolWindowSpec &Spec, const TClientToolTexts &Texts);

    // The run command of the window.
    virtual void btnExecClick() = 0;
    // Whether the data/schema switches follow the section boxes freely (restore; backup only
    // in plain format).
    virtual bool DataSchemaFree() const { return true; }
    // The interlock of a box of the window's own (none by default).
    virtual void CheckClicked(TkdCheckBox *Box) { Q_UNUSED(Box); }

    // Building blocks of the pages.
    QWidget *BuildUserGroup(QWidget *Parent);
    QWidget *BuildRoleRow(QWidget *Parent);
    QGroupBox *BuildSectionGroup(QWidget *Parent);
    QWidget *BuildLogRow(QWidget *Parent);
    QWidget *BuildProgramRow(QWidget *Parent, const char *EditName, const char *ButtonName);
    // The option page: the user and section groups side by side, the window's switch groups
    // in columns (each column's groups one above the other), then the log and program rows.
    // Low enough for the work area of a main window maximised on a 1366 × 768 screen.
    // BuildGroups makes the groups (after the user and section groups, before the rows, the
    // order of the keyboard focus) and returns them by column.
    void LayOutOptionPage(const std::function<QList<QList<QGroupBox *>>()> &BuildGroups, const char *ProgramEdit,
                          const char *ProgramButton);

    // Interlocks shared by both windows: every box of the data/schema/trigger/section group
    // enabled from the state of all of them, so that no order of clicks and format switches
    // leaves two boxes ticked that the program refuses together (a section beside data only
    // or schema only, data only beside schema only) or a box grey that may be ticked.
    void UpdateSwitches();
    void chkDataClick();
    void chkSchemaClick();
    void chkSectionClick();
    void chkLogClick();
    void rdoUserIDClick();
    void cmbRoleNameDropDown();

    // Sets the boxes in their order, each followed by its interlock, as clicks would.
    void SetChecksInOrder(const QList<TkdCheckBox *> &Checks, const QList<bool> &Values);
    // Puts the stored user into the user choice (a non-blank one chooses "ユーザーIDを指定").
    void LoadUser(const QString &UserID);
    // A failed check: the warning, the page in front, the control focused.
    void FailCheck(QWidget *Page, QWidget *Focus, const QString &Message);
    // The program box filled by the lookup; true when it names a program afterwards.
    bool FindProgram();
    // The "not found" warning of the program, with the options page in front.
    void WarnProgramMissing();

    // The log page emptied and brought to the front.
    void StartLog();
    // Adds lines to the log page; while a program runs they show in spaced appends whose
    // cost does not grow with the log, and all of them once it has ended.
    void AppendLog(const QStringList &Lines);
    // Runs Program with Arguments, showing the command line and an empty line first. The
    // result tells whether it started, and how it ended.
    TRunResult RunLogged(const QString &Program, const QStringList &Arguments, const QString &User);
    // The lines the last run of RunLogged printed.
    const QStringList &LastRunLines() const { return FRunLines; }
    // Writes the log page to the log file when "ログ出力" is checked; a file that cannot be
    // written gives a message naming it and false. Outcome, when given, is what the run did
    // (a run that succeeded, and that its output is complete), said first in that message: the
    // log's failure is no failure of the run.
    bool WriteLogFile(const QString &Outcome = QString());
    // The text of a failed run: Failed + "(終了コード n)", "(中止しました)" or "(異常終了)".
    QString FailureText(const TRunResult &Result) const;
    // The version of the program in the program box, 0 when unknown.
    int ProgramVersion() const;
    // After a run and its messages: closes the window when a close or the loss of the
    // connection asked for it during the run, else applies a connection change that came meanwhile.
    void FinishRun();

    void DBChange() override;
    bool CloseQuery() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    TClientToolTexts FTexts;

private:
    void pagMainChange();
    void RunFinished();

    TkdProcessRunner FRunner;
    std::unique_ptr<TkdLogAppender> FLog;
    QStringList FRunLines;
    bool FRanHere = false;     // the log page holds a run of this window
    bool FCloseAfterRun = false;
    bool FDBChangeAfterRun = false;
};

/*
 * Runs a PostgreSQL client program from a tool window that stays painted while the child works.
 * LayOutOptionPage makes the option boxes, which enable and disable each other; FindProgram and
 * StartLog prepare a run, and RunLogged feeds the child's output to the log page until the child
 * ends. Meanwhile an application-wide event filter holds back input, and a wish to close the
 * window or a change of the connection is kept in a flag. FinishRun acts on those flags, so it has
 * to follow the last RunLogged of a job.
 */
#include "transfer/client_tool_window.h"
#include "platform/file_error.h"
#include "platform/file_write.h"

#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/log_appender.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

// Builds the toolbar and the three pages but fills only the log page. LayOutOptionPage has to run
// before the log page is first raised, because pagMainChange reads txtLogFile, which is made
// there.
TfrmClientTool::TfrmClientTool(TkdConnForm *Owner, const TToolWindowSpec &Spec, const TClientToolTexts &Texts)
    : TkdToolWindow(Owner, Spec), FTexts(Texts)
{
    actExec = NewAction("actExec", QStringLiteral("実行(&E)"), QString(), 28, [this] { btnExecClick(); });
    actStop = NewAction("actStop", QStringLiteral("中止"), QStringLiteral("実行中のプログラムを中止します。"), -1,
                        [this] { StopRun(); });
    actStop->setEnabled(false);
    actExit = NewExitAction();
    for (QAction *a : {actExec, actStop, actExit})
        tolCmd->addAction(a);
    // The toolbar creates a button when its action is added, so widgetForAction has something to
    // return only after the loop above.
    tolCmd->widgetForAction(actExec)->setObjectName(QStringLiteral("btnExec"));
    tolCmd->widgetForAction(actStop)->setObjectName(QStringLiteral("btnStop"));
    tolCmd->widgetForAction(actExit)->setObjectName(QStringLiteral("btnExit"));

    pagMain = new QTabWidget(this);
    tabSelect = new QWidget;
    tabSelect->setObjectName(QStringLiteral("tabSelect"));
    tabOption = new QWidget;
    tabOption->setObjectName(QStringLiteral("tabOption"));
    tabLog = new QWidget;
    tabLog->setObjectName(QStringLiteral("tabLog"));
    pagMain->addTab(tabSelect, QStringLiteral("選択"));
    pagMain->addTab(tabOption, QStringLiteral("オプション"));
    pagMain->addTab(tabLog, QStringLiteral("結果ログ"));
    BodyLayout()->addWidget(pagMain, 1);

    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    txtLog = new TkdMemo(tabLog);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setMarginWidth(0, 0);
    logLayout->addWidget(txtLog);
    FLog = std::make_unique<TkdLogAppender>(txtLog);
    // Connected last: QTabWidget already reports a page change when its first tab is added, and at
    // that point neither the memo nor FLog exists.
    connect(pagMain, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { pagMainChange(); }); });
}

// std::unique_ptr needs the complete type TkdLogAppender to delete it, so the destructor is
// defined here, where that header is included.
TfrmClientTool::~TfrmClientTool() = default;

// Offers the logon user or a typed one; EffectiveUser reads the choice. The name box is not
// disabled here although the logon user is preselected: that state is settled by rdoUserIDClick,
// which LoadUser calls.
QWidget *TfrmClientTool::BuildUserGroup(QWidget *Parent)
{
    rdoUserID = new QGroupBox(QStringLiteral(" 接続ユーザーID "), Parent);
    rdoUserID->setObjectName(QStringLiteral("rdoUserID"));
    auto *l = new QGridLayout(rdoUserID);
    rdoUserCurrent = new TkdRadioButton(QStringLiteral("現行ユーザーIDを使用"), rdoUserID);
    rdoUserCurrent->setObjectName(QStringLiteral("rdoUserCurrent"));
    rdoUserSpecified = new TkdRadioButton(QStringLiteral("ユーザーIDを指定"), rdoUserID);
    rdoUserSpecified->setObjectName(QStringLiteral("rdoUserSpecified"));
    auto *group = new QButtonGroup(rdoUserID);
    group->addButton(rdoUserCurrent, 0);
    group->addButton(rdoUserSpecified, 1);
    rdoUserCurrent->setChecked(true);
    lblUserID = new QLabel(QStringLiteral("(ユーザーID)"), rdoUserID);
    txtUserID = new TkdStrEdit(rdoUserID);
    txtUserID->setObjectName(QStringLiteral("txtUserID"));
    // One row: the option page stays low enough for a small screen.
    l->addWidget(rdoUserCurrent, 0, 0);
    l->addWidget(rdoUserSpecified, 0, 1);
    l->addWidget(lblUserID, 0, 2);
    l->addWidget(txtUserID, 0, 3);
    l->setColumnStretch(3, 1);
    // idClicked answers a click but not setChecked, so code that sets a radio button has to call
    // rdoUserIDClick itself.
    connect(group, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { rdoUserIDClick(); }); });
    return rdoUserID;
}

QWidget *TfrmClientTool::BuildRoleRow(QWidget *Parent)
{
    auto *row = new QWidget(Parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("ロール名"), row));
    cmbRoleName = new TDropDownComboBox(row);
    cmbRoleName->setObjectName(QStringLiteral("cmbRoleName"));
    cmbRoleName->setEditable(true);
    cmbRoleName->setMaxVisibleItems(30);
    cmbRoleName->setInsertPolicy(QComboBox::NoInsert);
    cmbRoleName->SetCharCase(ecLowerCase);
    // The names are fetched each time the list opens, so a role created in the meantime can
    // appear; the box is editable, so a role can also be typed without opening the list.
    cmbRoleName->OnDropDown = [this] { cmbRoleNameDropDown(); };
    l->addWidget(cmbRoleName, 1);
    return row;
}

QGroupBox *TfrmClientTool::BuildSectionGroup(QWidget *Parent)
{
    grpSection = new QGroupBox(QStringLiteral("セクション"), Parent);
    grpSection->setObjectName(QStringLiteral("grpSection"));
    auto *l = new QHBoxLayout(grpSection);
    // The pointer comes in by reference because the lambda stores the new box in the member. The
    // clicked signal stays silent on setChecked, which is why SetChecksInOrder calls the handler
    // by hand.
    auto box = [this, l](TkdCheckBox *&c, const char *name, const QString &caption) {
        c = new TkdCheckBox(caption, grpSection);
        c->setObjectName(QLatin1String(name));
        l->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkSectionClick(); }); });
    };
    box(chkPreData, "chkPreData", QStringLiteral("pre-data"));
    box(chkSecData, "chkSecData", QStringLiteral("data"));
    box(chkPostData, "chkPostData", QStringLiteral("post-data"));
    l->addStretch(1);
    return grpSection;
}

QWidget *TfrmClientTool::BuildLogRow(QWidget *Parent)
{
    auto *row = new QWidget(Parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    chkLog = new TkdCheckBox(QStringLiteral("ログ出力"), row);
    chkLog->setObjectName(QStringLiteral("chkLog"));
    chkLog->setChecked(true);
    txtLogFile = new TkdStrEdit(row);
    txtLogFile->setObjectName(QStringLiteral("txtLogFile"));
    btnLogFile = new QPushButton(QStringLiteral("..."), row);
    btnLogFile->setObjectName(QStringLiteral("btnLogFile"));
    btnLogFile->setFixedWidth(28);
    l->addWidget(chkLog);
    l->addWidget(txtLogFile, 1);
    l->addWidget(btnLogFile);
    // Unlike clicked, toggled also answers setChecked, so the file box follows when code changes
    // the switch. The connection comes after the first setChecked, so the handler cannot run
    // before the edit and the button exist.
    connect(chkLog, &QCheckBox::toggled, this, [this] { GuardedCall([this] { chkLogClick(); }); });
    connect(btnLogFile, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            TSaveFileRequest r;
            r.Parent = this;
            r.FileName = txtLogFile->text();
            r.Filter = QStringLiteral("ログファイル(*.LOG)|*.LOG;*.log|すべてのファイル(*.*)|*");
            // A cancelled dialog gives an empty name and leaves the box as it was.
            const QString file = PromptSaveFile(r);
            if (!file.isEmpty())
                txtLogFile->setText(file);
        });
    });
    return row;
}

QWidget *TfrmClientTool::BuildProgramRow(QWidget *Parent, const char *EditName, const char *ButtonName)
{
    auto *row = new QWidget(Parent);
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(QStringLiteral("使用ツール"), row));
    txtPgm = new TkdStrEdit(row);
    txtPgm->setObjectName(QLatin1String(EditName));
    btnPgm = new QPushButton(QStringLiteral("..."), row);
    btnPgm->setObjectName(QLatin1String(ButtonName));
    btnPgm->setFixedWidth(28);
    l->addWidget(txtPgm, 1);
    l->addWidget(btnPgm);
    connect(btnPgm, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            TOpenFileRequest r;
            r.Parent = this;
            r.FileName = txtPgm->text();
            // Programs carry no extension here: the filter names them without a mask.
            r.Filter = QStringLiteral("実行ファイル|*");
            const QString file = PromptOpenFile(r);
            if (!file.isEmpty())
                txtPgm->setText(file);
        });
    });
    return row;
}

// Lays the option page out in a grid of four rows: user and sections, the group columns, the log
// row, the program row. BuildGroups must give at least one column, since the number of columns is
// the span of the other rows.
void TfrmClientTool::LayOutOptionPage(const std::function<QList<QList<QGroupBox *>>()> &BuildGroups,
                                      const char *ProgramEdit, const char *ProgramButton)
{
    auto *page = new QGridLayout(tabOption);
    auto *top = new QHBoxLayout;
    top->addWidget(BuildUserGroup(tabOption), 3);
    top->addWidget(BuildSectionGroup(tabOption), 2);
    // Called after the section boxes exist but before the log and program rows do, so BuildGroups
    // must not touch txtLogFile or txtPgm.
    const QList<QList<QGroupBox *>> Columns = BuildGroups();
    const int n = int(Columns.size());
    page->addLayout(top, 0, 0, 1, n);
    for (int c = 0; c < n; ++c) {
        auto *column = new QVBoxLayout;
        for (QGroupBox *group : Columns.at(c))
            column->addWidget(group);
        column->addStretch(1);
        page->addLayout(column, 1, c);
    }
    page->addWidget(BuildLogRow(tabOption), 2, 0, 1, n);
    page->addWidget(BuildProgramRow(tabOption, ProgramEdit, ProgramButton), 3, 0, 1, n);
    // Spare height goes to the group columns, whose own stretch at the bottom keeps the groups
    // together at the top.
    page->setRowStretch(1, 1);
}

// The user to run the program as. With the second radio button set and a blank box the result is
// empty; it does not fall back to the logon user.
QString TfrmClientTool::EffectiveUser() const
{
    // A user name goes whole, as the connection itself sends it: the server reads "alice " as
    // another role than "alice". A box of blanks only names no user.
    if (rdoUserSpecified->isChecked())
        return KdIsBlankText(txtUserID->text()) ? QString() : txtUserID->text();
    return OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("User_Name")) : QString();
}

// Reads the connection afresh at each call, so a run uses the parameters of that moment. Without
// an owner form all fields stay empty.
TClientLogon TfrmClientTool::Logon() const
{
    TClientLogon l;
    if (TkdConnForm *f = OwnerForm()) {
        l.Host = f->ConnectionParam(QStringLiteral("Server"));
        l.Port = f->ConnectionParam(QStringLiteral("Port"));
        l.LogonUser = f->ConnectionParam(QStringLiteral("User_Name"));
        l.Password = f->ConnectionParam(QStringLiteral("Password"));
        l.Database = f->ConnectionParam(QStringLiteral("Database"));
    }
    return l;
}

// Keeps data only, schema only and the sections from being combined: a checked box disables its
// rivals and itself stays enabled, so that it can be unchecked again. With DataSchemaFree true and
// just chkData checked, chkData and chkTrigger are enabled while chkSchema and the three section
// boxes are not. Only the enabled state changes here, never a check mark. All six boxes must exist
// before the first call.
void TfrmClientTool::UpdateSwitches()
{
    const bool free = DataSchemaFree();
    const bool data = chkData->isChecked();
    const bool schema = chkSchema->isChecked();
    const bool section = chkPreData->isChecked() || chkSecData->isChecked() || chkPostData->isChecked();
    chkData->setEnabled(free && !schema && !section);
    chkSchema->setEnabled(free && !data && !section);
    chkTrigger->setEnabled(free && data);
    for (TkdCheckBox *c : {chkPreData, chkSecData, chkPostData})
        c->setEnabled(!data && !schema);
}

void TfrmClientTool::chkDataClick()
{
    UpdateSwitches();
}

void TfrmClientTool::chkSchemaClick()
{
    UpdateSwitches();
}

void TfrmClientTool::chkSectionClick()
{
    UpdateSwitches();
}

// Switching the log off also drops the file name; switching it on again starts with an empty box.
void TfrmClientTool::chkLogClick()
{
    const bool on = chkLog->isChecked();
    txtLogFile->setEnabled(on);
    btnLogFile->setEnabled(on);
    if (!on)
        txtLogFile->clear();
}

// Going back to the logon user discards the typed name, so a hidden leftover cannot be taken up
// later.
void TfrmClientTool::rdoUserIDClick()
{
    const bool specified = rdoUserSpecified->isChecked();
    txtUserID->setEnabled(specified);
    lblUserID->setEnabled(specified);
    if (!specified)
        txtUserID->clear();
}

// Sets the boxes one by one and runs the handler of each right after it, as if the user had
// clicked them in that order. A handler therefore sees the boxes further down the list still in
// their old state, and the order of Checks matters. The shorter list ends the loop; surplus boxes
// keep their state.
void TfrmClientTool::SetChecksInOrder(const QList<TkdCheckBox *> &Checks, const QList<bool> &Values)
{
    for (int i = 0; i < Checks.size() && i < Values.size(); ++i) {
        TkdCheckBox *c = Checks.at(i);
        c->setChecked(Values.at(i));
        if (c == chkData)
            chkDataClick();
        else if (c == chkSchema)
            chkSchemaClick();
        else if (c == chkPreData || c == chkSecData || c == chkPostData)
            chkSectionClick();
        else
            CheckClicked(c);
    }
}

// A stored name of blanks only counts as none and selects the logon user. Any other name is put in
// untrimmed, because EffectiveUser passes it on whole.
void TfrmClientTool::LoadUser(const QString &UserID)
{
    if (!UserID.trimmed().isEmpty()) {
        rdoUserSpecified->setChecked(true);
        txtUserID->setText(UserID);
    } else {
        rdoUserCurrent->setChecked(true);
    }
    rdoUserIDClick();
    if (!UserID.trimmed().isEmpty())
        txtUserID->setText(UserID);
}

void TfrmClientTool::cmbRoleNameDropDown()
{
    TkdConnForm *f = OwnerForm();
    if (!f)
        return;
    QStringList users, roles;
    f->GetUser(users, false);
    f->GetRole(roles);
    // A name in both lists shows once: users bob and alice with roles alice and dev give an empty
    // item, then alice, bob, dev.
    QStringList all = users + roles;
    all.sort();
    all.removeDuplicates();
    // The list starts with an empty item.
    ReplaceDropDownItems(cmbRoleName, QStringList{QString()} + all);
}

// The message comes first; then the page is raised before the focus is set, so that the box in
// question is visible when it gets the focus.
void TfrmClientTool::FailCheck(QWidget *Page, QWidget *Focus, const QString &Message)
{
    ShowMessageBox(Message, MB_OK | MB_ICONWARNING);
    pagMain->setCurrentWidget(Page);
    if (Focus)
        Focus->setFocus();
}

// Puts the path found into the box, where ProgramVersion reads it, so call this first. When the
// search finds nothing the box keeps its text, and the result tells whether the box holds text,
// not whether the search succeeded.
bool TfrmClientTool::FindProgram()
{
    const QString found = FindClientProgram(txtPgm->text(), FTexts.ProgramName);
    if (!found.isEmpty())
        txtPgm->setText(found);
    return !txtPgm->text().trimmed().isEmpty();
}

void TfrmClientTool::WarnProgramMissing()
{
    pagMain->setCurrentWidget(tabOption);
    txtPgm->setFocus();
    const QString &n = FTexts.ProgramName;
    ShowMessageBox(n + QStringLiteral("が見つかりませんでした。\r\nこの画面ではpostgreSQL の") + FTexts.UtilityKind
                       + QStringLiteral("ユーティリティである[") + n
                       + QStringLiteral("]およびパスワードファイルを使用します。クライアントPCにpostgreSQLをインストールした後、使用ツールに「")
                       + n + QStringLiteral("」を選択して下さい。"),
                   MB_OK | MB_ICONWARNING);
}

int TfrmClientTool::ProgramVersion() const
{
    return ClientProgramVersion(txtPgm->text());
}

// Prepares the log for a job. Setting FRanHere makes pagMainChange leave the memo alone from now
// on, so the text of an old log file cannot replace the output of a run.
void TfrmClientTool::StartLog()
{
    FLog->Clear();
    FRanHere = true;
    // The switch is made by code, so pagMainChange, meant for a page raised by hand, is not told.
    const QSignalBlocker block(pagMain);
    pagMain->setCurrentWidget(tabLog);
}

void TfrmClientTool::AppendLog(const QStringList &Lines)
{
    if (Lines.isEmpty())
        return;
    FLog->Add(Lines);
    // While the program runs its lines come in batches about 100 ms apart; otherwise (the
    // command line, a separator) they show at once.
    FLog->Flush(!IsRunning());
}

// Runs one program and returns when it has ended; the window's events are handled inside
// FRunner.Run. User decides the environment: the logon's password is passed on only when User is
// the logon user.
TRunResult TfrmClientTool::RunLogged(const QString &Program, const QStringList &Arguments, const QString &User)
{
    AppendLog({RenderCommandLine(Program, Arguments), QString()});
    // Cleared after the command line is logged, so FRunLines holds the program's output alone, and
    // that of the latest run only.
    FRunLines.clear();
    const QProcessEnvironment env = ClientEnvironment(Logon(), User);
    actStop->setEnabled(true);
    actExec->setEnabled(false);
    // Nothing but the stop command, Esc and this window's frame reach the program while the
    // child runs: a second run, a closed connection or an edit of the options cannot start
    // under it. Painting and timers go on.
    qApp->installEventFilter(this);
    TRunResult result;
    try {
        result = FRunner.Run(Program, Arguments, env, [this](const QStringList &lines) {
            FRunLines += lines;
            AppendLog(lines);
        });
    } catch (...) {
        // An exception must not leave the filter installed or the window in its running state,
        // with actExec disabled. The same two steps follow a normal end.
        qApp->removeEventFilter(this);
        RunFinished();
        throw;
    }
    qApp->removeEventFilter(this);
    RunFinished();
    return result;
}

// Must come after FRunner.Run has returned or thrown, as it makes a new run possible.
void TfrmClientTool::RunFinished()
{
    // Every line of the run shows, the caret on the last one.
    FLog->Flush(true);
    actStop->setEnabled(false);
    actExec->setEnabled(true);
}

// Only asks the runner to stop. The end is noticed in RunLogged, whose result then carries
// Stopped.
void TfrmClientTool::StopRun()
{
    FRunner.Stop();
}

// Saves the whole log memo, which may hold several runs, and returns true when the log is switched
// off. Outcome is shown here only when the file cannot be written, joined with that error in one
// box; after true the caller still has to show it.
bool TfrmClientTool::WriteLogFile(const QString &Outcome)
{
    if (!chkLog->isChecked())
        return true;
    const QString path = ResolveClientPath(txtLogFile->text());
    QString text = txtLog->text();
    // Line ends are brought to CR LF with exactly one at the end: the text "a\r\nb\n" loses its
    // last LF, splits into "a\r" and "b", loses the CR, and is written as "a\r\nb\r\n".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    QString reason;
    if (!SaveFileBytes(path, EncodeAnsiFileText(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")),
                       TFileAccess::Usual, &reason)) {
        const QString log = QStringLiteral("ログファイル「%1」に書き込めませんでした。\r\n%2").arg(path, reason);
        if (Outcome.isEmpty())
            ShowMessageBox(log, MB_OK | MB_ICONERROR);
        else
            ShowMessageBox(Outcome + QStringLiteral("\r\n\r\nただし、") + log, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// The order of the tests matters: a child that was stopped may also count as crashed, and the exit
// code tells something only after a normal end. Exit code 1 gives the Failed text followed by
// "(終了コード 1)".
QString TfrmClientTool::FailureText(const TRunResult &Result) const
{
    if (Result.Stopped)
        return FTexts.Failed + QStringLiteral("(中止しました)");
    if (Result.Crashed)
        return FTexts.Failed + QStringLiteral("(異常終了)");
    return FTexts.Failed + QStringLiteral("(終了コード %1)").arg(Result.ExitCode);
}

void TfrmClientTool::pagMainChange()
{
    // The log page brought to the front by hand shows the last log file, unless it already
    // holds a run of this window (whose file may not have been written).
    if (pagMain->currentWidget() != tabLog || FRanHere || txtLogFile->text().trimmed().isEmpty())
        return;
    // A log file that cannot be opened, such as one not written yet, leaves the page as it is
    // without a message.
    QFile f(ResolveClientPath(txtLogFile->text()));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = DecodeAnsiFileText(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtLog->setText(text);
}

// Handles a change of the connection, put off while the program runs, because that run still works
// with the logon it was started with.
void TfrmClientTool::DBChange()
{
    if (!IsRunning()) {
        TkdToolWindow::DBChange();
        return;
    }
    // The connection went while its program runs: end the program, then the window.
    if (!OwnerFormOpen()) {
        StopRun();
        FCloseAfterRun = true;
    } else {
        FDBChangeAfterRun = true;
    }
}

// Closing wins over a pending change of the connection, which would be pointless for a window
// about to go.
void TfrmClientTool::FinishRun()
{
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        FDBChangeAfterRun = false;
        // The window closes from the event loop, once the code that called FinishRun has returned,
        // so it does not vanish under its caller. With this as context the timer is dropped if the
        // window is destroyed earlier.
        QTimer::singleShot(0, this, [this] { CloseWindow(); });
    } else if (FDBChangeAfterRun) {
        // Cleared before the call, so that a flag DBChange sets again is not lost.
        FDBChangeAfterRun = false;
        DBChange();
    }
}

// Refuses to close while the program runs, whatever the answer. Yes stops the program and leaves
// the closing to FinishRun; No, the default button, lets the run go on.
bool TfrmClientTool::CloseQuery()
{
    if (IsRunning()) {
        ShowForQuestion();
        if (ShowMessageBox(FTexts.StopQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) {
            StopRun();
            // This code runs inside the event handling of FRunner.Run, so RunLogged cannot return
            // before the flag is set, and FinishRun finds it.
            FCloseAfterRun = true;
        }
        return false;
    }
    return TkdToolWindow::CloseQuery();
}

namespace {

// The widget Qt hands a mouse event to that the window system gave a top-level window: the
// deepest child under the pointer (the window's own widget where it has none there).
QWidget *MouseTarget(QWindow *Window, const QMouseEvent *Event)
{
    // A window that belongs to no top-level widget gives null, which the event filter treats as
    // out of reach.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == Window) {
            QWidget *child = top->childAt(Event->position().toPoint());
            return child ? child : top;
        }
    return nullptr;
}

// Whether Watched is Widget, one of its children or its top-level window.
bool Inside(QObject *Watched, QWidget *Widget)
{
    if (!Widget)
        return false;
    // Input arrives at the window's QWindow before it reaches a widget. Without this test a click
    // on a modal box would be swallowed there and its buttons would never see it.
    if (Watched == Widget || Watched == Widget->windowHandle())
        return true;
    auto *w = qobject_cast<QWidget *>(Watched);
    return w && Widget->isAncestorOf(w);
}

} // namespace

// Sees the events of the whole application while RunLogged has it installed. Returning true
// swallows an event, false lets it go on to its receiver. Outside a run, and for events sent to
// this window itself, the base class decides.
bool TfrmClientTool::eventFilter(QObject *Watched, QEvent *Event)
{
    if (!IsRunning() || Watched == this)
        return TkdToolWindow::eventFilter(Watched, Event);
    // A box shown while the child runs (the close box's question whether to stop) blocks every
    // other window itself and is answered as any box is.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && Inside(Watched, modal))
        return false;
    // The stop button, and this window's frame wherever Qt draws its controls (its close box
    // asks whether to stop): its title bar, or, maximised, the buttons and the icon Qt puts into
    // the corners of the main window's menu bar, and the frame's system menu with its 閉じる.
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    QWidget *stop = tolCmd->widgetForAction(actStop);
    // Compares the widget itself and not its ancestors: the option boxes are descendants of the
    // frame, so accepting children of the frame would open them all to the mouse.
    auto reachable = [&](QWidget *w) {
        if (!w)
            return false;
        if (w == stop)
            return true;
        if (!frame)
            return false;
        // Qt returns null for the corner widgets when the frame is not maximised, hence the test
        // of own before the comparison.
        for (QWidget *own : {static_cast<QWidget *>(frame), frame->maximizedButtonsWidget(),
                             frame->maximizedSystemMenuIconWidget(), static_cast<QWidget *>(frame->systemMenu())})
            if (own && w == own)
                return true;
        return false;
    };
    switch (Event->type()) {
    case QEvent::KeyPress:
        // Esc stops the program wherever the focus is. The key is swallowed like the others, so it
        // cannot also close or cancel something.
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape)
            StopRun();
        return true;
    // Shortcuts are held back along with the keys, or a menu command could still start. The wheel
    // is included because it can change the value of a combo box under the pointer; it does not
    // scroll the log during a run either.
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::DragMove:
        return true;
    // A press on the stop button passes twice: at the QWindow, where MouseTarget finds the button,
    // and at the button itself. A press on an option box is already swallowed at the QWindow, so
    // it neither clicks nor moves the focus.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // A click from the window system comes to the top-level window first, which hands it
        // to the widget under the pointer: the window lets through what is meant for the stop
        // button or the frame, and a release (it goes to the widget the press went to, and
        // gives no focus), so that a press let through is released. Each widget then gets
        // only what is its own.
        if (auto *window = qobject_cast<QWindow *>(Watched))
            return Event->type() != QEvent::MouseButtonRelease
                   && !reachable(MouseTarget(window, static_cast<QMouseEvent *>(Event)));
        // A receiver that is no widget casts to null and gets no click.
        return !reachable(qobject_cast<QWidget *>(Watched));
    }
    // Whatever is not listed goes through, among it painting, timers, mouse moves and the close
    // event that the frame's close box sends.
    default:
        return false;
    }
}

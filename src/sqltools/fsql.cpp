#include "sqltools/fsql.h"

#include "controls/tool_window.h"
#include "browser/fobject.h"
#include "frames/data_frame.h"
#include "frames/plan_frame.h"
#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdsqlerrormark.h"
#include "controls/kdsqlinput.h"
#include "core/kdblockresults.h"
#include "core/kdcallwait.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "platform/db/dbblockend.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsql.h"
#include "core/kdsqlbind.h"
#include "core/kdsqlhistory.h"
#include "core/kdwindowplace.h"
#include "sqltools/query_builder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const QString kLayoutKey = QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\EXECSQL");

// A row-returning statement: a query, or a change with RETURNING.
bool ReturnsRows(const db::StatementInfo &info)
{
    using K = db::CommandKind;
    if (info.kind == K::Select || info.kind == K::SelectForLock)
        return true;
    return (info.kind == K::Insert || info.kind == K::Update || info.kind == K::Delete) && info.returning;
}

QString Elapsed(qint64 ms)
{
    return QStringLiteral("処理時間(HH:MM:SS.Ms)：") + QTime(0, 0).addMSecs(int(ms)).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// The run's last status text: shown again once the loop's progress display has ended.
QString &LastStatus()
{
    static QString text;
    return text;
}

void SetStatus(const QString &text)
{
    LastStatus() = text;
    if (TkdMainForm *m = TkdMainForm::Instance())
        m->SetStatusText(text);
}

// How often a run of many statements writes its progress into the status bar.
constexpr qint64 kProgressIntervalMs = 250;

// The hint is the one the loop's progress shows: the two texts take turns in one panel.
const QString &RunningText()
{
    static const QString text = QStringLiteral("SQLを実行中です．．．　") + EscHintText();
    return text;
}

const QString &InterruptedText()
{
    static const QString text = QStringLiteral("処理を中断しました。");
    return text;
}

bool IsCancelled(const std::exception &e)
{
    auto *d = dynamic_cast<const db::Error *>(&e);
    return d && d->kind == db::Error::Kind::Cancelled;
}

// Why a COPY with the client is not sent from this window. Its statements are cut at ";"
// lines, so no data can follow a COPY … FROM STDIN here, and COPY … TO STDOUT gives text
// lines, not a result the grid can show: either would leave the session waiting in the COPY.
QString CopyRefusedText(TScriptStatementKind kind)
{
    if (kind == TScriptStatementKind::CopyFromStdin)
        return QStringLiteral("COPY … FROM STDIN はSQL実行画面では実行できません。\r\n"
                              "ファイルのデータを読み込むには [管理] → [ロード] の「ファイル→DB」を使うか、"
                              "データ行を COPY 文に続けて書いたファイルを [表示] → [スクリプト実行] で実行してください。");
    return QStringLiteral("COPY … TO STDOUT はSQL実行画面では実行できません。\r\n"
                          "行を表示するには SELECT 文を、ファイルに出力するには [管理] → [ロード] の「DB→ファイル」を使ってください。");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Result pane

TSQLResultPane::TSQLResultPane(QWidget *parent) : QWidget(parent)
{
    FFrame = new TfraData(this);
    FFrame->setObjectName(QStringLiteral("fraData"));
    // Each statement goes out as one command: a text holding two is refused by the server.
    FFrame->qryData()->setSingleStatement(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FFrame);
}

TSQLResultPane::~TSQLResultPane()
{
    Release();
}

db::Query *TSQLResultPane::Query() const
{
    return FFrame->qryData();
}

void TSQLResultPane::Release()
{
    BlockCursor = false;
    FFrame->qryData()->close();
}

void TSQLResultPane::SetConnection(db::Connection *conn)
{
    Release();
    FFrame->SetConnection(conn);
}

// ---------------------------------------------------------------------------------------------
// Window

TfrmSQL::TfrmSQL(TkdConnForm *AOwner) : TkdForm(AOwner ? static_cast<QObject *>(AOwner->Widget()) : nullptr)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("SQL 実行"));
    // A long statement keeps the windows painting and answers Esc.
    InstallCallWaiter();
    setAttribute(Qt::WA_DeleteOnClose);
    BuildWindow();
    InitForm();
    CreateTaskButton();
    SetTaskIcon(10);
    setAcceptDrops(true);
    FLog = -1;
    fraData->Frame()->SetTableName(QStringLiteral("SQL"));
    FillConnectionBox(AOwner);
    if (cmbDBName->currentIndex() >= 0)
        cmbDBNameChange();
    connect(cmbDBName, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbDBNameChange(); }); });
    LoadWindowLayout();
    if (TkdMainForm *m = TkdMainForm::Instance())
        m->AddChildWindow(this);
    txtSQL->setFocus();
}

TfrmSQL::~TfrmSQL() = default;

QString TfrmSQL::BoxText(TkdConnForm *form)
{
    return FormatRecParam(form->RecParam(), 1);
}

void TfrmSQL::BuildWindow()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto makeAction = [this](const char *name, const QString &caption, const QString &hint, int image) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        if (TkdMainForm *m = TkdMainForm::Instance())
            a->setIcon(m->Image(image));
        return a;
    };
    actExec = makeAction("actExec", QStringLiteral("実行(&E)"), QStringLiteral("入力したSQL文を実行します。"), 28);
    actPrev = makeAction("actPrev", QStringLiteral("前(&P)"), QStringLiteral("前の履歴を表示します。"), 29);
    actNext = makeAction("actNext", QStringLiteral("次(&N)"), QStringLiteral("次の履歴を表示します。"), 30);
    actLog = makeAction("actLog", QStringLiteral("履歴(&L)"), QStringLiteral("過去に実行したSQL文を一覧表示します。"), 86);
    actOpen = makeAction("actOpen", QStringLiteral("開く(&O)"), QStringLiteral("SQLスクリプトファイルを開きます。"), 17);
    actSave = makeAction("actSave", QStringLiteral("保存(&S)"), QStringLiteral("入力したSQL文をスクリプトファイルとして保存します。"), 18);
    actExit = makeAction("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42);
    actExec->setShortcut(QKeySequence(Qt::Key_F9));
    actExec->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actExec);

    connect(actExec, &QAction::triggered, this, [this] { GuardedCall([this] { actExecExecute(); }); });
    connect(actPrev, &QAction::triggered, this, [this] { GuardedCall([this] { actPrevExecute(); }); });
    connect(actNext, &QAction::triggered, this, [this] { GuardedCall([this] { actNextExecute(); }); });
    connect(actLog, &QAction::triggered, this, [this] { GuardedCall([this] { actLogExecute(); }); });
    connect(actOpen, &QAction::triggered, this, [this] { GuardedCall([this] { actOpenExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { GuardedCall([this] { actSaveExecute(); }); });
    connect(actExit, &QAction::triggered, this, &QWidget::close);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction *a : {actExec, actPrev, actNext, actLog, actExit})
        tolCmd->addAction(a);
    tolOption = new QToolBar(this);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->addAction(actOpen);
    tolOption->addAction(actSave);
    btnShowDesign = new QToolButton(this);
    btnShowDesign->setObjectName(QStringLiteral("btnShowDesign"));
    btnShowDesign->setCheckable(true);
    btnShowDesign->setToolTip(QStringLiteral("SQLビルダを表示します。"));
    btnShowDesign->setText(QStringLiteral("SQLビルダ"));
    btnExplan = new QToolButton(this);
    btnExplan->setObjectName(QStringLiteral("btnExplan"));
    btnExplan->setCheckable(true);
    btnExplan->setToolTip(QStringLiteral("実行計画を表示します。"));
    btnExplan->setText(QStringLiteral("実行計画"));
    if (TkdMainForm *m = TkdMainForm::Instance()) {
        btnShowDesign->setIcon(m->Image(110));
        btnExplan->setIcon(m->Image(112));
    }
    tolOption->addWidget(btnShowDesign);
    tolOption->addWidget(btnExplan);
    connect(btnShowDesign, &QToolButton::clicked, this, [this] { btnShowDesignClick(); });
    connect(btnExplan, &QToolButton::clicked, this, [this] { btnExplanClick(); });
    pnlName = new QLabel(QStringLiteral("　データベース"), this);
    pnlName->setObjectName(QStringLiteral("pnlName"));
    cmbDBName = new QComboBox(this);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setMinimumContentsLength(30);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bar->addWidget(tolCmd);
    bar->addWidget(tolOption);
    tolCmd->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tolOption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar->addSpacing(8);
    bar->addWidget(pnlName);
    bar->addWidget(cmbDBName, 1);
    root->addLayout(bar);

    splSQL = new QSplitter(Qt::Vertical, this);
    splSQL->setObjectName(QStringLiteral("splSQL"));
    splSQL->setChildrenCollapsible(false);
    // The editor panel: the builder (hidden until shown) above the editor and the bind grid.
    pnlSQL = new QWidget(splSQL);
    pnlSQL->setObjectName(QStringLiteral("pnlSQL"));
    auto *sqlLayout = new QVBoxLayout(pnlSQL);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    splBuild = new QSplitter(Qt::Vertical, pnlSQL);
    splBuild->setObjectName(QStringLiteral("splBuild"));
    splBuild->setChildrenCollapsible(false);
    sqlLayout->addWidget(splBuild);
    splParam = new QSplitter(Qt::Horizontal, splBuild);
    splParam->setObjectName(QStringLiteral("splParam"));
    splParam->setMinimumHeight(1);
    txtSQL = new TkdMemo(splParam);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    grdParam = new TkdStringGrid(splParam);
    grdParam->setObjectName(QStringLiteral("grdParam"));
    SetupBindGrid(grdParam, [this] { return BindTypeNames(OwnerForm()); });

    auto *results = new QWidget(splSQL);
    auto *rl = new QVBoxLayout(results);
    rl->setContentsMargins(0, 0, 0, 0);
    pagData = new QTabWidget(results);
    pagData->setObjectName(QStringLiteral("pagData"));
    fraData = new TSQLResultPane(pagData);
    fraData->setObjectName(QStringLiteral("fraData"));
    FollowLaterNotices(fraData);
    pagData->addTab(fraData, QStringLiteral("結果"));
    txtMessage = new QPlainTextEdit(pagData);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setReadOnly(true);
    txtMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtMessage->hide();
    pagExplan = new QTabWidget(results);
    pagExplan->setObjectName(QStringLiteral("pagExplan"));
    fraExplan = new TfraExplan(pagExplan);
    fraExplan->setObjectName(QStringLiteral("fraExplan"));
    // The window sizes the plan's columns from its own width (SetPlanHeaderWidths).
    fraExplan->lstPlan()->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    pagExplan->addTab(fraExplan, QStringLiteral("実行計画"));
    pagExplan->hide();
    rl->addWidget(pagData);
    rl->addWidget(pagExplan);
    BuildBuilder();
    splBuild->insertWidget(0, pnlBuild);
    splBuild->addWidget(splParam);
    splSQL->addWidget(pnlSQL);
    splSQL->addWidget(results);
    root->addWidget(splSQL, 1);

    qrySQL = new db::Query(nullptr, this);
    qryExec = new db::Query(nullptr, this);
    qryExec->setSingleStatement(true);

    mnuTool = new QMenu(QStringLiteral("SQL実行(&O)"), this);
    mnuTool->setObjectName(QStringLiteral("mnuTool"));
    mnuTool->addAction(actExec);
    mnuTool->addSeparator();
    mnuTool->addAction(actPrev);
    mnuTool->addAction(actNext);
    mnuTool->addAction(actLog);
    mnuTool->addSeparator();
    mnuTool->addAction(actOpen);
    mnuTool->addAction(actSave);
    SetMergedMenu(mnuTool);

    connect(txtSQL, &QsciScintilla::textChanged, this, [this] { UpdateActions(); });
    connect(this, &TkdForm::OwnerFormChanged, this, [this](TkdConnForm *form) { UseConnectionOf(form); });
    UpdateActions();
    resize(800, 600);
}

void TfrmSQL::UseConnectionOf(TkdConnForm *form)
{
    db::Connection *c = form ? form->dbsMain() : nullptr;
    for (TSQLResultPane *p : findChildren<TSQLResultPane *>())
        p->SetConnection(c);
    qrySQL->setConnection(c);
    qryExec->setConnection(c);
    fraExplan->SetConnection(c);
    SQLDesign->SetDatabase(c);
}

void TfrmSQL::UpdateActions()
{
    actExec->setEnabled(txtSQL->HasTextToRun());
    actSave->setEnabled(txtSQL->length() > 0);
}

void TfrmSQL::FillConnectionBox(TkdConnForm *Form)
{
    // The items carry their connection windows, and Form's own item is the one chosen: two
    // logons with the same values show one text, and the first item of that text is the
    // other logon's session.
    QList<TkdConnForm *> connections;
    ::FillConnectionBox(cmbDBName, connections, Form, Form ? BoxText(Form) : QString(), 1);
}

void TfrmSQL::cmbDBNameChange()
{
    const int i = cmbDBName->currentIndex();
    if (i >= 0) {
        auto *form = static_cast<TkdConnForm *>(cmbDBName->itemData(i).value<void *>());
        // The results leave the connection they were read from, whose block stays open.
        if (form != OwnerForm())
            ReadOwnBlockResults();
        SetOwnerForm(form);
        UseConnectionOf(form);
        // The boxes belong to the connection they were read from.
        if (!SQLDesign->Model().Boxes().isEmpty() && !L_strDBNmBfr.isEmpty() && L_strDBNmBfr != cmbDBName->currentText())
            SQLDesign->Clear();
        const QString id = FormatRecParam(form->RecParam(), 0);
        setWindowTitle(QStringLiteral("SQL 実行 - ") + id);
        SetTaskCaption(id.size() > 12 ? id.left(10) + QStringLiteral("…") : id);
    }
    L_strDBNmBfr = cmbDBName->currentText();
}

void TfrmSQL::DBChange()
{
    // The window stays on its own connection window while that one is open (whatever other
    // window shows the same text) and closes with it.
    TkdConnForm *own = OwnerFormOpen() ? OwnerForm() : nullptr;
    FillConnectionBox(own);
    if (!own || cmbDBName->currentIndex() < 0)
        close();
}

void TfrmSQL::closeEvent(QCloseEvent *e)
{
    // Asked first: a close the user refuses keeps the results too.
    TkdForm::closeEvent(e);
    if (!e->isAccepted())
        return;
    // The block stays open after the window: it holds what every row of its results did, as
    // psql's block holds what every row of a statement did, when a COMMIT ends it later.
    ReadOwnBlockResults();
    for (TSQLResultPane *p : findChildren<TSQLResultPane *>())
        p->Release();
    qrySQL->close();
    qryExec->close();
    SetStatus(QString());
}

void TfrmSQL::resizeEvent(QResizeEvent *e)
{
    TkdForm::resizeEvent(e);
    SetPlanHeaderWidths();
}

void TfrmSQL::SetPlanHeaderWidths()
{
    TkdTreeView *tree = fraExplan->lstPlan();
    tree->setColumnWidth(0, qMax(100, width() - 329));
    tree->setColumnWidth(1, 100);
    tree->setColumnWidth(2, 80);
    tree->setColumnWidth(3, 80);
}

void TfrmSQL::btnExplanClick()
{
    const bool plan = btnExplan->isChecked();
    pagExplan->setVisible(plan);
    pagData->setVisible(!plan);
    if (plan)
        SetPlanHeaderWidths();
    txtSQL->CloseCodeAssist(false);
}

void TfrmSQL::LoadWindowLayout()
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    if (!isMaximized() && !isMinimized()) {
        const int w = reg.ValueExists(QStringLiteral("Width")) ? reg.ReadInteger(QStringLiteral("Width")) : width();
        const int h = reg.ValueExists(QStringLiteral("Height")) ? reg.ReadInteger(QStringLiteral("Height")) : height();
        resize(w, h);
    }
    const int d = qMax(30, (height() - tolCmd->sizeHint().height()) / 4);
    const bool build = reg.GetBool(QStringLiteral("ShowBuild"), false);
    btnShowDesign->setChecked(build);
    pnlBuild->setVisible(build);
    // The text pane never opens too low to use (three lines); a stored height lower than
    // that was never the user's choice (an older version stored the heights a tiling
    // squeezed the panes to) and gives way to the default.
    splParam->setMinimumHeight(UsableTextHeight());
    int sqlHeight = reg.GetInteger(QStringLiteral("SQLHeight"), d);
    int buildHeight = reg.GetInteger(QStringLiteral("BuildHeight"), 2 * d);
    if (sqlHeight < UsableSQLHeight())
        sqlHeight = qMax(d, UsableSQLHeight());
    if (build && sqlHeight - buildHeight < UsableTextHeight())
        buildHeight = qMin(2 * d, sqlHeight - UsableTextHeight());
    const int designHeight = reg.GetInteger(QStringLiteral("DesignHeight"), d);
    const bool stored = reg.ValueExists(QStringLiteral("SQLHeight")) && reg.ValueExists(QStringLiteral("BuildHeight"));
    SetPanelHeights(sqlHeight, buildHeight, designHeight);
    reg.CloseKey();
    // A builder shown from the start gets its room once the window is laid out in the work
    // area: the heights the user stored, else those of a builder switched on in the window.
    // Shared out before (at the window's first size, with the defaults of a window without
    // the builder), the designer kept 18 to 30 pixels and the column grid its header only.
    if (build)
        QTimer::singleShot(0, this, [this, stored, sqlHeight, buildHeight, designHeight] {
            if (pnlBuild->isHidden() || !splSQL->isVisible())
                return;
            if (stored)
                SetPanelHeights(sqlHeight, buildHeight, designHeight);
            else
                ShareOutForTheBuilder();
        });
}

int TfrmSQL::UsableTextHeight() const
{
    // Three lines of text with the editor's frame and its horizontal scroll bar. Below the
    // builder, which takes the panel's height down to the text pane's least, the column ruler
    // above the text counts too; without the builder the pane opens at a quarter of the window
    // and the window's least height stays small enough for a small work area.
    const int line = qMax(txtSQL->textHeight(0), QFontMetrics(txtSQL->font()).lineSpacing());
    const TkdMemoRuler *ruler = txtSQL->Ruler();
    const int rulerHeight = !pnlBuild->isHidden() && ruler && txtSQL->Prop().Ruler.Visible ? ruler->sizeHint().height() : 0;
    return 3 * line + 2 * txtSQL->frameWidth() + rulerHeight
           + txtSQL->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, txtSQL);
}

int TfrmSQL::UsableSQLHeight() const
{
    return UsableTextHeight() + (pnlBuild->isHidden() ? 0 : pnlBuild->minimumHeight() + splBuild->handleWidth());
}

void TfrmSQL::SaveWindowLayout()
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(kLayoutKey, true))
        return;
    if (!isMaximized() && !isMinimized()) {
        const QSize size = UserSize(this);
        reg.WriteInteger(QStringLiteral("Width"), size.width());
        reg.WriteInteger(QStringLiteral("Height"), size.height());
    }
    reg.WriteBool(QStringLiteral("ShowBuild"), btnShowDesign->isChecked());
    // The panes' heights are the user's only in a window of the user's size: in a window the
    // main window squeezed (tiling, a smaller work area) they are what the squeeze left, and
    // the next window would open with them.
    if (isMaximized() || UserSize(this) == size()) {
        reg.WriteInteger(QStringLiteral("SQLHeight"), pnlSQL->height());
        reg.WriteInteger(QStringLiteral("BuildHeight"), pnlBuild->height());
        reg.WriteInteger(QStringLiteral("DesignHeight"), pnlDesign->height());
    }
    reg.CloseKey();
}

// ---------------------------------------------------------------------------------------------
// History

void TfrmSQL::actPrevExecute()
{
    SQLHistoryPrev(txtSQL, FLog, [this] { ReadIntoBuilder(); });
}

void TfrmSQL::actNextExecute()
{
    SQLHistoryNext(txtSQL, FLog, [this] { ReadIntoBuilder(); });
}

void TfrmSQL::actLogExecute()
{
    ShowSQLHistoryList(this, txtSQL, FLog, [this] { ReadIntoBuilder(); });
}

// ---------------------------------------------------------------------------------------------
// Running

void TfrmSQL::ShowTime(qint64 ms)
{
    SetStatus(Elapsed(ms));
}

void TfrmSQL::ShowRunTime(TRunState &state)
{
    if (state.TimePending)
        ShowTime(state.TotalMs);
    state.TimePending = false;
    state.RunningShown = false;
}

void TfrmSQL::DiscardResults()
{
    for (TSQLResultPane *p : fraDatas)
        if (p != fraData) {
            p->Release();
            delete p;
        }
    fraDatas.clear();
    FSQLCount = 0;
    while (pagData->count() > 1)
        pagData->removeTab(pagData->count() - 1);
    txtMessage->clear();
    txtMessage->hide();
    FTab = 0;
}

int TfrmSQL::NoticeLine(const TSqlRunStatement &st, const TRunState &state)
{
    return st.LastLine + state.LineOffset + 1;
}

void TfrmSQL::ShowNotices(int Line)
{
    if (db::Connection *conn = OwnerForm() ? OwnerForm()->dbsMain() : nullptr)
        AddNotices(Line, conn->takeNotices());
}

void TfrmSQL::AddNotices(int Line, const QStringList &Notices)
{
    if (Notices.isEmpty())
        return;
    if (pagData->indexOf(txtMessage) < 0)
        pagData->addTab(txtMessage, QStringLiteral("メッセージ"));
    // Each message with its statement's line, as psql names the line of a file; the messages
    // of one statement or block go in at once.
    const QString prefix = QString::number(Line) + QStringLiteral(" 行目: ");
    QString text;
    for (const QString &n : Notices) {
        if (!text.isEmpty())
            text += u'\n';
        text += prefix + n;
    }
    txtMessage->appendPlainText(text);
}

void TfrmSQL::FollowLaterNotices(TSQLResultPane *Pane)
{
    db::Query *query = Pane->Query();
    connect(query, &db::DataSet::dataChanged, this,
            [this, Pane, query] { AddNotices(Pane->NoticeLine, query->takeNotices()); });
}

void TfrmSQL::RememberErrorMark()
{
    if (txtSQL->hasSelectedText())
        txtSQL->getSelection(&FErrorMark[0], &FErrorMark[1], &FErrorMark[2], &FErrorMark[3]);
    else
        std::fill(std::begin(FErrorMark), std::end(FErrorMark), -1);
}

void TfrmSQL::MarkStatementLines(const QString &message, const TSqlRunStatement &st, const TRunState &state)
{
    // The mark of an earlier failure, still selected, is the window's own: a failure that names
    // no place (a RAISE EXCEPTION) marks its own statement instead of leaving the earlier one.
    if (txtSQL->hasSelectedText()) {
        int mark[4];
        txtSQL->getSelection(&mark[0], &mark[1], &mark[2], &mark[3]);
        if (std::equal(std::begin(mark), std::end(mark), std::begin(FErrorMark))) {
            const int line = mark[2], index = mark[3];
            txtSQL->setSelection(line, index, line, index);
        }
    }
    const QString owner = OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("User_Name")) : QString();
    MarkSQLError(txtSQL, qrySQL, owner, st.FirstLine + state.LineOffset, st.LastLine + state.LineOffset, message);
    RememberErrorMark();
}

void TfrmSQL::LinesToRun(const QString &text, TRunState &state) const
{
    state.LineOffset = 0;
    state.ColumnOffset = 0;
    state.WholeText = !(TkdOption::Global().UsePartial && txtSQL->hasSelectedText());
    if (state.WholeText) {
        state.Run = RunTextLines(text);
        return;
    }
    int lf, i_f, lt, it;
    txtSQL->getSelection(&lf, &i_f, &lt, &it);
    state.LineOffset = lf;
    // The editor's index counts characters; a column counts UTF-16 units.
    const QString first = txtSQL->RowText(lf);
    int &column = state.ColumnOffset;
    for (int chars = 0; column < first.size() && chars < i_f; ++chars)
        column += first.at(column).isHighSurrogate() ? 2 : 1;
    state.Run = RunTextLines(txtSQL->selectedText());
}

TSQLResultPane *TfrmSQL::NewResultPane()
{
    auto *p = new TSQLResultPane(this);
    p->setObjectName(QStringLiteral("fraData%1").arg(FSQLCount));
    p->Frame()->setObjectName(p->objectName());
    p->SetConnection(OwnerForm() ? OwnerForm()->dbsMain() : nullptr);
    p->Frame()->SetGridType(fraData->Frame()->GridType());
    p->hide();
    FollowLaterNotices(p);
    return p;
}

namespace {
bool IsBlankText(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}
} // namespace

void TfrmSQL::actExecExecute()
{
    if (!OwnerForm() || !OwnerForm()->dbsMain())
        return;
    // A run never starts inside another (an event let through by a message box).
    if (FRunning)
        return;
    FRunning = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{FRunning};
    TkdWaitCursor wait;
    // The text is read once for the history and the run, straight from the editor's buffer.
    const QString text = EditorDocumentText(txtSQL);
    const bool record = txtSQL->isModified();
    TRunState state;
    LinesToRun(text, state);
    // A run of the whole text records it from the reading that cuts it into statements (the
    // breaks inside literals and bodies are found there): the text is read once, not twice.
    const bool recordFromCut = record && state.WholeText && !btnExplan->isChecked();
    if (record && !recordFromCut)
        RecordSQLHistory(txtSQL, FLog, text);
    txtSQL->setModified(false);
    // The results of the run before go: those still read from a cursor of the block are read
    // to their end first (the block holds what all their rows did). What failed is said in
    // the place of the run's first statement.
    state.EarlierFailures = ReadBlockResults(OwnerForm()->dbsMain());
    DiscardResults();
    if (btnExplan->isChecked()) {
        RunPlan(state);
    } else {
        FIsSelect = false;
        db::Connection *conn = OwnerForm()->dbsMain();
        // The text is cut into statements with the connection's rules for literals; when a
        // statement changes them (SET standard_conforming_strings), the rest is cut again.
        // The text is read once: the tokens of the cut give each statement's analysis too.
        db::SqlLexOptions cutWith = conn->sqlLexOptions();
        QList<TSqlRunStatement> statements = CutStatements(state.Run, 0, cutWith);
        if (recordFromCut)
            RecordJoinedSQLHistory(txtSQL, FLog, RunHistoryText(state.Run, u"\r\n"));
        // What follows the last ";" (blank lines, a closing remark) is no statement: nothing is
        // sent for it, and the count in the status bar leaves it out.
        auto dropTrailingBlank = [&] {
            while (!statements.isEmpty()
                   && IsBlankText(ReadStatementText(state.Run, statements.last(), cutWith).Text))
                statements.removeLast();
        };
        dropTrailingBlank();
        LastStatus().clear();
        // What the server said before this run (to other windows' work) is not this run's.
        conn->takeNotices();
        {
            TkdLoopScope loop;
            TkdMainForm *host = TkdMainForm::Instance();
            QElapsedTimer sincePump, sinceProgress;
            // Each statement after the first is read while the server works on the one
            // before it. It is read again when that one changed the rules for literals.
            // Two readings in turn: statement i's is Reads[i % 2], read ahead into its place
            // while statement i - 1 ran (nothing is moved or copied between them).
            struct {
                TReadStatement Reads[2];
                int Index = -1; // the statement to read ahead
                db::SqlLexOptions Options;
                const TSqlRunText *Run = nullptr; // the text the statements are cut from
            } ahead;
            ahead.Run = &state.Run;
            // One function for the whole run, holding two references (within std::function's
            // own storage): nothing is allocated for it per statement.
            const std::function<void()> readAhead = [&ahead, &statements] {
                TReadStatement &into = ahead.Reads[ahead.Index % 2];
                try {
                    ReadStatement(*ahead.Run, statements.at(ahead.Index), ahead.Index, ahead.Options, into);
                } catch (...) {
                    into.Index = -1; // read again, and its failure shown, in its turn
                }
            };
            for (int i = 0; i < statements.size(); ++i) {
                // Between statements, about every 50 ms: the windows paint, keys wait and
                // clicks are refused (a click on 実行 never queues a second run) and Esc ends
                // the run; the statements run so far keep their effects. The progress is
                // written about every 250 ms: each new text lays the status bar out and paints
                // it (and the running text that follows it once more), which at every pump
                // cost as much processor time as the statements between two pumps.
                if (statements.size() > 1 && (!sincePump.isValid() || sincePump.elapsed() >= db::kCallWaitIntervalMs)) {
                    if (!sinceProgress.isValid() || sinceProgress.elapsed() >= kProgressIntervalMs) {
                        if (host)
                            host->SetLoopMessage(i + 1, int(statements.size()));
                        state.RunningShown = false;
                        sinceProgress.start();
                    }
                    const bool escape = RunEventsWhileWaiting();
                    sincePump.start();
                    if (escape) {
                        SetStatus(InterruptedText());
                        state.TimePending = false;
                        break;
                    }
                }
                const db::SqlLexOptions options = conn->sqlLexOptions();
                if (options != cutWith) {
                    // The statements before keep their tokens; the rest is read again.
                    QList<TSqlRunStatement> rest = CutStatements(state.Run, statements.at(i).FirstLine, options);
                    statements.resize(i);
                    statements += std::move(rest);
                    cutWith = options;
                    dropTrailingBlank();
                    if (i >= statements.size())
                        break;
                }
                TReadStatement &current = ahead.Reads[i % 2];
                if (current.Index != i || current.Options != options)
                    ReadStatement(state.Run, statements.at(i), i, options, current);
                ahead.Reads[(i + 1) % 2].Index = -1;
                ahead.Index = i + 1;
                ahead.Options = options;
                const bool last = i + 1 >= statements.size();
                if (!RunStatement(statements.at(i), current, state, last ? nullptr : &readAhead))
                    break;
            }
            // The run's time, unless a later text (an error's place, the interruption)
            // stands in its place.
            if (state.TimePending)
                LastStatus() = Elapsed(state.TotalMs);
        }
        // A run that showed no rows shows what the server said.
        if (FTab == 0 && pagData->indexOf(txtMessage) >= 0)
            pagData->setCurrentWidget(txtMessage);
        // The end of the loop restored the status bar's default text: the run's time or
        // request stays visible.
        if (!LastStatus().isEmpty())
            SetStatus(LastStatus());
    }
    // An earlier result's failure that no statement of the run took (a plan, a run of blank
    // lines, Esc before the first statement) is said on its own.
    if (!state.EarlierFailures.isEmpty())
        ShowMessageBox(BlockFailuresText(state.EarlierFailures), MB_OK | MB_ICONWARNING);
    txtSQL->CloseCodeAssist(false);
}

bool TfrmSQL::MarkErrorPosition(int position, const QString &runText, const TSqlRunStatement &st,
                                const TRunState &state)
{
    int line = 0, column = 0;
    if (!StatementPlace(state.Run, st, runText, position, line, column))
        return false;
    const int editorLine = state.LineOffset + line;
    if (line == 0)
        column += state.ColumnOffset;
    const QString text = txtSQL->RowText(editorLine);
    const int length = TokenLengthAt(text, column);
    // The editor counts characters, not UTF-16 units.
    auto chars = [&](int units) { return int(QStringView(text).left(units).toUcs4().size()); };
    txtSQL->setSelection(editorLine, chars(column), editorLine, chars(column + length));
    RememberErrorMark();
    txtSQL->ensureLineVisible(editorLine);
    SetStatus(QStringLiteral("エラー位置：%1 行 %2 列").arg(editorLine + 1).arg(chars(column) + 1));
    return true;
}

bool TfrmSQL::StatementFailed(const QString &message, const TSqlRunStatement &st, TRunState &state, bool offerContinue,
                              int position, const QString &runText)
{
    // The focus goes to the statement's text, unless the connection is lost: then a record being
    // changed in a result grid, which the move would post, could only fail with the same loss and
    // a box of its own before this one. One failure, one box; the record keeps what was typed.
    const db::Connection *conn = OwnerForm() ? OwnerForm()->dbsMain() : nullptr;
    if (conn && !conn->isConnected()) {
        // Nothing in the text is at fault when the session is gone, and the keys that close
        // the boxes of a lost session (a hasty Enter more) reach the text: it is left with
        // nothing selected, the caret at the failed statement's start, so that no key replaces
        // the statement.
        txtSQL->setCursorPosition(st.FirstLine + state.LineOffset, 0);
    } else {
        txtSQL->setFocus();
        // The server's position marks the token; without one the statement's lines are marked.
        if (!MarkErrorPosition(position, runText, st, state))
            MarkStatementLines(message, st, state);
    }
    QList<MsgCheckItem> items;
    if (offerContinue && st.LastLine < state.Run.lineCount() - 1)
        items.append({QStringLiteral("処理を続行する"), state.ContinueAfterErrors});
    ShowCheckMessageBox(message, MB_OK | MB_ICONWARNING, items);
    state.ContinueAfterErrors = !items.isEmpty() && items.first().Checked;
    return state.ContinueAfterErrors;
}

void TfrmSQL::StatementCancelled(const QString &message, const TSqlRunStatement &st, TRunState &state)
{
    // The user asked for it with Esc: no box, the statement is marked and the status bar
    // says that the run was stopped.
    txtSQL->setFocus();
    MarkStatementLines(message, st, state);
    SetStatus(Elapsed(state.TotalMs) + QStringLiteral("　") + InterruptedText());
}

void TfrmSQL::ReadStatement(const TSqlRunText &run, const TSqlRunStatement &st, int index,
                            db::SqlLexOptions options, TReadStatement &read)
{
    read.Index = -1; // until the reading is whole
    read.Options = options;
    TSqlStatementText text = ReadStatementText(run, st, options);
    read.Blank = IsBlankText(text.Text);
    read.Copy = TScriptStatementKind::Command;
    read.RunText.clear();
    if (!read.Blank) {
        // The statement is read once, with the connection's rules for literals: its kind,
        // whether it may change the catalog and its variables go with it to the query that
        // runs it.
        read.Params = !IsCreateStatement(text.Text);
        // From the tokens the cut read where they are the statement's own: not read again.
        read.Analysis = AnalyzeStatementText(text, read.Params);
        read.Rows = ReturnsRows(read.Analysis.info);
        if (read.Analysis.info.keyword == QLatin1String("COPY"))
            read.Copy = ClassifyScriptStatement(text.Text);
        // The text becomes the text sent, cut in place: a statement of megabytes is held once.
        read.RunText = StatementRunText(std::move(text.Text), read.Rows, read.Analysis);
    }
    read.Index = index;
}

bool TfrmSQL::RunStatement(const TSqlRunStatement &st, TReadStatement &read, TRunState &state,
                           const std::function<void()> *next)
{
    if (read.Blank)
        return true;
    bool goOnAfterFailure = true;
    if (!ReadBeforeTheStatement(st, read, state, goOnAfterFailure)) {
        ++FSQLCount;
        return goOnAfterFailure;
    }
    if (read.Copy == TScriptStatementKind::CopyFromStdin || read.Copy == TScriptStatementKind::CopyToStdout) {
        // Refused before anything is sent: the block stays as it was.
        ShowRunTime(state);
        const bool goOn = StatementFailed(CopyRefusedText(read.Copy), st, state, true);
        ++FSQLCount;
        return goOn;
    }
    db::Connection *conn = OwnerForm()->dbsMain();
    const bool params = read.Params;
    const db::AnalyzedSql &analysis = read.Analysis;
    const bool rows = read.Rows;
    const db::CommandKind kind = analysis.info.kind;
    db::Query *query = qryExec;
    TSQLResultPane *pane = nullptr;
    if (rows) {
        pane = FIsSelect ? NewResultPane() : fraData;
        query = pane->Query();
        if (pane == fraData)
            pane->Release();
        fraDatas.append(pane);
    }
    query->close();
    query->setParamCreation(params);
    const QString &runText = read.RunText;
    if (pane) {
        pane->Frame()->SetSQL(runText, analysis);
        pane->Frame()->Prepare();
    } else {
        query->setSql(runText, analysis);
    }

    QElapsedTimer timer;
    bool goOn = true;
    try {
        BindParams(query);
        // Until the statement ends (or Esc cancels it) the status bar says that it runs;
        // the run's own texts (time, error place, interruption) replace this one. It is
        // written once until something else has been written there: the statements of a
        // long run do not each lay the status bar out again.
        if (!state.RunningShown) {
            if (TkdMainForm *m = TkdMainForm::Instance())
                m->SetStatusText(RunningText());
            state.RunningShown = true;
        }
        // What the run reads next is read while the server works on this statement; a
        // statement that needs no wait leaves it to be read in its turn.
        struct Meanwhile {
            db::Connection *c;
            ~Meanwhile() { c->setMeanwhile({}); }
        } meanwhile{conn};
        if (next)
            conn->setMeanwhile(*next);
        timer.start();
        query->prepare();
        if (rows) {
            if (FTab > 0) {
                pane->show();
                // Result pages stand before the page of the server's messages.
                const int messages = pagData->indexOf(txtMessage);
                pagData->insertTab(messages < 0 ? pagData->count() : messages, pane,
                                   QStringLiteral("結果%1").arg(FTab + 1));
            }
            ++FTab;
            pane->NoticeLine = NoticeLine(st, state);
            const bool inBlock = conn->transactionState() == db::TransactionState::InBlock;
            // A result read from a cursor of the caller's block is computed only as far as it
            // is read, and the block's end closes the cursor. When more statements of the run
            // follow (a COMMIT among them), it is read whole as it runs, as psql reads it: no
            // cursor, so that the statement's savepoint holds every row's work, and an error
            // among its later rows undoes the statement alone. The run's last result stays on
            // its cursor for the grid; whatever ends the block reads it to its end first
            // (ReadBlockResults).
            query->setSmallResult(inBlock && next);
            pane->Frame()->Open();
            pane->BlockCursor = inBlock && query->isActive() && !query->fetchedAll();
            state.TotalMs += timer.elapsed();
            state.TimePending = true;
            ShowNotices(pane->NoticeLine);
        } else {
            query->execute();
            state.TotalMs += timer.elapsed();
            // The time is written when the status bar may show it: before a message box
            // and when the run ends (a run of many statements paints only between them).
            state.TimePending = true;
            ReadBackParams(query);
            ShowNotices(NoticeLine(st, state));
            // A COMMIT or ROLLBACK typed in the window ends the connection's block; while
            // changes are not committed one by one, a new block begins as after logon.
            if ((kind == db::CommandKind::Commit || kind == db::CommandKind::Rollback)
                && !TkdOption::Global().UpdateToCommit && !conn->inTransaction())
                conn->execute(QStringLiteral("BEGIN"));
            if (!state.NoMoreDialogs) {
                ShowRunTime(state);
                QList<MsgCheckItem> items;
                if (st.LastLine < state.Run.lineCount() - 1)
                    items.append({QStringLiteral("以降の結果ダイアログを表示しない"), false});
                ShowCheckMessageBox(QStringLiteral(" SQLを実行しました。\r\n(対象：%1 レコード )")
                                        .arg(qMax<qint64>(0, query->rowsAffected())),
                                    MB_OK | MB_ICONINFORMATION, items);
                if (!items.isEmpty() && items.first().Checked)
                    state.NoMoreDialogs = true;
            }
        }
    } catch (const EAbort &) {
        goOn = false; // the bind step stopped the run; the status bar asks for the values
        state.TimePending = false;
        state.RunningShown = false;
    } catch (const std::exception &e) {
        if (timer.isValid())
            state.TotalMs += timer.elapsed();
        ShowTime(state.TotalMs);
        state.TimePending = false;
        state.RunningShown = false;
        ShowNotices(NoticeLine(st, state)); // what the statement said before it failed
        if (IsCancelled(e)) {
            StatementCancelled(StatementErrorText(e), st, state);
            goOn = false;
            if (rows)
                FIsSelect = true;
            ++FSQLCount;
            return false;
        }
        const bool lost = !conn->isConnected();
        const auto *error = dynamic_cast<const db::Error *>(&e);
        goOn = StatementFailed(StatementErrorText(e), st, state, !lost, error ? error->position : 0, runText) && !lost;
    }
    if (rows)
        FIsSelect = true;
    ++FSQLCount;
    return goOn && goOnAfterFailure;
}

bool TfrmSQL::ReadBeforeTheStatement(const TSqlRunStatement &st, const TReadStatement &read, TRunState &state,
                                     bool &goOn)
{
    // A COMMIT, ROLLBACK or PREPARE TRANSACTION ends the block whose cursors the results of
    // this window and of the others on the connection may still read from: their rest is
    // computed first, so that the block stores (or undoes) what psql's would.
    QStringList failures = std::exchange(state.EarlierFailures, {});
    if (db::endsBlock(read.Analysis.info))
        failures += ReadBlockResultsOf(OwnerForm());
    if (failures.isEmpty())
        return true;
    // A failure is said in the statement's place, once. The statement is not sent, so a COMMIT
    // never stores a block whose result failed unseen; a ROLLBACK is sent all the same, and the
    // run then goes on as the box was answered.
    ShowRunTime(state);
    goOn = StatementFailed(BlockFailuresText(failures), st, state, true);
    return read.Analysis.info.kind == db::CommandKind::Rollback;
}

QStringList TfrmSQL::ReadBlockResults(db::Connection *Conn)
{
    QStringList failures;
    if (!Conn || !OwnerForm() || OwnerForm()->dbsMain() != Conn)
        return failures;
    QList<TSQLResultPane *> panes = fraDatas;
    if (fraData && !panes.contains(fraData))
        panes.prepend(fraData);
    for (TSQLResultPane *p : panes) {
        db::Query *q = p->Query();
        // A rest whose read failed or was stopped already was said then; nothing more of it
        // can be read.
        if (!std::exchange(p->BlockCursor, false) || !q->isActive() || q->fetchedAll() || q->restLost())
            continue;
        TkdWaitCursor wait;
        try {
            q->fetchAll();
        } catch (const db::Error &e) {
            // A block that ended already (a statement sent past this window) took the cursor
            // with it: nothing more can be computed, and the result says so when more rows are
            // asked for. A lost session is reported where it is found.
            if (e.message.contains(QStringView(db::kCursorEndedWithBlockText)) || !Conn->isConnected())
                continue;
            failures << BlockResultFailedText(pagData->tabText(pagData->indexOf(p)), e.message);
        }
    }
    return failures;
}

void TfrmSQL::ReadOwnBlockResults()
{
    db::Connection *conn = OwnerForm() ? OwnerForm()->dbsMain() : nullptr;
    const QStringList failures = ReadBlockResults(conn);
    if (!failures.isEmpty())
        ShowMessageBox(BlockFailuresText(failures), MB_OK | MB_ICONWARNING);
}

void TfrmSQL::RunPlan(TRunState &state)
{
    const db::SqlLexOptions options = OwnerForm()->dbsMain()->sqlLexOptions();
    const QList<TSqlRunStatement> statements = CutStatements(state.Run, 0, options);
    const QString text = statements.isEmpty() ? QString() : ReadStatementText(state.Run, statements.first(), options).Text;
    if (text.trimmed().isEmpty())
        return;
    QElapsedTimer timer;
    try {
        fraExplan->SetConnection(OwnerForm()->dbsMain());
        fraExplan->SetSQL(text);
        // The plan query's variables come from the grid, as a run's do.
        fraExplan->OnBindParams = [this, &timer](db::Query &query) {
            BindParams(&query);
            timer.start();
        };
        fraExplan->ShowData();
        fraExplan->OnBindParams = nullptr;
        ShowTime(timer.isValid() ? timer.elapsed() : 0);
    } catch (const EAbort &) {
        fraExplan->OnBindParams = nullptr;
    } catch (const std::exception &e) {
        fraExplan->OnBindParams = nullptr;
        ShowTime(timer.isValid() ? timer.elapsed() : 0);
        txtSQL->setFocus();
        const QString owner = OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("User_Name")) : QString();
        MarkSQLError(txtSQL, qrySQL, owner, 0, txtSQL->lines() - 1, StatementErrorText(e));
        if (IsCancelled(e))
            SetStatus(Elapsed(timer.isValid() ? timer.elapsed() : 0) + QStringLiteral("　") + InterruptedText());
        else
            ShowMessageBox(StatementErrorText(e), MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------------------------------------
// Bind variables

void TfrmSQL::BindParams(db::Query *query)
{
    try {
        BindGridParams(grdParam, *query, [this] { FitBindGrid(grdParam, splParam, splSQL); });
    } catch (const EAbort &) {
        SetStatus(BindRequestText()); // kept as the run's last status
        throw;
    }
}

void TfrmSQL::ReadBackParams(db::Query *query)
{
    if (query->paramCount() == 0)
        return;
    // A CALL returns its output arguments as a row: a column named as a variable gives
    // that variable's value; the other variables show the value bound.
    const QStringList &names = query->returnedNames();
    for (int r = 1; r < grdParam->RowCount() && r - 1 < query->paramCount(); ++r) {
        const db::Param &p = query->param(r - 1);
        QString value = p.asString();
        // The column of the variable's exact name wins (output arguments "a" and "A" are
        // two); else one whose name differs only in letter case.
        qsizetype column = names.indexOf(p.name());
        for (qsizetype i = 0; i < names.size() && column < 0; ++i)
            if (names.at(i).compare(p.name(), Qt::CaseInsensitive) == 0)
                column = i;
        if (column >= 0)
            value = query->returnedValues().at(column);
        grdParam->SetCells(1, r, value);
    }
}

// ---------------------------------------------------------------------------------------------

void RegisterSQLWindow()
{
    kdopeners::Register(QStringLiteral("TfrmSQL"), [](const TOpenerArgs &args) -> QWidget * {
        TkdConnForm *owner = kdopeners::OwnerOrCurrent(args);
        if (!owner)
            return nullptr;
        auto *w = new TfrmSQL(owner);
        const QString sql = args.Values.value(QStringLiteral("SQL")).toString();
        if (!sql.isEmpty()) {
            w->txtSQL->setText(sql);
            w->FKeptText = w->txtSQL->text(); // the window that handed it over keeps it
            if (args.Values.value(QStringLiteral("Plan")).toBool()) {
                w->btnExplan->setChecked(true);
                w->btnExplanClick();
            }
            if (args.Values.value(QStringLiteral("Run")).toBool())
                GuardedCall([w] { w->actExecExecute(); });
        }
        return w;
    });
}

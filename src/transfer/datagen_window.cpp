// The generator window: construction, layout, opening and the log.
#include "transfer/datagen_window.h"

#include "controls/kdcomctrls.h"
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "controls/log_appender.h"
#include "controls/tool_window.h"
#include "core/kdcallwait.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "core/kdwindowplace.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"
#include "transfer/datagen_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The label belongs to Parent, but the caller still has to put it into a layout. Without Name the
// object name stays empty, so a lookup by name cannot find it.
QLabel *Label(const QString &Text, QWidget *Parent, const char *Name = nullptr)
{
    auto *l = new QLabel(Text, Parent);
    if (Name)
        l->setObjectName(QLatin1String(Name));
    return l;
}

// Returns the widget in its own type, so making, naming and storing it fit in one expression. Name
// is read as Latin-1, so it has to be plain ASCII.
template <class T>
T *Named(T *Widget, const char *Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// A length of 18 keeps a whole number inside 64 bits: eighteen nines are 999,999,999,999,999,999,
// below the qint64 limit of 9,223,372,036,854,775,807. Fields that hold a count are cut further by
// their callers.
TkdNumEdit *NumberEdit(QWidget *Parent, const char *Name, bool Minus)
{
    auto *e = Named(new TkdNumEdit(Parent), Name);
    e->SetAllowMinus(Minus);
    e->setMaxLength(18);
    return e;
}

// Starts at today. The display format is fixed, so the date looks the same under every locale.
QDateEdit *DatePicker(QWidget *Parent, const char *Name)
{
    auto *d = Named(new QDateEdit(QDate::currentDate(), Parent), Name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return d;
}

QTimeEdit *TimePicker(QWidget *Parent, const char *Name)
{
    auto *t = Named(new QTimeEdit(QTime::currentTime(), Parent), Name);
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return t;
}

// A kind page: its controls in rows from the top.
QWidget *Page(QStackedWidget *Stack, const char *Name, QVBoxLayout *&Rows)
{
    // Rows comes back pointing at the new page's layout, so the caller must finish one page before
    // it asks for the next. The order of the calls is the order of the pages in the stack.
    auto *p = Named(new QWidget(Stack), Name);
    Rows = new QVBoxLayout(p);
    Rows->setContentsMargins(6, 6, 6, 6);
    Stack->addWidget(p);
    return p;
}

// The line is made without a parent. addLayout hands it to the page's layout, which then also
// makes the page the parent of the widgets put into the line.
QHBoxLayout *Row(QVBoxLayout *Rows)
{
    auto *r = new QHBoxLayout;
    Rows->addLayout(r);
    return r;
}

// Loading and saving share this key; with a different key for one of them the stored size would
// not be found again.
const QString kLayoutKey = QStringLiteral("DATAGENERATE");

} // namespace

// BuildControls also measures the status line with this text, so a longer or taller text changes
// the height kept for it.
QString TfrmDataGenerate::RunStatusText()
{
    return EscHintText();
}

// Builds the controls first, then fills them from the connection's table. Without AOwner the data
// frame gets no connection and no columns are read. ShowWindow looks at FModel.Columns afterwards
// to decide whether the window can be used at all.
TfrmDataGenerate::TfrmDataGenerate(TkdConnForm *AOwner, const QString &Schema, const QString &ObjectName)
    : TkdForm(AOwner ? static_cast<QObject *>(AOwner->Widget()) : nullptr)
{
    setObjectName(QStringLiteral("frmDataGenerate"));
    setWindowTitle(QStringLiteral("データ生成ツール"));
    setProperty("HelpContext", 21200);
    TkdMainForm *host = TkdMainForm::Instance();
    if (host) {
        // As a child of the main window this one is deleted with it, while Qt::Window keeps it a
        // window of its own instead of a panel inside the main window.
        setParent(host->Widget(), Qt::Window);
        setWindowIcon(host->Image(103));
    }
    // This call replaces the flags passed to setParent, so Qt::Window has to be named again here.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinMaxButtonsHint);
    // Low enough for the work area of a 1366 × 768 screen (720 was not).
    resize(780, 660);
    BuildControls();
    cmbSchema->setEditText(Schema);
    txtName->setText(ObjectName);
    // The schema and name are written before the signals are connected, so they set off no
    // handler. The parent table and the mode are set further down and can.
    ConnectControls();
    if (AOwner)
        fraData->SetConnection(AOwner->dbsMain());
    InitForm();
    // After the shared editor settings: the small editors show neither ruler nor left bar,
    // the log no ruler.
    for (TkdMemo *m : {txtWhere, txtVariable, txtLog}) {
        // Works on a copy of the editor's settings and hands the whole copy back, so everything
        // but the ruler and the left bar stays as the shared settings have it.
        TkdMemoProp prop = m->Prop();
        prop.Ruler.Visible = false;
        if (m != txtLog)
            prop.Leftbar.Visible = false;
        m->ApplyProp(prop);
    }
    txtVariable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The columns, keys and the parent table of the first single-column foreign key.
    if (AOwner)
        ReadColumns(AOwner, Schema, ObjectName, FModel);
    // Needs FModel as ReadColumns left it; called earlier it would list nothing.
    FillColumnList();
    // A parent table found through the foreign key switches the window to the per-parent mode.
    // Otherwise the normal mode set in BuildControls stays, and the table's own schema is offered
    // as the parent's.
    if (!FModel.MasterTable.isEmpty()) {
        cmbMasterSchema->setEditText(FModel.MasterSchema);
        cmbMasterTable->setEditText(FModel.MasterTable);
        rdoMaster->setChecked(true);
    } else {
        cmbMasterSchema->setEditText(Schema);
    }
    // The blank entry goes in first, so index 0 means no template and the first name of
    // TemplateNames stands at index 1. Both boxes must be filled alike for an index to mean the
    // same in each.
    cmbTemplate1->addItem(QString());
    cmbTemplate2->addItem(QString());
    const QStringList templates = TemplateNames();
    cmbTemplate1->addItems(templates);
    cmbTemplate2->addItems(templates);
    // Comes after the parent schema and table are set, because it works from that choice. It also
    // runs when no parent table was found.
    GuardedCall([this] { cmbMasterTableSelect(); });
}

// Members are destroyed after this body, and child widgets later still, in the base class. A
// signal the list sends while it is torn down would therefore reach handlers whose FModel no
// longer exists.
TfrmDataGenerate::~TfrmDataGenerate()
{
    // The list's rows go after this window's model: nothing of theirs may reach the panel then.
    if (lstColumn)
        lstColumn->disconnect(this);
}

// Makes the widgets and their layouts; apart from the wait timer, signals are left to
// ConnectControls. The members are plain references to widgets that their Qt parents own. The kind
// pages and the log appender each need a widget made just before them, so the order matters.
void TfrmDataGenerate::BuildControls()
{
    const TTopRow top = BuildTopRow(this);
    TkdMainForm *host = TkdMainForm::Instance();
    // Adds a button to the bar in the order of the calls. Without a main window there is no image
    // source, and the button shows its text alone.
    auto button = [&](const QString &Text, const char *Name, int Image) {
        auto *b = Named(new QToolButton(top.Bar), Name);
        b->setText(Text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setMinimumWidth(78);
        if (host)
            b->setIcon(host->Image(Image));
        top.Bar->addWidget(b);
        return b;
    };
    btnExec = button(QStringLiteral("実行(&E)"), "btnExec", 28);
    btnTest = button(QStringLiteral("テスト(&T)"), "btnTest", 43);
    btnExit = button(QStringLiteral("終了(&X)"), "btnExit", 42);
    top.PanelRow->addWidget(Label(QStringLiteral("スキーマ"), top.Panel));
    cmbSchema = Named(new TkdComboBox(top.Panel), "cmbSchema");
    // Editable although disabled: setEditText in the constructor has an effect only on a combo box
    // that has an edit line.
    cmbSchema->setEditable(true);
    cmbSchema->setEnabled(false);
    cmbSchema->setMinimumWidth(130);
    top.PanelRow->addWidget(cmbSchema);
    top.PanelRow->addWidget(Label(QStringLiteral("名前"), top.Panel));
    txtName = Named(new TkdStrEdit(top.Panel), "txtName");
    txtName->setEnabled(false);
    txtName->setMinimumWidth(160);
    top.PanelRow->addWidget(txtName, 1);

    pagGenerate = Named(new QTabWidget(this), "pagGenerate");
    top.Root->addWidget(pagGenerate, 1);

    // ---- the options page ----------------------------------------------------------------
    tabOption = Named(new QWidget, "tabOption");
    // The page is made without a parent; addTab gives it to the tab widget.
    pagGenerate->addTab(tabOption, QStringLiteral("オプション"));
    auto *option = new QVBoxLayout(tabOption);
    option->setContentsMargins(4, 4, 4, 4);
    grpMode = Named(new QGroupBox(QStringLiteral(" データ生成方法 "), tabOption), "grpMode");
    auto *mode = new QGridLayout(grpMode);
    mode->setVerticalSpacing(3);
    rdoNormal = Named(new QRadioButton(QStringLiteral("通常のデータ生成"), grpMode), "rdoNormal");
    // The three mode buttons share grpMode as parent, which makes them exclusive: checking one
    // unchecks the others. A button moved to another parent would drop out of that group.
    rdoNormal->setChecked(true);
    mode->addWidget(rdoNormal, 0, 0, 1, 2);
    lblCount = Label(QStringLiteral("作成件数"), grpMode, "lblCount");
    txtCount = NumberEdit(grpMode, "txtCount", false);
    // Nine digits end at 999,999,999, which fits a 32-bit int. The two per-parent counts below
    // have the same limit.
    txtCount->setMaxLength(9);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(lblCount);
    countRow->addWidget(txtCount);
    countRow->addStretch(1);
    mode->addLayout(countRow, 0, 2, 1, 4);

    rdoMaster = Named(new QRadioButton(QStringLiteral("親テーブルのデータに従属するデータを作成"), grpMode), "rdoMaster");
    mode->addWidget(rdoMaster, 1, 0, 1, 6);
    auto *masterRow = new QHBoxLayout;
    masterRow->setContentsMargins(20, 0, 0, 0);
    lblMaster = Label(QStringLiteral("親テーブル名"), grpMode, "lblMaster");
    cmbMasterSchema = Named(new TDropDownComboBox(grpMode), "cmbMasterSchema");
    cmbMasterSchema->setEditable(true);
    cmbMasterSchema->setMinimumWidth(120);
    cmbMasterTable = Named(new TDropDownComboBox(grpMode), "cmbMasterTable");
    // Has to be editable for the constructor's setEditText to put in the parent table before the
    // box has any entries.
    cmbMasterTable->setEditable(true);
    cmbMasterTable->setMinimumWidth(160);
    masterRow->addWidget(lblMaster);
    masterRow->addWidget(cmbMasterSchema);
    masterRow->addWidget(Label(QStringLiteral("."), grpMode));
    masterRow->addWidget(cmbMasterTable, 1);
    mode->addLayout(masterRow, 2, 0, 1, 6);
    auto *childRow = new QHBoxLayout;
    childRow->setContentsMargins(20, 0, 0, 0);
    lblCount2 = Label(QStringLiteral("親テーブル１件あたりの子テーブルの件数"), grpMode, "lblCount2");
    txtCountFrom = NumberEdit(grpMode, "txtCountFrom", false);
    txtCountFrom->setMaxLength(9);
    lblCount3 = Label(QStringLiteral("～"), grpMode, "lblCount3");
    txtCountTo = NumberEdit(grpMode, "txtCountTo", false);
    txtCountTo->setMaxLength(9);
    childRow->addWidget(lblCount2);
    childRow->addWidget(txtCountFrom);
    childRow->addWidget(lblCount3);
    childRow->addWidget(txtCountTo);
    childRow->addStretch(1);
    mode->addLayout(childRow, 3, 0, 1, 6);

    rdoUpdate = Named(new QRadioButton(QStringLiteral("既存データのUPDATE(※主キーのないテーブルには行えません)"), grpMode), "rdoUpdate");
    mode->addWidget(rdoUpdate, 4, 0, 1, 6);
    auto *whereBox = new QVBoxLayout;
    whereBox->setContentsMargins(20, 0, 0, 0);
    lblWhere = Label(QStringLiteral("条件指定(WHERE句以降を記述)"), grpMode, "lblWhere");
    txtWhere = Named(new TkdMemo(grpMode), "txtWhere");
    txtWhere->setFixedHeight(48);
    whereBox->addWidget(lblWhere);
    whereBox->addWidget(txtWhere);
    whereBox->addWidget(Label(QStringLiteral("※マスクデータを作成する場合、該当項目の設定値を「固定値」、内容を'*****'などとし、"), grpMode));
    whereBox->addWidget(Label(QStringLiteral("　その他の項目の設定値は「未指定」としてください。"), grpMode));
    mode->addLayout(whereBox, 5, 0, 1, 6);
    option->addWidget(grpMode);

    auto *split = Named(new QSplitter(Qt::Vertical, tabOption), "splColumn");
    // Keeps the divider from being dragged until the list or the panel below it disappears.
    split->setChildrenCollapsible(false);
    lstColumn = Named(new TkdListView(split), "lstColumn");
    // The widths and the centred heading below go by position in this list, so a column added or
    // moved here needs those indexes changed too. The parameter column gets no width of its own.
    lstColumn->setHeaderLabels({QStringLiteral("項目名"), QStringLiteral("データ型"), QStringLiteral("必須"),
                                QStringLiteral("設定値"), QStringLiteral("パラメータ")});
    lstColumn->setRootIsDecorated(false);
    // One row at a time, because the panel below shows the settings of a single column.
    lstColumn->setSelectionMode(QAbstractItemView::SingleSelection);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->setColumnWidth(0, 160);
    lstColumn->setColumnWidth(1, 120);
    lstColumn->setColumnWidth(2, 40);
    lstColumn->setColumnWidth(3, 110);
    lstColumn->headerItem()->setTextAlignment(2, Qt::AlignCenter);

    // The bottom panel: kind, NULL ratio and the kind page.
    auto *bottom = Named(new QWidget(split), "pnlSetType");
    auto *bottomBox = new QVBoxLayout(bottom);
    bottomBox->setContentsMargins(0, 4, 0, 0);
    auto *kindRow = new QHBoxLayout;
    lblSetType = Label(QStringLiteral("設定値"), bottom, "lblSetType");
    cmbSetType = Named(new QComboBox(bottom), "cmbSetType");
    cmbSetType->setMinimumWidth(150);
    lblNull = Label(QStringLiteral("NULL比率(%)"), bottom, "lblNull");
    updNull = Named(new QSpinBox(bottom), "updNull");
    updNull->setRange(0, 100);
    kindRow->addWidget(lblSetType);
    kindRow->addWidget(cmbSetType);
    kindRow->addSpacing(16);
    kindRow->addWidget(lblNull);
    kindRow->addWidget(updNull);
    kindRow->addStretch(1);
    bottomBox->addLayout(kindRow);
    pagSetType = Named(new QStackedWidget(bottom), "pagSetType");
    pagSetType->setFrameShape(QFrame::StyledPanel);
    bottomBox->addWidget(pagSetType, 1);
    // The pages take pagSetType as their parent, so it must exist by now.
    BuildKindPages();
    // The factors share out height gained or lost later, with more of it for the list; setSizes
    // gives the split at the start.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({260, 180});
    option->addWidget(split, 1);
    // Disabled at first, since no column is selected while the controls are being built.
    lblSetType->setEnabled(false);
    cmbSetType->setEnabled(false);
    lblNull->setEnabled(false);
    updNull->setEnabled(false);

    // ---- the result page -----------------------------------------------------------------
    tabLog = Named(new QWidget, "tabLog");
    pagGenerate->addTab(tabLog, QStringLiteral(" 結果"));
    auto *log = new QVBoxLayout(tabLog);
    log->setContentsMargins(2, 2, 2, 2);
    txtLog = Named(new TkdMemo(tabLog), "txtLog");
    txtLog->setReadOnly(true);
    txtLog->setBraceMatching(QsciScintilla::NoBraceMatch);
    // Log, ClearLog and StopRequested use FLog without a check, so none of them may run before
    // this line.
    FLog = std::make_unique<TkdLogAppender>(txtLog);
    // Sending starts this timer and Answered stops it, so an answer within a second leaves no
    // notice in the log. It can fire only while events are being processed during the wait.
    FWaitNotice.setSingleShot(true);
    FWaitNotice.setInterval(1000);
    connect(&FWaitNotice, &QTimer::timeout, this, [this] {
        // The text is built when the timer fires, from the rows of the latest Sending, and flushed
        // at once because the run may log nothing more for a while.
        FLog->Add({DataGenWaitingText(FWaitRows)});
        FLog->Flush(true);
    });
    log->addWidget(txtLog, 1);
    fraData = Named(new TfraData(tabLog), "fraData");
    log->addWidget(fraData, 1);
    fraData->hide();
    // Buttons are looked up by name, and a name the frame does not know is passed over.
    for (const char *name : {"btnExcel", "btnCopy", "btnIns", "btnDel", "btnS1", "btnS2"})
        if (QToolButton *b = fraData->Button(QLatin1String(name)))
            b->hide();
    if (fraData->btnUpdate())
        fraData->btnUpdate()->hide();
    fraData->qryData()->setFetchRows(100);
    // The status panel holds the Esc hint while a run goes on (the run's loop scope owns it)
    // and is empty otherwise; its height is that of a line of text either way.
    lblStatus = Label(RunStatusText(), tabLog, "lblStatus");
    lblStatus->setFrameShape(QFrame::StyledPanel);
    // Measured after the frame is set and before the text is cleared. An empty label could ask for
    // less height, and the page would shift when a run starts.
    lblStatus->setMinimumHeight(lblStatus->sizeHint().height());
    lblStatus->clear();
    log->addWidget(lblStatus);
    pagGenerate->setCurrentWidget(tabOption);
}

// Makes one page after another, with rows pointing at the layout of the current one. The closing
// stretch holds the controls at the top; the list and fixed-value pages leave it out, as their
// grid and editor fill the space.
void TfrmDataGenerate::BuildKindPages()
{
    QVBoxLayout *rows = nullptr;
    tabNone = Page(pagSetType, "tabNone", rows);
    rows->addStretch(1);

    tabNumber = Page(pagSetType, "tabNumber", rows);
    QHBoxLayout *r = Row(rows);
    r->addWidget(Label(QStringLiteral("値範囲"), tabNumber));
    txtNumFrom = NumberEdit(tabNumber, "txtNumFrom", true);
    txtNumTo = NumberEdit(tabNumber, "txtNumTo", true);
    r->addWidget(txtNumFrom);
    r->addWidget(Label(QStringLiteral("～"), tabNumber));
    r->addWidget(txtNumTo);
    r->addSpacing(12);
    lblMarume = Label(QStringLiteral("増分値"), tabNumber, "lblMarume");
    // Takes a minus sign as well, so a step such as -1 can be entered.
    txtMarume = NumberEdit(tabNumber, "txtMarume", true);
    r->addWidget(lblMarume);
    r->addWidget(txtMarume);
    r->addStretch(1);
    chkZeros = Named(new QCheckBox(QStringLiteral("全桁埋める ( 前ゼロを追加 )"), tabNumber), "chkZeros");
    rows->addWidget(chkZeros);
    r = Row(rows);
    chkPrefix = Named(new QCheckBox(QStringLiteral("接頭句をつける"), tabNumber), "chkPrefix");
    txtPrefix = Named(new TkdStrEdit(tabNumber), "txtPrefix");
    r->addWidget(chkPrefix);
    r->addWidget(txtPrefix);
    r->addStretch(1);
    chkPrefix->hide();
    txtPrefix->hide();
    rows->addStretch(1);

    tabStr = Page(pagSetType, "tabStr", rows);
    r = Row(rows);
    r->addWidget(Label(QStringLiteral("設定内容"), tabStr));
    cmbStrType = Named(new QComboBox(tabStr), "cmbStrType");
    // Entries keep the order of StrTypeNames, so an index in the box is an index in that list.
    cmbStrType->addItems(StrTypeNames());
    r->addWidget(cmbStrType);
    r->addSpacing(12);
    lblStrDigit = Label(QStringLiteral("最大桁数"), tabStr, "lblStrDigit");
    txtStrDigit = NumberEdit(tabStr, "txtStrDigit", false);
    txtStrDigit->setMaxLength(9);
    r->addWidget(lblStrDigit);
    r->addWidget(txtStrDigit);
    r->addStretch(1);
    chkStrFull = Named(new QCheckBox(QStringLiteral("全桁埋める"), tabStr), "chkStrFull");
    rows->addWidget(chkStrFull);
    rows->addStretch(1);

    // The date, time and date-time pages: "値範囲" From "～" To; the "to" pickers and their
    // "～" belong to the random kinds.
    auto rangePage = [&](const char *Name, QWidget *&Tab, std::initializer_list<QWidget *> From, QLabel *&To,
                         std::initializer_list<QWidget *> Until) {
        Tab = Page(pagSetType, Name, rows);
        // Tab and To are references to the window's members, set here for the code that later
        // switches pages or hides the end of the range.
        QHBoxLayout *line = Row(rows);
        line->addWidget(Label(QStringLiteral("値範囲"), Tab));
        for (QWidget *w : From)
            line->addWidget(w);
        To = Label(QStringLiteral("～"), Tab);
        line->addWidget(To);
        for (QWidget *w : Until)
            line->addWidget(w);
        line->addStretch(1);
        rows->addStretch(1);
    };
    // The pickers are made before their page, so they start as children of the stack. Adding them
    // to the page's line makes the page their parent.
    dtpFromDate = DatePicker(pagSetType, "dtpFromDate");
    dtpToDate = DatePicker(pagSetType, "dtpToDate");
    rangePage("tabDate", tabDate, {dtpFromDate}, lblToDate, {dtpToDate});
    dtpFromTime = TimePicker(pagSetType, "dtpFromTime");
    dtpToTime = TimePicker(pagSetType, "dtpToTime");
    rangePage("tabTime", tabTime, {dtpFromTime}, lblToTime, {dtpToTime});
    dtpFromDt = DatePicker(pagSetType, "dtpFromDt");
    dtpFromTm = TimePicker(pagSetType, "dtpFromTm");
    dtpToDt = DatePicker(pagSetType, "dtpToDt");
    dtpToTm = TimePicker(pagSetType, "dtpToTm");
    // Date and time are separate pickers here, so each end of the range is two widgets that have
    // to be read and set together.
    rangePage("tabDtTm", tabDtTm, {dtpFromDt, dtpFromTm}, lblToDt, {dtpToDt, dtpToTm});

    tabIn = Page(pagSetType, "tabIn", rows);
    rows->addWidget(Label(QStringLiteral("項目にセットする値の一覧を作成して下さい。"), tabIn));
    grdIn = Named(new TkdStringGrid(tabIn), "grdIn");
    grdIn->SetColCount(1);
    // With no fixed row the first row is already a value of the list, not a heading.
    grdIn->SetFixedRows(0);
    grdIn->SetRowCount(1);
    grdIn->horizontalHeader()->hide();
    grdIn->horizontalHeader()->setStretchLastSection(true);
    grdIn->verticalHeader()->setDefaultSectionSize(18);
    grdIn->SetGridMode(geAccess);
    rows->addWidget(grdIn, 1);

    tabVariable = Page(pagSetType, "tabVariable", rows);
    rows->addWidget(Label(QStringLiteral("固定値・SELECT文・FUNCTION名を入力して下さい。"), tabVariable));
    // The entry is SQL text, not a bare value: a string is written 'abc' with its quotes, and a
    // query (SELECT ...) with its brackets.
    rows->addWidget(Label(QStringLiteral("※１ 文字型の固定値を指定する場合は、値をシングルクォーテーション(')で囲む必要があります"), tabVariable));
    rows->addWidget(Label(QStringLiteral("※２ SELECT 文を指定する場合は、文を ( ) で囲む必要があります。"), tabVariable));
    txtVariable = Named(new TkdMemo(tabVariable), "txtVariable");
    rows->addWidget(txtVariable, 1);

    tabTemplate = Page(pagSetType, "tabTemplate", rows);
    auto *grid = new QGridLayout;
    grid->addWidget(Label(QStringLiteral("テンプレート1"), tabTemplate), 0, 0);
    cmbTemplate1 = Named(new QComboBox(tabTemplate), "cmbTemplate1");
    grid->addWidget(cmbTemplate1, 0, 1);
    grid->addWidget(Label(QStringLiteral("区切り文字"), tabTemplate), 1, 0);
    txtTemplateSep = Named(new TkdStrEdit(tabTemplate), "txtTemplateSep");
    txtTemplateSep->setMaximumWidth(80);
    grid->addWidget(txtTemplateSep, 1, 1, Qt::AlignLeft);
    grid->addWidget(Label(QStringLiteral("テンプレート2"), tabTemplate), 2, 0);
    cmbTemplate2 = Named(new QComboBox(tabTemplate), "cmbTemplate2");
    grid->addWidget(cmbTemplate2, 2, 1);
    // The empty third column takes the spare width, so the boxes do not stretch across the page.
    grid->setColumnStretch(2, 1);
    cmbTemplate1->setMinimumWidth(200);
    cmbTemplate2->setMinimumWidth(200);
    rows->addLayout(grid);
    rows->addStretch(1);

    tabLinkColumn = Page(pagSetType, "tabLinkColumn", rows);
    r = Row(rows);
    r->addWidget(Label(QStringLiteral("リンクテーブル名"), tabLinkColumn));
    cmbLinkOwner = Named(new TDropDownComboBox(tabLinkColumn), "cmbLinkOwner");
    cmbLinkTable = Named(new TDropDownComboBox(tabLinkColumn), "cmbLinkTable");
    for (QComboBox *c : {static_cast<QComboBox *>(cmbLinkOwner), static_cast<QComboBox *>(cmbLinkTable)}) {
        c->setEditable(true);
        c->setMinimumWidth(150);
    }
    r->addWidget(cmbLinkOwner);
    r->addWidget(Label(QStringLiteral("."), tabLinkColumn));
    r->addWidget(cmbLinkTable);
    r->addStretch(1);
    r = Row(rows);
    r->addWidget(Label(QStringLiteral("項目名"), tabLinkColumn));
    cmbLinkColumn = Named(new TDropDownComboBox(tabLinkColumn), "cmbLinkColumn");
    cmbLinkColumn->setEditable(true);
    cmbLinkColumn->setMinimumWidth(150);
    r->addWidget(cmbLinkColumn);
    r->addStretch(1);
    rows->addStretch(1);

    tabMasterColumn = Page(pagSetType, "tabMasterColumn", rows);
    r = Row(rows);
    r->addWidget(Label(QStringLiteral("項目名"), tabMasterColumn));
    // Not editable, unlike the link boxes: a parent column can be picked from the entries but not
    // typed.
    cmbColumn = Named(new QComboBox(tabMasterColumn), "cmbColumn");
    cmbColumn->setMinimumWidth(150);
    r->addWidget(cmbColumn);
    r->addStretch(1);
    rows->addStretch(1);
}

// Returns when the window is gone, not when it is shown. The QPointer turns null if the window is
// deleted on the way, so each later step can tell.
void TfrmDataGenerate::ShowWindow(TkdConnForm *AOwner, const QString &Schema, const QString &ObjectName)
{
    QPointer<TfrmDataGenerate> w = new TfrmDataGenerate(AOwner, Schema, ObjectName);
    // No columns means the definition could not be read. The window has not been shown yet, so it
    // is deleted directly before the message.
    if (w->FModel.Columns.empty()) {
        delete w.data();
        ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_OK | MB_ICONWARNING);
        return;
    }
    // Set before show, because a change of modality on a visible window does not take effect.
    w->setWindowModality(Qt::ApplicationModal);
    // No larger than the screen (a size stored on a larger one), centred on the main window
    // and kept on the screen.
    FitOnScreen(w);
    // The size has to be final here, as half of it is subtracted. A main window at (100, 100) of
    // 1000 × 800 has its centre at (599, 499); a 780 × 660 window has (389, 329), so it moves to
    // (210, 170).
    if (TkdMainForm *host = TkdMainForm::Instance())
        w->move(host->Widget()->geometry().center() - w->rect().center());
    KeepOnScreen(w);
    QEventLoop loop;
    // The loop waits for destruction, not for closing: a window that was merely hidden would keep
    // this call from returning.
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    w->show();
    w->raise();
    w->activateWindow();
    // Runs once the window is visible. The pointer is captured by reference, so the check sees a
    // window that has been deleted meanwhile.
    GuardedCall([&w] {
        if (w)
            w->FirstActivate();
    });
    // If the window is already gone, its quit came before the loop started and had no effect; exec
    // would then wait forever.
    if (w)
        loop.exec();
}

// Restores the size alone; ShowWindow works out the position each time.
void TfrmDataGenerate::LoadWindowLayout()
{
    LoadToolWindowSize(this, kLayoutKey);
}

void TfrmDataGenerate::SaveWindowLayout()
{
    SaveToolWindowSize(this, kLayoutKey);
}

// ---- the log ----------------------------------------------------------------------------

void TfrmDataGenerate::ClearLog()
{
    // Goes through the appender, which may hold lines that txtLog does not show yet.
    FLog->Clear();
}

// FLoop is set while a run goes on, so outside a run the line shows at once.
void TfrmDataGenerate::Log(const QString &Line, bool Focus)
{
    if (Focus)
        txtLog->setFocus();
    FLog->Add({Line});
    // While a run goes on (a line for every commit) the log follows at its appender's pace,
    // the caret still; the run's end shows every line with the caret on the last.
    FLog->Flush(FLoop == nullptr);
}

// The base class asks the question; its answer and IgnoreLater pass through unchanged.
bool TfrmDataGenerate::AskContinue(const QString &Question, bool &IgnoreLater)
{
    // The error the question is about shows in the log first.
    FLog->Flush(true);
    return TDataGenRunHost::AskContinue(Question, IgnoreLater);
}

// Asked by the run again and again; true ends it. A waiting close request is handled first,
// without regard to the 30 ms limit. After a No the normal poll follows, so Esc still counts.
bool TfrmDataGenerate::StopRequested()
{
    if (FCloseAsked) {
        // The close box (or Alt+F4) during the run: asked here, between rows, as the backup
        // window asks; Yes stops the run as Esc does, and the window closes after it.
        FCloseAsked = false;
        // The request is cleared before the question opens, so another attempt to close during it
        // counts as new and is asked about again.
        FLog->Flush(true);
        // No is the default button, so pressing Enter by habit lets the run go on.
        if (ShowMessageBox(QStringLiteral("データ生成を実行中です。中止しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
            == IDYES) {
            // Only noted here, because the run is still using this window further up the call
            // stack.
            FCloseAfterRun = true;
            return true;
        }
    }
    // The queue is looked at every 30 ms at most: a poll costs the event processing.
    if (!FPollClock.isValid())
        FPollClock.start();
    // A negative FLastPoll means no poll so far, and the first call goes through. After a poll at
    // 100 ms, calls at 110 and 129 return false at once and one at 130 polls again.
    const qint64 now = FPollClock.elapsed();
    if (FLastPoll >= 0 && now - FLastPoll < 30)
        return false;
    FLastPoll = now;
    FLog->Flush(false);
    // Step takes an int, so the row count is capped: 3,000,000,000 rows are passed as
    // 2,147,483,647. Without a loop object only the Esc key is looked at.
    return FLoop ? FLoop->Step(int(std::min<qint64>(FRows, INT_MAX)), 0) : EscapePressed();
}

// Just keeps the number; the next poll in StopRequested passes it on, so a call for every row
// costs next to nothing.
void TfrmDataGenerate::Progress(qint64 Rows)
{
    FRows = Rows;
}

// Starting a timer that is already running begins its second anew, so the wait counts from the
// latest send.
void TfrmDataGenerate::Sending(const QString &Rows)
{
    FWaitRows = Rows;
    FWaitNotice.start();
}

// Has to follow each Sending once the answer is there; otherwise the notice would appear for rows
// already answered. Stopping an idle timer does nothing.
void TfrmDataGenerate::Answered()
{
    FWaitNotice.stop();
}

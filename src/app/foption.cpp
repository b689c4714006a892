// The options dialog: creation, loading the controls from the options, the OK checks,
// applying the controls, the formatting preview and the hot-key list. The pages are built in
// foption_pages.cpp, the rules without a window in foption_rules.cpp.
#include "app/foption.h"

#include "controls/kdcomctrls.h"
#include "controls/kdhhelp.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdreg.h"
#include "core/kdshortcut.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QBoxLayout>
#include <QToolButton>
#include <memory>

namespace {

// The pointer lives in a function-local static, so it is created on first use. ShowModal sets it
// and clears it again, and as a QPointer it also falls to null if the form is destroyed elsewhere.
QPointer<TfrmOption> &CurrentForm()
{
    static QPointer<TfrmOption> form;
    return form;
}

// The one slot for a replacement of the file questions. PickFolder and PickFormFile test it at
// each question; when it is empty they use PromptOpenFile.
TfrmOption::TPickHook &PickHook()
{
    static TfrmOption::TPickHook hook;
    return hook;
}

// The default of a folder option, as a fresh installation has it.
QString FolderDefault(const char *valueName)
{
    // The table is searched by the option's value name with an exact, case-sensitive compare, and
    // the first hit wins.
    for (const TOptionRow<TkdOption> &row : OptionTable<TkdOption>())
        if (qstrcmp(row.Value, valueName) == 0)
            return OptionDefaultText(row.DefaultText, row.DefaultBase);
    // An unknown name gives a null string, which ApplyControls then passes to NormalizeFolderText
    // as the default.
    return QString();
}

// A caption without its accelerator marks ("オプション(&P)..." shows "オプション(P)...").
QString PlainCaption(QString caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // The mark is skipped and the character behind it is copied without another look, so
        // "A&&B" becomes "A&B". A "&" at the very end has nothing to mark and stays in the text.
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) {
            ++i;
        }
        out += caption.at(i);
    }
    return out;
}

// The index is the button's id in the group. An id without a button, such as a stored value out of
// range, changes nothing, and the group keeps the state it had.
void SetChecked(QButtonGroup *group, int index)
{
    if (QAbstractButton *b = group->button(index))
        b->setChecked(true);
}

// checkedId() is -1 when no button is checked; that is read as 0, so callers always get an id that
// can be stored or compared.
int Checked(const QButtonGroup *group)
{
    return qMax(0, group->checkedId());
}

// One top-level node of the hot-key list: its UTF-8 caption and the names of the actions below it,
// as they are handed to FindAction.
struct TCategory {
    const char *Caption;
    std::initializer_list<const char *> Actions;
};

const std::initializer_list<TCategory> &ShortCutCategories()
{
    // The order here is the order shown in the list. A name may stand here without a matching
    // action: LoadShortCuts leaves such an entry out.
    static const std::initializer_list<TCategory> categories = {
        {"ファイルメニュー", {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", "actFileExit"}},
        {"編集メニュー",
         {"actEditUndo", "actEditRedo", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
          "actEditRename", "actEditSelectAll", "actEditSelectMode", "actEditFind", "actEditFindNext",
          "actEditFindPrev", "actEditReplace", "actEditJump", "actEditFormat", "actEditComment",
          "actEditUpperCase", "actEditLowerCase", "actEditIndentF", "actEditIndentR", "actEditMacroSave",
          "actEditMacroExec", "actEditOpen"}},
        {"オブジェクトリストメニュー",
         {"actNew", "actOpen", "actOpenDefine", "actOpenSource", "actOpenData", "actOpenDataTop", "actExec",
          "actScript", "actPrint", "actCross", "actMatrix", "actGrant", "actAnalyze", "actDelete", "actGrep",
          "actExport", "actLoad"}},
        {"表示メニュー", {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate"}},
        {"管理メニュー",
         {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminDatabase",
          "actAdminPerform", "actAdminExport", "actAdminImport", "actAdminLoad"}},
        {"ツールメニュー",
         {"actToolCommandSetup", "actToolReportSetup", "actViewComp", "actToolIndexAdviser", "actViewSQLCatch",
          "actViewSQLCRUD", "actToolOption", "actToolEditorOption", "actToolScriptOption"}},
    };
    return categories;
}

// LoadShortCuts stores the action as a QObject pointer in the node's data. A category node gets no
// data, so the cast gives null, and callers use that null to tell categories from entries. The
// node does not own the action.
QAction *ActionOfNode(const QTreeWidgetItem *item)
{
    const auto *node = dynamic_cast<const TkdTreeNode *>(item);
    return node ? qobject_cast<QAction *>(node->Data().value<QObject *>()) : nullptr;
}

// The first sub item holds the hot key as text; an entry without sub items reads as an empty text,
// the same as an entry whose key was cleared.
QString FirstSubItem(const TkdTreeNode *node)
{
    return node->SubItems().isEmpty() ? QString() : node->SubItems().first();
}

// Every node of the hot-key list that carries an action.
QList<TkdTreeNode *> ActionNodes(const QTreeWidget *tree)
{
    QList<TkdTreeNode *> nodes;
    // Two levels are enough, because LoadShortCuts puts the categories at the top and the actions
    // directly below them. The result follows the order on screen.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *cat = tree->topLevelItem(i);
        for (int j = 0; j < cat->childCount(); ++j)
            if (auto *node = dynamic_cast<TkdTreeNode *>(cat->child(j)); node && ActionOfNode(node))
                nodes << node;
    }
    return nodes;
}

// Blanks around the number are ignored: " 12 " gives 12, while "" and "abc" give the fallback.
int TextToInt(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TfrmOption *TfrmOption::Current()
{
    // Null except while ShowModal is running, since nothing else sets the pointer; a form that is
    // merely constructed or prepared is not reported.
    return CurrentForm().data();
}

// The previous hook goes back to the caller, who can pass it in again to restore it. The slot that
// was moved from is overwritten at once, so its unspecified state is not seen.
TfrmOption::TPickHook TfrmOption::SetPickHook(TPickHook hook)
{
    TPickHook old = std::move(PickHook());
    PickHook() = std::move(hook);
    return old;
}

// Builds the controls and their connections but loads no values; Prepare does that and has to run
// before the dialog is shown.
TfrmOption::TfrmOption(QWidget *mainWindow) : TkdForm(mainWindow)
{
    // Owned by ShowWindow, not closed away by the window system.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The parent is set a second time because this overload also replaces the window flags. With
    // CustomizeWindowHint and only the title hint, the window has a title bar without the usual
    // close button and system menu.
    setParent(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    setProperty("HelpContext", 50100);
    // Enter in a text box reaches the dialog (keyPressEvent) instead of moving to the next box.
    setProperty("DefaultButtonTakesEnter", true);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(6, 6, 6, 6);
    pagOption = new QTabWidget(this);
    pagOption->setObjectName(QStringLiteral("pagOption"));
    box->addWidget(pagOption, 1);
    BuildObjectListPage();
    BuildDefinePage();
    BuildSQLPage();
    BuildQueryPage();
    BuildFormatPage();
    BuildKeyPage();
    BuildOutputPage();
    BuildOtherPage();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // As in every dialog: Esc cancels, Enter does what OK does (keyPressEvent); Enter on a
    // focused キャンセル or ヘルプ presses that button.
    for (QPushButton *b : {btnOk, btnCancel, btnHelp}) {
        b->setAutoDefault(b != btnOk);
        b->setDefault(b == btnOk);
        buttons->addWidget(b);
    }
    box->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnHelpClick(); }); });

    // Runs after the pages and buttons exist and before the preview settings below, which would
    // otherwise be open to being overwritten by it.
    InitForm();
    // The shared control settings leave the preview as this dialog wants it.
    TkdMemoProp prop = txtFormat->Prop();
    prop.Font.Name = QStringLiteral("FixedSys");
    prop.ScrollBarsBoth = false;
    prop.Leftbar.Visible = false;
    prop.Ruler.Visible = false;
    txtFormat->ApplyProp(prop);
    txtFormat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtFormat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtFormat->setReadOnly(true);
    txtFormat->setEnabled(false);
    resize(534, 500);
}

// Clearing here makes Current() return null from the start of destruction, earlier than the
// QPointer would do it by itself. The comparison keeps a form that was not being shown from
// clearing the entry of another one.
TfrmOption::~TfrmOption()
{
    if (CurrentForm() == this)
        CurrentForm() = nullptr;
}

// Brings the dialog from the constructed state to one that can be shown. The order matters: the
// controls must be loaded before FormatFromControls reads them, and SampleSQL must be set before
// the first preview.
void TfrmOption::Prepare()
{
    const QString sample = QStringLiteral("ABCxzy\r\nあいう亜井宇");
    for (QPlainTextEdit *memo : {txtDataFontSample, txtDiagramFontSample, txtGridFontSample})
        memo->setPlainText(sample);
    // The button images belong to the main form. Without one the buttons get no icon here but work
    // as usual.
    if (TkdMainForm *host = TkdMainForm::Instance()) {
        const std::pair<QToolButton *, int> images[] = {{btnTable, 45}, {btnIndex, 46}, {btnView, 47},
                                                        {btnFunc, 52},  {btnType, 55},  {btnTrigger, 57},
                                                        {btnRule, 127}, {btnSeq, 58},   {btnConst, 66}};
        for (const auto &[button, index] : images)
            button->setIcon(host->Image(index));
    }
    pagOption->setCurrentWidget(tabObjectList);
    LoadControls();
    // A copy of the global layout, taken before the user can change anything; RestoreFormat writes
    // it back when the dialog is cancelled.
    FKeptFormat = TFormatOption::Global();
    // Kept in a member so that FormatChange can format the same text again after each change of
    // the page.
    SampleSQL = OptionSampleSQL();
    txtFormat->setText(QString());
    txtFormat->setText(OptionPreviewText(SampleSQL, FormatFromControls()));
}

// Shows the form and waits in its own event loop until SetModalResult is called. The result is 0
// while the dialog is open, 1 for OK and 2 for Cancel or a close by the window system. The form is
// only hidden afterwards, so its controls can still be read.
int TfrmOption::ShowModal()
{
    CurrentForm() = this;
    FModalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    // Centred by the size it shows at: its layout first takes the room its pages need (wider
    // than the size it is made with), which a centring before would leave to the right.
    if (layout())
        layout()->activate();
    // Example: on an available area of 1920 x 1080 at the origin the centre is (959, 539). A form
    // of 534 x 500 has its own centre at (266, 249), so it moves to (693, 290).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    btnOk->setFocus();
    QEventLoop loop;
    FLoop = &loop;
    // A result can already be set by events handled while the window was being shown. A quit that
    // comes before exec() has no effect, so entering the loop then would wait for an answer that
    // has already been given.
    if (FModalResult == 0)
        loop.exec();
    // The loop is a local object; the pointer is cleared so that a later SetModalResult does not
    // reach it after it is gone.
    FLoop = nullptr;
    hide();
    CurrentForm() = nullptr;
    return FModalResult;
}

// The result is stored before the loop is told to quit, so ShowModal finds it when exec() returns.
// Without a running loop the value alone is enough, because ShowModal tests it before it starts to
// wait.
void TfrmOption::SetModalResult(int result)
{
    FModalResult = result;
    if (FLoop)
        FLoop->quit();
}

void TfrmOption::keyPressEvent(QKeyEvent *e)
{
    // Keys the focused control leaves alone reach the dialog (a line edit passes Enter on, a
    // list Enter and Esc), as in a dialog with a default and a cancel button.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // The keypad flag has been masked out, so Enter on the numeric keypad counts as a plain Enter.
    // Once a result is set, Esc and Enter no longer act here and go to the base class, so a late
    // key press cannot change an answer already given.
    if (mods == Qt::NoModifier && FModalResult == 0) {
        if (e->key() == Qt::Key_Escape) {
            btnCancelClick();
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            GuardedCall([this] { btnOkClick(); });
            return;
        }
    }
    TkdForm::keyPressEvent(e);
}

// A result that is already set is kept, so closing after OK does not turn into Cancel. Accepting
// the event hides the window but does not delete it, as WA_DeleteOnClose is off and ShowWindow
// still owns the form.
void TfrmOption::closeEvent(QCloseEvent *e)
{
    // Closed by the window system: as Cancel.
    if (FModalResult == 0)
        SetModalResult(2);
    e->accept();
}

// The whole life of the dialog: construct, prepare, show, then either apply or restore. Returns
// true only when the controls were applied, so the caller can tell whether options may have
// changed.
bool TfrmOption::ShowWindow()
{
    TkdMainForm *host = TkdMainForm::Instance();
    // The form has a Qt parent as well as this owner. That does not delete it twice: a QObject
    // that is destroyed removes itself from its parent's children.
    std::unique_ptr<TfrmOption> form(new TfrmOption(host ? host->Widget() : nullptr));
    form->Prepare();
    if (form->ShowModal() == 1) {
        form->ApplyControls();
        return true;
    }
    // Cancel needs to put back just the layout options; the fields of TkdOption are not written
    // before ApplyControls runs.
    form->RestoreFormat();
    return false;
}

// Needs the copy made in Prepare; called before that, it would overwrite the global layout with
// whatever FKeptFormat holds from construction.
void TfrmOption::RestoreFormat()
{
    TFormatOption::Global() = FKeptFormat;
}

// ---------------------------------------------------------------------------------------------
// Loading

void TfrmOption::FillFontList(QListWidget *list, QPlainTextEdit *sample, const QString &name, int size)
{
    InstallFontSubstitutions();
    QStringList names;
    const QStringList families = QFontDatabase::families();
    // Names starting with "@" are the variants for vertical writing that Windows lists beside the
    // normal fonts, and private families are internal to the system; neither is offered.
    for (const QString &family : families)
        if (!family.startsWith(QLatin1Char('@')) && !QFontDatabase::isPrivateFamily(family))
            names << family;
    // The stored Windows names stand for installed fonts and are offered as such.
    for (const QString &mapped : {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("ＭＳ Ｐゴシック"),
                                  QStringLiteral("FixedSys"), QStringLiteral("MS UI Gothic")}) {
        // A stored Windows name is added only if it is not in the list yet and its first
        // substitute is installed; further substitutes are not looked at.
        const QStringList subs = QFont::substitutes(mapped);
        if (!names.contains(mapped) && !subs.isEmpty() && families.contains(subs.first(), Qt::CaseInsensitive))
            names << mapped;
    }
    names.sort(Qt::CaseInsensitive);
    list->clear();
    list->addItems(names);
    list->clearSelection();
    // Starts with nothing selected. If the stored name is not among the names, it stays that way,
    // and ApplyControls then leaves the stored name untouched instead of replacing it with some
    // other font.
    list->setCurrentRow(-1);
    // The list was filled from the sorted names, so the index in names is also the row in the
    // list. The compare is case-sensitive.
    const int row = names.indexOf(name);
    if (row >= 0) {
        list->setCurrentRow(row);
        list->scrollToItem(list->item(row), QAbstractItemView::PositionAtCenter);
    }
    QFont font(name);
    // QFont takes only point sizes above zero, so a stored size of 0 or less shows the sample at 1
    // pt. The option itself is not corrected here.
    font.setPointSize(qMax(1, size));
    font.setFixedPitch(true);
    sample->setFont(font);
}

// Copies the options into the controls and changes no option. ApplyControls is the way back: a
// field added to one of the two needs its counterpart in the other, with the same conversion.
void TfrmOption::LoadControls()
{
    const TkdOption &o = TkdOption::Global();
    const TFormatOption &f = TFormatOption::Global();
    // Page "オブジェクトリスト"
    chkData->setChecked(o.TreeData);
    chkRowSelect->setChecked(o.RowSelect);
    chkDelErr->setChecked(o.DelErr);
    chkFind->setChecked(o.Find);
    chkFindAuto->setChecked(o.FindAuto);
    btnTable->setChecked(o.ShowTable);
    btnIndex->setChecked(o.ShowIndex);
    btnView->setChecked(o.ShowView);
    btnFunc->setChecked(o.ShowFunc);
    btnType->setChecked(o.ShowType);
    btnTrigger->setChecked(o.ShowTrigger);
    btnSeq->setChecked(o.ShowSeq);
    btnConst->setChecked(o.ShowConst);
    btnRule->setChecked(o.ShowRule);
    chkProgress->setChecked(o.Progress);
    chkUserFirst->setChecked(o.UserFirst);
    SetChecked(rdoSort, o.TreeSort);
    // Page "定義情報"
    cmbOpenMode->setCurrentIndex(qBound(0, int(o.OpenMode), 2));
    chkShowDDL->setChecked(o.ShowDDL);
    chkShowStorageSource->setChecked(o.ShowStorageSource);
    chkShowColumnSource->setChecked(o.ShowColumnSource);
    chkCloseDDL->setChecked(o.CloseDDL);
    chkBeforeSource->setChecked(o.SaveBeforeSrc);
    chkBeforeSrcDialog->setChecked(o.SaveBeforeSrcDialog);
    chkBeforeSrcRenum->setChecked(o.SaveBeforeSrcRenum);
    chkBeforeSrcHead->setChecked(o.SaveBeforeSrcHead);
    txtBeforeSource->setText(o.SaveBeforeSrcDir);
    chkAfterSource->setChecked(o.SaveAfterSrc);
    chkAfterSrcDialog->setChecked(o.SaveAfterSrcDialog);
    chkAfterSrcRenum->setChecked(o.SaveAfterSrcRenum);
    chkAfterSrcHead->setChecked(o.SaveAfterSrcHead);
    txtAfterSource->setText(o.SaveAfterSrcDir);
    chkBackupData->setChecked(o.BackupData);
    chkDefaultAutoQuote->setChecked(o.DefaultAutoQuote);
    // Page "SQL実行"
    FillFontList(lstDiagramFontName, txtDiagramFontSample, o.DiagramFontName, o.DiagramFontSize);
    txtDiagramFontSize->SetValueInt(o.DiagramFontSize);
    FillFontList(lstGridFontName, txtGridFontSample, o.GridFontName, o.GridFontSize);
    txtGridFontSize->SetValueInt(o.GridFontSize);
    chkUsePartial->setChecked(o.UsePartial);
    txtSQLBuf->setText(QString::number(o.SQLBuf));
    // Page "データ"
    txtDefTopRecord->setText(QString::number(o.DefTopRecord));
    FillFontList(lstDataFontName, txtDataFontSample, o.DataFontName, o.DataFontSize);
    txtDataFontSize->SetValueInt(o.DataFontSize);
    SetChecked(rdoDataShowMode, o.DataShowMode);
    txtDataColWidthH->setText(QString::number(o.DataColWidthH));
    txtDataColWidthV->setText(QString::number(o.DataColWidthV));
    chkShowWhereGrid->setChecked(o.ShowWhereGrid);
    chkWhereAutoQuote->setChecked(o.WhereAutoQuote);
    chkUpdateMode->setChecked(o.UpdateMode);
    cmbDateFormat->setEditText(o.DateFormat);
    cmbTimeFormat->setEditText(o.TimeDelphi);
    chkAddStripe->setChecked(o.AddStripe);
    // Page "整形出力"
    {
        // Signals are blocked while the stored indent is put in. Otherwise the change handler
        // could format the preview while the option groups below still show their earlier state.
        const QSignalBlocker block(txtIndent);
        txtIndent->setText(QString::number(f.Indent));
    }
    // Brings the remembered value in line with the box, since the handler that normally does so
    // was blocked. txtIndentChange compares against it to find real changes.
    PreIndent = int(txtIndent->ValueInt());
    SetChecked(rdoItemReturn, f.ItemReturn);
    SetChecked(rdoReserveTran, f.ReserveTrans);
    SetChecked(rdoItemTran, f.ItemTrans);
    SetChecked(rdoCommaPos, f.CommaPos);
    SetChecked(rdoAndPos, f.AndPos);
    SetChecked(rdoReservePos, f.ReservePos);
    // Page "キー操作"
    LoadShortCuts();
    // Page "外部出力"
    txtExcelDir->setText(o.ExcelDir);
    SetChecked(rdoExcel, o.ExcelMode);
    chkExcelDialog->setChecked(o.ExcelDialog);
    txtFormSQL->setText(o.ExcelForm);
    // The option counts rows from 0 and the box from 1: a stored 0 is shown as 1, and
    // ApplyControls subtracts the 1 again.
    txtSQLTop->setText(QString::number(o.ExcelTop + 1));
    // The stored column is limited to 0 to 255, so a damaged value such as 300 selects index 255.
    cmbSQLLeft->setCurrentIndex(qBound(0, o.ExcelLeft, 255));
    txtFormMatrix->setText(o.ExcelFormMatrix);
    txtMatrixRow->setText(QString::number(o.ExcelMatrixRow));
    txtMatrixCol->setText(QString::number(o.ExcelMatrixCol));
    chkExcelRefresh->setChecked(o.ExcelRefresh);
    SetChecked(rdoExcelTitle, int(o.ExcelTitle));
    SetChecked(rdoPasteColumn, o.PasteColumn);
    chkPasteDialog->setChecked(o.PasteDialog);
    SetChecked(rdoPasteTitle, int(o.PasteTitle));
    txtFileDir->setText(o.FileDir);
    cmbEncoding->setCurrentIndex(qBound(0, o.Encoding, 4));
    // Page "詳細設定"
    txtCrossLevel->setText(QString::number(o.CrossLevel));
    txtTempDir->setText(o.TempDir);
    txtDataGenCommit->setText(QString::number(o.DataGenCommit));
    chkUseUpperName->setChecked(o.UseLowerName);
    chkCodeAssist->setChecked(o.CodeAssist);
    chkUpdateToCommit->setChecked(o.UpdateToCommit);

    // The enabled states follow the loaded values.
    chkFindClick();
    chkBeforeSourceClick();
    chkAfterSourceClick();
    // The positions of comma and AND can be chosen only while button 0 of rdoItemReturn is
    // checked. FormatChange applies the same rule after each change.
    const bool perLine = Checked(rdoItemReturn) == 0;
    grpCommaPos->setEnabled(perLine);
    grpAndPos->setEnabled(perLine);
}

// Builds the tree anew from the hot keys the actions have at this moment. Edits afterwards stay in
// the tree as text until ApplyControls puts them onto the actions, so Cancel has nothing to undo
// here. Without a main form just the category nodes appear.
void TfrmOption::LoadShortCuts()
{
    TkdMainForm *host = TkdMainForm::Instance();
    lstShortCut->setUpdatesEnabled(false);
    lstShortCut->clear();
    for (const TCategory &cat : ShortCutCategories()) {
        TkdTreeNode *parent = lstShortCut->AddNode(nullptr, QString::fromUtf8(cat.Caption));
        for (const char *name : cat.Actions) {
            QAction *action = host ? host->FindAction(QLatin1String(name)) : nullptr;
            if (!action)
                continue;
            TkdTreeNode *node = lstShortCut->AddNode(parent, PlainCaption(action->text()));
            // ActionOfNode reads this value back as a QObject pointer, so it must be stored under
            // exactly that type.
            node->SetData(QVariant::fromValue<QObject *>(action));
            // The key is kept as text in the form ShortCutToText gives; the check for duplicates
            // compares these texts, so new keys must go through the same function.
            node->SetSubItems({ShortCutToText(action->shortcut())});
        }
    }
    lstShortCut->expandAll();
    lstShortCut->setUpdatesEnabled(true);
}

// Finds an entry by the object name of its action, not by the caption shown. Returns null if the
// action has no entry in the list.
TkdTreeNode *TfrmOption::ShortCutNode(const QString &actionName) const
{
    for (TkdTreeNode *node : ActionNodes(lstShortCut))
        if (ActionOfNode(node)->objectName() == actionName)
            return node;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TfrmOption::chkFindClick()
{
    chkFindAuto->setEnabled(chkFind->isChecked());
}

void TfrmOption::chkBeforeSourceClick()
{
    // Disabling does not clear the dependent controls. ApplyControls stores their values whether
    // they are enabled or not, so they are there again when the option is switched back on.
    const bool on = chkBeforeSource->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{chkBeforeSrcDialog, chkBeforeSrcRenum, chkBeforeSrcHead,
                                                       lblBeforeSource, txtBeforeSource, btnBeforeSource})
        w->setEnabled(on);
}

void TfrmOption::chkAfterSourceClick()
{
    const bool on = chkAfterSource->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{chkAfterSrcDialog, chkAfterSrcRenum, chkAfterSrcHead,
                                                       lblAfterSource, txtAfterSource, btnAfterSource})
        w->setEnabled(on);
}

TFormatOption TfrmOption::FormatFromControls() const
{
    // Starts from a copy of the global layout, so fields without a control on the page keep their
    // values. The global object itself is not changed; ApplyControls assigns the result to it.
    TFormatOption layout = TFormatOption::Global();
    layout.Indent = int(txtIndent->ValueInt());
    layout.ItemReturn = Checked(rdoItemReturn);
    layout.ReservePos = Checked(rdoReservePos);
    layout.CommaPos = Checked(rdoCommaPos);
    layout.AndPos = Checked(rdoAndPos);
    layout.ReserveTrans = Checked(rdoReserveTran);
    layout.ItemTrans = Checked(rdoItemTran);
    return layout;
}

void TfrmOption::FormatChange()
{
    // The preview formats with the settings of the page; the options themselves are left as
    // they are, also when formatting fails.
    txtFormat->setText(QString());
    // The preview was emptied just before, so if formatting throws, it stays empty and does not
    // show a text that no longer matches the settings.
    txtFormat->setText(OptionPreviewText(SampleSQL, FormatFromControls()));
    const bool perLine = Checked(rdoItemReturn) == 0;
    grpCommaPos->setEnabled(perLine);
    grpAndPos->setEnabled(perLine);
}

void TfrmOption::txtIndentChange()
{
    const QString text = txtIndent->text();
    // Points are taken out of the text, since the indent is a whole number: "1.2" becomes "12".
    // The nested call made by setText does the comparison and the preview, which is why this call
    // ends straight after it.
    if (text.contains(QLatin1Char('.'))) {
        QString cleaned = text;
        cleaned.remove(QLatin1Char('.'));
        txtIndent->setText(cleaned); // re-enters this handler
        return;
    }
    const int value = int(txtIndent->ValueInt());
    // An edit that leaves the number the same does not format the preview again. PreIndent is
    // updated first, so a further call with the same value stops here.
    if (value != PreIndent) {
        PreIndent = value;
        FormatChange();
    }
}

// Carries the size from the box to the sample when the box is left. An emptied box gets back the
// size the sample has now, and a text that is no number counts as 10. A "0" shows the sample at 1
// pt but stays in the box, where CheckControls rejects it.
void TfrmOption::FontSizeExit(TkdNumEdit *sizeBox, QPlainTextEdit *sample)
{
    QFont font = sample->font();
    if (sizeBox->text().trimmed().isEmpty()) {
        sizeBox->setText(QString::number(font.pointSize()));
        return;
    }
    font.setPointSize(qMax(1, TextToInt(sizeBox->text(), 10)));
    sample->setFont(font);
}

bool TfrmOption::eventFilter(QObject *watched, QEvent *e)
{
    // Leaving a size box is only observed: the event still goes on to the base class, so the
    // control handles its loss of focus as usual.
    if (e->type() == QEvent::FocusOut) {
        if (watched == txtDiagramFontSize)
            FontSizeExit(txtDiagramFontSize, txtDiagramFontSample);
        else if (watched == txtGridFontSize)
            FontSizeExit(txtGridFontSize, txtGridFontSample);
        else if (watched->isWidgetType() && FDataSizeExits.contains(static_cast<QWidget *>(watched)))
            FontSizeExit(txtDataFontSize, txtDataFontSample);
    }
    if (lstShortCut && watched == lstShortCut) {
        if (e->type() == QEvent::KeyPress) {
            // Keys that can be assigned are taken whole: no incremental search moves the
            // selection to another entry between the press and the release.
            auto *k = static_cast<QKeyEvent *>(e);
            // A key that passes this test is swallowed on the press and acted on when it is
            // released. Other keys reach the list as normal presses.
            if (HotKeyVirtualKey(k->key()) != 0 || (k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F24))
                return true;
        } else if (e->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(e);
            // A key held down produces repeated releases on some platforms; just the real one
            // assigns, so a conflict is not reported again and again.
            if (!k->isAutoRepeat())
                lstShortCutKeyUp(k->key(), k->modifiers());
            // Releases are taken whole, even those that lstShortCutKeyUp ignores.
            return true;
        }
    }
    return TkdForm::eventFilter(watched, e);
}

// Sets or clears the hot key of the selected entry, but only as text in the list; the action keeps
// its old key until ApplyControls runs. Each early return leaves the entry unchanged.
void TfrmOption::lstShortCutKeyUp(int qtKey, Qt::KeyboardModifiers modifiers)
{
    try {
        auto *node = dynamic_cast<TkdTreeNode *>(lstShortCut->currentItem());
        // Category nodes carry no action and cannot take a key. A current item that is not
        // selected is also passed over, so no key goes to an entry that is not highlighted.
        if (!node || !node->isSelected() || !ActionOfNode(node))
            return;
        const THotKeyResult r = HotKeyFor(qtKey, modifiers);
        if (r.Action == THotKeyAction::Ignore)
            return;
        // Stays empty when the result is neither Ignore nor Assign; the entry is then written with
        // an empty text, which removes its key.
        QString text;
        if (r.Action == THotKeyAction::Assign) {
            text = ShortCutToText(r.Shortcut);
            // A combination without a text form could not be shown or read back later, so it is
            // not accepted.
            if (text.isEmpty())
                return;
            // Only the entries of this list are compared, not other shortcuts of the program. The
            // entry itself is left out, so pressing the key it already has is no conflict.
            for (TkdTreeNode *other : ActionNodes(lstShortCut))
                if (other != node && FirstSubItem(other) == text) {
                    ShowMessageBoxFmt(QStringLiteral("同じ%sが既に存在しています。"), {QStringLiteral("ショートカット")},
                                      MB_OK | MB_ICONWARNING);
                    return;
                }
        }
        node->SetSubItems({text});
        // The new sub item is painted by an explicit repaint request for the visible area.
        lstShortCut->viewport()->update();
    } catch (...) {
        // A failure here leaves the entry as it was.
    }
}

// ---------------------------------------------------------------------------------------------
// OK, Cancel, Help

bool TfrmOption::CheckControls()
{
    // One rule of the OK check: whether it is broken, the page and box to lead the user to, and
    // the message as UTF-8 text.
    struct TCheck {
        bool Failed;
        QWidget *Page;
        TkdNumEdit *Box;
        const char *Message;
    };
    // Both limits are allowed values: with 1 and 65535, the entries 1 and 65535 pass while 0 and
    // 65536 fail.
    const auto outside = [](TkdNumEdit *box, qint64 low, qint64 high) {
        const qint64 v = box->ValueInt();
        return v < low || v > high;
    };
    // All conditions are worked out when the array is built; its order then decides which message
    // comes first if several boxes are wrong.
    const TCheck checks[] = {
        {txtDataFontSize->ValueInt() == 0, tabQuery, txtDataFontSize, "サイズ(pt)は1以上の整数で入力して下さい。"},
        {txtDiagramFontSize->ValueInt() == 0, tabSQL, txtDiagramFontSize,
         "ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {txtGridFontSize->ValueInt() == 0, tabSQL, txtGridFontSize, "グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {txtDefTopRecord->ValueInt() <= 0, tabQuery, txtDefTopRecord,
         "件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"},
        {outside(txtSQLTop, 1, 65535), tabOutput, txtSQLTop, "開始行は1から65535までの整数で入力して下さい。"},
        {outside(txtMatrixRow, 1, 65535), tabOutput, txtMatrixRow, "頁行数は1から65535までの整数で入力して下さい。"},
        {outside(txtMatrixCol, 1, 255), tabOutput, txtMatrixCol, "桁数は1から255までの整数で入力して下さい。"},
    };
    // Stops at the first broken rule, so the user sees one message per press of OK and the later
    // ones after correcting it.
    for (const TCheck &c : checks) {
        if (!c.Failed)
            continue;
        // The page is brought to the front before the message, so the user can see the box in
        // question, and before setFocus, because a box on a hidden page cannot take the focus.
        pagOption->setCurrentWidget(c.Page);
        ShowMessageBox(QString::fromUtf8(c.Message), MB_OK | MB_ICONWARNING);
        c.Box->setFocus();
        return false;
    }
    return true;
}

// If a check fails, no result is set: the loop of ShowModal goes on and the dialog stays open with
// its entries.
void TfrmOption::btnOkClick()
{
    if (CheckControls())
        SetModalResult(1);
}

void TfrmOption::btnCancelClick()
{
    SetModalResult(2);
}

void TfrmOption::btnHelpClick()
{
    ShowHelpContext(50100);
}

// ---------------------------------------------------------------------------------------------
// Applying

void TfrmOption::ApplyControls()
{
    // Runs after the dialog was accepted, so it relies on the ranges CheckControls has tested.
    // Fields are stored first, because the later steps, such as ApplyToConnectionWindows, read
    // them from the global options.
    TkdOption &o = TkdOption::Global();
    TFormatOption &f = TFormatOption::Global();
    // 1. Every field from its control; whether the tree order changed is kept for the windows.
    const int newSort = Checked(rdoSort);
    // Must be found out before the next line overwrites the old order; afterwards the two values
    // would be equal.
    const bool orderChanged = o.TreeSort != newSort;
    o.TreeSort = newSort;
    o.TreeData = chkData->isChecked();
    o.RowSelect = chkRowSelect->isChecked();
    o.DelErr = chkDelErr->isChecked();
    o.Find = chkFind->isChecked();
    o.FindAuto = chkFindAuto->isChecked();
    o.ShowTable = btnTable->isChecked();
    o.ShowIndex = btnIndex->isChecked();
    o.ShowView = btnView->isChecked();
    o.ShowFunc = btnFunc->isChecked();
    o.ShowType = btnType->isChecked();
    o.ShowTrigger = btnTrigger->isChecked();
    o.ShowSeq = btnSeq->isChecked();
    o.ShowConst = btnConst->isChecked();
    o.ShowRule = btnRule->isChecked();
    o.Progress = chkProgress->isChecked();
    o.UserFirst = chkUserFirst->isChecked();
    // A combo box without a selection has the index -1; it is stored as 0, the first entry. The
    // column and the encoding below are treated the same way.
    o.OpenMode = static_cast<TOpenMode>(qMax(0, cmbOpenMode->currentIndex()));
    o.ShowDDL = chkShowDDL->isChecked();
    o.ShowStorageSource = chkShowStorageSource->isChecked();
    o.ShowColumnSource = chkShowColumnSource->isChecked();
    o.CloseDDL = chkCloseDDL->isChecked();
    o.SaveBeforeSrc = chkBeforeSource->isChecked();
    o.SaveBeforeSrcDialog = chkBeforeSrcDialog->isChecked();
    o.SaveBeforeSrcRenum = chkBeforeSrcRenum->isChecked();
    o.SaveBeforeSrcHead = chkBeforeSrcHead->isChecked();
    o.SaveAfterSrc = chkAfterSource->isChecked();
    o.SaveAfterSrcDialog = chkAfterSrcDialog->isChecked();
    o.SaveAfterSrcRenum = chkAfterSrcRenum->isChecked();
    o.SaveAfterSrcHead = chkAfterSrcHead->isChecked();
    o.BackupData = chkBackupData->isChecked();
    o.DefaultAutoQuote = chkDefaultAutoQuote->isChecked();
    o.UsePartial = chkUsePartial->isChecked();
    o.SQLBuf = int(txtSQLBuf->ValueInt());
    o.DefTopRecord = int(txtDefTopRecord->ValueInt());
    o.DataShowMode = Checked(rdoDataShowMode);
    o.DataColWidthH = int(txtDataColWidthH->ValueInt());
    o.DataColWidthV = int(txtDataColWidthV->ValueInt());
    o.ShowWhereGrid = chkShowWhereGrid->isChecked();
    o.WhereAutoQuote = chkWhereAutoQuote->isChecked();
    o.UpdateMode = chkUpdateMode->isChecked();
    o.DateFormat = cmbDateFormat->Text();
    o.TimeDelphi = cmbTimeFormat->Text();
    o.AddStripe = chkAddStripe->isChecked();
    // Assigns a complete layout that was itself copied from f, so layout fields without a control
    // come through unchanged.
    f = FormatFromControls();
    o.ExcelMode = Checked(rdoExcel);
    o.ExcelDialog = chkExcelDialog->isChecked();
    o.ExcelForm = txtFormSQL->text();
    o.ExcelLeft = qMax(0, cmbSQLLeft->currentIndex());
    o.ExcelFormMatrix = txtFormMatrix->text();
    o.ExcelMatrixRow = int(txtMatrixRow->ValueInt());
    o.ExcelMatrixCol = int(txtMatrixCol->ValueInt());
    o.ExcelRefresh = chkExcelRefresh->isChecked();
    // The ids of the buttons in this group are the numeric values of TTitleMode; LoadControls
    // relies on the same match in the other direction.
    o.ExcelTitle = static_cast<TTitleMode>(Checked(rdoExcelTitle));
    o.PasteColumn = Checked(rdoPasteColumn);
    o.PasteDialog = chkPasteDialog->isChecked();
    o.PasteTitle = static_cast<TTitleMode>(Checked(rdoPasteTitle));
    o.Encoding = qMax(0, cmbEncoding->currentIndex());
    o.CrossLevel = int(txtCrossLevel->ValueInt());
    o.DataGenCommit = int(txtDataGenCommit->ValueInt());
    o.UseLowerName = chkUseUpperName->isChecked();
    o.CodeAssist = chkCodeAssist->isChecked();
    o.UpdateToCommit = chkUpdateToCommit->isChecked();

    // 2. Folder boxes end with the separator; an emptied box takes the option's default.
    const std::tuple<TkdStrEdit *, QString *, const char *> folders[] = {
        {txtBeforeSource, &o.SaveBeforeSrcDir, "SaveBeforeSrcDir"},
        {txtAfterSource, &o.SaveAfterSrcDir, "SaveAfterSrcDir"},
        {txtFileDir, &o.FileDir, "FileDir"},
        {txtExcelDir, &o.ExcelDir, "ExcelDir"},
        {txtTempDir, &o.TempDir, "TempDir"},
    };
    // Each row ties a box to its field and to the value name under which FolderDefault finds the
    // default; that name must match the option table, or an emptied box has no default to take.
    // The adjusted text goes back into the box as well.
    for (const auto &[box, field, value] : folders) {
        const QString text = NormalizeFolderText(box->text(), FolderDefault(value));
        box->setText(text);
        *field = text;
    }

    // 3. Fonts: a name only when its list has a selected entry; sizes from the boxes.
    const std::tuple<QListWidget *, QString *, TkdNumEdit *, int *> fonts[] = {
        {lstDataFontName, &o.DataFontName, txtDataFontSize, &o.DataFontSize},
        {lstDiagramFontName, &o.DiagramFontName, txtDiagramFontSize, &o.DiagramFontSize},
        {lstGridFontName, &o.GridFontName, txtGridFontSize, &o.GridFontSize},
    };
    for (const auto &[list, name, sizeBox, size] : fonts) {
        const QList<QListWidgetItem *> selected = list->selectedItems();
        // No selection means that the stored font was not offered by the list and the user chose
        // no other. The name is kept then, while the size is still taken from its box.
        if (!selected.isEmpty())
            *name = selected.first()->text();
        *size = int(sizeBox->ValueInt());
    }

    // 4. Derived values.
    o.TimeOracle = TimeOracleFormat(o.TimeDelphi);
    // Back to counting from 0: the allowed entries 1 to 65535 are stored as 0 to 65534.
    o.ExcelTop = int(txtSQLTop->ValueInt()) - 1;

    // 5. Hot keys onto the actions, then onto every connection window.
    lstShortCut->setUpdatesEnabled(false);
    // Clearing a key in the list takes effect here too, since an entry with an empty text is also
    // passed to its action.
    for (TkdTreeNode *node : ActionNodes(lstShortCut))
        ActionOfNode(node)->setShortcut(TextToShortCut(FirstSubItem(node)));
    lstShortCut->setUpdatesEnabled(true);
    // Comes after the loop above, so that the actions already have their new keys when the
    // connection windows are told to set theirs.
    if (TkdMainForm *host = TkdMainForm::Instance())
        for (TkdConnForm *conn : host->Connections())
            conn->SetShortCut();

    // 6. Connection windows.
    ApplyToConnectionWindows(orderChanged);

    // 7. The program's date and time formats.
    ApplyDateTimeFormats(cmbDateFormat->Text(), cmbTimeFormat->Text());
}

// Carries the stored options to the windows already open. It reads the global options, not the
// controls, so the fields must have been stored before the call. Without a main form there is
// nothing to do.
void TfrmOption::ApplyToConnectionWindows(bool orderChanged)
{
    TkdMainForm *host = TkdMainForm::Instance();
    if (!host)
        return;
    const TkdOption &o = TkdOption::Global();
    const QList<QWidget *> children = host->ChildWindows();
    // Works on its own copy of the window list, from the last window to the first.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QWidget *window = *it;
        // Other child windows of the main form are passed over; the names looked up below belong
        // to connection windows.
        if (!dynamic_cast<TkdConnForm *>(window))
            continue;
        // The click rebuilds the whole tree, so it is done only when the order is really another
        // one and not after each OK.
        if (orderChanged) {
            // Pressing the tree-order button rebuilds the tree in that order.
            const QString name = o.TreeSort == 1 ? QStringLiteral("btnTree2") : QStringLiteral("btnTree1");
            // The controls are looked up by object name, through all levels below the window. If
            // one is missing, just its own step is left out.
            if (auto *button = window->findChild<QAbstractButton *>(name))
                button->click();
        }
        if (QWidget *find = window->findChild<QWidget *>(QStringLiteral("pnlFind")))
            find->setVisible(o.Find);
        if (auto *list = window->findChild<QAbstractItemView *>(QStringLiteral("lstObject")))
            list->setSelectionBehavior(o.RowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    }
}

// ---------------------------------------------------------------------------------------------
// Folder and file questions

void TfrmOption::PickFolder(TkdStrEdit *box, const QString &caption)
{
    std::optional<QString> chosen;
    // A hook answers in place of the dialog box. Its first argument is true for a folder and false
    // for a file, as in PickFormFile.
    if (PickHook()) {
        chosen = PickHook()(true, caption, box->text(), QString());
    } else {
        const QString dir = PromptOpenFile({this, caption, box->text(), QString(), true});
        if (!dir.isEmpty())
            chosen = dir;
    }
    // No answer and an empty answer are treated alike: the box keeps its text, so a cancelled
    // question cannot empty it.
    if (chosen && !chosen->isEmpty())
        box->setText(*chosen);
}

void TfrmOption::PickFormFile(TkdStrEdit *box)
{
    QString text = box->text();
    // One separator at the end is removed, so the question starts with a path that does not end
    // like a folder: "C:\forms\" becomes "C:\forms". The box is changed at once and stays so even
    // if no file is chosen.
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\'))) {
        text.chop(1);
        box->setText(text);
    }
    // The filter is a chain of label and pattern pairs separated by "|"; the pair for all files
    // comes last, after the Excel ones.
    const QString filter = ExcelFileFilter() + QStringLiteral("|すべてのファイル(*.*)|*.*");
    std::optional<QString> chosen;
    // The hook gets the shortened text and the same filter that the real prompt would use.
    if (PickHook()) {
        chosen = PickHook()(false, QString(), text, filter);
    } else {
        const QString file = PromptOpenFile({this, QString(), text, filter});
        if (!file.isEmpty())
            chosen = file;
    }
    if (chosen && !chosen->isEmpty())
        box->setText(*chosen);
}

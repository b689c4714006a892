// The options dialog on the real main window: the rules of hot keys and folder boxes, the
// defaults of a fresh installation, the formatting preview, the OK checks and their order,
// applying the controls, the hot-key list, help, and the workbook extension at start-up.
#include "app/fmain.h"
#include "app/foption.h"
#include "app/option_run.h"
#include "controls/kdcomctrls.h"
#include "controls/kdhhelp.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdshortcut.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "main/program_windows.h"
#include "support/qstring_printer.h"
#include "support/test_child.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Lets everything pending finish. The first pass runs posted events, which may themselves schedule
// deletions. Qt does not promise to deliver deferred deletes from a plain processEvents() call, so
// they are sent explicitly. The last pass handles whatever the deletions posted.
void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Provides the main window and two ways to the dialog. Make() comes first, since both ways need
// Main. RunCommand() then goes through the real command and its modal loop, while Dialog() shows
// the form without a loop, so that a test can drive it step by step and read it between the steps.
// Message boxes and help pages go to hooks that record them, so no test waits for a person.
class OptionDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders fixed at start-up, which the folder defaults are joined to.
        InitializeSharedUnit();
        // The expected folder defaults are built from these two paths. An empty or relative one
        // would make the later comparisons meaningless, so the set-up stops here.
        ASSERT_TRUE(AppDataFolder().startsWith(QLatin1Char('/')));
        ASSERT_TRUE(DocumentFolder().startsWith(QLatin1Char('/')));
        // Every box is answered with IDOK and recorded. The mask 0xF0 keeps the icon bits of the
        // flags and drops the button choice in the low four bits, so that an entry can be compared
        // directly with MB_ICONWARNING.
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            Icons << (r.flags & 0xF0);
            return IDOK;
        });
        RegisterProgramWindows();
        // The logon answers true without looking at its values, so no test here depends on a
        // database server.
        SetLogonProc([](const TLogonValues &, bool) { return true; });
        THTMLHelp::SetOpenHook([this](const QUrl &url) {
            Opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        // The dialog was built on Main and is held by a smart pointer of the fixture, so it has to
        // go while Main still exists.
        Form.reset();
        if (Main) {
            // The close steps are emptied before the deletion because a test may have put the
            // default ones back. Main is not set to null afterwards; GoogleTest makes a new
            // fixture object for each test.
            Main->SetCloseSteps({});
            delete Main;
        }
        // Deferred deletions run here, while the hooks and the registered windows are still in
        // place for any code that the deletions reach.
        Flush();
        // This hook and the message box hook capture the fixture's `this`. Both have to be
        // replaced before the fixture is destroyed, or a later call would use a dead object.
        THTMLHelp::SetOpenHook({});
        UnregisterProgramWindows();
        kdopeners::Clear();
        SetMessageBoxHook(FOldHook);
        ResetAllOptions();
    }
    // The main window with the options of a fresh installation.
    TfrmMain *Make()
    {
        Main = new TfrmMain(QStringList());
        Main->SetCloseSteps({});
        // The reset follows the construction, so that the option values a test starts from are the
        // defaults, whatever was set while the window was being built. A test about stored
        // settings has to build TfrmMain itself for its restart, as this step would hide what was
        // loaded.
        ResetAllOptions();
        Main->show();
        // The focus checks and the keys sent by the tests need an active window; setting focus in
        // an inactive one does not give hasFocus().
        QApplication::setActiveWindow(Main);
        Flush();
        return Main;
    }
    // The dialog as the command opens it, shown but not run modally.
    TfrmOption *Dialog()
    {
        // A second call replaces the first dialog. Prepare() runs before show(), and since no
        // modal loop is started, a click on OK just sets ModalResult() and the test goes on with
        // the same form.
        Form = std::make_unique<TfrmOption>(Main);
        Form->Prepare();
        Form->show();
        QApplication::setActiveWindow(Form.get());
        Flush();
        return Form.get();
    }
    // Runs the main window's command; `act` works on the open dialog (Cancel ends it unless
    // `act` did).
    void RunCommand(const std::function<void(TfrmOption *)> &act)
    {
        // The last argument is false, so a dialog left open is cancelled. A test that wants its
        // changes applied must click OK inside `act`. This also ends the modal loop when an ASSERT
        // inside `act` returns early, so a failed check does not leave the test hanging.
        EXPECT_TRUE(RunOptionsCommand(Main, act, false));
        Flush();
    }
    static void Select(TfrmOption *d, const QString &actionName)
    {
        // ASSERT_NE returns from this helper alone, not from the calling test. The node is made
        // both current and selected, the state a click would leave, before a key is sent to the
        // list.
        TkdTreeNode *node = d->ShortCutNode(actionName);
        ASSERT_NE(node, nullptr) << actionName.toStdString();
        d->lstShortCut->setCurrentItem(node);
        node->setSelected(true);
    }
    static QString Shown(TfrmOption *d, const QString &actionName)
    {
        TkdTreeNode *node = d->ShortCutNode(actionName);
        return node && !node->SubItems().isEmpty() ? node->SubItems().first() : QStringLiteral("<none>");
    }

    TfrmMain *Main = nullptr;
    std::unique_ptr<TfrmOption> Form;
    // Boxes and Icons grow together, one entry for each message box. Tests that compare the whole
    // list clear it first, while others compare its size before and after.
    QStringList Boxes;
    QList<int> Icons;
    QStringList Opened;

private:
    MessageBoxHook FOldHook;
};

} // namespace

// Checks the rule that turns a key press into an action on the hot-key list, without a window.
// Clear empties the entry, Ignore leaves it alone, and Assign carries a shortcut. Letters and
// digits need a modifier, so A is ignored and Shift+A is assigned, while Del and F1 to F10 may
// stand alone.
TEST(OptionRules, HotKeysFollowTheKeyNumberRules)
{
    struct Case {
        int Key;
        Qt::KeyboardModifiers Mods;
        THotKeyAction Action;
        const char *Text; // the shortcut's stored text for Assign
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, THotKeyAction::Clear, ""},
        {Qt::Key_Space, Qt::ControlModifier, THotKeyAction::Clear, ""},
        {Qt::Key_A, Qt::NoModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_7, Qt::NoModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_A, Qt::ShiftModifier, THotKeyAction::Assign, "Shift+A"},
        {Qt::Key_S, Qt::ControlModifier, THotKeyAction::Assign, "Ctrl+S"},
        {Qt::Key_7, Qt::AltModifier, THotKeyAction::Assign, "Alt+7"},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, THotKeyAction::Assign, "Shift+Ctrl+Alt+Z"},
        // The Meta key is not one of the three states.
        {Qt::Key_Z, Qt::ControlModifier | Qt::MetaModifier, THotKeyAction::Assign, "Ctrl+Z"},
        {Qt::Key_Delete, Qt::NoModifier, THotKeyAction::Assign, "Del"},
        {Qt::Key_F1, Qt::NoModifier, THotKeyAction::Assign, "F1"},
        {Qt::Key_F10, Qt::ShiftModifier, THotKeyAction::Assign, "Shift+F10"},
        {Qt::Key_F11, Qt::NoModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_F12, Qt::ControlModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_Left, Qt::ControlModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_Return, Qt::NoModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_Escape, Qt::NoModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_Shift, Qt::ShiftModifier, THotKeyAction::Ignore, ""},
        // Symbol keys: 186 to 190 and 192 to 221 are taken, 191 ("/") and 222 ("^") are not;
        // a symbol typed with Shift names the key it is typed on.
        {Qt::Key_Minus, Qt::ControlModifier, THotKeyAction::Assign, "Ctrl+-"},
        {Qt::Key_Minus, Qt::NoModifier, THotKeyAction::Assign, "-"},
        {Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, THotKeyAction::Assign, "Shift+Ctrl+-"},
        {Qt::Key_Exclam, Qt::ShiftModifier, THotKeyAction::Assign, "Shift+1"},
        {Qt::Key_At, Qt::ControlModifier, THotKeyAction::Assign, "Ctrl+@"},
        {Qt::Key_BracketRight, Qt::ControlModifier, THotKeyAction::Assign, "Ctrl+]"},
        {Qt::Key_Slash, Qt::ControlModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_Question, Qt::ShiftModifier, THotKeyAction::Ignore, ""},
        {Qt::Key_AsciiCircum, Qt::ControlModifier, THotKeyAction::Ignore, ""},
    };
    for (const Case &c : cases) {
        const THotKeyResult r = HotKeyFor(c.Key, c.Mods);
        // The enum values are compared as int so that a failure prints numbers; the key's own name
        // is added as the message. The shortcut is looked at for Assign alone, as the other two
        // results have none to store.
        EXPECT_EQ(int(r.Action), int(c.Action)) << QKeySequence(c.Key).toString().toStdString();
        if (c.Action == THotKeyAction::Assign) {
            EXPECT_EQ(ShortCutToText(r.Shortcut), QLatin1String(c.Text));
            // What is shown is what the action gets back on OK.
            EXPECT_EQ(TextToShortCut(ShortCutToText(r.Shortcut)), r.Shortcut) << c.Text;
        }
    }
}

// The order of the folder rule matters: trim first, then fall back to the default if nothing is
// left, then add a separator if none is there. "/data/out/ " is trimmed to "/data/out/" and stays
// so. Adding the separator before trimming would give "/data/out/ /". For the same reason "   "
// becomes "/default/" and not "/".
TEST(OptionRules, FolderBoxesAndTheSampleStatement)
{
    struct Case {
        const char *Text;
        const char *Stored;
    };
    const Case cases[] = {
        {"/data/out", "/data/out/"},
        {"/data/out/", "/data/out/"},
        {"  /data/out  ", "/data/out/"},
        // A blank after the closing separator is trimmed, not doubled.
        {"/data/out/ ", "/data/out/"},
        // An emptied box is the option's default, never the root folder.
        {"", "/default/"},
        {"   ", "/default/"},
        {"/", "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalizeFolderText(QString::fromUtf8(c.Text), QStringLiteral("/default/")), QLatin1String(c.Stored))
            << c.Text;

    // The statement carries a CR LF pair after its comment, so code that splits the formatted
    // preview into lines should accept both line endings. The preview checks further down compare
    // against a fresh formatting of this same text.
    EXPECT_TRUE(OptionSampleSQL().startsWith(QStringLiteral("/* 表示サンプル */\r\nBEGIN SELECT S01.COL01")));
    EXPECT_TRUE(OptionSampleSQL().endsWith(QStringLiteral("ORDER BY COL1, COL2 DESC; END;")));
}

// The stored text is compared without regard to case or surrounding blanks: " .Xls " counts as
// .XLS and gives .XLSX. An empty value, as when nothing has been stored, gives .XLSX as well.
TEST(OptionRules, StoredWorkbookExtensionIsAlwaysOneTheProgramWrites)
{
    struct Case {
        const char *Stored;
        const char *Used;
    };
    const Case cases[] = {{"", ".XLSX"}, {".XLS", ".XLSX"}, {".xls", ".XLSX"}, {" .Xls ", ".XLSX"}, {".XLSX", ".XLSX"},
                          {".xlsx", ".XLSX"}};
    for (const Case &c : cases)
        EXPECT_EQ(WorkbookExtension(QLatin1String(c.Stored)), QLatin1String(c.Used)) << c.Stored;
}

TEST_F(OptionDialogTest, TheCommandOpensAModalDialogWithTheDefaultsOfAFreshInstallation)
{
    Make();
    // A copy, not a reference. A reference to the global object would change along with it, and
    // the comparison after Cancel would prove nothing.
    const TkdOption before = TkdOption::Global();
    RunCommand([this](TfrmOption *d) {
        EXPECT_TRUE(d->isModal());
        EXPECT_TRUE(d->isWindow());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("オプション"));
        // The same number names the page that the help test expects to be opened, 50100.html, so
        // changing it here means changing it there.
        EXPECT_EQ(d->property("HelpContext").toInt(), 50100);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(d->windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_EQ(d->pagOption->currentWidget(), d->tabObjectList);
        EXPECT_EQ(d->focusWidget(), d->btnOk);
        EXPECT_TRUE(d->btnOk->isDefault()); // Enter does what OK does
        // Lower bounds only, because the layout may make the dialog larger to fit its pages and
        // fonts.
        EXPECT_GE(d->width(), 534);
        EXPECT_GE(d->height(), 500);
        const QStringList pages{QStringLiteral("オブジェクトリスト"), QStringLiteral("定義情報"), QStringLiteral("SQL実行"),
                                QStringLiteral("データ"), QStringLiteral("整形出力"), QStringLiteral("キー操作"),
                                QStringLiteral("外部出力"), QStringLiteral("詳細設定")};
        // An ASSERT, since the loop below reads the expected names by index. With a differing
        // count, a tab could be compared with a name that does not exist.
        ASSERT_EQ(d->pagOption->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(d->pagOption->tabText(i), pages.at(i));

        struct Box {
            TkdCheckBox *Check;
            bool On;
        };
        const Box boxes[] = {
            {d->chkData, false},          {d->chkRowSelect, false},       {d->chkDelErr, false},
            {d->chkFind, true},           {d->chkFindAuto, true},         {d->chkProgress, true},
            {d->chkUserFirst, false},     {d->chkShowDDL, false},         {d->chkShowStorageSource, true},
            {d->chkShowColumnSource, true}, {d->chkCloseDDL, true},       {d->chkBeforeSource, false},
            {d->chkAfterSource, false},   {d->chkBackupData, true},       {d->chkDefaultAutoQuote, false},
            {d->chkUsePartial, true},     {d->chkShowWhereGrid, true},    {d->chkWhereAutoQuote, true},
            {d->chkUpdateMode, true},     {d->chkAddStripe, true},        {d->chkExcelDialog, false},
            {d->chkExcelRefresh, false},  {d->chkPasteDialog, false},     {d->chkUseUpperName, true},
            {d->chkCodeAssist, true},     {d->chkUpdateToCommit, true},
        };
        // The object name is printed with a failure, as the table holds pointers and the loop
        // would not otherwise tell which box was wrong.
        for (const Box &b : boxes)
            EXPECT_EQ(b.Check->isChecked(), b.On) << b.Check->objectName().toStdString();
        for (QToolButton *b : {d->btnTable, d->btnIndex, d->btnView, d->btnFunc, d->btnType, d->btnTrigger, d->btnSeq,
                               d->btnConst, d->btnRule}) {
            EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
            EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        }
        struct Number {
            TkdNumEdit *Box;
            const char *Text;
        };
        // These are the texts shown, which are not always the stored numbers. The start row shows
        // 1 for a stored 0, as the test of OK confirms with 5 and 4.
        const Number numbers[] = {{d->txtDiagramFontSize, "9"}, {d->txtGridFontSize, "9"}, {d->txtSQLBuf, "32"},
                                  {d->txtDefTopRecord, "1000"}, {d->txtDataFontSize, "10"}, {d->txtDataColWidthH, "20"},
                                  {d->txtDataColWidthV, "30"},  {d->txtIndent, "4"},      {d->txtSQLTop, "1"},
                                  {d->txtMatrixRow, "60"},      {d->txtMatrixCol, "30"},  {d->txtCrossLevel, "3"},
                                  {d->txtDataGenCommit, "50"}};
        for (const Number &n : numbers)
            EXPECT_EQ(n.Box->text(), QLatin1String(n.Text)) << n.Box->objectName().toStdString();
        struct Radio {
            QButtonGroup *Group;
            int Id;
        };
        // The ids are the positions of the buttons in their groups. They match the stored option
        // values, as in rdoSort, where id 1 is stored as TreeSort 1.
        const Radio radios[] = {{d->rdoSort, 0},        {d->rdoDataShowMode, 0}, {d->rdoItemReturn, 0},
                                {d->rdoReserveTran, 0}, {d->rdoItemTran, 2},     {d->rdoCommaPos, 0},
                                {d->rdoAndPos, 0},      {d->rdoReservePos, 0},   {d->rdoExcel, 0},
                                {d->rdoExcelTitle, 0},  {d->rdoPasteColumn, 0},  {d->rdoPasteTitle, 0}};
        for (const Radio &r : radios)
            EXPECT_EQ(r.Group->checkedId(), r.Id) << r.Group->objectName().toStdString();
        EXPECT_EQ(d->cmbOpenMode->currentText(), QStringLiteral("定義情報"));
        EXPECT_FALSE(d->cmbOpenMode->isEditable());
        EXPECT_EQ(d->cmbDateFormat->Text(), QStringLiteral("yyyy/MM/dd"));
        EXPECT_TRUE(d->cmbDateFormat->isEditable());
        EXPECT_EQ(d->cmbDateFormat->count(), 6);
        EXPECT_EQ(d->cmbTimeFormat->Text(), QStringLiteral("HH:mm:ss"));
        EXPECT_EQ(d->cmbSQLLeft->currentText(), QStringLiteral("A"));
        // One entry for each column from A on, 256 in all. The index is the stored column counted
        // from zero: 0 is A, 25 is Z and 27 is AB.
        EXPECT_EQ(d->cmbSQLLeft->count(), 256);
        EXPECT_EQ(d->cmbEncoding->currentText(), QStringLiteral("UTF-8"));
        EXPECT_EQ(d->txtExcelDir->text(), DocumentFolder());
        EXPECT_EQ(d->txtFileDir->text(), DocumentFolder());
        EXPECT_EQ(d->txtBeforeSource->text(), AppDataFolder());
        EXPECT_EQ(d->txtTempDir->text(), AppDataFolder() + QStringLiteral("temp/"));
        EXPECT_EQ(d->txtFormSQL->text(), QString());
        // The source groups follow their check boxes; the find option enables the generic search.
        EXPECT_FALSE(d->txtBeforeSource->isEnabled());
        EXPECT_FALSE(d->btnAfterSource->isEnabled());
        EXPECT_TRUE(d->chkFindAuto->isEnabled());
        // The stored font name stands for an installed font and is selected in all three lists.
        for (QListWidget *list : {d->lstDataFontName, d->lstDiagramFontName, d->lstGridFontName}) {
            // An ASSERT guards the next line, which would dereference a null item if the stored
            // font name had no entry in the list.
            ASSERT_NE(list->currentItem(), nullptr) << list->objectName().toStdString();
            EXPECT_EQ(list->currentItem()->text(), QStringLiteral("ＭＳ ゴシック"));
            QStringList names;
            for (int i = 0; i < list->count(); ++i)
                names << list->item(i)->text();
            QStringList sorted = names;
            sorted.sort(Qt::CaseInsensitive);
            EXPECT_EQ(names, sorted);
        }
        EXPECT_EQ(d->txtDataFontSample->toPlainText(), QStringLiteral("ABCxzy\nあいう亜井宇"));
        EXPECT_EQ(d->txtDataFontSample->font().pointSize(), 10);
        EXPECT_EQ(d->txtGridFontSample->font().pointSize(), 9);
        // The preview: indent 4, one item per line, upper-case keywords, names unchanged,
        // commas and AND at line start, keywords right-aligned.
        TFormatOption layout;
        // A separate set of default options is formatted here and compared with the text in the
        // dialog. This shows that the preview was made from the controls' default values and not
        // from leftovers of an earlier test.
        layout.Reset();
        EXPECT_EQ(layout.Indent, 4);
        EXPECT_EQ(d->txtFormat->text(), OptionPreviewText(OptionSampleSQL(), layout));
        const QStringList lines = d->txtFormat->text().split(QRegularExpression(QStringLiteral("\\r?\\n")));
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines.at(0), QStringLiteral("/* 表示サンプル */"));
        EXPECT_EQ(lines.at(1), QStringLiteral("BEGIN"));
        EXPECT_EQ(lines.at(2), QStringLiteral("    SELECT S01.COL01"));
        // The indent of 4 and the six letters of SELECT end at column 10. The comma takes column
        // 11, where the blank after SELECT stands, so COL02 starts right below COL01. FROM is put
        // behind six blanks in the next line and ends at column 10 too.
        EXPECT_EQ(lines.at(3), QStringLiteral("          ,S01.COL02"));
        EXPECT_EQ(lines.at(4), QStringLiteral("      FROM SAMPLE01 S01"));
        EXPECT_FALSE(d->txtFormat->isEnabled());
        EXPECT_TRUE(d->txtFormat->isReadOnly());
        d->btnCancel->click();
    });
    // Cancel: nothing changed.
    EXPECT_EQ(TkdOption::Global().TreeSort, before.TreeSort);
    // This option and TreeSort stand for the rest here; a separate test changes controls on
    // several pages and then cancels.
    EXPECT_EQ(TkdOption::Global().UpdateToCommit, before.UpdateToCommit);
}

// オプション stands centred on the screen's work area at the size it is shown at. Before, it was
// centred by the size it was made with, before its layout widened it for its pages, and stood
// to the right of the centre by half the difference.
TEST_F(OptionDialogTest, TheDialogStandsCentredOnTheScreen)
{
    Make();
    // The position is read inside the running command, after the dialog has been laid out and
    // shown at its final size.
    RunCommand([](TfrmOption *d) {
        const QRect work = d->screen()->availableGeometry();
        const QPoint centre = d->geometry().center();
        // Two pixels of tolerance absorb the rounding of integer centres. The work area is used
        // instead of the full screen, so a task bar moves the expected centre.
        EXPECT_LE(std::abs(centre.x() - work.center().x()), 2) << "left " << d->geometry().x() << ", width " << d->width();
        EXPECT_LE(std::abs(centre.y() - work.center().y()), 2) << "top " << d->geometry().y() << ", height " << d->height();
    });
}

TEST_F(OptionDialogTest, PreviewFollowsTheFormatPageAndCancelKeepsTheFormattingOptions)
{
    Make();
    // Kept as a copy, because it serves both as the starting point of the expected layouts and as
    // the proof at the end that Cancel changed nothing.
    const TFormatOption kept = TFormatOption::Global();
    RunCommand([&](TfrmOption *d) {
        d->pagOption->setCurrentWidget(d->TabFormat);
        const QString first = d->txtFormat->text();
        // "なし" disables the comma and AND positions and formats again.
        d->rdoItemReturn->button(1)->click();
        EXPECT_FALSE(d->grpCommaPos->isEnabled());
        EXPECT_FALSE(d->grpAndPos->isEnabled());
        EXPECT_NE(d->txtFormat->text(), first);
        // The expected text is built from the kept options with just the field that the click
        // stands for. If the click changed another setting of the layout as well, the two texts
        // would differ.
        TFormatOption layout = kept;
        layout.ItemReturn = 1;
        EXPECT_EQ(d->txtFormat->text(), OptionPreviewText(OptionSampleSQL(), layout));
        d->rdoItemReturn->button(0)->click();
        EXPECT_TRUE(d->grpCommaPos->isEnabled());
        EXPECT_TRUE(d->grpAndPos->isEnabled());
        EXPECT_EQ(d->txtFormat->text(), first);
        // Lower-case keywords.
        d->rdoReserveTran->button(1)->click();
        EXPECT_TRUE(d->txtFormat->text().contains(QStringLiteral("select")));
        // The options themselves never change while the dialog is open.
        EXPECT_EQ(TFormatOption::Global().ReserveTrans, kept.ReserveTrans);
        EXPECT_EQ(TFormatOption::Global().ItemReturn, kept.ItemReturn);

        // A point typed into the indent box is removed at once; the digits join.
        d->txtIndent->setFocus();
        d->txtIndent->clear();
        // The keys arrive one at a time: "1" stays, "." is taken out again as soon as it is typed,
        // and "2" is added after the "1". The result is 12, not 1 or 2.
        QTest::keyClicks(d->txtIndent, QStringLiteral("1.2"));
        EXPECT_EQ(d->txtIndent->text(), QStringLiteral("12"));
        layout = kept;
        // The lower-case choice made above is still in force in the dialog, so the expected layout
        // has to carry it together with the indent of 12. ItemReturn was switched back and keeps
        // its old value.
        layout.ReserveTrans = 1;
        layout.Indent = 12;
        EXPECT_EQ(d->txtFormat->text(), OptionPreviewText(OptionSampleSQL(), layout));
        // A change that leaves the number as it was does not format again.
        d->txtIndent->setText(QStringLiteral("2"));
        // The marker overwrites the preview, so any new formatting would remove it. Changing "2"
        // to "02" alters the text but not the number and leaves the marker; "3" is a new number
        // and replaces it.
        d->txtFormat->setText(QStringLiteral("marker"));
        d->txtIndent->setText(QStringLiteral("02"));
        EXPECT_EQ(d->txtFormat->text(), QStringLiteral("marker"));
        d->txtIndent->setText(QStringLiteral("3"));
        EXPECT_NE(d->txtFormat->text(), QStringLiteral("marker"));
        d->btnCancel->click();
    });
    const TFormatOption &now = TFormatOption::Global();
    EXPECT_EQ(now.Indent, kept.Indent);
    EXPECT_EQ(now.ReserveTrans, kept.ReserveTrans);
    EXPECT_EQ(now.ItemReturn, kept.ItemReturn);
}

TEST_F(OptionDialogTest, OkChecksRunInOrderAndKeepTheDialogOpen)
{
    Make();
    // The form is shown without a modal loop, so the one dialog serves all cases: an accepted OK
    // does not destroy it, and its result can be set back.
    TfrmOption *d = Dialog();
    struct Case {
        const char *Name;
        std::function<void()> Set;
        QWidget *Page;
        QWidget *Focus;
        const char *Message; // nullptr: passes
    };
    // Puts valid values into the seven boxes that the checks look at. Without it, the bad value of
    // one case would still be there in the next and its message would come up first. The boxes of
    // the last case are left out, as they accept 0.
    const auto reset = [d] {
        d->txtDataFontSize->setText(QStringLiteral("10"));
        d->txtDiagramFontSize->setText(QStringLiteral("9"));
        d->txtGridFontSize->setText(QStringLiteral("9"));
        d->txtDefTopRecord->setText(QStringLiteral("1000"));
        d->txtSQLTop->setText(QStringLiteral("1"));
        d->txtMatrixRow->setText(QStringLiteral("60"));
        d->txtMatrixCol->setText(QStringLiteral("30"));
    };
    // Makes the step for a case that changes a single box. The pointer and the text are captured
    // by value, since the returned function runs later, in the loop.
    const auto set = [](TkdNumEdit *box, const char *text) {
        return [box, text] { box->setText(QLatin1String(text)); };
    };
    const Case cases[] = {
        {"data size empty", set(d->txtDataFontSize, ""), d->tabQuery, d->txtDataFontSize,
         "サイズ(pt)は1以上の整数で入力して下さい。"},
        {"data size 0", set(d->txtDataFontSize, "0"), d->tabQuery, d->txtDataFontSize,
         "サイズ(pt)は1以上の整数で入力して下さい。"},
        {"diagram and grid 0",
         [d] {
             // Both boxes are wrong, but just the diagram message is expected: its check comes
             // before the one of the grid, and the first failure ends the checking.
             d->txtDiagramFontSize->setText(QStringLiteral("0"));
             d->txtGridFontSize->setText(QStringLiteral("0"));
         },
         d->tabSQL, d->txtDiagramFontSize, "ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {"grid 0", set(d->txtGridFontSize, "0"), d->tabSQL, d->txtGridFontSize,
         "グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {"data size before top record",
         [d] {
             // Two faults on the same page. The data size is reported although the record count
             // was set wrong first, which fixes the order of the checks and not the order of the
             // edits.
             d->txtDefTopRecord->setText(QStringLiteral("0"));
             d->txtDataFontSize->setText(QStringLiteral("0"));
         },
         d->tabQuery, d->txtDataFontSize, "サイズ(pt)は1以上の整数で入力して下さい。"},
        {"top record 0", set(d->txtDefTopRecord, "0"), d->tabQuery, d->txtDefTopRecord,
         "件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"},
        {"start row 65535", set(d->txtSQLTop, "65535"), nullptr, nullptr, nullptr},
        {"start row 65536", set(d->txtSQLTop, "65536"), d->tabOutput, d->txtSQLTop,
         "開始行は1から65535までの整数で入力して下さい。"},
        {"start row 0", set(d->txtSQLTop, "0"), d->tabOutput, d->txtSQLTop, "開始行は1から65535までの整数で入力して下さい。"},
        {"page rows 0", set(d->txtMatrixRow, "0"), d->tabOutput, d->txtMatrixRow,
         "頁行数は1から65535までの整数で入力して下さい。"},
        {"page rows 65536", set(d->txtMatrixRow, "65536"), d->tabOutput, d->txtMatrixRow,
         "頁行数は1から65535までの整数で入力して下さい。"},
        {"columns 255", set(d->txtMatrixCol, "255"), nullptr, nullptr, nullptr},
        {"columns 256", set(d->txtMatrixCol, "256"), d->tabOutput, d->txtMatrixCol,
         "桁数は1から255までの整数で入力して下さい。"},
        // No range test on the other boxes: 0 is accepted.
        {"others 0",
         [d] {
             for (TkdNumEdit *b : {d->txtSQLBuf, d->txtDataColWidthH, d->txtDataColWidthV, d->txtCrossLevel,
                                   d->txtDataGenCommit, d->txtIndent})
                 b->setText(QStringLiteral("0"));
         },
         nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        reset();
        // Each case starts on a page and with a focus that no failing check expects. The right
        // page and box at the end can therefore only come from the check having moved there.
        d->pagOption->setCurrentWidget(d->tabKey);
        d->btnCancel->setFocus();
        Boxes.clear();
        Icons.clear();
        c.Set();
        d->btnOk->click();
        if (!c.Message) {
            EXPECT_TRUE(Boxes.isEmpty()) << c.Name;
            EXPECT_EQ(d->ModalResult(), 1) << c.Name;
            // OK left the result at 1. It is set back to 0 so that the next case can tell a dialog
            // that stayed open from one that was accepted.
            d->SetModalResult(0);
            continue;
        }
        // The whole list is compared, so a second message after the first would fail the case as
        // well.
        EXPECT_EQ(Boxes, QStringList{QString::fromUtf8(c.Message)}) << c.Name;
        EXPECT_EQ(Icons, QList<int>{MB_ICONWARNING}) << c.Name;
        EXPECT_EQ(d->pagOption->currentWidget(), c.Page) << c.Name;
        EXPECT_TRUE(c.Focus->hasFocus()) << c.Name;
        EXPECT_EQ(d->ModalResult(), 0) << c.Name;
        EXPECT_TRUE(d->isVisible()) << c.Name;
    }
}

TEST_F(OptionDialogTest, OkAppliesTheControlsToTheOptions)
{
    Make();
    const QString docs = DocumentFolder();
    RunCommand([&](TfrmOption *d) {
        d->chkData->setChecked(true);
        d->chkFind->setChecked(false);
        EXPECT_FALSE(d->chkFindAuto->isEnabled());
        d->btnRule->setChecked(false);
        d->cmbOpenMode->setCurrentIndex(2);
        d->chkBeforeSource->setChecked(true);
        EXPECT_TRUE(d->txtBeforeSource->isEnabled());
        // Folders: without a closing separator, emptied, with a blank after the separator.
        d->txtBeforeSource->setText(QStringLiteral("/srv/before"));
        d->txtAfterSource->setText(QString());
        d->txtExcelDir->setText(QStringLiteral("/srv/excel/ "));
        d->txtFileDir->setText(QStringLiteral("  "));
        d->txtTempDir->setText(QStringLiteral("/srv/temp/"));
        d->txtFormSQL->setText(QStringLiteral("/srv/form/"));
        // The box counts rows from 1, the option from 0: 5 is expected back as ExcelTop 4. The
        // column list beside it needs no such shift, since its index is already counted from 0.
        d->txtSQLTop->setText(QStringLiteral("5"));
        d->cmbSQLLeft->setCurrentIndex(27);
        d->txtMatrixRow->setText(QStringLiteral("70"));
        d->txtDefTopRecord->setText(QStringLiteral("250"));
        d->rdoDataShowMode->button(2)->click();
        d->rdoExcelTitle->button(1)->click();
        d->rdoPasteTitle->button(2)->click();
        d->cmbEncoding->setCurrentIndex(4);
        d->cmbDateFormat->setEditText(QStringLiteral("dd/MM/yyyy"));
        // One text feeds two options. "hh:mm" is kept as typed in TimeDelphi and translated to
        // "hh24:mi" in TimeOracle, so a change to the translation has to keep both in step.
        d->cmbTimeFormat->setEditText(QStringLiteral("hh:mm"));
        d->chkUseUpperName->setChecked(false);
        d->txtGridFontSize->setText(QStringLiteral("14"));
        // A font name only when its list has a selected entry.
        d->lstGridFontName->clearSelection();
        d->lstDiagramFontName->setCurrentRow(0);
        d->txtIndent->setText(QStringLiteral("2"));
        d->rdoItemTran->button(0)->click();
        // OK sets the result, so the Cancel at the end of the command helper is skipped and the
        // controls are applied.
        d->btnOk->click();
    });
    const TkdOption &o = TkdOption::Global();
    EXPECT_TRUE(o.TreeData);
    EXPECT_FALSE(o.Find);
    EXPECT_FALSE(o.ShowRule);
    EXPECT_TRUE(o.ShowTable);
    EXPECT_EQ(o.OpenMode, omData);
    EXPECT_TRUE(o.SaveBeforeSrc);
    EXPECT_EQ(o.SaveBeforeSrcDir, QStringLiteral("/srv/before/"));
    EXPECT_EQ(o.SaveAfterSrcDir, AppDataFolder());
    EXPECT_EQ(o.ExcelDir, QStringLiteral("/srv/excel/"));
    EXPECT_EQ(o.FileDir, docs);
    EXPECT_EQ(o.TempDir, QStringLiteral("/srv/temp/"));
    EXPECT_EQ(o.ExcelForm, QStringLiteral("/srv/form/"));
    EXPECT_EQ(o.ExcelTop, 4);
    EXPECT_EQ(o.ExcelLeft, 27);
    EXPECT_EQ(o.ExcelMatrixRow, 70);
    EXPECT_EQ(o.DefTopRecord, 250);
    EXPECT_EQ(o.DataShowMode, 2);
    EXPECT_EQ(o.ExcelTitle, tmComment);
    EXPECT_EQ(o.PasteTitle, tmNone);
    EXPECT_EQ(o.Encoding, 4);
    EXPECT_FALSE(o.UseLowerName);
    EXPECT_EQ(o.DateFormat, QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(o.TimeDelphi, QStringLiteral("hh:mm"));
    EXPECT_EQ(o.TimeOracle, QStringLiteral("hh24:mi"));
    EXPECT_EQ(o.GridFontSize, 14);
    EXPECT_EQ(o.GridFontName, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_NE(o.DiagramFontName, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_FALSE(o.DiagramFontName.isEmpty());
    EXPECT_EQ(TFormatOption::Global().Indent, 2);
    EXPECT_EQ(TFormatOption::Global().ItemTrans, 0);
    // The program's date and time formats follow at once.
    EXPECT_EQ(TkdFormatSettings::Global().ShortDateFormat, QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(TkdFormatSettings::Global().LongDateFormat, QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(TkdFormatSettings::Global().ShortTimeFormat, QStringLiteral("hh:mm"));
    // Puts the usual formats back by hand, so that tests running later in this process do not
    // format dates as dd/MM/yyyy.
    ApplyDateTimeFormats(QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss"));
}

TEST_F(OptionDialogTest, HotKeyListAssignsRefusesDuplicatesAndClears)
{
    Make();
    TfrmOption *d = Dialog();
    d->pagOption->setCurrentWidget(d->tabKey);
    d->lstShortCut->setFocus();
    // Six categories in order, each entry with the action's caption and current key.
    ASSERT_EQ(d->lstShortCut->topLevelItemCount(), 6);
    EXPECT_EQ(d->lstShortCut->topLevelItem(0)->text(0), QStringLiteral("ファイルメニュー"));
    EXPECT_EQ(d->lstShortCut->topLevelItem(5)->text(0), QStringLiteral("ツールメニュー"));
    // The number of entries in each of the six categories, 67 in all. An action added to or taken
    // from the hot-key list has to be counted here.
    const int counts[] = {5, 23, 17, 4, 9, 9};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d->lstShortCut->topLevelItem(i)->childCount(), counts[i]) << i;
    EXPECT_EQ(Shown(d, QStringLiteral("actViewSQL")), QStringLiteral("Ctrl+S"));
    EXPECT_EQ(Shown(d, QStringLiteral("actEditFindPrev")), QStringLiteral("Shift+F3"));
    EXPECT_EQ(Shown(d, QStringLiteral("actDBCommit")), QString());
    EXPECT_EQ(d->lstShortCut->headerItem()->text(1), QStringLiteral("ショートカット"));
    // The selected entry is white on the highlight, also while the list has no focus.
    const QPalette pal = d->lstShortCut->palette();
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Highlight), pal.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));

    // Ctrl+S on another entry: refused with a warning, nothing changes.
    Select(d, QStringLiteral("actViewTemplate"));
    // Ctrl+S belongs to actViewSQL, so the key is refused for this entry, which keeps its Ctrl+J.
    // The comparison has to leave out the selected entry itself, or pressing an entry's present
    // key again would be refused too, as the next step shows.
    QTest::keyClick(d->lstShortCut, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("同じショートカットが既に存在しています。")});
    EXPECT_EQ(Icons, QList<int>{MB_ICONWARNING});
    EXPECT_EQ(Shown(d, QStringLiteral("actViewTemplate")), QStringLiteral("Ctrl+J"));
    // On its own entry it is accepted.
    Boxes.clear();
    Select(d, QStringLiteral("actViewSQL"));
    QTest::keyClick(d->lstShortCut, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Shown(d, QStringLiteral("actViewSQL")), QStringLiteral("Ctrl+S"));
    // A plain letter assigns nothing and does not move the selection; Shift with it does.
    Select(d, QStringLiteral("actDBCommit"));
    QTest::keyClick(d->lstShortCut, Qt::Key_R);
    EXPECT_EQ(Shown(d, QStringLiteral("actDBCommit")), QString());
    // Item views normally use a plain letter to search for an entry that begins with it. If the
    // list still did that, the next key would land on another action.
    EXPECT_EQ(d->lstShortCut->currentItem(), d->ShortCutNode(QStringLiteral("actDBCommit")));
    QTest::keyClick(d->lstShortCut, Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(Shown(d, QStringLiteral("actDBCommit")), QStringLiteral("Shift+R"));
    // F1 is assigned, not taken by the help.
    Select(d, QStringLiteral("actDBRollback"));
    QTest::keyClick(d->lstShortCut, Qt::Key_F1);
    EXPECT_EQ(Shown(d, QStringLiteral("actDBRollback")), QStringLiteral("F1"));
    // F1 opens help elsewhere in the dialog. The empty list shows that the hot-key list took the
    // key before the help could.
    EXPECT_TRUE(Opened.isEmpty());
    // F11 is ignored; Space empties the entry.
    QTest::keyClick(d->lstShortCut, Qt::Key_F11);
    EXPECT_EQ(Shown(d, QStringLiteral("actDBRollback")), QStringLiteral("F1"));
    Select(d, QStringLiteral("actViewTemplate"));
    QTest::keyClick(d->lstShortCut, Qt::Key_Space);
    EXPECT_EQ(Shown(d, QStringLiteral("actViewTemplate")), QString());
    // A category node carries no action: nothing happens on it.
    d->lstShortCut->setCurrentItem(d->lstShortCut->topLevelItem(0));
    QTest::keyClick(d->lstShortCut, Qt::Key_F5);
    EXPECT_TRUE(d->lstShortCut->topLevelItem(0)->text(1).isEmpty());
    EXPECT_EQ(Boxes.size(), 0);

    // Nothing reaches the actions before OK.
    EXPECT_EQ(Main->Act(QStringLiteral("actViewTemplate"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
    // Applies the list directly, without a click on OK. A cleared entry has to clear the action's
    // shortcut, and an unchanged one, such as Ctrl+S, has to survive.
    d->ApplyControls();
    EXPECT_TRUE(Main->Act(QStringLiteral("actViewTemplate"))->shortcut().isEmpty());
    EXPECT_EQ(Main->Act(QStringLiteral("actDBCommit"))->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_R));
    EXPECT_EQ(Main->Act(QStringLiteral("actDBRollback"))->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(Main->Act(QStringLiteral("actViewSQL"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

// A cleared shortcut has to be stored as such. If an empty key were simply left out of the
// settings, the next start could not tell it from one that was never changed and would bring the
// default back.
TEST_F(OptionDialogTest, AClearedShortcutStaysClearedAfterARestart)
{
    Make();
    RunCommand([this](TfrmOption *d) {
        Select(d, QStringLiteral("actEditFind"));
        d->lstShortCut->setFocus();
        QTest::keyClick(d->lstShortCut, Qt::Key_Space);
        d->btnOk->click();
    });
    EXPECT_TRUE(Main->Act(QStringLiteral("actEditFind"))->shortcut().isEmpty());
    // SaveSettings() returns an empty result on success. Without a successful save the second
    // window would prove nothing, so the test stops here.
    ASSERT_TRUE(SaveSettings().isEmpty());
    Main->SetCloseSteps({});
    delete Main;
    // Set to null at once, so that TearDown() does not delete the old window a second time if the
    // test ends before the new one is made.
    Main = nullptr;
    Flush();
    // Built directly instead of through Make(), as this window has to start from the saved
    // settings and not from reset options.
    Main = new TfrmMain(QStringList());
    Main->SetCloseSteps({});
    EXPECT_TRUE(Main->Act(QStringLiteral("actEditFind"))->shortcut().isEmpty());
    // An untouched shortcut still has its default, so the restart did not simply leave the actions
    // without keys.
    EXPECT_EQ(Main->Act(QStringLiteral("actEditReplace"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    // Back to the default for the tests that follow.
    SharedRegistry().DeleteKey(QString::fromUtf16(kMainKey) + QStringLiteral("\\SHORTCUT"));
}

TEST_F(OptionDialogTest, CancelLeavesOptionsAndShortcutsAsTheyWere)
{
    Make();
    // Changes a check box, a radio group, a folder, a shortcut and a formatting option before
    // cancelling. They end up in different places when OK is pressed, and Cancel has to hold all
    // of them back.
    RunCommand([this](TfrmOption *d) {
        d->chkRowSelect->setChecked(true);
        d->rdoSort->button(1)->click();
        d->txtTempDir->setText(QString());
        Select(d, QStringLiteral("actViewSQL"));
        d->lstShortCut->setFocus();
        QTest::keyClick(d->lstShortCut, Qt::Key_Space);
        d->rdoReservePos->button(1)->click();
        d->btnCancel->click();
    });
    EXPECT_FALSE(TkdOption::Global().RowSelect);
    EXPECT_EQ(TkdOption::Global().TreeSort, 0);
    EXPECT_EQ(TkdOption::Global().TempDir, AppDataFolder() + QStringLiteral("temp/"));
    EXPECT_EQ(TFormatOption::Global().ReservePos, 0);
    EXPECT_EQ(Main->Act(QStringLiteral("actViewSQL"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

// Esc cancels the dialog and Enter confirms it, as in every other dialog, from the control
// that has the focus: a check box, a text box, the hot-key list. Enter on a focused キャンセル
// cancels; Enter whose OK check fails keeps the dialog open with the check's message.
TEST_F(OptionDialogTest, EscCancelsAndEnterConfirmsFromTheFocusedControl)
{
    Make();
    // Activates the widget's own window before giving it the focus, as the command opens a new
    // dialog for each step. The key is then sent to the widget itself, so the test covers the way
    // from a control to the dialog's buttons.
    const auto key = [](QWidget *w, Qt::Key k) {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QTest::keyClick(w, k);
    };
    // Esc on a check box the user just ticked: nothing is taken.
    RunCommand([&](TfrmOption *d) {
        d->chkRowSelect->setChecked(true);
        key(d->chkRowSelect, Qt::Key_Escape);
        // A result of 2 is Cancel and 1 is OK. It is read before `act` returns, because the helper
        // would otherwise cancel a dialog that is still open and hide a key that did nothing.
        EXPECT_EQ(d->ModalResult(), 2);
    });
    EXPECT_FALSE(TkdOption::Global().RowSelect);
    // Esc in the hot-key list cancels too.
    RunCommand([&](TfrmOption *d) {
        d->chkRowSelect->setChecked(true);
        d->pagOption->setCurrentWidget(d->tabKey);
        // The hot-key list takes most keys for itself, F1 included, so it has to let Esc pass to
        // the dialog.
        key(d->lstShortCut, Qt::Key_Escape);
        EXPECT_EQ(d->ModalResult(), 2);
    });
    EXPECT_FALSE(TkdOption::Global().RowSelect);
    // Enter in a text box confirms, as OK does.
    const QString folder = QDir::tempPath() + QStringLiteral("/vantor-enter-confirms/");
    RunCommand([&](TfrmOption *d) {
        d->chkRowSelect->setChecked(true);
        d->pagOption->setCurrentWidget(d->tabOther);
        d->txtTempDir->setText(folder);
        key(d->txtTempDir, Qt::Key_Return);
        EXPECT_EQ(d->ModalResult(), 1);
    });
    EXPECT_TRUE(TkdOption::Global().RowSelect);
    EXPECT_EQ(TkdOption::Global().TempDir, folder);
    // Enter on the focused キャンセル presses that button.
    RunCommand([&](TfrmOption *d) {
        // The previous step stored RowSelect as true. Unticking it and then cancelling must leave
        // it true, whereas an Enter that pressed the default button OK would have stored false.
        d->chkRowSelect->setChecked(false);
        key(d->btnCancel, Qt::Key_Return);
        EXPECT_EQ(d->ModalResult(), 2);
    });
    EXPECT_TRUE(TkdOption::Global().RowSelect);
    // Enter with a box the OK checks refuse: the message, and the dialog stays.
    RunCommand([&](TfrmOption *d) {
        d->pagOption->setCurrentWidget(d->tabQuery);
        d->txtDefTopRecord->setText(QStringLiteral("0"));
        const qsizetype boxes = Boxes.size();
        // Key_Enter is the key of the number pad, while the steps above use Key_Return. Both have
        // to press OK.
        key(d->txtDefTopRecord, Qt::Key_Enter);
        EXPECT_EQ(d->ModalResult(), 0);
        // Compared with the count taken just before, so that exactly one new message is required.
        EXPECT_EQ(Boxes.size(), boxes + 1);
        d->btnCancel->click();
    });
}

TEST_F(OptionDialogTest, HelpOpensTheDialogsPageAndCtrlPageDownTheNextPage)
{
    Make();
    RunCommand([this](TfrmOption *d) {
        d->btnHelp->click();
        // Stops before first() is read from an empty list. The return leaves the dialog open, and
        // the command helper then cancels it.
        ASSERT_EQ(Opened.size(), 1);
        EXPECT_TRUE(Opened.first().endsWith(QStringLiteral("/50100.html"))) << Opened.first().toStdString();
        // F1 on any control of the dialog opens the same page.
        QApplication::setActiveWindow(d);
        d->chkData->setFocus();
        // The key goes to a check box and not to the dialog, so the test also covers how F1 finds
        // its way from a control to the help page of the whole dialog.
        QTest::keyClick(d->chkData, Qt::Key_F1);
        ASSERT_EQ(Opened.size(), 2);
        EXPECT_TRUE(Opened.last().endsWith(QStringLiteral("/50100.html")));
        // Ctrl+PageDown moves to the next page.
        QTest::keyClick(d->chkData, Qt::Key_PageDown, Qt::ControlModifier);
        // The dialog opened on its first page, and one press moves to the second. The key was sent
        // to a check box on the page that is left.
        EXPECT_EQ(d->pagOption->currentWidget(), d->tabDefine);
        d->btnCancel->click();
    });
}

// Without a test's own answer, the folder and form file buttons ask through the program's
// file question (the one whose list speaks Japanese), never Qt's bare dialog.
TEST_F(OptionDialogTest, FolderAndFormFileButtonsAskThroughTheProgramsFileQuestion)
{
    Make();
    TfrmOption *d = Dialog();
    QList<TOpenFileRequest> asked;
    // The hook captures a local list by reference, so the earlier hook has to be put back before
    // this test returns. It answers differently for a folder and for a file, which makes a
    // mixed-up request visible in the text boxes.
    const auto previous = SetOpenFileHook([&](const TOpenFileRequest &r) -> std::optional<QString> {
        asked.append(r);
        return r.Folder ? QStringLiteral("/chosen") : QStringLiteral("/forms/book.xlsx");
    });
    d->txtExcelDir->setText(QStringLiteral("/start/"));
    d->btnExcelDir->click();
    d->txtFormMatrix->setText(QStringLiteral("/forms/"));
    d->btnFormMatrix->click();
    SetOpenFileHook(previous);
    // The chosen folder is put into the box as it was answered, without a closing separator; that
    // is added when the controls are applied.
    EXPECT_EQ(d->txtExcelDir->text(), QStringLiteral("/chosen"));
    EXPECT_EQ(d->txtFormMatrix->text(), QStringLiteral("/forms/book.xlsx"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.at(0).Folder);
    EXPECT_EQ(asked.at(0).Title, QStringLiteral("出力先を選択して下さい。"));
    EXPECT_EQ(asked.at(0).FileName, QStringLiteral("/start/"));
    EXPECT_FALSE(asked.at(1).Folder);
    // The box held "/forms/". A form file box hands its text on without the closing separator,
    // while the folder box above passes "/start/" unchanged.
    EXPECT_EQ(asked.at(1).FileName, QStringLiteral("/forms"));
    EXPECT_TRUE(asked.at(1).Filter.endsWith(QStringLiteral("|すべてのファイル(*.*)|*.*"))) << asked.at(1).Filter.toStdString();
}

TEST_F(OptionDialogTest, FolderAndFormFileButtonsAskAndReplaceTheText)
{
    Make();
    TfrmOption *d = Dialog();
    // In order: whether a folder is asked for, the caption, the starting place and the file
    // filter. The checks at the end read them by these positions.
    QList<std::tuple<bool, QString, QString, QString>> asked;
    // The hook returns this variable by reference, so the test changes the answer between two
    // clicks without setting a new hook. Without a value it stands for a cancelled question.
    std::optional<QString> answer = QStringLiteral("/chosen");
    const auto old = TfrmOption::SetPickHook([&](bool folder, const QString &caption, const QString &start,
                                                 const QString &filter) {
        asked.append({folder, caption, start, filter});
        return answer;
    });
    d->txtExcelDir->setText(QStringLiteral("/start/"));
    d->btnExcelDir->click();
    EXPECT_EQ(d->txtExcelDir->text(), QStringLiteral("/chosen"));
    d->btnTempDir->click();
    d->txtFormMatrix->setText(QStringLiteral("/forms/"));
    answer = QStringLiteral("/forms/book.xlsx");
    d->btnFormMatrix->click();
    EXPECT_EQ(d->txtFormMatrix->text(), QStringLiteral("/forms/book.xlsx"));
    // Cancel keeps the text.
    answer.reset();
    d->btnFormSQL->click();
    EXPECT_EQ(d->txtFormSQL->text(), QString());
    // Put back before the checks, since a failed ASSERT below would leave the function with the
    // hook still pointing to its locals.
    TfrmOption::SetPickHook(old);
    // Four clicks, four questions: the cancelled one counts as well, because it was asked even
    // though it changed nothing.
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked.at(0), std::make_tuple(true, QStringLiteral("出力先を選択して下さい。"), QStringLiteral("/start/"), QString()));
    EXPECT_EQ(std::get<1>(asked.at(1)), QStringLiteral("作業ファイル作成先を選択して下さい。"));
    // A form file box loses its closing separator first; the filter offers workbooks and all files.
    EXPECT_EQ(std::get<0>(asked.at(2)), false);
    EXPECT_EQ(std::get<2>(asked.at(2)), QStringLiteral("/forms"));
    EXPECT_EQ(std::get<3>(asked.at(2)), ExcelFileFilter() + QStringLiteral("|すべてのファイル(*.*)|*.*"));
}

TEST_F(OptionDialogTest, FontSizeBoxesRefillOrResizeTheirSample)
{
    Make();
    TfrmOption *d = Dialog();
    d->pagOption->setCurrentWidget(d->tabSQL);
    // Leaving an emptied size box refills it with the sample's size.
    d->txtGridFontSize->setFocus();
    d->txtGridFontSize->clear();
    // Moving the focus to another control is what makes the size box act: an empty box takes the
    // sample's 9 back, and a 15 goes the other way, from the box to the sample.
    d->chkUsePartial->setFocus();
    EXPECT_EQ(d->txtGridFontSize->text(), QStringLiteral("9"));
    d->txtGridFontSize->setFocus();
    d->txtGridFontSize->setText(QStringLiteral("15"));
    d->chkUsePartial->setFocus();
    EXPECT_EQ(d->txtGridFontSample->font().pointSize(), 15);
    // The diagram sample keeps its 9, so leaving one size box does not resize the sample of the
    // other.
    EXPECT_EQ(d->txtDiagramFontSample->font().pointSize(), 9);
    // Leaving the history box acts on the data size box.
    d->pagOption->setCurrentWidget(d->tabQuery);
    // Emptied by code, without the focus having been in the box. The refill to 10 seen below
    // therefore comes from leaving the history box.
    d->txtDataFontSize->setText(QString());
    d->pagOption->setCurrentWidget(d->tabSQL);
    d->txtSQLBuf->setFocus();
    d->chkUsePartial->setFocus();
    EXPECT_EQ(d->txtDataFontSize->text(), QStringLiteral("10"));
    // Clicking a font gives its sample that font.
    QListWidgetItem *item = d->lstGridFontName->item(0);
    ASSERT_NE(item, nullptr);
    d->lstGridFontName->setCurrentItem(item);
    // Selecting an item from code does not count as a click in Qt, so the signal is sent by hand
    // to reach the handler that changes the sample.
    Q_EMIT d->lstGridFontName->itemClicked(item);
    EXPECT_EQ(d->txtGridFontSample->font().family(), item->text());
}

namespace {

// Another running program on the same settings: it loads the options, ticks
// "オブジェクト選択時、行全体を反転する" and exits (saving).
int RowSelectPeer()
{
    // Runs in the child process. The folder comes in under a name of its own and is set as the
    // configuration folder before InitializeSharedUnit(), so that the settings are loaded from and
    // saved to the parent's temporary folder.
    qputenv("VANTOR_CONFIG_DIR", qgetenv("VANTOR_PEER_CONFIG"));
    InitializeSharedUnit();
    LoadSettings();
    TkdOption::Global().RowSelect = true;
    // The exit code is the child's report: 0 for a successful save, 3 for a failed one. The parent
    // asserts on 0 before it goes on.
    return SaveSettings().isEmpty() ? 0 : 3;
}

// Registers the child's entry point while static objects are initialised, before any test runs.
// The value itself is not used, just the call that produces it.
[[maybe_unused]] const bool kPeerRegistered = testchild::Register("row-select-peer", &RowSelectPeer);

} // namespace

TEST_F(OptionDialogTest, AnOptionAnotherProgramSavedSurvivesThisOnesExit)
{
    // This program (A) starts, another (B) starts, changes an option and exits; then A
    // changes another option in ツール → オプション and exits: both values are kept.
    QTemporaryDir config;
    const QByteArray oldConfig = qgetenv("VANTOR_CONFIG_DIR");
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    InitializeSharedUnit();
    // Built directly and not through Make(), which would reset the options and empty the close
    // steps; this test needs both as in a normal start. It has to exist before the peer runs, so
    // that it holds the old value of RowSelect.
    Main = new TfrmMain(QStringList());
    Main->show();
    Flush();
    EXPECT_FALSE(TkdOption::Global().RowSelect);
    std::unique_ptr<QProcess> b = testchild::Start("row-select-peer", {{QStringLiteral("VANTOR_PEER_CONFIG"), config.path()}});
    // The peer has to be finished before this program saves. If the two overlapped, the order of
    // the saves would be left to chance.
    ASSERT_TRUE(b->waitForFinished(90000));
    ASSERT_EQ(b->exitCode(), 0);
    RunCommand([](TfrmOption *d) {
        EXPECT_FALSE(d->chkRowSelect->isChecked()); // A's own view until it starts again
        d->chkDelErr->setChecked(true);
        d->btnOk->click();
    });
    // The fixture's windows normally close without steps. The default ones are put in here because
    // the settings have to be saved by closing the window, as at a real exit.
    Main->SetCloseSteps(Main->DefaultCloseSteps());
    EXPECT_TRUE(Main->close());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    // Reads the settings file itself, so that the result does not depend on values this program
    // still holds in memory.
    settings::SettingsStore store(config.path() + QStringLiteral("/settings.conf"));
    const QString key = QString::fromUtf16(kMainKey);
    ASSERT_TRUE(store.value(key, QStringLiteral("RowSelect")).has_value());
    // This program's own RowSelect is still false at its exit, yet the file has to keep 1. A save
    // that wrote every option would put the old value back, so what this program did not change
    // must be left as the file has it.
    EXPECT_EQ(store.value(key, QStringLiteral("RowSelect"))->dword, 1u); // B's, not A's old value
    EXPECT_EQ(store.value(key, QStringLiteral("DelErr"))->dword, 1u);
    // The old folder is restored and the shared state set up again, so that later tests do not use
    // the temporary folder, which is removed when `config` goes out of scope.
    qputenv("VANTOR_CONFIG_DIR", oldConfig);
    InitializeSharedUnit();
}

// The main window's commands on the real window: every stored-shortcut action with its default
// key, the menus, the enabling rules of the editing commands and what the commands do, the
// user-command and report submenus, the menu merge of child windows, help and the status bar.
#include "app/fmain.h"
#include "app/foption.h"
#include "app/option_run.h"
#include "core/kdusercmd.h"
#include "app/fsupport.h"
#include "app/stubconn.h"
#include "controls/feoption.h"
#include "controls/kdhhelp.h"
#include "controls/kdmacro.h"
#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "controls/kdstdctl.h"
#include "controls/kdstsbar.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdshortcut.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_start.h"
#include "main/program_windows.h"
#include "support/modal.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QToolBar>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Runs the event loop by hand, because a test body has no loop of its own. Objects queued with
// deleteLater may survive a plain processEvents here, so their DeferredDelete events are sent
// explicitly; the last pass handles whatever those deletions posted in turn.
void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Lists what a user would read in the menu: hidden actions are left out, separators become "-",
// and the texts keep their "&" mnemonics. A separator is listed even when it is hidden. The menu
// must not be null.
QStringList MenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        if (a->isVisible() || a->isSeparator())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// A child window holding an SQL editor, a read-only SQL editor and an edit box.
class EditorChild : public QWidget
{
public:
    // The layout makes this widget the parent of the three controls, so they are deleted with it.
    // Neither editor gets a macro list here; a test that records macros has to set one itself.
    EditorChild()
    {
        auto *box = new QVBoxLayout(this);
        memo = new TkdMemo;
        readOnly = new TkdMemo;
        readOnly->setReadOnly(true);
        edit = new QLineEdit;
        box->addWidget(memo);
        box->addWidget(readOnly);
        box->addWidget(edit);
        resize(500, 400);
    }
    TkdMemo *memo;
    TkdMemo *readOnly;
    QLineEdit *edit;
};

class MainCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook captures this fixture, so TearDown has to put the previous one back before the
        // object goes. The text is recorded before OnBox runs, which means that questions asking
        // for input count in Boxes too.
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            // A copy runs, so that the handler may clear or replace the hook.
            if (const auto onBox = OnBox)
                onBox(r);
            return Answer;
        });
        // The windows the commands open come from the program's own opener table; the logon
        // itself is answered here (the connection windows of these tests are stand-ins).
        RegisterProgramWindows();
        SetLogonProc([](const TLogonValues &, bool) { return true; });
    }
    // The order matters: the window is deleted while the message hook is still installed, so a box
    // raised on the way out is recorded and not shown. Flush then finishes the deferred deletions
    // before the opener table and the hook are taken away.
    void TearDown() override
    {
        if (Main) {
            Main->SetCloseSteps({});
            delete Main;
        }
        Flush();
        UnregisterProgramWindows();
        kdopeners::Clear();
        SetMessageBoxHook(FOldHook);
    }
    // Builds and shows the window with an empty argument list. Activating it is needed for the
    // focus tests, as Qt gives keyboard focus only within the active window. Main is overwritten
    // without deleting an earlier window, so a test that calls this twice must delete the first
    // one itself.
    TfrmMain *Make()
    {
        Main = new TfrmMain(QStringList());
        Main->SetCloseSteps({});
        Main->show();
        QApplication::setActiveWindow(Main);
        Flush();
        return Main;
    }
    // The child is created without a parent and handed to the main window, and the fixture keeps
    // no pointer to it. The events are flushed so that the child is in place before a test uses
    // it.
    EditorChild *AddEditor()
    {
        auto *child = new EditorChild;
        Main->AddChildWindow(child);
        Flush();
        return child;
    }
    // Activates the window first, since setFocus in an inactive window does not take effect at
    // once. The explicit UpdateEditActions makes the enabled states match the new focus before On
    // reads them.
    void Focus(QWidget *w)
    {
        QApplication::setActiveWindow(Main);
        w->setFocus();
        Flush();
        Main->UpdateEditActions();
    }
    bool On(const char *name) const { return Main->Act(QLatin1String(name))->isEnabled(); }
    void Trigger(const char *name) { Main->Act(QLatin1String(name))->trigger(); }

    // Null until Make has run. TearDown deletes it when it is not null, so a test that deletes the
    // window early must also reset this pointer.
    TfrmMain *Main = nullptr;
    // Texts of the message boxes in the order they came up. It grows over the whole test, so a
    // test with several cases clears it before each one or looks only at the last entry.
    QStringList Boxes;
    // Result returned for each message box; a test that wants another button pressed changes it
    // before the command runs.
    int Answer = IDOK;
    // Optional extra handler. It gets the request by reference and can write to it, which is how
    // the line-jump test types its answer into r.value.
    std::function<void(MessageBoxRequest &)> OnBox;

private:
    MessageBoxHook FOldHook;
};

} // namespace

// Walks the shortcut table and checks it against the window, so a row without an action fails as
// well as a changed default key. The second list spells out some keys independently, because the
// loop alone would accept an error made in the table.
TEST_F(MainCommandsTest, EveryStoredShortcutBelongsToAnActionOfTheMainWindowWithItsDefaultKey)
{
    Make();
    int count = 0;
    for (const TShortcutRow &row : ShortcutRows()) {
        SCOPED_TRACE(row.Action);
        QAction *a = Main->FindAction(QLatin1String(row.Action));
        // Must stop the test here, as the next line dereferences the action.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(ShortCutToText(a->shortcut()), QLatin1String(row.Default));
        ++count;
    }
    // Without the count the loop would also pass on a table that lost rows. Whoever adds or
    // removes a stored shortcut has to change this number.
    EXPECT_EQ(count, 67);
    // Keys a user reaches first.
    const std::pair<const char *, QKeySequence> keys[] = {
        {"actViewSQL", QKeySequence(Qt::CTRL | Qt::Key_S)},      {"actViewField", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"actViewTemplate", QKeySequence(Qt::CTRL | Qt::Key_J)}, {"actEditFind", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"actEditFindPrev", QKeySequence(Qt::SHIFT | Qt::Key_F3)}, {"actEditComment", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {"actEditJump", QKeySequence(Qt::CTRL | Qt::Key_G)},     {"actDelete", QKeySequence(Qt::Key_Delete)},
    };
    for (const auto &[name, key] : keys)
        EXPECT_EQ(Main->Act(QLatin1String(name))->shortcut(), key) << name;
    // The connection window's carriers never fire in the main window.
    EXPECT_EQ(Main->Act("actDelete")->shortcutContext(), Qt::WidgetShortcut);
}

// Round trip through the stored settings: two shortcuts are changed and saved, the window is
// destroyed, and a second window has to read them back. One changed key, one cleared key and one
// untouched key cover the three states.
TEST_F(MainCommandsTest, StoredShortcutsComeBackOnTheNextStart)
{
    Make();
    Main->Act("actViewSQL")->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    Main->Act("actEditUndo")->setShortcut(QKeySequence());
    const QStringList warnings = SaveSettings();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    delete Main;
    // Reset at once, so that TearDown never sees the deleted window, even if building the next one
    // fails.
    Main = nullptr;
    Make();
    EXPECT_EQ(Main->Act("actViewSQL")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    // A cleared shortcut stays cleared.
    EXPECT_TRUE(Main->Act("actEditUndo")->shortcut().isEmpty());
    // The control value: saving two changed keys must leave a shortcut that nobody touched at its
    // default.
    EXPECT_EQ(Main->Act("actEditRedo")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    // Back to the defaults for the other tests.
    Main->Act("actViewSQL")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Main->Act("actEditUndo")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    SaveSettings();
}

TEST_F(MainCommandsTest, MenusHoldTheCommandsInTheirOrder)
{
    Make();
    QStringList top;
    for (QAction *a : Main->menuBar()->actions())
        top << a->text();
    EXPECT_EQ(top, (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "管理(&A)", "ツール(&T)", "ウィンドウ(&W)", "ヘルプ(&H)"}));
    // Searches by object name below the menu bar. MenuTexts dereferences the result, so each name
    // used here must belong to an existing menu.
    auto menu = [this](const char *name) { return Main->menuBar()->findChild<QMenu *>(QLatin1String(name)); };
    EXPECT_EQ(MenuTexts(menu("mnuFile")),
              (QStringList{"コミット(&C)", "ロールバック(&R)", "データベース接続(&L)", "データベース切断(&D)", "-", "終了(&X)"}));
    EXPECT_EQ(MenuTexts(menu("mnuEdit")),
              (QStringList{"元に戻す(&U)", "やり直し(&R)", "-", "切り取り(&T)", "コピー(&C)", "貼り付け(&P)", "削除(&D)",
                           "名前の変更(&H)", "すべて選択(&L)", "矩形選択モード(&B)", "-", "検索(&F)", "次を検索(&S)",
                           "前を検索(&P)", "置換(&E)...", "行ジャンプ(&J)...", "-", "SQL整形(&O)", "コメント挿入/削除", "-",
                           "大文字に変更", "小文字に変更", "-", "インデント", "逆インデント", "-", "マクロ記録開始",
                           "マクロ実行", "-", "定義情報"}));
    // The editor pop-up: no rename, two View commands at the end; its open item carries Ctrl+O.
    const QStringList pop = MenuTexts(Main->popEditor);
    EXPECT_FALSE(pop.contains(QStringLiteral("名前の変更(&H)")));
    // Looks at the tail only, so commands added further up in the pop-up do not disturb this
    // check.
    EXPECT_EQ(pop.mid(pop.size() - 3), (QStringList{"定義情報", "表・列", "SQLリファレンス"}));
    EXPECT_EQ(Main->findChild<QAction *>(QStringLiteral("mnuPopEditOpen"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(Main->mnuMacroRun->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(MenuTexts(menu("mnuAdmin")),
              (QStringList{"ユーザー情報(&U)", "テーブルスペース情報(&T)", "セッション情報(&S)", "ロック情報(&L)", "サーバ情報(&D)",
                           "パフォーマンス情報(&Q)", "-", "バックアップ(&B)", "リストア(&E)", "ロード(&O)"}));
    EXPECT_EQ(MenuTexts(Main->mnuToolBar),
              (QStringList{"標準", "編集", "表示", "ツール", "管理", "新規作成", "-", "位置の初期化"}));
    const QStringList view = MenuTexts(menu("mnuDisplay"));
    // Fixes only the first four entries; of the rest of this menu, the test asks just for the
    // workspace entry.
    EXPECT_EQ(view.mid(0, 4), (QStringList{"SQL実行(&S)", "スクリプト実行", "表・列", "SQLリファレンス"}));
    EXPECT_TRUE(view.contains(QStringLiteral("ワークスペース")));
    // No web address is set, so the home-page submenu stays hidden.
    EXPECT_FALSE(Main->mnuHelpHomePage->menuAction()->isVisible());
    // Hints: the short text is the tool tip.
    EXPECT_EQ(Main->Act("actDBCommit")->toolTip(), QStringLiteral("COMMIT"));
    EXPECT_EQ(Main->Act("actEditRename")->whatsThis(), QStringLiteral("選択中のオブジェクト名を変更します。"));
}

// Compares the same five actions before and after a connection opens, so the change can come only
// from the connection. After that the list style and the new-object button show that commands
// really reach the connection window, which records what it was asked to do.
TEST_F(MainCommandsTest, SixToolBarsCarryTheirCommandsAndConnectionCommandsFollowTheSelector)
{
    Make();
    for (QToolBar *bar : {Main->pnlDB, Main->pnlEdit, Main->pnlTool, Main->pnlAdmin, Main->pnlNewObj, Main->pnlTool2}) {
        SCOPED_TRACE(bar->objectName().toStdString());
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->isMovable());
        EXPECT_EQ(Main->toolBarArea(bar), Qt::TopToolBarArea);
    }
    // actions() counts separators as well as buttons, so adding either one to these bars changes
    // the numbers.
    EXPECT_EQ(Main->pnlNewObj->actions().size(), 9);
    EXPECT_EQ(Main->pnlAdmin->actions().size(), 6);
    for (QAction *a : {Main->btnNewTable, Main->actAdminUser, Main->actViewSQL, Main->mnuReload, Main->mnuDispList})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    auto *conn = StubConnForm::Open(Main, QStringLiteral("u"), QStringLiteral("db"));
    for (QAction *a : {Main->btnNewTable, Main->actAdminUser, Main->actViewSQL, Main->mnuReload, Main->mnuDispList})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // List and detail style reach every connection window.
    Main->mnuDispList->trigger();
    // The style is checked on both sides, in the connection window and in the main window's own
    // flag, since the two must not drift apart.
    EXPECT_FALSE(conn->ReportStyle);
    EXPECT_FALSE(Main->ObjectListReport());
    Main->mnuDispReport->trigger();
    EXPECT_TRUE(conn->ReportStyle);
    // A new-object button opens an empty editor of its type in the current schema.
    conn->SetParam(QStringLiteral("MetaDefSchema"), QStringLiteral("sales"));
    Main->btnNewView->trigger();
    // "sales" in the second field is the schema set as MetaDefSchema just before. Comparing with a
    // list of one entry also shows that a single trigger opens a single editor.
    EXPECT_EQ(conn->Opened, QStringList{QStringLiteral("47|sales||0|0|0|")});
}

// Triggers commands that need a connection while none is open. The expected result is silence: the
// same child windows in the same order and no message box.
TEST_F(MainCommandsTest, WindowCommandsDoNothingWithoutAConnection)
{
    Make();
    EditorChild *child = AddEditor();
    child->memo->setText(QStringLiteral("select * from public.emp"));
    // Positions are line, index, line, index with an exclusive end, so 14 to 24 selects
    // "public.emp". The commands thus have a usable object name, and only the connection is
    // lacking.
    child->memo->setSelection(0, 14, 0, 24);
    Focus(child->memo);
    const QList<QWidget *> before = Main->ChildWindows();
    for (const char *name : {"actViewSQL", "actViewField", "actAdminSession"})
        Main->Act(QLatin1String(name))->trigger();
    Flush();
    EXPECT_EQ(Main->ChildWindows(), before);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('\n')).toStdString();
}

// One table drives four situations: a writable editor without and with a selection, a read-only
// editor with a selection, and an edit box. Each pass compares every action with its column, so a
// new editing command needs one row here and no new code.
TEST_F(MainCommandsTest, EditingCommandsAreEnabledByTheFocusedControl)
{
    Make();
    EditorChild *child = AddEditor();
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    struct Row {
        const char *action;
        bool writableNoSel, writableSel, readOnlySel, lineEdit;
    };
    // Case conversion, indenting and opening need a selection in a writable editor but are enabled
    // in the edit box, although it is empty here. Running a macro is off in all four columns,
    // because this test never records one.
    const Row rows[] = {
        {"actEditUndo", true, true, false, true},       {"actEditRedo", true, true, false, true},
        {"actEditCut", true, true, false, true},        {"actEditDelete", true, true, false, true},
        {"actEditCopy", true, true, true, true},        {"actEditSelectAll", true, true, true, true},
        {"actEditPaste", true, true, false, true},      {"actEditReplace", true, true, false, false},
        {"actEditFind", true, true, true, false},       {"actEditJump", true, true, true, false},
        {"actEditFormat", true, true, false, false},    {"actEditComment", true, true, false, false},
        {"actEditUpperCase", false, true, false, true}, {"actEditIndentF", false, true, false, true},
        {"actEditOpen", false, true, false, true},      {"actEditMacroSave", true, true, false, false},
        {"actEditMacroExec", false, false, false, false}, {"actEditRename", true, true, true, true},
        {"actEditSelectMode", true, true, true, false},
    };
    child->memo->setText(QStringLiteral("select 1"));
    child->readOnly->setText(QStringLiteral("select 2"));
    Focus(child->memo);
    for (const Row &r : rows)
        EXPECT_EQ(On(r.action), r.writableNoSel) << "writable, no selection: " << r.action;
    child->memo->setSelection(0, 0, 0, 6);
    // No call to UpdateEditActions here: the editor already has the focus, so the selection change
    // itself has to refresh the actions once the events are processed.
    Flush();
    for (const Row &r : rows)
        EXPECT_EQ(On(r.action), r.writableSel) << "writable, selection: " << r.action;
    // Selected before the focus moves, so that the update inside Focus already sees the selection.
    child->readOnly->setSelection(0, 0, 0, 6);
    Focus(child->readOnly);
    for (const Row &r : rows)
        EXPECT_EQ(On(r.action), r.readOnlySel) << "read-only: " << r.action;
    Focus(child->edit);
    for (const Row &r : rows)
        EXPECT_EQ(On(r.action), r.lineEdit) << "edit box: " << r.action;
    // Formatting needs text that is not blank.
    child->memo->setText(QStringLiteral("   \n  "));
    Focus(child->memo);
    EXPECT_FALSE(On("actEditFormat"));
    // Paste needs text on the clipboard.
    QApplication::clipboard()->clear();
    // Again without an explicit update. The clipboard change alone has to disable the paste
    // command while the editor keeps the focus.
    Flush();
    EXPECT_FALSE(On("actEditPaste"));
}

// Traces one text through the edit box commands: "abc" becomes "aBC", is selected as a whole,
// deleted and then brought back.
TEST_F(MainCommandsTest, EditBoxCommandsActOnTheBoxAndRedoUndoes)
{
    Make();
    EditorChild *child = AddEditor();
    Focus(child->edit);
    // Typed and not set with setText, because QLineEdit drops its undo history on setText.
    QTest::keyClicks(child->edit, QStringLiteral("abc"));
    // QLineEdit takes a start and a length, unlike the editor's line and index pairs. Start 1 with
    // length 2 is "bc", hence "aBC" afterwards.
    child->edit->setSelection(1, 2);
    Trigger("actEditUpperCase");
    EXPECT_EQ(child->edit->text(), QStringLiteral("aBC"));
    Trigger("actEditSelectAll");
    EXPECT_EQ(child->edit->selectedText(), QStringLiteral("aBC"));
    Trigger("actEditDelete");
    EXPECT_EQ(child->edit->text(), QString());
    Trigger("actEditRedo");  // an edit box has no redo: it undoes
    EXPECT_EQ(child->edit->text(), QStringLiteral("aBC"));
}

TEST_F(MainCommandsTest, FindNextFindPreviousAndTheirMessages)
{
    Make();
    EditorChild *child = AddEditor();
    child->memo->setText(QStringLiteral("日本語 Emp\nemp emp\nEMP"));
    child->memo->setCursorPosition(0, 0);
    Focus(child->memo);
    Main->FindDialog();
    Main->FindText()->setText(QStringLiteral("emp"));
    Main->FindMatchCase()->setChecked(true);
    Trigger("actEditFindNext");
    int l1, i1, l2, i2;
    child->memo->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ((QList<int>{l1, i1, l2, i2}), (QList<int>{1, 0, 1, 3}));
    Trigger("actEditFindNext");
    child->memo->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ((QList<int>{l1, i1}), (QList<int>{1, 4}));
    Trigger("actEditFindNext");
    // The third search finds no further "emp". It must report that and not start again from the
    // top. The list has just one entry, so the two successful searches showed no box.
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("検索文字列 emp は見つかりませんでした。")});
    // Backward without match case from the end.
    Main->FindMatchCase()->setChecked(false);
    child->memo->setCursorPosition(2, 3);
    Trigger("actEditFindPrev");
    child->memo->getSelection(&l1, &i1, &l2, &i2);
    // The search starts at the end of "EMP" and goes backward. With match case off it takes that
    // word, starting at index 0 of the last line.
    EXPECT_EQ((QList<int>{l1, i1}), (QList<int>{2, 0}));
    // Japanese text before a match keeps the character positions.
    child->memo->setCursorPosition(1, 0);
    Trigger("actEditFindPrev");
    EXPECT_EQ(child->memo->selectedText(), QStringLiteral("Emp"));
    // Three Japanese characters and a space come before the match, so its character position is 4.
    // Counted in UTF-8 bytes it would be 10, and the selection would land in the wrong place.
    EXPECT_EQ(child->memo->SelStart(), 4);
    EXPECT_EQ(child->memo->SelLength(), 3);
    // Find next from the replace dialog uses that dialog's match-case flag.
    Main->ReplaceDialog();
    Main->ReplaceFindText()->setText(QStringLiteral("EMP"));
    Main->ReplaceMatchCase()->setChecked(true);
    child->memo->setCursorPosition(0, 0);
    Main->EditFindNext(true);
    child->memo->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ((QList<int>{l1, i1}), (QList<int>{2, 0}));
}

// Three parts share one open replace dialog: a table of whole-text replacements, the single undo
// step with the empty find text, and the step-by-step replacement that moves on to the next hit.
TEST_F(MainCommandsTest, ReplaceAndReplaceAll)
{
    Make();
    EditorChild *child = AddEditor();
    Focus(child->memo);
    Main->ReplaceDialog();
    struct Case {
        const char *text, *find, *with;
        bool matchCase;
        const char *result;
        int count;
    };
    const Case cases[] = {
        // A replacement holding the find text is not found again.
        {"a a\na", "a", "aa", false, "aa aa\naa", 3},
        {"Abc abc ABC", "abc", "x", true, "Abc x ABC", 1},
        {"Abc abc ABC", "abc", "x", false, "x x x", 3},
        {"nothing here", "zzz", "y", false, "nothing here", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Boxes.clear();
        child->memo->setText(QString::fromUtf8(c.text));
        Main->ReplaceFindText()->setText(QString::fromUtf8(c.find));
        Main->ReplaceText()->setText(QString::fromUtf8(c.with));
        Main->ReplaceMatchCase()->setChecked(c.matchCase);
        Main->ReplaceAll();
        EXPECT_EQ(child->memo->text(), QString::fromUtf8(c.result));
        // The count is reported even when it is 0, as in the "zzz" case, where the text stays as
        // it was.
        EXPECT_EQ(Boxes, QStringList{QString::number(c.count) + QStringLiteral("個の置換を行いました。")});
    }
    // One undo step takes the whole replacement back.
    child->memo->setText(QStringLiteral("x x x"));
    Main->ReplaceFindText()->setText(QStringLiteral("x"));
    Main->ReplaceText()->setText(QStringLiteral("y"));
    Main->ReplaceAll();
    // A single undo has to restore all three places. If each replacement were its own undo step,
    // two of them would still read "y".
    child->memo->undo();
    EXPECT_EQ(child->memo->text(), QStringLiteral("x x x"));
    // An empty find text does nothing at all.
    Boxes.clear();
    Main->ReplaceFindText()->clear();
    Main->ReplaceAll();
    EXPECT_TRUE(Boxes.isEmpty());
    // Replace: the selection equal to the find text is replaced, then the next one is found.
    child->memo->setText(QStringLiteral("ab AB ab"));
    Main->ReplaceFindText()->setText(QStringLiteral("ab"));
    Main->ReplaceText()->setText(QStringLiteral("X"));
    Main->ReplaceMatchCase()->setChecked(false);
    // Selects the first "ab" as if a search had just found it. ReplaceOne turns it into "X" and
    // then selects "AB", which matches because match case is off.
    child->memo->setSelection(0, 0, 0, 2);
    Main->ReplaceOne();
    EXPECT_EQ(child->memo->text(), QStringLiteral("X AB ab"));
    EXPECT_EQ(child->memo->selectedText(), QStringLiteral("AB"));
    // Index 7 is the end of "X AB ab". Nothing is selected there and no text follows, so nothing
    // is replaced and the search reports its failure. This message has no spaces around the find
    // text, unlike the one of the find command.
    child->memo->setCursorPosition(0, 7);
    Main->ReplaceOne();
    EXPECT_EQ(Boxes.last(), QStringLiteral("検索文字列abは見つかりませんでした。"));
}

// Each case types an answer into the input box through OnBox and then looks at the caret or at the
// message. Typed line numbers count from 1 and Row counts from 0, so "4" must give row 3; the
// blanks around it are ignored.
TEST_F(MainCommandsTest, JumpAsksForALineAndReportsOneItCannotReach)
{
    Make();
    EditorChild *child = AddEditor();
    child->memo->setText(QStringLiteral("1\n2\n3\n4\n5"));
    Focus(child->memo);
    QString answer;
    // Captures answer by reference, so the handler is set once and each case just changes the
    // string. Boxes that are not input questions pass through untouched.
    OnBox = [&](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::Input)
            r.value = answer;
    };
    struct Case {
        const char *typed;
        int row;            // expected caret row, -1: a message
        const char *message;
    };
    const Case cases[] = {
        {" 4 ", 3, nullptr},
        {"5", 4, nullptr},
        {"6", -1, "指定行 6 は見つかりませんでした。"},
        {"x1", -1, "指定行 x1 は見つかりませんでした。"},
        {"-3", 0, nullptr},  // below line 1: the first line, no failure
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Boxes.clear();
        answer = QString::fromUtf8(c.typed);
        // Starts in row 1, which no case expects, so a jump that leaves the caret where it was
        // cannot pass.
        child->memo->setCursorPosition(1, 0);
        Main->EditJump();
        if (c.row >= 0) {
            EXPECT_EQ(child->memo->Row(), c.row);
            EXPECT_EQ(Boxes.size(), 1);  // the question only
        } else {
            // The question was recorded first, so the failure message is the last entry.
            EXPECT_EQ(Boxes.last(), QString::fromUtf8(c.message));
        }
    }
}

TEST_F(MainCommandsTest, FormattingStartsAtTheSelectedLineAndRefusesLongLines)
{
    Make();
    EditorChild *child = AddEditor();
    Focus(child->memo);
    child->memo->setText(QStringLiteral("-- 日本語\nselect a,b from t where x=1"));
    // A selection from the middle of the second line formats the whole line.
    child->memo->setSelection(1, 9, 1, 28);
    Main->EditFormat();
    const QString text = child->memo->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("-- 日本語\n"))) << text.toStdString();
    // The formatter's CR LF become the editor's own line breaks.
    EXPECT_EQ(text.mid(text.indexOf(QLatin1Char('\n')) + 1),
              FormatSQL(QStringLiteral("select a,b from t where x=1")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_FALSE(text.contains(QLatin1Char('\r'))) << text.toStdString();
    // One line over 1000 characters anywhere refuses the whole command.
    const QString longLine = QStringLiteral("select 1 ") + QString(1000, QLatin1Char('x'));
    child->memo->setText(QStringLiteral("select 1\n") + longLine);
    child->memo->setSelection(0, 0, 0, 8);
    Main->EditFormat();
    EXPECT_EQ(child->memo->text(), QStringLiteral("select 1\n") + longLine);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("1行の文字数が1000文字を超えているため、整形できません。")});
}

// Follows a recording from start to replay. The same action starts and ends it, with its caption
// showing which comes next, and running stays disabled while the recording is still open.
TEST_F(MainCommandsTest, MacroRecordingTogglesItsCaptionAndRunIsEnabledAfterARecording)
{
    Make();
    EditorChild *child = AddEditor();
    child->memo->SetMacroList(SharedMacroList());
    Focus(child->memo);
    EXPECT_EQ(Main->Act("actEditMacroSave")->text(), QStringLiteral("マクロ記録開始"));
    Trigger("actEditMacroSave");
    EXPECT_EQ(Main->Act("actEditMacroSave")->text(), QStringLiteral("マクロ記録終了"));
    EXPECT_FALSE(On("actEditMacroExec"));
    // Real key events, since the recorder has to see typing. Both keys go into the text and into
    // the macro, so replaying it at the caret gives "abab".
    QTest::keyClicks(child->memo, QStringLiteral("ab"));
    Trigger("actEditMacroSave");
    EXPECT_EQ(Main->Act("actEditMacroSave")->text(), QStringLiteral("マクロ記録開始"));
    EXPECT_TRUE(On("actEditMacroExec"));
    Trigger("actEditMacroExec");
    EXPECT_EQ(child->memo->text(), QStringLiteral("abab"));
}

TEST_F(MainCommandsTest, IndentSelectionModeAndCommentOnTheEditor)
{
    Make();
    EditorChild *child = AddEditor();
    child->memo->setText(QStringLiteral("a\nb\nc"));
    child->memo->setSelection(0, 0, 1, 1);
    Focus(child->memo);
    Trigger("actEditIndentF");
    // Accepts a blank or a tab, so the test does not depend on how the editor is set to indent.
    // The reverse command must then restore the exact text.
    EXPECT_TRUE(child->memo->RowText(0).startsWith(QLatin1Char(' ')) || child->memo->RowText(0).startsWith(QLatin1Char('\t')));
    EXPECT_NE(child->memo->RowText(1), QStringLiteral("b"));
    EXPECT_EQ(child->memo->RowText(2), QStringLiteral("c"));
    Trigger("actEditIndentR");
    EXPECT_EQ(child->memo->text(), QStringLiteral("a\nb\nc"));
    Trigger("actEditSelectMode");
    EXPECT_EQ(child->memo->SelectionMode(), TkdMemo::smBox);
    EXPECT_TRUE(Main->Act("actEditSelectMode")->isChecked());
    EXPECT_FALSE(On("actEditFormat"));  // formatting needs line mode
    Trigger("actEditSelectMode");
    EXPECT_EQ(child->memo->SelectionMode(), TkdMemo::smLine);
}

// Writes five command files before the window exists, then checks order, captions and the shortcut
// of the menu built from them. The last part removes the files and rebuilds, which must leave only
// the separator and the registration command.
TEST_F(MainCommandsTest, UserCommandMenuIsOrderedByNumberThenNameAndRebuildsCleanly)
{
    const QString dir = AppDataFolder() + QStringLiteral("USERCMD/");
    QDir().mkpath(dir);
    // The file is closed when f goes out of scope, so the content is on disk before the menu reads
    // it. A failed ASSERT in here leaves only the lambda, not the test.
    auto write = [&](const QString &name, const QString &body) {
        QFile f(dir + name + QStringLiteral(".cmd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
    };
    // 16449 is 0x4041, Ctrl plus the code of the A key, and comes back below as Ctrl+A on the
    // fourth entry.
    write(QStringLiteral("B"), QStringLiteral("<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"1\" SHORTCUT=\"16449\"/></KDDOC>"));
    write(QStringLiteral("A"), QStringLiteral("<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"1\"/></KDDOC>"));
    write(QStringLiteral("C"), QStringLiteral("<KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"0\"/></KDDOC>"));
    // Version 3 is not accepted, so its SEQ of 9 is ignored and the entry sorts with 0. The file
    // name holds a "&", which the menu text must double, or Qt would take it for a mnemonic.
    write(QStringLiteral("D&E"), QStringLiteral("<KDDOC KDDOC-VERSION=\"3\"><USERCMD SEQ=\"9\"/></KDDOC>"));
    write(QStringLiteral("F"), QStringLiteral("not xml"));
    Make();
    Main->SetCommandList();
    // The second call is deliberate: a rebuild has to replace the old items and not append to
    // them.
    Main->SetCommandList();
    QStringList names;
    for (QAction *a : Main->mnuCommandMenu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // C (0), then the unreadable ones with 0 in name order, then B and A (1) by the exchange sort.
    EXPECT_EQ(names, (QStringList{"C", "D&&E", "F", "B", "A", "-", "ユーザー定義コマンドの登録(&M)"}));
    EXPECT_EQ(Main->mnuCommandMenu->actions().at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QDir(dir).removeRecursively();
    Main->SetCommandList();
    EXPECT_EQ(Main->mnuCommandMenu->actions().size(), 2);
}

// Pins an order that is not stable. Sorted by name the list is A(1), B(1), C(0); the exchange by
// number swaps A with C, giving C, B, A, and equal numbers are not swapped again. A stable sort
// would return C, A, B and fail here.
TEST(UserCommandOrder, ExchangeSortByNumberAfterTheNameSort)
{
    const QList<TCommandEntry> sorted = OrderCommandEntries({{"B", 1}, {"A", 1}, {"C", 0}});
    QStringList names;
    for (const TCommandEntry &e : sorted)
        names << e.Name;
    EXPECT_EQ(names, (QStringList{"C", "B", "A"}));
    // With equal numbers no exchange takes place and the name order stays. It ignores case: "C"
    // comes last, although in plain character order it would be before "a".
    const QList<TCommandEntry> plain = OrderCommandEntries({{"b", 0}, {"C", 0}, {"a", 0}});
    EXPECT_EQ(plain.at(0).Name, QStringLiteral("a"));
    EXPECT_EQ(plain.at(2).Name, QStringLiteral("C"));
}

// Maps small definition files to their tag. OBJECT gives 0 whatever the output type is; TABLE with
// type 1 gives 2; a type that is absent or not a number counts as 0 and gives 1. An unknown kind
// still gives 0, while -1 marks a file that cannot be used.
TEST(ReportTags, ObjectListKindIsZeroOtherKindsTheirOutputTypePlusOneUnusableFilesSkipped)
{
    QTemporaryDir dir;
    struct Case {
        const char *body;
        int tag;
    };
    // Version 1.5 is accepted, but a missing version or version 3 is not. A foreign root element,
    // a document without XLSDEF and text that is not XML also give -1.
    const Case cases[] = {
        {"<KDDOC KDDOC-VERSION=\"2\"><XLSDEF TYPE=\"OBJECT\" OUTPUTTYPE=\"1\"/></KDDOC>", 0},
        {"<KDDOC KDDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"1\"/></KDDOC>", 2},
        {"<KDDOC KDDOC-VERSION=\"1.5\"><XLSDEF TYPE=\"VIEW\"/></KDDOC>", 1},
        {"<KDDOC KDDOC-VERSION=\"2\"><XLSDEF TYPE=\"VIEW\" OUTPUTTYPE=\"abc\"/></KDDOC>", 1},
        {"<KDDOC KDDOC-VERSION=\"2\"><XLSDEF TYPE=\"UNKNOWN\" OUTPUTTYPE=\"1\"/></KDDOC>", 0},
        {"<KDDOC><XLSDEF TYPE=\"VIEW\"/></KDDOC>", -1},
        {"<KDDOC KDDOC-VERSION=\"3\"><XLSDEF TYPE=\"TABLE\"/></KDDOC>", -1},
        {"<OTHER><XLSDEF TYPE=\"TABLE\"/></OTHER>", -1},
        {"<KDDOC KDDOC-VERSION=\"2\"/>", -1},
        {"broken", -1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        const QString path = dir.filePath(QString::number(n++) + QStringLiteral(".def"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.body);
        // Closed before the read, as QFile buffers its writes and ReadReportTag opens the file on
        // its own.
        f.close();
        EXPECT_EQ(ReadReportTag(path), c.tag);
    }
    EXPECT_EQ(ReadReportTag(dir.filePath(QStringLiteral("missing.def"))), -1);
}

// Checks each pair in both directions, so the two functions stay inverse to each other. The codes
// combine a key in the low byte with 0x2000 for Shift, 0x4000 for Ctrl and 0x8000 for Alt; 0x4000
// | 0xBD is therefore Ctrl and the minus key.
TEST(ShortcutCodes, CommandFileCodesConvertBothWays)
{
    struct Case {
        int code;
        QKeySequence key;
    };
    const Case cases[] = {
        {0x4041, QKeySequence(Qt::CTRL | Qt::Key_A)},
        {0x2000 | 0x70, QKeySequence(Qt::SHIFT | Qt::Key_F1)},
        {0x8000 | 0x4000 | 0x31, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1)},
        {0x2E, QKeySequence(Qt::Key_Delete)},
        {0x4000 | 0xBD, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortcutCodeToKeySequence(c.code), c.key) << c.code;
        EXPECT_EQ(KeySequenceToShortcutCode(c.key), c.code) << c.code;
    }
    EXPECT_TRUE(ShortcutCodeToKeySequence(0).isEmpty());
    // A low byte without a matching key gives an empty sequence, not a bare Ctrl.
    EXPECT_TRUE(ShortcutCodeToKeySequence(0x4000 | 0xFF).isEmpty());
}

// Takes one report item through three states: no connection, a connection with nothing selected,
// and a connection with a selected object. Only the last one enables it.
TEST_F(MainCommandsTest, ReportItemsNeedASelectedObjectOfTheCurrentConnection)
{
    const QString dir = AppDataFolder() + QStringLiteral("xlsdef/");
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("Tables.def"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<KDDOC KDDOC-VERSION=\"2\"><XLSDEF TYPE=\"TABLE\" OUTPUTTYPE=\"0\"/></KDDOC>");
    f.close();
    Make();
    // value(0) returns null for an empty menu, so a missing item ends in the ASSERT below and not
    // in a crash.
    QAction *item = Main->mnuReportMenu->actions().value(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Tables"));
    // Output type 0 plus one, by the same rule that ReadReportTag follows.
    EXPECT_EQ(item->data().toInt(), 1);
    // Raises the signal that opening the menu would raise, without a pop-up on the screen. The
    // item's state is worked out there, so it has to run again after each change of the connection
    // or selection.
    auto refresh = [this] { QMetaObject::invokeMethod(Main->mnuReportMenu, "aboutToShow"); };
    refresh();
    EXPECT_FALSE(item->isEnabled());
    auto *conn = StubConnForm::Open(Main, QStringLiteral("u"), QStringLiteral("db"));
    refresh();
    EXPECT_FALSE(item->isEnabled());
    conn->Selected = 1;
    refresh();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(Main->Act("actToolReportSetup")->isEnabled());
    QDir(dir).removeRecursively();
}

// Only one child menu may be in the bar at a time. It sits at index 3, right after the file, edit
// and view menus; merging it again must not double it, another menu takes its place, and null
// leaves the window's own seven.
TEST_F(MainCommandsTest, ChildMenuJoinsAfterTheViewMenuAndLeavesAgain)
{
    Make();
    auto titles = [this] {
        QStringList t;
        for (QAction *a : Main->menuBar()->actions())
            t << a->text();
        return t;
    };
    // Both menus live on the stack and stay the test's property. The final merge with null takes
    // them out of the bar before they are destroyed.
    QMenu objects(QStringLiteral("オブジェクトリスト(&O)"));
    QMenu other(QStringLiteral("その他"));
    Main->MergeMenu(&objects);
    EXPECT_EQ(titles().at(3), QStringLiteral("オブジェクトリスト(&O)"));
    Main->MergeMenu(&objects);
    EXPECT_EQ(titles().count(QStringLiteral("オブジェクトリスト(&O)")), 1);
    Main->MergeMenu(&other);
    EXPECT_FALSE(titles().contains(QStringLiteral("オブジェクトリスト(&O)")));
    EXPECT_EQ(titles().at(3), QStringLiteral("その他"));
    Main->MergeMenu(nullptr);
    EXPECT_EQ(titles().size(), 7);
}

// By default QMainWindow answers a status tip with a temporary message, and QStatusBar hides its
// normal widgets while one is shown. The test sends such tips and expects the panel text, its
// visibility and the empty message to stay.
TEST_F(MainCommandsTest, HintsNeverOverwriteTheStatusPanels)
{
    Make();
    Main->SetStatusText(QStringLiteral("3個のオブジェクトがあります。"));
    QStatusTipEvent tip(QStringLiteral("SQL実行画面を開きます。"));
    QApplication::sendEvent(Main, &tip);
    QStatusTipEvent fromBar(QStringLiteral("データベースに接続します。"));
    // Sent to a tool bar this time. Qt passes an unhandled status tip on to the parent widgets, so
    // hints of buttons reach the main window by this way.
    QApplication::sendEvent(Main->pnlDB, &fromBar);
    Flush();
    EXPECT_EQ(Main->StatusText(2), QStringLiteral("3個のオブジェクトがあります。"));
    EXPECT_TRUE(Main->stsMain->Panel(2)->isVisible());
    EXPECT_TRUE(Main->stsMain->currentMessage().isEmpty());
}

TEST_F(MainCommandsTest, F1OpensAnExistingPageOfTheFocusedWindow)
{
    Make();
    QList<QUrl> opened;
    // Records the address and reports success in place of opening a browser.
    THTMLHelp::SetOpenHook([&](const QUrl &url) {
        opened << url;
        return true;
    });
    EditorChild *child = AddEditor();
    // Set on the child window, while the focus goes to the editor inside it. F1 therefore has to
    // look up through the parents to find the page number.
    child->setProperty("HelpContext", 50200);
    Focus(child->memo);
    QTest::keyClick(child->memo, Qt::Key_F1);
    Focus(Main->cmbDBName);
    QTest::keyClick(Main->cmbDBName, Qt::Key_F1);
    Trigger("actHelp");
    // Removed before the first ASSERT, because the hook refers to the local list and an ASSERT
    // that fails leaves the function at once.
    THTMLHelp::SetOpenHook({});
    ASSERT_EQ(opened.size(), 3);
    EXPECT_TRUE(opened.at(0).toLocalFile().endsWith(QStringLiteral("/50200.html")));
    EXPECT_TRUE(opened.at(1).toLocalFile().endsWith(QStringLiteral("/100.html")));
    EXPECT_TRUE(opened.at(2).toLocalFile().endsWith(QStringLiteral("/index.html")));
    for (const QUrl &url : opened)
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toString().toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('\n')).toStdString();
}

// Builds the text from fixed facts, so layout and formatting can be compared line by line. The
// version number 150004 becomes 15.4, and the upper-case letter in the search path must not be
// changed.
TEST(SupportInformation, TextShowsPathsAsTheyAreAndSplitsTheSearchPath)
{
    TSupportFacts f;
    f.Version = QStringLiteral("0.1 (x86_64)");
    f.ProgramPath = QStringLiteral("/opt/Kelvane/bin/vantor");
    f.LibpqPath = QStringLiteral("/usr/lib/x86_64-linux-gnu/libpq.so.5");
    f.LibpqVersion = 150004;
    f.OS = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    f.Group = QStringLiteral("staff");
    // The colon at the end yields a third, empty part. It is kept as a line holding only the
    // indentation, so the text shows the path as it really is.
    f.Path = QStringLiteral("/usr/Local/bin:/usr/bin:");
    const QStringList text = SupportText(f);
    EXPECT_EQ(text, (QStringList{
                        "【Kelvane情報】",
                        "  バージョン         : 0.1 (x86_64)",
                        "  プログラムのパス   : /opt/Kelvane/bin/vantor",
                        "",
                        "【PostgreSQL情報】",
                        "  libpqのパス        : /usr/lib/x86_64-linux-gnu/libpq.so.5",
                        "  libpqのバージョン  : 15.4",
                        "",
                        "【OS情報】",
                        "  OS                 : Debian GNU/Linux 12 (bookworm)",
                        "  ユーザ権限         : staff",
                        "  PATH環境変数       : /usr/Local/bin",
                        "                       /usr/bin",
                        "                       ",
                    }));
    // The running system gives every fact.
    const TSupportFacts here = SupportFacts();
    EXPECT_TRUE(here.LibpqPath.contains(QStringLiteral("libpq"))) << here.LibpqPath.toStdString();
    EXPECT_GT(here.LibpqVersion, 0);
    EXPECT_FALSE(here.Group.isEmpty());
}

TEST_F(MainCommandsTest, SupportDialogCopiesItsTextOnce)
{
    Make();
    TfrmSupport dlg(Main);
    // Emptied first, so that text left by an earlier test cannot pass for the copied one.
    QApplication::clipboard()->clear();
    dlg.actCopyExecute();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("クリップボードに出力しました。")});
    EXPECT_EQ(QApplication::clipboard()->text(), dlg.txtSupport->toPlainText());
    EXPECT_TRUE(dlg.txtSupport->toPlainText().contains(QStringLiteral("\n  PATH環境変数       : ")));
    EXPECT_TRUE(dlg.txtSupport->isReadOnly());
}

// Goes from class name to context number to page file, and so finds a class without a number as
// well as a number without a page.
TEST(HelpPages, EveryWindowClassHasAnExistingPage)
{
    const QString folder = THTMLHelp::HelpFolder();
    ASSERT_FALSE(folder.isEmpty());
    const char *const classes[] = {"TfrmMain", "TfrmLogon", "TfrmObject", "TfrmTable", "TfrmSQL", "TfrmPreview",
                                   "TfrmConst", "TfrmOption", "TfrmEditorOption", "TfrmSupportless", "TfrmIndexAdviser",
                                   "TfrmComment", "TfrmSession", "TfrmDDLExec"};
    for (const char *name : classes) {
        const int context = HelpContextOfClass(QLatin1String(name));
        // The negative case: this name has no help page and must give 0, so it skips the page
        // check.
        if (qstrcmp(name, "TfrmSupportless") == 0) {
            EXPECT_EQ(context, 0);
            continue;
        }
        EXPECT_GT(context, 0) << name;
        EXPECT_TRUE(QFileInfo::exists(THTMLHelp::PageFor(context))) << name;
    }
}

// Two connections are open, so that a command sent only to the current one would be noticed.
// Switching the option on sends COMMIT and switching it off sends BEGIN. If it starts as off, each
// connection records COMMIT, then nothing for the unchanged dialog, then BEGIN.
TEST_F(MainCommandsTest, AnUpdateToCommitChangeEndsOrStartsTheTransactionOfEveryConnection)
{
    Make();
    auto *a = StubConnForm::Open(Main, QStringLiteral("a"), QStringLiteral("db"));
    auto *b = StubConnForm::Open(Main, QStringLiteral("b"), QStringLiteral("db"));
    const bool before = TkdOption::Global().UpdateToCommit;
    bool next = !before;
    // The options dialog as the command opens it: the box set to `next`, then OK.
    auto options = [&] {
        EXPECT_TRUE(RunOptionsCommand(Main, [&](TfrmOption *d) { d->chkUpdateToCommit->setChecked(next); }, true));
        Flush();
    };
    options();
    EXPECT_EQ(TkdOption::Global().UpdateToCommit, next);
    const QString first = next ? QStringLiteral("COMMIT") : QStringLiteral("BEGIN");
    EXPECT_EQ(a->Statements, QStringList{first});
    EXPECT_EQ(b->Statements, QStringList{first});
    // No change: nothing is sent.
    options();
    EXPECT_EQ(a->Statements.size(), 1);
    // Changes the option back. This checks the opposite statement and also leaves the global
    // option as the test found it.
    next = before;
    options();
    EXPECT_EQ(a->Statements.last(), next ? QStringLiteral("COMMIT") : QStringLiteral("BEGIN"));
    EXPECT_EQ(b->Statements.size(), 2);
    EXPECT_EQ(TkdOption::Global().UpdateToCommit, before);
}

TEST_F(MainCommandsTest, EveryImageInUseResolves)
{
    Make();
    // The indexes of the commands, the new-object buttons and the object kinds, and of the
    // windows' own buttons: テスト (43), the function runner's RESULT row (79), the preview's
    // zoom (100, 101), the join dialog's OK (109).
    const int indexes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,  16,  17,  18, 19,
                           20, 21, 22, 23, 24, 25, 26, 27, 28, 41, 45, 46, 47,  51,  52,  55,  57,  58,  66, 68,
                           69, 91, 92, 98, 103, 105, 106, 107, 119, 120, 126, 127, 43, 79, 100, 101, 109};
    for (int i : indexes) {
        const QIcon icon = Main->Image(i);
        EXPECT_FALSE(icon.isNull()) << i;
        // An icon can be non-null and still have nothing to draw, so the pixmap is requested too.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << i;
    }
    // None of them is drawn as its bare number.
    EXPECT_EQ(Main->ImagesWithoutPicture(), QList<int>());
    // Data generation shows the theme's picture, not a glyph of its number.
    if (QIcon::hasThemeIcon(QStringLiteral("edit-table-insert-row-below"))) {
        EXPECT_EQ(Main->Image(103).name(), QStringLiteral("edit-table-insert-row-below"));
    }
    // The buttons of the windows and frames show pictures, not glyphs of their numbers.
    if (QIcon::hasThemeIcon(QStringLiteral("go-top"))) {
        for (int i : {29, 30, 35, 36, 37, 38, 86, 87, 88, 89, 93, 96, 99, 110, 112, 117})
            EXPECT_FALSE(Main->Image(i).name().isEmpty()) << i;
    }
    for (QAction *a : Main->findChildren<QAction *>()) {
        // Limits the check to actions that carry a category; actions that Qt's own widgets create
        // have no such property.
        if (a->property("category").isValid() && !a->icon().isNull()) {
            EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->objectName().toStdString();
        }
    }
}

// A replacement (and a find text) of any length pasted into the replace dialog's boxes is used
// whole. Before, both boxes cut their text at 32,767 characters.
TEST_F(MainCommandsTest, ALongReplacementIsUsedWhole)
{
    Make();
    EditorChild *child = AddEditor();
    Focus(child->memo);
    Main->ReplaceDialog();
    // Each piece has 11 characters, so 10,000 of them make 110,000. The running number keeps the
    // pieces different, and a cut or shifted text cannot match by chance.
    QString with;
    for (int i = 0; i < 10000; ++i)
        with += QStringLiteral("置換%1 abc ").arg(i % 10000, 4, 10, QLatin1Char('0'));
    ASSERT_GT(with.size(), 100000);
    // 40,000 characters, so the find text alone is already beyond the old limit of 32,767.
    const QString find = with.left(40000);
    child->memo->setText(QStringLiteral("[") + find + QStringLiteral("]"));
    for (const auto &[box, text] : {std::pair{Main->ReplaceFindText(), find}, std::pair{Main->ReplaceText(), with}}) {
        QApplication::clipboard()->setText(text);
        box->setFocus();
        box->selectAll();
        // Pasted with the key, because setting the text from code would not go through the way a
        // user's text takes into the box.
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        // Compares with == and prints only the size; EXPECT_EQ would write both long texts into
        // the log on failure.
        EXPECT_TRUE(box->text() == text) << box->text().size();
    }
    Boxes.clear();
    Main->ReplaceAll();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("1個の置換を行いました。")});
    EXPECT_TRUE(child->memo->text() == QStringLiteral("[") + with + QStringLiteral("]")) << child->memo->text().size();
}

// ツール → エディタオプション: Ctrl+PgDn and Ctrl+PgUp switch the dialog's pages from any of
// its controls, as in the オプション dialog; a font and a size chosen in the lists with the
// arrow keys show in the sample at once and are what OK keeps. Before, the keys did nothing
// and only a mouse click in the lists chose a font or size.
TEST_F(MainCommandsTest, EditorOptionsSwitchPagesByKeysAndKeepAFontChosenWithTheKeys)
{
    Make();
    const TkdMemoProp before = SharedEditorProp();
    // Puts the shared editor settings back when the test ends in any way, including a failed
    // ASSERT, since later tests use the same settings.
    struct Restore {
        TkdMemoProp Prop;
        ~Restore() { SharedEditorProp() = Prop; }
    } restore{before};
    QStringList pages;
    QString font, size;
    // The trigger blocks while the modal dialog is open, so the second function does the work
    // inside it and must close it at the end. The result tells whether the dialog appeared at all.
    const bool shown = WhileModalShows<TfrmEditorOption>(
        [&] { Main->Act(QStringLiteral("actToolEditorOption"))->trigger(); },
        [&](TfrmEditorOption *d) {
            QApplication::setActiveWindow(d);
            auto page = [d] { return d->pgcOption->tabText(d->pgcOption->currentIndex()); };
            pages << page();
            d->chkAutoIndent->setFocus();
            QTest::keyClick(d->chkAutoIndent, Qt::Key_PageDown, Qt::ControlModifier);
            pages << page();
            // Goes to whichever control has the focus now, because the page with the check box is
            // no longer in front.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
            pages << page();
            // The third Ctrl+PgDn is pressed on the last page and has to stay there, not wrap
            // round. That is why the expected list names this page twice.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
            pages << page();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
            pages << page();
            // A font and a size chosen with the arrow keys.
            d->lstFontName->setFocus();
            const int fontRow = d->lstFontName->currentRow();
            // Moves up when the current font is the last in the list, as Down would then change
            // nothing.
            QTest::keyClick(d->lstFontName, fontRow + 1 < d->lstFontName->count() ? Qt::Key_Down : Qt::Key_Up);
            font = d->lstFontName->currentItem()->text();
            d->lstFontSize->setFocus();
            QTest::keyClick(d->lstFontSize, Qt::Key_Down);
            QTest::keyClick(d->lstFontSize, Qt::Key_Down);
            size = d->lstFontSize->currentItem()->text();
            // Checked before OK: the size field must follow the list at once.
            EXPECT_EQ(d->txtFontSize->text(), size);
            d->btnOK->click();
        });
    Flush();
    ASSERT_TRUE(shown);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("全般"), QStringLiteral("色・フォント"), QStringLiteral("予約語"),
                                  QStringLiteral("予約語"), QStringLiteral("色・フォント")}));
    // The chosen font must differ from the old one; otherwise the next check would pass even if OK
    // stored nothing.
    EXPECT_NE(font, before.Font.Name);
    EXPECT_EQ(SharedEditorProp().Font.Name, font);
    EXPECT_EQ(QString::number(SharedEditorProp().Font.Size), size);
    EXPECT_NE(SharedEditorProp().Font.Size, before.Font.Size);
}

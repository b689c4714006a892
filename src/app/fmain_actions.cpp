// The main window's actions, menus and tool bars, their enabling rules, the commands that open
// other windows, and the user-command, report and web-page submenus.
#include "app/fmain.h"
#include "core/kdedittarget.h"
#include "core/kdblockresults.h"
#include "app/fsupport.h"

#include "controls/feoption.h"
#include "controls/kdcomctrls.h"
#include "controls/kdhhelp.h"
#include "controls/kdmacro.h"
#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "controls/kdstsbar.h"
#include "core/kdopeners.h"
#include "core/kdshortcut.h"
#include "core/kdxlsdef.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdusercmd.h"
#include "platform/db/dbconnection.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QDesktopServices>
#include <QUrl>

namespace {
// The web-page addresses of the Help menu; empty hides the item.
const char *const kHomePageTop = "";
const char *const kHomePageTech = "";
const char *const kHomePageFAQ = "";
} // namespace

// Each row gives the action's name, its category, its menu caption, its hint and its image number.
// The name is the key by which Act() and On() find the action, so a renamed row must be renamed at
// those calls too. The hint is split at the bar character into tool tip and description, and an
// image of -1 leaves the action without an icon. The category is compared as text in
// CreateMainActions, where the rows of オブジェクトリスト get a different shortcut context.
QList<TMainActionRow> MainActionRows()
{
    return {
        {"actDBCommit", "ファイル", "コミット(&C)", "COMMIT|現在継続中のトランザクション操作を確定します。", 15},
        {"actDBRollback", "ファイル", "ロールバック(&R)", "ROLLBACK|現在継続中のトランザクション操作を取り消します。", 16},
        {"actDBLogon", "ファイル", "データベース接続(&L)", "データベース接続|データベースに接続します。", 13},
        {"actDBLogoff", "ファイル", "データベース切断(&D)", "データベース切断|データベースから切断します。", 14},
        {"actFileExit", "ファイル", "終了(&X)", "終了|アプリケーションを終了します。", -1},

        {"actEditUndo", "編集", "元に戻す(&U)", "元に戻す", 19},
        {"actEditRedo", "編集", "やり直し(&R)", "やり直し", -1},
        {"actEditCut", "編集", "切り取り(&T)", "切り取り", 20},
        {"actEditCopy", "編集", "コピー(&C)", "コピー", 21},
        {"actEditPaste", "編集", "貼り付け(&P)", "貼り付け", 22},
        {"actEditDelete", "編集", "削除(&D)", "削除", -1},
        {"actEditRename", "編集", "名前の変更(&H)", "名前の変更|選択中のオブジェクト名を変更します。", -1},
        {"actEditSelectAll", "編集", "すべて選択(&L)", "すべて選択", -1},
        {"actEditSelectMode", "編集", "矩形選択モード(&B)",
         "矩形選択モード|エディタの文字列選択方式を、通常の方式または矩形選択方式に切り替えます。", -1},
        {"actEditFind", "編集", "検索(&F)", "検索", 23},
        {"actEditFindNext", "編集", "次を検索(&S)", "次を検索", -1},
        {"actEditFindPrev", "編集", "前を検索(&P)", "", -1},
        {"actEditReplace", "編集", "置換(&E)...", "置換", -1},
        {"actEditJump", "編集", "行ジャンプ(&J)...", "行ジャンプ", -1},
        {"actEditFormat", "編集", "SQL整形(&O)", "SQL整形", -1},
        {"actEditComment", "編集", "コメント挿入/削除", "コメント挿入/削除", -1},
        {"actEditUpperCase", "編集", "大文字に変更", "大文字に変更", -1},
        {"actEditLowerCase", "編集", "小文字に変更", "小文字に変更", -1},
        {"actEditIndentF", "編集", "インデント", "インデント", -1},
        {"actEditIndentR", "編集", "逆インデント", "逆インデント", -1},
        {"actEditMacroSave", "編集", "マクロ記録開始", "マクロ記録開始|キーボードマクロの記録を開始します。", -1},
        {"actEditMacroExec", "編集", "マクロ実行", "マクロ実行|キーボードマクロを実行します。", -1},
        {"actEditOpen", "編集", "定義情報", "定義情報|選択中の文字列を元にオブジェクト定義画面を開きます。", 17},

        {"actViewSQL", "表示", "SQL実行(&S)", "SQL実行|SQL実行画面を開きます。", 10},
        {"actViewScript", "表示", "スクリプト実行", "スクリプト実行|スクリプト実行画面を開きます。", 11},
        {"actViewField", "表示", "表・列", "表・列|表・列選択画面を開きます。", 12},
        {"actViewTemplate", "表示", "SQLリファレンス", "SQLリファレンス|SQLリファレンスを開きます。", -1},

        {"actAdminUser", "管理", "ユーザー情報(&U)", "ユーザー情報|ユーザー情報を表示します。", 3},
        {"actAdminStorage", "管理", "テーブルスペース情報(&T)", "テーブルスペース情報|テーブルスペース情報を表示します。", 69},
        {"actAdminSession", "管理", "セッション情報(&S)", "セッション情報|セッション情報を表示します。", 5},
        {"actAdminLock", "管理", "ロック情報(&L)", "ロック情報|ロック情報を表示します。", 6},
        {"actAdminDatabase", "管理", "サーバ情報(&D)", "サーバ情報|サーバの設定情報を表示します。", 1},
        {"actAdminPerform", "管理", "パフォーマンス情報(&Q)", "パフォーマンス情報|データベースの状態を表示します。", 107},
        {"actAdminExport", "管理", "バックアップ(&B)", "バックアップ|バックアップ操作画面を開きます。", 7},
        {"actAdminImport", "管理", "リストア(&E)", "リストア|リストア操作画面を開きます。", 8},
        {"actAdminLoad", "管理", "ロード(&O)", "ロード|SQL*Loader操作画面を開きます。", 9},

        {"actToolCommandSetup", "ツール", "ユーザー定義コマンドの登録(&M)",
         "ユーザー定義コマンドの登録|ユーザー定義コマンドの登録画面を開きます。", -1},
        {"actToolReportSetup", "ツール", "レポート定義の登録(&R)", "レポート定義の登録|レポート定義の登録画面を開きます。", -1},
        {"actViewComp", "ツール", "オブジェクト比較(&C)", "オブジェクト比較|オブジェクト比較画面を開きます。", 119},
        {"actToolIndexAdviser", "ツール", "インデックスアドバイザ(&I)",
         "インデックスアドバイザ|インデックスアドバイザ画面を開きます。", 120},
        {"actViewSQLCatch", "ツール", "SQLキャッチ(&T)", "SQLキャッチ|データベースで実行されているSQL文を監視します。", 105},
        {"actViewSQLCRUD", "ツール", "テーブルアクセス表(&A)", "テーブルアクセス表", 106},
        {"actToolOption", "ツール", "オプション(&P)...", "オプション|アプリケーションの環境設定を行います。", -1},
        {"actToolEditorOption", "ツール", "エディタオプション(&E)...", "エディタオプション|エディタの環境設定を行います。", -1},
        {"actToolScriptOption", "ツール", "スクリプト出力オプション(&S)...",
         "スクリプト出力オプション|スクリプト出力の設定を行います。", -1},

        {"actWindowCascade", "ウィンドウ", "重ねて表示(&C)", "重ねて表示|ウィンドウを重ねて表示します。", 25},
        {"actWindowTileH", "ウィンドウ", "上下に並べて表示(&H)", "上下に並べる|ウィンドウを垂直方向に並べます。", 26},
        {"actWindowTileV", "ウィンドウ", "左右に並べて表示(&V)", "左右に並べる|ウィンドウを水平方向に並べます。", 27},
        {"actWindowMinimizeAll", "ウィンドウ", "全てを最小化(&M)", "最小化|ウィンドウを最小化します。", -1},
        {"actWindowClose", "ウィンドウ", "閉じる(&L)", "閉じる|ウィンドウを閉じます。", -1},

        {"actHelp", "ヘルプ", "Kelvane ヘルプ(&C)", "Kelvane ヘルプ(&C)|ヘルプファイルを開きます。", -1},
        {"actHelpHomePageTop", "ヘルプ", "Kelvane ホームページ(&P)", "Kelvane ホームページ|Kelvane ホームページを開きます。", -1},
        {"actHelpHomePageTech", "ヘルプ", "Kelvane 便利機能紹介(&T)",
         "Kelvane 便利機能紹介|Kelvane 便利機能紹介のホームページを開きます。", -1},
        {"actHelpHomePageFAQ", "ヘルプ", "Kelvane FAQ(&F)", "Kelvane FAQ|Kelvane FAQページを開きます。", -1},
        {"actHelpSupport", "ヘルプ", "サポート情報(&S)...", "サポート情報|サポートに必要な情報を表示します。", -1},

        {"actNew", "オブジェクトリスト", "新規作成(&N)", "新規作成|新しいオブジェクトを作成します。", -1},
        {"actOpen", "オブジェクトリスト", "開く(&O)", "開く|選択中のオブジェクトを開きます。", 17},
        {"actOpenDefine", "オブジェクトリスト", "定義情報を開く", "定義情報を開く|選択中したオブジェクトの定義情報を表示します。", 17},
        {"actOpenSource", "オブジェクトリスト", "ソースを開く", "ソースを開く|選択中したオブジェクトのソースを表示します。", -1},
        {"actOpenData", "オブジェクトリスト", "データを開く", "データを開く|選択したオブジェクトのデータを表示します。", -1},
        {"actOpenDataTop", "オブジェクトリスト", "データを開く(件数指定)",
         "データを開く(件数指定)|選択したオブジェクトのデータを表示します。", -1},
        {"actExec", "オブジェクトリスト", "実行(&E)", "実行|選択中のストアドプログラムを実行します。", 28},
        {"actScript", "オブジェクトリスト", "スクリプト出力(&S)", "スクリプト出力|選択したオブジェクトのスクリプトを出力します。", 18},
        {"actPrint", "オブジェクトリスト", "印刷(&P)", "印刷|選択したオブジェクトの情報を印刷します。", 98},
        {"actCross", "オブジェクトリスト", "クロスリファレンス(&F)",
         "クロスリファレンス|選択したオブジェクトの、他オブジェクトとの関連性を表示します。", 92},
        {"actMatrix", "オブジェクトリスト", "マトリックス表(&M)",
         "マトリックス表|選択したオブジェクトの、他オブジェクトとの関連性を一覧表示します。", -1},
        {"actGrant", "オブジェクトリスト", "権限(&G)", "権限|選択中のオブジェクトに権限を付与します。", 91},
        {"actAnalyze", "オブジェクトリスト", "統計情報(&A)", "統計情報|選択したオブジェクトの統計情報を求めます。", -1},
        {"actDelete", "オブジェクトリスト", "削除(&D)", "削除|選択中のオブジェクトを削除します。", 41},
        {"actGrep", "オブジェクトリスト", "全文検索", "全文検索|", 24},
        {"actExport", "オブジェクトリスト", "バックアップ(&R)", "エクスポート|選択中のオブジェクトをエクスポートします。", 7},
        {"actLoad", "オブジェクトリスト", "ロード(&L)", "ロード|選択したテーブルオブジェクトを対象に SQL*Loader を実行します。", 9},
    };
}

// An unknown name gives a null pointer, and callers here use the result without testing it. A name
// passed in must therefore be a row of MainActionRows(), spelled exactly alike.
QAction *TfrmMain::Act(const QString &name) const
{
    return FActions.value(name);
}

// Also called after creation, when UpdateEditActions swaps the caption and hint of the macro
// recording action.
static void SetHint(QAction *a, const QString &hint)
{
    // The short text is the tool tip; the long text is kept as the action's description.
    // Neither reaches the status bar, whose panels belong to the windows.
    a->setToolTip(hint.isEmpty() ? QString(a->text()).remove(QLatin1Char('&')) : hint.section(QLatin1Char('|'), 0, 0));
    // Everything after the first bar is taken. "COMMIT|text" gives the tool tip "COMMIT" and the
    // description "text"; a hint without a bar, such as "切り取り", becomes the tool tip and leaves
    // the description empty.
    a->setWhatsThis(hint.section(QLatin1Char('|'), 1));
}

// CreateMainActions has to come first: the Connect steps look the actions up by name and use
// members such as actDBLogoff directly. BuildBars and BuildMenus place the actions made here, so
// they can run only after this method.
void TfrmMain::BuildActions()
{
    CreateMainActions();
    ConnectFileAndEditActions();
    ConnectViewActions();
    ConnectToolActions();
    ConnectWindowAndHelpActions();
    CreateNewObjectButtons();
    CreateListMenuActions();
}

// Binds a command to the action of that name and runs it inside GuardedCall. The connection keeps
// its own copy of fn, so the callers' temporary lambdas may go out of scope, but whatever such a
// lambda captures by reference must outlive the action.
void TfrmMain::On(const char *name, std::function<void()> fn)
{
    connect(Act(QLatin1String(name)), &QAction::triggered, this, [fn] { GuardedCall(fn); });
}

// One action a row of the action table, with its default shortcut, hint and image.
void TfrmMain::CreateMainActions()
{
    // The default shortcuts come from a separate table and are matched by action name. An action
    // without a row there gets an empty key sequence from value(), which means no shortcut.
    QHash<QString, QKeySequence> defaults;
    for (const TShortcutRow &row : ShortcutRows())
        defaults.insert(QLatin1String(row.Action), TextToShortCut(QLatin1String(row.Default)));
    for (const TMainActionRow &row : MainActionRows()) {
        auto *a = new QAction(QString::fromUtf8(row.Caption), this);
        a->setObjectName(QLatin1String(row.Name));
        a->setProperty("category", QString::fromUtf8(row.Category));
        a->setShortcut(defaults.value(QLatin1String(row.Name)));
        a->setShortcutContext(Qt::WindowShortcut);
        SetHint(a, QString::fromUtf8(row.Hint));
        if (row.Image >= 0)
            a->setIcon(Image(row.Image));
        // From here on Act() can find the action. The object name set above is the key, so
        // changing it later would not move the entry.
        FActions.insert(a->objectName(), a);
    }
    // The shortcut carriers of the connection window's commands do nothing here: their keys
    // must not be taken from the connection window, so the main window never listens to them.
    for (QAction *a : std::as_const(FActions))
        if (a->property("category").toString() == QStringLiteral("オブジェクトリスト"))
            a->setShortcutContext(Qt::WidgetShortcut);

    // These members point to the same objects as the entries of FActions. They spare the bars and
    // menus a lookup, and enabling an action through either way affects both.
    actDBCommit = Act("actDBCommit");
    actDBRollback = Act("actDBRollback");
    actDBLogon = Act("actDBLogon");
    actDBLogoff = Act("actDBLogoff");
    actFileExit = Act("actFileExit");
    actViewSQL = Act("actViewSQL");
    actViewScript = Act("actViewScript");
    actViewField = Act("actViewField");
    actViewTemplate = Act("actViewTemplate");
    actViewComp = Act("actViewComp");
    actViewSQLCatch = Act("actViewSQLCatch");
    actViewSQLCRUD = Act("actViewSQLCRUD");
    actToolIndexAdviser = Act("actToolIndexAdviser");
    actAdminUser = Act("actAdminUser");
    actAdminStorage = Act("actAdminStorage");
    actAdminSession = Act("actAdminSession");
    actAdminLock = Act("actAdminLock");
    actAdminDatabase = Act("actAdminDatabase");
    actAdminPerform = Act("actAdminPerform");
    actAdminExport = Act("actAdminExport");
    actAdminImport = Act("actAdminImport");
    actAdminLoad = Act("actAdminLoad");
    actToolCommandSetup = Act("actToolCommandSetup");
}

void TfrmMain::ConnectFileAndEditActions()
{
    On("actDBCommit", [this] { actDBCommitExecute(); });
    On("actDBRollback", [this] { actDBRollbackExecute(); });
    On("actDBLogon", [this] { actDBLogonExecute(); });
    connect(actDBLogoff, &QAction::triggered, this, [this] { actDBLogoffExecute(); });
    connect(actFileExit, &QAction::triggered, this, &QWidget::close);

    // Undo and redo share one method, and the flag is true for redo. The same pattern serves
    // EditCase (true for upper case) and EditIndent (true for indent, false for the reverse).
    On("actEditUndo", [this] { EditUndo(false); });
    On("actEditRedo", [this] { EditUndo(true); });
    On("actEditCut", [this] { EditCut(); });
    On("actEditCopy", [this] { EditCopy(); });
    On("actEditPaste", [this] { EditPaste(); });
    On("actEditDelete", [this] { EditDelete(); });
    On("actEditRename", [this] { EditRename(); });
    On("actEditSelectAll", [this] { EditSelectAll(); });
    // Qt flips the check mark of a checkable action before it sends triggered. The mark is
    // therefore only provisional after a click; UpdateEditActions sets it again from the selection
    // mode the editor really has.
    Act("actEditSelectMode")->setCheckable(true);
    On("actEditSelectMode", [this] { EditSelectMode(); });
    On("actEditFind", [this] { EditFind(); });
    On("actEditFindNext", [this] { EditFindNext(false); });
    On("actEditFindPrev", [this] { EditFindPrev(); });
    On("actEditReplace", [this] { EditReplace(); });
    On("actEditJump", [this] { EditJump(); });
    On("actEditFormat", [this] { EditFormat(); });
    On("actEditComment", [this] { EditComment(); });
    On("actEditUpperCase", [this] { EditCase(true); });
    On("actEditLowerCase", [this] { EditCase(false); });
    On("actEditIndentF", [this] { EditIndent(true); });
    On("actEditIndentR", [this] { EditIndent(false); });
    On("actEditMacroSave", [this] { EditMacroSave(); });
    On("actEditMacroExec", [this] { EditMacroExec(); });
    On("actEditOpen", [this] { EditOpen(); });
}

void TfrmMain::ConnectViewActions()
{
    On("actViewSQL", [this] {
        // OpenWindow makes the same test, but here it has to come before the focus is moved.
        // Otherwise the command would take the focus out of the editor even when there is no
        // connection and no window opens.
        if (!CurrentForm())
            return;
        // The focus leaves the editor first, so the new window's editor takes it.
        if (pnlDB)
            pnlDB->setFocus();
        OpenWindow(QStringLiteral("TfrmSQL"), true);
    });
    On("actViewScript", [this] { OpenWindow(QStringLiteral("TfrmExecScript"), true); });
    On("actViewField", [this] { ViewFieldExecute(); });
    On("actViewTemplate", [this] {
        // The selection of the focused editor is handed over as the initial text. When the focus
        // is in any other control the cast gives null and the window gets an empty string.
        auto *memo = qobject_cast<TkdMemo *>(FocusedControl());
        OpenWindow(QStringLiteral("TfrmTemplate"), true,
                   {{QStringLiteral("Text"), memo ? memo->selectedText() : QString()}});
    });
    const std::pair<const char *, const char *> connectionWindows[] = {
        {"actAdminUser", "TfrmUserList"},     {"actAdminStorage", "TfrmStorage"},
        {"actAdminSession", "TfrmSession"},   {"actAdminLock", "TfrmLock"},
        {"actAdminDatabase", "TfrmDB"},       {"actAdminPerform", "TfrmPerform"},
        {"actAdminImport", "TfrmImp"},        {"actViewComp", "TfrmComp"},
        {"actToolIndexAdviser", "TfrmIndexAdviser"}, {"actViewSQLCatch", "TfrmSQLCatch"},
        {"actViewSQLCRUD", "TfrmSQLCRUD"},
    };
    for (const auto &[action, key] : connectionWindows) {
        // The lambda needs a value of its own, since the loop variables are gone by the time the
        // action is triggered. The same is done with the address and the object type in the loops
        // further down.
        const QString k = QLatin1String(key);
        On(action, [this, k] { OpenWindow(k, true); });
    }
}

// 表・列: the table browser opened on what the focused control has chosen.
void TfrmMain::ViewFieldExecute()
{
    TkdConnForm *current = CurrentForm();
    if (!current)
        return;
    // Both stay empty when nothing usable is chosen, and the browser still opens with empty
    // values. The one exception is an editor selection that cannot be read as a name, which ends
    // the command without a window.
    QString schema, table;
    QWidget *w = FocusedControl();
    if (auto *memo = qobject_cast<TkdMemo *>(w)) {
        // The selection is SQL: read as the server reads a table name, then found exactly
        // (an unqualified name in the current schema, else in public).
        if (memo->hasSelectedText()) {
            // A selection of the form schema.table fills both values from its two parts, within
            // the name length the connection allows. No result means the selected text is not such
            // a name.
            const std::optional<TSqlName> name = SelectedObjectName(memo->selectedText(), 2, current->NameLength());
            if (!name)
                return;
            table = name->Name();
            schema = name->Qualifier();
        }
    } else if (auto *list = qobject_cast<TkdListView *>(w)) {
        QTreeWidgetItem *item = list->currentItem();
        // The current item of a tree can be one that is not selected, so both are asked for. The
        // list must have the name in column 0 and the schema in column 1; a list with a single
        // column leaves both values empty.
        if (item && item->isSelected() && item->columnCount() > 1) {
            schema = item->text(1);
            table = item->text(0);
        }
    } else if (QWidget *objects = current->ObjectListWidget(); w && objects && (w == objects || objects->isAncestorOf(w))) {
        // The connection window's object list: its first selected row, whose schema opens;
        // its name is chosen when it is a table or a view (a function, a sequence or an
        // index chosen is no table the browser could find, and is not said to be missing).
        const QList<TkdConnForm::TObjectItem> items = current->SelectedObjectItems();
        // The schema is the first sub-item of the row, so a row without sub-items is passed over.
        // The image index serves as the object's type code here: for a function the schema is
        // still passed on, but the table name stays empty.
        if (!items.isEmpty() && !items.first().SubItems.isEmpty()) {
            schema = items.first().SubItems.first();
            const int kind = items.first().ImageIndex;
            if (kind == ObjectTypeCode::Table || kind == ObjectTypeCode::View || kind == ObjectTypeCode::TablePartition)
                table = items.first().Caption;
        }
    }
    OpenWindow(QStringLiteral("TfrmField"), true,
               {{QStringLiteral("Schema"), schema}, {QStringLiteral("TableName"), table}});
}

void TfrmMain::ConnectToolActions()
{
    On("actAdminExport", [this] {
        // The form is tested here and not left to OpenWindow, because the schema argument is read
        // from it before OpenWindow is called.
        TkdConnForm *current = CurrentForm();
        if (current)
            OpenWindow(QStringLiteral("TfrmExp"), true,
                       {{QStringLiteral("Mode"), 1},
                        {QStringLiteral("Schemas"), QStringList{current->ConnectionParam(QStringLiteral("MetaDefSchema"))}},
                        {QStringLiteral("Tables"), QStringList()}});
    });
    On("actAdminLoad", [this] {
        OpenWindow(QStringLiteral("TfrmLoader"), true,
                   {{QStringLiteral("Schemas"), QStringList()}, {QStringLiteral("Tables"), QStringList()}});
    });
    On("actToolCommandSetup", [this] {
        // The menu is rebuilt from the stored commands as soon as OpenWindow returns, whether or
        // not anything was changed. Without a registered opener the submenu is left as it is.
        if (kdopeners::IsRegistered(QStringLiteral("TfrmUserCommand"))) {
            OpenWindow(QStringLiteral("TfrmUserCommand"), false);
            SetCommandList();
        } else {
            OpenWindow(QStringLiteral("TfrmUserCommand"), false);
        }
    });
    On("actToolReportSetup", [this] {
        // Asked before the window is opened and used afterwards to decide whether the report
        // submenu is rebuilt.
        const bool known = kdopeners::IsRegistered(QStringLiteral("TfrmXLSSetup"));
        OpenWindow(QStringLiteral("TfrmXLSSetup"), false);
        if (known)
            SetReportList();
    });
    On("actToolOption", [this] {
        // The option is read on both sides of OpenWindow, and the open connections are touched
        // only if the two values differ. Confirming the dialog with the same setting therefore
        // neither commits nor begins anything.
        const bool before = TkdOption::Global().UpdateToCommit;
        OpenWindow(QStringLiteral("TfrmOption"), false);
        const bool after = TkdOption::Global().UpdateToCommit;
        if (before != after)
            for (TkdConnForm *conn : Connections()) {
                // Going from false to true sets keep-open to false, reads the pending results and
                // sends COMMIT; if the reading fails, this connection is skipped and the loop goes
                // on with the next. Going from true to false sets keep-open to true and sends
                // BEGIN, but not where a transaction is already open. The keep-open setting is
                // changed before the statement is sent in both directions.
                db::Connection *c = conn->dbsMain();
                if (c)
                    c->setKeepBlockOpen(!after);
                // Switched on: the block is committed once the results still read from a
                // cursor of it are read to their end (a failed read keeps it open, said in a box).
                if (after && !ReadBlockResultsBeforeItEnds(conn))
                    continue;
                // Switched off: a block begins now (unless one is open already).
                if (after || !c || !c->inTransaction())
                    conn->ExecuteSQL(after ? QStringLiteral("COMMIT") : QStringLiteral("BEGIN"));
            }
    });
    On("actToolEditorOption", [] { TfrmEditorOption::ShowWindow(&SharedEditorProp()); });
    On("actToolScriptOption", [this] { OpenWindow(QStringLiteral("TfrmScriptOption"), false); });
}

void TfrmMain::ConnectWindowAndHelpActions()
{
    On("actWindowCascade", [this] { ArrangeChildren([this] { CascadeChildren(); }, false); });
    // The orientation names the direction in which the windows follow one another, not the shape
    // of the tiles. H places them one above the other and so passes Qt::Vertical; V places them
    // side by side and passes Qt::Horizontal.
    On("actWindowTileH", [this] { ArrangeChildren([this] { TileChildren(Qt::Vertical); }, false); });
    On("actWindowTileV", [this] { ArrangeChildren([this] { TileChildren(Qt::Horizontal); }, false); });
    On("actWindowMinimizeAll", [this] {
        // The list is a copy in order of creation and is walked backwards, so the window created
        // last is minimized first.
        const QList<QMdiSubWindow *> subs = mdiMain->subWindowList(QMdiArea::CreationOrder);
        for (auto it = subs.crbegin(); it != subs.crend(); ++it)
            (*it)->showMinimized();
    });
    On("actWindowClose", [this] { mnuCloseWindowClick(); });

    On("actHelp", [this] { ShowHelp(0); });
    const std::pair<const char *, const char *> pages[] = {
        {"actHelpHomePageTop", kHomePageTop}, {"actHelpHomePageTech", kHomePageTech}, {"actHelpHomePageFAQ", kHomePageFAQ}};
    for (const auto &[action, url] : pages) {
        const QString address = QString::fromUtf8(url);
        // The address is stored on the action as well as in the handler. SetHomePage reads it from
        // there to decide whether the item is shown, so this has to run before SetHomePage.
        Act(QLatin1String(action))->setData(address);
        On(action, [address] { QDesktopServices::openUrl(QUrl(address)); });
    }
    On("actHelpSupport", [this] { TfrmSupport::ShowWindow(this); });
}

void TfrmMain::CreateNewObjectButtons()
{
    // New-object buttons: an empty editor of their type on the current connection.
    const std::tuple<QAction **, const char *, const char *, int> newButtons[] = {
        {&btnNewTable, "btnNewTable", "新規テーブル", 45},       {&btnNewIndex, "btnNewIndex", "新規インデックス", 46},
        {&btnNewView, "btnNewView", "新規ビュー", 47},           {&btnNewFunc, "btnNewFunc", "新規ファンクション", 52},
        {&btnNewType, "btnNewType", "新規タイプ", 55},           {&btnNewTrigger, "btnNewTrigger", "新規トリガー", 57},
        {&btnNewSeq, "btnNewSeq", "新規シーケンス", 58},         {&btnNewConst, "btnNewConst", "新規制約", 66},
        {&btnNewRule, "btnNewRule", "新規ルール", 127}};
    for (const auto &[member, name, text, code] : newButtons) {
        auto *a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(QString::fromUtf8(text));
        a->setIcon(Image(code));
        a->setData(code);
        *member = a;
        const int type = code;
        // The connection is looked up at the moment of the click, so the button follows whichever
        // connection window is current then. The empty name asks for a new object in that
        // connection's schema; without a connection the click does nothing.
        connect(a, &QAction::triggered, this, [this, type] {
            GuardedCall([this, type] {
                if (TkdConnForm *current = CurrentForm())
                    current->OpenObject(type, current->ConnectionParam(QStringLiteral("MetaDefSchema")), QString());
            });
        });
    }
}

// The object list's display style, reload, the bars' switches and the close command.
void TfrmMain::CreateListMenuActions()
{
    mnuDispList = new QAction(QStringLiteral("一覧(&L)"), this);
    mnuDispList->setObjectName(QStringLiteral("mnuDispList"));
    mnuDispReport = new QAction(QStringLiteral("詳細(&D)"), this);
    mnuDispReport->setObjectName(QStringLiteral("mnuDispReport"));
    mnuDispList->setCheckable(true);
    mnuDispReport->setCheckable(true);
    mnuDispReport->setChecked(true);
    // An action group is exclusive by default, so checking one style unchecks the other. That is
    // why ObjectListReport needs to look at the detail item only.
    auto *dispGroup = new QActionGroup(this);
    dispGroup->addAction(mnuDispList);
    dispGroup->addAction(mnuDispReport);
    // The list style of every connection window's object list.
    auto applyStyle = [this](bool report) {
        for (TkdConnForm *conn : Connections())
            conn->SetObjectListStyle(report);
    };
    // The handlers listen to triggered, which a click sends and setChecked does not. Setting the
    // check mark in code therefore changes no list; only a choice by the user reaches the
    // connection windows.
    connect(mnuDispList, &QAction::triggered, this, [applyStyle] { applyStyle(false); });
    connect(mnuDispReport, &QAction::triggered, this, [applyStyle] { applyStyle(true); });
    mnuReload = new QAction(QStringLiteral("最新の情報に更新(&R)"), this);
    mnuReload->setObjectName(QStringLiteral("mnuReload"));
    mnuReload->setShortcut(QKeySequence(Qt::Key_F5));
    connect(mnuReload, &QAction::triggered, this, &TfrmMain::mnuReloadClick);
    mnuTaskBar = new QAction(QStringLiteral("タスクバー"), this);
    mnuTaskBar->setObjectName(QStringLiteral("mnuTaskBar"));
    mnuTaskBar->setCheckable(true);
    // This is only the starting state. The View menu sets this mark and that of the status bar
    // item again from the bars themselves each time it opens.
    mnuTaskBar->setChecked(true);
    mnuStsbar = new QAction(QStringLiteral("ステータスバー"), this);
    mnuStsbar->setObjectName(QStringLiteral("mnuStsbar"));
    mnuStsbar->setCheckable(true);
    mnuStsbar->setChecked(true);
    mnuCloseWindow = new QAction(QStringLiteral("閉じる"), this);
    mnuCloseWindow->setObjectName(QStringLiteral("mnuCloseWindow"));
    SetHint(mnuCloseWindow, QStringLiteral("閉じる|選択中のウィンドウを閉じます。"));
    connect(mnuCloseWindow, &QAction::triggered, this, &TfrmMain::mnuCloseWindowClick);
}

// Looks up the opener registered under the key and gives it the current connection window as
// owner, the main window as parent and the named values. With needsConnection false the owner can
// be null, so the openers called that way must not count on one. When a connection is needed and
// there is none, the call ends silently.
void TfrmMain::OpenWindow(const QString &key, bool needsConnection, const QVariantHash &values)
{
    TkdConnForm *current = CurrentForm();
    if (needsConnection && !current)
        return;
    TOpenerArgs args;
    args.Owner = current;
    args.Parent = this;
    args.Values = values;
    // The window a command opened (or raised) comes to the front, also when building it
    // activated another window meanwhile.
    QPointer<QWidget> opened = kdopeners::Open(key, args);
    // The guarded pointer turns null if the window has been destroyed in the meantime, as a dialog
    // may be once it is closed. Only a window that sits in an MDI subwindow is brought forward by
    // ShowChild; others are left as their opener showed them.
    if (opened && SubWindowOf(opened))
        ShowChild(opened);
}

static QToolBar *MakeBar(TfrmMain *main, const char *name, const QString &caption)
{
    auto *bar = new QToolBar(caption, main);
    // The name must be unique and stay the same: Qt's saveState and restoreState recognize a tool
    // bar by its object name, and BuildMenus builds the name of the bar's menu item from it.
    bar->setObjectName(QLatin1String(name));
    bar->setIconSize(QSize(16, 16));
    bar->setMovable(true);
    bar->setFloatable(true);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

// Runs after BuildActions, whose actions it places, and before BuildMenus, which takes the
// show/hide item of each bar. The bars hold the same action objects as the menus, so one call of
// setEnabled changes the button and the menu item together.
void TfrmMain::BuildBars()
{
    pnlDB = MakeBar(this, "pnlDB", QStringLiteral("データベース"));
    pnlDB->addAction(actDBLogon);
    pnlDB->addAction(actDBLogoff);
    // Created without a parent; addWidget below hands it over to the tool bar, which then owns it.
    cmbDBName = new QComboBox;
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    cmbDBName->setToolTip(QStringLiteral("現行データベース"));
    cmbDBName->setMinimumWidth(340);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Only a pick by the user runs the enabling rule; selections made in code do not.
    connect(cmbDBName, &QComboBox::activated, this, [this] { GuardedCall([this] { cmbDBNameChange(); }); });
    pnlDB->addWidget(cmbDBName);
    pnlDB->addAction(actDBCommit);
    pnlDB->addAction(actDBRollback);

    pnlEdit = MakeBar(this, "pnlEdit", QStringLiteral("編集"));
    pnlEdit->addAction(Act("actEditUndo"));
    pnlEdit->addSeparator();
    pnlEdit->addAction(Act("actEditCut"));
    pnlEdit->addAction(Act("actEditCopy"));
    pnlEdit->addAction(Act("actEditPaste"));

    pnlTool = MakeBar(this, "pnlTool", QStringLiteral("ツール"));
    for (QAction *a : {actViewSQL, actViewScript, actViewField})
        pnlTool->addAction(a);

    pnlAdmin = MakeBar(this, "pnlAdmin", QStringLiteral("管理"));
    for (QAction *a : {actAdminUser, actAdminStorage, actAdminSession, actAdminLock, actAdminDatabase, actAdminPerform})
        pnlAdmin->addAction(a);

    pnlNewObj = MakeBar(this, "pnlNewObj", QStringLiteral("新規オブジェクト"));
    for (QAction *a : {btnNewTable, btnNewIndex, btnNewView, btnNewFunc, btnNewType, btnNewTrigger, btnNewSeq,
                       btnNewConst, btnNewRule})
        pnlNewObj->addAction(a);

    pnlTool2 = MakeBar(this, "pnlTool2", QStringLiteral("ツール"));
    pnlTool2->addAction(actViewComp);
    pnlTool2->addAction(actToolIndexAdviser);
    pnlTool2->addAction(actViewSQLCatch);
    pnlTool2->addAction(actViewSQLCRUD);

    DockDefaultRows();

    // A right click in the tool-bar area pops up the tool-bar submenu.
    for (QToolBar *bar : {pnlDB, pnlEdit, pnlTool, pnlAdmin, pnlNewObj, pnlTool2}) {
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        // The submenu is created later, in BuildMenus. That works because the handler reads the
        // member only when the user right-clicks. The position arrives in the bar's own
        // coordinates and has to be turned into screen coordinates for the popup.
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this, bar](const QPoint &pos) { mnuToolBar->popup(bar->mapToGlobal(pos)); });
    }
}

// Needs the actions and the tool bars to exist already. The last step connects UpdateEditActions
// to the menus found as children of the main window at that moment, so a menu that is to follow
// the enabling rules has to be created before that loop.
void TfrmMain::BuildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mnuMain"));
    QMenu *file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->addAction(actDBCommit);
    file->addAction(actDBRollback);
    file->addAction(actDBLogon);
    file->addAction(actDBLogoff);
    file->addSeparator();
    file->addAction(actFileExit);

    QMenu *edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    popEditor = new QMenu(this);
    popEditor->setObjectName(QStringLiteral("popEditor"));
    // One list fills both the Edit menu and the editor's context menu, in the same order, with "-"
    // standing for a separator in both. Three names are treated differently in the loop: the macro
    // run, the rename and the open command.
    const char *const editMenu[] = {
        "actEditUndo", "actEditRedo", "-", "actEditCut", "actEditCopy", "actEditPaste", "actEditDelete",
        "actEditRename", "actEditSelectAll", "actEditSelectMode", "-", "actEditFind", "actEditFindNext",
        "actEditFindPrev", "actEditReplace", "actEditJump", "-", "actEditFormat", "actEditComment", "-",
        "actEditUpperCase", "actEditLowerCase", "-", "actEditIndentF", "actEditIndentR", "-",
        "actEditMacroSave", "actEditMacroExec", "-", "actEditOpen"};
    for (const char *name : editMenu) {
        if (qstrcmp(name, "-") == 0) {
            edit->addSeparator();
            popEditor->addSeparator();
            continue;
        }
        QAction *a = Act(QLatin1String(name));
        if (qstrcmp(name, "actEditMacroExec") == 0) {
            // The menu item carries Ctrl+M of its own besides the action's stored shortcut.
            mnuMacroRun = new QAction(a->icon(), a->text(), edit);
            mnuMacroRun->setObjectName(QStringLiteral("mnuMacroRun"));
            mnuMacroRun->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
            mnuMacroRun->setShortcutContext(Qt::WindowShortcut);
            connect(mnuMacroRun, &QAction::triggered, a, &QAction::trigger);
            connect(a, &QAction::changed, mnuMacroRun, [a, this] { mnuMacroRun->setEnabled(a->isEnabled()); });
            edit->addAction(mnuMacroRun);
            // Besides being in the menu, the item is added to the main window itself, which makes
            // the window a place where its shortcut is valid.
            addAction(mnuMacroRun);
            // The keys of the macro commands work the recording; a macro never records them.
            for (QAction *macro : {mnuMacroRun, a, Act("actEditMacroSave")})
                macro->setProperty(kMacroCommandProperty, true);
        } else {
            edit->addAction(a);
        }
        // Renaming is offered in the Edit menu only; the context menu goes straight on to the next
        // entry.
        if (qstrcmp(name, "actEditRename") == 0)
            continue;
        if (qstrcmp(name, "actEditOpen") == 0) {
            // The context menu gets its own item with Ctrl+O, built like the macro item above: its
            // trigger goes to the real action, and its enabled state follows that action.
            auto *popOpen = new QAction(a->icon(), a->text(), popEditor);
            popOpen->setObjectName(QStringLiteral("mnuPopEditOpen"));
            popOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
            popOpen->setShortcutContext(Qt::WindowShortcut);
            connect(popOpen, &QAction::triggered, a, &QAction::trigger);
            connect(a, &QAction::changed, popOpen, [a, popOpen] { popOpen->setEnabled(a->isEnabled()); });
            popEditor->addAction(popOpen);
            // The context menu does not hang in the menu bar, so an action found only there would
            // not answer to its shortcut in the main window. Adding it to the window makes Ctrl+O
            // work without the popup being open.
            addAction(popOpen);
        } else {
            popEditor->addAction(a);
        }
    }
    popEditor->addAction(actViewField);
    popEditor->addAction(actViewTemplate);
    SetSharedEditorPopup(popEditor);

    // The member is kept because MergeMenu finds the place for a merged menu by looking for this
    // menu in the bar.
    mnuView = bar->addMenu(QStringLiteral("表示(&V)"));
    QMenu *view = mnuView;
    view->setObjectName(QStringLiteral("mnuDisplay"));
    view->addAction(actViewSQL);
    view->addAction(actViewScript);
    view->addAction(actViewField);
    view->addAction(actViewTemplate);
    view->addSeparator();
    mnuToolBar = view->addMenu(QStringLiteral("ツールバー"));
    mnuToolBar->setObjectName(QStringLiteral("mnuToolBar"));
    const std::pair<QToolBar *, const char *> barItems[] = {{pnlDB, "標準"},    {pnlEdit, "編集"},  {pnlTool, "表示"},
                                                           {pnlTool2, "ツール"}, {pnlAdmin, "管理"}, {pnlNewObj, "新規作成"}};
    for (const auto &[tb, text] : barItems) {
        QAction *t = tb->toggleViewAction();
        // The item starts with the title of its bar, and pnlTool and pnlTool2 both have the title
        // ツール. The texts given here tell them apart: the first becomes 表示, the second stays ツール.
        t->setText(QString::fromUtf8(text));
        t->setObjectName(QStringLiteral("mnuBar_") + tb->objectName());
        mnuToolBar->addAction(t);
    }
    mnuToolBar->addSeparator();
    mnuToolBarReset = mnuToolBar->addAction(QStringLiteral("位置の初期化"));
    mnuToolBarReset->setObjectName(QStringLiteral("mnuToolBarReset"));
    connect(mnuToolBarReset, &QAction::triggered, this, [this] {
        if (ShowMessageBox(QStringLiteral("ツールバーの位置を初期化します。よろしいですか？"), MB_YESNO | MB_ICONQUESTION) == IDYES)
            ResetToolBars();
    });
    view->addAction(mnuWorkSpace);
    view->addAction(mnuTaskBar);
    view->addAction(mnuStsbar);
    view->addSeparator();
    view->addAction(mnuDispList);
    view->addAction(mnuDispReport);
    view->addSeparator();
    view->addAction(mnuReload);
    connect(view, &QMenu::aboutToShow, this, [this] {
        // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false
        // for a shown bar inside a window that is not on screen.
        mnuTaskBar->setChecked(!ctlTask->isHidden());
        mnuStsbar->setChecked(!stsMain->isHidden());
    });

    QMenu *admin = bar->addMenu(QStringLiteral("管理(&A)"));
    admin->setObjectName(QStringLiteral("mnuAdmin"));
    for (QAction *a : {actAdminUser, actAdminStorage, actAdminSession, actAdminLock, actAdminDatabase, actAdminPerform})
        admin->addAction(a);
    admin->addSeparator();
    for (QAction *a : {actAdminExport, actAdminImport, actAdminLoad})
        admin->addAction(a);

    QMenu *tool = bar->addMenu(QStringLiteral("ツール(&T)"));
    tool->setObjectName(QStringLiteral("mnuTool"));
    mnuCommandMenu = tool->addMenu(QStringLiteral("ユーザー定義コマンド"));
    mnuCommandMenu->setObjectName(QStringLiteral("mnuCommandMenu"));
    // This named separator is the border between the generated items above it and the fixed setup
    // item below it. ClearGenerated deletes from the top until it meets the name, so the separator
    // must keep both its name and its place. The separator of the report submenu does the same
    // work.
    mnuCommandMenu->addSeparator()->setObjectName(QStringLiteral("mnuTB1"));
    mnuCommandMenu->addAction(actToolCommandSetup);
    mnuReportMenu = tool->addMenu(QStringLiteral("レポート出力"));
    mnuReportMenu->setObjectName(QStringLiteral("mnuReportMenu"));
    mnuReportMenu->addSeparator()->setObjectName(QStringLiteral("mnuTB2"));
    mnuReportMenu->addAction(Act("actToolReportSetup"));
    // Report items act on the selected objects of the current connection window.
    connect(mnuReportMenu, &QMenu::aboutToShow, this, [this] {
        // Worked out afresh at each opening, because the selection changes without the menu being
        // told. The setup item is left out, so reports can be registered without a connection or a
        // selection.
        TkdConnForm *current = CurrentForm();
        const bool on = current && current->SelectedObjectCount() > 0;
        for (QAction *a : mnuReportMenu->actions())
            if (!a->isSeparator() && a != Act("actToolReportSetup"))
                a->setEnabled(on);
    });
    for (QAction *a : {actViewComp, actToolIndexAdviser, actViewSQLCatch, actViewSQLCRUD})
        tool->addAction(a);
    tool->addSeparator();
    tool->addAction(Act("actToolOption"));
    tool->addAction(Act("actToolEditorOption"));
    tool->addAction(Act("actToolScriptOption"));

    QMenu *window = bar->addMenu(QStringLiteral("ウィンドウ(&W)"));
    window->setObjectName(QStringLiteral("mnuWindow"));
    for (const char *name : {"actWindowCascade", "actWindowTileH", "actWindowTileV", "actWindowMinimizeAll"})
        window->addAction(Act(QLatin1String(name)));
    window->addSeparator();
    window->addAction(Act("actWindowClose"));
    // The list of open child windows follows, rebuilt each time the menu opens.
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        // The entries of the previous opening are recognized by their property and deleted, which
        // also takes them out of the menu. actions() returns a copy of the list, so the deletions
        // do not disturb the loop. The separator carries the same property; without it a new one
        // would pile up at each opening.
        for (QAction *a : window->actions())
            if (a->property("childWindow").isValid())
                delete a;
        const QList<QMdiSubWindow *> subs = mdiMain->subWindowList(QMdiArea::CreationOrder);
        if (subs.isEmpty())
            return;
        QAction *sep = window->addSeparator();
        sep->setProperty("childWindow", true);
        int n = 0;
        for (QMdiSubWindow *sub : subs) {
            QString title = sub->windowTitle();
            // A single ampersand would be taken as the mark of a menu key and vanish from the
            // title; doubled, it is shown as one.
            title.replace(QLatin1Char('&'), QLatin1String("&&"));
            // The digits 1 to 9 are the keys of the first nine windows; from the tenth on the
            // number is only shown (an "&1" of "10" would share the key of the first and make
            // the key only highlight the items instead of choosing one).
            ++n;
            // The third window titled "A&B" becomes "&3 A&&B", the tenth begins with a plain "10".
            // The title is filled in last, so a "%1" inside it is shown as it stands and not
            // replaced by the number.
            QAction *a = window->addAction((n <= 9 ? QStringLiteral("&%1 %2") : QStringLiteral("%1 %2")).arg(n).arg(title));
            a->setProperty("childWindow", true);
            a->setCheckable(true);
            a->setChecked(sub == mdiMain->activeSubWindow());
            // The entry lives until the menu is next opened, and its window may be closed before
            // that. The guarded pointer is null then, and the click does nothing.
            QPointer<QMdiSubWindow> target(sub);
            connect(a, &QAction::triggered, this, [this, target] {
                if (target && target->widget())
                    ShowChild(target->widget());
            });
        }
    });

    QMenu *help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addAction(Act("actHelp"));
    help->addSeparator();
    mnuHelpHomePage = help->addMenu(QStringLiteral("ホームページを開く"));
    mnuHelpHomePage->setObjectName(QStringLiteral("mnuHelpHomePage"));
    help->addSeparator();
    help->addAction(Act("actHelpSupport"));

    // Every menu runs the enabling rules before it shows.
    for (QMenu *m : findChildren<QMenu *>())
        connect(m, &QMenu::aboutToShow, this, &TfrmMain::UpdateEditActions);
}

bool TfrmMain::ObjectListReport() const
{
    return mnuDispReport->isChecked();
}

// Shows one extra menu in the menu bar, replacing the one shown before; null only takes the
// present one away. The menu still belongs to whoever passed it in: only its action is inserted
// and removed here, and nothing is deleted.
void TfrmMain::MergeMenu(QMenu *menu)
{
    // The same menu again needs no work. A null menu is done with only if no action is left
    // either: when FMergedMenu is already empty but FMergedAction is still set, the call goes on
    // and takes the leftover action out.
    if (menu == FMergedMenu && (menu || !FMergedAction))
        return;
    if (FMergedAction) {
        menuBar()->removeAction(FMergedAction);
        FMergedAction = nullptr;
    }
    FMergedMenu = menu;
    if (menu) {
        // After the View menu, before the Administration menu.
        QList<QAction *> top = menuBar()->actions();
        // With File, Edit, View and Administration in the bar, View is at 2 and the new menu goes
        // before the entry at 3. If View is missing or is the last entry, before is null and
        // insertAction appends the menu at the end.
        const int at = top.indexOf(mnuView->menuAction());
        QAction *before = at >= 0 && at + 1 < top.size() ? top.at(at + 1) : nullptr;
        FMergedAction = menu->menuAction();
        menuBar()->insertAction(before, FMergedAction);
        // A menu can be destroyed while it is merged, and its action goes with it, so both members
        // must be emptied or the next call would use a dead pointer. If another menu has been
        // merged since then, the test fails and that one stays. The handler hangs on FHandlers, so
        // it ends when that object is destroyed.
        connect(menu, &QObject::destroyed, FHandlers.get(), [this, menu] {
            if (FMergedMenu == menu || !FMergedMenu) {
                FMergedAction = nullptr;
                FMergedMenu = nullptr;
            }
        });
    }
}

void TfrmMain::UnmergeMenu(QMenu *menu)
{
    // Only the menu that is shown now can be taken out. A window giving up its menu after another
    // window has merged its own leaves the newer one in place.
    if (menu && FMergedMenu == menu)
        MergeMenu(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Enabling rules

// The menu bar and its menus take the focus while the user walks them with the keyboard
// (Alt+E): they are never the control an Edit command means (IsMenuControl).
bool TfrmMain::EditsControl(const QWidget *w) const
{
    // This also covers the case of no focus, so callers may pass the result of focusWidget without
    // testing it.
    if (!w || IsMenuControl(w))
        return false;
    const QWidget *top = w->window();
    if (top == this)
        return true;
    // A tool window of the main window (the SQL reference, the table and column browser):
    // its shortcuts are the main window's, so its controls take the Edit commands too, while
    // it is shown (a closed one hides and is no longer what the commands mean).
    if (top->windowType() != Qt::Tool || !top->isVisible())
        return false;
    // A tool window may be the child of a window that itself belongs to the main window, so the
    // whole chain of parents is followed. Dialogs do not get this far, because their window type
    // is not Qt::Tool.
    for (const QWidget *p = top->parentWidget(); p; p = p->parentWidget())
        if (p == this)
            return true;
    return false;
}

QWidget *TfrmMain::FocusedControl() const
{
    // The control the user last worked in, while it is shown: also while the menu bar has the
    // keyboard, while a dialog of the main window (find, replace) is active, and after a click
    // on the main window's menu bar or tool bar that activated the main window over a tool
    // window (the SQL reference), whose control the user was working in.
    if (EditsControl(FLastControl) && FLastControl->isVisible())
        return FLastControl;
    // Tried in this order: the control last worked in, the control with the keyboard focus now,
    // and the control the main window itself remembers as focused. The last one still gives an
    // answer while another window is active. The result can be null.
    QWidget *w = QApplication::focusWidget();
    if (EditsControl(w))
        return w;
    w = focusWidget();
    return IsMenuControl(w) ? nullptr : w;
}

bool TfrmMain::IsCommandBar(const QObject *o) const
{
    // Climbs from the object to its parents, so a child such as the connection combo box counts as
    // part of its bar. The bars are children of the main window, so they have to be compared
    // before the test for the main window ends the search. An object that is not a widget counts
    // as no bar.
    for (; o; o = o->parent()) {
        if (!o->isWidgetType())
            return false;
        const auto *w = static_cast<const QWidget *>(o);
        if (IsMenuControl(w))
            return true;
        for (const QToolBar *bar : {pnlDB, pnlEdit, pnlTool, pnlAdmin, pnlTool2, pnlNewObj})
            if (w == bar)
                return true;
        if (w == this)
            return false;
    }
    return false;
}

// Records the control in which the user types or clicks, which FocusedControl then prefers. It
// completes the focus handler in ConnectUpdates, which deliberately leaves the old control in
// place in one case and relies on the next key or click arriving here.
void TfrmMain::NoteWorkedIn(QObject *watched, const QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return;
    }
    if (!watched->isWidgetType() || IsCommandBar(watched))
        return;
    // A click gives the focus before the click reaches the filters, and a key goes to the
    // focused control: the focused control is where the user works now.
    QWidget *now = QApplication::focusWidget();
    // Most keys go to the control that is already recorded, so they end here without the enabling
    // rules running for each of them.
    if (now == FLastControl || !EditsControl(now))
        return;
    FLastControl = now;
    WatchEditControl(now);
    UpdateEditActions();
}

void TfrmMain::WatchEditControl(QWidget *control)
{
    // Drops all connections from the previous editor to the main window, not just the two made
    // below, so a connection of another kind between them would be lost as well. Without this step
    // an editor watched repeatedly would run the rules several times for one change.
    if (FWatchedSelection)
        disconnect(FWatchedSelection, nullptr, this, nullptr);
    FWatchedSelection = nullptr;
    // Only editors are watched. For any other control nothing is connected and FWatchedSelection
    // stays null.
    if (auto *memo = qobject_cast<TkdMemo *>(control)) {
        FWatchedSelection = memo;
        connect(memo, &QsciScintilla::selectionChanged, this, &TfrmMain::UpdateEditActions);
        connect(memo, &QsciScintilla::textChanged, this, &TfrmMain::UpdateEditActions);
    }
}

// Sets the Edit actions from the control given by FocusedControl. It reads only the present state
// and keeps none of its own, so it may be called at any time and any number of times; focus,
// selection, text, clipboard, window and menu events all lead here.
void TfrmMain::UpdateEditActions()
{
    QWidget *w = FocusedControl();
    auto *memo = qobject_cast<TkdMemo *>(w);
    const bool editor = memo != nullptr;
    const bool writable = editor && !memo->isReadOnly();
    const bool lineMode = editor && memo->SelectionMode() == TkdMemo::smLine;
    const bool selected = editor && memo->hasSelectedText();
    // For a control that is not an editor nothing is known about writing or selection, so both
    // flags are true and the commands stay available. For an editor they are strict: a read-only
    // one makes both false, and a writable one without a selection makes only sel false.
    const bool notReadOnly = !editor || writable;
    const bool sel = !editor || (selected && writable);
    auto set = [this](const char *name, bool on) { Act(QLatin1String(name))->setEnabled(on); };
    for (const char *name : {"actEditUndo", "actEditRedo", "actEditCut", "actEditDelete"})
        set(name, notReadOnly);
    set("actEditCopy", true);
    set("actEditRename", true);
    set("actEditSelectAll", true);
    // The pointer can be null and is tested before use. Paste needs text on the clipboard, so a
    // copied picture alone leaves it disabled.
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    set("actEditPaste", clip && clip->hasText() && notReadOnly);
    for (const char *name : {"actEditSelectMode", "actEditFind", "actEditFindNext", "actEditFindPrev", "actEditJump"})
        set(name, editor);
    // setChecked does not send triggered, so showing the editor's mode here does not run
    // EditSelectMode and switch the mode again.
    Act("actEditSelectMode")->setChecked(editor && !lineMode);
    set("actEditReplace", writable);
    set("actEditFormat", writable && lineMode && memo->HasNonBlankText());
    set("actEditComment", writable && (lineMode || selected));
    for (const char *name : {"actEditUpperCase", "actEditLowerCase", "actEditIndentF", "actEditIndentR", "actEditOpen"})
        set(name, sel);
    // The list can be null, which counts as not recording and disables the run command. The run
    // command also needs the waiting state, so a macro cannot be started while one is being
    // recorded.
    TkdMacroList *macros = SharedMacroList();
    const bool recording = macros && macros->Status() == TkdMacroStatus::msRecording;
    QAction *save = Act("actEditMacroSave");
    save->setEnabled(writable);
    // The caption offers to end the recording only while a writable editor is meant. If the focus
    // goes to a read-only control during a recording, the item is disabled and shows the start
    // caption until a writable editor is back.
    const bool showEnd = writable && recording;
    save->setText(showEnd ? QStringLiteral("マクロ記録終了") : QStringLiteral("マクロ記録開始"));
    SetHint(save, showEnd ? QStringLiteral("マクロ記録終了|キーボードマクロの記録を終了します。")
                          : QStringLiteral("マクロ記録開始|キーボードマクロの記録を開始します。"));
    set("actEditMacroExec", writable && macros && macros->Status() == TkdMacroStatus::msWaiting);
}

void TfrmMain::ConnectUpdates()
{
    // FHandlers is the receiver, so these handlers end with it. This matters because the
    // application object that sends the signal outlives the main window, and the handlers use the
    // window's members.
    connect(qApp, &QApplication::focusChanged, FHandlers.get(), [this](QWidget *, QWidget *now) {
        NoteChildFocus(now);
        if (EditsControl(now)) {
            // The window manager activating another window (a click on the main window's menu
            // bar while the SQL reference was active) moves the focus without the user working
            // in the control that gets it: the control of the other window stays the one the
            // commands mean until the user clicks or types somewhere (NoteWorkedIn).
            const bool activated = FFocusInReason == Qt::ActiveWindowFocusReason;
            // Example: the user works in the SQL reference and clicks the main window's menu bar.
            // The focus goes to an editor of the main window because its window became active,
            // while the control of the SQL reference is still visible in another window. So
            // pending is true and a Copy from the menu still means the SQL reference. A focus
            // change with another reason, or within one window, is taken over at once.
            const bool pending = activated && EditsControl(FLastControl) && FLastControl->isVisible()
                                 && FLastControl->window() != now->window();
            if (!pending)
                FLastControl = now;
        }
        // The argument is the control the commands mean, which is not always the one that has just
        // received the focus. It is also called when the focus goes to nothing, so that the
        // watched editor and the enabled state still agree.
        WatchEditControl(FocusedControl());
        UpdateEditActions();
    });
    // Copying in another program changes whether Paste is possible without any change of focus, so
    // the clipboard has to start the rules itself.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmMain::UpdateEditActions);
    connect(mdiMain, &QMdiArea::subWindowActivated, this, &TfrmMain::UpdateEditActions);
}

// ---------------------------------------------------------------------------------------------
// User-command, report and web-page submenus

int ReadReportTag(const QString &path)
{
    return XlsDefMenuTag(path);
}

static void ClearGenerated(QMenu *menu, const QString &separatorName)
{
    // Deletes items from the top up to the named separator, looping over a copy of the action
    // list. If no action has that name, the loop runs to the end and removes the fixed items too.
    for (QAction *a : menu->actions()) {
        if (a->objectName() == separatorName)
            break;
        menu->removeAction(a);
        delete a;
    }
}

// Rebuilds the submenu completely from the stored commands, so it can be called again after each
// change of the definitions. The old actions are deleted, so any pointer to one of them is invalid
// afterwards.
void TfrmMain::SetCommandList()
{
    ClearGenerated(mnuCommandMenu, QStringLiteral("mnuTB1"));
    const QList<TCommandEntry> entries = OrderCommandEntries(ListUserCommands(kMissingVersionAccepted));
    // After the clearing this is the separator. Each item is inserted directly before it, which
    // keeps the order of the list: A and then B give A, B, separator.
    QAction *first = mnuCommandMenu->actions().value(0);
    for (const TCommandEntry &e : entries) {
        // A copy, because replace changes the string in place. The caption gets doubled
        // ampersands, while the property keeps the real name: "A&B" is shown from "A&&B" but stays
        // "A&B" in commandName.
        QString caption = e.Name;
        auto *a = new QAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")), mnuCommandMenu);
        a->setProperty("commandName", e.Name);
        a->setShortcut(ShortcutCodeToKeySequence(e.Shortcut));
        a->setData(e.Seq);
        // Run in the current connection window, as its own item would: a command that cannot
        // run says why (its statements' errors the command reports itself).
        connect(a, &QAction::triggered, this, [this, a] {
            GuardedCall([this, a] {
                if (TkdConnForm *current = CurrentForm())
                    current->UserCommandClick(a);
            });
        });
        mnuCommandMenu->insertAction(first, a);
    }
    // Done last, when the submenu is complete. Every open connection window is given the rebuilt
    // menu, since the actions it was given earlier no longer exist.
    for (TkdConnForm *conn : Connections())
        conn->SetCommandList(mnuCommandMenu);
}

// Works like SetCommandList, with definition files in place of stored commands: clear down to the
// separator, insert before it, then pass the menu to the connection windows.
void TfrmMain::SetReportList()
{
    ClearGenerated(mnuReportMenu, QStringLiteral("mnuTB2"));
    QAction *first = mnuReportMenu->actions().value(0);
    for (const QString &name : XlsDefNames()) {
        // A file that cannot be used as a definition gets no item.
        const int tag = ReadReportTag(XlsDefPath(name));
        // A negative tag marks an unusable definition; zero and above are valid and are stored as
        // the item's data.
        if (tag < 0)
            continue;
        QString caption = name;
        auto *a = new QAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")), mnuReportMenu);
        a->setProperty("commandName", name);
        a->setData(tag);
        // Run in the current connection window on its selected objects. Whatever keeps the
        // report from running is said: the item was enabled when the menu opened, and the
        // selection or the connection may have gone since (a list that refilled meanwhile).
        connect(a, &QAction::triggered, this, [this, a] {
            GuardedCall([this, a] {
                TkdConnForm *current = CurrentForm();
                if (!current) {
                    ShowMessageBox(QStringLiteral("データベースに接続されていません。"), MB_OK | MB_ICONWARNING);
                    return;
                }
                // A missing connection is checked first, since the selection is asked of the
                // connection window. The message names the report by its property and not by the
                // caption, which may contain doubled ampersands.
                if (current->SelectedObjectCount() == 0) {
                    ShowMessageBox(a->property("commandName").toString()
                                       + QStringLiteral(" : 出力するオブジェクトが選択されていません。"),
                                   MB_OK | MB_ICONWARNING);
                    return;
                }
                current->ReportClick(a);
            });
        });
        mnuReportMenu->insertAction(first, a);
    }
    for (TkdConnForm *conn : Connections())
        conn->SetReportList(mnuReportMenu);
}

void TfrmMain::SetHomePage()
{
    // clear() deletes only actions that the menu owns. These three belong to the main window, so
    // they survive and can be added again, which lets this method be called repeatedly.
    mnuHelpHomePage->clear();
    for (const char *name : {"actHelpHomePageTop", "actHelpHomePageTech", "actHelpHomePageFAQ"}) {
        QAction *a = Act(QLatin1String(name));
        // Needs the address that ConnectWindowAndHelpActions stored as the action's data. An item
        // without one is hidden and also left out of the submenu.
        a->setVisible(!a->data().toString().isEmpty());
        if (a->isVisible())
            mnuHelpHomePage->addAction(a);
    }
    // If none of the three pages has an address, the submenu's own entry disappears from the Help
    // menu, so the user does not meet an empty submenu.
    mnuHelpHomePage->menuAction()->setVisible(!mnuHelpHomePage->isEmpty());
}

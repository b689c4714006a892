// Every dialog and tool window the program opens fits a 1024 × 768 screen and a 1366 × 768
// one: opened the way the user opens it (the main window's menus, the connection window's object commands, the
// commands inside the windows), each must show its controls whole within the screen's work
// area (a dialog) or within the main window's work area when the main window is maximised on
// that screen (a window inside the main window). Before, the backup window's layout needed
// more height than the work area of a 1440 × 900 screen had: its lists were cut at the bottom
// behind a scroll bar. Their captions are Japanese but for SQL, the server's own words and a
// few abbreviations (the full-text search dialog was titled "GREP"). What they show is whole at
// their first size: the lines of role and privilege lists, the privileges granted on an object,
// the plan's operations and costs, the hint of an empty box, and a source from its first line.
#include "controls/fprint.h"
#include "controls/kdchklst.h"
#include "controls/kdmemo.h"
#include "editors/user_list.h"
#include "editors/view_editor.h"
#include "frames/plan_frame.h"
#include "sqltools/fsql.h"
#include "support/modal.h"
#include "support/qt_japanese_texts.h"
#include "support/testdb_program.h"

#include <QDialog>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QLabel>
#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// A screen's work area less a desktop panel of 40 pixels (what a dialog's frame may take), and
// a dialog's client area in it within a title bar of 30 and borders of 4 pixels: the 1024 × 768
// screen first, where every window first opens, then the 1366 × 768 one.
QSize ScreenWork(int Width) { return QSize(Width, 728); }
QSize DialogClient(int Width) { return QSize(Width - 8, 728 - 34); }

class DialogSizesTest : public testdb::ProgramTest
{
protected:
    // A database of its own with the statement statistics view, which the SQL catch and the
    // table access matrix need, and a table and a function for the object commands.
    void BeforeLogon() override
    {
        FDatabase = testdb::uniqueName("dlgsize");
        testdb::exec(testdb::connect().get(), "CREATE DATABASE " + FDatabase + " TEMPLATE template0 ENCODING 'UTF8'");
        testdb::ConnPtr db = testdb::connect(FDatabase);
        testdb::exec(db.get(), "CREATE EXTENSION pg_stat_statements WITH SCHEMA public");
        testdb::exec(db.get(), "CREATE TABLE public.t (id int PRIMARY KEY, name text, \"CustomerNote\" text)");
        // Privileges on a column, passed on by a role of the sample: lines of the privilege list
        // longer than its designed column widths.
        testdb::exec(db.get(), "GRANT SELECT, UPDATE (\"CustomerNote\") ON public.t TO sample_manager WITH GRANT OPTION");
        testdb::exec(db.get(), "SET ROLE sample_manager; GRANT UPDATE (\"CustomerNote\") ON public.t TO sample_clerk; RESET ROLE");
        testdb::exec(db.get(), "CREATE FUNCTION public.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a'");
        // A table whose source is longer than its window shows.
        QStringList columns;
        for (int i = 1; i <= 40; ++i)
            columns << QStringLiteral("c%1 int").arg(i);
        testdb::exec(db.get(), "CREATE TABLE public.wide (" + columns.join(QStringLiteral(", ")) + ")");
        // A view whose plan has a join of two scans, each line with two costs.
        testdb::exec(db.get(), "CREATE VIEW public.v AS SELECT a.id, b.name FROM t a JOIN t b ON b.name = a.name");
    }
    QString LogonDatabase() const override { return FDatabase; }
    QString LogonSchema() const override { return QStringLiteral("public"); }
    void TearDown() override
    {
        ProgramTest::TearDown();
        if (!FDatabase.isEmpty())
            testdb::exec(testdb::connect().get(), "DROP DATABASE IF EXISTS " + FDatabase + " WITH (FORCE)");
    }
    QString FDatabase;
    struct TSeen {
        QString Class;
        bool Child = false; // a window inside the main window
        QSize Need;         // what its layout needs to show every control whole
        QSize Size;         // the size it opened with
        QStringList English; // captions in Latin letters only (none of them Japanese)
        QStringList Cut;     // texts shown cut: lists, plan cells, a source shown from below its top
    };
    // The cells of the window's lists that show their text cut at the window's first size: the
    // plan's operations and costs (the view's 実行計画 page), the privileges granted (権限).
    static QStringList CutTreeCells(QWidget *w)
    {
        QList<QTreeWidget *> trees;
        for (TfraExplan *f : w->findChildren<TfraExplan *>())
            trees << f->lstPlan();
        if (auto *granted = w->findChild<QTreeWidget *>(QStringLiteral("lstGrant")))
            trees << granted;
        QStringList cut;
        for (QTreeWidget *tree : trees) {
            if (!tree->isVisible())
                continue;
            const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int c = 0; c < tree->columnCount(); ++c) {
                    const QRect cell = tree->visualRect(tree->indexFromItem(*it, c));
                    if (cell.isEmpty())
                        continue;
                    int room = cell.width() - 2 * margin;
                    if (!(*it)->icon(c).isNull())
                        room -= tree->iconSize().width() + margin;
                    const QString text = (*it)->text(c);
                    if (tree->fontMetrics().horizontalAdvance(text) > room)
                        cut << QStringLiteral("%1 \"%2\" in %3 px").arg(tree->objectName(), text).arg(cell.width());
                }
        }
        return cut;
    }
    // The text boxes of the window that show a text they were given (a source, a sample)
    // from a later line than its first.
    static QStringList ScrolledTexts(QWidget *w)
    {
        QStringList scrolled;
        for (TkdMemo *m : w->findChildren<TkdMemo *>())
            if (m->isVisible() && m->lines() > 1 && m->firstVisibleLine() > 0)
                scrolled << QStringLiteral("%1 from its line %2").arg(m->objectName()).arg(m->firstVisibleLine() + 1);
        return scrolled;
    }
    // The empty text boxes of the window whose hint (Qt's own "ショートカットを押してください" among
    // them) is wider than the box shows.
    static QStringList CutPlaceholders(QWidget *w)
    {
        QStringList cut;
        for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
            if (!e->isVisible() || !e->text().isEmpty() || e->placeholderText().isEmpty())
                continue;
            QStyleOptionFrame option;
            option.initFrom(e);
            option.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e);
            const QMargins text = e->textMargins();
            // The text area less the two pixels the box keeps on each side of its text.
            const int room = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e).width()
                             - text.left() - text.right() - 4;
            if (e->fontMetrics().horizontalAdvance(e->placeholderText()) > room)
                cut << QStringLiteral("the hint \"%1\" in %2 px").arg(e->placeholderText()).arg(room);
        }
        return cut;
    }
    // The check lists of the window (roles, schemas, privileges) whose longest line does not
    // fit beside the boxes at the window's first size: the list shows it cut.
    static QStringList CutCheckLists(QWidget *w)
    {
        QStringList cut;
        for (TkdCheckListBox *l : w->findChildren<TkdCheckListBox *>())
            if (l->isVisible() && l->count() > 0 && l->sizeHintForColumn(0) > l->viewport()->width())
                cut << QStringLiteral("%1 (%2 of %3 px)")
                           .arg(l->objectName())
                           .arg(l->sizeHintForColumn(0))
                           .arg(l->viewport()->width());
        return cut;
    }
    // The window's title and the captions of its labels, buttons, groups and tabs that hold
    // Latin letters and no Japanese.
    static QStringList EnglishCaptions(QWidget *w)
    {
        QStringList texts{w->windowTitle()};
        for (QWidget *c : w->findChildren<QWidget *>()) {
            if (auto *l = qobject_cast<QLabel *>(c))
                texts << l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(c))
                texts << b->text();
            else if (auto *g = qobject_cast<QGroupBox *>(c))
                texts << g->title();
            else if (auto *t = qobject_cast<QTabWidget *>(c))
                for (int i = 0; i < t->count(); ++i)
                    texts << t->tabText(i);
        }
        QStringList english;
        for (const QString &t : texts) {
            bool latin = false, japanese = false;
            for (QChar ch : t) {
                if (ch.unicode() >= 0x3000)
                    japanese = true;
                else if (ch.isLetter())
                    latin = true;
            }
            if (latin && !japanese)
                english << t.trimmed();
        }
        return english;
    }
    // Runs `open` and measures the window of class `cls` that it brings up (a dialog, modal or
    // not, a tool window above the main window or a window inside it), then closes it.
    TSeen Measure(const char *cls, const std::function<void()> &open)
    {
        TSeen seen;
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        for (QWidget *w : Main->ChildWindows())
            before.insert(w);
        // A modal dialog is measured while it waits for the user; any other window once its
        // command has ended (it may still size itself while it loads).
        bool ended = false;
        auto look = [&]() -> bool {
            if (!seen.Class.isEmpty())
                return true;
            QList<QWidget *> candidates = QApplication::topLevelWidgets();
            candidates += Main->ChildWindows();
            for (QWidget *w : candidates) {
                if (before.contains(w) || !w->isVisible() || qstrcmp(w->metaObject()->className(), cls) != 0)
                    continue;
                if (!ended && !w->isModal())
                    continue;
                auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
                QWidget *outer = frame ? static_cast<QWidget *>(frame) : w;
                seen.Class = QLatin1String(cls);
                seen.Child = frame != nullptr;
                seen.Need = outer->minimumSizeHint().expandedTo(outer->minimumSize());
                seen.Size = outer->size();
                seen.English = EnglishCaptions(w);
                seen.Cut = CutCheckLists(w) + CutTreeCells(w) + ScrolledTexts(w) + CutPlaceholders(w);
                if (auto *d = qobject_cast<QDialog *>(w))
                    d->reject();
                else
                    w->close();
                return true;
            }
            return false;
        };
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] { look(); });
        poll.start();
        open();
        Flush();
        ended = true;
        EXPECT_TRUE(WaitFor(look, 20000)) << cls << " did not open: " << Boxes.join(u'|').toStdString();
        poll.stop();
        Flush();
        return seen;
    }
    // The object list's row `name` under the node of `kind`, selected with a click unless it
    // is the selection already: a click on the row already chosen is the user's gesture for
    // renaming it in place, and the list opens that editor once the double-click time has
    // passed. A command's window that opened within that time (the print dialog, the row chosen
    // by the command before) hid it, the editor opened behind it and stayed, and the list then
    // ignored every click on that row (Qt's view takes no press on the index it edits), so the
    // later commands on the row found it unselected (the print leaves its rows unselected).
    void Select(int kind, const QString &name)
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        ASSERT_TRUE(ClickTreeNode(kind));
        const QList<int> rows = Conn->lstObject->SelectedRows();
        if (rows.size() == 1 && Conn->lstObject->Model()->Row(rows.first()).Caption == name)
            return;
        for (QLineEdit *e : Conn->lstObject->viewport()->findChildren<QLineEdit *>())
            ASSERT_FALSE(e->isVisible()) << "the list is renaming a row: " << e->text().toStdString();
        ASSERT_TRUE(ClickListRow(name));
    }
    void ConnCommand(const char *name)
    {
        QAction *a = Conn->Action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    TfrmSQL *SQLWindow()
    {
        QApplication::setActiveWindow(Main);
        auto *w = KeyOpens<QWidget>(Qt::Key_S, Qt::ControlModifier);
        if (w)
            if (auto *memo = w->findChild<TkdMemo *>(QStringLiteral("txtSQL"))) {
                memo->setFocus();
                QTest::keyClicks(memo, QStringLiteral("select 1 from t"));
            }
        Flush();
        return qobject_cast<TfrmSQL *>(w);
    }
};

} // namespace

TEST_F(DialogSizesTest, EveryDialogAndToolWindowFits1024And1366By768Screens)
{
    // Qt's own texts in Japanese, as the program shows them.
    testsupport::TQtJapaneseTexts japanese;
    ASSERT_TRUE(japanese.Ok()) << testsupport::TQtJapaneseTexts::kMissing;
    // Questions on closing (typed SQL) are answered いいえ, messages OK.
    Answers.clear();
    OnBox = [this](MessageBoxRequest &r) {
        if ((r.flags & 0xF) == MB_YESNO || (r.flags & 0xF) == MB_YESNOCANCEL)
            Answers.push_back(IDNO);
    };
    auto command = [this](const char *name) {
        return [this, name] {
            QApplication::setActiveWindow(Main);
            EXPECT_TRUE(Command(QLatin1String(name))) << name;
        };
    };
    auto inSQLWindow = [this](const char *name) {
        return [this, name] {
            ASSERT_NE(SQLWindow(), nullptr);
            EXPECT_TRUE(Command(QLatin1String(name))) << name;
        };
    };
    auto onObject = [this](int kind, const char *object, const char *name) {
        return [this, kind, object, name] {
            Select(kind, QLatin1String(object));
            ConnCommand(name);
        };
    };
    // A command of the object's editor (定義情報を開く).
    auto inEditor = [this, onObject](int kind, const char *object, const char *name) {
        return [this, onObject, kind, object, name] {
            onObject(kind, object, "actOpenDefine")();
            Flush();
            QWidget *editor = ActiveWindow();
            ASSERT_NE(editor, nullptr);
            auto *a = editor->findChild<QAction *>(QLatin1String(name));
            ASSERT_NE(a, nullptr) << name;
            ASSERT_TRUE(a->isEnabled()) << name;
            a->trigger();
        };
    };
    // ユーザー情報's 新規 on the tab of that index (0 users, 1 roles), clicked as the user does.
    auto newInUserList = [this](int tab) {
        return [this, tab] {
            QApplication::setActiveWindow(Main);
            ASSERT_TRUE(Command(QStringLiteral("actAdminUser")));
            auto *list = qobject_cast<TfrmUserList *>(ActiveWindow());
            ASSERT_NE(list, nullptr);
            QTabBar *bar = list->pagUsrList->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
            Flush();
            ASSERT_EQ(list->pagUsrList->currentIndex(), tab);
            list->actNew->trigger();
        };
    };
    const struct {
        const char *route;
        const char *cls;
        std::function<void()> open;
        bool mainPlace = false; // shown in the main window's place, at its size
    } windows[] = {
        {"ファイル → データベース接続", "TfrmLogon", command("actDBLogon")},
        {"編集 → 検索", "QDialog", inSQLWindow("actEditFind")},
        {"編集 → 置換", "QDialog", inSQLWindow("actEditReplace")},
        {"表示 → スクリプト実行", "TfrmExecScript", command("actViewScript")},
        {"表示 → 表・列", "TfrmField", command("actViewField")},
        {"表示 → SQLリファレンス", "TfrmTemplate", command("actViewTemplate")},
        {"管理 → ユーザー情報", "TfrmUserList", command("actAdminUser")},
        {"管理 → ユーザー情報 → 新規 (ユーザー)", "TfrmUser", newInUserList(0)},
        {"管理 → ユーザー情報 → ロール → 新規", "TfrmRole", newInUserList(1)},
        {"管理 → テーブルスペース情報", "TfrmStorage", command("actAdminStorage")},
        {"管理 → セッション情報", "TfrmSession", command("actAdminSession")},
        {"管理 → ロック情報", "TfrmLock", command("actAdminLock")},
        {"管理 → サーバ情報", "TfrmDB", command("actAdminDatabase")},
        {"管理 → パフォーマンス情報", "TfrmPerform", command("actAdminPerform")},
        {"管理 → バックアップ", "TfrmExp", command("actAdminExport")},
        {"管理 → リストア", "TfrmImp", command("actAdminImport")},
        {"管理 → ロード", "TfrmLoader", command("actAdminLoad")},
        {"ツール → オブジェクト比較", "TfrmComp", command("actViewComp")},
        {"ツール → インデックスアドバイザ", "TfrmIndexAdviser", command("actToolIndexAdviser")},
        {"ツール → SQLキャッチ", "TfrmSQLCatch", command("actViewSQLCatch")},
        {"ツール → テーブルアクセス表", "TfrmSQLCRUD", command("actViewSQLCRUD")},
        {"ツール → ユーザー定義コマンドの登録", "TfrmUserCommand", command("actToolCommandSetup")},
        {"ツール → レポート定義の登録", "TfrmXLSSetup", command("actToolReportSetup")},
        {"ツール → オプション", "TfrmOption", command("actToolOption")},
        {"ツール → エディタオプション", "TfrmEditorOption", command("actToolEditorOption")},
        {"ツール → スクリプト出力オプション", "TfrmScriptOption", command("actToolScriptOption")},
        {"ヘルプ → サポート情報", "TfrmSupport", command("actHelpSupport")},
        {"オブジェクト → 全文検索", "TfrmGrep", onObject(45, "t", "actGrep")},
        {"オブジェクト → 印刷", "TfrmPrint", onObject(45, "t", "actPrint")},
        {"オブジェクト → 印刷 → プレビュー", "TfrmPreview",
         [this, onObject] {
             OnModalDialog<TfrmPrint>([](TfrmPrint *print) {
                 QTest::mouseClick(print->btnPreview, Qt::LeftButton);
                 print->reject();
             });
             onObject(45, "t", "actPrint")();
         },
         true},
        {"オブジェクト → 権限", "TfrmGrant", onObject(45, "t", "actGrant")},
        {"オブジェクト → マトリックス表", "TfrmMatrix", onObject(45, "t", "actMatrix")},
        {"オブジェクト → 統計情報", "TfrmAnalyze", onObject(45, "t", "actAnalyze")},
        {"オブジェクト → ロード", "TfrmLoader", onObject(45, "t", "actLoad")},
        {"オブジェクト → バックアップ", "TfrmExp", onObject(45, "t", "actExport")},
        {"オブジェクト → コメントチェック", "TfrmComment", onObject(52, "f", "actComment")},
        {"テーブルの定義 → 生成", "TfrmDataGenerate", inEditor(45, "t", "actDataGenerate")},
        {"ファンクションの定義 → サンプル", "TfrmSample", inEditor(52, "f", "actSample")},
        {"オブジェクト → ソースを開く", "TfrmTable", onObject(45, "wide", "actOpenSource")},
        {"ビューの定義 → 実行計画", "TfrmView",
         [this, onObject] {
             onObject(47, "v", "actOpenDefine")();
             Flush();
             auto *view = qobject_cast<TfrmView *>(ActiveWindow());
             ASSERT_NE(view, nullptr);
             QTabBar *bar = view->pagObject->tabBar();
             QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                               bar->tabRect(view->pagObject->indexOf(view->tabExplan)).center());
             Flush();
             ASSERT_EQ(view->pagObject->currentWidget(), view->tabExplan);
             ASSERT_GT(view->fraExplan->lstPlan()->topLevelItemCount(), 0);
             view->fraExplan->lstPlan()->expandAll();
         }},
        {"オブジェクト → 実行", "TfrmExecProc", onObject(52, "f", "actExec")},
    };
    // Captions that stay in Latin letters: SQL and the server's own words (COPY's formats,
    // pg_dump's sections, a statement), and abbreviations Japanese screens use as they are.
    const QStringList latinCaptions{QStringLiteral("OK"),        QStringLiteral("SET SESSION AUTHORIZATION"),
                                     QStringLiteral("CSV"),       QStringLiteral("TEXT"),
                                     QStringLiteral("BINARY"),    QStringLiteral("pre-data"),
                                     QStringLiteral("data"),      QStringLiteral("post-data"),
                                     QStringLiteral("DB"),        QStringLiteral("Ver."),
                                     QStringLiteral("pt."),
                                     // The colour panel's designed captions.
                                     QStringLiteral("FG"),        QStringLiteral("BG")};
    QStringList failures;
    for (const int screenWidth : {1024, 1366}) {
    // The main window maximised on that screen: its client area under a title bar of 30.
    Main->showNormal();
    Main->resize(ScreenWork(screenWidth).width(), ScreenWork(screenWidth).height() - 30);
    Flush();
    const QSize work = Main->mdiMain->maximumViewportSize();
    ASSERT_GT(work.height(), 300);
    const QSize dialogClient = DialogClient(screenWidth);
    for (const auto &w : windows) {
        SCOPED_TRACE(w.route);
        const TSeen seen = Measure(w.cls, w.open);
        if (seen.Class.isEmpty())
            continue;
        const QSize room = w.mainPlace ? Main->size() : seen.Child ? work : dialogClient;
        const bool fits = seen.Need.width() <= room.width() && seen.Need.height() <= room.height();
        const bool opens = seen.Size.width() <= room.width() && seen.Size.height() <= room.height();
        const QString line = QStringLiteral("%1 (%2) on %9 × 768: needs %3×%4, opens %5×%6 in %7×%8")
                                 .arg(QString::fromUtf8(w.route), seen.Class)
                                 .arg(seen.Need.width()).arg(seen.Need.height())
                                 .arg(seen.Size.width()).arg(seen.Size.height())
                                 .arg(room.width()).arg(room.height()).arg(screenWidth);
        std::cout << line.toStdString() << std::endl;
        if (!fits || !opens)
            failures << line;
        for (const QString &list : seen.Cut)
            failures << QStringLiteral("%1 (%2): %3 is cut")
                            .arg(QString::fromUtf8(w.route), seen.Class, list);
        for (const QString &caption : seen.English)
            // An object window's title is the object's kind and name as SQL writes them.
            if (!latinCaptions.contains(caption) && !caption.startsWith(QLatin1String("VIEW - "))
                && !caption.startsWith(QLatin1String("TABLE - ")))
                failures << QStringLiteral("%1 (%2): the caption \"%3\" is not Japanese")
                                .arg(QString::fromUtf8(w.route), seen.Class, caption);
        // Each closes again before the next opens.
        for (QWidget *child : Main->ChildWindows())
            if (child != Conn)
                child->close();
        Flush();
    }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

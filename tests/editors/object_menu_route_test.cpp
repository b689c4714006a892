// The object menu of every editor kind in the main window's menu bar, on the real program: an
// editor opened from the connection window puts its menu ("TABLE(&O)", "ROLE(&O)", …) after the
// View menu with its entries, each entry reached with the keyboard (Alt+O, then its letter)
// runs its command, and the menu leaves the bar when another window comes to the front or the
// editor closes.
#include "controls/fprint.h"
#include "core/kddialogsupport.h"
#include "editors/editor_route_fixture.h"
#include "editors/sequence_editor.h"
#include "editors/user_list.h"
#include "support/wm_session.h"
#include "transfer/datagen_window.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <Qsci/qsciscintilla.h>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

using editorroute::EditorRouteTest;

QStringList MenuTexts(const QMenu *m)
{
    QStringList texts;
    for (QAction *a : m->actions())
        if (a->isVisible())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->text() + QStringLiteral(" >") : a->text());
    return texts;
}

class ObjectMenuRouteTest : public EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        const QString s = schema();
        exec(QStringLiteral("CREATE TABLE %1.t (a int CONSTRAINT t_pk PRIMARY KEY, b int CONSTRAINT t_b CHECK (b > 0))").arg(s));
        exec(QStringLiteral("CREATE VIEW %1.v AS SELECT a FROM %1.t").arg(s));
        exec(QStringLiteral("CREATE INDEX ix ON %1.t (b)").arg(s));
        exec(QStringLiteral("CREATE SEQUENCE %1.sq").arg(s));
        exec(QStringLiteral("CREATE FUNCTION %1.f() RETURNS int LANGUAGE sql AS 'SELECT 1'").arg(s));
        exec(QStringLiteral("CREATE FUNCTION %1.trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'").arg(s));
        exec(QStringLiteral("CREATE TRIGGER tr BEFORE UPDATE ON %1.t FOR EACH ROW EXECUTE FUNCTION %1.trf()").arg(s));
        exec(QStringLiteral("CREATE RULE ru AS ON DELETE TO %1.v DO INSTEAD NOTHING").arg(s));
        Role = s + QStringLiteral("_grp");
        User = s + QStringLiteral("_usr");
        exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Role));
        exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(User));
        exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(Role));
        exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(User));
        Tbs = testdb::params().tablespace;
        ASSERT_FALSE(Tbs.isEmpty()) << "VANTOR_TBS is not set: scripts/pg-sandbox.sh makes the sandbox's tablespace";
    }
    void TearDown() override
    {
        exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Role));
        exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(User));
        EditorRouteTest::TearDown();
    }
    // The menu the menu bar shows after the View menu (nullptr when none).
    QMenu *MergedMenu() const
    {
        const QList<QAction *> top = Main->menuBar()->actions();
        for (int i = 0; i + 1 < top.size(); ++i)
            if (top.at(i)->text() == QStringLiteral("表示(&V)"))
                return top.at(i + 1)->menu() && top.at(i + 1)->menu()->objectName() != QStringLiteral("mnuAdmin")
                    ? top.at(i + 1)->menu()
                    : nullptr;
        return nullptr;
    }
    // Alt+O, then the letters: the merged menu opened with the keyboard and walked as the user
    // walks it (a letter of a submenu opens it, the next letter chooses in it). With byClick the
    // menu is opened by a click on its title instead: in a window whose button shows (O) (the
    // user list's 開く(O)), Alt+O is that button's (docs/controls.md).
    void MenuKeys(const QString &Letters, bool byClick = false)
    {
        // (The main window is the active one, as the window manager makes it again once a
        // modal window before has closed.)
        if (QApplication::activeWindow() != Main)
            QApplication::setActiveWindow(Main);
        if (byClick) {
            QMenuBar *bar = Main->menuBar();
            QMenu *merged = MergedMenu();
            ASSERT_NE(merged, nullptr);
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(merged->menuAction()).center());
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 10000));
        } else {
            Key(Qt::Key_O, Qt::AltModifier);
        }
        for (QChar c : Letters) {
            QWidget *popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr) << "no menu is open for " << QString(c).toStdString();
            QTest::keyClick(popup, Qt::Key(Qt::Key_A + (c.toUpper().unicode() - u'A')));
        }
        Flush();
    }
    QString Role, User, Tbs;
};

} // namespace

// Each editor kind opened from the connection window: its menu stands in the menu bar with its
// entries, every entry runs its command through the keyboard, another window in front takes
// the menu away and bringing the editor back brings it back, and closing the editor removes it.
TEST_F(ObjectMenuRouteTest, EveryEditorsObjectMenuStandsInTheMenuBarWhileItIsActive)
{
    const QString s = schema();
    // What each entry is seen to do: the dialogs it shows (closed at once), the boxes it asks
    // (answered No) and the file name it proposes (cancelled).
    std::optional<QString> saveTitle;
    const TSaveFileHook oldSave = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        saveTitle = r.Title;
        return QString();
    });
    QStringList dialogs;
    QString previewed;
    struct Entry {
        QString letters; // keys after Alt+O
        std::function<void(QWidget *)> check;
    };
    // 作成 of an unchanged object runs on the source page (on the definition page it is
    // disabled, as its tool button is): the statements go to the preview, which is cancelled,
    // or, for a function, are run at once.
    const auto compileRuns = [&](QWidget *w) {
        auto *e = qobject_cast<TObjectEditor *>(w);
        if (!e->Policy().Preview) {
            EXPECT_TRUE(Boxes.contains(QStringLiteral("コンパイルは正常に終了しました。"))) << Boxes.join(u'|').toStdString();
            return;
        }
        ASSERT_EQ(dialogs, QStringList{QStringLiteral("TfrmDDLPreview")}) << Boxes.join(u'|').toStdString();
        EXPECT_TRUE(previewed.contains(e->NameText())) << previewed.toStdString();
    };
    const auto deleteAsks = [&](QWidget *w) {
        EXPECT_EQ(Boxes, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
        EXPECT_TRUE(Main->ChildWindows().contains(w)) << "answered No: the window stays";
    };
    const auto printShows = [&](QWidget *) { EXPECT_EQ(dialogs, QStringList{QStringLiteral("TfrmPrint")}); };
    const auto saveAsks = [&](QWidget *) {
        ASSERT_TRUE(saveTitle.has_value()) << "no save dialog";
        EXPECT_EQ(*saveTitle, QStringLiteral("ファイル保存"));
    };
    const auto generatorOpens = [&](QWidget *) {
        EXPECT_EQ(dialogs, QStringList{QStringLiteral("TfrmDataGenerate")});
    };
    const Entry compile{QStringLiteral("c"), compileRuns};
    const Entry drop{QStringLiteral("d"), deleteAsks};
    const Entry print{QStringLiteral("p"), printShows};
    const Entry save{QStringLiteral("s"), saveAsks};
    const Entry generate{QStringLiteral("w"), generatorOpens};
    struct Case {
        const char *kind;
        std::function<QWidget *()> open;
        QString title;
        QStringList entries;
        QList<Entry> run;
        // How the user gets 作成 enabled: an edit; by default the source page chosen.
        std::function<void(TObjectEditor *)> change = {};
    };
    const auto listed = [this](int code, const QString &name) {
        return [this, code, name]() -> QWidget * { return OpenListed<TObjectEditor>(code, name); };
    };
    const auto opened = [this](int code, const QString &name) {
        return [this, code, name]() -> QWidget * {
            QApplication::setActiveWindow(Main);
            ShowThroughTaskBar(Conn);
            QWidget *w = Conn->OpenObject(code, QString(), name);
            Flush();
            return w;
        };
    };
    const QStringList plain{QStringLiteral("作成(&C)"), QStringLiteral("削除(&D)")};
    const QStringList printSave{QStringLiteral("作成(&C)"), QStringLiteral("削除(&D)"), QStringLiteral("-"),
                                QStringLiteral("印刷(&P)"), QStringLiteral("ファイル保存(&S)")};
    const QList<Case> cases = {
        {"table", listed(45, QStringLiteral("t")), QStringLiteral("TABLE(&O)"),
         {QStringLiteral("作成(&C)"), QStringLiteral("削除(&D)"), QStringLiteral("生成(&W)"), QStringLiteral("出力(&P) >")},
         {drop, generate, {QStringLiteral("pp"), printShows}, {QStringLiteral("ps"), saveAsks}, compile}},
        {"view", listed(47, QStringLiteral("v")), QStringLiteral("VIEW(&O)"),
         {QStringLiteral("作成(&C)"), QStringLiteral("削除(&D)"), QStringLiteral("生成(&W)"), QStringLiteral("-"),
          QStringLiteral("印刷(&P)"), QStringLiteral("ファイル保存(&S)")},
         {drop, generate, print, save, compile}},
        {"index", listed(46, QStringLiteral("ix")), QStringLiteral("INDEX(&O)"), printSave, {drop, print, save, compile}},
        {"constraint", listed(66, QStringLiteral("t_b")), QStringLiteral("CONSTRAINT(&O)"), plain, {drop, compile},
         [](TObjectEditor *w) {
             // The constraint editor has no source page: its condition is changed.
             TypeAtEnd(w->findChild<QsciScintilla *>(QStringLiteral("txtCheck")), QStringLiteral(" AND b < 9"));
         }},
        {"trigger", listed(57, QStringLiteral("tr")), QStringLiteral("TRIGGER(&O)"), plain, {drop, compile}},
        {"sequence", listed(58, QStringLiteral("sq")), QStringLiteral("SEQUENCE(&O)"),
         {QStringLiteral("作成(&C)"), QStringLiteral("削除(&D)"), QStringLiteral("-"), QStringLiteral("加算(&I)")},
         {drop,
          {QStringLiteral("i"), [this](QWidget *) {
               EXPECT_EQ(scalar(QStringLiteral("SELECT is_called::text FROM %1.sq").arg(schema())), QStringLiteral("true"));
           }},
          compile}},
        {"function", listed(52, QStringLiteral("f")), QStringLiteral("FUNCTION(&O)"), printSave, {drop, print, save, compile}},
        {"rule", listed(127, QStringLiteral("ru")), QStringLiteral("RULE(&O)"), plain, {drop, compile}},
        {"schema", opened(4, s), QStringLiteral("SCHEMA(&O)"), plain, {drop, compile}},
        {"role", opened(68, Role), QStringLiteral("ROLE(&O)"), plain, {drop, compile}},
        {"user", opened(3, User), QStringLiteral("USER(&O)"), plain, {drop, compile}},
        {"tablespace", opened(69, Tbs), QStringLiteral("TABLESPACE(&O)"), plain, {drop, compile}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        auto *w = qobject_cast<TObjectEditor *>(c.open());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(ActiveWindow(), w);
        QMenu *menu = MergedMenu();
        ASSERT_NE(menu, nullptr) << MenuBarTitles().join(u' ').toStdString();
        EXPECT_EQ(menu, w->mnuObject);
        EXPECT_EQ(menu->title(), c.title);
        EXPECT_EQ(MenuTexts(menu), c.entries);
        for (const Entry &e : c.run) {
            SCOPED_TRACE(e.letters.toStdString());
            const bool compiles = &e == &c.run.last();
            if (compiles) {
                // 作成 as the tool bar has it: disabled on the unchanged definition page, enabled
                // after an edit or on the source page (chosen by a click on its tab).
                if (w->DefinePageShown())
                    EXPECT_FALSE(w->actCompile->isEnabled());
                if (c.change) {
                    c.change(w);
                } else if (!w->SourcePageShown()) {
                    QTabBar *tabs = w->pagObject->tabBar();
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(w->pagObject->indexOf(w->tabSource)).center());
                    Flush();
                    ASSERT_TRUE(w->SourcePageShown());
                }
                EXPECT_TRUE(w->actCompile->isEnabled());
            }
            ClearBoxes();
            dialogs.clear();
            previewed.clear();
            saveTitle.reset();
            // 削除's question is answered No; a question before the preview (the table's about
            // its rows) Yes, and then the preview is cancelled.
            Answers = {compiles ? IDYES : IDNO};
            {
                // The dialogs and the generator's window (a modal window whose opening waits
                // until it closes) are closed as they show.
                QTimer poll;
                poll.setInterval(5);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    QWidget *m = QApplication::activeModalWidget();
                    if (!m)
                        return;
                    dialogs << QString::fromLatin1(m->metaObject()->className());
                    if (auto *p = qobject_cast<TfrmDDLPreview *>(m))
                        previewed = p->txtLog->text();
                    if (auto *d = qobject_cast<QDialog *>(m))
                        d->reject();
                    else
                        m->close();
                });
                poll.start();
                MenuKeys(e.letters);
                poll.stop();
            }
            Flush();
            e.check(w);
            ASSERT_EQ(ActiveWindow(), w);
            EXPECT_EQ(MergedMenu(), menu);
        }
        // Another window in front: its menu stands there instead; the editor back: its menu.
        ShowThroughTaskBar(Conn);
        EXPECT_EQ(MergedMenu(), Conn->mnuObject);
        ShowThroughTaskBar(w);
        EXPECT_EQ(MergedMenu(), menu);
        // Closed: its menu goes with it, and the window now in front shows its own.
        const QPointer<QAction> item = menu->menuAction();
        Close(w);
        EXPECT_TRUE(!item || !Main->menuBar()->actions().contains(item.data()));
        ASSERT_EQ(ActiveWindow(), Conn);
        EXPECT_EQ(MergedMenu(), Conn->mnuObject);
    }
    SetSaveFileHook(oldSave);
}

// The entries follow the tool bar's rules: an edit enables 作成 and disables 出力 with the
// table's 出力 submenu; a new object's 削除 is disabled and does nothing when chosen.
TEST_F(ObjectMenuRouteTest, TheMenusEntriesAreEnabledAsTheToolBarsAre)
{
    auto *w = OpenListed<TObjectEditor>(45, QStringLiteral("t"));
    ASSERT_NE(w, nullptr);
    QMenu *menu = MergedMenu();
    ASSERT_EQ(menu, w->mnuObject);
    ASSERT_NE(w->mnuOutput, nullptr);
    EXPECT_FALSE(w->actCompile->isEnabled());
    EXPECT_TRUE(w->mnuOutput->menuAction()->isEnabled());
    TypeInto(w->findChild<QLineEdit *>(QStringLiteral("txtComment")), QStringLiteral("changed"));
    ASSERT_TRUE(w->Modified());
    EXPECT_TRUE(w->actCompile->isEnabled());
    EXPECT_FALSE(w->mnuOutput->menuAction()->isEnabled());
    EXPECT_FALSE(w->actPrint->isEnabled());
    Close(w);

    auto *fresh = NewObject<TObjectEditor>("actNewSeq");
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(MergedMenu(), fresh->mnuObject);
    EXPECT_EQ(fresh->mnuObject->title(), QStringLiteral("SEQUENCE(&O)"));
    EXPECT_FALSE(fresh->actDelete->isEnabled());
    // 削除 of a new object does nothing when chosen.
    ClearBoxes();
    MenuKeys(QStringLiteral("d"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    Close(fresh);
}

// The user list's "ユーザー情報(&O)" joins the menu bar the same way, and its entries run.
TEST_F(ObjectMenuRouteTest, TheUserListsMenuStandsInTheMenuBarWhileItIsActive)
{
    ASSERT_TRUE(Command(QStringLiteral("actAdminUser")));
    auto *list = qobject_cast<TfrmUserList *>(ActiveWindow());
    ASSERT_NE(list, nullptr);
    QMenu *menu = MergedMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("ユーザー情報(&O)"));
    // 新規作成 opens a new user's editor, whose own menu then stands there.
    MenuKeys(QStringLiteral("n"), true);
    auto *user = qobject_cast<TObjectEditor *>(ActiveWindow());
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(MergedMenu(), user->mnuObject);
    EXPECT_EQ(user->mnuObject->title(), QStringLiteral("USER(&O)"));
    Close(user);
    ShowThroughTaskBar(list);
    EXPECT_EQ(MergedMenu(), menu);
    const QPointer<QAction> item = menu->menuAction();
    CloseFrame(list);
    EXPECT_TRUE(!item || !Main->menuBar()->actions().contains(item.data()));
}

// Under a window manager, with real keys: Alt+O opens the editor's menu from the menu bar and
// its letter runs the entry.
TEST_F(ObjectMenuRouteTest, AltOOpensTheEditorsMenuUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(40, 40, 1280, 860)));
    ASSERT_TRUE(testwm::Activate(Main));
    auto *w = OpenListed<TObjectEditor>(45, QStringLiteral("t"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+o")}));
    ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activePopupWidget() == w->mnuObject; }, 10000));
    testwm::Settle(200);
    const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
    if (!dir.isEmpty())
        testwm::GrabScreen().save(dir + QStringLiteral("/table-editor-menu.png"));
    // The menu stands where the menu bar shows its title.
    QMenuBar *bar = Main->menuBar();
    const QRect title = bar->actionGeometry(w->mnuObject->menuAction());
    EXPECT_LE(std::abs(w->mnuObject->geometry().left() - bar->mapToGlobal(title.bottomLeft()).x()), 4);
    ClearBoxes();
    Answers = {IDNO};
    ASSERT_TRUE(testwm::Key({QStringLiteral("d")}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Boxes.isEmpty(); }, 10000));
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("オブジェクトを削除しますか？")});
    EXPECT_EQ(ActiveWindow(), w);
    Close(w);
}

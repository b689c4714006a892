// ファイル → 終了, and ウィンドウ → 閉じる on the connection window, with two editors holding changes,
// one hidden behind the other: each close question stands over its own window, which is in
// front and active while it asks, and はい compiles that window's object only. Before, the question of the hidden window (a new foreign
// key behind a maximised view editor) stood over the view editor, and はい added the key.
#include "controls/kdgrid.h"
#include "editors/constraint_editor.h"
#include "editors/editor_route_fixture.h"
#include "editors/view_editor.h"
#include "support/wm_session.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ExitQuestionsTest : public editorroute::EditorRouteWithoutPreviewTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.parent (x int PRIMARY KEY);"
                            "CREATE TABLE %1.child (id int, px int);"
                            "CREATE VIEW %1.v AS SELECT x FROM %1.parent;"
                            "COMMENT ON VIEW %1.v IS 'old'")
                 .arg(schema()));
    }
    QString KeyCount()
    {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = 'fk_parent' "
                                     "AND conrelid = '%1.child'::regclass").arg(schema()));
    }
    QString ViewComment() { return scalar(QStringLiteral("SELECT obj_description('%1.v'::regclass)").arg(schema())); }
};

// What stood in front when a question came, and what the server held then.
struct TAsked {
    QWidget *Front = nullptr;   // the active child window
    QWidget *Top = nullptr;     // the child window on top of the stack
    bool Visible = false;       // the active one shown (not minimised)
    bool MainActive = false;    // the main window the active window of the display
    QString Keys, Comment;
};

} // namespace

// ファイル → 終了 asks the windows in the order they were opened; ウィンドウ → 閉じる on their
// connection window asks them from the last to the first. Each way, every question stands over
// its own window and はい compiles that window's object only.
TEST_F(ExitQuestionsTest, OnExitEachQuestionStandsOverItsOwnWindowAndYesCompilesThatWindowOnly)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1200, 800);
    ASSERT_TRUE(testwm::Activate(Main));
    struct Case {
        const char *how;
        bool exit;       // ファイル → 終了; else ウィンドウ → 閉じる on the connection window
        bool keyFirst;   // the key editor asks first
    };
    // The program ends with the exit: it comes last.
    const Case cases[] = {{"ウィンドウ → 閉じる on the connection window", false, false}, {"ファイル → 終了", true, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        if (!Conn) {
            exec(QStringLiteral("ALTER TABLE %1.child DROP CONSTRAINT fk_parent; COMMENT ON VIEW %1.v IS 'old'").arg(schema()));
            LogOnAgain();
            ASSERT_NE(Conn, nullptr);
            ASSERT_TRUE(testwm::Activate(Main));
        }
        ASSERT_EQ(KeyCount(), QStringLiteral("0"));

        // A new foreign key, not yet made.
        auto *key = NewObject<TfrmConst>("actNewConst");
        ASSERT_NE(key, nullptr);
        ChooseIn(key->cmbConstType, QStringLiteral("FOREIGN KEY"));
        ChooseIn(key->cmbTableName, QStringLiteral("child"));
        ChooseIn(key->cmbRefTable, QStringLiteral("parent"));
        ChooseIn(key->cmbRefIndex, QStringLiteral("parent_pkey"));
        key->grdForeign->StoreEditText(1, 1, QStringLiteral("px"));
        TypeInto(key->txtName, QStringLiteral("fk_parent"));
        ASSERT_TRUE(key->Modified());

        // The view editor in front of it, maximised, with its comment changed.
        auto *view = OpenListed<TfrmView>(47, QStringLiteral("v"));
        ASSERT_NE(view, nullptr);
        auto *viewFrame = qobject_cast<QMdiSubWindow *>(view->parentWidget());
        ASSERT_NE(viewFrame, nullptr);
        viewFrame->showMaximized();
        TypeInto(view->txtComment, QStringLiteral("new"));
        ASSERT_TRUE(view->Modified());
        ASSERT_EQ(ActiveWindow(), view);
        // The keys below go to the window the window manager has made active.
        ASSERT_TRUE(WaitFor([&] { return viewFrame->isMaximized() && ActiveWindow() == view && QApplication::activeWindow() == Main; },
                            10000));

        QList<TAsked> asked;
        OnBox = [&](MessageBoxRequest &) {
            TAsked a;
            a.Front = ActiveWindow();
            const QList<QMdiSubWindow *> stack = Main->mdiMain->subWindowList(QMdiArea::StackingOrder);
            a.Top = stack.isEmpty() ? nullptr : stack.last()->widget();
            a.Visible = a.Front && a.Front->isVisible() && !a.Front->parentWidget()->isMinimized();
            a.MainActive = QApplication::activeWindow() == Main;
            a.Keys = KeyCount();
            a.Comment = ViewComment();
            asked << a;
            // What the user sees as the question comes (with VANTOR_SHOT_DIR set).
            SaveScreenPicture(QStringLiteral("%1_question_%2.png").arg(k.exit ? "exit" : "close").arg(asked.size()));
        };
        Boxes.clear();
        Answers = {IDYES, IDYES};
        if (k.exit) {
            // ファイル → 終了 from the keys, as the X server delivers them.
            ASSERT_TRUE(testwm::Key({QStringLiteral("alt+f")}));
            ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000))
                << "the File menu did not open";
            ASSERT_TRUE(testwm::Key({QStringLiteral("x")}));
            ASSERT_TRUE(WaitFor([this] { return !Main->isVisible(); }, 20000)) << Boxes.join(QLatin1Char('|')).toStdString();
        } else {
            // The connection window brought up by a click on its task-bar button, then
            // ウィンドウ → 閉じる from the keys.
            QToolButton *button = TaskButton(Conn->Widget());
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(testwm::Click(button, button->rect().center()));
            ASSERT_TRUE(WaitFor([this] { return ActiveWindow() == Conn->Widget(); }, 10000));
            ASSERT_TRUE(testwm::Key({QStringLiteral("alt+w")}));
            ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000))
                << "the Window menu did not open";
            ASSERT_TRUE(testwm::Key({QStringLiteral("l")}));
            ASSERT_TRUE(WaitFor([this] { return Main->Connections().isEmpty(); }, 20000))
                << Boxes.join(QLatin1Char('|')).toStdString();
            Conn = nullptr;
        }
        OnBox = nullptr;

        ASSERT_EQ(Boxes, QStringList({QStringLiteral("情報が変更されています。コンパイルしますか？"),
                                      QStringLiteral("情報が変更されています。コンパイルしますか？")}));
        ASSERT_EQ(asked.size(), 2);
        const TAsked &keyAsked = asked[k.keyFirst ? 0 : 1];
        const TAsked &viewAsked = asked[k.keyFirst ? 1 : 0];
        // Each window asks brought to the front, with the main window active.
        EXPECT_EQ(keyAsked.Front, key);
        EXPECT_EQ(keyAsked.Top, key);
        EXPECT_TRUE(keyAsked.Visible);
        EXPECT_TRUE(keyAsked.MainActive);
        EXPECT_EQ(viewAsked.Front, view);
        EXPECT_EQ(viewAsked.Top, view);
        EXPECT_TRUE(viewAsked.Visible);
        EXPECT_TRUE(viewAsked.MainActive);
        // Nothing is compiled before its own はい: the first question finds neither change made,
        // the second only the first window's.
        EXPECT_EQ(asked[0].Keys, QStringLiteral("0"));
        EXPECT_EQ(asked[0].Comment, QStringLiteral("old"));
        EXPECT_EQ(asked[1].Keys, k.keyFirst ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(asked[1].Comment, k.keyFirst ? QStringLiteral("old") : QStringLiteral("new"));
        // はい compiled both.
        EXPECT_EQ(KeyCount(), QStringLiteral("1"));
        EXPECT_EQ(ViewComment(), QStringLiteral("new"));
    }
}

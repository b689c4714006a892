// ファイル → 終了 with two editors holding changes, one hidden behind the other: each close
// question stands over its own window, which is in front and active while it asks, and はい
// compiles that window's object only. Before, the question of the hidden window (a new foreign
// key behind a maximised view editor) stood over the view editor, and はい added the key.
#include "controls/kdgrid.h"
#include "editors/constraint_editor.h"
#include "editors/editor_route_fixture.h"
#include "editors/view_editor.h"
#include "support/wm_session.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

class ExitQuestionsTest : public editorroute::EditorRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.ShowDDL = false; // 作成 runs without the preview
    }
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

TEST_F(ExitQuestionsTest, OnExitEachQuestionStandsOverItsOwnWindowAndYesCompilesThatWindowOnly)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1200, 800);
    ASSERT_TRUE(testwm::Activate(Main));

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
    testwm::Settle(300);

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
        SaveScreenPicture(QStringLiteral("exit_question_%1.png").arg(asked.size()));
    };
    Boxes.clear();
    Answers = {IDYES, IDYES};
    // ファイル → 終了 from the keys, as the X server delivers them.
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+f")}));
    ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000))
        << "the File menu did not open";
    ASSERT_TRUE(testwm::Key({QStringLiteral("x")}));
    ASSERT_TRUE(WaitFor([this] { return !Main->isVisible(); }, 20000)) << Boxes.join(QLatin1Char('|')).toStdString();
    OnBox = nullptr;

    ASSERT_EQ(Boxes, QStringList({QStringLiteral("情報が変更されています。コンパイルしますか？"),
                                  QStringLiteral("情報が変更されています。コンパイルしますか？")}));
    ASSERT_EQ(asked.size(), 2);
    // The hidden key editor asks first, brought to the front; the key is not made yet and the
    // view's comment is as it was.
    EXPECT_EQ(asked[0].Front, key);
    EXPECT_EQ(asked[0].Top, key);
    EXPECT_TRUE(asked[0].Visible);
    EXPECT_TRUE(asked[0].MainActive);
    EXPECT_EQ(asked[0].Keys, QStringLiteral("0"));
    EXPECT_EQ(asked[0].Comment, QStringLiteral("old"));
    // はい made the key alone; then the view editor asks, in front again.
    EXPECT_EQ(asked[1].Front, view);
    EXPECT_EQ(asked[1].Top, view);
    EXPECT_TRUE(asked[1].Visible);
    EXPECT_TRUE(asked[1].MainActive);
    EXPECT_EQ(asked[1].Keys, QStringLiteral("1"));
    EXPECT_EQ(asked[1].Comment, QStringLiteral("old"));
    // はい compiled the view's comment.
    EXPECT_EQ(KeyCount(), QStringLiteral("1"));
    EXPECT_EQ(ViewComment(), QStringLiteral("new"));
}

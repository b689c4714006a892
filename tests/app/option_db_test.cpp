// The options dialog against the sandbox server, with real connection windows: the commit
// mode change reaches every connection, the tree is rebuilt only when its order changed, and
// the object-list options reach every open window.
#include "app/fmain.h"
#include "app/foption.h"
#include "app/option_run.h"
#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdopeners.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "main/program_windows.h"
#include "platform/db/dbconnection.h"
#include "support/qstring_printer.h"
#include "support/testdb_mainwindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Gives each test a table t with one int column in the sandbox schema, with the options of the
// base fixture adjusted. A test works on windows from Open(), changes options through
// RunOptions(), and reads t with Rows() from outside the windows' connections, so an uncommitted
// row is not counted.
class OptionDbTest : public testdb::MainWindowTest
{
protected:
    // The tree test needs a known start: with TreeSort at 0, button 1 of rdoSort is a real change
    // of order, and going back to button 0 is a second one.
    void SetOptions(TkdOption &o) override { o.TreeSort = 0; }
    void SetUp() override
    {
        testdb::MainWindowTest::SetUp();
        exec(QStringLiteral("CREATE TABLE %1.t (id int)").arg(schema()));
    }
    void TearDown() override
    {
        // The option objects are global to the process. Resetting them last keeps what
        // RunOptions() stored from reaching the next test.
        testdb::MainWindowTest::TearDown();
        ResetAllOptions();
    }
    TfrmObject *Open()
    {
        // Hides the base method of the same name to let posted events run before a test looks at
        // the window. The result can be null, so callers assert on it.
        TfrmObject *f = MainWindowTest::Open();
        Flush();
        return f;
    }
    // Runs the options command; `act` sets the controls, then OK is pressed.
    void RunOptions(const std::function<void(TfrmOption *)> &act)
    {
        // The result is checked because a dialog that did not appear would also mean that the
        // expectations inside `act` had not run. With true as the last argument, OK is pressed if
        // `act` leaves the dialog open.
        EXPECT_TRUE(RunOptionsCommand(Main, act, true));
        Flush();
    }
    int Rows() { return scalar(QStringLiteral("SELECT count(*) FROM %1.t").arg(schema())).toInt(); }
};

} // namespace

TEST_F(OptionDbTest, TurningAutoCommitOnCommitsAndOffBeginsOnEveryConnection)
{
    TfrmObject *a = Open();
    TfrmObject *b = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Auto-commit is off at the start, so a new window already stands in a transaction. Without
    // that, the inserts below would be visible at once and the count of 0 would fail.
    ASSERT_TRUE(a->dbsMain()->inTransaction());
    ASSERT_TRUE(b->dbsMain()->inTransaction());
    // Work of both connections, not committed yet.
    a->ExecuteSQL(QStringLiteral("INSERT INTO %1.t VALUES (1)").arg(schema()));
    b->ExecuteSQL(QStringLiteral("INSERT INTO %1.t VALUES (2)").arg(schema()));
    EXPECT_EQ(Rows(), 0);

    RunOptions([](TfrmOption *d) {
        EXPECT_FALSE(d->chkUpdateToCommit->isChecked());
        d->chkUpdateToCommit->setChecked(true);
    });
    EXPECT_TRUE(TkdOption::Global().UpdateToCommit);
    // The count goes from 0 to 2 only if both inserts were committed; a commit on just one
    // connection would give 1.
    EXPECT_EQ(Rows(), 2) << "both connections committed";
    EXPECT_FALSE(a->dbsMain()->inTransaction());
    EXPECT_FALSE(b->dbsMain()->inTransaction());

    // OK without a change sends nothing.
    RunOptions([](TfrmOption *) {});
    EXPECT_FALSE(a->dbsMain()->inTransaction());

    RunOptions([](TfrmOption *d) { d->chkUpdateToCommit->setChecked(false); });
    EXPECT_FALSE(TkdOption::Global().UpdateToCommit);
    EXPECT_TRUE(a->dbsMain()->inTransaction());
    EXPECT_TRUE(b->dbsMain()->inTransaction());
    // The row goes into the transaction that switching auto-commit off has begun on this
    // connection, so the outside count stays at 2 instead of rising to 3.
    a->ExecuteSQL(QStringLiteral("INSERT INTO %1.t VALUES (3)").arg(schema()));
    EXPECT_EQ(Rows(), 2) << "the new transaction holds the row";
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('\n')).toStdString();
}

TEST_F(OptionDbTest, TheTreeIsRebuiltOnlyWhenItsOrderChanged)
{
    TfrmObject *a = Open();
    TfrmObject *b = Open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto tree = [](TfrmObject *f) { return f->findChild<QTreeWidget *>(QStringLiteral("lstTree")); };
    ASSERT_NE(tree(a), nullptr);
    // A marker entry in each tree shows whether the tree was rebuilt.
    for (TfrmObject *f : {a, b})
        new QTreeWidgetItem(tree(f), QStringList{QStringLiteral("marker")});
    // A rebuild discards the entries of the tree, the hand-made one included, so a missing marker
    // means the tree was filled again.
    const auto hasMarker = [&](TfrmObject *f) {
        return !tree(f)->findItems(QStringLiteral("marker"), Qt::MatchExactly).isEmpty();
    };

    // OK without an order change: trees untouched, but the list options reach every window.
    RunOptions([](TfrmOption *d) {
        d->chkFind->setChecked(false);
        d->chkRowSelect->setChecked(true);
    });
    for (TfrmObject *f : {a, b}) {
        EXPECT_TRUE(hasMarker(f));
        // isVisibleTo(f) asks whether the panel would show within its window, so the answer does
        // not depend on whether the window itself is on screen.
        EXPECT_FALSE(f->findChild<QWidget *>(QStringLiteral("pnlFind"))->isVisibleTo(f));
        EXPECT_EQ(f->findChild<QAbstractItemView *>(QStringLiteral("lstObject"))->selectionBehavior(),
                  QAbstractItemView::SelectRows);
    }

    // Only the order changed: every tree is rebuilt in the new order.
    RunOptions([](TfrmOption *d) { d->rdoSort->button(1)->click(); });
    EXPECT_EQ(TkdOption::Global().TreeSort, 1);
    for (TfrmObject *f : {a, b}) {
        EXPECT_FALSE(hasMarker(f));
        EXPECT_TRUE(f->findChild<QAbstractButton *>(QStringLiteral("btnTree2"))->isChecked());
        EXPECT_FALSE(f->findChild<QAbstractButton *>(QStringLiteral("btnTree1"))->isChecked());
        EXPECT_GT(tree(f)->topLevelItemCount(), 0);
    }
    // And back, after a pass without change.
    for (TfrmObject *f : {a, b})
        new QTreeWidgetItem(tree(f), QStringList{QStringLiteral("marker")});
    // chkFind was switched off in the first pass, so this is a real option change. The panel comes
    // back while the marker stays, which separates applying list options from rebuilding the tree.
    RunOptions([](TfrmOption *d) { d->chkFind->setChecked(true); });
    EXPECT_TRUE(hasMarker(a));
    EXPECT_TRUE(a->findChild<QWidget *>(QStringLiteral("pnlFind"))->isVisibleTo(a));
    RunOptions([](TfrmOption *d) { d->rdoSort->button(0)->click(); });
    EXPECT_FALSE(hasMarker(a));
    EXPECT_FALSE(hasMarker(b));
    EXPECT_TRUE(a->findChild<QAbstractButton *>(QStringLiteral("btnTree1"))->isChecked());
    EXPECT_EQ(TkdOption::Global().TreeSort, 0);
}

TEST_F(OptionDbTest, ChangedShortcutsReachTheOpenConnectionWindows)
{
    TfrmObject *a = Open();
    ASSERT_NE(a, nullptr);
    RunOptions([](TfrmOption *d) {
        TkdTreeNode *node = d->ShortCutNode(QStringLiteral("actOpenData"));
        ASSERT_NE(node, nullptr);
        d->lstShortCut->setCurrentItem(node);
        node->setSelected(true);
        // The key handler is called directly with the key and its modifiers. It works on the
        // selected entry, which is why the node is made current and selected first.
        d->lstShortCutKeyUp(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    });
    EXPECT_EQ(Main->Act(QStringLiteral("actOpenData"))->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    // The connection window has an action object of its own under the same name. Checking it as
    // well as the main window's shows that the new key is handed on to a window that was already
    // open.
    EXPECT_EQ(a->Action(QStringLiteral("actOpenData"))->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
}

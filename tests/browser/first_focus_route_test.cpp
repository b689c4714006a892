// Where the focus starts in the windows of the first hour, under a real window manager (keys
// through the X server): the connection window after the logon starts in its object tree, Tab
// goes from the tree to the list, and the full-text search dialog starts in its search text.
// Before, the connection window started on the tree-order buttons above the tree (five to seven
// Tabs before the list), and 全文検索 on its 開始 button, so the text typed at once went nowhere.
#include "browser/fgrep.h"
#include "browser/objtree.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using FirstFocusRouteTest = testdb::ProgramTest;

TEST_F(FirstFocusRouteTest, TheConnectionWindowStartsInItsTreeAndTheSearchDialogInItsText)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));
    ASSERT_TRUE(testwm::Activate(Main));
    // After the logon: the tree has the focus, and the arrow keys walk it.
    ASSERT_TRUE(WaitFor([this] { return Conn->trvObject->hasFocus(); }, 20000))
        << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    QTreeWidgetItem *first = Conn->trvObject->currentItem();
    ASSERT_TRUE(testwm::Key({QStringLiteral("Down")}));
    EXPECT_TRUE(WaitFor([&] { return Conn->trvObject->currentItem() && Conn->trvObject->currentItem() != first; }, 20000))
        << "Down did not move in the tree";
    // Tab goes on to the list beside the tree.
    ASSERT_TRUE(testwm::Key({QStringLiteral("Tab")}));
    EXPECT_TRUE(WaitFor([this] { return Conn->lstObject->hasFocus(); }, 20000))
        << "Tab went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");

    // 全文検索: what is typed at once is the search text.
    QString typed = QStringLiteral("-");
    bool focused = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *d = qobject_cast<TfrmGrep *>(QApplication::activeModalWidget());
        if (!d || !d->isActiveWindow())
            return;
        poll.stop();
        focused = d->txtGrepWord->hasFocus();
        d->txtGrepWord->clear();
        testwm::XdotoolNow({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("emp")});
        WaitFor([d] { return d->txtGrepWord->text() == QStringLiteral("emp"); }, 20000);
        typed = d->txtGrepWord->text();
        d->reject();
    });
    poll.start(20);
    Conn->Action(QStringLiteral("actGrep"))->trigger();
    poll.stop();
    EXPECT_TRUE(focused) << "検索文字列 did not have the focus";
    EXPECT_EQ(typed, QStringLiteral("emp"));
}

} // namespace

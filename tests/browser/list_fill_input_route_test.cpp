// Input while the object list fills, on the real program: the fill waits for the server (the
// sequences' values, which another session holds locked), and meanwhile the user clicks a
// tree node or presses Alt+F4. The clicked node is selected once the fill has ended (before,
// a click in the fill's wait was refused and the refusal's message was replaced by the count
// at once: the click did nothing, silently); the status bar keeps "処理が終わってから終了を確認
// します。…" until the question comes (before, the fill's count replaced it at once).
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ListFillInputRouteTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        testdb::ProgramTest::SetOptions(option);
        option.TreeData = true; // the sequences' list reads their values
    }
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE SEQUENCE %1.held").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.shown (id int)").arg(schema()));
    }
    void TearDown() override
    {
        Release();
        testdb::ProgramTest::TearDown();
    }
    // Another session holds the sequence: reading its values waits until Release (or, should
    // the test's timer never run, until the bound takes the lock away and the test says so).
    void Hold() { FHolder = std::make_unique<testdb::HeldLock>(QStringLiteral("ALTER SEQUENCE %1.held RESTART").arg(schema())); }
    void Release() { FHolder.reset(); }
    // The node of a kind under the login schema.
    QTreeWidgetItem *KindNode(int code) const
    {
        QTreeWidgetItem *root = Conn->trvObject->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) {
            QTreeWidgetItem *s = root->child(i);
            if (s->text(0) != schema())
                continue;
            for (int k = 0; k < s->childCount(); ++k)
                if (auto *n = dynamic_cast<TkdTreeNode *>(s->child(k)); n && n->Data().toInt() == code)
                    return n;
        }
        return nullptr;
    }
    QPoint NodePoint(QTreeWidgetItem *node) const
    {
        Conn->trvObject->scrollToItem(node);
        return Conn->trvObject->visualItemRect(node).center();
    }
    std::unique_ptr<testdb::HeldLock> FHolder;
};

const QString kCloseWaits = QStringLiteral("処理が終わってから終了を確認します。[ESC]キーを押すと処理を中断");

} // namespace

// A click on the TABLE node while the sequences' list waits for the server: the node is
// selected after the fill and the list shows the tables.
TEST_F(ListFillInputRouteTest, ATreeNodeClickedWhileTheListFillWaitsIsSelectedAfterIt)
{
    QTreeWidgetItem *sequences = KindNode(58), *tables = KindNode(45);
    ASSERT_TRUE(sequences && tables);
    Hold();
    db::Connection *c = Conn->dbsMain();
    QObject guard;
    bool clicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        if (!clicked && c->isBusy()) {
            clicked = true;
            QTest::mouseClick(Conn->trvObject->viewport(), Qt::LeftButton, Qt::NoModifier, NodePoint(tables));
            QTimer::singleShot(300, &guard, [this] { Release(); });
        }
    });
    poll.start(10);
    QTest::mouseClick(Conn->trvObject->viewport(), Qt::LeftButton, Qt::NoModifier, NodePoint(sequences));
    ASSERT_TRUE(WaitFor([&] { return clicked; }, 20000)) << "the fill never waited";
    EXPECT_TRUE(WaitFor([&] { return Conn->trvObject->currentItem() == tables && Listed().contains(QStringLiteral("shown")); },
                        20000))
        << "current node " << (Conn->trvObject->currentItem() ? Conn->trvObject->currentItem()->text(0).toStdString() : "")
        << ", listed " << Listed().join(u',').toStdString() << ", status " << Main->StatusText(2).toStdString();
    poll.stop();
    EXPECT_FALSE(Listed().contains(QStringLiteral("held")));
    EXPECT_TRUE(Main->StatusText(2).endsWith(QStringLiteral("個のオブジェクトがあります。"))) << Main->StatusText(2).toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

// Alt+F4 while the sequences' list waits for the server: from then on until the question the
// status bar says that the exit is asked once the work has ended, also after the fill's own
// progress and count; the question comes after the fill, いいえ keeps the program and the count
// comes back.
TEST_F(ListFillInputRouteTest, AltF4WhileTheListFillsKeepsThePromiseInTheStatusBarUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1200, 800);
    ASSERT_TRUE(testwm::Activate(Main));
    QTreeWidgetItem *sequences = KindNode(58);
    ASSERT_NE(sequences, nullptr);
    Hold();
    db::Connection *c = Conn->dbsMain();
    QObject guard;
    bool sent = false;
    QStringList shownAfter; // the status texts from the Alt+F4 to the question
    QStringList shown;      // every status text of the run
    QStringList asked;
    OnBox = [&](MessageBoxRequest &r) { asked << r.text; };
    Answers = {IDNO};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        if (const QString status = Main->StatusText(2); asked.isEmpty() && (shown.isEmpty() || shown.last() != status))
            shown << status;
        if (!sent && c->isBusy()) {
            sent = true;
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("alt+F4")});
            QTimer::singleShot(500, &guard, [this] { Release(); });
            return;
        }
        if (sent && asked.isEmpty()) {
            const QString status = Main->StatusText(2);
            if (shownAfter.isEmpty() || shownAfter.last() != status)
                shownAfter << status;
        }
    });
    poll.start(10);
    ASSERT_TRUE(testwm::Click(Conn->trvObject->viewport(), NodePoint(sequences)));
    ASSERT_TRUE(WaitFor([&] { return sent; }, 20000)) << "the fill never waited";
    ASSERT_TRUE(WaitFor([&] { return !asked.isEmpty(); }, 20000)) << Main->StatusText(2).toStdString();
    testwm::Settle(200);
    poll.stop();
    OnBox = nullptr;
    EXPECT_EQ(asked, QStringList{QStringLiteral("処理の実行中に終了が選ばれました。終了しますか？")});
    EXPECT_TRUE(Main->isVisible());
    // The promise from the moment the window manager delivered the close, never replaced.
    const qsizetype from = shownAfter.indexOf(kCloseWaits);
    ASSERT_GE(from, 0) << shownAfter.join(u'|').toStdString();
    EXPECT_EQ(shownAfter.mid(from), QStringList{kCloseWaits}) << shownAfter.join(u'|').toStdString();
    EXPECT_TRUE(Listed().contains(QStringLiteral("held"))) << "the fill ended early";
    EXPECT_TRUE(Main->StatusText(2).endsWith(QStringLiteral("個のオブジェクトがあります。"))) << Main->StatusText(2).toStdString();
    // One wording of the Esc hint in the whole run: the fill's progress and the promise end
    // alike.
    for (const QString &text : std::as_const(shown))
        if (text.contains(QStringLiteral("[ESC]")))
            EXPECT_TRUE(text.endsWith(QStringLiteral("[ESC]キーを押すと処理を中断"))) << text.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral(" [ESC]キーを押すと処理を中断"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(kCloseWaits)) << shown.join(u'|').toStdString();
}

// The session lost while the list fills (the server ends it as it does when it stops): the
// rows read so far stay, and the status bar says that the list is not whole behind its count,
// also after the box. The box says the connection is gone but not that the fill's read may
// have stored something: a read of the catalog stores nothing. Before, the count stood alone
// as if the list were whole, and the box asked the user to check whether the read's changes
// had been saved.
TEST_F(ListFillInputRouteTest, AListFillCutOffByALostSessionSaysTheListIsIncomplete)
{
    QTreeWidgetItem *sequences = KindNode(58);
    ASSERT_NE(sequences, nullptr);
    Hold();
    const QString pid = QString::number(Conn->dbsMain()->backendPid());
    auto watch = testdb::connect();
    QObject guard;
    bool ended = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &guard, [&] {
        if (ended
            || testdb::scalar(watch.get(), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 "
                                                          "AND wait_event_type = 'Lock'")
                                               .arg(pid))
                   == QStringLiteral("0"))
            return;
        ended = true;
        testdb::scalar(watch.get(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    });
    poll.start(10);
    QTest::mouseClick(Conn->trvObject->viewport(), Qt::LeftButton, Qt::NoModifier, NodePoint(sequences));
    ASSERT_TRUE(WaitFor([&] { return ended && !Boxes.isEmpty(); }, 20000)) << "the fill never waited";
    poll.stop();
    Flush();
    const QString box = Boxes.join(u'|');
    EXPECT_TRUE(box.contains(QStringLiteral("接続"))) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("保存されたかどうかは不明"))) << box.toStdString();
    EXPECT_TRUE(Main->StatusText(2).endsWith(QStringLiteral("個のオブジェクトがあります。") + TfrmMain::ObjectListIncompleteText()))
        << Main->StatusText(2).toStdString();
    Main->SetDefMessage();
    EXPECT_TRUE(Main->StatusText(2).endsWith(TfrmMain::ObjectListIncompleteText())) << Main->StatusText(2).toStdString();
}

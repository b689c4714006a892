// The keys of the server information window under a real window manager, with real X keys:
// Enter acts in its own boxes only. Every window of the program sees the application's keys
// first (it filters them for its page keys); before, the server information window took every
// Enter of the program for its own, so while it was open the Enter on another window's
// question reloaded its lists instead of answering, and its own value box ignored Enter.
#include "core/kdsub_msg.h"
#include "editors/activity_list.h"
#include "editors/server_info.h"
#include "editors/tool_window_fixture.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "support/testdb.h"
#include "support/wm_session.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

class ServerInfoKeysTest : public TToolWindowTest<EditorDbTest>
{
protected:
    // Runs `open`, which shows a real modal box; `answer` is typed into it (xdotool) once it is
    // the active window. A box still open 30 s after the keys is closed here and the test fails
    // (the keys went elsewhere).
    void AnswerRealBox(const std::function<void()> &open, const QStringList &answer)
    {
        const MessageBoxHook before = SetMessageBoxHook({});
        bool typed = false, closedByTest = false;
        QElapsedTimer since;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!typed) {
                if (!box->isActiveWindow())
                    return;
                typed = true;
                since.start();
                testwm::Key(answer);
                return;
            }
            if (since.elapsed() > 30000) {
                closedByTest = true;
                box->reject();
            }
        });
        poll.start(50);
        open();
        poll.stop();
        FlushEvents();
        SetMessageBoxHook(before);
        EXPECT_TRUE(typed) << "no box became active";
        EXPECT_FALSE(closedByTest) << "the keys did not reach the box";
    }
    // Counts the statements of the connection while `run` runs that read the server
    // information window's lists.
    int ListReads(const std::function<void()> &run)
    {
        int reads = 0;
        Conn->dbsMain()->setStatementObserver([&reads](const QString &sql) {
            if (sql.contains(QLatin1String("pg_settings")) || sql.contains(QLatin1String("pg_database")))
                ++reads;
        });
        run();
        Conn->dbsMain()->setStatementObserver({});
        return reads;
    }
};

} // namespace

TEST_F(ServerInfoKeysTest, EnterAnswersAnotherWindowsQuestionAndTheOwnValueBoxWhileServerInformationIsOpen)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1100, 760);
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmDB *info = OpenFromMenu<TfrmDB>("actAdminDatabase");
    ASSERT_NE(info, nullptr);

    // The session window's question: Return answers はい (the default) and the session ends.
    auto other = testdb::connect();
    const int pid = PQbackendPID(other.get());
    TfrmSession *sessions = OpenFromMenu<TfrmSession>("actAdminSession");
    ASSERT_NE(sessions, nullptr);
    QTreeWidgetItem *row = Row(sessions->lstSession, QString::number(pid));
    ASSERT_NE(row, nullptr);
    sessions->lstSession->setCurrentItem(row);
    row->setSelected(true);
    FlushEvents();
    ASSERT_TRUE(sessions->actKill->isEnabled());
    const int reads = ListReads([&] { AnswerRealBox([&] { sessions->actKill->trigger(); }, {"Return"}); });
    EXPECT_EQ(reads, 0) << "the server information window read its lists again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "0"; },
                                30000))
        << "the session was not ended";

    // The window's own value box: Enter on a setting opens it, Return takes the value typed.
    ASSERT_TRUE(testwm::Activate(Main));
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(info->parentWidget()));
    FlushEvents();
    info->pagDB->setCurrentWidget(info->tabParam);
    FlushEvents();
    QTreeWidgetItem *setting = nullptr;
    for (int i = 0; i < info->lstParameter->topLevelItemCount() && !setting; ++i)
        if (info->lstParameter->topLevelItem(i)->text(1) == QLatin1String("work_mem"))
            setting = info->lstParameter->topLevelItem(i);
    ASSERT_NE(setting, nullptr);
    info->lstParameter->setCurrentItem(setting);
    setting->setSelected(true);
    info->lstParameter->setFocus();
    FlushEvents();
    AnswerRealBox([&] { testwm::Key({"Return"}); FlushEvents(); }, {"ctrl+a", "7", "7", "7", "k", "B", "Return"});
    db::Query *q = Conn->OpenSQL(QStringLiteral("SHOW work_mem"), {});
    EXPECT_EQ(q->field(0).asString(), QStringLiteral("777kB")) << "the value box took the value with Return";
    q->close();
}

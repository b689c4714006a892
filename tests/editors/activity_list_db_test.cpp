// The session and lock windows on the sandbox server with helper sessions, opened as the
// user opens them: the own session in blue, process ids sorted as text, the statement of the
// selected row; ending a session (the question defaults to Yes; the program's own sessions
// are refused, and a session of another server with the same process id is not one; an ended
// session is said to have ended, also when a new session took its process id; what each kind
// of role compares, and a role that cannot read a session's start refused before anything is
// sent; another window's check leaves a lost session's report to it); new sessions seen
// inside the user's open block; Esc while the server is slow, and
// Esc that reaches the waiting call only after the server has answered; a row lock that makes
// another session wait (its waiting row in red); 3,000 locks.
#include "app/fmain.h"
#include "browser/list_fill.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "core/kdcallwait.h"
#include "core/kdsub_text.h"
#include "editors/activity_list.h"
#include "editors/tool_window_fixture.h"
#include "platform/db/dbconnection.h"
#include "support/commit_cut_relay.h"
#include "support/modal.h"
#include "support/private_server.h"
#include "support/testdb.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <functional>
#include <thread>

namespace {

class ActivityListTest : public TToolWindowTest<EditorDbTest>
{
protected:
    static int Pid(const testdb::ConnPtr &c) { return PQbackendPID(c.get()); }
    static QList<QTreeWidgetItem *> RowsOf(QTreeWidget *list, int pid)
    {
        return list->findItems(QString::number(pid), Qt::MatchExactly, 0);
    }
    static bool SortedAsText(QTreeWidget *list)
    {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseSensitive);
        const QStringList captions = Captions(list);
        for (qsizetype i = 1; i < captions.size(); ++i)
            if (collator.compare(captions.at(i - 1), captions.at(i)) > 0)
                return false;
        return true;
    }
    bool SessionAlive(int pid) { return scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "1"; }
    // Ends `Session` and waits until its server process has gone from the list and the kernel, so
    // that a newcomer may be given its process id; whether it went.
    bool EndAndWaitGone(testdb::ConnPtr &Session)
    {
        const int pid = Pid(Session);
        exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid));
        const bool gone = QTest::qWaitFor([&] { return !SessionAlive(pid) && !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10000);
        Session.reset();
        return gone;
    }
    // Waits until the server reports `pid` waiting for a lock.
    bool WaitsForALock(int pid)
    {
        return QTest::qWaitFor([&] {
            return scalar(QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = %1 AND NOT granted").arg(pid)) != "0";
        }, 10000);
    }
    TfrmSession *OpenSessions() { return OpenFromMenu<TfrmSession>("actAdminSession"); }
    TfrmLock *OpenLocks() { return OpenFromMenu<TfrmLock>("actAdminLock"); }
};

TEST_F(ActivityListTest, SessionsOwnRowBlueTextSortAndBothCommands)
{
    auto helper = testdb::connect();
    testdb::exec(helper.get(), "SELECT 'the helper''s statement'");
    TfrmSession *w = OpenSessions();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "セッション情報 - " + Conn->Identity());
    EXPECT_EQ(OpenFromTree<TfrmSession>("actSession"), w);
    EXPECT_EQ(WindowsOf(TfrmSession::staticMetaObject).size(), 1);
    EXPECT_TRUE(Main->menuBar()->actions().contains(w->mnuSession->menuAction()));

    const QList<QTreeWidgetItem *> own = RowsOf(w->lstSession, Conn->MYSID);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(RowColor(own.first()), QColor(0, 0, 255));
    EXPECT_EQ(own.first()->text(1), "active");
    const QList<QTreeWidgetItem *> other = RowsOf(w->lstSession, Pid(helper));
    ASSERT_EQ(other.size(), 1);
    QTreeWidgetItem *h = other.first();
    EXPECT_FALSE(RowColor(h).isValid());
    EXPECT_EQ(h->text(1), "idle");
    EXPECT_EQ(h->text(3), testdb::params().user);
    EXPECT_EQ(h->text(5), testdb::params().database);
    EXPECT_EQ(h->text(8), "SELECT 'the helper''s statement'");
    EXPECT_TRUE(QRegularExpression("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(h->text(7)).hasMatch()) << h->text(7).toStdString();
    EXPECT_TRUE(SortedAsText(w->lstSession));
    EXPECT_EQ(w->lstSession->headerItem()->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);

    // The statement of the selected row below; nothing without a selection.
    Select(w->lstSession, h);
    EXPECT_EQ(w->txtQuery->text(), "SELECT 'the helper''s statement'");
    EXPECT_TRUE(w->txtQuery->isReadOnly());
    EXPECT_TRUE(w->actKill->isEnabled());
    w->lstSession->clearSelection();
    FlushEvents();
    EXPECT_TRUE(w->txtQuery->text().isEmpty());
    EXPECT_FALSE(w->actKill->isEnabled());
    // Delete without a selected row asks nothing.
    TBoxes boxes;
    QTest::keyClick(w->lstSession, Qt::Key_Delete);
    EXPECT_TRUE(boxes.Texts.isEmpty());
    Shot(w, "session-list");
}

TEST_F(ActivityListTest, EndingSessions)
{
    auto first = testdb::connect(), second = testdb::connect(), third = testdb::connect();
    const int p1 = Pid(first), p2 = Pid(second), p3 = Pid(third);
    TfrmSession *w = OpenSessions();
    ASSERT_NE(w, nullptr);
    TBoxes boxes;

    // Yes (the default button) ends the session and the list is read again without it.
    Select(w->lstSession, RowsOf(w->lstSession, p1).value(0));
    boxes.Answers = {IDYES};
    QTest::keyClick(w->lstSession, Qt::Key_Delete);
    FlushEvents();
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts.first(), "指定したセッションを切断しますか？");
    EXPECT_EQ(boxes.Flags.first() & 0xF00, MB_DEFBUTTON1);
    EXPECT_EQ(boxes.Flags.first() & 0xF0, MB_ICONQUESTION);
    EXPECT_FALSE(SessionAlive(p1));
    EXPECT_TRUE(RowsOf(w->lstSession, p1).isEmpty());

    // No: nothing is sent.
    Select(w->lstSession, RowsOf(w->lstSession, p3).value(0));
    boxes.Answers = {IDNO};
    w->actKill->trigger();
    FlushEvents();
    EXPECT_TRUE(SessionAlive(p3));

    // A session that ended meanwhile: the box says so, and the list is read again.
    Select(w->lstSession, RowsOf(w->lstSession, p2).value(0));
    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(p2));
    boxes.Texts.clear();
    boxes.Flags.clear();
    boxes.Answers = {IDYES};
    w->actKill->trigger();
    FlushEvents();
    ASSERT_EQ(boxes.Texts.size(), 2);
    EXPECT_EQ(boxes.Texts.last(), "選択したセッションは既に終了しています。");
    EXPECT_EQ(boxes.Flags.last() & 0xF0, MB_ICONWARNING);
    EXPECT_TRUE(RowsOf(w->lstSession, p2).isEmpty()) << "the list is read again";
    EXPECT_EQ(Conn->MYSID, Conn->GetMySID());
}

// A new backend with the process id `pid`, made by `Connect`: before each try the kernel's last
// process id is set to the one before it (ns_last_pid), and a try that another process's start
// took it from is made again. Null when the id cannot be set (no right) or never came.
testdb::ConnPtr TakeOverProcessId(int Pid, const std::function<testdb::ConnPtr()> &Connect)
{
    for (int i = 0; i < 300; ++i) {
        QFile last(QStringLiteral("/proc/sys/kernel/ns_last_pid"));
        if (!last.open(QIODevice::WriteOnly) || last.write(QByteArray::number(Pid - 1)) < 0 || !last.flush())
            return nullptr;
        last.close();
        testdb::ConnPtr c = Connect();
        if (c && PQstatus(c.get()) == CONNECTION_OK && PQbackendPID(c.get()) == Pid)
            return c;
    }
    return nullptr;
}

// A libpq session of `User` in `Database`.
testdb::ConnPtr SessionOf(const QString &User, const QString &Password, const QString &Database)
{
    const testdb::Params &p = testdb::params();
    const QByteArray info = QStringLiteral("host='%1' port='%2' dbname='%3' user='%4' password='%5'")
                                .arg(p.host, p.port, Database, User, Password)
                                .toUtf8();
    return testdb::ConnPtr(PQconnectdb(info.constData()));
}

// A row shows session A; A ends and a new backend gets A's process id (set through the kernel's
// ns_last_pid; a busy server reaches it by itself). Delete on A's row, still shown, and はい: the
// box says that the session has ended, the newcomer stays, and the list is read again. The
// newcomer is of another user in another database, or of A's user in A's database (then only
// the session's start tells them apart); once the list shows the newcomer's own row, Delete on
// it ends the newcomer. Before, the row's process id alone was sent to pg_terminate_backend: the
// newcomer was ended, and the reload without the row read as success.
TEST_F(ActivityListTest, EndingARowWhoseProcessIdANewSessionTookEndsNothing)
{
    struct Case {
        const char *what;
        QString user, password, database;
        bool listed; // the newcomer is of the window's database
    };
    const testdb::Params &p = testdb::params();
    const Case cases[] = {
        {"another user in another database", QStringLiteral("sample_clerk"), QStringLiteral("sample_clerk"), p.sampleDatabase, false},
        {"the same user in the same database", p.user, p.password, p.database, true},
    };
    TfrmSession *w = OpenSessions();
    ASSERT_NE(w, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto a = testdb::connect();
        const int pid = Pid(a);
        w->actRefresh->trigger();
        FlushEvents();
        QTreeWidgetItem *row = RowsOf(w->lstSession, pid).value(0);
        ASSERT_NE(row, nullptr);

        ASSERT_TRUE(EndAndWaitGone(a));
        testdb::ConnPtr newcomer = TakeOverProcessId(pid, [&] { return SessionOf(c.user, c.password, c.database); });
        if (!newcomer)
            GTEST_SKIP() << "the kernel's next process id cannot be set here";
        ASSERT_TRUE(SessionAlive(pid));
        ASSERT_EQ(testdb::scalar(newcomer.get(), QStringLiteral("SELECT current_user || '@' || current_database()")),
                  c.user + u'@' + c.database);

        // The window still shows A's row: a click on it, then Delete.
        ASSERT_EQ(RowsOf(w->lstSession, pid).value(0), row);
        w->lstSession->scrollToItem(row);
        QTest::mouseClick(w->lstSession->viewport(), Qt::LeftButton, {}, w->lstSession->visualItemRect(row).center());
        FlushEvents();
        ASSERT_TRUE(row->isSelected());
        TBoxes boxes;
        boxes.Answers = {IDYES};
        QTest::keyClick(w->lstSession, Qt::Key_Delete);
        FlushEvents();
        ASSERT_EQ(boxes.Texts.size(), 2) << boxes.Texts.join(u'|').toStdString();
        EXPECT_EQ(boxes.Texts.first(), "指定したセッションを切断しますか？");
        EXPECT_EQ(boxes.Texts.last(), "選択したセッションは既に終了しています。");
        EXPECT_EQ(boxes.Flags.last() & 0xF0, MB_ICONWARNING);
        EXPECT_TRUE(SessionAlive(pid)) << "the newcomer was ended";
        EXPECT_EQ(PQstatus(newcomer.get()), CONNECTION_OK);
        EXPECT_EQ(testdb::scalar(newcomer.get(), QStringLiteral("SELECT 1")), QStringLiteral("1"));

        // Read again: the newcomer's own row (of the window's database) is ended by Delete.
        QTreeWidgetItem *again = RowsOf(w->lstSession, pid).value(0);
        EXPECT_EQ(again != nullptr, c.listed);
        if (!again)
            continue;
        EXPECT_EQ(again->text(3), c.user);
        Select(w->lstSession, again);
        boxes.Texts.clear();
        boxes.Answers = {IDYES};
        QTest::keyClick(w->lstSession, Qt::Key_Delete);
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList{"指定したセッションを切断しますか？"});
        EXPECT_FALSE(SessionAlive(pid));
    }
}

TEST_F(ActivityListTest, TheProgramsOwnSessionsAreRefused)
{
    TfrmObject *other = Logon(testdb::params().user, testdb::params().password);
    ASSERT_NE(other, nullptr);
    TfrmSession *w = OpenSessions();
    ASSERT_NE(w, nullptr);
    TBoxes boxes;
    QStringList sent;
    Conn->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });
    for (TfrmObject *c : {Conn, other}) {
        QList<QTreeWidgetItem *> rows = RowsOf(w->lstSession, c->MYSID);
        ASSERT_EQ(rows.size(), 1);
        Select(w->lstSession, rows.first());
        boxes.Answers = {IDYES};
        w->actKill->trigger();
        FlushEvents();
        ASSERT_FALSE(boxes.Texts.isEmpty());
        EXPECT_EQ(boxes.Texts.last(), "このプログラム自身のセッションは切断できません。");
        EXPECT_EQ(boxes.Flags.last() & 0xF0, MB_ICONWARNING);
    }
    Conn->dbsMain()->setStatementObserver({});
    EXPECT_EQ(boxes.Texts.size(), 2) << "no question was asked";
    EXPECT_TRUE(sent.filter("pg_terminate_backend").isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_NO_THROW(Conn->ExecuteSQL("SELECT 1"));
    EXPECT_NO_THROW(other->ExecuteSQL("SELECT 1"));
}

// What 切断 compares for each kind of role, a role of the test's own logged on: a row's session is
// ended only where the role reads its start (backend_start), which tells it from a later session
// given its process id; the process id, database and user alone do not. A member of
// pg_signal_backend alone (not a superuser, not of pg_read_all_stats) reads no start of another
// user's session: 切断 refuses at once, naming the start as what could not be compared, and sends
// nothing, on a current row and on a row whose process id a newcomer of the same user and
// database took. With pg_read_all_stats as well, the current row is asked and ended, and the
// stale row is said to have ended while the newcomer stays. pg_read_all_stats alone reads the
// start of a session it may not end: the server's reason is shown. Before, a
// row without a start was matched by process id, database and user: the newcomer was ended and
// the reload without the row read as success.
TEST_F(ActivityListTest, EndingASessionComparesItsStartOrRefusesWhereTheRoleCannotReadIt)
{
    const testdb::Params &p = testdb::params();
    const QString refused = QStringLiteral(
        "選択したセッションの開始時刻 (backend_start) を読む権限がないため、一覧に表示したセッションと同じセッションかどうかを"
        "確かめられません。切断しませんでした。\r\nスーパーユーザー、pg_read_all_stats ロールのメンバー、またはそのセッションの"
        "ユーザーのロールのメンバーであれば、開始時刻で確かめてから切断します。");
    struct Case {
        const char *what;
        const char *grants;
        bool readsStart; // of the clerk's session
    };
    const Case cases[] = {
        {"pg_signal_backend alone", "pg_signal_backend", false},
        {"pg_signal_backend and pg_read_all_stats", "pg_signal_backend, pg_read_all_stats", true},
        {"pg_read_all_stats alone", "pg_read_all_stats", true},
    };
    const QString role = QStringLiteral("vantor_kill_%1").arg(schema());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DropRoles({role});
        exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3").arg(role, QuoteLiteral(p.password), QLatin1String(c.grants)));
        TfrmObject *logon = Logon(role, p.password);
        ASSERT_NE(logon, nullptr);
        TfrmSession *w = OpenFromTree<TfrmSession>("actSession", logon);
        ASSERT_NE(w, nullptr);
        const bool mayEnd = QLatin1String(c.grants).contains(QLatin1String("pg_signal_backend"));

        // A current row of another user's session.
        auto a = SessionOf(QStringLiteral("sample_clerk"), QStringLiteral("sample_clerk"), p.database);
        const int pid = Pid(a);
        w->actRefresh->trigger();
        FlushEvents();
        QTreeWidgetItem *row = RowsOf(w->lstSession, pid).value(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(7).isEmpty(), !c.readsStart) << "the start column follows the role's right";
        Select(w->lstSession, row);
        TBoxes boxes;
        boxes.Answers = {IDYES};
        QStringList sent;
        logon->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });
        QTest::keyClick(w->lstSession, Qt::Key_Delete);
        FlushEvents();
        logon->dbsMain()->setStatementObserver({});
        if (!c.readsStart) {
            EXPECT_EQ(boxes.Texts, QStringList{refused});
            if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty())
                SaveMessageBoxPicture(dir + QStringLiteral("/kill_refused.png"), [&] { ShowMessageBox(refused, MB_ICONWARNING | MB_OK); });
            EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONWARNING);
            EXPECT_TRUE(sent.filter(QStringLiteral("pg_terminate_backend")).isEmpty()) << sent.join(u'|').toStdString();
            EXPECT_TRUE(SessionAlive(pid));
        } else if (mayEnd) {
            EXPECT_EQ(boxes.Texts, QStringList{"指定したセッションを切断しますか？"});
            EXPECT_FALSE(SessionAlive(pid)) << "ended";
        } else {
            ASSERT_EQ(boxes.Texts.size(), 2) << boxes.Texts.join(u'|').toStdString();
            EXPECT_TRUE(boxes.Texts.last().startsWith("切断に失敗しました。\r\n")) << boxes.Texts.last().toStdString();
            EXPECT_TRUE(SessionAlive(pid));
        }

        // The row's session ends and a newcomer of the same user and database takes its process id.
        if (SessionAlive(pid))
            exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid));
        a.reset();
        if (!c.readsStart || mayEnd) {
            w->actRefresh->trigger();
            FlushEvents();
            auto b = SessionOf(QStringLiteral("sample_clerk"), QStringLiteral("sample_clerk"), p.database);
            const int old = Pid(b);
            w->actRefresh->trigger();
            FlushEvents();
            QTreeWidgetItem *stale = RowsOf(w->lstSession, old).value(0);
            ASSERT_NE(stale, nullptr);
            ASSERT_TRUE(EndAndWaitGone(b));
            testdb::ConnPtr newcomer = TakeOverProcessId(old, [&] {
                return SessionOf(QStringLiteral("sample_clerk"), QStringLiteral("sample_clerk"), p.database);
            });
            if (!newcomer)
                GTEST_SKIP() << "the kernel's next process id cannot be set here";
            Select(w->lstSession, stale);
            boxes.Texts.clear();
            boxes.Flags.clear();
            boxes.Answers = {IDYES};
            QTest::keyClick(w->lstSession, Qt::Key_Delete);
            FlushEvents();
            const QStringList expected = c.readsStart ? QStringList{"指定したセッションを切断しますか？", "選択したセッションは既に終了しています。"}
                                                      : QStringList{refused};
            EXPECT_EQ(boxes.Texts, expected);
            EXPECT_TRUE(SessionAlive(old)) << "the newcomer was ended";
            EXPECT_EQ(testdb::scalar(newcomer.get(), QStringLiteral("SELECT 1")), QStringLiteral("1"));
        }
        EXPECT_NO_THROW(logon->ExecuteSQL("SELECT 1")) << "the logon stays usable";
        w->CloseWindow();
        logon->close();
        FlushEvents();
    }
    DropRoles({role});
}

// A session of another server whose process id equals that of one of the program's connections
// on another server (a relay tells the program a process id this machine has in use, as a server
// on another machine may) is no session of the program: 切断 asks and ends it, and the program's
// connection there goes on. The program's own sessions on the list's server are still refused
// (TheProgramsOwnSessionsAreRefused). Before, the process id alone was compared across servers.
TEST_F(ActivityListTest, ASessionOfAnotherServerWithTheSameProcessIdIsNoSessionOfTheProgram)
{
    testdb::PrivateServer other;
    const QString trouble = other.Start();
    ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
    testdb::CommitCutRelay relay(other.Port().toInt());
    ASSERT_TRUE(relay.listening());
    auto foreign = testdb::connect();
    const int pid = Pid(foreign);
    relay.reportPid(pid);
    const testdb::Params &p = testdb::params();
    TfrmObject *elsewhere = TfrmObject::Create({QStringLiteral("127.0.0.1"), relay.port(), p.database, QStringLiteral("public"), p.user, p.password});
    FlushEvents();
    ASSERT_NE(elsewhere, nullptr);
    ASSERT_EQ(elsewhere->dbsMain()->backendPid(), pid) << "the program takes the process id it was told";
    TfrmSession *w = OpenSessions();
    ASSERT_NE(w, nullptr);
    Select(w->lstSession, RowsOf(w->lstSession, pid).value(0));
    TBoxes boxes;
    boxes.Answers = {IDYES};
    w->actKill->trigger();
    FlushEvents();
    EXPECT_EQ(boxes.Texts, QStringList{"指定したセッションを切断しますか？"});
    EXPECT_FALSE(SessionAlive(pid)) << "the foreign session was refused as the program's own";
    EXPECT_NO_THROW(elsewhere->ExecuteSQL("SELECT 1"));
    elsewhere->close();
    FlushEvents();
}

// A connection window lost with an INSERT in its open block; another window's session list,
// Delete on a row, いいえ; the lost window's COMMIT then says that the block was rolled back, as
// the first report of a loss does. Before, the list's check of the program's own sessions asked
// every connection window's session for its process id: the lost one's report was taken by that
// question, and the COMMIT said only that the connection was gone.
TEST_F(ActivityListTest, AnotherWindowsCheckLeavesTheLossReportToTheLostSession)
{
    exec(QStringLiteral("CREATE TABLE %1.notes (id int)").arg(schema()));
    if (!Conn->dbsMain()->inTransaction())
        Conn->ExecuteSQL("BEGIN");
    Conn->ExecuteSQL(QStringLiteral("INSERT INTO %1.notes VALUES (1)").arg(schema()));
    const int lost = Conn->dbsMain()->backendPid();
    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(lost));
    auto helper = testdb::connect();
    TfrmObject *other = Logon(testdb::params().user, testdb::params().password);
    ASSERT_NE(other, nullptr);
    TfrmSession *w = OpenFromTree<TfrmSession>("actSession", other);
    ASSERT_NE(w, nullptr);
    Select(w->lstSession, RowsOf(w->lstSession, Pid(helper)).value(0));
    TBoxes boxes;
    boxes.Answers = {IDNO};
    QTest::keyClick(w->lstSession, Qt::Key_Delete);
    FlushEvents();
    EXPECT_EQ(boxes.Texts, QStringList{"指定したセッションを切断しますか？"});

    boxes.Texts.clear();
    Conn->FormActivate();
    FlushEvents();
    Main->FindAction(QStringLiteral("actDBCommit"))->trigger();
    FlushEvents();
    ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(u'|').toStdString();
    EXPECT_TRUE(boxes.Texts.first().contains(QStringLiteral("開いていたトランザクションはサーバーによってロールバックされました。")))
        << boxes.Texts.first().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.notes").arg(schema())), QStringLiteral("0"));
    other->close();
    FlushEvents();
}

TEST_F(ActivityListTest, NewSessionsShowInsideTheUsersOpenBlock)
{
    Conn->ExecuteSQL("BEGIN");
    TfrmSession *w = OpenSessions();
    ASSERT_NE(w, nullptr);
    auto later = testdb::connect();
    EXPECT_TRUE(RowsOf(w->lstSession, Pid(later)).isEmpty());
    w->actRefresh->trigger();
    FlushEvents();
    EXPECT_EQ(RowsOf(w->lstSession, Pid(later)).size(), 1) << "the server's cached activity is cleared before each read";
    TfrmLock *l = OpenLocks();
    ASSERT_NE(l, nullptr);
    auto locker = testdb::connect();
    testdb::exec(locker.get(), "SELECT pg_advisory_lock(424242)");
    l->btnRollback->trigger();
    FlushEvents();
    const QList<QTreeWidgetItem *> rows = RowsOf(l->lstLock, Pid(locker));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first()->text(2), testdb::params().user) << "the session's columns are there";
    Conn->ExecuteSQL("ROLLBACK");
}

TEST_F(ActivityListTest, EscWhileTheServerIsSlowEndsTheReadQuietly)
{
    InstallCallWaiter();
    TfrmLock *w = OpenLocks();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->lstLock->topLevelItemCount(), 0);
    // Another session holds the lock view (a view over a function: no table behind it is
    // locked with it): the list's statement waits for it.
    // Until Esc ends the wait: should it not, the bound takes the lock away and the test says so.
    testdb::HeldLock holder("LOCK TABLE pg_locks IN ACCESS EXCLUSIVE MODE", QString(), true);
    TBoxes boxes;
    QCoreApplication::postEvent(w->lstLock, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    w->btnRollback->trigger();
    FlushEvents();
    holder.Release();
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    EXPECT_EQ(w->lstLock->topLevelItemCount(), 0);
    // The connection goes on.
    w->btnRollback->trigger();
    FlushEvents();
    EXPECT_FALSE(RowsOf(w->lstLock, Conn->MYSID).isEmpty());
}

// Esc reaches the call waiter while the list's statement waits, but only once the server has
// answered: the cancel finds nothing left to end and the statement returns its rows. The fill
// still stops before the first row, as for an Esc that came in time.
TEST_F(ActivityListTest, EscAfterTheServerHasAnsweredStillEndsTheFill)
{
    InstallCallWaiter();
    TfrmLock *w = OpenLocks();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->lstLock->topLevelItemCount(), 0);
    auto watcher = testdb::connect();
    // Let go at the program's first wait (should it never wait, the bound takes it away).
    testdb::HeldLock holder("LOCK TABLE pg_locks IN ACCESS EXCLUSIVE MODE", QString(), true);
    // At the first wait: the lock goes, the list's session answers (its state turns idle),
    // and only then Esc arrives, for the program's waiter to see.
    struct TLateEsc : db::CallWaiter {
        db::CallWaiter *Next = nullptr;
        std::function<void()> First;
        bool Waited = false;
        void waiting(db::Connection &c) override
        {
            if (!Waited) {
                Waited = true;
                First();
            }
            Next->waiting(c);
        }
    } late;
    bool answered = false;
    late.First = [&] {
        holder.Release();
        const QString state = QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(Conn->MYSID);
        // Without letting the event loop run: the program's waiter is the one to do that.
        for (int i = 0; i < 1000 && !answered; ++i) {
            answered = testdb::scalar(watcher.get(), state) == "idle";
            QThread::msleep(10);
        }
        QThread::msleep(50);
        QCoreApplication::postEvent(w->lstLock, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    late.Next = db::setCallWaiter(&late);
    struct TRestore {
        db::CallWaiter *Old;
        ~TRestore() { db::setCallWaiter(Old); }
    } restore{late.Next};
    TBoxes boxes;
    w->btnRollback->trigger();
    FlushEvents();
    ASSERT_TRUE(late.Waited) << "the statement waited for the lock";
    EXPECT_TRUE(answered);
    EXPECT_EQ(w->lstLock->topLevelItemCount(), 0);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    // The late cancel ends nothing that follows.
    w->btnRollback->trigger();
    FlushEvents();
    EXPECT_FALSE(RowsOf(w->lstLock, Conn->MYSID).isEmpty());
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
}

// A prepared transaction has no session: its locks are listed for the database and owner it
// names, its transaction id lock (which names no database) included, and a relation is named
// as the server quotes it ("Order Lines" with its quotes, beside its schema).
TEST_F(ActivityListTest, APreparedTransactionsLocksAndAQuotedTableAreListed)
{
    const QString table = schema() + ".\"Order Lines\"";
    exec("CREATE TABLE " + table + " (id int PRIMARY KEY)");
    const QString gid = testdb::uniqueName("prepared");
    auto a = testdb::connect();
    testdb::exec(a.get(), "BEGIN");
    testdb::exec(a.get(), "INSERT INTO " + table + " VALUES (1)");
    testdb::exec(a.get(), "PREPARE TRANSACTION " + QuoteLiteral(gid));
    struct TFinish {
        QString gid;
        ~TFinish() { testdb::exec(testdb::connect().get(), "ROLLBACK PREPARED " + QuoteLiteral(gid)); }
    } finish{gid};
    const QString xid = scalar("SELECT transaction::text FROM pg_prepared_xacts WHERE gid = " + QuoteLiteral(gid));
    ASSERT_FALSE(xid.isEmpty());
    ASSERT_EQ(scalar("SELECT count(*) FROM pg_locks WHERE pid IS NULL AND locktype = 'transactionid' AND database IS NULL"
                     " AND transactionid::text = " + QuoteLiteral(xid)),
              "1");

    TfrmLock *w = OpenLocks();
    ASSERT_NE(w, nullptr);
    // The rows without a process: those of prepared transactions (others' may stand beside).
    QList<QTreeWidgetItem *> prepared;
    for (int i = 0; i < w->lstLock->topLevelItemCount(); ++i)
        if (w->lstLock->topLevelItem(i)->text(0).isEmpty())
            prepared << w->lstLock->topLevelItem(i);
    auto find = [&](const QString &type, const QString &mode, const QString &relation) -> QTreeWidgetItem * {
        for (QTreeWidgetItem *r : prepared)
            if (r->text(1) == type && r->text(5) == mode && r->text(4) == relation)
                return r;
        return nullptr;
    };
    const QString quoted = scalar("SELECT quote_ident(" + QuoteLiteral(schema()) + ")") + ".\"Order Lines\"";
    for (QTreeWidgetItem *r : {find("transactionid", "ExclusiveLock", QString()), find("relation", "RowExclusiveLock", quoted)}) {
        ASSERT_NE(r, nullptr) << Captions(w->lstLock).join('|').toStdString();
        EXPECT_EQ(r->text(2), testdb::params().user);
        EXPECT_EQ(r->text(3), testdb::params().database);
        EXPECT_EQ(r->text(6), "保持");
    }
}

TEST_F(ActivityListTest, ARowLockWaitShowsItsWaitingRowInRed)
{
    exec("CREATE TABLE " + schema() + ".acct (id int PRIMARY KEY, v int)");
    exec("INSERT INTO " + schema() + ".acct VALUES (1, 0)");
    auto a = testdb::connect(), b = testdb::connect();
    const int pa = Pid(a), pb = Pid(b);
    testdb::exec(a.get(), "BEGIN");
    testdb::exec(a.get(), "UPDATE " + schema() + ".acct SET v = 1 WHERE id = 1");
    const std::string update = ("UPDATE " + schema() + ".acct SET v = 2 WHERE id = 1").toStdString();
    std::thread waiter([&b, update] { PQclear(PQexec(b.get(), update.c_str())); });
    struct TJoin {
        std::thread &t;
        PGconn *a;
        ~TJoin()
        {
            PQclear(PQexec(a, "ROLLBACK"));
            if (t.joinable())
                t.join();
        }
    } join{waiter, a.get()};
    ASSERT_TRUE(WaitsForALock(pb));

    TfrmLock *w = OpenLocks();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "ロック情報 - " + Conn->Identity());
    EXPECT_EQ(OpenFromTree<TfrmLock>("actLock"), w);
    EXPECT_EQ(WindowsOf(TfrmLock::staticMetaObject).size(), 1);

    // B waits for A's transaction: a lock without a database of its own, listed for B's.
    QTreeWidgetItem *waiting = nullptr;
    for (QTreeWidgetItem *r : RowsOf(w->lstLock, pb))
        if (r->text(6) == "待ち")
            waiting = r;
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->text(1), "transactionid");
    EXPECT_EQ(waiting->text(3), testdb::params().database);
    EXPECT_EQ(waiting->text(5), "ShareLock");
    EXPECT_EQ(RowColor(waiting), QColor(255, 0, 0));
    EXPECT_EQ(waiting->text(8), QString::fromStdString(update));
    // A holds: its rows are plain, with the age of its transaction.
    const QList<QTreeWidgetItem *> held = RowsOf(w->lstLock, pa);
    ASSERT_FALSE(held.isEmpty());
    bool tableLock = false;
    for (QTreeWidgetItem *r : held) {
        EXPECT_EQ(r->text(6), "保持");
        EXPECT_FALSE(RowColor(r).isValid());
        EXPECT_TRUE(QRegularExpression("^\\d{2,}:\\d\\d:\\d\\d\\.\\d{3}$").match(r->text(7)).hasMatch()) << r->text(7).toStdString();
        tableLock = tableLock || (r->text(1) == "relation" && r->text(4) == schema() + ".acct" && r->text(5) == "RowExclusiveLock");
    }
    EXPECT_TRUE(tableLock) << "the relation with its schema";
    // The own locks (those of the list's statement) are blue.
    const QList<QTreeWidgetItem *> own = RowsOf(w->lstLock, Conn->MYSID);
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(RowColor(own.first()), QColor(0, 0, 255));
    EXPECT_TRUE(SortedAsText(w->lstLock));
    Select(w->lstLock, waiting);
    EXPECT_EQ(w->txtQuery->text(), QString::fromStdString(update));
    Main->mdiMain->activeSubWindow()->resize(1100, 560);
    w->lstLock->clearSelection();
    w->lstLock->scrollToItem(waiting);
    FlushEvents();
    Shot(w, "lock-list");

    // Read again once the wait is over, with more rows than this test's sessions held before
    // (another session's locks): every item of the last read, the red one too, shows a row of
    // the new read, with that row's texts and colour. The locks are keyed by the session's
    // own process id, so that no other test's session waits for them or holds them; the
    // other tests' sessions may hold any number of locks meanwhile, so only this session's
    // rows are counted.
    PQclear(PQexec(a.get(), "ROLLBACK"));
    waiter.join();
    auto c = testdb::connect();
    testdb::exec(c.get(), QStringLiteral("SELECT pg_advisory_lock(%1, i) FROM generate_series(1, 200) i").arg(Pid(c)));
    w->btnRollback->trigger();
    FlushEvents();
    EXPECT_EQ(RowsOf(w->lstLock, Pid(c)).size(), 200);
    EXPECT_TRUE(RowsOf(w->lstLock, pa).isEmpty());
    EXPECT_TRUE(RowsOf(w->lstLock, pb).isEmpty());
    ASSERT_FALSE(RowsOf(w->lstLock, Conn->MYSID).isEmpty());
    for (int i = 0; i < w->lstLock->topLevelItemCount(); ++i) {
        QTreeWidgetItem *r = w->lstLock->topLevelItem(i);
        const QColor expected = r->text(6) == "待ち" ? QColor(255, 0, 0)
                                : r->text(0) == QString::number(Conn->MYSID) ? QColor(0, 0, 255)
                                                                              : QColor();
        EXPECT_EQ(RowColor(r), expected) << r->text(0).toStdString() << " " << r->text(6).toStdString();
    }
    EXPECT_TRUE(SortedAsText(w->lstLock));
}

TEST_F(ActivityListTest, ThreeThousandLocksFillAndEscStops)
{
    auto holder = testdb::connect();
    testdb::exec(holder.get(), "BEGIN");
    // Keyed by the holder's process id: no other test's session waits for these locks.
    testdb::exec(holder.get(),
                 QStringLiteral("SELECT pg_advisory_xact_lock(%1, i) FROM generate_series(1, 3000) i").arg(Pid(holder)));
    TfrmLock *w = OpenLocks();
    ASSERT_NE(w, nullptr);
    EXPECT_GE(RowsOf(w->lstLock, Pid(holder)).size(), 3000);
    EXPECT_TRUE(SortedAsText(w->lstLock));
    // With Progress on the rows show while they come; Esc ends the fill early and quietly.
    // Each row is made slow, so that the fill lasts long enough for its looks for Esc.
    TBoxes boxes;
    TkdOption::Global().Progress = true;
    const auto oldHook = TListFill::SetRowHook([] { QThread::usleep(200); });
    QCoreApplication::postEvent(w->lstLock, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    w->Reload();
    TListFill::SetRowHook(oldHook);
    TkdOption::Global().Progress = false;
    EXPECT_LT(w->lstLock->topLevelItemCount(), 3000);
    EXPECT_TRUE(boxes.Texts.isEmpty());
    testdb::exec(holder.get(), "ROLLBACK");
}

} // namespace

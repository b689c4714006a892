// Work in the window thread on the real program, under a window manager with real key and mouse
// events: a call that waits for the server and a loop that reads the rest of a result. Nothing
// opens a modal window inside such work, queued work of the program runs once it has ended,
// Esc stops it, other input waits or is refused with a message, and 終了 or Alt+F4 pressed
// meanwhile is asked afterwards, never dropped.
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "controls/kdmemo.h"
#include "core/kdcallwait.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "frames/data_frame.h"
#include "sqltools/fsql.h"
#include "support/modal.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The process's resident memory and its peak so far, in kB (/proc/self/status).
struct TMemory {
    qint64 Rss = 0, Peak = 0;
};
TMemory ReadMemory()
{
    TMemory m;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "VmRSS:")
            m.Rss = parts[1].toLongLong();
        else if (parts[0] == "VmHWM:")
            m.Peak = parts[1].toLongLong();
    }
    return m;
}

using testwm::XdotoolNow;

// A statement that waits long enough for the call waiter to let the events run many times.
constexpr const char *kSleep = "select pg_sleep(1.5)";

class WorkInputRouteTest : public editorroute::EditorRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.ShowDDL = false; // 作成 runs without the preview
    }
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.listed (id int)").arg(schema()));
    }

    // The main window active under the window manager, then the SQL window opened with the
    // real keys Ctrl+S, its text set.
    TfrmSQL *OpenSqlWindow(const QString &text)
    {
        Main->resize(1200, 800);
        if (!testwm::Activate(Main) || !testwm::Key({QStringLiteral("ctrl+s")}))
            return nullptr;
        if (!WaitFor([this] { return qobject_cast<TfrmSQL *>(ActiveWindow()) != nullptr; }, 10000)) {
            ADD_FAILURE() << "no SQL window " << Boxes.join(QLatin1Char('|')).toStdString();
            return nullptr;
        }
        auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
        sql->txtSQL->setText(text);
        sql->txtSQL->setFocus();
        WaitFor([sql] { return sql->txtSQL->hasFocus(); }, 30000);
        return sql;
    }
};

} // namespace

// A new table made from the object list while the connection window's list refresh is queued:
// every call of the program waits through the call waiter at once (the connection's delay set
// to 0), so the refresh that 作成 queues comes while the editor reads the new table back. No
// box opens while a call waits (before, the refresh found the connection busy and its box,
// inside the wait, took no input: the program froze), the list shows the new table, and the
// program takes real keys afterwards.
TEST_F(WorkInputRouteTest, ANewTableMadeWhileTheListRefreshIsQueuedIsListedAndNoBoxOpensInsideTheWait)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1200, 800);
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(Listed().contains(QStringLiteral("listed")));
    db::Connection *c = Conn->dbsMain();
    const int oldDelay = c->setCallWaitDelay(0);

    QStringList insideAWait;
    OnBox = [&](MessageBoxRequest &r) {
        if (c->isBusy())
            insideAWait << r.text;
    };
    auto *w = NewObject<TfrmTable>("actNewTable");
    ASSERT_NE(w, nullptr);
    w->txtName->setFocus();
    ASSERT_TRUE(WaitFor([w] { return w->txtName->hasFocus(); }, 30000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("e")}));
    ASSERT_TRUE(WaitFor([w] { return w->txtName->text() == QStringLiteral("made"); }, 30000)) << w->txtName->text().toStdString();
    w->grdColumn->StoreEditText(tgcName, 1, QStringLiteral("id"));
    w->grdColumn->StoreEditText(tgcType, 1, QStringLiteral("integer"));
    Boxes.clear();
    QWidget *compile = w->tolCmd->widgetForAction(w->actCompile);
    ASSERT_NE(compile, nullptr);
    ASSERT_TRUE(testwm::Click(compile, compile->rect().center()));
    ASSERT_TRUE(WaitFor([w] { return !w->IsNew(); }, 20000)) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(WaitFor([this] { return Listed().contains(QStringLiteral("made")); }, 20000))
        << Listed().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(insideAWait.isEmpty()) << insideAWait.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Boxes.join(QLatin1Char('|')).contains(QStringLiteral("別の処理を実行中"))) << Boxes.join(QLatin1Char('|')).toStdString();
    c->setCallWaitDelay(oldDelay);
    OnBox = nullptr;

    // Real keys reach the program afterwards: a comment typed into the editor.
    w->txtComment->setFocus();
    ASSERT_TRUE(WaitFor([w] { return w->txtComment->hasFocus(); }, 30000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("o"), QStringLiteral("k")}));
    EXPECT_TRUE(WaitFor([w] { return w->txtComment->text() == QStringLiteral("ok"); }, 30000)) << w->txtComment->text().toStdString();
    w->SetModified(false);
    CloseFrame(w);
}

// Ctrl+End on a result of 300,000 rows reads the rest in steps; while it reads, Alt+W, L and
// Esc come from the X server. Before, the Window menu opened inside the reading, the reading
// stopped and the held key events were posted back and held again without end: the program
// hung and its memory grew by gigabytes. Now Alt+W is refused with a message (no menu opens
// inside the work) and so is the L typed after it, Esc stops the reading, the memory stays within 1.2 times what the rows themselves take, and the program takes input
// afterwards: Ctrl+End again reads the rest.
TEST_F(WorkInputRouteTest, AMenuKeyWhileTheRestOfAResultIsReadNeitherHangsNorGrows)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    TfrmSQL *sql = OpenSqlWindow(QStringLiteral("select g, repeat('x',200) from generate_series(1,300000) g"));
    ASSERT_NE(sql, nullptr);
    ASSERT_TRUE(testwm::Key({QStringLiteral("F9")}));
    TkdDBGridBase *grid = sql->fraData->Frame()->grdData1();
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet() && grid->DataSet()->isActive() && grid->model()->rowCount() > 2; }, 20000))
        << Boxes.join(QLatin1Char('|')).toStdString();
    db::DataSet *ds = grid->DataSet();
    ASSERT_FALSE(ds->fetchedAll());
    const QModelIndex cell = grid->model()->index(1, 0);
    ASSERT_TRUE(testwm::Click(grid->viewport(), grid->visualRect(cell).center()));
    ASSERT_TRUE(WaitFor([grid] { return grid->CurrentRecord() == 1; }, 10000));
    const TMemory before = ReadMemory();

    // While the rows are counted in the status bar: Alt+W, L, Esc as the user types them.
    bool sent = false;
    int fetchedWhenSent = 0;
    TMemory during;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        const TMemory now = ReadMemory();
        during.Rss = std::max(during.Rss, now.Rss);
        if (sent || !Main->StatusText(2).contains(QStringLiteral("件処理中")) || ds->fetchedCount() < 20000)
            return;
        sent = true;
        fetchedWhenSent = ds->fetchedCount();
        XdotoolNow({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+w")});
        XdotoolNow({QStringLiteral("key"), QStringLiteral("l")});
        XdotoolNow({QStringLiteral("key"), QStringLiteral("Escape")});
    });
    poll.start(10);
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+End")}));
    ASSERT_TRUE(WaitFor([&] { return sent && !Main->StatusText(2).contains(QStringLiteral("件処理中")); }, 60000))
        << "sent " << sent << ", status " << Main->StatusText(2).toStdString();
    testwm::Settle(300);
    poll.stop();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu stayed open";
    EXPECT_GT(fetchedWhenSent, 0);
    const int fetchedAfterEsc = ds->fetchedCount();

    // The program takes input: Ctrl+End again reads the rest.
    sql->raise();
    grid->setFocus();
    ASSERT_TRUE(WaitFor([grid] { return grid->hasFocus(); }, 30000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+End")}));
    ASSERT_TRUE(WaitFor([ds] { return ds->fetchedAll(); }, 120000)) << ds->fetchedCount();
    EXPECT_EQ(ds->fetchedCount(), 300000);
    EXPECT_TRUE(WaitFor([grid] { return grid->CurrentRecord() == 299999; }, 10000)) << grid->CurrentRecord();
    const TMemory whole = ReadMemory();
    // What the rows themselves take: the memory the whole result added.
    const qint64 own = whole.Rss - before.Rss;
    ASSERT_GT(own, 0);
    EXPECT_LE(during.Rss - before.Rss, own * 12 / 10)
        << "during the keys " << during.Rss - before.Rss << " kB, the whole result " << own << " kB (read "
        << fetchedAfterEsc << " rows then)";
    EXPECT_LE(whole.Peak - before.Rss, own * 12 / 10) << "peak " << whole.Peak - before.Rss << " kB, result " << own << " kB";
    Answers = {IDNO, IDNO, IDNO};
}

// Handlers that run while a call of the SQL window waits for the server (pg_sleep) and want a
// box: one queued through the program's queue of work runs only after the wait has ended; one
// that a plain zero-time timer runs inside the wait has its box shown only after the wait.
// Each box is a real one and takes the real Return key; before, a box opened inside the wait
// stood under the waiter's input filter and took no key at all.
TEST_F(WorkInputRouteTest, ABoxAskedForWhileACallWaitsShowsAfterTheWaitAndTakesRealKeys)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    TfrmSQL *sql = OpenSqlWindow(QString::fromLatin1(kSleep));
    ASSERT_NE(sql, nullptr);
    db::Connection *c = Conn->dbsMain();
    struct Case {
        const char *how;
        bool queued; // through RunAfterWork; else a plain timer's handler
    };
    const Case cases[] = {{"queued work", true}, {"a timer's handler", false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        bool handlerRan = false, handlerInsideWait = false, boxShown = false, boxInsideWait = true, keySent = false;
        int answer = 0;
        const QString text = QString::fromUtf8(k.how);
        auto handler = [&] {
            handlerRan = true;
            handlerInsideWait = c->isBusy();
            answer = ShowMessageBox(text, MB_OK | MB_ICONINFORMATION);
        };
        // The real box: the test's answering hook is off while it shows.
        const MessageBoxHook hook = SetMessageBoxHook({});
        bool queued = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            if (!queued && c->isBusy()) {
                queued = true;
                if (k.queued)
                    RunAfterWork(Main, handler);
                else
                    QTimer::singleShot(0, Main, handler);
            }
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!boxShown) {
                boxShown = true;
                boxInsideWait = c->isBusy();
            }
            // The box runs its own event loop: Return, as the user presses it, once the window
            // manager has made the box the active window.
            if (!keySent && QApplication::activeWindow() == box && box->text() == text) {
                keySent = true;
                // What the user sees (with VANTOR_SHOT_DIR set).
                SaveScreenPicture(QStringLiteral("work_box_after_wait_%1.png").arg(k.queued ? "queued" : "timer"));
                XdotoolNow({QStringLiteral("key"), QStringLiteral("Return")});
            }
        });
        poll.start(10);
        ASSERT_TRUE(testwm::Key({QStringLiteral("F9")}));
        const bool closed = WaitFor([&] { return keySent && QApplication::activeModalWidget() == nullptr; }, 20000);
        poll.stop();
        SetMessageBoxHook(hook);
        ASSERT_TRUE(boxShown) << "no box";
        ASSERT_TRUE(closed) << "the box took no key";
        EXPECT_TRUE(queued);
        EXPECT_TRUE(handlerRan);
        EXPECT_EQ(handlerInsideWait, !k.queued);
        EXPECT_FALSE(boxInsideWait) << "the box opened while the call waited";
        EXPECT_EQ(answer, IDOK);
        ASSERT_TRUE(WaitFor([c] { return !c->isBusy(); }, 10000));
    }
    sql->txtSQL->setText(QString());
}

// 終了 asked for while a statement runs: Alt+F4 through the window manager is asked once the
// statement has ended (いいえ keeps the program), the File menu's key and a click on the menu are
// refused with a message in the status bar, and nothing is dropped without a word; afterwards
// ファイル → 終了 ends the program.
TEST_F(WorkInputRouteTest, ExitAskedForWhileAStatementRunsIsAskedOrRefusedWithAMessage)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    TfrmSQL *sql = OpenSqlWindow(QString::fromLatin1(kSleep));
    ASSERT_NE(sql, nullptr);
    db::Connection *c = Conn->dbsMain();
    QWidget *bar = Main->menuBar();
    const QString refused = QStringLiteral("処理の実行中は操作できません。[ESC]キーを押すと処理を中断");
    struct Case {
        const char *how;
        std::function<void()> ask; // sent while the statement runs
        bool asked;                // the question comes after the statement; else a refusal
    };
    const QList<Case> cases = {
        {"Alt+F4", [] { XdotoolNow({QStringLiteral("key"), QStringLiteral("alt+F4")}); }, true},
        {"the File menu's key", [] { XdotoolNow({QStringLiteral("key"), QStringLiteral("alt+f")}); }, false},
        {"a click on the File menu",
         [bar] {
             const QPoint at = bar->mapToGlobal(QPoint(20, bar->height() / 2));
             XdotoolNow({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
         },
         false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        bool sent = false, statusRefused = false, statusWaits = false, popupInsideWait = false;
        QStringList asked;
        bool askedInsideWait = false;
        OnBox = [&](MessageBoxRequest &r) {
            asked << r.text;
            askedInsideWait = askedInsideWait || c->isBusy();
        };
        Answers = {IDNO};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            if (!c->isBusy())
                return;
            const QString status = Main->StatusText(2);
            if (!statusRefused && status == refused)
                SaveScreenPicture(QStringLiteral("work_input_refused.png"));
            if (!statusWaits && status.contains(QStringLiteral("終了を確認します")))
                SaveScreenPicture(QStringLiteral("work_exit_waits.png"));
            statusRefused = statusRefused || status == refused;
            statusWaits = statusWaits || status.contains(QStringLiteral("終了を確認します"));
            popupInsideWait = popupInsideWait || QApplication::activePopupWidget() != nullptr;
            if (!sent) {
                sent = true;
                k.ask();
            }
        });
        poll.start(10);
        sql->txtSQL->setFocus();
        ASSERT_TRUE(testwm::Key({QStringLiteral("F9")}));
        ASSERT_TRUE(WaitFor([&] { return sent && !c->isBusy(); }, 20000));
        testwm::Settle(300);
        ASSERT_TRUE(WaitFor([&] { return !k.asked || !asked.isEmpty(); }, 10000));
        poll.stop();
        OnBox = nullptr;
        EXPECT_TRUE(Main->isVisible()) << "the program ended";
        EXPECT_FALSE(askedInsideWait);
        EXPECT_FALSE(popupInsideWait) << "a menu opened while the statement ran";
        if (k.asked) {
            EXPECT_EQ(asked, QStringList{QStringLiteral("処理の実行中に終了が選ばれました。終了しますか？")});
            EXPECT_TRUE(statusWaits) << Main->StatusText(2).toStdString();
        } else {
            EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(statusRefused) << Main->StatusText(2).toStdString();
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        Answers.clear();
    }
    // The program takes the exit now: ファイル → 終了 from the keys (the typed SQL is not kept).
    sql->txtSQL->setText(QString());
    sql->SetModified(false);
    Answers = {IDNO, IDNO, IDNO};
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+f")}));
    ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }, 10000));
    ASSERT_TRUE(testwm::Key({QStringLiteral("x")}));
    EXPECT_TRUE(WaitFor([this] { return !Main->isVisible(); }, 20000)) << Boxes.join(QLatin1Char('|')).toStdString();
}

// 1,000 digits typed into the SQL text while its statement runs (the keys come from the X
// server while the window thread waits for the server), then Esc: the first kMaxHeldInput keys
// reach the text once the statement has stopped, in order, and the status bar then says how
// many were refused, and keeps saying it. Before, the refusal's line was gone when the
// statement ended and nothing said that keys had been lost.
TEST_F(WorkInputRouteTest, TypingBeyondTheBoundWhileAStatementRunsIsSaidAfterTheWork)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    TfrmSQL *sql = OpenSqlWindow(QStringLiteral("select pg_sleep(60)"));
    ASSERT_NE(sql, nullptr);
    db::Connection *c = Conn->dbsMain();
    QString typed;
    for (int i = 0; i < 1000; ++i)
        typed += QChar(u'0' + i % 10);
    bool sent = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (sent || !c->isBusy())
            return;
        sent = true;
        XdotoolNow({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), typed});
        XdotoolNow({QStringLiteral("key"), QStringLiteral("Escape")});
    });
    poll.start(10);
    ASSERT_TRUE(testwm::Key({QStringLiteral("F9")}));
    ASSERT_TRUE(WaitFor([&] { return sent && !c->isBusy(); }, 60000)) << "the statement was not stopped";
    poll.stop();
    const QString said = QStringLiteral("処理の実行中に押されたキーのうち %1 個は受け付けられませんでした。必要なら入力し直してください。")
                             .arg(1000 - kMaxHeldInput);
    // How the work ended stays in front of it.
    ASSERT_TRUE(WaitFor([&] { return Main->StatusText(2).endsWith(said); }, 20000)) << Main->StatusText(2).toStdString();
    EXPECT_TRUE(Main->StatusText(2).contains(QStringLiteral("処理を中断しました。　") + said)) << Main->StatusText(2).toStdString();
    testwm::Settle(500);
    EXPECT_TRUE(Main->StatusText(2).endsWith(said)) << "the line did not stay";
    SaveScreenPicture(QStringLiteral("work_input_refused_after.png"));
    const QString text = sql->txtSQL->text();
    EXPECT_TRUE(text.contains(typed.left(kMaxHeldInput))) << text.toStdString();
    EXPECT_FALSE(text.contains(typed.left(kMaxHeldInput + 1))) << text.toStdString();
    sql->txtSQL->setText(QString());
    sql->SetModified(false);
}

// What a result of the real program costs and holds on the server while the user only looks at
// it, judged by the server (pg_stat_activity, pg_ls_tmpdir(), another session under a lock
// time-out) and by the ids read: with automatic commit, a result read in part holds its block
// open, computes nothing but the block asked for ahead and says so above its grid (the tables it
// keeps locked, how to let them go); Ctrl+End reads every row once, also under a small
// temp_file_limit; "読むのをやめる" and the end of the rows let the block go; Esc in another
// window stops that window's work alone; a second result leaves no block open behind the first.
// Without automatic commit, the block that holds the user's posted change stays the user's.
#include "controls/kdmemo.h"
#include "frames/data_route_fixture.h"
#include "frames/filter_panel.h"
#include "platform/db/dbquery.h"
#include "sqltools/fsql.h"
#include "support/other_session.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

class DataPageIdleRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (const char *t : {"limited3k", "rows3k", "rows200k", "read200k", "small10"}) {
            const QByteArray name(t);
            const int rows = name.contains("200k") ? 200000 : name.contains("3k") ? 3000 : 10;
            exec(QStringLiteral("CREATE TABLE %1 AS SELECT g AS id, 'row ' || g AS note FROM generate_series(1, %2) g")
                     .arg(QLatin1String(t))
                     .arg(rows));
            exec(QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(QLatin1String(t)));
        }
    }
    int Pid() { return Conn->dbsMain()->backendPid(); }
    // The state of the program's session as the server sees it.
    QString SessionState() { return scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(Pid())); }
    // Until the server shows the session in `AState` with nothing of the program's on its way.
    bool SettlesAs(const QString &AState, int AMs = 30000)
    {
        return WaitFor([&] { return SessionState() == AState && !Conn->dbsMain()->isBusy(); }, AMs);
    }
    // The bytes of the session's temporary files now.
    qint64 TempBytes()
    {
        return scalar(QStringLiteral("SELECT coalesce(sum(size), 0) FROM pg_ls_tmpdir() WHERE name LIKE 'pgsql_tmp%1.%'").arg(Pid()))
            .toLongLong();
    }
    QString OtherSession(const QString &sql, const QString &wait = QStringLiteral("10s"))
    {
        return testdb::RunInOtherSession(schema(), sql, wait);
    }
    bool LockedOut(const QString &sql) { return OtherSession(sql, QStringLiteral("200ms")).contains(QStringLiteral("lock timeout")); }
    // The row limit of the table's window emptied and the page read again (実行).
    void ReadWithoutLimit()
    {
        TfrmTable *w = Child<TfrmTable>();
        ASSERT_NE(w, nullptr);
        w->pnlWhere->txtRecord->setText(QString());
        w->pnlWhere->btnExec->trigger();
        Flush();
    }
    void CloseTable()
    {
        for (TfrmTable *w : Children<TfrmTable>())
            w->CloseWindow();
        Flush();
    }
    // A new SQL window of the connection (Ctrl+S).
    TfrmSQL *NewSqlWindow()
    {
        QApplication::setActiveWindow(Main);
        Flush();
        return KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    }
    // `sql` typed into the SQL window `w` and run with F9.
    void RunIn(TfrmSQL *w, const QString &sql)
    {
        ShowThroughTaskBar(w);
        w->txtSQL->setText(sql);
        w->txtSQL->setFocus();
        Key(Qt::Key_F9);
        Flush();
    }
    static TfraData *Result(TfrmSQL *w) { return w->fraData->Frame(); }
    // Ctrl+End in the grid of `f`, until every row is read.
    void ReadToTheEnd(TfraData *f)
    {
        TkdDBGridV &grid = *f->grdData1();
        ClickCell(grid, 0, 0);
        Key(Qt::Key_End, Qt::ControlModifier);
        WaitFor([&] { return f->qryData()->fetchedAll(); }, 120000);
    }
    // How many distinct ids 1..n the first column of the rows read holds, and their sum.
    static std::pair<int, qint64> IdsRead(db::DataSet *q, int n)
    {
        std::vector<bool> seen(std::size_t(n) + 1, false);
        int once = 0;
        qint64 sum = 0;
        for (int r = 0; r < q->fetchedCount(); ++r) {
            const int id = q->valueString(r, 0).toInt();
            sum += id;
            if (id >= 1 && id <= n && !seen[std::size_t(id)]) {
                seen[std::size_t(id)] = true;
                ++once;
            }
        }
        return {once, sum};
    }
    static qint64 SumTo(qint64 n) { return n * (n + 1) / 2; }
    // The window that holds the frame `f`.
    static QWidget *FrameWindow(QWidget *f)
    {
        while (f && !qobject_cast<TkdForm *>(f))
            f = f->parentWidget();
        return f;
    }
    // Esc pressed once, on the focused control, when a call of the program's connection waits
    // while the server session sleeps in a statement (pg_sleep), and `also` holds.
    void EscOnceWaiting(QObject *AOwner, bool &APressed, std::function<bool()> AAlso)
    {
        auto *timer = new QTimer(AOwner);
        timer->setInterval(30);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, &APressed, AAlso] {
            if (!Conn->dbsMain()->isBusy() || (AAlso && !AAlso())
                || scalar(QStringLiteral("SELECT wait_event_type FROM pg_stat_activity WHERE pid = %1").arg(Pid()))
                       != QLatin1String("Timeout"))
                return;
            timer->stop();
            APressed = true;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Main, Qt::Key_Escape);
        });
        timer->start();
    }
};

// Pages opened from the list: with the row limit of 1,000 (the block asked for ahead brings no
// row) and without it (the block asked for ahead brings the last 2,000), the block ends by
// itself: the session is idle, the page says nothing, another session's TRUNCATE goes through.
// A page of 200,000 rows holds its block while it waits: the session idle in transaction with
// no temporary file, the bar above the grid naming the table, another session's TRUNCATE or
// ALTER TABLE locked out; Ctrl+End (also under a temp_file_limit of 1 MB, set in the SQL window)
// reads every id once, or "読むのをやめる" gives the rest up; either way the bar goes, the session
// is idle and the other session's statement goes through. Before, the page ended its block with
// a COMMIT as soon as it waited, which made the server write the whole rest of the result to a
// temporary file (668 MB for 10 million rows), and under the limit Ctrl+End stopped at 5,000
// rows with "結果の残りの行を取得できません…temp_file_limit".
TEST_F(DataPageIdleRouteTest, AWaitingPageSaysWhatItHoldsComputesNoMoreAndReadsEveryRowOnce)
{
    struct Case {
        const char *table;
        bool limited;      // the page as opened, with its row limit
        int rows;          // the rows the page's result holds
        bool holds;        // the page holds its block while it waits
        bool giveUp;       // "読むのをやめる" instead of Ctrl+End
        const char *limit; // the temp_file_limit set in the SQL window first
        const char *other; // run and committed by another session
    };
    const Case cases[] = {
        {"limited3k", true, 1000, false, false, nullptr, "TRUNCATE limited3k"},
        {"rows3k", false, 3000, false, false, nullptr, "TRUNCATE rows3k"},
        {"rows200k", false, 200000, true, false, nullptr, "ALTER TABLE rows200k ADD COLUMN extra int"},
        {"read200k", false, 200000, true, false, "1MB", "ALTER TABLE read200k ADD COLUMN extra int"},
        {"read200k", false, 200000, true, true, nullptr, "TRUNCATE read200k"},
    };
    TfrmSQL *sql = nullptr;
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.table) + (k.giveUp ? " given up" : "") + (k.limit ? " under a limit" : ""));
        if (k.limit) {
            if (!sql)
                sql = NewSqlWindow();
            ASSERT_NE(sql, nullptr);
            RunIn(sql, QStringLiteral("SET temp_file_limit = '%1'").arg(QLatin1String(k.limit)));
        }
        Boxes.clear(); // the SQL window's word on its statement
        const QString table = QLatin1String(k.table);
        TfraData *f = OpenTableData(table);
        ASSERT_NE(f, nullptr);
        if (!k.limited)
            ReadWithoutLimit();
        db::Query *q = f->qryData();
        ASSERT_TRUE(q->isActive());
        ASSERT_FALSE(q->fetchedAll()) << "the page reads its rows in blocks";
        ASSERT_TRUE(SettlesAs(k.holds ? QStringLiteral("idle in transaction") : QStringLiteral("idle")))
            << SessionState().toStdString();
        EXPECT_EQ(TempBytes(), 0);
        EXPECT_EQ(f->pnlHold()->isVisible(), k.holds);
        if (k.holds) {
            EXPECT_TRUE(WaitFor([&] { return f->HoldText().contains(schema() + QStringLiteral(".") + table); }))
                << f->HoldText().toStdString();
            EXPECT_TRUE(LockedOut(QLatin1String(k.other)));
        } else {
            EXPECT_EQ(OtherSession(QLatin1String(k.other)), QString());
        }

        if (k.giveUp) {
            QTest::mouseClick(f->btnGiveUp(), Qt::LeftButton);
            Flush();
            EXPECT_LT(q->fetchedCount(), k.rows);
        } else {
            ReadToTheEnd(f);
            EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
            ASSERT_EQ(q->fetchedCount(), k.rows);
            EXPECT_EQ(f->Model()->rowCount(), k.rows);
            const auto [once, sum] = IdsRead(q, k.rows);
            EXPECT_EQ(once, k.rows);
            EXPECT_EQ(sum, SumTo(k.rows));
        }
        EXPECT_FALSE(f->pnlHold()->isVisible());
        EXPECT_TRUE(SettlesAs(QStringLiteral("idle"))) << SessionState().toStdString();
        if (k.holds)
            EXPECT_EQ(OtherSession(QLatin1String(k.other)), QString());
        CloseTable();
        if (k.limit)
            RunIn(sql, QStringLiteral("RESET temp_file_limit"));
    }
}

// A cross join of 9 million rows in the SQL window: its first rows show, then the server does
// nothing more for it (the session idle in transaction, no temporary file) and the result says
// what it holds; a table opened from the list meanwhile opens at once and reads nothing of the
// cross join; another run of the window lets the block go. Before, the window's block ended
// with a COMMIT that made the server compute the whole cross join into temporary files (5.7 GB
// in 47 s), and the table waited behind it.
TEST_F(DataPageIdleRouteTest, ACrossJoinThatWaitsCostsNothingAndKeepsNoOtherWindowWaiting)
{
    TfrmSQL *sql = NewSqlWindow();
    ASSERT_NE(sql, nullptr);
    RunIn(sql, QStringLiteral("SELECT a.id, b.id FROM rows3k a CROSS JOIN rows3k b"));
    TfraData *join = Result(sql);
    db::Query *q = join->qryData();
    ASSERT_TRUE(q->isActive()) << Boxes.join(u'|').toStdString();
    ASSERT_TRUE(SettlesAs(QStringLiteral("idle in transaction"))) << SessionState().toStdString();
    const int read = q->fetchedCount();
    EXPECT_EQ(TempBytes(), 0);
    EXPECT_TRUE(join->pnlHold()->isVisible());
    EXPECT_TRUE(WaitFor([&] { return join->HoldText().contains(schema() + QStringLiteral(".rows3k")); }))
        << join->HoldText().toStdString();

    TfraData *small = OpenTableData(QStringLiteral("small10"));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->qryData()->fetchedCount(), 10);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(q->fetchedCount(), read) << "the cross join was read on for the table";
    EXPECT_TRUE(q->isActive());
    EXPECT_EQ(TempBytes(), 0);
    CloseTable();

    RunIn(sql, QStringLiteral("SELECT 1"));
    EXPECT_TRUE(SettlesAs(QStringLiteral("idle"))) << SessionState().toStdString();
    EXPECT_EQ(OtherSession(QStringLiteral("TRUNCATE rows3k")), QString());
}

// Esc pressed in another window while that window's work waits for the rows of a result whose
// statement is slow (its block asked for ahead, and the rest read before the work may end the
// block): in a second SQL window running an INSERT, and in a table page whose typed note waits
// to be posted. That window's work stops and nothing of it is sent (no row, no change); the
// slow result's block comes all the same, and Ctrl+End in it reads every id once. Before, the
// Esc cancelled the first result's work, which then said 「行の読み込みを中止しました」 with its
// first rows.
TEST_F(DataPageIdleRouteTest, EscInAnotherWindowStopsThatWindowsWorkAlone)
{
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "a note that waits to be posted" : "a second SQL window");
        TfrmSQL *slow = NewSqlWindow();
        ASSERT_NE(slow, nullptr);
        TfrmSQL *other = post ? nullptr : NewSqlWindow();
        TfraData *page = post ? OpenTableData(QStringLiteral("small10")) : nullptr;
        // 1,000 rows first, then a block of 4,000 asked for ahead that takes the server seconds.
        RunIn(slow, QStringLiteral("SELECT g, pg_sleep(0.001) FROM generate_series(1, 6000) g"));
        db::Query *q = Result(slow)->qryData();
        ASSERT_TRUE(q->isActive()) << Boxes.join(u'|').toStdString();
        ASSERT_EQ(q->fetchedCount(), 1000);

        QObject watch;
        bool pressed = false;
        EscOnceWaiting(&watch, pressed, [&] { return !post || page->qryData()->state() == db::DataSet::State::Edit; });
        Boxes.clear();
        if (post) {
            ShowThroughTaskBar(FrameWindow(page));
            TkdDBGridV &grid = *page->grdData1();
            TypeOver(grid, 0, ItemOf(grid, QStringLiteral("note")), QStringLiteral("mine"), Qt::Key_Down);
            EXPECT_TRUE(pressed);
            EXPECT_NE(page->qryData()->state(), db::DataSet::State::Browse) << "the typed note stays, not posted";
            EXPECT_EQ(Psql(QStringLiteral("SELECT note FROM small10 WHERE id = 1")), QStringLiteral("row 1"));
            page->qryData()->cancel();
            CloseTable();
        } else {
            RunIn(other, QStringLiteral("INSERT INTO small10 VALUES (11, 'eleven')"));
            EXPECT_TRUE(pressed);
            EXPECT_EQ(Psql(QStringLiteral("SELECT count(*) FROM small10")), QStringLiteral("10"));
            other->close();
            Flush();
        }
        Boxes.clear();
        ASSERT_TRUE(q->isActive());
        ShowThroughTaskBar(slow);
        ReadToTheEnd(Result(slow));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        ASSERT_EQ(q->fetchedCount(), 6000);
        const auto [once, sum] = IdsRead(q, 6000);
        EXPECT_EQ(once, 6000);
        EXPECT_EQ(sum, SumTo(6000));
        EXPECT_TRUE(SettlesAs(QStringLiteral("idle"))) << SessionState().toStdString();
        slow->close();
        Flush();
    }
}

// Two SQL windows on one connection: the first's result of 200,000 rows waits, then the second
// runs a SELECT of a small table. A first result that only reads keeps its block, which the
// second joins: the second is whole at once, the first says that the block keeps both tables
// locked, another session's TRUNCATE of the small table waits, and once the first is read to its
// end the session is idle and the TRUNCATE goes through. A first result whose statement calls a
// routine (it may change data) shares its block with nothing: it is read to its end before the
// second opens, and the session is idle at once. Before, the second result's cursor was closed
// without the block's end: the session stayed idle in transaction holding the small table's
// lock, and the TRUNCATE ran into its lock time-out.
TEST_F(DataPageIdleRouteTest, ASecondResultLeavesNoBlockOpenBehindTheFirst)
{
    for (const bool routine : {false, true}) {
        SCOPED_TRACE(routine ? "the first calls a routine" : "the first only reads");
        TfrmSQL *first = NewSqlWindow();
        ASSERT_NE(first, nullptr);
        RunIn(first, routine ? QStringLiteral("SELECT id, pg_sleep(0) FROM rows200k") : QStringLiteral("SELECT id FROM rows200k"));
        db::Query *q = Result(first)->qryData();
        ASSERT_TRUE(q->isActive()) << Boxes.join(u'|').toStdString();
        ASSERT_TRUE(SettlesAs(QStringLiteral("idle in transaction"))) << SessionState().toStdString();
        EXPECT_EQ(Result(first)->HoldText().contains(QStringLiteral("関数を呼び出している")), routine);
        TfrmSQL *second = NewSqlWindow();
        ASSERT_NE(second, nullptr);
        RunIn(second, QStringLiteral("SELECT * FROM small10"));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        EXPECT_EQ(Result(second)->qryData()->fetchedCount(), 10);
        EXPECT_FALSE(Result(second)->pnlHold()->isVisible());
        if (!routine) {
            ASSERT_TRUE(SettlesAs(QStringLiteral("idle in transaction"))) << SessionState().toStdString();
            EXPECT_TRUE(Result(first)->pnlHold()->isVisible());
            EXPECT_TRUE(WaitFor([&] { return Result(first)->HoldText().contains(schema() + QStringLiteral(".small10")); }))
                << Result(first)->HoldText().toStdString();
            EXPECT_TRUE(LockedOut(QStringLiteral("TRUNCATE small10")));
            ShowThroughTaskBar(first);
            ReadToTheEnd(Result(first));
        }
        EXPECT_EQ(q->fetchedCount(), 200000);
        EXPECT_EQ(IdsRead(q, 200000).first, 200000);
        EXPECT_FALSE(Result(first)->pnlHold()->isVisible());
        EXPECT_TRUE(SettlesAs(QStringLiteral("idle"))) << SessionState().toStdString();
        EXPECT_EQ(OtherSession(QStringLiteral("TRUNCATE small10"), QStringLiteral("200ms")), QString());
        exec(QStringLiteral("INSERT INTO small10 SELECT g, 'row ' || g FROM generate_series(1, 10) g"));
        first->close();
        second->close();
        Flush();
    }
}

class DataPageManualCommitRouteTest : public DataPageIdleRouteTest
{
protected:
    void SetOptions(TkdOption &AOption) override
    {
        DataPageIdleRouteTest::SetOptions(AOption);
        AOption.UpdateToCommit = false; // changes wait for the user's COMMIT
    }
};

// Without automatic commit, a note typed into the page's first row and posted (Down) stays in
// the user's block while the page waits: the session stays idle in transaction, psql reads the
// old note, another session's ALTER TABLE cannot get the table's lock; the menu's COMMIT then
// stores the note.
TEST_F(DataPageManualCommitRouteTest, ThePostedChangeKeepsTheUsersBlockOpenUntilTheUserCommits)
{
    TfraData *f = OpenTableData(QStringLiteral("rows3k"));
    ASSERT_NE(f, nullptr);
    db::Query *q = f->qryData();
    ASSERT_TRUE(q->isActive());
    const QString id = q->valueString(0, 0);
    TkdDBGridV &grid = *f->grdData1();
    TypeOver(grid, 0, ItemOf(grid, QStringLiteral("note")), QStringLiteral("mine"), Qt::Key_Down);
    ASSERT_EQ(q->state(), db::DataSet::State::Browse) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();

    // The page waits for the user: what it asked for ahead, if anything, has come and gone.
    ASSERT_TRUE(WaitFor([&] { return SessionState() == QLatin1String("idle in transaction"); }));
    Flush();
    EXPECT_EQ(SessionState(), QStringLiteral("idle in transaction"));
    EXPECT_FALSE(f->pnlHold()->isVisible()) << "the user's own block";
    EXPECT_EQ(Psql(QStringLiteral("SELECT note FROM rows3k WHERE id = %1").arg(id)), QStringLiteral("row %1").arg(id));
    EXPECT_TRUE(LockedOut(QStringLiteral("ALTER TABLE rows3k ADD COLUMN extra int")));

    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Psql(QStringLiteral("SELECT note FROM rows3k WHERE id = %1").arg(id)), QStringLiteral("mine"));
    CloseTable();
}

} // namespace

// What a table's data page of the real program holds on the server while the user only looks
// at it, judged by the server (pg_stat_activity, another session waiting for the table's lock):
// with automatic commit, a page whose result is read in part holds no block open once it waits
// for the user, so another session's TRUNCATE or ALTER TABLE does not wait for it, and Ctrl+End
// still reads the page's whole result, every row once, as it stood when the page was opened.
// Without automatic commit, the block that holds the user's posted change stays the user's.
#include "frames/data_route_fixture.h"
#include "frames/filter_panel.h"
#include "platform/db/dbquery.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <vector>

namespace {

class DataPageIdleRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (const char *t : {"limited3k", "rows3k", "rows200k", "read200k"}) {
            const int rows = QByteArray(t).contains("200k") ? 200000 : 3000;
            exec(QStringLiteral("CREATE TABLE %1 AS SELECT g AS id, 'row ' || g AS note FROM generate_series(1, %2) g")
                     .arg(QLatin1String(t))
                     .arg(rows));
            exec(QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(QLatin1String(t)));
        }
    }
    // The state of the program's session as the server sees it.
    QString SessionState()
    {
        return scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(Conn->dbsMain()->backendPid()));
    }
    // `sql` run and committed by another session that waits for a lock at most `wait`: empty
    // when it ran, else the server's error.
    QString OtherSession(const QString &sql, const QString &wait = QStringLiteral("10s"))
    {
        testdb::ConnPtr other = testdb::connect();
        testdb::exec(other.get(), QStringLiteral("SET search_path = %1; SET lock_timeout = '%2'").arg(schema(), wait));
        PGresult *r = PQexec(other.get(), sql.toUtf8().constData());
        const QString error = PQresultStatus(r) == PGRES_COMMAND_OK ? QString() : QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return error;
    }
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
        if (auto *w = Child<TfrmTable>())
            w->CloseWindow();
        Flush();
    }
};

// The page of a 3,000-row table as opened (its row limit of 1,000: the block asked for ahead
// brings no row), without the limit (the block asked for ahead brings the last 2,000), and of a
// 200,000-row table (blocks still to come), and a 200,000-row page read with Ctrl+End at once:
// each session goes "idle", not "idle in transaction", once the page waits for the user;
// another session's TRUNCATE or ALTER TABLE gets the table's lock at once and commits; Ctrl+End
// then reads every row of the page's result exactly once, as it stood when the page was opened;
// and the session is idle again. Before, the session stayed idle in transaction holding the
// table's lock until the page was read again, and the other session's statement waited.
TEST_F(DataPageIdleRouteTest, AnIdlePageHoldsNoBlockOpenAndStillReadsItsWholeResultOnce)
{
    struct Case {
        const char *table;
        bool limited; // the page as opened, with its row limit
        bool idleFirst; // the page waits for the user before Ctrl+End
        int rows;       // the rows the page's result holds
        const char *other; // run and committed by another session while the page is idle
    };
    const Case cases[] = {
        {"limited3k", true, true, 1000, "TRUNCATE limited3k"},
        {"rows3k", false, true, 3000, "TRUNCATE rows3k"},
        {"rows200k", false, true, 200000, "ALTER TABLE rows200k ADD COLUMN extra int"},
        {"read200k", false, false, 200000, "TRUNCATE read200k"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.table);
        const QString table = QLatin1String(k.table);
        TfraData *f = OpenTableData(table);
        ASSERT_NE(f, nullptr);
        if (!k.limited)
            ReadWithoutLimit();
        db::Query *q = f->qryData();
        ASSERT_TRUE(q->isActive());
        ASSERT_FALSE(q->fetchedAll()) << "the page reads its rows in blocks";
        if (k.idleFirst) {
            EXPECT_TRUE(WaitFor([&] { return SessionState() == QLatin1String("idle"); }))
                << "the session stays " << SessionState().toStdString();
            EXPECT_EQ(OtherSession(QLatin1String(k.other)), QString());
        }

        TkdDBGridV &grid = *f->grdData1();
        ClickCell(grid, 0, ItemOf(grid, QStringLiteral("note")));
        Key(Qt::Key_End, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([&] { return q->fetchedAll(); }, 60000));
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        ASSERT_EQ(q->fetchedCount(), k.rows);
        EXPECT_EQ(f->Model()->rowCount(), k.rows);
        // Every id of the result once: the rows read before the block ended and after it.
        std::vector<bool> seen(std::size_t(k.rows) + 1, false);
        int once = 0;
        for (int r = 0; r < q->fetchedCount(); ++r) {
            const int id = q->valueString(r, 0).toInt();
            if (id >= 1 && id <= k.rows && !seen[std::size_t(id)]) {
                seen[std::size_t(id)] = true;
                ++once;
            }
        }
        EXPECT_EQ(once, k.rows);
        EXPECT_EQ(q->valueString(k.rows - 1, 1), QStringLiteral("row %1").arg(k.rows));
        EXPECT_TRUE(WaitFor([&] { return SessionState() == QLatin1String("idle"); }))
            << "the session stays " << SessionState().toStdString();
        if (!k.idleFirst)
            EXPECT_EQ(OtherSession(QLatin1String(k.other)), QString());
        CloseTable();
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
    ClickCell(grid, 0, ItemOf(grid, QStringLiteral("note")));
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    QLineEdit *edit = grid.InplaceEditor()->Edit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("mine"));
    Key(Qt::Key_Down);
    ASSERT_EQ(q->state(), db::DataSet::State::Browse) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();

    // The page waits for the user: what it asked for ahead, if anything, has come and gone.
    ASSERT_TRUE(WaitFor([&] { return SessionState() == QLatin1String("idle in transaction"); }));
    Flush();
    EXPECT_EQ(SessionState(), QStringLiteral("idle in transaction"));
    EXPECT_EQ(Psql(QStringLiteral("SELECT note FROM rows3k WHERE id = %1").arg(id)), QStringLiteral("row %1").arg(id));
    EXPECT_TRUE(OtherSession(QStringLiteral("ALTER TABLE rows3k ADD COLUMN extra int"), QStringLiteral("200ms"))
                    .contains(QStringLiteral("lock timeout")));

    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(Psql(QStringLiteral("SELECT note FROM rows3k WHERE id = %1").arg(id)), QStringLiteral("mine"));
    CloseTable();
}

} // namespace

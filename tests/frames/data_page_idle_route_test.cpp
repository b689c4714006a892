// What a table's data page of the real program holds on the server while the user only looks
// at it, judged by the server (pg_stat_activity, another session's locks): with automatic
// commit, a page whose result is read in part holds no block open once it has read nothing
// for a moment, so another session's TRUNCATE or ALTER TABLE does not wait for it, and the
// page still reads the rest of its result as it was when the page was opened.
#include "frames/data_route_fixture.h"
#include "platform/db/dbquery.h"

#include <gtest/gtest.h>

namespace {

class DataPageIdleRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE rows3k AS SELECT g AS id, 'row ' || g AS note FROM generate_series(1, 3000) g"));
        exec(QStringLiteral("ALTER TABLE rows3k ADD PRIMARY KEY (id)"));
        exec(QStringLiteral("CREATE TABLE rows200k AS SELECT g AS id, 'row ' || g AS note FROM generate_series(1, 200000) g"));
    }
    // The state of the program's session as the server sees it.
    QString SessionState()
    {
        return scalar(QStringLiteral("SELECT state FROM pg_stat_activity WHERE pid = %1").arg(Conn->dbsMain()->backendPid()));
    }
    // `sql` run by another session that waits for a lock at most 10 seconds: empty when it ran,
    // else the server's error.
    QString OtherSession(const QString &sql)
    {
        testdb::ConnPtr other = testdb::connect();
        testdb::exec(other.get(), QStringLiteral("SET search_path = %1; SET lock_timeout = '10s'").arg(schema()));
        PGresult *r = PQexec(other.get(), sql.toUtf8().constData());
        const QString error = PQresultStatus(r) == PGRES_COMMAND_OK ? QString() : QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return error;
    }
};

} // namespace

// A page of 3,000 rows (one block read, the next asked for ahead) and one of 200,000 (blocks
// still to come): each session goes idle, not "idle in transaction"; another session's TRUNCATE
// (3,000) and ALTER TABLE (200,000) take the table's lock at once; Ctrl+End then shows every row
// the page's result held. Before, the session stayed idle in transaction holding the table's
// lock until the page was read again, and the other session's statement waited for it.
TEST_F(DataPageIdleRouteTest, AnIdlePageHoldsNoBlockOpenAndStillReadsItsWholeResult)
{
    struct Case {
        const char *table;
        int rows;
        const char *other; // run by another session while the page is idle
    };
    const Case cases[] = {
        {"rows3k", 3000, "TRUNCATE rows3k"},
        {"rows200k", 200000, "ALTER TABLE rows200k ADD COLUMN extra int"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.table);
        const QString table = QLatin1String(k.table);
        TfraData *f = OpenTableData(table);
        ASSERT_NE(f, nullptr);
        db::Query *q = f->qryData();
        ASSERT_TRUE(q->isActive());
        ASSERT_FALSE(q->fetchedAll()) << "the page reads its rows in blocks";
        EXPECT_TRUE(WaitFor([&] { return SessionState() == QLatin1String("idle"); }))
            << "the session stays " << SessionState().toStdString();
        EXPECT_EQ(OtherSession(QLatin1String(k.other)), QString());

        f->grdData1()->setFocus();
        Flush();
        Key(Qt::Key_End, Qt::ControlModifier);
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        EXPECT_TRUE(q->fetchedAll());
        EXPECT_EQ(q->fetchedCount(), k.rows);
        EXPECT_EQ(f->Model()->rowCount(), k.rows);
        EXPECT_EQ(q->field(1).asString(), QStringLiteral("row %1").arg(k.rows));
        EXPECT_TRUE(WaitFor([&] { return SessionState() == QLatin1String("idle"); }));
        if (auto *w = Child<TfrmTable>())
            w->CloseWindow();
        Flush();
    }
}

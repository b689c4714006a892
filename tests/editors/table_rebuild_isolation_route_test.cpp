// The table editor's rebuild under each isolation level, on the real program logged on to a
// database of the test's own (editors/isolation_route_fixture.h): READ COMMITTED, REPEATABLE READ
// and SERIALIZABLE as the database's or the role's default, each command in a transaction of its
// own or in the user's own block. A column moved down with the grid's ↓ button, 作成, while
// another session adds a row (and an index and the table's comment) in a transaction it commits
// once the program waits for the table's lock. The rebuild copies the table as it stands once it
// holds the lock, or refuses: every row is judged by its values, the table by its OID, the index
// and the comment by the catalog.
#include "controls/kdgrid.h"
#include "app/option_run.h"
#include "editors/isolation_route_fixture.h"
#include "editors/table_editor.h"
#include "support/session_wait.h"

#include <QPointer>
#include <QToolBar>
#include <gtest/gtest.h>

using editorroute::Joined;
using editorroute::kIsolations;
using editorroute::TIsolation;

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

class TableRebuildIsolationTest : public editorroute::IsolationRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        editorroute::IsolationRouteTest::SetOptions(option);
        option.BackupData = true;
    }
    // What the test's own session reads of table Name of h12: its rows by column name, its
    // columns in their order, its indexes and its comment.
    QString Rows(const QString &Name) { return Ask(u("SELECT string_agg(concat_ws('|', id, a, b), ',' ORDER BY id) FROM h12.%1").arg(Name)); }
    QString Columns(const QString &Name)
    {
        return Ask(u("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = 'h12.%1'::regclass "
                     "AND attnum > 0 AND NOT attisdropped").arg(Name));
    }
    QString Oid(const QString &Name) { return Ask(u("SELECT 'h12.%1'::regclass::oid").arg(Name)); }
    QString Around(const QString &Name)
    {
        return Ask(u("SELECT concat_ws(' / ', (SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_index i "
                     "JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = 'h12.%1'::regclass), "
                     "obj_description('h12.%1'::regclass, 'pg_class'))").arg(Name));
    }
};

} // namespace

// Each level, each way of working (each command in a transaction of its own, the user's own
// block); the other session adds row 99 alone, or row 99 with an index and a comment on the
// table. In a transaction of the rebuild's own (and in the user's READ COMMITTED block) the other
// session's transaction is open across 作成 and committed once the program waits for the lock:
// with the row alone the table is rebuilt holding rows 1, 2 and 99; with the index and the comment
// the rebuild is refused naming them, and the table keeps all three. In the user's REPEATABLE READ
// or SERIALIZABLE block, whose snapshot was taken when the window read the table, before the other
// session committed, the rebuild is refused up front saying why and naming the way that works
// (「編集時に自動的に COMMIT する」 on, which commits the block), and nothing runs; taken, 作成 again
// rebuilds the table with the row (the table's comment made since the load asks for a reload
// first). Before, the box said to COMMIT and rebuild at READ COMMITTED, but the next block
// began at the same level and the same box came back. Before, under
// REPEATABLE READ and SERIALIZABLE the check before the lock took the snapshot the copy then read:
// row 99, the index and the comment were lost and success was reported; in the user's block at
// those levels the same happened without any wait.
TEST_F(TableRebuildIsolationTest, ARebuildCopiesTheTableAsItStandsOnceItHoldsTheLock)
{
    const struct {
        const char *What;
        bool Objects; // an index and the table's comment besides the row
    } changes[] = {{"a row", false}, {"a row, an index and the table's comment", true}};
    int n = 0;
    for (const TIsolation &k : kIsolations) {
        Use(k);
        if (HasFatalFailure())
            return;
        // The user's REPEATABLE READ or SERIALIZABLE block cannot see what others commit.
        const bool refusedUpFront = k.OwnBlock && QLatin1String(k.Level) != QLatin1String("read committed");
        for (const auto &c : changes) {
            SCOPED_TRACE(testing::Message() << k.What << ", " << c.What);
            const QString name = u("t%1").arg(++n);
            Db(u("CREATE TABLE h12.%1 (id int PRIMARY KEY, a text, b int); "
                 "INSERT INTO h12.%1 VALUES (1, 'r1', 10), (2, 'r2', 20)").arg(name));
            const QString oid = Oid(name);
            // The user's next block takes its snapshot when the window reads the table.
            UserCommits(k);
            ShowFreshList();
            QPointer<TfrmTable> w = OpenListed<TfrmTable>(45, name);
            ASSERT_FALSE(w.isNull()) << Joined(Boxes).toStdString();
            MoveSecondColumnDown(w);
            if (HasFatalFailure())
                return;

            const QString change = u("INSERT INTO h12.%1 VALUES (99, 'other', 990)").arg(name)
                                   + (c.Objects ? u("; CREATE INDEX %1_b_idx ON h12.%1 (b); COMMENT ON TABLE h12.%1 IS 'other session'").arg(name)
                                                : QString());
            auto other = testdb::connect(FDatabase);
            bool committed = false;
            QObject watch; // ends the watch with the case
            if (refusedUpFront) {
                testdb::exec(other.get(), change);
            } else {
                testdb::exec(other.get(), u("BEGIN"));
                testdb::exec(other.get(), change);
                testdb::WhenSessionWaits(&watch, Conn->dbsMain()->backendPid(), u("Lock"), [&other, &committed] {
                    testdb::exec(other.get(), u("COMMIT"));
                    committed = true;
                });
            }
            ClearBoxes();
            QStringList logs = ClickTold(w);
            QString told = Joined(Boxes + logs);
            if (!refusedUpFront)
                EXPECT_TRUE(committed) << "the rebuild did not wait for the other session\n" << told.toStdString();
            if (refusedUpFront) {
                EXPECT_TRUE(told.contains(u("開いているトランザクションの分離レベルが %1 のため、テーブルを再作成できません。")
                                              .arg(QString::fromLatin1(k.Level).toUpper())))
                    << told.toStdString();
                // The box names the way that works: the option, which commits the block.
                EXPECT_TRUE(told.contains(u("「編集時に自動的に COMMIT する」をオンにしてから"))) << told.toStdString();
                EXPECT_TRUE(logs.isEmpty()) << "nothing runs";
                EXPECT_EQ(Columns(name), u("id,a,b"));
                EXPECT_EQ(Oid(name), oid);
                ASSERT_FALSE(w.isNull());
                EXPECT_TRUE(w->Modified()) << "the edits stay";
                // Taken: the option on (オプション, ticked, OK), 作成 again.
                ASSERT_TRUE(RunOptionsCommand(Main, [](TfrmOption *d) { d->chkUpdateToCommit->setChecked(true); }, true));
                ASSERT_FALSE(Conn->dbsMain()->inTransaction());
                ClearBoxes();
                logs = ClickTold(w);
                told = Joined(Boxes + logs);
                for (const QString &l : logs)
                    EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
                // Back to the user's block for the next case.
                ASSERT_TRUE(RunOptionsCommand(Main, [](TfrmOption *d) { d->chkUpdateToCommit->setChecked(false); }, true));
            }
            // What the program did in the user's block is stored before it is judged.
            UserCommits(k);

            EXPECT_EQ(Rows(name), u("1|r1|10,2|r2|20,99|other|990")) << told.toStdString();
            if (c.Objects)
                EXPECT_EQ(Around(name), u("%1_b_idx,%1_pkey / other session").arg(name)) << told.toStdString();
            // Refused up front, the rebuild ran once the option was on; the comment made since
            // the window read the table asks for a reload first.
            const bool rebuilt = !c.Objects;
            EXPECT_EQ(Columns(name), rebuilt ? u("id,b,a") : u("id,a,b")) << told.toStdString();
            EXPECT_EQ(Oid(name) != oid, rebuilt) << told.toStdString();
            EXPECT_EQ(Ask(u("SELECT count(*) FROM pg_class WHERE relnamespace = 'h12'::regnamespace AND relname LIKE '%1\\_bk%'")
                              .arg(name)),
                      u("0"));
            if (c.Objects && !refusedUpFront) {
                EXPECT_TRUE(told.contains(u("テーブル「h12.%1」は再作成の確認の後に変更されたため、何も実行しませんでした。").arg(name)))
                    << told.toStdString();
                for (const QString &named : {u("%1_b_idx").arg(name), u("テーブルのコメント")})
                    EXPECT_TRUE(told.contains(named)) << named.toStdString() << "\n" << told.toStdString();
            } else if (c.Objects) {
                EXPECT_TRUE(told.contains(u("テーブルの次の定義が読み込み後に変更されました: テーブルのコメント"))) << told.toStdString();
            } else {
                for (const QString &l : logs)
                    EXPECT_FALSE(l.contains(u("エラー"))) << l.toStdString();
            }
            EXPECT_EQ(Conn->dbsMain()->inTransaction(), k.OwnBlock);
            ASSERT_FALSE(w.isNull());
            EXPECT_EQ(w->Modified(), !rebuilt) << "the edits stay where nothing ran";
            CloseWindow(w.data());
        }
    }
}

// インデックスの再構築 from the object list reaches the index of the row the user chose, by its
// OID, on the real connection window: with the DDL preview and without it, while another
// session renames the index and makes another one under its name, its transaction committed
// before the command (the check before refuses: nothing runs) or held open across it (REINDEX
// waits for it and meets the newcomer: the check after it refuses and the rebuild goes back).
// The catalog is the judge: neither index was rebuilt (each keeps its relfilenode).
#include "browser/fddlexec.h"
#include "browser/fddlpreview.h"
#include "browser/objcommands_fixture.h"
#include "support/modal.h"
#include "support/run_log_reader.h"
#include "support/session_wait.h"

#include <QPushButton>
#include <QTimer>

using namespace objcmds;

namespace {

class IndexRebuildGateTest : public ObjectCommandsTest
{
protected:
    // The relation's relfilenode by OID: a rebuild gives it a new one.
    QString FileNode(const QString &Oid) { return scalar(u("SELECT relfilenode FROM pg_class WHERE oid = %1").arg(Oid)); }
};

} // namespace

// Without the preview and with it, committed before the command and held open across it: the
// box says what moved, "再構築が完了しました。" is never said, and neither the chosen index nor
// the newcomer was rebuilt. Before, REINDEX INDEX rebuilt the newcomer and said the rebuild was
// done.
TEST_F(IndexRebuildGateTest, ARebuildReachesTheChosenIndexOrNothing)
{
    TfrmObject *f = Open();
    ASSERT_NE(f, nullptr);
    TkdOption::Global().CloseDDL = true;
    // A run log that stopped at the program's refusal is read and closed as the user closes it.
    testdb::RunLogReader reader;
    QStringList &logs = reader.Logs;
    int n = 0;
    for (const bool preview : {false, true})
        for (const bool held : {false, true}) {
            ++n;
            SCOPED_TRACE(std::string(preview ? "preview" : "no preview") + (held ? ", held" : ", committed"));
            const QString s = schema();
            const QString index = u("rx%1").arg(n);
            exec(u("CREATE TABLE %1.rt%2 (a int, b int); INSERT INTO %1.rt%2 SELECT g, g FROM generate_series(1, 100) g; "
                   "CREATE INDEX %3 ON %1.rt%2 (a)")
                     .arg(s)
                     .arg(n)
                     .arg(index));
            const QString oid = scalar(u("SELECT to_regclass('%1.%2')::oid").arg(s, index));
            const QString node = FileNode(oid);
            SelectType(f, 46);
            SelectRows(f, {index});
            ASSERT_EQ(f->lstObject->SelectedRows().size(), 1);

            bool committed = false;
            const auto other = testdb::ChangedBySession(f, f->dbsMain()->backendPid(), held,
                                                        u("ALTER INDEX %1.%2 RENAME TO %2_keep").arg(s, index),
                                                        u("CREATE INDEX %2 ON %1.rt%3 (b)").arg(s, index).arg(n), committed);
            TkdOption::Global().ShowDDL = preview;
            Boxes.clear();
            logs.clear();
            if (preview)
                WhileModalShows<TfrmDDLPreview>([&] { f->Action(u("actIndexFragment"))->trigger(); },
                                                [](TfrmDDLPreview *d) { d->btnOK->click(); });
            else
                f->Action(u("actIndexFragment"))->trigger();
            Flush();
            ASSERT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Windows().isEmpty(); }, 30000));
            TkdOption::Global().ShowDDL = false;
            if (held)
                EXPECT_TRUE(committed);
            if (other)
                other->Release();
            const QString told = (Boxes + logs).join(u("|"));
            EXPECT_TRUE(told.contains(u("このオブジェクトの名前は「%1.rt%2.%3_keep」に変更されています。").arg(s).arg(n).arg(index)))
                << told.toStdString();
            EXPECT_TRUE(told.contains(held ? u("実行した文はすべて取り消しました。") : u("何も実行しませんでした。"))) << told.toStdString();
            EXPECT_FALSE(told.contains(u("再構築が完了しました。"))) << told.toStdString();
            EXPECT_FALSE(f->dbsMain()->inTransaction());
            // By OID: the chosen index kept its file; the newcomer still has the one it was made with.
            EXPECT_EQ(FileNode(oid), node);
            const QString newcomer = scalar(u("SELECT to_regclass('%1.%2')::oid").arg(s, index));
            ASSERT_FALSE(newcomer.isEmpty());
            EXPECT_NE(newcomer, oid);
            EXPECT_EQ(FileNode(newcomer), newcomer) << "the newcomer was rebuilt";
        }
    f->close();
    Flush();
}

// 削除 of many rows of the object list on the real connection window (the rows chosen, Delete,
// はい to the question): the statements the command sends for a whole selection, and a chosen
// object that another chosen one took with it (a cascade, a table's own index) counts as
// dropped. The catalog is the judge, by OID.
#include "browser/objcommands_fixture.h"

#include <QThread>

using namespace objcmds;

namespace {

class ListDropBatchTest : public ObjectCommandsTest
{
protected:
    // Delete on the list; the question answered はい with the two boxes as given.
    void DeleteKey(TfrmObject *f, bool IgnoreErrors, bool Cascade)
    {
        Answer = [=](MessageBoxRequest &r) {
            if (r.kind != MessageBoxRequest::Kind::CheckMessage)
                return IDOK;
            for (MsgCheckItem &i : r.items) {
                if (i.Caption == u("削除時のエラーを無視する"))
                    i.Checked = IgnoreErrors;
                if (i.Caption == u("CASCADE オプション"))
                    i.Checked = Cascade;
            }
            return IDYES;
        };
        f->lstObject->setFocus();
        QTest::keyClick(f->lstObject, Qt::Key_Delete);
        Flush();
        Answer = nullptr;
    }
    // Count tables of one column in the schema, named Prefix and their number in Digits digits.
    void MakeTables(const char *Prefix, int Count, int Digits)
    {
        exec(u("DO $$BEGIN FOR i IN 1..%2 LOOP EXECUTE format('CREATE TABLE %I.%I (a int)', '%1', '%3' || lpad(i::text, %4, '0')); "
               "END LOOP; END$$")
                 .arg(schema())
                 .arg(Count)
                 .arg(u(Prefix))
                 .arg(Digits));
    }
    // The window with Count such tables listed (the table node) and every row chosen.
    TfrmObject *OpenWithTablesChosen(const char *Prefix, int Count)
    {
        MakeTables(Prefix, Count, 2);
        TfrmObject *f = Open();
        if (f) {
            SelectType(f, 45);
            f->lstObject->selectAll();
        }
        return f;
    }
    // The OIDs of the schema's objects of a catalog, in one text ("" when none).
    QString Oids(const char *Catalog, const char *NamespaceColumn)
    {
        return scalar(u("SELECT coalesce(string_agg(oid::text, ',' ORDER BY oid), '') FROM %1 WHERE %2 = '%3'::regnamespace")
                          .arg(u(Catalog), u(NamespaceColumn), schema()));
    }
};

} // namespace

// Forty tables chosen and dropped: the command checks the whole selection once before the
// DROPs and once after them, in one transaction; nothing else is sent. Before, each table cost
// its own transaction, an identity read and three checks (21 statements a table with the
// savepoints of the small reads).
TEST_F(ListDropBatchTest, ManyRowsAreCheckedOnceBeforeAndOnceAfterTheirDrops)
{
    TfrmObject *f = OpenWithTablesChosen("n", 40);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->lstObject->SelectedRows().size(), 40);
    QStringList sent;
    bool counting = false;
    f->dbsMain()->setStatementObserver([&](const QString &sql) {
        if (counting && !f->InCatalogNotice())
            sent << sql;
    });
    const qint64 tripsBefore = f->dbsMain()->roundTrips();
    Answer = [&](MessageBoxRequest &r) {
        if (r.kind != MessageBoxRequest::Kind::CheckMessage)
            return IDOK;
        counting = true;
        return IDYES;
    };
    Boxes.clear();
    f->lstObject->setFocus();
    QTest::keyClick(f->lstObject, Qt::Key_Delete);
    counting = false;
    const qint64 trips = f->dbsMain()->roundTrips() - tripsBefore;
    f->dbsMain()->setStatementObserver({});
    Flush();
    EXPECT_EQ(Boxes.value(1), u("オブジェクトが削除されました。")) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(Oids("pg_class", "relnamespace"), QString());
    EXPECT_EQ(f->ObjectCount(), 0);
    QStringList other;
    int checks = 0, drops = 0;
    for (const QString &sql : sent) {
        if (IsFollowedCheckSQL(sql))
            ++checks;
        else if (sql.startsWith(u("DROP TABLE ")))
            ++drops;
        else
            other << sql;
    }
    EXPECT_EQ(checks, 2) << sent.join(u("\n")).toStdString();
    EXPECT_EQ(drops, 40);
    EXPECT_TRUE(other.isEmpty()) << other.join(u("\n")).toStdString();
    // Each DROP one round trip, then BEGIN, the two checks, COMMIT, and the question's own
    // look-ups.
    EXPECT_LE(trips, 40 + 10);
    f->close();
    Flush();
}

// Chosen objects that another chosen one takes with it: a view on a table dropped with
// CASCADE, a table's own index (dropped with the table whatever CASCADE says), with errors
// ignored or not, and the view far enough down the list to be dropped in a later transaction
// of the command than its table. Each is dropped by the same command: no error box, its row
// leaves the list, and "オブジェクトが削除されました。". Before, the view's or the index's own DROP
// failed ("does not exist"): an error box, the row stayed listed and selected.
TEST_F(ListDropBatchTest, AnObjectTheSameDropTookWithAnotherIsDoneNotFailed)
{
    struct Case {
        const char *What;
        QString Make;
        bool Cascade;
        bool IgnoreErrors;
        int Fillers; // tables between the two in the list
    };
    const QString s = schema();
    const QString view = u("CREATE TABLE %1.a_base (x int); CREATE VIEW %1.z_dep AS SELECT * FROM %1.a_base").arg(s);
    const QString index = u("CREATE TABLE %1.a_base (x int); CREATE INDEX z_dep ON %1.a_base (x)").arg(s);
    const Case cases[] = {
        {"view, CASCADE", view, true, false, 0},
        {"view, CASCADE, errors ignored", view, true, true, 0},
        {"index", index, false, false, 0},
        {"index, errors ignored", index, false, true, 0},
        {"view, CASCADE, a later transaction", view, true, false, 300},
    };
    TfrmObject *f = Open();
    ASSERT_NE(f, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        exec(c.Make);
        if (c.Fillers > 0)
            MakeTables("m", c.Fillers, 4);
        // Every kind of the schema listed, all of it chosen: the table comes first, the view or
        // index last.
        Select(f, Node(f, 126));
        f->lstObject->selectAll();
        const QList<int> chosen = f->lstObject->SelectedRows();
        ASSERT_EQ(chosen.size(), 2 + c.Fillers);
        ASSERT_EQ(f->lstObject->Model()->Row(chosen.first()).Caption, u("a_base"));
        ASSERT_EQ(f->lstObject->Model()->Row(chosen.last()).Caption, u("z_dep"));
        Boxes.clear();
        DeleteKey(f, c.IgnoreErrors, c.Cascade);
        EXPECT_EQ(Boxes.size(), 2) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(Boxes.value(1), u("オブジェクトが削除されました。")) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(Oids("pg_class", "relnamespace"), QString());
        EXPECT_EQ(RowOf(f, u("z_dep")), -1);
        EXPECT_EQ(RowOf(f, u("a_base")), -1);
        EXPECT_TRUE(f->lstObject->SelectedRows().isEmpty());
        EXPECT_FALSE(f->dbsMain()->inTransaction());
        exec(u("DROP SCHEMA %1 CASCADE; CREATE SCHEMA %1").arg(s));
    }
    f->close();
    Flush();
}

// Esc while a batch runs: the DROPs sent before it stay (the batch's transaction is committed
// with them, as another session sees), the rows not dropped stay listed and selected, and the
// end message says the drop was stopped.
TEST_F(ListDropBatchTest, EscKeepsWhatWasDroppedAndLeavesTheRestSelected)
{
    TfrmObject *f = OpenWithTablesChosen("e", 30);
    ASSERT_NE(f, nullptr);
    int drops = 0;
    f->dbsMain()->setStatementObserver([&](const QString &sql) {
        if (!sql.startsWith(u("DROP TABLE ")) || ++drops != 10)
            return;
        // Esc arrives while the tenth DROP runs; the loop looks for it at most every 50 ms.
        QCoreApplication::postEvent(f->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QThread::msleep(60);
    });
    Boxes.clear();
    DeleteKey(f, true, false);
    f->dbsMain()->setStatementObserver({});
    EXPECT_EQ(drops, 10);
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(Boxes.at(1).startsWith(u("削除を中断しました。\r\n10 個のオブジェクトを削除しました。"))) << Boxes.at(1).toStdString();
    EXPECT_FALSE(f->dbsMain()->inTransaction());
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_class WHERE relnamespace = '%1'::regnamespace AND relkind = 'r'").arg(schema())),
              u("20"));
    QStringList left;
    for (int i = 11; i <= 30; ++i)
        left << u("e%1").arg(i);
    EXPECT_EQ(SelectedNames(f), left);
    EXPECT_EQ(f->ObjectCount(), 20);
    f->close();
    Flush();
}

// The tablespace list and the tablespace editor reach the tablespace, relation or role the user
// chose, by its OID, on the real program with tablespaces of the test's own in free folders of
// the sandbox: the list's 削除 and rename in place, the editor's 格納オブジェクト drop, and a role
// line or owner chosen on its 定義情報, while another session renames that object and makes
// another one of its name (committed before the key, or left open across it where the other
// session can make its newcomer inside a transaction). The catalog is the judge, by OID.
#include "editors/editor_route_fixture.h"
#include "editors/privilege_list.h"
#include "editors/tablespace_editor.h"
#include "editors/tablespace_fixture.h"
#include "editors/tablespace_list.h"
#include "support/gate_race.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>

using editorroute::Joined;

namespace {

class TablespaceGateTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        TakeTwoTablespaceFolders(A, B);
        if (HasFatalFailure())
            return;
        testdb::ConnPtr c = testdb::connect();
        for (const TTablespaceFolder *f : {&A, &B})
            DropTablespacesAt(c.get(), f->Path());
        Tbs = testdb::uniqueName(QStringLiteral("tg"));
        exec(QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(Tbs, QuoteLiteral(A.Path())));
    }
    void TearDown() override
    {
        for (const QString &r : Roles)
            exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(r));
        EditorRouteTest::TearDown();
        testdb::ConnPtr c = testdb::connect();
        for (const TTablespaceFolder *f : {&A, &B})
            if (!f->Path().isEmpty())
                DropTablespacesAt(c.get(), f->Path());
    }
    // While the list reads the server's tablespaces, no other test's drop of one is under way
    // (the server cannot tell the folder of a tablespace being dropped).
    struct THold {
        testdb::ConnPtr c = testdb::connect();
        THold() { testdb::lockInBlock(c.get(), QStringLiteral("LOCK TABLE pg_tablespace IN SHARE MODE")); }
        ~THold() { testdb::exec(c.get(), QStringLiteral("ROLLBACK")); }
    };
    // テーブルスペース情報 of the 管理 menu, and the row of that name clicked.
    TfrmStorage *ListOn(const QString &Name)
    {
        TfrmStorage *w = nullptr;
        {
            THold hold;
            if (!Command(QStringLiteral("actAdminStorage")))
                return nullptr;
            w = Main->FindWindow<TfrmStorage>(TfrmStorage::CaptionFor(Conn), false);
            if (!w)
                return nullptr;
            w->Reload();
            Flush();
        }
        return ClickRow(w->lstTbs, Name) ? w : nullptr;
    }
    static bool ClickRow(QTreeWidget *List, const QString &Name)
    {
        const QList<QTreeWidgetItem *> hits = List->findItems(Name, Qt::MatchExactly, 0);
        if (hits.size() != 1)
            return false;
        List->setFocus();
        List->scrollToItem(hits.first());
        Flush();
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(hits.first()).center());
        Flush();
        return List->selectedItems() == hits;
    }
    // The editor of the tablespace: its list row, Enter.
    TfrmTBS *Editor()
    {
        TfrmStorage *list = ListOn(Tbs);
        if (!list)
            return nullptr;
        QTest::keyClick(list->lstTbs, Qt::Key_Return);
        Flush();
        return qobject_cast<TfrmTBS *>(ActiveWindow());
    }
    QString TablespaceOid(const QString &Name)
    {
        return scalar(QStringLiteral("SELECT oid FROM pg_tablespace WHERE spcname = '%1'").arg(Name));
    }
    QString RelationOid(const QString &Name) { return scalar(QStringLiteral("SELECT to_regclass('%1.%2')::oid").arg(schema(), Name)); }
    QString RoleOid(const QString &Name) { return scalar(QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '%1'").arg(Name)); }
    // Delete on a list; はい to the question (its boxes as they stand).
    void DeleteKey(QTreeWidget *List)
    {
        Answers = {IDYES};
        List->setFocus();
        QTest::keyClick(List, Qt::Key_Delete);
        Flush();
    }
    TTablespaceFolder A, B;
    QString Tbs;
    QStringList Roles;
};

} // namespace

// The list's row of a tablespace, 削除 and F2: another session renames the tablespace and makes
// another one of its name (in another folder; CREATE TABLESPACE cannot wait in a transaction),
// committed before the key. Nothing is sent, the box says what moved; both stand, by OID. Before,
// 削除 dropped the newcomer and said "オブジェクトが削除されました。", and F2 renamed it.
TEST_F(TablespaceGateTest, ADropOrRenameFromTheTablespaceListReachesTheRowsTablespaceOnly)
{
    for (const bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "F2" : "削除");
        const QString oid = TablespaceOid(Tbs);
        TfrmStorage *w = ListOn(Tbs);
        ASSERT_NE(w, nullptr);
        testdb::ConnPtr other = testdb::connect();
        testdb::exec(other.get(), QStringLiteral("ALTER TABLESPACE %1 RENAME TO %1_keep").arg(Tbs));
        testdb::exec(other.get(), QStringLiteral("CREATE TABLESPACE %1 LOCATION %2").arg(Tbs, QuoteLiteral(B.Path())));
        const QString newcomer = TablespaceOid(Tbs);
        ClearBoxes();
        if (rename)
            ASSERT_TRUE(typing::RenameInPlace(w->lstTbs, Tbs + QStringLiteral("_typed")));
        else
            DeleteKey(w->lstTbs);
        const QString told = Joined(Boxes);
        EXPECT_EQ(TablespaceOid(Tbs + QStringLiteral("_keep")), oid) << told.toStdString();
        EXPECT_EQ(TablespaceOid(Tbs), newcomer) << told.toStdString();
        EXPECT_TRUE(TablespaceOid(Tbs + QStringLiteral("_typed")).isEmpty()) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。何も実行しませんでした。").arg(Tbs)))
            << told.toStdString();
        testdb::exec(other.get(), QStringLiteral("DROP TABLESPACE %1").arg(Tbs));
        testdb::exec(other.get(), QStringLiteral("ALTER TABLESPACE %1_keep RENAME TO %1").arg(Tbs));
    }
}

// The editor's 格納オブジェクト: the row of a table stored in the tablespace chosen, Delete, はい.
// Another session renames the table and makes another one of its name in the same tablespace,
// committed before the key (nothing is sent) or left open across it (the DROP waited, met the
// newcomer and was rolled back): both tables stand, by OID, and the box says what moved. A
// table another session dropped meanwhile is reported as not dropped. Before, DROP TABLE IF
// EXISTS by the name dropped the newcomer, and a table gone counted as dropped; both said
// "オブジェクトが削除されました。".
TEST_F(TablespaceGateTest, AStoredObjectIsDroppedByItsOidOrReportedAsNotDropped)
{
    TfrmTBS *w = Editor();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char *What;
        bool Held;
        bool Gone;
    } cases[] = {{"renamed, committed", false, false}, {"renamed, held", true, false}, {"dropped", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        exec(QStringLiteral("CREATE TABLE %1.st (a int) TABLESPACE %2").arg(schema(), Tbs));
        const QString oid = RelationOid(QStringLiteral("st"));
        if (w->pagObject->currentWidget() == w->tabContents)
            ClickTool(w, w->actRefresh);
        else
            ShowPage(w, w->tabContents);
        ASSERT_TRUE(ClickRow(w->lstObject, QStringLiteral("st")));
        std::optional<testdb::TGateRace> other;
        if (c.Gone)
            exec(QStringLiteral("DROP TABLE %1.st").arg(schema()));
        else
            other.emplace(Main, Conn->dbsMain(), c.Held ? testdb::kAtWait : testdb::kCommitted,
                          QStringLiteral("ALTER TABLE %1.st RENAME TO st_keep").arg(schema()),
                          QStringLiteral("CREATE TABLE %1.st (b int) TABLESPACE %2").arg(schema(), Tbs));
        ClearBoxes();
        DeleteKey(w->lstObject);
        const QString told = Joined(Boxes);
        if (c.Held)
            EXPECT_TRUE(other->CommittedMeanwhile()) << told.toStdString();
        if (other)
            other->Finish();
        EXPECT_FALSE(told.contains(QStringLiteral("オブジェクトが削除されました。"))) << told.toStdString();
        if (c.Gone) {
            EXPECT_TRUE(told.contains(QStringLiteral("このオブジェクト「%1.st」はデータベースから削除されています。").arg(schema())))
                << told.toStdString();
        } else {
            EXPECT_EQ(RelationOid(QStringLiteral("st_keep")), oid) << told.toStdString();
            EXPECT_FALSE(RelationOid(QStringLiteral("st")).isEmpty()) << told.toStdString();
            EXPECT_NE(RelationOid(QStringLiteral("st")), oid);
            EXPECT_TRUE(told.contains(QStringLiteral("このオブジェクトの名前は「%1.st_keep」に変更されています。").arg(schema())))
                << told.toStdString();
        }
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        exec(QStringLiteral("DROP TABLE IF EXISTS %1.st, %1.st_keep").arg(schema()));
    }
    // A table that stands is dropped.
    exec(QStringLiteral("CREATE TABLE %1.st (a int) TABLESPACE %2").arg(schema(), Tbs));
    ClickTool(w, w->actRefresh);
    ASSERT_TRUE(ClickRow(w->lstObject, QStringLiteral("st")));
    ClearBoxes();
    DeleteKey(w->lstObject);
    EXPECT_EQ(Boxes.value(Boxes.size() - 1), QStringLiteral("オブジェクトが削除されました。")) << Joined(Boxes).toStdString();
    EXPECT_TRUE(RelationOid(QStringLiteral("st")).isEmpty());
    Close(w);
}

// The editor's 定義情報: a group role's line ticked, or an owner chosen from the owner box's
// list; another session renames that role and makes another one of its name, committed before
// 作成 (nothing is sent, the box names the role) or left open across it (the role chosen gets
// CREATE or the tablespace, by OID). The newcomer never does. Before, GRANT … TO and OWNER TO
// the name reached the newcomer.
TEST_F(TablespaceGateTest, ARoleLineOrOwnerChosenInTheTablespaceEditorIsThatRole)
{
    for (const bool owner : {false, true})
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kHeldAcross}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << (owner ? "owner" : "role line") << ", " << race.Name);
            const QString r = testdb::uniqueName(QStringLiteral("tr"));
            Roles << r << r + QStringLiteral("_keep");
            exec(QStringLiteral("CREATE ROLE %1 %2").arg(r, owner ? QStringLiteral("LOGIN") : QString()));
            const QString oid = RoleOid(r);
            TfrmTBS *w = Editor();
            ASSERT_NE(w, nullptr);
            if (owner)
                ChooseIn(w->cmbOwner, r);
            else
                ClickLine(w->chkRole, w->chkRole->LineOf(r, 0));
            ASSERT_TRUE(w->Modified());

            const QString rename = QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(r);
            const QString newcomer = QStringLiteral("CREATE ROLE %1 %2").arg(r, owner ? QStringLiteral("LOGIN") : QString());
            testdb::TGateRace other(Main, Conn->dbsMain(), race, rename, newcomer);
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            other.Finish();
            const QString told = Joined(Boxes + logs);
            const QString ownerNow = scalar(QStringLiteral("SELECT spcowner FROM pg_tablespace WHERE spcname = '%1'").arg(Tbs));
            const QString createBy = QStringLiteral("SELECT EXISTS (SELECT FROM pg_tablespace t, aclexplode(t.spcacl) x WHERE "
                                                    "t.spcname = '%1' AND x.grantee = %2 AND x.privilege_type = 'CREATE')");
            const QString newOid = RoleOid(r);
            EXPECT_EQ(RoleOid(r + QStringLiteral("_keep")), oid);
            EXPECT_NE(ownerNow, newOid) << told.toStdString();
            EXPECT_EQ(scalar(createBy.arg(Tbs, newOid)), QStringLiteral("f")) << told.toStdString();
            if (held)
                EXPECT_EQ(owner ? QString(ownerNow == oid ? "t" : "f") : scalar(createBy.arg(Tbs, oid)), QStringLiteral("t"))
                    << told.toStdString();
            else
                EXPECT_TRUE(told.contains(QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。何も実行しませんでした。").arg(r)))
                    << told.toStdString();
            exec(QStringLiteral("ALTER TABLESPACE %1 OWNER TO %2; REVOKE ALL ON TABLESPACE %1 FROM %3, %3_keep")
                     .arg(Tbs, testdb::params().user, r));
            Close(w);
        }
}

// The editor's folder typed anew (the tablespace moves: made at the folder typed with its whole
// access list, the old one dropped, the new one renamed) for a tablespace whose access list
// gives CREATE to a login role, which the role list has no line of. Another session renames that
// role and makes another one of its name, committed before 作成 (nothing is sent, the box names
// the role, the tablespace stays where it was) or left open across it (the tablespace moves and
// the role loaded, by OID, holds CREATE on it). The newcomer never does. Before, the moved
// tablespace's GRANT went to the newcomer by name and the role loaded lost CREATE.
TEST_F(TablespaceGateTest, AMovedTablespaceGivesItsAccessListToTheRolesItLoaded)
{
    const QString whereNow = QStringLiteral("SELECT pg_tablespace_location(oid) FROM pg_tablespace WHERE spcname = '%1'");
    const QString createBy = QStringLiteral("SELECT EXISTS (SELECT FROM pg_tablespace t, aclexplode(t.spcacl) x WHERE "
                                            "t.spcname = '%1' AND x.grantee = %2 AND x.privilege_type = 'CREATE')");
    for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kHeldAcross}) {
        const bool held = race.Moment != testdb::TRaceMoment::Committed;
        SCOPED_TRACE(race.Name);
        const QString r = testdb::uniqueName(QStringLiteral("tu"));
        Roles << r << r + QStringLiteral("_keep");
        exec(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT CREATE ON TABLESPACE %2 TO %1").arg(r, Tbs));
        const QString oid = RoleOid(r);
        const QString from = scalar(whereNow.arg(Tbs));
        const QString to = from == A.Path() ? B.Path() : A.Path();
        TfrmTBS *w = Editor();
        ASSERT_NE(w, nullptr);
        TypeInto(w->txtDir, to);
        ASSERT_TRUE(w->Modified());

        const QString rename = QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(r);
        const QString newcomer = QStringLiteral("CREATE ROLE %1 LOGIN").arg(r);
        testdb::TGateRace other(Main, Conn->dbsMain(), race, rename, newcomer);
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        other.Finish();
        const QString told = Joined(Boxes + logs);
        EXPECT_EQ(RoleOid(r + QStringLiteral("_keep")), oid);
        EXPECT_EQ(scalar(createBy.arg(Tbs, RoleOid(r))), QStringLiteral("f")) << told.toStdString();
        EXPECT_EQ(scalar(createBy.arg(Tbs, oid)), QStringLiteral("t")) << told.toStdString();
        if (held) {
            EXPECT_EQ(scalar(whereNow.arg(Tbs)), to) << told.toStdString();
        } else {
            EXPECT_EQ(scalar(whereNow.arg(Tbs)), from) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。何も実行しませんでした。").arg(r)))
                << told.toStdString();
        }
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'vantor\\_move\\_%'")), QStringLiteral("0"));
        exec(QStringLiteral("REVOKE ALL ON TABLESPACE %1 FROM %2, %2_keep").arg(Tbs, r));
        Close(w);
    }
}

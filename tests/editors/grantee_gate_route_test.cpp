// A role or schema the user chose from a window's list is the one the statements reach, by its
// OID, on the real program: the grantee clicked in the privilege window (権限) and on a table
// editor's 権限 page, a role line and the owner chosen in the schema editor, the group and the
// schema ticked in the role editor (an existing role, and a new one from the user list's 新規),
// while another session renames that role or schema and makes another one under the old name,
// committed before the click or left open across it. And the role editor's revoke of object
// privileges checks the role and the objects in the transaction that revokes. The catalog is the
// judge, by OID.
#include "controls/kdmemo.h"
#include "editors/editor_route_fixture.h"
#include "editors/grant_window.h"
#include "editors/role_editor.h"
#include "editors/role_objpriv.h"
#include "editors/schema_editor.h"
#include "editors/sequence_editor.h"
#include "editors/user_list.h"
#include "editors/privilege_list.h"
#include "support/gate_race.h"

#include <optional>

#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using editorroute::Joined;

namespace {

class GranteeGateTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override { exec(QStringLiteral("CREATE TABLE %1.t (a int)").arg(schema())); }
    void TearDown() override
    {
        for (const QString &s : Schemas)
            exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s));
        for (const QString &r : Roles)
            exec(QStringLiteral("DO $$BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                                "EXECUTE 'DROP OWNED BY %1; DROP ROLE %1'; END IF; END$$")
                     .arg(r));
        EditorRouteTest::TearDown();
    }
    // A role of the test's own (also the names it may get), made with Options.
    QString Role(const QString &Prefix, const QString &Options = QString())
    {
        const QString name = testdb::uniqueName(Prefix);
        Roles << name << name + QStringLiteral("_keep");
        exec(QStringLiteral("CREATE ROLE %1 %2").arg(name, Options));
        return name;
    }
    QString Schema(const QString &Prefix)
    {
        const QString name = testdb::uniqueName(Prefix);
        Schemas << name << name + QStringLiteral("_keep");
        exec(QStringLiteral("CREATE SCHEMA %1").arg(name));
        return name;
    }
    QString RoleOid(const QString &Name) { return scalar(QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '%1'").arg(Name)); }
    QString SchemaOid(const QString &Name)
    {
        return scalar(QStringLiteral("SELECT oid FROM pg_namespace WHERE nspname = '%1'").arg(Name));
    }
    // The privileges the role of that OID holds on the table t: "SELECT" or "".
    QString HeldOnT(const QString &RoleOid)
    {
        if (RoleOid.isEmpty())
            return QString();
        return scalar(QStringLiteral("SELECT coalesce(string_agg(x.privilege_type, ',' ORDER BY x.privilege_type), '') FROM pg_class c, "
                                     "aclexplode(c.relacl) x WHERE c.oid = '%1.t'::regclass AND x.grantee = %2")
                          .arg(schema(), RoleOid));
    }
    // Whether the role of that OID holds CREATE on the schema of that OID: "t" or "f".
    QString CreateOn(const QString &SchemaOid, const QString &RoleOid)
    {
        if (SchemaOid.isEmpty() || RoleOid.isEmpty())
            return QStringLiteral("f");
        return scalar(QStringLiteral("SELECT EXISTS (SELECT FROM pg_namespace n, aclexplode(n.nspacl) x WHERE n.oid = %1 "
                                     "AND x.grantee = %2 AND x.privilege_type = 'CREATE')")
                          .arg(SchemaOid, RoleOid));
    }
    // Whether the role of OID Member is a member of the role of OID Group: "t" or "f".
    QString MemberOf(const QString &GroupOid, const QString &Member)
    {
        if (GroupOid.isEmpty() || Member.isEmpty())
            return QStringLiteral("f");
        return scalar(QStringLiteral("SELECT EXISTS (SELECT FROM pg_auth_members WHERE roleid = %1 AND member = %2)").arg(GroupOid, Member));
    }
    static QString MovedText(const QString &Name)
    {
        return QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。何も実行しませんでした。").arg(Name);
    }

    // 権限(G) of the connection window with the table t chosen in the list.
    TfrmGrant *GrantWindowOnT()
    {
        QApplication::setActiveWindow(Main);
        ShowThroughTaskBar(Conn);
        if (!ClickTreeNode(45) || !ClickListRow(QStringLiteral("t")))
            return nullptr;
        Conn->Action(QStringLiteral("actGrant"))->trigger();
        Flush();
        // The window once it is the one in front (a loaded machine shows it a moment later).
        TfrmGrant *grant = nullptr;
        WaitFor([&] { return (grant = qobject_cast<TfrmGrant *>(ActiveWindow())) != nullptr; }, 20000);
        return grant;
    }
    // ユーザー情報 of the 管理 menu on the tab of that code.
    TfrmUserList *UserList(int Tab)
    {
        if (!Command(QStringLiteral("actAdminUser")))
            return nullptr;
        auto *w = Main->FindWindow<TfrmUserList>(TfrmUserList::CaptionFor(Conn), false);
        if (!w)
            return nullptr;
        QWidget *page = Tab == 68 ? w->tabRole : Tab == 4 ? w->tabSchema : w->tabUser;
        QTabBar *bar = w->pagUsrList->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->pagUsrList->indexOf(page)).center());
        Flush();
        w->Reload();
        Flush();
        return w->TabCode() == Tab ? w : nullptr;
    }
    // The editor of a user list row: the row clicked, Enter.
    template <class T>
    T *OpenFromUserList(int Tab, const QString &Name)
    {
        TfrmUserList *w = UserList(Tab);
        if (!w)
            return nullptr;
        const QList<QTreeWidgetItem *> hits = w->lstObject->findItems(Name, Qt::MatchExactly, 0);
        if (hits.size() != 1)
            return nullptr;
        w->lstObject->scrollToItem(hits.first());
        QTest::mouseClick(w->lstObject->viewport(), Qt::LeftButton, {}, w->lstObject->visualItemRect(hits.first()).center());
        Flush();
        QTest::keyClick(w->lstObject, Qt::Key_Return);
        Flush();
        return qobject_cast<T *>(ActiveWindow());
    }
    // The line of a check list whose text begins with Text.
    static int LineStarting(TkdCheckListBox *Box, const QString &Text)
    {
        for (int i = 0; i < Box->count(); ++i)
            if (Box->item(i)->text().startsWith(Text))
                return i;
        return -1;
    }
    // A row of a tree list clicked.
    static void ClickRow(QTreeWidget *List, const QString &Name)
    {
        const QList<QTreeWidgetItem *> hits = List->findItems(Name, Qt::MatchExactly, 0);
        ASSERT_EQ(hits.size(), 1) << Name.toStdString();
        List->setFocus();
        List->scrollToItem(hits.first());
        Flush();
        QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(hits.first()).center());
        Flush();
    }

    QStringList Roles, Schemas;
};

} // namespace

// 権限(G) on the table t, the grantee clicked, SELECT ticked; another session renames that role
// and makes another one of its name. Committed before 実行, or committed after the gate's check
// before the GRANT (only the check after it can tell): nothing is granted, the box names the
// role and what became of it. Left open across 実行: the role clicked gets SELECT (by its OID),
// the newcomer nothing. Before, GRANT … TO the name reached the newcomer and "権限を付与しました。"
// was shown.
TEST_F(GranteeGateTest, TheGranteeClickedInThePrivilegeWindowIsTheRoleThatGetsThePrivilege)
{
    for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kHeldAcross, testdb::kAfterCheck}) {
        const bool held = race.Moment == testdb::TRaceMoment::HeldAcross;
        SCOPED_TRACE(race.Name);
        const QString r = Role(QStringLiteral("gw"));
        const QString oid = RoleOid(r);
        auto *g = GrantWindowOnT();
        ASSERT_NE(g, nullptr);
        ClickRow(g->lstUser, r);
        ClickLine(g->chkGrant, LineStarting(g->chkGrant, QStringLiteral("SELECT")));
        ASSERT_TRUE(g->Modified());

        testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(r), QStringLiteral("CREATE ROLE %1").arg(r));
        ClearBoxes();
        Answers = {IDYES};
        QTest::mouseClick(g->tolCmd->widgetForAction(g->actExec), Qt::LeftButton);
        Flush();
        other.Finish();
        const QString told = Joined(Boxes);
        EXPECT_EQ(RoleOid(r + QStringLiteral("_keep")), oid);
        EXPECT_EQ(HeldOnT(RoleOid(r)), QString()) << told.toStdString();
        if (held) {
            EXPECT_EQ(HeldOnT(oid), QStringLiteral("SELECT")) << told.toStdString();
            EXPECT_TRUE(told.endsWith(QStringLiteral("権限を付与しました。"))) << told.toStdString();
        } else {
            EXPECT_TRUE(other.CommittedMeanwhile()) << told.toStdString();
            EXPECT_EQ(HeldOnT(oid), QString()) << told.toStdString();
            // Found before the GRANT, the box says nothing was changed; found after it, what ran
            // was taken back.
            const QString moved = QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。").arg(r);
            EXPECT_TRUE(told.contains(race.Moment == testdb::TRaceMoment::Committed ? moved + QStringLiteral("権限は変更されていません。")
                                                                                     : moved))
                << told.toStdString();
            EXPECT_FALSE(told.contains(QStringLiteral("権限を付与しました。"))) << told.toStdString();
        }
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        g->SetModified(false);
        CloseFrame(g);
    }
}

// The table editor's 権限 page: every role shown, a role's row clicked, SELECT ticked; another
// session renames that role and makes another one of its name. Committed before 作成: nothing
// is sent, the box names the role; left open across it: the row's role gets SELECT, the
// newcomer nothing. Before, GRANT … TO the name reached the newcomer.
TEST_F(GranteeGateTest, TheGranteeOfAnEditorsPrivilegePageIsTheRoleOfItsRow)
{
    for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kHeldAcross}) {
        const bool held = race.Moment != testdb::TRaceMoment::Committed;
        SCOPED_TRACE(race.Name);
        const QString r = Role(QStringLiteral("gf"));
        const QString oid = RoleOid(r);
        auto *w = OpenListed<TfrmTable>(45, QStringLiteral("t"));
        ASSERT_NE(w, nullptr);
        ShowPage(w, w->tabGrant);
        TfraGrant *f = w->fraGrant;
        QTest::mouseClick(f->rdoShowAll, Qt::LeftButton, {}, QPoint(6, f->rdoShowAll->height() / 2));
        Flush();
        ClickRow(f->lstGrant, r);
        ClickLine(f->chkGrant, LineStarting(f->chkGrant, QStringLiteral("SELECT")));
        ASSERT_TRUE(w->Modified());

        testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(r), QStringLiteral("CREATE ROLE %1").arg(r));
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        other.Finish();
        const QString told = Joined(Boxes + logs);
        EXPECT_EQ(RoleOid(r + QStringLiteral("_keep")), oid);
        EXPECT_EQ(HeldOnT(RoleOid(r)), QString()) << told.toStdString();
        EXPECT_EQ(HeldOnT(oid), held ? QStringLiteral("SELECT") : QString()) << told.toStdString();
        if (!held)
            EXPECT_TRUE(told.contains(MovedText(r))) << told.toStdString();
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        Close(w);
    }
}

// The schema editor of a schema of the user list: a group role's CREATE ticked, or an owner
// chosen from the owner box's list; another session renames that role and makes another one of
// its name. Committed before 作成: nothing is sent, the box names the role; left open across it:
// the role chosen gets CREATE or the schema, by OID, the newcomer nothing. Before, the statements
// reached the newcomer.
TEST_F(GranteeGateTest, ARoleLineOrOwnerChosenInTheSchemaEditorIsThatRole)
{
    for (const bool owner : {false, true})
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kHeldAcross}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << (owner ? "owner" : "role line") << ", " << race.Name);
            const QString s = Schema(QStringLiteral("gs"));
            const QString r = Role(QStringLiteral("gr"));
            const QString oid = RoleOid(r);
            auto *w = OpenFromUserList<TfrmSchema>(4, s);
            ASSERT_NE(w, nullptr);
            if (owner)
                ChooseIn(w->cmbOwner, r);
            else
                ClickLine(w->chkRole, w->chkRole->LineOf(r, 0));
            ASSERT_TRUE(w->Modified());

            testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(r),
                                QStringLiteral("CREATE ROLE %1").arg(r));
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            other.Finish();
            const QString told = Joined(Boxes + logs);
            const QString newcomer = RoleOid(r);
            const QString ownerNow = scalar(QStringLiteral("SELECT nspowner FROM pg_namespace WHERE nspname = '%1'").arg(s));
            EXPECT_EQ(RoleOid(r + QStringLiteral("_keep")), oid);
            EXPECT_NE(ownerNow, newcomer) << told.toStdString();
            EXPECT_EQ(CreateOn(SchemaOid(s), newcomer), QStringLiteral("f")) << told.toStdString();
            if (held)
                EXPECT_EQ(owner ? QString(ownerNow == oid ? "t" : "f") : CreateOn(SchemaOid(s), oid), QStringLiteral("t"))
                    << told.toStdString();
            else
                EXPECT_TRUE(told.contains(MovedText(r))) << told.toStdString();
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            Close(w);
        }
}

// The role editor's 定義情報: a group ticked and CREATE on a schema ticked, for a role of the
// user list and for a new one (新規 on its ロール tab); another session renames that group and
// that schema and makes newcomers under the old names. Committed before 作成: nothing is sent
// (the new role is not made), the box names the group. Left open across it: the statement that
// waited for the other session is refused. Neither newcomer gets the role as member or CREATE.
// Before, the role became a member of the other session's group and got CREATE on its schema.
TEST_F(GranteeGateTest, TheGroupAndSchemaTickedInTheRoleEditorAreThoseOfTheLists)
{
    for (const bool isNew : {false, true})
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kAtWait}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << (isNew ? "new role" : "role of the list") << ", " << race.Name);
            const QString g = Role(QStringLiteral("gg"));
            const QString s = Schema(QStringLiteral("gsc"));
            const QString groupOid = RoleOid(g), schemaOid = SchemaOid(s);
            QString r;
            TfrmRole *w = nullptr;
            if (isNew) {
                r = testdb::uniqueName(QStringLiteral("gnew"));
                Roles << r;
                TfrmUserList *list = UserList(68);
                ASSERT_NE(list, nullptr);
                QTest::mouseClick(list->tolCmd->widgetForAction(list->actNew), Qt::LeftButton);
                Flush();
                w = qobject_cast<TfrmRole *>(ActiveWindow());
                ASSERT_NE(w, nullptr);
                TypeInto(w->txtName, r);
            } else {
                r = Role(QStringLiteral("gm"));
                w = OpenFromUserList<TfrmRole>(68, r);
                ASSERT_NE(w, nullptr);
            }
            ClickLine(w->chkRole, w->chkRole->LineOf(g, 0));
            ClickLine(w->chkSchema, w->chkSchema->LineOf(s, 0));
            ASSERT_TRUE(w->Modified());

            testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep; ALTER SCHEMA %2 RENAME TO %2_keep").arg(g, s),
                QStringLiteral("CREATE ROLE %1; CREATE SCHEMA %2").arg(g, s));
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            const QString told = Joined(Boxes + logs);
            if (held)
                EXPECT_TRUE(other.CommittedMeanwhile()) << told.toStdString();
            other.Finish();
            const QString member = RoleOid(r);
            EXPECT_EQ(RoleOid(g + QStringLiteral("_keep")), groupOid);
            EXPECT_EQ(SchemaOid(s + QStringLiteral("_keep")), schemaOid);
            EXPECT_EQ(MemberOf(RoleOid(g), member), QStringLiteral("f")) << told.toStdString();
            EXPECT_EQ(CreateOn(SchemaOid(s), member), QStringLiteral("f")) << told.toStdString();
            if (!held) {
                EXPECT_TRUE(told.contains(MovedText(g))) << told.toStdString();
                EXPECT_EQ(MemberOf(groupOid, member), QStringLiteral("f"));
                EXPECT_EQ(CreateOn(schemaOid, member), QStringLiteral("f"));
                if (isNew)
                    EXPECT_TRUE(member.isEmpty()) << "the new role is not made";
            }
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            Close(w);
        }
}

// The role editor's object privileges: a line SELECT ON TABLE t chosen, Delete, はい. Another
// session renames the role (or the table) and makes another one of its name holding the same
// privilege, committing while the revoke's transaction reads the table's grants. The check in
// that transaction refuses: the role chosen keeps SELECT on t, the newcomer keeps its own.
// Before, the role was checked before the transaction began: REVOKE … FROM the name took the
// newcomer's SELECT and "権限を取り消しました。" was shown while the role chosen kept its own.
TEST_F(GranteeGateTest, ARevokeFromTheRoleEditorChecksTheRoleAndObjectsInItsTransaction)
{
    for (const bool table : {false, true}) {
        SCOPED_TRACE(table ? "the table renamed" : "the role renamed");
        const QString r = Role(QStringLiteral("gv"));
        const QString oid = RoleOid(r);
        exec(QStringLiteral("GRANT SELECT ON %1.t TO %2").arg(schema(), r));
        const QString tableOid = scalar(QStringLiteral("SELECT '%1.t'::regclass::oid").arg(schema()));
        auto *w = OpenFromUserList<TfrmRole>(68, r);
        ASSERT_NE(w, nullptr);
        const QString line = QStringLiteral("SELECT ON TABLE %1.t").arg(QuoteIdentifier(schema()));
        int at = -1;
        for (int i = 0; i < w->lstObj->count(); ++i)
            if (w->lstObj->Items().at(i).Text == line)
                at = i;
        ASSERT_GE(at, 0) << line.toStdString();
        w->lstObj->setFocus();
        w->lstObj->SelectRows({at});
        Flush();

        const QString change = table ? QStringLiteral("ALTER TABLE %1.t RENAME TO t_keep; CREATE TABLE %1.t (b int); "
                                                      "GRANT SELECT ON %1.t TO %2")
                                           .arg(schema(), r)
                                     : QStringLiteral("ALTER ROLE %2 RENAME TO %2_keep; CREATE ROLE %2; GRANT SELECT ON %1.t TO %2")
                                           .arg(schema(), r);
        // The other session commits the moment the revoke reads the table's grants.
        bool changed = false;
        testdb::ConnPtr otherConn = testdb::connect();
        Conn->dbsMain()->setStatementObserver([&](const QString &sql) {
            if (!changed && sql.contains(QStringLiteral("pg_catalog.aclexplode(coalesce(o."))) {
                changed = true;
                testdb::exec(otherConn.get(), change);
            }
        });
        ClearBoxes();
        Answers = {IDYES};
        QTest::keyClick(w->lstObj, Qt::Key_Delete);
        Flush();
        Conn->dbsMain()->setStatementObserver({});
        const QString told = Joined(Boxes);
        EXPECT_TRUE(changed) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("権限を取り消しました。"))) << told.toStdString();
        EXPECT_EQ(RoleOid(table ? r : r + QStringLiteral("_keep")), oid);
        // The role chosen keeps SELECT on the table read; the newcomer keeps its own.
        EXPECT_EQ(scalar(QStringLiteral("SELECT has_table_privilege(%1, %2, 'SELECT')").arg(oid, tableOid)), QStringLiteral("t"))
            << told.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT has_table_privilege('%2', '%1.t', 'SELECT')").arg(schema(), r)), QStringLiteral("t"))
            << told.toStdString();
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        Close(w);
        if (table)
            exec(QStringLiteral("DROP TABLE %1.t; ALTER TABLE %1.t_keep RENAME TO t").arg(schema()));
    }
}

// 権限(G) on the table t, a row of the granted list (付与済みの権限) clicked, Delete, はい: that
// row's grant of SELECT, from its grantee as its grantor. Another session renames the row's
// grantee (or its grantor, a role with the grant option that gave it) and makes another role of
// its name. Committed before the key: nothing is revoked (the grantee keeps SELECT, by OID), the
// box names the role and what became of it. Left open across it: the row's grant goes, by OID.
// The newcomer gets nothing either way. Before, REVOKE … FROM the grantee's name reached the
// newcomer (or ran as the newcomer named like the grantor), nothing was revoked and
// "権限を取り消しました。" was shown.
TEST_F(GranteeGateTest, ARevokeOfARowOfThePrivilegeWindowReachesItsGranteeAndGrantor)
{
    for (const bool grantor : {false, true})
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kHeldAcross}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << (grantor ? "the grantor renamed" : "the grantee renamed")
                                            << ", " << race.Name);
            const QString e = Role(QStringLiteral("gre"));
            const QString g = Role(QStringLiteral("grg"));
            const QString granteeOid = RoleOid(e), grantorOid = RoleOid(g);
            exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT SELECT ON %1.t TO %2 WITH GRANT OPTION; SET ROLE %2; "
                                 "GRANT SELECT ON %1.t TO %3; RESET ROLE")
                     .arg(schema(), g, e));
            // Whether the grantee holds SELECT from the grantor, by their OIDs.
            auto held_ = [&] {
                return scalar(QStringLiteral("SELECT EXISTS (SELECT FROM pg_class c, aclexplode(c.relacl) x WHERE c.oid = '%1.t'::regclass "
                                             "AND x.grantee = %2 AND x.grantor = %3 AND x.privilege_type = 'SELECT')")
                                  .arg(schema(), granteeOid, grantorOid));
            };
            ASSERT_EQ(held_(), QStringLiteral("t"));
            auto *w = GrantWindowOnT();
            ASSERT_NE(w, nullptr);
            ClickRow(w->lstGrant, e);
            ASSERT_EQ(w->lstGrant->selectedItems().size(), 1);
            ASSERT_EQ(w->RowOf(w->lstGrant->selectedItems().first()).Grantor, g);

            const QString moved = grantor ? g : e;
            testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(moved), QStringLiteral("CREATE ROLE %1").arg(moved));
            ClearBoxes();
            Answers = {IDYES};
            w->lstGrant->setFocus();
            QTest::keyClick(w->lstGrant, Qt::Key_Delete);
            Flush();
            other.Finish();
            const QString told = Joined(Boxes);
            const QString newcomer = RoleOid(moved);
            EXPECT_NE(newcomer, grantor ? grantorOid : granteeOid);
            EXPECT_EQ(HeldOnT(newcomer), QString()) << told.toStdString();
            if (held) {
                EXPECT_EQ(held_(), QStringLiteral("f")) << told.toStdString();
                EXPECT_TRUE(told.endsWith(QStringLiteral("権限を取り消しました。"))) << told.toStdString();
            } else {
                EXPECT_EQ(held_(), QStringLiteral("t")) << told.toStdString();
                EXPECT_TRUE(told.contains(QStringLiteral("「%1」：このオブジェクトの名前は「%1_keep」に変更されています。権限は変更されていません。")
                                              .arg(moved)))
                    << told.toStdString();
                EXPECT_FALSE(told.contains(QStringLiteral("権限を取り消しました。"))) << told.toStdString();
            }
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            CloseFrame(w);
            // The grantor's grant option taken back takes the grant it gave along.
            exec(QStringLiteral("REVOKE ALL ON %1.t FROM %2 CASCADE").arg(schema(), grantor ? g + QStringLiteral("_keep") : g));
        }
}

// The role editor on a group role that is a member of a login role and has a member of its own,
// a change typed (データベース作成権限). Another session drops the role: the first 作成 says so and
// the window keeps everything. Another session then renames the login role (or the member) and
// makes another one of its name, committed before the second 作成 or held open across it. 作成
// makes the role anew from the whole window, with the membership and the member it loaded, by
// OID: committed, nothing is made and the box names the role that moved; held, the statement
// that waited is refused or reaches the role loaded. Neither newcomer ever gets the role as a
// member or as a group. Before, CREATE ROLE made the role, GRANT of the login role's name made it
// a member of the newcomer, and GRANT to the member's name made the newcomer its member.
TEST_F(GranteeGateTest, ARoleMadeAnewGetsTheMembershipsAndMembersItsWindowLoaded)
{
    for (const bool member : {false, true})
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kAtWait}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << (member ? "the member renamed" : "the login role renamed")
                                            << ", " << race.Name);
            const QString l = Role(QStringLiteral("gl"), QStringLiteral("LOGIN"));
            const QString m = Role(QStringLiteral("gmb"));
            const QString r = Role(QStringLiteral("gra"));
            exec(QStringLiteral("GRANT %1 TO %2; GRANT %2 TO %3").arg(l, r, m));
            auto *w = OpenFromUserList<TfrmRole>(68, r);
            ASSERT_NE(w, nullptr);
            ClickBox(w->chkCreateDB);
            ASSERT_TRUE(w->Modified());
            exec(QStringLiteral("DROP ROLE %1").arg(r));
            ClearBoxes();
            ClickTold(w);
            ASSERT_TRUE(w->ObjectGone()) << Joined(Boxes).toStdString();

            const QString moved = member ? m : l;
            const QString movedOid = RoleOid(moved);
            testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(moved),
                                                        QStringLiteral("CREATE ROLE %1 %2").arg(moved, member ? QString() : QStringLiteral("LOGIN")));
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            const QString told = Joined(Boxes + logs);
            other.Finish();
            const QString made = RoleOid(r), newcomer = RoleOid(moved);
            EXPECT_EQ(RoleOid(moved + QStringLiteral("_keep")), movedOid);
            ASSERT_FALSE(newcomer.isEmpty());
            EXPECT_EQ(MemberOf(newcomer, made), QStringLiteral("f")) << told.toStdString();
            EXPECT_EQ(MemberOf(made, newcomer), QStringLiteral("f")) << told.toStdString();
            if (!held) {
                EXPECT_TRUE(told.contains(MovedText(moved))) << told.toStdString();
                EXPECT_TRUE(made.isEmpty()) << "the role is not made: " << told.toStdString();
            } else if (!made.isEmpty()) {
                EXPECT_EQ(member ? MemberOf(made, movedOid) : MemberOf(movedOid, made), QStringLiteral("t")) << told.toStdString();
            }
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            Close(w);
        }
}

// The role editor on a role holding CREATE on a schema, given by another role (one with the grant
// option), and CREATE unticked: the revoke runs as that grantor. Another session renames the
// grantor and makes another role of its name, committed before 作成 or held open across it.
// Committed: nothing is sent, the box names the grantor, the role keeps CREATE (by OID). Held: the
// revoke runs as the grantor loaded or is refused. The newcomer never acts. Before, SET LOCAL ROLE
// took the newcomer's name and the REVOKE ran as the newcomer.
TEST_F(GranteeGateTest, ASchemaPrivilegeIsRevokedAsTheGrantorTheRoleEditorLoaded)
{
    for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kAtWait}) {
        const bool held = race.Moment != testdb::TRaceMoment::Committed;
        SCOPED_TRACE(race.Name);
        const QString s = Schema(QStringLiteral("gps"));
        const QString g = Role(QStringLiteral("gpg"));
        const QString r = Role(QStringLiteral("gpr"));
        const QString schemaOid = SchemaOid(s), roleOid = RoleOid(r), grantorOid = RoleOid(g);
        exec(QStringLiteral("GRANT CREATE ON SCHEMA %1 TO %2 WITH GRANT OPTION; SET ROLE %2; GRANT CREATE ON SCHEMA %1 TO %3; RESET ROLE")
                 .arg(s, g, r));
        auto *w = OpenFromUserList<TfrmRole>(68, r);
        ASSERT_NE(w, nullptr);
        ClickLine(w->chkSchema, w->chkSchema->LineOf(s, 0));
        ASSERT_TRUE(w->Modified());

        testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(g),
                                                    QStringLiteral("CREATE ROLE %1").arg(g));
        ClearBoxes();
        const QStringList logs = ClickTold(w);
        const QString told = Joined(Boxes + logs);
        other.Finish();
        EXPECT_EQ(RoleOid(g + QStringLiteral("_keep")), grantorOid);
        // What the grantor loaded gave: CREATE from it, by OIDs.
        const QString given = scalar(QStringLiteral("SELECT EXISTS (SELECT FROM pg_namespace n, aclexplode(n.nspacl) x WHERE n.oid = %1 "
                                                    "AND x.grantee = %2 AND x.grantor = %3 AND x.privilege_type = 'CREATE')")
                                         .arg(schemaOid, roleOid, grantorOid));
        if (!held) {
            EXPECT_TRUE(told.contains(MovedText(g))) << told.toStdString();
            EXPECT_EQ(given, QStringLiteral("t")) << told.toStdString();
        }
        EXPECT_FALSE(Conn->dbsMain()->inTransaction());
        Close(w);
        exec(QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM %2_keep CASCADE").arg(s, g));
    }
}

// The sequence editor's 作成 from its source page makes the sequence again (DROP and CREATE) and
// gives it back its owner and grants as they stood when 作成 read them, before the preview.
// While the preview stands, another session renames the owner (or a grantee) and makes another
// role of its name, committed before the preview's OK (nothing is sent, the box names the role,
// the sequence stands as it was, by OID) or held open across it. The newcomer never owns the
// sequence nor holds USAGE on it. Before, OWNER TO and GRANT … TO the names read before the
// preview reached the newcomer.
TEST_F(GranteeGateTest, ARecreatedSequenceGoesBackToTheOwnerAndGranteesItHad)
{
    int n = 0;
    for (const bool owner : {false, true})
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kAtWait}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << (owner ? "the owner renamed" : "a grantee renamed") << ", " << race.Name);
            const QString o = Role(QStringLiteral("gso"));
            const QString u = Role(QStringLiteral("gsu"));
            const QString q = QStringLiteral("q%1").arg(++n);
            const QString seq = schema() + QLatin1Char('.') + q;
            exec(QStringLiteral("CREATE SEQUENCE %1; ALTER SEQUENCE %1 OWNER TO %2; GRANT USAGE ON SEQUENCE %1 TO %3").arg(seq, o, u));
            const QString seqOid = scalar(QStringLiteral("SELECT '%1'::regclass::oid").arg(seq));
            const QString ownerOid = RoleOid(o), granteeOid = RoleOid(u);
            ShowFreshList();
            auto *w = OpenListed<TfrmSeq>(58, q);
            ASSERT_NE(w, nullptr);
            ShowPage(w, w->tabSource);

            const QString moved = owner ? o : u;
            std::optional<testdb::TGateRace> other;
            ClearBoxes();
            const QStringList logs = ClickTold(w, nullptr, [&] {
                other.emplace(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(moved),
                                                 QStringLiteral("CREATE ROLE %1").arg(moved));
            });
            const QString told = Joined(Boxes + logs);
            other->Finish();
            const QString newcomer = RoleOid(moved);
            const QString seqNow = scalar(QStringLiteral("SELECT to_regclass('%1')::oid").arg(seq));
            const QString usage = QStringLiteral("SELECT EXISTS (SELECT FROM pg_class c, aclexplode(c.relacl) x WHERE c.oid = %1 "
                                                 "AND x.grantee = %2 AND x.privilege_type = 'USAGE')");
            ASSERT_FALSE(seqNow.isEmpty()) << told.toStdString();
            EXPECT_NE(scalar(QStringLiteral("SELECT relowner FROM pg_class WHERE oid = %1").arg(seqNow)), newcomer) << told.toStdString();
            EXPECT_EQ(scalar(usage.arg(seqNow, newcomer)), QStringLiteral("f")) << told.toStdString();
            EXPECT_EQ(scalar(QStringLiteral("SELECT relowner FROM pg_class WHERE oid = %1").arg(seqNow)), ownerOid) << told.toStdString();
            EXPECT_EQ(scalar(usage.arg(seqNow, granteeOid)), QStringLiteral("t")) << told.toStdString();
            if (!held) {
                EXPECT_EQ(seqNow, seqOid) << "the sequence is not made again: " << told.toStdString();
                EXPECT_TRUE(told.contains(MovedText(moved))) << told.toStdString();
            }
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            Close(w);
            exec(QStringLiteral("DROP SEQUENCE %1").arg(seq));
        }
}

// The type editor's text changed (a composite type's attribute type): 作成 drops the type and
// makes it again, then gives it back the owner and the grants its window loaded. Another session
// renames the owner (or a grantee) and makes another role of its name, committed before 作成
// (nothing is sent, the box names the role, the type stands as it was, by OID) or held open
// across it. The newcomer never owns the type nor holds USAGE on it. Before, OWNER TO and GRANT …
// TO the names the window loaded reached the newcomer.
TEST_F(GranteeGateTest, ARecreatedTypeGoesBackToTheOwnerAndGranteesItsWindowLoaded)
{
    int n = 0;
    for (const bool owner : {false, true})
        for (const testdb::TRaceCase &race : {testdb::kCommitted, testdb::kAtWait}) {
            const bool held = race.Moment != testdb::TRaceMoment::Committed;
            SCOPED_TRACE(testing::Message() << (owner ? "the owner renamed" : "a grantee renamed") << ", " << race.Name);
            const QString o = Role(QStringLiteral("gto"));
            const QString u = Role(QStringLiteral("gtu"));
            const QString ty = QStringLiteral("ty%1").arg(++n);
            const QString type = schema() + QLatin1Char('.') + ty;
            exec(QStringLiteral("CREATE TYPE %1 AS (a integer); ALTER TYPE %1 OWNER TO %2; GRANT USAGE ON TYPE %1 TO %3").arg(type, o, u));
            const QString typeOid = scalar(QStringLiteral("SELECT '%1'::regtype::oid").arg(type));
            const QString ownerOid = RoleOid(o), granteeOid = RoleOid(u);
            ShowFreshList();
            auto *w = OpenListed<TObjectEditor>(55, ty);
            ASSERT_NE(w, nullptr);
            TkdMemo *memo = w->txtSource;
            memo->setFocus();
            ASSERT_TRUE(memo->findFirst(QStringLiteral("integer"), false, true, true, false, true, 0, 0)) << memo->text().toStdString();
            QTest::keyClicks(memo, QStringLiteral("bigint"));
            Flush();

            const QString moved = owner ? o : u;
            testdb::TGateRace other(Main, Conn->dbsMain(), race, QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep").arg(moved),
                                                        QStringLiteral("CREATE ROLE %1").arg(moved));
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            const QString told = Joined(Boxes + logs);
            other.Finish();
            const QString newcomer = RoleOid(moved);
            const QString typeNow = scalar(QStringLiteral("SELECT to_regtype('%1')::oid").arg(type));
            const QString usage = QStringLiteral("SELECT EXISTS (SELECT FROM pg_type t, aclexplode(t.typacl) x WHERE t.oid = %1 "
                                                 "AND x.grantee = %2 AND x.privilege_type = 'USAGE')");
            ASSERT_FALSE(typeNow.isEmpty()) << told.toStdString();
            const QString ownerNow = scalar(QStringLiteral("SELECT typowner FROM pg_type WHERE oid = %1").arg(typeNow));
            EXPECT_NE(ownerNow, newcomer) << told.toStdString();
            EXPECT_EQ(scalar(usage.arg(typeNow, newcomer)), QStringLiteral("f")) << told.toStdString();
            EXPECT_EQ(ownerNow, ownerOid) << told.toStdString();
            EXPECT_EQ(scalar(usage.arg(typeNow, granteeOid)), QStringLiteral("t")) << told.toStdString();
            if (!held) {
                EXPECT_EQ(typeNow, typeOid) << "the type is not made again: " << told.toStdString();
                EXPECT_TRUE(told.contains(MovedText(moved))) << told.toStdString();
            }
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            Close(w);
            exec(QStringLiteral("DROP TYPE %1").arg(type));
        }
}

// The role editor's object privileges: a line SELECT ON TABLE t given by another role (one with
// the grant option) chosen, Delete, はい: the revoke runs as that grantor. Another session
// renames the grantor and makes another role of its name. Nothing is sent, the box names the
// grantor, the role keeps SELECT from it (by OID). Before, SET LOCAL ROLE took the newcomer's
// name and the REVOKE ran as the newcomer.
TEST_F(GranteeGateTest, ARevokeFromTheRoleEditorRunsAsTheGrantorItsLineWasReadWith)
{
    const QString r = Role(QStringLiteral("gvr"));
    const QString g = Role(QStringLiteral("gvg"));
    const QString roleOid = RoleOid(r), grantorOid = RoleOid(g);
    exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2; GRANT SELECT ON %1.t TO %2 WITH GRANT OPTION; SET ROLE %2; "
                        "GRANT SELECT ON %1.t TO %3; RESET ROLE")
             .arg(schema(), g, r));
    auto *w = OpenFromUserList<TfrmRole>(68, r);
    ASSERT_NE(w, nullptr);
    int at = -1;
    for (int i = 0; i < w->lstObj->count(); ++i)
        if (w->lstObj->Items().at(i).Text == QStringLiteral("SELECT ON TABLE %1.t").arg(QuoteIdentifier(schema()))
            && w->lstObj->Items().at(i).Grantor == g)
            at = i;
    ASSERT_GE(at, 0);
    w->lstObj->setFocus();
    w->lstObj->SelectRows({at});
    Flush();
    exec(QStringLiteral("ALTER ROLE %1 RENAME TO %1_keep; CREATE ROLE %1").arg(g));
    ClearBoxes();
    Answers = {IDYES};
    QTest::keyClick(w->lstObj, Qt::Key_Delete);
    Flush();
    const QString told = Joined(Boxes);
    EXPECT_TRUE(told.contains(MovedText(g))) << told.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT EXISTS (SELECT FROM pg_class c, aclexplode(c.relacl) x WHERE c.oid = '%1.t'::regclass "
                                    "AND x.grantee = %2 AND x.grantor = %3 AND x.privilege_type = 'SELECT')")
                         .arg(schema(), roleOid, grantorOid)),
              QStringLiteral("t"))
        << told.toStdString();
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
    Close(w);
    exec(QStringLiteral("REVOKE ALL ON %1.t FROM %2_keep CASCADE").arg(schema(), g));
}

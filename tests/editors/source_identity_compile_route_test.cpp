// A source text is compiled onto the objects it was written for, on the real program with keys
// typed into the source page: a routine is its argument types (a text that names another
// routine of the same name is not sent, and a new argument list is made only where no routine
// has it, also when another session makes one meanwhile), and every role name of a role's text
// must still lead to the role it led to when the window wrote the text. The catalog is the
// judge, by OID.
#include "controls/kdmemo.h"
#include "editors/editor_route_fixture.h"
#include "support/session_wait.h"

#include <QPointer>
#include <gtest/gtest.h>

using editorroute::Joined;

namespace {

class RoutineSignatureCompileTest : public editorroute::EditorRouteTest
{
protected:
    // The function editor on f1(integer), its argument list typed to (x text) and its body to
    // SELECT length(x).
    QPointer<TObjectEditor> OpenTyped()
    {
        exec(QStringLiteral("CREATE FUNCTION %1.f1(x integer) RETURNS int LANGUAGE sql AS 'SELECT 1'").arg(schema()));
        ShowFreshList();
        QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(52, QStringLiteral("f1"));
        if (!w)
            return w;
        TkdMemo *memo = w->txtSource;
        memo->setFocus();
        EXPECT_TRUE(memo->findFirst(QStringLiteral("x integer"), false, true, false, false, true, 0, 0)) << memo->text().toStdString();
        QTest::keyClicks(memo, QStringLiteral("x text"));
        EXPECT_TRUE(memo->findFirst(QStringLiteral("SELECT 1"), false, true, false, false, true, 0, 0)) << memo->text().toStdString();
        QTest::keyClicks(memo, QStringLiteral("SELECT length(x)"));
        Flush();
        return w;
    }
    QString Body(const QString &Args) { return scalar(QStringLiteral("SELECT prosrc FROM pg_proc WHERE oid = to_regprocedure('%1.f1(%2)')").arg(schema(), Args)); }
    QString Oid(const QString &Args) { return scalar(QStringLiteral("SELECT to_regprocedure('%1.f1(%2)')::oid").arg(schema(), Args)); }
};

} // namespace

// Another session has made f1(text), committed before 作成: the text names that routine, not
// the window's: nothing is sent and the warning names both; neither body changes. Before, the
// CREATE OR REPLACE replaced the other session's f1(text) and said "コンパイルは正常に終了しました。".
TEST_F(RoutineSignatureCompileTest, ATextNamingAnotherOverloadIsNotSent)
{
    QPointer<TObjectEditor> w = OpenTyped();
    ASSERT_FALSE(w.isNull());
    exec(QStringLiteral("CREATE FUNCTION %1.f1(y text) RETURNS int LANGUAGE sql AS 'SELECT 99'").arg(schema()));
    const QString mine = Oid(QStringLiteral("integer"));
    ClearBoxes();
    ClickTool(w, w->actCompile);
    const QString told = Joined(Boxes);
    EXPECT_TRUE(told.contains(QStringLiteral("「%1.f1(pg_catalog.text)」は別のオブジェクトです。").arg(schema()))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("このオブジェクトは「%1.f1(integer)」で").arg(schema()))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("正常に終了"))) << told.toStdString();
    EXPECT_EQ(Body(QStringLiteral("text")), QStringLiteral("SELECT 99"));
    EXPECT_EQ(Body(QStringLiteral("integer")), QStringLiteral("SELECT 1"));
    EXPECT_EQ(Oid(QStringLiteral("integer")), mine);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->txtSource->text().contains(QStringLiteral("x text"))) << "the typed text stays";
    CloseWindow(w);
}

// No routine has the new argument list: it is made (with CREATE) beside the window's routine,
// which stays, and the window shows the routine it made. With another session making f1(text)
// in a transaction open across 作成, the CREATE waits for it and the server refuses it once it
// commits: the other session's body stays and no success is said.
TEST_F(RoutineSignatureCompileTest, ANewArgumentListIsMadeOnlyWhereNoneStands)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "another session makes it meanwhile" : "none made");
        QPointer<TObjectEditor> w = OpenTyped();
        ASSERT_FALSE(w.isNull());
        std::unique_ptr<testdb::HeldLock> other;
        bool committed = false;
        if (held) {
            other = std::make_unique<testdb::HeldLock>(
                QStringLiteral("CREATE FUNCTION %1.f1(y text) RETURNS int LANGUAGE sql AS 'SELECT 99'").arg(schema()));
            testdb::WhenSessionWaits(w, Conn->dbsMain()->backendPid(), QStringLiteral("Lock"), [&] {
                testdb::exec(other->conn(), QStringLiteral("COMMIT"));
                committed = true;
            });
        }
        ClearBoxes();
        ClickTool(w, w->actCompile);
        const QString told = Joined(Boxes);
        EXPECT_EQ(Body(QStringLiteral("integer")), QStringLiteral("SELECT 1"));
        if (held) {
            EXPECT_TRUE(committed) << told.toStdString();
            EXPECT_EQ(Body(QStringLiteral("text")), QStringLiteral("SELECT 99"));
            EXPECT_FALSE(told.contains(QStringLiteral("正常に終了"))) << told.toStdString();
            // The server's refusal: the signature stands by the time the CREATE could be stored.
            EXPECT_TRUE(told.contains(QStringLiteral("already exists")) || told.contains(QStringLiteral("pg_proc_proname_args_nsp_index")))
                << told.toStdString();
        } else {
            EXPECT_EQ(Body(QStringLiteral("text")), QStringLiteral("SELECT length(x)")) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("正常に終了"))) << told.toStdString();
            ASSERT_FALSE(w.isNull());
            EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("pg_catalog.text"))) << w->windowTitle().toStdString();
            EXPECT_EQ(w->FollowedObject().value_or(TkdCatalogObject()).Oid, Oid(QStringLiteral("text")).toUInt());
        }
        if (other)
            other->Release();
        CloseWindow(w);
        exec(QStringLiteral("DROP FUNCTION IF EXISTS %1.f1(integer); DROP FUNCTION IF EXISTS %1.f1(text)").arg(schema()));
    }
}

namespace {

class RoleNamesCompileTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        Role = testdb::uniqueName(QStringLiteral("rn_role"));
        Group = testdb::uniqueName(QStringLiteral("rn_grp"));
        exec(QStringLiteral("CREATE ROLE %1 NOLOGIN; CREATE ROLE %2 NOLOGIN; GRANT %1 TO %2; COMMENT ON ROLE %2 IS 'mine'")
                 .arg(Group, Role));
    }
    void TearDown() override
    {
        exec(QStringLiteral("DROP ROLE IF EXISTS %1; DROP ROLE IF EXISTS %1r; DROP ROLE IF EXISTS %2").arg(Role, Group));
        EditorRouteTest::TearDown();
    }
    // Whether the role of that OID is a member of the group.
    QString MemberOfGroup(const QString &Oid)
    {
        return scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_auth_members WHERE roleid = '%1'::regrole AND member = %2)")
                          .arg(Group, Oid));
    }
    QString Role, Group;
};

} // namespace

// The role editor's source page, typed; another session renames the role and makes another
// under its old name. The first 作成 says so; the CREATE and COMMENT lines corrected to the name
// of now, 作成 again: the text's GRANT of the group still names the old name, which leads to the
// other session's role now: nothing is sent and the warning names it. The newcomer never becomes
// a member, by OID. Before, GRANT "grp" TO "role" made it one.
TEST_F(RoleNamesCompileTest, EveryRoleNameOfTheTextLeadsToTheRoleItLedToWhenWritten)
{
    QApplication::setActiveWindow(Main);
    ShowThroughTaskBar(Conn);
    QPointer<TObjectEditor> w = qobject_cast<TObjectEditor *>(Conn->OpenObject(68, QString(), Role));
    Flush();
    ASSERT_FALSE(w.isNull());
    ShowPage(w, w->tabSource);
    TkdMemo *memo = w->txtSource;
    ASSERT_TRUE(memo->text().contains(QStringLiteral("GRANT %1 TO %2").arg(Group, Role))) << memo->text().toStdString();
    // A change typed: the comment.
    memo->setFocus();
    ASSERT_TRUE(memo->findFirst(QStringLiteral("'mine'"), false, true, false, false, true, 0, 0));
    QTest::keyClicks(memo, QStringLiteral("'typed'"));
    Flush();
    const QString mine = scalar(QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '%1'").arg(Role));
    exec(QStringLiteral("ALTER ROLE %1 RENAME TO %1r; CREATE ROLE %1 NOLOGIN").arg(Role));
    const QString newcomer = scalar(QStringLiteral("SELECT oid FROM pg_roles WHERE rolname = '%1'").arg(Role));

    ClearBoxes();
    ClickTold(w);
    EXPECT_TRUE(Joined(Boxes).contains(QStringLiteral("に変更されています"))) << Joined(Boxes).toStdString();
    // The user corrects the lines the window's warning names: CREATE and COMMENT.
    for (const QString &line : {QStringLiteral("CREATE ROLE %1"), QStringLiteral("COMMENT ON ROLE %1")}) {
        memo->setFocus();
        ASSERT_TRUE(memo->findFirst(line.arg(Role), false, true, false, false, true, 0, 0)) << memo->text().toStdString();
        QTest::keyClicks(memo, line.arg(Role + QStringLiteral("r")));
    }
    Flush();
    ClearBoxes();
    const QStringList logs = ClickTold(w);
    const QString told = Joined(Boxes + logs);
    EXPECT_TRUE(told.contains(QStringLiteral("ソースのロール「%1」は、このソースを表示したときのロールではありません。").arg(Role)))
        << told.toStdString();
    EXPECT_EQ(MemberOfGroup(newcomer), QStringLiteral("f")) << told.toStdString();
    EXPECT_EQ(MemberOfGroup(mine), QStringLiteral("t")) << told.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT rolname FROM pg_roles WHERE oid = %1").arg(mine)), Role + QStringLiteral("r"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT coalesce(shobj_description(%1, 'pg_authid'), '')").arg(mine)), QStringLiteral("mine"));
    CloseWindow(w);
}

// A table of the login schema named like a pg_catalog type ("line") and a function on each: the
// editor of h(<schema>.line), opened from its row, writes its signature so that the server reads
// exactly its own type: 削除 drops it and h(pg_catalog.line) stays. Before, the editor wrote
// DROP FUNCTION "s"."h"("line"), which dropped the other function and said
// "オブジェクトが削除されました。".
TEST_F(RoutineSignatureCompileTest, TheEditorOfAFunctionOnALoginSchemaTypeDropsThatFunction)
{
    exec(QStringLiteral("CREATE TABLE %1.line (a int); CREATE FUNCTION %1.h(%1.line) RETURNS int LANGUAGE sql AS 'SELECT 1';"
                        "CREATE FUNCTION %1.h(pg_catalog.line) RETURNS int LANGUAGE sql AS 'SELECT 2'")
             .arg(schema()));
    const QString mine = scalar(QStringLiteral("SELECT to_regprocedure('%1.h(%1.line)')::oid").arg(schema()));
    const QString other = scalar(QStringLiteral("SELECT to_regprocedure('%1.h(pg_catalog.line)')::oid").arg(schema()));
    ShowFreshList();
    QApplication::setActiveWindow(Main);
    ShowThroughTaskBar(Conn);
    ASSERT_TRUE(ClickTreeNode(52));
    ASSERT_TRUE(WaitFor([&] { return Listed(QStringLiteral("h")); }, 20000));
    int row = -1;
    for (int r = 0; r < Conn->lstObject->Model()->rowCount(); ++r)
        if (Conn->lstObject->Model()->Row(r).Oid == mine.toUInt())
            row = r;
    ASSERT_GE(row, 0);
    const QModelIndex i = Conn->lstObject->model()->index(row, 0);
    Conn->lstObject->scrollTo(i);
    QTest::mouseClick(Conn->lstObject->viewport(), Qt::LeftButton, {}, Conn->lstObject->visualRect(i).center());
    Flush();
    QTest::keyClick(Conn->lstObject, Qt::Key_Return);
    Flush();
    QPointer<TObjectEditor> w = qobject_cast<TObjectEditor *>(ActiveWindow());
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->FollowedObject().value_or(TkdCatalogObject()).Oid, mine.toUInt());
    ClearBoxes();
    Answers = {IDYES};
    ClickTool(w, w->actDelete);
    EXPECT_EQ(Boxes.value(Boxes.size() - 1), QStringLiteral("オブジェクトが削除されました。")) << Joined(Boxes).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE oid = %1").arg(mine)), QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE oid = %1").arg(other)), QStringLiteral("1"));
}

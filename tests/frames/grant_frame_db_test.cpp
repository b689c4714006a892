// The privilege frame in an editor window against the sandbox server: grantee lists, the
// tri-state check list, and the generated statements run and read back.
#include "controls/kdchklst.h"
#include "controls/kdcomctrls.h"
#include "core/kdsub_text.h"
#include "frames/grant_frame.h"
#include "frames_fixture.h"
#include "support/testdb.h"

#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Finds a row by the exact text it shows, not by the raw role name. A role whose name needs
// quoting is found only with its quotes; a missing one gives null.
QTreeWidgetItem *ItemOf(TfraGrant *f, const QString &name)
{
    for (int i = 0; i < f->lstGrant->topLevelItemCount(); ++i)
        if (f->lstGrant->topLevelItem(i)->text(0) == name)
            return f->lstGrant->topLevelItem(i);
    return nullptr;
}

// Returns a grantee's privilege cells without the name column, so an index here is also the row in
// the check list: for a table, 3 is SELECT and 6 is UPDATE. A missing grantee gives one marker
// text, which shows up plainly in a failed list comparison.
QStringList CellsOf(TfraGrant *f, const QString &name)
{
    QTreeWidgetItem *item = ItemOf(f, name);
    if (!item)
        return {QStringLiteral("<no row>")};
    QStringList cells;
    for (int i = 1; i < f->lstGrant->columnCount(); ++i)
        cells << item->text(i);
    return cells;
}

// Replaces the selection with the named rows. A name without a row is skipped silently, so a
// misspelt one leaves fewer rows selected rather than failing here.
void Select(TfraGrant *f, const QStringList &names)
{
    f->lstGrant->clearSelection();
    for (const QString &n : names)
        if (QTreeWidgetItem *item = ItemOf(f, n))
            item->setSelected(true);
}

class GrantFrameTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        // The base class prepares the schema first; the options are then reset so that one test's
        // settings don't reach the next.
        testdb::SchemaTest::SetUp();
        ResetFrameOptions();
    }
};

} // namespace

TEST_F(GrantFrameTest, SampleTableShowsGrantsMadeByAnotherGrantor)
{
    FakeConnForm conn(testdb::params().sampleDatabase);
    FrameHostForm<TfraGrant> host(&conn, 45);
    TfraGrant *f = host.Frame;
    f->ShowData(QStringLiteral("sales"), QStringLiteral("customers"));
    QStringList heads;
    for (int i = 0; i < f->lstGrant->columnCount(); ++i)
        heads << f->lstGrant->headerItem()->text(i);
    // The name column comes first, so SELECT is column 4 here but index 3 in CellsOf.
    EXPECT_EQ(heads, QStringList({"ユーザー名", "DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE", "UPDATE"}));
    // sample_manager holds SELECT and UPDATE with grant option; sample_clerk got SELECT from
    // sample_manager, not from the owner.
    EXPECT_EQ(CellsOf(f, "sample_manager").at(3), "G");
    EXPECT_EQ(CellsOf(f, "sample_manager").at(6), "G");
    EXPECT_EQ(CellsOf(f, "sample_clerk").at(3), "*");
    EXPECT_EQ(f->chkGrant->count(), 7);
    // No row is selected yet, so there is nobody to whom a tick could apply.
    EXPECT_FALSE(f->chkGrant->isEnabled());
}

TEST_F(GrantFrameTest, DefaultPrivilegesAndShowModes)
{
    exec(QStringLiteral("CREATE TABLE %1.t (a int)").arg(schema()));
    exec(QStringLiteral("CREATE FUNCTION %1.f(a int4, b text) RETURNS int LANGUAGE sql AS 'SELECT 1'").arg(schema()));
    FakeConnForm conn;
    const QString me = conn.ConnectionParam(QStringLiteral("User_Name"));
    {
        FrameHostForm<TfraGrant> host(&conn, 45);
        host.Frame->ShowData(schema(), QStringLiteral("t"));
        ASSERT_EQ(host.Frame->lstGrant->topLevelItemCount(), 1);
        EXPECT_EQ(host.Frame->lstGrant->topLevelItem(0)->text(0), me);
        // A new table has no stored privilege list, so the server's default applies: the owner
        // holds all seven. They read "*", not "G", though the owner may grant them.
        EXPECT_EQ(CellsOf(host.Frame, me), QStringList(7, QStringLiteral("*")));
        // Every grantee in show mode 1, the owner's row among them.
        host.Frame->rdoShowAll->setChecked(true);
        // Setting the button from code is followed by an explicit load, because the host only
        // counts reloads and does not read the data again.
        host.Frame->ShowData(schema(), QStringLiteral("t"));
        EXPECT_GT(host.Frame->lstGrant->topLevelItemCount(), 3);
        EXPECT_TRUE(ItemOf(host.Frame, "public"));
        EXPECT_TRUE(ItemOf(host.Frame, "sample_sales")); // a group role
        // The number stored with the row tells the grantee kinds apart: 3 for a login role, 2 for
        // PUBLIC and 68 for a group role.
        EXPECT_EQ(ItemOf(host.Frame, me)->data(0, Qt::UserRole).toInt(), 3);
        EXPECT_EQ(ItemOf(host.Frame, "public")->data(0, Qt::UserRole).toInt(), 2);
        EXPECT_EQ(ItemOf(host.Frame, "sample_sales")->data(0, Qt::UserRole).toInt(), 68);
    }
    {
        FrameHostForm<TfraGrant> host(&conn, 52);
        // A function name alone may be overloaded, so the OID is looked up by the full signature.
        const QString oid = scalar(QStringLiteral("SELECT '%1.f(int4,text)'::regprocedure::oid").arg(schema()));
        host.Frame->ShowData(schema(), QStringLiteral("f"), oid.toLongLong(), QStringLiteral("integer, text"));
        // PostgreSQL grants EXECUTE on a new function to PUBLIC by default, so there is a second
        // row beside the owner's although nothing was granted.
        ASSERT_EQ(host.Frame->lstGrant->topLevelItemCount(), 2);
        EXPECT_EQ(CellsOf(host.Frame, me), QStringList({"*"}));
        EXPECT_EQ(CellsOf(host.Frame, "public"), QStringList({"*"}));
        // Revoking from PUBLIC names the function with its argument list.
        Select(host.Frame, {"public"});
        host.Frame->chkGrant->SetStateL(0, Qt::Unchecked);
        // Setting a state from code only changes the box; this call carries the boxes over to the
        // cells of the selected rows, which GetSource then turns into statements.
        host.Frame->chkGrantClick();
        QStringList s;
        host.Frame->GetSource(s);
        // The statement and its semicolon are separate lines. The expected text uses the same
        // quoting helpers as other code, so this checks the verb, the order and the argument list
        // rather than the quoting rules.
        EXPECT_EQ(s, QStringList({QStringLiteral("REVOKE EXECUTE ON ") +
                                      GrantObjectText(52, schema(), QStringLiteral("f"), QStringLiteral("integer, text"), false) +
                                      QStringLiteral(" FROM ") + QuoteIdentifier(QStringLiteral("public")),
                                  ";"}));
    }
}

TEST_F(GrantFrameTest, ShowModeAsksItsOwnHostToReload)
{
    FakeConnForm conn;
    FrameHostForm<TfraGrant> host(&conn, 45);
    FrameHostForm<TfraGrant> other(&conn, 45);
    // A real click is used because the reload request is what is tested here. The second host on
    // the same connection shows that the request is not sent to every open form.
    QTest::mouseClick(host.Frame->rdoShowAll, Qt::LeftButton);
    EXPECT_EQ(host.Reloads, 1);
    EXPECT_EQ(other.Reloads, 0);
}

TEST_F(GrantFrameTest, CheckListFollowsTheSelectedGrantees)
{
    exec(QStringLiteral("CREATE TABLE %1.t (a int); GRANT SELECT ON %1.t TO sample_clerk; "
                        "GRANT SELECT, UPDATE ON %1.t TO sample_manager WITH GRANT OPTION")
             .arg(schema()));
    FakeConnForm conn;
    FrameHostForm<TfraGrant> host(&conn, 45);
    TfraGrant *f = host.Frame;
    f->rdoShowAll->setChecked(true);
    f->ShowData(schema(), QStringLiteral("t"));
    // Positions in the check list, which follow the alphabetical privilege columns.
    const int sel = 3, upd = 6;

    // The clerk has SELECT and PUBLIC has not, so the left box is grayed. Neither has UPDATE, so
    // that one is clear. The grant option stays available because one of the two can take it.
    Select(f, {"sample_clerk", "public"});
    EXPECT_TRUE(f->chkGrant->isEnabled());
    EXPECT_EQ(f->chkGrant->StateL(sel), Qt::PartiallyChecked);
    EXPECT_EQ(f->chkGrant->StateL(upd), Qt::Unchecked);
    EXPECT_TRUE(f->chkGrant->ItemEnabledR(sel));

    // Both hold SELECT, so the left box is ticked, but only the manager may pass it on, so the
    // right box is grayed. UPDATE belongs to the manager alone, which grays its left box.
    Select(f, {"sample_clerk", "sample_manager"});
    EXPECT_EQ(f->chkGrant->StateL(sel), Qt::Checked);
    EXPECT_EQ(f->chkGrant->StateR(sel), Qt::PartiallyChecked);
    EXPECT_EQ(f->chkGrant->StateL(upd), Qt::PartiallyChecked);

    // PUBLIC alone takes no grant option.
    Select(f, {"public"});
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(f->chkGrant->ItemEnabledR(i));

    // Ticking the grant option for PUBLIC and another grantee: "*" and "G".
    Select(f, {"public", "sample_clerk"});
    // Cleared first, so that the modified flag seen below can only come from the tick.
    host.SetModified(false);
    f->chkGrant->SetStateL(sel, Qt::Checked);
    f->chkGrant->SetStateR(sel, Qt::Checked);
    f->chkGrantClick();
    EXPECT_TRUE(host.Modified());
    EXPECT_EQ(CellsOf(f, "public").at(sel), "*");
    EXPECT_EQ(CellsOf(f, "sample_clerk").at(sel), "G");
    // A grayed box leaves each row's own cell alone.
    Select(f, {"sample_clerk", "sample_manager"});
    // The manager's UPDATE is "G" and the clerk's is empty. Applying the boxes with this one still
    // grayed must not level the two cells.
    EXPECT_EQ(f->chkGrant->StateL(upd), Qt::PartiallyChecked);
    f->chkGrantClick();
    EXPECT_EQ(CellsOf(f, "sample_manager").at(upd), "G");
    EXPECT_EQ(CellsOf(f, "sample_clerk").at(upd), "");
}

TEST_F(GrantFrameTest, PseudoTypeKeepsTheCheckListDisabled)
{
    FakeConnForm conn;
    FrameHostForm<TfraGrant> host(&conn, 55);
    // All grantees are listed so that there is a row to select; a selection would otherwise enable
    // the check list.
    host.Frame->rdoShowAll->setChecked(true);
    // The last argument, "p", is the type kind that PostgreSQL gives pseudo-types, and it is what
    // this case depends on.
    host.Frame->ShowData(QStringLiteral("pg_catalog"), QStringLiteral("anyelement"), -1, QString(), QStringLiteral("p"));
    ASSERT_GT(host.Frame->lstGrant->topLevelItemCount(), 0);
    host.Frame->lstGrant->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(host.Frame->chkGrant->isEnabled());
}

TEST_F(GrantFrameTest, GeneratedStatementsRoundTrip)
{
    struct Case { int type; QString create, name; };
    // The SQL keeps %1 for the schema, which is filled in inside the loop. The long name puts %1
    // back through a two-argument arg() for that reason; its 21 characters take 3 bytes each in
    // UTF-8, which makes 63.
    const QList<Case> cases = {
        {45, QStringLiteral("CREATE TABLE %1.\"Memo \"\"Draft\"\"\" (a int)"), QStringLiteral("Memo \"Draft\"")},
        {45, QStringLiteral("CREATE TABLE %1.\"請求書\" (a int) PARTITION BY RANGE (a)"), QStringLiteral("請求書")},
        {47, QStringLiteral("CREATE VIEW %1.v AS SELECT 1 AS a"), QStringLiteral("v")},
        {58, QStringLiteral("CREATE SEQUENCE %1.\"Seq A\""), QStringLiteral("Seq A")},
        // A name of 63 bytes, the longest the server keeps.
        {45, QStringLiteral("CREATE TABLE %1.\"%2\" (a int)").arg(QStringLiteral("%1"), QString(21, QChar(0x8868))),
         QString(21, QChar(0x8868))},
        {52, QStringLiteral("CREATE PROCEDURE %1.p(a int) LANGUAGE sql AS 'SELECT 1'"), QStringLiteral("p")},
    };
    FakeConnForm conn;
    for (const Case &c : cases) {
        exec(c.create.arg(schema()));
        FrameHostForm<TfraGrant> host(&conn, c.type);
        TfraGrant *f = host.Frame;
        f->rdoShowAll->setChecked(true);
        qint64 oid = -1;
        // Only the procedure is looked up by OID; the other objects are loaded by schema and name
        // with -1.
        if (c.type == 52)
            oid = scalar(QStringLiteral("SELECT '%1.p(int)'::regprocedure::oid").arg(schema())).toLongLong();
        f->ShowData(schema(), c.name, oid, QStringLiteral("integer"));
        // The count depends on the object type, for example seven for a table but one for a
        // procedure, so the loop asks the frame.
        const int n = int(f->Privileges().size());
        // Every privilege with grant option to one grantee, the first without to another,
        // and the first to PUBLIC.
        Select(f, {"sample_manager"});
        for (int i = 0; i < n; ++i) {
            f->chkGrant->SetStateL(i, Qt::Checked);
            f->chkGrant->SetStateR(i, Qt::Checked);
        }
        f->chkGrantClick();
        Select(f, {"sample_clerk", "public"});
        f->chkGrant->SetStateL(0, Qt::Checked);
        f->chkGrant->SetStateR(0, Qt::Unchecked);
        f->chkGrantClick();
        // The cells are remembered before anything runs, as the state the server must report after
        // the reload.
        const QStringList ticked = CellsOf(f, "sample_manager") + CellsOf(f, "sample_clerk") + CellsOf(f, "public");
        QStringList s;
        f->GetSource(s);
        ASSERT_FALSE(s.isEmpty());
        // PostgreSQL does not accept a procedure under GRANT ON FUNCTION, so the keyword has to
        // follow the routine's kind.
        if (c.type == 52) {
            EXPECT_TRUE(s.first().contains(QStringLiteral(" ON PROCEDURE "))) << s.first().toStdString();
        }
        // The separators are lines of their own and are not sent; each statement runs by itself.
        for (const QString &line : s)
            if (line != u";")
                conn.ExecuteSQL(line);
        // Reading again replaces the edited cells with what the server stored and makes that the
        // new starting point for GetSource.
        f->ShowData(schema(), c.name, oid, QStringLiteral("integer"));
        EXPECT_EQ(CellsOf(f, "sample_manager") + CellsOf(f, "sample_clerk") + CellsOf(f, "public"), ticked)
            << c.name.toStdString();
        // Nothing left to do after the reload.
        QStringList again;
        // With cells and server in agreement no statement may come out; one left here would be
        // repeated on every save.
        f->GetSource(again);
        EXPECT_TRUE(again.isEmpty()) << again.join(QLatin1Char('\n')).toStdString();
    }
}

// Roles whose names differ only by a trailing blank or by case read differently in the grantee
// rows (as SQL writes them), and the row the user clicks by what it shows is the role the
// privilege goes to: the server holds it for that role and for neither twin.
TEST_F(GrantFrameTest, TwinRolesByABlankOrCaseReadApartAndTheRowClickedIsGranted)
{
    const QString plain = testdb::uniqueName("gf");
    const QString blank = plain + " ";
    // Only the first letter changes, so "gf..." becomes "Gf...", a different role to the server.
    const QString upper = plain.left(1).toUpper() + plain.mid(1);
    // Roles belong to the whole server and do not go away with the test schema. The destructor
    // drops them even when an ASSERT leaves the test early, and since this object is declared
    // before the form's connection, that connection is closed by then.
    struct Roles {
        QStringList Names;
        PGconn *Conn;
        ~Roles()
        {
            for (const QString &r : Names) {
                // A role that still holds privileges cannot be dropped, so DROP OWNED runs first.
                // It has no IF EXISTS form, hence the DO block that checks pg_roles. The command
                // is quoted as a literal because EXECUTE takes it as a string.
                const QString q = QuoteIdentifier(r, true);
                testdb::exec(Conn, QStringLiteral("DO $$BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = %1) THEN EXECUTE %2; END IF; END$$")
                               .arg(QuoteLiteral(r), QuoteLiteral("DROP OWNED BY " + q)));
                testdb::exec(Conn, "DROP ROLE IF EXISTS " + q);
            }
        }
    } roles{{}, conn()};
    for (const QString &r : {plain, blank, upper}) {
        exec("CREATE ROLE " + QuoteIdentifier(r, true));
        // A name is noted only after its role was created, so cleanup covers just the roles this
        // test made.
        roles.Names << r;
    }
    exec(QStringLiteral("CREATE TABLE %1.gt (a int)").arg(schema()));
    FakeConnForm conn;
    FrameHostForm<TfraGrant> host(&conn, 45);
    TfraGrant *f = host.Frame;
    f->rdoShowAll->setChecked(true);
    f->ShowData(schema(), QStringLiteral("gt"));
    // The mouse clicks below need real item positions, so the window is shown and its events are
    // handled first.
    host.show();
    QCoreApplication::processEvents();
    QStringList lines;
    // The first letter is left out of the search because it differs in the upper-case twin.
    for (int i = 0; i < f->lstGrant->topLevelItemCount(); ++i)
        if (f->lstGrant->topLevelItem(i)->text(0).contains(plain.mid(1)))
            lines << f->lstGrant->topLevelItem(i)->text(0);
    lines.sort();
    QStringList expected{"\"" + blank + "\"", "\"" + upper + "\"", plain};
    // Both lists are sorted, since the order of the rows is not what is checked.
    expected.sort();
    EXPECT_EQ(lines, expected);

    // The row that reads "gf… " with its blank, clicked, and SELECT ticked with the mouse.
    QTreeWidgetItem *row = ItemOf(f, "\"" + blank + "\"");
    ASSERT_NE(row, nullptr);
    // A row outside the visible area would not receive the click.
    f->lstGrant->scrollToItem(row);
    QTest::mouseClick(f->lstGrant->viewport(), Qt::LeftButton, {}, f->lstGrant->visualItemRect(row).center());
    QCoreApplication::processEvents();
    // Exactly this row must be selected; a twin selected with it would receive the privilege too.
    ASSERT_EQ(f->lstGrant->selectedItems(), QList<QTreeWidgetItem *>{row});
    const int sel = 3;
    const QRect box = f->chkGrant->visualItemRect(f->chkGrant->item(sel));
    // Half a check width from the left edge is the middle of the first box, the plain privilege,
    // and not the grant option or the text.
    QTest::mouseClick(f->chkGrant->viewport(), Qt::LeftButton, {},
                      QPoint(box.left() + f->chkGrant->CheckWidth() / 2, box.center().y()));
    QCoreApplication::processEvents();
    QStringList s;
    f->GetSource(s);
    ASSERT_FALSE(s.isEmpty());
    for (const QString &line : s)
        if (line != u";")
            conn.ExecuteSQL(line);
    // The server is asked about each role directly, with the name as a quoted literal so that its
    // trailing blank survives. The answer is "t" or "f".
    auto held = [&](const QString &role) {
        return scalar(QStringLiteral("SELECT has_table_privilege(%1::name, '%2.gt', 'SELECT')").arg(QuoteLiteral(role), schema()));
    };
    EXPECT_EQ(held(blank), "t") << s.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(held(plain), "f");
    EXPECT_EQ(held(upper), "f");
}

TEST_F(GrantFrameTest, ClerkLoadsThePageButCannotGrantOthers)
{
    FakeConnForm conn(testdb::params().sampleDatabase, QStringLiteral("sample_clerk"), QStringLiteral("sample_clerk"));
    FrameHostForm<TfraGrant> host(&conn, 45);
    host.Frame->rdoShowAll->setChecked(true);
    host.Frame->ShowData(QStringLiteral("sales"), QStringLiteral("customers"));
    EXPECT_EQ(CellsOf(host.Frame, "sample_clerk").at(3), "*");

    // A table the clerk holds nothing on: the GRANT fails and nothing changes.
    auto admin = testdb::connect(testdb::params().sampleDatabase);
    // A comma list in has_table_privilege is true if one of them is held, so NOT leaves tables on
    // which the clerk has none. This matters: PostgreSQL raises an error for a grantor without any
    // privilege, but only warns one who lacks just the grant option. The pattern keeps to table
    // names that need no quotes, and the order makes the choice repeatable.
    const QString table = testdb::scalar(admin.get(),
        QStringLiteral("SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relkind = 'r' AND n.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast') "
                       "AND NOT has_table_privilege('sample_clerk', c.oid, 'SELECT,INSERT,UPDATE,DELETE,TRUNCATE,REFERENCES,TRIGGER') "
                       "AND c.relname !~ '[^a-z_0-9]' ORDER BY 1 LIMIT 1"));
    // Without such a table the rest would prove nothing, so the test stops here.
    ASSERT_FALSE(table.isEmpty());
    const QString nsp = table.section(u'.', 0, 0), rel = table.section(u'.', 1);
    host.Frame->ShowData(nsp, rel);
    Select(host.Frame, {"public"});
    host.Frame->chkGrant->SetStateL(3, Qt::Checked);
    host.Frame->chkGrantClick();
    QStringList s;
    host.Frame->GetSource(s);
    ASSERT_EQ(s, QStringList({QStringLiteral("GRANT SELECT ON ") + GrantObjectText(45, nsp, rel, QString(), false) +
                                  QStringLiteral(" TO ") + QuoteIdentifier(QStringLiteral("public")),
                              ";"}));
    // The failed statement aborts the transaction, and the rollback makes the connection usable
    // again.
    conn.FDb.startTransaction();
    EXPECT_ANY_THROW(conn.ExecuteSQL(s.first()));
    conn.FDb.rollback();
    // Checked over the administrator's connection, independently of what the clerk's own session
    // sees.
    EXPECT_EQ(testdb::scalar(admin.get(), QStringLiteral("SELECT has_table_privilege('public', '%1', 'SELECT')").arg(table)), "f");
}

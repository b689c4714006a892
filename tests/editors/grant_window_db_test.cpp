// The privilege window on the sandbox server, opened by the connection window's "権限(&G)"
// with the windows RegisterProgramWindows registers, driven with the mouse and keys: the
// grantee list, the line states over several objects (NULL lists, some-of-all lines,
// public), applying changed lines and revoking rows as one transaction (a refused
// statement, a warning instead of an error and Esc change nothing), retargeting when the
// window becomes active again, every kind that takes part, and names that need quotes.
// What the server holds afterwards is read back with aclexplode.
#include "browser/objcommands_fixture.h"
#include "controls/kdchklst.h"
#include "core/kdsub_text.h"
#include "editors/grant_window.h"
#include "editors/role_editor.h"
#include "main/program_windows.h"
#include "platform/db/dbconnection.h"
#include "support/testdb.h"

#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

namespace {

using namespace objcmds;

QString States(TkdCheckListBox *c)
{
    // One pair per line: + checked, ~ partly, . unchecked; upper case when the box is disabled.
    auto ch = [](Qt::CheckState s, bool on) {
        const char x = s == Qt::Checked ? '+' : s == Qt::PartiallyChecked ? '~' : '.';
        return on ? QChar(x) : QChar(x == '+' ? 'X' : x == '~' ? 'S' : '_');
    };
    QString out;
    for (int i = 0; i < c->count(); ++i)
        out += QString(ch(c->StateL(i), c->ItemEnabledL(i))) + ch(c->StateR(i), c->ItemEnabledR(i)) + u' ';
    return out.trimmed();
}

class GrantWindowTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        Answer = Yes;
        FShowLevel1 = std::exchange(TkdOption::Global().ShowLevel1, true);
        U1 = testdb::uniqueName("gu");
        U2 = testdb::uniqueName("gv");
        G = testdb::uniqueName("gg");
        Roles << U1 << U2 << G;
        exec("CREATE ROLE " + U1 + " LOGIN");
        exec("CREATE ROLE " + U2 + " LOGIN");
        exec("CREATE ROLE " + G);
        S = QuoteIdentifier(schema(), true);
        QS = QuoteIdentifier(schema());
        exec("GRANT USAGE ON SCHEMA " + S + " TO " + U1 + ", " + U2);
        for (const QString &d : {
                 "CREATE TABLE %S.t (a int)", "CREATE TABLE %S.t2 (a int)", "CREATE INDEX t_a ON %S.t (a)",
                 "CREATE FUNCTION %S.f(x int) RETURNS int LANGUAGE sql AS 'SELECT x'",
                 "CREATE PROCEDURE %S.pr() LANGUAGE sql AS 'SELECT 1'",
                 "CREATE SEQUENCE %S.q", "CREATE TYPE %S.ty AS ENUM ('a', 'b')",
                 "CREATE TABLE %S.pt (a int) PARTITION BY RANGE (a)",
             })
            exec(QString(d).replace("%S", S));
    }
    void TearDown() override
    {
        TkdOption::Global().ShowLevel1 = FShowLevel1;
        // The roles' privileges go with DROP OWNED (in this database), then the roles.
        for (const QString &r : Roles) {
            exec("DO $$BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = " + QuoteLiteral(r)
                 + ") THEN EXECUTE 'DROP OWNED BY " + QString(QuoteIdentifier(r, true)).replace("'", "''") + "'; END IF; END$$");
            exec("DROP ROLE IF EXISTS " + QuoteIdentifier(r, true));
        }
        ObjectCommandsTest::TearDown();
    }
    TfrmGrant *OpenGrant(TfrmObject *f) { return OpenByCommand<TfrmGrant>(f, "actGrant"); }
    // Selects with the mouse the grantee whose line reads `name`.
    static void ClickGrantee(TfrmGrant *g, const QString &name)
    {
        const QList<QTreeWidgetItem *> found = g->lstUser->findItems(name, Qt::MatchExactly, 0);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        g->lstUser->scrollToItem(found.first());
        const QRect r = g->lstUser->visualItemRect(found.first());
        QTest::mouseClick(g->lstUser->viewport(), Qt::LeftButton, {}, r.center());
        Flush();
    }
    // Clicks a line's left (privilege) or right (grant option) box.
    static void ClickBox(TfrmGrant *g, int line, bool right)
    {
        const QRect r = g->chkGrant->visualItemRect(g->chkGrant->item(line));
        const int cw = g->chkGrant->CheckWidth();
        QTest::mouseClick(g->chkGrant->viewport(), Qt::LeftButton, {}, QPoint(r.left() + cw / 2 + (right ? cw : 0), r.center().y()));
        Flush();
    }
    // The rows of the lower list: grantee|privilege|GRANT|object|args (and |grantor with 6
    // columns).
    static QStringList Rows(TfrmGrant *g, int columns = 5)
    {
        QStringList rows;
        for (int i = 0; i < g->lstGrant->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = g->lstGrant->topLevelItem(i);
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << it->text(c);
            rows << cells.join('|');
        }
        return rows;
    }
    // Selects the one row of the lower list that reads `row` (with its grantor).
    static void SelectRow(TfrmGrant *g, const QString &row)
    {
        g->lstGrant->clearSelection();
        const QStringList rows = Rows(g, 6);
        const int at = int(rows.indexOf(row));
        ASSERT_GE(at, 0) << row.toStdString() << "\n" << rows.join('\n').toStdString();
        g->lstGrant->topLevelItem(at)->setSelected(true);
        g->lstGrant->setFocus();
    }
    // What a role holds on an object by the server's own reading: "SELECT*" with grant option.
    QString Held(const QString &regclassOrProc, const QString &role, const char *catalog = "pg_class", const char *acl = "relacl")
    {
        const QString grantee = role == "public" ? QStringLiteral("0") : QStringLiteral("(SELECT oid FROM pg_roles WHERE rolname = %1)").arg(QuoteLiteral(role));
        return scalar(QStringLiteral("SELECT coalesce(string_agg(x.privilege_type || CASE WHEN x.is_grantable THEN '*' ELSE '' END, ',' "
                                     "ORDER BY x.privilege_type), '') FROM %1 c, aclexplode(coalesce(c.%2, acldefault(%3, c.%4))) x "
                                     "WHERE c.oid = %5 AND x.grantee = %6")
                          .arg(QLatin1String(catalog), QLatin1String(acl),
                               QLatin1String(QByteArray(catalog) == "pg_proc" ? "'f'::\"char\"" : QByteArray(catalog) == "pg_type" ? "'T'::\"char\"" : "(CASE WHEN c.relkind = 'S' THEN 's' ELSE 'r' END)::\"char\""),
                               QLatin1String(QByteArray(catalog) == "pg_proc" ? "proowner" : QByteArray(catalog) == "pg_type" ? "typowner" : "relowner"),
                               regclassOrProc, grantee));
    }
    QString HeldOn(const QString &table, const QString &role)
    {
        return Held(QuoteLiteral(S + "." + QuoteIdentifier(table, true)) + "::regclass", role);
    }
    void Apply(TfrmGrant *g)
    {
        QTest::mouseClick(g->tolCmd->widgetForAction(g->actExec), Qt::LeftButton);
        Flush();
    }
    QStringList Observe(TfrmObject *f, const std::function<void()> &Run)
    {
        QStringList sent;
        f->dbsMain()->setStatementObserver([&sent](const QString &sql) { sent << sql; });
        Run();
        f->dbsMain()->setStatementObserver({});
        return sent;
    }
    static QStringList Dcl(const QStringList &sent)
    {
        QStringList out;
        for (const QString &s : sent)
            if (s.startsWith("GRANT") || s.startsWith("REVOKE"))
                out << s;
        return out;
    }

    void ExecAs(const QString &role, const QString &sql)
    {
        exec("SET ROLE " + role);
        exec(sql);
        exec("RESET ROLE");
    }
    // Questions are answered Yes, messages OK.
    static int Yes(MessageBoxRequest &r)
    {
        const int buttons = r.flags & 0xF;
        return r.kind == MessageBoxRequest::Kind::Message && buttons != MB_YESNO && buttons != MB_YESNOCANCEL ? IDOK : IDYES;
    }

    QString U1, U2, G, S, QS; // S quoted always (fixtures), QS as the program quotes it
    QStringList Roles;
    bool FShowLevel1 = false;
};

TEST_F(GrantWindowTest, OpensOnTheSelectionWithGranteesLinesAndHeldPrivileges)
{
    TfrmObject *f = OpenWith({"t"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->windowTitle(), "権限付与 - " + f->Identity());
    EXPECT_EQ(OpenGrant(f), g) << "one window per connection, fronted";
    EXPECT_EQ(Main->ChildWindows().count(g), 1);

    // grantees: login roles, public, then group roles with their types and images
    const QString me = testdb::params().user;
    auto row = [&](const QString &name) -> QTreeWidgetItem * {
        const auto items = g->lstUser->findItems(name, Qt::MatchExactly, 0);
        return items.isEmpty() ? nullptr : items.first();
    };
    ASSERT_TRUE(row(me) && row(U1) && row("public") && row(G));
    EXPECT_EQ(row(me)->data(0, Qt::UserRole).toInt(), 3);
    EXPECT_EQ(row(U1)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(row(U1)->text(1), "USER");
    EXPECT_EQ(row(G)->text(1), "ROLE");
    EXPECT_EQ(row(G)->data(0, Qt::UserRole).toInt(), 68);
    EXPECT_LT(g->lstUser->indexOfTopLevelItem(row("public")), g->lstUser->indexOfTopLevelItem(row(G)));
    EXPECT_FALSE(g->actExec->isEnabled()) << "no grantee yet";

    // a table with a NULL list: seven default rows of its owner, the owner's lines checked
    EXPECT_EQ(Rows(g).size(), 7);
    EXPECT_TRUE(Rows(g).contains(me + "|SELECT|NO|" + schema() + ".t|"));
    ClickGrantee(g, me);
    EXPECT_EQ(States(g->chkGrant), "+. __ +. +. +. +. +. +. __");
    EXPECT_TRUE(g->actExec->isEnabled());
    EXPECT_FALSE(g->Modified());
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, SomeOfTheSelectedObjectsMakeAGrayedLineAndApplyingGrantsWhereItApplies)
{
    exec("GRANT DELETE ON " + S + ".t TO " + U1);
    TfrmObject *f = OpenWith({"t", "t2", "f"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    // DELETE held on one of three selected objects: grayed; EXECUTE enabled by the function
    EXPECT_EQ(States(g->chkGrant), "~. .. .. .. .. .. .. .. __");
    ClickBox(g, 0, false);
    EXPECT_EQ(g->chkGrant->StateL(0), Qt::Checked);
    EXPECT_TRUE(g->Modified());
    const QStringList sent = Observe(f, [&] { Apply(g); });
    // Only what the change asks: the table that lacked it gets the GRANT; the one that held it
    // and the function (the line does not apply to it) get nothing.
    EXPECT_EQ(Dcl(sent), QStringList({"GRANT DELETE ON TABLE " + QS + ".t2 TO " + U1}));
    EXPECT_EQ(Boxes.mid(Boxes.size() - 2), QStringList({"権限を付与しますか？", "権限を付与しました。"}));
    EXPECT_EQ(HeldOn("t", U1), "DELETE");
    EXPECT_EQ(HeldOn("t2", U1), "DELETE");
    EXPECT_FALSE(g->Modified());
    EXPECT_EQ(States(g->chkGrant), "~. .. .. .. .. .. .. .. __") << "recomputed: two of three";
    // The picture of the main window with the privilege window in front (VANTOR_SHOTS).
    if (const QString shots = qEnvironmentVariable("VANTOR_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        g->parentWidget()->grab().save(shots + "/grant_window_default.png");
        Main->resize(1000, 640);
        qobject_cast<QMdiSubWindow *>(g->parentWidget())->showMaximized();
        Flush();
        Main->grab().save(shots + "/grant_window.png");
    }

    // public and a function with a NULL list: EXECUTE held, no grant option for public
    ClickGrantee(g, "public");
    EXPECT_EQ(States(g->chkGrant), "._ ~_ ._ ._ ._ ._ ._ ._ __");
    // a grantee change by keys shows that grantee's lines too
    g->lstUser->setFocus();
    const int pub = g->lstUser->indexOfTopLevelItem(g->lstUser->findItems("public", Qt::MatchExactly, 0).first());
    g->lstUser->setCurrentItem(g->lstUser->topLevelItem(pub - 1));
    Flush();
    const QString above = g->Grantee();
    ASSERT_NE(above, "public");
    EXPECT_TRUE(g->chkGrant->ItemEnabledR(0)) << above.toStdString();
    f->close();
    Flush();
}

// Two tables chosen; the grantee holds SELECT on the first from two grantors (the owner, and a
// role the owner gave it with grant option) and nothing on the second: the SELECT line shows
// "some of the chosen objects" (grayed), not all. Ticking it grants SELECT on the second table
// alone. Before, the two entries counted as two objects and the line showed a full tick.
TEST_F(GrantWindowTest, APrivilegeFromTwoGrantorsOnOneOfTwoTablesIsHeldOnSomeOfThem)
{
    exec("GRANT SELECT ON " + S + ".t TO " + U1 + " WITH GRANT OPTION");
    ExecAs(U1, "GRANT SELECT ON " + S + ".t TO " + U2);
    exec("GRANT SELECT ON " + S + ".t TO " + U2);
    ASSERT_EQ(HeldOn("t", U2), "SELECT,SELECT") << "two grants, by two grantors";
    TfrmObject *f = OpenWith({"t", "t2"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U2);
    EXPECT_EQ(States(g->chkGrant), ".. __ .. .. ~. .. .. .. __");
    ClickBox(g, 4, false);
    EXPECT_EQ(g->chkGrant->StateL(4), Qt::Checked);
    const QStringList sent = Observe(f, [&] { Apply(g); });
    EXPECT_EQ(Dcl(sent), QStringList({"GRANT SELECT ON TABLE " + QS + ".t2 TO " + U2}));
    EXPECT_EQ(HeldOn("t", U2), "SELECT,SELECT");
    EXPECT_EQ(HeldOn("t2", U2), "SELECT");
    EXPECT_EQ(States(g->chkGrant), ".. __ .. .. +. .. .. .. __") << "recomputed: held on both";
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, ApplyWithoutGranteeOrAnsweredNoSendsNothing)
{
    TfrmObject *f = OpenWith({"t"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    // 実行 waits for a grantee; a line changed without one makes the close ask, and the
    // apply it offers asks for a grantee
    EXPECT_FALSE(g->actExec->isEnabled());
    ClickBox(g, 4, false);
    EXPECT_TRUE(g->Modified());
    const QStringList sent = Observe(f, [&] {
        g->CloseWindow();
        Flush();
    });
    EXPECT_TRUE(Dcl(sent).isEmpty());
    ASSERT_GE(Boxes.size(), 2);
    EXPECT_EQ(Boxes.mid(Boxes.size() - 2), QStringList({"情報が変更されています。コンパイルしますか？", "ユーザーを選択して下さい。"}));
    EXPECT_TRUE(Main->ChildWindows().contains(g)) << "still changed: the window stays";
    ClickGrantee(g, U1);
    ClickBox(g, 4, true); // grant option: the privilege comes with it
    EXPECT_EQ(g->chkGrant->StateL(4), Qt::Checked);
    Answer = [](MessageBoxRequest &) { return IDNO; };
    EXPECT_TRUE(Dcl(Observe(f, [&] { Apply(g); })).isEmpty());
    EXPECT_TRUE(g->Modified()) << "the lines keep their changes";
    Answer = Yes;
    Apply(g);
    EXPECT_EQ(HeldOn("t", U1), "SELECT*");
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, ARefusedStatementTakesBackTheWholeApply)
{
    // U1 holds SELECT with grant option on t and t2 and passed it on for t2: the REVOKE on
    // t2 (the third statement) is refused, so t must keep its grant option too.
    exec("GRANT SELECT ON " + S + ".t, " + S + ".t2 TO " + U1 + " WITH GRANT OPTION");
    ExecAs(U1, "GRANT SELECT ON " + S + ".t2 TO " + U2);
    TfrmObject *f = OpenWith({"t", "t2"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    EXPECT_EQ(States(g->chkGrant).section(' ', 4, 4), "++");
    ClickBox(g, 4, true);
    EXPECT_EQ(States(g->chkGrant).section(' ', 4, 4), "+.");
    const QStringList sent = Dcl(Observe(f, [&] { Apply(g); }));
    // Only the grant option is taken: the privilege itself stays (no REVOKE and GRANT again).
    EXPECT_EQ(sent, QStringList({"REVOKE GRANT OPTION FOR SELECT ON TABLE " + QS + ".t FROM " + U1,
                                 "REVOKE GRANT OPTION FOR SELECT ON TABLE " + QS + ".t2 FROM " + U1}));
    EXPECT_TRUE(Boxes.last().contains("dependent privileges exist")) << Boxes.last().toStdString();
    EXPECT_EQ(HeldOn("t", U1), "SELECT*") << "the first object's statements were rolled back";
    EXPECT_EQ(HeldOn("t2", U2), "SELECT");
    EXPECT_TRUE(g->Modified());
    EXPECT_EQ(States(g->chkGrant).section(' ', 4, 4), "+.") << "the user's change stays for another attempt";
    EXPECT_FALSE(f->dbsMain()->inTransaction());
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, AWarningInsteadOfAnErrorIsAFailureToo)
{
    // Working as U1, who holds SELECT without grant option: the server only warns that no
    // privileges could be granted.
    exec("GRANT SELECT ON " + S + ".t TO " + U1);
    TfrmObject *f = OpenWith({"t"});
    f->ExecuteSQL("SET ROLE " + U1);
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U2);
    ClickBox(g, 4, false);
    Apply(g);
    EXPECT_TRUE(Boxes.last().contains("no privileges")) << Boxes.last().toStdString();
    EXPECT_FALSE(Boxes.contains("権限を付与しました。"));
    f->ExecuteSQL("RESET ROLE");
    EXPECT_EQ(HeldOn("t", U2), "");
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, EscDuringApplyChangesNothing)
{
    TfrmObject *f = OpenWith({"t", "t2"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    ClickBox(g, 2, false);
    int grants = 0;
    f->dbsMain()->setStatementObserver([&](const QString &sql) {
        if (sql.startsWith("GRANT") && ++grants == 1)
            QCoreApplication::postEvent(QApplication::activeWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    Apply(g);
    f->dbsMain()->setStatementObserver({});
    EXPECT_EQ(grants, 1) << "the second object was never reached";
    EXPECT_EQ(Boxes.last(), "中断しました。権限は変更されていません。");
    EXPECT_EQ(HeldOn("t", U1), "") << "the first object's GRANT was rolled back";
    EXPECT_TRUE(g->Modified());
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, RevokingRowsIsOneTransaction)
{
    exec("GRANT SELECT, UPDATE ON " + S + ".t TO " + U1 + " WITH GRANT OPTION");
    exec("GRANT SELECT ON " + S + ".t2 TO " + U1 + " WITH GRANT OPTION");
    ExecAs(U1, "GRANT SELECT ON " + S + ".t2 TO " + U2);
    TfrmObject *f = OpenWith({"t", "t2"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    auto select = [&](const QStringList &wanted) {
        g->lstGrant->clearSelection();
        for (int i = 0; i < g->lstGrant->topLevelItemCount(); ++i)
            if (wanted.contains(Rows(g).at(i)))
                g->lstGrant->topLevelItem(i)->setSelected(true);
        ASSERT_EQ(g->lstGrant->selectedItems().size(), wanted.size());
    };
    const QString tRow = U1 + "|UPDATE|YES|" + schema() + ".t|";
    const QString t2Row = U1 + "|SELECT|YES|" + schema() + ".t2|";
    // the second REVOKE is refused (U2 depends on it): the first is taken back, rows stay
    select({tRow, t2Row});
    g->lstGrant->setFocus();
    QTest::keyClick(g->lstGrant, Qt::Key_Delete);
    Flush();
    EXPECT_TRUE(Boxes.contains("オブジェクト権限を取り消しますか？"));
    EXPECT_TRUE(Boxes.last().contains("dependent privileges exist")) << Boxes.last().toStdString();
    EXPECT_EQ(HeldOn("t", U1), "SELECT*,UPDATE*");
    EXPECT_TRUE(Rows(g).contains(tRow));
    // with CASCADE both go, and what U2 received through U1 with them
    Answer = [](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::CheckMessage)
            r.items[0].Checked = true;
        return Yes(r);
    };
    select({tRow, t2Row});
    g->popRevoke->trigger();
    Flush();
    EXPECT_EQ(Boxes.last(), "権限を取り消しました。");
    EXPECT_EQ(HeldOn("t", U1), "SELECT*");
    EXPECT_EQ(HeldOn("t2", U1), "");
    EXPECT_EQ(HeldOn("t2", U2), "");
    EXPECT_FALSE(Rows(g).contains(tRow));
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, EveryKindThatTakesPartAndThosePassedOver)
{
    TfrmObject *f = OpenWith({"pt", "pr", "q", "ty", "t_a"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    // relation lines by the partitioned table, EXECUTE by the procedure, USAGE by the
    // sequence and the type; the index counts among the five selected
    EXPECT_EQ(States(g->chkGrant), ".. .. .. .. .. .. .. .. ..");
    for (int line = 0; line < 9; ++line)
        ClickBox(g, line, line == 4);
    const QStringList sent = Dcl(Observe(f, [&] { Apply(g); }));
    EXPECT_TRUE(sent.contains("GRANT EXECUTE ON PROCEDURE " + QS + ".pr() TO " + U1)) << sent.join('\n').toStdString();
    EXPECT_FALSE(sent.join('\n').contains("t_a"));
    EXPECT_EQ(HeldOn("pt", U1), "DELETE,INSERT,REFERENCES,SELECT*,TRIGGER,TRUNCATE,UPDATE");
    EXPECT_EQ(HeldOn("q", U1), "SELECT*,UPDATE,USAGE");
    EXPECT_EQ(Held("(SELECT p.oid FROM pg_proc p WHERE p.proname = 'pr' AND p.pronamespace = " + QuoteLiteral(schema()) + "::regnamespace)",
                   U1, "pg_proc", "proacl"),
              "EXECUTE");
    EXPECT_EQ(Held(QuoteLiteral(schema() + ".ty") + "::regtype", U1, "pg_type", "typacl"), "USAGE");
    // counted over five objects, none of the lines covers all of them
    EXPECT_EQ(States(g->chkGrant), "~. ~. ~. ~. ~~ ~. ~. ~. ~.");

    // only an index selected: no access list is read, every line stays disabled
    SelectRows(f, {"t_a"});
    const QStringList reads = Observe(f, [&] { g->Retarget(); });
    EXPECT_TRUE(reads.filter("acl").isEmpty()) << reads.join('\n').toStdString();
    EXPECT_EQ(States(g->chkGrant), "__ __ __ __ __ __ __ __ __");
    EXPECT_EQ(g->lstGrant->topLevelItemCount(), 0);
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, TheWindowFollowsTheSelectionWhenItBecomesActive)
{
    exec("GRANT SELECT ON " + S + ".t2 TO " + U1);
    TfrmObject *f = OpenWith({"t"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    EXPECT_EQ(States(g->chkGrant).section(' ', 4, 4), "..");
    // the user goes to the connection window, selects another table and comes back
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f->parentWidget()));
    Flush();
    SelectRows(f, {"t2"});
    ASSERT_NE(g->TaskButton(), nullptr);
    g->TaskButton()->click();
    Flush();
    ASSERT_EQ(g->Targets().size(), 1);
    EXPECT_EQ(g->Targets().first().Item.Name, "t2");
    EXPECT_EQ(States(g->chkGrant).section(' ', 4, 4), "+.");
    // switching grantees reads nothing
    const QStringList sent = Observe(f, [&] {
        ClickGrantee(g, U2);
        ClickGrantee(g, U1);
    });
    EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, NamesThatNeedQuotesAndADoubleClickOpensTheRoleEditor)
{
    const QString odd = testdb::uniqueName("Gr \"Q\" ユーザー");
    Roles << odd;
    exec("CREATE ROLE " + QuoteIdentifier(odd, true) + " LOGIN");
    exec("CREATE TABLE " + S + ".\"order.Items\" (a int)");
    TfrmObject *f = OpenWith({"order.Items"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, QuoteIdentifier(odd, true)); // its line reads as SQL writes it
    ClickBox(g, 4, false);
    const QStringList sent = Dcl(Observe(f, [&] { Apply(g); }));
    EXPECT_EQ(sent, QStringList{"GRANT SELECT ON TABLE " + QS + ".\"order.Items\" TO " + QuoteIdentifier(odd, true)});
    EXPECT_EQ(HeldOn("order.Items", odd), "SELECT");
    EXPECT_TRUE(Rows(g).contains(QuoteIdentifier(odd, true) + "|SELECT|NO|" + schema() + ".order.Items|"))
        << "the object shown unquoted";

    const auto groups = g->lstUser->findItems(G, Qt::MatchExactly, 0);
    ASSERT_EQ(groups.size(), 1);
    ClickGrantee(g, G);
    QTest::mouseDClick(g->lstUser->viewport(), Qt::LeftButton, {}, g->lstUser->visualItemRect(groups.first()).center());
    Flush();
    QStringList captions;
    bool roleEditor = false;
    for (QWidget *w : Main->ChildWindows()) {
        captions << w->windowTitle();
        if (auto *e = qobject_cast<TfrmRole *>(w))
            roleEditor = roleEditor || e->NameText() == G;
    }
    EXPECT_TRUE(roleEditor) << captions.join(u8"\n").toStdString() << Boxes.join(u8"\n").toStdString();
    f->close();
    Flush();
}

// Roles whose names differ only by a trailing blank or by case read differently in the grantee
// list and the granted list (as SQL writes them), and the line the user clicks by what it shows
// is the role the privilege goes to, the row deleted by what it shows the one revoked: the
// server holds each change for that role and for neither twin.
TEST_F(GrantWindowTest, TwinRolesByABlankOrCaseReadApartAndTheOneClickedIsGranted)
{
    const QString plain = testdb::uniqueName("gl");
    const QString blank = plain + " ";
    const QString upper = plain.left(1).toUpper() + plain.mid(1);
    for (const QString &r : {plain, blank, upper}) {
        Roles << r;
        exec("CREATE ROLE " + QuoteIdentifier(r, true));
    }
    TfrmObject *f = OpenWith({"t"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    QStringList lines;
    for (int i = 0; i < g->lstUser->topLevelItemCount(); ++i)
        if (g->lstUser->topLevelItem(i)->text(0).contains(plain.mid(1)))
            lines << g->lstUser->topLevelItem(i)->text(0);
    lines.sort();
    QStringList expected{"\"" + blank + "\"", "\"" + upper + "\"", plain};
    expected.sort();
    EXPECT_EQ(lines, expected);

    ClickGrantee(g, "\"" + blank + "\"");
    ClickBox(g, 4, false);
    const QStringList sent = Dcl(Observe(f, [&] { Apply(g); }));
    EXPECT_EQ(sent, QStringList{"GRANT SELECT ON TABLE " + QS + ".t TO \"" + blank + "\""});
    EXPECT_EQ(HeldOn("t", blank), "SELECT");
    EXPECT_EQ(HeldOn("t", plain), "");
    EXPECT_EQ(HeldOn("t", upper), "");

    // Both twins hold UPDATE; the row of the one with the blank is deleted with the Delete key.
    exec("GRANT UPDATE ON " + S + ".t TO " + QuoteIdentifier(plain, true) + ", " + QuoteIdentifier(blank, true));
    g->Reload();
    Flush();
    const QString blankRow = "\"" + blank + "\"|UPDATE|NO|" + schema() + ".t|";
    ASSERT_TRUE(Rows(g).contains(plain + "|UPDATE|NO|" + schema() + ".t|")) << Rows(g).join('\n').toStdString();
    SelectRow(g, blankRow + "|" + testdb::params().user);
    QTest::keyClick(g->lstGrant, Qt::Key_Delete);
    Flush();
    EXPECT_EQ(HeldOn("t", blank), "SELECT");
    EXPECT_EQ(HeldOn("t", plain), "UPDATE");
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, EscWhileReadingLeavesTheLinesDisabledAndAFailedReadClosesTheWindow)
{
    exec("GRANT SELECT ON " + S + ".t, " + S + ".t2 TO " + U1);
    TfrmObject *f = OpenWith({"t", "t2"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    EXPECT_EQ(States(g->chkGrant).section(' ', 4, 4), "+.");
    // Esc after the first object's list (its columns' grants read with it): nothing is known
    // for sure, nothing can be applied
    int reads = 0;
    f->dbsMain()->setStatementObserver([&](const QString &sql) {
        if (sql.contains("relacl") && !sql.contains("aclexplode") && ++reads == 1)
            QCoreApplication::postEvent(QApplication::activeWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    g->Retarget();
    f->dbsMain()->setStatementObserver({});
    Flush();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(States(g->chkGrant), "__ __ __ __ __ __ __ __ __");
    EXPECT_EQ(g->lstGrant->topLevelItemCount(), 0);
    // a failing read: its message, and the window goes
    f->dbsMain()->setStatementObserver([](const QString &sql) {
        if (sql.contains("relacl"))
            throw std::runtime_error("catalog read failed");
    });
    g->Retarget();
    f->dbsMain()->setStatementObserver({});
    Flush();
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), "catalog read failed");
    bool open = false;
    for (QWidget *w : Main->ChildWindows())
        open = open || qobject_cast<TfrmGrant *>(w);
    EXPECT_FALSE(open);
    f->close();
    Flush();
}

TEST_F(GrantWindowTest, ALostConnectionDuringApplyKeepsTheChanges)
{
    TfrmObject *f = OpenWith({"t"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    ClickBox(g, 4, false);
    const int before = int(Boxes.size());
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(f->dbsMain()->backendPid()));
    Apply(g);
    ASSERT_GT(Boxes.size(), before + 1) << "the question, then the failure";
    EXPECT_NE(Boxes.last(), "権限を付与しました。");
    EXPECT_TRUE(g->Modified());
    EXPECT_EQ(g->chkGrant->StateL(4), Qt::Checked) << "the user's change stays";
    EXPECT_EQ(HeldOn("t", U1), "");
    f->close();
    Flush();
}

} // namespace

// Another session drops, replaces or renames a listed object after the window read it (one
// overload of a function dropped while another stays is plainly gone): 実行 sends nothing for
// that object, grants on the other selected one, and says what happened; the newcomer and the
// renamed object get nothing. Before, the GRANT went by the names read when the window opened:
// onto the other session's object of that name (or the whole apply failed).
TEST_F(GrantWindowTest, NothingIsGrantedOrRevokedOnAnObjectThatMovedSinceTheWindowReadIt)
{
    const QString s = schema();
    const QString none = "\r\nこれらのオブジェクトには何も実行しませんでした。";
    const QString others = "\r\nその他のオブジェクトには権限を付与しました。";
    const struct {
        const char *what;
        QString object;  // the listed object, selected with t2
        QString change;  // another session's statements after the window read it
        QString told;    // what the box says of it
        QString newcomer; // the object under the name afterwards (regclass or regprocedure text)
        int line;        // the line ticked besides SELECT
    } cases[] = {
        {"dropped and made again", "m1", "DROP TABLE %S.m1; CREATE TABLE %S.m1 (b int)",
         "「" + s + ".m1」はデータベースから削除され、同じ名前の別のオブジェクトが作成されています。", "%S.m1", 4},
        {"dropped", "m2", "DROP TABLE %S.m2", "「" + s + ".m2」はデータベースから削除されています。", QString(), 4},
        {"renamed", "m3", "ALTER TABLE %S.m3 RENAME TO m3r", "「" + s + ".m3」の名前は「" + s + ".m3r」に変更されています。",
         "%S.m3r", 4},
        {"one overload dropped, another made", "f",
         "DROP FUNCTION %S.f(int); CREATE FUNCTION %S.f(x text) RETURNS int LANGUAGE sql AS 'SELECT 2'",
         "「" + s + ".f(integer)」はデータベースから削除されています。", "%S.f(text)", 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        if (k.object != "f")
            exec("CREATE TABLE " + S + "." + k.object + " (a int)");
        TfrmObject *f = OpenWith({"t2", k.object});
        TfrmGrant *g = OpenGrant(f);
        ASSERT_NE(g, nullptr);
        ClickGrantee(g, U1);
        ClickBox(g, 4, false);
        if (k.line != 4)
            ClickBox(g, k.line, false);
        ASSERT_TRUE(g->Modified());
        exec(QString(k.change).replace("%S", S));
        Boxes.clear();
        const QStringList sent = Dcl(Observe(f, [&] { Apply(g); }));
        EXPECT_EQ(sent, QStringList({"GRANT SELECT ON TABLE " + QS + ".t2 TO " + U1}));
        EXPECT_EQ(Boxes, QStringList({"権限を付与しますか？", k.told + none + others}));
        EXPECT_EQ(HeldOn("t2", U1), "SELECT");
        if (!k.newcomer.isEmpty()) {
            const QString object = QString(k.newcomer).replace("%S", S);
            const bool routine = k.object == "f";
            EXPECT_EQ(Held(QuoteLiteral(object) + (routine ? "::regprocedure" : "::regclass"), U1,
                           routine ? "pg_proc" : "pg_class", routine ? "proacl" : "relacl"),
                      "");
        }
        EXPECT_FALSE(f->dbsMain()->inTransaction());
        f->close();
        Flush();
        exec("REVOKE ALL ON " + S + ".t2 FROM " + U1);
    }

    // A row revoked from a table that another session replaced, giving the newcomer the same
    // privilege: the newcomer keeps it, nothing is sent.
    exec("CREATE TABLE " + S + ".m5 (a int); GRANT SELECT ON " + S + ".m5 TO " + U1);
    TfrmObject *f = OpenWith({"m5"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    const QString row = U1 + "|SELECT|NO|" + s + ".m5|";
    const int at = Rows(g).indexOf(row);
    ASSERT_GE(at, 0) << Rows(g).join('\n').toStdString();
    g->lstGrant->clearSelection();
    g->lstGrant->topLevelItem(at)->setSelected(true);
    exec("DROP TABLE " + S + ".m5; CREATE TABLE " + S + ".m5 (b int); GRANT SELECT ON " + S + ".m5 TO " + U1);
    Boxes.clear();
    g->lstGrant->setFocus();
    const QStringList sent = Dcl(Observe(f, [&] {
        QTest::keyClick(g->lstGrant, Qt::Key_Delete);
        Flush();
    }));
    EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
    EXPECT_EQ(Boxes, QStringList({"オブジェクト権限を取り消しますか？",
                                  "「" + s + ".m5」はデータベースから削除され、同じ名前の別のオブジェクトが作成されています。" + none}));
    EXPECT_EQ(HeldOn("m5", U1), "SELECT");
    EXPECT_FALSE(f->dbsMain()->inTransaction());
    f->close();
    Flush();
}

// U2 holds SELECT on t from the owner and from U1 (who holds it with the grant option). Each
// grant is a row with its grantor and is revoked as that grantor: the lower list's Delete on
// U1's row sends the REVOKE as U1, so U1's grant goes and the owner's stays; the line unticked
// revokes both, each as its grantor; a session that may not act as U1 is refused with U1's
// name and nothing changes. Before, a plain REVOKE ran as the logged-on role: it removed only
// the owner's grant, "権限を取り消しました。" was shown and U1's grant came back at the next read.
TEST_F(GrantWindowTest, AGrantOfAnotherGrantorIsRevokedAsThatGrantorOrRefusedByName)
{
    const QString me = testdb::params().user;
    exec("GRANT SELECT ON " + S + ".t TO " + U1 + " WITH GRANT OPTION");
    ExecAs(U1, "GRANT SELECT ON " + S + ".t TO " + U2);
    exec("GRANT SELECT, INSERT ON " + S + ".t TO " + U2);
    // What U2 holds by the catalog: privilege/grantor.
    auto held = [&] {
        return scalar("SELECT coalesce(string_agg(x.privilege_type || '/' || gr.rolname, ',' ORDER BY x.privilege_type, gr.rolname), '') "
                      "FROM pg_class c, aclexplode(c.relacl) x JOIN pg_roles gr ON gr.oid = x.grantor WHERE c.oid = "
                      + QuoteLiteral(S + ".t") + "::regclass AND x.grantee = (SELECT oid FROM pg_roles WHERE rolname = "
                      + QuoteLiteral(U2) + ")");
    };
    // The grants in the order the catalog statement sorts them.
    auto grants = [](QStringList l) {
        std::sort(l.begin(), l.end());
        return l.join(',');
    };
    const QString all = grants({"INSERT/" + me, "SELECT/" + me, "SELECT/" + U1});
    ASSERT_EQ(held(), all);
    TfrmObject *f = OpenWith({"t"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    const QString byU1 = U2 + "|SELECT|NO|" + schema() + ".t||" + U1;
    const QString byMe = U2 + "|SELECT|NO|" + schema() + ".t||" + me;
    EXPECT_TRUE(Rows(g, 6).contains(byU1)) << Rows(g, 6).join('\n').toStdString();
    EXPECT_TRUE(Rows(g, 6).contains(byMe));

    // A session that may not act as U1 (logged on as G): refused, named, nothing sent.
    f->ExecuteSQL("SET SESSION AUTHORIZATION " + G);
    SelectRow(g, byU1);
    Boxes.clear();
    QStringList sent = Dcl(Observe(f, [&] {
        QTest::keyClick(g->lstGrant, Qt::Key_Delete);
        Flush();
    }));
    f->ExecuteSQL("RESET SESSION AUTHORIZATION");
    EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
    EXPECT_EQ(Boxes.value(1), schema() + ".t: 「" + U2 + "」の SELECT 権限は " + U1 + " が付与したものです。" + U1
                                  + " として実行できないため、取り消せません。\r\n権限は変更していません。");
    EXPECT_EQ(held(), all);

    // Delete on U1's row: revoked as U1, the owner's grant stays.
    SelectRow(g, byU1);
    Boxes.clear();
    sent = Observe(f, [&] {
        QTest::keyClick(g->lstGrant, Qt::Key_Delete);
        Flush();
    });
    sent = sent.filter(QRegularExpression("^(SET LOCAL ROLE|REVOKE|GRANT)"));
    EXPECT_EQ(sent, QStringList({"SET LOCAL ROLE " + U1, "REVOKE SELECT ON TABLE " + QS + ".t FROM " + U2, "SET LOCAL ROLE " + me}));
    EXPECT_EQ(Boxes.last(), "権限を取り消しました。");
    EXPECT_EQ(held(), grants({"INSERT/" + me, "SELECT/" + me}));
    EXPECT_FALSE(Rows(g, 6).contains(byU1));

    // The line unticked for U2 revokes every grantor's grant of it, each as its grantor.
    ExecAs(U1, "GRANT SELECT ON " + S + ".t TO " + U2);
    g->Retarget();
    ClickGrantee(g, U2);
    EXPECT_EQ(States(g->chkGrant).section(' ', 4, 4), "+.");
    ClickBox(g, 4, false);
    Boxes.clear();
    sent = Observe(f, [&] { Apply(g); }).filter(QRegularExpression("^(SET LOCAL ROLE|REVOKE|GRANT)"));
    EXPECT_EQ(sent, QStringList({"REVOKE SELECT ON TABLE " + QS + ".t FROM " + U2, "SET LOCAL ROLE " + U1,
                                 "REVOKE SELECT ON TABLE " + QS + ".t FROM " + U2, "SET LOCAL ROLE " + me}))
        << "the owner's grant first (as the grants stand in the list)";
    EXPECT_EQ(Boxes.last(), "権限を取り消しました。");
    EXPECT_EQ(held(), "INSERT/" + me);
    EXPECT_FALSE(f->dbsMain()->inTransaction());
    f->close();
    Flush();
}

// A role holding SELECT(id, name) and UPDATE(name): each column grant is a row; ticking UPDATE
// for the table sends the GRANT alone and the column grants stay; unticking it revokes the
// table's UPDATE and gives back the column's, which the server's REVOKE takes along; Delete on
// a column's row revokes that column's grant. Before, no row showed them, and the apply sent
// REVOKE UPDATE ON TABLE before its GRANT, which removed the column grant.
TEST_F(GrantWindowTest, ColumnGrantsShowAndOnlyWhatALineAsksIsSent)
{
    exec("CREATE TABLE " + S + ".t3 (id int, name text, note text)");
    exec("GRANT SELECT (id, name), UPDATE (name) ON " + S + ".t3 TO " + U1);
    auto columns = [&] {
        return scalar("SELECT coalesce(string_agg(attname || ':' || attacl::text, ',' ORDER BY attnum), '') FROM pg_attribute "
                      "WHERE attrelid = " + QuoteLiteral(S + ".t3") + "::regclass AND attacl IS NOT NULL");
    };
    const QString me = testdb::params().user;
    const QString before = columns();
    ASSERT_EQ(before, "id:{" + U1 + "=r/" + me + "},name:{" + U1 + "=rw/" + me + "}");
    TfrmObject *f = OpenWith({"t3"});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    for (const QString &row : {U1 + "|SELECT(id)|NO|" + schema() + ".t3||" + me, U1 + "|SELECT(name)|NO|" + schema() + ".t3||" + me,
                               U1 + "|UPDATE(name)|NO|" + schema() + ".t3||" + me})
        EXPECT_TRUE(Rows(g, 6).contains(row)) << row.toStdString() << "\n" << Rows(g, 6).join('\n').toStdString();
    ClickGrantee(g, U1);
    EXPECT_EQ(States(g->chkGrant).section(' ', 7, 7), "..") << "the table's own UPDATE is not held";

    ClickBox(g, 7, false);
    QStringList sent = Dcl(Observe(f, [&] { Apply(g); }));
    EXPECT_EQ(sent, QStringList{"GRANT UPDATE ON TABLE " + QS + ".t3 TO " + U1});
    EXPECT_EQ(HeldOn("t3", U1), "UPDATE");
    EXPECT_EQ(columns(), before) << "the column grants stay";

    ClickBox(g, 7, false);
    sent = Dcl(Observe(f, [&] { Apply(g); }));
    EXPECT_EQ(sent, QStringList({"REVOKE UPDATE ON TABLE " + QS + ".t3 FROM " + U1, "GRANT UPDATE (name) ON TABLE " + QS + ".t3 TO " + U1}));
    // Only unticked: a revoke, though the column grant it took along is given back.
    EXPECT_EQ(Boxes.last(), "権限を取り消しました。");
    EXPECT_EQ(HeldOn("t3", U1), "");
    EXPECT_EQ(columns(), before) << "the column grant the REVOKE took along is back";

    SelectRow(g, U1 + "|UPDATE(name)|NO|" + schema() + ".t3||" + me);
    sent = Dcl(Observe(f, [&] {
        QTest::keyClick(g->lstGrant, Qt::Key_Delete);
        Flush();
    }));
    EXPECT_EQ(sent, QStringList{"REVOKE UPDATE (name) ON TABLE " + QS + ".t3 FROM " + U1});
    EXPECT_EQ(columns(), "id:{" + U1 + "=r/" + me + "},name:{" + U1 + "=r/" + me + "}");
    f->close();
    Flush();
}

// A function on a type of the login schema named like a pg_catalog type ("line"), beside its
// twin on pg_catalog's line: EXECUTE granted from the privileges window opened on the row of
// h(<schema>.line), chosen with the mouse by its OID, reaches that function only. Before, the
// window named h(line), which the server read as h(pg_catalog.line): the other function got
// the privilege and the window said "権限を付与しました。".
TEST_F(GrantWindowTest, AFunctionOnALoginSchemaTypeNamedLikeACatalogTypeIsTheOneGranted)
{
    exec("CREATE TABLE " + S + ".line (a int); CREATE FUNCTION " + S + ".h(" + S + ".line) RETURNS int LANGUAGE sql AS 'SELECT 1';"
         "CREATE FUNCTION " + S + ".h(pg_catalog.line) RETURNS int LANGUAGE sql AS 'SELECT 2';"
         "REVOKE ALL ON FUNCTION " + S + ".h(" + S + ".line), " + S + ".h(pg_catalog.line) FROM PUBLIC");
    const QString mine = scalar("SELECT to_regprocedure('" + S + ".h(" + S + ".line)')::oid");
    const QString other = scalar("SELECT to_regprocedure('" + S + ".h(pg_catalog.line)')::oid");
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    TfrmObject *f = Open();
    SelectType(f, 52);
    int row = -1;
    for (int r = 0; r < f->lstObject->Model()->rowCount(); ++r)
        if (f->lstObject->Model()->Row(r).Oid == mine.toUInt())
            row = r;
    ASSERT_GE(row, 0);
    const QModelIndex at = f->lstObject->model()->index(row, 0);
    f->lstObject->scrollTo(at);
    QTest::mouseClick(f->lstObject->viewport(), Qt::LeftButton, {}, f->lstObject->visualRect(at).center());
    Flush();
    ASSERT_EQ(f->lstObject->SelectedRows(), QList<int>{row});
    TfrmGrant *g = OpenGrant(f);
    ASSERT_NE(g, nullptr);
    ClickGrantee(g, U1);
    int line = -1;
    for (int i = 0; i < g->chkGrant->count(); ++i)
        if (g->chkGrant->item(i)->text().startsWith("EXECUTE"))
            line = i;
    ASSERT_GE(line, 0);
    ClickBox(g, line, false);
    ASSERT_TRUE(g->Modified());
    Boxes.clear();
    Apply(g);
    EXPECT_EQ(Boxes.value(Boxes.size() - 1), "権限を付与しました。") << Boxes.join('|').toStdString();
    EXPECT_EQ(Held(mine, U1, "pg_proc", "proacl"), "EXECUTE");
    EXPECT_EQ(Held(other, U1, "pg_proc", "proacl"), "");
    f->close();
    Flush();
}

// The question and the end say what the changes do: a change that only takes privileges away
// (a privilege unticked, a grant option unticked) is asked about as a revoke, "オブジェクト権限を
// 取り消しますか？", and ends "権限を取り消しました。"; one that gives any privilege is asked about
// as a grant. いいえ to the revoke sends nothing. Before, a change that only revoked was asked
// "権限を付与しますか？" and ended "権限を付与しました。".
TEST_F(GrantWindowTest, TheQuestionAndTheEndSayWhatTheChangesDo)
{
    const QString revoke = "オブジェクト権限を取り消しますか？", grant = "権限を付与しますか？";
    const struct {
        const char *what;
        QString held;                      // what U1 holds on t before (a GRANT's privilege part)
        QList<std::pair<int, bool>> clicks; // lines clicked: (line, right box)
        QStringList told;
        QString heldAfter;
    } cases[] = {
        {"a privilege taken", "DELETE", {{0, false}}, {revoke, "権限を取り消しました。"}, ""},
        {"a grant option taken", "DELETE WITH GRANT OPTION", {{0, true}}, {revoke, "権限を取り消しました。"}, "DELETE"},
        {"a privilege given", "", {{4, false}}, {grant, "権限を付与しました。"}, "SELECT"},
        {"one given and one taken", "DELETE", {{0, false}, {4, false}}, {grant, "権限を付与しました。"}, "SELECT"},
    };
    for (const bool yes : {true, false})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (yes ? ", はい" : ", いいえ"));
            exec("REVOKE ALL ON " + S + ".t FROM " + U1);
            if (!c.held.isEmpty()) {
                const QString privilege = c.held.section(' ', 0, 0);
                exec("GRANT " + privilege + " ON " + S + ".t TO " + U1 + (c.held.contains("GRANT OPTION") ? " WITH GRANT OPTION" : ""));
            }
            const QString before = HeldOn("t", U1);
            TfrmObject *f = OpenWith({"t"});
            TfrmGrant *g = OpenGrant(f);
            ASSERT_NE(g, nullptr);
            ClickGrantee(g, U1);
            for (const auto &[line, right] : c.clicks)
                ClickBox(g, line, right);
            ASSERT_TRUE(g->Modified());
            if (!yes)
                Answer = [](MessageBoxRequest &) { return IDNO; };
            Boxes.clear();
            const QStringList sent = Dcl(Observe(f, [&] { Apply(g); }));
            Answer = Yes;
            if (yes) {
                EXPECT_EQ(Boxes, c.told);
                EXPECT_EQ(HeldOn("t", U1), c.heldAfter);
            } else {
                EXPECT_EQ(Boxes, QStringList({c.told.first()}));
                EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
                EXPECT_EQ(HeldOn("t", U1), before);
                g->SetModified(false);
            }
            f->close();
            Flush();
        }
}

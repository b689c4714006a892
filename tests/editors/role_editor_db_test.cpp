// The role and user editors against the sandbox server: the editor table's contract for
// codes 2, 3 and 68, loading attributes and memberships, the user's password (only
// verifiers in every text the window produces, and the password logs in), the input checks
// of password and connection limit, the admin option and schema grant option changes,
// gating of a plain login, the expiry under another DateStyle, the source page with and
// without a PASSWORD value, Delete of a role that owns objects, and the script round trip.
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/privilege_list.h"
#include "editors/role_editor.h"
#include "editors/schema_editor.h"
#include "support/editor_contract.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "editors/editor_fixture.h"

#include <QDateEdit>
#include <QImage>
#include <QProcess>
#include <QTabWidget>
#include <QTimeEdit>

namespace {

// The lines of pg_dumpall --roles-only that name the role (password lines aside).
QString RoleDump(const QString &role)
{
    // Runs the dump tool as a child process and keeps the lines about one role, so that a test can
    // take this text before and after a change and compare the two as plain strings.
    const testdb::Params &p = testdb::params();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment because pg_dumpall takes none on its command line
    // and would otherwise stop to ask for it.
    env.insert("PGPASSWORD", p.password);
    proc.setProcessEnvironment(env);
    proc.start("pg_dumpall", {"--roles-only", "--no-role-passwords", "-h", p.host, "-p", p.port, "-U", p.user});
    // waitForFinished also gives false when the program could not be started. The failure is
    // recorded here and not only by the empty result, since two failed dumps would compare as
    // equal.
    if (!proc.waitForFinished(60000) || proc.exitCode() != 0) {
        ADD_FAILURE() << proc.readAllStandardError().toStdString();
        return {};
    }
    QStringList kept;
    // The name has to stand alone between characters that cannot continue it. G2 is G with a "2"
    // behind it, so a plain search for G would also keep the lines that name G2 only.
    const QRegularExpression word("(^|[^A-Za-z0-9_])" + QRegularExpression::escape(role) + "($|[^A-Za-z0-9_])");
    for (const QString &line : QString::fromUtf8(proc.readAllStandardOutput()).split('\n'))
        if (!line.startsWith("--") && word.match(line).hasMatch())
            kept << line;
    // The lines stay in the order of the dump, so a comparison of two results is sensitive to
    // order as well as content.
    return kept.join('\n');
}

// Opens a second, direct libpq connection as the given role and closes it again. The answer
// depends on the password only where the server asks this user for one; under trust authentication
// a wrong password would give true as well.
bool CanLogIn(const QString &user, const QString &password)
{
    const testdb::Params &p = testdb::params();
    // These byte arrays must live until the connect call returns, because the array of values
    // below holds bare pointers into them.
    const QByteArray h = p.host.toUtf8(), po = p.port.toUtf8(), d = p.database.toUtf8(), u = user.toUtf8(),
                     pw = password.toUtf8();
    // Keys and values are parallel arrays: a new parameter needs an entry at the same position in
    // both, before the closing null. The 0 passed to the connect call means that the database name
    // is taken literally and not expanded as a connection string.
    const char *keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char *vals[] = {h.constData(), po.constData(), d.constData(), u.constData(), pw.constData(), nullptr};
    PGconn *c = PQconnectdbParams(keys, vals, 0);
    const bool ok = PQstatus(c) == CONNECTION_OK;
    // A failed connect still returns an object that has to be freed, so the status is read first
    // and PQfinish runs in both cases.
    PQfinish(c);
    return ok;
}

// Gives each test one login role and two group roles. Roles belong to the whole server and not to
// a schema or database, so the fixture drops them by name; a test that creates a further role
// appends its name to Roles.
class RoleEditorTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        U = testdb::uniqueName("u");
        G = testdb::uniqueName("g");
        // Built from G so that it sorts directly behind it; the expected membership text that is
        // ordered by role name relies on this.
        G2 = G + "2";
        // The names are noted before the roles are created, so the cleanup knows them even if one
        // of the statements below fails.
        Roles << U << G << G2;
        exec("CREATE ROLE " + U + " LOGIN PASSWORD 'x'");
        exec("CREATE ROLE " + G);
        exec("CREATE ROLE " + G2);
    }
    // The windows are closed first, then the roles are dropped, and only then does the base class
    // finish. Keep this order: the windows show these very roles.
    void TearDown() override
    {
        EditorDbTest::TearDownWindows();
        DropRoles(Roles);
        EditorDbTest::TearDown();
    }
    TfrmUser *OpenUser(const QString &name, TOpenMode mode = omDefine)
    {
        return OpenEditor<TfrmUser>(2, QString(), name, mode);
    }
    TfrmRole *OpenRole(const QString &name, TOpenMode mode = omDefine)
    {
        return OpenEditor<TfrmRole>(68, QString(), name, mode);
    }
    // The result is that of GuardedCall; what the editor's own Compile might return is dropped in
    // the lambda. A refused compile gives false. Pending events are handled before the return, so
    // a test can read the controls at once.
    static bool Compile(TObjectEditor *e)
    {
        const bool ok = GuardedCall([e] { e->Compile(); });
        FlushEvents();
        return ok;
    }
    // Reads pg_authid because the pg_roles view masks the password column. The column text goes
    // into the query as it is, so a caller may pass an expression such as rolvaliduntil::text; a
    // plain boolean column comes back as "t" or "f".
    QString Authid(const QString &role, const QString &col)
    {
        return scalar("SELECT " + col + " FROM pg_authid WHERE rolname = " + QuoteLiteral(role));
    }
    QString U, G, G2;
    QStringList Roles;
};

TEST_F(RoleEditorTest, EditorTableContractForEveryCode)
{
    // Codes 2 and 3 are both checked with the login role, code 68 with the group role.
    for (auto [code, name] : QList<QPair<int, QString>>{{2, U}, {3, U}, {68, G}}) {
        TEditorContract c;
        c.Owner = Conn;
        c.Code = code;
        c.Name = name;
        // Only omSource leads to the second page; the other three modes listed here start on the
        // first.
        c.PagesOfModes = {{omDefine, 0}, {omSource, 1}, {omGrant, 0}, {omCross, 0}};
        SCOPED_TRACE(code);
        CheckEditorContract(c);
    }
    // A login role is no group role and the other way round.
    TBoxes boxes;
    // U exists with LOGIN and G without it, so the null window comes from the kind of role and not
    // from a name that is not found.
    EXPECT_EQ(OpenRole(U), nullptr);
    EXPECT_EQ(OpenUser(G), nullptr);
}

TEST_F(RoleEditorTest, LoadsAttributesMembershipsAndLists)
{
    // Each value differs from the server's default (NOCREATEDB, INHERIT, limit -1), so a control
    // that was not filled from the role shows up.
    exec("ALTER ROLE " + U + " CREATEDB NOINHERIT CONNECTION LIMIT 7");
    exec("GRANT " + G + " TO " + U + " WITH ADMIN OPTION");
    exec("GRANT " + G2 + " TO " + U);
    exec("GRANT USAGE ON SCHEMA " + schema() + " TO " + U + " WITH GRANT OPTION");
    TfrmUser *w = OpenUser(U);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->chkCreateDB->isChecked());
    // This box stands for INHERIT, so NOINHERIT leaves it clear.
    EXPECT_FALSE(w->chkSucParRole->isChecked());
    EXPECT_FALSE(w->chkSuperUser->isChecked());
    EXPECT_EQ(w->txtConRest->text(), "7");
    // The role was created without VALID UNTIL, so the expiry box stays clear.
    EXPECT_FALSE(w->chkPass->isChecked());
    // LineOf gives a negative number for a name that is not in the list, hence the checks before
    // the line is used. In this list the left mark is the membership and the right mark its admin
    // option.
    const int g = w->chkRole->LineOf(G, 0), g2 = w->chkRole->LineOf(G2, 0);
    ASSERT_GE(g, 0);
    ASSERT_GE(g2, 0);
    EXPECT_TRUE(w->chkRole->CheckedL(g));
    EXPECT_TRUE(w->chkRole->CheckedR(g));
    EXPECT_TRUE(w->chkRole->CheckedL(g2));
    EXPECT_FALSE(w->chkRole->CheckedR(g2));
    // The server's predefined roles are group roles.
    EXPECT_GE(w->chkRole->LineOf("pg_read_all_data", 0), 0);
    // A schema has two lines, part 0 for CREATE and part 1 for USAGE directly below it. Line s - 1
    // is therefore the CREATE line of the same schema, which was not granted.
    const int s = w->chkSchema->LineOf(schema(), 1);
    ASSERT_GE(s, 0);
    EXPECT_TRUE(w->chkSchema->CheckedL(s));
    EXPECT_TRUE(w->chkSchema->CheckedR(s));
    EXPECT_FALSE(w->chkSchema->CheckedL(s - 1));
    // Filling the controls while loading must not count as an edit.
    EXPECT_FALSE(w->Modified());
    CloseEditor(w);
    // The role editor never offers the edited role itself.
    TfrmRole *r = OpenRole(G);
    ASSERT_NE(r, nullptr);
    EXPECT_LT(r->chkRole->LineOf(G, 0), 0);
    EXPECT_GE(r->chkRole->LineOf(G2, 0), 0);
    CloseEditor(r);
}

TEST_F(RoleEditorTest, NewUserPasswordIsNeverClearText)
{
    TRecordingRunner runner;
    const QString name = testdb::uniqueName("n");
    Roles << name;
    // A quote, a backslash, a blank and non-ASCII letters in one password: a slip in quoting or
    // encoding on the way to the verifier would make the login below fail.
    const QString pw = "p'w \\ 日本";
    // An empty name opens the editor for a new user.
    TfrmUser *w = OpenUser(QString());
    ASSERT_NE(w, nullptr);
    w->txtName->setText(name);
    w->txtPassword1->setText(pw);
    w->txtPassword2->setText(pw);
    w->OnChange();
    ASSERT_TRUE(Compile(w));
    EXPECT_EQ(Authid(name, "rolcanlogin"), "t");
    // The catalog shows that a verifier was stored; the login further down shows that it was made
    // from exactly the typed text.
    EXPECT_TRUE(Authid(name, "rolpassword").startsWith("SCRAM-SHA-256$"));
    EXPECT_EQ(Authid(name, "rolconnlimit"), "-1");
    EXPECT_TRUE(CanLogIn(name, pw));
    // Changing it again on the definition page, then on the source page.
    const QString pw2 = "second 'one'", pw3 = "third";
    w->txtPassword1->setText(pw2);
    w->txtPassword2->setText(pw2);
    w->OnChange();
    ASSERT_TRUE(Compile(w));
    EXPECT_TRUE(CanLogIn(name, pw2));
    {
        TBoxes boxes;
        // Message boxes that the page change may raise are taken by the recorder of this block
        // alone.
        w->pagObject->setCurrentWidget(w->tabSource);
        FlushEvents();
    }
    // The clear-text clause is put behind a word the generated text is expected to contain. If
    // NOREPLICATION were missing, the replacement would change nothing and the login with the
    // third password would fail.
    w->txtSource->setText(w->txtSource->text().replace("NOREPLICATION", "NOREPLICATION\nPASSWORD 'third'"));
    ASSERT_TRUE(Compile(w));
    EXPECT_TRUE(CanLogIn(name, pw3));
    EXPECT_FALSE(CanLogIn(name, pw2));
    // Without recorded lines the loop below would have nothing to look at and would pass.
    ASSERT_FALSE(runner.Previewed.isEmpty());
    for (const QStringList &lines : runner.Previewed + runner.Ran)
        for (const QString &secret : {pw, pw2, pw3, QString("third")})
            EXPECT_FALSE(lines.join('\n').contains("'" + QuoteLiteral(secret).mid(1)))
                << lines.join('\n').toStdString();
    // The boxes hold only the placeholder after the compile.
    EXPECT_NE(w->txtPassword1->text(), pw2);
    CloseEditor(w);
}

TEST_F(RoleEditorTest, RefusesBadPasswordsAndLimits)
{
    TRecordingRunner runner;
    struct Case {
        bool isNew;
        QString pw1, pw2, limit, message, limitAfter;
    };
    // The limit case has two equal passwords so that the password checks pass and the limit check
    // is reached. The last case is an existing user with blanks in both boxes: no password message
    // may come, and the limit "-" has to turn into "-1". limitAfter is read only where no message
    // is expected.
    const QList<Case> cases = {
        {true, "", "", "-1", "パスワードを入力して下さい。", ""},
        {true, "a", "", "-1", "パスワードを入力して下さい。", ""},
        {true, "a", "b", "-1", "パスワードが一致しません。", ""},
        {true, "a", "a", "2.5", "接続制限数は整数を入力して下さい。", ""},
        {false, "", "", "-1", "パスワードを入力して下さい。", ""},
        {false, "          ", "          ", "-", "", "-1"},
    };
    // Each case opens its own window, so entries left by a refused compile do not reach the next
    // case.
    for (const Case &c : cases) {
        TfrmUser *w = OpenUser(c.isNew ? QString() : U);
        ASSERT_NE(w, nullptr);
        // The name is not added to Roles, because each case with a new user is expected to be
        // refused before a role exists.
        if (c.isNew)
            w->txtName->setText(testdb::uniqueName("x"));
        w->txtPassword1->setText(c.pw1);
        w->txtPassword2->setText(c.pw2);
        w->txtConRest->setText(c.limit);
        w->OnChange();
        TBoxes boxes;
        Compile(w);
        // Boxes about other things are allowed here; only a message that mentions the password
        // fails the case.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.Texts.isEmpty() || !boxes.Texts.first().contains("パスワード")) << boxes.Texts.join("|").toStdString();
            EXPECT_EQ(w->txtConRest->text(), c.limitAfter);
        } else {
            ASSERT_FALSE(boxes.Texts.isEmpty());
            EXPECT_EQ(boxes.Texts.first(), c.message);
        }
        CloseEditor(w);
    }
}

TEST_F(RoleEditorTest, ConnectionLimitAndExpiryChanges)
{
    TRecordingRunner runner;
    exec("ALTER ROLE " + U + " CONNECTION LIMIT 4 VALID UNTIL '2031-05-06 07:08:09'");
    // The expiry is read and written as ISO text whatever the session's DateStyle.
    Conn->ExecuteSQL("SET DateStyle = 'SQL, DMY'");
    // Day and month are both below 13 on purpose. Under this DateStyle the server would write the
    // date as 06/05/2031, which a month-first reading turns into 5 June without an error.
    TfrmUser *w = OpenUser(U);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->chkPass->isChecked());
    EXPECT_EQ(w->dtpLapseDate->date(), QDate(2031, 5, 6));
    EXPECT_EQ(w->dtpLapseTime->time(), QTime(7, 8, 9));
    // Only the time is changed; the date has to come through the compile unchanged.
    w->dtpLapseTime->setTime(QTime(10, 0, 0));
    // An emptied box means no limit. It has to be written as -1, since leaving the clause out
    // would keep the old limit of 4.
    w->txtConRest->setText("");
    w->OnChange();
    ASSERT_TRUE(Compile(w));
    ASSERT_FALSE(runner.Previewed.isEmpty());
    const QString text = runner.Previewed.last().join('\n');
    EXPECT_EQ(text.count("VALID UNTIL"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("CONNECTION LIMIT -1")) << text.toStdString();
    EXPECT_EQ(Authid(U, "to_char(rolvaliduntil, 'YYYY-MM-DD HH24:MI:SS')"), "2031-05-06 10:00:00");
    EXPECT_EQ(Authid(U, "rolconnlimit"), "-1");
    // Unticking the expiry gives infinity.
    w->chkPass->click();
    // An ALTER ROLE without VALID UNTIL keeps the stored expiry, so taking it away needs an
    // explicit "infinity".
    ASSERT_TRUE(Compile(w));
    EXPECT_EQ(Authid(U, "rolvaliduntil::text"), "infinity");
    CloseEditor(w);
}

TEST_F(RoleEditorTest, AdminOptionAndSchemaGrantChanges)
{
    TRecordingRunner runner;
    exec("GRANT " + G + " TO " + U + " WITH ADMIN OPTION");
    exec("GRANT CREATE ON SCHEMA " + schema() + " TO " + U + " WITH GRANT OPTION");
    TfrmUser *w = OpenUser(U);
    ASSERT_NE(w, nullptr);
    // Clearing the right mark leaves the left one set, which asks for the loss of the option
    // alone. The G2 line below is a new membership without the option.
    w->chkRole->SetCheckedR(w->chkRole->LineOf(G, 0), false);
    w->chkSchema->SetCheckedR(w->chkSchema->LineOf(schema(), 0), false);
    w->chkRole->SetCheckedL(w->chkRole->LineOf(G2, 0), true);
    w->OnChange();
    ASSERT_TRUE(Compile(w));
    const QString text = runner.Previewed.last().join('\n');
    // Only the options go: the membership and the privilege stay, never revoked and given
    // again. Before, REVOKE g FROM u and GRANT g TO u were sent for the admin option.
    EXPECT_EQ(text, QString("REVOKE ADMIN OPTION FOR %1 FROM %2\n;\nGRANT %3 TO %2\n;\n"
                            "REVOKE GRANT OPTION FOR CREATE ON SCHEMA %4 FROM %2\n;")
                        .arg(G, U, G2, schema()));
    // Joined into a text, the boolean reads "false" and not "f". Both memberships must be there, G
    // without its admin option.
    EXPECT_EQ(scalar("SELECT string_agg(g.rolname || ':' || m.admin_option, ',' ORDER BY g.rolname) FROM pg_auth_members m "
                     "JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles r ON r.oid = m.member WHERE r.rolname = '"
                     + U + "'"),
              G + ":false," + G2 + ":false");
    // An access entry reads grantee=privileges/grantor, and a grant option would show as a star
    // behind its letter. "C" without a star means that CREATE stayed and only the option went.
    EXPECT_EQ(scalar("SELECT string_agg(x::text, ',') FROM pg_namespace n, unnest(n.nspacl) x WHERE n.nspname = "
                     + QuoteLiteral(schema()) + " AND x::text LIKE " + QuoteLiteral(U + "=%")),
              U + "=C/" + testdb::params().user);
    // Nothing changed: the warning and a reload.
    TBoxes boxes;
    // Reports an edit although no value differs, so the compile gets as far as comparing the two
    // states and finds nothing to send.
    w->OnChange();
    Compile(w);
    ASSERT_FALSE(boxes.Texts.isEmpty());
    EXPECT_EQ(boxes.Texts.first(), "変更箇所が見つかりませんでした。");
    CloseEditor(w);
}

// A schema privilege another role gave is revoked as that role; where the session may not act
// as it, the editor refuses and says who gave it. Before, the REVOKE ran as the logged-on role,
// which revoked nothing, and the compile reported success.
TEST_F(RoleEditorTest, ASchemaPrivilegeGivenByAnotherRoleIsRevokedAsThatRole)
{
    TRecordingRunner runner;
    const QString a = testdb::uniqueName("a");
    Roles << a;
    exec("CREATE ROLE " + a);
    // The role needs the grant option to be able to pass the privilege on in the next statement.
    exec("GRANT CREATE ON SCHEMA " + schema() + " TO " + a + " WITH GRANT OPTION");
    // The grant runs under SET ROLE so that the server notes this role, and not the logon user, as
    // the grantor.
    exec("SET ROLE " + a + "; GRANT CREATE ON SCHEMA " + schema() + " TO " + U + "; RESET ROLE");
    exec("GRANT USAGE ON SCHEMA " + schema() + " TO " + U);
    // Lists the schema's access entries of U in sorted order, or an empty text if there are none.
    auto held = [&] {
        return scalar("SELECT coalesce(string_agg(x::text, ',' ORDER BY x::text), '') FROM pg_namespace n, unnest(n.nspacl) x "
                      "WHERE n.nspname = " + QuoteLiteral(schema()) + " AND x::text LIKE " + QuoteLiteral(U + "=%"));
    };
    const QString me = testdb::params().user;
    const QString before = held();
    // U now holds CREATE from one grantor and USAGE from another. The rest of the test means
    // something only from this starting point, so it stops here otherwise.
    ASSERT_EQ(before, U + "=C/" + a + "," + U + "=U/" + me);

    // Logged on as a role that is no member of a: refused before anything runs.
    TfrmUser *w = OpenUser(U);
    ASSERT_NE(w, nullptr);
    // The window was loaded before the session changes its user, so the refusal has to come from a
    // check made during the compile.
    Conn->ExecuteSQL("SET SESSION AUTHORIZATION " + G2);
    w->chkSchema->SetCheckedL(w->chkSchema->LineOf(schema(), 0), false);
    w->OnChange();
    {
        TBoxes boxes;
        EXPECT_FALSE(Compile(w));
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_EQ(boxes.Texts.first(), "スキーマ " + schema() + ": 「" + U + "」の CREATE 権限は " + a + " が付与したものです。" + a
                                           + " として実行できないため、取り消せません。\r\n権限は変更していません。");
    }
    EXPECT_EQ(held(), before);
    // The window still holds the cleared mark of the refused compile, so compiling again sends the
    // same change without a new edit.
    Conn->ExecuteSQL("RESET SESSION AUTHORIZATION");

    // As the logon user (a superuser here): revoked as a, the other grant left alone.
    ASSERT_TRUE(Compile(w));
    // SET LOCAL lasts until the end of the transaction, so the last statement has to switch back;
    // otherwise later statements of the same transaction would run as the grantor.
    EXPECT_EQ(runner.Previewed.last().join('\n'),
              QString("SET LOCAL ROLE %1\n;\nREVOKE CREATE ON SCHEMA %2 FROM %3\n;\nSET LOCAL ROLE %4\n;").arg(a, schema(), U, me));
    EXPECT_EQ(held(), U + "=U/" + me);
    CloseEditor(w);
}

TEST_F(RoleEditorTest, PlainLoginSeesAttributesDisabled)
{
    const testdb::Params &p = testdb::params();
    const QString plain = testdb::uniqueName("plain");
    Roles << plain;
    exec("CREATE ROLE " + plain + " LOGIN PASSWORD 'pw'");
    // A second main window with its own connection, logged on as the plain role, while the
    // fixture's own window stays with the superuser.
    TfrmObject *own = TfrmObject::Create({p.host, p.port, p.database, schema(), plain, "pw"});
    FlushEvents();
    ASSERT_NE(own, nullptr);
    // The first pass opens the role's own entry, the second that of somebody else; the attributes
    // are locked in both, and only the password boxes differ.
    for (const QString &name : {plain, U}) {
        auto *w = qobject_cast<TfrmUser *>(own->OpenObject(2, QString(), name, omDefine));
        FlushEvents();
        ASSERT_NE(w, nullptr) << name.toStdString();
        EXPECT_FALSE(w->LoginSuperUser());
        for (QWidget *c : std::initializer_list<QWidget *>{w->chkSuperUser, w->chkCreateDB, w->chkCreateRole,
                                                           w->chkSucParRole, w->chkReplication, w->chkPass, w->txtConRest})
            EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
        // Only the own password may be changed.
        EXPECT_EQ(w->txtPassword1->isEnabled(), name == plain) << name.toStdString();
        // A role without CREATEROLE may set its own password but not the attributes checked above,
        // so this compile succeeds only if none of them is sent along.
        if (name == plain) {
            TRecordingRunner runner;
            w->txtPassword1->setText("new pw");
            w->txtPassword2->setText("new pw");
            w->OnChange();
            ASSERT_TRUE(Compile(w));
            EXPECT_TRUE(CanLogIn(plain, "new pw"));
        }
        CloseEditor(w);
    }
    // The superuser's window enables everything.
    TfrmUser *w = OpenUser(U);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->chkSuperUser->isEnabled());
    EXPECT_TRUE(w->txtConRest->isEnabled());
    CloseEditor(w);
}

TEST_F(RoleEditorTest, SourcePageBarePasswordKeepsText)
{
    TfrmUser *w = OpenUser(U, omSource);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SourcePageShown());
    // The added line has the keyword but no value.
    const QString text = w->txtSource->text() + "\nPASSWORD\n";
    w->txtSource->setText(text);
    TRecordingRunner runner;
    TBoxes boxes;
    Compile(w);
    ASSERT_FALSE(boxes.Texts.isEmpty());
    EXPECT_EQ(boxes.Texts.first(), "パスワード（PASSWORD句）を入力してください。");
    EXPECT_EQ(w->txtSource->text(), text);
    // The check must come before the first statement. Compiling the source page creates the role
    // anew, so a later refusal could leave the user dropped; the next line checks that it still
    // exists.
    EXPECT_TRUE(runner.Ran.isEmpty());
    EXPECT_EQ(Authid(U, "rolcanlogin"), "t");
    CloseEditor(w);
}

TEST_F(RoleEditorTest, SourceRecreateKeepsEverythingButThePassword)
{
    TRecordingRunner runner;
    exec("ALTER ROLE " + U + " BYPASSRLS CONNECTION LIMIT 3 VALID UNTIL '2032-01-01 00:00:00'");
    exec("ALTER ROLE " + U + " SET work_mem TO '8MB'");
    exec("COMMENT ON ROLE " + U + " IS 'who''s this'");
    // One membership in each direction: U is a member of G, and G2 is a member of U. Dropping a
    // role loses both kinds, so the compile has to restore both.
    exec("GRANT " + G + " TO " + U);
    exec("GRANT " + U + " TO " + G2);
    const QString before = RoleDump(U);
    TfrmUser *w = OpenUser(U, omSource);
    ASSERT_NE(w, nullptr);
    // The text is left as it is; the call alone makes the compile go ahead and create the role
    // anew from the page.
    w->OnChange();
    ASSERT_TRUE(Compile(w));
    // The dump is taken without passwords, so this comparison says nothing about them.
    EXPECT_EQ(RoleDump(U), before);
    CloseEditor(w);
}

TEST_F(RoleEditorTest, ScriptRoundTripOfRoleAndUser)
{
    exec("ALTER ROLE " + U + " CREATEDB NOINHERIT CONNECTION LIMIT 9 VALID UNTIL 'infinity'");
    exec("ALTER ROLE " + U + " SET statement_timeout TO '5s'");
    exec("COMMENT ON ROLE " + G + " IS 'グループ'");
    exec("GRANT " + G + " TO " + U + " WITH ADMIN OPTION");
    exec("GRANT " + G2 + " TO " + G);
    exec("GRANT USAGE ON SCHEMA " + schema() + " TO " + U);
    // Each pass takes its own reference dump, drops the role and builds it again from the script.
    // U and G are members of one chain, so the second pass also needs what the first one restored.
    for (auto [code, role] : QList<QPair<int, QString>>{{3, U}, {68, G}}) {
        SCOPED_TRACE(role.toStdString());
        const QString before = RoleDump(role);
        const QString acl = scalar("SELECT nspacl::text FROM pg_namespace WHERE nspname = '" + schema() + "'");
        TScriptSink sink;
        ASSERT_TRUE(Conn->OutputScript(code, QString(), role, sink));
        EXPECT_FALSE(sink.Lines().join('\n').contains("PASSWORD"));
        // The server refuses to drop a role that still holds privileges, such as USAGE on the
        // schema here. DROP OWNED takes these away first.
        exec("DROP OWNED BY " + role);
        exec("DROP ROLE " + role);
        roundtrip::RunLines(Conn, sink.Lines());
        EXPECT_EQ(RoleDump(role), before) << sink.Lines().join('\n').toStdString();
        // Compares the whole access list as text, so grantors and the order of the entries count
        // too.
        EXPECT_EQ(scalar("SELECT nspacl::text FROM pg_namespace WHERE nspname = '" + schema() + "'"), acl);
    }
}

// List settings keep their items (quotes and blanks inside them included), plain settings
// their text, and the settings of one database stay in that database: the source page of a
// role re-created by 作成, and the script of a user run after the user is dropped, give the
// same pg_db_role_setting rows as before.
TEST_F(RoleEditorTest, SettingsComeBackAsTheListsAndValuesTheyWere)
{
    TRecordingRunner runner;
    // A setting for all databases has no matching row in pg_database; the left join keeps it,
    // shown as "*" and sorted first. The values come as array text, in which inner quotes are
    // escaped with a backslash.
    auto settings = [&](const QString &role) {
        return scalar("SELECT string_agg(coalesce(d.datname, '*') || ' ' || s.setconfig::text, ' | ' ORDER BY d.datname NULLS FIRST)"
                      " FROM pg_db_role_setting s LEFT JOIN pg_database d ON d.oid = s.setdatabase"
                      " WHERE s.setrole = (SELECT oid FROM pg_roles WHERE rolname = " + QuoteLiteral(role) + ")");
    };
    for (const QString &role : {G, U}) {
        // The items cover a capital with a blank, an apostrophe, a comma and a double quote inside
        // a name. Splitting at each comma or dropping the quotes would change the list.
        exec("ALTER ROLE " + role + " SET search_path = a, \"B b\", \"it's\", \"x,y\", \"q\"\"r\", public");
        exec("ALTER ROLE " + role + " SET temp_tablespaces = \"ts one \", pg_default");
        // This value has a comma as well but is no list of identifiers, so it must come back as
        // one text.
        exec("ALTER ROLE " + role + " SET DateStyle = 'SQL, DMY'");
        exec("ALTER ROLE " + role + " SET work_mem = '8MB'");
        exec("ALTER ROLE " + role + " IN DATABASE " + QuoteIdentifier(testdb::params().database, true)
             + " SET search_path = \"$user\", \"Sch ema\"");
    }
    const QString roleBefore = settings(G);
    const QString userBefore = settings(U);
    // Makes sure that the server stored the list with quoted items before the results are
    // compared.
    ASSERT_TRUE(roleBefore.contains("search_path=a, \\\"B b\\\"")) << roleBefore.toStdString();

    TfrmRole *w = OpenRole(G, omSource);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->txtSource->text().contains("SET search_path TO 'a', 'B b', 'it''s', 'x,y', 'q\"r', 'public'"))
        << w->txtSource->text().toStdString();
    w->OnChange();
    ASSERT_TRUE(Compile(w));
    EXPECT_EQ(settings(G), roleBefore);
    CloseEditor(w);

    TScriptSink sink;
    ASSERT_TRUE(Conn->OutputScript(3, QString(), U, sink));
    // No DROP OWNED is needed here, since this test grants U nothing. The stored settings vanish
    // with the role, so the rows compared below can only come from the script.
    exec("DROP ROLE " + U);
    roundtrip::RunLines(Conn, sink.Lines());
    EXPECT_EQ(settings(U), userBefore) << sink.Lines().join('\n').toStdString();
}

TEST_F(RoleEditorTest, DeleteOfARoleOwningObjectsKeepsTheWindow)
{
    // The server refuses to drop a role that owns a table, which makes the first delete fail.
    exec("CREATE TABLE " + schema() + ".owned (a int)");
    exec("ALTER TABLE " + schema() + ".owned OWNER TO " + G);
    TfrmRole *w = OpenRole(G);
    ASSERT_NE(w, nullptr);
    // Turns null by itself if the window is destroyed, so it can be tested safely where the raw
    // pointer could not.
    QPointer<TfrmRole> p(w);
    {
        TBoxes boxes;
        // Answers the confirmation with Yes, so the delete really reaches the server.
        boxes.Answers = {IDYES};
        GuardedCall([w] { w->actDeleteExecute(); });
        FlushEvents();
        EXPECT_FALSE(boxes.Texts.contains("オブジェクトが削除されました。"));
    }
    EXPECT_TRUE(p);
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" + G + "'"), "1");
    // With the table gone nothing holds the role any more, and the same window can repeat the
    // delete.
    exec("DROP TABLE " + schema() + ".owned");
    {
        TBoxes boxes;
        boxes.Answers = {IDYES};
        GuardedCall([w] { w->actDeleteExecute(); });
        FlushEvents();
        EXPECT_TRUE(boxes.Texts.contains("オブジェクトが削除されました。"));
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_roles WHERE rolname = '" + G + "'"), "0");
}

TEST_F(RoleEditorTest, Screenshot)
{
    exec("GRANT " + G + " TO " + U + " WITH ADMIN OPTION");
    TfrmUser *w = OpenUser(U);
    ASSERT_NE(w, nullptr);
    // A fixed size makes the pictures of different runs comparable. Events are handled before the
    // grab so that the layout has followed the new size.
    w->resize(754, 511);
    FlushEvents();
    // Checks only that the picture could be written; its content is for the eye and is compared
    // with nothing.
    EXPECT_TRUE(w->grab().toImage().save("/tmp/vantor-user-editor.png"));
    CloseEditor(w);
    TfrmRole *r = OpenRole(G);
    ASSERT_NE(r, nullptr);
    r->resize(754, 511);
    FlushEvents();
    EXPECT_TRUE(r->grab().toImage().save("/tmp/vantor-role-editor.png"));
    CloseEditor(r);
}

// A double click on a line of the schema list opens that schema's editor (once, the second
// double click brings the same window to the front), from the user and the role editor.
TEST_F(RoleEditorTest, SchemaListDoubleClickOpensTheSchemaEditor)
{
    // Both windows are opened before the first pass begins, so the role editor is already there
    // while the user editor is tested.
    for (TObjectEditor *w : {static_cast<TObjectEditor *>(OpenUser(U)), static_cast<TObjectEditor *>(OpenRole(G))}) {
        ASSERT_NE(w, nullptr);
        TPrivilegeList *list = dynamic_cast<TfrmRoleEditor *>(w)->chkSchema;
        for (int part : {0, 1}) { // the [CREATE] and the [USAGE] line
            const int line = list->LineOf(schema(), part);
            ASSERT_GE(line, 0);
            list->setCurrentRow(line);
            // The signal is sent directly, so the test depends neither on mouse positions nor on
            // the line being scrolled into view.
            emit list->itemDoubleClicked(list->item(line));
            FlushEvents();
        }
        QList<TfrmSchema *> opened;
        // Two double clicks on two lines of the same schema must leave exactly one schema window.
        for (QWidget *c : Main->ChildWindows())
            if (auto *e = qobject_cast<TfrmSchema *>(c))
                opened << e;
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0]->NameText(), schema());
        EXPECT_FALSE(w->Modified()) << "a double click changes no mark";
        // Closed here so that the role editor in the second pass has to open the window itself and
        // does not find the one from the first.
        CloseEditor(opened[0]);
        CloseEditor(w);
    }
}

} // namespace

// Privilege scripts against the sandbox server: the statements for the documented cases,
// the schema prefix option, an empty list, a grantor other than the owner, procedures,
// RETURNS TABLE functions, partitioned tables, the role mode (a quoted role name included),
// and each script re-applied to bare objects giving the same access lists.
#include "app/fmain.h"
#include "browser/fobject.h"
#include "browser/grantscript.h"
#include "core/kdeditorreg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "support/qstring_printer.h"
#include "support/testdb_mainwindow.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// The fixture creates real objects through SQL, has an open TfrmObject write their privilege
// script into a TScriptSink, and compares the lines with expected text or with the catalog. Tests
// reach the script through two wrappers, one asking for a single object and one for everything a
// role holds. Expected lines come from G(), and Statements() strips the separators where only the
// statements matter. Owner and Roles carry state from set-up to tear-down, and the global script
// option is shared between tests, so it is put back each time. In the tests that create their own
// objects, DDL and grants run before the window is opened.
class GrantTest : public testdb::MainWindowTest
{
protected:
    // Owner = 0 is the setting under which the script writes the schema prefix, and most expected
    // texts in these tests contain that prefix.
    void SetOptions(TkdOption &o) override
    {
        o.UpdateToCommit = true;
        TScriptOption::Global().Owner = 0;
    }
    void SetUp() override
    {
        testdb::MainWindowTest::SetUp();
        // The connected role owns what the tests create, so the owner's lines in the expected
        // scripts name it.
        Owner = scalar(QStringLiteral("SELECT current_user"));
    }
    void TearDown() override
    {
        // The connection windows go first: the roles own nothing then.
        CloseMain();
        // PostgreSQL refuses to drop a role that still owns objects or appears in an access list.
        // DROP OWNED clears both within the current database, which makes the DROP ROLE after it
        // possible.
        for (const QString &r : Roles)
            exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(QuoteIdentifier(r)));
        // SchemaPrefixFollowsTheOwnerOption ends with this global at 1, so it must not leak into
        // whatever runs next in the same process.
        TScriptOption::Global().Owner = 0;
        testdb::MainWindowTest::TearDown();
    }
    // Mode 1 scripts one object, found by schema and name, while the callers here add an OID for
    // functions and procedures. The lines come back raw, with each ";" as a line of its own.
    QStringList Grant(TfrmObject *f, const QString &s, const QString &name, const QString &cls, const QString &oid = {})
    {
        TScriptSink sink;
        f->OutputGrant(s, name, sink, 1, cls, oid);
        return sink.Lines();
    }
    // In mode 2 the first argument carries the role name instead of a schema, "%" stands in the
    // name's place, and class and OID stay empty. The role name is passed unquoted.
    QStringList RoleGrant(TfrmObject *f, const QString &role)
    {
        TScriptSink sink;
        f->OutputGrant(role, QStringLiteral("%"), sink, 2, QString(), QString());
        return sink.Lines();
    }
    QString Role(const QString &prefix)
    {
        // Roles belong to the whole server rather than to the test schema, so dropping the schema
        // would not remove them. The name is therefore made unique and remembered for TearDown.
        const QString r = testdb::uniqueName(prefix);
        exec(QStringLiteral("CREATE ROLE %1").arg(QuoteIdentifier(r)));
        Roles << r;
        return r;
    }
    // The access list as grantee/privilege/grantable, grantor left out, defaults filled in.
    QString Acl(const QString &catalog, const QString &column, const QString &kind, const QString &owner,
                const QString &where)
    {
        // Ordered by the entries' own texts: inside an aggregate "ORDER BY 1" sorts by the
        // constant 1, which left the order to the plan the server chose.
        return scalar(QStringLiteral(
            "SELECT string_agg(e, ',' ORDER BY e) FROM (SELECT format('%s/%s/%s', coalesce(r.rolname, 'PUBLIC'), "
            "a.privilege_type, a.is_grantable) AS e FROM %1 o, aclexplode(coalesce(o.%2, acldefault('%3', o.%4))) a "
            "LEFT JOIN pg_roles r ON r.oid = a.grantee WHERE %5) x").arg(catalog, column, kind, owner, where));
    }
    // Only the grantee is quoted here; the caller passes the object already quoted and with its
    // keyword, such as TABLE or FUNCTION. The multi-argument arg() fills all places in one pass,
    // so a "%1" inside a name would not be replaced again.
    QString G(const QString &priv, const QString &on, const QString &to, bool option = false)
    {
        return QStringLiteral("GRANT %1 ON %2 TO %3%4").arg(priv, on, QuoteIdentifier(to),
                                                               option ? QStringLiteral(" WITH GRANT OPTION") : QString());
    }

    // Kept unquoted; G() and the SQL texts quote it where it is used.
    QString Owner;
    // Unquoted names of the roles made by Role(), dropped by TearDown.
    QStringList Roles;
};

// Keeps everything except lines that are exactly ";", in the original order. {"GRANT a", ";",
// "GRANT b", ";"} becomes {"GRANT a", "GRANT b"}.
QStringList Statements(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (l != QLatin1String(";"))
            out << l;
    return out;
}

} // namespace

// A new object has a NULL access list, which PostgreSQL reads as the built-in default for its
// kind. The script has to spell that default out: the owner's privileges and, for functions and
// types, PUBLIC's as well.
TEST_F(GrantTest, DefaultListsGiveTheOwnersStatements)
{
    exec(QStringLiteral("CREATE TABLE %1.t (x int)").arg(schema()));
    exec(QStringLiteral("CREATE FUNCTION %1.f(a integer, OUT b text) RETURNS text LANGUAGE sql AS 'SELECT ''x'''").arg(schema()));
    exec(QStringLiteral("CREATE SEQUENCE %1.sq").arg(schema()));
    exec(QStringLiteral("CREATE TYPE %1.ty AS ENUM ('a')").arg(schema()));
    TfrmObject *f = Open();
    const QString t = QuoteIdentifier(schema()) + QStringLiteral(".") + QuoteIdentifier(QStringLiteral("t"));
    const QStringList lines = Grant(f, schema(), QStringLiteral("t"), QStringLiteral("TABLE"));
    QStringList expected;
    // The raw lines are compared here, so the alphabetical order and the separator are both
    // pinned: seven privileges give fourteen lines.
    for (const char *p : {"DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE", "UPDATE"})
        expected << G(QLatin1String(p), QStringLiteral("TABLE ") + t, Owner) << QStringLiteral(";");
    EXPECT_EQ(lines, expected);

    // The regproc cast takes a name without arguments and fails if it is overloaded, so there must
    // be just one f in the schema.
    const QString oid = scalar(QStringLiteral("SELECT '%1.f'::regproc::oid").arg(schema()));
    // The signature holds input arguments only: f(a integer, OUT b text) is written as f(integer).
    const QString fn = QStringLiteral("FUNCTION ") + QuoteIdentifier(schema()) + QStringLiteral(".") + QuoteIdentifier(QStringLiteral("f")) + QStringLiteral("(integer)");
    EXPECT_EQ(Statements(Grant(f, schema(), QStringLiteral("f"), QStringLiteral("FUNCTION"), oid)),
              (QStringList{G("EXECUTE", fn, "public"), G("EXECUTE", fn, Owner)}));
    const QString sq = QStringLiteral("SEQUENCE ") + QuoteIdentifier(schema()) + QStringLiteral(".") + QuoteIdentifier(QStringLiteral("sq"));
    // Unlike functions and types, sequences grant nothing to PUBLIC by default, so only the
    // owner's three lines are expected.
    EXPECT_EQ(Statements(Grant(f, schema(), QStringLiteral("sq"), QStringLiteral("SEQUENCE"))),
              (QStringList{G("SELECT", sq, Owner), G("UPDATE", sq, Owner), G("USAGE", sq, Owner)}));
    const QString ty = QStringLiteral("TYPE ") + QuoteIdentifier(schema()) + QStringLiteral(".") + QuoteIdentifier(QStringLiteral("ty"));
    EXPECT_EQ(Statements(Grant(f, schema(), QStringLiteral("ty"), QStringLiteral("TYPE"))),
              (QStringList{G("USAGE", ty, "public"), G("USAGE", ty, Owner)}));
    // Unsupported kinds, missing objects and a bad OID text.
    EXPECT_TRUE(Grant(f, schema(), QStringLiteral("t"), QStringLiteral("INDEX")).isEmpty());
    EXPECT_TRUE(Grant(f, schema(), QStringLiteral("nosuch"), QStringLiteral("TABLE")).isEmpty());
    // "1" is a well-formed number that matches no function, so the result is empty. Text that is
    // no number, as in the next check, throws instead.
    EXPECT_TRUE(Grant(f, schema(), QStringLiteral("f"), QStringLiteral("FUNCTION"), QStringLiteral("1")).isEmpty());
    EXPECT_THROW(Grant(f, schema(), QStringLiteral("f"), QStringLiteral("FUNCTION"), QStringLiteral("x1")), std::exception);
}

// One grantee may hold some privileges with the grant option and others without. The script must
// then write separate statements, because WITH GRANT OPTION applies to every privilege its GRANT
// lists.
TEST_F(GrantTest, EntriesGivePrivilegesGrantOptionAndPublic)
{
    const QString r = Role(QStringLiteral("g_r"));
    exec(QStringLiteral("CREATE TABLE %1.t (x int)").arg(schema()));
    // The first explicit REVOKE replaces the NULL default with a stored list, which here no longer
    // has an entry for the owner.
    exec(QStringLiteral("REVOKE ALL ON %1.t FROM %2").arg(schema(), QuoteIdentifier(Owner)));
    exec(QStringLiteral("GRANT SELECT, UPDATE ON %1.t TO PUBLIC").arg(schema()));
    exec(QStringLiteral("GRANT SELECT ON %1.t TO %2 WITH GRANT OPTION").arg(schema(), QuoteIdentifier(r)));
    exec(QStringLiteral("GRANT UPDATE ON %1.t TO %2").arg(schema(), QuoteIdentifier(r)));
    TfrmObject *f = Open();
    const QString t = QStringLiteral("TABLE ") + QuoteIdentifier(schema()) + QStringLiteral(".") + QuoteIdentifier(QStringLiteral("t"));
    const QStringList got = Statements(Grant(f, schema(), QStringLiteral("t"), QStringLiteral("TABLE")));
    EXPECT_TRUE(got.contains(G("SELECT", t, "public")));
    EXPECT_TRUE(got.contains(G("UPDATE", t, "public")));
    EXPECT_TRUE(got.contains(G("SELECT", t, r, true)));
    EXPECT_TRUE(got.contains(G("UPDATE", t, r, false)));
    // The owner gave up its own privileges: revoked first, so a replay does not keep them.
    const QString revoke = QStringLiteral("REVOKE ALL ON ") + t + QStringLiteral(" FROM ") + QuoteIdentifier(Owner);
    EXPECT_EQ(got.value(0), revoke);
    // One revoke for the owner, two grants for PUBLIC and two for the role.
    EXPECT_EQ(got.size(), 5);
    // An empty list ("{}") gives the owner's revoke alone.
    exec(QStringLiteral("REVOKE ALL ON %1.t FROM PUBLIC, %2").arg(schema(), QuoteIdentifier(r)));
    // Makes sure the list is stored and empty rather than NULL. NULL would mean the default, where
    // the owner holds everything, and the expected script would be a different one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT relacl::text FROM pg_class WHERE oid = '%1.t'::regclass").arg(schema())), QStringLiteral("{}"));
    EXPECT_EQ(Statements(Grant(f, schema(), QStringLiteral("t"), QStringLiteral("TABLE"))), QStringList{revoke});
}

TEST_F(GrantTest, SchemaPrefixFollowsTheOwnerOption)
{
    exec(QStringLiteral("CREATE TABLE %1.t (x int)").arg(schema()));
    TfrmObject *f = Open(); // the test schema is the current one
    struct Case { int owner; bool prefixed; };
    // With 0 the prefix is written even for the window's current schema; with 1 and 2 it is left
    // out there.
    for (const Case &c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        TScriptOption::Global().Owner = c.owner;
        const QString first = Grant(f, schema(), QStringLiteral("t"), QStringLiteral("TABLE")).value(0);
        EXPECT_EQ(first.contains(QuoteIdentifier(schema()) + QStringLiteral(".")), c.prefixed) << c.owner;
    }
    TScriptOption::Global().Owner = 1;
    // This window is opened on another schema. Under the same option value 1 the table now needs
    // its prefix, since the bare name would not refer to it.
    TfrmObject *other = Open(QString(), QStringLiteral("public"));
    EXPECT_TRUE(Grant(other, schema(), QStringLiteral("t"), QStringLiteral("TABLE")).value(0).contains(QuoteIdentifier(schema()) + "."));
}

// Reads the sample database without changing it, so its roles and grants must already exist there
// as the literals below describe them.
TEST_F(GrantTest, SampleObjectsProcedureAndGrantorOtherThanOwner)
{
    const testdb::Params &p = testdb::params();
    TfrmObject *f = Open(p.sampleDatabase, QStringLiteral("sales"));
    // sample_clerk received SELECT from sample_manager, not from the owner.
    const QStringList customers = Statements(Grant(f, QStringLiteral("sales"), QStringLiteral("customers"), QStringLiteral("TABLE")));
    EXPECT_TRUE(customers.contains(QStringLiteral("GRANT SELECT ON TABLE sales.customers TO sample_clerk"))) << customers.join("\n").toStdString();
    EXPECT_TRUE(customers.contains(QStringLiteral("GRANT SELECT ON TABLE sales.customers TO sample_manager WITH GRANT OPTION")));
    // A procedure is granted ON PROCEDURE, by its identity signature.
    const QString oid = testdb::scalar(testdb::connect(p.sampleDatabase).get(),
                                       QStringLiteral("SELECT 'sales.cancel_order'::regproc::oid"));
    // The class passed in is FUNCTION although the object is a procedure. The expected ON
    // PROCEDURE shows that the keyword does not simply repeat the class argument.
    const QStringList proc = Statements(Grant(f, QStringLiteral("sales"), QStringLiteral("cancel_order"), QStringLiteral("FUNCTION"), oid));
    // The loop below would pass on an empty list without checking anything, so an empty script
    // stops the test here.
    ASSERT_FALSE(proc.isEmpty());
    for (const QString &s : proc)
        EXPECT_TRUE(s.startsWith(QStringLiteral("GRANT EXECUTE ON PROCEDURE sales.cancel_order(bigint,pg_catalog.text) TO "))) << s.toStdString();
    EXPECT_TRUE(proc.contains(QStringLiteral("GRANT EXECUTE ON PROCEDURE sales.cancel_order(bigint,pg_catalog.text) TO sample_manager")))
        << proc.join("\n").toStdString();
}

TEST_F(GrantTest, RoleModeListsWhatTheRoleHolds)
{
    const testdb::Params &p = testdb::params();
    TfrmObject *f = Open(p.sampleDatabase, QStringLiteral("sales"));
    const QStringList manager = Statements(RoleGrant(f, QStringLiteral("sample_manager")));
    EXPECT_TRUE(manager.contains(QStringLiteral("GRANT SELECT ON TABLE sales.customers TO sample_manager WITH GRANT OPTION")));
    // Each line must end with this role as grantee, with or without the grant option, so a line
    // for another role fails the test.
    for (const QString &s : manager)
        EXPECT_TRUE(s.endsWith(QStringLiteral(" TO sample_manager")) || s.endsWith(QStringLiteral(" TO sample_manager WITH GRANT OPTION")))
            << s.toStdString();
    // The clerk is only a grantee; the manager's grants as grantor do not appear for it.
    const QStringList clerk = Statements(RoleGrant(f, QStringLiteral("sample_clerk")));
    EXPECT_TRUE(clerk.contains(QStringLiteral("GRANT SELECT ON TABLE sales.customers TO sample_clerk")));
    for (const QString &s : clerk)
        EXPECT_TRUE(s.contains(QStringLiteral(" TO sample_clerk"))) << s.toStdString();
}

// The role name contains a double quote, which has to be doubled inside a quoted identifier. It is
// looked up by its raw name but must appear quoted in the statements.
TEST_F(GrantTest, RoleModeFindsAQuotedRoleAndItsOwnObjects)
{
    const QString r = Role(QStringLiteral("q\"role"));
    exec(QStringLiteral("CREATE TABLE %1.t (x int)").arg(schema()));
    exec(QStringLiteral("CREATE TABLE %1.own (x int)").arg(schema()));
    // The table's access list is still NULL after the owner changes, so the default now gives the
    // new owner all table privileges without any GRANT.
    exec(QStringLiteral("ALTER TABLE %1.own OWNER TO %2").arg(schema(), QuoteIdentifier(r)));
    exec(QStringLiteral("GRANT INSERT ON %1.t TO %2").arg(schema(), QuoteIdentifier(r)));
    TfrmObject *f = Open();
    const QStringList got = Statements(RoleGrant(f, r));
    const QString t = QStringLiteral("TABLE ") + QuoteIdentifier(schema()) + QStringLiteral(".") + QuoteIdentifier(QStringLiteral("t"));
    const QString own = QStringLiteral("TABLE ") + QuoteIdentifier(schema()) + QStringLiteral(".") + QuoteIdentifier(QStringLiteral("own"));
    EXPECT_TRUE(got.contains(G("INSERT", t, r))) << got.join("\n").toStdString();
    // The role owns "own" with the default list: the owner's lines, no PUBLIC line.
    EXPECT_TRUE(got.contains(G("SELECT", own, r)));
    for (const QString &s : got)
        EXPECT_FALSE(s.endsWith(QStringLiteral(" TO public"))) << s.toStdString();
}

// A round trip: record the access lists, script them, rebuild the objects without privileges, run
// the script and compare the lists again. Between them the objects cover several kinds, and the
// names include one with non-ASCII letters and a role with a blank and quotes.
TEST_F(GrantTest, ScriptsReappliedToBareObjectsGiveTheSameLists)
{
    const QString r = Role(QStringLiteral("g_a"));
    const QString q = Role(QStringLiteral("g \"b\""));
    const QString s = schema();
    // Kept apart from the grants because these definitions run twice, while the grants run only
    // the first time. In the second round the script has to supply the privileges.
    const QStringList ddl = {
        QStringLiteral("CREATE TABLE %1.t (x int)").arg(s),
        QStringLiteral("CREATE TABLE %1.pt (x int) PARTITION BY RANGE (x)").arg(s),
        QStringLiteral("CREATE VIEW %1.\"v 表\" AS SELECT 1 AS c").arg(s),
        QStringLiteral("CREATE SEQUENCE %1.sq").arg(s),
        QStringLiteral("CREATE FUNCTION %1.tf(a int) RETURNS TABLE (b int, c text) LANGUAGE sql AS 'SELECT 1, ''x'''").arg(s),
        QStringLiteral("CREATE PROCEDURE %1.pr(IN a int, INOUT b int) LANGUAGE sql AS 'SELECT 1'").arg(s),
        QStringLiteral("CREATE TYPE %1.en AS ENUM ('a')").arg(s),
    };
    const QStringList grants = {
        QStringLiteral("GRANT SELECT, INSERT ON %1.t TO %2 WITH GRANT OPTION").arg(s, QuoteIdentifier(r)),
        QStringLiteral("GRANT DELETE ON %1.t TO %2").arg(s, QuoteIdentifier(q)),
        QStringLiteral("GRANT SELECT ON %1.pt TO PUBLIC").arg(s),
        QStringLiteral("GRANT UPDATE ON %1.\"v 表\" TO %2").arg(s, QuoteIdentifier(q)),
        QStringLiteral("GRANT USAGE ON SEQUENCE %1.sq TO %2").arg(s, QuoteIdentifier(r)),
        QStringLiteral("REVOKE EXECUTE ON FUNCTION %1.tf(int) FROM PUBLIC").arg(s),
        QStringLiteral("GRANT EXECUTE ON FUNCTION %1.tf(int) TO %2").arg(s, QuoteIdentifier(q)),
        QStringLiteral("GRANT EXECUTE ON PROCEDURE %1.pr(int, int) TO %2 WITH GRANT OPTION").arg(s, QuoteIdentifier(r)),
        QStringLiteral("REVOKE USAGE ON TYPE %1.en FROM PUBLIC").arg(s),
        QStringLiteral("GRANT USAGE ON TYPE %1.en TO %2").arg(s, QuoteIdentifier(q)),
    };
    for (const QString &d : ddl + grants)
        exec(d);
    // cls is the word given to OutputGrant, while kind is the letter acldefault() expects: "s" for
    // a sequence, "r" for other relations, "f" for routines and "T" for types. The remaining
    // fields tell Acl() which catalog row to read.
    struct Obj { QString name, cls, catalog, column, kind, owner, where; };
    // A subquery rather than a fetched OID: the schema is dropped and created again below, which
    // gives it a new OID, and the same condition must find the new objects too.
    const QString ns = QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = '%1')").arg(s);
    const QList<Obj> objects = {
        {"t", "TABLE", "pg_class", "relacl", "r", "relowner", "relname = 't' AND relnamespace = " + ns},
        {"pt", "TABLE", "pg_class", "relacl", "r", "relowner", "relname = 'pt' AND relnamespace = " + ns},
        {"v 表", "VIEW", "pg_class", "relacl", "r", "relowner", "relname = 'v 表' AND relnamespace = " + ns},
        {"sq", "SEQUENCE", "pg_class", "relacl", "s", "relowner", "relname = 'sq' AND relnamespace = " + ns},
        {"tf", "FUNCTION", "pg_proc", "proacl", "f", "proowner", "proname = 'tf' AND pronamespace = " + ns},
        {"pr", "FUNCTION", "pg_proc", "proacl", "f", "proowner", "proname = 'pr' AND pronamespace = " + ns},
        {"en", "TYPE", "pg_type", "typacl", "T", "typowner", "typname = 'en' AND typnamespace = " + ns},
    };
    TfrmObject *f = Open();
    QStringList before, script;
    for (const Obj &o : objects) {
        before << Acl(o.catalog, o.column, o.kind, o.owner, o.where);
        QString oid;
        // Functions and procedures are passed by OID, since a name alone may stand for several
        // overloads; the other kinds are found by schema and name.
        if (o.catalog == QLatin1String("pg_proc"))
            oid = scalar(QStringLiteral("SELECT oid FROM pg_proc WHERE ") + o.where);
        const QStringList lines = Grant(f, s, o.name, o.cls, oid);
        EXPECT_FALSE(lines.isEmpty()) << o.name.toStdString();
        script += lines;
    }
    f->close();
    Flush();
    // Bare objects: the same definitions, every privilege revoked, then the script.
    exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(s));
    exec(QStringLiteral("CREATE SCHEMA %1").arg(s));
    for (const QString &d : ddl)
        exec(d);
    // Fresh objects start with default privileges, such as EXECUTE for PUBLIC on tf, which the
    // first round had revoked. Left in place, they would distort the comparison or hide a line
    // missing from the script. ALL TABLES covers the view and the partitioned table too, and
    // ROUTINES covers the procedure. The type is named on its own because REVOKE has no form for
    // all types in a schema.
    for (const QString &rev : {QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM PUBLIC, CURRENT_USER"),
                               QStringLiteral("REVOKE ALL ON ALL SEQUENCES IN SCHEMA %1 FROM PUBLIC, CURRENT_USER"),
                               QStringLiteral("REVOKE ALL ON ALL ROUTINES IN SCHEMA %1 FROM PUBLIC, CURRENT_USER"),
                               QStringLiteral("REVOKE ALL ON TYPE %1.en FROM PUBLIC, CURRENT_USER")})
        exec(rev.arg(s));
    // Every line is sent as a complete command, so this replay relies on the script never
    // splitting a statement over several lines.
    for (const QString &line : script)
        if (line != QLatin1String(";"))
            exec(line);
    // before was filled in the order of objects, so the same index pairs each object with its
    // earlier list.
    for (int i = 0; i < objects.size(); ++i) {
        const Obj &o = objects.at(i);
        EXPECT_EQ(Acl(o.catalog, o.column, o.kind, o.owner, o.where), before.at(i)) << o.name.toStdString();
    }
}

// The function, procedure and type source editor against the sandbox server: the editor
// table's contract, captions of overloads, the text of every kind of type, re-creating a
// type with its privileges and comments, compiles that fail and roll back, new objects from
// the templates, procedures, the script option Owner, and the round trip of every function,
// procedure and type of the sample database in scratch copies of it.
#include "app/fsample.h"
#include "browser/fobject.h"
#include "browser/objlist.h"
#include "controls/kdcomctrls.h"
#include "controls/fprint.h"
#include "controls/kdmemo.h"
#include "controls/kdprinter.h"
#include "controls/kdstdctl.h"
#include "core/kdcatalogfollow.h"
#include "core/kddialogsupport.h"
#include "core/kdopeners.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "editors/editor_fixture.h"
#include "editors/source_editor.h"
#include "controls/kdchklst.h"
#include "controls/kdcomctrls.h"
#include "frames/grant_frame.h"
#include "main/program_windows.h"
#include "sqltools/function_runner.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "support/editor_contract.h"
#include "support/modal.h"
#include "support/roundtrip.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Shared helpers for the tests below. Objects are opened by code: 51 is a procedure, 52 a function
// and 55 a type. A test opens a window through Conn, changes its boxes or text, compiles it and
// then asks the server's catalog what really happened, so that a message alone is not taken as
// proof.
class SourceEditorTest : public EditorDbTest
{
protected:
    // The windows the editor opens (function runner, sample) come from the program's own
    // opener table.
    void SetUp() override
    {
        // The opener table is global. It is filled after the base fixture is up and emptied after
        // the base teardown has run, so the openers are there for as long as the fixture's windows
        // may need them, and the next test starts from an empty table.
        EditorDbTest::SetUp();
        RegisterProgramWindows();
    }
    void TearDown() override
    {
        EditorDbTest::TearDown();
        UnregisterProgramWindows();
        kdopeners::Clear();
    }
    // The schema's name as it has to stand in SQL text. The windows are given schema() itself,
    // because they take the bare name and do their own quoting.
    QString S() const { return QuoteIdentifier(schema(), false); }
    QString Oid(const QString &signature)
    {
        // The cast to regprocedure lets the server resolve the signature, so type names may be
        // written in their usual aliases. A signature that matches no routine is an error there
        // and not an empty result. The OID is what tells overloads of one name apart.
        return scalar("SELECT " + QuoteLiteral(signature) + "::regprocedure::oid");
    }
    TfrmSource *OpenSource(int code, const QString &name, quint32 oid = 0, TOpenMode mode = omSource,
                           const QString &schemaName = QString())
    {
        // An empty schemaName stands for the test schema, and an OID of 0 leaves the object to be
        // found by its name. The result is null when no new window was made, as for an object that
        // is already open, and also when the window is not a source editor.
        QWidget *w = Conn->OpenObject(code, schemaName.isEmpty() ? schema() : schemaName, name, mode, false, 0, oid);
        FlushEvents();
        return qobject_cast<TfrmSource *>(w);
    }
    TfrmSource *OpenNew(int code)
    {
        // An empty name asks for the window of a new object; nothing is looked up on the server
        // for it by name.
        return OpenSource(code, QString());
    }
    // The editor's lines as it shows them (a body's lines each one).
    static QStringList MemoLines(TfrmSource *w)
    {
        // The pair \r\n has to come before the single \r in the pattern. Tried the other way
        // round, a Windows line end would count as two breaks and put an empty line after each
        // line.
        return w->txtSource->text().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    }
    static void CompileWindow(TfrmSource *w)
    {
        // Compile may close the window, as it does after a new function has been created, so the
        // pointer can be dangling when this returns. Tests where that can happen hold a QPointer
        // and look at it first. The events are flushed so that a pending close is finished by
        // then.
        GuardedCall([w] { w->Compile(); });
        FlushEvents();
    }
    QString Identity() const
    {
        // The tail of the title of a window on an existing object, in the form " @
        // database/host:port". A window for a new object has no such tail.
        const testdb::Params &p = testdb::params();
        return " @ " + p.database + "/" + p.host + ":" + p.port;
    }
};

TEST_F(SourceEditorTest, EditorTableContractForProceduresFunctionsAndTypes)
{
    exec("CREATE FUNCTION " + S() + ".f(a integer, b text) RETURNS integer LANGUAGE sql AS $$ SELECT a $$");
    exec("CREATE PROCEDURE " + S() + ".p(a integer) LANGUAGE sql AS $$ SELECT a $$");
    exec("CREATE TYPE " + S() + ".t AS ENUM ('x', 'y')");
    struct Case {
        int code;
        QString name;
        quint32 oid;
    };
    // The procedure and the type are opened by name alone, with OID 0, while the function is
    // opened by its OID. The same contract is then checked for all three, so both ways of finding
    // an object are covered.
    const QList<Case> cases = {
        {51, "p", 0},
        {52, "f", Oid(schema() + ".f(integer,text)").toUInt()},
        {55, "t", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        TEditorContract c;
        c.Owner = Conn;
        c.Code = k.code;
        c.Schema = schema();
        c.Name = k.name;
        c.OID = k.oid;
        // Source 0, privileges 1, references 2; the definition mode shows the source.
        c.PagesOfModes = {{omDefine, 0}, {omSource, 0}, {omGrant, 1}, {omCross, 2}};
        CheckEditorContract(c);
    }
}

TEST_F(SourceEditorTest, CaptionsCarryArgumentTypesAndOverloadsOpenSideBySide)
{
    // A second schema with a function of the same name and arguments shows that windows are told
    // apart by schema as well as by overload.
    exec("CREATE SCHEMA " + QuoteIdentifier(schema() + "_2", true));
    const QString s2 = schema() + "_2";
    exec("CREATE FUNCTION " + S() + ".f(a integer, b text) RETURNS integer LANGUAGE sql AS $$ SELECT a $$");
    exec("CREATE FUNCTION " + S() + ".f() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$");
    exec("CREATE FUNCTION " + QuoteIdentifier(s2, true) + ".f(a integer, b text) RETURNS integer LANGUAGE sql AS $$ SELECT 2 $$");
    const int before = Main->ChildWindows().size();
    TfrmSource *two = OpenSource(52, "f", Oid(schema() + ".f(integer,text)").toUInt());
    TfrmSource *none = OpenSource(52, "f", Oid(schema() + ".f()").toUInt());
    TfrmSource *other = OpenSource(52, "f", Oid(s2 + ".f(integer,text)").toUInt(), omSource, s2);
    ASSERT_TRUE(two && none && other);
    // The argument types come from the server: integer is a word of the SQL grammar and stands
    // bare, text is an ordinary catalog type and carries its schema. A routine without arguments
    // gets no parentheses at all in its title, while the task caption is the bare name.
    EXPECT_EQ(two->windowTitle(), "FUNCTION - " + schema() + ".f(integer,pg_catalog.text)" + Identity());
    EXPECT_EQ(none->windowTitle(), "FUNCTION - " + schema() + ".f" + Identity());
    EXPECT_EQ(other->windowTitle(), "FUNCTION - " + s2 + ".f(integer,pg_catalog.text)" + Identity());
    EXPECT_EQ(two->TaskCaption(), "f");
    EXPECT_EQ(Main->ChildWindows().size(), before + 3);
    // The same overload again fronts its window.
    EXPECT_EQ(OpenSource(52, "f", Oid(schema() + ".f(integer,text)").toUInt()), nullptr);
    EXPECT_EQ(Main->ChildWindows().size(), before + 3);
    // The text is the server's definition and a line ";".
    const QStringList lines = MemoLines(two);
    EXPECT_TRUE(lines.first().startsWith("CREATE OR REPLACE FUNCTION " + schema() + ".f(a integer, b text)")) << lines.first();
    EXPECT_EQ(lines.last(), ";");
    // Two types of one name in two schemas.
    exec("CREATE TYPE " + S() + ".t AS (a int)");
    exec("CREATE TYPE " + QuoteIdentifier(s2, true) + ".t AS (a int)");
    TfrmSource *t1 = OpenSource(55, "t");
    TfrmSource *t2 = OpenSource(55, "t", 0, omSource, s2);
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(t1->windowTitle(), "TYPE - " + schema() + ".t" + Identity());
    EXPECT_EQ(t2->windowTitle(), "TYPE - " + s2 + ".t" + Identity());
    for (QWidget *w : {static_cast<QWidget *>(two), static_cast<QWidget *>(none), static_cast<QWidget *>(other),
                       static_cast<QWidget *>(t1), static_cast<QWidget *>(t2)})
        CloseEditor(w);
    // The schema still holds two functions' worth of tests and a type, and PostgreSQL refuses to
    // drop a schema that is not empty unless CASCADE is given. The windows on those objects are
    // closed before this.
    exec("DROP SCHEMA " + QuoteIdentifier(s2, true) + " CASCADE");
}

// One kind of type with the statements that make it and the text the editor has to show for it.
// The cases run in order in one schema and may build on each other: the case for "trange" has no
// setup because the case before it has already created that type.
struct TypeTextCase {
    const char *what;
    QStringList setup; // %1 = the quoted schema
    QString name;
    QStringList expected; // after the CREATE TYPE line; %1 = the quoted schema
};

TEST_F(SourceEditorTest, EveryKindOfTypeReadsAsItsCreateTextAndRunsBack)
{
    // The 29 blanks fill a one-letter name up to 30 columns, and "B" with its quotes takes 27. The
    // long attribute name has 31 characters, so it is followed by a single blank. The server's own
    // type names are expected, so varchar(10) comes back as character varying(10) and int[] as
    // integer[].
    const QString pad = QString(29, ' ');
    const QList<TypeTextCase> cases = {
        {"composite with lengths, a collation and a long name",
         {"CREATE TYPE %1.comp AS (a integer, \"B\" varchar(10), n numeric(10,2), c text COLLATE \"C\", "
          "abcdefghijklmnopqrstuvwxyz_0123 int[])"},
         "comp",
         {"AS (", "    a" + pad + "integer,", "    \"B\"" + QString(27, ' ') + "character varying(10),",
          "    n" + pad + "numeric(10,2),", "    c" + pad + "text COLLATE \"C\",",
          "    abcdefghijklmnopqrstuvwxyz_0123 integer[]", ")", ";"}},
        {"composite without attributes", {"CREATE TYPE %1.empty AS ()"}, "empty", {"AS (", ")", ";"}},
        {"enum in sort order with a quote",
         {"CREATE TYPE %1.mood AS ENUM ('sad', 'it''s')", "ALTER TYPE %1.mood ADD VALUE 'first' BEFORE 'sad'"},
         "mood",
         {"AS ENUM (", "    'first',", "    'sad',", "    'it''s'", ")", ";"}},
        {"range with a collation and a difference function in the schema",
         {"CREATE FUNCTION %1.tdiff(a time, b time) RETURNS float8 LANGUAGE sql IMMUTABLE STRICT "
          "AS $$ SELECT EXTRACT(EPOCH FROM (a - b))::float8 $$",
          "CREATE TYPE %1.slot AS RANGE (SUBTYPE = time, SUBTYPE_DIFF = %1.tdiff)",
          "CREATE TYPE %1.trange AS RANGE (SUBTYPE = text, COLLATION = \"C\")"},
         "slot",
         {"AS RANGE (", "    SUBTYPE = \"time\"", "  , SUBTYPE_OPCLASS = time_ops", "  , SUBTYPE_DIFF = %1.tdiff", ")", ";"}},
        {"range over text with its collation", {}, "trange",
         {"AS RANGE (", "    SUBTYPE = text", "  , SUBTYPE_OPCLASS = text_ops", "  , COLLATION = \"C\"", ")", ";"}},
        {"shell type", {"CREATE TYPE %1.shell"}, "shell", {";"}},
    };
    for (const TypeTextCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &sql : c.setup)
            exec(sql.arg(S()));
        TfrmSource *w = OpenSource(55, c.name);
        ASSERT_NE(w, nullptr);
        // Here replace is used where the setup uses arg: many of the expected lines have no %1,
        // and QString::arg prints a warning for a text without a place marker.
        QStringList expected{"CREATE TYPE " + S() + "." + c.name};
        for (const QString &l : c.expected)
            expected << QString(l).replace("%1", S());
        EXPECT_EQ(MemoLines(w), expected);
        // Drop and run the text again: the server takes it and reads back the same.
        const QStringList before = MemoLines(w);
        CloseEditor(w);
        // The window is closed first and the object dropped behind it. Running the text must then
        // bring back a type that reads the same line by line, so the text is checked twice:
        // against the expected lines and against what the server makes of it.
        exec("DROP TYPE " + S() + "." + c.name + " CASCADE");
        roundtrip::RunLines(Conn, before);
        w = OpenSource(55, c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(MemoLines(w), before);
        CloseEditor(w);
    }
}

TEST_F(SourceEditorTest, BaseTypeTextQualifiesItsFunctionsAndQuotesItsDefault)
{
    // A base type and its input and output functions need each other. The bare CREATE TYPE makes a
    // shell, the functions can then name it, and the second CREATE TYPE fills the shell in. The
    // functions borrow the server's textin and textout, so no library has to be loaded.
    exec("CREATE TYPE " + S() + ".bt");
    exec("CREATE FUNCTION " + S() + ".bt_in(cstring) RETURNS " + S() + ".bt AS 'textin' LANGUAGE internal IMMUTABLE STRICT");
    exec("CREATE FUNCTION " + S() + ".bt_out(" + S() + ".bt) RETURNS cstring AS 'textout' LANGUAGE internal IMMUTABLE STRICT");
    exec("CREATE TYPE " + S() + ".bt (INPUT = " + S() + ".bt_in, OUTPUT = " + S()
         + ".bt_out, INTERNALLENGTH = VARIABLE, DEFAULT = 'it''s', CATEGORY = 'U')");
    TfrmSource *w = OpenSource(55, "bt");
    ASSERT_NE(w, nullptr);
    // The text spells out settings that the CREATE above left to their defaults, such as the
    // alignment and the delimiter. VARIABLE reads back as -1, the form in which the catalog keeps
    // it, and the quote in the default value is doubled again.
    const QStringList expected = {"CREATE TYPE " + S() + ".bt", "(", "    INPUT = " + S() + ".bt_in",
                                  "  , OUTPUT = " + S() + ".bt_out", "  , INTERNALLENGTH = -1",
                                  "  , ALIGNMENT = int4", "  , STORAGE = plain", "  , CATEGORY = 'U'",
                                  "  , PREFERRED = FALSE", "  , DEFAULT = 'it''s'", "  , DELIMITER = ','",
                                  "  , COLLATABLE = FALSE", ")", ";"};
    EXPECT_EQ(MemoLines(w), expected);
    CloseEditor(w);
    // The text runs: a second type made from it under another name takes the same functions.
    QStringList copy = expected;
    copy[0] = "CREATE TYPE " + S() + ".bt2";
    exec("CREATE TYPE " + S() + ".bt2");
    exec("CREATE FUNCTION " + S() + ".bt2_in(cstring) RETURNS " + S() + ".bt2 AS 'textin' LANGUAGE internal IMMUTABLE STRICT");
    exec("CREATE FUNCTION " + S() + ".bt2_out(" + S() + ".bt2) RETURNS cstring AS 'textout' LANGUAGE internal IMMUTABLE STRICT");
    copy[2] = "    INPUT = " + S() + ".bt2_in";
    copy[3] = "  , OUTPUT = " + S() + ".bt2_out";
    roundtrip::RunLines(Conn, copy);
    // The catalog holds the value itself, so the doubled quote has become a single one. A text
    // that quoted the default wrongly would have failed to run or stored something else.
    EXPECT_EQ(scalar("SELECT typdefault FROM pg_type WHERE oid = '" + schema() + ".bt2'::regtype"), "it's");
}

TEST_F(SourceEditorTest, RecreatedTypeKeepsPrivilegesAndComments)
{
    // Roles belong to the whole server and not to a database or schema, so their names have to be
    // unique among test runs and the roles have to be dropped by hand at the end.
    const QString role = testdb::uniqueName("src_role");
    const QString owner = testdb::uniqueName("src_owner");
    exec("CREATE ROLE " + role);
    exec("CREATE ROLE " + owner);
    exec("GRANT CREATE, USAGE ON SCHEMA " + S() + " TO " + owner);
    exec("CREATE TYPE " + S() + ".addr AS (zip text, city text)");
    exec("ALTER TYPE " + S() + ".addr OWNER TO " + owner);
    exec("COMMENT ON TYPE " + S() + ".addr IS '住所 ''型'''");
    exec("COMMENT ON COLUMN " + S() + ".addr.zip IS '郵便番号'");
    // A new type grants USAGE to PUBLIC by default, so this REVOKE is lost on re-creation unless
    // the editor repeats it. The GRANT with its grant option, the foreign owner and the two
    // comments are lost with the old type in the same way.
    exec("REVOKE USAGE ON TYPE " + S() + ".addr FROM PUBLIC");
    exec("GRANT USAGE ON TYPE " + S() + ".addr TO " + role + " WITH GRANT OPTION");
    TfrmSource *w = OpenSource(55, "addr");
    ASSERT_NE(w, nullptr);
    QStringList lines = MemoLines(w);
    ASSERT_EQ(lines.size(), 6);
    lines[3] += ",";
    lines.insert(4, "    street                        text");
    w->txtSource->setText(lines.join('\n'));
    EXPECT_TRUE(w->Modified());
    TBoxes boxes;
    QStringList ran;
    // The observer sees the statements on the main connection and writes into the local list by
    // reference. It is removed right after the compile, so that it can neither outlive the list
    // nor collect later statements.
    Conn->dbsMain()->setStatementObserver([&](const QString &sql) { ran << sql; });
    CompileWindow(w);
    Conn->dbsMain()->setStatementObserver({});
    EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    EXPECT_FALSE(w->Modified());
    // The type's identity is checked first, in the compile's transaction, then it is re-created.
    ASSERT_GE(ran.size(), 2);
    EXPECT_TRUE(IsFollowedCheckSQL(ran.first()));
    EXPECT_TRUE(ran.at(1).startsWith("DROP TYPE " + S() + ".addr")) << ran.join("\n");
    // Attribute numbers above 0 are the type's own; a composite type keeps its attributes in
    // pg_attribute under typrelid. Three of them show that the added line reached the server.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_attribute WHERE attrelid = (SELECT typrelid FROM pg_type WHERE oid = '"
                     + schema() + ".addr'::regtype) AND attnum > 0"),
              "3");
    EXPECT_EQ(scalar("SELECT obj_description('" + schema() + ".addr'::regtype, 'pg_type')"), "住所 '型'");
    EXPECT_EQ(scalar("SELECT col_description(typrelid, 1) FROM pg_type WHERE oid = '" + schema() + ".addr'::regtype"),
              "郵便番号");
    // The grant option is asked for explicitly, since plain USAGE would also be reported if the
    // option had been lost on the way. The next check is the reverse: PUBLIC must not have got its
    // default privilege back.
    EXPECT_EQ(scalar("SELECT has_type_privilege('" + role + "', '" + schema() + ".addr', 'USAGE WITH GRANT OPTION')"), "t");
    EXPECT_EQ(scalar("SELECT has_type_privilege('public', '" + schema() + ".addr', 'USAGE')"), "f");
    EXPECT_EQ(scalar("SELECT pg_get_userbyid(typowner) FROM pg_type WHERE oid = '" + schema() + ".addr'::regtype"), owner);
    // An unchanged text runs no DROP and no CREATE, only the privileges, and still succeeds.
    ran.clear();
    boxes.Texts.clear();
    Conn->dbsMain()->setStatementObserver([&](const QString &sql) { ran << sql; });
    CompileWindow(w);
    Conn->dbsMain()->setStatementObserver({});
    EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    // A needless DROP would fail for a type in use and change its OID, so the unchanged text must
    // not lead to one.
    for (const QString &sql : ran) {
        EXPECT_FALSE(sql.contains("DROP TYPE")) << sql.toStdString();
        EXPECT_FALSE(sql.contains("CREATE TYPE")) << sql.toStdString();
    }
    EXPECT_EQ(scalar("SELECT has_type_privilege('" + role + "', '" + schema() + ".addr', 'USAGE')"), "t");
    CloseEditor(w);
    // The order matters: PostgreSQL refuses to drop a role that still owns an object or holds a
    // privilege. Dropping the type frees both roles from it, and the REVOKE takes away what the
    // owner held on the schema.
    exec("DROP TYPE " + S() + ".addr");
    exec("REVOKE ALL ON SCHEMA " + S() + " FROM " + owner);
    exec("DROP ROLE " + role);
    exec("DROP ROLE " + owner);
}

TEST_F(SourceEditorTest, AwkwardNamesOpenScriptAndRecreate)
{
    // The names hold a dot and a double quote, a blank with capitals, and a reserved word. Any of
    // them breaks a statement or a lookup that forgets the quotes or splits the name at its dot.
    const QStringList names = {"日本.型\"q", "Upper Case", "select"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString q = S() + "." + QuoteIdentifier(name, true);
        exec("CREATE TYPE " + q + " AS ENUM ('a')");
        // The function has the same name as the type and takes it as its argument. That makes the
        // name ambiguous for a careless lookup, and it makes the function depend on the type.
        exec("CREATE FUNCTION " + q + "(v " + q + ") RETURNS text LANGUAGE sql AS $$ SELECT v::text $$");
        TfrmSource *t = OpenSource(55, name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->windowTitle(), "TYPE - " + schema() + "." + QuoteIdentifier(name, false) + Identity());
        EXPECT_EQ(MemoLines(t).first(), "CREATE TYPE " + S() + "." + QuoteIdentifier(name));
        QString text = t->txtSource->text();
        text.replace("'a'", "'a',\n    'b'");
        t->txtSource->setText(text);
        {
            // The function of the type goes with it only by CASCADE: the DROP is refused and
            // nothing changes.
            TBoxes boxes;
            CompileWindow(t);
            ASSERT_EQ(boxes.Flags.size(), 1);
            // The mask leaves the icon bits of the message box flags and drops those for the
            // buttons, so the check asks for an error box whatever its buttons are.
            EXPECT_EQ(boxes.Flags.first() & 0xF0, MB_ICONERROR);
        }
        // The OID is found through pg_proc by the plain name as a literal, which spares a
        // signature in which the awkward name would have to be quoted twice over.
        const QString oid = scalar("SELECT p.oid FROM pg_proc p WHERE p.pronamespace = '" + schema()
                                   + "'::regnamespace AND p.proname = " + QuoteLiteral(name));
        TfrmSource *f = OpenSource(52, name, oid.toUInt());
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->windowTitle().startsWith("FUNCTION - " + schema() + "." + QuoteIdentifier(name, false) + "(")) << f->windowTitle();
        CloseEditor(f);
        // With the function gone nothing depends on the type any more. The window is still open
        // with the edited text that was refused, and the same compile now goes through.
        exec("DROP FUNCTION " + q + "(" + q + ")");
        {
            TBoxes boxes;
            CompileWindow(t);
            EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
        }
        // The quoted name is itself passed as a literal, so its double quotes stay and its single
        // quotes would be escaped. to_regtype gives null for an unknown type, and the result would
        // then be empty and not "a,b".
        EXPECT_EQ(scalar("SELECT string_agg(enumlabel, ',' ORDER BY enumsortorder) FROM pg_enum WHERE enumtypid = "
                         "to_regtype(" + QuoteLiteral(q) + ")"),
                  "a,b");
        CloseEditor(t);
    }
}

// A composite type whose attributes are of types whose names need their quotes ("char", the
// one-byte type; a mixed-case enum "Mood"; a type named by a keyword), an array of one and
// varchar(5), opened in the type editor: the editor's texts of the three types, run in that
// order into an empty database, give the same `pg_dump --schema-only` as the original.
TEST_F(SourceEditorTest, ACompositeOfQuotedTypeNamesRunsIntoAnEmptyDatabaseAsItWas)
{
    // The quoted "char" is PostgreSQL's one-byte type, while char without quotes means
    // character(1); the composite has both, so a text that drops the quotes changes a column's
    // type without any error. The types m and k are written without a schema here, but the
    // editor's text is expected to add it.
    exec("CREATE TYPE " + S() + ".\"Mood\" AS ENUM ('sad', 'ok');"
         "CREATE TYPE " + S() + ".\"select\" AS ENUM ('x', 'y');"
         "CREATE TYPE " + S() + ".\"Odd \"\"T\"\"\" AS (a \"char\", m \"Mood\", k \"select\", v varchar(5), ms \"Mood\"[],"
         " c char, t text)");
    QList<QStringList> texts;
    for (const QString &name : {QStringLiteral("Mood"), QStringLiteral("select"), QStringLiteral("Odd \"T\"")}) {
        TfrmSource *w = OpenSource(55, name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        texts << MemoLines(w);
        CloseEditor(w);
    }
    const QStringList &composite = texts.last();
    EXPECT_TRUE(composite.contains("    a" + QString(29, ' ') + "\"char\",")) << composite.join('\n').toStdString();
    // A type of a schema is written with its schema, so the text reads the same type whatever
    // the search path.
    EXPECT_TRUE(composite.contains("    m" + QString(29, ' ') + S() + ".\"Mood\",")) << composite.join('\n').toStdString();
    EXPECT_TRUE(composite.contains("    k" + QString(29, ' ') + S() + ".\"select\",")) << composite.join('\n').toStdString();

    const QString empty = testdb::uniqueName("vantor_types");
    // template0 holds nothing but what the server itself ships, so no object that somebody added
    // to template1 can help the texts along or show up in the dump.
    testdb::exec(testdb::connect().get(), "CREATE DATABASE " + empty + " TEMPLATE template0");
    // A guard and not a last line of the test, because an ASSERT leaves the test function early.
    // The destructor drops the database in that case too.
    struct Drop {
        QString db;
        ~Drop() { testdb::dropDatabase(db); }
    } drop{empty};
    // The texts name the schema but do not create it, so it has to be there before they run.
    testdb::exec(testdb::connect(empty).get(), "CREATE SCHEMA " + QuoteIdentifier(schema(), true));
    const testdb::Params &p = testdb::params();
    TfrmObject *target = TfrmObject::Create({p.host, p.port, empty, schema(), p.user, p.password});
    ASSERT_NE(target, nullptr);
    FlushEvents();
    // The two enums come first in the list and the composite last, since its attributes refer to
    // them.
    for (const QStringList &text : texts)
        roundtrip::RunLines(target, text);
    // The connection window is closed before the guard drops the database, because PostgreSQL does
    // not drop a database that still has sessions.
    target->close();
    FlushEvents();
    const QStringList args{"-n", roundtrip::ExactPattern(schema())};
    const QString original = roundtrip::SchemaDump(args);
    // This looks at the original dump before the comparison: it must show the quoted type, or two
    // equal dumps would say nothing about the quotes.
    EXPECT_TRUE(original.contains("\"char\"")) << original.toStdString();
    EXPECT_EQ(roundtrip::SchemaDump(args, empty), original);
}

// Takes USAGE / EXECUTE away from PUBLIC on the privilege page, as the user would.
void RevokeFromPublicOnThePage(TfrmSource *w)
{
    // The selection is cleared first, so that the change applies to the row of PUBLIC alone and
    // not to rows that happened to be selected before.
    TfraGrant *f = w->fraGrant;
    f->lstGrant->clearSelection();
    bool found = false;
    for (int i = 0; i < f->lstGrant->topLevelItemCount(); ++i)
        if (f->lstGrant->topLevelItem(i)->text(0) == "public") {
            f->lstGrant->topLevelItem(i)->setSelected(true);
            found = true;
        }
    // A failed ASSERT leaves this helper but not the test that called it. The test then goes on
    // with an unchanged privilege page and reports its own failures.
    ASSERT_TRUE(found);
    // The first box stands for USAGE of a type and EXECUTE of a function. Setting its state is
    // followed by a direct call of the click handler, which does the work that a user's click
    // would start.
    f->chkGrant->SetStateL(0, Qt::Unchecked);
    f->chkGrantClick();
}

TEST_F(SourceEditorTest, PrivilegePageChangesRunWithTheTextInOneTransaction)
{
    exec("CREATE TYPE " + S() + ".e AS ENUM ('a')");
    exec("CREATE FUNCTION " + S() + ".f() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$");
    // A type: edited text and a privilege taken from PUBLIC, on the source page.
    TfrmSource *t = OpenSource(55, "e");
    ASSERT_NE(t, nullptr);
    // The page's change is made while the source page is the current one. It has to be kept until
    // the compile and must not depend on the privilege page being shown.
    RevokeFromPublicOnThePage(t);
    QString text = t->txtSource->text();
    text.replace("'a'", "'a',\n    'z'");
    t->txtSource->setText(text);
    {
        TBoxes boxes;
        CompileWindow(t);
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    }
    // The type was dropped and made again with the new label, and a new type starts with USAGE for
    // PUBLIC. The result is therefore right only if the REVOKE ran after the CREATE.
    EXPECT_EQ(scalar("SELECT has_type_privilege('public', '" + schema() + ".e', 'USAGE')"), "f");
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_enum WHERE enumtypid = '" + schema() + ".e'::regtype"), "2");
    CloseEditor(t);
    // A function on its privilege page: the text runs again and the REVOKE with it.
    TfrmSource *w = OpenSource(52, "f", Oid(schema() + ".f()").toUInt(), omGrant);
    ASSERT_NE(w, nullptr);
    RevokeFromPublicOnThePage(w);
    EXPECT_TRUE(w->Modified());
    QStringList ran;
    // The compile's own statements; the connection window's catalog notice that follows it
    // reads the list and the open windows' objects.
    Conn->dbsMain()->setStatementObserver([&](const QString &sql) {
        // The notice runs on the same connection and would mix its catalog queries into the list,
        // so statements sent while it is active are left out.
        if (!Conn->InCatalogNotice())
            ran << sql;
    });
    {
        TBoxes boxes;
        CompileWindow(w);
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    }
    Conn->dbsMain()->setStatementObserver({});
    // The routine's identity checked in the transaction (its argument list read as the server
    // reads it), then the text and the REVOKE, each followed by the check again.
    QStringList sent;
    // With the identity checks and the reading of the argument list taken out, two statements must
    // remain, in this order: the text, then the REVOKE. The complete list is still used below, to
    // see that a check was the first and the last statement of all.
    for (const QString &sql : ran)
        if (!IsFollowedCheckSQL(sql) && !sql.contains("to_regtype"))
            sent << sql;
    ASSERT_EQ(sent.size(), 2) << ran.join("\n").toStdString();
    EXPECT_TRUE(IsFollowedCheckSQL(ran.first()));
    EXPECT_TRUE(sent.at(0).startsWith("CREATE OR REPLACE FUNCTION"));
    EXPECT_TRUE(sent.at(1).startsWith("REVOKE EXECUTE ON FUNCTION")) << sent.at(1);
    EXPECT_TRUE(IsFollowedCheckSQL(ran.last()));
    EXPECT_EQ(scalar("SELECT has_function_privilege('public', '" + schema() + ".f()', 'EXECUTE')"), "f");
    CloseEditor(w);
}

TEST_F(SourceEditorTest, TypeInUseIsNotRecreatedAndNothingChanges)
{
    exec("CREATE TYPE " + S() + ".st AS ENUM ('a', 'b')");
    // The table's column depends on the type, so a DROP TYPE without CASCADE is refused. CASCADE
    // would take the column and its data along, which is why the editor must fail here and not
    // force its way.
    exec("CREATE TABLE " + S() + ".uses (v " + S() + ".st)");
    TfrmSource *w = OpenSource(55, "st");
    ASSERT_NE(w, nullptr);
    QString text = w->txtSource->text();
    text.replace("'b'", "'b',\n    'c'");
    w->txtSource->setText(text);
    TBoxes boxes;
    CompileWindow(w);
    ASSERT_EQ(boxes.Flags.size(), 1);
    EXPECT_EQ(boxes.Flags.first() & 0xF0, MB_ICONERROR) << boxes.Texts.join("\n");
    // Still modified, with the text as typed: the user can correct it and compile again, and the
    // window would ask before closing. The catalog shows the old labels, so the failed attempt
    // left the type alone.
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->txtSource->text(), text) << "the text stays as typed";
    EXPECT_EQ(scalar("SELECT string_agg(enumlabel, ',' ORDER BY enumsortorder) FROM pg_enum WHERE enumtypid = '"
                     + schema() + ".st'::regtype"),
              "a,b");
    CloseEditor(w);
}

TEST_F(SourceEditorTest, FunctionWithASyntaxErrorRollsBackShowsTheErrorAndKeepsTheText)
{
    TfrmSource *w = OpenNew(52);
    ASSERT_NE(w, nullptr);
    // The boxes are set without going through their exit handlers, so no template is written over
    // the text that follows.
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("ok");
    // Two statements with a semicolon line after each. The first is valid and runs; the second
    // lacks its closing parenthesis. Only if both belong to one transaction does the error of the
    // second undo the first.
    const QString text = "CREATE FUNCTION " + S() + ".ok() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$\n;\n"
                         "CREATE FUNCTION " + S() + ".broken( RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$\n;\n";
    w->txtSource->setText(text);
    TBoxes boxes;
    // The QPointer turns null when the window is deleted, so the checks below never touch a window
    // that is gone.
    QPointer<TfrmSource> alive(w);
    CompileWindow(w);
    ASSERT_TRUE(alive) << "the window stays";
    ASSERT_EQ(boxes.Flags.size(), 1);
    EXPECT_EQ(boxes.Flags.first() & 0xF0, MB_ICONERROR);
    EXPECT_FALSE(boxes.Texts.first().isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_proc WHERE pronamespace = '" + schema() + "'::regnamespace"), "0")
        << "the first statement was rolled back";
    EXPECT_EQ(w->txtSource->text(), text);
    EXPECT_TRUE(w->Modified());
    // The window must still count as new, because nothing was created that it could be attached
    // to.
    EXPECT_TRUE(w->IsNew());
    CloseEditor(w);
}

TEST_F(SourceEditorTest, ClosingAModifiedWindowCompilesAndStaysWhenTheCompileFails)
{
    exec("CREATE FUNCTION " + S() + ".f() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$");
    TfrmSource *w = OpenSource(52, "f", Oid(schema() + ".f()").toUInt());
    ASSERT_NE(w, nullptr);
    QString text = w->txtSource->text();
    // The broken word makes the compile fail when the window asks to be compiled on closing.
    text.replace("SELECT 1", "SELEC 1");
    w->txtSource->setText(text);
    QPointer<TfrmSource> alive(w);
    // The editor sits inside an MDI subwindow. Closing that one is what the user's close button
    // does, and it brings the question.
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    {
        TBoxes boxes;
        // The answers are used in order: Yes to the question whether to compile, then OK to the
        // error box that the failed compile shows.
        boxes.Answers = {IDYES, IDOK};
        sub->close();
        FlushEvents();
        ASSERT_EQ(boxes.Texts.size(), 2);
        EXPECT_EQ(boxes.Texts.first(), "情報が変更されています。コンパイルしますか？");
        EXPECT_EQ(boxes.Flags.at(1) & 0xF0, MB_ICONERROR);
    }
    ASSERT_TRUE(alive) << "a failed compile keeps the window";
    EXPECT_TRUE(w->Modified());
    // The old body still answers on the server, so the failed text has replaced nothing.
    EXPECT_EQ(scalar("SELECT " + S() + ".f()"), "1");
    TBoxes boxes;
    // With No the edit is dropped and the close goes on, although the text still cannot be
    // compiled.
    boxes.Answers = {IDNO};
    sub->close();
    FlushEvents();
    EXPECT_FALSE(alive) << "No closes without compiling";
}

TEST_F(SourceEditorTest, CompileInsideTheUsersOpenBlockUndoesOnlyItsOwnStatements)
{
    exec("CREATE TABLE " + S() + ".work (v int)");
    // The block is opened on the connection window as the user would do it. In PostgreSQL an error
    // makes a whole block unusable unless it is rolled back to a savepoint inside it, so the
    // compile must neither end this block nor leave its error in it.
    Conn->ExecuteSQL("BEGIN");
    Conn->ExecuteSQL("INSERT INTO " + S() + ".work VALUES (1)");
    TfrmSource *w = OpenNew(52);
    ASSERT_NE(w, nullptr);
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("bad");
    // The server checks the body of an SQL function when the function is created, so the unknown
    // column is an error at once and not at the first call.
    w->txtSource->setText("CREATE FUNCTION " + S() + ".bad() RETURNS integer LANGUAGE sql AS $$ SELECT nosuch $$");
    {
        TBoxes boxes;
        CompileWindow(w);
        ASSERT_EQ(boxes.Flags.size(), 1);
        EXPECT_EQ(boxes.Flags.first() & 0xF0, MB_ICONERROR);
    }
    // The user's pending row is still there and the block is usable.
    db::Query *q = Conn->OpenSQL("SELECT count(*) FROM " + S() + ".work");
    // One row means two things: the block accepts statements again, and the insert made before the
    // compile was not rolled back with it.
    EXPECT_EQ(q->field(0).asString(), "1");
    q->close();
    Conn->ExecuteSQL("ROLLBACK");
    CloseEditor(w);
}

TEST_F(SourceEditorTest, NewFunctionFromTheTemplateCompilesAndCloses)
{
    TfrmSource *w = OpenNew(52);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "FUNCTION - 新規");
    EXPECT_EQ(w->pagObject->count(), 3);
    // All three pages exist from the start, but the privileges and references of an object that is
    // not there yet have nothing to show, so those two tabs stay hidden.
    EXPECT_TRUE(w->pagObject->isTabVisible(0));
    EXPECT_FALSE(w->pagObject->isTabVisible(1));
    EXPECT_FALSE(w->pagObject->isTabVisible(2));
    // The user leaves the schema box with the name still empty, then names the function.
    w->cmbSchema->Save();
    w->cmbSchema->setEditText(schema());
    // The argument tells which box was left: true for the schema box, false for the name box. The
    // first exit writes the template with the name still empty, which leaves ".()" on its first
    // line; the later one fills the name in without writing the template anew.
    w->txtNameExit(true);
    QStringList lines = MemoLines(w);
    ASSERT_EQ(lines.size(), 22);
    EXPECT_TRUE(lines.first().startsWith("CREATE FUNCTION " + S() + ".()")) << lines.first();
    w->txtName->Save();
    w->txtName->setText("calc");
    w->txtNameExit(false);
    lines = MemoLines(w);
    EXPECT_EQ(lines.first(), "CREATE FUNCTION " + S() + ".calc() /* (引数, 引数...) */");
    // Fill it in; a ";" line inside the body belongs to the body.
    lines[1] = "RETURNS integer";
    lines[5] = "  RETURN 41 + 1";
    lines.insert(6, ";");
    w->txtSource->setText(lines.join('\n'));
    TBoxes boxes;
    QPointer<TfrmSource> alive(w);
    CompileWindow(w);
    EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    EXPECT_EQ(scalar("SELECT " + S() + ".calc()"), "42");
    EXPECT_FALSE(alive) << "a new function's window closes";
}

// Leaving the name box fills in the template; the focus that moves on by itself while the
// window is hidden (closed, or put away behind another maximised window) is no such exit:
// the untouched window stays unmodified and closes without a question.
TEST_F(SourceEditorTest, AWindowHiddenWithTheFocusInItsNameBoxGetsNoTemplate)
{
    TfrmSource *w = OpenNew(52);
    ASSERT_NE(w, nullptr);
    QPointer<TfrmSource> alive(w);
    // The focus has to sit in the name box for the test to mean anything, and a widget takes the
    // focus only in an active window. The ASSERT below makes sure of that before the window is
    // hidden.
    w->parentWidget()->showMaximized();
    QApplication::setActiveWindow(w->window());
    w->txtName->setFocus();
    FlushEvents();
    ASSERT_TRUE(w->txtName->hasFocus());
    // Hiding the window moves the focus away from the box just as a click elsewhere would. The
    // difference the editor has to see is that the window is no longer visible.
    w->parentWidget()->hide();
    FlushEvents();
    EXPECT_TRUE(TrimBlanks(w->txtSource->text()).isEmpty()) << w->txtSource->text().toStdString();
    EXPECT_FALSE(w->Modified());
    w->parentWidget()->show();
    FlushEvents();
    TBoxes boxes;
    // An untouched window must close without a question. If one came, the recorded texts would not
    // be empty and would appear in the failure message.
    w->parentWidget()->close();
    FlushEvents();
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(' ').toStdString();
    EXPECT_FALSE(alive);
}

TEST_F(SourceEditorTest, NewTypeBecomesAnExistingTypeWindow)
{
    TfrmSource *w = OpenNew(55);
    ASSERT_NE(w, nullptr);
    // Only the name box goes through its exit handler here. The template still has the schema on
    // its first line, so the handler reads the current text of the schema box too.
    w->cmbSchema->setEditText(schema());
    w->txtName->Save();
    w->txtName->setText("pt");
    w->txtNameExit(false);
    ASSERT_EQ(MemoLines(w).size(), 40);
    EXPECT_EQ(MemoLines(w).first(), "CREATE TYPE " + S() + ".pt");
    // The whole template is replaced by a single statement without a closing semicolon line; the
    // end of the text ends the statement as well.
    w->txtSource->setText("CREATE TYPE " + S() + ".pt AS (x float8, y float8)");
    TBoxes boxes;
    CompileWindow(w);
    EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    // Unlike a new function's window, which closes, this one stays and turns into the editor of
    // the type it has created. The title gets the object and the connection, the name boxes are
    // locked, and the two hidden pages appear.
    EXPECT_FALSE(w->IsNew());
    EXPECT_EQ(w->windowTitle(), "TYPE - " + schema() + ".pt" + Identity());
    EXPECT_FALSE(w->pnlName->isEnabled());
    EXPECT_TRUE(w->pagObject->isTabVisible(1));
    EXPECT_TRUE(w->pagObject->isTabVisible(2));
    EXPECT_EQ(scalar("SELECT typtype FROM pg_type WHERE oid = '" + schema() + ".pt'::regtype"), "c");
    CloseEditor(w);
}

TEST_F(SourceEditorTest, LeavingTheNameBoxForTheTextWritesTheTemplate)
{
    TfrmSource *w = OpenNew(55);
    ASSERT_NE(w, nullptr);
    // The test works with real focus changes and not with direct calls of the handler, so the main
    // window has to be active first.
    Main->activateWindow();
    w->txtName->setFocus();
    FlushEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->txtName);
    w->txtName->setText("pt");
    // Another window taking the focus is no exit of the box.
    TfrmSource *other = OpenNew(52);
    ASSERT_NE(other, nullptr);
    // The name box lost the focus to a window that was just opened, yet the text is still empty.
    // The template is written when the focus goes to another control of the same editor, which the
    // move to the text below does.
    EXPECT_TRUE(w->txtSource->text().isEmpty());
    CloseEditor(other);
    w->txtName->setFocus();
    FlushEvents();
    w->txtSource->setFocus();
    FlushEvents();
    EXPECT_EQ(MemoLines(w).value(0), "CREATE TYPE " + S() + ".pt");
    EXPECT_TRUE(w->Modified());
    // A fixed size makes the picture comparable between runs. The test checks that the file was
    // written, not what it shows.
    w->resize(900, 420);
    FlushEvents();
    EXPECT_TRUE(w->grab().toImage().save("/tmp/vantor-source-new-type.png"));
    CloseEditor(w);
}

TEST_F(SourceEditorTest, LeavingAnEditedTextWithoutCompilingReloadsItBeforeTheNextCompile)
{
    exec("CREATE FUNCTION " + S() + ".f() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$");
    TfrmSource *w = OpenSource(52, "f", Oid(schema() + ".f()").toUInt());
    ASSERT_NE(w, nullptr);
    const QString original = w->txtSource->text();
    QString edited = original;
    edited.replace("SELECT 1", "SELECT 2");
    // The edit is valid SQL on purpose. If the dropped text were still compiled later, nothing
    // would fail and the function would quietly return 2.
    w->txtSource->setText(edited);
    {
        // The page change asks; No drops the edit and the new page loads.
        TBoxes boxes;
        boxes.Answers = {IDNO};
        // The change of page starts the question by itself. After No the page change goes on, and
        // the source text must be back to what the server holds, even though its page is no longer
        // the current one.
        w->pagObject->setCurrentWidget(w->tabGrant);
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList{"情報が変更されています。コンパイルしますか？"});
    }
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabGrant);
    EXPECT_EQ(w->txtSource->text(), original) << "the dropped edit is gone from the text as well";
    TBoxes boxes;
    CompileWindow(w);
    EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    // The compile ran on the text that was loaded again, so the function still returns 1.
    EXPECT_EQ(scalar("SELECT " + S() + ".f()"), "1");
    CloseEditor(w);
}

TEST_F(SourceEditorTest, SavedSourcesUseTheKindsFolderAndTheCreatedRoutine)
{
    QTemporaryDir dir;
    TkdOption &o = TkdOption::Global();
    o.SaveBeforeSrc = true;
    o.SaveAfterSrc = true;
    o.SaveBeforeSrcDir = dir.path() + "/before/";
    o.SaveAfterSrcDir = dir.path() + "/after/";
    // With the dialog, numbering and heading options off, the path of a saved file is fixed, for
    // example after/<schema>/FUNCTION/made.SQL, and the file begins with the script itself.
    o.SaveBeforeSrcDialog = o.SaveAfterSrcDialog = o.SaveBeforeSrcRenum = o.SaveAfterSrcRenum = false;
    o.SaveBeforeSrcHead = o.SaveAfterSrcHead = false;
    // A file that cannot be opened reads as an empty text, so a missing file shows up as a failed
    // comparison with its path in reach and does not stop the test.
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Scripts leave out the login schema (script option Owner 1).
    TScriptOption::Global().Owner = 1;
    // A new function: the after-source is the routine the compile created.
    TfrmSource *w = OpenNew(52);
    ASSERT_NE(w, nullptr);
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("made");
    w->txtSource->setText("CREATE FUNCTION " + S() + ".made(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a $$");
    {
        TBoxes boxes;
        CompileWindow(w);
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    }
    // The routine's script, with the body check off around its creation.
    const QString checkOff = "SET check_function_bodies = false\r\n;\r\n";
    // The text typed above was CREATE FUNCTION with the schema. The file has CREATE OR REPLACE
    // without it, so it was made from the routine in the catalog and by the script options, and
    // not copied from the editor.
    EXPECT_TRUE(read(dir.path() + "/after/" + schema() + "/FUNCTION/made.SQL")
                    .startsWith(checkOff + "CREATE OR REPLACE FUNCTION made(a integer)"))
        << read(dir.path() + "/after/" + schema() + "/FUNCTION/made.SQL").toStdString()
        << QDir(dir.path() + "/after/" + schema()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
    // A procedure goes to the PROCEDURE folder, before and after.
    exec("CREATE PROCEDURE " + S() + ".pr() LANGUAGE sql AS $$ SELECT 1 $$");
    // The procedure is compiled unchanged. The before file holds it as it was and the after file
    // as it came back, so both begin with the same words.
    TfrmSource *p = OpenSource(51, "pr");
    ASSERT_NE(p, nullptr);
    {
        TBoxes boxes;
        CompileWindow(p);
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    }
    for (const QString when : {"before", "after"})
        EXPECT_TRUE(read(dir.path() + "/" + when + "/" + schema() + "/PROCEDURE/pr.SQL").startsWith(checkOff + "CREATE OR REPLACE PROCEDURE"))
            << when.toStdString();
    CloseEditor(p);
    // The options are global; left on, later tests would write source files as well.
    o.SaveBeforeSrc = o.SaveAfterSrc = false;
}

TEST_F(SourceEditorTest, EmptyNameOrSchemaIsRefusedBeforeAnythingRuns)
{
    TfrmSource *w = OpenNew(55);
    ASSERT_NE(w, nullptr);
    // The text is complete and would run, so nothing but the check of the two boxes can keep the
    // type from being created.
    w->txtSource->setText("CREATE TYPE " + S() + ".never AS (a int)");
    TBoxes boxes;
    w->cmbSchema->setEditText(schema());
    // A name of blanks counts as empty. The name is checked while the schema is filled in, then
    // the schema while the name is; both messages land in the one list, in that order.
    w->txtName->setText("  ");
    CompileWindow(w);
    w->txtName->setText("never");
    w->cmbSchema->setEditText("");
    CompileWindow(w);
    EXPECT_EQ(boxes.Texts, (QStringList{"名前を入力して下さい。", "スキーマ名を入力して下さい。"}));
    EXPECT_EQ(boxes.Flags, (QList<int>{MB_ICONWARNING | MB_OK, MB_ICONWARNING | MB_OK}));
    // to_regtype gives null for a type that does not exist, so neither attempt reached the server
    // with the text.
    EXPECT_EQ(scalar("SELECT to_regtype('" + schema() + ".never') IS NULL"), "t");
    CloseEditor(w);
}

TEST_F(SourceEditorTest, ProcedureOpensLikeAFunctionAndDropsAsAProcedure)
{
    exec("CREATE PROCEDURE " + S() + ".move(a integer, INOUT b integer) LANGUAGE plpgsql AS $$ BEGIN b := a; END $$");
    // An INOUT parameter counts as an input, so the signature has two integers, and the title
    // shows both.
    const quint32 oid = Oid(schema() + ".move(integer,integer)").toUInt();
    // The object list shows procedures among the functions, with their OID.
    TfrmSource *w = OpenSource(52, "move", oid);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Kind(), TSourceKind::Procedure);
    EXPECT_EQ(w->windowTitle(), "PROCEDURE - " + schema() + ".move(integer,integer)" + Identity());
    EXPECT_TRUE(MemoLines(w).first().startsWith("CREATE OR REPLACE PROCEDURE " + schema() + ".move("));
    EXPECT_FALSE(w->actExec->isEnabled()) << "procedures are not executed here";
    EXPECT_TRUE(w->actDelete->isEnabled());
    EXPECT_FALSE(w->btnSample->isVisibleTo(w));
    // Opened by its own code and name, the same window comes to the front.
    EXPECT_EQ(OpenSource(51, "move"), nullptr);
    // Compile runs the text again (CREATE OR REPLACE).
    {
        TBoxes boxes;
        CompileWindow(w);
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    }
    TBoxes boxes;
    // Yes answers the question and OK the message that the object has been dropped. The question
    // is the one place where the user can stop the deletion.
    boxes.Answers = {IDYES, IDOK};
    QPointer<TfrmSource> alive(w);
    GuardedCall([w] { w->actDeleteExecute(); });
    FlushEvents();
    EXPECT_EQ(boxes.Texts, (QStringList{"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
    // The OID is used and not the name, so an overload of the same name could not hide a missing
    // DROP. The window has nothing left to show and closes.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_proc WHERE oid = " + QString::number(oid)), "0");
    EXPECT_FALSE(alive);
}

TEST_F(SourceEditorTest, DeleteWithCascadeAndAFailedDropKeepsTheWindow)
{
    exec("CREATE FUNCTION " + S() + ".f(a integer, b text) RETURNS integer LANGUAGE sql AS $$ SELECT a $$");
    // The view calls the function and therefore depends on it, which makes a plain DROP FUNCTION
    // fail.
    exec("CREATE VIEW " + S() + ".v AS SELECT " + S() + ".f(1, 'x') AS r");
    TfrmSource *w = OpenSource(52, "f", Oid(schema() + ".f(integer,text)").toUInt());
    ASSERT_NE(w, nullptr);
    QStringList ran;
    {
        TBoxes boxes;
        // The first answer is Yes to the question, the second closes the error box that takes the
        // place of the success message.
        boxes.Answers = {IDYES, IDOK};
        Conn->dbsMain()->setStatementObserver([&](const QString &sql) { ran << sql; });
        GuardedCall([w] { w->actDeleteExecute(); });
        Conn->dbsMain()->setStatementObserver({});
        FlushEvents();
        ASSERT_EQ(boxes.Texts.size(), 2);
        EXPECT_EQ(boxes.Flags.at(1) & 0xF0, MB_ICONERROR) << "the view depends on it";
        EXPECT_NE(boxes.Texts.at(1), "オブジェクトが削除されました。");
    }
    // The statement that was sent has no CASCADE, since its box was not ticked. The arguments are
    // written with the types' schemas, so they mean the same types whatever the search path is.
    EXPECT_TRUE(ran.contains("DROP FUNCTION " + S() + ".f(integer,pg_catalog.text)")) << ran.join("\n");
    QPointer<TfrmSource> alive(w);
    EXPECT_TRUE(alive);
    // With the CASCADE box ticked the view goes as well.
    TBoxes boxes;
    boxes.Answers = {IDYES, IDOK};
    // The hook sees a message box before it is answered and ticks the check items it offers. The
    // window is the same one as before, so the failed attempt has left it able to try again.
    boxes.OnBox = [](MessageBoxRequest &r) {
        for (MsgCheckItem &item : r.items)
            item.Checked = true;
    };
    GuardedCall([w] { w->actDeleteExecute(); });
    FlushEvents();
    EXPECT_EQ(boxes.Texts.last(), "オブジェクトが削除されました。");
    EXPECT_EQ(scalar("SELECT to_regclass('" + schema() + ".v') IS NULL"), "t");
    EXPECT_FALSE(alive);
}

TEST_F(SourceEditorTest, ExecuteSaveAndSampleButtons)
{
    // The capital letter makes the name one that needs quotes in SQL but is shown and passed on
    // without them, as the checks of the signature below expect.
    exec("CREATE FUNCTION " + S() + ".\"Calc\"(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a $$");
    TfrmSource *w = OpenSource(52, "Calc", Oid(schema() + ".\"Calc\"(integer)").toUInt());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->actExec->isEnabled());
    EXPECT_TRUE(w->actSave->isEnabled());
    {
        // 実行 opens the function runner on this function, its arguments in the tree.
        TBoxes boxes;
        w->actExec->trigger();
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList{});
        QList<TfrmExecProc *> runners;
        for (QWidget *c : Main->ChildWindows())
            if (auto *r = qobject_cast<TfrmExecProc *>(c))
                runners << r;
        ASSERT_EQ(runners.size(), 1);
        TfrmExecProc *r = runners.first();
        // The runner writes the catalog's short type name int4, where the editor's title would say
        // integer.
        EXPECT_EQ(r->windowTitle(), "ストアドプログラム実行 - " + schema() + ".\"Calc\"(int4)" + Identity());
        EXPECT_EQ(r->Signature().Schema, schema());
        EXPECT_EQ(r->Signature().Name, "Calc");
        // The OID goes along with the name, so the runner works on this overload even when there
        // are others.
        EXPECT_EQ(r->Signature().Oid, Oid(schema() + ".\"Calc\"(integer)").toUInt());
        EXPECT_TRUE(r->Signature().Found);
        ASSERT_EQ(r->Signature().Args.size(), 1);
        EXPECT_EQ(r->Signature().Args.first().Name, "a");
        EXPECT_EQ(r->Signature().Args.first().TypeName, "int4");
        EXPECT_EQ(r->txtName->text(), "Calc");
        EXPECT_EQ(r->cmbSchema->currentText(), schema());
        // A second 実行 brings the same runner to the front.
        w->actExec->trigger();
        FlushEvents();
        // The comparison gives 0 or 1 for a window, so the sum is the number of runners.
        int count = 0;
        for (QWidget *c : Main->ChildWindows())
            count += qobject_cast<TfrmExecProc *>(c) != nullptr;
        EXPECT_EQ(count, 1);
        CloseEditor(r);
    }
    // An edit disables execute, print and save until the text is compiled or reverted.
    w->txtSource->insert("-- note\n");
    EXPECT_TRUE(w->Modified());
    EXPECT_FALSE(w->actExec->isEnabled());
    EXPECT_FALSE(w->actSave->isEnabled());
    EXPECT_TRUE(w->actCompile->isEnabled());
    {
        TBoxes boxes;
        boxes.Answers = {IDYES};
        // Reload throws the edit away and therefore asks first. After Yes the text is the server's
        // again and the locked actions come back.
        GuardedCall([w] { w->Reload(); });
        EXPECT_EQ(boxes.Texts, QStringList{"全ての変更を取り消しますか？"});
    }
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(w->actSave->isEnabled());
    // Save writes the text without byte-order mark in the configured encoding.
    QTemporaryDir dir;
    TkdOption::Global().Encoding = 2;
    TkdOption::Global().FileDir = dir.path();
    QString proposed;
    // The hook stands in for the save dialog: it notes the proposed file name and answers with a
    // path of its own. The previous hook is kept and put back afterwards, since it is global.
    auto previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        proposed = r.FileName;
        return dir.filePath("out.sql");
    });
    {
        TBoxes boxes;
        w->actSave->trigger();
        EXPECT_EQ(boxes.Texts, QStringList{"スクリプトが出力されました。"});
    }
    SetSaveFileHook(previous);
    EXPECT_EQ(proposed, dir.path() + "/" + schema() + ".Calc.sql");
    QFile f(dir.filePath("out.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Lines are joined with Windows line ends and the last line gets one too. The bytes are read
    // as UTF-8 and compared with the text in the window.
    EXPECT_EQ(QString::fromUtf8(bytes), MemoLines(w).join("\r\n") + "\r\n");
    // The folder was set without a slash at its end. After saving, the option holds the folder of
    // the chosen file with a slash, ready for the next proposal.
    EXPECT_EQ(TkdOption::Global().FileDir, dir.path() + "/");
    // サンプル shows the function sample beside the editor, one window per editor.
    {
        TBoxes boxes;
        w->actSample->trigger();
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList{});
    }
    // A sample is a window of its own and not a child of the main window, so it is searched among
    // the top-level widgets. Hidden ones are left out, because a closed window may linger until it
    // is deleted.
    auto samples = [] {
        QList<TfrmSample *> l;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TfrmSample *>(t); s && s->isVisible())
                l << s;
        return l;
    };
    ASSERT_EQ(samples().size(), 1);
    QPointer<TfrmSample> sample = samples().first();
    ASSERT_TRUE(sample);
    EXPECT_TRUE(sample->isVisible());
    EXPECT_EQ(sample->windowTitle(), "FUNCTION - サンプル");
    QFile sampleFile(TfrmSample::SampleFolder() + "/function.sql");
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(sample->txtSample->text().isEmpty());
    // The expected text is the sample file itself, decoded by the same rule, so the wording of the
    // sample can change without touching this test.
    EXPECT_EQ(sample->txtSample->text(), DecodeFileText(sampleFile.readAll(), GetFileEncoding()));
    w->actSample->trigger();
    FlushEvents();
    // The pointer is compared and not just the count, so closing the old sample and opening
    // another one would be noticed.
    EXPECT_EQ(samples(), QList<TfrmSample *>{sample.data()});
    // Closed by itself, the next サンプル makes a new one; closing the editor closes its
    // sample window too.
    sample->close();
    FlushEvents();
    EXPECT_FALSE(sample);
    // A sample is opened again so that the last part has one to lose: closing the editor must take
    // it along.
    w->actSample->trigger();
    FlushEvents();
    ASSERT_EQ(samples().size(), 1);
    sample = samples().first();
    CloseEditor(w);
    FlushEvents();
    EXPECT_FALSE(sample);
    EXPECT_TRUE(samples().isEmpty());
}

TEST_F(SourceEditorTest, PrintLaysTheTextOutUnderItsTitle)
{
    exec("CREATE FUNCTION " + S() + ".\"集計\"(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a * 2 $$");
    TfrmSource *w = OpenSource(52, "集計", Oid(schema() + ".\"集計\"(integer)").toUInt());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->actPrint->isEnabled());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("source.pdf");
    // The hook gives the file name that a PDF printer would otherwise ask the user for.
    auto previous = TfrmPrint::SetFileNameHook([&](QWidget *, const QString &) { return pdf; });
    // The print dialog is modal, so the action does not return until the dialog is closed, and
    // whatever answers it must be queued beforehand. The timer looks for the dialog and queues
    // itself again when it is not up yet. The function is declared before it is assigned so that
    // the lambda can refer to it.
    std::function<void()> onDialog;
    onDialog = [&] {
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<TfrmPrint *>(QApplication::activeModalWidget());
            if (!d) {
                onDialog();
                return;
            }
            d->cmbPrinterName->setCurrentIndex(d->cmbPrinterName->findText(TkdPrinter::PdfPrinterName()));
            d->btnOk->click();
        });
    };
    onDialog();
    w->actPrint->trigger();
    TfrmPrint::SetFileNameHook(previous);
    QProcess text;
    // pdftotext turns the printed file back into text, and "-" sends it to standard output. The
    // program has to be installed where the tests run.
    text.start("pdftotext", {"-raw", "-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The title carries the schema and the name without quotes. Finding it together with the body
    // shows that Japanese and Latin text both reached the page as text that can be read back.
    EXPECT_TRUE(printed.contains(schema() + ".集計")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("SELECT a * 2")) << printed.toStdString();
    CloseEditor(w);
}

TEST_F(SourceEditorTest, ScriptOwnerOptionDecidesTheQualificationOfTheCreateLineOnly)
{
    // The function calls itself by its qualified name in capitals, which the server folds to lower
    // case. The spelling tells the call in the body apart from the name on the CREATE line, so a
    // rewrite that touched the body would show.
    exec("CREATE FUNCTION " + S() + ".calc_total(p integer) RETURNS integer LANGUAGE plpgsql AS $$ BEGIN "
         "IF p <= 0 THEN RETURN 0; END IF; RETURN p + " + S() + ".CALC_TOTAL(p - 1); END $$");
    exec("CREATE TYPE " + S() + ".pair AS (a int, b int)");
    const quint32 oid = Oid(schema() + ".calc_total(integer)").toUInt();
    const int saved = TScriptOption::Global().Owner;
    // With 0 the script keeps the schema, with 2 it leaves it out. The prefix expected below
    // follows from that, for the function and for the type.
    for (int owner : {0, 2}) {
        SCOPED_TRACE(owner);
        TScriptOption::Global().Owner = owner;
        TScriptSink f;
        ASSERT_TRUE(Conn->OutputScript(52, schema(), "calc_total", f, QString(), QString(), oid));
        const QString prefix = owner == 2 ? QString() : S() + ".";
        // After the line that switches the body check off.
        EXPECT_EQ(f.Lines().value(2), "CREATE OR REPLACE FUNCTION " + prefix + "calc_total(p integer)");
        EXPECT_TRUE(f.Lines().join("\n").contains(S() + ".CALC_TOTAL(p - 1)")) << "the body keeps its names";
        EXPECT_EQ(f.Lines().last(), ";");
        TScriptSink t;
        ASSERT_TRUE(Conn->OutputScript(55, schema(), "pair", t));
        EXPECT_EQ(t.Lines().first(), "CREATE TYPE " + prefix + "pair");
    }
    TScriptOption::Global().Owner = saved;
    // The script without qualification runs in the login schema.
    TScriptOption::Global().Owner = 2;
    TScriptSink f;
    ASSERT_TRUE(Conn->OutputScript(52, schema(), "calc_total", f, QString(), QString(), oid));
    TScriptOption::Global().Owner = saved;
    // The function is dropped first, so that the result below comes from the script and not from
    // the original. The body's call still names the schema, and the unqualified CREATE has to land
    // in that same schema for it to work.
    exec("DROP FUNCTION " + S() + ".calc_total(integer)");
    roundtrip::RunLines(Conn, f.Lines());
    // The calls add up to 3 + 2 + 1 + 0 = 6, so the recursion found the new function at each step.
    EXPECT_EQ(scalar("SELECT " + S() + ".calc_total(3)"), "6");
}

// ---- the sample database ----------------------------------------------------------------------

// The entries of pg_dump (schema only, no owners or privileges) of one schema, by their
// header "Name: …; Type: …; Schema: …", each without comment and blank lines.
QMap<QString, QString> DumpEntries(const QString &database, const QString &schemaName)
{
    const testdb::Params &p = testdb::params();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, so pg_dump does not stop to ask for it and it
    // does not appear among the arguments.
    env.insert("PGPASSWORD", p.password);
    proc.setProcessEnvironment(env);
    proc.start("pg_dump", {"--schema-only", "--no-owner", "--no-privileges", "-h", p.host, "-p", p.port, "-U", p.user,
                           "-n", roundtrip::ExactPattern(schemaName), database});
    // A timeout or an error of pg_dump is reported as a failure and gives an empty map. Callers
    // have to see that the map has entries before they compare, as two empty maps are equal.
    if (!proc.waitForFinished(120000) || proc.exitCode() != 0) {
        ADD_FAILURE() << "pg_dump failed: " << proc.readAllStandardError().toStdString();
        return {};
    }
    QMap<QString, QString> entries;
    QString key;
    QStringList body;
    // Stores the lines gathered so far under the current header. Before the first header the key
    // is empty, so the lines at the top of the dump are thrown away.
    auto flush = [&] {
        if (!key.isEmpty())
            entries.insert(key, body.join('\n'));
        body.clear();
    };
    for (const QString &line : QString::fromUtf8(proc.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("-- Name: ")) {
            flush();
            // The header's first nine characters and everything from the owner on are cut. "--
            // Name: f(integer); Type: FUNCTION; Schema: s; Owner: -" becomes "f(integer); Type:
            // FUNCTION; Schema: s", which keeps overloads apart.
            key = line.mid(9).section("; Owner:", 0, 0);
            continue;
        }
        // Session settings belong to whatever entry follows in the file, not to this one.
        if (line.startsWith("--") || line.trimmed().isEmpty() || line.startsWith("\\") || line.startsWith("SET ")
            || line.startsWith("SELECT pg_catalog.set_config"))
            continue;
        body << line;
    }
    // No header follows the last entry, so it has to be stored here.
    flush();
    return entries;
}

// The dump entries of one routine name (every overload) or of one type.
QMap<QString, QString> EntriesOf(const QMap<QString, QString> &all, const QString &name, bool routine)
{
    QMap<QString, QString> out;
    for (auto it = all.begin(); it != all.end(); ++it) {
        // The key is taken apart at "; Type: ". A routine matches by its name and the opening
        // parenthesis, so "f" finds each overload of f but not f2; a type has to match in full.
        // Entries of another kind, such as comments, are left out.
        const QString entryName = it.key().section("; Type: ", 0, 0);
        const QString type = it.key().section("; Type: ", 1).section(";", 0, 0);
        if (routine ? (entryName.startsWith(name + "(") && (type == "FUNCTION" || type == "PROCEDURE" || type == "AGGREGATE"))
                    : (entryName == name && type == "TYPE"))
            out.insert(it.key(), it.value());
    }
    return out;
}

QString ConnScalar(TfrmObject *conn, const QString &sql)
{
    // The first field of the first row, or an empty text when there is no row. It runs on the
    // given window's connection, which is the one to the copy and not the test's own.
    db::Query *q = conn->OpenSQL(sql);
    const QString v = q->eof() ? QString() : q->field(0).asString();
    q->close();
    return v;
}

// The OID is good until the object is dropped. The object made again by the script has another
// one.
struct SampleObject {
    QString schema, name, kind; // kind: routine kind letter, or "t" for a type
    quint32 oid = 0;
};

// A test on copies of the sample database, where whole types and their dependents can be dropped
// without harm to the original. The names of the copies are kept, so that the teardown can drop
// them even when a test stops early.
class SampleRoundTripTest : public SourceEditorTest
{
protected:
    // A fresh copy of the sample database (its name begins with `prefix`) and a connection
    // window on it.
    TfrmObject *Copy(const QString &prefix, QString &name)
    {
        const testdb::Params &p = testdb::params();
        name = testdb::copySampleDatabase(prefix);
        // An empty name means that the copy could not be made. The name is noted before the window
        // is opened, so that the database is dropped even if the connection fails.
        if (name.isEmpty())
            return nullptr;
        FCopies << name;
        TfrmObject *conn = TfrmObject::Create({p.host, p.port, name, "public", p.user, p.password});
        FlushEvents();
        return conn;
    }
    void TearDown() override
    {
        // The windows go first: PostgreSQL refuses to drop a database while a session is connected
        // to it. The base teardown comes last.
        TearDownWindows();
        for (const QString &c : FCopies)
            testdb::dropDatabase(c);
        SourceEditorTest::TearDown();
    }
    // The functions, procedures and types of the sample; extension members and the
    // constructors the server makes for range types (parts of their type) are left out.
    static QList<SampleObject> Objects(const QString &database, bool types)
    {
        auto c = testdb::connect(database);
        // The whole list comes back as one value, with character 1 between fields and character 2
        // between rows, which are not expected in names. For types, the row types of tables and
        // views are left out by relkind and array types by their category; in pg_depend, "e" marks
        // a member of an extension and "i" a part of another object.
        const QString sql = types
            ? "SELECT string_agg(n.nspname || chr(1) || t.typname || chr(1) || 't' || chr(1) || t.oid, chr(2) "
              "ORDER BY n.nspname, t.typname) FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
              "LEFT JOIN pg_class c ON c.oid = t.typrelid "
              "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg_toast%' "
              "AND (c.relkind = 'c' OR t.typtype IN ('e', 'r', 'p') OR (t.typtype = 'b' AND t.typcategory = 'U')) "
              "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.objid = t.oid AND d.deptype = 'e')"
            : "SELECT string_agg(n.nspname || chr(1) || p.proname || chr(1) || p.prokind::text || chr(1) || p.oid, chr(2) "
              "ORDER BY n.nspname, p.proname, p.oid) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
              "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') "
              "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid "
              "AND d.deptype IN ('e', 'i'))";
        QList<SampleObject> out;
        // Without any object the aggregate is null and the text empty; skipping empty parts then
        // gives an empty list and not one broken row.
        for (const QString &row : testdb::scalar(c.get(), sql).split(QChar(2), Qt::SkipEmptyParts)) {
            const QStringList f = row.split(QChar(1));
            out << SampleObject{f.at(0), f.at(1), f.at(2), f.at(3).toUInt()};
        }
        return out;
    }
    QStringList FCopies;
};

TEST_F(SampleRoundTripTest, EveryFunctionProcedureAndTypeOfTheSampleScriptsBackTheSame)
{
    TkdOption::Global().UseLowerName = false;
    TScriptOption::Global().Owner = 0;
    // Functions and procedures share one copy (dropping one never takes another with it);
    // types get another (dropping a type takes functions of that type along).
    for (bool types : {false, true}) {
        SCOPED_TRACE(types ? "types" : "routines");
        QString copy;
        TfrmObject *conn = Copy(types ? "src_rt_t" : "src_rt_f", copy);
        ASSERT_NE(conn, nullptr);
        const QList<SampleObject> objects = Objects(copy, types);
        // The lower bounds keep the test from passing on an empty or nearly empty list, where the
        // loops would have nothing to compare.
        EXPECT_GE(objects.size(), types ? 5 : 20);
        // What the editor opens: everything, aggregates too.
        QList<SampleObject> opened;
        for (const SampleObject &o : objects) {
            TBoxes boxes;
            // A type is opened by its name with OID 0, a routine by its OID, since the name alone
            // would not tell overloads apart. All objects are opened before the first one is
            // dropped, so each window sees the copy untouched.
            QWidget *w = conn->OpenObject(types ? 55 : 52, o.schema, o.name, omSource, false, 0, types ? 0 : o.oid);
            FlushEvents();
            if (w) {
                opened << o;
                auto *source = qobject_cast<TfrmSource *>(w);
                ASSERT_NE(source, nullptr);
                // An aggregate has its own kind letter but opens as a function; only "p" makes a
                // procedure.
                EXPECT_EQ(source->Kind(), types ? TSourceKind::Type
                                                : (o.kind == "p" ? TSourceKind::Procedure : TSourceKind::Function));
                EXPECT_FALSE(source->txtSource->text().isEmpty());
                if (!types && o.schema == "sales" && o.name == "order_total") {
                    source->resize(900, 420);
                    source->show();
                    FlushEvents();
                    EXPECT_TRUE(source->grab().toImage().save("/tmp/vantor-source-editor.png"));
                }
                CloseEditor(w);
            } else {
                // An object that does not open is reported with the message it showed, and the
                // loop goes on with the next. It is not put in the list of objects to be dropped.
                ADD_FAILURE() << (o.schema + "." + o.name).toStdString() << " does not open: "
                              << boxes.Texts.join(' ').toStdString();
            }
        }
        EXPECT_GE(opened.size(), types ? 5 : 20);
        for (const SampleObject &o : opened) {
            SCOPED_TRACE((o.schema + "." + o.name).toStdString());
            // The dump is taken anew for each object. A CASCADE from an earlier round may have
            // removed dependents for good, and what is missing already must not count against this
            // object.
            const QMap<QString, QString> before = EntriesOf(DumpEntries(copy, o.schema), o.name, !types);
            ASSERT_FALSE(before.isEmpty());
            TScriptSink sink;
            // The script has to be written before the DROP, while the catalog still has the object
            // to read.
            ASSERT_TRUE(conn->OutputScript(types ? 55 : 52, o.schema, o.name, sink, QString(), QString(), o.oid));
            try {
                if (types) {
                    conn->ExecuteSQL(TypeDropStatement(o.schema, o.name, true));
                } else {
                    // The server gives the argument list in the form that a DROP accepts. It has
                    // to be fetched now, since the OID means nothing once the routine is gone.
                    const QString args = ConnScalar(conn, "SELECT pg_get_function_identity_arguments(" + QString::number(o.oid) + ")");
                    conn->ExecuteSQL(QString(o.kind == "p" ? "DROP PROCEDURE " : o.kind == "a" ? "DROP AGGREGATE " : "DROP FUNCTION ")
                                     + QuoteIdentifier(o.schema, true)
                                     + "." + QuoteIdentifier(o.name, true) + "(" + args + ") CASCADE");
                }
                roundtrip::RunLines(conn, sink.Lines());
            } catch (const std::exception &e) {
                // The error is reported together with the script that caused it, and the remaining
                // objects still get their turn.
                ADD_FAILURE() << e.what() << "\n" << sink.Lines().join('\n').toStdString();
                continue;
            }
            // The comparison covers the entries of this name alone. Whatever else the CASCADE took
            // is not in the script and cannot come back with it.
            EXPECT_EQ(EntriesOf(DumpEntries(copy, o.schema), o.name, !types), before) << sink.Lines().join('\n').toStdString();
        }
        conn->close();
        FlushEvents();
    }
}

} // namespace

namespace {

// The object list of the connection window shows the FUNCTION node of `schema`.
void ShowFunctionNode(TfrmObject *Conn, const QString &schema)
{
    QTreeWidgetItem *found = nullptr;
    // The walk is a std::function because it has to call itself. A node fits when its data is the
    // code 52 and its parent bears the schema's name, so the function nodes of other schemas are
    // passed over. The first hit is kept.
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
        auto *n = dynamic_cast<TkdTreeNode *>(i);
        if (!found && n && n->Data().toInt() == 52 && i->parent() && i->parent()->text(0) == schema)
            found = i;
        for (int c = 0; c < i->childCount(); ++c)
            walk(i->child(c));
    };
    Conn->ShowTree();
    for (int t = 0; t < Conn->trvObject->topLevelItemCount(); ++t)
        walk(Conn->trvObject->topLevelItem(t));
    // This ASSERT leaves the helper alone, so the caller checks that its known function is listed
    // before it relies on the list.
    ASSERT_NE(found, nullptr);
    Conn->trvObject->setCurrentItem(found);
    // The wait lets timers started by the selection fire before the list is read.
    QTest::qWait(150);
    FlushEvents();
}

bool Listed(TfrmObject *Conn, const QString &name)
{
    // The caption is compared in full, so old_fn would not be found by a part of its name. The
    // model is read and not the drawn list, which makes scrolling irrelevant.
    const TObjectListModel *m = Conn->lstObject->Model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->Row(r).Caption == name)
            return true;
    return false;
}

} // namespace

// A function made in a new source window, and dropped from its window, shows in the
// connection window's list, and leaves it, without a reload by the user.
TEST_F(SourceEditorTest, TheListFollowsAFunctionCreatedOrDroppedInItsWindow)
{
    exec("CREATE FUNCTION " + S() + ".old_fn() RETURNS integer LANGUAGE sql AS $$ SELECT 1 $$");
    ShowFunctionNode(Conn, schema());
    // Both conditions are checked beforehand: the list is really showing this schema's functions,
    // and the new one is not among them yet.
    ASSERT_TRUE(Listed(Conn, "old_fn"));
    ASSERT_FALSE(Listed(Conn, "new_fn"));
    Conn->Action("actNewFunc")->trigger();
    FlushEvents();
    TfrmSource *w = nullptr;
    // The action opens the window but does not hand it over, so it is looked up among the child
    // windows as the source editor that is still new.
    for (QWidget *c : Main->ChildWindows())
        if (auto *s = qobject_cast<TfrmSource *>(c); s && s->IsNew())
            w = s;
    ASSERT_NE(w, nullptr);
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("new_fn");
    w->txtSource->setText("CREATE FUNCTION " + S() + ".new_fn() RETURNS integer LANGUAGE sql AS $$ SELECT 2 $$");
    {
        TBoxes boxes;
        // The window's own action is triggered and not Compile, so the whole way from the button
        // to the refreshed list is covered.
        w->actCompile->trigger();
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    }
    EXPECT_TRUE(Listed(Conn, "new_fn")) << "shown without F5";
    EXPECT_TRUE(Listed(Conn, "old_fn"));

    TfrmSource *old = OpenSource(52, "old_fn", Oid(schema() + ".old_fn()").toUInt());
    ASSERT_NE(old, nullptr);
    {
        TBoxes boxes;
        boxes.Answers = {IDYES, IDOK};
        old->actDelete->trigger();
        FlushEvents();
    }
    // The drop is followed by the same refresh as the creation. The other function must still be
    // there, so the list was updated and not just emptied.
    EXPECT_FALSE(Listed(Conn, "old_fn")) << "gone without F5";
    EXPECT_TRUE(Listed(Conn, "new_fn"));
}

// The source page of a function, an index and a trigger ends with the object's comment, so
// that running the page keeps it (the DROP of an index or a trigger takes the comment with it).
TEST_F(SourceEditorTest, SourcePagesCarryTheCommentAndRunningThemKeepsIt)
{
    exec("CREATE TABLE " + S() + ".t (a int, b text)");
    exec("CREATE INDEX \"Ix\" ON " + S() + ".t (a)");
    exec("COMMENT ON INDEX " + S() + ".\"Ix\" IS 'it''s the index'");
    exec("CREATE FUNCTION " + S() + ".trg() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
    exec("CREATE TRIGGER tg BEFORE INSERT ON " + S() + ".t FOR EACH ROW EXECUTE FUNCTION " + S() + ".trg()");
    exec("COMMENT ON TRIGGER tg ON " + S() + ".t IS '行を入れる前'");
    exec("CREATE FUNCTION " + S() + ".f(x integer) RETURNS integer LANGUAGE sql AS $$ SELECT x $$");
    exec("COMMENT ON FUNCTION " + S() + ".f(integer) IS 'two\nlines'");
    exec("CREATE INDEX plain_ix ON " + S() + ".t (b)");
    // A trigger's name is unique only within its table, so its case has to name the table too; the
    // other cases leave it empty. The last field is a query, run once before and once after the
    // page.
    struct Case {
        int code;
        QString name, table;
        quint32 oid;
        QString comment; // the COMMENT statement the page ends with (empty: none)
        QString read;    // the catalog's comment after the page ran
    };
    const QString s = QuoteIdentifier(schema());
    // The function's comment has a line break inside the literal, so the statement covers two
    // lines of the page. The plain index has no comment, and coalesce turns the missing one into
    // "(none)", which gives the comparison a visible value.
    const QList<Case> cases{
        {46, "Ix", "", 0, "COMMENT ON INDEX " + s + ".\"Ix\" IS 'it''s the index'",
         "SELECT obj_description('" + S() + ".\"Ix\"'::regclass, 'pg_class')"},
        {57, "tg", "t", 0, "COMMENT ON TRIGGER tg ON " + s + ".t IS '行を入れる前'",
         "SELECT obj_description(oid, 'pg_trigger') FROM pg_trigger WHERE tgname = 'tg' AND tgrelid = '" + S() + ".t'::regclass"},
        {52, "f", "", Oid(schema() + ".f(integer)").toUInt(), "COMMENT ON FUNCTION " + s + ".f(integer) IS 'two\nlines'",
         "SELECT obj_description('" + S() + ".f(integer)'::regprocedure, 'pg_proc')"},
        {46, "plain_ix", "", 0, "", "SELECT coalesce(obj_description('" + S() + ".plain_ix'::regclass, 'pg_class'), '(none)')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The value is read before the page runs, so the check afterwards compares the object with
        // itself.
        const QString before = scalar(c.read);
        QWidget *w = Conn->OpenObject(c.code, schema(), c.name, omSource, false, 0, c.oid, c.table);
        FlushEvents();
        auto *e = qobject_cast<TObjectEditor *>(w);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->pagObject->currentWidget(), e->tabSource);
        const QString text = e->txtSource->text();
        if (c.comment.isEmpty()) {
            EXPECT_FALSE(text.contains("COMMENT ON")) << text.toStdString();
        } else {
            // The comment has to be the last statement, after the object that it names has been
            // created, and it must be there once.
            EXPECT_TRUE(text.endsWith(c.comment + "\n;")) << text.toStdString();
            EXPECT_EQ(text.count("COMMENT ON"), 1);
            QDir().mkpath("/tmp/vantor-shots");
            w->grab().save("/tmp/vantor-shots/source-page-comment-" + QString::number(c.code) + ".png");
        }
        // Run the page as it stands (the index and the trigger are dropped and made again).
        TRecordingRunner runner;
        TBoxes boxes;
        GuardedCall([e] { e->Compile(); });
        FlushEvents();
        // For the index and the trigger this holds only if the page's own COMMENT ran, as the old
        // comment went with the DROP. The boxes' texts are printed because a refused compile would
        // leave the comment untouched as well.
        EXPECT_EQ(scalar(c.read), before) << boxes.Texts.join('\n').toStdString();
        CloseEditor(w);
    }
}

// A tool button of an editor clicked as the user clicks it.
static void ClickTool(TObjectEditor *e, QAction *a)
{
    // The click goes to the button on the tool bar, so a disabled or missing button is noticed,
    // which a trigger of the action could pass over. A failed ASSERT leaves this helper and not
    // the test.
    QWidget *button = e->tolCmd->widgetForAction(a);
    ASSERT_NE(button, nullptr) << a->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    FlushEvents();
}

// The functions the server makes with a range type (its constructors, and those of its
// multirange type) are part of the type: 作成 would replace them and cut their tie to the type
// (the next dump would not restore), 削除 is the type's business. Both are refused with a
// message before anything is sent, and the database dumps the same afterwards.
TEST_F(SourceEditorTest, RoutinesTheServerMadeForATypeAreNeitherCompiledNorDropped)
{
    exec("CREATE TYPE " + S() + ".span AS RANGE (subtype = double precision)");
    const QString pattern = roundtrip::ExactPattern(schema());
    const QString before = roundtrip::SchemaDump({"-n", pattern});
    // The internal dependency "i" in pg_depend is what marks a routine as part of a type, and it
    // is the tie that must not be cut. The OIDs come as one text because several of them share a
    // name.
    const QStringList constructors =
        scalar("SELECT string_agg(p.oid::text, ',' ORDER BY p.oid) FROM pg_proc p JOIN pg_depend d ON d.classid = "
               "'pg_proc'::regclass AND d.objid = p.oid AND d.deptype = 'i' WHERE p.pronamespace = '" + S() + "'::regnamespace")
            .split(',');
    // The range has constructors with two and with three arguments, the multirange one without
    // arguments, one for a single range and one for a list of them.
    ASSERT_EQ(constructors.size(), 5) << "two of the range, three of the multirange";
    for (const QString &oid : constructors) {
        const QString name = scalar("SELECT proname FROM pg_proc WHERE oid = " + oid);
        SCOPED_TRACE((name + " " + oid).toStdString());
        TfrmSource *w = OpenSource(52, name, oid.toUInt());
        ASSERT_NE(w, nullptr);
        QPointer<TfrmSource> alive(w);
        // The button is enabled, so the refusal comes from the click and brings its message; a
        // grey button would not explain anything.
        EXPECT_TRUE(w->actCompile->isEnabled());
        // Constructors bear the name of their type, so the name tells which of the two types the
        // message has to give. The %1 is left for the action, compile or drop.
        const QString message = "このファンクションはタイプ「" + schema() + "." + (name == "span" ? "span" : "span_multirange")
                                + "」の一部としてサーバーが作成したものです。\r\n単独で%1することはできません。";
        QStringList sent;
        Conn->dbsMain()->setStatementObserver([&](const QString &sql) { sent << sql; });
        {
            TBoxes boxes;
            ClickTool(w, w->actCompile);
            EXPECT_EQ(boxes.Texts, QStringList{message.arg("コンパイル")});
            EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONWARNING);
        }
        // Answers that would confirm the deletion are laid ready. If the question did come, the
        // drop would go ahead and the checks for the text and for the sent statements would both
        // fail.
        if (alive) {
            TBoxes boxes;
            boxes.Answers = {IDYES, IDOK};
            ClickTool(w, w->actDelete);
            EXPECT_EQ(boxes.Texts, QStringList{message.arg("削除")}) << "refused before the question";
        }
        Conn->dbsMain()->setStatementObserver({});
        EXPECT_TRUE(sent.isEmpty()) << "nothing sent: " << sent.join("\n").toStdString();
        EXPECT_TRUE(alive);
        if (alive)
            CloseEditor(alive);
    }
    // An equal dump proves more than an unchanged routine: the constructors still belong to their
    // type and are not written out as functions of their own.
    EXPECT_EQ(roundtrip::SchemaDump({"-n", pattern}), before);
    // Pictures are taken only when the environment variable names a folder; the checks of the test
    // do not depend on them.
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        TfrmSource *w = OpenSource(52, "span", constructors.first().toUInt());
        ASSERT_NE(w, nullptr);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sub->resize(900, 420);
        FlushEvents();
        EXPECT_TRUE(w->grab().save(dir + "/source_range_constructor.png"));
        SaveMessageBoxPicture(dir + "/source_range_constructor_refused.png", [&] { ClickTool(w, w->actCompile); });
        CloseEditor(w);
    }
    // A function of the user's own beside them still compiles.
    exec("CREATE FUNCTION " + S() + ".width(r " + S() + ".span) RETURNS double precision LANGUAGE sql AS $$ SELECT upper(r) - lower(r) $$");
    // The function takes the range type as its argument but was written by the user, so it depends
    // on the type without being a part of it. The refusal must not reach it.
    TfrmSource *own = OpenSource(52, "width", Oid(schema() + ".width(" + schema() + ".span)").toUInt());
    ASSERT_NE(own, nullptr);
    TBoxes boxes;
    ClickTool(own, own->actCompile);
    EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
}

// 削除 from the editor of an aggregate sends DROP AGGREGATE (the server refuses DROP FUNCTION of
// an aggregate), a procedure's DROP PROCEDURE; an ordered-set aggregate drops as well.
TEST_F(SourceEditorTest, AggregatesAndProceduresAreDroppedWithTheirOwnWord)
{
    // The aggregates are built from functions the server ships. The second is an ordered-set
    // aggregate, whose arguments are divided by ORDER BY in its definition.
    exec("CREATE AGGREGATE " + S() + ".total(integer) (SFUNC = int4pl, STYPE = integer)");
    exec("CREATE AGGREGATE " + S() + ".pct(double precision ORDER BY anyelement) (SFUNC = ordered_set_transition,"
         " STYPE = internal, FINALFUNC = percentile_disc_final, FINALFUNC_EXTRA)");
    exec("CREATE PROCEDURE " + S() + ".pr(a integer) LANGUAGE sql AS $$ SELECT 1 $$");
    // For regprocedure the arguments are listed in one row, with no ORDER BY between them, so pct
    // is found by "double precision, anyelement".
    const QList<QPair<QString, QString>> routines{{"total", "total(integer)"},
                                                  {"pct", "pct(double precision, anyelement)"},
                                                  {"pr", "pr(integer)"}};
    for (const auto &[name, signature] : routines) {
        SCOPED_TRACE(name.toStdString());
        const QString oid = Oid(schema() + "." + signature);
        TfrmSource *w = OpenSource(52, name, oid.toUInt());
        ASSERT_NE(w, nullptr);
        QStringList sent;
        // Only statements that begin with DROP are kept, so identity checks and catalog queries
        // around them do not disturb the count of one.
        Conn->dbsMain()->setStatementObserver([&](const QString &sql) {
            if (sql.startsWith("DROP"))
                sent << sql;
        });
        TBoxes boxes;
        boxes.Answers = {IDYES, IDOK};
        QPointer<TfrmSource> alive(w);
        ClickTool(w, w->actDelete);
        Conn->dbsMain()->setStatementObserver({});
        EXPECT_EQ(boxes.Texts, (QStringList{"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
        ASSERT_EQ(sent.size(), 1);
        // The word is checked in the statement that was sent and the result in the catalog: the
        // right word alone would not show that the server accepted the argument list.
        EXPECT_TRUE(sent.first().startsWith(name == "pr" ? "DROP PROCEDURE " : "DROP AGGREGATE ")) << sent.first().toStdString();
        EXPECT_EQ(scalar("SELECT count(*) FROM pg_proc WHERE oid = " + oid), "0");
        EXPECT_FALSE(alive);
    }
}

// Catalog SQL fragments run against the sandbox server on objects of a fresh schema, the
// argument lists and signatures of functions, data-type texts and access-control items.
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Decodes the literal as UTF-8 explicitly, which the non-ASCII role names further down depend on.
QString u(const char *s) { return QString::fromUtf8(s); }

// A connection of the data-access layer to a database of the sandbox.
std::unique_ptr<db::Connection> openDb(const QString &database)
{
    // The parameters must all be set before open(), which takes no arguments of its own. The
    // unique_ptr owns the connection from the start, so an exception leaving open() would still
    // free it, and the caller owns the returned connection.
    const testdb::Params &p = testdb::params();
    auto db = std::make_unique<db::Connection>();
    db->setParam(u("Server"), p.host);
    db->setParam(u("Port"), p.port);
    db->setParam(u("Database"), database);
    db->setParam(u("User_Name"), p.user);
    db->setParam(u("Password"), p.password);
    db->open();
    return db;
}

// Gives each test its own schema holding one known set of objects, plus two sessions. conn() from
// the base class creates the objects and asks the server for reference answers, while FDb carries
// the code under test. Being separate sessions, they share neither search path nor role, and FDb
// sees only what conn() has committed.
class CatalogTest : public testdb::SchemaTest {
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so the failure
        // has to be checked here before any statement is sent.
        if (HasFatalFailure())
            return;
        // The grantee's name carries a space and the characters that structure an access item's
        // text, namely = and / and the double quote. Every statement naming this role must quote
        // it, and the server quotes it in the item as well. FGrantor is a name that can be written
        // bare.
        FGrantee = testdb::uniqueName(u("Acl")) + u(" =/\"x");
        FGrantor = testdb::uniqueName(u("grantor"));
        const QString s = schema();
        // Order matters: t1 and its primary key come before the foreign key of t2, pt before its
        // partition, the types before f_types and trgfn before the trigger. The listing test
        // compares complete sets of names, so an object added here also has to be added to the
        // expected set of its kind.
        const char *ddl[] = {
            "CREATE TABLE t1 (id integer CONSTRAINT t1_pk PRIMARY KEY, name varchar(10),"
            " amount numeric(10,2) CONSTRAINT t1_amount_ck CHECK (amount > 0), neg numeric(5,-2),"
            " ts timestamp(3), iv interval day to second(3), ym interval year to month, b bit(4),"
            " vb bit varying(7), c char(3), t text, arr integer[], tz time(2) with time zone)",
            "CREATE INDEX t1_name_ix ON t1 (name)",
            "CREATE TABLE t2 (id integer, t1_id integer CONSTRAINT t2_t1_fk REFERENCES t1)",
            "CREATE TABLE pt (k integer) PARTITION BY RANGE (k)",
            "CREATE TABLE pt_1 PARTITION OF pt FOR VALUES FROM (0) TO (10)",
            "CREATE VIEW v1 AS SELECT id FROM t1",
            "CREATE SEQUENCE seq1",
            "CREATE TYPE myenum AS ENUM ('a', 'b')",
            "CREATE TYPE mycomp AS (x integer, y text)",
            "CREATE TYPE myrange AS RANGE (subtype = integer)",
            "CREATE DOMAIN mydomain AS integer",
            "CREATE FUNCTION trgfn() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'",
            "CREATE TRIGGER t1_trg BEFORE INSERT ON t1 FOR EACH ROW EXECUTE FUNCTION trgfn()",
            "CREATE RULE t1_rule AS ON UPDATE TO t1 DO ALSO NOTIFY t1_changed",
            "CREATE FUNCTION f_none() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
            "CREATE FUNCTION f_in(a integer, b text DEFAULT 'x') RETURNS integer LANGUAGE sql AS 'SELECT a'",
            "CREATE FUNCTION f_modes(IN a integer, OUT b text, INOUT c numeric, VARIADIC d integer[])"
            " LANGUAGE sql AS 'SELECT ''x''::text, c'",
            "CREATE FUNCTION f_table(p integer DEFAULT 0) RETURNS TABLE(x integer, \"Y\" text)"
            " LANGUAGE sql AS 'SELECT p, ''y''::text'",
            "CREATE FUNCTION f_types(myenum, \"char\", integer[], character varying, mycomp)"
            " RETURNS integer LANGUAGE sql AS 'SELECT 1'",
            "CREATE AGGREGATE my_sum(integer) (SFUNC = int4pl, STYPE = integer)",
        };
        for (const char *sql : ddl)
            exec(QString::fromUtf8(sql));
        // An access item granted by a role other than the owner, to a role whose name needs quotes.
        exec(QStringLiteral("CREATE ROLE %1").arg(QuoteIdentifier(FGrantee, true)));
        // The flag is set only once both roles exist, and TearDown drops roles only when it is
        // set.
        exec(QStringLiteral("CREATE ROLE %1").arg(FGrantor));
        FRolesMade = true;
        // Without USAGE on the schema, FGrantor could not reach t1 to grant on it after SET ROLE.
        exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, FGrantor));
        // The grant option is what lets FGrantor pass SELECT on. With the owner's own item and the
        // grants to PUBLIC and to the grantee, t1 ends up with four access items.
        exec(QStringLiteral("GRANT SELECT, UPDATE ON t1 TO %1 WITH GRANT OPTION").arg(FGrantor));
        exec(QStringLiteral("GRANT SELECT ON t1 TO PUBLIC"));
        // The role is switched so that the server records FGrantor, not the owner, as grantor of
        // the next item. RESET ROLE then returns the session to the owner for the statements of
        // the tests.
        exec(QStringLiteral("SET ROLE %1").arg(FGrantor));
        exec(QStringLiteral("GRANT SELECT ON %1.t1 TO %2").arg(s, QuoteIdentifier(FGrantee, true)));
        exec(QStringLiteral("RESET ROLE"));

        FDb = openDb(testdb::params().database);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when FDb may still be null.
        if (FDb)
            FDb->close();
        FDb.reset();
        testdb::SchemaTest::TearDown();
        // Roles belong to the whole server, not to the schema, so they need a cleanup of their
        // own. DROP ROLE is refused while a role still holds privileges, and DROP OWNED BY first
        // removes those held in the current database. The grantee is already quoted in the list
        // because both statements insert the name as it is.
        if (FRolesMade) {
            auto admin = testdb::connect();
            for (const QString &role : {QuoteIdentifier(FGrantee, true), FGrantor}) {
                testdb::exec(admin.get(), QStringLiteral("DROP OWNED BY %1").arg(role));
                testdb::exec(admin.get(), QStringLiteral("DROP ROLE %1").arg(role));
            }
        }
    }

    // Names of one listing, restricted to the test schema through the given column.
    QSet<QString> listing(int code, const QString &nameColumn, const QString &schemaColumn)
    {
        // Builds a full query from the two fragments. The fragments must supply the alias TblRol
        // and the aliases used in the two column arguments. A listing without a condition of its
        // own, such as code 52, gets WHERE before the schema test, and the others get AND.
        QString from, where;
        ObjectListSQL(code, from, where);
        const QString sql = QStringLiteral("SELECT %1, TblRol.rolname %2%3 %4 %5 = %6")
                                .arg(nameColumn, from, where,
                                     where.isEmpty() ? u("WHERE") : u("AND"), schemaColumn,
                                     QuoteLiteral(schema()));
        // The temporary byte array behind constData() lives until the end of this full expression,
        // so it outlasts the PQexec call.
        PGresult *r = PQexec(conn(), sql.toUtf8().constData());
        QSet<QString> names;
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r) << sql.toStdString();
        for (int i = 0; i < PQntuples(r); ++i) {
            // Collecting into a set makes row order irrelevant and folds overloaded functions into
            // one name. The owner column must not be null, which shows that the join to the roles
            // found a match for each object.
            names << QString::fromUtf8(PQgetvalue(r, i, 0));
            EXPECT_FALSE(PQgetisnull(r, i, 1)) << "owner of " << PQgetvalue(r, i, 0);
        }
        PQclear(r);
        return names;
    }

    // Looks the function up by schema and exact name, independent of the search path. It does not
    // choose between overloads, so it suits only names that occur once in the schema.
    quint32 functionOid(const QString &name)
    {
        return scalar(QStringLiteral("SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                                     " WHERE n.nspname = %1 AND p.proname = %2")
                          .arg(QuoteLiteral(schema()), QuoteLiteral(name)))
            .toUInt();
    }

    FncArgArray argsOf(const QString &name)
    {
        // The query object is made here and must come back closed, which is checked on each use of
        // this helper.
        db::Query q(FDb.get());
        FncArgArray args;
        EXPECT_TRUE(GetFunctionArgs(functionOid(name), q, args));
        EXPECT_FALSE(q.isActive());
        return args;
    }

    std::unique_ptr<db::Connection> FDb;
    QString FGrantee, FGrantor;
    bool FRolesMade = false;
};

TEST_F(CatalogTest, ListingsHoldTheirKindsOnly)
{
    using Set = QSet<QString>;
    // The partitioned parent and its partition both count as tables, while the view, the sequence
    // and the indexes, which also live in pg_class, must be absent.
    EXPECT_EQ(listing(45, u("TblInf.relname"), u("TblNsp.nspname")), (Set{u("t1"), u("t2"), u("pt"), u("pt_1")}));
    // t1_pk appears here because the primary key is backed by an index, and again among the
    // constraints under code 66.
    EXPECT_EQ(listing(46, u("C.relname"), u("N.nspname")), (Set{u("t1_pk"), u("t1_name_ix")}));
    EXPECT_EQ(listing(47, u("TblInf.relname"), u("TblNsp.nspname")), (Set{u("v1")}));
    // Creating myrange also creates constructor functions named after the range and its
    // multirange. Each has several overloads, which become one entry in the set.
    EXPECT_EQ(listing(52, u("Prc.proname"), u("Nms.nspname")),
              (Set{u("trgfn"), u("f_none"), u("f_in"), u("f_modes"), u("f_table"), u("f_types"),
                   u("my_sum"), u("myrange"), u("mymultirange")})); // with the range constructors
    // pg_type also holds row types for the tables and the view, array types, the domain and the
    // multirange type. None of these may show up, so only the enum, the standalone composite and
    // the range remain.
    EXPECT_EQ(listing(55, u("T.typname"), u("N.nspname")), (Set{u("myenum"), u("mycomp"), u("myrange")}));
    // the foreign key's internal triggers stay out
    EXPECT_EQ(listing(57, u("TrgInf.tgname"), u("Nms.nspname")), (Set{u("t1_trg")}));
    EXPECT_EQ(listing(58, u("C.relname"), u("N.nspname")), (Set{u("seq1")}));
    EXPECT_EQ(listing(66, u("ConInf.conname"), u("TblNsp.nspname")),
              (Set{u("t1_pk"), u("t1_amount_ck"), u("t2_t1_fk")}));
    // a view's query rule is the view, not a rule of its own
    EXPECT_EQ(listing(127, u("r.rulename"), u("ns.nspname")), (Set{u("t1_rule")}));
}

TEST(ObjectListSQL, FragmentShapes)
{
    // Both outputs start with text so that an empty result proves the call overwrote them instead
    // of leaving them alone.
    QString from = u("x"), where = u("y");
    ObjectListSQL(52, from, where);
    EXPECT_TRUE(from.startsWith(u(" FROM pg_proc             AS Prc LEFT JOIN")));
    EXPECT_TRUE(where.isEmpty());
    // These codes have no catalog listing here. Both strings must come back empty, including for
    // zero and a negative code.
    for (int code : {2, 3, 4, 51, 68, 69, 126, 0, -1}) {
        from = u("x"), where = u("y");
        ObjectListSQL(code, from, where);
        EXPECT_TRUE(from.isEmpty() && where.isEmpty()) << code;
    }
    for (int code : {45, 46, 47, 55, 57, 58, 66, 127}) {
        ObjectListSQL(code, from, where);
        EXPECT_TRUE(from.startsWith(u(" FROM ")) && where.startsWith(u(" WHERE "))) << code;
        // The callers select TblRol.rolname, so each fragment has to define that alias.
        EXPECT_TRUE(from.contains(u("AS TblRol"))) << code;
    }
    ObjectListSQL(45, from, where);
    // The whole condition is compared, spacing included, so even a change of layout in the
    // fragment shows up here.
    EXPECT_EQ(where, u(" WHERE  TblInf.relkind    IN  ('r', 'f', 't', 'p')"));
}

// One expected argument. In the schema and typeCon fields, $s stands for the test schema, whose
// name is known only at run time.
struct ArgRow { const char *mode, *name, *schema, *typeOri, *typeCon; };

void expectArgs(const FncArgArray &args, std::initializer_list<ArgRow> rows, const QString &schema)
{
    // The size check comes first because args.at() below needs a valid index. ASSERT returns from
    // this helper only, so the calling test goes on with its next function.
    ASSERT_EQ(args.size(), qsizetype(rows.size()));
    int i = 0;
    for (const ArgRow &r : rows) {
        // The index is advanced here, before the checks, so the position printed on a failure
        // counts from 1.
        const TFuncArgument &a = args.at(i++);
        EXPECT_EQ(a.strMode, QString::fromUtf8(r.mode)) << i;
        EXPECT_EQ(a.strArgName, QString::fromUtf8(r.name)) << i;
        EXPECT_EQ(a.strSchema, QString::fromUtf8(r.schema).replace(u("$s"), schema)) << i;
        EXPECT_EQ(a.strTypeNaOri, QString::fromUtf8(r.typeOri)) << i;
        EXPECT_EQ(a.strTypeNaCon, QString::fromUtf8(r.typeCon).replace(u("$s"), schema)) << i;
        EXPECT_NE(a.intOid, 0u) << i;
        // Reading arguments leaves the length fields at their defaults, since the catalog keeps no
        // type modifier for a function's arguments.
        EXPECT_TRUE(a.strTypeNaConLen.isEmpty());
        EXPECT_EQ(a.intLength, 0);
    }
}

TEST_F(CatalogTest, FunctionArgumentsInOrder)
{
    const QString s = schema();
    EXPECT_TRUE(argsOf(u("f_none")).isEmpty());
    // PostgreSQL stores no mode list when all arguments are plain inputs, so the "i" of these rows
    // has to be filled in by the code. The default value of b leaves no trace in the result.
    expectArgs(argsOf(u("f_in")), {{"i", "a", "pg_catalog", "int4", "integer"},
                                   {"i", "b", "pg_catalog", "text", "text"}}, s);
    // Modes follow pg_proc: i for IN, o for OUT, b for INOUT, v for VARIADIC, and t for a TABLE
    // column in the next case. The array argument shows both spellings of one type, the catalog
    // name _int4 and the SQL text integer[].
    expectArgs(argsOf(u("f_modes")), {{"i", "a", "pg_catalog", "int4", "integer"},
                                      {"o", "b", "pg_catalog", "text", "text"},
                                      {"b", "c", "pg_catalog", "numeric", "numeric"},
                                      {"v", "d", "pg_catalog", "_int4", "integer[]"}}, s);
    expectArgs(argsOf(u("f_table")), {{"i", "p", "pg_catalog", "int4", "integer"},
                                      {"t", "x", "pg_catalog", "int4", "integer"},
                                      {"t", "Y", "pg_catalog", "text", "text"}}, s);
    // Unnamed arguments give an empty name rather than a missing row. The quotes around "char"
    // must survive, because without them the word means character(1).
    expectArgs(argsOf(u("f_types")), {{"i", "", "$s", "myenum", "$s.myenum"},
                                      {"i", "", "pg_catalog", "char", "\"char\""},
                                      {"i", "", "pg_catalog", "_int4", "integer[]"},
                                      {"i", "", "pg_catalog", "varchar", "character varying"},
                                      {"i", "", "$s", "mycomp", "$s.mycomp"}}, s);
    // aggregates have arguments too, and no function text to show
    expectArgs(argsOf(u("my_sum")), {{"i", "", "pg_catalog", "int4", "integer"}}, s);
    // no such function: no arguments
    db::Query q(FDb.get());
    // The list starts with one element so that the test can tell a cleared list from an untouched
    // one. An unknown oid still counts as success and returns true.
    FncArgArray args{TFuncArgument{}};
    EXPECT_TRUE(GetFunctionArgs(4000000000u, q, args));
    EXPECT_TRUE(args.isEmpty());
}

TEST_F(CatalogTest, QueryIsClosedWhenTheServerFails)
{
    // The query is built while the connection is open, and the connection is then closed
    // underneath it. functionOid still works because it goes through conn(), so the exception
    // comes from GetFunctionArgs itself, which must leave the query inactive.
    db::Query q(FDb.get());
    FDb->close();
    FncArgArray args;
    EXPECT_THROW(GetFunctionArgs(functionOid(u("f_in")), q, args), db::Error);
    EXPECT_FALSE(q.isActive());
}

TEST(FunctionArgs, ParseLists)
{
    // The lists arrive as text with one entry per line, separated by CR LF. With the modes and
    // names absent, each argument falls back to mode "i" and an empty name.
    const FncArgArray a = ParseFunctionArgs(u("23\r\n25"), QString(), QString());
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[1].intOid, 25u);
    EXPECT_EQ(a[1].strMode, u("i"));
    EXPECT_EQ(a[1].strArgName, u(""));
    // oids above 2^31 are valid
    EXPECT_EQ(ParseFunctionArgs(u("3000000000"), u("i"), u("x")).at(0).intOid, 3000000000u);
    // A malformed entry raises an error rather than being skipped, which would shift the later
    // types against their modes and names.
    EXPECT_THROW(ParseFunctionArgs(u("23\r\nabc"), QString(), QString()), db::Error);
    EXPECT_TRUE(ParseFunctionArgs(QString(), QString(), QString()).isEmpty());
    // With no arguments there is no type to look up, so no SQL is produced. Otherwise the ordering
    // on the first column keeps the types in a fixed sequence.
    EXPECT_TRUE(FunctionArgTypesSQL(0).isEmpty());
    EXPECT_TRUE(FunctionArgTypesSQL(2).endsWith(u(" ORDER BY 1")));
}

TEST_F(CatalogTest, SignaturesNameExistingFunctions)
{
    const QString s = schema();
    const QString qs = QuoteIdentifier(s, false);
    const FncArgArray modes = argsOf(u("f_modes"));
    // The selector picks arguments by mode. For f_modes, 0 to 3 each return one argument: a (IN),
    // b (OUT), c (INOUT) and d (VARIADIC). 5 joins those the caller passes, so it leaves out b, 6
    // joins all four, and 4 and 7 yield nothing.
    struct Case { int selector; QString expected; };
    // The grammar's own spellings stand bare: they read as pg_catalog's types whatever the
    // search path holds; every other type is written with its schema.
    const Case cases[] = {
        {0, u("integer")}, {1, u("pg_catalog.text")}, {2, u("numeric")}, {3, u("integer[]")}, {4, u("")},
        {5, u("integer,numeric,integer[]")}, {6, u("integer,pg_catalog.text,numeric,integer[]")}, {7, u("")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFunctionArgs(modes, c.selector, false), c.expected) << c.selector;
    // The quoting option leaves these spellings alone, because a quoted "integer" would be looked
    // up as an ordinary type name and not found.
    EXPECT_EQ(FormatFunctionArgs(modes, 5, true), u("integer,numeric,integer[]"));

    const FncArgArray types = argsOf(u("f_types"));
    EXPECT_EQ(FormatFunctionArgs(types, 5, false),
              QStringLiteral("%1.myenum,pg_catalog.\"char\",integer[],character varying,%1.mycomp").arg(qs));

    // Every signature names the function it was read from, under both quoting settings, from a
    // session whose search path does not hold the schema, and from one that holds it first.
    for (const QString &path : {u("public"), qs + u(", public")}) {
        // The path is set on conn(), the session that resolves the signatures. FDb, which reads
        // the arguments, keeps its own path.
        exec(u("SET search_path TO ") + path);
        for (bool useLower : {false, true}) {
            for (const char *fn : {"f_none", "f_in", "f_modes", "f_table", "f_types", "my_sum"}) {
                const QString name = QString::fromUtf8(fn);
                const QString proc = QStringLiteral("%1.%2(%3)").arg(s, name, FormatFunctionArgs(argsOf(name), 5, useLower));
                // to_regprocedure returns NULL instead of raising an error when nothing matches,
                // so a wrong signature fails the comparison below and the loop carries on.
                // PostgreSQL identifies a function by its input arguments alone, which is why
                // selector 5 is used.
                const QString oid = scalar(QStringLiteral("SELECT to_regprocedure(%1)::oid").arg(QuoteLiteral(proc)));
                EXPECT_EQ(oid.toUInt(), functionOid(name)) << proc.toStdString();
            }
        }
    }
    exec(u("SET search_path TO public"));
    // and the statements the editors generate run
    exec(QStringLiteral("ALTER FUNCTION %1.f_table(%2) RENAME TO f_table2").arg(s, FormatFunctionArgs(argsOf(u("f_table")), 5, false)));
    // The arguments are read again under the new name, since the rename has just taken the old one
    // away.
    exec(QStringLiteral("DROP FUNCTION %1.f_table2(%2)").arg(s, FormatFunctionArgs(argsOf(u("f_table2")), 5, true)));
    exec(QStringLiteral("DROP AGGREGATE %1.my_sum(%2)").arg(s, FormatFunctionArgs(argsOf(u("my_sum")), 5, false)));
}

// A type of the user's schema named like a pg_catalog type, and a function on each: the two
// signatures differ, and each reads as its own function while the user's schema comes first on
// the search path (where "line" alone is the user's type) and while it does not (where it is
// pg_catalog's). Before, the type of the login schema was written without its schema and the
// pg_catalog one bare too: both signatures read "h(line)".
TEST_F(CatalogTest, ATypeNamedLikeACatalogTypeKeepsItsSchemaInSignatures)
{
    const QString s = schema();
    const QString qs = QuoteIdentifier(s, false);
    // Creating the table also creates a row type named line, which serves as the user's type. All
    // three functions are called h, so they are told apart by oid and not through functionOid.
    exec(QStringLiteral("CREATE TABLE %1.line (a int); CREATE DOMAIN %1.name AS text;"
                        "CREATE FUNCTION %1.h(%1.line) RETURNS int LANGUAGE sql AS 'SELECT 1';"
                        "CREATE FUNCTION %1.h(pg_catalog.line) RETURNS int LANGUAGE sql AS 'SELECT 2';"
                        "CREATE FUNCTION %1.h(%1.name, pg_catalog.name) RETURNS int LANGUAGE sql AS 'SELECT 3'")
             .arg(qs));
    // Sorting by oid puts the functions in the order they were created, and the expected
    // signatures below rely on that order. The cast to regnamespace parses its input as an
    // identifier, so it takes the name in the form QuoteIdentifier returned.
    const QString rows = scalar(QStringLiteral("SELECT string_agg(oid::text, ',' ORDER BY oid) FROM pg_proc "
                                               "WHERE proname = 'h' AND pronamespace = %1::regnamespace")
                                    .arg(QuoteLiteral(qs)));
    const QStringList oids = rows.split(u',');
    ASSERT_EQ(oids.size(), 3);
    QStringList signatures;
    for (const QString &oid : oids) {
        FncArgArray args;
        db::Query q(FDb.get());
        ASSERT_TRUE(GetFunctionArgs(oid.toUInt(), q, args));
        signatures << FormatFunctionArgs(args, 5, false);
    }
    EXPECT_EQ(signatures, (QStringList{qs + u(".line"), u("pg_catalog.line"), qs + u(".name,pg_catalog.name")}));
    // The signatures were read once, before the path changes, and the same text must find the same
    // function under each path.
    for (const QString &path : {qs + u(", public"), u("public"), u("public, ") + qs}) {
        exec(u("SET search_path TO ") + path);
        for (int i = 0; i < oids.size(); ++i)
            EXPECT_EQ(scalar(QStringLiteral("SELECT to_regprocedure(%1)::oid")
                                 .arg(QuoteLiteral(QStringLiteral("%1.h(%2)").arg(qs, signatures.at(i))))),
                      oids.at(i))
                << path.toStdString() << " " << signatures.at(i).toStdString();
    }
    exec(u("SET search_path TO public"));
}

TEST(DataType, TextsFromTypmods)
{
    // The modifier is the number PostgreSQL stores in atttypmod. data is the full type text,
    // typmod_ the modifier alone, and interval the type with its field range but without
    // precision.
    struct Case { QString type; int typmod; QString data, typmod_, interval; };
    // varchar, character and numeric store their modifier plus 4, so varchar(10) is 14. For
    // numeric, precision sits in the high 16 bits and scale in the low 11 as a signed number: -2 &
    // 0x7FF is 2046, which must read back as -2. Bit and time types store the plain number.
    // Interval keeps its fields in the high half and precision in the low half, where 0xFFFF means
    // none, so 0x1C080003 gives DAY TO SECOND with precision 3. A modifier goes before [] and
    // before "with time zone".
    const Case cases[] = {
        {u("character varying"), 14, u("character varying(10)"), u("10"), u("character varying")},
        {u("numeric"), 10 * 65536 + 2 + 4, u("numeric(10,2)"), u("10,2"), u("numeric")},
        {u("numeric"), 10 * 65536 + 4, u("numeric(10,0)"), u("10"), u("numeric")},
        {u("numeric"), (5 << 16) + (-2 & 0x7FF) + 4, u("numeric(5,-2)"), u("5,-2"), u("numeric")},
        {u("numeric[]"), (3 << 16) + 1 + 4, u("numeric(3,1)[]"), u("3,1"), u("numeric[]")},
        {u("interval"), 0x1C080003, u("interval DAY TO SECOND (3)"), u("3"), u("interval DAY TO SECOND")},
        {u("interval"), 0x1000FFFF, u("interval SECOND"), u(""), u("interval SECOND")},
        {u("interval"), 0x7FFF0002, u("interval (2)"), u("2"), u("interval")},
        {u("interval[]"), 0x6FFFF, u("interval YEAR TO MONTH[]"), u(""), u("interval YEAR TO MONTH[]")},
        {u("interval"), 0x12345, u("interval"), u(""), u("interval")},
        {u("integer[]"), -1, u("integer[]"), u(""), u("integer[]")},
        {u("integer"), -1, u("integer"), u(""), u("integer")},
        {u("character varying"), -1, u("character varying"), u(""), u("character varying")},
        {u("timestamp without time zone"), 3, u("timestamp(3) without time zone"), u("3"), u("timestamp without time zone")},
        {u("time with time zone[]"), 2, u("time(2) with time zone[]"), u("2"), u("time with time zone[]")},
        {u("bit"), 4, u("bit(4)"), u("4"), u("bit")},
        {u("bit varying[]"), 7, u("bit varying(7)[]"), u("7"), u("bit varying[]")},
        {u("character"), 7, u("character(3)"), u("3"), u("character")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FormatDataType(c.type, c.typmod, false), c.data) << c.type.toStdString();
        EXPECT_EQ(FormatTypmod(c.type, c.typmod), c.typmod_) << c.type.toStdString();
        EXPECT_EQ(FormatIntervalType(c.type, c.typmod), c.interval) << c.type.toStdString();
    }
    // format_type's quoting is kept: "char" is the one-byte type (bare char is character(1)),
    // "Mood" would fold to mood, a keyword-named type needs its quotes
    struct Quoted { QString type; bool useLower; QString data; };
    // With the option off the text passes through unchanged. With it on, each bare part of a
    // qualified name is quoted, parts already quoted are not quoted twice, and [] stays outside
    // the quotes. A dot inside quotes belongs to the name, so "a.b" is one part, while s.mytype[]
    // becomes "s"."mytype"[].
    const Quoted quoted[] = {
        {u("\"char\""), false, u("\"char\"")},
        {u("\"char\"[]"), false, u("\"char\"[]")},
        {u("\"char\""), true, u("\"char\"")},
        {u("\"Mood\""), false, u("\"Mood\"")},
        {u("\"Mood\"[]"), true, u("\"Mood\"[]")},
        {u("\"select\""), false, u("\"select\"")},
        {u("\"a.b\""), true, u("\"a.b\"")},
        // a qualified name: as written, or each part quoted with the option on
        {u("s.\"MyType\""), false, u("s.\"MyType\"")},
        {u("s.mytype[]"), true, u("\"s\".\"mytype\"[]")},
        {u("\"My S\".\"a.b\"[]"), false, u("\"My S\".\"a.b\"[]")},
        {u("\"My S\".\"a.b\"[]"), true, u("\"My S\".\"a.b\"[]")},
        {u("s.\"x\"\"y\""), true, u("\"s\".\"x\"\"y\"")},
    };
    // A modifier of -1 means none, so only the name handling is tested here.
    for (const Quoted &c : quoted)
        EXPECT_EQ(FormatDataType(c.type, -1, c.useLower), c.data) << c.type.toStdString() << " " << c.useLower;
}

// Columns of types whose names need quotes, written by FormatDataType from format_type's
// text and created again, have the same types; with the lower-name option on too.
TEST_F(CatalogTest, AwkwardTypeNamesRecreateTheColumns)
{
    // The capital letter makes the second schema's name need quotes too, so both parts of a
    // qualified type are tested.
    const QString other = schema() + u("_Other");
    // Drops the second schema on every way out of the test, including an early return from an
    // ASSERT. The destructor runs before TearDown, while conn() is still usable. CASCADE is needed
    // because columns of the test tables use types from that schema.
    struct DropOther {
        PGconn *c;
        QString s;
        ~DropOther() { testdb::exec(c, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QuoteIdentifier(s, true))); }
    } dropOther{conn(), other};
    exec(QStringLiteral("CREATE TYPE \"Mood\" AS ENUM ('sad', 'ok'); CREATE DOMAIN \"select\" AS int;"
                        "CREATE TYPE \"a.b\" AS (x int); CREATE SCHEMA %1; CREATE TYPE %1.\"My Type\" AS ENUM ('x');"
                        "CREATE TYPE %1.\"user\" AS (y int);"
                        "CREATE TABLE awkward (c1 \"char\", c2 \"char\"[], c3 \"Mood\", c4 \"Mood\"[], c5 \"select\","
                        " c6 \"a.b\", c7 %1.\"My Type\"[], c8 %1.\"user\", c9 varchar(5), c10 char)")
             .arg(QuoteIdentifier(other, true)));
    auto read = [this](const QString &table) {
        // Returns two views of a table's columns: the bare type name with its modifier, which is
        // the input FormatDataType expects, and the server's own complete text, which serves as
        // the reference.
        QList<QPair<QString, int>> types;
        QStringList full;
        PGresult *r = PQexec(conn(), QStringLiteral("SELECT format_type(atttypid, NULL), atttypmod, format_type(atttypid, atttypmod)"
                                                    " FROM pg_attribute WHERE attrelid = '%1'::regclass AND attnum > 0 ORDER BY attnum")
                                         .arg(table).toUtf8().constData());
        // EXPECT is used because the lambda returns a value, and ASSERT compiles only in functions
        // returning void.
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
        for (int i = 0; i < PQntuples(r); ++i) {
            types << qMakePair(QString::fromUtf8(PQgetvalue(r, i, 0)), QString::fromUtf8(PQgetvalue(r, i, 1)).toInt());
            full << QString::fromUtf8(PQgetvalue(r, i, 2));
        }
        PQclear(r);
        return qMakePair(types, full);
    };
    const auto original = read(u("awkward"));
    // Guards against comparing two empty lists, which would pass without testing anything.
    ASSERT_EQ(original.first.size(), 10);
    for (bool useLower : {false, true}) {
        QStringList columns;
        // The new columns are numbered from 0 while the originals start at c1. That does no harm,
        // because only the types are compared, in column order.
        for (int i = 0; i < original.first.size(); ++i)
            columns << QStringLiteral("c%1 %2").arg(i).arg(FormatDataType(original.first.at(i).first, original.first.at(i).second, useLower));
        // Each pass needs its own table name, since the first table still exists when the second
        // is created.
        const QString table = useLower ? u("rebuilt_q") : u("rebuilt");
        exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(u(", "))));
        EXPECT_EQ(read(table).second, original.second) << columns.join(u(", ")).toStdString();
    }
}

TEST_F(CatalogTest, DataTypeTextsRecreateTheColumns)
{
    // Every column of t1 rebuilt from FormatDataType has the original type and modifier.
    PGresult *r = PQexec(conn(), QStringLiteral(
        "SELECT attname, format_type(atttypid, NULL), atttypmod, format_type(atttypid, atttypmod)"
        " FROM pg_attribute WHERE attrelid = '%1.t1'::regclass AND attnum > 0 ORDER BY attnum")
        .arg(schema()).toUtf8().constData());
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    QStringList columns;
    QStringList expected;
    for (int i = 0; i < PQntuples(r); ++i) {
        const QString type = QString::fromUtf8(PQgetvalue(r, i, 1));
        const int typmod = QString::fromUtf8(PQgetvalue(r, i, 2)).toInt();
        // For the amount column this turns "numeric" and its stored modifier into numeric(10,2).
        // The server has to parse that text and store the same type again.
        columns << QStringLiteral("c%1 %2").arg(i).arg(FormatDataType(type, typmod, false));
        expected << QString::fromUtf8(PQgetvalue(r, i, 3));
    }
    // The values are already copied into QStrings, so the result can be released and r reused for
    // the second query.
    PQclear(r);
    exec(QStringLiteral("CREATE TABLE rebuilt (%1)").arg(columns.join(u(", "))));
    r = PQexec(conn(), "SELECT format_type(atttypid, atttypmod) FROM pg_attribute"
                       " WHERE attrelid = 'rebuilt'::regclass AND attnum > 0 ORDER BY attnum");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    QStringList rebuilt;
    for (int i = 0; i < PQntuples(r); ++i)
        rebuilt << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    EXPECT_EQ(rebuilt, expected);
}

TEST(DataType, ColumnLengthText)
{
    const QVariant null;
    struct Case { QString type; QVariant len, prec, scale; QString expected; };
    // Length, precision and scale come as separate nullable values, and the type decides which of
    // them count. numeric with 10 and 2 gives "10,2", and with a null scale just "10". integer
    // gives nothing even though all three are filled, because it takes no modifier.
    const Case cases[] = {
        {u("character varying"), 10, null, null, u("10")},
        {u("char[]"), null, null, null, u("")},
        {u("numeric"), null, 10, 2, u("10,2")},
        {u("numeric"), null, 10, null, u("10")},
        {u("numeric"), null, null, null, u("")},
        {u("bit"), null, 4, null, u("4")},
        {u("interval DAY TO SECOND"), null, 3, null, u("3")},
        {u("integer"), 4, 32, 0, u("")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColumnLengthText(c.type, c.len, c.prec, c.scale), c.expected) << c.type.toStdString();
}

TEST(AclItem, SplitsTextualItems)
{
    struct Case { QString item, grantee, privileges, grantor; };
    // An item reads grantee=privileges/grantor. An empty grantee means everyone and is reported as
    // "public". Inside quotes = and / are ordinary characters and a doubled quote stands for one,
    // so "a=b/c"=r/"x""y" splits into a=b/c, r and x"y. Without a slash the grantor is empty.
    const Case cases[] = {
        {u("=rw/owner"), u("public"), u("rw"), u("owner")},
        {u("scott=arwdDxt/owner"), u("scott"), u("arwdDxt"), u("owner")},
        {u("\"Mixed Case\"=r*w/\"Other Owner\""), u("Mixed Case"), u("r*w"), u("Other Owner")},
        {u("\"a=b/c\"=r/\"x\"\"y\""), u("a=b/c"), u("r"), u("x\"y")},
        {u("alice=r/bob"), u("alice"), u("r"), u("bob")},
        {u("社員=r/所有者"), u("社員"), u("r"), u("所有者")},
        {u("=r"), u("public"), u("r"), u("")},
        {u(""), u("public"), u(""), u("")},
    };
    for (const Case &c : cases) {
        // The outputs start as "?" so that a value left unwritten differs from one set to an empty
        // string.
        QString grantee = u("?"), privileges = u("?"), grantor = u("?");
        SplitAclItem(c.item, grantee, privileges, &grantor);
        EXPECT_EQ(grantee, c.grantee) << c.item.toStdString();
        EXPECT_EQ(privileges, c.privileges) << c.item.toStdString();
        EXPECT_EQ(grantor, c.grantor) << c.item.toStdString();
    }
}

TEST_F(CatalogTest, AclItemsOfTheServerSplitAsTheServerReadsThem)
{
    // Each item of t1's list, split by text, against the server's own decomposition.
    PGresult *r = PQexec(conn(), QStringLiteral(
        "SELECT a.item::text, coalesce(ge.rolname, 'public'), gr.rolname,"
        "       string_agg(CASE e.privilege_type"
        "          WHEN 'SELECT' THEN 'r' WHEN 'UPDATE' THEN 'w' WHEN 'INSERT' THEN 'a'"
        "          WHEN 'DELETE' THEN 'd' WHEN 'TRUNCATE' THEN 'D' WHEN 'REFERENCES' THEN 'x'"
        "          WHEN 'TRIGGER' THEN 't' END || CASE WHEN e.is_grantable THEN '*' ELSE '' END, '')"
        " FROM pg_class c"
        " CROSS JOIN LATERAL unnest(c.relacl) AS a(item)"
        " CROSS JOIN LATERAL aclexplode(ARRAY[a.item]) AS e"
        " LEFT JOIN pg_roles ge ON ge.oid = e.grantee"
        " LEFT JOIN pg_roles gr ON gr.oid = e.grantor"
        " WHERE c.oid = '%1.t1'::regclass GROUP BY 1, 2, 3").arg(schema()).toUtf8().constData());
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    bool sawOtherGrantor = false;
    QSet<QString> items;
    for (int i = 0; i < PQntuples(r); ++i) {
        const QString item = QString::fromUtf8(PQgetvalue(r, i, 0));
        items << item;
        QString grantee, privileges, grantor;
        SplitAclItem(item, grantee, privileges, &grantor);
        EXPECT_EQ(grantee, QString::fromUtf8(PQgetvalue(r, i, 1))) << item.toStdString();
        EXPECT_EQ(grantor, QString::fromUtf8(PQgetvalue(r, i, 2))) << item.toStdString();
        // string_agg has no ordering here, so both texts are sorted before comparison. An item
        // such as r*w* becomes **rw on both sides.
        QString sortedA = privileges, sortedB = QString::fromUtf8(PQgetvalue(r, i, 3));
        std::sort(sortedA.begin(), sortedA.end());
        std::sort(sortedB.begin(), sortedB.end());
        EXPECT_EQ(sortedA, sortedB) << item.toStdString();
        // FGrantor made a single grant, SELECT to FGrantee without grant option, so the letters
        // must be exactly "r" with no star.
        if (grantor == FGrantor) {
            sawOtherGrantor = true;
            EXPECT_EQ(grantee, FGrantee);
            EXPECT_EQ(privileges, u("r"));
        }
    }
    PQclear(r);
    // Shows that the item with the foreign grantor was really met, as the checks inside the loop
    // would otherwise be passed over in silence.
    EXPECT_TRUE(sawOtherGrantor);
    EXPECT_GE(items.size(), 4);
}

} // namespace

namespace {

// On the sample database: every listing runs, and every routine of its own schemas, every
// aggregate and every catalog function with OUT, TABLE or VARIADIC arguments is found
// again from the signature written from its arguments.
TEST(CatalogOnSample, ListingsRunAndSignaturesFindEveryRoutine)
{
    const testdb::Params &p = testdb::params();
    // The plain libpq connection runs the reference queries, while the db connection opened below
    // is the one GetFunctionArgs reads through.
    auto conn = testdb::connect(p.sampleDatabase);
    for (int code : {45, 46, 47, 52, 55, 57, 58, 66, 127}) {
        QString from, where;
        ObjectListSQL(code, from, where);
        // The fragments follow the select list directly, relying on the space each begins with.
        // Counting TblRol.rolname makes the server check that the alias exists in each listing.
        PGresult *r = PQexec(conn.get(), (u("SELECT count(*), count(TblRol.rolname)") + from + where).toUtf8().constData());
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << code << ": " << PQresultErrorMessage(r);
        PQclear(r);
    }

    const auto db = openDb(p.sampleDatabase);
    // proallargtypes is filled only when a function has arguments other than plain inputs, and
    // provariadic is nonzero only for variadic ones. Together with the aggregates, this brings in
    // the argument forms that are hard to write correctly.
    PGresult *r = PQexec(conn.get(),
        "SELECT p.oid, n.nspname, p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
        " WHERE n.nspname NOT IN ('pg_catalog', 'information_schema') OR p.prokind = 'a'"
        "    OR p.proallargtypes IS NOT NULL OR p.provariadic <> 0 ORDER BY p.oid");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    // A nearly empty result would let the loop pass without proving much.
    ASSERT_GT(PQntuples(r), 100);
    // One query object serves the whole loop, which works because GetFunctionArgs leaves it closed
    // after each call.
    db::Query q(db.get());
    for (int i = 0; i < PQntuples(r); ++i) {
        const quint32 oid = QByteArray(PQgetvalue(r, i, 0)).toUInt();
        const QString schema = QString::fromUtf8(PQgetvalue(r, i, 1));
        const QString name = QString::fromUtf8(PQgetvalue(r, i, 2));
        FncArgArray args;
        ASSERT_TRUE(GetFunctionArgs(oid, q, args)) << name.toStdString();
        for (const TFuncArgument &a : args)
            EXPECT_FALSE(a.strTypeNaOri.isEmpty()) << name.toStdString();
        // Schema and routine names are always quoted here, since names in the sample database may
        // hold capitals or keywords. The type names rely on the quoting that FormatFunctionArgs
        // applies itself.
        const QString signature = QStringLiteral("%1.%2(%3)").arg(QuoteIdentifier(schema, true),
            QuoteIdentifier(name, true), FormatFunctionArgs(args, 5, false));
        const QString found = testdb::scalar(conn.get(),
            QStringLiteral("SELECT to_regprocedure(%1)::oid").arg(QuoteLiteral(signature)));
        EXPECT_EQ(found.toUInt(), oid) << signature.toStdString();
    }
    PQclear(r);
}

} // namespace

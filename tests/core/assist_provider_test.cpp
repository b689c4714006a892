// The code-assist provider against the sandbox server: what each kind of token lists.
#include "core/kdassist.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsqllex.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"
#include "support/testdb_layer.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace kdassist;

namespace {

class AssistProviderTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        if (HasFatalFailure())
            return;
        const char *ddl[] = {
            "CREATE TABLE dept (deptno integer PRIMARY KEY, dname text)",
            "CREATE TABLE emp (empno integer, ename varchar(10), sal numeric(7,2), \"MixedCol\" text,"
            " deptno integer REFERENCES dept, CONSTRAINT emp_pk PRIMARY KEY (empno))",
            "CREATE TABLE \"MyTab\" (id integer PRIMARY KEY, \"Note\" char(3))",
            "CREATE TABLE 社員 (社員番号 integer PRIMARY KEY, 氏名 varchar(20))",
            "CREATE VIEW emp_v AS SELECT empno, ename FROM emp",
            "CREATE INDEX emp_ename_ix ON emp (ename)",
            "CREATE SEQUENCE emp_seq",
            "CREATE TYPE emp_kind AS ENUM ('a', 'b')",
            "CREATE FUNCTION emp_count(p_dept integer, OUT n integer, INOUT m text)"
            " LANGUAGE sql AS 'SELECT 1, m'",
            "CREATE FUNCTION emp_trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'",
            "CREATE TRIGGER emp_biu BEFORE INSERT ON emp FOR EACH ROW EXECUTE FUNCTION emp_trg()",
            "CREATE RULE emp_rule AS ON UPDATE TO dept DO ALSO NOTIFY dept_changed",
        };
        for (const char *sql : ddl)
            exec(QString::fromUtf8(sql));
        FDb = std::make_unique<db::Connection>();
        testdb::setLayerParams(*FDb);
        FDb->setParam("MetaDefSchema", schema());
        FDb->open();
        // As the program's logon sets it: the login schema is the session's search path.
        FDb->execute("SET search_path TO " + QuoteIdentifier(schema()));
        FQuery = std::make_unique<db::Query>(FDb.get());
    }
    void TearDown() override
    {
        FQuery.reset();
        FDb.reset();
        testdb::SchemaTest::TearDown();
    }
    TAssistResult Ask(const QString &token, const QString &text = QString(), quint32 oid = 0)
    {
        TAssistRequest r;
        r.Token = token;
        r.EditorText = text;
        r.Schema = schema();
        r.Keywords = {"EMPTY", "SELECT", "WHERE"};
        r.FunctionOid = oid;
        return GatherCodeAssist(*FQuery, r);
    }
    std::unique_ptr<db::Connection> FDb;
    std::unique_ptr<db::Query> FQuery;
};

bool Has(const TAssistResult &r, const QString &caption, const QString &detail, int image)
{
    for (int i = 0; i < r.Candidates.size(); ++i)
        if (r.Candidates.Captions.at(i) == caption && r.Candidates.Details.at(i) == detail
            && r.Candidates.Images.at(i) == image)
            return true;
    return false;
}

QString Find(const TAssistResult &r, const QString &caption, int *image = nullptr)
{
    const int i = r.Candidates.Captions.indexOf(caption);
    if (i < 0)
        return QStringLiteral("<none>");
    if (image)
        *image = r.Candidates.Images.at(i);
    return r.Candidates.Details.at(i);
}

} // namespace

TEST_F(AssistProviderTest, ObjectListsOfTheCurrentAndANamedSchema)
{
    // A prefix alone: objects of the current schema and the keywords, filter upper-cased.
    TAssistResult r = Ask("emp");
    ASSERT_EQ(r.Kind, TAssistListKind::Objects);
    EXPECT_EQ(r.ListSchema, schema());
    EXPECT_EQ(r.Filter, "EMP");
    EXPECT_TRUE(r.HasPrefix);
    EXPECT_EQ(r.Caption0, "オブジェクト名");
    EXPECT_EQ(r.Caption1, "タイプ");
    // The server narrows the objects to those the popup's filter keeps; keywords follow.
    struct Obj { QString name; QString type; int image; };
    const Obj objects[] = {
        {"emp", "TABLE", 45},       {"emp_v", "VIEW", 47},        {"emp_ename_ix", "INDEX", 46},
        {"emp_count", "FUNCTION", 52}, {"emp_kind", "TYPE", 55},  {"emp_biu", "TRIGGER", 57},
        {"emp_seq", "SEQUENCE", 58}, {"emp_pk", "CONSTRAINT", 66}, {"emp_rule", "RULE", 127},
        {"SELECT", "KEYWORD", 10},
    };
    for (const Obj &o : objects)
        EXPECT_TRUE(Has(r, o.name, o.type, o.image)) << o.name.toStdString() << " " << o.type.toStdString();
    EXPECT_EQ(Find(r, "dept"), "<none>");
    // Ordered by kind, then by name; keywords last.
    EXPECT_LT(r.Candidates.Captions.indexOf("emp"), r.Candidates.Captions.indexOf("emp_v"));
    EXPECT_LT(r.Candidates.Captions.indexOf("emp_v"), r.Candidates.Captions.indexOf("emp_ename_ix"));
    EXPECT_EQ(r.Candidates.Captions.last(), "WHERE");
    // emp, emp_v, emp_ename_ix, emp_pk (index and constraint), emp_count, emp_trg, emp_kind,
    // emp_biu, emp_seq, emp_deptno_fkey, emp_rule and the keyword EMPTY.
    {
        QStringList got;
        for (int i : FilterCandidates(r.Candidates.Captions, r.Filter))
            got << r.Candidates.Captions.at(i) + "/" + r.Candidates.Details.at(i);
        EXPECT_EQ(got.size(), 13) << got.join(", ").toStdString();
    }
    // Without a prefix every object of the schema, in kind and name order.
    r = Ask(schema() + ".");
    for (const Obj &o : {Obj{"dept", "TABLE", 45}, Obj{"社員", "TABLE", 45}, Obj{"MyTab", "TABLE", 45}})
        EXPECT_TRUE(Has(r, o.name, o.type, o.image)) << o.name.toStdString();
    EXPECT_LT(r.Candidates.Captions.indexOf("dept"), r.Candidates.Captions.indexOf("emp"));

    // The same where the schema is typed as a FROM item: the item being typed names no table
    // the qualifier could resolve to, so the schema's objects are listed.
    for (const QString &text : {"SELECT * FROM " + schema() + ".", "SELECT * FROM dept d JOIN " + schema() + "."}) {
        r = Ask(schema() + ".", text);
        ASSERT_EQ(r.Kind, TAssistListKind::Objects) << text.toStdString();
        EXPECT_EQ(Find(r, "emp"), "TABLE") << text.toStdString();
    }

    // Schema, then a prefix: that schema's objects without keywords.
    r = Ask(schema() + ".");
    ASSERT_EQ(r.Kind, TAssistListKind::Objects);
    EXPECT_FALSE(r.HasPrefix);
    EXPECT_EQ(Find(r, "SELECT"), "<none>");
    EXPECT_EQ(Find(r, "emp"), "TABLE");
    r = Ask(schema() + ".em");
    ASSERT_EQ(r.Kind, TAssistListKind::Objects);
    EXPECT_EQ(r.Filter, "EM");
    // pg_catalog is offered; other pg_ schemas are not schemas to code assist.
    r = Ask("pg_catalog.pg_cl");
    ASSERT_EQ(r.Kind, TAssistListKind::Objects);
    EXPECT_EQ(Find(r, "pg_class"), "TABLE");
    EXPECT_EQ(Ask("pg_toast.").Kind, TAssistListKind::None);
}

TEST_F(AssistProviderTest, ColumnListsForEachKindOfToken)
{
    const QString S = schema();
    struct Case { QString token; QString text; QString table; QString filter; };
    const Case cases[] = {
        {"emp.", "", "emp", ""},
        {"emp.en", "", "emp", "EN"},
        {S + ".emp.", "", "emp", ""},
        {S + ".emp.sa", "", "emp", "SA"},
        {"e.", "SELECT * FROM emp e WHERE e.", "emp", ""},
        {"E.na", "select * from EMP e where E.na", "emp", "NA"},   // alias ignoring case, name lower-cased
        {"x.", "SELECT * FROM " + S + ".\"MyTab\" x WHERE x.", "MyTab", ""},
        {"\"MyTab\".", "SELECT \"MyTab\".", "MyTab", ""},          // the quoted name as the token has it
        {"EMP.", "", "emp", ""},                                     // a bare name folds, as the server reads it
        {"社員.", "", "社員", ""},
        {"s.氏", "SELECT * FROM 社員 s WHERE s.氏", "社員", "氏"},
        {"emp_v.", "", "emp_v", ""},
    };
    for (const Case &c : cases) {
        const TAssistResult r = Ask(c.token, c.text);
        ASSERT_EQ(r.Kind, TAssistListKind::Columns) << c.token.toStdString();
        EXPECT_EQ(r.ListSchema, S) << c.token.toStdString();
        EXPECT_EQ(r.ListTable, c.table) << c.token.toStdString();
        EXPECT_EQ(r.Filter, c.filter) << c.token.toStdString();
        EXPECT_EQ(r.Caption0, "列名");
        EXPECT_EQ(r.Caption1, "データ型");
        EXPECT_EQ(r.Candidates.Captions.value(0), "*") << c.token.toStdString();
    }
    TAssistResult r = Ask("emp.");
    EXPECT_EQ(r.Candidates.Captions, (QStringList{"*", "empno", "ename", "sal", "MixedCol", "deptno"}));
    int image = 0;
    EXPECT_EQ(Find(r, "empno", &image), "int4");
    EXPECT_EQ(image, 46) << "primary-key column";
    EXPECT_EQ(Find(r, "ename", &image), "varchar(10)");
    EXPECT_EQ(image, -1);
    EXPECT_EQ(Find(r, "sal"), "numeric(7,2)");
    r = Ask("社員.");
    EXPECT_EQ(Find(r, "社員番号", &image), "int4");
    EXPECT_EQ(image, 46);
    EXPECT_EQ(Find(r, "氏名"), "varchar(20)");
    r = Ask("\"MyTab\".");
    EXPECT_EQ(r.Candidates.Captions.size(), 3);
}

// The key image goes to the key column by its whole name: of columns a (the key) and "A" only
// a carries it, and of "B" (the key) and b only "B".
TEST_F(AssistProviderTest, TheKeyImageMarksTheKeyColumnAndNotItsTwinInAnotherCase)
{
    exec("CREATE TABLE twins (a int PRIMARY KEY, \"A\" int, \"a \" int)");
    exec("CREATE TABLE \"Twins\" (\"B\" int PRIMARY KEY, b int)");
    struct Case { QString token, column; int image; };
    const Case cases[] = {
        {"twins.", "a", 46}, {"twins.", "A", -1}, {"twins.", "a ", -1},
        {"\"Twins\".", "B", 46}, {"\"Twins\".", "b", -1},
    };
    for (const Case &c : cases) {
        int image = 0;
        EXPECT_EQ(Find(Ask(c.token), c.column, &image), "int4") << c.column.toStdString();
        EXPECT_EQ(image, c.image) << c.token.toStdString() << c.column.toStdString();
    }
}

TEST_F(AssistProviderTest, TokensThatListNothing)
{
    const QString S = schema();
    const QString tokens[] = {
        "\"EMP\".",           // a quoted name is that name exactly
        "MyTab.",             // the bare name is mytab
        "\"\".",               // a quoted name of nothing
        "nosuch.",
        "emp_ename_ix.",      // an index alone lists nothing
        "a.b.c.d",            // four parts
        S + ".emp.x.y",
        "..",
        S + ".nosuch.",
    };
    for (const QString &t : tokens)
        EXPECT_EQ(Ask(t).Kind, TAssistListKind::None) << t.toStdString();
}

TEST_F(AssistProviderTest, RoutineArgumentsComeFirst)
{
    const quint32 oid = scalar(QStringLiteral("SELECT 'emp_count'::regproc::oid")).toUInt();
    ASSERT_NE(oid, 0u);
    const TAssistResult r = Ask("", QString(), oid);
    ASSERT_EQ(r.Kind, TAssistListKind::Objects);
    ASSERT_GE(r.Candidates.size(), 3);
    EXPECT_EQ(r.Candidates.Captions.mid(0, 3), (QStringList{"p_dept", "n", "m"}));
    EXPECT_EQ(r.Candidates.Images.mid(0, 3), (QVector<int>{80, 81, 82}));
    EXPECT_EQ(r.Candidates.Details.value(0), "integer");
    // Not after a schema: arguments join only the list of a single part being typed.
    EXPECT_EQ(Ask(schema() + ".", QString(), oid).Candidates.Captions.indexOf("p_dept"), -1);
}

// The popup shows the candidates that start with the typed text, compared ignoring case. The
// server's narrowing must keep exactly those: names with regular-expression characters,
// mixed case, Japanese and letters whose case folding leaves ASCII.
TEST_F(AssistProviderTest, NarrowedListsKeepExactlyWhatThePopupShows)
{
    const char *names[] = {"a.b", "a_b", "aXb", "A$b", "a[b", "a\\b", "a(b", "a*b", "a^b", "a|b",
                           "straße", "STRASSE", "Kelvin", "\u212Aelvin", "ｅｍｐ全角", "社員表"};
    for (const char *n : names)
        exec(QStringLiteral("CREATE TABLE \"%1\" (id integer)").arg(QString::fromUtf8(n).replace("\"", "\"\"")));
    const TAssistResult all = Ask(schema() + ".");
    ASSERT_EQ(all.Kind, TAssistListKind::Objects);
    // (A dot ends a part of the token, so no prefix holds one.) A prefix that is no bare word
    // is typed after a double quote, as the user types such a name.
    const QStringList prefixes = {"a_", "ax", "a$", "a[", "a\\", "a(", "a*", "a^", "a|", "stra",
                                  "STRAß", "k", "\u212A", "ｅ", "社員", "社", "z", "A", "%", "_"};
    for (const QString &prefix : prefixes) {
        QStringList want;
        for (int i : FilterCandidates(all.Candidates.Captions, prefix.toUpper()))
            want << all.Candidates.Captions.at(i) + "/" + all.Candidates.Details.at(i);
        const bool bare = std::all_of(prefix.cbegin(), prefix.cend(), [](QChar c) { return db::isSqlIdentChar(c); })
                          && db::isSqlIdentStart(prefix.at(0));
        const TAssistResult got = Ask(schema() + "." + (bare ? QString() : QStringLiteral("\"")) + prefix);
        QStringList have;
        for (int i : FilterCandidates(got.Candidates.Captions, got.Filter))
            have << got.Candidates.Captions.at(i) + "/" + got.Candidates.Details.at(i);
        EXPECT_EQ(have, want) << prefix.toStdString();
        // Nothing beyond those travels.
        EXPECT_EQ(got.Candidates.size(), have.size()) << prefix.toStdString();
    }
}

// The objects the list reads, in its order and at any bound and offset, are those the object
// listings of each kind hold for the schema (the listings' own FROM and WHERE, as the list was
// once read), kept by the popup's filter: case variants, names with LIKE's and regular
// expressions' special characters, and kinds read only while the kinds before them hold too
// few rows.
TEST_F(AssistProviderTest, ObjectListsAreTheListingsKeptByThePopupsFilter)
{
    const char *ddl[] = {
        "CREATE TABLE \"a%b\" (id integer)", "CREATE TABLE \"a_b\" (id integer)", "CREATE TABLE \"a\\b\" (id integer)",
        "CREATE TABLE \"Emp\" (id integer)", "CREATE TABLE \"\u017Fpecial\" (id integer)",
        "CREATE TABLE part (k integer) PARTITION BY RANGE (k)",
        "CREATE TABLE part_1 PARTITION OF part FOR VALUES FROM (0) TO (10)",
        "CREATE VIEW \"E_view\" AS SELECT 1 AS one",
        "CREATE FUNCTION emp_count() RETURNS integer LANGUAGE sql AS 'SELECT 1'", // an overload
        "CREATE FUNCTION v_trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'",
        "CREATE TRIGGER emp_v_iu INSTEAD OF INSERT ON emp_v FOR EACH ROW EXECUTE FUNCTION v_trg()",
        "CREATE TYPE emp_pair AS (a integer, b text)", "CREATE TYPE emp_range AS RANGE (subtype = integer)",
        "CREATE DOMAIN emp_dom AS integer", "CREATE SEQUENCE \"E_seq\"",
        "ALTER TABLE dept ADD CONSTRAINT e_check CHECK (deptno > 0)",
        "CREATE RULE e_rule AS ON INSERT TO dept DO ALSO NOTIFY dept_changed",
    };
    for (const char *sql : ddl)
        exec(QString::fromUtf8(sql));
    // The reference: every kind's listing, joined and ordered in one statement.
    struct Kind { const char *select, *typ; int no, code; const char *andForm, *whereForm; };
    const Kind kinds[] = {
        {"TblInf.relname", "TABLE", 1, ImageTable, "AND TblNsp.nspname = :OWNER", "WHERE TblNsp.nspname = :OWNER"},
        {"TblInf.relname", "VIEW", 2, ImageView, "AND TblNsp.nspname = :OWNER", "WHERE TblNsp.nspname = :OWNER"},
        {"C.relname", "INDEX", 3, ImageIndex, "AND N.nspname = :OWNER", "WHERE N.nspname = :OWNER"},
        {"DISTINCT Prc.proname", "FUNCTION", 4, ImageFunction, "AND Nms.nspname = :OWNER", "WHERE Nms.nspname = :OWNER"},
        {"T.typname", "TYPE", 5, ImageType, "AND N.nspname = :OWNER", "WHERE N.nspname = :OWNER"},
        {"DISTINCT TrgInf.tgname", "TRIGGER", 6, ImageTrigger, "AND Nms.nspname = :OWNER", "WHERE Nms.nspname = :OWNER"},
        {"C.relname", "SEQUENCE", 7, ImageSequence, "AND N.nspname = :OWNER", "WHERE N.nspname = :OWNER"},
        {"ConInf.conname", "CONSTRAINT", 8, ImageConstraint, "AND ConNsp.nspname = :OWNER", "WHERE ConNsp.nspname = :OWNER"},
        {"DISTINCT r.rulename", "RULE", 9, ImageRule, "AND ns.nspname = :OWNER", "WHERE ns.nspname = :OWNER"},
    };
    QStringList branches;
    for (const Kind &k : kinds) {
        QString from, where;
        ObjectListSQL(k.code, from, where);
        branches << QStringLiteral("SELECT %1 AS ObjNm, '%2' AS ObjTyp, %3 AS ObjNo %4 %5 %6")
                        .arg(QString::fromLatin1(k.select), QString::fromLatin1(k.typ)).arg(k.no)
                        .arg(from, where, QString::fromLatin1(where.trimmed().isEmpty() ? k.whereForm : k.andForm));
    }
    FQuery->close();
    FQuery->setParamCreation(true);
    FQuery->setSql(branches.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY ObjNo, ObjNm"));
    FQuery->paramByName(QStringLiteral("OWNER")).setAsString(schema());
    FQuery->open();
    QStringList names, reference;
    for (FQuery->first(); !FQuery->eof(); FQuery->next()) {
        names << FQuery->field(0).asString();
        reference << FQuery->field(0).asString() + QLatin1Char('/') + FQuery->field(1).asString();
    }
    FQuery->close();
    ASSERT_GT(reference.size(), 30);
    EXPECT_TRUE(reference.contains(QStringLiteral("emp_v_iu/TRIGGER")));
    EXPECT_TRUE(reference.contains(QStringLiteral("part/TABLE")));

    // Prefixes whose case variants spell them whole (the LIKE ranges alone decide) and longer
    // ones (EMP_V: the exact rule decides after the ranges); bounds that end inside a kind,
    // at its end and past every kind.
    const char *prefixes[] = {"", "e", "E", "emp", "emp_", "EMP_V", "a%", "a_", "a\\", "%", "_", "S", "\u017F", "P", "社", "zz"};
    const std::pair<int, int> bounds[] = {{0, 0}, {0, 1001}, {0, 3}, {2, 3}, {5, 4}, {0, 1}, {1, 2}, {30, 0}};
    for (const char *p : prefixes) {
        const QString prefix = QString::fromUtf8(p).toUpper(); // as the popup passes its filter
        QStringList want;
        for (int i : FilterCandidates(names, prefix))
            want << reference.at(i);
        for (const auto &[offset, limit] : bounds) {
            const TAssistCandidates got = ReadObjects(*FQuery, schema(), prefix, offset, limit);
            QStringList have;
            for (int i = 0; i < got.size(); ++i)
                have << got.Captions.at(i) + QLatin1Char('/') + got.Details.at(i);
            EXPECT_EQ(have, want.mid(offset, limit > 0 ? limit : -1)) << p << " " << offset << "+" << limit;
        }
    }
}

// The case variants that narrow the list before its exact rule: every spelling of the first
// characters, as many characters as keep them few, surrogate pairs whole.
TEST(AssistPrefix, VariantsCoverEverySpellingTheFilterKeeps)
{
    struct Case { const char *prefix; int most; QStringList variants; };
    const Case cases[] = {
        {"", 8, {}},
        {"t", 8, {"t", "T"}},
        {"T12", 8, {"t12", "T12"}},
        {"emp", 8, {"emp", "emP", "eMp", "eMP", "Emp", "EmP", "EMp", "EMP"}},
        {"empx", 8, {"emp", "emP", "eMp", "eMP", "Emp", "EmP", "EMp", "EMP"}},
        {"k", 8, {"k", "K", "\u212A"}},
        {"s1", 8, {"s1", "S1", "\u017F1"}},
        {"%_", 8, {"%_"}},
        {"\U0001F600a", 8, {"\U0001F600a", "\U0001F600A"}},
        {"a\U0001F600", 1, {}},
        {"ab", 1, {}},
    };
    for (const Case &c : cases) {
        QStringList got = PrefixVariants(QString::fromUtf8(c.prefix), c.most);
        QStringList want = c.variants;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.prefix;
    }
}

TEST_F(AssistProviderTest, CatalogErrorsPropagate)
{
    FDb->close();
    EXPECT_THROW(Ask("emp."), db::Error);
}

// What the connection keeps: asked again, every kind of token gives the same result, and
// only an object list (narrowed to the prefix each time) and where the session finds a table
// named without its schema (a SET search_path or a temporary table moves it without a change
// of the catalog) go to the server again.
TEST_F(AssistProviderTest, AskedAgainTheSameResultFromWhatTheConnectionKept)
{
    const QString S = schema();
    struct Case { QString token; QString text; int statements; };
    const Case cases[] = {
        {"emp.", "", 1},
        {"emp.en", "", 1},
        {S + ".emp.", "", 0},
        {S + ".emp.sa", "", 0},
        {"e.", "SELECT * FROM emp e WHERE e.", 1},
        {"x.", "SELECT * FROM " + S + ".\"MyTab\" x WHERE x.", 0},
        {"社員.", "", 1},
        {"emp_v.", "", 1},
        {"nosuch.", "", 1},           // not a table, alias or schema: nothing else is asked
        {S + ".nosuch.", "", 0},
        {S + ".", "", 2},             // the object list (and whether the session finds a table S)
        {S + ".em", "", 2},
        {"pg_catalog.pg_cl", "", 2},
        {"emp", "", 1},
        {"pg_toast.", "", 1},
    };
    for (const Case &c : cases) {
        const TAssistResult cold = Ask(c.token, c.text);
        const qint64 statements = FDb->statementCount();
        const TAssistResult warm = Ask(c.token, c.text);
        EXPECT_EQ(FDb->statementCount() - statements, c.statements) << c.token.toStdString();
        EXPECT_EQ(warm.Kind, cold.Kind) << c.token.toStdString();
        EXPECT_EQ(warm.ListSchema, cold.ListSchema) << c.token.toStdString();
        EXPECT_EQ(warm.ListTable, cold.ListTable) << c.token.toStdString();
        EXPECT_EQ(warm.Candidates.Captions, cold.Candidates.Captions) << c.token.toStdString();
        EXPECT_EQ(warm.Candidates.Details, cold.Candidates.Details) << c.token.toStdString();
        EXPECT_EQ(warm.Candidates.Images, cold.Candidates.Images) << c.token.toStdString();
    }
    // The reload of the user (or any other move of the catalog generation) reads again.
    const qint64 statements = FDb->statementCount();
    FDb->markCatalogChanged();
    Ask("emp.");
    EXPECT_GT(FDb->statementCount(), statements);
}

// Every kind of change that this connection sends is seen by the next request, whichever
// of the kept lists it touches: the schema list, whether a name is a table, and columns.
TEST_F(AssistProviderTest, ChangesSentOnTheConnectionAreSeenByTheNextRequest)
{
    const QString S = schema();
    auto columns = [&](const QString &token) {
        const TAssistResult r = Ask(token);
        return r.Kind == TAssistListKind::Columns ? r.Candidates.Captions.mid(1).join(QLatin1Char(','))
                                                  : QStringLiteral("<none>");
    };
    struct Case { QString token; QString before; QString sql; QString after; };
    // %1 stands for the test's schema.
    auto in = [&](const QString &text) { return QString(text).replace(QLatin1String("%1"), S); };
    const Case cases[] = {
        {"emp_v.", "empno,ename", "CREATE OR REPLACE VIEW %1.emp_v AS SELECT empno, ename, sal FROM %1.emp",
         "empno,ename,sal"},
        {"dept.", "deptno,dname", "ALTER TABLE %1.dept DROP COLUMN dname", "deptno"},
        {"dept.", "deptno", "ALTER TABLE %1.dept RENAME TO division", "<none>"},
        {"division.", "deptno", "-- a comment first\n/* and a block */ ALTER TABLE %1.division ADD code text",
         "deptno,code"},
        {"fresh.", "<none>", "CREATE TABLE %1.fresh (f1 integer)", "f1"},
        {"fresh2.", "<none>", "SELECT 1 AS one INTO %1.fresh2", "one"},
        {"fresh2.", "one", "DROP TABLE %1.fresh2; SELECT 1", "<none>"},
        {"%1_n.t.", "<none>", "CREATE SCHEMA %1_n CREATE TABLE t (c1 integer)", "c1"},
        {"%1_n.t.", "c1", "ALTER SCHEMA %1_n RENAME TO %1_m", "<none>"},
        {"%1_m.t.", "c1", "SELECT 1; ALTER TABLE %1_m.t ADD c2 int", "c1,c2"},
        {"%1_m.t.", "c1,c2", "DROP SCHEMA %1_m CASCADE", "<none>"},
    };
    for (const Case &c : cases) {
        const QString token = in(c.token);
        EXPECT_EQ(columns(token), c.before) << token.toStdString() << " before " << c.sql.toStdString();
        FDb->execute(in(c.sql));
        EXPECT_EQ(columns(token), c.after) << token.toStdString() << " after " << c.sql.toStdString();
    }
    exec(QStringLiteral("DROP SCHEMA IF EXISTS %1_n, %1_m CASCADE").arg(S));
    // Reading, writing rows and session settings keep what is held (the table named with its
    // schema: where the session finds a name alone is asked each time).
    for (const QString sql : {"SELECT 1", "INSERT INTO %1.fresh VALUES (1)", "UPDATE %1.fresh SET f1 = 2",
                              "SET search_path TO public", "SHOW search_path", "TRUNCATE %1.fresh"}) {
        columns(in("%1.fresh."));
        const qint64 statements = FDb->statementCount();
        FDb->execute(in(sql));
        columns(in("%1.fresh."));
        EXPECT_EQ(FDb->statementCount() - statements, 1) << sql.toStdString();
    }
}

// A table or alias as the statement analysis gives it, read as the server reads it.
TEST(AssistNames, ReadAssistName)
{
    struct Case { QString written; QStringList parts; };
    const Case cases[] = {
        {"EMP;", {"emp"}},
        {"\"MyTab\"", {"MyTab"}},
        {"\"a\"\"b\";", {"a\"b"}},
        {"ＰＴ", {"ＰＴ"}},                       // full-width letters are never folded
        {"kb.ＰＴ", {"kb", "ＰＴ"}},
        {"\"k.b\".\" pt\"", {"k.b", " pt"}},
        {"\"open", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadAssistName(c.written, TNameLength::Utf8()).Parts, c.parts) << c.written.toStdString();
}

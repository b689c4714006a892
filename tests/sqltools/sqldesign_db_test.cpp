// The query builder's design against the sandbox server: columns and keys from pg_catalog,
// subqueries described and never run, the reading cases on real tables, and round trips
// (design → SQL → design, SQL → design → SQL) whose every text the server accepts.
#include "core/kdsqltoken.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"
#include "sqltools/sqldesign_catalog.h"
#include "sqltools/sqldesign_fixture.h"
#include "support/testdb_layer.h"

namespace {

using sqldesigntest::Describe;
// Passed to every SQLToDesign call. The refusal test checks only the type of the exception, not
// that it carries this text.
const QString kRefused = QStringLiteral("この SQL は、SQLビルダ上に表示する事は出来ません。");

// Two sessions work side by side. exec() and conn() of the base build and change the schema, while
// Db is the session the catalog reads through, so a test can alter tables, or end Db's session,
// from outside.
class DesignDbTest : public testdb::SchemaTest {
protected:
    // The base goes first because schema() names the schema used below. Both option objects are
    // global to the process, so they are saved before they are changed; a design's text could
    // otherwise depend on what ran earlier.
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        FSavedLower = TkdOption::Global().UseLowerName;
        TkdOption::Global().UseLowerName = false;
        FSavedFormat = TFormatOption::Global();
        TFormatOption::Global().Reset();
        exec(QStringLiteral("SET search_path TO %1").arg(schema()));
        exec(QStringLiteral("CREATE TABLE emp (empno int PRIMARY KEY, ename text, sal numeric, deptno int, job text, comm int)"));
        exec(QStringLiteral("CREATE TABLE dept (deptno int PRIMARY KEY, dname text, loc text)"));
        exec(QStringLiteral("CREATE TABLE bonus (ename text, job text, sal numeric, comm int)"));
        exec(QStringLiteral("INSERT INTO dept VALUES (10, 'ACCOUNTING', 'NY'), (20, 'RESEARCH', 'DALLAS')"));
        // FORD's deptno 30 has no row in dept, so an inner join on deptno gives 2 rows and one
        // that keeps emp gives 3. The join tests count on this.
        exec(QStringLiteral("INSERT INTO emp VALUES (1, 'KING', 5000, 10, 'PRESIDENT', NULL), (2, 'SMITH', 800, 20, 'CLERK', NULL),"
                            " (3, 'FORD', 3000, 30, 'ANALYST', 5)"));
        exec(QStringLiteral("INSERT INTO bonus VALUES ('KING', 'PRESIDENT', 100, 1)"));
        testdb::setLayerParams(Db);
        Db.setParam(QStringLiteral("MetaDefSchema"), schema());
        Db.open();
        // search_path belongs to a session, so the one set through exec() does not reach Db.
        // Without this, names written without a schema would not be found here.
        Db.execute(QStringLiteral("SET search_path TO %1").arg(schema()));
    }
    void TearDown() override
    {
        // Db is closed before the schemas go, since a lock its session still held would make DROP
        // SCHEMA wait.
        Db.close();
        for (const QString &s : FExtraSchemas)
            exec(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(QString(s).replace(u'"', QStringLiteral("\"\""))));
        TkdOption::Global().UseLowerName = FSavedLower;
        TFormatOption::Global() = FSavedFormat;
        testdb::SchemaTest::TearDown();
    }
    // A second schema for the test, dropped afterwards.
    QString ExtraSchema(const QString &name)
    {
        // The name starts with the test's own schema name, which keeps it apart from the extra
        // schemas of other tests.
        const QString s = schema() + name;
        // Noted before the CREATE, so TearDown also covers a creation that failed; its IF EXISTS
        // makes that harmless.
        FExtraSchemas << s;
        exec(QStringLiteral("CREATE SCHEMA \"%1\"").arg(QString(s).replace(u'"', QStringLiteral("\"\""))));
        return s;
    }
    // Runs the statement on Db and gives the first field of its first row. No row gives a null
    // string, which Rows() would turn into 0.
    QString Value(const QString &sql)
    {
        db::Query q(&Db);
        q.setParamCreation(false);
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QString() : q.field(0).asString();
    }
    // Counts by running the text as a subquery, so it suits queries only. The line break before
    // the bracket keeps a closing "--" comment in the text from swallowing it.
    int Rows(const QString &sql) { return Value(QStringLiteral("SELECT count(*) FROM (") + sql + QStringLiteral("\n) x")).toInt(); }

    // design → SQL → design gives the same design; SQL → design → SQL the same text; the
    // server takes the text (a view is made, every other statement is prepared).
    void RoundTrip(SqlDesignModel &design, const char *what)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on. The trace tells
        // which design the failure belongs to.
        SCOPED_TRACE(what);
        const QString text = design.DesignToSQL();
        ASSERT_FALSE(text.isEmpty());
        db::Query q(&Db);
        q.setParamCreation(false);
        q.setSql(text);
        // The view is really created and stays until the schema is dropped, so a caller can select
        // from it afterwards. The other kinds are only described: INSERT, UPDATE and DELETE change
        // no row, and the row counts of the tests stay valid.
        if (design.Kind() == TkdSQLType::sqltCreateView)
            EXPECT_NO_THROW(q.execute()) << text.toStdString();
        else
            EXPECT_NO_THROW(q.describe()) << text.toStdString();
        // Starts empty but shares the catalog, so whatever it holds in the end comes from the text
        // and the same column data.
        SqlDesignModel back(&Catalog);
        back.SQLToDesign(text, kRefused);
        EXPECT_EQ(back.Kind(), design.Kind());
        EXPECT_EQ(back.ViewSchema, design.ViewSchema);
        EXPECT_EQ(back.ViewName, design.ViewName);
        // Stops here on a different count, because the loop reads both lists by the same index.
        // Boxes must also come back in the same order.
        ASSERT_EQ(back.Boxes().size(), design.Boxes().size()) << text.toStdString();
        for (int i = 0; i < design.Boxes().size(); ++i) {
            const TSqlDesignBox &a = design.Boxes().at(i);
            const TSqlDesignBox &b = back.Boxes().at(i);
            EXPECT_EQ(b.Schema, a.Schema);
            // The formatter lays out the text of a subquery too.
            if (a.Subquery)
                EXPECT_TRUE(kdsqltoken::SameStatementText(a.Name, b.Name)) << b.Name.toStdString();
            else
                EXPECT_EQ(b.Name, a.Name);
            EXPECT_EQ(b.Subquery, a.Subquery);
            EXPECT_EQ(b.Alias(), a.Alias());
            EXPECT_EQ(b.Items(), a.Items());
        }
        // Turns each join into one comparable line. Box ids belong to their own model, so
        // positions stand in for them: a join on deptno from the first box to the third starts
        // with "0.deptno" and names "2.deptno" after the operator, then the number of its kind.
        auto joins = [](const SqlDesignModel &m) {
            QStringList out;
            for (const TSqlDesignJoin &j : m.Joins())
                out << QStringLiteral("%1.%2 %3 %4.%5 %6")
                           .arg(m.IndexOfBox(j.From))
                           .arg(j.FromColumn, SqlDesignOperator(j.Op))
                           .arg(m.IndexOfBox(j.To))
                           .arg(j.ToColumn)
                           .arg(int(j.Kind));
            // Outer joins are read from their ON conditions before the inner ones in WHERE.
            out.sort();
            return out;
        };
        EXPECT_EQ(joins(back), joins(design)) << text.toStdString();
        // Only the lines about rows are compared. Boxes and joins were checked above, where a
        // subquery may differ in layout and joins in order.
        EXPECT_EQ(Describe(back, schema()).filter(QStringLiteral("row ")), Describe(design, schema()).filter(QStringLiteral("row ")))
            << text.toStdString();
        // The text must be a fixed point: written again from the design read back, it may not
        // change by a character.
        EXPECT_EQ(back.DesignToSQL(), text);
    }

    db::Connection Db;
    // Holds a pointer to Db, so it has to stay declared after it: members are destroyed in reverse
    // order.
    TSqlDesignDbCatalog Catalog{&Db};
    QStringList FExtraSchemas;
    bool FSavedLower = false;
    TFormatOption FSavedFormat;
};

// Replaces all rows of the design. Each list fills the cells from the left, and cells it leaves
// out stay empty. As the calls below use them, the cells are: expression, alias or new value, "1"
// for output, sort direction, sort rank, grouping or aggregate, condition. {"a.sal", "total", "1",
// "降順", "2", "SUM"} puts out the sum of a.sal as total, sorted second and descending.
void SetRows(SqlDesignModel &m, const QList<QStringList> &rows)
{
    QList<TSqlDesignRow> out;
    for (const QStringList &r : rows) {
        TSqlDesignRow row;
        for (int i = 0; i < r.size(); ++i)
            row[i] = r.at(i);
        out << row;
    }
    // The list ends in an empty row, so even a design given no rows holds one.
    out << TSqlDesignRow();
    m.Rows() = out;
}

TEST_F(DesignDbTest, ColumnsInAttributeOrderWithKeysOfEveryOwnerInOneStatement)
{
    // The key names its columns in the opposite order to the table, and the column dropped next
    // leaves a gap in the attribute numbers. Neither may disturb the order of the items or the key
    // marks.
    exec(QStringLiteral("CREATE TABLE t (a int, gone int, \"B c\" text, \"選択\" int, PRIMARY KEY (\"選択\", a))"));
    exec(QStringLiteral("ALTER TABLE t DROP COLUMN gone"));
    // A table of another owner: information_schema would hide its key.
    const QString role = testdb::uniqueName(QStringLiteral("vantor_other"));
    // A role belongs to the whole server, not to the schema, so it needs a unique name and is
    // dropped by hand at the end.
    exec(QStringLiteral("CREATE ROLE %1").arg(role));
    exec(QStringLiteral("CREATE TABLE other (k int PRIMARY KEY, v text)"));
    exec(QStringLiteral("ALTER TABLE other OWNER TO %1").arg(role));
    exec(QStringLiteral("REVOKE ALL ON other FROM PUBLIC"));

    QStringList seen;
    // The observer writes into a local list while Db outlives the test body, so it is taken off
    // again before the test ends.
    Db.setStatementObserver([&](const QString &sql) { seen << sql; });
    const qint64 trips = Db.roundTrips();
    SqlDesignModel m(&Catalog);
    const TSqlDesignBox *b = m.Box(m.AddTable(schema(), QStringLiteral("t")));
    // One round trip has to bring the columns and the keys together.
    EXPECT_EQ(Db.roundTrips() - trips, 1);
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(b->Items(), (QStringList{"*", "a", "B c", "選択"}));
    // Items() starts with "*", so it runs one ahead of Columns: item 1 and Columns[0] are both
    // "a".
    EXPECT_EQ(QList<bool>({b->Columns[0].Key, b->Columns[1].Key, b->Columns[2].Key}), (QList<bool>{true, false, true}));
    // An empty schema is resolved through the search path, and the box then carries the schema
    // that was found.
    const TSqlDesignBox *o = m.Box(m.AddTable(QString(), QStringLiteral("other")));
    EXPECT_EQ(o->Schema, schema());
    ASSERT_EQ(o->Columns.size(), 2);
    EXPECT_TRUE(o->Columns[0].Key);

    // Reading the text again takes the columns read before: the only statements ask where the
    // session finds each name written without its schema (a SET search_path or a temporary
    // table moves that without a change of the catalog).
    auto columnReads = [&] {
        return seen.filter(QStringLiteral("pg_attribute")).size();
    };
    seen.clear();
    m.SQLToDesign(QStringLiteral("SELECT a.a FROM t a, other b"), kRefused);
    EXPECT_EQ(columnReads(), 0) << seen.join(u'\n').toStdString();
    // Comparing the two sizes demands that each statement seen is such a name lookup, however many
    // there are.
    EXPECT_EQ(seen.filter(QStringLiteral("current_schemas")).size(), seen.size()) << seen.join(u'\n').toStdString();
    EXPECT_EQ(m.Boxes().at(1).Columns.size(), 2);
    // After a statement that may change the catalog they are read again.
    Db.execute(QStringLiteral("ALTER TABLE t ADD COLUMN z int"));
    // Cleared after the ALTER, so only the statements of the next reading are counted.
    seen.clear();
    m.SQLToDesign(QStringLiteral("SELECT a.a FROM t a"), kRefused);
    EXPECT_EQ(columnReads(), 1);
    EXPECT_EQ(m.Boxes().first().Items().last(), QStringLiteral("z"));
    Db.setStatementObserver({});
    // The table goes first, since the server refuses to drop a role that still owns something.
    exec(QStringLiteral("DROP TABLE other"));
    exec(QStringLiteral("DROP ROLE %1").arg(role));
}

TEST_F(DesignDbTest, ASubqueryBoxIsDescribedNeverRun)
{
    // The sequence shows whether the subquery was run: nextval would move it, and a rollback would
    // not take that back.
    exec(QStringLiteral("CREATE SEQUENCE s"));
    SqlDesignModel m(&Catalog);
    const TSqlDesignBox *b = m.Box(m.AddTableText(QStringLiteral("(SELECT nextval('s') AS n, e.ename AS \"名前\" FROM emp e -- note\n)"),
                                                  QStringLiteral("x")));
    EXPECT_EQ(b->Items(), (QStringList{"*", "n", "名前"}));
    // A new sequence stands at 1 with is_called false. Running the subquery over the three rows of
    // emp would leave "3,true".
    EXPECT_EQ(Value(QStringLiteral("SELECT last_value || ',' || is_called FROM s")), QStringLiteral("1,false"));
    // A text the server refuses gives a box without columns, silently.
    const TSqlDesignBox *bad = m.Box(m.AddTableText(QStringLiteral("(SELECT nothing FROM nowhere)"), QStringLiteral("y")));
    EXPECT_EQ(bad->Items(), QStringList{"*"});
    // Written as it stands with its alias, and the server takes it.
    SetRows(m, {{QStringLiteral("x.\"名前\""), "", "1"}});
    // The refused subquery has to go before the text is run, or the server would reject the whole
    // statement.
    m.RemoveBox(bad->Id);
    EXPECT_EQ(Rows(m.DesignToSQL()), 3);
}

TEST_F(DesignDbTest, LostConnectionWhileAddingIsThrown)
{
    SqlDesignModel m(&Catalog);
    // Sent from the base's session, as Db's own backend is the one to end. Db learns of it only
    // with its next statement.
    testdb::exec(conn(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(Db.backendPid()));
    bool lost = false;
    try {
        m.AddTable(QString(), QStringLiteral("emp"));
    } catch (const db::Error &e) {
        // Either sign of the loss counts: the kind of the error, or a connection that no longer
        // reports itself as open. If nothing is thrown, lost stays false and the test fails.
        lost = e.kind == db::Error::Kind::ConnectionLost || !Db.isConnected();
    }
    EXPECT_TRUE(lost);
    // The box stays, without columns.
    ASSERT_EQ(m.Boxes().size(), 1);
    EXPECT_EQ(m.Boxes().first().Items(), QStringList{"*"});
    // A lost connection is not treated like a subquery the server refuses: that gives a box
    // without columns, this throws.
    EXPECT_THROW(m.AddTableText(QStringLiteral("(SELECT 1 AS a)"), QStringLiteral("s")), db::Error);
}

TEST_F(DesignDbTest, ReadingCasesOnTheServer)
{
    // Each case gets a new model, so nothing from the one before can show up in its description.
    for (const sqldesigntest::ReadCase &c : sqldesigntest::ReadCases()) {
        SqlDesignModel m(&Catalog);
        m.SQLToDesign(QString::fromUtf8(c.sql), kRefused);
        EXPECT_EQ(Describe(m, schema()), c.design) << c.name;
    }
    for (const char *sql : sqldesigntest::RefusedTexts()) {
        SqlDesignModel m(&Catalog);
        EXPECT_THROW(m.SQLToDesign(QString::fromUtf8(sql), kRefused), ESQLParseError) << sql;
        // A refused text may not leave half a design behind.
        EXPECT_TRUE(m.Boxes().isEmpty());
    }
}

TEST_F(DesignDbTest, RoundTripsOfEveryKind)
{
    using J = TkdSQLBuildJoinType;
    {
        // The boxes of an outer-joined group stand together in the text, so a design
        // read back keeps its order when they stand together in the design too.
        SqlDesignModel m(&Catalog);
        // The boxes get the aliases a, b and c in the order they are added, and the rows below
        // refer to them by these.
        const int a = m.AddTable(QString(), QStringLiteral("emp"));
        const int b = m.AddTable(QString(), QStringLiteral("bonus"));
        const int c = m.AddTable(QString(), QStringLiteral("dept"));
        m.AddJoin(a, QStringLiteral("deptno"), c, QStringLiteral("deptno"));
        // AddJoin returns the position in JoinList, through which the kind is changed afterwards.
        m.JoinList()[m.AddJoin(a, QStringLiteral("ename"), b, QStringLiteral("ename"))].Kind = J::jtLeftOuter;
        m.JoinList()[m.AddJoin(a, QStringLiteral("job"), b, QStringLiteral("job"))].Kind = J::jtLeftOuter;
        // Changes the join on job, the last one added, so that one outer join holds two conditions
        // with different operators.
        m.JoinList().last().Op = TkdSQLBuildConnectType::ctNE;
        // Covers the cells in combination: a.job is not put out and only filters, and count(*)
        // serves only the HAVING condition.
        SetRows(m, {{"a.deptno", "", "1", "", "", "GROUP BY", "> 5"},
                    {"c.dname", "", "1", "昇順", "1", "GROUP BY"},
                    {"a.sal", "total", "1", "降順", "2", "SUM"},
                    {"a.job", "", "", "", "", "", "<> 'X'"},
                    {"count(*)", "", "", "", "", "HAVING", "> 0"}});
        RoundTrip(m, "select with inner and outer joins, filters, groups and order");
        // With a box between, the group moves up to its first box: the text still reads
        // back into the same text.
        SqlDesignModel n(&Catalog);
        const int e = n.AddTable(QString(), QStringLiteral("emp"));
        n.AddTable(QString(), QStringLiteral("dept"));
        const int g = n.AddTable(QString(), QStringLiteral("bonus"));
        n.JoinList()[n.AddJoin(g, QStringLiteral("ename"), e, QStringLiteral("ename"))].Kind = J::jtRightOuter;
        SetRows(n, {{"a.ename", "", "1"}, {"b.dname", "", "1"}, {"c.sal", "", "1"}});
        const QString text = n.DesignToSQL();
        SqlDesignModel back(&Catalog);
        back.SQLToDesign(text, kRefused);
        EXPECT_EQ(back.DesignToSQL(), text);
        // The join keeps all 3 rows of emp, with at most one bonus row each, and dept has no join
        // at all, so its 2 rows multiply them: 3 * 2 = 6.
        EXPECT_EQ(Rows(text), 6);
    }
    {
        // An outer join returns every row of the side it keeps.
        SqlDesignModel m(&Catalog);
        const int a = m.AddTable(QString(), QStringLiteral("emp"));
        const int d = m.AddTable(QString(), QStringLiteral("dept"));
        // The join runs from dept to emp, so the right side it keeps is emp: FORD appears without
        // a dname, which makes 3 rows. As an inner join it loses him and gives 2.
        m.JoinList()[m.AddJoin(d, QStringLiteral("deptno"), a, QStringLiteral("deptno"))].Kind = J::jtRightOuter;
        SetRows(m, {{"a.ename", "", "1"}, {"b.dname", "", "1"}});
        RoundTrip(m, "right outer join");
        EXPECT_EQ(Rows(m.DesignToSQL()), 3);
        m.JoinList()[0].Kind = J::jtInner;
        EXPECT_EQ(Rows(m.DesignToSQL()), 2);
    }
    {
        SqlDesignModel m(&Catalog);
        m.SetKind(TkdSQLType::sqltInsert, false);
        m.AddTable(QString(), QStringLiteral("emp"));
        // For an INSERT the second cell is the value, written as an SQL expression with its quotes
        // already doubled.
        SetRows(m, {{"empno", "100"}, {"ename", "'O''Neil'"}, {"deptno", "10"}});
        RoundTrip(m, "insert");
    }
    {
        SqlDesignModel m(&Catalog);
        m.SetKind(TkdSQLType::sqltUpdate, false);
        m.AddTable(QString(), QStringLiteral("emp"));
        // The rows with a value become assignments, and the row with only a condition becomes the
        // filter.
        SetRows(m, {{"sal", "sal * 2"}, {"comm", "NULL"}, {"ename", "", "", "", "", "", "= 'KING'"}});
        RoundTrip(m, "update");
    }
    {
        SqlDesignModel m(&Catalog);
        m.SetKind(TkdSQLType::sqltDelete, false);
        m.AddTable(QString(), QStringLiteral("emp"));
        SetRows(m, {{"sal", "", "", "", "", "", "> 1000"}, {"job", "", "", "", "", "", "IN ('A', 'B')"}});
        RoundTrip(m, "delete");
    }
    {
        SqlDesignModel m(&Catalog);
        m.SetKind(TkdSQLType::sqltCreateView, false);
        m.ViewName = QStringLiteral("給与 \"一覧\"");
        const int a = m.AddTable(QString(), QStringLiteral("emp"));
        const int s = m.AddSubquery(QStringLiteral("(SELECT deptno, max(sal) AS top FROM emp GROUP BY deptno)"), QStringLiteral("b"));
        m.AddJoin(a, QStringLiteral("deptno"), s, QStringLiteral("deptno"));
        m.AddJoin(a, QStringLiteral("sal"), s, QStringLiteral("top"));
        SetRows(m, {{"a.ename", "", "1"}, {"b.top", "", "1"}});
        RoundTrip(m, "create view with a subquery box");
        // Selects from the view that RoundTrip created. Each employee earns the top salary of his
        // department (5000, 800 and 3000), so all 3 rows pass both joins.
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM \"給与 \"\"一覧\"\"\"")), 3);
    }
}

// The names hold quotes, dots, spaces, capitals, reserved words and Japanese text. A dot inside a
// name may not be read as the one between schema and table, and an unquoted capital would be
// folded to lower case by the server.
TEST_F(DesignDbTest, HostileNamesAreQuotedEverywhereAndReadBackEqual)
{
    const QString other = ExtraSchema(QStringLiteral("_経理.\"部\""));
    // 5 + 58 = 63 bytes is the longest name PostgreSQL keeps by default. One byte more would be
    // cut off by the server, and the name would no longer read back equal.
    const QString longName = QStringLiteral("Long_") + QString(58, u'x'); // 63 bytes
    const QString table = QStringLiteral("売上 \"明細\".表");
    auto q = [](const QString &n) { return QLatin1Char('"') + QString(n).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"'); };
    exec(QStringLiteral("CREATE TABLE %1.%2 (\"Key Col\" int PRIMARY KEY, \"select\" text, \"金額\" int, %3 int)")
             .arg(q(other), q(table), q(longName)));
    exec(QStringLiteral("CREATE TABLE \"Order\" (\"Key Col\" int, \"MiXed\" text)"));
    // The option for lower-case names may not touch names that need their quotes, so both settings
    // must give the same design back.
    for (bool lower : {false, true}) {
        TkdOption::Global().UseLowerName = lower;
        SqlDesignModel m(&Catalog);
        const int a = m.AddTable(other, table);
        const int b = m.AddTable(QString(), QStringLiteral("Order"));
        // Items carry the plain names as the catalog has them. Quotes come in only with
        // ItemReference or in the text of the statement.
        EXPECT_EQ(m.Box(a)->Items(), (QStringList{"*", "Key Col", "select", "金額", longName}));
        m.AddJoin(a, QStringLiteral("Key Col"), b, QStringLiteral("Key Col"));
        m.JoinList()[m.AddJoin(a, longName, b, QStringLiteral("Key Col"))].Kind = TkdSQLBuildJoinType::jtLeftOuter;
        SetRows(m, {{m.ItemReference(a, QStringLiteral("select")), "", "1"},
                    {m.ItemReference(b, QStringLiteral("MiXed")), "", "1", "降順", "1"},
                    {m.ItemReference(a, QStringLiteral("金額")), "", "", "", "", "", "> 1"}});
        RoundTrip(m, lower ? "names with the lower-case option" : "names");

        // Without aliases (UPDATE) the references carry the quoted names.
        SqlDesignModel u(&Catalog);
        u.SetKind(TkdSQLType::sqltUpdate, false);
        u.AddTable(other, table);
        // These references are quoted by hand, the first literally and the second through q(), and
        // have no alias before them.
        SetRows(u, {{QStringLiteral("\"select\""), "'x'"}, {q(longName), "", "", "", "", "", "IS NULL"}});
        RoundTrip(u, "update of a hostile table");

        SqlDesignModel v(&Catalog);
        v.SetKind(TkdSQLType::sqltCreateView, false);
        v.ViewSchema = other;
        // The view of the first pass still exists in the second, so each pass uses a name of its
        // own. "view.v" has no capitals but still needs quotes for its dot.
        v.ViewName = lower ? QStringLiteral("view.v") : QStringLiteral("View \"V\"");
        const int c = v.AddTable(QString(), QStringLiteral("Order"));
        SetRows(v, {{v.ItemReference(c, QStringLiteral("MiXed")), "", "1"}});
        RoundTrip(v, "view in a hostile schema");
    }
}

} // namespace

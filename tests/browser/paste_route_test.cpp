// The paste of tables on the user's route (Ctrl+C and Ctrl+V in the connection window's list)
// against the server: a copy never changes what the original's queries return (a parent's copy
// takes the parent's own rows, a child's copy stands on its own with every column), and each
// object's copy is made whole or not at all, with the option to commit on each change on or off.
#include "core/kdreg.h"
#include "editors/editor_route_fixture.h"
#include "editors/isolation_route_fixture.h"
#include "support/session_wait.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <algorithm>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

// The tree of a window on Database shows every schema (a test before may have stored another
// choice).
void ShowEverySchema(const QString &Database)
{
    TkdRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(QString::fromUtf16(kMainKey) + u("\\OBJECTTREE\\") + Database, true)) {
        reg.WriteInteger(u("Disp"), 0);
        reg.CloseKey();
    }
}

class PasteRouteTest : public editorroute::EditorRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.ShowDDL = false;
    }
    void BeforeLogon() override
    {
        Other = schema() + u("_other");
        exec(u("CREATE SCHEMA %1").arg(Q(Other)));
        ShowEverySchema(testdb::params().database);
    }
    void TearDown() override
    {
        editorroute::EditorRouteTest::TearDown();
        if (!Other.isEmpty())
            testdb::exec(testdb::connect().get(), u("DROP SCHEMA IF EXISTS %1 CASCADE").arg(Q(Other)));
    }
    static QString Q(const QString &Name) { return QuoteIdentifier(Name, true); }
    QString Qualified(const QString &Schema, const QString &Name) const { return Q(Schema) + u(".") + Q(Name); }
    // The OID of a table, empty when there is none.
    QString OidOf(const QString &Schema, const QString &Name)
    {
        return scalar(u("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                        "WHERE n.nspname = %1 AND c.relname = %2").arg(QuoteLiteral(Schema), QuoteLiteral(Name)));
    }
    // The rows a query of the table returns (its children's included), each as text, sorted.
    QString RowsOf(const QString &Table) { return scalar(u("SELECT string_agg(t::text, '|' ORDER BY t::text) FROM %1 t").arg(Table)); }
    // The columns of a table: name, type, NOT NULL and default, in order.
    QString ColumnsOf(const QString &Oid)
    {
        return scalar(u("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod) || ' ' || attnotnull || ' ' || "
                        "COALESCE(pg_get_expr(d.adbin, d.adrelid), ''), '|' ORDER BY attnum) FROM pg_attribute a "
                        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                        "WHERE a.attrelid = %1 AND a.attnum > 0 AND NOT a.attisdropped").arg(Oid));
    }
    QString Other;
};

class PasteBlockRouteTest : public PasteRouteTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetOptions(TkdOption &option) override
    {
        PasteRouteTest::SetOptions(option);
        option.UpdateToCommit = GetParam();
    }
};

// A paste on a database of the test's own at each isolation level (editorroute::kIsolations),
// into its schema h12 or h12_other.
class PasteIsolationTest : public editorroute::IsolationRouteTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        editorroute::IsolationRouteTest::SetOptions(option);
        option.ShowDDL = false;
    }
    void BeforeLogon() override
    {
        editorroute::IsolationRouteTest::BeforeLogon();
        Db(u("CREATE SCHEMA h12_other"));
        ShowEverySchema(FDatabase);
    }
    QString OidOf(const QString &Schema, const QString &Name)
    {
        return Ask(u("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = %1 "
                     "AND c.relname = %2").arg(QuoteLiteral(Schema), QuoteLiteral(Name)));
    }
    // Ctrl+C on the rows of those captions in the list of every object of h12 (the first
    // clicked, the others with Ctrl), the list read afresh first.
    bool CopyRows(const QStringList &Rows)
    {
        ShowFreshList();
        if (!ClickTreeNode(126) || !WaitFor([&] { return std::all_of(Rows.begin(), Rows.end(), [&](const QString &r) { return Listed(r); }); }, 20000))
            return false;
        for (int i = 0; i < Rows.size(); ++i)
            if (!ClickListRow(Rows.at(i), i == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier))
                return false;
        Key(Qt::Key_C, Qt::ControlModifier);
        return true;
    }
};

INSTANTIATE_TEST_SUITE_P(UpdateToCommit, PasteBlockRouteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "On" : "Off"; });

} // namespace

// A parent of an inheritance tree and its child, each pasted with its rows into its own schema
// and into another: the parent's copy holds the parent's own row, not its child's, and the
// child's copy is a table of its own with every column (the parent's first) and the child's
// rows, in no hierarchy. The original parent's query returns what it returned before. Before, the
// parent's copy took the child's rows too (FROM without ONLY) and the child's copy kept INHERITS
// of the original parent, whose query then showed the copy's rows.
TEST_F(PasteRouteTest, APastedParentOrChildLeavesTheOriginalsQueriesAsTheyWere)
{
    const QString s = schema();
    exec(u("CREATE TABLE member (id int PRIMARY KEY, name text NOT NULL DEFAULT 'x')"));
    exec(u("CREATE TABLE member_child (note text) INHERITS (member)"));
    exec(u("INSERT INTO member VALUES (1, 'parent'); INSERT INTO member_child VALUES (2, 'child', 'n2'), (3, 'child', 'n3')"));
    const QString parentRows = RowsOf(Qualified(s, u("member")));
    const struct {
        const char *source;
        QString schema;
        const char *copy;
    } cases[] = {
        {"member", s, "member_copy"},
        {"member_child", s, "member_child_copy"},
        {"member", Other, "member"},
        {"member_child", Other, "member_child"},
    };
    for (const auto &c : cases) {
        const QString source = u(c.source), copy = u(c.copy);
        SCOPED_TRACE((c.schema + u(".") + copy).toStdString());
        QStringList offered, stopped;
        ClearBoxes();
        ASSERT_TRUE(PasteTable(source, c.schema, copy, offered, stopped)) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(stopped.isEmpty()) << stopped.join(u("\n")).toStdString();
        const QString oid = OidOf(c.schema, copy);
        ASSERT_FALSE(oid.isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_inherits WHERE inhrelid = %1 OR inhparent = %1").arg(oid)), u("0"))
            << "the copy is in no hierarchy";
        EXPECT_EQ(ColumnsOf(oid), ColumnsOf(OidOf(s, source)));
        EXPECT_EQ(RowsOf(Qualified(c.schema, copy)), RowsOf(u("ONLY ") + Qualified(s, source))) << "the source's own rows";
        EXPECT_EQ(RowsOf(Qualified(s, u("member"))), parentRows) << "the original parent returns what it did";
    }
    EXPECT_EQ(scalar(u("SELECT count(*) FROM %1").arg(Qualified(s, u("member_copy")))), u("1"));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM pg_inherits WHERE inhparent = %1").arg(OidOf(s, u("member")))), u("1"));
}

// A paste that fails at its last statement (an index name typed that the source's own index
// holds) leaves nothing of the copy: no table, no key, no rows; the run log says that what ran was
// taken back. The next paste under the offered names makes the whole copy. With the option to
// commit on each change off, the user's pending change stays and commits. Before, the table, its
// key and its rows stood without the index (committed at once with the option on), and the next
// paste met "already exists".
TEST_P(PasteBlockRouteTest, AFailedPasteLeavesNothingAndTheNextOneIsWhole)
{
    const QString s = schema();
    exec(u("CREATE TABLE src (id int PRIMARY KEY, note text)"));
    exec(u("CREATE INDEX src_note_idx ON src (note)"));
    exec(u("INSERT INTO src VALUES (1, 'a'), (2, 'b')"));
    if (!GetParam())
        Conn->ExecuteSQL(u("CREATE TABLE pending_one (a int)"));
    QStringList offered, stopped;
    ClearBoxes();
    ASSERT_TRUE(PasteTable(u("src"), s, u("dst"), offered, stopped, {QString(), u("src_note_idx")}))
        << Boxes.join(u("|")).toStdString();
    ASSERT_EQ(offered.size(), 2) << offered.join(u("|")).toStdString();
    ASSERT_EQ(stopped.size(), 1) << "the run log stopped at the index";
    EXPECT_TRUE(stopped.first().contains(u("実行した文はすべて取り消されました。"))) << stopped.first().toStdString();
    const QString made = u("SELECT count(*) FROM pg_class WHERE relnamespace = %1::regnamespace AND relname = ANY (%2)")
                             .arg(QuoteLiteral(Q(s)), QuoteLiteral(TextArrayLiteral({u("dst"), offered.first()})));
    // The user's COMMIT stores the pending change and nothing of the paste.
    if (!GetParam())
        Conn->ExecuteSQL(u("COMMIT"));
    EXPECT_EQ(scalar(made), u("0"));
    if (!GetParam()) {
        EXPECT_FALSE(OidOf(s, u("pending_one")).isEmpty()) << "the user's pending change was kept";
    }

    offered.clear();
    ASSERT_TRUE(PasteTable(u("src"), s, u("dst"), offered, stopped)) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(stopped.isEmpty()) << stopped.join(u("\n")).toStdString();
    if (!GetParam())
        Conn->ExecuteSQL(u("COMMIT"));
    const QString oid = OidOf(s, u("dst"));
    ASSERT_FALSE(oid.isEmpty());
    offered.sort();
    EXPECT_EQ(scalar(u("SELECT string_agg(c.relname, '|' ORDER BY c.relname) FROM pg_index i JOIN pg_class c "
                       "ON c.oid = i.indexrelid WHERE i.indrelid = %1").arg(oid)),
              offered.join(u("|")));
    EXPECT_EQ(RowsOf(Qualified(s, u("dst"))), RowsOf(Qualified(s, u("src"))));
}

namespace {

// The partition tree under a table, one line per table of it (the table itself first, then each
// level by its bounds): level, bound, partition key, the default of column v, the comment, the
// number of its indexes, and the rows it holds itself by column name (Columns).
QStringList TreeOf(PGconn *Conn, const QString &Oid, const QString &Columns)
{
    const QString tables = testdb::scalar(
        Conn, QStringLiteral("WITH RECURSIVE tree(oid, depth) AS (SELECT %1::oid, 0 UNION ALL SELECT i.inhrelid, t.depth + 1 "
                             "FROM pg_inherits i JOIN tree t ON i.inhparent = t.oid) "
                             "SELECT string_agg(t.oid::regclass::text || chr(1) || concat_ws(' ; ', t.depth, "
                             "COALESCE(pg_get_expr(c.relpartbound, c.oid), '-'), "
                             "CASE WHEN c.relkind = 'p' THEN pg_get_partkeydef(c.oid) END, "
                             "(SELECT pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid "
                             "AND a.attnum = d.adnum WHERE d.adrelid = c.oid AND a.attname = 'v'), obj_description(c.oid, 'pg_class'), "
                             "(SELECT count(*) FROM pg_index x WHERE x.indrelid = c.oid)), chr(2) "
                             "ORDER BY t.depth, pg_get_expr(c.relpartbound, c.oid)) FROM tree t JOIN pg_class c ON c.oid = t.oid")
                  .arg(Oid));
    QStringList out;
    for (const QString &t : tables.split(QChar(2))) {
        const QString name = t.section(QChar(1), 0, 0);
        out << t.section(QChar(1), 1) + QStringLiteral(" ; rows ")
                   + testdb::scalar(Conn, QStringLiteral("SELECT string_agg(concat_ws('|', %1), ',' ORDER BY concat_ws('|', %1)) "
                                                         "FROM ONLY %2").arg(Columns, name));
    }
    return out;
}

} // namespace

// A partitioned table with a sub-partitioned partition, a DEFAULT partition, a partition of its
// own default and comment, a key and an index, pasted with its rows into its own schema and into
// another that holds a table named as one of its partitions: the copy has the same tree (bounds,
// keys, defaults, comments, indexes on every level) holding the same rows in the same partitions
// by column name; its partitions lie in the target schema, named after the copy in the table's
// own schema, as the partitions elsewhere, numbered past a name the schema holds (which stays as
// it was). The copy takes new rows, and the original is as it was. Before, the copy got its
// PARTITION BY and no partition, its INSERT was refused, and the whole paste was undone.
TEST_F(PasteRouteTest, APartitionedTableIsPastedWithItsPartitionsAndRows)
{
    const QString s = schema();
    exec(u("CREATE TABLE meas (id int NOT NULL, region text NOT NULL, ts date NOT NULL, v numeric DEFAULT 0, "
           "PRIMARY KEY (id, region)) PARTITION BY LIST (region)"));
    exec(u("CREATE TABLE meas_east PARTITION OF meas FOR VALUES IN ('east') PARTITION BY RANGE (id)"));
    exec(u("CREATE TABLE meas_east_lo PARTITION OF meas_east FOR VALUES FROM (MINVALUE) TO (100)"));
    exec(u("CREATE TABLE meas_east_hi PARTITION OF meas_east FOR VALUES FROM (100) TO (MAXVALUE)"));
    exec(u("CREATE TABLE meas_west PARTITION OF meas FOR VALUES IN ('west')"));
    exec(u("CREATE TABLE meas_rest PARTITION OF meas DEFAULT"));
    exec(u("ALTER TABLE meas_west ALTER COLUMN v SET DEFAULT 5"));
    exec(u("COMMENT ON TABLE meas_west IS '西の測定'"));
    exec(u("CREATE INDEX meas_ts ON meas (ts)"));
    exec(u("INSERT INTO meas VALUES (1, 'east', '2024-01-01', 1.5), (150, 'east', '2024-02-01', 2), "
           "(2, 'west', '2024-03-01', 3), (3, 'north', '2024-04-01', 4), (4, 'south', '2024-05-01', NULL)"));
    exec(u("CREATE TABLE %1 (x int)").arg(Qualified(Other, u("meas_west"))));
    const QString westOid = OidOf(Other, u("meas_west"));
    const QString columns = u("id, region, ts, v");
    const QStringList source = TreeOf(conn(), OidOf(s, u("meas")), columns);
    ASSERT_EQ(source.size(), 6) << source.join(u("\n")).toStdString();
    const struct {
        QString schema;
        const char *copy;
        QStringList partitions;
    } cases[] = {
        {s, "meas_copy",
         {u("meas_copy_meas_east"), u("meas_copy_meas_east_hi"), u("meas_copy_meas_east_lo"), u("meas_copy_meas_rest"),
          u("meas_copy_meas_west")}},
        {Other, "meas", {u("meas_east"), u("meas_east_hi"), u("meas_east_lo"), u("meas_rest"), u("meas_west1")}},
    };
    for (const auto &c : cases) {
        const QString copy = u(c.copy);
        SCOPED_TRACE((c.schema + u(".") + copy).toStdString());
        QStringList offered, stopped;
        ClearBoxes();
        ASSERT_TRUE(PasteTable(u("meas"), c.schema, copy, offered, stopped)) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(stopped.isEmpty()) << stopped.join(u("\n")).toStdString();
        EXPECT_EQ(offered.size(), 2) << "the copy's key and index alone are asked for: " << offered.join(u("|")).toStdString();
        const QString oid = OidOf(c.schema, copy);
        ASSERT_FALSE(oid.isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(TreeOf(conn(), oid, columns), source);
        EXPECT_EQ(scalar(u("WITH RECURSIVE tree(oid) AS (SELECT %1::oid UNION ALL SELECT i.inhrelid FROM pg_inherits i "
                           "JOIN tree t ON i.inhparent = t.oid) SELECT string_agg(n.nspname || '.' || c.relname, ',' "
                           "ORDER BY c.relname) FROM tree t JOIN pg_class c ON c.oid = t.oid JOIN pg_namespace n "
                           "ON n.oid = c.relnamespace WHERE t.oid <> %1").arg(oid)),
                  (c.schema + u(".") + c.partitions.join(u(",") + c.schema + u("."))));
        exec(u("INSERT INTO %1 (id, region, ts) VALUES (500, 'west', '2024-06-01')").arg(Qualified(c.schema, copy)));
        EXPECT_EQ(scalar(u("SELECT c.relname FROM %1 t JOIN pg_class c ON c.oid = t.tableoid WHERE t.id = 500")
                             .arg(Qualified(c.schema, copy))),
                  c.partitions.last())
            << "a new row goes to its partition";
    }
    EXPECT_EQ(TreeOf(conn(), OidOf(s, u("meas")), columns), source) << "the original is as it was";
    EXPECT_EQ(OidOf(Other, u("meas_west")), westOid);
    EXPECT_EQ(scalar(u("SELECT relispartition::text || ' ' || (SELECT count(*) FROM %1) FROM pg_class WHERE oid = %2")
                         .arg(Qualified(Other, u("meas_west")), westOid)),
              u("false 0"));
}

// A table with an identity column (ALWAYS, BY DEFAULT), pasted with its rows, takes a row of its
// own: its identity goes on from where the original's stood (and from its START where the
// original handed out none); the original's identity is untouched. Before, the copy's identity
// began again at START among the copied rows, and its first row was refused as a duplicate key.
TEST_F(PasteRouteTest, APastedCopyWithAnIdentityColumnTakesARowOfItsOwn)
{
    const QString s = schema();
    const struct {
        const char *table, *identity;
        int rows;
        const char *next;
    } cases[] = {{"ida", "ALWAYS", 3, "13"}, {"idd", "BY DEFAULT", 3, "13"}, {"ide", "ALWAYS", 0, "10"}};
    for (const auto &c : cases) {
        exec(u("CREATE TABLE %1 (id int GENERATED %2 AS IDENTITY (START WITH 10) PRIMARY KEY, note text)").arg(u(c.table), u(c.identity)));
        if (c.rows > 0)
            exec(u("INSERT INTO %1 (note) SELECT 'n' || g FROM generate_series(1, %2) g").arg(u(c.table)).arg(c.rows));
    }
    for (const auto &c : cases) {
        const QString table = u(c.table), copy = table + u("_copy");
        SCOPED_TRACE(c.table);
        const QString state = u("SELECT pg_sequence_last_value(pg_get_serial_sequence('%1', 'id'))").arg(Qualified(s, table));
        const QString before = scalar(state);
        QStringList offered, stopped;
        ClearBoxes();
        ASSERT_TRUE(PasteTable(table, s, copy, offered, stopped)) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(stopped.isEmpty()) << stopped.join(u("\n")).toStdString();
        ASSERT_FALSE(OidOf(s, copy).isEmpty()) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(RowsOf(Qualified(s, copy)), RowsOf(Qualified(s, table)));
        EXPECT_EQ(scalar(u("INSERT INTO %1 (note) VALUES ('own') RETURNING id").arg(Qualified(s, copy))), u(c.next));
        EXPECT_EQ(scalar(state), before) << "the original's identity is untouched";
    }
}

// Ctrl+C in the window on the test database, Ctrl+V in a window on another database (which
// holds a table of that name and schema, then none): the paste is refused before anything is
// asked, saying that the objects come from another database; nothing is made in either database
// and the other database's table is as it was. A second window on the test database itself,
// logged on under another host name, pastes the copy from its rows. Before, the paste copied the
// other database's table of the same name with its rows, and where it had none nothing happened
// with no word.
TEST_F(PasteRouteTest, APasteIntoAnotherDatabaseIsRefusedAndOneIntoTheSameDatabaseCopies)
{
    const QString s = schema();
    exec(u("CREATE TABLE src_x (id int PRIMARY KEY, note text)"));
    exec(u("INSERT INTO src_x VALUES (1, 'ours'), (2, 'ours too')"));
    const QString db = testdb::uniqueName(u("paste_db"));
    exec(u("CREATE DATABASE %1 TEMPLATE template0").arg(db));
    struct TDrop {
        QString Name;
        ~TDrop() { testdb::dropDatabase(Name); }
    } drop{db};
    auto there = testdb::connect(db);
    testdb::exec(there.get(), u("CREATE SCHEMA %1").arg(Q(s)));
    testdb::exec(there.get(), u("CREATE TABLE %1 (id int, theirs text)").arg(Qualified(s, u("src_x"))));
    testdb::exec(there.get(), u("INSERT INTO %1 VALUES (9, 'theirs')").arg(Qualified(s, u("src_x"))));

    // A second window through ファイル → データベース接続: on the other database, then on this one
    // under another host name.
    TfrmObject *first = Conn;
    auto logOn = [&](const QString &Host, const QString &Database) -> TfrmObject * {
        const int before = Main->Connections().size();
        RunWithLogonDialog([this] { ASSERT_TRUE(Command(u("actDBLogon"))); }, [&](TfrmLogon *d) {
            const testdb::Params &p = testdb::params();
            d->txtHost->setText(Host);
            d->txtPort->setText(p.port);
            d->txtDatabase->setText(Database);
            d->txtSchema->setText(s);
            d->txtUserID->setText(p.user);
            d->txtPassword->setText(p.password);
        });
        if (Main->Connections().size() != before + 1)
            return nullptr;
        return dynamic_cast<TfrmObject *>(Main->Connections().last());
    };
    TfrmObject *other = logOn(testdb::params().host, db);
    ASSERT_NE(other, nullptr) << Boxes.join(u("|")).toStdString();

    const QString theirs = testdb::scalar(there.get(), u("SELECT string_agg(t::text, '|') FROM %1 t").arg(Qualified(s, u("src_x"))));
    for (bool holds : {true, false}) {
        SCOPED_TRACE(holds ? "the other database holds a table of that name" : "the other database holds none");
        if (!holds)
            testdb::exec(there.get(), u("DROP TABLE %1").arg(Qualified(s, u("src_x"))));
        Conn = first;
        ASSERT_TRUE(CopyListedTable(u("src_x")));
        Conn = other;
        ClearBoxes();
        bool asked = false;
        OnBox = [&](MessageBoxRequest &r) {
            if (r.kind == MessageBoxRequest::Kind::Input) {
                asked = true;
                r.value = u("src_copy");
            }
        };
        ASSERT_TRUE(PasteIntoSchema(s));
        WaitFor([&] { return !Boxes.isEmpty(); }, 20000);
        OnBox = nullptr;
        EXPECT_FALSE(asked) << "nothing is asked";
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(Boxes[0].contains(u("別のデータベース"))) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(u("何も貼り付けませんでした"))) << Boxes[0].toStdString();
        EXPECT_EQ(IconOf(0), MB_ICONWARNING);
        EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
        EXPECT_EQ(testdb::scalar(there.get(), u("SELECT count(*) FROM pg_class WHERE relname = 'src_copy'")), u("0"));
        EXPECT_EQ(OidOf(s, u("src_copy")), QString());
        if (holds) {
            EXPECT_EQ(testdb::scalar(there.get(), u("SELECT string_agg(t::text, '|') FROM %1 t").arg(Qualified(s, u("src_x")))),
                      theirs);
        }
    }

    TfrmObject *same = logOn(u("localhost"), testdb::params().database);
    ASSERT_NE(same, nullptr) << Boxes.join(u("|")).toStdString();
    Conn = first;
    ASSERT_TRUE(CopyListedTable(u("src_x")));
    Conn = same;
    ClearBoxes();
    QStringList offered, stopped;
    OnBox = [&](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::Input && r.text == u("新規オブジェクト名"))
            r.value = u("src_copy");
    };
    {
        RunLogCloser closer(this);
        ASSERT_TRUE(PasteIntoSchema(s));
        EXPECT_TRUE(WaitFor([] { return TfrmDDLExec::Windows().isEmpty(); }, 60000));
        stopped = closer.Logs;
    }
    OnBox = nullptr;
    EXPECT_TRUE(stopped.isEmpty()) << stopped.join(u("\n")).toStdString();
    EXPECT_EQ(RowsOf(Qualified(s, u("src_copy"))), RowsOf(Qualified(s, u("src_x")))) << Boxes.join(u("|")).toStdString();
    Conn = first;
    CloseFrame(same);
    CloseFrame(other);
}

// A table and a view on it (named so that the list shows it first; it also reads the table's
// twin "T" and a table of a 63-byte name) copied together from the login schema's list of all
// objects (Ctrl+click, Ctrl+C) and pasted into another schema under their names, and into their
// own schema under new names (the table's needing quotes): the table is pasted first, and the
// pasted view reads the pasted table — its rule depends on the copy's OID, and on the twin and
// the long-named table as before —, returns what the original returns, and no longer sees a row
// added to the original. Before, the pasted view read the original table.
TEST_F(PasteRouteTest, AViewPastedWithItsTableReadsThePastedTable)
{
    const QString s = schema();
    const QString longName = QString(63, u'l');
    exec(u("CREATE TABLE t (id int PRIMARY KEY, a text); CREATE TABLE \"T\" (id int, b text); CREATE TABLE %1 (id int)")
             .arg(longName));
    exec(u("INSERT INTO t VALUES (1, 'one'), (2, 'two'); INSERT INTO \"T\" VALUES (1, 'uno'); INSERT INTO %1 VALUES (2)").arg(longName));
    exec(u("CREATE VIEW a_v AS SELECT t.id, t.a, \"T\".b, 'FROM t' AS lit, (SELECT count(*) FROM %1 l WHERE l.id = t.id) AS n "
           "FROM t LEFT JOIN \"T\" ON \"T\".id = t.id").arg(longName));
    const QString viewRows = u("SELECT string_agg(x::text, '|' ORDER BY x::text) FROM %1 x");
    const QString before = scalar(viewRows.arg(Qualified(s, u("a_v"))));
    // What the rule of a view depends on, as relation OIDs.
    const QString reads = u("SELECT string_agg(DISTINCT d.refobjid::text, ',') FROM pg_depend d JOIN pg_rewrite r ON r.oid = d.objid "
                            "WHERE d.classid = 'pg_rewrite'::regclass AND d.refclassid = 'pg_class'::regclass "
                            "AND r.ev_class = %1 AND d.refobjid <> %1");
    const QString twin = OidOf(s, u("T")), longOid = OidOf(s, longName);
    // The schema's node lists every object of the schema.
    TkdOption::Global().ShowLevel1 = true;
    const auto listLevel1 = qScopeGuard([] { TkdOption::Global().ShowLevel1 = false; });
    const struct {
        QString schema;
        const char *table, *view;
    } cases[] = {{Other, "t", "a_v"}, {s, "t Copy", "a_v_copy"}};
    for (const auto &c : cases) {
        SCOPED_TRACE((c.schema + u(".") + u(c.view)).toStdString());
        ShowFreshList();
        ASSERT_TRUE(ClickTreeNode(126));
        ASSERT_TRUE(WaitFor([&] { return Listed(u("t")) && Listed(u("a_v")); }, 20000)) << Listed().join(u("|")).toStdString();
        ASSERT_TRUE(ClickListRow(u("a_v")));
        ASSERT_TRUE(ClickListRow(u("t"), Qt::ControlModifier));
        ASSERT_EQ(Conn->lstObject->SelectedRows().size(), 2);
        Key(Qt::Key_C, Qt::ControlModifier);
        QStringList asked;
        OnBox = [&](MessageBoxRequest &r) {
            if (r.kind != MessageBoxRequest::Kind::Input || r.text != QStringLiteral("新規オブジェクト名"))
                return;
            asked << r.value;
            r.value = r.value == u("t") ? u(c.table) : u(c.view);
        };
        ClearBoxes();
        auto closer = std::make_unique<RunLogCloser>(this);
        ASSERT_TRUE(PasteIntoSchema(c.schema));
        ASSERT_TRUE(WaitFor([&] { return asked.size() == 2 && TfrmDDLExec::Windows().isEmpty(); }, 60000))
            << Boxes.join(u("|")).toStdString();
        OnBox = nullptr;
        EXPECT_TRUE(closer->Logs.isEmpty()) << closer->Logs.join(u("\n")).toStdString();
        EXPECT_EQ(asked, QStringList({u("t"), u("a_v")})) << "the table is pasted before the view";
        const QString table = OidOf(c.schema, u(c.table)), view = OidOf(c.schema, u(c.view));
        ASSERT_FALSE(table.isEmpty());
        ASSERT_FALSE(view.isEmpty()) << Boxes.join(u("|")).toStdString();
        QStringList expected = {table, twin, longOid};
        std::sort(expected.begin(), expected.end());
        QStringList got = scalar(reads.arg(view)).split(u',');
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << "the copy reads the pasted table, the twin and the long-named table";
        EXPECT_EQ(scalar(viewRows.arg(Qualified(c.schema, u(c.view)))), before);
        exec(u("INSERT INTO t VALUES (%1, 'later')").arg(c.schema == s ? 4 : 3));
        EXPECT_EQ(scalar(viewRows.arg(Qualified(c.schema, u(c.view)))), before) << "a row of the original is not the copy's";
        exec(u("DELETE FROM t WHERE id > 2"));
    }
}

// A view and a function pasted under a name that stands already (in the login schema, from the
// list of all its objects), under each isolation level: the server refuses the create as it
// refuses a table's, the run log says so, and what stood under the name keeps its definition and
// body (read by OID); the view also when another session made it while the name dialog stood.
// Before, the paste sent CREATE OR REPLACE and replaced it without a question.
TEST_F(PasteIsolationTest, APasteCreatesAndNeverReplacesWhatStandsUnderTheName)
{
    TkdOption::Global().ShowLevel1 = true;
    const auto listLevel1 = qScopeGuard([] { TkdOption::Global().ShowLevel1 = false; });
    const struct {
        const char *what, *row, *name;
        const char *meanwhile; // what another session makes while the name dialog stands
        const char *stateOf;   // the definition of what stands under the name, by OID (%1)
        const char *oidOf;
    } cases[] = {
        {"a function whose name and signature stand", "pf{n}", "pf{n}_3", "",
         "SELECT prosrc FROM pg_proc WHERE oid = %1", "SELECT 'h12.pf{n}_3(int)'::regprocedure::oid"},
        {"a view whose name stands", "pv{n}", "pv{n}_2", "", "SELECT pg_get_viewdef(%1)", "SELECT 'h12.pv{n}_2'::regclass::oid"},
        {"a view whose name another session takes while the dialog stands", "pv{n}", "pv{n}_4",
         "CREATE VIEW h12.pv{n}_4 AS SELECT 4 AS x", "SELECT pg_get_viewdef(%1)", "SELECT 'h12.pv{n}_4'::regclass::oid"},
    };
    int n = 0;
    for (const editorroute::TIsolation &k : editorroute::kIsolations) {
        SCOPED_TRACE(k.What);
        Use(k);
        if (HasFatalFailure())
            return;
        ++n;
        const auto sub = [n](const char *Text) { return u(Text).replace(u("{n}"), QString::number(n)); };
        Db(sub("CREATE VIEW h12.pv{n} AS SELECT 1 AS x; CREATE FUNCTION h12.pf{n}(int) RETURNS int LANGUAGE sql AS 'SELECT 1'; "
               "CREATE VIEW h12.pv{n}_2 AS SELECT 2 AS x; CREATE FUNCTION h12.pf{n}_3(int) RETURNS int LANGUAGE sql AS 'SELECT 3'"));
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            UserCommits(k);
            ASSERT_TRUE(CopyRows({sub(c.row)})) << Listed().join(u("|")).toStdString();
            QString before;
            bool asked = false;
            OnBox = [&](MessageBoxRequest &r) {
                if (r.kind != MessageBoxRequest::Kind::Input || r.text != QStringLiteral("新規オブジェクト名"))
                    return;
                asked = true;
                if (*c.meanwhile)
                    Db(sub(c.meanwhile));
                before = Ask(u(c.stateOf).arg(Ask(sub(c.oidOf))));
                r.value = sub(c.name);
            };
            ClearBoxes();
            auto closer = std::make_unique<RunLogCloser>(this);
            ASSERT_TRUE(PasteIntoSchema(u("h12")));
            ASSERT_TRUE(WaitFor([&] { return asked && TfrmDDLExec::Windows().isEmpty(); }, 60000)) << Boxes.join(u("|")).toStdString();
            OnBox = nullptr;
            const QString told = closer->Logs.join(u("\n")) + Boxes.join(u("|"));
            ASSERT_FALSE(before.isEmpty());
            EXPECT_EQ(Ask(u(c.stateOf).arg(Ask(sub(c.oidOf)))), before) << told.toStdString();
            EXPECT_TRUE(told.contains(u("already exists"))) << told.toStdString();
            EXPECT_EQ(Conn->dbsMain()->inTransaction(), k.OwnBlock);
        }
        UserCommits(k);
    }
}

// A view copied with its table and pasted into another schema, under each isolation level:
// another session renames the table's copy and makes a newcomer under its name while the view's
// name dialog stands, committed before the view's statements or held open across them (the
// view's create waits for it). The view is not made, the finding names the copy and where its
// name went, and no view reads the newcomer. Before, the pasted view read the newcomer. In the
// user's own block the copy is the block's uncommitted work, which no other session sees: those
// levels have no such case.
TEST_F(PasteIsolationTest, AViewPastedWithItsTableReadsTheCopyJustMadeOrNothing)
{
    Db(u("CREATE TABLE h12.pt (id int); CREATE VIEW h12.pt_v AS SELECT id FROM h12.pt"));
    TkdOption::Global().ShowLevel1 = true;
    const auto listLevel1 = qScopeGuard([] { TkdOption::Global().ShowLevel1 = false; });
    const QString other = u("h12_other");
    ForEachCase([&](const editorroute::TIsolation &K, bool Held, int N) {
        if (K.OwnBlock)
            return;
        const QString copy = u("pt_c%1").arg(N), view = u("pt_v_c%1").arg(N);
        ASSERT_TRUE(CopyRows({u("pt_v"), u("pt")})) << Listed().join(u("|")).toStdString();
        int asked = 0;
        bool committed = false;
        std::unique_ptr<testdb::HeldLock> changed;
        OnBox = [&](MessageBoxRequest &r) {
            if (r.kind == MessageBoxRequest::Kind::Input && r.text == QStringLiteral("新規オブジェクト名")) {
                r.value = ++asked == 1 ? copy : view;
                // The table's copy stands; the view's name is being asked for.
                if (asked == 2)
                    changed = Other(Held, u("ALTER TABLE %1.%2 RENAME TO %3").arg(other, copy, copy + u("_keep")),
                                    u("CREATE TABLE %1.%2 (id int)").arg(other, copy), committed);
            }
        };
        ClearBoxes();
        auto closer = std::make_unique<RunLogCloser>(this);
        ASSERT_TRUE(PasteIntoSchema(other));
        ASSERT_TRUE(WaitFor([&] { return asked == 2 && TfrmDDLExec::Windows().isEmpty(); }, 60000))
            << Boxes.join(u("|")).toStdString();
        OnBox = nullptr;
        if (Held) {
            EXPECT_TRUE(committed);
        }
        if (changed)
            changed->Release();
        const QString told = closer->Logs.join(u("\n")) + Boxes.join(u("|"));
        EXPECT_EQ(OidOf(other, view), QString()) << told.toStdString();
        EXPECT_EQ(Ask(u("SELECT count(*) FROM pg_depend WHERE classid = 'pg_rewrite'::regclass AND refobjid = %1")
                          .arg(OidOf(other, copy))),
                  u("0"))
            << "no view reads the newcomer";
        EXPECT_TRUE(told.contains(u("「%1.%2」：このオブジェクトの名前は「%1.%3」に変更されています。").arg(other, copy, copy + u("_keep"))))
            << told.toStdString();
        EXPECT_EQ(Conn->dbsMain()->inTransaction(), K.OwnBlock);
    });
}

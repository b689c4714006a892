// The paste of tables on the user's route (Ctrl+C and Ctrl+V in the connection window's list)
// against the server: a copy never changes what the original's queries return (a parent's copy
// takes the parent's own rows, a child's copy stands on its own with every column), and each
// object's copy is made whole or not at all, with the option to commit on each change on or off.
#include "core/kdreg.h"
#include "editors/editor_route_fixture.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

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
        // The tree shows every schema (a test before may have stored another choice).
        TkdRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(QString::fromUtf16(kMainKey) + u("\\OBJECTTREE\\") + testdb::params().database, true)) {
            reg.WriteInteger(u("Disp"), 0);
            reg.CloseKey();
        }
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
    if (!GetParam())
        EXPECT_FALSE(OidOf(s, u("pending_one")).isEmpty()) << "the user's pending change was kept";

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

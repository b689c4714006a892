// Scripts of objects whose schema differs from the login schema only by a trailing blank,
// with the script option that leaves out the schema of the login schema's objects: the script
// names the object's own schema, so run after the object is dropped it recreates the object
// there and leaves the login schema's twin as it was.
#include "core/kdsub_options.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "editors/editor_fixture.h"

namespace {

class LookAlikeScriptTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        Twin = schema() + " ";
        exec("CREATE SCHEMA " + QuoteIdentifier(Twin, true));
    }
    void TearDown() override
    {
        EditorDbTest::TearDown();
        testdb::exec(testdb::connect().get(), "DROP SCHEMA IF EXISTS " + QuoteIdentifier(Twin, true) + " CASCADE");
    }
    // The object of that kind and name in that schema, by oid; empty when there is none.
    QString Oid(const QString &schemaName, const QString &name)
    {
        return scalar("SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
                      + QuoteLiteral(schemaName) + " AND c.relname = " + QuoteLiteral(name));
    }
    QString Twin;
};

TEST_F(LookAlikeScriptTest, AnObjectInASchemaThatDiffersByABlankIsScriptedWithItsSchema)
{
    struct Restore {
        TScriptOption Saved = TScriptOption::Global();
        ~Restore() { TScriptOption::Global() = Saved; }
    } restore;
    TScriptOption::Global().Owner = 1; // the schema only where it differs from the login schema
    for (const QString &s : {schema(), Twin}) {
        const QString q = QuoteIdentifier(s, true);
        exec("CREATE TABLE " + q + ".t (id int, who text DEFAULT " + QuoteLiteral(s) + ")");
        exec("CREATE SEQUENCE " + q + ".s");
        exec("CREATE VIEW " + q + ".v AS SELECT " + QuoteLiteral(s) + "::text AS who");
    }
    struct Kind { int code; QString name; QString drop; };
    const Kind kinds[] = {{45, "t", "TABLE"}, {58, "s", "SEQUENCE"}, {47, "v", "VIEW"}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.drop.toStdString());
        const QString home = Oid(schema(), k.name);
        ASSERT_FALSE(home.isEmpty());
        TScriptSink sink;
        ASSERT_TRUE(Conn->OutputScript(k.code, Twin, k.name, sink));
        const QString text = sink.Lines().join('\n');
        EXPECT_TRUE(text.contains(QuoteIdentifier(Twin, true) + "." + k.name)) << text.toStdString();
        exec("DROP " + k.drop + " " + QuoteIdentifier(Twin, true) + "." + k.name);
        roundtrip::RunLines(Conn, sink.Lines());
        EXPECT_FALSE(Oid(Twin, k.name).isEmpty()) << "recreated in its own schema\n" << text.toStdString();
        EXPECT_EQ(Oid(schema(), k.name), home) << "the login schema's twin untouched";
        // The login schema's own object is written without its schema, as the option asks.
        TScriptSink own;
        ASSERT_TRUE(Conn->OutputScript(k.code, schema(), k.name, own));
        EXPECT_FALSE(own.Lines().join('\n').contains(schema() + ".")) << own.Lines().join('\n').toStdString();
    }
    EXPECT_EQ(scalar("SELECT who FROM " + QuoteIdentifier(Twin, true) + ".v"), Twin);
}

// A column named by blanks alone is a column like any other: the table's script keeps it
// with its data type, comment and key, next to the column whose name it looks like.
TEST_F(LookAlikeScriptTest, AColumnNamedByBlanksStaysInTheTablesScript)
{
    exec("CREATE TABLE blanks (\" \" int PRIMARY KEY, \"  \" text NOT NULL, a int);"
         "COMMENT ON COLUMN blanks.\" \" IS 'one blank'");
    auto columns = [&] {
        return scalar("SELECT string_agg(quote_ident(attname) || ':' || format_type(atttypid, atttypmod) || ':' || attnotnull"
                      " || ':' || coalesce(col_description(attrelid, attnum), ''), ',' ORDER BY attnum)"
                      " FROM pg_attribute WHERE attrelid = " + QuoteLiteral(schema() + ".blanks") + "::regclass AND attnum > 0");
    };
    const QString before = columns();
    TScriptSink sink;
    ASSERT_TRUE(Conn->OutputScript(45, schema(), "blanks", sink));
    exec("DROP TABLE blanks");
    roundtrip::RunLines(Conn, sink.Lines());
    EXPECT_EQ(columns(), before) << sink.Lines().join('\n').toStdString();
    EXPECT_EQ(scalar("SELECT string_agg(a.attname, ',') FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid"
                     " AND a.attnum = ANY (i.indkey) WHERE i.indrelid = " + QuoteLiteral(schema() + ".blanks") + "::regclass"
                     " AND i.indisprimary"), " ");
}

} // namespace

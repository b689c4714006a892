// The table script against the sandbox server: every table of the sample database loads,
// and in a fresh copy of that database its script (with indexes, then its triggers) run
// after DROP ... CASCADE gives the same `pg_dump --schema-only` of the table (owners and
// privileges left out of the comparison, rules too). Awkward names and the copy script run
// in the test database.
#include "browser/fobject.h"
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "editors/table_editor.h"
#include "editors/constraint_editor.h"
#include "editors/index_editor.h"
#include "editors/trigger_editor.h"
#include "controls/kdmemo.h"
#include "frames/memo_dialog.h"
#include "core/kdreg.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_options.h"
#include "editors/table_def.h"
#include "editors/view_def.h"
#include "editors/editor_fixture.h"
#include "core/kddialogsupport.h"
#include "frames/data_frame.h"
#include "frames/filter_panel.h"
#include "frames/storage_frame.h"
#include "platform/db/dbquery.h"
#include "support/editor_contract.h"
#include "support/options_guard.h"
#include "support/roundtrip.h"
#include "support/testdb.h"

#include <QContextMenuEvent>
#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Checks the scripts and the window of a table mostly by asking the server's catalog what came out
// of them. Script tests collect lines from OutputScript in a TScriptSink and replay them with
// roundtrip::RunLines. Window tests open the form through OpenTable, type into its grids with
// StoreEditText, compile with CompileWindow and then query the changed table. The script and name
// options are process-wide globals, so a test that sets them has to put them back for the tests
// after it. A TBoxes or TRecordingRunner has to exist before the action whose messages or
// statements it records.
class TableEditorTest : public EditorDbTest
{
protected:
    TfrmTable *OpenTable(TkdConnForm *, const QString &schemaName, const QString &name)
    {
        return OpenEditor<TfrmTable>(45, schemaName, name);
    }
    // The dump of one table without rule statements and rule comments (rules have their own
    // editor).
    static QString TableDump(const QString &database, const QString &schema, const QString &name)
    {
        // pg_dump takes the value of -t as a pattern, where unquoted letters fold to lower case
        // and * or ? match more than one table. ExactPattern has to turn the two plain names into
        // a pattern for this one table, or the awkward names used below would select others or
        // nothing.
        const QString dump = roundtrip::SchemaDump(
            {"--no-owner", "--no-privileges", "-t", roundtrip::ExactPattern(schema, name)}, database);
        QStringList kept;
        // Set while the loop is inside a rule statement, which can run over several lines.
        // Skipping starts with the line that opens the statement and lasts until a line that ends
        // in a semicolon.
        bool inRule = false;
        for (const QString &line : dump.split('\n')) {
            if (line.startsWith("CREATE RULE ") || line.startsWith("COMMENT ON RULE "))
                inRule = true;
            if (!inRule)
                kept << line;
            // Tested after the line was kept or skipped, so the closing line of a rule goes too. A
            // one-line COMMENT ON RULE sets the flag, is skipped and clears it again in a single
            // pass, and the next line is kept.
            if (inRule && line.trimmed().endsWith(';'))
                inRule = false;
        }
        return kept.join('\n');
    }
    // The table's own rows as one ordered digest.
    static QString RowDigest(TkdConnForm *conn, const QString &schema, const QString &name)
    {
        // Sorting the rows by their own text makes the digest independent of their physical order,
        // which a drop and reload may change. ONLY leaves out rows of inheriting tables and
        // partitions. Without rows string_agg gives NULL, which COALESCE turns into an empty text,
        // so an empty table reads "0:" and not NULL.
        db::Query *q = conn->OpenSQL("SELECT count(*) || ':' || COALESCE(md5(string_agg(r::text, chr(1) ORDER BY r::text)), '') "
                                     "FROM ONLY " + QuoteIdentifier(schema, true) + "." + QuoteIdentifier(name, true) + " r",
                                     {});
        const QString digest = q->field(0).asString();
        q->close();
        return digest;
    }
    // Script, drop with CASCADE, run, compare (the rows too when the script writes them).
    static void RoundTrip(TkdConnForm *conn, const QString &database, const QString &schema, const QString &name)
    {
        // Both references are taken first, because the DROP further down removes what they
        // describe.
        const QString rows = RowDigest(conn, schema, name);
        const QString before = TableDump(database, schema, name);
        // An empty dump would make the last comparison meaningless, since a table that never came
        // back dumps as empty too. The assertion leaves only this function, and the caller carries
        // on after it.
        ASSERT_FALSE(before.isEmpty()) << name;
        TScriptSink sink;
        ASSERT_TRUE(conn->OutputScript(45, schema, name, sink)) << name;
        // The definition is loaded while the table still exists, as its triggers vanish with it.
        // Their lines go behind the table's own lines, so INSERT statements in the script run
        // before any trigger exists that could change or refuse the rows.
        TTableDef def;
        ASSERT_TRUE(LoadTableDef(conn, schema, name, def));
        const QStringList script = sink.Lines() + TableTriggerLines(def);
        // CASCADE lets the drop succeed when views or foreign keys of other tables depend on this
        // one. Those dependants are lost too, which the comparison does not show because it looks
        // at one table only.
        conn->ExecuteSQL("DROP TABLE " + QuoteIdentifier(schema, true) + "." + QuoteIdentifier(name, true) + " CASCADE");
        roundtrip::RunLines(conn, script);
        const QString after = TableDump(database, schema, name);
        EXPECT_EQ(after, before) << script.mid(0, 400).join('\n').toStdString();
        // Without the Insert option the script makes the table empty, so the digests are
        // comparable only when it is on.
        if (TScriptOption::Global().Insert) {
            EXPECT_EQ(RowDigest(conn, schema, name), rows);
        }
    }
};

// The shared checks of every editor; the data command (open mode データ) opens the rows.
TEST_F(TableEditorTest, EditorTableContract)
{
    exec("CREATE TABLE " + QuoteIdentifier(schema(), true) + ".contract_t (a int PRIMARY KEY, b text)");
    TEditorContract c;
    c.Owner = Conn;
    c.Code = 45;
    c.Schema = schema();
    c.Name = "contract_t";
    // Pairs an open mode with the number of its page in the tab control: omDefine with page 0,
    // omData with page 2. Reordering the tabs changes these numbers.
    c.PagesOfModes = {{omDefine, 0}, {omData, 2}};
    CheckEditorContract(c);
}

TEST_F(TableEditorTest, EveryTableOfTheSampleDatabaseScriptsBackTheSame)
{
    const testdb::Params &p = testdb::params();
    TkdOption::Global().UseLowerName = false;
    TScriptOption::Global().Index = true;
    TScriptOption::Global().Insert = true;
    // Mode 0 keeps the INSERT statements among the script's own lines, where RoundTrip replays
    // them. Modes 1 and 2 write them to data files, and the replayed table would come back without
    // rows.
    TScriptOption::Global().InsertMode = 0;
    QStringList tables;
    {
        // The connection lives only in this block, so it is not held open on the sample database
        // while the copies are made.
        auto c = testdb::connect(p.sampleDatabase);
        // Schema and table are joined by chr(1) and the pairs by chr(2), as a dot, comma or blank
        // may be part of a name. The kinds r and p are ordinary and partitioned tables, so views
        // and sequences stay out.
        tables = testdb::scalar(c.get(), "SELECT string_agg(n.nspname || chr(1) || c.relname, chr(2) ORDER BY n.nspname, c.relname) "
                                         "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                         "WHERE c.relkind IN ('r', 'p') AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                                         "AND n.nspname NOT LIKE 'pg_toast%'")
                     .split(QChar(2), Qt::SkipEmptyParts);
    }
    // Guards against a loop that passes because it had nothing to do: a failed or too narrow query
    // would give a short list and no error.
    EXPECT_GE(tables.size(), 20);
    for (const QString &t : tables) {
        const QString schema = t.section(QChar(1), 0, 0);
        // Takes everything behind the first separator, while the line before takes only the part
        // in front of it.
        const QString name = t.section(QChar(1), 1);
        SCOPED_TRACE((schema + "." + name).toStdString());
        // Each table in a fresh copy: a DROP ... CASCADE of one never touches the next.
        const QString copy = testdb::copySampleDatabase("tbl_rt");
        ASSERT_FALSE(copy.isEmpty());
        TfrmObject *conn = TfrmObject::Create({p.host, p.port, copy, "public", p.user, p.password});
        ASSERT_NE(conn, nullptr);
        FlushEvents();
        // An exception becomes a failure of this one table. The connection is still closed, the
        // copy still dropped, and the loop goes on with the next table.
        try {
            RoundTrip(conn, copy, schema, name);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
        // The order matters: PostgreSQL refuses a plain DROP DATABASE while a session is
        // connected, so the connection closes and its pending events run before the copy is
        // dropped.
        conn->close();
        FlushEvents();
        testdb::dropDatabase(copy);
    }
    TScriptOption::Global().Index = false;
    TScriptOption::Global().Insert = false;
}

TEST_F(TableEditorTest, AwkwardNamesAndFeaturesScriptBackTheSame)
{
    TScriptOption::Global().Index = true;
    const QString s = QuoteIdentifier(schema(), true);
    // Names that need quotes, and names that hold them: "emp" beside emp is its own table,
    // and emp keeps its rows whichever of the others is scripted, dropped and made again.
    const QStringList names = {"Upper", "with blank", "a\"b", "表1", QString(21, QChar(0x8868)), "select",
                               "\"emp\"", "\"emp", "emp\"", "\"", "\"s\".\"t\"", "a.b", " emp", "user"};
    exec("CREATE TABLE " + s + ".emp (x int); INSERT INTO " + s + ".emp VALUES (1), (2)");
    // The oid is kept beside the row count because a table that is dropped and made again gets a
    // new one, even if its definition and rows come back the same.
    const QString empOid = scalar("SELECT " + QuoteLiteral(s + ".emp") + "::regclass::oid");
    // The option changes how names are written in the script, and the table that comes back has to
    // be the same with either setting.
    for (bool lower : {false, true}) {
        TkdOption::Global().UseLowerName = lower;
        // The name made of 21 times U+8868 takes three bytes a character in UTF-8, 63 bytes in
        // all, the longest identifier PostgreSQL keeps by default. One byte more would be cut off
        // by the server.
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            const QString q = s + "." + QuoteIdentifier(name, true);
            // Puts the features that are easily lost in a script into one table: an identity with
            // its own start and step, an array with length, collation and default, a stored
            // generated column, a serial, storage parameters, INCLUDE and NOT VALID. Most
            // constraints are unnamed, so the server derives their names from the table's. The
            // dump holds those names, and the script must bring back the same ones, not just
            // equivalent constraints.
            exec("CREATE TABLE " + q + " (\"id\" int GENERATED ALWAYS AS IDENTITY (START WITH 7 INCREMENT BY 3), "
                 "\"Col \"\"x\"\"\" varchar(10)[] COLLATE \"C\" DEFAULT '{}', n numeric(12,2) NOT NULL, "
                 "g numeric GENERATED ALWAYS AS (n * 2) STORED, s serial, "
                 "PRIMARY KEY (id) WITH (fillfactor = 80), UNIQUE (n) INCLUDE (s), "
                 "CHECK (n IS NOT NULL), CONSTRAINT \"nv\" CHECK (n > 0) NOT VALID, "
                 "EXCLUDE USING btree (s WITH =)) WITH (fillfactor = 70)");
            exec("CREATE INDEX ON " + q + " (lower(\"Col \"\"x\"\"\"[1]), n DESC) WHERE n > 1");
            // The table's comment holds a quote and a backslash, and the column's comment is a
            // single quote and nothing else, so both texts depend on correct literal quoting.
            exec("COMMENT ON TABLE " + q + " IS 'it''s \\ 表'");
            exec("COMMENT ON COLUMN " + q + ".n IS ''''");
            RoundTrip(Conn, testdb::params().database, schema(), name);
            // Clears the name for the second pass over the list, which creates the same tables
            // again under the other option.
            exec("DROP TABLE " + q);
            EXPECT_EQ(scalar("SELECT count(*) FROM " + s + ".emp"), "2");
            EXPECT_EQ(scalar("SELECT " + QuoteLiteral(s + ".emp") + "::regclass::oid"), empOid);
        }
    }
    TkdOption::Global().UseLowerName = false;
    TScriptOption::Global().Index = false;
}

// The type a column's values are read as (what the filter grid reads a typed value as): a
// domain's base type all the way down, also of an array's domain elements; nothing for a column
// of another type. The one-table read and the block read agree, and a view over the table
// reads the same.
TEST_F(TableEditorTest, AColumnsValueTypeFollowsDomainsDownToTheirBaseTypeInATableAndAView)
{
    const QString s = QuoteIdentifier(schema(), true);
    // The domains are stacked on purpose. ddate2 reaches date in two steps, and ddates is a domain
    // over an array whose elements are themselves a domain, so both the domain and its element
    // type have to be followed.
    exec("CREATE DOMAIN " + s + ".ddate AS date; CREATE DOMAIN " + s + ".ddate2 AS " + s + ".ddate; "
         "CREATE DOMAIN " + s + ".ddates AS " + s + ".ddate[]; CREATE DOMAIN " + s + ".ints AS int[]; "
         "CREATE DOMAIN " + s + ".code AS varchar(10)");
    struct Case {
        const char *column, *type, *valueType; // the type with %1 for the schema
    };
    // Column e shows the longest way: ddates is ddate[], its element ddate is date, so the value
    // type is date[]. Column g gives character varying without the length of 10. Columns h and i
    // use no domain and keep an empty value type, even though i is an array.
    const Case cases[] = {
        {"a", "%1.ddate", "date"},         {"b", "%1.ddate2", "date"},  {"c", "%1.ddate[]", "date[]"},
        {"d", "%1.ddate2[]", "date[]"},    {"e", "%1.ddates", "date[]"}, {"f", "%1.ints", "integer[]"},
        {"g", "%1.code", "character varying"}, {"h", "int", ""},         {"i", "date[]", ""},
    };
    // The columns are created in the order of the cases, so index i means the same column in the
    // cases, the table and the view.
    QStringList columns;
    for (const Case &c : cases)
        columns << QString::fromLatin1(c.column) + " " + QString::fromLatin1(c.type).replace("%1", s);
    exec("CREATE TABLE " + s + ".typed (" + columns.join(", ") + ")");
    TTableDef one;
    ASSERT_TRUE(LoadTableDef(Conn, schema(), "typed", one));
    ASSERT_EQ(one.Columns.size(), int(std::size(cases)));
    for (int i = 0; i < one.Columns.size(); ++i)
        EXPECT_EQ(one.Columns.at(i).ValueType, QString::fromLatin1(cases[i].valueType)) << cases[i].type;
    TScriptBatchItem item;
    item.Schema = schema();
    item.ObjectName = "typed";
    // One item has to give one entry. The entry is then reached through begin(), so the test does
    // not depend on how the block read builds its keys.
    const QHash<QString, TTableDef> block = LoadTableDefBlock(Conn, {item});
    ASSERT_EQ(block.size(), 1);
    EXPECT_EQ(block.begin()->Columns, one.Columns);
    // A view's columns keep the domains of the table's.
    exec("CREATE VIEW " + s + ".typed_v AS SELECT * FROM " + s + ".typed");
    TViewDef view;
    ASSERT_TRUE(LoadViewDef(Conn, schema(), "typed_v", view));
    ASSERT_EQ(view.Columns.size(), int(std::size(cases)));
    for (int i = 0; i < view.Columns.size(); ++i)
        EXPECT_EQ(view.Columns.at(i).ValueType, QString::fromLatin1(cases[i].valueType)) << "view " << cases[i].type;
}

TEST_F(TableEditorTest, CopyScriptMakesAnIndependentTable)
{
    TScriptOption::Global().Index = true;
    // The table refers to itself through r, so its copy has a foreign key to deal with as well as
    // the indexes.
    exec("CREATE TABLE " + schema() + ".src (id int PRIMARY KEY, v text UNIQUE, r int REFERENCES " + schema()
         + ".src (id))");
    exec("CREATE INDEX src_v_idx ON " + schema() + ".src (v)");
    TScriptSink sink;
    // The last two arguments are the schema and name of the copy, while the first names still say
    // which table is read.
    ASSERT_TRUE(Conn->OutputScript(45, schema(), "src", sink, schema(), "dst"));
    roundtrip::RunLines(Conn, sink.Lines());
    // Three is the primary key's index, the one of the UNIQUE constraint and src_v_idx. The source
    // is counted too, since a copy script that still named src would add or replace indexes there.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_indexes WHERE schemaname = '" + schema() + "' AND tablename = 'dst'"), "3");
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_indexes WHERE schemaname = '" + schema() + "' AND tablename = 'src'"), "3");
    // Index names are unique within a schema and the copy lies beside its source, so the index
    // cannot keep its name. It gets the new table's name in front: dst_ and src_v_idx.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_indexes WHERE schemaname = '" + schema() + "' AND indexname = 'dst_src_v_idx'"), "1");
    TScriptOption::Global().Index = false;
}

TEST_F(TableEditorTest, MissingTableScriptsNothing)
{
    TScriptSink sink;
    EXPECT_FALSE(Conn->OutputScript(45, schema(), "no such table", sink));
    // A failed call adds no line at all, so a sink that collects several objects is not left with
    // part of a statement.
    EXPECT_EQ(sink.LineCount(), 0);
}

// Runs the compile and then the events it left behind, so callers can look at the server and the
// window directly afterwards. A compile can also close the window, as it does for a new temporary
// table, so a caller that expects this must not use its pointer again.
void CompileWindow(TObjectEditor *e)
{
    GuardedCall([e] { e->Compile(); });
    FlushEvents();
}

TEST_F(TableEditorTest, WindowShowsColumnsKeysCommentsAndTheTree)
{
    exec("CREATE TABLE " + schema() + ".\"社員\" (\"社員番号\" int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
         "\"氏名\" varchar(40) NOT NULL DEFAULT '', tags varchar(10)[], \"給与\" numeric(10,2) CHECK (\"給与\" > 0))");
    exec("COMMENT ON TABLE " + schema() + ".\"社員\" IS '社員マスター'");
    exec("COMMENT ON COLUMN " + schema() + ".\"社員\".\"氏名\" IS '姓と名'");
    exec("CREATE INDEX ON " + schema() + ".\"社員\" (\"氏名\")");
    exec("INSERT INTO " + schema() + ".\"社員\" (\"氏名\", \"給与\") VALUES ('山田 太郎', 300000), ('鈴木 花子', 280000)");
    TfrmTable *w = OpenTable(Conn, schema(), "社員");
    ASSERT_NE(w, nullptr);
    w->resize(900, 560);
    w->show();
    FlushEvents();
    EXPECT_EQ(w->txtComment->text(), "社員マスター");
    TkdStringGrid *g = w->grdColumn;
    ASSERT_EQ(g->RowCount(), 6) << "four columns, the title and the input row";
    // The grid splits a type from its length: varchar(40) is "character varying" and "40",
    // varchar(10)[] keeps the brackets with the type, and numeric(10,2) puts both numbers in the
    // length cell. The key column also shows as not null, though its definition does not say so,
    // because a primary key implies it.
    struct Row {
        QString key, name, type, length, notNull, comment;
    } rows[] = {
        {"1", "社員番号", "integer", "", "1", ""},
        {"", "氏名", "character varying", "40", "1", "姓と名"},
        {"", "tags", "character varying[]", "10", "", ""},
        {"", "給与", "numeric", "10,2", "", ""},
    };
    for (int r = 1; r <= 4; ++r) {
        const Row &e = rows[r - 1];
        EXPECT_EQ(g->Cells(tgcKey, r), e.key) << r;
        EXPECT_EQ(g->Cells(tgcName, r), e.name) << r;
        EXPECT_EQ(g->Cells(tgcType, r), e.type) << r;
        EXPECT_EQ(g->Cells(tgcLength, r), e.length) << r;
        EXPECT_EQ(g->Cells(tgcNotNull, r), e.notNull) << r;
        EXPECT_EQ(g->Cells(tgcComment, r), e.comment) << r;
        EXPECT_EQ(g->Objects(tgcName, r).toInt(), r) << "load position";
    }
    // The default is the server's own text for the expression, which adds the cast to the plain ''
    // of the CREATE statement.
    EXPECT_EQ(g->Cells(tgcDefault, 2), "''::character varying");
    EXPECT_TRUE(g->Cells(tgcName, 5).isEmpty());
    // The three roots are constraints, indexes and triggers, in this order. The first holds the
    // primary key and the CHECK. The second holds only the index made by CREATE INDEX, not the one
    // behind the primary key.
    ASSERT_EQ(w->lstConst->topLevelItemCount(), 3);
    EXPECT_EQ(w->lstConst->topLevelItem(0)->text(0), "CONSTRAINT");
    EXPECT_EQ(w->lstConst->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(w->lstConst->topLevelItem(0)->child(0)->text(1), "PRIMARY KEY");
    EXPECT_EQ(w->lstConst->topLevelItem(1)->childCount(), 1);
    // Filling the grid and the comment field runs through the same controls the user edits, and
    // must not count as a change.
    EXPECT_FALSE(w->Modified());
    w->grab().save("/tmp/table_editor_define.png");
    w->pagObject->setCurrentWidget(w->tabData);
    FlushEvents();
    w->grab().save("/tmp/table_editor_data.png");
    CloseEditor(w);
}

TEST_F(TableEditorTest, CompileAltersInPlaceAndKeepsRows)
{
    TRecordingRunner runner;
    const QString t = schema() + ".alt";
    exec("CREATE TABLE " + t + " (id int PRIMARY KEY, name varchar(10), note text DEFAULT 'x', gone int)");
    exec("INSERT INTO " + t + " VALUES (1, 'a', 'n', 9), (2, 'b', NULL, 8)");
    exec("GRANT SELECT ON " + t + " TO PUBLIC");
    TfrmTable *w = OpenTable(Conn, schema(), "alt");
    ASSERT_NE(w, nullptr);
    TkdStringGrid *g = w->grdColumn;
    g->StoreEditText(tgcLength, 2, "20");
    g->StoreEditText(tgcNotNull, 2, "1");
    g->StoreEditText(tgcName, 2, "名前");
    g->StoreEditText(tgcDefault, 3, "");
    g->StoreEditText(tgcComment, 3, "備考");
    // The four columns fill rows 1 to 4 and the input row is row 5. Deleting row 4 moves the input
    // row up to 4, so the texts stored there next describe a new column and not a renamed "gone".
    g->SetCurrentCell(tgcName, 4);
    w->btnColDeleteClick();
    g->StoreEditText(tgcName, 4, "added");
    g->StoreEditText(tgcType, 4, "integer");
    g->StoreEditText(tgcDefault, 4, "7");
    w->txtComment->setText("表");
    ASSERT_TRUE(w->Modified());
    CompileWindow(w);
    // All the edits have to go to the server as one run, not as one run for each changed cell.
    ASSERT_EQ(runner.Ran.size(), 1) << runner.Statements.join("\n").toStdString();
    // A dropped column stays in pg_attribute with attisdropped set, so it has to be filtered out.
    // The new column gets a fresh number behind it and sorts last, while note keeps number 3,
    // which the comment check below relies on.
    EXPECT_EQ(scalar("SELECT string_agg(attname || ':' || format_type(atttypid, atttypmod) || ':' || attnotnull, ',' ORDER BY attnum) "
                     "FROM pg_attribute WHERE attrelid = '" + t + "'::regclass AND attnum > 0 AND NOT attisdropped"),
              "id:integer:true,名前:character varying(20):true,note:text:false,added:integer:false");
    // Adding a column with a default fills the rows already there, hence 7 in both. Removing the
    // default of note leaves its stored values as they were, one "n" and one NULL shown as "-".
    EXPECT_EQ(scalar("SELECT string_agg(id || '=' || \"名前\" || '/' || coalesce(note, '-') || '/' || added, ',' ORDER BY id) FROM " + t),
              "1=a/n/7,2=b/-/7");
    EXPECT_EQ(scalar("SELECT obj_description('" + t + "'::regclass, 'pg_class')"), "表");
    EXPECT_EQ(scalar("SELECT col_description('" + t + "'::regclass, 3)"), "備考");
    // The grant is a sign that the table was altered and not rebuilt: a table created anew starts
    // without it.
    EXPECT_EQ(scalar("SELECT has_table_privilege('public', '" + t + "', 'SELECT')"), "t") << "grants kept";
    EXPECT_FALSE(w->Modified());
    EXPECT_EQ(g->Cells(tgcName, 2), "名前") << "reloaded";
    CloseEditor(w);
}

TEST_F(TableEditorTest, NewTableCreatesWithKeyFromTheMarks)
{
    TRecordingRunner runner;
    // An empty name opens the window for a table that does not exist yet, so schema and name are
    // filled in by hand below.
    TfrmTable *w = OpenTable(Conn, schema(), QString());
    ASSERT_NE(w, nullptr);
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("made");
    TkdStringGrid *g = w->grdColumn;
    g->StoreEditText(tgcName, 1, "id");
    g->StoreEditText(tgcType, 1, "integer");
    // Only the key mark is set here. The compile has to make the PRIMARY KEY constraint from it,
    // which the first query below reads back.
    g->StoreEditText(tgcKey, 1, "1");
    // Naming the input row turns it into a column and puts a new input row under it: title, id and
    // input row make three.
    ASSERT_GE(g->RowCount(), 3) << "a new input row";
    g->StoreEditText(tgcName, 2, "title");
    g->StoreEditText(tgcType, 2, "character varying");
    g->StoreEditText(tgcLength, 2, "30");
    g->StoreEditText(tgcNotNull, 2, "1");
    g->StoreEditText(tgcComment, 2, "題");
    CompileWindow(w);
    EXPECT_EQ(scalar("SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = '" + schema() + ".made'::regclass AND contype = 'p'"),
              "PRIMARY KEY (id)");
    EXPECT_EQ(scalar("SELECT format_type(atttypid, atttypmod) || attnotnull FROM pg_attribute WHERE attrelid = '" + schema()
                     + ".made'::regclass AND attname = 'title'"),
              "character varying(30)true");
    EXPECT_EQ(scalar("SELECT col_description('" + schema() + ".made'::regclass, 2)"), "題");
    CloseEditor(w);
}

TEST_F(TableEditorTest, FilterGridQuotesFiltersSortsAndRemembersConditions)
{
    const QString t = schema() + ".\"Filter 表\"";
    exec("CREATE TABLE " + t + " (\"名前\" varchar(10), n int, \"Code\" char(3))");
    exec("INSERT INTO " + t + " VALUES ('abc', 1, 'x1'), ('abd', 2, 'y2'), ('b_c', 3, 'x3'), ('abc', 4, 'z4')");
    TkdOption::Global().WhereAutoQuote = true;
    TfrmTable *w = OpenTable(Conn, schema(), "Filter 表");
    ASSERT_NE(w, nullptr);
    w->resize(900, 600);
    w->show();
    w->pagObject->setCurrentWidget(w->tabData);
    FlushEvents();
    TfraFilterPanel *p = w->pnlWhere;
    TkdStringGrid *g = p->grdWhere;
    // The title and one row for each of the three columns; unlike the column grid, this one has no
    // input row.
    ASSERT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->Cells(0, 1), "名前");
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 4);

    // The row picks the table's column and the grid column picks the comparison: 1 is equality, 4
    // is <=, 5 is LIKE and 6 is the sort order.
    g->StoreEditText(1, 1, "abc");  // 名前 = abc
    g->StoreEditText(4, 2, "3");    // n <= 3
    g->StoreEditText(6, 2, "desc"); // sorted by n descending
    g->StoreEditText(2, 3, "   ");  // blanks only: no condition
    p->cmbWhere->setEditText("\"Code\" LIKE 'x%'");
    p->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(g->Cells(1, 1), "'abc'") << "quoted when the page was read";
    // The sort cell is rewritten as well: the typed "desc" becomes the column's place in the sort
    // order followed by the direction.
    EXPECT_EQ(g->Cells(6, 2), "1 DESC");
    // The name 'abc' matches the rows with n 1 and 4, n <= 3 leaves the first, and its Code x1
    // passes the LIKE, so one row remains.
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 1);
    // The free condition stands in parentheses, so an OR in it cannot widen the grid's own
    // conditions. The line breaks around it keep a trailing -- comment from swallowing the closing
    // parenthesis and the ORDER BY.
    EXPECT_EQ(w->fraData->SQL(), "SELECT \"名前\", \"n\", \"Code\" FROM \"" + schema() + "\".\"Filter 表\" WHERE \"名前\" = 'abc' AND \"n\" <= 3  AND (\n\"Code\" LIKE 'x%'\n) ORDER BY \"n\" DESC");
    EXPECT_EQ(p->cmbWhere->itemText(0), "\"Code\" LIKE 'x%'") << "the free condition is in the history";

    // The history survives another window on the same table; a LIKE value gets its % signs.
    CloseEditor(w);
    w = OpenTable(Conn, schema(), "Filter 表");
    ASSERT_NE(w, nullptr);
    w->pagObject->setCurrentWidget(w->tabData);
    FlushEvents();
    EXPECT_EQ(w->pnlWhere->cmbWhere->itemText(0), "\"Code\" LIKE 'x%'");
    w->pnlWhere->grdWhere->StoreEditText(5, 1, "c");
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(w->pnlWhere->grdWhere->Cells(5, 1), "'%c%'");
    // '%c%' matches abc twice and b_c once, but not abd. Three rows also show that the remembered
    // condition is only offered in the list and not applied, since it would have left two.
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 3);

    // A row limit that is not a positive number: a warning, nothing read.
    TBoxes boxes;
    w->pnlWhere->txtRecord->setText("0");
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Texts[0], "表示件数には1以上の整数を入力して下さい。");
    // Every condition is emptied first, so all four rows qualify and only the limit can bring the
    // count down to two.
    w->pnlWhere->txtRecord->setText("2");
    w->pnlWhere->grdWhere->StoreEditText(5, 1, "");
    w->pnlWhere->cmbWhere->setEditText("");
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    EXPECT_EQ(w->fraData->qryData()->recordCount(), 2) << "the row limit";

    // Clearing keeps the names and reads nothing.
    boxes.Answers = {IDYES};
    w->pnlWhere->grdWhere->StoreEditText(1, 2, "1");
    w->pnlWhere->btnGrdWhereClearClick();
    EXPECT_EQ(w->pnlWhere->grdWhere->Cells(0, 2), "n");
    EXPECT_TRUE(w->pnlWhere->grdWhere->Cells(1, 2).isEmpty());
    CloseEditor(w);
}

TEST_F(TableEditorTest, SaveWritesTheCreateTextOnlyForAnUnchangedTable)
{
    exec("CREATE TABLE " + schema() + ".saved (id int PRIMARY KEY, \"名前\" text)");
    TfrmTable *w = OpenTable(Conn, schema(), "saved");
    ASSERT_NE(w, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.sql");
    QString proposed;
    // The hook stands in for the save dialog: it notes the proposed name and returns the path to
    // write to. It holds references to local variables, so the previous hook must be back in place
    // before this function ends.
    TSaveFileHook previous = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        proposed = r.FileName;
        return path;
    });
    TkdOption::Global().FileDir = dir.path() + "/";
    EXPECT_TRUE(w->actSave->isEnabled());
    {
        TBoxes boxes;
        w->actSaveExecute();
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_EQ(boxes.Texts[0], "スクリプトが出力されました。");
    }
    // The proposed name is schema, table and .sql joined by dots. Only its end is compared,
    // because a folder may stand in front.
    EXPECT_TRUE(proposed.endsWith(schema() + ".saved.sql")) << proposed.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("CREATE TABLE")) << text.toStdString();
    EXPECT_TRUE(text.contains("名前"));
    EXPECT_TRUE(text.contains("\r\n"));
    // The folder is compared as an absolute path, so the trailing slash given above makes no
    // difference.
    EXPECT_EQ(QDir(TkdOption::Global().FileDir).absolutePath(), QDir(dir.path()).absolutePath());
    f.close();
    // The first file has to go, or the check that nothing was saved would find it.
    QFile::remove(path);
    w->txtComment->setText("changed");
    EXPECT_FALSE(w->actSave->isEnabled());
    EXPECT_FALSE(w->actPrint->isEnabled());
    // Called directly although the action is disabled, because the method itself has to refuse a
    // modified table and not only its button.
    w->actSaveExecute();
    EXPECT_FALSE(QFile::exists(path)) << "nothing is saved while the window is modified";
    SetSaveFileHook(previous);
    CloseEditor(w);
}

TEST_F(TableEditorTest, InsertScriptsRoundTripEveryKindOfValue)
{
    const QString t = schema() + ".vals";
    exec("CREATE TYPE " + schema() + ".mood AS ENUM ('ok', 'bad')");
    exec("CREATE TABLE " + t + " (id int GENERATED ALWAYS AS IDENTITY, t text, e text, b bytea, u uuid, j jsonb, "
         "a varchar(5)[], m " + schema() + ".mood, d date, ts timestamptz(3), ti time(2), iv interval, f float8, "
         "r real, n numeric, ok boolean, g int GENERATED ALWAYS AS (id * 2) STORED)");
    // The digest is made of text, and the text of a timestamptz depends on the session's time
    // zone, so the zone is fixed before the rows are inserted and read.
    exec("SET TIME ZONE 'Asia/Tokyo'");
    // The first row fills each kind with a value that is hard to write: a quote and backslash, an
    // empty text, an array with a blank, a NULL and an empty element, the leap day and NaN. The
    // second has -Infinity and a numeric of 23 digits, more than a double can hold. The third has
    // an interval whose days and time are both negative.
    exec("INSERT INTO " + t + " (t, e, b, u, j, a, m, d, ts, ti, iv, f, r, n, ok) VALUES "
         "('it''s \\ 表', '', '\\x00ff10', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"k\": [1, \"x\"]}', "
         "'{\"a b\",NULL,\"\"}', 'bad', '2024-02-29', '2025-01-31 10:11:12.345+09', '23:59:59.99', '1 year 2 mons -3 days 04:05:06.5', "
         "0.1, 1.17549435e-38, 'NaN', true), "
         "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '-Infinity', NULL, 12345678901234567890.123, false), "
         "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '-1 days -02:03:04', NULL, NULL, NULL, NULL)");
    // The whole row goes into the digest, including the identity and generated columns, so the
    // identity numbers have to come back too and not just the written values.
    auto digest = [&] {
        return scalar("SELECT md5(string_agg(r::text, '|' ORDER BY r.id)) FROM " + t + " r");
    };
    const QString before = digest();
    TScriptOption::Global().Insert = true;
    TScriptOption::Global().InsertMode = 0;
    // Gives the session styles that other sessions do not share, so a script that simply took the
    // session's output for dates and intervals would not read back correctly elsewhere.
    Conn->ExecuteSQL("SET DateStyle = SQL, DMY");
    Conn->ExecuteSQL("SET IntervalStyle = sql_standard");
    TScriptSink sink;
    ASSERT_TRUE(Conn->OutputScript(45, schema(), "vals", sink));
    TScriptOption::Global().Insert = false;
    const QStringList lines = sink.Lines();
    EXPECT_EQ(lines.filter("INSERT INTO").size(), 3);
    EXPECT_TRUE(lines.join("\n").contains("''::text")) << "an empty text is ''";
    // The id is GENERATED ALWAYS, and PostgreSQL refuses an INSERT that gives such a column a
    // value without this clause.
    EXPECT_TRUE(lines.join("\n").contains("OVERRIDING SYSTEM VALUE"));
    {
        db::Query *q = Conn->OpenSQL(QStringLiteral("SELECT current_setting('IntervalStyle')"), {});
        EXPECT_EQ(q->field(0).asString(), QStringLiteral("sql_standard")) << "the session's own style stays";
        q->close();
    }
    exec("DROP TABLE " + t);
    // Run where the session's styles are the server's (another session, or psql): an interval
    // written as sql_standard writes it ('-1 2:03:04') would be read there as -1 days +02:03:04.
    Conn->ExecuteSQL("RESET DateStyle");
    Conn->ExecuteSQL("RESET IntervalStyle");
    roundtrip::RunLines(Conn, lines);
    EXPECT_EQ(digest(), before) << lines.join("\n").toStdString();
}

TEST_F(TableEditorTest, InsertRowsGoToDataFilesByMode)
{
    exec("CREATE TABLE " + schema() + ".f1 (a int)");
    exec("CREATE TABLE " + schema() + ".f2 (a int)");
    exec("CREATE TABLE " + schema() + ".empty (a int)");
    exec("INSERT INTO " + schema() + ".f1 VALUES (1), (2)");
    exec("INSERT INTO " + schema() + ".f2 VALUES (3)");
    QTemporaryDir dir;
    TScriptOption &o = TScriptOption::Global();
    o.Insert = true;
    o.Path = dir.path() + "/";
    o.OneScript = false;
    o.Dir = false;
    // Mode 1 gives each table a data file of its own, and mode 2 further down collects the rows of
    // all tables in one file. The same sink is used throughout, as only the files matter after the
    // first check.
    o.InsertMode = 1;
    TScriptSink sink;
    ASSERT_TRUE(Conn->OutputScript(45, schema(), "f1", sink));
    EXPECT_EQ(sink.Lines().filter("INSERT").size(), 0) << "the rows are in the data file";
    QFile one(dir.path() + "/" + schema() + "/DATA/f1.SQL");
    ASSERT_TRUE(one.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(one.readAll()).count("INSERT INTO"), 2);
    ASSERT_TRUE(Conn->OutputScript(45, schema(), "empty", sink));
    EXPECT_FALSE(QFile::exists(dir.path() + "/" + schema() + "/DATA/empty.SQL")) << "no rows, no file";
    o.InsertMode = 2;
    ASSERT_TRUE(Conn->OutputScript(45, schema(), "f1", sink));
    // The second table has to be appended to the common file. If it were opened anew, the two rows
    // of f1 would be lost and the count below would be 1 instead of 3.
    ASSERT_TRUE(Conn->OutputScript(45, schema(), "f2", sink));
    QFile common(dir.path() + "/_DATA.SQL");
    ASSERT_TRUE(common.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(common.readAll());
    EXPECT_EQ(text.count("INSERT INTO"), 3);
    // indexOf gives -1 for a text that is missing, which would pass the "less than" check after
    // it, so the first position has to be proved valid here.
    EXPECT_GE(text.indexOf("f1 (a) VALUES"), 0);
    EXPECT_LT(text.indexOf("f1 (a) VALUES"), text.indexOf("f2 (a) VALUES")) << "the second table after the first";
    o.InsertMode = 0;
    o.Insert = false;
    o.Path.clear();
}

TEST_F(TableEditorTest, SampleEmployeeTableShowsItsGridTreeAndFilteredData)
{
    const testdb::Params &p = testdb::params();
    TfrmObject *sample = TfrmObject::Create({p.host, p.port, p.sampleDatabase, "hr", p.user, p.password});
    ASSERT_NE(sample, nullptr);
    FlushEvents();
    auto *w = qobject_cast<TfrmTable *>(sample->OpenObject(45, "hr", "社員"));
    ASSERT_NE(w, nullptr);
    // Inside the main window the editor sits in an MDI subwindow, which sets the size of what it
    // holds. Resizing the editor itself works only when it has no such parent.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->resize(1000, 640);
    else
        w->resize(1000, 640);
    w->show();
    FlushEvents();
    // Title and input row take two rows, so 13 means at least eleven columns.
    EXPECT_GE(w->grdColumn->RowCount(), 13);
    EXPECT_EQ(w->grdColumn->Cells(tgcName, 1), "社員番号");
    EXPECT_EQ(w->lstConst->topLevelItem(1)->childCount(), 3) << "three indexes";
    EXPECT_EQ(w->lstConst->topLevelItem(2)->childCount(), 1) << "one trigger";
    w->grab().save("/tmp/table_shain_define.png");
    w->pagObject->setCurrentWidget(w->tabData);
    FlushEvents();
    w->pnlWhere->grdWhere->StoreEditText(6, 1, "desc");
    w->pnlWhere->btnExec->trigger();
    FlushEvents();
    EXPECT_GT(w->fraData->qryData()->recordCount(), 0);
    EXPECT_TRUE(w->fraData->SQL().endsWith("ORDER BY \"社員番号\" DESC"));
    w->grab().save("/tmp/table_shain_data.png");
    CloseEditor(w);
    sample->close();
    FlushEvents();
}

TEST_F(TableEditorTest, StoragePageAltersAutovacuumAndCreatesATemporaryTable)
{
    TRecordingRunner runner;
    exec("CREATE TABLE " + schema() + ".st (a int)");
    exec("INSERT INTO " + schema() + ".st VALUES (1)");
    TfrmTable *w = OpenTable(Conn, schema(), "st");
    ASSERT_NE(w, nullptr);
    w->pagObject->setCurrentWidget(w->tabStorage);
    FlushEvents();
    // The storage page fills its controls when it is shown, so the page change and the events have
    // to come before any of its fields is used.
    ASSERT_TRUE(w->fraStorage->IsInit());
    w->fraStorage->chkAutoVacuum->setChecked(true);
    // setChecked does not emit clicked, so the handler a user's click would reach is called by
    // hand. The same goes for OnChange after the text is set.
    w->fraStorage->chkAutoVacuumClick();
    w->fraStorage->Field(0, 1)->setText("123");
    w->OnChange();
    CompileWindow(w);
    EXPECT_EQ(runner.Errors, 0) << runner.Statements.join("\n").toStdString();
    // The query returns all of the table's storage options, so this also proves that no other
    // autovacuum field was written.
    EXPECT_EQ(scalar("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = '" + schema() + ".st'::regclass"),
              "autovacuum_vacuum_threshold=123");
    EXPECT_EQ(scalar("SELECT count(*) FROM " + schema() + ".st"), "1") << "altered in place";
    CloseEditor(w);

    // A new temporary table: created in the session's own schema, then the window closes.
    w = OpenTable(Conn, schema(), QString());
    ASSERT_NE(w, nullptr);
    // The storage page first: a page change of a modified window asks its question.
    w->pagObject->setCurrentWidget(w->tabStorage);
    FlushEvents();
    // findText gives -1 when the entry is missing, and setting that index would quietly clear the
    // box, so it is checked first.
    const int temp = w->fraStorage->cmbStorageType->findText("一時表");
    ASSERT_GE(temp, 0);
    w->fraStorage->cmbStorageType->setCurrentIndex(temp);
    w->fraStorage->cmbStorageTypeChange();
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("tmp_new");
    w->grdColumn->StoreEditText(tgcName, 1, "id");
    w->grdColumn->StoreEditText(tgcType, 1, "integer");
    // The compile closes this window, which may delete it. The guard turns null in that case,
    // while w would be left pointing at freed memory.
    QPointer<TfrmTable> guard(w);
    TBoxes boxes;
    CompileWindow(w);
    FlushEvents();
    ASSERT_FALSE(boxes.Texts.isEmpty());
    EXPECT_TRUE(boxes.Texts.last().contains("pg_temp")) << boxes.Texts.last().toStdString();
    EXPECT_TRUE(runner.Statements.join("\n").contains("CREATE TEMPORARY TABLE"));
    // Asked through Conn, because a temporary table lies in the schema of the session that made it
    // and pg_my_temp_schema() means something else in another session.
    db::Query *q = Conn->OpenSQL("SELECT count(*) FROM pg_class WHERE relnamespace = pg_my_temp_schema() AND relname = 'tmp_new' AND relpersistence = 't'", {});
    EXPECT_EQ(q->field(0).asString(), "1");
    q->close();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << "the window closed";
    // The table would otherwise stay until the session ends, and an unqualified use of its name
    // would find it first.
    Conn->ExecuteSQL("DROP TABLE IF EXISTS pg_temp.tmp_new");
}

// The windows the main window holds of one class.
template <class T>
QList<T *> Opened(TfrmMain *Main)
{
    // Keeps the order of ChildWindows. The tree test relies on it when it takes element 1 as the
    // trigger window opened last.
    QList<T *> l;
    for (QWidget *w : Main->ChildWindows())
        if (auto *t = qobject_cast<T *>(w))
            l << t;
    return l;
}

// Column rows that cannot become a table are refused by name before anything runs; a loaded
// column whose name was cleared is never dropped with its data.
TEST_F(TableEditorTest, CompileRefusesNamelessTypelessAndEmptyColumnLists)
{
    exec("CREATE TABLE " + schema() + ".keep (id int PRIMARY KEY, name text, note text)");
    exec("INSERT INTO " + schema() + ".keep VALUES (1, 'a', 'x')");
    struct Case {
        const char *what;
        std::function<void(TfrmTable *)> edit;
        QString message;
        int col, row; // the cell shown; -1: not checked
    } cases[] = {
        {"a loaded column's name cleared", [](TfrmTable *w) { w->grdColumn->StoreEditText(tgcName, 2, ""); },
         "列の名前を指定して下さい。", tgcName, 2},
        {"a loaded column's name and type cleared",
         [](TfrmTable *w) {
             w->grdColumn->StoreEditText(tgcName, 3, "");
             w->grdColumn->StoreEditText(tgcType, 3, "");
         },
         "列の名前を指定して下さい。", tgcName, 3},
        {"a new row with a type and no name",
         [](TfrmTable *w) {
             // The type is stored directly, as a user could not edit it on a nameless row. Giving
             // the name and taking it away again leaves row 4, the former input row, with a type
             // only, and it must not be passed over as an empty row.
             w->grdColumn->StoreEditText(tgcType, 4, "integer");
             w->grdColumn->StoreEditText(tgcName, 4, "x");
             w->grdColumn->StoreEditText(tgcName, 4, "");
         },
         "列の名前を指定して下さい。", tgcName, 4},
        {"a type cleared", [](TfrmTable *w) { w->grdColumn->StoreEditText(tgcType, 2, ""); }, "列の型を指定して下さい。",
         tgcType, 2},
        {"every column deleted",
         [](TfrmTable *w) {
             // Row 1 is deleted three times, because the rows below move up after each deletion.
             for (int i = 0; i < 3; ++i) {
                 w->grdColumn->SetCurrentCell(tgcName, 1);
                 w->btnColDeleteClick();
             }
         },
         "項目列を１つ以上指定して下さい。", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, so that an empty Ran speaks of this compile alone.
        TRecordingRunner runner;
        TfrmTable *w = OpenTable(Conn, schema(), "keep");
        ASSERT_NE(w, nullptr);
        c.edit(w);
        ASSERT_TRUE(w->Modified());
        TBoxes boxes;
        CompileWindow(w);
        ASSERT_EQ(boxes.Texts, QStringList{c.message});
        EXPECT_TRUE(boxes.Flags.value(0) & MB_ICONWARNING);
        EXPECT_TRUE(runner.Ran.isEmpty()) << runner.Statements.join("\n").toStdString();
        // The refusal also moves the grid to the cell at fault. The empty column list has no such
        // cell and carries -1.
        if (c.row >= 0) {
            EXPECT_EQ(w->grdColumn->Row(), c.row);
            EXPECT_EQ(w->grdColumn->Col(), c.col);
        }
        EXPECT_TRUE(w->Modified()) << "the edits stay";
        CloseEditor(w);
        EXPECT_EQ(scalar("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = '" + schema()
                         + ".keep'::regclass AND attnum > 0 AND NOT attisdropped"),
                  "id,name,note");
        EXPECT_EQ(scalar("SELECT name || note FROM " + schema() + ".keep"), "ax");
    }
}

// The column grid: the key mark holds 必須, lengths only where the type takes one, the type
// only on a named row, the connection's type list, the text dialog for defaults and
// comments, and moves that stop at the ends.
TEST_F(TableEditorTest, ColumnGridFollowsItsEditingRules)
{
    exec("CREATE TYPE " + schema() + ".mood AS ENUM ('ok')");
    exec("CREATE TABLE " + schema() + ".g (id int, name varchar(10), price numeric(8,2), d date)");
    TfrmTable *w = OpenTable(Conn, schema(), "g");
    ASSERT_NE(w, nullptr);
    TkdStringGrid *g = w->grdColumn;

    g->SetChecked(tgcKey, 1, true);
    EXPECT_TRUE(g->Checked(tgcNotNull, 1)) << "the key mark sets 必須";
    // The change is meant to be refused: the mark stays because the row is still part of the key.
    // It can be taken away only after the key mark is gone, hence the order of the next two calls.
    g->SetChecked(tgcNotNull, 1, false);
    EXPECT_TRUE(g->Checked(tgcNotNull, 1)) << "必須 stays while the key mark is set";
    g->SetChecked(tgcKey, 1, false);
    g->SetChecked(tgcNotNull, 1, false);
    EXPECT_FALSE(g->Checked(tgcNotNull, 1));

    // Asks the model's flags, which decide whether a cell opens for editing. StoreEditText is no
    // proof of that, since it writes into cells a user cannot edit.
    auto editable = [g](int col, int row) { return bool(g->Model()->flags(g->Model()->IndexOf(col, row)) & Qt::ItemIsEditable); };
    EXPECT_FALSE(editable(tgcLength, 1)) << "integer";
    EXPECT_TRUE(editable(tgcLength, 2)) << "character varying";
    EXPECT_TRUE(editable(tgcLength, 3)) << "numeric";
    EXPECT_FALSE(editable(tgcLength, 4)) << "date";
    EXPECT_FALSE(editable(tgcType, 5)) << "the input row has no name yet";
    EXPECT_TRUE(editable(tgcName, 5));
    g->StoreEditText(tgcName, 5, "added");
    EXPECT_TRUE(editable(tgcType, 5));
    g->StoreEditText(tgcType, 5, "bit varying");
    EXPECT_TRUE(editable(tgcLength, 5));

    QStringList types;
    g->OnGetPickListitems(tgcType, 5, types);
    // A type of the test's schema may be listed with or without the schema in front, so the part
    // behind the last dot is accepted too. Names without a dot are their own last part.
    for (const QString &t : {QString("character varying"), QString("smallserial"), QString("serial"), QString("bigserial"),
                             QString("interval YEAR TO MONTH"), QString("integer[]"), schema() + ".mood"})
        EXPECT_TRUE(types.contains(t) || types.contains(t.section('.', -1))) << t.toStdString();
    EXPECT_GT(types.size(), 50);

    // 文字列の編集 for the default and the comment.
    for (int col : {tgcDefault, tgcComment}) {
        g->SetCurrentCell(col, 2);
        // The hook has to be set before the button is pressed, as the dialog waits for its user.
        // It types two lines and confirms, and is taken away afterwards so that later dialogs are
        // not answered by it.
        TfrmMemo::ShowHook() = [](TfrmMemo *m) {
            m->txtComment()->setText("行1\n行2");
            m->btnOk()->click();
        };
        emit g->OnEditButtonClick(g);
        TfrmMemo::ShowHook() = nullptr;
        EXPECT_EQ(g->Cells(col, 2), "行1\n行2") << col;
    }

    // Up and down: never past the first row or the input row.
    struct Move {
        int row;
        bool up, down;
    } moves[] = {{1, false, true}, {2, true, true}, {4, true, true}, {5, true, false}, {6, false, false}};
    ASSERT_EQ(g->RowCount(), 7);
    for (const Move &m : moves) {
        g->SetCurrentCell(tgcName, m.row);
        FlushEvents();
        EXPECT_EQ(w->actColUp->isEnabled(), m.up) << m.row;
        EXPECT_EQ(w->actColDown->isEnabled(), m.down) << m.row;
    }
    CloseEditor(w);
}

// An index node says what makes the index: each key's expression, COLLATE, operator class,
// DESC and NULLS, the method other than btree, INCLUDE, NULLS NOT DISTINCT and a partial
// index's WHERE. Before, the node listed the column names alone (INCLUDE columns as keys), so
// a partial index, a descending one and a plain one on the same column read alike.
TEST_F(TableEditorTest, AnIndexNodeSaysWhatMakesTheIndex)
{
    const QString s = schema();
    exec("CREATE TABLE " + s + ".ix (id int PRIMARY KEY, name text, code text, n int, tags int[], discontinued bool, \"Qty 数\" int)");
    struct Case {
        const char *Name, *Definition, *Node;
    };
    // The last text is what the node should show, which is not always what was typed: the server
    // puts a partial index's condition in parentheses, and btree is left out as the usual method.
    const Case cases[] = {
        {"ix_desc", "(n DESC NULLS LAST, name)", "n DESC NULLS LAST, name"},
        {"ix_first", "(n NULLS FIRST)", "n NULLS FIRST"},
        {"ix_plain", "(n)", "n"},
        {"ix_coll", "(name COLLATE \"C\")", "name COLLATE \"C\""},
        {"ix_ops", "(name text_pattern_ops)", "name text_pattern_ops"},
        {"ix_incl", "(code) INCLUDE (n, name)", "code INCLUDE (n, name)"},
        {"ix_part", "(name) WHERE NOT discontinued", "name WHERE (NOT discontinued)"},
        {"ix_gin", "USING gin (tags)", "USING gin (tags)"},
        {"ix_hash", "USING hash (code)", "USING hash (code)"},
        {"ix_expr", "(lower(name), (n + 1))", "lower(name), (n + 1)"},
        {"ix_nnd", "(code, n) NULLS NOT DISTINCT", "code, n NULLS NOT DISTINCT"},
        {"ix_quoted", "(\"Qty 数\" DESC, n) INCLUDE (\"Qty 数\")", "\"Qty 数\" DESC, n INCLUDE (\"Qty 数\")"},
    };
    for (const Case &c : cases) {
        const QString def = QString::fromUtf8(c.Definition);
        // Only this case needs UNIQUE, as NULLS NOT DISTINCT has a meaning for unique indexes
        // alone. The kind expected in the node below follows the same test.
        const bool unique = QString::fromUtf8(c.Name) == "ix_nnd";
        exec(QString("CREATE %1INDEX %2 ON %3.ix %4")
                 .arg(unique ? "UNIQUE " : "", c.Name, s, def.startsWith("USING") ? def : "USING btree " + def));
    }
    // Names are quoted where the server needs it, as in the constraints' texts, whatever the
    // option that quotes every name in scripts says.
    testsupport::TOptionsGuard options;
    TkdOption::Global().UseLowerName = true;
    TfrmTable *w = OpenTable(Conn, s, "ix");
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem *indexes = w->lstConst->topLevelItem(1);
    QHash<QString, QString> shown;
    for (int i = 0; i < indexes->childCount(); ++i)
        shown.insert(indexes->child(i)->text(0), indexes->child(i)->text(1) + "|" + indexes->child(i)->text(2));
    // The table has one index more than there are cases, the primary key's. It must not appear
    // here, as the constraint already stands for it.
    EXPECT_EQ(shown.size(), int(std::size(cases)));
    for (const Case &c : cases) {
        const QString kind = QString::fromUtf8(c.Name) == "ix_nnd" ? "UNIQUE INDEX" : "NONUNIQUE INDEX";
        EXPECT_EQ(shown.value(c.Name), kind + "|" + QString::fromUtf8(c.Node)) << c.Name;
        // What the node leaves out of the server's own text is only the statement around it.
        const QString server = scalar("SELECT pg_get_indexdef('" + s + "." + c.Name + "'::regclass)");
        const QString node = QString::fromUtf8(c.Node);
        // Each piece must be in both texts or in neither, so the node can neither lose a property
        // nor invent one. The server always writes USING btree, so only the other two methods are
        // compared.
        for (const QString &piece : {QString("DESC NULLS LAST"), QString("NULLS FIRST"), QString("COLLATE"), QString("text_pattern_ops"),
                                     QString("INCLUDE"), QString("WHERE"), QString("USING gin"), QString("USING hash"),
                                     QString("NULLS NOT DISTINCT")})
            EXPECT_EQ(node.contains(piece), server.contains(piece)) << c.Name << ": " << piece.toStdString() << " in "
                                                                    << server.toStdString();
    }
    CloseEditor(w);
}

// The tree under the column grid: its texts, its pop-up on a right click, Enter, double click
// and Delete open, make and drop the table's indexes, triggers and constraints.
TEST_F(TableEditorTest, TreeOpensMakesAndDropsIndexesTriggersAndConstraints)
{
    const QString s = schema();
    exec("CREATE TABLE " + s + ".parent (pid int PRIMARY KEY)");
    exec("CREATE TABLE " + s + ".tr (id int PRIMARY KEY, pid int REFERENCES " + s + ".parent, code text, n int NOT NULL, "
         "CONSTRAINT tr_code UNIQUE (code), CONSTRAINT tr_pos CHECK (n > 0))");
    exec("CREATE INDEX tr_expr ON " + s + ".tr ((n * 2), code)");
    exec("CREATE UNIQUE INDEX tr_uni ON " + s + ".tr (pid) INCLUDE (n)");
    exec("CREATE FUNCTION " + s + ".trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'");
    exec("CREATE TRIGGER tr_touch BEFORE UPDATE ON " + s + ".tr FOR EACH ROW EXECUTE FUNCTION " + s + ".trf()");
    TfrmTable *w = OpenTable(Conn, s, "tr");
    ASSERT_NE(w, nullptr);
    w->resize(900, 600);
    // Gives the tree enough height for its nodes to be visible, because the right clicks below
    // need their real positions.
    w->spl1->setSizes({200, 300});
    w->show();
    FlushEvents();
    QTreeWidget *t = w->lstConst;
    auto texts = [t](int root) {
        QStringList l;
        for (int i = 0; i < t->topLevelItem(root)->childCount(); ++i) {
            QTreeWidgetItem *c = t->topLevelItem(root)->child(i);
            l << c->text(0) + "|" + c->text(1) + "|" + c->text(2);
        }
        return l;
    };
    // The foreign key was declared without a column, and the server fills in the parent's key:
    // REFERENCES names pid. The indexes behind tr_pkey and tr_code are missing from the next list,
    // while tr_uni is there, since it is a unique index without a constraint.
    EXPECT_EQ(texts(0), QStringList({"tr_pkey|PRIMARY KEY|(id)", "tr_code|UNIQUE|(code)",
                                     "tr_pid_fkey|FOREIGN KEY|(pid) REFERENCES " + s + ".parent(pid)", "tr_pos|CHECK|(n > 0)"}))
        << "a key's table is named with its schema, whatever the session's search path";
    EXPECT_EQ(texts(1), QStringList({"tr_expr|NONUNIQUE INDEX|(n * 2), code", "tr_uni|UNIQUE INDEX|pid INCLUDE (n)"}));
    EXPECT_EQ(texts(2), QStringList({"tr_touch|TRIGGER|"}));

    // The pop-up on a right click: a root node offers only 新規作成.
    auto popupAt = [w, t](QTreeWidgetItem *item) {
        const QPoint at = t->visualItemRect(item).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
        // Sent to the viewport, because an item view receives its mouse and menu events there and
        // item positions are measured from its corner.
        QApplication::sendEvent(t->viewport(), &e);
        FlushEvents();
        EXPECT_EQ(t->currentItem(), item) << "the right click selects";
        EXPECT_TRUE(w->popConst->isVisible());
    };
    popupAt(t->topLevelItem(1));
    EXPECT_FALSE(w->mnuConstOpen->isEnabled());
    EXPECT_FALSE(w->mnuConstDelete->isEnabled());
    EXPECT_TRUE(w->mnuConstNew->isEnabled());
    w->popConst->hide();
    popupAt(t->topLevelItem(1)->child(0));
    EXPECT_TRUE(w->mnuConstOpen->isEnabled());
    EXPECT_TRUE(w->mnuConstDelete->isEnabled());
    EXPECT_TRUE(w->mnuConstNew->isEnabled());
    {
        // The window with its pop-up, as the user sees it.
        const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QPixmap shot = w->grab();
            QPainter p(&shot);
            p.drawPixmap(w->mapFromGlobal(w->popConst->pos()), w->popConst->grab());
            p.end();
            shot.save(dir + "/table-tree-popup.png");
        }
    }
    w->popConst->hide();

    // Enter opens the index, a double click the trigger, 開く the constraint.
    t->setCurrentItem(t->topLevelItem(1)->child(0));
    QTest::keyClick(t, Qt::Key_Return);
    FlushEvents();
    ASSERT_EQ(Opened<TfrmIndex>(Main).size(), 1);
    EXPECT_EQ(Opened<TfrmIndex>(Main)[0]->NameText(), "tr_expr");
    QTreeWidgetItem *trig = t->topLevelItem(2)->child(0);
    t->setCurrentItem(trig);
    // The signal is emitted directly, which tests what the window does on a double click without
    // depending on click timing.
    emit t->itemDoubleClicked(trig, 0);
    FlushEvents();
    ASSERT_EQ(Opened<TfrmTrigger>(Main).size(), 1);
    EXPECT_EQ(Opened<TfrmTrigger>(Main)[0]->NameText(), "tr_touch");
    t->setCurrentItem(t->topLevelItem(0)->child(3));
    w->mnuConstOpen->trigger();
    FlushEvents();
    ASSERT_EQ(Opened<TfrmConst>(Main).size(), 1);
    EXPECT_EQ(Opened<TfrmConst>(Main)[0]->NameText(), "tr_pos");
    // 新規作成 on a root: an editor for a new object of that kind.
    t->setCurrentItem(t->topLevelItem(2));
    w->mnuConstNew->trigger();
    FlushEvents();
    // The editor of tr_touch is still open, so the new trigger's window is the second one.
    ASSERT_EQ(Opened<TfrmTrigger>(Main).size(), 2);
    EXPECT_TRUE(Opened<TfrmTrigger>(Main)[1]->IsNew());
    // Closes the opened editors but leaves the table's window, so the deletions below start with
    // that window alone.
    for (QWidget *e : Main->ChildWindows())
        if (e != w && qobject_cast<TObjectEditor *>(e))
            CloseEditor(e);

    // Delete: No keeps it; Yes drops it and the tree reads the catalog again. (Each count is
    // of this test's table or schema: tests running beside it make objects of the same names.)
    struct Drop {
        int root, child;
        QString question, done, gone;
    } drops[] = {
        {1, 0, "インデックスを削除しますか？", "インデックスが削除されました。",
         "SELECT count(*) FROM pg_class WHERE relname = 'tr_expr' AND relnamespace = '" + s + "'::regnamespace"},
        {2, 0, "トリガーを削除しますか？", "トリガーが削除されました。",
         "SELECT count(*) FROM pg_trigger WHERE tgname = 'tr_touch' AND tgrelid = '" + s + ".tr'::regclass"},
        {0, 3, "制約を削除しますか？", "制約が削除されました。",
         "SELECT count(*) FROM pg_constraint WHERE conname = 'tr_pos' AND conrelid = '" + s + ".tr'::regclass"},
    };
    for (const Drop &d : drops) {
        SCOPED_TRACE(d.question.toStdString());
        {
            TBoxes no;
            no.Answers = {IDNO};
            t->setCurrentItem(t->topLevelItem(d.root)->child(d.child));
            QTest::keyClick(t, Qt::Key_Delete);
            EXPECT_EQ(no.Texts, QStringList{d.question});
            EXPECT_EQ(scalar(d.gone), "1");
        }
        TBoxes yes;
        // The first answer is for the question and the second for the message that the object is
        // gone.
        yes.Answers = {IDYES, IDOK};
        const int before = t->topLevelItem(d.root)->childCount();
        // The item is fetched again for each step, as the tree is filled anew after a drop and
        // older item pointers are no longer valid. Child 3 of the constraints is still tr_pos,
        // since the first two drops took place under other roots.
        t->setCurrentItem(t->topLevelItem(d.root)->child(d.child));
        QTest::keyClick(t, Qt::Key_Delete);
        EXPECT_EQ(yes.Texts, QStringList({d.question, d.done}));
        EXPECT_EQ(scalar(d.gone), "0");
        EXPECT_EQ(t->topLevelItem(d.root)->childCount(), before - 1);
    }
    EXPECT_FALSE(w->Modified());
    CloseEditor(w);
}

// A TOAST table is shown and never changed; 削除 rests on the data page.
TEST_F(TableEditorTest, ToastTableLocksChangesAndTheDataPageLocksDelete)
{
    exec("CREATE TABLE " + schema() + ".big (id int, body text)");
    // The text column is what gives the table a TOAST table. Its name holds the parent's oid, so
    // it has to be read from the catalog.
    const QString toast = scalar("SELECT t.relname FROM pg_class c JOIN pg_class t ON t.oid = c.reltoastrelid WHERE c.oid = '"
                                 + schema() + ".big'::regclass");
    ASSERT_FALSE(toast.isEmpty());
    TfrmTable *w = OpenTable(Conn, "pg_toast", toast);
    ASSERT_NE(w, nullptr);
    w->show();
    FlushEvents();
    // An edit that counts as a change in an ordinary table, so a disabled compile afterwards comes
    // from the lock and not from a lack of changes.
    w->txtComment->setText("x");
    FlushEvents();
    EXPECT_FALSE(w->actCompile->isEnabled());
    EXPECT_FALSE(w->actDelete->isEnabled());
    EXPECT_FALSE(w->actDataGenerate->isEnabled());
    w->lstConst->setCurrentItem(w->lstConst->topLevelItem(1));
    const QPoint at = w->lstConst->visualItemRect(w->lstConst->topLevelItem(1)).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->lstConst->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w->lstConst->viewport(), &e);
    FlushEvents();
    EXPECT_FALSE(w->mnuConstNew->isEnabled());
    w->popConst->hide();
    CloseEditor(w);

    w = OpenTable(Conn, schema(), "big");
    ASSERT_NE(w, nullptr);
    // The ordinary table is the counterpart: delete is available there, goes away on the data page
    // and returns with the definition page.
    EXPECT_TRUE(w->actDelete->isEnabled());
    w->pagObject->setCurrentWidget(w->tabData);
    FlushEvents();
    EXPECT_FALSE(w->actDelete->isEnabled());
    w->pagObject->setCurrentWidget(w->tabDefine);
    FlushEvents();
    EXPECT_TRUE(w->actDelete->isEnabled());
    CloseEditor(w);
}

// The tree's height under the column grid is kept between windows.
TEST_F(TableEditorTest, TreeHeightIsKept)
{
    exec("CREATE TABLE " + schema() + ".h (id int)");
    // No height stored yet (other tests' windows store theirs).
    TkdRegistry &reg = SharedRegistry();
    ASSERT_TRUE(reg.OpenKey(QString::fromUtf16(kMainKey) + "\\GUI\\TABLE", true));
    // A height of -1 counts as none stored, so the first window has to fall back on its default
    // split.
    reg.WriteInteger("ConstHeight", -1);
    reg.CloseKey();
    // Room for the window: one larger than the work area opens fitted into it, which would
    // change the panes before the test sizes the window.
    Main->resize(1600, 1000);
    FlushEvents();
    TfrmTable *w = OpenTable(Conn, schema(), "h");
    ASSERT_NE(w, nullptr);
    w->resize(800, 600);
    w->show();
    FlushEvents();
    const QList<int> first = w->spl1->sizes();
    ASSERT_EQ(first.size(), 2);
    // Three times the tree's height is compared with the whole, so the allowance of 12 means about
    // four pixels for the tree itself.
    EXPECT_NEAR(first[1] * 3, first[0] + first[1], 12) << "a third by default: " << first[0] << "/" << first[1];
    w->spl1->setSizes({first[0] + first[1] - 77, 77});
    // Read back instead of assuming 77, because the splitter may adjust a size to the minimum
    // heights of its panes.
    const int kept = w->spl1->sizes()[1];
    CloseEditor(w);
    w = OpenTable(Conn, schema(), "h");
    ASSERT_NE(w, nullptr);
    // The second window gets the same size as the first, as a different height would share out the
    // panes anew.
    w->resize(800, 600);
    w->show();
    FlushEvents();
    EXPECT_EQ(w->spl1->sizes().value(1), kept);
    CloseEditor(w);
}

} // namespace

// The data files of the rows lie in the layout of the connection window's tree, as its script
// files do: schema first (<schema>/DATA/<table>.SQL, <schema>/_DATA.SQL) or object first
// (DATA/<schema>/<table>.SQL, TABLE/_DATA.SQL).
TEST_F(TableEditorTest, DataFilesFollowTheTreeOrder)
{
    exec("CREATE TABLE " + schema() + ".f1 (a int)");
    exec("INSERT INTO " + schema() + ".f1 VALUES (1), (2)");
    // The two buttons are found by object name because they belong to the connection window, and
    // renaming them there breaks this test.
    auto *schemaFirst = Conn->findChild<QAbstractButton *>("btnTree1");
    auto *typeFirst = Conn->findChild<QAbstractButton *>("btnTree2");
    ASSERT_NE(schemaFirst, nullptr);
    ASSERT_NE(typeFirst, nullptr);
    TScriptOption &o = TScriptOption::Global();
    struct Case { bool typesFirst; int mode; bool dir; QString file; };
    // The Dir flag matters for the common file of mode 2: with it the file lies in a folder chosen
    // by the tree's order, without it at the top, even when the tree is object first. Mode 1
    // follows the tree with Dir off.
    const QList<Case> cases{
        {false, 1, false, schema() + "/DATA/f1.SQL"},
        {true, 1, false, "DATA/" + schema() + "/f1.SQL"},
        {false, 2, true, schema() + "/_DATA.SQL"},
        {true, 2, true, "TABLE/_DATA.SQL"},
        {true, 2, false, "_DATA.SQL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        (c.typesFirst ? typeFirst : schemaFirst)->click();
        FlushEvents();
        // A new folder for each case, so that the file count at the end cannot include files of
        // the case before.
        QTemporaryDir dir;
        o.Insert = true;
        o.Path = dir.path() + "/";
        o.OneScript = false;
        o.Dir = c.dir;
        o.InsertMode = c.mode;
        TScriptSink sink;
        ASSERT_TRUE(Conn->OutputScript(45, schema(), "f1", sink));
        QFile f(dir.path() + "/" + c.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()).count("INSERT INTO"), 2);
        // Walks all subfolders, since a file written in the wrong layout would lie in another
        // folder and the expected one could still be there.
        QDirIterator all(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        for (; all.hasNext(); all.next())
            ++files;
        EXPECT_EQ(files, 1) << "no other file";
    }
    // The tree's order belongs to the connection window, so it is set to schema first again along
    // with the options.
    schemaFirst->click();
    FlushEvents();
    o.InsertMode = 0;
    o.Insert = false;
    o.Dir = false;
    o.Path.clear();
}

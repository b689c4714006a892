// Object list queries, layouts and row conversion without a server: which node lists what,
// the schema and name conditions, the assembled query texts, the layouts and the fill rules.
#include "browser/objlistsql.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, which the Japanese captions and marks below need: their expected
// texts match only while this source file itself is stored as UTF-8.
QString u(const char *s) { return QString::fromUtf8(s); }

// One tree node with its settings, and the filter expected for it. Level0 and Level1 switch the
// listing for nodes of level 0 and 1; the level 2 VIEW case fills with both off.
struct FilterCase {
    int Level;
    TTreeOrder Order;
    const char *Node, *Parent;
    // Matters only for a node that names no schema: 0 then gives all schemas and 1 the login
    // schema. The "sales" node keeps its own schema although Disp is 1.
    int Disp;
    bool Level0, Level1;
    // When false, only Fill itself is checked, so the empty T and S in those cases assert nothing.
    bool Fill;
    const char *T, *S; // S nullptr: every schema
};

// The same level means different things in the two orders. At level 1 the node is a schema under
// SchemaFirst and a type under TypeFirst; at level 2 the node and its parent swap roles, so TABLE
// under "%" and hr under VIEW both give a type and a schema.
TEST(ObjectListFilter, NodeGivesTypeAndSchema)
{
    const auto SF = TTreeOrder::SchemaFirst;
    const auto TF = TTreeOrder::TypeFirst;
    const FilterCase cases[] = {
        {-1, SF, "", "", 0, true, true, false, "", ""},
        {0, SF, "db", "", 0, true, true, true, "%", nullptr},
        {0, TF, "db", "", 1, true, true, true, "%", "Login"},
        {0, SF, "db", "", 0, false, true, false, "", ""},
        {1, SF, "sales", "db", 1, true, true, true, "%", "sales"},
        // a schema named "%" is that schema, never every schema
        {1, SF, "%", "db", 0, true, true, true, "%", "%"},
        {2, SF, "TABLE", "%", 0, true, true, true, "TABLE", "%"},
        {1, TF, "TABLE", "db", 0, true, true, true, "TABLE", nullptr},
        {1, TF, "TABLE", "db", 1, true, true, true, "TABLE", "Login"},
        {1, TF, "TABLE", "db", 1, true, false, false, "", ""},
        {2, SF, "VIEW", "hr", 1, false, false, true, "VIEW", "hr"},
        {2, TF, "hr", "VIEW", 0, true, true, true, "VIEW", "hr"},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.Level << " node " << c.Node);
        const TListFilter f = ChooseListFilter(c.Level, c.Order, u(c.Node), u(c.Parent), c.Disp,
                                               u("Login"), c.Level0, c.Level1);
        EXPECT_EQ(f.Fill, c.Fill);
        if (c.Fill) {
            EXPECT_EQ(f.T, u(c.T));
            // "All schemas" is a flag of its own and not a special value of S, because "%" is also
            // a possible schema name and has to stay distinguishable from it.
            EXPECT_EQ(f.AllSchemas, c.S == nullptr);
            // A null S has no text to compare; for such a case the flag above is the whole
            // expectation.
            if (c.S)
                EXPECT_EQ(f.S, u(c.S));
        }
    }
}

// SchemaCondition returns the operator together with its operand, so the caller puts only a column
// name in front of it. The values are spliced into SQL text, which is why the quoting is checked
// character by character.
TEST(ObjectListFilter, SchemaConditionAndNamePattern)
{
    TListFilter all;
    all.AllSchemas = true;
    // Sets S alone and relies on AllSchemas being false in a fresh filter.
    auto one = [](const char *s) {
        TListFilter f;
        f.S = u(s);
        return f;
    };
    EXPECT_EQ(SchemaCondition(all, 2, {u("a"), u("b")}), u("IN ('a','b')"));
    // An empty list cannot become "IN ()", which PostgreSQL rejects as a syntax error; the
    // condition falls back to one that holds for each named schema.
    EXPECT_EQ(SchemaCondition(all, 2, {}), u("IS NOT NULL"));
    // With 0 as the second argument the list is ignored, even though it is not empty.
    EXPECT_EQ(SchemaCondition(all, 0, {u("a")}), u("IS NOT NULL"));
    EXPECT_EQ(SchemaCondition(all, 2, {u("x'y")}), u("IN ('x''y')"));
    // A schema's name is a value: compared with "=", its _ % \ no wildcards.
    EXPECT_EQ(SchemaCondition(one("o'neil"), 0, {}), u("= 'o''neil'"));
    // A single schema wins over the list: 2 together with a filled list still gives the plain
    // comparison.
    EXPECT_EQ(SchemaCondition(one("p_k"), 2, {u("a")}), u("= 'p_k'"));
    EXPECT_EQ(SchemaCondition(one("%"), 0, {}), u("= '%'"));
    // After C++ unescaping, the name is p\k and the condition is = E'p\\k'. The E prefix makes the
    // doubled backslash mean one backslash whatever the server's standard_conforming_strings
    // setting is.
    EXPECT_EQ(SchemaCondition(one("p\\k"), 0, {}), u("= E'p\\\\k'"));
    // The tree's one node of the temporary schemas: every session's, by an escaped pattern.
    EXPECT_EQ(SchemaCondition(one("pg_temp"), 0, {}), u("LIKE E'pg\\\\_temp\\\\_%'"));
    EXPECT_EQ(SchemaCondition(one("pg_toast_temp"), 0, {}), u("LIKE E'pg\\\\_toast\\\\_temp\\\\_%'"));

    // With true, the text is trimmed and wrapped in % unless it already holds a %, as "em%" does.
    // With false, "emp" is passed on unwrapped. Blanks alone trim to nothing and give "%%", which
    // matches each name just as "%" would.
    EXPECT_EQ(NamePattern(u("emp"), true), u("%emp%"));
    EXPECT_EQ(NamePattern(u(" emp "), true), u("%emp%"));
    EXPECT_EQ(NamePattern(u("em%"), true), u("em%"));
    EXPECT_EQ(NamePattern(u("emp"), false), u("emp"));
    EXPECT_EQ(NamePattern(u("   "), true), u("%%"));
}

TEST(ObjectListQuery, AssemblesConditionsPerType)
{
    // Stands for a finished result of SchemaCondition. The query builder inserts it as it is, so
    // it can be searched for verbatim in the text.
    const QString C = u("IN ('a','b')");
    // the trigger's schema is its table's namespace, whatever the table's kind
    const QString trig = ObjectListQuery(u("TRIGGER"), true, C, u("%x%"), 150000).join(u("\n"));
    // Exactly one occurrence: the schema restricts the trigger list in a single place, on the
    // namespace name checked next.
    EXPECT_EQ(trig.count(C), 1);
    EXPECT_TRUE(trig.contains(u("Nms.nspname ") + C));
    EXPECT_FALSE(trig.contains(u("pg_tables")));
    EXPECT_TRUE(trig.contains(u("AND   TrgInf.tgname LIKE '%x%'")));
    EXPECT_TRUE(trig.contains(u("NOT TrgInf.tgisinternal")));
    // the function list leaves out the nvarchar functions from version 9.5 on
    const QString nv = u("Not(Prc.proname = 'nvarchar'");
    // The two calls sit on either side of the limit: 90500 is 9.5.0 in the server's numeric form,
    // and 90499 is the last number below it. The searched text starts with "Not(", so its presence
    // means the functions are excluded.
    EXPECT_TRUE(ObjectListQuery(u("FUNCTION"), false, C, u("%"), 90500).join(u("\n")).contains(nv));
    EXPECT_FALSE(ObjectListQuery(u("FUNCTION"), false, C, u("%"), 90499).join(u("\n")).contains(nv));
    // all types: nine SELECTs joined by UNION ALL lines, tables first, constraints last
    const QStringList all = ObjectListQuery(u("%"), false, C, u("%"), 150000);
    // Nine SELECTs and the eight separators between them make 17 entries. This is an ASSERT
    // because the loop below indexes the list up to 15 and must not run on a shorter one.
    ASSERT_EQ(all.size(), 17);
    for (int i = 1; i < 17; i += 2)
        EXPECT_EQ(all.at(i), u("UNION ALL"));
    EXPECT_TRUE(all.first().startsWith(u("SELECT 'TABLE'")));
    EXPECT_TRUE(all.last().startsWith(u("SELECT 'CONSTRAINT'")));
    // the database's default tablespace is found without splicing a name into the text
    const QString table = ObjectListQuery(u("TABLE"), true, C, u("%"), 150000).join(u("\n"));
    EXPECT_TRUE(table.contains(u("D.datname = current_database()")));
    EXPECT_TRUE(table.contains(u("AND   TblNsp.nspname IN ('a','b')")));
}

// With TreeData, a single type has a view type and width names of its own, numbered from 0: the
// last of TABLE's 12 columns is TABLE11. Without TreeData, and for "%" in both settings, the view
// type is SOURCE and the last width name is SOURCE5 whatever the number of columns, so there the
// number is no column position.
TEST(ObjectListLayout, ColumnsAndViewTypes)
{
    struct Case { const char *T; bool TreeData; int Columns; const char *ViewType; const char *Last; };
    const Case cases[] = {
        {"TABLE", true, 12, "TABLE", "TABLE11"},   {"INDEX", true, 10, "INDEX", "INDEX9"},
        {"VIEW", true, 6, "VIEW", "VIEW5"},        {"FUNCTION", true, 8, "FUNCTION", "FUNCTION7"},
        {"TYPE", true, 7, "TYPE", "TYPE6"},        {"TRIGGER", true, 12, "TRIGGER", "TRIGGER11"},
        {"RULE", true, 11, "RULE", "RULE10"},      {"SEQUENCE", true, 12, "SEQUENCE", "SEQUENCE11"},
        {"CONSTRAINT", true, 9, "CONSTRAINT", "CONSTRAINT8"},
        {"TABLE", false, 5, "SOURCE", "SOURCE5"},  {"FUNCTION", false, 7, "SOURCE", "SOURCE5"},
        {"RULE", false, 6, "SOURCE", "SOURCE5"},   {"CONSTRAINT", false, 7, "SOURCE", "SOURCE5"},
        {"%", true, 9, "SOURCE", "SOURCE5"},       {"%", false, 8, "SOURCE", "SOURCE5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.T);
        const QList<TObjListColumn> cols = ObjectListColumns(u(c.T), c.TreeData);
        // Stops the test on a wrong count, since first() and last() must not be called on an empty
        // list.
        ASSERT_EQ(cols.size(), c.Columns);
        EXPECT_EQ(cols.first().Caption, u("オブジェクト名"));
        EXPECT_EQ(cols.last().WidthValue, u(c.Last));
        EXPECT_EQ(ObjectListViewType(u(c.T), c.TreeData), u(c.ViewType));
    }
    const QList<TObjListColumn> table = ObjectListColumns(u("TABLE"), true);
    // Positions count from 0, so this is the sixth column, the size in kilobytes.
    EXPECT_EQ(table.at(5).Caption, u("サイズ(KB)"));
    EXPECT_EQ(table.at(5).Align, Qt::AlignRight);
    EXPECT_EQ(table.at(6).Align, Qt::AlignHCenter);
    EXPECT_EQ(table.at(5).DefaultWidth, 140);
}

// Events come out in a fixed order, not in that of the definition: "DELETE OR UPDATE OR TRUNCATE"
// gives "UPDATE, DELETE, TRUNCATE". INSTEAD OF is shortened to INSTEAD. The search has to end
// before the column list of UPDATE OF, where a column may be called "DELETE" or insert, and has to
// skip quoted names. An empty definition gives two empty texts.
TEST(ObjectListRow, TriggerTimingAndEventsComeFromTheClauseOnly)
{
    struct Case { const char *Def; const char *Timing; const char *Events; };
    const Case cases[] = {
        {"CREATE TRIGGER t AFTER INSERT OR UPDATE ON s.x FOR EACH ROW EXECUTE FUNCTION f()", "AFTER", "INSERT, UPDATE"},
        {"CREATE TRIGGER t BEFORE DELETE OR UPDATE OR TRUNCATE ON x FOR EACH STATEMENT EXECUTE FUNCTION f()", "BEFORE", "UPDATE, DELETE, TRUNCATE"},
        {"CREATE TRIGGER t INSTEAD OF DELETE ON v FOR EACH ROW EXECUTE FUNCTION f()", "INSTEAD", "DELETE"},
        // names that hold the words do not count
        {"CREATE TRIGGER before_delete AFTER INSERT ON update_log FOR EACH ROW EXECUTE FUNCTION truncate_all()", "AFTER", "INSERT"},
        {"CREATE TRIGGER \"BEFORE x\" AFTER UPDATE OF \"DELETE\", insert ON s.\"ON\" FOR EACH ROW EXECUTE FUNCTION f()", "AFTER", "UPDATE"},
        {"CREATE CONSTRAINT TRIGGER \"請求額\" AFTER INSERT OR UPDATE OF \"金額\", order_id ON \"経理\".\"請求書\" DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION g()", "AFTER", "INSERT, UPDATE"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Def);
        EXPECT_EQ(TriggerTiming(u(c.Def)), u(c.Timing));
        EXPECT_EQ(TriggerEvents(u(c.Def)), u(c.Events));
    }
}

// Bytes become kilobytes with thousands separators, padded on the left to 12 characters:
// 1073741824 / 1024 = 1,048,576 with three blanks in front. 1536 bytes are 1.5 KB and show as 2.
// Text that is no number counts as 0 instead of failing.
TEST(ObjectListRow, SizeInKilobytes)
{
    EXPECT_EQ(SizeInKBText(u("8192")), u("           8"));
    EXPECT_EQ(SizeInKBText(u("0")), u("           0"));
    EXPECT_EQ(SizeInKBText(u("1073741824")), u("   1,048,576"));
    EXPECT_EQ(SizeInKBText(u("x")), u("           0"));
    EXPECT_EQ(SizeInKBText(u("1536")), u("           2"));
}

// A function row of each layout: argument types, signature without OUT and TABLE columns,
// and the sub-item contract (8 the OID, 12 the signature).
TEST(ObjectListRow, FunctionRowsKeepTheSubItemContract)
{
    // Maps a type's OID to its name and schema. The last two entries cover a name that needs
    // quotes and a type in the login schema.
    TTypeNameMap types;
    types.insert(23, {u("int4"), u("pg_catalog")});
    types.insert(25, {u("text"), u("pg_catalog")});
    types.insert(9001, {u("My Type"), u("other")});
    types.insert(9002, {u("mine"), u("login")});
    TObjListFillContext ctx;
    ctx.LoginSchema = u("login");
    // The context keeps only a pointer, so the map has to live as long as the context is used.
    ctx.Types = &types;
    // Argument types and modes are parallel lists separated by CR LF: 23 is i (in), 9001 is o
    // (out), 9002 is b (in and out), 25 is t (a TABLE column). The signature keeps i and b, hence
    // "integer,login.mine", while the argument column shows all four.
    const QString argTypes = u("23\r\n9001\r\n9002\r\n25");
    const QString modes = u("i\r\no\r\nb\r\nt");

    // Row is the raw query row, whose column order depends on the layout. ArgPos is the sub-item
    // where the argument types end up; it is one lower without TreeData, where no OID column
    // stands before them.
    struct Case { const char *T; bool TreeData; QStringList Row; int ArgPos; };
    const Case cases[] = {
        {"FUNCTION", true, {u("FUNCTION"), u("f"), u("s"), u("FUNCTION"), u("77"), argTypes, u("int4"), u("me"), u("c"), QString(), u("77"), QString(), QString(), QString(), modes}, 3},
        {"FUNCTION", false, {u("FUNCTION"), u("f"), u("s"), u("FUNCTION"), argTypes, u("int4"), u("me"), u("c"), QString(), QString(), u("77"), QString(), QString(), QString(), modes, u("77")}, 2},
        {"%", true, {u("FUNCTION"), u("f"), u("s"), u("FUNCTION"), u("77"), QString(), argTypes, u("int4"), u("me"), u("c"), u("77"), QString(), QString(), QString(), modes, QString()}, 4},
        {"%", false, {u("FUNCTION"), u("f"), u("s"), u("FUNCTION"), u("77"), QString(), argTypes, u("int4"), u("me"), u("c"), u("77"), QString(), QString(), QString(), modes, QString()}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.T << " " << c.TreeData);
        ctx.T = u(c.T);
        ctx.TreeData = c.TreeData;
        // The converter asks for columns counted from 1, as the query numbers them, while the list
        // counts from 0; hence k - 1.
        const TObjListRow row = ConvertObjectListRow(ctx, int(c.Row.size()),
                                                     [&](int k) { return c.Row.at(k - 1); });
        EXPECT_EQ(row.Caption, u("f"));
        EXPECT_EQ(row.ImageIndex, 52);
        // value() gives an empty text past the end of the list, so a row with too few sub-items
        // fails the comparison instead of reading out of range.
        EXPECT_EQ(row.SubItems.value(0), u("s"));
        EXPECT_EQ(row.SubItems.value(1), u("FUNCTION"));
        // Every type as the server reads it whatever the search path: the login schema's and
        // pg_catalog's with their schema, the grammar's own spellings bare.
        EXPECT_EQ(row.SubItems.value(c.ArgPos), u("integer,other.\"My Type\",login.mine,pg_catalog.text"));
        EXPECT_EQ(row.SubItems.value(8), u("77"));
        EXPECT_EQ(row.SubItems.value(12), u("integer,login.mine"));
        EXPECT_EQ(row.Oid, 77u);
        // The same row again with names forced into quotes: schema and type are quoted separately,
        // but integer stays bare because it is a spelling of the SQL grammar and not a name.
        ctx.UseLowerName = true;
        const TObjListRow quoted = ConvertObjectListRow(ctx, int(c.Row.size()),
                                                        [&](int k) { return c.Row.at(k - 1); });
        EXPECT_EQ(quoted.SubItems.value(12), u("integer,\"login\".\"mine\""));
        // The context is shared by all the cases, and the next one expects the unquoted signature
        // first.
        ctx.UseLowerName = false;
    }
}

// The all-types list without TreeData drops the OID column and pads so that the table of
// triggers, rules and constraints stays sub-item 11 and the OID of types sub-item 8.
TEST(ObjectListRow, AllTypesCompaction)
{
    TObjListFillContext ctx;
    ctx.T = u("%");
    // Builds a raw row of 16 columns. The table stands in columns 6 and 14 and the kind in 12 and
    // 16, so a value can be found at both its shown and its fixed position.
    auto rowOf = [](const char *type, const char *table, const char *oid11, const char *kind) {
        return QStringList{u(type), u("n"), u("s"), u(type), u("5"), u(table), QString(), QString(),
                           u("own"), u("com"), u(oid11), u(kind), QString(), u(table), QString(), u(kind)};
    };
    const QStringList trig = rowOf("TRIGGER", "tbl", "0", "");
    TObjListRow r = ConvertObjectListRow(ctx, 16, [&](int k) { return trig.at(k - 1); });
    // Sub-item n normally comes from column n + 3. With column 5, the OID, left out, the next ones
    // move up by one: the table from column 6 lands in 2, the owner from 9 in 5, and column 11 in
    // 7. The padding after them puts column 14 back at 11.
    EXPECT_EQ(r.SubItems.value(2), u("tbl"));
    EXPECT_EQ(r.SubItems.value(5), u("own"));
    EXPECT_EQ(r.SubItems.value(7), u("0"));
    EXPECT_EQ(r.SubItems.value(11), u("tbl"));
    const QStringList type = rowOf("TYPE", "", "42", "e");
    r = ConvertObjectListRow(ctx, 16, [&](int k) { return type.at(k - 1); });
    // Sub-item 8 is again column 11 and 13 is column 16, both behind the padding and so at their
    // usual places.
    EXPECT_EQ(r.SubItems.value(8), u("42"));
    EXPECT_EQ(r.SubItems.value(13), u("e"));
    // With TreeData nothing is dropped: the OID "5" is back in sub-item 2, and the table is still
    // in 11.
    ctx.TreeData = true;
    r = ConvertObjectListRow(ctx, 16, [&](int k) { return trig.at(k - 1); });
    EXPECT_EQ(r.SubItems.value(2), u("5"));
    EXPECT_EQ(r.SubItems.value(11), u("tbl"));
}

// One converter for a whole fill gives every row exactly what converting it alone gives, while
// the kind of row changes down an all-types list, sizes repeat and change back, and names and
// schemas differ only by a blank, by case, by quotes or by a dot.
TEST(ObjectListRow, OneConverterForAFillGivesEachRowAsAlone)
{
    TTypeNameMap types;
    types.insert(23, {u("int4"), u("pg_catalog")});
    types.insert(9001, {u("My Type"), u("other")});
    const QString fn = u("23\r\n9001");
    // A raw row of the TABLE layout with 13 columns; the size in bytes is column 7.
    auto tableRow = [](const char *name, const char *schema, const char *bytes) {
        return QStringList{u("TABLE"), u(name), u(schema), u("TABLE"), u("16385"), u("pg_default"), u(bytes),
                           u("○"), u("－"), u("－"), u("－"), u("own"), u(name)};
    };
    // A raw all-types row. Only functions carry argument types (column 7) and modes (column 15),
    // so anything carried over from a function row would show in the row of another kind after it.
    auto allRow = [&](const char *kind, const char *name, const char *schema) {
        const bool f = QByteArray(kind) == "FUNCTION";
        return QStringList{u(kind), u(name), u(schema), u(kind), u("5"), u("tbl"), f ? fn : QString(), QString(),
                           u("own"), u("com"), u("42"), u("e"), QString(), u("tbl"), f ? u("i\r\no") : QString(), u("e")};
    };
    struct Case {
        const char *T;
        bool TreeData;
        QList<QStringList> Rows;
    };
    // The order of the rows matters: the sizes go 0, 8192, 1073741824 with repeats and a return to
    // 0, and in the last case the same function comes before and after a trigger.
    const QList<Case> cases = {
        {"TABLE", true, {tableRow("t", "la", "0"), tableRow("T", "la", "0"), tableRow("t ", "la ", "8192"),
                         tableRow(" t", "La", "8192"), tableRow("\"t\"", "la", "0"), tableRow("t.x", "la.x", "1073741824"),
                         tableRow("t", "la", "x")}},
        {"%", false, {allRow("TABLE", "t", "la"), allRow("FUNCTION", "f", "la"), allRow("FUNCTION", "F", "la"),
                      allRow("TRIGGER", "tg", "la"), allRow("TYPE", "ty", "la"), allRow("FUNCTION", "f ", "la ")}},
        {"%", true, {allRow("FUNCTION", "f", "la"), allRow("TRIGGER", "TG", "La"), allRow("FUNCTION", "f", "la")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.T << " " << c.TreeData);
        TObjListFillContext ctx;
        ctx.T = u(c.T);
        ctx.TreeData = c.TreeData;
        ctx.LoginSchema = u("la");
        ctx.Types = &types;
        // Made once per case, after the context is complete, and kept for all its rows; the
        // context is not changed while it is in use.
        TObjListRowConverter convert(ctx);
        for (const QStringList &r : c.Rows) {
            auto column = [&r](int k) { return r.at(k - 1); };
            const TObjListRow got = convert.Convert(int(r.size()), column);
            // The reference: the same row converted separately, independent of the rows before it.
            const TObjListRow alone = ConvertObjectListRow(ctx, int(r.size()), column);
            // Also compared with the raw column, because two conversions that both trimmed "t "
            // would still agree with each other.
            EXPECT_EQ(got.Caption, r.at(1));
            EXPECT_EQ(got.Caption, alone.Caption);
            EXPECT_EQ(got.ImageIndex, alone.ImageIndex) << r.at(1).toStdString();
            EXPECT_EQ(got.SubItems, alone.SubItems) << r.at(1).toStdString();
            EXPECT_EQ(got.SubItems.value(0), r.at(2));
        }
    }
}

} // namespace

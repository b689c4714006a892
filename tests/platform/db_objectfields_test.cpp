// Object fields (ObjectView) on the sandbox server: the literal reader and writer against the
// server's own texts, the parts of array and composite values as child fields, a part
// edited and posted, the catalog read once per type, values that stay one text, and the
// nested data set of a set of records.
#include "platform/db/dbliteral.h"
#include "platform/db/dbtypes.h"
#include "platform/db_fixture.h"

#include <QSignalSpy>

namespace {

using db::LiteralNode;

class ObjectFields : public dbtest::DbTest {
protected:
    void SetUp() override
    {
        dbtest::DbTest::SetUp();
        FDb.execute(QStringLiteral("CREATE TYPE addr AS (city text, zip varchar(8))"));
        FDb.execute(QStringLiteral("CREATE TYPE person AS (name text, home addr, tags text[])"));
        FDb.execute(QStringLiteral("CREATE TYPE item AS (id int, label text)"));
    }
    std::unique_ptr<db::Query> Open(const QString &ASql, bool AObjectView = true, int AFetchRows = 1000)
    {
        auto q = std::make_unique<db::Query>(&FDb);
        q->setParamCreation(false);
        q->setObjectView(AObjectView);
        q->setFetchRows(AFetchRows);
        q->setSql(ASql);
        q->open();
        return q;
    }
    // The server's text of a value.
    QString ServerText(const QString &AExpression) { return value(QStringLiteral("SELECT (%1)::text").arg(AExpression)); }
};

// The server writes each value; the reader takes it apart and the writer gives the same text
// back; and what the writer makes of values the server reads as the same value.
TEST_F(ObjectFields, TheServersTextsReadAndWriteBack)
{
    struct Case {
        const char *what;
        QString expression;
    };
    const Case cases[] = {
        {"int[]", "ARRAY[1,2,3]"},
        {"an empty array", "ARRAY[]::int[]"},
        {"NULL elements", "ARRAY[NULL,1,NULL]::int[]"},
        {"texts that need quotes", R"~(ARRAY['a,b','{c}','q"d','back\slash',' blank ','','NULL','null',NULL])~"},
        {"Japanese and an ideographic space", "ARRAY['日本語','全角　空白','タブ' || chr(9)]"},
        {"two dimensions", "ARRAY[[1,2],[3,NULL]]"},
        {"bounds of their own", "'[2:3]={a,b}'::text[]"},
        {"bounds of two dimensions", "'[0:1][-1:0]={{1,2},{3,4}}'::int[]"},
        {"box[]: ';' between elements", "ARRAY[box '((1,1),(0,0))', box '((3,3),(2,2))']"},
        {"ROW(...)::text", R"~(ROW('a b', '"q"', NULL, '', 'back\slash', '(p)')::text)~"},
        {"a composite", R"~(ROW(1, 'a "b" (c), d\e')::item)~"},
        {"a composite inside a composite", "ROW('山田', ROW('東京', '100-0001')::addr, ARRAY['a', 'b c'])::person"},
        {"an array of composites", "ARRAY[ROW(1,'x')::item, NULL, ROW(2,'y \"z\"')::item]"},
        {"a thousand elements", "(SELECT array_agg(CASE WHEN g % 9 = 0 THEN NULL ELSE 'v' || g || ', \"' END) FROM generate_series(1,1000) g)"},
    };
    for (const Case &c : cases) {
        auto q = Open(QStringLiteral("SELECT %1 AS v").arg(c.expression));
        db::Field &f = q->field(0);
        const QString server = ServerText(c.expression);
        ASSERT_EQ(f.asString(), server) << c.what;
        if (!f.shape()) {
            // A text holding a row literal: one text, taken apart by the untyped reader.
            EXPECT_EQ(f.dataType(), db::FieldType::WideMemo) << c.what;
            const std::optional<LiteralNode> row = db::parseRowLiteral(server);
            ASSERT_TRUE(row) << c.what;
            EXPECT_EQ(row->items.size(), 6u) << c.what;
            EXPECT_EQ(db::composeRowLiteral(*row), server) << c.what;
            continue;
        }
        const std::optional<LiteralNode> node = db::parseTypedLiteral(server, *f.shape());
        ASSERT_TRUE(node) << c.what;
        const QString written = db::composeTypedLiteral(*node, *f.shape());
        EXPECT_EQ(written, server) << c.what;
        // The server reads the written text as the same value (compared by its text: box has
        // no equality).
        const QString quoted = QStringLiteral("'") + QString(written).replace(u'\'', QStringLiteral("''")) + u'\'';
        EXPECT_EQ(value(QStringLiteral("SELECT (%1::%2)::text").arg(quoted, value(QStringLiteral("SELECT pg_typeof(%1)::text").arg(c.expression)))),
                  server)
            << c.what;
    }
}

// Values made here, written by the writer and read by the server: the server's own text of
// the value is the text written.
TEST_F(ObjectFields, TheWritersTextIsTheServersText)
{
    const QString values[] = {"", "NULL", "a,b", "{c}", "q\"d", "b\\s", " lead", "trail ", "日本語", "全角　空白",
                              "(p)", "x;y", "tab\there", "line\nbreak"};
    LiteralNode array;
    array.kind = LiteralNode::Kind::Array;
    LiteralNode row;
    row.kind = LiteralNode::Kind::Row;
    for (const QString &v : values) {
        array.items.push_back(LiteralNode::scalar(v));
        LiteralNode r;
        r.kind = LiteralNode::Kind::Row;
        r.items = {LiteralNode::scalar(QStringLiteral("1")), LiteralNode::scalar(v)};
        const QString rowText = db::composeRowLiteral(r);
        db::Query q(&FDb);
        q.setSql(QStringLiteral("SELECT (:v)::item::text, ((:v)::item).label"));
        q.param(0).setAsString(rowText);
        q.open();
        EXPECT_EQ(q.field(0).asString(), rowText) << v.toStdString();
        EXPECT_EQ(q.field(1).asString(), v) << v.toStdString();
    }
    array.items.push_back(LiteralNode::null());
    const QString text = db::composeArrayLiteral(array);
    db::Query q(&FDb);
    q.setSql(QStringLiteral("SELECT (:v)::text[]::text, array_length((:v)::text[], 1), ((:v)::text[])[15] IS NULL"));
    q.param(0).setAsString(text);
    q.open();
    EXPECT_EQ(q.field(0).asString(), text);
    EXPECT_EQ(q.field(1).asInteger(), 15);
    EXPECT_TRUE(q.field(2).asBoolean());
}

TEST_F(ObjectFields, ArraysAndCompositesHaveTheirPartsAsChildFields)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, nums int[], grid int[], p person, people item[], pt point, "
                               "v int2vector, d date[])"));
    FDb.execute(QStringLiteral(
        "INSERT INTO t VALUES "
        "(1, '{1,2}', '{{1,2},{3,4}}', ROW('山田', ROW('東京', '100-0001'), '{a}'), ARRAY[ROW(1,'x')::item], '(1,2)', '1 2', '{2024-01-02}'),"
        "(2, '{5,6,7,8}', NULL, NULL, '{}', NULL, NULL, NULL),"
        "(3, NULL, '{{5,6,7}}', ROW(NULL, NULL, NULL), NULL, NULL, NULL, '{NULL}')"));
    auto q = Open(QStringLiteral("SELECT nums, grid, p, people, pt, v, d FROM t ORDER BY id"));
    ASSERT_EQ(q->fieldCount(), 7);
    // Kinds: arrays and composites are object fields, the rest one text each.
    EXPECT_EQ(q->field(0).dataType(), db::FieldType::Array);
    EXPECT_EQ(q->field(1).dataType(), db::FieldType::Array);
    EXPECT_EQ(q->field(2).dataType(), db::FieldType::ADT);
    EXPECT_EQ(q->field(3).dataType(), db::FieldType::Array);
    EXPECT_TRUE(q->field(3).holdsRecords());
    EXPECT_FALSE(q->field(0).holdsRecords());
    EXPECT_EQ(q->field(4).dataType(), db::FieldType::WideString) << "point has its own text";
    EXPECT_EQ(q->field(5).dataType(), db::FieldType::WideString) << "int2vector's text is no array literal";
    // An array has as many element fields as the longest array read: nums 4, and the
    // dimensions of grid: two rows at most, three columns at most.
    db::Field &nums = q->field(0);
    ASSERT_EQ(nums.childCount(), 4);
    EXPECT_EQ(nums.child(3).fullName(), QStringLiteral("nums[4]"));
    EXPECT_EQ(nums.child(3).name(), QStringLiteral("[4]"));
    EXPECT_EQ(nums.child(3).dataType(), db::FieldType::Integer);
    EXPECT_EQ(nums.child(3).alignment(), db::Alignment::Right);
    db::Field &grid = q->field(1);
    ASSERT_EQ(grid.childCount(), 2);
    EXPECT_EQ(grid.child(0).dataType(), db::FieldType::Array);
    EXPECT_EQ(grid.child(0).childCount(), 3);
    EXPECT_EQ(grid.child(1).childCount(), 2);
    EXPECT_EQ(grid.child(0).child(2).fullName(), QStringLiteral("grid[1][3]"));
    // A composite inside a composite, and an array inside it.
    db::Field &p = q->field(2);
    ASSERT_EQ(p.childCount(), 3);
    EXPECT_EQ(p.child(1).fullName(), QStringLiteral("p.home"));
    EXPECT_EQ(p.child(1).dataType(), db::FieldType::ADT);
    EXPECT_EQ(p.child(1).child(1).fullName(), QStringLiteral("p.home.zip"));
    EXPECT_EQ(p.child(1).child(1).size(), 8);
    EXPECT_EQ(p.child(2).dataType(), db::FieldType::Array);
    EXPECT_EQ(p.child(2).child(0).fullName(), QStringLiteral("p.tags[1]"));
    EXPECT_EQ(q->field(3).child(0).child(1).fullName(), QStringLiteral("people[1].label"));
    EXPECT_EQ(q->findField(QStringLiteral("P.HOME.CITY")), &p.child(1).child(0));
    EXPECT_EQ(&q->field(p.child(1).child(0).index()), &p.child(1).child(0));
    EXPECT_EQ(q->allFieldCount(), q->fieldCount() + (4) + (2 + 3 + 2) + (3 + 2 + 1) + (1 + 2) + 1);

    // Values of the parts, record by record: past the end of a shorter array and inside a
    // NULL value they are NULL; the top-level fields keep the server's text.
    struct Cell {
        int record;
        const db::Field *field;
        const char *text; // nullptr: NULL
    };
    db::Field &d = q->field(6);
    const Cell cells[] = {
        {0, &nums.child(1), "2"},          {0, &nums.child(2), nullptr},
        {1, &nums.child(3), "8"},          {2, &nums.child(0), nullptr},
        {0, &grid.child(1).child(0), "3"}, {2, &grid.child(0).child(2), "7"},
        {2, &grid.child(1).child(0), nullptr},
        {0, &p.child(1).child(0), "東京"},  {1, &p.child(1).child(0), nullptr},
        {2, &p.child(0), nullptr},         {0, &p.child(2).child(0), "a"},
        {0, &q->field(3).child(0).child(1), "x"}, {1, &q->field(3).child(0).child(0), nullptr},
        {0, &d.child(0), "2024/01/02"},    {2, &d.child(0), nullptr},
    };
    for (const Cell &c : cells) {
        q->setRecNo(c.record + 1);
        const QString where = QStringLiteral("%1 of record %2").arg(c.field->fullName()).arg(c.record);
        EXPECT_EQ(q->isNull(c.record, c.field->index()), c.text == nullptr) << where.toStdString();
        EXPECT_EQ(c.field->isNull(), c.text == nullptr) << where.toStdString();
        if (c.text) {
            EXPECT_EQ(q->displayText(c.record, c.field->index()), QString::fromUtf8(c.text)) << where.toStdString();
            EXPECT_EQ(c.field->text(), QString::fromUtf8(c.text)) << where.toStdString();
        }
    }
    q->setRecNo(1);
    EXPECT_EQ(grid.child(1).text(), QStringLiteral("{3,4}")) << "a dimension shows its sub-array";
    EXPECT_EQ(p.child(1).text(), QStringLiteral("(東京,100-0001)"));
    EXPECT_EQ(p.text(), ServerText(QStringLiteral("(SELECT p FROM t WHERE id = 1)")));
    EXPECT_EQ(nums.child(1).asInteger(), 2);

    // Without ObjectView the values are one text each, as before.
    auto flat = Open(QStringLiteral("SELECT nums, p FROM t ORDER BY id"), false);
    EXPECT_EQ(flat->field(0).dataType(), db::FieldType::WideString);
    EXPECT_EQ(flat->field(1).childCount(), 0);
    EXPECT_EQ(flat->allFieldCount(), 2);
}

// Element fields are headed by the array's own subscripts: a value written [0:1]={…} has the
// fields [0] and [1]; each dimension of a two-dimensional array by its own bounds; an array
// inside a composite by its own; an array starting at 1 as before. The first value read with
// elements gives the bounds; a value with other bounds shows its elements by position under
// them. Before, every array was headed [1], [2], … whatever its bounds.
TEST_F(ObjectFields, ElementFieldsAreHeadedByTheArraysOwnSubscripts)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int, z text[], m int[], p person, plain int[])"));
    FDb.execute(QStringLiteral(
        "INSERT INTO t VALUES (1, '[0:1]={a,b}', '[0:1][-1:0]={{1,2},{3,4}}', ROW('x', NULL, '[5:6]={u,v}'), '{7,8}'),"
        " (2, '{c,d,e}', NULL, NULL, NULL)"));
    auto q = Open(QStringLiteral("SELECT z, m, p, plain FROM t ORDER BY id"));
    db::Field &z = q->field(0);
    ASSERT_EQ(z.childCount(), 3);
    EXPECT_EQ(z.child(0).name(), QStringLiteral("[0]"));
    EXPECT_EQ(z.child(2).fullName(), QStringLiteral("z[2]"));
    db::Field &m = q->field(1);
    ASSERT_EQ(m.childCount(), 2);
    EXPECT_EQ(m.child(1).fullName(), QStringLiteral("m[1]"));
    ASSERT_EQ(m.child(1).childCount(), 2);
    EXPECT_EQ(m.child(1).child(0).fullName(), QStringLiteral("m[1][-1]"));
    EXPECT_EQ(m.child(1).child(1).fullName(), QStringLiteral("m[1][0]"));
    db::Field &tags = q->field(2).child(2);
    ASSERT_EQ(tags.childCount(), 2);
    EXPECT_EQ(tags.child(0).fullName(), QStringLiteral("p.tags[5]"));
    EXPECT_EQ(q->field(3).child(1).fullName(), QStringLiteral("plain[2]"));
    // The cells: z[0] of the first record is its element 0; m[1][-1] is 3.
    EXPECT_EQ(q->displayText(0, z.child(0).index()), QStringLiteral("a"));
    EXPECT_EQ(q->displayText(0, m.child(1).child(0).index()), QStringLiteral("3"));
    EXPECT_EQ(q->displayText(0, tags.child(1).index()), QStringLiteral("v"));
}

TEST_F(ObjectFields, LongerArraysReadLaterAddElementFields)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int, a text[])"));
    FDb.execute(QStringLiteral("INSERT INTO t SELECT g, (SELECT array_agg(x::text) FROM generate_series(1, g) x) "
                               "FROM generate_series(1, 6) g"));
    auto q = Open(QStringLiteral("SELECT a FROM t ORDER BY id"), true, 2);
    db::Field &a = q->field(0);
    EXPECT_EQ(a.childCount(), 2) << "the longest array of the first block";
    const int before = q->allFieldCount();
    QSignalSpy added(q.get(), &db::DataSet::fieldsAdded);
    q->fetchAll();
    EXPECT_EQ(a.childCount(), 6);
    ASSERT_FALSE(added.isEmpty());
    EXPECT_EQ(added.first().at(0).toInt(), before);
    EXPECT_EQ(added.last().at(1).toInt(), q->allFieldCount() - 1);
    q->setRecNo(6);
    EXPECT_EQ(a.child(5).text(), QStringLiteral("6"));
}

// A part changed and posted writes the whole value; the server then holds exactly what the
// part and the top-level field show.
TEST_F(ObjectFields, APartEditedAndPostedWritesTheWholeValue)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, nums int[], words text[], grid int[], p person, "
                               "p2 person, people item[], b text[])"));
    // Record 2 holds longer arrays, so that record 1 has element fields past its own ends.
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, '{1,2}', '{a,b}', '{{1,2},{3,4}}', NULL, ROW('n', NULL, '{a,b}'), "
                               "ARRAY[ROW(1,'x')::item, ROW(2,'y')::item], '[2:3]={p,q}'), "
                               "(2, '{1,2,3,4,5}', NULL, '{{1,2,3},{4,5,6}}', NULL, NULL, NULL, '{p,q,r,s}')"));
    struct Case {
        const char *what;
        QString field; // full name of the part
        std::optional<QString> value;
        QString column;
        QString want; // the column's text on the server afterwards
    };
    const Case cases[] = {
        {"an element", "nums[2]", QStringLiteral("20"), "nums", "{1,20}"},
        {"past the end: NULLs between", "nums[4]", QStringLiteral("4"), "nums", "{1,20,NULL,4}"},
        {"NULL", "nums[1]", std::nullopt, "nums", "{NULL,20,NULL,4}"},
        {"quotes, braces, backslash, blanks, Japanese", "words[1]", QStringLiteral(R"~(a "b" {c}, d\e 日本)~"), "words",
         R"~({"a \"b\" {c}, d\\e 日本",b})~"},
        {"the empty text", "words[2]", QStringLiteral(""), "words", R"~({"a \"b\" {c}, d\\e 日本",""})~"},
        {"a second dimension grows evenly", "grid[1][3]", QStringLiteral("9"), "grid", "{{1,2,9},{3,4,NULL}}"},
        {"an attribute of a NULL composite", "p.home.city", QStringLiteral("大阪"), "p", "(,\"(大阪,)\",)"},
        {"an element inside a composite", "p2.tags[2]", QStringLiteral("t 2"), "p2", "(n,,\"{a,\"\"t 2\"\"}\")"},
        {"an attribute of a row in an array", "people[2].label", QStringLiteral("Y \"z\""), "people",
         R"~({"(1,x)","(2,\"Y \"\"z\"\"\")"})~"},
        // b's elements are headed by the subscripts of the first value read ([2:3]={p,q}): b[4]
        // is the element after its end.
        {"bounds of their own are kept", "b[4]", QStringLiteral("r"), "b", "[2:4]={p,q,r}"},
        {"an element by its own subscript", "b[3]", QStringLiteral("x"), "b", "[2:4]={p,x,r}"},
    };
    for (const Case &c : cases) {
        auto q = Open(QStringLiteral("SELECT * FROM t ORDER BY id"));
        db::Field *f = q->findField(c.field);
        ASSERT_NE(f, nullptr) << c.what;
        if (c.value)
            f->setText(*c.value);
        else
            f->clear();
        EXPECT_EQ(q->state(), db::DataSet::State::Edit) << c.what;
        EXPECT_TRUE(q->fieldChanged(f->index())) << c.what;
        q->post();
        const QString server = scalar(QStringLiteral("SELECT %1::text FROM %2.t WHERE id = 1").arg(c.column, schema()));
        EXPECT_EQ(server, c.want) << c.what;
        EXPECT_EQ(q->fieldByName(c.column).asString(), server) << c.what << ": the grid shows what the server holds";
        EXPECT_EQ(f->isNull(), !c.value) << c.what;
        if (c.value) {
            EXPECT_EQ(f->asString(), *c.value) << c.what;
        }
    }
}

// A thousand elements have a field each; an array longer than that keeps its further elements
// in the value, written back with it when a part changes.
TEST_F(ObjectFields, AThousandElementsHaveAFieldEachAndLongerArraysStayWhole)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, a text[])"));
    FDb.execute(QStringLiteral("INSERT INTO t SELECT 1, array_agg('値 ' || g || ',\"') FROM generate_series(1, 1000) g"));
    FDb.execute(QStringLiteral("INSERT INTO t SELECT 2, array_agg(g::text) FROM generate_series(1, 1005) g"));
    auto q = Open(QStringLiteral("SELECT * FROM t ORDER BY id"));
    db::Field &a = q->field(1);
    ASSERT_EQ(a.childCount(), 1000);
    EXPECT_EQ(a.child(999).text(), QStringLiteral("値 1000,\""));
    a.child(999).setAsString(QStringLiteral("last {}"));
    q->post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT a[1000] || '|' || array_length(a, 1) FROM %1.t WHERE id = 1").arg(schema())),
              QStringLiteral("last {}|1000"));
    q->next();
    a.child(0).setAsString(QStringLiteral("first"));
    q->post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT a[1] || '|' || a[1005] || '|' || array_length(a, 1) FROM %1.t WHERE id = 2")
                         .arg(schema())),
              QStringLiteral("first|1005|1005"));
}

TEST_F(ObjectFields, TakingBackAPartLeavesTheRestOfTheChange)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, nums int[])"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, '{1,2,3}')"));
    auto q = Open(QStringLiteral("SELECT * FROM t"));
    db::Field &nums = q->field(1);
    nums.child(0).setAsInteger(10);
    nums.child(2).setAsInteger(30);
    EXPECT_TRUE(q->fieldChanged(nums.child(0).index()));
    EXPECT_FALSE(q->fieldChanged(nums.child(1).index()));
    q->revertField(nums.child(2).index());
    EXPECT_EQ(nums.asString(), QStringLiteral("{10,2,3}"));
    EXPECT_TRUE(q->fieldChanged(nums.index()));
    q->revertField(nums.child(0).index());
    EXPECT_FALSE(q->fieldChanged(nums.index())) << "nothing of the value is changed any more";
    EXPECT_EQ(nums.asString(), QStringLiteral("{1,2,3}"));
}

// A part typed and then taken back, by Esc (revertField) or by erasing it, leaves the whole value
// as the server holds it: the NULL elements and the row of NULLs that the first keystroke added
// go again, a NULL value stays NULL, the record counts as unchanged and its post sends nothing.
TEST_F(ObjectFields, APartTakenBackLeavesTheValueAsTheServerHoldsIt)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, nums int[], grid int[], c item, people item[])"));
    // Record 2 holds the longer values, so that records 1 and 3 have parts past their own ends.
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, '{7}', '{{1}}', NULL, ARRAY[ROW(1,'x')::item]), "
                               "(2, '{1,2,3}', '{{1,2},{3,4}}', ROW(1,'a'), "
                               "ARRAY[ROW(1,'x')::item, ROW(2,'y')::item, ROW(3,'z')::item]), "
                               "(3, NULL, NULL, NULL, NULL)"));
    struct Case {
        const char *what;
        int record; // 0-based
        QString part;
    };
    const Case cases[] = {
        {"an element past the end of the array", 0, "nums[3]"},
        {"an element of a NULL array", 2, "nums[2]"},
        {"an attribute of a NULL composite", 0, "c.id"},
        {"a second dimension past both ends", 0, "grid[2][2]"},
        {"an element of a NULL two-dimensional array", 2, "grid[1][2]"},
        {"an attribute of a row past the end of an array of rows", 0, "people[3].id"},
    };
    for (const Case &c : cases)
        for (const bool esc : {true, false}) {
            const std::string what = std::string(c.what) + (esc ? ", Esc" : ", erased");
            auto q = Open(QStringLiteral("SELECT * FROM t ORDER BY id"));
            q->setRecNo(c.record + 1);
            db::Field *part = q->findField(c.part);
            ASSERT_NE(part, nullptr) << what;
            const db::Field &top = part->topField();
            const bool wasNull = top.isNull();
            const QString was = top.asString();
            const QString xmin = scalar(QStringLiteral("SELECT xmin FROM %1.t WHERE id = %2").arg(schema()).arg(c.record + 1));
            part->setText(QStringLiteral("5"));
            ASSERT_TRUE(q->fieldChanged(top.index())) << what;
            if (esc)
                q->revertField(part->index());
            else
                part->setText(QString());
            EXPECT_FALSE(q->fieldChanged(top.index())) << what;
            EXPECT_FALSE(q->anyFieldChanged()) << what;
            EXPECT_EQ(top.isNull(), wasNull) << what;
            EXPECT_EQ(top.asString(), was) << what;
            const qint64 trips = FDb.roundTrips();
            q->post();
            EXPECT_EQ(FDb.roundTrips(), trips) << what << ": nothing sent";
            EXPECT_EQ(q->state(), db::DataSet::State::Browse) << what;
            EXPECT_EQ(scalar(QStringLiteral("SELECT xmin FROM %1.t WHERE id = %2").arg(schema()).arg(c.record + 1)), xmin)
                << what;
        }
    // Another part's change stays when one part is taken back, without the padding.
    auto q = Open(QStringLiteral("SELECT * FROM t ORDER BY id"));
    db::Field &nums = *q->findField(QStringLiteral("nums"));
    q->findField(QStringLiteral("nums[1]"))->setText(QStringLiteral("8"));
    q->findField(QStringLiteral("nums[3]"))->setText(QStringLiteral("5"));
    EXPECT_EQ(nums.asString(), QStringLiteral("{8,NULL,5}"));
    q->findField(QStringLiteral("nums[3]"))->setText(QString());
    EXPECT_EQ(nums.asString(), QStringLiteral("{8}"));
    q->findField(QStringLiteral("people[3].id"))->setText(QStringLiteral("5"));
    q->findField(QStringLiteral("people[1].label"))->setText(QStringLiteral("w"));
    q->revertField(q->findField(QStringLiteral("people[3].id"))->index());
    q->post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT nums::text || ' ' || people::text FROM %1.t WHERE id = 1").arg(schema())),
              QStringLiteral("{8} {\"(1,w)\"}"));
}

// A value the reader cannot take apart (here typed over whole) keeps showing whole; its parts
// read NULL and refuse a change, and the value is not lost.
TEST_F(ObjectFields, AValueThatCannotBeReadStaysOneText)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, nums int[])"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, '{1,2}')"));
    auto q = Open(QStringLiteral("SELECT * FROM t"));
    db::Field &nums = q->field(1);
    nums.setText(QStringLiteral("{1,2"));
    EXPECT_EQ(nums.text(), QStringLiteral("{1,2"));
    EXPECT_TRUE(nums.child(0).isNull());
    EXPECT_THROW(nums.child(0).setAsInteger(5), db::Error);
    EXPECT_EQ(nums.text(), QStringLiteral("{1,2"));
    EXPECT_THROW(q->post(), db::Error) << "the server refuses the malformed text";
    q->cancel();
    EXPECT_EQ(nums.child(1).asInteger(), 2);
}

TEST_F(ObjectFields, TypesAreReadFromTheCatalogOncePerTypeAndConnection)
{
    FDb.execute(QStringLiteral("CREATE DOMAIN posint AS int[]"));
    FDb.execute(QStringLiteral("CREATE TABLE t (p person, q posint, w text[])"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (ROW('a', NULL, '{x}'), '{1}', '{y}')"));
    const QString sql = QStringLiteral("SELECT * FROM t");
    const qint64 plainTrips = [&] {
        const qint64 before = FDb.roundTrips();
        Open(QStringLiteral("SELECT w FROM t"));
        return FDb.roundTrips() - before;
    }();
    qint64 before = FDb.roundTrips();
    auto first = Open(sql);
    const qint64 firstTrips = FDb.roundTrips() - before;
    EXPECT_GT(firstTrips, plainTrips) << "the composite and the domain are read from the catalog";
    EXPECT_EQ(first->field(1).dataType(), db::FieldType::Array) << "a domain over an array is an array";
    EXPECT_EQ(first->field(0).child(2).child(0).text(), QStringLiteral("x"));
    first.reset();
    before = FDb.roundTrips();
    auto second = Open(sql);
    EXPECT_EQ(FDb.roundTrips() - before, plainTrips) << "read once: the second open asks nothing more";
    // Built-in array types are known without asking: the table agrees with the catalog.
    const QString rows = scalar(QStringLiteral(
        "SELECT string_agg(a.oid || ':' || e.oid || ':' || e.typdelim::text, '|' ORDER BY a.oid) FROM pg_type a "
        "JOIN pg_type e ON e.oid = a.typelem WHERE a.typoutput = 'array_out'::regproc AND a.oid < 16384"));
    int known = 0;
    for (const QString &row : rows.split(u'|')) {
        const QStringList parts = row.split(u':');
        const std::shared_ptr<const db::TypeShape> shape = db::builtinTypeShape(parts[0].toUInt());
        if (!shape)
            continue;
        ++known;
        ASSERT_EQ(shape->kind, db::TypeShape::Kind::Array) << row.toStdString();
        EXPECT_EQ(shape->element->typeOid, parts[1].toUInt()) << row.toStdString();
        EXPECT_EQ(shape->delimiter, parts[2].at(0)) << row.toStdString();
    }
    EXPECT_GE(known, 60);
}

// The records of an array of composites as a data set of their own: shown, changed, added
// and deleted; each change writes the whole value into the field, posted with its record.
TEST_F(ObjectFields, TheNestedDataSetOfASetOfRecords)
{
    FDb.execute(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, people item[])"));
    FDb.execute(QStringLiteral("INSERT INTO t VALUES (1, ARRAY[ROW(1,'x')::item, NULL, ROW(3,'z')::item]), (2, '{}')"));
    auto q = Open(QStringLiteral("SELECT * FROM t ORDER BY id"));
    db::Field &people = q->field(1);
    db::DataSet records;
    records.openNested(people);
    EXPECT_EQ(records.nestedSource(), &people);
    ASSERT_EQ(records.fieldCount(), 2);
    EXPECT_EQ(records.field(0).name(), QStringLiteral("id"));
    EXPECT_EQ(records.field(0).dataType(), db::FieldType::Integer);
    ASSERT_EQ(records.recordCount(), 3);
    EXPECT_EQ(records.displayText(2, 1), QStringLiteral("z"));
    EXPECT_TRUE(records.isNull(1, 0));
    ASSERT_TRUE(records.canModify());

    records.setRecNo(3);
    records.field(1).setAsString(QStringLiteral("Z \"w\""));
    records.post();
    EXPECT_EQ(q->state(), db::DataSet::State::Edit);
    EXPECT_EQ(people.asString(), R"~({"(1,x)",NULL,"(3,\"Z \"\"w\"\"\")"})~") << "the NULL element stays NULL";
    records.append();
    records.field(0).setAsInteger(4);
    records.post();
    records.setRecNo(1);
    records.deleteRecord();
    EXPECT_EQ(people.asString(), R"~({NULL,"(3,\"Z \"\"w\"\"\")","(4,)"})~");
    q->post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT people::text FROM %1.t WHERE id = 1").arg(schema())),
              people.asString());

    // It follows the field's record.
    q->next();
    EXPECT_EQ(records.recordCount(), 0);
    q->first();
    EXPECT_EQ(records.recordCount(), 3);
    // A multidimensional array of rows has no table form.
    q->close();
    EXPECT_FALSE(records.isActive()) << "closes with the field's data set";
}

} // namespace

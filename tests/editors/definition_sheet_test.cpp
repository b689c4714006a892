// The definition-document sheet writer from snapshots, without a server: the form's body
// block repeated for the records, records of several rows, the second body's groups with
// their empty records, the header cells, the one rectangle that clears what no item fills,
// texts kept as texts and numbers as numbers, and A1 selected. Every book is read back with
// openpyxl.
#include "core/kdreportbook.h"
#include "editors/definition_document.h"
#include "platform/workbook_fixture.h"

namespace {

using namespace wbtest;

class DefinitionSheetTest : public WorkbookTest
{
protected:
    static TDefinitionSnapshot Table(int columns)
    {
        TDefinitionSnapshot s;
        s.ObjType = 45;
        s.Schema = QStringLiteral("public");
        s.Name = QStringLiteral("orders");
        for (int i = 1; i <= columns; ++i)
            s.Columns << TSnapshotColumn{QStringLiteral("col%1").arg(i), QStringLiteral("integer"), QString(), QString(),
                                         QStringLiteral("コメント%1").arg(i), false};
        return s;
    }
    static TXlsDef Def(int top, int count, QList<TXlsDefItem> body, QList<TXlsDefItem> body2 = {},
                       QList<TXlsDefItem> header = {})
    {
        TXlsDef d;
        d.Type = QStringLiteral("TABLE");
        d.BodyTop = top;
        d.BodyCount = count;
        d.Body = std::move(body);
        d.Body2 = std::move(body2);
        d.Header = std::move(header);
        return d;
    }
    QJsonObject Write(const TDefinitionSnapshot &s, const TXlsDef &d, const QString &name, const QString &form = QString())
    {
        CheckXlsDefLayout(d, name);
        wb::Workbook book = form.isEmpty() ? wb::Workbook::blank() : wb::Workbook::open(form);
        WriteDefinitionSheet(s, d, book.activeSheet());
        saveChecked(book, path(name));
        return sheetOf(dump(path(name)), 0);
    }
    // The value of a cell; null also for a cell the sheet does not hold.
    static QJsonValue V(const QJsonObject &sh, const char *ref)
    {
        const QJsonValue v = cellOf(sh, QLatin1String(ref)).value(QStringLiteral("v"));
        return v.isUndefined() ? QJsonValue() : v;
    }
    static QString T(const QJsonObject &sh, const char *ref) { return cellOf(sh, QLatin1String(ref)).value(QStringLiteral("t")).toString(); }
};

TEST_F(DefinitionSheetTest, FortyFiveRecordsOfTwoRowsRepeatTheTwentyRecordBlockTwice)
{
    const QString form = makeForm(QStringLiteral("body"), path(QStringLiteral("form.xlsx")));
    const QJsonObject sh = Write(Table(45), Def(5, 20, {{"SEQ", 1, 1}, {"COLUMNNAME", 1, 2}, {"COMMENT", 2, 2}}),
                                 QStringLiteral("p3.xlsx"), form);
    // Record i starts at row 5 + (i - 1) * 2; SEQ is a number, the comment on the record's second row.
    EXPECT_EQ(V(sh, "A5").toDouble(), 1);
    EXPECT_EQ(T(sh, "A5"), QStringLiteral("n"));
    EXPECT_EQ(V(sh, "B5").toString(), QStringLiteral("col1"));
    EXPECT_EQ(V(sh, "B6").toString(), QStringLiteral("コメント1"));
    EXPECT_EQ(V(sh, "A93").toDouble(), 45);
    EXPECT_EQ(V(sh, "B94").toString(), QStringLiteral("コメント45"));
    // The block (rows 5-44) was copied to rows 45-84 and 85-124 with its merges and fills.
    const QJsonArray merges = sh.value(QStringLiteral("merges")).toArray();
    for (const char *m : {"D5:D6", "D45:D46", "D85:D86", "D123:D124"})
        EXPECT_TRUE(merges.contains(QLatin1String(m))) << m;
    EXPECT_FALSE(merges.contains(QLatin1String("D125:D126")));
    EXPECT_EQ(cellOf(sh, QStringLiteral("A124")).value(QStringLiteral("fill")).toString(), QStringLiteral("FFFFF2CC"));
    // Below the last record the copied block keeps the form's cells (its formulas moved).
    EXPECT_EQ(V(sh, "E95").toString(), QStringLiteral("=A95&B95"));
    EXPECT_TRUE(V(sh, "A95").isNull());
    EXPECT_EQ(sh.value(QStringLiteral("activeCell")).toString(), QStringLiteral("A1"));
    // The form's title and its other sheet are untouched.
    EXPECT_EQ(V(sh, "A1").toString(), QStringLiteral("テーブル定義書"));
}

TEST_F(DefinitionSheetTest, FewerRecordsThanTheBlockHoldsMakeNoCopy)
{
    const QString form = makeForm(QStringLiteral("body"), path(QStringLiteral("form.xlsx")));
    const QJsonObject sh = Write(Table(3), Def(5, 20, {{"SEQ", 1, 1}, {"COLUMNNAME", 2, 2}}), QStringLiteral("few.xlsx"), form);
    EXPECT_EQ(V(sh, "A9").toDouble(), 3);
    EXPECT_EQ(V(sh, "B10").toString(), QStringLiteral("col3"));
    // The rest of the form's block stays as it was; nothing lies below it.
    EXPECT_EQ(V(sh, "E11").toString(), QStringLiteral("=A11&B11"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("A44")).value(QStringLiteral("fill")).toString(), QStringLiteral("FFFFF2CC"));
    EXPECT_TRUE(cellOf(sh, QStringLiteral("A45")).isEmpty());
}

TEST_F(DefinitionSheetTest, SecondBodyListsGroupsAfterAnEmptyRecordAndNumbersAcrossThem)
{
    TDefinitionSnapshot s = Table(2);
    s.Constraints = {{66, "orders_pkey", "PRIMARY KEY", "(col1)"},
                     {66, "orders_check", "CHECK", "col2 > 0"},
                     {46, "orders_ix", "NONUNIQUE INDEX", "col2"}};
    // A header cell inside the body rectangle is overwritten (here: emptied).
    const QJsonObject sh = Write(s, Def(3, 50, {{"COLUMNNAME", 1, 2}}, {{"SEQ", 1, 1}, {"CONSTNAME", 1, 2}, {"CONSTVALUE", 1, 3}},
                                        {{"TABLENAME", 5, 2}, {"TABLENAME", 1, 1}}),
                                 QStringLiteral("b2.xlsx"));
    EXPECT_EQ(V(sh, "A1").toString(), QStringLiteral("orders"));
    EXPECT_EQ(V(sh, "B3").toString(), QStringLiteral("col1"));
    EXPECT_EQ(V(sh, "B4").toString(), QStringLiteral("col2"));
    EXPECT_TRUE(V(sh, "B5").isNull());
    EXPECT_EQ(V(sh, "A6").toDouble(), 1);
    EXPECT_EQ(V(sh, "B6").toString(), QStringLiteral("orders_pkey"));
    EXPECT_EQ(V(sh, "C6").toString(), QStringLiteral("PRIMARY KEY (col1)"));
    EXPECT_EQ(V(sh, "A7").toDouble(), 2);
    EXPECT_EQ(V(sh, "C7").toString(), QStringLiteral("CHECK (col2 > 0)"));
    EXPECT_TRUE(V(sh, "A8").isNull());
    EXPECT_EQ(V(sh, "A9").toDouble(), 3);
    EXPECT_EQ(V(sh, "B9").toString(), QStringLiteral("orders_ix"));
    EXPECT_EQ(V(sh, "C9").toString(), QStringLiteral("NONUNIQUE INDEX col2"));
    EXPECT_EQ(sh.value(QStringLiteral("maxRow")).toInt(), 9);
}

TEST_F(DefinitionSheetTest, ColumnCellsKeepTextsAndSplitLengthsAndViewsLeaveTableItemsEmpty)
{
    const QList<TXlsDefItem> body = {{"COLUMNNAME", 1, 1}, {"DTYPE", 1, 2}, {"LENGTH", 1, 3}, {"SCALE", 1, 4},
                                     {"NOTNULL", 1, 5}, {"DEFAULT", 1, 6}, {"PK", 1, 7}, {"COMMENT", 1, 8}};
    TDefinitionSnapshot t = Table(0);
    t.Columns = {{"007", "numeric", "12,2", "0", " =SUM(A1)", true},
                 {"id", "character varying", "40", "'x'::text", "'quoted", true},
                 {"memo", "text", "", "", "", false}};
    t.PrimaryKey = {"id", "007"};
    const QJsonObject tsh = Write(t, Def(2, 5, body), QStringLiteral("cols.xlsx"));
    EXPECT_EQ(V(tsh, "A2").toString(), QStringLiteral("007")); // a name stays text
    EXPECT_TRUE(cellOf(tsh, QStringLiteral("A2")).value(QStringLiteral("quote")).toBool());
    EXPECT_EQ(V(tsh, "C2").toDouble(), 12);
    EXPECT_EQ(T(tsh, "C2"), QStringLiteral("n"));
    EXPECT_EQ(V(tsh, "D2").toDouble(), 2);
    EXPECT_EQ(V(tsh, "E2").toString(), QStringLiteral("Y"));
    EXPECT_EQ(V(tsh, "F2").toString(), QStringLiteral("0"));
    EXPECT_EQ(V(tsh, "G2").toDouble(), 2); // second in key order
    EXPECT_EQ(V(tsh, "G3").toDouble(), 1);
    EXPECT_TRUE(V(tsh, "G4").isNull());
    // A comment that would be a formula is kept as text, unchanged, with the quote prefix.
    EXPECT_EQ(V(tsh, "H2").toString(), QStringLiteral(" =SUM(A1)"));
    EXPECT_TRUE(cellOf(tsh, QStringLiteral("H2")).value(QStringLiteral("quote")).toBool());
    EXPECT_EQ(V(tsh, "H3").toString(), QStringLiteral("'quoted"));
    EXPECT_EQ(V(tsh, "C3").toDouble(), 40);
    EXPECT_TRUE(V(tsh, "C4").isNull());
    EXPECT_TRUE(V(tsh, "D3").isNull());

    TDefinitionSnapshot v = t;
    v.ObjType = 47;
    TXlsDef vd = Def(2, 5, body);
    vd.Type = QStringLiteral("VIEW");
    const QJsonObject vsh = Write(v, vd, QStringLiteral("view.xlsx"));
    EXPECT_EQ(V(vsh, "B2").toString(), QStringLiteral("numeric"));
    for (const char *ref : {"E2", "F2", "G2", "G3"})
        EXPECT_TRUE(V(vsh, ref).isNull()) << ref;
}

TEST_F(DefinitionSheetTest, HeaderCellsByKindWithReferenceTreesAndTheViewText)
{
    TDefinitionSnapshot v;
    v.ObjType = 47;
    v.Schema = QStringLiteral("販売");
    v.Name = QStringLiteral("Sales \"Q\"");
    v.Comment = QStringLiteral("=1+1");
    v.Refers = {{1, "販売.orders"}, {2, "販売.orders_pkey"}, {1, "public.f(integer)"}};
    v.DDL = {"CREATE OR REPLACE VIEW x AS", " SELECT 1;"};
    const QList<TXlsDefItem> header = {{"SCHEMA", 1, 1}, {"VIEWNAME", 1, 2}, {"TABLENAME", 1, 3}, {"COMMENT", 2, 1},
                                       {"CROSS", 3, 1}, {"COVERCROSS", 4, 1}, {"DDL", 5, 1}, {"STORAGETYPE", 6, 1}};
    TXlsDef d = Def(10, 5, {}, {}, header);
    d.Type = QStringLiteral("VIEW");
    const QJsonObject sh = Write(v, d, QStringLiteral("head.xlsx"));
    EXPECT_EQ(V(sh, "A1").toString(), QStringLiteral("販売"));
    EXPECT_EQ(V(sh, "B1").toString(), QStringLiteral("Sales \"Q\""));
    EXPECT_TRUE(V(sh, "C1").isNull()); // a table item in a view document
    EXPECT_EQ(V(sh, "A2").toString(), QStringLiteral("=1+1"));
    EXPECT_TRUE(cellOf(sh, QStringLiteral("A2")).value(QStringLiteral("quote")).toBool());
    EXPECT_EQ(V(sh, "A3").toString(), QStringLiteral("販売.orders\n\u3000\u3000販売.orders_pkey\npublic.f(integer)"));
    EXPECT_TRUE(V(sh, "A4").isNull()); // no references: an empty cell
    EXPECT_EQ(V(sh, "A5").toString(), QStringLiteral("CREATE OR REPLACE VIEW x AS\n SELECT 1;\n"));
    EXPECT_TRUE(V(sh, "A6").isNull());

    TDefinitionSnapshot t = Table(1);
    t.StorageType = QStringLiteral("一時表");
    t.Tablespace = QStringLiteral("ts1");
    const QJsonObject tsh = Write(t, Def(10, 5, {}, {}, {{"STORAGETYPE", 1, 1}, {"STORAGE", 1, 2}, {"VIEWNAME", 1, 3}}),
                                  QStringLiteral("thead.xlsx"));
    EXPECT_EQ(V(tsh, "A1").toString(), QStringLiteral("一時表"));
    EXPECT_EQ(V(tsh, "B1").toString(), QStringLiteral("ts1"));
    EXPECT_TRUE(V(tsh, "C1").isNull());
    // Without body items nothing below BODYTOP is touched.
    EXPECT_EQ(tsh.value(QStringLiteral("maxRow")).toInt(), 1);
}

TEST_F(DefinitionSheetTest, AThousandColumnsAndAViewTextLongerThanACellHolds)
{
    TDefinitionSnapshot t = Table(1000);
    const QJsonObject sh = Write(t, Def(2, 10, {{"SEQ", 1, 1}, {"COLUMNNAME", 1, 2}}), QStringLiteral("wide.xlsx"));
    EXPECT_EQ(V(sh, "A1001").toDouble(), 1000);
    EXPECT_EQ(V(sh, "B1001").toString(), QStringLiteral("col1000"));

    TDefinitionSnapshot v;
    v.ObjType = 47;
    v.DDL = {QStringLiteral("CREATE OR REPLACE VIEW x AS"), QString(40000, u'x') + QLatin1Char(';')};
    TXlsDef d = Def(5, 5, {}, {}, {{"DDL", 1, 1}});
    d.Type = QStringLiteral("VIEW");
    wb::Workbook book = wb::Workbook::blank();
    // The text is cut to what a cell holds, and the cut is counted for the warning.
    EXPECT_EQ(WriteDefinitionSheet(v, d, book.activeSheet()), 1);
    EXPECT_EQ(book.activeSheet().text(1, 1).size(), 32767);
    EXPECT_FALSE(CutTextWarning(1).isEmpty());
}

TEST(DefinitionSnapshot, KeyColumnsAndReferenceTextOfTheirParts)
{
    EXPECT_EQ(KeyColumnsOfDefinition(QStringLiteral("PRIMARY KEY (b, \"A \"\"x\"\", y\", c) INCLUDE (d)")),
              (QStringList{"b", "A \"x\", y", "c"}));
    // Blanks inside the quotes are the column's own: "a " and " a" are not a.
    EXPECT_EQ(KeyColumnsOfDefinition(QStringLiteral("PRIMARY KEY (\"a \", \" a\", a,\n    \"  \")")),
              (QStringList{"a ", " a", "a", "  "}));
    EXPECT_TRUE(KeyColumnsOfDefinition(QStringLiteral("CHECK")).isEmpty());
    EXPECT_EQ(CrossText({}), QString());
    EXPECT_EQ(CrossText({{1, "a"}, {3, "b"}}), QStringLiteral("a\n\u3000\u3000\u3000\u3000b"));
    // The table's key order follows the loaded key for the columns still marked.
    TTableDef loaded;
    loaded.Constraints << TTableConstraint{QStringLiteral("k"), QLatin1Char('p'), QStringLiteral("PRIMARY KEY (b, a)")};
    TTableDef now = loaded;
    for (const char *n : {"a", "b", "c"}) {
        TTableColumn c;
        c.Name = QString::fromLatin1(n);
        c.PrimaryKey = true;
        now.Columns << c;
    }
    TTableColumn blank;
    blank.Name = QStringLiteral("  ");
    now.Columns << blank;
    const TDefinitionSnapshot s = TableSnapshot(now, loaded);
    EXPECT_EQ(s.PrimaryKey, (QStringList{"b", "a", "c"}));
    EXPECT_EQ(s.Columns.size(), 3); // the blank row is no column
    EXPECT_EQ(s.Constraints, (QList<TSnapshotConst>{{66, "k", "PRIMARY KEY", "(b, a)"}}));
    EXPECT_EQ(s.StorageType, QStringLiteral("標準"));
}

TEST(ReportSheetNames, UnsafeCharactersGoAndClashesGetANumberWithinThirtyOneCharacters)
{
    wb::Workbook book = wb::Workbook::blank();
    book.renameSheet(book.activeSheet(), QStringLiteral("public.a_very_long_table_name_0")); // 31
    struct Case {
        QString text, name;
    };
    const QList<Case> cases = {
        {"sch.[a]:b*c?d/e\\f", "sch.abcdef"},
        {"'quoted'", "quoted"},
        {"販売.受注明細", "販売.受注明細"},
        {"", "Sheet"},
        {"public.a_very_long_table_name_01_and_more", "public.a_very_long_table_na (2)"},
        {"PUBLIC.A_VERY_LONG_TABLE_NAME_0", "PUBLIC.A_VERY_LONG_TABLE_NA (2)"},
    };
    for (const Case &c : cases) {
        const QString name = ReportSheetName(c.text, book);
        EXPECT_EQ(name, c.name) << c.text.toStdString();
        EXPECT_LE(name.size(), 31);
        EXPECT_TRUE(book.checkSheetName(name).isEmpty()) << name.toStdString();
    }
}

} // namespace

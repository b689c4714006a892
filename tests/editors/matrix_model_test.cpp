// The dependency matrix without a server: the model (sorted insertion, placeholders, the grid
// the outputs take), the header sizes and the header paint origins, and list OIDs.
#include "editors/list_target.h"
#include "editors/matrix_model.h"
#include "editors/matrix_window.h"
#include "support/qstring_printer.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <gtest/gtest.h>

// Columns go in at their sorted place while marks are being set, so an index from
// FindOrInsertColumn holds only until the next insertion; each call here passes it straight to
// SetMark. The row indexes stay good because rows are appended before the first mark and none is
// inserted later.
TEST(MatrixModel, SortedColumnsByCodeUnitKeyThenTypeCode)
{
    TMatrixModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int r0 = m.AppendRow("t", "s", 45);
    const int r1 = m.AppendRow("f(int4)", "s", 52);
    // arrive in catalog order, not key order; equal keys differ by type code
    m.SetMark(r0, m.FindOrInsertColumn("s", "v", 47), QChar(0x25CB));
    // "a" sorts before "v" and takes index 0, which moves "v" and the mark already set on it to
    // index 1. After all the insertions "v" stands at index 2, and its mark must have moved along
    // with it.
    m.SetMark(r0, m.FindOrInsertColumn("s", "a", 45), QChar(0x25CB));
    m.SetMark(r0, m.FindOrInsertColumn("s", "x", 55), QChar(0x25CB));
    m.SetMark(r1, m.FindOrInsertColumn("s", "x", 45), QChar(0x25CB));
    m.SetMark(r1, m.FindOrInsertColumn("s", "x", 55), QChar(0x25CB)); // found, not a second column
    m.SetMark(r1, m.FindOrInsertColumn("S", "z", 45), QChar(0x25CB)); // capitals first
    m.SetMark(r1, m.FindOrInsertColumn("s", "a", 45), QChar(0x25CB)); // one column, two marks
    QStringList keys;
    for (int c = 0; c < m.columnCount(); ++c)
        keys << m.ColumnHeader(c).Line0 + "." + m.ColumnHeader(c).Line1 + "/" + QString::number(m.ColumnHeader(c).Code);
    EXPECT_EQ(keys, QStringList({"S.z/45", "s.a/45", "s.v/47", "s.x/45", "s.x/55"}));
    // A grid row starts with the two row header cells, which are blank in the two column header
    // rows. Data row 0 is therefore grid row 2, and its first mark can stand in cell 2.
    EXPECT_EQ(m.GridRow(0), QStringList({"", "", "S", "s", "s", "s", "s"}));
    EXPECT_EQ(m.GridRow(1), QStringList({"", "", "z", "a", "v", "x", "x"}));
    EXPECT_EQ(m.GridRow(2), QStringList({"t", "s", "", "○", "○", "", "○"}));
    EXPECT_EQ(m.GridRow(3), QStringList({"f(int4)", "s", "○", "○", "", "○", "○"}));
    EXPECT_EQ(m.headerData(0, Qt::Vertical, TMatrixModel::CodeRole).toInt(), 45);
    EXPECT_EQ(m.headerData(4, Qt::Horizontal, TMatrixModel::CodeRole).toInt(), 55);
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "○");
}

// The mirror case: columns are appended and keep their indexes while rows are inserted in order of
// name, then type. The second "b"/"text" finds the row of the first, so that one row carries a
// mark in both columns.
TEST(MatrixModel, FieldRowsSortedAndTwoTypesOfOneNameAreTwoRows)
{
    TMatrixModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int t = m.AppendColumn("t", "s", 45);
    const int w = m.AppendColumn("w", "s", 45);
    m.SetMark(m.FindOrInsertRow("b", "text", 0), t, QChar(0x25CB));
    m.SetMark(m.FindOrInsertRow("a", "integer", 0), t, QChar(0x25CE));
    m.SetMark(m.FindOrInsertRow("Upper", "integer", 0), t, QChar(0x25CB));
    m.SetMark(m.FindOrInsertRow("a", "text", 0), w, QChar(0x25CB));
    m.SetMark(m.FindOrInsertRow("b", "text", 0), w, QChar(0x25CE));
    QStringList rows;
    for (int r = 2; r < m.GridRowCount(); ++r)
        rows << m.GridRow(r).join('|');
    EXPECT_EQ(rows, QStringList({"Upper|integer|○|", "a|integer|◎|", "a|text||○", "b|text|○|◎"}));
}

TEST(MatrixModel, EmptyBuildGivesThePlaceholdersInAThreeByThreeGrid)
{
    TMatrixModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Finish completes a build: an axis that is still empty gets one placeholder, which together
    // with the two header lines gives 2 + 1 = 3. The column placeholder has its text in the second
    // header line, the row placeholder in the first.
    m.Finish();
    EXPECT_EQ(m.GridRowCount(), 3);
    EXPECT_EQ(m.GridColumnCount(), 3);
    EXPECT_EQ(m.GridRow(0), QStringList({"", "", ""}));
    EXPECT_EQ(m.GridRow(1), QStringList({"", "", "(該当なし)"}));
    EXPECT_EQ(m.GridRow(2), QStringList({"(未選択)", "", ""}));
    EXPECT_EQ(m.RowHeader(0).Code, 41);
    EXPECT_EQ(m.ColumnHeader(0).Code, 41);
    // rows without any dependency: only the column placeholder
    TMatrixModel n;
    n.AppendRow("t", "s", 45);
    n.Finish();
    EXPECT_EQ(n.GridRow(1).value(2), "(該当なし)");
    EXPECT_EQ(n.GridRow(2), QStringList({"t", "s", ""}));
}

TEST(MatrixModel, HundredsOfThousandsOfMarksStayQuick)
{
    // The build's own part of a large matrix: 200,000 marks into 2,000 columns arriving out of
    // key order. Not a timing test: the numbers are checked, the benchmark measures.
    TMatrixModel m;
    for (int r = 0; r < 100; ++r) {
        const int row = m.AppendRow(QString::number(r), "s", 45);
        for (int k = 0; k < 2000; ++k) {
            // 7919 shares no factor with 2000, so k = 0..1999 reaches each c exactly once, in
            // scattered order (0, 1919, 1838, ...). The first row inserts all the columns and the
            // other 99 rows only find them.
            const int c = (k * 7919) % 2000;
            // Padding to four digits makes text order equal number order; unpadded, "obj10" would
            // sort before "obj2" and the last column would not be obj1999.
            m.SetMark(row, m.FindOrInsertColumn("s", QStringLiteral("obj%1").arg(c, 4, 10, QChar('0')), 47), QChar(0x25CB));
        }
    }
    EXPECT_EQ(m.columnCount(), 2000);
    EXPECT_EQ(m.MarkCount(), 200000);
    EXPECT_EQ(m.ColumnHeader(0).Line1, "obj0000");
    EXPECT_EQ(m.ColumnHeader(1999).Line1, "obj1999");
}

TEST(MatrixHeader, SizesGrowWithTheTextsCappedAt300AndNeverShrink)
{
    TMatrixModel m;
    m.AppendRow(QString(10, 'r'), QString(4, 's'), 45);
    m.AppendColumn(QString(3, 'x'), QString(500, 'y'), 47);
    // A fixed two units per character stands in for font metrics, so the expected sizes don't
    // depend on the machine's fonts.
    const auto width = [](const QString &s) { return int(s.size()) * 2; };
    const TMatrixHeaderSizes s = GrowMatrixHeaderSizes(m, width, {});
    EXPECT_EQ(s.ColumnLine0, 18) << "3 x 2 + 6 is below the default";
    // 500 characters measure 1000; the cap of 300 applies to the text alone and the margin of 26
    // is added afterwards, giving 326.
    EXPECT_EQ(s.ColumnLine1, 300 + 26);
    EXPECT_EQ(s.RowLine0, 20 + 26);
    EXPECT_EQ(s.RowLine1, 18);
    TMatrixModel small;
    small.AppendRow("a", "b", 45);
    small.Finish();
    // The earlier sizes go in as the third argument and act as a lower limit for each of the four
    // values.
    EXPECT_EQ(GrowMatrixHeaderSizes(small, width, s), s) << "a later, smaller build keeps the sizes";
}

TEST(MatrixHeader, TextAndIconOrigins)
{
    // The lower edge meant here is top + height = 90, whereas QRect::bottom() would return 89.
    // Turned text is placed from that edge: 90 - 2 = 88 without an icon, 90 - 22 = 68 where the
    // icon needs room.
    const QRect cell(100, 10, 18, 80); // left 100, top 10, bottom 90
    struct Case {
        Qt::Orientation o;
        int line;
        QPoint text;
        bool icon;
        QPoint iconAt;
        bool turned;
    };
    const Case cases[] = {
        {Qt::Horizontal, 0, {102, 88}, false, {}, true},
        {Qt::Horizontal, 1, {102, 68}, true, {101, 70}, true},
        {Qt::Vertical, 0, {120, 12}, true, {102, 10}, false},
        {Qt::Vertical, 1, {102, 12}, false, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const TMatrixCellPaint p = MatrixHeaderPaint(c.o, c.line, cell);
        EXPECT_EQ(p.Text, c.text);
        EXPECT_EQ(p.HasIcon, c.icon);
        // Without an icon its position has no meaning, so it is compared only where one is
        // expected.
        if (c.icon)
            EXPECT_EQ(p.Icon, c.iconAt);
        EXPECT_EQ(p.Turned, c.turned);
    }
}

TEST(ListTarget, OidsOverTheWholeUnsignedRange)
{
    EXPECT_EQ(ListOid("16384"), 16384u);
    // 2^31 is the first value a signed 32-bit integer can't hold, and 2^32 - 1 below is the last
    // that fits an OID. Whatever doesn't parse as a number in that range gives 0, which PostgreSQL
    // never assigns to an object.
    EXPECT_EQ(ListOid("2147483648"), 2147483648u);
    EXPECT_EQ(ListOid("4294967295"), 4294967295u);
    EXPECT_EQ(ListOid("4294967296"), 0u);
    EXPECT_EQ(ListOid("-1"), 0u);
    EXPECT_EQ(ListOid(""), 0u);
    EXPECT_EQ(ListOid("12a"), 0u);
    TkdConnForm::TObjectItem item{"f", 52, {}, 3};
    // The list must be filled to its full length first, as assigning through operator[] needs an
    // existing index; 12 is the highest one set here.
    item.SubItems = QStringList(14, QString());
    item.SubItems[0] = "s.x";
    item.SubItems[3] = "integer, \"My Type\"";
    item.SubItems[8] = "3000000000";
    item.SubItems[12] = "integer,\"My Type\"";
    const TListTarget t = ListTargetOf(item);
    EXPECT_EQ(t.Schema, "s.x") << "a schema with a dot stays whole";
    EXPECT_EQ(t.Oid, 3000000000u);
    // Args and Signature come from different sub-items (3 and 12) and differ only in the blank
    // after the comma, so a mix-up of the two would show.
    EXPECT_EQ(t.Args, "integer, \"My Type\"");
    EXPECT_EQ(t.Signature, "integer,\"My Type\"");
}

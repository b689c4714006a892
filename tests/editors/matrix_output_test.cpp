// The workbook output of the dependency matrix, read back with openpyxl: the form book that
// is chosen, the page body repeated for rows and columns, an existing target written into,
// Esc, a refused target and a failed save that keeps the old file.
#include "editors/matrix_model.h"
#include "editors/matrix_output.h"
#include "platform/workbook_fixture.h"

#include <QFile>
#include <QJsonArray>

namespace {

using namespace wbtest;

// A matrix of `rows` data rows and `cols` data columns, a mark on the diagonal.
void Fill(TMatrixModel &m, int rows, int cols)
{
    // Columns are appended in order, so column c has index c and the marks below can address it
    // directly. cols must be at least 1 when there are rows, because of the remainder taken there.
    // With more rows than columns the diagonal starts again: for 3 rows and 2 columns, r2 is
    // marked in c000.
    for (int c = 0; c < cols; ++c)
        m.AppendColumn("s", QStringLiteral("c%1").arg(c, 3, 10, QChar('0')), 45);
    for (int r = 0; r < rows; ++r) {
        const int row = m.AppendRow(QStringLiteral("r%1").arg(r), "s", 45);
        m.SetMark(row, r % cols, QChar(0x25CB));
    }
    m.Finish();
}

// Reads single cells of the first sheet of a dumped book by their A1 reference. The member Fill
// hides the free function of that name inside the tests, which is why they build their matrices
// with ::Fill.
class MatrixBook : public WorkbookTest
{
protected:
    QString Text(const QJsonObject &book, const QString &ref)
    {
        // Going through QVariant turns numbers into text as well, so this can't tell a numeric
        // cell from a text cell; a test that cares about the type has to look at the cell's "t"
        // itself.
        return cellOf(sheetOf(book, 0), ref).value("v").toVariant().toString();
    }
    QString Fill(const QJsonObject &book, const QString &ref)
    {
        return cellOf(sheetOf(book, 0), ref).value("fill").toString();
    }
};

// Climbs the order of preference from the bottom: files are created one after another, and each
// new one must win over those already there. A changed order of these steps would no longer show
// which candidate takes precedence.
TEST_F(MatrixBook, FormOfTheSameNameBesideTheOptionsFormThenTheFormThenTheShippedOne)
{
    const QString xls = path("kdmatrix.xls");
    const QString xlsx = path("kdmatrix.xlsx");
    const QString target = path("out/MATRIX.xlsx");
    const QString shipped = path("shipped");
    QDir().mkpath(shipped);
    makeForm("matrix", shipped + "/kdmatrix.xlsx");
    qputenv("VANTOR_XLSDEF_DIR", shipped.toLocal8Bit());
    EXPECT_EQ(MatrixFormBook(xls, target), shipped + "/kdmatrix.xlsx") << "neither form exists";
    EXPECT_EQ(MatrixFormBook(QString(), target), shipped + "/kdmatrix.xlsx") << "no form set";
    // Opening for writing creates an empty file, and the temporary closes it at once. That is
    // enough here, since the choice depends on the file being there and not on its content.
    QFile(xls).open(QIODevice::WriteOnly);
    EXPECT_EQ(MatrixFormBook(xls, target), xls) << "the form itself";
    makeForm("matrix", xlsx);
    EXPECT_EQ(MatrixFormBook(xls, target), xlsx) << "the same name with the target's extension";
    const QString empty = path("empty");
    QDir().mkpath(empty);
    qputenv("VANTOR_XLSDEF_DIR", empty.toLocal8Bit());
    EXPECT_EQ(MatrixFormBook(QString(), target), QString()) << "nothing shipped either";
    // The variable belongs to the whole process and would send later tests to the empty directory.
    // The checks above are EXPECTs, so a failed one still gets here.
    qunsetenv("VANTOR_XLSDEF_DIR");
}

TEST_F(MatrixBook, WithoutAFormTheGridGoesFromA1WithTheTitle)
{
    TMatrixModel m;
    ::Fill(m, 3, 2);
    // The title takes the corner cell that the grid leaves blank. Grid row r goes to sheet row r +
    // 1, so data starts at C3, and the third row's mark wraps round to the first column, C5.
    const QString file = path("plain.xlsx");
    ASSERT_TRUE(WriteMatrixBook(m, {file, "OBJECT＼参照", QString(), 60, 30}, {}));
    EXPECT_TRUE(xlsxcheck::problems(file).isEmpty());
    const QJsonObject book = dump(file);
    EXPECT_EQ(book.value("sheets").toArray().size(), 1);
    EXPECT_EQ(Text(book, "A1"), "OBJECT＼参照");
    EXPECT_EQ(Text(book, "C1"), "s");
    EXPECT_EQ(Text(book, "D2"), "c001");
    EXPECT_EQ(Text(book, "A3"), "r0");
    EXPECT_EQ(Text(book, "B3"), "s");
    EXPECT_EQ(Text(book, "C3"), "○");
    EXPECT_EQ(Text(book, "D4"), "○");
    EXPECT_EQ(Text(book, "C5"), "○");
    EXPECT_EQ(Text(book, "D3"), "");
}

// The header rows and the row headers hold names: text whatever they look like, in a plain
// book and in the form.
TEST_F(MatrixBook, NamesInTheHeadersStayText)
{
    // Each name would change or be taken for something else if it were entered like typed input:
    // "007" would become 7, "1.50" would become 1.5 and "=1" a formula.
    const QStringList names = {"007", "'q", "1.50", "-1", "+2", "=1"};
    for (bool form : {false, true}) {
        SCOPED_TRACE(form ? "form" : "plain");
        TMatrixModel m;
        for (const QString &n : names)
            m.AppendColumn("007", n, 45);
        for (const QString &n : names)
            m.SetMark(m.AppendRow(n, "-1", 45), 0, QChar(0x25CB));
        m.Finish();
        const QString file = path(form ? "form.xlsx" : "names.xlsx");
        const QString formBook = form ? makeForm("matrix", path("kdmatrix.xlsx")) : QString();
        ASSERT_TRUE(WriteMatrixBook(m, {file, "007", formBook, 60, 30}, {}));
        const QJsonObject sheet = sheetOf(dump(file), 0);
        for (int r = 0; r < m.GridRowCount(); ++r) {
            const QStringList cells = m.GridRow(r);
            for (int c = 0; c < cells.size(); ++c) {
                // A1 holds the title instead of a grid cell and is checked after the loop; empty
                // grid cells have no text to compare.
                if ((r == 0 && c == 0) || cells.at(c).isEmpty())
                    continue;
                const QString ref = wb::columnName(c + 1) + QString::number(r + 1);
                const QJsonObject cell = cellOf(sheet, ref);
                EXPECT_EQ(cell.value("t").toString(), "s") << ref.toStdString();
                // toString() on a JSON number gives an empty string, so a name stored as a number
                // fails here too.
                EXPECT_EQ(cell.value("v").toString(), cells.at(c)) << ref.toStdString();
            }
        }
        EXPECT_EQ(cellOf(sheet, "A1").value("v").toString(), "007") << "the title";
    }
}

TEST_F(MatrixBook, FormPageRepeatedDownThenToTheRight)
{
    // The form of the workbook tests: a page of 4 rows x 3 columns, headers shaded.
    const QString form = makeForm("matrix", path("form.xlsx"));
    TMatrixModel m;
    ::Fill(m, 10, 5); // 3 row pages, 2 column blocks
    const QString file = path("paged.xlsx");
    // Below two header rows and beside two header columns, pages of 4 rows take sheet rows 3-6,
    // 7-10 and 11-14, and blocks of 3 columns take C-E and F-H. Row r9 lands in row 9 + 3 = 12,
    // and its mark, 9 % 5 = 4, in column G.
    ASSERT_TRUE(WriteMatrixBook(m, {file, "項目＼表", form, 4, 3}, {}));
    EXPECT_TRUE(xlsxcheck::problems(file).isEmpty());
    const QJsonObject book = dump(file);
    const QJsonObject sheet = sheetOf(book, 0);
    EXPECT_EQ(Text(book, "A12"), "r9");
    EXPECT_EQ(Text(book, "G12"), "○");
    EXPECT_EQ(Text(book, "F12"), "");
    // the body's rows carry the form's formats down to the third page and right to the second block
    EXPECT_FALSE(Fill(book, "A14").isEmpty()) << "header column of the third page";
    EXPECT_FALSE(Fill(book, "G1").isEmpty()) << "header row of the second block";
    // Row 14 lies past the last data row, 12, so its height can only come from the repeated page.
    // Likewise G is the second column of its block, as D is of the first, and must have the same
    // width.
    EXPECT_EQ(sheet.value("heights").toObject().value("14").toDouble(), 15);
    EXPECT_EQ(sheet.value("widths").toObject().value("G").toDouble(),
              sheet.value("widths").toObject().value("D").toDouble());
    EXPECT_TRUE(Fill(book, "A15").isEmpty()) << "no fourth page";
}

TEST_F(MatrixBook, SixtyRowPagesForAHundredRowsAndPageSizesBelowOneCountAsOne)
{
    const QString form = makeForm("matrix", path("form.xlsx"));
    TMatrixModel m;
    ::Fill(m, 100, 2);
    const QString file = path("hundred.xlsx");
    // Pages of 60 rows cover sheet rows 3-62 and 63-122, so row 123 is the first that must stay
    // without format.
    ASSERT_TRUE(WriteMatrixBook(m, {file, "t", form, 60, 30}, {}));
    const QJsonObject book = dump(file);
    EXPECT_EQ(Text(book, "A102"), "r99");
    EXPECT_FALSE(Fill(book, "A63").isEmpty()) << "the second page's first row";
    EXPECT_TRUE(Fill(book, "A123").isEmpty()) << "two pages only";

    TMatrixModel small;
    ::Fill(small, 2, 2);
    const QString tiny = path("tiny.xlsx");
    // Counted as one, these sizes give a page for each data row and a block for each column; r1
    // still lands in row 1 + 3 = 4.
    ASSERT_TRUE(WriteMatrixBook(small, {tiny, "t", form, 0, -3}, {}));
    EXPECT_TRUE(xlsxcheck::problems(tiny).isEmpty());
    EXPECT_EQ(Text(dump(tiny), "A4"), "r1");
}

TEST_F(MatrixBook, ExistingTargetIsWrittenIntoWithoutTheForm)
{
    const QString file = path("existing.xlsx");
    {
        wb::Workbook b = wb::Workbook::blank();
        // Row 50, column 50 is AX50, far outside the 11 x 4 grid written later, so its text
        // survives only if the existing book is opened and extended, not replaced.
        b.activeSheet().setText(50, 50, "keep");
        b.save(file);
    }
    const QString form = makeForm("matrix", path("form.xlsx"));
    TMatrixModel m;
    ::Fill(m, 9, 2);
    ASSERT_TRUE(WriteMatrixBook(m, {file, "t", form, 4, 3}, {}));
    const QJsonObject book = dump(file);
    EXPECT_EQ(Text(book, "AX50"), "keep");
    EXPECT_EQ(Text(book, "A11"), "r8");
    // A7 would be the first row of a second page of 4. It holds a row name but no shading, which
    // shows that the form passed in was not applied.
    EXPECT_TRUE(Fill(book, "A7").isEmpty()) << "no page repeated";
}

TEST_F(MatrixBook, EscWritesNothingAndFailuresLeaveTheOldFile)
{
    TMatrixModel m;
    ::Fill(m, 5, 2);
    const QString file = path("esc.xlsx");
    int seen = 0;
    // The callback counts its call and then returns true at i = 3 to cancel; calls for 0, 1, 2 and
    // 3 make four. Cancelling is reported by false, while failures throw wb::Error.
    EXPECT_FALSE(WriteMatrixBook(m, {file, "t", QString(), 60, 30}, [&](int i, int) { return ++seen, i == 3; }));
    EXPECT_EQ(seen, 4);
    EXPECT_FALSE(QFile::exists(file));

    // .xls is no format the layer writes: refused, nothing written
    EXPECT_THROW(WriteMatrixBook(m, {path("old.xls"), "t", QString(), 60, 30}, {}), wb::Error);
    EXPECT_FALSE(QFile::exists(path("old.xls")));

    // a target that is no workbook cannot be written into: it stays as it was
    const QString target = path("m.xlsx");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    // The target exists, so it has to be opened as a workbook first, and that fails. The bytes are
    // read back below to show that the failure came before anything was written to the file.
    EXPECT_THROW(WriteMatrixBook(m, {target, "t", QString(), 60, 30}, {}), wb::Error);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a workbook"));
}

TEST_F(MatrixBook, ShippedFormIsSoundAndHasTheDefaultPage)
{
    const QString shipped = MatrixFormBook(QString(), path("x.xlsx"));
    // An empty path would make WriteMatrixBook write the plain grid, where the cell texts come out
    // the same, so the test stops here instead of going on without a form.
    ASSERT_FALSE(shipped.isEmpty()) << "resources/xlsdef/kdmatrix.xlsx is found";
    TMatrixModel m;
    ::Fill(m, 70, 35);
    const QString file = path("shipped.xlsx");
    // 70 rows and 35 columns each run just past one page of 60 x 30. The second row page starts at
    // 3 + 60 = 63 and the second column block at column 3 + 30 = 33, which is AG.
    ASSERT_TRUE(WriteMatrixBook(m, {file, "OBJECT＼被参照", shipped, 60, 30}, {}));
    EXPECT_TRUE(xlsxcheck::problems(file).isEmpty()) << xlsxcheck::problems(file).join("; ").toStdString();
    const QJsonObject book = dump(file);
    EXPECT_EQ(Text(book, "A1"), "OBJECT＼被参照");
    EXPECT_EQ(Text(book, "A72"), "r69");
    EXPECT_EQ(Text(book, "AK2"), "c034");
    EXPECT_FALSE(Fill(book, "A63").isEmpty());
    EXPECT_FALSE(Fill(book, "AG1").isEmpty()) << "the second column block carries the header format";
}

} // namespace

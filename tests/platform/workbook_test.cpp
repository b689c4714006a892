// The workbook layer: typed entry, cells and rectangles, block and sheet copies, columns,
// saving, and the refusal of files it cannot read. Every written file goes through the
// structure check and, where values matter, through openpyxl as an independent reader.
#include "workbook_fixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <cmath>
#include <csignal>
#include <sys/resource.h>

using namespace wbtest;

namespace {

// Each row is one call of coerceEntry, with what a typed text must become. The rows show the rule
// for numbers: plain decimals with an optional sign and at most 15 digits here become numbers,
// while an exponent, a thousands separator, a leading blank, a date or a time stays text. A text
// that begins with = is also stored as text, not as a formula.
TEST(WorkbookEntry, TypedEntryTable)
{
    // 40000 characters are more than a cell may hold, so the last row of the table expects the
    // first wb::MaxTextLength of them and the cut flag set.
    const QString longText(40000, QChar(u'あ'));
    struct Case {
        QString text;
        bool textFormat;
        wb::Entry::Kind kind;
        // Compared only in rows whose kind is Number; the other rows carry 0 here, which says
        // nothing about the result.
        double number;
        // Compared only in rows whose kind is Text. Number and Empty rows leave it empty, and the
        // loop does not look at it there.
        QString stored;
        // True when a leading apostrophe was taken off the text and kept as a flag: '123 is stored
        // as 123 with the flag, so it stays text although its digits alone would make a number.
        bool quote;
        bool cut;
    };
    // The first two rows differ in the text format alone: 007 is the number 7 in a general cell
    // but keeps its zeros under a text format. Precision decides others: 123456789012345 has 15
    // digits and becomes a number, whereas the 20 digits of 12345678901234567890 and the 16
    // decimals of 0.1234567890123456 stay text, since a double could not give all such digits
    // back.
    const Case cases[] = {
        {QStringLiteral("007"), false, wb::Entry::Number, 7, {}, false, false},
        {QStringLiteral("007"), true, wb::Entry::Text, 0, QStringLiteral("007"), false, false},
        {QStringLiteral("1e5"), false, wb::Entry::Text, 0, QStringLiteral("1e5"), false, false},
        {QStringLiteral("-0.5"), false, wb::Entry::Number, -0.5, {}, false, false},
        {QStringLiteral("+12.50"), false, wb::Entry::Number, 12.5, {}, false, false},
        {QStringLiteral("12345678901234567890"), false, wb::Entry::Text, 0, QStringLiteral("12345678901234567890"), false, false},
        {QStringLiteral("123456789012345"), false, wb::Entry::Number, 123456789012345.0, {}, false, false},
        {QStringLiteral("0.1234567890123456"), false, wb::Entry::Text, 0, QStringLiteral("0.1234567890123456"), false, false},
        {QStringLiteral("'=SUM(A1)"), false, wb::Entry::Text, 0, QStringLiteral("=SUM(A1)"), true, false},
        {QStringLiteral("'123"), false, wb::Entry::Text, 0, QStringLiteral("123"), true, false},
        {QStringLiteral("=1+1"), false, wb::Entry::Text, 0, QStringLiteral("=1+1"), false, false},
        {QStringLiteral("2016/09/29"), false, wb::Entry::Text, 0, QStringLiteral("2016/09/29"), false, false},
        {QStringLiteral("12:30"), false, wb::Entry::Text, 0, QStringLiteral("12:30"), false, false},
        {QString(), false, wb::Entry::Empty, 0, {}, false, false},
        {QStringLiteral(" lead"), false, wb::Entry::Text, 0, QStringLiteral(" lead"), false, false},
        {QStringLiteral(" 12"), false, wb::Entry::Text, 0, QStringLiteral(" 12"), false, false},
        {QStringLiteral("1,000"), false, wb::Entry::Text, 0, QStringLiteral("1,000"), false, false},
        {QStringLiteral("a\x01\x1f" "b"), false, wb::Entry::Text, 0, QStringLiteral("a\x01\x1f" "b"), false, false},
        {QStringLiteral("_x0041_"), false, wb::Entry::Text, 0, QStringLiteral("_x0041_"), false, false},
        {QStringLiteral("社員テーブル"), false, wb::Entry::Text, 0, QStringLiteral("社員テーブル"), false, false},
        {longText, false, wb::Entry::Text, 0, longText.left(wb::MaxTextLength), false, true},
    };
    for (const Case &c : cases) {
        const wb::Entry e = wb::coerceEntry(c.text, c.textFormat);
        // The label names the failing row; it is limited to 30 characters so that the
        // 40000-character text does not flood the output. The @ marks rows under a text format,
        // which tells the two 007 rows apart.
        const std::string label = c.text.left(30).toStdString() + (c.textFormat ? " @" : "");
        EXPECT_EQ(e.kind, c.kind) << label;
        // The comparison is exact, without a tolerance. That works because the numbers in the
        // table are whole numbers below 2^53 or fractions such as 0.5 and 12.5, which a double
        // holds exactly.
        if (c.kind == wb::Entry::Number)
            EXPECT_EQ(e.number, c.number) << label;
        if (c.kind == wb::Entry::Text)
            EXPECT_EQ(e.text, c.stored) << label;
        EXPECT_EQ(e.quotePrefix, c.quote) << label;
        EXPECT_EQ(e.cut, c.cut) << label;
    }
}

// shiftFormula rewrites a formula as if its cell had moved by dr rows and dc columns. A part with
// $ stays and a part without it moves, so with 3 and 3 the reference A$1 becomes D$1 and $A1
// becomes $A4.
TEST(WorkbookFormula, ShiftTable)
{
    struct Case { const char *in; int dr, dc; const char *out; };
    // Several rows hold text that looks like a reference but is not one: "A5" inside quotes, LOG10
    // before its parenthesis, and the column name in Table1[Col A1]. A reference that leaves the
    // sheet becomes #REF!, as A1 moved up one row or XFD1, in the last column, moved right. Whole
    // columns follow dc alone and whole rows dr alone, so A:A becomes B:B while 2:3 becomes 3:4.
    const Case cases[] = {
        {"A1+B2", 2, 1, "B3+C4"},
        {"$A$1+A$1+$A1", 3, 3, "$A$1+D$1+$A4"},
        {"SUM($A$5:A5)", 40, 0, "SUM($A$5:A45)"},
        {"A5&\"A5\"", 20, 0, "A25&\"A5\""},
        {"'My Sheet'!B2*Other!C3", 1, 0, "'My Sheet'!B3*Other!C4"},
        {"LOG10(A1)", 1, 0, "LOG10(A2)"},
        {"A1", -1, 0, "#REF!"},
        {"SUM(A:A)+SUM(2:3)", 1, 1, "SUM(B:B)+SUM(3:4)"},
        {"SUM($A:$A)", 0, 5, "SUM($A:$A)"},
        {"Table1[Col A1]+A1", 1, 0, "Table1[Col A1]+A2"},
        {"XFD1", 0, 1, "#REF!"},
        {"_xlfn.CONCAT(A1,\"x\")", 0, 1, "_xlfn.CONCAT(B1,\"x\")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wb::shiftFormula(QString::fromUtf8(c.in), c.dr, c.dc), QString::fromUtf8(c.out)) << c.in;
}

// A book moved into another variable (or a container) keeps its sheets working: they write
// to the book where it now lives, and the saved file holds what was written before and after.
TEST_F(WorkbookTest, SheetsFollowTheirBookWhenItMoves)
{
    // The book is given two sheets and some content before it is moved, so that both the list of
    // sheets and the cells written earlier have to come along.
    wb::Workbook first = wb::Workbook::blank();
    first.activeSheet().setText(1, 1, QStringLiteral("before"));
    first.addSheet(QStringLiteral("二枚目"));
    wb::Workbook moved(std::move(first));
    // Each sheet refers back to its book. If a move left that reference pointing at the old
    // variable, later writes through the sheet would reach an object whose content has gone.
    for (int i = 0; i < moved.sheetCount(); ++i)
        EXPECT_EQ(&moved.sheet(i).book(), &moved);
    // Sheets reach the book's parts through it: their positions, their cells.
    EXPECT_EQ(moved.sheetByName(QStringLiteral("二枚目")).index(), 0);
    moved.sheetByName(QStringLiteral("Sheet1")).setText(2, 1, QStringLiteral("after the move"));
    // The target already has a Sheet1 of its own, so this covers assignment over a book in use as
    // well as construction. The old sheet must be replaced and not added to: the count at the end
    // is 2, not 3.
    wb::Workbook assigned = wb::Workbook::blank();
    assigned = std::move(moved);
    for (int i = 0; i < assigned.sheetCount(); ++i)
        EXPECT_EQ(&assigned.sheet(i).book(), &assigned);
    assigned.sheetByName(QStringLiteral("Sheet1")).setText(3, 1, QStringLiteral("after the assignment"));
    saveChecked(assigned, path(QStringLiteral("moved.xlsx")));
    // The texts were written at three stages, before the move, after it and after the assignment.
    // Reading the saved file shows that they all reached the same sheet, which the live objects
    // alone could not prove.
    const wb::Workbook back = wb::Workbook::open(path(QStringLiteral("moved.xlsx")));
    const wb::Sheet &s = back.sheetByName(QStringLiteral("Sheet1"));
    EXPECT_EQ(s.text(1, 1), QStringLiteral("before"));
    EXPECT_EQ(s.text(2, 1), QStringLiteral("after the move"));
    EXPECT_EQ(s.text(3, 1), QStringLiteral("after the assignment"));
    EXPECT_EQ(back.sheetCount(), 2);
}

// One value of each awkward kind goes through setText or setValue and is then read twice, first by
// openpyxl and then by this layer's reader. The independent reader catches a mistake that the
// layer's writer and reader would share.
TEST_F(WorkbookTest, BlankBookValuesReadBackByOpenpyxl)
{
    wb::Workbook book = wb::Workbook::blank();
    ASSERT_EQ(book.sheetCount(), 1);
    wb::Sheet &s = book.activeSheet();
    EXPECT_EQ(s.name(), QStringLiteral("Sheet1"));
    const QString longText(40000, QChar(u'x'));
    s.setText(1, 1, QStringLiteral("007"));
    s.setText(1, 2, QStringLiteral("'=SUM(A1)"));
    s.setText(1, 3, QStringLiteral("=1+1"));
    s.setText(1, 4, QStringLiteral("2016/09/29"));
    s.setText(1, 5, QStringLiteral(" lead "));
    // XML 1.0 cannot carry U+0001 or U+FFFF, and an XML parser turns CR LF into LF. These
    // characters therefore have to travel as escapes such as _x0001_ and _x000D_, while the tab
    // and the line feed can stand as they are.
    s.setText(1, 6, QStringLiteral("a\x01" "b\r\nc\t\uFFFF"));
    // This text is itself spelled like an escape, the one for the letter A (0x41). The writer has
    // to mark it as literal, or reading it back would give A instead of the seven characters.
    s.setText(1, 7, QStringLiteral("_x0041_"));
    // setText returns false when it had to shorten the text. The cell still receives the first
    // wb::MaxTextLength characters, and the book counts the cut, which is why cutTextCount is 1
    // below.
    EXPECT_FALSE(s.setText(1, 8, longText));
    s.setText(1, 9, QStringLiteral("日本語テキスト"));
    s.setText(1, 10, QStringLiteral("12345678901234567890"));
    // The next two integers do not fit a double: the first is 2^64 - 1, and the second is 2^53 +
    // 1, which would round to 9007199254740992. They are expected as text cells so that no digit
    // changes, whereas 42 stays a number.
    s.setValue(2, 1, QVariant(qulonglong(18446744073709551615ULL)));
    s.setValue(2, 2, QVariant(qlonglong(9007199254740993LL)));
    s.setValue(2, 3, QVariant(42));
    // A string inside a QVariant is treated as typed entry, so it becomes the number -0.5 and not
    // a text.
    s.setValue(2, 4, QVariant(QStringLiteral("-0.5")));
    s.setText(2, 5, QStringLiteral("日本語テキスト")); // shared with F1's entry
    EXPECT_EQ(book.cutTextCount(), 1);
    saveChecked(book, path(QStringLiteral("blank.xlsx")));

    const QJsonObject j = dump(path(QStringLiteral("blank.xlsx")));
    const QJsonObject sh = sheetOf(j, 0);
    EXPECT_EQ(sh.value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1"));
    // The letter t is the cell type as openpyxl reports it, n for a number and s for a string. It
    // is checked beside the value because 7 and the text 7 mean different things to formulas and
    // to sorting.
    struct Expect { const char *ref; QJsonValue v; const char *t; bool quote; };
    const Expect expects[] = {
        {"A1", 7, "n", false},
        {"B1", QStringLiteral("=SUM(A1)"), "s", true},
        {"C1", QStringLiteral("=1+1"), "s", false},
        {"D1", QStringLiteral("2016/09/29"), "s", false},
        {"E1", QStringLiteral(" lead "), "s", false},
        // openpyxl leaves the format's escapes of control characters as they are
        {"F1", QStringLiteral("a_x0001_b_x000D_\nc\t_xFFFF_"), "s", false},
        {"G1", QStringLiteral("_x0041_"), "s", false},
        {"H1", QString(wb::MaxTextLength, QChar(u'x')), "s", false},
        {"I1", QStringLiteral("日本語テキスト"), "s", false},
        {"J1", QStringLiteral("12345678901234567890"), "s", false},
        {"A2", QStringLiteral("18446744073709551615"), "s", false},
        {"B2", QStringLiteral("9007199254740993"), "s", false},
        {"C2", 42, "n", false},
        {"D2", -0.5, "n", false},
    };
    for (const Expect &e : expects) {
        const QJsonObject c = cellOf(sh, QString::fromLatin1(e.ref));
        EXPECT_EQ(c.value(QStringLiteral("v")), e.v) << e.ref;
        EXPECT_EQ(c.value(QStringLiteral("t")).toString(), QString::fromLatin1(e.t)) << e.ref;
        EXPECT_EQ(c.value(QStringLiteral("quote")).toBool(), e.quote) << e.ref;
    }
    EXPECT_EQ(j.value(QStringLiteral("active")).toInt(), 0);

    // and our own reader sees the same
    wb::Workbook again = wb::Workbook::open(path(QStringLiteral("blank.xlsx")));
    // The layer's own reader undoes the escapes that openpyxl leaves in place, so the original
    // characters are expected here, the carriage return before the line feed included.
    wb::Sheet &t = again.sheet(0);
    EXPECT_EQ(t.text(1, 6), QStringLiteral("a\x01" "b\r\nc\t\uFFFF"));
    EXPECT_EQ(t.text(1, 7), QStringLiteral("_x0041_"));
    EXPECT_EQ(t.text(1, 5), QStringLiteral(" lead "));
    EXPECT_TRUE(t.hasQuotePrefix(1, 2));
    EXPECT_EQ(t.cell(1, 1).kind, wb::CellValue::Number);
    EXPECT_EQ(t.text(2, 4), QStringLiteral("-0.5"));
}

// setString writes a text exactly, whatever it looks like: no number, no quote prefix taken
// off, and the empty text as a text cell (told from a cleared one).
TEST_F(WorkbookTest, AStringIsWrittenExactlyAndTheEmptyTextIsAValue)
{
    // setString skips the rules for typed entry that setText applies. Texts that setText would
    // change are used on purpose: 007 would become 7, and '00123 would lose its apostrophe.
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &s = book.activeSheet();
    // The texts go into A1 to F1, with the null string in E1. Column G is left out so that it can
    // show what an untouched cell looks like, and H repeats the empty text under a text format.
    const QStringList texts = {QStringLiteral("007"), QStringLiteral("'00123"), QStringLiteral("=1+2"), QStringLiteral("-0"),
                               QString(), QStringLiteral("2024/01/02 03:04:05.5+09")};
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(s.setString(1, i + 1, texts.at(i)));
    s.setColumnTextFormat(8);
    s.setString(1, 8, QString()); // also under a text format
    // Five characters past the limit are cut as in setText, and the result is false. The call
    // still writes a cell, here in A2, outside the row that is checked below.
    EXPECT_FALSE(s.setString(2, 1, QString(wb::MaxTextLength + 5, QChar(u'y'))));
    saveChecked(book, path(QStringLiteral("strings.xlsx")));
    const QJsonObject sh = sheetOf(dump(path(QStringLiteral("strings.xlsx"))), 0);
    for (int i = 0; i < texts.size(); ++i) {
        const QString ref = QString(QChar(u'A' + i)) + u'1';
        const QJsonObject c = cellOf(sh, ref);
        // The reader reports the empty text as "", so a null QString is turned into "" before the
        // comparison. A cleared cell would give null here and fail the test.
        EXPECT_EQ(c.value(QStringLiteral("v")), QJsonValue(texts.at(i).isNull() ? QStringLiteral("") : texts.at(i)))
            << ref.toStdString();
        EXPECT_EQ(c.value(QStringLiteral("t")).toString(), QStringLiteral("s")) << ref.toStdString();
        EXPECT_FALSE(c.value(QStringLiteral("quote")).toBool()) << ref.toStdString();
    }
    EXPECT_EQ(cellOf(sh, QStringLiteral("H1")).value(QStringLiteral("v")), QJsonValue(QStringLiteral("")));
    EXPECT_TRUE(cellOf(sh, QStringLiteral("G1")).isEmpty()) << "no cell where nothing was written";
    wb::Workbook again = wb::Workbook::open(path(QStringLiteral("strings.xlsx")));
    EXPECT_EQ(again.sheet(0).text(1, 2), QStringLiteral("'00123"));
    EXPECT_EQ(again.sheet(0).cell(1, 5).kind, wb::CellValue::Text) << "the empty text is a value";
}

// Rows and columns count from 1, so row 0 is refused just like a row past wb::MaxRows. Positions
// are checked before anything is written, and a refused call leaves no trace in the sheet.
TEST_F(WorkbookTest, OutsideTheSheetIsRefusedBeforeWriting)
{
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &s = book.activeSheet();
    EXPECT_THROW(s.setText(wb::MaxRows + 1, 1, QStringLiteral("x")), wb::Error);
    EXPECT_THROW(s.setText(1, wb::MaxColumns + 1, QStringLiteral("x")), wb::Error);
    EXPECT_THROW(s.setText(0, 1, QStringLiteral("x")), wb::Error);
    // a rectangle that crosses the last row writes nothing at all
    const QList<QVariantList> rect{{QStringLiteral("a")}, {QStringLiteral("b")}};
    // Two rows starting at the last one would need row MaxRows + 1. The first row alone would fit,
    // so lastRow being 0 afterwards proves that the whole rectangle was checked before its first
    // cell was written.
    EXPECT_THROW(s.setValues(wb::MaxRows, 1, rect), wb::Error);
    EXPECT_EQ(s.lastRow(), 0);
    // Started one row higher, the same rectangle ends exactly on the last row and in the last
    // column, which is allowed. The book is saved with these cells at the end, so the structure
    // check sees the extreme references too.
    s.setValues(wb::MaxRows - 1, wb::MaxColumns, rect);
    EXPECT_EQ(s.text(wb::MaxRows, wb::MaxColumns), QStringLiteral("b"));
    // The message names the sheet as it is, also a name that looks like a place holder.
    book.renameSheet(s, QStringLiteral("%2 表"));
    // With the message built by one arg() call after another, the %2 in the sheet's name would be
    // taken for a place holder and swallow a later argument. The exact text shows the name intact,
    // followed by row 0 and column 7.
    try {
        s.setText(0, 7, QStringLiteral("x"));
        ADD_FAILURE() << "no error";
    } catch (const wb::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("シート「%2 表」のセル(0 行, 7 列)はシートの範囲(1,048,576 行 × 16,384 列)の外です。"));
    }
    saveChecked(book, path(QStringLiteral("edge.xlsx")));
}

// Values and formats are separate: setValues replaces or clears what a cell holds and leaves its
// style. The style that is already there also decides how a new text is read, which is why the
// formats are checked before the write.
TEST_F(WorkbookTest, RectangleClearsValuesAndKeepsFormats)
{
    const QString form = makeForm(QStringLiteral("styled"), path(QStringLiteral("styled.xlsx")));
    wb::Workbook book = wb::Workbook::open(form);
    wb::Sheet &s = book.activeSheet();
    EXPECT_TRUE(s.isTextFormat(3, 3));
    EXPECT_TRUE(s.isTextFormat(10, 4)); // column D is "@"
    // empty elements clear; C3 is "@" so its digits stay text; D9 takes the column's "@"
    s.setValues(1, 1, {{QVariant(), QStringLiteral("x")}, {QStringLiteral("1"), QString()},
                       {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("0042")}});
    s.setText(9, 4, QStringLiteral("0099"));
    saveChecked(book, path(QStringLiteral("rect.xlsx")));
    const QJsonObject sh = sheetOf(dump(path(QStringLiteral("rect.xlsx"))), 0);
    // An empty QVariant cleared A1 and a null QString cleared B2, yet the bold font and the red
    // fill are still there. This differs from setString, for which an empty text is a value.
    EXPECT_TRUE(cellOf(sh, QStringLiteral("A1")).value(QStringLiteral("v")).isNull());
    EXPECT_TRUE(cellOf(sh, QStringLiteral("A1")).value(QStringLiteral("bold")).toBool());
    EXPECT_TRUE(cellOf(sh, QStringLiteral("B2")).value(QStringLiteral("v")).isNull());
    EXPECT_EQ(cellOf(sh, QStringLiteral("B2")).value(QStringLiteral("fill")).toString(), QStringLiteral("FFFF0000"));
    // The string 1 in a general cell became a number, while 0042 in C3 below kept its zeros
    // because that cell has the text format.
    EXPECT_EQ(cellOf(sh, QStringLiteral("A2")).value(QStringLiteral("v")).toInt(), 1);
    EXPECT_EQ(cellOf(sh, QStringLiteral("C3")).value(QStringLiteral("v")).toString(), QStringLiteral("0042"));
    EXPECT_TRUE(cellOf(sh, QStringLiteral("C3")).value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(cellOf(sh, QStringLiteral("C3")).value(QStringLiteral("fmt")).toString(), QStringLiteral("@"));
    // The column's text format applied to D9 when its text was written, so 0099 stays text and the
    // cell itself reports the format @.
    EXPECT_EQ(cellOf(sh, QStringLiteral("D9")).value(QStringLiteral("v")).toString(), QStringLiteral("0099"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("D9")).value(QStringLiteral("fmt")).toString(), QStringLiteral("@"));
}

// A definition form of 20 records of 2 rows each, filled with 45 records: the block is
// repeated twice below itself, then the records are written as one rectangle.
TEST_F(WorkbookTest, BodyBlockRepeatedForFortyFiveRecords)
{
    const QString form = makeForm(QStringLiteral("body"), path(QStringLiteral("body.xlsx")));
    wb::Workbook book = wb::Workbook::open(form);
    wb::Sheet &s = book.activeSheet();
    // The body starts at row 5, and one page is 20 records of 2 rows, thus the 40 rows 5 to 44.
    // The copies and the expected rows below are computed from these four numbers.
    const int top = 5, count = 20, height = 2, records = 45;
    // Rounds up to whole pages: (45 + 19) / 20 is 3 in integer division. The form already holds
    // the first page, so the loop starts at 1 and makes two copies, at rows 45 and 85.
    const int pages = (records + count - 1) / count;
    for (int k = 1; k < pages; ++k)
        s.copyBlock(top, 1, top + count * height - 1, 255, top + k * count * height, 1);
    // Each record takes two rows of the rectangle because each has two rows in the form. The
    // second one holds empty values, which clear columns A and B there but keep the formats.
    QList<QVariantList> rect;
    for (int i = 0; i < records; ++i) {
        rect.append({QVariant(i + 1), QStringLiteral("列%1").arg(i + 1)});
        rect.append({QVariant(), QVariant()});
    }
    // The values are written after the copies. In the other order the copies would repeat the
    // first 20 records over the following pages, and the rectangle would have to overwrite them
    // again.
    s.setValues(top, 1, rect);
    s.setText(3, 2, QStringLiteral("'=見出し"));
    s.selectA1();
    saveChecked(book, path(QStringLiteral("body-out.xlsx")));

    const QJsonObject j = dump(path(QStringLiteral("body-out.xlsx")));
    const QJsonObject sh = sheetOf(j, 0);
    // 5 + 45 * 2 - 1 is 94, the second row of record 45. Its values stand in the first row, 93,
    // which is why last - 1 is used below.
    const int last = top + records * height - 1; // row 94
    EXPECT_EQ(cellOf(sh, QStringLiteral("B%1").arg(last - 1)).value(QStringLiteral("v")).toString(), QStringLiteral("列45"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("A%1").arg(last - 1)).value(QStringLiteral("v")).toInt(), 45);
    // the third page's rows keep the form: fill, height, merges, formulas moved
    EXPECT_EQ(cellOf(sh, QStringLiteral("C%1").arg(top + 2 * 40)).value(QStringLiteral("fill")).toString(), QStringLiteral("FFFFF2CC"));
    // Row 86 is the second row of the third page's first record. A row height belongs to the row
    // and not to a cell, so it shows that copyBlock carries row properties along.
    EXPECT_EQ(sh.value(QStringLiteral("heights")).toObject().value(QString::number(top + 2 * 40 + 1)).toDouble(), 21.0);
    const QJsonArray merges = sh.value(QStringLiteral("merges")).toArray();
    EXPECT_TRUE(merges.contains(QStringLiteral("D85:D86")));
    EXPECT_TRUE(merges.contains(QStringLiteral("A1:E1")));
    // One merge in the heading, A1:E1, and one for each record on three pages of 20 make 61. A
    // copy that dropped merges or added them twice would change the number.
    EXPECT_EQ(merges.size(), 1 + 20 * 3);
    EXPECT_EQ(cellOf(sh, QStringLiteral("E85")).value(QStringLiteral("v")).toString(), QStringLiteral("=A85&B85"));
    // The copy starts 40 rows below its source, so the moving end of the sum goes from A5 to A45
    // while $A$5 stays. A running total therefore still starts at the first record on later pages.
    EXPECT_EQ(cellOf(sh, QStringLiteral("F45")).value(QStringLiteral("v")).toString(), QStringLiteral("=SUM($A$5:A45)"));
    // This formula stands above the block and was not copied. It still covers rows 5 to 44,
    // because copying a block does not widen references to it from elsewhere.
    EXPECT_EQ(cellOf(sh, QStringLiteral("C3")).value(QStringLiteral("v")).toString(), QStringLiteral("=ROWS(A5:A44)"));
    // Copying adds a range to the existing rule instead of making a second rule, so one entry
    // lists all three pages. The ranges keep the rule's own columns, A to E, although the copied
    // block is 255 columns wide.
    EXPECT_EQ(sh.value(QStringLiteral("conditional")).toArray().first().toString(), QStringLiteral("A5:E44 A45:E84 A85:E124"));
    EXPECT_EQ(sh.value(QStringLiteral("validations")).toArray().first().toString(), QStringLiteral("C5:C44 C45:C84 C85:C124"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("B3")).value(QStringLiteral("v")).toString(), QStringLiteral("=見出し"));
    EXPECT_TRUE(cellOf(sh, QStringLiteral("B3")).value(QStringLiteral("quote")).toBool());
    EXPECT_EQ(sh.value(QStringLiteral("activeCell")).toString(), QStringLiteral("A1"));
    // The print area still ends at row 44: repeating the block leaves it as the form had it, so a
    // caller that wants the new pages printed has to extend it.
    EXPECT_EQ(sh.value(QStringLiteral("printArea")).toString(), QStringLiteral("$A$1:$E$44"));
    // no calculation chain left and a full recalculation asked for
    const auto parts = xlsxcheck::readParts(path(QStringLiteral("body-out.xlsx")));
    EXPECT_TRUE(parts.value(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad=\"1\""));
}

// A copy onto rows overlapping its source: the destination takes the source's merges and
// loses those it overlapped, so no two merges overlap (the checker looks).
TEST_F(WorkbookTest, OverlappingCopyLeavesNoOverlappingMerges)
{
    // The form merges D5:D6, D7:D8 and so on, one pair of rows for each record. A copy moved by a
    // single row cuts across these pairs, which makes the merges collide.
    const QString form = makeForm(QStringLiteral("body"), path(QStringLiteral("ov.xlsx")));
    wb::Workbook book = wb::Workbook::open(form);
    wb::Sheet &s = book.activeSheet();
    s.setText(5, 2, QStringLiteral("上"));
    // Rows 5 to 8 go to rows 6 to 9, so three of the target rows are also source rows. The source
    // has to be taken as it was before the copy, or row 5 would spread downwards into the rows
    // copied after it.
    s.copyBlock(5, 1, 8, 255, 6, 1);
    saveChecked(book, path(QStringLiteral("ov-out.xlsx")));
    const QJsonObject sh = sheetOf(dump(path(QStringLiteral("ov-out.xlsx"))), 0);
    const QJsonArray merges = sh.value(QStringLiteral("merges")).toArray();
    // D6:D7 and D8:D9 are the source's merges moved down by one row. D11:D12 lies below the target
    // rows and has to survive untouched.
    for (const char *m : {"D6:D7", "D8:D9", "D11:D12"})
        EXPECT_TRUE(merges.contains(QLatin1String(m))) << m;
    // Both merges shared a row with the target, D5:D6 through row 6 and D9:D10 through row 9. Left
    // in place they would overlap the new merges, and such a sheet is not valid.
    for (const char *m : {"D5:D6", "D9:D10"})
        EXPECT_FALSE(merges.contains(QLatin1String(m))) << m;
    EXPECT_EQ(cellOf(sh, QStringLiteral("B6")).value(QStringLiteral("v")).toString(), QStringLiteral("上"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("E7")).value(QStringLiteral("v")).toString(), QStringLiteral("=A7&B7"));
}

// The matrix form's page repeated down and then to the right, as the dependency matrix does.
TEST_F(WorkbookTest, MatrixPageRepeatedDownAndRight)
{
    const QString form = makeForm(QStringLiteral("matrix"), path(QStringLiteral("matrix.xlsx")));
    wb::Workbook book = wb::Workbook::open(form);
    wb::Sheet &s = book.activeSheet();
    // A page has R rows and C columns of body cells, and P pages go down and Q across. Two heading
    // rows and two heading columns come before them, hence the + 2 and + 3 in the positions: the
    // result has 2 * 4 + 2 = 10 rows and 3 * 3 + 2 = 11 columns, up to K10.
    const int R = 4, C = 3, P = 2, Q = 3;
    // Copies rows 3 to 6 with their heading columns A and B down to row 7. This has to come before
    // the copies to the right, which take all ten rows and so fill the pages of both bands at
    // once.
    for (int k = 1; k < P; ++k)
        s.copyBlock(3, 1, R + 2, C + 2, k * R + 3, 1);
    for (int k = 1; k < Q; ++k)
        s.copyBlock(1, 3, P * R + 2, C + 2, 1, k * C + 3);
    for (int r = 0; r < P * R + 2; ++r) {
        QStringList line;
        // The indexes count from 0 here, so r >= 2 and c >= 2 leave out the headings. E3 has r = 2
        // and c = 4 with the sum 6 and gets the mark; D3 has the sum 5 and stays empty.
        for (int c = 0; c < Q * C + 2; ++c)
            line << ((r >= 2 && c >= 2 && (r + c) % 3 == 0) ? QStringLiteral("○") : QString());
        s.setRowTexts(r + 1, 1, line);
    }
    // Set after the loop, because the loop passes an empty text for A1 along with the rest of row
    // 1.
    s.setText(1, 1, QStringLiteral("OBJECT＼被参照"));
    saveChecked(book, path(QStringLiteral("matrix-out.xlsx")));
    const QJsonObject sh = sheetOf(dump(path(QStringLiteral("matrix-out.xlsx"))), 0);
    const QJsonObject widths = sh.value(QStringLiteral("widths")).toObject();
    for (const char *col : {"C", "F", "I", "K"})
        EXPECT_EQ(widths.value(QLatin1String(col)).toDouble(), 4.0) << col;
    EXPECT_EQ(cellOf(sh, QStringLiteral("K10")).value(QStringLiteral("fill")), QJsonValue()) << "body cell";
    EXPECT_EQ(cellOf(sh, QStringLiteral("K2")).value(QStringLiteral("fill")).toString(), QStringLiteral("FFDDEBF7"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("A10")).value(QStringLiteral("fill")).toString(), QStringLiteral("FFDDEBF7"));
    EXPECT_EQ(sh.value(QStringLiteral("heights")).toObject().value(QStringLiteral("10")).toDouble(), 15.0);
    EXPECT_EQ(cellOf(sh, QStringLiteral("A1")).value(QStringLiteral("v")).toString(), QStringLiteral("OBJECT＼被参照"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("E3")).value(QStringLiteral("v")).toString(), QStringLiteral("○"));
    EXPECT_TRUE(cellOf(sh, QStringLiteral("D3")).value(QStringLiteral("v")).isNull());
}

TEST_F(WorkbookTest, ColumnWidthAndTextFormat)
{
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &s = book.activeSheet();
    s.setText(2, 3, QStringLiteral("1")); // an existing number stays as it is, with the format
    s.setColumnWidth(3, 50);
    // The format has to reach cells that exist as well as later ones: C2 keeps the number it was
    // given before but reports @ afterwards, and C3, written later, keeps 007 as text.
    s.setColumnTextFormat(3);
    s.setRowTextFormat(5);
    s.setText(3, 3, QStringLiteral("007"));
    // A5 lies in no formatted column, so its text format comes from row 5. A6 just below has
    // neither and shows the contrast: 009 turns into the number 9.
    s.setText(5, 1, QStringLiteral("008"));
    s.setText(6, 1, QStringLiteral("009"));
    // No cell is ever written in column E, so the width has to be stored with the column itself to
    // reach the file.
    s.setColumnWidth(5, 100);
    EXPECT_EQ(s.columnWidth(3), 50.0);
    saveChecked(book, path(QStringLiteral("fmt.xlsx")));
    const QJsonObject sh = sheetOf(dump(path(QStringLiteral("fmt.xlsx"))), 0);
    EXPECT_EQ(sh.value(QStringLiteral("widths")).toObject().value(QStringLiteral("C")).toDouble(), 50.0);
    EXPECT_EQ(sh.value(QStringLiteral("widths")).toObject().value(QStringLiteral("E")).toDouble(), 100.0);
    EXPECT_EQ(sh.value(QStringLiteral("colfmt")).toObject().value(QStringLiteral("C")).toString(), QStringLiteral("@"));
    EXPECT_EQ(sh.value(QStringLiteral("rowfmt")).toObject().value(QStringLiteral("5")).toString(), QStringLiteral("@"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("C3")).value(QStringLiteral("v")).toString(), QStringLiteral("007"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("C2")).value(QStringLiteral("fmt")).toString(), QStringLiteral("@"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("A5")).value(QStringLiteral("v")).toString(), QStringLiteral("008"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("A6")).value(QStringLiteral("v")).toInt(), 9);
}

TEST_F(WorkbookTest, SheetNamesAreCheckedBeforeAnyChange)
{
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &first = book.activeSheet();
    wb::Sheet &second = book.addSheet(QStringLiteral("データ"));
    // The list holds an empty name, one of 32 characters where 31 are allowed, one for each
    // forbidden character, an apostrophe at either end, the reserved word history, and SHEET1,
    // which differs from an existing name in case alone.
    const QString bad[] = {
        QString(), QString(32, QChar(u'a')), QStringLiteral("a[b"), QStringLiteral("a]b"), QStringLiteral("a:b"),
        QStringLiteral("a*b"), QStringLiteral("a?b"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
        QStringLiteral("'ab"), QStringLiteral("ab'"), QStringLiteral("history"), QStringLiteral("SHEET1"),
    };
    for (const QString &name : bad) {
        EXPECT_THROW(book.renameSheet(second, name), wb::Error) << name.toStdString();
        // The old name must still be there after the error, so the check comes before the change.
        // The count of sheets after the loop proves the same for addSheet: a refused name leaves
        // no half-made sheet behind.
        EXPECT_EQ(second.name(), QStringLiteral("データ"));
        if (!name.isEmpty()) // an empty name asks for the next free one
            EXPECT_THROW(book.addSheet(name), wb::Error) << name.toStdString();
    }
    EXPECT_EQ(book.sheetCount(), 2);
    // 31 characters are the longest name allowed, and they count as characters, not as bytes: each
    // of these takes three bytes in UTF-8. The apostrophe in the next name is accepted because it
    // stands inside and not at an end.
    book.renameSheet(second, QString(31, QChar(u'表')));
    book.renameSheet(first, QStringLiteral("it's"));
    book.renameSheet(first, QStringLiteral("sheet1")); // its own name in another case
    EXPECT_EQ(first.name(), QStringLiteral("sheet1"));
    saveChecked(book, path(QStringLiteral("names.xlsx")));
}

TEST_F(WorkbookTest, AddSheetGoesBeforeTheActiveAndBecomesActive)
{
    // Without a name addSheet takes the next free one, here Sheet2. The new sheet is placed before
    // the active one and then becomes active itself, so sheets added one after another stand in
    // reverse order: the last one made comes first.
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &a = book.addSheet();
    EXPECT_EQ(a.name(), QStringLiteral("Sheet2"));
    EXPECT_EQ(a.index(), 0);
    EXPECT_EQ(&book.activeSheet(), &a);
    wb::Sheet &b = book.addSheet(QStringLiteral("結果"));
    EXPECT_EQ(b.index(), 0);
    b.setText(1, 1, QStringLiteral("x"));
    EXPECT_EQ(&book.sheetByName(QStringLiteral("結果")), &b);
    // The two lookups treat a missing name differently: findSheet returns null, for callers that
    // want to ask, and sheetByName throws, for callers that need the sheet.
    EXPECT_EQ(book.findSheet(QStringLiteral("nothing")), nullptr);
    EXPECT_THROW(book.sheetByName(QStringLiteral("nothing")), wb::Error);
    saveChecked(book, path(QStringLiteral("add.xlsx")));
    const QJsonObject j = dump(path(QStringLiteral("add.xlsx")));
    EXPECT_EQ(j.value(QStringLiteral("active")).toInt(), 0);
    QStringList names;
    for (const QJsonValue &v : j.value(QStringLiteral("sheets")).toArray())
        names << v.toObject().value(QStringLiteral("name")).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("結果"), QStringLiteral("Sheet2"), QStringLiteral("Sheet1")}));
    EXPECT_TRUE(sheetOf(j, 0).value(QStringLiteral("selected")).toBool());
    // The selected flag has to leave the old sheet when another becomes active. With several
    // sheets selected, a spreadsheet program treats them as a group and edits them together.
    EXPECT_FALSE(sheetOf(j, 2).value(QStringLiteral("selected")).toBool());
}

// ---- hand-made packages -----------------------------------------------------------------

const char *const Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A form made by openpyxl with an image, a comment, printer settings, a calculation chain
// and (for .xlsm) a macro stub added by hand.
QString richForm(const QString &file, bool macros, const QString &workbookType = QString())
{
    const QString base = file + QStringLiteral(".base.xlsx");
    makeForm(QStringLiteral("body"), base);
    QMap<QString, QByteArray> p = xlsxcheck::readParts(base);
    QByteArray &ct = p[QStringLiteral("[Content_Types].xml")];
    QByteArray adds =
        "<Default Extension=\"png\" ContentType=\"image/png\"/>"
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>"
        "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
        "<Override PartName=\"/xl/comments1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>"
        "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>";
    // In a macro book the extension bin stands for the macro project, so the printer settings,
    // also a .bin part, need an entry under their own part name. An Override for a part goes
    // before the Default for its extension.
    if (macros) // as the spreadsheet program writes it: .bin defaults to the macro type
        adds.replace("<Default Extension=\"bin\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>",
                     "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-office.vbaProject\"/>"
                     "<Override PartName=\"/xl/printerSettings/printerSettings1.bin\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>");
    ct.replace("</Types>", adds + "</Types>");
    // Replaces the workbook's main content type, which is how a test turns the same parts into a
    // template or a macro book. The file's extension alone does not change what the package says
    // it is.
    if (!workbookType.isEmpty())
        ct.replace("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", workbookType.toUtf8());
    p.insert(QStringLiteral("xl/media/image1.png"), QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    p.insert(QStringLiteral("xl/printerSettings/printerSettings1.bin"), QByteArray(64, '\x07'));
    p.insert(QStringLiteral("xl/drawings/drawing1.xml"), QByteArray(Xml) +
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<xdr:oneCellAnchor><xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"
        "<xdr:ext cx=\"952500\" cy=\"952500\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"1\" name=\"Image 1\"/><xdr:cNvPicPr/></xdr:nvPicPr>"
        "<xdr:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
        "<xdr:spPr><a:prstGeom prst=\"rect\"/></xdr:spPr></xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>");
    p.insert(QStringLiteral("xl/drawings/_rels/drawing1.xml.rels"), QByteArray(Xml) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"../media/image1.png\"/>"
        "</Relationships>");
    p.insert(QStringLiteral("xl/comments1.xml"), QByteArray(Xml) +
        "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><authors><author>作成者</author></authors>"
        "<commentList><comment ref=\"A3\" authorId=\"0\"><text><t>注記</t></text></comment></commentList></comments>");
    // The rows and columns in this part count from 0, so row 2 and column 0 mean A3, the cell that
    // the comment in comments1.xml names.
    p.insert(QStringLiteral("xl/drawings/vmlDrawing1.vml"),
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"1\"/></o:shapelayout>"
        "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t202\"><x:ClientData ObjectType=\"Note\"><x:Row>2</x:Row><x:Column>0</x:Column></x:ClientData></v:shape></xml>");
    p.insert(QStringLiteral("xl/calcChain.xml"), QByteArray(Xml) +
        "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"C3\" i=\"1\"/></calcChain>");
    // The ids tie the parts to the sheet's elements added below: rId1 to drawing, rId3 to
    // legacyDrawing and rId4 to pageSetup. No element names the comments (rId2); they are found by
    // the type of their relationship.
    p.insert(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"), QByteArray(Xml) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" Target=\"../drawings/drawing1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" Target=\"../comments1.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>"
        "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings\" Target=\"../printerSettings/printerSettings1.bin\"/>"
        "</Relationships>");
    QByteArray &sheet = p[QStringLiteral("xl/worksheets/sheet1.xml")];
    const QByteArray pageSetup = "<pageSetup orientation=\"landscape\" r:id=\"rId4\"/>";
    // A sheet may have one pageSetup element at most, so an existing one is replaced from its
    // start through its closing "/>", and only a sheet without one gets a new one at the end.
    if (sheet.contains("<pageSetup"))
        sheet.replace(sheet.indexOf("<pageSetup"), sheet.indexOf("/>", sheet.indexOf("<pageSetup")) + 2 - sheet.indexOf("<pageSetup"), pageSetup);
    else
        sheet.replace("</worksheet>", pageSetup + "</worksheet>");
    // Added after pageSetup because the format fixes the order of a worksheet's children, and
    // drawing and legacyDrawing come later than pageSetup, in this order.
    sheet.replace("</worksheet>", "<drawing r:id=\"rId1\"/><legacyDrawing r:id=\"rId3\"/></worksheet>");
    // The r:id attributes used above need their prefix declared on the root element. Without the
    // declaration a parser that handles namespaces rejects the whole sheet.
    if (!sheet.contains("xmlns:r="))
        sheet.replace("<worksheet ", "<worksheet xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ");
    QByteArray &wbRels = p[QStringLiteral("xl/_rels/workbook.xml.rels")];
    QByteArray relAdds = "<Relationship Id=\"rId90\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" Target=\"calcChain.xml\"/>";
    if (macros) {
        relAdds += "<Relationship Id=\"rId91\" Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\" Target=\"vbaProject.bin\"/>";
        p.insert(QStringLiteral("xl/vbaProject.bin"), QByteArray("macro stub"));
    }
    wbRels.replace("</Relationships>", relAdds + "</Relationships>");
    EXPECT_TRUE(xlsxcheck::writeZip(file, p));
    return file;
}

TEST_F(WorkbookTest, SheetCopyRenameDeleteWithPrintAreaAndImage)
{
    const QString form = richForm(path(QStringLiteral("rich.xlsx")), false);
    // The hand-made form is checked before it is used, so that a problem found in the saved copies
    // can be put down to the copying and not to the form.
    EXPECT_TRUE(xlsxcheck::problems(form).isEmpty()) << xlsxcheck::problems(form).join(QLatin1Char(';')).toStdString();
    wb::Workbook book = wb::Workbook::open(form);
    wb::Sheet &tpl = book.activeSheet();
    tpl.setText(1, 1, QStringLiteral("変更済みの見出し")); // the copy takes the sheet as it stands
    // The last argument puts the copy after the given sheet when true and before it when false:
    // this copy gets index 1, and the second one below gets index 0. The copy becomes the active
    // sheet.
    wb::Sheet &c1 = book.copySheet(tpl, tpl, true);
    EXPECT_EQ(c1.name(), QStringLiteral("form (2)"));
    EXPECT_EQ(c1.index(), 1);
    EXPECT_EQ(&book.activeSheet(), &c1);
    book.renameSheet(c1, QStringLiteral("public.社員"));
    c1.setText(4, 1, QStringLiteral("コピー先"));
    wb::Sheet &c2 = book.copySheet(tpl, tpl, false);
    book.renameSheet(c2, QStringLiteral("public.部署"));
    EXPECT_EQ(c2.index(), 0);
    // The name differs from the other copy's in case alone and is refused, as for a new sheet.
    EXPECT_THROW(book.renameSheet(c2, QStringLiteral("PUBLIC.社員")), wb::Error);
    // The template goes only after both copies were made from it. The reference tpl must not be
    // used after this call, since its sheet no longer exists.
    book.deleteSheet(tpl);
    EXPECT_EQ(book.sheetCount(), 3);
    saveChecked(book, path(QStringLiteral("copies.xlsx")));

    const QJsonObject j = dump(path(QStringLiteral("copies.xlsx")));
    QStringList names;
    for (const QJsonValue &v : j.value(QStringLiteral("sheets")).toArray())
        names << v.toObject().value(QStringLiteral("name")).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("public.部署"), QStringLiteral("public.社員"), QStringLiteral("other")}));
    EXPECT_EQ(j.value(QStringLiteral("active")).toInt(), 0);
    const QJsonObject s0 = sheetOf(j, 0), s1 = sheetOf(j, 1);
    EXPECT_EQ(s0.value(QStringLiteral("printArea")).toString(), QStringLiteral("$A$1:$E$44"));
    EXPECT_EQ(s1.value(QStringLiteral("printArea")).toString(), QStringLiteral("$A$1:$E$44"));
    EXPECT_EQ(s1.value(QStringLiteral("printTitleRows")).toString(), QStringLiteral("3:3"));
    // the names as written: one set per copy, naming its own sheet; the deleted form's are gone
    const QJsonArray written = j.value(QStringLiteral("definedNames")).toArray();
    // The second element is the position of the sheet that the name belongs to. The copy public.社員
    // stood at position 2 until the template before it was deleted and then moved to 1, so the
    // positions have to be worked out anew. The sheet names are in quotes within the references.
    const QJsonArray expectNames{
        QJsonArray{QStringLiteral("_xlnm.Print_Area"), QStringLiteral("0"), QStringLiteral("'public.部署'!$A$1:$E$44")},
        QJsonArray{QStringLiteral("_xlnm.Print_Area"), QStringLiteral("1"), QStringLiteral("'public.社員'!$A$1:$E$44")},
        QJsonArray{QStringLiteral("_xlnm.Print_Titles"), QStringLiteral("0"), QStringLiteral("'public.部署'!3:3")},
        QJsonArray{QStringLiteral("_xlnm.Print_Titles"), QStringLiteral("1"), QStringLiteral("'public.社員'!3:3")},
    };
    EXPECT_EQ(written, expectNames);
    EXPECT_EQ(cellOf(s1, QStringLiteral("A1")).value(QStringLiteral("v")).toString(), QStringLiteral("変更済みの見出し"));
    EXPECT_EQ(cellOf(s1, QStringLiteral("A4")).value(QStringLiteral("v")).toString(), QStringLiteral("コピー先"));
    // A4 was written in the first copy before the second was made. It is empty here because the
    // second copy was taken from the template, and copies do not share cells.
    EXPECT_TRUE(cellOf(s0, QStringLiteral("A4")).value(QStringLiteral("v")).toString().isEmpty());
    EXPECT_EQ(s1.value(QStringLiteral("merges")).toArray().size(), 21);

    // each copy owns its drawing, comments and printer settings; the image is shared
    const auto parts = xlsxcheck::readParts(path(QStringLiteral("copies.xlsx")));
    // The parts are counted by the start of their names. The prefix xl/drawings/drawing leaves out
    // both the VML drawings and the relationship parts in xl/drawings/_rels/, so each kind is
    // counted once.
    int drawings = 0, comments = 0, printers = 0, images = 0, vml = 0;
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        drawings += it.key().startsWith(QLatin1String("xl/drawings/drawing"));
        vml += it.key().startsWith(QLatin1String("xl/drawings/vmlDrawing"));
        comments += it.key().startsWith(QLatin1String("xl/comments"));
        printers += it.key().startsWith(QLatin1String("xl/printerSettings/"));
        images += it.key().startsWith(QLatin1String("xl/media/"));
    }
    // Two and not three: the deleted template's own parts must be gone from the package too, not
    // just its entry in the list of sheets.
    EXPECT_EQ(drawings, 2);
    EXPECT_EQ(vml, 2);
    EXPECT_EQ(comments, 2);
    EXPECT_EQ(printers, 2);
    EXPECT_EQ(images, 1);
    EXPECT_FALSE(parts.contains(QStringLiteral("xl/calcChain.xml")));
    EXPECT_FALSE(parts.value(QStringLiteral("[Content_Types].xml")).contains("calcChain"));
    EXPECT_TRUE(parts.value(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad=\"1\""));
}

// The template's shared strings stay as they are, rich text and phonetic guides included;
// new texts are added once each.
TEST_F(WorkbookTest, TemplateStringsKeepRichTextAndPhonetics)
{
    const QString base = makeForm(QStringLiteral("styled"), path(QStringLiteral("rich-base.xlsx")));
    QMap<QString, QByteArray> p = xlsxcheck::readParts(base);
    // The cell's text is both runs joined, with the blank at the end of the first one kept because
    // of xml:space and the &amp; decoded.
    const QByteArray rich = "<r><rPr><b/><sz val=\"11\"/></rPr><t xml:space=\"preserve\">太字 </t></r><r><t>普通&amp;</t></r>";
    // The rPh element holds the reading of the word and is not part of the cell's text, so the
    // cell reads 社員 without シャイン.
    const QByteArray phonetic = "<t>社員</t><rPh sb=\"0\" eb=\"2\"><t>シャイン</t></rPh><phoneticPr fontId=\"1\"/>";
    p.insert(QStringLiteral("xl/sharedStrings.xml"), QByteArray(Xml) +
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" uniqueCount=\"2\"><si>"
        + rich + "</si><si>" + phonetic + "</si></sst>");
    p[QStringLiteral("[Content_Types].xml")].replace("</Types>",
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>");
    p[QStringLiteral("xl/_rels/workbook.xml.rels")].replace("</Relationships>",
        "<Relationship Id=\"rId99\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/></Relationships>");
    // Cells of type s hold a position in the shared strings, counted from 0: A20 shows the rich
    // entry and B20 the phonetic one. New texts may therefore be added at the end only, or these
    // cells would change their text.
    p[QStringLiteral("xl/worksheets/sheet1.xml")].replace("</sheetData>",
        "<row r=\"20\"><c r=\"A20\" t=\"s\"><v>0</v></c><c r=\"B20\" t=\"s\"><v>1</v></c></row></sheetData>");
    ASSERT_TRUE(xlsxcheck::writeZip(path(QStringLiteral("rich.xlsx")), p));

    wb::Workbook book = wb::Workbook::open(path(QStringLiteral("rich.xlsx")));
    wb::Sheet &s = book.activeSheet();
    EXPECT_EQ(s.text(20, 1), QStringLiteral("太字 普通&"));
    EXPECT_EQ(s.text(20, 2), QStringLiteral("社員"));
    s.setText(21, 1, QStringLiteral("社員")); // same text as a plain entry: a new plain entry
    s.setText(21, 2, QStringLiteral("新しい"));
    s.setText(21, 3, QStringLiteral("新しい"));
    saveChecked(book, path(QStringLiteral("rich-out.xlsx")));
    const QByteArray out = xlsxcheck::readParts(path(QStringLiteral("rich-out.xlsx"))).value(QStringLiteral("xl/sharedStrings.xml"));
    // The entry has to come back byte for byte. Rebuilding it from the plain text would lose the
    // bold run, and the cell's text alone would not show that.
    EXPECT_TRUE(out.contains(rich)) << out.toStdString();
    EXPECT_TRUE(out.contains(phonetic)) << out.toStdString();
    EXPECT_EQ(out.count("新しい"), 1);
    const QJsonObject sh = sheetOf(dump(path(QStringLiteral("rich-out.xlsx"))), 0);
    EXPECT_EQ(cellOf(sh, QStringLiteral("A20")).value(QStringLiteral("v")).toString(), QStringLiteral("太字 普通&"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("B20")).value(QStringLiteral("v")).toString(), QStringLiteral("社員"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("A21")).value(QStringLiteral("v")).toString(), QStringLiteral("社員"));
    EXPECT_EQ(cellOf(sh, QStringLiteral("C21")).value(QStringLiteral("v")).toString(), QStringLiteral("新しい"));
}

TEST_F(WorkbookTest, SheetWithTableIsNotCopied)
{
    const QString base = makeForm(QStringLiteral("styled"), path(QStringLiteral("t.xlsx")));
    QMap<QString, QByteArray> p = xlsxcheck::readParts(base);
    p.insert(QStringLiteral("xl/worksheets/_rels/sheet1.xml.rels"), QByteArray(Xml) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" Target=\"../tables/table1.xml\"/>"
        "</Relationships>");
    // The table part is only a stub. The relationship of type table is enough for the sheet to be
    // refused, and the test does not depend on what the table holds.
    p.insert(QStringLiteral("xl/tables/table1.xml"), QByteArray(Xml) + "<table/>");
    xlsxcheck::writeZip(path(QStringLiteral("table.xlsx")), p);
    wb::Workbook book = wb::Workbook::open(path(QStringLiteral("table.xlsx")));
    // Table names and ids must be unique within a book, so a plain copy of the sheet would repeat
    // them. The count of 1 afterwards shows that the copy is refused before a sheet is added.
    EXPECT_THROW(book.copySheet(book.sheet(0), book.sheet(0), true), wb::Error);
    EXPECT_EQ(book.sheetCount(), 1);
}

TEST_F(WorkbookTest, MacroBookAndTemplateSavedAsWorkbook)
{
    struct Case { const char *name; bool macros; const char *type; const char *saveAs; bool keepsMacros; };
    // The extension of the name saved to decides the type of the result, not the type of the book
    // that was opened. Macros are kept for .xlsm and dropped for .xlsx, and a template becomes an
    // ordinary workbook. The upper-case XLSM shows that case does not matter.
    const Case cases[] = {
        {"m.xlsm", true, "application/vnd.ms-excel.sheet.macroEnabled.main+xml", "m-out.xlsx", false},
        {"m2.xlsm", true, "application/vnd.ms-excel.sheet.macroEnabled.main+xml", "m2-out.xlsm", true},
        {"t.xltx", false, "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml", "t-out.xlsx", false},
        {"t.xltm", true, "application/vnd.ms-excel.template.macroEnabled.main+xml", "tm-out.XLSM", true},
    };
    for (const Case &c : cases) {
        const QString in = richForm(path(QString::fromLatin1(c.name)), c.macros, QString::fromLatin1(c.type));
        wb::Workbook book = wb::Workbook::open(in);
        book.activeSheet().setText(2, 2, QStringLiteral("x"));
        const QString out = path(QString::fromLatin1(c.saveAs));
        saveChecked(book, out);
        const auto parts = xlsxcheck::readParts(out);
        EXPECT_EQ(parts.contains(QStringLiteral("xl/vbaProject.bin")), c.keepsMacros) << c.name;
        const QByteArray ct = parts.value(QStringLiteral("[Content_Types].xml"));
        EXPECT_EQ(ct.contains("macroEnabled.main+xml"), QString::fromLatin1(c.saveAs).endsWith(QLatin1String("xlsm"), Qt::CaseInsensitive)) << c.name;
        EXPECT_FALSE(ct.contains("template")) << c.name;
        // Dropping the macros has to remove their content type as well as the part, including the
        // default that the macro form sets for every .bin part.
        EXPECT_EQ(ct.contains("vbaProject"), c.keepsMacros) << c.name;
        // The printer settings are a .bin part too and have to stay when the macro project goes,
        // so parts cannot be dropped by their extension.
        EXPECT_TRUE(parts.contains(QStringLiteral("xl/printerSettings/printerSettings1.bin"))) << c.name;
        dump(out); // openpyxl reads it
    }
    wb::Workbook book = wb::Workbook::blank();
    // These extensions are refused, the template one included: .xltx can be opened but not
    // written. The error comes before the target is touched, so no file is left behind.
    for (const char *bad : {"x.xls", "x.csv", "x", "x.xltx"})
        EXPECT_THROW(book.save(path(QString::fromLatin1(bad))), wb::Error) << bad;
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.xls"))));
}

TEST_F(WorkbookTest, UnreadableFilesAreRefusedWithTheirName)
{
    const QByteArray cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    QByteArray encrypted = cfb + QByteArray(512, '\0');
    // Puts a zero byte after each letter, which gives the name in UTF-16LE. This name is the one
    // thing that tells the encrypted case from the old-format one, since both start with the same
    // eight bytes.
    for (char ch : QByteArray("EncryptedPackage"))
        encrypted += ch, encrypted += '\0';
    const QString valid = makeForm(QStringLiteral("styled"), path(QStringLiteral("valid.xlsx")));
    const QMap<QString, QByteArray> good = xlsxcheck::readParts(valid);
    // Writes a package that differs from a good one by a single change and returns its name, so
    // that it can be called right inside the table below. Each call changes its own copy of the
    // parts.
    auto variant = [&](const QString &name, auto change) {
        QMap<QString, QByteArray> p = good;
        change(p);
        xlsxcheck::writeZip(path(name), p);
        return name;
    };
    struct Case { QString file; QByteArray bytes; const char *expect; };
    const Case cases[] = {
        {QStringLiteral("old.xlsx"), cfb + QByteArray(512, '\0'), "旧形式"},
        {QStringLiteral("secret.xlsx"), encrypted, "暗号化"},
        {QStringLiteral("text.xlsx"), QByteArray("id,name\n1,a\n"), "ZIP"},
        {QStringLiteral("empty.xlsx"), QByteArray(), "ZIP"},
        {variant(QStringLiteral("nowb.xlsx"), [](auto &p) { p.remove(QStringLiteral("xl/workbook.xml")); }), {}, "xl/workbook.xml"},
        {variant(QStringLiteral("noct.xlsx"), [](auto &p) { p.remove(QStringLiteral("[Content_Types].xml")); }), {}, "[Content_Types].xml"},
        {variant(QStringLiteral("badxml.xlsx"), [](auto &p) { p[QStringLiteral("xl/workbook.xml")].chop(5); }), {}, "xl/workbook.xml"},
        {variant(QStringLiteral("nosheet.xlsx"), [](auto &p) { p.remove(QStringLiteral("xl/worksheets/sheet1.xml")); }), {}, "xl/worksheets/sheet1.xml"},
        {variant(QStringLiteral("strict.xlsx"), [](auto &p) {
             p[QStringLiteral("_rels/.rels")].replace("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                                                     "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument");
         }), {}, "Strict"},
    };
    for (const Case &c : cases) {
        // Null bytes mean that variant has already written the file. The empty file also has null
        // bytes in the table, so it is picked out by name; otherwise it would not exist and a
        // different error would be tested.
        if (!c.bytes.isNull() || c.file == QLatin1String("empty.xlsx")) {
            QFile f(path(c.file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        try {
            wb::Workbook::open(path(c.file));
            ADD_FAILURE() << "opened " << c.file.toStdString();
        } catch (const wb::Error &e) {
            // Two things are required of every message: the name of the file and a word that tells
            // the reason, either the kind of file or the part that is missing or broken.
            EXPECT_TRUE(e.message().contains(c.file)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expect))) << e.message().toStdString();
        }
    }
    // a malformed sheet is reported when the sheet is first used, naming the part
    variant(QStringLiteral("badsheet.xlsx"), [](auto &p) { p[QStringLiteral("xl/worksheets/sheet1.xml")].replace("</row>", "</rows>"); });
    // Opening succeeds although a sheet is malformed, because a sheet's cells are parsed when they
    // are first used. A caller therefore has to expect wb::Error from calls on a sheet as well as
    // from open.
    wb::Workbook book = wb::Workbook::open(path(QStringLiteral("badsheet.xlsx")));
    try {
        book.sheet(0).setText(1, 1, QStringLiteral("x"));
        ADD_FAILURE() << "malformed sheet accepted";
    } catch (const wb::Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("xl/worksheets/sheet1.xml"))) << e.message().toStdString();
    }
}

// Books that inflate past what a workbook holds are refused from the sizes in the package's
// directory, before a part is inflated, naming the file and the part: one part past its bound,
// or parts that pass the bound together (the part at which they did is named). A book that
// inflates to a part within the bound opens. Before, every part was inflated whole, whatever
// size, and a part past the memory left a bare "std::bad_alloc".
TEST_F(WorkbookTest, ABookThatInflatesPastItsBoundsIsRefusedNamingThePart)
{
    const QString shown = QDir::toNativeSeparators(path(QStringLiteral("book.xlsx")));
    // An empty said means that the book must open. For the three parts of 400 MiB only the start
    // of the message is compared: two of them, 800 MiB, still pass and the third takes the sum to
    // 1200 MiB, so c.bin is the part to be named.
    const struct {
        const char *what;
        QStringList parts;
        qint64 inflated;
        QString said; // "" : opens
    } cases[] = {
        {"one part past its bound", {QStringLiteral("xl/media/a.bin")}, wb::MaxPartBytes + (1 << 20),
         QStringLiteral("%1 の部品 xl/media/a.bin は展開すると %2 バイトになり、ブックの部品として読める大きさ (%3 バイト) を超えるため開けません。")
             .arg(shown)
             .arg(wb::MaxPartBytes + (1 << 20))
             .arg(wb::MaxPartBytes)},
        {"three parts past the bound of all together",
         {QStringLiteral("xl/media/a.bin"), QStringLiteral("xl/media/b.bin"), QStringLiteral("xl/media/c.bin")}, qint64(400) << 20,
         QStringLiteral("%1 の部品を展開すると部品 xl/media/c.bin までで ").arg(shown)},
        {"a part of 8 MiB", {QStringLiteral("xl/media/a.bin")}, qint64(8) << 20, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = makeInflatingBook(path(QStringLiteral("book.xlsx")), c.parts, c.inflated);
        // Taken after the book was made, and the peak is reset next, so that the memory used for
        // writing the package does not count towards reading it.
        const qint64 before = currentMemory();
        resetPeakMemory();
        try {
            wb::Workbook book = wb::Workbook::open(file);
            EXPECT_TRUE(c.said.isEmpty()) << "opened";
            EXPECT_EQ(book.sheetCount(), 1);
        } catch (const wb::Error &e) {
            // Every text starts with the empty text, so startsWith alone would accept an error for
            // the book that should open. The second condition turns that case into a failure.
            EXPECT_TRUE(e.message().startsWith(c.said) && !c.said.isEmpty()) << e.message().toStdString();
        }
        // The refused books state hundreds of MiB, so a growth bounded from 64 MiB shows that
        // their parts were not inflated before the refusal.
        EXPECT_LT(peakMemory() - before, memoryGrowthBound(qint64(64) << 20));
    }
}

TEST_F(WorkbookTest, FailedSaveKeepsTheOldFile)
{
    const QString target = path(QStringLiteral("keep.xlsx"));
    {
        wb::Workbook small = wb::Workbook::blank();
        small.activeSheet().setText(1, 1, QStringLiteral("old"));
        saveChecked(small, target);
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    wb::Workbook big = wb::Workbook::blank();
    // The fixed seed gives the same texts on each run, and random digits hardly compress: 3000
    // rows of 16 random bytes are about 48 kB, well past the 16 KiB limit set below. Repeated
    // texts could shrink below it, and the save would succeed.
    QRandomGenerator rng(7);
    for (int r = 1; r <= 3000; ++r)
        big.activeSheet().setText(r, 1, QString::number(rng.generate64(), 36) + QString::number(rng.generate64(), 36));
    // a disk that fills up: the process may not write files beyond 16 KiB
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // A write past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, which is what the save has to handle.
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again after the save.
    lim.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &lim);
    EXPECT_THROW(big.save(target), wb::Error);
    // Restored right after the save, since the limit holds for the whole process and would make
    // later writes in this and other tests fail.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    // The old file must be the only one left: whatever the failed save had written so far may not
    // stay beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.xlsx")});

    // a missing folder is made; the target is replaced only by the complete file
    big.save(dir.filePath(QStringLiteral("new/folder/keep.xlsx")));
    EXPECT_TRUE(xlsxcheck::problems(dir.filePath(QStringLiteral("new/folder/keep.xlsx"))).isEmpty());
    // The same book saves to the same target once the limit is gone, so the failed attempt did not
    // damage the book in memory. The 3000 rows read back show that the old content was replaced.
    saveChecked(big, target);
    EXPECT_EQ(wb::Workbook::open(target).activeSheet().lastRow(), 3000);
}

TEST_F(WorkbookTest, OpenpyxlBookRoundTripKeepsWhatIsNotTouched)
{
    const QString form = makeForm(QStringLiteral("body"), path(QStringLiteral("rt.xlsx")));
    const QJsonObject before = dump(form);
    {
        wb::Workbook book = wb::Workbook::open(form);
        // nothing changed: everything the reader sees stays
        saveChecked(book, path(QStringLiteral("rt-same.xlsx")));
    }
    QJsonObject after = dump(path(QStringLiteral("rt-same.xlsx")));
    // Compares everything the reader reports, not chosen cells, so anything that an open and save
    // without changes loses or alters shows up here.
    EXPECT_EQ(after, before);
    // Continues from the file the layer wrote, not from the form, so the second round also shows
    // that the layer can read its own output and change it.
    wb::Workbook book = wb::Workbook::open(path(QStringLiteral("rt-same.xlsx")));
    wb::Sheet &other = book.sheetByName(QStringLiteral("other"));
    EXPECT_EQ(other.text(1, 1), QStringLiteral("他のシート"));
    EXPECT_EQ(book.sheet(0).text(5, 5), QStringLiteral("=A5&B5"));
    other.setText(2, 1, QStringLiteral("追加"));
    other.activate();
    saveChecked(book, path(QStringLiteral("rt-2.xlsx")));
    after = dump(path(QStringLiteral("rt-2.xlsx")));
    EXPECT_EQ(after.value(QStringLiteral("active")).toInt(), 1);
    // Only the second sheet was written to, so the first one's cells must equal those of the
    // original form after two saves. Its selected flag does change, because the other sheet was
    // made active.
    EXPECT_EQ(sheetOf(after, 0).value(QStringLiteral("cells")), sheetOf(before, 0).value(QStringLiteral("cells")));
    EXPECT_EQ(cellOf(sheetOf(after, 1), QStringLiteral("A2")).value(QStringLiteral("v")).toString(), QStringLiteral("追加"));
    EXPECT_FALSE(sheetOf(after, 0).value(QStringLiteral("selected")).toBool());
}

} // namespace

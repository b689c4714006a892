// Sheets filled row after row are written out ahead of the save, and texts past the shared
// strings' limit stay with their cells. Each book here is built twice, once with the layer's
// own limits (nothing written out early for books this small) and once with limits so low
// that rows go out every few hundred cells and most texts are inline; both files must read
// back the same, through openpyxl and through this layer's reader.
#include "workbook_fixture.h"

#include "platform/workbook_p.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace wbtest;

namespace {

// Lowered limits for the life of one object.
struct LowLimits {
    wb::StreamLimits saved = wb::streamLimits();
    LowLimits(size_t spillCells, size_t sharedStrings)
    {
        wb::streamLimits().spillCells = spillCells;
        wb::streamLimits().sharedStrings = sharedStrings;
    }
    ~LowLimits() { wb::streamLimits() = saved; }
};

constexpr int Columns = 8;

// Row i of the fill: numbers, typed-entry texts of every kind, repeated and unique texts.
QStringList rowTexts(int i)
{
    return {
        QString::number(i),
        QStringLiteral("'%1").arg(i % 7),                 // quote prefix: text "n"
        QStringLiteral("社員%1").arg(i % 30),              // repeated
        QStringLiteral("unique %1").arg(i),               // one of a kind
        i % 5 == 0 ? QStringLiteral(" edge %1 ").arg(i) : QStringLiteral("line\n%1").arg(i),
        i % 3 == 0 ? QString() : QString::number(i * 0.25, 'f', 2),
        QStringLiteral("=A%1+1").arg(i),                  // never a formula
        QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), // column 8 is text format: "007" stays
    };
}

void fillRows(wb::Sheet &s, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        s.setRowTexts(i, 1, rowTexts(i));
        if (i % 100 == 0)
            s.setValue(i, Columns + 1, QVariant(qlonglong(9007199254740993LL) + i)); // beyond a double
    }
}

// Every cell of rows 1..rows as this layer's reader sees it, after a reopen.
QStringList cellsOf(const QString &file, int rows)
{
    wb::Workbook book = wb::Workbook::open(file);
    wb::Sheet &s = book.activeSheet();
    QStringList out;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= Columns + 1; ++c)
            out << QStringLiteral("%1|%2|%3").arg(s.text(r, c)).arg(int(s.cell(r, c).kind)).arg(int(s.hasQuotePrefix(r, c)));
    return out;
}

QByteArray sheetXml(const QString &file)
{
    return xlsxcheck::readParts(file).value(QStringLiteral("xl/worksheets/sheet1.xml"));
}

class WorkbookStreamTest : public WorkbookTest {
protected:
    // Builds the book twice (plain and with low limits), saving `files` as it goes; the two
    // series of files must read back the same.
    void compareBuilds(const std::function<void(wb::Workbook &, const std::function<void(const QString &)> &)> &build,
                       int rows)
    {
        QStringList plain, low;
        {
            wb::Workbook book = wb::Workbook::blank();
            build(book, [&](const QString &name) {
                saveChecked(book, path(QStringLiteral("plain-") + name));
                plain << name;
            });
        }
        {
            LowLimits limits(300, 40);
            wb::Workbook book = wb::Workbook::blank();
            build(book, [&](const QString &name) {
                saveChecked(book, path(QStringLiteral("low-") + name));
                low << name;
            });
        }
        ASSERT_EQ(plain, low);
        for (const QString &name : plain) {
            const QString a = path(QStringLiteral("plain-") + name), b = path(QStringLiteral("low-") + name);
            EXPECT_EQ(dump(a), dump(b)) << name.toStdString();
            EXPECT_EQ(cellsOf(a, rows), cellsOf(b, rows)) << name.toStdString();
        }
    }
};

} // namespace

// Row after row: only the newest rows stay in the store, the file holds every cell, and a book
// saved, filled further and saved again is whole both times.
TEST_F(WorkbookStreamTest, RowsFilledInOrderAreWrittenOutAndReadBackWhole)
{
    compareBuilds([](wb::Workbook &book, const std::function<void(const QString &)> &save) {
        wb::Sheet &s = book.activeSheet();
        s.setColumnTextFormat(Columns);
        s.setColumnWidth(2, 12);
        fillRows(s, 1, 1000);
        save(QStringLiteral("first.xlsx"));
        fillRows(s, 1001, 1500);
        EXPECT_EQ(s.lastRow(), 1500);
        EXPECT_EQ(s.lastColumn(), Columns + 1);
        s.selectA1();
        save(QStringLiteral("second.xlsx"));
    }, 1500);

    // with the low limits the rows went out and most texts are inline strings
    const QByteArray xml = sheetXml(path(QStringLiteral("low-second.xlsx")));
    EXPECT_TRUE(xml.contains("t=\"inlineStr\""));
    EXPECT_TRUE(xml.contains("<dimension ref=\"A1:I1500\"/>"));
    EXPECT_FALSE(sheetXml(path(QStringLiteral("plain-second.xlsx"))).contains("inlineStr"));
    {
        LowLimits limits(300, 40);
        wb::Workbook book = wb::Workbook::blank();
        wb::Sheet &s = book.activeSheet();
        size_t most = 0;
        for (int i = 1; i <= 2000; ++i) {
            s.setRowTexts(i, 1, rowTexts(i));
            most = std::max(most, s.data().rows.size());
        }
        EXPECT_TRUE(s.data().spill);
        EXPECT_LE(most, 300u / Columns + 2);
        EXPECT_LE(book.data().sstText.size(), 40u);
    }
    // what the text of a cell says travels: edge blanks, line breaks, quote prefix, "007"
    wb::Workbook back = wb::Workbook::open(path(QStringLiteral("low-second.xlsx")));
    wb::Sheet &t = back.activeSheet();
    EXPECT_EQ(t.text(1495, 5), QStringLiteral(" edge 1495 "));
    EXPECT_EQ(t.text(1496, 5), QStringLiteral("line\n1496"));
    EXPECT_EQ(t.text(1200, 4), QStringLiteral("unique 1200"));
    EXPECT_EQ(t.text(1200, 9), QStringLiteral("9007199254742193"));
    EXPECT_EQ(t.text(7, 8), QStringLiteral("007"));
    EXPECT_EQ(t.text(7, 7), QStringLiteral("=A7+1"));
    EXPECT_EQ(t.cell(7, 7).kind, wb::CellValue::Text);
    EXPECT_TRUE(t.hasQuotePrefix(1400, 2));
    EXPECT_EQ(t.cell(1400, 1).kind, wb::CellValue::Number);
}

// Any call that reaches a row already written out brings the rows back; the result is the
// same as with every row in memory.
TEST_F(WorkbookStreamTest, ReachingAWrittenOutRowBringsTheRowsBack)
{
    struct Case {
        const char *name;
        std::function<void(wb::Sheet &)> reach;
    };
    const Case cases[] = {
        {"read", [](wb::Sheet &s) { EXPECT_EQ(s.text(3, 4), QStringLiteral("unique 3")); }},
        {"write", [](wb::Sheet &s) { s.setText(2, 4, QStringLiteral("changed")); }},
        {"number", [](wb::Sheet &s) { s.setNumber(10, 3, 2.5); }},
        {"rectangle", [](wb::Sheet &s) { s.setValues(5, 2, {{QVariant(1), QStringLiteral("a")}, {QVariant(), QStringLiteral("b")}}); }},
        {"column format", [](wb::Sheet &s) { s.setColumnTextFormat(1); }},
        {"row format", [](wb::Sheet &s) { s.setRowTextFormat(4); }},
        {"block copy", [](wb::Sheet &s) { s.copyBlock(1, 1, 3, Columns, 801, 1); }},
        {"text format asked", [](wb::Sheet &s) { EXPECT_FALSE(s.isTextFormat(2, 1)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        compareBuilds([&c](wb::Workbook &book, const std::function<void(const QString &)> &save) {
            wb::Sheet &s = book.activeSheet();
            fillRows(s, 1, 700);
            c.reach(s);
            fillRows(s, 701, 760); // and filling goes on
            save(QStringLiteral("reach.xlsx"));
        }, 801 + 2);
    }
    LowLimits limits(300, 40);
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &s = book.activeSheet();
    fillRows(s, 1, 700);
    ASSERT_TRUE(s.data().spill);
    EXPECT_EQ(s.text(1, 1), QStringLiteral("1"));
    EXPECT_FALSE(s.data().spill);
    EXPECT_TRUE(s.data().keepRows);
    EXPECT_EQ(s.data().rows.size(), 700u);
}

// A form: its rows (formulas, merges, heights) go out with the copies of its block, and the
// block copies that follow read them back.
TEST_F(WorkbookStreamTest, FormRepeatedPastTheLimitKeepsItsFormulasAndFormats)
{
    const QString form = makeForm(QStringLiteral("body"), path(QStringLiteral("body.xlsx")));
    auto build = [&form](const QString &out) {
        wb::Workbook book = wb::Workbook::open(form);
        wb::Sheet &s = book.activeSheet();
        for (int k = 1; k < 30; ++k)
            s.copyBlock(5, 1, 44, 255, 5 + k * 40, 1);
        QList<QVariantList> rect;
        for (int i = 0; i < 600; ++i)
            rect.append({QVariant(i + 1), QStringLiteral("列%1").arg(i + 1)});
        s.setValues(5, 1, rect);
        book.save(out);
    };
    build(path(QStringLiteral("plain.xlsx")));
    {
        LowLimits limits(300, 40);
        build(path(QStringLiteral("low.xlsx")));
    }
    EXPECT_TRUE(xlsxcheck::problems(path(QStringLiteral("low.xlsx"))).isEmpty());
    EXPECT_EQ(dump(path(QStringLiteral("plain.xlsx"))), dump(path(QStringLiteral("low.xlsx"))));
}

// Rows that cannot go out (no temporary folder, a full disk) stay in memory: nothing is lost.
TEST_F(WorkbookStreamTest, RowsStayInMemoryWhenTheyCannotBeWrittenOut)
{
    LowLimits limits(300, 40);
    {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(path(QStringLiteral("no/such/folder"))));
        wb::Workbook book = wb::Workbook::blank();
        wb::Sheet &s = book.activeSheet();
        fillRows(s, 1, 500);
        qputenv("TMPDIR", oldTmp);
        EXPECT_FALSE(s.data().spill);
        EXPECT_EQ(s.data().rows.size(), 500u);
        saveChecked(book, path(QStringLiteral("no-tmp.xlsx")));
        EXPECT_EQ(cellsOf(path(QStringLiteral("no-tmp.xlsx")), 500).at(499 * (Columns + 1) + 3), QStringLiteral("unique 500|2|0"));
    }
    // the disk fills while a batch goes out: the batch is cut off the file again and kept
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &s = book.activeSheet();
    fillRows(s, 1, 200);
    ASSERT_TRUE(s.data().spill);
    const qint64 stored = s.data().spill->stored;
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto *previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = rlim_t(stored + 64);
    setrlimit(RLIMIT_FSIZE, &lim);
    fillRows(s, 201, 600);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(s.data().keepRows);
    EXPECT_EQ(s.data().spill->stored, stored);
    saveChecked(book, path(QStringLiteral("full.xlsx")));
    const QStringList cells = cellsOf(path(QStringLiteral("full.xlsx")), 600);
    for (int r = 1; r <= 600; r += 37)
        EXPECT_EQ(cells.at((r - 1) * (Columns + 1) + 3), QStringLiteral("unique %1|2|0").arg(r)) << r;
    EXPECT_EQ(cells.at(599 * (Columns + 1) + 7), QStringLiteral("600|1|0"));
}

// Reading a book holds no more than its bound besides the parts' bytes: the documents of its
// XML parts (counted from their elements before they are made), its shared strings and the
// cells of a sheet read are each counted before they are held, and the book is refused naming
// the part at which the count passed the bound. Each book here, small as a file, needs more than
// a lowered bound and less than the real one: refused under the first, read under the second,
// and the memory grows by no more than the bound and the parts. Before, a 53 MB book took
// 3.3 GB (a styles part of small elements made a document of 250 times its bytes; a sheet was
// copied twice before its cells were read).
TEST_F(WorkbookTest, ReadingABookHoldsNoMoreThanItsBoundAndNamesThePartThatWouldPassIt)
{
    const struct {
        const char *what;
        std::function<void(QMap<QString, QByteArray> &)> change;
        const char *part;
    } cases[] = {
        {"a styles part of 40,000 small formats",
         [](QMap<QString, QByteArray> &p) {
             QByteArray &styles = p[QStringLiteral("xl/styles.xml")];
             QByteArray many;
             for (int i = 0; i < 40000; ++i)
                 many += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
             styles.replace("</cellXfs>", many + "</cellXfs>");
         },
         "xl/styles.xml"},
        {"400,000 shared strings of their own",
         [](QMap<QString, QByteArray> &p) { putSharedStrings(p, 400000, [](int i) { return "text " + QByteArray::number(i); }); },
         "xl/sharedStrings.xml"},
        {"a sheet of a million numbers", [](QMap<QString, QByteArray> &p) { putCells(p, 100000); }, "xl/worksheets/sheet1.xml"},
    };
    constexpr qint64 kLowered = qint64(24) << 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = changedBook(path(QStringLiteral("book.xlsx")), c.change);
        qint64 inflated = 0;
        for (const QByteArray &part : xlsxcheck::readParts(file))
            inflated += part.size();
        {
            const wb::StreamLimits saved = wb::streamLimits();
            wb::streamLimits().bookMemory = kLowered;
            const qint64 before = currentMemory();
            resetPeakMemory();
            try {
                wb::Workbook book = wb::Workbook::open(file);
                (void)book.sheet(0).text(1, 1);
                ADD_FAILURE() << "read past the bound";
            } catch (const wb::Error &e) {
                EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.part))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("読み込むには 24 MB を超えるメモリが必要になるため、開けません。")))
                    << e.message().toStdString();
            }
            wb::streamLimits() = saved;
            EXPECT_LT(peakMemory() - before, memoryGrowthBound(kLowered + 2 * inflated + (qint64(16) << 20)));
        }
        wb::Workbook book = wb::Workbook::open(file);
        EXPECT_NO_THROW((void)book.sheet(0).text(1, 1));
    }
}

// A million entries of the shared strings that repeat one text open in time linear in their
// number (bench/xlsx_read.cpp) and share that text: the memory grows by a pointer's worth for
// each, not a text's. Before, 200,000 copies of one text took 23 s, 1,000,000 took 477 s.
TEST_F(WorkbookTest, SharedStringsThatRepeatOneTextShareIt)
{
    const QString file = changedBook(path(QStringLiteral("repeated.xlsx")),
                                     [](QMap<QString, QByteArray> &p) { putSharedStrings(p, 1000000, [](int) { return QByteArray("SQL"); }); });
    const qint64 before = currentMemory();
    resetPeakMemory();
    wb::Workbook book = wb::Workbook::open(file);
    EXPECT_EQ(book.sheet(0).text(1, 1), QStringLiteral("SQL"));
    // The part's 19 MB, 24 bytes for each entry and 32 MB for the reader's buffers (65 MB
    // measured); a text of its own for each entry would add at least 32 bytes each.
    EXPECT_LT(peakMemory() - before, memoryGrowthBound(qint64(19 + 24 + 32) << 20));
}

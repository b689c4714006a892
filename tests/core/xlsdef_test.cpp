// Report items and report definition files: the item table and its lookup, the items offered
// per kind and section, a definition written and read back, the versions accepted and
// refused, the layout checks the writers rely on, the form book chosen for a target, and the
// names that can never be a definition's file.
#include "core/kdrepdata.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdxlsdef.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Column 0 searches the labels and column 1 the key words. A text that is not found gives
// rtObject, so a caller cannot tell a miss from a real match on that item.
TEST(RepDataCatalogue, LookupIsExactAndEmptyTextFindsTheFirstReservedSlot)
{
    struct Case {
        const char *text;
        int column;
        int item;
    };
    // Reserved slots have an empty label and an empty key word, so an empty text matches the first
    // of them, slot 8, in either column instead of counting as a miss.
    const Case cases[] = {
        {"", 0, 8},
        {"", 1, 8},
        {"TABLE", 1, rtTable},
        {"Table", 1, rtObject},      // key words match in their exact case only
        {" TABLE", 1, rtObject},     // no trimming
        {"NOSUCH", 1, rtObject},
        {"INDEX", 1, rtIndex},       // a kind word the editor never offers
        {"テーブル定義", 0, rtTable},
        {"テーブル定義", 1, rtObject}, // a label is no key word
        {"STORAGE", 1, rtTableSpace},
        {"DTYPE", 1, rtDataType},
        {"PK", 1, rtIsPrimaryKey},
        {"CONSTVALUE", 1, rtConstValue},
        {"制約・索引情報", 0, rtConstValue},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RepDataIndex(QString::fromUtf8(c.text), c.column), c.item) << c.text << " " << c.column;
}

TEST(RepDataCatalogue, ReservedSlotsKeepTheOrdinalsOfTheOthers)
{
    int reserved = 0;
    for (int i = 0; i < kRepDataCount; ++i) {
        // A slot has both texts or neither; with just one of them it would be reserved in one
        // column and in use in the other.
        EXPECT_EQ(RepDataLabel(i).isEmpty(), RepDataKeyWord(i).isEmpty()) << i;
        if (RepDataKeyWord(i).isEmpty())
            ++reserved;
        else
            EXPECT_EQ(RepDataIndex(RepDataKeyWord(i), 1), i);
    }
    // An item's number is its position in the table, so dropping a reserved slot would shift the
    // items after it. The count and the named items below catch such a shift.
    EXPECT_EQ(reserved, 24);
    EXPECT_EQ(RepDataKeyWord(rtCross), QStringLiteral("CROSS"));
    EXPECT_EQ(RepDataKeyWord(rtViewName), QStringLiteral("VIEWNAME"));
    EXPECT_EQ(RepDataKeyWord(rtColumnName), QStringLiteral("COLUMNNAME"));
    EXPECT_TRUE(RepDataKeyWord(rtRowMovement).isEmpty());
    // One past the last slot gives an empty text instead of reading beyond the table.
    EXPECT_TRUE(RepDataKeyWord(kRepDataCount).isEmpty());
}

TEST(RepDataCatalogue, OfferedItemsPerKindAndSection)
{
    struct Case {
        int kind;
        TRepSection section;
        QList<int> items;
    };
    // Tables and views share the same body 1 list, but body 2 is offered for tables alone. rtIndex
    // has a key word that the lookup finds, yet nothing is offered for it. The order of the
    // numbers is part of the expectation.
    const Case cases[] = {
        {rtObject, rsHeader, {4, 7}},
        {rtObject, rsBody1, {5, 6, 7, 10, 11}},
        {rtObject, rsBody2, {}},
        {rtTable, rsHeader, {7, 11, 12, 13, 14, 32, 33}},
        {rtTable, rsBody1, {5, 11, 39, 40, 41, 42, 43, 44, 45}},
        {rtTable, rsBody2, {5, 46, 47}},
        {rtView, rsHeader, {7, 11, 32, 33, 35, 36}},
        {rtView, rsBody1, {5, 11, 39, 40, 41, 42, 43, 44, 45}},
        {rtView, rsBody2, {}},
        {rtIndex, rsHeader, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RepDataOffered(c.kind, c.section), c.items) << c.kind << " " << c.section;
    EXPECT_EQ(RepDataKinds(), (QList<int>{0, 1, 2}));
}

// Removes the definition folder around a test, so the name lists and the form book search see just
// the files that test made.
class XlsDefFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeSharedUnit();
        QDir(XlsDefFolder()).removeRecursively();
    }
    void TearDown() override { QDir(XlsDefFolder()).removeRecursively(); }
    static QString Write(const QString &fileName, const QByteArray &body)
    {
        QDir().mkpath(XlsDefFolder());
        QFile f(XlsDefFolder() + fileName);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return f.fileName();
    }
    // Makes an empty file together with its folder. The form book tests need a file to exist, not
    // to have content.
    static void Touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(XlsDefFileTest, WrittenDefinitionReadsBackInItsOrder)
{
    TXlsDef d;
    // Quotes, an ampersand and angle brackets in the book's name must survive being written as an
    // attribute.
    d.XlsFile = QStringLiteral("form \"a\" & <b>.xlsx");
    d.BodyTop = 6;
    d.BodyCount = 20;
    d.OutputType = 1;
    d.Type = QStringLiteral("TABLE");
    // The numbers are row, then column. The rows are deliberately not ascending, so a reader or
    // writer that sorted them would fail the comparison below.
    d.Header = {{"TABLENAME", 2, 3}, {"SCHEMA", 1, 3}};
    d.Body = {{"SEQ", 1, 1}, {"COLUMNNAME", 1, 2}, {"COMMENT", 2, 2}};
    d.Body2 = {{"CONSTNAME", 1, 2}};
    const QString path = XlsDefPath(QStringLiteral("テーブル定義"));
    WriteXlsDefFile(path, d); // the folder is made on the first write
    const TXlsDefRead r = ReadXlsDefFile(path);
    ASSERT_EQ(r.Status, TXlsDefStatus::Ok);
    // The reader returns a list of XLSDEF elements; the writer must have produced exactly one.
    ASSERT_EQ(r.Elements.size(), 1);
    EXPECT_EQ(r.Elements.first(), d);
    EXPECT_EQ(LoadXlsDef(path), d);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<KDDOC KDDOC-VERSION=\"2\">")));
    // The closing TYPE="TABLE"> ties the fifth name to the end of the tag, so a further attribute
    // after TYPE would break the match.
    static const QRegularExpression attrs(
        QStringLiteral("<XLSDEF ([A-Z]+)=.* ([A-Z]+)=.* ([A-Z]+)=.* ([A-Z]+)=.* ([A-Z]+)=\"TABLE\">"));
    const QRegularExpressionMatch m = attrs.match(text);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(text);
    EXPECT_EQ(m.capturedTexts().mid(1), (QStringList{"XLSFILE", "BODYTOP", "BODYCOUNT", "OUTPUTTYPE", "TYPE"}));
    // Children: the header rows, then body 1, then body 2.
    EXPECT_LT(text.indexOf(QStringLiteral("<HEADER NAME=\"SCHEMA\"")), text.indexOf(QStringLiteral("<BODY NAME=\"SEQ\"")));
    // SCHEMA is the last header row, SEQ the first and COMMENT the last row of body 1, so these
    // two comparisons show that the blocks do not mix.
    EXPECT_LT(text.indexOf(QStringLiteral("<BODY NAME=\"COMMENT\"")), text.indexOf(QStringLiteral("<BODY2 ")));
    // The height is 2 because COMMENT stands in row 2 of the body.
    EXPECT_EQ(XlsDefRecordHeight(d), 2);
    // The width takes in the header: the bodies reach column 2, but the header items stand in
    // column 3.
    EXPECT_EQ(XlsDefWidth(d), 3);
}

TEST_F(XlsDefFileTest, VersionsOneToTwoAcceptedMissingNewerOrUnreadableRefused)
{
    struct Case {
        const char *body;
        TXlsDefStatus status;
    };
    // There is no choice of rule for a missing version here, unlike with the command files: it is
    // refused, as is one that is not a number. A wrong root name is Refused, while a tag cut short
    // and an empty file are NotXml.
    const Case cases[] = {
        {"<KDDOC KDDOC-VERSION=\"1\"><XLSDEF TYPE=\"VIEW\"/></KDDOC>", TXlsDefStatus::Ok},
        {"<KDDOC KDDOC-VERSION=\"1.5\"><XLSDEF TYPE=\"VIEW\"/></KDDOC>", TXlsDefStatus::Ok},
        {"<KDDOC KDDOC-VERSION=\"2\"><XLSDEF TYPE=\"VIEW\"/></KDDOC>", TXlsDefStatus::Ok},
        {"<KDDOC><XLSDEF TYPE=\"VIEW\"/></KDDOC>", TXlsDefStatus::Refused},
        {"<KDDOC KDDOC-VERSION=\"3\"><XLSDEF TYPE=\"VIEW\"/></KDDOC>", TXlsDefStatus::Refused},
        {"<KDDOC KDDOC-VERSION=\"abc\"><XLSDEF TYPE=\"VIEW\"/></KDDOC>", TXlsDefStatus::Refused},
        {"<XLSDOC KDDOC-VERSION=\"2\"><XLSDEF TYPE=\"VIEW\"/></XLSDOC>", TXlsDefStatus::Refused},
        {"<KDDOC KDDOC-VERSION=\"2\"><XLSDEF", TXlsDefStatus::NotXml},
        {"", TXlsDefStatus::NotXml},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // A file of its own for each case, so the path in the expected message differs from case
        // to case.
        const QString path = Write(QString::number(n++) + QStringLiteral(".def"), c.body);
        const TXlsDefRead r = ReadXlsDefFile(path);
        EXPECT_EQ(r.Status, c.status);
        if (c.status == TXlsDefStatus::Ok)
            continue;
        // Both messages name the file; the writers raise them.
        const QString expected = c.status == TXlsDefStatus::NotXml ? QStringLiteral("指定されたファイルの形式を認識できません。")
                                                                   : QStringLiteral("このバージョンのファイルには対応していません。");
        // The message is the reason, CR LF, then the path with the platform's separators.
        EXPECT_EQ(XlsDefReadErrorText(r, path), expected + QStringLiteral("\r\n") + QDir::toNativeSeparators(path));
        // LoadXlsDef turns the status into an exception with the same text; what() carries it as
        // UTF-8, so it has to be decoded before comparing.
        try {
            LoadXlsDef(path);
            ADD_FAILURE() << "not refused";
        } catch (const TkdFileError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), XlsDefReadErrorText(r, path));
        }
    }
}

TEST_F(XlsDefFileTest, LooseNumbersReadAsZeroAndUnknownNamesAsTheObjectItem)
{
    const QString path = Write(QStringLiteral("loose.def"),
                               "<KDDOC KDDOC-VERSION=\"2\"><OTHER/><XLSDEF BODYTOP=\"x\" BODYCOUNT=\" 4 \" TYPE=\"TABLE\">"
                               "<HEADER NAME=\"NOSUCH\" ROW=\"2\"/><BODY ROW=\"abc\" COL=\"3\"/></XLSDEF></KDDOC>");
    // Loading does not judge the layout: unusable numbers come through as 0, and it is left to
    // CheckXlsDefLayout to refuse them.
    const TXlsDef d = LoadXlsDef(path);
    EXPECT_EQ(d.BodyTop, 0);
    // Blanks around a number are ignored, whereas a text such as "x" gives 0.
    EXPECT_EQ(d.BodyCount, 4);
    EXPECT_EQ(d.OutputType, 0);
    ASSERT_EQ(d.Header.size(), 1);
    // An unknown NAME and a missing one end differently: NOSUCH is a miss and gives rtObject,
    // while the missing name is an empty text and matches slot 8.
    EXPECT_EQ(d.Header.first().Item(), rtObject);
    EXPECT_EQ(d.Header.first().Col, 0);
    ASSERT_EQ(d.Body.size(), 1);
    EXPECT_EQ(d.Body.first().Item(), 8); // a missing NAME finds the first reserved slot
    EXPECT_EQ(d.Body.first().Row, 0);
}

TEST_F(XlsDefFileTest, LayoutChecksNameTheFileAndTheItem)
{
    // A definition that passes the check. The cases change a fresh copy of it, so a refusal can
    // come only from that change.
    auto base = [] {
        TXlsDef d;
        d.Type = QStringLiteral("TABLE");
        d.BodyTop = 3;
        d.BodyCount = 10;
        d.Header = {{"TABLENAME", 1, 2}};
        d.Body = {{"COLUMNNAME", 1, 2}};
        d.Body2 = {{"CONSTNAME", 1, 2}};
        return d;
    };
    // The file is never written; the check uses the path for its message.
    const QString path = XlsDefPath(QStringLiteral("t"));
    EXPECT_NO_THROW(CheckXlsDefLayout(base(), path));
    struct Case {
        std::function<void(TXlsDef &)> change;
        const char *needle; // nullptr: accepted
    };
    // The limits are those of an xlsx sheet, 1048576 rows and 16384 columns, both included: column
    // 16385 is refused and 16384 accepted. The check looks at an item's row by itself, so row
    // 1048576 passes even with BODYTOP at 3; whether the records fit below BODYTOP is for
    // CheckXlsDefRecordsFit.
    const Case cases[] = {
        {[](TXlsDef &d) { d.BodyTop = 0; }, "BODYTOP"},
        {[](TXlsDef &d) { d.BodyCount = -1; }, "BODYCOUNT"},
        {[](TXlsDef &d) { d.Header[0].Row = 0; }, "見出部の項目 TABLENAME の行（ROW）"},
        {[](TXlsDef &d) { d.Body[0].Col = 0; }, "明細部1の項目 COLUMNNAME の桁（COL）"},
        {[](TXlsDef &d) { d.Body2[0].Row = 0; }, "明細部2の項目 CONSTNAME の行（ROW）"},
        // Past the sheet: refused here, before a writer reserves rows or columns by it.
        {[](TXlsDef &d) { d.Body[0].Row = 2000000000; }, "明細部1の項目 COLUMNNAME の行（ROW）が正しくありません。（1 から 1048576 までの整数が必要です）"},
        {[](TXlsDef &d) { d.Body[0].Col = 16385; }, "明細部1の項目 COLUMNNAME の桁（COL）が正しくありません。（1 から 16384 までの整数が必要です）"},
        {[](TXlsDef &d) { d.Header[0].Col = 2000000000; }, "見出部の項目 TABLENAME の桁（COL）"},
        {[](TXlsDef &d) { d.BodyTop = 1048577; }, "BODYTOP"},
        {[](TXlsDef &d) { d.Body[0].Row = 1048576; d.Body[0].Col = 16384; }, nullptr},
        // Body 2 is read for table definitions only.
        {[](TXlsDef &d) { d.Body2[0].Row = 0; d.Type = QStringLiteral("VIEW"); }, nullptr},
    };
    for (const Case &c : cases) {
        TXlsDef d = base();
        c.change(d);
        // Without a needle the changed definition must still be accepted.
        if (!c.needle) {
            EXPECT_NO_THROW(CheckXlsDefLayout(d, path));
            continue;
        }
        try {
            CheckXlsDefLayout(d, path);
            ADD_FAILURE() << c.needle;
        } catch (const TkdFileError &e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.needle))) << qPrintable(text);
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << qPrintable(text);
        }
    }
}

TEST_F(XlsDefFileTest, RecordHeightCountsBodyTwoForTablesOnly)
{
    // The height is the largest row used in the bodies: body 1 reaches row 2 and body 2 row 3, so
    // a view takes 2 rows per record and a table 3.
    TXlsDef d;
    d.Body = {{"SEQ", 2, 1}};
    d.Body2 = {{"CONSTNAME", 3, 1}};
    d.Type = QStringLiteral("VIEW");
    EXPECT_EQ(XlsDefRecordHeight(d), 2);
    d.Type = QStringLiteral("TABLE");
    EXPECT_EQ(XlsDefRecordHeight(d), 3);
    // A definition without items still takes one row per record, so the height is not 0.
    EXPECT_EQ(XlsDefRecordHeight(TXlsDef()), 1);
}

// The body block of a run's records must end within the sheet before a writer reserves it:
// records × rows per record from BODYTOP (a list of 600,000 objects at 2 rows each does not
// fit; 524,287 do from row 3).
TEST_F(XlsDefFileTest, TheBodyOfTheRecordsMustFitTheSheetBeforeItIsReserved)
{
    TXlsDef d;
    d.BodyTop = 3;
    d.BodyCount = 1;
    // The item in row 2 makes a record two rows high. From row 3, 524287 records take 1048574 rows
    // and end exactly on row 1048576; one record more would end on row 1048578.
    d.Body = {{"SEQ", 2, 1}};
    EXPECT_NO_THROW(CheckXlsDefRecordsFit(d, 524287));
    // The last count needs 64-bit arithmetic: 2^40 records at two rows are 2^41 rows, which cut to
    // 32 bits would be 0 and seem to fit.
    for (qint64 records : {qint64(524288), qint64(600000), qint64(1) << 40}) {
        try {
            CheckXlsDefRecordsFit(d, records);
            ADD_FAILURE() << records;
        } catch (const TkdFileError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Excelの最大行数を超えているため、出力できません。"));
        }
    }
}

TEST_F(XlsDefFileTest, FormBookIsTheTargetsSiblingThenTheNamedBookThenNone)
{
    // A folder apart from xlsdef/, so a book found by its full path cannot be mistaken for one
    // found by its bare name.
    QTemporaryDir other;
    const QString target = other.filePath(QStringLiteral("out.xlsx"));
    // Empty: a blank book.
    EXPECT_TRUE(XlsDefFormBook(QString(), target).isEmpty());
    // A bare name is looked for in xlsdef/.
    EXPECT_TRUE(XlsDefFormBook(QStringLiteral("a.xls"), target).isEmpty());
    // With only a.xls there, it is used although the target is an .xlsx file.
    Touch(XlsDefFolder() + QStringLiteral("a.xls"));
    EXPECT_EQ(XlsDefFormBook(QStringLiteral("a.xls"), target), XlsDefFolder() + QStringLiteral("a.xls"));
    // Now both exist, and the one with the target's extension wins over the one that was named.
    Touch(XlsDefFolder() + QStringLiteral("a.xlsx"));
    EXPECT_EQ(XlsDefFormBook(QStringLiteral("a.xls"), target), XlsDefFolder() + QStringLiteral("a.xlsx"));
    // A full path keeps its folder; the target's extension in another case still finds the sibling.
    const QString full = other.filePath(QStringLiteral("b.xls"));
    EXPECT_TRUE(XlsDefFormBook(full, target).isEmpty());
    Touch(full);
    EXPECT_EQ(XlsDefFormBook(full, target), full);
    Touch(other.filePath(QStringLiteral("b.xlsx")));
    // Only the extension of the target matters; the out files are never created.
    EXPECT_EQ(XlsDefFormBook(full, other.filePath(QStringLiteral("out.XLSX"))), other.filePath(QStringLiteral("b.xlsx")));
    // The xlsdef folder itself is no form.
    EXPECT_TRUE(XlsDefFormBook(QStringLiteral(" "), target).isEmpty());
}

TEST_F(XlsDefFileTest, NamesSortWithoutCaseAndBadNamesAreRefused)
{
    // Just the exact lower-case .def counts, so c.DEF is left out along with note.txt; the command
    // list, in contrast, takes its extension in other cases too.
    for (const char *n : {"b.def", "A.def", "c.DEF", "a2.def", "note.txt"})
        Write(QString::fromUtf8(n), "<KDDOC/>");
    EXPECT_EQ(XlsDefNames(), (QStringList{"A", "a2", "b"}));
    // Only the count is checked, since this list promises no order.
    EXPECT_EQ(XlsDefNamesUnsorted().size(), 3);

    for (const char *ok : {"テーブル定義", "My Report (v2)", "a.b"})
        EXPECT_TRUE(IsValidXlsDefName(QString::fromUtf8(ok))) << ok;
    // The length is measured in UTF-8 bytes: 67 of these characters make 201 and are refused,
    // while the 66 checked last make 198 and pass.
    const QString tooLong = QString(67, QChar(0x3042)); // 201 bytes
    // Two dots are refused anywhere in the name, so "x..y" fails while "a.b" above passes. A name
    // of blanks alone and a tab are refused too.
    for (const QString &bad : {QStringLiteral(""), QStringLiteral("  "), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                               QStringLiteral(".."), QStringLiteral("x..y"), QStringLiteral("a\tb"), tooLong})
        EXPECT_FALSE(IsValidXlsDefName(bad)) << qPrintable(bad);
    EXPECT_TRUE(IsValidXlsDefName(QString(66, QChar(0x3042))));
}

} // namespace

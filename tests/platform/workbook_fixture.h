#pragma once
// Helpers of the workbook tests: a scratch folder, the independent reader (openpyxl through
// Debian's own interpreter), forms made by it, and saving with the structure check.
#include "platform/workbook.h"
#include "platform/zip_module.h"
#include "support/peak_memory.h"
#include "support/qstring_printer.h"
#include "support/xlsxcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <zlib.h>

inline void PrintTo(const QJsonValue &v, std::ostream *os)
{
    *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

namespace wbtest {

// The reader script beside this file, in the source tree the test program was built from
// (also found from a copy of the program elsewhere).
inline QString toolScript()
{
    const QString p = QDir::cleanPath(QStringLiteral(VANTOR_SOURCE_DIR "/../tests/platform/xlsx_tool.py"));
    return QFileInfo::exists(p) ? p : QString();
}

// Runs the tool; a missing interpreter, module or script fails the test, never skips it.
inline QByteArray runTool(const QStringList &args)
{
    const QString script = toolScript();
    EXPECT_FALSE(script.isEmpty()) << "tests/platform/xlsx_tool.py not found";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
    EXPECT_TRUE(p.waitForFinished(120000)) << "reader did not finish";
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << "reader failed (is python3-openpyxl installed?): " << err.toStdString();
    return p.readAllStandardOutput();
}

inline QJsonObject dump(const QString &file)
{
    const QByteArray out = runTool({QStringLiteral("dump"), file});
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << out.left(300).toStdString();
    return doc.object();
}

inline QString makeForm(const QString &kind, const QString &file)
{
    runTool({QStringLiteral("form"), kind, file});
    return file;
}

inline QJsonObject sheetOf(const QJsonObject &book, int index)
{
    return book.value(QStringLiteral("sheets")).toArray().at(index).toObject();
}

inline QJsonObject cellOf(const QJsonObject &sheet, const QString &ref)
{
    return sheet.value(QStringLiteral("cells")).toObject().value(ref).toObject();
}

// Saves and checks the structure of what was written.
inline void saveChecked(wb::Workbook &book, const QString &file)
{
    book.save(file);
    const QStringList problems = xlsxcheck::problems(file);
    EXPECT_TRUE(problems.isEmpty()) << file.toStdString() << ": " << problems.join(QStringLiteral("; ")).toStdString();
}

// A small book that inflates far past its size: a blank book with the parts Parts added, each
// of which inflates to Inflated bytes of zeros (a whole number of MiB) while the package's
// directory states Stated bytes (-1: the truth). The part's deflate data is one mebibyte's blocks
// written again and again, so making it costs no inflating and the file holds about a
// thousandth of what the part inflates to.
inline QString makeInflatingBook(const QString &file, const QStringList &parts, qint64 inflated, qint64 stated = -1)
{
    const QString base = file + QStringLiteral(".base.xlsx");
    wb::Workbook::blank().save(base);
    QString error;
    const wb::zip::Module *zip = wb::zip::module(&error);
    EXPECT_NE(zip, nullptr) << error.toStdString();
    if (!zip)
        return file;
    // One mebibyte of zeros as deflate blocks that end on a byte with an empty dictionary
    // (a full flush), so that the blocks may follow themselves; then the empty last block.
    const QByteArray zeros(1 << 20, '\0');
    QByteArray chunk(1 << 16, '\0'), tail(64, '\0');
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef *>(chunk.data());
    z.avail_out = uInt(chunk.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    chunk.truncate(chunk.size() - qsizetype(z.avail_out));
    z.next_out = reinterpret_cast<Bytef *>(tail.data());
    z.avail_out = uInt(tail.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    tail.truncate(tail.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    const qint64 mebibytes = inflated >> 20;
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 i = 0; i < mebibytes; ++i)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));

    QFile in(base), out(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const std::unique_ptr<wb::zip::Reader> reader(zip->newReader());
    const std::unique_ptr<wb::zip::Writer> writer(zip->newWriter());
    EXPECT_TRUE(reader->open(&in));
    EXPECT_TRUE(writer->open(&out, false));
    for (bool more = reader->first(); more; more = reader->next()) {
        QByteArray content;
        EXPECT_EQ(reader->read(content), wb::zip::Reader::Read::Ok);
        EXPECT_TRUE(writer->beginEntry(reader->name(), 6));
        EXPECT_TRUE(writer->write(content));
        EXPECT_TRUE(writer->endEntry());
    }
    reader->close();
    for (const QString &part : parts) {
        EXPECT_TRUE(writer->beginRawEntry(part, quint32(crc), quint64(stated < 0 ? inflated : stated), 9));
        for (qint64 i = 0; i < mebibytes; ++i)
            EXPECT_TRUE(writer->write(chunk));
        EXPECT_TRUE(writer->write(tail));
        EXPECT_TRUE(writer->endEntry());
    }
    EXPECT_TRUE(writer->close());
    out.close();
    QFile::remove(base);
    return file;
}

// The resident memory of this process (support/peak_memory.h).
using testsupport::currentMemory;
using testsupport::memoryGrowthBound;
using testsupport::peakMemory;
using testsupport::resetPeakMemory;

// A blank book with its parts changed by `change` (every part by name), written to `file`.
inline QString changedBook(const QString &file, const std::function<void(QMap<QString, QByteArray> &)> &change)
{
    const QString base = file + QStringLiteral(".blank.xlsx");
    wb::Workbook::blank().save(base);
    QMap<QString, QByteArray> parts = xlsxcheck::readParts(base);
    QFile::remove(base);
    change(parts);
    EXPECT_TRUE(xlsxcheck::writeZip(file, parts));
    return file;
}

// The book's shared strings: `n` entries made by `text`, the sheet's A1 the last of them.
inline void putSharedStrings(QMap<QString, QByteArray> &parts, int n, const std::function<QByteArray(int)> &text)
{
    QByteArray sst = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    sst.reserve(qsizetype(n) * 24);
    for (int i = 0; i < n; ++i)
        sst += "<si><t>" + text(i) + "</t></si>";
    sst += "</sst>";
    parts[QStringLiteral("xl/sharedStrings.xml")] = sst;
    parts[QStringLiteral("xl/_rels/workbook.xml.rels")].replace(
        "</Relationships>",
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/></Relationships>");
    parts[QStringLiteral("[Content_Types].xml")].replace(
        "</Types>", "<Override PartName=\"/xl/sharedStrings.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></Types>");
    QByteArray &sheet = parts[QStringLiteral("xl/worksheets/sheet1.xml")];
    const qsizetype at = sheet.indexOf("<sheetData");
    const qsizetype end = sheet.indexOf('>', at);
    sheet = sheet.left(at) + "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + QByteArray::number(n - 1)
            + "</v></c></row></sheetData>" + sheet.mid(sheet.at(end - 1) == '/' ? end + 1 : sheet.indexOf("</sheetData>") + 12);
}

// A sheet of `rows` rows of ten numbers.
inline void putCells(QMap<QString, QByteArray> &parts, int rows)
{
    QByteArray data = "<sheetData>";
    data.reserve(qsizetype(rows) * 200);
    for (int r = 1; r <= rows; ++r) {
        data += "<row r=\"" + QByteArray::number(r) + "\">";
        for (char c = 'A'; c <= 'J'; ++c)
            data += QByteArray("<c r=\"") + c + QByteArray::number(r) + "\"><v>1</v></c>";
        data += "</row>";
    }
    data += "</sheetData>";
    QByteArray &sheet = parts[QStringLiteral("xl/worksheets/sheet1.xml")];
    const qsizetype at = sheet.indexOf("<sheetData");
    const qsizetype end = sheet.indexOf('>', at);
    sheet = sheet.left(at) + data + sheet.mid(sheet.at(end - 1) == '/' ? end + 1 : sheet.indexOf("</sheetData>") + 12);
}

class WorkbookTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // WB_KEEP=<folder> keeps the files a test writes there, for a look at them.
    QString path(const QString &name) const
    {
        const QString keep = qEnvironmentVariable("WB_KEEP");
        return keep.isEmpty() ? dir.filePath(name) : keep + QLatin1Char('/') + name;
    }
};

} // namespace wbtest

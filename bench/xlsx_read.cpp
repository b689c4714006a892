// Opening workbooks whose size is in what they repeat: a book whose shared strings are one
// text N times, and a book of N parts of one byte each, for N = 10^4, 10^5 and 10^6, opened by
// the program (wb::Workbook::open, and the first cell read, which loads the shared strings)
// beside a peer reading the same file: Python's zipfile inflating every part for the parts,
// openpyxl loading the book (read-only) for the shared strings. Program and peer run as child
// processes in alternating pairs, so that each side's time is its own and a change of the
// machine's load hits both.
//
//   bench_xlsx_read [pairs]           default 5 pairs
//   bench_xlsx_read --make strings|parts <n> <file>   writes one of its books
// Goals: the time linear in N (the program's time per entry at 10^6 at most twice that at
// 10^4, on the wall clock and in processor time) and at 10^6 at most the peer's (median of the
// pairs' ratios). Before, 200,000 copies of one text took 23 s and 100,000 parts 40 s, both
// growing with the square of N. Exits non-zero when a goal is missed.
#include "bench_db.h"

#include "platform/workbook.h"
#include "platform/zip_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// A blank book with the parts `extra` put in (name, content), the workbook's relationships and
// content types written anew when given.
bool writeBook(const QString &file, const std::vector<std::pair<QString, QByteArray>> &extra)
{
    const QString base = file + QStringLiteral(".base.xlsx");
    wb::Workbook::blank().save(base);
    QString error;
    const wb::zip::Module *zip = wb::zip::module(&error);
    if (!zip)
        return false;
    QFile in(base), out(file);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const std::unique_ptr<wb::zip::Reader> reader(zip->newReader());
    const std::unique_ptr<wb::zip::Writer> writer(zip->newWriter());
    if (!reader->open(&in) || !writer->open(&out, false))
        return false;
    auto replaced = [&](const QString &name) {
        for (const auto &e : extra)
            if (e.first == name)
                return true;
        return false;
    };
    for (bool more = reader->first(); more; more = reader->next()) {
        if (replaced(reader->name()))
            continue;
        QByteArray content;
        reader->read(content);
        writer->beginEntry(reader->name(), 6);
        writer->write(content);
        writer->endEntry();
    }
    reader->close();
    for (const auto &e : extra) {
        writer->beginEntry(e.first, 6);
        writer->write(e.second);
        writer->endEntry();
    }
    const bool ok = writer->close();
    QFile::remove(base);
    return ok;
}

const char *const kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "</Relationships>";

const char *const kTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
    "</Types>";

// N entries of the shared strings, all "SQL" (Repeated) or each its own text; the sheet's A1
// refers to the last.
bool writeStringsBook(const QString &file, int n, bool repeated)
{
    QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
                     + QByteArray::number(n) + "\" uniqueCount=\"" + QByteArray::number(n) + "\">";
    for (int i = 0; i < n; ++i)
        sst += repeated ? QByteArray("<si><t>SQL</t></si>") : "<si><t>s" + QByteArray::number(i) + "</t></si>";
    sst += "</sst>";
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>"
                             + QByteArray::number(n - 1) + "</v></c></row></sheetData></worksheet>";
    return writeBook(file, {{QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
                            {QStringLiteral("[Content_Types].xml"), kTypes},
                            {QStringLiteral("xl/sharedStrings.xml"), sst},
                            {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

// N parts of one byte each besides the book's own.
bool writePartsBook(const QString &file, int n)
{
    std::vector<std::pair<QString, QByteArray>> parts;
    parts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        parts.emplace_back(QStringLiteral("custom/p%1.bin").arg(i), QByteArray("x"));
    return writeBook(file, parts);
}

const char *const kZipPeer = R"(
import sys, time, zipfile
t = time.time(); c = time.process_time()
with zipfile.ZipFile(sys.argv[1]) as z:
    for n in z.namelist():
        z.read(n)
print('%.3f %.3f' % ((time.time() - t) * 1000, (time.process_time() - c) * 1000))
)";

const char *const kOpenpyxlPeer = R"(
import sys, time, openpyxl
t = time.time(); c = time.process_time()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
v = next(wb.active.iter_rows(min_row=1, max_row=1, values_only=True))[0]
print('%.3f %.3f' % ((time.time() - t) * 1000, (time.process_time() - c) * 1000))
)";

// Whether every child ran to its end.
bool gChildrenRan = true;

// A child's "wall cpu" line in ms.
bench::TCost childCost(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || f.size() < 2) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        gChildrenRan = false;
        return {-1, -1};
    }
    return {f[0].toDouble(), f[1].toDouble()};
}

// The child that opens a book: its time from the open to the first cell's text.
int openChild(const QString &file)
{
    bench::TStopwatch t;
    try {
        wb::Workbook book = wb::Workbook::open(file);
        // The first cell read: the shared strings are loaded for it.
        (void)book.sheet(0).text(1, 1);
    } catch (const wb::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    const bench::TCost c = t.cost();
    std::printf("%.3f %.3f\n", c.Wall, c.Cpu);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--open") == 0) {
        QCoreApplication app(argc, argv);
        return openChild(QString::fromLocal8Bit(argv[2]));
    }
    // A book of the benchmark kept for a look by hand: --make strings|parts <n> <file>.
    if (argc == 5 && qstrcmp(argv[1], "--make") == 0) {
        QCoreApplication app(argc, argv);
        const QString file = QString::fromLocal8Bit(argv[4]);
        const int n = std::atoi(argv[3]);
        return (qstrcmp(argv[2], "parts") == 0 ? writePartsBook(file, n) : writeStringsBook(file, n, true)) ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();
    bench::printLoad();
    bool met = true;
    struct Kind {
        const char *name;
        const char *peerName;
        const char *peerScript;
        std::function<bool(const QString &, int)> write;
    };
    const Kind kinds[] = {
        {"shared strings repeating one text", "openpyxl", kOpenpyxlPeer,
         [](const QString &f, int n) { return writeStringsBook(f, n, true); }},
        {"parts of one byte", "Python zipfile", kZipPeer, [](const QString &f, int n) { return writePartsBook(f, n); }},
    };
    for (const Kind &k : kinds) {
        std::vector<double> perEntry, perEntryCpu;
        bench::TRatios at6{};
        for (int n : {10000, 100000, 1000000}) {
            const QString file = dir.filePath(QStringLiteral("book-%1.xlsx").arg(n));
            if (!k.write(file, n)) {
                std::fprintf(stderr, "the book of %d could not be written\n", n);
                return 2;
            }
            const bench::TPairTimes t = bench::alternate(
                pairs, [&] { return childCost(self, {QStringLiteral("--open"), file}); },
                [&] { return childCost(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(k.peerScript), file}); });
            char what[160];
            std::snprintf(what, sizeof what, "open a book of %d %s (%.1f MB file)", n, k.name, QFileInfo(file).size() / 1e6);
            const bench::TRatios r = bench::printPairs(what, t, "program", k.peerName);
            perEntry.push_back(bench::median(t.Program) / n);
            perEntryCpu.push_back(bench::median(t.ProgramCpu) / n);
            if (n == 1000000)
                at6 = r;
            QFile::remove(file);
        }
        char goal[200];
        std::snprintf(goal, sizeof goal, "%s: time per entry at 10^6 within 2 x that at 10^4 (linear)", k.name);
        const double wallGrowth = perEntry.back() / perEntry.front(), cpuGrowth = perEntryCpu.back() / perEntryCpu.front();
        met = bench::printGoalFigure(goal, pairs, wallGrowth, 2.0, cpuGrowth, 2.0, "x") && met;
        std::snprintf(goal, sizeof goal, "%s: at 10^6 within 1 x %s", k.name, k.peerName);
        met = bench::printGoalAt(goal, at6, 1.0, k.peerName) && met;
    }
    bench::printLoad();
    if (!gChildrenRan)
        std::printf("a child failed: the figures above do not hold\n");
    return met && gChildrenRan ? 0 : 1;
}

// Sheets filled row after row: the store's rows are written out as the worksheet's XML once
// they have grown large, so that a book of a million rows holds only its newest rows until
// the save. A call that reaches a written-out row brings every row back and the sheet keeps
// its rows in memory from then on (the behaviour of a sheet filled in any order).
#include "platform/workbook_p.h"

#include <QDir>
#include <QFileInfo>
#include <zlib.h>

namespace wb {

namespace {

constexpr int Chunk = 1 << 20;

} // namespace

StreamLimits &streamLimits()
{
    static StreamLimits limits;
    return limits;
}

struct Deflater::Stream {
    z_stream s{};
};

Deflater::Deflater(int level) : z(std::make_unique<Stream>()), FCrc(quint32(crc32(0, nullptr, 0)))
{
    if (deflateInit2(&z->s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

Deflater::~Deflater() { deflateEnd(&z->s); }

void Deflater::run(const char *data, size_t size, int flush)
{
    z->s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z->s.avail_in = uInt(size);
    do {
        if (FOut.capacity() - FOut.size() < 65536)
            FOut.reserve(FOut.size() + std::max<qsizetype>(FOut.size() / 2, 1 << 18));
        const qsizetype at = FOut.size();
        const uInt room = uInt(FOut.capacity() - at);
        FOut.resize(at + room);
        z->s.next_out = reinterpret_cast<Bytef *>(FOut.data() + at);
        z->s.avail_out = room;
        const int rc = deflate(&z->s, flush);
        FOut.resize(at + (room - z->s.avail_out));
        if (rc == Z_STREAM_ERROR)
            throw std::bad_alloc();
        if (z->s.avail_out != 0 && z->s.avail_in == 0)
            break;
    } while (true);
}

void Deflater::add(const QByteArray &text)
{
    if (text.isEmpty())
        return;
    FCrc = quint32(crc32(FCrc, reinterpret_cast<const Bytef *>(text.constData()), uInt(text.size())));
    FSize += quint64(text.size());
    run(text.constData(), size_t(text.size()), Z_NO_FLUSH);
}

void Deflater::end(int flush) { run(nullptr, 0, flush); }

void maybeSpill(Sheet::Data &s)
{
    if (s.keepRows || !s.cellsLoaded || s.cellsHeld < streamLimits().spillCells)
        return;
    s.cellsHeld = 0;
    if (!s.spill) {
        // (a TMPDIR that does not exist gives an empty path, which would mean the current folder)
        const QString folder = QDir::tempPath();
        auto made = std::make_unique<RowSpill>();
        made->file.setFileTemplate(QDir(folder).filePath(QStringLiteral("vantor-sheet-XXXXXX")));
        made->crc = quint32(crc32(0, nullptr, 0));
        if (folder.isEmpty() || !QFileInfo(folder).isDir() || !made->file.open()) {
            // no room for the rows outside: they stay in memory, as in a sheet filled in any order
            s.keepRows = true;
            return;
        }
        s.spill = std::move(made);
    }
    RowSpill &sp = *s.spill;
    Deflater z(1);
    bool ok = true;
    auto store = [&] {
        QByteArray &out = z.output();
        if (ok && !out.isEmpty() && sp.file.write(out) != out.size())
            ok = false;
        out.resize(0);
    };
    QByteArray xml;
    appendRows(xml, s, 0, s.rows.size(), [&](QByteArray &piece) {
        z.add(piece);
        piece.resize(0);
        if (z.output().size() > Chunk)
            store();
    });
    z.add(xml);
    z.end(Z_SYNC_FLUSH);
    store();
    if (!ok || !sp.file.flush()) {
        // a full disk: what this batch wrote is cut off again and the rows stay in memory
        sp.file.resize(sp.stored);
        sp.file.seek(sp.stored);
        s.keepRows = true;
        return;
    }
    sp.stored = sp.file.pos();
    sp.crc = quint32(crc32_combine(sp.crc, z.crc(), z_off_t(z.size())));
    sp.size += z.size();
    for (const Row &r : s.rows) {
        if (r.cells.empty())
            continue;
        if (!sp.firstCellRow) {
            sp.firstCellRow = r.r;
            sp.firstColumn = r.cells.front().col;
        }
        sp.lastCellRow = r.r;
        sp.firstColumn = std::min<int>(sp.firstColumn, r.cells.front().col);
        sp.lastColumn = std::max<int>(sp.lastColumn, r.cells.back().col);
    }
    sp.lastRow = s.rows.back().r;
    // every row went out, with the texts and formulas of its cells
    s.rows.clear();
    s.formulas.clear();
    s.errors.clear();
    s.inlines.clear();
}

void copySpill(Sheet::Data &s, Workbook::Data &b, const Sink &sink)
{
    RowSpill &sp = *s.spill;
    if (!sp.file.seek(0))
        b.fail(s.partName, message("一時ファイル %1 を読めません。").arg(sp.file.fileName()));
    QByteArray piece;
    for (qint64 left = sp.stored; left > 0;) {
        piece = sp.file.read(std::min<qint64>(left, Chunk));
        if (piece.isEmpty())
            b.fail(s.partName, message("一時ファイル %1 を読めません。").arg(sp.file.fileName()));
        left -= piece.size();
        sink(piece);
    }
    sp.file.seek(sp.stored);
}

void ensureRowsFrom(Sheet::Data &s, Workbook::Data &b, int row)
{
    if (!s.spill || row > s.spill->lastRow)
        return;
    RowSpill &sp = *s.spill;
    QByteArray xml;
    xml.reserve(qsizetype(sp.size));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    bool ok = true;
    copySpill(s, b, [&](QByteArray &piece) {
        z.next_in = reinterpret_cast<Bytef *>(piece.data());
        z.avail_in = uInt(piece.size());
        while (ok && z.avail_in > 0) {
            const qsizetype at = xml.size();
            const qsizetype room = std::max<qsizetype>(Chunk, qsizetype(sp.size) - at);
            xml.resize(at + room);
            z.next_out = reinterpret_cast<Bytef *>(xml.data() + at);
            z.avail_out = uInt(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            xml.resize(at + (room - qsizetype(z.avail_out)));
            ok = rc == Z_OK || (rc == Z_BUF_ERROR && z.avail_out == 0);
        }
    });
    inflateEnd(&z);
    if (!ok || quint64(xml.size()) != sp.size)
        b.fail(s.partName, message("一時ファイル %1 を読めません。").arg(sp.file.fileName()));
    std::vector<Row> later;
    later.swap(s.rows);
    parseCells(s, b, xml);
    xml = QByteArray();
    s.rows.reserve(s.rows.size() + later.size());
    for (Row &r : later)
        s.rows.push_back(std::move(r));
    s.spill.reset();
    s.keepRows = true;
}

} // namespace wb

// libvantor_zip.so: the program's ZIP reading and writing over QuaZip, loaded on first use
// (platform/zip_module.h says why).
#include "platform/zip_module.h"

#include <QFileDevice>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>
#include <quazipnewinfo.h>
#include <unzip.h>
#include <zlib.h>

#include <limits>
#include <memory>

namespace {

using namespace wb::zip;

class QuaZipReader final : public Reader {
public:
    bool open(QIODevice *device) override
    {
        FZip = std::make_unique<QuaZip>(device);
        return FZip->open(QuaZip::mdUnzip);
    }
    bool first() override { return FZip->goToFirstFile(); }
    bool next() override { return FZip->goToNextFile(); }
    QString name() override { return FZip->getCurrentFileName(); }
    quint64 size() override
    {
        // From the directory entry alone: QuaZip's own file information also turns the
        // entry's time into a local time, which asks the system for the time zone (a look at
        // /etc/localtime) at every entry.
        unz_file_info64 info{};
        return unzGetCurrentFileInfo64(FZip->getUnzFile(), &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK
                   ? info.uncompressed_size
                   : 0;
    }
    Read read(QByteArray &content) override
    {
        content.clear();
        const quint64 stated = size();
        if (stated > quint64(std::numeric_limits<qsizetype>::max() / 2))
            return Read::Corrupt;
        QuaZipFile entry(FZip.get());
        if (!entry.open(QIODevice::ReadOnly))
            return Read::CannotOpen;
        // Inflated piece by piece up to the stated length and one byte past it: more than
        // the directory says is never held (a part that inflates without end is caught at
        // its stated length, not after filling the memory).
        content.resize(qsizetype(stated));
        qsizetype done = 0;
        while (done < qsizetype(stated)) {
            const qint64 n = entry.read(content.data() + done, qsizetype(stated) - done);
            if (n <= 0)
                break;
            done += qsizetype(n);
        }
        char extra = 0;
        const bool longer = done == qsizetype(stated) && entry.read(&extra, 1) > 0;
        const bool sound = done == qsizetype(stated) && !longer;
        entry.close();
        if (!sound || entry.getZipError() != 0) {
            content.clear();
            return Read::Corrupt;
        }
        return Read::Ok;
    }
    bool failed() override { return FZip->getZipError() != 0; }
    void close() override { FZip->close(); }

private:
    std::unique_ptr<QuaZip> FZip;
};

class QuaZipWriter final : public Writer {
public:
    bool open(QIODevice *device, bool zip64) override
    {
        FZip = std::make_unique<QuaZip>(device);
        FZip->setAutoClose(false); // the caller commits the file, only when complete
        FZip->setZip64Enabled(zip64);
        FZip->setUtf8Enabled(true);
        return FZip->open(QuaZip::mdCreate);
    }
    bool beginEntry(const QString &name, int level) override
    {
        FEntry = std::make_unique<QuaZipFile>(FZip.get());
        return FEntry->open(QIODevice::WriteOnly, info(name), nullptr, 0, Z_DEFLATED, level);
    }
    bool beginRawEntry(const QString &name, quint32 crc, quint64 size, int level) override
    {
        FEntry = std::make_unique<QuaZipFile>(FZip.get());
        QuaZipNewInfo i = info(name);
        i.uncompressedSize = size;
        return FEntry->open(QIODevice::WriteOnly, i, nullptr, crc, Z_DEFLATED, level, true);
    }
    bool write(const QByteArray &bytes) override { return FEntry && FEntry->write(bytes) == bytes.size(); }
    bool endEntry() override
    {
        if (!FEntry)
            return false;
        FEntry->close();
        const bool ok = FEntry->getZipError() == 0;
        FEntry.reset();
        return ok;
    }
    bool close() override
    {
        FEntry.reset();
        FZip->close();
        return FZip->getZipError() == 0;
    }

private:
    static QuaZipNewInfo info(const QString &name)
    {
        QuaZipNewInfo i(name);
        i.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return i;
    }
    std::unique_ptr<QuaZip> FZip;
    std::unique_ptr<QuaZipFile> FEntry;
};

Reader *newReader() { return new QuaZipReader; }
Writer *newWriter() { return new QuaZipWriter; }

const Module TheModule{ModuleVersion, &newReader, &newWriter};

} // namespace

extern "C" Q_DECL_EXPORT const wb::zip::Module *vantor_zip_module() { return &TheModule; }

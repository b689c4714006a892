#pragma once
// Reading and writing ZIP archives (the packages of .xlsx workbooks) through a module of the
// program's own, libvantor_zip.so, loaded the first time a workbook is opened or saved. The
// archive library and the libraries it pulls in are then not loaded at every start of the
// program, only by those who work with workbooks. The module is built with the program and
// lies beside it, or in ../lib/vantor of an installed program; both sides are compiled from
// this header, and the module states the version of it it was built from.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QIODevice;

namespace wb::zip {

// Every entry of an archive, in the archive's order.
class Reader {
public:
    virtual ~Reader() = default;
    // False when the device does not hold a ZIP archive.
    virtual bool open(QIODevice *device) = 0;
    // Moves to the first / next entry; false when there is none.
    virtual bool first() = 0;
    virtual bool next() = 0;
    virtual QString name() = 0;
    // The current entry's length once inflated, as the archive's directory states it: known
    // before a byte of it is inflated.
    virtual quint64 size() = 0;
    enum class Read { Ok, CannotOpen, Corrupt };
    // The current entry's whole content, inflated and checked. No more than size() bytes are
    // ever inflated: an entry that inflates to more (or less) than its directory states is
    // Corrupt, found as soon as it passes that length.
    virtual Read read(QByteArray &content) = 0;
    // True when walking the entries ended on an error rather than at the last entry.
    virtual bool failed() = 0;
    virtual void close() = 0;
};

// A new archive written entry by entry into a device the caller keeps open (the caller
// commits or discards the file).
class Writer {
public:
    virtual ~Writer() = default;
    // Names are written as UTF-8; `zip64` adds the records needed past 4 GiB.
    virtual bool open(QIODevice *device, bool zip64) = 0;
    // An entry deflated at `level` from the bytes written to it.
    virtual bool beginEntry(const QString &name, int level) = 0;
    // An entry whose deflate data the caller writes as it stands, with the CRC-32 and the
    // length of the text it inflates to.
    virtual bool beginRawEntry(const QString &name, quint32 crc, quint64 size, int level) = 0;
    virtual bool write(const QByteArray &bytes) = 0;
    virtual bool endEntry() = 0;
    // Writes the central directory; false when anything written failed.
    virtual bool close() = 0;
};

constexpr int ModuleVersion = 2;

struct Module {
    int version;
    Reader *(*newReader)();
    Writer *(*newWriter)();
};

// The module, loaded on the first call; null with the reason in `error` when it cannot be
// loaded (then every later call says the same).
const Module *module(QString *error);

} // namespace wb::zip

// The one symbol the module exports.
extern "C" {
using VantorZipModuleFn = const wb::zip::Module *();
}

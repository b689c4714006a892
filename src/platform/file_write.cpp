#include "platform/file_write.h"

#include "platform/file_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &Path)
{
    return QFile::encodeName(Path);
}

// A name beside Path that no file has yet: Path + "." + six letters or digits.
QString besideName(const QString &Path)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = Path + QLatin1Char('.');
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    return name;
}

} // namespace

bool MakePrivateFolder(const QString &Folder, QString *Reason)
{
    const QString path = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
    QStringList missing;
    for (QString p = path; !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString &p : missing) {
        if (::mkdir(encoded(p).constData(), 0700) != 0 && errno != EEXIST) {
            if (Reason)
                *Reason = FileErrorReason(errno);
            return false;
        }
    }
    if (!QFileInfo(path).isDir()) {
        if (Reason)
            *Reason = FileErrorReason(ENOTDIR);
        return false;
    }
    return true;
}

// ---- whole writes ----------------------------------------------------------------------------

TWholeWrites::TWholeWrites(std::unique_ptr<QFileDevice> File) : FFile(std::move(File)) {}

TWholeWrites::~TWholeWrites() = default;

void TWholeWrites::ClearFailure()
{
    FReason.clear();
    setErrorString(QString());
}

bool TWholeWrites::seek(qint64 Pos)
{
    return FFile->seek(Pos) && QIODevice::seek(Pos);
}

void TWholeWrites::Fail(const QString &Reason)
{
    if (!FReason.isEmpty())
        return;
    FReason = Reason;
    setErrorString(Reason);
    if (FReportTo && FReportTo->isEmpty())
        *FReportTo = Reason;
}

void TWholeWrites::NoteFailure()
{
    if (!FReason.isEmpty())
        return;
    // A flush the system took in part records no reason; what is left in the buffer, written
    // again, fails with the system's own.
    if (FFile->bytesToWrite() > 0)
        FFile->flush();
    Fail(FileErrorReason(*FFile));
}

qint64 TWholeWrites::readData(char *, qint64)
{
    return -1;
}

qint64 TWholeWrites::writeData(const char *Data, qint64 Len)
{
    if (!FReason.isEmpty())
        return -1;
    qint64 done = 0;
    int stalled = 0;
    while (done < Len) {
        const qint64 n = FFile->write(Data + done, Len - done);
        if (n < 0) {
            NoteFailure();
            return -1;
        }
        if (n == 0 && ++stalled > 1) {
            // No byte taken twice and no error: give up rather than loop.
            Fail(FileErrorReason(EIO));
            return -1;
        }
        done += n;
    }
    return done;
}

// ---- TSaveFile -------------------------------------------------------------------------------

TSaveFile::TSaveFile(const QString &Path, TFileAccess Access)
    : TWholeWrites(std::make_unique<QSaveFile>(Path)), FAccess(Access)
{
    // Never write into the target itself when no file can be made beside it.
    Save().setDirectWriteFallback(false);
}

bool TSaveFile::open(OpenMode Mode)
{
    if (isOpen())
        Discard();
    ClearFailure();
    if (!Save().open(Mode)) {
        // Qt refuses a file it may not write with a text of its own ("Existing file … is not
        // writable"); the system tells why (no permission, a read-only file system).
        const QByteArray path = encoded(fileName());
        struct stat st {};
        const bool refused = ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), W_OK) != 0;
        setErrorString(refused ? FileErrorReason(errno) : FileErrorReason(Save()));
        return false;
    }
    QIODevice::open(Mode);
    // The new file replaces the old one whatever mode that had: 0600 before anything is
    // written into it, so no other user can read it while it is written.
    if (FAccess == TFileAccess::Private && !Save().setPermissions(kPrivateFilePermissions)) {
        NoteFailure();
        Discard();
        return false;
    }
    return true;
}

void TSaveFile::Discard()
{
    Save().cancelWriting();
    Save().commit(); // removes the temporary file; the target stays as it was
    QIODevice::close();
}

void TSaveFile::close()
{
    if (isOpen())
        Discard();
}

bool TSaveFile::commit()
{
    if (!isOpen())
        return false;
    // QSaveFile's own commit would flush here and rename a file it wrote in part.
    if (FailureReason().isEmpty() && !Save().flush())
        NoteFailure();
    if (!FailureReason().isEmpty()) {
        Discard();
        return false;
    }
    const bool done = Save().commit();
    if (!done)
        NoteFailure();
    QIODevice::close();
    return done;
}

bool SaveFileBytes(const QString &Path, const QByteArray &Bytes, TFileAccess Access, QString *Reason)
{
    TSaveFile f(Path, Access);
    if (f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size() && f.commit())
        return true;
    if (Reason)
        *Reason = FileErrorReason(f);
    return false;
}

// ---- TAppendFile -----------------------------------------------------------------------------

TAppendFile::TAppendFile(const QString &Path) : TWholeWrites(std::make_unique<QFile>(Path)) {}

bool TAppendFile::open(OpenMode Mode)
{
    if (isOpen())
        close();
    ClearFailure();
    if (!File().open(Mode)) {
        setErrorString(FileErrorReason(File()));
        return false;
    }
    QIODevice::open(Mode);
    return true;
}

void TAppendFile::close()
{
    if (!isOpen())
        return;
    if (!File().flush())
        NoteFailure();
    File().close();
    QIODevice::close();
}

bool TAppendFile::resize(qint64 Size)
{
    if (!File().resize(Size)) {
        setErrorString(FileErrorReason(File()));
        return false;
    }
    // Appends go to the new end.
    return !isOpen() || QIODevice::seek(Size);
}

// ---- TFileBeside -----------------------------------------------------------------------------

TFileBeside::TFileBeside(const QString &Target) : FTarget(Target) {}

TFileBeside::~TFileBeside()
{
    Discard();
}

bool TFileBeside::Create()
{
    Discard();
    FError.clear();
    // A link is kept: the file it names is the one replaced.
    const QFileInfo info(FTarget);
    if (info.isSymLink() && !info.symLinkTarget().isEmpty())
        FTarget = info.symLinkTarget();
    struct stat old {};
    const bool exists = ::stat(encoded(FTarget).constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        FError = FileErrorReason(EISDIR);
        return false;
    }
    const bool replaces = exists && S_ISREG(old.st_mode);
    // A file the user may not write is not replaced either (as QSaveFile refuses it).
    if (replaces && ::access(encoded(FTarget).constData(), W_OK) != 0) {
        FError = FileErrorReason(errno);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = besideName(FTarget);
        // 0666 less the umask, as any new file of the user's; the old file's mode when it
        // replaces one.
        const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            FError = FileErrorReason(errno);
            return false;
        }
        if (replaces)
            ::fchmod(fd, old.st_mode & 07777);
        ::close(fd);
        FPath = path;
        return true;
    }
    FError = FileErrorReason(EEXIST);
    return false;
}

bool TFileBeside::Commit()
{
    if (FPath.isEmpty())
        return false;
    const QByteArray from = encoded(FPath);
    // On disk before it takes the old file's place, so a crash right after the rename cannot
    // leave an empty file where the old one was.
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int syncError = errno;
    if (fd >= 0)
        ::close(fd);
    if (!synced) {
        FError = FileErrorReason(syncError);
        Discard();
        return false;
    }
    if (::rename(from.constData(), encoded(FTarget).constData()) != 0) {
        FError = FileErrorReason(errno);
        Discard();
        return false;
    }
    FPath.clear();
    return true;
}

void TFileBeside::Discard()
{
    if (FPath.isEmpty())
        return;
    ::unlink(encoded(FPath).constData());
    FPath.clear();
}

// ---- TOutputFiles ----------------------------------------------------------------------------

TOutputFiles::~TOutputFiles()
{
    Discard();
}

QString FileNameKey(const QString &Name, bool CaseBlind)
{
    return CaseBlind ? Name.toCaseFolded() : Name;
}

QString TOutputFiles::FileOf(const QString &Target) const
{
    const QString path = QDir::cleanPath(QFileInfo(Target).absoluteFilePath());
    const auto named = FNames.find(path);
    return named == FNames.end() ? path : named->second;
}

std::unique_ptr<TAppendFile> TOutputFiles::Open(const QString &Target, bool Keep, QString *Reason)
{
    auto fail = [Reason](const QString &Why) {
        if (Reason)
            *Reason = Why;
        return nullptr;
    };
    const QString path = QDir::cleanPath(QFileInfo(Target).absoluteFilePath());
    QString key = FileOf(path);
    if (!FNames.count(path)) {
        // A target new to the run: a name of its own when it meets an earlier one's by case.
        const qsizetype slash = path.lastIndexOf(u'/');
        const qsizetype dot = path.lastIndexOf(u'.');
        const qsizetype split = dot > slash + 1 ? dot : path.size();
        for (int n = 2; FFolded.count(FileNameKey(key, true)); ++n)
            key = path.left(split) + u'%' + QString::number(n) + path.mid(split);
        FNames.emplace(path, key);
        FFolded.emplace(FileNameKey(key, true), key);
    }
    auto it = FFiles.find(key);
    if (it == FFiles.end()) {
        auto beside = std::make_unique<TFileBeside>(key);
        if (!beside->Create())
            return fail(beside->ErrorText());
        if (Keep && QFileInfo(key).isFile()) {
            // The run continues the file: its present content first, copied beside it.
            QFile from(key);
            TAppendFile to(beside->Path());
            if (!from.open(QIODevice::ReadOnly))
                return fail(FileErrorReason(from));
            if (!to.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                return fail(FileErrorReason(to));
            while (!from.atEnd()) {
                const QByteArray chunk = from.read(1 << 20);
                if (chunk.isEmpty() && from.error() != QFileDevice::NoError)
                    return fail(FileErrorReason(from));
                if (to.write(chunk) != chunk.size())
                    return fail(FileErrorReason(to));
            }
        }
        it = FFiles.emplace(key, TEntry{std::move(beside), QString()}).first;
        FOrder << key;
    }
    auto file = std::make_unique<TAppendFile>(it->second.File->Path());
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(FileErrorReason(*file));
    file->ReportFailureTo(&it->second.Failure);
    return file;
}

bool TOutputFiles::Commit(QString *Error)
{
    // A file one of the run's writes did not reach whole replaces nothing, nor do the others.
    for (const auto &[target, entry] : FFiles) {
        if (!entry.Failure.isEmpty()) {
            if (Error)
                *Error = QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(target), entry.Failure);
            FFiles.clear();
            return false;
        }
    }
    bool ok = true;
    for (auto &[target, entry] : FFiles) {
        if (!entry.File->Commit()) {
            if (Error)
                *Error = QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(target), entry.File->ErrorText());
            ok = false;
            break;
        }
    }
    FFiles.clear(); // those not moved are removed
    return ok;
}

void TOutputFiles::Discard()
{
    FFiles.clear();
}

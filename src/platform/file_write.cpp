#include "platform/file_write.h"

#include "platform/file_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pwd.h>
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

// ---- the program's own files in a folder others may write -----------------------------------

namespace {

// Why a file with the status St is not a plain file of the user's; empty when it is one.
QString foreignReason(const QString &Path, const struct stat &St)
{
    const QString shown = QDir::toNativeSeparators(Path);
    if (S_ISLNK(St.st_mode))
        return QStringLiteral("%1 はシンボリックリンクのため、読み書きしません。").arg(shown);
    if (!S_ISREG(St.st_mode))
        return QStringLiteral("%1 は通常のファイルではないため、読み書きしません。").arg(shown);
    if (St.st_uid != ::geteuid())
        return QStringLiteral("%1 は他のユーザー %2 (UID %3) のファイルのため、読み書きしません。")
            .arg(shown, FileOwnerName(St.st_uid))
            .arg(St.st_uid);
    return QString();
}

QString pathReason(const QString &Path, int Errno)
{
    return QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(Path), FileErrorReason(Errno));
}

bool writeAll(int Fd, const char *Data, qint64 Len)
{
    while (Len > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(std::min<qint64>(Len, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        Data += n;
        Len -= n;
    }
    return true;
}

} // namespace

QString FileOwnerName(unsigned Uid)
{
    struct passwd pw;
    struct passwd *found = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid_t(Uid), &pw, buf, sizeof buf, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("?");
}

QString ForeignFileReason(const QString &Path)
{
    struct stat st {};
    if (::lstat(encoded(Path).constData(), &st) != 0)
        return QString();
    return foreignReason(Path, st);
}

TOwnRead ReadOwnFile(const QString &Path, qint64 Limit, QByteArray &Bytes, QString *Reason, bool *Beyond)
{
    Bytes.clear();
    if (Beyond)
        *Beyond = false;
    auto refuse = [Reason](const QString &Why) {
        if (Reason)
            *Reason = Why;
        return TOwnRead::Refused;
    };
    // No link is followed and no pipe waited on; what was opened is judged by its own status.
    const int fd = ::open(encoded(Path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return TOwnRead::Missing;
        struct stat st {};
        if (::lstat(encoded(Path).constData(), &st) == 0) {
            const QString why = foreignReason(Path, st);
            if (!why.isEmpty())
                return refuse(why);
        }
        return refuse(pathReason(Path, err));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(pathReason(Path, errno));
    const QString why = foreignReason(Path, st);
    if (!why.isEmpty())
        return refuse(why);
    if (st.st_size > Limit && !Beyond)
        return refuse(QStringLiteral("%1 は %2 バイトあり、読み込める大きさ (%3 バイト) を超えるため、読み込みません。")
                          .arg(QDir::toNativeSeparators(Path))
                          .arg(qint64(st.st_size))
                          .arg(Limit));
    // Read to the bound whatever size the file states: it may grow while it is read.
    const qint64 want = std::min<qint64>(Limit, st.st_size);
    Bytes.reserve(qsizetype(want));
    char buf[65536];
    while (Bytes.size() <= Limit) {
        const qint64 room = Limit + 1 - Bytes.size();
        const ssize_t n = ::read(fd, buf, size_t(std::min<qint64>(room, qint64(sizeof buf))));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            Bytes.clear();
            return refuse(pathReason(Path, err));
        }
        if (n == 0)
            break;
        Bytes.append(buf, n);
    }
    if (Bytes.size() > Limit) {
        Bytes.truncate(qsizetype(Limit));
        if (!Beyond) {
            Bytes.clear();
            return refuse(QStringLiteral("%1 は読み込める大きさ (%2 バイト) を超えるため、読み込みません。")
                              .arg(QDir::toNativeSeparators(Path))
                              .arg(Limit));
        }
        *Beyond = true;
    }
    return TOwnRead::Read;
}

bool WriteNewFileOver(const QString &Path, const QByteArray &Bytes, int *Errno)
{
    // A new name beside the file, created exclusively: a name someone else made first (a
    // file, a link) is never opened, another one is drawn.
    QString temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = besideName(Path + QStringLiteral(".tmp"));
        // A name already near the longest a file name may be gets a short one of its own.
        if (encoded(QFileInfo(temp).fileName()).size() > NAME_MAX)
            temp = besideName(QFileInfo(Path).absolutePath() + QStringLiteral("/.tmp"));
        fd = ::open(encoded(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (Errno)
            *Errno = errno;
        return false;
    }
    // 0600 whatever the umask left.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, Bytes.constData(), Bytes.size()) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    // The rename replaces the name itself: a link put there meanwhile is replaced, never
    // followed; in a sticky folder another user's file there refuses it (EPERM).
    if (ok && ::rename(encoded(temp).constData(), encoded(Path).constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(encoded(temp).constData());
        if (Errno)
            *Errno = err;
        return false;
    }
    // The rename itself on disk.
    const int dir = ::open(encoded(QFileInfo(Path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool SaveOwnFile(const QString &Path, const QByteArray &Bytes, QString *Reason)
{
    const QString foreign = ForeignFileReason(Path);
    int err = 0;
    if (foreign.isEmpty() && WriteNewFileOver(Path, Bytes, &err))
        return true;
    if (Reason)
        *Reason = foreign.isEmpty() ? pathReason(Path, err) : foreign;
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

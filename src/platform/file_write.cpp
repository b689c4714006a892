#include "platform/file_write.h"

#include "platform/file_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <deque>
#include <utility>
#include <cerrno>
#include <climits>
#include <cstdio>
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

TWholeWrites::TWholeWrites(std::unique_ptr<QFileDevice> File) : FFile(std::move(File)), FName(FFile->fileName()) {}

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

namespace {

// ReadOwnFile (Own) and ReadFileWithin (a link followed, a file of any owner).
TOwnRead readWithin(const QString &Path, qint64 Limit, QByteArray &Bytes, QString *Reason, bool *Beyond, bool Own)
{
    Bytes.clear();
    if (Beyond)
        *Beyond = false;
    auto refuse = [Reason](const QString &Why) {
        if (Reason)
            *Reason = Why;
        return TOwnRead::Refused;
    };
    // No pipe is waited on (and, for the program's own files, no link followed); what was
    // opened is judged by its own status.
    const int fd = ::open(encoded(Path).constData(), O_RDONLY | (Own ? O_NOFOLLOW : 0) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            return TOwnRead::Missing;
        struct stat st {};
        if (Own && ::lstat(encoded(Path).constData(), &st) == 0) {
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
    const QString why = Own || !S_ISREG(st.st_mode) ? foreignReason(Path, st) : QString();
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

} // namespace

TOwnRead ReadOwnFile(const QString &Path, qint64 Limit, QByteArray &Bytes, QString *Reason, bool *Beyond)
{
    return readWithin(Path, Limit, Bytes, Reason, Beyond, true);
}

TOwnRead ReadFileWithin(const QString &Path, qint64 Limit, QByteArray &Bytes, QString *Reason)
{
    return readWithin(Path, Limit, Bytes, Reason, nullptr, false);
}

// ---- the one writer --------------------------------------------------------------------------

namespace {

// A descriptor closed when it goes.
class TFd {
public:
    TFd() = default;
    explicit TFd(int Fd) : FFd(Fd) {}
    ~TFd() { reset(); }
    TFd(TFd &&Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    TFd &operator=(TFd &&Other) noexcept
    {
        if (this != &Other) {
            reset();
            FFd = std::exchange(Other.FFd, -1);
        }
        return *this;
    }
    int get() const { return FFd; }
    int release() { return std::exchange(FFd, -1); }
    void reset()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    int FFd = -1;
};

// A folder no one but its owner may change, its owner the user or the system: a link in it
// was put there by one of them.
bool privateFolder(const struct stat &Folder)
{
    return (Folder.st_uid == ::geteuid() || Folder.st_uid == 0) && !(Folder.st_mode & (S_IWGRP | S_IWOTH | S_ISVTX));
}

// Why the link Shown (status Link, in a folder of status Folder) is not followed; empty when
// it is.
QString linkRefusal(const QString &Shown, const struct stat &Link, const struct stat &Folder)
{
    if (Link.st_uid != ::geteuid() && Link.st_uid != 0)
        return QStringLiteral("%1 は他のユーザー %2 (UID %3) のシンボリックリンクのため、たどって書き込みません。")
            .arg(Shown, FileOwnerName(Link.st_uid))
            .arg(Link.st_uid);
    if (!privateFolder(Folder))
        return QStringLiteral("%1 は他のユーザーも書き込めるフォルダにあるシンボリックリンクのため、たどって書き込みません。").arg(Shown);
    return QString();
}

// Where a write of a target goes: its folder (opened, reached without a link that was not
// followed by the rule) and its name there.
struct TPlace {
    TFd Folder;
    QByteArray FolderPath; // the folder's real path ("" for the root)
    QByteArray Name;
    bool Exists = false;
    struct stat St {};
    QString Why;           // why not (in Japanese), empty when it may be written
    bool Refused = false;  // ... because of what is there, not of a system error
    QString Shown() const { return QDir::toNativeSeparators(QFile::decodeName(FolderPath + '/' + Name)); }
};

TFd openFolder(const QByteArray &Path)
{
    return TFd(::open(Path.isEmpty() ? "/" : Path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Walks Target's path from the root one name at a time, as the system would, but follows
// only the links the rule allows, each judged by its own status and its folder's.
TPlace placeTarget(const QString &Target, TTargetLinks Links)
{
    TPlace place;
    auto fail = [&place](const QString &Why, bool Refused) -> TPlace {
        place.Why = Why;
        place.Refused = Refused;
        return std::move(place);
    };
    std::deque<QByteArray> rest;
    for (const QByteArray &part : encoded(QFileInfo(Target).absoluteFilePath()).split('/'))
        if (!part.isEmpty())
            rest.push_back(part);
    place.Folder = openFolder(QByteArray());
    if (place.Folder.get() < 0)
        return fail(FileErrorReason(errno), false);
    int hops = 0;
    while (!rest.empty()) {
        const QByteArray part = rest.front();
        rest.pop_front();
        const bool last = rest.empty();
        if (part == "." || part == "..") {
            if (part == "..")
                place.FolderPath.truncate(std::max<qsizetype>(0, place.FolderPath.lastIndexOf('/')));
            place.Folder = openFolder(place.FolderPath);
            if (place.Folder.get() < 0)
                return fail(FileErrorReason(errno), false);
            if (last)
                return fail(FileErrorReason(EISDIR), false);
            continue;
        }
        place.Name = part;
        struct stat st {};
        if (::fstatat(place.Folder.get(), part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last)
                return place; // a new file
            return fail(FileErrorReason(errno), false);
        }
        if (S_ISLNK(st.st_mode)) {
            if (last && Links == TTargetLinks::Refuse)
                return fail(foreignReason(place.Shown(), st), true);
            struct stat folder {};
            if (::fstat(place.Folder.get(), &folder) != 0)
                return fail(FileErrorReason(errno), false);
            const QString why = linkRefusal(place.Shown(), st, folder);
            if (!why.isEmpty())
                return fail(why, true);
            QByteArray to(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(place.Folder.get(), part.constData(), to.data(), size_t(to.size()));
            if (++hops > 40 || n <= 0 || n >= to.size())
                return fail(FileErrorReason(n < 0 ? errno : ELOOP), false);
            to.truncate(n);
            if (to.startsWith('/')) {
                place.FolderPath.clear();
                place.Folder = openFolder(place.FolderPath);
                if (place.Folder.get() < 0)
                    return fail(FileErrorReason(errno), false);
            }
            const QList<QByteArray> parts = to.split('/');
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                if (!it->isEmpty())
                    rest.push_front(*it);
            continue;
        }
        if (last) {
            if (S_ISDIR(st.st_mode) && Links == TTargetLinks::FollowOwn)
                return fail(FileErrorReason(EISDIR), false);
            const QString why = foreignReason(place.Shown(), st);
            if (!why.isEmpty())
                return fail(why, true);
            place.Exists = true;
            place.St = st;
            return place;
        }
        if (!S_ISDIR(st.st_mode))
            return fail(FileErrorReason(ENOTDIR), false);
        TFd next(::openat(place.Folder.get(), part.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return fail(FileErrorReason(errno), false);
        place.Folder = std::move(next);
        place.FolderPath += '/' + part;
    }
    return fail(FileErrorReason(EISDIR), false);
}

} // namespace

QString WriteTargetRefusal(const QString &Target, TTargetLinks Links)
{
    const TPlace place = placeTarget(Target, Links);
    return place.Refused ? place.Why : QString();
}

QString WriteTargetPath(const QString &Target, TTargetLinks Links)
{
    const TPlace place = placeTarget(Target, Links);
    return place.Why.isEmpty() ? QFile::decodeName(place.FolderPath + '/' + place.Name) : QString();
}

TFileBeside::TFileBeside(const QString &Target, TFileAccess Access, TTargetLinks Links, TTargetReplace Replace)
    : FTarget(Target), FAccess(Access), FLinks(Links), FReplace(Replace)
{
}

TFileBeside::~TFileBeside()
{
    Discard();
}

bool TFileBeside::Fail(const QString &Reason)
{
    FError = Reason;
    return false;
}

bool TFileBeside::Create()
{
    Discard();
    FError.clear();
    FRefused = false;
    TPlace place = placeTarget(FTarget, FLinks);
    if (!place.Why.isEmpty()) {
        FRefused = place.Refused;
        return Fail(place.Why);
    }
    // A file the user may not write is not replaced either.
    if (place.Exists && ::faccessat(place.Folder.get(), place.Name.constData(), W_OK, AT_EACCESS) != 0)
        return Fail(FileErrorReason(errno));
    const bool replaces = place.Exists && FReplace == TTargetReplace::Replace;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = encoded(besideName(QFile::decodeName(place.Name) + QStringLiteral(".tmp")));
        // A name already near the longest a file name may be gets a short one of its own.
        if (name.size() > NAME_MAX)
            name = encoded(besideName(QStringLiteral(".tmp")));
        // 0666 less the umask, as any new file of the user's; 0600 for a private one; the old
        // file's mode when it replaces one. Created, never opened: a name someone else made
        // first (a file, a link) is passed over.
        TFd fd(::openat(place.Folder.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        FAccess == TFileAccess::Private ? 0600 : 0666));
        if (fd.get() < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(FileErrorReason(errno));
        }
        const mode_t mode = FAccess == TFileAccess::Private ? 0600 : replaces ? place.St.st_mode & 07777 : 0;
        if (mode != 0 && ::fchmod(fd.get(), mode) != 0) {
            const int err = errno;
            ::unlinkat(place.Folder.get(), name.constData(), 0);
            return Fail(FileErrorReason(err));
        }
        FFolder = place.Folder.release();
        FFd = fd.release();
        FName = place.Name;
        FBeside = name;
        FTarget = QFile::decodeName(place.FolderPath + '/' + place.Name);
        FPath = QFile::decodeName(place.FolderPath + '/' + name);
        return true;
    }
    return Fail(FileErrorReason(EEXIST));
}

bool TFileBeside::Write(const QByteArray &Bytes)
{
    if (FFd < 0)
        return false;
    if (writeAll(FFd, Bytes.constData(), Bytes.size()))
        return true;
    return Fail(FileErrorReason(errno));
}

bool TFileBeside::Commit()
{
    if (FFd < 0)
        return false;
    // On disk before it takes the old file's place, so a crash right after the rename cannot
    // leave an empty file where the old one was.
    if (::fsync(FFd) != 0) {
        Fail(FileErrorReason(errno));
        Discard();
        return false;
    }
    // The name beside must still hold a plain file of the user's (the one made, or one the
    // program wrote over it whole): in a folder others may write, another user can put a link
    // or a file of theirs under it, which is then theirs and left alone.
    struct stat there {};
    if (::fstatat(FFolder, FBeside.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(there.st_mode)
        || there.st_uid != ::geteuid()) {
        FBeside.clear();
        Fail(QStringLiteral("%1 が書き込み中に別のファイルに置き換えられたため、%2 には書き込みませんでした。")
                 .arg(QDir::toNativeSeparators(FPath), QDir::toNativeSeparators(FTarget)));
        Discard();
        return false;
    }
    int done = FReplace == TTargetReplace::Replace
                   ? ::renameat(FFolder, FBeside.constData(), FFolder, FName.constData())
                   : ::renameat2(FFolder, FBeside.constData(), FFolder, FName.constData(), RENAME_NOREPLACE);
    if (done != 0 && FReplace == TTargetReplace::KeepExisting && errno == EINVAL) {
        // A file system without a rename that keeps the name: a second link, made only where
        // nothing is, then the name beside goes.
        done = ::linkat(FFolder, FBeside.constData(), FFolder, FName.constData(), 0);
        if (done == 0)
            ::unlinkat(FFolder, FBeside.constData(), 0);
    }
    if (done != 0) {
        Fail(FileErrorReason(errno));
        Discard();
        return false;
    }
    FBeside.clear();
    // The rename itself on disk.
    const TFd folder(::openat(FFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    Close();
    return true;
}

void TFileBeside::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    if (FFolder >= 0)
        ::close(FFolder);
    FFd = FFolder = -1;
    FPath.clear();
}

void TFileBeside::Discard()
{
    if (FFolder >= 0 && !FBeside.isEmpty())
        ::unlinkat(FFolder, FBeside.constData(), 0);
    FBeside.clear();
    Close();
}

// ---- TSaveFile -------------------------------------------------------------------------------

TSaveFile::TSaveFile(const QString &Path, TFileAccess Access, TTargetLinks Links)
    : TWholeWrites(std::make_unique<QFile>(Path)), FBeside(Path, Access, Links)
{
}

TSaveFile::~TSaveFile()
{
    close();
}

bool TSaveFile::open(OpenMode Mode)
{
    if (isOpen())
        close();
    ClearFailure();
    if (!FBeside.Create()) {
        setErrorString(FBeside.ErrorText());
        return false;
    }
    // The file beside through a copy of its descriptor: its name is never opened again.
    const int fd = ::dup(FBeside.Fd());
    auto &file = static_cast<QFile &>(File());
    if (fd < 0 || !file.open(fd, Mode | QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = fd < 0 ? FileErrorReason(errno) : FileErrorReason(file);
        if (fd >= 0)
            ::close(fd);
        FBeside.Discard();
        setErrorString(why);
        return false;
    }
    QIODevice::open(Mode);
    return true;
}

void TSaveFile::Discard()
{
    File().close();
    FBeside.Discard();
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
    if (FailureReason().isEmpty() && !File().flush())
        NoteFailure();
    if (!FailureReason().isEmpty()) {
        Discard();
        return false;
    }
    File().close();
    const bool done = FBeside.Commit();
    if (!done)
        Fail(FBeside.ErrorText());
    QIODevice::close();
    return done;
}

bool SaveFileBytes(const QString &Path, const QByteArray &Bytes, TFileAccess Access, QString *Reason, TTargetLinks Links)
{
    TSaveFile f(Path, Access, Links);
    if (f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size() && f.commit())
        return true;
    if (Reason)
        *Reason = FileErrorReason(f);
    return false;
}

bool SaveOwnFile(const QString &Path, const QByteArray &Bytes, QString *Reason)
{
    TSaveFile f(Path, TFileAccess::Private, TTargetLinks::Refuse);
    if (f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size() && f.commit())
        return true;
    if (Reason)
        *Reason = f.Refused() ? FileErrorReason(f) : QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(Path), FileErrorReason(f));
    return false;
}

// ---- TAppendFile -----------------------------------------------------------------------------

TAppendFile::TAppendFile(const QString &Path, int Fd) : TWholeWrites(std::make_unique<QFile>(Path)), FFd(Fd) {}

bool TAppendFile::open(OpenMode Mode)
{
    if (isOpen())
        close();
    ClearFailure();
    if (FFd >= 0) {
        // A copy of the descriptor, at the file's end.
        const int fd = ::dup(FFd);
        auto &file = static_cast<QFile &>(File());
        if (fd < 0 || !file.open(fd, Mode, QFileDevice::AutoCloseHandle)) {
            setErrorString(fd < 0 ? FileErrorReason(errno) : FileErrorReason(file));
            if (fd >= 0)
                ::close(fd);
            return false;
        }
    } else if (!File().open(Mode)) {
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
        if (Keep && QFileInfo(beside->Target()).isFile()) {
            // The run continues the file: its present content first, copied beside it.
            QFile from(beside->Target());
            TAppendFile to(beside->Path(), beside->Fd());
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
    auto file = std::make_unique<TAppendFile>(it->second.File->Path(), it->second.File->Fd());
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

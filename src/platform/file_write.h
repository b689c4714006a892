#pragma once
// Writing files so that nothing the user had is lost, and files the program keeps for itself
// private to the user.
//
// - A file written over is written beside its target and moved over it in one rename once it
//   is complete: a failure at any point (a disk that fills, a quota, a program killed part way)
//   leaves the old file byte for byte.
// - Qt's QSaveFile commits a truncated file when the disk fills at the last flush (the write
//   is short, no error is recorded) and forgets the reason of a failed write at commit
//   ("Unknown error"); TSaveFile writes every byte or fails, and keeps the reason.
// - Files the program keeps for itself (settings, history, per-table files, definitions,
//   snapshots) are 0600 and the folders it creates for them 0700; a folder that is already
//   there (a shared temporary folder the user named) keeps its own permissions.
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

// Read and write for the user only (0600).
inline constexpr QFileDevice::Permissions kPrivateFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Who may read a written file: the usual permissions (0666 less the umask, or those of the
// file it replaces), or the user only.
enum class TFileAccess { Usual, Private };

// Makes Folder and every missing folder above it with mode 0700; folders that are there keep
// their permissions. False when one cannot be made (Reason, when given, receives why).
bool MakePrivateFolder(const QString &Folder, QString *Reason = nullptr);

// A write-only device over a file of Qt's that writes every byte it is given or fails. The
// reason of its first failure, in Japanese, is its error text (errorString(), which
// FileErrorReason gives back as it is) and stays until the device is opened again: Qt's own
// file devices forget theirs at the next call (a commit leaves "Unknown error", a close
// clears it).
class TWholeWrites : public QIODevice {
public:
    ~TWholeWrites() override;
    QString fileName() const { return FFile->fileName(); }
    // The reason of the first failed write, in Japanese; empty while none failed.
    const QString &FailureReason() const { return FReason; }
    // Where the reason of a failure is also written (once, when still empty); for a set of
    // files that must not commit a file one of its devices failed to write.
    void ReportFailureTo(QString *Reason) { FReportTo = Reason; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FFile->size(); }
    bool seek(qint64 Pos) override;

protected:
    explicit TWholeWrites(std::unique_ptr<QFileDevice> File);
    QFileDevice &File() const { return *FFile; }
    // Forgets the failure of an earlier use (at open).
    void ClearFailure();
    // Records the file's reason for its failure (once); what is left in its buffer is
    // written again first, so that a flush the system took in part gives the system's reason.
    void NoteFailure();
    void Fail(const QString &Reason);
    qint64 readData(char *Data, qint64 MaxLen) override;
    // Hands Data to the file until all of it is taken: a short write (the disk filled while
    // it went on) is followed by another, which fails with the system's reason. Returns Len,
    // or -1 after recording the reason.
    qint64 writeData(const char *Data, qint64 Len) override;

private:
    std::unique_ptr<QFileDevice> FFile;
    QString FReason;
    QString *FReportTo = nullptr;
};

// A file written beside its target (through a QSaveFile) and moved over it by commit, only
// when every byte reached it; for a private file the new file has mode 0600 whatever the old
// one had. A TSaveFile that goes without a commit leaves the target as it was.
class TSaveFile : public TWholeWrites {
public:
    explicit TSaveFile(const QString &Path, TFileAccess Access = TFileAccess::Usual);
    bool open(OpenMode Mode) override;
    // Flushes and moves the file over its target; false (and the target untouched) when any
    // write failed, the reason then in FailureReason() and FileErrorReason(*this).
    // (QSaveFile::commit, which this class does not offer, renames a file the last flush
    // wrote only in part.)
    bool commit();
    // Closing without a commit discards what was written.
    void close() override;

private:
    QSaveFile &Save() const { return static_cast<QSaveFile &>(File()); }
    void Discard();
    TFileAccess FAccess;
};

// Writes Bytes as the whole content of Path (through TSaveFile). False with the reason in
// Japanese when the file could not be written; the old file is then unchanged.
bool SaveFileBytes(const QString &Path, const QByteArray &Bytes, TFileAccess Access, QString *Reason);

// ---- the program's own files in a folder other users may write ------------------------------
//
// The work folder (TempDir) may be a shared temporary folder where any local user can make
// files. A file the program keeps there is taken as its own only when it is a plain file of
// the user's: a link (which would send a write or a read to a file elsewhere), a folder, a
// pipe or another user's file is refused with a reason naming it, and is never followed,
// read, written or replaced. A file is always written as a new file the program made itself
// (never one another user could have made first) and moved over the old one in one rename.

// The login name of the user with the number Uid ("?" when the system knows none): the
// owner named in a message about a file.
QString FileOwnerName(unsigned Uid);

// Why Path is not a file of the user's own, in Japanese and naming it; empty when it is one,
// or when nothing is there.
QString ForeignFileReason(const QString &Path);

enum class TOwnRead { Read, Missing, Refused };
// Reads Path, a plain file of the user's opened without following a link (and never waiting
// on a pipe), within Limit bytes. A larger file is Refused, or, when Beyond is given, gives
// its first Limit bytes with *Beyond set. Missing: nothing there. Refused: Reason (when
// given) says why, naming the file.
TOwnRead ReadOwnFile(const QString &Path, qint64 Limit, QByteArray &Bytes, QString *Reason, bool *Beyond = nullptr);

// Writes Bytes as the whole of Path, 0600: a new file made beside it (created, never opened,
// so never through a link or into a file another user made) is filled, put on disk and
// renamed over Path. Refuses a Path that is a link or not a plain file of the user's, with
// the reason naming it; on any failure Path is as it was.
bool SaveOwnFile(const QString &Path, const QByteArray &Bytes, QString *Reason);
// The writing of SaveOwnFile without its check of Path: the new file "<Path>.tmp.<random>"
// made 0600 beside Path, filled, put on disk and renamed over Path (a link there is
// replaced, not followed), the rename put on disk too. False with the system's error number
// in Errno; the new file is then removed and Path is as it was.
bool WriteNewFileOver(const QString &Path, const QByteArray &Bytes, int *Errno);

// A file that another writer (a child program such as pg_dump, the printer) fills beside
// Target under a name of its own, moved over Target only by Commit. Discarded (removed) when
// the object goes without a commit, so a failed or stopped run leaves Target as it was.
class TFileBeside {
public:
    explicit TFileBeside(const QString &Target);
    ~TFileBeside();
    TFileBeside(const TFileBeside &) = delete;
    TFileBeside &operator=(const TFileBeside &) = delete;

    // Creates the empty file "<target>.<random>" beside Target (a link is followed to the
    // file it names), with the permissions of the file it will replace, or the usual ones
    // for a new file. False with ErrorText() when it cannot be made.
    bool Create();
    const QString &Path() const { return FPath; }
    const QString &Target() const { return FTarget; }
    // Writes the file to disk and renames it over Target. False with ErrorText() (the file
    // beside is then removed and Target unchanged).
    bool Commit();
    // Removes the file beside (Target untouched).
    void Discard();
    const QString &ErrorText() const { return FError; }

private:
    QString FTarget;
    QString FPath;
    QString FError;
};

// A file written at its end (opened with Append) that writes every byte or fails (see
// TWholeWrites).
class TAppendFile : public TWholeWrites {
public:
    explicit TAppendFile(const QString &Path);
    bool open(OpenMode Mode) override;
    void close() override;
    // Cuts the file to Size bytes and writes on from there.
    bool resize(qint64 Size);
};

// The form in which two file names are one file: the name itself, or on a file system that
// does not tell letter case apart (CaseBlind) its case-folded form, so that "T.SQL" and
// "t.SQL" meet. Every check of the program for names that would share a file compares these.
QString FileNameKey(const QString &Name, bool CaseBlind);

// The files one run writes part by part (a script output of many objects into one or many
// files): each goes to a file beside its target, and Commit moves them all over their
// targets at the end. A run that fails part way discards them, so every target keeps what it
// held; the set discards what was not committed when it goes.
//
// Two targets of a run whose paths differ only in letter case would be one file on a file
// system that does not tell case apart (a folder shared with Windows, a USB stick, macOS):
// the later target gets a name of its own, "%2" (or "%3", ...) before its extension, which
// no escaped object name makes (ObjectPathPart writes "%" as "%25"). The same target keeps its
// name at every open of the run.
class TOutputFiles {
public:
    TOutputFiles() = default;
    ~TOutputFiles();
    TOutputFiles(const TOutputFiles &) = delete;
    TOutputFiles &operator=(const TOutputFiles &) = delete;

    // The device for Target's next part, open (unbuffered) at its end. The first call of the
    // run for Target makes the file beside, holding Target's present content when Keep and
    // Target exists (the run continues the file) and empty otherwise (the run replaces it);
    // later calls continue that file whatever Keep says. Null with Reason when it cannot.
    std::unique_ptr<TAppendFile> Open(const QString &Target, bool Keep, QString *Reason);
    // Moves every file over its target. False with the first failure (path and reason) in
    // Error, the files not yet moved removed; nothing is moved when a write to any of them
    // failed. The devices Open gave must be gone by then.
    bool Commit(QString *Error);
    // Removes every file beside its target (the targets untouched).
    void Discard();
    bool IsEmpty() const { return FFiles.empty(); }
    // The file a target of the run is written to (its cleaned absolute path, or the name of
    // its own a case clash gave it); the cleaned path for a target not opened yet.
    QString FileOf(const QString &Target) const;
    // The files of the run in the order of their first opening.
    const QStringList &Files() const { return FOrder; }

private:
    struct TEntry {
        std::unique_ptr<TFileBeside> File;
        QString Failure; // the reason a write to it failed
    };
    std::map<QString, TEntry> FFiles;     // by file path
    std::map<QString, QString> FNames;    // target path -> file path
    std::map<QString, QString> FFolded;   // FileNameKey of a file path -> that path
    QStringList FOrder;
};

#pragma once
// The one writer of every file the program writes, and the readers of the program's own files.
//
// - Every file is written beside its target, in a new file of the program's own (created,
//   never opened, so never through a link and never into a file another user made first), and
//   moved over the target in one rename once it is complete: a failure at any point (a disk
//   that fills, a quota, a program killed part way) leaves the old file byte for byte.
//   TFileBeside is that writer; TSaveFile, SaveFileBytes, SaveOwnFile and TOutputFiles write
//   through it.
// - Where it writes: the target's folder is reached link by link, and a link is followed only
//   where nobody but the user (or the system) could have put it: a link of the user's (or
//   root's) in a folder of the user's (or root's) that no other user may write (no sticky
//   bit, not group- or world-writable). Another user's link, a link in a shared folder (a
//   dangling one too), another user's file, a folder or anything other than a plain file at
//   the target are refused, with a reason naming them; nothing is then written anywhere.
// - Qt's QSaveFile commits a truncated file when the disk fills at the last flush (the write
//   is short, no error is recorded) and forgets the reason of a failed write at commit
//   ("Unknown error"); TSaveFile writes every byte or fails, and keeps the reason.
// - Files the program keeps for itself (settings, history, per-table files, definitions,
//   snapshots) are 0600 and the folders it creates for them 0700; a folder that is already
//   there (a shared temporary folder the user named) keeps its own permissions.
#include <QFile>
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

// ---- the one writer -------------------------------------------------------------------------

// Whether a link at the target itself is followed: by the rule above (FollowOwn: the user's
// own link in the user's own folder), or never (Refuse: the program's own files, which are
// never links). Links on the way to the target's folder follow the rule above in both.
enum class TTargetLinks { FollowOwn, Refuse };
// Whether the commit may replace a file at the target (Replace) or takes the name only while
// nothing is there (KeepExisting: a file made in the meantime stays, and the commit fails
// with the reason of EEXIST).
enum class TTargetReplace { Replace, KeepExisting };

// Why the program does not write Target (in Japanese, naming the link or file that refuses
// it), or empty when it may: the judgement of TFileBeside::Create, without making anything.
// A missing folder is not judged here (the write says so).
QString WriteTargetRefusal(const QString &Target, TTargetLinks Links = TTargetLinks::FollowOwn);
// The file a write of Target replaces, after the links it may follow (a real path, no link
// in it); empty when the target is refused or its folder cannot be reached.
QString WriteTargetPath(const QString &Target, TTargetLinks Links = TTargetLinks::FollowOwn);

// THE writer: a new file "<target>.tmp.<six letters>" made beside the judged target (0600 for a
// private file; else with the permissions of the file it replaces, or 0666 less the umask for
// a new one), filled by the program (Fd, Write) or by another writer such as a child program
// or the printer (Path), and moved over the target by Commit (put on disk first, the rename
// too). Removed when the object goes without a commit, so a failed or stopped run leaves the
// target as it was.
class TFileBeside {
public:
    explicit TFileBeside(const QString &Target, TFileAccess Access = TFileAccess::Usual,
                         TTargetLinks Links = TTargetLinks::FollowOwn, TTargetReplace Replace = TTargetReplace::Replace);
    ~TFileBeside();
    TFileBeside(const TFileBeside &) = delete;
    TFileBeside &operator=(const TFileBeside &) = delete;

    // Judges the target (WriteTargetRefusal) and makes the file beside it. False with
    // ErrorText() when the target is refused or the file cannot be made.
    bool Create();
    // The file beside (a real path, no link in it) and its descriptor, open for writing.
    const QString &Path() const { return FPath; }
    int Fd() const { return FFd; }
    // The target: as given until Create, then the file the commit replaces (its real path).
    const QString &Target() const { return FTarget; }
    // Writes Bytes at the file's present offset: every byte, or false with ErrorText().
    bool Write(const QByteArray &Bytes);
    // Puts the file on disk and renames it over the target. False with ErrorText() (the file
    // beside is then removed and the target unchanged), also when the name beside no longer
    // holds a plain file of the user's (another user put something there in a folder others
    // may write).
    bool Commit();
    // Removes the file beside (the target untouched).
    void Discard();
    const QString &ErrorText() const { return FError; }
    // The last Create failed because of what is at the target (ErrorText names it), not
    // because of a system error.
    bool Refused() const { return FRefused; }

private:
    bool Fail(const QString &Reason);
    void Close();
    QString FTarget;
    TFileAccess FAccess;
    TTargetLinks FLinks;
    TTargetReplace FReplace;
    QString FPath;
    QByteArray FName;   // the target's name in its folder
    QByteArray FBeside; // the file beside's name there
    int FFolder = -1;   // the target's folder
    int FFd = -1;       // the file beside
    QString FError;
    bool FRefused = false;
};

// A write-only device over a file of Qt's that writes every byte it is given or fails. The
// reason of its first failure, in Japanese, is its error text (errorString(), which
// FileErrorReason gives back as it is) and stays until the device is opened again: Qt's own
// file devices forget theirs at the next call (a commit leaves "Unknown error", a close
// clears it).
class TWholeWrites : public QIODevice {
public:
    ~TWholeWrites() override;
    // The file's name as given (a file opened through a descriptor keeps it too).
    const QString &fileName() const { return FName; }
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
    QString FName;
    QString FReason;
    QString *FReportTo = nullptr;
};

// A file the program writes whole: a device over a TFileBeside, moved over its target by
// commit only when every byte reached it. A TSaveFile that goes without a commit leaves the
// target as it was.
class TSaveFile : public TWholeWrites {
public:
    explicit TSaveFile(const QString &Path, TFileAccess Access = TFileAccess::Usual,
                       TTargetLinks Links = TTargetLinks::FollowOwn);
    ~TSaveFile() override;
    bool open(OpenMode Mode) override;
    // Flushes and moves the file over its target; false (and the target untouched) when any
    // write failed, the reason then in FailureReason() and FileErrorReason(*this).
    bool commit();
    // Closing without a commit discards what was written.
    void close() override;
    // The open failed because of what is at the target (TFileBeside::Refused).
    bool Refused() const { return FBeside.Refused(); }

private:
    void Discard();
    TFileBeside FBeside;
};

// Writes Bytes as the whole content of Path (through TSaveFile). False with the reason in
// Japanese when the file could not be written; the old file is then unchanged.
bool SaveFileBytes(const QString &Path, const QByteArray &Bytes, TFileAccess Access, QString *Reason,
                   TTargetLinks Links = TTargetLinks::FollowOwn);

// ---- the program's own files in a folder other users may write ------------------------------
//
// The work folder (TempDir) may be a shared temporary folder where any local user can make
// files. A file the program keeps there is taken as its own only when it is a plain file of
// the user's: a link (which would send a write or a read to a file elsewhere), a folder, a
// pipe or another user's file is refused with a reason naming it, and is never followed,
// read, written or replaced.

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
// Reads a file the user named (a link followed, any owner) within Limit bytes, the same way:
// its size is checked before anything is held, a larger file (or one that grows past the
// bound while it is read) is Refused with the reason naming it and its size, and anything
// but a plain file (a pipe, a device, a folder) is refused unread.
TOwnRead ReadFileWithin(const QString &Path, qint64 Limit, QByteArray &Bytes, QString *Reason);

// Writes Bytes as the whole of Path, 0600, through the one writer with no link followed at
// Path (TTargetLinks::Refuse): a link or anything but a plain file of the user's there is
// refused with the reason naming it; on any failure Path is as it was.
bool SaveOwnFile(const QString &Path, const QByteArray &Bytes, QString *Reason);

// A file written at its end (opened with Append) that writes every byte or fails (see
// TWholeWrites). Given the descriptor of a file beside (TFileBeside::Fd), it writes that file
// through a copy of the descriptor and never opens the name again.
class TAppendFile : public TWholeWrites {
public:
    explicit TAppendFile(const QString &Path, int Fd = -1);
    bool open(OpenMode Mode) override;
    void close() override;
    // Cuts the file to Size bytes and writes on from there.
    bool resize(qint64 Size);

private:
    int FFd;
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

#pragma once
// The SQL history: one file "SQLLOGn.SQL" per recorded text in a folder, and the index
// "SQLLOG.IDX" naming them newest first. The index in memory is the program-wide list
// (SQLHistoryList()); the SQL window and the index adviser record and read through this
// class. Files are replaced whole (TSaveFile), so a failed write never leaves half a file; they
// are private to the user (0600), as what was typed may hold a password.
//
// Copies of the program on one home folder share the history: every change (a recording, a
// deletion, a move) takes the folder's lock file "SQLLOG.LCK", reads the index on disk again,
// changes that and writes it at once, so no copy overwrites an entry another recorded, and
// a deleted entry leaves the disk (its file and its index line) when it leaves the list.
// An entry that leaves the list because the history is full leaves the disk the same way.
//
// The program-wide list is the index of the work folder in use: when the option TempDir names
// another folder, Global() reads that folder's index (an empty list when it has none), so an
// index only ever names the files of its own folder, and the old folder keeps its history.
//
// The work folder may be a shared one (a temporary folder every local user can write): a file
// there is the history's only when it is a plain file of the user's. Entries and the index are
// written as new files of the user's renamed into place, never through a link and never into a
// file another user made first; a link or another user's file at one of the history's names
// is refused with a reason naming it, and a lock file that is not the user's is never waited
// on. A number whose file is there but which the index does not list is never written over.
#include "core/kdhistoryindex.h"
#include "core/kdsub_service.h"

#include <QString>
#include <QStringList>

class QLockFile;
#include <functional>
#include <optional>

class TSQLHistory
{
public:
    // Index: the list changed in place; Folder ends with a separator; Buffer = SQLBuf.
    TSQLHistory(QStringList &Index, const QString &Folder, int Buffer, TFileEncoding Encoding);
    // The program-wide list with the folder, size and encoding of the current options; the
    // list of the work folder in use, read again when the folder changed since it was read.
    static TSQLHistory Global();
    // Reads the index of the work folder in use into the program-wide list (start-up), its
    // encoding into SQLHistoryIndexEncoding(). A missing or unreadable index gives an empty list.
    // Returns what the user is told once: why the index was refused, or that it was damaged
    // (only its lines naming entries kept); empty for a sound index or none.
    static QString ReadGlobal();

    enum class TRecordResult { Recorded, Off, Failed };
    // Records Text (the editor's lines, CR LF after each) as the newest entry; the oldest
    // entries leave, files and all, until SQLBuf - 1 remain. Off: SQLBuf <= 0; Failed: the
    // folder or a file could not be written or removed, the index is as it was.
    TRecordResult Record(const QString &Text);
    // The message shown when recording failed.
    static QString FailureText();
    // Why the last change failed, in Japanese and naming the file (empty when it did not).
    const QString &FailureReason() const { return FReason; }
    // FailureText() and, on the next line, FailureReason().
    QString FailureMessage() const;
    // The reason of the failed recording of a statement the user was told of last: the same
    // failure again (every statement while another user's lock file is there) is not told
    // again; a recording that succeeds clears it.
    static QString &FailureSaid();

    // Deletes the entries at Positions of the list: their files and their index lines, at
    // once. False when the lock or the index could not be had or written; the list is then
    // as it was.
    bool Remove(const QList<int> &Positions);
    // Swaps the entries at positions A and B, in the list and in the index on disk at once.
    bool Swap(int A, int B);
    // Reads the index on disk under the lock into the list (when the file exists) and
    // writes it back in Encoding: what the program writes at exit, without overwriting what
    // another copy recorded.
    bool Flush(TFileEncoding Encoding);

    // The text of entry Position (0 = newest); nullopt when the file cannot be read.
    std::optional<QString> Read(int Position) const;
    // The file of entry Position.
    QString FilePath(int Position) const;
    int Count() const { return int(FIndex.size()); }

    // The index file path in Folder.
    static QString IndexPath(const QString &Folder);
    // Reads the index file: the encoding from its byte-order mark (UTF-8, UTF-16 LE/BE), the
    // system code page when it has none. A missing or unreadable file gives an empty list.
    static QStringList LoadIndex(const QString &Path, TFileEncoding *ReadEncoding = nullptr);
    // Writes the index in Encoding (with its mark, where it has one); false on failure.
    static bool SaveIndex(const QString &Path, const QStringList &Index, TFileEncoding Encoding);

    // The most an entry file is read to (a statement of hundreds of megabytes is recalled).
    static constexpr qint64 SQLHistoryEntryLimit = qint64(512) << 20;

private:
    bool WriteFile(const QString &Path, const QString &Text);
    // Removes the file of entry Name from the folder; true when it is gone (or never was). A
    // name that is not a plain file name of the folder ("..", a path) is never followed.
    bool RemoveEntryFile(const QString &Name);
    // Takes the folder's lock file; false at once when the file is not the user's own.
    bool Lock(QLockFile &Lock);
    // Keeps the first reason of a failure; returns false.
    bool Fail(const QString &Reason);
    // Runs Change on the index as it stands on disk (the list itself when no index file
    // exists yet) under the folder's lock; when Change returns true, writes the changed index
    // in Encoding and takes it as the list. False when the lock, Change or the write failed.
    bool Update(const std::function<bool(QStringList &)> &Change, TFileEncoding Encoding);
    QStringList &FIndex;
    QStringList FListed; // the index as the change found it on disk
    QString FReason;
    QString FFolder;
    int FBuffer;
    TFileEncoding FEncoding;
};


#pragma once
// Snapshots of a database's statistics: files "DBSTAT" + the file-safe database name + the
// local time "yyyymmddHHnn" (+ a two-digit counter when that minute is taken) + ".log" in
// the data folder's "stat/", one line per item (name, TAB, value), then two lines naming the
// server and the database the snapshot was taken of ("@server", "@database"), CR LF after
// every line, in the system code page without a byte-order mark (UTF-8 with its mark when a
// value has no form there). Also the filling of snapshot columns from such files and the
// increments between neighbouring columns. No widgets.
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

using TSnapshotLine = QPair<QString, QString>; // item name, value

// Whose statistics a snapshot holds: the server as the logon names it (host and port) and
// the database. The file-safe name of the file cannot tell two databases apart ("a:b" and
// "ab" clean to one name, "db1" + a stamp reads as "db" + a longer one), the lines written
// into the file can.
struct TSnapshotOwner {
    QString Server;
    QString Database;
    bool operator==(const TSnapshotOwner &) const = default;
};

// The data folder's "stat/" (ends with "/").
QString SnapshotFolder();
// "DBSTAT" + SafeFileName(Database).
QString SnapshotPrefix(const QString &Database);
// True for a name (without folder) that may be a snapshot of Database: the prefix, twelve
// digits that are a date and time ("yyyyMMddHHmm"), an optional two-digit counter (01-99),
// ".log". The name alone does not say whose snapshot it is (see SnapshotNames).
bool IsSnapshotName(const QString &Name, const QString &Database);
// The names of Owner's snapshots in `Folder` (default SnapshotFolder()), oldest first:
// sorted without regard to case in the user's locale, so a name with a counter follows the
// name of the same minute without one. A file that names its server and database counts
// when both are Owner's. A file that names none (written by an earlier version) counts by its
// name alone, and only when no other database of the server (ServerDatabases, asked once and
// only for such a file) could have written that name: such a file stays where it is and
// shows under neither database.
QStringList SnapshotNames(const TSnapshotOwner &Owner, const std::function<QStringList()> &ServerDatabases,
                          const QString &Folder = QString());
// The date text of a snapshot name: "yy/mm/dd hh:nn" from the twelve digits behind the
// prefix (a counter does not show); fewer characters when the name is shorter.
QString FileNameToDate(const QString &Name, const QString &Database);

// The bytes of a snapshot file.
QByteArray SnapshotBytes(const QList<TSnapshotLine> &Lines);
// The lines of a snapshot file's bytes: each split at its first TAB (a line without TAB has
// an empty key and the whole line as value). A byte-order mark decides the encoding, else the
// system code page.
QList<TSnapshotLine> ParseSnapshot(const QByteArray &Bytes);
// The lines naming Owner, written after the items.
QList<TSnapshotLine> SnapshotOwnerLines(const TSnapshotOwner &Owner);
// Takes the lines naming the owner out of Lines; the owner when the file names one.
std::optional<TSnapshotOwner> TakeSnapshotOwner(QList<TSnapshotLine> &Lines);
// Reads a snapshot file: its items in Lines (the owner's lines taken out, into Owner when
// given); false (and no lines) when it cannot be read.
bool ReadSnapshot(const QString &Path, QList<TSnapshotLine> &Lines, std::optional<TSnapshotOwner> *Owner = nullptr);
// Writes a new snapshot of Owner taken at `Now` into `Folder` (default SnapshotFolder(),
// created when missing) and returns its path: the items, then the lines naming Owner. The
// file is written whole under a temporary name and then renamed to the first free name,
// never over an existing snapshot. Throws TkdFileError naming the file when it cannot be
// written.
QString WriteSnapshot(const TSnapshotOwner &Owner, const QList<TSnapshotLine> &Lines, const QDateTime &Now,
                      const QString &Folder = QString());

// The values of one snapshot column for rows named `Items`: when the file has exactly as many
// lines as there are rows, line j fills row j; otherwise each line fills the first row of
// its name (exact comparison) and rows without a line stay empty.
QStringList SnapshotColumn(const QStringList &Items, const QList<TSnapshotLine> &Lines);

// Increments between neighbouring columns: Columns[0] holds the current values and the
// following ones the snapshots, newest first. Every column but the last becomes its
// difference to the next (older) column; the last keeps its values. Whole numbers subtract
// as 64-bit integers, decimals exactly; a text that is no number (empty, a name, a date)
// counts as 0.
void ApplyIncrements(QList<QStringList> &Columns);
// One difference as ApplyIncrements makes it.
QString IncrementText(const QString &Newer, const QString &Older);

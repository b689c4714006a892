#pragma once
// The SQL history's index file "SQLLOG.IDX" as the main window reads it at start-up and
// writes it at exit: its encoding is taken from a byte-order mark (the system code page
// when there is none) and the file is written back in the encoding it was read in.
#include "core/kdsub_service.h"

#include <QString>
#include <QStringList>

// The most the index file is read to: ample for any history (999 entries of "SQLLOGn.SQL"
// take some 30 kB even as UTF-16), so a damaged file of any size is read quickly.
inline constexpr qint64 SQLHistoryIndexLimit = 1 << 20;

// True when Name is the name of a history entry: "SQLLOG" + a number from 1, without leading
// zeros, + ".SQL" (letter case aside).
bool IsSQLHistoryEntryName(const QString &Name);

// Reads the index: one entry name per line (CR LF or LF), the file read without following a
// link and only when it is the user's own (the work folder may be a shared one), within
// SQLHistoryIndexLimit bytes. Only lines that name history entries are kept, each once. A
// missing file gives an empty list. ReadEncoding receives the encoding found (the system code
// page for a missing file or one without a mark). Damage (when given) receives, in Japanese
// and naming the file, why the file was refused, or that it was damaged (larger than the
// bound, or lines that name no entry, dropped); it is empty for a sound index or none.
QStringList LoadSQLHistoryIndex(const QString &Path, TFileEncoding *ReadEncoding = nullptr, QString *Damage = nullptr);
// Writes the index in Encoding (with its mark, where it has one), CR LF after each line,
// replacing the file whole as a new file of the user's (never through a link, never over
// another user's file); the folder is created when missing. False on failure, with the
// reason naming the file in Reason (when given).
bool SaveSQLHistoryIndex(const QString &Path, const QStringList &Index, TFileEncoding Encoding, QString *Reason = nullptr);
// The encoding the index was read in at start-up (the system code page until then).
TFileEncoding &SQLHistoryIndexEncoding();

#pragma once
// What a script output writes into its files besides each object's lines:
// - the later statements at the end of a file (keys, indexes, triggers, ... after every
//   definition and row), framed by comment lines that say where they begin, which stage each
//   group is and how many bytes they take, so that an output that continues the file finds
//   them in the file itself, whenever and by whichever run of the program it was written;
//   after them, inside the same frame, the record of the objects whose scripts the file
//   holds, so that an output that continues it never writes one of them a second time;
// - the encoding of a file in the system code page: CP932 while every character of the file
//   has a CP932 form that reads back as itself, else the whole file UTF-8 with its byte-order mark (never "?"), as the
//   program's other files of that code page (EncodeAnsiFileText).
#include "core/script_stage.h"
#include "core/kdsub_service.h"

#include <QString>
#include <QStringList>

class TAppendFile;

// The lines, each followed by CR LF.
QString ScriptLinesText(const QStringList &Lines);
// The bytes of ScriptLinesText in Encoding without a byte-order mark (for Ansi "?" where CP932
// lacks a character: callers that write a file use a file sink or TScriptSink::EncodeScriptFile).
QByteArray EncodeScriptLines(const QStringList &Lines, TFileEncoding Encoding);

// The lines of the later statements as they stand at the end of a script file: a first line
// that opens them, then each stage that holds statements under a heading line of its own,
// stage by stage, then the record of the objects written (Written, one entry each: a comment
// line under a heading line of its own). Empty when nothing is held or recorded. The closing
// line follows them (ScriptTailEnd).
QStringList ScriptTailBody(const TScriptHeld &Held, const QStringList &Written = {});
// The closing line of the later statements: it counts the bytes of Body in Encoding (no
// byte-order mark), the encoding the file holds them in.
QString ScriptTailEnd(const QStringList &Body, TFileEncoding Encoding);
// The statements of the body lines (first line to the line before the closing one), stage by
// stage, and the record's entries into Written when given; false when the lines are not such
// a body.
bool ParseScriptTailBody(const QStringList &Body, TScriptHeld &Held, QStringList *Written = nullptr);

// The most bytes of later statements (and record) a continued file may end with: those of a
// run over a hundred thousand objects take some tens of megabytes.
inline constexpr qint64 kMaxScriptTailBytes = qint64(256) << 20;

// The encoding a script file is written in from here on: `Chosen`, except that a file of the
// system code page (Ansi) that starts with the UTF-8 byte-order mark goes on in UTF-8.
TFileEncoding ScriptFileEncoding(const QString &Path, TFileEncoding Chosen);

// When the file of `File` (a run's copy of a script file, `Chosen` its encoding option) ends
// with later statements as the program writes them, byte for byte, takes them off its end
// into `Held` (and the record's entries into Written when given) and returns true; otherwise
// leaves the file as it is and returns false. Throws TkdFileError when the file cannot be
// read or cut.
bool TakeScriptTail(TAppendFile &File, TFileEncoding Chosen, TScriptHeld &Held, QStringList *Written = nullptr);

// The record of the objects whose scripts the script file at Path holds (the entries an
// output wrote at its end, ScriptTailBody), the file left as it is; empty when there is no
// such file or it does not end as the program writes it. Throws TkdFileError when the file
// cannot be read.
QStringList ScriptFileRecord(const QString &Path, TFileEncoding Chosen);

// Rewrites the file of `File`, written in CP932 so far, as UTF-8 with its byte-order mark;
// its next writes are UTF-8. Throws TkdFileError when it cannot be read, is not CP932 (an
// older file continued that holds other bytes), or cannot be written.
void SwitchScriptFileToUtf8(TAppendFile &File);

// The characters of Text that CP932 has no form for (or only a look-alike's), each once, in order.
QString CharactersWithoutAnsiForm(const QString &Text);

#pragma once
// The editor table: every object-type code reaches its editor window, and the DDL script of
// an object, through one dispatch. Each editor registers an open function and a script
// function under the code it serves (the program does it at start-up, tests register fakes);
// the connection window's OpenObject and OutputScript services go through here, so frames
// and the main window reach the editors without linking them.
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/script_stage.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <utility>

class QIODevice;
class QTemporaryFile;
class QWidget;
class TAppendFile;
class TkdConnForm;
class TOutputFiles;
class TScriptSink;

// The arguments an editor receives, for opening and for scripting alike.
struct TObjectArgs {
    int ObjectType = 0;            // the code the caller asked for (73 for a table partition, ...)
    QString Schema;                // empty for users, roles, tablespaces and schemas
    QString ObjectName;            // empty: a new object
    TOpenMode OpenMode = omDefine; // the page to open on
    int DefTopRecord = 0;          // row count of the data page (tables and views), 0 = default
    quint32 OID = 0;               // a function's OID; 0 = none
    QString TableName;             // table of a trigger, constraint or rule
    QString NewSchema;             // scripts of tables and views: the copy's schema and name
    QString NewObjectName;
    bool Index = false;            // table scripts: with the indexes
    bool operator==(const TObjectArgs &) const = default;
};

// What a script output into one file writes after every object's definition: the rows, kept in
// a temporary file as they come (memory stays flat however many rows the tables hold), and the
// statements of the later stages, kept in memory.
class TScriptSections {
public:
    // The rows' file is made in Folder (beside the output, on its disk) at the first row.
    explicit TScriptSections(const QString &Folder);
    ~TScriptSections();
    TScriptSections(const TScriptSections &) = delete;
    TScriptSections &operator=(const TScriptSections &) = delete;
    // Appends rows. Throws TkdFileError when they cannot be kept.
    void WriteRows(const QStringList &Lines);
    void Hold(TScriptStage Stage, const QStringList &Lines);
    const TScriptHeld &Held() const { return FHeld; }
    bool HasHeld() const;
    // Statements held by an earlier output of the same file, before the ones this run holds,
    // and the earlier output's record of the objects written, before this run's.
    void HoldFirst(const TScriptHeld &Held, const QStringList &Written = {});
    // Records an object whose script the file now holds (an entry of the record written with
    // the later statements; each once).
    void NoteWritten(const QString &Entry);
    const QStringList &Written() const { return FWritten; }
    bool HasRows() const { return FRows != nullptr; }
    // Writes the rows to Sink, in its encoding. Throws TkdFileError naming the failure.
    void WriteRowsTo(TScriptSink &Sink);
    // Writes the held statements and the record to Sink as the end of a script file: framed
    // by the lines that let an output continuing the file find them again (ScriptTailBody,
    // ScriptTailEnd). Nothing when none are held or recorded.
    void WriteHeldTo(TScriptSink &Sink) const;

private:
    QString FFolder;
    std::unique_ptr<QTemporaryFile> FRows; // UTF-8, whatever the script's encoding
    TScriptHeld FHeld;
    QStringList FWritten;
    QSet<QString> FWrittenSet;
};

// Where a script goes. A memory sink keeps the lines as text (no encoding); a file sink
// appends each line with CR LF to a device in the given encoding, never with a byte-order
// mark, so several scripts follow one another in one file. In the system code page (Ansi) a
// file stays CP932 while every character it holds has a CP932 form; the first line with a
// character CP932 lacks turns a run's script file (a TAppendFile) into UTF-8 with its mark,
// what it held before included, and the file goes on in UTF-8, also for the sinks that
// continue it later (script_file.h); on any other device such a line is refused with
// TkdFileError naming the characters. Never "?".
class TScriptSink {
public:
    TScriptSink() = default;                        // memory
    TScriptSink(QIODevice *Device, TFileEncoding Encoding);
    // A buffered file sink writes what is left (Flush); a failure then is recorded by the
    // run's file (TOutputFiles), which refuses to commit it.
    ~TScriptSink();
    TScriptSink(const TScriptSink &) = delete;
    TScriptSink &operator=(const TScriptSink &) = delete;
    // A file sink that keeps the bytes of many scripts and writes them in large pieces (a
    // script output into one file wrote each object's few lines with a call of their own).
    // Flush writes them; a failure throws TkdFileError as an unbuffered write does.
    void SetBuffered(bool On) { FBuffered = On; }
    void Flush();
    bool IsMemory() const { return FDevice == nullptr; }
    // Appends the lines (each followed by CR LF in a file). Throws TkdFileError when the
    // device refuses the bytes.
    void WriteLines(const QStringList &Lines);
    // An editor's script, at the sink's stage (SetStage): empty lines dropped when the script
    // option NullLine is on.
    void WriteScript(QStringList Lines);
    // A table's rows: into the sections of a script output into one file, else in place.
    void WriteRows(const QStringList &Lines);
    // Statements of an object's script that belong to a later stage: held by the sections of a
    // script output into one file (HoldSections), which writes them after every object's
    // definition and every table's rows; otherwise kept until the object's script ends
    // (EndObject), then written stage by stage.
    void WriteDeferred(QStringList Lines, TScriptStage Stage);
    void HoldSections(TScriptSections *Sections) { FSections = Sections; }
    // The stage WriteScript writes at: an index's, a trigger's or a rule's script belongs to a
    // later stage as a whole.
    void SetStage(TScriptStage Stage) { FStage = Stage; }
    TScriptStage Stage() const { return FStage; }
    // Writes what the object's script kept for its later stages, stage by stage (a sink that
    // holds no sections). The dispatch of scripts (OutputObjectScript) calls it at the end of
    // each object's script.
    void EndObject();
    // Lines written so far (to either kind of sink), and lines handed to the sections (of any
    // stage but the rows) so far; the stage of the last of them.
    qint64 LineCount() const { return FLineCount; }
    qint64 HeldCount() const { return FHeldCount; }
    TScriptStage LastHeldStage() const { return FLastHeld; }
    // Memory sink: the lines, and the text with every line followed by CR LF.
    const QStringList &Lines() const { return FLines; }
    QString Text() const;
    // The bytes of a whole script file of the lines: for Ansi CP932, or UTF-8 with its mark
    // when a character has no CP932 form (EncodeAnsiFileText); otherwise EncodeScriptLines.
    static QByteArray EncodeScriptFile(const QStringList &Lines, TFileEncoding Encoding);
    // The encoding the sink writes in (a CP932 file that turned UTF-8 writes UTF-8).
    TFileEncoding Encoding() const { return FEncoding; }
    // The files of the run this sink belongs to (a script output of many objects), where a
    // script that writes files of its own (a table's rows) opens them; null outside a run.
    TOutputFiles *Outputs() const { return FOutputs; }
    void SetOutputs(TOutputFiles *Outputs) { FOutputs = Outputs; }
    // The objects of their own a script wrote with its object (a table's constraints and, with
    // its indexes, its indexes), by object-type code, schema, name and table (a constraint's):
    // a script output records each as written into the file. TakeParts hands them over once.
    struct TPart {
        int Type = 0;
        QString Schema, Name, Table;
    };
    void NotePart(int Type, const QString &Schema, const QString &Name, const QString &Table = QString())
    {
        FParts.push_back({Type, Schema, Name, Table});
    }
    QList<TPart> TakeParts() { return std::exchange(FParts, {}); }

private:
    // The bytes of the lines for the device, switching a CP932 file to UTF-8 when needed.
    QByteArray FileBytes(const QStringList &Lines);
    // Writes bytes to the device, or keeps them while buffered.
    void Put(const QByteArray &Bytes);
    TOutputFiles *FOutputs = nullptr;
    QIODevice *FDevice = nullptr;
    bool FBuffered = false;
    QByteArray FBuffer;
    TFileEncoding FEncoding = TFileEncoding::Utf8;
    QStringList FLines;
    qint64 FLineCount = 0;
    qint64 FHeldCount = 0;
    TScriptStage FStage = TScriptStage::Definition;
    TScriptStage FLastHeld = TScriptStage::Definition;
    TScriptSections *FSections = nullptr;
    TScriptHeld FPending;
    QList<TPart> FParts;
};

// Opens the script file Path of a run for the next object's script, its folder made first:
// the run's first open replaces the file when Replace and continues it otherwise (created when
// missing); later opens continue it. The file is written beside Path and takes its place when
// the run commits Files, so a run that fails part way leaves every file as it was. Throws
// TkdFileError naming the path.
std::unique_ptr<TAppendFile> OpenScriptFile(TOutputFiles &Files, const QString &Path, bool Replace);
// Commits the files of a run (TOutputFiles::Commit). Throws TkdFileError naming the file.
void CommitScriptFiles(TOutputFiles &Files);

// Opens the editor window for the arguments; returns the window, or nullptr after the open
// one of the same object was brought to the front (or when the editor decided so itself).
using TOpenProc = std::function<QWidget *(TkdConnForm *Owner, const TObjectArgs &Args)>;
// Writes the object's DDL as a DDL line list to the sink; writes nothing for an object
// that cannot be loaded. May end with the silent abort.
using TScriptProc = std::function<void(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)>;

struct TEditorEntry {
    TOpenProc Open;
    TScriptProc Script;
};

// Registers (or replaces) the editor of an editor code: 2 users, 4 schemas, 45 tables,
// 46 indexes, 47 views, 51/52/55 the source editor's codes, 57 triggers, 58 sequences,
// 66 constraints, 68 roles, 69 tablespaces, 127 rules. Either function may be empty.
void RegisterEditor(int EditorCode, TOpenProc Open, TScriptProc Script = {});
void UnregisterEditor(int EditorCode);
void ClearEditorRegistry();
// The entry of an editor code; nullptr when none is registered.
const TEditorEntry *FindEditor(int EditorCode);

// The editor code that opens an object-type code and the arguments it receives: the codes
// 3 and 2 open the user editor, 126 and 4 the schema editor, 73 and 74 the table and index
// of the parent: ObjectName is the parent's name, "." and the partition's, each written as SQL
// writes a name ("a.b".p1 is a partition of a.b); a name of one part, or text that is no
// such name, gives an empty name, a new object. 46 passes the table (the table of a new index), 66 no page, 51 and 55 no OID,
// users/roles/tablespaces and schemas no schema. False for a code without an editor.
bool OpenArgsOf(int ObjectType, const QString &Schema, const QString &ObjectName,
                TOpenMode OpenMode, int DefTopRecord, quint32 OID, const QString &TableName,
                int &EditorCode, TObjectArgs &Args);

// The same for scripts: 126 is scripted as 4 and 51 by the source editor with its OID;
// 45 carries the copy's names and Index, 47 the copy's names. False for a code whose
// objects have no script (73, 74 and codes without an editor).
bool ScriptArgsOf(int ObjectType, const QString &Schema, const QString &ObjectName,
                  const QString &NewSchema, const QString &NewObjectName, quint32 OID,
                  const QString &TableName, bool Index, int &EditorCode, TObjectArgs &Args);

// The message for a code whose editor has not been registered.
QString EditorNotAvailableText();

// The dispatch behind TkdConnForm::OpenObject: hands the pending edit of the focused
// control over, opens the editor of the code, and returns its window or nullptr. The
// silent abort (the open window was raised) gives nullptr quietly; any other error is
// shown once and gives nullptr. A known code whose editor is not registered shows
// EditorNotAvailableText(); an unknown code gives nullptr silently.
QWidget *OpenObjectWindow(TkdConnForm *Owner, int ObjectType, const QString &Schema,
                          const QString &ObjectName, TOpenMode OpenMode, bool ShowRefObject,
                          int DefTopRecord, quint32 OID, const QString &TableName);

// The dispatch behind TkdConnForm::OutputScript: runs the script function of the code and
// swallows whatever it ends with. True when it wrote at least one line; when it wrote
// nothing, the reason goes to the log, never to the user.
bool OutputObjectScript(TkdConnForm *Owner, int ObjectType, const QString &Schema,
                        const QString &ObjectName, TScriptSink &Sink, const QString &NewSchema,
                        const QString &NewObjectName, quint32 OID, const QString &TableName);

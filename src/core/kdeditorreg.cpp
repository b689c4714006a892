#include "core/kdeditorreg.h"
#include "platform/file_error.h"
#include "platform/file_write.h"

#include "core/deparse_path.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "core/script_file.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryFile>
#include <utility>

Q_LOGGING_CATEGORY(lcScript, "vantor.script")

// ---- script sinks --------------------------------------------------------------------------

TScriptSink::TScriptSink(QIODevice *Device, TFileEncoding Encoding) : FDevice(Device), FEncoding(Encoding)
{
    // A script file of the system code page that became UTF-8 (with its mark) goes on in UTF-8.
    if (auto *file = dynamic_cast<TAppendFile *>(Device))
        FEncoding = ScriptFileEncoding(file->fileName(), Encoding);
}

TScriptSink::~TScriptSink()
{
    try {
        Flush();
    } catch (...) {
        // The run's file recorded the failure: it is not committed.
    }
}

void TScriptSink::Put(const QByteArray &Bytes)
{
    if (FBuffered) {
        FBuffer += Bytes;
        if (FBuffer.size() >= (1 << 18))
            Flush();
        return;
    }
    if (FDevice->write(Bytes) != Bytes.size())
        throw TkdFileError(QStringLiteral("スクリプトを書き込めません: %1").arg(FileErrorReason(*FDevice)));
}

void TScriptSink::Flush()
{
    if (!FDevice || FBuffer.isEmpty())
        return;
    const QByteArray bytes = std::exchange(FBuffer, QByteArray());
    if (FDevice->write(bytes) != bytes.size())
        throw TkdFileError(QStringLiteral("スクリプトを書き込めません: %1").arg(FileErrorReason(*FDevice)));
}

void TScriptSink::WriteLines(const QStringList &Lines)
{
    if (Lines.isEmpty())
        return;
    if (FDevice) {
        Put(FileBytes(Lines));
    } else {
        FLines += Lines;
    }
    FLineCount += Lines.size();
}

QByteArray TScriptSink::EncodeScriptFile(const QStringList &Lines, TFileEncoding Encoding)
{
    return Encoding == TFileEncoding::Ansi ? EncodeAnsiFileText(ScriptLinesText(Lines)) : EncodeScriptLines(Lines, Encoding);
}

QByteArray TScriptSink::FileBytes(const QStringList &Lines)
{
    if (FEncoding != TFileEncoding::Ansi)
        return EncodeScriptLines(Lines, FEncoding);
    const QString text = ScriptLinesText(Lines);
    bool ok = true;
    const QByteArray ansi = textcodec::encode(text, textcodec::AnsiCodePage, &ok);
    if (ok)
        return ansi;
    // A character CP932 lacks never becomes "?": the whole file turns to UTF-8 with its mark,
    // as the program's other files of the system code page (EncodeAnsiFileText). A device that
    // is no script file of a run cannot be rewritten: the script is refused, naming them.
    auto *file = dynamic_cast<TAppendFile *>(FDevice);
    if (!file)
        throw TkdFileError(QStringLiteral("Shift_JIS で書けない文字を含むため、スクリプトを書き込めません: %1")
                               .arg(CharactersWithoutAnsiForm(text)));
    // What is kept is CP932 and is converted with the rest of the file.
    Flush();
    SwitchScriptFileToUtf8(*file);
    FEncoding = TFileEncoding::Utf8;
    return text.toUtf8();
}

void TScriptSink::WriteScript(QStringList Lines)
{
    if (FStage != TScriptStage::Definition) {
        WriteDeferred(std::move(Lines), FStage);
        return;
    }
    RemoveBlankLines(Lines);
    WriteLines(Lines);
}

void TScriptSink::WriteRows(const QStringList &Lines)
{
    if (Lines.isEmpty())
        return;
    if (FSections)
        FSections->WriteRows(Lines);
    else
        WriteLines(Lines);
}

void TScriptSink::WriteDeferred(QStringList Lines, TScriptStage Stage)
{
    RemoveBlankLines(Lines);
    if (Lines.isEmpty())
        return;
    if (Stage == TScriptStage::Definition) {
        WriteLines(Lines);
    } else if (Stage == TScriptStage::Rows) {
        WriteRows(Lines);
    } else if (FSections) {
        FSections->Hold(Stage, Lines);
        FHeldCount += Lines.size();
        FLastHeld = Stage;
    } else {
        FPending[size_t(Stage)] += Lines;
    }
}

void TScriptSink::EndObject()
{
    TScriptHeld pending;
    std::swap(pending, FPending);
    for (const QStringList &lines : pending)
        WriteLines(lines);
}

// ---- the sections of a script output into one file ------------------------------------------

TScriptSections::TScriptSections(const QString &Folder) : FFolder(Folder) {}

TScriptSections::~TScriptSections() = default;

void TScriptSections::WriteRows(const QStringList &Lines)
{
    if (Lines.isEmpty())
        return;
    if (!FRows) {
        auto rows = std::make_unique<QTemporaryFile>(QDir(FFolder).filePath(QStringLiteral(".rows-XXXXXX")));
        if (!rows->open())
            throw TkdFileError(QStringLiteral("スクリプトを書き込めません: %1 (%2)").arg(rows->fileTemplate(), FileErrorReason(*rows)));
        FRows = std::move(rows);
    }
    const QByteArray bytes = EncodeScriptLines(Lines, TFileEncoding::Utf8);
    if (FRows->write(bytes) != bytes.size())
        throw TkdFileError(QStringLiteral("スクリプトを書き込めません: %1").arg(FileErrorReason(*FRows)));
}

void TScriptSections::Hold(TScriptStage Stage, const QStringList &Lines)
{
    FHeld[size_t(Stage)] += Lines;
}

bool TScriptSections::HasHeld() const
{
    for (const QStringList &stage : FHeld)
        if (!stage.isEmpty())
            return true;
    return false;
}

void TScriptSections::HoldFirst(const TScriptHeld &Held, const QStringList &Written)
{
    for (size_t i = 0; i < FHeld.size(); ++i)
        FHeld[i] = Held[i] + FHeld[i];
    const QStringList mine = std::exchange(FWritten, QStringList());
    FWrittenSet.clear();
    for (const QString &entry : Written + mine)
        NoteWritten(entry);
}

void TScriptSections::NoteWritten(const QString &Entry)
{
    if (!FWrittenSet.contains(Entry)) {
        FWrittenSet.insert(Entry);
        FWritten << Entry;
    }
}

void TScriptSections::WriteRowsTo(TScriptSink &Sink)
{
    if (!FRows)
        return;
    if (!FRows->flush() || !FRows->seek(0))
        throw TkdFileError(QStringLiteral("スクリプトを書き込めません: %1").arg(FileErrorReason(*FRows)));
    // A block of whole lines at a time, through the sink (which writes them in the script's
    // encoding): the rows of a large table never stand in memory whole.
    constexpr qint64 kBlock = 1 << 20;
    QByteArray pending;
    while (!FRows->atEnd()) {
        const QByteArray block = FRows->read(kBlock);
        if (block.isEmpty() && !FRows->atEnd())
            throw TkdFileError(QStringLiteral("スクリプトを書き込めません: %1").arg(FileErrorReason(*FRows)));
        pending += block;
        const qsizetype cut = FRows->atEnd() ? pending.size() : pending.lastIndexOf("\r\n") + 2;
        if (cut < 2)
            continue;
        QStringList lines = QString::fromUtf8(pending.constData(), cut).split(QStringLiteral("\r\n"));
        lines.removeLast(); // the text ends with a line's CR LF
        Sink.WriteLines(lines);
        pending.remove(0, cut);
    }
}

void TScriptSections::WriteHeldTo(TScriptSink &Sink) const
{
    const QStringList body = ScriptTailBody(FHeld, FWritten);
    if (body.isEmpty())
        return;
    Sink.WriteLines(body);
    // Counted in the encoding the file holds them in, once they are written.
    Sink.WriteLines({ScriptTailEnd(body, Sink.Encoding())});
}

std::unique_ptr<TAppendFile> OpenScriptFile(TOutputFiles &Files, const QString &Path, bool Replace)
{
    // The folder the user chose for the scripts: made as any folder of the user's.
    const QString dir = QFileInfo(Path).absolutePath();
    if (!QDir().mkpath(dir))
        throw TkdFileError(QStringLiteral("フォルダを作成できません: %1").arg(dir));
    QString reason;
    std::unique_ptr<TAppendFile> file = Files.Open(Path, !Replace, &reason);
    if (!file)
        throw TkdFileError(QStringLiteral("ファイルを作成できません: %1 (%2)").arg(Path, reason));
    return file;
}

void CommitScriptFiles(TOutputFiles &Files)
{
    QString error;
    if (!Files.Commit(&error))
        throw TkdFileError(QStringLiteral("スクリプトファイルを保存できません: %1").arg(error));
}

QString TScriptSink::Text() const
{
    return ScriptLinesText(FLines);
}

// ---- the registry --------------------------------------------------------------------------

namespace {
QMap<int, TEditorEntry> &Registry()
{
    static QMap<int, TEditorEntry> registry;
    return registry;
}

// The parent of a partition named as the parent's name, "." and the partition's, each as SQL
// writes a name (a parent a.b: "a.b".p1), read by the one name reader; empty for a name of one
// part or text that reads as no two-part name.
QString ParentName(const QString &Name)
{
    const TSqlName name = ReadSqlName(Name, TNameLength::AsStored());
    return name.Ok() && name.Parts.size() == 2 ? name.Parts.first() : QString();
}
} // namespace

void RegisterEditor(int EditorCode, TOpenProc Open, TScriptProc Script)
{
    Registry().insert(EditorCode, TEditorEntry{std::move(Open), std::move(Script)});
}

void UnregisterEditor(int EditorCode)
{
    Registry().remove(EditorCode);
}

void ClearEditorRegistry()
{
    Registry().clear();
}

const TEditorEntry *FindEditor(int EditorCode)
{
    auto it = Registry().constFind(EditorCode);
    return it == Registry().constEnd() ? nullptr : &it.value();
}

namespace {

// What an editor receives besides the object type, the object name and the page.
enum TArgPart : unsigned {
    apSchema = 1,         // the schema (not for users, roles, tablespaces and schemas)
    apTopRecord = 2,      // the row count of the data page
    apOID = 4,            // the function's OID
    apTableName = 8,      // the table of a trigger, constraint or rule
    apParentName = 16,    // the parent's name instead of the name (partitions, ParentName)
    apDefinePage = 32,    // always the definition page (a one-page editor)
    apCopyNames = 64,     // scripts: the copy's schema and name
    apIndex = 128,        // scripts: with the indexes
};

// One row per object-type code that has an editor: the editor that opens it and what that
// receives, and the editor that scripts it (0: no script) and what that receives.
struct TEditorRoute {
    int ObjectType;
    int OpenEditor;
    unsigned OpenParts;
    int ScriptEditor;
    unsigned ScriptParts;
};

constexpr TEditorRoute EditorRoutes[] = {
    {2, 2, 0, 2, 0},
    {3, 2, 0, 2, 0},
    {4, 4, 0, 4, 0},
    {126, 4, 0, 4, 0}, // the login schema is a schema like any other, for its script too
    {68, 68, 0, 68, 0},
    {69, 69, 0, 69, 0},
    {45, 45, apSchema | apTopRecord, 45, apSchema | apCopyNames | apIndex},
    {47, 47, apSchema | apTopRecord, 47, apSchema | apCopyNames},
    // An index receives the table of a new one (INDEX → 新規作成 of a table editor); an
    // existing index is known by its schema and name alone.
    {46, 46, apSchema | apTableName, 46, apSchema},
    {58, 58, apSchema, 58, apSchema},
    {55, 55, apSchema, 55, apSchema},
    // Procedures are scripted by the source editor like functions, by their OID.
    {51, 51, apSchema, 51, apSchema | apOID},
    {52, 52, apSchema | apOID, 52, apSchema | apOID},
    {57, 57, apSchema | apTableName, 57, apSchema | apTableName},
    {127, 127, apSchema | apTableName, 127, apSchema | apTableName},
    {66, 66, apSchema | apTableName | apDefinePage, 66, apSchema | apTableName},
    // Partitions open the editor of their parent and have no script of their own.
    {73, 45, apSchema | apParentName, 0, 0},
    {74, 46, apSchema | apParentName, 0, 0},
};

const TEditorRoute *RouteOf(int ObjectType)
{
    for (const TEditorRoute &route : EditorRoutes)
        if (route.ObjectType == ObjectType)
            return &route;
    return nullptr;
}

// The arguments named by Parts, from the caller's values.
TObjectArgs ArgsOf(unsigned Parts, int ObjectType, const QString &Schema, const QString &ObjectName,
                   TOpenMode OpenMode, const TObjectArgs &Extra)
{
    TObjectArgs args;
    args.ObjectType = ObjectType;
    args.OpenMode = (Parts & apDefinePage) ? omDefine : OpenMode;
    args.ObjectName = (Parts & apParentName) ? ParentName(ObjectName) : ObjectName;
    if (Parts & apSchema)
        args.Schema = Schema;
    if (Parts & apTopRecord)
        args.DefTopRecord = Extra.DefTopRecord;
    if (Parts & apOID)
        args.OID = Extra.OID;
    if (Parts & apTableName)
        args.TableName = Extra.TableName;
    if (Parts & apCopyNames) {
        args.NewSchema = Extra.NewSchema;
        args.NewObjectName = Extra.NewObjectName;
    }
    if (Parts & apIndex)
        args.Index = Extra.Index;
    return args;
}

} // namespace

bool OpenArgsOf(int ObjectType, const QString &Schema, const QString &ObjectName, TOpenMode OpenMode,
                int DefTopRecord, quint32 OID, const QString &TableName, int &EditorCode, TObjectArgs &Args)
{
    const TEditorRoute *route = RouteOf(ObjectType);
    if (!route) {
        Args = TObjectArgs();
        Args.ObjectType = ObjectType;
        Args.OpenMode = OpenMode;
        return false;
    }
    TObjectArgs extra;
    extra.DefTopRecord = DefTopRecord;
    extra.OID = OID;
    extra.TableName = TableName;
    EditorCode = route->OpenEditor;
    Args = ArgsOf(route->OpenParts, ObjectType, Schema, ObjectName, OpenMode, extra);
    return true;
}

bool ScriptArgsOf(int ObjectType, const QString &Schema, const QString &ObjectName,
                  const QString &NewSchema, const QString &NewObjectName, quint32 OID,
                  const QString &TableName, bool Index, int &EditorCode, TObjectArgs &Args)
{
    const TEditorRoute *route = RouteOf(ObjectType);
    if (!route || route->ScriptEditor == 0) {
        Args = TObjectArgs();
        Args.ObjectType = ObjectType;
        return false;
    }
    TObjectArgs extra;
    extra.OID = OID;
    extra.TableName = TableName;
    extra.NewSchema = NewSchema;
    extra.NewObjectName = NewObjectName;
    extra.Index = Index;
    EditorCode = route->ScriptEditor;
    Args = ArgsOf(route->ScriptParts, ObjectType, Schema, ObjectName, omDefine, extra);
    return true;
}

QString EditorNotAvailableText()
{
    return QStringLiteral("このオブジェクトのウィンドウはまだ利用できません。");
}

QWidget *OpenObjectWindow(TkdConnForm *Owner, int ObjectType, const QString &Schema,
                          const QString &ObjectName, TOpenMode OpenMode, bool ShowRefObject,
                          int DefTopRecord, quint32 OID, const QString &TableName)
{
    Q_UNUSED(ShowRefObject); // accepted from the callers; it does not change the window
    QWidget *window = nullptr;
    try {
        CommitActiveEdit();
        int code = 0;
        TObjectArgs args;
        if (!OpenArgsOf(ObjectType, Schema, ObjectName, OpenMode, DefTopRecord, OID, TableName, code, args))
            return nullptr;
        const TEditorEntry *entry = FindEditor(code);
        if (!entry || !entry->Open) {
            ShowMessageBox(EditorNotAvailableText(), MB_ICONINFORMATION | MB_OK);
            return nullptr;
        }
        // A copy: an editor may register or unregister while it is being built.
        const TOpenProc open = entry->Open;
        window = open(Owner, args);
    } catch (const EAbort &) {
        return nullptr;
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
        return nullptr;
    } catch (...) {
        return nullptr;
    }
    return window;
}

bool OutputObjectScript(TkdConnForm *Owner, int ObjectType, const QString &Schema,
                        const QString &ObjectName, TScriptSink &Sink, const QString &NewSchema,
                        const QString &NewObjectName, quint32 OID, const QString &TableName)
{
    int code = 0;
    TObjectArgs args;
    if (!ScriptArgsOf(ObjectType, Schema, ObjectName, NewSchema, NewObjectName, OID, TableName,
                      TScriptOption::Global().Index, code, args)) {
        qCInfo(lcScript) << "no script for object type" << ObjectType << Schema << ObjectName;
        return false;
    }
    const TEditorEntry *entry = FindEditor(code);
    if (!entry || !entry->Script) {
        qCInfo(lcScript) << "no script editor registered for object type" << ObjectType;
        return false;
    }
    // A script held back whole (an identity column's sequence) is a script as well.
    const qint64 before = Sink.LineCount() + Sink.HeldCount();
    const TScriptProc script = entry->Script;
    // Each object's script starts at its definition; what it kept for later stages follows its
    // own definition (and rows) when no sections of a run hold it, also after a script that
    // ended part way (what it wrote stays, as before).
    Sink.SetStage(TScriptStage::Definition);
    // The definitions are read under the path that names the objects the script does not
    // write in its own schema with their schemas (core/deparse_path.h).
    db::Connection *conn = Owner ? Owner->dbsMain() : nullptr;
    const TDeparseRegion region(conn);
    try {
        TDeparseRegion::Use(conn, ScriptDeparsePath(args.NewSchema.isEmpty() ? args.Schema : args.NewSchema,
                                                    Owner ? Owner->CurrentSchema() : QString()));
        script(Owner, args, Sink);
    } catch (const EAbort &) {
        // Every script function may end this way.
    } catch (const TkdFileError &) {
        // A file the output could not write ends the output: it is no failure of this
        // object's script, and the objects after it would meet the same file.
        Sink.SetStage(TScriptStage::Definition);
        throw;
    } catch (const std::exception &e) {
        qCInfo(lcScript) << "script of" << Schema << ObjectName << "failed:" << e.what();
    } catch (...) {
        qCInfo(lcScript) << "script of" << Schema << ObjectName << "failed";
    }
    Sink.SetStage(TScriptStage::Definition);
    Sink.EndObject();
    if (Sink.LineCount() + Sink.HeldCount() == before) {
        qCInfo(lcScript) << "script of" << Schema << ObjectName << "is empty (object not found?)";
        return false;
    }
    return true;
}

bool TkdConnForm::OutputScript(int ObjectType, const QString &Schema, const QString &ObjectName,
                               TScriptSink &Sink, const QString &NewSchema, const QString &NewObjectName,
                               quint32 OID, const QString &TableName)
{
    return OutputObjectScript(this, ObjectType, Schema, ObjectName, Sink, NewSchema, NewObjectName, OID, TableName);
}

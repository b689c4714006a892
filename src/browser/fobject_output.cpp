// Script output, printing and full-text search of the selected objects: all three take each
// object's DDL from OutputScript. The login schema's code (126) is scripted as a schema (4).
#include "browser/fobject.h"
#include "platform/file_error.h"
#include "platform/file_write.h"

#include "browser/fgrep.h"
#include "browser/fsoption.h"
#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "browser/savedsource.h"
#include "browser/script_needs.h"
#include "browser/scriptout.h"
#include "controls/fprint.h"
#include "controls/kdcomctrls.h"
#include "core/deparse_path.h"
#include "core/kdeditorreg.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "core/script_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <optional>

namespace {

// Type code of a row for scripting.
int ScriptCode(int image)
{
    return image == 126 ? 4 : image;
}

// Announces rows to a script batch with the codes, names and OIDs WriteItemScript passes, so
// that the scripts of many objects of a kind read their catalogs together.
void Announce(TScriptBatch &batch, const TObjListRow &row)
{
    const TListObject o = ListObjectOf(row.Caption, row.ImageIndex, row.SubItems);
    if (o.Type == 52) {
        bool ok = false;
        const quint32 oid = o.Oid.toUInt(&ok);
        if (ok)
            batch.Add(ScriptCode(o.Type), o.Schema, o.Name, QString(), oid);
        return;
    }
    const bool hasTable = o.Type == 57 || o.Type == 127 || o.Type == 66;
    batch.Add(ScriptCode(o.Type), o.Schema, o.Name, hasTable ? o.Table : QString());
}

// Takes the later statements and the record of the objects written that an earlier output
// (or an earlier object of this run) left at the end of `file` off it, into `sections`, which
// writes them again after what this run adds (stage by stage, the record continued): the
// objects of a later output (the functions after the tables) then stand before the keys,
// triggers and checks of an earlier one. A file that does not end with them as the program
// wrote them is simply continued.
void TakeTail(TAppendFile &file, TFileEncoding encoding, TScriptSections &sections)
{
    TScriptHeld held;
    QStringList written;
    if (TakeScriptTail(file, encoding, held, &written))
        sections.HoldFirst(held, written);
}

void TakeEarlierTail(TOutputFiles &outputs, const QString &path, TFileEncoding encoding, TScriptSections &sections)
{
    const std::unique_ptr<TAppendFile> file = OpenScriptFile(outputs, path, false);
    TakeTail(*file, encoding, sections);
}

// Writes the rows and then the held statements and the record to `sink`; false when there
// was nothing to write.
bool PutSectionsTo(TScriptSink &sink, TScriptSections &sections)
{
    if (!sections.HasRows() && !sections.HasHeld() && sections.Written().isEmpty())
        return false;
    sections.WriteRowsTo(sink);
    sections.WriteHeldTo(sink);
    return true;
}

// The same at the end of the run's copy of the file at `path` (started empty by the overwrite
// option when the run opens it first here).
bool PutSections(TOutputFiles &outputs, const QString &path, TScriptSections &sections, TFileEncoding encoding,
                 bool replace)
{
    if (!sections.HasRows() && !sections.HasHeld() && sections.Written().isEmpty())
        return false;
    const std::unique_ptr<TAppendFile> file = OpenScriptFile(outputs, path, replace);
    TScriptSink sink(file.get(), encoding);
    sink.SetBuffered(true);
    PutSectionsTo(sink, sections);
    sink.Flush();
    return true;
}

// ---- a file per object with the rows in data files -------------------------------------------

// The files of such an output, by what they hold, each in the order of its group: the
// objects' definitions (in the order of what stands on what), the rows' data files, the file
// of the later statements, and the privileges' files.
struct TRunFiles {
    QStringList Groups[4];
    void Add(int Group, const QString &File)
    {
        if (!Groups[Group].contains(File))
            Groups[Group] << File;
    }
};
enum { kRunDefinitions, kRunData, kRunLater, kRunGrants };

const QString kLaterFile = QStringLiteral("_POST_DATA.SQL");
const QString kOrderFile = QStringLiteral("_RUN_ORDER.TXT");

QString RunGroupHeading(int Group)
{
    switch (Group) {
    case kRunDefinitions: return QStringLiteral("# 1. 定義");
    case kRunData: return QStringLiteral("# 2. データ");
    case kRunLater: return QStringLiteral("# 3. 後続の文 (制約・インデックス・外部キー・トリガー・ルール・シーケンスの値)");
    default: return QStringLiteral("# 4. 権限");
    }
}

// The files an earlier output listed in the order file at `path` (a file of the output folder
// per line, "./" and its path; a heading line per group), by group. Nothing for a file that
// is not there or holds no such list.
TRunFiles ReadRunOrder(const QString &path, const QDir &folder)
{
    TRunFiles files;
    // Within a bound: a list of a hundred thousand files takes some megabytes. A file past it
    // is no list of the program's, and read as none.
    constexpr qint64 kMaxRunOrderBytes = qint64(64) << 20;
    QByteArray bytes;
    if (ReadFileWithin(path, kMaxRunOrderBytes, bytes, nullptr) != TOwnRead::Read)
        return files;
    int group = -1;
    for (const QString &line : QString::fromUtf8(bytes).split(u'\n')) {
        for (int g = kRunDefinitions; g <= kRunGrants; ++g)
            if (line == RunGroupHeading(g))
                group = g;
        if (group >= 0 && line.startsWith(QStringLiteral("./")))
            files.Add(group, QDir::cleanPath(folder.absoluteFilePath(line.mid(2))));
    }
    return files;
}

// Writes the order file of the output folder: the files of the earlier outputs it lists
// (when the output continues its files) and of this one, group by group, in the order one
// run of them brings back the schema and the rows. UTF-8, a line per file, "./" and its path
// from the output folder. Returns its path; empty when there is no file to name.
QString WriteRunOrder(TOutputFiles &outputs, const QString &folderPath, bool replace, const TRunFiles &run)
{
    const QDir folder(folderPath);
    const QString path = folder.absoluteFilePath(kOrderFile);
    TRunFiles files = replace ? TRunFiles() : ReadRunOrder(outputs.FileOf(path), folder);
    bool any = false;
    for (int g = kRunDefinitions; g <= kRunGrants; ++g)
        for (const QString &file : run.Groups[g])
            files.Add(g, file);
    for (const QStringList &group : files.Groups)
        any = any || !group.isEmpty();
    if (!any)
        return QString();
    QString text = QStringLiteral("# スクリプトの実行順: 次のファイルをこの順に一度ずつ実行して下さい。\n");
    for (int g = kRunDefinitions; g <= kRunGrants; ++g) {
        if (files.Groups[g].isEmpty())
            continue;
        text += RunGroupHeading(g) + u'\n';
        for (const QString &file : files.Groups[g])
            text += QStringLiteral("./") + folder.relativeFilePath(file) + u'\n';
    }
    const std::unique_ptr<TAppendFile> file = OpenScriptFile(outputs, path, true);
    const QByteArray bytes = text.toUtf8();
    if (file->write(bytes) != bytes.size())
        throw TkdFileError(QStringLiteral("ファイルを書き込めません: %1 (%2)").arg(path, FileErrorReason(*file)));
    return outputs.FileOf(path);
}

// The later statements of every object of such an output, and the record of the objects
// written into the folder, into the one file of the output folder that runs after the data
// files (the earlier outputs' taken off its end before: continued stage by stage as a one-file
// output's end); added to `run` when the file holds any.
void PutLaterFile(TOutputFiles &outputs, const QString &path, bool replace, TScriptSections &sections,
                  TFileEncoding encoding, TRunFiles &run)
{
    if (PutSections(outputs, path, sections, encoding, replace) || (!replace && QFileInfo(path).isFile()))
        run.Add(kRunLater, outputs.FileOf(path));
}

// The rows as the statements over the selected objects take them (TScriptOrderKeys): a
// position per row, in the order of `rows`.
TScriptOrderKeys ObjectKeysOf(const TObjectListModel *m, const QList<int> &rows)
{
    TScriptOrderKeys keys;
    for (int row : rows) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        const bool hasTable = o.Type == 57 || o.Type == 127 || o.Type == 66;
        keys.Add(o.Type, o.Schema, hasTable ? o.Table : QString(), o.Name, o.Type == 52 ? o.Oid : QString());
    }
    return keys;
}

// Key of a table among the selected ones.
QString TableKey(const QString &schema, const QString &name)
{
    return schema + QChar(1) + name;
}

// The lines of the closing message that name the objects an output left out because the
// files it continues hold them from an earlier output (none when there are none).
QString WrittenBeforeText(const QStringList &objects)
{
    if (objects.isEmpty())
        return QString();
    return QStringLiteral("\r\n出力先のファイルに以前の出力で書かれているため、出力しなかったオブジェクト"
                          "(書き直すには「すでに同じファイルが存在する場合は上書きする」をオンにして下さい): %1 個\r\n")
               .arg(objects.size())
           + objects.join(QStringLiteral("\r\n"));
}

} // namespace

bool TfrmObject::WriteItemScript(int row, TScriptSink &sink)
{
    const TObjectListModel *m = lstObject->Model();
    return WriteObjectScript(ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems), sink);
}

bool TfrmObject::WriteObjectScript(const TListObject &o, TScriptSink &sink)
{
    const int code = ScriptCode(o.Type);
    // A function is known by its OID: a row whose OID is no number ends the command with
    // the conversion error instead of passing as an object without a script.
    if (o.Type == 52)
        return OutputScript(code, o.Schema, o.Name, sink, QString(), QString(), ObjectOid(o), QString());
    const bool hasTable = o.Type == 57 || o.Type == 127 || o.Type == 66;
    return OutputScript(code, o.Schema, o.Name, sink, QString(), QString(), 0, hasTable ? o.Table : QString());
}

TfrmObject::TIndexFacts TfrmObject::IndexFactsOf(const QString &schema, const QString &name)
{
    TIndexFacts facts;
    dbsMain()->protect([&] {
        db::Query *q = OpenSQL(BackingConstraintSQL(), {schema, name});
        if (!q->isEmpty()) {
            facts.BacksConstraint = q->field(0).asBoolean();
            facts.TableSchema = q->field(1).asString();
            facts.Table = q->field(2).asString();
        }
        q->close();
    });
    return facts;
}

QSet<QString> TfrmObject::TypeMadeRoutines()
{
    const TObjectListModel *m = lstObject->Model();
    QStringList oids;
    for (int row : lstObject->SelectedRows()) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        bool ok = false;
        if (o.Type == 52 && o.Oid.toUInt(&ok) && ok)
            oids << o.Oid;
    }
    QSet<QString> made;
    if (oids.isEmpty())
        return made;
    dbsMain()->protect([&] {
        db::Query *q = OpenSQL(TypeMadeRoutinesSQL(), {QLatin1Char('{') + oids.join(QLatin1Char(',')) + QLatin1Char('}')});
        for (; !q->eof(); q->next())
            made.insert(q->field(0).asString());
        q->close();
    });
    return made;
}

QList<int> TfrmObject::ScriptOrderOf(const QList<int> &rows)
{
    if (rows.size() < 2)
        return rows;
    const TScriptOrderKeys keys = ObjectKeysOf(lstObject->Model(), rows);
    QList<TScriptEdge> edges;
    dbsMain()->protect([&] {
        db::Query *q = OpenSQL(ScriptOrderSQL(), keys.Params());
        for (; !q->eof(); q->next())
            edges << TScriptEdge{q->field(0).asInteger(), q->field(1).asInteger(), q->field(2).asBoolean()};
        q->close();
    });
    QList<int> ordered;
    ordered.reserve(rows.size());
    for (int at : ScriptOrder(int(rows.size()), edges))
        ordered << rows.at(at);
    return ordered;
}

QList<TScriptNeed> TfrmObject::ScriptNeedsOf(const QList<int> &rows, bool indexes)
{
    QList<TScriptNeed> needs;
    if (rows.isEmpty())
        return needs;
    const QStringList params = ObjectKeysOf(lstObject->Model(), rows).Params() << (indexes ? QStringLiteral("t") : QStringLiteral("f"));
    dbsMain()->protect([&] {
        db::Query *q = OpenSQL(ScriptNeedsSQL(), params);
        for (; !q->eof(); q->next()) {
            const int at = q->field(0).asInteger();
            if (at >= 0 && at < rows.size())
                needs << TScriptNeed{rows.at(at), q->field(1).asString(), q->field(2).asString(), q->field(3).asBoolean(),
                                     q->field(4).asBoolean()};
        }
        q->close();
    });
    return needs;
}

QList<TScriptNeed> TfrmObject::ScriptNeedsReadingAhead(const QList<int> &rows, bool indexes, TScriptBatch &batch)
{
    const std::function<void()> readAhead = batch.ReadAhead();
    if (!readAhead)
        return ScriptNeedsOf(rows, indexes);
    bool done = false;
    // The work is handed to the needs statement's first wait; a statement answered before
    // any wait (or none sent) leaves it to be run here, and it never outlives this call.
    struct TMeanwhile {
        db::Connection *Conn;
        ~TMeanwhile() { Conn->setMeanwhile({}); }
    } meanwhile{dbsMain()};
    dbsMain()->setMeanwhile([&readAhead, &done] {
        done = true;
        readAhead();
    });
    const QList<TScriptNeed> needs = ScriptNeedsOf(rows, indexes);
    dbsMain()->setMeanwhile({});
    if (!done)
        readAhead();
    return needs;
}

// ---------------------------------------------------------------------------------------------
// Script output

// The state of one script output, shared by its stages.
struct TfrmObject::TScriptRun {
    // The options the dialog left: where the output goes and what it writes.
    TScriptRun(TfrmObject &f, const QString &path, const QString &nameTable)
        : F(f), M(f.lstObject->Model()), Opt(TScriptOption::Global()), NameTable(nameTable)
    {
        Plan.Path = Opt.OneScript ? path.trimmed() : NormalizeScriptFolder(path);
        Plan.OneScript = Opt.OneScript;
        Plan.Dir = Opt.Dir;
        Plan.Grant = Opt.Grant;
        Plan.GrantMode = Opt.GrantMode;
        Plan.TypesFirst = f.FTreePane->Order() == TTreeOrder::TypeFirst;
    }
    // After the plan's path is known not to be empty: the files and the order they are written in.
    void Open(TFileEncoding encoding)
    {
        Encoding = encoding;
        Replace = Opt.SameName;
        RowsApart = !Plan.OneScript && Opt.Insert && (Opt.InsertMode == 1 || Opt.InsertMode == 2);
        LaterPath = Plan.OneScript ? Plan.Path : RowsApart ? QDir(Plan.Path).absoluteFilePath(kLaterFile) : QString();
    }

    TfrmObject &F;
    const TObjectListModel *M;
    const TScriptOption &Opt;
    const QString NameTable;
    TScriptPlan Plan;
    TFileEncoding Encoding = TFileEncoding::Ansi;
    // Every file of the run is written beside its target and replaces it at the end: with the
    // overwrite option (SameName) the run's first open of a file starts it empty, otherwise
    // it continues what the file held. A run that ends with an error leaves every file as it
    // was; one stopped with Esc keeps what it wrote.
    TOutputFiles Outputs;
    bool Replace = false;
    int Written = 0;
    // Objects that another object's script writes: nothing of their own is written.
    QStringList EmptyScripts, WithTheirTables, WithTheirTypes;
    // Objects an earlier output already wrote into the files this one continues: not again.
    QStringList WrittenBefore;
    std::optional<TScriptLoopScope> Lookups;
    // A file per object whose tables' rows go to data files: the sections hold across the
    // files. Each object's file holds its definition, the data files the rows, and one file
    // the later statements of every object; an order file names them in the order to run.
    bool RowsApart = false;
    // The file that ends with the later statements of every object and the record of the
    // objects written: the one file, or with the rows apart the folder's file of the later
    // statements. A file per object otherwise keeps both at the end of each object's file.
    QString LaterPath;
    TRunFiles Run;
    // Into one file the objects go in an order a single run accepts: each after what it
    // depends on; so do the files of an output whose rows stand apart. The file per object
    // otherwise keeps the list's order (and its names).
    QList<int> Order;
    // Ended before the closing message: the loop's search path is the session's again then.
    std::unique_ptr<TScriptBatch> Batch;
    QSet<QString> TypeMade;
    // What earlier outputs wrote into a file this output continues (the record at its end), by
    // file; nothing when the output writes its files afresh.
    QHash<QString, QSet<QString>> Records;
    // Of an index: whether it backs a key (its table's script writes it), and its table.
    QHash<int, TIndexFacts> IndexFacts;
    QList<int> Selected;
    // The tables whose scripts this output writes (TableKey).
    QSet<QString> Tables;
    // What the objects need and the output does not write, by the position of each need.
    QHash<int, QList<TScriptNeed>> NeedsOf;
    QSet<int> NotWritten;
    TScriptNeedList NeedList;
    std::unique_ptr<TScriptSections> Sections;
    // Into one file, what the output needs heads what it writes: before its first object's
    // script (an output that writes nothing leaves the file as it was).
    bool NeedsHeadWritten = true;
    std::unique_ptr<TAppendFile> OneFile;
    std::unique_ptr<TScriptSink> OneSink;
    // The rows the loop writes, in the order they are written.
    QList<int> Walk;
    int Walked = 0;
    QString OrderFile;
    // With the overwrite option, a file per object: files an earlier output wrote beside this
    // run's that would make again what is no longer there, found before the run's files
    // replace theirs and moved aside after (MoveAside), each "old → new".
    QStringList Stale, MovedAside;

    TListObject ObjectOf(int row) const
    {
        return ListObjectOf(M->Row(row).Caption, M->Row(row).ImageIndex, M->Row(row).SubItems);
    }
    QString RowName(int row) const
    {
        const TListObject o = ObjectOf(row);
        return QuoteIdentifier(o.Schema, false) + u'.' + QuoteIdentifier(o.Name, false);
    }
    // The rows in the order they are written (the selection's when no order was asked).
    QList<int> OrderedRows() const { return Order.isEmpty() ? F.lstObject->SelectedRows() : Order; }
    const QSet<QString> &RecordOf(const QString &file)
    {
        auto it = Records.find(file);
        if (it == Records.end()) {
            const QStringList entries = Replace ? QStringList() : ScriptFileRecord(file, Encoding);
            it = Records.insert(file, QSet<QString>(entries.begin(), entries.end()));
        }
        return *it;
    }
    // The file of a table's script (a file per object, under no name of a name table).
    QString TableFile(const QString &schema, const QString &name) const
    {
        return LaterPath.isEmpty() ? ScriptFilePath(Plan, schema, NameOfObjectType(45), ScriptFileName(name, QString()))
                                   : LaterPath;
    }
    const TIndexFacts &IndexOf(int row, const TListObject &o)
    {
        auto it = IndexFacts.find(row);
        if (it == IndexFacts.end())
            it = IndexFacts.insert(row, F.IndexFactsOf(o.Schema, o.Name));
        return *it;
    }
    // Whether an earlier output wrote the object into the file where its script goes (`file`),
    // by the record's entry of its own: an index or a constraint a table's script wrote is
    // recorded by name in the file of that table's script (TScriptSink::NotePart), so one
    // added to the table since is written, never taken for written.
    bool WrittenEarlier(int row, const TListObject &o, const QString &file)
    {
        if (RecordOf(file).contains(ScriptRecordEntry(o.Type, o.Schema, o.Name, o.Table, o.Arguments)))
            return true;
        if (o.Type == 45)
            return RecordOf(file).contains(ScriptRecordEntry(45, o.Schema, o.Name, QString(), QString(), true));
        if (o.Type == 46) {
            const TIndexFacts &index = IndexOf(row, o);
            return !index.BacksConstraint && !index.Table.isEmpty()
                   && RecordOf(TableFile(index.TableSchema, index.Table)).contains(ScriptRecordEntry(46, o.Schema, o.Name, QString(), QString()));
        }
        if (o.Type == 66 && !o.Table.isEmpty())
            return RecordOf(TableFile(o.Schema, o.Table)).contains(ScriptRecordEntry(66, o.Schema, o.Name, o.Table, QString()));
        return false;
    }
    // Whether the object is written by another object's script or not at all, so that nothing
    // of its own is written (those another script writes are noted for the closing message).
    bool ComesWithAnother(int row, const TListObject &o)
    {
        // A range type's constructors come with the type: no script and no privileges of their own.
        if (o.Type == 52 && TypeMade.contains(o.Oid)) {
            WithTheirTypes << o.Schema + u'.' + o.Name;
            return true;
        }
        // The index of a materialised view, which the output does not write.
        if (NotWritten.contains(row))
            return true;
        if (o.Type == 46) {
            const TIndexFacts &index = IndexOf(row, o);
            if (index.BacksConstraint) {
                WithTheirTables << o.Schema + u'.' + o.Name;
                return true;
            }
            if (Opt.Index && Tables.contains(TableKey(index.TableSchema, index.Table)))
                return true;
        }
        // A constraint of a selected table, and a domain's (no table), which its domain's
        // script writes.
        if (o.Type == 66 && (o.Table.isEmpty() || Tables.contains(TableKey(o.Schema, o.Table))))
            return true;
        // A view's query rule is the view (the list no longer shows it): never written alone.
        return o.Type == 127 && o.Name == QLatin1String("_RETURN");
    }
    // The files an earlier output wrote into the folders of this run's files and this run does
    // not write again, that a replay of the folder would run to make what is gone: with the rows
    // in data files, every file the earlier order file named (the run's order file, data files
    // and later statements are its own: those files no longer belong to the folder's run);
    // otherwise a file that ends with the program's record of which no object is in the
    // database any more (a table dropped since). A file that does not end with the program's
    // record is never one of them, nor is any file when the run was stopped with Esc.
    void FindStale()
    {
        if (!Replace || Plan.OneScript || Walked < int(Walk.size()))
            return;
        QSet<QString> mine, folders;
        for (const QString &f : Outputs.Files()) {
            mine.insert(QDir::cleanPath(f));
            folders.insert(QFileInfo(f).absolutePath());
        }
        auto add = [&](const QString &f) {
            if (!mine.contains(f) && !Stale.contains(f) && QFileInfo(f).isFile())
                Stale << f;
        };
        const QDir folder(Plan.Path);
        if (RowsApart) {
            const TRunFiles earlier = ReadRunOrder(folder.absoluteFilePath(kOrderFile), folder);
            for (const QStringList &group : earlier.Groups)
                for (const QString &f : group)
                    add(f);
        }
        for (const QString &dir : folders) {
            for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
                const QString f = QDir::cleanPath(info.absoluteFilePath());
                if (mine.contains(f) || Stale.contains(f) || IsMovedAside(f))
                    continue;
                const QStringList entries = ScriptFileRecord(f, Encoding);
                if (entries.isEmpty())
                    continue;
                // A check that fails (the server gone by now) keeps the file: the output the run
                // wrote is committed all the same.
                bool there = true;
                try {
                    F.dbsMain()->protect([&] {
                        db::Query *q = F.OpenSQL(RecordedObjectsExistSQL(), RecordedObjectsParams(entries));
                        there = q->isEmpty() || q->field(0).asBoolean();
                        q->close();
                    });
                } catch (const std::exception &) {
                    there = true;
                }
                if (!there)
                    add(f);
            }
        }
    }
    // A name MoveAside gave: ".old", ".old2", ... at its end.
    static bool IsMovedAside(const QString &File)
    {
        static const QRegularExpression aside(QStringLiteral("\\.old\\d*$"), QRegularExpression::CaseInsensitiveOption);
        return aside.match(File).hasMatch();
    }
    // Renames each stale file (after the run's files replaced theirs): the name with ".old"
    // after it, or ".old2", ".old3", ... where that name is taken; no file is removed or
    // written over. One that cannot be renamed stays, and is named as staying.
    void MoveAside()
    {
        for (const QString &f : Stale) {
            QString to = f + QStringLiteral(".old");
            for (int n = 2; QFileInfo::exists(to); ++n)
                to = f + QStringLiteral(".old") + QString::number(n);
            const bool moved = QFile::rename(f, to);
            MovedAside << QDir::toNativeSeparators(f) + (moved ? QStringLiteral(" → ") + QDir::toNativeSeparators(to)
                                                               : QStringLiteral(" (名前を変更できませんでした)"));
        }
    }
    // The object's script name from the name table (a file per object only; empty: none).
    QString ScriptNameOf(const TListObject &o)
    {
        QString scriptName;
        if (NameTable.isEmpty() || Plan.OneScript)
            return scriptName;
        // The name table is found on the session's own search path.
        TDeparseRegion::Use(F.dbsMain(), QString());
        F.dbsMain()->protect([&] {
            db::Query *q = F.OpenSQL(NameTableSQL(NameTable), {o.Schema, o.Name, NameOfObjectType(o.Type)});
            if (!q->isEmpty() && !q->field(0).isNull())
                scriptName = q->field(0).asString();
            q->close();
        });
        return scriptName;
    }
};

void TfrmObject::actScriptExecute()
{
    if (lstObject->SelectedRows().isEmpty())
        return;
    QString path, nameTable;
    if (!TfrmScriptOption::ShowWindow(this, path, nameTable))
        return;
    // The wait cursor outlives the run's files (discarded when they were not committed).
    std::optional<TkdWaitCursor> wait;
    TScriptRun run(*this, path, nameTable);
    if (run.Plan.Path.isEmpty())
        return;
    const TFileEncoding encoding = GetFileEncoding();
    wait.emplace();
    run.Open(encoding);
    GatherScriptObjects(run);
    // (An empty list would make the loop walk the whole selection.)
    run.Walked = run.Walk.isEmpty() ? 0 : ObjectLoop(true, run.Walk, [&](int row) { return WriteScriptObject(run, row); });
    EndScriptFiles(run);
    run.Batch.reset();
    // A selection that vanished meanwhile (the list was refilled) wrote nothing: no success.
    // One whose every object the files hold already leaves them as they were, and says so.
    if (run.Walked == 0) {
        if (!run.WrittenBefore.isEmpty())
            ShowMessageBox(QStringLiteral("スクリプトは出力されませんでした。") + WrittenBeforeText(run.WrittenBefore),
                           MB_ICONWARNING | MB_OK);
        return;
    }
    run.FindStale();
    CommitScriptFiles(run.Outputs);
    run.MoveAside();
    ReportScriptRun(run);
}

// What the output writes and what it leaves out, found before anything is written: the order,
// the objects an earlier output wrote into the files this one continues, the tables whose
// scripts write their constraints and indexes, and what the objects need that it does not write.
void TfrmObject::GatherScriptObjects(TScriptRun &run)
{
    run.Lookups.emplace(this);
    run.Order = run.Plan.OneScript || run.RowsApart ? ScriptOrderOf(lstObject->SelectedRows()) : QList<int>();
    run.Batch = std::make_unique<TScriptBatch>(this);
    // Announced in the order they are written: the blocks read ahead follow it.
    for (int row : run.OrderedRows())
        Announce(*run.Batch, run.M->Row(row));
    run.TypeMade = TypeMadeRoutines();
    // Into one file, or a file per object with the rows apart: what an earlier output wrote is
    // known before anything is written, and left out of what this one reads.
    for (int row : lstObject->SelectedRows()) {
        const TListObject o = run.ObjectOf(row);
        if (!run.Replace && !run.LaterPath.isEmpty() && run.WrittenEarlier(row, o, run.LaterPath))
            run.WrittenBefore << QuoteIdentifier(o.Schema, false) + u'.' + QuoteIdentifier(o.Name, false);
        else
            run.Selected << row;
    }
    // The tables whose scripts this output writes: a table's constraints (and, with the
    // indexes option, its indexes) are written by them, once. A table an earlier output wrote
    // is not among them: what the files lack of it (an index or a check added since) is
    // written on its own.
    for (int row : run.Selected) {
        const TListObject o = run.ObjectOf(row);
        if (o.Type == 45
            && (run.Replace || !run.LaterPath.isEmpty() || !run.WrittenEarlier(row, o, run.TableFile(o.Schema, o.Name))))
            run.Tables.insert(TableKey(o.Schema, o.Name));
    }
    // What the objects need and the output does not write (domains, materialised views,
    // extensions, ...), found before anything is written, and the listed indexes of
    // materialised views, which are not written: named at the head of what the output writes
    // (of each object's file, its own) and in the closing message. The tables' facts are read
    // meanwhile.
    const QList<TScriptNeed> needs = ScriptNeedsReadingAhead(run.Selected, run.Opt.Index, *run.Batch);
    for (const TScriptNeed &n : needs) {
        run.NeedsOf[n.Position] << n;
        if (n.Skipped)
            run.NotWritten.insert(n.Position);
    }
    run.NeedList = ScriptNeedList(needs, [&run](int row) { return run.RowName(row); });
    // In one file, every object's definition comes first, then every table's rows, then what
    // the scripts hold for the later stages (keys, indexes, triggers, ...), also of an earlier
    // output that the file continues; with a file per object each file keeps that order
    // inside it, unless the rows stand apart.
    run.Sections = std::make_unique<TScriptSections>(run.Plan.OneScript ? QFileInfo(run.Plan.Path).absolutePath()
                                                                        : run.Plan.Path);
    if (!run.Replace && (run.Plan.OneScript || (run.RowsApart && QFileInfo(run.LaterPath).isFile())))
        TakeEarlierTail(run.Outputs, run.LaterPath, run.Encoding, *run.Sections);
    run.NeedsHeadWritten = !run.Plan.OneScript || run.NeedList.IsEmpty();
    const QSet<int> selectedSet(run.Selected.begin(), run.Selected.end());
    for (int row : run.OrderedRows())
        if (selectedSet.contains(row))
            run.Walk << row;
}

// One object of the loop: its script (and privileges) into its file, or nothing where another
// object's script writes it or an earlier output's files hold it. Always true: the loop goes on.
bool TfrmObject::WriteScriptObject(TScriptRun &run, int row)
{
    const TObjectListModel *m = run.M;
    const TListObject o = run.ObjectOf(row);
    const QString typeName = m->SubItem(row, kSubTypeName).isEmpty() ? NameOfObjectType(o.Type)
                                                                     : m->SubItem(row, kSubTypeName);
    if (run.ComesWithAnother(row, o))
        return true;
    const QString fileName = ScriptFileName(o.Name, run.ScriptNameOf(o));
    const QString scriptPath = ScriptFilePath(run.Plan, o.Schema, typeName, fileName);
    // A file per object: what an earlier output wrote into the object's file.
    if (!run.Replace && run.LaterPath.isEmpty() && run.WrittenEarlier(row, o, scriptPath)) {
        run.WrittenBefore << run.RowName(row);
        return true;
    }
    // The entry of the record of what the files hold.
    const QString entry = ScriptRecordEntry(o.Type, o.Schema, o.Name, o.Table, o.Arguments, o.Type == 45 && run.Opt.Index);
    // With the rows apart, the definition is kept until it is known to hold a line: an
    // object whose script is all later statements (an index, a trigger) gets no file.
    // Otherwise a file per object ends with the object's rows and later statements, and
    // the record, after what an earlier object or output left there.
    std::unique_ptr<TAppendFile> file;
    std::unique_ptr<TScriptSink> fileSink;
    TScriptSink kept;
    std::unique_ptr<TScriptSections> own;
    if (run.Plan.OneScript && !run.OneSink) {
        // The one file stays open for the whole loop (an open per object cost more than
        // the writes).
        run.OneFile = OpenScriptFile(run.Outputs, run.Plan.Path, run.Replace);
        run.OneSink = std::make_unique<TScriptSink>(run.OneFile.get(), run.Encoding);
        run.OneSink->SetBuffered(true);
        run.OneSink->SetOutputs(&run.Outputs);
        run.OneSink->HoldSections(run.Sections.get());
    }
    if (!run.NeedsHeadWritten) {
        run.OneSink->WriteLines(ScriptNeedComment(run.NeedList));
        run.NeedsHeadWritten = true;
    }
    if (!run.RowsApart && !run.Plan.OneScript) {
        file = OpenScriptFile(run.Outputs, scriptPath, run.Replace);
        own = std::make_unique<TScriptSections>(QFileInfo(scriptPath).absolutePath());
        TakeTail(*file, run.Encoding, *own);
        fileSink = std::make_unique<TScriptSink>(file.get(), run.Encoding);
    }
    TScriptSink &sink = run.RowsApart ? kept : run.Plan.OneScript ? *run.OneSink : *fileSink;
    TScriptSections &held = own ? *own : *run.Sections;
    sink.SetOutputs(&run.Outputs);
    // What this object needs and the output does not write heads its own file.
    const QStringList needComment =
        run.NeedsOf.contains(row)
            ? ScriptNeedComment(ScriptNeedList(run.NeedsOf.value(row), [&run](int at) { return run.RowName(at); }))
            : QStringList();
    sink.HoldSections(&held);
    if (!run.Plan.OneScript && !run.RowsApart)
        sink.WriteLines(needComment);
    const qint64 linesBefore = sink.LineCount(), heldBefore = sink.HeldCount();
    const qsizetype opened = run.Outputs.Files().size();
    const bool wrote = WriteItemScript(row, sink);
    const QList<TScriptSink::TPart> parts = sink.TakeParts();
    if (wrote) {
        ++run.Written;
        held.NoteWritten(entry);
        for (const TScriptSink::TPart &part : parts)
            held.NoteWritten(ScriptRecordEntry(part.Type, part.Schema, part.Name, part.Table, QString()));
    } else {
        run.EmptyScripts << o.Schema + u'.' + o.Name;
    }
    // The files the script opened itself are its rows' data files.
    for (const QString &data : run.Outputs.Files().mid(opened))
        run.Run.Add(kRunData, data);
    if (run.Plan.Grant)
        WriteScriptGrants(run, o, typeName, fileName, sink, linesBefore, heldBefore);
    if (own)
        PutSectionsTo(*fileSink, *own);
    if (run.RowsApart && !kept.Lines().isEmpty()) {
        file = OpenScriptFile(run.Outputs, scriptPath, run.Replace);
        TScriptSink(file.get(), run.Encoding).WriteLines(needComment + kept.Lines());
        run.Run.Add(kRunDefinitions, run.Outputs.FileOf(scriptPath));
    }
    return true;
}

// The privileges of an object whose script `sink` took (linesBefore, heldBefore: its counts
// before the script): into the script, or the privileges' file of the plan.
void TfrmObject::WriteScriptGrants(TScriptRun &run, const TListObject &o, const QString &typeName,
                                   const QString &fileName, TScriptSink &sink, qint64 linesBefore, qint64 heldBefore)
{
    const QString grantPath = GrantFilePath(run.Plan, o.Schema, typeName, fileName);
    const QString oid = o.Type == 52 ? o.Oid : QString();
    if (grantPath.isEmpty() && sink.LineCount() == linesBefore && sink.HeldCount() > heldBefore) {
        // A script held back whole (an identity column's sequence, which its table
        // makes) keeps its privileges behind it.
        TScriptSink grants;
        OutputGrant(o.Schema, o.Name, grants, 1, typeName, oid);
        sink.WriteDeferred(grants.Lines(), sink.LastHeldStage());
    } else if (grantPath.isEmpty()) {
        OutputGrant(o.Schema, o.Name, sink, 1, typeName, oid);
    } else {
        // The shared grant file starts by the overwrite rule with the first object
        // that has privileges; an object without any (a trigger, a rule) makes no file.
        TScriptSink grants;
        OutputGrant(o.Schema, o.Name, grants, 1, typeName, oid);
        if (!grants.Lines().isEmpty()) {
            const std::unique_ptr<TAppendFile> grantFile = OpenScriptFile(run.Outputs, grantPath, run.Replace);
            TScriptSink(grantFile.get(), run.Encoding).WriteLines(grants.Lines());
            run.Run.Add(kRunGrants, run.Outputs.FileOf(grantPath));
        }
    }
}

// The ends of the files after the loop: the one file's rows, later statements and record; with
// the rows apart, the file of the later statements and the order file.
void TfrmObject::EndScriptFiles(TScriptRun &run)
{
    if (run.OneSink)
        run.OneSink->Flush();
    run.OneSink.reset();
    run.OneFile.reset();
    // Also after Esc: the objects written so far are complete and their rows and held
    // statements follow them. An error discards the whole run, held statements included.
    if (run.Plan.OneScript)
        PutSections(run.Outputs, run.Plan.Path, *run.Sections, run.Encoding, run.Replace);
    if (run.RowsApart && run.Walked > 0) {
        PutLaterFile(run.Outputs, run.LaterPath, run.Replace, *run.Sections, run.Encoding, run.Run);
        run.OrderFile = WriteRunOrder(run.Outputs, run.Plan.Path, run.Replace, run.Run);
    }
}

// The closing message of an output that wrote its files.
void TfrmObject::ReportScriptRun(const TScriptRun &run)
{
    // Nothing written (the selection held only objects that come with others, or none could
    // be scripted) is said so, with the reasons; it was reported as an output before.
    QString text = run.Written > 0 ? QStringLiteral("スクリプトが出力されました。") : QStringLiteral("スクリプトは出力されませんでした。");
    // Objects whose script came out empty (no script builder yet, or it failed) are named.
    if (!run.EmptyScripts.isEmpty())
        text += QStringLiteral("\r\nスクリプトを作成できなかったオブジェクト: %1 個\r\n").arg(run.EmptyScripts.size())
                + run.EmptyScripts.join(QStringLiteral("\r\n"));
    if (run.Written == 0 && !run.WithTheirTables.isEmpty())
        text += QStringLiteral("\r\n主キー・一意制約のインデックスは、テーブルのスクリプトに制約と共に出力されます: %1 個\r\n")
                    .arg(run.WithTheirTables.size())
                + run.WithTheirTables.join(QStringLiteral("\r\n"));
    if (run.Written == 0 && !run.WithTheirTypes.isEmpty())
        text += QStringLiteral("\r\n範囲型の作成関数は、型のスクリプトに含まれます: %1 個\r\n").arg(run.WithTheirTypes.size())
                + run.WithTheirTypes.join(QStringLiteral("\r\n"));
    // What the continued files hold already is not written twice: run once, they would make
    // it twice (a table's rows doubled, a key or an index refused as already there).
    text += WrittenBeforeText(run.WrittenBefore);
    if (!run.OrderFile.isEmpty())
        text += QStringLiteral("\r\nファイルは次のファイルに記した順に実行して下さい。\r\n%1").arg(QDir::toNativeSeparators(run.OrderFile));
    // The files of an earlier output that no longer belong to the folder's run, renamed so that
    // a replay of the folder does not make again what is gone.
    if (!run.MovedAside.isEmpty())
        text += QStringLiteral("\r\n以前の出力で書かれ、今回の出力に含まれないファイル (削除されたオブジェクトなど) の名前を"
                               "変更しました: %1 個\r\n")
                    .arg(run.MovedAside.size())
                + run.MovedAside.join(QStringLiteral("\r\n"));
    // The files of the system code page that hold a character CP932 cannot hold as itself
    // are UTF-8 with their mark, whole: said, so that they are run as UTF-8.
    QStringList utf8Files;
    if (run.Encoding == TFileEncoding::Ansi)
        for (const QString &file : run.Outputs.Files())
            if (QFileInfo(file).fileName() != kOrderFile && ScriptFileEncoding(file, run.Encoding) == TFileEncoding::Utf8)
                utf8Files << QDir::toNativeSeparators(file);
    if (!utf8Files.isEmpty())
        text += QStringLiteral("\r\nShift_JIS で表せない文字を含むため、UTF-8 (BOM 付き) で出力したファイル: %1 個\r\n")
                    .arg(utf8Files.size())
                + utf8Files.join(QStringLiteral("\r\n"));
    // What the output did not write and what it wrote needs: never an output's success alone.
    text += ScriptNeedMessage(run.NeedList);
    ShowMessageBox(text, (run.EmptyScripts.isEmpty() && run.NeedList.IsEmpty() && run.WrittenBefore.isEmpty() ? MB_ICONINFORMATION
                                                                                                             : MB_ICONWARNING)
                             | MB_OK);
}

// ---------------------------------------------------------------------------------------------
// Print

void TfrmObject::PrintSelected()
{
    if (lstObject->SelectedRows().isEmpty())
        return;
    const TObjectListModel *m = lstObject->Model();
    TfrmPrint::BeginPrint();
    struct End {
        ~End() { TfrmPrint::EndPrint(); }
    } end;
    const TScriptLoopScope lookups(this);
    TScriptBatch batch(this);
    for (int row : lstObject->SelectedRows())
        Announce(batch, m->Row(row));
    const int selected = int(lstObject->SelectedRows().size());
    const int walked = ObjectLoop(true, [&](int row) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        if (o.Type == 46 && IndexFactsOf(o.Schema, o.Name).BacksConstraint)
            return true;
        TScriptSink sink;
        WriteItemScript(row, sink);
        TfrmPrint::PrintSource(o.Schema + u'.' + o.Name, sink.Lines(), true);
        return true;
    });
    if (walked < selected) // Esc stopped the loop
        TfrmPrint::PagesStopped();
}

void TfrmObject::actPrintExecute()
{
    TfrmPrint::ShowWindow(QStringLiteral("選択したオブジェクト"), [this] { PrintSelected(); });
}

// ---------------------------------------------------------------------------------------------
// Full-text search

void TfrmObject::actGrepExecute()
{
    QString word = FListPane->cmbFind->currentText();
    int scope = lstObject->SelectedRows().isEmpty() ? 1 : 0;
    bool charCase = false;
    if (!TfrmGrep::ShowWindow(word, scope, charCase) || word.isEmpty())
        return;
    Grep(word, scope, charCase);
}

void TfrmObject::Grep(const QString &word, int scope, bool charCase)
{
    TScriptOption &opt = TScriptOption::Global();
    const bool oldInsert = opt.Insert;
    opt.Insert = false;
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{opt.Insert, oldInsert};
    TkdWaitCursor wait;

    TObjectListModel *m = lstObject->Model();
    std::vector<TObjListRow> candidates;
    if (scope == 0) {
        for (int row : lstObject->SelectedRows())
            candidates.push_back(m->Row(row));
    } else {
        if (scope == 3) {
            trvObject->setCurrentItem(trvObject->topLevelItem(0));
            ShowObject(true);
        } else if (scope == 2) {
            ShowObject(true);
        }
        for (int row = 0; row < m->rowCount(); ++row)
            candidates.push_back(m->Row(row));
    }
    if (candidates.empty())
        return;
    // The list keeps its columns and shows the hits only.
    const QList<TObjListColumn> columns = m->Columns();
    m->SetColumns(columns);
    // The hits stay as they are when the catalog changes (no notice fills the list anew).
    FListHoldsHits = true;
    const QSignalBlocker quietTree(trvObject);
    FHitsNote.clear();
    TkdLoopScope loop;
    const QString needle = charCase ? word : word.toUpper();
    const int total = int(candidates.size());
    const TScriptLoopScope lookups(this);
    {
        TScriptBatch batch(this);
        for (const TObjListRow &c : candidates)
            Announce(batch, c);
        for (int n = 0; n < total; ++n) {
            if (loop.Step(n + 1, total)) {
                // Esc: the hits so far stay, and both the message and the status bar (as long
                // as the list holds them) say that they are the hits of part of the objects.
                FHitsNote = QStringLiteral("（検索を中断したため、%1 個中 %2 個のオブジェクトまでの検索結果です。）").arg(total).arg(n);
                ShowMessageBox(QStringLiteral("検索を中断しました。\r\n%1 個中 %2 個のオブジェクトを検索し、%3 個が見つかりました。")
                                   .arg(total)
                                   .arg(n)
                                   .arg(m->rowCount()),
                               MB_ICONINFORMATION | MB_OK);
                return;
            }
            const TObjListRow &c = candidates[size_t(n)];
            TScriptSink sink;
            WriteObjectScript(ListObjectOf(c.Caption, c.ImageIndex, c.SubItems), sink);
            const QString text = charCase ? sink.Text() : sink.Text().toUpper();
            if (text.contains(needle)) {
                std::vector<TObjListRow> hit{c};
                m->AppendRows(std::move(hit));
            }
        }
    }
    ShowMessageBox(QStringLiteral("検索を完了しました。"), MB_ICONINFORMATION | MB_OK);
}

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
#include <QSignalBlocker>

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
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return files;
    int group = -1;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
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

// ---------------------------------------------------------------------------------------------
// Script output

void TfrmObject::actScriptExecute()
{
    if (lstObject->SelectedRows().isEmpty())
        return;
    QString path, nameTable;
    if (!TfrmScriptOption::ShowWindow(this, path, nameTable))
        return;
    const TScriptOption &opt = TScriptOption::Global();
    TScriptPlan plan;
    plan.Path = opt.OneScript ? path.trimmed() : NormalizeScriptFolder(path);
    plan.OneScript = opt.OneScript;
    plan.Dir = opt.Dir;
    plan.Grant = opt.Grant;
    plan.GrantMode = opt.GrantMode;
    plan.TypesFirst = FTreePane->Order() == TTreeOrder::TypeFirst;
    if (plan.Path.isEmpty())
        return;
    const TFileEncoding encoding = GetFileEncoding();
    TkdWaitCursor wait;
    // Every file of the run is written beside its target and replaces it at the end: with the
    // overwrite option (SameName) the run's first open of a file starts it empty, otherwise
    // it continues what the file held. A run that ends with an error leaves every file as it
    // was; one stopped with Esc keeps what it wrote.
    TOutputFiles outputs;
    const bool replace = opt.SameName;

    const TObjectListModel *m = lstObject->Model();
    int written = 0;
    // Objects that another object's script writes: nothing of their own is written.
    QStringList emptyScripts, withTheirTables, withTheirTypes;
    // Objects an earlier output already wrote into the files this one continues: not again.
    QStringList writtenBefore;
    const TScriptLoopScope lookups(this);
    // A file per object whose tables' rows go to data files: the sections hold across the
    // files. Each object's file holds its definition, the data files the rows, and one file
    // the later statements of every object; an order file names them in the order to run.
    const bool rowsApart = !plan.OneScript && opt.Insert && (opt.InsertMode == 1 || opt.InsertMode == 2);
    // The file that ends with the later statements of every object and the record of the
    // objects written: the one file, or with the rows apart the folder's file of the later
    // statements. A file per object otherwise keeps both at the end of each object's file.
    const QString laterPath = plan.OneScript ? plan.Path : rowsApart ? QDir(plan.Path).absoluteFilePath(kLaterFile) : QString();
    TRunFiles run;
    // Into one file the objects go in an order a single run accepts: each after what it
    // depends on; so do the files of an output whose rows stand apart. The file per object
    // otherwise keeps the list's order (and its names).
    const QList<int> order = plan.OneScript || rowsApart ? ScriptOrderOf(lstObject->SelectedRows()) : QList<int>();
    // Ended before the closing message: the loop's search path is the session's again then.
    auto batch = std::make_unique<TScriptBatch>(this);
    // Announced in the order they are written: the blocks read ahead follow it.
    for (int row : order.isEmpty() ? lstObject->SelectedRows() : order)
        Announce(*batch, m->Row(row));
    const QSet<QString> typeMade = TypeMadeRoutines();
    // What earlier outputs wrote into a file this output continues (the record at its end), by
    // file; nothing when the output writes its files afresh.
    QHash<QString, QSet<QString>> records;
    const auto recordOf = [&](const QString &file) -> const QSet<QString> & {
        auto it = records.find(file);
        if (it == records.end()) {
            const QStringList entries = replace ? QStringList() : ScriptFileRecord(file, encoding);
            it = records.insert(file, QSet<QString>(entries.begin(), entries.end()));
        }
        return *it;
    };
    // The file of a table's script (a file per object, under no name of a name table).
    const auto tableFile = [&](const QString &schema, const QString &name) {
        return laterPath.isEmpty() ? ScriptFilePath(plan, schema, NameOfObjectType(45), ScriptFileName(name, QString()))
                                   : laterPath;
    };
    // Of an index: whether it backs a key (its table's script writes it), and its table.
    QHash<int, TIndexFacts> indexFacts;
    const auto indexOf = [&](int row, const TListObject &o) -> const TIndexFacts & {
        auto it = indexFacts.find(row);
        if (it == indexFacts.end())
            it = indexFacts.insert(row, IndexFactsOf(o.Schema, o.Name));
        return *it;
    };
    // Whether an earlier output wrote the object into the file where its script goes (`file`),
    // by the record's entry of its own: an index or a constraint a table's script wrote is
    // recorded by name in the file of that table's script (TScriptSink::NotePart), so one
    // added to the table since is written, never taken for written.
    const auto writtenEarlier = [&](int row, const TListObject &o, const QString &file) {
        if (recordOf(file).contains(ScriptRecordEntry(o.Type, o.Schema, o.Name, o.Table, o.Arguments)))
            return true;
        if (o.Type == 45)
            return recordOf(file).contains(ScriptRecordEntry(45, o.Schema, o.Name, QString(), QString(), true));
        if (o.Type == 46) {
            const TIndexFacts &index = indexOf(row, o);
            return !index.BacksConstraint && !index.Table.isEmpty()
                   && recordOf(tableFile(index.TableSchema, index.Table)).contains(ScriptRecordEntry(46, o.Schema, o.Name, QString(), QString()));
        }
        if (o.Type == 66 && !o.Table.isEmpty())
            return recordOf(tableFile(o.Schema, o.Table)).contains(ScriptRecordEntry(66, o.Schema, o.Name, o.Table, QString()));
        return false;
    };
    // Into one file, or a file per object with the rows apart: what an earlier output wrote is
    // known before anything is written, and left out of what this one reads.
    QList<int> selected;
    for (int row : lstObject->SelectedRows()) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        if (!replace && !laterPath.isEmpty() && writtenEarlier(row, o, laterPath))
            writtenBefore << QuoteIdentifier(o.Schema, false) + u'.' + QuoteIdentifier(o.Name, false);
        else
            selected << row;
    }
    // The tables whose scripts this output writes: a table's constraints (and, with the
    // indexes option, its indexes) are written by them, once. A table an earlier output wrote
    // is not among them: what the files lack of it (an index or a check added since) is
    // written on its own.
    QSet<QString> tables;
    for (int row : selected) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        if (o.Type == 45 && (replace || !laterPath.isEmpty() || !writtenEarlier(row, o, tableFile(o.Schema, o.Name))))
            tables.insert(TableKey(o.Schema, o.Name));
    }
    // What the objects need and the output does not write (domains, materialised views,
    // extensions, ...), found before anything is written, and the listed indexes of
    // materialised views, which are not written: named at the head of what the output writes
    // (of each object's file, its own) and in the closing message.
    const QList<TScriptNeed> needs = ScriptNeedsOf(selected, opt.Index);
    QHash<int, QList<TScriptNeed>> needsOf;
    QSet<int> notWritten;
    for (const TScriptNeed &n : needs) {
        needsOf[n.Position] << n;
        if (n.Skipped)
            notWritten.insert(n.Position);
    }
    const auto rowName = [m](int row) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        return QuoteIdentifier(o.Schema, false) + u'.' + QuoteIdentifier(o.Name, false);
    };
    const TScriptNeedList needList = ScriptNeedList(needs, rowName);
    // In one file, every object's definition comes first, then every table's rows, then what
    // the scripts hold for the later stages (keys, indexes, triggers, ...), also of an earlier
    // output that the file continues; with a file per object each file keeps that order
    // inside it, unless the rows stand apart.
    TScriptSections sections(plan.OneScript ? QFileInfo(plan.Path).absolutePath() : plan.Path);
    if (!replace && (plan.OneScript || (rowsApart && QFileInfo(laterPath).isFile())))
        TakeEarlierTail(outputs, laterPath, encoding, sections);
    // Into one file, what the output needs heads what it writes: before its first object's
    // script (an output that writes nothing leaves the file as it was).
    bool needsHeadWritten = !plan.OneScript || needList.IsEmpty();
    std::unique_ptr<TAppendFile> oneFile;
    std::unique_ptr<TScriptSink> oneSink;
    const QSet<int> selectedSet(selected.begin(), selected.end());
    QList<int> walk;
    for (int row : order.isEmpty() ? lstObject->SelectedRows() : order)
        if (selectedSet.contains(row))
            walk << row;
    // (An empty list would make the loop walk the whole selection.)
    const int walked = walk.isEmpty() ? 0 : ObjectLoop(true, walk, [&](int row) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        const QString typeName = m->SubItem(row, kSubTypeName).isEmpty() ? NameOfObjectType(o.Type)
                                                                         : m->SubItem(row, kSubTypeName);
        // A range type's constructors come with the type: no script and no privileges of their own.
        if (o.Type == 52 && typeMade.contains(o.Oid)) {
            withTheirTypes << o.Schema + u'.' + o.Name;
            return true;
        }
        // The index of a materialised view, which the output does not write.
        if (notWritten.contains(row))
            return true;
        if (o.Type == 46) {
            const TIndexFacts &index = indexOf(row, o);
            if (index.BacksConstraint) {
                withTheirTables << o.Schema + u'.' + o.Name;
                return true;
            }
            if (opt.Index && tables.contains(TableKey(index.TableSchema, index.Table)))
                return true;
        }
        // A constraint of a selected table, and a domain's (no table), which its domain's
        // script writes.
        if (o.Type == 66 && (o.Table.isEmpty() || tables.contains(TableKey(o.Schema, o.Table))))
            return true;
        // A view's query rule is the view (the list no longer shows it): never written alone.
        if (o.Type == 127 && o.Name == QLatin1String("_RETURN"))
            return true;
        QString scriptName;
        if (!nameTable.isEmpty() && !plan.OneScript) {
            // The name table is found on the session's own search path.
            TDeparseRegion::Use(dbsMain(), QString());
            dbsMain()->protect([&] {
                db::Query *q = OpenSQL(NameTableSQL(nameTable), {o.Schema, o.Name, NameOfObjectType(o.Type)});
                if (!q->isEmpty() && !q->field(0).isNull())
                    scriptName = q->field(0).asString();
                q->close();
            });
        }
        const QString fileName = ScriptFileName(o.Name, scriptName);
        const QString scriptPath = ScriptFilePath(plan, o.Schema, typeName, fileName);
        // A file per object: what an earlier output wrote into the object's file.
        if (!replace && laterPath.isEmpty() && writtenEarlier(row, o, scriptPath)) {
            writtenBefore << rowName(row);
            return true;
        }
        // The entry of the record of what the files hold.
        const QString entry = ScriptRecordEntry(o.Type, o.Schema, o.Name, o.Table, o.Arguments, o.Type == 45 && opt.Index);
        // With the rows apart, the definition is kept until it is known to hold a line: an
        // object whose script is all later statements (an index, a trigger) gets no file.
        // Otherwise a file per object ends with the object's rows and later statements, and
        // the record, after what an earlier object or output left there.
        std::unique_ptr<TAppendFile> file;
        std::unique_ptr<TScriptSink> fileSink;
        TScriptSink kept;
        std::unique_ptr<TScriptSections> own;
        if (plan.OneScript && !oneSink) {
            // The one file stays open for the whole loop (an open per object cost more than
            // the writes).
            oneFile = OpenScriptFile(outputs, plan.Path, replace);
            oneSink = std::make_unique<TScriptSink>(oneFile.get(), encoding);
            oneSink->SetBuffered(true);
            oneSink->SetOutputs(&outputs);
            oneSink->HoldSections(&sections);
        }
        if (!needsHeadWritten) {
            oneSink->WriteLines(ScriptNeedComment(needList));
            needsHeadWritten = true;
        }
        if (!rowsApart && !plan.OneScript) {
            file = OpenScriptFile(outputs, scriptPath, replace);
            own = std::make_unique<TScriptSections>(QFileInfo(scriptPath).absolutePath());
            TakeTail(*file, encoding, *own);
            fileSink = std::make_unique<TScriptSink>(file.get(), encoding);
        }
        TScriptSink &sink = rowsApart ? kept : plan.OneScript ? *oneSink : *fileSink;
        TScriptSections &held = own ? *own : sections;
        sink.SetOutputs(&outputs);
        // What this object needs and the output does not write heads its own file.
        const QStringList needComment =
            needsOf.contains(row) ? ScriptNeedComment(ScriptNeedList(needsOf.value(row), rowName)) : QStringList();
        sink.HoldSections(&held);
        if (!plan.OneScript && !rowsApart)
            sink.WriteLines(needComment);
        const qint64 linesBefore = sink.LineCount(), heldBefore = sink.HeldCount();
        const qsizetype opened = outputs.Files().size();
        const bool wrote = WriteItemScript(row, sink);
        const QList<TScriptSink::TPart> parts = sink.TakeParts();
        if (wrote) {
            ++written;
            held.NoteWritten(entry);
            for (const TScriptSink::TPart &part : parts)
                held.NoteWritten(ScriptRecordEntry(part.Type, part.Schema, part.Name, part.Table, QString()));
        } else {
            emptyScripts << o.Schema + u'.' + o.Name;
        }
        // The files the script opened itself are its rows' data files.
        for (const QString &data : outputs.Files().mid(opened))
            run.Add(kRunData, data);
        if (plan.Grant) {
            const QString grantPath = GrantFilePath(plan, o.Schema, typeName, fileName);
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
                    const std::unique_ptr<TAppendFile> grantFile = OpenScriptFile(outputs, grantPath, replace);
                    TScriptSink(grantFile.get(), encoding).WriteLines(grants.Lines());
                    run.Add(kRunGrants, outputs.FileOf(grantPath));
                }
            }
        }
        if (own)
            PutSectionsTo(*fileSink, *own);
        if (rowsApart && !kept.Lines().isEmpty()) {
            file = OpenScriptFile(outputs, scriptPath, replace);
            TScriptSink(file.get(), encoding).WriteLines(needComment + kept.Lines());
            run.Add(kRunDefinitions, outputs.FileOf(scriptPath));
        }
        return true;
    });
    if (oneSink)
        oneSink->Flush();
    oneSink.reset();
    oneFile.reset();
    // Also after Esc: the objects written so far are complete and their rows and held
    // statements follow them. An error discards the whole run, held statements included.
    if (plan.OneScript)
        PutSections(outputs, plan.Path, sections, encoding, replace);
    QString orderFile;
    if (rowsApart && walked > 0) {
        PutLaterFile(outputs, laterPath, replace, sections, encoding, run);
        orderFile = WriteRunOrder(outputs, plan.Path, replace, run);
    }
    batch.reset();
    // A selection that vanished meanwhile (the list was refilled) wrote nothing: no success.
    // One whose every object the files hold already leaves them as they were, and says so.
    if (walked == 0) {
        if (!writtenBefore.isEmpty())
            ShowMessageBox(QStringLiteral("スクリプトは出力されませんでした。") + WrittenBeforeText(writtenBefore),
                           MB_ICONWARNING | MB_OK);
        return;
    }
    CommitScriptFiles(outputs);
    // Nothing written (the selection held only objects that come with others, or none could
    // be scripted) is said so, with the reasons; it was reported as an output before.
    QString text = written > 0 ? QStringLiteral("スクリプトが出力されました。") : QStringLiteral("スクリプトは出力されませんでした。");
    // Objects whose script came out empty (no script builder yet, or it failed) are named.
    if (!emptyScripts.isEmpty())
        text += QStringLiteral("\r\nスクリプトを作成できなかったオブジェクト: %1 個\r\n").arg(emptyScripts.size())
                + emptyScripts.join(QStringLiteral("\r\n"));
    if (written == 0 && !withTheirTables.isEmpty())
        text += QStringLiteral("\r\n主キー・一意制約のインデックスは、テーブルのスクリプトに制約と共に出力されます: %1 個\r\n")
                    .arg(withTheirTables.size())
                + withTheirTables.join(QStringLiteral("\r\n"));
    if (written == 0 && !withTheirTypes.isEmpty())
        text += QStringLiteral("\r\n範囲型の作成関数は、型のスクリプトに含まれます: %1 個\r\n").arg(withTheirTypes.size())
                + withTheirTypes.join(QStringLiteral("\r\n"));
    // What the continued files hold already is not written twice: run once, they would make
    // it twice (a table's rows doubled, a key or an index refused as already there).
    text += WrittenBeforeText(writtenBefore);
    if (!orderFile.isEmpty())
        text += QStringLiteral("\r\nファイルは次のファイルに記した順に実行して下さい。\r\n%1").arg(QDir::toNativeSeparators(orderFile));
    // The files of the system code page that hold a character CP932 cannot hold as itself
    // are UTF-8 with their mark, whole: said, so that they are run as UTF-8.
    QStringList utf8Files;
    if (encoding == TFileEncoding::Ansi)
        for (const QString &file : outputs.Files())
            if (QFileInfo(file).fileName() != kOrderFile && ScriptFileEncoding(file, encoding) == TFileEncoding::Utf8)
                utf8Files << QDir::toNativeSeparators(file);
    if (!utf8Files.isEmpty())
        text += QStringLiteral("\r\nShift_JIS で表せない文字を含むため、UTF-8 (BOM 付き) で出力したファイル: %1 個\r\n")
                    .arg(utf8Files.size())
                + utf8Files.join(QStringLiteral("\r\n"));
    // What the output did not write and what it wrote needs: never an output's success alone.
    text += ScriptNeedMessage(needList);
    ShowMessageBox(text, (emptyScripts.isEmpty() && needList.IsEmpty() && writtenBefore.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_OK);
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
    ObjectLoop(true, [&](int row) {
        const TListObject o = ListObjectOf(m->Row(row).Caption, m->Row(row).ImageIndex, m->Row(row).SubItems);
        if (o.Type == 46 && IndexFactsOf(o.Schema, o.Name).BacksConstraint)
            return true;
        TScriptSink sink;
        WriteItemScript(row, sink);
        TfrmPrint::PrintSource(o.Schema + u'.' + o.Name, sink.Lines(), true);
        return true;
    });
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
    TkdLoopScope loop;
    const QString needle = charCase ? word : word.toUpper();
    const int total = int(candidates.size());
    const TScriptLoopScope lookups(this);
    {
        TScriptBatch batch(this);
        for (const TObjListRow &c : candidates)
            Announce(batch, c);
        for (int n = 0; n < total; ++n) {
            if (loop.Step(n + 1, total))
                return; // Esc: the hits so far stay, no message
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

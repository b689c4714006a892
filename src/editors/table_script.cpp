#include "editors/table_script.h"
#include "platform/file_write.h"

#include "core/kddialogsupport.h"
#include "core/kdsub_catalog.h"
#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "editors/catalog_lookup.h"
#include "editors/table_def.h"
#include "editors/table_inserts.h"
#include "editors/object_trailer.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <memory>

namespace {

// The data file of the rows when they do not go into the script: one file per table
// (replaced) or one common file, in the folder layout of the connection window's tree: schema
// first (<schema>/DATA/<table>.SQL, <schema>/_DATA.SQL) or object first (DATA/<schema>/<table>.SQL,
// TABLE/_DATA.SQL), as its script files are laid out. Opened among the files of the script
// output's run, so it takes its place with them. The common file follows the overwrite option
// in a run (`InRun`: the run's first open starts it empty, or continues it), as the run's other
// shared files do; a table scripted alone adds its rows to it.
std::unique_ptr<TAppendFile> OpenDataFile(TOutputFiles &Files, const TScriptOption &o, const QString &Schema,
                                          const QString &Name, bool SchemaFirst, bool InRun)
{
    const QString schema = ObjectPathPart(Schema);
    if (o.InsertMode == 1) {
        const QString folder = SchemaFirst ? o.Path + schema + QStringLiteral("/DATA") : o.Path + QStringLiteral("DATA/") + schema;
        return OpenScriptFile(Files, folder + u'/' + ObjectPathPart(Name) + QStringLiteral(".SQL"), true);
    }
    const QString path = o.Dir ? o.Path + (SchemaFirst ? schema : QStringLiteral("TABLE")) + QStringLiteral("/_DATA.SQL")
                               : o.Path + QStringLiteral("_DATA.SQL");
    return OpenScriptFile(Files, path, InRun && o.SameName);
}

// The rows of the table, into the script or into the data file the options name.
void WriteRows(TkdConnForm *Owner, const TObjectArgs &Args, const TTableDef &def, const TTableTextOptions &opt,
               TScriptSink &Sink)
{
    const TScriptOption &so = TScriptOption::Global();
    const bool copy = !opt.CopySchema.isEmpty() && !opt.CopyName.isEmpty();
    // The rows of the table itself, named as the copy when a copy is scripted.
    const QString target = def.Persistence == QLatin1Char('t')
                               ? QuoteIdentifier(copy ? opt.CopyName : def.Name, opt.UseLowerName)
                               : opt.Prefix + QuoteIdentifier(copy ? opt.CopyName : def.Name, opt.UseLowerName);
    // Outside a script output's run (a single table's script) the data file takes its place
    // when the rows are all written.
    TOutputFiles ownFiles;
    TOutputFiles &files = Sink.Outputs() ? *Sink.Outputs() : ownFiles;
    std::unique_ptr<TAppendFile> file;
    std::unique_ptr<TScriptSink> fileSink;
    const bool toScript = so.OneScript || (so.InsertMode != 1 && so.InsertMode != 2);
    WriteTableInserts(Owner, def, target, opt.UseLowerName, [&](const QStringList &Lines) {
        if (toScript) {
            Sink.WriteRows(Lines);
            return;
        }
        // Opened at the first row: a table without rows makes no file.
        if (!fileSink) {
            file = OpenDataFile(files, so, Args.Schema, Args.ObjectName, Owner->ObjectTreeSchemaFirst(), Sink.Outputs() != nullptr);
            fileSink = std::make_unique<TScriptSink>(file.get(), GetFileEncoding());
        }
        fileSink->WriteLines(Lines);
    });
    fileSink.reset();
    file.reset();
    if (!ownFiles.IsEmpty())
        CommitScriptFiles(ownFiles);
}

// The partitions of a partitioned table, every level, each after its parent: OID, its
// parent's OID.
const char *const kPartitionTreeSql =
    "WITH RECURSIVE tree(oid, parent, depth) AS ("
    "SELECT i.inhrelid, i.inhparent, 1 FROM pg_inherits i WHERE i.inhparent = CAST(:OID AS oid) "
    "UNION ALL SELECT i.inhrelid, i.inhparent, t.depth + 1 FROM pg_inherits i JOIN tree t ON i.inhparent = t.oid "
    "WHERE t.depth < 64) "
    "SELECT t.oid, t.parent FROM tree t JOIN pg_class c ON c.oid = t.oid JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relispartition ORDER BY t.depth, n.nspname, c.relname";

// The copies of a partitioned table's partitions, partitions of the copy (a copy without them
// takes no row). Each is named as the copy's keys are: in the table's own schema after the copy
// ("copy_partition"), elsewhere as the partition, each numbered past the names the target
// schema holds and the names this copy makes (Made, which the copy's own keys and indexes
// then pass by).
QStringList PartitionCopies(TkdConnForm *Owner, const TTableDef &Def, const TTableTextOptions &Opt,
                            const std::function<bool(const QString &)> &Taken, QSet<QString> &Made)
{
    const bool lower = Opt.UseLowerName;
    auto exact = [lower](const QString &Schema, const QString &Name) {
        return QuoteIdentifier(Schema, lower) + QLatin1Char('.') + QuoteIdentifier(Name, lower);
    };
    QHash<QString, TTableDef> read{{Def.Oid, Def}};
    QHash<QString, QString> copies{{Def.Oid, exact(Opt.CopySchema, Opt.CopyName)}};
    QStringList l;
    for (const QStringList &r : ReadCatalogRows(Owner, QString::fromLatin1(kPartitionTreeSql), {Def.Oid})) {
        TTableDef part;
        if (!read.contains(r[1]) || !LoadTableDefByOid(Owner, r[0], part))
            continue;
        const QString base = Opt.CopySchema == Def.Schema ? Opt.CopyName + QLatin1Char('_') + part.Name : part.Name;
        const QString name = Opt.Length.FreeName(base, QString(), 1, Taken);
        Made.insert(name);
        copies.insert(r[0], exact(Opt.CopySchema, name));
        read.insert(r[0], part);
        l << TablePartitionCopyLines(part, read.value(r[1]), copies.value(r[0]), copies.value(r[1]), lower);
    }
    return l;
}

} // namespace

void TableScript(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    TTableDef def;
    if (!LoadTableDef(Owner, Args.Schema, Args.ObjectName, def))
        throw EAbort();
    TTableTextOptions opt(Owner->NameLength());
    opt.UseLowerName = TkdOption::Global().UseLowerName;
    opt.WithIndexes = Args.Index;
    opt.CopySchema = Args.NewSchema;
    opt.CopyName = Args.NewObjectName;
    const bool copy = !opt.CopySchema.isEmpty() && !opt.CopyName.isEmpty();
    opt.Prefix = SchemaPrefixFor(smText, copy ? opt.CopySchema : Args.Schema, Owner->CurrentSchema());
    // A copy's keys and indexes are named past every name the schema it goes to holds.
    if (copy)
        opt.Taken = SchemaNameTest(Owner->dbsMain(), opt.CopySchema);
    // A copy of a partitioned table is made with copies of its partitions, every level (a
    // DEFAULT one too), or it would hold no row. Their names are made first; the copy's own
    // keys and indexes are then named past them.
    QStringList partitions;
    QSet<QString> made;
    if (copy && def.RelKind == QLatin1Char('p')) {
        made.insert(opt.CopyName);
        const std::function<bool(const QString &)> schemaTaken = opt.Taken;
        opt.Taken = [&made, schemaTaken](const QString &n) { return made.contains(n) || (schemaTaken && schemaTaken(n)); };
        partitions = PartitionCopies(Owner, def, opt, opt.Taken, made);
    }
    // The definition, then the rows, then what must not stand before the rows (foreign keys,
    // NOT VALID constraints, indexes) or waits for the routines after the table (a check or
    // default that calls a routine standing on the table), and the sequences' values: in a
    // script output over many objects after every object's definition and rows.
    TTableLaterLines later;
    opt.Later = &later;
    Sink.WriteScript(TableCreateLines(def, opt));
    QStringList indexSettings, rowSecurity;
    const QStringList trailer = TableTrailerLines(Owner, Args, def, indexSettings, rowSecurity);
    if (!trailer.isEmpty())
        Sink.WriteScript(trailer);
    // The partitions stand before the copy's indexes are made (which makes them on each).
    if (!partitions.isEmpty())
        Sink.WriteScript(partitions);
    if (TScriptOption::Global().Insert)
        WriteRows(Owner, Args, def, opt, Sink);
    // Row security is switched on after the rows: switched on before them it would refuse them
    // to whoever the policies do not let in (under FORCE the table's owner too). Its policies
    // come with it (not with a copy, which gets none of the table's settings either); they
    // may name other objects, which stand by then.
    if (!copy)
        rowSecurity << TablePolicyLines(opt.Prefix + QuoteIdentifier(def.Name, opt.UseLowerName), def.Policies);
    Sink.WriteDeferred(later.Constraints + rowSecurity, TScriptStage::Constraints);
    Sink.WriteDeferred(later.Indexes + indexSettings, TScriptStage::Indexes);
    Sink.WriteDeferred(later.ForeignKeys, TScriptStage::ForeignKeys);
    Sink.WriteDeferred(later.Sequences, TScriptStage::Sequences);
    // What the script wrote of the table's constraints and indexes: a script output records
    // each as written, so that a later output into the same file writes only what it lacks
    // (an index or a check added since).
    if (!copy) {
        for (const TTableConstraint &k : def.Constraints)
            if (k.Type != QLatin1Char('f') || k.Local)
                Sink.NotePart(66, def.Schema, k.Name, def.Name);
        if (opt.WithIndexes)
            for (const TTableIndex &ix : def.Indexes)
                Sink.NotePart(46, def.Schema, ix.Name);
    }
}

/*
 * Keeps the announced objects of a script loop, grouped by editor code, and makes them findable
 * through their connection window. A loop creates a batch, calls Add for its objects and may then
 * call ReadAhead; script code reaches the batch with Of and looks up Items and Position. Batches
 * of one window nest, with the innermost one registered, so they must be destroyed in reverse
 * order of creation.
 */
#include "core/kdscriptbatch.h"

#include "core/deparse_path.h"
#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdsub_options.h"

#include <vector>

namespace {
// The live batch of each connection window. Script loops run on the GUI thread only.
QHash<TkdConnForm *, TScriptBatch *> &Batches()
{
    static QHash<TkdConnForm *, TScriptBatch *> batches;
    return batches;
}

std::map<int, TScriptBatch::TReadAhead> &ReadAheads()
{
    static std::map<int, TScriptBatch::TReadAhead> readAheads;
    return readAheads;
}
} // namespace

void TScriptBatch::RegisterReadAhead(int EditorCode, TReadAhead ReadAhead)
{
    ReadAheads()[EditorCode] = std::move(ReadAhead);
}

// Works in two phases: the registered functions run now, and the readers they return are collected
// for the returned function to run later, in ascending editor code. Kinds without announced
// objects are skipped. With no reader the result is empty, so test it before calling.
std::function<void()> TScriptBatch::ReadAhead()
{
    std::vector<std::function<void()>> reads;
    for (const auto &[code, readAhead] : ReadAheads())
        if (!Items(code).isEmpty())
            if (std::function<void()> read = readAhead(FOwner))
                reads.push_back(std::move(read));
    if (reads.empty())
        return {};
    return [reads = std::move(reads)] {
        for (const std::function<void()> &read : reads)
            read();
    };
}

TScriptBatch::TScriptBatch(TkdConnForm *Owner)
    : FOwner(Owner), FOuter(Batches().value(Owner)),
      FRegion(std::make_unique<TDeparseRegion>(Owner ? Owner->dbsMain() : nullptr))
{
    // FOuter was read in the initialiser list, before this insert replaces the entry; the
    // destructor puts it back.
    Batches().insert(Owner, this);
}

TScriptBatch::~TScriptBatch()
{
    if (FOuter)
        Batches().insert(FOwner, FOuter);
    else
        Batches().remove(FOwner);
}

QString TScriptBatch::Key(const QString &Schema, const QString &TableName, const QString &ObjectName, quint32 Oid)
{
    // Names never hold a zero character, so the key is unambiguous. Built in one buffer: a
    // script loop makes several keys per object.
    QString key;
    // The 2 stands for the two separators; with an OID a third one and up to ten digits make 13.
    key.reserve(Schema.size() + TableName.size() + ObjectName.size() + (Oid != 0 ? 13 : 2));
    key += Schema;
    key += QChar(0);
    key += TableName;
    key += QChar(0);
    key += ObjectName;
    if (Oid != 0) {
        key += QChar(0);
        key += QString::number(Oid);
    }
    return key;
}

void TScriptBatch::Add(int ObjectType, const QString &Schema, const QString &ObjectName, const QString &TableName,
                       quint32 OID)
{
    int code = 0;
    TObjectArgs args;
    if (!ScriptArgsOf(ObjectType, Schema, ObjectName, QString(), QString(), OID, TableName,
                      TScriptOption::Global().Index, code, args))
        return;
    const TScriptBatchItem item{args.Schema, args.TableName, args.ObjectName, args.OID};
    TKind &kind = FKinds[code];
    const QString key = Key(item);
    // A repeated announcement is dropped, so a stored position stays equal to the item's index in
    // Items.
    if (kind.Positions.contains(key))
        return;
    kind.Positions.insert(key, int(kind.Items.size()));
    kind.Items << item;
}

TScriptBatch *TScriptBatch::Of(TkdConnForm *Owner)
{
    return Batches().value(Owner);
}

const QList<TScriptBatchItem> &TScriptBatch::Items(int EditorCode) const
{
    static const QList<TScriptBatchItem> none;
    const auto it = FKinds.find(EditorCode);
    return it == FKinds.end() ? none : it->second.Items;
}

int TScriptBatch::Position(int EditorCode, const TScriptBatchItem &Item) const
{
    const auto it = FKinds.find(EditorCode);
    if (it == FKinds.end())
        return -1;
    return it->second.Positions.value(Key(Item), -1);
}

#pragma once
// The editors' side of a script loop over many objects (core/kdscriptbatch.h): the load
// functions of indexes, constraints, triggers, tables and sequences first ask here. When the
// object was announced, every announced object of its kind is read at the first such ask,
// once for the whole loop (one statement per kind of fact and search path the scripts are
// written under), and kept while the batch lives; the object's facts come from there. They
// are the facts the one-object read gives, so the script is the same text. (Blocks of 1,000
// objects read 2,000 tables in two statements that cost the server the same per table plus
// a plan each, and a loop that came back to an earlier block read it again.)
#include "core/deparse_path.h"
#include "core/kdforms.h"
#include "core/kdscriptbatch.h"
#include "editors/catalog_lookup.h"
#include "platform/db/dbquery.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TkdConnForm;

// The names of the items as a JSON array of objects {"s": schema, "t": table, "n": name},
// the one parameter of the block reads (every name travels as a value, never as SQL).
QString CatalogBatchKeys(const QList<TScriptBatchItem> &Items);

// The SQL condition that keeps the rows whose OID (OidCol) is that of an object among the
// keys of the parameter :KEYS: Catalog "" for relations and "pg_type" for types (schema and
// name), "pg_constraint", "pg_trigger" or "pg_rewrite" for the constraints, triggers and rules
// of tables (schema, table and name).
QString CatalogBatchCondition(const QString &OidCol, const QString &Catalog);

// The OIDs (as text) as a JSON array, the one parameter :OIDS of CatalogBatchOidCondition,
// and the SQL condition that keeps the rows whose OidCol is among them.
QString CatalogBatchOids(const QStringList &Oids);
QString CatalogBatchOidCondition(const QString &OidCol);

// A block read of one row per object: Sql (its condition made by CatalogBatchCondition) opened
// with the keys of Items, each row read by Read into the facts of one object, kept under the
// TScriptBatch::Key that KeyOf gives for the row and those facts.
template <class Def, class ReadRow, class KeyOfDef>
QHash<QString, Def> ReadCatalogBatchRows(TkdConnForm *Conn, const QString &Sql, const QList<TScriptBatchItem> &Items,
                                         ReadRow Read, KeyOfDef KeyOf)
{
    QHash<QString, Def> defs;
    if (Items.isEmpty())
        return defs;
    const std::unique_ptr<db::Query> q = OpenCatalogRows(Conn, Sql, {CatalogBatchKeys(Items)});
    for (; !q->eof(); q->next()) {
        const Def d = Read(q.get());
        defs.insert(KeyOf(q.get(), d), d);
    }
    q->close();
    return defs;
}

// Reads the items of a kind: the facts of those found, by TScriptBatch::Key.
template <class Def>
using TCatalogBatchReader = QHash<QString, Def> (*)(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items);

template <class Def>
struct TCatalogBatchBlock {
    QHash<QString, Def> Defs;
};

// Reads the items of a kind as TCatalogBatchReader does, in two steps: the statements run at
// the call, and the function returned reads their rows into facts. That function touches no
// connection, so it may run while the server works on another statement
// (db::Connection::setMeanwhile).
template <class Def>
using TCatalogBatchPending = std::function<QHash<QString, Def>()>;
template <class Def>
using TCatalogBatchAheadReader = TCatalogBatchPending<Def> (*)(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items);

// Runs Each over the items grouped by the path its script reads its definitions under
// (core/deparse_path.h), with that path in effect: a statement per path, the path in effect
// before put back afterwards.
template <class Each>
void ForEachScriptPathGroup(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items, Each each)
{
    db::Connection *conn = Conn->dbsMain();
    const QString login = Conn->CurrentSchema();
    QStringList paths;
    QHash<QString, QList<TScriptBatchItem>> groups;
    for (const TScriptBatchItem &item : Items) {
        const QString path = ScriptDeparsePath(item.Schema, login);
        if (!groups.contains(path))
            paths << path;
        groups[path] << item;
    }
    struct TRestore {
        db::Connection *Conn;
        QString Path;
        ~TRestore()
        {
            try {
                TDeparseRegion::Use(Conn, Path);
            } catch (...) {
                // The next object's script sets its own path again.
            }
        }
    } restore{conn, TDeparseRegion::Current(conn)};
    for (const QString &path : paths) {
        TDeparseRegion::Use(conn, path);
        each(groups.value(path));
    }
}

// The facts of one path group added to those of the groups before. The first group's are
// taken whole (most loops read under one path): inserted, every object's facts were copied
// and the group's own thrown away.
template <class Def>
void AddCatalogBatchGroup(QHash<QString, Def> &Defs, QHash<QString, Def> &&Group)
{
    if (Defs.isEmpty())
        Defs = std::move(Group);
    else
        Defs.insert(Group);
}

// Reads the items as Read does, each under the path its script reads its definitions under.
template <class Def>
QHash<QString, Def> ReadCatalogBatchUnderScriptPaths(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items,
                                                     TCatalogBatchReader<Def> Read)
{
    QHash<QString, Def> defs;
    ForEachScriptPathGroup(Conn, Items, [&](const QList<TScriptBatchItem> &group) { AddCatalogBatchGroup(defs, Read(Conn, group)); });
    return defs;
}

// The facts of Item from the live batch of Conn: nullopt when there is no batch, the item
// was not announced, or the read of its kind did not return it (the caller then reads it
// alone); true with Out set otherwise. A read that fails leaves its items to the one-object
// reads. `Slot` keeps the facts apart from other facts of the same code (0: the code's own
// slot).
template <class Def>
std::optional<bool> CatalogBatchLookup(TkdConnForm *Conn, int EditorCode, const TScriptBatchItem &Item, Def &Out,
                                       TCatalogBatchReader<Def> Read, int Slot = 0)
{
    TScriptBatch *batch = TScriptBatch::Of(Conn);
    if (!batch)
        return std::nullopt;
    const int pos = batch->Position(EditorCode, Item);
    if (pos < 0)
        return std::nullopt;
    std::shared_ptr<void> &slot = batch->Cache(Slot != 0 ? Slot : EditorCode);
    auto block = std::static_pointer_cast<TCatalogBatchBlock<Def>>(slot);
    if (!block) {
        block = std::make_shared<TCatalogBatchBlock<Def>>();
        slot = block;
        try {
            block->Defs = ReadCatalogBatchUnderScriptPaths<Def>(Conn, batch->Items(EditorCode), Read);
        } catch (const std::exception &) {
            // The items are read one at a time, which reports what failed.
        }
    }
    const auto it = block->Defs.constFind(TScriptBatch::Key(Item));
    if (it == block->Defs.constEnd())
        return std::nullopt;
    Out = *it;
    return true;
}

// Reads every announced object of a kind now, ahead of the first CatalogBatchLookup of it,
// which then finds them as if it had read them itself. The statements run at the call; the
// function returned reads their rows into facts (without a connection: it may be handed to
// db::Connection::setMeanwhile) and must be run before the first look-up. Nothing happens (an
// empty function) without a batch, with nothing announced of the kind, or when the kind was
// read already. A statement that fails leaves the kind's objects to the one-object reads, as
// CatalogBatchLookup's own read does.
template <class Def>
std::function<void()> CatalogBatchReadAhead(TkdConnForm *Conn, int EditorCode, TCatalogBatchAheadReader<Def> Read, int Slot = 0)
{
    TScriptBatch *batch = TScriptBatch::Of(Conn);
    if (!batch)
        return {};
    const QList<TScriptBatchItem> items = batch->Items(EditorCode);
    std::shared_ptr<void> &slot = batch->Cache(Slot != 0 ? Slot : EditorCode);
    if (slot || items.isEmpty())
        return {};
    auto block = std::make_shared<TCatalogBatchBlock<Def>>();
    slot = block;
    auto pending = std::make_shared<std::vector<TCatalogBatchPending<Def>>>();
    try {
        ForEachScriptPathGroup(Conn, items, [&](const QList<TScriptBatchItem> &group) { pending->push_back(Read(Conn, group)); });
    } catch (const std::exception &) {
        return {};
    }
    return [block, pending] {
        QHash<QString, Def> defs;
        try {
            for (const TCatalogBatchPending<Def> &read : *pending)
                AddCatalogBatchGroup(defs, read());
        } catch (const std::exception &) {
            return;
        }
        block->Defs = std::move(defs);
    };
}

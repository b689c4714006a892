#pragma once
// Scripts of many objects in a row. A loop that writes the scripts of a selection announces
// its objects first; while the batch lives, the editors' script functions may read the
// catalog facts of the announced objects of their kind together, a block at a time, instead
// of with one or more statements per object. The text of every script is the same either
// way, and an object the block did not return is read on its own as before.
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class TDeparseRegion;
class TkdConnForm;

// An announced object as its script function receives it (ScriptArgsOf).
struct TScriptBatchItem {
    QString Schema;
    QString TableName; // triggers, constraints and rules
    QString ObjectName;
    quint32 Oid = 0;   // functions and procedures: which of the overloads; 0 for the other kinds
    bool operator==(const TScriptBatchItem &) const = default;
};

class TScriptBatch {
public:
    // Becomes the batch of Owner until it is destroyed (an outer batch of the same window
    // comes back then).
    explicit TScriptBatch(TkdConnForm *Owner);
    ~TScriptBatch();
    TScriptBatch(const TScriptBatch &) = delete;
    TScriptBatch &operator=(const TScriptBatch &) = delete;

    // Announces an object by the codes and names (and the OID of a function or procedure) the
    // caller passes to OutputScript. Objects without a script are ignored.
    void Add(int ObjectType, const QString &Schema, const QString &ObjectName, const QString &TableName,
             quint32 OID = 0);

    // The live batch of a connection window; nullptr when none.
    static TScriptBatch *Of(TkdConnForm *Owner);

    // The announced objects of an editor code, in the order announced, and the position of
    // one of them (-1 when it was not announced).
    const QList<TScriptBatchItem> &Items(int EditorCode) const;
    int Position(int EditorCode, const TScriptBatchItem &Item) const;

    // A slot for what the script functions of an editor code keep while the batch lives
    // (the facts of the block read last); released with the batch.
    std::shared_ptr<void> &Cache(int EditorCode) { return FCaches[EditorCode]; }

    // The kinds whose facts can be read ahead of the loop (CatalogBatchReadAhead): a function
    // per editor code that runs the kind's statements for its announced objects and returns
    // what reads their rows into facts (empty when there is nothing to read). Registered with
    // the editors.
    using TReadAhead = std::function<std::function<void()>(TkdConnForm *Owner)>;
    static void RegisterReadAhead(int EditorCode, TReadAhead ReadAhead);
    // Runs the statements of every registered kind that has announced objects now; the
    // function returned reads their rows into facts, touches no connection, and must run
    // before the loop's first script (it may be handed to db::Connection::setMeanwhile).
    std::function<void()> ReadAhead();

    // The text key of an item, for hashes (the OID only where one is given).
    static QString Key(const QString &Schema, const QString &TableName, const QString &ObjectName, quint32 Oid = 0);
    static QString Key(const TScriptBatchItem &Item) { return Key(Item.Schema, Item.TableName, Item.ObjectName, Item.Oid); }

private:
    struct TKind {
        QList<TScriptBatchItem> Items;
        QHash<QString, int> Positions;
    };
    TkdConnForm *FOwner;
    TScriptBatch *FOuter;
    // The loop's reads of deparsed definitions switch the search path once per change of the
    // path (core/deparse_path.h), and the session's path comes back when the loop ends.
    std::unique_ptr<TDeparseRegion> FRegion;
    std::map<int, TKind> FKinds;
    std::map<int, std::shared_ptr<void>> FCaches;
};

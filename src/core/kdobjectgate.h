#pragma once
// The one gate of every statement on an existing object, from an editor or a command of the
// object list alike. It knows what the window or the list row stands for: each object's OID
// (with the names the statements write), the columns by their numbers. Inside the transaction
// that acts, it checks before the statements that each name leads there, and, while it is
// open, again after every statement the connection window runs: a statement that waited for
// another session's lock may have met that session's rename and the object it made under the
// old name, which no check before the statement can see. A finding after a statement throws
// TkdGateRefusal, so the caller rolls the whole transaction back and says what moved.
//
// Which names the statements write, and how each is checked: an object handed with its schema
// (the names the program itself writes: the window's own object, its table, the parts an editor
// names) is checked by its OID under that schema and name. An object whose name the statements
// also write alone (Bare) is checked besides through the session's search path, with the
// server's own look-ups: the name alone must lead to the same OID, or the finding says where it
// leads (Hidden). A look-up in a schema the session's role may not use answers nothing rather
// than the server's "permission denied for schema": the search by names in the catalog finds
// what stands there, so the finding is the gate's own.
//
// Every other object a definition made again reaches is judged by what the server resolved, not
// by the text: the objects the statements make again (Recreates) are read by OID after the last
// statement, before the transaction ends, and a dependency on another session's newcomer or
// overload under the name of something they depended on refuses the run (core/followed_table.h,
// RecreatedDependencyMoved).
//
// Each check reads every object (and every column) in one statement, whatever their number:
// a batch of statements on many objects (the list's drop of many rows) is checked once before
// and once after, not object by object.
#include "core/followed_table.h"
#include "core/kdcatalogfollow.h"
#include "core/kdforms.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

// Thrown out of the statement after which the gate found that a name no longer leads to its
// object. The caller's transaction holds that statement's effect: it must be rolled back.
class TkdGateRefusal : public std::runtime_error
{
public:
    explicit TkdGateRefusal(const QString &Text);
    QString Text() const;
};

class TkdObjectGate : public TkdStatementFollower
{
public:
    explicit TkdObjectGate(TkdConnForm *Conn);
    ~TkdObjectGate();
    TkdObjectGate(const TkdObjectGate &) = delete;
    TkdObjectGate &operator=(const TkdObjectGate &) = delete;

    // An object the statements name, as the caller knows it (code, OID, the names the
    // statements write), and the columns of a table they name by number and name.
    void Add(const TkdCatalogObject &Object, const QList<TkdFollowedColumn> &Columns = {});
    // The statements rename the object added last to Name (its schema and table stay): after
    // them that name leading to it is what they did, also for a kind whose catalog row tells
    // no writer (a role, read through pg_roles).
    void RenamesTo(const QString &Name);
    bool IsEmpty() const { return FObjects.isEmpty(); }
    const QList<TkdCatalogObject> &Objects() const { return FObjects; }

    // The statements make Objects again (or alter them), each named as they name it (code, schema,
    // name, and for a trigger, constraint or rule its table), and Before is what they depended on
    // when the window read them (ReadDependencies). After the last statement, before the
    // transaction ends, the gate reads by OID what the server recorded for them and refuses the
    // run when one depends on another object than it did under a name it depended on before
    // (another session's newcomer or overload, RecreatedDependencyMoved). Only in a run with a
    // transaction (Run); each call adds to the ones before.
    void Recreates(const QList<TkdCatalogObject> &Objects, const TkdDependencies &Before);
    // The finding of that check (DependencyMoved()): nothing before it refused.
    const std::optional<TkdDependencyMove> &DependencyMoved() const { return FDependencyMoved; }

    // Takes object Index out of the run: no statement of the run names it (one found moved
    // before a batch's statements, which the batch goes on without; one that a later part of the
    // command names). Every check still reads whether it went, so CheckOf says Gone (with Here
    // when this transaction dropped it: a statement may take it with another object, a cascade,
    // a table's own index) or Stands, whatever its names now; nothing of it is a finding. A
    // finding of it before the statements no longer refuses the run; a finding after statements
    // stays (what they did must be undone).
    void LeaveOut(int Index);
    bool IsLeftOut(int Index) const { return FLeftOut.contains(Index); }

    // The check before the statements: true when every name leads to its object. Otherwise
    // Finding() and FindingIndex() say what moved. Server errors are thrown.
    bool CheckBefore();
    // The check after statements: what the statements themselves did (a rename, a drop, a
    // column changed by this transaction) is no finding. Server errors are thrown.
    bool CheckAfter();

    // While open, every statement that the connection window runs (ExecuteSQL) is followed by
    // CheckAfter; a finding throws TkdGateRefusal (and so does every later statement's end).
    void Open();
    void Close();
    // Whether the open gate checks after each statement (the default). Off, for a run of
    // statements that are independent of each other (a batch of drops): the run is checked once
    // at its end, in the same transaction, which is rolled back whole on a finding.
    void SetCheckEachStatement(bool On) { FEachStatement = On; }

    // The whole of a gated run: in a transaction of its own when Transaction (BEGIN, or a
    // savepoint inside the caller's open block), Before (the caller adds its objects, checks
    // them with CheckBefore and reads what it writes its statements from; false: nothing runs),
    // then Act with the gate open, then CheckAfter and the check of what the objects made again
    // depend on (Recreates). Committed when nothing was found, rolled back
    // otherwise. An error of Act rolls the level back and passes on, unless the gate's finding
    // after a statement raised it (RefusedAfter() says so). Without Transaction (a statement the
    // server runs outside any block, or a check alone before a command that runs elsewhere) Act
    // runs after Before with no check after it. An empty Act runs nothing.
    void Run(bool Transaction, const std::function<bool()> &Before, const std::function<void()> &Act);
    // Called by the connection window after each statement it ran.
    void AfterStatement() override;

    // A finding was made (before or after statements).
    bool Refused() const { return FRefused; }
    // Whether the finding came after statements ran (they must be rolled back).
    bool RefusedAfter() const { return FRefusedAfter; }
    const TFollowedCheck &Finding() const { return FFinding; }
    int FindingIndex() const { return FFindingIndex; }
    // The object of the finding as the caller knew it.
    const TkdCatalogObject &FindingWas() const { return FObjects.at(FFindingIndex); }
    // Every object whose last check was a finding, in order (the first is FindingIndex()).
    const QList<int> &FindingIndexes() const { return FFindingIndexes; }
    // What the last check found of object Index (it stands, before any check).
    TFollowedCheck CheckOf(int Index) const;

    // What the text of a finding says after what moved.
    enum class TEnd {
        // What became of the statements: "何も実行しませんでした。" when none ran,
        // "実行した文はすべて取り消しました。" when they ran and the run was rolled back, and,
        // while the gate is still open (the text a refusing statement throws),
        // "この操作の文はすべて取り消されます。".
        Statements,
        // The same, and, for a row of a list whose object's names moved (renamed, gone,
        // replaced), "一覧を最新の情報に更新して下さい。".
        List,
        // Nothing: the route says after it what became of its statements in its own words.
        Route,
    };
    // The one text of a finding, as every route shows it: the object's names ("「s.t」：",
    // left out when WithNames is false, for a window that shows the object itself), what moved,
    // and the ending End. A route adds what it says of itself after it.
    QString FindingText(bool WithNames = true) const;
    // The same of object Index's finding in the last check.
    QString FindingText(int Index, bool WithNames, TEnd End = TEnd::Statements) const;
    // The text of the finding of what an object made again depends on (DependencyMoved), with
    // the names of the object first; empty when there is none.
    QString DependencyText() const;

private:
    bool Check(bool After);
    void CheckDependencies();

    TkdConnForm *FConn;
    QList<TkdCatalogObject> FObjects;
    QList<QList<TkdFollowedColumn>> FColumns;
    QSet<int> FLeftOut;
    QList<TFollowedCheck> FChecks;
    QList<int> FFindingIndexes;
    QStringList FRenamedTo; // by object: the name its statements give it; empty: none
    bool FOpen = false;
    bool FChecking = false;
    bool FEachStatement = true;
    bool FRefused = false;
    bool FRefusedAfter = false;
    TFollowedCheck FFinding;
    int FFindingIndex = -1;
    QList<TkdCatalogObject> FRecreated;
    TkdDependencies FBefore;
    std::optional<TkdDependencyMove> FDependencyMoved;
};

// The names of an object as messages show them: schema, table and name joined by "." (a
// routine's "table" holds its argument types as type OIDs, which are no name).
QString FollowedNamesText(const TkdCatalogObject &Object);

#pragma once
// The rebuild of a table that ALTER TABLE cannot reach (a changed column order, a column put
// between others, the source page): one statement list, run in one transaction with the stop
// at the first error, that copies the rows aside, drops and creates the table, copies the
// rows back by column number and puts back everything that hung on the old table.
//
// Everything the list needs is read by the table's oid before anything runs
// (`ReadRebuildFacts`); the list itself is a pure function of the loaded definition, the
// edited one and those facts (`TableRebuildLines`), so its order is tested without a server.
#include "core/followed_table.h"
#include "editors/object_trailer.h"
#include "editors/table_def.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class TkdConnForm;

// One group of privileges of an ACL: grantor, grantee (empty: PUBLIC), the column number
// (0: the relation itself) and whether the grant option comes with them.
struct TRebuildGrant {
    QString Grantor, Grantee;
    int AttNum = 0;
    QStringList Privileges; // "SELECT", "UPDATE", ...
    bool Grantable = false;
    bool CanSetRole = true; // the login may act as the grantor (SET ROLE)
    bool operator==(const TRebuildGrant &) const = default;
};

// A relation's ACL: `Set` false means the default privileges (relacl NULL).
struct TRebuildAcl {
    bool Set = false;
    QString Owner;
    QList<TRebuildGrant> Grants;
    bool operator==(const TRebuildAcl &) const = default;
};

// A view, materialised view or routine with an SQL-standard body (BEGIN ATOMIC, RETURN) that
// depends on the table, directly or through other such objects: dropped before the table and
// made again after it, with its owner, comments, grants and settings.
struct TRebuildView {
    QString Schema, Name;
    QChar Kind = QLatin1Char('v'); // v, m; f function, p procedure
    QString Arguments;             // a routine's identity argument types (RoutineIdentityTypes)
    int Depth = 1;                 // longest path from the table; made in this order
    QStringList CreateLines;       // CREATE, owner, comments, defaults, indexes, rules, triggers
    TRebuildAcl Acl;
    QMap<int, QString> ColumnNames; // attnum -> name, for column grants
    // A materialised view that holds rows (relispopulated): made again WITH DATA, which reads
    // them anew from the tables as they stand; one never filled is made WITH NO DATA.
    bool Populated = false;
    bool IsRoutine() const { return Kind == QLatin1Char('f') || Kind == QLatin1Char('p'); }
    // "VIEW s.v", "MATERIALIZED VIEW s.m", "FUNCTION s.f(integer)", ... (quoted)
    QString Designation() const;
    bool operator==(const TRebuildView &) const = default;
};

// A foreign key of another table that references the rebuilt one.
struct TIncomingKey {
    QString Table;      // qualified and quoted
    QString Name;
    QString Definition; // pg_get_constraintdef
    QString Comment;
    bool operator==(const TIncomingKey &) const = default;
};

// An identity column's sequence, which the DROP TABLE takes with it and the column makes
// again under the same name: its state put back after the rows (setval of its own last_value
// and is_called, read from the sequence itself: a sequence restarted or set with is_called
// false has handed out nothing since, and its next value is last_value itself), its comment and
// grants after that. Another session's nextval must not be handed out again: the rebuild's
// transaction holds the sequence from its start (RebuildLockLines) and reads its state after.
struct TIdentityValue {
    QString Column;     // loaded name
    QString Sequence;   // qualified and quoted
    QString LastValue;  // the sequence's last_value; empty: not read (nothing is put back)
    QString Comment;
    TRebuildAcl Acl;
    bool IsCalled = true; // the sequence's is_called
    QString TypeName;     // smallint, integer or bigint (format_type)
    bool Readable = true; // the login may read its state (SELECT on the sequence)
};

struct TRebuildFacts {
    QString CurrentUser;
    QStringList Refusals;         // children, partitions, publications, rules and policies elsewhere,
                                  // row security that hides rows from a login that does not own it,
                                  // users of its identity sequences elsewhere, keys referencing
                                  // its partitioned parent, a table changed since it was loaded
    QStringList IndexLines;       // CREATE INDEX, CLUSTER ON, comments
    QStringList TriggerLines;     // CREATE TRIGGER, enable state, comments
    QStringList RuleLines;        // CREATE RULE, enable state, comments
    QStringList StatisticsLines;  // CREATE STATISTICS, targets, comments
    QStringList PolicyLines;      // CREATE POLICY, comments
    QList<TTableSetting> Settings; // column, row security, replica identity, TOAST and index settings
    QStringList SettleConstraints; // deferrable constraints of the table, qualified: settled after the rows
    QList<TIncomingKey> IncomingKeys;
    QList<TRebuildView> Views;    // dependent views and routines, creation order
    QList<TIdentityValue> IdentityValues;
    TRebuildAcl Acl;              // the table's and its columns' ACL
    QString BackupName;           // free name of the backup table in the table's schema
    // The enable state (and comment) of each trigger its parents' triggers made on it (a
    // partition's clones): the ATTACH makes them anew with the parent's state.
    QStringList CloneTriggerLines;
    // An inheritance child's checks from its parents only (TTableTextOptions::InheritedChecks).
    QList<TTableConstraint> InheritedChecks;
    // The login's default privileges (ALTER DEFAULT PRIVILEGES) for what the rebuild creates
    // (tables and views, sequences, routines; everywhere and in their schemas), which a new
    // object would take: lifted before the table is created and put back, entry for entry,
    // once everything stands; the objects come back with the ACLs they had.
    QStringList DefaultAclOffLines, DefaultAclBackLines;
    // The table's forced row security lifted before the rows are copied aside, when the
    // login owns the table and its policies apply to it: the copy then holds every row.
    QStringList RowSecurityOffLines;
    // What the rebuild makes again besides the table (its dependent views and routines, other
    // tables' foreign keys to it), as its statements name them, and what they depend on as read
    // here: the gate compares it with what the server records once they are made
    // (TkdObjectGate::Recreates).
    QList<TkdCatalogObject> Remade;
    TkdDependencies DependsOn;
    // The access lists of the table, its columns and its identity sequences as one text
    // (RebuildAclStampSql): a GRANT takes no lock the rebuild holds, so the list checks it
    // again right before the old table is dropped.
    QString AclStamp;
};

// How the list is built.
struct TRebuildOptions {
    // The measure of the table's database, given whenever options are made.
    explicit TRebuildOptions(const TNameLength &L) : Length(L) {}
    bool Backup = true;        // copy the rows aside (off: the rows are given up)
    bool CopyBack = true;      // copy them back (off with the source page)
    bool KeepBackup = false;   // leave the backup table (the source page)
    bool UseLowerName = false;
    QString Prefix;            // schema prefix of the CREATE line
    TNameLength Length;        // how the table's database measures names
    // Whether the table's schema holds a name (SchemaNameTest), for the key the new table
    // makes from its column marks.
    std::function<bool(const QString &)> Taken;
};

// The statement that puts the rebuild's own transaction (not a savepoint of the user's block)
// at READ COMMITTED once it holds the table, so that every statement reads what is committed
// when it starts whatever the session's default: the check of the access lists before the DROP
// sees a GRANT made meanwhile. It must be sent at the transaction's top level, before its first
// snapshot (LOCK TABLE takes none).
extern const char *const kRebuildIsolationSql;

// The statements that hold what the rebuild reads once its transaction holds the table (after
// LOCK TABLE, before the facts are read again): each identity sequence held against nextval and
// GRANT by an ALTER SEQUENCE that leaves it as it is (LOCK TABLE takes no sequence), so that the
// state read afterwards is the last one handed out.
QStringList RebuildLockLines(const TRebuildFacts &Facts);

// Reads the facts of a loaded table (`Loaded.Oid`). Server errors are thrown. What the rebuild
// writes from the loaded definition (its comment, columns, constraints, owner, storage,
// parents) must stand as loaded: a change made since (by another session) is a refusal, which
// names it, since the new table would not hold it.
void ReadRebuildFacts(TkdConnForm *Conn, const TTableDef &Loaded, TRebuildFacts &Facts);

// What differs between the facts a rebuild list was written from and the same facts read again
// (inside the transaction that runs the list, once it holds the table's lock): one line per
// change, naming its kind and the statements that came or went; new refusals as they are. The
// identity sequences' values are no change: rows come and go, and the list written from the
// facts of now takes the values of now.
QStringList RebuildFactsChanges(const TRebuildFacts &Was, const TRebuildFacts &Now);

// What refuses this rebuild besides Facts.Refusals: an identity sequence whose state the login
// may not read while the new table needs it (its column kept, the rows copied back).
QStringList RebuildRefusals(const TTableDef &Loaded, const TTableDef &Edited, const TRebuildFacts &Facts, bool Source);

// The statement list (a line ";" ends each statement). `Source`: the source page's text in
// place of the CREATE text written from `Edited`.
QStringList TableRebuildLines(const TTableDef &Loaded, const TTableDef &Edited, const TRebuildFacts &Facts,
                              const TRebuildOptions &Opt, const QStringList *Source = nullptr);

// The GRANT statements that put an ACL back on `Target` ("TABLE s.t", "FUNCTION s.f(integer)",
// qualified and quoted): REVOKE ALL from the owner (and from PUBLIC where the kind grants it
// by default, `PublicDefault`) first when the ACL was set, then each group in an order in which
// every grantor holds its grant option, under SET ROLE of grantors other than the owner.
QStringList RebuildGrantLines(const QString &Target, const TRebuildAcl &Acl, const QMap<int, QString> &Columns,
                              bool PublicDefault = false);

// Grants that the login cannot give as their grantor (it may not SET ROLE to it): they are
// recorded as the login's. One line per grant for the confirmation.
QStringList GrantsRecordedAsLogin(const TRebuildFacts &Facts, const QString &Table);

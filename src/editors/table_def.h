#pragma once
// A table as the table editor shows it, read from the catalogs of a PostgreSQL 15 server, and
// the CREATE, ALTER and DROP texts written from it. Plain values and pure functions: the
// window, the script entry of the editor table and the tests use the same code.
#include "core/kdsub_text.h"
#include "editors/index_script.h"

#include <QHash>
#include <QList>
#include <functional>
#include <QString>
#include <QStringList>

class TkdConnForm;
struct TScriptBatchItem;

struct TTableColumn {
    QString Name;
    QString TypeName;      // the type as the grid shows it (no length), e.g. "character varying[]"
    QString Length;        // "10", "12,2" or empty
    QString FullType;      // format_type with the modifier, as loaded; empty for a new column
    // The type its values are read as where that is another than TypeName: a domain's base
    // type all the way down, also of an array's elements ("date", "date[]"), as format_type
    // writes it; empty otherwise and for a new column.
    QString ValueType;
    bool NotNull = false;
    bool PrimaryKey = false;
    QString Default;       // pg_get_expr of the default (empty for a generated column)
    QString Generated;     // expression of a stored generated column
    QString Identity;      // "a" ALWAYS, "d" BY DEFAULT, empty: none
    QString IdentityOptions; // sequence options of an identity column, "(SEQUENCE NAME ... )"
    QString Collation;     // a collation other than the type's, quoted
    QString Comment;
    // A default that calls a routine standing on the table itself (its body reads the table,
    // it takes the table's row type): the table must stand before the routine and the routine
    // before the default, so a script sets it on its own after the routine
    // (TTableTextOptions::Later).
    bool SeparateDefault = false;
    bool Local = true;     // false: inherited from a parent only (not written in CREATE)
    int LoadPos = 0;       // position at load (1, 2, ...); 0 for a column added in the window
    int AttNum = 0;
    bool operator==(const TTableColumn &) const = default;
};

// A grid row that names no column: an empty name, or a new row whose name is blanks alone.
// A column read from the catalog (LoadPos > 0) is a column whatever its name holds: a column
// named " " is kept by every text that writes the table.
inline bool IsUnusedColumnRow(const TTableColumn &C)
{
    if (C.Name.isEmpty())
        return true;
    if (C.LoadPos > 0)
        return false;
    for (const QChar c : C.Name)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return false;
    return true;
}

struct TTableConstraint {
    QString Name;
    QChar Type;            // p, u, f, c, x
    QString Definition;    // pg_get_constraintdef
    QString IndexWith;     // reloptions of the key's index: "fillfactor=80, ..."
    QString IndexTablespace;
    bool Validated = true;
    QString Comment;       // the constraint's own comment
    QString IndexComment;  // the comment of a key's index
    // A CHECK whose expression calls a routine that stands on the table itself (takes its row
    // type, reads it): the table must stand before the routine and the routine before the
    // check, so the check is added on its own after the routine (TTableTextOptions::Separate).
    bool Separate = false;
    // False for a partition's copy of its parent's constraint (the parent's makes it).
    bool Local = true;
    bool operator==(const TTableConstraint &) const = default;
};

struct TTableIndex {
    QString Name;
    QString Definition;    // pg_get_indexdef as loaded (what the window lists)
    bool Clustered = false;
    QString Comment;
    TIndexDef Index;       // the parts the CREATE INDEX text is written from
    bool operator==(const TTableIndex &) const = default;
};

struct TTableTrigger {
    QString Name;
    QString Definition;    // pg_get_triggerdef
    QChar Enabled;         // O, D, R, A
    QString Comment;
    bool operator==(const TTableTrigger &) const = default;
};

// A sequence owned by a column (serial): created before the table (unless it stands), owned
// after it.
struct TOwnedSequence {
    QString Schema, Name, Column;
    QStringList CreateLines; // CREATE SEQUENCE IF NOT EXISTS ... ending with ";"
    bool operator==(const TOwnedSequence &) const = default;
};

// The state of a sequence the table's script makes (a serial column's or an identity
// column's), given back after the table as the sequence's own script gives it
// (SequenceStateLines): the copy hands out the value the original would hand out next.
struct TSequenceState {
    QString Name;  // qualified and quoted
    QString Start; // START as created
    bool Called = false;
    QString Value; // last_value; empty when not readable
    bool operator==(const TSequenceState &) const = default;
};

// A row-level security policy of the table (pg_policy), as CREATE POLICY writes it.
struct TTablePolicy {
    QString Name;
    QChar Command = QLatin1Char('*'); // r SELECT, a INSERT, w UPDATE, d DELETE, * ALL
    bool Permissive = true;           // false: AS RESTRICTIVE
    QStringList Roles;                // the roles' names; empty: PUBLIC
    QString Using, Check;             // the expressions (pg_get_expr); empty when none
    QString Comment;
    bool operator==(const TTablePolicy &) const = default;
};

struct TTableDef {
    QString Schema, Name;
    QString Oid;                          // pg_class.oid of a loaded table
    QString Comment;
    QChar Persistence = QLatin1Char('p'); // p, u, t
    QChar RelKind = QLatin1Char('r');     // r, p (partitioned), t (TOAST), f
    QString Tablespace;                   // empty: the database's default
    QString DefaultTablespace;            // the database's default (where such a table is)
    QString Options;                      // reloptions joined by ", "
    QString OnCommit;                     // temporary tables: "DELETE ROWS", "DROP", empty
    QStringList Parents;                  // INHERITS, qualified and quoted
    QList<QStringList> ParentColumns;     // the columns of each parent, in their order, as read
    QString PartitionBy;                  // pg_get_partkeydef
    QString PartitionOf;                  // the parent of a partition, qualified and quoted
    QString PartitionBound;               // "FOR VALUES ..." / "DEFAULT"
    QString Owner;
    QString OfType;                       // a typed table's type, qualified and quoted
    QList<TTableColumn> Columns;
    QList<TTableConstraint> Constraints;  // locally defined only
    QList<TTableIndex> Indexes;           // indexes not behind a constraint
    QList<TTableTrigger> Triggers;        // user triggers
    QList<TOwnedSequence> Sequences;
    QList<TSequenceState> SequenceStates; // of the serial and the identity columns' sequences
    QList<TTablePolicy> Policies;         // row-level security policies, by name
    // What the table's script trailer writes, read with the table (object_trailer.h): the rows
    // of the trailer's own statements, NULL as empty; its indexes' settings when the script
    // option to hold indexes was on as the table was read (TrailerHasIndexes).
    bool HasTrailerFacts = false;
    QStringList TrailerRelation;
    QList<QStringList> TrailerColumns;
    bool TrailerHasIndexes = false;
    QList<QStringList> TrailerIndexes;
    bool operator==(const TTableDef &) const = default;
};

// The statements of a table's script after its rows, by stage (TScriptStage), each with its
// comment.
struct TTableLaterLines {
    QStringList Constraints; // NOT VALID checks; checks and defaults that call a routine standing on the table
    QStringList Indexes;     // the indexes (WithIndexes) and their settings
    QStringList ForeignKeys; // every foreign key of its own, NOT VALID or not
    QStringList Sequences;   // OWNED BY of the sequences its columns own, and the sequences' values
    QStringList Join;        // ATTACH PARTITION, or INHERIT of its parents (TTableTextOptions::JoinLater)
};

// Options of the text generators.
struct TTableTextOptions {
    // The measure of the database the text is for, given whenever options are made.
    explicit TTableTextOptions(const TNameLength &L) : Length(L) {}
    QString Prefix;           // the schema prefix of the CREATE line ("" or "schema.")
    bool UseLowerName = false;
    bool WithIndexes = false; // CREATE INDEX statements after the table
    QString CopySchema, CopyName; // non-empty: a copy under this name
    // How the copy's database measures names: the names a copy makes up for its keys and
    // indexes are cut to what that database keeps, and numbered where two would meet.
    TNameLength Length;
    // Whether the schema the table goes to holds a name already (SchemaNameTest): a name the
    // text makes up (a copy's keys and indexes, the key from the column marks) is numbered
    // past every name it holds. Empty: only the text's own names count.
    std::function<bool(const QString &)> Taken;
    // A rebuild: the owned sequences stand already (detached before the drop) and are
    // owned again by the rebuild itself, so the text neither creates nor owns them.
    bool KeepSequences = false;
    // The statements of a script that wait for the table's rows (and, in a script of many
    // objects, for every object's definition, TScriptStage): when given, they go here and the
    // text holds the definition alone. Without it (the editor's page, the rebuild) the text is
    // whole: NOT VALID constraints after the CREATE TABLE, foreign keys and defaults inside it,
    // the checks marked Separate at its end.
    TTableLaterLines *Later = nullptr;
    // A rebuild: the table joins its parents (ATTACH PARTITION, or ALTER TABLE ... INHERIT when
    // it is given its parents afterwards) in Later's Join, which the rebuild runs after the rows
    // and the NOT VALID checks: no row trigger of a parent fires on the rows copied back (the
    // parents' triggers reach a partition only once it is attached), and a check of the parents
    // that was never validated on it, which ATTACH and INHERIT require it to hold, stands
    // unvalidated over the rows it held.
    bool JoinLater = false;
    // A rebuild of an inheritance child: the checks it holds from its parents only (not its
    // own; LoadTableDef leaves them out, INHERITS makes them). One never validated on it cannot
    // come from INHERITS (which makes it validated, and refuses the rows it never checked):
    // the child is then made on its own, every column written, these checks with it (the
    // unvalidated ones NOT VALID, after the rows), and given its parents afterwards; so also
    // when it is given its parents afterwards for its column order.
    QList<TTableConstraint> InheritedChecks;
};

// Reads the table; false when there is no such table. Server errors are thrown. In a script
// loop that announced the table (core/kdscriptbatch.h) the facts come from the block read below.
bool LoadTableDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TTableDef &Def);
// The same for the table with that OID (the identity of a table read before, whatever its
// names are now).
bool LoadTableDefByOid(TkdConnForm *Conn, const QString &Oid, TTableDef &Def);
// Many tables with the facts LoadTableDef gives, in one statement (the tables with their
// parents, columns, constraints, indexes and their parts, triggers, owned sequences, and what
// their scripts' trailers write):
// those among Items (schema and name) that exist, by TScriptBatch::Key.
QHash<QString, TTableDef> LoadTableDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items);
// LoadTableDefBlock in two steps (catalog_batch.h, TCatalogBatchAheadReader): the statements
// now, the rows read into facts by the function returned.
std::function<QHash<QString, TTableDef>()> ReadTableDefBlockAhead(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items);

// The grid's type and length of a formatted type: ("character varying(10)[]") gives
// "character varying[]" and "10"; "numeric(12,2)" gives "numeric" and "12,2"; time, timestamp
// and interval keep their modifier in the type.
void SplitTypeText(const QString &Formatted, QString &TypeName, QString &Length);
// The type part of a column line: the base type, "(" length ")" and "[]" again for arrays.
QString ColumnTypeText(const TTableColumn &Col, bool UseLowerName);
// An identity column's sequence options (TTableColumn::IdentityOptions) for the column's type
// changed From one integer type To another, as ALTER COLUMN ... TYPE changes them: a limit that
// was the old type's own (MAXVALUE 2147483647 of an integer) becomes the new type's, other
// limits stay. Options unchanged when either type is no integer type.
QString IdentityOptionsForType(const QString &Options, const QString &From, const QString &To);

// True when a loaded column of the edited table left its place (moved, or a new column put
// before it).
bool ColumnOrderChanged(const TTableDef &Edited);
// The order of the columns of the table that TableCreateLines makes from Def (with its parents'
// checks InheritedChecks, as TTableTextOptions::InheritedChecks): an inheritance child made
// with INHERITS holds its parents' columns first, merged in their order, then its own; any
// other table (a child made on its own and given its parents afterwards among them) holds
// them in Def's order.
QStringList CreatedColumnOrder(const TTableDef &Def, const QList<TTableConstraint> &InheritedChecks);
// True when the edited table cannot be reached by ALTER TABLE: a column moved or inserted
// between others, or a changed ON COMMIT. A new table (empty loaded name) is always created.
bool TableNeedsRebuild(const TTableDef &Loaded, const TTableDef &Edited);

// A default typed as a plain word (letters, digits, "_") for a character column, quoted as a
// literal; anything else (numbers, quoted texts, expressions, value keywords such as
// CURRENT_USER) unchanged.
QString AutoQuotedDefault(const QString &TypeName, const QString &Default);

QStringList TableCreateLines(const TTableDef &Def, const TTableTextOptions &Opt);
// The copy of a partition, made a partition of its parent's copy (Parent: the partition's
// parent as read; Copy and ParentCopy qualified and quoted): CREATE TABLE Copy PARTITION OF
// ParentCopy with the column defaults and NOT NULL the partition holds beyond its parent's, its
// bound, its own PARTITION BY, storage parameters and tablespace, then its comments and its
// columns'. Its keys and indexes are those of the parent's copy, which the server makes for it
// under names of its choosing, free in the schema.
QStringList TablePartitionCopyLines(const TTableDef &Part, const TTableDef &Parent, const QString &Copy,
                                    const QString &ParentCopy, bool UseLowerName);
// ALTER statements (each ending with a line ";") changing Loaded into Edited; empty when
// nothing changed. Columns match by LoadPos.
// A key made for a table that had none is named "PK_" + the table, cut to what the database
// (Length) keeps, so that the text names the key the server makes, and numbered past the names
// its schema holds (Taken, SchemaNameTest).
QStringList TableAlterLines(const TTableDef &Loaded, const TTableDef &Edited, bool UseLowerName,
                            const TNameLength &Length, const std::function<bool(const QString &)> &Taken = {});
QStringList TableDropLines(const QString &Schema, const QString &Name, bool Cascade);
// The statements of one index of the table: CREATE INDEX (written by IndexCreateLines), its
// comment and CLUSTER ON. `Table` is the table as the CREATE INDEX names it, `ExactTable` the
// qualified name CLUSTER ON uses, `IndexPrefix` the schema prefix of the index's comment ("" or
// "schema."); a non-empty `NewName` writes the index under that name (a copy's index).
QStringList TableIndexLines(const TTableIndex &Ix, const QString &Table, const QString &ExactTable,
                            const QString &IndexPrefix, const QString &NewName = QString());
// The trigger statements of the table (CREATE TRIGGER, then DISABLE/ENABLE REPLICA/ALWAYS).
QStringList TableTriggerLines(const TTableDef &Def);
// The name of a backup table for a rebuild: "name_bk", with a number when `taken` says the
// name is used, the name cut so that the whole fits what the database (Length) keeps.
QString TableBackupName(const QString &Name, const TNameLength &Length, const std::function<bool(const QString &)> &taken);

// "((n > 0))" -> "(n > 0)": one pair of parentheses around the whole text taken away (text
// in quotes does not count); anything else as it is.
QString WithoutOuterParentheses(const QString &Text);

// One entry of the table editor's tree below its groups CONSTRAINT (Code 66: the primary
// key first, then the other constraints), INDEX (46: indexes behind no key) and TRIGGER (57):
// name, kind ("PRIMARY KEY", "CHECK", "UNIQUE", "FOREIGN KEY", "EXCLUDE", "UNIQUE INDEX",
// "NONUNIQUE INDEX", "TRIGGER"), the parameter text the tree shows, and the object's schema.
// NOT NULL checks are left out (the grid shows them as 必須). Definition documents list the
// same entries.
struct TTableConstNode {
    int Code = 66;
    QString Name, Kind, Parameter, Schema;
    bool operator==(const TTableConstNode &) const = default;
};
QList<TTableConstNode> TableConstNodes(const TTableDef &Def, const QString &Schema);
// The parameter text of an index's node: its key elements as they define the index (an
// expression, COLLATE, operator class, DESC and NULLS), joined by ", "; "USING method (…)"
// around them for a method other than btree; then INCLUDE (…), NULLS NOT DISTINCT and
// WHERE (…) as the index has them. Two indexes that differ in meaning differ in this text.
QString IndexNodeText(const TIndexDef &Index);
// The clause that gives a column its value instead of a default: "GENERATED ALWAYS AS (e)
// STORED", "GENERATED ALWAYS AS IDENTITY", "GENERATED BY DEFAULT AS IDENTITY"; empty for
// any other column.
QString ColumnGeneratedClause(const TTableColumn &C);

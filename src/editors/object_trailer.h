#pragma once
// What an object's script needs besides its CREATE text to recreate the object as the
// catalog holds it: the owner, the comments the CREATE text does not carry, and the
// settings made by ALTER after the creation (a view's column defaults, a table's replica
// identity, storage parameters of its TOAST table and column settings; an index's
// statistics targets, CLUSTER ON and REPLICA IDENTITY USING INDEX). Every editor's script
// entry gets these statements appended by the editor table (RegisterEditors).
#include <QList>
#include <QString>
#include <QStringList>

class TkdConnForm;
struct TObjectArgs;
struct TTableDef;
struct TTablePolicy;

// The statements for the object of Args (type code in Args.ObjectType), each followed by a
// line ";"; empty for a copy (Args.NewObjectName set), which its creator owns, and for an
// object that is not there.
QStringList ObjectTrailerLines(TkdConnForm *Conn, const TObjectArgs &Args);

// The trailer of a table's script (ObjectTrailerLines of code 45) for the table Def read for
// that script: the settings of the table itself and its owner; the settings of its indexes
// (when its script holds them, Args.Index) go to IndexLines, to stand after the indexes, and
// its row security (TTableSetting::AfterRows) to AfterRows, to stand after its rows.
QStringList TableTrailerLines(TkdConnForm *Conn, const TObjectArgs &Args, const TTableDef &Def, QStringList &IndexLines,
                              QStringList &AfterRows);

// The CREATE POLICY statements of a table's row-level security policies, each with its comment,
// on `Table` (qualified as the script writes it): AS RESTRICTIVE, FOR the command and TO the
// roles where they are not the defaults (PERMISSIVE, ALL, PUBLIC), then USING and WITH CHECK,
// as pg_dump writes them. A table's script writes them with its row security, after its rows;
// the table rebuild puts them back.
QStringList TablePolicyLines(const QString &Table, const QList<TTablePolicy> &Policies);

// The COMMENT statement of an index (46), a sequence (58), a function, procedure or aggregate
// (51, 52; the one with Oid when given) or a trigger (57, on Table), every name qualified by its schema,
// followed by a line ";"; empty when the object has no comment. The source pages of their
// editors show it after the object's text, so that running the page keeps the comment.
QStringList ObjectCommentLines(TkdConnForm *Conn, int Code, const QString &Schema, const QString &Table,
                               const QString &Name, quint32 Oid = 0);

// The statement that gives a trigger or a rule (What: "TRIGGER", "RULE") its enabled state
// back after its creation, from pg_trigger.tgenabled or pg_rewrite.ev_enabled: 'D'
// "ALTER TABLE table DISABLE What name", 'R' "... ENABLE REPLICA ...", 'A' "... ENABLE ALWAYS
// ..."; empty for 'O' (enabled, as a new one is) unless WriteEnabled, which gives "... ENABLE
// What name" for it (a partition's clone enabled where its parent's trigger is not). Table
// and Name are written as given.
QString EnableStateStatement(const QString &Table, QChar State, const QString &What, const QString &Name,
                             bool WriteEnabled = false);

// One setting of a table made by ALTER after its creation.
struct TTableSetting {
    QString Column;         // the column it sets, as the catalog names it; empty: the table or an index
    bool TypeBound = false; // holds only for the column's type (storage, compression)
    QStringList Lines;      // the statements, each followed by a line ";"
    bool Index = false;     // a setting of one of its indexes
    // Row security switched on (ENABLE / FORCE ROW LEVEL SECURITY): a script with rows writes
    // it after them, as no policy the script makes would let them in.
    bool AfterRows = false;
    // A column's setting: the clause after ALTER COLUMN and the column's name ("SET STORAGE
    // EXTERNAL"), for the same setting on another table of the same columns.
    QString Clause;
    // A setting of the index behind a key (PRIMARY KEY, UNIQUE, EXCLUDE): the key's name, which
    // the table's CREATE text makes with the index; empty for other settings.
    QString Constraint;
};

// The settings of a table (by oid) that its CREATE text and its indexes' CREATE INDEX texts do
// not carry, every name qualified by its schema: column statistics targets, attribute options,
// compression, storage other than the type's, an inherited column's own default, replica
// identity, row security, the TOAST table's storage parameters, the indexes' statistics
// targets and REPLICA IDENTITY USING INDEX, and CLUSTER ON of the indexes whose own texts do
// not write it: those behind a key (made by the CREATE text), or every index with
// AllClusters (a materialised view's, whose index texts write none). The table rebuild puts
// them back, for the table and for its dependent materialised views; the script trailer
// writes the same settings.
QList<TTableSetting> TableSettings(TkdConnForm *Conn, const QString &Oid, bool AllClusters = false);

// What a table's script trailer reads, for the tables whose OIDs the SQL text TableOids gives
// as "= TableOids" takes them, for another statement: the table statement reads them with the
// tables' own facts (TTableDef's trailer facts), so that a block of tables takes one
// statement. Derived tables of each table's OID (o) and, as JSON (j), its relation's row (an
// array), its columns' rows and, WithIndexes, its indexes' rows (arrays of arrays), each with
// the columns of the trailer's own statements.
// ColumnsApart: the columns' rows are left to the statement of the tables' columns
// (TableTrailerColumnsJson), and their derived table is an empty text.
QStringList TableTrailerJsonSql(const QString &TableOids, bool WithIndexes, bool ColumnsApart = false);

// The trailer's rows of a table's columns as one JSON aggregate over the rows of pg_attribute
// "a", joined with pg_type "ty" and pg_attrdef "d" (LEFT) as a statement of a table's columns
// joins them, grouped by table: NULL for a table none of whose columns has a setting.
QString TableTrailerColumnsJson();

#pragma once
// The pasting of copied objects as plain functions: the schema a paste goes to, the index
// names a table's copy script creates, and the renaming of a copied object's script to its
// new schema and name. Renaming works on whole tokens of the SQL text (core's tokenizer):
// a name is only ever replaced where it stands as a whole identifier, never inside another
// name, a string literal, a comment or a routine body, and every new name is written
// through QuoteIdentifier.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The schema a paste creates its objects in, from the selected tree node: a schema node
// (image 4 or 126) gives its own text; the database root (image 1), no node (Level -1) and,
// with the types-first tree (TreeSort not 0), any other node give the login user's name;
// with the schemas-first tree any other node gives the text of its parent.
QString PasteTargetSchema(int Level, int Image, const QString &NodeText, const QString &ParentText,
                          int TreeSort, const QString &UserName);

// The names of the indexes a table script creates, in order of appearance: the name after
// "CREATE [UNIQUE] INDEX" and the name of every "CONSTRAINT name PRIMARY KEY" or
// "CONSTRAINT name UNIQUE". Each name once.
QStringList ScriptIndexNames(const QStringList &Lines);

struct TPasteRename {
    int Type = 0;          // object-type code of the copied object
    QString Schema, Name;  // the copied object
    QString NewSchema, NewName;
    // Table scripts: index names as the script has them, and the names they get.
    QList<QPair<QString, QString>> IndexNames;
};

// The script of a copied object renamed for its copy:
// - every qualified "schema.name" of the copied object becomes the new schema and name;
// - when its first statement names the object without a schema (triggers, rules, schemas),
//   the name after the object's keyword (TRIGGER, RULE, SCHEMA; else its first whole
//   occurrence in that statement) becomes the new name, in every statement;
// - functions, types, triggers and rules: in the first statement, up to the routine body or
//   the rule's action, every other name qualified with the copied schema moves to the new
//   schema (argument and return types, a trigger's or rule's table);
// - tables: each index name of IndexNames after INDEX, CONSTRAINT or CLUSTER ON becomes its
//   new name.
// Literals, comments, quoted bodies and other names are left exactly as they were.
QStringList RenamePastedScript(const QStringList &Lines, const TPasteRename &R);

// A relation an earlier object of the same paste copied: its schema and name, and its copy's
// (with the copy's OID, read in the transaction that made it; 0 when unknown).
struct TPastedRelation {
    QString Schema, Name, NewSchema, NewName;
    quint32 Oid = 0;
};

// A view's script with each FROM item that names a relation of Pasted as "schema.name" (as the
// server writes a view's query where the schema is not on the path: after FROM, JOIN, ONLY, a
// comma of a FROM list or the parenthesis of a join, in any subquery) naming its copy instead; a copy under another name
// keeps the old name as the item's alias where the query gives it none, since the query names
// the columns by it. Names are compared as the server reads them (a bare word folded, a quoted
// one as it stands), the new ones written through QuoteIdentifier; every other token, and every
// line break, stays as it was.
QStringList RepointPastedRelations(const QStringList &Lines, const QList<TPastedRelation> &Pasted);

// The statement that copies a table's rows into its copy, column by name (Columns: the source
// table's columns as the catalog names them, generated ones left out, in its order): the copy's
// columns may stand in another order (an inheritance child's copy has its parents' columns
// first). Overriding: an identity column is GENERATED ALWAYS (OVERRIDING SYSTEM VALUE). A table
// without such columns copies its rows as rows of none. The rows are the table's own (FROM
// ONLY): an inheritance parent's copy leaves its children's rows with them. Only a partitioned
// table (Partitioned), whose rows are all in its partitions, is read with them.
QStringList PasteDataLines(const QString &Schema, const QString &Name, const QString &NewSchema,
                           const QString &NewName, const QStringList &Columns, bool Overriding, bool Partitioned);
// The statements that give the identity columns of a copy whose rows were copied the state of
// the source's identity sequences (their last value and whether it was handed out), read as
// the statements run: the copy's own sequences began at START, below the copied rows, and its
// first row of its own was refused as a duplicate key. Sequences: each identity column's name
// and its sequence in the source, qualified and quoted. The copy's sequences are found by its
// columns (the server named them).
QStringList PasteIdentityLines(const QString &NewSchema, const QString &NewName,
                               const QList<QPair<QString, QString>> &Sequences);
// The columns PasteDataLines copies of a table (parameters SCHEMA, NAME), one row each in the
// table's order: the name (NULL in the one row of a table without such columns), whether it is
// a GENERATED ALWAYS identity column, whether the table is partitioned, and an identity
// column's sequence (qualified and quoted; NULL for other columns).
QString PasteColumnsSQL();
// One row, one text that tells the database of a connection from any other: its name, the
// server's start time and port. Two windows on the same database give the same text whatever
// host name or user their logons give.
QString PasteDatabaseSQL();

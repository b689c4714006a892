#pragma once
// Where the connection window's script output writes: the file of each object's script and
// of its privileges, by the script options and the tree order. Every path part that comes
// from the database (schema, type name, object name) passes ObjectPathPart, which writes what a
// file name cannot hold as "%XX", so no file lands outside the output folder and two objects
// never share a file or folder; a name table's script name passes SafePathPart. Plain
// functions, tested alone.
#include <QList>
#include <QString>
#include <QStringList>

struct TScriptPlan {
    QString Path;           // the output folder (ends with "/") or, with OneScript, the file
    bool OneScript = false;
    bool Dir = false;
    bool Grant = false;
    int GrantMode = 0;      // 0 own script, 1 a GRANT folder, 2 one _GRANT.SQL file
    bool TypesFirst = false; // the tree shows types first
};

// The output folder as stored: "\" counts as "/", trimmed, one "/" at the end. Empty stays
// empty (the dialog refuses it: an empty folder is never taken as the root).
QString NormalizeScriptFolder(const QString &Path);

// The file name of an object's script: ScriptName (from the name table) through SafePathPart
// when not empty, else ObjectFilePart(Name) + ".SQL".
QString ScriptFileName(const QString &Name, const QString &ScriptName);

// The script file of an object (OneScript: the output file itself).
QString ScriptFilePath(const TScriptPlan &Plan, const QString &Schema, const QString &TypeName,
                       const QString &FileName);
// The file its privileges go to; empty when they go into the script itself (GrantMode 0 or
// OneScript).
QString GrantFilePath(const TScriptPlan &Plan, const QString &Schema, const QString &TypeName,
                      const QString &FileName);

// An entry of the record an output keeps at the end of what it writes (core/script_file.h):
// the object's kind in the program's words and its name as SQL writes it (a routine with its
// arguments, a trigger, rule or constraint with "ON" and its table), a control character as
// \xNN; a table whose script held its indexes says so. The same object gives the same entry
// at every output, so that an output continuing the files finds what an earlier one wrote.
QString ScriptRecordEntry(int Type, const QString &Schema, const QString &Name, const QString &Table,
                          const QString &Arguments, bool WithIndexes = false);

// Whether any object a file's record names (its entries, as ScriptRecordEntry wrote them) is
// in the database: the statement (parameters KINDS, NAMES, TABLES: text arrays of one element
// per entry) that answers one row, true or false. An entry it cannot judge (an unknown kind, a
// name the record wrote with an escape, a domain's constraint) counts as there.
QString RecordedObjectsExistSQL();
// The three array literals of an entry list for that statement.
QStringList RecordedObjectsParams(const QStringList &Entries);

// Of an index (parameters OWNER, NAME): whether it backs a primary-key, unique or exclusion
// constraint (its table's script writes it with the constraint), and its table's schema and
// name; no row when there is no such index.
QString BackingConstraintSQL();
// Of the routines with the OIDs of an array literal (parameter OIDS), those the server made
// with a range or multirange type (their constructors): one OID per row.
QString TypeMadeRoutinesSQL();

// The test query of a name table on OK of the options dialog (NameTableReference), no rows
// read.
QString NameTableTestSQL(const QString &Table);

// ---- the order of a script output into one file ----------------------------------------------

// The objects of a selection as the order statement takes them: per object its type code (as
// the list gives it), schema, table (triggers, constraints, rules), name and OID (functions;
// 0 otherwise), each list as the text of an array parameter (OrderSQL's :CODES, :SCHEMAS,
// :TABLES, :NAMES, :OIDS, in that order). An object's position is its index here.
struct TScriptOrderKeys {
    QStringList Codes, Schemas, Tables, Names, Oids;
    void Add(int Code, const QString &Schema, const QString &Table, const QString &Name, const QString &Oid);
    QStringList Params() const;
};

// The derived tables "sel" and "obj" of a statement over the objects of the keys (the text
// after WITH): sel the objects with their positions (p, code c, schema s, table t, name n,
// OID o), obj each as the catalog row it is (p, classid, objid, its row type rowtype, and
// for an index or a constraint the table that holds it, holder).
QString ScriptObjectsSQL();

// The statement of the dependencies among the objects of the keys, read from pg_depend as
// pg_dump orders its entries: one row per pair of positions (dependent, referenced) where the
// dependent, or something its script writes (a table's defaults, constraints and indexes, a
// view's rule, a domain's constraints, a composite type's relation), depends on the
// referenced object, its row type or array, or a sequence its columns own; and whether every
// such dependency of the pair is weak: a table's CHECK or a column's default calling a
// routine. A sequence a column owns does not follow its table (the table follows the
// sequence, whose script makes it); an index or a constraint follows its table. A foreign
// key's dependencies do not count (every key is added after every definition). One statement for all the objects, one look-up in pg_depend
// per object and per row type, array and owned sequence.
QString ScriptOrderSQL();

// A dependency between the positions of two objects.
struct TScriptEdge {
    int Dependent = 0, Referenced = 0;
    bool Weak = false;
};

// The positions 0 .. Count - 1 in the order their scripts go into one file: the list's order,
// each object preceded by those it depends on that are not written yet (their own dependencies
// first, in the list's order). A weak dependency whose object depends back on the dependent
// (a CHECK or a default calling a routine that stands on the table, which the table's script
// writes after every definition) does not count; in any other circle the dependency that
// closes it does not count.
QList<int> ScriptOrder(int Count, const QList<TScriptEdge> &Edges);

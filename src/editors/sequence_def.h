#pragma once
// A sequence as the sequence editor shows it, read from the catalogs and written back as
// CREATE, ALTER and DROP text. Plain values and functions, used by the window and by the
// script entry of the editor table alike.
#include <QHash>
#include <QString>
#include <QStringList>

class TkdConnForm;
struct TScriptBatchItem;

struct TSequenceDef {
    QString LastValue = QStringLiteral("1"); // last_value; the START of a new sequence
    QString MinValue = QStringLiteral("1");
    QString MaxValue = QStringLiteral("9223372036854775807");
    QString Increment = QStringLiteral("1");
    QString Cache = QStringLiteral("1");     // empty: no CACHE clause
    bool Cycle = false;
    bool NoMin = true;
    bool NoMax = true;
    bool OwnedNone = true;
    QString Table, Column;                   // OWNED BY, read only when OwnedNone is false
    QString TypeName = QStringLiteral("bigint"); // smallint, integer or bigint
    // As read, for the script's trailer: the owner, UNLOGGED, the comment (empty: none).
    QString Owner;
    bool Unlogged = false;
    QString Comment;
    // As read, for the script: START as created, whether a value was handed out (is_called)
    // and the relation's last_value, which setval gives back (empty: not readable).
    QString StartValue;
    bool Called = false;
    QString StateValue;
    // The sequence of an identity column (Table and Column name it), which the column makes.
    bool Identity = false;
    bool operator==(const TSequenceDef &) const = default;
};

// The columns of a sequence's state for a catalog statement, the sequence given by the SQL
// expressions of its OID, schema and name: whether it has handed out a value (is_called), and
// its last_value as text (read from the relation itself when no value was handed out, as
// pg_sequence_last_value gives none then). Without the privileges they need (SELECT or USAGE
// for pg_sequence_last_value, SELECT for the relation) false and NULL: a login that may read
// the table but not its sequence reads the rest (pg_sequence_last_value would refuse the
// whole statement).
#define SEQUENCE_LAST_VALUE_SQL(oid) \
    "CASE WHEN has_sequence_privilege(" oid ", 'SELECT, USAGE') THEN pg_sequence_last_value(" oid ") END"
#define SEQUENCE_STATE_SQL(oid, schema, name) \
    "(" SEQUENCE_LAST_VALUE_SQL(oid) ") IS NOT NULL, COALESCE((" SEQUENCE_LAST_VALUE_SQL(oid) ")::text, " \
    "CASE WHEN has_sequence_privilege(" oid ", 'SELECT') THEN (xpath('/row/last_value/text()', " \
    "query_to_xml(format('SELECT last_value FROM %I.%I', " schema ", " name "), false, true, '')))[1]::text END)"

// The statement that gives a sequence made again by CREATE SEQUENCE ... START Start its state
// back: setval(name, last_value, true) once it has handed out a value, setval(name,
// last_value, false) when its next value is not its START (ALTER SEQUENCE ... RESTART);
// nothing else. NameLiteral: the name as a string literal, as the CREATE text names it.
QStringList SequenceStateLines(const QString &NameLiteral, const QString &Start, bool Called, const QString &Value);

// The limits of a sequence's data type (bigint for any other name).
qint64 SequenceTypeMin(const QString &TypeName);
qint64 SequenceTypeMax(const QString &TypeName);

// NO MAXVALUE / NO MINVALUE read from the stored values: the increment's sign decides which
// end is the default; the limits are those of the sequence's type.
void InferSequenceDefaults(TSequenceDef &Def);

// Reads a sequence; false when it does not exist. Server errors are thrown. In a script loop
// that announced the sequence (core/kdscriptbatch.h) the facts come from the block read below.
bool LoadSequenceDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TSequenceDef &Def);
// Many sequences in one statement, with the facts LoadSequenceDef gives: those among Items
// (schema and name) that exist, by TScriptBatch::Key.
QHash<QString, TSequenceDef> LoadSequenceDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items);

// The qualified name as a string literal for nextval, currval and setval.
QString SequenceNameLiteral(const QString &Schema, const QString &Name);

// CREATE SEQUENCE text. Prefix: the schema prefix of the CREATE line ("" or "schema.").
QStringList SequenceCreateLines(const TSequenceDef &Def, const QString &Prefix, const QString &Schema,
                                const QString &Name);
// The script of a sequence as read (the editor table's script entry), in two parts: Lines,
// written in place, and Held, what waits for the objects after it (a script output into one
// file writes it with the sequences' values after every object's definition and rows,
// TScriptSink::WriteDeferred). Trailer: the statements
// that follow the definition (comment, owner, object_trailer.h).
// - A sequence of its own, or one a column owns (serial): CREATE SEQUENCE with the START it was
//   created with and OWNED BY NONE, then its state (SequenceStateLines), so that the copy hands
//   out the value the sequence would hand out next, then Trailer; an owned one is given to its
//   column in Held (ALTER SEQUENCE ... OWNED BY), once its table stands (the table's script
//   makes and owns it too; both write CREATE SEQUENCE IF NOT EXISTS for it, so that either
//   runs first without an error).
// - An identity column's sequence: nothing but Held, its state and Trailer (the column makes
//   the sequence).
struct TSequenceScript {
    QStringList Lines, Held;
};
TSequenceScript SequenceScript(const TSequenceDef &Def, const QString &Prefix, const QString &Schema,
                               const QString &Name, const QStringList &Trailer);
// ALTER SEQUENCE text for the differences between the loaded and the edited values; a
// changed last value becomes a setval statement. Empty when nothing changed.
QStringList SequenceAlterLines(const TSequenceDef &Saved, const TSequenceDef &Now, const QString &Schema,
                               const QString &Name);
QStringList SequenceDropLines(const QString &Schema, const QString &Name);
// The statement that gives the sequence the last value Value (setval), followed by ";";
// empty when Value is blank.
QStringList SequenceSetLines(const QString &Schema, const QString &Name, const QString &Value);
// What a sequence made again (DROP and CREATE from its source page) must get back that DROP
// SEQUENCE took and its CREATE text does not carry: the owner, UNLOGGED and the exact access
// list (nothing when it has the defaults, which a new sequence has too), every name qualified
// by its schema, each statement followed by a line ";". Read from the sequence as it stands;
// empty when it is not there. Roles, when given, gets the names of the roles the lines write
// (the owner, the grantees, the grantors a grant is given as).
QStringList SequenceKeptLines(TkdConnForm *Conn, const QString &Schema, const QString &Name, QStringList *Roles = nullptr);
QString SequenceDropStatement(const QString &Schema, const QString &Name);

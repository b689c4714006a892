#pragma once
// Objects that windows follow through changes of the catalog: an object is known by its
// identity in the catalog (its OID, which a rename keeps), not by the names it had when a
// window read it. One statement reads what the catalog holds now of every object the windows
// of a connection follow; another finds the identity of an object by its names after a
// window has read it.
//
// "Now" is the catalog a statement reads its names in: DDL and the server's name look-ups
// (to_regclass and the like) read the newest committed catalog and the session's own changes,
// whatever the transaction's isolation level, while a SELECT from pg_class reads the snapshot of
// the transaction, which under REPEATABLE READ or SERIALIZABLE was taken at its first statement,
// before later commits of other sessions. So every reading here takes an object's names by its
// OID from the server's identity functions (pg_identify_object_as_address, which read the
// catalog caches), finds an object by its names with the server's look-ups, and reads through
// the snapshot only what never changes or what the session itself wrote (a row's xmin, a
// routine's argument types, an index's table OID: an index made after the snapshot was taken
// reads without a table). Triggers, constraints, rules and tablespaces have no look-up by name,
// and the server's type look-ups refuse a shell type: their names are searched in the snapshot
// and each row found is read again by its OID, so one that another session made after the
// snapshot was taken is not found.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class TkdConnForm;
namespace db { class Connection; }

// An object as the catalog holds it.
struct TkdCatalogObject {
    int Code = 0;    // object-type code of the window's kind (45 table, 57 trigger, ...)
    quint32 Oid = 0; // the object's OID in its catalog
    QString Schema;  // empty for objects outside schemas (schemas, roles, tablespaces)
    QString Name;
    // The table of a trigger, constraint, rule or index; the argument types of a routine (its
    // proargtypes as text, "23 25": which overload it is); empty otherwise.
    QString Table;
    // A digest of what a window shows beside the object: for a table its constraints,
    // indexes and triggers (with their definitions); empty for the other kinds.
    QString Stamp;
    // The statements write the object's name without its schema somewhere (a text the user
    // typed): the server reads that name through the session's search path, so the gate checks
    // that the name alone leads to this object too, not to another one earlier on the path.
    bool Bare = false;

    // Schema, name and table compare byte for byte.
    bool SameNames(const TkdCatalogObject &Other) const
    {
        return Schema == Other.Schema && Name == Other.Name && Table == Other.Table;
    }
};

// What one reading found of the objects asked for.
class TkdCatalogFacts
{
public:
    void Add(const TkdCatalogObject &Object) { FObjects.insert(Key(Object.Code, Object.Oid), Object); }
    // The object with that code and OID as the catalog holds it; nothing when it is gone.
    std::optional<TkdCatalogObject> Find(int Code, quint32 Oid) const
    {
        const auto it = FObjects.constFind(Key(Code, Oid));
        if (it == FObjects.constEnd())
            return std::nullopt;
        return *it;
    }
    int Count() const { return int(FObjects.size()); }

private:
    static quint64 Key(int Code, quint32 Oid) { return (quint64(quint32(Code)) << 32) | Oid; }
    QHash<quint64, TkdCatalogObject> FObjects;
};

// Whether objects of that code can be followed (the code names a catalog the statements
// below read).
bool CanFollowCode(int Code);

// The statement that reads the objects whose codes, OIDs and tables as known are given as three
// arrays of the same length, :CODES (int[]), :OIDS (oid[]) and :TABLES (text[]), written as array
// texts; one row per object that still stands: code, OID, schema, name, table, stamp (NULL as
// empty). A routine's argument types never change: the known ones stand in for those of a
// routine made after the transaction's snapshot was taken.
QString FollowedObjectsSQL();
// The statement that finds the object of kind Code by its names: :SCHEMA (kinds in a
// schema), :NAME, and :TBL when WithTable (triggers, constraints, rules; a routine's argument
// types); the same columns.
// Names compare byte for byte. Empty for a code that cannot be followed.
QString FollowedObjectByNameSQL(int Code, bool WithTable);

// Reads what the catalog holds now of Objects (their codes and OIDs; the names are not
// used) on the connection window's connection, in one statement (none for an empty list).
// Server errors are thrown.
TkdCatalogFacts ReadFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects);
// Finds the object of kind Code with those names (Table: the table of a trigger, constraint
// or rule, empty: any; for a routine its argument types, always compared, so "" is the routine
// without arguments and never another overload); nothing when there is none or the code
// cannot be followed. Server errors are thrown.
std::optional<TkdCatalogObject> FindFollowedObject(TkdConnForm *Conn, int Code, const QString &Schema,
                                                   const QString &Name, const QString &Table);

// A column that statements write by its name, followed by its number in its table (attnum) as
// an object is followed by its OID: a rename keeps the number.
struct TkdFollowedColumn {
    int AttNum = 0;
    QString Name;
    bool operator==(const TkdFollowedColumn &) const = default;
};

// What became of an object a window follows, as a statement that names it must know before it
// is sent (and again after it): the object still stands under the names it had (Stands),
// stands under other names (Renamed: renamed, or its table renamed), or is gone: with nothing
// under its names (Gone) or with another object made under them (Replaced; for a routine, one
// of the same argument types: another overload of the name is no such object). Unnamable: it
// stands under its names, but those names, sent as text in the connection's client encoding,
// reach other bytes on the server (two names of an EUC_JP database that convert to the same
// character): no statement can name it. ColumnMoved: the object stands, but the number of a
// column the statements name holds another name now, or no column. Hidden: the object stands
// under its names, but the statements write its name without its schema (Bare) and the
// session's search path leads that name to another object now (one made in a schema earlier on
// the path, the login's own or pg_catalog).
enum class TFollowedFate { Stands, Renamed, Gone, Replaced, Unnamable, ColumnMoved, Hidden };
struct TFollowedCheck {
    TFollowedFate Fate = TFollowedFate::Stands;
    // Renamed: the object as the catalog holds it now; otherwise the object as it was known.
    TkdCatalogObject Now;
    // The change was made by the checking session's own open transaction (its catalog row was
    // written by it, or it holds the lock of the object's drop): after the statements of a run,
    // what the run itself did.
    bool Here = false;
    // ColumnMoved: the column as the statements name it, and what its number holds now (empty,
    // with ColumnDropped, when the column was dropped).
    TkdFollowedColumn Column;
    QString ColumnNow;
    bool ColumnDropped = false;
    // Hidden: the object the name alone leads to now, as the server identifies it ("s.t",
    // "s.f(integer)").
    QString HiddenBy;
};
// Checks Objects (codes, OIDs and the names the statements write), each one that is gone by its
// names, and the Columns, all in one statement whatever their number: one result per object, in
// order (an object without an OID, or of a kind that cannot be followed, counts as standing).
// The names are compared on the server, as the statements' names will be read there: byte for
// byte in the database's encoding, after the conversion from the client's. Columns (by the
// index of the object, a table) are the columns the statements name by number and name; the
// first one that moved is reported. Of the objects whose indexes are in OnlyWhetherGone only
// that is read: Gone (never Replaced), with Here when this transaction dropped it, or Stands
// whatever its names now (no comparison, no look-up by name: a drop's check after each batch
// reads thousands of chosen objects only to learn which ones the batch took along). Run inside
// the transaction of the statements. Server errors are thrown.
QList<TFollowedCheck> CheckFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects,
                                           const QList<QList<TkdFollowedColumn>> &Columns = {},
                                           const QSet<int> &OnlyWhetherGone = {});
// The statement of that check: arrays :CODES, :OIDS, :SCHEMAS, :NAMES, :TABLES (the names the
// statements write; empty texts where a kind has none), :BARES (whether they write the name
// without its schema too), :WHOLES (false: only whether it is gone is asked) and :COLOBJ,
// :COLNUM, :COLNAME (per column: its object's index from 1, its number, the name written). Its
// rows, of kind 'o' per object that still stands but not as written (other names, its row
// written by this transaction, or its bare name leading elsewhere; no row: it stands as
// written), 'g' per object that is gone and 'c' per column, have the same named columns, each
// with one meaning: kind; ord (the index from 1); code, oid, sch, nam, tbl (the object now; a
// column's name now in nam); same (the names written are its names, or the column's name); here
// (its catalog row was written by this transaction; of a gone object: this transaction holds the
// lock of its drop); replaced (another object stands under a gone object's names); dropped (the
// column is dropped or missing); led (the identity of the object a name written bare leads to
// instead of it).
// Only the catalogs of Codes are read (the server plans a statement over every catalog for
// longer than it runs one over a few); without Columns the column arrays and rows are left out.
QString FollowedCheckSQL(const QList<int> &Codes, bool WithColumns);
// Whether Sql is a statement FollowedCheckSQL gives, whatever its codes.
bool IsFollowedCheckSQL(const QString &Sql);

// An SQL condition: the catalog row whose xmin is the expression Xmin was written by the
// session's own open transaction (or one of its subtransactions).
QString WrittenHereSQL(const QString &Xmin);

// The argument types of a routine as a statement writes them (Types: each type's text, as
// "integer", "mn.line", "character varying(10)"), read as the server reads them now: their type
// OIDs joined by " " (the form of a routine's proargtypes as text, the Table of its
// TkdCatalogObject), "?" in the place of a type that does not exist. Nothing when a text is no
// type name at all (the server's error is not passed on; the caller's transaction stays usable).
std::optional<QString> ArgTypesAsServerReads(TkdConnForm *Conn, const QStringList &Types);

// The schema the server takes in the session of Conn for a name of kind Code (a relation,
// routine or type) written without one: the current schema for an object a statement creates
// (Creates); otherwise the first schema of the session's search path as the server searches it
// (current_schemas(true): the temporary schema first and pg_catalog before the path's schemas
// unless the path places them; no temporary schema for a routine) that holds an object of that
// kind and name, or the current schema when none does. Asked of the server each time: a SET
// search_path or a temporary table changes the answer without changing the catalog's
// generation. Server errors are thrown.
QString SchemaOfUnqualifiedName(db::Connection *Conn, int Code, const QString &Name, bool Creates);
QString SchemaOfUnqualifiedName(TkdConnForm *Conn, int Code, const QString &Name, bool Creates);
// The same for several names in one statement, in their order.
QStringList SchemasOfUnqualifiedNames(db::Connection *Conn, int Code, const QStringList &Names, bool Creates);

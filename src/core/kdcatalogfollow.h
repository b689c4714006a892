#pragma once
// Objects that windows follow through changes of the catalog: an object is known by its
// identity in the catalog (its OID, which a rename keeps), not by the names it had when a
// window read it. One statement reads what the catalog holds now of every object the windows
// of a connection follow; another finds the identity of an object by its names after a
// window has read it.
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class TkdConnForm;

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

// The statement that reads the objects whose codes and OIDs are given as two arrays of the
// same length, :CODES (int[]) and :OIDS (oid[]), written as array texts; one row per object
// that still stands: code, OID, schema, name, table, stamp (NULL as empty).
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

// What became of an object a window follows, as a statement that names it must know before it
// is sent: the object still stands under the names it had (Stands), stands under other names
// (Renamed: renamed, or its table renamed), or is gone: with nothing under its names (Gone) or
// with another object made under them (Replaced; for a routine, one of the same argument types:
// another overload of the name is no such object).
enum class TFollowedFate { Stands, Renamed, Gone, Replaced };
struct TFollowedCheck {
    TFollowedFate Fate = TFollowedFate::Stands;
    // Renamed: the object as the catalog holds it now; otherwise the object as it was known.
    TkdCatalogObject Now;
};
// Checks Objects (codes, OIDs and the names the statements use) in one statement, and each one
// that is gone by its names: one result per object, in order (an object without an OID, or of
// a kind that cannot be followed, counts as standing). Run inside the transaction of the
// statements. Server errors are thrown.
QList<TFollowedCheck> CheckFollowedObjects(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects);

// The schema the server takes for a name of kind Code (a relation, routine or type) written
// without one: the current schema for an object a statement creates (Creates); otherwise the
// first schema of the search path that holds an object of that kind and name, or the current
// schema when none does. Server errors are thrown.
QString SchemaOfUnqualifiedName(TkdConnForm *Conn, int Code, const QString &Name, bool Creates);

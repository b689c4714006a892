#pragma once
// A table as a window read it, for statements that name it and its columns: its identity in the
// catalog (code 45 and its OID, with the names it had) and its columns by number. A window that
// writes a statement from what it read hands the gate (core/kdobjectgate.h) the table and the
// columns the statement names, so that a rename in another session, with a newcomer made under
// the old name, is found instead of reached.
#include "core/kdcatalogfollow.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class TkdConnForm;

struct TkdFollowedTable {
    // Code 45, the OID, the schema and the name; Oid 0 when no such table was found.
    TkdCatalogObject Table;
    // Every column of the table (not dropped), in number order.
    QList<TkdFollowedColumn> Columns;

    bool Found() const { return Table.Oid != 0; }
    // The table as statements name it: its OID (and code) under the names Schema and Name they
    // write, which the gate then checks lead there.
    TkdCatalogObject WrittenAs(const QString &Schema, const QString &Name) const
    {
        TkdCatalogObject written = Table;
        written.Schema = Schema;
        written.Name = Name;
        return written;
    }
    // The columns among Columns that Names name, byte for byte, in number order; a name that is
    // no column of the table is left out.
    QList<TkdFollowedColumn> Named(const QStringList &Names) const;
    // The columns whose names the SQL text Sql writes as names (a bare word as the server folds
    // it, a quoted name as it is quoted): the columns an expression or a statement refers to.
    // A word that only reads like a column (a function or a keyword of the same spelling) adds
    // that column too, which can only refuse more, never reach another column.
    QList<TkdFollowedColumn> NamedIn(const QString &Sql) const;
};

// The names Sql writes as names (words folded as the server folds them, quoted names without
// their quotes), each once.
QStringList SqlNamesIn(const QString &Sql);

// What objects depend on as the catalog records it (pg_depend), read by OID: the other objects
// their stored definitions name (the tables, views and sequences a view's query, a rule's
// actions or a default reads, the routines and operators an expression calls, the types and
// collations a column or a cast uses, a foreign key's referenced table, a trigger's and a rule's
// table), each relation column by its table's OID and its number. An object's own parts (a
// table's indexes, constraints, defaults, triggers, rules, statistics and owned sequences; a
// view's query rule; a constraint's index; a type's array type) count as the object itself.
//
// A window that writes a definition again (an editor's 作成, the table editor's rebuild) reads
// what it depends on as it loads the definition, and once its statements have run, in their
// transaction, what the server recorded for the object made again: the server has resolved every
// name by then, by its own rules (the search path, a call's argument types), so nothing of the
// text is guessed. A dependency on an object that bears the name of one the object depended on
// before (a routine's, relation's, type's, operator's or collation's name; a column's name in
// the same table) but is another object, and that did not bear that name when the window read
// the definition, is another session's newcomer or overload: the run is refused.
struct TkdDependencies {
    struct TEntry {
        quint32 Class = 0; // the catalog's OID (pg_class, pg_proc, ...)
        quint32 Oid = 0;
        int Sub = 0;       // a relation's column number; 0 for the object itself
        // What a newcomer would share with it: its name without its schema (a routine's without
        // its argument types), or a column's table OID and name ("16390:a"). Empty in Known.
        QString Key;
        QString Shown; // the object as the server identifies it ("s.f(integer)", "s.t.a")
        bool operator==(const TEntry &) const = default;
    };
    // What the objects depended on.
    QList<TEntry> Former;
    // Every object that bore one of those names when they were read (the dependencies
    // themselves among them, and the other overloads of a routine, the relations and types of
    // the name in every schema, the columns of the name in each table): a dependency on one of
    // them is the user's own choice.
    QList<TEntry> Known;

    bool IsEmpty() const { return Former.isEmpty(); }
    void Add(const TkdDependencies &Other)
    {
        Former += Other.Former;
        Known += Other.Known;
    }
};

// Reads what Objects (their codes and OIDs: tables, views, indexes, sequences, routines, types,
// triggers, constraints, rules) depend on, in one statement; an object of another kind adds
// nothing. The names are the current catalog's (the identity functions), whatever the isolation
// level; the objects that bore them are those the transaction's snapshot shows. Server errors
// are thrown.
TkdDependencies ReadDependencies(TkdConnForm *Conn, const QList<TkdCatalogObject> &Objects);

// A dependency the check after the statements refused: the object made again, what it depended
// on before (as the window read it, and as it is named now: empty when it is gone) and what it
// depends on now, each as the server identifies it.
struct TkdDependencyMove {
    QString Object;
    QString Was;
    QString WasNow;
    QString Now;
};
// The check after the statements, in their transaction: of the objects of those codes and
// names (Schema, Name, and for a trigger, constraint or rule its table; a routine of any
// argument types whose catalog row this transaction wrote), and their own parts, each dependency on an object that bears the name of one in Before but is none of
// Before's objects (Former and Known) and was not made by this transaction itself: the first
// such, or nothing. One statement, whatever the number of objects. Server errors are thrown.
std::optional<TkdDependencyMove> RecreatedDependencyMoved(TkdConnForm *Conn, const QList<TkdCatalogObject> &Recreated,
                                                          const TkdDependencies &Before);
// Whether objects of that code have stored definitions that name others (tables, indexes,
// views, triggers, constraints, rules, routines, types): an editor of such an object reads its
// definition under the path of the system's schema alone (core/deparse_path.h), so that every
// other name in it comes with its schema, and what it depends on (ReadDependencies).
bool NamesOtherObjects(int Code);

// The type the text Type (a column's type as a statement writes it: "s.mood", "dom[]") leads to
// as the server reads it now, as an object a statement names (code 55, its OID, schema and name;
// an array's element type), when it is no type of the system's own schemas; nothing otherwise
// (no such type, a text that is no type name: the server's error is not passed on and the
// caller's transaction stays usable). Server errors of a lost session are thrown.
std::optional<TkdCatalogObject> UserTypeAsServerReads(TkdConnForm *Conn, const QString &Type);

// Reads the table (any relation of pg_class: a table, a partitioned or foreign table, a view, a
// materialized view) of that schema and name, byte for byte, with its columns; not Found() when
// there is none. Server errors are thrown.
TkdFollowedTable ReadFollowedTable(TkdConnForm *Conn, const QString &Schema, const QString &Name);
// The same by OID.
TkdFollowedTable ReadFollowedTable(TkdConnForm *Conn, quint32 Oid);
// Read when it was read under Schema and Name (what a window read with what the user chose);
// otherwise the table those names lead to now (names typed since), read.
TkdFollowedTable FollowedTableNamed(TkdConnForm *Conn, const TkdFollowedTable &Read, const QString &Schema,
                                    const QString &Name);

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

// The other objects an object's stored definition names, as the catalog records them (pg_depend):
// the relations (code 45) a rule's actions, a view's query or a foreign key reads or writes, with
// the columns it names, the routines (code 51, with their argument types) an expression calls,
// the types (code 55; an array's element type) it casts to or a column is of. A window that writes
// that definition again (a re-created rule, index, constraint, trigger, view or table) hands the
// gate each of them its statements name, by OID under the names it had when the window read it:
// a rename in another session, with a newcomer made under the old name, is then found instead of
// reached. The object's own parts (a table's indexes, constraints, defaults, triggers, rules and
// owned sequences; a view's query rule; a constraint's index) are the object itself, not named.
struct TkdNamedObjects {
    QList<TkdFollowedTable> Objects;

    // The objects whose names Sql writes (SqlNamesWritten), each with the columns it names; a
    // relation with the OID Except (the table the caller follows itself) is left out. An object
    // whose name Sql also writes alone (no schema before it, nothing after a "." behind it: a
    // name the user typed bare) is marked Bare: the gate then checks that the session's search
    // path leads that name to it.
    QList<TkdFollowedTable> WrittenIn(const QString &Sql, quint32 Except = 0) const;
};

// Reads what the object (its code and OID) names of others; nothing for a kind that names none
// or an object that is gone. Server errors are thrown.
TkdNamedObjects ReadNamedObjects(TkdConnForm *Conn, const TkdCatalogObject &Object);
// Whether objects of that code have stored definitions that name others (tables, indexes,
// views, triggers, constraints, rules, routines, types): an editor of such an object reads its
// definition under the path of the system's schema alone (core/deparse_path.h), so that every
// other name in it comes with its schema.
bool NamesOtherObjects(int Code);

// The names Sql writes as names (SqlNamesIn) and those inside its string literals read as SQL
// (a sequence in nextval('s.seq'), a relation cast to regclass): each once.
QStringList SqlNamesWritten(const QString &Sql);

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

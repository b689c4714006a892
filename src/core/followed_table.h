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

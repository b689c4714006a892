#pragma once
// What the dependency matrix asks of the server: the objects a selected object uses or that
// use it (found through the reference frame's catalog reader: the object by its OID, then one
// statement for its dependencies and one that resolves them, with resolutions kept for the
// whole build), and the columns of a table, view or index with their primary-key flag.
#include "editors/list_target.h"
#include "frames/cross_frame.h"

#include <QList>
#include <QString>

class TkdConnForm;

// The text a matrix shows for an object: name + "(" + arguments + ")" for functions and
// procedures, table + "." + name for triggers and rules, the name for every other kind.
QString MatrixNameText(int Code, const QString &Name, const QString &ArgOrTable);

// True for the kinds whose dependencies can be looked up: tables, indexes, views, functions,
// procedures, types, triggers, sequences, rules. Other kinds get a row without marks.
bool HasDependencyLookup(int Code);

class TDependencyLookup
{
public:
    explicit TDependencyLookup(TkdConnForm *Conn) : FCatalog(Conn) {}

    // The resolved objects the target uses (Uses) or that use it, in the order of the
    // dependency statement (catalog, then display text): entries of kinds the matrix does not
    // show, and the target itself (same name, schema and kind; a view reached through its own
    // query rule is the view), are left out. Empty when the kind has no lookup or the object is
    // not found. At most three statements: the object (none for a routine whose OID the list
    // gives), its dependencies, their resolution (skipped when all were resolved before).
    // Server errors are thrown.
    QList<TRefObj> Dependencies(const TListTarget &Target, bool Uses);

private:
    TCrossCatalog FCatalog;
};

// One column of a table, view or index.
struct TColInfo {
    QString sName;
    QString sType;          // the type with its modifier, as FormatDataType writes it
    bool PrimaryKey = false;
    bool operator==(const TColInfo &) const = default;
};

// The columns in column-number order: of a table, partitioned or foreign table, view or
// materialized view (Code 45 or 47) with the primary-key flag, or of an index (46, flag never
// set). One statement; empty for other codes or an object that does not exist.
QList<TColInfo> ReadMatrixColumns(TkdConnForm *Conn, int Code, const QString &Schema, const QString &Name);

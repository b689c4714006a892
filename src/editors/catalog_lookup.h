#pragma once
// Catalog reads of the editors' load and script paths: small results read whole in one
// round trip (no server-side cursor around them), on the connection window's connection,
// with colon parameters set from values in order of first appearance.
#include "platform/json_rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TkdConnForm;

// The comment of a catalog object as obj_description(Oid, 'Catalog') (SubId "0") or
// col_description(Oid, SubId) (Catalog "pg_class") gives it, as a scalar subquery: an index
// look-up in pg_description. The functions are SQL functions run once per row, which made
// them the dearest column of the block reads (a fifth of a table script's server time).
// Oid, Catalog and SubId are SQL text of the caller's own (a column, a literal).
#define CATALOG_DESCRIPTION(Oid, Catalog, SubId)                                                             \
    "(SELECT ds.description FROM pg_catalog.pg_description ds WHERE ds.objoid = " Oid                     \
    " AND ds.classoid = 'pg_catalog." Catalog "'::pg_catalog.regclass AND ds.objsubid = " SubId ")"
namespace db {
class Field;
class Query;
}

std::unique_ptr<db::Query> OpenCatalogRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values);

// The first column of every row of a statement run through the connection window's OpenSQL
// (colon parameters set from values in order), NULL as empty; each value whole (a catalog
// name with blanks at its ends is another name).
// A boolean as the catalog's text gives it ("t", or "true" from JSON and some casts).
bool CatalogTrue(const QString &Text);

QStringList ReadFirstColumn(TkdConnForm *Conn, const QString &Sql, const QStringList &Values = {});

// Every row of a statement run through the connection window's OpenSQL (colon parameters
// set from values in order), each column as text, NULL as empty.
QList<QStringList> ReadCatalogRows(TkdConnForm *Conn, const QString &Sql, const QStringList &Values = {});

// One row of a catalog statement as text, whichever way it came: NULL as nullopt.
using TCatalogRow = jsonrows::TRow;

// A column of such a row as text, NULL as empty.
QString RowText(const TCatalogRow &Row, int Column);

// The rows of an open query, each column as the server's text; the query is closed.
QList<TCatalogRow> CatalogRowsOf(db::Query *Q);

// The rows a statement packed into JSON (json_agg of json_build_array, or one
// json_build_array for a single row), the value of the column Json at the query's current
// row, as the same statement's own rows would read: strings as they are, numbers as the
// integers they are, true and false as "t" and "f", null as NULL (platform/json_rows.h).
// Numbers wider than 53 bits must be sent as text. An empty or NULL value, or one that is not
// such JSON, gives no rows. A value that arrived as UTF-8 is read from the result's bytes;
// one in another client encoding (EUC_JP, SJIS, ...) is decoded as the connection decodes it
// first.
QList<TCatalogRow> CatalogRowsOfJson(const db::Field &Json);
TCatalogRow CatalogRowOfJson(const db::Field &Json);

// Such rows with NULL as empty, as ReadCatalogRows gives them.
QList<QStringList> CatalogRowTexts(const QList<TCatalogRow> &Rows);


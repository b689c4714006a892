#pragma once
// The shapes of column types (scalar, array of an element type, row of attributes), as the
// object fields of a data set need them. Builtin types are known without asking the server;
// the others are read from the catalog by type OID, once per type and connection (the
// connection's catalog caches), in one statement that follows element types, domain bases
// and attribute types all the way down.
#include "platform/db/dbconnection.h"
#include "platform/db/dbliteral.h"

#include <QHash>

#include <map>
#include <memory>
#include <vector>

namespace db {

// The shape of a builtin type known without the catalog: the scalar types of the layer's type
// table and a few more, and the arrays of builtin types. Null when the catalog must be asked.
std::shared_ptr<const TypeShape> builtinTypeShape(unsigned AOid);

// The statement that reads the shapes of the types $1 (an oid[]) and of every type they are
// made of; one row per type, or per attribute of a composite type, ordered by type and
// attribute number.
extern const char *const kTypeShapeSql;

// One row of kTypeShapeSql.
struct TypeCatalogRow {
    unsigned oid = 0;
    char typtype = 'b';
    bool isArray = false;   // written by array_out
    unsigned element = 0;   // typelem
    QChar delimiter = QLatin1Char(',');
    unsigned baseType = 0;  // a domain's base
    QString name;
    int attnum = 0;         // 0: no attribute on this row
    QString attname;
    unsigned atttypid = 0;
    int atttypmod = -1;
    char category = 0;      // typcategory
};

// Shapes of every type the rows describe (a type without rows, or without a known structure,
// is a scalar).
std::map<unsigned, std::shared_ptr<const TypeShape>> buildTypeShapes(const std::vector<TypeCatalogRow> &ARows);

// The shapes read on one connection, dropped with its catalog caches and read again when the
// catalog may have changed since.
class TypeShapeCache : public Connection::CatalogCache
{
public:
    quint64 generation = 0;
    QHash<unsigned, std::shared_ptr<const TypeShape>> shapes;
    static const void *key();
};

} // namespace db

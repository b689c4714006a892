#pragma once
// The query builder's catalog over a connection: a table's columns in attribute order with
// the primary-key flag from pg_catalog (one statement per table, so the key columns of other
// owners' tables show too), and a subquery's result columns from the server's description
// of the prepared statement, never run.
#include "sqltools/sqldesign.h"

namespace db { class Connection; }

class TSqlDesignDbCatalog : public TSqlDesignCatalog {
public:
    explicit TSqlDesignDbCatalog(db::Connection *Connection = nullptr) : FConnection(Connection) {}
    db::Connection *Connection() const { return FConnection; }
    void SetConnection(db::Connection *Connection) { FConnection = Connection; }

    // Where the connection's session finds the relations, in one statement
    // (SchemasOfUnqualifiedNames); empty when the server cannot answer now (a failed block), so
    // that the names are written with their schema. A lost connection is thrown.
    QStringList SchemasOfNames(const QStringList &Names) override;
    // The connection's database's measure (server_encoding).
    TNameLength NameLength() const override { return TNameLength::Of(FConnection); }
    // Without Fresh, a list read in this session serves until the catalog generation of the
    // connection moves on (a statement that may change the catalog, the user's reload).
    QList<TSqlDesignColumn> TableColumns(const QString &Schema, const QString &Name, bool Fresh) override;
    // The columns of "SELECT * FROM (Text) s" as the server describes it; a text the server
    // refuses gives none; a lost connection is thrown.
    QStringList SubqueryColumns(const QString &Text) override;

    // The statement of TableColumns (parameters :SCHEMANM and :NAME).
    static QString ColumnsSQL();

private:
    db::Connection *FConnection;
};

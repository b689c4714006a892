/*
 * Answers the query builder's catalog questions over one connection: where names live, which
 * columns a table has, and which columns a subquery yields. Table columns go through a cache that
 * hangs on the connection and is tied to its catalog generation; the other two lookups ask anew on
 * each call. Without a connection, all three return an empty list.
 */
#include "sqltools/sqldesign_catalog.h"

#include "core/kdcatalogfollow.h"
#include "core/kdforms.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dberror.h"
#include "platform/db/dbquery.h"

#include <QHash>
#include <memory>

namespace {

// What the builder keeps of the catalog per connection: column lists by schema and name,
// dropped when the catalog generation moves on and with the connection itself.
struct TDesignColumnCache : db::Connection::CatalogCache {
    quint64 Generation = 0;
    QHash<QPair<QString, QString>, QList<TSqlDesignColumn>> Columns;
};

std::shared_ptr<TDesignColumnCache> CacheOf(db::Connection *conn)
{
    // The address of this static, not its value, identifies the cache on the connection. The
    // static cast relies on nothing else being stored under that address.
    static const char key = 0;
    auto cache = std::static_pointer_cast<TDesignColumnCache>(conn->catalogCache(&key));
    if (!cache) {
        cache = std::make_shared<TDesignColumnCache>();
        conn->setCatalogCache(&key, cache);
    }
    // A new cache starts at generation 0 and is brought up to date here as well, so callers get
    // lists of the current generation only.
    if (cache->Generation != conn->catalogGeneration()) {
        cache->Columns.clear();
        cache->Generation = conn->catalogGeneration();
    }
    return cache;
}

} // namespace

QString TSqlDesignDbCatalog::ColumnsSQL()
{
    // Names are compared exactly as stored, so callers pass them already folded and unquoted. For
    // a primary key (a, b), conkey holds both attribute numbers and both columns get iskey true.
    // System columns have attnum below 1 and are filtered out.
    return QStringLiteral(
        "SELECT a.attname,\n"
        "       EXISTS (SELECT 1\n"
        "                 FROM pg_catalog.pg_constraint k\n"
        "                WHERE k.conrelid = c.oid\n"
        "                  AND k.contype  = 'p'\n"
        "                  AND a.attnum   = ANY (k.conkey)) AS iskey\n"
        "  FROM pg_catalog.pg_class     c\n"
        "  JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\n"
        "  JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid\n"
        " WHERE n.nspname = :SCHEMANM\n"
        "   AND c.relname = :NAME\n"
        "   AND a.attnum  > 0\n"
        "   AND NOT a.attisdropped\n"
        " ORDER BY a.attnum");
}

QStringList TSqlDesignDbCatalog::SchemasOfNames(const QStringList &Names)
{
    if (!FConnection)
        return {};
    try {
        return SchemasOfUnqualifiedNames(FConnection, 45, Names, false);
    } catch (const db::Error &e) {
        // The isConnected test also catches a connection that dropped under some other error kind.
        if (e.kind == db::Error::Kind::ConnectionLost || e.kind == db::Error::Kind::Cancelled || !FConnection->isConnected())
            throw;
        return {};
    }
}

QList<TSqlDesignColumn> TSqlDesignDbCatalog::TableColumns(const QString &Schema, const QString &Name, bool Fresh)
{
    if (!FConnection)
        return {};
    const QPair<QString, QString> key{Schema, Name};
    std::shared_ptr<TDesignColumnCache> cache = CacheOf(FConnection);
    // Fresh skips only this lookup; the list read below still replaces the held one. An empty
    // result is held too.
    if (!Fresh) {
        const auto held = cache->Columns.constFind(key);
        if (held != cache->Columns.constEnd())
            return *held;
    }
    TkdWaitCursor wait;
    db::Query q(FConnection);
    q.setSmallResult(true);
    q.setSql(ColumnsSQL());
    q.paramByName(QStringLiteral("SCHEMANM")).setAsString(Schema);
    q.paramByName(QStringLiteral("NAME")).setAsString(Name);
    // Taken before open, so that a change during the read shows as a difference afterwards.
    const quint64 generation = FConnection->catalogGeneration();
    q.open();
    QList<TSqlDesignColumn> columns;
    for (; !q.eof(); q.next())
        columns.append({q.field(0).asString(), q.field(1).asBoolean()});
    q.close();
    // Kept only when nothing that may change the catalog happened while it was read.
    if (FConnection->catalogGeneration() == generation) {
        // Fetched again because the generation may have moved between the first CacheOf and the
        // reading above: with 7 there and 8 here, this call clears the old lists and marks the
        // cache 8 before the insert.
        cache = CacheOf(FConnection);
        cache->Columns.insert(key, columns);
    }
    return columns;
}

QStringList TSqlDesignDbCatalog::SubqueryColumns(const QString &Text)
{
    if (!FConnection)
        return {};
    TkdWaitCursor wait;
    db::Query q(FConnection);
    q.setParamCreation(false);
    // The line break keeps a "--" comment at the end of the text from taking the ")".
    q.setSql(QStringLiteral("SELECT * FROM (") + Text + QStringLiteral("\n) s"));
    QStringList names;
    try {
        for (const db::ColumnDescription &c : q.describe().columns)
            names << c.name;
    } catch (const db::Error &e) {
        if (e.kind == db::Error::Kind::ConnectionLost || e.kind == db::Error::Kind::Cancelled || !FConnection->isConnected())
            throw;
        return {};
    }
    return names;
}

// What a data set asks of its session besides its rows: the settings each block of rows was
// written under (a row is found again by its values read as they were written: RowIdentity),
// the encoding its changes run in, and catalog look-ups of its own.
#include "platform/db/dbdataset.h"
#include "platform/db/dbsavepoints.h"
#include "platform/db/dbtypeoids.h"

#include <QHash>
#include <algorithm>
#include <libpq-fe.h>

namespace db {

namespace {

// Which of the user's types are made of a type whose text follows the search path or the
// monetary locale (RowIdentity::isNamedType), per connection, read again when the catalog may
// have changed.
class NamedTypesCache : public Connection::CatalogCache
{
public:
    quint64 generation = 0;
    QHash<unsigned, bool> named;
    static const void *key()
    {
        static const char k = 0;
        return &k;
    }
};

// An encoding's name as the server reports it is letters, digits and "_": only such a name is
// written back between quotes (nothing in it can end the literal).
bool encodingNameFits(const QByteArray &name)
{
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

} // namespace

const QByteArray &DataSet::namedSettingsSql()
{
    static const QByteArray sql =
        "SELECT pg_catalog.current_setting('search_path'), pg_catalog.current_setting('lc_monetary')";
    return sql;
}

detail::ResultPtr DataSet::lookUp(const QByteArray &sql, const std::vector<unsigned> &types,
                                  const std::vector<std::optional<QByteArray>> &values)
{
    // Inside the layer's block that holds the result's cursor, which ending would cost the
    // results it holds their rest, under a savepoint; inside the caller's block protected.
    Connection *c = FConn;
    detail::ResultPtr res;
    c->readInOwnBlock([&] { res = c->runParams(sql, types, values, Connection::Filter::Never); });
    return res;
}

detail::ResultPtr DataSet::runForIdentity(const QByteArray &sql, const StatementParams &params, int resultFormat,
                                          const RowIdentity::Pins &pins)
{
    Connection *c = FConn;
    if (pins.empty())
        return c->runParams(sql, params.types, params.values, params.formats, resultFormat, Connection::Filter::Never);
    // Under a savepoint of their own, the settings of that moment are set for the block
    // (set_config's local), the statement run, and the savepoint rolled back: the session's
    // settings stand as they were, the user's own SET and SET LOCAL included.
    QByteArray set = "SELECT ";
    StatementParams setting;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        const int name = setting.add(TypeOid::Text, pins[k].first);
        const int value = setting.add(TypeOid::Text, pins[k].second);
        set += (k ? ", " : "") + QByteArray("pg_catalog.set_config($") + QByteArray::number(name) + ", $"
               + QByteArray::number(value) + ", true)";
    }
    auto undo = [c] {
        if (!c->isConnected())
            return;
        detail::ResultPtr(c->execRaw(savepointUndo(kReadBackSavepoint).constData()));
        c->afterCommand();
    };
    detail::ResultPtr out;
    c->runControl(savepointMake(kReadBackSavepoint));
    try {
        c->runParams(set, setting.types, setting.values, Connection::Filter::Never);
        out = c->runParams(sql, params.types, params.values, params.formats, resultFormat, Connection::Filter::Never);
    } catch (...) {
        undo();
        throw;
    }
    undo();
    return out;
}

ReadSettings DataSet::reportedSettings() const
{
    ReadSettings s;
    if (!FConn || !FConn->conn())
        return s;
    auto reported = [&](const char *name) {
        const char *v = PQparameterStatus(FConn->conn(), name);
        return v ? QByteArray(v) : QByteArray();
    };
    s.timeZone = reported("TimeZone");
    s.dateStyle = reported("DateStyle");
    s.intervalStyle = reported("IntervalStyle");
    return s;
}

QByteArray DataSet::writtenTimeZone() const
{
    if (FCurrent >= 0 && std::size_t(FCurrent) < FRows.size()) {
        const Row &r = FRows[std::size_t(FCurrent)];
        if (r.block != PendingBlock && r.block < FBlockRead.size() && FBlockRead[r.block])
            return FBlockRead[r.block]->timeZone;
    }
    return reportedSettings().timeZone;
}

ReadSettingsPtr DataSet::settingsOf(ReadSettings s, const pg_result *named) const
{
    if (named && PQntuples(const_cast<PGresult *>(named)) >= 1 && PQnfields(const_cast<PGresult *>(named)) >= 2) {
        s.named = true;
        s.searchPath = detail::resultValue(named, 0, 0);
        s.monetary = detail::resultValue(named, 0, 1);
    }
    if (!FBlockRead.empty() && FBlockRead.back() && *FBlockRead.back() == s)
        return FBlockRead.back();
    return std::make_shared<const ReadSettings>(std::move(s));
}

ReadSettingsPtr DataSet::openReadSettings()
{
    FReadsNamed = false;
    // The reported settings first: the look-up below may be preceded by the layer's own.
    ReadSettings s = reportedSettings();
    Connection *c = FConn;
    if (FNestedSource || FReadOnly || !c || !c->isConnected() || FFields.empty())
        return settingsOf(std::move(s), nullptr);
    // Only rows that may be changed are found again: those of a result whose every column is a
    // column of one table of the user's (the catalog's own tables are never changed here).
    const unsigned table = FFields.front().tableOid();
    for (const Field &f : FFields)
        if (f.tableOid() != table || table < TypeOid::FirstUserObject || f.tableColumn() <= 0)
            return settingsOf(std::move(s), nullptr);
    std::shared_ptr<NamedTypesCache> cache =
        std::dynamic_pointer_cast<NamedTypesCache>(c->catalogCache(NamedTypesCache::key()));
    if (!cache || cache->generation != c->catalogGeneration()) {
        cache = std::make_shared<NamedTypesCache>();
        cache->generation = c->catalogGeneration();
        c->setCatalogCache(NamedTypesCache::key(), cache);
    }
    bool named = false;
    std::vector<unsigned> unknown;
    for (const Field &f : FFields) {
        const unsigned t = f.typeOid();
        if (RowIdentity::isNamedType(t))
            named = true;
        else if (t >= TypeOid::FirstUserObject && cache->named.contains(t))
            named = named || cache->named.value(t);
        else if (t >= TypeOid::FirstUserObject && std::find(unknown.begin(), unknown.end(), t) == unknown.end())
            unknown.push_back(t);
    }
    if (!named && unknown.empty())
        return settingsOf(std::move(s), nullptr);
    QByteArray list = "{";
    for (unsigned oid : unknown)
        list += (list.size() > 1 ? "," : "") + QByteArray::number(oid);
    list += '}';
    static const QByteArray sql = namedSettingsSql()
                                  + ", ARRAY(SELECT u.o FROM pg_catalog.unnest($1::pg_catalog.oid[]) u(o) WHERE "
                                  + RowIdentity::madeOfNamedTypesSql("u.o") + ")";
    detail::ResultPtr res;
    try {
        res = lookUp(sql, {TypeOid::OidArray}, {list});
    } catch (const Error &) {
        // Not known: the values are read back under today's search path, as before.
    }
    if (res && PQntuples(res.get()) == 1) {
        const QByteArray found = detail::resultValue(res.get(), 0, 2);
        QList<QByteArray> oids = found.mid(1, found.size() - 2).split(',');
        for (unsigned oid : unknown) {
            const bool is = oids.contains(QByteArray::number(oid));
            cache->named.insert(oid, is);
            named = named || is;
        }
    }
    FReadsNamed = named;
    return settingsOf(std::move(s), named && res ? res.get() : nullptr);
}

unsigned DataSet::relationOf(const Row &row) const
{
    if (FRelationColumn < 0 || row.block == PendingBlock)
        return 0;
    pg_result *res = blockOf(row);
    if (PQnfields(res) <= FRelationColumn || PQgetisnull(res, int(row.index), FRelationColumn))
        return 0;
    return QByteArray(PQgetvalue(res, int(row.index), FRelationColumn)).toUInt();
}

QByteArray DataSet::enterUtf8()
{
    const QByteArray was = FConn ? FConn->clientEncoding().toLatin1() : QByteArray();
    if (was.isEmpty() || was == "UTF8" || !encodingNameFits(was))
        return QByteArray();
    FConn->run("SET client_encoding TO 'UTF8'", Connection::Filter::Never);
    return was;
}

void DataSet::leaveUtf8(const QByteArray &was)
{
    if (was.isEmpty() || !FConn || !FConn->isConnected())
        return;
    try {
        FConn->run("SET client_encoding TO '" + was + "'", Connection::Filter::Never);
    } catch (...) {
        // Called on the way out of a failed change too: a session that failed meanwhile gets
        // the user's encoding back with its rollback, a lost one has none.
    }
}

QByteArray DataSet::utf8Around(const QByteArray &sql) const
{
    const QByteArray was = FConn ? FConn->clientEncoding().toLatin1() : QByteArray();
    if (was.isEmpty() || was == "UTF8" || !encodingNameFits(was))
        return QByteArray();
    // One exchange: should the FETCH fail, its transaction (or savepoint) takes both SETs back.
    return "SET client_encoding TO 'UTF8'; " + sql + "; SET client_encoding TO '" + was + "'";
}

} // namespace db

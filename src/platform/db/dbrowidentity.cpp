// How a change finds its row again: by the values the row was read with, each read back as
// the session read it when the row arrived and compared byte for byte in its binary form.
//
// A row is read as text written under the session's settings of that moment. Comparing that
// text with the column's text written now (under a TimeZone, search path or IntervalStyle the
// user may have set since) found no row or another one, and "=" compares in the column's
// collation, which for a nondeterministic one calls 'a' and 'A' equal. So each value is read
// back into its type (a parameter of the column's type), under the settings of the moment it
// was read where those have changed since, and the type's binary output function compares it
// with the column's value: equal bytes, equal value. Where "=" exists it is asked too, so
// that an index can find the candidates.
#include "platform/db/dbdataset.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <libpq-fe.h>

namespace db {

namespace {

// Types whose text names catalog objects as the search path finds them (regclass and its kin
// and their arrays; regnamespace and regrole name no schema), and money, whose text follows
// lc_monetary: neither setting is reported to the client.
constexpr unsigned kNamedTypes[] = {24,   2202, 2203, 2204, 2205, 2206, 3734, 3769, 4191, // reg*
                                    1008, 2207, 2208, 2209, 2210, 2211, 3735, 3770, 4192, // their arrays
                                    790,  791};                                         // money, money[]
// The first OID of an object the user made.
constexpr unsigned kFirstUserOid = 16384;

bool isNamedType(unsigned oid)
{
    return std::find(std::begin(kNamedTypes), std::end(kNamedTypes), oid) != std::end(kNamedTypes);
}

QByteArray namedTypesList()
{
    QByteArray out;
    for (unsigned oid : kNamedTypes)
        out += (out.isEmpty() ? "" : ", ") + QByteArray::number(oid);
    return out;
}

// EXISTS of a type that a value of type `start` (an SQL expression of a type's OID) is made
// of, itself included, for which `test` (on pg_type z) holds: an array's element, a domain's
// base, a composite's attributes, a range's subtype, a multirange's range, all the way down.
QByteArray anyPartSql(const QByteArray &start, const QByteArray &test)
{
    return "EXISTS (WITH RECURSIVE p(o) AS (SELECT " + start
           + " UNION SELECT x.o FROM p JOIN pg_catalog.pg_type y ON y.oid = p.o CROSS JOIN LATERAL ("
             "SELECT y.typelem WHERE y.typelem <> 0 AND y.typlen = -1 "
             "UNION ALL SELECT y.typbasetype WHERE y.typtype = 'd' "
             "UNION ALL SELECT at.atttypid FROM pg_catalog.pg_attribute at WHERE y.typrelid <> 0 "
             "AND at.attrelid = y.typrelid AND at.attnum > 0 AND NOT at.attisdropped "
             "UNION ALL SELECT rg.rngsubtype FROM pg_catalog.pg_range rg WHERE rg.rngtypid = y.oid "
             "UNION ALL SELECT rg.rngtypid FROM pg_catalog.pg_range rg WHERE rg.rngmultitypid = y.oid) x(o)) "
             "SELECT 1 FROM p JOIN pg_catalog.pg_type z ON z.oid = p.o WHERE "
           + test + ")";
}

// Which of the user's types are made of a type of kNamedTypes, per connection, read again
// when the catalog may have changed.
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

QByteArray valueAt(const pg_result *res, int row, int col)
{
    auto *r = const_cast<PGresult *>(res);
    return QByteArray(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

} // namespace

const QByteArray &DataSet::namedSettingsSql()
{
    static const QByteArray sql =
        "SELECT pg_catalog.current_setting('search_path'), pg_catalog.current_setting('lc_monetary')";
    return sql;
}

const QByteArray &DataSet::columnFactsSql()
{
    // Generated columns and identity columns GENERATED ALWAYS take no value of the user's:
    // the server assigns them. A domain's column is compared as the type the result reads it
    // as (its base type all the way down: a domain over an enum or a range finds no "=" with
    // its base type, nor with itself), and a value by that type's binary output function,
    // unless a part of the type has none, reads no binary form, or takes no text (the
    // planner's trees) or reads it by another setting than the ones written (xml by
    // xmloption): such a value is compared by its text.
    static const QByteArray sql =
        "SELECT a.attnum, a.attname, a.attgenerated::text <> '' OR a.attidentity = 'a', "
        "coalesce(re.oid, r.oid, e.oid, b.oid), coalesce(re.typtype, r.typtype, e.typtype, b.typtype), b.oid, b.typcategory, "
        "CASE WHEN t.typtype = 'd' THEN pg_catalog.quote_ident(rn.nspname) || '.' || pg_catalog.quote_ident(r.typname) END, "
        "CASE WHEN r.typsend <> 0 AND NOT "
        + anyPartSql("r.oid", "z.typsend = 0 OR z.typreceive = 0 OR z.oid IN (142, 194, 3361, 3402, 5017)")
        + " THEN pg_catalog.quote_ident(sn.nspname) || '.' || pg_catalog.quote_ident(s.proname) END "
          "FROM pg_catalog.pg_attribute a "
          "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
          "JOIN pg_catalog.pg_type b ON b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
          "LEFT JOIN pg_catalog.pg_type e ON e.oid = b.typelem AND b.typcategory = 'A' "
          "LEFT JOIN ROWS FROM (pg_catalog.unnest($2::pg_catalog.int2[]), pg_catalog.unnest($3::pg_catalog.oid[])) f(n, o) "
          "ON f.n = a.attnum "
          "LEFT JOIN pg_catalog.pg_type r ON r.oid = f.o "
          "LEFT JOIN pg_catalog.pg_namespace rn ON rn.oid = r.typnamespace "
          "LEFT JOIN pg_catalog.pg_type re ON re.oid = r.typelem AND r.typcategory = 'A' "
          "LEFT JOIN pg_catalog.pg_proc s ON s.oid = r.typsend "
          "LEFT JOIN pg_catalog.pg_namespace sn ON sn.oid = s.pronamespace "
          "WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped";
    return sql;
}

detail::ResultPtr DataSet::lookUp(const QByteArray &sql, const std::vector<unsigned> &types,
                                  const std::vector<std::optional<QByteArray>> &values)
{
    Connection *c = FConn;
    detail::ResultPtr res;
    auto read = [&] { res = c->runParams(sql, types, values, Connection::Filter::Never); };
    if (c->FOwnBlock) {
        // Inside the block that holds the result's cursor: ending that block would make the
        // server compute every remaining row now, and a failure must not abort it.
        c->runControl("SAVEPOINT vantor_lookup");
        try {
            read();
            c->runControl("RELEASE SAVEPOINT vantor_lookup");
        } catch (...) {
            if (c->isConnected()) {
                detail::ResultPtr(c->execRaw("ROLLBACK TO SAVEPOINT vantor_lookup; RELEASE SAVEPOINT vantor_lookup"));
                c->afterCommand();
            }
            throw;
        }
    } else if (c->inTransaction()) {
        c->protect(read);
    } else {
        read();
    }
    return res;
}

DataSet::ReadSettings DataSet::reportedSettings() const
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

DataSet::ReadSettingsPtr DataSet::settingsOf(ReadSettings s, const pg_result *named) const
{
    if (named && PQntuples(const_cast<PGresult *>(named)) >= 1 && PQnfields(const_cast<PGresult *>(named)) >= 2) {
        s.named = true;
        s.searchPath = valueAt(named, 0, 0);
        s.monetary = valueAt(named, 0, 1);
    }
    if (!FBlockRead.empty() && FBlockRead.back() && *FBlockRead.back() == s)
        return FBlockRead.back();
    return std::make_shared<const ReadSettings>(std::move(s));
}

DataSet::ReadSettingsPtr DataSet::openReadSettings()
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
        if (f.tableOid() != table || table < kFirstUserOid || f.tableColumn() <= 0)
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
        if (isNamedType(t))
            named = true;
        else if (t >= kFirstUserOid && cache->named.contains(t))
            named = named || cache->named.value(t);
        else if (t >= kFirstUserOid && std::find(unknown.begin(), unknown.end(), t) == unknown.end())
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
                                  + anyPartSql("u.o", "z.oid IN (" + namedTypesList() + ")") + ")";
    detail::ResultPtr res;
    try {
        res = lookUp(sql, {1028}, {list});
    } catch (const Error &) {
        // Not known: the values are read back under today's search path, as before.
    }
    if (res && PQntuples(res.get()) == 1) {
        const QByteArray found = valueAt(res.get(), 0, 2);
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

DataSet::Identity DataSet::rowIdentity(const Row &row, const pg_result *namedNow)
{
    Identity id;
    pg_result *res = blockOf(row);
    const QByteArray codec = FBlockCodec[row.block];
    const QByteArray codecNow = FConn->iconvNow();
    std::vector<std::size_t> binary; // the terms compared by their binary form
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        Identity::Term t;
        t.column = quoteIdent(FConn, FColumnNames[i]);
        t.compared = FReadType[i].isEmpty() ? t.column : "CAST(" + t.column + " AS " + FConn->encode(FReadType[i]) + ")";
        if (PQgetisnull(res, int(row.index), int(i))) {
            t.null = true;
            id.terms.push_back(std::move(t));
            continue;
        }
        QByteArray value(PQgetvalue(res, int(row.index), int(i)), PQgetlength(res, int(row.index), int(i)));
        // A value that arrived in another client encoding than the session's now goes out in
        // today's (a character today's cannot carry refuses the change).
        if (codec != codecNow)
            value = FConn->encode(Connection::decodeIn(codec, value.constData(), int(value.size())));
        t.equal = FHasEquality[i];
        t.send = FConn->encode(FSendFunction[i]);
        if (!t.send.isEmpty()) {
            t.param = id.params.add(FFields[i].typeOid(), value);
            binary.push_back(id.terms.size());
        } else {
            if (t.equal)
                t.equalParam = id.params.add(FFields[i].typeOid(), value);
            t.param = id.params.add(25, value); // text
        }
        id.terms.push_back(std::move(t));
    }
    if (binary.empty())
        return id;

    // The settings that decide how the texts are read and that changed since the row arrived:
    // its texts are read back under the ones of that moment. Dates and times written in the
    // ISO style read the same under any field order and zone (a timestamptz carries its
    // offset), intervals written in the postgres or iso_8601 style under any IntervalStyle;
    // the other styles are read by the settings they were written under.
    const ReadSettings &then = *FBlockRead[row.block];
    const ReadSettings now = reportedSettings();
    std::vector<std::pair<QByteArray, QByteArray>> pins;
    auto pin = [&](const char *name, const QByteArray &was, const QByteArray &is) {
        if (!was.isEmpty() && was != is)
            pins.emplace_back(name, was);
    };
    if (!then.dateStyle.startsWith("ISO")) {
        pin("TimeZone", then.timeZone, now.timeZone);
        pin("DateStyle", then.dateStyle, now.dateStyle);
    }
    if (then.intervalStyle == "sql_standard")
        pin("IntervalStyle", then.intervalStyle, now.intervalStyle);
    if (then.named && namedNow && PQntuples(const_cast<PGresult *>(namedNow)) == 1) {
        pin("search_path", then.searchPath, valueAt(namedNow, 0, 0));
        pin("lc_monetary", then.monetary, valueAt(namedNow, 0, 1));
    }
    if (pins.empty())
        return id;

    // Under a savepoint of their own, the settings of that moment are set for the block
    // (set_config's local), the values read into their types and given back in their binary
    // form, and the savepoint rolled back: the session's settings stand as they were, the
    // user's own SET and SET LOCAL included.
    Connection *c = FConn;
    QByteArray set = "SELECT ";
    std::vector<unsigned> setTypes;
    std::vector<std::optional<QByteArray>> setValues;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        set += (k ? ", " : "") + QByteArray("pg_catalog.set_config($") + QByteArray::number(qsizetype(2 * k + 1)) + ", $"
               + QByteArray::number(qsizetype(2 * k + 2)) + ", true)";
        setTypes.insert(setTypes.end(), {25, 25});
        setValues.insert(setValues.end(), {pins[k].first, pins[k].second});
    }
    QByteArray select = "SELECT ";
    std::vector<unsigned> types;
    std::vector<std::optional<QByteArray>> values;
    for (std::size_t k = 0; k < binary.size(); ++k) {
        const Identity::Term &t = id.terms[binary[k]];
        types.push_back(id.params.types[std::size_t(t.param - 1)]);
        values.push_back(id.params.values[std::size_t(t.param - 1)]);
        select += (k ? ", $" : "$") + QByteArray::number(qsizetype(k + 1));
    }
    auto undo = [c] {
        if (!c->isConnected())
            return;
        detail::ResultPtr(c->execRaw("ROLLBACK TO SAVEPOINT vantor_read; RELEASE SAVEPOINT vantor_read"));
        c->afterCommand();
    };
    detail::ResultPtr read;
    c->runControl("SAVEPOINT vantor_read");
    try {
        c->runParams(set, setTypes, setValues, Connection::Filter::Never);
        read = c->runParams(select, types, values, {}, 1, Connection::Filter::Never);
    } catch (...) {
        undo();
        throw;
    }
    undo();
    if (!read || PQntuples(read.get()) != 1)
        return id;
    for (std::size_t k = 0; k < binary.size(); ++k) {
        const Identity::Term &t = id.terms[binary[k]];
        id.params.values[std::size_t(t.param - 1)] = valueAt(read.get(), 0, int(k));
        id.params.formats[std::size_t(t.param - 1)] = 1;
    }
    return id;
}

QByteArray DataSet::identityCondition(const Identity &id, int first) const
{
    QByteArray cond;
    auto param = [first](int n) { return "$" + QByteArray::number(first + n); };
    for (const Identity::Term &t : id.terms) {
        if (!cond.isEmpty())
            cond += " AND ";
        if (t.null) {
            cond += t.column + " IS NULL";
        } else if (!t.send.isEmpty()) {
            if (t.equal)
                cond += t.compared + " = " + param(t.param) + " AND ";
            cond += t.send + "(" + t.compared + ") = " + t.send + "(" + param(t.param) + ")";
        } else {
            if (t.equal)
                cond += t.compared + " = " + param(t.equalParam) + " AND ";
            // The text as the server writes it, compared byte for byte whatever the collation.
            cond += "pg_catalog.format('%s', " + t.column + ") COLLATE pg_catalog.\"C\" = " + param(t.param);
        }
    }
    return cond.isEmpty() ? QByteArray("true") : cond;
}

QByteArray DataSet::identityWhere(const Identity &id, Params &params)
{
    const QByteArray table = quoteIdent(FConn, FTableSchema) + "." + quoteIdent(FConn, FTableName);
    if (!FCoversTable) {
        // The result does not show every column of the table: rows that look the same may
        // differ in the others, and no change may guess which one is meant.
        detail::ResultPtr res = FConn->runParams("SELECT count(*) FROM (SELECT 1 FROM " + table + " WHERE "
                                                     + identityCondition(id, 0) + " LIMIT 2) s",
                                                 id.params.types, id.params.values, id.params.formats, 0,
                                                 Connection::Filter::Never);
        if (res && QByteArray(PQgetvalue(res.get(), 0, 0)).toInt() > 1)
            throw Error(Error::Kind::Refused,
                        QStringLiteral("表示されている列の値が同じ行が複数あるため、どの行か決められません。"
                                       "変更しませんでした。行を一意に識別できる列（主キーなど）を含めて検索してください。"));
    }
    const int first = int(params.values.size());
    for (std::size_t k = 0; k < id.params.values.size(); ++k)
        params.add(id.params.types[k], id.params.values[k], id.params.formats[k]);
    // Rows equal in every column of the table are interchangeable: one of them is taken by
    // its physical address. When columns are not shown, the subquery finds every match, and
    // more than one makes the server refuse (cardinality violation) instead of picking one.
    return "(tableoid, ctid) = (SELECT tableoid, ctid FROM " + table + " WHERE " + identityCondition(id, first)
           + (FCoversTable ? " LIMIT 1)" : ")");
}

} // namespace db

// How a change finds its row again: by the values the row was read with, each read back as
// the session read it when the row arrived and compared byte for byte in its binary form (or
// its text), in the relation the row came from, then named by its address.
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

// An encoding's name as the server reports it is letters, digits and "_": only such a name is
// written back between quotes (nothing in it can end the literal).
bool encodingNameFits(const QByteArray &name)
{
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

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
    //
    // "=" compares a value only where every part of its type has one the server finds for it:
    // a default btree or hash operator class of the part's type (arrays, composites, enums,
    // ranges and multiranges by theirs; a type binary-coercible to another by the other's).
    // json, xml, point, jsonpath, lquery, txid_snapshot and the like have none: the server
    // refused the whole look-up ("operator does not exist"). A part of type float4 or float8
    // is noted: its NaNs differ in bits the text does not show.
    static const QByteArray sql =
        "SELECT a.attnum, a.attname, a.attgenerated::text <> '' OR a.attidentity = 'a', NOT "
        + anyPartSql("coalesce(r.oid, b.oid)",
                     "z.typtype <> 'd' AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_opclass oc "
                     "JOIN pg_catalog.pg_am am ON am.oid = oc.opcmethod WHERE oc.opcdefault AND am.amname IN ('btree', 'hash') "
                     "AND (oc.opcintype = z.oid OR oc.opcintype = CASE WHEN z.typelem <> 0 AND z.typlen = -1 THEN 2277 "
                     "WHEN z.typtype = 'c' THEN 2249 WHEN z.typtype = 'e' THEN 3500 WHEN z.typtype = 'r' THEN 3831 "
                     "WHEN z.typtype = 'm' THEN 4537 END OR EXISTS (SELECT 1 FROM pg_catalog.pg_cast k "
                     "WHERE k.castsource = z.oid AND k.casttarget = oc.opcintype AND k.castmethod = 'b' AND k.castcontext = 'i')))")
        + ", " + anyPartSql("coalesce(r.oid, b.oid)", "z.oid IN (700, 701)")
        + ", b.oid, b.typcategory, "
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
        t.text = value;
        t.name = FColumnNames[i];
        t.equal = FHasEquality[i];
        // A float NaN is written "NaN" whatever its bits (a NaN made by 'Infinity' - 'Infinity'
        // has the sign bit set): read back it is another NaN, whose binary form differs. Such a
        // value is compared by its text, which the server writes the same for every NaN and
        // exactly for every other float (-0 included).
        const bool nan = FFloatParts[i] && value.contains("NaN");
        t.send = nan ? QByteArray() : FConn->encode(FSendFunction[i]);
        if (!t.send.isEmpty()) {
            t.param = id.params.add(FFields[i].typeOid(), value);
            binary.push_back(id.terms.size());
        } else {
            if (t.equal)
                t.equalParam = id.params.add(FFields[i].typeOid(), value);
            t.param = id.params.add(25, value); // text
            id.textTerms = true;
        }
        id.terms.push_back(std::move(t));
    }

    // The settings that decide how the texts are read and that changed since the row arrived:
    // its texts are read back under the ones of that moment. Dates and times written in the
    // ISO style read the same under any field order and zone (a timestamptz carries its
    // offset), intervals written in the postgres or iso_8601 style under any IntervalStyle;
    // the other styles are read by the settings they were written under.
    const ReadSettings &then = *FBlockRead[row.block];
    const ReadSettings now = reportedSettings();
    auto pin = [&](const char *name, const QByteArray &was, const QByteArray &is) {
        if (!was.isEmpty() && was != is)
            id.pins.emplace_back(name, was);
    };
    // A text compared as it is (a term without a binary form) was written by the settings
    // too: a timestamptz inside it by TimeZone whatever the style.
    if (!then.dateStyle.startsWith("ISO") || id.textTerms) {
        pin("TimeZone", then.timeZone, now.timeZone);
        pin("DateStyle", then.dateStyle, now.dateStyle);
    }
    if (then.intervalStyle == "sql_standard" || id.textTerms)
        pin("IntervalStyle", then.intervalStyle, now.intervalStyle);
    if (then.named && namedNow && PQntuples(const_cast<PGresult *>(namedNow)) == 1) {
        pin("search_path", then.searchPath, valueAt(namedNow, 0, 0));
        pin("lc_monetary", then.monetary, valueAt(namedNow, 0, 1));
    }
    if (id.pins.empty() || binary.empty())
        return id;

    // The values compared by their binary form are read into their types under the settings
    // of that moment and given back in that form, which no setting changes.
    QByteArray select = "SELECT ";
    Params read;
    for (std::size_t k = 0; k < binary.size(); ++k) {
        const Identity::Term &t = id.terms[binary[k]];
        read.add(id.params.types[std::size_t(t.param - 1)], id.params.values[std::size_t(t.param - 1)]);
        select += (k ? ", $" : "$") + QByteArray::number(qsizetype(k + 1));
    }
    detail::ResultPtr back = runPinned(id.pins, select, read, 1);
    if (!back || PQntuples(back.get()) != 1)
        return id;
    for (std::size_t k = 0; k < binary.size(); ++k) {
        const Identity::Term &t = id.terms[binary[k]];
        id.params.values[std::size_t(t.param - 1)] = valueAt(back.get(), 0, int(k));
        id.params.formats[std::size_t(t.param - 1)] = 1;
    }
    return id;
}

detail::ResultPtr DataSet::runPinned(const std::vector<std::pair<QByteArray, QByteArray>> &pins, const QByteArray &sql,
                                     const Params &params, int resultFormat)
{
    Connection *c = FConn;
    if (pins.empty())
        return c->runParams(sql, params.types, params.values, params.formats, resultFormat, Connection::Filter::Never);
    // Under a savepoint of their own, the settings of that moment are set for the block
    // (set_config's local), the statement run, and the savepoint rolled back: the session's
    // settings stand as they were, the user's own SET and SET LOCAL included.
    QByteArray set = "SELECT ";
    std::vector<unsigned> setTypes;
    std::vector<std::optional<QByteArray>> setValues;
    for (std::size_t k = 0; k < pins.size(); ++k) {
        set += (k ? ", " : "") + QByteArray("pg_catalog.set_config($") + QByteArray::number(qsizetype(2 * k + 1)) + ", $"
               + QByteArray::number(qsizetype(2 * k + 2)) + ", true)";
        setTypes.insert(setTypes.end(), {25, 25});
        setValues.insert(setValues.end(), {pins[k].first, pins[k].second});
    }
    auto undo = [c] {
        if (!c->isConnected())
            return;
        detail::ResultPtr(c->execRaw("ROLLBACK TO SAVEPOINT vantor_read; RELEASE SAVEPOINT vantor_read"));
        c->afterCommand();
    };
    detail::ResultPtr out;
    c->runControl("SAVEPOINT vantor_read");
    try {
        c->runParams(set, setTypes, setValues, Connection::Filter::Never);
        out = c->runParams(sql, params.types, params.values, params.formats, resultFormat, Connection::Filter::Never);
    } catch (...) {
        undo();
        throw;
    }
    undo();
    return out;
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

QByteArray DataSet::identityWhere(const Row &row, const Identity &id, Params &params, bool direct)
{
    const QByteArray table = quoteIdent(FConn, FTableSchema) + "." + quoteIdent(FConn, FTableName);
    const QString several = QStringLiteral("表示されている列の値が同じ行が複数あるため、どの行か決められません。"
                                           "変更しませんでした。行を一意に識別できる列（主キーなど）を含めて検索してください。");
    // The identity's parameters after the statement's own: the number of the first, less one.
    auto appendParams = [&] {
        const int first = int(params.values.size());
        for (std::size_t k = 0; k < id.params.values.size(); ++k)
            params.add(id.params.types[k], id.params.values[k], id.params.formats[k]);
        return first;
    };
    if (!FAddressable) {
        // A login that may read some columns only (column privileges) may not read a row's
        // address: the change's own WHERE holds the condition on what it may read, and the
        // change is undone unless it met exactly one row.
        if (!FCoversTable) {
            detail::ResultPtr res = FConn->runParams("SELECT count(*) FROM (SELECT 1 FROM " + table + " WHERE "
                                                         + identityCondition(id, 0) + " LIMIT 2) s",
                                                     id.params.types, id.params.values, id.params.formats, 0,
                                                     Connection::Filter::Never);
            if (res && QByteArray(PQgetvalue(res.get(), 0, 0)).toInt() > 1)
                throw Error(Error::Kind::Refused, several);
        }
        return identityCondition(id, appendParams());
    }
    // The row is looked for in the relation it came from when the result says which (a parent's
    // own row and a child's may agree in every column the parent has).
    const unsigned relation = relationOf(row);
    if (direct && !(id.textTerms && !id.pins.empty())) {
        // In the change itself: no round trip more. A subquery without LIMIT, so that rows
        // alike (duplicates, a parent's row and a child's, rows that differ in columns not
        // shown) make the server refuse; the caller then looks first.
        QByteArray cond = identityCondition(id, appendParams());
        if (relation)
            cond = "t.tableoid = $" + QByteArray::number(params.add(26, QByteArray::number(relation))) + " AND " + cond;
        return "(tableoid, ctid) = (SELECT t.tableoid, t.ctid FROM " + table + " t WHERE " + cond + ")";
    }
    // Looked for first, under the settings its texts were written with, the row is then named
    // by its address. Its xmin is compared too, so that a row version that went meanwhile is
    // never taken for another one that came to the same place.
    auto lookFor = [&](const Identity &by) {
        Params look = by.params;
        QByteArray cond = identityCondition(by, 0);
        if (relation)
            cond = "t.tableoid = $" + QByteArray::number(look.add(26, QByteArray::number(relation))) + " AND " + cond;
        const QByteArray sql = "SELECT t.tableoid, t.ctid, t.xmin, (SELECT count(*) FROM pg_catalog.pg_attribute a "
                               "WHERE a.attrelid = t.tableoid AND a.attnum > 0 AND NOT a.attisdropped) FROM "
                               + table + " t WHERE " + cond + " LIMIT 2";
        return runPinned(by.textTerms ? by.pins : std::vector<std::pair<QByteArray, QByteArray>>{}, sql, look, 0);
    };
    detail::ResultPtr found = lookFor(id);
    int n = found ? PQntuples(found.get()) : 0;
    const bool anyBinary = std::any_of(id.terms.begin(), id.terms.end(), [](const Identity::Term &t) { return !t.null && !t.send.isEmpty(); });
    if (n == 0 && anyBinary) {
        // A value may differ from itself read back in bits its text does not show (a NaN inside
        // a point): the row is looked for by the texts alone, as the server writes them now
        // under the settings of the reading.
        Identity byText;
        byText.pins = id.pins;
        byText.textTerms = true;
        for (Identity::Term t : id.terms) {
            if (!t.null) {
                t.send.clear();
                t.equal = false;
                t.param = byText.params.add(25, t.text);
            }
            byText.terms.push_back(std::move(t));
        }
        found = lookFor(byText);
        n = found ? PQntuples(found.get()) : 0;
        if (n == 1 && !FKeyShown) {
            // Without a key the whole row is its identity: the columns whose value the row's own
            // does not equal are named, and nothing is changed.
            Params check = id.params;
            QByteArray sql = "SELECT ";
            std::vector<const Identity::Term *> compared;
            for (const Identity::Term &t : id.terms)
                if (!t.null && !t.send.isEmpty()) {
                    sql += (compared.empty() ? "" : ", ") + t.send + "(" + t.compared + ") = " + t.send + "($"
                           + QByteArray::number(t.param) + ")";
                    compared.push_back(&t);
                }
            const QByteArray oid = QByteArray::number(check.add(26, valueAt(found.get(), 0, 0)));
            const QByteArray ctid = QByteArray::number(check.add(27, valueAt(found.get(), 0, 1)));
            sql += " FROM " + table + " t WHERE t.tableoid = $" + oid + " AND t.ctid = $" + ctid;
            detail::ResultPtr same = runPinned({}, sql, check, 0);
            QStringList names;
            for (std::size_t k = 0; same && PQntuples(same.get()) == 1 && k < compared.size(); ++k)
                if (PQgetvalue(same.get(), 0, int(k))[0] != 't')
                    names << compared[k]->name;
            if (!names.isEmpty())
                throw Error(Error::Kind::Refused,
                            QStringLiteral("列 %1 の値は読み直すと元の値と一致しないため、キーのない表ではどの行か決められません。"
                                           "変更しませんでした。")
                                .arg(names.join(QStringLiteral(", "))));
        }
    }
    if (n == 0)
        return "false"; // found nowhere: the change meets no row and says so
    if (n > 1) {
        // Rows alike in every column of their relation are interchangeable: the first is taken.
        // Rows of different relations, or of a relation with columns the result does not show,
        // may differ where nobody sees it.
        std::vector<int> shown;
        for (const Field &f : FFields)
            if (std::find(shown.begin(), shown.end(), f.tableColumn()) == shown.end())
                shown.push_back(f.tableColumn());
        const bool alike = valueAt(found.get(), 0, 0) == valueAt(found.get(), 1, 0)
                           && valueAt(found.get(), 0, 3).toInt() == int(shown.size());
        if (!alike)
            throw Error(Error::Kind::Refused, several);
    }
    const QByteArray oid = "$" + QByteArray::number(params.add(26, valueAt(found.get(), 0, 0)));
    const QByteArray ctid = "$" + QByteArray::number(params.add(27, valueAt(found.get(), 0, 1)));
    const QByteArray xmin = "$" + QByteArray::number(params.add(28, valueAt(found.get(), 0, 2)));
    return "tableoid = " + oid + " AND ctid = " + ctid + " AND xmin = " + xmin;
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

#include "platform/db/dbrowidentity.h"

#include "platform/db/dbtypeoids.h"

#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <libpq-fe.h>

namespace db {

namespace {

// Types whose text names catalog objects as the search path finds them (regclass and its kin
// and their arrays; regnamespace and regrole name no schema), and money, whose text follows
// lc_monetary: neither setting is reported to the client.
constexpr unsigned kNamedTypes[] = {
    TypeOid::RegProc,         TypeOid::RegProcedure,      TypeOid::RegOper,          TypeOid::RegOperator,
    TypeOid::RegClass,        TypeOid::RegType,           TypeOid::RegConfig,        TypeOid::RegDictionary,
    TypeOid::RegCollation,    TypeOid::RegProcArray,      TypeOid::RegProcedureArray, TypeOid::RegOperArray,
    TypeOid::RegOperatorArray, TypeOid::RegClassArray,    TypeOid::RegTypeArray,     TypeOid::RegConfigArray,
    TypeOid::RegDictionaryArray, TypeOid::RegCollationArray, TypeOid::Money,         TypeOid::MoneyArray,
};

// A list of type OIDs as SQL writes it ("24, 2202, ...").
QByteArray oidList(const unsigned *first, const unsigned *last)
{
    QByteArray out;
    for (; first != last; ++first)
        out += (out.isEmpty() ? "" : ", ") + QByteArray::number(*first);
    return out;
}
QByteArray oidList(std::initializer_list<unsigned> oids)
{
    return oidList(oids.begin(), oids.end());
}

QByteArray number(unsigned oid)
{
    return QByteArray::number(oid);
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

} // namespace

QByteArray detail::resultValue(const pg_result *res, int row, int col)
{
    auto *r = const_cast<PGresult *>(res);
    return QByteArray(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

bool RowIdentity::isNamedType(unsigned oid)
{
    return std::find(std::begin(kNamedTypes), std::end(kNamedTypes), oid) != std::end(kNamedTypes);
}

QByteArray RowIdentity::madeOfNamedTypesSql(const QByteArray &start)
{
    return anyPartSql(start, "z.oid IN (" + oidList(std::begin(kNamedTypes), std::end(kNamedTypes)) + ")");
}

const QByteArray &RowIdentity::columnFactsSql()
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
        "SELECT a.attnum, a.attname, a.attgenerated::text <> '' OR a.attidentity = 'a' AS assigned, NOT "
        + anyPartSql("coalesce(r.oid, b.oid)",
                     "z.typtype <> 'd' AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_opclass oc "
                     "JOIN pg_catalog.pg_am am ON am.oid = oc.opcmethod WHERE oc.opcdefault AND am.amname IN ('btree', 'hash') "
                     "AND (oc.opcintype = z.oid OR oc.opcintype = CASE WHEN z.typelem <> 0 AND z.typlen = -1 THEN "
                         + number(TypeOid::AnyArray) + " WHEN z.typtype = 'c' THEN " + number(TypeOid::Record)
                         + " WHEN z.typtype = 'e' THEN " + number(TypeOid::AnyEnum) + " WHEN z.typtype = 'r' THEN "
                         + number(TypeOid::AnyRange) + " WHEN z.typtype = 'm' THEN " + number(TypeOid::AnyMultirange)
                         + " END OR EXISTS (SELECT 1 FROM pg_catalog.pg_cast k WHERE k.castsource = z.oid AND "
                           "k.casttarget = oc.opcintype AND k.castmethod = 'b' AND k.castcontext = 'i')))")
        + " AS has_equality, " + anyPartSql("coalesce(r.oid, b.oid)", "z.oid IN (" + oidList({TypeOid::Float4, TypeOid::Float8}) + ")")
        + " AS float_parts, b.oid AS base_type, b.typcategory AS category, "
        "CASE WHEN t.typtype = 'd' THEN pg_catalog.quote_ident(rn.nspname) || '.' || pg_catalog.quote_ident(r.typname) END "
        "AS read_type, "
        "CASE WHEN r.typsend <> 0 AND NOT "
        + anyPartSql("r.oid", "z.typsend = 0 OR z.typreceive = 0 OR z.oid IN ("
                                  + oidList({TypeOid::Xml, TypeOid::PgNodeTree, TypeOid::PgNdistinct, TypeOid::PgDependencies,
                                             TypeOid::PgMcvList})
                                  + ")")
        + " THEN pg_catalog.quote_ident(sn.nspname) || '.' || pg_catalog.quote_ident(s.proname) END AS send_function "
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

namespace {

// The base table: its names, its kind, whether the login may read the rows' addresses (the
// table's SELECT), and whether the shown columns ($2) hold every column of a key (primary, or
// unique over NOT NULL columns without expressions or a predicate).
const char kTableFactsSql[] =
    "SELECT n.nspname, c.relname, c.relkind, pg_catalog.has_table_privilege(c.oid, 'SELECT') AS readable, "
    "EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = c.oid AND i.indisunique AND i.indisvalid "
    "AND i.indpred IS NULL AND i.indexprs IS NULL AND CAST(i.indkey AS pg_catalog.int2[]) <@ $2 "
    "AND (i.indisprimary OR NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute k WHERE k.attrelid = c.oid "
    "AND k.attnum = ANY (i.indkey) AND NOT k.attnotnull))) AS key_shown "
    "FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = $1";

// A value of a catalog row by the name of its column.
const char *cell(const pg_result *res, int row, const char *column)
{
    auto *r = const_cast<PGresult *>(res);
    return PQgetvalue(r, row, PQfnumber(r, column));
}

bool cellNull(const pg_result *res, int row, const char *column)
{
    auto *r = const_cast<PGresult *>(res);
    return PQgetisnull(r, row, PQfnumber(r, column)) != 0;
}

QString cellText(Connection *c, const pg_result *res, int row, const char *column)
{
    auto *r = const_cast<PGresult *>(res);
    const int col = PQfnumber(r, column);
    return c->decode(PQgetvalue(r, row, col), PQgetlength(r, row, col));
}

} // namespace

bool RowIdentity::read(Connection *c, unsigned table, const std::vector<ShownColumn> &shown, std::vector<ColumnFacts> &facts)
{
    facts.assign(shown.size(), ColumnFacts());
    // The shown columns, each once, with the type the result reads it as.
    QByteArray attnums = "{", typeOids = "{";
    std::vector<int> seen;
    for (const ShownColumn &f : shown) {
        if (std::find(seen.begin(), seen.end(), f.number) != seen.end())
            continue;
        seen.push_back(f.number);
        attnums += (seen.size() > 1 ? "," : "") + QByteArray::number(f.number);
        typeOids += (seen.size() > 1 ? "," : "") + QByteArray::number(f.typeOid);
    }
    attnums += '}';
    typeOids += '}';
    StatementParams tableParams;
    tableParams.add(TypeOid::Oid, number(table));
    tableParams.add(TypeOid::Int2Array, attnums);
    const detail::ResultPtr rel = FRun(kTableFactsSql, tableParams, 0, {});
    StatementParams columnParams;
    columnParams.add(TypeOid::Oid, number(table));
    columnParams.add(TypeOid::Int2Array, attnums);
    columnParams.add(TypeOid::OidArray, typeOids);
    const detail::ResultPtr cols = FRun(columnFactsSql(), columnParams, 0, {});
    if (!rel || PQntuples(rel.get()) != 1 || !cols)
        return false;
    const char kind = cell(rel.get(), 0, "relkind")[0];
    if (kind != 'r' && kind != 'p')
        return false;
    Table t;
    t.schema = cellText(c, rel.get(), 0, "nspname");
    t.name = cellText(c, rel.get(), 0, "relname");
    t.addressable = cell(rel.get(), 0, "readable")[0] == 't';
    t.keyShown = cell(rel.get(), 0, "key_shown")[0] == 't';
    t.columns.resize(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        t.columns[i].number = shown[i].number;
        t.columns[i].typeOid = shown[i].typeOid;
    }
    const pg_result *res = cols.get();
    for (int r = 0; r < PQntuples(cols.get()); ++r) {
        const int attnum = QByteArray(cell(res, r, "attnum")).toInt();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].number != attnum)
                continue;
            Column &column = t.columns[i];
            column.name = cellText(c, res, r, "attname");
            if (!cellNull(res, r, "read_type"))
                column.readType = cellText(c, res, r, "read_type");
            if (!cellNull(res, r, "send_function"))
                column.sendFunction = cellText(c, res, r, "send_function");
            column.hasEquality = cell(res, r, "has_equality")[0] == 't';
            column.floatParts = cell(res, r, "float_parts")[0] == 't';
            facts[i].assigned = cell(res, r, "assigned")[0] == 't';
            facts[i].baseType = QByteArray(cell(res, r, "base_type")).toUInt();
            facts[i].category = cell(res, r, "category")[0];
        }
    }
    for (const Column &column : t.columns)
        if (column.name.isEmpty())
            return false;
    // Rows that agree in every column of the table are true duplicates; rows that agree
    // only in the columns shown may differ in the others.
    t.coversTable = int(seen.size()) == PQntuples(cols.get());
    FTable = std::move(t);
    return true;
}

RowIdentity::Values RowIdentity::valuesOf(Connection *c, const pg_result *res, int index, const QByteArray &codec,
                                          const ReadSettings &then, const ReadSettings &now, const pg_result *namedNow) const
{
    Values id;
    auto *r = const_cast<PGresult *>(res);
    const QByteArray codecNow = c->iconvNow();
    std::vector<std::size_t> binary; // the terms compared by their binary form
    for (std::size_t i = 0; i < FTable.columns.size(); ++i) {
        const Column &col = FTable.columns[i];
        Values::Term t;
        t.column = c->quoteIdent(col.name);
        t.compared = col.readType.isEmpty() ? t.column : "CAST(" + t.column + " AS " + c->encode(col.readType) + ")";
        if (PQgetisnull(r, index, int(i))) {
            t.null = true;
            id.terms.push_back(std::move(t));
            continue;
        }
        QByteArray value = detail::resultValue(res, index, int(i));
        // A value that arrived in another client encoding than the session's now goes out in
        // today's (a character today's cannot carry refuses the change).
        if (codec != codecNow)
            value = c->encode(Connection::decodeIn(codec, value.constData(), int(value.size())));
        t.text = value;
        t.name = col.name;
        t.equal = col.hasEquality;
        // A float NaN is written "NaN" whatever its bits (a NaN made by 'Infinity' - 'Infinity'
        // has the sign bit set): read back it is another NaN, whose binary form differs. Such a
        // value is compared by its text, which the server writes the same for every NaN and
        // exactly for every other float (-0 included).
        const bool nan = col.floatParts && value.contains("NaN");
        t.send = nan ? QByteArray() : c->encode(col.sendFunction);
        if (!t.send.isEmpty()) {
            t.param = id.params.add(col.typeOid, value);
            binary.push_back(id.terms.size());
        } else {
            if (t.equal)
                t.equalParam = id.params.add(col.typeOid, value);
            t.param = id.params.add(TypeOid::Text, value);
            id.textTerms = true;
        }
        id.terms.push_back(std::move(t));
    }

    // The settings that decide how the texts are read and that changed since the row arrived:
    // its texts are read back under the ones of that moment. Dates and times written in the
    // ISO style read the same under any field order and zone (a timestamptz carries its
    // offset), intervals written in the postgres or iso_8601 style under any IntervalStyle;
    // the other styles are read by the settings they were written under.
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
        pin("search_path", then.searchPath, detail::resultValue(namedNow, 0, 0));
        pin("lc_monetary", then.monetary, detail::resultValue(namedNow, 0, 1));
    }
    if (id.pins.empty() || binary.empty())
        return id;

    // The values compared by their binary form are read into their types under the settings
    // of that moment and given back in that form, which no setting changes.
    QByteArray select = "SELECT ";
    StatementParams read;
    for (std::size_t k = 0; k < binary.size(); ++k) {
        const Values::Term &t = id.terms[binary[k]];
        read.add(id.params.types[std::size_t(t.param - 1)], id.params.values[std::size_t(t.param - 1)]);
        select += (k ? ", $" : "$") + QByteArray::number(qsizetype(k + 1));
    }
    detail::ResultPtr back = FRun(select, read, 1, id.pins);
    if (!back || PQntuples(back.get()) != 1)
        return id;
    for (std::size_t k = 0; k < binary.size(); ++k) {
        const Values::Term &t = id.terms[binary[k]];
        id.params.values[std::size_t(t.param - 1)] = detail::resultValue(back.get(), 0, int(k));
        id.params.formats[std::size_t(t.param - 1)] = 1;
    }
    return id;
}

QByteArray RowIdentity::condition(const Values &values, int first)
{
    QByteArray cond;
    auto param = [first](int n) { return "$" + QByteArray::number(first + n); };
    for (const Values::Term &t : values.terms) {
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

void RowIdentity::refuseUnequal(const Values &values, const QByteArray &table, const pg_result *found) const
{
    // Without a key the whole row is its identity: the columns whose value the row's own does
    // not equal are named, and nothing is changed.
    StatementParams check = values.params;
    QByteArray sql = "SELECT ";
    std::vector<const Values::Term *> compared;
    for (const Values::Term &t : values.terms)
        if (!t.null && !t.send.isEmpty()) {
            sql += (compared.empty() ? "" : ", ") + t.send + "(" + t.compared + ") = " + t.send + "($" + QByteArray::number(t.param)
                   + ")";
            compared.push_back(&t);
        }
    const QByteArray oid = QByteArray::number(check.add(TypeOid::Oid, detail::resultValue(found, 0, 0)));
    const QByteArray ctid = QByteArray::number(check.add(TypeOid::Tid, detail::resultValue(found, 0, 1)));
    sql += " FROM " + table + " t WHERE t.tableoid = $" + oid + " AND t.ctid = $" + ctid;
    detail::ResultPtr same = FRun(sql, check, 0, {});
    QStringList names;
    for (std::size_t k = 0; same && PQntuples(same.get()) == 1 && k < compared.size(); ++k)
        if (PQgetvalue(same.get(), 0, int(k))[0] != 't')
            names << compared[k]->name;
    if (!names.isEmpty())
        throw Error(Error::Kind::Refused, QStringLiteral("列 %1 の値は読み直すと元の値と一致しないため、キーのない表ではどの行か決められません。"
                                                         "変更しませんでした。")
                                              .arg(names.join(QStringLiteral(", "))));
}

QByteArray RowIdentity::where(Connection *c, const Values &id, unsigned relation, StatementParams &params, bool direct) const
{
    const QByteArray table = c->quoteIdent(FTable.schema) + "." + c->quoteIdent(FTable.name);
    const QString several = QStringLiteral("表示されている列の値が同じ行が複数あるため、どの行か決められません。"
                                           "変更しませんでした。行を一意に識別できる列（主キーなど）を含めて検索してください。");
    // The identity's parameters after the statement's own: the number of the first, less one.
    auto appendParams = [&] {
        const int first = int(params.values.size());
        for (std::size_t k = 0; k < id.params.values.size(); ++k)
            params.add(id.params.types[k], id.params.values[k], id.params.formats[k]);
        return first;
    };
    if (!FTable.addressable) {
        // A login that may read some columns only (column privileges) may not read a row's
        // address: the change's own WHERE holds the condition on what it may read, and the
        // change is undone unless it met exactly one row.
        if (!FTable.coversTable) {
            detail::ResultPtr res =
                FRun("SELECT count(*) FROM (SELECT 1 FROM " + table + " WHERE " + condition(id, 0) + " LIMIT 2) s", id.params, 0, {});
            if (res && QByteArray(PQgetvalue(res.get(), 0, 0)).toInt() > 1)
                throw Error(Error::Kind::Refused, several);
        }
        return condition(id, appendParams());
    }
    // The row is looked for in the relation it came from when the result says which (a parent's
    // own row and a child's may agree in every column the parent has).
    if (direct && !(id.textTerms && !id.pins.empty())) {
        // In the change itself: no round trip more. A subquery without LIMIT, so that rows
        // alike (duplicates, a parent's row and a child's, rows that differ in columns not
        // shown) make the server refuse; the caller then looks first.
        QByteArray cond = condition(id, appendParams());
        if (relation)
            cond = "t.tableoid = $" + QByteArray::number(params.add(TypeOid::Oid, QByteArray::number(relation))) + " AND " + cond;
        return "(tableoid, ctid) = (SELECT t.tableoid, t.ctid FROM " + table + " t WHERE " + cond + ")";
    }
    // Looked for first, under the settings its texts were written with, the row is then named
    // by its address. Its xmin is compared too, so that a row version that went meanwhile is
    // never taken for another one that came to the same place.
    auto lookFor = [&](const Values &by) {
        StatementParams look = by.params;
        QByteArray cond = condition(by, 0);
        if (relation)
            cond = "t.tableoid = $" + QByteArray::number(look.add(TypeOid::Oid, QByteArray::number(relation))) + " AND " + cond;
        const QByteArray sql = "SELECT t.tableoid, t.ctid, t.xmin, (SELECT count(*) FROM pg_catalog.pg_attribute a "
                               "WHERE a.attrelid = t.tableoid AND a.attnum > 0 AND NOT a.attisdropped) FROM "
                               + table + " t WHERE " + cond + " LIMIT 2";
        return FRun(sql, look, 0, by.textTerms ? by.pins : Pins{});
    };
    detail::ResultPtr found = lookFor(id);
    int n = found ? PQntuples(found.get()) : 0;
    const bool anyBinary = std::any_of(id.terms.begin(), id.terms.end(), [](const Values::Term &t) { return !t.null && !t.send.isEmpty(); });
    if (n == 0 && anyBinary) {
        // A value may differ from itself read back in bits its text does not show (a NaN inside
        // a point): the row is looked for by the texts alone, as the server writes them now
        // under the settings of the reading.
        Values byText;
        byText.pins = id.pins;
        byText.textTerms = true;
        for (Values::Term t : id.terms) {
            if (!t.null) {
                t.send.clear();
                t.equal = false;
                t.param = byText.params.add(TypeOid::Text, t.text);
            }
            byText.terms.push_back(std::move(t));
        }
        found = lookFor(byText);
        n = found ? PQntuples(found.get()) : 0;
        if (n == 1 && !FTable.keyShown)
            refuseUnequal(id, table, found.get());
    }
    if (n == 0)
        return "false"; // found nowhere: the change meets no row and says so
    if (n > 1) {
        // Rows alike in every column of their relation are interchangeable: the first is taken.
        // Rows of different relations, or of a relation with columns the result does not show,
        // may differ where nobody sees it.
        std::vector<int> shown;
        for (const Column &col : FTable.columns)
            if (std::find(shown.begin(), shown.end(), col.number) == shown.end())
                shown.push_back(col.number);
        const bool alike = detail::resultValue(found.get(), 0, 0) == detail::resultValue(found.get(), 1, 0)
                           && detail::resultValue(found.get(), 0, 3).toInt() == int(shown.size());
        if (!alike)
            throw Error(Error::Kind::Refused, several);
    }
    const QByteArray oid = "$" + QByteArray::number(params.add(TypeOid::Oid, detail::resultValue(found.get(), 0, 0)));
    const QByteArray ctid = "$" + QByteArray::number(params.add(TypeOid::Tid, detail::resultValue(found.get(), 0, 1)));
    const QByteArray xmin = "$" + QByteArray::number(params.add(TypeOid::Xid, detail::resultValue(found.get(), 0, 2)));
    return "tableoid = " + oid + " AND ctid = " + ctid + " AND xmin = " + xmin;
}

} // namespace db

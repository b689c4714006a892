#include "editors/index_script.h"

#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "editors/catalog_lookup.h"
#include "platform/db/dbquery.h"

#include <QMap>

namespace {

// One row per index column (key and INCLUDE columns); the index's own values repeat, and the
// rows of one index come together (the order holds the OID for equal names of two schemas). %2 is
// the NULLS NOT DISTINCT flag (IndexSql). The index's own values are read once per index in
// the inner query (OFFSET 0 keeps it apart), not once per column. The definition
// (pg_get_indexdef), which deparsing makes the dearest value of the statement, is read only for
// an index whose text holds more than its columns' names: a key that is an expression, or whose
// operator class is not the default one of exactly its column's type (the server writes the
// class then), whose collation is not its column's, or which has operator class options. For
// the others the definition's key elements would be the bare names, which the columns give.
// A plain column's text is its quoted name, as pg_get_indexdef(oid, column, false) writes it;
// only an expression is deparsed on its own. Each column's name is looked up through the
// attribute index: as a plain join, the planner took the series of columns for a thousand rows
// per index and read the whole of pg_attribute into a hash for a block of indexes. The series
// is capped at 32, the most columns an index has, which is what the planner then counts on: at a
// thousand a series, the table statement of 2,000 tables was estimated at 55,000 (the server
// compiles a statement to machine code from 100,000 on, by default) where it is now 12,000. The
// check whether the definition is needed looks each key column up by the attribute index too;
// as joins beside the series it read every column of the table and of the index for each index
// (a quarter of the table statement's time).
// The statement is kept as its columns, its FROM part and its order, so that it also serves as
// a JSON column of the table statement (IndexRowsJsonSql).
const char *const kIndexColumns =
    "x.oid, x.nspname, x.relname, x.tnspname, x.trelname, x.relkind, x.amname, x.indisunique, "
    "x.nnd, x.indnkeyatts, x.def, x.pred, x.spcname, x.options, x.conname, x.contype, "
    "k.n, CASE WHEN x.indkey[k.n - 1] <> 0 THEN quote_ident(a.attname) ELSE pg_get_indexdef(x.oid, k.n, false) END, "
    "a.attname, x.indoption[k.n - 1], x.qname, x.comment, x.indisclustered, x.indisreplident, x.stats, x.qtable, x.keyed";
const char *const kIndexFrom =
    "FROM (SELECT c.oid, n.nspname, c.relname, tn.nspname AS tnspname, t.relname AS trelname, t.relkind, am.amname, "
    "  i.indisunique, %2 AS nnd, i.indnkeyatts, "
    "  CASE WHEN EXISTS (SELECT 1 FROM generate_series(0, i.indnkeyatts - 1) j "
    "    WHERE i.indkey[j] = 0 OR NOT EXISTS (SELECT 1 FROM pg_attribute ta JOIN pg_opclass oc ON oc.oid = i.indclass[j] "
    "    WHERE ta.attrelid = i.indrelid AND ta.attnum = i.indkey[j] AND oc.opcdefault AND oc.opcintype = ta.atttypid "
    "    AND (i.indcollation[j] = 0 OR i.indcollation[j] = ta.attcollation)) "
    "    OR EXISTS (SELECT 1 FROM pg_attribute ia WHERE ia.attrelid = i.indexrelid AND ia.attnum = j + 1 "
    "    AND ia.attoptions IS NOT NULL)) "
    "  THEN pg_get_indexdef(c.oid) END AS def, "
    "  pg_get_expr(i.indpred, i.indrelid) AS pred, ts.spcname, "
    "  (SELECT string_agg(o, E'\\n') FROM unnest(c.reloptions) o) AS options, %4, "
    "  i.indnatts, i.indkey, i.indoption, t.oid AS toid, %3 "
    "  FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid "
    "  JOIN pg_namespace n ON n.oid = c.relnamespace "
    "  JOIN pg_class t ON t.oid = i.indrelid JOIN pg_namespace tn ON tn.oid = t.relnamespace "
    "  JOIN pg_am am ON am.oid = c.relam LEFT JOIN pg_tablespace ts ON ts.oid = c.reltablespace "
    "  %5 WHERE %1 OFFSET 0) x "
    "CROSS JOIN LATERAL (SELECT generate_series(1, x.indnatts) LIMIT 32) k(n) "
    "LEFT JOIN LATERAL (SELECT a.attname FROM pg_attribute a WHERE a.attrelid = x.toid AND a.attnum = x.indkey[k.n - 1] "
    "  AND x.indkey[k.n - 1] <> 0 LIMIT 1) a ON true";
const char *const kIndexOrder = "x.relname, x.oid, k.n";

// The index statement with `Where` as its condition. The NULLS NOT DISTINCT flag exists from
// server 15 on and is read as a column there; otherwise (an older server, or a version not
// known) through to_jsonb of the row, which gives false where the column is missing (reading
// it so on every server cost a tenth of the statement's time).
// With Trailer, the index's settings its script's trailer writes come with it (TIndexDef's
// trailer facts); otherwise those columns are NULL. Keys false: Where leaves out every index
// behind a constraint (WithoutConstraintIndexes), whose key is then not looked up (a look-up
// per index, a sixth of a block's index statement).
QString IndexFrom(TkdConnForm *Conn, const QString &Where, bool Trailer, bool Keys = true)
{
    const QString trailer =
        Trailer ? QStringLiteral("quote_ident(c.relname) AS qname, " CATALOG_DESCRIPTION("c.oid", "pg_class", "0") " AS comment, "
                                 "i.indisclustered, i.indisreplident, "
                                 "(SELECT string_agg(sa.attnum || ' ' || sa.attstattarget, ',' ORDER BY sa.attnum) "
                                 " FROM pg_attribute sa WHERE sa.attrelid = c.oid AND sa.attstattarget >= 0) AS stats, "
                                 "quote_ident(t.relname) AS qtable, "
                                 "EXISTS (SELECT 1 FROM pg_constraint kk WHERE kk.conindid = c.oid "
                                 "AND kk.contype IN ('p', 'u', 'x')) AS keyed")
                : QStringLiteral("NULL AS qname, NULL AS comment, NULL AS indisclustered, NULL AS indisreplident, "
                                 "NULL AS stats, NULL AS qtable, NULL AS keyed");
    return QString::fromLatin1(kIndexFrom)
        .arg(Where, Conn->DBVer() >= 150000 ? QStringLiteral("i.indnullsnotdistinct")
                                            : QStringLiteral("coalesce((to_jsonb(i) ->> 'indnullsnotdistinct')::boolean, false)"),
             trailer,
             Keys ? QStringLiteral("con.conname, con.contype") : QStringLiteral("NULL::name AS conname, NULL::\"char\" AS contype"),
             Keys ? QStringLiteral("LEFT JOIN LATERAL (SELECT k.conname, k.contype FROM pg_constraint k WHERE k.conrelid = t.oid "
                                   "AND k.conindid = c.oid AND k.contype IN ('p', 'u', 'x') LIMIT 1) con ON true")
                  : QString());
}

QString IndexSql(TkdConnForm *Conn, const QString &Where, bool Trailer = false, bool Keys = true)
{
    return QStringLiteral("SELECT ") + QLatin1String(kIndexColumns) + u' ' + IndexFrom(Conn, Where, Trailer, Keys)
           + QStringLiteral(" ORDER BY ") + QLatin1String(kIndexOrder);
}

// Index of the character after the quoted or plain text that starts at i.
qsizetype SkipQuoted(const QString &s, qsizetype i)
{
    const QChar q = s.at(i);
    const bool backslash = q == QLatin1Char('\'') && i > 0 && (s.at(i - 1) == QLatin1Char('E') || s.at(i - 1) == QLatin1Char('e'));
    for (++i; i < s.size(); ++i) {
        if (backslash && s.at(i) == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (s.at(i) == q) {
            if (i + 1 < s.size() && s.at(i + 1) == q) {
                ++i;
                continue;
            }
            return i + 1;
        }
    }
    return s.size();
}

bool IsQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

// Position of `what` outside quotes at or after `from`; -1 when none.
qsizetype FindOutsideQuotes(const QString &s, const QString &what, qsizetype from = 0)
{
    for (qsizetype i = from; i < s.size();) {
        if (IsQuote(s.at(i))) {
            i = SkipQuoted(s, i);
            continue;
        }
        if (QStringView(s).mid(i).startsWith(what))
            return i;
        ++i;
    }
    return -1;
}

// The closing parenthesis of the one at `open`; -1 when unbalanced.
qsizetype MatchParen(const QString &s, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size();) {
        const QChar c = s.at(i);
        if (IsQuote(c)) {
            i = SkipQuoted(s, i);
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

QStringList SplitTopLevel(const QString &s)
{
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s.at(i);
        if (IsQuote(c)) {
            i = SkipQuoted(s, i);
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << s.mid(start, i - start).trimmed();
            start = i + 1;
        }
        ++i;
    }
    parts << s.mid(start).trimmed();
    return parts;
}

// Removes a trailing word sequence (" NULLS FIRST", " DESC") when present.
bool StripTail(QString &s, const QString &tail)
{
    if (s == tail) {
        s.clear();
        return true;
    }
    if (s.endsWith(QLatin1Char(' ') + tail)) {
        s.chop(tail.size() + 1);
        return true;
    }
    return false;
}

// A (possibly qualified, possibly quoted) name at the front of s; returns its length.
qsizetype NameLength(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size()) {
        if (s.at(i) == QLatin1Char('"'))
            i = SkipQuoted(s, i);
        else
            while (i < s.size() && s.at(i) != QLatin1Char('.') && s.at(i) != QLatin1Char(' ') && s.at(i) != QLatin1Char('"'))
                ++i;
        if (i < s.size() && s.at(i) == QLatin1Char('.'))
            ++i;
        else
            break;
    }
    return i;
}

// The indexes of the rows of the index statement, in their order; Oids (when given) receives
// the OID of each.
QList<TIndexDef> ReadIndexRows(const QList<TCatalogRow> &Rows, QStringList *Oids = nullptr)
{
    QList<TIndexDef> list;
    QString oid;
    QStringList elements;
    int keyCount = 0;
    auto text = [](const TCatalogRow &r, int i) { return RowText(r, i); };
    auto isTrue = [](const TCatalogRow &r, int i) { return CatalogTrue(RowText(r, i)); };
    for (const TCatalogRow &r : Rows) {
        if (text(r, 0) != oid) {
            oid = text(r, 0);
            TIndexDef d;
            d.Schema = text(r, 1);
            d.Name = text(r, 2);
            d.TableSchema = text(r, 3);
            d.Table = text(r, 4);
            d.TableKind = FirstChar(text(r, 5));
            d.Method = text(r, 6);
            d.Unique = isTrue(r, 7);
            d.NullsNotDistinct = isTrue(r, 8);
            keyCount = text(r, 9).toInt();
            d.Definition = text(r, 10);
            d.Where = text(r, 11);
            d.Tablespace = text(r, 12);
            const QString options = text(r, 13);
            if (!options.isEmpty())
                d.Options = options.split(QLatin1Char('\n'));
            d.ConstraintName = text(r, 14);
            d.ConstraintType = FirstChar(text(r, 15));
            elements = IndexDefElements(d.Definition);
            if (r.value(20)) {
                // As the trailer's own statement reads them (kIndexes of object_trailer).
                d.HasTrailerFacts = true;
                d.TrailerFacts = QStringList{text(r, 20), text(r, 21), text(r, 22), text(r, 23),
                                             text(r, 24), text(r, 3), text(r, 25), text(r, 26)};
            }
            list << d;
            if (Oids)
                *Oids << oid;
        }
        TIndexDef &d = list.last();
        const int n = text(r, 16).toInt();
        const QString key = text(r, 17);
        const QString attname = text(r, 18);
        if (n > keyCount) {
            d.Include << (attname.isEmpty() ? UnquoteIdentifier(key) : attname);
        } else {
            TIndexColumn col;
            const int option = text(r, 19).toInt();
            col.Desc = option & 1;
            col.NullsFirst = option & 2;
            if (!r.value(18)) {
                col.Expression = key;
                ParseIndexElement(elements.value(n - 1), key, col);
                // The list writes an expression that is not a function call in parentheses.
                const QString element = elements.value(n - 1);
                if (element.startsWith(QLatin1Char('(') + key + QLatin1Char(')')))
                    col.Expression = QLatin1Char('(') + key + QLatin1Char(')');
            } else {
                col.Name = attname;
                ParseIndexElement(elements.value(n - 1), key, col);
            }
            d.Columns << col;
        }
    }
    return list;
}

QList<TIndexDef> ReadIndexRows(db::Query *q, QStringList *Oids = nullptr)
{
    return ReadIndexRows(CatalogRowsOf(q), Oids);
}

QList<TIndexDef> ReadIndexes(TkdConnForm *Conn, const QString &Where, const QStringList &Values, bool Trailer = false,
                             bool Keys = true)
{
    return ReadIndexRows(Conn->OpenSQL(IndexSql(Conn, Where, Trailer, Keys), Values));
}

QString QI(const QString &s) { return QuoteIdentifier(s); }

} // namespace

QChar FirstChar(const QString &Text, QChar Default)
{
    return Text.isEmpty() ? Default : Text.at(0);
}

QString IndexPredicateText(const QString &Predicate)
{
    const QString p = Predicate.trimmed();
    if (p.startsWith(QLatin1Char('(')) && MatchParen(p, 0) == p.size() - 1)
        return p;
    return QLatin1Char('(') + p + QLatin1Char(')');
}

bool LoadIndexDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TIndexDef &Def)
{
    if (CatalogBatchLookup<TIndexDef>(Conn, 46, {Schema, QString(), Name}, Def, &LoadIndexDefBlock))
        return true;
    const QList<TIndexDef> list = ReadIndexes(Conn, QStringLiteral("n.nspname = :SCHEMA AND c.relname = :NAME"), {Schema, Name}, true);
    if (list.isEmpty())
        return false;
    Def = list.first();
    return true;
}

bool LoadIndexDefByOid(TkdConnForm *Conn, const QString &Oid, TIndexDef &Def)
{
    const QList<TIndexDef> list = ReadIndexes(Conn, QStringLiteral("c.oid = CAST(:OID AS oid)"), {Oid});
    if (list.isEmpty())
        return false;
    Def = list.first();
    return true;
}

QList<TIndexDef> LoadTableIndexDefs(TkdConnForm *Conn, const QString &Schema, const QString &Table)
{
    return ReadIndexes(Conn, QStringLiteral("tn.nspname = :SCHEMA AND t.relname = :TABLE"), {Schema, Table});
}

namespace {
// The condition that leaves out the indexes behind a constraint of their table, as the table's
// own list of indexes does.
QString WithoutConstraintIndexes(bool ConstraintIndexes)
{
    return ConstraintIndexes ? QString()
                             : QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM pg_constraint kc WHERE kc.conindid = i.indexrelid "
                                              "AND kc.conrelid = i.indrelid)");
}
} // namespace

QList<TIndexDef> LoadTableIndexDefsByOid(TkdConnForm *Conn, const QString &TableOid, bool ConstraintIndexes)
{
    return ReadIndexes(Conn, QStringLiteral("t.oid = CAST(:OID AS oid)") + WithoutConstraintIndexes(ConstraintIndexes), {TableOid}, false,
                       ConstraintIndexes);
}

QString TableIndexRowsJsonSql(TkdConnForm *Conn, const QString &TableOids)
{
    return QStringLiteral("(SELECT x.toid AS o, json_agg(json_build_array(") + QLatin1String(kIndexColumns)
           + QStringLiteral(") ORDER BY ") + QLatin1String(kIndexOrder) + QStringLiteral(") AS j ")
           + IndexFrom(Conn, QStringLiteral("t.oid = ") + TableOids + WithoutConstraintIndexes(false), false, false)
           + QStringLiteral(" GROUP BY x.toid)");
}

QList<TIndexDef> TableIndexDefsOfJson(const db::Field &Json)
{
    return ReadIndexRows(CatalogRowsOfJson(Json));
}

QList<TIndexDef> LoadTableIndexDefsByOids(TkdConnForm *Conn, const QStringList &TableOids, bool ConstraintIndexes)
{
    if (TableOids.isEmpty())
        return {};
    const std::unique_ptr<db::Query> q = OpenCatalogRows(
        Conn, IndexSql(Conn, CatalogBatchOidCondition(QStringLiteral("t.oid")) + WithoutConstraintIndexes(ConstraintIndexes), false,
                       ConstraintIndexes),
        {CatalogBatchOids(TableOids)});
    return ReadIndexRows(q.get());
}

QHash<QString, TIndexDef> LoadIndexDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    QHash<QString, TIndexDef> defs;
    if (Items.isEmpty())
        return defs;
    const std::unique_ptr<db::Query> q = OpenCatalogRows(
        Conn, IndexSql(Conn, CatalogBatchCondition(QStringLiteral("c.oid"), QString()), true),
        {CatalogBatchKeys(Items)});
    for (const TIndexDef &d : ReadIndexRows(q.get()))
        defs.insert(TScriptBatch::Key(d.Schema, QString(), d.Name), d);
    return defs;
}

QHash<QString, TIndexDef> LoadIndexDefsByOids(TkdConnForm *Conn, const QStringList &Oids)
{
    QHash<QString, TIndexDef> defs;
    if (Oids.isEmpty())
        return defs;
    const std::unique_ptr<db::Query> q = OpenCatalogRows(
        Conn,
IndexSql(Conn, CatalogBatchOidCondition(QStringLiteral("c.oid"))),
        {CatalogBatchOids(Oids)});
    QStringList oids;
    const QList<TIndexDef> list = ReadIndexRows(q.get(), &oids);
    for (int i = 0; i < list.size(); ++i)
        defs.insert(oids.at(i), list.at(i));
    return defs;
}

QStringList IndexDefElements(const QString &Definition)
{
    const qsizetype using_ = FindOutsideQuotes(Definition, QStringLiteral(" USING "));
    if (using_ < 0)
        return {};
    const qsizetype open = Definition.indexOf(QLatin1Char('('), using_);
    if (open < 0)
        return {};
    const qsizetype close = MatchParen(Definition, open);
    if (close < 0)
        return {};
    return SplitTopLevel(Definition.mid(open + 1, close - open - 1));
}

bool ParseIndexElement(const QString &Element, const QString &Key, TIndexColumn &Col)
{
    QString rest;
    if (Element == Key || Element.startsWith(Key + QLatin1Char(' ')))
        rest = Element.mid(Key.size());
    else if (const QString wrapped = QLatin1Char('(') + Key + QLatin1Char(')');
             Element == wrapped || Element.startsWith(wrapped + QLatin1Char(' ')))
        rest = Element.mid(wrapped.size());
    else
        return false;
    rest = rest.trimmed();
    // Order and NULLS come from indoption; only collation and operator class are read here.
    if (!StripTail(rest, QStringLiteral("NULLS FIRST")))
        StripTail(rest, QStringLiteral("NULLS LAST"));
    if (!StripTail(rest, QStringLiteral("DESC")))
        StripTail(rest, QStringLiteral("ASC"));
    rest = rest.trimmed();
    Col.Collation.clear();
    if (rest.startsWith(QLatin1String("COLLATE "))) {
        rest = rest.mid(8);
        const qsizetype len = NameLength(rest);
        Col.Collation = rest.left(len);
        rest = rest.mid(len).trimmed();
    }
    Col.OpClass = rest;
    return true;
}

bool IndexMethodOrdered(const QString &Method)
{
    return Method.compare(QLatin1String("btree"), Qt::CaseInsensitive) == 0;
}

QString IndexColumnText(const TIndexColumn &Col, bool Ordered)
{
    QString s = Col.Name.isEmpty() ? Col.Expression : QI(Col.Name);
    if (!Col.Collation.isEmpty())
        s += QStringLiteral(" COLLATE ") + Col.Collation;
    if (!Col.OpClass.isEmpty())
        s += QLatin1Char(' ') + Col.OpClass;
    if (Ordered) {
        if (Col.Desc)
            s += Col.NullsFirst ? QStringLiteral(" DESC") : QStringLiteral(" DESC NULLS LAST");
        else if (Col.NullsFirst)
            s += QStringLiteral(" NULLS FIRST");
    }
    return s;
}

QString IndexOptionsText(const QStringList &Options)
{
    QStringList items;
    for (const QString &o : Options) {
        const qsizetype eq = o.indexOf(QLatin1Char('='));
        if (eq < 0)
            items << o;
        else
            items << o.left(eq) + QLatin1Char('=') + QuoteLiteral(o.mid(eq + 1));
    }
    return items.join(QStringLiteral(", "));
}

QStringList IndexCreateLines(const TIndexDef &Def, const TIndexTextOptions &Opt)
{
    QStringList lines;
    lines << QStringLiteral("CREATE ") + (Def.Unique ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ")
                 + QI(Opt.NewName.isEmpty() ? Def.Name : Opt.NewName);
    lines << QStringLiteral("ON ") + (Opt.NewTable.isEmpty() ? Opt.Prefix + QI(Def.Table) : Opt.NewTable);
    lines << QStringLiteral("USING ") + Def.Method;
    const bool ordered = IndexMethodOrdered(Def.Method);
    QStringList elements;
    for (const TIndexColumn &c : Def.Columns)
        elements << IndexColumnText(c, ordered);
    lines << QLatin1Char('(') + elements.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!Def.Include.isEmpty()) {
        QStringList names;
        for (const QString &n : Def.Include)
            names << QI(n);
        lines << QStringLiteral("INCLUDE (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (Def.NullsNotDistinct)
        lines << QStringLiteral("NULLS NOT DISTINCT");
    if (!Def.Options.isEmpty())
        lines << QStringLiteral("WITH (") + IndexOptionsText(Def.Options) + QLatin1Char(')');
    if (Opt.Tablespace && !Def.Tablespace.isEmpty())
        lines << QStringLiteral("TABLESPACE ") + QI(Def.Tablespace);
    if (!Def.Where.isEmpty())
        lines << QStringLiteral("WHERE ") + IndexPredicateText(Def.Where);
    lines << QStringLiteral(";");
    return lines;
}

QString IndexDropStatement(const QString &Schema, const QString &Name)
{
    return QStringLiteral("DROP INDEX ") + QI(Schema) + QLatin1Char('.') + QI(Name);
}

QStringList IndexDropLines(const QString &Schema, const QString &Name)
{
    return {IndexDropStatement(Schema, Name), QStringLiteral(";")};
}

QStringList IndexTablespaceLines(const QString &Schema, const QString &Name, const QString &Tablespace)
{
    return {QStringLiteral("ALTER INDEX ") + QI(Schema) + QLatin1Char('.') + QI(Name) + QStringLiteral(" SET TABLESPACE ")
                + QI(Tablespace),
            QStringLiteral(";")};
}

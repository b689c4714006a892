#include "editors/catalog_batch.h"

#include <utility>

namespace {

// A JSON string of the text: quotes, backslashes and control characters escaped, every other
// character as it is (the layer encodes the whole text for the server).
void AppendJsonString(QString &Out, const QString &Text)
{
    Out += u'"';
    for (const QChar c : Text) {
        switch (c.unicode()) {
        case u'"': Out += QLatin1String("\\\""); break;
        case u'\\': Out += QLatin1String("\\\\"); break;
        case u'\n': Out += QLatin1String("\\n"); break;
        case u'\r': Out += QLatin1String("\\r"); break;
        case u'\t': Out += QLatin1String("\\t"); break;
        case u'\b': Out += QLatin1String("\\b"); break;
        case u'\f': Out += QLatin1String("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                Out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                Out += c;
        }
    }
    Out += u'"';
}

// A JSON array of the items, each written by Element after its comma (Room: the characters
// an item is given beforehand).
template <class Item, class Element>
QString JsonArrayOf(const QList<Item> &Items, qsizetype Room, Element element)
{
    QString out;
    out.reserve(Items.size() * Room + 2);
    out += u'[';
    for (const Item &i : Items) {
        if (out.size() > 1)
            out += u',';
        element(out, i);
    }
    out += u']';
    return out;
}

} // namespace

QString CatalogBatchKeys(const QList<TScriptBatchItem> &Items)
{
    // Written directly: a QJsonObject per item cost more than the rest of the block's client
    // work but the rows' reading (2,000 tables: 25,000 instructions an item).
    return JsonArrayOf(Items, 48, [](QString &Out, const TScriptBatchItem &i) {
        // The members the catalog statements read: s(chema), t(able), n(ame).
        const std::pair<QLatin1String, const QString *> members[] = {
            {QLatin1String("{\"s\":"), &i.Schema}, {QLatin1String(",\"t\":"), &i.TableName}, {QLatin1String(",\"n\":"), &i.ObjectName}};
        for (const auto &[key, value] : members) {
            Out += key;
            AppendJsonString(Out, *value);
        }
        Out += u'}';
    });
}

QString CatalogBatchCondition(const QString &OidCol, const QString &Catalog)
{
    // The keys find the relations through the catalogs' name indexes, and the rows are then
    // taken by OID: the planner drives the read from the keys (a join on the names read
    // every index or trigger of the database and kept those among the keys).
    QString sql = OidCol + QStringLiteral(
        " = ANY (ARRAY(SELECT b.oid FROM json_to_recordset(CAST(:KEYS AS json)) AS k(s name, t name, n name) "
        "JOIN pg_namespace bn ON bn.nspname = k.s ");
    if (Catalog.isEmpty())
        return sql + QStringLiteral("JOIN pg_class b ON b.relnamespace = bn.oid AND b.relname = k.n))");
    if (Catalog == QLatin1String("pg_type"))
        return sql + QStringLiteral("JOIN pg_type b ON b.typnamespace = bn.oid AND b.typname = k.n))");
    sql += QStringLiteral("JOIN pg_class bc ON bc.relnamespace = bn.oid AND bc.relname = k.t ");
    if (Catalog == QLatin1String("pg_constraint"))
        return sql + QStringLiteral("JOIN pg_constraint b ON b.conrelid = bc.oid AND b.conname = k.n))");
    if (Catalog == QLatin1String("pg_rewrite"))
        return sql + QStringLiteral("JOIN pg_rewrite b ON b.ev_class = bc.oid AND b.rulename = k.n))");
    return sql + QStringLiteral("JOIN pg_trigger b ON b.tgrelid = bc.oid AND b.tgname = k.n))");
}

QString CatalogBatchOids(const QStringList &Oids)
{
    // Written directly, as the keys are: a QJsonDocument of 2,000 OIDs cost a tenth of the
    // rest of a table block's client work.
    return JsonArrayOf(Oids, 12, [](QString &Out, const QString &Oid) { AppendJsonString(Out, Oid); });
}

QString CatalogBatchOidCondition(const QString &OidCol)
{
    return OidCol + QStringLiteral(" = ANY (ARRAY(SELECT CAST(o AS oid) FROM json_array_elements_text(CAST(:OIDS AS json)) AS x(o)))");
}

// The code-assist provider: what the dot-separated parts of the token name, read from the
// catalogs, and the candidates of the list that follows from it.
#include "core/kdassist.h"

#include "core/kdcatalogfollow.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/db/dbsql.h"
#include "platform/db/dbsqllex.h"

#include <QHash>
#include <QPair>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

namespace kdassist {

namespace {

// What one part of the token names.
enum PartCode {
    pcSchema = 0, pcTable = 1, pcAlias = 2, pcIndex = 3, pcFunction = 4, pcType = 5,
    pcTrigger = 6, pcSequence = 7, pcConstraint = 8, pcRule = 9, pcPrefix = 10
};

QString FromOf(int code)
{
    QString from, where;
    ObjectListSQL(code, from, where);
    return from;
}

QString WhereOf(int code)
{
    QString from, where;
    ObjectListSQL(code, from, where);
    return where;
}

// " " F(code) " " W(code) " " and the schema condition in its AND or WHERE form.
QString FromWhere(int code, const QString &andForm, const QString &whereForm)
{
    const QString where = WhereOf(code);
    return QLatin1Char(' ') + FromOf(code) + QLatin1Char(' ') + where + QLatin1Char(' ')
        + (where.trimmed().isEmpty() ? whereForm : andForm);
}

QString ExistsSQL(const QString &select, int code, const QString &andForm, const QString &whereForm,
                  const QString &nameCondition)
{
    return select + FromWhere(code, andForm, whereForm) + QLatin1Char(' ') + nameCondition;
}

QString Lines(std::initializer_list<const char *> pieces)
{
    QString s;
    for (const char *p : pieces)
        s += QLatin1Char(' ') + QString::fromLatin1(p);
    return s;
}

int ObjectImage(const QString &objTyp)
{
    static const QHash<QString, int> images{
        {QStringLiteral("TABLE"), ImageTable},         {QStringLiteral("VIEW"), ImageView},
        {QStringLiteral("INDEX"), ImageIndex},         {QStringLiteral("FUNCTION"), ImageFunction},
        {QStringLiteral("TYPE"), ImageType},           {QStringLiteral("TRIGGER"), ImageTrigger},
        {QStringLiteral("SEQUENCE"), ImageSequence},   {QStringLiteral("CONSTRAINT"), ImageConstraint},
        {QStringLiteral("RULE"), ImageRule}};
    return images.value(objTyp, -1);
}

bool Exists(db::Query &q, int kind, const QString &owner, const QString &name)
{
    q.close();
    q.setSql(CodeAssistSQL(kind));
    q.param(0).setAsString(owner);
    if (kind != 2)
        q.param(1).setAsString(name);
    q.open();
    const bool found = !q.isEmpty();
    q.close();
    return found;
}

// ---- what code assist keeps of the catalog ---------------------------------------------------
// Per connection: the schema list, and for each schema and name whether a table or view of
// that name exists and its column list. Everything is dropped when the connection's catalog
// generation moves on (a statement of this session that may change the catalog, a rollback,
// the user's reload) and with the connection itself; see docs/performance.md.

using TObjectKey = QPair<QString, QString>; // schema, name: exactly as the statements get them

struct TAssistCatalogCache : db::Connection::CatalogCache {
    quint64 Generation = 0;
    std::optional<QSet<QString>> Schemas;
    QHash<TObjectKey, std::optional<bool>> Relations;
    QHash<TObjectKey, std::optional<TAssistCandidates>> Columns;
};

// The connection's cache, emptied when the catalog may have changed since it was filled;
// null without a connection.
std::shared_ptr<TAssistCatalogCache> CacheOf(db::Connection *conn)
{
    if (!conn)
        return nullptr;
    static const char key = 0;
    auto cache = std::static_pointer_cast<TAssistCatalogCache>(conn->catalogCache(&key));
    if (!cache) {
        cache = std::make_shared<TAssistCatalogCache>();
        conn->setCatalogCache(&key, cache);
    } else if (cache->Generation == conn->catalogGeneration()) {
        return cache;
    }
    *cache = TAssistCatalogCache();
    cache->Generation = conn->catalogGeneration();
    return cache;
}

// What `read` gives, read once per catalog generation: `slot` names where the cache keeps
// it. An answer is kept only when nothing that may change the catalog happened while it
// was read.
template <class T, class Slot, class Read>
T Remembered(db::Connection *conn, Slot slot, Read read)
{
    const std::shared_ptr<TAssistCatalogCache> cache = CacheOf(conn);
    if (cache)
        if (const std::optional<T> &held = slot(*cache))
            return *held;
    T value = read();
    if (cache && conn->catalogGeneration() == cache->Generation)
        slot(*cache) = value;
    return value;
}

// Whether the server would compare `name` with a schema name as it stands: the parameter
// becomes a name, which the server cuts at 63 bytes (an ASCII character is one byte in
// every server encoding, any other at most four), and the client encoding is UTF-8 (so no
// character is refused on the way).
bool ComparesAsItStands(const db::Connection *conn, const QString &name)
{
    if (!conn || conn->clientEncoding() != QLatin1String("UTF8") || name.contains(QChar(0)))
        return false;
    int bytes = 0;
    for (QChar c : name)
        bytes += c.unicode() < 0x80 ? 1 : 4;
    return bytes <= 63;
}

bool IsSchema(db::Query &query, const QString &name)
{
    db::Connection *conn = query.connection();
    if (!ComparesAsItStands(conn, name))
        return Exists(query, 2, name, QString());
    return Remembered<QSet<QString>>(
               conn, [](TAssistCatalogCache &c) -> std::optional<QSet<QString>> & { return c.Schemas; },
               [&] {
                   QSet<QString> names;
                   query.close();
                   query.setSql(CodeAssistSQL(14));
                   query.open();
                   for (query.first(); !query.eof(); query.next())
                       names.insert(query.field(0).asString());
                   query.close();
                   return names;
               })
        .contains(name);
}

// A table or view `name` in `owner`.
bool IsRelation(db::Query &query, const QString &owner, const QString &name)
{
    return Remembered<bool>(
        query.connection(),
        [&](TAssistCatalogCache &c) -> std::optional<bool> & { return c.Relations[{owner, name}]; },
        [&] { return Exists(query, 0, owner, name) || Exists(query, 1, owner, name); });
}

// The column candidates of a table or view (without "*"): name, data type with its length,
// the key image on primary-key columns; none when there is no such table or view.
TAssistCandidates Columns(db::Query &query, const QString &schema, const QString &table)
{
    return Remembered<TAssistCandidates>(
        query.connection(),
        [&](TAssistCatalogCache &c) -> std::optional<TAssistCandidates> & { return c.Columns[{schema, table}]; },
        [&] {
            TAssistCandidates columns;
            query.close();
            query.setSql(CodeAssistSQL(11));
            query.param(0).setAsString(schema);
            query.param(1).setAsString(table);
            query.open();
            if (query.isEmpty()) {
                query.close();
                return columns;
            }
            QSet<QString> keyColumns;
            {
                db::Query pk(query.connection());
                pk.setParamCreation(true);
                pk.setSql(CodeAssistSQL(12));
                pk.param(0).setAsString(schema);
                pk.param(1).setAsString(table);
                pk.open();
                for (pk.first(); !pk.eof(); pk.next())
                    keyColumns.insert(pk.field(0).asString());
                pk.close();
            }
            auto variant = [&](int i) {
                return query.field(i).isNull() ? QVariant() : QVariant(query.field(i).asString());
            };
            for (query.first(); !query.eof(); query.next()) {
                const QString column = query.field(0).asString();
                QString detail = query.field(1).asString();
                const QString len = ColumnLengthText(detail, variant(2), variant(3), variant(4));
                if (!len.isEmpty())
                    detail += QLatin1Char('(') + len + QLatin1Char(')');
                // Key columns by their whole name: "A" is no key because "a" is.
                columns.append(column, detail, keyColumns.contains(column) ? ImagePrimaryKey : -1);
            }
            query.close();
            return columns;
        });
}

} // namespace

QString CodeAssistSQL(int kind)
{
    const QString tblAnd = QStringLiteral("AND    TblNsp.nspname    =   :OWNER");
    const QString tblWhere = QStringLiteral("WHERE  TblNsp.nspname    =   :OWNER");
    const QString nAnd = QStringLiteral("AND    N.nspname   =   :OWNER");
    const QString nWhere = QStringLiteral("WHERE  N.nspname   =   :OWNER");
    switch (kind) {
    case 0:
        return ExistsSQL(QStringLiteral(" SELECT TblInf.relname"), ImageTable, tblAnd, tblWhere,
                         QStringLiteral(" AND    TblInf.relname    =   :TBLNM"));
    case 1:
        return ExistsSQL(QStringLiteral(" SELECT TblInf.relname"), ImageView, tblAnd, tblWhere,
                         QStringLiteral(" AND    TblInf.relname    =   :VIWNM"));
    case 2:
        return CodeAssistSQL(14) + Lines({"AND    nspname           =   :SCHNM"});
    case 14:
        return Lines({"SELECT nspname", "FROM   pg_namespace", "WHERE "})
               + ShownSchemasCondition(QStringLiteral("nspname"));
    case 3:
        return ExistsSQL(QStringLiteral(" SELECT C.relname"), ImageIndex, nAnd, nWhere,
                         QStringLiteral(" AND    C.relname   =   :IDXNM"));
    case 4:
        return ExistsSQL(QStringLiteral(" SELECT DISTINCT        Prc.proname"), ImageFunction,
                         QStringLiteral("AND    Nms.nspname   =   :OWNER"),
                         QStringLiteral("WHERE  Nms.nspname   =   :OWNER"),
                         QStringLiteral(" AND    Prc.proname   =   :FNCNM"));
    case 5:
        return ExistsSQL(QStringLiteral(" SELECT T.typname"), ImageType, nAnd, nWhere,
                         QStringLiteral(" AND    T.typname   =   :TYPNM"));
    case 6:
        return ExistsSQL(QStringLiteral(" SELECT DISTINCT        TrgInf.tgname"), ImageTrigger,
                         QStringLiteral("AND    Nms.nspname   =   :OWNER"),
                         QStringLiteral("WHERE  Nms.nspname   =   :OWNER"),
                         QStringLiteral(" AND    TrgInf.tgname   =   :TRGNM"));
    case 7:
        return ExistsSQL(QStringLiteral(" SELECT C.relname"), ImageSequence, nAnd, nWhere,
                         QStringLiteral(" AND    C.relname   =   :SEQNM"));
    case 8:
        return ExistsSQL(QStringLiteral(" SELECT ConInf.conname"), ImageConstraint,
                         QStringLiteral("AND    ConNsp.nspname    =   :OWNER"),
                         QStringLiteral("WHERE  ConNsp.nspname    =   :OWNER"),
                         QStringLiteral(" AND    ConInf.conname    =   :CONNM"));
    case 9:
        return ExistsSQL(QStringLiteral(" SELECT DISTINCT        r.rulename"), ImageRule,
                         QStringLiteral("AND    ns.nspname    =   :OWNER"),
                         QStringLiteral("WHERE  ns.nspname    =   :OWNER"),
                         QStringLiteral(" AND    r.rulename    =   :RULENM"));
    case 10:
        return ObjectsSQL(-1, 0, 0);
    case 13:
        return ObjectsSQL(0, 0, 0);
    case 11:
        return QStringLiteral(" SELECT Col.column_name,       Typ.typname,       Col.character_maximum_length,"
                              "       Col.numeric_precision,       Col.numeric_scale,       Col.column_default,"
                              "       Dsc.description")
            + Lines({"FROM   information_schema.columns  AS Col", "LEFT JOIN pg_namespace   AS Nms",
                     " ON  Col.table_schema    =   Nms.nspname", "LEFT JOIN pg_class       AS Cls",
                     " ON  Col.table_name      =   Cls.relname", " AND Nms.oid             =   Cls.relnamespace",
                     "LEFT JOIN pg_description AS Dsc", " ON  Cls.oid             =   Dsc.objoid",
                     " AND Col.ordinal_position  =   Dsc.objsubid", "LEFT JOIN pg_attribute   AS Att",
                     " ON  Cls.oid             =   Att.attrelid", " AND Col.column_name     =   Att.attname",
                     "LEFT JOIN pg_type        AS Typ", " ON  Att.atttypid        =   Typ.oid"})
            // The columns of every relation that the table and view listings show.
            + QStringLiteral(" WHERE  Cls.relkind  IN  (") + TableRelkindsSQL() + QStringLiteral(", ")
            + ViewRelkindsSQL() + QLatin1Char(')')
            + Lines({"AND    Col.table_schema  =   :OWNER", "AND    Col.table_name    =   :TBLNM",
                     "AND    Att.attnum        >   0", "AND    Att.attisdropped  =   False", "ORDER",
                     "BY     Att.attnum"});
    case 12:
        return Lines({"SELECT Att.attname", "FROM   pg_constraint     AS Con", "LEFT JOIN pg_namespace   AS Nms",
                      " ON  Con.connamespace    =   Nms.oid", "LEFT JOIN pg_class       AS Cls",
                      " ON  Con.conindid        =   Cls.oid", "LEFT JOIN pg_attribute   AS Att",
                      " ON  Cls.oid             =   Att.attrelid", "LEFT JOIN pg_class       AS Cls2",
                      " ON  Con.conrelid        =   Cls2.oid", "WHERE  Con.contype\t\t\t  =\t'p'",
                      "AND    Att.attnum        > 0", "AND    Nms.nspname       =   :OWNER",
                      "AND    Cls2.relname      =   :TBLNM", "ORDER", "BY     Cls2.relname"})
            + QStringLiteral(",       Att.attnum");
    default:
        return QString();
    }
}

namespace {

// The schema of the relation the query's session reads for `name` written without one: the
// first of its search path that holds it (a temporary table, pg_catalog, a schema a SET
// search_path put first), not the login schema's.
QString SessionSchemaOf(db::Query &query, const QString &name)
{
    return SchemaOfUnqualifiedName(query.connection(), 45, name, false);
}

// The schema and name of a table or view as a statement writes it (one, two or three parts),
// a one-part name where the session finds it; false when the text is no such name.
bool RelationOf(db::Query &query, const QString &written, const TNameLength &length, QString *schema, QString *table)
{
    const TSqlName object = ReadAssistName(written, length);
    if (!object.Ok() || object.Parts.size() > 3)
        return false;
    *table = object.Name();
    *schema = object.Parts.size() == 1 ? SessionSchemaOf(query, *table) : object.Qualifier();
    return true;
}

// The columns a FROM item or CTE gives, in order: a table's or view's from the catalog (the
// key image on its key columns), a derived table's by their output names (a star by the
// columns of what it stands for; a plain column reference with the data type of the column it
// takes); the first ones renamed by the column list of its alias or CTE. None for an item
// whose columns the text does not tell.
TAssistCandidates SourceColumns(db::Query &query, const TAssistSource &source, const TNameLength &length, int depth)
{
    TAssistCandidates out;
    if (depth > 32)
        return out;
    switch (source.Kind) {
    case TAssistSource::TKind::Relation: {
        QString schema, table;
        if (RelationOf(query, source.Relation, length, &schema, &table))
            out = Columns(query, schema, table);
        break;
    }
    case TAssistSource::TKind::Derived:
        for (const TAssistSource::TColumn &c : source.Columns) {
            if (c.Name.isEmpty()) {
                for (const TAssistSource &from : c.From) {
                    const TAssistCandidates more = SourceColumns(query, from, length, depth + 1);
                    for (int i = 0; i < more.size(); ++i)
                        out.append(more.Captions.at(i), more.Details.at(i), -1);
                }
                continue;
            }
            QString detail;
            for (const TAssistSource &from : c.From) {
                const TAssistCandidates taken = SourceColumns(query, from, length, depth + 1);
                const int at = int(taken.Captions.indexOf(c.Ref));
                if (at >= 0) {
                    detail = taken.Details.at(at);
                    break;
                }
            }
            out.append(c.Name, detail, -1);
        }
        break;
    case TAssistSource::TKind::None:
    case TAssistSource::TKind::Unknown:
        break;
    }
    for (int i = 0; i < std::min<int>(int(source.Renames.size()), out.size()); ++i)
        out.Captions[i] = source.Renames.at(i);
    return out;
}

// Every character of the basic plane grouped by its case folding, built once: the characters
// the popup's filter takes as `c` (one alone when it has no other case).
QString CaseClass(QChar c)
{
    static const QHash<char16_t, QString> classes = [] {
        QHash<char16_t, QString> h;
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            const QChar ch{char16_t(u)};
            const QChar folded(ch.toCaseFolded());
            if (folded != ch || QChar(ch).toUpper() != ch || QChar(ch).toLower() != ch)
                h[folded.unicode()] += ch;
        }
        return h;
    }();
    if (c.isSurrogate())
        return QString(c);
    const QString same = classes.value(c.toCaseFolded().unicode());
    return same.size() <= 1 ? QString(c) : same;
}

// The object kinds of the list, in its order: the relation or catalog read, the condition
// that makes a row one of the kind, and the column holding the name's schema. Only what
// decides which names are listed is read.
struct TObjectKind {
    const char *Typ;
    const char *Name;      // the name column
    QString From;          // relations and joins
    QString Where;         // the kind's own condition
    const char *Namespace; // the column of the schema's oid
    bool Distinct;         // names that may repeat (overloaded functions, triggers and rules of several tables)
};

const std::vector<TObjectKind> &ObjectKinds()
{
    static const std::vector<TObjectKind> kinds{
        {"TABLE", "TblInf.relname", QStringLiteral("pg_class AS TblInf"),
         QStringLiteral("TblInf.relkind IN (") + TableRelkindsSQL() + QLatin1Char(')'), "TblInf.relnamespace", false},
        {"VIEW", "TblInf.relname", QStringLiteral("pg_class AS TblInf"),
         QStringLiteral("TblInf.relkind IN (") + ViewRelkindsSQL() + QLatin1Char(')'), "TblInf.relnamespace", false},
        {"INDEX", "C.relname", QStringLiteral("pg_class AS C"), QStringLiteral("C.relkind = 'i'"), "C.relnamespace", false},
        {"FUNCTION", "Prc.proname", QStringLiteral("pg_proc AS Prc"), QString(), "Prc.pronamespace", true},
        {"TYPE", "T.typname", QStringLiteral("pg_type AS T LEFT JOIN pg_class AS C ON T.typrelid = C.oid"),
         QStringLiteral("(C.relkind = 'c' OR T.typtype = 'e' OR T.typtype = 'r' OR T.typtype = 'p' OR (T.typtype = 'b'"
                        " AND T.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))"),
         "T.typnamespace", false},
        // the triggers of the schema's tables and views, as the trigger listing shows them
        {"TRIGGER", "TrgInf.tgname", QStringLiteral("pg_trigger AS TrgInf JOIN pg_class AS TblInf ON TrgInf.tgrelid = TblInf.oid"),
         QStringLiteral("NOT TrgInf.tgisinternal AND TblInf.relkind IN ('r', 'p', 'v')"), "TblInf.relnamespace", true},
        {"SEQUENCE", "C.relname", QStringLiteral("pg_class AS C"), QStringLiteral("C.relkind = 'S'"), "C.relnamespace", false},
        {"CONSTRAINT", "ConInf.conname", QStringLiteral("pg_constraint AS ConInf"), QStringLiteral("ConInf.contype <> 't'"),
         "ConInf.connamespace", false},
        // the rules as the rule listing shows them: a view's query rule is the view
        {"RULE", "r.rulename", QStringLiteral("pg_rewrite AS r JOIN pg_class AS c ON c.oid = r.ev_class"),
         QStringLiteral("r.rulename <> '_RETURN'"), "c.relnamespace", true},
    };
    return kinds;
}

} // namespace

QString ObjectsSQL(int Variants, int Offset, int Limit, bool Pattern)
{
    // Each kind is read on its own, narrowed by its name index (the prefix's case variants as
    // LIKE ranges, which the catalog's "C" collation turns into index ranges) before the exact
    // case rule (the regular expression, left out when the variants spell the whole prefix and
    // so already are that rule) is applied, in the order of its name and cut at the rows the
    // list can still show: the bound less the rows of the kinds before it, counted once in a
    // running total (Cn). A kind whose cut is 0 is not read at all, so a schema of many tables
    // never reads its indexes, types or constraints for the first page. The statement stays
    // small for the server: each kind adds one count and one look at the total before it,
    // where comparing every kind's count again for each later kind made the planner and the
    // executor set up a number of subplans that grew with the square of the kinds.
    const std::vector<TObjectKind> &kinds = ObjectKinds();
    const int bound = Limit > 0 ? Offset + Limit : 0;
    QStringList ctes, unions;
    for (size_t k = 0; k < kinds.size(); ++k) {
        const TObjectKind &kind = kinds[k];
        const QString name = QString::fromLatin1(kind.Name);
        QStringList where;
        if (!kind.Where.isEmpty())
            where << kind.Where;
        where << QStringLiteral("%1 = (SELECT oid FROM pg_namespace WHERE nspname = :OWNER)").arg(QLatin1String(kind.Namespace));
        if (Variants >= 0) {
            QStringList likes;
            for (int v = 0; v < Variants; ++v)
                likes << QStringLiteral("%1 LIKE :LIKE%2").arg(name).arg(v);
            if (!likes.isEmpty())
                where << QLatin1Char('(') + likes.join(QStringLiteral(" OR ")) + QLatin1Char(')');
            if (Pattern)
                where << QStringLiteral("%1 ~ :PATTERN").arg(name);
        }
        QString cte = QStringLiteral("O%1 AS (SELECT %2%3 AS ObjNm FROM %4 WHERE %5")
                          .arg(k + 1)
                          .arg(kind.Distinct ? QStringLiteral("DISTINCT ") : QString(), name, kind.From,
                               where.join(QStringLiteral(" AND ")));
        if (bound > 0) {
            // (never negative: the total before a kind is at most the bound)
            cte += k == 0 ? QStringLiteral(" ORDER BY 1 LIMIT %1").arg(bound)
                          : QStringLiteral(" ORDER BY 1 LIMIT (SELECT %1 - n FROM C%2)").arg(bound).arg(k);
        }
        ctes << cte + QLatin1Char(')');
        // The rows of this kind and of those before it (no MATERIALIZED, which servers before 12
        // do not know: the server reads a list used twice once and keeps it).
        if (bound > 0 && k + 1 < kinds.size())
            ctes << (k == 0 ? QStringLiteral("C1 AS (SELECT (SELECT count(*) FROM O1) AS n)")
                            : QStringLiteral("C%1 AS (SELECT n + (SELECT count(*) FROM O%1) AS n FROM C%2)").arg(k + 1).arg(k));
        unions << QStringLiteral("SELECT ObjNm, '%1' AS ObjTyp, %2 AS ObjNo FROM O%2").arg(QLatin1String(kind.Typ)).arg(k + 1);
    }
    QString sql = QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) + QStringLiteral(" SELECT ObjNm, ObjTyp, ObjNo FROM (")
                  + unions.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") AS Obj ORDER BY ObjNo, ObjNm");
    if (Limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(Limit);
    if (Offset > 0)
        sql += QStringLiteral(" OFFSET %1").arg(Offset);
    return sql;
}

TObjectsStatement ObjectsStatement(const QString &Schema, const QString &Prefix, int Offset, int Limit)
{
    TObjectsStatement st;
    const QStringList variants = PrefixVariants(Prefix, kAssistPrefixVariants);
    // Variants as long as the prefix spell every character of it in each of its cases: the
    // LIKE ranges then keep exactly what the regular expression would, which is left out.
    const bool pattern = variants.isEmpty() || variants.first().size() < Prefix.size();
    st.Sql = ObjectsSQL(Prefix.isEmpty() ? -1 : int(variants.size()), Offset, Limit, pattern);
    st.Params.append({QStringLiteral("OWNER"), Schema});
    if (!Prefix.isEmpty()) {
        if (pattern)
            st.Params.append({QStringLiteral("PATTERN"), PrefixPattern(Prefix)});
        for (int v = 0; v < variants.size(); ++v)
            st.Params.append({QStringLiteral("LIKE%1").arg(v), LikeEscaped(variants.at(v)) + QLatin1Char('%')});
    }
    return st;
}

QStringList PrefixVariants(const QString &Prefix, int Most)
{
    QStringList out{QString()};
    for (qsizetype i = 0; i < Prefix.size();) {
        // a surrogate pair stays whole
        const qsizetype n = Prefix.at(i).isHighSurrogate() && i + 1 < Prefix.size() ? 2 : 1;
        const QString same = n == 2 ? Prefix.mid(i, 2) : CaseClass(Prefix.at(i));
        const int width = n == 2 ? 1 : int(same.size());
        if (out.size() * width > Most)
            break;
        QStringList next;
        for (const QString &o : out)
            for (int m = 0; m < width; ++m)
                next << o + (n == 2 ? same : QString(same.at(m)));
        out = next;
        i += n;
    }
    return out.size() == 1 && out.first().isEmpty() ? QStringList() : out;
}

QString PrefixPattern(const QString &Prefix)
{
    if (Prefix.isEmpty())
        return QString();
    auto literal = [](QChar c) {
        // Outside the letters and digits of ASCII every character is written escaped or as
        // itself: in the advanced syntax a backslash before a non-alphanumeric is that character.
        if (c.unicode() < 128 && !c.isLetterOrNumber())
            return QStringLiteral("\\") + c;
        return QString(c);
    };
    QString pattern = QStringLiteral("^");
    for (QChar c : Prefix) {
        const QString same = CaseClass(c);
        if (same.size() <= 1) {
            pattern += literal(c);
            continue;
        }
        pattern += QLatin1Char('[');
        for (QChar m : same)
            pattern += literal(m);
        pattern += QLatin1Char(']');
    }
    return pattern;
}

TSqlName ReadAssistName(const QString &name, const TNameLength &Length)
{
    QString s = name;
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return ReadSqlName(s, Length);
}

// With a prefix the server keeps only the names the popup's filter would show, so a schema
// of many objects sends a few rows instead of all. The pattern may hold any character of
// the prefix's case class; where the client encoding is not UTF-8 those may not travel, and
// every object is read. Rows that tie in the order are equal in every column, so parts read
// with an offset join up to the whole list.
TAssistCandidates ReadObjects(db::Query &query, const QString &schema, const QString &filter, int offset,
                              int limit)
{
    query.close();
    query.setParamCreation(true);
    const QString prefix = TrimControl(filter);
    const bool narrow = !prefix.isEmpty() && query.connection()
                        && query.connection()->clientEncoding() == QLatin1String("UTF8");
    const TObjectsStatement statement = ObjectsStatement(schema, narrow ? prefix : QString(), offset, limit);
    // The text is the same for every popup of the same shape (the number of the prefix's case
    // variants, the offset, the bound): its reading (tokens, parameters) is kept and handed to
    // the query, instead of reading some kilobytes of SQL again at every popup.
    static thread_local QString keptSql;
    static thread_local db::AnalyzedSql keptReading;
    const db::SqlLexOptions options = query.connection() ? query.connection()->sqlLexOptions() : db::SqlLexOptions();
    if (statement.Sql != keptSql || keptReading.options.standardStrings != options.standardStrings) {
        keptReading = db::analyzeSql(statement.Sql, options, true);
        keptSql = statement.Sql;
    }
    query.setSql(statement.Sql, keptReading);
    for (const auto &[name, value] : statement.Params)
        query.paramByName(name).setAsString(value);
    // Every row of a bounded list in the first block, one more than the bound so that the
    // block comes back short: the cursor is closed at once and no further block is asked for
    // (a round trip to the server less while the popup waits).
    {
        const auto restore = qScopeGuard([&query, fetchRows = query.fetchRows()] { query.setFetchRows(fetchRows); });
        if (limit > 0)
            query.setFetchRows(limit + 1);
        query.open();
    }
    TAssistCandidates objects;
    // At most the bound's rows (and a few more than the popup asked for): room for them at once.
    const qsizetype room = qsizetype(std::min(std::max(limit, 0), kAssistObjectRows + 1));
    objects.Captions.reserve(room);
    objects.Details.reserve(room);
    objects.Images.reserve(room);
    for (query.first(); !query.eof(); query.next()) {
        const QString typ = query.field(1).asString();
        objects.append(query.field(0).asString(), typ, ObjectImage(typ));
    }
    query.close();
    return objects;
}

TAssistResult GatherCodeAssist(db::Query &query, const TAssistRequest &request)
{
    TAssistResult r;
    // The token's parts as the server reads them: a quoted part whole, a bare one with A-Z
    // folded, a dot inside quotes no separator, a long one cut as the database's encoding
    // cuts it. No token (F6 after a blank) is the part being typed, empty.
    const TNameLength length = TNameLength::Of(query.connection());
    const TAssistChain chain = request.Token.isEmpty() ? TAssistChain{true, {}, true, QString()}
                                                       : SplitAssistToken(request.Token, length);
    if (!chain.Ok)
        return r;
    r.HasPrefix = chain.HasPrefix;
    QStringList parts = chain.Parts;
    if (chain.HasPrefix)
        parts << chain.Prefix;
    if (parts.isEmpty() || parts.size() > 3)
        return r; // a fourth part
    const int N = parts.size();
    query.close();
    query.setParamCreation(true);

    // What each part names, in the order the server resolves a qualifier: the first of two
    // parts (x.) names a FROM item of the caret's query level or of the levels around it, or a
    // CTE in scope there (ResolveQualifier), else the table or view the session finds by that
    // name on its search path, else a schema; the first of three (x.y.) a schema, whose table
    // the second names.
    QVector<int> codes(N, -1);
    TAssistSource source;
    QString tableSchema; // where the session finds a table named by the first part alone
    for (int i = 0; i < N; ++i) {
        if (i == N - 1 && r.HasPrefix) {
            codes[i] = pcPrefix;
            break;
        }
        if (i == 0 && N - (r.HasPrefix ? 1 : 0) == 1) {
            source = ResolveQualifier(request.EditorText, request.Caret, parts.at(0), length);
            if (source.Kind != TAssistSource::TKind::None) {
                codes[i] = pcAlias;
                continue;
            }
        }
        if (i == 0 && N - (r.HasPrefix ? 1 : 0) == 1) {
            tableSchema = SessionSchemaOf(query, parts.at(0));
            if (IsRelation(query, tableSchema, parts.at(0))) {
                codes[i] = pcTable;
                continue;
            }
        }
        if (i == 0 && IsSchema(query, parts.at(0))) {
            codes[i] = pcSchema;
            continue;
        }
        if (i == 1 && IsRelation(query, parts.at(0), parts.at(1))) {
            codes[i] = pcTable;
            continue;
        }
        // Not a table, alias or schema: whatever else it names (an index, a function, …) has
        // no list after its dot, so it is not looked up further.
        return r;
    }

    // The list that follows from the codes.
    bool keywords = false;
    QString aliasSchema, aliasTable;
    if (codes.value(0) == pcAlias && source.Kind == TAssistSource::TKind::Relation) {
        // The table as the statement writes it, read as the server reads it.
        if (!RelationOf(query, source.Relation, length, &aliasSchema, &aliasTable))
            return r;
    }
    auto is = [&](std::initializer_list<int> want) {
        return QVector<int>(want) == codes;
    };
    if (is({pcSchema})) {
        r.Kind = TAssistListKind::Objects;
        r.ListSchema = parts[0];
    } else if (is({pcPrefix})) {
        r.Kind = TAssistListKind::Objects;
        r.ListSchema = request.Schema;
        r.Filter = parts[0];
        keywords = true;
    } else if (is({pcTable})) {
        r.Kind = TAssistListKind::Columns;
        r.ListSchema = tableSchema;
        r.ListTable = parts[0];
    } else if (is({pcAlias})) {
        r.Kind = TAssistListKind::Columns;
        r.ListSchema = aliasSchema;
        r.ListTable = aliasTable;
    } else if (is({pcSchema, pcPrefix})) {
        r.Kind = TAssistListKind::Objects;
        r.ListSchema = parts[0];
        r.Filter = parts[1];
    } else if (is({pcSchema, pcTable})) {
        r.Kind = TAssistListKind::Columns;
        r.ListSchema = parts[0];
        r.ListTable = parts[1];
    } else if (is({pcTable, pcPrefix})) {
        r.Kind = TAssistListKind::Columns;
        r.ListSchema = tableSchema;
        r.ListTable = parts[0];
        r.Filter = parts[1];
    } else if (is({pcAlias, pcPrefix})) {
        r.Kind = TAssistListKind::Columns;
        r.ListSchema = aliasSchema;
        r.ListTable = aliasTable;
        r.Filter = parts[1];
    } else if (is({pcSchema, pcTable, pcPrefix})) {
        r.Kind = TAssistListKind::Columns;
        r.ListSchema = parts[0];
        r.ListTable = parts[1];
        r.Filter = parts[2];
    } else {
        return r;
    }
    r.Filter = r.Filter.toUpper();

    if (r.Kind == TAssistListKind::Objects) {
        r.Caption0 = QStringLiteral("オブジェクト名");
        r.Caption1 = QStringLiteral("タイプ");
        if (keywords && request.FunctionOid != 0) {
            query.close();
            FncArgArray args;
            if (GetFunctionArgs(request.FunctionOid, query, args)) {
                for (const TFuncArgument &a : args) {
                    const int image = a.strMode == QLatin1String("i") ? ImageArgIn
                        : a.strMode == QLatin1String("o")             ? ImageArgOut
                        : a.strMode == QLatin1String("b")             ? ImageArgInOut
                                                                      : -1;
                    r.Candidates.append(a.strArgName, a.strTypeNaCon, image);
                }
            }
        }
        // The first kAssistObjectRows objects in the list's order, and whether there are more.
        const TAssistCandidates objects = ReadObjects(query, r.ListSchema, r.Filter, 0, kAssistObjectRows + 1);
        const int held = std::min<int>(objects.size(), kAssistObjectRows);
        r.ObjectsBegin = r.Candidates.size();
        for (int i = 0; i < held; ++i)
            r.Candidates.append(objects.Captions.at(i), objects.Details.at(i), objects.Images.at(i));
        r.ObjectsCut = objects.size() > kAssistObjectRows;
        r.ObjectsEnd = r.Candidates.size();
        if (keywords)
            for (const QString &w : request.Keywords)
                r.Candidates.append(w, QStringLiteral("KEYWORD"), KeywordImage);
        if (r.Candidates.size() == 0)
            r.Kind = TAssistListKind::None;
        return r;
    }

    // Column list.
    const bool derived = codes.value(0) == pcAlias
                         && (source.Kind != TAssistSource::TKind::Relation || !source.Renames.isEmpty());
    if (derived && source.Kind != TAssistSource::TKind::Relation)
        r.ListSchema = r.ListTable = QString();
    const TAssistCandidates columns = derived ? SourceColumns(query, source, length, 0)
                                              : Columns(query, r.ListSchema, r.ListTable);
    if (columns.size() == 0) {
        r.Kind = TAssistListKind::None;
        return r;
    }
    r.Caption0 = QStringLiteral("列名");
    r.Caption1 = QStringLiteral("データ型");
    r.Candidates.append(QStringLiteral("*"), QString(), -1);
    for (int i = 0; i < columns.size(); ++i)
        r.Candidates.append(columns.Captions.at(i), columns.Details.at(i), columns.Images.at(i));
    return r;
}

} // namespace kdassist

// File rules of the script output (see scriptout.h).
#include "browser/scriptout.h"

#include "browser/savedsource.h"
#include "core/kddialogsupport.h"
#include "core/kdsqlplace.h"
#include "core/kdsqltoken.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <vector>

QString NormalizeScriptFolder(const QString &Path)
{
    QString p = Path.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty())
        return p;
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}

QString ScriptFileName(const QString &Name, const QString &ScriptName)
{
    return ScriptName.isEmpty() ? ObjectFilePart(Name) + QStringLiteral(".SQL") : SafePathPart(ScriptName);
}

QString ScriptRecordEntry(int Type, const QString &Schema, const QString &Name, const QString &Table,
                          const QString &Arguments, bool WithIndexes)
{
    QString kind;
    switch (Type) {
    case 45: kind = QStringLiteral("テーブル"); break;
    case 46: kind = QStringLiteral("インデックス"); break;
    case 47: kind = QStringLiteral("ビュー"); break;
    case 51:
    case 52: kind = QStringLiteral("ルーチン"); break;
    case 55: kind = QStringLiteral("型"); break;
    case 57: kind = QStringLiteral("トリガー"); break;
    case 58: kind = QStringLiteral("シーケンス"); break;
    case 66: kind = QStringLiteral("制約"); break;
    case 127: kind = QStringLiteral("ルール"); break;
    default: kind = QString::number(Type); break;
    }
    const QString name = QuoteIdentifier(Name, false), schema = QuoteIdentifier(Schema, false);
    const QString table = Table.isEmpty() ? QString() : QuoteIdentifier(Table, false);
    const QString withIndexes = WithIndexes ? QStringLiteral(" (インデックスを含む)") : QString();
    // Made in one piece: a script output writes an entry for every object and every part of a
    // table its script writes.
    QString entry;
    entry.reserve(kind.size() + name.size() + schema.size() + table.size() + Arguments.size() + withIndexes.size() + 8);
    entry += kind;
    entry += u' ';
    if (!Table.isEmpty()) {
        entry += name;
        entry += QLatin1String(" ON ");
        entry += schema;
        entry += u'.';
        entry += table;
    } else {
        entry += schema;
        entry += u'.';
        entry += name;
    }
    if (Type == 51 || Type == 52) {
        entry += u'(';
        entry += Arguments;
        entry += u')';
    }
    entry += withIndexes;
    return SqlCommentText(entry);
}

QString RecordedObjectsExistSQL()
{
    return QStringLiteral(
        "SELECT COALESCE(bool_or(CASE e.k "
        "WHEN 'r' THEN to_regclass(e.a) IS NOT NULL "
        "WHEN 'f' THEN to_regprocedure(e.a) IS NOT NULL "
        "WHEN 't' THEN to_regtype(e.a) IS NOT NULL "
        "WHEN 'g' THEN EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = to_regclass(e.b) AND tgname = e.a) "
        "WHEN 'u' THEN EXISTS (SELECT 1 FROM pg_rewrite WHERE ev_class = to_regclass(e.b) AND rulename = e.a) "
        "WHEN 'c' THEN EXISTS (SELECT 1 FROM pg_constraint WHERE conrelid = to_regclass(e.b) AND conname = e.a) "
        "ELSE true END), true) "
        "FROM unnest(CAST(:KINDS AS text[]), CAST(:NAMES AS text[]), CAST(:TABLES AS text[])) AS e(k, a, b)");
}

QStringList RecordedObjectsParams(const QStringList &Entries)
{
    static const QHash<QString, QChar> kinds = {
        {QStringLiteral("テーブル"), u'r'}, {QStringLiteral("インデックス"), u'r'}, {QStringLiteral("ビュー"), u'r'},
        {QStringLiteral("シーケンス"), u'r'}, {QStringLiteral("ルーチン"), u'f'}, {QStringLiteral("型"), u't'},
        {QStringLiteral("トリガー"), u'g'}, {QStringLiteral("ルール"), u'u'}, {QStringLiteral("制約"), u'c'}};
    QStringList k, a, b;
    for (QString e : Entries) {
        const qsizetype blank = e.indexOf(u' ');
        QChar kind = blank > 0 ? kinds.value(e.left(blank)) : QChar();
        QString name = e.mid(blank + 1), table;
        if (name.endsWith(QStringLiteral(" (インデックスを含む)")))
            name.chop(QStringLiteral(" (インデックスを含む)").size());
        // A name the record escaped is not the name as SQL writes it.
        if (name.contains(QStringLiteral("\\x")))
            kind = QChar();
        if (kind == u'g' || kind == u'u' || kind == u'c') {
            // "name ON schema.table": the name alone, as the catalog holds it.
            const std::vector<kdsqltoken::TToken> t = kdsqltoken::Tokenize(name);
            const auto text = [&](size_t i) { return QStringView(name).mid(t[i].FStart, t[i].FLength); };
            if (t.size() >= 3 && text(1).compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0
                && (t[0].FKind == kdsqltoken::TTokenKind::Word || t[0].FKind == kdsqltoken::TTokenKind::QuotedName)) {
                table = name.mid(t[2].FStart);
                const QString n = text(0).toString();
                name = t[0].FKind == kdsqltoken::TTokenKind::QuotedName && n.startsWith(u'"')
                           ? n.mid(1, n.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                           : n;
            } else {
                kind = QChar(); // a domain's constraint, or a name not read
            }
        }
        k << (kind.isNull() ? QStringLiteral("?") : QString(kind));
        a << name;
        b << table;
    }
    return {TextArrayLiteral(k), TextArrayLiteral(a), TextArrayLiteral(b)};
}

QString ScriptFilePath(const TScriptPlan &Plan, const QString &Schema, const QString &TypeName,
                       const QString &FileName)
{
    if (Plan.OneScript)
        return Plan.Path;
    const QString file = SafePathPart(FileName);
    if (!Plan.Dir)
        return Plan.Path + file;
    const QString s = ObjectPathPart(Schema), t = ObjectPathPart(TypeName);
    return Plan.TypesFirst ? Plan.Path + t + u'/' + s + u'/' + file : Plan.Path + s + u'/' + t + u'/' + file;
}

QString GrantFilePath(const TScriptPlan &Plan, const QString &Schema, const QString &TypeName,
                      const QString &FileName)
{
    if (!Plan.Grant || Plan.OneScript || Plan.GrantMode == 0)
        return QString();
    const QString s = ObjectPathPart(Schema), t = ObjectPathPart(TypeName);
    if (Plan.GrantMode == 1)
        return Plan.TypesFirst ? Plan.Path + QStringLiteral("GRANT/") + s + u'/' + SafePathPart(FileName)
                               : Plan.Path + s + QStringLiteral("/GRANT/") + SafePathPart(FileName);
    if (!Plan.Dir)
        return Plan.Path + QStringLiteral("_GRANT.SQL");
    return Plan.Path + (Plan.TypesFirst ? t : s) + QStringLiteral("/_GRANT.SQL");
}

QString BackingConstraintSQL()
{
    return QStringLiteral(" SELECT EXISTS (SELECT 1 FROM pg_constraint Con WHERE Con.conindid = Idx.indexrelid"
                          " AND Con.conrelid = Idx.indrelid AND Con.contype IN ('p', 'u', 'x')), Tns.nspname, Tbl.relname"
                          " FROM pg_class Ic JOIN pg_namespace Nms ON Nms.oid = Ic.relnamespace"
                          " JOIN pg_index Idx ON Idx.indexrelid = Ic.oid JOIN pg_class Tbl ON Tbl.oid = Idx.indrelid"
                          " JOIN pg_namespace Tns ON Tns.oid = Tbl.relnamespace"
                          " WHERE Nms.nspname = :OWNER AND Ic.relname = :NAME");
}

QString TypeMadeRoutinesSQL()
{
    return QStringLiteral("SELECT r.oid FROM unnest(CAST(:OIDS AS oid[])) AS r(oid) WHERE ")
           + TypeMadeRoutineCondition(QStringLiteral("r.oid"));
}

QString NameTableTestSQL(const QString &Table)
{
    return QStringLiteral(" SELECT owner, object_name, object_type, script_name FROM   ") + NameTableReference(Table)
           + QStringLiteral(" LIMIT 0");
}

// ---------------------------------------------------------------------------------------------
// The order of a script output into one file

void TScriptOrderKeys::Add(int Code, const QString &Schema, const QString &Table, const QString &Name, const QString &Oid)
{
    Codes << QString::number(Code);
    Schemas << Schema;
    Tables << Table;
    Names << Name;
    bool ok = false;
    Oids << QString::number(Oid.toUInt(&ok));
}

QStringList TScriptOrderKeys::Params() const
{
    const QString codes = QLatin1Char('{') + Codes.join(QLatin1Char(',')) + QLatin1Char('}');
    const QString oids = QLatin1Char('{') + Oids.join(QLatin1Char(',')) + QLatin1Char('}');
    return {codes, TextArrayLiteral(Schemas), TextArrayLiteral(Tables), TextArrayLiteral(Names), oids};
}

QString ScriptObjectsSQL()
{
    // sel: the objects with their positions. obj: each as the catalog row it is (a relation by
    // its schema and name, a routine by its OID, a trigger, constraint or rule by its table),
    // with a relation's row type and, for an index or a constraint, the table that holds it.
    return QStringLiteral(
        "sel AS MATERIALIZED ("
        " SELECT (k.p - 1)::int AS p, k.c, k.s, k.t, k.n, k.o"
        " FROM unnest(CAST(:CODES AS int[]), CAST(:SCHEMAS AS name[]), CAST(:TABLES AS name[]), CAST(:NAMES AS name[]),"
        " CAST(:OIDS AS oid[])) WITH ORDINALITY AS k(c, s, t, n, o, p)"
        " ), obj AS MATERIALIZED ("
        " SELECT s.p, 'pg_class'::regclass::oid AS classid, c.oid AS objid, c.reltype AS rowtype,"
        " CASE WHEN c.relkind IN ('i', 'I') THEN (SELECT i.indrelid FROM pg_index i WHERE i.indexrelid = c.oid) END AS holder"
        " FROM sel s JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.n"
        " WHERE s.c IN (45, 46, 47, 58)"
        " UNION ALL SELECT s.p, 'pg_proc'::regclass, p.oid, 0, NULL FROM sel s JOIN pg_proc p ON p.oid = s.o WHERE s.c IN (51, 52)"
        " UNION ALL SELECT s.p, 'pg_type'::regclass, y.oid, y.oid, NULL FROM sel s"
        " JOIN pg_namespace n ON n.nspname = s.s JOIN pg_type y ON y.typnamespace = n.oid AND y.typname = s.n WHERE s.c = 55"
        " UNION ALL SELECT s.p, 'pg_namespace'::regclass, n.oid, 0, NULL FROM sel s JOIN pg_namespace n ON n.nspname = s.n"
        " WHERE s.c IN (4, 126)"
        " UNION ALL SELECT s.p, 'pg_trigger'::regclass, g.oid, 0, NULL FROM sel s"
        " JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.t"
        " JOIN pg_trigger g ON g.tgrelid = c.oid AND g.tgname = s.n WHERE s.c = 57"
        " UNION ALL SELECT s.p, 'pg_constraint'::regclass, k.oid, 0, c.oid FROM sel s"
        " JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.t"
        " JOIN pg_constraint k ON k.conrelid = c.oid AND k.conname = s.n WHERE s.c = 66"
        " UNION ALL SELECT s.p, 'pg_rewrite'::regclass, r.oid, 0, NULL FROM sel s"
        " JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.t"
        " JOIN pg_rewrite r ON r.ev_class = c.oid AND r.rulename = s.n WHERE s.c = 127"
        " )");
}

QString ScriptOrderSQL()
{
    // sel, obj: the objects (ScriptObjectsSQL). ref: what other objects may stand on, per
    // object: the object, a relation's row type and its array, a range type's multirange type
    // and its array. inc: the dependencies on those
    // (one look-up in pg_depend's reference index each), and on the sequences the selected
    // tables' columns own (serial, identity) where they are not listed themselves; not a
    // column's sequence's own dependency on its column (serial: the sequence stands before
    // its table, whose default uses it). owner: who depends: the object itself when it is
    // listed, and the object whose script writes it (a table for its defaults, constraints and
    // indexes, a type for its domain constraints and a composite type's relation, a view for its
    // rule) for a plain dependency ('n'), a partition's on its parent, or any of a listed one.
    // Not a table's on a key or index of its own listed beside it (its script writes that), not
    // a range type's on its canonical function (the type's script makes the function, on a
    // shell type), and no foreign key's at all: every foreign key is added after every
    // object's definition and rows, so the tables of two keys pointing at each other stand in
    // either order. A sequence
    // a column owns (serial, OWNED BY) stands before that table, whose script would make it.
    // The listed objects are looked up through a JSON object keyed "classid/objid" (own): the
    // planner cannot know how many rows these derived tables hold, and a join with them was
    // planned as a nested loop over both. A dependent is first asked whether it is listed at
    // all, by a hashed IN over obj: most are not, and then neither the JSON object is built
    // nor its key made.
    return QStringLiteral("WITH ") + ScriptObjectsSQL() + QStringLiteral(
        ", own AS MATERIALIZED ("
        " SELECT jsonb_object_agg(classid::text || '/' || objid::text, p) AS m,"
        " jsonb_object_agg(p::text, 'pg_class'::regclass::oid::text || '/' || holder::text) FILTER (WHERE holder IS NOT NULL) AS h"
        " FROM obj"
        " ), ref AS MATERIALIZED ("
        " SELECT p, classid, objid FROM obj"
        " UNION ALL SELECT p, 'pg_type'::regclass, rowtype FROM obj WHERE classid = 'pg_class'::regclass AND rowtype <> 0"
        " UNION ALL SELECT o.p, 'pg_type'::regclass, y.typarray FROM obj o JOIN pg_type y ON y.oid = o.rowtype"
        " WHERE o.rowtype <> 0 AND y.typarray <> 0"
        " UNION ALL SELECT o.p, 'pg_type'::regclass, x.oid FROM obj o JOIN pg_range r ON r.rngtypid = o.objid"
        " JOIN pg_type m ON m.oid = r.rngmultitypid CROSS JOIN LATERAL (VALUES (m.oid), (m.typarray)) AS x(oid)"
        " WHERE o.classid = 'pg_type'::regclass"
        " ), inc AS MATERIALIZED ("
        " SELECT r.p AS b, d.classid, d.objid, d.refclassid, d.refobjid, d.refobjsubid, d.deptype,"
        " CASE WHEN d.classid = 'pg_class'::regclass AND d.deptype IN ('a', 'i') AND d.refobjsubid <> 0"
        " THEN EXISTS (SELECT 1 FROM pg_sequence q WHERE q.seqrelid = d.objid) ELSE false END AS colseq"
        " FROM ref r JOIN pg_depend d ON d.refclassid = r.classid AND d.refobjid = r.objid"
        " ), dep AS ("
        " SELECT b, classid, objid, refclassid, refobjid, refobjsubid, deptype FROM inc WHERE NOT (colseq AND deptype = 'a')"
        " UNION ALL SELECT i.b, d.classid, d.objid, d.refclassid, d.refobjid, d.refobjsubid, d.deptype FROM inc i"
        " JOIN pg_depend d ON d.refclassid = 'pg_class'::regclass AND d.refobjid = i.objid"
        " WHERE i.colseq AND NOT (SELECT m FROM own) ? (i.classid::text || '/' || i.objid::text)"
        " ), kept AS ("
        " SELECT d.*, CASE WHEN COALESCE((d.classid, d.objid) IN (SELECT ob.classid, ob.objid FROM obj ob), false)"
        " THEN ((SELECT m FROM own) ->> (d.classid::text || '/' || d.objid::text))::int END AS self,"
        " (d.classid = 'pg_constraint'::regclass AND EXISTS (SELECT 1 FROM pg_constraint x WHERE x.oid = d.objid AND x.contype = 'f'))"
        " OR (d.classid = 'pg_type'::regclass AND d.refclassid = 'pg_proc'::regclass"
        " AND EXISTS (SELECT 1 FROM pg_range x WHERE x.rngtypid = d.objid AND x.rngcanonical = d.refobjid)) AS passed"
        " FROM dep d"
        " ), owner AS ("
        " SELECT b, self AS a, classid, refclassid FROM kept WHERE self IS NOT NULL AND NOT passed"
        " UNION ALL"
        " SELECT ((SELECT m FROM own) ->> (i.classid::text || '/' || i.objid::text))::int, i.b, 0::oid, 0::oid FROM inc i"
        " WHERE i.colseq AND i.deptype = 'a'"
        " UNION ALL"
        " SELECT k.b, ((SELECT m FROM own) ->> (CASE k.classid"
        " WHEN 'pg_attrdef'::regclass THEN (SELECT 'pg_class'::regclass::oid::text || '/' || x.adrelid FROM pg_attrdef x WHERE x.oid = k.objid)"
        " WHEN 'pg_constraint'::regclass THEN (SELECT CASE WHEN x.conrelid <> 0 THEN 'pg_class'::regclass::oid::text || '/' || x.conrelid"
        " ELSE 'pg_type'::regclass::oid::text || '/' || x.contypid END FROM pg_constraint x WHERE x.oid = k.objid)"
        " WHEN 'pg_class'::regclass THEN (SELECT CASE WHEN x.relkind = 'c' THEN 'pg_type'::regclass::oid::text || '/' || x.reltype"
        " WHEN x.relkind IN ('i', 'I') THEN (SELECT 'pg_class'::regclass::oid::text || '/' || i.indrelid FROM pg_index i WHERE i.indexrelid = x.oid) END"
        " FROM pg_class x WHERE x.oid = k.objid)"
        " WHEN 'pg_rewrite'::regclass THEN (SELECT 'pg_class'::regclass::oid::text || '/' || x.ev_class FROM pg_rewrite x"
        " WHERE x.oid = k.objid AND x.rulename = '_RETURN') END))::int, k.classid, k.refclassid"
        " FROM kept k"
        " WHERE NOT k.passed AND (k.deptype = 'n' OR (k.deptype = 'a' AND k.classid = 'pg_class'::regclass AND k.refobjsubid = 0) OR k.self IS NOT NULL)"
        " AND (k.refclassid <> 'pg_namespace'::regclass OR k.self IS NOT NULL)"
        " )"
        " SELECT a, b, bool_and(classid IN ('pg_constraint'::regclass, 'pg_attrdef'::regclass) AND refclassid = 'pg_proc'::regclass)"
        " FROM (SELECT * FROM owner UNION ALL"
        " SELECT ((SELECT m FROM own) ->> ('pg_class'::regclass::oid::text || '/' || o.holder::text))::int, o.p, 0::oid, 0::oid"
        " FROM obj o WHERE o.holder IS NOT NULL) x"
        " WHERE a IS NOT NULL AND a <> b"
        " AND ((SELECT m FROM own) ->> ((SELECT h FROM own) ->> b::text)) IS DISTINCT FROM a::text"
        " GROUP BY 1, 2");
}

namespace {

// Whether `to` is reached from `from` along the dependencies that count (adjacency `deps`).
bool Reaches(const std::vector<std::vector<int>> &deps, int from, int to)
{
    std::vector<char> seen(deps.size(), 0);
    std::vector<int> work{from};
    seen[size_t(from)] = 1;
    while (!work.empty()) {
        const int u = work.back();
        work.pop_back();
        if (u == to)
            return true;
        for (int v : deps[size_t(u)])
            if (!seen[size_t(v)]) {
                seen[size_t(v)] = 1;
                work.push_back(v);
            }
    }
    return false;
}

} // namespace

QList<int> ScriptOrder(int Count, const QList<TScriptEdge> &Edges)
{
    const size_t n = size_t(std::max(Count, 0));
    std::vector<std::vector<int>> deps(n);
    QList<TScriptEdge> weak;
    for (const TScriptEdge &e : Edges) {
        if (e.Dependent < 0 || e.Referenced < 0 || e.Dependent >= Count || e.Referenced >= Count
            || e.Dependent == e.Referenced)
            continue;
        if (e.Weak)
            weak << e;
        else
            deps[size_t(e.Dependent)].push_back(e.Referenced);
    }
    // A weak dependency counts unless its object depends back on the dependent.
    for (const TScriptEdge &e : weak)
        if (!Reaches(deps, e.Referenced, e.Dependent))
            deps[size_t(e.Dependent)].push_back(e.Referenced);
    for (std::vector<int> &d : deps)
        std::sort(d.begin(), d.end());
    // Depth first from each object in the list's order; an object is written once all it
    // depends on is (an object met again on the path closes a circle: that dependency is
    // passed over). Iterative, so a long chain needs no deep stack.
    QList<int> order;
    order.reserve(Count);
    std::vector<char> state(n, 0); // 0 not met, 1 on the path, 2 written
    std::vector<std::pair<int, size_t>> path;
    for (int root = 0; root < Count; ++root) {
        if (state[size_t(root)])
            continue;
        state[size_t(root)] = 1;
        path.push_back({root, 0});
        while (!path.empty()) {
            auto &[u, next] = path.back();
            const std::vector<int> &d = deps[size_t(u)];
            if (next < d.size()) {
                const int v = d[next++];
                if (state[size_t(v)] == 0) {
                    state[size_t(v)] = 1;
                    path.push_back({v, 0});
                }
                continue;
            }
            state[size_t(u)] = 2;
            order << u;
            path.pop_back();
        }
    }
    return order;
}

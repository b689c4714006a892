// File rules of the script output (see scriptout.h).
#include "browser/scriptout.h"

#include "browser/savedsource.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"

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
    return SafePathPart(ScriptName.isEmpty() ? Name + QStringLiteral(".SQL") : ScriptName);
}

QString ScriptFilePath(const TScriptPlan &Plan, const QString &Schema, const QString &TypeName,
                       const QString &FileName)
{
    if (Plan.OneScript)
        return Plan.Path;
    const QString file = SafePathPart(FileName);
    if (!Plan.Dir)
        return Plan.Path + file;
    const QString s = SafePathPart(Schema), t = SafePathPart(TypeName);
    return Plan.TypesFirst ? Plan.Path + t + u'/' + s + u'/' + file : Plan.Path + s + u'/' + t + u'/' + file;
}

QString GrantFilePath(const TScriptPlan &Plan, const QString &Schema, const QString &TypeName,
                      const QString &FileName)
{
    if (!Plan.Grant || Plan.OneScript || Plan.GrantMode == 0)
        return QString();
    const QString s = SafePathPart(Schema), t = SafePathPart(TypeName);
    if (Plan.GrantMode == 1)
        return Plan.TypesFirst ? Plan.Path + QStringLiteral("GRANT/") + s + u'/' + SafePathPart(FileName)
                               : Plan.Path + s + QStringLiteral("/GRANT/") + SafePathPart(FileName);
    if (!Plan.Dir)
        return Plan.Path + QStringLiteral("_GRANT.SQL");
    return Plan.Path + (Plan.TypesFirst ? t : s) + QStringLiteral("/_GRANT.SQL");
}

QString BackingConstraintSQL()
{
    return QStringLiteral(" SELECT Con.conname FROM   pg_constraint       AS Con LEFT JOIN pg_namespace     AS Nms"
                          "  ON  Con.connamespace      =   Nms.oid WHERE  Con.contype         IN  ('p', 'u')"
                          " AND    Nms.nspname         =   :OWNER AND    Con.conname         =   :NAME");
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

QString ScriptOrderSQL()
{
    // sel: the objects with their positions. obj: each as the catalog row it is (a relation by
    // its schema and name, a routine by its OID, a trigger, constraint or rule by its table).
    // mem: what each object's script writes: the object, what the server made as part of it
    // (deptype 'i': a relation's row type and its array, a view's rule, a key's index, the
    // copies of a foreign key to a partitioned table, a type's array and relation, a range
    // type's constructors and multirange type), a table's defaults, constraints and indexes,
    // and the sequences its columns own unless they are listed themselves ('a': the table's
    // script makes them only where they do not stand yet). A catalog row may be a member of
    // two objects (a table's key listed as a constraint of its own).
    // pair: a member's dependencies on the members of other objects; not on an object whose
    // own row is a member of the dependent (the table that writes the key listed beside it),
    // not those of a partition's index or constraint on its parent's ('P', 'S': the partition
    // follows its parent table anyway), nor a serial's sequence on its column.
    // The objects and members are looked up through JSON objects keyed "classid/objid" (own,
    // owner): the planner cannot know how many rows these derived tables hold, and a join
    // with them was planned as a nested loop over both (minutes for 2,000 tables).
    return QStringLiteral(
        "WITH RECURSIVE sel AS MATERIALIZED ("
        " SELECT (k.p - 1)::int AS p, k.c, k.s, k.t, k.n, k.o"
        " FROM unnest(CAST(:CODES AS int[]), CAST(:SCHEMAS AS name[]), CAST(:TABLES AS name[]), CAST(:NAMES AS name[]),"
        "  CAST(:OIDS AS oid[])) WITH ORDINALITY AS k(c, s, t, n, o, p)"
        "), obj AS MATERIALIZED ("
        " SELECT s.p, 'pg_class'::regclass::oid AS classid, c.oid AS objid FROM sel s"
        "  JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.n"
        "  WHERE s.c IN (45, 46, 47, 58)"
        " UNION ALL SELECT s.p, 'pg_proc'::regclass, p.oid FROM sel s JOIN pg_proc p ON p.oid = s.o WHERE s.c IN (51, 52)"
        " UNION ALL SELECT s.p, 'pg_type'::regclass, y.oid FROM sel s"
        "  JOIN pg_namespace n ON n.nspname = s.s JOIN pg_type y ON y.typnamespace = n.oid AND y.typname = s.n WHERE s.c = 55"
        " UNION ALL SELECT s.p, 'pg_namespace'::regclass, n.oid FROM sel s JOIN pg_namespace n ON n.nspname = s.n"
        "  WHERE s.c IN (4, 126)"
        " UNION ALL SELECT s.p, 'pg_trigger'::regclass, g.oid FROM sel s"
        "  JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.t"
        "  JOIN pg_trigger g ON g.tgrelid = c.oid AND g.tgname = s.n WHERE s.c = 57"
        " UNION ALL SELECT s.p, 'pg_constraint'::regclass, k.oid FROM sel s"
        "  JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.t"
        "  JOIN pg_constraint k ON k.conrelid = c.oid AND k.conname = s.n WHERE s.c = 66"
        " UNION ALL SELECT s.p, 'pg_rewrite'::regclass, r.oid FROM sel s"
        "  JOIN pg_namespace n ON n.nspname = s.s JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = s.t"
        "  JOIN pg_rewrite r ON r.ev_class = c.oid AND r.rulename = s.n WHERE s.c = 127"
        "), own AS MATERIALIZED ("
        " SELECT jsonb_object_agg(classid::text || '/' || objid::text, p) AS m,"
        "  jsonb_object_agg(p::text, classid::text || '/' || objid::text) AS k FROM obj"
        "), mem(p, classid, objid) AS ("
        " SELECT p, classid, objid FROM obj"
        " UNION SELECT m.p, d.classid, d.objid FROM mem m"
        "  JOIN pg_depend d ON d.refclassid = m.classid AND d.refobjid = m.objid"
        "  WHERE d.deptype = 'i'"
        "  OR (d.deptype = 'a' AND (d.classid IN ('pg_attrdef'::regclass, 'pg_constraint'::regclass)"
        "   OR (d.classid = 'pg_class'::regclass AND EXISTS (SELECT 1 FROM pg_class r WHERE r.oid = d.objid"
        "    AND (r.relkind IN ('i', 'I')"
        "     OR (r.relkind = 'S' AND NOT (SELECT m FROM own) ? (d.classid::text || '/' || d.objid::text))))))"
        // What the server made as part of something else belongs to that.
        "   AND NOT EXISTS (SELECT 1 FROM pg_depend x WHERE x.classid = d.classid AND x.objid = d.objid AND x.deptype = 'i'))"
        "), owner AS MATERIALIZED ("
        " SELECT jsonb_object_agg(k, ps) AS m"
        " FROM (SELECT classid::text || '/' || objid::text AS k, jsonb_agg(p) AS ps FROM mem GROUP BY 1) x"
        "), pair AS ("
        " SELECT a.p AS a, b.p::int AS b, a.classid = 'pg_constraint'::regclass AND d.refclassid = 'pg_proc'::regclass AS weak"
        " FROM mem a JOIN pg_depend d ON d.classid = a.classid AND d.objid = a.objid"
        " CROSS JOIN LATERAL jsonb_array_elements_text((SELECT m FROM owner) -> (d.refclassid::text || '/' || d.refobjid::text))"
        "  AS b(p)"
        " WHERE d.deptype IN ('n', 'a', 'i') AND b.p::int <> a.p"
        "  AND NOT (d.deptype = 'a' AND d.classid = 'pg_class'::regclass AND d.refclassid = 'pg_class'::regclass"
        "   AND d.refobjsubid <> 0 AND EXISTS (SELECT 1 FROM pg_class q WHERE q.oid = d.objid AND q.relkind = 'S'))"
        "  AND NOT ((SELECT m FROM owner) -> ((SELECT k FROM own) ->> b.p)) @> to_jsonb(a.p)"
        ") SELECT a, b, bool_and(weak) FROM pair GROUP BY 1, 2");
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

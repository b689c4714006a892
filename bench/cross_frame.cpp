// The reference frame on a table used by 500 views and 500 two-argument functions, at
// CrossLevel 3. Goals: the statements per ShowData are bounded per tree and level (at most 3
// per tree and level, plus the root lookup), ShowData takes under 1 s, and it is at least
// 10 times faster than building the same trees node by node (one dependency and one
// resolving statement per node, plus statements per function and argument type), measured
// in the same run.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The database "vantor_bench_cross" is
// created on the first run and kept for the next.
//   bench_cross_frame [objects]
#include "bench_conn.h"
#include "controls/kdcomctrls.h"
#include "core/kdforms.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "frames/cross_frame.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Fills the two dependency trees of a cross-reference frame for table crossb.t under a stopwatch,
// then walks the same PostgreSQL catalogs recursively for comparison. prepareDatabase first makes
// sure enough dependants of the table exist. main then runs the frame on one connection, where an
// observer counts the statements, and the recursive walk on a second one, where Rows does the
// counting. Both start from object code 45 and the same table and are set to three levels. The
// medians of five frame runs and a single run of the walk feed the goals, whose outcome becomes
// the exit code.
const char *kDatabase = "vantor_bench_cross";

using bench::env;
using bench::scalar;
using bench::setParams;

class BenchConn : public bench::BenchConn
{
public:
    BenchConn() : bench::BenchConn(QString::fromLatin1(kDatabase)) {}
};

class BenchHost : public TkdForm
{
public:
    explicit BenchHost(BenchConn *conn) : TkdForm(conn)
    {
        // The same code main passes to Build for the root, so the frame and the yardstick both
        // start from a table.
        SetObjType(45);
        auto *l = new QVBoxLayout(this);
        Frame = new TfraCross(this);
        l->addWidget(Frame);
    }
    TfraCross *Frame;
};

// Tops up the schema to the wanted number of objects. Only views are counted, and that count is
// also the next free index: with 500 present and 800 wanted, the loop makes v500 to v799 and f500
// to f799.
void prepareDatabase(int objects)
{
    db::Connection c;
    bench::openBenchDatabase(c, QString::fromLatin1(kDatabase));
    c.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS crossb"));
    c.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS crossb.t (id int4, v text)"));
    const int have = scalar(c, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'crossb'::regnamespace AND relkind = 'v'")).toInt();
    if (have >= objects)
        return;
    std::fprintf(stderr, "creating %d views and functions...\n", objects - have);
    // One transaction for views and functions together: the view count can stand for the functions
    // only if neither is kept without the other.
    c.startTransaction();
    for (int i = have; i < objects; ++i) {
        // arg(i) replaces both %1 places, so v7 selects rows with id > 7.
        c.execute(QStringLiteral("CREATE VIEW crossb.v%1 AS SELECT id, v FROM crossb.t WHERE id > %1").arg(i));
        // A BEGIN ATOMIC body is parsed when the function is created, which records its dependency
        // on crossb.t in pg_depend. With a body given as a string there would be no such entry,
        // and the functions would be absent from the trees.
        c.execute(QStringLiteral("CREATE FUNCTION crossb.f%1(a int4, b text) RETURNS bigint LANGUAGE sql BEGIN ATOMIC "
                                 "SELECT count(*) FROM crossb.t WHERE id = a AND v = b; END").arg(i));
    }
    c.commit();
}

// ---- the node-by-node build, as a yardstick ---------------------------------------------
struct Ref { QString cat, type, name, schema, table, args; quint32 oid = 0; };

// Nodes and Statements add up over successive Build calls, so running both directions on one
// object gives the totals for both trees.
class NodeByNode
{
public:
    explicit NodeByNode(db::Connection *c) : Q(c) {}
    int Nodes = 0;
    int Statements = 0;

    // Copies the whole result out and closes Q before returning. Build depends on this: it calls
    // Rows again, directly and by recursion, while still looping over an earlier result, and all
    // calls share the one Q.
    QList<QStringList> Rows(const QString &sql)
    {
        ++Statements;
        Q.close();
        Q.setSql(sql);
        Q.open();
        Q.fetchAll();
        QList<QStringList> rows;
        for (int r = 0; r < Q.fetchedCount(); ++r) {
            QStringList row;
            for (int c = 0; c < Q.fieldCount(); ++c)
                row << Q.valueString(r, c);
            rows << row;
        }
        Q.close();
        return rows;
    }

    // Lists the direct neighbours of one object, resolves their names, counts them and descends.
    // With uses true it follows what the object depends on, otherwise what depends on it. No
    // visited set is kept, so an object reached by two paths is queried and counted twice.
    void Build(int code, quint32 oid, bool uses, int level, const QString &ownSchema, const QString &ownName)
    {
        // A view's dependencies hang on its _RETURN rule, not on its pg_class row. Going down the
        // uses side the view's oid is exchanged for the rule's; on the other side pg_depend
        // delivered the rule, and it is exchanged for the view that others refer to. Without a
        // match the oid stays as it was.
        if (code == 47) {
            const auto r = uses ? Rows(QStringLiteral("SELECT r.oid FROM pg_rewrite r WHERE rulename = '_RETURN' AND ev_class = %1").arg(oid))
                                : Rows(QStringLiteral("SELECT ev_class FROM pg_rewrite r WHERE rulename = '_RETURN' AND r.oid = %1").arg(oid));
            if (!r.isEmpty())
                oid = r.first().first().toUInt();
        }
        // DISTINCT folds the column-level entries: v0 reads both id and v of the table, yet its
        // rule must come out once. The pg_attrdef part adds dependencies held by the table's
        // column defaults.
        const QString dep = uses
            ? QStringLiteral("SELECT DISTINCT c.relname, d.refobjid FROM pg_depend d LEFT JOIN pg_class c ON c.oid = d.refclassid "
                             "WHERE d.objid = %1 OR d.objid IN (SELECT att.oid FROM pg_attrdef att WHERE adrelid = %1) ORDER BY 1")
            : QStringLiteral("SELECT DISTINCT c.relname, d.objid FROM pg_depend d LEFT JOIN pg_class c ON c.oid = d.classid "
                             "WHERE d.refobjid = %1 OR d.refobjid IN (SELECT att.oid FROM pg_attrdef att WHERE adrelid = %1) ORDER BY 1");
        QList<Ref> refs;
        for (const QStringList &r : Rows(dep.arg(oid)))
            refs << Ref{r[0], {}, {}, {}, {}, {}, r[1].toUInt()};
        QStringList subs;
        // Catalogs other than these three get no subquery, so their refs keep an empty type and
        // are passed over in the last loop.
        for (const Ref &r : refs) {
            const QString n = QString::number(r.oid);
            if (r.cat == u"pg_class")
                subs << "SELECT x.oid, nsp.nspname::text, relname::text, 'CLASS'::text, relkind::text, ''::text FROM pg_class x LEFT JOIN pg_namespace nsp ON x.relnamespace = nsp.oid WHERE x.oid = " + n + " AND relkind NOT IN ('t')";
            else if (r.cat == u"pg_proc")
                subs << "SELECT x.oid, nsp.nspname::text, proname::text, 'FUNCTION'::text, ''::text, ''::text FROM pg_proc x LEFT JOIN pg_namespace nsp ON x.pronamespace = nsp.oid WHERE x.oid = " + n;
            else if (r.cat == u"pg_rewrite")
                subs << "SELECT x.oid, nsp.nspname::text, CASE x.rulename WHEN '_RETURN' THEN relname ELSE x.rulename END::text, CASE x.rulename WHEN '_RETURN' THEN 'VIEW' ELSE 'RULE' END::text, ''::text, c.relname::text FROM pg_rewrite x LEFT JOIN pg_class c ON x.ev_class = c.oid LEFT JOIN pg_namespace nsp ON c.relnamespace = nsp.oid WHERE x.oid = " + n;
        }
        // One UNION ALL statement resolves all neighbours of this object; with nothing to resolve,
        // no statement is sent.
        if (!subs.isEmpty()) {
            for (const QStringList &row : Rows(subs.join(QStringLiteral(" UNION ALL "))))
                for (Ref &r : refs)
                    if (r.oid == row[0].toUInt()) {
                        r.schema = row[1];
                        r.name = row[2];
                        // Relations other than ordinary tables and views, such as indexes and
                        // sequences, get an empty type here and so do not become nodes.
                        r.type = row[3] == u"CLASS" ? (row[4] == u"r" ? QStringLiteral("TABLE") : row[4] == u"v" ? QStringLiteral("VIEW") : QString()) : row[3];
                        r.table = row[5];
                        if (r.type == u"FUNCTION") {
                            QStringList names;
                            // proallargtypes is null when a function has only input arguments,
                            // hence the fallback to proargtypes. For f0(a int4, b text) this makes
                            // three statements, one for the list and one per type, and args
                            // becomes "int4,text".
                            const auto a = Rows(QStringLiteral("SELECT CASE WHEN proallargtypes IS NULL THEN array_to_string(proargtypes, E'\\n') ELSE array_to_string(proallargtypes, E'\\n') END FROM pg_proc WHERE oid = %1").arg(r.oid));
                            for (const QString &t : a.value(0).value(0).split(u'\n', Qt::SkipEmptyParts))
                                names << Rows(QStringLiteral("SELECT typname FROM pg_type WHERE oid = %1").arg(t)).value(0).value(0);
                            r.args = names.join(u',');
                        }
                    }
        }
        for (const Ref &r : refs) {
            // The name test drops the object's link to itself: a view's _RETURN rule depends on
            // the view and resolves to the view's own name, so it would otherwise be counted as
            // its own child and descended into.
            if (r.type.isEmpty() || r.name.isEmpty() || (r.name == ownName && r.schema == ownSchema))
                continue;
            ++Nodes;
            // The root call has level 0, so neighbours are counted at levels 0, 1 and 2, three in
            // all, in line with the CrossLevel of 3 set in main.
            if (level + 1 < 3)
                Build(ObjectTypeOfName(r.type), r.oid, uses, level + 1, r.schema, r.name);
        }
    }
    db::Query Q;
};

} // namespace

int main(int argc, char **argv)
{
    // Has to precede the QApplication, which picks its platform plugin on construction; a value
    // already set by the user is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int objects = argc > 1 ? std::atoi(argv[1]) : 500;
    InitializeSharedUnit();
    TkdOption::Global().CrossLevel = 3;
    prepareDatabase(objects);

    bench::printLoad();
    BenchConn conn;
    // Declared after conn so that it is destroyed before the connection it was given.
    BenchHost host(&conn);
    int statements = 0;
    conn.Db.setStatementObserver([&](const QString &) { ++statements; });
    std::vector<double> times, cpus;
    for (int run = 0; run < 5; ++run) {
        // Reset for each run, so the figure printed and judged is that of the last ShowData, not
        // the sum of five.
        statements = 0;
        bench::TStopwatch t;
        host.Frame->ShowData(QStringLiteral("crossb"), QStringLiteral("t"));
        times.push_back(t.wallMs());
        // Covers this process only; time the server spends on the statements shows up in the wall
        // clock alone.
        cpus.push_back(t.cpuMs());
    }
    const double frameMs = bench::median(times), frameCpu = bench::median(cpus);
    int nodes = 0;
    for (TkdTreeView *tree : {host.Frame->lstTree1, host.Frame->lstTree2}) {
        // A std::function because the lambda calls itself. Top-level items are counted too, which
        // is why the walk's node count is printed with 2 added for its two uncounted roots.
        std::function<void(QTreeWidgetItem *)> count = [&](QTreeWidgetItem *i) {
            ++nodes;
            for (int k = 0; k < i->childCount(); ++k)
                count(i->child(k));
        };
        for (int k = 0; k < tree->topLevelItemCount(); ++k)
            count(tree->topLevelItem(k));
    }
    conn.Db.setStatementObserver({});

    db::Connection c2;
    setParams(c2, QString::fromLatin1(kDatabase));
    c2.open();
    const quint32 oid = scalar(c2, QStringLiteral("SELECT 'crossb.t'::regclass::oid")).toUInt();
    NodeByNode naive(&c2);
    // One stopwatch spans both directions, as a single ShowData fills both trees.
    bench::TStopwatch t;
    naive.Build(45, oid, true, 0, QStringLiteral("crossb"), QStringLiteral("t"));
    naive.Build(45, oid, false, 0, QStringLiteral("crossb"), QStringLiteral("t"));
    const bench::TCost naiveCost = t.cost();

    // One root lookup plus 2 trees x 3 levels x 3 statements, 19 in all, whatever the number of
    // objects.
    const int bound = 1 + 2 * 3 * 3;
    std::printf("objects: %d views + %d functions, CrossLevel 3\n", objects, objects);
    std::printf("ShowData: %.0f ms, cpu %.0f ms (medians of 5), %d statements (bound %d), %d nodes\n", frameMs, frameCpu,
                statements, bound, nodes);
    std::printf("node by node: %.0f ms, cpu %.0f ms, %d statements, %d nodes\n", naiveCost.Wall, naiveCost.Cpu, naive.Statements,
                naive.Nodes + 2);
    bench::printLoad();
    // A speed-up of at least 10 x: the frame's time at most a tenth of the node-by-node build's.
    const bench::TRatios ratio{frameMs / std::max(1e-9, naiveCost.Wall), frameCpu / std::max(1e-9, naiveCost.Cpu), 5};
    bool ok = bench::printGoal("at most 1 + 2 x 3 x 3 statements", statements <= bound);
    // The goal call stands before && ok so that it runs and prints its row even after an earlier
    // goal was missed.
    ok = bench::printGoalFigure("ShowData under 1 s", 5, frameMs, 1000, frameCpu, 1000) && ok;
    // The limit applies to time, not speed: 200 ms against 4000 ms gives 0.05 and is met, 500 ms
    // gives 0.125 and is missed.
    ok = bench::printGoalAt("ShowData at least 10 x faster than node by node", ratio, 0.1, "node by node, same connection") && ok;
    return ok ? 0 : 1;
}

// The object comparison window on two schemas against pg_dump and diff, at 2 x 1,000 and
// 2 x 10,000 objects.
//
// For each size a database (made once: bench_compare1000, bench_compare10000; checked at every
// start and made again when its fixture is not the one below) holds schemas a and b with an
// eighth of the objects of each of the eight kinds the window compares (tables, indexes,
// views, functions, types, triggers, sequences, rules: 125 or 1,250 of each); the tenth,
// twentieth ... object of each kind differs between them: 12 of each kind, 96 in all, at
// 1,000; 125 of each kind, 1,000 in all, at 10,000 (a table has an extra column, an index
// another column, a view another condition, a function the body `SELECT a + 1` instead of
// `SELECT a`, a type another attribute type, a trigger another event, a sequence another
// start, a rule another action). In alternating pairs (at least 9): the real comparison window
// of a main window and connection window compares a with b (all kinds, the 実行 button); then
// `pg_dump -s -n a`, `pg_dump -s -n b` and `diff` of the two run one after another.
// Goals: every comparison reports exactly the differences made, by kind and name (a made
// difference not reported, or any other row that is not "内容一致", is "missed" whatever the
// time); at 2 x 1,000 the median of the pairs' ratios at most 2; the window's time linear to
// 2 x 10,000 (its time per compared pair at 10,000 at most 1.2 x that at 1,000); and no kind
// reads the catalog per object: each kind compared alone takes at most one round trip per
// block of objects of its kind (besides the listing, which a comparison of that kind between
// two empty schemas takes). Each kind is also compared alone, five runs at each size with the
// sizes in turns (a comparison window on each size's database in one main window): its
// window time per compared pair (the median), judged linear when that at 10,000 is at most
// 1.2 x that at 1,000 (every kind must be), and beside it, printed but not judged, the
// server's time of the kind's block statements (the catalog reads by block, from
// pg_stat_statements, reset before each run) per row they return, median and least of the
// runs: a block statement of a few hundred rows takes 5-20 ms, and on a busy machine single
// runs differ by half or more, more than a judgement of +-20 % can stand.
// Printed with them: the load average, every pair, and each kind's time and round trips.
//
//   set -a; . /tmp/vantor-pg-<port>/env; set +a; build/bench/bench_compare_schemas [pairs] [--only 1000|10000]
#include "bench_db.h"
#include "bench_window.h"

#include "core/kdsub_msg.h"
#include "editors/catalog_batch.h"
#include "main/program_windows.h"
#include "transfer/compare_window.h"

#include <QAction>
#include <QFile>
#include <QSet>

#include <cmath>
#include <memory>
#include <cstdio>

namespace {

using bench::ms;

// Runs of each kind alone at each size.
constexpr int kKindRuns = 5;

void Exec(db::Connection &c, const QString &sql)
{
    db::Query q(&c);
    q.setParamCreation(false);
    q.setSql(sql);
    q.execute();
}

// The kinds the fixture makes, with the first letter of their objects' names.
const std::pair<const char *, char> kKinds[] = {{"TABLE", 't'},    {"INDEX", 'i'},   {"VIEW", 'v'},     {"FUNCTION", 'f'},
                                                {"TYPE", 'y'},     {"TRIGGER", 'g'}, {"SEQUENCE", 'q'}, {"RULE", 'r'}};

QString DatabaseOf(int Objects)
{
    return QStringLiteral("bench_compare%1").arg(Objects);
}

// "KIND name" of each difference the fixture makes: the objects 10, 20 ... of each kind.
QSet<QString> MadeDifferences(int PerKind)
{
    QSet<QString> made;
    for (const auto &[kind, letter] : kKinds)
        for (int i = 10; i <= PerKind; i += 10)
            made.insert(QStringLiteral("%1 %2%3").arg(QLatin1String(kind)).arg(QLatin1Char(letter)).arg(i));
    return made;
}

// True when the kept database holds the fixture below: PerKind objects of each kind in each
// schema and the two kinds of function body (a database made by an older fixture is made
// again).
bool FixtureInPlace(db::Connection &c, int PerKind)
{
    const QString facts = bench::scalar(c, QStringLiteral(
        "SELECT concat_ws(' ',"
        " (SELECT count(*) FROM pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace"
        "   WHERE n.nspname IN ('a', 'b') AND k.relkind = 'r'),"
        " (SELECT count(*) FROM pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace"
        "   WHERE n.nspname IN ('a', 'b') AND k.relkind = 'v'),"
        " (SELECT count(*) FROM pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace"
        "   WHERE n.nspname IN ('a', 'b') AND k.relkind = 'S'),"
        " (SELECT count(*) FROM pg_class k JOIN pg_namespace n ON n.oid = k.relnamespace"
        "   WHERE n.nspname IN ('a', 'b') AND k.relkind = 'i' AND k.relname ~ '^i[0-9]+$'),"
        " (SELECT count(*) FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace"
        "   WHERE n.nspname IN ('a', 'b') AND t.typname ~ '^y[0-9]+$'),"
        " (SELECT count(*) FROM pg_trigger g JOIN pg_class k ON k.oid = g.tgrelid JOIN pg_namespace n ON n.oid = k.relnamespace"
        "   WHERE n.nspname IN ('a', 'b') AND g.tgname ~ '^g[0-9]+$'),"
        " (SELECT count(*) FROM pg_rewrite r JOIN pg_class k ON k.oid = r.ev_class JOIN pg_namespace n ON n.oid = k.relnamespace"
        "   WHERE n.nspname IN ('a', 'b') AND r.rulename ~ '^r[0-9]+$'),"
        " (SELECT string_agg(n.nspname || '.' || p.proname || ':' || p.prosrc, ',' ORDER BY n.nspname, p.proname)"
        "   FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
        "   WHERE n.nspname IN ('a', 'b') AND p.proname IN ('f9', 'f10')))"));
    const QString both = QString::number(2 * PerKind);
    return facts == QStringList(7, both).join(QLatin1Char(' '))
                        + QStringLiteral(" a.f10:SELECT a,a.f9:SELECT a,b.f10:SELECT a + 1,b.f9:SELECT a");
}

// "KIND name" of every row of the window that is not "内容一致"; an outcome other than
// "内容不一致" is added to the text, so that it never passes for a made difference.
QSet<QString> ReportedDifferences(TfrmComp *w)
{
    QSet<QString> found;
    for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
        const QString outcome = it->text(5);
        if (outcome == QStringLiteral("内容一致"))
            continue;
        QString row = it->text(2) + QLatin1Char(' ') + it->text(0);
        if (outcome != QStringLiteral("内容不一致"))
            row += QStringLiteral(" (") + outcome + QLatin1Char(')');
        found.insert(row);
    }
    return found;
}

QString Listed(QSet<QString> s)
{
    QStringList l(s.begin(), s.end());
    l.sort();
    if (l.size() > 30)
        l = l.mid(0, 30) << QStringLiteral("... (%1 in all)").arg(s.size());
    return l.join(QStringLiteral(", "));
}

// The schemas a and b with PerKind objects of each kind (every tenth one different in b), and
// the empty schemas e1 and e2 that the listing's own round trips are taken from.
void EnsureDatabase(int Objects)
{
    const int perKind = Objects / 8;
    const QString name = DatabaseOf(Objects);
    db::Connection admin;
    bench::setParams(admin, QStringLiteral("postgres"));
    admin.open();
    if (bench::scalar(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(name)) != QLatin1String("0")) {
        db::Connection kept;
        bench::setParams(kept, name);
        kept.open();
        if (FixtureInPlace(kept, perKind)) {
            Exec(kept, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
            return;
        }
        kept.close();
        std::printf("%s holds another fixture: made again\n", qPrintable(name));
        Exec(admin, QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    }
    std::printf("making %s ...\n", qPrintable(name));
    std::fflush(stdout);
    Exec(admin, QStringLiteral("CREATE DATABASE %1").arg(name));
    db::Connection c;
    bench::setParams(c, name);
    c.open();
    for (const char *s : {"a", "b"}) {
        const QString schema = QLatin1String(s);
        // In schema b, every tenth object of a kind differs from its twin in a.
        Exec(c, QStringLiteral(
                    "CREATE SCHEMA %1;"
                    "CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                    "DO $$DECLARE d text; BEGIN FOR i IN 1..%2 LOOP"
                    " d := CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN ', extra text' ELSE '' END;"
                    " EXECUTE format('CREATE TABLE %1.t%s (id int PRIMARY KEY, name text, made date%s)', i, d);"
                    " EXECUTE format('CREATE INDEX i%s ON %1.t%s (%s)', i, i,"
                    "   CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN 'made' ELSE 'name' END);"
                    " EXECUTE format('CREATE VIEW %1.v%s AS SELECT id, name FROM %1.t%s WHERE id > %s', i, i,"
                    "   CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN 1 ELSE 0 END);"
                    " EXECUTE format('CREATE FUNCTION %1.f%s(a integer) RETURNS integer LANGUAGE sql AS %L', i,"
                    "   CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN 'SELECT a + 1' ELSE 'SELECT a' END);"
                    " EXECUTE format('CREATE TYPE %1.y%s AS (x int, y %s)', i,"
                    "   CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN 'bigint' ELSE 'text' END);"
                    " EXECUTE format('CREATE TRIGGER g%s BEFORE %s ON %1.t%s FOR EACH ROW EXECUTE FUNCTION %1.trg()', i,"
                    "   CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN 'UPDATE' ELSE 'INSERT' END, i);"
                    " EXECUTE format('CREATE SEQUENCE %1.q%s START %s', i,"
                    "   CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN 5 ELSE 1 END);"
                    " EXECUTE format('CREATE RULE r%s AS ON DELETE TO %1.t%s DO INSTEAD %s', i, i,"
                    "   CASE WHEN '%1' = 'b' AND i % 10 = 0 THEN 'SELECT 1' ELSE 'NOTHING' END);"
                    " END LOOP; END$$")
                    .arg(schema)
                    .arg(perKind));
    }
    Exec(c, QStringLiteral("CREATE SCHEMA e1; CREATE SCHEMA e2"));
    Exec(c, QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements"));
    Exec(c, QStringLiteral("ANALYZE"));
    if (!FixtureInPlace(c, perKind))
        std::printf("the fixture was not made as intended\n");
}

// The peers' time and their processes' processor time (two pg_dumps and diff).
bench::TCost Peers(const QString &Database, const QString &Folder)
{
    const QString peer = bench::clientProgram("pg_dump");
    const double cpu0 = bench::childrenCpuMs();
    bench::TStopwatch t;
    for (const char *s : {"a", "b"}) {
        QProcess p;
        p.setStandardOutputFile(Folder + QStringLiteral("/") + QLatin1String(s) + QStringLiteral(".sql"));
        p.start(peer, {QStringLiteral("-s"), QStringLiteral("-n"), QLatin1String(s), Database});
        p.waitForFinished(-1);
    }
    QProcess d;
    d.setStandardOutputFile(QProcess::nullDevice());
    d.start(QStringLiteral("diff"), {Folder + QStringLiteral("/a.sql"), Folder + QStringLiteral("/b.sql")});
    d.waitForFinished(-1);
    return {t.wallMs(), bench::childrenCpuMs() - cpu0};
}

// What one size gives.
struct TSizeResult {
    int Objects = 0;
    int Pairs = 0;            // rows of a whole comparison
    double Window = 0;        // median of the window's times
    bench::TRatios Ratio;     // medians of the pairs' ratios, wall clock and processor time
    bool Exact = true;        // every run reported exactly the differences made
    bool OneTripPerBlock = true;
    QStringList Trips;        // per kind: round trips per block beyond the listing
    // Per kind, in the order of kKinds: pairs compared, the window's median time per pair and
    // the server's median and least time per row of the kind's block statements (ms).
    std::vector<int> KindPairs;
    std::vector<double> KindWindowPerPair, KindServerPerRow, KindServerLeast;
};

// The server's figures of the block statements (the catalog reads by block: their keys or
// OIDs come as JSON) of the database `c` is connected to, from pg_stat_statements.
struct TBlockStats {
    double Ms = 0;
    qint64 Rows = 0;
    qint64 Calls = 0;
};

const char *const kThisDatabase = "(SELECT oid FROM pg_database WHERE datname = current_database())";

void ResetBlockStats(db::Connection &c)
{
    bench::scalar(c, QStringLiteral("SELECT pg_stat_statements_reset(0, %1, 0)").arg(QLatin1String(kThisDatabase)));
}

TBlockStats BlockStats(db::Connection &c)
{
    const QStringList v = bench::scalar(c, QStringLiteral(
        "SELECT concat_ws(' ', COALESCE(sum(total_exec_time), 0), COALESCE(sum(rows), 0), COALESCE(sum(calls), 0))"
        " FROM pg_stat_statements WHERE dbid = %1"
        " AND (query LIKE '%json_to_recordset%' OR query LIKE '%json_array_elements_text%')").arg(QLatin1String(kThisDatabase)))
                              .split(QLatin1Char(' '));
    return {v.value(0).toDouble(), v.value(1).toLongLong(), v.value(2).toLongLong()};
}

// The comparison of a and b in the database of `Objects` objects, `Pairs` pairs.
TSizeResult RunSize(int Objects, int Pairs)
{
    TSizeResult r;
    r.Objects = Objects;
    const QString database = DatabaseOf(Objects);
    EnsureDatabase(Objects);
    benchwin::MainWindow win{database};
    TfrmComp *w = TfrmComp::ShowWindow(win.Conn);
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    const QSet<QString> made = MadeDifferences(Objects / 8);

    std::printf("\n== comparison of two schemas of %d objects (%lld differences made), %d pairs\n", Objects,
                qint64(made.size()), Pairs);
    bench::printLoad();
    auto compare = [&](const QString &one, const QString &two) {
        w->cmbSchema1->setEditText(one);
        w->cmbSchema2->setEditText(two);
        w->btnExecClick();
    };
    bench::TPairTimes t;
    std::vector<double> &program = t.Program;
    for (int p = 0; p < Pairs; ++p) {
        for (QAction *a : w->KindButtons)
            a->setChecked(false);
        bench::TStopwatch sw;
        compare(QStringLiteral("a"), QStringLiteral("b"));
        program.push_back(sw.wallMs());
        t.ProgramCpu.push_back(sw.cpuMs());
        r.Pairs = w->lstComp->topLevelItemCount();
        // The differences found must be exactly those made, in every run.
        const QSet<QString> found = ReportedDifferences(w);
        if (found != made) {
            r.Exact = false;
            std::printf("  run %d: %lld of the %lld differences made reported\n", p + 1, qint64((made & found).size()),
                        qint64(made.size()));
            if (const QSet<QString> missing = made - found; !missing.isEmpty())
                std::printf("    not reported: %s\n", qPrintable(Listed(missing)));
            if (const QSet<QString> extra = found - made; !extra.isEmpty())
                std::printf("    reported but not made: %s\n", qPrintable(Listed(extra)));
        }
        const bench::TCost peer = Peers(database, dir.path());
        t.Peer.push_back(peer.Wall);
        t.PeerCpu.push_back(peer.Cpu);
        std::printf("  pair %d: window %.0f ms (cpu %.0f), pg_dump x2 + diff %.0f ms (cpu %.0f)\n", p + 1, program.back(),
                    t.ProgramCpu.back(), peer.Wall, peer.Cpu);
        std::fflush(stdout);
    }
    r.Window = bench::median(program);
    r.Ratio = bench::printPairs("  the window against pg_dump x2 + diff", t, "window", "pg_dump x2 + diff");
    std::printf("  pairs compared %d, %.0f pairs/s\n", r.Pairs, r.Pairs / (r.Window / 1000.0));

    bench::printLoad();
    w->close();
    return r;
}

// Each kind alone at every size: its time, the server's time of its block statements, and
// its round trips beyond those of listing the kind in two empty schemas, against the blocks
// its objects fill (both schemas are on one connection, so the objects of both sides share
// one script batch). One main window holds a connection window and a comparison window on
// each size's database, and the sizes take turns run by run (five runs of each kind at each
// size), so that a change of the machine's load falls on both sizes alike: the medians and
// the server's least are kept.
void RunKinds(QList<TSizeResult> &Results)
{
    struct TSide {
        TfrmObject *Conn = nullptr;
        TfrmComp *Window = nullptr;
        std::unique_ptr<db::Connection> Stats;
    };
    benchwin::MainWindow win{DatabaseOf(Results.first().Objects)};
    std::vector<TSide> sides;
    for (int i = 0; i < Results.size(); ++i) {
        const QString database = DatabaseOf(Results.at(i).Objects);
        TSide side;
        side.Conn = i == 0 ? win.Conn
                           : TfrmObject::Create({benchwin::env("PGHOST"), benchwin::env("PGPORT"), database,
                                                 QStringLiteral("public"), benchwin::env("PGUSER"), benchwin::env("PGPASSWORD")});
        side.Window = TfrmComp::ShowWindow(side.Conn);
        side.Stats = std::make_unique<db::Connection>();
        bench::setParams(*side.Stats, database);
        side.Stats->open();
        sides.push_back(std::move(side));
    }
    QCoreApplication::processEvents();
    auto compare = [](TfrmComp *w, const QString &one, const QString &two) {
        w->cmbSchema1->setEditText(one);
        w->cmbSchema2->setEditText(two);
        w->btnExecClick();
    };
    std::printf("\n== each kind alone, %d runs, the sizes in turns\n", kKindRuns);
    bench::printLoad();
    for (int k = 0; k < int(std::size(kKinds)); ++k) {
        std::vector<qint64> listing(sides.size()), trips(sides.size()), rows(sides.size()), calls(sides.size());
        std::vector<int> n(sides.size());
        std::vector<std::vector<double>> took(sides.size()), server(sides.size());
        for (std::size_t i = 0; i < sides.size(); ++i) {
            TfrmComp *w = sides[i].Window;
            for (int j = 0; j < w->KindButtons.size(); ++j)
                w->KindButtons.at(j)->setChecked(j == k);
            const qint64 start = sides[i].Conn->dbsMain()->roundTrips();
            compare(w, QStringLiteral("e1"), QStringLiteral("e2"));
            listing[i] = sides[i].Conn->dbsMain()->roundTrips() - start;
        }
        for (int run = 0; run < kKindRuns; ++run)
            for (std::size_t i = 0; i < sides.size(); ++i) {
                TfrmComp *w = sides[i].Window;
                ResetBlockStats(*sides[i].Stats);
                const qint64 before = sides[i].Conn->dbsMain()->roundTrips();
                QElapsedTimer t;
                t.start();
                compare(w, QStringLiteral("a"), QStringLiteral("b"));
                took[i].push_back(ms(t));
                trips[i] = std::max(trips[i], sides[i].Conn->dbsMain()->roundTrips() - before - listing[i]);
                n[i] = w->lstComp->topLevelItemCount();
                const TBlockStats b = BlockStats(*sides[i].Stats);
                rows[i] = b.Rows;
                calls[i] = b.Calls;
                server[i].push_back(b.Rows > 0 ? b.Ms / double(b.Rows) : 0.0);
            }
        for (std::size_t i = 0; i < sides.size(); ++i) {
            TSizeResult &r = Results[int(i)];
            const int blocks = 1; // each kind's announced objects are read once
            const double perBlock = double(trips[i]) / blocks;
            r.OneTripPerBlock = r.OneTripPerBlock && perBlock <= 1.0;
            r.Trips << QStringLiteral("%1 %2").arg(QLatin1String(kKinds[k].first)).arg(perBlock, 0, 'f', 1);
            r.KindPairs.push_back(n[i]);
            r.KindWindowPerPair.push_back(bench::median(took[i]) / std::max(1, n[i]));
            r.KindServerPerRow.push_back(bench::median(server[i]));
            r.KindServerLeast.push_back(*std::min_element(server[i].begin(), server[i].end()));
            std::printf("  %5d objects, kind %-9s pairs %5d  %7.1f ms (%.3f ms a pair)  block statements %lld, %lld rows, "
                        "%.4f (least %.4f) ms a row on the server  round trips %4lld beyond the listing's %lld, blocks %d: "
                        "%.1f per block\n",
                        r.Objects, kKinds[k].first, n[i], bench::median(took[i]), r.KindWindowPerPair.back(), calls[i], rows[i],
                        r.KindServerPerRow.back(), r.KindServerLeast.back(), trips[i], listing[i], blocks, perBlock);
        }
    }
    bench::printLoad();
    for (TSide &side : sides) {
        for (QAction *a : side.Window->KindButtons)
            a->setChecked(false);
        side.Window->close();
    }
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    int pairs = 9;
    QList<int> sizes = {1000, 10000};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--only") && i + 1 < argc)
            sizes = {std::atoi(argv[++i])};
        else
            pairs = std::max(9, a.toInt());
    }
    SetMessageBoxHook([](MessageBoxRequest &) { return IDOK; });
    RegisterProgramWindows();
    QList<TSizeResult> results;
    for (int size : sizes)
        results << RunSize(size, pairs);
    RunKinds(results);
    UnregisterProgramWindows();

    std::printf("\n");
    bool met = true;
    for (const TSizeResult &r : results) {
        char goal[200];
        std::snprintf(goal, sizeof goal, "at 2 x %d objects every comparison reports exactly the %d differences made", r.Objects,
                      r.Objects / 8 / 10 * 8);
        met = bench::printGoal(goal, r.Exact) && met;
        std::snprintf(goal, sizeof goal, "at 2 x %d objects at most one round trip per block for every kind (%s)", r.Objects,
                      qPrintable(r.Trips.join(QStringLiteral(", "))));
        met = bench::printGoal(goal, r.OneTripPerBlock) && met;
        if (r.Objects == 1000) {
            met = bench::printGoalAt("at 2 x 1,000 objects the window within 2 x pg_dump x2 + diff", r.Ratio, 2.0,
                                     "pg_dump -s x2 + diff") && met;
        } else {
            std::printf("at 2 x %d objects the window's median ratio to pg_dump x2 + diff: wall %.2f, cpu %.2f (printed, not "
                        "judged)\n", r.Objects, r.Ratio.Wall, r.Ratio.Cpu);
        }
    }
    if (results.size() == 2) {
        // Per kind: a kind that grows faster than its objects shows up by name.
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            const double window1 = results[0].KindWindowPerPair.at(k), window10 = results[1].KindWindowPerPair.at(k);
            const double server1 = results[0].KindServerPerRow.at(k), server10 = results[1].KindServerPerRow.at(k);
            const double least1 = results[0].KindServerLeast.at(k), least10 = results[1].KindServerLeast.at(k);
            char goal[300];
            std::snprintf(goal, sizeof goal, "kind %s linear: window %.3f ms a pair at 10,000 <= 1.2 x %.3f at 1,000 (%.2f x)",
                          kKinds[k].first, window10, window1, window10 / window1);
            met = bench::printGoal(goal, window10 <= 1.2 * window1) && met;
            std::printf("  its block statements on the server, a row at 10,000 against 1,000: median %.4f / %.4f ms (%.2f x), "
                        "least %.4f / %.4f ms (%.2f x), printed, not judged\n",
                        server10, server1, server10 / std::max(1e-9, server1), least10, least1, least10 / std::max(1e-9, least1));
        }
        const double perPair1 = results[0].Window / results[0].Pairs;
        const double perPair10 = results[1].Window / results[1].Pairs;
        char goal[200];
        std::snprintf(goal, sizeof goal,
                      "time linear to 2 x 10,000: %.3f ms per compared pair at 10,000 <= 1.2 x %.3f at 1,000 (%.2f x)", perPair10,
                      perPair1, perPair10 / perPair1);
        met = bench::printGoal(goal, perPair10 <= 1.2 * perPair1) && met;
    }
    return met ? 0 : 1;
}

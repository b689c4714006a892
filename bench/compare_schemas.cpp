// The object comparison window on two schemas of 1,000 objects each against pg_dump and diff.
//
// A database (made once: bench_compare1000, checked at every start and made again when its
// fixture is not the one below) holds schemas a and b with 125 objects of each of the eight
// kinds the window compares (tables, indexes, views, functions, types, triggers, sequences,
// rules); the tenth, twentieth ... hundred-and-twentieth object of each kind differs between
// them: 12 of each kind, 96 in all (a table has an extra column, an index another column, a
// view another condition, a function the body `SELECT a + 1` instead of `SELECT a`, a type
// another attribute type, a trigger another event, a sequence another start, a rule another
// action). In alternating pairs: the real comparison window of a main window and connection
// window compares a with b (all kinds, the 実行 button); then `pg_dump -s -n a`,
// `pg_dump -s -n b` and `diff` of the two run one after another.
// Goals: every comparison reports exactly the 96 differences made, by kind and name (a made
// difference not reported, or any other row that is not "内容一致", is "missed" whatever the
// time); the window's median within 5 x the median of the three programs together. Also
// printed: the catalog round trips of one comparison per compared pair and pairs per second.
//
//   set -a; . /tmp/vantor-pg-<port>/env; set +a; build/bench/bench_compare_schemas [pairs]
#include "bench_db.h"
#include "bench_window.h"

#include "core/kdsub_msg.h"
#include "main/program_windows.h"
#include "transfer/compare_window.h"

#include <QAction>
#include <QFile>
#include <QSet>

#include <cstdio>

namespace {

using bench::ms;

const char *const kDatabase = "bench_compare1000";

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

// "KIND name" of each difference the fixture makes: the objects 10, 20 ... 120 of each kind.
QSet<QString> MadeDifferences()
{
    QSet<QString> made;
    for (const auto &[kind, letter] : kKinds)
        for (int i = 10; i <= 125; i += 10)
            made.insert(QStringLiteral("%1 %2%3").arg(QLatin1String(kind)).arg(QLatin1Char(letter)).arg(i));
    return made;
}

// True when the kept database holds the fixture below: 125 objects of each kind in each
// schema and the two kinds of function body (a database made by an older fixture is made
// again).
bool FixtureInPlace(db::Connection &c)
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
    return facts == QStringLiteral("250 250 250 250 250 250 250 a.f10:SELECT a,a.f9:SELECT a,b.f10:SELECT a + 1,b.f9:SELECT a");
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
    return l.join(QStringLiteral(", "));
}

void EnsureDatabase()
{
    db::Connection admin;
    bench::setParams(admin, QStringLiteral("postgres"));
    admin.open();
    if (bench::scalar(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = 'bench_compare1000'")) != QLatin1String("0")) {
        db::Connection kept;
        bench::setParams(kept, QLatin1String(kDatabase));
        kept.open();
        if (FixtureInPlace(kept))
            return;
        kept.close();
        std::printf("%s holds another fixture: made again\n", kDatabase);
        Exec(admin, QStringLiteral("DROP DATABASE bench_compare1000 WITH (FORCE)"));
    }
    std::printf("making %s ...\n", kDatabase);
    Exec(admin, QStringLiteral("CREATE DATABASE bench_compare1000"));
    db::Connection c;
    bench::setParams(c, QLatin1String(kDatabase));
    c.open();
    for (const char *s : {"a", "b"}) {
        const QString schema = QLatin1String(s);
        // In schema b, every tenth object of a kind differs from its twin in a.
        Exec(c, QStringLiteral(
                    "CREATE SCHEMA %1;"
                    "CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                    "DO $$DECLARE d text; BEGIN FOR i IN 1..125 LOOP"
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
                    .arg(schema));
    }
    Exec(c, QStringLiteral("ANALYZE"));
    if (!FixtureInPlace(c))
        std::printf("the fixture was not made as intended\n");
}

double PeersMs(const QString &Folder)
{
    QElapsedTimer t;
    t.start();
    for (const char *s : {"a", "b"}) {
        QProcess p;
        p.setStandardOutputFile(Folder + QStringLiteral("/") + QLatin1String(s) + QStringLiteral(".sql"));
        p.start(QStringLiteral("pg_dump"), {QStringLiteral("-s"), QStringLiteral("-n"), QLatin1String(s), QLatin1String(kDatabase)});
        p.waitForFinished(-1);
    }
    QProcess d;
    d.setStandardOutputFile(QProcess::nullDevice());
    d.start(QStringLiteral("diff"), {Folder + QStringLiteral("/a.sql"), Folder + QStringLiteral("/b.sql")});
    d.waitForFinished(-1);
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 5;
    EnsureDatabase();
    SetMessageBoxHook([](MessageBoxRequest &) { return IDOK; });
    RegisterProgramWindows();
    benchwin::MainWindow win{QString::fromLatin1(kDatabase)};
    TfrmComp *w = TfrmComp::ShowWindow(win.Conn);
    QCoreApplication::processEvents();
    w->cmbSchema1->setEditText(QStringLiteral("a"));
    w->cmbSchema2->setEditText(QStringLiteral("b"));
    QTemporaryDir dir;

    std::printf("comparison of two schemas of 1,000 objects, %d pairs\n", pairs);
    std::printf("load average before: %s\n", qPrintable(bench::loadAverage()));
    const QSet<QString> made = MadeDifferences();
    std::vector<double> program, peers;
    qint64 trips = 0;
    int rows = 0;
    bool exact = true;
    for (int p = 0; p < pairs; ++p) {
        const qint64 before = win.Conn->dbsMain()->roundTrips();
        QElapsedTimer t;
        t.start();
        w->btnExecClick();
        program.push_back(ms(t));
        trips = win.Conn->dbsMain()->roundTrips() - before;
        rows = w->lstComp->topLevelItemCount();
        // The differences found must be exactly those made, in every run.
        const QSet<QString> found = ReportedDifferences(w);
        if (found != made) {
            exact = false;
            std::printf("  run %d: %lld of the %lld differences made reported\n", p + 1,
                        qint64((made & found).size()), qint64(made.size()));
            if (const QSet<QString> missing = made - found; !missing.isEmpty())
                std::printf("    not reported: %s\n", qPrintable(Listed(missing)));
            if (const QSet<QString> extra = found - made; !extra.isEmpty())
                std::printf("    reported but not made: %s\n", qPrintable(Listed(extra)));
        }
        peers.push_back(PeersMs(dir.path()));
    }
    int different = 0;
    for (int i = 0; i < rows; ++i)
        different += w->lstComp->topLevelItem(i)->text(5) == QStringLiteral("内容不一致") ? 1 : 0;
    auto print = [](const char *what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-22s min %8.1f  median %8.1f  max %8.1f ms\n", what, v.front(), bench::median(v), v.back());
    };
    // Round trips and time of each kind alone, to show where a comparison spends them.
    for (int k = 0; k < w->KindButtons.size(); ++k) {
        for (int j = 0; j < w->KindButtons.size(); ++j)
            w->KindButtons.at(j)->setChecked(j == k);
        const qint64 before = win.Conn->dbsMain()->roundTrips();
        QElapsedTimer t;
        t.start();
        w->btnExecClick();
        const double took = ms(t);
        const int n = w->lstComp->topLevelItemCount();
        std::printf("  kind %-10s pairs %4d  round trips %5lld (%.2f per pair)  %7.1f ms\n",
                    n ? qPrintable(w->lstComp->topLevelItem(0)->text(2)) : "-", n,
                    win.Conn->dbsMain()->roundTrips() - before,
                    n ? double(win.Conn->dbsMain()->roundTrips() - before) / n : 0.0, took);
    }
    print("window", program);
    print("pg_dump x2 + diff", peers);
    const double ratio = bench::median(program) / bench::median(peers);
    std::printf("pairs compared %d (%d differ), round trips %lld (%.2f per pair), %.0f pairs/s\n", rows, different, trips,
                rows ? double(trips) / rows : 0.0, rows / (bench::median(program) / 1000.0));
    std::printf("ratio %.2f\n", ratio);
    const bool found = bench::printGoal("every comparison reports exactly the 96 differences made (12 of each kind, by kind "
                                        "and name)", exact);
    const bool fast = bench::printGoal("the window's median within 5 x pg_dump x2 + diff", ratio <= 5);
    std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));
    w->close();
    UnregisterProgramWindows();
    return found && fast ? 0 : 1;
}

// The editors' script entries and opening times against the sandbox server:
// 1. script N sequences (default 5,000) of one schema through the editor table, side by
//    side with `pg_dump --schema-only -n` of that schema; goal: within 2 times its time;
// 2. open a sequence editor 50 times (build, load, first paint); goal: median under 100 ms;
// 3. open a schema editor 50 times with R roles (default 5,000); goal: median under 100 ms;
// 4. script 5,000 indexes and 5,000 constraints of one schema (100 tables with 50 indexes and
//    40 checks and 10 unique keys each) through the editor table, side by side with
//    `pg_dump --schema-only -n` of that schema; goal: within 2 times its time;
// 5. script T triggers (default 5,000, on 50 tables) of one schema through the editor table,
//    side by side with `pg_dump --schema-only -n` of that schema; goal: within 2 times.
// Parts 1, 4 and 5 script as the list's script output does (its loop scope and its batch of
// the announced objects, which reads the catalogs a block at a time), in alternating pairs
// with pg_dump (7); each also times the same loop once without the batch (one read per
// object, the editors' path) for comparison, and checks that both wrote the same text. Every
// goal is judged on the wall clock and on processor time (this process's for the scripts,
// pg_dump's process for pg_dump).
//
// Run with the sandbox's variables set (set -a; . /tmp/vantor-pg-<port>/env; set +a), under
// the offscreen platform: QT_QPA_PLATFORM=offscreen bench_editor_script [sequences] [roles]
// Exits non-zero when a goal is missed. A fourth argument sets T, a fifth the pairs.
#include "browser/fobject.h"
#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdreg.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "editors/editor_table.h"

#include "bench_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
QString env(const char *name) { return QString::fromLocal8Bit(qgetenv(name)); }

int Pairs = 7;

// Medians of 50 opens (build, load, first paint) of one object's editor: ms on each clock
// (negative when the editor did not open).
bench::TCost openMedian(TfrmObject *form, int code, const QString &schema, const QString &name)
{
    std::vector<double> times, cpu;
    for (int i = 0; i < 50; ++i) {
        bench::TStopwatch t;
        QWidget *w = form->OpenObject(code, schema, name);
        if (!w)
            return {-1, -1};
        w->resize(760, 520);
        w->show();
        w->grab(); // the first paint
        times.push_back(t.wallMs());
        cpu.push_back(t.cpuMs());
        if (auto *f = qobject_cast<TkdForm *>(w))
            f->SetModified(false);
        delete w;
        QCoreApplication::processEvents();
    }
    return {bench::median(times), bench::median(cpu)};
}

// `pg_dump --schema-only -n schema`: its time and its process's processor time.
bench::TCost dumpCost(const QString &schema, const QString &database)
{
    return bench::processCost(bench::clientProgram("pg_dump"),
                              {QStringLiteral("--schema-only"), QStringLiteral("-n"), schema, QStringLiteral("-h"), env("PGHOST"),
                               QStringLiteral("-p"), env("PGPORT"), QStringLiteral("-U"), env("PGUSER"), database});
}

// The script of a schema's objects (batched, as the script output runs it) against pg_dump of
// the schema, in alternating pairs; prints them and judges the goal of 2 x pg_dump.
template <class Script>
bool scriptPairs(const char *what, const QString &schema, const QString &database, Script &&script)
{
    const bench::TPairTimes t =
        bench::alternate(Pairs, [&] { return script(); }, [&] { return dumpCost(schema, database); });
    const bench::TRatios r = bench::printPairs(what, t, "script output", "pg_dump -s -n");
    char goal[128];
    std::snprintf(goal, sizeof goal, "%s within 2 x pg_dump -s -n", what);
    return bench::printGoalAt(goal, r, 2.0, "pg_dump -s -n");
}

// Objects of one kind in one schema: each name with its table (empty where the kind has none).
using TObjects = QList<QPair<QString, QString>>;

// Scripts `objects` of kind `code` into `sink` as the list's script output does (its loop
// scope and, when `batched`, its batch of the announced objects); its time on both clocks.
bench::TCost scriptObjects(TfrmObject *form, int code, const QString &schema, const TObjects &objects, bool batched,
                           TScriptSink &sink)
{
    bench::TStopwatch timer;
    const TfrmObject::TScriptLoopScope lookups(form);
    TScriptBatch batch(form);
    if (batched)
        for (const auto &[name, table] : objects)
            batch.Add(code, schema, name, table);
    for (const auto &[name, table] : objects)
        form->OutputScript(code, schema, name, sink, QString(), QString(), 0, table);
    return timer.cost();
}

// The script of `objects` (`noun` says what they are) read once per object and batched: whether
// both wrote the same text, then the batched script against pg_dump in pairs; whether both
// goals are met.
bool scriptBoth(const char *noun, TfrmObject *form, int code, const QString &schema, const TObjects &objects,
                const QString &database)
{
    TScriptSink single, sink;
    const bench::TCost one = scriptObjects(form, code, schema, objects, false, single);
    scriptObjects(form, code, schema, objects, true, sink);
    std::printf("script %d %s: %lld lines, %s; one read per object: %.0f ms\n", int(objects.size()), noun, sink.LineCount(),
                sink.Lines() == single.Lines() ? "same text" : "TEXT DIFFERS", one.Wall);
    char what[160];
    std::snprintf(what, sizeof what, "%s: the batched script's text is the editors' text", noun);
    const bool same = bench::printGoal(what, sink.Lines() == single.Lines());
    std::snprintf(what, sizeof what, "script of the %s", noun);
    return scriptPairs(what, schema, database, [&] {
        TScriptSink s;
        return scriptObjects(form, code, schema, objects, true, s);
    }) && same;
}

// Scripts `count` triggers (on 50 tables) through the editor table; whether the goal is met.
bool benchTriggers(TfrmObject *form, int count, const QString &database)
{
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_trg CASCADE"));
    form->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_trg"));
    form->ExecuteSQL(QStringLiteral("CREATE FUNCTION bench_trg.f() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NULL; END$f$"));
    form->ExecuteSQL(QStringLiteral("DO $$ BEGIN FOR i IN 1..50 LOOP EXECUTE format('CREATE TABLE bench_trg.t%1 (a int, b text)', i); END LOOP; END $$")
                         .arg(QStringLiteral("%s")));
    form->ExecuteSQL(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format("
                                    "'CREATE TRIGGER tr%2 BEFORE UPDATE OF b ON bench_trg.t%2 FOR EACH ROW "
                                    "WHEN (new.a > %2) EXECUTE FUNCTION bench_trg.f(%3, ''x'')', i, i % 50 + 1, i, i); END LOOP; END $$")
                         .arg(count)
                         .arg(QStringLiteral("%s"))
                         .arg(QStringLiteral("%L")));
    TObjects triggers;
    db::Query *q = form->OpenSQL(QStringLiteral("SELECT c.relname, t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                                "WHERE c.relnamespace = 'bench_trg'::regnamespace ORDER BY 1, 2"));
    while (!q->eof()) {
        triggers << qMakePair(q->field(1).asString(), q->field(0).asString());
        q->next();
    }
    q->close();
    const bool met = scriptBoth("triggers", form, 57, QStringLiteral("bench_trg"), triggers, database);
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA bench_trg CASCADE"));
    return met;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int roles = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int triggerCount = argc > 3 ? std::atoi(argv[3]) : 5000;
    Pairs = argc > 4 ? std::max(7, std::atoi(argv[4])) : 7;
    InitializeSharedUnit();
    LoadSettings();
    TkdOption::Global().UpdateToCommit = true;
    RegisterEditors();
    const QString database = env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : env("PGDATABASE");
    TfrmObject *form = TfrmObject::Create({env("PGHOST"), env("PGPORT"), database, QStringLiteral("public"), env("PGUSER"), env("PGPASSWORD")});
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_seq CASCADE"));
    form->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_seq"));
    form->ExecuteSQL(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE SEQUENCE bench_seq.s%2 START %2', i, i); END LOOP; END $$")
                         .arg(count)
                         .arg(QStringLiteral("%s")));

    bench::printLoad();
    TObjects names;
    db::Query *q = form->OpenSQL(QStringLiteral("SELECT relname FROM pg_class WHERE relnamespace = 'bench_seq'::regnamespace AND relkind = 'S' ORDER BY 1"));
    while (!q->eof()) {
        names << qMakePair(q->field(0).asString(), QString());
        q->next();
    }
    q->close();

    bool ok = scriptBoth("sequences", form, 58, QStringLiteral("bench_seq"), names, database);

    const bench::TCost seqOpen = openMedian(form, 58, QStringLiteral("bench_seq"), names.value(0).first);
    ok = bench::printGoalFigure("sequence editor open: median under 100 ms", 50, seqOpen.Wall, 100, seqOpen.Cpu, 100)
         && seqOpen.Wall >= 0 && ok;

    form->ExecuteSQL(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('CREATE ROLE bench_role_%2', i); END LOOP; END $$")
                         .arg(roles)
                         .arg(QStringLiteral("%s")));
    const bench::TCost schemaOpen = openMedian(form, 4, QString(), QStringLiteral("bench_seq"));
    std::printf("schema editor open with %d more roles\n", roles);
    ok = bench::printGoalFigure("schema editor open with many roles: median under 100 ms", 50, schemaOpen.Wall, 100,
                                schemaOpen.Cpu, 100)
         && schemaOpen.Wall >= 0 && ok;
    form->ExecuteSQL(QStringLiteral("DO $$ BEGIN FOR i IN 1..%1 LOOP EXECUTE format('DROP ROLE bench_role_%2', i); END LOOP; END $$")
                         .arg(roles)
                         .arg(QStringLiteral("%s")));
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA bench_seq CASCADE"));

    // Indexes and constraints.
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_ix CASCADE"));
    form->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_ix"));
    form->ExecuteSQL(QStringLiteral(
        "DO $$ BEGIN FOR t IN 1..100 LOOP "
        "EXECUTE format('CREATE TABLE bench_ix.t%s (id int, a int, b text, c int)', t); "
        "FOR i IN 1..50 LOOP EXECUTE format('CREATE INDEX t%s_ix%s ON bench_ix.t%s (a DESC, b text_pattern_ops) WHERE c > %s', t, i, t, i); END LOOP; "
        "FOR i IN 1..40 LOOP EXECUTE format('ALTER TABLE bench_ix.t%s ADD CONSTRAINT t%s_ck%s CHECK (c > %s) NOT VALID', t, t, i, i); END LOOP; "
        "FOR i IN 1..10 LOOP EXECUTE format('ALTER TABLE bench_ix.t%s ADD CONSTRAINT t%s_uq%s UNIQUE (a, c) WITH (fillfactor = 80)', t, t, i); END LOOP; "
        "END LOOP; END $$"));
    QList<QPair<QString, QString>> indexes, constraints;
    q = form->OpenSQL(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_index i ON i.indexrelid = c.oid "
                                     "WHERE c.relnamespace = 'bench_ix'::regnamespace AND NOT EXISTS "
                                     "(SELECT 1 FROM pg_constraint k WHERE k.conindid = c.oid) ORDER BY 1"));
    while (!q->eof()) {
        indexes << qMakePair(q->field(0).asString(), QString());
        q->next();
    }
    q->close();
    q = form->OpenSQL(QStringLiteral("SELECT k.conname, t.relname FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid "
                                     "WHERE t.relnamespace = 'bench_ix'::regnamespace ORDER BY 2, 1"));
    while (!q->eof()) {
        constraints << qMakePair(q->field(0).asString(), q->field(1).asString());
        q->next();
    }
    q->close();
    const auto runIx = [&](bool batched, TScriptSink &sink, double &ixSeconds, double &conSeconds) {
        const TfrmObject::TScriptLoopScope lookups(form);
        QElapsedTimer t;
        t.start();
        const bench::TStopwatch whole;
        {
            TScriptBatch batch(form);
            if (batched)
                for (const auto &ix : indexes)
                    batch.Add(46, QStringLiteral("bench_ix"), ix.first, QString());
            for (const auto &ix : indexes)
                form->OutputScript(46, QStringLiteral("bench_ix"), ix.first, sink);
        }
        ixSeconds = t.nsecsElapsed() / 1e9;
        t.restart();
        TScriptBatch batch(form);
        if (batched)
            for (const auto &k : constraints)
                batch.Add(66, QStringLiteral("bench_ix"), k.first, k.second);
        for (const auto &k : constraints)
            form->OutputScript(66, QStringLiteral("bench_ix"), k.first, sink, QString(), QString(), 0, k.second);
        conSeconds = t.nsecsElapsed() / 1e9;
        return whole.cost();
    };
    TScriptSink ixSingle, ixSink;
    double ixOne = 0, conOne = 0, ixTime = 0, conTime = 0;
    runIx(false, ixSingle, ixOne, conOne);
    runIx(true, ixSink, ixTime, conTime);
    std::printf("script %d indexes: %.2f s; %d constraints: %.2f s (%lld lines, %s); one read per object: %.2f + %.2f s\n",
                int(indexes.size()), ixTime, int(constraints.size()), conTime, ixSink.LineCount(),
                ixSink.Lines() == ixSingle.Lines() ? "same text" : "TEXT DIFFERS", ixOne, conOne);
    ok = bench::printGoal("indexes and constraints: the batched script's text is the editors' text",
                          ixSink.Lines() == ixSingle.Lines()) && ok;
    ok = scriptPairs("script of the indexes and constraints", QStringLiteral("bench_ix"), database, [&] {
        TScriptSink s;
        double a = 0, b = 0;
        return runIx(true, s, a, b);
    }) && ok;
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA bench_ix CASCADE"));
    ok = benchTriggers(form, triggerCount, database) && ok;
    delete form;
    bench::printLoad();
    return ok ? 0 : 1;
}

// The test-data generator against the sandbox server: N rows (default 1,000,000) into a
// table of 10 columns (sequences, random numbers, texts, dates, a value list, a NULL ratio of
// 10 %) with a commit every 50 rows, beside psql's `\copy … FROM` of the same rows written to
// a CSV file from the same seed into a twin table; in alternating pairs (generator, COPY, …).
// Goal: the generator's median within 12 times COPY's median. Then rows per second of a
// per-parent run and of an update run, the time of a test run on a table of many rows beside
// one on an empty table, and the peak memory a 1,000,000-row link table adds (goal: < 50 MB).
//
// Run with the sandbox's variables set (set -a; . /tmp/vantor-pg-<port>/env; set +a):
//   build/bench/bench_datagen_insert [rows [pairs]]
// Exits non-zero when a goal is missed.
#include "bench_db.h"

#include "browser/fobject.h"
#include "core/kdreg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "transfer/datagen_run.h"

#include <QFile>
#include <QTextStream>

#include <random>

namespace {

using bench::env;

// A random source with a fixed seed, so that the generator and the CSV file get the same rows.
class TSeeded : public TRandomSource {
public:
    explicit TSeeded(quint64 Seed) : FEngine(Seed) {}
    // Yields a value from 0 to n - 1, so n = 4 gives 0, 1, 2 or 3. The guard is needed because the
    // distribution requires a lower bound no greater than the upper one, which n = 0 would break.
    qint64 Random(qint64 n) override
    {
        return n <= 0 ? 0 : std::uniform_int_distribution<qint64>(0, n - 1)(FEngine);
    }
private:
    // Moves on with every draw. Two sources of one seed agree only while they are asked for the
    // same n in the same order, so each run that must repeat the rows needs a new TSeeded.
    std::mt19937_64 FEngine;
};

// Drops every log message, so the timed runs print nothing between the figures.
class TQuietHost : public TDataGenRunHost {
public:
    void Log(const QString &, bool) override {}
};

// The model of the benchmark table: every kind the run is measured with.
void SetKinds(TDataGenModel &M)
{
    // The index goes into Columns unchecked, so ReadColumns must have filled the model from a
    // table that has all the names used below.
    auto col = [&](const char *Name) -> TColParams & { return M.Columns[std::size_t(M.IndexOf(QLatin1String(Name)))]; };
    TColParams &id = col("id");
    id.SetType = stSeqNum, id.NumFrom = 1, id.Marume = 1;
    TColParams &code = col("code");
    code.SetType = stSeqNum, code.NumFrom = 1, code.Marume = 1, code.StrFull = true, code.FlgPrefix = true;
    code.StrPrefix = QStringLiteral("C");
    TColParams &qty = col("qty");
    qty.SetType = stRandNum, qty.NumTo = 1000;
    TColParams &price = col("price");
    price.SetType = stRandNum, price.NumTo = 10000;
    TColParams &name = col("name");
    name.SetType = stRandStr, name.StrType = strAlpha, name.StrDigit = QStringLiteral("10");
    TColParams &kana = col("kana");
    kana.SetType = stRandStr, kana.StrType = strWide, kana.StrDigit = QStringLiteral("8");
    TColParams &made = col("made");
    made.SetType = stRandDate, made.DateFrom = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    made.DateTo = QDateTime(QDate(2025, 12, 31), QTime(0, 0));
    TColParams &at = col("at");
    at.SetType = stSeqDtTm, at.DateFrom = QDateTime(QDate(2016, 9, 29), QTime(10, 0));
    TColParams &color = col("color");
    color.SetType = stIn, color.Variable = {QStringLiteral("赤"), QStringLiteral("青"), QStringLiteral("緑"), QStringLiteral("黄")};
    // The only column given a NULL ratio here, so the one through which the unquoted empty CSV
    // field gets exercised.
    TColParams &note = col("note");
    note.SetType = stRandStr, note.StrType = strAlnum, note.StrDigit = QStringLiteral("20"), note.NullPar = 10;
}

// The same rows as CSV (NULL unquoted empty, every value quoted).
void WriteCsv(TDataGenModel &M, qint64 Rows, quint64 Seed, const QString &Path)
{
    // Draws from its own source, row by row from row 0. The file matches a run's rows only if that
    // run starts with the same seed and the same column kinds.
    TSeeded random(Seed);
    TValueGenerator g(M, TGenMode::Normal, random);
    QFile f(Path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray line;
    for (qint64 r = 0; r < Rows; ++r) {
        line.clear();
        const auto values = g.RowValues(r);
        // The comma goes before every value but the first, whether or not the value is NULL, so
        // the field count stays right: the values 1, NULL and a"b become "1",,"a""b".
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                line += ',';
            // An empty text still gets its quotes. COPY's csv format reads "" as an empty string
            // and a bare empty field as NULL, so leaving them out would change the data.
            if (values[i]) {
                line += '"';
                line += values[i]->toUtf8().replace("\"", "\"\"");
                line += '"';
            }
        }
        line += '\n';
        f.write(line);
    }
}

// psql's whole process: seconds of wall clock and of processor time.
bench::TCost Psql(const QString &Command, const QString &Database)
{
    // Divides milliseconds by 1000 to match the seconds in which main keeps the generator's times.
    // A backslash command must be the whole of a -c argument, so Command cannot mix \copy with
    // SQL.
    const bench::TCost c = bench::psqlProcess({QStringLiteral("-d"), Database, QStringLiteral("-c"), Command});
    return {c.Wall / 1000, c.Cpu / 1000};
}

} // namespace

// Runs the measurements one after another in a schema of its own, bench_dg, which it drops first
// in case an earlier run left it behind, and again at the end. The stages build on each other: the
// update run needs the rows that the last COPY pair left in t. Two goals feed the exit code,
// link-table memory and the ratio to COPY; the other figures are only printed. Without the sandbox
// it returns 2 before touching a database.
int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const qint64 rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // Five pairs are the minimum: an argument of 3, or one that is no number, still gives 5.
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
    InitializeSharedUnit();
    LoadSettings();
    // Set after LoadSettings, so that this value holds whatever the stored settings say.
    TkdOption::Global().UpdateToCommit = true;
    // Kept in a variable because the form and psql must both connect to the same database.
    const QString database = env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : env("PGDATABASE");
    TfrmObject *form = TfrmObject::Create({env("PGHOST"), env("PGPORT"), database, QStringLiteral("public"), env("PGUSER"), env("PGPASSWORD")});
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA IF EXISTS bench_dg CASCADE"));
    form->ExecuteSQL(QStringLiteral("CREATE SCHEMA bench_dg"));
    const QString columns = QStringLiteral(
        "(id integer PRIMARY KEY, code varchar(12), qty integer, price numeric(10,2), name varchar(20), kana varchar(20),"
        " made date, at timestamp, color text, note varchar(30))");
    // Both tables share one column list, so each side maintains the same primary key and the
    // EXCEPT further down can compare them column by column.
    form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_dg.t ") + columns);
    form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_dg.t2 ") + columns);
    TQuietHost host;
    bool ok = true;

    // ---- memory of a large link table ---------------------------------------------------
    form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_dg.link AS SELECT 'L' || g AS v FROM generate_series(1, 1000000) g"));
    {
        TDataGenModel m;
        ReadColumns(form, QStringLiteral("bench_dg"), QStringLiteral("t2"), m);
        SetKinds(m);
        TColParams &name = m.Columns[std::size_t(m.IndexOf(QStringLiteral("name")))];
        // Clears the random-text kind that SetKinds has just given this column before the link
        // kind is set up.
        name.ResetKind();
        name.SetType = stLink, name.LinkOwner = QStringLiteral("bench_dg"), name.LinkTable = QStringLiteral("link");
        name.LinkColumn = QStringLiteral("v");
        // A peak never falls, so this stage comes before the large runs: memory they had already
        // used would hide what the link table adds. The model is built before this reading and
        // stays out of the difference.
        const long before = bench::peakKb();
        TSeeded random(7);
        TRunOptions o;
        o.Count = 20000;
        QElapsedTimer t;
        t.start();
        TDataGenRunner(form, m, random, host).Run(o);
        const double s = double(t.nsecsElapsed()) / 1e9;
        const double added = double(bench::peakKb() - before) / 1024.0;
        std::printf("link table of 1,000,000 rows, %lld rows generated in %.2f s: peak memory +%.1f MB\n", o.Count, s, added);
        // The call stands left of && so that the goal is checked and printed even when ok is
        // already false. The same holds for the COPY goal below.
        ok = bench::printGoalAt("a link table of 1,000,000 rows adds under 50 MB of peak memory", added, added < 50, "MB") && ok;
        form->ExecuteSQL(QStringLiteral("TRUNCATE bench_dg.t2"));
    }

    // ---- normal run beside COPY ----------------------------------------------------------
    TDataGenModel model;
    // This model serves the CSV file and every pair, and the update stage copies it, so its kinds
    // must not change in between.
    ReadColumns(form, QStringLiteral("bench_dg"), QStringLiteral("t"), model);
    SetKinds(model);
    // Deletes the directory with the CSV file when main ends, so it has to outlive the pairs, in
    // which psql reads the file anew each time.
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    const quint64 seed = 20161029;
    WriteCsv(model, rows, seed, csv);
    bench::TPairTimes t; // seconds
    TRunOptions normal;
    normal.Count = rows;
    normal.CommitInterval = 50;
    for (int i = 0; i < pairs; ++i) {
        // Every run numbers id from 1 again, so rows left from the previous pair would violate the
        // primary key.
        form->ExecuteSQL(QStringLiteral("TRUNCATE bench_dg.t"));
        // Has the server write out its dirty pages before the clock starts, so that neither side
        // pays for the other's writes. CHECKPOINT needs a role with the right to run it.
        form->ExecuteSQL(QStringLiteral("CHECKPOINT"));
        // A new source per pair: carrying one on would give rows other than those in the CSV file.
        TSeeded random(seed);
        bench::TStopwatch sw;
        TDataGenRunner(form, model, random, host).Run(normal);
        // Processor time here is this process's and, for the peer, psql's. The server's work shows
        // only in the wall clock of both.
        const bench::TCost c = sw.cost();
        t.Program.push_back(c.Wall / 1000);
        t.ProgramCpu.push_back(c.Cpu / 1000);
        form->ExecuteSQL(QStringLiteral("TRUNCATE bench_dg.t2"));
        form->ExecuteSQL(QStringLiteral("CHECKPOINT"));
        const bench::TCost peer = Psql(QStringLiteral("\\copy bench_dg.t2 FROM '%1' WITH (FORMAT csv)").arg(csv), database);
        t.Peer.push_back(peer.Wall);
        t.PeerCpu.push_back(peer.Cpu);
    }
    // Both tables still hold the last pair's rows. The query counts the distinct rows of t that t2
    // lacks, with NULLs comparing as equal, so 0 is expected. The result is printed but does not
    // affect ok.
    const QString same = bench::scalar(*form->dbsMain(),
        QStringLiteral("SELECT count(*) FROM (SELECT * FROM bench_dg.t EXCEPT SELECT * FROM bench_dg.t2) d"));
    std::printf("load average %s, %d pairs, %lld rows, commit every 50\n", qPrintable(bench::loadAverage()), pairs, rows);
    const bench::TRatios ratio = bench::printPairs("the generator (prepared, pipelined) against psql \\copy FROM csv", t,
                                                   "generator", "psql \\copy", "s");
    std::printf("rows differing between the two tables: %s\n", same.toUtf8().constData());
    std::printf("generator %.0f rows/s\n", double(rows) / bench::median(t.Program));
    ok = bench::printGoalAt("generated rows within 12 x psql \\copy of the same rows", ratio, 12, "psql \\copy FROM csv") && ok;

    // ---- per parent row and update -------------------------------------------------------
    {
        form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_dg.p (id integer PRIMARY KEY, label text)"));
        // One parent per 100 rows and ten children each: 1,000,000 rows make 10,000 parents and
        // 100,000 generated rows, the rows / 10 used in the printout.
        form->ExecuteSQL(QStringLiteral("INSERT INTO bench_dg.p SELECT g, 'p' || g FROM generate_series(1, %1) g").arg(rows / 100));
        form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_dg.c (pid integer REFERENCES bench_dg.p, seq integer, qty integer,"
                                        " name varchar(20), PRIMARY KEY (pid, seq))"));
        TDataGenModel m;
        ReadColumns(form, QStringLiteral("bench_dg"), QStringLiteral("c"), m);
        // Columns are addressed by position, in the order of the CREATE TABLE above: pid, seq,
        // qty, name. Reordering that statement means changing these indexes too.
        m.Columns[0].SetType = stMaster, m.Columns[0].LinkColumn = QStringLiteral("id");
        m.Columns[1].SetType = stSeqNum, m.Columns[1].NumFrom = 1, m.Columns[1].Marume = 1;
        m.Columns[2].SetType = stRandNum, m.Columns[2].NumTo = 100;
        m.Columns[3].SetType = stRandStr, m.Columns[3].StrDigit = QStringLiteral("10");
        TRunOptions o;
        o.Mode = TGenMode::Master;
        o.MasterSchema = QStringLiteral("bench_dg");
        o.MasterTable = QStringLiteral("p");
        // Equal bounds fix the number of children per parent, which keeps the row total known in
        // advance.
        o.CountFrom = o.CountTo = 10;
        TSeeded random(1);
        QElapsedTimer t;
        t.start();
        TDataGenRunner(form, m, random, host).Run(o);
        const double s = double(t.nsecsElapsed()) / 1e9;
        std::printf("per parent row: %lld rows in %.2f s, %.0f rows/s\n", rows / 10, s, double(rows / 10) / s);
    }
    {
        // Works on a copy, in which only qty and name keep their kinds, so the run updates two
        // columns and leaves the key alone.
        TDataGenModel m = model;
        for (TColParams &c : m.Columns)
            if (c.ColumnName != QLatin1String("qty") && c.ColumnName != QLatin1String("name"))
                c.ResetKind();
        TRunOptions o;
        o.Mode = TGenMode::Update;
        // The ids in t run from 1 to rows, so the condition selects exactly rows / 10 of them:
        // 100,000 by default.
        o.Where = QStringLiteral("id <= %1").arg(rows / 10);
        TSeeded random(2);
        QElapsedTimer t;
        t.start();
        TDataGenRunner(form, m, random, host).Run(o);
        const double s = double(t.nsecsElapsed()) / 1e9;
        std::printf("update by key: %lld rows in %.2f s, %.0f rows/s\n", rows / 10, s, double(rows / 10) / s);
    }

    // ---- test run on a large table and on an empty one ------------------------------------
    {
        form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_dg.big (id integer PRIMARY KEY, v text)"));
        form->ExecuteSQL(QStringLiteral("INSERT INTO bench_dg.big SELECT g, 'v' || g FROM generate_series(1, %1) g").arg(rows * 10));
        form->ExecuteSQL(QStringLiteral("ANALYZE bench_dg.big"));
        form->ExecuteSQL(QStringLiteral("CREATE TABLE bench_dg.empty (id integer PRIMARY KEY, v text)"));
        // Gives the median time of `pairs` test runs on one table, each from the same seed. In
        // update mode the kind of id is reset again, so that only v gets new values.
        auto test = [&](const char *Table, TGenMode Mode) {
            TDataGenModel m;
            ReadColumns(form, QStringLiteral("bench_dg"), QLatin1String(Table), m);
            m.Columns[0].SetType = stSeqNum, m.Columns[0].NumFrom = 1, m.Columns[0].Marume = 1;
            m.Columns[1].SetType = stRandStr, m.Columns[1].StrDigit = QStringLiteral("10");
            if (Mode == TGenMode::Update)
                m.Columns[0].ResetKind();
            TRunOptions o;
            o.Mode = Mode;
            o.Count = 100;
            std::vector<double> v;
            for (int i = 0; i < pairs; ++i) {
                TSeeded random(3);
                QElapsedTimer t;
                t.start();
                // The callback receives a SELECT from the test run and counts its rows on the
                // server, so the measured time includes reading the result as well as producing
                // it.
                TDataGenRunner(form, m, random, host).TestRun(o, [&](const QString &Select) {
                    bench::scalar(*form->dbsMain(), QStringLiteral("SELECT count(*) FROM (") + Select + QStringLiteral(") s"));
                });
                v.push_back(double(t.nsecsElapsed()) / 1e9);
            }
            return bench::median(v);
        };
        const double big = test("big", TGenMode::Normal), empty = test("empty", TGenMode::Normal);
        const double bigU = test("big", TGenMode::Update), emptyU = test("empty", TGenMode::Update);
        std::printf("test run, %lld rows vs empty: normal %.3f s vs %.3f s, update %.3f s vs %.3f s\n", rows * 10, big,
                    empty, bigU, emptyU);
    }
    form->ExecuteSQL(QStringLiteral("DROP SCHEMA bench_dg CASCADE"));
    // Deleted last, because the runners, the scalar queries and the DROP above all work through
    // this form's connection.
    delete form;
    return ok ? 0 : 1;
}

// Time from a code-assist request to the shown popup on schemas of many tables (default 50,000
// and 200,000), beside psql running the same catalog statement the popup sends (same relations,
// same conditions, same order and bound), in alternating pairs (popup, psql, popup, psql ...).
// Every popup reads the catalog as after DDL or a reload (the connection's kept lists dropped),
// on the program's one session, whose server-side catalog caches are warm after the first
// request. The peer is therefore psql's second run of the statement in its session: each pair
// starts a psql session that runs it once untimed and then again under \timing, and the
// second time is the peer's figure (the first run in a new session also fills the session's
// catalog caches, which at 50,000 tables took ten times as long).
//
// The tables live in the database vantor_bench_assist, made in a tablespace in /dev/shm (the
// catalogs of 250,000 tables would not fit the build machine's disk); both are dropped at the
// end unless --keep is given. Run against the sandbox server:
//   set -a; . /tmp/vantor-pg-<port>/env; set +a
//   QT_QPA_PLATFORM=offscreen build/bench/bench_codeassist [--keep] [tables ...] [--pairs N] [--shot FOLDER]
// (--shot saves each request's first popup as FOLDER/<tables>-<n>.png, for a look at it)
// Goals: the popup's median within 20 ms and its processor time within 10 ms at 50,000 tables,
// within 150 ms (both clocks) at 200,000, for a prefix matching every table, a case variant of
// it, a longer prefix and `schema.`; the popup's wall-clock and processor time against psql's
// for its second run of the statement (its processor time read from its process) are printed
// beside them, pair by pair. Exits non-zero when a goal is missed.
#include "bench_db.h"

#include "controls/kdcodeassist.h"
#include "controls/kdmemo.h"
#include "core/kdassist.h"
#include "core/kdreserve.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"

#include <QDir>
#include <QVBoxLayout>

namespace {

const QString Database = QStringLiteral("vantor_bench_assist");
const QString Tablespace = QStringLiteral("vantor_bench_assist_shm");

QString ShmFolder() { return QStringLiteral("/dev/shm/vantor-bench-assist-%1").arg(bench::env("PGPORT")); }

void Run(db::Connection &c, const QString &sql)
{
    db::Query q(&c);
    q.setParamCreation(false);
    q.setSql(sql);
    q.execute();
}

// The database in a tablespace in memory (the server runs as the postgres user, which must
// own the folder).
void MakeDatabase()
{
    db::Connection admin;
    bench::setParams(admin, bench::env("PGDATABASE"));
    admin.open();
    if (bench::scalar(admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(Database)) != u"0")
        return;
    if (bench::scalar(admin, QStringLiteral("SELECT count(*) FROM pg_tablespace WHERE spcname = '%1'").arg(Tablespace)) == u"0") {
        QDir().mkpath(ShmFolder());
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), ShmFolder()});
        Run(admin, QStringLiteral("CREATE TABLESPACE %1 LOCATION '%2'").arg(Tablespace, ShmFolder()));
    }
    Run(admin, QStringLiteral("CREATE DATABASE %1 TABLESPACE %2").arg(Database, Tablespace));
}

void DropDatabase()
{
    db::Connection admin;
    bench::setParams(admin, bench::env("PGDATABASE"));
    admin.open();
    Run(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(Database));
    Run(admin, QStringLiteral("DROP TABLESPACE IF EXISTS %1").arg(Tablespace));
    QDir(ShmFolder()).removeRecursively();
}

// Schema big_<n> of n tables t1 .. tn, each with a primary key (so the indexes and the
// constraints start with "t" as well); kept between runs.
QString MakeSchema(db::Connection &c, int tables)
{
    const QString schema = QStringLiteral("big_%1").arg(tables);
    const QString have = bench::scalar(c, QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                                         "c.relnamespace WHERE n.nspname = '%1' AND c.relkind = 'r'")
                                              .arg(schema));
    if (have.toInt() == tables)
        return schema;
    QElapsedTimer t;
    t.start();
    Run(c, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
    Run(c, QStringLiteral("CREATE SCHEMA %1").arg(schema));
    Run(c, QStringLiteral("SET synchronous_commit = off"));
    for (int from = 1; from <= tables; from += 1000)
        Run(c, QStringLiteral("DO $$ BEGIN FOR i IN %1..%2 LOOP EXECUTE format("
                              "'CREATE TABLE %3.t%s (id integer PRIMARY KEY)', i); END LOOP; END $$")
                   .arg(from)
                   .arg(qMin(tables, from + 999))
                   .arg(schema));
    Run(c, QStringLiteral("VACUUM ANALYZE pg_catalog.pg_class, pg_catalog.pg_type, pg_catalog.pg_constraint, "
                          "pg_catalog.pg_index, pg_catalog.pg_attribute, pg_catalog.pg_depend, pg_catalog.pg_proc, "
                          "pg_catalog.pg_trigger, pg_catalog.pg_rewrite, pg_catalog.pg_namespace"));
    std::printf("created %d tables in %s in %.1f s\n", tables, qPrintable(schema), t.elapsed() / 1000.0);
    return schema;
}

// The popup's catalog statement with its values written in, for psql.
QString PeerStatement(const QString &schema, const QString &prefix)
{
    const kdassist::TObjectsStatement st = kdassist::ObjectsStatement(
        schema, kdassist::TrimControl(prefix).toUpper(), 0, kdassist::kAssistObjectRows + 1);
    QString sql = st.Sql;
    // longer names first, so that :LIKE1 is not taken for a part of :LIKE10
    QList<QPair<QString, QString>> params = st.Params;
    std::sort(params.begin(), params.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[name, value] : params)
        sql.replace(QLatin1Char(':') + name, QuoteLiteral(value));
    return sql;
}

// psql's time for the statement read through a cursor as the data layer reads the popup's
// statement (declare, fetch blocks of 1,000 rows until one comes back short: two for the
// statement's at most 1,001 rows; close; in one transaction): one psql session runs the
// block twice under \timing; the second block's statements' times summed. The server plans a cursor's statement for its first rows, a plain
// statement for all of them, so this is the same work as the popup's read where psql's plain
// statement may be planned differently.
double PsqlCursorSecondMs(const QString &sql)
{
    QTemporaryFile file;
    file.open();
    file.write("\\o /dev/null\n\\timing on\n");
    QByteArray block = "BEGIN;\nDECLARE c NO SCROLL CURSOR FOR " + sql.toUtf8() + ";\n";
    block += "FETCH FORWARD 1000 FROM c;\nFETCH FORWARD 1000 FROM c;\nCLOSE c;\nCOMMIT;\n";
    file.write(block + block);
    file.flush();
    QProcess p;
    p.start(bench::clientProgram("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), Database,
                                     QStringLiteral("-f"), file.fileName()});
    p.waitForFinished(-1);
    std::vector<double> times;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("Time: "))
            times.push_back(line.mid(6).split(' ').value(0).toDouble());
    double second = 0;
    for (size_t i = times.size() / 2; i < times.size(); ++i)
        second += times[i];
    return second;
}

void PrintRange(const char *label, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("    %-8s min %7.1f  median %7.1f  max %7.1f ms\n", label, v.front(), bench::median(v), v.back());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    bool keep = false;
    QString shots;
    int pairs = 7;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == u"--keep")
            keep = true;
        else if (a == u"--shot" && i + 1 < argc)
            shots = QString::fromLocal8Bit(argv[++i]);
        else if (a == u"--pairs" && i + 1 < argc)
            pairs = std::max(5, std::atoi(argv[++i]));
        else if (a.toInt() > 0)
            sizes.push_back(a.toInt());
    }
    if (sizes.empty())
        sizes = {50000, 200000};

    MakeDatabase();
    db::Connection conn;
    bench::setParams(conn, Database);
    conn.open();

    TkdOption::Global().CodeAssist = true;
    QWidget win;
    auto *lay = new QVBoxLayout(&win);
    auto *memo = new TkdMemo(&win);
    lay->addWidget(memo);
    QStringList words;
    AddReservedWords(words);
    memo->SetReserveWordList(words);
    win.resize(800, 500);
    win.show();
    db::Query assist(&conn);

    bool allMet = true;
    for (int tables : sizes) {
        const QString schema = MakeSchema(conn, tables);
        const double goal = tables <= 50000 ? 20 : 150, cpuGoal = tables <= 50000 ? 10 : 150;
        std::printf("%d tables (schema %s), %d pairs, load average before %s; goal: popup median within %.0f ms, its "
                    "processor time within %.0f ms\n",
                    tables, qPrintable(schema), pairs, qPrintable(bench::loadAverage()), goal, cpuGoal);
        struct Case { const char *label; QString text; QString prefix; };
        const Case cases[] = {
            {"prefix 't' (every table, index and key)", QStringLiteral("select * from t"), QStringLiteral("t")},
            {"prefix 'T' (the same in upper case)", QStringLiteral("select * from T"), QStringLiteral("T")},
            {"prefix 't12'", QStringLiteral("select * from t12"), QStringLiteral("t12")},
            {"schema. (all objects)", QStringLiteral("select * from %1.").arg(schema), QString()},
        };
        int shot = 0;
        for (const Case &c : cases) {
            ++shot;
            const QString peerSql = PeerStatement(schema, c.prefix);
            bench::TPairTimes t;
            std::vector<double> cursor;
            int rows = 0;
            bool shown = true;
            for (int k = 0; k < pairs && shown; ++k) {
                conn.markCatalogChanged(); // as after DDL or F5: nothing kept
                memo->setText(c.text);
                memo->setCursorPosition(0, int(c.text.size()));
                bench::TStopwatch sw;
                const QPoint p = memo->CaretClientPos();
                ShowCodeAssist(memo, &win, assist, schema, 0, false, p.x(), p.y());
                QApplication::processEvents();
                t.Program.push_back(sw.wallMs());
                t.ProgramCpu.push_back(sw.cpuMs());
                if (!memo->CodeAssist || !memo->CodeAssist->isVisible()) {
                    shown = false; // a missed goal; the database is still dropped at the end
                    break;
                }
                rows = memo->CodeAssist->topLevelItemCount();
                if (k == 0 && !shots.isEmpty())
                    win.grab().save(QStringLiteral("%1/%2-%3.png").arg(shots).arg(tables).arg(shot));
                memo->CloseCodeAssist();
                QApplication::processEvents();
                // psql's second run in its session (the first warms the session's caches).
                const bench::TCost second = bench::psqlQueryLastCost(peerSql, 2, {QStringLiteral("-d"), Database});
                t.Peer.push_back(second.Wall);
                t.PeerCpu.push_back(second.Cpu);
                cursor.push_back(PsqlCursorSecondMs(peerSql));
            }
            char label[160];
            std::snprintf(label, sizeof label, "%dk tables, %s", tables / 1000, c.label);
            if (!shown) {
                std::printf("%s: no popup\n", c.label);
                allMet &= bench::printGoal(label, false);
                continue;
            }
            std::printf("  %s: %d rows shown\n", c.label, rows);
            bench::printPairs("    popup against psql's second run (its processor time for it)", t, "popup", "psql 2nd");
            PrintRange("cursor", cursor);
            const double median = bench::median(t.Program);
            std::printf("    popup / psql's second run through a cursor %.2f (medians)\n",
                        median / std::max(0.001, bench::median(cursor)));
            allMet &= bench::printGoalFigure(label, pairs, median, goal, bench::median(t.ProgramCpu), cpuGoal);
        }
    }
    std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));
    conn.close();
    if (!keep)
        DropDatabase();
    return allMet ? 0 : 1;
}

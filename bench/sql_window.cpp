// The SQL window driven offscreen against the sandbox server, beside psql on the same work, in
// alternating pairs. Each measurement runs in a child process so that its time and memory are
// its own.
//
//   bench_sql_window [statements [pairs]]   fills the tables and runs every measurement
//                                            (default 10,000 statements, 9 pairs)
//   bench_sql_window --child MODE [N]
//
// Modes: window-commit / window-block run N small INSERT/UPDATE statements (UpdateToCommit
// on / off: one block, a savepoint per statement) with the row-count box switched off by
// its check box at the first statement; psql / psql-block run the same file with
// "psql -f" and "psql -1 -v ON_ERROR_ROLLBACK=on -f"; window-select shows a SELECT of
// 1,000,000 rows x 10 columns, then Ctrl+End; layer-last reads the same rows through the
// data-access layer alone (the full-fetch peak of bench_db_fetch).
// Pairs: window-commit and psql, window-block and psql-block, window-select and layer-last.
// Prints every pair's figures and ratio, the medians and the goals: the statements within
// 1.2 x psql's time in both modes (median ratios; psql's start and logon are in its time),
// the first rows of the SELECT painted within 100 ms (median), the peak after Ctrl+End within
// 1.3 x the layer's full-fetch peak (median ratio). The window's memory before and after a run
// of N and of N/10 statements is printed beside them.
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "app/fmain.h"
#include "browser/fobject.h"
#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "frames/data_frame.h"
#include "platform/db/dbquery.h"
#include "sqltools/fsql.h"

#include "bench_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const Small = "vantor_bench_sqlwin";
const char *const Big = "vantor_bench_sqlwin_big";

using bench::env;
using bench::ms;
using bench::peakKb;

long currentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

QString scriptPath() { return QDir::tempPath() + QStringLiteral("/vantor_bench_sqlwin.sql"); }

// N statements, each followed by a line holding ";" alone (the window's and psql's end).
QString script(long n)
{
    QString s;
    for (long i = 1; i <= n; ++i) {
        if (i % 2)
            s += QStringLiteral("INSERT INTO %1 VALUES (%2, 'v%2')\n;\n").arg(QLatin1String(Small)).arg(i);
        else
            s += QStringLiteral("UPDATE %1 SET v = 'w%2' WHERE id = %3\n;\n").arg(QLatin1String(Small)).arg(i).arg(i - 1);
    }
    return s;
}

int child(int argc, char **argv, const std::string &mode, long n)
{
    QApplication app(argc, argv);
    InitializeSharedUnit();
    QTemporaryDir temp;
    TkdOption &o = TkdOption::Global();
    o.TempDir = temp.path() + QStringLiteral("/");
    o.CharacterSet = QStringLiteral("UTF8");
    o.UpdateToCommit = mode != "window-block";
    o.UsePartial = false;
    // The first row-count box is answered with its check box ticked: no more boxes.
    SetMessageBoxHook([](MessageBoxRequest &r) {
        for (MsgCheckItem &i : r.items)
            i.Checked = true;
        return IDOK;
    });
    if (mode == "layer-last") {
        db::Connection conn;
        conn.open();
        db::Query q(&conn);
        q.setSql(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(Big)));
        QElapsedTimer t;
        t.start();
        q.open();
        q.last();
        bench::figure("total", ms(t));
        bench::figure("peak", double(peakKb()));
        return 0;
    }
    SetLogonProc({});
    auto *main = new TfrmMain;
    main->SetCloseSteps({});
    main->resize(1280, 900);
    main->show();
    TfrmObject *conn = TfrmObject::Create({env("PGHOST"), env("PGPORT"), env("PGDATABASE"), QStringLiteral("public"),
                                           env("PGUSER"), env("PGPASSWORD")});
    auto *w = new TfrmSQL(conn);
    w->resize(1200, 800);
    app.processEvents();
    (void)w->grab(); // fonts and styles loaded by a first paint, as in a running program
    QElapsedTimer t;
    if (mode == "window-commit" || mode == "window-block") {
        QFile f(scriptPath());
        f.open(QIODevice::ReadOnly);
        w->txtSQL->setText(QString::fromUtf8(f.readAll()));
        const long before = currentKb();
        t.start();
        w->actExecExecute();
        if (!o.UpdateToCommit)
            conn->dbsMain()->commit();
        const double total = ms(t);
        bench::figure("total", total);
        bench::figure("before", double(before));
        bench::figure("after", double(currentKb()));
    } else if (mode == "window-select") {
        w->txtSQL->setText(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(Big)));
        app.processEvents();
        const long idle = currentKb();
        t.start();
        w->actExecExecute();
        (void)w->grab();
        const double first = ms(t);
        const long shown = currentKb();
        TfraData *frame = w->fraData->Frame();
        frame->MoveTo(3); // Ctrl+End
        app.processEvents();
        (void)w->grab();
        bench::figure("first", first);
        bench::figure("screen", double(shown - idle));
        bench::figure("total", ms(t));
        bench::figure("peak", double(peakKb()));
    }
    delete w;
    main->close();
    delete main;
    return 0;
}

double runPsql(bool block)
{
    const QString file = scriptPath();
    return block ? bench::psqlProcessMs({QStringLiteral("-1"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_ROLLBACK=on"),
                                         QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-f"), file})
                 : bench::psqlProcessMs({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-f"), file});
}

void reset(db::Connection &c)
{
    c.execute(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (id int PRIMARY KEY, v text)").arg(QLatin1String(Small)));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argc, argv, argv[2], argc > 3 ? std::atol(argv[3]) : 0);
    const long n = argc > 1 ? std::atol(argv[1]) : 10000;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 9;
    const char *self = argv[0];
    QCoreApplication app(argc, argv);
    db::Connection conn;
    conn.open();
    auto writeScript = [&](long count) {
        QFile f(scriptPath());
        f.open(QIODevice::WriteOnly);
        f.write(script(count).toUtf8());
    };
    writeScript(n);
    bench::printLoad();
    std::vector<double> before, after;
    auto window = [&](const char *mode) {
        reset(conn);
        auto f = bench::childFigures(self, mode, n);
        before.push_back(f["before"]);
        after.push_back(f["after"]);
        return f["total"];
    };
    const bench::TPairTimes commit = bench::alternate(
        pairs, [&] { return window("window-commit"); }, [&] { reset(conn); return runPsql(false); });
    const bench::TPairTimes block = bench::alternate(
        pairs, [&] { return window("window-block"); }, [&] { reset(conn); return runPsql(true); });
    // Memory stays flat: a tenth of the statements for comparison.
    writeScript(n / 10);
    reset(conn);
    auto tenth = bench::childFigures(self, "window-commit", n / 10);
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(Small)));
    QFile::remove(scriptPath());

    conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE UNLOGGED TABLE %1 AS SELECT g AS id, "
                                "g::int8 * 7919 AS big, g * 0.5::float8 AS f, (g %% 100000)::numeric(12,2) AS amount, "
                                "'name-' || g AS name, DATE '2020-01-01' + (g %% 3650) AS day, "
                                "TIMESTAMP '2020-01-01' + g * INTERVAL '1 second' AS at, (g %% 2 = 0) AS flag, "
                                "CASE WHEN g %% 10 = 0 THEN NULL ELSE md5(g::text) END AS hash, "
                                "'\\x0102'::bytea AS raw FROM generate_series(1, 1000000) g; ANALYZE %1")
                     .arg(QLatin1String(Big))
                     .replace(QStringLiteral("%%"), QStringLiteral("%")));
    std::vector<double> first;
    const bench::TPairTimes select = bench::alternate(
        pairs,
        [&] {
            auto f = bench::childFigures(self, "window-select");
            first.push_back(f["first"]);
            return f["peak"];
        },
        [&] { return bench::childFigures(self, "layer-last")["peak"]; });
    conn.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(Big)));
    bench::printLoad();

    char what[96];
    std::snprintf(what, sizeof what, "%ld small INSERT/UPDATE statements, UpdateToCommit on", n);
    const double on = bench::printPairs(what, commit, "window", "psql -f");
    std::snprintf(what, sizeof what, "%ld statements in one block, a savepoint each", n);
    const double oneBlock = bench::printPairs(what, block, "window", "psql -1 -v ON_ERROR_ROLLBACK=on -f");
    bench::printRange("window memory before a run", before, "kB");
    bench::printRange("window memory after a run", after, "kB");
    std::printf("  a run of %ld statements: %.0f kB before, %.0f kB after\n", n / 10, tenth["before"], tenth["after"]);
    std::printf("SELECT of 1,000,000 rows x 10 columns\n");
    bench::printRange("first rows painted", first);
    const double peak = bench::printPairs("peak memory after Ctrl+End", select, "window", "layer, every row", "kB");
    const double firstMs = bench::median(first);
    bool met = bench::printGoalAt("statements within 1.2 x psql -f (UpdateToCommit on)", on, on <= 1.2);
    met = bench::printGoalAt("statements in one block within 1.2 x psql -1", oneBlock, oneBlock <= 1.2) && met;
    met = bench::printGoalAt("first rows of the SELECT painted within 100 ms", firstMs, firstMs <= 100, "ms") && met;
    met = bench::printGoalAt("peak after Ctrl+End within 1.3 x the layer's", peak, peak <= 1.3) && met;
    return met ? 0 : 1;
}

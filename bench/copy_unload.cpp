// COPY unload and load through the COPY window's statements against psql.
//
// A table of N rows (default 10,000,000; made once per row count) is unloaded to a server file
// and loaded into an empty twin, in CSV and in BINARY, in alternating pairs:
//   program  the window's statement lines (CopyUnloadLines / CopyLoadLines) run on a data-layer
//            connection, as the run log runs them;
//   \copy    psql's client-side \copy of the same table to and from a file;
//   same     psql running the same server-side COPY statement the program sent.
// Goals: the program's throughput at least 0.9 x that of \copy, and its time within 2 % of
// psql running the same statement.
//
//   set -a; . /tmp/vantor-pg-55432/env; set +a; build/bench/bench_copy_unload [rows [pairs]]
#include "bench_db.h"

#include "transfer/copy_statement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

using bench::ms;

QString Statement(const QStringList &Lines)
{
    QStringList body;
    for (const QString &l : Lines)
        if (l != QLatin1String(";"))
            body << l;
    return body.join(QLatin1Char('\n'));
}

void Exec(db::Connection &c, const QString &sql)
{
    db::Query q(&c);
    q.setParamCreation(false);
    q.setSql(sql);
    q.execute();
}

// The time psql takes for one command line (the process included, as a user runs it).
double PsqlMs(const QString &Command)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), Command});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
    return ms(t);
}

struct Series {
    std::vector<double> program, client, same;
};

void Print(const char *What, const std::vector<double> &V)
{
    std::vector<double> s = V;
    std::sort(s.begin(), s.end());
    std::printf("  %-10s min %9.1f  median %9.1f  max %9.1f ms\n", What, s.front(), bench::median(s), s.back());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 10000000;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;

    db::Connection c;
    bench::setParams(c, bench::env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : bench::env("PGDATABASE"));
    c.open();
    const int ver = c.dbVer();
    const QString table = QStringLiteral("bench_copy_%1").arg(rows);
    if (bench::scalar(c, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(table)) == QLatin1String("0")) {
        std::printf("making %s ...\n", qPrintable(table));
        Exec(c, QStringLiteral("CREATE TABLE public.%1 (id bigint, name text, price numeric(12,2), made timestamp, note text)").arg(table));
        Exec(c, QStringLiteral("INSERT INTO public.%1 SELECT i, 'name ' || i, (i % 100000) / 100.0,"
                               " timestamp '2020-01-01' + i * interval '1 second',"
                               " CASE WHEN i % 10 = 0 THEN NULL ELSE 'a,b \"q\" ' || (i % 977) END"
                               " FROM generate_series(1, %2) i").arg(table).arg(rows));
        Exec(c, QStringLiteral("VACUUM ANALYZE public.%1").arg(table));
    }
    Exec(c, QStringLiteral("DROP TABLE IF EXISTS public.%1_in; CREATE TABLE public.%1_in (LIKE public.%1)").arg(table));

    // The server writes and reads the files; psql's \copy writes its own.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vantor-bench-copy-XXXXXX"));
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString folder = NormaliseServerFolder(dir.path(), true, ver);

    std::printf("COPY of %lld rows, %d pairs, load average %s\n", rows, pairs, qPrintable(bench::loadAverage()));
    bool met = true;
    for (int format : {1, 2}) {
        const char *name = format == 1 ? "CSV" : "BINARY";
        TCopyUnload u;
        u.Mode = 0;
        u.Tables = {{QStringLiteral("public"), table}};
        u.Folder = folder;
        u.Options.Format = format;
        u.Options.Header = format == 1;
        const QString unload = Statement(CopyUnloadLines(u, ver));
        const QString file = CopyTableFile(folder, QStringLiteral("public"), table);
        TCopyLoad l;
        l.Schema = QStringLiteral("public");
        l.Table = table + QStringLiteral("_in");
        l.File = file;
        l.Options = u.Options;
        const QString load = Statement(CopyLoadLines(l, ver));
        const QString clientFile = dir.path() + QStringLiteral("/client.dat");
        const QString fmt = format == 1 ? QStringLiteral("(FORMAT csv, HEADER)") : QStringLiteral("(FORMAT binary)");
        const QString clientOut = QStringLiteral("\\copy public.%1 TO '%2' %3").arg(table, clientFile, fmt);
        const QString clientIn = QStringLiteral("\\copy public.%1_in FROM '%2' %3").arg(table, clientFile, fmt);
        const QString truncate = QStringLiteral("TRUNCATE public.%1_in").arg(table);

        Series out, in;
        for (int p = 0; p < pairs; ++p) {
            QElapsedTimer t;
            t.start();
            Exec(c, unload);
            out.program.push_back(ms(t));
            Exec(c, truncate);
            t.start();
            Exec(c, load);
            in.program.push_back(ms(t));
            Exec(c, truncate);

            out.client.push_back(PsqlMs(clientOut));
            in.client.push_back(PsqlMs(clientIn));
            Exec(c, truncate);

            out.same.push_back(PsqlMs(unload));
            in.same.push_back(PsqlMs(load));
            Exec(c, truncate);
        }
        for (auto [what, s] : {std::pair{"unload", &out}, std::pair{"load", &in}}) {
            std::printf("%s %s\n", name, what);
            Print("program", s->program);
            Print("\\copy", s->client);
            Print("same", s->same);
            const double vsClient = bench::median(s->client) / bench::median(s->program);
            const double vsSame = bench::median(s->program) / bench::median(s->same);
            std::printf("  throughput %.2f x \\copy (goal >= 0.9): %s\n", vsClient, vsClient >= 0.9 ? "met" : "missed");
            std::printf("  time %.3f x psql's same statement (goal <= 1.02): %s\n", vsSame, vsSame <= 1.02 ? "met" : "missed");
            met = met && vsClient >= 0.9 && vsSame <= 1.02;
        }
    }
    std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));
    return met ? 0 : 1;
}

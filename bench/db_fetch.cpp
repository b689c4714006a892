// Reading a large result through the data-access layer, side by side with the plain libpq
// program (bench/c/db_fetch_libpq.c) and with psql. Each variant runs in a child process so
// that its wall time, processor time and peak memory are its own. The variants take turns
// (libpq, layer, psql, ... libpq, layer, ...), so a change of the machine's load falls on all
// of them alike; the layer's goals are ratios against the libpq program of the same round.
// Goals: time at most 1.15 times libpq's and processor time (user + system of the whole
// process, from wait4) at most 1.10 times (medians of the rounds' ratios), peak memory at most
// 1.08 times, the first 1,000 rows within 20 ms of sending the query.
//
//   bench_db_fetch [rows [rounds]]   fills a table, runs every variant (default 1,000,000
//                                    rows, 7 rounds, at least 7), prints the figures
//   bench_db_fetch --layer SQL       one run of the layer (used by the driver)
//
// Connection values come from the PG* environment variables (source the sandbox's env file).
#include "platform/db/dbquery.h"
#include "bench_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const TableName = "vantor_bench_fetch";

// A table of ten columns of mixed kinds, some NULL. Reading a table is what the windows do;
// a cursor over generate_series() is slower on the server than a plain query, which would
// measure the server rather than the client.
std::string createSql(long rows)
{
    return std::string("DROP TABLE IF EXISTS ") + TableName + "; CREATE UNLOGGED TABLE " + TableName
           + " AS SELECT g AS id, g::int8 * 7919 AS big, g * 0.5::float8 AS f, (g % 100000)::numeric(12,2) AS amount, "
             "'name-' || g AS name, DATE '2020-01-01' + (g % 3650) AS day, "
             "TIMESTAMP '2020-01-01' + g * INTERVAL '1 second' AS at, (g % 2 = 0) AS flag, "
             "CASE WHEN g % 10 = 0 THEN NULL ELSE md5(g::text) END AS hash, "
             "'\\x0102'::bytea AS raw FROM generate_series(1, " + std::to_string(rows) + ") g";
}

int runLayer(const char *sql, bool asText)
{
    db::Connection conn;
    QElapsedTimer timer;
    try {
        conn.open();
        timer.start(); // from sending the query
        const double cpuAtStart = bench::processCpuMs();
        db::Query q(&conn);
        q.setParamCreation(false);
        q.setSql(QString::fromUtf8(sql));
        q.open();
        unsigned long long bytes = 0, nulls = 0;
        long rows = 0;
        // The fields once, as any reader of many rows takes them (they stay while the query
        // is open).
        std::vector<const db::Field *> fields;
        for (int c = 0; c < q.fieldCount(); ++c)
            fields.push_back(&q.field(c));
        double firstMs = -1, firstCpuMs = -1;
        for (q.first(); !q.eof(); q.next()) {
            for (const db::Field *f : fields) {
                if (asText) {
                    // What a grid does: every value's display text.
                    const QString t = f->text();
                    bytes += std::size_t(t.size()) + (t.isEmpty() ? 0u : t.at(0).unicode());
                    continue;
                }
                // NULL or the server's text, as PQgetisnull, PQgetvalue and PQgetlength give it.
                const std::optional<QByteArrayView> v = f->value();
                if (!v)
                    ++nulls;
                const QByteArrayView t = v.value_or(QByteArrayView());
                bytes += std::size_t(t.size()) + (t.isEmpty() ? 0u : (unsigned char)t[0]);
            }
            if (++rows == 1000) {
                firstMs = double(timer.nsecsElapsed()) / 1e6;
                firstCpuMs = bench::processCpuMs() - cpuAtStart;
            }
        }
        std::printf("rows=%ld bytes=%llu nulls=%llu first1000_ms=%.2f first1000_cpu_ms=%.2f\n", rows, bytes, nulls, firstMs,
                    firstCpuMs);
    } catch (const db::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

struct Outcome {
    double seconds = 0;
    double cpuSeconds = 0; // user + system
    long peakKb = 0;
    std::string output;
    int status = 0;
};

Outcome runChild(const std::vector<std::string> &argv, bool discardOutput)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {};
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(discardOutput ? open("/dev/null", O_WRONLY) : pipefd[1], 1);
        close(pipefd[0]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipefd[1]);
    Outcome o;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        o.output.append(buf, std::size_t(n));
    close(pipefd[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    o.seconds = double(timer.nsecsElapsed()) / 1e9;
    o.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    o.peakKb = ru.ru_maxrss;
    o.status = status;
    while (!o.output.empty() && o.output.back() == '\n')
        o.output.pop_back();
    return o;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// "min / median / max" of `v`, each formatted with `format`.
std::string spread(const std::vector<double> &v, const char *format)
{
    if (v.empty())
        return "-";
    char a[32], b[32], c[32];
    std::snprintf(a, sizeof a, format, *std::min_element(v.begin(), v.end()));
    std::snprintf(b, sizeof b, format, median(v));
    std::snprintf(c, sizeof c, format, *std::max_element(v.begin(), v.end()));
    return std::string(a) + " / " + b + " / " + c;
}

// The number after `key` ("first1000_ms=") in a layer run's output (-1 when missing).
double outputFigure(const std::string &output, const std::string &key)
{
    const std::size_t at = output.find(key);
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + key.size());
}

void printLoad()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--layer") == 0)
        return runLayer(argv[2], false); // the layer needs no application object
    if (argc >= 3 && std::strcmp(argv[1], "--layer-text") == 0)
        return runLayer(argv[2], true);
    QCoreApplication app(argc, argv);
    const long rows = argc >= 2 ? std::atol(argv[1]) : 1000000;
    const std::string sql = std::string("SELECT * FROM ") + TableName;
    const int rounds = std::max(7, argc >= 3 ? std::atoi(argv[2]) : 7);
    db::Connection setup;
    try {
        setup.open();
        setup.execute(QString::fromStdString(createSql(rows)));
        setup.execute(QStringLiteral("VACUUM ANALYZE %1").arg(QLatin1String(TableName)));
    } catch (const db::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    struct Variant { const char *name; std::vector<std::string> argv; bool discard; };
    const std::string psql = bench::clientProgram("psql").toStdString();
    const Variant variants[] = {
        {"libpq (PQexec/PQgetvalue)", {dir + "/benchc_db_fetch_libpq", sql}, false},
        {"db layer (Query, cursor blocks)", {self, "--layer", sql}, false},
        {"psql -c … >/dev/null", {psql, "-X", "-q", "-A", "-t", "-c", sql}, true},
        {"psql FETCH_COUNT=1000 >/dev/null", {psql, "-X", "-q", "-A", "-t", "-v", "FETCH_COUNT=1000", "-c", sql}, true},
        {"db layer, every value as text", {self, "--layer-text", sql}, false},
    };
    const std::size_t count = sizeof variants / sizeof variants[0];
    std::printf("%ld rows x 10 columns, each value read; %d rounds, the variants in turn\n", rows, rounds);
    printLoad();
    std::vector<std::vector<Outcome>> runs(count);
    bench::TGoalTable &goals = bench::goals();
    std::vector<double> timeRatio, cpuRatio, memRatio, first, firstCpu;
    bool failed = false;
    for (int i = 0; i < rounds; ++i) {
        for (std::size_t k = 0; k < count; ++k) {
            runs[k].push_back(runChild(variants[k].argv, variants[k].discard));
            failed = failed || runs[k].back().status != 0;
        }
        const Outcome &peer = runs[0].back(), &layer = runs[1].back();
        timeRatio.push_back(layer.seconds / peer.seconds);
        cpuRatio.push_back(layer.cpuSeconds / std::max(1e-9, peer.cpuSeconds));
        memRatio.push_back(double(layer.peakKb) / double(peer.peakKb));
        first.push_back(outputFigure(layer.output, "first1000_ms="));
        firstCpu.push_back(outputFigure(layer.output, "first1000_cpu_ms="));
        std::printf("round %d: libpq %.3f s (cpu %.3f s), layer %.3f s (cpu %.3f s): %.2fx, cpu %.2fx; first 1,000 rows %.1f ms\n",
                    i + 1, peer.seconds, peer.cpuSeconds, layer.seconds, layer.cpuSeconds, timeRatio.back(), cpuRatio.back(),
                    first.back());
    }
    std::printf("%-34s %24s %24s %24s\n", "variant (min / median / max)", "wall s", "cpu s", "peak MiB");
    for (std::size_t k = 0; k < count; ++k) {
        std::vector<double> wall, cpu, mem;
        for (const Outcome &o : runs[k]) {
            wall.push_back(o.seconds);
            cpu.push_back(o.cpuSeconds);
            mem.push_back(double(o.peakKb) / 1024.0);
        }
        std::printf("%-34s %24s %24s %24s  %s%s\n", variants[k].name, spread(wall, "%.3f").c_str(),
                    spread(cpu, "%.3f").c_str(), spread(mem, "%.1f").c_str(), runs[k].back().output.c_str(),
                    failed ? "  FAILED" : "");
    }
    setup.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(TableName)));
    printLoad();
    std::printf("layer / libpq time per round: %s\n", spread(timeRatio, "%.2f").c_str());
    std::printf("layer / libpq processor time per round: %s\n", spread(cpuRatio, "%.2f").c_str());
    std::printf("layer / libpq peak memory per round: %s\n", spread(memRatio, "%.3f").c_str());
    std::printf("first 1,000 rows ms: %s (processor time %s)\n", spread(first, "%.1f").c_str(), spread(firstCpu, "%.1f").c_str());
    const std::string peer = "the libpq program (bench/c)";
    goals.ratio("read every value: time <= 1.15 x, cpu <= 1.10 x", peer, {median(timeRatio), median(cpuRatio), rounds}, 1.15,
                1.10);
    goals.ratio("read every value: peak memory <= 1.08 x", peer, {median(memRatio), -1, rounds}, 1.08);
    goals.figure("first 1,000 rows within 20 ms", "-", rounds, median(first), 20, median(firstCpu), 20);
    const bool met = goals.print();
    if (failed)
        std::printf("A VARIANT FAILED\n");
    return failed || !met ? 1 : 0;
}

// Formatting and analysing long SQL scripts. Goals: the formatter is linear (40,000 lines in at
// most 2.2 times the time of 20,000; a line of 100,000 lines at most 1.1 times a line of
// 40,000) and formats 100,000 lines in under 0.6 s. The sizes run in alternating rounds
// (20,000, 40,000, 100,000 lines, again ...), so a change of machine load hits every size
// alike; min / median / max, the load average, and "met" or "missed". Beside the times, the
// minor page faults of each format per 1,000 lines: memory that the allocator takes fresh from
// the system for every call (past its mapping threshold) shows there, not in the program's
// own work.
//   ./bench_sqlformat [rounds]        default 7 (at least 7)
// Exits non-zero when a goal is missed.
#include "bench_db.h"

#include "core/kdsub_sql.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

namespace {

// A script of about Lines lines: queries with joins and conditions, changes, comments,
// literals and a function with a dollar-quoted body, statements ended by ";" lines.
QStringList Script(int Lines)
{
    const QStringList block = {
        "-- report of the day",
        "SELECT e.id, e.name AS \"Name\", d.name, count(*) /* all rows */",
        "  FROM emp e LEFT OUTER JOIN dept d ON d.id = e.dept_id",
        " WHERE e.salary BETWEEN 100 AND 500 AND (d.name = 'it''s' OR d.name IS NULL)",
        " GROUP BY e.id, e.name, d.name HAVING count(*) > 1 ORDER BY 2 DESC, 1",
        ";",
        "insert into emp (id, name, dept_id) values (1, E'a\\'b', 2)",
        ";",
        "update emp set salary = salary * 1.05, name = 'x  y' where id in (1, 2, 3)",
        ";",
        "CREATE FUNCTION f() RETURNS integer AS $$",
        "BEGIN",
        "  RETURN 1; -- inside the body",
        "END;",
        "$$ LANGUAGE plpgsql",
        ";",
    };
    QStringList out;
    while (out.size() < Lines)
        out += block;
    return out.mid(0, Lines);
}

TFormatOption Defaults()
{
    TFormatOption o;
    o.Indent = 4;
    o.ItemTrans = 2;
    return o;
}

long MinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The time of one format; `faults`, when given, receives the minor page faults it took, `cpu`
// its processor time.
double FormatMs(const QString &text, const TFormatOption &layout, long *faults = nullptr, double *cpu = nullptr)
{
    const long before = MinorFaults();
    bench::TStopwatch t;
    const QString out = FormatSQL(text, layout);
    const double ms = t.wallMs();
    if (cpu)
        *cpu = t.cpuMs();
    if (faults)
        *faults = MinorFaults() - before;
    if (out.isEmpty())
        std::printf("empty result\n");
    return ms;
}

// What the SQL window and the query builder do with a script: clean it of comments, cut it
// at the ";" lines and analyse each statement.
double AnalyseMs(const QStringList &script)
{
    QElapsedTimer t;
    t.start();
    QStringList lines = script;
    StripSQLComments(lines, false);
    QStringList statement;
    int kinds = 0;
    for (const QString &line : std::as_const(lines)) {
        if (line.trimmed() != u";") {
            statement.append(line);
            continue;
        }
        TkdParseList items, orders;
        QStringList conditions, groups, havings;
        QString viewName;
        try {
            kinds += int(ParseSQL(statement.join(QStringLiteral("\r\n")), items, orders, conditions, groups,
                                  havings, QString(), viewName));
        } catch (const ESQLParseError &) {
        }
        statement.clear();
    }
    const double ms = bench::ms(t);
    if (kinds < 0)
        std::printf("?\n");
    return ms;
}

// Long runs that a quadratic scan would not survive.
QString LongRuns(int n)
{
    return QStringLiteral("SELECT a") + QString(n, u' ') + QStringLiteral("\r\n").repeated(n / 2)
           + QStringLiteral("- - ").repeated(n / 4) + QStringLiteral("'x'").repeated(n / 3)
           + QStringLiteral("/**/").repeated(n / 4) + QStringLiteral(";").repeated(n / 4);
}

void PrintRange(const QString &label, std::vector<double> v, const char *unit = "ms")
{
    std::sort(v.begin(), v.end());
    std::printf("  %-34s min %8.1f  median %8.1f  max %8.1f %s\n", qPrintable(label), v.front(), bench::median(v), v.back(),
                unit);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(7, argc > 1 ? std::atoi(argv[1]) : 7);
    const TFormatOption layout = Defaults();
    const int sizes[] = {20000, 40000, 100000};
    QString texts[3];
    for (int k = 0; k < 3; ++k)
        texts[k] = Script(sizes[k]).join(QStringLiteral("\r\n"));
    std::printf("formatter, %d rounds, load average %s\n", rounds, qPrintable(bench::loadAverage()));
    FormatMs(texts[0], layout); // warm-up
    std::vector<double> times[3], cpus[3], faults[3];
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 3; ++k) {
            long f = 0;
            double cpu = 0;
            times[k].push_back(FormatMs(texts[k], layout, &f, &cpu));
            cpus[k].push_back(cpu);
            faults[k].push_back(double(f) * 1000 / sizes[k]);
        }
    for (int k = 0; k < 3; ++k) {
        PrintRange(QStringLiteral("format %1 lines (%2 chars)").arg(sizes[k]).arg(texts[k].size()), times[k]);
        PrintRange(QStringLiteral("  its processor time"), cpus[k]);
        PrintRange(QStringLiteral("  page faults per 1,000 lines"), faults[k], "");
    }
    using bench::median;
    // The growth on each clock: the medians' ratios.
    const bench::TRatios ratio{median(times[1]) / median(times[0]), median(cpus[1]) / median(cpus[0]), rounds};
    const bench::TRatios perLine{(median(times[2]) / sizes[2]) / (median(times[1]) / sizes[1]),
                                 (median(cpus[2]) / sizes[2]) / (median(cpus[1]) / sizes[1]), rounds};
    bool met = bench::printGoalAt("linear: 40,000 lines within 2.2 x the 20,000-line time", ratio, 2.2, "the 20,000 lines");
    met = bench::printGoalAt("linear to 100,000: a line within 1.1 x a line of 40,000", perLine, 1.1, "the 40,000 lines") && met;
    met = bench::printGoalFigure("100,000 lines formatted in under 600 ms", rounds, median(times[2]), 600, median(cpus[2]), 600)
          && met;

    std::vector<double> analyse[2], runs[3];
    const QStringList scripts[2] = {Script(10000), Script(20000)};
    const QString longTexts[3] = {LongRuns(100000), LongRuns(200000), LongRuns(400000)};
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k)
            analyse[k].push_back(AnalyseMs(scripts[k]));
        for (int k = 0; k < 3; ++k)
            runs[k].push_back(FormatMs(longTexts[k], layout));
    }
    PrintRange(QStringLiteral("analyse 10000 lines"), analyse[0]);
    PrintRange(QStringLiteral("analyse 20000 lines"), analyse[1]);
    for (int k = 0; k < 3; ++k)
        PrintRange(QStringLiteral("format long runs of %1").arg(100000 << k), runs[k]);
    std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));
    return met ? 0 : 1;
}

// The table access matrix's build over 1,000 tables and 5,000 recorded statements of 1 to
// 4 KB (no server: the statement texts as the window reads them). Goals: the build within
// 1.5 s, and within 5 times the one SQL lexer reading the same texts once (the peer: the
// least any reading of the names as the server reads them costs; the build also upper-cases
// each text and searches it four times for the marks, and reads the names). Program and peer
// run in alternating pairs; every table named by its schema or alone is found, and no other.
//   bench_access_matrix [tables] [statements] [pairs]
#include "analysis/statement_stats.h"
#include "bench_db.h"
#include "core/kdsqltoken.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Statements of 1 to 4 KB naming a few tables each in the forms a client writes them, and the
// tables each names (of schema "sales", or without a schema).
QStringList MakeStatements(const QStringList &tables, int count, std::vector<std::vector<int>> &named)
{
    QRandomGenerator rng(2024);
    const char *verbs[] = {"SELECT a.id, a.name, b.amount, b.updated_at FROM", "INSERT INTO", "UPDATE", "DELETE FROM"};
    const char *glue[] = {" ", "\r\n", ", ", "(", "\t"};
    QStringList out;
    out.reserve(count);
    named.assign(std::size_t(count), {});
    for (int s = 0; s < count; ++s) {
        const int target = 1024 + int(rng.bounded(3 * 1024));
        QString text = QString::fromLatin1(verbs[rng.bounded(4)]);
        while (text.size() < target) {
            const int i = int(rng.bounded(tables.size()));
            const QString &t = tables.at(i);
            const quint32 form = rng.bounded(7);
            if (form < 5)
                named[std::size_t(s)].push_back(i);
            switch (form) {
            case 0: text += QStringLiteral(" ") + t + QStringLiteral(" x WHERE x.col_a = $1 AND x.col_b IN ($2, $3)"); break;
            case 1: text += QStringLiteral("\r\n") + t + QStringLiteral(" JOIN other_side o ON o.key = x.key"); break;
            case 2: text += QStringLiteral(" sales.") + t + QStringLiteral(" y ON y.id = x.id"); break;
            case 3: text += QStringLiteral(" \"") + t + QStringLiteral("\" z,"); break;
            case 4: text += QStringLiteral(" (SELECT 1 FROM ") + t + QStringLiteral(")"); break;
            case 5: text += QStringLiteral(" archive.") + t + QStringLiteral(" w,"); break; // another schema's
            default:
                text += QString::fromLatin1(glue[rng.bounded(5)]) + QStringLiteral("coalesce(sum(amount_%1), $4) AS total_%1").arg(rng.bounded(100));
            }
        }
        out << text;
    }
    return out;
}

// The peer: the lexer reading every statement once.
qsizetype LexAll(const QStringList &statements)
{
    qsizetype tokens = 0;
    for (const QString &s : statements)
        tokens += qsizetype(kdsqltoken::TokenizeRoutines(s).size());
    return tokens;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int tableCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int statementCount = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int pairs = std::max(5, argc > 3 ? std::atoi(argv[3]) : 5);
    QStringList tables;
    for (int i = 0; i < tableCount; ++i)
        tables << (i % 7 == 0 ? QStringLiteral("受注明細_%1").arg(i) : QStringLiteral("sales_table_%1").arg(i));
    std::vector<std::vector<int>> named;
    const QStringList statements = MakeStatements(tables, statementCount, named);
    qint64 bytes = 0;
    for (const QString &s : statements)
        bytes += s.size();
    std::printf("%d tables x %d statements (%.1f MB of text), %d pairs\n", tableCount, statementCount, bytes / 1048576.0, pairs);

    QList<TAccessRow> a;
    qsizetype tokens = 0;
    const TNameLength length = TNameLength::Utf8();
    // In this process both: each side's processor time measured around its call.
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            bench::TStopwatch w;
            a = BuildAccessMatrix(QStringLiteral("sales"), tables, statements, length);
            return w.cost();
        },
        [&] {
            bench::TStopwatch w;
            tokens = LexAll(statements);
            return w.cost();
        });
    // Every table the texts name by its schema or alone is found with its statement.
    QSet<std::pair<int, int>> found;
    for (const TAccessRow &r : a)
        found.insert({r.Table, r.Statement});
    bool all = true;
    for (std::size_t s = 0; s < named.size(); ++s)
        for (int i : named[s])
            all = all && found.contains({i, int(s)});
    // And no other: a table named only under another schema ("archive.") is not listed.
    for (const TAccessRow &r : a)
        all = all && std::find(named[std::size_t(r.Statement)].begin(), named[std::size_t(r.Statement)].end(), r.Table)
                         != named[std::size_t(r.Statement)].end();
    const bench::TRatios ratio = bench::printPairs("the access matrix against the lexer reading the same texts", t, "program",
                                                   "lexer");
    std::printf("rows %lld, tokens %lld, every named table found: %s\n", static_cast<long long>(a.size()),
                static_cast<long long>(tokens), all ? "yes" : "NO");
    std::printf("load average %s\n", qPrintable(bench::loadAverage()));
    bool met = bench::printGoalFigure("median within 1500 ms", pairs, bench::median(t.Program), 1500, bench::median(t.ProgramCpu),
                                      1500);
    met = bench::printGoalAt("within 5 x the lexer", ratio, 5.0, "the lexer reading the same texts") && met;
    met = bench::printGoal("the tables named by schema or alone, and no others", all) && met;
    return met ? 0 : 1;
}

// The table access matrix's build over 1,000 tables and 5,000 recorded statements of 1 to
// 4 KB (no server: the statement texts as the window reads them). Goals: the build within
// 1.5 s, and within 1.3 times a plain loop of the same six QStringView::indexOf searches per
// table and statement over texts upper-cased once (the peer). Program and peer run in
// alternating pairs; both must find the same rows.
//   bench_access_matrix [tables] [statements] [pairs]
#include "analysis/statement_stats.h"
#include "bench_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Statements of 1 to 4 KB naming a few tables each in the forms a client writes them.
QStringList MakeStatements(const QStringList &tables, int count)
{
    QRandomGenerator rng(2024);
    const char *verbs[] = {"SELECT a.id, a.name, b.amount, b.updated_at FROM", "INSERT INTO", "UPDATE", "DELETE FROM"};
    const char *glue[] = {" ", "\r\n", ", ", "(", "\t"};
    QStringList out;
    out.reserve(count);
    for (int s = 0; s < count; ++s) {
        const int target = 1024 + int(rng.bounded(3 * 1024));
        QString text = QString::fromLatin1(verbs[rng.bounded(4)]);
        while (text.size() < target) {
            const QString &t = tables.at(int(rng.bounded(tables.size())));
            switch (rng.bounded(6)) {
            case 0: text += QStringLiteral(" ") + t + QStringLiteral(" x WHERE x.col_a = $1 AND x.col_b IN ($2, $3)"); break;
            case 1: text += QStringLiteral("\r\n") + t + QStringLiteral(" JOIN other_side o ON o.key = x.key"); break;
            case 2: text += QStringLiteral(" public.") + t + QStringLiteral(" y ON y.id = x.id"); break;
            case 3: text += QStringLiteral(" \"") + t + QStringLiteral("\" z,"); break;
            default:
                text += QString::fromLatin1(glue[rng.bounded(5)]) + QStringLiteral("coalesce(sum(amount_%1), $4) AS total_%1").arg(rng.bounded(100));
            }
        }
        out << text;
    }
    return out;
}

// The peer: the six searches of every table in every statement, texts upper-cased once.
QList<TAccessRow> PlainLoop(const QStringList &tables, const QStringList &statements)
{
    std::vector<QString> upper;
    std::vector<TCrudMarks> marks;
    for (const QString &s : statements) {
        upper.push_back(AsciiUpper(s));
        marks.push_back(CrudMarksOf(upper.back()));
    }
    QList<TAccessRow> rows;
    for (int i = 0; i < tables.size(); ++i) {
        const QString n = AsciiUpper(tables.at(i));
        const QString forms[] = {u' ' + n + u' ', QStringLiteral("\r\n") + n + u' ', u' ' + n + QStringLiteral("\r\n"),
                                 u'"' + n + u'"', u'.' + n + u' ', u'.' + n + QStringLiteral("\r\n")};
        for (int j = 0; j < int(upper.size()); ++j) {
            if (!marks[std::size_t(j)].Any())
                continue;
            const QStringView u(upper[std::size_t(j)]);
            for (const QString &f : forms)
                if (u.indexOf(f) >= 0) {
                    rows << TAccessRow{i, j, marks[std::size_t(j)]};
                    break;
                }
        }
    }
    return rows;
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
    const QStringList statements = MakeStatements(tables, statementCount);
    qint64 bytes = 0;
    for (const QString &s : statements)
        bytes += s.size();
    std::printf("%d tables x %d statements (%.1f MB of text), %d pairs\n", tableCount, statementCount, bytes / 1048576.0, pairs);

    qsizetype rowsProgram = -1, rowsPeer = -1;
    bool same = true;
    QList<TAccessRow> a, b;
    // In this process both: each side's processor time measured around its call.
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            bench::TStopwatch w;
            a = BuildAccessMatrix(tables, statements);
            return w.cost();
        },
        [&] {
            bench::TStopwatch w;
            b = PlainLoop(tables, statements);
            const bench::TCost c = w.cost();
            same = same && a == b;
            rowsProgram = a.size();
            rowsPeer = b.size();
            return c;
        });
    const bench::TRatios ratio = bench::printPairs("the access matrix against a plain loop of the same searches", t, "program",
                                                   "plain loop");
    std::printf("rows %lld (peer %lld), same rows: %s\n", static_cast<long long>(rowsProgram), static_cast<long long>(rowsPeer),
                same ? "yes" : "NO");
    std::printf("load average %s\n", qPrintable(bench::loadAverage()));
    bool met = bench::printGoalFigure("median within 1500 ms", pairs, bench::median(t.Program), 1500, bench::median(t.ProgramCpu),
                                      1500);
    met = bench::printGoalAt("within 1.3 x the plain loop", ratio, 1.3, "a plain loop of the same searches") && met;
    met = bench::printGoal("the same rows as the plain loop", same) && met;
    return met ? 0 : 1;
}

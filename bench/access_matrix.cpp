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

void Report(const char *name, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("%-8s min %8.1f  median %8.1f  max %8.1f ms\n", name, v.front(), v[v.size() / 2], v.back());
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

    std::vector<double> program, peer;
    qsizetype rowsProgram = -1, rowsPeer = -1;
    bool same = true;
    for (int p = 0; p < pairs; ++p) {
        QElapsedTimer t;
        t.start();
        const QList<TAccessRow> a = BuildAccessMatrix(tables, statements);
        program.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        const QList<TAccessRow> b = PlainLoop(tables, statements);
        peer.push_back(t.nsecsElapsed() / 1e6);
        same = same && a == b;
        rowsProgram = a.size();
        rowsPeer = b.size();
    }
    Report("program", program);
    Report("peer", peer);
    std::sort(program.begin(), program.end());
    std::sort(peer.begin(), peer.end());
    const double median = program[program.size() / 2], peerMedian = peer[peer.size() / 2];
    std::printf("rows %lld (peer %lld), same rows: %s\n", static_cast<long long>(rowsProgram), static_cast<long long>(rowsPeer),
                same ? "yes" : "NO");
    std::printf("load average %s\n", qPrintable(bench::loadAverage()));
    const bool inTime = median <= 1500, inRatio = median <= 1.3 * peerMedian;
    std::printf("goal: median within 1500 ms: %.1f ms %s\n", median, inTime ? "met" : "missed");
    std::printf("goal: within 1.3 x the plain loop: %.3f x %s\n", median / peerMedian, inRatio ? "met" : "missed");
    return inTime && inRatio && same ? 0 : 1;
}

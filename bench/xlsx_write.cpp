// Writing workbooks: N rows x 10 columns typed into a blank book and saved, beside openpyxl's
// write-only mode writing the same values. Both sides run as child processes, in alternating
// pairs (program, openpyxl, program, openpyxl ...), so that each side's peak memory is its own
// and a change of machine load hits both. Then a form case: open a form, repeat a 20-row block
// 500 times, write 10,000 records, save.
//
//   bench_xlsx_write [rows [pairs]]     default 1,000,000 rows, 7 pairs (at least 7)
// Goals: the time at most 0.25 x openpyxl's (median of the pairs' ratios, on the wall clock
// and in processor time, each measured in its child over the same stretch), and the peak
// memory of every run at most
// 64 MiB at 1,000,000 rows (it must not grow with the rows). Exits non-zero when one is missed.
#include "bench_db.h"

#include "platform/workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QStringList rowTexts(int i)
{
    return {
        QString::number(i),
        QString::number(i * 0.25 + 0.01, 'f', 2),
        QStringLiteral("社員テーブル%1").arg(i % 100),
        QStringLiteral("status%1").arg(i % 10),
        QStringLiteral("id-%1").arg(i, 0, 16),
        QStringLiteral("2016/09/%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
        QString::number(qint64(i) * 7),
        QString::number(i / 3.0, 'f', 4),
        QStringLiteral("部署名称の長いテキスト%1").arg(i % 1000),
        QStringLiteral("unique text number %1").arg(i),
    };
}

const char *const PythonWriter = R"(
import sys, time, resource, openpyxl
rows = int(sys.argv[1]); out = sys.argv[2]
t = time.time(); c = time.process_time()
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('Sheet1')
for i in range(1, rows + 1):
    ws.append([i, round(i * 0.25 + 0.01, 2), '社員テーブル%d' % (i % 100), 'status%d' % (i % 10),
               'id-%x' % i, '2016/09/%02d' % (i % 28 + 1), i * 7, round(i / 3.0, 4),
               '部署名称の長いテキスト%d' % (i % 1000), 'unique text number %d' % i])
wb.save(out)
print('%.3f %d %.3f' % (time.time() - t, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, time.process_time() - c))
)";

QString toolScript()
{
    QDir dir(QCoreApplication::applicationDirPath());
    for (int i = 0; i < 6; ++i) {
        const QString p = dir.filePath(QStringLiteral("tests/platform/xlsx_tool.py"));
        if (QFileInfo::exists(p))
            return p;
        if (!dir.cdUp())
            break;
    }
    return {};
}

// One side's run in a child process: its "seconds peak-KiB cpu-seconds" line (the processor
// time of the same stretch as the seconds, measured in the child).
bool runChild(const QString &program, const QStringList &args, double *seconds, double *mib, double *cpu)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    const QStringList res = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (p.exitCode() != 0 || res.size() != 3) {
        std::printf("%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    *seconds = res[0].toDouble();
    *mib = res[1].toDouble() / 1024.0;
    *cpu = res[2].toDouble();
    return true;
}

// The program's side, in the child: fill and save, then "seconds peak-KiB cpu-seconds".
int childRun(int rows, const QString &file)
{
    QElapsedTimer t;
    t.start();
    const bench::TStopwatch cpu;
    {
        wb::Workbook book = wb::Workbook::blank();
        wb::Sheet &s = book.activeSheet();
        for (int i = 1; i <= rows; ++i)
            s.setRowTexts(i, 1, rowTexts(i));
        book.save(file);
    }
    std::printf("%.3f %ld %.3f\n", t.elapsed() / 1000.0, bench::peakKb(), cpu.cpuMs() / 1000.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return childRun(args[2].toInt(), args[3]);
    const int rows = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 1000000;
    const int pairs = std::max(7, args.size() > 2 ? args[2].toInt() : 7);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx")), theirs = dir.filePath(QStringLiteral("py.xlsx"));

    std::printf("%d rows x 10 columns, %d pairs, load average %s\n", rows, pairs, qPrintable(bench::loadAverage()));
    bench::TPairTimes t;
    std::vector<double> ourMem, pyMem;
    for (int k = 0; k < pairs; ++k) {
        double s = 0, m = 0, c = 0;
        if (!runChild(app.applicationFilePath(), {QStringLiteral("--child"), QString::number(rows), ours}, &s, &m, &c))
            return 2;
        t.Program.push_back(s);
        t.ProgramCpu.push_back(c);
        ourMem.push_back(m);
        if (!runChild(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(PythonWriter), QString::number(rows), theirs}, &s, &m, &c))
            return 2;
        t.Peer.push_back(s);
        t.PeerCpu.push_back(c);
        pyMem.push_back(m);
        std::printf("  pair %d: workbook layer %.1f MiB, openpyxl %.1f MiB\n", k + 1, ourMem.back(), pyMem.back());
        std::fflush(stdout);
    }
    const bench::TRatios ratio = bench::printPairs("the workbook layer against openpyxl, write-only", t, "workbook layer",
                                                   "openpyxl", "s");
    bench::printRange("workbook layer memory", ourMem, "MiB");
    bench::printRange("openpyxl memory", pyMem, "MiB");
    std::printf("  file size %.1f MiB (openpyxl's %.1f MiB)\n", QFileInfo(ours).size() / 1048576.0,
                QFileInfo(theirs).size() / 1048576.0);
    const double peak = *std::max_element(ourMem.begin(), ourMem.end());
    const double memLimit = 64.0 * std::max(1.0, rows / 1000000.0);
    const bool timeMet = bench::printGoalAt("workbook written within 0.25 x openpyxl", ratio, 0.25, "openpyxl write-only");
    const bool memMet = bench::printGoalAt("peak memory of every run <= 64 MiB at 1,000,000 rows", peak, peak <= memLimit, "MiB");
    std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));

    // form case
    const QString script = toolScript();
    if (!script.isEmpty()) {
        QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {script, QStringLiteral("form"), QStringLiteral("body"), dir.filePath(QStringLiteral("form.xlsx"))});
        QElapsedTimer t;
        t.start();
        wb::Workbook book = wb::Workbook::open(dir.filePath(QStringLiteral("form.xlsx")));
        wb::Sheet &s = book.activeSheet();
        // rows 5..24 form the 20-row block
        for (int k = 1; k < 500; ++k)
            s.copyBlock(5, 1, 24, 255, 5 + k * 20, 1);
        QList<QVariantList> rect;
        for (int i = 0; i < 10000; ++i)
            rect.append({QVariant(i + 1), QStringLiteral("項目%1").arg(i), QStringLiteral("varchar"), QVariant(20)});
        s.setValues(5, 1, rect);
        book.save(dir.filePath(QStringLiteral("form-out.xlsx")));
        std::printf("form case (open, 499 block copies, 10,000 records, save): %.3f s\n", t.elapsed() / 1000.0);
    }
    return timeMet && memMet ? 0 : 1;
}

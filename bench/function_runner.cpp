// The function runner (実行 of a routine) with a set-returning function of 1,000,000 rows, on
// the sandbox server: the time from 実行 until the output shows (its line of values ends after
// 10,000 values with " …"), against psql running the very same call with its rows discarded,
// in alternating pairs. Goal: the runner's median <= 3 s.
//
// The database bench_runners_fn is made for the run and dropped at its end.
//
//   set -a; . /tmp/vantor-pg-<port>/env; set +a; build/bench/bench_function_runner [pairs]
#include "bench_db.h"

#include "app/fmain.h"
#include "browser/fobject.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "sqltools/function_runner.h"

#include <QPlainTextEdit>

#include <cstdio>

namespace {

const char kDatabase[] = "bench_runners_fn";

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 1;
    const int pairs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
    InitializeSharedUnit();
    TkdOption::Global().CharacterSet = QStringLiteral("UTF8");
    TkdOption::Global().UpdateToCommit = true;
    SetLogonProc({});
    SetMessageBoxHook([](MessageBoxRequest &) { return IDOK; });
    bench::freshDatabase(QLatin1String(kDatabase));
    bench::execOn(QLatin1String(kDatabase), QStringLiteral("CREATE FUNCTION public.many() RETURNS SETOF int LANGUAGE sql "
                                                   "AS 'SELECT generate_series(1, 1000000)'"));
    bool met = false;
    {
        TfrmMain main;
        main.SetCloseSteps({});
        main.show();
        TfrmObject *conn = TfrmObject::Create({bench::env("PGHOST"), bench::env("PGPORT"), QLatin1String(kDatabase),
                                               QStringLiteral("public"), bench::env("PGUSER"), bench::env("PGPASSWORD")});
        bench::flushEvents();
        db::Connection c;
        bench::setParams(c, QLatin1String(kDatabase));
        c.open();
        const quint32 oid = bench::scalar(c, QStringLiteral("SELECT 'public.many()'::regprocedure::oid")).toUInt();
        TfrmExecProc *w = TfrmExecProc::ShowWindow(conn, QStringLiteral("public"), QStringLiteral("many"), 52, oid);
        bench::flushEvents();
        const QString call = w->CallSQL();
        QString line;
        const bench::TPairTimes t = bench::alternate(
            pairs,
            [&] {
                bench::TStopwatch timer;
                w->btnExecClick();
                QCoreApplication::processEvents(); // the output paints
                const bench::TCost took = timer.cost();
                line = w->txtOutput->toPlainText().split(QLatin1Char('\n')).value(1);
                return took;
            },
            [&] { return bench::psqlQueryCost(call, 1, {QStringLiteral("-d"), QLatin1String(kDatabase)}); });
        std::printf("call: %s\noutput line: %lld characters, ends \"%s\"\n", qPrintable(call), qint64(line.size()),
                    qPrintable(line.right(12)));
        bench::printLoad();
        bench::printPairs("the function runner against psql making the same call (its processor time for it)", t,
                          "function runner", "psql");
        met = bench::printGoalFigure("output shown in <= 3 s", pairs, bench::median(t.Program), 3000,
                                     bench::median(t.ProgramCpu), 3000);
        met = bench::printGoal("the output line cut with its mark", line.endsWith(QStringLiteral(" …"))) && met;
        conn->close();
        bench::flushEvents();
        main.close();
    }
    bench::freshDatabase(QLatin1String(kDatabase), false);
    return met ? 0 : 2;
}

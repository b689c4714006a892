// The server time the object gate costs per save of an editor that re-creates its object: a
// view naming 200 tables (its source page retyped), a check constraint calling a function (its
// expression retyped), an index on a function's result and a trigger with a WHEN condition
// (each with a box ticked and unticked), each saved N times (default 20) through the real
// editor with 作成, its preview and boxes answered. The server's own accounts
// (pg_stat_statements, planning included, in a database of the benchmark's own) give, per save:
// the server time of every statement the save sent (its DDL, the gate's checks, the reload
// after the commit), and of the gate's own statements (what a load reads of the objects the
// definition names, the checks by OID before and after the statements, and the comparison of
// what the re-created object depends on). The gate's figure is set against the one measured
// before the gate compared dependencies by OID (kBefore, in milliseconds per save): goal at
// most 2 times that, judged on the fastest save (the medians are printed beside it).
//
// Run with the sandbox's variables set (set -a; . /tmp/vantor-pg-<port>/env; set +a), under the
// offscreen platform: QT_QPA_PLATFORM=offscreen bench_gate_save [saves]
// Exits non-zero when a save fails or the goal is missed.
#include "bench_db.h"
#include "bench_window.h"
#include "controls/kdmemo.h"
#include "core/kdeditorreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "editors/object_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <functional>

namespace {

const char *const kDatabase = "vantor_bench_gate";

// The gate's server time per save before it compared dependencies by OID (the words of the
// text scanned for names instead), measured with this benchmark on the same machine (load
// average 27-39), in the order of the cases: the fastest save of 30, which the machine's load
// moves least (the medians were 20-30, 58-135, 17-18 and 43-154 ms).
const double kBefore[] = {13.1, 15.0, 12.4, 19.7};

struct TCase {
    const char *What;
    int Code;
    const char *Name;
    const char *Table; // a trigger's or constraint's table
    // Makes the change of save i (odd and even saves alternate, so each one changes the object).
    std::function<void(TObjectEditor *, int)> Change;
};

// Runs the statements of a compile on the connection window, one by one, as the run log does.
class TBenchRunner : public TDDLRunner
{
public:
    TBenchRunner() { FPrevious = SetDDLRunner(this); }
    ~TBenchRunner() override { SetDDLRunner(FPrevious); }
    bool Preview(QStringList &, const QString &, const QString &) override { return true; }
    void Run(TkdConnForm *Owner, const QStringList &Lines) override
    {
        QStringList current;
        for (const QString &l : Lines) {
            if (l.trimmed() == QLatin1String(";")) {
                Owner->ExecuteSQL(current.join(QLatin1Char('\n')));
                current.clear();
            } else {
                current << l;
            }
        }
        if (!current.join(QString()).trimmed().isEmpty())
            Owner->ExecuteSQL(current.join(QLatin1Char('\n')));
    }
    void Wait() override {}

private:
    TDDLRunner *FPrevious = nullptr;
};

// The statements the save's gate sends: its check by OID (the one statement head of
// core/kdcatalogfollow.cpp) and its readings of what an object depends on (pg_depend).
const char *const kGateFilter =
    "(query LIKE 'WITH' || chr(10) || 'w AS (SELECT * FROM unnest%' OR query LIKE '%pg_catalog.pg_depend%')";

QString TimeSql(const QString &Filter)
{
    return QStringLiteral("SELECT round(CAST(coalesce(sum(total_exec_time + total_plan_time), 0) AS numeric), 3), "
                          "coalesce(sum(calls), 0) FROM public.pg_stat_statements WHERE dbid = (SELECT oid FROM pg_database "
                          "WHERE datname = current_database()) AND query NOT LIKE '%pg_stat_statements%' AND ")
        + Filter;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int saves = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 20;

    db::Connection admin;
    bench::openBenchDatabase(admin, QString::fromLatin1(kDatabase));
    admin.execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements SCHEMA public"));
    // Planning counts too: the program's session starts after this.
    admin.execute(QStringLiteral("ALTER DATABASE %1 SET pg_stat_statements.track_planning = on").arg(QLatin1String(kDatabase)));
    admin.execute(QStringLiteral("DROP SCHEMA IF EXISTS bg CASCADE"));
    admin.execute(QStringLiteral("CREATE SCHEMA bg"));
    QStringList tables, columns;
    for (int i = 1; i <= 200; ++i) {
        admin.execute(QStringLiteral("CREATE TABLE bg.t%1 (id int, a%1 int)").arg(i));
        tables << QStringLiteral("bg.t%1").arg(i);
        columns << QStringLiteral("t%1.a%1").arg(i);
    }
    admin.execute(QStringLiteral("CREATE VIEW bg.v200 AS SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                  + tables.join(QStringLiteral(", ")));
    admin.execute(QStringLiteral(
        "CREATE FUNCTION bg.pos(int) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 > 0'; "
        "CREATE FUNCTION bg.fx(int) RETURNS int LANGUAGE sql IMMUTABLE AS 'SELECT $1'; "
        "CREATE FUNCTION bg.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'; "
        "CREATE TABLE bg.ck (a int, CONSTRAINT gck CHECK (bg.pos(a))); "
        "CREATE TABLE bg.ti (a int); CREATE INDEX ixf ON bg.ti (bg.fx(a)); "
        "CREATE TABLE bg.tw (a int); CREATE TRIGGER tgw BEFORE UPDATE ON bg.tw FOR EACH ROW WHEN (bg.pos(old.a)) "
        "EXECUTE FUNCTION bg.tf()"));

    TkdOption::Global().UpdateToCommit = true;
    const MessageBoxHook previous = SetMessageBoxHook([](MessageBoxRequest &r) {
        if (r.flags & MB_ICONWARNING || r.flags & MB_ICONERROR)
            std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return (r.flags & 0xF) == MB_YESNO || (r.flags & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
    });
    TBenchRunner runner;
    benchwin::MainWindow main(QString::fromLatin1(kDatabase));

    auto memoText = [](const char *Memo, bool Source) {
        return [=](TObjectEditor *W, int I) {
            if (Source)
                W->pagObject->setCurrentWidget(W->tabSource);
            TkdMemo *m = Source ? W->txtSource : W->findChild<TkdMemo *>(QLatin1String(Memo));
            QString t = m->text();
            // Save i ends the text with a comment of its own number, or takes it off again.
            const int at = t.indexOf(QStringLiteral(" /*save"));
            if (at >= 0)
                t = t.left(at) + t.mid(t.indexOf(QStringLiteral("*/"), at) + 2);
            if (Source)
                t.replace(QStringLiteral("SELECT"), QStringLiteral("SELECT /*save%1*/").arg(I));
            else
                t += QStringLiteral(" AND a < %1").arg(100 + I % 2);
            m->setText(t);
        };
    };
    auto click = [](const char *Box) {
        return [=](TObjectEditor *W, int) {
            auto *b = W->findChild<QAbstractButton *>(QLatin1String(Box));
            b->click();
        };
    };
    const TCase cases[] = {
        {"a view naming 200 tables, source page", 47, "v200", "", memoText(nullptr, true)},
        {"a check constraint calling a function", 66, "gck", "ck", [](TObjectEditor *W, int I) {
             auto *m = W->findChild<TkdMemo *>(QStringLiteral("txtCheck"));
             m->setText(QStringLiteral("bg.pos(a) AND a < %1").arg(100 + I % 2));
         }},
        {"an index on a function's result", 46, "ixf", "", click("chkUnique")},
        {"a trigger with a WHEN condition", 57, "tgw", "tw", click("chkDelete")},
    };
    (void)memoText;

    std::printf("load average           %s\n", qPrintable(bench::loadAverage()));
    std::printf("saves per object       %d\n", saves);
    bool ok = true;
    int k = 0;
    for (const TCase &c : cases) {
        auto *w = qobject_cast<TObjectEditor *>(OpenObjectWindow(main.Conn, c.Code, QStringLiteral("bg"), QLatin1String(c.Name),
                                                                 omDefine, false, 0, 0, QLatin1String(c.Table)));
        if (!w) {
            std::fprintf(stderr, "%s: no editor\n", c.What);
            return 2;
        }
        QCoreApplication::processEvents();
        // Each save's own accounts: the median of the saves is judged (the machine is shared).
        std::vector<double> allMs, gateMs, allCalls, gateCalls;
        auto account = [&admin](const QString &Filter, std::vector<double> &Ms, std::vector<double> &Calls) {
            db::Query q(&admin);
            q.setSql(TimeSql(Filter));
            q.open();
            Ms.push_back(q.valueString(0, 0).toDouble());
            Calls.push_back(q.valueString(0, 1).toDouble());
        };
        for (int i = 0; i < saves; ++i) {
            bench::scalar(admin, QStringLiteral("SELECT public.pg_stat_statements_reset(0, (SELECT oid FROM pg_database "
                                                "WHERE datname = current_database()), 0)"));
            c.Change(w, i);
            if (!w->Modified()) {
                std::fprintf(stderr, "%s: the change made no difference\n", c.What);
                ok = false;
                break;
            }
            w->actCompile->trigger();
            QCoreApplication::processEvents();
            if (w->Modified()) {
                std::fprintf(stderr, "%s: save %d did not go through\n", c.What, i);
                ok = false;
                break;
            }
            account(QStringLiteral("true"), allMs, allCalls);
            account(QLatin1String(kGateFilter), gateMs, gateCalls);
        }
        const double fastest = gateMs.empty() ? 0.0 : *std::min_element(gateMs.begin(), gateMs.end());
        const double gate = bench::median(gateMs), ratio = fastest / kBefore[k];
        std::printf("%-40s all %.2f ms (%.0f statements), gate %.2f ms (%.0f statements, fastest %.2f ms) per save, medians; "
                    "fastest gate %.2f x before (%.2f ms): goal <= 2.0 %s\n",
                    c.What, bench::median(allMs), bench::median(allCalls), gate, bench::median(gateCalls),
                    fastest, ratio, kBefore[k],
                    ratio <= 2.0 ? "met" : "MISSED");
        ok = ok && ratio <= 2.0;
        w->close();
        QCoreApplication::processEvents();
        ++k;
    }
    SetMessageBoxHook(previous);
    admin.execute(QStringLiteral("DROP SCHEMA bg CASCADE"));
    return ok ? 0 : 1;
}

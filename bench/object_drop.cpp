// Dropping selected tables from the connection window's object list against psql running the
// same DROP statements from a file: N empty tables in a scratch schema (by default 500, then
// 2,000), all chosen in the real list, the window's drop command with its confirmation
// answered, then psql -f on a fresh copy, in alternating pairs (program, psql, program, psql …;
// the tables made anew before each side). Prints the load average, every pair's wall-clock and
// processor times and their ratios, the medians, and the statements each side sent per table
// (counted by the server's pg_stat_statements for the benchmark's database); the goal: the
// window takes at most 1.5 times psql's wall-clock and processor time (medians of the pairs'
// ratios), and every selected table is gone after the command. All of it under each isolation
// level in turn (READ COMMITTED, REPEATABLE READ, SERIALIZABLE), made the login role's default in
// the benchmark's database, so that the window's new session and psql's both run at it; the
// default is reset at the end.
//
// With --window-manager the program's own main window runs the drop on a real X display managed
// by a window manager (bench/object_drop_wm.sh starts Xvfb and openbox and runs this so): the
// connection window in the main window, the tables chosen in its list, the list's 削除 command
// with its question answered, timed from the command to the list painted without the rows
// (the list settled), at the session's default isolation level. Beside the pairs it prints the
// gaps between one DROP and the next: how many took 10 ms or more, and their share of the
// command's time. Goal: at most 1.2 times psql's wall-clock time (the processor time is
// printed with the pairs, not judged).
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a), under the offscreen platform:
//   QT_QPA_PLATFORM=offscreen bench_object_drop [tables [pairs [level]]]
//   (default 500 and 2,000 tables, 5 pairs, every level; a level as "repeatable read")
// or under a window manager:
//   bench/object_drop_wm.sh [tables [pairs]]
#include "bench_db.h"
#include "bench_window.h"
#include "browser/fobject.h"
#include "browser/objcommands.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

const char *const kSchema = "bench_drop";

// The statements pg_stat_statements counted for the current database since the reset (the
// statistics of the extension in schema Schema), the reading and the reset themselves left
// out.
QString StatementsSent(const QString &Schema)
{
    return QStringLiteral("SELECT coalesce(sum(calls), 0) FROM %1.pg_stat_statements "
                          "WHERE dbid = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                          "AND query NOT LIKE '%pg_stat_statements%'")
        .arg(Schema);
}
QString StatementsReset(const QString &Schema)
{
    return QStringLiteral("SELECT %1.pg_stat_statements_reset(0, (SELECT oid FROM pg_database WHERE datname = "
                          "current_database()), 0)")
        .arg(Schema);
}

// The benchmark's own session on the benchmark's database: it sets the levels, makes the
// tables and reads the statistics.
struct TAdmin {
    db::Connection Db;
    QString Stats; // the schema of pg_stat_statements, quoted
    explicit TAdmin(const QString &database)
    {
        bench::setParams(Db, database);
        Db.open();
        // The statement statistics of the benchmark's database, wherever the extension stands.
        Db.execute(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_stat_statements SCHEMA public"));
        Stats = QuoteIdentifier(bench::scalar(Db, QStringLiteral(
            "SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace WHERE e.extname = 'pg_stat_statements'")));
    }
    void MakeTables(const QString &database, int count)
    {
        bench::dropSchemaInParts(database, QLatin1String(kSchema));
        Db.execute(QStringLiteral("CREATE SCHEMA %1").arg(QLatin1String(kSchema)));
        Db.execute(QStringLiteral("DO $$BEGIN FOR i IN 0..%1 LOOP EXECUTE format('CREATE TABLE %2.%I (i int, t text)', "
                                  "'t' || i); END LOOP; END$$")
                       .arg(count - 1)
                       .arg(QLatin1String(kSchema)));
    }
    void ResetStatements() { bench::scalar(Db, StatementsReset(Stats)); }
    double StatementsPerTable(int count) { return bench::scalar(Db, StatementsSent(Stats)).toDouble() / count; }
    bool SchemaEmpty()
    {
        return bench::scalar(Db, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = '%1'::regnamespace")
                                     .arg(QLatin1String(kSchema)))
               == QStringLiteral("0");
    }
};

// The DROP statements of the tables t0 … t<count - 1>, as the list's command writes them, one
// a line, into `path` for psql -f.
void WriteDropFile(const QString &path, int count)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < count; ++i) {
        TListObject o;
        o.Type = 45;
        o.Schema = QLatin1String(kSchema);
        o.Name = QStringLiteral("t%1").arg(i);
        file.write((DropStatement(o, false) + QStringLiteral(";\n")).toUtf8());
    }
}

// The gaps between one DROP and the next on the window's connection: the time from each DROP
// sent to the next one sent (the server's answer to the first and all the program did before
// sending the second). A gap with another statement in it (a batch's checks and its end) is
// counted apart.
class TDropGaps
{
public:
    static constexpr double kLongMs = 10;
    void Watch(db::Connection *c)
    {
        c->setStatementObserver([this](const QString &sql) {
            const double now = double(FClock.nsecsElapsed()) / 1e6;
            if (!sql.startsWith(QLatin1String("DROP "))) {
                FOther = true;
                return;
            }
            if (FLast >= 0) {
                const double gap = now - FLast;
                if (gap >= kLongMs) {
                    ++(FOther ? FLongAcross : FLong);
                    (FOther ? FLongAcrossMs : FLongMs) += gap;
                }
            }
            FLast = now;
            FOther = false;
        });
    }
    void Begin()
    {
        FClock.start();
        FLast = -1;
        FOther = false;
        FLong = FLongAcross = 0;
        FLongMs = FLongAcrossMs = 0;
    }
    // The figures of the commands so far forgotten (the next size begins).
    void Clear()
    {
        Shares.clear();
        Counts.clear();
        CountsAcross.clear();
        Ms.clear();
        MsAcross.clear();
    }
    // The long gaps of the command that took `wallMs`, as a share of it.
    void End(double wallMs)
    {
        Shares.push_back((FLongMs + FLongAcrossMs) / std::max(1.0, wallMs));
        Counts.push_back(FLong);
        CountsAcross.push_back(FLongAcross);
        Ms.push_back(FLongMs);
        MsAcross.push_back(FLongAcrossMs);
    }
    void Print() const
    {
        std::printf("gaps of %.0f ms or more between one DROP and the next (median of the pairs): %.0f between DROPs "
                    "alone (%.1f ms), %.0f with a batch's checks in them (%.1f ms); together %.1f %% of the command's time\n",
                    kLongMs, bench::median(Counts), bench::median(Ms), bench::median(CountsAcross), bench::median(MsAcross),
                    100 * bench::median(Shares));
    }

private:
    QElapsedTimer FClock;
    double FLast = -1;
    bool FOther = false;
    int FLong = 0, FLongAcross = 0;
    double FLongMs = 0, FLongAcrossMs = 0;
    std::vector<double> Shares, Counts, CountsAcross, Ms, MsAcross;
};

// Notes when the list's viewport paints without rows: the list has settled after the drop.
class TEmptyPaint : public QObject
{
public:
    explicit TEmptyPaint(TObjectListView *List) : FList(List) { List->viewport()->installEventFilter(this); }
    bool Painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && FList->Model()->rowCount() == 0)
            Painted = true;
        return false;
    }

private:
    TObjectListView *FList;
};

// One size in `pairs` alternating pairs: the tables made anew before each side, all chosen in
// the window's list, then `command` (which runs the drop and returns its cost), against psql -f
// of the same DROP statements. Prints the load, the pairs and the statements a table; the
// medians of the pairs' ratios are returned, and allGone says whether every selected table
// went every time.
bench::TRatios DropPairs(TAdmin &admin, TfrmObject *form, int count, int pairs, const char *what,
                         const std::function<bench::TCost()> &command, bool &allGone)
{
    const QString database = benchwin::database();
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/drop.sql");
    WriteDropFile(file, count);
    bench::printLoad();
    std::vector<double> programStatements, psqlStatements;
    allGone = true;
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            admin.MakeTables(database, count);
            if (!benchwin::selectAllTables(form, QLatin1String(kSchema))) {
                allGone = false;
                return bench::TCost{0.0, 0.0};
            }
            admin.ResetStatements();
            const bench::TCost took = command();
            programStatements.push_back(admin.StatementsPerTable(count));
            allGone = allGone && form->ObjectCount() == 0 && admin.SchemaEmpty();
            return took;
        },
        [&] {
            admin.MakeTables(database, count);
            admin.ResetStatements();
            const bench::TCost took = bench::psqlProcess({QStringLiteral("-d"), database, QStringLiteral("-f"), file});
            psqlStatements.push_back(admin.StatementsPerTable(count));
            return took;
        });
    bench::printLoad();
    const bench::TRatios ratio = bench::printPairs(what, t, "drop command", "psql -f");
    std::printf("statements per table (pg_stat_statements): drop command %.2f, psql -f %.2f (median of the pairs)\n",
                bench::median(programStatements), bench::median(psqlStatements));
    return ratio;
}

// The drop in the program's main window on a real X display: 500 and 2,000 tables (or
// `sizes`) in `pairs` pairs against psql -f, at the session's default level.
bool DropUnderWindowManager(const QList<int> &sizes, int pairs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "--window-manager needs an X display with a window manager (bench/object_drop_wm.sh)\n");
        return false;
    }
    const QString database = benchwin::database();
    TAdmin admin(database);
    benchwin::MainWindow win(database);
    win.Main.showMaximized();
    TfrmObject *form = win.Conn;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        sub->showMaximized();
    QAction *drop = form->findChild<QAction *>(QStringLiteral("actDelete"));
    if (!drop) {
        std::fprintf(stderr, "the list has no 削除 command\n");
        return false;
    }
    std::printf("platform %s, display %s, window manager: %s\n", qPrintable(QGuiApplication::platformName()),
                qgetenv("DISPLAY").constData(), qgetenv("VANTOR_BENCH_WM").isEmpty() ? "(not named)" : qgetenv("VANTOR_BENCH_WM").constData());
    const QString shown = bench::scalar(*form->dbsMain(), QStringLiteral("SHOW transaction_isolation"));
    TDropGaps gaps;
    gaps.Watch(form->dbsMain());
    TEmptyPaint painted(form->lstObject);
    bool met = true;
    for (const int count : sizes) {
        std::printf("\n%d tables, %s, the main window under the window manager\n", count, qPrintable(shown));
        gaps.Clear();
        bool allGone = true, settled = true;
        char what[160];
        std::snprintf(what, sizeof what, "dropping %d selected tables in the main window under the window manager", count);
        const bench::TRatios ratio = DropPairs(admin, form, count, pairs, what, [&] {
            bench::flushEvents();
            painted.Painted = false;
            gaps.Begin();
            bench::TStopwatch timer;
            drop->trigger();
            // The list settled: painted once without the rows.
            QElapsedTimer wait;
            wait.start();
            while (!painted.Painted && wait.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            const bench::TCost took = timer.cost();
            settled = settled && painted.Painted;
            gaps.End(took.Wall);
            return took;
        }, allGone);
        gaps.Print();
        char goal[200];
        // The goal is the wall-clock time the user waits; the processor-time ratio is printed
        // beside it without a limit (the window paints its progress and the list, psql paints
        // nothing).
        std::snprintf(goal, sizeof goal, "%d tables under a window manager: the drop command within 1.2 x psql -f (wall)", count);
        const bool wallMet = ratio.Wall <= 1.2;
        std::printf("goal: %s (median ratios: wall %.2f, cpu %.2f, printed; at load %.1f): %s\n", goal, ratio.Wall, ratio.Cpu,
                    bench::loadNow(), wallMet ? "met" : "missed");
        bench::goals().figure(goal, "psql -f", ratio.Pairs, ratio.Wall, 1.2, ratio.Cpu, -1, "x");
        met = wallMet && met;
        std::snprintf(goal, sizeof goal, "%d tables under a window manager: every selected table dropped, the list settled", count);
        met = bench::printGoal(goal, allGone && settled) && met;
    }
    form->dbsMain()->setStatementObserver({});
    bench::dropSchemaInParts(database, QLatin1String(kSchema));
    bench::goals().print();
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QStringList args;
    bool windowManager = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--window-manager")
            windowManager = true;
        else
            args << QString::fromLocal8Bit(argv[i]);
    }
    const QList<int> sizes = args.size() > 0 ? QList<int>{args.at(0).toInt()} : QList<int>{500, 2000};
    const int pairs = args.size() > 1 ? std::max(3, args.at(1).toInt()) : 5;
    if (!bench::haveSandbox())
        return 2;
    InitializeSharedUnit();
    LoadSettings();
    TkdOption::Global().UpdateToCommit = true;
    TkdOption::Global().ShowLevel1 = false;
    SetMessageBoxHook([](MessageBoxRequest &r) {
        if (r.kind != MessageBoxRequest::Kind::CheckMessage)
            std::printf("message: %s\n", qPrintable(r.text.left(200)));
        return r.kind == MessageBoxRequest::Kind::CheckMessage ? IDYES : IDOK;
    });
    if (windowManager)
        return DropUnderWindowManager(sizes, pairs) ? 0 : 1;
    const QString database = benchwin::database();
    const QStringList levels = args.size() > 2 ? QStringList{args.at(2)}
                                               : QStringList{QStringLiteral("read committed"), QStringLiteral("repeatable read"),
                                                             QStringLiteral("serializable")};

    // The benchmark's session sets the levels and makes the tables; each level's drops run in
    // a window of its own, logged on after the level became the default.
    TAdmin admin(database);
    const QString roleInDatabase = QStringLiteral("ALTER ROLE CURRENT_USER IN DATABASE ") + QuoteIdentifier(database);
    bool met = true;
    for (const QString &level : levels) {
        admin.Db.execute(roleInDatabase + QStringLiteral(" SET default_transaction_isolation = ") + QuoteLiteral(level));
        TfrmObject *form = benchwin::open(QLatin1String(kSchema));
        const QString shown = bench::scalar(*form->dbsMain(), QStringLiteral("SHOW transaction_isolation"));
        std::printf("\nisolation level: %s\n", qPrintable(shown));
        for (const int count : sizes) {
            std::printf("\n%d tables, %s\n", count, qPrintable(shown));
            bool allGone = true;
            char what[128];
            std::snprintf(what, sizeof what, "dropping %d selected tables, %s", count, qPrintable(shown));
            const bench::TRatios ratio = DropPairs(admin, form, count, pairs, what, [&] {
                bench::TStopwatch timer;
                form->actDeleteExecute();
                return timer.cost();
            }, allGone);
            char goal[160];
            std::snprintf(goal, sizeof goal, "%d tables, %s: the drop command within 1.5 x psql -f of the same statements", count,
                          qPrintable(shown));
            met = bench::printGoalAt(goal, ratio, 1.5, "psql -f") && met;
            std::snprintf(goal, sizeof goal, "%d tables, %s: every selected table dropped", count, qPrintable(shown));
            met = bench::printGoal(goal, allGone) && met;
        }
        form->close();
    }
    admin.Db.execute(roleInDatabase + QStringLiteral(" RESET default_transaction_isolation"));
    bench::dropSchemaInParts(database, QLatin1String(kSchema));
    bench::goals().print();
    return met ? 0 : 1;
}

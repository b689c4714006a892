// The table and column browser and the SQL reference's filter, on the sandbox server:
//
// 1. The browser (View → 表・列's window) on a schema of 500 tables of 20 columns each, all 500
//    chosen at once: the time until the column list is filled (10,000 rows), against psql
//    sending the very same two catalog statements (the server's and the wire's part alone),
//    in alternating pairs. Goal: the browser's median <= 500 ms.
// 2. The SQL reference with a template of 1,000 entries in 20 categories: a filter typed and
//    applied with Enter, until the tree is rebuilt, against the template model's filter alone,
//    in alternating pairs. Goal: the window's median <= 100 ms.
//
// The database bench_field is made for the run and dropped at its end.
//
//   set -a; . /tmp/vantor-pg-<port>/env; set +a; build/bench/bench_field_browser [pairs]
#include "bench_db.h"

#include "app/fmain.h"
#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_text.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "sqltools/field_browser.h"
#include "sqltools/sql_reference.h"
#include "sqltools/template_file.h"

#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QTreeWidget>

#include <cstdio>

namespace {

// The name is fixed, so two runs at the same time against one server would work on the same
// database.
const char kDatabase[] = "bench_field";

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    // Leaves with 1 before any database is made, which keeps a missing sandbox apart from a missed
    // goal, reported as 2 at the end.
    if (!bench::haveSandbox())
        return 1;
    // At least 5 pairs are run: atoi gives 0 for text that is no number, so "abc" and "2" both end
    // as 5, while "12" stays 12.
    const int pairs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
    InitializeSharedUnit();
    TkdOption::Global().CharacterSet = QStringLiteral("UTF8");
    SetLogonProc({});
    // Answers each box with OK at once, since nobody is there to close one and a waiting box would
    // hang the run.
    SetMessageBoxHook([](MessageBoxRequest &) { return IDOK; });
    // Gathered with &= below, which does not short-circuit: after one missed goal the later ones
    // are still measured and printed.
    bool allMet = true;

    bench::freshDatabase(QLatin1String(kDatabase));
    bench::execOn(QLatin1String(kDatabase), QStringLiteral("CREATE SCHEMA wide"));
    // Each table has id and c1 to c19, 20 columns, which makes the 10,000 rows checked below. Only
    // c1 carries a comment, so 19 of 20 rows take the path without a description.
    bench::execOn(QLatin1String(kDatabase),
          QStringLiteral("DO $$BEGIN FOR i IN 0..499 LOOP "
                         "EXECUTE format('CREATE TABLE wide.t%s (id int PRIMARY KEY, c1 text, c2 varchar(40), c3 numeric(12,2), "
                         "c4 date, c5 timestamp(3), c6 int, c7 bigint, c8 text, c9 text, c10 int[], c11 boolean, c12 text, "
                         "c13 text, c14 char(4), c15 interval, c16 bytea, c17 text, c18 text, c19 text)', i); "
                         "EXECUTE format('COMMENT ON COLUMN wide.t%s.c1 IS %L', i, 'column one of ' || i); "
                         "END LOOP; END$$"));

    {
        // Declared first in this block and so destroyed last in it, but still before the database
        // is dropped after the block.
        TfrmMain main;
        main.SetCloseSteps({});
        main.show();
        TfrmObject *conn = TfrmObject::Create({bench::env("PGHOST"), bench::env("PGPORT"), QLatin1String(kDatabase),
                                               QStringLiteral("wide"), bench::env("PGUSER"), bench::env("PGPASSWORD")});
        bench::flushEvents();
        TfrmField *w = TfrmField::ShowWindow(conn, QStringLiteral("wide"), QString());
        bench::flushEvents();
        std::printf("tables listed: %d\n", w->lstTable->count());
        // The names are taken from the window's own list, so that psql is asked about exactly the
        // tables that selectAll chooses.
        QStringList tables;
        for (int i = 0; i < w->lstTable->count(); ++i)
            tables << w->lstTable->item(i)->text();
        const QString names = QuoteLiteral(TextArrayLiteral(tables));
        const QString keySql = QStringLiteral(
            "SELECT CL.relname, A.attname FROM pg_constraint K JOIN pg_class CL ON K.conrelid = CL.oid "
            "JOIN pg_namespace N ON CL.relnamespace = N.oid JOIN pg_attribute A ON A.attrelid = K.conrelid AND A.attnum = ANY (K.conkey) "
            "WHERE K.contype = 'p' AND N.nspname = 'wide' AND CL.relname = ANY (CAST(%1 AS name[]))").arg(names);
        // The LEFT JOIN keeps the columns that have no comment; attnum > 0 leaves out the system
        // columns, which would otherwise add to the 20 per table.
        const QString columnSql = QStringLiteral(
            "SELECT C.relname, A.attname, format_type(A.atttypid, NULL), A.atttypmod, D.description "
            "FROM pg_class C JOIN pg_namespace N ON C.relnamespace = N.oid JOIN pg_attribute A ON A.attrelid = C.oid "
            "LEFT JOIN pg_description D ON D.classoid = 'pg_class'::regclass AND D.objoid = A.attrelid AND D.objsubid = A.attnum "
            "WHERE N.nspname = 'wide' AND C.relname = ANY (CAST(%1 AS name[])) "
            "AND C.relkind IN ('r', 'p', 'f', 'v', 'm') AND A.attnum > 0 AND NOT A.attisdropped ORDER BY C.relname, A.attnum").arg(names);
        int rows = 0;
        const bench::TPairTimes t = bench::alternate(
            pairs,
            [&] {
                // Emptying both lists and flushing the events happens before the stopwatch starts,
                // so the cost of clearing 10,000 rows is not charged to the browser.
                w->lstTable->clearSelection(); // keeps the last column list
                w->lstColumn->clear();
                bench::flushEvents();
                bench::TStopwatch timer;
                w->lstTable->selectAll(); // the user's Ctrl+A: one selection change
                QCoreApplication::processEvents(); // the list paints
                const bench::TCost took = timer.cost();
                // Counted after the time is taken. Each run overwrites it, so the check below sees
                // the last run's list.
                rows = w->lstColumn->topLevelItemCount();
                return took;
            },
            [&] {
                const bench::TCost keys = bench::psqlQueryCost(keySql, 1, {QStringLiteral("-d"), QLatin1String(kDatabase)});
                const bench::TCost columns = bench::psqlQueryCost(columnSql, 1, {QStringLiteral("-d"), QLatin1String(kDatabase)});
                // The two statements run one after the other, so their costs add up on each clock:
                // 40 ms and 160 ms count as 200 ms.
                return bench::TCost{keys.Wall + columns.Wall, keys.Cpu + columns.Cpu};
            });
        std::printf("\ncolumns of 500 chosen tables (%d rows listed)\n", rows);
        bench::printLoad();
        bench::printPairs("the browser against psql running the same two statements (its processor time for them)", t,
                          "browser", "psql");
        allMet &= bench::printGoalFigure("browser <= 500 ms", pairs, bench::median(t.Program), 500,
                                         bench::median(t.ProgramCpu), 500);
        // Guards the time above: a list filled only in part would be quick but prove nothing. 500
        // x 20 must give exactly 10,000.
        allMet &= bench::printGoal("every column of the 500 tables listed", rows == 10000);
        conn->close();
        bench::flushEvents();

        // 2. The SQL reference's filter over 1,000 entries.
        QTemporaryDir dir;
        {
            // The file lives in a block of its own because its destructor closes it and writes out
            // what is buffered, before the window and the model read it.
            QFile f(dir.filePath(QStringLiteral("16.tpl")));
            f.open(QIODevice::WriteOnly);
            QByteArray text("\xEF\xBB\xBF");
            for (int c = 0; c < 20; ++c) {
                text += "%%%Category " + QByteArray::number(c) + "\n";
                for (int e = 0; e < 50; ++e) {
                    // Numbers run on across the categories, so no title repeats: category 3, entry
                    // 7 is 157, and the last is 999.
                    const QByteArray n = QByteArray::number(c * 50 + e);
                    // Every fifth title ends in SELECT, 10 in each category and 200 in all; the
                    // other 800 end in OTHER.
                    text += "\xE3\x80\x90 STATEMENT " + n + (e % 5 == 0 ? " SELECT" : " OTHER") + " \xE3\x80\x91\n";
                    text += "SELECT { columns } FROM t" + n + " WHERE x = " + n + "\n-- line two\n-- line three\n";
                }
            }
            f.write(text);
        }
        // Set before the window is made, so that the variable is already in place when its
        // templates are looked for.
        qputenv("VANTOR_TEMPLATE_DIR", dir.path().toLocal8Bit());
        TfrmTemplate *ref = TfrmTemplate::ShowWindow(QString());
        bench::flushEvents();
        const TTemplateFile model = TTemplateFile::Load(dir.filePath(QStringLiteral("16.tpl")));
        // The words differ in how much they find: "STATEMENT 1" begins the titles numbered 1, 10
        // to 19 and 100 to 199, 111 of them, and NOTHING occurs in no entry.
        const QStringList words{QStringLiteral("SELECT"), QStringLiteral("STATEMENT 1"), QStringLiteral("OTHER"),
                                QStringLiteral("NOTHING")};
        int shown = 0;
        // Only the model's run advances it, so a window run that comes before it in the pair
        // filters by the same word.
        int turn = 0;
        // Five pairs become 20, enough for each of the four words to have five turns.
        const bench::TPairTimes f = bench::alternate(
            pairs * 4,
            [&] {
                const QString word = words.at(turn % words.size());
                ref->txtFind->setFocus();
                // Typing is left out of the time; the stopwatch starts just before Enter is
                // delivered.
                ref->txtFind->setText(word);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                bench::TStopwatch timer;
                // sendEvent delivers at once and does not take ownership, so the event may live on
                // the stack.
                QCoreApplication::sendEvent(ref->txtFind, &enter);
                QCoreApplication::processEvents();
                const bench::TCost took = timer.cost();
                if (word == QStringLiteral("SELECT"))
                    shown = ref->lstTemplate->topLevelItemCount();
                return took;
            },
            [&] {
                const QString word = words.at(turn++ % words.size());
                bench::TStopwatch timer;
                const QList<TTemplateFile::TNode> nodes = model.Filtered(word);
                const bench::TCost took = timer.cost();
                // An empty result is expected for NOTHING but not for SELECT, where it is returned
                // as -1 on both clocks, a cost no real run can have.
                return nodes.isEmpty() && word == QStringLiteral("SELECT") ? bench::TCost{-1.0, -1.0} : took;
            });
        std::printf("\ntemplate filter over 1,000 entries (%d categories shown for SELECT)\n", shown);
        bench::printLoad();
        bench::printPairs("the window's filter against the template model's filter alone", f, "SQL reference window",
                          "model's filter");
        allMet &= bench::printGoalFigure("filter <= 100 ms", pairs * 4, bench::median(f.Program), 100,
                                         bench::median(f.ProgramCpu), 100);
        // The window goes while the main window and the template directory still exist.
        delete ref;
        main.close();
    }
    bench::freshDatabase(QLatin1String(kDatabase), false);
    return allMet ? 0 : 2;
}

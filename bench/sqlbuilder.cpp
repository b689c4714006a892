// The query builder on a large design against the sandbox server: 30 tables of 40 columns,
// 40 joins (10 of them outer), 300 grid rows.
//
// Goals: generating the statement (FormatSQL included) <= 10 ms; reading the text back into
// the design with the columns cached <= 20 ms; one repaint of the canvas while a box is
// dragged across the 40 join lines <= 8 ms; adding a box costs one round trip.
//
// Run with the sandbox's variables set (set -a; . /tmp/vantor-pg-<port>/env; set +a):
//   bench_sqlbuilder [runs]        (default 25 runs of each measurement)
// Prints min / median / max of each on the wall clock and in processor time, the load average,
// the goal and "met" or "missed" on each clock; exits non-zero when a goal is missed. No peer:
// the goals are the program's own figures.
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "sqltools/query_builder.h"
#include "sqltools/sqldesign.h"
#include "sqltools/sqldesign_catalog.h"

#include "bench_db.h"

#include <QFile>

#include <cstdio>

namespace {

constexpr int kTables = 30;
constexpr int kColumns = 40;
constexpr int kRows = 300;
const QString kSchema = QStringLiteral("bench_qb");

QString table(int i) { return QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')); }
QString column(int i) { return QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')); }

void createTables(db::Connection &c)
{
    QStringList sql{QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kSchema), QStringLiteral("CREATE SCHEMA %1").arg(kSchema)};
    for (int t = 1; t <= kTables; ++t) {
        QStringList cols;
        for (int k = 1; k <= kColumns; ++k)
            cols << column(k) + (k == 1 ? QStringLiteral(" int PRIMARY KEY") : QStringLiteral(" int"));
        sql << QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(kSchema, table(t), cols.join(QStringLiteral(", ")));
    }
    c.execute(sql.join(QStringLiteral(";\n")));
}

// min / median / max in ms on each clock, the goal, and whether the medians met it (the wall
// clock's and the processor time's, each within the goal).
bool report(const char *what, const std::vector<bench::TCost> &costs, double goal)
{
    std::vector<double> v, cpu;
    for (const bench::TCost &c : costs) {
        v.push_back(c.Wall);
        cpu.push_back(c.Cpu);
    }
    bench::printRange(what, v);
    bench::printRange("  its processor time", cpu);
    return bench::printGoalFigure(what, int(v.size()), bench::median(v), goal, bench::median(cpu), goal);
}

// The design: every table in one box; joins from each box to the next (the last ten of them
// LEFT outer, one chain of boxes attached in order) and from box i to box i + 2 for the first
// eleven; 300 rows over the boxes' columns with conditions, groups and sorts.
void buildDesign(SqlDesignModel &m, db::Connection &c, std::vector<double> &trips)
{
    QList<int> ids;
    for (int t = 1; t <= kTables; ++t) {
        const qint64 before = c.roundTrips();
        ids << m.AddTable(kSchema, table(t));
        trips.push_back(double(c.roundTrips() - before));
    }
    for (int i = 0; i + 1 < kTables; ++i) {
        const int j = m.AddJoin(ids[i], column(2), ids[i + 1], column(1));
        if (i >= kTables - 11)
            m.JoinList()[j].Kind = TkdSQLBuildJoinType::jtLeftOuter;
    }
    for (int i = 0; i < 11; ++i)
        m.AddJoin(ids[i], column(3), ids[i + 2], column(4));
    QList<TSqlDesignRow> rows;
    for (int r = 0; r < kRows; ++r) {
        TSqlDesignRow row;
        const TSqlDesignBox *b = m.Box(ids[r % kTables]);
        row[dcExpr] = m.ItemReference(b->Id, column(5 + r / kTables)); // 300 distinct columns
        row[dcShow] = QStringLiteral("1");
        if (r % 7 == 0) {
            row[dcSort] = QStringLiteral("昇順");
            row[dcSortOrder] = QString::number(r / 7 + 1);
        }
        if (r % 5 == 0)
            row[dcCondition] = QStringLiteral("> %1").arg(r);
        rows << row;
    }
    rows << TSqlDesignRow();
    m.Rows() = rows;
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 25;
    InitializeSharedUnit();

    db::Connection conn;
    bench::setParams(conn, bench::env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : bench::env("PGDATABASE"));
    conn.open();
    createTables(conn);
    std::printf("%d boxes x %d columns, %d joins (%d outer), %d rows; load average %s\n", kTables, kColumns, kTables - 1 + 11, 10,
                kRows, qPrintable(bench::loadAverage()));

    TSqlDesignDbCatalog catalog(&conn);
    SqlDesignModel model(&catalog);
    std::vector<double> trips;
    buildDesign(model, conn, trips);
    std::sort(trips.begin(), trips.end());
    std::printf("%-44s min %7.0f  median %7.0f  max %7.0f\n", "round trips per added box", trips.front(), bench::median(trips),
                trips.back());
    const bool tripsMet = bench::printGoal("adding a box costs one round trip", trips.back() <= 1);

    std::vector<bench::TCost> gen, read;
    QString text;
    for (int r = 0; r < runs; ++r) {
        bench::TStopwatch t;
        text = model.DesignToSQL();
        gen.push_back(t.cost());
    }
    // The text reads back into a design that writes the same text: the measured work is real.
    for (int r = 0; r < runs; ++r) {
        SqlDesignModel back(&catalog);
        const qint64 before = conn.roundTrips();
        bench::TStopwatch t;
        back.SQLToDesign(text, QStringLiteral("refused"));
        read.push_back(t.cost());
        if (conn.roundTrips() != before || back.Boxes().size() != kTables || back.Joins().size() != model.Joins().size()
            || back.DesignToSQL() != text) {
            std::fprintf(stderr, "the text did not read back into the same design without a statement\n");
            return 3;
        }
    }

    // The canvas: the design shown, then one box dragged across the join lines step by step,
    // each step moved and painted at once.
    TkdSQLDesigner designer;
    TkdStringGrid grid;
    TkdMemo memo;
    designer.SetDatabase(&conn);
    designer.SetGrid(&grid);
    designer.SetSQLText(&memo);
    designer.resize(1000, 700);
    designer.show();
    memo.setText(text);
    designer.SQLToDesign();
    QCoreApplication::processEvents();
    TSQLBuildBox *box = designer.BoxWidgets().value(kTables / 2);
    std::vector<bench::TCost> paint;
    for (int step = 0; step < std::max(runs, 40); ++step) {
        bench::TStopwatch t;
        box->move(8 + (step * 23) % 880, 8 + (step * 17) % 880);
        designer.Canvas()->repaint();
        paint.push_back(t.cost());
    }

    bool met = tripsMet;
    met &= report("design -> SQL (FormatSQL included)", gen, 10);
    met &= report("SQL -> design, columns cached", read, 20);
    met &= report("canvas repaint while a box is dragged", paint, 8);
    std::printf("statement: %lld characters, %lld lines\n", qlonglong(text.size()), qlonglong(text.count(u'\n') + 1));
    conn.execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(kSchema));
    return met ? 0 : 1;
}

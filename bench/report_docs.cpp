// Definition documents of 100 tables of 30 columns (a primary key, a check, two indexes and a
// comment each) by a table definition that places every header and body item, written from a
// form book one sheet per table into one book, through the writer the connection window's
// reports use (tables announced in a script batch, so their facts are read a block at a time).
// Peer: the very statements the documents sent (recorded, then replayed in one session over
// plain libpq, every value read). Goals: the documents within 2 x the peer's time plus 1 s,
// at most 10 statements per table; and one file per table (100 books) within 5 s.
// Measured in alternating pairs.
//
// Needs the sandbox server: run with the variables of its env file set
// (set -a; . /tmp/vantor-pg-<port>/env; set +a). The database "vantor_bench_reports" is
// created on the first run and kept for the next.
//   bench_report_docs [tables] [pairs]
#include "bench_conn.h"
#include "core/kdreportbook.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "core/kdsub_text.h"
#include "editors/definition_document.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <libpq-fe.h>

namespace {

const char *kDatabase = "vantor_bench_reports";

using bench::env;
using bench::scalar;

void prepareDatabase(int tables)
{
    db::Connection c;
    bench::openBenchDatabase(c, QString::fromLatin1(kDatabase));
    c.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS rep"));
    const int have = scalar(c, QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'rep'::regnamespace AND relkind = 'r'")).toInt();
    if (have >= tables)
        return;
    std::fprintf(stderr, "creating %d tables...\n", tables - have);
    c.startTransaction();
    for (int i = have; i < tables; ++i) {
        QStringList cols{QStringLiteral("id integer NOT NULL")};
        for (int k = 1; k < 30; ++k)
            cols << QStringLiteral("c%1 %2").arg(k).arg(k % 3 == 0 ? QStringLiteral("numeric(12,2)") : k % 3 == 1 ? QStringLiteral("varchar(40)") : QStringLiteral("date DEFAULT CURRENT_DATE"));
        c.execute(QStringLiteral("CREATE TABLE rep.t%1 (%2, PRIMARY KEY (id), CHECK (c3 > 0))").arg(i).arg(cols.join(QStringLiteral(", "))));
        c.execute(QStringLiteral("CREATE INDEX t%1_a ON rep.t%1 (c1)").arg(i));
        c.execute(QStringLiteral("CREATE INDEX t%1_b ON rep.t%1 (c2, c4)").arg(i));
        c.execute(QStringLiteral("COMMENT ON TABLE rep.t%1 IS '表 %1'").arg(i));
        c.execute(QStringLiteral("COMMENT ON COLUMN rep.t%1.c1 IS '項目 1'").arg(i));
    }
    c.commit();
}

TXlsDef Definition()
{
    TXlsDef d;
    d.Type = QStringLiteral("TABLE");
    d.BodyTop = 6;
    d.BodyCount = 20;
    d.Header = {{"SCHEMA", 1, 2}, {"TABLENAME", 2, 2}, {"COMMENT", 3, 2}, {"STORAGETYPE", 1, 5}, {"STORAGE", 2, 5},
                {"CROSS", 3, 5}, {"COVERCROSS", 4, 5}};
    int col = 1;
    for (int item : RepDataOffered(rtTable, rsBody1))
        d.Body << TXlsDefItem{RepDataKeyWord(item), 1, col++};
    d.Body2 = {{"SEQ", 1, 1}, {"CONSTNAME", 1, 2}, {"CONSTVALUE", 1, 3}};
    return d;
}

// A form book: titles above, a bordered body block of 20 records.
QString MakeForm(const QString &folder)
{
    wb::Workbook book = wb::Workbook::blank();
    wb::Sheet &s = book.activeSheet();
    s.setText(1, 1, QStringLiteral("スキーマ"));
    s.setText(2, 1, QStringLiteral("テーブル名"));
    s.setText(3, 1, QStringLiteral("コメント"));
    s.setText(5, 1, QStringLiteral("No"));
    s.setColumnWidth(2, 30);
    const QString file = folder + QStringLiteral("/form.xlsx");
    book.save(file);
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const int tables = argc > 1 ? std::atoi(argv[1]) : 100;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
    InitializeSharedUnit();
    TkdOption::Global().CrossLevel = 2;
    prepareDatabase(tables);
    RegisterDefinitionDocuments();

    QTemporaryDir out;
    TXlsDef def = Definition();
    def.XlsFile = MakeForm(out.path());
    bench::BenchConn conn{QString::fromLatin1(kDatabase)};

    // One book, a sheet per table, as the connection window's report writes it.
    auto sheets = [&](const QString &target) {
        bench::TStopwatch e;
        TScriptBatch batch(&conn);
        for (int i = 0; i < tables; ++i)
            batch.Add(45, QStringLiteral("rep"), QStringLiteral("t%1").arg(i), QString());
        wb::Workbook book = OpenReportBook(def, target);
        wb::Sheet &form = book.activeSheet();
        wb::Sheet *last = &form;
        for (int i = 0; i < tables; ++i) {
            wb::Sheet &copy = book.copySheet(form, *last, true);
            book.renameSheet(copy, ReportSheetName(QStringLiteral("rep.t%1").arg(i), book, &copy));
            WriteReportSheet(&conn, def, 45, QStringLiteral("rep"), QStringLiteral("t%1").arg(i), copy);
            last = &copy;
        }
        book.deleteSheet(form);
        book.save(target);
        return e.cost();
    };
    // A book per table into one folder.
    auto files = [&](const QString &folder) {
        bench::TStopwatch e;
        TScriptBatch batch(&conn);
        for (int i = 0; i < tables; ++i)
            batch.Add(45, QStringLiteral("rep"), QStringLiteral("t%1").arg(i), QString());
        for (int i = 0; i < tables; ++i) {
            const QString name = QStringLiteral("t%1").arg(i);
            const QString file = UniqueFileName(folder + name + QStringLiteral(".XLSX"));
            wb::Workbook one = OpenReportBook(def, file);
            WriteReportSheet(&conn, def, 45, QStringLiteral("rep"), name, one.activeSheet());
            one.save(file);
        }
        return e.cost();
    };

    // The statements of one run, recorded and counted.
    qint64 statements = 0;
    conn.Db.setStatementObserver([&](const QString &) { ++statements; });
    conn.Record = true;
    sheets(out.filePath(QStringLiteral("first.xlsx")));
    conn.Record = false;
    conn.Db.setStatementObserver({});
    const QList<QPair<QByteArray, QList<QByteArray>>> recorded = bench::Replayable(conn.Recorded);
    PGconn *pg = bench::peerConnection(kDatabase);
    if (!pg)
        return 2;
    int run = 0;
    const bench::TPairTimes t = bench::alternate(
        pairs, [&] { return sheets(out.filePath(QStringLiteral("book%1.xlsx").arg(run++))); },
        [&] { return bench::Replay(pg, recorded); });
    PQfinish(pg);
    std::vector<double> fileTimes, fileCpu;
    for (int k = 0; k < pairs; ++k) {
        const QString folder = out.filePath(QStringLiteral("files%1/").arg(k));
        QDir().mkpath(folder);
        const bench::TCost c = files(folder);
        fileTimes.push_back(c.Wall);
        fileCpu.push_back(c.Cpu);
    }

    std::printf("%d tables of 30 columns: %lld statements (%.2f per table), %lld recorded look-ups\n", tables,
                statements, double(statements) / tables, qint64(recorded.size()));
    bench::printLoad();
    bench::printPairs("one book, a sheet per table, against the same statements over plain libpq", t, "program", "libpq");
    bench::printTimes("program (a book per table)", fileTimes);
    bench::printTimes("  its processor time", fileCpu);
    using bench::median;
    // The reads' own time on each clock, twice, and a second for writing the book.
    const double limit = 2 * median(t.Peer) + 1000, cpuLimit = 2 * median(t.PeerCpu) + 1000;
    char wall[64], cpu[64];
    std::snprintf(wall, sizeof wall, "%.0f ms (%.0f)", median(t.Program), limit);
    std::snprintf(cpu, sizeof cpu, "%.0f ms (%.0f)", median(t.ProgramCpu), cpuLimit);
    const bool bookMet = median(t.Program) <= limit, bookCpuMet = median(t.ProgramCpu) <= cpuLimit;
    std::printf("goal: one book within 2 x the reads + 1 s (wall %s, cpu %s): %s\n", wall, cpu,
                bookMet && bookCpuMet ? "met" : "missed");
    bench::goals().judged("one book within 2 x the reads + 1 s", "the same statements over libpq", pairs, wall, bookMet, cpu,
                          bookCpuMet);
    bool ok = bookMet && bookCpuMet;
    ok = bench::printGoal("at most 10 statements per table", statements <= 10 * tables) && ok;
    const double filesLimit = 5000.0 * tables / 100;
    ok = bench::printGoalFigure("a book per table: 100 files within 5 s", pairs, median(fileTimes), filesLimit, median(fileCpu),
                                filesLimit) && ok;
    return ok ? 0 : 1;
}

// The COPY window's unload and load against psql.
//
// A table of N rows (default 2,000,000; made once per row count and kept) is unloaded to a
// file and loaded into an empty twin, in CSV (with a header line) and in BINARY. In
// alternating pairs (7 unless given), each direction and format:
//   window   the real COPY window "ロード - <connection>" of a main window, opened by the
//            administration menu's ロード command: the boxes set as a user sets them (folder,
//            テーブル指定 with the table chosen, format, header; for the load the data file,
//            schema and table), the 実行 button pressed, every question answered yes, timed
//            until the button's click returns (the run log has run the statement and closed,
//            the completion message has been answered);
//   psql     `psql -X -q -v ON_ERROR_STOP=1 -c` with the very COPY statement the window sent
//            (the window's own lines), as a whole process: the same work, the server writing
//            and reading the same file;
//   \copy    psql's `\copy` of the same table to and from a file of its own, as a whole
//            process: psql receives the rows and writes the file itself.
// The window has no client-side mode: its COPY statements name a file the server writes and
// reads (the window's design). Here the server runs on this machine, so its file lies on the
// user's disk too, but the data never passes through the program; \copy carries every byte
// through the client and is heavier work. So the goal is set against psql doing the same
// work, and the ratio to \copy is printed beside it, not judged.
// Beside them, psql running `SELECT 1` shows what starting psql and its session costs (part of
// both psql figures, none of the window's, whose connection is open).
// The work is checked to be the same: the window's file and \copy's file are equal byte for
// byte (size and content), and after every load the twin holds N rows.
// Goal: the window's throughput at least 0.9 x that of psql running the same statement, for
// each direction and format (medians).
//
//   set -a; . /tmp/vantor-pg-<port>/env; set +a; build/bench/bench_copy_unload [rows [pairs]]
#include "bench_db.h"
#include "bench_window.h"

#include "browser/fddlexec.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "main/program_windows.h"
#include "transfer/copy_window.h"
#include "transfer/transfer_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>

namespace {

using bench::ms;

// The time psql takes for one command line, the process included, as a user runs it.
// psql's whole process running the command: time and processor time.
bench::TCost PsqlCost(const QString &Command) { return bench::psqlProcess({QStringLiteral("-c"), Command}); }

// The statement text of a window's line list (a ";" line ends a statement; one statement here).
QString Statement(const QStringList &Lines)
{
    QStringList body;
    for (const QString &l : Lines)
        if (l != QLatin1String(";"))
            body << l;
    return body.join(QLatin1Char('\n'));
}

// Size and SHA-1 of a file ("" when it cannot be read).
QString Digest(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return QStringLiteral("%1 bytes, sha1 %2").arg(f.size()).arg(QString::fromLatin1(h.result().toHex()));
}

// Each figure's time and processor time.
struct Series {
    std::vector<bench::TCost> window, same, client, start;
};

std::vector<double> Walls(const std::vector<bench::TCost> &v)
{
    std::vector<double> w;
    for (const bench::TCost &c : v)
        w.push_back(c.Wall);
    return w;
}

std::vector<double> Cpus(const std::vector<bench::TCost> &v)
{
    std::vector<double> w;
    for (const bench::TCost &c : v)
        w.push_back(c.Cpu);
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    bench::OffscreenApp app(argc, argv);
    if (!bench::haveSandbox())
        return 2;
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 2000000;
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const QString database = bench::env("PGDATABASE").isEmpty() ? QStringLiteral("postgres") : bench::env("PGDATABASE");

    db::Connection c;
    bench::setParams(c, database);
    c.open();
    const QString table = QStringLiteral("bench_copy_%1").arg(rows);
    const QString twin = table + QStringLiteral("_in");
    if (bench::scalar(c, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = '%1'").arg(table)) == QLatin1String("0")) {
        std::printf("making %s ...\n", qPrintable(table));
        c.execute(QStringLiteral("CREATE TABLE public.%1 (id bigint, name text, price numeric(12,2), made timestamp, note text)").arg(table));
        c.execute(QStringLiteral("INSERT INTO public.%1 SELECT i, 'name ' || i, (i % 100000) / 100.0,"
                                 " timestamp '2020-01-01' + i * interval '1 second',"
                                 " CASE WHEN i % 10 = 0 THEN NULL ELSE 'a,b \"q\" ' || (i % 977) END"
                                 " FROM generate_series(1, %2) i").arg(table).arg(rows));
        c.execute(QStringLiteral("VACUUM ANALYZE public.%1").arg(table));
    }
    c.execute(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(twin));
    c.execute(QStringLiteral("CREATE TABLE public.%1 (LIKE public.%2)").arg(twin, table));
    const QString truncate = QStringLiteral("TRUNCATE public.%1").arg(twin);

    // The server writes and reads the window's files: a folder its user may enter.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vantor-bench-copy-XXXXXX"));
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString clientFile = dir.path() + QStringLiteral("/client.dat");

    // Every question is answered yes, every message OK. A message that is not a question and
    // tells of a failure (an error or warning icon, or 失敗 in its text) is remembered as one;
    // a question is not, whatever it says: the overwrite question before every unload after
    // the first warns that a failing COPY loses the old file's content, and answered yes it
    // is the user's way through, not a failure. Each question is printed once.
    QStringList failures, questions;
    SetMessageBoxHook([&failures, &questions](MessageBoxRequest &r) {
        const int buttons = r.flags & 0xF;
        if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL || buttons == MB_OKCANCEL) {
            const QString first = r.text.section(QStringLiteral("\r\n"), 0, 0);
            if (!questions.contains(first))
                questions << first;
            return buttons == MB_OKCANCEL ? IDOK : IDYES;
        }
        const int icon = r.flags & 0xF0;
        if (r.text.contains(QStringLiteral("失敗")) || icon == MB_ICONWARNING || icon == MB_ICONERROR)
            failures << r.text;
        return IDOK;
    });
    RegisterProgramWindows();
    TkdOption::Global().CloseDDL = true; // the run log closes itself after a run without errors
    benchwin::MainWindow win{database};
    win.Main.FindAction(QStringLiteral("actAdminLoad"))->trigger();
    bench::flushEvents();
    TfrmLoader *w = win.Main.FindWindow<TfrmLoader>(TfrmLoader::CaptionFor(win.Conn), false);
    if (!w) {
        std::fprintf(stderr, "the COPY window did not open\n");
        return 2;
    }
    auto *button = w->findChild<QAbstractButton *>(QStringLiteral("btnExec"));
    auto press = [&] {
        bench::TStopwatch t;
        button->click();
        return t.cost();
    };
    auto twinRows = [&](const char *who) {
        const QString n = bench::scalar(c, QStringLiteral("SELECT count(*) FROM public.%1").arg(twin));
        c.execute(truncate);
        if (n.toLongLong() != rows) {
            std::printf("  %s loaded %s rows instead of %lld\n", who, qPrintable(n), rows);
            return false;
        }
        return true;
    };

    std::printf("COPY of %lld rows, %d pairs\n", rows, pairs);
    std::printf("load average before: %s\n", qPrintable(bench::loadAverage()));
    bool met = true;
    bool same = true;
    for (int format : {1, 2}) {
        const char *name = format == 1 ? "CSV" : "BINARY";
        const QString fmt = format == 1 ? QStringLiteral("(FORMAT csv, HEADER)") : QStringLiteral("(FORMAT binary)");

        // DB→ファイル: the folder, the table chosen, the format and header.
        w->pagLoader->setCurrentWidget(w->tabUnload);
        w->txtSaveDir->setText(dir.path());
        w->SetOutputMode(0);
        w->lstTo->RemoveAll();
        for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
            it->setSelected(it->text(0) == QLatin1String("public") && it->text(1) == table);
        }
        w->lstTo->Add();
        if (w->lstTo->Chosen->topLevelItemCount() != 1) {
            std::fprintf(stderr, "%s is not in the window's table list\n", qPrintable(table));
            return 2;
        }
        w->SetFormatTo(format);
        for (TkdStrEdit *e : {w->txtDelimiterTo, w->txtNullTo, w->txtQuoteTo, w->txtEscapeTo})
            e->setText(QString());
        w->cmbEncodingTo->setEditText(QString());
        w->chkHeaderTo->setChecked(format == 1);
        w->chkForceQuote->setChecked(false);
        const QString unload = Statement(w->UnloadLines());
        const QString file = CopyTableFile(NormaliseServerFolder(dir.path(), true, win.Conn->DBVer()),
                                           QStringLiteral("public"), table);

        // ファイル→DB: the window's file into the twin.
        w->pagLoader->setCurrentWidget(w->tabLoad);
        w->SetInputMode(0);
        w->txtDataFile->setText(file);
        w->cmbSchemaFrom->setEditText(QStringLiteral("public"));
        w->cmbTableFrom->setEditText(twin);
        w->SetFormatFrom(format);
        for (TkdStrEdit *e : {w->txtDelimiterFrom, w->txtNullFrom, w->txtQuoteFrom, w->txtEscapeFrom})
            e->setText(QString());
        w->cmbEncodingFrom->setEditText(QString());
        w->chkHeaderFrom->setChecked(format == 1);
        w->chkForceNotNull->setChecked(false);
        const QString load = Statement(w->LoadLines());
        const QString clientOut = QStringLiteral("\\copy public.%1 TO '%2' %3").arg(table, clientFile, fmt);
        const QString clientIn = QStringLiteral("\\copy public.%1 FROM '%2' %3").arg(twin, clientFile, fmt);
        std::printf("%s: the window sends\n  %s\n  %s\n", name, qPrintable(unload), qPrintable(load));

        Series out, in;
        for (int p = 0; p < pairs; ++p) {
            w->pagLoader->setCurrentWidget(w->tabUnload);
            out.window.push_back(press());
            const QString a = p == 0 ? Digest(file) : QString();
            out.same.push_back(PsqlCost(unload));
            out.client.push_back(PsqlCost(clientOut));
            out.start.push_back(PsqlCost(QStringLiteral("SELECT 1")));
            if (p == 0) {
                // The same work: the window's file and \copy's file hold the same bytes.
                const QString b = Digest(clientFile);
                std::printf("  window's file %s\n  \\copy's file  %s\n", qPrintable(a), qPrintable(b));
                if (a.isEmpty() || a != b) {
                    std::printf("  the files differ\n");
                    same = false;
                }
            }
            w->pagLoader->setCurrentWidget(w->tabLoad);
            in.window.push_back(press());
            same = twinRows("window") && same;
            in.same.push_back(PsqlCost(load));
            same = twinRows("psql") && same;
            in.client.push_back(PsqlCost(clientIn));
            same = twinRows("\\copy") && same;
            in.start.push_back(PsqlCost(QStringLiteral("SELECT 1")));
        }
        for (auto [what, s] : {std::pair{"unload", &out}, std::pair{"load", &in}}) {
            std::printf("%s %s\n", name, what);
            bench::printRange("window", Walls(s->window));
            bench::printRange("  its processor time", Cpus(s->window));
            bench::printRange("psql, the same statement", Walls(s->same));
            bench::printRange("  its processor time", Cpus(s->same));
            bench::printRange("psql \\copy", Walls(s->client));
            bench::printRange("psql -c 'SELECT 1' (its start)", Walls(s->start));
            const double vsSame = bench::median(Walls(s->same)) / bench::median(Walls(s->window));
            const double vsClient = bench::median(Walls(s->client)) / bench::median(Walls(s->window));
            std::printf("  throughput %.2f x psql's same statement, %.2f x \\copy (not the same work: \\copy carries the "
                        "rows through the client)\n",
                        vsSame, vsClient);
            // Throughput at least 0.9 x: the window's time at most 1 / 0.9 of psql's, on each clock.
            bench::TPairTimes pairsOf;
            pairsOf.Program = Walls(s->window);
            pairsOf.ProgramCpu = Cpus(s->window);
            pairsOf.Peer = Walls(s->same);
            pairsOf.PeerCpu = Cpus(s->same);
            const bench::TRatios r = bench::printPairs("  the window against psql running the same statement", pairsOf,
                                                       "window", "psql");
            const QString goal = QStringLiteral("%1 %2: window time <= psql's same statement / 0.9")
                                     .arg(QLatin1String(name), QLatin1String(what));
            met = bench::printGoalAt(qPrintable(goal), r, 1 / 0.9, "psql -c, the same statement") && met;
        }
    }
    for (const QString &q : questions)
        std::printf("question answered yes: %s\n", qPrintable(q));
    if (!failures.isEmpty())
        std::printf("the window reported: %s\n", qPrintable(failures.join(QStringLiteral(" | "))));
    met = bench::printGoal("same work: the window's file and \\copy's byte for byte, every load the whole table, "
                           "no failure reported",
                           same && failures.isEmpty())
          && met;
    std::printf("load average after: %s\n", qPrintable(bench::loadAverage()));
    w->close();
    bench::flushEvents();
    UnregisterProgramWindows();
    c.execute(QStringLiteral("DROP TABLE IF EXISTS public.%1").arg(twin));
    return met ? 0 : 1;
}

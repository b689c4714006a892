// A line of 10 MB pasted with Ctrl+V into the SQL window's editor (the real main window and an
// SQL window on the sandbox server; the question a paste of a line of megabytes asks is
// answered Yes), against the same paste into a plain QScintilla editor with QScintilla's own
// SQL lexer, each on a fresh editor of the same size, in alternating pairs: the time from the
// key to the text shown (pasted, coloured, laid out, painted), wall clock and processor time.
// The text is SQL with Japanese names and literals and no tab (a tab lets the base editor
// take its measures from its cache). Prints every pair's times and ratios, their medians and
// the goal: the paste shown within 1.25 times the plain editor's time. Run by hand (source
// the sandbox's env file):
//   QT_QPA_PLATFORM=offscreen build/bench/bench_memo_paste [megabytes [pairs]]
#include "bench_db.h"
#include "bench_window.h"

#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_start.h"
#include "sqltools/fsql.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <cstdio>
#include <memory>

namespace {

// Ctrl+V pressed on the editor, then the editor painted and the events handled: the cost.
bench::TCost PasteAndShow(QsciScintilla &editor, qsizetype expected)
{
    editor.setFocus();
    QCoreApplication::processEvents();
    bench::TStopwatch t;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(&editor, &press);
    editor.repaint();
    QCoreApplication::processEvents();
    const bench::TCost c = t.cost();
    if (editor.length() != expected)
        std::printf("  (pasted %d bytes of %lld)\n", editor.length(), qlonglong(expected));
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    InitializeSharedUnit();
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int pairs = argc > 2 ? std::max(3, std::atoi(argv[2])) : 5;
    QString line;
    const qsizetype bytes = qsizetype(megabytes) * 1024 * 1024;
    for (qsizetype i = 0, size = 0; size < bytes; ++i) {
        const QString piece = QStringLiteral("SELECT 社員番号, 氏名, 'literal %1' FROM 社員 WHERE id = %1 AND x <> 'y'; ").arg(i);
        line += piece;
        size += piece.toUtf8().size();
    }
    const qsizetype length = line.toUtf8().size();
    QApplication::clipboard()->setText(line);
    // The paste's question answered Yes, the close's question (save the text?) No.
    int questions = 0;
    SetMessageBoxHook([&](MessageBoxRequest &r) {
        if (r.text.contains(QStringLiteral("貼り付けますか"))) {
            ++questions;
            return IDYES;
        }
        return IDNO;
    });
    benchwin::MainWindow main(benchwin::database());
    main.Main.resize(1024, 738);
    // The plain editor gets the size the window's editor has (each pair measures the window first).
    QSize editorSize(640, 300);
    bench::printLoad();
    const bench::TPairTimes times = bench::alternate(
        pairs,
        [&] {
            auto *w = new TfrmSQL(main.Conn);
            w->parentWidget()->resize(937, 462);
            QCoreApplication::processEvents();
            editorSize = w->txtSQL->size();
            const bench::TCost c = PasteAndShow(*w->txtSQL, length);
            w->close();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return c;
        },
        [&] {
            QsciScintilla editor(main.Main.centralWidget());
            editor.setUtf8(true);
            editor.setLexer(new QsciLexerSQL(&editor));
            editor.resize(editorSize);
            editor.show();
            return PasteAndShow(editor, length);
        });
    bench::printLoad();
    char what[128];
    std::snprintf(what, sizeof what, "Ctrl+V of a line of %lld bytes until it is shown", qlonglong(length));
    const bench::TRatios r = bench::printPairs(what, times, "SQL window", "QScintilla");
    std::printf("questions asked: %d of %d pastes\n", questions, pairs);
    const bool met = bench::printGoalAt("a 10 MB line pasted and shown within 1.25 x the plain editor", r, 1.25,
                                        "QScintilla + QsciLexerSQL");
    std::fflush(stdout);
    return met && questions == (length > TkdMemo::LongPasteLine ? pairs : 0) ? 0 : 1;
}

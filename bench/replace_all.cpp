// Replace all in a 50,000-line SQL editor text with 100,000 hits, through the main window's
// command, and the one undo step that takes it back, against Qt's plain text editor doing the
// same (QPlainTextEdit: QTextDocument::find and a cursor's insertText for every hit inside one
// edit block, then one undo). A plain QScintilla editor replacing hit by hit is no peer: its
// accessibility notice counts the characters from the start of the text at every change,
// which makes such a loop take minutes. Program and peer in alternating pairs, the text set
// anew before each. Prints every pair's times and ratios, their medians and the goals: replace
// all and its undo each within 1.5 times QPlainTextEdit's (median of the pairs' ratios),
// every hit replaced and the text restored exactly by the one undo, every run. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_replace_all [lines [pairs]]
#include "bench_db.h"

#include "app/fmain.h"
#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"


#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 9;
    QStringList rows;
    rows.reserve(lines);
    for (int i = 0; i < lines; ++i)
        rows << QStringLiteral("SELECT emp.id, emp.名前 FROM t%1 WHERE x = %1;").arg(i);
    const QString original = rows.join(QLatin1Char('\n'));
    QString replaced = original;
    replaced.replace(QStringLiteral("emp"), QStringLiteral("employee"));
    SetMessageBoxHook([](MessageBoxRequest &r) {
        std::printf("message: %s\n", qPrintable(r.text));
        return IDOK;
    });
    TfrmMain main{QStringList()};
    main.SetCloseSteps({});
    main.show();
    auto *memo = new TkdMemo;
    main.AddChildWindow(memo);
    memo->setText(original);
    memo->setFocus();
    app.processEvents();
    main.ReplaceDialog();
    main.ReplaceFindText()->setText(QStringLiteral("emp"));
    main.ReplaceText()->setText(QStringLiteral("employee"));

    QPlainTextEdit plain;
    plain.resize(900, 700);
    plain.show();

    bool correct = true;
    std::vector<double> undoOurs, undoPlain, undoOursCpu, undoPlainCpu;
    bench::printLoad();
    const bench::TPairTimes t = bench::alternate(
        pairs,
        [&] {
            memo->setText(original);
            memo->setCursorPosition(0, 0);
            memo->setFocus();
            app.processEvents();
            bench::TStopwatch timer;
            main.ReplaceAll();
            app.processEvents();
            const bench::TCost replace = timer.cost();
            correct = correct && memo->text() == replaced;
            timer.start();
            memo->undo();
            app.processEvents();
            undoOurs.push_back(timer.wallMs());
            undoOursCpu.push_back(timer.cpuMs());
            correct = correct && memo->text() == original;
            return replace;
        },
        [&] {
            plain.setPlainText(original);
            app.processEvents();
            QTextDocument *doc = plain.document();
            bench::TStopwatch timer;
            QTextCursor edit(doc);
            edit.beginEditBlock();
            QTextCursor hit(doc);
            for (;;) {
                hit = doc->find(QStringLiteral("emp"), hit, QTextDocument::FindCaseSensitively);
                if (hit.isNull())
                    break;
                hit.insertText(QStringLiteral("employee"));
            }
            edit.endEditBlock();
            app.processEvents();
            const bench::TCost replace = timer.cost();
            correct = correct && plain.toPlainText() == replaced;
            timer.start();
            plain.undo();
            app.processEvents();
            undoPlain.push_back(timer.wallMs());
            undoPlainCpu.push_back(timer.cpuMs());
            correct = correct && plain.toPlainText() == original;
            return replace;
        });
    bench::printLoad();
    char what[96];
    std::snprintf(what, sizeof what, "replace all, %d lines, %d hits", lines, 2 * lines);
    const bench::TRatios replaceRatio = bench::printPairs(what, t, "main window", "QPlainTextEdit");
    const bench::TRatios undoRatio = bench::printPairs(
        "the one undo step", bench::TPairTimes{undoOurs, undoPlain, undoOursCpu, undoPlainCpu}, "main window", "QPlainTextEdit");
    bool met = bench::printGoalAt("replace all within 1.5 x QPlainTextEdit", replaceRatio, 1.5, "QPlainTextEdit");
    met = bench::printGoalAt("its undo within 1.5 x QPlainTextEdit's", undoRatio, 1.5, "QPlainTextEdit") && met;
    met = bench::printGoal("every hit replaced, the text restored by one undo, every run", correct) && met;
    main.hide();
    return met ? 0 : 1;
}

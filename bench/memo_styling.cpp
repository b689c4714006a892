// Keyword colouring of a 50,000-line script in the SQL editor (TkdMemo with the program's
// lexer and the reserved-word list), against a plain QScintilla editor with QScintilla's own
// SQL lexer (Scintilla's compiled SQL lexer, the same keywords), on the same text: time to
// show it, to show the middle after a jump, to restyle what is shown after an edit near the
// top that opens a comment running on (and its undo), and to colour the whole text. Program
// and peer in alternating pairs, each on a fresh editor. Prints every pair's times and
// ratios, their medians and the goals (median ratios): showing the script, the jump and the
// edit with its undo (restyling half the text) each within 1.5 times the stock lexer's time,
// the whole text coloured within 2 times. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_memo_styling [lines [pairs]]
#include "bench_db.h"

#include "controls/kdmemo.h"

#include "stock_editor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

namespace {

// Each a wall-clock time and the processor time of the same stretch.
struct Figures {
    bench::TCost Show, Jump, EditWorst, Whole;
};

// The four measurements on one editor that holds no text yet.
Figures Measure(QsciScintilla &memo, const QString &text, int lines)
{
    Figures f;
    memo.resize(900, 700);
    memo.show();
    QCoreApplication::processEvents();
    bench::TStopwatch t;
    memo.setText(text);
    memo.repaint();
    QCoreApplication::processEvents();
    f.Show = t.cost();

    memo.setFirstVisibleLine(lines / 2);
    t.start();
    memo.repaint();
    QCoreApplication::processEvents();
    f.Jump = t.cost();

    for (int i = 0; i < 20; ++i) {
        memo.setFirstVisibleLine(lines / 2);
        t.start();
        memo.insertAt(QStringLiteral("/*"), 1, 0); // opens a comment that runs on
        memo.repaint();
        QCoreApplication::processEvents();
        memo.undo();
        memo.repaint();
        QCoreApplication::processEvents();
        const bench::TCost c = t.cost();
        if (c.Wall > f.EditWorst.Wall)
            f.EditWorst = c;
    }

    t.start();
    memo.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    f.Whole = t.cost();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 9;
    QStringList rows;
    rows.reserve(lines);
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
        case 0: rows << QStringLiteral("SELECT 社員番号, 氏名, 'literal %1' FROM 社員 WHERE id = %1").arg(i); break;
        case 1: rows << QStringLiteral("  -- comment line %1 with select and from").arg(i); break;
        case 2: rows << QStringLiteral("  /* block %1").arg(i); break;
        case 3: rows << QStringLiteral("     still comment */ UPDATE t SET x = x + 1;"); break;
        default: rows << QStringLiteral("INSERT INTO \"MyTab\" (a, b) VALUES (%1, 'x');").arg(i); break;
        }
    }
    const QString text = rows.join(QLatin1Char('\n'));
    QStringList words;
    AddReservedWords(words);
    const QByteArray keywords = bench::stockKeywords(words);

    std::vector<Figures> ours, stock;
    bench::printLoad();
    bench::alternate(
        pairs,
        [&] {
            TkdMemo memo;
            memo.SetReserveWordList(words);
            ours.push_back(Measure(memo, text, lines));
            return 0.0;
        },
        [&] {
            QsciScintilla memo;
            bench::makeStockSqlEditor(memo, keywords);
            stock.push_back(Measure(memo, text, lines));
            return 0.0;
        });
    bench::printLoad();
    auto pairsOf = [&](bench::TCost Figures::*m) { return bench::pairsOf(ours, stock, m); };
    char what[96];
    std::snprintf(what, sizeof what, "load and show %d lines", lines);
    const char *peer = "QScintilla's SQL lexer";
    const bench::TRatios show = bench::printPairs(what, pairsOf(&Figures::Show), "TkdMemo", "QsciLexerSQL");
    const bench::TRatios jump = bench::printPairs("jump to the middle and show", pairsOf(&Figures::Jump), "TkdMemo", "QsciLexerSQL");
    const bench::TRatios edit = bench::printPairs("edit at the top while the middle shows, and its undo (worst of 20)",
                                                  pairsOf(&Figures::EditWorst), "TkdMemo", "QsciLexerSQL");
    const bench::TRatios whole = bench::printPairs("colour the whole text", pairsOf(&Figures::Whole), "TkdMemo", "QsciLexerSQL");
    bool met = bench::printGoalAt("showing the script within 1.5 x the stock lexer", show, 1.5, peer);
    met = bench::printGoalAt("showing the middle after a jump within 1.5 x the stock lexer", jump, 1.5, peer) && met;
    met = bench::printGoalAt("an edit at the top with its undo within 1.5 x the stock lexer", edit, 1.5, peer) && met;
    met = bench::printGoalAt("the whole text coloured within 2 x the stock lexer", whole, 2, peer) && met;
    return met ? 0 : 1;
}

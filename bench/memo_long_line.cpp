// The SQL editor holding one long line that is a string literal (a file of one INSERT of a
// 1 MB and of a 19 MB value, under the 20 MiB a file may have): the program's editor (TkdMemo
// with its lexer, the program's default settings and every mark shown) beside a plain
// QScintilla editor with QScintilla's own SQL lexer, on the same text, in alternating pairs,
// each pair on fresh editors. Measured after the text is shown once: a paint of the whole
// editor with the caret at the line's end, in its middle and at its start, and the caret's
// blink (its row repainted), each the median of 9 paints; and a key typed at the line's end
// with what it shows. Goals: every paint of the program's editor within 16 ms (a frame) on the
// wall clock, at both sizes, and a key within 1.5 times the stock editor's time (both lay the
// changed line out again). Before, a blink on a 1 MB literal took 0.5 s of processor time, and
// on 19 MB the window answered a key after a minute. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_memo_long_line [pairs]
#include "bench_db.h"

#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "core/kdsub_options.h"

#include "stock_editor.h"

#include <QApplication>
#include <cstdio>
#include <functional>

namespace {

struct Figures {
    bench::TCost Whole, Blink, Key;
};

// The median cost of 9 runs of `paint`.
bench::TCost medianOf(const std::function<void()> &paint)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < 9; ++i) {
        bench::TStopwatch t;
        paint();
        const bench::TCost c = t.cost();
        wall.push_back(c.Wall);
        cpu.push_back(c.Cpu);
    }
    return {bench::median(wall), bench::median(cpu)};
}

Figures Measure(QsciScintilla &memo, const QString &text)
{
    memo.resize(900, 600);
    memo.show();
    memo.setText(text);
    memo.repaint();
    QCoreApplication::processEvents();
    Figures f;
    const int length = int(text.size());
    for (int at : {length, length / 2, 0}) {
        memo.setCursorPosition(0, at);
        memo.ensureCursorVisible();
        memo.repaint();
        QCoreApplication::processEvents();
        const bench::TCost whole = medianOf([&] { memo.viewport()->repaint(); });
        // The caret's blink repaints its row alone.
        const int row = int(memo.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
        const long pos = memo.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const int y = int(memo.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
        const bench::TCost blink = medianOf([&] { memo.viewport()->repaint(0, y, memo.viewport()->width(), row); });
        if (whole.Wall > f.Whole.Wall)
            f.Whole = whole;
        if (blink.Wall > f.Blink.Wall)
            f.Blink = blink;
    }
    // A key typed at the line's end, and what it shows, until the window is idle again.
    memo.setCursorPosition(0, length);
    memo.ensureCursorVisible();
    memo.repaint();
    QCoreApplication::processEvents();
    f.Key = medianOf([&] {
        memo.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1UL, "x");
        memo.viewport()->repaint();
        QCoreApplication::processEvents();
    });
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The program's default editor settings (ruler, colours, marks), as at a first start.
    TkdEditorSettings editor;
    editor.Reset();
    editor.ApplyFixedSettings();
    LoadSharedEditorProp(editor);
    const int pairs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    QStringList words;
    AddReservedWords(words);
    const QByteArray keywords = bench::stockKeywords(words);
    bench::printLoad();
    bool met = true;
    for (qsizetype megabytes : {1, 19}) {
        QString text = QStringLiteral("INSERT INTO t VALUES ('");
        const QString piece = QStringLiteral("0123456789 abcdefghij 漢字 ");
        while (text.size() < megabytes * 1000 * 1000)
            text += piece;
        text += QStringLiteral("');");
        std::vector<Figures> ours, stock;
        bench::alternate(
            pairs,
            [&] {
                TkdMemo memo;
                memo.SetReserveWordList(words);
                // The editor as a window builds it, with the program's default editor settings.
                ApplySharedSettings(&memo);
                TkdMemoProp prop = memo.Prop();
                prop.Marks.TabMark.Visible = prop.Marks.SemiSpaceMark.Visible = prop.Marks.SpaceMark.Visible = true;
                prop.Marks.RetMark.Visible = prop.Marks.EofMark.Visible = prop.Marks.Underline.Visible = true;
                memo.ApplyProp(prop);
                ours.push_back(Measure(memo, text));
                // The marks were painted: the paint read the characters it shows.
                if (memo.MarksWork().Characters == 0)
                    std::fprintf(stderr, "the marks were not painted\n");
                return 0.0;
            },
            [&] {
                QsciScintilla memo;
                bench::makeStockSqlEditor(memo, keywords);
                stock.push_back(Measure(memo, text));
                return 0.0;
            });
        auto pairsOf = [&](bench::TCost Figures::*m) { return bench::pairsOf(ours, stock, m); };
        char what[128], goal[160];
        std::snprintf(what, sizeof what, "a paint of the whole editor, one %lld MB literal line (worst of end, middle and start)",
                      (long long)megabytes);
        const bench::TPairTimes whole = pairsOf(&Figures::Whole);
        bench::printPairs(what, whole, "TkdMemo", "QsciLexerSQL");
        std::snprintf(what, sizeof what, "the caret's blink, one %lld MB literal line (worst of end, middle and start)", (long long)megabytes);
        const bench::TPairTimes blink = pairsOf(&Figures::Blink);
        bench::printPairs(what, blink, "TkdMemo", "QsciLexerSQL");
        std::snprintf(what, sizeof what, "a key typed at the end of one %lld MB literal line, shown", (long long)megabytes);
        const bench::TRatios key = bench::printPairs(what, pairsOf(&Figures::Key), "TkdMemo", "QsciLexerSQL");
        std::snprintf(goal, sizeof goal, "a key typed on a %lld MB literal line within 1.5 x the stock editor", (long long)megabytes);
        met = bench::printGoalAt(goal, key, 1.5, "QsciLexerSQL") && met;
        std::snprintf(goal, sizeof goal, "a paint of the whole editor on a %lld MB literal line within 16 ms", (long long)megabytes);
        met = bench::printGoalFigure(goal, pairs, bench::median(whole.Program), 16, bench::median(whole.ProgramCpu), -1) && met;
        std::snprintf(goal, sizeof goal, "the caret's blink on a %lld MB literal line within 16 ms", (long long)megabytes);
        met = bench::printGoalFigure(goal, pairs, bench::median(blink.Program), 16, bench::median(blink.ProgramCpu), -1) && met;
    }
    bench::printLoad();
    return met ? 0 : 1;
}

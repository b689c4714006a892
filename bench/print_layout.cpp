// Laying source text out on printed pages, and showing a page in the preview (A4 at 600 dpi,
// 10 pt). The peer of the layout is Qt's own: a QTextDocument holding the same text in the
// same font, laid out in pages of the same size at the same resolution (its page count read,
// which lays out the whole text). Program and peer run in alternating pairs; every pair's
// times and ratio are printed, then the medians and the goals:
// - a 10,000-line script and one 1,000,000-character line (a VALUES list with a Japanese word
//   now and then) each printed in under 1 s, and twice the input in under 2.2 times the time
//   (medians);
// - on 500 lines at least 10 times faster than re-measuring the whole page text after every
//   line and every removed character (the old way, the peer of that pair);
// - a preview page at zoom 2.0 in under 200 ms, a page shown before under 20 ms (medians).
// A 1,000,000-character line that changes between Japanese and Latin every few characters is
// printed with its ratio beside them, not judged: every change of script starts a new shaping
// item (docs/printing.md).
//   ./bench_print_layout [pairs]     (default 9)
#include "bench_db.h"

#include "controls/fpreview.h"
#include "controls/fprint.h"
#include "controls/kdprinter.h"
#include "core/kdsub_options.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPrinter>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QImage>
#include <QTextDocument>

#include <climits>
#include <cstdio>

namespace {

void UseA4At600Dpi()
{
    PrinterMetrics().SetDeviceReader([](QPrinter &) {
        TkdPrinterDevice d;
        d.DPI = QSize(600, 600);
        d.PaperSize = {4961, 7016};
        d.PrintableSize = {4761, 6816};
        d.LeftMargin = d.TopMargin = 100;
        return d;
    });
    PrinterMetrics().Refresh();
    TkdPrintOption &o = TkdPrintOption::Global();
    o.MMLeftMargin = o.MMTopMargin = o.MMRightMargin = o.MMBottomMargin = 20;
    o.FontName = QStringLiteral("ＭＳ ゴシック");
    o.FontSize = 10;
}

QStringList Script(int lines)
{
    const QStringList block = {
        "CREATE TABLE public.\"受注明細\" (",
        "\t受注番号\tinteger NOT NULL,",
        "\t明細番号\tsmallint NOT NULL, -- 行番号",
        "\t商品コード\tvarchar(20) NOT NULL REFERENCES public.商品 (商品コード) ON DELETE RESTRICT,",
        "\t数量\tnumeric(10, 2) DEFAULT 1 CHECK (数量 > 0)",
        ");",
        "",
        "COMMENT ON TABLE public.\"受注明細\" IS '受注の明細行。数量と単価から金額を計算する。';",
    };
    QStringList out;
    while (out.size() < lines)
        out += block;
    return out.mid(0, lines);
}

void Print(const QStringList &source)
{
    TfrmPrint::BeginPrint();
    TfrmPrint::PrintSource(QStringLiteral("public.受注明細"), source, true);
    TfrmPrint::EndPrint();
}

// Milliseconds of one call, wall clock and processor time.
template <class Fn> bench::TCost Time(Fn &&fn)
{
    bench::TStopwatch t;
    fn();
    return t.cost();
}

// The pages of the script in Qt's own text layout: a QTextDocument in the print font, laid out
// at 600 dpi in pages of the printable size.
int QtPages(const QString &text)
{
    const TkdPrinter &m = PrinterMetrics();
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(23622); // 600 dpi
    device.setDotsPerMeterY(23622);
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&device);
    doc.setDefaultFont(KdPrintFont(QStringLiteral("ＭＳ ゴシック"), 10, 600));
    doc.setPlainText(text);
    doc.setPageSize(QSizeF(m.GetPrintableWidth(20, 20), m.GetPrintableHeight(20, 20)));
    return doc.pageCount();
}

// One line of Length characters: Mixed changes between Japanese and Latin every few
// characters (a script change starts a new shaping item), otherwise a long VALUES list with a
// Japanese word now and then.
QString LongLine(qint64 Length, bool Mixed)
{
    QString line;
    int i = 0;
    while (line.size() < Length)
        line += Mixed ? QStringLiteral("SELECT 列名, 'テキスト' FROM 表 WHERE x = 1; ")
                      : QStringLiteral("(%1, 'customer-%1', 1234.50, '2024-01-01'%2), ")
                            .arg(++i)
                            .arg(i % 20 ? QString() : QStringLiteral(", '東京'"));
    line.truncate(Length);
    return line;
}

// The old way: the page text measured whole after every added line and, on overflow, after
// every character taken off its end.
int RemeasureBaseline(const QStringList &source)
{
    const TkdPrinter &m = PrinterMetrics();
    const int W = m.GetPrintableWidth(20, 20), H = m.GetPrintableHeight(20, 20);
    const QFont font = KdPrintFont(QStringLiteral("ＭＳ ゴシック"), 10, 600);
    const QFontMetrics fm(font);
    const int flags = Qt::TextWordWrap | Qt::TextExpandTabs;
    auto height = [&](const QString &t) { return fm.boundingRect(QRect(0, 0, W, INT_MAX / 4), flags, t).height(); };
    int pages = 0;
    QString T;
    for (const QString &line : source) {
        T = T.isEmpty() ? line : T + QStringLiteral("\r\n") + line;
        if (height(T) < H)
            continue;
        QString O;
        do {
            O.prepend(T.back());
            T.chop(1);
        } while (height(T) > H);
        ++pages;
        T = O;
        if (T.startsWith(u'\r'))
            T.remove(0, 1);
        if (T.startsWith(u'\n'))
            T.remove(0, 1);
    }
    return pages;
}

// Printing `source` against Qt's layout of the same text, in pairs.
bench::TPairTimes PrintPairs(int pairs, const QStringList &source)
{
    const QString text = source.join(QLatin1Char('\n'));
    return bench::alternate(pairs, [&] { return Time([&] { Print(source); }); },
                            [&] { return Time([&] { QtPages(text); }); });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 9;
    UseA4At600Dpi();
    bench::printLoad();
    Print(Script(500)); // fonts loaded once, as in a running program
    const bench::TPairTimes script10 = PrintPairs(pairs, Script(10000));
    const int scriptPages = PrintDocument().PageCount();
    const bench::TPairTimes script20 = PrintPairs(pairs, Script(20000));
    const bench::TPairTimes line1 = PrintPairs(pairs, {LongLine(1000000, false)});
    const int linePages = PrintDocument().PageCount();
    const bench::TPairTimes line2 = PrintPairs(pairs, {LongLine(2000000, false)});
    const bench::TPairTimes mixed = PrintPairs(pairs, {LongLine(1000000, true)});
    const QStringList small = Script(500);
    const bench::TPairTimes remeasure = bench::alternate(pairs, [&] { return Time([&] { Print(small); }); },
                                                         [&] { return Time([&] { RemeasureBaseline(small); }); });
    Print(Script(2000));
    const int previewPages = PrintDocument().PageCount();
    std::vector<double> uncached, cached, uncachedCpu, cachedCpu;
    for (int i = 0; i < pairs; ++i) {
        TfrmPreview preview;
        const bench::TCost first = Time([&] { preview.RenderPage(i % previewPages, 2.0); });
        const bench::TCost again = Time([&] { preview.RenderPage(i % previewPages, 2.0); });
        uncached.push_back(first.Wall);
        uncachedCpu.push_back(first.Cpu);
        cached.push_back(again.Wall);
        cachedCpu.push_back(again.Cpu);
    }
    bench::printLoad();

    std::printf("10,000-line script: %d pages\n", scriptPages);
    bench::printPairs("print a 10,000-line script", script10, "PrintSource", "QTextDocument");
    bench::printPairs("print a 20,000-line script", script20, "PrintSource", "QTextDocument");
    std::printf("1,000,000-character line: %d pages\n", linePages);
    bench::printPairs("print one 1,000,000-character line", line1, "PrintSource", "QTextDocument");
    bench::printPairs("print one 2,000,000-character line", line2, "PrintSource", "QTextDocument");
    bench::printPairs("one 1,000,000-character line of mixed scripts (not judged)", mixed, "PrintSource", "QTextDocument");
    const bench::TRatios remeasured = bench::printPairs("500 lines against re-measuring", remeasure, "PrintSource", "re-measuring");
    bench::printRange("preview page at zoom 2.0", uncached);
    bench::printRange("  its processor time", uncachedCpu);
    bench::printRange("the same page again (cached)", cached);
    bench::printRange("  its processor time", cachedCpu);

    using bench::median;
    // The growth from one size to twice it: the medians' ratio on each clock.
    auto growth = [&](const bench::TPairTimes &one, const bench::TPairTimes &two) {
        return bench::TRatios{median(two.Program) / std::max(1e-9, median(one.Program)),
                              median(two.ProgramCpu) / std::max(1e-9, median(one.ProgramCpu)), pairs};
    };
    bool met = bench::printGoalFigure("a 10,000-line script in under 1 s", pairs, median(script10.Program), 1000,
                                      median(script10.ProgramCpu), 1000);
    met = bench::printGoalAt("twice the script in under 2.2 x the time", growth(script10, script20), 2.2, "its own half") && met;
    met = bench::printGoalFigure("one 1,000,000-character line in under 1 s", pairs, median(line1.Program), 1000,
                                 median(line1.ProgramCpu), 1000) && met;
    met = bench::printGoalAt("twice the line in under 2.2 x the time", growth(line1, line2), 2.2, "its own half") && met;
    met = bench::printGoalAt("500 lines at least 10 x faster than re-measuring", remeasured, 0.1, "re-measuring the page") && met;
    met = bench::printGoalFigure("a preview page at zoom 2.0 under 200 ms", pairs, median(uncached), 200, median(uncachedCpu), 200)
          && met;
    met = bench::printGoalFigure("a page shown before under 20 ms", pairs, median(cached), 20, median(cachedCpu), 20) && met;
    return met ? 0 : 1;
}

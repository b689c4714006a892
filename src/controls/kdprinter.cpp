/*
 * Turns the selected printer's settings into metrics in dots and millimetres, records a print
 * document in those dots, and corrects the text layer of a PDF written from it. TkdPrinter builds
 * a QPrinter on demand, and Refresh copies the device's figures into the fields that the
 * conversions and margin methods read, so it must run again after the printer or orientation
 * changes. TkdPrintdata records one QPicture per page between BeginDoc and EndDoc, and KdDrawPage
 * replays them afterwards. Fonts and characters passed to NoteText later let KdRestorePdfText tell
 * which characters were really printed. The shared printer and the fallback document are freed by
 * routines run when the application object goes.
 */
#include "controls/kdprinter.h"
#include "platform/file_write.h"
#include "controls/kdmemo.h"
#include "controls/kdsharedsettings.h"
#include "controls/kdstdctl.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPdfResolution = 600;

// Borrowed, not owned: null makes PrintDocument fall back to its own document.
TkdPrintdata *GDocument = nullptr;
// Kept at file level so that the clean-up routine, a plain function without captures, can reach
// and delete it.
TkdPrintdata *GOwnDocument = nullptr;

} // namespace

// For example, 2.5 gives 2 and 3.5 gives 4. The value must fit an int.
int KdRoundHalfEven(double AValue)
{
    return int(std::nearbyint(AValue)); // the default rounding mode rounds halves to even
}

QFont KdPrintFont(const QString &AName, double APoints, int ADpi)
{
    InstallFontSubstitutions(); // stored Windows font names print in the mapped fonts
    QFont font(AName);
    // A pixel is one dot of the target device, so 10 points at 600 dpi give 83.33, rounded to 83.
    // The floor of 1 is there because Qt refuses a pixel size of zero or less.
    font.setPixelSize(std::max(1, KdRoundHalfEven(APoints * ADpi / 72.0)));
    return font;
}

QFont KdOptionPrintFont(const TkdPrinter &AMetrics, const TkdPrintOption &AOption)
{
    // Before the first Refresh the resolution is an invalid QSize of -1 by -1, so the test is for
    // a positive value, not merely a non-zero one.
    const int dpi = AMetrics.DPI().height() > 0 ? AMetrics.DPI().height() : 600;
    return KdPrintFont(AOption.FontName, AOption.FontSize > 0 ? AOption.FontSize : 10, dpi);
}

// The font must be sized in pixels, as KdPrintFont makes it; the height then comes out in printer
// dots and can serve as the ABand of TextTop and TextBottom.
int KdPrintBandHeight(const QFont &AFont)
{
    return 2 * QFontMetrics(AFont).height();
}

int KdPrintTabSpaceCount()
{
    return SharedEditorProp().Caret.TabSpaceCount;
}

void KdDrawPage(QPainter &APainter, const QPicture &APage, const QPointF &AAt)
{
    // A picture replays scaled by the device's resolution over its own; undo that, so that
    // one recorded dot is one dot of the painter's coordinates.
    QPaintDevice *device = APainter.device();
    // A page recorded at 96 dpi and replayed at 600 dpi would grow by 6.25; the factor here is 96
    // / 600 = 0.16, which cancels that.
    const double sx = device ? double(APage.logicalDpiX()) / device->logicalDpiX() : 1.0;
    const double sy = device ? double(APage.logicalDpiY()) / device->logicalDpiY() : 1.0;
    APainter.save();
    // Translating before scaling keeps AAt in the painter's own coordinates; the other way round,
    // the offset would be scaled too.
    APainter.translate(AAt);
    APainter.scale(sx, sy);
    APainter.drawPicture(QPointF(0, 0), APage);
    APainter.restore();
}

// ---------------------------------------------------------------------------------------------

TkdPrinter::TkdPrinter() = default;
// Defined here because the header only forward-declares QPrinter, and unique_ptr needs the
// complete type to delete it.
TkdPrinter::~TkdPrinter() = default;

// The label reads "output to a PDF file". CreatePrinter recognises the entry by its last position,
// not by this text.
QString TkdPrinter::PdfPrinterName()
{
    return QStringLiteral("PDF ファイルに出力");
}

// The system is asked again on each call, so an index holds only as long as the set of printers
// stays the same. The PDF entry keeps the list from ever being empty.
QStringList TkdPrinter::PrinterNames() const
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    names << PdfPrinterName();
    return names;
}

bool TkdPrinter::IsPdfPrinter() const
{
    return FPrinter && FPrinter->outputFormat() == QPrinter::PdfFormat;
}

// An index outside the list, such as -1, selects the default printer. The new object is fully set
// up before it replaces the old one, which is then destroyed, so pointers from an earlier
// Printer() call end here.
void TkdPrinter::CreatePrinter(int AIndex)
{
    const QStringList names = PrinterNames();
    if (AIndex < 0 || AIndex >= names.size()) {
        // The system's default printer, else the PDF entry.
        const QString def = QPrinterInfo::defaultPrinterName();
        // With no default printer the last entry is taken; a default missing from the list gives
        // -1 and ends up there as well.
        AIndex = def.isEmpty() ? int(names.size()) - 1 : int(names.indexOf(def));
        if (AIndex < 0)
            AIndex = int(names.size()) - 1;
    }
    // Orientation is the one setting carried over, so it is read while the old printer still
    // exists.
    const auto orientation = FPrinter ? FPrinter->pageLayout().orientation()
                                      : QPageLayout::Portrait;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // With two system printers, indexes 0 and 1 are theirs and 2 is the PDF entry.
    if (AIndex == names.size() - 1) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(kPdfResolution);
        printer->setPageSize(QPageSize(QPageSize::A4));
    } else {
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPrinterName(names.at(AIndex));
    }
    // Applied after the output format and name, so that the chosen printer's defaults cannot
    // override it.
    printer->setPageOrientation(orientation);
    FPrinter = std::move(printer);
    FPrinterIndex = AIndex;
}

// The stored index is the resolved one, so passing -1 does not match it and builds the default
// printer afresh, dropping its settings. The metrics keep their old values until Refresh.
void TkdPrinter::SetPrinterIndex(int AIndex)
{
    if (FPrinter && AIndex == FPrinterIndex)
        return;
    CreatePrinter(AIndex);
}

TPrinterOrientation TkdPrinter::Orientation() const
{
    return FPrinter && FPrinter->pageLayout().orientation() == QPageLayout::Landscape
               ? poLandscape
               : poPortrait;
}

// Needs a printer object to hold the value, so the default one is created if none was chosen.
// Paper size and margins follow at the next Refresh.
void TkdPrinter::SetOrientation(TPrinterOrientation AValue)
{
    if (!FPrinter)
        CreatePrinter(-1);
    FPrinter->setPageOrientation(AValue == poLandscape ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait);
}

// Both rectangles are measured from the sheet's corner, so the left and top of the paintable one
// are the unprintable borders. QPrinter has a single resolution, used here for both axes.
TkdPrinterDevice TkdPrinter::ReadDevice(QPrinter &APrinter)
{
    TkdPrinterDevice d;
    const int res = APrinter.resolution();
    d.DPI = QSize(res, res);
    const QPageLayout layout = APrinter.pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    d.PaperSize = {full.width(), full.height()};
    d.PrintableSize = {paint.width(), paint.height()};
    d.LeftMargin = paint.left();
    d.TopMargin = paint.top();
    d.ScaleFactor = 100;
    d.SupportCopies = APrinter.outputFormat() == QPrinter::NativeFormat
                      && APrinter.supportsMultipleCopies();
    d.SupportCollate = d.SupportCopies;
    d.MaxCopies = 999;
    if (APrinter.outputFormat() == QPrinter::PdfFormat) {
        d.SupportColor = true;
    } else {
        const QPrinterInfo info(APrinter);
        d.SupportColor = info.supportedColorModes().contains(QPrinter::Color);
    }
    return d;
}

// After the swap the parameter holds the previous reader, which the caller can put back later. An
// empty function brings back ReadDevice at the next Refresh.
TkdPrinter::TDeviceReader TkdPrinter::SetDeviceReader(TDeviceReader AReader)
{
    std::swap(FReader, AReader);
    return AReader;
}

void TkdPrinter::Refresh()
{
    if (!FPrinter)
        CreatePrinter(-1);
    const TkdPrinterDevice d = FReader ? FReader(*FPrinter) : ReadDevice(*FPrinter);
    // The resolution must be stored first, because the millimetre conversions below divide by it.
    FDPI = d.DPI;
    FPrintableSize = d.PrintableSize;
    FMMPrintableSize = {DPIXToMM(FPrintableSize.Width), DPIYToMM(FPrintableSize.Height)};
    FPaperSize = d.PaperSize;
    FMMPaperSize = {DPIXToMM(FPaperSize.Width), DPIYToMM(FPaperSize.Height)};
    FLeftMargin = d.LeftMargin;
    FTopMargin = d.TopMargin;
    // The device reports only left and top borders; the others are what remains. A sheet 4960 dots
    // wide with 4760 printable and 120 on the left leaves 80 on the right.
    FRightMargin = FPaperSize.Width - FPrintableSize.Width - FLeftMargin;
    FBottomMargin = FPaperSize.Height - FPrintableSize.Height - FTopMargin;
    FMMLeftMargin = DPIXToMM(FLeftMargin);
    FMMRightMargin = DPIXToMM(FRightMargin);
    FMMTopMargin = DPIYToMM(FTopMargin);
    FMMBottomMargin = DPIYToMM(FBottomMargin);
    FScaleFactor = d.ScaleFactor > 0 ? d.ScaleFactor : 100;
    // Only millimetre values get a scaled copy: at 50 percent a 210 mm wide sheet becomes 105 mm,
    // while the dot values stay unscaled.
    const double s = FScaleFactor / 100.0;
    FScaledPrintableSize = {s * FMMPrintableSize.Width, s * FMMPrintableSize.Height};
    FScaledPaperSize = {s * FMMPaperSize.Width, s * FMMPaperSize.Height};
    FScaledLeftMargin = s * FMMLeftMargin;
    FScaledTopMargin = s * FMMTopMargin;
    FScaledRightMargin = s * FMMRightMargin;
    FScaledBottomMargin = s * FMMBottomMargin;
    FSupportColor = d.SupportColor;
    FSupportCollate = d.SupportCollate;
    FSupportCopies = d.SupportCopies;
    FMaxCopies = d.SupportCopies ? d.MaxCopies : 999;
}

// PDev points into this object and is non-null only during an edit; callers change the copy there,
// and the printer sees nothing until EndSetting.
void TkdPrinter::BeginSetting()
{
    if (!FPrinter)
        CreatePrinter(-1);
    FDevMode.Copies = FPrinter->copyCount();
    FDevMode.Collate = FPrinter->collateCopies();
    PDev = &FDevMode;
}

// Does nothing without a matching BeginSetting, which also guarantees that a printer exists. A
// copy count below 1 is raised to 1.
void TkdPrinter::EndSetting()
{
    if (!PDev)
        return;
    PDev = nullptr;
    FPrinter->setCopyCount(std::max(1, FDevMode.Copies));
    FPrinter->setCollateCopies(FDevMode.Collate);
}

// An inch is 25.4 mm, so 10 mm at 600 dpi give 236.22, rounded to 236 dots.
int TkdPrinter::MMToDPIX(double MMValue) const
{
    return KdRoundHalfEven(MMValue * FDPI.width() / 25.4);
}

int TkdPrinter::MMToDPIY(double MMValue) const
{
    return KdRoundHalfEven(MMValue * FDPI.height() / 25.4);
}

// Not an exact inverse of MMToDPIX: 236 dots at 600 dpi come back as about 9.99 mm. A resolution
// of zero yields 0 instead of a division by zero.
double TkdPrinter::DPIXToMM(int DPIValue) const
{
    return FDPI.width() ? double(DPIValue) / FDPI.width() * 25.4 : 0.0;
}

double TkdPrinter::DPIYToMM(int DPIValue) const
{
    return FDPI.height() ? double(DPIValue) / FDPI.height() * 25.4 : 0.0;
}

// Takes the screen as 96 dpi, so a 600 dpi printer gives 6.25.
double TkdPrinter::ScreenToPrinterRate() const
{
    return FDPI.height() / 96.0;
}

double TkdPrinter::PrinterToScreenRate() const
{
    return FDPI.height() ? 96.0 / FDPI.height() : 0.0;
}

// On each side the larger of the margin asked for and the unprintable border counts. With a 4960
// dot sheet, 100 dot borders and 20 mm margins (472 dots at 600 dpi), 4016 dots remain.
int TkdPrinter::GetPrintableWidth(double MMLeftMargin, double MMRightMargin) const
{
    return FPaperSize.Width - std::max(MMToDPIX(MMLeftMargin), FLeftMargin)
           - std::max(MMToDPIX(MMRightMargin), FRightMargin);
}

int TkdPrinter::GetPrintableHeight(double MMTopMargin, double MMBottomMargin, int ABand) const
{
    return FPaperSize.Height - TextTop(MMTopMargin, ABand) - TextBottom(MMBottomMargin, ABand);
}

// With a 100 dot border and a 200 dot band, the text starts no higher than 300: a 10 mm margin at
// 600 dpi (236 dots) is overridden, while 20 mm (472 dots) stands.
int TkdPrinter::TextTop(double MMTopMargin, int ABand) const
{
    return std::max(MMToDPIY(MMTopMargin), FTopMargin + ABand);
}

int TkdPrinter::TextBottom(double MMBottomMargin, int ABand) const
{
    return std::max(MMToDPIY(MMBottomMargin), FBottomMargin + ABand);
}

TkdPrinter &PrinterMetrics()
{
    // Created on first use and freed when the application object goes, while the printing
    // system is still there.
    static TkdPrinter *metrics = [] {
        auto *m = new TkdPrinter;
        // The routine must be a plain function pointer, so it finds the object through
        // PrinterMetrics itself; by then the static is initialised and no second object is made.
        qAddPostRoutine([] { delete &PrinterMetrics(); });
        return m;
    }();
    return *metrics;
}

// ---------------------------------------------------------------------------------------------

void TkdPrintdata::NoteText(const QFont &AFont, const QString &AText)
{
    // Each font is listed once, but the text is appended with its repeats; TPrintedGlyphs removes
    // those later.
    if (!FNotedFonts.contains(AFont))
        FNotedFonts << AFont;
    FNotedText += AText;
}

namespace {

// For each code point the PDF writer may have mapped a printed glyph to, the printed
// character of that glyph: the printed characters of the basic plane (the ToUnicode maps the
// writer makes hold four-digit codes) and the fonts that drew them, the noted fonts' fallbacks
// included.
class TPrintedGlyphs
{
public:
    // Works in three steps: collect the distinct printed characters, lay them out in each noted
    // font to learn which raw fonts Qt really uses, then index each raw font's glyphs back to
    // those characters.
    explicit TPrintedGlyphs(const TkdPrintdata &ADocument)
    {
        // Control characters (a tab) take room but are never drawn.
        for (QChar c : ADocument.NotedText())
            if (!c.isSurrogate() && c.category() != QChar::Other_Control && !FPrinted.contains(c.unicode())) {
                FPrinted.insert(c.unicode());
                FChars += c;
            }
        if (FChars.isEmpty())
            return;
        for (const QFont &font : ADocument.NotedFonts()) {
            QTextLayout layout(FChars, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            for (const QGlyphRun &run : layout.glyphRuns()) {
                const QRawFont raw = run.rawFont();
                if (raw.isValid() && !FFonts.contains(raw))
                    FFonts << raw;
            }
        }
        // Per font, each glyph of a printed character and the character.
        FGlyphChar.resize(FFonts.size());
        // FGlyphChar runs parallel to FFonts. Glyph 0 is the missing glyph and is skipped; where
        // two printed characters share a glyph, the one printed first is kept.
        for (qsizetype f = 0; f < FFonts.size(); ++f)
            for (QChar c : FChars) {
                if (!FFonts[f].supportsCharacter(c))
                    continue;
                const QList<quint32> g = FFonts[f].glyphIndexesForString(QString(c));
                if (g.size() == 1 && g[0] != 0 && !FGlyphChar[f].contains(g[0]))
                    FGlyphChar[f].insert(g[0], c.unicode());
            }
    }

    bool Empty() const { return FChars.isEmpty(); }

    // The printed character of u's glyph; u itself when u was printed or shares no glyph.
    char16_t Replacement(char16_t u) const
    {
        // A printed code point is left alone even if it shares its glyph. A tab is never in this
        // set, so it can turn into a printed blank.
        if (FPrinted.contains(u))
            return u;
        // The line being rewritten does not say which font it belongs to, so all fonts are tried
        // in order and the first match wins.
        for (qsizetype f = 0; f < FFonts.size(); ++f) {
            if (!FFonts[f].supportsCharacter(QChar(u)))
                continue;
            const QList<quint32> g = FFonts[f].glyphIndexesForString(QString(QChar(u)));
            if (g.size() == 1)
                if (auto it = FGlyphChar[f].constFind(g[0]); it != FGlyphChar[f].constEnd())
                    return *it;
        }
        return u;
    }

private:
    QSet<char16_t> FPrinted;
    QString FChars;
    QList<QRawFont> FFonts;
    QList<QHash<quint32, char16_t>> FGlyphChar;
};

// Rewrites the codes of one line of a ToUnicode map's ranges in pdf (the line from line to
// next): "<first> <last> <code>" and "<first> <last> [<code> ...]". Only a range of one code
// or a list names single characters; a run of consecutive codes is left as written. False
// when the line is not of that form.
bool RestoreRangeLine(QByteArray &pdf, qsizetype line, qsizetype next, const TPrintedGlyphs &Glyphs, TPdfTextMaps &Found)
{
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    // Latin-1 turns each byte into one character, so match positions in the text are also byte
    // offsets in pdf.
    const QString text = QString::fromLatin1(pdf.mid(line, next - line));
    if (text.trimmed().isEmpty())
        return true;
    QList<QRegularExpressionMatch> codes;
    for (auto it = hex.globalMatch(text); it.hasNext();)
        codes << it.next();
    if (codes.size() < 3)
        return false;
    ++Found.Ranges;
    const bool list = text.contains(u'[');
    // A line such as <0003> <0005> <0020> covers three glyphs with consecutive codes, so changing
    // its one code would shift all three.
    if (!list && codes[0].captured(1) != codes[1].captured(1))
        return true;
    for (qsizetype i = 2; i < codes.size(); ++i) {
        if (codes[i].capturedLength(1) != 4)
            continue; // a character beyond the basic plane: never one the writer mistook
        const char16_t u = char16_t(codes[i].captured(1).toUInt(nullptr, 16));
        const char16_t r = Glyphs.Replacement(u);
        if (r == u)
            continue;
        // U+2F47 replaced by 日 is written as 65E5. Four digits replace four, so the file's
        // internal offsets, the later matches on this line and the caller's positions all stay
        // valid.
        const QByteArray digits = QByteArray::number(uint(r), 16).toUpper().rightJustified(4, '0');
        pdf.replace(line + codes[i].capturedStart(1), 4, digits);
        ++Found.Replaced;
    }
    return true;
}

} // namespace

bool KdRestorePdfText(const QString &APath, const TkdPrintdata &ADocument, TPdfTextMaps *AFound)
{
    TPdfTextMaps found;
    // Zeroed first, so the early returns below still leave the caller defined counts.
    if (AFound)
        *AFound = found;
    const TPrintedGlyphs glyphs(ADocument);
    // With no drawable character noted there is nothing to map to, and the file is not even
    // opened.
    if (glyphs.Empty())
        return true;
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray pdf = file.readAll();
    file.close();
    // Each ToUnicode map's ranges, read where the writer puts them (uncompressed, between
    // "beginbfrange" and "endbfrange"); every other form is counted as unread, so that a
    // writer that compresses or reshapes its maps is seen.
    qsizetype from = 0;
    while ((from = pdf.indexOf("beginbfrange", from)) >= 0) {
        const qsizetype end = pdf.indexOf("endbfrange", from);
        if (end < 0) {
            ++found.Unread;
            break;
        }
        ++found.Maps;
        // Ranges start on the line after the keyword. If no line break follows, the search gives
        // -1, line becomes 0 and the loop is skipped.
        qsizetype line = pdf.indexOf('\n', from) + 1;
        while (line > 0 && line < end) {
            qsizetype next = pdf.indexOf('\n', line);
            if (next < 0 || next > end)
                next = end;
            if (!RestoreRangeLine(pdf, line, next, glyphs, found))
                ++found.Unread;
            line = next + 1;
        }
        from = end;
    }
    found.Unread += int(pdf.count("beginbfchar"));
    // Each font names its map: a map named but not read above is of another form.
    found.Unread += std::max(0, int(pdf.count("/ToUnicode")) - found.Maps);
    if (AFound)
        *AFound = found;
    // Parts left unread only produce this warning; they do not make the result false.
    if (found.Maps == 0 || found.Unread > 0)
        qWarning("PDF text layer: %d ToUnicode map(s) read, %d part(s) of another form left as written", found.Maps,
                 found.Unread);
    // With no code changed, the file is not rewritten.
    if (found.Replaced == 0)
        return true;
    // The whole file is written anew beside itself and takes its place once complete: a
    // failure part way leaves the file as it was.
    return SaveFileBytes(APath, pdf, TFileAccess::Usual, nullptr);
}

// The three messages say that printing has already started, has not started, and has not finished.
QString TkdPrintdata::AlreadyStartedText() { return QStringLiteral("既に印刷が開始されています。"); }
QString TkdPrintdata::NotStartedText() { return QStringLiteral("印刷が開始されていません。"); }
QString TkdPrintdata::NotCompletedText() { return QStringLiteral("印刷が完了していません。"); }

TkdPrintdata::~TkdPrintdata()
{
    // The painter still draws into the last picture, so it must end before the pages are freed.
    EndCanvas();
    while (!FPages.empty())
        FPages.pop_back();
}

void TkdPrintdata::EndCanvas()
{
    if (FCanvas) {
        FCanvas->end(); // completes the page's picture
        FCanvas.reset();
    }
}

// The state check comes first, so a refused call leaves the running document intact. Otherwise the
// previous pages and notes are dropped, and FPrinting is set before NewPage, which would throw
// without it.
void TkdPrintdata::BeginDoc()
{
    if (FPrinting)
        throw TkdPrintdataError(AlreadyStartedText());
    while (!FPages.empty())
        FPages.pop_back();
    FNotedFonts.clear();
    FNotedText.clear();
    FPrinting = true;
    NewPage();
}

void TkdPrintdata::NewPage()
{
    if (!FPrinting)
        throw TkdPrintdataError(NotStartedText());
    FPages.push_back(std::make_unique<QPicture>());
    auto canvas = std::make_unique<QPainter>(FPages.back().get());
    int dpi = PrinterMetrics().DPI().height();
    if (dpi <= 0)
        dpi = 600;
    // The old painter is ended only after its settings are copied, so font, pen, brush and the
    // rest carry over to the next page. A transformation or clip set on it does not.
    if (FCanvas) {
        canvas->setFont(FCanvas->font());
        canvas->setPen(FCanvas->pen());
        canvas->setBrush(FCanvas->brush());
        canvas->setBackground(FCanvas->background());
        canvas->setBackgroundMode(FCanvas->backgroundMode());
        canvas->setCompositionMode(FCanvas->compositionMode());
        canvas->setRenderHints(FCanvas->renderHints());
        EndCanvas();
    } else {
        // The first page of a document starts at 9 points, which is 75 dots at 600 dpi.
        canvas->setFont(KdPrintFont(canvas->font().family(), 9, dpi));
    }
    FCanvas = std::move(canvas);
}

void TkdPrintdata::EndDoc()
{
    if (!FPrinting)
        throw TkdPrintdataError(NotStartedText());
    // Ending the painter completes the last picture before Pages allows reading, and leaves no
    // canvas whose settings the next document could inherit.
    EndCanvas();
    FPrinting = false;
}

// The pointer is valid only until the next NewPage or EndDoc, which destroy the painter; fetch it
// again after each page change.
QPainter *TkdPrintdata::Canvas() const
{
    if (!FPrinting)
        throw TkdPrintdataError(NotStartedText());
    return FCanvas.get();
}

// Readable only while idle, since the last picture is incomplete during recording. The reference
// lasts until the next BeginDoc or the document's destruction.
const QPicture &TkdPrintdata::Pages(int AIndex) const
{
    if (FPrinting)
        throw TkdPrintdataError(NotCompletedText());
    if (AIndex < 0 || AIndex >= PageCount())
        throw EListError(AIndex);
    return *FPages[size_t(AIndex)];
}

TkdPrintdata &PrintDocument()
{
    if (GDocument)
        return *GDocument;
    static TkdPrintdata *own = [] {
        auto *d = new TkdPrintdata;
        qAddPostRoutine([] { delete GOwnDocument; GOwnDocument = nullptr; });
        GOwnDocument = d;
        return d;
    }();
    return *own;
}

// The caller keeps ownership and must pass null before destroying the document, which also brings
// the fallback back into use.
void SetPrintDocument(TkdPrintdata *ADocument)
{
    GDocument = ADocument;
}

/*
 * Runs the whole print job: it asks for the settings, has the caller's procedure record pages in
 * the print document, and sends them to the printer or PDF file, or to the preview. ShowWindow
 * drives this as a loop over GPrintRequest, which the dialog's buttons set and which ends at 0.
 * Accepted settings are stored in the global print options before the pages are made, because
 * PrintSource lays the text out from those options. PrintSource passes its lines to KdPaginate,
 * which breaks them into pages and calls back to draw each visual line. A procedure must bracket
 * its PrintSource calls with BeginPrint and EndPrint.
 */
#include "controls/fprint.h"
#include "platform/file_write.h"
#include "controls/fpreview.h"
#include "controls/kdhhelp.h"
#include "controls/kdprinter.h"
#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

// Passed to ShowHelpContext by the help button.
constexpr int kHelpContext = 20400;

// The dialog loop's request and the pending first page of the document.
int GPrintRequest = 0;
// True from BeginPrint until PrintSource draws its first page. That page uses the canvas as
// BeginDoc left it; the later ones call NewPage first.
bool GFirstPagePending = false;
// Set by a print procedure that Esc stopped (TfrmPrint::PagesStopped).
bool GPagesStopped = false;

// Runs the print procedure; false when Esc stopped it.
bool MakePages(const TfrmPrint::TPrintProc &AProc)
{
    // Cleared before each run, or a stop in an earlier run would make this one count as stopped
    // too.
    GPagesStopped = false;
    AProc();
    return !GPagesStopped;
}

// When set, AskPdfFile takes the file name from this hook instead of showing the save prompt.
TfrmPrint::TFileNameHook GFileNameHook;

QString CopiesTooManyText() { return QStringLiteral("印刷部数の値を小さくして下さい。"); }

// The tab counts as a control character here, so code that must keep tabs has to test for them
// first.
bool IsControlChar(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// ADefault stands in for text that is empty or not a number. A number is returned as typed,
// without a range check, so callers must handle 0 and negative values.
int EditInt(const TkdNumEdit *AEdit, int ADefault)
{
    bool ok = false;
    const int v = AEdit->text().trimmed().toInt(&ok);
    return ok ? v : ADefault;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TkdUpDown::TkdUpDown(TkdNumEdit *AAssociate, QWidget *AParent)
    : QWidget(AParent), FAssociate(AAssociate)
{
    // The buttons hold no value of their own: the associated edit's text is the value, and Step
    // reads it afresh on each click, so typed numbers count at once.
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *up = new QToolButton(this);
    auto *down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {up, down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 11);
        lay->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TkdUpDown::SetRange(int AMin, int AMax)
{
    FMin = AMin;
    // Keeps FMax from falling below FMin, which std::clamp requires. The edit's text is left
    // alone; a number now out of range is clamped when Position reads it.
    FMax = std::max(AMin, AMax);
}

int TkdUpDown::Position() const
{
    bool ok = false;
    const int v = FAssociate->text().trimmed().toInt(&ok);
    // Text that is not a number reads as FMin and other values are clamped, so callers get a value
    // in range whatever the edit shows. With the range 1 to 999, an empty edit gives 1 and "2000"
    // gives 999.
    return std::clamp(ok ? v : FMin, FMin, FMax);
}

void TkdUpDown::SetPosition(int AValue)
{
    FAssociate->setText(QString::number(std::clamp(AValue, FMin, FMax)));
}

void TkdUpDown::Step(int ADelta)
{
    // Position clamps before the step and SetPosition after it: with the range 0 to 100, "500" and
    // a step of -1 give 99.
    SetPosition(Position() + ADelta);
}

// ---------------------------------------------------------------------------------------------
// Layout of source text

QStringList KdSourceLines(const QString &AText)
{
    // CR LF, a lone CR and a lone LF each end one line. A break at the very end adds no empty line
    // after it: "a\r\nb\n" gives "a" and "b", while "\n" gives one empty line and an empty text
    // gives none.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = AText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AText.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << AText.mid(start, i - start);
        // Skips the LF of a CR LF pair, which would otherwise yield an extra empty line.
        if (c == u'\r' && i + 1 < n && AText.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << AText.mid(start);
    return lines;
}

// Wraps each source line to width W with a QTextLayout and stacks the visual lines until the next
// would reach H. Returns, for each page, where its lines and text runs stand; ADraw, if given, is
// called for each line as it is placed. Lines and their positions refer to the Lines list passed
// in.
QList<TkdPrintPage> KdPaginate(const QStringList &Lines, const QFont &AFont, int W, double H,
                               int ATabSpaceCount, const TkdPrintLineDraw &ADraw)
{
    QList<TkdPrintPage> pages;
    TkdPrintPage page;
    double y = 0;
    const QFontMetricsF fm(AFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab stops fall every ATabSpaceCount half-width columns, as in the editor: a column is
    // a half-width digit's advance, measured over a hundred of them (the average character
    // width of a CJK font is near a full em and would print tabs twice as far).
    const double column = fm.horizontalAdvance(QString(100, u'0')) / 100.0;
    option.setTabStopDistance(std::max(1.0, std::max(1, ATabSpaceCount) * column));
    // A zero or negative width is raised to 1, so the layout still has room to work with.
    const double width = std::max(1, W);

    for (qsizetype li = 0; li < Lines.size(); ++li) {
        const QString &text = Lines.at(li);
        if (text.isEmpty() && page.isEmpty())
            continue; // an empty line at the top of a page is dropped
        // Control characters other than the tab take the room of a blank and are not drawn.
        QString shown = text;
        // Swaps characters one for one, so a position in shown is the same position in text. The
        // run search below relies on this.
        for (QChar &c : shown)
            if (c != u'\t' && IsControlChar(c))
                c = u' ';
        QTextLayout layout(shown, AFont);
        layout.setTextOption(option);
        // Keeps the layout data after endLayout, since the lines are measured and drawn after that
        // call.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        double ly = 0;
        // Wraps the source line, stacking its visual lines from 0 within the layout. The place on
        // the page is worked out separately in y.
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
            tl.setLineWidth(width);
            tl.setPosition(QPointF(0, ly));
            ly += tl.height();
        }
        layout.endLayout();

        for (int v = 0; v < layout.lineCount(); ++v) {
            const QTextLine tl = layout.lineAt(v);
            const double h = tl.height();
            if (!page.isEmpty() && y + h >= H) {
                pages << page;
                page.clear();
                y = 0;
            }
            if (text.isEmpty() && page.isEmpty())
                break; // the line break fell on the page boundary
            TkdPrintLine pl;
            pl.Line = li;
            pl.Start = tl.textStart();
            pl.Length = tl.textLength();
            pl.Y = y;
            pl.Height = h;
            pl.Ascent = tl.ascent();
            // Runs between tabs and control characters, each placed where the layout put it.
            const qsizetype end = pl.Start + pl.Length;
            qsizetype runStart = pl.Start;
            // Goes one past the last character so that the final run is closed too. For "ab", a
            // tab and "c" the runs are start 0 with length 2 and start 3 with length 1; adjoining
            // tabs give no empty run between them.
            for (qsizetype i = pl.Start; i <= end; ++i) {
                if (i < end && !IsControlChar(text.at(i)))
                    continue;
                if (i > runStart)
                    pl.Runs << TkdPrintRun{runStart, i - runStart, tl.cursorToX(int(runStart))};
                runStart = i + 1;
            }
            // Finished pages are already in the list, so its size is the 0-based index of the page
            // being filled. The line belongs to a layout that ends with this source line, so the
            // callback has to draw at once and must not keep it.
            if (ADraw)
                ADraw(int(pages.size()), tl, y);
            page << pl;
            y += h;
        }
    }
    // The last page is seldom full and is added here. If the input is empty or holds nothing but
    // empty lines, no page results.
    if (!page.isEmpty())
        pages << page;
    return pages;
}

// ---------------------------------------------------------------------------------------------

TfrmPrint::TFileNameHook TfrmPrint::SetFileNameHook(TFileNameHook AHook)
{
    // Swaps instead of assigning, so the caller gets the previous hook back and can restore it
    // later.
    std::swap(GFileNameHook, AHook);
    return AHook;
}

QStringList TfrmPrint::FontFamilies()
{
    return QFontDatabase::families();
}

int TfrmPrint::PrintRequest()
{
    // 0 ends the loop in ShowWindow, 1 stands for the print dialog and 2 for the preview.
    return GPrintRequest;
}

TfrmPrint::TfrmPrint(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("印刷"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);

    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    // Printer
    grpPrinter = new QGroupBox(QStringLiteral(" プリンタ "), this);
    lblPrinterName = new QLabel(QStringLiteral("プリンタ名(&N)"), grpPrinter);
    cmbPrinterName = new TkdComboBox(grpPrinter);
    cmbPrinterName->setMaxVisibleItems(20);
    cmbPrinterName->setMinimumWidth(260);
    lblPrinterName->setBuddy(cmbPrinterName);
    btnProperty = new QPushButton(QStringLiteral("プロパティ(&P)..."), grpPrinter);
    {
        auto *l = new QHBoxLayout(grpPrinter);
        l->addWidget(lblPrinterName);
        l->addWidget(cmbPrinterName, 1);
        l->addWidget(btnProperty);
    }

    // Range
    grpRange = new QGroupBox(QStringLiteral(" 印刷範囲 "), this);
    rdoRangeAll = new TkdRadioButton(QStringLiteral("すべて(&A)"), grpRange);
    rdoRangeSelect = new TkdRadioButton(QStringLiteral("ページ指定(&G)"), grpRange);
    txtRangeFrom = new TkdNumEdit(grpRange);
    lblRange = new QLabel(QStringLiteral("～"), grpRange);
    txtRangeTo = new TkdNumEdit(grpRange);
    rdoRangeAll->setChecked(true);
    for (TkdNumEdit *e : {txtRangeFrom, txtRangeTo})
        e->setFixedWidth(50);
    {
        auto *l = new QGridLayout(grpRange);
        l->addWidget(rdoRangeAll, 0, 0, 1, 4);
        l->addWidget(rdoRangeSelect, 1, 0);
        l->addWidget(txtRangeFrom, 1, 1);
        l->addWidget(lblRange, 1, 2);
        l->addWidget(txtRangeTo, 1, 3);
        l->setColumnStretch(4, 1);
    }

    // Copies
    grpCopies = new QGroupBox(QStringLiteral(" 部数 "), this);
    lblCopies = new QLabel(QStringLiteral("部数(&C)"), grpCopies);
    txtCopies = new TkdNumEdit(grpCopies);
    txtCopies->setFixedWidth(50);
    lblCopies->setBuddy(txtCopies);
    btnCopies = new TkdUpDown(txtCopies, grpCopies);
    btnCopies->SetRange(1, 999);
    txtCopies->setText(QStringLiteral("1"));
    chkCollate = new QCheckBox(QStringLiteral("部単位で印刷"), grpCopies);
    chkCollate->setEnabled(false);
    {
        auto *l = new QGridLayout(grpCopies);
        l->addWidget(lblCopies, 0, 0);
        l->addWidget(txtCopies, 0, 1);
        l->addWidget(btnCopies, 0, 2);
        l->addWidget(chkCollate, 1, 0, 1, 4);
        l->setColumnStretch(3, 1);
    }

    // Orientation
    grpOrientation = new QGroupBox(QStringLiteral(" 用紙方向 "), this);
    rdoPortrait = new QRadioButton(QStringLiteral("縦"), grpOrientation);
    rdoLandscape = new QRadioButton(QStringLiteral("横"), grpOrientation);
    rdoPortrait->setChecked(true);
    {
        auto *l = new QVBoxLayout(grpOrientation);
        l->addWidget(rdoPortrait);
        l->addWidget(rdoLandscape);
        l->addStretch(1);
    }

    // Margins
    grpMargin = new QGroupBox(QStringLiteral(" 余白(mm) "), this);
    // Builds the label, edit and spin buttons of one margin. An edit may show a minus sign, but
    // the buttons' range of 0 to 100 makes Position read a negative margin as 0.
    auto margin = [this](const QString &caption, QLabel *&lbl, TkdNumEdit *&txt,
                         TkdUpDown *&btn) {
        lbl = new QLabel(caption, grpMargin);
        txt = new TkdNumEdit(grpMargin);
        txt->SetAllowMinus(true);
        txt->setFixedWidth(44);
        btn = new TkdUpDown(txt, grpMargin);
        btn->SetRange(0, 100);
        txt->setText(QStringLiteral("10"));
    };
    margin(QStringLiteral("上"), lblTopMargin, txtTopMargin, btnTopMargin);
    margin(QStringLiteral("下"), lblBottomMargin, txtBottomMargin, btnBottomMargin);
    margin(QStringLiteral("左"), lblLeftMargin, txtLeftMargin, btnLeftMargin);
    margin(QStringLiteral("右"), lblRightMargin, txtRightMargin, btnRightMargin);
    {
        auto *l = new QGridLayout(grpMargin);
        l->addWidget(lblTopMargin, 0, 0);
        l->addWidget(txtTopMargin, 0, 1);
        l->addWidget(btnTopMargin, 0, 2);
        l->addWidget(lblBottomMargin, 0, 3);
        l->addWidget(txtBottomMargin, 0, 4);
        l->addWidget(btnBottomMargin, 0, 5);
        l->addWidget(lblLeftMargin, 1, 0);
        l->addWidget(txtLeftMargin, 1, 1);
        l->addWidget(btnLeftMargin, 1, 2);
        l->addWidget(lblRightMargin, 1, 3);
        l->addWidget(txtRightMargin, 1, 4);
        l->addWidget(btnRightMargin, 1, 5);
        l->setColumnStretch(6, 1);
    }

    // Font
    grpFont = new QGroupBox(QStringLiteral(" フォント "), this);
    lstFontName = new QListWidget(grpFont);
    lstFontName->setSortingEnabled(true);
    lblFontSize1 = new QLabel(QStringLiteral("サイズ"), grpFont);
    txtFontSize = new TkdNumEdit(grpFont);
    txtFontSize->setMaxLength(3);
    txtFontSize->setFixedWidth(44);
    lblFontSize2 = new QLabel(QStringLiteral("pt."), grpFont);
    {
        auto *l = new QGridLayout(grpFont);
        l->addWidget(lstFontName, 0, 0, 1, 4);
        l->addWidget(lblFontSize1, 1, 0);
        l->addWidget(txtFontSize, 1, 1);
        l->addWidget(lblFontSize2, 1, 2);
        l->setColumnStretch(3, 1);
    }

    btnOk = new QPushButton(QStringLiteral("印刷"), this);
    btnPreview = new QPushButton(QStringLiteral("プレビュー"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnOk->setDefault(true);

    named(grpPrinter, "grpPrinter");
    named(lblPrinterName, "lblPrinterName");
    named(cmbPrinterName, "cmbPrinterName");
    named(btnProperty, "btnProperty");
    named(grpRange, "grpRange");
    named(rdoRangeAll, "rdoRangeAll");
    named(rdoRangeSelect, "rdoRangeSelect");
    named(txtRangeFrom, "txtRangeFrom");
    named(lblRange, "lblRange");
    named(txtRangeTo, "txtRangeTo");
    named(grpCopies, "grpCopies");
    named(txtCopies, "txtCopies");
    named(btnCopies, "btnCopies");
    named(chkCollate, "chkCollate");
    named(grpOrientation, "grpOrientation");
    named(grpMargin, "grpMargin");
    named(txtTopMargin, "txtTopMargin");
    named(txtBottomMargin, "txtBottomMargin");
    named(txtLeftMargin, "txtLeftMargin");
    named(txtRightMargin, "txtRightMargin");
    named(grpFont, "grpFont");
    named(lstFontName, "lstFontName");
    named(txtFontSize, "txtFontSize");
    named(btnOk, "btnOk");
    named(btnPreview, "btnPreview");
    named(btnCancel, "btnCancel");
    named(btnHelp, "btnHelp");

    auto *grid = new QGridLayout;
    grid->addWidget(grpPrinter, 0, 0, 1, 2);
    grid->addWidget(grpRange, 1, 0);
    grid->addWidget(grpCopies, 1, 1);
    grid->addWidget(grpOrientation, 2, 0);
    grid->addWidget(grpMargin, 2, 1);
    grid->addWidget(grpFont, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnOk, btnPreview, btnCancel, btnHelp})
        buttons->addWidget(b);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);

    // Sets the first enabled state of the page range edits, as the toggled signals are connected
    // further down and did not report the earlier setChecked.
    rdoRangeAllClick();

    connect(btnOk, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnOkClick(); }); });
    connect(btnPreview, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { btnPreviewClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(btnProperty, &QPushButton::clicked, this,
            [this] { GuardedCall([this] { btnPropertyClick(); }); });
    // The activated signal reports a choice by the user and not setCurrentIndex, so SelectPrinter
    // can correct the list without calling itself again.
    connect(cmbPrinterName, &QComboBox::activated, this,
            [this] { GuardedCall([this] { cmbPrinterNameSelect(); }); });
    // The clicked signal is likewise not sent by setChecked, so loading the stored orientation
    // leaves the printer's setting alone.
    connect(rdoPortrait, &QRadioButton::clicked, this, [this] { grpOrientationClick(); });
    connect(rdoLandscape, &QRadioButton::clicked, this, [this] { grpOrientationClick(); });
    for (TkdNumEdit *e : {txtCopies, txtTopMargin, txtBottomMargin, txtLeftMargin,
                          txtRightMargin, txtRangeFrom, txtRangeTo})
        connect(e, &QLineEdit::textChanged, this, [this] { txtCopiesChange(); });
    connect(rdoRangeAll, &QRadioButton::toggled, this, [this] { rdoRangeAllClick(); });
    connect(rdoRangeSelect, &QRadioButton::toggled, this, [this] { rdoRangeAllClick(); });
}

TfrmPrint::~TfrmPrint() = default;

int TfrmPrint::OrientationItem() const
{
    return rdoLandscape->isChecked() ? 1 : 0;
}

void TfrmPrint::SetOrientationItem(int AItem)
{
    (AItem == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
}

void TfrmPrint::txtCopiesChange()
{
    // Collating has meaning from two copies up. The check mark is kept while the box is disabled,
    // and comes back into effect when the number rises again.
    chkCollate->setEnabled(btnCopies->Position() > 1);
}

void TfrmPrint::rdoRangeAllClick()
{
    const bool on = rdoRangeSelect->isChecked();
    txtRangeFrom->setEnabled(on);
    txtRangeTo->setEnabled(on);
    lblRange->setEnabled(on);
}

void TfrmPrint::grpOrientationClick()
{
    // The item number is cast straight to the enum, so 0 for portrait and 1 for landscape must
    // match its values. The refresh then makes the metrics follow the new orientation.
    PrinterMetrics().SetOrientation(TPrinterOrientation(OrientationItem()));
    PrinterMetrics().Refresh();
}

void TfrmPrint::cmbPrinterNameSelect()
{
    SelectPrinter();
}

void TfrmPrint::btnHelpClick()
{
    ShowHelpContext(kHelpContext);
}

void TfrmPrint::btnPropertyClick()
{
    // The page setup works on the shared printer object, so the dialog's printer and orientation
    // are put into it first.
    SelectPrinter();
    TkdPrinter &m = PrinterMetrics();
    m.SetOrientation(TPrinterOrientation(OrientationItem()));
    // The page setup shows the margins 余白 holds (the printer's own are the device's few
    // millimetres), and what is chosen there comes back to 余白.
    QPrinter *printer = m.Printer();
    printer->setPageMargins(QMarginsF(btnLeftMargin->Position(), btnTopMargin->Position(), btnRightMargin->Position(),
                                      btnBottomMargin->Position()),
                            QPageLayout::Millimeter);
    QPageSetupDialog dlg(printer, this);
    if (dlg.exec() == QDialog::Accepted) {
        const QMarginsF mm = printer->pageLayout().margins(QPageLayout::Millimeter);
        // 余白 holds whole millimetres from 0 to 100: 12.7 comes back as 13, and SetPosition clamps
        // anything outside the range.
        btnLeftMargin->SetPosition(qRound(mm.left()));
        btnTopMargin->SetPosition(qRound(mm.top()));
        btnRightMargin->SetPosition(qRound(mm.right()));
        btnBottomMargin->SetPosition(qRound(mm.bottom()));
        SetOrientationItem(m.Orientation());
        cmbPrinterName->setCurrentIndex(m.PrinterIndex());
        SelectPrinter();
    }
}

void TfrmPrint::SelectPrinter()
{
    TkdPrinter &m = PrinterMetrics();
    // The chosen row goes to the shared metrics, and the list is then set to the index they
    // report, so the two agree. The copies range follows the printer; a larger number already
    // typed stays visible until it is checked.
    m.SetPrinterIndex(cmbPrinterName->currentIndex());
    m.Refresh();
    cmbPrinterName->setCurrentIndex(m.PrinterIndex());
    btnCopies->SetRange(1, m.MaxCopies());
}

// Fills the orientation, margins and font from the global options. The page range, copies and
// collating are not stored there, so they start from the constructor's values in each new dialog.
void TfrmPrint::LoadPrintOption()
{
    const TkdPrintOption &o = TkdPrintOption::Global();
    SetOrientationItem(o.Orientation == poLandscape ? 1 : 0);
    btnTopMargin->SetPosition(o.MMTopMargin);
    btnBottomMargin->SetPosition(o.MMBottomMargin);
    btnLeftMargin->SetPosition(o.MMLeftMargin);
    btnRightMargin->SetPosition(o.MMRightMargin);
    // Clears the selection first: a stored font that is not in the list must leave no row
    // selected, since StorePrintOption would take a selected row as the user's choice.
    lstFontName->setCurrentRow(-1);
    const auto found = lstFontName->findItems(o.FontName, Qt::MatchExactly);
    if (!found.isEmpty())
        lstFontName->setCurrentItem(found.first());
    txtFontSize->setText(QString::number(o.FontSize));
}

void TfrmPrint::StorePrintOption()
{
    TkdPrintOption &o = TkdPrintOption::Global();
    o.Orientation = OrientationItem() == 1 ? poLandscape : poPortrait;
    o.MMTopMargin = btnTopMargin->Position();
    o.MMBottomMargin = btnBottomMargin->Position();
    o.MMLeftMargin = btnLeftMargin->Position();
    o.MMRightMargin = btnRightMargin->Position();
    // With no font selected the stored name stays (it may be a name this machine maps).
    if (QListWidgetItem *item = lstFontName->currentItem(); item && item->isSelected())
        o.FontName = item->text();
    const int size = EditInt(txtFontSize, 0);
    // An empty or zero size leaves the stored one as it was.
    if (size > 0)
        o.FontSize = size;
}

// Puts the dialog's printer, orientation, collating and copies into the shared printer. ShowWindow
// calls it before the pages are made, because their layout depends on the printer's metrics.
void TfrmPrint::ApplyPrinterSettings()
{
    SelectPrinter();
    TkdPrinter &m = PrinterMetrics();
    m.SetOrientation(TPrinterOrientation(OrientationItem()));
    m.BeginSetting();
    // Ends the setting on every way out, an exception included, so that BeginSetting is not left
    // open.
    struct EndGuard {
        ~EndGuard() { PrinterMetrics().EndSetting(); }
    } guard;
    if (m.SupportCollate())
        m.PDev->Collate = chkCollate->isChecked();
    // If copies are to be collated and the printer cannot do it, the device gets 1 and
    // SendToPrinter repeats the whole document instead. Passing on the real number as well would
    // multiply the two: 3 copies would become 9.
    if (m.SupportCopies())
        m.PDev->Copies = chkCollate->isChecked() && !m.SupportCollate() ? 1 : btnCopies->Position();
}

// Tests the font size and margins as they stand in the dialog, before anything is stored. It also
// switches the shared metrics to the dialog's printer and orientation, which the callers' next
// steps build on. On failure it puts the focus on the field to change and shows a message.
bool TfrmPrint::CheckLayoutValues()
{
    // The font size: a positive number of points.
    const int size = EditInt(txtFontSize, 0);
    if (size <= 0) {
        txtFontSize->setFocus();
        ShowMessageBox(QStringLiteral("フォントサイズを正しく指定して下さい。"), MB_ICONWARNING);
        return false;
    }
    // The margins: the text rectangle must hold one line and one character.
    TkdPrinter &m = PrinterMetrics();
    m.SetPrinterIndex(cmbPrinterName->currentIndex());
    m.SetOrientation(TPrinterOrientation(OrientationItem()));
    m.Refresh();
    // Uses the font that StorePrintOption would keep: the selected row, or the stored name if none
    // is selected.
    QString family = TkdPrintOption::Global().FontName;
    if (QListWidgetItem *item = lstFontName->currentItem(); item && item->isSelected())
        family = item->text();
    const QFontMetricsF fm(KdPrintFont(family, size, std::max(1, m.DPI().height())));
    const int w = m.GetPrintableWidth(btnLeftMargin->Position(), btnRightMargin->Position());
    const int h = m.GetPrintableHeight(btnTopMargin->Position(), btnBottomMargin->Position());
    // Height is tested first, then width. The larger of the two margins concerned is blamed, and a
    // tie goes to the top or left one: 150 above and 120 below point at the top margin.
    TkdNumEdit *bad = nullptr;
    if (h <= fm.height())
        bad = btnTopMargin->Position() >= btnBottomMargin->Position() ? txtTopMargin
                                                                       : txtBottomMargin;
    else if (w < fm.maxWidth())
        bad = btnLeftMargin->Position() >= btnRightMargin->Position() ? txtLeftMargin
                                                                       : txtRightMargin;
    if (bad) {
        bad->setFocus();
        ShowMessageBox(QStringLiteral("余白が大きすぎるため、印刷できません。"), MB_ICONWARNING);
        return false;
    }
    return true;
}

// Asks where the PDF goes and sets FPdfFile once the place has proved writable. False means the
// user cancelled or the file could not be made, and FPdfFile then keeps its former value.
bool TfrmPrint::AskPdfFile()
{
    QString suggested = DocumentFolder();
    QString base = FTitle;
    // Replaces characters that Windows does not allow in file names, or the title could be read as
    // a path: "A/B" becomes "A_B". An empty title gives "print.pdf".
    base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    suggested = QDir(suggested).filePath((base.isEmpty() ? QStringLiteral("print") : base)
                                         + QStringLiteral(".pdf"));
    const QString file = GFileNameHook
        ? GFileNameHook(this, suggested)
        : PromptSaveFile({this, QStringLiteral("PDF ファイルに出力"), suggested,
                          QStringLiteral("PDF ファイル (*.pdf)|*.pdf"), QStringLiteral("pdf")});
    if (file.isEmpty())
        return false;
    // The file must be writable before the pages are laid out: the writer's judgement of the
    // name (no other user's link or file is written) and a file made beside it, removed at
    // once. The chosen file itself is never opened.
    TFileBeside probe(file);
    if (!probe.Create()) {
        ShowMessageBox(QStringLiteral("ファイル \"%1\" に書き込めません。\r\n%2").arg(QDir::toNativeSeparators(file), probe.ErrorText()),
                       MB_ICONWARNING);
        return false;
    }
    probe.Discard();
    FPdfFile = file;
    return true;
}

// Checks everything before it closes the dialog. A failed check throws EAbort ahead of accept, so
// the dialog stays open and the request is not changed.
void TfrmPrint::btnOkClick()
{
    // An empty field counts as one copy. A typed 0 passes this test and is raised to 1 later, when
    // Position clamps it.
    int copies = EditInt(txtCopies, 1);
    if (copies > PrinterMetrics().MaxCopies()) {
        txtCopies->setFocus();
        ShowMessageBox(CopiesTooManyText(), MB_ICONWARNING);
        throw EAbort();
    }
    if (!CheckLayoutValues())
        throw EAbort();
    // Comes after CheckLayoutValues, which has applied the chosen printer, so the question
    // concerns that printer. The user is also not asked for a file when the margins or font would
    // stop the job.
    if (PrinterMetrics().IsPdfPrinter() && !AskPdfFile())
        throw EAbort();
    GPrintRequest = 1;
    accept();
}

void TfrmPrint::btnPreviewClick()
{
    if (!CheckLayoutValues())
        throw EAbort();
    // The copies and the PDF file are not checked here, as neither matters to a preview. Printing
    // from the preview leads back to a new dialog, where they are checked.
    GPrintRequest = 2;
    accept();
}

// Returns 0-based page indexes, while the edits count from 1. A bound that is empty or 0 is open:
// of 5 pages, from 2 with no end gives 1, 2, 3, 4. A start beyond the end gives an empty list,
// which SendToPrinter reports.
QList<int> TfrmPrint::SelectedPages(int APageCount) const
{
    QList<int> pages;
    const int from = EditInt(txtRangeFrom, 0);
    const int to = EditInt(txtRangeTo, 0);
    for (int i = 0; i < APageCount; ++i) {
        if (!rdoRangeAll->isChecked()) {
            if (!rdoRangeSelect->isChecked())
                continue;
            if (from != 0 && i < from - 1)
                continue;
            if (to != 0 && i > to - 1)
                continue;
        }
        pages << i;
    }
    return pages;
}

namespace {

// Whether the file at Path ends with the PDF trailer ("%%EOF" and an end of line).
bool EndsAsPdf(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16)
        return false;
    // The last 16 bytes have room for the trailer and the line end after it, which trimmed()
    // removes before the comparison.
    f.seek(f.size() - 16);
    return f.read(16).trimmed().endsWith("%%EOF");
}

} // namespace

// Draws the recorded pages on the chosen printer. False means that no page was selected; other
// failures are thrown and reported by ShowWindow. The pages must already have been made with the
// settings now in force.
bool TfrmPrint::SendToPrinter()
{
    TkdPrinter &m = PrinterMetrics();
    TkdPrintdata &doc = PrintDocument();
    const QList<int> pages = SelectedPages(doc.PageCount());
    if (pages.isEmpty()) {
        ShowMessageBox(QStringLiteral("印刷するページがありません。"), MB_ICONWARNING);
        return false;
    }
    TkdWaitCursor wait;
    const TkdPrintOption &o = TkdPrintOption::Global();
    // The offsets count from the corner of the printable area and not of the paper, so the
    // printer's own margin is taken off. If 10 mm is 236 dots and the printer's margin is 100, the
    // text starts at 136; a smaller chosen margin gives 0.
    const int x = std::max(0, m.MMToDPIX(o.MMLeftMargin) - m.LeftMargin());
    const int y = m.TextTop(o.MMTopMargin, KdPrintBandHeight(KdOptionPrintFont(m, o))) - m.TopMargin();

    const int copies = btnCopies->Position();
    // Copies the printer cannot make are drawn here. For pages A and B in two copies, passes = 2
    // prints A B A B and repeat = 2 prints A A B B. Both stay 1 when the device has been given the
    // copies.
    int passes = 1, repeat = 1;
    if (!m.SupportCollate()) {
        if (chkCollate->isChecked())
            passes = copies;
        else if (!m.SupportCopies())
            repeat = copies;
    }

    QPrinter *printer = m.Printer();
    printer->setDocName(QStringLiteral("ZUMAQ - ") + FTitle);
    const bool pdf = m.IsPdfPrinter();
    const QString shownPdf = QDir::toNativeSeparators(FPdfFile);
    // The PDF file is written beside the chosen file and takes its place once complete: a
    // failure part way (a full disk) leaves an older file of that name as it was.
    std::optional<TFileBeside> pdfFile;
    if (pdf) {
        pdfFile.emplace(FPdfFile);
        if (!pdfFile->Create())
            throw std::runtime_error(
                QStringLiteral("ファイル \"%1\" に書き込めません。\r\n%2").arg(shownPdf, pdfFile->ErrorText()).toStdString());
        // The printer writes to the temporary path; the chosen name takes effect with Commit
        // below.
        printer->setOutputFileName(pdfFile->Path());
    }
    QPainter painter;
    try {
        if (!painter.begin(printer))
            throw std::runtime_error(
                (pdf ? QStringLiteral("ファイル \"%1\" に書き込めません。")
                           .arg(QDir::toNativeSeparators(FPdfFile))
                     : QStringLiteral("プリンタ \"%1\" で印刷を開始できません。")
                           .arg(printer->printerName()))
                    .toStdString());
        bool first = true;
        for (int pass = 0; pass < passes; ++pass)
            for (int index : pages)
                for (int r = 0; r < repeat; ++r) {
                    // Beginning the painter already opens the first sheet, so newPage comes before
                    // each sheet but that one. Otherwise the job would start with a blank page.
                    if (!first && !printer->newPage())
                        throw std::runtime_error(
                            QStringLiteral("印刷中にエラーが発生しました。").toStdString());
                    first = false;
                    KdDrawPage(painter, doc.Pages(index), QPointF(x, y));
                }
        // Must come before the PDF checks, as the writer completes the file when painting ends.
        if (!painter.end())
            throw std::runtime_error(QStringLiteral("印刷中にエラーが発生しました。").toStdString());
        // The PDF writer does not report a write the disk refused: a file that does not end
        // with the trailer it writes last is incomplete.
        if (pdf && (!EndsAsPdf(pdfFile->Path()) || !KdRestorePdfText(pdfFile->Path(), doc)))
            throw std::runtime_error(QStringLiteral("ファイル \"%1\" に書き込めません。").arg(shownPdf).toStdString());
        // Done last, once the file is known to be complete and its text has been restored, because
        // this step replaces the chosen file.
        if (pdf && !pdfFile->Commit())
            throw std::runtime_error(
                QStringLiteral("ファイル \"%1\" に書き込めません。\r\n%2").arg(shownPdf, pdfFile->ErrorText()).toStdString());
    } catch (...) {
        // Abandons the job and closes the painter while the printer is still at hand, then passes
        // the error on to ShowWindow.
        printer->abort();
        if (painter.isActive())
            painter.end();
        // The file beside goes with pdfFile; the chosen file is as it was.
        throw;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

bool TfrmPrint::ShowText(const QString &Title, const std::function<QStringList()> &Lines)
{
    // Lines is called inside the print procedure, so the text is fetched anew for each run: once
    // for a preview and again if the user then prints. The guard ends the document even if Lines
    // throws.
    return ShowWindow(Title, [&] {
        BeginPrint();
        struct TEnd {
            ~TEnd() { EndPrint(); }
        } end;
        PrintSource(Title, Lines(), true);
    });
}

// Starts with the dialog and goes on until the request is 0. A typical path is dialog, preview,
// dialog again, print: 1, 2, 1, 0. Returns true when SendToPrinter has sent the pages; cancelling,
// stopping or an error gives false. A PrintProc that is empty gives false at once.
bool TfrmPrint::ShowWindow(const QString &Title, const TPrintProc &PrintProc)
{
    if (!PrintProc)
        return false;
    bool sent = false;
    GPrintRequest = 1;
    try {
        while (GPrintRequest != 0) {
            if (GPrintRequest == 1) {
                // The window that asks (a modal window or a window that stays on top included),
                // so that the dialog stands above it; else the main window.
                QWidget *owner = DialogOwner();
                if (!owner && TkdMainForm::Instance())
                    owner = TkdMainForm::Instance()->Widget();
                TfrmPrint dlg(owner);
                KeepDialogAbove(&dlg);
                dlg.FTitle = Title;
                dlg.lstFontName->addItems(FontFamilies());
                const QStringList printers = PrinterMetrics().PrinterNames();
                dlg.cmbPrinterName->addItems(printers);
                if (PrinterMetrics().PrinterIndex() < 0)
                    PrinterMetrics().SetPrinterIndex(-1);
                dlg.cmbPrinterName->setCurrentIndex(PrinterMetrics().PrinterIndex());
                // The printer is settled before the options are loaded, so the copies range is
                // right by the time the dialog opens.
                dlg.SelectPrinter();
                dlg.LoadPrintOption();
                // Cleared before exec, so closing the dialog by cancel ends the loop. The print
                // and preview buttons set it to 1 or 2 themselves.
                GPrintRequest = 0;
                if (dlg.exec() == QDialog::Accepted) {
                    // Both calls must come before MakePages: PrintSource reads the printer's
                    // metrics and the global options, not the dialog. They run for a preview too,
                    // which is made in the next turn of the loop.
                    dlg.ApplyPrinterSettings();
                    dlg.StorePrintOption();
                    if (GPrintRequest == 1) {
                        if (MakePages(PrintProc))
                            sent = dlg.SendToPrinter();
                        else
                            ShowMessageBox(StoppedText(false), MB_OK | MB_ICONINFORMATION);
                        // Ends the loop whether or not the pages were sent; left at 1, it would
                        // open the dialog again.
                        GPrintRequest = 0;
                    }
                }
            } else if (MakePages(PrintProc)) {
                // A stopped run does not reach this point, so the preview opens on complete pages.
                // Choosing to print there brings the dialog back with the stored options.
                GPrintRequest = TfrmPreview::ShowWindow() ? 1 : 0;
            } else {
                ShowMessageBox(StoppedText(true), MB_OK | MB_ICONINFORMATION);
                GPrintRequest = 0;
            }
        }
    } catch (...) {
        // Resets the shared state for the next call, and closes a document that a procedure
        // without its own guard left open.
        GPrintRequest = 0;
        if (PrintDocument().Printing())
            PrintDocument().EndDoc();
        // Rethrows inside GuardedCall so that the error is handled there. The bare throw needs a
        // current exception, so this has to stay within the catch block.
        GuardedCall([] { throw; });
        return false;
    }
    return sent;
}

void TfrmPrint::PagesStopped()
{
    // To be called by the print procedure itself while it runs; MakePages reads the flag when the
    // procedure returns.
    GPagesStopped = true;
}

QString TfrmPrint::StoppedText(bool APreview)
{
    // Pages of part of the texts would pass for the whole: nothing goes to the printer, to a
    // PDF file or to the preview.
    return APreview ? QStringLiteral("プレビューを中断しました。ページは表示していません。")
                    : QStringLiteral("印刷を中断しました。何も印刷していません (ファイルも作成していません)。");
}

// Opens a new document for one or more PrintSource calls, whose pages follow one another until
// EndPrint.
void TfrmPrint::BeginPrint()
{
    PrintDocument().BeginDoc();
    GFirstPagePending = true;
}

void TfrmPrint::EndPrint()
{
    PrintDocument().EndDoc();
}

// Adds one text to the open document, each page with the title above and its number below. Text
// without a visible line opens no page, so a text after it can still take the first one. With
// ResetPageNumber the numbers restart at 1 for this text; otherwise they run on.
void TfrmPrint::PrintSource(const QString &Title, const QStringList &Source,
                            bool ResetPageNumber)
{
    TkdPrintdata &doc = PrintDocument();
    TkdPrinter &m = PrinterMetrics();
    const TkdPrintOption &o = TkdPrintOption::Global();
    // The number shown is PageCount() less base. After 3 pages a restarted text has base 3, and
    // its first page, the 4th, shows 1. While the first page is pending base stays 0, since no
    // NewPage will raise the count and that page would otherwise show 0.
    const int base = ResetPageNumber && !GFirstPagePending ? doc.PageCount() : 0;
    const QFont font = KdOptionPrintFont(m, o);
    const int W = m.GetPrintableWidth(o.MMLeftMargin, o.MMRightMargin);
    // The title and page number bands stand between the text and the printable area's edges.
    const int H = m.GetPrintableHeight(o.MMTopMargin, o.MMBottomMargin, KdPrintBandHeight(font));
    doc.Canvas()->setFont(font);

    QStringList lines;
    // Entries with line breaks inside are split. The others are added as they are, because
    // KdSourceLines would return nothing for an empty entry and the blank line would be lost.
    for (const QString &s : Source) {
        if (s.contains(u'\r') || s.contains(u'\n'))
            lines << KdSourceLines(s);
        else
            lines << s;
    }
    // What the pages show, for the text layer of a PDF made from them.
    doc.NoteText(font, Title + lines.join(QString()) + QStringLiteral("0123456789"));
    // Each visual line is drawn from the layout that placed it; a page is opened, with its
    // title and number, when its first line arrives.
    int current = -1;
    // Kept between callbacks, as the lines of one page share a canvas; it is fetched again after
    // each page change.
    QPainter *c = nullptr;
    KdPaginate(lines, font, W, H, KdPrintTabSpaceCount(),
               [&](int APage, const QTextLine &ALine, double AY) {
                   // KdPaginate counts pages from 0 for each text, so starting at -1 makes the
                   // first line open a page.
                   if (APage != current) {
                       current = APage;
                       if (GFirstPagePending)
                           GFirstPagePending = false;
                       else
                           doc.NewPage();
                       c = doc.Canvas();
                       // Half the band height. The title fills the band of 2 * h just above the
                       // text's origin, and the page number the one that starts at H, just below
                       // the text area.
                       const int h = KdPrintBandHeight(font) / 2;
                       const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
                       c->drawText(QRect(0, -2 * h, W, 2 * h), flags, Title);
                       c->drawText(QRect(0, H, W, 2 * h), flags,
                                   QString::number(doc.PageCount() - base));
                   }
                   // The draw call adds the line's own position within its layout, so that is
                   // taken off first. A wrapped line at 40 in its layout that lands at the top of
                   // a new page, AY = 0, is drawn with offset -40.
                   ALine.draw(c, QPointF(0, AY - ALine.y()));
               });
}

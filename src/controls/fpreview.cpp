/*
 * Shows the print document's recorded pages one at a time in a modal window. Each navigation or
 * zoom action changes FPage or FRate and calls ShowPage, which updates the actions, has RenderPage
 * paint or fetch the sheet, and sizes the label to the image. Printing is left to the caller: the
 * print action merely accepts the dialog, and ShowWindow reports that as true. The pages must be
 * recorded before ShowWindow is called, since it renders page 1 before the dialog opens.
 */
#include "controls/fpreview.h"
#include "controls/kdhhelp.h"
#include "controls/kdprinter.h"
#include "core/kdforms.h"
#include "core/kdwindowplace.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Falls back to an empty icon when there is no main form, so the preview can be built without one.
QIcon MainImage(int AIndex)
{
    TkdMainForm *main = TkdMainForm::Instance();
    return main ? main->Image(AIndex) : QIcon();
}

// The zoom in quarter steps, exact: 0.5 .. 2.0 is 2 .. 8.
int ZoomSteps(double ARate)
{
    // Comparing whole steps avoids testing doubles for equality at the zoom limits: 1.25 gives 5,
    // and the limits 0.5 and 2.0 give 2 and 8.
    return int(std::lround(ARate * 4));
}

} // namespace

TfrmPreview::TfrmPreview(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint
                   | Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);
    setWindowIcon(MainImage(99));

    auto action = [this](const char *name, const QString &caption, int image,
                         const QString &hint) {
        auto *a = new QAction(MainImage(image), caption, this);
        a->setObjectName(QLatin1String(name));
        // The text before the bar becomes the tool tip and the text after it the status tip.
        // Without a bar indexOf gives -1, and both get the whole hint.
        const qsizetype bar = hint.indexOf(u'|');
        a->setToolTip(hint.left(bar));
        a->setStatusTip(hint.mid(bar + 1));
        return a;
    };
    actPrint = action("actPrint", QStringLiteral("印刷(&P)"), 98,
                      QStringLiteral("印刷|ダイアグラムを印刷します。"));
    actPrevPage = action("actPrevPage", QStringLiteral("前頁(&R)"), 32,
                         QStringLiteral("前頁|前のページを表示します。"));
    actNextPage = action("actNextPage", QStringLiteral("次頁(&N)"), 33,
                         QStringLiteral("次頁|次のページを表示します。"));
    actZoomUp = action("actZoomUp", QStringLiteral("拡大(&U)"), 100,
                       QStringLiteral("拡大|印刷イメージを拡大します。"));
    actZoomDown = action("actZoomDown", QStringLiteral("縮小(&D)"), 101,
                         QStringLiteral("縮小|印刷イメージを縮小します。"));
    actExit = action("actExit", QStringLiteral("終了(&X)"), 42,
                     QStringLiteral("終了|プレビュー画面を閉じます。"));

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->setMovable(false);
    tolCmd->setFloatable(false);
    for (QAction *a : {actPrint, actPrevPage, actNextPage})
        tolCmd->addAction(a);
    // Which page is shown, of how many.
    lblPage = new QLabel(tolCmd);
    lblPage->setObjectName(QStringLiteral("lblPage"));
    lblPage->setContentsMargins(8, 0, 8, 0);
    tolCmd->addWidget(lblPage);
    for (QAction *a : {actZoomUp, actZoomDown, actExit})
        tolCmd->addAction(a);

    scrPreview = new QScrollArea(this);
    scrPreview->setObjectName(QStringLiteral("scrPreview"));
    scrPreview->setBackgroundRole(QPalette::Dark);
    {
        QPalette p = scrPreview->palette();
        p.setColor(QPalette::Dark, QColor(0xC0, 0xC0, 0xC0));
        scrPreview->setPalette(p);
    }
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scrPreview->setWidget(imgPreview);
    // The label keeps the size ShowPage gives it, so a sheet larger than the view is scrolled
    // instead of being squeezed into it.
    scrPreview->setWidgetResizable(false);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(tolCmd);
    lay->addWidget(scrPreview, 1);

    connect(actPrint, &QAction::triggered, this, &QDialog::accept);
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    connect(actPrevPage, &QAction::triggered, this, [this] {
        if (FPage > 1) {
            --FPage;
            GuardedCall([this] { ShowPage(); });
        }
    });
    connect(actNextPage, &QAction::triggered, this, [this] {
        // FPage counts from 1, so the last page equals PageCount(). The test is repeated here
        // although UpdateActions also disables the action at that point.
        if (FPage < PrintDocument().PageCount()) {
            ++FPage;
            GuardedCall([this] { ShowPage(); });
        }
    });
    connect(actZoomUp, &QAction::triggered, this, [this] {
        if (ZoomSteps(FRate) < 8) {
            // Goes through the step number, so the rate stays an exact quarter: 1.0 is step 4 and
            // becomes 5 / 4.0 = 1.25.
            FRate = (ZoomSteps(FRate) + 1) / 4.0;
            GuardedCall([this] { ShowPage(); });
        }
    });
    connect(actZoomDown, &QAction::triggered, this, [this] {
        if (ZoomSteps(FRate) > 2) {
            FRate = (ZoomSteps(FRate) - 1) / 4.0;
            GuardedCall([this] { ShowPage(); });
        }
    });
    resize(900, 700);
}

void TfrmPreview::showEvent(QShowEvent *AEvent)
{
    if (!FShown) {
        FShown = true;
        for (QAction *a : tolCmd->actions())
            if (QWidget *w = tolCmd->widgetForAction(a))
                w->setMinimumWidth(78);
    }
    QDialog::showEvent(AEvent);
}

void TfrmPreview::UpdateActions()
{
    actPrevPage->setEnabled(FPage > 1);
    actNextPage->setEnabled(FPage < PrintDocument().PageCount());
    actZoomUp->setEnabled(ZoomSteps(FRate) < 8);
    actZoomDown->setEnabled(ZoomSteps(FRate) > 2);
    lblPage->setText(PageText(FPage, PrintDocument().PageCount()));
}

QString TfrmPreview::PageText(int APage, int ACount)
{
    return QStringLiteral("%1 / %2 ページ").arg(APage).arg(ACount);
}

QImage TfrmPreview::RenderPage(int AIndex, double ARate)
{
    // Steps run from 2 to 8 and stay below 16, so page and zoom cannot collide in one key: page
    // index 2 at 1.0 gives 2 * 16 + 4 = 36.
    const qint64 key = qint64(AIndex) * 16 + ZoomSteps(ARate);
    if (auto it = FCache.constFind(key); it != FCache.constEnd())
        return *it;

    TkdPrinter &m = PrinterMetrics();
    m.Refresh();
    const TkdPrintOption &o = TkdPrintOption::Global();
    // Text starts at the chosen margin, but not inside the strip the printer cannot reach.
    // SendToPrinter places the page by the same rule, so a change here must be made there too.
    const int x0 = std::max(m.LeftMargin(), m.MMToDPIX(o.MMLeftMargin));
    const int y0 = m.TextTop(o.MMTopMargin, KdPrintBandHeight(KdOptionPrintFont(m, o)));
    const TSizeI paper = m.PaperSize();
    const int dpi = m.DPI().height() > 0 ? m.DPI().height() : 600;
    // The sheet at its physical size on the screen, times the zoom.
    const double screenDpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // Converts printer dots to screen pixels. With a 96 dpi screen, a 600 dpi printer and zoom 1.0
    // the factor is 0.16, so 600 dots, one inch, become 96 pixels.
    const double scale = screenDpi / dpi * ARate;
    // The extra 150 dots hold the 50 before the sheet, the shadow's further shift of 50, and 50
    // after the shadow.
    const QSize size(KdRoundHalfEven((paper.Width + 150) * scale),
                     KdRoundHalfEven((paper.Height + 150) * scale));
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0xC0, 0xC0));
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                         | QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        p.fillRect(QRect(100, 100, paper.Width, paper.Height), QColor(0x80, 0x80, 0x80));
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(Qt::white);
        p.drawRect(QRect(50, 50, paper.Width, paper.Height));
        // The page origin moves by the same 50 dots as the white sheet; otherwise the text would
        // sit too near the sheet's edge.
        KdDrawPage(p, PrintDocument().Pages(AIndex), QPointF(x0 + 50, y0 + 50));
    }
    FCache.insert(key, image);
    return image;
}

void TfrmPreview::ShowPage()
{
    imgPreview->clear();
    // Runs before rendering, so the buttons and the page label already match FPage and FRate if
    // RenderPage throws.
    UpdateActions();
    const QImage image = RenderPage(FPage - 1, FRate);
    imgPreview->setPixmap(QPixmap::fromImage(image));
    imgPreview->resize(image.size());
}

bool TfrmPreview::ShowWindow()
{
    TkdMainForm *main = TkdMainForm::Instance();
    QWidget *mainWidget = main ? main->Widget() : nullptr;
    TfrmPreview preview(mainWidget);
    bool wasVisible = false;
    if (mainWidget) {
        wasVisible = mainWidget->isVisible();
        preview.setWindowState(mainWidget->windowState());
        preview.setGeometry(mainWidget->geometry());
        // The main window's place and size, inside the screen's work area.
        FitOnScreen(&preview);
        KeepOnScreen(&preview);
    }
    // Its destructor brings the main window back on a normal return and when ShowPage or exec
    // throws. A main window that was hidden beforehand stays hidden.
    struct ShowAgain {
        QWidget *w;
        bool visible;
        ~ShowAgain()
        {
            if (w && visible)
                w->show();
        }
    } showAgain{mainWidget, wasVisible};
    if (mainWidget)
        mainWidget->hide();
    preview.ShowPage();
    return preview.exec() == QDialog::Accepted;
}

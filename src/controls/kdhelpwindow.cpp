#include "controls/kdhelpwindow.h"

#include "controls/help_search.h"
#include "controls/kdhhelp.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdwindowplace.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextDocument>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QPointer<TfrmHelp> &HelpWindowRef()
{
    static QPointer<TfrmHelp> window;
    return window;
}

// The address of a search's page: the words after the scheme.
const QString kSearchScheme = QStringLiteral("vantor-help-search");

// The pages with their links and pictures, and the page of a search, made when it is shown
// (so that 戻る and 進む come back to it).
class THelpBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (name.scheme() == kSearchScheme) {
            const QString words = name.path();
            const QString folder = THTMLHelp::HelpFolder();
            return HelpSearchPage(folder, words, SearchHelpPages(folder, words));
        }
        return QTextBrowser::loadResource(type, name);
    }
};
} // namespace

TfrmHelp::TfrmHelp(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ヘルプ"));
    // Wide enough for the pictures of most windows at their size.
    resize(960, 680);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tlbHelp"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actBack = bar->addAction(QStringLiteral("戻る(&B)"));
    actBack->setObjectName(QStringLiteral("actBack"));
    actBack->setShortcut(QKeySequence::Back);
    actForward = bar->addAction(QStringLiteral("進む(&F)"));
    actForward->setObjectName(QStringLiteral("actForward"));
    actForward->setShortcut(QKeySequence::Forward);
    actContents = bar->addAction(QStringLiteral("目次(&C)"));
    actContents->setObjectName(QStringLiteral("actContents"));
    bar->addSeparator();
    actBrowser = bar->addAction(QStringLiteral("ブラウザで開く(&W)"));
    actBrowser->setObjectName(QStringLiteral("actBrowser"));
    // The search over every page, at the bar's right end: Enter lists the pages that hold each
    // word typed.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto *lblSearch = new QLabel(QStringLiteral(" 検索(&S) "), bar);
    lblSearch->setObjectName(QStringLiteral("lblSearch"));
    edtSearch = new QLineEdit(bar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("語を入力して Enter"));
    edtSearch->setToolTip(QStringLiteral("入力した語をすべて含むページを探します。"));
    edtSearch->setClearButtonEnabled(true);
    edtSearch->setFixedWidth(180);
    lblSearch->setBuddy(edtSearch);
    bar->addWidget(lblSearch);
    bar->addWidget(edtSearch);
    // Esc closes the window, as it closes a dialog.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    txtPage = new THelpBrowser(this);
    txtPage->setObjectName(QStringLiteral("txtPage"));
    // Links between help pages stay in the window; links elsewhere go to the desktop.
    txtPage->setOpenLinks(true);
    txtPage->setOpenExternalLinks(true);
    const QString folder = THTMLHelp::HelpFolder();
    if (!folder.isEmpty())
        txtPage->setSearchPaths({folder});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(txtPage, 1);

    actBack->setEnabled(false);
    actForward->setEnabled(false);
    connect(txtPage, &QTextBrowser::backwardAvailable, actBack, &QAction::setEnabled);
    connect(txtPage, &QTextBrowser::forwardAvailable, actForward, &QAction::setEnabled);
    connect(actBack, &QAction::triggered, txtPage, &QTextBrowser::backward);
    connect(actForward, &QAction::triggered, txtPage, &QTextBrowser::forward);
    connect(actContents, &QAction::triggered, this, [this] {
        const QString folder = THTMLHelp::HelpFolder();
        if (!folder.isEmpty())
            txtPage->setSource(QUrl::fromLocalFile(folder + QStringLiteral("/index.html")));
    });
    connect(txtPage, &QTextBrowser::sourceChanged, this, [this](const QUrl &ASource) {
        const QString title = txtPage->documentTitle();
        setWindowTitle(title.isEmpty() ? QStringLiteral("ヘルプ") : QStringLiteral("ヘルプ - ") + title);
        // A search's page lives in this window only.
        actBrowser->setEnabled(ASource.isLocalFile());
    });
    connect(edtSearch, &QLineEdit::returnPressed, this, [this] { Search(edtSearch->text()); });
    connect(actBrowser, &QAction::triggered, this, [this] {
        const QUrl page = txtPage->source();
        // The page stays shown here; what failed is the hand-over to the desktop, which finds
        // no program that opens a web page.
        if (!QDesktopServices::openUrl(page))
            ShowMessageBox(QStringLiteral("このページを開くブラウザが見つかりませんでした。\r\n")
                               + QDir::toNativeSeparators(page.toLocalFile()),
                           MB_ICONWARNING);
    });
}

void TfrmHelp::Search(const QString &AWords)
{
    if (HelpSearchWords(AWords).isEmpty())
        return;
    QUrl page;
    page.setScheme(kSearchScheme);
    page.setPath(AWords.simplified());
    txtPage->setSource(page, QTextDocument::HtmlResource);
}

TfrmHelp *TfrmHelp::Instance()
{
    return HelpWindowRef();
}

namespace {
QWidget *MainWindowWidget()
{
    TkdMainForm *host = TkdMainForm::Instance();
    return host ? host->Widget() : nullptr;
}

// The window the help window belongs to: the modal window in front while there is one (a
// window outside it would take no input, and the window manager would keep it below), else
// the main window.
QWidget *HelpOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal->window();
    return MainWindowWidget();
}
} // namespace

void TfrmHelp::SetOwner(QWidget *owner)
{
    // A window opened from the help window itself stays its child.
    if (owner == parentWidget() || (owner && isAncestorOf(owner)))
        return;
    if (QWidget *old = parentWidget())
        old->removeEventFilter(this);
    // A new parent hides the window: a shown window comes back where it was; one not shown
    // yet is placed by the window manager. It stays on top when its owner does (a dialog
    // that stays on top covers every window that does not, its own help too), as the boxes
    // of such a dialog do (DialogStaysOnTop).
    const bool shown = isVisible();
    const QRect place = geometry();
    // Hidden first, so that it does not count itself among the windows that stay on top.
    if (shown)
        hide();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, owner && DialogStaysOnTop(owner));
    setParent(owner, flags);
    if (owner && owner != MainWindowWidget())
        owner->installEventFilter(this);
    if (shown) {
        setGeometry(place);
        show();
    }
}

bool TfrmHelp::eventFilter(QObject *watched, QEvent *e)
{
    // The modal window the help belongs to closes: the help stays open, as a window of the
    // main window (as a child of the closing window it would go with it).
    if (watched == parentWidget() && e->type() == QEvent::Hide)
        SetOwner(MainWindowWidget());
    return QWidget::eventFilter(watched, e);
}

TfrmHelp *TfrmHelp::ShowPage(const QUrl &page)
{
    QWidget *owner = HelpOwner();
    if (!HelpWindowRef())
        HelpWindowRef() = new TfrmHelp(nullptr);
    TfrmHelp *w = HelpWindowRef();
    w->SetOwner(owner);
    w->txtPage->setSource(page);
    w->show();
    // On the screen, whatever place it had under another owner or the window manager chose.
    KeepOnScreen(w);
    w->raise();
    w->activateWindow();
    return w;
}

#include "app/fmain.h"
#include "core/kdcallwait.h"
#include "app/strip_paint.h"
#include "core/kdhistoryindex.h"
#include "core/kdsqlhistory.h"

#include "controls/button_keys.h"
#include "controls/kdcodeassist.h"
#include "controls/kdhhelp.h"
#include "controls/kdsharedsettings.h"
#include "controls/kdstdctl.h"
#include "controls/kdstsbar.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_start.h"
#include "core/kdwindowplace.h"
#include "platform/db/dbconnection.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPolygonF>
#include <QProxyStyle>
#include <QStyleOption>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Kelvane for Symfoware");
// The task bar's strip: the buttons (24 pixels) and their margins.
constexpr int kTaskBarHeight = 28;
} // namespace

void InitializeApplicationTitle()
{
    QApplication::setApplicationName(kTitle);
    // The desktop entry the windows belong to (vantor.desktop): a Wayland desktop shows them
    // under its name and icon, as an X11 one does by the windows' class "vantor".
    QGuiApplication::setDesktopFileName(QStringLiteral("vantor"));
}

TLogonValues ParseLogonSwitches(const QStringList &args)
{
    TLogonValues v;
    for (const QString &arg : args) {
        // The switches are ASCII: Unicode's own case mapping (no locale, so no ICU loaded at
        // start-up) compares them exactly as the locale's would.
        const QString upper = arg.toUpper();
        if (upper.startsWith(QLatin1String("/PS=")))
            v.Password = arg.mid(4);
        else if (upper.startsWith(QLatin1String("/U=")))
            v.UserID = arg.mid(3);
        else if (upper.startsWith(QLatin1String("/D=")))
            v.Database = arg.mid(3);
        else if (upper.startsWith(QLatin1String("/H=")))
            v.Host = arg.mid(3);
        else if (upper.startsWith(QLatin1String("/P=")))
            v.Port = arg.mid(3);
        else if (upper.startsWith(QLatin1String("/S=")))
            v.Schema = arg.mid(3);
    }
    return v;
}

QString WorkbookExtension(const QString &storedExt)
{
    const QString ext = storedExt.trimmed();
    if (ext.isEmpty() || ext.compare(QLatin1String(".XLS"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String(".XLSX"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(".XLSX");
    return ext;
}

QStringList RunCloseSteps(const QList<TCloseStep> &steps)
{
    QStringList failures;
    for (const TCloseStep &step : steps) {
        try {
            step.second();
        } catch (const std::exception &e) {
            failures << step.first + QStringLiteral(": ") + QString::fromUtf8(e.what());
        } catch (...) {
            failures << step.first;
        }
    }
    return failures;
}

// ---------------------------------------------------------------------------------------------
// Bar colours: the menu bar, every tool bar of the main window and of the windows inside it,
// and the task bar are drawn in the bar colour; the menu bar's item under the mouse or open
// in the selection colour, as a flat rectangle. A style sheet on the main window did this
// before, but a style sheet puts the style-sheet engine (a rule match per widget, per polish
// and per paint) under every widget of every window for the sake of three rules; the style
// draws the same rectangles and leaves every other widget to the base style.

namespace {

const QColor kBarColor(0xC6, 0xDB, 0xFD);
const QColor kBarSelectedColor(0x99, 0xB4, 0xD1);

bool InsideMainWindow(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (qobject_cast<const TfrmMain *>(w))
            return true;
    return false;
}

// Plain widgets of the main window whose background is the bar colour.
constexpr char kBarProperty[] = "vantorBar";

// A tool bar of the main window or of a window inside it.
bool IsBar(const QWidget *w)
{
    return qobject_cast<const QToolBar *>(w) && InsideMainWindow(w);
}

// A tool bar's option with the bar colour as its window colour.
QStyleOptionToolBar InBarColor(QStyleOptionToolBar option)
{
    option.palette.setColor(QPalette::Window, kBarColor);
    return option;
}

bool IsMainMenuBar(const QWidget *w)
{
    return qobject_cast<const QMenuBar *>(w) && w->objectName() == QLatin1String("mnuMain") && InsideMainWindow(w);
}

class TBarStyle : public QProxyStyle {
    // A tool bar's shading in strips along the bar (strip_paint.h), as the base style draws it:
    // for the base style the pictures were compared with (the fusion style, the program's
    // own); another style is left to draw at once.
    void InStrips(const QStyleOption *option, QPainter *painter, const std::function<void()> &draw) const
    {
        if (baseStyle()->name() != QLatin1String("fusion")) {
            draw();
            return;
        }
        PaintInStrips(painter, option->rect, (option->state & State_Horizontal) ? Qt::Horizontal : Qt::Vertical,
                      kLineStrip, draw);
    }

public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_Widget && widget && widget->property(kBarProperty).toBool()) {
            painter->fillRect(option->rect, kBarColor);
            return;
        }
        if (element == PE_IndicatorToolBarHandle && IsBar(widget)) {
            if (const auto *bar = qstyleoption_cast<const QStyleOptionToolBar *>(option)) {
                const QStyleOptionToolBar inBar = InBarColor(*bar);
                QProxyStyle::drawPrimitive(element, &inBar, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        switch (element) {
        case CE_ToolBar:
            // The bar colour under what the base style draws of a tool bar (a main window's bars
            // get its shading), which draws in the bar colour too. The bar's own widgets keep
            // the program's colours. The shading's lines span the bar: drawn in strips
            // (strip_paint.h).
            if (IsBar(widget)) {
                painter->fillRect(option->rect, kBarColor);
                if (const auto *bar = qstyleoption_cast<const QStyleOptionToolBar *>(option)) {
                    const QStyleOptionToolBar inBar = InBarColor(*bar);
                    InStrips(option, painter, [&] { QProxyStyle::drawControl(element, &inBar, painter, widget); });
                    return;
                }
            }
            InStrips(option, painter, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
            return;
        case CE_MenuBarEmptyArea:
            if (IsMainMenuBar(widget)) {
                painter->fillRect(option->rect, kBarColor);
                return;
            }
            break;
        case CE_MenuBarItem:
            if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option); item && IsMainMenuBar(widget)) {
                painter->fillRect(option->rect, (option->state & State_Selected) ? kBarSelectedColor : kBarColor);
                // The caption as the common style draws it: centred in the item, in the
                // button text colour.
                int alignment = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
                if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget))
                    alignment |= Qt::TextHideMnemonic;
                const int extent = proxy()->pixelMetric(PM_SmallIconSize, nullptr, widget);
                const QPixmap pix = item->icon.pixmap(QSize(extent, extent), painter->device()->devicePixelRatio(),
                                                      (item->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled);
                if (!pix.isNull())
                    proxy()->drawItemPixmap(painter, item->rect, alignment, pix);
                else
                    proxy()->drawItemText(painter, item->rect, alignment, item->palette, item->state & State_Enabled,
                                          item->text, QPalette::ButtonText);
                return;
            }
            break;
        default:
            break;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Installed once for the run, before the main window builds its widgets (a later change of
// the application's style polishes every existing widget again).
void InstallBarStyle()
{
    if (!dynamic_cast<TBarStyle *>(QApplication::style()))
        QApplication::setStyle(new TBarStyle);
}

// The icon theme of the commands, once for the run: breeze from the system's icon folders,
// unless a desktop has chosen a theme (the offscreen and plain X platforms set none).
void InstallCommandIconTheme()
{
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
}

// The task bar's strip (a plain widget in a scroll area) and the scroll area's viewport: their
// background is drawn by the style, in the bar colour.
void DrawnAsBar(QWidget *w)
{
    w->setProperty(kBarProperty, true);
    w->setAttribute(Qt::WA_StyledBackground, true);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TfrmMain::TfrmMain(const QStringList &args, QWidget *parent) : QMainWindow(parent), FArgs(args)
{
    setObjectName(QStringLiteral("frmMain"));
    TkdMainForm::SetInstance(this);
    SetMainServices(this);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FHandlers.reset();
    TkdCodeAssist::SetImageProvider({});
    disconnect(mdiMain, nullptr, this, nullptr);
    // Child windows go first, while the bars that hold their task buttons still stand: left
    // to the base destructor, a bar could go before a window that still removes its button.
    for (QMdiSubWindow *sub : mdiMain->subWindowList())
        delete sub;
    // A connection begun for a logon that never ran.
    db::Connection::dropConnectAhead();
    if (TkdMainForm::Instance() == this)
        TkdMainForm::SetInstance(nullptr);
    if (MainServices() == this)
        SetMainServices(nullptr);
}

void TfrmMain::FormCreate()
{
    // A logon given on the command line begins connecting now, on a thread of its own, with
    // the options it needs read ahead of the rest: the server's work on the new session
    // overlaps the building and the first paint of the window. The logon after the first
    // paint takes the connection over (an attempt whose values differ is dropped).
    FSwitches = ParseLogonSwitches(FArgs);
    if (!FSwitches.UserID.isEmpty()) {
        try {
            LoadMainOptions();
        } catch (...) {
            // The settings are read again below, where a fault is reported.
        }
        StartLogonAhead(FSwitches);
    }
    InstallBarStyle();
    InstallCommandIconTheme();
    setWindowTitle(kTitle);
    setWindowIcon(Image(0));
    setDockOptions(QMainWindow::AnimatedDocks);

    mdiMain = new QMdiArea;
    mdiMain->setObjectName(QStringLiteral("mdiMain"));
    mdiMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiMain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The maximised state is kept by the windows themselves (SubWindowActivated): one window
    // brought to the front leaves the maximised windows behind it maximised.
    mdiMain->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    // A window that closes gives the front to the window that was in front before it.
    mdiMain->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    connect(mdiMain, &QMdiArea::subWindowActivated, this, &TfrmMain::SubWindowActivated);
    setCentralWidget(mdiMain);

    BuildActions();
    BuildBars();

    // Task bar: one button per child window, in a horizontally scrolling strip in the bottom
    // tool-bar area, so that from the bottom edge come the status bar, the task bar and then
    // a work space docked at the bottom.
    scrTask = new QScrollArea;
    scrTask->setObjectName(QStringLiteral("scrTask"));
    scrTask->setWidgetResizable(true);
    scrTask->setFrameShape(QFrame::NoFrame);
    scrTask->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrTask->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrTask->setFixedHeight(kTaskBarHeight);
    // More buttons than the bar is wide: the scroll bar comes below the buttons, in a strip
    // of its own, instead of over their lower half (where a click reached the scroll bar,
    // which moved another window's button under the pointer).
    connect(scrTask->horizontalScrollBar(), &QScrollBar::rangeChanged, FHandlers.get(), [this](int, int max) {
        scrTask->setFixedHeight(kTaskBarHeight + (max > 0 ? scrTask->horizontalScrollBar()->sizeHint().height() : 0));
    });
    tolTask = new QWidget;
    tolTask->setObjectName(QStringLiteral("tolTask"));
    FTaskLayout = new QHBoxLayout(tolTask);
    FTaskLayout->setContentsMargins(1, 1, 1, 1);
    FTaskLayout->setSpacing(1);
    FTaskLayout->addStretch(1);
    scrTask->setWidget(tolTask);
    ctlTask = new QToolBar(QStringLiteral("タスクバー"), this);
    ctlTask->setObjectName(QStringLiteral("ctlTask"));
    ctlTask->setMovable(false);
    ctlTask->setFloatable(false);
    ctlTask->toggleViewAction()->setVisible(false);
    ctlTask->setContextMenuPolicy(Qt::PreventContextMenu);
    ctlTask->addWidget(scrTask);
    addToolBar(Qt::BottomToolBarArea, ctlTask);
    connect(mnuTaskBar, &QAction::toggled, ctlTask, &QWidget::setVisible);
    FTaskGroup = new QButtonGroup(this);
    FTaskGroup->setExclusive(true);
    popTask = new QMenu(this);
    popTask->addAction(mnuCloseWindow);

    BuildWorkSpace();
    BuildMenus();

    // Status bar: panel 0 (100, right), panel 1 (20, centred), panel 2 messages. Hints of
    // actions never reach it.
    stsMain = new TkdStatusBar;
    stsMain->setObjectName(QStringLiteral("stsMain"));
    stsMain->AddPanel(100, Qt::AlignRight | Qt::AlignVCenter);
    stsMain->AddPanel(20, Qt::AlignCenter);
    stsMain->AddPanel(0);
    setStatusBar(stsMain);
    connect(mnuStsbar, &QAction::toggled, stsMain, &QWidget::setVisible);

    // Bar colour of the task bar, to the right edge (the menu bar and the tool bars: the style).
    DrawnAsBar(scrTask->viewport());
    DrawnAsBar(tolTask);
    FDefaultBarState = saveState(1);

    FHelp = new THTMLHelp(this);
    // Code-assist candidates show the images of the main image list.
    TkdCodeAssist::SetImageProvider([this](int index) { return Image(index); });
    ConnectUpdates();
    qApp->installEventFilter(this);
    // Alt and the letter a button of the window in front shows press that button.
    InstallButtonKeys();

    // The first size is 1024×720 where the screen's work area holds it with the window
    // manager's frame; on a smaller work area (a small screen, a large scale factor) the
    // window takes what there is, so that its bottom and the status bar stay on the screen.
    resize(1024, 720);
    FitOnScreen(this);

    // Settings: the client folder first (a default of the trace settings), then every group.
    try {
        ReadClientHomeFolder();
    } catch (...) {
        // A machine key that cannot be read leaves the default empty.
    }
    for (const QString &warning : LoadSettings())
        ShowMessageBox(warning, MB_OK | MB_ICONWARNING);
    // The program's date and time display formats follow the options.
    ApplyDateTimeFormats(TkdOption::Global().DateFormat, TkdOption::Global().TimeDelphi);
    // The SQL history index; a missing or unreadable file leaves the list empty.
    // Its encoding comes from a byte-order mark and is kept for writing it back at exit. An
    // index refused (not the user's own) or damaged is said here, once.
    const QString historyNote = TSQLHistory::ReadGlobal();
    if (!historyNote.isEmpty())
        ShowMessageBox(historyNote, MB_OK | MB_ICONWARNING);
    LoadWindowLayout();
    SetCommandList();
    SetReportList();
    SetHomePage();
    // Workbooks are written as .xlsx files only: a stored ".XLS" (from an installation that
    // wrote the old format) would offer a file type that is never written.
    TkdOption::Global().ExcelExt = WorkbookExtension(TkdOption::Global().ExcelExt);
    ExcelFileFilter() = ExcelFileFilterFor(TkdOption::Global().ExcelExt);
    FCloseSteps = DefaultCloseSteps();
    // With no connection open every command that needs one starts disabled.
    cmbDBNameChange();
}

QString TfrmMain::HistoryIndexFile()
{
    return TempFolder() + QStringLiteral("SQLLOG.IDX");
}

QList<TCloseStep> TfrmMain::DefaultCloseSteps()
{
    return {
        {QStringLiteral("ウィンドウの配置"), [this] { SaveWindowLayout(); }},
        {QStringLiteral("オプション"),
         [] {
             const QStringList warnings = SaveSettings();
             if (!warnings.isEmpty())
                 throw std::runtime_error(warnings.join(QLatin1Char('\n')).toStdString());
         }},
        {QStringLiteral("SQL履歴"),
         [] {
             // Written back in the encoding it was read in, as it stands on disk: every change
             // was written at once, and another copy of the program on this folder may have
             // recorded since. After a change of the work folder it is the new folder's
             // index (Global() reads it), never the old folder's list.
             TSQLHistory history = TSQLHistory::Global();
             if (!history.Flush(SQLHistoryIndexEncoding()))
                 throw std::runtime_error(QStringLiteral("%1 に書き込めません。%2")
                                              .arg(HistoryIndexFile(), history.FailureReason())
                                              .toStdString());
         }},
    };
}

QAction *TfrmMain::FindAction(const QString &actionName) const
{
    return findChild<QAction *>(actionName, Qt::FindDirectChildrenOnly);
}

void TfrmMain::EditorSettingsLoaded(const TkdEditorSettings &settings)
{
    LoadSharedEditorProp(settings);
}

void TfrmMain::CollectEditorSettings(TkdEditorSettings &settings)
{
    SaveSharedEditorProp(settings);
}

// ---------------------------------------------------------------------------------------------
// Images: the main image list, indexed by object-type code for object kinds.

QIcon TfrmMain::Image(int index) const
{
    auto it = FImages.constFind(index);
    if (it != FImages.constEnd())
        return *it;
    // Commands: icons of the desktop theme, when it has them; object kinds and anything the
    // theme lacks: drawn glyphs.
    struct ThemeIcon { int code; const char *name; };
    static const ThemeIcon themeIcons[] = {
        {1, "server-database"},       {3, "user-identity"},        {5, "view-process-users"},
        {6, "object-locked"},         {7, "document-export"},      {8, "document-import"},
        {9, "document-open-data"},    {10, "document-edit"},       {11, "system-run"},
        {12, "view-list-details"},    {13, "network-connect"},     {14, "network-disconnect"},
        {15, "dialog-ok-apply"},      {16, "dialog-cancel"},       {17, "document-open"},
        {18, "document-save-as"},     {19, "edit-undo"},           {20, "edit-cut"},
        {21, "edit-copy"},            {22, "edit-paste"},          {23, "edit-find"},
        {24, "search"},               {25, "window-duplicate"},    {26, "view-split-top-bottom"},
        {27, "view-split-left-right"}, {28, "media-playback-start"}, {41, "edit-delete"},
        // Moving items between two lists, adding and removing grid rows, closing a window,
        // workbook output.
        {31, "go-first"},             {32, "go-previous"},         {33, "go-next"},
        {34, "go-last"},              {39, "list-add"},            {40, "list-remove"},
        {42, "application-exit"},     {44, "x-office-spreadsheet"},
        {72, "folder"},               {91, "security-high"},       {92, "link"},
        {98, "document-print"},
        // Generating rows of test data for a table.
        {103, "edit-table-insert-row-below"},
        // Window and frame buttons: SQL history steps, first/previous/next/last record, the
        // history list, grid direction, edit mode, plans, memo, filter and its clearing,
        // previews and sample code, the builder panel.
        {29, "go-previous"},          {30, "go-next"},             {35, "go-up"},
        {36, "go-down"},              {37, "go-top"},              {38, "go-bottom"},
        {86, "view-history"},         {87, "object-rotate-right"}, {88, "edit-entry"},
        {89, "view-list-tree"},       {93, "text-x-generic"},      {96, "view-filter"},
        {99, "document-preview"},     {110, "view-form"},          {112, "view-list-tree"},
        {117, "edit-clear-all"},       {118, "dialog-information"},
        {105, "view-process-system"}, {106, "view-table-of-contents-ltr"}, {107, "view-statistics"},
        {119, "vcs-diff"},    {120, "tools-wizard"},
        // Trying an index or a generation out (テスト), the preview's zoom, an OK button.
        {43, "debug-run"},    {100, "zoom-in"},    {101, "zoom-out"},   {109, "dialog-ok"},
    };
    for (const ThemeIcon &t : themeIcons)
        if (t.code == index && QIcon::hasThemeIcon(QLatin1String(t.name))) {
            const QIcon icon = QIcon::fromTheme(QLatin1String(t.name));
            FImages.insert(index, icon);
            return icon;
        }
    struct Glyph { int code; const char *text; QRgb colour; };
    static const Glyph glyphs[] = {
        // The database root of the tree; the login schema (126) in its own colour and with a
        // mark, so it stands out among the other schemas (4).
        {1, "DB", 0x3b4f7a},
        {0, "K", 0x1f5fa8},  {2, "U", 0x7a4fa0},  {3, "U", 0x7a4fa0},  {4, "S", 0x2f8f5b},
        {13, "+", 0x2f7fbf}, {14, "-", 0xa0522d}, {15, "C", 0x2f8f2f}, {16, "R", 0xb03030},
        {45, "T", 0x2066b0}, {46, "I", 0x8a6d1c}, {47, "V", 0x2f8f8f}, {51, "P", 0x8f2f6f},
        {52, "F", 0x8f2f6f}, {55, "Y", 0x5f5f9f}, {57, "G", 0xbf6f1f}, {58, "Q", 0x4f7f2f},
        {66, "K", 0x9f3f3f}, {68, "R", 0x6f4f9f}, {69, "D", 0x6f6f6f}, {94, "DB", 0x1f5fa8},
        {126, "S", 0xc06a00}, {127, "R", 0x7f5f2f}, {35, "\u2191", 0x4f6f8f}, {36, "\u2193", 0x4f6f8f},
        {41, "\u00d7", 0xb03030},
        // Tool buttons of the connection window: tree order, tree levels, WHERE and full-text search.
        {75, "SO", 0x4f6f8f}, {76, "OS", 0x4f6f8f}, {95, "S+", 0x2f8f5b},
        {23, "W", 0x6f5f2f},  {24, "G", 0x6f5f2f},
        // Code-assist candidates: keywords and the IN, OUT and INOUT arguments of a routine.
        {10, "#", 0x4f4f4f}, {80, "in", 0x2f7f7f}, {81, "out", 0x7f2f5f}, {82, "io", 0x5f5f2f},
        // The return value of a routine (the function runner's RESULT row).
        {79, "ret", 0x2f5f9f},
        // Trying out and zoom, where the theme lacks them.
        {43, "\u25b6", 0x2f8f2f}, {100, "+", 0x4f6f8f}, {101, "-", 0x4f6f8f}, {109, "OK", 0x2f8f2f},
        // A category (folder) of the SQL reference, where the theme has no folder.
        {72, "\u2261", 0x8a6d1c},
    };
    QString text = QString::number(index);
    QColor colour = QColor::fromHsv((index * 47) % 360, 120, 170);
    bool drawn = false;
    for (const Glyph &g : glyphs)
        if (g.code == index) {
            text = QString::fromUtf8(g.text);
            colour = QColor(g.colour);
            drawn = true;
        }
    // An index with no picture of its own shows its number: a fault of the table, kept so that
    // tests find it (ImagesWithoutPicture).
    if (!drawn && !FImagesWithoutPicture.contains(index))
        FImagesWithoutPicture.append(index);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(130));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(text.size() > 2 ? 6 : text.size() > 1 ? 8 : 11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, text);
    if (index == ObjectTypeCode::OtherSchema) {
        // The login schema's mark: a yellow corner.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xffd84a));
        p.drawPolygon(QPolygonF({QPointF(9, 0.5), QPointF(15.5, 0.5), QPointF(15.5, 7)}));
    }
    p.end();
    QIcon icon(pm);
    FImages.insert(index, icon);
    return icon;
}

// ---------------------------------------------------------------------------------------------
// Child windows and the task bar

QMdiSubWindow *TfrmMain::SubWindowOf(QWidget *window) const
{
    if (!window)
        return nullptr;
    for (QMdiSubWindow *sub : mdiMain->subWindowList())
        if (sub->widget() == window)
            return sub;
    return nullptr;
}

void TfrmMain::AddChildWindow(QWidget *window)
{
    const bool sized = window->testAttribute(Qt::WA_Resized);
    const QSize size = window->size();
    // A window opened while the one in front is maximised is maximised too, filling the work
    // area at once.
    QMdiSubWindow *front = mdiMain->activeSubWindow();
    const bool maximised = front && front->isVisible() && front->isMaximized();
    QMdiSubWindow *sub = mdiMain->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The frame takes the window's own size in the normal state before it is shown (and
    // maximised), so that this is the size it returns to when the user restores it. The area
    // hands a new frame over maximised while the window in front is; a frame resized in that
    // state kept the size and its maximised flag, and filled only part of the area.
    if (sub->isMaximized())
        sub->setWindowState(sub->windowState() & ~Qt::WindowMaximized);
    if (sized)
        sub->resize(sub->sizeHint().expandedTo(size + (sub->sizeHint() - window->sizeHint()).expandedTo(QSize(0, 0))));
    sub->setWindowIcon(window->windowIcon());
    // The title and the menu bar's window buttons follow the window in front as it is
    // maximised, restored, renamed or closed.
    // On the handlers' object, which goes first when the main window is destroyed: frames
    // destroyed with it must not call into a main window that is already gone.
    const auto follow = [this] { FollowFrontWindowLater(); };
    connect(sub, &QMdiSubWindow::windowStateChanged, FHandlers.get(), follow);
    // A window restored from maximised or minimised comes back where it stood, which may now
    // reach past a work area that shrank meanwhile (the task bar took a second row): once the
    // frame has its normal place again, it is kept inside.
    connect(sub, &QMdiSubWindow::windowStateChanged, FHandlers.get(),
            [this, sub](Qt::WindowStates before, Qt::WindowStates now) {
                if ((before & (Qt::WindowMaximized | Qt::WindowMinimized))
                    && !(now & (Qt::WindowMaximized | Qt::WindowMinimized)))
                    QTimer::singleShot(0, sub, [this, sub] {
                        if (sub->isVisible())
                            FitIntoWorkArea(sub);
                    });
            });
    connect(sub, &QWidget::windowTitleChanged, FHandlers.get(), follow);
    connect(sub, &QObject::destroyed, FHandlers.get(), follow);
    connect(sub, &QObject::destroyed, FHandlers.get(), [this, sub] { FChildFocus.remove(sub); });
    // A window that closes or is deleted in code takes its frame with it.
    connect(window, &QObject::destroyed, sub, [sub] {
        sub->hide();
        sub->deleteLater();
    });
    if (maximised) {
        sub->showMaximized();
    } else {
        sub->show();
        FitIntoWorkArea(sub);
        // The frame takes its final size only once the layouts shown with it have settled
        // (its borders, a tool bar wider than the stored size): kept inside with that size too.
        QTimer::singleShot(0, sub, [this, sub] {
            if (sub->isVisible())
                FitIntoWorkArea(sub);
        });
    }
    mdiMain->setActiveSubWindow(sub);
    // The window opens with the focus on one of its controls, so that its keys (the buttons'
    // Alt+letters, Tab) work at once; again once the window is laid out and shown, for a
    // window whose chosen control appears only then.
    KdFocusIntoWindow(window);
    QTimer::singleShot(0, window, [window, sub] {
        if (sub->isVisible() && sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub)
            KdFocusIntoWindow(window);
    });
}

QRect TfrmMain::WorkArea() const
{
    // The area without the scroll bars a window reaching past an edge brings up.
    return QRect(QPoint(0, 0), mdiMain->maximumViewportSize());
}

void TfrmMain::FitIntoWorkArea(QMdiSubWindow *sub) const
{
    // A window larger than the work area, or placed where it reaches past an edge (a stored
    // size, the cascade of the windows before it, a work area that shrank), is moved and
    // shrunk to lie inside it: its title bar and its lower right corner stay reachable.
    const QRect area = WorkArea();
    if (area.isEmpty() || sub->isMaximized() || sub->isMinimized())
        return;
    QRect g = sub->geometry();
    // Never below the size the window's layout needs (a smaller frame would grow back past
    // the edge); such a window keeps its top left corner inside.
    g.setSize(g.size().boundedTo(area.size()).expandedTo(sub->minimumSizeHint()).expandedTo(sub->minimumSize()));
    g = KeptInside(g, area);
    if (g == sub->geometry())
        return;
    // The shrunk size is not the user's: the window stores the size it had.
    const QSize user = UserSize(sub);
    sub->setGeometry(g);
    NoteForcedFrameSize(sub, user);
}

void TfrmMain::WorkAreaResized(const QSize &before, const QSize &now)
{
    if (now.width() >= before.width() && now.height() >= before.height())
        return;
    // The task bar took a second row, the work space or the main window grew smaller: the
    // windows that lay inside the work area stay inside it as it is now (a window the user
    // let reach past an edge is left as it is).
    const QSize frame = mdiMain->size() - mdiMain->maximumViewportSize();
    const QRect was(QPoint(0, 0), before - frame);
    const QRect area = WorkArea();
    for (QMdiSubWindow *sub : mdiMain->subWindowList())
        if (sub->isVisible() && was.contains(sub->geometry()) && !area.contains(sub->geometry()))
            FitIntoWorkArea(sub);
}

QList<QWidget *> TfrmMain::ChildWindows() const
{
    QList<QWidget *> list;
    for (QMdiSubWindow *sub : mdiMain->subWindowList(QMdiArea::CreationOrder))
        if (sub->widget())
            list << sub->widget();
    return list;
}

void TfrmMain::ShowChild(QWidget *window)
{
    QMdiSubWindow *sub = SubWindowOf(window);
    if (!sub)
        return;
    const bool wasMinimized = sub->isMinimized();
    if (wasMinimized)
        sub->showNormal();
    sub->show();
    mdiMain->setActiveSubWindow(sub);
    sub->raise();
    // A window restored from its icon (全てを最小化) comes back where it stood, which may
    // now reach past the work area.
    if (wasMinimized)
        FitIntoWorkArea(sub);
}

void TfrmMain::ArrangeChildren(const std::function<void()> &arrange, bool fit)
{
    QMdiSubWindow *front = mdiMain->currentSubWindow();
    // The sizes the user gave the windows: the arrangement's sizes are not stored as theirs.
    QHash<QMdiSubWindow *, QSize> user;
    for (QMdiSubWindow *sub : mdiMain->subWindowList())
        user.insert(sub, UserSize(sub));
    {
        // While the windows are arranged, none is maximised again for following a maximised
        // one (SubWindowActivated).
        struct Arranging {
            bool &flag;
            ~Arranging() { flag = false; }
        } arranging{FArranging = true};
        // The maximised windows are restored first, as the window system does before it
        // arranges them: each keeps its frame and title bar and its content fills it. They
        // are restored in the order they were in front, so the one in front stays there.
        for (QMdiSubWindow *sub : mdiMain->subWindowList(QMdiArea::ActivationHistoryOrder))
            if (sub->isMaximized())
                sub->showNormal();
        if (front && front->isVisible())
            mdiMain->setActiveSubWindow(front);
        arrange();
    }
    // Every arranged window with its title bar and lower right corner inside the work area
    // (tiling places them so itself).
    for (QMdiSubWindow *sub : mdiMain->subWindowList()) {
        if (!sub->isVisible())
            continue;
        if (fit)
            FitIntoWorkArea(sub);
        if (!sub->isMaximized() && !sub->isMinimized())
            NoteForcedFrameSize(sub, user.value(sub, sub->size()));
    }
    FollowFrontWindowLater();
}

void TfrmMain::FollowFrontWindowLater()
{
    if (FFollowPending)
        return;
    FFollowPending = true;
    // After the work area and the frames have finished their own handling of the change
    // (they hand the menu bar's buttons and the title around among themselves).
    QTimer::singleShot(0, this, [this] { FollowFrontWindow(); });
}

void TfrmMain::FollowFrontWindow()
{
    FFollowPending = false;
    // The window in front, also while another program is active.
    QMdiSubWindow *front = mdiMain->currentSubWindow();
    const bool maximised = front && front->isVisible() && front->isMaximized();
    QWidget *buttons = maximised ? front->maximizedButtonsWidget() : nullptr;
    QWidget *icon = maximised ? front->maximizedSystemMenuIconWidget() : nullptr;
    // The buttons of the maximised windows behind it stay hidden: the menu bar's minimise,
    // restore and close act on the window in front only.
    for (QMdiSubWindow *sub : mdiMain->subWindowList()) {
        if (sub == front)
            continue;
        for (QWidget *w : {sub->maximizedButtonsWidget(), sub->maximizedSystemMenuIconWidget()})
            if (w)
                w->hide();
    }
    QMenuBar *bar = menuBar();
    for (const auto &[corner, widget] : {std::pair{Qt::TopRightCorner, buttons}, std::pair{Qt::TopLeftCorner, icon}}) {
        QWidget *old = bar->cornerWidget(corner);
        if (old != widget) {
            if (old)
                old->hide();
            bar->setCornerWidget(widget, corner);
        }
        if (widget)
            widget->show();
    }
    // The title names the maximised window in front, and only it.
    const QString title = maximised && !front->windowTitle().isEmpty()
                              ? kTitle + QStringLiteral(" - [") + front->windowTitle() + QLatin1Char(']')
                              : kTitle;
    if (windowTitle() != title)
        setWindowTitle(title);
}

QToolButton *TfrmMain::CreateTaskButton(QWidget *window)
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("taskButton"));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(104, 24);
    button->setAutoRaise(true);
    button->setToolTip(window->windowTitle());
    button->setProperty("window", QVariant::fromValue<QObject *>(window));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    FTaskGroup->addButton(button);
    FTaskLayout->insertWidget(FTaskLayout->count() - 1, button);
    button->setChecked(true);
    QPointer<QWidget> target(window);
    connect(button, &QToolButton::clicked, this, [this, target] {
        if (target)
            ShowChild(target);
    });
    connect(button, &QWidget::customContextMenuRequested, this,
            [this, button](const QPoint &pos) { TaskBarMenu(button, pos); });
    QTimer::singleShot(0, scrTask, [this] {
        scrTask->ensureVisible(tolTask->width(), 0);
    });
    return button;
}

void TfrmMain::TaskBarMenu(QToolButton *button, const QPoint &pos)
{
    button->click();
    popTask->popup(button->mapToGlobal(pos));
}

void TfrmMain::SubWindowActivated(QMdiSubWindow *sub)
{
    // A window brought to the front while the one before it was maximised (or closed while
    // maximised) is maximised the same way; the windows behind keep their state.
    QMdiSubWindow *previous = FActiveSub;
    if (sub)
        FActiveSub = sub;
    if (sub && previous && previous != sub && previous->isMaximized() && !FArranging
        && !sub->isMaximized() && !sub->isMinimized())
        sub->showMaximized();
    FollowFrontWindowLater();
    if (!sub || !sub->widget()) {
        // No window in front (the last one closed or every one minimised): no window's menu.
        if (!mdiMain->activeSubWindow())
            MergeMenu(nullptr);
        return;
    }
    RestoreChildFocus(sub);
    QWidget *w = sub->widget();
    GuardedCall([this, w] {
        if (auto *form = qobject_cast<TkdForm *>(w))
            form->Activate();
        else if (auto *conn = dynamic_cast<TkdConnForm *>(w))
            conn->FormActivate();
        else
            MergeMenu(nullptr);
    });
}

void TfrmMain::NoteChildFocus(QWidget *now)
{
    if (!now || !mdiMain->isAncestorOf(now))
        return;
    for (QWidget *w = now->parentWidget(); w && w != mdiMain; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            FChildFocus.insert(sub, now);
            return;
        }
}

void TfrmMain::RestoreChildFocus(QMdiSubWindow *sub)
{
    // A window that comes to the front again (another one closed, Ctrl+Tab, its task button)
    // gives the focus back to the control the user left in it. The work area's frame alone
    // would hand it to the first or last control of the window whenever the window had once
    // been entered by Tab or Shift+Tab going round it (the frame keeps that way of entry), so
    // the list an object window was opened from lost the focus to the find box beside it.
    // A control of the window that has the focus already (the one clicked) keeps it.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != sub && sub->isAncestorOf(focus))
        return;
    QWidget *last = FChildFocus.value(sub);
    if (last && sub->isAncestorOf(last) && last->isEnabled() && last->isVisible() && last->focusPolicy() != Qt::NoFocus)
        last->setFocus(Qt::OtherFocusReason);
}

QWidget *TfrmMain::FindWindow(const QMetaObject *cls, const QString &caption, bool show, const TkdConnForm *owner)
{
    const QList<QWidget *> windows = ChildWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget *w = *it;
        if (owner) {
            const auto *form = qobject_cast<TkdForm *>(w);
            if (!form || form->OwnerForm() != owner)
                continue;
        }
        if (w->metaObject()->inherits(cls) && w->windowTitle() == caption) {
            if (show)
                ShowChild(w);
            return w;
        }
    }
    return nullptr;
}

void TfrmMain::mnuReloadClick()
{
    if (QMdiSubWindow *sub = mdiMain->activeSubWindow())
        if (sub->widget())
            SendKdMessage({sub->widget()}, WM_RELOAD);
}

void TfrmMain::mnuCloseWindowClick()
{
    if (QMdiSubWindow *sub = mdiMain->activeSubWindow())
        sub->close();
}

// ---------------------------------------------------------------------------------------------
// Connection selector

TkdConnForm *TfrmMain::CurrentForm() const
{
    const int i = cmbDBName->currentIndex();
    if (i < 0)
        return nullptr;
    auto *w = qobject_cast<QWidget *>(cmbDBName->itemData(i).value<QObject *>());
    return w ? dynamic_cast<TkdConnForm *>(w) : nullptr;
}

void TfrmMain::SelectConnection(TkdConnForm *form)
{
    int index = -1;
    if (form)
        index = cmbDBName->findData(QVariant::fromValue<QObject *>(form->Widget()));
    {
        const QSignalBlocker block(cmbDBName);
        cmbDBName->setCurrentIndex(index);
    }
    // The status bar counts the objects of the connection window now in front; a fill's
    // progress text stays until that fill ends.
    if (!FLoopMessageShown)
        SetDefMessage();
}

void TfrmMain::AddConnection(TkdConnForm *form)
{
    QObject *key = form->Widget();
    cmbDBName->addItem(form->Identity(), QVariant::fromValue<QObject *>(key));
    // A window destroyed without leaving the selector must not leave an item pointing to it.
    connect(key, &QObject::destroyed, FHandlers.get(), [this, key] {
        const int i = cmbDBName->findData(QVariant::fromValue<QObject *>(key));
        if (i >= 0) {
            cmbDBName->removeItem(i);
            cmbDBNameChange();
            SetDefMessage();
        }
    });
    {
        const QSignalBlocker block(cmbDBName);
        cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    }
    cmbDBNameChange();
    // The work space shows the entries of the connections now open.
    GuardedCall([this] { ShowWorkSpace(nullptr); });
}

void TfrmMain::RemoveConnection(TkdConnForm *form)
{
    const QVariant key = QVariant::fromValue<QObject *>(form->Widget());
    for (int i = cmbDBName->count() - 1; i >= 0; --i)
        if (cmbDBName->itemData(i) == key) {
            cmbDBName->removeItem(i);
            break;
        }
    {
        const QSignalBlocker block(cmbDBName);
        cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    }
    cmbDBNameChange();
    // The count of the connection that left gives way to the one now current (none: empty).
    SetDefMessage();
    GuardedCall([this, form] { ShowWorkSpace(form); });
}

QList<TkdConnForm *> TfrmMain::Connections() const
{
    QList<TkdConnForm *> list;
    for (int i = 0; i < cmbDBName->count(); ++i)
        if (auto *w = qobject_cast<QWidget *>(cmbDBName->itemData(i).value<QObject *>()))
            if (auto *conn = dynamic_cast<TkdConnForm *>(w))
                list << conn;
    return list;
}

TkdConnForm *TfrmMain::GetDBForm(const QString &identity) const
{
    TkdConnForm *current = CurrentForm();
    if (current && current->Identity() == identity)
        return current;
    const QList<QWidget *> windows = ChildWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (auto *conn = dynamic_cast<TkdConnForm *>(*it))
            if (conn->Identity() == identity)
                return conn;
    return nullptr;
}

void TfrmMain::cmbDBNameChange()
{
    const bool open = cmbDBName->count() > 0;
    TkdConnForm *current = CurrentForm();
    for (QAction *a : {actDBCommit, actDBRollback, actDBLogoff, actViewSQL, actViewScript, actViewField,
                       actViewTemplate, actViewComp, actViewSQLCatch, actViewSQLCRUD, actToolIndexAdviser,
                       btnNewTable, btnNewIndex, btnNewView, btnNewFunc, btnNewTrigger, btnNewRule, btnNewSeq,
                       btnNewConst, mnuDispList, mnuDispReport, mnuReload})
        a->setEnabled(open);
    btnNewType->setEnabled(open && (!current || current->DBVer() >= 80000));
    for (QAction *a : {actAdminUser, actAdminStorage, actAdminSession, actAdminLock, actAdminDatabase,
                       actAdminPerform, actAdminExport, actAdminImport, actAdminLoad})
        a->setEnabled(current != nullptr);
    actToolCommandSetup->setEnabled(true);
    if (current)
        ShowChild(current->Widget());
}

// ---------------------------------------------------------------------------------------------
// Status bar

QString TfrmMain::StatusText(int index) const
{
    return stsMain->PanelText(index);
}

void TfrmMain::SetStatusText(const QString &text)
{
    FLoopMessageShown = false;
    FCountShown = false;
    stsMain->SetPanelText(2, text);
}

QString TfrmMain::ObjectListIncompleteText()
{
    return QStringLiteral("（一覧の読み込みがエラーで中断されたため、一覧は途中までです。）");
}

void TfrmMain::SetDefMessage()
{
    // While work runs, what it promised or refused stays in view (a close waits for the work,
    // a click was refused): the count would hide it.
    if (const QString notice = WorkNotice(); !notice.isEmpty()) {
        SetStatusText(notice);
        return;
    }
    TkdConnForm *current = CurrentForm();
    if (!current) {
        // No connection (a first logon failed or was abandoned): no leftover progress text.
        SetStatusText(QString());
        return;
    }
    int n = current->ObjectCount();
    int m = current->SelectedObjectCount();
    bool incomplete = current->ObjectListIncomplete();
    // A window in front with a list of its own is counted instead: the count stands over that list.
    if (QMdiSubWindow *front = mdiMain->currentSubWindow())
        if (auto *form = qobject_cast<TkdForm *>(front->widget()))
            if (form->ListedObjects(n, m))
                incomplete = false;
    QString text = m == 0 ? QString::number(n) + QStringLiteral("個のオブジェクトがあります。")
                          : QString::number(n) + QStringLiteral("個中 ") + QString::number(m)
                                + QStringLiteral("個のオブジェクトを選択中。");
    // A fill cut off by an error never passes for the whole list.
    if (incomplete)
        text += ObjectListIncompleteText();
    SetStatusText(text);
    FCountShown = true;
}

void TfrmMain::RefreshObjectCount()
{
    if (FCountShown)
        SetDefMessage();
}

void TfrmMain::SetLoopMessage(int nowCount, int maxCount)
{
    QString text;
    if (const QString notice = WorkNotice(); !notice.isEmpty())
        text = notice;
    else if (nowCount == 0 && maxCount == 0)
        text = QLatin1Char(' ') + EscHintText();
    else if (maxCount <= 0)
        text = QString::number(nowCount) + QStringLiteral("件処理中... ") + EscHintText();
    else
        text = QString::number(nowCount) + QStringLiteral(" / ") + QString::number(maxCount) + QLatin1Char(' ') + EscHintText();
    SetStatusText(text);
    FLoopMessageShown = true;
    if (QLabel *panel = stsMain->Panel(2))
        panel->repaint();
}

void TfrmMain::EndLoopMessage()
{
    if (FLoopMessageShown)
        SetDefMessage();
}

// ---------------------------------------------------------------------------------------------
// Commands of the connection

void TfrmMain::EndTransaction(const QString &verb)
{
    TkdConnForm *current = CurrentForm();
    if (!current)
        return;
    {
        TkdWaitCursor wait;
        current->ExecuteSQL(verb);
        // Without UpdateToCommit the connection works inside an explicit transaction: a new
        // block begins at once (the data layer has begun it already for a connection that
        // keeps its block open), so the next change waits for the next COMMIT.
        db::Connection *c = current->dbsMain();
        if (!TkdOption::Global().UpdateToCommit && (!c || !c->inTransaction()))
            current->ExecuteSQL(QStringLiteral("BEGIN"));
    }
    SetStatusText(QStringLiteral("現行データベース [ ") + current->ConnectionParam(QStringLiteral("User_Name"))
                  + QStringLiteral(" @ ") + current->ConnectionParam(QStringLiteral("Database"))
                  + QStringLiteral(" ] のトランザクションを ") + verb + QStringLiteral(" しました。"));
}

void TfrmMain::actDBCommitExecute()
{
    EndTransaction(QStringLiteral("COMMIT"));
}

void TfrmMain::actDBRollbackExecute()
{
    EndTransaction(QStringLiteral("ROLLBACK"));
}

void TfrmMain::actDBLogonExecute()
{
    RunLogon(TLogonValues(), false);
}

void TfrmMain::actDBLogoffExecute()
{
    TkdConnForm *current = CurrentForm();
    if (!current)
        return;
    try {
        QWidget *w = current->Widget();
        ShowChild(w);
        if (QMdiSubWindow *sub = SubWindowOf(w))
            sub->close();
    } catch (...) {
        // Errors while logging off are ignored; the window reports what it must itself.
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TfrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!FFirstPaintDone) {
        FFirstPaintDone = true;
        // Once the window manager shows the main window (its first expose).
        FFloatingBarsPending = true;
        // After the window has painted once, the logon starts (once per run).
        QTimer::singleShot(0, this, [this] { GuardedCall([this] { FormPaint(); }); });
    }
}

void TfrmMain::FormPaint()
{
    if (!FSwitches.UserID.isEmpty()) {
        QCoreApplication::processEvents();
        RunLogon(FSwitches, true);
    } else {
        RunLogon(TLogonValues(), false);
    }
}

bool TfrmMain::FormCloseQuery()
{
    // Every child window is asked once; a refusal keeps the program running, and the windows
    // asked so far ask again at the next close.
    const QList<QWidget *> windows = ChildWindows();
    QList<QPointer<TkdForm>> asked;
    auto refuse = [&] {
        for (const QPointer<TkdForm> &f : asked)
            if (f)
                f->MarkCloseAsked(false);
        return false;
    };
    for (QWidget *w : windows) {
        auto *form = qobject_cast<TkdForm *>(w);
        if (!form)
            continue;
        if (!form->CloseQuery())
            return refuse();
        form->MarkCloseAsked(true);
        asked << form;
    }
    // Then each connection about the changes in its open block, after the windows that may
    // have stored theirs into it.
    for (TkdConnForm *conn : Connections())
        if (!conn->TransactionCloseQuery())
            return refuse();
    FClosing = true;
    // Then the connection windows close, from the last to the first (rollback, disconnect).
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QPointer<QWidget> w = *it;
        if (w && dynamic_cast<TkdConnForm *>(w.data()))
            if (QMdiSubWindow *sub = SubWindowOf(w))
                sub->close();
    }
    return true;
}

void TfrmMain::FormClose()
{
    const QStringList failures = RunCloseSteps(FCloseSteps);
    if (!failures.isEmpty())
        ShowError(QStringLiteral("終了時の保存に失敗しました。\n") + failures.join(QLatin1Char('\n')));
}

bool TfrmMain::event(QEvent *e)
{
    // Hints of actions stay in their tool tips: the status bar's panels belong to the windows.
    if (e->type() == QEvent::StatusTip)
        return true;
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { ApplyPendingLayout(); });
    return QMainWindow::event(e);
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}


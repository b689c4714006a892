/*
 * Builds the common frame of windows that work on one database connection, with helpers for combo
 * boxes, tool rows and saved sizes. OpenWindow returns a matching open window or makes one and has
 * Start run, which prepares it, fills the connection box and calls the box's change handler. That
 * handler takes the chosen connection as owner form and goes on through Reload to ReloadData. The
 * box and FConnections run in parallel, an index in one being the index in the other, so they are
 * refilled together with the box's signals blocked.
 */
#include "controls/tool_window.h"

#include "core/kdreg.h"
#include "core/kdsub_text.h"
#include "core/kdwindowplace.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// Loading and saving both build their key here, so a size is read back from where it was written.
QString FullKey(const QString &Key)
{
    return QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\") + Key;
}

// The width every button of a tool window's tool bar has at least.
constexpr int kToolButtonWidth = 78;

} // namespace

void LoadToolWindowSize(QWidget *Window, const QString &Key)
{
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(FullKey(Key), true))
        return;
    // A maximized or minimized window is left alone; the stored numbers are a normal window's
    // size.
    if (!Window->isMaximized() && !Window->isMinimized())
        Window->resize(reg.GetInteger(QStringLiteral("Width"), Window->width()),
                       reg.GetInteger(QStringLiteral("Height"), Window->height()));
    reg.CloseKey();
}

void SaveToolWindowSize(QWidget *Window, const QString &Key)
{
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(FullKey(Key), true))
        return;
    // The state is asked of the parent widget where there is one, but the size is taken from
    // Window itself. A maximized or minimized state writes nothing, so the last normal size stays
    // stored.
    QWidget *frame = Window->parentWidget() ? Window->parentWidget() : Window;
    if (!frame->isMaximized() && !frame->isMinimized()) {
        const QSize size = UserSize(Window);
        reg.WriteInteger(QStringLiteral("Width"), size.width());
        reg.WriteInteger(QStringLiteral("Height"), size.height());
    }
    reg.CloseKey();
}

void ReplaceDropDownItems(QComboBox *Box, const QStringList &Items)
{
    // Read before the refill, because clear() and the first added item change the box's text.
    const QString text = Box->currentText();
    const QSignalBlocker block(Box);
    Box->clear();
    Box->addItems(Items);
    // The item that is the box's text, exactly ("Cmp" is not "cmp"), becomes current, so the
    // list opens on it and Enter takes the same name again; with none, no item is current
    // (the first one, which the refill made current, would replace the text on Enter).
    Box->setCurrentIndex(IndexOfComboItem(Box, text));
    // Setting the index also rewrites the edit field, and index -1 empties it, so text that
    // matches no item has to be put back.
    if (Box->isEditable())
        Box->setEditText(text);
    // A box narrower than its items (KeepWidthOffItems) drops down a list that shows them
    // whole, up to the screen's width.
    QAbstractItemView *view = Box->view();
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (const QString &item : Items)
        widest = std::max(widest, metrics.horizontalAdvance(item));
    if (widest > 0) {
        // Room for both borders, the scroll bar and 16 pixels more. With a widest item of 300,
        // borders of 1 and a scroll bar of 17 this is 35, so the list asks for 335 pixels.
        const int frame = 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
        int most = widest + frame;
        if (const QScreen *screen = Box->screen())
            most = std::min(most, screen->availableGeometry().width());
        view->setMinimumWidth(most);
    } else {
        // With no items, or only empty ones, the width set by an earlier refill is given up.
        view->setMinimumWidth(0);
    }
}

void KeepWidthOffItems(QComboBox *Box, int Chars)
{
    // The box's width hint now comes from Chars and not from its contents, so a long item cannot
    // stretch the layout.
    Box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Box->setMinimumContentsLength(Chars);
}

void TDropDownComboBox::showPopup()
{
    // Runs before the base class opens the list, so items the callback refills are the ones shown.
    if (OnDropDown)
        GuardedCall(OnDropDown);
    TkdComboBox::showPopup();
}

// Window must not have a layout yet, since Root becomes its layout. The bar keeps its own width
// and the panel takes the rest through its stretch of 1; the caller adds the window's body to
// Root, below this row.
TTopRow BuildTopRow(QWidget *Window)
{
    TTopRow t;
    t.Root = new QVBoxLayout(Window);
    t.Root->setContentsMargins(0, 0, 0, 0);
    t.Root->setSpacing(0);
    auto *top = new QWidget(Window);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    t.Bar = new QToolBar(top);
    t.Bar->setObjectName(QStringLiteral("tolCmd"));
    t.Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    t.Panel = new QWidget(top);
    t.Panel->setObjectName(QStringLiteral("pnlName"));
    t.PanelRow = new QHBoxLayout(t.Panel);
    t.PanelRow->setContentsMargins(4, 0, 4, 0);
    row->addWidget(t.Bar);
    row->addWidget(t.Panel, 1);
    t.Root->addWidget(top);
    return t;
}

// The panel is put into no layout here; the caller places it. Find gets a button in the bar but
// still belongs to whoever made it.
TFindRow BuildFindRow(QWidget *Parent, QAction *Find)
{
    TFindRow f;
    f.Panel = new QWidget(Parent);
    f.Panel->setObjectName(QStringLiteral("pnlFind"));
    f.Panel->setFixedHeight(26);
    f.Row = new QHBoxLayout(f.Panel);
    f.Row->setContentsMargins(0, 1, 2, 1);
    f.Row->setSpacing(2);
    auto *bar = new QToolBar(f.Panel);
    bar->setObjectName(QStringLiteral("tolFind"));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addAction(Find);
    f.Edit = new TkdStrEdit(f.Panel);
    f.Edit->setObjectName(QStringLiteral("txtFind"));
    f.Edit->SetCharCase(ecLowerCase);
    f.Row->addWidget(bar);
    f.Row->addWidget(f.Edit, 1);
    return f;
}

QString ConnectionBoxText(TkdConnForm *Form, int Mode)
{
    return Form ? FormatRecParam(Form->RecParam(), Mode) : QString();
}

void FillConnectionBox(QComboBox *Box, QList<TkdConnForm *> &Connections, TkdConnForm *Own,
                       const QString &Select, int Mode)
{
    // Between clear() and the last item the box and Connections are out of step, and a change
    // handler would look up a wrong position. A caller that needs the change handled calls the
    // handler itself, as Start does.
    const QSignalBlocker block(Box);
    Box->clear();
    Connections.clear();
    if (TkdMainForm *host = TkdMainForm::Instance())
        Connections = host->Connections();
    // With no main form, or none of its connections listed, the window's own connection is the
    // single entry.
    if (Connections.isEmpty() && Own)
        Connections << Own;
    for (TkdConnForm *c : Connections)
        Box->addItem(ConnectionBoxText(c, Mode), QVariant::fromValue(static_cast<void *>(c)));
    // Two connection windows may show the same text (the same logon twice): the item of the
    // window that is meant comes before the first item of that text.
    int i = Own ? int(Connections.indexOf(Own)) : -1;
    // Own's item counts only while its text is Select. For the texts A, B, A with Own last and
    // Select A the index is 2, where findText alone would give 0. When nothing matches, it is -1
    // and no item is current.
    if (i < 0 || Box->itemText(i) != Select)
        i = Box->findText(Select);
    Box->setCurrentIndex(i);
}

// ---------------------------------------------------------------------------------------------
// The scaffold

QString TkdToolWindow::CaptionOf(const TToolWindowSpec &Spec, TkdConnForm *Owner)
{
    return Spec.Prefix + ConnectionBoxText(Owner, 0);
}

// Without an owner no window is made. Unless the spec allows several, an open window is looked for
// by class, owner and the caption from CaptionOf; SetCaptions takes the title from there too, and
// the two must stay alike for the search to match.
QWidget *TkdToolWindow::OpenWindow(const QMetaObject *Class, const TToolWindowSpec &Spec, TkdConnForm *Owner,
                                   const std::function<TkdToolWindow *()> &Make)
{
    if (!Owner)
        return nullptr;
    TkdMainForm *host = TkdMainForm::Instance();
    if (!Spec.Several && host)
        if (QWidget *open = host->FindWindow(Class, CaptionOf(Spec, Owner), true, Owner))
            return open;
    TkdToolWindow *w = Make();
    // A half-built window goes without a trace; the caller's guard shows the error.
    OpenChild(w, w->FSpec.TaskIcon, [w, Owner] { w->Start(Owner); });
    w->SetCaptions();
    return w;
}

TkdToolWindow::TkdToolWindow(TkdConnForm *Owner, const TToolWindowSpec &Spec)
    : TkdForm(Owner ? Owner->Widget() : nullptr), FSpec(Spec)
{
    setObjectName(Spec.ObjectName);
    // Closing deletes the window, so a pointer kept from OpenWindow is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The caption until the connection is known: the prefix without its separator.
    QString design = Spec.Prefix;
    if (design.endsWith(QStringLiteral(" - ")))
        design.chop(3);
    setWindowTitle(design);
    // An invalid size leaves the default one, and a negative icon number below sets no icon.
    if (Spec.Size.isValid())
        resize(Spec.Size);
    if (Spec.TaskIcon >= 0)
        SetTaskIcon(Spec.TaskIcon);

    const TTopRow top = BuildTopRow(this);
    tolCmd = top.Bar;
    tolCmd->setIconSize(QSize(16, 16));
    pnlName = top.Panel;
    FNameRow = top.PanelRow;
    lblDB = new QLabel(QStringLiteral("　データベース"), pnlName);
    lblDB->setObjectName(QStringLiteral("lblDB"));
    FNameRow->addWidget(lblDB);
    cmbDBName = new QComboBox(pnlName);
    cmbDBName->setObjectName(QStringLiteral("cmbDBName"));
    // As wide as its longest connection text, 340 pixels at most; a narrow window shortens
    // the box (to 160) before it hides its commands.
    cmbDBName->setMinimumWidth(160);
    cmbDBName->setMaximumWidth(340);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbDBName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cmbDBName->setFocusPolicy(Qt::ClickFocus);
    FNameRow->addWidget(cmbDBName);
    // Takes the width left over once the box has reached its 340 pixels.
    FNameRow->addStretch(1);
    FBody = top.Root;

    // Refills through FillConnectionBox block this signal, so they do not reload the window.
    connect(cmbDBName, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { cmbDBNameChange(); }); });
}

TkdToolWindow::~TkdToolWindow() = default;

void TkdToolWindow::Start(TkdConnForm *Owner)
{
    // Comes first so that what it sets up is there when the change handler below leads to
    // ReloadData.
    Prepare();
    FillConnectionBox(cmbDBName, FConnections, OwnerForm() ? OwnerForm() : Owner, ConnectionBoxText(Owner, FSpec.BoxMode),
                      FSpec.BoxMode);
    // Called by hand because the fill was silent; this makes the first load.
    cmbDBNameChange();
}

void TkdToolWindow::cmbDBNameChange()
{
    // With no current item, the window keeps the owner and data it has.
    const int i = cmbDBName->currentIndex();
    if (i < 0 || i >= FConnections.size())
        return;
    // The owner is set before Reload, which takes both the captions and the connection from
    // OwnerForm().
    SetOwnerForm(FConnections.at(i));
    Reload();
}

void TkdToolWindow::SetCaptions()
{
    TkdConnForm *conn = OwnerForm();
    if (!conn)
        return;
    setWindowTitle(CaptionOf(FSpec, conn));
    SetTaskCaption(FormatRecParam(conn->RecParam(), 0, true));
}

void TkdToolWindow::Reload()
{
    if (!OwnerForm())
        return;
    // Holds until the method is left, also when ReloadData throws.
    TkdWaitCursor wait;
    SetCaptions();
    ReloadData();
}

void TkdToolWindow::DBChange()
{
    // While the main window closes down, it closes every child window itself.
    if (TkdMainForm *host = TkdMainForm::Instance(); !host || host->Closing())
        return;
    // Kept before the refill clears the box, to find the same connection again afterwards.
    const QString current = cmbDBName->currentText();
    FillConnectionBox(cmbDBName, FConnections, OwnerFormOpen() ? OwnerForm() : nullptr, current, FSpec.BoxMode);
    // The refill reloads nothing, so a window whose connection is still there keeps its data. When
    // its own connection is closed, the window goes too, even if others are listed: it does not
    // switch to another.
    if (FConnections.isEmpty() || !OwnerFormOpen() || cmbDBName->currentIndex() < 0)
        CloseWindow();
}

void TkdToolWindow::LoadWindowLayout()
{
    LoadToolWindowSize(this, FSpec.LayoutKey);
}

void TkdToolWindow::SaveWindowLayout()
{
    SaveToolWindowSize(this, FSpec.LayoutKey);
}

void TkdToolWindow::showEvent(QShowEvent *Event)
{
    TkdForm::showEvent(Event);
    // The widths are set at the first show, when buttons added after this class's constructor are
    // in the bar too; buttons added later do not get them.
    if (FShown)
        return;
    FShown = true;
    // Captions longer than the width widen their button.
    for (QToolButton *b : tolCmd->findChildren<QToolButton *>())
        b->setMinimumWidth(kToolButtonWidth);
}

QAction *TkdToolWindow::NewAction(const char *Name, const QString &Caption, const QString &Hint, int Image,
                                  const std::function<void()> &Run)
{
    auto *a = new QAction(Caption, this);
    a->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty()) {
        // A hint reads "short|long": "a|b" gives the tool tip a and the status tip b, and a hint
        // without a bar serves as both.
        a->setToolTip(Hint.section(u'|', 0, 0));
        a->setStatusTip(Hint.section(u'|', -1));
    }
    if (Image >= 0)
        if (TkdMainForm *host = TkdMainForm::Instance())
            a->setIcon(host->Image(Image));
    // An empty Run leaves the action unconnected, for the caller to connect.
    if (Run)
        connect(a, &QAction::triggered, this, [Run] { GuardedCall(Run); });
    return a;
}

QAction *TkdToolWindow::NewRefreshAction(const char *Name, const std::function<void()> &Run)
{
    // An empty Run stands for a plain Reload, which also renews the captions; a window that needs
    // more passes its own.
    return NewAction(Name, QStringLiteral("最新(&R)"),
                     QStringLiteral("リストの内容を最新の状態に変更します。|リストの内容を最新の状態に変更します。"), 16,
                     Run ? Run : std::function<void()>([this] { Reload(); }));
}

QAction *TkdToolWindow::NewExitAction(const char *Name)
{
    return NewAction(Name, QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。|画面を閉じます。"), 42,
                     [this] { CloseWindow(); });
}

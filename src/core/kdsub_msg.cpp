// Message boxes and input dialogs.
#include "core/kdsub_msg.h"
#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdwindowplace.h"
#include "platform/window_keys.h"
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <memory>

namespace {

MessageBoxHook &hookSlot()
{
    static MessageBoxHook hook;
    return hook;
}

QString applicationTitle()
{
    return QGuiApplication::applicationDisplayName();
}

QWidget *ownerWindow()
{
    return DialogOwner();
}

// True when W is a window that stays on top, or belongs to one.
bool staysOnTop(const QWidget *W)
{
    for (; W; W = W->parentWidget())
        if (W->isWindow() && (W->windowFlags() & Qt::WindowStaysOnTopHint))
            return true;
    return false;
}

// What every box does before it is shown or answered: the progress of a running loop leaves
// the status bars (nothing runs while the box waits), and the request names its owner.
void prepareRequest(MessageBoxRequest &Request)
{
    TkdLoopScope::HideProgress();
    Request.owner = ownerWindow();
    Request.staysOnTop = DialogStaysOnTop(Request.owner);
}

// A box asked for by a handler that the events of running work reached (a queued handler, a
// timer, a signal while a call waits for the server): nothing modal opens there, since the work
// below it cannot go on while the box waits, and its input would be held. A message is shown
// once the work has ended; a question cannot wait for that and is answered as a box closed
// without a button, its text shown afterwards with a note that it went unanswered.
bool DeferredInsideWork(const QString &Text, int Flags)
{
    if (!InsideWorkEvents())
        return false;
    const bool question = (Flags & 0x0F) != MB_OK;
    const QString text = question ? QStringLiteral("処理の実行中だったため、次の確認には答えられませんでした。もう一度操作してください。\n\n") + Text
                                  : Text;
    const int flags = question ? (MB_OK | MB_ICONWARNING) : Flags;
    RunAfterWork(nullptr, [text, flags] { ShowMessageBox(text, flags); });
    return true;
}

// Counts, while a box stands, the keys pressed that reach nothing: a text key the box has no use
// for (the user typing on as the box appeared: it takes the focus from the window typed into),
// and a key the window system sends to a window the box blocks (while the window manager has not
// yet given the box the focus), which Qt drops before any filter sees it. The count is said once
// the command that showed the box has returned (NoteKeysLostToBox).
class TBoxKeys : public QObject
{
public:
    explicit TBoxKeys(QWidget *Box) : FBox(Box)
    {
        Box->installEventFilter(this);
        FSent = std::make_unique<TWindowKeyWatch>([this](QWindow *Target) {
            QWindow *box = FBox ? FBox->windowHandle() : nullptr;
            if (box && Target != box && !box->isAncestorOf(Target))
                ++FLost;
        });
        // A plain letter that is a button's mnemonic chooses that button (QMessageBox).
        for (const QAbstractButton *b : Box->findChildren<QAbstractButton *>())
            if (const QKeySequence m = QKeySequence::mnemonic(b->text()); !m.isEmpty())
                FMnemonics << m[0].key();
    }
    ~TBoxKeys() override
    {
        FSent.reset();
        NoteKeysLostToBox(FLost);
    }
    TBoxKeys(const TBoxKeys &) = delete;
    TBoxKeys &operator=(const TBoxKeys &) = delete;

protected:
    // A key that none of the box's controls took comes to the box itself.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == FBox && Event->type() == QEvent::KeyPress) {
            const auto *k = static_cast<const QKeyEvent *>(Event);
            const bool text = !k->text().isEmpty() && k->text().at(0).isPrint() && k->key() != Qt::Key_Space;
            if (text && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                && !FMnemonics.contains(Qt::Key(k->key())))
                ++FLost;
        }
        return false;
    }

private:
    QPointer<QWidget> FBox;
    // The keys the window system sends to a window the box blocks.
    std::unique_ptr<TWindowKeyWatch> FSent;
    QList<Qt::Key> FMnemonics;
    int FLost = 0;
};

// Lets the windows paint before a box shows. It is work like any other: the input that comes
// meanwhile goes through the one input filter (typing waits and is handed on after the command
// that asks, a command key is refused), and nothing waiting for the end of work is handed on
// inside it.
void PaintBeforeBox()
{
    RunWorkEvents(TWorkKind::Loop);
}

TNumericEditFactory &numericEditFactory()
{
    static TNumericEditFactory factory;
    return factory;
}

int callHook(MessageBoxRequest &request)
{
    // Copy first: the hook may replace itself while it runs.
    MessageBoxHook hook = hookSlot();
    return hook(request);
}

// The buttons of the button bits, in the order the Windows box shows them.
QList<QMessageBox::StandardButton> buttonsOf(int flags)
{
    switch (flags & 0x0F) {
    case MB_OKCANCEL: return {QMessageBox::Ok, QMessageBox::Cancel};
    case MB_ABORTRETRYIGNORE: return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case MB_YESNOCANCEL: return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MB_YESNO: return {QMessageBox::Yes, QMessageBox::No};
    case MB_RETRYCANCEL: return {QMessageBox::Retry, QMessageBox::Cancel};
    default: return {QMessageBox::Ok};
    }
}

int codeOf(int standardButton)
{
    switch (standardButton) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

QString captionOf(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Ok: return QStringLiteral("OK");
    case QMessageBox::Cancel: return QStringLiteral("キャンセル");
    case QMessageBox::Abort: return QStringLiteral("中止(&A)");
    case QMessageBox::Retry: return QStringLiteral("再試行(&R)");
    case QMessageBox::Ignore: return QStringLiteral("無視(&I)");
    case QMessageBox::Yes: return QStringLiteral("はい(&Y)");
    case QMessageBox::No: return QStringLiteral("いいえ(&N)");
    default: return QString();
    }
}

// The width a box needs for its whole title in the window manager's title bar: the title in
// the title-bar font, and room for the window's icon and its buttons (a title-bar height
// each) with their gaps. A box sized to its text alone (QMessageBox allows 50 pixels beside
// the title) showed "Kelvane f...mfoware" under a window manager.
int TitleBarWidth(const QWidget *Box)
{
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    const int button = Box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Box);
    return title.horizontalAdvance(Box->windowTitle()) + 5 * button + 24;
}

// A text taller than the screen's work area (the objects left after a drop of thousands) scrolls
// inside the box: the box, its buttons included, stays on the screen. The label moves into a
// scroll area as high as the room the screen leaves beside the rest of the box and the window
// manager's frame.
void FitTallText(QMessageBox &Box)
{
    auto *label = Box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(Box.layout());
    QScreen *screen = Box.screen();
    if (!label || !grid || !screen)
        return;
    const QSize text = label->sizeHint();
    const int frame = 2 * Box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &Box);
    const int room = screen->availableGeometry().height() - (Box.sizeHint().height() - text.height()) - frame;
    if (text.height() <= room)
        return;
    const int at = grid->indexOf(label);
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    auto *scroll = new QScrollArea(&Box);
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(label);
    scroll->setMinimumSize(text.width() + scroll->verticalScrollBar()->sizeHint().width(), std::max(room, 4 * label->fontMetrics().height()));
    scroll->setMaximumHeight(scroll->minimumHeight());
    grid->addWidget(scroll, row, column, rows, columns);
}

// The default button's position (0-based) from bits 8-9.
int defaultIndexOf(int flags)
{
    return (flags & 0x300) >> 8;
}

// The class library's rounding of Round(): halves to even.
int roundHalfEven(double v)
{
    return int(std::nearbyint(v));
}

// MulDiv: a * b / c rounded.
int mulDiv(int a, int b, int c)
{
    return c == 0 ? -1 : roundHalfEven(double(a) * b / c);
}

void copyCheckStates(const QList<QCheckBox *> &checks, QList<MsgCheckItem> &items)
{
    for (qsizetype i = 0; i < items.size() && i < checks.size(); ++i)
        items[i].Checked = checks.at(i)->isChecked();
}

// The states a hook gave back, into the caller's items.
void copyCheckStates(const QList<MsgCheckItem> &answered, QList<MsgCheckItem> &items)
{
    for (qsizetype i = 0; i < items.size() && i < answered.size(); ++i)
        items[i].Checked = answered.at(i).Checked;
}

} // namespace

QSize AverageCharSize(const QFontMetrics &Metrics)
{
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize(Metrics.horizontalAdvance(letters) / 52, Metrics.height());
}

const QString &ServerErrorLead()
{
    static const QString lead = QStringLiteral("データベースがエラーを返しました。");
    return lead;
}

bool IsServerReport(const QString &Text)
{
    // The severities of a server's report in its English, as the data layer composes it
    // ("ERROR: relation ... does not exist", "FATAL: terminating connection ...").
    for (const char *severity : {"ERROR: ", "FATAL: ", "PANIC: "})
        if (Text.startsWith(QLatin1String(severity)))
            return true;
    return false;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook Hook)
{
    MessageBoxHook previous = std::move(hookSlot());
    hookSlot() = std::move(Hook);
    return previous;
}

QString CleanMessageText(const QString &Text)
{
    QString s = Text;
    s.remove(QStringLiteral("[AnyDAC][Phys][PG][libpq] "), Qt::CaseSensitive);
    if (s == QStringLiteral(": "))
        return QStringLiteral("ERROR: SQL構文エラー");
    // A label shows no tab stops: a TAB (server messages carry them) reads as one blank.
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (IsServerReport(s))
        s = ServerErrorLead() + QLatin1Char('\n') + s;
    return s;
}

void SetNumericEditFactory(TNumericEditFactory Factory)
{
    numericEditFactory() = std::move(Factory);
}

QWidget *DialogOwner()
{
    QWidget *active = QApplication::activeWindow();
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return active;
    // A window of the modal window's own (a tool window it opened) stands above it already.
    for (QWidget *w = active; w; w = w->parentWidget())
        if (w == modal)
            return active;
    return modal;
}

bool DialogStaysOnTop(const QWidget *Owner)
{
    if (staysOnTop(Owner))
        return true;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (!w->isVisible() || w == Owner)
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
            continue;
        if (w->windowFlags() & Qt::WindowStaysOnTopHint)
            return true;
    }
    return false;
}

void KeepDialogAbove(QWidget *Dialog)
{
    if (Dialog && !(Dialog->windowFlags() & Qt::WindowStaysOnTopHint) && DialogStaysOnTop(Dialog->parentWidget()))
        Dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void CenterOnActiveWindow(QWidget *Dialog)
{
    QWidget *owner = ownerWindow();
    if (owner == Dialog)
        owner = nullptr;
    // Kept on the screen of the owner when the owner stands partly outside it.
    if (owner && owner->isVisible())
        CenterOnArea(Dialog, owner->window()->frameGeometry(), owner->screen());
    else if (QScreen *screen = Dialog->screen())
        CenterOnArea(Dialog, screen->availableGeometry(), screen);
}

int ShowMessageBox(const QString &Text, int Flags)
{
    const QString text = CleanMessageText(Text);
    if (DeferredInsideWork(text, Flags))
        return (Flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    PaintBeforeBox();
    MessageBoxRequest request;
    prepareRequest(request);
    if (hookSlot()) {
        request.kind = MessageBoxRequest::Kind::Message;
        request.caption = applicationTitle();
        request.text = text;
        request.flags = Flags;
        return callHook(request);
    }
    QMessageBox box(request.owner);
    KeepDialogAbove(&box);
    box.setWindowTitle(applicationTitle());
    box.setText(text);
    switch (Flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    const QList<QMessageBox::StandardButton> buttons = buttonsOf(Flags);
    for (QMessageBox::StandardButton b : buttons) {
        QPushButton *pb = box.addButton(b);
        pb->setText(captionOf(b));
    }
    const int def = defaultIndexOf(Flags);
    box.setDefaultButton(buttons.value(def < buttons.size() ? def : 0));
    if (buttons.contains(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons.front());
    // The box fixes its own size from its layout: a strut in a row of its own widens it to
    // its whole title.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(&box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    FitTallText(box);
    box.adjustSize();
    CenterOnActiveWindow(&box);
    {
        const TBoxKeys lost(&box);
        box.exec();
    }
    QAbstractButton *clicked = box.clickedButton();
    if (!clicked)
        return buttons.contains(QMessageBox::Cancel) || buttons.size() != 1 ? IDCANCEL : IDOK;
    return codeOf(box.standardButton(clicked));
}

QString FormatText(const QString &Fmt, const QVariantList &Args)
{
    QString out;
    qsizetype argIndex = 0;
    const qsizetype n = Fmt.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Fmt.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (j < n && Fmt.at(j) == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        auto readNumber = [&](int &value) {
            const qsizetype start = j;
            value = 0;
            while (j < n && Fmt.at(j).isDigit() && Fmt.at(j).unicode() < 0x80)
                value = value * 10 + (Fmt.at(j++).unicode() - u'0');
            return j > start;
        };
        int number = 0;
        const qsizetype specStart = j;
        if (readNumber(number) && j < n && Fmt.at(j) == u':') {
            argIndex = number;
            ++j;
        } else {
            j = specStart;
        }
        bool left = false;
        if (j < n && Fmt.at(j) == u'-') {
            left = true;
            ++j;
        }
        int width = -1, precision = -1;
        if (readNumber(number))
            width = number;
        if (j < n && Fmt.at(j) == u'.') {
            ++j;
            readNumber(number);
            precision = number;
        }
        if (j >= n) {
            out += Fmt.mid(i);
            break;
        }
        const QChar type = Fmt.at(j).toLower();
        const QVariant arg = Args.value(argIndex++);
        QString text;
        switch (type.unicode()) {
        case u'd': {
            const qlonglong v = arg.toLongLong();
            text = QString::number(v < 0 ? -v : v);
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            if (v < 0)
                text.prepend(u'-');
            break;
        }
        case u'u': text = QString::number(arg.toULongLong()); break;
        case u'x':
            text = QString::number(arg.toULongLong(), 16).toUpper();
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            break;
        case u'p': text = QString::number(arg.toULongLong(), 16).toUpper().rightJustified(16, u'0'); break;
        case u'f': text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision); break;
        case u'm': text = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision); break;
        case u'e': text = QString::number(arg.toDouble(), 'E', precision < 0 ? 14 : std::max(0, precision - 1)); break;
        case u'g': text = QString::number(arg.toDouble(), 'g', precision < 0 ? 15 : precision); break;
        case u'n': {
            const QString plain = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
            const qsizetype dot = plain.indexOf(u'.');
            QString intPart = dot < 0 ? plain : plain.left(dot);
            const QString frac = dot < 0 ? QString() : plain.mid(dot);
            const bool negative = intPart.startsWith(u'-');
            if (negative)
                intPart.remove(0, 1);
            for (qsizetype k = intPart.size() - 3; k > 0; k -= 3)
                intPart.insert(k, u',');
            text = (negative ? QStringLiteral("-") : QString()) + intPart + frac;
            break;
        }
        case u's':
            text = arg.toString();
            if (precision >= 0 && text.size() > precision)
                text.truncate(precision);
            break;
        default:
            // Not a conversion: keep the text as written.
            text = Fmt.mid(i, j - i + 1);
            --argIndex;
            break;
        }
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
        i = j;
    }
    return out;
}

int ShowMessageBoxFmt(const QString &Fmt, const QVariantList &Args, int Flags)
{
    return ShowMessageBox(FormatText(Fmt, Args), Flags);
}

// ---- the message with check boxes ------------------------------------------------------

TkdCheckMessageDialog::TkdCheckMessageDialog(const QString &Text, quint16 Flags,
                                             const QList<MsgCheckItem> &Items, QWidget *Parent)
    : QDialog(Parent)
{
    setWindowTitle(applicationTitle());
    // The icon bits, tested in this order: $20 question, $10 error, both warning.
    FIconKind = MB_ICONINFORMATION;
    if (Flags & 0x20)
        FIconKind = MB_ICONQUESTION;
    if (Flags & 0x10)
        FIconKind = MB_ICONERROR;
    if ((Flags & 0x30) == 0x30)
        FIconKind = MB_ICONWARNING;
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (FIconKind) {
    case MB_ICONQUESTION: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case MB_ICONERROR: pixmap = QStyle::SP_MessageBoxCritical; break;
    case MB_ICONWARNING: pixmap = QStyle::SP_MessageBoxWarning; break;
    default: break;
    }

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    body->addWidget(icon);
    auto *column = new QVBoxLayout;
    FMessage = new QLabel(CleanMessageText(Text), this);
    FMessage->setObjectName(QStringLiteral("Message"));
    FMessage->setTextFormat(Qt::PlainText);
    FMessage->setWordWrap(true);
    column->addWidget(FMessage);
    for (qsizetype i = 0; i < Items.size(); ++i) {
        auto *check = new QCheckBox(Items.at(i).Caption, this);
        check->setObjectName(QStringLiteral("Check%1").arg(i));
        check->setChecked(Items.at(i).Checked);
        column->addWidget(check);
        FChecks << check;
    }
    body->addLayout(column, 1);
    outer->addLayout(body);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    const QList<QMessageBox::StandardButton> buttons = buttonsOf(Flags);
    const int def = defaultIndexOf(Flags);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        auto *pb = new QPushButton(captionOf(buttons.at(i)), this);
        const int code = codeOf(buttons.at(i));
        connect(pb, &QPushButton::clicked, this, [this, code] {
            FResultCode = code;
            done(code);
        });
        buttonRow->addWidget(pb);
        FButtons << pb;
    }
    // The chosen default button takes the focus first; the others follow in their order.
    QPushButton *defButton = FButtons.value(def < FButtons.size() ? def : 0);
    for (QPushButton *pb : FButtons)
        pb->setAutoDefault(pb == defButton);
    defButton->setDefault(true);
    defButton->setFocus();
    outer->addLayout(buttonRow);
}

void TkdCheckMessageDialog::keyPressEvent(QKeyEvent *Event)
{
    if (!(Event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
        const int key = Event->key();
        for (QPushButton *pb : std::as_const(FButtons)) {
            const QKeySequence mark = QKeySequence::mnemonic(pb->text());
            if (!mark.isEmpty() && mark[0].key() == Qt::Key(key)) {
                Event->accept();
                pb->animateClick();
                return;
            }
        }
    }
    QDialog::keyPressEvent(Event);
}

QPushButton *TkdCheckMessageDialog::DefaultButton() const
{
    for (QPushButton *pb : FButtons)
        if (pb->isDefault())
            return pb;
    return nullptr;
}

void TkdCheckMessageDialog::ReadChecks(QList<MsgCheckItem> &Items) const
{
    copyCheckStates(FChecks, Items);
}

int ShowCheckMessageBox(const QString &Text, quint16 Flags, QList<MsgCheckItem> &Items)
{
    if (DeferredInsideWork(CleanMessageText(Text), Flags))
        return (Flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    PaintBeforeBox();
    MessageBoxRequest request;
    prepareRequest(request);
    if (hookSlot()) {
        request.kind = MessageBoxRequest::Kind::CheckMessage;
        request.caption = applicationTitle();
        request.text = CleanMessageText(Text);
        request.flags = Flags;
        request.items = Items;
        const int result = callHook(request);
        copyCheckStates(request.items, Items);
        return result >= IDOK && result <= IDNO ? result : 8;
    }
    TkdCheckMessageDialog dialog(Text, Flags, Items, request.owner);
    KeepDialogAbove(&dialog);
    dialog.setMinimumWidth(TitleBarWidth(&dialog));
    dialog.adjustSize();
    CenterOnActiveWindow(&dialog);
    int modal = 0;
    {
        const TBoxKeys lost(&dialog);
        modal = dialog.exec();
    }
    dialog.ReadChecks(Items);
    // Closing the box counts as Cancel.
    const int result = modal == QDialog::Rejected ? IDCANCEL : dialog.ResultCode();
    return result >= IDOK && result <= IDNO ? result : 8;
}

// ---- the input dialog ------------------------------------------------------------------

TkdInputQueryDialog::TkdInputQueryDialog(const QString &Caption, const QString &Prompt,
                                         const QString &Value, const QList<MsgCheckItem> &Items,
                                         bool Numeric, QWidget *Parent)
    : QDialog(Parent)
{
    // Laid out in dialog units of the form's font, as the original dialog is.
    setWindowTitle(Caption);
    const QSize unit = AverageCharSize(fontMetrics());
    const int ux = unit.width(), uy = unit.height();
    const int clientWidth = mulDiv(180, ux, 4);

    FPrompt = new QLabel(Prompt, this);
    FPrompt->setTextFormat(Qt::PlainText);
    FPrompt->setWordWrap(true);
    FPrompt->move(mulDiv(8, ux, 4), mulDiv(8, uy, 8));
    // One line when the prompt fits the dialog's width; a longer one wraps at that width.
    // (A word-wrapping label sized to its own hint chose a narrow width and broke even a
    // short Japanese prompt such as "レコード件数" onto two lines.)
    const int promptWidth = qMin(mulDiv(164, ux, 4), FPrompt->fontMetrics().horizontalAdvance(Prompt) + 2);
    FPrompt->resize(promptWidth, FPrompt->heightForWidth(promptWidth));

    if (Numeric && numericEditFactory()) {
        // The number box of the controls layer (digits, one decimal point, no minus sign).
        FEdit = numericEditFactory()(this);
        FEdit->setMaxLength(9);
    } else if (Numeric) {
        // Without it, a plain box that keeps digits and one decimal point.
        FEdit = new QLineEdit(this);
        FEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), FEdit));
        FEdit->setMaxLength(9);
    } else {
        FEdit = new QLineEdit(this);
        FEdit->setMaxLength(255);
    }
    FEdit->setGeometry(FPrompt->x(), FPrompt->y() + FPrompt->height() + 5, mulDiv(164, ux, 4), 20);
    FEdit->setText(Value);
    FEdit->selectAll();

    const int buttonWidth = mulDiv(50, ux, 4), buttonHeight = mulDiv(14, uy, 8);
    int y = FEdit->y() + FEdit->height() + 2;
    for (qsizetype i = 0; i < Items.size(); ++i) {
        auto *check = new QCheckBox(Items.at(i).Caption, this);
        check->setObjectName(QStringLiteral("Check%1").arg(i));
        check->setChecked(Items.at(i).Checked);
        check->adjustSize();
        check->setGeometry(FEdit->x(), y, clientWidth - FEdit->x(), check->height());
        y += check->height();
        FChecks << check;
    }
    if (!Items.isEmpty())
        y -= 9;

    FOk = new QPushButton(QStringLiteral("OK"), this);
    FOk->setDefault(true);
    FOk->setGeometry(mulDiv(38, ux, 4), y + 14, buttonWidth, buttonHeight);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    FCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    FCancel->setGeometry(mulDiv(92, ux, 4), y + 14, buttonWidth, buttonHeight);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(clientWidth, FCancel->y() + FCancel->height() + 13);
    FEdit->setFocus();
}

void TkdInputQueryDialog::ReadChecks(QList<MsgCheckItem> &Items) const
{
    copyCheckStates(FChecks, Items);
}

bool InputQueryWithChecks(const QString &Caption, const QString &Prompt, QString &Value,
                          QList<MsgCheckItem> &Items, bool Numeric)
{
    if (DeferredInsideWork(Prompt, MB_OKCANCEL))
        return false;
    MessageBoxRequest request;
    prepareRequest(request);
    if (hookSlot()) {
        request.kind = MessageBoxRequest::Kind::Input;
        request.caption = Caption;
        request.text = Prompt;
        request.value = Value;
        request.numeric = Numeric;
        request.items = Items;
        if (callHook(request) != IDOK)
            return false;
        // The length limit of the edit box applies to the answer as well.
        Value = request.value.left(Numeric ? 9 : 255);
        copyCheckStates(request.items, Items);
        return true;
    }
    TkdInputQueryDialog dialog(Caption, Prompt, Value, Items, Numeric, request.owner);
    KeepDialogAbove(&dialog);
    CenterOnActiveWindow(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Value = dialog.Edit()->text();
    dialog.ReadChecks(Items);
    return true;
}

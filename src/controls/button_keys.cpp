#include "controls/button_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolButton>

QWidget *KeyScope(QWidget *W)
{
    for (QWidget *p = W; p; p = p->parentWidget())
        if (p->windowType() == Qt::SubWindow || p->isWindow())
            return p;
    return nullptr;
}

namespace {

// The caption a tool button shows for an action whose caption has marks: without its "&"s
// ("&&" stands for one "&") and its "...", trimmed, as the action's icon text is made.
QString IconCaption(QString Caption)
{
    Caption.remove(QStringLiteral("..."));
    for (qsizetype i = 0; i < Caption.size(); ++i)
        if (Caption.at(i) == u'&')
            Caption.remove(i, 1);
    return Caption.trimmed();
}

} // namespace

int ShownKey(QWidget *W)
{
    if (auto *label = qobject_cast<QLabel *>(W))
        return label->buddy() ? MnemonicKey(label->text()) : 0;
    auto *button = qobject_cast<QAbstractButton *>(W);
    if (!button)
        return 0;
    auto *tool = qobject_cast<QToolButton *>(button);
    if (!tool)
        return MnemonicKey(button->text());
    // A tool button that draws its icon alone shows no caption.
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        return 0;
    if (const int key = MnemonicKey(tool->text()))
        return key;
    // Made from an action: the button shows the action's caption without its marks.
    if (const QAction *a = tool->defaultAction(); a && IconCaption(a->text()) == tool->text())
        return MnemonicKey(a->text());
    return 0;
}

namespace {

// Where a label's key leads: its buddy, when that can take the focus now.
bool Usable(QWidget *W)
{
    if (auto *label = qobject_cast<QLabel *>(W))
        return label->buddy()->isVisible() && label->buddy()->isEnabled();
    return W->isEnabled();
}

struct TKeyTargets {
    QList<QWidget *> Shown;    // the buttons and labels that show the key
    QList<QWidget *> Usable;   // of those, the enabled buttons and the labels whose buddy takes the focus
};

TKeyTargets TargetsOf(QWidget *Focus, int Key)
{
    TKeyTargets out;
    QWidget *scope = KeyScope(Focus);
    if (!scope || Key == 0)
        return out;
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        if (!w->isVisible() || KeyScope(w) != scope || ShownKey(w) != Key)
            continue;
        out.Shown << w;
        if (Usable(w))
            out.Usable << w;
    }
    return out;
}

// Alt (with Shift or not) and a letter or a digit; never with Ctrl or Meta (AltGr and the
// commands' own keys). Shift tells whether Shift was held too.
int AltLetter(const QKeyEvent *K, bool &Shift)
{
    Shift = K->modifiers() & Qt::ShiftModifier;
    const Qt::KeyboardModifiers mods = K->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::AltModifier)
        return 0;
    const int key = K->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    return 0;
}

// Controls whose own handling of keys comes first: menus (they take letters for their items)
// and a control that takes every key as input (the hot-key list).
bool KeysAreItsOwn(QWidget *W)
{
    return qobject_cast<QMenu *>(W) || qobject_cast<QMenuBar *>(W) || W->property("TakesEveryKey").toBool()
           || QApplication::activePopupWidget();
}

void Press(const TKeyTargets &Targets, QWidget *Focus)
{
    if (Targets.Usable.isEmpty())
        return; // shown on a disabled button: the key does nothing
    if (Targets.Usable.size() > 1) {
        // Two controls show the same key: each press moves the focus to the next of them.
        const qsizetype at = Targets.Usable.indexOf(Focus);
        QWidget *next = Targets.Usable.at(at < 0 ? 0 : (at + 1) % Targets.Usable.size());
        if (auto *label = qobject_cast<QLabel *>(next))
            next = label->buddy();
        next->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    QWidget *w = Targets.Usable.first();
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->buddy()->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    auto *button = static_cast<QAbstractButton *>(w);
    button->animateClick();
}

class TButtonKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        const QEvent::Type type = Event->type();
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !Watched->isWidgetType())
            return false;
        auto *k = static_cast<QKeyEvent *>(Event);
        bool shift = false;
        const int key = AltLetter(k, shift);
        auto *w = static_cast<QWidget *>(Watched);
        if (key == 0 || KeysAreItsOwn(w))
            return false;
        // A button's key is Alt and its letter alone, as a menu's is.
        const TKeyTargets targets = shift ? TKeyTargets() : TargetsOf(w, key);
        if (type == QEvent::ShortcutOverride) {
            // Claimed by the window: no shortcut of another window (the menu bar) takes it;
            // the key press that follows comes here.
            if (targets.Shown.isEmpty())
                return false;
            k->accept();
            return true;
        }
        if (!targets.Shown.isEmpty()) {
            Press(targets, w);
            return true;
        }
        // No button, command or menu took it: it is not typed either.
        const QString text = k->text();
        return !text.isEmpty() && text.at(0).isPrint();
    }
};

} // namespace

int MnemonicKey(const QString &Caption)
{
    const QKeySequence m = QKeySequence::mnemonic(Caption);
    if (m.isEmpty())
        return 0;
    const int key = m[0].key();
    return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) ? key : 0;
}

QWidget *ButtonForKey(QWidget *Focus, int Key)
{
    const TKeyTargets targets = TargetsOf(Focus, Key);
    if (!targets.Usable.isEmpty())
        return targets.Usable.first();
    return targets.Shown.value(0);
}

void InstallButtonKeys()
{
    static QPointer<TButtonKeys> filter;
    if (filter || !qApp)
        return;
    filter = new TButtonKeys(qApp);
    qApp->installEventFilter(filter);
}

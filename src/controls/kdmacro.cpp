#include "controls/kdmacro.h"

#include <QAction>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QWidget>

const TKeyMacroData *TkdMacroList::Add(const QEvent *event)
{
    TKeyMacroData d;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const auto *k = static_cast<const QKeyEvent *>(event);
        d.Msg = QEvent::KeyPress;
        d.CharCode = k->key();
        d.Text = k->text();
        d.Shift = k->modifiers().testFlag(Qt::ShiftModifier);
        d.Ctrl = k->modifiers().testFlag(Qt::ControlModifier);
        d.Alt = k->modifiers().testFlag(Qt::AltModifier);
        d.AutoRepeat = k->isAutoRepeat();
    } else if (event->type() == QEvent::InputMethod) {
        // Only the committed text is recorded: the input method delivers it once, so playing
        // it back enters it once. Preedit updates are not input.
        const auto *im = static_cast<const QInputMethodEvent *>(event);
        if (im->commitString().isEmpty())
            return nullptr;
        d.Msg = QEvent::InputMethod;
        d.Text = im->commitString();
    } else {
        return nullptr;
    }
    FItems.append(d);
    return &FItems.last();
}

bool IsMacroControlKey(const QWidget *Editor, const QKeyEvent *Key)
{
    if (!Editor || !Key)
        return false;
    const QKeySequence seq(Key->keyCombination());
    const QWidget *top = Editor->window();
    // The menus of the window's menu bar (the merged menu of the window in front included).
    if (Key->modifiers() & Qt::AltModifier)
        for (const QMenuBar *bar : top->findChildren<QMenuBar *>())
            if (bar->isVisible())
                for (const QAction *a : bar->actions())
                    if (a->isVisible() && a->menu() && QKeySequence::mnemonic(a->text()) == seq)
                        return true;
    for (const QAction *a : top->findChildren<QAction *>())
        if (a->property(kMacroCommandProperty).toBool() && a->shortcuts().contains(seq))
            return true;
    return false;
}

TkdMacroList *SharedMacroList()
{
    static TkdMacroList list;
    return &list;
}

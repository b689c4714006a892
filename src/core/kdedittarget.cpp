#include "core/kdedittarget.h"

#include "core/kdforms.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

TkdEditTarget *EditTargetOf(QWidget *focused)
{
    for (QWidget *w = focused; w; w = w->parentWidget()) {
        if (auto *target = dynamic_cast<TkdEditTarget *>(w))
            return target;
        // A child window (or a top-level window) ends the search: the commands of one window
        // never reach a control of another.
        if (w->isWindow() || qobject_cast<TkdForm *>(w) || dynamic_cast<TkdConnForm *>(w))
            break;
    }
    return nullptr;
}

bool IsMenuControl(const QWidget *w)
{
    return qobject_cast<const QMenuBar *>(w) || qobject_cast<const QMenu *>(w);
}

bool KeepStateForMenuBar(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut || !watched->isWidgetType())
        return false;
    if (static_cast<QFocusEvent *>(event)->reason() != Qt::MenuBarFocusReason)
        return false;
    // Only the move into the menu bar: its own focus-out, when it gives the focus back, stays.
    if (IsMenuControl(static_cast<QWidget *>(watched)))
        return false;
    QFocusEvent asMenu(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(watched, &asMenu);
    return true;
}

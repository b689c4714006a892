#include "core/kdedittarget.h"

#include "core/kdforms.h"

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

#include "core/kdwindowplace.h"

#include "core/kdforms.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

QRect KeptInside(QRect r, const QRect &area)
{
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QRect KeptOnScreen(QRect r, const QScreen *screen)
{
    return screen ? KeptInside(r, screen->availableGeometry()) : r;
}

void CenterOnArea(QWidget *Window, const QRect &area, const QScreen *screen, bool cornerInside)
{
    QRect r(QPoint(0, 0), Window->frameGeometry().size().expandedTo(Window->size()));
    r.moveCenter(area.center());
    if (cornerInside && r.top() < area.top())
        r.moveTop(area.top());
    if (cornerInside && r.left() < area.left())
        r.moveLeft(area.left());
    Window->move(KeptOnScreen(r, screen).topLeft());
}

void CenterOnWorkArea(QWidget *Window)
{
    TkdMainForm *host = TkdMainForm::Instance();
    auto *main = host ? qobject_cast<QMainWindow *>(host->Widget()) : nullptr;
    QWidget *work = main && main->isVisible() ? main->centralWidget() : nullptr;
    if (work && work->isVisible())
        CenterOnArea(Window, QRect(work->mapToGlobal(QPoint(0, 0)), work->size()), Window->screen(), true);
    else if (QScreen *screen = Window->screen())
        CenterOnArea(Window, screen->availableGeometry(), screen, true);
}

void KeepOnScreen(QWidget *Window)
{
    const QRect r(Window->pos(), Window->frameGeometry().size().expandedTo(Window->size()));
    QScreen *screen = QGuiApplication::screenAt(r.center());
    const QPoint kept = KeptOnScreen(r, screen ? screen : Window->screen()).topLeft();
    // Only a window that reaches past an edge moves: a window the window manager has not
    // placed yet keeps its free place.
    if (kept != r.topLeft())
        Window->move(kept);
}

void PlaceAtClientCorner(QWidget *Window, const QWidget *Owner)
{
    if (!Owner)
        return;
    const int caption = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Window);
    const QPoint corner = Owner->mapToGlobal(QPoint(0, 0)) + QPoint(caption, 0);
    const QRect r(corner, Window->frameGeometry().size().expandedTo(Window->size()));
    QScreen *screen = QGuiApplication::screenAt(corner);
    Window->move(KeptOnScreen(r, screen ? screen : Owner->screen()).topLeft());
}

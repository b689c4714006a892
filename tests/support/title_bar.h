#pragma once
// Where the parts of a child window's title bar lie, for clicks as the user makes them.
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace testsupport {

// The close box at the right end of a child window's title bar, in the frame's coordinates.
inline QPoint CloseBoxPoint(QMdiSubWindow *Sub)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(Sub);
    const int title = Sub->widget() ? Sub->widget()->y() : 20;
    opt.rect = QRect(0, 0, Sub->width(), title);
    opt.titleBarFlags = Sub->windowFlags();
    opt.subControls = QStyle::SC_All;
    const QRect r = Sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, Sub);
    return r.isValid() ? r.center() : QPoint(Sub->width() - 10, title / 2);
}

} // namespace testsupport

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

// The close box of a maximised child window, which Qt draws with its other two buttons in the
// corner of the main window's menu bar (QMdiSubWindow::maximizedButtonsWidget()), in that
// widget's coordinates: the rightmost of the buttons.
inline QPoint MaximisedCloseBoxPoint(QMdiSubWindow *Sub)
{
    QWidget *buttons = Sub->maximizedButtonsWidget();
    if (!buttons)
        return {};
    QStyleOptionComplex opt;
    opt.initFrom(buttons);
    opt.subControls = QStyle::SC_MdiMinButton | QStyle::SC_MdiNormalButton | QStyle::SC_MdiCloseButton;
    const QRect r = buttons->style()->subControlRect(QStyle::CC_MdiControls, &opt, QStyle::SC_MdiCloseButton, buttons);
    return r.isValid() ? r.center() : QPoint(buttons->width() - 4, buttons->height() / 2);
}

} // namespace testsupport

#include "controls/page_scroller.h"

#include <QScrollArea>

QWidget *KdPageScroller(QWidget *Content, QWidget *Parent)
{
    auto *area = new QScrollArea(Parent);
    area->setObjectName(Content->objectName().isEmpty() ? QStringLiteral("scrPage")
                                                        : QStringLiteral("scr") + Content->objectName());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(Content);
    return area;
}

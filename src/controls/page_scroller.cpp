#include "controls/page_scroller.h"

#include <QScrollArea>
#include <QStackedWidget>

namespace {

// A stacked widget needs the room of its largest page; in the scroll area it asks only for the
// room of the page it shows, so that a small page never scrolls because a larger one is
// behind it.
void FollowCurrentPage(QStackedWidget *Pages)
{
    const auto follow = [Pages] {
        for (int i = 0; i < Pages->count(); ++i) {
            QWidget *page = Pages->widget(i);
            const bool shown = page == Pages->currentWidget();
            page->setSizePolicy(shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        }
        Pages->updateGeometry();
    };
    QObject::connect(Pages, &QStackedWidget::currentChanged, Pages, follow);
    QObject::connect(Pages, &QStackedWidget::widgetRemoved, Pages, follow);
    follow();
}

} // namespace

QWidget *KdPageScroller(QWidget *Content, QWidget *Parent)
{
    auto *area = new QScrollArea(Parent);
    area->setObjectName(Content->objectName().isEmpty() ? QStringLiteral("scrPage")
                                                        : QStringLiteral("scr") + Content->objectName());
    area->setFrameShape(QFrame::NoFrame);
    // No stop of the Tab key of its own: the keys go from control to control as before.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(Content);
    // The page shows through, as it did behind the controls without the area.
    area->viewport()->setAutoFillBackground(false);
    Content->setAutoFillBackground(false);
    if (auto *pages = qobject_cast<QStackedWidget *>(Content))
        FollowCurrentPage(pages);
    return area;
}

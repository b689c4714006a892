/*
 * Repeats one drawing callback under adjoining clips that together cover the rectangle.
 */
#include "app/strip_paint.h"

#include <QPainter>

void PaintInStrips(QPainter *painter, const QRect &rect, Qt::Orientation along, int length,
                   const std::function<void()> &draw)
{
    const int extent = along == Qt::Horizontal ? rect.width() : rect.height();
    if (extent <= length) {
        draw();
        return;
    }
    // `length` must be positive, or this never ends; 200 pixels at 90 start strips at 0, 90 and
    // 180.
    for (int from = 0; from < extent; from += length) {
        painter->save();
        // Intersecting keeps a clip the caller has already set in force.
        painter->setClipRect(along == Qt::Horizontal ? QRect(rect.left() + from, rect.top(), length, rect.height())
                                                     : QRect(rect.left(), rect.top() + from, rect.width(), length),
                             Qt::IntersectClip);
        draw();
        painter->restore();
    }
}

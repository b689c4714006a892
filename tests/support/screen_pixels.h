#pragma once
// What a widget shows in its window against what a fresh paint of it draws: a part the widget
// failed to repaint (or painted in a place it no longer holds) shows as differing pixels.
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace testpixels {

// The number of the widget's pixels in its window's backing store that differ from a fresh
// paint of it; -1 when the two pictures differ in size.
inline int DifferingFromAFreshPaint(QWidget *w)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    const QImage shown = w->screen()
                             ->grabWindow(w->window()->winId(), at.x(), at.y(), w->width(), w->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size())
        return -1;
    int differ = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differ += shown.pixel(x, y) != fresh.pixel(x, y);
    return differ;
}

} // namespace testpixels

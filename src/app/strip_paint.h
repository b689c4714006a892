#pragma once
// Painting a style's long lines and fills in the window thread alone.
//
// Qt's raster engine hands every run of 96 or more spans it blends (a semi-transparent line
// of 96 pixels or more, a fill 96 rows or more high, the outline of a large rectangle) to its
// painting thread pool in parts and waits until the pool has done them. A line of the tool
// bars' bevel, which is a few microseconds of work, became a hand-over to other threads and a
// wait for them: over 50 per paint of the main window, and on a busy machine each of them
// waits for the pool's threads to get a processor, and for the window thread to get one
// back. Drawn in strips across the bar's length under a clip, no run reaches that length and
// the window thread blends every span itself. A clip only drops pixels, and the strips cut no
// span along which a gradient runs (the bevel's gradient runs across the bar): every pixel
// drawn is the same, for an element whose drawing sets no clip of its own (a style that
// replaces the clip would draw the whole element into every strip; the scroll bars of the
// fusion style do, and are drawn at once).
#include <QRect>

#include <functional>

class QPainter;

// The length of the strips for elements that draw lines and fills (the tool bars' bevel); a
// rectangle's outline is blended as one run of its sides, and would need shorter strips.
inline constexpr int kLineStrip = 90;

// Calls `draw` once for each strip of `rect` along `along`, `length` pixels long and as thick
// as `rect`, with the painter clipped to that strip; once unclipped when `rect` is one strip.
void PaintInStrips(QPainter *painter, const QRect &rect, Qt::Orientation along, int length,
                   const std::function<void()> &draw);

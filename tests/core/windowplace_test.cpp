// Where the child windows stand when they are tiled or cascaded, and which size a window
// stores as the user's: tiling gives every window at least its minimum size where the area
// allows (more columns), else an overlap that leaves each title bar free; every frame stays
// inside the area (a frame past an edge brings up the work area's scroll bars); a size forced
// on a frame is not the user's.
#include "core/kdwindowplace.h"

#include <QRegion>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QList<QSize> Sizes(int n, QSize s)
{
    return QList<QSize>(n, s);
}

} // namespace

TEST(TileFrames, LinesColumnsOrOverlapAsTheMinimumsAllow)
{
    const struct {
        const char *name;
        QRect area;
        QList<QSize> mins;
        Qt::Orientation orientation;
        QList<QRect> frames;
        bool overlapping;
    } cases[] = {
        {"one column, the larger minimum kept, the rest shared", QRect(0, 0, 1000, 600),
         {{200, 100}, {200, 300}, {200, 100}}, Qt::Vertical,
         {{0, 0, 1000, 150}, {0, 150, 1000, 300}, {0, 450, 1000, 150}}, false},
        {"nine that do not fit one column take three", QRect(0, 0, 1000, 600), Sizes(9, {300, 150}), Qt::Vertical,
         {{0, 0, 333, 200}, {0, 200, 333, 200}, {0, 400, 333, 200},
          {333, 0, 333, 200}, {333, 200, 333, 200}, {333, 400, 333, 200},
          {666, 0, 334, 200}, {666, 200, 334, 200}, {666, 400, 334, 200}}, false},
        {"five in two columns, the second one shorter", QRect(0, 0, 800, 300), Sizes(5, {300, 90}), Qt::Vertical,
         {{0, 0, 400, 100}, {0, 100, 400, 100}, {0, 200, 400, 100}, {400, 0, 400, 150}, {400, 150, 400, 150}}, false},
        {"too wide for columns: they overlap, each title bar free, bottoms inside", QRect(0, 0, 400, 500),
         Sizes(4, {300, 300}), Qt::Vertical,
         {{0, 0, 400, 300}, {0, 66, 400, 300}, {0, 132, 400, 300}, {0, 198, 400, 300}}, true},
        {"taller than the area: the title bars one below the other, every bottom inside", QRect(0, 0, 1000, 500),
         Sizes(3, {600, 565}), Qt::Vertical, {{0, 0, 1000, 500}, {0, 24, 1000, 476}, {0, 48, 1000, 452}}, true},
        {"wider than the area: as wide as the area", QRect(0, 0, 400, 500), Sizes(2, {650, 300}), Qt::Vertical,
         {{0, 0, 400, 300}, {0, 200, 400, 300}}, true},
        {"side by side, wider than the area: each its title's reach further right, inside", QRect(0, 0, 600, 400),
         Sizes(3, {500, 200}), Qt::Horizontal, {{0, 0, 500, 400}, {96, 0, 500, 400}, {192, 0, 408, 400}}, true},
        {"side by side", QRect(0, 0, 900, 400), Sizes(3, {200, 100}), Qt::Horizontal,
         {{0, 0, 300, 400}, {300, 0, 300, 400}, {600, 0, 300, 400}}, false},
        {"side by side in two rows", QRect(0, 0, 600, 400), Sizes(4, {250, 150}), Qt::Horizontal,
         {{0, 0, 300, 200}, {300, 0, 300, 200}, {0, 200, 300, 200}, {300, 200, 300, 200}}, false},
        {"the area's own place", QRect(10, 20, 300, 200), Sizes(2, {50, 50}), Qt::Vertical,
         {{10, 20, 300, 100}, {10, 120, 300, 100}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int reach = c.orientation == Qt::Vertical ? 24 : 96;
        const TTiledFrames t = TileFrames(c.area, c.mins, c.orientation, reach);
        EXPECT_EQ(t.Frames, c.frames);
        EXPECT_EQ(t.Overlapping, c.overlapping);
        for (int i = 0; i < t.Frames.size(); ++i)
            EXPECT_TRUE(c.area.contains(t.Frames[i])) << i;
        if (!t.Overlapping) {
            for (int i = 0; i < t.Frames.size() && i < c.mins.size(); ++i) {
                EXPECT_GE(t.Frames[i].width(), c.mins[i].width()) << i;
                EXPECT_GE(t.Frames[i].height(), c.mins[i].height()) << i;
            }
            // Side by side and one above the other: the frames fill the area, none over another.
            QRegion covered;
            for (const QRect &r : t.Frames) {
                EXPECT_FALSE(covered.intersects(r)) << r.x() << "," << r.y();
                covered += r;
            }
            EXPECT_EQ(covered, QRegion(c.area));
        }
    }
    EXPECT_TRUE(TileFrames(QRect(0, 0, 100, 100), {}, Qt::Vertical, 24).Frames.isEmpty());
}

// Overlapping windows: whatever their number and minimums, each title bar stays free of the
// windows in front of it (those after it), and the first ones keep their place at the top.
TEST(TileFrames, EveryOverlappedTitleBarStaysFree)
{
    for (int n = 2; n <= 12; ++n)
        for (int minHeight : {250, 400, 565, 800}) {
            SCOPED_TRACE(QStringLiteral("%1 windows of %2").arg(n).arg(minHeight).toStdString());
            const TTiledFrames t = TileFrames(QRect(0, 0, 700, 480), Sizes(n, {650, minHeight}), Qt::Vertical, 24);
            ASSERT_TRUE(t.Overlapping);
            for (int i = 0; i < n; ++i) {
                EXPECT_TRUE(QRect(0, 0, 700, 480).contains(t.Frames[i])) << i << " reaches past the area";
                const QRect title(t.Frames[i].topLeft(), QSize(t.Frames[i].width(), 24));
                for (int j = i + 1; j < n; ++j)
                    EXPECT_FALSE(t.Frames[j].intersects(title)) << i << " under " << j;
            }
            EXPECT_EQ(t.Frames.first().top(), 0);
        }
}

// Cascaded windows: each one title bar right and down from the one before, all of one size,
// the last one reaching the lower right corner; every frame inside the area and every title
// bar free of the windows in front of it. An area too low for the title bars makes the steps
// smaller; the windows still stand inside it.
TEST(CascadeFrames, EveryTitleBarFreeAndEveryFrameInside)
{
    const QList<QRect> eight = CascadeFrames(QRect(10, 20, 1000, 600), 8, 24);
    ASSERT_EQ(eight.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(eight[i], QRect(10 + 24 * i, 20 + 24 * i, 832, 432)) << i;
    EXPECT_EQ(eight.last().bottomRight(), QRect(10, 20, 1000, 600).bottomRight());
    for (const QRect &area : {QRect(0, 0, 1000, 600), QRect(0, 0, 1366, 420), QRect(0, 0, 640, 300)})
        for (int n = 1; n <= 14; ++n) {
            SCOPED_TRACE(QStringLiteral("%1 windows in %2x%3").arg(n).arg(area.width()).arg(area.height()).toStdString());
            const QList<QRect> frames = CascadeFrames(area, n, 24);
            ASSERT_EQ(frames.size(), n);
            const int step = n > 1 ? frames[1].top() - frames[0].top() : 24;
            for (int i = 0; i < n; ++i) {
                EXPECT_TRUE(area.contains(frames[i])) << i;
                EXPECT_EQ(frames[i].size(), frames[0].size());
                // The windows keep a third of the area of their own.
                EXPECT_GE(frames[i].height(), area.height() / 3);
                const QRect title(frames[i].topLeft(), QSize(frames[i].width(), std::min(step, 24)));
                for (int j = i + 1; j < n; ++j)
                    EXPECT_FALSE(frames[j].intersects(title)) << i << " under " << j;
            }
            if (area.height() - area.height() / 3 >= 24 * (n - 1)) {
                EXPECT_EQ(step, 24) << "the steps shrink only where the title bars do not fit";
            }
        }
    EXPECT_TRUE(CascadeFrames(QRect(0, 0, 100, 100), 0, 24).isEmpty());
}

// The size a window stores: its own, unless the frame still has a size forced on it, then
// the size the user gave the frame (for the content, the content's share of it). A size the
// user gives the frame afterwards is the user's again.
TEST(UserSize, AForcedFrameSizeIsNotTheUsers)
{
    QWidget frame;
    auto *content = new QWidget(&frame);
    frame.resize(600, 400);
    content->setGeometry(4, 24, 592, 372);
    EXPECT_EQ(UserSize(content), QSize(592, 372));
    EXPECT_EQ(UserSize(&frame), QSize(600, 400));

    // Tiled to a strip.
    const QSize user = UserSize(&frame);
    frame.resize(1000, 120);
    content->resize(992, 92);
    NoteForcedFrameSize(&frame, user);
    EXPECT_EQ(UserSize(&frame), QSize(600, 400));
    EXPECT_EQ(UserSize(content), QSize(592, 372));
    // Forced again (another tiling): the user's size is still the first.
    const QSize again = UserSize(&frame);
    frame.resize(500, 300);
    content->resize(492, 272);
    NoteForcedFrameSize(&frame, again);
    EXPECT_EQ(UserSize(content), QSize(592, 372));
    // The user drags the frame: that size is the user's.
    frame.resize(700, 450);
    content->resize(692, 422);
    EXPECT_EQ(UserSize(&frame), QSize(700, 450));
    EXPECT_EQ(UserSize(content), QSize(692, 422));
    // A forced size that is the user's own leaves nothing to remember.
    NoteForcedFrameSize(&frame, frame.size());
    frame.resize(710, 450);
    EXPECT_EQ(UserSize(&frame), QSize(710, 450));
    EXPECT_EQ(UserSize(nullptr), QSize());
}

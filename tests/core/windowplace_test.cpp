// Where the child windows stand when they are tiled, and which size a window stores as the
// user's: tiling gives every window at least its minimum size and keeps each title bar
// reachable (more columns, else an overlap that leaves each title bar free); a size forced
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
        {"taller than the area: the title bars one below the other", QRect(0, 0, 1000, 500), Sizes(3, {600, 565}),
         Qt::Vertical, {{0, 0, 1000, 565}, {0, 24, 1000, 565}, {0, 48, 1000, 565}}, true},
        {"side by side", QRect(0, 0, 900, 400), Sizes(3, {200, 100}), Qt::Horizontal,
         {{0, 0, 300, 400}, {300, 0, 300, 400}, {600, 0, 300, 400}}, false},
        {"side by side in two rows", QRect(0, 0, 600, 400), Sizes(4, {250, 150}), Qt::Horizontal,
         {{0, 0, 300, 200}, {300, 0, 300, 200}, {0, 200, 300, 200}, {300, 200, 300, 200}}, false},
        {"the area's own place", QRect(10, 20, 300, 200), Sizes(2, {50, 50}), Qt::Vertical,
         {{10, 20, 300, 100}, {10, 120, 300, 100}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TTiledFrames t = TileFrames(c.area, c.mins, c.orientation, 24);
        EXPECT_EQ(t.Frames, c.frames);
        EXPECT_EQ(t.Overlapping, c.overlapping);
        for (int i = 0; i < t.Frames.size() && i < c.mins.size(); ++i) {
            EXPECT_GE(t.Frames[i].width(), c.mins[i].width()) << i;
            EXPECT_GE(t.Frames[i].height(), c.mins[i].height()) << i;
        }
        if (!t.Overlapping) {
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
                const QRect title(t.Frames[i].topLeft(), QSize(t.Frames[i].width(), 24));
                for (int j = i + 1; j < n; ++j)
                    EXPECT_FALSE(t.Frames[j].intersects(title)) << i << " under " << j;
            }
            EXPECT_EQ(t.Frames.first().top(), 0);
        }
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

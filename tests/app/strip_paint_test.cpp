// Painting in strips changes no pixel: tool bars in every area and line of a main window, drawn
// by the base style at once and strip by strip, are the same image to the bit, also where the
// style draws nothing.
#include "app/strip_paint.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The options the widgets themselves give their style.
struct ToolBarOption : QToolBar {
    static QStyleOptionToolBar Of(QToolBar *bar)
    {
        QStyleOptionToolBar option;
        (bar->*(&ToolBarOption::initStyleOption))(&option);
        return option;
    }
};

// The image of `draw` on a canvas larger than `rect` (what falls outside counts too), once
// drawn at once and once in strips along `along` of `length`.
std::pair<QImage, QImage> AtOnceAndInStrips(const QRect &rect, Qt::Orientation along, int length,
                                            const std::function<void(QPainter *)> &draw)
{
    const QSize canvas = rect.size() + QSize(40, 40);
    auto paint = [&](bool inStrips) {
        QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x12, 0x34, 0x56, 0x78));
        QPainter painter(&image);
        painter.translate(20 - rect.x(), 20 - rect.y());
        if (inStrips)
            PaintInStrips(&painter, rect, along, length, [&] { draw(&painter); });
        else
            draw(&painter);
        painter.end();
        return image;
    };
    const std::pair<QImage, QImage> images{paint(false), paint(true)};
    // The style drew something.
    QImage untouched(canvas, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(QColor(0x12, 0x34, 0x56, 0x78));
    EXPECT_NE(images.first, untouched);
    return images;
}

Qt::Orientation Along(const QStyleOption &option)
{
    return (option.state & QStyle::State_Horizontal) ? Qt::Horizontal : Qt::Vertical;
}

TEST(StripPaintTest, ToolBarsOfEveryAreaAndLineAreTheBaseStylesToTheBit)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    QMainWindow window;
    window.setStyle(fusion.get());
    QList<QToolBar *> bars;
    // Two lines of bars at the top (beginning, end), one in each other area (only one), and
    // three lines at the left (beginning, middle, end).
    auto add = [&](Qt::ToolBarArea area, bool newLine) {
        if (newLine)
            window.addToolBarBreak(area);
        auto *bar = new QToolBar(&window);
        bar->setStyle(fusion.get());
        bar->addAction(QStringLiteral("a"));
        window.addToolBar(area, bar);
        bars << bar;
    };
    add(Qt::TopToolBarArea, false);
    add(Qt::TopToolBarArea, true);
    add(Qt::BottomToolBarArea, false);
    add(Qt::RightToolBarArea, false);
    add(Qt::LeftToolBarArea, false);
    add(Qt::LeftToolBarArea, true);
    add(Qt::LeftToolBarArea, true);
    window.resize(1200, 900);
    window.show();
    QCoreApplication::processEvents();
    QSet<int> positions;
    for (QToolBar *bar : bars) {
        QStyleOptionToolBar option = ToolBarOption::Of(bar);
        positions << int(option.positionOfLine);
        // Long and short bars, horizontal and vertical (each bar also at the other's shape),
        // enabled and not.
        for (const QSize size : {bar->size(), QSize(1100, 31), QSize(31, 850), QSize(60, 20), QSize(400, 120)})
            for (const bool enabled : {true, false}) {
                option.rect = QRect(QPoint(3, 5), size);
                option.state.setFlag(QStyle::State_Enabled, enabled);
                SCOPED_TRACE(testing::Message() << "area " << int(option.toolBarArea) << " line "
                                                << int(option.positionOfLine) << " " << size.width() << "x"
                                                << size.height() << (enabled ? "" : " disabled"));
                const auto [once, strips] = AtOnceAndInStrips(option.rect, Along(option), kLineStrip, [&](QPainter *p) {
                    fusion->drawControl(QStyle::CE_ToolBar, &option, p, bar);
                });
                EXPECT_EQ(once, strips);
            }
    }
    EXPECT_TRUE(positions.contains(QStyleOptionToolBar::Beginning));
    EXPECT_TRUE(positions.contains(QStyleOptionToolBar::Middle));
    EXPECT_TRUE(positions.contains(QStyleOptionToolBar::End));
    EXPECT_TRUE(positions.contains(QStyleOptionToolBar::OnlyOne));
}

} // namespace

// The commands' theme icons: the engine that renders a theme icon once per size and derives
// its disabled, active and selected pictures must give exactly the pictures of the theme
// icon itself, in every mode, state and size the windows use.
#include "app/derived_icon_engine.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <gtest/gtest.h>

namespace {

QImage ImageOf(const QPixmap &pm)
{
    return pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(DerivedModesIconEngineTest, SamePicturesAsTheThemeIcon)
{
    InstallCommandIconTheme(); // as the main window does
    if (!QIcon::hasThemeIcon(QStringLiteral("edit-copy")))
        GTEST_SKIP() << "the breeze icon theme is not installed";
    const char *names[] = {"edit-copy", "document-open", "network-connect", "go-previous", "view-filter"};
    const QIcon::Mode modes[] = {QIcon::Disabled, QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled};
    for (const char *name : names) {
        const QString n = QLatin1String(name);
        const QIcon theme = QIcon::fromTheme(n);
        const QIcon derived = TkdDerivedModesIconEngine::FromTheme(n);
        EXPECT_EQ(derived.name(), theme.name()) << name;
        EXPECT_FALSE(derived.isNull()) << name;
        EXPECT_EQ(derived.availableSizes(), theme.availableSizes()) << name;
        for (const int extent : {16, 22, 24, 32})
            for (const QIcon::Mode mode : modes)
                for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
                    const QSize size(extent, extent);
                    SCOPED_TRACE(testing::Message() << name << " " << extent << " mode " << int(mode) << " state " << int(state));
                    EXPECT_EQ(derived.actualSize(size, mode, state), theme.actualSize(size, mode, state));
                    const QPixmap mine = derived.pixmap(size, mode, state);
                    const QPixmap theirs = theme.pixmap(size, mode, state);
                    ASSERT_FALSE(mine.isNull());
                    EXPECT_EQ(ImageOf(mine), ImageOf(theirs));
                }
        // Painted into a rectangle, as a delegate paints it.
        QImage a(24, 24, QImage::Format_ARGB32_Premultiplied), b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        {
            QPainter pa(&a), pb(&b);
            derived.paint(&pa, QRect(0, 0, 24, 24), Qt::AlignCenter, QIcon::Disabled);
            theme.paint(&pb, QRect(0, 0, 24, 24), Qt::AlignCenter, QIcon::Disabled);
        }
        EXPECT_EQ(a, b) << name;
    }
    // With the pictures gone from the cache the derived ones are made again, the same.
    QPixmapCache::clear();
    const QIcon derived = TkdDerivedModesIconEngine::FromTheme(QStringLiteral("edit-copy"));
    EXPECT_EQ(ImageOf(derived.pixmap(QSize(16, 16), QIcon::Disabled)),
              ImageOf(QIcon::fromTheme(QStringLiteral("edit-copy")).pixmap(QSize(16, 16), QIcon::Disabled)));
}

TEST(DerivedModesIconEngineTest, MissingThemeIconStaysNull)
{
    const QIcon derived = TkdDerivedModesIconEngine::FromTheme(QStringLiteral("no-such-icon-of-any-theme"));
    EXPECT_TRUE(derived.isNull());
    EXPECT_TRUE(derived.pixmap(QSize(16, 16), QIcon::Disabled).isNull());
}

} // namespace

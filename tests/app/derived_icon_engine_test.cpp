// The commands' theme icons: the engine that renders a theme icon once per size and derives
// its disabled, active and selected pictures must give exactly the pictures of the theme
// icon itself, in every mode, state and size the windows use; an icon made on first use
// answers as the icon it makes.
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

// The two icons painted into a rectangle, as a delegate paints them.
void ExpectSamePaint(const QIcon &mine, const QIcon &theirs, QIcon::Mode mode)
{
    QImage a(24, 24, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    {
        QPainter pa(&a), pb(&b);
        mine.paint(&pa, QRect(0, 0, 24, 24), Qt::AlignCenter, mode);
        theirs.paint(&pb, QRect(0, 0, 24, 24), Qt::AlignCenter, mode);
    }
    EXPECT_EQ(a, b);
}

TEST(DerivedModesIconEngineTest, SamePicturesAsTheThemeIcon)
{
    InstallCommandIconTheme(); // as the main window does
    // The breeze icon theme is one of the program's packages (scripts/install-deps.sh).
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("edit-copy")));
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
        SCOPED_TRACE(name);
        ExpectSamePaint(derived, theme, QIcon::Disabled);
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

// An icon made on first use: nothing is made until it is asked, then it answers as the icon
// it makes, made once.
TEST(DeferredIconEngineTest, MadeOnFirstUseOnceAndAnswersAsTheIconItMakes)
{
    InstallCommandIconTheme();
    int made = 0;
    const QIcon made16 = TkdDerivedModesIconEngine::FromTheme(QStringLiteral("edit-copy"));
    auto *engine = new TkdDeferredIconEngine([&] {
        ++made;
        return made16;
    });
    const QIcon deferred(engine);
    const QIcon copy = deferred;
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(engine->IsMade());
    EXPECT_FALSE(deferred.isNull());
    EXPECT_TRUE(engine->IsMade());
    EXPECT_EQ(made, 1);
    EXPECT_EQ(deferred.name(), made16.name());
    EXPECT_EQ(deferred.availableSizes(), made16.availableSizes());
    for (const int extent : {16, 22, 32})
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            for (const qreal scale : {1.0, 2.0}) {
                EXPECT_EQ(deferred.actualSize(QSize(extent, extent), mode), made16.actualSize(QSize(extent, extent), mode));
                const QPixmap mine = deferred.pixmap(QSize(extent, extent), scale, mode);
                const QPixmap theirs = made16.pixmap(QSize(extent, extent), scale, mode);
                EXPECT_EQ(mine.devicePixelRatio(), theirs.devicePixelRatio());
                EXPECT_EQ(ImageOf(mine), ImageOf(theirs));
            }
    ExpectSamePaint(copy, made16, QIcon::Disabled);
    EXPECT_EQ(made, 1);
}

} // namespace

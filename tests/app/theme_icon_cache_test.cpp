// The theme icon cache: a later run paints the commands' icons from the file, exactly the
// pictures the theme gives, and never a picture the theme as it is now would not give (a theme
// changed, moved or damaged file leaves the file unused and it is written anew).
#include "app/derived_icon_engine.h"
#include "app/theme_icon_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QImage ImageOf(const QPixmap &pm)
{
    return pm.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The theme and the cache of the run as they were before a test, put back after it.
class ThemeIconCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallCommandIconTheme(); // as the main window does
        FThemeName = QIcon::themeName();
        FSearchPaths = QIcon::themeSearchPaths();
        FCachePath = TThemeIconCache::Instance().Path();
        ASSERT_TRUE(FWork.isValid());
        File = FWork.filePath(QStringLiteral("cache/theme-icons.bin"));
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(FSearchPaths);
        QIcon::setThemeName(FThemeName);
        TThemeIconCache::Instance().Open(FCachePath);
    }

    // A new run: the file opened again, nothing of the last run kept but the file, and the
    // theme read again from its files (as a new process reads it).
    static TThemeIconCache &Run(const QString &file)
    {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths());
        TThemeIconCache &cache = TThemeIconCache::Instance();
        cache.Open(file);
        return cache;
    }

    QTemporaryDir FWork;
    QString File;

private:
    QString FThemeName;
    QStringList FSearchPaths;
    QString FCachePath;
};

struct TCase {
    const char *name;
    int extent;
    qreal scale;
    QIcon::State state;
};
const TCase kCases[] = {
    {"edit-copy", 16, 1.0, QIcon::Off},     {"edit-copy", 22, 1.0, QIcon::Off},    {"document-open", 22, 1.0, QIcon::On},
    {"network-connect", 24, 1.0, QIcon::Off}, {"view-filter", 32, 1.0, QIcon::Off}, {"go-previous", 16, 2.0, QIcon::Off},
    {"folder", 16, 1.0, QIcon::Off},        {"system-run", 22, 1.5, QIcon::Off},
};

// What the theme itself gives for a case, and what the commands' icon gives.
QPixmap ThemePicture(const TCase &c)
{
    return QIcon::fromTheme(QLatin1String(c.name)).pixmap(QSize(c.extent, c.extent), c.scale, QIcon::Normal, c.state);
}
QPixmap CommandPicture(const TCase &c, QIcon::Mode mode = QIcon::Normal)
{
    return TkdDerivedModesIconEngine::FromTheme(QLatin1String(c.name))
        .pixmap(QSize(c.extent, c.extent), c.scale, mode, c.state);
}

void ExpectSamePicture(const QPixmap &mine, const QPixmap &theirs)
{
    ASSERT_FALSE(mine.isNull());
    EXPECT_EQ(mine.devicePixelRatio(), theirs.devicePixelRatio());
    EXPECT_EQ(mine.size(), theirs.size());
    EXPECT_EQ(ImageOf(mine), ImageOf(theirs));
}

TEST_F(ThemeIconCacheTest, TheNextRunPaintsTheThemesPicturesFromTheFile)
{
    ASSERT_EQ(QIcon::themeName(), QStringLiteral("breeze")) << "the breeze icon theme is part of the program's packages";
    const char *missing = "no-such-icon-of-any-theme";
    {
        TThemeIconCache &cache = Run(File);
        EXPECT_FALSE(cache.HasThemeIcon(QLatin1String(missing)));
        for (const TCase &c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << " " << c.extent << " x" << c.scale);
            ASSERT_TRUE(cache.HasThemeIcon(QLatin1String(c.name)));
            ExpectSamePicture(CommandPicture(c), ThemePicture(c));
            const QIcon icon = TkdDerivedModesIconEngine::FromTheme(QLatin1String(c.name));
            EXPECT_EQ(icon.actualSize(QSize(c.extent, c.extent), QIcon::Normal, c.state),
                      QIcon::fromTheme(QLatin1String(c.name)).actualSize(QSize(c.extent, c.extent), QIcon::Normal, c.state));
        }
        // Written at the next turn of the event loop.
        ASSERT_FALSE(QFile::exists(File));
        QCoreApplication::processEvents();
        ASSERT_TRUE(QFile::exists(File));
    }
    TThemeIconCache &cache = Run(File);
    EXPECT_EQ(cache.KnownPresence(QLatin1String(missing)), false);
    for (const TCase &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.extent << " x" << c.scale);
        EXPECT_EQ(cache.KnownPresence(QLatin1String(c.name)), true);
        // The file holds the picture, and it is the theme's, also in the modes made from it.
        const QSize device = (QSizeF(c.extent, c.extent) * c.scale).toSize();
        ExpectSamePicture(cache.Find(QLatin1String(c.name), device, c.scale, c.state), ThemePicture(c));
        ExpectSamePicture(CommandPicture(c), ThemePicture(c));
        ExpectSamePicture(CommandPicture(c, QIcon::Disabled),
                          QIcon::fromTheme(QLatin1String(c.name))
                              .pixmap(QSize(c.extent, c.extent), c.scale, QIcon::Disabled, c.state));
        const QIcon icon = TkdDerivedModesIconEngine::FromTheme(QLatin1String(c.name));
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.name(), QLatin1String(c.name));
        EXPECT_EQ(cache.FindActualSize(QLatin1String(c.name), QSize(c.extent, c.extent), c.state),
                  QIcon::fromTheme(QLatin1String(c.name)).actualSize(QSize(c.extent, c.extent), QIcon::Normal, c.state));
    }
    EXPECT_FALSE(cache.HasThemeIcon(QLatin1String(missing)));
    EXPECT_TRUE(TkdDerivedModesIconEngine::FromTheme(QLatin1String(missing)).pixmap(QSize(16, 16)).isNull());
}

// A theme of the test's own: index.theme, one icon folder without an icon cache, and an icon
// "probe" in a colour, so that a picture tells which file it came from.
class OwnThemeTest : public ThemeIconCacheTest
{
protected:
    void SetUp() override
    {
        ThemeIconCacheTest::SetUp();
        Icons = FWork.filePath(QStringLiteral("icons"));
        Theme = Icons + QStringLiteral("/vantor-probe");
        ASSERT_TRUE(QDir().mkpath(Theme + QStringLiteral("/actions/16")));
        WriteIndex(QStringLiteral("Probe"));
        WriteProbe(QStringLiteral("#ff0000"));
        QIcon::setThemeSearchPaths({Icons});
        QIcon::setThemeName(QStringLiteral("vantor-probe"));
    }

    void WriteIndex(const QString &name)
    {
        Write(Theme + QStringLiteral("/index.theme"),
              QStringLiteral("[Icon Theme]\nName=%1\nInherits=hicolor\nDirectories=actions/16\n\n"
                             "[actions/16]\nSize=16\nContext=Actions\nType=Fixed\n")
                  .arg(name)
                  .toUtf8());
    }
    // As a package does: the new file written beside and renamed over the old one.
    void WriteProbe(const QString &colour)
    {
        Write(Theme + QStringLiteral("/actions/16/probe.svg"),
              QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                             "<rect width=\"16\" height=\"16\" fill=\"%1\"/></svg>")
                  .arg(colour)
                  .toUtf8());
    }
    static void Write(const QString &path, const QByteArray &bytes)
    {
        const QString fresh = path + QStringLiteral(".new");
        QFile f(fresh);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(fresh, path));
    }
    // A modification time of its own for a file or folder (several changes within one tick
    // of the file system's clock would otherwise keep one time).
    static void SetTime(const QString &path, time_t seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    // The probe's picture as the commands paint it, which must be the theme's; its colour.
    static QRgb ProbeColour()
    {
        const QImage mine = ImageOf(TkdDerivedModesIconEngine::FromTheme(QStringLiteral("probe")).pixmap(QSize(16, 16)));
        EXPECT_EQ(mine, ImageOf(QIcon::fromTheme(QStringLiteral("probe")).pixmap(QSize(16, 16))));
        return mine.isNull() ? 0 : mine.pixel(8, 8);
    }

    QString Icons;
    QString Theme;
};

TEST_F(OwnThemeTest, AChangedThemeLeavesTheFileUnusedAndThePicturesFollowTheTheme)
{
    // Each change puts another picture in the icon's file (as an update of the theme would)
    // but keeps the icon folder's time, unless the change is that folder's.
    const QString folder = Theme + QStringLiteral("/actions/16");
    struct Change {
        const char *what;
        std::function<void()> make;
        QRgb colourAfter;
    };
    const Change changes[] = {
        {"an icon replaced in the theme's icon folder",
         [&] {
             WriteProbe(QStringLiteral("#0000ff"));
             SetTime(folder, 1600000000);
         },
         qRgb(0, 0, 255)},
        {"the theme's index written again",
         [&] {
             WriteProbe(QStringLiteral("#00ff00"));
             SetTime(folder, 1600000000);
             WriteIndex(QStringLiteral("Probe again"));
         },
         qRgb(0, 255, 0)},
        {"an icon cache made for the theme",
         [&] {
             WriteProbe(QStringLiteral("#ffff00"));
             SetTime(folder, 1600000000);
             Write(Theme + QStringLiteral("/icon-theme.cache"), QByteArray(64, '\0'));
         },
         qRgb(255, 255, 0)},
        {"a folder added to the search path",
         [&] {
             WriteProbe(QStringLiteral("#ff00ff"));
             SetTime(folder, 1600000000);
             const QString more = FWork.filePath(QStringLiteral("more-icons"));
             QDir().mkpath(more);
             QIcon::setThemeSearchPaths({Icons, more});
         },
         qRgb(255, 0, 255)},
    };
    SetTime(folder, 1500000000);
    Run(File);
    EXPECT_EQ(ProbeColour(), qRgb(255, 0, 0));
    ASSERT_TRUE(TThemeIconCache::Instance().Save());
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        // Unchanged, the next run takes the picture from the file.
        TThemeIconCache &same = Run(File);
        const QByteArray stamp = TThemeIconCache::ThemeStamp();
        EXPECT_FALSE(same.Find(QStringLiteral("probe"), QSize(16, 16), 1.0, QIcon::Off).isNull());
        change.make();
        EXPECT_NE(TThemeIconCache::ThemeStamp(), stamp);
        // Changed, the file's pictures are not used: the theme's picture as it is now.
        TThemeIconCache &next = Run(File);
        EXPECT_TRUE(next.Find(QStringLiteral("probe"), QSize(16, 16), 1.0, QIcon::Off).isNull());
        EXPECT_FALSE(next.KnownPresence(QStringLiteral("probe")).has_value());
        EXPECT_EQ(ProbeColour(), change.colourAfter);
        ASSERT_TRUE(next.Save());
    }
}

TEST_F(OwnThemeTest, ADamagedFileIsNotUsedAndIsWrittenAgain)
{
    Run(File);
    ASSERT_EQ(ProbeColour(), qRgb(255, 0, 0));
    ASSERT_TRUE(TThemeIconCache::Instance().Save());
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    ASSERT_GT(good.size(), 16 * 16 * 4);
    struct Damage {
        const char *what;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    flipped[flipped.size() - 100] = char(flipped[flipped.size() - 100] ^ 0x5a); // inside the picture
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    const Damage damages[] = {
        {"empty", QByteArray()},
        {"cut in the header", good.left(10)},
        {"cut in the index", good.left(40)},
        {"cut in the picture", good.left(good.size() - 10)},
        {"another layout", wrongMagic},
        {"a picture's bytes changed", flipped},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        QFile w(File);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(d.bytes);
        w.close();
        TThemeIconCache &cache = Run(File);
        // Whatever the damage, the picture painted is the theme's.
        EXPECT_EQ(ProbeColour(), qRgb(255, 0, 0));
        ASSERT_TRUE(cache.Save());
        TThemeIconCache &again = Run(File);
        EXPECT_FALSE(again.Find(QStringLiteral("probe"), QSize(16, 16), 1.0, QIcon::Off).isNull());
    }
}

TEST_F(ThemeIconCacheTest, ADesktopsThemeIsLeftToTheDesktopsIconEngine)
{
    TThemeIconCache::Instance().Open(QString());
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    InstallCommandIconTheme();
    EXPECT_FALSE(TThemeIconCache::Instance().IsOpen());
    EXPECT_EQ(QIcon::themeName(), QStringLiteral("Adwaita"));
}

} // namespace

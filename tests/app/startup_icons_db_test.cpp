// The commands' icons at start-up: the first start of the program renders the theme's SVG
// files and keeps the pictures in the user's cache folder; the next start paints its logged-on
// window from that file, without looking into the theme and without the SVG icon module.
#include "support/testdb.h"
#include "support/testdb_program_start.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(StartupIcons, TheNextStartPaintsTheCommandIconsFromTheCacheWithoutTheSvgModule)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString cache = work.filePath(QStringLiteral("cache"));
    const QString file = cache + QStringLiteral("/vantor/theme-icons.bin");
    const std::map<QString, QString> env{{QStringLiteral("XDG_CACHE_HOME"), cache}};

    const testdb::TStartedProgram first =
        testdb::StartLoggedOn(work.path(), env, [&] { return QFileInfo(file).size() > 0; });
    ASSERT_TRUE(first.LoggedOn) << first.Error.toStdString();
    ASSERT_TRUE(first.Error.isEmpty()) << "no cache file written: " << first.Error.toStdString();
    EXPECT_TRUE(first.Maps.contains("libqsvgicon")) << "the first start renders the theme's files";

    const testdb::TStartedProgram next = testdb::StartLoggedOn(work.path(), env);
    ASSERT_TRUE(next.LoggedOn) << next.Error.toStdString();
    ASSERT_TRUE(next.Maps.contains("libQt6Widgets")) << "the program's libraries were not read";
    EXPECT_FALSE(next.Maps.contains("libqsvgicon")) << "the next start rendered the theme's files again";
}

} // namespace

// The ZIP module is loaded when a workbook is first opened or saved, never at start-up: the
// real program, started with the logon switches the user gives it, paints its logged-on
// connection window without the archive library or the libraries that library pulls in.
// (Without the module: tests/sqltools/fsql_route_test.cpp.)
#include "platform/workbook.h"
#include "support/testdb.h"
#include "support/testdb_program_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {


const char *const LoadedLater[] = {"libvantor_zip.so", "libquazip", "libQt6Core5Compat", "libbz2"};

TEST(ZipModule, TheProgramStartsAndLogsOnWithoutTheArchiveLibraries)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const testdb::TStartedProgram started = testdb::StartLoggedOn(work.path());
    ASSERT_TRUE(started.LoggedOn) << started.Error.toStdString();
    ASSERT_TRUE(started.Maps.contains("libpq")) << "the program's libraries were not read";
    for (const char *lib : LoadedLater)
        EXPECT_FALSE(started.Maps.contains(lib)) << lib << " is loaded at start-up";
}

TEST(ZipModule, AWorkbookSavedAndOpenedAgainGoesThroughTheModuleLoadedOnItsFirstUse)
{
    EXPECT_FALSE(testdb::MapsOf(QStringLiteral("self")).contains("libvantor_zip.so"));
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString file = work.filePath(QStringLiteral("book.xlsx"));
    {
        wb::Workbook book = wb::Workbook::blank();
        book.sheet(0).setText(1, 1, QStringLiteral("表 a"));
        book.save(file);
    }
    EXPECT_TRUE(testdb::MapsOf(QStringLiteral("self")).contains("libvantor_zip.so"));
    const wb::Workbook again = wb::Workbook::open(file);
    EXPECT_EQ(again.sheet(0).text(1, 1), QStringLiteral("表 a"));
}

} // namespace

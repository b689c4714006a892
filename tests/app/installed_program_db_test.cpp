// The program as installed by `cmake --install`: see app/installed_program.h.
#include "app/installed_program.h"

namespace {

// Installs the build into a temporary prefix, checks the files there and then runs the program
// from it, stopping early if the install fails.
TEST(InstalledProgram, RunsFromItsPrefixWithTheBuildFolderOutOfReachUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString prefix = work.filePath(QStringLiteral("prefix"));
    // The run lays empty file systems over both trees, so a prefix inside either would vanish
    // along with the program to start.
    ASSERT_FALSE(prefix.startsWith(installed::kBuildDir + u'/') || prefix.startsWith(installed::kSourceRoot + u'/'));

    // The installation.
    int code = -1;
    const QByteArray output = installed::RunTool(QStringLiteral(VANTOR_CMAKE),
                                                 {QStringLiteral("--install"), installed::kBuildDir, QStringLiteral("--prefix"), prefix}, &code);
    ASSERT_EQ(code, 0) << output.constData();
    installed::ExpectShippedFiles(prefix, false);
    installed::RunsFromItsPrefix(prefix, work);
}

} // namespace

// A test run from a copy of its test program without the workbook module; see without_module.h.
#include "support/without_module.h"
#include "support/test_rerun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace testsupport {

namespace {

constexpr const char *kCopyVariable = "VANTOR_WITHOUT_WORKBOOK_MODULE";

} // namespace

bool WithoutWorkbookModule()
{
    if (!qEnvironmentVariableIsSet(kCopyVariable))
        return false;
    // The two places the program looks in (platform/zip_module.cpp) hold nothing.
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString &place : {bin.filePath(QStringLiteral("libvantor_zip.so")),
                                 bin.filePath(QStringLiteral("../lib/vantor/libvantor_zip.so"))})
        EXPECT_FALSE(QFileInfo::exists(place)) << "the copy finds a module at " << qPrintable(place);
    return true;
}

void RunCurrentTestWithoutWorkbookModule()
{
    // A folder of its own with the program alone in it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy)) << qPrintable(copy);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kCopyVariable), QStringLiteral("1"));
    RerunCurrentTest(copy, env, copy + QStringLiteral(" (no workbook module)"));
}

} // namespace testsupport

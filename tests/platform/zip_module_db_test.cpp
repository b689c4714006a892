// The ZIP module is loaded when a workbook is first opened or saved, never at start-up: the
// real program, started with the logon switches the user gives it, paints its logged-on
// connection window without the archive library or the libraries that library pulls in.
// (Without the module: tests/sqltools/fsql_route_test.cpp.)
#include "platform/workbook.h"
#include "support/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QByteArray mapsOf(const QString &pid)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char *const LoadedLater[] = {"libvantor_zip.so", "libquazip", "libQt6Core5Compat", "libbz2"};

TEST(ZipModule, TheProgramStartsAndLogsOnWithoutTheArchiveLibraries)
{
    const testdb::Params &p = testdb::params();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString mark = work.filePath(QStringLiteral("mark"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTOR_CONFIG_DIR"), work.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("VANTOR_STARTUP_MARK"), mark);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    // Whatever the program writes to its standard error (a sanitizer's report among it)
    // reaches this test's output, whether or not its window appears.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VANTOR_PROGRAM),
                  {QStringLiteral("/H=") + p.host, QStringLiteral("/P=") + p.port,
                   QStringLiteral("/D=") + p.sampleDatabase, QStringLiteral("/U=") + p.user,
                   QStringLiteral("/PS=") + p.password});
    ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    // The mark is written once the logged-on connection window has painted.
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(mark).size() == 0 && program.state() == QProcess::Running && waited.elapsed() < 120000)
        QThread::msleep(20);
    ASSERT_GT(QFileInfo(mark).size(), 0) << "no logged-on window (the program's standard error is above)";
    const QByteArray maps = mapsOf(QString::number(program.processId()));
    program.kill();
    program.waitForFinished(30000);
    ASSERT_TRUE(maps.contains("libpq")) << "the program's libraries were not read";
    for (const char *lib : LoadedLater)
        EXPECT_FALSE(maps.contains(lib)) << lib << " is loaded at start-up";
}

TEST(ZipModule, AWorkbookSavedAndOpenedAgainGoesThroughTheModuleLoadedOnItsFirstUse)
{
    EXPECT_FALSE(mapsOf(QStringLiteral("self")).contains("libvantor_zip.so"));
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString file = work.filePath(QStringLiteral("book.xlsx"));
    {
        wb::Workbook book = wb::Workbook::blank();
        book.sheet(0).setText(1, 1, QStringLiteral("表 a"));
        book.save(file);
    }
    EXPECT_TRUE(mapsOf(QStringLiteral("self")).contains("libvantor_zip.so"));
    const wb::Workbook again = wb::Workbook::open(file);
    EXPECT_EQ(again.sheet(0).text(1, 1), QStringLiteral("表 a"));
}

} // namespace

// The current test run again in a child process; see test_rerun.h. The child is started with
// posix_spawn (support/spawned_program.h), so that it starts the same way every time, under
// ThreadSanitizer too.
#include "support/test_rerun.h"
#include "support/spawned_program.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

namespace {

// Generous: the suite runs several test programs at once on a small machine.
constexpr int kChildMs = 280000;

} // namespace

QString CurrentTestName()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name())
                : QString();
}

void RerunCurrentTest(const QString &program, const QProcessEnvironment &env, const QString &where)
{
    const QString name = CurrentTestName();
    ASSERT_FALSE(name.isEmpty());
    TSpawned child(program, {QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_color=no")}, env);
    ASSERT_TRUE(child.Started()) << qPrintable(child.Error());
    const bool ended = child.Wait(kChildMs);
    const QByteArray &out = child.Output();
    std::fprintf(stdout, "---- %s on %s ----\n%s---- end of child ----\n", qPrintable(name), qPrintable(where),
                 out.constData());
    std::fflush(stdout);
    ASSERT_TRUE(ended) << "the test did not end in the child (" << qPrintable(where) << ")";
    EXPECT_TRUE(child.NormalExit());
    EXPECT_EQ(child.ExitCode(), 0) << "the test failed in the child (" << qPrintable(where) << ", output above)";
    // A filter that matched nothing passes too; the child must have run exactly this test.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << "the child ran no test named " << qPrintable(name);
}

} // namespace testsupport

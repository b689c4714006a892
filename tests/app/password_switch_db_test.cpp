// The password of the logon switch "/PS=" leaves the program's arguments once it is read: the
// real program, started with the logon switches, logs on with it, and what every user of the
// machine reads of its command line (/proc/<pid>/cmdline, which ps shows) holds "/PS=" without
// the password.
#include "support/testdb.h"
#include "support/testdb_program_start.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PasswordSwitch, ThePasswordLeavesTheCommandLineOnceReadAndTheLogonUsesIt)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const testdb::TStartedProgram started = testdb::StartLoggedOn(work.path());
    ASSERT_TRUE(started.LoggedOn) << started.Error.toStdString();
    const QList<QByteArray> args = started.CommandLine.split('\0');
    ASSERT_GT(args.size(), 5) << started.CommandLine.toStdString();
    const QByteArray password = testdb::params().password.toLocal8Bit();
    ASSERT_FALSE(password.isEmpty());
    bool switchSeen = false;
    for (const QByteArray &a : args) {
        EXPECT_FALSE(a.startsWith("/PS=") && a.size() > 4) << a.toStdString();
        switchSeen |= a == "/PS=";
    }
    EXPECT_TRUE(switchSeen) << "the switch itself stays";
    // The user's switch, for contrast, is read as given.
    EXPECT_TRUE(args.contains("/U=" + testdb::params().user.toLocal8Bit()));
}

} // namespace

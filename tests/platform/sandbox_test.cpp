// The test harness itself: the sandbox server answers, a test schema is private and is
// dropped afterwards, and the sample database is there.
#include "support/private_server.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class SandboxTest : public testdb::SchemaTest {};

TEST_F(SandboxTest, SchemaIsFreshAndOnSearchPath)
{
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '%1'").arg(schema())), QStringLiteral("0"));
    exec(QStringLiteral("CREATE TABLE t1 (a int)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relname = 't1' AND n.nspname = '%1'").arg(schema())), schema());
}

TEST(Sandbox, PasswordAuthenticationOverTcp)
{
    const auto &p = testdb::params();
    ASSERT_FALSE(p.host.isEmpty());
    const QByteArray host = p.host.toUtf8(), port = p.port.toUtf8(), user = p.user.toUtf8(), db = p.database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char *vals[] = {host.constData(), port.constData(), user.constData(), "wrong-password", db.constData(), nullptr};
    testdb::ConnPtr c(PQconnectdbParams(keys, vals, 0));
    EXPECT_NE(PQstatus(c.get()), CONNECTION_OK);
    EXPECT_NE(QString::fromUtf8(PQerrorMessage(c.get())).indexOf(QLatin1String("password authentication failed")), -1);
}

TEST(Sandbox, SampleDatabaseIsLoaded)
{
    auto c = testdb::connect(testdb::params().sampleDatabase);
    ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK);
}

// A test program started without its server ends at the first test with a message that says
// what is missing, instead of waiting for the server until ctest's time-out: no connection
// file, and a file whose server has gone (a port where nothing listens).
TEST(Sandbox, WithoutItsServerATestProgramEndsAtOnceAndSaysWhy)
{
    QTemporaryDir dir;
    const int silentPort = testdb::PrivateServer::FreePort();
    const QString stale = dir.filePath(QStringLiteral("stale.env"));
    {
        QFile f(stale);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("export PGHOST='127.0.0.1'\nexport PGPORT='%1'\nexport PGUSER='nobody'\n")
                    .arg(silentPort)
                    .toUtf8());
    }
    struct Case { const char *what; QString envFile; QString said; };
    const Case cases[] = {
        {"no connection file", dir.filePath(QStringLiteral("missing.env")), QStringLiteral("cannot be read")},
        {"a file of a stopped server", stale, QStringLiteral("no server answers at 127.0.0.1:%1").arg(silentPort)},
    };
    for (const Case &c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD", "PGDATABASE", "VANTOR_PG_PORT"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("VANTOR_PG_ENV"), c.envFile);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Sandbox.SampleDatabaseIsLoaded")});
        // Far longer than the one look at the server takes; a program that waits instead runs into it.
        ASSERT_TRUE(program.waitForFinished(120000)) << c.what << ": still running";
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.what;
        EXPECT_EQ(program.exitCode(), 2) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("The tests need the sandbox PostgreSQL server"))) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(c.said)) << c.what << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("scripts/pg-sandbox.sh start"))) << c.what;
        if (program.state() != QProcess::NotRunning)
            program.kill();
    }
}

// The look-alike fixture loads whole into a fresh database, each twin holding the row that
// names it, with roles of its own, so tests that load it at the same time never collide.
class LookAlikeFixtureTest : public testdb::DatabaseTest {};

TEST_F(LookAlikeFixtureTest, LoadsEveryTwinWithRolesOfItsOwn)
{
    const testdb::LookAlikeNames names = testdb::loadLookAlikeNames(database());
    ASSERT_EQ(names.roles.size(), 3);
    EXPECT_TRUE(names.roles[2].endsWith(QLatin1Char(' ')));
    EXPECT_EQ(scalar(QStringLiteral("SELECT who FROM la.\"t \"")), QStringLiteral("la.\"t \""));
    EXPECT_EQ(scalar(QStringLiteral("SELECT who FROM la.t")), QStringLiteral("la.t"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ANY ('{\"%1\",\"%2\",\"%3\"}')")
                         .arg(names.roles[0], names.roles[1], names.roles[2])),
              QStringLiteral("3"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT has_table_privilege('%1', 'la.\"t \"', 'SELECT')").arg(names.roles[2])),
              QStringLiteral("t"));
    TearDown();
    testdb::dropLookAlikeRoles(names);
    const testdb::ConnPtr admin = testdb::connect();
    EXPECT_EQ(testdb::scalar(admin.get(), QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname LIKE '%1%%'").arg(names.roles[0])),
              QStringLiteral("0"));
}

} // namespace

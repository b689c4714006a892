/*
 * Gives the tests their way to the sandbox PostgreSQL server: connection values read once, libpq
 * sessions, psql runs, and temporary schemas, databases and roles. Every path starts at params(),
 * which reads the environment and the connection file and ends the program when no server answers.
 * Tests then work through connect() and exec(), or through psql started by startPsql(), whose
 * results do not pass through this program's own libpq calls. Failures are reported as gtest
 * failures, and a failed assertion in a helper returns from that helper only, so the caller goes
 * on. Objects get their names from uniqueName(), since test programs share one server. What a
 * fixture, HeldLock or ExtraSchemas makes is given back when it ends; copied databases and
 * look-alike roles are left to the caller.
 */
#include "support/testdb.h"
#include "support/scoped_env.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace testdb {

namespace {

// Ends the test program with `why` and what to do about it: a test without its server fails
// at once instead of waiting for a server (or a logon dialog) until ctest's time-out.
[[noreturn]] void NoServer(const QString &why)
{
    std::fprintf(stderr,
                 "\n*** The tests need the sandbox PostgreSQL server: %s\n"
                 "*** Run the suite with scripts/test.sh, or start the server with\n"
                 "***   VANTOR_PG_PORT=<port> bash scripts/pg-sandbox.sh start && bash scripts/load-sample.sh\n"
                 "*** and name its file with VANTOR_PG_ENV=/tmp/vantor-pg-<port>/env.\n\n",
                 qPrintable(why));
    std::fflush(stderr);
    // Ends the whole program, not just the current test, since the remaining tests use the same
    // server.
    std::exit(2);
}

Params loadParams()
{
    Params p;
    const auto env = QProcessEnvironment::systemEnvironment();
    QString envFile = env.value(QStringLiteral("VANTOR_PG_ENV"));
    // With neither variable set this gives /tmp/vantor-pg-55432/env.
    if (envFile.isEmpty())
        envFile = QStringLiteral("/tmp/vantor-pg-%1/env")
                      .arg(env.value(QStringLiteral("VANTOR_PG_PORT"), QStringLiteral("55432")));
    QFile f(envFile);
    QHash<QString, QString> v;
    // An unreadable file is accepted when PGPORT is set: v then stays empty, and the values come
    // from the environment alone.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) && !env.contains(QStringLiteral("PGPORT")))
        NoServer(QStringLiteral("its connection file %1 cannot be read (%2), and PGPORT is not set.")
                     .arg(envFile, f.errorString()));
    if (f.isOpen()) {
        while (!f.atEnd()) {
            QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(QLatin1String("export ")))
                line = line.mid(7);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Skips blank lines and lines without a name before the equals sign. Only the first
            // one splits, so a value may itself contain "=". For example, export PGPORT='55432'
            // loses its first 7 characters, splits at index 6 and, with the quotes taken off,
            // gives PGPORT the value 55432.
            if (eq <= 0)
                continue;
            QString val = line.mid(eq + 1);
            if (val.size() >= 2 && val.startsWith(QLatin1Char('\'')) && val.endsWith(QLatin1Char('\'')))
                val = val.mid(1, val.size() - 2);
            v.insert(line.left(eq), val);
        }
    }
    auto pick = [&](const char *name) {
        const QString n = QString::fromLatin1(name);
        // A variable that is set but empty also wins over the file, because the test is contains()
        // and not whether there is a value.
        return env.contains(n) ? env.value(n) : v.value(n);
    };
    p.host = pick("PGHOST");
    p.port = pick("PGPORT");
    p.user = pick("PGUSER");
    p.password = pick("PGPASSWORD");
    p.database = pick("PGDATABASE");
    p.sampleDatabase = pick("VANTOR_SAMPLE_DB");
    if (p.sampleDatabase.isEmpty())
        p.sampleDatabase = QStringLiteral("vantor_sample");
    p.tablespace = pick("VANTOR_TBS");
    // A file left by a server that has stopped: one short look, so that the first test does
    // not wait for each of its connections in turn.
    const QByteArray host = p.host.toUtf8(), port = p.port.toUtf8();
    const char *keys[] = {"host", "port", "connect_timeout", nullptr};
    const char *vals[] = {host.constData(), port.constData(), "20", nullptr};
    // A ping needs no valid user or password, and connect_timeout limits the wait to 20 seconds.
    // Only silence ends the program: a server that answers but refuses connections, as during its
    // start-up, passes here and shows up in connect().
    if (PQpingParams(keys, vals, 0) == PQPING_NO_RESPONSE)
        NoServer(QStringLiteral("no server answers at %1:%2 (the values of %3).")
                     .arg(p.host.isEmpty() ? QStringLiteral("(the default socket)") : p.host, p.port, envFile));
    return p;
}

} // namespace

const Params &params()
{
    // Loaded and pinged at the first call only, so a later change to the environment does not
    // alter these values.
    static const Params p = loadParams();
    return p;
}

ConnPtr connect(const QString &database)
{
    const Params &p = params();
    // These byte arrays must outlive the PQconnectdbParams call, because vals holds bare pointers
    // into them.
    const QByteArray host = p.host.toUtf8(), port = p.port.toUtf8(), user = p.user.toUtf8(),
                     pass = p.password.toUtf8(),
                     db = (database.isEmpty() ? p.database : database).toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "application_name", nullptr};
    const char *vals[] = {host.constData(), port.constData(), user.constData(), pass.constData(),
                          db.constData(), "vantor-test", nullptr};
    // The final 0 makes libpq take dbname as a plain name and not expand it as a connection
    // string.
    ConnPtr c(PQconnectdbParams(keys, vals, 0));
    // Notices (such as a ROLLBACK with no transaction at tear-down) are not test output.
    PQsetNoticeProcessor(c.get(), [](void *, const char *) {}, nullptr);
    if (PQstatus(c.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect to the sandbox server (" << host.constData() << ":"
                      << port.constData() << "/" << db.constData()
                      << "); start it with scripts/pg-sandbox.sh start: " << PQerrorMessage(c.get());
    }
    // The handle is returned after a failed connection too, so a caller that must not go on checks
    // PQstatus rather than the pointer.
    return c;
}

void exec(PGconn *conn, const QString &sql)
{
    ASSERT_NE(conn, nullptr);
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    // The message belongs to the result, so it is copied before PQclear; the result is cleared
    // before the assertion, which may return.
    const std::string err = ok ? std::string() : std::string(PQresultErrorMessage(r));
    PQclear(r);
    ASSERT_TRUE(ok) << sql.toStdString() << "\n" << err;
}

void lockInBlock(PGconn *conn, const QString &lock)
{
    ASSERT_NE(conn, nullptr);
    const QByteArray statement = lock.toUtf8();
    QDeadlineTimer deadline(60000);
    for (;;) {
        // SET LOCAL ends with the block, so each try sets the time limit again. Once the lock is
        // held the limit stays in force until the caller ends the block: later statements there
        // also wait at most 50 ms for a lock.
        exec(conn, QStringLiteral("BEGIN; SET LOCAL lock_timeout = '50ms'"));
        PGresult *r = PQexec(conn, statement.constData());
        // Only a statement that returns no rows counts as held. A SELECT that takes a lock would
        // give PGRES_TUPLES_OK and end in the assertion on the state below.
        const bool held = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QByteArray state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const std::string error = PQresultErrorMessage(r);
        PQclear(r);
        if (held)
            return;
        // The failed LOCK has aborted the block, so it must be undone before the next BEGIN. Doing
        // it before the assertions also leaves the session outside a block when they fail.
        exec(conn, QStringLiteral("ROLLBACK"));
        ASSERT_EQ(state, QByteArray("55P03")) << lock.toStdString() << "\n" << error; // lock_not_available
        ASSERT_FALSE(deadline.hasExpired()) << lock.toStdString() << ": not held within a minute";
    }
}

HeldLock::HeldLock(const QString &lock, const QString &database, bool catalogLock, int boundSeconds)
    : FConn(connect(database)), FLock(lock)
{
    if (PQstatus(FConn.get()) != CONNECTION_OK)
        return;
    FPid = PQbackendPID(FConn.get());
    // Set for the session before any block begins: inside one, the ROLLBACK after a failed try in
    // lockInBlock would undo it. The server counts idle time, so each statement sent in the block
    // starts the bound afresh.
    exec(FConn.get(), QStringLiteral("SET idle_in_transaction_session_timeout = '%1s'").arg(boundSeconds));
    if (catalogLock) {
        lockInBlock(FConn.get(), lock);
    } else {
        exec(FConn.get(), QStringLiteral("BEGIN"));
        exec(FConn.get(), lock);
    }
}

HeldLock::~HeldLock()
{
    Release();
}

bool HeldLock::TakenAway()
{
    // Once the loss is seen or the lock released, the stored answer is returned without asking the
    // server. Before that, each call sends a statement and so restarts the idle time the bound
    // measures.
    if (!FReleased && !FTakenAway && FConn) {
        // A session the server ended answers nothing more.
        PGresult *r = PQexec(FConn.get(), "SELECT 1");
        FTakenAway = PQresultStatus(r) != PGRES_TUPLES_OK;
        PQclear(r);
    }
    return FTakenAway;
}

void HeldLock::Release()
{
    if (FReleased || !FConn)
        return;
    if (!TakenAway()) {
        PGresult *r = PQexec(FConn.get(), "ROLLBACK");
        // Catches a session that ended between the check above and this ROLLBACK.
        FTakenAway = PQresultStatus(r) != PGRES_COMMAND_OK;
        PQclear(r);
    }
    // Makes a second call, such as the destructor's after an explicit Release(), do nothing and
    // report nothing twice.
    FReleased = true;
    EXPECT_FALSE(FTakenAway) << FLock.toStdString()
                             << ": the server took the lock away at the test's bound; the wait that was to end went on";
}

QString scalar(PGconn *conn, const QString &sql)
{
    // A null connection gives an empty string without a test failure, unlike exec(), which
    // asserts.
    if (!conn)
        return QString();
    PGresult *r = PQexec(conn, sql.toUtf8().constData());
    QString out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        // No row, an SQL NULL and an empty text all come back empty; a test that must tell them
        // apart has to do so in its SQL.
        if (PQntuples(r) > 0 && PQnfields(r) > 0)
            out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    } else {
        ADD_FAILURE() << sql.toStdString() << "\n" << PQresultErrorMessage(r);
    }
    PQclear(r);
    return out;
}

QString uniqueName(const QString &prefix)
{
    static QAtomicInt counter;
    // For example, prefix "t" in process 4711 gives t_4711_0_532017 at first, then t_4711_1_ and
    // another random number. The counter separates names within a program, the process id
    // separates programs running together, and the random part helps against names left by an
    // earlier process with the same id. A lower-case prefix keeps the name usable without quotes.
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->bounded(1000000));
}

namespace {
// psql started as the sandbox user on `database` with `args` after the connection's, the
// client encoding UTF8 and `searchPath` first on the search path.
void startPsql(QProcess &psql, const QString &database, const QString &searchPath, const QStringList &args)
{
    const Params &p = params();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    // An empty searchPath leaves an inherited PGOPTIONS untouched; psqlFileOutputStartedIn depends
    // on that.
    if (!searchPath.isEmpty())
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c search_path=%1,public").arg(searchPath));
    psql.setProcessEnvironment(env);
    psql.start(QStringLiteral("psql"), QStringList{QStringLiteral("-X"), QStringLiteral("-h"), p.host, QStringLiteral("-p"),
                                                   p.port, QStringLiteral("-U"), p.user, QStringLiteral("-d"),
                                                   database.isEmpty() ? p.database : database}
                                           + args);
}
} // namespace

QString psqlValue(const QString &sql, const QString &searchPath, const QString &database)
{
    QProcess psql;
    startPsql(psql, database, searchPath,
              {QStringLiteral("-At"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), sql});
    // Also true when psql could not be started. ON_ERROR_STOP turns an SQL error into a non-zero
    // exit code.
    if (!psql.waitForFinished(60000) || psql.exitCode() != 0) {
        ADD_FAILURE() << "psql: " << sql.toStdString() << "\n" << psql.readAllStandardError().toStdString();
        return QString();
    }
    QString out = QString::fromUtf8(psql.readAllStandardOutput());
    // Takes off only the line break psql adds after the last row, so one that belongs to the value
    // stays.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString psqlFile(const QString &path, const QString &searchPath, const QString &database, const QStringList &options)
{
    QProcess psql;
    startPsql(psql, database, searchPath, QStringList{QStringLiteral("-q")} + options + QStringList{QStringLiteral("-f"), path});
    // The exit code is not checked: errors in the file are part of the messages the caller judges.
    if (!psql.waitForFinished(120000)) {
        ADD_FAILURE() << "psql did not end: " << path.toStdString();
        return QString();
    }
    return QString::fromUtf8(psql.readAllStandardError());
}

void startPsqlFile(QProcess &psql, const QString &path, const QString &searchPath)
{
    startPsql(psql, QString(), searchPath, {QStringLiteral("-q"), QStringLiteral("-f"), path});
}

QString psqlFileOutput(const QString &path, const QString &database)
{
    QProcess psql;
    startPsql(psql, database, QString(), {QStringLiteral("-q"), QStringLiteral("-At"), QStringLiteral("-f"), path});
    if (!psql.waitForFinished(120000)) {
        ADD_FAILURE() << "psql did not end: " << path.toStdString();
        return QString();
    }
    QString out = QString::fromUtf8(psql.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString psqlFileOutputStartedIn(const QString &path, const QByteArray &searchPath, const QString &database)
{
    // Set in this process's environment, which psql inherits as bytes.
    const testsupport::ScopedEnv options("PGOPTIONS", "-c search_path=" + searchPath);
    // Reaches psql because psqlFileOutput passes startPsql no search path of its own. The variable
    // must stay set until psql has been started.
    return psqlFileOutput(path, database);
}

QString copySampleDatabase(const QString &prefix)
{
    const Params &p = params();
    // Connects to the postgres database because CREATE DATABASE fails while another session is
    // connected to its template.
    ConnPtr admin = connect(QStringLiteral("postgres"));
    const QString copy = uniqueName(prefix);
    const QByteArray sql = QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2_template\"").arg(copy, p.sampleDatabase).toUtf8();
    QString error;
    // Up to 30 tries with half a second after each, so about 15 seconds of waiting. Any error is
    // retried, and the last one is reported.
    for (int i = 0; i < 30; ++i) {
        PGresult *r = PQexec(admin.get(), sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        if (ok)
            return copy;
        QThread::msleep(500);
    }
    ADD_FAILURE() << "cannot copy the sample database: " << error.toStdString();
    return QString();
}

LookAlikeNames loadLookAlikeNames(const QString &database)
{
    QFile file(QStringLiteral(VANTOR_TEST_DATA_DIR "/look_alike_names.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    QString sql = QString::fromUtf8(file.readAll());
    // An empty prefix gives a name such as _4711_0_532017; mid(1) drops the leading underscore,
    // leaving the tag 4711_0_532017.
    const QString tag = uniqueName(QString()).mid(1).toLower();
    // The suffix goes right after la_r / La_r, so the third role keeps its blank at the end.
    sql.replace(QStringLiteral("la_r"), QStringLiteral("la_r_") + tag);
    // Both replacements are case-sensitive, so neither touches the other's names. The role names
    // listed below must match the text they produce.
    sql.replace(QStringLiteral("La_r"), QStringLiteral("La_r_") + tag);
    LookAlikeNames names;
    names.roles = {QStringLiteral("la_r_") + tag, QStringLiteral("La_r_") + tag, QStringLiteral("la_r_") + tag + QLatin1Char(' ')};
    QProcess psql;
    startPsql(psql, database, QString(),
              {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"), QStringLiteral("-")});
    psql.write(sql.toUtf8());
    // psql reads its script from standard input here ("-f -") and would wait for more without this
    // end of file.
    psql.closeWriteChannel();
    if (!psql.waitForFinished(60000) || psql.exitCode() != 0)
        ADD_FAILURE() << "psql could not load the look-alike names:\n" << psql.readAllStandardError().toStdString();
    // Returned after a failed load too, so that dropLookAlikeRoles can remove roles made before
    // the error.
    return names;
}

namespace {
QString quotedName(QString name)
{
    // A quote inside the name is doubled, so a"b becomes "a""b". The name is taken by value
    // because replace() changes it.
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
} // namespace

void dropLookAlikeRoles(const LookAlikeNames &names)
{
    if (names.roles.isEmpty())
        return;
    ConnPtr admin = connect(QStringLiteral("postgres"));
    QStringList quoted;
    for (const QString &role : names.roles)
        quoted << quotedName(role);
    // One statement drops all the roles or none. The server refuses while a role still owns
    // objects or holds privileges in a database, which is why that database goes first.
    exec(admin.get(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(quoted.join(QStringLiteral(", "))));
}

ExtraSchemas::ExtraSchemas(const QStringList &names) : FNames(names)
{
    ConnPtr c = connect();
    for (const QString &n : FNames)
        exec(c.get(), QStringLiteral("CREATE SCHEMA %1").arg(quotedName(n)));
}

ExtraSchemas::~ExtraSchemas()
{
    // Uses a new connection, so the clean-up does not depend on the state of the test's own
    // session.
    ConnPtr c = connect();
    for (const QString &n : FNames)
        exec(c.get(), QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quotedName(n)));
}

void dropDatabase(const QString &name)
{
    ConnPtr admin = connect(QStringLiteral("postgres"));
    // Sent from the postgres database, since a session cannot drop the database it is connected
    // to.
    exec(admin.get(), QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
}

void SchemaTest::SetUp()
{
    FConn = connect();
    ASSERT_EQ(PQstatus(FConn.get()), CONNECTION_OK);
    // The name is stored before the schema is made, so TearDown, which gtest runs even after a
    // fatal failure here, can clean up whatever came of it.
    FSchema = uniqueName(QStringLiteral("t"));
    exec(QStringLiteral("CREATE SCHEMA %1").arg(FSchema));
    exec(QStringLiteral("SET search_path TO %1, public").arg(FSchema));
}

void SchemaTest::TearDown()
{
    if (FConn && PQstatus(FConn.get()) == CONNECTION_OK && !FSchema.isEmpty()) {
        // Ends a block the test left open or failed: in a failed one DROP SCHEMA would be refused,
        // and in an open one it would be lost when the connection closes. Outside a block this
        // gives only a warning, which connect() silences.
        PGresult *r = PQexec(FConn.get(), "ROLLBACK");
        PQclear(r);
        exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(FSchema));
    }
    FConn.reset();
}

void DatabaseTest::SetUp()
{
    ConnPtr admin = connect();
    ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK);
    FDatabase = uniqueName(QStringLiteral("tdb"));
    // template0 is the template that allows an encoding and locale other than its own. The C
    // locale makes text sort by byte value, whatever the server's default.
    testdb::exec(admin.get(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'").arg(FDatabase));
    FConn = connect(FDatabase);
    ASSERT_EQ(PQstatus(FConn.get()), CONNECTION_OK);
}

void DatabaseTest::TearDown()
{
    // The test's own session is closed before the drop; FORCE ends any others still connected to
    // the database.
    FConn.reset();
    if (FDatabase.isEmpty())
        return;
    ConnPtr admin = connect();
    if (PQstatus(admin.get()) == CONNECTION_OK)
        testdb::exec(admin.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FDatabase));
}

} // namespace testdb

#pragma once
// Access to the sandbox server that scripts/test.sh starts. Connection values come from
// the env file written by scripts/pg-sandbox.sh (path in VANTOR_PG_ENV, else the default
// sandbox's file); variables already set in the environment win.
#include "support/qstring_printer.h"
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

class QProcess;

namespace testdb {

struct Params {
    QString host, port, user, password, database;
    QString sampleDatabase; // the sample business database loaded by the scripts
    QString tablespace;     // a tablespace of the sandbox; empty when the sandbox has none
};

// The connection values. Without a connection file (and no PGPORT in the environment), or when
// no server answers at its address, the test program ends at the first call with a message
// that says so.
const Params &params();

// A libpq connection to `database` (the test database when empty); fails the test on error.
struct PGconnDeleter { void operator()(PGconn *c) const { if (c) PQfinish(c); } };
using ConnPtr = std::unique_ptr<PGconn, PGconnDeleter>;
ConnPtr connect(const QString &database = QString());

// Runs one statement and fails the current test when it does not succeed.
void exec(PGconn *conn, const QString &sql);
// First column of the first row, as text (empty when no row).
QString scalar(PGconn *conn, const QString &sql);

// Begins a block on `conn` and takes `lock` (a LOCK TABLE statement) in it, for a test that holds
// a catalog or view other tests read too; the caller ends the block. A LOCK that waits stands in
// the table's queue, and every later request it conflicts with waits behind it. Were the session
// it waits for idle in a block whose own client waits in that queue, nothing would move again,
// and the server cannot see that cycle. So each try waits 50 ms at most: the block is undone and
// the lock tried again until it is held (a minute at most; then the test fails).
void lockInBlock(PGconn *conn, const QString &lock);

// A session of its own that holds a lock in an open block, for a test whose program statement
// (or child program) waits for that lock until Esc, a stop or a lost session ends the wait. A
// wait that nothing ends would otherwise hold the test until ctest's time-out: so the block
// has a bound (the server's idle_in_transaction_session_timeout, 120 s by default, far beyond
// what the test's own steps take however loaded the machine). At the bound the server ends
// the session, the waiting work gets its lock and goes on, and the test fails with a message:
// Release() (also at the end of the object's life) reports it, and TakenAway() says so.
class HeldLock {
public:
    // `lock` is a LOCK TABLE statement (or any statement that takes what the test holds);
    // `catalogLock` takes it as lockInBlock does, for a catalog or view other tests read too.
    explicit HeldLock(const QString &lock, const QString &database = QString(), bool catalogLock = false,
                      int boundSeconds = 120);
    ~HeldLock();
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    // Ends the block (once); a block the bound ended is reported as a test failure.
    void Release();
    // The server ended the block at the bound: the wait the test meant to end went on.
    bool TakenAway();
    PGconn *conn() const { return FConn.get(); }
    int pid() const { return FPid; }
private:
    ConnPtr FConn;
    QString FLock;
    int FPid = 0;
    bool FReleased = false;
    bool FTakenAway = false;
};

// The first value psql itself prints for a statement (-At, UTF-8), run in the test database
// (or `database`) as the sandbox user with `searchPath` first on the search path: the
// reader that is not this program. Fails the test when psql fails.
QString psqlValue(const QString &sql, const QString &searchPath = QString(), const QString &database = QString());
// Runs a file with psql as a user does (`psql -X -q -f`, going on after errors unless `options`
// say otherwise, such as "-v ON_ERROR_STOP=1") in the test database (or `database`) as the
// sandbox user, with the client encoding UTF8 (unless the file sets its own) and `searchPath`
// first on the search path: the judge of what the same text does. Returns what psql wrote to
// its standard error (its messages); fails the test when psql does not end.
QString psqlFile(const QString &path, const QString &searchPath = QString(), const QString &database = QString(),
                 const QStringList &options = {});

// The same run started, for a test that acts on the server while psql runs: the caller waits
// for its end and reads what it wrote (its notifications go to its standard output).
void startPsqlFile(QProcess &psql, const QString &path, const QString &searchPath = QString());

// The same run with psql's unaligned output of the file's rows (-At): what it printed, the last
// line break taken off. Fails the test when psql does not end.
QString psqlFileOutput(const QString &path, const QString &database = QString());
// The same from psql started in a schema: its session's start-up search path is `searchPath`
// alone, given as the start-up option's bytes (PGOPTIONS="-c search_path=…", which the server
// reads in the database's encoding), so RESET returns to it.
QString psqlFileOutputStartedIn(const QString &path, const QByteArray &searchPath, const QString &database = QString());

// A fresh copy of the sample database, made from its template; the copy is retried for a
// while when the server is still ending the sessions of an earlier copy. Empty (with a test
// failure) when no copy could be made. The caller drops it with dropDatabase.
QString copySampleDatabase(const QString &prefix);
// Drops a database, ending its sessions.
void dropDatabase(const QString &name);

// A fresh schema for one test in the test database, dropped afterwards.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    PGconn *conn() const { return FConn.get(); }
    const QString &schema() const { return FSchema; }
    void exec(const QString &sql) { testdb::exec(conn(), sql); }
    QString scalar(const QString &sql) { return testdb::scalar(conn(), sql); }
private:
    ConnPtr FConn;
    QString FSchema;
};

// A fresh database for one test, dropped afterwards (for tests that need a whole database).
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    PGconn *conn() const { return FConn.get(); }
    const QString &database() const { return FDatabase; }
    void exec(const QString &sql) { testdb::exec(conn(), sql); }
    QString scalar(const QString &sql) { return testdb::scalar(conn(), sql); }
private:
    ConnPtr FConn;
    QString FDatabase;
};

// A name that no other test running at the same time uses.
QString uniqueName(const QString &prefix);

// Schemas a test makes beside its own (names that need quotes are quoted), in the test
// database, dropped with what they hold when the object goes, also when an assertion ends the
// test early.
class ExtraSchemas {
public:
    explicit ExtraSchemas(const QStringList &names);
    ~ExtraSchemas();
    ExtraSchemas(const ExtraSchemas &) = delete;
    ExtraSchemas &operator=(const ExtraSchemas &) = delete;
private:
    QStringList FNames;
};

// Pairs of objects of every kind whose names differ only by a blank, by letter case, by
// double quotes inside the name or by a dot (tests/support/data/look_alike_names.sql), each
// holding something that names it, so a command that reaches the twin shows. Loaded into
// `database` with psql. Roles belong to the whole cluster, so the three look-alike roles get
// a suffix of their own per load (la_r_<n>, "La_r_<n>", "la_r_<n> "), kept in `roles`;
// dropLookAlikeRoles removes them after the database is dropped.
struct LookAlikeNames {
    QStringList roles; // the lower-case, the mixed-case and the blank-ended role, in that order
};
LookAlikeNames loadLookAlikeNames(const QString &database);
void dropLookAlikeRoles(const LookAlikeNames &names);

} // namespace testdb

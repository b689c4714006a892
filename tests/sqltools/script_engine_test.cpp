// The script engine on the sandbox server: the log line by line, statements that return rows
// refused before they are sent, calls without FROM, the stop at the first error, files that
// cannot be read, the script's own blocks, the run's session of its own, COPY data from the
// script (broken data and refused COPY statements included) and pg_dump plain scripts
// restored into a fresh database.
#include "core/kdsub_service.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "sqltools/script_engine.h"
#include "support/qstring_printer.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "support/testdb_layer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TLogged {
    QStringList Lines;
    QList<int> Marked; // indexes of marked lines
};

class ScriptEngineTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        Connect(Conn);
    }
    void Connect(db::Connection &conn, const QString &database = QString())
    {
        testdb::setLayerParams(conn, database);
        conn.setParam(QStringLiteral("MetaDefSchema"), schema());
        conn.open();
        if (database.isEmpty())
            conn.execute(QStringLiteral("SET search_path TO \"%1\"").arg(schema()));
    }
    QString File(const QString &name, const QString &text, TFileEncoding enc = TFileEncoding::Utf8)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeFileText(text, enc));
        return path;
    }
    TScriptRunResult Run(const QStringList &files, TScriptRunOptions options = {}, db::Connection *conn = nullptr)
    {
        Log = TLogged();
        TScriptEngine engine;
        engine.OnLog = [this](const QString &text, bool marked) {
            if (marked)
                Log.Marked << int(Log.Lines.size());
            Log.Lines << text;
        };
        return engine.Run(conn ? *conn : Conn, files, options);
    }
    db::Connection Conn;
    QTemporaryDir Dir;
    TLogged Log;
};

TEST_F(ScriptEngineTest, LogShowsEachStatementAndEachFailureExactly)
{
    exec("CREATE TABLE t (id int PRIMARY KEY, name text)");
    exec("CREATE TABLE calls (n int)");
    exec("CREATE SEQUENCE s");
    // A function that leaves a trace: a refused SELECT must never reach it.
    exec("CREATE FUNCTION traced() RETURNS SETOF int LANGUAGE sql AS 'INSERT INTO calls VALUES (1) RETURNING n'");
    const QString path = File(QStringLiteral("a.sql"),
                              QStringLiteral("REM a remark before\n"
                                             "INSERT INTO t VALUES (1, 'one');\n"
                                             "INSERT INTO t\n  VALUES (1,\n  'again');\n"  // 3 lines: the key fails
                                             "SELECT pg_catalog.setval('s', 42, true);\n"
                                             "SELECT * FROM traced();\n"
                                             "INSERT INTO t\nVALUES\n(\n2, 'x'\n) oops\n;\n"  // 5 lines: a syntax error
                                             ";\n"
                                             "UPDATE t\n   SET name = 'uno'\n WHERE id = 1\n"));
    const TScriptRunResult r = Run({path});
    EXPECT_EQ(r.End, TScriptEnd::Completed);
    EXPECT_EQ(r.Errors, 3);
    EXPECT_EQ(r.Completed, QList<bool>{false});
    ASSERT_GE(Log.Lines.size(), 12);
    const QStringList expectedHead{
        QString(),
        QStringLiteral("スクリプト実行 [ ") + path + QStringLiteral(" ]"),
        QStringLiteral("《正常終了》"),
        QStringLiteral("《エラー》"),
        QStringLiteral("INSERT INTO t"),
        QStringLiteral("  VALUES (1,"),
        QStringLiteral("  'again');"),
    };
    EXPECT_EQ(Log.Lines.mid(0, 7), expectedHead);
    EXPECT_TRUE(Log.Lines.at(7).contains(QStringLiteral("duplicate key value"))) << qPrintable(Log.Lines.at(7));
    // DETAIL follows on its own line; then the setval call and the refused query.
    int i = Log.Lines.indexOf(QStringLiteral("《正常終了》"), 8);
    ASSERT_GT(i, 0);
    EXPECT_EQ(Log.Lines.mid(i + 1, 3), (QStringList{"《エラー》", "SELECT * FROM traced();", "SELECT 文は処理対象外です。"}));
    EXPECT_EQ(Log.Lines.mid(i + 4, 6), (QStringList{"《エラー》", "INSERT INTO t", "VALUES", "(", "  -- (中略) --", ") oops"}));
    EXPECT_TRUE(Log.Lines.at(i + 10).contains(QStringLiteral("syntax error"))) << qPrintable(Log.Lines.at(i + 10));
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("《正常終了》"));
    // Every "《エラー》" line and only those are marked.
    QList<int> failures;
    for (int k = 0; k < Log.Lines.size(); ++k)
        if (Log.Lines.at(k) == QStringLiteral("《エラー》"))
            failures << k;
    EXPECT_EQ(Log.Marked, failures);

    EXPECT_EQ(scalar("SELECT count(*) FROM calls"), QStringLiteral("0")); // never sent
    EXPECT_EQ(scalar("SELECT last_value FROM s"), QStringLiteral("42"));
    EXPECT_EQ(scalar("SELECT string_agg(name, ',') FROM t"), QStringLiteral("uno"));
}

TEST_F(ScriptEngineTest, StopOnErrorEndsTheRunAndUnreadableFilesEndItToo)
{
    exec("CREATE TABLE t (id int)");
    const QString bad = File(QStringLiteral("bad.sql"), QStringLiteral("INSERT INTO nowhere VALUES (1);\nINSERT INTO t VALUES (1);\n"));
    const QString good = File(QStringLiteral("good.sql"), QStringLiteral("INSERT INTO t VALUES (2);\n"));
    TScriptRunOptions stop;
    stop.StopOnError = true;
    TScriptRunResult r = Run({bad, good}, stop);
    EXPECT_EQ(r.End, TScriptEnd::Stopped);
    EXPECT_EQ(r.Errors, 1);
    EXPECT_EQ(r.Completed, (QList<bool>{false, false}));
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), QStringLiteral("0"));

    // Without the stop the run goes on; the good file ran to its end.
    r = Run({bad, good});
    EXPECT_EQ(r.End, TScriptEnd::Completed);
    EXPECT_EQ(r.Completed, (QList<bool>{false, true}));
    EXPECT_EQ(scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), QStringLiteral("1,2"));

    // A missing file and a folder are logged and counted; the run stops there.
    for (const QString &entry : {Dir.filePath(QStringLiteral("missing.sql")), Dir.path()}) {
        r = Run({good, entry, good});
        EXPECT_EQ(r.End, TScriptEnd::ReadError);
        EXPECT_EQ(r.Errors, 1);
        EXPECT_EQ(r.Completed, (QList<bool>{true, false, false}));
        EXPECT_FALSE(r.ReadError.isEmpty());
        EXPECT_EQ(Log.Lines.at(Log.Lines.indexOf(QStringLiteral("《エラー》")) + 1), r.ReadError.section(u'\r', 0, 0));
    }
}

// A block the script opens is the script's, as under psql: its first error fails it, the
// statements after it are refused until its end, and its COMMIT is answered with ROLLBACK,
// which the log names as the failure it is. A block the run leaves open (here over two files)
// is rolled back at the end: the log says so, its lost changes count as an error, and the files
// that ran in it did not run to a stored end. Before, every statement ran under a savepoint
// of its own, so the failure undid only itself and the COMMIT stored the rest.
TEST_F(ScriptEngineTest, AScriptsOwnBlockFailsAtItsFirstErrorAndABlockLeftOpenIsRolledBack)
{
    exec("CREATE TABLE t (id int PRIMARY KEY)");
    const QString path = File(QStringLiteral("tx.sql"), QStringLiteral("INSERT INTO t VALUES (1);\n"
                                                                        "BEGIN;\n"
                                                                        "INSERT INTO t VALUES (2);\n"
                                                                        "INSERT INTO t VALUES (2);\n" // fails the block
                                                                        "INSERT INTO t VALUES (3);\n"
                                                                        "COMMIT;\n"
                                                                        "INSERT INTO t VALUES (4);\n"));
    TScriptRunResult r = Run({path});
    EXPECT_EQ(r.Errors, 3) << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_EQ(scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), QStringLiteral("1,4"));
    const qsizetype commit = Log.Lines.indexOf(QStringLiteral("COMMIT;"));
    ASSERT_GT(commit, 0) << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_EQ(Log.Lines.at(commit - 1), TScriptEngine::FailureLine());
    EXPECT_TRUE(Log.Lines.at(commit + 1).contains(QStringLiteral("ロールバックされました"))) << qPrintable(Log.Lines.at(commit + 1));
    EXPECT_TRUE(Log.Lines.at(commit - 2).contains(QStringLiteral("current transaction is aborted")))
        << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_FALSE(Conn.inTransaction());

    // A block that spans two files and is never ended: both files count as not completed.
    const QString open = File(QStringLiteral("open.sql"), QStringLiteral("BEGIN;\nINSERT INTO t VALUES (5);\n"));
    const QString more = File(QStringLiteral("more.sql"), QStringLiteral("INSERT INTO t VALUES (6);\n"));
    const QString after = File(QStringLiteral("after.sql"), QStringLiteral("SELECT 1;\n"));
    r = Run({after, open, more});
    EXPECT_EQ(r.End, TScriptEnd::Completed);
    EXPECT_EQ(r.Errors, 1) << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_EQ(r.Completed, (QList<bool>{true, false, false}));
    EXPECT_EQ(Log.Lines.mid(Log.Lines.size() - 2),
              (QStringList{TScriptEngine::FailureLine(), TScriptEngine::OpenBlockRolledBackText()}));
    EXPECT_EQ(Log.Marked.last(), Log.Lines.size() - 2);
    EXPECT_FALSE(Conn.inTransaction());
    EXPECT_EQ(scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), QStringLiteral("1,4"));

    // Stopped at its first error inside its block: the failed block is rolled back and said
    // so, without counting its failure twice.
    exec("TRUNCATE t");
    TScriptRunOptions stop;
    stop.StopOnError = true;
    r = Run({path}, stop);
    EXPECT_EQ(r.End, TScriptEnd::Stopped);
    EXPECT_EQ(r.Errors, 1) << qPrintable(Log.Lines.join(u'\n')); // the duplicate key
    EXPECT_EQ(Log.Lines.last(), TScriptEngine::OpenBlockRolledBackText());
    EXPECT_FALSE(Conn.inTransaction());
    EXPECT_EQ(scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), QStringLiteral("1"));
}

TEST_F(ScriptEngineTest, CopyDataComeFromTheScriptAndFailAlone)
{
    exec("CREATE TABLE t (id int, name text)");
    const QString path = File(QStringLiteral("copy.sql"),
                              QStringLiteral("COPY t (id, name) FROM stdin;\n"
                                             "1\t東京\n2\t\\N\n"
                                             "\\.\n"
                                             "COPY t (id, name) FROM stdin;\n"
                                             "3\tx\nnot a number\ty\n"      // broken data: this COPY fails alone
                                             "\\.\n"
                                             "COPY missing (id) FROM stdin;\n"
                                             // The server refused the COPY and asked for no
                                             // data: the lines after it are statements, as
                                             // psql reads them, and "\." a client command.
                                             "INSERT INTO t VALUES (7, 'seven');\n"
                                             "\\.\n"
                                             "INSERT INTO t VALUES (4, 'after');\n"
                                             "\\connect other\n"));
    const TScriptRunResult r = Run({path});
    EXPECT_EQ(r.Errors, 4) << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_EQ(scalar("SELECT string_agg(id || ':' || coalesce(name, 'NULL'), ',' ORDER BY id) FROM t"),
              QStringLiteral("1:東京,2:NULL,4:after,7:seven"));
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("\\."))) << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("\\connect other")));
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("psql のコマンドは実行できません。")));
    // The connection is usable afterwards: copy mode was left cleanly.
    EXPECT_EQ(Conn.execute(QStringLiteral("INSERT INTO t VALUES (5, 'z')")), 1);

    // A COPY whose own line holds bytes that are no text of the encoding is not sent, and its
    // data lines are not read as statements either.
    const QString raw = Dir.filePath(QStringLiteral("copy-bytes.sql"));
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("COPY t (id, name) FROM stdin; -- \xb0\xa1\n"
            "DROP TABLE t;\n"
            "\\.\n"
            "INSERT INTO t VALUES (6, 'six');\n");
    f.close();
    const TScriptRunResult bytes = Run({raw});
    EXPECT_EQ(bytes.Errors, 1) << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_TRUE(Log.Lines.contains(TScriptEngine::UndecodableText(1, QStringLiteral("UTF-8"))))
        << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_TRUE(Log.Lines.contains(TScriptEngine::SkippedCopyDataText(2, 2))) << qPrintable(Log.Lines.join(u'\n'));
    EXPECT_EQ(scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), QStringLiteral("1,2,4,5,6,7"));
}

TEST_F(ScriptEngineTest, ScriptsInEveryEncodingRun)
{
    exec("CREATE TABLE t (name text)");
    for (TFileEncoding enc : {TFileEncoding::Utf8, TFileEncoding::Utf16LE, TFileEncoding::Utf16BE, TFileEncoding::Ansi,
                              TFileEncoding::Utf7}) {
        TScriptRunOptions o;
        o.Encoding = enc;
        const QString path = File(QStringLiteral("e%1.sql").arg(int(enc)),
                                  QStringLiteral("INSERT INTO t VALUES ('表示%1');\r\n").arg(int(enc)), enc);
        EXPECT_EQ(Run({path}, o).Errors, 0) << int(enc) << qPrintable(Log.Lines.join(u'\n'));
    }
    EXPECT_EQ(scalar("SELECT string_agg(name, ',' ORDER BY name) FROM t"), QStringLiteral("表示0,表示1,表示2,表示3,表示4"));
}

// A run's session is a connection of its own with the logon of the connection it is made
// for and the runner's schema: what a script sets there (its search path, its role, its client
// encoding) is gone with it, and the logon's session never sees it.
TEST_F(ScriptEngineTest, ASessionOfItsOwnTakesTheLogonAndTheSchema)
{
    const QString other = schema() + QStringLiteral("_run");
    const testdb::ExtraSchemas extra({other});
    Conn.setParam(QStringLiteral("ApplicationName"), QStringLiteral("vantor-runner-test"));
    Conn.close();
    Conn.open();
    // Which server it reached, as a connection window's logon reads it: the run's session
    // proves it reached the same.
    ASSERT_TRUE(Conn.serverIdentity().read);
    Conn.execute(QStringLiteral("SET search_path TO \"%1\"").arg(schema()));
    auto read = [](db::Connection &c, const QString &sql) {
        db::Query q(&c);
        q.setSql(sql);
        q.open();
        return q.valueString(0, 0);
    };
    const QString state = QStringLiteral("SELECT current_schema() || '|' || current_setting('application_name') || '|' || "
                                         "current_user || '|' || current_database() || '|' || "
                                         "current_setting('client_encoding')");
    const QString before = read(Conn, state);
    std::unique_ptr<db::Connection> session = OpenScriptSession(Conn, other);
    ASSERT_TRUE(session && session->isConnected());
    EXPECT_NE(session->backendPid(), Conn.backendPid());
    EXPECT_FALSE(session->statementSavepoints());
    EXPECT_EQ(read(*session, state), QString(before).replace(schema(), other));
    const QString path = File(QStringLiteral("path.sql"),
                              QStringLiteral("SELECT pg_catalog.set_config('search_path', '', false);\n"
                                             "SET client_encoding = 'EUC_JP';\n"
                                             "CREATE TABLE public_named (a int);\n")); // no schema: fails
    EXPECT_EQ(Run({path}, {}, session.get()).Errors, 1);
    session->close();
    EXPECT_EQ(read(Conn, state), before);
}

// A pg_dump plain script of the sample database, restored through the engine into a fresh
// database, dumps the same as the sample (definitions, rows, sequence values). The sample's
// materialized view is left unfilled on both sides: its owner may not read one of its tables,
// so no client can refresh it in a restore.
class ScriptRestoreTest : public testdb::DatabaseTest
{
protected:
    const QString kNoViewData = QStringLiteral("--exclude-table-data=reporting.monthly_sales");
    QString Dump(const QStringList &args, const QString &database)
    {
        return roundtrip::DumpText(args, database, false);
    }
    QString PlainScript(const QStringList &args)
    {
        const testdb::Params &p = testdb::params();
        QProcess proc;
        proc.setProcessEnvironment([&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PGPASSWORD"), p.password);
            return env;
        }());
        const QString path = Dir.filePath(QStringLiteral("dump.sql"));
        proc.start(QStringLiteral("pg_dump"), QStringList{QStringLiteral("-h"), p.host, QStringLiteral("-p"), p.port,
                                                           QStringLiteral("-U"), p.user, QStringLiteral("-f"), path}
                                                  + args + QStringList{p.sampleDatabase});
        EXPECT_TRUE(proc.waitForFinished(120000)) << "pg_dump is installed and answers";
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        return path;
    }
    void Restore(const QString &script)
    {
        db::Connection conn;
        testdb::setLayerParams(conn, database());
        conn.setParam(QStringLiteral("MetaDefSchema"), QStringLiteral("public"));
        conn.open();
        TScriptEngine engine;
        QStringList failures;
        bool failed = false;
        engine.OnLog = [&](const QString &text, bool marked) {
            failed = failed || marked;
            if (failed && failures.size() < 20)
                failures << text;
        };
        const TScriptRunResult r = engine.Run(conn, {script}, TScriptRunOptions());
        EXPECT_EQ(r.End, TScriptEnd::Completed);
        EXPECT_EQ(r.Errors, 0) << qPrintable(failures.join(u'\n'));
    }
    QTemporaryDir Dir;
};

TEST_F(ScriptRestoreTest, PgDumpCopyScriptRestoresTheSampleDatabase)
{
    const QString sample = testdb::params().sampleDatabase;
    Restore(PlainScript({kNoViewData}));
    const QString expected = Dump({kNoViewData}, sample);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(Dump({kNoViewData}, database()), expected);
    const QString sequences = QStringLiteral("SELECT string_agg(schemaname || '.' || sequencename || '=' || "
                                             "coalesce(last_value::text, 'null'), ',' ORDER BY schemaname COLLATE \"C\", "
                                             "sequencename COLLATE \"C\") FROM pg_sequences");
    testdb::ConnPtr source = testdb::connect(sample);
    EXPECT_EQ(scalar(sequences), testdb::scalar(source.get(), sequences));
}

TEST_F(ScriptRestoreTest, PgDumpInsertScriptsRestoreTheSampleDatabase)
{
    const QString sample = testdb::params().sampleDatabase;
    // One INSERT per row (a round trip each) for a schema that stands alone; the whole
    // database with many rows per INSERT, each statement over several lines.
    const QStringList archive{QStringLiteral("-n"), QStringLiteral("\"Archive\"")};
    Restore(PlainScript(QStringList{QStringLiteral("--inserts")} + archive));
    EXPECT_EQ(Dump(archive, database()), Dump(archive, sample));
    exec(QStringLiteral("DROP SCHEMA \"Archive\" CASCADE"));
    Restore(PlainScript({QStringLiteral("--rows-per-insert=1000"), kNoViewData}));
    EXPECT_EQ(Dump({kNoViewData}, database()), Dump({kNoViewData}, sample));
}

} // namespace

// The script runner against psql: the same script file run through the runner window (its 実行,
// the question answered through the message-box hook) and through `psql -f` into twin schemas
// or twin databases, with the options the user chose, compared by rows, catalog and the
// connection window's session afterwards. The script's own blocks, COPY blocks refused before
// and during their data, psql commands, notices, CR LF files, a pg_dump plain script and files
// past the reader's 4 MB piece in every encoding option.
#include "script_runner_fixture.h"
#include "support/roundtrip.h"
#include "support/scoped_env.h"
#include "support/testdb.h"

#include "controls/kdmemo.h"
#include "core/kdsub_service.h"
#include "sqltools/fsql.h"
#include "sqltools/script_engine.h"

#include <QDir>
#include <QProcess>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

namespace {

using namespace sqltools_test;
using namespace scriptrunner_test;

class ScriptRunnerPsqlTest : public ScriptRunnerTest
{
protected:
    // The schema psql runs the same file in.
    QString Twin() const { return schema() + QStringLiteral("_psql"); }
    // Runs `bytes` as one file through the runner in the test's schema and through psql in the
    // twin schema (with ON_ERROR_STOP when the run stops at the first error); the runner's log
    // and psql's messages.
    struct TTwinRun {
        QString Log;
        QString Psql;
        QString End; // the runner's end box
    };
    TTwinRun RunTwins(TfrmExecScript *w, const QByteArray &bytes, bool stopOnError = false,
                      const QString &name = QStringLiteral("twin.sql"))
    {
        const QString path = FileBytes(name, bytes);
        w->lstScript->clear();
        Drop(w, {path});
        Run(w, false, stopOnError);
        TTwinRun r;
        r.Log = w->LogText();
        r.End = Answers().Last().text;
        r.Psql = testdb::psqlFile(path, Twin(), QString(),
                                  stopOnError ? QStringList{QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")} : QStringList());
        return r;
    }
    TfrmSQL *OpenSqlWindow()
    {
        Trigger("actViewSQL");
        const QList<TfrmSQL *> all = Windows<TfrmSQL>();
        return all.isEmpty() ? nullptr : all.last();
    }
    // Runs a statement in the SQL window as the user does (its 実行).
    static void RunInSqlWindow(TfrmSQL *sql, const QString &text)
    {
        sql->txtSQL->setText(text);
        sql->actExecExecute();
        Flush();
    }
    // pg_dump of a schema, definitions and rows (each table's rows sorted), with the schema's
    // name written "@", so that the twins compare.
    static QString DumpOf(const QString &name)
    {
        return roundtrip::DumpText({QStringLiteral("-n"), roundtrip::ExactPattern(name)}, QString(), false)
            .replace(name, QStringLiteral("@"));
    }
    // A script run by the runner and by psql; "@" stands for a table of the case's own.
    struct TTwinCase {
        const char *what;
        QByteArray script;
        QString rows; // the table's rows afterwards, as psql leaves them: each row's text, sorted
        int errors;   // the runner's 《エラー》 lines
    };
    // Runs each case from a new runner window into the twin schemas and compares the table's
    // rows with the case's and the twins' dumps with each other.
    void RunTwinCases(const std::vector<TTwinCase> &cases)
    {
        const testdb::ExtraSchemas twin({Twin()});
        Connect();
        TfrmExecScript *w = OpenRunner();
        ASSERT_NE(w, nullptr);
        int n = 0;
        for (const TTwinCase &c : cases) {
            SCOPED_TRACE(c.what);
            const QByteArray table = "tc" + QByteArray::number(++n);
            const TTwinRun r = RunTwins(w, QByteArray(c.script).replace('@', table));
            const QString rows = QStringLiteral("SELECT coalesce(string_agg(r::text, ' ' ORDER BY r::text), '') FROM %1.") + table + " r";
            EXPECT_EQ(scalar(rows.arg(Twin())), c.rows) << qPrintable(r.Psql);
            EXPECT_EQ(scalar(rows.arg(schema())), c.rows) << qPrintable(r.Log);
            EXPECT_EQ(int(r.Log.count(TScriptEngine::FailureLine())), c.errors) << qPrintable(r.Log);
            EXPECT_EQ(DumpOf(schema()), DumpOf(Twin()));
        }
    }
};

// A block the script opens ends as under psql: its first error fails it, the statements after it
// are refused up to its end, and its COMMIT stores nothing (the log names it a failure, with the
// server's rollback); savepoints of its own undo what they undo; two statements on one line run
// one after the other; a run that stops at its first error, or ends, inside the block rolls it
// back and says so. The rows are psql's, in either commit mode of the connection window, and
// the window's session is as before the run. Before, every statement ran under a savepoint of
// its own in the window's session: the failure undid itself alone and the COMMIT stored the
// rest ({1,2,3} where psql leaves {3}), logged 《正常終了》; a line of two statements was refused
// whole; a run that ended in the block left it open on the window's session.
TEST_F(ScriptRunnerPsqlTest, AScriptsOwnBlocksEndAsUnderPsql)
{
    const testdb::ExtraSchemas twin({Twin()});
    struct Case {
        const char *what;
        QByteArray script;
        bool stop;
        QString rows;
        QStringList logged; // lines that follow each other in the log
    };
    const QString rolledBack = TScriptEngine::OpenBlockRolledBackText();
    const Case cases[] = {
        {"a failing statement inside the block",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nINSERT INTO @ VALUES ('x');\n"
         "INSERT INTO @ VALUES (2);\nCOMMIT;\nINSERT INTO @ VALUES (3);\n",
         false, QStringLiteral("3"), {TScriptEngine::FailureLine(), QStringLiteral("COMMIT;"),
                                      QStringLiteral("ERROR: トランザクションはエラーで中断されていたため、コミットされずにロールバックされました。")}},
        {"a savepoint of the script's own",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nSAVEPOINT s;\nINSERT INTO @ VALUES ('x');\n"
         "ROLLBACK TO SAVEPOINT s;\nINSERT INTO @ VALUES (2);\nCOMMIT;\n",
         false, QStringLiteral("1,2"), {}},
        {"the script's ROLLBACK",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nROLLBACK;\nINSERT INTO @ VALUES (4);\n", false,
         QStringLiteral("4"), {}},
        {"two statements on one line",
         "CREATE TABLE @ (a int); INSERT INTO @ VALUES (5); INSERT INTO @ VALUES (6);\n", false, QStringLiteral("5,6"), {}},
        {"stopped at the first error inside the block",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nINSERT INTO @ VALUES ('x');\n"
         "INSERT INTO @ VALUES (2);\nCOMMIT;\n",
         true, QString(), {rolledBack}},
        {"a script that ends inside its block",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (7);\n", false, QString(),
         {TScriptEngine::FailureLine(), rolledBack}},
    };
    int tables = 0;
    for (const bool updateToCommit : {true, false}) {
        TkdOption::Global().UpdateToCommit = updateToCommit;
        TfrmObject *conn = Connect();
        TfrmExecScript *w = OpenRunner();
        ASSERT_NE(w, nullptr);
        const QString before = SessionStateOf(conn);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (updateToCommit ? ", automatic commit" : ", the window's block"));
            // A table of its own for each case: a block that a run failed to end would hold
            // the table of the case before.
            const QByteArray table = "tx" + QByteArray::number(++tables);
            const TTwinRun r = RunTwins(w, QByteArray(c.script).replace('@', table), c.stop);
            const QString rows = QStringLiteral("SELECT coalesce(string_agg(a::text, ',' ORDER BY a), '') FROM %1.") + table;
            EXPECT_EQ(scalar(rows.arg(schema())), c.rows) << qPrintable(r.Log);
            EXPECT_EQ(scalar(rows.arg(Twin())), c.rows) << qPrintable(r.Psql);
            EXPECT_EQ(ContentsOf(schema()), QString(ContentsOf(Twin())));
            if (!c.logged.isEmpty()) {
                EXPECT_TRUE(r.Log.contains(c.logged.join(u'\n'))) << qPrintable(r.Log);
            }
            EXPECT_FALSE(SessionInBlockAtEnd);
            EXPECT_EQ(SessionStateOf(conn), before);
        }
        w->close();
        conn->close();
        Flush();
    }
}

// A run that ends inside the script's block (stopped at its first error, or at the script's end
// after BEGIN) rolls the block back with its session and says so; the SQL window's next statement
// on the connection window runs outside any block, and another session sees its row at once.
// Before, the block stayed open on the connection window's session: the SQL window's statements
// went into it ("SQLを実行しました" while no other session saw them).
TEST_F(ScriptRunnerPsqlTest, ARunEndingInsideItsBlockLeavesTheSqlWindowOutsideAnyBlock)
{
    const testdb::ExtraSchemas twin({Twin()});
    exec(QStringLiteral("CREATE TABLE %1.seen (a int)").arg(schema()));
    TfrmObject *conn = Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    TfrmSQL *sql = OpenSqlWindow();
    ASSERT_NE(sql, nullptr);
    const struct {
        const char *what;
        QByteArray script;
        bool stop;
    } cases[] = {
        {"stopped at its first error", "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\n"
                                       "INSERT INTO @ VALUES ('x');\nCOMMIT;\n", true},
        {"ended after BEGIN", "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\n", false},
    };
    int value = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray table = "tx" + QByteArray::number(value + 1);
        const TTwinRun r = RunTwins(w, QByteArray(c.script).replace('@', table), c.stop);
        EXPECT_EQ(r.Log.split(u'\n').last(), TScriptEngine::OpenBlockRolledBackText()) << qPrintable(r.Log);
        for (const QString &s : {schema(), Twin()})
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.%2").arg(s, QString::fromLatin1(table))), QStringLiteral("0"))
                << qPrintable(s);
        EXPECT_FALSE(conn->dbsMain()->inTransaction());
        Answers().Answer(IDOK);
        RunInSqlWindow(sql, QStringLiteral("INSERT INTO seen VALUES (%1)").arg(++value));
        EXPECT_TRUE(Answers().Last().text.contains(QStringLiteral("SQLを実行しました。"))) << qPrintable(Answers().Last().text);
        EXPECT_FALSE(conn->dbsMain()->inTransaction());
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.seen WHERE a = %2").arg(schema()).arg(value)),
                  QStringLiteral("1"));
    }
}

// What a script sets in its session ends with its run, as psql's session ends with psql: the
// connection window's session keeps its settings, user, role, prepared statements, temporary
// tables and search path, and the SQL window's next INSERT of a child row without its parent is
// refused by the key. The rows the script stored are psql's. Before, only the search path and
// the client encoding were given back: after "SET session_replication_role = replica" the SQL
// window stored the orphan row, after SET ROLE it worked as that role.
TEST_F(ScriptRunnerPsqlTest, WhatAScriptSetsEndsWithItsRun)
{
    const testdb::ExtraSchemas twin({Twin()});
    const QString role = testdb::uniqueName(QStringLiteral("runner_role"));
    exec(QStringLiteral("CREATE ROLE %1").arg(role));
    struct DropRole {
        PGconn *c;
        QString r;
        ~DropRole() { testdb::exec(c, QStringLiteral("DROP ROLE IF EXISTS %1").arg(r)); }
    } dropRole{conn(), role};
    for (const QString &s : {schema(), Twin()})
        exec(QStringLiteral("CREATE TABLE %1.parent (id int PRIMARY KEY); "
                            "CREATE TABLE %1.child (id int PRIMARY KEY, parent int REFERENCES %1.parent)")
                 .arg(s));
    const QByteArray script = "SET session_replication_role = replica;\n"
                              "INSERT INTO child VALUES (1, 42);\n"
                              "SET client_min_messages = warning;\n"
                              "SET row_security = off;\n"
                              "SET check_function_bodies = false;\n"
                              "SET statement_timeout = 0;\n"
                              "SET lock_timeout = '5min';\n"
                              "SET datestyle = 'SQL, DMY';\n"
                              "PREPARE p AS SELECT 1;\n"
                              "CREATE TEMP TABLE scratch (a int);\n"
                              "SET ROLE " + role.toUtf8() + ";\n"
                              "SELECT pg_catalog.set_config('search_path', '', false);\n";
    for (const bool updateToCommit : {true, false}) {
        SCOPED_TRACE(updateToCommit ? "automatic commit" : "the window's block");
        TkdOption::Global().UpdateToCommit = updateToCommit;
        exec(QStringLiteral("TRUNCATE %1.child, %2.child").arg(schema(), Twin()));
        TfrmObject *conn = Connect();
        TfrmExecScript *w = OpenRunner();
        ASSERT_NE(w, nullptr);
        const QString before = SessionStateOf(conn);
        const TTwinRun r = RunTwins(w, script);
        EXPECT_EQ(r.End, QStringLiteral("スクリプトの実行を終了しました。")) << qPrintable(r.Log);
        EXPECT_EQ(ContentsOf(schema()), ContentsOf(Twin()));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.child").arg(schema())), QStringLiteral("1"));
        EXPECT_EQ(SessionStateOf(conn), before);
        // The SQL window's statements are checked by the key again.
        TfrmSQL *sql = OpenSqlWindow();
        ASSERT_NE(sql, nullptr);
        Answers().Answer(IDOK);
        RunInSqlWindow(sql, QStringLiteral("INSERT INTO child VALUES (2, 43)"));
        if (!updateToCommit)
            conn->dbsMain()->commit();
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.child").arg(schema())), QStringLiteral("1"));
        EXPECT_TRUE(Answers().Last().text.contains(QStringLiteral("foreign key"))) << qPrintable(Answers().Last().text);
        sql->close();
        w->close();
        conn->close();
        Flush();
    }
}

// Dates and intervals a script writes, in its statements and in its COPY data, are read as its
// own DateStyle order and IntervalStyle say, for every DateStyle, order and IntervalStyle, and
// as the environment's say when the script sets none: the rows are psql's. Before, the run's
// session set DateStyle 'ISO, MDY' and IntervalStyle postgres again after each SET of the
// script's, and its start-up options overrode the environment's: '01/02/03' under 'SQL, DMY'
// was stored as 2003-01-02, and '-1 2:03:04' under sql_standard as -1 days +02:03:04.
TEST_F(ScriptRunnerPsqlTest, DatesAndIntervalsAreReadAsTheScriptsAndTheEnvironmentsSettingsSay)
{
    const testdb::ExtraSchemas twin({Twin()});
    TfrmObject *conn = Connect();
    ASSERT_NE(conn, nullptr);
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    // One row by a statement and one by COPY data, in forms every order and style reads otherwise.
    auto rows = [](int n) {
        return QStringLiteral("INSERT INTO typed VALUES (%1, '01/02/03', '01/02/03 04:05', '-1 2:03:04', '{\"-1 2:03:04\"}');\n"
                              "COPY typed FROM STDIN;\n"
                              "%2\t01.02.03\t1/2/03 03:04\t-1 -2:03\t{\"1-2 -3\",\"-1 12:00\"}\n"
                              "\\.\n")
            .arg(n)
            .arg(n + 1);
    };
    const QString table = QStringLiteral("CREATE TABLE typed (n int, d date, ts timestamp, iv interval, ivs interval[]);\n");
    QString script = table;
    int n = 0;
    for (const char *style : {"ISO", "SQL", "Postgres", "German"})
        for (const char *order : {"MDY", "DMY", "YMD"})
            for (const char *interval : {"postgres", "sql_standard", "iso_8601"}) {
                script += QStringLiteral("SET DateStyle = '%1, %2';\nSET IntervalStyle = %3;\n")
                              .arg(QLatin1String(style), QLatin1String(order), QLatin1String(interval))
                          + rows(n);
                n += 2;
            }
    const TTwinRun r = RunTwins(w, script.toUtf8());
    EXPECT_EQ(int(r.Log.count(TScriptEngine::FailureLine())), 0) << qPrintable(r.Log);
    EXPECT_FALSE(r.Psql.contains(QStringLiteral("ERROR"))) << qPrintable(r.Psql);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.typed").arg(schema())), QString::number(n));
    EXPECT_EQ(ContentsOf(schema()), ContentsOf(Twin()));

    // Settings of the environment, and none of the script's.
    exec(QStringLiteral("DROP TABLE %1.typed, %2.typed").arg(schema(), Twin()));
    QString log, psql;
    {
        const testsupport::ScopedEnv dateStyle("PGDATESTYLE", "German, YMD");
        const testsupport::ScopedEnv options("PGOPTIONS", "-c IntervalStyle=sql_standard");
        const QString plain = table + rows(0);
        const QString path = File(QStringLiteral("environment.sql"), plain);
        w->lstScript->clear();
        Drop(w, {path});
        Run(w);
        log = w->LogText();
        // psql in the twin schema, whose path the file sets: PGOPTIONS stays the environment's.
        psql = testdb::psqlFile(File(QStringLiteral("environment_psql.sql"),
                                     QStringLiteral("SET search_path TO %1, public;\n").arg(Twin()) + plain));
    }
    EXPECT_EQ(int(log.count(TScriptEngine::FailureLine())), 0) << qPrintable(log);
    EXPECT_FALSE(psql.contains(QStringLiteral("ERROR"))) << qPrintable(psql);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.typed").arg(schema())), QStringLiteral("2"));
    EXPECT_EQ(ContentsOf(schema()), ContentsOf(Twin()));
}

// A COPY the server refuses before it asks for data takes no line as its data: the lines after
// it are statements, as psql reads them. A COPY that began and failed on its data leaves its
// data lines to its "\.". A CR LF file's CSV value over two lines keeps its CR LF, as psql sends
// the lines. The rows, the tables and the routine are psql's. Before, every line up to the next
// "\." (or the file's end) was skipped unlogged after a refused COPY, and the data lines went
// with LF alone.
TEST_F(ScriptRunnerPsqlTest, CopyBlocksTakeTheLinesPsqlTakes)
{
    const testdb::ExtraSchemas twin({Twin()});
    TfrmObject *conn = Connect();
    Q_UNUSED(conn);
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const struct {
        const char *what;
        QByteArray script;
        int errors;
    } cases[] = {
        {"refused before its data, then failing on its data",
         "CREATE TABLE c1 (a int);\n"
         "COPY c1 FROM STDIN WITH (FORMAT bogus);\n"
         "CREATE TABLE c2 (a int);\n"
         "INSERT INTO c2 VALUES (1);\n"
         "COPY c1 FROM STDIN;\n"
         "1\n"
         "x\n"
         "\\.\n"
         "INSERT INTO c2 VALUES (2);\n"
         "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1';\n"
         "COPY c2 FROM STDIN;\n"
         "3\n"
         "\\.\n",
         2},
        {"a CR LF file",
         "CREATE TABLE c3 (a int, b text);\r\n"
         "COPY c3 FROM STDIN WITH (FORMAT csv);\r\n"
         "1,\"one\r\ntwo\"\r\n"
         "2,plain\r\n"
         "\\.\r\n"
         "COPY c3 FROM STDIN;\r\n"
         "3\tthree\r\n"
         "\\.\r\n"
         "INSERT INTO c3 VALUES (4, 'after');\r\n",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TTwinRun r = RunTwins(w, c.script);
        EXPECT_EQ(ContentsOf(schema()), ContentsOf(Twin())) << qPrintable(r.Log) << "\n" << qPrintable(r.Psql);
        EXPECT_EQ(int(r.Log.count(TScriptEngine::FailureLine())), c.errors) << qPrintable(r.Log);
        EXPECT_EQ(int(r.Psql.count(QStringLiteral("ERROR:"))), c.errors) << qPrintable(r.Psql);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(a::text, ',' ORDER BY a) FROM %1.c2").arg(schema())), QStringLiteral("1,2,3"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT b = E'one\\r\\ntwo' FROM %1.c3 WHERE a = 1").arg(schema())), QStringLiteral("t"));
}

// A COPY inside the script's own block is part of that block, as under psql: its failure (on
// its data, or refused before them) fails the block, whose COMMIT stores nothing, and the
// fast-load idiom (TRUNCATE and COPY … FREEZE in one block) loads. Before, the data layer put
// every COPY under a savepoint of its own: the failed COPY undid itself alone and the COMMIT
// stored the rest ({1,2} where psql stores nothing), and the FREEZE load was refused ("the
// table was not created or truncated in the current subtransaction"), so the COMMIT stored the
// TRUNCATE alone: an empty table.
TEST_F(ScriptRunnerPsqlTest, ACopyInsideTheScriptsBlockIsPartOfThatBlock)
{
    RunTwinCases({
        {"data that fail inside the block",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nCOPY @ FROM STDIN;\n3\nx\n\\.\n"
         "INSERT INTO @ VALUES (2);\nCOMMIT;\n",
         QString(), 3},
        {"a COPY refused before its data inside the block",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nCOPY @ FROM STDIN WITH (FORMAT bogus);\n"
         "INSERT INTO @ VALUES (2);\nCOMMIT;\n",
         QString(), 3},
        {"TRUNCATE and COPY FREEZE in one block",
         "CREATE TABLE @ (a int);\nINSERT INTO @ VALUES (7), (8);\nBEGIN;\nTRUNCATE @;\n"
         "COPY @ FROM STDIN WITH (FREEZE);\n1\n2\n3\n\\.\nCOMMIT;\n",
         QStringLiteral("(1) (2) (3)"), 0},
        {"a COPY the script's savepoint undoes",
         "CREATE TABLE @ (a int);\nBEGIN;\nSAVEPOINT s;\nCOPY @ FROM STDIN;\n4\n\\.\nROLLBACK TO SAVEPOINT s;\n"
         "COPY @ FROM STDIN;\n5\n\\.\nCOMMIT;\n",
         QStringLiteral("(5)"), 0},
    });
}

// COPY … FROM STDOUT is a copy from the client, as the server reads it: the script's lines up to
// "\." are its data, as psql feeds them; COPY … TO STDIN writes rows to the client and is refused
// before it is sent, as COPY … TO STDOUT is. Before, the runner sent FROM STDOUT as a plain
// statement (the layer ended the COPY it began, nothing loaded), read the data lines as SQL
// and named "\." a psql command.
TEST_F(ScriptRunnerPsqlTest, CopyFromStdoutTakesTheScriptsDataLines)
{
    RunTwinCases({
        {"outside a block",
         "CREATE TABLE @ (a int, b text);\nCOPY @ FROM STDOUT;\n1\tone\n2\ttwo\n\\.\nINSERT INTO @ VALUES (3, 'three');\n",
         QStringLiteral("(1,one) (2,two) (3,three)"), 0},
        {"CSV inside a block, and a COPY to the client",
         "CREATE TABLE @ (a int, b text);\nBEGIN;\ncopy @ (a, b) from stdout with (format csv);\n4,\"four\nlines\"\n\\.\n"
         "COPY @ TO STDIN;\nCOMMIT;\n",
         QStringLiteral("(4,\"four\nlines\")"), 1},
    });
}

// A line holding only ";" belongs to the literal, quoted name, block comment or dollar body an
// earlier line opened, as psql reads it; outside every token it still ends the statement. The
// rows of a dump written with INSERT statements whose texts hold such lines, and statements of
// that style commented out with /* … */, end as under psql. Before, the line ended the
// statement inside the token: the dump's rows failed and swallowed the statements after them,
// and the commented-out statements ran in pieces.
TEST_F(ScriptRunnerPsqlTest, ASemicolonLineInsideATokenBelongsToTheToken)
{
    RunTwinCases({
        {"texts of a dump written with INSERT statements",
         "CREATE TABLE @ (id int, body text);\n"
         "INSERT INTO @ VALUES (1, 'DELETE FROM work\n;\nINSERT INTO work SELECT 1\n;\n');\n"
         "INSERT INTO @ VALUES (2, E'a\\n;\n;\nb');\n"
         "INSERT INTO @ VALUES (3, 'three');\n",
         QStringLiteral("(1,\"DELETE FROM work\n;\nINSERT INTO work SELECT 1\n;\n\") (2,\"a\n;\n;\nb\") (3,three)"), 0},
        {"statements of the \";\" line style commented out",
         "CREATE TABLE @ (id int)\n;\n/*\nINSERT INTO @ VALUES (90)\n;\nINSERT INTO @ VALUES (91)\n;\n*/\n"
         "INSERT INTO @ VALUES (4)\n;\n",
         QStringLiteral("(4)"), 0},
        {"a quoted name and a literal read with standard_conforming_strings off",
         "CREATE TABLE @ (id int, body text)\n;\nALTER TABLE @ ADD COLUMN \"odd\n;\nname\" int\n;\n"
         "SET standard_conforming_strings = off;\nINSERT INTO @ VALUES (5, 'it\\'s\n;\nfive', 1);\n"
         "SET standard_conforming_strings = on;\nINSERT INTO @ VALUES (6, $$six\n;\n$$, 2)\n;\n",
         QStringLiteral("(5,\"it's\n;\nfive\",1) (6,\"six\n;\n\",2)"), 0},
    });
}

// A file's comments after its last statement send nothing and add no line to the log, as psql
// sends nothing for them; nor does a statement of comments alone ended by a ";" line. Before,
// each was sent to the server as a statement of its own and logged 《正常終了》.
TEST_F(ScriptRunnerPsqlTest, CommentsWithoutAStatementSendNothing)
{
    const testdb::ExtraSchemas twin({Twin()});
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    Watch = true;
    const TTwinRun r = RunTwins(w, "CREATE TABLE tail (a int);\n"
                                   "-- a statement of comments alone\n"
                                   ";\n"
                                   "INSERT INTO tail VALUES (1);\n"
                                   "-- only comments follow\n"
                                   "/* a block comment\n"
                                   "   over lines; with a semicolon */\n"
                                   "-- the end\n");
    EXPECT_EQ(Sent, (QStringList{QStringLiteral("CREATE TABLE tail (a int);"), QStringLiteral("INSERT INTO tail VALUES (1);")}));
    EXPECT_EQ(SessionTrips, 2);
    EXPECT_EQ(int(r.Log.count(TScriptEngine::SuccessLine())), 2) << qPrintable(r.Log);
    EXPECT_EQ(r.Log.split(u'\n').last(), TScriptEngine::SuccessLine()) << qPrintable(r.Log);
    EXPECT_EQ(DumpOf(schema()), DumpOf(Twin()));
}

// The project's corpus of scripts (tests/sqltools/data/script_corpus), written as real scripts
// are: COPY in and out of the script's blocks, the FREEZE load, COPY … FROM STDOUT, ";" lines
// inside literals, quoted names, comments and routine bodies, dates and intervals typed under
// the script's own DateStyle and IntervalStyle, savepoints, failing statements inside blocks, a
// block left open at the end, a dump written with INSERT statements, routines, triggers firing
// for COPY rows, and comments after the last statement. Each file runs through the runner window
// and through psql into fresh twin schemas, which end with the same dump: definitions and rows.
TEST_F(ScriptRunnerPsqlTest, TheScriptCorpusEndsAsUnderPsql)
{
    // Files that end otherwise than under psql, and why. The list is checked: a file that comes
    // to end as under psql fails here until it is taken off.
    const QMap<QString, QString> differing = {};
    const testdb::ExtraSchemas twin({Twin()});
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const QDir corpus(QStringLiteral(VANTOR_SCRIPT_CORPUS_DIR));
    const QStringList files = corpus.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 9) << qPrintable(corpus.path());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        for (const QString &s : {schema(), Twin()})
            exec(QStringLiteral("DROP SCHEMA %1 CASCADE; CREATE SCHEMA %1").arg(s));
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const TTwinRun r = RunTwins(w, file.readAll(), false, name);
        const QString ours = DumpOf(schema());
        EXPECT_TRUE(ours.contains(QStringLiteral("CREATE TABLE"))) << qPrintable(r.Log);
        if (differing.contains(name)) {
            EXPECT_NE(ours, DumpOf(Twin())) << "ends as under psql now; no longer "
                                            << qPrintable(differing.value(name));
        } else {
            EXPECT_EQ(ours, DumpOf(Twin())) << qPrintable(r.Log) << "\n" << qPrintable(r.Psql);
        }
    }
}

// A psql command inside a statement (\gexec, \gset) is named and not sent, with the query it
// ends; what follows runs as under psql. A command between statements is named alone. Before,
// the command was sent as part of the next statement's text, which failed with it.
TEST_F(ScriptRunnerPsqlTest, PsqlCommandsAreNamedAndWhatFollowsThemRuns)
{
    const testdb::ExtraSchemas twin({Twin()});
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const TTwinRun r = RunTwins(w, "CREATE TABLE g (a int);\n"
                                   "SELECT 'INSERT INTO g VALUES (1)'\n"
                                   "\\gexec\n"
                                   "INSERT INTO g VALUES (2);\n"
                                   "SELECT 3 AS x \\gset\n"
                                   "INSERT INTO g VALUES (4);\n"
                                   "\\echo done\n"
                                   "INSERT INTO g VALUES (5);\n");
    const QString rows = QStringLiteral("SELECT string_agg(a::text, ',' ORDER BY a) FROM %1.g");
    // psql ran its commands (the row 1 of \gexec); the runner ran everything else.
    EXPECT_EQ(scalar(rows.arg(Twin())), QStringLiteral("1,2,4,5")) << qPrintable(r.Psql);
    EXPECT_EQ(scalar(rows.arg(schema())), QStringLiteral("2,4,5")) << qPrintable(r.Log);
    EXPECT_EQ(r.End, QStringLiteral("スクリプトの実行を終了しました。\r\n( 3個のエラーが発生しました )"));
    const QString command = TScriptEngine::CommandText();
    for (const QString &failed : {QStringLiteral("SELECT 'INSERT INTO g VALUES (1)'\n\\gexec\n") + command,
                                  QStringLiteral("SELECT 3 AS x \\gset\n") + command,
                                  QStringLiteral("\\echo done\n") + command})
        EXPECT_TRUE(r.Log.contains(TScriptEngine::FailureLine() + u'\n' + failed)) << qPrintable(failed) << "\n" << qPrintable(r.Log);
}

// The server's notices and warnings of a script's statements stand in the run's log with the
// line psql names for them: the line its statement was sent on, for a COPY's rows the line of
// its "\." (psql reads the data before it hears the rows' notices). Before, they were dropped,
// and then a COPY's named the COPY's own line.
TEST_F(ScriptRunnerPsqlTest, NoticesAndWarningsStandInTheLogWithTheLinePsqlNames)
{
    const testdb::ExtraSchemas twin({Twin()});
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const TTwinRun r = RunTwins(w, "CREATE TABLE n (a int);\n"
                                   "DROP TABLE IF EXISTS no_such_table;\n"
                                   "DO $$\n"
                                   "BEGIN\n"
                                   "  RAISE WARNING 'careful %', 1;\n"
                                   "  RAISE NOTICE 'note';\n"
                                   "END\n"
                                   "$$;\n"
                                   "INSERT INTO n VALUES (1); DROP TABLE IF EXISTS no_such_view_either;\n"
                                   "INSERT INTO nowhere VALUES (1);\n"
                                   "CREATE FUNCTION nt() RETURNS trigger LANGUAGE plpgsql AS\n"
                                   "  $$BEGIN RAISE NOTICE 'row %', NEW.a; RETURN NEW; END$$;\n"
                                   "CREATE TRIGGER nt BEFORE INSERT ON n FOR EACH ROW EXECUTE FUNCTION nt();\n"
                                   "COPY n FROM STDIN;\n"
                                   "10\n"
                                   "11\n"
                                   "\\.\n"
                                   "COMMIT;\n");
    // psql's "psql:<file>:<line>: NOTICE:  <text>" in the log's words.
    QStringList expected;
    static const QRegularExpression psqlLine(QStringLiteral("^psql:.*:(\\d+): (NOTICE|WARNING):  (.*)$"));
    for (const QString &line : r.Psql.split(u'\n')) {
        const QRegularExpressionMatch m = psqlLine.match(line);
        if (m.hasMatch())
            expected << TScriptEngine::NoticeText(m.captured(1).toInt(), m.captured(2) + QStringLiteral(": ") + m.captured(3));
    }
    QStringList logged;
    for (const QString &line : r.Log.split(u'\n'))
        if (line.contains(QStringLiteral(" 行目: ")))
            logged << line;
    EXPECT_EQ(expected.size(), 7) << qPrintable(r.Psql);
    EXPECT_EQ(logged, expected) << qPrintable(r.Log);
    EXPECT_EQ(ContentsOf(schema()), ContentsOf(Twin()));
    SaveShot(w, QStringLiteral("script-runner-notices.png"));
}

// A PREPARE TRANSACTION of a block that had failed is answered with ROLLBACK: nothing is
// prepared and nothing stored, as under psql, and the log counts it a failure with the server's
// rollback, as it counts such a COMMIT. Before, it was logged 《正常終了》 and not counted.
TEST_F(ScriptRunnerPsqlTest, APrepareTransactionAnsweredWithRollbackIsAFailure)
{
    RunTwinCases({
        {"a failed block prepared",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nINSERT INTO @ VALUES ('x');\n"
         "PREPARE TRANSACTION '@_gid';\nINSERT INTO @ VALUES (2);\n",
         QStringLiteral("(2)"), 2},
        {"a block prepared and committed",
         "CREATE TABLE @ (a int);\nBEGIN;\nINSERT INTO @ VALUES (1);\nPREPARE TRANSACTION '@_gid';\n"
         "COMMIT PREPARED '@_gid';\n",
         QStringLiteral("(1)"), 0},
    });
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_xacts WHERE gid LIKE 'tc%_gid'")), QStringLiteral("0"));
}

// A row-returning statement refused inside the script's block changes what follows: a query that
// fails there under psql fails its block, whose PREPARE TRANSACTION then prepares nothing, while
// here the block is prepared and a later statement on its table would wait on it for ever. The
// run ends at that statement, the log naming the prepared transaction to end, instead of waiting
// until Esc. (psql runs the rest of the file; its twin shows what.)
TEST_F(ScriptRunnerPsqlTest, AStatementWaitingOnATransactionPreparedAfterARefusalEndsTheRun)
{
    const testdb::ExtraSchemas twin({Twin()});
    const QString gid = schema() + QStringLiteral("_px");
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    // Should the run wait after all, Esc ends it, so that the test fails instead of hanging.
    QTimer::singleShot(30000, w, [w] {
        QCoreApplication::postEvent(w->txtLog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    const TTwinRun r = RunTwins(w, QStringLiteral("CREATE TABLE px (a int);\nBEGIN;\nINSERT INTO px VALUES (1);\n"
                                                  "SELECT a / 0 FROM px;\nPREPARE TRANSACTION '%1';\nDROP TABLE px;\n"
                                                  "CREATE TABLE after_wait (a int);\n")
                                       .arg(gid)
                                       .toUtf8());
    const QString prepared = scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_xacts WHERE gid = %1").arg(QuoteLiteral(gid)));
    if (prepared == QStringLiteral("1"))
        exec(QStringLiteral("ROLLBACK PREPARED %1").arg(QuoteLiteral(gid)));
    EXPECT_EQ(prepared, QStringLiteral("1"));
    EXPECT_TRUE(r.Log.contains(TScriptEngine::PreparedWaitText(gid))) << qPrintable(r.Log);
    EXPECT_FALSE(r.Log.contains(TScriptEngine::InterruptedText())) << qPrintable(r.Log);
    const QString made = QStringLiteral("SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = %1");
    EXPECT_EQ(scalar(made.arg(QuoteLiteral(schema()))), QStringLiteral("px"));
    EXPECT_EQ(scalar(made.arg(QuoteLiteral(Twin()))), QStringLiteral("after_wait")) << qPrintable(r.Psql);
}

// An error raised inside a routine or a DO block is followed in the log by its CONTEXT lines, as
// psql prints them. Before, the log showed none.
TEST_F(ScriptRunnerPsqlTest, AnErrorsContextStandsInTheLogAsPsqlPrintsIt)
{
    const testdb::ExtraSchemas twin({Twin()});
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const TTwinRun r = RunTwins(w, "CREATE FUNCTION inner_fails() RETURNS int LANGUAGE plpgsql AS\n"
                                   "  $$BEGIN RETURN 1 / 0; END$$;\n"
                                   "DO $$BEGIN PERFORM inner_fails(); END$$;\n");
    // psql's "CONTEXT:  …" and the lines after it, in the log's words.
    const qsizetype at = r.Psql.indexOf(QStringLiteral("CONTEXT:  "));
    ASSERT_GE(at, 0) << qPrintable(r.Psql);
    QString context = r.Psql.mid(at).replace(QStringLiteral("CONTEXT:  "), QStringLiteral("CONTEXT: ")).trimmed();
    EXPECT_TRUE(r.Log.contains(QStringLiteral("ERROR: division by zero\n") + context)) << qPrintable(r.Log) << qPrintable(r.Psql);
    EXPECT_EQ(r.Log.count(TScriptEngine::FailureLine()), 1);
}

// The asynchronous notifications the run's session receives stand in the log after the
// statement during which they came, as psql prints them after it: the script's NOTIFY to a
// channel it listens on (a payload with quotes, Japanese and "%1"; an empty one; one sent in a
// block, which comes at its COMMIT) and one another session sends while a statement of the
// script waits in pg_sleep. The same file run by psql prints the same notifications in the same
// order, its own from its own session and the other from the sender. Before, the log showed none.
TEST_F(ScriptRunnerPsqlTest, NotificationsTheSessionReceivesStandInTheLogAfterTheirStatement)
{
    const testdb::ExtraSchemas twin({Twin()});
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const QString payload = QStringLiteral("it's \"quoted\" 日本語 %1");
    const QString path = File(QStringLiteral("notify.sql"),
                              QStringLiteral("LISTEN chan;\n"
                                             "LISTEN \"通知先\";\n"
                                             "NOTIFY chan, 'it''s \"quoted\" 日本語 %1';\n"
                                             "SELECT pg_notify('通知先', '');\n"
                                             "BEGIN;\n"
                                             "NOTIFY chan, 'in the block';\n"
                                             "COMMIT;\n"
                                             "CREATE TABLE go (a int);\n"
                                             "DO $$BEGIN WHILE NOT EXISTS (SELECT FROM go) LOOP PERFORM pg_sleep(0.01); END LOOP; END$$;\n"
                                             "UNLISTEN chan;\n"
                                             "NOTIFY chan, 'not heard';\n"));
    // While a run's statement waits in pg_sleep: another session notifies, then lets it end.
    const int outside = scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    QString target; // the schema of the run under way
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, w, [&] {
        const QString waiting = scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
                                                      "AND query LIKE 'DO $$BEGIN WHILE NOT EXISTS (SELECT FROM go)%'"));
        if (waiting != QStringLiteral("1"))
            return;
        look.stop();
        exec(QStringLiteral("NOTIFY chan, 'from outside'"));
        exec(QStringLiteral("INSERT INTO %1.go VALUES (1)").arg(QuoteIdentifier(target)));
    });

    target = schema();
    look.start();
    Drop(w, {path});
    Run(w);
    ASSERT_FALSE(look.isActive()) << "the run never waited in pg_sleep";
    const QString log = w->LogText();
    target = Twin();
    look.start();
    QProcess psql;
    testdb::startPsqlFile(psql, path, Twin());
    while (psql.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(look.isActive()) << "psql never waited in pg_sleep";
    const QString psqlOut = QString::fromUtf8(psql.readAllStandardOutput());

    // What each side received: channel, payload and whether its own session sent it.
    struct TReceived {
        QString channel, payload;
        bool own;
        bool operator==(const TReceived &o) const = default;
    };
    std::vector<TReceived> byPsql, byRunner;
    static const QRegularExpression psqlLine(QStringLiteral(
        "^Asynchronous notification \"(.*?)\" (?:with payload \"(.*)\" )?received from server process with PID (\\d+)\\.$"));
    for (const QString &line : psqlOut.split(u'\n')) {
        const QRegularExpressionMatch m = psqlLine.match(line);
        if (m.hasMatch())
            byPsql.push_back({m.captured(1), m.captured(2), m.captured(3).toInt() != outside});
    }
    QList<int> lines;
    static const QRegularExpression logLine(QStringLiteral(
        "^(\\d+) 行目: 非同期通知 \"(.*?)\" を受信しました \\((?:ペイロード \"(.*)\"、)?送信元のサーバープロセス PID (\\d+)\\)。$"));
    for (const QString &line : log.split(u'\n')) {
        const QRegularExpressionMatch m = logLine.match(line);
        if (!m.hasMatch())
            continue;
        lines << m.captured(1).toInt();
        const int pid = m.captured(4).toInt();
        EXPECT_TRUE(pid == outside || pid == SessionPid) << qPrintable(line);
        byRunner.push_back({m.captured(2), m.captured(3), pid != outside});
    }
    const std::vector<TReceived> expected{{QStringLiteral("chan"), payload, true},
                                          {QStringLiteral("通知先"), QString(), true},
                                          {QStringLiteral("chan"), QStringLiteral("in the block"), true},
                                          {QStringLiteral("chan"), QStringLiteral("from outside"), false}};
    EXPECT_TRUE(byPsql == expected) << qPrintable(psqlOut);
    EXPECT_TRUE(byRunner == expected) << qPrintable(log);
    // Each after the outcome of the statement it came with.
    EXPECT_EQ(lines, (QList<int>{3, 4, 7, 9})) << qPrintable(log);
    EXPECT_TRUE(log.contains(TScriptEngine::SuccessLine() + u'\n' + TScriptEngine::NotificationText(3, QStringLiteral("chan"), payload, SessionPid)))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(TScriptEngine::SuccessLine() + u'\n'
                             + TScriptEngine::NotificationText(9, QStringLiteral("chan"), QStringLiteral("from outside"), outside)))
        << qPrintable(log);
    EXPECT_EQ(log.count(TScriptEngine::FailureLine()), 0) << qPrintable(log);
    SaveShot(w, QStringLiteral("script-runner-notifications.png"));
}

// A file whose encoding is decided by its first bytes is read in it to its end, past the 4 MB
// the reader decodes at a time, in every encoding option: read as the system code page, a file
// beginning with the UTF-8 mark (the program writes one when CP932 lacks a character) is UTF-8
// to its end. Every row the file holds is stored as written, as psql stores the same UTF-8 file.
// Before, the lines after the first 4 MB of such a file were read as CP932 ("繧｢繧､繧ｦ"), with no
// error.
TEST_F(ScriptRunnerPsqlTest, AFileIsReadInItsEncodingToItsEndPastFourMegabytes)
{
    const testdb::ExtraSchemas twin({Twin()});
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const QString value = QStringLiteral("アイウ").repeated(50);
    constexpr int kRows = 15000;
    // The first line is a ";" line: psql, which reads a byte-order mark as text, fails there
    // alone. "é" has no CP932 form.
    QString text = QStringLiteral(";\n-- café\nCREATE TABLE big (id int, v text);\nCOPY big FROM stdin;\n");
    for (int i = 1; i <= kRows; ++i)
        text += QString::number(i) + u'\t' + value + u'\n';
    text += QStringLiteral("\\.\n");
    for (int i = 1; i <= 20; ++i)
        text += QStringLiteral("INSERT INTO big VALUES (%1, 'アイウ');\n").arg(-i);
    const struct {
        int option;
        TFileEncoding encoding;
        bool psqlReads;
    } cases[] = {
        {0, TFileEncoding::Ansi, true}, {1, TFileEncoding::Utf7, false}, {2, TFileEncoding::Utf8, true},
        {3, TFileEncoding::Utf16LE, false}, {4, TFileEncoding::Utf16BE, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        exec(QStringLiteral("DROP TABLE IF EXISTS %1.big, %2.big").arg(schema(), Twin()));
        TkdOption::Global().Encoding = c.option;
        // The program writes a text CP932 lacks a character of as UTF-8 with its mark
        // (EncodeAnsiFileText); the same bytes are written here directly.
        const QByteArray bytes = EncodeFileText(text, c.encoding == TFileEncoding::Ansi ? TFileEncoding::Utf8 : c.encoding);
        ASSERT_GT(bytes.size(), 4 << 20);
        const TTwinRun r = RunTwins(w, bytes, false, QStringLiteral("big%1.sql").arg(c.option));
        EXPECT_EQ(r.End, QStringLiteral("スクリプトの実行を終了しました。")) << qPrintable(r.Log.left(2000));
        const QString counts = QStringLiteral("SELECT count(*) FILTER (WHERE v = %2) || '+' || count(*) FILTER (WHERE v = 'アイウ') "
                                              "|| '/' || count(*) FROM %1.big");
        EXPECT_EQ(scalar(counts.arg(schema(), QuoteLiteral(value))), QStringLiteral("%1+20/%2").arg(kRows).arg(kRows + 20));
        if (c.psqlReads) {
            EXPECT_EQ(scalar(QStringLiteral("SELECT md5(string_agg(id || v, ',' ORDER BY id)) FROM %1.big").arg(schema())),
                      scalar(QStringLiteral("SELECT md5(string_agg(id || v, ',' ORDER BY id)) FROM %1.big").arg(Twin())))
                << qPrintable(r.Psql.left(2000));
        }
    }
}

// A pg_dump plain script (COPY data, a sequence, routines, a trigger, a view, comments) restored
// by the runner into one fresh database and by psql into another: the two dump the same, and
// the connection window's session keeps every setting the script's header sets (statement and
// lock time-outs, client_min_messages, row_security, check_function_bodies, the empty search
// path). Before, the window's session kept those settings after the run.
TEST_F(ScriptRunnerPsqlTest, APgDumpPlainScriptRestoresAsPsqlRestoresItAndLeavesTheWindowsSessionAlone)
{
    exec("CREATE TABLE items (id serial PRIMARY KEY, name text NOT NULL, note text)");
    exec("INSERT INTO items (name, note) VALUES ('a', E'tab\\there'), ('b', NULL), ('c', E'two\\nlines'), ('d', 'it''s')");
    exec("CREATE SEQUENCE counter START 5");
    exec("SELECT setval('counter', 17)");
    exec("CREATE FUNCTION twice(int) RETURNS int LANGUAGE sql AS 'SELECT $1 * 2'");
    exec("CREATE FUNCTION fill_note() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN NEW.note := coalesce(NEW.note, 'none'); RETURN NEW; END$$");
    exec("CREATE TRIGGER items_note BEFORE INSERT ON items FOR EACH ROW EXECUTE FUNCTION fill_note()");
    exec("CREATE VIEW named AS SELECT id, upper(name) AS name FROM items");
    exec("COMMENT ON TABLE items IS 'the items; all of them'");
    const testdb::Params &p = testdb::params();
    const QString dump = Dir.filePath(QStringLiteral("dump.sql"));
    {
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), p.password);
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral("pg_dump"), {QStringLiteral("-h"), p.host, QStringLiteral("-p"), p.port, QStringLiteral("-U"), p.user,
                                               QStringLiteral("-n"), schema(), QStringLiteral("-f"), dump, p.database});
        ASSERT_TRUE(proc.waitForFinished(120000)) << "pg_dump is installed and answers";
        ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    }
    struct Databases {
        QStringList names;
        ~Databases()
        {
            for (const QString &n : names)
                testdb::dropDatabase(n);
        }
    } dbs;
    testdb::ConnPtr admin = testdb::connect(QStringLiteral("postgres"));
    for (int i = 0; i < 2; ++i) {
        dbs.names << testdb::uniqueName(QStringLiteral("runner_dump"));
        testdb::exec(admin.get(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(dbs.names.last()));
    }
    TfrmObject *conn = TfrmObject::Create({p.host, p.port, dbs.names.at(0), QStringLiteral("public"), p.user, p.password});
    Flush();
    ASSERT_NE(conn, nullptr);
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->OwnerForm(), conn);
    const QString before = SessionStateOf(conn);
    Drop(w, {dump});
    Run(w);
    EXPECT_EQ(Answers().Last().text, QStringLiteral("スクリプトの実行を終了しました。")) << qPrintable(w->LogText());
    const QString psqlSaid = testdb::psqlFile(dump, QString(), dbs.names.at(1));
    EXPECT_FALSE(psqlSaid.contains(QStringLiteral("ERROR"))) << qPrintable(psqlSaid);
    const QString restored = roundtrip::DumpText({}, dbs.names.at(0), false);
    EXPECT_TRUE(restored.contains(QStringLiteral("COPY %1.items").arg(schema())));
    EXPECT_EQ(restored, roundtrip::DumpText({}, dbs.names.at(1), false));
    EXPECT_EQ(SessionStateOf(conn), before);
    w->close();
    conn->close();
    Flush();
}

} // namespace

// The connection window's session begins in the logon's schema as psql's begins in the schema it
// is started in (PGOPTIONS="-c search_path=…"): RESET ALL, DISCARD ALL and RESET search_path
// typed in the SQL window return to it, so an unqualified CREATE and INSERT after them land in
// that schema and the script runner's schema box offers it. Judged against psql started in the
// same schema running the same text, by current_schemas(true) and by where the table lands; in a
// UTF8 database with a schema that needs quotes, and in an EUC_JP database with a schema of
// Japanese characters (the server reads the start-up bytes in the database's encoding).
#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "frames/data_frame.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "platform/textcodec.h"
#include "sqltools/fsql.h"
#include "sqltools/fsql_route_fixture.h"
#include "sqltools/script_runner.h"
#include "support/own_database.h"
#include "support/testdb_program.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

class SQLWindowSessionRouteTest : public SQLWindowRouteFixture
{
protected:
    void SetOptions(TkdOption &option) override { option.UpdateToCommit = true; }
    // The first value of the text's last result, run with F9.
    QString Value(TfrmSQL *sql, const QString &text)
    {
        RunF9(sql, text);
        EXPECT_TRUE(Boxes.filter(QStringLiteral("ERROR")).isEmpty()) << Boxes.join(u'|').toStdString();
        db::Query *q = sql->fraDatas.isEmpty() ? nullptr : sql->fraDatas.last()->Query();
        return q && q->isActive() && !q->isEmpty() ? q->field(0).asString() : QString();
    }
    // What psql started in `startupPath` (the start-up option's bytes) prints for the text's
    // last row, in `database`.
    QString PsqlStartedIn(const QByteArray &startupPath, const QString &text, const QString &database = QString())
    {
        QFile f(Dir.filePath(QStringLiteral("psql.sql")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        return testdb::psqlFileOutputStartedIn(f.fileName(), startupPath, database).split(u'\n').last();
    }
    // Each reset in turn, then an unqualified CREATE and INSERT: the path the session returns to
    // is psql's, and the table lands in `logon`; the runner's schema box offers `logon` after.
    void ExpectEveryResetKeepsTheLogonsSchema(const QString &logon, const QByteArray &startupBytes,
                                              const QString &database = QString())
    {
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        auto inSchema = [&](const QString &table) {
            return testdb::psqlValue(QStringLiteral("SELECT string_agg(nspname, ',') FROM pg_class c JOIN pg_namespace n "
                                                    "ON n.oid = relnamespace WHERE relname = '%1'")
                                         .arg(table),
                                     QString(), database);
        };
        // A name of this process's own: tests running beside it make their tables in their own
        // schemas of the same database, and where this one lands is judged by name.
        const QString table = QStringLiteral("made_after_reset_%1").arg(QCoreApplication::applicationPid());
        for (const QString &reset : {QStringLiteral("RESET ALL"), QStringLiteral("DISCARD ALL"), QStringLiteral("RESET search_path")}) {
            SCOPED_TRACE(reset.toStdString());
            const QString text = reset + QStringLiteral("\n;\nSELECT current_schemas(true)\n;\n");
            const QString window = Value(sql, text);
            EXPECT_EQ(window, PsqlStartedIn(startupBytes, text, database));
            EXPECT_TRUE(window.startsWith(QStringLiteral("{pg_catalog,")) && window.contains(logon)) << window.toStdString();
            Value(sql, reset + QStringLiteral("\n;\nCREATE TABLE %1 (i int)\n;\nINSERT INTO %1 VALUES (1)\n;\n").arg(table));
            EXPECT_EQ(inSchema(table), logon);
            Value(sql, QStringLiteral("DROP TABLE ") + table);
        }
        // The runner opens on the session's current schema.
        Main->FindAction(QStringLiteral("actViewScript"))->trigger();
        Flush();
        auto *runner = qobject_cast<TfrmExecScript *>(ActiveWindow());
        ASSERT_NE(runner, nullptr);
        EXPECT_EQ(runner->cmbSchema->currentText(), logon);
        runner->close();
        Flush();
    }
    QTemporaryDir Dir;
};

// A logon schema with capitals and a blank, which the start-up option carries quoted.
class SQLWindowQuotedSchemaRouteTest : public SQLWindowSessionRouteTest
{
protected:
    void BeforeLogon() override { Extra.emplace(QStringList{Logon()}); }
    QString LogonSchema() const override { return Logon(); }
    QString Logon() const { return schema() + QStringLiteral(" Run S"); }
    std::optional<testdb::ExtraSchemas> Extra;
};

// An EUC_JP database of its own with the schema スキーマ, logged on to in it.
class SQLWindowEucJpSchemaRouteTest : public SQLWindowSessionRouteTest
{
protected:
    void BeforeLogon() override
    {
        Database.emplace(QStringLiteral("i164euc"), QStringLiteral("EUC_JP"));
        auto c = testdb::connect(Database->name());
        testdb::exec(c.get(), QStringLiteral("SET client_encoding TO 'UTF8'"));
        testdb::exec(c.get(), QStringLiteral("CREATE SCHEMA \"スキーマ\""));
    }
    QString LogonDatabase() const override { return Database->name(); }
    QString LogonSchema() const override { return QStringLiteral("スキーマ"); }
    std::optional<testdb::OwnDatabase> Database;
};

// A logon schema the database does not hold: the window works in the database's first schema,
// and the session begins in it.
class SQLWindowMissingSchemaRouteTest : public SQLWindowSessionRouteTest
{
protected:
    QString LogonSchema() const override { return schema() + QStringLiteral("_nosuch"); }
};

} // namespace

// Before, the session's path was set with SET after the logon: each reset put it on
// "$user", public while the window still named the logon's schema, the table was made in
// public, and the runner's schema box offered public.
TEST_F(SQLWindowSessionRouteTest, EveryResetKeepsTheLogonsSchemaAsPsqlStartedInIt)
{
    ExpectEveryResetKeepsTheLogonsSchema(schema(), schema().toUtf8());
}

TEST_F(SQLWindowQuotedSchemaRouteTest, EveryResetKeepsAQuotedLogonSchemaAsPsqlStartedInIt)
{
    ExpectEveryResetKeepsTheLogonsSchema(Logon(), QuoteIdentifier(Logon(), false).replace(u' ', QStringLiteral("\\ ")).toUtf8());
}

TEST_F(SQLWindowEucJpSchemaRouteTest, EveryResetKeepsAJapaneseLogonSchemaInAnEucJpDatabase)
{
    EXPECT_EQ(Conn->dbsMain()->serverEncoding(), QStringLiteral("EUC_JP"));
    ExpectEveryResetKeepsTheLogonsSchema(QStringLiteral("スキーマ"), textcodec::encode(QStringLiteral("スキーマ"), "EUC-JP-MS"),
                                         Database->name());
}

TEST_F(SQLWindowMissingSchemaRouteTest, AMissingLogonSchemaGivesWayToTheFirstAndResetKeepsThatOne)
{
    const QString first = Conn->ConnectionParam(QStringLiteral("MetaDefSchema"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, LogonSchema());
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(Value(sql, QStringLiteral("RESET ALL\n;\nSELECT current_schema()\n;\n")), first);
    EXPECT_EQ(Conn->MYSID, Conn->dbsMain()->backendPid());
}

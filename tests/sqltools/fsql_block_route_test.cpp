// The SQL window's block as psql keeps it, on the routes the user takes: a SELECT that stores a
// row per row read (a routine with INSERT … RETURNING) inside the block, then the block ended by
// the File menu's コミット or ロールバック, by the next run (its result in 結果, or the SELECT's in
// 結果2), by the window's close, by the options' automatic commit and by the program's close.
// Each is judged against `psql -f` of the same text by the rows stored. A ROLLBACK typed or
// chosen is sent also when the SELECT's later rows fail.
#include "app/option_run.h"
#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"
#include "platform/db/dbconnection.h"
#include "sqltools/fsql.h"
#include "sqltools/fsql_route_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SQLWindowBlockRouteTest : public SQLWindowRouteFixture
{
protected:
    bool Automatic() const { return TkdOption::Global().UpdateToCommit; }
    // The routines: each stores its argument and returns it; f fails at 4,000.
    void MakeRoutines()
    {
        exec(QStringLiteral("CREATE TABLE %1.stored (i int); "
                            "CREATE FUNCTION %1.swins(i int) RETURNS int LANGUAGE sql AS "
                            "'INSERT INTO %1.stored VALUES ($1) RETURNING $1'; "
                            "CREATE FUNCTION %1.f(i int) RETURNS int LANGUAGE sql AS "
                            "'INSERT INTO %1.stored VALUES ($1) RETURNING 100 / (4000 - $1)'")
                 .arg(schema()));
    }
    QString Select(const QString &routine, int rows) const
    {
        return QStringLiteral("SELECT %1.%2(g) FROM generate_series(1, %3) g\n;\n").arg(schema(), routine).arg(rows);
    }
    // The window's text opens a block of its own with automatic commit; with manual commit the
    // window's block is open already.
    QString Begin() const { return Automatic() ? QStringLiteral("BEGIN\n;\n") : QString(); }
    QString Stored() { return scalar(QStringLiteral("SELECT count(*) FROM %1.stored").arg(schema())); }
    // What psql stores from `text` (the same statements, in one file), the table emptied before
    // and after.
    QString PsqlStores(const QString &text)
    {
        exec(QStringLiteral("TRUNCATE %1.stored").arg(schema()));
        QFile f(Dir.filePath(QStringLiteral("block.sql")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
        testdb::psqlFile(f.fileName(), schema());
        const QString stored = Stored();
        exec(QStringLiteral("TRUNCATE %1.stored").arg(schema()));
        return stored;
    }
    // Ends whatever block a case left open without storing it, and empties the table.
    void Reset(TfrmSQL *sql)
    {
        if (sql)
            RunF9(sql, QStringLiteral("ROLLBACK\n;\n"));
        exec(QStringLiteral("TRUNCATE %1.stored").arg(schema()));
    }
    void ExpectEveryRouteReadsTheSelectToItsEnd();
    void ExpectARollbackIsSentWhenTheRestFails();
    QTemporaryDir Dir;
};

class SQLWindowBlockAutoCommitRouteTest : public SQLWindowBlockRouteTest
{
protected:
    void SetOptions(TkdOption &option) override { option.UpdateToCommit = true; }
};

void SQLWindowBlockRouteTest::ExpectEveryRouteReadsTheSelectToItsEnd()
{
    MakeRoutines();
    const QString select = Select(QStringLiteral("swins"), 3000);
    const QString commit = QStringLiteral("COMMIT\n;\n");
    struct Route {
        const char *what;
        QString first;                                   // the run with the SELECT
        std::function<void(QPointer<TfrmSQL> &)> ending; // what ends the block
    };
    const std::vector<Route> routes = {
        {"ファイル → コミット", Begin() + select, [&](QPointer<TfrmSQL> &) { EXPECT_TRUE(Command(QStringLiteral("actDBCommit"))); }},
        {"a next run whose result replaces 結果, then COMMIT", Begin() + select,
         [&](QPointer<TfrmSQL> &sql) {
             RunF9(sql, QStringLiteral("SELECT 1\n;\n"));
             RunF9(sql, commit);
         }},
        {"the SELECT in 結果2, then COMMIT", Begin() + QStringLiteral("SELECT 1\n;\n") + select,
         [&](QPointer<TfrmSQL> &sql) {
             ASSERT_EQ(sql->pagData->tabText(1), QStringLiteral("結果2"));
             RunF9(sql, commit);
         }},
        {"the window closed (終了), then ファイル → コミット", Begin() + select,
         [&](QPointer<TfrmSQL> &sql) {
             sql->actExit->trigger();
             Flush();
             ASSERT_TRUE(sql.isNull());
             EXPECT_TRUE(Command(QStringLiteral("actDBCommit")));
         }},
    };
    for (const Route &r : routes) {
        SCOPED_TRACE(r.what);
        QPointer<TfrmSQL> sql = OpenSQLWindow();
        ASSERT_FALSE(sql.isNull());
        RunF9(sql, r.first);
        ASSERT_TRUE(Boxes.filter(QStringLiteral("エラー")).isEmpty()) << Boxes.join(u'|').toStdString();
        r.ending(sql);
        EXPECT_TRUE(Boxes.filter(QStringLiteral("読み出せません")).isEmpty()) << Boxes.join(u'|').toStdString();
        EXPECT_EQ(Stored(), QStringLiteral("3000"));
        Reset(sql);
        if (sql)
            sql->close();
        Flush();
    }
    EXPECT_EQ(PsqlStores(QStringLiteral("BEGIN;\n") + select + commit), QStringLiteral("3000"));
}

void SQLWindowBlockRouteTest::ExpectARollbackIsSentWhenTheRestFails()
{
    MakeRoutines();
    const QString first = Begin() + QStringLiteral("INSERT INTO %1.stored VALUES (0)\n;\n").arg(schema())
                          + Select(QStringLiteral("f"), 5000);
    const QString rollback = QStringLiteral("ROLLBACK\n;\n"), commit = QStringLiteral("COMMIT\n;\n");
    struct Case {
        const char *what;
        std::function<void(TfrmSQL *)> ending;
        QString psql; // the same after the first run, as psql runs it
    };
    const std::vector<Case> cases = {
        {"ROLLBACK typed, then COMMIT typed",
         [&](TfrmSQL *sql) {
             RunF9(sql, rollback);
             RunF9(sql, commit);
         },
         rollback + commit},
        {"ファイル → ロールバック, then ファイル → コミット",
         [&](TfrmSQL *) {
             EXPECT_TRUE(Command(QStringLiteral("actDBRollback")));
             EXPECT_TRUE(Command(QStringLiteral("actDBCommit")));
         },
         rollback + commit},
        // A COMMIT is not sent after the failure: the block stays, and the user rolls it back.
        {"COMMIT typed, then ROLLBACK typed",
         [&](TfrmSQL *sql) {
             RunF9(sql, commit);
             EXPECT_TRUE(Conn->dbsMain()->inTransaction());
             RunF9(sql, rollback);
         },
         commit},
        {"ファイル → コミット, then ファイル → ロールバック",
         [&](TfrmSQL *) {
             EXPECT_TRUE(Command(QStringLiteral("actDBCommit")));
             EXPECT_FALSE(Main->MessageText().contains(QStringLiteral("COMMIT しました"))) << Main->MessageText().toStdString();
             EXPECT_TRUE(Conn->dbsMain()->inTransaction());
             EXPECT_TRUE(Command(QStringLiteral("actDBRollback")));
         },
         commit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        RunF9(sql, first);
        ASSERT_TRUE(Boxes.filter(QStringLiteral("division by zero")).isEmpty()) << Boxes.join(u'|').toStdString();
        QStringList said;
        OnBox = [&](MessageBoxRequest &r) { said << r.text; };
        c.ending(sql);
        OnBox = nullptr;
        // The SELECT's error is said once, naming its result, as psql says it.
        ASSERT_EQ(said.filter(QStringLiteral("division by zero")).size(), 1) << said.join(u'|').toStdString();
        EXPECT_TRUE(said.filter(QStringLiteral("division by zero")).first().startsWith(QStringLiteral("「結果」の残りの行を読み出せませんでした。")));
        EXPECT_EQ(Stored(), QStringLiteral("0"));
        EXPECT_EQ(Conn->dbsMain()->inTransaction(), !Automatic());
        Reset(sql);
        sql->close();
        Flush();
        EXPECT_EQ(PsqlStores((Automatic() ? QString() : QStringLiteral("BEGIN;\n")) + first + c.psql), QStringLiteral("0"));
    }
}

} // namespace

// Before, each route closed the SELECT's cursor first: 1,000 rows stored where psql stores 3,000.
TEST_F(SQLWindowBlockRouteTest, EveryRouteThatEndsTheWindowsBlockReadsItsSelectToTheEndFirst)
{
    ExpectEveryRouteReadsTheSelectToItsEnd();
}

TEST_F(SQLWindowBlockAutoCommitRouteTest, EveryRouteThatEndsTheTextsBlockReadsItsSelectToTheEndFirst)
{
    ExpectEveryRouteReadsTheSelectToItsEnd();
}

// Before, the typed ROLLBACK was refused with the SELECT's error and the block stayed open: the
// next COMMIT stored the row the user had rolled back (window 1 row, psql 0).
TEST_F(SQLWindowBlockRouteTest, ARollbackIsSentWhenTheSelectsLaterRowsFail)
{
    ExpectARollbackIsSentWhenTheRestFails();
}

TEST_F(SQLWindowBlockAutoCommitRouteTest, ARollbackIsSentWhenTheSelectsLaterRowsFail)
{
    ExpectARollbackIsSentWhenTheRestFails();
}

// The options' 「編集時に自動的に COMMIT する」 switched on commits the window's block: the SELECT
// the block holds is read to its end first.
TEST_F(SQLWindowBlockRouteTest, SwitchingAutomaticCommitOnReadsTheBlocksSelectToTheEndFirst)
{
    MakeRoutines();
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    RunF9(sql, Select(QStringLiteral("swins"), 3000));
    EXPECT_TRUE(RunOptionsCommand(Main, [](TfrmOption *d) { d->chkUpdateToCommit->setChecked(true); }, true));
    EXPECT_TRUE(TkdOption::Global().UpdateToCommit);
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
    EXPECT_EQ(Stored(), QStringLiteral("3000"));
}

// The program closed while the window's block holds a SELECT whose first 1,000 rows stored
// nothing and whose later rows store a row each: the rest is read before the question whether to
// commit, so the question comes, and はい stores what psql's COMMIT stores. Before, the block
// seemed to hold no change, no question came, and the close rolled it back.
TEST_F(SQLWindowBlockRouteTest, ClosingTheProgramReadsTheBlocksSelectToTheEndBeforeTheQuestion)
{
    MakeRoutines();
    exec(QStringLiteral("CREATE FUNCTION %1.late(i int) RETURNS int LANGUAGE sql AS "
                        "'INSERT INTO %1.stored SELECT $1 WHERE $1 > 1000 RETURNING $1'")
             .arg(schema()));
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    const QString select = Select(QStringLiteral("late"), 3000);
    RunF9(sql, select);
    Boxes.clear();
    Answers = {IDYES};
    EXPECT_TRUE(Main->close());
    Flush();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("コミットしますか"))) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Stored(), QStringLiteral("2000"));
    EXPECT_EQ(PsqlStores(QStringLiteral("BEGIN;\n") + select + QStringLiteral("COMMIT;\n")), QStringLiteral("2000"));
}

// With 処理を続行する, a statement that fails inside the text's own block is undone alone and the
// statements around it are stored (psql stores nothing of the block): also a SELECT whose later
// rows fail, which is read whole under its own savepoint when more statements follow. Before,
// the rows its first block had computed were stored with the rest.
TEST_F(SQLWindowBlockAutoCommitRouteTest, ASelectFailingAtALaterRowIsUndoneWholeWhenTheRunGoesOn)
{
    MakeRoutines();
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    const QString text = QStringLiteral("BEGIN\n;\nINSERT INTO %1.stored VALUES (-1)\n;\n").arg(schema())
                         + Select(QStringLiteral("f"), 5000)
                         + QStringLiteral("INSERT INTO %1.stored VALUES (-3)\n;\nCOMMIT\n;\n").arg(schema());
    OnBox = [](MessageBoxRequest &r) {
        for (MsgCheckItem &i : r.items)
            i.Checked = true; // 処理を続行する
    };
    RunF9(sql, text);
    OnBox = nullptr;
    ASSERT_EQ(Boxes.filter(QStringLiteral("division by zero")).size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(i::text, ',' ORDER BY i) FROM %1.stored").arg(schema())),
              QStringLiteral("-3,-1"));
    exec(QStringLiteral("TRUNCATE %1.stored").arg(schema()));
    EXPECT_EQ(PsqlStores(text), QStringLiteral("0"));
}

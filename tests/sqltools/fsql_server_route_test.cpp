// The SQL window says what the server did, judged by the server itself (pg_stat_activity, a
// second session) and by psql running the same text: a COPY with the client is refused before
// it is sent and leaves the block as it was, the server's notices show on a page of their own,
// a literal spanning lines keeps the text's line ends, and a failure without a place marks its
// own statement.
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "controls/kdmemo.h"
#include "core/kdsub_msg.h"
#include "frames/data_frame.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbdataset.h"
#include "sqltools/fsql.h"
#include "sqltools/fsql_fixture.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class SQLWindowServerRouteTest : public testdb::ProgramTest
{
protected:
    TfrmSQL *OpenSQLWindow() { return KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier); }
    // The text typed into the window and run with F9; the boxes it showed.
    QStringList RunF9(TfrmSQL *sql, const QString &text)
    {
        Boxes.clear();
        sql->txtSQL->setText(text);
        sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        return Boxes;
    }
    // The program's session as the server sees it: its state and the transaction id of its
    // block ("" for none), once the session is no longer active (nothing of it runs, no COPY
    // waits for data). Empty when that never came.
    QString Session()
    {
        const QString pid = QString::number(Conn->dbsMain()->backendPid());
        QString seen;
        const bool idle = WaitFor([&] {
            seen = scalar(QStringLiteral("SELECT state || '/' || coalesce(backend_xid::text, '') FROM pg_stat_activity "
                                         "WHERE pid = %1")
                              .arg(pid));
            return seen.startsWith(QStringLiteral("idle"));
        });
        EXPECT_TRUE(idle) << "the program's session stays " << seen.toStdString();
        return idle ? seen : QString();
    }
    QString Rows(const QString &table)
    {
        return scalar(QStringLiteral("SELECT coalesce(string_agg(id || '=' || v, ',' ORDER BY id), '') FROM %1.%2")
                          .arg(schema(), table));
    }
    // A COPY with the client in the window: refused with a box that points to ロード, nothing
    // sent, the block (with automatic commit: the session) as it was; the next statements run in
    // it, and only COMMIT stores what the block wrote.
    void ExpectCopyWithTheClientRefusedAndTheBlockKept(bool automatic)
    {
        exec(QStringLiteral("CREATE TABLE %1.t (id int, v text)").arg(schema()));
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        const QString t = schema() + QStringLiteral(".t");
        ASSERT_EQ(RunF9(sql, QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(t)).filter(QStringLiteral("SQLを実行しました")).size(), 1)
            << Boxes.join(u'|').toStdString();
        const QString before = Session();
        EXPECT_EQ(before.startsWith(QStringLiteral("idle in transaction/")), !automatic) << before.toStdString();
        struct Case {
            QString text;
            QString says;
        };
        const Case cases[] = {
            {QStringLiteral("copy %1(id,v) from stdin").arg(t), QStringLiteral("COPY … FROM STDIN はSQL実行画面では実行できません。")},
            {QStringLiteral("COPY %1 TO STDOUT;").arg(t), QStringLiteral("COPY … TO STDOUT はSQL実行画面では実行できません。")},
            {QStringLiteral("COPY (SELECT * FROM %1) TO stdout WITH (FORMAT csv)").arg(t),
             QStringLiteral("COPY … TO STDOUT はSQL実行画面では実行できません。")},
        };
        for (const Case &c : cases) {
            const QStringList boxes = RunF9(sql, c.text);
            ASSERT_EQ(boxes.size(), 1) << c.text.toStdString() << boxes.join(u'|').toStdString();
            EXPECT_TRUE(boxes.first().startsWith(c.says)) << boxes.first().toStdString();
            EXPECT_TRUE(boxes.first().contains(QStringLiteral("[管理] → [ロード]"))) << boxes.first().toStdString();
            // The block stands as it stood: the same transaction, nothing committed.
            EXPECT_EQ(Session(), before) << c.text.toStdString();
            EXPECT_EQ(Rows(QStringLiteral("t")), automatic ? QStringLiteral("1=a") : QString()) << c.text.toStdString();
        }
        // A query and a change after it run in the same block.
        RunF9(sql, QStringLiteral("SELECT * FROM %1").arg(t));
        RunF9(sql, QStringLiteral("INSERT INTO %1 VALUES (2, 'b')").arg(t));
        EXPECT_EQ(Session(), before);
        EXPECT_EQ(Rows(QStringLiteral("t")), automatic ? QStringLiteral("1=a,2=b") : QString());
        if (!automatic) {
            RunF9(sql, QStringLiteral("COMMIT"));
            EXPECT_EQ(Rows(QStringLiteral("t")), QStringLiteral("1=a,2=b"));
            EXPECT_TRUE(Session().startsWith(QStringLiteral("idle in transaction/"))); // the next block
        }
    }
    // The same text, with its own line ends, run by the window (F9) and by psql -f: the literal
    // and the body that span lines hold the same characters. The window's table is "w", psql's "p".
    void ExpectTheTextsLineEndsStored(const QString &lineEnd)
    {
        exec(QStringLiteral("CREATE TABLE %1.w (id int, v text)").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.p (id int, v text)").arg(schema()));
        const QString &e = lineEnd;
        const QString text = QStringLiteral("INSERT INTO ") + schema() + QStringLiteral(".@ VALUES (1, 'a") + e
                             + QStringLiteral("b'), (2, $$c") + e + QStringLiteral("d$$), (3, E'e\\nf')") + e
                             + QStringLiteral(";") + e;
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        QString forWindow = text, forPsql = text;
        forWindow.replace(QStringLiteral(".@"), QStringLiteral(".w"));
        forPsql.replace(QStringLiteral(".@"), QStringLiteral(".p"));
        RunF9(sql, forWindow);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("ends.sql")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(forPsql.toUtf8());
        f.close();
        const QString psqlSaid = testdb::psqlFile(f.fileName(), schema());
        EXPECT_TRUE(psqlSaid.isEmpty()) << psqlSaid.toStdString();
        const QString stored = QStringLiteral("SELECT string_agg(id || '=' || encode(convert_to(v, 'UTF8'), 'hex'), ',' "
                                              "ORDER BY id) FROM %1.%2");
        const QString window = scalar(stored.arg(schema(), QStringLiteral("w")));
        EXPECT_EQ(window, scalar(stored.arg(schema(), QStringLiteral("p"))));
        const QString hexEnd = lineEnd == QStringLiteral("\n") ? QStringLiteral("0a") : QStringLiteral("0d0a");
        EXPECT_EQ(window, QStringLiteral("1=61") + hexEnd + QStringLiteral("62,2=63") + hexEnd + QStringLiteral("64,3=650a66"));
    }
    // A text whose second statement raises a NOTICE for each of its `rows` rows and a WARNING
    // at row 4,321, run with F9, its result read to its last row (Ctrl+End in its grid): the page
    // "メッセージ" holds what psql -f prints of the same text, message for message, each with the
    // line psql names (the statement's ";" line). The statements after it, run once its rows
    // were read to their end, say nothing.
    void ExpectEveryRowsNoticesAsPsqlPrintsThem(int rows)
    {
        exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1.checked(g int) RETURNS int LANGUAGE plpgsql AS $$BEGIN "
                            "RAISE NOTICE '行 %', g; IF g = 4321 THEN RAISE WARNING '確認 %', g; END IF; RETURN g; END$$")
                 .arg(schema()));
        const QString text = QStringLiteral("SELECT 1 AS a\n;\n-- 行ごとの確認\nSELECT %1.checked(g)\n  FROM generate_series(1, %2) g\n"
                                            ";\nCREATE OR REPLACE TEMPORARY VIEW after_rows AS SELECT 1 AS a\n;\nSELECT 2 AS b\n;\n")
                                 .arg(schema())
                                 .arg(rows);
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        auto *messages = sql->findChild<QPlainTextEdit *>(QStringLiteral("txtMessage"));
        ASSERT_NE(messages, nullptr);
        RunF9(sql, text);
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
        EXPECT_TRUE(Boxes.first().contains(QStringLiteral("SQLを実行しました"))) << Boxes.first().toStdString();
        ASSERT_EQ(sql->pagData->tabText(1), QStringLiteral("結果2"));
        auto *pane = qobject_cast<TSQLResultPane *>(sql->pagData->widget(1));
        ASSERT_NE(pane, nullptr);
        TkdDBGridBase *grid = pane->Frame()->grdData1();
        ASSERT_TRUE(grid->DataSet() && grid->DataSet()->isActive());
        // A result that more statements of the run follow has been read to its last row before
        // the next one was sent: in the caller's block (manual commit), and in automatic commit,
        // where the next statement ends the block of the data layer's own that holds its cursor.
        ASSERT_TRUE(grid->DataSet()->fetchedAll());
        sql->pagData->setCurrentIndex(1);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        Flush();
        ASSERT_TRUE(grid->DataSet()->fetchedAll());
        EXPECT_EQ(grid->DataSet()->fetchedCount(), rows);

        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("notices.sql")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        // psql:<file>:<line>: <severity>:  <message>, as the page writes it.
        static const QRegularExpression said(QStringLiteral("^psql:[^\\n]*:(\\d+): ([A-Z]+):  (.*)$"));
        QStringList expected;
        for (const QString &line : testdb::psqlFile(f.fileName(), schema()).split(u'\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = said.match(line);
            ASSERT_TRUE(m.hasMatch()) << line.toStdString();
            expected << m.captured(1) + QStringLiteral(" 行目: ") + m.captured(2) + QStringLiteral(": ") + m.captured(3);
        }
        ASSERT_EQ(expected.size(), rows + 1);
        EXPECT_EQ(expected.at(4321), QStringLiteral("6 行目: WARNING: 確認 4321"));
        const QStringList shown = messages->toPlainText().split(u'\n');
        EXPECT_EQ(shown.size(), expected.size());
        EXPECT_EQ(shown, expected);
    }
    // A SELECT whose routine stores a row for each row computed, inside a block the text opens
    // (in manual commit the window's own block holds it): a statement after it in the run (the
    // text's COMMIT among them) and a COMMIT run later find every row computed, as psql computes
    // them, and an error among its later rows is reported before the COMMIT is sent, which then
    // is not. Judged by the rows another session sees and by psql running the same text.
    void ExpectASelectInTheBlockRunsToItsLastRow()
    {
        exec(QStringLiteral("CREATE TABLE %1.stored (i int); "
                            "CREATE FUNCTION %1.f(i int) RETURNS int LANGUAGE sql AS "
                            "'INSERT INTO %1.stored VALUES ($1) RETURNING 100 / (4000 - $1)'")
                 .arg(schema()));
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        auto select = [&](int rows) {
            return QStringLiteral("SELECT %1.f(i) FROM generate_series(1, %2) i\n;\n").arg(schema()).arg(rows);
        };
        const QString begin = QStringLiteral("BEGIN\n;\n"), commit = QStringLiteral("COMMIT\n;\n");
        struct Case {
            const char *what;
            QStringList runs; // each run with F9 in turn
            QString stored;   // the rows stored afterwards, as psql stores the same text
            QString box;      // what the last run's last box says
        };
        const Case cases[] = {
            {"the text's COMMIT after the SELECT", {begin + select(3000) + commit}, QStringLiteral("3000"),
             QStringLiteral("SQLを実行しました")},
            {"the SELECT followed by another statement", {begin + select(2500) + QStringLiteral("SELECT 1\n;\n") + commit},
             QStringLiteral("2500"), QStringLiteral("SQLを実行しました")},
            {"an error at row 4,000 of 5,000", {begin + select(5000) + commit}, QStringLiteral("0"),
             QStringLiteral("division by zero")},
            {"the COMMIT run after the SELECT's run", {begin + select(3000), commit}, QStringLiteral("3000"),
             QStringLiteral("SQLを実行しました")},
        };
        QTemporaryDir dir;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            exec(QStringLiteral("TRUNCATE %1.stored").arg(schema()));
            for (const QString &run : c.runs)
                RunF9(sql, run);
            ASSERT_FALSE(Boxes.isEmpty());
            EXPECT_TRUE(Boxes.last().contains(c.box)) << Boxes.join(u'|').toStdString();
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.stored").arg(schema())), c.stored);
            // Whatever block the case left open ends unstored.
            RunF9(sql, QStringLiteral("ROLLBACK\n;\n"));

            exec(QStringLiteral("TRUNCATE %1.stored").arg(schema()));
            QFile f(dir.filePath(QStringLiteral("block.sql")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.runs.join(QString()).toUtf8());
            f.close();
            const QString psqlSaid = testdb::psqlFile(f.fileName(), schema());
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.stored").arg(schema())), c.stored) << psqlSaid.toStdString();
        }
    }
};

class SQLWindowServerAutoCommitRouteTest : public SQLWindowServerRouteTest
{
protected:
    void SetOptions(TkdOption &option) override { option.UpdateToCommit = true; }
};

} // namespace

// Manual commit (詳細設定 → 編集時に自動的に COMMIT する off): an INSERT in the block, then COPY
// FROM STDIN and COPY TO STDOUT typed in the window. Before, the COPY FROM was reported as
// done ("SQLを実行しました。") while the server waited for data, the next statement ended it with
// an error that aborted the block, and the COMMIT after it rolled the user's rows back; after a
// COPY TO the next query went out as "BEGIN; DECLARE …; COMMIT" and committed the block.
TEST_F(SQLWindowServerRouteTest, ACopyWithTheClientIsRefusedAndTheBlockKeepsItsRows)
{
    ExpectCopyWithTheClientRefusedAndTheBlockKept(false);
}

TEST_F(SQLWindowServerAutoCommitRouteTest, ACopyWithTheClientIsRefusedAndNothingWaitsForData)
{
    ExpectCopyWithTheClientRefusedAndTheBlockKept(true);
}

// The server's messages of rows read after the first block (1,000 rows) belong to their
// result: they join the page as the rows come, with their statement's line, also when the next
// block was asked for ahead and arrived while a later statement ran. Before, the page showed
// the messages of the first 1,000 rows; the rest were dropped, and a message came with the
// line the statement began on where psql names the line it was sent on. In the user's block
// (manual commit) and in automatic commit, where the next block is asked for ahead.
TEST_F(SQLWindowServerRouteTest, TheMessagesOfEveryRowReadShowAsPsqlPrintsThem)
{
    ExpectEveryRowsNoticesAsPsqlPrintsThem(5000);
}

// Here also more rows than the first two blocks hold (1,000 and 4,000): the rest of them is
// read before the next statement ends the layer's block that holds the cursor, and what the
// server says meanwhile is the result's too.
TEST_F(SQLWindowServerAutoCommitRouteTest, TheMessagesOfEveryRowReadShowAsPsqlPrintsThem)
{
    ExpectEveryRowsNoticesAsPsqlPrintsThem(5000);
    ExpectEveryRowsNoticesAsPsqlPrintsThem(30000);
}

// NOTICE and RAISE NOTICE of a DO block or a routine show on the page "メッセージ" with the line
// of their statement, as psql prints them; a run without rows shows that page, a run with rows
// keeps its result in front. What a failing statement said comes before its error box. Before,
// they were shown nowhere.
TEST_F(SQLWindowServerRouteTest, TheServersNoticesShowOnTheirOwnPageWithTheirStatementsLine)
{
    exec(QStringLiteral("CREATE FUNCTION %1.told() RETURNS int LANGUAGE plpgsql AS "
                        "$$BEGIN RAISE NOTICE '関数から %', 7; RETURN 1; END$$")
             .arg(schema()));
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    // The page as the window shows it among its result pages.
    auto *messages = sql->findChild<QPlainTextEdit *>(QStringLiteral("txtMessage"));
    ASSERT_NE(messages, nullptr);
    auto page = [&] { return sql->pagData->indexOf(messages); };

    RunF9(sql, QStringLiteral("DO $$ BEGIN RAISE NOTICE '件数 %', 3; RAISE WARNING '注意'; END $$"));
    ASSERT_GE(page(), 0);
    EXPECT_EQ(sql->pagData->tabText(page()), QStringLiteral("メッセージ"));
    EXPECT_EQ(sql->pagData->currentWidget(), messages);
    EXPECT_EQ(messages->toPlainText(), QStringLiteral("1 行目: NOTICE: 件数 3\n1 行目: WARNING: 注意"));

    RunF9(sql, QStringLiteral("SELECT 1 AS a\n;\n\nSELECT %1.told()\n;\n").arg(schema()));
    ASSERT_GE(page(), 0);
    EXPECT_EQ(sql->pagData->count(), 3);
    EXPECT_EQ(page(), 2); // after 結果 and 結果2
    EXPECT_EQ(sql->pagData->currentIndex(), 0);
    EXPECT_EQ(messages->toPlainText(), QStringLiteral("5 行目: NOTICE: 関数から 7")); // its ";" line

    QString shownAtBox;
    OnBox = [&](MessageBoxRequest &) { shownAtBox = messages->toPlainText(); };
    RunF9(sql, QStringLiteral("DO $$ BEGIN RAISE NOTICE 'まえ'; RAISE EXCEPTION 'だめ'; END $$"));
    OnBox = nullptr;
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(QStringLiteral("だめ"))) << Boxes.first().toStdString();
    EXPECT_EQ(shownAtBox, QStringLiteral("1 行目: NOTICE: まえ"));

    // A run that said nothing shows no such page.
    RunF9(sql, QStringLiteral("SELECT 2"));
    EXPECT_LT(page(), 0);
    EXPECT_EQ(sql->pagData->count(), 1);
}

// A literal and a dollar body that span lines are stored with the line ends the text has, as
// psql stores them from a file of the same text. Before, the window joined the lines with CR LF
// where the editor held LF.
TEST_F(SQLWindowServerAutoCommitRouteTest, ALiteralSpanningLinesKeepsTheTextsLineEndsAsPsqlStoresThem)
{
    ExpectTheTextsLineEndsStored(QStringLiteral("\n"));
}

TEST_F(SQLWindowServerAutoCommitRouteTest, ALiteralSpanningCrLfLinesKeepsThemAsPsqlStoresThem)
{
    ExpectTheTextsLineEndsStored(QStringLiteral("\r\n"));
}

// A statement copied from elsewhere and pasted into the window (Ctrl+V) runs as it was
// copied: its literals store CR LF, a lone CR and LF as they were. Before, the editor made
// every pasted line end LF, and the first two rows were stored with LF.
TEST_F(SQLWindowServerAutoCommitRouteTest, APastedStatementStoresTheLineEndsItWasCopiedWith)
{
    exec(QStringLiteral("CREATE TABLE %1.t (id int, v text)").arg(schema()));
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->clear();
    sql->txtSQL->setFocus();
    const QString copied = QStringLiteral("INSERT INTO %1.t VALUES (1, 'a\r\nb'), (2, 'c\rd'),\r\n  (3, 'e\nf')").arg(schema());
    QApplication::clipboard()->setText(copied);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(sql->txtSQL->text(), copied);
    Boxes.clear();
    Key(Qt::Key_F9);
    ASSERT_EQ(Boxes.filter(QStringLiteral("SQLを実行しました")).size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(id || '=' || encode(convert_to(v, 'UTF8'), 'hex'), ',' ORDER BY id) "
                                    "FROM %1.t")
                         .arg(schema())),
              QStringLiteral("1=610d0a62,2=630d64,3=650a66"));
}

// A statement copied elsewhere and pasted into the window with the middle button (the X11
// selection), then run with F9: its literals store CR LF, a lone CR and LF as they were copied,
// as with Ctrl+V. Real clicks and keys under a window manager. Before, the middle button's
// paste was the base editor's, which made every line end LF.
TEST_F(SQLWindowServerAutoCommitRouteTest, AStatementPastedWithTheMiddleButtonStoresTheLineEndsItWasCopiedWith)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    exec(QStringLiteral("CREATE TABLE %1.t (id int, v text)").arg(schema()));
    ASSERT_TRUE(testwm::Activate(Main));
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->clear();
    ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
    const QString copied = QStringLiteral("INSERT INTO %1.t VALUES (1, 'a\r\nb'), (2, 'c\rd'),\r\n  (3, 'e\nf')").arg(schema());
    QApplication::clipboard()->setText(copied, QClipboard::Selection);
    QWidget *area = sql->txtSQL->viewport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->isVisible() && ActiveWindow() == sql; }, 10000));
    ASSERT_TRUE(testwm::Click(area, QPoint(area->width() / 2, area->height() / 2), 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sql->txtSQL->text() == copied; }, 10000))
        << sql->txtSQL->text().toUtf8().toHex().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sql->txtSQL->hasFocus(); }, 10000));
    Boxes.clear();
    ASSERT_TRUE(testwm::Key({QStringLiteral("F9")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes.filter(QStringLiteral("SQLを実行しました")).isEmpty(); }, 20000))
        << Boxes.join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(id || '=' || encode(convert_to(v, 'UTF8'), 'hex'), ',' ORDER BY id) "
                                    "FROM %1.t")
                         .arg(schema())),
              QStringLiteral("1=610d0a62,2=630d64,3=650a66"));
}

// A failure that names no place (RAISE EXCEPTION) marks its own statement, also when the
// window's mark of an earlier failure is still selected: the run goes on after the first
// failure (処理を続行する), whose place the window selected. Before, that selection stayed, and
// the second box stood over the first statement's mark.
TEST_F(SQLWindowServerRouteTest, AFailureWithoutAPlaceMarksItsOwnStatementNotTheOneBefore)
{
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    QStringList selected;
    OnBox = [&](MessageBoxRequest &r) {
        selected << sql->txtSQL->selectedText();
        for (MsgCheckItem &i : r.items)
            i.Checked = true; // 処理を続行する
    };
    RunF9(sql, QStringLiteral("SELECT nosuch FROM (VALUES (1)) v(x)\n;\nDO $$ BEGIN RAISE EXCEPTION 'boom'; END $$\n;\n"));
    OnBox = nullptr;
    ASSERT_EQ(selected.size(), 2) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(selected.at(0), QStringLiteral("nosuch"));
    EXPECT_TRUE(selected.at(1).startsWith(QStringLiteral("DO $$ BEGIN RAISE EXCEPTION 'boom'; END $$")))
        << selected.at(1).toStdString();

}

// A SELECT inside the block of the text (or, in manual commit, of the window) runs to its last
// row before the next statement of the run is sent, and a result still open when a COMMIT or
// ROLLBACK typed later ends the block is read to its end first: every row's routine has run, as
// under psql, and an error among the later rows is reported instead of the COMMIT's success.
// Before, the SELECT was opened on a cursor of the block and only its first 1,000 rows were
// computed before the COMMIT closed it: 1,000 rows stored where psql stores 3,000, and
// "SQLを実行しました。" where psql reports the division by zero and the block rolls back.
TEST_F(SQLWindowServerAutoCommitRouteTest, ASelectInTheTextsOwnBlockRunsToItsLastRowAsUnderPsql)
{
    ExpectASelectInTheBlockRunsToItsLastRow();
}

TEST_F(SQLWindowServerRouteTest, ASelectInTheWindowsBlockRunsToItsLastRowAsUnderPsql)
{
    ExpectASelectInTheBlockRunsToItsLastRow();
}

// Keys typed while a statement runs go where the caret stood when they were typed, never over
// what the run selected at its end. The statement waits for an advisory lock another session
// holds; meanwhile " -- typed" is typed at the caret (the text's end); the lock is let go and
// the statement fails (a division by zero, which names no place, so the window selects the
// whole statement) and its box is answered. The typed text then follows the statement. Before,
// it replaced the selected statement.
TEST_F(SQLWindowServerRouteTest, KeysTypedWhileAStatementRunsGoWhereTheCaretWas)
{
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    const int lockKey = 1540154;
    auto holder = testdb::connect();
    testdb::exec(holder.get(), QStringLiteral("SELECT pg_advisory_lock(%1)").arg(lockKey));
    const QString text = QStringLiteral("select 1/(select count(*) - count(*) from pg_advisory_lock(%1))").arg(lockKey);
    const QString pid = QString::number(Conn->dbsMain()->backendPid());
    auto watch = testdb::connect();
    bool typed = false;
    QStringList selectedAtTheBox;
    OnBox = [&](MessageBoxRequest &) { selectedAtTheBox << sql->txtSQL->selectedText(); };
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (typed
            || testdb::scalar(watch.get(), QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                                          "AND NOT granted AND pid = %1")
                                               .arg(pid))
                   == QStringLiteral("0"))
            return;
        typed = true;
        QTest::keyClicks(sql->txtSQL, QStringLiteral(" -- typed"));
        testdb::exec(holder.get(), QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(lockKey));
    });
    poll.start();
    sql->txtSQL->setText(text);
    sql->txtSQL->setFocus();
    sql->txtSQL->setCursorPosition(0, int(text.size()));
    Boxes.clear();
    Key(Qt::Key_F9);
    poll.stop();
    OnBox = nullptr;
    ASSERT_TRUE(typed) << "the statement was never seen waiting";
    EXPECT_TRUE(Boxes.join(u'|').contains(QStringLiteral("division by zero")) || Boxes.join(u'|').contains(QStringLiteral("ゼロ除算")))
        << Boxes.join(u'|').toStdString();
    EXPECT_EQ(selectedAtTheBox, QStringList{text});
    // The held keys are handed on one by one from the event loop.
    WaitFor([&] { return sql->txtSQL->text().size() >= text.size() + 9; });
    EXPECT_EQ(sql->txtSQL->text(), text + QStringLiteral(" -- typed"));
}

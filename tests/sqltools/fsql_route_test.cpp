// The SQL window as the user meets it on the real program: a failed statement is marked
// where the server says it failed before the message shows, and a running statement shows
// that it runs until it ends or Esc stops it.
#include "controls/kdgrid.h"
#include "controls/kdmemo.h"
#include "controls/kdsqlinput.h"
#include "controls/kdstsbar.h"
#include "frames/data_frame.h"
#include "frames/xls_sql_dialog.h"
#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "platform/db/dbdataset.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "core/kdreg.h"
#include "core/kdhistoryindex.h"
#include "core/kdsqlhistory.h"
#include "sqltools/fsql.h"
#include "sqltools/fsql_fixture.h"
#include "support/qt_japanese_texts.h"
#include "support/options_guard.h"
#include "support/peak_memory.h"
#include "support/shared_folder.h"
#include "support/small_disk.h"
#include "support/testdb_program.h"
#include "support/without_module.h"
#include "platform/workbook_fixture.h"
#include "platform/workbook_p.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLockFile>
#include <QRegularExpression>
#include <QSplitter>
#include <QGuiApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class SQLWindowRouteTest : public testdb::ProgramTest
{
protected:
    // Opens an SQL window with Ctrl+S.
    TfrmSQL *OpenSQLWindow()
    {
        return KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    }
    // Closes every SQL window (a question about unsaved text is answered 「いいえ」 by the
    // box hook's default) and gives the main window back its activation and focus, as a
    // window manager does once a dialog has gone (the offscreen platform leaves no window
    // active), so that the next case's Ctrl+S reaches the main window's key.
    void CloseSQLWindows()
    {
        for (TfrmSQL *w : Main->findChildren<TfrmSQL *>())
            w->close();
        Flush();
        Main->activateWindow();
        if (QWidget *w = ActiveWindow())
            w->setFocus();
        Flush();
    }
    // Runs `text` in a new SQL window with F9; the Excel button of its first result (nullptr
    // when there is none).
    QToolButton *ExcelButtonOfRun(const QString &text)
    {
        TfrmSQL *sql = OpenSQLWindow();
        if (!sql)
            return nullptr;
        sql->txtSQL->setText(text);
        sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        // The result's page comes once the run has ended, which a loaded machine delays.
        QToolButton *excel = nullptr;
        WaitFor(
            [&] {
                auto *pane = qobject_cast<TSQLResultPane *>(sql->pagData->widget(0));
                excel = pane ? pane->Frame()->Button(QStringLiteral("btnExcel")) : nullptr;
                return excel != nullptr;
            },
            30000);
        return excel;
    }

    // What the connection sent while the window ran its text with F9: the statements as the
    // data layer reports them, and its round trips. The row-count box is answered with its
    // check box ticked, as a user does who runs many statements.
    struct TSent {
        QStringList Statements;
        qint64 RoundTrips = 0;
    };
    TSent RunTraced(TfrmSQL *sql, const QString &text)
    {
        db::Connection *c = Conn->dbsMain();
        TSent sent;
        sql->txtSQL->setText(text);
        sql->txtSQL->setFocus();
        OnBox = [](MessageBoxRequest &r) {
            for (MsgCheckItem &i : r.items)
                i.Checked = true;
        };
        c->setStatementObserver([&](const QString &s) { sent.Statements << s; });
        const qint64 before = c->roundTrips();
        // The run has ended when the key returns; the connection window's catalog notice,
        // which reads the object list again afterwards, is not the window's own.
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : Main, Qt::Key_F9);
        sent.RoundTrips = c->roundTrips() - before;
        c->setStatementObserver({});
        Flush();
        OnBox = nullptr;
        return sent;
    }

    // A script of changes with ";" inside literals, a dollar-quoted body and a comment, some
    // of its statements ending with ";", runs each statement once as one command and sends
    // nothing else: tripsPerStatement round trips a statement (1 with automatic commit; 2 in
    // the connection's block: the statement's savepoint, sent with the release of the one
    // before it, and the statement). A text that holds a second statement is refused by the
    // server whole, wherever its ";" stand.
    void ExpectEachStatementSentOnceAsOneCommand(int tripsPerStatement)
    {
        const QString t = schema() + QStringLiteral(".t");
        exec(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, v text)").arg(t));
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        struct Statement {
            QString typed;
            QString sent; // the window sends each line with its own line end, without the ";" it drops
        };
        const QList<Statement> script = {
            {QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(t), QStringLiteral("INSERT INTO %1 VALUES (1, 'a')\n").arg(t)},
            {QStringLiteral("UPDATE %1 SET v = 'b;c' WHERE id = 1").arg(t),
             QStringLiteral("UPDATE %1 SET v = 'b;c' WHERE id = 1\n").arg(t)},
            {QStringLiteral("INSERT INTO %1 VALUES (2, $$x;y$$);").arg(t), QStringLiteral("INSERT INTO %1 VALUES (2, $$x;y$$)").arg(t)},
            {QStringLiteral("DELETE FROM %1 WHERE id = 3 -- none; a note").arg(t),
             QStringLiteral("DELETE FROM %1 WHERE id = 3 -- none; a note\n").arg(t)},
            {QStringLiteral("CREATE TABLE %1.u (id int);").arg(schema()), QStringLiteral("CREATE TABLE %1.u (id int)").arg(schema())},
            {QStringLiteral("COMMENT ON TABLE %1.u IS 'u;'").arg(schema()),
             QStringLiteral("COMMENT ON TABLE %1.u IS 'u;'\n").arg(schema())},
        };
        QStringList typed, expected;
        for (const Statement &st : script) {
            typed << st.typed;
            expected << st.sent;
        }
        const TSent sent = RunTraced(sql, typed.join(QStringLiteral("\n;\n")) + QStringLiteral("\n;\n"));
        EXPECT_EQ(sent.Statements, expected);
        EXPECT_EQ(sent.RoundTrips, tripsPerStatement * script.size());
        EXPECT_EQ(Boxes.filter(QStringLiteral("SQLを実行しました")).size(), 1) << Boxes.join(u'|').toStdString();
        Conn->dbsMain()->commit();
        const QString rows = QStringLiteral("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM %1").arg(t);
        EXPECT_EQ(scalar(rows), QStringLiteral("1=b;c,2=x;y"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.u'::regclass)").arg(schema())), QStringLiteral("u;"));

        // Each of these is one statement to the window (no ";" line inside) but two to the
        // server: the server refuses it before running any part, as one command.
        const QStringList twice = {
            QStringLiteral("INSERT INTO %1 VALUES (10, 'x'); INSERT INTO %1 VALUES (11, 'y')").arg(t),
            QStringLiteral("INSERT INTO %1 VALUES (12, 'a'';'); DELETE FROM %1 -- ';'").arg(t),
            QStringLiteral("UPDATE %1 SET v = 'z';\nDELETE FROM %1;").arg(t),
            QStringLiteral("SELECT 1; DELETE FROM %1").arg(t),
            QStringLiteral("SELECT * FROM %1; DELETE FROM %1;").arg(t),
        };
        for (const QString &text : twice) {
            Boxes.clear();
            const TSent refused = RunTraced(sql, text);
            EXPECT_EQ(refused.Statements.size(), 1) << text.toStdString();
            ASSERT_EQ(Boxes.size(), 1) << text.toStdString();
            EXPECT_TRUE(Boxes.first().contains(QStringLiteral("multiple commands"))) << Boxes.first().toStdString();
            Conn->dbsMain()->commit();
            EXPECT_EQ(scalar(rows), QStringLiteral("1=b;c,2=x;y")) << text.toStdString();
        }
    }

    // The text is cut into statements, and each statement read, with the connection's rules
    // for literals as the statement before left them (each is read while the server works on
    // the one before it): a ";" line ends a statement and a ":name" is a variable only
    // outside a literal as the server reads that literal.
    void ExpectEachStatementReadWithTheRulesTheOneBeforeLeft()
    {
        const QString t = schema() + QStringLiteral(".lit");
        exec(QStringLiteral("CREATE TABLE %1 (id int, v text)").arg(t));
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        const QString rows = QStringLiteral("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM %1").arg(t);
        const QString script = QStringLiteral("SET standard_conforming_strings = off\n;\n"
                                              "INSERT INTO %1 VALUES (1, 'it\\'s :p')\n;\n"
                                              "SET standard_conforming_strings = on\n;\n"
                                              "INSERT INTO %1 VALUES (2, 'c:\\'), (3, ':q')\n;\n")
                                   .arg(t);
        const TSent sent = RunTraced(sql, script);
        EXPECT_EQ(sent.Statements.size(), 4) << sent.Statements.join(u'|').toStdString() << Main->StatusText(2).toStdString();
        EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
        Conn->dbsMain()->commit();
        EXPECT_EQ(scalar(rows), QStringLiteral("1=it's :p,2=c:\\,3=:q"));

        // The rules the connection has when the run begins: a ";" line inside the literal
        // is part of it.
        Conn->dbsMain()->execute(QStringLiteral("SET standard_conforming_strings = off"));
        Boxes.clear();
        const TSent whole = RunTraced(sql, QStringLiteral("INSERT INTO %1 VALUES (4, 'a\\'\n;\n:b')\n;\n").arg(t));
        EXPECT_EQ(whole.Statements.size(), 1) << whole.Statements.join(u'|').toStdString();
        Conn->dbsMain()->execute(QStringLiteral("SET standard_conforming_strings = on"));
        Conn->dbsMain()->commit();
        EXPECT_EQ(scalar(QStringLiteral("SELECT replace(v, E'\\r', '') FROM %1 WHERE id = 4").arg(t)),
                  QStringLiteral("a'\n;\n:b"));
    }
};

// The same with every change committed as it runs.
class SQLWindowAutoCommitRouteTest : public SQLWindowRouteTest
{
protected:
    void SetOptions(TkdOption &option) override { option.UpdateToCommit = true; }
};

} // namespace

TEST_F(SQLWindowAutoCommitRouteTest, EachStatementGoesOnceAsOneCommandInOneRoundTrip)
{
    ExpectEachStatementSentOnceAsOneCommand(1);
}

TEST_F(SQLWindowRouteTest, EachStatementGoesOnceAsOneCommandUnderItsSavepointInTheBlock)
{
    ExpectEachStatementSentOnceAsOneCommand(2);
}

TEST_F(SQLWindowAutoCommitRouteTest, EachStatementIsReadWithTheRulesForLiteralsTheOneBeforeLeft)
{
    ExpectEachStatementReadWithTheRulesTheOneBeforeLeft();
}

TEST_F(SQLWindowRouteTest, EachStatementInTheBlockIsReadWithTheRulesForLiteralsTheOneBeforeLeft)
{
    ExpectEachStatementReadWithTheRulesTheOneBeforeLeft();
}

// A long run shows its progress in the status bar several times a second: each new text
// repaints the panel and lays out neither the status bar nor the main window (before, every
// text had both laid out again, and a long text widened the window's least width).
TEST_F(SQLWindowAutoCommitRouteTest, TheProgressOfALongRunLaysOutNeitherTheStatusBarNorTheMainWindow)
{
    constexpr int kStatements = 20000; // several progress texts even on a fast machine
    const QString t = schema() + QStringLiteral(".progress");
    exec(QStringLiteral("CREATE TABLE %1 (id int)").arg(t));
    QString script;
    for (int i = 1; i <= kStatements; ++i)
        script += QStringLiteral("INSERT INTO %1 VALUES (%2)\n;\n").arg(t).arg(i);
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    auto *bar = Main->findChild<TkdStatusBar *>();
    ASSERT_NE(bar, nullptr);
    const QSize least = Main->minimumSizeHint();
    // The count "n / m": the script's statements, what follows the last ";" not among them.
    const QRegularExpression counting(QStringLiteral("^\\d+ / \\d+ "));
    const QRegularExpression ofAll(QStringLiteral("^\\d+ / %1 ").arg(kStatements));
    // Layout requests delivered while the status bar shows the run's count, and the counts seen.
    struct TRequests : QObject {
        std::function<bool()> counting;
        int Count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::LayoutRequest && counting())
                ++Count;
            return false;
        }
    } onMain, onBar;
    onMain.counting = onBar.counting = [&] { return counting.match(Main->StatusText(2)).hasMatch(); };
    Main->installEventFilter(&onMain);
    bar->installEventFilter(&onBar);
    QStringList seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QString text = Main->StatusText(2);
        if (counting.match(text).hasMatch() && (seen.isEmpty() || seen.last() != text))
            seen << text;
    });
    look.start(0);
    RunTraced(sql, script);
    look.stop();
    Main->removeEventFilter(&onMain);
    bar->removeEventFilter(&onBar);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t)), QString::number(kStatements));
    ASSERT_GE(seen.size(), 2) << seen.join(QLatin1Char('|')).toStdString();
    for (const QString &text : seen)
        EXPECT_TRUE(ofAll.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(onBar.Count, 0) << seen.size() << " texts";
    EXPECT_EQ(onMain.Count, 0) << seen.size() << " texts";
    EXPECT_EQ(Main->minimumSizeHint(), least);
}

// The token at the server's error position is selected before the message shows, and the
// status bar gives its line and column; a message without a position marks the statement.
TEST_F(SQLWindowRouteTest, AFailedStatementIsMarkedWhereTheServerSaysBeforeItsMessage)
{
    struct Case {
        const char *name;
        QString text;
        QString selected; // what is selected when the message shows
        QString status;   // the status text afterwards (empty: not checked)
        int selFrom[2] = {-1, -1}; // a selection to run (line, index), -1: none
        int selTo[2] = {-1, -1};
    };
    const QList<Case> cases = {
        {"a missing table", QStringLiteral("SELECT x FROM no_such_table"), QStringLiteral("no_such_table"),
         QStringLiteral("エラー位置：1 行 15 列")},
        {"the second statement, after remark and blank lines",
         QStringLiteral("SELECT 1\n;\n\n-- a note\nSELECT 1,\n   nosuchcol FROM (VALUES (1)) v(x)\n;\n"),
         QStringLiteral("nosuchcol"), QStringLiteral("エラー位置：6 行 4 列")},
        {"a quoted name after Japanese text", QStringLiteral("SELECT '日本語', \"NoSuch\" FROM (VALUES (1)) v(x)"),
         QStringLiteral("\"NoSuch\""), QStringLiteral("エラー位置：1 行 15 列")},
        {"an UPDATE whose last ';' is dropped", QStringLiteral("  UPDATE no_such_table SET x = 1;"),
         QStringLiteral("no_such_table"), QStringLiteral("エラー位置：1 行 10 列")},
        {"a selection that starts inside a line",
         QStringLiteral("SELECT 1;\nxx SELECT nosuchcol FROM (VALUES (1)) v(x) yy"), QStringLiteral("nosuchcol"),
         QStringLiteral("エラー位置：2 行 11 列"), {1, 3}, {1, 42}},
        {"no position: the statement's lines", QStringLiteral("SELECT 1/0"), QStringLiteral("SELECT 1/0"), QString()},
    };
    TkdOption::Global().UsePartial = true;
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    for (const Case &c : cases) {
        sql->txtSQL->setText(c.text);
        if (c.selFrom[0] >= 0)
            sql->txtSQL->setSelection(c.selFrom[0], c.selFrom[1], c.selTo[0], c.selTo[1]);
        sql->txtSQL->setFocus();
        QString selectedAtBox;
        OnBox = [&](MessageBoxRequest &) {
            if (selectedAtBox.isEmpty())
                selectedAtBox = sql->txtSQL->selectedText();
        };
        Boxes.clear();
        Key(Qt::Key_F9);
        OnBox = nullptr;
        EXPECT_FALSE(Boxes.isEmpty()) << c.name;
        // The server's English comes under a Japanese line that says what it is.
        if (!Boxes.isEmpty()) {
            EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("データベースがエラーを返しました。\nERROR: ")))
                << c.name << ": " << Boxes.first().toStdString();
        }
        EXPECT_EQ(selectedAtBox, c.selected) << c.name;
        if (!c.status.isEmpty()) {
            EXPECT_EQ(Main->StatusText(2), c.status) << c.name;
        }
        // The connection's block took the failure back: the next run works.
        Conn->dbsMain()->execute(QStringLiteral("SELECT 1"));
    }
}

// While a statement waits on the server the status bar says that it runs and the cursor is
// busy; Esc stops it, and the status bar says so.
TEST_F(SQLWindowRouteTest, ARunningStatementShowsThatItRunsUntilEscStopsIt)
{
    exec(QStringLiteral("CREATE TABLE %1.busy (id int)").arg(schema()));
    // Another session holds the table: the window's statement waits for it until Esc (should
    // Esc not end it, the bound takes the lock away and the test says so).
    testdb::HeldLock holder(QStringLiteral("LOCK TABLE %1.busy IN ACCESS EXCLUSIVE MODE").arg(schema()));
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setText(QStringLiteral("SELECT count(*) FROM %1.busy").arg(schema()));
    sql->txtSQL->setFocus();
    QString statusWhileRunning;
    bool busyCursor = false;
    QObject guard;
    std::function<void()> look = [&] {
        const QString status = Main->StatusText(2);
        if (!status.startsWith(QStringLiteral("SQLを実行中です"))) {
            QTimer::singleShot(20, &guard, look);
            return;
        }
        statusWhileRunning = status;
        busyCursor = QGuiApplication::overrideCursor() != nullptr;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Main, Qt::Key_Escape);
    };
    QTimer::singleShot(0, &guard, look);
    Key(Qt::Key_F9);
    holder.Release();
    // One hint for Esc, the one the progress of a run of many statements shows between them
    // in the same panel (" n / m [ESC]キーを押すと処理を中断"); before, the two took turns with
    // two wordings ("（Escで中止）").
    EXPECT_EQ(statusWhileRunning, QStringLiteral("SQLを実行中です．．．　[ESC]キーを押すと処理を中断"));
    EXPECT_TRUE(statusWhileRunning.endsWith(EscHintText()));
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(Main->StatusText(2).endsWith(QStringLiteral("処理を中断しました。"))) << Main->StatusText(2).toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Esc while the rest of a result is read, during the wait for a block the server is slow to
// send: the rows read so far stay, and the box says that the user stopped the reading, with
// the information icon. Before, the error icon said "結果の残りの行を取得できません" with the
// server's "canceling statement due to user request", the words of a failure. The status bar
// keeps the read's own last word afterwards, after a read to the end as after a stopped one:
// it showed the connection window's object count ("…個のオブジェクトがあります。"), which says
// nothing of the read.
TEST_F(SQLWindowRouteTest, EscWhileTheRestOfAResultIsReadSaysThatTheUserStoppedIt)
{
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    // A read to the end (Ctrl+End in the grid).
    sql->txtSQL->setText(QStringLiteral("SELECT g FROM generate_series(1, 40000) g"));
    sql->txtSQL->setFocus();
    Key(Qt::Key_F9);
    {
        TkdDBGridBase *grid = sql->fraData->Frame()->grdData1();
        ASSERT_TRUE(WaitFor([grid] { return grid->DataSet() && grid->DataSet()->isActive(); }, 20000))
            << Boxes.join(u'|').toStdString();
        ASSERT_FALSE(grid->DataSet()->fetchedAll());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        Flush();
        EXPECT_TRUE(grid->DataSet()->fetchedAll());
        EXPECT_EQ(Main->StatusText(2), QStringLiteral("40000 行を読み込みました。"));
    }
    sql->txtSQL->setText(
        QStringLiteral("SELECT g, CASE WHEN g = 30000 THEN pg_sleep(4) END AS s FROM generate_series(1, 40000) g"));
    sql->txtSQL->setFocus();
    Key(Qt::Key_F9);
    TkdDBGridBase *grid = sql->fraData->Frame()->grdData1();
    ASSERT_TRUE(WaitFor([grid] { return grid->DataSet() && grid->DataSet()->isActive(); }, 20000))
        << Boxes.join(u'|').toStdString();
    db::DataSet *ds = grid->DataSet();
    ASSERT_FALSE(ds->fetchedAll());
    // Esc once the reading has waited for the slow block a while.
    db::Connection *c = Conn->dbsMain();
    QObject guard;
    bool sent = false;
    int seen = -1;
    QElapsedTimer still;
    std::function<void()> look = [&] {
        if (ds->fetchedCount() != seen || !c->isBusy()) {
            seen = ds->fetchedCount();
            still.start();
        } else if (still.elapsed() > 400) {
            sent = true;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : Main, Qt::Key_Escape);
            return;
        }
        QTimer::singleShot(20, &guard, look);
    };
    QTimer::singleShot(0, &guard, look);
    Boxes.clear();
    Requests.clear();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    Flush();
    ASSERT_TRUE(sent);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Boxes.first(), QStringLiteral("行の読み込みを中止しました。表示中の行は結果の一部です。"));
    EXPECT_EQ(Requests.back().flags & 0xF0, MB_ICONINFORMATION);
    EXPECT_GT(ds->fetchedCount(), 0);
    EXPECT_LT(ds->fetchedCount(), 30000);
    EXPECT_EQ(Main->StatusText(2), QStringLiteral("行の読み込みを中止しました。%1 行を表示しています。").arg(ds->fetchedCount()));
    // The window goes on: the next run works.
    Boxes.clear();
    sql->txtSQL->setText(QStringLiteral("SELECT 1"));
    sql->txtSQL->setFocus();
    Key(Qt::Key_F9);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

// A text pane stored too low to use (an older version stored the heights a tiling squeezed the
// panes to) opens at the default height, with the SQL builder shown or not: the new window's
// editor shows three lines and more.
TEST_F(SQLWindowRouteTest, ATextPaneStoredTooLowToUseOpensAtTheDefault)
{
    struct Case {
        const char *name;
        bool build;
        int sqlHeight, buildHeight;
    };
    const Case cases[] = {
        {"the editor alone, 30 pixels", false, 30, 60},
        {"the editor alone, 1 pixel", false, 1, 60},
        {"below a builder that takes the whole panel", true, 200, 195},
        {"builder and editor both at their least", true, 40, 30},
    };
    // The layout written here and stored by the windows closed is no later test's.
    struct TForget {
        ~TForget() { sqlwindowtest::ForgetSQLWindowLayout(); }
    } forget;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            TkdRegistry reg(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\EXECSQL"), true));
            reg.WriteInteger(QStringLiteral("Width"), 800);
            reg.WriteInteger(QStringLiteral("Height"), 600);
            reg.WriteBool(QStringLiteral("ShowBuild"), c.build);
            reg.WriteInteger(QStringLiteral("SQLHeight"), c.sqlHeight);
            reg.WriteInteger(QStringLiteral("BuildHeight"), c.buildHeight);
            reg.CloseKey();
        }
        TfrmSQL *sql = OpenSQLWindow();
        ASSERT_NE(sql, nullptr);
        Flush();
        const int line = sql->txtSQL->textHeight(0);
        EXPECT_GE(sql->txtSQL->viewport()->height(), 3 * line)
            << "text pane " << sql->txtSQL->viewport()->height() << ", panel " << sql->pnlSQL->height();
        EXPECT_EQ(sql->pnlBuild->isVisible(), c.build);
        sql->close();
        Flush();
    }
}

// The session ended by the server (here by another session): the first run says that the
// connection is lost, with the server's own words after it; a later run says the same line.
TEST_F(SQLWindowRouteTest, ALostConnectionIsSaidInTheProgramsWordsWithTheServersAfterThem)
{
    const QString lost = QStringLiteral("データベースとの接続が切断されています。再接続してください。");
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(Conn->dbsMain()->backendPid()));
    sql->txtSQL->setText(QStringLiteral("SELECT 1"));
    sql->txtSQL->setFocus();
    Boxes.clear();
    Key(Qt::Key_F9);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral(" | ")).toStdString();
    const QString first = Boxes.first();
    EXPECT_TRUE(first.startsWith(lost)) << first.toStdString();
    EXPECT_TRUE(first.mid(lost.size()).contains(QStringLiteral("terminating connection due to administrator command")))
        << first.toStdString();
    // Each of the words once: libpq repeats the result's words in the connection's message.
    for (const QString &once : {lost, QStringLiteral("terminating connection"), QStringLiteral("server closed")})
        EXPECT_LE(first.count(once), 1) << first.toStdString();
    Boxes.clear();
    Key(Qt::Key_F9);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(Boxes.first().startsWith(lost)) << Boxes.first().toStdString();
    EXPECT_FALSE(Boxes.first().contains(QStringLiteral("terminating connection"))) << Boxes.first().toStdString();
}

// A workbook output shows its progress ("1024 / 1893") while it writes; the progress leaves the
// status bar before the completion message, which stood beside it until it was answered.
TEST_F(SQLWindowRouteTest, TheProgressOfAWorkbookOutputLeavesTheStatusBarBeforeItsMessage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.path() + QStringLiteral("/rows.xlsx");
    QToolButton *excel = ExcelButtonOfRun(QStringLiteral("SELECT g, repeat('x', 10) AS t FROM generate_series(1, 1893) g"));
    ASSERT_NE(excel, nullptr);
    TfrmXlsSQL::ShowHook() = [&](TfrmXlsSQL *d) {
        d->txtSaveFile()->setText(file);
        d->btnOkClick();
        if (d->isVisible())
            d->reject();
    };
    QStringList progress;
    QString atTheMessage;
    Boxes.clear();
    OnBox = [&](MessageBoxRequest &r) {
        if (r.text.startsWith(QStringLiteral("ファイルに出力しました。")))
            atTheMessage = Main->StatusText(2);
    };
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (Main->StatusText(2).contains(QStringLiteral(" / 1893")))
            progress << Main->StatusText(2);
    });
    look.start(0);
    excel->click();
    Flush();
    look.stop();
    OnBox = nullptr;
    TfrmXlsSQL::ShowHook() = nullptr;
    ASSERT_TRUE(QFile::exists(file)) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Boxes.contains(QStringLiteral("ファイルに出力しました。"))) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(progress.isEmpty()); // the output showed its progress while it wrote
    EXPECT_FALSE(atTheMessage.contains(QStringLiteral("[ESC]"))) << atTheMessage.toStdString();
    EXPECT_FALSE(atTheMessage.contains(QStringLiteral(" / 1893"))) << atTheMessage.toStdString();
    EXPECT_FALSE(Main->StatusText(2).contains(QStringLiteral("[ESC]"))) << Main->StatusText(2).toStdString();
}

// A bind variable's value pasted into the variable grid's cell editor, and typed at its end,
// reaches the server whole. Before, the cell editor cut it at 32,767 characters.
TEST_F(SQLWindowRouteTest, ALongBindVariableValueIsBoundWhole)
{
    TfrmSQL *w = OpenSQLWindow();
    ASSERT_NE(w, nullptr);
    w->txtSQL->setText(QStringLiteral("SELECT length(:p)::text || ' ' || md5(:p) AS r"));
    w->txtSQL->setFocus();
    Key(Qt::Key_F9);
    ASSERT_FALSE(w->grdParam->isHidden()) << "the first run asks for the value";
    ASSERT_EQ(w->grdParam->Cells(0, 1), QStringLiteral("p"));
    QString value;
    for (int i = 0; i < 10000; ++i)
        value += QStringLiteral("変数%1 xyz ").arg(i % 10000, 4, 10, QLatin1Char('0'));
    ASSERT_GT(value.size(), 100000);
    QGuiApplication::clipboard()->setText(value);
    auto cell = [&](int ACol) {
        const QModelIndex i = w->grdParam->Model()->IndexOf(ACol, 1);
        QTest::mouseClick(w->grdParam->viewport(), Qt::LeftButton, {}, w->grdParam->visualRect(i).center());
        Flush();
        TkdInplaceEditor *e = w->grdParam->InplaceEditor();
        EXPECT_TRUE(e && e->EditCol() == ACol);
        return e ? e->Edit() : nullptr;
    };
    QLineEdit *edit = cell(1);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("z"));
    const QString whole = value + QStringLiteral("z");
    EXPECT_TRUE(w->grdParam->Cells(1, 1) == whole) << w->grdParam->Cells(1, 1).size();
    edit = cell(2);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("text"));
    QTest::keyClick(edit, Qt::Key_Tab); // the cell left: the completed type is stored
    Flush();
    ASSERT_EQ(w->grdParam->Cells(2, 1), QStringLiteral("text"));
    w->txtSQL->setFocus();
    Key(Qt::Key_F9);
    TfraData *f = w->fraData->Frame();
    ASSERT_TRUE(f && f->qryData()->isActive()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(f->qryData()->field(0).asString(),
              QStringLiteral("%1 %2").arg(whole.size()).arg(QString::fromLatin1(
                  QCryptographicHash::hash(whole.toUtf8(), QCryptographicHash::Md5).toHex())));
}

// A paste that makes a line of more than a megabyte asks first: the editor lays such a line out
// whole before it answers again, seconds to tens of seconds. No leaves the text as it was; Yes
// pastes the text whole, byte for byte with its line ends, as one undo step. Text of many short
// lines, however long, goes in without a question, and a short text pasted into a line that is
// already that long asks too (the line it makes is). Before, the window froze without a word.
TEST_F(SQLWindowRouteTest, APasteThatMakesALineOfMegabytesAsksFirstAndPastesItWhole)
{
    TfrmSQL *w = OpenSQLWindow();
    ASSERT_NE(w, nullptr);
    TkdMemo *memo = w->txtSQL;
    QString longLine;
    while (longLine.toUtf8().size() <= TkdMemo::LongPasteLine)
        longLine += QStringLiteral("SELECT 漢字, 'x' FROM t%1 WHERE a = 1; ").arg(longLine.size());
    QString shortLines;
    while (shortLines.toUtf8().size() <= 2 * TkdMemo::LongPasteLine)
        shortLines += QStringLiteral("SELECT 漢字, 'x' FROM t%1;\r\n").arg(shortLines.size());
    struct Case {
        const char *name;
        QString before;  // the editor's text; the caret after its first 7 characters
        QString pasted;
        bool asked;
    };
    const Case cases[] = {
        {"a long line", QStringLiteral("SELECT  FROM x"), longLine + QStringLiteral("\r\nFROM y"), true},
        {"many short lines", QStringLiteral("SELECT  FROM x"), shortLines, false},
        {"a short text into a long line", QStringLiteral("SELECT ") + longLine, QStringLiteral("ab\ncd"), true},
    };
    for (const Case &c : cases) {
        for (const int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(c.name) + (answer == IDYES ? ", yes" : ", no"));
            memo->setText(c.before);
            memo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
            memo->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 7UL);
            memo->setFocus();
            QGuiApplication::clipboard()->setText(c.pasted);
            Boxes.clear();
            Requests.clear();
            Answers = {answer};
            Key(Qt::Key_V, Qt::ControlModifier);
            const bool pasted = !c.asked || answer == IDYES;
            if (c.asked) {
                ASSERT_EQ(Boxes.size(), 1);
                EXPECT_TRUE(Boxes.first().contains(QStringLiteral("バイトの行があります")))
                    << Boxes.first().toStdString();
                EXPECT_TRUE(Boxes.first().contains(QStringLiteral("貼り付けますか")));
                EXPECT_EQ(Requests.front().flags & 0xF, MB_YESNO);
            } else {
                EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
                Answers.clear();
            }
            const QString expected = pasted ? c.before.left(7) + c.pasted + c.before.mid(7) : c.before;
            EXPECT_TRUE(memo->text().toUtf8() == expected.toUtf8())
                << memo->text().size() << " characters, " << expected.size() << " expected";
            if (pasted) {
                EXPECT_EQ(memo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 7 + c.pasted.toUtf8().size());
                memo->undo();
                EXPECT_TRUE(memo->text() == c.before) << "the paste is one undo step";
            }
        }
    }
}

// Saving the SQL over an older script on a disk that fills: the box gives the reason
// ("(未知のエラー)" before, under Qt's Japanese texts as the program installs them) and the older
// script stays byte for byte; on a read-only file system the box says so.
TEST_F(SQLWindowRouteTest, ASaveOnAFullDiskSaysSoAndKeepsTheOlderScript)
{
    testsupport::TQtJapaneseTexts japanese;
    ASSERT_TRUE(japanese.Ok()) << testsupport::TQtJapaneseTexts::kMissing;
    QTemporaryDir dir;
    testsupport::TSmallDisk disk(dir.filePath(QStringLiteral("disk")), 64 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    const QString target = disk.Folder() + QStringLiteral("/script.sql");
    const QByteArray older = "SELECT 'the older script';\r\n";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older);
    }
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setText(QStringLiteral("SELECT '") + QString(100 * 1024, QLatin1Char('x')) + QStringLiteral("';"));
    SetSaveFileHook([&](const TSaveFileRequest &) { return std::optional<QString>(target); });
    auto save = [&] {
        Boxes.clear();
        sql->actSave->trigger();
        Flush();
    };
    auto content = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    save();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("ファイルを書き込めません: %1 (ディスクの空き領域が足りません)").arg(target)});
    EXPECT_EQ(content(), older);
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("script.sql")});
    ASSERT_TRUE(disk.MakeReadOnly());
    save();
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("ファイルを作成できません: %1 (読み取り専用のファイルシステムです)").arg(target)});
    EXPECT_EQ(content(), older);
    SetSaveFileHook({});
}

// A script file that cannot be opened or saved says why in Japanese, also with Qt's own
// Japanese texts installed as the program installs them: Qt then translates a few reasons of
// its own ("No such file or directory") but leaves the C library's ("Not a directory") in
// English. Before, the box ended with that English text.
TEST_F(SQLWindowRouteTest, AScriptThatCannotBeOpenedOrSavedSaysWhyInJapanese)
{
    testsupport::TQtJapaneseTexts japanese;
    ASSERT_TRUE(japanese.Ok()) << testsupport::TQtJapaneseTexts::kMissing;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath(QStringLiteral("plain.sql")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString missing = dir.filePath(QStringLiteral("none.sql"));
    const QString belowAFile = dir.filePath(QStringLiteral("plain.sql/out.sql"));

    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setText(QStringLiteral("SELECT 1;"));
    SetOpenFilesHook([&](const TOpenFilesRequest &) { return QStringList{missing}; });
    SetSaveFileHook([&](const TSaveFileRequest &) { return std::optional<QString>(belowAFile); });
    Boxes.clear();
    sql->actOpen->trigger();
    Flush();
    sql->actSave->trigger();
    Flush();
    SetOpenFilesHook({});
    SetSaveFileHook({});
    EXPECT_EQ(Boxes, QStringList({
                         QStringLiteral("ファイルを読み込めません: %1 (ファイルまたはフォルダーがありません)").arg(missing),
                         QStringLiteral("ファイルを作成できません: %1 (パスの途中にフォルダーではないものがあります)").arg(belowAFile),
                     }));
    EXPECT_EQ(sql->txtSQL->text(), QStringLiteral("SELECT 1;"));
}

// The SQL window's workbook output, as the user runs it, in a program that cannot load the
// module: a new book saved and a form book opened both say which module is missing and where
// it was looked for; no file is written, not even one beside the target, and the form stays
// as it was.
TEST_F(SQLWindowRouteTest, WithoutTheWorkbookModuleSavingOrOpeningABookSaysSoAndWritesNothing)
{
    VANTOR_RUN_WITHOUT_WORKBOOK_MODULE();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString form = wbtest::makeForm(QStringLiteral("body"), folder.filePath(QStringLiteral("form.xlsx")));
    const auto digest = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    };
    const QByteArray formBefore = digest(form);
    ASSERT_FALSE(formBefore.isEmpty());

    QToolButton *excel = ExcelButtonOfRun(QStringLiteral("SELECT g, 'x' || g AS t FROM generate_series(1, 5) g"));
    ASSERT_NE(excel, nullptr);

    const struct {
        const char *what;
        QString form;
    } cases[] = {{"a new book saved", QString()}, {"a form book opened", form}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = folder.filePath(QStringLiteral("out.xlsx"));
        TfrmXlsSQL::ShowHook() = [&](TfrmXlsSQL *d) {
            d->txtSaveFile()->setText(target);
            d->txtFormFile()->setText(c.form);
            d->btnOkClick();
            if (d->isVisible())
                d->reject();
        };
        Boxes.clear();
        excel->click();
        Flush();
        TfrmXlsSQL::ShowHook() = nullptr;
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QLatin1Char('|')).toStdString();
        const QString box = Boxes.first();
        EXPECT_TRUE(box.startsWith(QStringLiteral("ZIP 形式を扱う部品 libvantor_zip.so を読み込めません("))) << box.toStdString();
        // Where it was looked for: beside the program and in ../lib/vantor, nowhere else.
        const QString bin = QCoreApplication::applicationDirPath();
        EXPECT_TRUE(box.contains(bin + QStringLiteral("/libvantor_zip.so にありません"))) << box.toStdString();
        EXPECT_TRUE(box.contains(QDir::cleanPath(bin + QStringLiteral("/../lib/vantor/libvantor_zip.so")) + QStringLiteral(" にありません")))
            << box.toStdString();
        EXPECT_EQ(box.count(QStringLiteral("にありません")), 2) << box.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("form.xlsx")})
            << "nothing is written, not even beside the target";
        EXPECT_EQ(digest(form), formBefore);
    }
}


// フォームファイル set to a small book (about 600 kB) whose one part inflates to 600 MiB: SQL
// window → Excel → 開始 refuses it with the program's Japanese error naming the file and the
// part, before inflating it, and the process's memory does not grow by what the part inflates
// to. A part whose directory states fewer bytes than it inflates to is refused as broken once it
// passes them. Before, every part was inflated whole into memory (the window froze while the
// memory grew; a part past the memory gave a bare "std::bad_alloc"), and the first book was
// used as the form.
TEST_F(SQLWindowRouteTest, AFormBookThatInflatesPastAWorkbookIsRefusedNamingThePartWithoutFillingTheMemory)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString part = QStringLiteral("xl/media/image1.bin");
    const qint64 inflated = qint64(600) << 20;
    QToolButton *excel = ExcelButtonOfRun(QStringLiteral("SELECT g, 'x' || g AS t FROM generate_series(1, 5) g"));
    ASSERT_NE(excel, nullptr);
    const struct {
        const char *what;
        qint64 stated;
        QString said;
    } cases[] = {
        {"the directory states what it inflates to", -1,
         QStringLiteral(" の部品 %1 は展開すると %2 バイトになり、ブックの部品として読める大きさ (%3 バイト) を超えるため開けません。")
             .arg(part)
             .arg(inflated)
             .arg(wb::MaxPartBytes)},
        {"the directory states 4 kB", 4096, QStringLiteral(" の部品 %1 が壊れています。").arg(part)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString form = wbtest::makeInflatingBook(folder.filePath(QStringLiteral("form.xlsx")), {part}, inflated, c.stated);
        ASSERT_LT(QFileInfo(form).size(), 2 << 20);
        const QString target = folder.filePath(QStringLiteral("out.xlsx"));
        TfrmXlsSQL::ShowHook() = [&](TfrmXlsSQL *d) {
            d->txtSaveFile()->setText(target);
            d->txtFormFile()->setText(form);
            d->btnOkClick();
            if (d->isVisible())
                d->reject();
        };
        Boxes.clear();
        const qint64 before = wbtest::currentMemory();
        wbtest::resetPeakMemory();
        excel->click();
        Flush();
        const qint64 grown = wbtest::peakMemory() - before;
        TfrmXlsSQL::ShowHook() = nullptr;
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Boxes.first(), QDir::toNativeSeparators(form) + c.said);
        EXPECT_LT(grown, wbtest::memoryGrowthBound(qint64(64) << 20)) << "the part was inflated into memory";
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}


// 作業ファイル作成先 set to a shared temporary folder (1777) where another local user planted
// something at a name of the history; two statements run with F9 in the SQL window. Both run
// at once and show their results; the user's notes, which a planted link names, keep their
// text and mode; a planted file of the other user's keeps its text; the history says once
// that it could not be written and why, naming the file, or records the statements under
// numbers nobody took. Before, the entry or the index was written through the link into the
// notes (made 0600), another user's index was replaced, and another user's lock made every
// statement wait some 30 s.
TEST_F(SQLWindowRouteTest, TheHistoryInASharedFolderNeverWritesThroughWhatAnotherUserPlanted)
{
    using testsupport::TSharedFolder;
    const QByteArray theirIndex = "SQLLOG1.SQL\r\n";
    std::unique_ptr<QLockFile> theirLock;
    const struct {
        const char *what;
        std::function<void(const TSharedFolder &)> plant;
        const char *said; // after the file's path in the one box; nullptr: no box
        QStringList index; // the history's index in the folder afterwards
    } cases[] = {
        {"a link at an entry's name", [](const TSharedFolder &s) { s.PlantLink(QStringLiteral("SQLLOG1.SQL")); }, nullptr,
         {QStringLiteral("SQLLOG3.SQL"), QStringLiteral("SQLLOG2.SQL")}},
        {"a link at the index", [](const TSharedFolder &s) { s.PlantLink(QStringLiteral("SQLLOG.IDX")); }, " はシンボリックリンクのため", {}},
        {"another user's index", [&](const TSharedFolder &s) { s.PlantFile(QStringLiteral("SQLLOG.IDX"), theirIndex); },
         " は他のユーザー nobody (UID 65534) のファイルのため", {}},
        // A lock another user's copy of the program holds: made and held as such a copy does,
        // then given to that user.
        {"another user's lock",
         [&](const TSharedFolder &s) {
             theirLock = std::make_unique<QLockFile>(s.In(QStringLiteral("SQLLOG.LCK")));
             ASSERT_TRUE(theirLock->tryLock(0));
             ASSERT_EQ(::chown(QFile::encodeName(s.In(QStringLiteral("SQLLOG.LCK"))).constData(), testsupport::kOtherUser,
                               testsupport::kOtherUser), 0);
         },
         " は他のユーザー nobody (UID 65534) のファイルのため", {}},
    };
    TfrmSQL *sql = OpenSQLWindow();
    ASSERT_NE(sql, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TOptionsGuard options;
        TSharedFolder s;
        c.plant(s);
        TkdOption::Global().TempDir = s.Shared + u'/';
        Boxes.clear();
        QElapsedTimer took;
        took.start();
        for (int i = 1; i <= 2; ++i) {
            const QString value = QStringLiteral("Secret %1").arg(i);
            sql->txtSQL->setText(QStringLiteral("SELECT '%1' AS c").arg(value));
            sql->txtSQL->setFocus();
            Key(Qt::Key_F9);
            ASSERT_TRUE(WaitFor([&] {
                auto *pane = qobject_cast<TSQLResultPane *>(sql->pagData->widget(0));
                return pane && pane->Query() && pane->Query()->isActive() && pane->Query()->valueString(0, 0) == value;
            })) << Boxes.join(u'|').toStdString();
        }
        EXPECT_LT(took.elapsed(), 10000) << "a statement waited on the history";
        EXPECT_EQ(s.NotesNow(), TSharedFolder::NotesText());
        EXPECT_EQ(s.NotesMode(), 0644);
        if (c.said) {
            ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
            EXPECT_TRUE(Boxes.first().startsWith(TSQLHistory::FailureText())) << Boxes.first().toStdString();
            EXPECT_TRUE(Boxes.first().contains(QDir::toNativeSeparators(s.Shared) + u'/')) << Boxes.first().toStdString();
            EXPECT_TRUE(Boxes.first().contains(QString::fromUtf8(c.said))) << Boxes.first().toStdString();
        } else {
            EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
        }
        const QString index = s.In(QStringLiteral("SQLLOG.IDX"));
        if (QFileInfo(index).isSymLink()) {
            EXPECT_TRUE(c.index.isEmpty());
        } else if (QFileInfo(index).ownerId() == testsupport::kOtherUser) {
            QFile f(index);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), theirIndex);
        } else {
            EXPECT_EQ(LoadSQLHistoryIndex(index), c.index);
            for (const QString &entry : c.index)
                EXPECT_EQ(QFileInfo(s.In(entry)).ownerId(), ::geteuid()) << entry.toStdString();
        }
        theirLock.reset();
    }
}


// The workbook output of a result onto a form book, as the user runs it (Excel, フォームファイル,
// 開始), reads the form within its bound: a form of 46 KB whose shared strings are one text a
// million times opens at once and holds that text once, and a form whose styles part is
// 40,000 small formats (2.7 MB, a document of some 110 MB), under a bound lowered to 16 MiB,
// is refused at once naming the part and the bound, before its document is made, and no
// book is written. The memory grows by no more than what each may hold. Before, the first
// froze the dialog for 477 s with Esc doing nothing, and a 53 MB form took 3.3 GB.
TEST_F(SQLWindowRouteTest, AFormBookIsReadWithinItsBoundInTimeLinearInItsSize)
{
    testsupport::TOptionsGuard options; // the dialog stores the form and the sheet
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString repeated = wbtest::changedBook(dir.filePath(QStringLiteral("repeated.xlsx")), [](QMap<QString, QByteArray> &p) {
        wbtest::putSharedStrings(p, 1000000, [](int) { return QByteArray("SQL"); });
    });
    const QString styled = wbtest::changedBook(dir.filePath(QStringLiteral("styled.xlsx")), [](QMap<QString, QByteArray> &p) {
        QByteArray many;
        for (int i = 0; i < 40000; ++i)
            many += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
        p[QStringLiteral("xl/styles.xml")].replace("</cellXfs>", many + "</cellXfs>");
    });
    const struct {
        const char *what;
        QString form;
        qint64 bound;   // what reading the form may hold
        QString said;   // the box, or its start
        qint64 held;    // what the memory may grow by
        bool written;   // whether the book is written
    } cases[] = {
        {"a million copies of one text", repeated, wb::MaxBookMemory, QStringLiteral("ファイルに出力しました。"), qint64(96) << 20, true},
        {"a styles part of small formats", styled, qint64(16) << 20,
         QStringLiteral("%1 の部品 xl/styles.xml: 読み込むには 16 MB を超えるメモリが必要になるため、開けません。").arg(styled),
         qint64(32) << 20, false},
    };
    const wb::StreamLimits saved = wb::streamLimits();
    struct TRestore {
        const wb::StreamLimits &Saved;
        ~TRestore() { wb::streamLimits() = Saved; }
    } restore{saved};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wb::streamLimits().bookMemory = c.bound;
        QToolButton *excel = ExcelButtonOfRun(QStringLiteral("SELECT 1 AS a"));
        ASSERT_NE(excel, nullptr);
        const QString out = dir.filePath(QStringLiteral("out.xlsx"));
        QFile::remove(out);
        TfrmXlsSQL::ShowHook() = [&](TfrmXlsSQL *d) {
            d->txtSaveFile()->setText(out);
            d->txtFormFile()->setText(c.form);
            d->txtSheet()->setText(QString());
            d->btnOk()->click();
            if (d->isVisible())
                d->reject();
        };
        const qint64 before = testsupport::currentMemory();
        testsupport::resetPeakMemory();
        QElapsedTimer took;
        took.start();
        Boxes.clear();
        excel->click();
        Flush();
        TfrmXlsSQL::ShowHook() = nullptr;
        EXPECT_LT(took.elapsed(), 60000);
        EXPECT_LT(testsupport::peakMemory() - before, testsupport::memoryGrowthBound(c.held));
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();
        EXPECT_TRUE(Boxes.first().startsWith(c.said)) << Boxes.first().toStdString();
        EXPECT_EQ(QFileInfo::exists(out), c.written);
        CloseSQLWindows();
    }
}

// Another local user plants a link in a shared work folder (mode 1777) at the name the user
// writes to: a link to the user's notes, or a dangling link to a file of the other user's
// choosing in the user's folder. The SQL window's writers, driven as the user drives them,
// write nothing through it: the workbook output of a result (Excel, 開始) and the text saved
// (保存). Each says so in its box naming the link, the notes keep their text and mode, the
// dangling link's file never comes to be, and nothing is left in the folder. Before, the book
// replaced the notes and 「ファイルに出力しました。」 was said; a dangling link made the file
// where the other user chose.
TEST_F(SQLWindowRouteTest, NoWriterOfTheWindowWritesThroughAnotherUsersLinkInASharedFolder)
{
    using testsupport::TSharedFolder;
    const struct {
        const char *what;
        QString name;
        std::function<void(const QString &)> write;
    } writers[] = {
        {"the workbook output of a result", QStringLiteral("SQL.xlsx"),
         [this](const QString &target) {
             QToolButton *excel = ExcelButtonOfRun(QStringLiteral("SELECT 1 AS a"));
             ASSERT_NE(excel, nullptr);
             TfrmXlsSQL::ShowHook() = [&](TfrmXlsSQL *d) {
                 d->txtSaveFile()->setText(target);
                 d->btnOk()->click();
                 if (d->isVisible())
                     d->reject();
             };
             // The overwrite question a name that is there asks: answered 「はい」.
             Answers = {IDYES};
             Boxes.clear();
             excel->click();
             TfrmXlsSQL::ShowHook() = nullptr;
             Flush();
         }},
        {"the text saved", QStringLiteral("Script.sql"),
         [this](const QString &target) {
             TfrmSQL *sql = OpenSQLWindow();
             ASSERT_NE(sql, nullptr);
             sql->txtSQL->setText(QStringLiteral("SELECT 'secret';"));
             SetSaveFileHook([&](const TSaveFileRequest &) { return std::optional<QString>(target); });
             Boxes.clear();
             sql->actSave->trigger();
             SetSaveFileHook({});
             Flush();
         }},
    };
    for (const testsupport::TPlant &p : testsupport::kOtherUsersLinks)
        for (const auto &w : writers) {
            SCOPED_TRACE(std::string(p.What) + " / " + w.what);
            TSharedFolder s;
            (s.*p.Plant)(w.name);
            const QStringList planted = s.Names();
            w.write(s.In(w.name));
            ASSERT_FALSE(Boxes.isEmpty());
            EXPECT_TRUE(Boxes.last().contains(testsupport::OtherUsersLinkRefusal(s.In(w.name)))) << Boxes.join(u'|').toStdString();
            EXPECT_FALSE(Boxes.contains(QStringLiteral("ファイルに出力しました。"))) << Boxes.join(u'|').toStdString();
            testsupport::ExpectNothingWrittenThrough(s, planted);
            CloseSQLWindows();
        }
}


namespace {

// Types Text into cell (ACol, ARow) of the bind grid as the user does: the cell's editor
// opened with the mouse, the old text replaced, Tab to leave it.
void TypeBindCell(TfrmSQL *w, int ACol, int ARow, const QString &Text)
{
    const QModelIndex i = w->grdParam->Model()->IndexOf(ACol, ARow);
    // A click makes the cell current; a double click opens its editor.
    QTest::mouseClick(w->grdParam->viewport(), Qt::LeftButton, {}, w->grdParam->visualRect(i).center());
    sqlwindowtest::Flush();
    TkdInplaceEditor *open = w->grdParam->InplaceEditor();
    if (!open || open->EditCol() != ACol || open->EditRow() != ARow) {
        QTest::mouseDClick(w->grdParam->viewport(), Qt::LeftButton, {}, w->grdParam->visualRect(i).center());
        sqlwindowtest::Flush();
    }
    TkdInplaceEditor *e = w->grdParam->InplaceEditor();
    ASSERT_TRUE(e && e->EditCol() == ACol && e->Edit()) << ACol;
    e->Edit()->selectAll();
    if (Text.isEmpty())
        QTest::keyClick(e->Edit(), Qt::Key_Backspace);
    else
        QTest::keyClicks(e->Edit(), Text);
    QTest::keyClick(e->Edit(), Qt::Key_Tab);
    sqlwindowtest::Flush();
    ASSERT_EQ(w->grdParam->Cells(ACol, ARow), Text);
}

} // namespace

// The bind request takes the keys typed next, as the user types them into the focused control:
// after 「バインド変数値を入力して下さい。」 the first value cell has the focus, so the value lands
// there and the statement stays as it was; Tab moves on to 型 and, out of a 型 cell, over the
// next variable's name to its value, which takes typed keys too. Before, the focus stayed in the SQL text (the
// value typed edited the statement: "AS c" became "AS c1"), and after Tab out of a 型 cell the
// next row's value took no keys.
TEST_F(SQLWindowRouteTest, KeysTypedAfterTheBindRequestReachTheValueCells)
{
    TfrmSQL *w = OpenSQLWindow();
    ASSERT_NE(w, nullptr);
    const QString statement = QStringLiteral("SELECT :a::text || '/' || :b::text AS c");
    w->txtSQL->setText(statement);
    w->txtSQL->setFocus();
    Key(Qt::Key_F9);
    ASSERT_FALSE(w->grdParam->isHidden()) << "the first run asks for the values";
    EXPECT_EQ(Main->StatusText(2), BindRequestText());
    // Each key to the control that has the focus when it is pressed (a cell editor opens at the
    // first key of a value).
    const auto type = [](const QString &AText) {
        for (const QChar ch : AText) {
            QWidget *f = QApplication::focusWidget();
            ASSERT_NE(f, nullptr);
            QTest::keyClicks(f, QString(ch));
            sqlwindowtest::Flush();
        }
    };
    const auto tab = [] {
        QWidget *f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, Qt::Key_Tab);
        sqlwindowtest::Flush();
    };
    type(QStringLiteral("17"));
    EXPECT_EQ(w->txtSQL->text(), statement) << "the value typed went into the statement";
    tab(); // 値 → 型
    type(QStringLiteral("text"));
    tab(); // out of 型: the next variable's name, which is never edited
    EXPECT_EQ(w->grdParam->Col(), 0);
    EXPECT_EQ(w->grdParam->Row(), 2);
    tab(); // its value
    type(QStringLiteral("x y"));
    tab();
    EXPECT_EQ(w->txtSQL->text(), statement);
    EXPECT_EQ(w->grdParam->Cells(1, 1), QStringLiteral("17"));
    EXPECT_EQ(w->grdParam->Cells(2, 1), QStringLiteral("text"));
    EXPECT_EQ(w->grdParam->Cells(1, 2), QStringLiteral("x y")) << "the next row's value took no keys";
    EXPECT_EQ(w->grdParam->Cells(0, 2), QStringLiteral("b"));
    w->txtSQL->setFocus();
    Key(Qt::Key_F9);
    TfraData *f = w->fraData->Frame();
    ASSERT_TRUE(f && f->qryData()->isActive()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(f->qryData()->valueString(0, 0), QStringLiteral("17/x y"));
}

// A bind value reaches the server as the text typed, typed as the type chosen in the grid:
// the server reads it as psql reads the same literal of that type. Before, values went
// through parsers that dropped what they could not hold: timestamp(6) and time(6) lost their
// microseconds (.123456 became .123, .000999 became .001) and the cut value was written back
// into the grid after a change; integer[], bigint[] and date[] bound as their element type,
// so "{1,2}" was refused; an empty value could not be bound as NULL; t, yes, NaN, Infinity
// and 24:00:00 were refused; "1,5" for numeric ran as 15 where psql refuses it.
TEST_F(SQLWindowRouteTest, BindValuesArriveAsPsqlReadsThem)
{
    TfrmSQL *w = OpenSQLWindow();
    ASSERT_NE(w, nullptr);
    const QString statement = QStringLiteral("SELECT pg_typeof(%1)::text || ' ' || coalesce((%1)::text, 'null') AS r");
    w->txtSQL->setText(statement.arg(QStringLiteral(":v")));
    w->txtSQL->setFocus();
    Key(Qt::Key_F9);
    ASSERT_FALSE(w->grdParam->isHidden()) << "the first run asks for the value";
    struct Case {
        const char *type, *value, *literal; // literal: psql's text of the same value
    };
    const Case cases[] = {
        {"timestamp(6) without time zone", "2024-01-02 03:04:05.123456", "'2024-01-02 03:04:05.123456'::timestamp(6)"},
        {"timestamp(6) without time zone", "2024-01-02 03:04:05.000999", "'2024-01-02 03:04:05.000999'::timestamp(6)"},
        {"time(6) without time zone", "13:45:01.000999", "'13:45:01.000999'::time(6)"},
        {"time(6) without time zone", "24:00:00", "'24:00:00'::time(6)"},
        {"integer[]", "{1,2}", "'{1,2}'::integer[]"},
        {"bigint[]", "{1,NULL}", "'{1,NULL}'::bigint[]"},
        {"date[]", "{2024-01-02,NULL}", "'{2024-01-02,NULL}'::date[]"},
        {"integer", "", "NULL::integer"},
        {"date", "", "NULL::date"},
        {"boolean", "t", "'t'::boolean"},
        {"boolean", "yes", "'yes'::boolean"},
        {"numeric", "NaN", "'NaN'::numeric"},
        {"double precision", "Infinity", "'Infinity'::double precision"},
        {"numeric", "12345678901234567890.000000000001", "'12345678901234567890.000000000001'::numeric"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " [" + c.value + "]");
        // The type as the pick list gives it; the value typed.
        w->grdParam->SetCells(2, 1, QString::fromUtf8(c.type));
        TypeBindCell(w, 1, 1, QString::fromUtf8(c.value));
        Boxes.clear();
        w->txtSQL->setFocus();
        Key(Qt::Key_F9);
        TfraData *f = w->fraData->Frame();
        ASSERT_TRUE(f && f->qryData()->isActive()) << Boxes.join(u'|').toStdString();
        EXPECT_EQ(f->qryData()->field(0).asString(), testdb::psqlValue(statement.arg(QString::fromUtf8(c.literal))));
    }

    // Values psql refuses are refused by the server, its error shown; nothing runs as 15.
    for (const char *refused : {"1,5", "12,34,5"}) {
        SCOPED_TRACE(refused);
        w->grdParam->SetCells(2, 1, QStringLiteral("numeric"));
        TypeBindCell(w, 1, 1, QString::fromUtf8(refused));
        Boxes.clear();
        w->txtSQL->setFocus();
        Key(Qt::Key_F9);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.first().contains(u'"' + QString::fromUtf8(refused) + u'"')) << Boxes.first().toStdString();
    }

    // After a change the grid keeps the value typed, and the table holds every microsecond.
    exec(QStringLiteral("CREATE TABLE %1.stamps (ts timestamp(6), tm time(6))").arg(schema()));
    exec(QStringLiteral("INSERT INTO %1.stamps VALUES (NULL, NULL)").arg(schema()));
    w->txtSQL->setText(QStringLiteral("UPDATE stamps SET ts = :ts, tm = :tm"));
    w->txtSQL->setFocus();
    Key(Qt::Key_F9); // new variables: the grid asks for them
    w->grdParam->SetCells(2, 1, QStringLiteral("timestamp(6) without time zone"));
    TypeBindCell(w, 1, 1, QStringLiteral("2024-01-02 03:04:05.123456"));
    w->grdParam->SetCells(2, 2, QStringLiteral("time(6) without time zone"));
    TypeBindCell(w, 1, 2, QStringLiteral("13:45:01.000999"));
    w->txtSQL->setFocus();
    Key(Qt::Key_F9);
    EXPECT_EQ(w->grdParam->Cells(1, 1), QStringLiteral("2024-01-02 03:04:05.123456"));
    EXPECT_EQ(w->grdParam->Cells(1, 2), QStringLiteral("13:45:01.000999"));
    // Read in the window's own session (its change is not committed).
    w->txtSQL->setText(QStringLiteral("SELECT ts::text || ' ' || tm::text AS r FROM stamps"));
    w->txtSQL->setFocus();
    Key(Qt::Key_F9);
    TfraData *f = w->fraData->Frame();
    ASSERT_TRUE(f && f->qryData()->isActive()) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(f->qryData()->field(0).asString(), QStringLiteral("2024-01-02 03:04:05.123456 13:45:01.000999"));
}

// The run log against the sandbox server: the statement separator rules, error stop and
// continue, the no-error-stop commit, the rolled-back caller, filtered errors, closing
// while running, a lost connection, refused DDL, the window's modality and summary, and a
// list run as one block.
#include "app/fmain.h"
#include "browser/fddlexec.h"
#include "browser/fobject.h"
#include <Qsci/qsciscintilla.h>
#include "controls/kdstdctl.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/msghook.h"
#include "support/qstring_printer.h"
#include "support/testdb_mainwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class RunLogTest : public testdb::MainWindowTest
{
protected:
    void SetOptions(TkdOption &o) override { o.CloseDDL = false; }
    void TearDown() override
    {
        for (TfrmDDLExec *w : TfrmDDLExec::Windows()) {
            ScriptedMessageBoxes yes;
            yes.Answer(IDYES);
            w->close();
        }
        Flush();
        testdb::MainWindowTest::TearDown();
    }
    // Runs the list; true when ShowWindow returned normally, false on the silent abort.
    bool Run(TfrmObject *f, const QStringList &sql)
    {
        try {
            TfrmDDLExec::ShowWindow(f, sql);
            return true;
        } catch (const EAbort &) {
            return false;
        }
    }
    TfrmDDLExec *Log()
    {
        const QList<TfrmDDLExec *> w = TfrmDDLExec::Windows();
        return w.isEmpty() ? nullptr : w.last();
    }
    bool Exists(const QString &table)
    {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE n.nspname = '%1' AND c.relname = '%2'").arg(schema(), table)) == QLatin1String("1");
    }
    void CloseLog()
    {
        if (TfrmDDLExec *w = Log()) {
            if (!w->Finished()) {
                ScriptedMessageBoxes yes;
                yes.Answer(IDYES);
                w->close();
            } else {
                w->close();
            }
        }
        Flush();
    }
};

const QString OK = QStringLiteral("《正常終了》");
const QString ERR = QStringLiteral("《エラー》");

} // namespace

TEST_F(RunLogTest, SeparatorRulesDecideWhatIsSent)
{
    TfrmObject *f = Open();
    struct Case { QStringList sql; int sent; };
    const QList<Case> cases = {
        // Two separators in a row: the empty statement between them is skipped.
        {{"CREATE TABLE a1 (x int)", ";", ";", "COMMENT ON TABLE a1 IS '表 a1'"}, 2},
        // A separator at the start, and a list without a final separator.
        {{";", "CREATE TABLE a2 (x int)", ";", "CREATE TABLE a3 (x int)"}, 2},
        // No separator at all: one statement over several lines, blank lines kept.
        {{"CREATE TABLE a4 (", "", "  x int", ")"}, 1},
        // " ;" and "; " are text: one statement.
        {{"SELECT 1", " ;", "; "}, 1},
    };
    for (const Case &c : cases) {
        Run(f, c.sql);
        TfrmDDLExec *w = Log();
        ASSERT_NE(w, nullptr);
        const QString log = w->LogText();
        EXPECT_EQ(log.count(OK) + log.count(ERR), c.sent) << c.sql.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("スクリプト実行が完了しました。")));
        EXPECT_FALSE(log.contains(QStringLiteral("\n;\n")));
        CloseLog();
    }
    f->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_TRUE(Exists(QStringLiteral("a1")));
    EXPECT_TRUE(Exists(QStringLiteral("a3")));
    EXPECT_TRUE(Exists(QStringLiteral("a4")));
    EXPECT_EQ(testdb::scalar(conn(), QStringLiteral("SELECT 1")), QStringLiteral("1"));
}

TEST_F(RunLogTest, SemicolonLineInsideALiteralStaysInItsStatement)
{
    // A comment typed with a line that is ";" alone, as an editor writes it into its DDL.
    TfrmObject *f = Open();
    const QStringList logged = {"CREATE TABLE s1 (x int)", ";", "COMMENT ON TABLE s1 IS 'one", ";", "two'", ";",
                                "/*", ";", "*/ CREATE TABLE s2 (x int)", ";"};
    Run(f, logged);
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LogText().count(OK), 3);
    EXPECT_EQ(w->LogText().count(ERR), 0);
    CloseLog();
    // The connection window's own script run reads the lines the same way.
    f->ExecuteSQL(QStringList{"CREATE TABLE s3 (x int)", ";", "COMMENT ON TABLE s3 IS 'three", ";", "'", ";"}, false);
    f->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.s1'::regclass, 'pg_class')").arg(schema())),
              QStringLiteral("one\r\n;\r\ntwo"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.s3'::regclass, 'pg_class')").arg(schema())),
              QStringLiteral("three\r\n;\r\n"));
    EXPECT_TRUE(Exists(QStringLiteral("s2")));

    // Literals are read as the connection reads them: with standard_conforming_strings off,
    // "\'" stays inside the literal and the ";" line after it too.
    f->ExecuteSQL(QStringLiteral("SET standard_conforming_strings = off"));
    Run(f, {"COMMENT ON TABLE s1 IS 'it\\'s", ";", "one'", ";"});
    w = Log();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LogText().count(OK), 1) << qPrintable(w->LogText());
    EXPECT_EQ(w->LogText().count(ERR), 0);
    CloseLog();
    f->ExecuteSQL(QStringList{"COMMENT ON TABLE s3 IS 'a\\'", ";", "b'", ";"}, false);
    f->ExecuteSQL(QStringLiteral("SET standard_conforming_strings = on"));
    f->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.s1'::regclass, 'pg_class')").arg(schema())),
              QStringLiteral("it's\r\n;\r\none"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.s3'::regclass, 'pg_class')").arg(schema())),
              QStringLiteral("a'\r\n;\r\nb"));
}

TEST_F(RunLogTest, ErrorStopAbortsAndContinueRunsTheRest)
{
    TfrmObject *f = Open();
    const QStringList sql = {"CREATE TABLE b1 (x int)", ";", "CREATE TABLE b1 (x int)", ";", "CREATE TABLE b3 (x int)", ";"};
    EXPECT_FALSE(Run(f, sql));
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    QString log = w->LogText();
    EXPECT_EQ(log.count(OK), 1);
    EXPECT_EQ(log.count(ERR), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("b1")));
    EXPECT_TRUE(log.contains(QStringLiteral("already exists")) || log.contains(QStringLiteral("既に存在")));
    EXPECT_FALSE(log.contains(QStringLiteral("スクリプト実行が完了しました。")));
    EXPECT_TRUE(w->btnOK->isEnabled());
    EXPECT_EQ(w->RemainingLines(), (QStringList{"CREATE TABLE b3 (x int)", ";"}));
    EXPECT_EQ(w->ErrorCount(), 1);
    // The caller keeps its connection's block open: continue runs the rest.
    w->btnOK->click();
    log = w->LogText();
    EXPECT_EQ(log.count(OK), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("スクリプト実行が完了しました。\nエラー: 1 件")));
    EXPECT_EQ(w->btnCancel->text(), QStringLiteral("終了(&X)"));
    EXPECT_FALSE(w->btnOK->isEnabled());
    // Closing after the summary asks nothing.
    ScriptedMessageBoxes none;
    w->close();
    Flush();
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
    EXPECT_TRUE(none.Shown().isEmpty());
}

TEST_F(RunLogTest, WithoutErrorStopTheGoodStatementsCommit)
{
    for (bool updateToCommit : {false, true}) {
        TkdOption::Global().UpdateToCommit = updateToCommit;
        TfrmObject *f = Open();
        db::Connection *c = f->dbsMain();
        const QString p = updateToCommit ? QStringLiteral("on_") : QStringLiteral("off_");
        const QStringList sql = {"CREATE TABLE " + p + "c1 (x int)", ";", "SELECT * FROM nosuch_table", ";",
                                 "CREATE TABLE " + p + "c3 (x int)", ";"};
        // The box is unticked after the first statement, as a user would between statements.
        QTimer::singleShot(0, [] {
            if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0))
                w->chkErrorStop->setChecked(false);
        });
        c->startTransaction();
        EXPECT_TRUE(Run(f, sql)) << updateToCommit;
        EXPECT_NO_THROW(c->commit()) << updateToCommit;
        if (!updateToCommit)
            f->ExecuteSQL(QStringLiteral("COMMIT"));
        TfrmDDLExec *w = Log();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->ErrorCount(), 1);
        EXPECT_TRUE(w->LogText().contains(QStringLiteral("エラー: 1 件")));
        EXPECT_TRUE(Exists(p + "c1")) << updateToCommit;
        EXPECT_TRUE(Exists(p + "c3")) << updateToCommit;
        CloseLog();
        f->close();
        Flush();
    }
}

TEST_F(RunLogTest, RolledBackCallerStopsTheRest)
{
    TfrmObject *f = Open();
    db::Connection *c = f->dbsMain();
    c->startTransaction();
    EXPECT_FALSE(Run(f, {"CREATE TABLE d1 (x int)", ";", "SELECT 1/0", ";", "CREATE TABLE d3 (x int)", ";"}));
    c->rollback(); // the caller's handling of the abort
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    w->btnOK->click();
    EXPECT_FALSE(w->btnOK->isEnabled());
    EXPECT_TRUE(w->LogText().contains(
        QStringLiteral("呼び出し元のトランザクションが取り消されたため、残りの文は実行されません。")));
    f->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_FALSE(Exists(QStringLiteral("d1")));
    EXPECT_FALSE(Exists(QStringLiteral("d3")));
    ScriptedMessageBoxes none;
    w->close();
    Flush();
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
}

TEST_F(RunLogTest, FilteredErrorIsLoggedAsAnError)
{
    TfrmObject *f = Open();
    // Elsewhere the layer drops "cursor does not exist"; the run log never logs it as success.
    EXPECT_FALSE(Run(f, {"CLOSE nosuch", ";"}));
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LogText().count(ERR), 1);
    EXPECT_EQ(w->LogText().count(OK), 0);
    EXPECT_EQ(w->ErrorCount(), 1);
    CloseLog();
    // The filter is back on for the other windows.
    EXPECT_TRUE(f->dbsMain()->errorFilter());
    EXPECT_NO_THROW(f->ExecuteSQL(QStringLiteral("CLOSE nosuch")));
}

TEST_F(RunLogTest, ServerMessageCarriesDetailAndHintLines)
{
    TfrmObject *f = Open();
    EXPECT_FALSE(Run(f, {"DO $$ BEGIN RAISE EXCEPTION '失敗 \"x\"' USING DETAIL = 'det line', HINT = 'hint line'; END $$", ";"}));
    const QString log = Log()->LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("失敗 \"x\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("\nDETAIL:  det line")) || log.contains(QStringLiteral("\nDETAIL: det line")));
    EXPECT_TRUE(log.contains(QStringLiteral("hint line")));
    CloseLog();
}

// A statement wider than the log, failing at its end: the log's horizontal scroll bar reaches
// the end of its widest line, so the statement's end and the server's error beside it can be
// read. Before, the log had the vertical scroll bar only and cut long lines.
TEST_F(RunLogTest, AWideStatementAndItsErrorCanBeScrolledToTheirEnds)
{
    TfrmObject *f = Open();
    QStringList columns;
    for (int i = 0; i < 60; ++i)
        columns << QStringLiteral("%1 AS column_%1").arg(i);
    const QString statement = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(", 1/0 AS last_one");
    EXPECT_FALSE(Run(f, {statement, QStringLiteral(";")}));
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    QsciScintilla *m = w->txtLog;
    ASSERT_TRUE(w->LogText().contains(QStringLiteral("division by zero"))) << w->LogText().toStdString();
    m->viewport()->repaint();
    Flush();
    int widest = 0;
    for (int line = 0; line < m->lines(); ++line) {
        const QByteArray text = m->text(line).toUtf8();
        widest = std::max(widest, int(m->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT,
                                                       text.constData())));
    }
    QScrollBar *bar = m->horizontalScrollBar();
    // The editor widens its scroll range shortly after it painted the wider lines.
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->isVisible(); }, 30000)) << "no horizontal scroll bar";
    const int view = m->viewport()->width();
    EXPECT_GT(widest, view) << "the statement is wider than the log";
    EXPECT_GE(bar->maximum() + view, widest);
    CloseLog();
}

TEST_F(RunLogTest, ClosingWhileRunningSendsNothingMore)
{
    TfrmObject *f = Open();
    QStringList sql;
    for (int i = 0; i < 20; ++i)
        sql << QStringLiteral("CREATE TABLE e%1 (x int)").arg(i) << QStringLiteral(";");
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDYES);
    QTimer::singleShot(0, [] {
        if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0))
            w->close();
    });
    EXPECT_FALSE(Run(f, sql));
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("処理を中断しますか？"));
    EXPECT_EQ(boxes.Last().flags & 0xF00, MB_DEFBUTTON2);
    Flush();
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
    f->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_TRUE(Exists(QStringLiteral("e0")));
    EXPECT_FALSE(Exists(QStringLiteral("e19")));
    EXPECT_TRUE(Main->cursor().shape() != Qt::WaitCursor);
}

TEST_F(RunLogTest, ClosingAtAnErrorStopAsksAndNoKeepsTheWindow)
{
    TfrmObject *f = Open();
    EXPECT_FALSE(Run(f, {"SELECT 1/0", ";", "SELECT 1", ";"}));
    TfrmDDLExec *w = Log();
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO).Answer(IDYES);
    w->close();
    Flush();
    EXPECT_EQ(TfrmDDLExec::Windows().size(), 1);
    w->close();
    Flush();
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
    EXPECT_EQ(boxes.Shown().size(), 2);
}

TEST_F(RunLogTest, CloseDDLClosesOnlyAFaultlessRun)
{
    TkdOption::Global().CloseDDL = true;
    TfrmObject *f = Open();
    EXPECT_TRUE(Run(f, {"SELECT 1", ";"}));
    Flush();
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
    QTimer::singleShot(0, [] {
        if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0))
            w->chkErrorStop->setChecked(false);
    });
    EXPECT_TRUE(Run(f, {"SELECT 1", ";", "SELECT 1/0", ";"}));
    Flush();
    ASSERT_EQ(TfrmDDLExec::Windows().size(), 1);
    EXPECT_TRUE(Log()->LogText().contains(QStringLiteral("エラー: 1 件")));
    CloseLog();
}

TEST_F(RunLogTest, LogIsApplicationModalAndWaitProcWaitsForIt)
{
    TfrmObject *f = Open();
    TfrmDDLExec::WaitProc(); // nothing open: returns at once
    EXPECT_TRUE(Run(f, {"SELECT 1", ";"}));
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(QApplication::activeModalWidget(), w);
    EXPECT_EQ(Main->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(w->btnCancel->isEnabled());
    bool closedByTimer = false;
    QTimer::singleShot(50, [&] {
        closedByTimer = true;
        if (TfrmDDLExec *x = TfrmDDLExec::Windows().value(0))
            x->close();
    });
    TfrmDDLExec::WaitProc();
    EXPECT_TRUE(closedByTimer);
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
    EXPECT_NE(Main->cursor().shape(), Qt::WaitCursor);
}

TEST_F(RunLogTest, LostConnectionEndsTheRunLikeAnErrorStop)
{
    TfrmObject *f = Open();
    const int pid = f->MYSID;
    QTimer::singleShot(0, [&] {
        if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0))
            w->chkErrorStop->setChecked(false);
        testdb::scalar(conn(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    });
    EXPECT_FALSE(Run(f, {"SELECT 1", ";", "SELECT 2", ";", "SELECT 3", ";"}));
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->LogText().count(ERR), 1);
    EXPECT_FALSE(w->btnOK->isEnabled());
    EXPECT_FALSE(w->RemainingLines().isEmpty());
    CloseLog();
}

TEST_F(RunLogTest, RefusedDDLOfAClerkIsLoggedAndNothingCommits)
{
    const testdb::Params &p = testdb::params();
    TfrmObject *f = Open(p.sampleDatabase, QStringLiteral("sales"), QStringLiteral("sample_clerk"),
                         QStringLiteral("sample_clerk"));
    QTimer::singleShot(0, [] {
        if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0))
            w->chkErrorStop->setChecked(false);
    });
    EXPECT_TRUE(Run(f, {"SELECT 1", ";", "CREATE TABLE sales.clerk_tbl (x int)", ";", "DROP TABLE sales.customers", ";"}));
    EXPECT_EQ(Log()->ErrorCount(), 2);
    EXPECT_TRUE(Log()->LogText().contains(QStringLiteral("permission denied")) || Log()->LogText().contains(QStringLiteral("権限")));
    CloseLog();
    auto sample = testdb::connect(p.sampleDatabase);
    EXPECT_EQ(testdb::scalar(sample.get(), QStringLiteral("SELECT to_regclass('sales.clerk_tbl') IS NULL")), QStringLiteral("t"));
    EXPECT_EQ(testdb::scalar(sample.get(), QStringLiteral("SELECT to_regclass('sales.customers') IS NOT NULL")), QStringLiteral("t"));
}

TEST_F(RunLogTest, HostileNamesAndALongListStayIntact)
{
    TfrmObject *f = Open();
    const QString name = QStringLiteral("表 \"q\" /..") + QString(40, QLatin1Char('x'));
    QStringList sql = {QStringLiteral("CREATE TABLE \"%1\" (\"列 'a'\" int)").arg(QString(name).replace("\"", "\"\"")), ";"};
    for (int i = 0; i < 2000; ++i)
        sql << QStringLiteral("SELECT %1").arg(i) << QStringLiteral(";");
    EXPECT_TRUE(Run(f, sql));
    TfrmDDLExec *w = Log();
    EXPECT_EQ(w->LogText().count(OK), 2001);
    EXPECT_TRUE(w->LogText().contains(QStringLiteral("CREATE TABLE \"表 \"\"q\"\" /..")));
    CloseLog();
    f->ExecuteSQL(QStringLiteral("COMMIT"));
    EXPECT_TRUE(Exists(name));
}

TEST_F(RunLogTest, LongRunShowsItsLogInOrderAndEndsWithTheCaretOnTheLastLine)
{
    // Long enough for the log to be shown in several pieces while the statements run.
    TfrmObject *f = Open();
    QStringList sql;
    QString head, tail;
    for (int i = 0; i < 3000; ++i) {
        const QString statement = i == 1500 ? QStringLiteral("SELECT 1/0") : QStringLiteral("SELECT %1").arg(i);
        sql << statement << QStringLiteral(";");
        if (i < 1500)
            head += statement + QStringLiteral("\n") + OK + QStringLiteral("\n\n");
        else if (i > 1500)
            tail += statement + QStringLiteral("\n") + OK + QStringLiteral("\n\n");
    }
    tail += QStringLiteral("スクリプト実行が完了しました。\nエラー: 1 件\n");
    QStringList shown;
    bool lastLineInView = true;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TfrmDDLExec *w = TfrmDDLExec::Windows().value(0);
        if (!w)
            return;
        if (w->chkErrorStop->isChecked())
            w->chkErrorStop->setChecked(false);
        QsciScintilla *m = w->txtLog;
        if (!w->Running() || m->text().isEmpty())
            return;
        shown << m->text();
        const long first = m->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long onScreen = m->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        if (first + onScreen < m->lines() - 1)
            lastLineInView = false;
    });
    watch.start();
    QTimer::singleShot(0, [] {
        if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0))
            w->chkErrorStop->setChecked(false);
    });
    EXPECT_TRUE(Run(f, sql));
    watch.stop();
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    const QString text = w->txtLog->text();
    EXPECT_EQ(text, w->LogText()) << "nothing left unshown";
    const QString error = QStringLiteral("SELECT 1/0\n") + ERR + QStringLiteral("\n");
    ASSERT_TRUE(text.startsWith(head + error));
    ASSERT_TRUE(text.endsWith(tail));
    EXPECT_EQ(text.count(OK), 2999);
    EXPECT_EQ(text.count(ERR), 1);
    // Every piece shown while running was the start of the final log, and the view followed
    // its end.
    EXPECT_FALSE(shown.isEmpty());
    for (const QString &piece : shown)
        EXPECT_TRUE(text.startsWith(piece)) << piece.size();
    EXPECT_TRUE(lastLineInView);
    int line = -1, index = -1;
    w->txtLog->getCursorPosition(&line, &index);
    EXPECT_EQ(line, w->txtLog->lines() - 1);
    EXPECT_EQ(index, 0);
    CloseLog();
}

TEST_F(RunLogTest, ForcedErrorStopCannotBeUntickedAndStopsAtTheFirstError)
{
    TfrmObject *f = Open();
    const QStringList sql = {"CREATE TABLE fs1 (x int)", ";", "SELECT * FROM nosuch_table", ";", "CREATE TABLE fs3 (x int)", ";"};
    bool locked = false;
    // A user trying to untick the box between statements: it is disabled and stays ticked.
    QTimer::singleShot(0, [&] {
        if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0)) {
            locked = !w->chkErrorStop->isEnabled() && w->chkErrorStop->isChecked();
            w->chkErrorStop->click();
        }
    });
    db::Connection *c = f->dbsMain();
    c->startTransaction();
    bool aborted = false;
    try {
        TfrmDDLExec::ShowWindowStopping(f, sql);
    } catch (const EAbort &) {
        aborted = true;
    }
    c->rollback();
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(locked);
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->chkErrorStop->isChecked());
    EXPECT_EQ(w->RemainingLines(), (QStringList{"CREATE TABLE fs3 (x int)", ";"}));
    EXPECT_FALSE(Exists("fs1")) << "rolled back";
    EXPECT_FALSE(Exists("fs3"));
    CloseLog();
    f->close();
    Flush();
}

// A forced error stop without a transaction of the caller (the view editor's create of a view
// that is gone): after the refused CREATE the rest never runs, 継続 stays disabled, the log
// says why and the window closes without a question. Before, 継続 sent the rest (a COMMENT
// onto the other object of that name).
namespace {

// The run log on a connection that commits each statement.
class AutoCommitRunLogTest : public RunLogTest
{
protected:
    void SetOptions(TkdOption &o) override
    {
        RunLogTest::SetOptions(o);
        o.UpdateToCommit = true;
    }
};

} // namespace

TEST_F(AutoCommitRunLogTest, AForcedStopNeverGoesOnEvenWithoutTheCallersTransaction)
{
    TfrmObject *f = Open();
    exec(QStringLiteral("CREATE TABLE %1.taken (x int); COMMENT ON TABLE %1.taken IS 'theirs'").arg(schema()));
    const QStringList sql = {QStringLiteral("CREATE TABLE %1.taken (y int)").arg(schema()), ";",
                             QStringLiteral("COMMENT ON TABLE %1.taken IS 'mine'").arg(schema()), ";"};
    ASSERT_FALSE(f->dbsMain()->inTransaction());
    bool aborted = false;
    try {
        TfrmDDLExec::ShowWindowStopping(f, sql);
    } catch (const EAbort &) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    TfrmDDLExec *w = Log();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->btnOK->isEnabled());
    EXPECT_TRUE(w->LogText().trimmed().endsWith(QStringLiteral("エラーが発生したため、残りの文は実行されません。")))
        << w->LogText().toStdString();
    EXPECT_EQ(w->btnCancel->text(), QStringLiteral("終了(&X)"));
    w->btnOK->click();
    Flush();
    EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.taken'::regclass, 'pg_class')").arg(schema())),
              QStringLiteral("theirs"));
    ScriptedMessageBoxes none;
    w->close();
    Flush();
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty());
    EXPECT_TRUE(none.Shown().isEmpty());
    f->close();
    Flush();
}

// A list run as one block (a paste) keeps all of it or nothing, whatever the option to commit
// each change says: a faultless run commits its level; a failed statement, or 中止 (the window
// closed while it runs, はい to the question), takes back every statement that ran before, the
// log says so, and the connection is left outside a block as it was found.
TEST_F(AutoCommitRunLogTest, AListRunAsOneBlockKeepsAllOfItOrNothing)
{
    TfrmObject *f = Open();
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("CREATE TABLE ob%1 (x int)").arg(i) << QStringLiteral(";");
    const struct {
        const char *what;
        QStringList sql;
        bool close; // the window is closed as the run starts
        bool kept;
    } cases[] = {
        {"faultless", {"CREATE TABLE oa (x int)", ";", "INSERT INTO oa VALUES (1)", ";"}, false, true},
        {"a failed statement", {"CREATE TABLE oa (x int)", ";", "INSERT INTO oa VALUES ('no')", ";"}, false, false},
        {"closed while running", many, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDYES);
        if (c.close)
            QTimer::singleShot(0, [] {
                if (TfrmDDLExec *w = TfrmDDLExec::Windows().value(0))
                    w->close();
            });
        bool aborted = false;
        try {
            TfrmDDLExec::ShowWindowAsOneBlock(f, c.sql);
        } catch (const EAbort &) {
            aborted = true;
        }
        EXPECT_EQ(aborted, !c.kept);
        EXPECT_FALSE(f->dbsMain()->inTransaction());
        const QString first = c.close ? QStringLiteral("ob0") : QStringLiteral("oa");
        EXPECT_EQ(Exists(first), c.kept);
        if (c.kept)
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.oa").arg(schema())), QStringLiteral("1"));
        if (TfrmDDLExec *w = Log()) {
            EXPECT_FALSE(c.close);
            if (!c.kept) {
                EXPECT_FALSE(w->btnOK->isEnabled());
                EXPECT_TRUE(w->LogText().trimmed().endsWith(
                    QStringLiteral("エラーが発生したため、残りの文は実行されません。\n実行した文はすべて取り消されました。")))
                    << w->LogText().toStdString();
            }
        }
        CloseLog();
        exec(QStringLiteral("DROP TABLE IF EXISTS %1.oa").arg(schema()));
    }
    f->close();
    Flush();
}

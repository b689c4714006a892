// The script runner as the user reaches it: View → "スクリプト実行" on the real main window for
// the current connection window, files dropped onto it, its 実行 command with the question and
// its two check boxes, the log with marked failures, Esc during a long statement, the list
// after a run, the schema of the connection while the runner is active, and the runner's end
// with its connection.
#include "script_runner_fixture.h"
#include "support/combo_keys.h"
#include "support/own_database.h"
#include "support/session_wait.h"
#include "support/testdb.h"
#include "support/two_logons_one_caption.h"
#include "support/peak_memory.h"

#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_msg.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "sqltools/script_engine.h"
#include "sqltools/script_runner.h"
#include "platform/textcodec.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

using namespace sqltools_test;
using namespace scriptrunner_test;

// The file list shows a file's size in kilobytes and its time in the program's date and time
// formats, whatever the machine's locale: it showed "387 bytes" and "12 Dec 2026".
TEST_F(ScriptRunnerTest, TheFileListShowsSizesAndTimesAsTheProgramDoes)
{
    // The picture in the program's language (its start-up loads Qt's own Japanese texts, such
    // as the list's column headings).
    if (qEnvironmentVariableIsSet("VANTOR_SHOT_DIR"))
        InstallJapaneseLanguage();
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    File(QStringLiteral("small.sql"), QString(387, QLatin1Char('x')));
    File(QStringLiteral("large.sql"), QString(1236992, QLatin1Char('y')));
    QDir().mkpath(Dir.filePath(QStringLiteral("sub")));
    const QDateTime stamp(QDate(2026, 12, 12), QTime(9, 5, 30));
    QFile small(Dir.filePath(QStringLiteral("small.sql")));
    ASSERT_TRUE(small.open(QIODevice::ReadWrite));
    ASSERT_TRUE(small.setFileTime(stamp, QFileDevice::FileModificationTime));
    small.close();
    w->SetFolder(Dir.path());
    QFileSystemModel *files = w->FFiles;
    auto row = [&](const QString &name) { return files->index(Dir.filePath(name)); };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return row(QStringLiteral("small.sql")).isValid() && row(QStringLiteral("large.sql")).isValid()
               && row(QStringLiteral("sub")).isValid();
    }, 5000));
    auto text = [&](const QString &name, int column) {
        return files->index(row(name).row(), column, row(name).parent()).data().toString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(QStringLiteral("large.sql"), 1) != QString(); }, 30000));
    EXPECT_EQ(text(QStringLiteral("small.sql"), 1), QStringLiteral("1 KB"));
    EXPECT_EQ(text(QStringLiteral("large.sql"), 1), QStringLiteral("1,208 KB"));
    EXPECT_EQ(text(QStringLiteral("sub"), 1), QString());
    EXPECT_EQ(text(QStringLiteral("sub"), 2), QStringLiteral("フォルダー"));
    EXPECT_EQ(text(QStringLiteral("small.sql"), 3), QStringLiteral("2026/12/12 09:05:30"));
    SaveShot(w, QStringLiteral("script-runner-files.png"));
}

TEST_F(ScriptRunnerTest, RunsDroppedFilesWithAnExactLogAndMarkedFailures)
{
    exec("CREATE TABLE t (id int PRIMARY KEY)");
    TfrmObject *conn = Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("スクリプト実行 - ") + conn->Identity());
    EXPECT_FALSE(w->actExec->isEnabled());
    const QString b = File(QStringLiteral("b.sql"), QStringLiteral("INSERT INTO t VALUES (2);\nSELECT * FROM t;\n"));
    const QString a = File(QStringLiteral("A.sql"), QStringLiteral("INSERT INTO t VALUES (1)\n;\nINSERT INTO t VALUES (1);\n"));
    Drop(w, {b, a});
    EXPECT_EQ(w->RunList(), (QStringList{a, b})); // sorted without regard to case
    // The folder typed into the folder box.
    w->cmbFolder->setEditText(Dir.path());
    QTest::keyClick(w->cmbFolder, Qt::Key_Return);
    EXPECT_EQ(w->CurrentFolder(), Dir.path());
    ASSERT_TRUE(w->actExec->isEnabled());

    Run(w);
    ASSERT_EQ(Answers().Shown().size(), 2);
    const MessageBoxRequest &ask = Answers().Shown().at(0);
    EXPECT_EQ(ask.text, QStringLiteral("スクリプトを実行しますか？"));
    EXPECT_EQ(ask.flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1);
    EXPECT_EQ(ask.items.at(0).Caption, QStringLiteral("正常終了したスクリプトをリストから削除する "));
    EXPECT_EQ(ask.items.at(1).Caption, QStringLiteral("エラーが発生した時点で処理を中断する"));
    EXPECT_EQ(Answers().Last().text, QStringLiteral("スクリプトの実行を終了しました。\r\n( 2個のエラーが発生しました )"));

    const QStringList log = w->LogText().split(u'\n');
    ASSERT_GE(log.size(), 12) << qPrintable(w->LogText());
    EXPECT_EQ(log.mid(0, 6), (QStringList{QString(), QStringLiteral("スクリプト実行 [ ") + a + QStringLiteral(" ]"),
                                         QStringLiteral("《正常終了》"), QStringLiteral("《エラー》"),
                                         QStringLiteral("INSERT INTO t VALUES (1);"), log.at(5)}));
    EXPECT_TRUE(log.at(5).contains(QStringLiteral("duplicate key"))) << qPrintable(log.at(5));
    const int second = int(log.indexOf(QStringLiteral("スクリプト実行 [ ") + b + QStringLiteral(" ]")));
    ASSERT_GT(second, 0);
    EXPECT_EQ(log.at(second - 1), QString());
    EXPECT_EQ(log.mid(second + 1), (QStringList{QStringLiteral("《正常終了》"), QStringLiteral("《エラー》"),
                                               QStringLiteral("SELECT * FROM t;"), QStringLiteral("SELECT 文は処理対象外です。")}));
    EXPECT_EQ(w->MarkedLogLines(), (QList<int>{3, second + 2}));
    EXPECT_EQ(scalar("SELECT string_agg(id::text, ',' ORDER BY id) FROM t"), QStringLiteral("1,2"));
    SaveShot(w, QStringLiteral("script_runner.png"));
    // The list stays (nothing asked to remove it); the folder is remembered.
    EXPECT_EQ(w->RunList().size(), 2);
    EXPECT_EQ(TkdOption::Global().ScrExecDir, w->CurrentFolder());
}

// A script whose literal is never closed holds the rest of the file as one statement: the
// runner reads it only as far as the bound of a statement (lowered here to 4 Mi characters,
// the file is 40 MB), says where the statement began and why the file stops, and holds no more
// than that statement meanwhile; the statements before it have run. Before, a 200 MB script
// of this kind took 2.97 GB and 1 GB of it 7.9 GB.
TEST_F(ScriptRunnerTest, AStatementPastItsBoundStopsTheFileAndHoldsNoMore)
{
    exec("CREATE TABLE t (v text)");
    TfrmObject *conn = Connect();
    ASSERT_NE(conn, nullptr);
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    QByteArray text = "INSERT INTO t VALUES ('first');\nINSERT INTO t VALUES ('";
    const QByteArray line(79, 'x');
    while (text.size() < 40'000'000)
        text += line + '\n';
    const QString file = FileBytes(QStringLiteral("open.sql"), text);
    text = QByteArray();
    Drop(w, {file});
    const qsizetype saved = ScriptStatementBound();
    ScriptStatementBound() = qsizetype(4) << 20;
    const QString said = QStringLiteral("2 行目から始まる文が 4194304 文字を超えるため、このファイルはここから先を読み込みません。"
                                        "閉じていない引用符やコメントがないか確かめて下さい。");
    const qsizetype shown = Answers().Shown().size();
    const qint64 before = testsupport::currentMemory();
    testsupport::resetPeakMemory();
    // The question, the file's box (as for a file that cannot be read), the end box.
    Answers().Answer(IDYES).Answer(IDOK).Answer(IDOK);
    w->actExec->trigger();
    Flush();
    const qint64 grown = testsupport::peakMemory() - before;
    EXPECT_EQ(TScriptEngine::StatementTooLongText(2), said);
    ScriptStatementBound() = saved;
    EXPECT_TRUE(w->LogText().contains(said)) << qPrintable(w->LogText().left(2000));
    ASSERT_EQ(Answers().Shown().size(), shown + 3);
    EXPECT_TRUE(Answers().Shown().at(shown + 1).text.contains(said)) << qPrintable(Answers().Shown().at(shown + 1).text);
    EXPECT_EQ(Answers().Last().text, QStringLiteral("スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"));
    EXPECT_EQ(scalar("SELECT string_agg(v, ',') FROM t"), QStringLiteral("first"));
    // The statement's characters as its lines and as one text (two bytes each, twice), with
    // the reader's blocks: far below the file.
    EXPECT_LT(grown, testsupport::memoryGrowthBound((qint64(4) << 20) * 8 + (qint64(32) << 20))) << grown;
}

// A file whose bytes are no text of the chosen encoding (an EUC-JP file run as UTF-8): each
// statement holding such a line is refused with the line's number and nothing of it is sent, a
// COPY whose data hold one loads nothing, and the other statements run; the rows are those psql
// leaves with the same file (it refuses the same statements: "invalid byte sequence"). A file
// that sets its client encoding, as pg_dump writes it, is read in that encoding from the next
// line on, as psql reads it: every statement stores its text, the rows again psql's, and the
// connection has its own client encoding back after the run. Before, every statement ran
// "《正常終了》" and the table held U+FFFD where the file's characters stood.
TEST_F(ScriptRunnerTest, BytesThatAreNoTextOfTheEncodingAreRefusedWithTheirLineAsPsqlRefusesThem)
{
    exec("CREATE TABLE t (id int PRIMARY KEY, v text)");
    exec("CREATE TABLE p (id int PRIMARY KEY, v text)"); // what psql stores of the same file
    const QByteArray body = "INSERT INTO @ VALUES (1, 'ascii');\n"
                            "INSERT INTO @ VALUES (2, '" + textcodec::encode(QStringLiteral("あい"), "EUC-JP") + "');\n"
                            "COPY @ (id, v) FROM stdin;\n"
                            "3\t" + textcodec::encode(QStringLiteral("う表"), "EUC-JP") + "\n"
                            "\\.\n"
                            "INSERT INTO @ VALUES (4, 'end');\n";
    struct Case {
        const char *what;
        QByteArray head;
        QString rows;
        int errors;
        QStringList refusals; // in the log
        QByteArray script = QByteArray(); // in place of head + body
    };
    // SJIS text whose second byte is "\\" (ソ, 表) and one of three bytes' width in EUC-JP.
    const QByteArray sjis = textcodec::encode(QStringLiteral("ソ表あ"), "SHIFT_JIS");
    const Case cases[] = {
        {"no encoding of its own", QByteArray(), QStringLiteral("1=ascii,4=end"), 2,
         {TScriptEngine::UndecodableText(2, QStringLiteral("UTF-8")),
          QStringLiteral("4 行目 (COPY のデータ) に文字コード UTF-8 のテキストとして読めないバイト列があるため、"
                         "COPY を中止しました。データは読み込まれていません。")}},
        {"its own SET client_encoding", "SET client_encoding = 'EUC_JP';\n",
         QStringLiteral("1=ascii,2=あい,3=う表,4=end"), 0, {}},
        // The statement after the SET on the same line is read in the encoding the SET chose,
        // and so is every line after it.
        {"SET client_encoding and a statement on one line", QByteArray(), QStringLiteral("1=ソ表あ,2=ソ表あ"), 0, {},
         "SET client_encoding = 'SJIS'; INSERT INTO @ VALUES (1, '" + sjis + "');\n"
         "INSERT INTO @ VALUES (2, '" + sjis + "');\n"},
        // Bytes that are no text of the encoding a statement set stay refused alone.
        {"a statement after the SET that is no text of its encoding either", QByteArray(), QStringLiteral("2=ソ表あ"), 1,
         {TScriptEngine::UndecodableText(1, QStringLiteral("SJIS"))},
         "SET client_encoding = 'SJIS'; INSERT INTO @ VALUES (1, '\x81\x7f');\n"
         "INSERT INTO @ VALUES (2, '" + sjis + "');\n"},
    };
    TfrmObject *conn = Connect();
    for (const Case &c : cases) {
        TfrmExecScript *w = OpenRunner();
        ASSERT_NE(w, nullptr);
        exec("TRUNCATE t, p");
        const QByteArray script = c.script.isEmpty() ? c.head + body : c.script;
        QByteArray forUs = script, forPsql = script;
        forUs.replace('@', "t");
        forPsql.replace('@', "p");
        const QString path = Dir.filePath(QStringLiteral("euc.sql")), psqlPath = Dir.filePath(QStringLiteral("psql.sql"));
        for (const auto &[file, bytes] : {std::pair{path, forUs}, std::pair{psqlPath, forPsql}}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        Drop(w, {path});
        Run(w);
        const QString log = w->LogText();
        const QString end = c.errors ? QStringLiteral("スクリプトの実行を終了しました。\r\n( %1個のエラーが発生しました )").arg(c.errors)
                                     : QStringLiteral("スクリプトの実行を終了しました。");
        EXPECT_EQ(Answers().Last().text, end) << c.what << "\n" << qPrintable(log);
        for (const QString &refusal : c.refusals)
            EXPECT_TRUE(log.contains(refusal)) << c.what << "\n" << qPrintable(log);
        const QString rows = QStringLiteral("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM %1");
        EXPECT_EQ(scalar(rows.arg(QStringLiteral("t"))), c.rows) << c.what;
        const QString psqlSaid = testdb::psqlFile(psqlPath, schema());
        EXPECT_EQ(scalar(rows.arg(QStringLiteral("p"))), c.rows) << c.what << "\n" << qPrintable(psqlSaid);
        EXPECT_EQ(psqlSaid.count(QStringLiteral("invalid byte sequence")), c.errors) << c.what << qPrintable(psqlSaid);
        EXPECT_EQ(conn->dbsMain()->clientEncoding(), QStringLiteral("UTF8")) << c.what;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t WHERE strpos(v, U&'\\FFFD') > 0")), QStringLiteral("0"));
    }
}

// A run sends each statement of the script once as one command, in one round trip, on its own
// session, whatever the connection window's commit mode: no savepoint, no read of the search
// path, and nothing at all on the connection window's session. Two statements on one line run
// one after the other, as psql runs them; ";" inside literals, bodies and comments are no ends.
// The changes are stored by the time the run ends (another session sees them), also when the
// connection window keeps its changes in a block of its own.
TEST_F(ScriptRunnerTest, EachStatementGoesOnceAsOneCommandOnTheRunsOwnSessionInEitherCommitMode)
{
    const QStringList script = {
        QStringLiteral("INSERT INTO t VALUES (1, 'a;b');"),
        QStringLiteral("UPDATE t SET v = v || $$!;$$ WHERE id = 1;"),
        QStringLiteral("INSERT INTO t VALUES (2, 'x'); INSERT INTO t VALUES (3, 'y');"),
        QStringLiteral("CREATE TABLE u (id int);"),
        QStringLiteral("COMMENT ON TABLE u IS 'u;';"),
        QStringLiteral("DELETE FROM t WHERE id = 4 -- none; a note"),
    };
    const QStringList expected = {script.at(0), script.at(1), QStringLiteral("INSERT INTO t VALUES (2, 'x');"),
                                  QStringLiteral("INSERT INTO t VALUES (3, 'y');"), script.at(3), script.at(4), script.at(5)};
    for (const bool updateToCommit : {true, false}) {
        SCOPED_TRACE(updateToCommit ? "automatic commit" : "changes held in the window's block");
        exec("DROP TABLE IF EXISTS t, u");
        exec("CREATE TABLE t (id int PRIMARY KEY, v text)");
        TkdOption::Global().UpdateToCommit = updateToCommit;
        TfrmObject *conn = Connect();
        TfrmExecScript *w = OpenRunner();
        ASSERT_NE(w, nullptr);
        Drop(w, {File(QStringLiteral("changes.sql"), script.join(u'\n') + QStringLiteral("\n;\n"))});
        db::Connection *c = conn->dbsMain();
        QStringList onWindow;
        c->setStatementObserver([&](const QString &sql) { onWindow << sql; });
        const qint64 windowTrips = c->roundTrips();
        qint64 windowTripsInRun = -1;
        QStringList onWindowInRun;
        OnRunEnd = [&] {
            // The statements the window sends afterwards are its own (the object list reads what
            // the script made).
            windowTripsInRun = c->roundTrips() - windowTrips;
            onWindowInRun = onWindow;
            // What the script stored is there for every other session once it has run.
            EXPECT_EQ(scalar("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM t"), QStringLiteral("1=a;b!;,2=x,3=y"));
        };
        Watch = true;
        Sent.clear();
        Run(w);
        c->setStatementObserver({});
        Watch = false;
        OnRunEnd = {};
        EXPECT_EQ(Sent, expected);
        EXPECT_EQ(SessionTrips, expected.size());
        EXPECT_FALSE(SessionInBlockAtEnd);
        EXPECT_EQ(onWindowInRun, QStringList());
        EXPECT_EQ(windowTripsInRun, 0);
        EXPECT_EQ(Answers().Last().text, QStringLiteral("スクリプトの実行を終了しました。")) << qPrintable(w->LogText());
        EXPECT_EQ(scalar("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM t"), QStringLiteral("1=a;b!;,2=x,3=y"));
        EXPECT_EQ(scalar("SELECT obj_description('u'::regclass)"), QStringLiteral("u;"));
        w->close();
        conn->close();
        Flush();
    }
}

// The statements are cut with the connection's rules for literals as the statement before
// left them: with standard_conforming_strings off, "\'" stays inside its literal and the ";"
// behind it ends nothing; once it is on again, a backslash is plain.
TEST_F(ScriptRunnerTest, StatementsAreCutWithTheRulesForLiteralsTheStatementBeforeLeft)
{
    exec("CREATE TABLE t (id int PRIMARY KEY, v text)");
    const QStringList script = {
        QStringLiteral("SET standard_conforming_strings = off;"),
        QStringLiteral("INSERT INTO t VALUES (1, 'it\\'s;');"),
        QStringLiteral("INSERT INTO t VALUES (2, 'b');"),
        QStringLiteral("SET standard_conforming_strings = on;"),
        QStringLiteral("INSERT INTO t VALUES (3, 'c:\\');"),
        QStringLiteral("INSERT INTO t VALUES (4, 'd');"),
    };
    TkdOption::Global().UpdateToCommit = true;
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    Drop(w, {File(QStringLiteral("backslashes.sql"), script.join(u'\n') + u'\n')});
    Watch = true;
    Run(w);
    Watch = false;
    EXPECT_EQ(Sent, script);
    EXPECT_EQ(Answers().Last().text, QStringLiteral("スクリプトの実行を終了しました。")) << qPrintable(w->LogText());
    EXPECT_EQ(scalar("SELECT string_agg(id || '=' || v, ',' ORDER BY id) FROM t"), QStringLiteral("1=it's;,2=b,3=c:\\,4=d"));
}

// A run whose own session cannot be opened (here the connection window's database is gone by
// the name it logged on with) says so in the log and in an error box, and runs nothing: not on
// the connection window's session either.
TEST_F(ScriptRunnerTest, ARunWhoseSessionCannotBeOpenedSaysSoAndRunsNothing)
{
    exec("CREATE TABLE t (id int)");
    TfrmObject *conn = Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    Drop(w, {File(QStringLiteral("a.sql"), QStringLiteral("INSERT INTO t VALUES (1);\n"))});
    db::Connection *c = conn->dbsMain();
    const QString database = c->param(QStringLiteral("Database"));
    c->setParam(QStringLiteral("Database"), testdb::uniqueName(QStringLiteral("gone")));
    QStringList onWindow;
    c->setStatementObserver([&](const QString &sql) { onWindow << sql; });
    Answers().Answer(IDYES).Answer(IDOK);
    w->actExec->trigger();
    Flush();
    c->setStatementObserver({});
    c->setParam(QStringLiteral("Database"), database);
    EXPECT_EQ(SessionPid, 0);
    ASSERT_EQ(Answers().Shown().size(), 2);
    EXPECT_TRUE(Answers().Last().text.startsWith(QStringLiteral("スクリプトを実行するセッションを開けませんでした。\r\n")))
        << qPrintable(Answers().Last().text);
    EXPECT_EQ(Answers().Last().flags & 0xF0, MB_ICONERROR);
    const QStringList log = w->LogText().split(u'\n');
    EXPECT_EQ(log.mid(0, 2), (QStringList{TScriptEngine::FailureLine(), QStringLiteral("スクリプトを実行するセッションを開けませんでした。")}))
        << qPrintable(w->LogText());
    EXPECT_EQ(w->MarkedLogLines(), QList<int>{0});
    EXPECT_EQ(onWindow, QStringList());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), QStringLiteral("0"));
    EXPECT_TRUE(w->actExec->isEnabled());
}

// Two logons with one caption, the address of both leading to the sandbox when the first logged
// on and to a second server when the second did (a relay at one address, retargeted between
// them). The runner of the first window says that its session reached another server and runs
// nothing there; the runner of the second runs its script on the second server. Judged by which
// server holds the table. Before, the runner reconnected by the window's address without a
// check: the first window's script made its table on the second server, and the log said
// 《正常終了》.
TEST_F(ScriptRunnerTest, TheRunnerOfAWindowWhoseAddressNowLeadsToAnotherServerRunsNothingThere)
{
    testdb::TwoLogonsOneCaption two;
    const QString trouble = two.Start(schema(), QStringLiteral("CREATE SCHEMA %1").arg(schema()));
    ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
    auto madeOn = [&](bool onSecond) {
        const QString sql = QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1' AND tablename = 'made_by_runner'").arg(schema());
        if (!onSecond)
            return scalar(sql);
        testdb::ConnPtr c = two.Second.Connect();
        return testdb::scalar(c.get(), sql);
    };
    const QString script = File(QStringLiteral("make.sql"), QStringLiteral("CREATE TABLE made_by_runner (id int);\n"));

    two.First->FormActivate();
    Flush();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->OwnerForm(), static_cast<TkdConnForm *>(two.First));
    w->AddToRunList({script});
    Answers().Answer(IDYES).Answer(IDOK);
    w->actExec->trigger();
    Flush();
    EXPECT_EQ(SessionPid, 0) << "no run began";
    ASSERT_EQ(Answers().Shown().size(), 2);
    EXPECT_TRUE(Answers().Last().text.startsWith(QStringLiteral("スクリプトを実行するセッションを開けませんでした。\r\n") + two.ElsewhereText()))
        << qPrintable(Answers().Last().text);
    EXPECT_FALSE(w->LogText().contains(QStringLiteral("正常終了"))) << qPrintable(w->LogText());
    EXPECT_EQ(madeOn(false), QStringLiteral("0"));
    EXPECT_EQ(madeOn(true), QStringLiteral("0")) << "the first window's script ran on the second server";
    w->CloseWindow();
    Flush();

    two.Other->FormActivate();
    Flush();
    w = OpenRunner();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->OwnerForm(), static_cast<TkdConnForm *>(two.Other));
    w->AddToRunList({script});
    Run(w);
    EXPECT_NE(SessionPid, 0);
    EXPECT_EQ(madeOn(true), QStringLiteral("1")) << qPrintable(w->LogText());
    EXPECT_EQ(madeOn(false), QStringLiteral("0"));
}

TEST_F(ScriptRunnerTest, AnsweringNoStoresBothBoxesAndRunsNothing)
{
    exec("CREATE TABLE t (id int)");
    Connect();
    TfrmExecScript *w = OpenRunner();
    Drop(w, {File(QStringLiteral("a.sql"), QStringLiteral("INSERT INTO t VALUES (1);"))});
    TkdOption::Global().ScriptCompDel = false;
    TkdOption::Global().ScriptErrStop = false;
    Answers().Answer(IDNO, [](MessageBoxRequest &r) {
        r.items[0].Checked = true;
        r.items[1].Checked = true;
    });
    w->actExec->trigger();
    Flush();
    EXPECT_TRUE(TkdOption::Global().ScriptCompDel);
    EXPECT_TRUE(TkdOption::Global().ScriptErrStop);
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), QStringLiteral("0"));
    EXPECT_TRUE(w->LogText().isEmpty());
    // The next question starts from the stored states.
    Answers().Answer(IDNO, [](MessageBoxRequest &r) {
        EXPECT_TRUE(r.items[0].Checked && r.items[1].Checked);
    });
    w->actExec->trigger();
    Flush();
}

// The real question box of 実行 (the message routine's own, no test hook) takes the plain
// letters of its buttons as every other box does: N answers いいえ and nothing runs, Y (also
// with one of its check boxes focused) answers はい and the run goes. The box that closes the
// run is answered with Enter. Before, the question box took neither letter.
TEST_F(ScriptRunnerTest, TheQuestionBoxTakesTheLettersOfItsButtons)
{
    exec("CREATE TABLE t (id int)");
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    Drop(w, {File(QStringLiteral("a.sql"), QStringLiteral("INSERT INTO t VALUES (1);"))});
    TkdOption::Global().ScriptCompDel = false;
    const MessageBoxHook hook = SetMessageBoxHook({});
    struct TRestore {
        MessageBoxHook Hook;
        ~TRestore() { SetMessageBoxHook(Hook); }
    } restore{hook};
    // Answers the real boxes as they show: the question with `letter` on its focused control
    // (the check box of `checkFocus` when set), any other box with Enter. A question the letter
    // did not close within 30 s fails the test and is closed, so that the test ends.
    QStringList questions, others;
    QElapsedTimer sinceLetter;
    auto answer = [&](Qt::Key letter, int checkFocus) {
        auto *poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll, letter, checkFocus] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto *ask = dynamic_cast<TkdCheckMessageDialog *>(modal)) {
                if (questions.size() == others.size() + 1) {
                    // Answered, still closing (a button's click shows a moment first).
                    if (sinceLetter.elapsed() > 30000) {
                        ADD_FAILURE() << "the question did not take the letter " << QKeySequence(letter).toString().toStdString();
                        ask->reject();
                    }
                    return;
                }
                sinceLetter.start();
                questions << ask->Message()->text();
                QWidget *target = checkFocus >= 0 ? ask->CheckBoxes().at(checkFocus) : ask->focusWidget();
                target->setFocus();
                QTest::keyClick(target ? target : modal, letter);
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                others << box->text();
                poll->stop();
                poll->deleteLater();
                QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
            }
        });
        poll->start(10);
        return poll;
    };
    QPointer<QTimer> no = answer(Qt::Key_N, -1);
    w->actExec->trigger();
    Flush();
    delete no.data();
    EXPECT_EQ(questions, QStringList{QStringLiteral("スクリプトを実行しますか？")});
    EXPECT_TRUE(others.isEmpty()) << others.join(u'|').toStdString();
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), QStringLiteral("0"));
    EXPECT_TRUE(w->LogText().isEmpty()) << qPrintable(w->LogText());

    questions.clear();
    answer(Qt::Key_Y, 0);
    w->actExec->trigger();
    Flush();
    EXPECT_EQ(questions, QStringList{QStringLiteral("スクリプトを実行しますか？")});
    EXPECT_EQ(others, QStringList{QStringLiteral("スクリプトの実行を終了しました。")});
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), QStringLiteral("1"));
}

TEST_F(ScriptRunnerTest, FinishedFilesLeaveTheListOnlyWhenTheyRanToTheirEnd)
{
    exec("CREATE TABLE t (id int)");
    Connect();
    TfrmExecScript *w = OpenRunner();
    const QString ok1 = File(QStringLiteral("1.sql"), QStringLiteral("INSERT INTO t VALUES (1);"));
    const QString bad = File(QStringLiteral("2.sql"), QStringLiteral("INSERT INTO nowhere VALUES (2);"));
    const QString ok3 = File(QStringLiteral("3.sql"), QStringLiteral("INSERT INTO t VALUES (3);"));
    const QString missing = Dir.filePath(QStringLiteral("4.sql"));

    // A failing file stays; the others go.
    Drop(w, {ok1, bad, ok3});
    Run(w, true);
    EXPECT_EQ(w->RunList(), QStringList{bad});

    // A file that cannot be read: its message first, then the end box; the run stopped
    // there, so the file after it stays too.
    w->lstScript->clear();
    Drop(w, {ok1});
    Drop(w, {missing});
    Drop(w, {ok3});
    Answers().Answer(IDYES, [](MessageBoxRequest &r) { r.items[0].Checked = true; });
    Answers().Answer(IDOK).Answer(IDOK);
    w->actExec->trigger();
    Flush();
    ASSERT_EQ(Answers().Shown().size(), 5);
    EXPECT_TRUE(Answers().Shown().at(3).text.startsWith(QStringLiteral("ファイルが見つかりません。")))
        << qPrintable(Answers().Shown().at(3).text);
    EXPECT_EQ(Answers().Shown().at(3).flags & 0xF0, MB_ICONERROR);
    EXPECT_EQ(Answers().Last().text, QStringLiteral("スクリプトの実行を終了しました。\r\n( 1個のエラーが発生しました )"));
    EXPECT_EQ(w->RunList(), (QStringList{missing, ok3}));
    EXPECT_TRUE(w->LogText().contains(QStringLiteral("《エラー》\nファイルが見つかりません。")));
}

// A long run's log comes in many appends: every line shows once and in order, each failure's
// mark stands on its own "《エラー》" line, and the caret ends on the last line.
TEST_F(ScriptRunnerTest, ALongRunsLogHoldsEveryLineInOrderWithItsMarks)
{
    exec("CREATE TABLE t (id int PRIMARY KEY)");
    Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    constexpr int kStatements = 3000;
    QString script;
    QStringList failing;
    for (int i = 0; i < kStatements; ++i) {
        const QString stmt = i % 97 == 13 ? QStringLiteral("INSERT INTO nowhere VALUES (%1);").arg(i)
                                          : QStringLiteral("INSERT INTO t VALUES (%1);").arg(i);
        if (i % 97 == 13)
            failing << stmt;
        script += stmt + QLatin1Char('\n');
    }
    const QString file = File(QStringLiteral("long.sql"), script);
    Drop(w, {file});
    Run(w);
    EXPECT_EQ(Answers().Last().text,
              QStringLiteral("スクリプトの実行を終了しました。\r\n( %1個のエラーが発生しました )").arg(failing.size()));

    const QStringList log = w->LogText().split(u'\n');
    EXPECT_EQ(w->txtLog->text(), w->LogText());
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.mid(0, 2), (QStringList{QString(), QStringLiteral("スクリプト実行 [ ") + file + QStringLiteral(" ]")}));
    EXPECT_EQ(log.count(QStringLiteral("《正常終了》")), kStatements - failing.size());
    QList<int> errors;
    QStringList logged;
    for (int i = 0; i < log.size(); ++i)
        if (log.at(i) == QStringLiteral("《エラー》")) {
            errors << i;
            logged << log.value(i + 1);
        }
    EXPECT_EQ(logged, failing);
    EXPECT_EQ(w->MarkedLogLines(), errors);
    int line = -1, index = -1;
    w->txtLog->getCursorPosition(&line, &index);
    EXPECT_EQ(line, w->txtLog->lines() - 1);
    EXPECT_EQ(w->txtLog->lines(), log.size());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), QString::number(kStatements - failing.size()));
}

// Esc while the long statement runs on the server (looked for there, so that the key never
// comes before the statement has begun, however slow the machine): the statement is cancelled
// and logged as failed, and the run ends.
TEST_F(ScriptRunnerTest, EscCancelsALongStatementAndEndsTheRun)
{
    Connect();
    TfrmExecScript *w = OpenRunner();
    const QString first = File(QStringLiteral("1.sql"), QStringLiteral("SELECT 1;"));
    const QString sleep = File(QStringLiteral("2.sql"), QStringLiteral("SELECT pg_sleep(30);\nSELECT 2;"));
    const QString last = File(QStringLiteral("3.sql"), QStringLiteral("SELECT 3;"));
    Drop(w, {first, sleep, last});
    QString started; // the statement's start by the server's clock
    QTimer look;
    look.setInterval(20);
    int backend = 0; // the run's own session
    QObject::connect(&look, &QTimer::timeout, w, [&] {
        if (SessionPid == 0)
            return;
        const QString running = scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 "
                                                      "AND state = 'active' AND query LIKE 'SELECT pg_sleep(30)%'")
                                           .arg(SessionPid));
        if (running != QStringLiteral("1"))
            return;
        look.stop();
        backend = SessionPid;
        started = testdb::StatementStart(conn(), backend);
        QApplication::postEvent(w->txtLog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    look.start();
    // Read as the run ends, before its session closes.
    QString ended;
    OnRunEnd = [&] {
        if (!started.isEmpty())
            ended = testdb::StatementEnd(conn(), backend, started, QStringLiteral("30 s"));
    };
    Run(w, true);
    look.stop();
    OnRunEnd = {};
    ASSERT_FALSE(started.isEmpty()) << "the statement never ran";
    // Not the 30 s of the statement: the cancel reached the server before the statement's own
    // end, by the server's view of the session.
    EXPECT_EQ(ended, QStringLiteral("early"));
    EXPECT_EQ(Answers().Last().text, QStringLiteral("スクリプトの実行を中断しました。\r\n( 1個のエラーが発生しました )"));
    const QStringList log = w->LogText().split(u'\n');
    EXPECT_EQ(log.last(), QStringLiteral("スクリプトの実行を中断しました。"));
    EXPECT_TRUE(w->LogText().contains(QStringLiteral("《エラー》\nSELECT pg_sleep(30);\n"))) << qPrintable(w->LogText());
    EXPECT_FALSE(w->LogText().contains(last));
    // Only the file that ran to its end left the list.
    EXPECT_EQ(w->RunList(), (QStringList{sleep, last}));
}

// The runs work in the runner's schema, taken from its box as the box is applied: at once when
// chosen from the list, a typed one at the next activation. The connection window's own
// session keeps its schema throughout: the runner never switches it.
TEST_F(ScriptRunnerTest, RunsWorkInTheRunnersSchemaAndTheConnectionKeepsItsOwn)
{
    const QString other = schema() + QStringLiteral("_b");
    const testdb::ExtraSchemas extra({other});
    TfrmObject *conn = Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->cmbSchema->currentText(), schema());
    EXPECT_EQ(w->RunSchema(), schema());
    // Where a run makes its table.
    int made = 0;
    auto runIn = [&] {
        const QString table = QStringLiteral("made%1").arg(++made);
        w->lstScript->clear();
        Drop(w, {File(table + QStringLiteral(".sql"), QStringLiteral("CREATE TABLE %1 (x int);\n").arg(table))});
        Run(w);
        return scalar(QStringLiteral("SELECT string_agg(schemaname, ',') FROM pg_tables WHERE tablename = '%1' "
                                     "AND schemaname IN (%2, %3)")
                          .arg(table, QuoteLiteral(schema()), QuoteLiteral(other)));
    };
    auto connectionKeepsItsSchema = [&] {
        EXPECT_EQ(CurrentSchemaOf(conn), schema());
        EXPECT_EQ(conn->CurrentSchema(), schema());
    };

    // A schema chosen from the list applies at once.
    w->cmbSchema->showPopup(); // reads the schemas afresh
    w->cmbSchema->hidePopup();
    const int i = w->cmbSchema->findText(other);
    ASSERT_GE(i, 0);
    w->cmbSchema->setCurrentIndex(i);
    emit w->cmbSchema->activated(i);
    Flush();
    EXPECT_EQ(w->RunSchema(), other);
    connectionKeepsItsSchema();
    EXPECT_EQ(runIn(), other);
    connectionKeepsItsSchema();

    // Another window active and the runner again: the same schema.
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(conn->parentWidget()));
    Flush();
    connectionKeepsItsSchema();
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    Flush();
    EXPECT_EQ(w->RunSchema(), other);

    // A typed schema waits for the next activation.
    w->cmbSchema->setEditText(schema());
    EXPECT_EQ(runIn(), other);
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(conn->parentWidget()));
    Flush();
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(w->parentWidget()));
    Flush();
    EXPECT_EQ(w->RunSchema(), schema());
    EXPECT_EQ(runIn(), schema());
    w->close();
    Flush();
    connectionKeepsItsSchema();
}

// The schema chosen in the スキーマ box is the run's session's start-up search path, as psql's is
// when its logon names one (PGOPTIONS="-c search_path=…"): RESET ALL, DISCARD ALL and RESET
// search_path in the script return to it, so the rows after them and the table made after them
// land in that schema, as psql stores the same file (judged by the rows of both). A schema with
// a blank and capitals keeps its quoting in the start-up option. Before, the path was set by a
// SET after logon and each reset went back to the server's default: the rows after it were
// refused or stored into another schema's table, and the table was made elsewhere.
TEST_F(ScriptRunnerTest, AResetInTheScriptReturnsToTheRunnersSchemaAsUnderPsql)
{
    TkdOption::Global().UseLowerName = false;
    const QString twin = schema() + QStringLiteral("_psql");
    for (const QString &chosen : {schema() + QStringLiteral("_s13"), schema() + QStringLiteral(" Run S")}) {
        SCOPED_TRACE(chosen.toStdString());
        const testdb::ExtraSchemas extra({chosen, twin});
        for (const QString &s : {chosen, twin, schema()})
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.rt (a int); TRUNCATE %1.rt").arg(QuoteIdentifier(s)));
        TfrmObject *conn = Connect();
        TfrmExecScript *w = OpenRunner();
        ASSERT_NE(w, nullptr);
        const QString failed = combokeys::Choose(w->cmbSchema, chosen);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        ASSERT_EQ(w->RunSchema(), chosen);
        const QString path = File(QStringLiteral("reset.sql"),
                                  QStringLiteral("INSERT INTO rt VALUES (1);\nRESET ALL;\nINSERT INTO rt VALUES (2);\n"
                                                 "DISCARD ALL;\nINSERT INTO rt VALUES (3);\nRESET search_path;\n"
                                                 "CREATE TABLE reset_made (a int);\nINSERT INTO reset_made VALUES (4);\n"
                                                 "SET search_path = pg_catalog;\nRESET search_path;\nINSERT INTO rt VALUES (5);\n"));
        Drop(w, {path});
        Run(w);
        const QString log = w->LogText();
        EXPECT_EQ(log.count(TScriptEngine::FailureLine()), 0) << qPrintable(log);
        const QString psql = testdb::psqlFile(path, QuoteIdentifier(twin));
        const QString rows = QStringLiteral("SELECT coalesce(string_agg(a::text, ',' ORDER BY a), '') FROM %1.%2");
        for (const QString &s : {chosen, twin}) {
            EXPECT_EQ(scalar(rows.arg(QuoteIdentifier(s), QStringLiteral("rt"))), QStringLiteral("1,2,3,5")) << qPrintable(log + psql);
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = %1 AND tablename = 'reset_made'")
                                 .arg(QuoteLiteral(s))),
                      QStringLiteral("1"));
        }
        EXPECT_EQ(scalar(rows.arg(QuoteIdentifier(chosen), QStringLiteral("reset_made"))), QStringLiteral("4"));
        // Nothing landed in the connection window's schema, or anywhere else.
        EXPECT_EQ(scalar(rows.arg(QuoteIdentifier(schema()), QStringLiteral("rt"))), QString());
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 'reset_made'")), QStringLiteral("2"));
        EXPECT_EQ(CurrentSchemaOf(conn), schema());
        exec(QStringLiteral("DROP TABLE IF EXISTS public.reset_made"));
        w->close();
        conn->close();
        Flush();
    }
}

// In an EUC_JP database the runner's schema 「スキーマ」 goes to the server in the bytes of the
// database's encoding, in which the server reads its start-up options: RESET ALL and RESET
// search_path in the script return to it, and the rows and the table after them land in it, as
// psql started in that schema stores the same file. Before, the schema was set after logon there
// and each reset went back to public, every line 《正常終了》.
TEST_F(ScriptRunnerTest, AResetReturnsToAJapaneseRunSchemaInAnEucJpDatabaseAsUnderPsql)
{
    const testdb::OwnDatabase db(QStringLiteral("i164euc"), QStringLiteral("EUC_JP"));
    const QString japanese = QStringLiteral("スキーマ");
    auto admin = testdb::connect(db.name());
    testdb::exec(admin.get(), QStringLiteral("SET client_encoding TO 'UTF8'"));
    testdb::exec(admin.get(), QStringLiteral("CREATE SCHEMA \"スキーマ\"; CREATE TABLE \"スキーマ\".rt (a int); "
                                             "CREATE TABLE public.rt (a int)"));
    const testdb::Params &p = testdb::params();
    QPointer<TfrmObject> conn = TfrmObject::Create({p.host, p.port, db.name(), QStringLiteral("public"), p.user, p.password});
    Flush();
    ASSERT_FALSE(conn.isNull());
    QPointer<TfrmExecScript> w = OpenRunner();
    ASSERT_FALSE(w.isNull());
    const QString failed = combokeys::Choose(w->cmbSchema, japanese);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    const QString path = File(QStringLiteral("reset.sql"),
                              QStringLiteral("INSERT INTO rt VALUES (1);\nRESET ALL;\nINSERT INTO rt VALUES (2);\n"
                                             "RESET search_path;\nCREATE TABLE made (a int);\nINSERT INTO made VALUES (3);\n"));
    Drop(w, {path});
    Run(w);
    auto rows = [&](const QString &schemaName, const QString &table) {
        return testdb::scalar(admin.get(), QStringLiteral("SELECT coalesce(string_agg(a::text, ',' ORDER BY a), '') FROM %1.%2")
                                               .arg(QuoteIdentifier(schemaName), table));
    };
    const QString stored = rows(japanese, QStringLiteral("rt")) + u'|' + rows(japanese, QStringLiteral("made"))
                           + u'|' + rows(QStringLiteral("public"), QStringLiteral("rt"));
    EXPECT_EQ(stored, QStringLiteral("1,2|3|")) << qPrintable(w->LogText());
    EXPECT_EQ(w->LogText().count(TScriptEngine::FailureLine()), 0) << qPrintable(w->LogText());
    w->close();
    conn->close();
    Flush();
    testdb::exec(admin.get(), QStringLiteral("TRUNCATE \"スキーマ\".rt; DROP TABLE \"スキーマ\".made"));
    testdb::psqlFileOutputStartedIn(path, textcodec::encode(QStringLiteral("\"スキーマ\""), "EUC-JP-MS"), db.name());
    EXPECT_EQ(rows(japanese, QStringLiteral("rt")) + u'|' + rows(japanese, QStringLiteral("made")) + u'|'
                  + rows(QStringLiteral("public"), QStringLiteral("rt")),
              stored);
}

// Two schemas whose names differ only in letter case, with the lower-name option off: the
// schema box keeps the one chosen from its list with the keyboard, and the script runs in it.
// Before, the box's lower-case input turned the chosen "…_Cmp" into "…_cmp".
TEST_F(ScriptRunnerTest, ASchemaChosenFromTheListIsTheOneTheScriptRunsIn)
{
    TkdOption::Global().UseLowerName = false;
    const QString upper = schema() + QStringLiteral("_Cmp");
    const QString lower = schema() + QStringLiteral("_cmp");
    const testdb::ExtraSchemas schemas({upper, lower});
    TfrmObject *conn = Connect();
    TfrmExecScript *w = OpenRunner();
    ASSERT_NE(w, nullptr);
    const QString failed = combokeys::Choose(w->cmbSchema, upper);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(w->cmbSchema->currentText(), upper);
    EXPECT_EQ(w->RunSchema(), upper);
    // Enter on the list again keeps it.
    EXPECT_TRUE(combokeys::DropDownAndEnter(w->cmbSchema));
    EXPECT_EQ(w->cmbSchema->currentText(), upper);

    Drop(w, {File(QStringLiteral("made.sql"), QStringLiteral("CREATE TABLE made (x int);\n"))});
    Flush();
    Run(w);
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(schemaname, ',') FROM pg_tables WHERE tablename = 'made' "
                                    "AND schemaname IN (%1, %2)")
                         .arg(QuoteLiteral(upper), QuoteLiteral(lower))),
              upper);
    EXPECT_EQ(CurrentSchemaOf(conn), schema());
    w->close();
    Flush();
}

// Choosing another connection: the box shows its schema and the runs work in it; neither
// connection window's session is switched.
TEST_F(ScriptRunnerTest, ChangingTheConnectionRunsInTheNewOnesSchemaAndSwitchesNeither)
{
    const QString other = schema() + QStringLiteral("_b");
    const testdb::ExtraSchemas extra({other});
    TfrmObject *first = Connect();
    TfrmObject *second = Connect(other);
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(first->parentWidget()));
    Main->SelectConnection(first);
    Flush();
    TfrmExecScript *w = OpenRunner();
    ASSERT_EQ(w->OwnerForm(), first);
    const int j = int(w->BoxConnections().indexOf(second));
    ASSERT_GE(j, 0);
    w->cmbDBName->setCurrentIndex(j);
    Flush();
    EXPECT_EQ(w->OwnerForm(), second);
    EXPECT_EQ(w->cmbSchema->currentText(), other);
    EXPECT_EQ(w->RunSchema(), other);
    Drop(w, {File(QStringLiteral("made.sql"), QStringLiteral("CREATE TABLE made (x int);\n"))});
    Run(w);
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(schemaname, ',') FROM pg_tables WHERE tablename = 'made' "
                                    "AND schemaname IN (%1, %2)")
                         .arg(QuoteLiteral(schema()), QuoteLiteral(other))),
              other);
    EXPECT_EQ(CurrentSchemaOf(first), schema());
    EXPECT_EQ(CurrentSchemaOf(second), other);
}

TEST_F(ScriptRunnerTest, ClosingTheLastConnectionClosesEveryRunner)
{
    TfrmObject *conn = Connect();
    QPointer<TfrmExecScript> a = OpenRunner();
    QPointer<TfrmExecScript> b = OpenRunner();
    ASSERT_TRUE(a && b);
    conn->close();
    Flush();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST_F(ScriptRunnerTest, ListCommandsMoveDeleteAndOpenEntries)
{
    Connect();
    TfrmExecScript *w = OpenRunner();
    const QString a = File(QStringLiteral("a.sql"), QString()), b = File(QStringLiteral("b.sql"), QString()),
                  c = File(QStringLiteral("c.sql"), QString());
    Drop(w, {a, b, c});
    w->lstScript->item(0)->setSelected(true);
    w->lstScript->item(1)->setSelected(true);
    EXPECT_FALSE(w->actUp->isEnabled());
    EXPECT_TRUE(w->actDelete->isEnabled());
    // The command itself answers a double selection with its warning.
    Answers().Answer(IDOK);
    w->actDownExecute();
    EXPECT_EQ(Answers().Last().text, QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"));
    w->lstScript->clearSelection();
    w->lstScript->item(0)->setSelected(true);
    w->actDown->trigger();
    EXPECT_EQ(w->RunList(), (QStringList{b, a, c}));
    EXPECT_TRUE(w->lstScript->item(1)->isSelected());
    w->actUp->trigger();
    w->actUp->trigger(); // already first: nothing
    EXPECT_EQ(w->RunList(), (QStringList{a, b, c}));

    QList<QUrl> opened;
    TfrmExecScript::SetOpenFileHook([&](const QUrl &u) {
        opened << u;
        return true;
    });
    QTest::keyClick(w->lstScript, Qt::Key_Return);
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(a)});
    TfrmExecScript::SetOpenFileHook({});
    QTest::keyClick(w->lstScript, Qt::Key_Delete);
    EXPECT_EQ(w->RunList(), (QStringList{b, c}));
}

} // namespace

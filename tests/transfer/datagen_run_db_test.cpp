// Runs of the generator on the server: commit points, failing rows and the questions, Esc,
// child rows per parent row, updates by key, errors outside a row, the user's open
// transaction, and the test run on a temporary copy.
#include "transfer/datagen_fixture.h"
#include "core/kdobjectgate.h"
#include "transfer/datagen_run.h"
#include "transfer/scripted_random.h"

#include "platform/db/dbquery.h"
#include "support/commit_cut_relay.h"

namespace {

// Records the log and answers the run's questions.
class TRecordingHost : public TDataGenRunHost {
public:
    // Questions, Events and Polls survive this, so a test that wants fresh records for a second
    // run assigns a new host.
    void ClearLog() override { Lines.clear(); }
    void Log(const QString &Line, bool) override { Lines << Line; }
    // Polls advances only while StopAfter is set. With StopAfter = 70 the polls numbered 0 to 69
    // answer false and the 71st answers true, as do those after it.
    bool StopRequested() override { return StopAfter >= 0 && Polls++ >= StopAfter; }
    bool AskContinue(const QString &Question, bool &IgnoreLater) override
    {
        Questions << Question;
        Events << QStringLiteral("ask");
        IgnoreLater = Tick;
        // An empty queue means yes, so a test without Answers carries on after each failing row.
        return Answers.isEmpty() ? true : Answers.takeFirst();
    }
    void Sending(const QString &Rows) override { Events << QStringLiteral("send ") + Rows; }
    void Answered() override { Events << QStringLiteral("answered"); }
    void Progress(qint64 Rows) override
    {
        // The hook is called from inside the run, which lets a test interfere at a chosen row,
        // such as ending the session at row 50.
        if (OnProgress)
            OnProgress(Rows);
    }
    // The log lines that report commits.
    QStringList Commits() const
    {
        QStringList c;
        // The text matches both the line of a commit (件のデータを…) and the closing line of a run that
        // broke off (件のデータが…済みです。), so tests of such runs find both kinds in the list.
        for (const QString &l : Lines)
            if (l.contains(QStringLiteral("件のデータ")))
                c << l;
        return c;
    }
    QStringList Lines, Questions;
    QStringList Events; // the batches sent and answered, the questions asked, in order
    QList<bool> Answers;
    bool Tick = false;
    int StopAfter = -1; // Esc at this poll (the poll before row StopAfter + 1)
    int Polls = 0;
    std::function<void(qint64)> OnProgress;
};

// The parameter is UpdateToCommit, so each test runs twice: with true the run commits for itself,
// with false it works inside a transaction the user has open and must leave that one standing.
class DataGenRunTest : public DataGenDbTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        DataGenDbTest::SetUp();
        Open(GetParam(), LogonPort());
        // exec and scalar work on a connection other than the window's. What they create is
        // visible to the window, but they do not see what the window has pending, and the tests
        // use this to tell the two apart.
        exec(QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, name varchar(10), qty integer)").arg(T(QStringLiteral("t"))));
        exec(QStringLiteral("CREATE TABLE %1 (n integer)").arg(T(QStringLiteral("pending"))));
        // The user's own change, pending while UpdateToCommit is off.
        Conn->ExecuteSQL(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(T(QStringLiteral("pending"))));
    }
    void TearDown() override
    {
        // A test that loses the connection sets Conn to null, which skips both branches.
        if (Conn && !GetParam()) {
            // Neither committed nor lost: still pending in the user's transaction.
            EXPECT_TRUE(Conn->dbsMain()->inTransaction());
            EXPECT_EQ(Own(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("pending")))), QStringLiteral("1"));
            // The same count from outside: a 1 here would mean that the run committed the user's
            // transaction.
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("pending")))), QStringLiteral("0"));
        } else if (Conn) {
            // With UpdateToCommit on, a run must not leave a transaction open behind it, even when
            // it ended with an error.
            EXPECT_EQ(Conn->dbsMain()->transactionState(), db::TransactionState::Idle);
        }
        // Last, because the base class closes the windows and with them the connection checked
        // above.
        DataGenDbTest::TearDown();
    }
    // The port the connection window logs on to (empty: the sandbox's).
    virtual QString LogonPort() const { return QString(); }
    bool InUserBlock() const { return !GetParam(); }
    // Inside the user's transaction the rows are merely entered (登録) and can still be rolled back;
    // 確定 is kept for a real COMMIT.
    QString Word() const { return InUserBlock() ? QStringLiteral("登録") : QStringLiteral("確定"); }
    QString Line(int Rows) const { return QStringLiteral("%1 件のデータを%2").arg(Rows).arg(Word()); }
    // Rows of t as the connection window sees them (its own open transaction included).
    QString Count(const QString &Where = QString())
    {
        // Read through the window's connection, since with UpdateToCommit off another session
        // would count 0.
        return Own(QStringLiteral("SELECT count(*) FROM %1 %2").arg(T(QStringLiteral("t")), Where));
    }
    // A model of t: id a sequence from 1, name random letters, qty random 0..9.
    TDataGenModel Model()
    {
        TDataGenModel m;
        // The columns come in table order, and the tests rely on it: 0 is id, 1 is name, 2 is qty.
        ReadColumns(Conn, schema(), QStringLiteral("t"), m);
        m.Columns[0].SetType = stSeqNum;
        m.Columns[0].NumFrom = 1;
        m.Columns[0].Marume = 1;
        m.Columns[1].SetType = stRandStr;
        // Five letters fit the varchar(10) of name, so rows fail only where a test arranges it.
        m.Columns[1].StrDigit = QStringLiteral("5");
        m.Columns[2].SetType = stRandNum;
        m.Columns[2].NumTo = 10;
        return m;
    }
    void Run(TDataGenModel &M, const TRunOptions &O)
    {
        // The runner is new for each run but Host is shared, so its records add up unless the test
        // replaces it.
        TDataGenRunner r(Conn, M, ProgramRandom(), Host);
        r.Run(O);
    }
    static TRunOptions Rows(qint64 Count, int Interval)
    {
        TRunOptions o;
        o.Count = Count;
        // An interval of 0 sets no commit points on the way: the rows are committed once, at the
        // end.
        o.CommitInterval = Interval;
        return o;
    }
    TRecordingHost Host;
};

TEST_P(DataGenRunTest, CommitsAtEveryIntervalAndAtTheEnd)
{
    TDataGenModel m = Model();
    Run(m, Rows(120, 50));
    // 120 rows at an interval of 50 give two full intervals and a rest of 20. The lines carry the
    // running total, not the size of the step.
    EXPECT_EQ(Host.Commits(), (QStringList{Line(50), Line(100), Line(120)}));
    EXPECT_EQ(Host.Lines.first(), QStringLiteral("SQL 文の生成中..."));
    EXPECT_EQ(Host.Lines[1], QStringLiteral("データ生成開始"));
    EXPECT_EQ(Host.Lines.last(), QStringLiteral("データ作成処理が終了しました。"));
    EXPECT_EQ(Count(), QStringLiteral("120"));
    EXPECT_EQ(Own(QStringLiteral("SELECT min(id) || '-' || max(id) FROM %1").arg(T(QStringLiteral("t")))), QStringLiteral("1-120"));
    // Seen from another session the rows exist only if they were really committed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("t")))),
              InUserBlock() ? QStringLiteral("0") : QStringLiteral("120"));

    Host = TRecordingHost();
    // The ids of each further run start past those of the run before, or the primary key would
    // refuse them.
    m.Columns[0].NumFrom = 1001;
    Run(m, Rows(120, 0));
    EXPECT_EQ(Host.Commits(), QStringList{Line(120)});
    Host = TRecordingHost();
    m.Columns[0].NumFrom = 2001;
    Run(m, Rows(100, 100));
    // When the count is a multiple of the interval, the last commit point and the end coincide and
    // must be reported once.
    EXPECT_EQ(Host.Commits(), QStringList{Line(100)});
    // 120 + 120 + 100 rows from the three runs.
    EXPECT_EQ(Count(), QStringLiteral("340"));
}

TEST_P(DataGenRunTest, AFailingRowIsAskedAboutAndUndoneAlone)
{
    // The ids 51 and 60 are taken, so exactly these two generated rows hit the primary key.
    exec(QStringLiteral("INSERT INTO %1 VALUES (51, 'x', 0), (60, 'y', 0)").arg(T(QStringLiteral("t"))));
    TDataGenModel m = Model();
    Run(m, Rows(120, 50));
    EXPECT_EQ(Host.Questions.size(), 2);
    EXPECT_EQ(Host.Questions.value(0), QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？"));
    // The commit after row 50 is not repeated by the failure of row 51.
    EXPECT_EQ(Host.Commits(), (QStringList{Line(50), Line(100), Line(118)}));
    // 23505 is the SQLSTATE of a unique violation; either the code or the server's text will do.
    EXPECT_TRUE(Host.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("23505")) || Host.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("duplicate key")));
    // The 118 new rows and the two that were there before.
    EXPECT_EQ(Count(), QStringLiteral("120"));
}

// The question about a failed row comes after the server's answer: while it waits for the
// user, the window must not say the run waits for the server (its notice runs from Sending
// to Answered). Before, the answer was taken only after the question, so a question left
// standing for a second showed "…サーバーの応答を待っています。" in the log.
TEST_P(DataGenRunTest, TheQuestionAboutAFailedRowComesAfterTheServersAnswer)
{
    exec(QStringLiteral("INSERT INTO %1 VALUES (3, 'x', 0)").arg(T(QStringLiteral("t"))));
    TDataGenModel m = Model();
    Host.Answers = {true};
    Run(m, Rows(5, 50));
    // The five rows go out as one batch. Row 3 fails, rows 1 and 2 are kept, and after the answer
    // the rest is sent anew from row 4.
    EXPECT_EQ(Host.Events, (QStringList{"send 1 行目～5 行目", "answered", "ask", "send 4 行目～5 行目", "answered"}));
    // Four generated rows and the one inserted beforehand.
    EXPECT_EQ(Count(), QStringLiteral("5"));
}

TEST_P(DataGenRunTest, NoStillCommitsTheRowsThatSucceeded)
{
    exec(QStringLiteral("INSERT INTO %1 VALUES (30, 'x', 0)").arg(T(QStringLiteral("t"))));
    TDataGenModel m = Model();
    Host.Answers = {false};
    Run(m, Rows(120, 50));
    // No ends the run at row 30, but the 29 rows before it are committed although the interval of
    // 50 was not reached.
    EXPECT_EQ(Host.Commits(), QStringList{Line(29)});
    EXPECT_EQ(Count(), QStringLiteral("30"));
    EXPECT_EQ(Host.Lines.last(), QStringLiteral("データ作成処理が終了しました。"));
}

TEST_P(DataGenRunTest, IgnoringLaterErrorsAsksOnce)
{
    exec(QStringLiteral("INSERT INTO %1 VALUES (10, 'x', 0), (20, 'y', 0), (90, 'z', 0)").arg(T(QStringLiteral("t"))));
    TDataGenModel m = Model();
    // The tick comes with the answer to the first question, about row 10; rows 20 and 90 then fail
    // without one.
    Host.Tick = true;
    Run(m, Rows(100, 50));
    EXPECT_EQ(Host.Questions.size(), 1);
    // Three of the 100 rows failed, which leaves 97.
    EXPECT_EQ(Host.Commits(), (QStringList{Line(50), Line(97)}));
    EXPECT_EQ(Count(), QStringLiteral("100"));
}

TEST_P(DataGenRunTest, EscRollsBackWhatWasNotCommitted)
{
    TDataGenModel m = Model();
    Host.StopAfter = 70; // Esc before row 71
    Run(m, Rows(120, 50));
    // Rows 51 to 70 were generated after the commit point and go. With UpdateToCommit off the
    // rollback has to stop at that point, since TearDown still expects the user's own pending row.
    EXPECT_EQ(Host.Commits(), QStringList{Line(50)});
    EXPECT_EQ(Host.Lines.mid(Host.Lines.size() - 4),
              (QStringList{QString(), QStringLiteral("処理を中断しました。"), QString(), QStringLiteral("データ作成処理が終了しました。")}));
    EXPECT_EQ(Count(), QStringLiteral("50"));
}

TEST_P(DataGenRunTest, AValueThatDoesNotConvertEndsTheRunAndReportsTheCommittedRows)
{
    TDataGenModel m = Model();
    m.Columns[0].Marume = 0.5; // 1, 1.5: the second row is no integer
    // Without a generator qty is left out of the statement, so id is the only value that can fail.
    m.Columns[2].SetType = stNone;
    try {
        // An interval of 1 has the first row committed before the second fails to convert.
        Run(m, Rows(10, 1));
        ADD_FAILURE() << "no error";
    } catch (const EDataGenConvert &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("「id」"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("1.5"))) << e.Message().toStdString();
    }
    // First the line of the commit, then the closing line that tells how much of the broken-off
    // run is kept.
    EXPECT_EQ(Host.Commits(), (QStringList{Line(1), QStringLiteral("1 件のデータが%1済みです。").arg(Word())}));
    EXPECT_EQ(Count(), QStringLiteral("1"));
}

TEST_P(DataGenRunTest, ACommitTheServerRefusesIsNoSuccess)
{
    // A deferred constraint is checked at COMMIT, so the inserts themselves succeed and the
    // failure comes where no single row can be blamed.
    exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT q_once UNIQUE (qty) DEFERRABLE INITIALLY DEFERRED").arg(T(QStringLiteral("t"))));
    TDataGenModel m = Model();
    m.Columns[2].SetType = stVar;
    // The same qty in all three rows breaks the constraint.
    m.Columns[2].Variable = {QStringLiteral("7")};
    if (InUserBlock()) {
        // Inside the user's transaction the deferred check waits for the user's COMMIT.
        Run(m, Rows(3, 0));
        EXPECT_EQ(Host.Commits(), QStringList{Line(3)});
        return;
    }
    EXPECT_THROW(Run(m, Rows(3, 0)), db::Error);
    // The filter asks for を確定, the wording of a successful commit; the closing line with が確定済み is
    // expected and checked next.
    EXPECT_TRUE(Host.Commits().filter(QStringLiteral("件のデータを確定")).isEmpty()) << Host.Lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Host.Lines.contains(QStringLiteral("0 件のデータが確定済みです。")));
    EXPECT_EQ(Count(), QStringLiteral("0"));
}

TEST_P(DataGenRunTest, ALostConnectionReportsOnlyWhatWasCommitted)
{
    TDataGenModel m = Model();
    // Read before the run, while the connection is alive and free.
    const int pid = Conn->dbsMain()->backendPid();
    Host.OnProgress = [&](qint64 Rows) {
        // The session is ended from the other connection, in the middle of the run and right at
        // the commit point of row 50.
        if (Rows == 50)
            exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    };
    EXPECT_THROW(Run(m, Rows(200, 50)), db::Error);
    const QString log = Host.Lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("処理を中断しました。")));
    if (InUserBlock()) {
        // Only the last line is checked here. What was entered in the user's transaction is lost
        // with the session, so the total has to fall back to 0.
        EXPECT_EQ(Host.Commits().last(), QStringLiteral("0 件のデータが登録済みです。"));
    } else {
        // The COMMIT after row 50 went to a terminated session: it is not reported.
        EXPECT_EQ(Host.Commits(), QStringList{QStringLiteral("0 件のデータが確定済みです。")});
        // Counted through the other connection, as the window's own is dead.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(T(QStringLiteral("t")))), QStringLiteral("0"));
    }
    Conn = nullptr; // its connection is gone: the teardown does not look into it
}

TEST_P(DataGenRunTest, ChildRowsForEveryParentRow)
{
    exec(QStringLiteral("CREATE TABLE %1 (\"ID\" integer PRIMARY KEY, label text)").arg(T(QStringLiteral("Parent"))));
    exec(QStringLiteral("INSERT INTO %1 SELECT g, 'p' || g FROM generate_series(1, 4) g").arg(T(QStringLiteral("Parent"))));
    // The foreign key is what ReadColumns takes the parent table from; the assertion below would
    // stop the test without it.
    exec(QStringLiteral("CREATE TABLE %1 (pid integer REFERENCES %2, seq integer, PRIMARY KEY (pid, seq))")
             .arg(T(QStringLiteral("kids")), T(QStringLiteral("Parent"))));
    TDataGenModel m;
    ReadColumns(Conn, schema(), QStringLiteral("kids"), m);
    ASSERT_EQ(m.MasterTable, QStringLiteral("Parent"));
    m.Columns[0].SetType = stMaster;
    // pid is filled from this column of the current parent row.
    m.Columns[0].LinkColumn = QStringLiteral("ID");
    m.Columns[1].SetType = stSeqNum;
    m.Columns[1].NumFrom = 1;
    m.Columns[1].Marume = 1;
    TRunOptions o;
    o.Mode = TGenMode::Master;
    o.MasterSchema = schema();
    o.MasterTable = QStringLiteral("Parent");
    // Equal bounds fix the number of children at two per parent, so no chance is involved.
    o.CountFrom = 2;
    o.CountTo = 2;
    o.CommitInterval = 3;
    TDataGenRunner(Conn, m, ProgramRandom(), Host).Run(o);
    // seq begins at 1 again for each parent; the primary key over both columns allows that.
    EXPECT_EQ(Own(QStringLiteral("SELECT string_agg(pid || ':' || seq, ',' ORDER BY pid, seq) FROM %1").arg(T(QStringLiteral("kids")))),
              QStringLiteral("1:1,1:2,2:1,2:2,3:1,3:2,4:1,4:2"));
    // The interval counts child rows across parents: the first commit falls after 2:1, between the
    // two children of parent 2.
    EXPECT_EQ(Host.Commits(), (QStringList{Line(3), Line(6), Line(8)}));

    // 1..3 children: beyond the first each further one with a falling chance. Per row two
    // NULL draws; after the first child of a parent a draw of 0 ends its children.
    Conn->ExecuteSQL(QStringLiteral("DELETE FROM %1").arg(T(QStringLiteral("kids"))));
    o.CountFrom = 1;
    o.CountTo = 3;
    TScriptedRandom r;
    // For parent 2 the draw of 2 lets a second child follow and the draw of 1 a third. No draw
    // comes after that, because CountTo is reached.
    r.Script = {0, 0, /*k=2*/ 0,                         // parent 1: one child
                0, 0, /*k=2*/ 2, 0, 0, /*k=3*/ 1, 0, 0,  // parent 2: three
                0, 0, /*k=2*/ 1, 0, 0, /*k=3*/ 0,        // parent 3: two
                0, 0, /*k=2*/ 0};                        // parent 4: one
    TDataGenRunner(Conn, m, r, Host).Run(o);
    // An empty script shows that the run took no fewer draws than listed, so a changed order or
    // number of draws in the runner shows up here.
    EXPECT_TRUE(r.Script.isEmpty());
    EXPECT_EQ(Own(QStringLiteral("SELECT string_agg(pid || ':' || seq, ',' ORDER BY pid, seq) FROM %1").arg(T(QStringLiteral("kids")))),
              QStringLiteral("1:1,2:1,2:2,2:3,3:1,3:2,4:1"));
}

TEST_P(DataGenRunTest, UpdateByKeyWithAndWithoutWhere)
{
    exec(QStringLiteral("INSERT INTO %1 SELECT g, 'n' || g, 0 FROM generate_series(1, 10) g").arg(T(QStringLiteral("t"))));
    TDataGenModel m;
    ReadColumns(Conn, schema(), QStringLiteral("t"), m);
    m.Columns[0].SetType = stSeqNum; // the key selects the row: not set
    m.Columns[1].SetType = stVar;
    // The text goes into the statement as SQL, so a string has to bring its own quotes.
    m.Columns[1].Variable = {QStringLiteral("'*****'")};
    m.Columns[2].SetType = stSeqNum;
    // Five rows are updated in the first run and get 100 to 104, which the range in the check
    // below relies on.
    m.Columns[2].NumFrom = 100;
    m.Columns[2].Marume = 1;
    TRunOptions o;
    o.Mode = TGenMode::Update;
    // A condition over two lines and with a percent sign has to reach the server unchanged. It
    // selects the ids 6 to 10.
    o.Where = QStringLiteral("id > 5\n AND name LIKE 'n%'");
    o.CommitInterval = 2;
    TDataGenRunner(Conn, m, ProgramRandom(), Host).Run(o);
    EXPECT_EQ(Host.Lines[1], QStringLiteral("データ更新開始"));
    EXPECT_EQ(Host.Lines.last(), QStringLiteral("データ更新処理が終了しました。"));
    EXPECT_EQ(Host.Commits(), (QStringList{Line(2), Line(4), Line(5)}));
    EXPECT_EQ(Count(QStringLiteral("WHERE name = '*****' AND id > 5 AND qty BETWEEN 100 AND 104")), QStringLiteral("5"));
    // The ids 1 to 5 lie outside the condition and keep their names.
    EXPECT_EQ(Count(QStringLiteral("WHERE name <> '*****'")), QStringLiteral("5"));
    Host = TRecordingHost();
    // With an empty condition the same options update the whole table.
    o.Where.clear();
    TDataGenRunner(Conn, m, ProgramRandom(), Host).Run(o);
    EXPECT_EQ(Count(QStringLiteral("WHERE name = '*****'")), QStringLiteral("10"));
}

TEST_P(DataGenRunTest, AnInvalidWhereCommitsNothing)
{
    exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 0)").arg(T(QStringLiteral("t"))));
    TDataGenModel m;
    ReadColumns(Conn, schema(), QStringLiteral("t"), m);
    m.Columns[1].SetType = stVar;
    m.Columns[1].Variable = {QStringLiteral("'x'")};
    TRunOptions o;
    o.Mode = TGenMode::Update;
    // The column does not exist and a second statement follows; neither may have an effect on t.
    o.Where = QStringLiteral("no_such_column = 1; DROP TABLE t");
    TDataGenBoxes boxes;
    // The error ends in a message box and Run returns normally. The boxes object has to exist by
    // then, as it is what answers the box.
    TDataGenRunner(Conn, m, ProgramRandom(), Host).Run(o);
    EXPECT_EQ(boxes.Texts, QStringList{QStringLiteral("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。")});
    // The bits under 0xF0 hold the icon of a message box; buttons and other flags are masked out.
    EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(Host.Commits().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("WHERE name = 'a'")), QStringLiteral("1"));
}

TEST_P(DataGenRunTest, TestRunShowsAtMostAHundredRowsOfACopyAndLeavesNothing)
{
    // These ids start at 1001, so they can be told from the generated ones, which start at 1.
    exec(QStringLiteral("INSERT INTO %1 SELECT g, 'n', 0 FROM generate_series(1001, 1500) g").arg(T(QStringLiteral("t"))));
    TDataGenModel m = Model();
    QString shown;
    QString rows;
    TRunOptions o = Rows(1000, 50);
    const bool ok = TDataGenRunner(Conn, m, ProgramRandom(), Host).TestRun(o, [&](const QString &Select) {
        shown = Select;
        // The copy is a temporary table, visible to the window's session alone, and has to be read
        // inside the callback because it is gone when TestRun returns.
        rows = Own(QStringLiteral("SELECT count(*) || ':' || min(id) || '-' || max(id) FROM (") + Select + QStringLiteral(") s"));
    });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("SELECT * FROM \"pg_temp\".\"t"))) << shown.toStdString();
    // The 1000 rows asked for are cut to 100. The ids 1 to 100 show that the copy for an insert
    // run does not hold the rows of t.
    EXPECT_EQ(rows, QStringLiteral("100:1-100"));
    EXPECT_EQ(Count(), QStringLiteral("500"));
    // Nothing may remain in the session's temporary schema, neither the copy nor an index of it.
    EXPECT_EQ(Own(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = pg_my_temp_schema()")), QStringLiteral("0"));
    EXPECT_TRUE(Host.Commits().isEmpty());

    // The update mode changes the copy only; Esc shows nothing.
    TRunOptions u;
    // An update needs rows to change, so here the copy is filled from t, again with 100 of its 500
    // rows.
    u.Mode = TGenMode::Update;
    m.Columns[1].SetType = stVar;
    m.Columns[1].Variable = {QStringLiteral("'*'")};
    EXPECT_TRUE(TDataGenRunner(Conn, m, ProgramRandom(), Host).TestRun(u, [&](const QString &Select) {
        rows = Own(QStringLiteral("SELECT count(*) FILTER (WHERE name = '*') FROM (") + Select + QStringLiteral(") s"));
    }));
    EXPECT_EQ(rows, QStringLiteral("100"));
    EXPECT_EQ(Count(QStringLiteral("WHERE name = '*'")), QStringLiteral("0"));
    // No poll has been counted so far because StopAfter was unset, so the stop comes at the 11th
    // poll of this run.
    Host.StopAfter = 10;
    bool called = false;
    // A stopped test run returns false and skips the callback, yet still has to remove its copy.
    EXPECT_FALSE(TDataGenRunner(Conn, m, ProgramRandom(), Host).TestRun(o, [&](const QString &) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(Own(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = pg_my_temp_schema()")), QStringLiteral("0"));
}

TEST_P(DataGenRunTest, TestRunOfAFailingRowShowsTheRowsBeforeIt)
{
    // The copy takes over the CHECK constraint, so row 5 is the first to fail.
    exec(QStringLiteral("ALTER TABLE %1 ADD CHECK (id < 5)").arg(T(QStringLiteral("t"))));
    TDataGenModel m = Model();
    TDataGenBoxes boxes;
    QString rows;
    // The result is true in spite of the failure, since there are rows to show.
    EXPECT_TRUE(TDataGenRunner(Conn, m, ProgramRandom(), Host).TestRun(Rows(20, 50), [&](const QString &Select) {
        rows = Own(QStringLiteral("SELECT count(*) FROM (") + Select + QStringLiteral(") s"));
    }));
    EXPECT_EQ(rows, QStringLiteral("4"));
    // The failure is told in a single box and the run's question is not asked.
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("テストに失敗しました。"))) << boxes.Texts[0].toStdString();
}

TEST_P(DataGenRunTest, CopyNamesFitTheServersLimit)
{
    const QDateTime at(QDate(2016, 9, 29), QTime(10, 5, 7));
    const TNameLength utf8 = TNameLength::Utf8(), euc = TNameLength::OfEncoding(QStringLiteral("EUC_JP"));
    // The first 19 characters, a to s, are followed by month, day, hour, minute and second: 09 29
    // 10 05 07. The year is left out.
    EXPECT_EQ(TDataGenRunner::CopyName(QStringLiteral("abcdefghijklmnopqrstuvwxy"), at, utf8), QStringLiteral("abcdefghijklmnopqrs0929100507"));
    // 表 takes 3 bytes in UTF-8 and 2 in EUC_JP: the first 19 are cut only where they do not fit.
    EXPECT_EQ(TDataGenRunner::CopyName(QString(30, QChar(u'表')), at, utf8), QString(17, QChar(u'表')) + QStringLiteral("0929100507"));
    // In EUC_JP 19 characters take 38 bytes, 48 with the time, so the cut at 19 stands.
    EXPECT_EQ(TDataGenRunner::CopyName(QString(30, QChar(u'表')), at, euc), QString(19, QChar(u'表')) + QStringLiteral("0929100507"));
    // A Japanese table of 63 bytes runs its test.
    const QString name = QString(21, QChar(u'品'));
    exec(QStringLiteral("CREATE TABLE %1 (\"名 前\" text)").arg(T(name)));
    TDataGenModel m;
    ReadColumns(Conn, schema(), name, m);
    m.Columns[0].SetType = stRandStr;
    m.Columns[0].StrType = strWide;
    m.Columns[0].StrDigit = QStringLiteral("3");
    QString rows;
    EXPECT_TRUE(TDataGenRunner(Conn, m, ProgramRandom(), Host).TestRun(Rows(3, 50), [&](const QString &Select) {
        rows = Own(QStringLiteral("SELECT count(*) FROM (") + Select + QStringLiteral(") s"));
    }));
    EXPECT_EQ(rows, QStringLiteral("3"));
}

TEST_P(DataGenRunTest, AwkwardNamesInTheTableItsColumnsAndItsLinkTable)
{
    const QString table = QString(16, QChar(u'表')) + QStringLiteral("\"Q\" Mix é");
    // 48 bytes for the 16 wide characters and 10 for the rest make 58. PostgreSQL cuts longer
    // names, and the table would then not be found under this one.
    ASSERT_LE(table.toUtf8().size(), 63);
    // A quote inside a quoted name is written twice, so the second column is called Val "v".
    exec(QStringLiteral("CREATE TABLE %1 (\"Key 列\" integer PRIMARY KEY, \"Val \"\"v\"\"\" varchar(10), \"Note\" text)").arg(T(table)));
    exec(QStringLiteral("CREATE TABLE %1 (\"Code 値\" text)").arg(T(QStringLiteral("Link \"L\" 表"))));
    exec(QStringLiteral("INSERT INTO %1 VALUES ('a'), ('b'), ('c')").arg(T(QStringLiteral("Link \"L\" 表"))));
    TDataGenModel m;
    ReadColumns(Conn, schema(), table, m);
    ASSERT_EQ(m.Columns.size(), 3u);
    m.Columns[0].SetType = stSeqNum;
    m.Columns[0].NumFrom = 1;
    m.Columns[0].Marume = 1;
    m.Columns[1].SetType = stLink;
    // The link table is named by schema, table and column separately and unquoted; quoting is left
    // to the generator.
    m.Columns[1].LinkOwner = schema();
    m.Columns[1].LinkTable = QStringLiteral("Link \"L\" 表");
    m.Columns[1].LinkColumn = QStringLiteral("Code 値");
    // A fixed value over lines, with a comment that ends at its line.
    m.Columns[2].SetType = stVar;
    m.Columns[2].Variable = {QStringLiteral("(SELECT 'fixed' -- a comment"), QStringLiteral(")")};
    Run(m, Rows(20, 7));
    // 20 rows at an interval of 7 leave a rest of 6 for the last commit.
    EXPECT_EQ(Host.Commits(), (QStringList{Line(7), Line(14), Line(20)}));
    // The values have to come from the link table, and the comment in the fixed value must not
    // have cut off its closing parenthesis.
    EXPECT_EQ(Own(QStringLiteral("SELECT count(*) FROM %1 WHERE \"Val \"\"v\"\"\" IN ('a', 'b', 'c') AND \"Note\" = 'fixed'").arg(T(table))),
              QStringLiteral("20"));
}

// The table the window read was dropped before the run: the gate's check before the first row
// says so, and nothing runs.
TEST_P(DataGenRunTest, ATableDroppedBeforeTheRunIsReportedGone)
{
    // The model is read while the table still exists, which leaves the run with a description that
    // no longer holds.
    TDataGenModel m = Model();
    exec(QStringLiteral("DROP TABLE %1").arg(T(QStringLiteral("t"))));
    try {
        Run(m, Rows(5, 50));
        ADD_FAILURE() << "no error";
    } catch (const TkdGateRefusal &e) {
        EXPECT_TRUE(e.Text().contains(QStringLiteral("削除されています"))) << e.Text().toStdString();
    }
    EXPECT_TRUE(Host.Lines.join(QLatin1Char('\n')).contains(QStringLiteral("t"))) << Host.Lines.join(QLatin1Char('|')).toStdString();
    // The closing line is the first match, so no commit line came before it.
    EXPECT_EQ(Host.Commits().value(0), QStringLiteral("0 件のデータが%1済みです。").arg(Word()));
    // The window's connection stays usable.
    EXPECT_EQ(Own(QStringLiteral("SELECT 1")), QStringLiteral("1"));
}

// The suffix On or Off in a test's name tells which setting of UpdateToCommit failed.
INSTANTIATE_TEST_SUITE_P(UpdateToCommit, DataGenRunTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? std::string("On") : std::string("Off"); });

} // namespace

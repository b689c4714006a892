// User commands in the real connection window against the sandbox server: the submenu copied
// from the main window's menu ("&" shown), a run per selected object with the macros filled
// and the successes deselected, the ERROR flag (stop and show, or go on and count), DIALOG,
// SQLWINDOW with the real SQL window, the messages for files that cannot be used, and a
// failing command with UpdateToCommit off that leaves the pending change committable.
#include "objcommands_fixture.h"
#include "controls/kdmemo.h"
#include "core/kdsub_start.h"
#include "sqltools/fsql.h"
#include "support/hostile_names.h"
#include "support/session_wait.h"
#include "support/testdb.h"

#include <QFile>
#include <QTest>

namespace {

using namespace objcmds;

class UserCommandTest : public ProgramWindowsTest
{
protected:
    void SetUp() override
    {
        // The data folder inside the program's private home (never the working folder,
        // which tests running at once share).
        InitializeSharedUnit();
        ProgramWindowsTest::SetUp();
        ASSERT_TRUE(QDir::isAbsolutePath(AppDataFolder()));
        FDir = AppDataFolder() + u("USERCMD/");
        QDir(FDir).removeRecursively();
        QDir().mkpath(FDir);
    }
    void TearDown() override
    {
        QDir(FDir).removeRecursively();
        ProgramWindowsTest::TearDown();
    }
    void Write(const QString &name, const QString &body)
    {
        QFile file(FDir + name + u(".cmd"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
    }
    // A version-2 command file (line breaks written as character references, as the program
    // writes them: a line break itself in an attribute reads as a blank).
    void Command(const QString &name, const QString &sql, bool dialog = false, bool sqlWindow = false, bool error = false)
    {
        auto b = [](bool v) { return v ? u("True") : u("False"); };
        const QString text = sql.toHtmlEscaped().replace(u("\r"), u("&#13;")).replace(u("\n"), u("&#10;"));
        Write(name, u("<?xml version=\"1.0\"?><KDDOC KDDOC-VERSION=\"2\"><USERCMD SEQ=\"0\" NAME=\"x\" DIALOG=\"%1\" "
                      "SQLWINDOW=\"%2\" ERROR=\"%3\" SQL=\"%4\"/></KDDOC>")
                        .arg(b(dialog), b(sqlWindow), b(error), text));
    }
    // The main window rebuilds its menu and every connection window its copy.
    static void Rebuild(TfrmMain *main) { main->SetCommandList(); }
    static QAction *Item(TfrmObject *f, const QString &name)
    {
        for (QAction *a : f->mnuCommand->actions())
            if (a->property("commandName").toString() == name)
                return a;
        return nullptr;
    }
    // Each table of the test's schema holds `count` rows (`what` says why, in the failure).
    void ExpectRows(const QStringList &tables, const char *count, const char *what)
    {
        for (const QString &t : tables)
            EXPECT_EQ(scalar(u("SELECT count(*) FROM %1.%2").arg(QuoteIdentifier(schema(), true), QuoteIdentifier(t, true))), u(count))
                << what << " " << t.toStdString();
    }
    void Run(TfrmObject *f, const QString &name)
    {
        QAction *a = Item(f, name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        Boxes.clear();
        a->trigger();
        Flush();
    }
    QString FDir;
};

TEST_F(UserCommandTest, SubmenuCopiesTheMainMenuAndShowsAmpersands)
{
    Command(u("A&B"), u("SELECT 1"));
    Command(u("plain"), u("SELECT 1"));
    TfrmObject *f = Open();
    // at creation the window copies what the main window lists
    Rebuild(Main);
    QStringList captions;
    for (QAction *a : f->mnuCommand->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{u("A&&B"), u("plain")}));
    EXPECT_TRUE(f->mnuCommand->isEnabled());
    // the item runs the file of its own name
    Run(f, u("A&B"));
    EXPECT_EQ(Boxes, QStringList{u("コマンドを実行しました。")});
    // a second window built afterwards copies the menu at creation
    TfrmObject *g = Open();
    EXPECT_EQ(g->mnuCommand->actions().size(), 2);
    QDir(FDir).removeRecursively();
    Rebuild(Main);
    EXPECT_TRUE(f->mnuCommand->isEmpty());
    f->mnuObjectClick();
    EXPECT_FALSE(f->mnuCommand->isEnabled());
    g->close();
    Flush();
    f->close();
    Flush();
}

TEST_F(UserCommandTest, RunPerSelectedObjectFillsMacrosAndDeselectsSuccesses)
{
    exec(u("CREATE TABLE log (name text, owner text)"));
    for (const char *t : {"u1", "u2", "u3"})
        exec(u("CREATE TABLE %1 (a int CHECK (a > 0))").arg(u(t)));
    Command(u("logit"), u("INSERT INTO log VALUES ('&name', '&OWNER')"));
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);
    SelectRows(f, {u("u1"), u("u2"), u("u3")});
    Run(f, u("logit"));
    EXPECT_EQ(scalar(u("SELECT string_agg(name || '/' || owner, ',' ORDER BY name) FROM log")),
              u("u1/%1,u2/%1,u3/%1").arg(schema()));
    EXPECT_TRUE(SelectedNames(f).isEmpty());
    EXPECT_EQ(Boxes, QStringList{u("コマンドを実行しました。")});

    // with nothing selected nothing runs and nothing is shown
    Run(f, u("logit"));
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(scalar(u("SELECT count(*) FROM log")), u("3"));
    f->close();
    Flush();
}

// A user command reaches exactly the tables chosen in the list, whatever their names hold:
// macro words (a value put in is never read for macros again), quotes, full-width letters,
// blanks, a dot. Every table holds one row; the command empties the chosen ones, and every
// look-alike, among them the tables a second reading of the text would name (xTABLE,
// y<schema>, <schema>), keeps its row. A name put into a literal keeps its quotes there.
TEST_F(UserCommandTest, MacrosNameExactlyTheChosenTablesWhateverTheirNamesHold)
{
    const QString s = schema();
    const QStringList chosen = {u("x&TYPE"), u("y&OWNER"), u("&1"), u("&0"), u("p\"t"), u("ＰＴ"), u(" "),
                                u("k.b"), u("q'x")};
    const QStringList others = {u("xTABLE"), u("y") + s, s, u("pt"), u("ｐｔ"), u("p"), u("k"), u("b"), u("q")};
    exec(u("CREATE TABLE log (name text)"));
    for (const QString &t : chosen + others)
        exec(u("CREATE TABLE %1.%2 (a int); INSERT INTO %1.%2 VALUES (1)").arg(QuoteIdentifier(s, true), QuoteIdentifier(t, true)));
    Command(u("empty"), u("DELETE FROM \"&OWNER\".\"&NAME\""));
    Command(u("logit"), u("INSERT INTO log VALUES ('&NAME/&TYPE')"));
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);
    SelectRows(f, chosen);
    Run(f, u("empty"));
    EXPECT_EQ(Boxes, QStringList{u("コマンドを実行しました。")});
    ExpectRows(chosen, "0", "chosen");
    ExpectRows(others, "1", "left alone");

    SelectRows(f, {u("q'x"), u("&0")});
    Run(f, u("logit"));
    EXPECT_EQ(scalar(u("SELECT string_agg(name, '|' ORDER BY name) FROM log")), u("&0/TABLE|q'x/TABLE"));
    f->close();
    Flush();
}

// A command whose statement stands in a dollar-quoted body reaches a table named v$$w: the
// name never closes the body. Before, the server answered with a syntax error and nothing ran.
TEST_F(UserCommandTest, AMacroInsideADollarQuotedBodyReachesATableNamedWithDollars)
{
    const QString s = schema();
    const QStringList chosen = {u("v$$w"), u("a$q$b")};
    const QStringList others = {u("v"), u("w"), u("a"), u("vw")};
    for (const QString &t : chosen + others)
        exec(u("CREATE TABLE %1.%2 (a int); INSERT INTO %1.%2 VALUES (1)").arg(QuoteIdentifier(s, true), QuoteIdentifier(t, true)));
    Command(u("body"), u("DO $$BEGIN DELETE FROM \"&OWNER\".\"&NAME\"; END$$"));
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);
    SelectRows(f, chosen);
    Run(f, u("body"));
    EXPECT_EQ(Boxes, QStringList{u("コマンドを実行しました。")});
    ExpectRows(chosen, "0", "chosen");
    ExpectRows(others, "1", "left alone");
    f->close();
    Flush();
}

// A command of the list reaches the table of the chosen row, by its OID, while another session
// renames that table and makes its own under the old name: committed before the command (its
// names lead elsewhere: nothing runs) or left open across it (the DELETE waited for the other
// session, then found the newcomer under the name; everything goes back). Both tables keep
// their rows, the box says what moved, and no "コマンドを実行しました。". Before, the command
// emptied the other session's table and said it had run.
TEST_F(UserCommandTest, ACommandReachesTheRowsTableNeverOneMadeUnderItsName)
{
    const QString s = QuoteIdentifier(schema(), true);
    Command(u("empty"), u("DELETE FROM \"&OWNER\".\"&NAME\""));
    TfrmObject *f = Open();
    Rebuild(Main);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held open across the command" : "committed before it");
        exec(u("CREATE TABLE %1.u1 (a int); INSERT INTO %1.u1 VALUES (1)").arg(s));
        const QString mine = scalar(u("SELECT to_regclass('%1.u1')::oid").arg(s));
        SelectType(f, 45);
        SelectRows(f, {u("u1")});
        ASSERT_EQ(SelectedNames(f), QStringList{u("u1")});

        const QString rename = u("ALTER TABLE %1.u1 RENAME TO u1_old").arg(s);
        const QString newcomer = u("CREATE TABLE %1.u1 (a int); INSERT INTO %1.u1 VALUES (2)").arg(s);
        bool committed = false;
        const auto other = testdb::ChangedBySession(f, f->dbsMain()->backendPid(), held, rename, newcomer, committed);
        Run(f, u("empty"));
        const std::string told = Boxes.join(u("|")).toStdString();
        if (held)
            EXPECT_TRUE(committed) << told;
        EXPECT_EQ(scalar(u("SELECT to_regclass('%1.u1_old')::oid").arg(s)), mine) << told;
        EXPECT_EQ(scalar(u("SELECT string_agg(a::text, ',') FROM %1.u1_old").arg(s)), u("1")) << told;
        EXPECT_EQ(scalar(u("SELECT string_agg(a::text, ',') FROM %1.u1").arg(s)), u("2")) << told;
        EXPECT_TRUE(Boxes.join(u("|")).contains(u("に変更されています。"))) << told;
        EXPECT_FALSE(Boxes.contains(u("コマンドを実行しました。"))) << told;
        EXPECT_FALSE(f->dbsMain()->inTransaction());
        if (other)
            other->Release();
        exec(u("DROP TABLE %1.u1, %1.u1_old").arg(s));
    }
    f->close();
    Flush();
}

TEST_F(UserCommandTest, ErrorFlagStopsAndShowsOrGoesOnAndCounts)
{
    exec(u("CREATE TABLE e1 (a int)"));
    exec(u("CREATE TABLE e2 (a int CHECK (a < 0))"));
    exec(u("CREATE TABLE e3 (a int)"));
    Command(u("stop"), u("INSERT INTO &NAME VALUES (1)"));
    Command(u("goon"), u("INSERT INTO &NAME VALUES (1)"), false, false, true);
    Command(u("once"), u("INSERT INTO e2 VALUES (1)"), false, false, true);
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);

    // ERROR off: the failure is shown with its statement; it and the later ones stay selected
    SelectRows(f, {u("e1"), u("e2"), u("e3")});
    Run(f, u("stop"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().endsWith(u("\r\n\r\nINSERT INTO e2 VALUES (1)"))) << Boxes.first().toStdString();
    EXPECT_EQ(SelectedNames(f), (QStringList{u("e2"), u("e3")}));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM e3")), u("0"));

    // ERROR on: the others run, the failed one stays selected, the end message counts it
    SelectRows(f, {u("e1"), u("e2"), u("e3")});
    Run(f, u("goon"));
    EXPECT_EQ(SelectedNames(f), QStringList{u("e2")});
    EXPECT_EQ(scalar(u("SELECT count(*) FROM e3")), u("1"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().startsWith(u("コマンドを実行しました。")));
    EXPECT_TRUE(Boxes.first().contains(u("1 件"))) << Boxes.first().toStdString();

    // a single run that fails with ERROR on is not reported as plain success
    Run(f, u("once"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_NE(Boxes.first(), u("コマンドを実行しました。"));
    EXPECT_TRUE(Boxes.first().contains(u("1 件")));
    f->close();
    Flush();
}

TEST_F(UserCommandTest, DialogNoRunsNothingAndYesRuns)
{
    exec(u("CREATE TABLE d1 (a int)"));
    Command(u("ask"), u("INSERT INTO d1 VALUES (1)"), true);
    TfrmObject *f = Open();
    Rebuild(Main);
    Answer = [](MessageBoxRequest &r) { return r.flags & MB_YESNO ? IDNO : IDOK; };
    Run(f, u("ask"));
    EXPECT_EQ(Boxes, QStringList{u("ask を実行しますか？")});
    EXPECT_EQ(scalar(u("SELECT count(*) FROM d1")), u("0"));
    Answer = [](MessageBoxRequest &r) { return r.flags & MB_YESNO ? IDYES : IDOK; };
    Run(f, u("ask"));
    EXPECT_EQ(Boxes, (QStringList{u("ask を実行しますか？"), u("コマンドを実行しました。")}));
    EXPECT_EQ(scalar(u("SELECT count(*) FROM d1")), u("1"));
    f->close();
    Flush();
}

TEST_F(UserCommandTest, SqlWindowPerObjectOpensTheRealSqlWindowWithItsText)
{
    exec(u("CREATE TABLE w1 (a int)"));
    exec(u("CREATE TABLE w2 (a int)"));
    Command(u("win"), u("SELECT count(*) FROM &NAME"), false, true);
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);
    SelectRows(f, {u("w1"), u("w2")});
    const int before = int(Main->ChildWindows().size());
    Run(f, u("win"));
    QStringList texts;
    for (QWidget *w : Main->ChildWindows())
        if (auto *sql = qobject_cast<TfrmSQL *>(w))
            texts << sql->txtSQL->text();
    EXPECT_EQ(int(Main->ChildWindows().size()), before + 2);
    EXPECT_EQ(texts, (QStringList{u("SELECT count(*) FROM w1"), u("SELECT count(*) FROM w2")}));
    EXPECT_TRUE(Boxes.isEmpty()); // no completion message
    for (QWidget *w : Main->ChildWindows())
        if (qobject_cast<TfrmSQL *>(w))
            w->close();
    Flush();
    f->close();
    Flush();
}

TEST_F(UserCommandTest, FilesThatCannotBeUsedSayWhyFromEitherMenu)
{
    struct Case {
        const char *Name;
        const char *Body; // nullptr: the file is gone after the menu was built
        const char *Message;
    } cases[] = {
        {"v3", "<KDDOC KDDOC-VERSION=\"3\"><USERCMD SQL=\"SELECT 1\"/></KDDOC>", "このバージョンのファイルには対応していません。"},
        {"nover", "<KDDOC><USERCMD SQL=\"SELECT 1\"/></KDDOC>", "このバージョンのファイルには対応していません。"},
        {"other", "<OTHER KDDOC-VERSION=\"1\"><USERCMD SQL=\"SELECT 1\"/></OTHER>", "このバージョンのファイルには対応していません。"},
        {"junk", "not xml at all", "指定されたファイルの形式を認識できません。"},
        {"gone", nullptr, "ファイルを開けません。"},
    };
    for (const Case &c : cases)
        Write(u(c.Name), c.Body ? u(c.Body) : u("<KDDOC KDDOC-VERSION=\"2\"><USERCMD SQL=\"SELECT 1\"/></KDDOC>"));
    TfrmObject *f = Open();
    Rebuild(Main);
    for (const Case &c : cases)
        if (!c.Body)
            QFile::remove(FDir + u(c.Name) + u(".cmd"));
    for (const Case &c : cases) {
        // The command, why it cannot run, and its file.
        const QString expected = u("ユーザー定義コマンド「%1」を実行できません。\r\n%2\r\n%3")
                                     .arg(u(c.Name), u(c.Message), FDir + u(c.Name) + u(".cmd"));
        Run(f, u(c.Name));
        ASSERT_EQ(Boxes.size(), 1) << c.Name;
        EXPECT_TRUE(Boxes.first().startsWith(expected)) << c.Name << ": " << Boxes.first().toStdString();
        // The main window's item of the same command says the same, once.
        QAction *mainItem = nullptr;
        for (QAction *a : Main->mnuCommandMenu->actions())
            if (a->property("commandName").toString() == u(c.Name))
                mainItem = a;
        ASSERT_NE(mainItem, nullptr) << c.Name;
        Boxes.clear();
        mainItem->trigger();
        Flush();
        ASSERT_EQ(Boxes.size(), 1) << c.Name;
        EXPECT_TRUE(Boxes.first().startsWith(expected)) << c.Name << ": " << Boxes.first().toStdString();
    }
    f->close();
    Flush();
}

TEST_F(UserCommandTest, FailingCommandWithUpdateToCommitOffKeepsThePendingChange)
{
    TkdOption::Global().UpdateToCommit = false;
    Command(u("bad"), u("SELECT * FROM no_such_table"));
    TfrmObject *f = Open();
    Rebuild(Main);
    f->ExecuteSQL(u("CREATE TABLE pending_two (a int)"));
    Run(f, u("bad"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(u("no_such_table")));
    f->ExecuteSQL(u("COMMIT"));
    EXPECT_TRUE(Exists(u("pending_two")));
    f->close();
    Flush();
}

// Names that end the token they stand in when written raw (line breaks, comment ends and
// starts, quotes, dollar tags, backslashes, a statement's end), run through the user commands
// from the list's menu with each macro in a line comment, a block comment, between tokens, in
// literals, in a routine's body and in the SQL window: every command empties exactly the
// chosen tables and says it ran; the table named in the names keeps its rows, and the server
// recorded no statement on it (pg_stat_statements, read in the sample database, where the view
// exists). Before, the comment's line break or "*/" ended the comment and the DELETE in the
// name ran: "コマンドを実行しました。" and the victim was empty.
TEST_F(UserCommandTest, NoTableNameEverRunsAsAStatementWhateverTokenItsMacroStandsIn)
{
    const testdb::StatementStatsLock statistics; // no reset falls between the statements and their count
    const QString s = schema();
    const QString victim = QuoteIdentifier(s, false) + u(".victim");
    const QStringList chosen = testdb::hostileNames(victim);
    const QStringList others = {u("x"), u("y"), u("w"), u("z"), u("q"), u("d"), u("v"), u("b"), u("e")};
    exec(u("CREATE TABLE victim (a int); INSERT INTO victim VALUES (1), (2), (3)"));
    for (const QString &t : chosen + others)
        exec(u("CREATE TABLE %1.%2 (a int)").arg(QuoteIdentifier(s, true), QuoteIdentifier(t, true)));
    auto fill = [&] {
        for (const QString &t : chosen + others)
            exec(u("DELETE FROM %1.%2; INSERT INTO %1.%2 VALUES (1)").arg(QuoteIdentifier(s, true), QuoteIdentifier(t, true)));
    };
    struct Route {
        const char *name, *sql;
        bool window;
    };
    const Route routes[] = {
        {"linecomment", "-- 対象: &OWNER.&NAME\nDELETE FROM \"&OWNER\".\"&NAME\"", false},
        {"blockcomment", "/* 対象: &NAME */ DELETE FROM \"&OWNER\".\"&NAME\"", false},
        {"bare", "DELETE FROM &OWNER.&NAME", false},
        {"literals", "DELETE FROM \"&OWNER\".\"&NAME\" WHERE 'x' <> E'&NAME' AND 'y' <> '&NAME'", false},
        {"body", "DO $$BEGIN -- &NAME\n DELETE FROM \"&OWNER\".\"&NAME\"; RAISE NOTICE '&NAME'; END$$", false},
        {"window", "-- &NAME\nDELETE FROM \"&OWNER\".\"&NAME\" /* &NAME */", true},
    };
    for (const Route &r : routes)
        Command(u(r.name), u(r.sql), false, r.window);
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);
    for (const Route &r : routes) {
        SCOPED_TRACE(r.name);
        fill();
        SelectRows(f, chosen);
        ASSERT_EQ(SelectedNames(f).size(), chosen.size());
        Run(f, u(r.name));
        // The SQL window runs its text as lines joined by CR LF, so a name holding a line break
        // reaches it as the name with CR LF (the window's own way with line breaks, which this
        // test does not judge): the window route empties the tables of the other names.
        QStringList emptied = chosen;
        if (r.window)
            emptied.removeIf([](const QString &t) { return t.contains(u'\n') || t.contains(u'\r'); });
        if (r.window) {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                for (const QString &t : emptied)
                    if (scalar(u("SELECT count(*) FROM %1.%2").arg(QuoteIdentifier(s, true), QuoteIdentifier(t, true))) != u("0"))
                        return false;
                return true;
            }, 60000));
            // The SQL window says what each statement did, and nothing failed.
            for (const QString &box : Boxes)
                EXPECT_TRUE(box.contains(u("SQLを実行しました。")) || box.contains(u("対象：1 レコード")))
                    << Boxes.join(u("|")).toStdString();
            for (QWidget *w : Main->ChildWindows())
                if (qobject_cast<TfrmSQL *>(w))
                    w->close();
            Flush();
        } else {
            EXPECT_EQ(Boxes, QStringList{u("コマンドを実行しました。")});
        }
        ExpectRows(emptied, "0", "chosen");
        ExpectRows(others, "1", "left alone");
        EXPECT_EQ(scalar(u("SELECT count(*) FROM victim")), u("3"));
        EXPECT_EQ(testdb::statementsOn(victim), u("0"));
    }
    f->close();
    Flush();
}

// A literal continued on the next line ('…' line break '…') is one literal to the server, read
// as its first part: a name put into the second part of an E'…' is written with its
// backslashes doubled, and into the second part of a U&'…' with its UESCAPE character doubled.
// The table "x\'; DELETE FROM victim; --" empties no victim, and every comment holds the names
// exactly; a macro in a "--" comment between the parts stays in that comment.
TEST_F(UserCommandTest, ANameInALiteralContinuedOnTheNextLineStaysInTheLiteral)
{
    const testdb::StatementStatsLock statistics;
    const QString s = schema();
    const QString victim = QuoteIdentifier(s, false) + u(".victim");
    const QStringList chosen = QStringList{u("x\\'; DELETE FROM ") + victim + u("; --")} + testdb::hostileNames(victim);
    exec(u("CREATE TABLE victim (a int); INSERT INTO victim VALUES (1), (2), (3)"));
    for (const QString &t : chosen)
        exec(u("CREATE TABLE %1.%2 (a int)").arg(QuoteIdentifier(s, true), QuoteIdentifier(t, true)));
    struct Route {
        const char *name, *sql;
        QString comment; // the comment each table gets, "%1" its name; empty: no comment
    };
    const Route routes[] = {
        {"select", "SELECT E'対象:\\t'\n'&NAME' AS caption", QString()},
        {"escape", "COMMENT ON TABLE \"&OWNER\".\"&NAME\" IS E'確認済:\\t'\n  '&NAME'", u("確認済:\t%1")},
        {"unicode", "COMMENT ON TABLE \"&OWNER\".\"&NAME\" IS U&'!0041:'\r\n'&NAME!0042' UESCAPE '!'", u("A:%1B")},
        {"gap", "COMMENT ON TABLE \"&OWNER\".\"&NAME\" IS E'\\x41' -- &NAME\n'&NAME'", u("A%1")},
    };
    // ERROR on: every chosen table runs whatever the others do; those whose statement failed
    // would stay selected.
    for (const Route &r : routes)
        Command(u(r.name), u(r.sql), false, false, true);
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);
    for (const Route &r : routes) {
        SCOPED_TRACE(r.name);
        exec(u("COMMENT ON TABLE victim IS NULL"));
        SelectRows(f, chosen);
        ASSERT_EQ(SelectedNames(f).size(), chosen.size());
        Run(f, u(r.name));
        EXPECT_EQ(Boxes, QStringList{u("コマンドを実行しました。")});
        EXPECT_TRUE(SelectedNames(f).isEmpty()) << SelectedNames(f).join(u("|")).toStdString();
        EXPECT_EQ(scalar(u("SELECT count(*) FROM victim")), u("3"));
        EXPECT_EQ(testdb::statementsOn(victim), u("0"));
        if (r.comment.isEmpty())
            continue;
        for (const QString &t : chosen)
            EXPECT_EQ(scalar(u("SELECT d.description FROM pg_description d JOIN pg_class c ON c.oid = d.objoid "
                               "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE d.classoid = 'pg_class'::regclass "
                               "AND d.objsubid = 0 AND n.nspname = %1 AND c.relname = %2")
                             .arg(QuoteLiteral(s), QuoteLiteral(t))),
                      r.comment.arg(t))
                << t.toStdString();
    }
    f->close();
    Flush();
}

// A value that cannot stand where its macro is fails its object with a message that names it
// and the macro; nothing of the command runs for it, the others run.
TEST_F(UserCommandTest, AValueThatCannotStandWhereItsMacroIsFailsItsObjectAndSaysWhy)
{
    const QStringList tables = {u("k1"), u("k 2"), u("k3")};
    exec(u("CREATE TABLE log (name text)"));
    for (const QString &t : tables)
        exec(u("CREATE TABLE %1 (a int)").arg(QuoteIdentifier(t, true)));
    Command(u("made"), u("INSERT INTO log VALUES ('&NAME'); CREATE TABLE &NAME_bak (a int)"), false, false, true);
    TfrmObject *f = Open();
    Rebuild(Main);
    SelectType(f, 45);
    SelectRows(f, tables);
    Run(f, u("made"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().contains(u("1 件"))) << Boxes.first().toStdString();
    EXPECT_EQ(SelectedNames(f), QStringList{u("k 2")});
    EXPECT_EQ(scalar(u("SELECT string_agg(name, ',' ORDER BY name) FROM log")), u("k1,k3"));
    EXPECT_TRUE(Exists(u("k1_bak")));
    EXPECT_TRUE(Exists(u("k3_bak")));

    Command(u("strict"), u("CREATE TABLE &NAME_copy (a int)"));
    Rebuild(Main);
    SelectRows(f, {u("k 2")});
    Run(f, u("strict"));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().startsWith(u("「k 2」は、マクロ &NAME の位置には置けません。"))) << Boxes.first().toStdString();
    EXPECT_TRUE(Boxes.first().endsWith(u("\r\n\r\nCREATE TABLE &NAME_copy (a int)"))) << Boxes.first().toStdString();
    f->close();
    Flush();
}

} // namespace

// The sequence editor and the editor base it stands on, against the sandbox server: the
// editor table's contract for code 58, loading by type, the common compile rules with the
// recording runner (validation, nothing changed, source page, preview cancel, transactions
// and failures), the real dialogs with ShowDDL off, delete, close and layout, advance, and
// the script round trip over awkward names.
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdreg.h"
#include "editors/sequence_editor.h"
#include "support/editor_contract.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "editors/editor_fixture.h"

#include <QAction>
#include <QPushButton>
#include <QDialog>
#include <QLabel>
#include <QTabWidget>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// Opens sequence windows in the test's own schema and compiles them. A TRecordingRunner is never
// passed to a window: having one in scope is what puts it in the path of Compile, so a test that
// wants it declares it before compiling. Tests without one go through the real dialogs.
class SequenceEditorTest : public EditorDbTest
{
protected:
    // An empty schemaName stands for the test's schema. The result is null when the sequence
    // already has a window, so callers test it before use.
    TfrmSeq *Open(const QString &name, TOpenMode mode = omDefine, const QString &schemaName = QString())
    {
        return OpenEditor<TfrmSeq>(58, schemaName.isEmpty() ? schema() : schemaName, name, mode);
    }
    QString Seq(const QString &name) { return QuoteIdentifier(schema(), true) + "." + QuoteIdentifier(name, true); }
    // The returned string is always empty. What a compile did is read from the runner, the message
    // boxes and the window, after the pending events have been handled.
    QString Compile(TObjectEditor *e)
    {
        GuardedCall([e] { e->Compile(); });
        FlushEvents();
        return QString();
    }
};

TEST_F(SequenceEditorTest, EditorTableContract)
{
    exec("CREATE SEQUENCE " + schema() + ".contract_seq");
    TEditorContract c;
    c.Owner = Conn;
    c.Code = 58;
    c.Schema = schema();
    c.Name = "contract_seq";
    // Opening mode to page index. A sequence has no page of rows, so omData lands on the
    // definition page 0 like omDefine.
    c.PagesOfModes = {{omDefine, 0}, {omSource, 1}, {omData, 0}, {omCross, 3}, {omGrant, 2}};
    CheckEditorContract(c);
}

TEST_F(SequenceEditorTest, OneWindowPerSequenceAndOnePerSchema)
{
    // This second schema is made by the test itself, so the test also drops it at its end, with
    // CASCADE because its sequence is still inside.
    exec("CREATE SCHEMA " + schema() + "_b");
    exec("CREATE SEQUENCE " + schema() + ".same");
    exec("CREATE SEQUENCE " + schema() + "_b.same");
    TfrmSeq *a = Open("same");
    ASSERT_NE(a, nullptr);
    TfrmSeq *b = Open("same", omDefine, schema() + "_b");
    ASSERT_NE(b, nullptr) << "the same name in another schema opens its own window";
    EXPECT_NE(a->windowTitle(), b->windowTitle());
    EXPECT_TRUE(a->windowTitle().startsWith("SEQUENCE - " + schema() + ".same @ "));
    // A second request for the same schema and name gives no new window, hence null. Together with
    // the case above, the key of a window is the schema and the name, not the name alone.
    EXPECT_EQ(Open("same"), nullptr) << "the open window is raised instead";
    EXPECT_EQ(a->TaskCaption(), "same");
    CloseEditor(a);
    CloseEditor(b);
    exec("DROP SCHEMA " + schema() + "_b CASCADE");
}

TEST_F(SequenceEditorTest, LoadsEachTypeAndDirection)
{
    struct Case {
        const char *ddl;
        const char *type;
        bool noMin, noMax;
        const char *cache;
    };
    // The flags follow from the limits the server reports. A descending sequence without limits
    // runs from the type's minimum up to -1, which are its defaults, so both are true. MINVALUE
    // -100 MAXVALUE -2 matches neither, so both are false. Without AS the type is bigint.
    const QList<Case> cases = {
        {"AS smallint", "smallint", true, true, "1"},
        {"AS integer", "integer", true, true, "1"},
        {"AS bigint CACHE 20", "bigint", true, true, "20"},
        {"INCREMENT -1", "bigint", true, true, "1"},
        {"AS integer INCREMENT -3 MINVALUE -100 MAXVALUE -2", "integer", false, false, "1"},
        {"MINVALUE 3 MAXVALUE 50 CYCLE", "bigint", false, false, "1"},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("t%1").arg(++i);
        exec("CREATE SEQUENCE " + schema() + "." + name + " " + c.ddl);
        TfrmSeq *w = Open(name);
        ASSERT_NE(w, nullptr) << c.ddl;
        const TSequenceDef d = w->ControlsDef();
        EXPECT_EQ(d.TypeName, c.type) << c.ddl;
        EXPECT_EQ(d.NoMin, c.noMin) << c.ddl;
        EXPECT_EQ(d.NoMax, c.noMax) << c.ddl;
        EXPECT_EQ(d.Cache, c.cache) << c.ddl;
        // The two values must be opposite: the maximum can be typed exactly when "no maximum" is
        // off.
        EXPECT_FALSE(w->txtMax->isEnabled() == d.NoMax) << c.ddl;
        // The current value belongs to the session and PostgreSQL has none before the first
        // nextval there, so a freshly opened window shows it as unknown.
        EXPECT_EQ(w->pnlCurrent->text(), "(不明)");
        EXPECT_EQ(w->lblLastNo->text(), "最終番号");
        EXPECT_FALSE(w->Modified());
        EXPECT_FALSE(w->pnlName->isEnabled());
        CloseEditor(w);
    }
}

// The owning table and column show and drop down as the catalog holds them: "Orders " with a
// blank at its end is another table than "Orders" (the lists were trimmed, so a compile after
// a choice from them gave the sequence to the other table).
TEST_F(SequenceEditorTest, OwnedByColumnLoadsAndDropsDown)
{
    TRecordingRunner runner;
    exec("CREATE TABLE " + schema() + ".\"Orders\" (id int, \"Code\" int)");
    exec("CREATE TABLE " + schema() + ".\"Orders \" (id int, \"Code \" int)");
    const struct {
        // The two cases differ in the blanks at the end of table and column. Either one trimmed
        // would name a different object that also exists, or a column that does not.
        QString seq, table, column;
    } cases[] = {{"oseq", "Orders", "Code"}, {"eseq", "Orders ", "Code "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seq.toStdString());
        exec("CREATE SEQUENCE " + schema() + "." + c.seq + " OWNED BY " + schema() + "." + QuoteIdentifier(c.table, true) + "." +
             QuoteIdentifier(c.column, true));
        TfrmSeq *w = Open(c.seq);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->chkOwned->isChecked());
        EXPECT_EQ(w->cmbTable->Text(), c.table);
        EXPECT_EQ(w->cmbColumn->Text(), c.column);
        EXPECT_TRUE(w->cmbTable->isEnabled());
        // Both names must be in the list as separate entries, whichever of them owns the sequence.
        // Exact matching is needed because a trimmed "Orders" must not pass for "Orders ".
        EXPECT_GE(w->cmbTable->findText("Orders", Qt::MatchExactly | Qt::MatchCaseSensitive), 0);
        EXPECT_GE(w->cmbTable->findText("Orders ", Qt::MatchExactly | Qt::MatchCaseSensitive), 0);
        EXPECT_GE(w->cmbColumn->findText("id"), 0);
        EXPECT_GE(w->cmbColumn->findText(c.column, Qt::MatchExactly | Qt::MatchCaseSensitive), 0);
        // A change elsewhere leaves the ownership as it is.
        w->txtInc->setText("3");
        Compile(w);
        // OWNED BY is stored as an automatic dependency (deptype 'a') of the sequence on a column,
        // with refobjid the table and refobjsubid the column number. The "|" between the names
        // makes a blank at the end of the table name visible in the comparison.
        EXPECT_EQ(scalar("SELECT t.relname || '|' || a.attname FROM pg_depend d JOIN pg_class t ON t.oid = d.refobjid "
                         "JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid WHERE d.objid = '" +
                         schema() + "." + c.seq + "'::regclass AND d.deptype = 'a'"),
                  c.table + "|" + c.column);
        EXPECT_EQ(scalar("SELECT increment_by FROM pg_sequences WHERE schemaname = '" + schema() + "' AND sequencename = '" +
                         c.seq + "'"),
                  "3");
        CloseEditor(w);
    }
}

TEST_F(SequenceEditorTest, NewSequenceCreatesAndItsFirstNextvalIsStart)
{
    TRecordingRunner runner;
    // An empty name opens the window for a new sequence, which has no source page and nothing to
    // delete or advance until it has been created.
    TfrmSeq *w = OpenEditor<TfrmSeq>(58, schema(), QString());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsNew());
    EXPECT_EQ(w->windowTitle(), "SEQUENCE - 新規");
    EXPECT_TRUE(w->pnlName->isEnabled());
    EXPECT_FALSE(w->pagObject->isTabVisible(1));
    EXPECT_FALSE(w->btnInc->isVisible());
    EXPECT_EQ(w->lblLastNo->text(), "初 期 値");
    EXPECT_FALSE(w->actDelete->isEnabled());
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("fresh");
    w->txtLastNo->setText("5");
    Compile(w);
    // Asserted rather than expected, because the next lines index the first run and would read
    // past an empty list.
    ASSERT_EQ(runner.Ran.size(), 1);
    EXPECT_EQ(runner.Ran[0].first(), "CREATE SEQUENCE " + schema() + ".fresh");
    EXPECT_TRUE(runner.Ran[0].contains("START 5"));
    EXPECT_EQ(runner.Waits, 1);
    // After the run the window has turned into that of an existing sequence: its title, the delete
    // action and the advance action follow without reopening it.
    EXPECT_FALSE(w->IsNew());
    EXPECT_FALSE(w->Modified());
    EXPECT_TRUE(w->windowTitle().startsWith("SEQUENCE - " + schema() + ".fresh @ "));
    EXPECT_TRUE(w->actDelete->isEnabled());
    EXPECT_TRUE(w->actInc->isEnabled());
    // START 5 makes the first value 5. A setval to 5 after the CREATE would mark 5 as used and
    // this would return 6.
    EXPECT_EQ(scalar("SELECT nextval('" + schema() + ".fresh')"), "5") << "no setval after creating";
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, ValidationWarnsAndFocuses)
{
    TRecordingRunner runner;
    struct Case {
        const char *what;
        QString schemaText, name;
        // True leaves chkOwned ticked, which means owned by no column; false unticks it, so a
        // table and a column become required.
        bool owned;
        QString table;
        QString message;
        const char *focus;
    };
    // Each row gets past the checks it does not test, so one message is expected. A name of blanks
    // counts as empty. The long name has only 22 characters, but each takes 3 bytes in UTF-8, 66
    // in all, so the limit has to be counted in bytes.
    const QList<Case> cases = {
        {"empty name", schema(), "  ", true, "", "名前を入力して下さい。", "txtName"},
        {"empty schema", "", "n1", true, "", "スキーマ名を入力して下さい。", "cmbSchema"},
        {"no table", schema(), "n1", false, "", "テーブルを選択して下さい。", "cmbTable"},
        {"no column", schema(), "n1", false, "t", "カラムを選択して下さい。", "cmbColumn"},
        {"name over 63 bytes", schema(), QString(22, QChar(0x8868)), true, "",
         "名前が長すぎます。63バイト以内で入力して下さい。", "txtName"},
    };
    for (const Case &c : cases) {
        TfrmSeq *w = OpenEditor<TfrmSeq>(58, schema(), QString());
        ASSERT_NE(w, nullptr);
        w->activateWindow();
        w->cmbSchema->setEditText(c.schemaText);
        w->txtName->setText(c.name);
        // A click goes the way of the user's mouse and toggles the box, which relies on a new
        // window starting with it ticked.
        if (!c.owned)
            w->chkOwned->click();
        w->cmbTable->setEditText(c.table);
        TBoxes boxes;
        Compile(w);
        EXPECT_EQ(boxes.Texts, QStringList{c.message}) << c.what;
        // The mask 0xF0 keeps the icon bits of the message box flags, so buttons and default
        // button do not disturb the comparison.
        EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONWARNING) << c.what;
        QWidget *focus = w->findChild<QWidget *>(c.focus);
        ASSERT_NE(focus, nullptr);
        // A compound control passes the focus to a widget inside it, so a focused descendant
        // counts as well. A window that has no focus widget at all is accepted too.
        EXPECT_TRUE(focus == w->focusWidget() || focus->isAncestorOf(w->focusWidget()) || !w->focusWidget()) << c.what;
        // Validation ends the compile before any statement reaches the runner, and the window
        // stays one for a new sequence.
        EXPECT_TRUE(runner.Ran.isEmpty()) << c.what;
        EXPECT_TRUE(w->IsNew());
        CloseEditor(w);
    }
}

TEST_F(SequenceEditorTest, NothingChangedSaysSoAndReloads)
{
    TRecordingRunner runner;
    exec("CREATE SEQUENCE " + schema() + ".same_seq");
    TfrmSeq *w = Open("same_seq");
    ASSERT_NE(w, nullptr);
    // Ticked and unticked again: modified, but the text is the same.
    w->chkCycle->click();
    w->chkCycle->click();
    // The modified mark follows the edits, not a comparison of values. Only Compile compares the
    // two definitions and finds no lines to run.
    EXPECT_TRUE(w->Modified());
    TBoxes boxes;
    Compile(w);
    EXPECT_EQ(boxes.Texts, QStringList{"変更箇所が見つかりませんでした。"});
    EXPECT_EQ(boxes.Flags.value(0) & 0xF0, MB_ICONWARNING);
    // An empty list of statements ends the compile before the preview. The reload that follows is
    // what clears the modified mark.
    EXPECT_TRUE(runner.Previewed.isEmpty());
    EXPECT_FALSE(w->Modified());
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, AlterAndLastValueKeepGrantsAndDefaults)
{
    TRecordingRunner runner;
    exec("CREATE SEQUENCE " + schema() + ".kept");
    // A default, a grant and a comment all hang on the sequence. Dropping and recreating it would
    // lose the grant and the comment, and the server would refuse the DROP because of the default,
    // so the changes have to be made in place.
    exec("CREATE TABLE " + schema() + ".uses (id bigint DEFAULT nextval('" + schema() + ".kept'))");
    exec("GRANT USAGE ON SEQUENCE " + schema() + ".kept TO PUBLIC");
    exec("COMMENT ON SEQUENCE " + schema() + ".kept IS 'keep me'");
    TfrmSeq *w = Open("kept");
    ASSERT_NE(w, nullptr);
    w->txtInc->setText("3");
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    // Only the changed clause is written. The later change of the last value alone gives a setval
    // and no ALTER.
    EXPECT_EQ(runner.Ran[0], QStringList({"ALTER SEQUENCE " + schema() + ".kept", "INCREMENT 3", ";"}));
    w->txtLastNo->setText("40");
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 2);
    EXPECT_EQ(runner.Ran[1], QStringList({"SELECT setval('" + schema() + ".kept', 40)", ";"}));
    // setval marks 40 as used, so the next value is 40 plus the new increment 3. A result of 43
    // shows both compiles at once.
    EXPECT_EQ(scalar("SELECT nextval('" + schema() + ".kept')"), "43");
    EXPECT_EQ(scalar("SELECT has_sequence_privilege('public', '" + schema() + ".kept', 'USAGE')"), "t");
    EXPECT_EQ(scalar("SELECT obj_description('" + schema() + ".kept'::regclass, 'pg_class')"), "keep me");
    // Column defaults are recorded as dependencies of pg_attrdef rows on the sequence's oid, so a
    // recreated sequence with a new oid would give 0 here.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_depend WHERE classid = 'pg_attrdef'::regclass AND refobjid = '" + schema()
                     + ".kept'::regclass"),
              "1") << "the default still uses the sequence";
    // The window was reloaded by the compile, before the nextval above moved the sequence on to
    // 43, so it still shows 40.
    EXPECT_EQ(w->txtLastNo->text(), "40");
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, SourcePageRunsTheMemoUnchangedAfterTheDrop)
{
    TRecordingRunner runner;
    exec("CREATE SEQUENCE " + schema() + ".src START 7");
    TfrmSeq *w = Open("src", omSource);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pagObject->currentWidget(), w->tabSource);
    EXPECT_TRUE(w->actCompile->isEnabled()) << "the source can always be run";
    // Indentation, blanks at a line's end, a comment after the last ";" and a final newline are
    // there to prove that nothing is trimmed or reformatted on the way to the runner.
    const QString memo = "CREATE SEQUENCE " + schema() + ".src\n  INCREMENT 2  \n;\n-- note\n";
    w->txtSource->setText(memo);
    Compile(w);
    ASSERT_EQ(runner.Ran.size(), 1);
    QStringList expected = {"DROP SEQUENCE " + schema() + ".src", ";"};
    // Splitting at the final newline leaves an empty last line, which is expected in the run too.
    expected += memo.split('\n');
    // Then the owner the sequence had (DROP SEQUENCE takes it), and the last value the window
    // shows, in the same run.
    expected += QStringList{"ALTER SEQUENCE " + schema() + ".src OWNER TO " + QuoteIdentifier(testdb::params().user), ";"};
    expected += QStringList{"SELECT setval('" + schema() + ".src', 7)", ";"};
    EXPECT_EQ(runner.Ran[0], expected);
    // The sequence was created with the default increment of 1, so 2 can only come from the text
    // of the memo.
    EXPECT_EQ(scalar("SELECT increment_by FROM pg_sequences WHERE schemaname = '" + schema() + "' AND sequencename = 'src'"), "2");
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, PreviewCancelRunsNothingAndKeepsModified)
{
    TRecordingRunner runner;
    // Stands for the user cancelling the preview. The preview comes before the run, so it is
    // recorded once and nothing is executed.
    runner.PreviewAnswer = false;
    exec("CREATE SEQUENCE " + schema() + ".pc");
    TfrmSeq *w = Open("pc");
    ASSERT_NE(w, nullptr);
    w->txtInc->setText("9");
    Compile(w);
    EXPECT_EQ(runner.Previewed.size(), 1);
    EXPECT_EQ(runner.PreviewArgs.value(0), schema() + "|pc");
    EXPECT_TRUE(runner.Ran.isEmpty());
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->txtInc->text(), "9");
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, RealDialogsWithShowDDLOffShowNoPreview)
{
    // No recording runner here, so the real preview and run log are in play: ShowDDL off skips the
    // preview and CloseDDL lets the log go after a run without errors.
    TkdOption::Global().ShowDDL = false;
    TkdOption::Global().CloseDDL = true;
    TfrmSeq *w = OpenEditor<TfrmSeq>(58, schema(), QString());
    ASSERT_NE(w, nullptr);
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("real");
    int dialogs = 0;
    QTimer watch;
    // Counts visible dialogs while Compile handles events, and closes each one, so that a dialog
    // shown by mistake fails the count instead of blocking the test in its own event loop.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(t) && t->isVisible())
                ++dialogs, t->close();
    });
    watch.start(5);
    Compile(w);
    watch.stop();
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(Exists(schema() + ".real"));
    EXPECT_FALSE(w->IsNew());
    EXPECT_TRUE(TfrmDDLExec::Windows().isEmpty()) << "the run log closed itself after a clean run";
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, StopOnErrorRollsBackAndContinueCommitsTheRest)
{
    for (bool stop : {true, false}) {
        TRecordingRunner runner;
        runner.StopOnError = stop;
        // The runner makes the third statement fail whatever it says, which is why a harmless
        // SELECT 1 can stand there. The DROP put before the user's text counts as the first.
        runner.FailAt = 3;
        // Both rounds work in the same schema, so the prefix keeps the tables and sequences of the
        // first round out of the checks of the second.
        const QString p = stop ? "stop_" : "go_";
        exec("CREATE SEQUENCE " + schema() + "." + p + "s");
        TfrmSeq *w = Open(p + "s", omSource);
        ASSERT_NE(w, nullptr);
        // 1 the DROP, 2 a table, 3 fails, 4 the sequence again, 5 another table.
        w->txtSource->setText("CREATE TABLE " + schema() + "." + p + "t2 (x int)\n;\nSELECT 1\n;\nCREATE SEQUENCE " + schema()
                              + "." + p + "s\n;\nCREATE TABLE " + schema() + "." + p + "t5 (x int)\n;");
        Compile(w);
        EXPECT_EQ(runner.Errors, 1);
        // With stop the whole run is one unit: the old sequence is back and neither table exists.
        // Without it the failing statement alone is left out and the later ones still run and
        // stay.
        if (stop) {
            EXPECT_TRUE(Exists(schema() + "." + p + "s")) << "the DROP was rolled back";
            EXPECT_FALSE(Exists(schema() + "." + p + "t2"));
            EXPECT_FALSE(Exists(schema() + "." + p + "t5"));
            EXPECT_TRUE(w->Modified()) << "the user's text stays for a second try";
        } else {
            EXPECT_TRUE(Exists(schema() + "." + p + "s"));
            EXPECT_TRUE(Exists(schema() + "." + p + "t2"));
            EXPECT_TRUE(Exists(schema() + "." + p + "t5"));
            EXPECT_FALSE(w->Modified());
        }
        // The program's own session (other tests' sessions of the same database may be in
        // a failed block of their own meanwhile).
        EXPECT_EQ(scalar("SELECT count(*) FROM pg_stat_activity WHERE state LIKE 'idle in transaction%' AND pid = "
                         + QString::number(Conn->dbsMain()->backendPid())),
                  "0");
        CloseEditor(w);
    }
}

TEST_F(SequenceEditorTest, PendingWorkOfTheUserSurvivesCompiles)
{
    // With this option off a statement run through the connection is not committed by itself, so
    // the INSERT below stays pending in the open block.
    TkdOption::Global().UpdateToCommit = false;
    exec("CREATE TABLE " + schema() + ".pending (x int)");
    exec("CREATE SEQUENCE " + schema() + ".pseq");
    TRecordingRunner runner;
    // The user's own work in the connection window: an INSERT not committed yet.
    Conn->dbsMain()->startTransaction();
    Conn->ExecuteSQL("INSERT INTO " + schema() + ".pending VALUES (1)");
    TfrmSeq *w = Open("pseq");
    ASSERT_NE(w, nullptr);
    w->txtInc->setText("2");
    // The compile runs inside the user's open block, so it may neither commit it on success nor
    // roll it back on failure. One compile of each kind follows.
    Compile(w); // succeeds
    w->txtInc->setText("0"); // the server refuses an increment of zero
    Compile(w);
    EXPECT_EQ(runner.Ran.size(), 2);
    EXPECT_TRUE(w->Modified()) << "the failed compile keeps the typed value";
    EXPECT_TRUE(Conn->dbsMain()->inTransaction()) << "the user's block is still open";
    // scalar reads from another session and sees committed rows only, so 0 means still pending.
    // The query through Conn below runs inside the block and sees the row.
    EXPECT_EQ(scalar("SELECT count(*) FROM " + schema() + ".pending"), "0") << "not committed by a compile";
    db::Query *q = Conn->OpenSQL("SELECT count(*) FROM " + schema() + ".pending");
    // PostgreSQL refuses every query in a block that has failed, so reading the row also shows
    // that the refused ALTER did not leave the block aborted.
    EXPECT_EQ(q->field(0).asString(), "1") << "not rolled back by a compile";
    q->close();
    // Ends the block the test opened itself before the window is closed.
    Conn->dbsMain()->rollback();
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, TerminatedBackendDuringCompileGivesAClearError)
{
    TRecordingRunner runner;
    exec("CREATE SEQUENCE " + schema() + ".lost");
    TfrmSeq *w = Open("lost");
    ASSERT_NE(w, nullptr);
    // Read before the compile, while the connection still works. The termination is sent from the
    // tests' own session just before a statement runs, so the loss falls in the middle of the
    // compile.
    const QString pid = QString::number(Conn->dbsMain()->backendPid());
    runner.BeforeStatement = [&](int) { exec("SELECT pg_terminate_backend(" + pid + ")"); };
    // Even when errors are to be passed over, a lost connection has to end the run, as no later
    // statement could succeed.
    runner.StopOnError = false;
    w->txtInc->setText("4");
    TBoxes boxes;
    bool finished = true;
    // Called directly and not through the helper, which drops this result. False means the compile
    // was ended by an error, and the window must survive with what the user typed.
    finished = GuardedCall([w] { w->Compile(); });
    EXPECT_FALSE(finished);
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->txtInc->text(), "4");
    EXPECT_TRUE(w->isVisible());
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, AdvanceShowsTheSessionValue)
{
    exec("CREATE SEQUENCE " + schema() + ".adv START 10");
    TfrmSeq *w = Open("adv");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pnlCurrent->text(), "(不明)");
    EXPECT_TRUE(w->actInc->isEnabled());
    // The first nextval of a new sequence returns START itself, 10, and only the second adds the
    // increment, 11. The last number on the page follows the advance.
    w->actInc->trigger();
    FlushEvents();
    EXPECT_EQ(w->pnlCurrent->text(), "10");
    w->actInc->trigger();
    FlushEvents();
    EXPECT_EQ(w->pnlCurrent->text(), "11");
    EXPECT_EQ(w->txtLastNo->text(), "11");
    w->txtInc->setText("5");
    // Advancing renews the shown last number, so it is barred while there are edits that have not
    // been compiled.
    EXPECT_FALSE(w->actInc->isEnabled()) << "not while modified";
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, DeleteDropsAfterYesOnly)
{
    exec("CREATE SEQUENCE " + schema() + ".del");
    TfrmSeq *w = Open("del");
    ASSERT_NE(w, nullptr);
    // Becomes null when the window is destroyed, so the test can ask whether it still exists
    // without touching the raw pointer. Each block below has its own TBoxes, so answers and texts
    // start fresh.
    QPointer<TfrmSeq> p(w);
    {
        TBoxes boxes;
        boxes.Answers = {IDNO};
        w->actDelete->trigger();
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList{"オブジェクトを削除しますか？"});
        // The mask 0xF00 keeps the default button bits: the second button, No, must be the
        // default, so that Enter alone does not delete.
        EXPECT_EQ(boxes.Flags.value(0) & 0xF00, MB_DEFBUTTON2);
        EXPECT_TRUE(Exists(schema() + ".del"));
        EXPECT_TRUE(p);
    }
    // A failing DROP (a default uses the sequence) keeps the window and says nothing of success.
    exec("CREATE TABLE " + schema() + ".dep (id bigint DEFAULT nextval('" + schema() + ".del'))");
    {
        TBoxes boxes;
        boxes.Answers = {IDYES};
        w->actDelete->trigger();
        FlushEvents();
        EXPECT_FALSE(boxes.Texts.contains("オブジェクトが削除されました。"));
        EXPECT_EQ(boxes.Texts.size(), 2) << "the question and the server's error";
        EXPECT_TRUE(p);
    }
    // Removes the default that depends on the sequence, so the next DROP can succeed.
    exec("DROP TABLE " + schema() + ".dep");
    {
        TBoxes boxes;
        boxes.Answers = {IDYES};
        // Pending edits would normally bring up the question about compiling when a window closes.
        // The exact list of two texts below shows that it is not asked once the object is gone.
        w->SetModified(true);
        w->actDelete->trigger();
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList({"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
        EXPECT_FALSE(Exists(schema() + ".del"));
        EXPECT_FALSE(p) << "the window closed without a close question";
    }
}

TEST_F(SequenceEditorTest, CloseQuestionAndStoredSize)
{
    TRecordingRunner runner;
    TkdRegistry &reg = SharedRegistry();
    const QString key = QString::fromUtf16(kMainKey) + "\\GUI\\SEQ";
    // Room for the stored size: a window larger than the work area opens fitted into it.
    Main->resize(1600, 1000);
    FlushEvents();
    // Yes with a validation failure keeps the window.
    TfrmSeq *w = OpenEditor<TfrmSeq>(58, schema(), QString());
    ASSERT_NE(w, nullptr);
    QPointer<TfrmSeq> p(w);
    // The edit marks the window as modified, so closing asks, while the name stays empty so that
    // the compile after Yes must fail.
    w->txtLastNo->setText("3");
    {
        TBoxes boxes;
        boxes.Answers = {IDYES};
        // The editor sits inside a parent window, and that is what the user closes, resizes or
        // maximises. The question is asked on its way out.
        w->parentWidget()->close();
        FlushEvents();
        // Yes starts the compile, whose validation stops at the missing name. The close has to be
        // given up then, or the typed data would be lost.
        EXPECT_EQ(boxes.Texts, QStringList({"情報が変更されています。コンパイルしますか？", "名前を入力して下さい。"}));
        EXPECT_TRUE(p);
    }
    // A normal window stores its size; a maximised one keeps the stored size.
    w->parentWidget()->showNormal();
    w->parentWidget()->resize(1000, 620);
    FlushEvents();
    // Taken from the editor and not from its parent, because the stored width and height are those
    // of the editor without the frame around it.
    const QSize normal = w->size();
    {
        TBoxes boxes;
        boxes.Answers = {IDNO};
        w->parentWidget()->close();
        FlushEvents();
    }
    EXPECT_FALSE(p);
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.GetInteger("Width", 0), normal.width());
    EXPECT_EQ(reg.GetInteger("Height", 0), normal.height());
    reg.CloseKey();

    w = OpenEditor<TfrmSeq>(58, schema(), QString());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), normal) << "opened in the stored size";
    // Closing it maximised must leave the stored values alone, or the next normal window would
    // open in the size of the whole work area.
    w->parentWidget()->showMaximized();
    FlushEvents();
    CloseEditor(w);
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.GetInteger("Width", 0), normal.width());
    EXPECT_EQ(reg.GetInteger("Height", 0), normal.height());
    reg.CloseKey();
}

TEST_F(SequenceEditorTest, PageChangeAsksWhileModified)
{
    TRecordingRunner runner;
    exec("CREATE SEQUENCE " + schema() + ".pg");
    TfrmSeq *w = Open("pg");
    ASSERT_NE(w, nullptr);
    struct Case {
        int answer;
        bool moves;
        int runs;
    };
    // Cancel stays on the page, No moves on without running anything, and Yes compiles first and
    // then moves. The rounds share one window, so the edit kept by Cancel is still there when the
    // second begins.
    for (const Case &c : {Case{IDCANCEL, false, 0}, Case{IDNO, true, 0}, Case{IDYES, true, 1}}) {
        w->pagObject->setCurrentWidget(w->tabDefine);
        FlushEvents();
        // Emptied so that the count below covers this round alone.
        runner.Ran.clear();
        // The answer codes are 2, 7 and 6, so the rounds type 12, 17 and 16. Each differs from the
        // saved increment and from the text before it, so every round is a real change.
        w->txtInc->setText(QString::number(10 + c.answer));
        ASSERT_TRUE(w->Modified());
        TBoxes boxes;
        boxes.Answers = {c.answer};
        w->pagObject->setCurrentWidget(w->tabSource);
        FlushEvents();
        EXPECT_EQ(boxes.Texts.value(0), "情報が変更されています。コンパイルしますか？");
        EXPECT_EQ(w->pagObject->currentWidget() == w->tabSource, c.moves) << c.answer;
        EXPECT_EQ(runner.Ran.size(), c.runs) << c.answer;
        // Only a move that went through loads the source page, so its text is not looked at after
        // Cancel.
        if (c.moves) {
            EXPECT_TRUE(w->txtSource->text().startsWith("CREATE SEQUENCE " + schema() + ".pg"));
        }
    }
    // Reload asks only while modified.
    w->txtSource->setText("changed");
    {
        TBoxes boxes;
        boxes.Answers = {IDNO};
        w->actRefresh->trigger();
        EXPECT_EQ(boxes.Texts, QStringList{"全ての変更を取り消しますか？"});
        EXPECT_EQ(w->txtSource->text(), "changed");
    }
    {
        TBoxes boxes;
        boxes.Answers = {IDYES};
        w->actRefresh->trigger();
        EXPECT_TRUE(w->txtSource->text().startsWith("CREATE SEQUENCE"));
        EXPECT_FALSE(w->Modified());
    }
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, VanishedSequenceKeepsTheWindow)
{
    exec("CREATE SEQUENCE " + schema() + ".gone");
    TfrmSeq *w = Open("gone");
    ASSERT_NE(w, nullptr);
    w->txtInc->setText("6");
    // Dropped behind the window's back, so the reload after Yes finds no definition to read.
    exec("DROP SEQUENCE " + schema() + ".gone");
    TBoxes boxes;
    boxes.Answers = {IDYES};
    w->actRefresh->trigger();
    FlushEvents();
    // The order shows that the user is asked first and the failure reported after. The old content
    // must not be cleared before the new definition has been read.
    EXPECT_EQ(boxes.Texts, QStringList({"全ての変更を取り消しますか？", "定義情報を読み込めませんでした。"}));
    EXPECT_EQ(w->txtInc->text(), "6") << "the last content stays";
    CloseEditor(w);
}

TEST_F(SequenceEditorTest, ScriptRoundTripOverAwkwardNames)
{
    const QStringList names = {"Upper", "with blank", "a\"b", "a'b", "表1", "x（y）", QString(63, QLatin1Char('n')), "select"};
    for (bool lower : {false, true}) {
        TkdOption::Global().UseLowerName = lower;
        for (const QString &name : names) {
            const QString q = QuoteIdentifier(schema(), true) + "." + QuoteIdentifier(name, true);
            // Every setting differs from its default, so a clause left out of the script would
            // change the sequence that comes back.
            exec("CREATE SEQUENCE " + q + " AS integer INCREMENT 4 START 12 MAXVALUE 900 CACHE 3 CYCLE");
            roundtrip::CheckScriptRoundTrip(Conn, 58, schema(), name, "DROP SEQUENCE " + q,
                                            {"-t", roundtrip::ExactPattern(schema(), name)});
            // This DROP fails if the round trip did not leave the sequence standing again, and it
            // clears the name for the second setting of the option.
            exec("DROP SEQUENCE " + q);
        }
    }
    TkdOption::Global().UseLowerName = false;
    // Descending, smallint and owned sequences; an owning table and column whose names end
    // with a blank are other objects than those without (they were trimmed).
    exec("CREATE TABLE " + schema() + ".own (id int)");
    exec("CREATE TABLE " + schema() + ".\"own \" (\"id \" int)");
    // An ascending sequence would start at its minimum, -50, so START 0 has to be written out. The
    // last two rows name columns of two tables that differ only by a blank at the end.
    for (const QString &ddl : {QString("AS smallint INCREMENT -2"), QString("MINVALUE -50 MAXVALUE 50 START 0"),
                               "OWNED BY " + schema() + ".own.id", "OWNED BY " + schema() + ".\"own \".\"id \""}) {
        exec("CREATE SEQUENCE " + schema() + ".rt " + ddl);
        roundtrip::CheckScriptRoundTrip(Conn, 58, schema(), "rt", "DROP SEQUENCE " + schema() + ".rt",
                                        {"-t", roundtrip::ExactPattern(schema(), "rt")});
        // All rows use the same name, so each sequence has to go before the next is created.
        exec("DROP SEQUENCE " + schema() + ".rt");
    }
}

TEST_F(SequenceEditorTest, CreatedByTheWindowScriptsBackTheSame)
{
    TRecordingRunner runner;
    TkdOption::Global().UseLowerName = true; // typed names keep their case
    TfrmSeq *w = OpenEditor<TfrmSeq>(58, schema(), QString());
    ASSERT_NE(w, nullptr);
    w->cmbSchema->setEditText(schema());
    w->txtName->setText("Made Here");
    // A descending sequence without limits has -1 as its maximum, so a start of -1 is the highest
    // value it allows. With both limit boxes ticked the type alone sets the range.
    w->txtInc->setText("-1");
    w->txtLastNo->setText("-1");
    w->chkNomax->setChecked(true);
    w->chkNoMin->setChecked(true);
    Compile(w);
    ASSERT_TRUE(Exists(schema() + ".\"Made Here\""));
    roundtrip::CheckScriptRoundTrip(Conn, 58, schema(), "Made Here", "DROP SEQUENCE " + schema() + ".\"Made Here\"",
                                    {"-t", roundtrip::ExactPattern(schema(), "Made Here")});
    CloseEditor(w);
}

// Compiling from the source page drops the sequence and runs the text: the access list (grants
// to two roles, one with the grant option), the comment, another owner and UNLOGGED come back,
// exactly as they were. Before, the grants and the owner were lost and the comment with them.
TEST_F(SequenceEditorTest, CompiledFromItsSourcePageItKeepsGrantsCommentAndOwner)
{
    // Roles belong to the whole server and not to the test's schema, so they need unique names and
    // their own clean-up. The writer's name has capitals and a blank, so the grants in the script
    // must quote it.
    const QString owner = testdb::uniqueName("seq_owner"), reader = testdb::uniqueName("seq_reader"),
                  writer = testdb::uniqueName("Seq Writer");
    for (const QString &role : {owner, reader, writer})
        exec("CREATE ROLE " + QuoteIdentifier(role, true));
    // A failed ASSERT returns from the test at once. The guard drops the roles on that path too.
    const auto dropRoles = qScopeGuard([&] { DropRoles({owner, reader, writer}); });
    exec("CREATE UNLOGGED SEQUENCE " + Seq("kept") + " START 3;"
         "ALTER SEQUENCE " + Seq("kept") + " OWNER TO " + QuoteIdentifier(owner, true) + ";"
         "GRANT USAGE ON SEQUENCE " + Seq("kept") + " TO " + QuoteIdentifier(reader, true) + ";"
         "GRANT SELECT, UPDATE ON SEQUENCE " + Seq("kept") + " TO " + QuoteIdentifier(writer, true) + " WITH GRANT OPTION;"
         "COMMENT ON SEQUENCE " + Seq("kept") + " IS '採番の''元'''");
    // Access list, owner, persistence and comment in one text, so a single comparison covers them
    // all. In SQL one null part makes the whole text null, and the assertion on the reader's name
    // below would then fail.
    const QString facts = "SELECT c.relacl::text || ' / ' || pg_get_userbyid(c.relowner) || ' / ' || c.relpersistence::text || ' / ' "
                          "|| obj_description(c.oid, 'pg_class') FROM pg_class c WHERE c.oid = '" + Seq("kept") + "'::regclass";
    const QString before = scalar(facts);
    ASSERT_TRUE(before.contains(reader)) << before.toStdString();
    // Taken before the compile, so the later dump can be compared with it as a whole, including
    // settings that the facts leave out, such as START 3.
    const QString dump = roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), "kept")});

    TRecordingRunner runner;
    TfrmSeq *w = Open("kept", omSource);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabSource);
    // The page shows the comment after the CREATE text.
    EXPECT_TRUE(w->txtSource->text().endsWith("COMMENT ON SEQUENCE " + QuoteIdentifier(schema()) + ".kept IS '採番の''元'''\n;"))
        << w->txtSource->text().toStdString();
    // A screenshot is saved only when the environment variable names a folder; otherwise this step
    // does nothing.
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(w->grab().save(dir + "/sequence_source_page.png"));
    }
    // Clicks the toolbar button itself instead of calling Compile, so the link from button to
    // action to compile is covered as well.
    QTest::mouseClick(w->tolCmd->widgetForAction(w->actCompile), Qt::LeftButton);
    FlushEvents();
    ASSERT_EQ(runner.Ran.size(), 1);
    EXPECT_EQ(runner.Errors, 0) << runner.Ran.first().join("\n").toStdString();
    // Proves that the sequence really was dropped and made again. Had it been altered in place,
    // the comparisons below would hold without anything having been restored.
    EXPECT_TRUE(runner.Ran.first().first().startsWith("DROP SEQUENCE "));
    EXPECT_EQ(scalar(facts), before);
    EXPECT_EQ(roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), "kept")}), dump);
    CloseEditor(w);
}

} // namespace

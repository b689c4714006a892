// The trigger editor against the sandbox server: the editor table's contract for code 57,
// a table of hand-written triggers that each survive a compile of the window and a script
// round trip unchanged, a compile the server refuses (the old trigger stays), argument
// input refused before anything runs, the control rules and the version gate on the real
// window, a new trigger, and Delete.
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/trigger_editor.h"
#include "support/editor_contract.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "editors/editor_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Every test works in the schema that EditorDbTest supplies. The helpers split the work: Open
// gives the real window, Compile drives it, and Def and Enabled ask the server what the catalog
// holds, so an expectation never rests on the editor's own reading of a trigger.
class TriggerEditorTest : public EditorDbTest
{
protected:
    // The base SetUp has to run first, since schema() and exec() are used right after it. The
    // function returns NULL and is only ever attached, as no test changes a row. The columns "Odd
    // Col" and "select" exist to force quoting, one for its blank and capitals, the other as a
    // keyword.
    void SetUp() override
    {
        EditorDbTest::SetUp();
        // S is the schema already quoted for SQL. Window titles and catalog lookups by name use
        // the raw schema() instead.
        S = QuoteIdentifier(schema(), true);
        exec("CREATE FUNCTION " + S + ".trg_fn() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$");
        exec("CREATE TABLE " + S + ".t (a int PRIMARY KEY, b text, \"Odd Col\" int, \"select\" int)");
        exec("CREATE TABLE " + S + ".ref (id int)");
    }
    // A null name opens the window for a new trigger. The table travels as the last argument
    // because PostgreSQL trigger names are unique only within one table. The result is null when
    // no window came back or it has another type, hence the ASSERT_NE after each call.
    TfrmTrigger *Open(const QString &name, const QString &table, TOpenMode mode = omDefine)
    {
        QWidget *w = Conn->OpenObject(57, schema(), name, mode, false, 0, 0, table);
        FlushEvents();
        return qobject_cast<TfrmTrigger *>(w);
    }
    // The table name is quoted twice over: as an identifier, then with its apostrophes doubled
    // because it sits inside a string literal cast to regclass. The trigger name is compared with
    // tgname as plain data, so it is only made a literal. A missing trigger gives an empty string,
    // which DeleteOffersCascade relies on.
    QString Def(const QString &table, const QString &name)
    {
        return scalar("SELECT pg_get_triggerdef(t.oid) FROM pg_trigger t WHERE t.tgrelid = '" + S + "."
                      + QuoteIdentifier(table, true).replace("'", "''") + "'::regclass AND t.tgname = "
                      + QuoteLiteral(name));
    }
    // pg_get_triggerdef leaves out whether a trigger is enabled, so that state needs its own
    // query. tgenabled is one letter, such as O for the normal state, D for disabled and A for
    // always.
    QString Enabled(const QString &table, const QString &name)
    {
        return scalar("SELECT t.tgenabled FROM pg_trigger t WHERE t.tgrelid = '" + S + "."
                      + QuoteIdentifier(table, true).replace("'", "''") + "'::regclass AND t.tgname = " + QuoteLiteral(name));
    }
    // Events are flushed after the call so that work the compile left in the queue is done before
    // the test looks at the window.
    void Compile(TObjectEditor *e)
    {
        GuardedCall([e] { e->Compile(); });
        FlushEvents();
    }
    QString S;
};

TEST_F(TriggerEditorTest, EditorTableContract)
{
    // The contract needs an existing trigger that matches Name and TableName below.
    exec("CREATE TRIGGER contract_trg BEFORE INSERT ON " + S + ".t FOR EACH ROW EXECUTE FUNCTION " + S + ".trg_fn()");
    TEditorContract c;
    c.Owner = Conn;
    c.Code = 57;
    c.Schema = schema();
    c.Name = "contract_trg";
    c.TableName = "t";
    // Each open mode is paired with the index of the page it must show. Data and grant have no
    // page of their own here and land on page 0, the same as define.
    c.PagesOfModes = {{omDefine, 0}, {omSource, 1}, {omData, 0}, {omCross, 2}, {omGrant, 0}};
    CheckEditorContract(c);
}

// One row of the table of triggers. The pointers own nothing, so whatever they point to must
// outlive the list.
struct Fixture {
    const char *what;
    const char *table;   // the table (or view) of the trigger
    const char *name;
    // May hold more than one statement: the row with the blank table name creates that table
    // first.
    const char *ddl;     // %S: quoted schema, %N: quoted name, %T: quoted table
    // The default is an empty string and not null, because the loop tests its first character
    // without a null check.
    const char *after = ""; // statements after the CREATE
};

TEST_F(TriggerEditorTest, FixturesSurviveCompileAndScript)
{
    exec("CREATE VIEW " + S + ".v AS SELECT a, b FROM " + S + ".t");
    exec("CREATE TABLE " + S + ".p (k int, v text) PARTITION BY RANGE (k)");
    exec("CREATE TABLE " + S + ".p1 PARTITION OF " + S + ".p FOR VALUES FROM (0) TO (100)");
    // This table has a dot and a blank in its name and a column with embedded quotes, so splitting
    // a qualified name at the dot or skipping the quoting breaks the test.
    exec("CREATE TABLE " + S + ".\"Tab.le x\" (\"odd \"\"col\"\"\" int, 列 int)");
    // 63 bytes is the longest identifier a PostgreSQL server keeps in its standard build; one byte
    // more would be cut and the lookup by name would miss.
    const QByteArray longName(63, 'n'); // kept alive: the table below points into it
    // Several rows are built to mislead a reader that searches the definition for words: after_x
    // is a BEFORE trigger, del_log fires on INSERT, and one WHEN condition has the words WHEN and
    // EXECUTE inside a string. The triggers on one table pile up during the loop, so names must
    // differ within a table.
    const QList<Fixture> fixtures = {
        {"before insert row", "t", "bef_ins", "CREATE TRIGGER %N BEFORE INSERT ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"a name that says after on a before trigger", "t", "after_x",
         "CREATE TRIGGER %N BEFORE UPDATE ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"a name that says delete on an insert trigger", "t", "del_log",
         "CREATE TRIGGER %N AFTER INSERT ON %T FOR EACH STATEMENT EXECUTE FUNCTION %S.trg_fn()"},
        {"every event, statement level", "t", "all_events",
         "CREATE TRIGGER %N AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %T EXECUTE FUNCTION %S.trg_fn()"},
        {"delete or update", "t", "del_upd",
         "CREATE TRIGGER %N BEFORE DELETE OR UPDATE ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"update of odd columns", "t", "upd_of",
         "CREATE TRIGGER %N BEFORE UPDATE OF \"Odd Col\", \"select\", b ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"when", "t", "with_when",
         "CREATE TRIGGER %N AFTER UPDATE ON %T FOR EACH ROW WHEN (old.b IS DISTINCT FROM new.b AND new.b <> 'WHEN x EXECUTE') "
         "EXECUTE FUNCTION %S.trg_fn()"},
        {"constraint trigger with FROM and deferral", "t", "ctrig",
         "CREATE CONSTRAINT TRIGGER %N AFTER DELETE ON %T FROM %S.ref DEFERRABLE INITIALLY DEFERRED FOR EACH ROW "
         "EXECUTE FUNCTION %S.trg_fn()"},
        {"constraint trigger FROM a table named by blanks alone", "t", "ctrig_blank",
         "CREATE TABLE %S.\"  \" (a int); CREATE CONSTRAINT TRIGGER %N AFTER DELETE ON %T FROM %S.\"  \" FOR EACH ROW "
         "EXECUTE FUNCTION %S.trg_fn()"},
        {"constraint trigger deferrable, initially immediate", "t", "ctrig2",
         "CREATE CONSTRAINT TRIGGER %N AFTER INSERT OR UPDATE ON %T DEFERRABLE FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"several arguments with quotes", "t", "args",
         "CREATE TRIGGER %N BEFORE INSERT ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn('a', 'it''s', 'x, y', '', '日本')"},
        {"disabled", "t", "off_trg", "CREATE TRIGGER %N AFTER DELETE ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()",
         "ALTER TABLE %T DISABLE TRIGGER %N"},
        {"enabled always", "t", "always_trg", "CREATE TRIGGER %N AFTER DELETE ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()",
         "ALTER TABLE %T ENABLE ALWAYS TRIGGER %N"},
        {"transition tables", "t", "trans",
         "CREATE TRIGGER %N AFTER UPDATE ON %T REFERENCING OLD TABLE AS o NEW TABLE AS \"new rows\" FOR EACH STATEMENT "
         "EXECUTE FUNCTION %S.trg_fn()"},
        {"instead of on a view", "v", "inst",
         "CREATE TRIGGER %N INSTEAD OF INSERT OR UPDATE ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"statement trigger on a view", "v", "v_stmt",
         "CREATE TRIGGER %N BEFORE DELETE ON %T FOR EACH STATEMENT EXECUTE FUNCTION %S.trg_fn()"},
        {"on a partitioned table", "p", "part_trg",
         "CREATE TRIGGER %N AFTER INSERT ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"awkward names everywhere", "Tab.le x", "トリガー \"q\".名",
         "CREATE TRIGGER %N BEFORE UPDATE OF \"odd \"\"col\"\"\", 列 ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn('O''Neil')"},
        {"63-byte name that is a keyword-free word", "t", longName.constData(),
         "CREATE TRIGGER %N AFTER INSERT ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
        {"keyword name", "t", "select", "CREATE TRIGGER %N AFTER INSERT ON %T FOR EACH ROW EXECUTE FUNCTION %S.trg_fn()"},
    };
    TRecordingRunner runner;
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.what);
        const QString table = QString::fromUtf8(f.table);
        const QString name = QString::fromUtf8(f.name);
        // The order of the replacements matters little as long as no name contains a placeholder.
        // For the table Tab.le x, %T becomes the quoted schema, a dot and "Tab.le x" in quotes.
        auto fill = [&](const char *text) {
            return QString::fromUtf8(text)
                .replace("%S", S)
                .replace("%N", QuoteIdentifier(name, true))
                .replace("%T", S + "." + QuoteIdentifier(table, true));
        };
        exec(fill(f.ddl));
        // This has to run before the reference state is read, since it switches the trigger off or
        // to always.
        if (*f.after)
            exec(fill(f.after));
        // The reference is the server's own wording, not the fixture text. The server normalises a
        // definition, for example by writing out FOR EACH STATEMENT where the all_events row
        // leaves it out.
        const QString before = Def(table, name);
        const QString enabled = Enabled(table, name);
        // Without this check a trigger that was never found would compare empty with empty and
        // pass.
        ASSERT_FALSE(before.isEmpty());

        // open, a trivial change, compile: DROP + CREATE gives the same trigger
        TfrmTrigger *w = Open(name, table);
        ASSERT_NE(w, nullptr);
        // Only the part before " @ " is compared. What follows it is left out of the check.
        EXPECT_EQ(w->windowTitle().section(" @ ", 0, 0), "TRIGGER - " + schema() + "." + QuoteIdentifier(table, false) + "." + QuoteIdentifier(name, false));
        EXPECT_FALSE(w->Modified());
        // A trailing blank marks the window as changed but adds no argument, so the recompiled
        // trigger must equal the old one.
        w->txtParam->setText(w->txtParam->text() + " ");
        EXPECT_TRUE(w->Modified());
        // Declared inside the loop, so each fixture starts with an empty list of boxes.
        TBoxes boxes;
        Compile(w);
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
        EXPECT_EQ(Def(table, name), before);
        // CREATE TRIGGER makes an enabled trigger, so the rows off_trg and always_trg pass only if
        // the compile also puts the earlier state back.
        EXPECT_EQ(Enabled(table, name), enabled);
        EXPECT_FALSE(w->Modified());
        CloseEditor(w);

        // script, drop, run: the same trigger and the same dump of its table
        const QString dump = roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), table)});
        TScriptSink sink;
        // The script is taken while the trigger still exists; the DROP below then makes sure that
        // what is found afterwards came from the script alone.
        ASSERT_TRUE(Conn->OutputScript(57, schema(), name, sink, QString(), QString(), 0, table));
        exec("DROP TRIGGER " + QuoteIdentifier(name, true) + " ON " + S + "." + QuoteIdentifier(table, true));
        roundtrip::RunLines(Conn, sink.Lines());
        EXPECT_EQ(Def(table, name), before) << sink.Lines().join('\n');
        EXPECT_EQ(Enabled(table, name), enabled);
        // The dump covers the whole table, so it also shows a script that disturbed the table or
        // the triggers of earlier fixtures.
        EXPECT_EQ(roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), table)}), dump);
    }
}

TEST_F(TriggerEditorTest, LoadedControlsFollowTheCatalogNotTheName)
{
    // The name says after while the trigger is BEFORE, and both the columns and the arguments
    // contain something that needs quoting.
    exec("CREATE TRIGGER after_x BEFORE UPDATE OF \"Odd Col\", b ON " + S + ".t FOR EACH ROW WHEN (new.a > 0) "
         "EXECUTE FUNCTION " + S + ".trg_fn('it''s', 'b')");
    TfrmTrigger *w = Open("after_x", "t");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->rdoBefore->isChecked());
    EXPECT_FALSE(w->rdoAfter->isChecked());
    EXPECT_TRUE(w->chkUpdate->isChecked());
    EXPECT_FALSE(w->chkInsert->isChecked());
    EXPECT_TRUE(w->chkRow->isChecked());
    // The columns keep their order, and quotes appear only where the name needs them.
    EXPECT_EQ(w->txtUpdCol->text(), "\"Odd Col\", b");
    EXPECT_EQ(w->txtWhen->text(), "(new.a > 0)");
    // Arguments are shown as SQL literals, so the value it's appears with its apostrophe doubled.
    EXPECT_EQ(w->txtParam->text(), "'it''s', 'b'");
    EXPECT_EQ(w->cmbFncNm->Text(), "trg_fn");
    EXPECT_EQ(w->cmbFncSkm->Text(), schema());
    // The name is locked because the window belongs to an existing trigger; a new one starts with
    // it open.
    EXPECT_FALSE(w->pnlName->isEnabled());
    EXPECT_FALSE(w->rdoInstead->isEnabled()) << "an existing BEFORE trigger cannot become INSTEAD OF";
    CloseEditor(w);
}

TEST_F(TriggerEditorTest, RefusedCompileLeavesTheOldTriggerAndTheEdits)
{
    exec("CREATE TRIGGER keep_me BEFORE INSERT ON " + S + ".t FOR EACH ROW EXECUTE FUNCTION " + S + ".trg_fn('x')");
    const QString before = Def("t", "keep_me");
    TRecordingRunner runner;
    TfrmTrigger *w = Open("keep_me", "t");
    ASSERT_NE(w, nullptr);
    // a function that does not exist: the DROP runs, the CREATE fails, all is rolled back
    w->cmbFncNm->setEditText("no_such_fn");
    TBoxes boxes;
    Compile(w);
    // An assert and not an expectation, because the lines below index the first box.
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].contains("no_such_fn")) << boxes.Texts[0];
    EXPECT_TRUE(boxes.Flags[0] & MB_ICONERROR);
    // This holds because PostgreSQL can roll back a DROP together with the CREATE that failed
    // after it.
    EXPECT_EQ(Def("t", "keep_me"), before);
    // The window stays modified and keeps the wrong function name, so the user can correct it and
    // compile again.
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->cmbFncNm->Text(), "no_such_fn");
    ASSERT_EQ(runner.Previewed.size(), 1);
    EXPECT_TRUE(runner.Previewed[0].value(0).startsWith("DROP TRIGGER keep_me ON "));
    EXPECT_EQ(runner.Previewed[0].value(1), ";");
    CloseEditor(w);
}

TEST_F(TriggerEditorTest, BadArgumentAndColumnTextIsRefusedBeforeAnythingRuns)
{
    exec("CREATE TRIGGER guarded BEFORE UPDATE ON " + S + ".t FOR EACH ROW EXECUTE FUNCTION " + S + ".trg_fn('x')");
    const QString before = Def("t", "guarded");
    TRecordingRunner runner;
    TfrmTrigger *w = Open("guarded", "t");
    ASSERT_NE(w, nullptr);
    // The box pointers belong to the open window, so the cases are valid only until CloseEditor.
    struct Case {
        TkdStrEdit *box;
        QString text;
        QString message;
    };
    // The first text has a parenthesis outside the quotes; pasted as it is between the brackets of
    // trg_fn it would end the call and begin a second statement. The other two leave a quote open,
    // a single one in the arguments and a double one in the columns.
    const QList<Case> cases = {
        {w->txtParam, "'x'); DROP TABLE t; --", "引数の指定が正しくありません。"},
        {w->txtParam, "'open", "引数の引用符が閉じられていません。"},
        {w->txtUpdCol, "\"open", "変更列の引用符が閉じられていません。"},
    };
    for (const Case &c : cases) {
        c.box->setText(c.text);
        TBoxes boxes;
        Compile(w);
        ASSERT_EQ(boxes.Texts.size(), 1) << c.text;
        EXPECT_TRUE(boxes.Texts[0].startsWith(c.message)) << boxes.Texts[0];
        // A warning icon marks a refusal by the editor itself; an error from the server carries
        // the error icon, as in RefusedCompileLeavesTheOldTriggerAndTheEdits.
        EXPECT_TRUE(boxes.Flags[0] & MB_ICONWARNING);
        // The list stays empty over all cases, as the runner lives outside the loop.
        EXPECT_TRUE(runner.Previewed.isEmpty());
        EXPECT_EQ(Def("t", "guarded"), before);
        // The box gets a valid text again, so that the next case is refused for its own text and
        // not for the one before.
        c.box->setText(c.box == w->txtParam ? "'x'" : "");
    }
    EXPECT_TRUE(Exists(schema() + ".t"));
    CloseEditor(w);
}

TEST_F(TriggerEditorTest, ControlRulesOnTheWindow)
{
    exec("CREATE VIEW " + S + ".v AS SELECT a, b FROM " + S + ".t");
    TfrmTrigger *w = Open(QString(), "t");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsNew());
    EXPECT_EQ(w->windowTitle(), "TRIGGER - 新規");
    EXPECT_EQ(w->TableText(), "t");
    // the rules hold from the start
    EXPECT_FALSE(w->txtUpdCol->isEnabled());
    // These two belong to constraint triggers, so they stay closed until that box is ticked.
    EXPECT_FALSE(w->cmbRefTblNm->isEnabled());
    EXPECT_FALSE(w->chkDeferrable->isEnabled());
    EXPECT_TRUE(w->txtWhen->isEnabled());
    // constraint trigger: AFTER and row forced, FROM and deferral open
    w->chkConstraint->click();
    // PostgreSQL accepts constraint triggers only as AFTER and FOR EACH ROW, and not for TRUNCATE.
    // The window ticks and locks the controls to match.
    EXPECT_TRUE(w->rdoAfter->isChecked());
    EXPECT_FALSE(w->rdoBefore->isEnabled());
    EXPECT_TRUE(w->chkRow->isChecked());
    EXPECT_FALSE(w->chkRow->isEnabled());
    EXPECT_FALSE(w->chkTruncate->isEnabled());
    EXPECT_TRUE(w->cmbRefTblNm->isEnabled());
    EXPECT_TRUE(w->chkDeferrable->isEnabled());
    // The timing choice hangs on a second condition: it opens only once deferrable is ticked as
    // well.
    EXPECT_FALSE(w->rdoTran->isEnabled());
    w->chkDeferrable->click();
    EXPECT_TRUE(w->rdoTran->isEnabled());
    w->chkConstraint->click();
    EXPECT_FALSE(w->cmbRefTblNm->isEnabled());
    // INSTEAD OF needs a view: the table name goes
    w->rdoInstead->click();
    // t is a plain table and INSTEAD OF exists only for views, so the name chosen at opening no
    // longer fits.
    EXPECT_EQ(w->TableText(), "");
    EXPECT_FALSE(w->txtWhen->isEnabled());
    w->cmbTableName->setEditText("v");
    // Called directly to apply the rules to the text set from code; the name of a real view must
    // survive it.
    w->SetControlState();
    EXPECT_EQ(w->TableText(), "v");
    w->chkUpdate->click();
    EXPECT_FALSE(w->txtUpdCol->isEnabled()) << "no UPDATE OF with INSTEAD OF";
    // a disabled box's text never reaches the statement
    w->txtWhen->setText("(new.a > 0)");
    // The WHEN box is disabled here but still holds text. ControlsDef, which turns the window into
    // a definition, has to leave that text out.
    w->cmbFncNm->setEditText("trg_fn");
    w->SetControlState();
    EXPECT_FALSE(w->ControlsDef().When.size());
    CloseEditor(w);
}

TEST_F(TriggerEditorTest, ExistingInsteadOfTriggerOnAView)
{
    exec("CREATE VIEW " + S + ".v AS SELECT a, b FROM " + S + ".t");
    // The view case is the mirror of a trigger on a table: the INSTEAD OF choice is fixed, BEFORE
    // and AFTER are closed, and row level is forced.
    exec("CREATE TRIGGER inst INSTEAD OF DELETE ON " + S + ".v FOR EACH ROW EXECUTE FUNCTION " + S + ".trg_fn()");
    TfrmTrigger *w = Open("inst", "v");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->rdoInstead->isChecked());
    EXPECT_FALSE(w->rdoBefore->isEnabled());
    EXPECT_FALSE(w->rdoAfter->isEnabled());
    EXPECT_TRUE(w->chkRow->isChecked());
    EXPECT_FALSE(w->chkRow->isEnabled());
    EXPECT_FALSE(w->chkConstraint->isEnabled());
    CloseEditor(w);
}

TEST_F(TriggerEditorTest, VersionGateHidesWhatOldServersLack)
{
    // The trigger uses FROM and DEFERRABLE so that there is something for the gate to suppress.
    exec("CREATE CONSTRAINT TRIGGER ctr AFTER DELETE ON " + S + ".t FROM " + S + ".ref DEFERRABLE FOR EACH ROW "
         "EXECUTE FUNCTION " + S + ".trg_fn()");
    TfrmTrigger *w = Open("ctr", "t");
    ASSERT_NE(w, nullptr);
    // The casts give the list one common pointer type. isVisibleTo asks whether a control would
    // show if the window did, so the result does not depend on the window being on screen.
    for (QWidget *c : {static_cast<QWidget *>(w->rdoInstead), static_cast<QWidget *>(w->chkConstraint),
                       static_cast<QWidget *>(w->grpConstraint), static_cast<QWidget *>(w->grpDefTiming)})
        EXPECT_TRUE(c->isVisibleTo(w)) << c->objectName().toStdString();
    EXPECT_TRUE(w->ControlsDef().Constraint);
    // The number follows the server's version format, where 90100 is 9.1.0, so 90099 lies just
    // below the border. Passing it in lets the test play an old server on a current one.
    w->ApplyVersionGate(90099);
    for (QWidget *c : {static_cast<QWidget *>(w->rdoInstead), static_cast<QWidget *>(w->chkConstraint),
                       static_cast<QWidget *>(w->grpConstraint), static_cast<QWidget *>(w->grpDefTiming)})
        EXPECT_FALSE(c->isVisibleTo(w)) << c->objectName().toStdString();
    // Hiding the controls is not enough: the definition read from the window must also lose the
    // constraint parts, or the statement would use syntax such a server rejects.
    const TTriggerDef d = w->ControlsDef();
    EXPECT_FALSE(d.Constraint);
    const QString text = TriggerCreateLines(d, QString()).join('\n');
    EXPECT_FALSE(text.contains("CONSTRAINT"));
    EXPECT_FALSE(text.contains("FROM"));
    // Exactly at the border the controls return, so the gate can be applied again in either
    // direction.
    w->ApplyVersionGate(90100);
    EXPECT_TRUE(w->grpConstraint->isVisibleTo(w));
    CloseEditor(w);
}

TEST_F(TriggerEditorTest, NewTriggerIsCreatedAndTheWindowBecomesItsEditor)
{
    TRecordingRunner runner;
    TfrmTrigger *w = Open(QString(), "t");
    ASSERT_NE(w, nullptr);
    // One box list serves the whole test, so the index counts the compiles: 0 to 2 are the
    // refusals and 3 is the success. value() gives an empty string for a box that never came,
    // which fails the comparison without a crash.
    TBoxes boxes;
    // checks in their order
    Compile(w);
    EXPECT_EQ(boxes.Texts.value(0), "名前を入力して下さい。");
    w->txtName->setText("fresh");
    Compile(w);
    EXPECT_EQ(boxes.Texts.value(1), "トリガーの起動イベントを指定して下さい。");
    w->chkInsert->click();
    w->chkRow->click();
    // The function name is emptied explicitly so that the third check is certain to be reached
    // with nothing in it.
    w->cmbFncNm->setEditText("");
    Compile(w);
    EXPECT_EQ(boxes.Texts.value(2), "ファンクション名を入力して下さい。");
    w->cmbFncNm->setEditText("trg_fn");
    // The first argument is typed without quotes. The definition below shows it as 'a', so a bare
    // word is taken as a string, while 'b c' keeps its blank.
    w->txtParam->setText("a, 'b c'");
    Compile(w);
    EXPECT_EQ(boxes.Texts.value(3), "コンパイルは正常に終了しました。");
    // One run after four compiles: the refused ones never got as far as the runner. Its first line
    // is the CREATE, as a new trigger has nothing to drop.
    ASSERT_EQ(runner.Previewed.size(), 1);
    EXPECT_EQ(runner.Previewed[0].value(0), "CREATE TRIGGER fresh");
    const QString def = Def("t", "fresh");
    // BEFORE was never clicked, so this also pins the default timing of a new trigger.
    EXPECT_TRUE(def.startsWith("CREATE TRIGGER fresh BEFORE INSERT ON " + schema() + ".t FOR EACH ROW EXECUTE FUNCTION "))
        << def;
    EXPECT_TRUE(def.endsWith("trg_fn('a', 'b c')")) << def;
    EXPECT_FALSE(w->IsNew());
    EXPECT_TRUE(w->windowTitle().startsWith("TRIGGER - " + schema() + ".t.fresh @ "));
    EXPECT_FALSE(w->pnlName->isEnabled());
    CloseEditor(w);
}

TEST_F(TriggerEditorTest, DeleteOffersCascade)
{
    exec("CREATE TRIGGER gone BEFORE INSERT ON " + S + ".t FOR EACH ROW EXECUTE FUNCTION " + S + ".trg_fn()");
    TfrmTrigger *w = Open("gone", "t");
    ASSERT_NE(w, nullptr);
    TBoxes boxes;
    // The answers match the two boxes expected below, first the question and then the notice.
    boxes.Answers = {IDYES, IDOK};
    // Ticks every option a box with check items offers, so the delete runs with its options on.
    boxes.OnBox = [](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::CheckMessage)
            for (MsgCheckItem &i : r.items)
                i.Checked = true;
    };
    // The delete may destroy the window. The guarded pointer turns null in that case, while w
    // itself must not be used after the call; both a destroyed and a hidden window count as
    // closed.
    QPointer<TfrmTrigger> guard(w);
    GuardedCall([w] { w->actDeleteExecute(); });
    FlushEvents();
    EXPECT_EQ(boxes.Texts, QStringList({"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
    EXPECT_TRUE(Def("t", "gone").isEmpty());
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

} // namespace

namespace {

// The window on a constraint trigger as the user sees it; the picture goes to
// $VANTOR_SHOT_DIR when that is set.
TEST_F(TriggerEditorTest, ConstraintTriggerWindowPaints)
{
    exec("CREATE CONSTRAINT TRIGGER \"制約 trg\" AFTER UPDATE OF b ON " + S + ".t FROM " + S
         + ".ref DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (new.a > 0) EXECUTE FUNCTION " + S + ".trg_fn('it''s', 'x')");
    TfrmTrigger *w = Open("制約 trg", "t");
    ASSERT_NE(w, nullptr);
    // The window may sit inside a frame, and the picture should include it; without a parent the
    // window is grabbed itself.
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    frame->resize(900, 560);
    frame->show();
    FlushEvents();
    const QPixmap shot = frame->grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(w->chkConstraint->isChecked());
    // INITIALLY DEFERRED in the trigger is what selects this button.
    EXPECT_TRUE(w->rdoTran->isChecked());
    EXPECT_EQ(w->cmbRefTblNm->Text(), "ref");
    // The variable is read once within the condition. The picture is only an aid for the eye, so
    // nothing is checked about saving it.
    if (const QByteArray dir = qgetenv("VANTOR_SHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + "/trigger_constraint.png");
    CloseEditor(w);
}

} // namespace

namespace {

// From the source page the edited text runs after the DROP, in one transaction; a text the
// server refuses leaves the old trigger.
TEST_F(TriggerEditorTest, SourcePageRunsTheTextAfterTheDrop)
{
    exec("CREATE TRIGGER src_trg BEFORE INSERT ON " + S + ".t FOR EACH ROW EXECUTE FUNCTION " + S + ".trg_fn()");
    TRecordingRunner runner;
    TfrmTrigger *w = Open("src_trg", "t", omSource);
    ASSERT_NE(w, nullptr);
    // The page shows only the CREATE, with a line break after the name; the DROP is not part of
    // the text the user edits.
    EXPECT_TRUE(w->txtSource->text().startsWith("CREATE TRIGGER src_trg\nBEFORE INSERT "));
    EXPECT_TRUE(w->actCompile->isEnabled()) << "the source text can always be run";
    QString text = w->txtSource->text();
    text.replace("BEFORE INSERT", "AFTER DELETE");
    w->txtSource->setText(text);
    {
        TBoxes boxes;
        Compile(w);
        EXPECT_EQ(boxes.Texts, QStringList{"コンパイルは正常に終了しました。"});
    }
    EXPECT_TRUE(Def("t", "src_trg").contains("AFTER DELETE ON"));
    // The table does not exist, so the server refuses the CREATE after the DROP has already run.
    w->txtSource->setText("CREATE TRIGGER src_trg AFTER DELETE ON no_such_table FOR EACH ROW EXECUTE FUNCTION trg_fn()\n;");
    {
        TBoxes boxes;
        Compile(w);
        ASSERT_EQ(boxes.Texts.size(), 1);
        EXPECT_TRUE(boxes.Flags[0] & MB_ICONERROR);
    }
    EXPECT_TRUE(Def("t", "src_trg").contains("AFTER DELETE ON")) << "the old trigger stays";
    // The refused text is kept as an unsaved edit.
    EXPECT_TRUE(w->Modified());
    CloseEditor(w);
}

} // namespace

namespace {

// Saved sources of a trigger hold its script: the trigger is found by its table (the files
// were written empty when the table was not passed on).
TEST_F(TriggerEditorTest, SavedSourcesHoldTheTriggersScript)
{
    exec("CREATE TRIGGER saved_tg BEFORE INSERT ON " + S + ".t FOR EACH ROW EXECUTE FUNCTION " + S + ".trg_fn()");
    QTemporaryDir dir;
    // The options are global to the process, so the two switches turned on here are turned off
    // again at the end.
    TkdOption &o = TkdOption::Global();
    o.SaveBeforeSrc = o.SaveAfterSrc = true;
    o.SaveBeforeSrcDir = dir.path() + "/before/";
    o.SaveAfterSrcDir = dir.path() + "/after/";
    // With these off the files are expected under the plain trigger name and their text to begin
    // with the CREATE line, as checked below.
    o.SaveBeforeSrcDialog = o.SaveAfterSrcDialog = o.SaveBeforeSrcRenum = o.SaveAfterSrcRenum = false;
    o.SaveBeforeSrcHead = o.SaveAfterSrcHead = false;
    TRecordingRunner runner;
    TfrmTrigger *w = Open("saved_tg", "t");
    ASSERT_NE(w, nullptr);
    // This is the function the trigger already has, so the script before and the script after the
    // compile begin the same way.
    w->cmbFncNm->setEditText("trg_fn");
    {
        TBoxes boxes;
        Compile(w);
    }
    for (const QString when : {"before", "after"}) {
        // The path is built from the option folder, the raw schema name, the object type and the
        // trigger name, for example before, schema, TRIGGER, saved_tg.SQL. The table is not part
        // of it.
        QFile f(dir.path() + "/" + when + "/" + schema() + "/TRIGGER/saved_tg.SQL");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << when.toStdString();
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).startsWith("CREATE TRIGGER saved_tg")) << when.toStdString();
    }
    o.SaveBeforeSrc = o.SaveAfterSrc = false;
    CloseEditor(w);
}

} // namespace

// The rule editor against the sandbox server, opened as the user opens it (the windows
// RegisterProgramWindows registers): the editor table's contract for code 127, rules of every
// shape that survive an unchanged compile and a script round trip with their comment, a
// refused CREATE that leaves the old rule even with the run log's stop box unticked, a view's
// query rule replaced without a DROP, the new-rule defaults and the window's rules, Delete
// with CASCADE, the sample database's rules, and the entry points of the main window and the
// reference page.
#include "browser/fddlexec.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "editors/rule_editor.h"
#include "editors/table_editor.h"
#include "controls/tool_window.h"
#include "frames/cross_frame.h"
#include "main/program_windows.h"
#include "support/editor_contract.h"
#include "support/roundtrip.h"
#include "support/testdb.h"
#include "editors/editor_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

class RuleEditorTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        RegisterProgramWindows();
        S = QuoteIdentifier(schema(), true);
        SP = QuoteIdentifier(schema());
        exec("CREATE TABLE " + S + ".t (a int PRIMARY KEY, b text)");
        exec("CREATE TABLE " + S + ".log (a int, b text, at timestamptz DEFAULT now())");
        exec("CREATE FUNCTION " + S + ".positive(int) RETURNS boolean LANGUAGE sql AS 'SELECT $1 > 0'");
    }
    void TearDown() override
    {
        EditorDbTest::TearDown();
        UnregisterProgramWindows();
    }
    TfrmRule *Open(const QString &name, const QString &table, TOpenMode mode = omDefine)
    {
        QWidget *w = Conn->OpenObject(127, schema(), name, mode, false, 0, 0, table);
        FlushEvents();
        return qobject_cast<TfrmRule *>(w);
    }
    QString Oid(const QString &table, const QString &name)
    {
        return scalar("SELECT r.oid FROM pg_rewrite r WHERE r.ev_class = '" + S + "." + QuoteIdentifier(table, true).replace("'", "''")
                      + "'::regclass AND r.rulename = " + QuoteLiteral(name));
    }
    QString Def(const QString &table, const QString &name)
    {
        const QString oid = Oid(table, name);
        return oid.isEmpty() ? QString() : scalar("SELECT pg_get_ruledef(" + oid + ")");
    }
    QString Comment(const QString &table, const QString &name)
    {
        const QString oid = Oid(table, name);
        return oid.isEmpty() ? QString() : scalar("SELECT coalesce(obj_description(" + oid + ", 'pg_rewrite'), '<none>')");
    }
    void Compile(TObjectEditor *e)
    {
        GuardedCall([e] { e->Compile(); });
        FlushEvents();
    }
    QString S;  // the schema quoted for the fixtures' statements
    QString SP; // the schema as the program writes it
};

TEST_F(RuleEditorTest, EditorTableContract)
{
    exec("CREATE RULE contract_rule AS ON DELETE TO " + S + ".t DO INSTEAD NOTHING");
    TEditorContract c;
    c.Owner = Conn;
    c.Code = 127;
    c.Schema = schema();
    c.Name = "contract_rule";
    c.TableName = "t";
    c.PagesOfModes = {{omDefine, 0}, {omSource, 1}, {omData, 0}, {omCross, 2}, {omGrant, 0}};
    CheckEditorContract(c);
}

struct Fixture {
    const char *what;
    const char *name;
    const char *ddl; // %S: quoted schema
    bool instead;
    const char *event;
    const char *where;  // the condition box after the load
};

// Every shape of rule: the window shows it, an unchanged compile (a DROP and a CREATE) leaves
// the server's definition and the comment as they were, and its script recreates it.
TEST_F(RuleEditorTest, FixturesSurviveCompileAndScript)
{
    const Fixture fixtures[] = {
        {"INSTEAD NOTHING", "r_nothing", "CREATE RULE r_nothing AS ON DELETE TO %S.t DO INSTEAD NOTHING", true, "DELETE", ""},
        {"ALSO one action", "r_also", "CREATE RULE r_also AS ON INSERT TO %S.t DO ALSO INSERT INTO %S.log (a, b) VALUES (NEW.a, NEW.b)",
         false, "INSERT", ""},
        {"conditional", "r_cond", "CREATE RULE r_cond AS ON UPDATE TO %S.t WHERE OLD.b IS DISTINCT FROM NEW.b DO INSERT INTO %S.log (a, b) VALUES (OLD.a, OLD.b)",
         false, "UPDATE", "old.b IS DISTINCT FROM new.b"},
        {"multi-action", "r_multi",
         "CREATE RULE r_multi AS ON DELETE TO %S.t WHERE OLD.a > 100 DO INSTEAD (INSERT INTO %S.log (a) VALUES (OLD.a); UPDATE %S.log SET b = 'x' WHERE a = OLD.a)",
         true, "DELETE", "old.a > 100"},
        {"function-call condition", "r_fn", "CREATE RULE r_fn AS ON INSERT TO %S.t WHERE %S.positive(NEW.a) DO ALSO NOTHING", false,
         "INSERT", "%S.positive(new.a)"},
        {"' DO ' literal", "名前 \"DO\"", "CREATE RULE \"名前 \"\"DO\"\"\" AS ON INSERT TO %S.t WHERE NEW.b = ' DO ' DO INSTEAD INSERT INTO %S.log (b) VALUES (' WHERE ')",
         true, "INSERT", "new.b = ' DO '::text"},
    };
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.what);
        exec(QString::fromUtf8(f.ddl).replace("%S", S));
        const QString name = QString::fromUtf8(f.name);
        exec("COMMENT ON RULE " + QuoteIdentifier(name, true) + " ON " + S + ".t IS 'コメント ''" + name.toHtmlEscaped() + "'''");
        const QString before = Def("t", name);
        const QString comment = Comment("t", name);
        TfrmRule *w = Open(name, "t");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "RULE - " + schema() + ".t." + QuoteIdentifier(name, false) + " @ " + testdb::params().database + "/"
                                        + testdb::params().host + ":" + testdb::params().port);
        EXPECT_EQ(w->rdoInstead->isChecked(), f.instead);
        EXPECT_EQ(w->rdoAlso->isChecked(), !f.instead);
        EXPECT_TRUE(w->findChild<QRadioButton *>("rdo" + QString(f.event).left(1) + QString(f.event).mid(1).toLower())->isChecked());
        EXPECT_EQ(w->txtWhere->text(), QString::fromUtf8(f.where).replace("%S", schema()));
        EXPECT_FALSE(w->txtAction->text().trimmed().startsWith("INSTEAD"));
        EXPECT_FALSE(w->Modified());
        {
            TRecordingRunner runner;
            TBoxes boxes;
            Compile(w);
            EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('|');
            ASSERT_EQ(runner.Previewed.size(), 1);
            EXPECT_TRUE(runner.Previewed[0].value(0).startsWith("DROP RULE "));
            EXPECT_TRUE(runner.Previewed[0].contains(f.instead ? "DO INSTEAD" : "DO "));
            EXPECT_EQ(runner.Statements.size(), 3) << "DROP, CREATE and COMMENT";
        }
        EXPECT_EQ(Def("t", name), before);
        EXPECT_EQ(Comment("t", name), comment);
        CloseEditor(w);
        // The script of the editor table recreates the rule exactly, comment included.
        const QString dumpBefore = roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), "t")});
        TScriptSink sink;
        ASSERT_TRUE(Conn->OutputScript(127, schema(), name, sink, QString(), QString(), 0, "t"));
        exec("DROP RULE " + QuoteIdentifier(name, true) + " ON " + S + ".t");
        roundtrip::RunLines(Conn, sink.Lines());
        EXPECT_EQ(roundtrip::SchemaDump({"-t", roundtrip::ExactPattern(schema(), "t")}), dumpBefore)
            << sink.Lines().join('\n');
        exec("DROP RULE " + QuoteIdentifier(name, true) + " ON " + S + ".t");
    }
}

// A rule that is disabled, or enabled ALWAYS or for REPLICA, keeps its state through a compile
// (DROP RULE and CREATE RULE): the text writes the state after the CREATE, in the same run.
// Before, a compile enabled it again.
TEST_F(RuleEditorTest, CompileKeepsTheRulesEnabledState)
{
    const QList<QPair<QString, QString>> states{{"DISABLE", "D"}, {"ENABLE ALWAYS", "A"}, {"ENABLE REPLICA", "R"}};
    for (const auto &[alter, letter] : states) {
        SCOPED_TRACE(letter.toStdString());
        const QString name = "r_" + letter.toLower();
        exec("CREATE RULE " + name + " AS ON DELETE TO " + S + ".t DO INSTEAD NOTHING");
        exec("ALTER TABLE " + S + ".t " + alter + " RULE " + name);
        TfrmRule *w = Open(name, "t");
        ASSERT_NE(w, nullptr);
        // A condition typed in, then 作成.
        w->txtWhere->setFocus();
        QTest::keyClicks(w->txtWhere, "old.a > 0");
        TRecordingRunner runner;
        TBoxes boxes;
        QTest::mouseClick(w->tolCmd->widgetForAction(w->actCompile), Qt::LeftButton);
        FlushEvents();
        ASSERT_EQ(runner.Previewed.size(), 1) << boxes.Texts.join('|').toStdString();
        EXPECT_TRUE(runner.Previewed[0].contains("ALTER TABLE " + SP + ".t " + alter + " RULE " + name))
            << runner.Previewed[0].join('\n').toStdString();
        EXPECT_EQ(runner.Errors, 0);
        EXPECT_EQ(scalar("SELECT ev_enabled FROM pg_rewrite WHERE oid = " + Oid("t", name)), letter);
        EXPECT_TRUE(Def("t", name).contains("WHERE (old.a > 0)")) << Def("t", name).toStdString();
        // The source page shows the state after the CREATE as well.
        w->pagObject->setCurrentWidget(w->tabSource);
        FlushEvents();
        EXPECT_TRUE(w->txtSource->text().contains("ALTER TABLE " + SP + ".t " + alter + " RULE " + name))
            << w->txtSource->text().toStdString();
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && letter == "D")
            EXPECT_TRUE(w->grab().save(dir + "/rule_source_disabled.png"));
        CloseEditor(w);
    }
}

// The run log's stop box does not decide: a CREATE the server refuses after the DROP undoes
// the DROP, the edits and the modified state stay.
TEST_F(RuleEditorTest, RefusedCreateKeepsTheOldRuleWhateverTheStopBox)
{
    exec("CREATE RULE keep_me AS ON INSERT TO " + S + ".t DO ALSO INSERT INTO " + S + ".log (a) VALUES (NEW.a)");
    exec("COMMENT ON RULE keep_me ON " + S + ".t IS 'kept'");
    const QString before = Def("t", "keep_me");
    TkdOption::Global().ShowDDL = false;
    TkdOption::Global().CloseDDL = false;
    TfrmRule *w = Open("keep_me", "t");
    ASSERT_NE(w, nullptr);
    w->txtAction->setText("INSERT INTO no_such_table VALUES (1);");
    ASSERT_TRUE(w->Modified());
    // The user tries to untick the stop box as the run starts.
    bool tried = false, ticked = false;
    QTimer::singleShot(0, [&] {
        if (TfrmDDLExec *log = TfrmDDLExec::Windows().value(0)) {
            tried = true;
            log->chkErrorStop->click();
            ticked = log->chkErrorStop->isChecked();
        }
    });
    // A run log that has finished is read and closed as a user would (a compile that went
    // on past the error would otherwise wait for it).
    int errors = -1;
    QString log;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (TfrmDDLExec *l : TfrmDDLExec::Windows())
            if (!l->Running()) {
                errors = l->ErrorCount();
                log = l->LogText();
                ScriptedMessageBoxes yes;
                yes.Answer(IDYES);
                l->close();
            }
    });
    closer.start(50);
    TBoxes boxes;
    Compile(w);
    EXPECT_TRUE(QTest::qWaitFor([] { return TfrmDDLExec::Windows().isEmpty(); }, 30000)) << "the run log window did not close";
    closer.stop();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(ticked) << "the stop box stays ticked for a re-creation";
    // The run log tells what failed; no further box.
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('|');
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(log.contains("no_such_table")) << log;
    EXPECT_EQ(Def("t", "keep_me"), before);
    EXPECT_EQ(Comment("t", "keep_me"), "kept");
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->txtAction->text(), "INSERT INTO no_such_table VALUES (1);");
    EXPECT_FALSE(Conn->dbsMain()->inTransaction());
    CloseEditor(w);
}

// The connection is lost between the DROP and the CREATE: the server undoes the DROP, the
// window keeps the edits and its modified state.
TEST_F(RuleEditorTest, LostConnectionInACompileKeepsTheRuleAndTheEdits)
{
    exec("CREATE RULE r_lost AS ON DELETE TO " + S + ".t DO INSTEAD NOTHING");
    const QString before = Def("t", "r_lost");
    TfrmRule *w = Open("r_lost", "t");
    ASSERT_NE(w, nullptr);
    w->rdoAlso->click();
    const int pid = Conn->dbsMain()->backendPid();
    TRecordingRunner runner;
    runner.BeforeStatement = [&](int n) {
        if (n == 2)
            exec("SELECT pg_terminate_backend(" + QString::number(pid) + ")");
    };
    TBoxes boxes;
    Compile(w);
    EXPECT_EQ(runner.Statements.size(), 1) << "only the DROP ran";
    EXPECT_EQ(Def("t", "r_lost"), before);
    EXPECT_TRUE(w->Modified());
    EXPECT_TRUE(w->rdoAlso->isChecked());
    CloseEditor(w);
}

// A view's query rule: shown as SELECT, INSTEAD, no condition; an unchanged compile replaces it
// in place (no DROP, which the server refuses) and the view reads the same.
TEST_F(RuleEditorTest, ViewQueryRuleIsReplacedWithoutDrop)
{
    exec("CREATE VIEW " + S + ".v AS SELECT a, b FROM " + S + ".t WHERE a > 0");
    const QString before = scalar("SELECT pg_get_viewdef('" + S + ".v'::regclass)");
    TfrmRule *w = Open("_RETURN", "v");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->rdoSelect->isChecked());
    EXPECT_TRUE(w->rdoInstead->isChecked());
    EXPECT_FALSE(w->rdoAlso->isEnabled());
    EXPECT_FALSE(w->txtWhere->isEnabled());
    TRecordingRunner runner;
    TBoxes boxes;
    Compile(w);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join('|');
    ASSERT_EQ(runner.Previewed.size(), 1);
    EXPECT_EQ(runner.Previewed[0].value(0), "CREATE OR REPLACE RULE \"_RETURN\" AS");
    EXPECT_EQ(runner.Previewed[0].value(1), "ON SELECT TO " + SP + ".v");
    EXPECT_EQ(runner.Errors, 0);
    EXPECT_EQ(scalar("SELECT pg_get_viewdef('" + S + ".v'::regclass)"), before);
    CloseEditor(w);
}

// A new window: the default lines, the SELECT button's rules, the order of the checks, and
// two new windows side by side.
TEST_F(RuleEditorTest, NewRuleDefaultsAndTheWindowsRules)
{
    TfrmRule *w = Open(QString(), QString());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "RULE - 新規");
    EXPECT_TRUE(w->rdoInsert->isChecked());
    EXPECT_TRUE(w->rdoAlso->isChecked());
    EXPECT_FALSE(w->actDelete->isEnabled());
    EXPECT_FALSE(w->pagObject->isTabVisible(1));
    EXPECT_FALSE(w->pagObject->isTabVisible(2));
    TfrmRule *other = Open(QString(), QString());
    ASSERT_NE(other, nullptr) << "two new-rule windows";
    EXPECT_NE(other, w);
    CloseEditor(other);

    // The checks in their order: schema, table, name; nothing runs.
    TRecordingRunner runner;
    runner.PreviewAnswer = false;
    const struct {
        std::function<void()> fill; // what the user has entered before the compile
        const char *message;
    } checks[] = {
        {[&] { w->cmbSchema->setEditText(" "); }, "スキーマ名を入力して下さい。"},
        {[&] { w->cmbSchema->setEditText(schema()); }, "テーブル名を入力して下さい。"},
        {[&] { w->cmbTable->setEditText("t"); }, "名前を入力して下さい。"},
    };
    for (const auto &c : checks) {
        c.fill();
        TBoxes boxes;
        Compile(w);
        EXPECT_EQ(boxes.Texts, QStringList{c.message});
        EXPECT_TRUE(boxes.Flags.value(0) & MB_ICONWARNING);
    }
    EXPECT_TRUE(runner.Previewed.isEmpty());
    w->txtName->setText("r_new");
    Compile(w);
    ASSERT_EQ(runner.Previewed.size(), 1);
    EXPECT_EQ(runner.Previewed[0], QStringList({"CREATE RULE r_new AS", "ON INSERT TO " + SP + ".t", "DO ", "NOTHING", ";"}));

    // SELECT: "_RETURN", INSTEAD forced, the condition emptied and disabled; INSERT afterwards
    // keeps the name and enables ALSO and the condition again.
    w->txtWhere->setText("new.a > 0");
    w->rdoSelect->click();
    EXPECT_EQ(w->txtName->text(), "_RETURN");
    EXPECT_TRUE(w->rdoInstead->isChecked());
    EXPECT_FALSE(w->rdoAlso->isEnabled());
    EXPECT_TRUE(w->txtWhere->text().isEmpty());
    EXPECT_FALSE(w->txtWhere->isEnabled());
    w->rdoInsert->click();
    EXPECT_EQ(w->txtName->text(), "_RETURN");
    EXPECT_TRUE(w->rdoAlso->isEnabled());
    EXPECT_TRUE(w->txtWhere->isEnabled());

    // A real compile creates it; the window becomes the rule's editor.
    runner.PreviewAnswer = true;
    w->txtName->setText("r_new");
    w->rdoInstead->click();
    Compile(w);
    EXPECT_EQ(Def("t", "r_new"), "CREATE RULE r_new AS\n    ON INSERT TO " + schema() + ".t DO INSTEAD NOTHING;");
    EXPECT_FALSE(w->IsNew());
    EXPECT_TRUE(w->windowTitle().startsWith("RULE - " + schema() + ".t.r_new @ "));
    EXPECT_FALSE(w->pnlName->isEnabled());
    CloseEditor(w);
}

// Leaving a changed page asks; Cancel keeps the page, No drops the edits and reloads.
TEST_F(RuleEditorTest, PageChangeAsksAboutPendingEdits)
{
    exec("CREATE RULE r_page AS ON DELETE TO " + S + ".t DO INSTEAD NOTHING");
    TfrmRule *w = Open("r_page", "t");
    ASSERT_NE(w, nullptr);
    w->txtAction->setText("SELECT 1;");
    ASSERT_TRUE(w->Modified());
    {
        TBoxes boxes;
        boxes.Answers = {IDCANCEL};
        w->pagObject->setCurrentIndex(1);
        FlushEvents();
        EXPECT_EQ(boxes.Texts, QStringList{"情報が変更されています。コンパイルしますか？"});
        EXPECT_EQ(w->pagObject->currentIndex(), 0);
        EXPECT_TRUE(w->Modified());
    }
    {
        TBoxes boxes;
        boxes.Answers = {IDNO};
        w->pagObject->setCurrentIndex(1);
        FlushEvents();
        EXPECT_EQ(w->pagObject->currentIndex(), 1);
        EXPECT_FALSE(w->Modified());
        EXPECT_TRUE(w->txtSource->text().contains("DO INSTEAD\nNOTHING"));
    }
    // From the source page the text runs after the DROP.
    TRecordingRunner runner;
    w->txtSource->setText("CREATE RULE r_page AS ON DELETE TO " + S + ".t DO ALSO NOTHING\n;");
    Compile(w);
    EXPECT_EQ(runner.Errors, 0);
    EXPECT_TRUE(Def("t", "r_page").endsWith(".t DO NOTHING;")) << Def("t", "r_page");
    CloseEditor(w);
}

TEST_F(RuleEditorTest, DeleteOffersCascade)
{
    exec("CREATE RULE r_gone AS ON DELETE TO " + S + ".t DO INSTEAD NOTHING");
    TfrmRule *w = Open("r_gone", "t");
    ASSERT_NE(w, nullptr);
    QStringList statements;
    Conn->dbsMain()->setStatementObserver([&](const QString &sql) { statements << sql; });
    TBoxes boxes;
    boxes.Answers = {IDYES, IDOK};
    boxes.OnBox = [](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::CheckMessage) {
            EXPECT_EQ(r.items.value(0).Caption, "CASCADE オプション");
            r.items[0].Checked = true;
        }
    };
    QPointer<TfrmRule> guard(w);
    w->actDelete->trigger();
    FlushEvents();
    Conn->dbsMain()->setStatementObserver({});
    EXPECT_EQ(boxes.Texts, QStringList({"オブジェクトを削除しますか？", "オブジェクトが削除されました。"}));
    EXPECT_TRUE(statements.contains("DROP RULE r_gone ON " + SP + ".t CASCADE")) << statements.join('|');
    EXPECT_TRUE(Def("t", "r_gone").isEmpty());
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

// The main window's new-rule button and a rule node of a table's reference page open the
// editor.
TEST_F(RuleEditorTest, MainWindowButtonAndReferenceNodeOpenTheEditor)
{
    exec("CREATE RULE r_ref AS ON DELETE TO " + S + ".t DO INSTEAD NOTHING");
    QApplication::setActiveWindow(Main);
    const qsizetype before = Main->ChildWindows().size();
    Main->btnNewRule->trigger();
    FlushEvents();
    ASSERT_EQ(Main->ChildWindows().size(), before + 1);
    auto *fresh = qobject_cast<TfrmRule *>(Main->ChildWindows().last());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsNew());
    CloseEditor(fresh);

    QWidget *table = Conn->OpenObject(45, schema(), "t", omCross);
    FlushEvents();
    auto *editor = qobject_cast<TObjectEditor *>(table);
    ASSERT_NE(editor, nullptr);
    TfraCross *cross = editor->fraCross;
    ASSERT_NE(cross, nullptr);
    QTreeWidgetItem *ruleNode = nullptr;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
        if (!ruleNode && i->parent() && TfraCross::NodeObject(dynamic_cast<TkdTreeNode *>(i)).sType == "RULE")
            ruleNode = i;
        for (int c = 0; c < i->childCount(); ++c)
            walk(i->child(c));
    };
    walk(cross->lstTree2->invisibleRootItem());
    ASSERT_NE(ruleNode, nullptr) << "the rule uses the table";
    cross->lstTree2->scrollToItem(ruleNode);
    const QRect r = cross->lstTree2->visualItemRect(ruleNode);
    QTest::mouseClick(cross->lstTree2->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(cross->lstTree2->viewport(), Qt::LeftButton, {}, r.center());
    FlushEvents();
    TfrmRule *opened = nullptr;
    for (QWidget *c : Main->ChildWindows())
        if (auto *rw = qobject_cast<TfrmRule *>(c))
            opened = rw;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->NameText(), "r_ref");
    EXPECT_EQ(opened->TableText(), "t");
    CloseEditor(opened);
    CloseEditor(table);
}

// Every rule of the sample database scripts back the same, in a copy of it.
TEST_F(RuleEditorTest, EveryRuleOfTheSampleDatabaseScriptsBackTheSame)
{
    const testdb::Params &p = testdb::params();
    const QString copy = testdb::copySampleDatabase("rule_rt");
    ASSERT_FALSE(copy.isEmpty());
    TfrmObject *conn = TfrmObject::Create({p.host, p.port, copy, "public", p.user, p.password});
    ASSERT_NE(conn, nullptr);
    FlushEvents();
    QStringList rules;
    {
        auto c = testdb::connect(copy);
        rules = testdb::scalar(c.get(), "SELECT string_agg(n.nspname || chr(1) || c.relname || chr(1) || r.rulename, chr(2)) "
                                        "FROM pg_rewrite r JOIN pg_class c ON c.oid = r.ev_class "
                                        "JOIN pg_namespace n ON n.oid = c.relnamespace "
                                        "WHERE r.rulename <> '_RETURN' AND n.nspname NOT IN ('pg_catalog', 'information_schema')")
                    .split(QChar(2), Qt::SkipEmptyParts);
    }
    EXPECT_GE(rules.size(), 4);
    for (const QString &r : rules) {
        const QString schemaName = r.section(QChar(1), 0, 0), table = r.section(QChar(1), 1, 1), name = r.section(QChar(1), 2);
        SCOPED_TRACE((schemaName + "." + table + "." + name).toStdString());
        const QStringList dumpArgs{"-t", roundtrip::ExactPattern(schemaName, table)};
        const QString before = roundtrip::SchemaDump(dumpArgs, copy);
        TScriptSink sink;
        ASSERT_TRUE(conn->OutputScript(127, schemaName, name, sink, QString(), QString(), 0, table));
        conn->ExecuteSQL(RuleDropStatement(schemaName, table, name, false));
        roundtrip::RunLines(conn, sink.Lines());
        EXPECT_EQ(roundtrip::SchemaDump(dumpArgs, copy), before) << sink.Lines().join('\n');
    }
    conn->close();
    FlushEvents();
    testdb::dropDatabase(copy);
}

} // namespace

namespace {

// The window as the user sees it; the picture goes to $VANTOR_SHOT_DIR when that is set.
TEST_F(RuleEditorTest, WindowPaints)
{
    exec("CREATE RULE \"ランク変更\" AS ON UPDATE TO " + S + ".t WHERE OLD.b IS DISTINCT FROM NEW.b DO ALSO "
         "INSERT INTO " + S + ".log (a, b) VALUES (NEW.a, 'ランク: ' || NEW.b)");
    TfrmRule *w = Open("ランク変更", "t");
    ASSERT_NE(w, nullptr);
    QWidget *frame = w->parentWidget() ? w->parentWidget() : w;
    frame->resize(760, 520);
    frame->show();
    FlushEvents();
    const QPixmap shot = frame->grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(w->rdoUpdate->isChecked());
    if (const QByteArray dir = qgetenv("VANTOR_SHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + "/rule_editor.png");
    CloseEditor(w);
}

} // namespace

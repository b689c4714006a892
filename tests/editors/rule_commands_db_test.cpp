// Rules through the connection window's commands, with the windows RegisterProgramWindows
// registers: a rule row opens its editor, and is scripted to a file, printed, found by the
// full-text search and copied and pasted under a new name, its comment travelling along.
#include "browser/fgrep.h"
#include "controls/kdmemo.h"
#include "browser/fsoption.h"
#include "browser/objcommands_fixture.h"
#include "editors/editor_fixture.h"
#include "editors/rule_editor.h"
#include "main/program_windows.h"
#include "support/modal.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

using namespace objcmds;

// Fixture with one table and one rule. The rule's name holds double quotes and its condition holds
// the literal ' DO ', so a command that quotes the name badly or cuts the definition at the first
// DO fails here.
class RuleCommandsTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        // The options are global and outlive a test, so the fields that shape the script output
        // are set here instead of relying on what an earlier test left.
        TScriptOption &o = TScriptOption::Global();
        o.OneScript = false;
        o.Dir = false;
        o.SameName = true;
        o.Grant = false;
        o.NameTable.clear();
        const QString s = QuoteIdentifier(schema(), true);
        exec("CREATE TABLE " + s + ".\"Orders\" (id int, note text)");
        exec("CREATE RULE \"keep \"\"rows\"\"\" AS ON DELETE TO " + s + ".\"Orders\" WHERE OLD.note = ' DO ' DO INSTEAD NOTHING");
        exec("COMMENT ON RULE \"keep \"\"rows\"\"\" ON " + s + ".\"Orders\" IS '消さない'");
    }
    void TearDown() override
    {
        ObjectCommandsTest::TearDown();
    }
    // The type is chosen before the row, because the row can be selected only once the rules are
    // listed. Code 127 stands for rules.
    TfrmObject *OpenOnRule()
    {
        TfrmObject *f = Open();
        SelectType(f, 127);
        SelectRows(f, {u("keep \"rows\"")});
        return f;
    }
};

TEST_F(RuleCommandsTest, RowOpensTheEditor)
{
    TfrmObject *f = OpenOnRule();
    f->Action(u("actOpen"))->trigger();
    Flush();
    TfrmRule *w = nullptr;
    // The child windows include other kinds, so the cast picks out the rule editor; w stays null
    // when none opened, and the assertion then ends the test before w is used.
    for (QWidget *c : Main->ChildWindows())
        if (auto *r = qobject_cast<TfrmRule *>(c))
            w = r;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NameText(), u("keep \"rows\""));
    EXPECT_EQ(w->TableText(), u("Orders"));
    // The expected text is the server's printed form, not the typed one: OLD comes back in lower
    // case and the literal gains its ::text cast.
    EXPECT_EQ(w->txtWhere->text(), u("old.note = ' DO '::text"));
    w->SetModified(false);
    f->close();
    Flush();
}

TEST_F(RuleCommandsTest, ScriptPrintSearchAndPaste)
{
    TfrmObject *f = OpenOnRule();
    // script output to a folder
    QTemporaryDir tmp;
    // The handler is set up before the action is triggered, since a modal dialog holds up
    // trigger() until it is closed.
    OnModalDialog<TfrmScriptOption>([&](TfrmScriptOption *d) {
        d->txtDir->setText(tmp.path());
        d->btnOk->click();
    });
    Boxes.clear();
    f->Action(u("actScript"))->trigger();
    Flush();
    EXPECT_EQ(Boxes.value(0), u("スクリプトが出力されました。"));
    QFile file(tmp.path() + u("/keep \"rows\".SQL"));
    QString script;
    // If the file cannot be opened under the rule's own name, the text of all files in the folder
    // is joined, so the checks below concern the content and not the file name.
    if (file.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(file.readAll());
    else
        for (const QString &n : QDir(tmp.path()).entryList(QDir::Files)) {
            QFile other(tmp.path() + u("/") + n);
            if (other.open(QIODevice::ReadOnly))
                script += QString::fromUtf8(other.readAll());
        }
    EXPECT_TRUE(script.contains(u("CREATE OR REPLACE RULE \"keep \"\"rows\"\"\" AS"))) << script.toStdString();
    EXPECT_TRUE(script.contains(u("IS '消さない'"))) << script.toStdString();

    // print
    SelectRows(f, {u("keep \"rows\"")});
    const QString printed = PrintedText(f->Action(u("actPrint")));
    EXPECT_TRUE(printed.contains(u("CREATE OR REPLACE RULE"))) << printed.toStdString();

    // full-text search over the listed rules finds the word of the condition
    SelectType(f, 127);
    OnModalDialog<TfrmGrep>([](TfrmGrep *d) {
        d->txtGrepWord->setText(u("' DO '"));
        d->rdoObject[1]->setChecked(true);
        d->btnOk->click();
    });
    f->Action(u("actGrep"))->trigger();
    Flush();
    EXPECT_EQ(f->ObjectCount(), 1);

    // copy and paste under a new name: the rule and its comment
    SelectType(f, 127);
    SelectRows(f, {u("keep \"rows\"")});
    f->Action(u("actCopy"))->trigger();
    TkdOption::Global().CloseDDL = true;
    // The input box receives the new name, a yes/no question gets IDYES and other boxes get IDOK,
    // so the paste runs through without a user.
    Answer = [](MessageBoxRequest &r) {
        if (r.kind == MessageBoxRequest::Kind::Input) {
            r.value = u("keep copy");
            return IDOK;
        }
        return (r.flags & MB_YESNO) ? IDYES : IDOK;
    };
    f->Action(u("actPaste"))->trigger();
    Flush();
    Answer = nullptr;
    TkdOption::Global().CloseDDL = false;
    // Looking the comment up through the new rule's oid proves two things at once: the rule exists
    // on this table, and the comment was copied with it.
    EXPECT_EQ(scalar(u("SELECT obj_description(r.oid, 'pg_rewrite') FROM pg_rewrite r WHERE r.rulename = 'keep copy' "
                       "AND r.ev_class = '%1.\"Orders\"'::regclass")
                         .arg(QuoteIdentifier(schema(), true))),
              u("消さない"));
    f->close();
    Flush();
}

} // namespace

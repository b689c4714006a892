// The editors of stored objects on the real program, opened on an existing object by the
// connection window: the boxes filled from the catalog show the object's own values as soon
// as the window opens (not only once their list is dropped down), and the window opens
// unmodified. The schema boxes of the editors of new objects read the schemas each time
// their list drops down.
#include "controls/kdstdctl.h"
#include "editors/constraint_editor.h"
#include "editors/editor_route_fixture.h"
#include "editors/index_editor.h"
#include "editors/schema_editor.h"
#include "editors/sequence_editor.h"
#include "editors/table_editor.h"
#include "editors/trigger_editor.h"
#include "frames/storage_frame.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <Qsci/qsciscintilla.h>
#include <QComboBox>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class LoadedBoxesRouteTest : public testdb::ProgramTest
{
protected:
    void BeforeLogon() override
    {
        Tbs = testdb::params().tablespace;
        ASSERT_FALSE(Tbs.isEmpty()) << "VANTOR_TBS is not set: scripts/pg-sandbox.sh makes the sandbox's tablespace";
        const QString s = schema();
        exec(QStringLiteral("CREATE TABLE %1.placed (a int, b int, CONSTRAINT uq_placed UNIQUE (a) USING INDEX "
                            "TABLESPACE %2) TABLESPACE %2").arg(s, Tbs));
        exec(QStringLiteral("CREATE TABLE %1.plain (a int, CONSTRAINT uq_plain UNIQUE (a))").arg(s));
        exec(QStringLiteral("CREATE INDEX ix_placed ON %1.plain (a) TABLESPACE %2").arg(s, Tbs));
        exec(QStringLiteral("CREATE INDEX ix_plain ON %1.placed (b)").arg(s));
        exec(QStringLiteral("CREATE SEQUENCE %1.counter OWNED BY %1.placed.b").arg(s));
        exec(QStringLiteral("ALTER TABLE %1.placed ADD CONSTRAINT fk_plain FOREIGN KEY (a) REFERENCES %1.plain (a)").arg(s));
        exec(QStringLiteral("CREATE FUNCTION %1.touch() RETURNS trigger LANGUAGE plpgsql AS "
                            "'BEGIN RETURN NEW; END'").arg(s));
        exec(QStringLiteral("CREATE TRIGGER tr_touch BEFORE UPDATE ON %1.placed FOR EACH ROW EXECUTE FUNCTION %1.touch()")
                 .arg(s));
        Other = s + QStringLiteral("_owner");
        exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Other));
        exec(QStringLiteral("CREATE ROLE %1").arg(Other));
        exec(QStringLiteral("CREATE SCHEMA %1_owned AUTHORIZATION %2").arg(s, Other));
    }
    void TearDown() override
    {
        exec(QStringLiteral("DROP SCHEMA IF EXISTS %1_owned").arg(schema()));
        exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(Other));
        testdb::ProgramTest::TearDown();
    }
    QString Tbs, Other;
};

} // namespace

TEST_F(LoadedBoxesRouteTest, TheBoxesOfAnOpenedObjectShowItsOwnValues)
{
    const QString databaseDefault = scalar(QStringLiteral(
        "SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace "
        "WHERE d.datname = current_database()"));
    const QString s = schema();
    struct Case {
        const char *name;
        int code;
        QString schema, object, table;
        std::function<QString(QWidget *)> shown;
        QString expected;
    };
    auto tableTbs = [](QWidget *w) { return qobject_cast<TfrmTable *>(w)->fraStorage->cmbTBS->currentText(); };
    auto indexTbs = [](QWidget *w) { return qobject_cast<TfrmIndex *>(w)->cmbTBS->currentText(); };
    auto constTbs = [](QWidget *w) { return qobject_cast<TfrmConst *>(w)->cmbTBS->currentText(); };
    const Case cases[] = {
        {"table in a tablespace", 45, s, QStringLiteral("placed"), {}, tableTbs, Tbs},
        {"table in the default", 45, s, QStringLiteral("plain"), {}, tableTbs, databaseDefault},
        {"index in a tablespace", 46, s, QStringLiteral("ix_placed"), {}, indexTbs, Tbs},
        {"index in the default", 46, s, QStringLiteral("ix_plain"), {}, indexTbs, databaseDefault},
        {"key index in a tablespace", 66, s, QStringLiteral("uq_placed"), QStringLiteral("placed"), constTbs, Tbs},
        {"key index in the default", 66, s, QStringLiteral("uq_plain"), QStringLiteral("plain"), constTbs,
         databaseDefault},
        {"sequence's owning table", 58, s, QStringLiteral("counter"), {},
         [](QWidget *w) {
             auto *e = qobject_cast<TfrmSeq *>(w);
             return e->cmbTable->currentText() + QLatin1Char('.') + e->cmbColumn->currentText();
         },
         QStringLiteral("placed.b")},
        {"foreign key's referenced table", 66, s, QStringLiteral("fk_plain"), QStringLiteral("placed"),
         [](QWidget *w) {
             auto *e = qobject_cast<TfrmConst *>(w);
             return e->cmbRefSchema->currentText() + QLatin1Char('.') + e->cmbRefTable->currentText();
         },
         s + QStringLiteral(".plain")},
        {"trigger's table and function", 57, s, QStringLiteral("tr_touch"), QStringLiteral("placed"),
         [](QWidget *w) {
             auto *e = qobject_cast<TfrmTrigger *>(w);
             return e->cmbTableName->currentText() + QLatin1Char(' ') + e->cmbFncSkm->currentText()
                    + QLatin1Char('.') + e->cmbFncNm->currentText();
         },
         QStringLiteral("placed ") + s + QStringLiteral(".touch")},
        {"schema's owner", 4, QString(), s + QStringLiteral("_owned"), {},
         [](QWidget *w) { return qobject_cast<TfrmSchema *>(w)->cmbOwner->currentText(); }, Other},
    };
    for (const Case &c : cases) {
        QWidget *w = Conn->OpenObject(c.code, c.schema, c.object, omDefine, false, 0, 0, c.table);
        Flush();
        ASSERT_NE(w, nullptr) << c.name << Boxes.join(QStringLiteral(" | ")).toStdString();
        auto *form = qobject_cast<TkdForm *>(w);
        ASSERT_NE(form, nullptr) << c.name;
        EXPECT_EQ(c.shown(w), c.expected) << c.name;
        EXPECT_FALSE(form->Modified()) << c.name;
        form->SetModified(false);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sub->close();
        Flush();
    }
}

namespace {

using SchemaBoxesRouteTest = editorroute::EditorRouteTest;

} // namespace

// A schema made after a new object's window opened is offered the next time a schema box of
// that window drops down (the list is read then, not only when the window opened); reading
// the list leaves the text of the box and the window unmodified. Before, only the rule
// editor read it again: the table, index, constraint and trigger editors (and the others
// that shared their code) kept the list of the moment the window opened.
TEST_F(SchemaBoxesRouteTest, EverySchemaBoxReadsTheSchemasWhenItDropsDown)
{
    const struct {
        const char *command;
        QStringList boxes;
    } cases[] = {
        {"actNewTable", {"cmbSchema"}},
        {"actNewConst", {"cmbSchema", "cmbRefSchema"}},
        {"actNewTrigger", {"cmbSchema", "cmbRefSkm", "cmbFncSkm"}},
        {"actNewIndex", {"cmbSchema"}},
        {"actNewView", {"cmbSchema"}},
        {"actNewSeq", {"cmbSchema"}},
        {"actNewFunc", {"cmbSchema"}},
        {"actNewRule", {"cmbSchema"}},
    };
    QStringList made;
    struct DropAfter {
        std::function<void()> Drop;
        ~DropAfter() { Drop(); }
    } dropAfter{[&] {
        for (const QString &late : made)
            exec(QStringLiteral("DROP SCHEMA IF EXISTS %1").arg(late));
    }};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        auto *w = NewObject<TObjectEditor>(c.command);
        ASSERT_NE(w, nullptr);
        const QString late = schema() + QStringLiteral("_late%1").arg(++n);
        exec(QStringLiteral("CREATE SCHEMA %1").arg(late));
        made << late;
        for (const QString &name : c.boxes) {
            SCOPED_TRACE(name.toStdString());
            auto *box = w->findChild<QComboBox *>(name);
            ASSERT_NE(box, nullptr);
            const QString text = box->currentText();
            EXPECT_LT(box->findText(late), 0) << "not listed before it drops down";
            box->showPopup();
            Flush();
            EXPECT_GE(box->findText(late), 0) << box->count() << " schemas listed";
            EXPECT_GE(box->findText(schema()), 0);
            box->hidePopup();
            EXPECT_EQ(box->currentText(), text);
        }
        EXPECT_FALSE(w->Modified());
        Close(w);
    }
}

// ---------------------------------------------------------------------------------------------
// Editors whose object is dropped elsewhere.

namespace {

class DroppedObjectRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE SEQUENCE %1.counter; CREATE SEQUENCE %1.kept;"
                            "CREATE TABLE %1.holder (id serial PRIMARY KEY)")
                 .arg(schema()));
    }
};

} // namespace

// A sequence dropped with the object list's 削除 takes its open editor with it, and so does a
// table dropped there with the editor of the sequence its column owns; the editor of another
// sequence stays, unchanged. Before, the editor stayed usable over the dropped sequence and
// its commands met the server's "does not exist".
TEST_F(DroppedObjectRouteTest, AnEditorClosesWhenTheListDropsItsObject)
{
    QPointer<TfrmSeq> counter = OpenListed<TfrmSeq>(58, QStringLiteral("counter"));
    ASSERT_NE(counter, nullptr);
    QPointer<TfrmSeq> kept = OpenListed<TfrmSeq>(58, QStringLiteral("kept"));
    ASSERT_NE(kept, nullptr);
    QPointer<TfrmSeq> owned = OpenListed<TfrmSeq>(58, QStringLiteral("holder_id_seq"));
    ASSERT_NE(owned, nullptr);

    ShowThroughTaskBar(Conn);
    ASSERT_TRUE(ClickTreeNode(58));
    ASSERT_TRUE(ClickListRow(QStringLiteral("counter")));
    ClearBoxes();
    Answers = {IDYES, IDOK};
    Conn->Action(QStringLiteral("actDelete"))->trigger();
    Flush();
    // The question names what it drops, after its own text.
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("オブジェクトを削除しますか？"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].endsWith(QStringLiteral(".counter"))) << Boxes[0].toStdString();
    EXPECT_EQ(Boxes[1], QStringLiteral("オブジェクトが削除されました。"));
    EXPECT_TRUE(WaitFor([&] { return counter.isNull(); }, 30000)) << "the dropped sequence's editor stayed open";
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(kept->Modified());

    // A table whose column owns a sequence: its drop takes the sequence and that editor.
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(ClickListRow(QStringLiteral("holder")));
    Answers = {IDYES, IDOK};
    Conn->Action(QStringLiteral("actDelete"))->trigger();
    Flush();
    EXPECT_TRUE(WaitFor([&] { return owned.isNull(); }, 30000)) << "the owned sequence's editor stayed open";
    EXPECT_FALSE(kept.isNull());
    EXPECT_TRUE(Boxes.filter(QStringLiteral("does not exist")).isEmpty()) << Boxes.join(u'|').toStdString();
}

namespace {

// 作成 runs without the preview.
class TypedNameRouteTest : public editorroute::EditorRouteWithoutPreviewTest
{
};

} // namespace

// A new function's, type's or view's name typed again after its text was written, then another
// window activated, and 作成 clicked on the tool bar: the click activates the main window and
// gives the name box the focus back, which takes its text as its entry value. The object is
// made under the name typed, never under the one its text held before. Real keys and clicks
// through a window manager. Before, the function and the type were made under the old name.
TEST_F(TypedNameRouteTest, ANameTypedBeforeTheWindowWasLeftCountsWhenTheClickOnCreateActivatesIt)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1300, 850);
    ASSERT_TRUE(testwm::Activate(Main));
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("elsewhere"));
    elsewhere.resize(300, 200);
    elsewhere.show();
    const QString s = schema();
    const struct {
        const char *kind;
        const char *command;
        // The text once the template was written under the first name (given).
        std::function<QString(const QString &, const QString &)> text;
        // "t" when the object stands under that name (%1 schema, %2 name).
        QString stands;
    } cases[] = {
        {"function", "actNewFunc",
         [](const QString &Template, const QString &) {
             QStringList lines = Template.split(u'\n');
             lines[1] = QStringLiteral("RETURNS integer");
             lines[5] = QStringLiteral("  RETURN 42");
             lines.insert(6, QStringLiteral(";"));
             return lines.join(u'\n');
         },
         QStringLiteral("SELECT to_regprocedure('%1.%2()') IS NOT NULL")},
        {"type", "actNewType",
         [&s](const QString &, const QString &First) {
             return QStringLiteral("CREATE TYPE %1.%2 AS (x integer)").arg(s, First);
         },
         QStringLiteral("SELECT to_regtype('%1.%2') IS NOT NULL")},
        {"view", "actNewView",
         [](const QString &Template, const QString &) { return Template + QStringLiteral("42 AS x"); },
         QStringLiteral("SELECT to_regclass('%1.%2') IS NOT NULL")},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.kind);
        // Names of the kind's own: a view's row type and a type share their names.
        const QString first = QStringLiteral("first_") + QLatin1String(k.kind);
        const QString typed = QStringLiteral("typed_") + QLatin1String(k.kind);
        ASSERT_TRUE(testwm::Activate(Main));
        QPointer<TObjectEditor> w = NewObject<TObjectEditor>(k.command);
        ASSERT_FALSE(w.isNull());
        w->cmbSchema->setEditText(s);
        TypeInto(w->txtName, first); // left with Tab: the template is written
        auto *memo = w->findChild<QsciScintilla *>(QStringLiteral("txtSource"));
        ASSERT_NE(memo, nullptr);
        ASSERT_TRUE(memo->text().contains(first)) << memo->text().toStdString();
        memo->setText(k.text(memo->text(), first));

        // The name typed over with real keys, then another window activated.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Main && w->txtName->isVisible(); }, 10000));
        ASSERT_TRUE(testwm::Click(w->txtName, w->txtName->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->txtName->hasFocus(); }, 10000));
        ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+a")}));
        ASSERT_TRUE(testwm::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                                     typed}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->txtName->text() == typed; }, 10000))
            << w->txtName->text().toStdString();
        ASSERT_TRUE(testwm::Activate(&elsewhere));
        ASSERT_FALSE(Main->isActiveWindow());

        // 作成 clicked: the click activates the main window first.
        ClearBoxes();
        QWidget *compile = w->tolCmd->widgetForAction(w->actCompile);
        ASSERT_NE(compile, nullptr);
        ASSERT_TRUE(testwm::Click(compile, compile->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return scalar(k.stands.arg(s, typed)) == QLatin1String("t"); },
                                    20000))
            << Boxes.join(u'|').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Main->isActiveWindow(); }, 10000));
        EXPECT_EQ(scalar(k.stands.arg(s, first)), QStringLiteral("f"));
        for (const QString &b : Boxes)
            EXPECT_FALSE(b.contains(QStringLiteral("ERROR")) || b.contains(QStringLiteral("エラー"))) << b.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull() || !w->IsNew(); }, 20000));
        if (w)
            Close(w);
        Flush();
    }
}

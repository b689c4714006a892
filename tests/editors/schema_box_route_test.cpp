// The schema boxes of the editors, whose lists are read afresh when they drop down, worked with
// the keyboard on the real program: the list opens on the schema the box shows and Enter takes
// that same schema again; a schema chosen from the list stays exactly as the catalog holds it
// ("X_Cmp" and "x_cmp" are two schemas), also in a new object's box, whose lower-case input is
// for what the user types. Before, the refill left the first schema of the list current, so
// Enter put the first schema into the box, and a new trigger's table box was emptied with it.
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "core/kdsub_object.h"
#include "controls/kdstdctl.h"
#include "editors/constraint_editor.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "editors/trigger_editor.h"
#include "support/combo_keys.h"

#include <QCheckBox>
#include <QHash>
#include <QTreeWidget>
#include <memory>

namespace {

class SchemaBoxRouteTest : public editorroute::EditorRouteTest
{
protected:
    // Schemas whose names differ only in letter case; the program logs on to the mixed-case one,
    // whose name sorts after others of the test database (the upper-case one among them), so
    // that the first item of a schema list is another schema.
    void BeforeLogon() override
    {
        Upper = schema() + QStringLiteral("_Cmp");
        Lower = schema() + QStringLiteral("_cmp");
        Capitals = schema() + QStringLiteral("_CMP");
        Schemas = std::make_unique<testdb::ExtraSchemas>(QStringList{Upper, Lower, Capitals});
        for (const QString &s : {Upper, Lower, Capitals}) {
            const QString q = QuoteIdentifier(s, true);
            exec(QStringLiteral("CREATE TABLE %1.kept (id int)").arg(q));
            exec(QStringLiteral("CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'").arg(q));
        }
    }
    QString LogonSchema() const override { return Upper; }
    void SetOptions(TkdOption &option) override
    {
        editorroute::EditorRouteTest::SetOptions(option);
        option.UserFirst = true; // 接続スキーマを一番最初に表示する
    }
    void TearDown() override
    {
        editorroute::EditorRouteTest::TearDown();
        Schemas.reset();
    }
    // Works one schema box with the keyboard: the list opened and closed with Enter keeps the
    // schema shown; each of the two look-alike schemas chosen from the list stays itself, and
    // Enter on the list again keeps it.
    void CheckSchemaBox(QComboBox *Box, const QString &Shown)
    {
        SCOPED_TRACE(Box->objectName().toStdString());
        ASSERT_TRUE(Box->isEnabled());
        EXPECT_EQ(Box->currentText(), Shown);
        EXPECT_TRUE(combokeys::DropDownAndEnter(Box)) << "Enter took no item of the list";
        EXPECT_EQ(Box->currentText(), Shown);
        ASSERT_NE(Box->findText(Upper), 0) << "the first item is another schema";
        for (const QString &s : {Lower, Upper}) {
            const QString failed = combokeys::Choose(Box, s);
            ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
            EXPECT_EQ(Box->currentText(), s);
            EXPECT_TRUE(combokeys::DropDownAndEnter(Box));
            EXPECT_EQ(Box->currentText(), s);
        }
    }
    QString Upper, Lower, Capitals;
    std::unique_ptr<testdb::ExtraSchemas> Schemas;
};

} // namespace

TEST_F(SchemaBoxRouteTest, EveryNewObjectsSchemaBoxKeepsTheSchemaShownAndTheOneChosen)
{
    const char *const commands[] = {"actNewTable", "actNewIndex", "actNewView",  "actNewFunc", "actNewType",
                                    "actNewTrigger", "actNewSeq", "actNewConst", "actNewRule"};
    for (const char *command : commands) {
        SCOPED_TRACE(command);
        auto *w = NewObject<TObjectEditor>(command);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->cmbSchema, nullptr);
        CheckSchemaBox(w->cmbSchema, Upper);
        // The other schema boxes of the window, made usable as the user makes them.
        if (auto *t = qobject_cast<TfrmTrigger *>(w)) {
            ClickBox(t->chkConstraint);
            CheckSchemaBox(t->cmbRefSkm, Upper);
            CheckSchemaBox(t->cmbFncSkm, Upper);
        }
        if (auto *c = qobject_cast<TfrmConst *>(w)) {
            ChooseIn(c->cmbConstType, QStringLiteral("FOREIGN KEY"));
            CheckSchemaBox(c->cmbRefSchema, Upper);
        }
        Close(w);
    }
}

TEST_F(SchemaBoxRouteTest, ANewTriggerOfATableKeepsItsSchemaAndTableThroughEnter)
{
    auto *table = OpenListed<TfrmTable>(45, QStringLiteral("kept"));
    ASSERT_NE(table, nullptr);
    // The table's trigger node, then 新規作成 of its menu.
    QTreeWidgetItem *triggers = nullptr;
    for (int i = 0; i < table->lstConst->topLevelItemCount(); ++i)
        if (table->lstConst->topLevelItem(i)->text(0) == QLatin1String("TRIGGER"))
            triggers = table->lstConst->topLevelItem(i);
    ASSERT_NE(triggers, nullptr);
    table->lstConst->setCurrentItem(triggers);
    Flush();
    ASSERT_TRUE(table->mnuConstNew->isEnabled());
    table->mnuConstNew->trigger();
    Flush();
    auto *w = qobject_cast<TfrmTrigger *>(ActiveWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->SchemaText(), Upper);
    EXPECT_EQ(w->cmbTableName->currentText(), QStringLiteral("kept"));
    EXPECT_TRUE(combokeys::DropDownAndEnter(w->cmbSchema));
    EXPECT_EQ(w->SchemaText(), Upper);
    EXPECT_EQ(w->cmbTableName->currentText(), QStringLiteral("kept")) << "the table goes only with another schema";
    Close(w);
    Close(table);
}

// A schema with a long name, which another session may add at any time: the schema boxes of the
// windows that open afterwards keep their width (the window needs no more room than before, so
// it opens at the size the user gave it), and their lists show the long name whole. Before, a
// box took the width of its longest schema and the window grew with it.
TEST_F(SchemaBoxRouteTest, ALongSchemaNameWidensNoWindowAndShowsWholeInTheBoxesLists)
{
    struct Case {
        const char *Command;
        QComboBox *(*Box)(TObjectEditor *);
    };
    const Case cases[] = {
        {"actNewTable", [](TObjectEditor *w) -> QComboBox * { return w->cmbSchema; }},
        {"actNewView", [](TObjectEditor *w) -> QComboBox * { return w->cmbSchema; }},
        {"actNewFunc", [](TObjectEditor *w) -> QComboBox * { return w->cmbSchema; }},
        {"actNewConst", [](TObjectEditor *w) -> QComboBox * { return qobject_cast<TfrmConst *>(w)->cmbRefSchema; }},
    };
    // Opens the case's window with its box usable; nullptr when it did not open.
    auto open = [this](const Case &c) -> TObjectEditor * {
        auto *w = NewObject<TObjectEditor>(c.Command);
        if (auto *k = qobject_cast<TfrmConst *>(w))
            ChooseIn(k->cmbConstType, QStringLiteral("FOREIGN KEY"));
        return w;
    };
    QHash<QString, QSize> needed;
    for (const Case &c : cases) {
        TObjectEditor *w = open(c);
        ASSERT_NE(w, nullptr) << c.Command;
        needed.insert(QLatin1String(c.Command), w->minimumSizeHint());
        Close(w);
    }

    const QString name = QStringLiteral("schema_with_a_long_name_that_another_session_added_meanwhile_x");
    const testdb::ExtraSchemas wide({name});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Command);
        TObjectEditor *w = open(c);
        ASSERT_NE(w, nullptr);
        QComboBox *box = c.Box(w);
        ASSERT_NE(box, nullptr);
        ASSERT_GE(box->findText(name), 0) << "the box does not list the new schema";
        const QSize was = needed.value(QLatin1String(c.Command));
        EXPECT_EQ(w->minimumSizeHint(), was) << w->minimumSizeHint().width() << " wide instead of " << was.width();
        EXPECT_LT(box->width(), box->fontMetrics().horizontalAdvance(name));
        ASSERT_TRUE(combokeys::DropDown(box));
        QAbstractItemView *list = box->view();
        EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(name))
            << "the list is " << list->viewport()->width() << " wide";
        box->hidePopup();
        Flush();
        Close(w);
    }
}

// The widened list of a box that stands at the screen's right edge opens inside the screen:
// it grows to the left, never past the edge, so the long name is read whole.
TEST_F(SchemaBoxRouteTest, TheWidenedListOfABoxAtTheScreensRightEdgeStaysInsideTheScreen)
{
    const QString name = QStringLiteral("schema_with_a_long_name_standing_at_the_screens_right_edge_x");
    const testdb::ExtraSchemas wide({name});
    auto *w = NewObject<TObjectEditor>("actNewTable");
    ASSERT_NE(w, nullptr);
    QComboBox *box = w->cmbSchema;
    const QRect screen = box->screen()->availableGeometry();
    QWidget *window = box->window();
    window->move(window->pos() + QPoint(screen.right() - 4 - box->mapToGlobal(QPoint(box->width(), 0)).x(), 0));
    Flush();
    ASSERT_GE(box->mapToGlobal(QPoint(box->width(), 0)).x(), screen.right() - 40) << "the box stands at the right edge";
    ASSERT_TRUE(combokeys::DropDown(box));
    QWidget *popup = box->view()->window();
    EXPECT_TRUE(screen.contains(popup->frameGeometry()))
        << "list " << popup->frameGeometry().x() << "+" << popup->frameGeometry().width() << " on a screen to "
        << screen.right();
    EXPECT_GE(box->view()->viewport()->width(), box->view()->fontMetrics().horizontalAdvance(name));
    box->hidePopup();
    Flush();
    Close(w);
}

// With the login schema shown first, the tree lists the login schema itself first and its
// look-alikes once each in their own places. Before, the login schema was found without regard
// to case: "…_CMP", which sorts before it, was taken out and the login schema stood twice.
TEST_F(SchemaBoxRouteTest, TheTreeShowsTheLoginSchemaFirstAndItsLookAlikeOnce)
{
    ASSERT_GT(Conn->trvObject->topLevelItemCount(), 0);
    QTreeWidgetItem *root = Conn->trvObject->topLevelItem(0);
    QStringList schemas;
    for (int i = 0; i < root->childCount(); ++i) {
        schemas << ObjectTreeNodeName(root->child(i));
        // The caption shows the name as SQL writes it: the look-alikes are told apart.
        EXPECT_EQ(root->child(i)->text(0), CaptionName(schemas.last()));
    }
    ASSERT_FALSE(schemas.isEmpty());
    EXPECT_EQ(schemas.first(), Upper) << schemas.join(QStringLiteral(", ")).toStdString();
    auto *first = dynamic_cast<TkdTreeNode *>(root->child(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Data().toInt(), 126) << "the login schema's image";
    for (const QString &s : {Upper, Lower, Capitals})
        EXPECT_EQ(schemas.count(s), 1) << s.toStdString();
}

// The object tree follows the schemas of the database on the real program: a schema made in
// the SQL window (CREATE SCHEMA, F9) or by a script the script runner runs appears as soon as
// the connection window's catalog notice has run, one dropped there goes, and 表示 → 最新の情報に
// 更新 (F5) shows one that another session made. The user's place in the tree stays: the node
// selected and the nodes opened; a selected schema that went leaves its place to the database
// node and the list follows. The list shows the login schema's objects as soon as the logon has
// selected its node (before, it stayed empty, 「0個のオブジェクトがあります。」, until a click).
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "sqltools/fsql.h"
#include "sqltools/script_runner.h"
#include "support/testdb_program.h"

#include <QDropEvent>
#include <QFile>
#include <QPointer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class TreeSchemasRouteTest : public testdb::ProgramTest
{
protected:
    void SetOptions(TkdOption &option) override
    {
        option.UpdateToCommit = true;
        // A schema node lists the schema's objects.
        option.ShowLevel1 = true;
    }
    // A table in the login schema: its TABLE node lists a row once clicked.
    void BeforeLogon() override { exec(QStringLiteral("CREATE TABLE %1.listed (id int)").arg(schema())); }
    void TearDown() override
    {
        testdb::ProgramTest::TearDown();
        // What the program made: the schemas go with the test.
        testdb::ConnPtr c = testdb::connect();
        for (const QString &name : {Made(u"sqlwin"), Made(u"script"), Made(u"other")})
            testdb::exec(c.get(), QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(name));
    }
    // A schema beside the test's own, named after it.
    QString Made(QStringView what) const { return schema() + QLatin1Char('_') + what.toString(); }
    // The schema nodes of the tree (schemas first: the database node's children).
    QStringList TreeSchemas() const
    {
        QStringList names;
        QTreeWidgetItem *root = Conn->trvObject->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            names << ObjectTreeNodeName(root->child(i));
        return names;
    }
    QTreeWidgetItem *SchemaNode(const QString &name) const
    {
        QTreeWidgetItem *root = Conn->trvObject->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (ObjectTreeNodeName(root->child(i)) == name)
                return root->child(i);
        return nullptr;
    }
    // A new SQL window (Ctrl+S), the text typed in, run with F9.
    void RunInSQLWindow(const QString &text)
    {
        QApplication::setActiveWindow(Main);
        Main->setFocus();
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        ASSERT_NE(sql, nullptr);
        sql->txtSQL->setText(text);
        sql->txtSQL->setFocus();
        QTest::keyClick(sql->txtSQL, Qt::Key_F9);
        Flush();
        sql->close();
        Flush();
    }
    // The selected node: the names it and its parent stand for and its depth (0 the database).
    struct TSelected {
        QString Text, ParentText;
        int Level = -1;
    };
    TSelected Selected() const
    {
        TSelected s;
        QTreeWidgetItem *item = Conn->trvObject->currentItem();
        if (!item)
            return s;
        s.Text = ObjectTreeNodeName(item);
        s.ParentText = item->parent() ? ObjectTreeNodeName(item->parent()) : QString();
        s.Level = 0;
        for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            ++s.Level;
        return s;
    }
    // The boxes that told of a fault (an error or a warning); the SQL window's and the
    // script runner's reports of what they ran are no faults.
    QStringList Faults() const
    {
        QStringList texts;
        for (const MessageBoxRequest &r : Requests)
            if (const int icon = r.flags & 0xF0; icon == MB_ICONERROR || icon == MB_ICONWARNING)
                texts << r.text;
        return texts;
    }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(TreeSchemasRouteTest, TheListShowsTheLoginSchemasObjectsAtLogon)
{
    // Nothing clicked or typed since the logon.
    const TSelected sel = Selected();
    EXPECT_EQ(sel.Text, schema());
    EXPECT_EQ(sel.Level, 1);
    EXPECT_TRUE(WaitFor([this] {
        const TObjectListModel *m = Conn->lstObject->Model();
        return m->rowCount() == 1 && m->Row(0).Caption == QStringLiteral("listed") && !Conn->FListPane->Filling();
    })) << Conn->lstObject->Model()->rowCount();
    EXPECT_EQ(Main->StatusText(2), QStringLiteral("1個のオブジェクトがあります。"));
    EXPECT_TRUE(Faults().isEmpty()) << Faults().join(u'|').toStdString();
}

TEST_F(TreeSchemasRouteTest, SchemasMadeOrDroppedInTheSQLWindowOrByAScriptShowInTheTree)
{
    // The user's place: the login schema's TABLE node, selected.
    ASSERT_TRUE(ClickTreeNode(45));
    QTreeWidgetItem *login = SchemaNode(schema());
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->isExpanded());
    ASSERT_FALSE(TreeSchemas().contains(Made(u"sqlwin")));

    // CREATE SCHEMA in the SQL window.
    RunInSQLWindow(QStringLiteral("CREATE SCHEMA %1").arg(Made(u"sqlwin")));
    EXPECT_TRUE(WaitFor([this] { return TreeSchemas().contains(Made(u"sqlwin")); }, 10000))
        << TreeSchemas().join(u',').toStdString() << " " << Boxes.join(u'|').toStdString();
    // The tree is in the catalog's order, and the user's place stays.
    QStringList sorted = TreeSchemas();
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return CompareObjectNames(a, b) < 0;
    });
    EXPECT_EQ(TreeSchemas(), sorted);
    TSelected sel = Selected();
    EXPECT_EQ(sel.Text, QStringLiteral("TABLE"));
    EXPECT_EQ(sel.ParentText, schema());
    ASSERT_NE(SchemaNode(schema()), nullptr);
    EXPECT_TRUE(SchemaNode(schema())->isExpanded());

    // A script the script runner runs (a plain backup restored that way makes schemas too).
    const QString path = Dir.filePath(QStringLiteral("restore.sql"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("CREATE SCHEMA %1;\nCREATE TABLE %1.restored (id int);\n").arg(Made(u"script")).toUtf8());
    }
    ASSERT_TRUE(Command(QStringLiteral("actViewScript")));
    auto *runner = qobject_cast<TfrmExecScript *>(ActiveWindow());
    ASSERT_NE(runner, nullptr);
    runner->AddToRunList({path});
    Answers = {IDYES, IDOK};
    runner->actExec->trigger();
    Flush();
    EXPECT_TRUE(WaitFor([this] { return TreeSchemas().contains(Made(u"script")); }, 10000))
        << TreeSchemas().join(u',').toStdString() << " " << Boxes.join(u'|').toStdString();
    runner->close();
    Flush();

    // The new schema's node, selected, then dropped in the SQL window: the database node is
    // selected and the list shows what it shows.
    QTreeWidgetItem *made = SchemaNode(Made(u"sqlwin"));
    ASSERT_NE(made, nullptr);
    Conn->trvObject->setCurrentItem(made);
    Flush();
    RunInSQLWindow(QStringLiteral("DROP SCHEMA %1").arg(Made(u"sqlwin")));
    EXPECT_TRUE(WaitFor([this] { return !TreeSchemas().contains(Made(u"sqlwin")); }, 10000))
        << TreeSchemas().join(u',').toStdString();
    sel = Selected();
    EXPECT_EQ(sel.Level, 0);
    EXPECT_TRUE(Faults().isEmpty()) << Faults().join(u'|').toStdString();
}

TEST_F(TreeSchemasRouteTest, F5ShowsASchemaAnotherSessionMade)
{
    ASSERT_TRUE(ClickTreeNode(45));
    exec(QStringLiteral("CREATE SCHEMA %1").arg(Made(u"other")));
    Flush();
    // Nothing this program did: the tree does not know it yet.
    EXPECT_FALSE(TreeSchemas().contains(Made(u"other")));
    // 表示 → 最新の情報に更新, by its key, with the connection window in front.
    ShowThroughTaskBar(Conn);
    Conn->trvObject->setFocus();
    Key(Qt::Key_F5);
    EXPECT_TRUE(WaitFor([this] { return TreeSchemas().contains(Made(u"other")); }, 10000))
        << TreeSchemas().join(u',').toStdString();
    const TSelected sel = Selected();
    EXPECT_EQ(sel.Text, QStringLiteral("TABLE"));
    EXPECT_EQ(sel.ParentText, schema());
    // Dropped by the other session: F5 takes it away again.
    exec(QStringLiteral("DROP SCHEMA %1").arg(Made(u"other")));
    Key(Qt::Key_F5);
    EXPECT_TRUE(WaitFor([this] { return !TreeSchemas().contains(Made(u"other")); }, 10000));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

// The list shows what the selected node shows: a change of the 表示 box or of the tree order
// that selects another node refills the list for it, as a click on that node would, so the
// list never keeps another schema's objects under a tree that no longer shows that schema.
TEST_F(TreeSchemasRouteTest, TheListFollowsTheNodeADisplayOrOrderChangeSelects)
{
    TkdOption::Global().ShowLevel0 = true;
    TkdOption::Global().ShowLevel1 = true;
    exec(QStringLiteral("CREATE SCHEMA %1").arg(Made(u"other")));
    exec(QStringLiteral("CREATE TABLE %1.elsewhere (id int)").arg(Made(u"other")));
    ShowThroughTaskBar(Conn);
    Conn->trvObject->setFocus();
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitFor([this] { return SchemaNode(Made(u"other")) != nullptr; }, 20000));
    auto listed = [this](const QString &name) {
        TObjectListModel *m = Conn->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->Row(r).Caption == name)
                return true;
        return false;
    };
    struct Case {
        const char *What;
        std::function<void()> Change;
        bool OtherSchemaStays; // the node selected afterwards still shows the other schema
    };
    const std::vector<Case> cases = {
        {"表示: ログインスキーマのみ",
         [this] {
             Conn->FTreePane->cmbTree->setCurrentIndex(1);
             Q_EMIT Conn->FTreePane->cmbTree->activated(1);
         },
         false},
        {"オブジェクトタイプ順",
         [this] { QTest::mouseClick(Conn->FTreePane->btnTree2, Qt::LeftButton); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Back to every schema in schema order, the other schema's TABLE node clicked.
        if (Conn->FTreePane->btnTree2->isChecked())
            QTest::mouseClick(Conn->FTreePane->btnTree1, Qt::LeftButton);
        if (Conn->FTreePane->Disp() != 0) {
            Conn->FTreePane->cmbTree->setCurrentIndex(0);
            Q_EMIT Conn->FTreePane->cmbTree->activated(0);
        }
        ASSERT_TRUE(WaitFor([this] { return SchemaNode(Made(u"other")) != nullptr; }));
        QTreeWidgetItem *other = SchemaNode(Made(u"other"));
        other->setExpanded(true);
        QTreeWidgetItem *tables = nullptr;
        for (int i = 0; i < other->childCount(); ++i)
            if (static_cast<TkdTreeNode *>(other->child(i))->Data().toInt() == 45)
                tables = other->child(i);
        ASSERT_NE(tables, nullptr);
        ASSERT_TRUE(WaitFor([this] { return !Conn->FListPane->Filling(); }));
        Conn->trvObject->scrollToItem(tables);
        QTest::mouseClick(Conn->trvObject->viewport(), Qt::LeftButton, Qt::NoModifier,
                          Conn->trvObject->visualItemRect(tables).center());
        ASSERT_TRUE(WaitFor([&] { return listed(QStringLiteral("elsewhere")) && !Conn->FListPane->Filling(); }));
        ASSERT_FALSE(listed(QStringLiteral("listed")));

        c.Change();
        // The node now selected shows the login schema's objects (a schema node or the
        // database node, both filling the list with the options on).
        EXPECT_TRUE(WaitFor([&] { return listed(QStringLiteral("listed")) && !Conn->FListPane->Filling(); }))
            << ObjectTreeNodeName(Conn->trvObject->currentItem()).toStdString();
        EXPECT_EQ(listed(QStringLiteral("elsewhere")), c.OtherSchemaStays);
    }
    EXPECT_TRUE(Faults().isEmpty()) << Faults().join(u'|').toStdString();
}

// A node clicked just before the window closes: the list does not follow it over the closed
// connection (before, the change's delay ran out during the closing and the list was read on
// the closed connection, which showed an error box).
TEST_F(TreeSchemasRouteTest, ANodeClickedJustBeforeTheWindowClosesReadsNothingAfterTheClose)
{
    ASSERT_TRUE(WaitFor([this] { return !Conn->FListPane->Filling(); }));
    QTreeWidgetItem *root = Conn->trvObject->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    Conn->trvObject->scrollToItem(root);
    QTest::mouseClick(Conn->trvObject->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Conn->trvObject->visualItemRect(root).center());
    QPointer<TfrmObject> window(Conn);
    ASSERT_TRUE(window->close());
    // The window is not deleted yet (that waits for the event loop): nothing of its tree is
    // left to be read.
    ASSERT_FALSE(window.isNull());
    EXPECT_FALSE(window->FTreePane->TakePendingChange());
    Conn = nullptr;
    Flush();
    EXPECT_TRUE(Faults().isEmpty()) << Faults().join(u'|').toStdString();
}

// The connection window as the user reaches it on the real program: logging off closes every
// window that works on the connection (after asking about unsaved changes), and a refusal keeps
// the connection and its windows as they were.
#include "browser/flogon.h"
#include "browser/objtree.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kdopeners.h"
#include "editors/constraint_editor.h"
#include "editors/index_editor.h"
#include "editors/table_editor.h"
#include "support/modal.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ConnectionRouteTest : public testdb::ProgramTest
{
protected:
    // The main window's new-object tool bar: a new table in the current connection.
    TfrmTable *NewTableFromTheToolBar()
    {
        auto *bar = Main->findChild<QToolBar *>(QStringLiteral("pnlNewObj"));
        if (!bar || bar->actions().isEmpty())
            return nullptr;
        QToolButton *button = ToolButton(bar->actions().first());
        if (!button)
            return nullptr;
        button->click();
        Flush();
        return qobject_cast<TfrmTable *>(ActiveWindow());
    }
};

} // namespace

TEST_F(ConnectionRouteTest, LogOffClosesEveryWindowOfTheConnectionAfterItsQuestion)
{
    TfrmTable *table = NewTableFromTheToolBar();
    ASSERT_NE(table, nullptr);
    table->txtName->setFocus();
    QTest::keyClicks(table->txtName, QStringLiteral("newtab"));
    Flush();
    ASSERT_TRUE(table->Modified());
    Key(Qt::Key_S, Qt::ControlModifier); // an SQL window of the same connection
    // (a key pressed while a read of the editor waits for the server acts once it has ended)
    ASSERT_TRUE(WaitFor([this] { return Child<TfrmSQL>() != nullptr; }, 10000));

    // Cancel at the editor's question: nothing closes, the connection stays usable.
    Answers = {IDCANCEL};
    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests.front().flags & 0xF, MB_YESNOCANCEL);
    EXPECT_EQ(Main->Connections().size(), 1);
    EXPECT_NE(Child<TfrmTable>(), nullptr);
    EXPECT_NE(Child<TfrmSQL>(), nullptr);
    EXPECT_TRUE(Conn->dbsMain()->isConnected());
    EXPECT_TRUE(Conn->dbsMain()->inTransaction());

    // No: the editor closes unsaved, and the connection window takes every window with it.
    Requests.clear();
    Answers = {IDNO};
    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    EXPECT_EQ(Requests.size(), 1u); // asked once, not again while closing
    EXPECT_TRUE(Main->Connections().isEmpty());
    EXPECT_TRUE(Main->ChildWindows().isEmpty());
    EXPECT_FALSE(Action(QStringLiteral("actDBCommit"))->isEnabled());
    EXPECT_FALSE(Action(QStringLiteral("actViewSQL"))->isEnabled());
    // The keys of the gone windows reach nothing.
    Key(Qt::Key_F9);
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Main->ChildWindows().isEmpty());
}

TEST_F(ConnectionRouteTest, AWindowClosedWithItsConnectionKeepsItsStoredLayout)
{
    // Room for the editor's size: a window larger than the work area opens fitted into it.
    Main->resize(1600, 1000);
    Flush();
    TfrmTable *table = NewTableFromTheToolBar();
    ASSERT_NE(table, nullptr);
    QMdiSubWindow *frame = qobject_cast<QMdiSubWindow *>(table->parentWidget());
    ASSERT_NE(frame, nullptr);
    frame->resize(frame->width() + 37, frame->height() + 23);
    Flush();
    const QSize size = table->size();
    ASSERT_TRUE(Command(QStringLiteral("actDBLogoff")));
    ASSERT_TRUE(Main->ChildWindows().isEmpty());
    // Opened again, the editor has the size it had when the connection closed.
    TfrmObject *again = nullptr;
    RunLogon({testdb::params().host, testdb::params().port, testdb::params().database, schema(),
              testdb::params().user, testdb::params().password},
             true);
    ASSERT_EQ(Main->Connections().size(), 1);
    again = dynamic_cast<TfrmObject *>(Main->Connections().first());
    ASSERT_NE(again, nullptr);
    TfrmTable *reopened = NewTableFromTheToolBar();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->size(), size);
}

// The tree pop-up's 接続 on the login schema opens the logon dialog preset for a second
// connection of the same user to the same database and schema; with the password it opens
// a second connection window (the key had no opener, so the command said "not available").
TEST_F(ConnectionRouteTest, TheTreePopupsConnectOpensALogonPresetForTheSchema)
{
    const testdb::Params &p = testdb::params();
    ClickTreeNode(126); // the login schema's node (its list may stay empty)
    auto *connect = Conn->findChild<QAction *>(QStringLiteral("actLogon"));
    ASSERT_NE(connect, nullptr);
    QStringList preset;
    RunWithLogonDialog([connect] { connect->trigger(); }, [&](TfrmLogon *d) {
        preset = {d->txtHost->text(), d->txtPort->text(), d->txtDatabase->text(), d->txtSchema->text(),
                  d->txtUserID->text(), d->txtPassword->text()};
        d->txtPassword->setText(p.password);
    });
    EXPECT_EQ(preset, QStringList({p.host, p.port, p.database, schema(), p.user, QString()}));
    EXPECT_FALSE(Boxes.contains(kdopeners::NotAvailableText())) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Main->Connections().size(), 2);
}

// 接続 presets the logon's schema only from a schema: the schema node itself, or the schema
// above a kind node of the schemas-first tree; a kind's caption and the database give none.
// The tree pop-up, opened with the mouse, offers 接続 on schema nodes only; the command itself,
// run with another node current, never took a kind's caption for a schema (before, the
// dialog's schema box read "TABLE").
TEST_F(ConnectionRouteTest, TheConnectCommandTakesASchemaOnlyFromASchemaNode)
{
    QTreeWidget *tree = Conn->trvObject;
    QAction *connect = Conn->findChild<QAction *>(QStringLiteral("actLogon"));
    ASSERT_NE(connect, nullptr);
    // The pop-up opened on a node with the right mouse button: whether it offers 接続.
    auto popupOffersConnect = [&](QTreeWidgetItem *item) {
        tree->scrollToItem(item);
        const QPoint at = tree->visualItemRect(item).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &e);
        Flush();
        EXPECT_TRUE(Conn->popTree->isVisible());
        EXPECT_EQ(tree->currentItem(), item);
        const bool offered = connect->isVisible();
        Conn->popTree->hide();
        Flush();
        return offered;
    };
    // The schema the logon dialog shows when Run opens it; the dialog is then cancelled.
    auto presetSchema = [&](const std::function<void()> &Run) {
        QString schemaBox = QStringLiteral("<no dialog>");
        WhileModalShows<TfrmLogon>(Run, [&](TfrmLogon *d) {
            schemaBox = d->txtSchema->text();
            d->btnCancel->click();
        });
        return schemaBox;
    };
    auto node = [&](int Image, QTreeWidgetItem *Under = nullptr) -> QTreeWidgetItem * {
        QTreeWidgetItem *found = nullptr;
        std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
            auto *n = dynamic_cast<TkdTreeNode *>(i);
            if (!found && n && n->Data().toInt() == Image)
                found = i;
            for (int c = 0; c < i->childCount() && !found; ++c)
                walk(i->child(c));
        };
        walk(Under ? Under : tree->topLevelItem(0));
        return found;
    };

    // The login schema's node: offered, and chosen from the pop-up with the mouse.
    QTreeWidgetItem *login = node(126);
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(popupOffersConnect(login));
    const QString fromPopup = presetSchema([&] {
        const QPoint at = tree->visualItemRect(login).center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &e);
        Flush();
        QTest::mouseClick(Conn->popTree, Qt::LeftButton, {}, Conn->popTree->actionGeometry(connect).center());
    });
    EXPECT_EQ(fromPopup, schema());

    // Every other node: not offered; the command run there presets the schema above the node,
    // or none.
    QTreeWidgetItem *tables = node(45, login);
    ASSERT_NE(tables, nullptr);
    ASSERT_EQ(tables->text(0), QStringLiteral("TABLE"));
    EXPECT_FALSE(popupOffersConnect(tables));
    EXPECT_EQ(presetSchema([&] { connect->trigger(); }), schema()) << "a kind node below the schema";
    EXPECT_FALSE(popupOffersConnect(tree->topLevelItem(0)));
    EXPECT_EQ(presetSchema([&] { connect->trigger(); }), QString()) << "the database";

    // The kinds-first tree: a kind node gives none, a schema below it its own name.
    QTest::mouseClick(Conn->FTreePane->btnTree2, Qt::LeftButton);
    Flush();
    ASSERT_EQ(TkdOption::Global().TreeSort, 1);
    QTreeWidgetItem *kind = node(45);
    ASSERT_NE(kind, nullptr);
    ASSERT_EQ(kind->parent(), tree->topLevelItem(0));
    EXPECT_FALSE(popupOffersConnect(kind));
    EXPECT_EQ(presetSchema([&] { connect->trigger(); }), QString()) << "a kind node of the kinds-first tree";
    QTreeWidgetItem *loginBelowKind = node(126, kind);
    ASSERT_NE(loginBelowKind, nullptr);
    EXPECT_TRUE(popupOffersConnect(loginBelowKind));
    EXPECT_EQ(presetSchema([&] { connect->trigger(); }), schema());
    EXPECT_EQ(Main->Connections().size(), 1);
}

namespace {

class ObjectMenuRouteTest : public ConnectionRouteTest
{
protected:
    // The login schema's node lists every kind of object (its tree button pressed).
    void SetOptions(TkdOption &o) override
    {
        ConnectionRouteTest::SetOptions(o);
        o.ShowLevel1 = true;
    }
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.emp (id int, n int CONSTRAINT emp_n_check CHECK (n > 0))").arg(schema()));
        exec(QStringLiteral("CREATE INDEX emp_n_idx ON %1.emp (n)").arg(schema()));
    }
    // The menu the menu bar opens for Alt+`key` pressed on the focused control.
    QMenu *AltMenu(int key)
    {
        Key(key, Qt::AltModifier);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
};

} // namespace

// 相関 - クロスリファレンス(&F) of the object menu (Alt+O, F) over a table, an index and a
// constraint: the table's editor opens on its reference page; the index and the constraint are
// only deselected. Their editors opened as well.
TEST_F(ObjectMenuRouteTest, CrossReferenceOpensTheTableAndOnlyDeselectsTheIndexAndTheConstraint)
{
    // Every kind of the login schema (its node is the current one as the window opens: a
    // click on the tables first, then on it).
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(ClickTreeNode(126));
    ASSERT_TRUE(ClickListRow(QStringLiteral("emp")));
    ASSERT_TRUE(ClickListRow(QStringLiteral("emp_n_idx"), Qt::ControlModifier));
    ASSERT_TRUE(ClickListRow(QStringLiteral("emp_n_check"), Qt::ControlModifier));
    ASSERT_EQ(Conn->SelectedObjectCount(), 3);
    QMenu *menu = AltMenu(Qt::Key_O);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("オブジェクトリスト(&O)"));
    QTest::keyClick(menu, Qt::Key_F);
    Flush();
    auto *table = Child<TfrmTable>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->pagObject->tabText(table->pagObject->currentIndex()), QStringLiteral("相関"));
    EXPECT_EQ(Child<TfrmIndex>(), nullptr);
    EXPECT_EQ(Child<TfrmConst>(), nullptr);
    EXPECT_EQ(Conn->SelectedObjectCount(), 0);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
}

// On an index or a constraint alone 相関 is not offered: they have no reference page, and the
// entry stood enabled while Alt+O, F only deselected the row. The table beside them offers it
// (above).
TEST_F(ObjectMenuRouteTest, CrossReferenceIsNotOfferedForAnIndexOrAConstraintAlone)
{
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(ClickTreeNode(126));
    for (const QString &name : {QStringLiteral("emp_n_idx"), QStringLiteral("emp_n_check")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(ClickListRow(name));
        ASSERT_EQ(Conn->SelectedObjectCount(), 1);
        QMenu *menu = AltMenu(Qt::Key_O);
        ASSERT_NE(menu, nullptr);
        QAction *cross = MenuItem(menu, QStringLiteral("相関 - クロスリファレンス(&F)"));
        ASSERT_NE(cross, nullptr);
        EXPECT_FALSE(cross->isEnabled());
        EXPECT_TRUE(MenuItem(menu, QStringLiteral("定義情報を開く"))->isEnabled());
        menu->close();
        Flush();
    }
    EXPECT_EQ(Child<TfrmIndex>(), nullptr);
    EXPECT_EQ(Child<TfrmConst>(), nullptr);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
}

// データを開く(件数指定) asks for the record count with its prompt "レコード件数" on one line, the
// whole text shown (it broke onto two lines).
TEST_F(ObjectMenuRouteTest, OpenDataWithACountAsksWithItsPromptOnOneLine)
{
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(ClickListRow(QStringLiteral("emp")));
    QMenu *menu = AltMenu(Qt::Key_O);
    ASSERT_NE(menu, nullptr);
    QAction *item = MenuItem(menu, QStringLiteral("データを開く(件数指定)"));
    ASSERT_NE(item, nullptr);
    // The real dialog, not the test's answers.
    MessageBoxHook answers = SetMessageBoxHook({});
    QString prompt;
    int lines = 0;
    bool whole = false;
    const bool shown = WhileModalShows<TkdInputQueryDialog>(
        [&] { QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center()); },
        [&](TkdInputQueryDialog *d) {
            QLabel *label = d->PromptLabel();
            prompt = label->text();
            lines = label->height() / label->fontMetrics().lineSpacing();
            whole = label->width() >= label->fontMetrics().horizontalAdvance(prompt)
                    && d->rect().contains(label->geometry());
            if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
                EXPECT_TRUE(d->grab().save(dir + QStringLiteral("/open-data-count.png")));
            }
            d->reject();
        });
    Flush();
    SetMessageBoxHook(answers);
    EXPECT_TRUE(shown);
    EXPECT_EQ(prompt, QStringLiteral("レコード件数"));
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(whole);
    EXPECT_EQ(Child<TfrmTable>(), nullptr); // cancelled: nothing opens
}

// The connection window as the user reaches it on the real program: logging off closes every
// window that works on the connection (after asking about unsaved changes), and a refusal keeps
// the connection and its windows as they were.
#include "browser/flogon.h"
#include "controls/kdstdctl.h"
#include "core/kdopeners.h"
#include "editors/table_editor.h"
#include "sqltools/fsql.h"
#include "support/testdb_program.h"

#include <QLineEdit>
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
    ASSERT_NE(Child<TfrmSQL>(), nullptr);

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
    QObject guard;
    std::function<void()> answer = [&] {
        auto *d = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(10, &guard, answer);
            return;
        }
        preset = {d->txtHost->text(), d->txtPort->text(), d->txtDatabase->text(), d->txtSchema->text(),
                  d->txtUserID->text(), d->txtPassword->text()};
        d->txtPassword->setText(p.password);
        d->btnOk->click();
    };
    QTimer::singleShot(0, &guard, answer);
    connect->trigger();
    Flush();
    EXPECT_EQ(preset, QStringList({p.host, p.port, p.database, schema(), p.user, QString()}));
    EXPECT_FALSE(Boxes.contains(kdopeners::NotAvailableText())) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Main->Connections().size(), 2);
}

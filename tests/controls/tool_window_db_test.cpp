// The tool-window scaffold on the sandbox server, through the first window that stands on it
// (the user list) opened as the user opens it: the main window's 管理 menu and the connection
// window's tree command, with the openers the program registers. Two connection windows (the
// test database and the sample database) show that the box retargets the window, that a
// window closes with its connection, that the stored size survives a maximised close, and
// that a window whose first load fails leaves nothing behind. The SQL window's box, filled
// by the same routine, carries the schema and its connection windows.
#include "controls/kdcomctrls.h"
#include "controls/tool_window.h"
#include "core/kdreg.h"
#include "editors/editor_fixture.h"
#include "editors/user_list.h"
#include "main/program_windows.h"
#include "sqltools/fsql.h"
#include "support/testdb.h"

#include <QMdiArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

class ToolWindowTest : public EditorDbTest
{
protected:
    void SetUp() override
    {
        EditorDbTest::SetUp();
        RegisterProgramWindows();
        Main->activateWindow();
        FlushEvents();
    }
    void TearDown() override
    {
        EditorDbTest::TearDown();
        UnregisterProgramWindows();
    }
    // A second connection window, on the sample database.
    TfrmObject *OpenSample()
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *b = TfrmObject::Create({p.host, p.port, p.sampleDatabase, QStringLiteral("public"), p.user, p.password});
        FlushEvents();
        return b;
    }
    // The user list of the main window's current connection, opened from the 管理 menu.
    TfrmUserList *OpenFromMenu()
    {
        Main->FindAction(QStringLiteral("actAdminUser"))->trigger();
        FlushEvents();
        return qobject_cast<TfrmUserList *>(ActiveWindow());
    }
    QWidget *ActiveWindow() const
    {
        QMdiSubWindow *sub = Main->mdiMain->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    static QMdiSubWindow *Frame(QWidget *w) { return qobject_cast<QMdiSubWindow *>(w->parentWidget()); }
    QList<TfrmUserList *> Lists() const
    {
        QList<TfrmUserList *> lists;
        for (QWidget *w : Main->ChildWindows())
            if (auto *l = qobject_cast<TfrmUserList *>(w))
                lists << l;
        return lists;
    }
    static void CloseWindow(QWidget *w)
    {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
            sub->close();
        else
            w->close();
        FlushEvents();
    }
    static QStringList BoxItems(QComboBox *box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
    static bool ListHolds(TfrmUserList *w, const QString &name)
    {
        return !w->lstObject->findItems(name, Qt::MatchExactly, 0).isEmpty();
    }
    static QSize StoredSize(const QString &key)
    {
        TkdRegistry &reg = SharedRegistry();
        reg.OpenKey(QString::fromUtf16(kMainKey) + QStringLiteral("\\GUI\\") + key, true);
        const QSize size(reg.GetInteger(QStringLiteral("Width"), -1), reg.GetInteger(QStringLiteral("Height"), -1));
        reg.CloseKey();
        return size;
    }
};

TEST_F(ToolWindowTest, OneWindowPerClassAndCaptionFromBothCommands)
{
    TfrmUserList *w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "ユーザー情報 - " + Conn->Identity());
    EXPECT_EQ(w->TaskCaption(), FormatRecParam(Conn->RecParam(), 0, true));
    EXPECT_EQ(w->OwnerForm(), Conn);
    // The window's menu joins the main menu while it is active; the tool bar's buttons are
    // at least 78 wide.
    EXPECT_TRUE(Main->menuBar()->actions().contains(w->mnuObject->menuAction()));
    for (QToolButton *b : w->tolCmd->findChildren<QToolButton *>())
        if (b->isVisible())
            EXPECT_GE(b->width(), 78) << b->text().toStdString();
    // The connection box is wide enough for its whole text while the window has room (it
    // was held at 24 characters and cut the port of a local server).
    {
        QComboBox *box = w->cmbDBName;
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.frame = true;
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText())) << box->currentText().toStdString();
    }

    // A second open, from either command, raises the first.
    Conn->FormActivate();
    FlushEvents();
    Main->FindAction(QStringLiteral("actAdminUser"))->trigger();
    FlushEvents();
    EXPECT_EQ(Lists().size(), 1);
    EXPECT_EQ(ActiveWindow(), w);
    Conn->FormActivate();
    FlushEvents();
    Conn->Action(QStringLiteral("actUser"))->trigger();
    FlushEvents();
    EXPECT_EQ(Lists().size(), 1);
    EXPECT_EQ(ActiveWindow(), w);

    // Another connection has a window of its own.
    TfrmObject *b = OpenSample();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(Main->CurrentForm(), b);
    TfrmUserList *other = OpenFromMenu();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, w);
    EXPECT_EQ(other->windowTitle(), "ユーザー情報 - " + b->Identity());
    EXPECT_EQ(Lists().size(), 2);
}

TEST_F(ToolWindowTest, TheBoxRetargetsCaptionTaskCaptionOwnerAndData)
{
    TfrmObject *b = OpenSample();
    ASSERT_NE(b, nullptr);
    Conn->FormActivate();
    FlushEvents();
    TfrmUserList *w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(BoxItems(w->cmbDBName), (QStringList{Conn->Identity(), b->Identity()}));
    EXPECT_EQ(w->cmbDBName->currentText(), Conn->Identity());
    w->SetTab(4);
    FlushEvents();
    EXPECT_TRUE(ListHolds(w, schema()));
    EXPECT_FALSE(ListHolds(w, "sales"));

    w->cmbDBName->setCurrentIndex(1);
    FlushEvents();
    EXPECT_EQ(w->OwnerForm(), b);
    EXPECT_EQ(w->windowTitle(), "ユーザー情報 - " + b->Identity());
    EXPECT_EQ(w->TaskCaption(), FormatRecParam(b->RecParam(), 0, true));
    EXPECT_TRUE(ListHolds(w, "sales")) << "the sample database's schemas";
    EXPECT_FALSE(ListHolds(w, schema()));

    // Back again.
    w->cmbDBName->setCurrentIndex(0);
    FlushEvents();
    EXPECT_EQ(w->OwnerForm(), Conn);
    EXPECT_TRUE(ListHolds(w, schema()));
}

TEST_F(ToolWindowTest, ClosesWhenTheChosenOrTheLastConnectionCloses)
{
    TfrmObject *b = OpenSample();
    ASSERT_NE(b, nullptr);
    Conn->FormActivate();
    FlushEvents();
    QPointer<TfrmUserList> moved = OpenFromMenu();
    ASSERT_TRUE(moved);
    moved->cmbDBName->setCurrentIndex(1); // now on b
    FlushEvents();
    b->FormActivate();
    FlushEvents();
    ASSERT_EQ(Lists().size(), 1) << "the moved window has b's caption and is raised";
    // A window that stays on Conn.
    Conn->FormActivate();
    FlushEvents();
    QPointer<TfrmUserList> stays = OpenFromMenu();
    ASSERT_TRUE(stays);
    ASSERT_NE(stays.data(), moved.data());

    // Closing Conn closes the window on it; the one moved to b stays, its box without Conn.
    CloseWindow(Conn);
    Conn = nullptr;
    EXPECT_FALSE(stays);
    ASSERT_TRUE(moved);
    EXPECT_EQ(BoxItems(moved->cmbDBName), QStringList{b->Identity()});
    EXPECT_EQ(moved->cmbDBName->currentText(), b->Identity());
    // Closing the last connection closes it too.
    CloseWindow(b);
    EXPECT_FALSE(moved);
}

TEST_F(ToolWindowTest, TwoConnectionWindowsOfOneLogonEachKeepTheirOwnWindow)
{
    // The same logon twice gives two items of the same text: the window opened from the
    // second works on the second (it took the first item of that text and ran its reads and
    // commands on the first connection), also after the box is copied again.
    const testdb::Params &p = testdb::params();
    TfrmObject *twin = TfrmObject::Create({p.host, p.port, p.database, schema(), p.user, p.password});
    FlushEvents();
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(twin->Identity(), Conn->Identity());
    ASSERT_EQ(Main->CurrentForm(), twin);
    TfrmUserList *w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->OwnerForm(), twin);
    EXPECT_EQ(w->cmbDBName->currentIndex(), 1);
    TfrmObject *b = OpenSample(); // the set of connections changes: the box is copied again
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(w->OwnerForm(), twin);
    EXPECT_EQ(w->cmbDBName->currentIndex(), 1);
    // The first of the two closes: the window stays on the second.
    QPointer<TfrmUserList> keep(w);
    CloseWindow(Conn);
    Conn = nullptr;
    ASSERT_TRUE(keep);
    EXPECT_EQ(w->OwnerForm(), twin);
    EXPECT_EQ(BoxItems(w->cmbDBName), (QStringList{twin->Identity(), b->Identity()}));
    EXPECT_EQ(w->cmbDBName->currentIndex(), 0);
}

TEST_F(ToolWindowTest, AMaximisedCloseKeepsTheStoredSize)
{
    TfrmUserList *w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    QMdiSubWindow *sub = Frame(w);
    ASSERT_NE(sub, nullptr);
    sub->resize(1000, 420);
    FlushEvents();
    const QSize normal = w->size();
    CloseWindow(w);
    EXPECT_EQ(StoredSize("USERLIST"), normal);

    w = OpenFromMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), normal) << "the stored size comes back";
    Frame(w)->showMaximized();
    FlushEvents();
    ASSERT_NE(w->size(), normal);
    CloseWindow(w);
    EXPECT_EQ(StoredSize("USERLIST"), normal) << "a maximised window leaves the stored size";
}

TEST_F(ToolWindowTest, AFirstLoadThatFailsShowsOnceAndLeavesNoWindow)
{
    // The connection window's session ends on the server: the list's first read fails.
    const int pid = Conn->GetMySID();
    ASSERT_GT(pid, 0);
    exec(QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid));
    TBoxes boxes;
    const qsizetype before = Main->ChildWindows().size();
    Main->FindAction(QStringLiteral("actAdminUser"))->trigger();
    FlushEvents();
    EXPECT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(" | ").toStdString();
    if (!boxes.Flags.isEmpty())
        EXPECT_EQ(boxes.Flags.first() & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(Lists().isEmpty());
    EXPECT_EQ(Main->ChildWindows().size(), before);
}

TEST_F(ToolWindowTest, TheSqlWindowsBoxShowsTheSchemaAndSwitchesConnection)
{
    TfrmObject *b = OpenSample();
    ASSERT_NE(b, nullptr);
    Conn->FormActivate();
    FlushEvents();
    Main->FindAction(QStringLiteral("actViewSQL"))->trigger();
    FlushEvents();
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(BoxItems(sql->cmbDBName), (QStringList{TfrmSQL::BoxText(Conn), TfrmSQL::BoxText(b)}));
    EXPECT_EQ(sql->cmbDBName->currentText(), TfrmSQL::BoxText(Conn));
    EXPECT_TRUE(TfrmSQL::BoxText(Conn).endsWith(":" + schema()));
    sql->cmbDBName->setCurrentIndex(1);
    emit sql->cmbDBName->activated(1);
    FlushEvents();
    EXPECT_EQ(sql->OwnerForm(), b);
    // A change of the open connections keeps the chosen one.
    CloseWindow(Conn);
    Conn = nullptr;
    EXPECT_EQ(sql->cmbDBName->currentText(), TfrmSQL::BoxText(b));
    EXPECT_EQ(sql->OwnerForm(), b);
}

} // namespace

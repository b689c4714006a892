// Where the focus starts in the windows of the first hour, under a real window manager (keys
// through the X server): the connection window after the logon starts in its object tree, Tab
// goes from the tree to the list, and the full-text search dialog starts in its search text.
// Before, the connection window started on the tree-order buttons above the tree (five to seven
// Tabs before the list), and 全文検索 on its 開始 button, so the text typed at once went nowhere.
// A window opened from the list gives the focus back to the list when it closes: before, the
// focus went to a control the connection window had held at some earlier time (its find box),
// so the next name typed to pick a row went into the find box.
// Each step waits for what the next one needs, never for a time: the list in front with the
// focus and its rows read before a name is typed, the table's own row picked (no other row's
// name begins with the table's, so the pick never depends on which row was current) before
// the keys that open its window.
#include "browser/fgrep.h"
#include "browser/fobject.h"
#include "browser/objlist.h"
#include "browser/objtree.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using FirstFocusRouteTest = testdb::ProgramTest;

TEST_F(FirstFocusRouteTest, TheConnectionWindowStartsInItsTreeAndTheSearchDialogInItsText)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));
    ASSERT_TRUE(testwm::Activate(Main));
    // After the logon: the tree has the focus, and the arrow keys walk it.
    ASSERT_TRUE(WaitFor([this] { return Conn->trvObject->hasFocus(); }, 20000))
        << "the focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    QTreeWidgetItem *first = Conn->trvObject->currentItem();
    ASSERT_TRUE(testwm::Key({QStringLiteral("Down")}));
    EXPECT_TRUE(WaitFor([&] { return Conn->trvObject->currentItem() && Conn->trvObject->currentItem() != first; }, 20000))
        << "Down did not move in the tree";
    // Tab goes on to the list beside the tree.
    ASSERT_TRUE(testwm::Key({QStringLiteral("Tab")}));
    EXPECT_TRUE(WaitFor([this] { return Conn->lstObject->hasFocus(); }, 20000))
        << "Tab went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");

    // 全文検索: what is typed at once is the search text.
    QString typed = QStringLiteral("-");
    bool focused = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *d = qobject_cast<TfrmGrep *>(QApplication::activeModalWidget());
        if (!d || !d->isActiveWindow())
            return;
        poll.stop();
        focused = d->txtGrepWord->hasFocus();
        d->txtGrepWord->clear();
        testwm::XdotoolNow({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("emp")});
        WaitFor([d] { return d->txtGrepWord->text() == QStringLiteral("emp"); }, 20000);
        typed = d->txtGrepWord->text();
        d->reject();
    });
    poll.start(20);
    Conn->Action(QStringLiteral("actGrep"))->trigger();
    poll.stop();
    EXPECT_TRUE(focused) << "検索文字列 did not have the focus";
    EXPECT_EQ(typed, QStringLiteral("emp"));
}

// The focus is back where the user left it when a window opened from the connection window's
// list closes, also after Tab and Shift+Tab went round the window (past its last control to its
// first and back), which the work area's frame counts as the way the window was entered.
class FocusBackRouteTest : public testdb::ProgramTest
{
protected:
    void BeforeLogon() override
    {
        // The key's index and constraint are named apart from the table: the list picks by the
        // beginning of a name, from the row after the current one, so a "focus_back_pkey" row
        // took the pick whenever the table's row was current or a key came late.
        exec(QStringLiteral("CREATE TABLE %1.focus_back (id integer CONSTRAINT pk_of_focus_back PRIMARY KEY)").arg(schema()));
    }
    // The captions of the list's selected rows.
    QStringList SelectedNames() const
    {
        QStringList names;
        for (int row : Conn->lstObject->SelectedRows())
            names << Conn->lstObject->Model()->Row(row).Caption;
        return names;
    }
    // The connection window in front, the list with the focus and its rows read (a key typed
    // while a fill runs picks among the rows read so far), no menu open.
    bool ListReadyForKeys() const
    {
        return Main->isActiveWindow() && ActiveWindow() == Conn && Conn->lstObject->hasFocus()
               && !QApplication::activePopupWidget() && !Conn->FListPane->Filling()
               && Listed().contains(QStringLiteral("focus_back"));
    }
    static std::string FocusName()
    {
        QWidget *f = QApplication::focusWidget();
        return f ? (f->metaObject()->className() + std::string(" ") + f->objectName().toStdString()) : "nothing";
    }
    // The keys pressed one by one, each waited for to move the focus.
    static bool KeysMovingTheFocus(const QString &AKey, int ATimes)
    {
        for (int i = 0; i < ATimes; ++i) {
            QWidget *before = QApplication::focusWidget();
            if (!testwm::Key({AKey}) || !WaitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() != before; }, 20000))
                return false;
        }
        return true;
    }
    // The table's row picked in the list by typing its name, then the keys: its window, in front
    // with the focus. A step that does not come adds a failure that names it.
    QWidget *OpenFromTheList(const QStringList &AKeys)
    {
        if (!WaitFor([this] { return ListReadyForKeys(); }, 20000)) {
            ADD_FAILURE() << "the list is not ready for a name: the focus is on " << FocusName() << ", "
                          << Listed().size() << " rows";
            return nullptr;
        }
        // The modifiers cleared first: a name typed with a held Alt would open menus.
        if (!testwm::Xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                              QStringLiteral("30"), QStringLiteral("focus_back")}))
            return nullptr;
        if (!WaitFor([this] { return SelectedNames() == QStringList{QStringLiteral("focus_back")}; }, 20000)) {
            ADD_FAILURE() << "the name typed selected [" << SelectedNames().join(QLatin1Char(',')).toStdString()
                          << "]; the focus is on " << FocusName();
            return nullptr;
        }
        if (!testwm::Key(AKeys))
            return nullptr;
        QWidget *window = nullptr;
        WaitFor([&] {
            window = ActiveWindow();
            return window && window != Conn && window->isAncestorOf(QApplication::focusWidget());
        }, 20000);
        return window != Conn ? window : nullptr;
    }
};

TEST_F(FocusBackRouteTest, AWindowOpenedFromTheListGivesTheFocusBackToTheListWhenItCloses)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(WaitFor([this] { return Conn->trvObject->hasFocus(); }, 20000)) << FocusName();
    // Tab round the window from the tree past the find box to the first tree-order button, and
    // Shift+Tab back round to the list.
    ASSERT_TRUE(KeysMovingTheFocus(QStringLiteral("Tab"), 5)) << FocusName();
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("btnTree1")) << FocusName();
    ASSERT_TRUE(KeysMovingTheFocus(QStringLiteral("shift+Tab"), 4)) << FocusName();
    ASSERT_TRUE(Conn->lstObject->hasFocus()) << FocusName();

    // Enter opens the table's window, 権限(G) of the object menu the privilege window; Alt+X
    // (終了) closes each, and the list has the focus again.
    for (const QStringList &keys : {QStringList{QStringLiteral("Return")}, QStringList{QStringLiteral("alt+o"), QStringLiteral("g")}}) {
        SCOPED_TRACE(keys.join(QLatin1Char(' ')).toStdString());
        QPointer<QWidget> window = OpenFromTheList(keys);
        ASSERT_FALSE(window.isNull()) << "no window opened; the focus is on " << FocusName();
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+x")}));
        ASSERT_TRUE(WaitFor([&] { return window.isNull() || !window->isVisible(); }, 20000)) << FocusName();
        EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == Conn && Conn->lstObject->hasFocus(); }, 5000))
            << "after the window closed the focus is on " << FocusName();
        if (!Conn->lstObject->hasFocus())
            Conn->lstObject->setFocus();
    }
}

} // namespace

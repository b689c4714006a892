#pragma once
// The program as the user meets it, for tests of the routes a user takes: the real main
// window built with the command-line logon to the sandbox server, the hooks and window
// openers main() installs (RegisterProgramWindows), and the real connection window that the
// logon creates. Tests act through the main window's actions, menus, tool buttons and keys;
// message boxes are answered through the one message-box hook.
#include "app/fmain.h"
#include "browser/flogon.h"
#include "browser/fobject.h"
#include "browser/objlist.h"
#include "controls/kdcomctrls.h"
#include "controls/kdhooks.h"
#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "main/program_windows.h"
#include "platform/db/dbconnection.h"
#include "support/testdb.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>

namespace testdb {

class ProgramTest : public SchemaTest
{
protected:
    // Options the test wants before the logon runs (the main window has loaded them).
    virtual void SetOptions(TkdOption &option) { option.UpdateToCommit = false; }
    // Objects the test needs in its schema before the program logs on.
    virtual void BeforeLogon() {}
    // The database and schema the program logs on to: the test's schema in the test database,
    // unless the test works in a database of its own.
    virtual QString LogonDatabase() const { return params().database; }
    virtual QString LogonSchema() const { return schema(); }
    // The role the program logs on as (with the sandbox's password).
    virtual QString LogonUser() const { return params().user; }
    // The port of the server the program logs on to: the sandbox's, unless the test has a
    // server of its own.
    virtual QString LogonPort() const { return params().port; }

    void SetUp() override
    {
        SchemaTest::SetUp();
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            Requests.push_back(r);
            // A copy runs, so that the handler may clear or replace the hook.
            if (const auto onBox = OnBox)
                onBox(r);
            if (Answers.empty())
                return IDOK;
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        });
        BeforeLogon();
        InstallControlHooks();
        InstallCallWaiter();
        RegisterProgramWindows();
        const Params &p = params();
        Main = new TfrmMain({QStringLiteral("/U=") + LogonUser(), QStringLiteral("/PS=") + p.password,
                             QStringLiteral("/D=") + LogonDatabase(), QStringLiteral("/H=") + p.host,
                             QStringLiteral("/P=") + LogonPort(), QStringLiteral("/S=") + LogonSchema()});
        Main->SetCloseSteps({});
        TkdOption &o = TkdOption::Global();
        o.CharacterSet = QStringLiteral("UTF8");
        o.UseLowerName = false;
        SetOptions(o);
        Main->show();
        QApplication::setActiveWindow(Main);
        // The logon starts after the first paint.
        ASSERT_TRUE(WaitFor([this] { return !Main->Connections().isEmpty(); }))
            << Boxes.join(QLatin1Char('\n')).toStdString();
        Conn = dynamic_cast<TfrmObject *>(Main->Connections().first());
        ASSERT_NE(Conn, nullptr);
        Flush();
    }

    void TearDown() override
    {
        if (Main) {
            // As the program ends: the main window closes (every window asked, the
            // connection windows close with their windows), then it goes.
            Main->SetCloseSteps({});
            Answers.clear();
            OnBox = nullptr;
            Main->close();
            Flush();
            delete Main;
            Main = nullptr;
        }
        Flush();
        UnregisterProgramWindows();
        RemoveControlHooks();
        SetMessageBoxHook(FOldHook);
        SchemaTest::TearDown();
    }

    static void Flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static bool WaitFor(const std::function<bool()> &done, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    // Runs `command`, which opens the logon dialog, and answers the dialog: `fill` sets its
    // boxes, then OK is clicked.
    void RunWithLogonDialog(const std::function<void()> &command, const std::function<void(TfrmLogon *)> &fill)
    {
        QObject guard;
        std::function<void()> answer = [&] {
            auto *d = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
            if (!d) {
                QTimer::singleShot(10, &guard, answer);
                return;
            }
            fill(d);
            d->btnOk->click();
        };
        QTimer::singleShot(0, &guard, answer);
        command();
        Flush();
    }

    // The main window's action of that name, as the menus and tool bars carry it.
    QAction *Action(const QString &name) const { return Main->FindAction(name); }
    // Runs a main-window action the way a click on its menu item does: the enabling rules run
    // as the menu opens, then the item is triggered (nothing happens when it is disabled).
    bool Command(const QString &name)
    {
        Main->UpdateEditActions();
        QAction *a = Action(name);
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        Flush();
        return true;
    }
    // The tool button that carries `action` on one of the main window's tool bars.
    QToolButton *ToolButton(QAction *action) const
    {
        for (QToolBar *bar : Main->findChildren<QToolBar *>())
            if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
                return b;
        return nullptr;
    }
    // The top-level menu of the menu bar whose title is `title` (nullptr when none).
    QMenu *MenuBarMenu(const QString &title) const
    {
        for (QAction *a : Main->menuBar()->actions())
            if (a->menu() && a->text() == title)
                return a->menu();
        return nullptr;
    }
    // The item of `menu` whose text is `text` (nullptr when none).
    static QAction *MenuItem(QMenu *menu, const QString &text)
    {
        if (!menu)
            return nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // The button of `window` on the main window's task bar (nullptr when it has none).
    QToolButton *TaskButton(QWidget *window) const
    {
        for (QToolButton *b : Main->findChildren<QToolButton *>(QStringLiteral("taskButton")))
            if (b->property("window").value<QObject *>() == window)
                return b;
        return nullptr;
    }
    // Brings `window` to the front the way the user does: a click on its task-bar button.
    void ShowThroughTaskBar(QWidget *window)
    {
        if (QToolButton *b = TaskButton(window))
            b->click();
        Flush();
    }
    // The titles of the menu bar's menus, in order.
    QStringList MenuBarTitles() const
    {
        QStringList titles;
        for (QAction *a : Main->menuBar()->actions())
            if (a->isVisible())
                titles << a->text();
        return titles;
    }
    QWidget *ActiveWindow() const
    {
        QMdiSubWindow *sub = Main->findChild<QMdiArea *>()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    // A key pressed on the focused control of the main window.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *w = QApplication::focusWidget();
        if (!w)
            w = Main;
        QTest::keyClick(w, Qt::Key(key), mods);
        Flush();
    }
    // A key that opens a window (Ctrl+S: an SQL window), and the wait for that window to become
    // the active one: a key pressed while other work runs (the start-up's list reading the
    // catalog, an editor's read) is held and acts once that work has ended, which a loaded
    // machine delays. The new window, or nullptr when none of type W became active in a minute.
    template <class W>
    W *KeyOpens(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QWidget *before = ActiveWindow();
        Key(key, mods);
        W *opened = nullptr;
        WaitFor(
            [&] {
                QWidget *now = ActiveWindow();
                opened = now != before ? qobject_cast<W *>(now) : nullptr;
                return opened != nullptr;
            },
            60000);
        return opened;
    }
    // A click on the tree node of an object kind (image index = object-type code) under the
    // login schema; the list fills for it.
    bool ClickTreeNode(int image)
    {
        // The login schema's node (126), then the kind's node below it.
        auto find = [](QTreeWidgetItem *from, int code) {
            QTreeWidgetItem *found = nullptr;
            std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *i) {
                auto *n = dynamic_cast<TkdTreeNode *>(i);
                if (!found && n && n->Data().toInt() == code)
                    found = i;
                for (int c = 0; c < i->childCount(); ++c)
                    walk(i->child(c));
            };
            walk(from);
            return found;
        };
        QTreeWidgetItem *found = nullptr;
        for (int t = 0; t < Conn->trvObject->topLevelItemCount() && !found; ++t) {
            QTreeWidgetItem *login = find(Conn->trvObject->topLevelItem(t), 126);
            found = login ? (image == 126 ? login : find(login, image)) : nullptr;
        }
        if (!found)
            return false;
        // The list follows a node that became current after the tree settles (a short timer,
        // then the queue of work after work): the fill that follows the click is waited for,
        // not a time, so that the list never still shows the previous node's rows. A fill
        // still running from before is waited for first, so that its end is not taken for
        // the new one's.
        if (!WaitFor([this] { return !Conn->FListPane->Filling(); }, 30000))
            return false;
        const bool sameNode = Conn->trvObject->currentItem() == found;
        int fills = 0;
        const QMetaObject::Connection counted =
            QObject::connect(Conn->FListPane, &TObjectListPane::FillEnded, [&fills] { ++fills; });
        Conn->trvObject->scrollToItem(found);
        const QRect r = Conn->trvObject->visualItemRect(found);
        QTest::mouseClick(Conn->trvObject->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        const bool followed =
            sameNode || WaitFor([this, &fills] { return fills > 0 && !Conn->FListPane->Filling(); }, 60000);
        QObject::disconnect(counted);
        return followed && WaitFor([this] { return Conn->lstObject->Model()->rowCount() > 0; }, 30000);
    }
    // A click (with `mods`) on the row of the object list whose caption is `name`.
    bool ClickListRow(const QString &name, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        TObjectListModel *m = Conn->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->Row(r).Caption == name) {
                const QModelIndex i = Conn->lstObject->model()->index(r, 0);
                Conn->lstObject->scrollTo(i);
                QTest::mouseClick(Conn->lstObject->viewport(), Qt::LeftButton, mods,
                                  Conn->lstObject->visualRect(i).center());
                Flush();
                return true;
            }
        return false;
    }

    // ファイル → データベース接続 with the sandbox's values typed into the logon dialog (after the
    // connection window was closed); the new connection window becomes Conn.
    void LogOnAgain()
    {
        LogOnBeside();
        ASSERT_EQ(Main->Connections().size(), 1) << Boxes.join(QLatin1Char('|')).toStdString();
    }
    // The same while other connection windows stay open: the new one, the last, becomes Conn.
    void LogOnBeside()
    {
        RunWithLogonDialog([this] { ASSERT_TRUE(Command(QStringLiteral("actDBLogon"))); }, [this](TfrmLogon *d) {
            const Params &p = params();
            d->txtHost->setText(p.host);
            d->txtPort->setText(LogonPort());
            d->txtDatabase->setText(LogonDatabase());
            d->txtSchema->setText(LogonSchema());
            d->txtUserID->setText(LogonUser());
            d->txtPassword->setText(p.password);
        });
        ASSERT_FALSE(Main->Connections().isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
        Conn = dynamic_cast<TfrmObject *>(Main->Connections().last());
        ASSERT_NE(Conn, nullptr);
        QApplication::setActiveWindow(Main);
        Flush();
    }

    // The captions of the connection window's object list, in the list's order.
    QStringList Listed() const
    {
        QStringList names;
        TObjectListModel *m = Conn->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->Row(r).Caption;
        return names;
    }

    // The windows that show: the child windows and the top-level windows, the main window,
    // menus and tips aside.
    QList<QWidget *> Windows() const
    {
        QList<QWidget *> list = Main->ChildWindows();
        for (QWidget *w : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = w->windowType();
            if (w != Main && w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && !qobject_cast<QMenu *>(w)
                && !list.contains(w))
                list << w;
        }
        return list;
    }
    // The first open child window of class T.
    template <class T>
    T *Child() const
    {
        for (QWidget *w : Main->ChildWindows())
            if (auto *t = qobject_cast<T *>(w))
                return t;
        return nullptr;
    }
    // Every open child window of class T, in the main window's order.
    template <class T>
    QList<T *> Children() const
    {
        QList<T *> found;
        for (QWidget *w : Main->ChildWindows())
            if (auto *t = qobject_cast<T *>(w))
                found << t;
        return found;
    }

    TfrmMain *Main = nullptr;
    TfrmObject *Conn = nullptr;
    QStringList Boxes;
    std::vector<MessageBoxRequest> Requests;
    std::deque<int> Answers;
    std::function<void(MessageBoxRequest &)> OnBox;

private:
    MessageBoxHook FOldHook;
};

} // namespace testdb

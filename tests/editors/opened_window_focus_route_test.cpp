// Every window opens with a control that holds the focus, and keeps one after its own commands,
// so that its shown keys work at once: under a real window manager (keys through the X server),
// the window of a new SEQUENCE and of a new TABLE after 作成 (the name box that held the focus
// is disabled then), ユーザー情報 in its list, インデックスアドバイザ in its statement (what is
// typed at once is the query), スクリプト実行 in its file list, and the USER editor opened from ユーザー情報 with a control of its
// own. Before, the focus was nowhere after 作成, and Alt+X did nothing. テーブルスペース情報, サーバ情報
// and テーブルアクセス表 open in their lists, so that the first arrow key moves in the list and changes no choice of
// the window (the tablespace list opened in its unit box: ↓ turned MB into KB and read the
// list again; the table-access window opened in its user box, where ↓ chose another user and
// read its schemas and tables again).
#include "analysis/findexadviser.h"
#include "controls/kdmemo.h"
#include "editors/editor_route_fixture.h"
#include "editors/role_editor.h"
#include "editors/sequence_editor.h"
#include "editors/server_info.h"
#include "editors/table_editor.h"
#include "editors/tablespace_list.h"
#include "editors/user_list.h"
#include "sqltools/script_runner.h"
#include "transfer/datagen_window.h"
#include "support/wm_session.h"

#include <Qsci/qsciscintilla.h>
#include <QComboBox>
#include <QPointer>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace editorroute;

class OpenedFocusRouteTest : public EditorRouteWithoutPreviewTest
{
protected:
    // The focused control, named for a failure message.
    static std::string FocusName()
    {
        QWidget *f = QApplication::focusWidget();
        return f ? (f->metaObject()->className() + std::string(" ") + f->objectName().toStdString()) : "nothing";
    }
    // Whether an enabled, shown control of w holds the focus.
    static bool FocusIn(QWidget *w)
    {
        QWidget *f = QApplication::focusWidget();
        return w && f && f != w && w->isAncestorOf(f) && f->isEnabled() && f->isVisible();
    }
    bool Exists(const QString &Kind, const QString &Name)
    {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE n.nspname = '%1' AND c.relname = '%2' AND c.relkind = '%3'")
                          .arg(schema(), Name, Kind))
               == QStringLiteral("1");
    }
    // Alt+X closes the window (終了).
    void CloseWithAltX(QWidget *w)
    {
        QPointer<QWidget> guard(w);
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+x")}));
        EXPECT_TRUE(WaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 20000))
            << "Alt+X did not close the window; the focus is on " << FocusName();
        if (guard)
            guard->close();
        Flush();
    }
};

TEST_F(OpenedFocusRouteTest, AfterCreateTheNewObjectsWindowKeepsAFocusedControlAndItsKeys)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));
    ASSERT_TRUE(testwm::Activate(Main));

    // SEQUENCE: the name typed into the box that has the focus, 作成 by Alt+C.
    auto *seq = NewObject<TfrmSeq>("actNewSeq");
    ASSERT_NE(seq, nullptr);
    ASSERT_TRUE(WaitFor([&] { return seq->txtName->hasFocus(); }, 20000)) << FocusName();
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("seq_focus")}));
    ASSERT_TRUE(WaitFor([&] { return seq->txtName->text() == QStringLiteral("seq_focus"); }, 20000)) << seq->txtName->text().toStdString();
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+c")}));
    ASSERT_TRUE(WaitFor([&] { return Exists(QStringLiteral("S"), QStringLiteral("seq_focus")) && !seq->IsNew(); }, 30000));
    ASSERT_TRUE(testwm::Activate(seq));
    EXPECT_TRUE(WaitFor([&] { return FocusIn(seq); }, 20000)) << "after 作成 the focus is on " << FocusName();
    CloseWithAltX(seq);

    // TABLE: a column typed in the grid, where the focus stays while 作成 runs.
    auto *table = NewObject<TfrmTable>("actNewTable");
    ASSERT_NE(table, nullptr);
    TypeInto(table->txtName, QStringLiteral("tbl_focus"));
    TypeColumn(table->grdColumn, 1, QStringLiteral("id"), QStringLiteral("int4"));
    ClickCell(table->grdColumn, tgcName, 1);
    ASSERT_TRUE(testwm::Activate(table));
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+c")}));
    ASSERT_TRUE(WaitFor([&] { return Exists(QStringLiteral("r"), QStringLiteral("tbl_focus")) && !table->IsNew(); }, 30000));
    ASSERT_TRUE(testwm::Activate(table));
    EXPECT_TRUE(WaitFor([&] { return FocusIn(table); }, 20000)) << "after 作成 the focus is on " << FocusName();
    CloseWithAltX(table);
}

TEST_F(OpenedFocusRouteTest, ToolWindowsOpenInTheControlTheUserTypesIntoFirst)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));
    ASSERT_TRUE(testwm::Activate(Main));

    // インデックスアドバイザ: a query typed at once lands in the statement.
    ASSERT_TRUE(Command(QStringLiteral("actToolIndexAdviser")));
    auto *adviser = qobject_cast<TfrmIndexAdviser *>(ActiveWindow());
    ASSERT_NE(adviser, nullptr);
    EXPECT_TRUE(WaitFor([&] { return adviser->txtSQL->hasFocus(); }, 20000)) << FocusName();
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("select 1")}));
    EXPECT_TRUE(WaitFor([&] { return adviser->txtSQL->text() == QStringLiteral("select 1"); }, 20000))
        << adviser->txtSQL->text().toStdString();
    adviser->txtSQL->clear();
    adviser->close();
    Flush();

    // スクリプト実行: in its file list, where the scripts are picked; what is typed at once
    // never lands in the editable schema box (it read 「salesselect 1;」).
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(Command(QStringLiteral("actViewScript")));
    auto *runner = qobject_cast<TfrmExecScript *>(ActiveWindow());
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(WaitFor([&] { return runner->lstFile->hasFocus(); }, 20000)) << FocusName();
    const QString schemaText = runner->cmbSchema->currentText();
    ASSERT_TRUE(testwm::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("select 1;")}));
    Flush();
    EXPECT_EQ(runner->cmbSchema->currentText(), schemaText);
    runner->close();
    Flush();

    // ユーザー情報: in its list; Enter there opens the USER editor of the current row, which
    // opens with a control of its own focused: Alt+X closes it.
    ASSERT_TRUE(testwm::Activate(Main));
    ASSERT_TRUE(Command(QStringLiteral("actAdminUser")));
    auto *users = qobject_cast<TfrmUserList *>(ActiveWindow());
    ASSERT_NE(users, nullptr);
    EXPECT_TRUE(WaitFor([&] { return users->lstObject->hasFocus(); }, 20000)) << FocusName();
    ASSERT_TRUE(WaitFor([&] { return users->lstObject->topLevelItemCount() > 0; }, 20000));
    users->lstObject->setCurrentItem(users->lstObject->topLevelItem(0));
    ASSERT_TRUE(testwm::Key({QStringLiteral("Return")}));
    ASSERT_TRUE(WaitFor([&] { return qobject_cast<TfrmUser *>(ActiveWindow()) != nullptr; }, 20000));
    auto *role = qobject_cast<TfrmUser *>(ActiveWindow());
    EXPECT_TRUE(WaitFor([&] { return FocusIn(role); }, 20000)) << "the USER editor opened with the focus on " << FocusName();
    CloseWithAltX(role);
    users->close();
    Flush();
}

// The lists of the 管理 menu open in their list (テーブルアクセス表, which needs the statement
// statistics of its database, is read by SQLCRUDTest.OpensInItsTableListAndTheFirstArrowMovesThere): a key of the list pressed at once (through the X
// server) moves to another row of the list and leaves every choice box of the window as it was
// (Home in the server's tree, whose current row is the connection's database, which may be its
// last).
TEST_F(OpenedFocusRouteTest, AdministrationListsOpenInTheirListAndTheFirstArrowMovesThere)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));

    struct Case
    {
        const char *command;
        const char *key;
        std::function<QAbstractItemView *(QWidget *)> list; // the window's list, null for another window
    };
    const Case cases[] = {
        {"actAdminStorage", "Down",
         [](QWidget *w) -> QAbstractItemView * {
             auto *s = qobject_cast<TfrmStorage *>(w);
             return s ? s->lstTbs : nullptr;
         }},
        {"actAdminDatabase", "Home",
         [](QWidget *w) -> QAbstractItemView * {
             auto *d = qobject_cast<TfrmDB *>(w);
             return d ? d->lstDbList : nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(testwm::Activate(Main));
        ASSERT_TRUE(Command(QString::fromLatin1(c.command)));
        // The window the command opened, once it is the one in front (the work area may still
        // show the window closed last while the new one comes up).
        QWidget *window = nullptr;
        QAbstractItemView *list = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (list = c.list(window = ActiveWindow())) != nullptr; }, 20000))
            << "the window in front is " << (window ? window->metaObject()->className() : "none") << "; boxes: "
            << Boxes.join(u'|').toStdString();
        ASSERT_TRUE(WaitFor([&] { return list->model()->rowCount() > 0; }, 20000));
        EXPECT_TRUE(WaitFor([&] { return list->hasFocus(); }, 20000)) << "the window opened with the focus on " << FocusName();
        QList<std::pair<QComboBox *, QString>> choices;
        for (QComboBox *box : window->findChildren<QComboBox *>())
            choices.append({box, box->currentText()});
        const QPersistentModelIndex before = list->currentIndex();
        ASSERT_TRUE(testwm::Key({QString::fromLatin1(c.key)}));
        EXPECT_TRUE(WaitFor([&] { return list->currentIndex().isValid() && list->currentIndex() != before; }, 20000))
            << c.key << " did not move in the list; the focus is on " << FocusName();
        Flush();
        for (const auto &[box, text] : choices)
            EXPECT_EQ(box->currentText(), text) << c.key << " changed the choice of " << box->objectName().toStdString();
        CloseWithAltX(window);
    }
}

TEST_F(OpenedFocusRouteTest, TheDataGeneratorOpensInTheCountOfRowsToMake)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));
    ASSERT_TRUE(testwm::Activate(Main));
    exec(QStringLiteral("CREATE TABLE %1.gen_focus (id integer PRIMARY KEY, note text)").arg(schema()));
    auto *table = OpenListed<TfrmTable>(45, QStringLiteral("gen_focus"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(testwm::Activate(table));
    ASSERT_TRUE(WaitFor([&] { return FocusIn(table); }, 20000)) << FocusName();

    // 生成(W) opens the generator; the count typed at once lands in 作成件数.
    bool seen = false;
    std::string focused = "-";
    QString typed = QStringLiteral("-");
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *d = qobject_cast<TfrmDataGenerate *>(QApplication::activeModalWidget());
        if (!d || !d->isActiveWindow())
            return;
        poll.stop();
        seen = true;
        WaitFor([d] { return d->txtCount->hasFocus(); }, 5000);
        focused = FocusName();
        testwm::XdotoolNow({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("12")});
        WaitFor([d] { return d->txtCount->text() == QStringLiteral("12"); }, 20000);
        typed = d->txtCount->text();
        d->close();
    });
    poll.start(20);
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+w")}));
    ASSERT_TRUE(WaitFor([&] { return seen && !QApplication::activeModalWidget(); }, 30000));
    poll.stop();
    EXPECT_EQ(focused, "TkdNumEdit txtCount");
    EXPECT_EQ(typed, QStringLiteral("12"));
    table->SetModified(false);
    CloseWithAltX(table);
}

} // namespace

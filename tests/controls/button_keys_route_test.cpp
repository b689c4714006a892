// The keys the buttons show, pressed as the user does, under a real window manager (Xvfb and
// openbox, keys through the X server): Alt and the letter a button of the window in front shows
// press that button, also where the focus stands in a text (the SQL editor, a text box, a grid)
// and where the main window's menu bar has a menu of the same letter; Alt and a letter that no
// button, command or menu claims never becomes text. Before, the tool windows' buttons lost the
// "&" of their captions (an action's icon text drops it), so their letters were no keys at all,
// the SQL editor typed Alt+L, Alt+X, Alt+P and Alt+N into the statement, a text box typed Alt
// and a letter, and Alt+E opened the main window's 編集 menu instead of running the SQL window.
#include "controls/fpreview.h"
#include "controls/fsqllog.h"
#include "controls/kdhelpwindow.h"
#include "controls/kdmemo.h"
#include "controls/fprint.h"
#include "sqltools/field_browser.h"
#include "sqltools/fsql.h"
#include "transfer/backup_window.h"
#include "transfer/report_definition_editor.h"
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "frames/data_frame.h"
#include "controls/kddbmodel.h"
#include "controls/kddbgrid.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <QLineEdit>
#include <QTextBrowser>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class ButtonKeysRouteTest : public testdb::ProgramTest
{
protected:
    // The window manager's main window at the size of a small screen, in front.
    void PlaceMain()
    {
        ASSERT_TRUE(testwm::Place(Main, QRect(0, 0, 1024, 768)));
        ASSERT_TRUE(testwm::Activate(Main));
    }
    // A real click into the control, which takes the focus.
    static bool ClickInto(QWidget *w, QPoint at = QPoint(20, 8))
    {
        QWidget *target = w;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            target = area->viewport();
        return testwm::Click(target, at) && WaitFor([w] { return w->hasFocus() && w->isActiveWindow(); }, 10000);
    }
    // Counts the triggers of each action of the list.
    struct TPressed : QObject {
        QHash<const QAction *, int> Count;
        explicit TPressed(const QList<QAction *> &Actions)
        {
            for (QAction *a : Actions)
                QObject::connect(a, &QAction::triggered, this, [this, a] { ++Count[a]; });
        }
    };
    // Types `text` through the X server into the control with the focus and waits until `read`
    // gives `expected`: the keys before it have all been handled by then.
    static bool TypeAndWait(const QString &text, const std::function<QString()> &read, const QString &expected)
    {
        return testwm::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
               && WaitFor([&] { return read() == expected; }, 20000);
    }
};

// The SQL window's bar, 実行(E) 前(P) 次(N) 履歴(L) 終了(X), from the SQL text: each key presses
// its button once, Alt+E too (the main menu bar's 編集(E) stays closed), and none of the letters
// lands in the statement; Alt with letters no button shows (Q, J, 3) types nothing.
TEST_F(ButtonKeysRouteTest, TheSqlWindowsBarKeysPressItsButtonsFromTheTextAndTypeNothing)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    PlaceMain();
    ASSERT_TRUE(testwm::Key({QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(WaitFor([this] { return qobject_cast<TfrmSQL *>(ActiveWindow()) != nullptr; }, 60000));
    auto *sql = qobject_cast<TfrmSQL *>(ActiveWindow());
    QPointer<TfrmSQL> alive = sql;
    TPressed pressed({sql->actExec, sql->actPrev, sql->actNext, sql->actLog, sql->actExit});
    const auto text = [sql] { return sql->txtSQL->text(); };

    ASSERT_TRUE(ClickInto(sql->txtSQL));
    ASSERT_TRUE(TypeAndWait(QStringLiteral("select 1 as k"), text, QStringLiteral("select 1 as k")));
    // Alt+E runs the statement: its result shows; the 編集 menu does not open.
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+e")}));
    ASSERT_TRUE(WaitFor([&] { return pressed.Count.value(sql->actExec) == 1; }, 20000)) << "Alt+E did not press 実行";
    EXPECT_TRUE(WaitFor([sql] { return sql->fraData->Frame()->grdData1() && sql->fraData->Frame()->grdData1()->model()->rowCount() == 1; },
                        20000));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu opened";
    EXPECT_EQ(text(), QStringLiteral("select 1 as k"));

    // Back in the text: letters no button shows are not typed, then a plain key is.
    ASSERT_TRUE(ClickInto(sql->txtSQL, QPoint(200, 8)));
    ASSERT_TRUE(testwm::Key({QStringLiteral("End"), QStringLiteral("alt+q"), QStringLiteral("alt+j"), QStringLiteral("alt+3")}));
    ASSERT_TRUE(TypeAndWait(QStringLiteral(" "), text, QStringLiteral("select 1 as k ")))
        << "typed: " << text().toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // 前(P) and 次(N): each pressed once; their letters are not typed.
    for (auto [key, action] : {std::pair{"alt+p", sql->actPrev}, std::pair{"alt+n", sql->actNext}}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(ClickInto(sql->txtSQL, QPoint(200, 8)));
        const QString before = text();
        const int was = pressed.Count.value(action);
        ASSERT_TRUE(testwm::Key({QString::fromLatin1(key)}));
        EXPECT_TRUE(WaitFor([&] { return pressed.Count.value(action) == was + 1; }, 20000));
        EXPECT_FALSE(text().endsWith(QString::fromLatin1(key).right(1))) << text().toStdString();
        EXPECT_NE(text(), before + QString::fromLatin1(key).right(1));
    }

    // 履歴(L): the history list opens, a window with an event loop of its own; its own 終了(X)
    // closes it by its key.
    ASSERT_TRUE(ClickInto(sql->txtSQL, QPoint(200, 8)));
    const QString beforeLog = text();
    bool listShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget *list = QApplication::activeWindow();
        if (!qobject_cast<TfrmSQLLog *>(list))
            return;
        poll.stop();
        listShown = true;
        testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("alt+x")});
    });
    poll.start(20);
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+l")}));
    EXPECT_TRUE(WaitFor([&] { return listShown && !qobject_cast<TfrmSQLLog *>(QApplication::activeWindow()); }, 30000))
        << "Alt+L opened no history list, or its Alt+X did not close it";
    poll.stop();
    EXPECT_EQ(pressed.Count.value(sql->actLog), 1);
    EXPECT_EQ(text(), beforeLog);

    // 終了(X): the window closes (what was typed is let go).
    ASSERT_TRUE(ClickInto(sql->txtSQL, QPoint(200, 8)));
    OnBox = [this](MessageBoxRequest &) { Answers = {IDNO}; };
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+x")}));
    EXPECT_TRUE(WaitFor([&] { return alive.isNull() || !alive->isVisible(); }, 20000)) << "Alt+X did not close the window";
    OnBox = nullptr;
}

// Alt and a letter no button claims, in a text box of a window and in a cell of a grid, types
// nothing: the box and the cell keep their text, and the next plain key is typed.
TEST_F(ButtonKeysRouteTest, AnAltLetterNothingClaimsIsNotTypedIntoATextBoxOrAGridCell)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    PlaceMain();
    ASSERT_TRUE(Command(QStringLiteral("actAdminExport")));
    ASSERT_TRUE(WaitFor([this] { return qobject_cast<TfrmExp *>(ActiveWindow()) != nullptr; }, 60000));
    auto *backup = qobject_cast<TfrmExp *>(ActiveWindow());
    QLineEdit *file = backup->txtExpFile;
    ASSERT_TRUE(ClickInto(file));
    file->clear();
    ASSERT_TRUE(TypeAndWait(QStringLiteral("out"), [file] { return file->text(); }, QStringLiteral("out")));
    ASSERT_TRUE(testwm::Key({QStringLiteral("alt+q"), QStringLiteral("alt+k"), QStringLiteral("alt+9")}));
    EXPECT_TRUE(TypeAndWait(QStringLiteral(".d"), [file] { return file->text(); }, QStringLiteral("out.d")))
        << "typed: " << file->text().toStdString();
}

// The buttons of other windows, each pressed by its key with the focus in a text of its window:
// the backup window's 実行(E) (its check asks first) and 終了(X), 表・列's 終了(X), the help
// window's 目次(C), the print preview's 拡大(U), and the report definition editor's 追加(A)
// from a number cell of its grid, where the "a" was typed before (and stayed after Esc).
TEST_F(ButtonKeysRouteTest, TheButtonsOfTheToolWindowsDialogsAndHelpTakeTheirKeys)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    PlaceMain();
    {
        SCOPED_TRACE("backup");
        ASSERT_TRUE(Command(QStringLiteral("actAdminExport")));
        ASSERT_TRUE(WaitFor([this] { return qobject_cast<TfrmExp *>(ActiveWindow()) != nullptr; }, 60000));
        auto *backup = qobject_cast<TfrmExp *>(ActiveWindow());
        QPointer<TfrmExp> alive = backup;
        TPressed pressed({backup->actExec, backup->actExit});
        QLineEdit *file = backup->txtExpFile;
        ASSERT_TRUE(ClickInto(file));
        const QString typed = file->text();
        Boxes.clear();
        Answers = {IDNO, IDNO, IDNO};
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+e")}));
        EXPECT_TRUE(WaitFor([&] { return pressed.Count.value(backup->actExec) == 1 && !Boxes.isEmpty(); }, 20000))
            << "Alt+E did not press 実行";
        EXPECT_EQ(file->text(), typed);
        Answers.clear();
        ASSERT_TRUE(ClickInto(file));
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+x")}));
        EXPECT_TRUE(WaitFor([&] { return alive.isNull() || !alive->isVisible(); }, 20000)) << "Alt+X did not close it";
    }
    {
        SCOPED_TRACE("表・列");
        // A window of its own beside the main window.
        ASSERT_TRUE(Command(QStringLiteral("actViewField")));
        ASSERT_TRUE(WaitFor([] { return qobject_cast<TfrmField *>(QApplication::activeWindow()) != nullptr; }, 60000));
        QPointer<QWidget> field = QApplication::activeWindow();
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+x")}));
        EXPECT_TRUE(WaitFor([&] { return field.isNull() || !field->isVisible(); }, 20000)) << "Alt+X did not close it";
    }
    {
        SCOPED_TRACE("help");
        ASSERT_TRUE(Command(QStringLiteral("actHelp")));
        ASSERT_TRUE(WaitFor([] { return TfrmHelp::Instance() && TfrmHelp::Instance()->isActiveWindow(); }, 20000));
        TfrmHelp *help = TfrmHelp::Instance();
        const QUrl contents = help->txtPage->source();
        // Another page, then 目次 by its key.
        help->txtPage->setSource(QUrl(contents.toString().replace(QStringLiteral("index.html"), QStringLiteral("sql.html"))));
        ASSERT_TRUE(WaitFor([&] { return help->txtPage->source() != contents; }, 10000));
        ASSERT_TRUE(ClickInto(help->txtPage));
        ASSERT_TRUE(testwm::Key({QStringLiteral("alt+c")}));
        EXPECT_TRUE(WaitFor([&] { return help->txtPage->source() == contents; }, 20000)) << "Alt+C did not show 目次";
        help->close();
    }
    {
        SCOPED_TRACE("print preview");
        TfrmPrint::BeginPrint();
        TfrmPrint::PrintSource(QStringLiteral("public.プレビュー"), {QStringLiteral("SELECT 1;")}, true);
        TfrmPrint::EndPrint();
        double zoomed = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *p = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget());
            if (!p || !p->isActiveWindow())
                return;
            poll.stop();
            const double before = p->FRate;
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("alt+u")});
            WaitFor([&] { return p->FRate > before; }, 20000);
            zoomed = p->FRate / before;
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("alt+x")});
        });
        poll.start(20);
        TfrmPreview::ShowWindow();
        poll.stop();
        EXPECT_GT(zoomed, 1.0) << "Alt+U did not zoom";
    }
    {
        SCOPED_TRACE("report definitions");
        QString cellText = QStringLiteral("-");
        int definitionsBefore = -1, definitionsAfter = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *w = qobject_cast<TfrmXLSSetup *>(QApplication::activeModalWidget());
            if (!w || !w->isActiveWindow())
                return;
            poll.stop();
            definitionsBefore = w->tabReport->count();
            TkdStringGrid *grid = w->grdHeaderCol;
            const QModelIndex cell = grid->model()->index(0, 0);
            ClickInto(grid, grid->visualRect(cell).center());
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("alt+a")});
            WaitFor([&] { return w->tabReport->count() > definitionsBefore; }, 20000);
            definitionsAfter = w->tabReport->count();
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("Escape")});
            Flush();
            cellText = grid->model()->index(0, 0).data().toString();
            Answers = {IDNO, IDNO};
            w->close();
        });
        poll.start(20);
        ASSERT_TRUE(Command(QStringLiteral("actToolReportSetup")));
        poll.stop();
        Answers.clear();
        EXPECT_EQ(definitionsAfter, definitionsBefore + 1) << "Alt+A did not press 追加";
        EXPECT_EQ(cellText, QString()) << "the letter was typed into the number cell";
    }
}

} // namespace

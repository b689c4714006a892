// The base child window: owner at construction, the state properties, the task button, the
// close question, the application messages and Ctrl+PgUp/PgDn.
#include "app/fmain.h"
#include "app/stubconn.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Brings the windows to rest between steps. With no event loop running, processEvents() alone does
// not carry out deleteLater(), so the deferred deletes are sent explicitly; the last pass handles
// events that those deletions posted.
void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A window that counts the calls of its virtual operations.
class CountingForm : public TkdForm
{
public:
    explicit CountingForm(QObject *owner) : TkdForm(owner) {}
    int changedIsNew = 0, compiles = 0, reloads = 0, dbChanges = 0, saves = 0;
    bool compileClears = false;
    bool failDBChange = false;
    void ChangedIsNew() override { ++changedIsNew; }
    // The call is counted before the outcome is chosen, so a compile that throws still counts as
    // one. The close question's failing case relies on this.
    void Compile() override
    {
        ++compiles;
        if (compileClears)
            SetModified(false);
        else
            throw std::runtime_error("compile failed");
    }
    void Reload() override { ++reloads; }
    // Counts first and throws afterwards, so a test can see that the message arrived even when
    // handling it failed.
    void DBChange() override
    {
        ++dbChanges;
        if (failDBChange)
            throw std::runtime_error("cannot re-check");
    }
    void SaveWindowLayout() override { ++saves; }
};

// A window with a page control of `pages` pages and an edit box that counts its keys.
class PagedForm : public TkdForm
{
public:
    class KeyEdit : public QLineEdit
    {
    public:
        int keys = 0;
    protected:
        void keyPressEvent(QKeyEvent *e) override
        {
            // QTest::keyClick with ControlModifier also sends a press of the Control key itself.
            // Leaving it out means keys counts only the key under test.
            if (e->key() != Qt::Key_Control)
                ++keys;
            QLineEdit::keyPressEvent(e);
        }
    };
    PagedForm(QObject *owner, int pages) : TkdForm(owner)
    {
        auto *box = new QVBoxLayout(this);
        edit = new KeyEdit;
        box->addWidget(edit);
        if (pages > 0) {
            tabs = new QTabWidget;
            for (int i = 0; i < pages; ++i)
                tabs->addTab(new QWidget, QString::number(i));
            box->addWidget(tabs);
        }
        // Called last, when the edit box and the pages exist. The tests expect PageControl() to
        // return tabs.
        InitForm();
    }
    KeyEdit *edit = nullptr;
    // Stays null when the window is built with 0 pages.
    QTabWidget *tabs = nullptr;
};

// Runs each test against a real main window. Message boxes are answered by a hook that records the
// text in Boxes and returns Answer as it stands at that moment, so a test sets Answer before the
// step that asks.
class BaseWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOld = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            return Answer;
        });
        SetLogonProc([](const TLogonValues &, bool) { return false; });
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        Main->show();
        QApplication::setActiveWindow(Main);
        Flush();
    }
    // The order matters. A test may leave modified windows and IDCANCEL behind, so Answer goes
    // back to IDNO first, and the main window is deleted while the hook can still answer a
    // question. The hook captures this fixture, so the former one is put back before the fixture
    // goes away.
    void TearDown() override
    {
        Answer = IDNO;
        delete Main;
        Flush();
        SetLogonProc({});
        SetMessageBoxHook(FOld);
    }
    // Builds a window of type T from the given arguments and hands it to the main window. Its
    // parentWidget() is then the QMdiSubWindow that the tests activate or close; the test does not
    // delete the returned pointer.
    template <class T, class... A>
    T *Add(A &&...args)
    {
        auto *f = new T(std::forward<A>(args)...);
        Main->AddChildWindow(f);
        return f;
    }
    TfrmMain *Main = nullptr;
    QStringList Boxes;
    int Answer = IDNO;

private:
    MessageBoxHook FOld;
};

} // namespace

TEST_F(BaseWindowTest, OwnerFormComesFromTheOwner)
{
    auto *conn = StubConnForm::Open(Main, QStringLiteral("u"), QStringLiteral("d"));
    // Opened second, so this connection is the current one, and a window owned by the main window
    // must pick it up rather than the first.
    auto *other = StubConnForm::Open(Main, QStringLiteral("v"), QStringLiteral("d"));
    EXPECT_EQ(Main->CurrentForm(), other);
    auto *fromMain = Add<CountingForm>(Main);
    auto *fromConn = Add<CountingForm>(conn);
    auto *fromForm = Add<CountingForm>(fromConn);
    QObject stranger;
    auto *fromStranger = Add<CountingForm>(&stranger);
    EXPECT_EQ(fromConn->OwnerForm(), conn);
    EXPECT_EQ(fromMain->OwnerForm(), other);
    // The owner here is itself a child window, so the connection is taken over from that window,
    // not from the current selection.
    EXPECT_EQ(fromForm->OwnerForm(), conn);
    EXPECT_EQ(fromStranger->OwnerForm(), nullptr);

    // Activating a window selects its own connection's item; without a connection, none.
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(fromConn->parentWidget()));
    Flush();
    EXPECT_EQ(Main->CurrentForm(), conn);
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(fromStranger->parentWidget()));
    Flush();
    EXPECT_EQ(Main->cmbDBName->currentIndex(), -1);

    // A connection that closes is no longer open for its windows.
    EXPECT_TRUE(fromConn->OwnerFormOpen());
    conn->close();
    Flush();
    // The child window outlives its connection, so it can still be asked after the connection has
    // closed and been flushed away.
    EXPECT_FALSE(fromConn->OwnerFormOpen());
}

TEST_F(BaseWindowTest, PropertiesAndTaskCaption)
{
    auto *f = Add<CountingForm>(Main);
    EXPECT_EQ(f->TaskCaption(), QString()); // no button yet
    f->SetTaskCaption(QStringLiteral("ignored"));
    f->SetIsNew(false);
    f->SetIsNew(false);
    // Both assignments pass the same value, so the count of 2 shows that the setter does not
    // compare with the old one.
    EXPECT_EQ(f->changedIsNew, 2); // called on every assignment
    EXPECT_TRUE(f->UseLowerName() == TkdOption::Global().UseLowerName);

    f->CreateTaskButton();
    f->SetObjType(0);
    EXPECT_TRUE(f->TaskButton()->icon().isNull()); // 0 on a new window changes nothing
    f->SetObjType(45);
    EXPECT_FALSE(f->windowIcon().isNull());
    EXPECT_FALSE(f->TaskButton()->icon().isNull());
    // The limit is 12 characters: a caption of 12 is kept whole, while one of 13 becomes its first
    // 12 and an ellipsis.
    const std::pair<QString, QString> captions[] = {
        {QStringLiteral("123456789012"), QStringLiteral("123456789012")},
        {QStringLiteral("1234567890123"), QStringLiteral("123456789012…")},
        {QStringLiteral("新規"), QStringLiteral("新規")},
    };
    for (const auto &[in, out] : captions) {
        f->SetTaskCaption(in);
        EXPECT_EQ(f->TaskCaption(), out);
    }
}

TEST_F(BaseWindowTest, CloseQuestionAnswers)
{
    struct Case {
        const char *what;
        int answer;
        bool compileClears;
        bool closes;
        int compiles;
        int saves;
    };
    const Case cases[] = {
        {"cancel keeps it open without saving the layout", IDCANCEL, true, false, 0, 0},
        {"no closes without compiling", IDNO, true, true, 0, 1},
        {"yes compiles and closes", IDYES, true, true, 1, 1},
        {"yes with a failing compile keeps it open", IDYES, false, false, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Boxes.clear();
        auto *f = Add<CountingForm>(Main);
        // Becomes null by itself when the window is deleted, which tells a closed window from one
        // kept open without touching a dangling pointer.
        QPointer<CountingForm> alive = f;
        f->SetModified(true);
        f->compileClears = c.compileClears;
        Answer = c.answer;
        const int compiles0 = f->compiles;
        const int saves0 = f->saves;
        const int compiles = c.compiles;
        const int saves = c.saves;
        // Closes the surrounding MDI window, as a user would, so the question has to be reached
        // through the subwindow.
        qobject_cast<QMdiSubWindow *>(f->parentWidget())->close();
        // The counters are read before Flush(), because a window that closed may be gone
        // afterwards.
        if (alive) {
            EXPECT_EQ(alive->compiles - compiles0, compiles);
            EXPECT_EQ(alive->saves - saves0, saves);
        }
        Flush();
        EXPECT_EQ(alive.isNull(), c.closes);
        // The failing compile's message and the question itself.
        EXPECT_EQ(Boxes.value(0), QStringLiteral("情報が変更されています。コンパイルしますか？"));
        if (alive) {
            // Clearing the flag lets the window close without asking again, so a window kept open
            // does not linger into the next case.
            alive->SetModified(false);
            alive->close();
            Flush();
        }
    }
}

TEST_F(BaseWindowTest, ToastFlagBelongsToTheWindowThatSetIt)
{
    auto *toast = Add<CountingForm>(Main);
    auto *other = Add<CountingForm>(Main);
    toast->SetIsToastObject(true);
    toast->SetModified(true);
    other->SetModified(true);
    // With this answer a question would keep the window open, so a close() that returns true also
    // shows that nothing was asked.
    Answer = IDCANCEL;
    EXPECT_TRUE(toast->close()); // no question for the TOAST table's own window
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_FALSE(other->close()); // the other window still asks
    EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(BaseWindowTest, MessagesCallTheirOperationsAndErrorsStayInside)
{
    auto *a = Add<CountingForm>(Main);
    auto *b = Add<CountingForm>(Main);
    // The first receiver throws. The second must still get the message, and the exception's text
    // must turn up in a box instead of leaving SendKdMessage.
    a->failDBChange = true;
    SendKdMessage(Main->ChildWindows(), WM_DBCHANGE);
    EXPECT_EQ(a->dbChanges, 1);
    EXPECT_EQ(b->dbChanges, 1);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("cannot re-check")});
    SendKdMessage({b}, WM_RELOAD);
    EXPECT_EQ(b->reloads, 1);
    EXPECT_EQ(a->reloads, 0);
    // Qt leaves event types 1000 to 65535 to applications; 0x8003 is 32771 and lies within that
    // range.
    EXPECT_EQ(int(TkdMessageEvent::TypeOf(WM_CODEASSIST)), 0x8003);
}

TEST_F(BaseWindowTest, CtrlPageKeysSwitchPagesAndAreNeverPassedOn)
{
    auto *f = Add<PagedForm>(Main, 3);
    Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f->parentWidget()));
    f->edit->setFocus();
    Flush();
    ASSERT_EQ(f->PageControl(), f->tabs);
    QTest::keyClick(f->edit, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(f->tabs->currentIndex(), 1);
    // Switching pages can move the focus, so from here on the key goes to whichever widget holds
    // it now.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(f->tabs->currentIndex(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    // The third press finds the last page, index 2, already showing: the pages do not wrap round
    // to 0.
    EXPECT_EQ(f->tabs->currentIndex(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(f->tabs->currentIndex(), 1);

    // One page or none: nothing visible happens and the edit box never sees the key.
    for (int pages : {1, 0}) {
        auto *g = Add<PagedForm>(Main, pages);
        Main->mdiMain->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(g->parentWidget()));
        g->edit->setFocus();
        Flush();
        QTest::keyClick(g->edit, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(g->edit->keys, 0) << pages;
        // A plain key must arrive. This shows that the edit box does receive keys, so the 0 above
        // means that Ctrl+PgDn was held back.
        QTest::keyClick(g->edit, Qt::Key_A);
        EXPECT_EQ(g->edit->keys, 1) << pages;
    }
}

TEST_F(BaseWindowTest, SchemaPrefixFollowsTheScriptOptionInTextMode)
{
    auto *f = Add<CountingForm>(Main);
    TkdOption::Global().UseLowerName = false;
    struct Case {
        TSourceMode mode;
        int owner;
        QString schema, compare, expected;
    };
    // In smShow the prefix is given whatever Owner and the compare name say. In smText, Owner 0
    // gives it for any schema that is not empty, 1 only when the schema differs from the compare
    // name, and 2 not at all. The comparison is exact: "Sales" and " sales " both differ from
    // "sales", and both come out quoted.
    const Case cases[] = {
        {smShow, 2, QStringLiteral("sales"), QStringLiteral("sales"), QStringLiteral("sales.")},
        {smShow, 0, QStringLiteral("Sales"), QString(), QStringLiteral("\"Sales\".")},
        // Schema names are catalog names: blanks belong to them.
        {smShow, 0, QStringLiteral("  "), QString(), QStringLiteral("\"  \".")},
        {smText, 0, QStringLiteral("sales"), QStringLiteral("sales"), QStringLiteral("sales.")},
        {smText, 1, QStringLiteral(" sales "), QStringLiteral("sales"), QStringLiteral("\" sales \".")},
        {smText, 1, QStringLiteral("Sales"), QStringLiteral("sales"), QStringLiteral("\"Sales\".")},
        {smText, 1, QStringLiteral("sales"), QStringLiteral("other"), QStringLiteral("sales.")},
        {smText, 2, QStringLiteral("sales"), QStringLiteral("other"), QString()},
        {smText, 0, QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        f->SourceMode = c.mode;
        TScriptOption::Global().Owner = c.owner;
        EXPECT_EQ(f->SchemaPrefix(c.schema, c.compare), c.expected)
            << c.mode << " " << c.owner << " " << c.schema.toStdString();
    }
    // With Owner 1 and no compare name passed, the prefix is empty, unlike the case above where
    // "other" is passed and "sales." results.
    TScriptOption::Global().Owner = 1;
    f->SourceMode = smText;
    EXPECT_EQ(f->SchemaPrefix(QStringLiteral("sales")), QString());
    // The option is global and would otherwise carry the 1 into later tests.
    TScriptOption::Global().Owner = 0;
}

TEST_F(BaseWindowTest, EveryControlGetsTheSharedSettingsWhenTheWindowIsBuilt)
{
    QList<QWidget *> seen;
    // Must be set before the window is built, since the controls are reported during that time. It
    // is cleared straight afterwards because the lambda refers to the local list.
    SetControlHook([&](QWidget *w) { seen << w; });
    auto *f = Add<PagedForm>(Main, 2);
    SetControlHook({});
    EXPECT_TRUE(seen.contains(f->edit));
    EXPECT_TRUE(seen.contains(f->tabs));
    EXPECT_FALSE(seen.contains(f));
}

// The wait cursor inside work that shows it already (a statement of a command's loop) leaves
// the cursor alone and, at its end, leaves the outer one standing; over another cursor (a box's
// arrow) it shows the wait cursor and gives that cursor back.
TEST(WaitCursorTest, NestedInsideTheWaitCursorItLeavesTheCursorsAsTheyStand)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Gives -1 when no override cursor is set; Qt::ArrowCursor is 0, so the two cannot be
    // confused.
    auto shape = [] {
        const QCursor *c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    {
        TkdWaitCursor outer;
        EXPECT_EQ(shape(), int(Qt::WaitCursor));
        // Several rounds, because an inner object that took away a cursor it had not set would
        // uncover the loss of the outer one on the next check.
        for (int i = 0; i < 3; ++i) {
            TkdWaitCursor inner;
            EXPECT_EQ(shape(), int(Qt::WaitCursor));
        }
        EXPECT_EQ(shape(), int(Qt::WaitCursor));
        // Qt keeps override cursors as a stack, which now holds the wait cursor with the arrow on
        // top.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        {
            TkdWaitCursor overArrow;
            EXPECT_EQ(shape(), int(Qt::WaitCursor));
        }
        EXPECT_EQ(shape(), int(Qt::ArrowCursor));
        // Removes the arrow this test set itself, so the outer wait cursor must show again.
        QGuiApplication::restoreOverrideCursor();
        EXPECT_EQ(shape(), int(Qt::WaitCursor));
    }
    // Nothing may be left on the stack once the outer object is gone; a leftover would keep the
    // application's cursor overridden.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

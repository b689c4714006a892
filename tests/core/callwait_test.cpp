// The one input filter of work in the window thread, offscreen: what each kind of input means
// while work lets the events run, the queue that hands it on once, in order and bounded, the
// program's work queued behind it, boxes and window closes asked for inside the work.
#include "core/kdcallwait.h"
#include "core/kdforms.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString u(const char *s) { return QString::fromUtf8(s); }

void PostKey(QWidget *w, int key, const QString &text = QString())
{
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void PostClick(QWidget *w)
{
    const QPointF c = QRectF(w->rect()).center();
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, c, w->mapToGlobal(c), Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

// Turns of the event loop after the work: what waits is handed on there, one item a turn.
void Settle()
{
    for (int i = 0; i < 3 || (HeldWorkItems() > 0 && i < 4 * kMaxHeldInput); ++i)
        QCoreApplication::processEvents();
}

// A widget that writes down the mouse and key events it receives: "P" press, "R" release, "D"
// double click, "M" a move with a button down, "a+" and "a-" the press and release of a key.
class TRecorder : public QWidget
{
public:
    QString Log;
    TRecorder()
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(120, 60);
    }
protected:
    void mousePressEvent(QMouseEvent *) override { Log += QLatin1Char('P'); }
    void mouseReleaseEvent(QMouseEvent *) override { Log += QLatin1Char('R'); }
    void mouseDoubleClickEvent(QMouseEvent *) override { Log += QLatin1Char('D'); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (e->buttons() != Qt::NoButton)
            Log += QLatin1Char('M');
    }
    void keyPressEvent(QKeyEvent *e) override { Log += e->text() + QLatin1Char('+'); }
    void keyReleaseEvent(QKeyEvent *e) override { Log += e->text() + QLatin1Char('-'); }
};

class WorkInputTest : public ::testing::Test
{
public:
    QWidget Window;
    QLineEdit *Edit = nullptr;
    QPushButton *Button = nullptr;
    TRecorder *Recorder = nullptr;
    int Clicks = 0;
    QList<MessageBoxRequest> Shown;
    MessageBoxHook OldHook;

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit;
        Button = new QPushButton(u("実行"));
        Recorder = new TRecorder;
        layout->addWidget(Edit);
        layout->addWidget(Button);
        layout->addWidget(Recorder);
        QObject::connect(Button, &QPushButton::clicked, &Window, [this] { ++Clicks; });
        Window.show();
        QApplication::setActiveWindow(&Window);
        Edit->setFocus();
        Settle();
        OldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Shown << r;
            return IDYES;
        });
    }
    void TearDown() override
    {
        Settle();
        SetMessageBoxHook(OldHook);
        EXPECT_EQ(HeldWorkItems(), 0);
    }
};

} // namespace

// Each kind of input while a loop's step or a waiting call lets the events run: typing waits
// and arrives once afterwards, Esc stops the work and goes no further, a click waits in a loop
// and is refused while a call waits.
TEST_F(WorkInputTest, EachKindOfInputWaitsStopsTheWorkOrIsRefused)
{
    struct Case {
        const char *what;
        TWorkKind kind;
        std::function<void(WorkInputTest &)> post;
        bool stops;         // the work sees Esc
        const char *text;   // the edit's text afterwards
        int clicks;         // the button's clicks afterwards
    };
    const Case cases[] = {
        {"typing in a loop", TWorkKind::Loop, [](WorkInputTest &t) { PostKey(t.Edit, Qt::Key_A, u("a")); PostKey(t.Edit, Qt::Key_B, u("b")); }, false, "ab", 0},
        {"typing while a call waits", TWorkKind::CallWait, [](WorkInputTest &t) { PostKey(t.Edit, Qt::Key_A, u("a")); }, false, "a", 0},
        {"Esc in a loop", TWorkKind::Loop, [](WorkInputTest &t) { PostKey(t.Edit, Qt::Key_A, u("a")); PostKey(t.Edit, Qt::Key_Escape); }, true, "a", 0},
        {"Esc while a call waits", TWorkKind::CallWait, [](WorkInputTest &t) { PostKey(t.Edit, Qt::Key_Escape); }, true, "", 0},
        {"a click in a loop", TWorkKind::Loop, [](WorkInputTest &t) { PostClick(t.Button); }, false, "", 1},
        {"a click while a call waits", TWorkKind::CallWait, [](WorkInputTest &t) { PostClick(t.Button); }, false, "", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Edit->clear();
        Edit->setFocus();
        Clicks = 0;
        int escapes = 0;
        QObject::connect(Edit, &QLineEdit::returnPressed, &Window, [] {}); // nothing: the edit's own keys only
        k.post(*this);
        bool stopped = false;
        {
            // Work of several steps: what came in the first step stays held through the others.
            TkdWorkScope work;
            stopped = RunWorkEvents(k.kind);
            stopped = RunWorkEvents(k.kind) || stopped;
            EXPECT_TRUE(Edit->text().isEmpty()) << "input reached the window inside the work";
            EXPECT_EQ(Clicks, 0);
            Settle(); // a handler's own event loop turn inside the work hands nothing on
            EXPECT_TRUE(Edit->text().isEmpty());
        }
        EXPECT_EQ(stopped, k.stops);
        Settle();
        EXPECT_EQ(Edit->text(), u(k.text));
        EXPECT_EQ(Clicks, k.clicks);
        Settle();
        EXPECT_EQ(Edit->text(), u(k.text)) << "handed on twice";
        EXPECT_FALSE(RunWorkEvents(k.kind)) << "an old Esc reached new work";
        Settle();
        Q_UNUSED(escapes);
    }
}

// A press and its release go together across the steps of a loop (input waits), the waits of
// a call (a press is refused) and the time before and after the work (input goes its way),
// input as the window system gives it to the window. Before, a press held in a loop's step lost
// its release in a call's wait (the object list's fill alternates the two): the widget was
// left with its button down, and a release whose press had been refused arrived alone.
TEST_F(WorkInputTest, APressAndItsReleaseAreHeldOrDroppedTogether)
{
    enum TWhen { Before, Step, Wait, After };
    using TInput = std::function<void(WorkInputTest &)>;
    struct TStep {
        TWhen when;
        TInput input;
    };
    QWindow *window = Window.windowHandle();
    ASSERT_NE(window, nullptr);
    auto at = [this] { return Recorder->mapTo(&Window, Recorder->rect().center()); };
    const TInput press = [window, at](WorkInputTest &) { QTest::mousePress(window, Qt::LeftButton, {}, at()); };
    const TInput release = [window, at](WorkInputTest &) { QTest::mouseRelease(window, Qt::LeftButton, {}, at()); };
    const TInput click = [press, release](WorkInputTest &t) { press(t); release(t); };
    // The second click of a double click: the window system makes it one after the first.
    const TInput again = [click](WorkInputTest &t) {
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
        click(t);
    };
    const TInput move = [window, at](WorkInputTest &) { QTest::mouseMove(window, at() + QPoint(3, 2)); };
    const TInput keyDown = [window](WorkInputTest &) { QTest::keyPress(window, Qt::Key_A, Qt::NoModifier); };
    const TInput keyUp = [window](WorkInputTest &) { QTest::keyRelease(window, Qt::Key_A, Qt::NoModifier); };
    const TInput type = [keyDown, keyUp](WorkInputTest &t) { keyDown(t); keyUp(t); };

    // What the window gets without any work: the reference for a double click.
    Recorder->Log.clear();
    click(*this);
    again(*this);
    Settle();
    const QString doubleClick = Recorder->Log;
    ASSERT_TRUE(doubleClick.contains(QLatin1Char('D'))) << doubleClick.toStdString();

    struct Case {
        const char *what;
        QList<TStep> steps;
        QString log; // what the widget gets, in order, once the work has ended
    };
    const QList<Case> cases = {
        {"a click in a loop's step", {{Step, click}}, u("PR")},
        {"a click while a call waits", {{Wait, click}}, u("")},
        {"press in a step, release in a wait", {{Step, press}, {Wait, release}}, u("PR")},
        {"press in a wait, release in a step", {{Wait, press}, {Step, release}}, u("")},
        {"press before the work, release in a wait", {{Before, press}, {Wait, release}}, u("PR")},
        {"press before the work, release in a step", {{Before, press}, {Step, release}}, u("PR")},
        {"press in a step, release after the work", {{Step, press}, {After, release}}, u("PR")},
        {"press in a wait, release after the work", {{Wait, press}, {After, release}}, u("")},
        {"a double click in a step", {{Step, click}, {Step, again}}, doubleClick},
        {"a double click whose second click comes in a wait", {{Step, click}, {Wait, again}}, u("PR")},
        // A refused click refuses the rest of its work's input: the second click goes with it.
        {"a double click whose first click came in a wait", {{Wait, click}, {Step, again}}, u("")},
        {"a double click whose first click came in a wait, the second after the work", {{Wait, click}, {After, again}}, u("PR")},
        {"a drag in a step", {{Step, press}, {Step, move}, {Step, release}}, u("PR")},
        {"a drag from a step into a wait", {{Step, press}, {Step, move}, {Wait, move}, {Wait, release}}, u("PR")},
        {"a drag begun before the work, ended in a wait", {{Before, press}, {Before, move}, {Wait, move}, {Wait, release}}, u("PMR")},
        {"a key typed in a step", {{Step, type}}, u("a+a-")},
        {"a key typed while a call waits", {{Wait, type}}, u("a+a-")},
        {"a key pressed in a step, released in a wait", {{Step, keyDown}, {Wait, keyUp}}, u("a+a-")},
        {"a key pressed in a wait, released in a step", {{Wait, keyDown}, {Step, keyUp}}, u("a+a-")},
        {"a key pressed before the work, released in a wait", {{Before, keyDown}, {Wait, keyUp}}, u("a+a-")},
        {"a key pressed in a step, released after the work", {{Step, keyDown}, {After, keyUp}}, u("a+a-")},
        // Typing after a refused click is refused with it, press and release.
        {"a key typed, a click and a key again in a wait", {{Wait, type}, {Wait, click}, {Wait, type}}, u("a+a-")},
        {"a key pressed in a wait, refused after a click, released in a step", {{Wait, click}, {Wait, keyDown}, {Step, keyUp}}, u("")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Recorder->setFocus();
        Settle();
        Recorder->Log.clear();
        // Each step's input comes while its kind of work lets the events run.
        auto run = [&](const TStep &step) {
            if (step.when == Before || step.when == After) {
                step.input(*this);
                return;
            }
            bool done = false;
            QTimer::singleShot(0, &Window, [&] {
                step.input(*this);
                done = true;
            });
            for (int i = 0; !done && i < 100; ++i)
                RunWorkEvents(step.when == Step ? TWorkKind::Loop : TWorkKind::CallWait);
            ASSERT_TRUE(done);
        };
        for (const TStep &step : k.steps)
            if (step.when == Before)
                run(step);
        {
            TkdWorkScope work;
            for (const TStep &step : k.steps)
                if (step.when == Step || step.when == Wait)
                    run(step);
            Settle();
            if (k.steps.first().when != Before)
                EXPECT_EQ(Recorder->Log, QString()) << "input reached the window inside the work";
        }
        for (const TStep &step : k.steps)
            if (step.when == After)
                run(step);
        Settle();
        EXPECT_EQ(Recorder->Log, k.log);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        // Nothing stays pressed: a click now reaches the widget as a click.
        Recorder->Log.clear();
        click(*this);
        Settle();
        EXPECT_EQ(Recorder->Log, u("PR")) << "a button stayed down";
    }
}

// The queue is bounded: keys beyond kMaxHeldInput are refused, none is held again once handed
// on, and the queue empties (before, held keys were posted back and held again without end
// while a menu stood open, and the process grew by gigabytes).
TEST_F(WorkInputTest, TheHeldInputIsBoundedAndHandedOnOnce)
{
    const int typed = kMaxHeldInput + 100;
    for (int i = 0; i < typed; ++i)
        PostKey(Edit, Qt::Key_X, u("x"));
    {
        TkdWorkScope work;
        for (int step = 0; step < 20; ++step)
            RunWorkEvents(TWorkKind::Loop);
        // The presses, their releases, and the report of the keys refused.
        EXPECT_LE(HeldWorkItems(), 2 * kMaxHeldInput + 1);
        EXPECT_GT(HeldWorkItems(), 0);
    }
    Settle();
    EXPECT_EQ(HeldWorkItems(), 0);
    const int arrived = int(Edit->text().size());
    EXPECT_EQ(arrived, kMaxHeldInput) << "each key's press counts, its release is kept beside it";
    Settle();
    EXPECT_EQ(int(Edit->text().size()), arrived);
}

// Work the program queues runs once no work runs, in order with the input held before it, and
// not at all when its window has gone; a box asked for by a handler that runs inside the work
// is shown after it (a question is answered as closed, and said to have gone unanswered); a
// window's close asked for inside the work comes after it.
TEST_F(WorkInputTest, QueuedWorkBoxesAndClosesWaitForTheEndOfTheWork)
{
    QStringList order;
    auto gone = std::make_unique<QObject>();
    int okAnswer = 0, questionAnswer = 0;
    bool shownInside = false;
    auto *other = new QWidget;
    other->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> otherAlive(other);
    other->show();
    PostKey(Edit, Qt::Key_A, u("a"));
    QTimer::singleShot(0, &Window, [&] {
        // Runs inside the work's events, as a queued handler of the program would.
        RunAfterWork(&Window, [&] { order << QStringLiteral("work after ") + Edit->text(); });
        RunAfterWork(gone.get(), [&] { order << QStringLiteral("gone"); });
        okAnswer = ShowMessageBox(u("お知らせ"), MB_OK | MB_ICONINFORMATION);
        questionAnswer = ShowMessageBox(u("削除しますか？"), MB_YESNO | MB_ICONQUESTION);
        shownInside = !Shown.isEmpty();
        other->windowHandle()->close(); // as the window system asks
    });
    {
        TkdWorkScope work;
        RunEventsWhileWaiting();
        PostKey(Edit, Qt::Key_B, u("b"));
        RunEventsWhileWaiting();
        EXPECT_TRUE(order.isEmpty());
        EXPECT_TRUE(otherAlive) << "closed inside the work";
        gone.reset();
    }
    EXPECT_FALSE(shownInside) << "a box opened inside the work";
    EXPECT_EQ(okAnswer, IDOK);
    EXPECT_EQ(questionAnswer, IDCANCEL);
    Settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(order, QStringList{QStringLiteral("work after a")});
    EXPECT_EQ(Edit->text(), u("ab"));
    ASSERT_EQ(Shown.size(), 2);
    EXPECT_EQ(Shown[0].text, u("お知らせ"));
    EXPECT_TRUE(Shown[1].text.contains(u("削除しますか？")));
    EXPECT_TRUE(Shown[1].text.contains(u("答えられませんでした")));
    EXPECT_FALSE(otherAlive) << "the close was dropped";
}

// The events that run to paint the windows before a box shows go through the filter like any
// work's: a key typed just then, a click and the program's queued work wait until the command
// that asked has returned, and come then in order; a command key is refused. Before, they all
// ran in the middle of the command, before its box (a key landed in the window behind it).
TEST_F(WorkInputTest, TheEventsBeforeABoxWaitForTheCommandThatAsks)
{
    QStringList order;
    QString textAtBox;
    int clicksAtBox = -1;
    SetMessageBoxHook([&](MessageBoxRequest &r) {
        Shown << r;
        textAtBox = Edit->text();
        clicksAtBox = Clicks;
        order << QStringLiteral("box");
        return IDOK;
    });
    Edit->clear();
    Clicks = 0;
    QObject::connect(Button, &QPushButton::clicked, &Window, [&] { order << QStringLiteral("click"); });
    GuardedCall([&] {
        RunAfterWork(&Window, [&] { order << QStringLiteral("work after ") + Edit->text(); });
        PostKey(Edit, Qt::Key_A, u("a"));
        PostClick(Button);
        ShowMessageBox(u("お知らせ"), MB_OK | MB_ICONINFORMATION);
        order << QStringLiteral("command ends");
    });
    EXPECT_EQ(textAtBox, QString()) << "a key reached the window before the box";
    EXPECT_EQ(clicksAtBox, 0) << "a click ran a command before the box";
    Settle();
    EXPECT_EQ(order, (QStringList{QStringLiteral("box"), QStringLiteral("command ends"), QStringLiteral("work after "),
                                  QStringLiteral("click")}));
    EXPECT_EQ(Edit->text(), u("a"));
    EXPECT_EQ(Clicks, 1);
}

// The one input filter of work in the window thread, offscreen: what each kind of input means
// while work lets the events run, the queue that hands it on once, in order and bounded, the
// program's work queued behind it, boxes and window closes asked for inside the work.
#include "core/kdcallwait.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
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
    for (int i = 0; i < 3 || (HeldWorkItems() > 0 && i < 2 * kMaxHeldInput); ++i)
        QCoreApplication::processEvents();
}

class WorkInputTest : public ::testing::Test
{
public:
    QWidget Window;
    QLineEdit *Edit = nullptr;
    QPushButton *Button = nullptr;
    int Clicks = 0;
    QList<MessageBoxRequest> Shown;
    MessageBoxHook OldHook;

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&Window);
        Edit = new QLineEdit;
        Button = new QPushButton(u("実行"));
        layout->addWidget(Edit);
        layout->addWidget(Button);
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
        EXPECT_LE(HeldWorkItems(), kMaxHeldInput);
        EXPECT_GT(HeldWorkItems(), 0);
    }
    Settle();
    EXPECT_EQ(HeldWorkItems(), 0);
    const int arrived = int(Edit->text().size());
    EXPECT_GT(arrived, 0);
    EXPECT_LE(arrived * 2, kMaxHeldInput) << "each key press and release counts";
    EXPECT_LT(arrived, typed);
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

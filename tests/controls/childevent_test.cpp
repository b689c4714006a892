// An event a widget's handler passes on to a widget inside it: a key the inner widget leaves
// (a read-only text box leaves every typed character) ends at the widget that passed it on,
// whose handler does not see it again; a key the inner widget takes stops there; a mouse
// click left by the inner widget does not come back either.
#include "controls/kdchildevent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Passes every key and mouse press it gets on to its text box, as the data grids pass a typed
// key on to their cell editor; counts how often its handlers ran.
class TForwarder : public QWidget
{
public:
    explicit TForwarder(QWidget *AParent = nullptr, QLineEdit *AEdit = nullptr)
        : QWidget(AParent), Edit(AEdit ? AEdit : new QLineEdit)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(Edit);
    }
    QLineEdit *Edit;
    int Keys = 0;
    int Presses = 0;
    bool Taken = false;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override
    {
        if (++Keys > 100)
            return; // would loop without end
        QKeyEvent copy(AEvent->type(), AEvent->key(), AEvent->modifiers(), AEvent->text());
        Taken = KdSendToChild(this, Edit, &copy);
    }
    void mousePressEvent(QMouseEvent *AEvent) override
    {
        if (++Presses > 100)
            return;
        QMouseEvent copy(AEvent->type(), QPointF(2, 2), AEvent->scenePosition(), AEvent->globalPosition(),
                         AEvent->button(), AEvent->buttons(), AEvent->modifiers());
        Taken = KdSendToChild(this, Edit, &copy);
    }
};

// Sees what reaches the forwarder's own parent.
class TOuter : public QWidget
{
public:
    int Keys = 0;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override
    {
        ++Keys;
        AEvent->ignore();
    }
};

} // namespace

TEST(ChildEvent, AKeyTheInnerWidgetLeavesEndsWhereItWasPassedOn)
{
    struct Case {
        const char *what;
        bool readOnly;
        Qt::Key key;
        const char *text;
        bool taken;
        const char *textAfter;
    };
    const Case cases[] = {
        {"a letter in a read-only box", true, Qt::Key_L, "l", false, "b"},
        {"a letter in a box that takes it", false, Qt::Key_L, "l", true, "bl"},
        {"Page Up, which no text box takes", false, Qt::Key_PageUp, "", false, "b"},
    };
    for (const Case &c : cases) {
        TOuter outer;
        auto *forwarder = new TForwarder(&outer);
        forwarder->Edit->setText(QStringLiteral("b"));
        forwarder->Edit->setReadOnly(c.readOnly);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        QApplication::sendEvent(forwarder, &press);
        EXPECT_EQ(forwarder->Keys, 1) << c.what;
        EXPECT_EQ(forwarder->Taken, c.taken) << c.what;
        EXPECT_EQ(forwarder->Edit->text(), QString::fromLatin1(c.textAfter)) << c.what;
        // The forwarder's own event was handled: nothing goes further up.
        EXPECT_EQ(outer.Keys, 0) << c.what;
    }
}

TEST(ChildEvent, AClickTheInnerWidgetLeavesDoesNotComeBack)
{
    // A text box that leaves every press.
    class TLeaves : public QLineEdit
    {
    protected:
        void mousePressEvent(QMouseEvent *AEvent) override { AEvent->ignore(); }
    };
    TForwarder forwarder(nullptr, new TLeaves);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&forwarder, &press);
    EXPECT_EQ(forwarder.Presses, 1);
    EXPECT_FALSE(forwarder.Taken);
}

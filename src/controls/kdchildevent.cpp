#include "controls/kdchildevent.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Watches the sender while the copy travels: the copy itself (a key) or a copy of it made on
// the way up (a mouse event, moved into each parent's coordinates) ends there.
class TReturnStop : public QObject
{
public:
    explicit TReturnStop(const QEvent *AEvent) : FEvent(AEvent) {}
    bool CameBack() const { return FCameBack; }

protected:
    bool eventFilter(QObject *, QEvent *AReturned) override
    {
        const bool copyOnTheWay = dynamic_cast<const QMouseEvent *>(FEvent) && AReturned->type() == FEvent->type()
                                  && !AReturned->spontaneous();
        if (AReturned != FEvent && !copyOnTheWay)
            return false;
        FCameBack = true;
        AReturned->accept(); // ends the way up here
        return true;
    }

private:
    const QEvent *FEvent;
    bool FCameBack = false;
};

} // namespace

bool KdSendToChild(QWidget *ASender, QWidget *ATarget, QEvent *AEvent)
{
    if (!ATarget)
        return false;
    TReturnStop stop(AEvent);
    QPointer<QWidget> sender(ASender);
    if (ASender)
        ASender->installEventFilter(&stop);
    QCoreApplication::sendEvent(ATarget, AEvent);
    if (sender)
        sender->removeEventFilter(&stop);
    return !stop.CameBack() && AEvent->isAccepted();
}

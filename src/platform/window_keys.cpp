/*
 * Registers a native event filter with the application for as long as the watch lives and reports
 * key presses that arrive for the program's own windows. The constructor builds and installs the
 * filter, the destructor takes it off again. In between, the filter finds the window an event
 * names, calls the callback, and lets the event go on.
 */
#include "platform/window_keys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

class TWindowKeyWatch::TFilter : public QAbstractNativeEventFilter
{
public:
    explicit TFilter(std::function<void(QWindow *)> Sent) : FSent(std::move(Sent)) {}

    bool nativeEventFilter(const QByteArray &Type, void *Message, qintptr *) override
    {
        if (Type != "xcb_generic_event_t")
            return false;
        const auto *e = static_cast<const xcb_generic_event_t *>(Message);
        // The top bit only marks an event another client sent; masking it off lets such presses
        // count as well.
        if ((e->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const xcb_window_t target = static_cast<const xcb_key_press_event_t *>(Message)->event;
        // handle() is asked first because winId() would create a native window for one that has
        // none.
        for (QWindow *w : QGuiApplication::allWindows())
            if (w->handle() && w->winId() == target) {
                FSent(w);
                break;
            }
        return false;
    }

private:
    std::function<void(QWindow *)> FSent;
};

TWindowKeyWatch::TWindowKeyWatch(std::function<void(QWindow *Target)> Sent)
    : FFilter(std::make_unique<TFilter>(std::move(Sent)))
{
    QCoreApplication::instance()->installNativeEventFilter(FFilter.get());
}

TWindowKeyWatch::~TWindowKeyWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(FFilter.get());
}

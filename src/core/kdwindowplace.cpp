#include "core/kdwindowplace.h"

#include "core/kdforms.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

QRect KeptInside(QRect r, const QRect &area)
{
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

QRect KeptOnScreen(QRect r, const QScreen *screen)
{
    return screen ? KeptInside(r, screen->availableGeometry()) : r;
}

void CenterOnArea(QWidget *Window, const QRect &area, const QScreen *screen, bool cornerInside)
{
    QRect r(QPoint(0, 0), Window->frameGeometry().size().expandedTo(Window->size()));
    r.moveCenter(area.center());
    if (cornerInside && r.top() < area.top())
        r.moveTop(area.top());
    if (cornerInside && r.left() < area.left())
        r.moveLeft(area.left());
    Window->move(KeptOnScreen(r, screen).topLeft());
}

void CenterOnWorkArea(QWidget *Window)
{
    TkdMainForm *host = TkdMainForm::Instance();
    auto *main = host ? qobject_cast<QMainWindow *>(host->Widget()) : nullptr;
    QWidget *work = main && main->isVisible() ? main->centralWidget() : nullptr;
    if (work && work->isVisible())
        CenterOnArea(Window, QRect(work->mapToGlobal(QPoint(0, 0)), work->size()), Window->screen(), true);
    else if (QScreen *screen = Window->screen())
        CenterOnArea(Window, screen->availableGeometry(), screen, true);
}

void KeepOnScreen(QWidget *Window)
{
    const QRect r(Window->pos(), Window->frameGeometry().size().expandedTo(Window->size()));
    QScreen *screen = QGuiApplication::screenAt(r.center());
    const QPoint kept = KeptOnScreen(r, screen ? screen : Window->screen()).topLeft();
    // Only a window that reaches past an edge moves: a window the window manager has not
    // placed yet keeps its free place.
    if (kept != r.topLeft())
        Window->move(kept);
}

namespace {

class TFrameKeeper : public QObject {
public:
    TFrameKeeper(QWidget *window, const QRect &area)
        : QObject(window), FArea(area)
    {
        window->installEventFilter(this);
        Place(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            Place(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void Place(QWidget *window)
    {
        if (!window->isVisible())
            return;
        const QRect frame = window->frameGeometry();
        const QRect inner = window->geometry();
        const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                               frame.bottom() - inner.bottom());
        if (FPlaced && margins == FMargins)
            return;
        FPlaced = true;
        FMargins = margins;
        const QPoint kept = KeptInside(frame, FArea).topLeft();
        if (kept != frame.topLeft())
            window->move(kept);
    }

    QRect FArea;
    QMargins FMargins;
    bool FPlaced = false;
};

} // namespace

void KeepFrameInsideWhenFramed(QWidget *Window, const QRect &area)
{
    new TFrameKeeper(Window, area);
}

namespace {

// Follows the owner's window for a dialog centred on it: see KeepCentredOnOwnerUntilMoved.
// The dialog's client area is centred on the owner's client area: both are known whether or
// not the window manager has framed either window yet (a busy machine frames them late, with
// no move of their own), and two windows with the same frame then have the same centre. The
// dialog's place is its client area's corner, which stays where it was put when the frame
// comes.
class TOwnerCentre : public QObject {
public:
    TOwnerCentre(QWidget *dialog, QWidget *owner) : QObject(dialog), FDialog(dialog), FOwner(owner)
    {
        dialog->installEventFilter(this);
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == FDialog && type == QEvent::Show) {
            Centre();
        } else if (!FLeft && !FPlacing && FDialog->isVisible() && (type == QEvent::Move || type == QEvent::Resize)) {
            // A dialog no longer where it was put was moved by the user (or the window manager
            // on the user's behalf): from then on it stays where it is.
            if (FDialog->geometry().topLeft() != FPlacedAt)
                FLeft = true;
            else if (watched == FOwner)
                Centre();
        }
        return false;
    }

private:
    void Centre()
    {
        if (!FOwner || !FOwner->isVisible())
            return;
        QRect client(QPoint(0, 0), FDialog->size());
        client.moveCenter(FOwner->geometry().center());
        // Kept on the screen with its frame (as reckoned before the window manager framed it).
        const QMargins frame = FrameMarginsOf(FDialog);
        client = KeptOnScreen(client.marginsAdded(frame), FOwner->screen()).marginsRemoved(frame);
        // The dialog's own move events while it is put are not the user's.
        FPlacing = true;
        FDialog->setGeometry(client);
        FPlacing = false;
        FPlacedAt = FDialog->geometry().topLeft();
    }

    QWidget *FDialog;
    QPointer<QWidget> FOwner;
    QPoint FPlacedAt;
    bool FPlacing = false;
    bool FLeft = false;
};

} // namespace

void KeepCentredOnOwnerUntilMoved(QWidget *Dialog)
{
    QWidget *owner = Dialog->parentWidget() ? Dialog->parentWidget()->window() : nullptr;
    if (owner && owner != Dialog)
        new TOwnerCentre(Dialog, owner);
}

QMargins FrameMarginsOf(const QWidget *Window)
{
    // The frame is known once the window manager has shown the window; before, a title bar
    // and thin borders are reckoned with.
    QMargins frame = Window->isVisible() && Window->windowHandle() ? Window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) {
        const int title = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Window);
        frame = QMargins(4, title + 4, 4, 4);
    }
    return frame;
}

void FitOnScreen(QWidget *Window)
{
    FitInto(Window, Window->screen() ? Window->screen()->availableGeometry() : QRect());
}

void FitInto(QWidget *Window, const QRect &area)
{
    if (area.isEmpty())
        return;
    const QSize room = area.size().shrunkBy(FrameMarginsOf(Window));
    const QSize size = Window->size().boundedTo(room).expandedTo(Window->minimumSizeHint()).expandedTo(Window->minimumSize());
    if (size != Window->size())
        Window->resize(size);
}

void PlaceFrameInside(QWidget *Window, const QPoint &at, const QRect &area)
{
    FitInto(Window, area);
    const QRect frame(at, Window->size().grownBy(FrameMarginsOf(Window)));
    Window->move(area.isEmpty() ? at : KeptInside(frame, area).topLeft());
    if (!area.isEmpty())
        KeepFrameInsideWhenFramed(Window, area);
}

void PlaceAtClientCorner(QWidget *Window, const QWidget *Owner)
{
    if (!Owner)
        return;
    const int caption = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Window);
    const QPoint corner = Owner->mapToGlobal(QPoint(0, 0)) + QPoint(caption, 0);
    const QRect r(corner, Window->frameGeometry().size().expandedTo(Window->size()));
    QScreen *screen = QGuiApplication::screenAt(corner);
    Window->move(KeptOnScreen(r, screen ? screen : Owner->screen()).topLeft());
}

namespace {

// Lengths for windows of the given minimums that fill total, as equal as their minimums let
// them (the minimums fit: their sum is at most total); the last free one takes the remainder.
QList<int> Shares(int total, const QList<int> &mins)
{
    const int n = int(mins.size());
    QList<int> out(n, 0);
    QList<bool> fixed(n, false);
    int free = n;
    int left = total;
    for (bool changed = true; changed && free > 0;) {
        changed = false;
        const int share = left / free;
        for (int i = 0; i < n; ++i)
            if (!fixed[i] && mins[i] > share) {
                fixed[i] = true;
                out[i] = mins[i];
                left -= mins[i];
                --free;
                changed = true;
            }
    }
    if (free == 0)
        return out;
    const int share = left / free;
    int last = -1;
    for (int i = 0; i < n; ++i)
        if (!fixed[i]) {
            out[i] = share;
            last = i;
        }
    out[last] += left - share * free;
    return out;
}

QRect Transposed(const QRect &r)
{
    return QRect(r.top(), r.left(), r.height(), r.width());
}

// The windows one above the other in `width` × `height` (from the origin): columns of `rows`
// windows each, every window whole, or nothing when one does not fit.
QList<QRect> InColumns(int width, int height, const QList<QSize> &mins, int rows)
{
    const int n = int(mins.size());
    const int columns = (n + rows - 1) / rows;
    QList<QRect> out;
    for (int c = 0; c < columns; ++c) {
        const int left = width * c / columns;
        const int w = width * (c + 1) / columns - left;
        QList<int> heights;
        int sum = 0;
        for (int i = c * rows; i < std::min(n, (c + 1) * rows); ++i) {
            if (mins[i].width() > w)
                return {};
            heights << mins[i].height();
            sum += mins[i].height();
        }
        if (sum > height)
            return {};
        int top = 0;
        for (int h : Shares(height, heights)) {
            out << QRect(left, top, w, h);
            top += h;
        }
    }
    return out;
}

} // namespace

TTiledFrames TileFrames(const QRect &area, const QList<QSize> &minimums, Qt::Orientation orientation, int reach)
{
    TTiledFrames out;
    const int n = int(minimums.size());
    if (n == 0 || area.isEmpty())
        return out;
    // Side by side is one above the other with the axes swapped.
    const bool swap = orientation == Qt::Horizontal;
    const int width = swap ? area.height() : area.width();
    const int height = swap ? area.width() : area.height();
    QList<QSize> mins;
    for (const QSize &m : minimums)
        mins << (swap ? m.transposed() : m).expandedTo(QSize(1, 1));
    QList<QRect> frames;
    // One column first, then more, as long as one more column takes rows out of a column.
    for (int columns = 1, last = 0; columns <= n && frames.isEmpty(); ++columns) {
        const int rows = (n + columns - 1) / columns;
        if (rows == last)
            continue;
        last = rows;
        frames = InColumns(width, height, mins, rows);
    }
    if (frames.isEmpty()) {
        // One column where the windows overlap, every frame inside the area (a frame past an
        // edge brings up the work area's scroll bars, which then cover the close buttons): each
        // keeps `reach` of its top free of the next, which stands in front of it; a window is
        // as tall as its minimum (or its share) where the area below its top allows, shorter
        // where it does not.
        out.Overlapping = true;
        const int title = std::max(reach, 1);
        QList<int> heights;
        for (const QSize &m : mins)
            heights << std::min(height, std::max(m.height(), height / n));
        int step = n > 1 ? height : 0;
        for (int i = 1; i < n; ++i)
            step = std::min(step, (height - heights[i]) / i);
        step = std::max(step, title);
        // Title bars that cannot all stand one below the other share the height.
        if (n > 1 && (n - 1) * step + title > height)
            step = std::max(1, (height - title) / (n - 1));
        for (int i = 0; i < n; ++i) {
            const int top = std::min(i * step, std::max(0, height - title));
            frames << QRect(0, top, width, std::max(1, std::min(heights[i], height - top)));
        }
        for (int i = 0; i < n; ++i)
            out.Frames << (swap ? Transposed(frames[i]) : frames[i]).translated(area.topLeft());
        return out;
    }
    for (int i = 0; i < n; ++i) {
        QRect r = frames[i];
        r.setSize(r.size().expandedTo(mins[i]));
        out.Frames << (swap ? Transposed(r) : r).translated(area.topLeft());
    }
    return out;
}

QList<QRect> CascadeFrames(const QRect &area, int n, int step)
{
    QList<QRect> frames;
    if (n <= 0 || area.isEmpty())
        return frames;
    step = std::max(step, 1);
    // The windows keep at least a third of the area (and three title bars) of their own.
    const int keep = std::max(3 * step, area.height() / 3);
    const int dy = n > 1 ? std::max(1, std::min(step, (area.height() - keep) / (n - 1))) : 0;
    const int dx = n > 1 ? std::max(1, std::min(step, (area.width() - keep) / (n - 1))) : 0;
    const QSize size(std::max(1, area.width() - (n - 1) * dx), std::max(1, area.height() - (n - 1) * dy));
    for (int i = 0; i < n; ++i)
        frames << QRect(area.topLeft() + QPoint(i * dx, i * dy), size);
    return frames;
}

namespace {
const char *const kUserFrameSize = "UserFrameSize";
const char *const kForcedFrameSize = "ForcedFrameSize";
} // namespace

void NoteForcedFrameSize(QWidget *frame, const QSize &userSize)
{
    if (!frame)
        return;
    if (frame->size() == userSize) {
        frame->setProperty(kUserFrameSize, QVariant());
        frame->setProperty(kForcedFrameSize, QVariant());
        return;
    }
    frame->setProperty(kUserFrameSize, userSize);
    frame->setProperty(kForcedFrameSize, frame->size());
}

QSize UserSize(const QWidget *window)
{
    if (!window)
        return {};
    const QWidget *frame = window;
    if (!frame->property(kForcedFrameSize).isValid() && window->parentWidget())
        frame = window->parentWidget();
    const QVariant forced = frame->property(kForcedFrameSize);
    const QVariant user = frame->property(kUserFrameSize);
    // A size the user gave the frame after the forced one is the user's own.
    if (!forced.isValid() || !user.isValid() || forced.toSize() != frame->size())
        return window->size();
    return window->size() + (user.toSize() - frame->size());
}

#pragma once
// The round of keys and clicks a user may give any window, for the tests that make sure that no
// key and no click ends the program: a fixed set of keys (letters, digits, Enter, Esc, Tab,
// Delete, F2, the arrows, Ctrl+C/V/Z/A), a click into a control, and what answers the questions
// and closes the dialogs and menus that such a key or click opens (the round must never stop
// at a window that waits for the user).
#include "core/kdsub_msg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace keysweep {

struct TStroke {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    const char *Name;
};

// The keys in the order they are given: the ones that stay inside a control first, then Tab,
// Enter and Esc, which may leave it, accept its dialog or close its window.
inline const QList<TStroke> &Strokes()
{
    static const QList<TStroke> strokes = {
        {Qt::Key_L, Qt::NoModifier, "l"},           {Qt::Key_A, Qt::ShiftModifier, "A"},
        {Qt::Key_1, Qt::NoModifier, "1"},           {Qt::Key_0, Qt::NoModifier, "0"},
        {Qt::Key_F2, Qt::NoModifier, "F2"},         {Qt::Key_Left, Qt::NoModifier, "Left"},
        {Qt::Key_Right, Qt::NoModifier, "Right"},   {Qt::Key_Down, Qt::NoModifier, "Down"},
        {Qt::Key_Up, Qt::NoModifier, "Up"},         {Qt::Key_Delete, Qt::NoModifier, "Delete"},
        {Qt::Key_A, Qt::ControlModifier, "Ctrl+A"}, {Qt::Key_C, Qt::ControlModifier, "Ctrl+C"},
        {Qt::Key_V, Qt::ControlModifier, "Ctrl+V"}, {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
        {Qt::Key_Tab, Qt::NoModifier, "Tab"},       {Qt::Key_Return, Qt::NoModifier, "Enter"},
        {Qt::Key_Escape, Qt::NoModifier, "Esc"},
    };
    return strokes;
}

// The answer a user gives who wants nothing to happen: キャンセル where the box has it, いいえ
// where it asks yes or no, OK where it only tells; an input box is cancelled.
inline int CancelAnswer(const MessageBoxRequest &ARequest)
{
    if (ARequest.kind == MessageBoxRequest::Kind::Input)
        return IDCANCEL;
    switch (ARequest.flags & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDOK;
    }
}

// The answer while the windows close: whatever was typed or changed is dropped (いいえ to
// saving it, OK to throwing it away).
inline int DropAnswer(const MessageBoxRequest &ARequest)
{
    if (ARequest.kind == MessageBoxRequest::Kind::Input)
        return IDCANCEL;
    switch (ARequest.flags & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDNO;
    default:
        return IDOK;
    }
}

inline void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Closes a window that waits for the user: a dialog is rejected (キャンセル, Esc), any other
// window is asked to close.
inline void CloseWaitingWindow(QWidget *AWindow)
{
    if (auto *d = qobject_cast<QDialog *>(AWindow))
        d->reject();
    else
        AWindow->close();
}

// Runs AStep. A menu or drop-down list that opens meanwhile is closed; a modal window that opens
// (other than the one that was modal when the step began) goes to AOnModal, which may work in
// it, and is closed afterwards (by AClose, by default CloseWaitingWindow) if it still shows.
// Looked for every few milliseconds, also while the step itself waits in the window's event
// loop. A modal window that does not close in 30 seconds fails the test and is hidden, which
// ends its event loop.
inline void WithModalsAnswered(const std::function<void()> &AStep, const std::function<void(QWidget *)> &AOnModal = {},
                               const std::function<void(QWidget *)> &AClose = {})
{
    QPointer<QWidget> before = QApplication::activeModalWidget();
    QSet<QWidget *> handled;
    QElapsedTimer closing;
    bool busy = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (busy)
            return;
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isVisible())
            return;
        busy = true;
        QPointer<QWidget> guard(modal);
        if (!handled.contains(modal)) {
            handled.insert(modal);
            if (AOnModal)
                AOnModal(modal);
            closing.start();
        }
        if (guard && guard->isVisible()) {
            if (AClose)
                AClose(guard);
            else
                CloseWaitingWindow(guard);
        }
        if (guard && guard->isVisible() && closing.elapsed() > 30000) {
            ADD_FAILURE() << guard->metaObject()->className() << " \"" << guard->windowTitle().toStdString()
                          << "\" does not close";
            guard->hide();
        }
        busy = false;
    });
    poll.start();
    AStep();
    Settle();
    poll.stop();
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// The point a click into AControl goes to: the first cell of a list or grid, the middle of any
// other control.
inline QPoint ClickPoint(QWidget *AControl, QWidget *&ATarget)
{
    ATarget = AControl;
    if (auto *view = qobject_cast<QAbstractItemView *>(AControl)) {
        ATarget = view->viewport();
        if (QAbstractItemModel *model = view->model(); model && model->rowCount() > 0 && model->columnCount() > 0) {
            // The last of the first few columns that shows: past a check box or an indicator.
            QModelIndex index;
            for (int c = 0; c < std::min(model->columnCount(), 2); ++c) {
                const QModelIndex i = model->index(0, c);
                if (view->visualRect(i).isValid() && view->viewport()->rect().intersects(view->visualRect(i)))
                    index = i;
            }
            if (index.isValid())
                return view->visualRect(index).center();
        }
        return view->viewport()->rect().center();
    }
    return AControl->rect().center();
}

// A left click into AControl.
inline void Click(QWidget *AControl)
{
    QWidget *target = nullptr;
    const QPoint at = ClickPoint(AControl, target);
    if (target->isVisible())
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

// A key pressed where the focus is when it is inside AWindow (the click may have opened a
// cell editor there), else on AControl.
inline void Press(QWidget *AWindow, QWidget *AControl, const TStroke &AStroke)
{
    QWidget *target = QApplication::focusWidget();
    if (!target || !AWindow || !(target == AWindow || AWindow->isAncestorOf(target)))
        target = AControl;
    if (target && target->isVisible())
        QTest::keyClick(target, AStroke.Key, AStroke.Mods);
}

} // namespace keysweep

#pragma once
// Text typed into a control as the user types it: ASCII characters from the keyboard, every
// other character (Japanese, full-width letters) committed by the input method, as the input
// method of the desktop delivers it. QTest's own key clicks take ASCII only.
#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace typing {

inline void TypeText(QWidget *Control, const QString &Text)
{
    for (const QChar c : Text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(Control, c.toLatin1());
        } else {
            QInputMethodEvent ime;
            ime.setCommitString(QString(c));
            QApplication::sendEvent(Control, &ime);
        }
    }
}

// F2 on a list whose current item is the one to rename, the new name typed over the text of
// the list's own in-place editor, Enter. False when no editor opened.
inline bool RenameInPlace(QAbstractItemView *List, const QString &To)
{
    List->setFocus();
    QTest::keyClick(List, Qt::Key_F2);
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : List->findChildren<QLineEdit *>())
        if (e->isVisible())
            editor = e;
    if (!editor)
        return false;
    editor->selectAll();
    TypeText(editor, To);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    return true;
}

} // namespace typing

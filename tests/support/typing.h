#pragma once
// Text typed into a control as the user types it: ASCII characters from the keyboard, every
// other character (Japanese, full-width letters) committed by the input method, as the input
// method of the desktop delivers it. QTest's own key clicks take ASCII only.
#include <QApplication>
#include <QInputMethodEvent>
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

} // namespace typing

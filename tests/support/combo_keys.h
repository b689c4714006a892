#pragma once
// A drop-down box worked with the keyboard, as the user works it: Alt+Down drops the list
// down (a box that reads its list afresh does so then), an item of the list is made current
// (as the mouse pointer resting on it does) and Enter takes it; or the list is dropped down
// and Enter takes the item it opened on.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

namespace combokeys {

inline void Flush()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Drops the list of Box down with Alt+Down; true when it shows.
inline bool DropDown(QComboBox *Box)
{
    Box->setFocus();
    QTest::keyClick(Box, Qt::Key_Down, Qt::AltModifier);
    Flush();
    return Box->view()->isVisible();
}

// Chooses the item whose text is exactly Text from the dropped-down list, taken with Enter.
// An empty text when it went well, else what went wrong.
inline QString Choose(QComboBox *Box, const QString &Text)
{
    if (!DropDown(Box))
        return QStringLiteral("the list of %1 did not drop down").arg(Box->objectName());
    const int item = Box->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item < 0) {
        Box->hidePopup();
        Flush();
        return QStringLiteral("\"%1\" is not in the list of %2").arg(Text, Box->objectName());
    }
    QAbstractItemView *list = Box->view();
    list->setCurrentIndex(Box->model()->index(item, Box->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    Flush();
    return QString();
}

// Drops the list down and presses Enter on it: the item it opened on is taken again. True when
// Enter closed the list (with no item current it stays open; Esc then closes it).
inline bool DropDownAndEnter(QComboBox *Box)
{
    if (!DropDown(Box))
        return false;
    QTest::keyClick(Box->view(), Qt::Key_Return);
    Flush();
    if (!Box->view()->isVisible())
        return true;
    QTest::keyClick(Box->view(), Qt::Key_Escape);
    Flush();
    return false;
}

} // namespace combokeys

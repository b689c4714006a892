#pragma once
// The command tool bar at the top of the program's dialogs: captions beside 16-pixel icons,
// one action per command, named as the command.
#include <QString>

class QAction;
class QObject;
class QToolBar;
class QWidget;

// A new bar named "tolCmd" on Parent.
QToolBar *NewCommandBar(QWidget *Parent);
// Appends a command owned by Owner: object name Name, Caption, Hint as tool tip and status
// text, image Image of the main image list (none without a main window).
QAction *AddBarCommand(QToolBar *Bar, QObject *Owner, const char *Name, const QString &Caption, const QString &Hint,
                       int Image);

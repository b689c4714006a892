#pragma once
// The keys the buttons of a window show: "実行(&E)" shows E, and Alt+E presses that button in
// the window that has the focus (a child window inside the main window's work area, or a
// window of its own), before a menu of the main window's menu bar with the same letter. A
// tool button made from an action shows the action's caption without its "&" and takes the
// letter all the same; a button that shows only its icon claims no key. A label with a buddy
// (a field it names) moves the focus there, as a label's key does.
//
// Alt with a letter or digit that nothing claims, neither a button of the window nor a
// command or menu, is dropped: it never becomes text in the control that has the focus (the
// SQL editor, a text box, a grid cell).
#include <QString>

class QWidget;

// Installs the filter on the application once; later calls do nothing.
void InstallButtonKeys();

// The shown button, or label with a buddy, whose key Alt+Key is in the window part that holds
// Focus: the one that is enabled (a disabled one when none is); nullptr when none shows it.
// Key is a Qt::Key of a letter or a digit.
QWidget *ButtonForKey(QWidget *Focus, int Key);

// The part of the program a key acts in: the child window inside the main window's work area
// that holds W, else W's own window.
QWidget *KeyScope(QWidget *W);

// The key a button, or a label with a buddy, shows; 0 when it shows none (a tool button that
// draws its icon alone, a label that names no field).
int ShownKey(QWidget *W);

// The letter or digit of a caption's mnemonic ("実行(&E)" gives Qt::Key_E), 0 when it has none.
int MnemonicKey(const QString &Caption);

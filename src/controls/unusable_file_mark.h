#pragma once
// How the editors of the program's small files (report definitions, user commands) show a
// file that cannot be used: its entry in the editor's list carries a warning mark with the
// message as its tool tip, and while it is chosen the message stands in red above the
// fields, which stay disabled. The message names the file (KdDocReadErrorText).
#include <QIcon>

class QLabel;
class QWidget;

// The mark of an entry whose file cannot be used.
QIcon UnusableFileIcon(const QWidget *Widget);
// The label that shows the chosen file's message; hidden until it has one.
QLabel *NewUnusableFileLabel(QWidget *Parent);
// Shows Message in Label (hides it when Message is empty).
void ShowUnusableFile(QLabel *Label, const QString &Message);

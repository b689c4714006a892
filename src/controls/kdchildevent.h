#pragma once
// Events an event handler passes on to a widget inside its own widget.
class QEvent;
class QWidget;

// Sends AEvent, a copy that an event handler of ASender made of the event it handles, to
// ATarget, a widget inside ASender. Qt hands a key or mouse event that a widget leaves ignored
// on to its parent: a copy the target does not take would come back to ASender's handler, which
// would send it once more, without end (a read-only text box ignores every typed character).
// The copy ends at ASender instead, without reaching ASender's handler. True when ATarget or a
// widget between it and ASender took it.
bool KdSendToChild(QWidget *ASender, QWidget *ATarget, QEvent *AEvent);

#pragma once
// The Edit menu's commands as a control other than a plain text box answers them. The main
// window sends each command to the focused control; on the way it asks the focused widget
// and then its parents, up to the child window, whether one of them is an edit target (a data
// grid whose cell editor has the focus, the object list of a connection window). The first
// that takes the command carries it out; otherwise the focused control's own text commands run.
class QWidget;

enum class TEditCommand { Undo, Redo, Cut, Copy, Paste, Clear, SelectAll, Rename };

class TkdEditTarget
{
public:
    virtual ~TkdEditTarget() = default;
    // Carries out `command` for the focused widget `focused` (this control or one inside it);
    // false leaves it to the focused control's own handling.
    virtual bool EditCommand(TEditCommand command, QWidget *focused) = 0;
};

// The edit target that answers for `focused`: the widget itself or its nearest parent that is
// one, looking no further than its child window; nullptr when there is none.
TkdEditTarget *EditTargetOf(QWidget *focused);

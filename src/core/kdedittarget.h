#pragma once
// The Edit menu's commands as a control other than a plain text box answers them. The main
// window sends each command to the focused control; on the way it asks the focused widget
// and then its parents, up to the child window, whether one of them is an edit target (a data
// grid whose cell editor has the focus, the object list of a connection window). The first
// that takes the command carries it out; otherwise the focused control's own text commands run.
//
// The menu bar walked with the keys (Alt, Alt+E) takes the focus from the control for as long
// as its menus are open and gives it back when they close: the control the commands mean is
// the one that had the focus before. Two rules keep that control as the user left it:
// IsMenuControl tells the menu bar and its menus from controls (a grid does not take the move
// to the menu bar as leaving it), and KeepStateForMenuBar lets the control lose the focus as
// it does to an opened menu, so a text box keeps its selection for the menu's Copy and Cut.
class QEvent;
class QObject;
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

// True for a menu bar or a menu: they hold the focus only while the user walks them.
bool IsMenuControl(const QWidget *w);

// For an application-wide event filter: a control losing the focus to the menu bar's keyboard
// mode receives the focus-out of an opened menu instead (a line edit drops its selection on
// the menu bar's focus-out, and keeps it on a menu's). True when `event` was replaced so.
bool KeepStateForMenuBar(QObject *watched, QEvent *event);

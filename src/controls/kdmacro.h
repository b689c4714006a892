#pragma once
// Keyboard macros: one list of recorded key input shared by every SQL editor. Recording keeps
// the key presses (with their Shift, Ctrl and Alt states) and the text committed by the input
// method; playback sends the same input to an editor again.
#include <memory>
#include <QEvent>
#include <QList>
#include <QString>
#include <Qt>

enum class TkdMacroStatus { msNone, msRecording, msWaiting, msRunning };

// One recorded input.
struct TKeyMacroData {
    QEvent::Type Msg = QEvent::KeyPress; // KeyPress, or InputMethod for committed IME text
    int CharCode = 0;                    // the key code (Qt::Key)
    QString Text;                        // the key's text, or the committed IME text
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    bool AutoRepeat = false;
};

class TkdMacroList
{
public:
    TkdMacroList() = default;
    virtual ~TkdMacroList() { Clear(); }
    TkdMacroList(const TkdMacroList &) = delete;
    TkdMacroList &operator=(const TkdMacroList &) = delete;

    // Records one input event (a key press or an input-method commit); returns the new record,
    // or nullptr when the event is not one that is recorded.
    virtual const TKeyMacroData *Add(const QEvent *event);
    // Forgets every record; the status is left as it is.
    virtual void Clear() { FItems.clear(); }

    int Count() const { return FItems.size(); }
    const TKeyMacroData &Item(int i) const { return FItems.at(i); }
    TkdMacroStatus Status() const { return FStatus; }
    void SetStatus(TkdMacroStatus s) { FStatus = s; }
    // Expires when the list is destroyed: an editor that points to the list checks it before
    // each use, so a list that ends before its editors is never called.
    std::weak_ptr<const bool> Alive() const { return FAlive; }

private:
    QList<TKeyMacroData> FItems;
    TkdMacroStatus FStatus = TkdMacroStatus::msNone;
    std::shared_ptr<const bool> FAlive = std::make_shared<const bool>(true);
};

// Shift, Ctrl, Alt or Meta pressed alone: not input of its own (its state travels with the
// keys it modifies).
inline bool IsModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr;
}

// The property that marks the commands that start, end or play the macro (the Edit menu's
// items): their keys are never recorded.
inline constexpr char kMacroCommandProperty[] = "macroCommand";

class QKeyEvent;
class QWidget;
// True for a key that works the program rather than the editor while a macro is recorded: a
// key that opens a menu of the editor's window (Alt and a menu's underlined letter) or the key
// of a macro command. Recorded, it would open the menu, or start, end or play the macro, each
// time the macro is played.
bool IsMacroControlKey(const QWidget *Editor, const QKeyEvent *Key);

// The one macro list of all editors, created at first use and alive for the whole run.
TkdMacroList *SharedMacroList();

#pragma once
// User-command files: one small KDDOC document per command in the data folder's "USERCMD/"
// folder, the command name being the file name without its ".cmd" extension. The editor
// writes and reads them, the main window lists them for its menu and the connection window
// runs them; all three go through this module. Each reader keeps its own rule for a
// document without a version: the menu counts it as 0 (accepted), the editor and the
// connection window as 99.9 (refused).
#include "core/kddoc.h"

#include <QList>
#include <QString>

// One command as its file gives it.
struct TUserCommand {
    int Seq = 0;
    QString Name;           // the NAME attribute; no reader uses it (the file name is the name)
    int Shortcut = 0;       // the shortcut code of core/kdshortcut.h; 0 for none
    bool Dialog = false;    // ask before running
    bool SQLWindow = false; // run in a new SQL window
    bool Error = false;     // ignore errors
    QString SQL;
    bool operator==(const TUserCommand &) const = default;
};

// The folder of the command files: the data folder + "USERCMD/".
QString UserCommandFolder();

// The file of a command: the file in the folder whose name without its extension is Name
// exactly and whose extension is "cmd" in any case; when there is none, a file whose name
// matches without regard to case (so that saving "ABC" over "abc.cmd" writes that file);
// else folder + Name + ".cmd".
QString UserCommandPath(const QString &Name);

// True when Name can be a command's file name: not empty, no "/", "\" or NUL, not "." or
// "..", no leading ".", and the file name (Name + ".cmd") within 255 bytes.
bool IsValidCommandName(const QString &Name);
// The message for a name that IsValidCommandName refuses.
QString InvalidCommandNameText();

// How a document without a readable KDDOC-VERSION counts.
inline constexpr double kMissingVersionAccepted = 0;  // the menu
inline constexpr double kMissingVersionRefused = 99.9; // the editor and the command runner

// The outcome of reading a command file.
enum class TUserCommandStatus {
    Ok,        // read; Command holds the first USERCMD element's values (defaults without one)
    Unreadable, // the file cannot be opened
    NotXml,    // the file is not well-formed XML
    Refused,   // another root than KDDOC, or a version above 2
};
struct TUserCommandRead {
    TUserCommandStatus Status = TUserCommandStatus::Ok;
    TUserCommand Command;
    QString IoError; // why the file could not be opened
    QString Problem; // unless Ok: the message to show, naming the file (KdDocReadErrorText)
};
TUserCommandRead ReadUserCommandFile(const QString &Path, double MissingVersion);


// The command runner's reading: a file that cannot be used throws TkdFileError with the
// message to show, naming the file (it cannot be opened, is not XML, or is refused).
TUserCommand GetCommandValue(const QString &Path);

// The menu's reading: sequence number and shortcut code; zeros when the file cannot be used.
void ReadCommandFile(const QString &Path, int *Seq, int *Shortcut);

// Writes Command as a KDDOC version 2 document: root KDDOC, one USERCMD element with the
// attributes SEQ, NAME, SHORTCUT, DIALOG, SQLWINDOW, ERROR and SQL in this order, the SQL's
// lines each ended by CR LF (kept through character references). The file is replaced as a
// whole (a failed write leaves the old one). Creates the folder when missing. Throws
// TkdFileError.
void WriteUserCommandFile(const QString &Path, const TUserCommand &Command);

// A command of the list: name and sequence number.
struct TCommandEntry {
    QString Name;
    int Seq = 0;
    int Shortcut = 0;
    QString Problem; // a file that cannot be used: why, naming the file
};
// Every "*.cmd" file of the folder (extension in any case) with its SEQ and SHORTCUT, read
// with the given version rule; a file that cannot be used is listed with zeros and its
// Problem. In directory order.
QList<TCommandEntry> ListUserCommands(double MissingVersion);
// The order of the editor's list and the menu: by name without regard to case, then the
// exchange sort by number (equal numbers need not keep their name order).
QList<TCommandEntry> OrderCommandEntries(QList<TCommandEntry> Entries);

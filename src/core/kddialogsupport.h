#pragma once
// What the program's plain dialogs share: their stored geometry under "GUI\<name>" (Left,
// Top, Width, Height) and the save-file question, which tests answer through a hook instead
// of a real file dialog.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;
class TkdRegistry;

// Reads Left, Top, Width and Height of "\Software\Tarnwell\ZUMAQ\GUI\" + Name into the
// window's geometry; the key is not created, a missing key or value keeps the current one.
void LoadDialogGeometry(QWidget *Window, const QString &Name);
// Writes the four values (the key is created); a key that cannot be written changes nothing.
void SaveDialogGeometry(const QWidget *Window, const QString &Name);

// The stored size of a resizable window under Key (a full settings path): "WindowState" 2
// for a maximised window, otherwise Width and Height. Loading maximises the window or gives
// it the stored size and lets More read further values of the key (only for a window that
// is not maximised); a key that cannot be opened changes nothing. Saving writes the state
// and, for a window that is not maximised, Width, Height and whatever More writes.
using TDialogSizeMore = std::function<void(TkdRegistry &)>;
void LoadDialogSize(QWidget *Window, const QString &Key, const TDialogSizeMore &More = {});
void SaveDialogSize(const QWidget *Window, const QString &Key, const TDialogSizeMore &More = {});

// Loads a modal dialog's stored size when made and saves it when it goes out of scope, also
// when an error ends the dialog's run.
class TStoredDialogSize
{
public:
    TStoredDialogSize(QWidget *Window, QString Key, const TDialogSizeMore &Read = {}, TDialogSizeMore Write = {});
    ~TStoredDialogSize();
    TStoredDialogSize(const TStoredDialogSize &) = delete;
    TStoredDialogSize &operator=(const TStoredDialogSize &) = delete;

private:
    QWidget *FWindow;
    QString FKey;
    TDialogSizeMore FWrite;
};

// A save-file question.
struct TSaveFileRequest {
    QWidget *Parent = nullptr;
    QString Title;
    QString FileName;      // proposed file (a full path or a bare name)
    QString Filter;        // pipe notation: "text|mask|text|mask"
    QString DefaultSuffix; // without the dot; empty for none
};
// Answers the question instead of a dialog: the chosen file, or nothing for Cancel.
using TSaveFileHook = std::function<std::optional<QString>(const TSaveFileRequest &)>;
// Returns the hook set before; an empty hook shows real dialogs again.
TSaveFileHook SetSaveFileHook(TSaveFileHook Hook);
// Asks for a file to write (overwrite prompt, no change of the current folder, resizable);
// empty when the user cancelled.
QString PromptSaveFile(const TSaveFileRequest &Request);

// An open-file or folder question (the file or folder must exist).
struct TOpenFileRequest {
    QWidget *Parent = nullptr;
    QString Title;
    QString FileName; // where the dialog starts
    QString Filter;   // pipe notation; ignored for a folder
    bool Folder = false;
};
// Answers the question instead of a dialog: the chosen path, or nothing for Cancel.
using TOpenFileHook = std::function<std::optional<QString>(const TOpenFileRequest &)>;
TOpenFileHook SetOpenFileHook(TOpenFileHook Hook);
// Asks for an existing file (or folder); empty when the user cancelled. The current folder
// of the program does not change.
QString PromptOpenFile(const TOpenFileRequest &Request);

// An open-files question (several files may be chosen).
struct TOpenFilesRequest {
    QWidget *Parent = nullptr;
    QString Title;
    QString Filter; // pipe notation, as for the save question
};
// Answers the question instead of a dialog: the chosen files (empty for Cancel).
using TOpenFilesHook = std::function<QStringList(const TOpenFilesRequest &)>;
TOpenFilesHook SetOpenFilesHook(TOpenFilesHook Hook);
// Asks for existing files to read; empty when the user cancelled.
QStringList PromptOpenFiles(const TOpenFilesRequest &Request);

// The save question of a workbook output: proposes the option ExcelDir + BaseName + ".xlsx"
// (made unique), with the Excel filter and "すべてのファイル(*.*)|*.*"; the chosen file, empty
// when the user cancelled.
QString PromptExcelFile(QWidget *Parent, const QString &BaseName);

// One part of a file path built from a database name: SafeFileName of it, and "_" in front
// when a non-empty name would become empty, "." or "..", so that no file lands outside the
// folder it was meant for. An empty name stays empty.
QString SafePathPart(const QString &Name);
// One part of the path of a file the program writes for one catalog object (a script output's
// folder of a schema, the file of a table's script or rows): the name with what a file name
// cannot hold written as "%XX" by the escaping of the program's per-object files
// (ObjectFileName), so two objects never share a file or folder; a name that needs no escaping
// keeps its name. A name that is "." or ".." has its dots written "%2E". An empty name stays
// empty.
QString ObjectPathPart(const QString &Name);
// The name (without ".SQL") of one object's own file in a folder of a script output, which
// the output's shared files "_DATA.SQL" (rows), "_POST_DATA.SQL" (later statements) and
// "_GRANT.SQL" (privileges) may share: ObjectPathPart, with the leading "_" written "%5F" for
// an object named as one of them in any letter case, so that its file stays its own.
QString ObjectFilePart(const QString &Name);

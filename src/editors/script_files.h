#pragma once
// Script output of the list windows (the user list, the tablespace list): the options
// dialog asked through the opener table, the files, and the closing message.
#include <QString>
#include <QStringList>

#include <QList>
#include <functional>

class QFileDevice;
class QTreeWidgetItem;
class QWidget;
class TkdConnForm;
class TkdListView;

// Asks the script-output options (the "TfrmScriptOption" opener) for `Owner`'s connection.
// True on OK with a path: the one script file when the option OneScript is on, else the
// output folder, ending in "/".
bool AskScriptPath(TkdConnForm *Owner, QWidget *Parent, QString &Path);

// Opens a script file for writing, its folder made first: replaced when `Replace`, else
// appended to (created when missing; a QSaveFile is always replaced whole, on its commit).
// Throws TkdFileError.
void OpenScriptFile(QFileDevice &File, bool Replace);

// The end of a script output: "スクリプトが出力されました。"; after Esc
// "スクリプト出力を中断しました。" with the number of objects written; the objects for which
// no script could be made are listed (warning icon).
void ShowScriptOutcome(int Written, bool Interrupted, const QStringList &Empty);

// The script output of the selected rows of `List` (in list order) for `Owner`'s connection:
// asks the options (nothing more on Cancel), then, under the wait cursor, makes each row
// visible, calls `Write` with the path of AskScriptPath, the row's caption and whether it is
// the first row, and deselects the row; `Write` tells whether a script was made. The status
// bar counts, Esc ends the loop between two rows; the end is shown by ShowScriptOutcome.
// Errors of `Write` end the loop and pass to the caller.
void ScriptSelectedRows(TkdListView *List, TkdConnForm *Owner, QWidget *Parent,
                        const std::function<bool(const QString &Path, const QString &Name, bool First)> &Write);

#pragma once
// Script output of the list windows (the user list, the tablespace list): the options
// dialog asked through the opener table, the files, and the closing message.
#include <QString>
#include <QStringList>

#include <QList>
#include <functional>

class QTreeWidgetItem;
class QWidget;
class TkdConnForm;
class TkdListView;
class TOutputFiles;

// Asks the script-output options (the "TfrmScriptOption" opener) for `Owner`'s connection.
// True on OK with a path: the one script file when the option OneScript is on, else the
// output folder, ending in "/".
bool AskScriptPath(TkdConnForm *Owner, QWidget *Parent, QString &Path);

// The end of a script output: "スクリプトが出力されました。"; after Esc
// "スクリプト出力を中断しました。" with the number of objects written; the objects for which
// no script could be made are listed (warning icon).
void ShowScriptOutcome(int Written, bool Interrupted, const QStringList &Empty);

// The script output of the selected rows of `List` (in list order) for `Owner`'s connection:
// asks the options (nothing more on Cancel), then, under the wait cursor, makes each row
// visible, calls `Write` with the run's files (opened through OpenScriptFile), the path of
// AskScriptPath and the row's caption, and deselects the row; `Write` tells whether a script
// was made. The status bar counts, Esc ends the loop between two rows; the files then replace
// their targets and the end is shown by ShowScriptOutcome. Errors of `Write` end the loop and
// pass to the caller, every file left as it was.
void ScriptSelectedRows(TkdListView *List, TkdConnForm *Owner, QWidget *Parent,
                        const std::function<bool(TOutputFiles &Files, const QString &Path, const QString &Name)> &Write);

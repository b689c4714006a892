#pragma once
// Script output of the list windows (the user list, the tablespace list): the options
// dialog asked through the opener table, the files, and the closing message.
#include <QString>
#include <QStringList>

class QFileDevice;
class QWidget;
class TkdConnForm;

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

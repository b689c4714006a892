#pragma once
// The user-command editor: a modal dialog listing the command files of the data folder's
// "USERCMD" folder (core/kdusercmd.h) in the menu's order, with the fields of the chosen
// command, and commands to save, add (also copy), delete and undo. A file that cannot be used
// is listed with a warning mark and its message (controls/unusable_file_mark.h); it can be
// deleted. The main window rebuilds its user-command menu after it closes.
#include <QDialog>

class QAction;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QSplitter;
class QToolBar;
class TkdCheckBox;
class TkdMemo;
class TkdNumEdit;
class TkdStrEdit;

class TfrmUserCommand : public QDialog
{
    Q_OBJECT
public:
    // Creates the editor over the main window, lists the commands and shows it modally;
    // returns when it has closed. Files that cannot be used are said once, each named, as the
    // editor opens with the first command that can.
    static void ShowWindow();

    explicit TfrmUserCommand(QWidget *Parent = nullptr);

    // Reads the list anew (selecting the first entry whose file can be used, else the first)
    // and loads its command; false when that command could not be loaded.
    bool LoadCommandList();
    // Loads the selected entry's command into the fields; false when the file cannot be used:
    // its message then stands above the fields, which stay cleared and disabled.
    bool LoadCommand();
    // The messages of the listed files that cannot be used, in list order.
    QStringList Problems() const;
    // Writes the fields to the file of the name field; false after a warning or an error.
    bool SaveCommand();
    bool Modified() const { return FModified; }
    int EditedIndex() const { return FBIndex; }

    QToolBar *tolCmd = nullptr;
    QAction *actSave = nullptr;
    QAction *actAdd = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QListWidget *lstCommand = nullptr;
    TkdStrEdit *txtName = nullptr;
    TkdNumEdit *txtSeq = nullptr;
    QKeySequenceEdit *hotCommand = nullptr;
    TkdCheckBox *chkDialog = nullptr;
    TkdCheckBox *chkSQLWindow = nullptr;
    TkdCheckBox *chkError = nullptr;
    TkdMemo *txtSQL = nullptr;
    QLabel *lblError = nullptr;   // the chosen file's message
    QWidget *pnlFields = nullptr; // name, number, hot key and the three options

protected:
    void reject() override; // every way of closing asks about pending edits

private:
    void SortCommandList(const QString &Select);
    void ListRowChanged(int Row);
    void Changed();
    void UpdateActions();
    void ClearFields();
    void actSaveExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    // Asks whether to register pending edits: true when the caller may go on (saved or
    // discarded), false for Cancel or a failed save.
    bool ResolvePending();

    int FBIndex = -1;
    bool FModified = false;
    bool FLoading = false;
};

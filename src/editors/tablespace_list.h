#pragma once
// The tablespace list of one connection: name, owner, folder, used size in a chosen unit,
// access privileges and options, with a search over name and owner. From the list the user
// creates a tablespace or opens the selected ones in the tablespace editor, renames one in
// place, drops the selected ones and writes their scripts to files.
#include "controls/tool_window.h"

class QAction;
class QMenu;
class QTreeWidgetItem;
class TkdComboBox;
class TkdListView;
class TkdStrEdit;

// The size cell of a tablespace: "(非表示)" for -1 (a size the logon may not read); in
// "B" the bytes as a general number of up to 15 digits; in "KB", "MB" or "GB" one decimal
// from 0.1 up, "0" for nothing and "0.1未満" below 0.1.
QString TablespaceSizeText(const QString &Unit, double Bytes);
// The list statement: the folder by the server version, the size only for a superuser, the
// search (parameter :kensaku, a LIKE pattern over name and owner) only when `Find`.
QString TablespaceListSQL(int DBVer, bool SuperUser, bool Find);
// Whether the logon may rename a row: its own tablespace, or any as a superuser.
bool TablespaceMayRename(const QString &Owner, const QString &UserName, bool SuperUser);
// The file of a tablespace's script when each goes to its own file: Path (ending in "/")
// + "TABLESPACE/" with `Dir` + the name + ".SQL"; the name passes ObjectPathPart.
QString TablespaceScriptFile(const QString &Path, bool Dir, const QString &Name);
QString TablespaceRenameSQL(const QString &OldName, const QString &NewName);
QString TablespaceDropSQL(const QString &Name);

class TfrmStorage : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmStorage(TkdConnForm *Owner);
    // Opens the list of `Owner`'s connection, or brings the open one to the front.
    static TfrmStorage *ShowWindow(TkdConnForm *Owner) { return Open<TfrmStorage>(Owner); }
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    // The superuser flag read by the last reload.
    bool SuperUser() const { return FSuperUser; }

    // Handlers, public so that tests reach them as the user would.
    void actNewExecute();
    void actOpenExecute();
    void actScriptExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    // Renames the row in place (F2 starts it); `Text` is the typed name, emptied when the
    // old caption stays.
    void RenameRow(QTreeWidgetItem *Item, QString &Text);
    void UpdateActions();

    TkdComboBox *cmbSize = nullptr;
    TkdStrEdit *txtFind = nullptr;
    TkdListView *lstTbs = nullptr;
    QMenu *mnuObject = nullptr;
    QMenu *popTbsList = nullptr;
    QAction *actNew = nullptr;
    QAction *actOpen = nullptr;
    QAction *actScript = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QAction *actFind = nullptr;

    // The status bar counts the list's rows while the window is in front.
    bool ListedObjects(int &Count, int &Selected) const override;

protected:
    void ReloadData() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    bool IsSuperUser(const QString &UserName);
    void ShowTablespaceList(const QString &Find);
    QList<QTreeWidgetItem *> SelectedInOrder() const;
    bool FSuperUser = false;
};

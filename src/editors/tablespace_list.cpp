/*
 * Shows one connection's tablespaces as rows of a list window and turns the user's choices on
 * those rows into statements, editor windows and script files. A reload first asks whether the
 * logon is a superuser, builds the catalog query from that answer, the server version and the
 * search text, and then fills the rows. The answer stays in FSuperUser, where the rename checks
 * read it until the next reload. Each row carries its OID and type code as hidden data for the
 * handlers. The free text and SQL functions ahead of the class take plain values, so they need
 * neither window nor connection.
 */
#include "editors/tablespace_list.h"
#include "platform/file_write.h"
#include "platform/file_error.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdeditorreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "editors/list_loop.h"
#include "editors/script_files.h"
#include "editors/tablespace_editor.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A row's tablespace OID (column 0).
constexpr int kOidRole = Qt::UserRole + 1;

// The tablespace a row stands for, as the gate follows it: its OID and the name it shows.
TkdCatalogObject RowTablespace(const QTreeWidgetItem *Item)
{
    // The OID identifies the tablespace even if another session has renamed it since the list was
    // read; the name is the one the user saw when choosing the row.
    TkdCatalogObject o;
    o.Code = 69;
    o.Oid = Item->data(0, kOidRole).toUInt();
    o.Name = Item->text(0);
    return o;
}

} // namespace

// Turns a byte count into the text of the size cell. The tests run from special to general: the -1
// marker must go first, because in "B" it would otherwise be printed as a number.
QString TablespaceSizeText(const QString &Unit, double Bytes)
{
    if (Bytes == -1)
        return QStringLiteral("(非表示)");
    if (Unit == QLatin1String("B"))
        return QString::number(Bytes, 'g', 15);
    // A unit other than "GB" and "KB" divides as megabytes, so 1572864 bytes give "1.5" in "MB"
    // and "1536.0" in "KB".
    const double divisor = Unit == QLatin1String("GB") ? 1073741824.0 : Unit == QLatin1String("KB") ? 1024.0 : 1048576.0;
    const double value = Bytes / divisor;
    // Zero is told apart from a small remainder below: 50000 bytes in "MB" are about 0.05, which
    // one decimal could show as "0.1" or "0.0", so the cell says "under 0.1" instead.
    if (value >= 0.1)
        return QString::number(value, 'f', 1);
    if (value == 0)
        return QStringLiteral("0");
    return QStringLiteral("0.1未満");
}

// Puts the statement together from fragments that differ by server and logon but always yield the
// same seven columns in the same order: name, owner, folder, size, access list, options, OID.
// ShowTablespaceList reads them by position, so a new column belongs at the end or needs the field
// numbers there changed too.
QString TablespaceListSQL(int DBVer, bool SuperUser, bool Find)
{
    QString s = QStringLiteral(" SELECT t.spcname, a.rolname,");
    // PostgreSQL 9.2 dropped the column spclocation from pg_tablespace and brought the function
    // pg_tablespace_location, so naming the wrong one for the server makes the whole statement
    // fail.
    s += DBVer >= 90200 ? QStringLiteral(" pg_tablespace_location(t.oid) as \"spclocation\", ") : QStringLiteral(" t.spclocation,");
    // The constant -1 keeps the column in place for an ordinary logon and is the value
    // TablespaceSizeText shows as hidden. Calling the size function there could fail on a missing
    // privilege and take the whole list with it.
    s += SuperUser ? QStringLiteral(" pg_tablespace_size(t.spcname) AS \"use_size\" , ") : QStringLiteral(" -1 AS \"use_size\" , ");
    // The outer join keeps a tablespace whose owner has no row in pg_roles. The condition 0 = 0 is
    // always true and lets the search be appended with a plain AND.
    s += QStringLiteral(" array_to_string(t.spcacl,', ') AS \"role_grant\", array_to_string(t.spcoptions,', ') AS \"tbs_option\", t.oid "
                        " FROM pg_tablespace t LEFT OUTER JOIN pg_roles a ON a.oid = t.spcowner WHERE 0 = 0");
    if (Find)
        s += QStringLiteral(" AND ( ( spcname LIKE :kensaku ) OR ( rolname LIKE :kensaku )  )");
    s += QStringLiteral(" ORDER BY t.spcname ASC");
    return s;
}

bool TablespaceMayRename(const QString &Owner, const QString &UserName, bool SuperUser)
{
    return SuperUser || Owner == UserName;
}

QString TablespaceScriptFile(const QString &Path, bool Dir, const QString &Name)
{
    return Path + (Dir ? NameOfObjectType(69) + QLatin1Char('/') : QString()) + ObjectPathPart(Name) + QStringLiteral(".SQL");
}

QString TablespaceRenameSQL(const QString &OldName, const QString &NewName)
{
    // Both names are quoted as identifiers, so capitals, blanks and quotes in a typed name reach
    // the server as typed.
    return QStringLiteral("ALTER TABLESPACE ") + QuoteIdentifier(OldName) + QStringLiteral(" RENAME TO ") + QuoteIdentifier(NewName);
}

QString TablespaceDropSQL(const QString &Name)
{
    return QStringLiteral("DROP TABLESPACE ") + QuoteIdentifier(Name);
}

// ---------------------------------------------------------------------------------------------

TToolWindowSpec TfrmStorage::Spec()
{
    return {QStringLiteral("frmStorage"), QStringLiteral("テーブルスペース情報 - "), QStringLiteral("STORAGE"), QSize(942, 538), 69};
}

TfrmStorage::TfrmStorage(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    // The actions come before the toolbar and the two menus that share them, so one setEnabled in
    // UpdateActions shows in each place. The event filters and signal connections come last, once
    // the controls they refer to exist.
    actNew = NewAction("actNew", QStringLiteral("新規(&N)"), QStringLiteral("新しいオブジェクトを作成します。|新しいオブジェクトを作成します。"),
                       69, [this] { actNewExecute(); });
    actOpen = NewAction("actOpen", QStringLiteral("開く(&O)"), QStringLiteral("選択中のオブジェクトを開きます。|選択中のオブジェクトを開きます。"),
                        17, [this] { actOpenExecute(); });
    actScript = NewAction("actScript", QStringLiteral("スクリプト出力(&S)"),
                          QStringLiteral("スクリプト出力|選択したオブジェクトのスクリプトを出力します。"), 18, [this] { actScriptExecute(); });
    actDelete = NewAction("actDelete", QStringLiteral("削除(&D)"),
                          QStringLiteral("選択中のオブジェクトを削除します。|選択中のオブジェクトを削除します。"), 41,
                          [this] { actDeleteExecute(); });
    actRefresh = NewRefreshAction("actRefresh", [this] { actRefreshExecute(); });
    actExit = NewExitAction();
    actFind = NewAction("actFind", QStringLiteral("検索"), QString(), 23, [this] { Reload(); });
    for (QAction *a : {actNew, actOpen, actDelete, actRefresh, actExit})
        tolCmd->addAction(a);
    tolCmd->addSeparator();

    // Size unit and connection.
    auto *lblSize = new QLabel(QStringLiteral("サイズ"), pnlName);
    lblSize->setObjectName(QStringLiteral("lblSize"));
    cmbSize = new TkdComboBox(pnlName);
    cmbSize->setObjectName(QStringLiteral("cmbSize"));
    cmbSize->addItems({QStringLiteral("GB"), QStringLiteral("MB"), QStringLiteral("KB"), QStringLiteral("B")});
    // Preselects "MB". The change signal is connected further down, so filling the box and
    // choosing the unit here do not start a reload while the window is still being built.
    cmbSize->setCurrentIndex(1);
    NameRow()->insertWidget(0, lblSize);
    NameRow()->insertWidget(1, cmbSize);
    NameRow()->insertSpacing(2, 8);
    lblDB->setText(QStringLiteral("データベース"));

    const TFindRow find = BuildFindRow(this, actFind);
    txtFind = find.Edit;
    BodyLayout()->addWidget(find.Panel);

    lstTbs = new TkdListView(this);
    lstTbs->setObjectName(QStringLiteral("lstTbs"));
    lstTbs->SetMultiSelect(true);
    lstTbs->setRootIsDecorated(false);
    lstTbs->setUniformRowHeights(true);
    lstTbs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTbs->setHeaderLabels({QStringLiteral("ﾃｰﾌﾞﾙｽﾍﾟｰｽ名"), QStringLiteral("所有者"), QStringLiteral("ﾃﾞｨﾚｸﾄﾘ"), QStringLiteral("使用量"),
                             QStringLiteral("ｱｸｾｽ権限"), QStringLiteral("ｵﾌﾟｼｮﾝ")});
    // One width for each header label above, in the same order. The loop bound has to follow when
    // a column is added.
    const int widths[] = {180, 100, 240, 100, 120, 120};
    for (int i = 0; i < 6; ++i)
        lstTbs->setColumnWidth(i, widths[i]);
    lstTbs->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    BodyLayout()->addWidget(lstTbs, 1);

    mnuObject = new QMenu(QStringLiteral("テーブルスペース情報(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuObject->addAction(actNew);
    mnuObject->addAction(actOpen);
    mnuObject->addAction(actScript);
    mnuObject->addSeparator();
    mnuObject->addAction(actDelete);
    SetMergedMenu(mnuObject);
    popTbsList = new QMenu(this);
    popTbsList->setObjectName(QStringLiteral("popTbsList"));
    popTbsList->addAction(actNew);
    popTbsList->addAction(actDelete);
    popTbsList->addSeparator();
    popTbsList->addAction(actOpen);
    popTbsList->addSeparator();
    popTbsList->addAction(actScript);

    lstTbs->installEventFilter(this);
    txtFind->installEventFilter(this);
    ConnectObjectList(lstTbs, popTbsList, [this] { actOpenExecute(); },
                      [this](QTreeWidgetItem *item, QString &text) { RenameRow(item, text); }, [this] { UpdateActions(); });
    // A change of unit reads the list from the server again, since the rows keep the formatted
    // text and not the byte count.
    connect(cmbSize, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    UpdateActions();
    // The window opens in its list: the arrow keys move among the tablespaces, never through
    // the unit box, which would read the list again in another unit.
    lstTbs->setFocus();
}

// Opening, scripting and deleting need at least one selected row. Runs on a change of selection
// and also after each reload and drop, which can empty the selection.
void TfrmStorage::UpdateActions()
{
    const bool selected = !lstTbs->selectedItems().isEmpty();
    actOpen->setEnabled(selected);
    actScript->setEnabled(selected);
    actDelete->setEnabled(selected);
}

QList<QTreeWidgetItem *> TfrmStorage::SelectedInOrder() const
{
    return ::SelectedInOrder(lstTbs);
}
void TfrmStorage::ReloadData()
{
    // Passes the search text as it stands in the box now, so a reload started by the unit box also
    // applies text that was typed but not yet confirmed.
    ShowTablespaceList(txtFind->text());
}

// Asks the catalog for the flag by logon name. A name without a row in pg_user counts as an
// ordinary logon, which hides the sizes and limits renaming to the logon's own tablespaces.
bool TfrmStorage::IsSuperUser(const QString &UserName)
{
    db::Query q(OwnerForm()->dbsMain());
    q.setSmallResult(true);
    q.setSql(QStringLiteral("SELECT usesuper FROM pg_user WHERE usename = :USER_NAME"));
    q.paramByName(QStringLiteral("USER_NAME")).setAsString(UserName);
    q.open();
    const bool super = !q.eof() && q.field(0).asBoolean();
    q.close();
    return super;
}

void TfrmStorage::ShowTablespaceList(const QString &Find)
{
    TkdConnForm *conn = OwnerForm();
    lstTbs->clear();
    // The destructor updates the actions on each way out. If a query below throws, the list is
    // already empty, and without this the actions would stay enabled for rows that are gone.
    struct TEnd {
        TfrmStorage *w;
        ~TEnd() { w->UpdateActions(); }
    } end{this};
    // Has to be read before the statement is built, because it decides whether the size column is
    // computed or filled with -1.
    FSuperUser = IsSuperUser(conn->ConnectionParam(QStringLiteral("User_Name")));
    const QString unit = cmbSize->currentText();
    TkdMainForm *host = TkdMainForm::Instance();
    const QIcon icon = host ? host->Image(69) : QIcon();
    db::Query q(conn->dbsMain());
    q.setSmallResult(true);
    q.setSql(TablespaceListSQL(conn->DBVer(), FSuperUser, !Find.isEmpty()));
    // The parameter exists in the statement only when there is search text, so the value is set
    // under the same condition that was passed to TablespaceListSQL.
    if (!Find.isEmpty())
        q.paramByName(QStringLiteral("kensaku")).setAsString(LikeContaining(Find));
    q.open();
    QList<QTreeWidgetItem *> rows;
    for (; !q.eof(); q.next()) {
        const db::Field &size = q.field(3);
        // A NULL size gives an empty cell, distinct from the hidden marker for -1 and from "0".
        auto *item = new TkdListItem(QStringList{q.field(0).asString(), q.field(1).asString(), q.field(2).asString(),
                                                 size.isNull() ? QString() : TablespaceSizeText(unit, size.asFloat()),
                                                 q.field(4).asString(), q.field(5).asString()});
        item->setIcon(0, icon);
        // The type code is what eventFilter checks before it lets a rename start; the OID on the
        // next line is what RowTablespace hands to rename and drop.
        item->setData(0, Qt::UserRole, 69);
        item->setData(0, kOidRole, q.field(6).asString().toUInt());
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        rows << item;
    }
    q.close();
    // The rows are added in one call after the query is closed, so a failure halfway through
    // reading shows no partial list.
    lstTbs->addTopLevelItems(rows);
}

bool TfrmStorage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // Enter in the search box starts the search and is consumed here, so it does not travel on
        // to the window's own key handling.
        if (Watched == txtFind && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            GuardedCall([this] { Reload(); });
            return true;
        }
    }
    if (Watched == lstTbs
        && ObjectListKey(lstTbs, Event, [this] { actOpenExecute(); }, [this] { actDeleteExecute(); },
                         [this](QTreeWidgetItem *i) {
                             // Decides whether the rename key may open the edit on this row.
                             // RenameRow applies the same ownership rule again when the edit ends.
                             return i->data(0, Qt::UserRole).toInt() == 69 && OwnerForm()
                                    && TablespaceMayRename(i->text(1), OwnerForm()->ConnectionParam(QStringLiteral("User_Name")),
                                                           FSuperUser);
                         }))
        return true;
    return TkdToolWindow::eventFilter(Watched, Event);
}

void TfrmStorage::actRefreshExecute()
{
    // Refresh means the full list: the search text is cleared first, because ReloadData would
    // otherwise apply it again.
    txtFind->clear();
    Reload();
}

void TfrmStorage::actNewExecute()
{
    if (OwnerForm())
        OwnerForm()->OpenObject(69, QString(), QString(), omDefine);
}

void TfrmStorage::actOpenExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedInOrder();
    if (rows.isEmpty() || !OwnerForm())
        return;
    OpenRows(rows, [this](QTreeWidgetItem *item) {
        OwnerForm()->OpenObject(69, QString(), item->text(0), TOpenMode(TkdOption::Global().OpenMode));
    });
}

void TfrmStorage::RenameRow(QTreeWidgetItem *Item, QString &Text)
{
    TkdConnForm *conn = OwnerForm();
    // The rule of the F2 key holds for every way into the edit (the Edit menu's rename too).
    if (!conn || !TablespaceMayRename(Item->text(1), conn->ConnectionParam(QStringLiteral("User_Name")), FSuperUser)) {
        Text.clear(); // the old caption stays
        return;
    }
    RenameRowTo(conn, RowTablespace(Item), Text, &TablespaceRenameSQL);
}

void TfrmStorage::actDeleteExecute()
{
    if (SelectedInOrder().isEmpty() || !OwnerForm())
        return;
    // DROP TABLESPACE cannot run inside the user's open block: refused before anything runs.
    RefuseTablespaceDDLInsideBlock(OwnerForm());
    // "No" is the default button, so pressing Enter by reflex drops nothing.
    if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Outside any block: the names are checked before the statement.
    const TDropOutcome out = DropSelectedRows(lstTbs, OwnerForm(), TkdOption::Global().DelErr, false, &RowTablespace,
                                              [](QTreeWidgetItem *i) { return TablespaceDropSQL(i->text(0)); });
    // Dropped rows may have taken the selection with them, so the actions are set before the
    // outcome is shown.
    UpdateActions();
    ShowDropOutcome(out);
}

void TfrmStorage::actScriptExecute()
{
    const TScriptOption &opt = TScriptOption::Global();
    const TFileEncoding encoding = GetFileEncoding();
    // The callback runs for each selected tablespace. With one script for all, `path` is the
    // output file itself; otherwise it is the folder that TablespaceScriptFile completes with the
    // tablespace's name.
    ScriptSelectedRows(lstTbs, OwnerForm(), this, [&](TOutputFiles &files, const QString &path, const QString &name) {
        // One file for all, every script appended to what it held; or one file per
        // tablespace, replaced whole.
        const std::unique_ptr<TAppendFile> file =
            opt.OneScript ? OpenScriptFile(files, path, false) : OpenScriptFile(files, TablespaceScriptFile(path, opt.Dir, name), true);
        // The sink gets a bare pointer to the file. As the file is declared first it is destroyed
        // after the sink, and that order must stay.
        TScriptSink sink(file.get(), encoding);
        sink.SetOutputs(&files);
        return OwnerForm()->OutputScript(69, QString(), name, sink);
    });
}

bool TfrmStorage::ListedObjects(int &Count, int &Selected) const
{
    return CountListed(lstTbs, Count, Selected);
}

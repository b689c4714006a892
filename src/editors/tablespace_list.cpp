#include "editors/tablespace_list.h"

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
#include <QSaveFile>
#include <QToolBar>
#include <QVBoxLayout>

QString TablespaceSizeText(const QString &Unit, double Bytes)
{
    if (Bytes == -1)
        return QStringLiteral("(非表示)");
    if (Unit == QLatin1String("B"))
        return QString::number(Bytes, 'g', 15);
    const double divisor = Unit == QLatin1String("GB") ? 1073741824.0 : Unit == QLatin1String("KB") ? 1024.0 : 1048576.0;
    const double value = Bytes / divisor;
    if (value >= 0.1)
        return QString::number(value, 'f', 1);
    if (value == 0)
        return QStringLiteral("0");
    return QStringLiteral("0.1未満");
}

QString TablespaceListSQL(int DBVer, bool SuperUser, bool Find)
{
    QString s = QStringLiteral(" SELECT t.spcname, a.rolname,");
    s += DBVer >= 90200 ? QStringLiteral(" pg_tablespace_location(t.oid) as \"spclocation\", ") : QStringLiteral(" t.spclocation,");
    s += SuperUser ? QStringLiteral(" pg_tablespace_size(t.spcname) AS \"use_size\" , ") : QStringLiteral(" -1 AS \"use_size\" , ");
    s += QStringLiteral(" array_to_string(t.spcacl,', ') AS \"role_grant\", array_to_string(t.spcoptions,', ') AS \"tbs_option\" "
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
    return Path + (Dir ? NameOfObjectType(69) + QLatin1Char('/') : QString()) + SafePathPart(Name + QStringLiteral(".SQL"));
}

QString TablespaceRenameSQL(const QString &OldName, const QString &NewName)
{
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
    cmbSize->setCurrentIndex(1);
    NameRow()->insertWidget(0, lblSize);
    NameRow()->insertWidget(1, cmbSize);
    NameRow()->insertSpacing(2, 8);
    lblDB->setText(QStringLiteral("データベース"));

    auto *pnlFind = new QWidget(this);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    pnlFind->setFixedHeight(26);
    auto *findRow = new QHBoxLayout(pnlFind);
    findRow->setContentsMargins(0, 1, 2, 1);
    findRow->setSpacing(2);
    auto *findBar = new QToolBar(pnlFind);
    findBar->setObjectName(QStringLiteral("tolFind"));
    findBar->setIconSize(QSize(16, 16));
    findBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    findBar->addAction(actFind);
    txtFind = new TkdStrEdit(pnlFind);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->SetCharCase(ecLowerCase);
    findRow->addWidget(findBar);
    findRow->addWidget(txtFind, 1);
    BodyLayout()->addWidget(pnlFind);

    lstTbs = new TkdListView(this);
    lstTbs->setObjectName(QStringLiteral("lstTbs"));
    lstTbs->SetMultiSelect(true);
    lstTbs->setRootIsDecorated(false);
    lstTbs->setUniformRowHeights(true);
    lstTbs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTbs->setContextMenuPolicy(Qt::CustomContextMenu);
    lstTbs->setHeaderLabels({QStringLiteral("ﾃｰﾌﾞﾙｽﾍﾟｰｽ名"), QStringLiteral("所有者"), QStringLiteral("ﾃﾞｨﾚｸﾄﾘ"), QStringLiteral("使用量"),
                             QStringLiteral("ｱｸｾｽ権限"), QStringLiteral("ｵﾌﾟｼｮﾝ")});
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
    lstTbs->OnEdited = [this](TkdListView *, QTreeWidgetItem *item, QString &text) {
        GuardedCall([&] { RenameRow(item, text); });
    };
    connect(lstTbs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popTbsList->popup(lstTbs->viewport()->mapToGlobal(p)); });
    connect(lstTbs, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { actOpenExecute(); }); });
    connect(lstTbs, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(cmbSize, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { Reload(); }); });
    UpdateActions();
}

void TfrmStorage::UpdateActions()
{
    const bool selected = !lstTbs->selectedItems().isEmpty();
    actOpen->setEnabled(selected);
    actScript->setEnabled(selected);
    actDelete->setEnabled(selected);
}

QList<QTreeWidgetItem *> TfrmStorage::SelectedInOrder() const
{
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < lstTbs->topLevelItemCount(); ++i)
        if (lstTbs->topLevelItem(i)->isSelected())
            items << lstTbs->topLevelItem(i);
    return items;
}

void TfrmStorage::ReloadData()
{
    ShowTablespaceList(txtFind->text());
}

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
    struct TEnd {
        TfrmStorage *w;
        ~TEnd() { w->UpdateActions(); }
    } end{this};
    FSuperUser = IsSuperUser(conn->ConnectionParam(QStringLiteral("User_Name")));
    const QString unit = cmbSize->currentText();
    TkdMainForm *host = TkdMainForm::Instance();
    const QIcon icon = host ? host->Image(69) : QIcon();
    db::Query q(conn->dbsMain());
    q.setSmallResult(true);
    q.setSql(TablespaceListSQL(conn->DBVer(), FSuperUser, !Find.isEmpty()));
    if (!Find.isEmpty())
        q.paramByName(QStringLiteral("kensaku")).setAsString(LikeContaining(Find));
    q.open();
    QList<QTreeWidgetItem *> rows;
    for (; !q.eof(); q.next()) {
        const db::Field &size = q.field(3);
        auto *item = new QTreeWidgetItem({q.field(0).asString(), q.field(1).asString(), q.field(2).asString(),
                                          size.isNull() ? QString() : TablespaceSizeText(unit, size.asFloat()),
                                          q.field(4).asString(), q.field(5).asString()});
        item->setIcon(0, icon);
        item->setData(0, Qt::UserRole, 69);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        rows << item;
    }
    q.close();
    lstTbs->addTopLevelItems(rows);
}

bool TfrmStorage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (Watched == txtFind && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            GuardedCall([this] { Reload(); });
            return true;
        }
        if (Watched == lstTbs && !lstTbs->IsEditing()) {
            switch (key) {
            case Qt::Key_F2:
                if (QTreeWidgetItem *i = lstTbs->currentItem(); i && i->isSelected() && i->data(0, Qt::UserRole).toInt() == 69
                    && TablespaceMayRename(i->text(1), OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("User_Name")) : QString(),
                                           FSuperUser))
                    lstTbs->EditCaption(i);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                GuardedCall([this] { actOpenExecute(); });
                return true;
            case Qt::Key_Delete:
                GuardedCall([this] { actDeleteExecute(); });
                return true;
            default:
                break;
            }
        }
    }
    return TkdToolWindow::eventFilter(Watched, Event);
}

void TfrmStorage::actRefreshExecute()
{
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
    TkdLoopScope loop;
    TfrmObject::TLoopStep step;
    int count = 0;
    for (QTreeWidgetItem *item : rows) {
        if (step.Escape(loop, ++count, int(rows.size())))
            break;
        OwnerForm()->OpenObject(69, QString(), item->text(0), TOpenMode(TkdOption::Global().OpenMode));
        item->setSelected(false);
    }
}

void TfrmStorage::RenameRow(QTreeWidgetItem *Item, QString &Text)
{
    TkdConnForm *conn = OwnerForm();
    const QString old = Item->text(0);
    QString name = Text;
    if (!TkdOption::Global().UseLowerName)
        name = name.toLower();
    // The rule of the F2 key holds for every way into the edit (the Edit menu's rename too).
    if (!conn || name == old || name.trimmed().isEmpty()
        || !TablespaceMayRename(Item->text(1), conn->ConnectionParam(QStringLiteral("User_Name")), FSuperUser)) {
        Text.clear(); // the old caption stays
        return;
    }
    try {
        conn->dbsMain()->protect([&] { conn->ExecuteSQL(TablespaceRenameSQL(old, name)); });
    } catch (...) {
        Text.clear(); // the old caption comes back
        throw;
    }
    Text = name;
}

void TfrmStorage::actDeleteExecute()
{
    if (SelectedInOrder().isEmpty() || !OwnerForm())
        return;
    // DROP TABLESPACE cannot run inside the user's open block: refused before anything runs.
    RefuseTablespaceDDLInsideBlock(OwnerForm());
    if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    const TDropOutcome out = DropSelectedRows(lstTbs, OwnerForm(), TkdOption::Global().DelErr,
                                              [](QTreeWidgetItem *i) { return TablespaceDropSQL(i->text(0)); });
    UpdateActions();
    ShowDropOutcome(out);
}

void TfrmStorage::actScriptExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedInOrder();
    if (rows.isEmpty() || !OwnerForm())
        return;
    QString path;
    if (!AskScriptPath(OwnerForm(), this, path))
        return;
    const TScriptOption &opt = TScriptOption::Global();
    const TFileEncoding encoding = GetFileEncoding();
    TkdWaitCursor wait;
    TkdLoopScope loop;
    TfrmObject::TLoopStep step;
    int count = 0;
    int written = 0;
    bool interrupted = false;
    QStringList empty;
    for (QTreeWidgetItem *item : rows) {
        if (step.Escape(loop, ++count, int(rows.size()))) {
            interrupted = true;
            break;
        }
        lstTbs->scrollToItem(item);
        const QString name = item->text(0);
        bool scripted = false;
        if (opt.OneScript) {
            // One file for all: every script is appended.
            QFile file(path);
            OpenScriptFile(file, false);
            TScriptSink sink(&file, encoding);
            scripted = OwnerForm()->OutputScript(69, QString(), name, sink);
        } else {
            // One file per tablespace, replaced whole (a failed write leaves the old one).
            QSaveFile file(TablespaceScriptFile(path, opt.Dir, name));
            OpenScriptFile(file, true);
            TScriptSink sink(&file, encoding);
            scripted = OwnerForm()->OutputScript(69, QString(), name, sink);
            if (!file.commit())
                throw TkdFileError(QStringLiteral("ファイルを作成できません: %1 (%2)").arg(file.fileName(), file.errorString()));
        }
        if (!scripted)
            empty << name;
        item->setSelected(false);
        ++written;
    }
    ShowScriptOutcome(written, interrupted, empty);
}

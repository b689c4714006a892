/*
 * Fills one list with login roles, other roles or schemas, and opens, scripts, drops, renames and
 * exports the rows chosen in it. The free functions build the SQL texts, headings and file paths;
 * TfrmUserList takes the kind from the current tab's code (3, 68 or 4) and hands it to them. A
 * single list widget moves between the three tab pages, so a tab change moves it first and then
 * loads it again. Each load also leaves the columns that UserListRowObject later reads the OID and
 * name from. The column order of UserListSQL, the headings of UserListColumns and the column
 * numbers in UserListRowObject therefore have to change together.
 */
#include "editors/user_list.h"
#include "platform/file_write.h"

#include "browser/fobject.h"
#include "core/kdsub_catalog.h"
#include "controls/kdcomctrls.h"
#include "core/kddialogsupport.h"
#include "core/kdeditorreg.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "editors/list_loop.h"
#include "editors/script_files.h"
#include "controls/tool_window.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Picks the first text from the threshold version upwards, the second below it: with a threshold
// of 90500, version 90500 gives a and 90499 gives b.
QString V(int ver, int threshold, const char *a, const char *b)
{
    return QLatin1String(ver >= threshold ? a : b);
}

// Takes either a tab code or a row's image code, which is why users appear as both 2 and 3. Any
// code not listed, 68 among them, becomes ROLE.
QString Keyword(int image)
{
    switch (image) {
    case 2:
    case 3: return QStringLiteral("USER");
    case 4:
    case 126: return QStringLiteral("SCHEMA");
    default: return QStringLiteral("ROLE");
    }
}

// Rows of the list asked for at a time.
constexpr int kUserListBlockRows = 2000;

} // namespace

// The OID has to stay in the result: second for roles, third for schemas, where it has no heading
// but its text is still read from the row.
QString UserListSQL(int TabCode, int DBVer)
{
    if (TabCode == 4)
        return QStringLiteral(" SELECT NS.nspname , RO.rolname , NS.oid FROM pg_namespace NS"
                              " LEFT JOIN pg_roles RO ON RO.oid = NS.nspowner"
                              " WHERE ")
               + ShownSchemasCondition(QStringLiteral("NS.nspname")) + QStringLiteral(" ORDER BY 1");
    // PostgreSQL has no rolcatupdate from 9.5 on. A NULL takes its place instead of the column
    // being left out, so that the values after it stay under their headings.
    QString s = QStringLiteral(" SELECT rolname, oid, rolsuper, rolcreatedb, rolcreaterole, rolinherit")
                + V(DBVer, 90500, ", NULL", ", rolcatupdate");
    // Joining with || yields NULL when one side is NULL, so a user without an expiry date gets a
    // NULL here, not a stray space.
    if (TabCode == 3)
        s += QStringLiteral(", TO_CHAR(rolvaliduntil, 'YYYY/MM/DD') || ' ' || TO_CHAR(rolvaliduntil, 'HH24:MI:SS') AS rolvaliduntil");
    // Last in the select list, after the users' expiry column, because UserListColumns appends its
    // heading last under the same version test.
    s += V(DBVer, 90100, ", rolreplication", "");
    // Users and roles share pg_roles and differ only in the right to log in.
    s += QStringLiteral(" FROM pg_roles WHERE rolcanlogin = ") + (TabCode == 3 ? QStringLiteral("True") : QStringLiteral("False"));
    s += QStringLiteral(" ORDER BY rolname");
    return s;
}

// One heading and width for each selected column, in the order of UserListSQL, except the schema
// OID. A role list has 7 headings before version 90100 and 8 from there; a user list has 8 and
// then 9.
QList<QPair<QString, int>> UserListColumns(int TabCode, int DBVer)
{
    QList<QPair<QString, int>> c;
    if (TabCode == 4)
        return {{QStringLiteral("スキーマ名"), 200}, {QStringLiteral("所有者"), 160}};
    if (TabCode == 3)
        c = {{QStringLiteral("ユーザー名"), 160}, {QStringLiteral("ユーザーID"), 90}, {QStringLiteral("スーパーユーザ"), 120},
             {QStringLiteral("DB作成権限"), 90}, {QStringLiteral("ロール作成"), 100}, {QStringLiteral("権限継承"), 80},
             {QStringLiteral("システムカタログ更新"), 160}, {QStringLiteral("パスワードの有効期限"), 160}};
    else
        c = {{QStringLiteral("ロール名"), 160}, {QStringLiteral("ロールID"), 80}, {QStringLiteral("スーパーユーザ"), 120},
             {QStringLiteral("DB作成権限"), 100}, {QStringLiteral("ロール作成"), 100}, {QStringLiteral("権限継承"), 80},
             {QStringLiteral("システムカタログ更新"), 160}};
    if (DBVer >= 90100)
        c << QPair<QString, int>{QStringLiteral("ストリーミングレプリケーション"), 230};
    return c;
}

// Path has to end with a separator, since the folder and file name are joined straight onto it.
// With the path "out/" and SubDir set, the file lands in "out/", then the type's folder, then the
// object's name with .SQL.
QString UserListScriptFile(const QString &Path, bool SubDir, int TabCode, const QString &Name)
{
    const QString type = NameOfObjectType(TabCode);
    QString folder = Path;
    if (SubDir && !type.isEmpty())
        folder += SafePathPart(type) + QLatin1Char('/');
    return folder + ObjectFilePart(Name) + QStringLiteral(".SQL");
}

// Mode 1 gives each object its own file under GRANT/, whatever SubDir says. Mode 2 gives one
// _GRANT.SQL for the folder, shared by its objects. An empty result for the other modes tells
// actScriptExecute to write the grants into the object's own script.
QString UserListGrantFile(const QString &Path, bool SubDir, int GrantMode, int TabCode, const QString &Name)
{
    if (GrantMode == 1)
        return Path + QStringLiteral("GRANT/") + ObjectPathPart(Name) + QStringLiteral(".SQL");
    if (GrantMode == 2) {
        const QString type = NameOfObjectType(TabCode);
        return Path + (SubDir && !type.isEmpty() ? SafePathPart(type) + QLatin1Char('/') : QString())
               + QStringLiteral("_GRANT.SQL");
    }
    return QString();
}

// Image is the row's own code, not the tab's; 2 and 3 both give ALTER USER. Both names are quoted,
// so capitals and spaces in the new name are kept as typed.
QString UserListRenameSQL(int Image, const QString &OldName, const QString &NewName)
{
    return QStringLiteral("ALTER ") + Keyword(Image) + QLatin1Char(' ') + QuoteIdentifier(OldName)
           + QStringLiteral(" RENAME TO ") + QuoteIdentifier(NewName);
}

TkdCatalogObject UserListRowObject(int TabCode, const QTreeWidgetItem *Item)
{
    TkdCatalogObject o;
    // The users' tab holds rows of two codes, so there the code comes from the row: ReloadData
    // sets 3 on the logon user's row. On the other tabs the tab code holds for each row.
    o.Code = TabCode == 3 ? Item->data(0, Qt::UserRole).toInt() : TabCode;
    // A role's row shows its OID; a schema's carries it in the column after the shown ones.
    o.Oid = Item->text(TabCode == 4 ? 2 : 1).toUInt();
    o.Name = Item->text(0);
    return o;
}

// CASCADE is added for schemas only, even if asked for otherwise: PostgreSQL's DROP USER and DROP
// ROLE do not accept it.
QString UserListDropSQL(int TabCode, const QString &Name, bool Cascade)
{
    return QStringLiteral("DROP ") + Keyword(TabCode) + QLatin1Char(' ') + QuoteIdentifier(Name)
           + (Cascade && TabCode == 4 ? QStringLiteral(" CASCADE") : QString());
}

// ---------------------------------------------------------------------------------------------

TToolWindowSpec TfrmUserList::Spec()
{
    return {QStringLiteral("frmUserList"), QStringLiteral("ユーザー情報 - "), QStringLiteral("USERLIST"), QSize(937, 328), 3};
}

// Builds the actions first, then the tabs, then the list, since UpdateActions touches the actions,
// the tabs and the list. The main form may be absent; the tabs then simply get no icons.
TfrmUserList::TfrmUserList(TkdConnForm *Owner) : TkdToolWindow(Owner, Spec())
{
    TkdMainForm *host = TkdMainForm::Instance();
    actNew = NewAction("actNew", QStringLiteral("新規(&N)"), QStringLiteral("新しいユーザー・ロール・スキーマを作成します。"), 3,
                       [this] { actNewExecute(); });
    actOpen = NewAction("actOpen", QStringLiteral("開く(&O)"), QStringLiteral("選択中のユーザー・ロール・スキーマを開きます。"), 17,
                        [this] { actOpenExecute(); });
    actScript = NewAction("actScript", QStringLiteral("スクリプト出力(&S)"),
                          QStringLiteral("スクリプト出力|選択したオブジェクトのスクリプトを出力します。"), 18,
                          [this] { actScriptExecute(); });
    actDelete = NewAction("actDelete", QStringLiteral("削除(&D)"), QStringLiteral("選択中のオブジェクトを削除します。"), 41,
                          [this] { actDeleteExecute(); });
    actExport = NewAction("actExport", QStringLiteral("バックアップ(&B)"),
                          QStringLiteral("バックアップ|選択中のスキーマをバックアップします。"), 7, [this] { actExportExecute(); });
    actRefresh = NewRefreshAction();
    actExit = NewExitAction();

    mnuObject = new QMenu(QStringLiteral("ユーザー情報(&O)"), this);
    mnuObject->setObjectName(QStringLiteral("mnuObject"));
    mnuObject->addAction(actNew);
    mnuObject->addAction(actOpen);
    mnuObject->addAction(actScript);
    mnuObject->addAction(actDelete);
    mnuObject->addSeparator();
    mnuObject->addAction(actExport);

    SetMergedMenu(mnuObject);
    for (QAction *a : {actNew, actOpen, actDelete, actRefresh, actExit})
        tolCmd->addAction(a);
    tolCmd->addSeparator();

    pagUsrList = new QTabWidget(this);
    pagUsrList->setObjectName(QStringLiteral("pagUsrList"));
    // Every page needs a layout of its own, because pagUsrListChange puts the list into the layout
    // of whichever page is current.
    auto tab = [this, host](QWidget *&t, const char *name, const QString &caption, int image) {
        t = new QWidget;
        t->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(t);
        l->setContentsMargins(0, 0, 0, 0);
        const int i = pagUsrList->addTab(t, caption);
        if (host)
            pagUsrList->setTabIcon(i, host->Image(image));
    };
    tab(tabUser, "tabUser", QStringLiteral("ユーザー"), 3);
    tab(tabRole, "tabRole", QStringLiteral("ロール"), 68);
    tab(tabSchema, "tabSchema", QStringLiteral("スキーマ"), 4);
    BodyLayout()->addWidget(pagUsrList, 1);

    lstObject = new TkdListView(tabUser);
    lstObject->setObjectName(QStringLiteral("lstObject"));
    lstObject->SetMultiSelect(true);
    lstObject->setRootIsDecorated(false);
    lstObject->setUniformRowHeights(true);
    lstObject->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabUser->layout()->addWidget(lstObject);
    lstObject->installEventFilter(this);
    ConnectObjectList(lstObject, mnuObject, [this] { actOpenExecute(); },
                      [this](QTreeWidgetItem *item, QString &text) { RenameRow(item, text); }, [this] { UpdateActions(); });
    // Connected only after the tabs and the list exist: adding the first tab already emits
    // currentChanged, and the handler would then use a list that has not been created.
    connect(pagUsrList, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { pagUsrListChange(); }); });
    UpdateActions();
    // The window opens in its list: the arrow keys and Enter reach the users at once.
    lstObject->setFocus();
}

TfrmUserList::~TfrmUserList() = default;

// The code of the shown tab, which the SQL, the file names and the row actions all start from.
// Users are the fallback, also when there is no current page.
int TfrmUserList::TabCode() const
{
    QWidget *t = pagUsrList->currentWidget();
    return t == tabRole ? 68 : t == tabSchema ? 4 : 3;
}

// An unknown code selects the users. Selecting the tab already shown emits no change signal, so it
// does not load the list again.
void TfrmUserList::SetTab(int Code)
{
    pagUsrList->setCurrentWidget(Code == 68 ? tabRole : Code == 4 ? tabSchema : tabUser);
}

void TfrmUserList::pagUsrListChange()
{
    QWidget *t = pagUsrList->currentWidget();
    if (lstObject->parentWidget() != t) {
        // Qt hides a widget when its parent changes, so the list has to be shown again once it is
        // in the new page's layout.
        lstObject->setParent(t);
        t->layout()->addWidget(lstObject);
        lstObject->show();
    }
    Reload();
}

// Called after construction, on the list's selection callback, at the end of each load and after a
// drop. The icon of the new-object action follows the tab, and only schemas can be exported.
void TfrmUserList::UpdateActions()
{
    const bool selected = !lstObject->selectedItems().isEmpty();
    if (TkdMainForm *host = TkdMainForm::Instance())
        actNew->setIcon(host->Image(TabCode()));
    actOpen->setEnabled(selected);
    actScript->setEnabled(selected);
    actDelete->setEnabled(selected);
    actExport->setEnabled(selected && TabCode() == 4);
}

QList<QTreeWidgetItem *> TfrmUserList::SelectedInOrder() const
{
    // The leading :: is needed: inside the class the plain name finds this method, not the free
    // function.
    return ::SelectedInOrder(lstObject);
}
void TfrmUserList::ReloadData()
{
    TkdConnForm *conn = OwnerForm();
    const int code = TabCode();
    const int ver = conn->DBVer();
    // 最新 and F5 read the same list again: its chosen rows stay chosen where their objects
    // still stand, found again by OID (a row renamed meanwhile stays chosen; a new object that
    // took a dropped one's name does not). Another tab or connection starts unchosen.
    const TListRowKey key = [code](const QTreeWidgetItem *Item) {
        return QString::number(UserListRowObject(code, Item).Oid);
    };
    // Stays empty when the tab or connection differs from the last load. It has to be taken before
    // the list is cleared below, as it is read from the old rows.
    TListChoice choice;
    if (FLoadedFrom && FLoadedFrom == conn->Widget() && FLoadedTab == code)
        choice = TakeListChoice(lstObject, key);
    FLoadedFrom = conn->Widget();
    FLoadedTab = code;
    lstObject->clear();
    const QList<QPair<QString, int>> cols = UserListColumns(code, ver);
    lstObject->setColumnCount(int(cols.size()));
    QStringList captions;
    for (const auto &c : cols)
        captions << c.first;
    lstObject->setHeaderLabels(captions);
    for (int i = 0; i < cols.size(); ++i)
        lstObject->setColumnWidth(i, cols.at(i).second);

    TkdMainForm *host = TkdMainForm::Instance();
    // Users start with image 2; only the logon user's row is changed to 3, after the reading.
    // Roles and schemas use their tab code.
    const int image = code == 3 ? 2 : code;
    // The logon user's row: its name exactly, else in upper case, else ignoring case (the
    // first such row in list order), looked for while the rows are read.
    const QString logon = UnquoteIdentifier(conn->ConnectionParam(QStringLiteral("User_Name")));
    const QByteArray logonExact = logon.toUtf8();
    const QByteArray logonUpper = logon.toUpper().toUtf8();
    QTreeWidgetItem *exact = nullptr;
    QTreeWidgetItem *upper = nullptr;
    QList<QTreeWidgetItem *> caseless;
    {
        // Updates the actions on every way out of the block, an exception thrown on included.
        // Being declared before the fill, it is destroyed after it and so sees the list once the
        // fill has ended.
        struct TEnd {
            TfrmUserList *w;
            ~TEnd() { w->UpdateActions(); }
        } end{this};
        TListFill fill(lstObject, conn->dbsMain());
        try {
            // Read behind a cursor in blocks: while the rows of one block become list rows, the
            // layer has asked for the next one, so the server's work and ours overlap.
            db::Query query(conn->dbsMain());
            // The SQL has no parameters; its only colons belong to the time format of the expiry
            // date and must not be taken for parameter marks.
            query.setParamCreation(false);
            query.setFetchRows(kUserListBlockRows);
            query.setMaxFetchRows(kUserListBlockRows);
            query.setSql(UserListSQL(code, ver));
            query.open();
            const int fields = query.fieldCount();
            // One store holds the texts of all rows; each item gets this shared pointer and its
            // row number instead of separate strings.
            auto texts = std::make_shared<TListTexts>(fields);
            if (host)
                texts->SetIcon(image, host->Image(image));
            // Values are kept as the server's bytes when they come in UTF-8 (else decoded once).
            const bool utf8 = conn->dbsMain()->clientEncoding() == QLatin1String("UTF8");
            // Column types are looked up once before the loop, as they are the same for every row.
            // A NULL in a boolean column takes the general path below and is not shown as False.
            std::vector<bool> boolean(std::size_t(fields), false);
            for (int f = 0; f < fields; ++f)
                boolean[std::size_t(f)] = query.field(f).dataType() == db::FieldType::Boolean;
            int row = 0;
            while (!query.eof()) {
                if (fill.Escape())
                    break;
                texts->BeginRow(image);
                for (int f = 0; f < fields; ++f) {
                    const db::Field &field = query.field(f);
                    if (boolean[std::size_t(f)] && !field.isNull())
                        texts->AddCell(field.asBoolean() ? "True" : "False");
                    else
                        texts->AddCell(field, utf8);
                }
                // The counter moves on here, so the row just read is row - 1 from now on: the
                // first item gets 0, and its name is then read from row 0.
                auto *item = new TListTextItem(texts, row++);
                if (code == 3) {
                    const QByteArrayView name = texts->Bytes(row - 1, 0);
                    // For a logon of "Scott", a row "Scott" is exact, "SCOTT" is upper and "scott"
                    // is caseless. Caseless rows are gathered only until one of the better matches
                    // turns up, since they would not be used after that.
                    if (name == logonExact)
                        exact = item;
                    else if (name == logonUpper)
                        upper = item;
                    else if (!exact && !upper && texts->Text(row - 1, 0).compare(logon, Qt::CaseInsensitive) == 0)
                        caseless << item;
                }
                fill.Add(item);
                query.next();
            }
            query.close();
        } catch (const std::exception &e) {
            // Esc while the server worked cancelled the call: the rows read so far stay.
            if (!CancelledByUser(e))
                throw;
        }
        // The fill is finished before the choice is restored and before rows are looked up by
        // position below, as both need the rows in the list.
        fill.Finish();
        RestoreListChoice(lstObject, choice, key);
    }

    if (code == 3) {
        QTreeWidgetItem *found = exact ? exact : upper;
        if (!found && !caseless.isEmpty()) {
            // The rows were gathered in the order read, which need not be the list's order, so the
            // one with the lowest position is searched for.
            found = caseless.first();
            for (QTreeWidgetItem *i : std::as_const(caseless))
                if (lstObject->indexOfTopLevelItem(i) < lstObject->indexOfTopLevelItem(found))
                    found = i;
        }
        if (found) {
            // UserListRowObject and RenameRow read this value as the row's code, so it has to
            // change together with the icon.
            found->setData(0, Qt::UserRole, 3);
            if (host)
                found->setIcon(0, host->Image(3));
        }
    }
}

bool TfrmUserList::eventFilter(QObject *Watched, QEvent *Event)
{
    // Ctrl+PgDn / Ctrl+PgUp in the list change the tab (round, as the tab widget does) and
    // leave the focus in the list, which moves onto the new tab: left to the tab widget, the
    // page change hid the list first and the focus went on to the tab bar, where ↓ does nothing.
    if (Watched == lstObject && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        if ((key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) && key->modifiers() == Qt::ControlModifier) {
            const int n = pagUsrList->count();
            // Going back adds n - 1 so that the remainder never sees a negative number. With three
            // tabs, back from the first gives (0 + 2) % 3 = 2, and forward from the last gives (2
            // + 1) % 3 = 0.
            pagUsrList->setCurrentIndex((pagUsrList->currentIndex() + (key->key() == Qt::Key_PageDown ? 1 : n - 1)) % n);
            // Comes after the page change, whose handler has by then moved the list onto the new
            // page; only there can it take the focus.
            lstObject->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (Watched == lstObject
        && ObjectListKey(lstObject, Event, [this] { actOpenExecute(); }, [this] { actDeleteExecute(); }))
        return true;
    return TkdToolWindow::eventFilter(Watched, Event);
}

// Opens an empty definition of the current tab's kind: no schema and no name are passed.
void TfrmUserList::actNewExecute()
{
    if (OwnerForm())
        OwnerForm()->OpenObject(TabCode(), QString(), QString(), omDefine);
}

// The tab code is taken once, before the first row opens, so all chosen rows open as the same
// kind. How they open follows the global option.
void TfrmUserList::actOpenExecute()
{
    const QList<QTreeWidgetItem *> rows = SelectedInOrder();
    if (rows.isEmpty() || !OwnerForm())
        return;
    const int code = TabCode();
    OpenRows(rows, [this, code](QTreeWidgetItem *item) {
        OwnerForm()->OpenObject(code, QString(), item->text(0), TOpenMode(TkdOption::Global().OpenMode));
    });
}

void TfrmUserList::actScriptExecute()
{
    const TScriptOption &opt = TScriptOption::Global();
    const int code = TabCode();
    const TFileEncoding encoding = GetFileEncoding();
    // Grants are written by TfrmObject; with another kind of owner this is null and only the
    // scripts come out.
    auto *conn = dynamic_cast<TfrmObject *>(OwnerForm());
    ScriptSelectedRows(lstObject, OwnerForm(), this, [&](TOutputFiles &files, const QString &path, const QString &name) {
        // Each file (one for all, or one per object) starts by the overwrite option with the
        // run's first object written to it and is appended to afterwards.
        const std::unique_ptr<TAppendFile> file =
            OpenScriptFile(files, opt.OneScript ? path : UserListScriptFile(path, opt.Dir, code, name), opt.SameName);
        TScriptSink sink(file.get(), encoding);
        sink.SetOutputs(&files);
        const bool scripted = OwnerForm()->OutputScript(code, QString(), name, sink);
        // Schemas get no grants here. With one script for all, the path stays empty whatever the
        // grant mode, so the grants follow each object's script in the same file.
        if (opt.Grant && code != 4 && conn) {
            const QString grantPath = opt.OneScript ? QString() : UserListGrantFile(path, opt.Dir, opt.GrantMode, code, name);
            if (grantPath.isEmpty()) {
                conn->OutputGrant(name, QStringLiteral("%"), sink, 2, QString(), QString());
            } else {
                const std::unique_ptr<TAppendFile> grants = OpenScriptFile(files, grantPath, opt.SameName);
                TScriptSink grantSink(grants.get(), encoding);
                conn->OutputGrant(name, QStringLiteral("%"), grantSink, 2, QString(), QString());
            }
        }
        // Reports only the result of the object's script; writing the grants does not affect it.
        return scripted;
    });
}

// Asks first, and drops nothing if the question is declined. The choice to cascade is meant for
// schemas, hence the first argument.
void TfrmUserList::actDeleteExecute()
{
    if (SelectedInOrder().isEmpty() || !OwnerForm())
        return;
    const int code = TabCode();
    bool cascade = false;
    if (!AskDropRows(code == 4, cascade))
        return;
    // A schema's drop locks everything it holds until the end of its transaction: fewer of them
    // go in one than roles do.
    const TDropOutcome out = DropSelectedRows(
        lstObject, OwnerForm(), TkdOption::Global().DelErr, true, [code](QTreeWidgetItem *i) { return UserListRowObject(code, i); },
        [code, cascade](QTreeWidgetItem *i) { return UserListDropSQL(code, i->text(0), cascade); }, {}, code == 4 ? 25 : 250);
    UpdateActions();
    ShowDropOutcome(out);
    // The tree is redrawn only if something was really dropped, also when other rows failed. It
    // runs after the outcome is shown, and under a guard of its own.
    if (out.Dropped > 0)
        if (auto *conn = dynamic_cast<TfrmObject *>(OwnerForm()))
            GuardedCall([conn] { conn->ShowTree(); });
}

// The keyword comes from the row's image code, read before the rename, while the object's identity
// comes from the tab and the row's OID.
void TfrmUserList::RenameRow(QTreeWidgetItem *Item, QString &Text)
{
    const int image = Item->data(0, Qt::UserRole).toInt();
    RenameRowTo(OwnerForm(), UserListRowObject(TabCode(), Item), Text,
                [image](const QString &Old, const QString &New) { return UserListRenameSQL(image, Old, New); });
}

// Tests the tab itself as well as the action's enabled state, because only schema names may go
// into the list passed on. The table list is passed empty.
void TfrmUserList::actExportExecute()
{
    if (TabCode() != 4)
        return;
    QStringList schemas;
    for (QTreeWidgetItem *i : SelectedInOrder())
        schemas << i->text(0);
    if (schemas.isEmpty())
        return;
    TOpenerArgs args;
    args.Owner = OwnerForm();
    args.Parent = this;
    args.Values.insert(QStringLiteral("Mode"), 1);
    args.Values.insert(QStringLiteral("Schemas"), schemas);
    args.Values.insert(QStringLiteral("Tables"), QStringList());
    kdopeners::Open(QStringLiteral("TfrmExp"), args);
}

bool TfrmUserList::ListedObjects(int &Count, int &Selected) const
{
    return CountListed(lstObject, Count, Selected);
}

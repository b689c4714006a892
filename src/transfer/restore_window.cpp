/*
 * Lets the user pick a pg_restore archive, what to restore from it and the options, then runs
 * pg_restore and reports the outcome. ReloadData fits the window to the server's version and, the
 * first time, fills it from the shared TImpOption record. btnExecClick checks the input, asks for
 * confirmation, writes the record with StoreOptions and then calls RunImport, which reads the
 * options back from that record, so this order matters. lstSchema holds the targets for the schema
 * and table modes; a change of mode or archive empties it, so code that refills it has to set
 * those first. RunImport starts one pg_restore per target, or a single one with a list file when
 * several targets share one transaction, and sums up the results in one message.
 */
#include "transfer/restore_window.h"

#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdcombo_names.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A backup in the plain format is an SQL script: it runs in the script runner, not through
// pg_restore.
QString PlainDumpText(const QString &File)
{
    return QStringLiteral("「%1」はテキスト形式のバックアップ (SQLスクリプト) です。\r\n"
                          "pg_restore ではリストアできません。\r\n"
                          "表示 → スクリプト実行 で、このファイルを実行予定リストに追加して実行して下さい。")
        .arg(QDir::toNativeSeparators(File));
}

} // namespace

// The constructor calls this while the base class is still being built, so it must not use any
// member of the window.
TToolWindowSpec TfrmImp::Spec()
{
    TToolWindowSpec s;
    s.ObjectName = QStringLiteral("frmImp");
    s.Prefix = QStringLiteral("リストア - ");
    s.LayoutKey = QStringLiteral("IMP");
    s.Size = QSize(668, 568);
    s.TaskIcon = 8;
    return s;
}

// Opens the window for a connection, or brings up the one it already has. The warning about a
// missing pg_restore is given for a newly opened window whose program box is empty, so calling up
// an open window again does not repeat it.
TfrmImp *TfrmImp::ShowWindow(TkdConnForm *Owner)
{
    TkdMainForm *host = TkdMainForm::Instance();
    // Asked before Open: afterwards the window exists in either case, and a new one could not be
    // told from an old one.
    const bool open = Owner && host && host->FindWindow(&staticMetaObject, CaptionFor(Owner), false, Owner);
    TfrmImp *w = Open<TfrmImp>(Owner);
    if (w && !open && w->txtPgm->text().trimmed().isEmpty())
        w->WarnProgramMissing();
    return w;
}

// Builds both pages. Handlers that touch controls of the other page, such as txtJobNoChange with
// chkTransaction, are connected early but can run only after a change of their control, so nothing
// here may set those texts before the option page exists.
TfrmImp::TfrmImp(TkdConnForm *Owner)
    : TfrmClientTool(Owner, Spec(),
                     {QStringLiteral("pg_restore"), QStringLiteral("リストア"), QStringLiteral("リストアを完了しました。"),
                      QStringLiteral("リストアに失敗しました。"), QStringLiteral("リストアを実行中です。中止しますか？")})
{
    resize(668, 568);
    actExec->setToolTip(QStringLiteral("リストアを実行します。"));
    pagMain->setObjectName(QStringLiteral("pagImp"));

    // ---- 選択 ----
    auto *sel = new QVBoxLayout(tabSelect);
    auto *top = new QHBoxLayout;
    QButtonGroup *formatGroup = nullptr;
    rdoFormat = ClientRadioGroup(tabSelect, "rdoFormat", QStringLiteral("フォーマット"),
                                 {QStringLiteral("カスタム形式 / tar 形式"), QStringLiteral("ディレクトリ形式")}, 2, rdoFormatItems, formatGroup);
    // idClicked comes from a click, not from setChecked. Code that selects a button itself
    // therefore has to call the handler too, as SetFormatIndex and SetModeIndex do.
    connect(formatGroup, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { rdoFormatClick(); }); });
    top->addWidget(rdoFormat, 1);
    top->addWidget(new QLabel(QStringLiteral("並列ジョブ数"), tabSelect));
    txtJobNo = new TkdNumEdit(tabSelect);
    txtJobNo->setObjectName(QStringLiteral("txtJobNo"));
    txtJobNo->setMaxLength(5);
    txtJobNo->setFixedWidth(60);
    top->addWidget(txtJobNo);
    connect(txtJobNo, &QLineEdit::textChanged, this, [this] { GuardedCall([this] { txtJobNoChange(); }); });
    sel->addLayout(top);
    sel->addWidget(BuildRoleRow(tabSelect));

    QButtonGroup *modeGroup = nullptr;
    rdoMode = ClientRadioGroup(tabSelect, "rdoMode", QStringLiteral(" リストア方法 "),
                               {QStringLiteral("接続中のデータベース"), QStringLiteral("スキーマ指定"), QStringLiteral("テーブル指定")},
                               3, rdoModeItems, modeGroup);
    // Schema mode is the first choice, so one of the buttons is checked from the start. No handler
    // runs for this; the call at the end of the constructor brings the controls into line.
    rdoModeItems.at(1)->setChecked(true);
    connect(modeGroup, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { rdoModeClick(); }); });
    sel->addWidget(rdoMode);

    auto *fileRow = new QHBoxLayout;
    lblImpFile = new QLabel(QStringLiteral("ファイル名"), tabSelect);
    lblImpFile->setObjectName(QStringLiteral("lblImpFile"));
    txtImpFile = new TkdStrEdit(tabSelect);
    txtImpFile->setObjectName(QStringLiteral("txtImpFile"));
    btnImpFile = new QPushButton(QStringLiteral("..."), tabSelect);
    btnImpFile->setObjectName(QStringLiteral("btnImpFile"));
    btnImpFile->setFixedWidth(28);
    fileRow->addWidget(lblImpFile);
    fileRow->addWidget(txtImpFile, 1);
    fileRow->addWidget(btnImpFile);
    sel->addLayout(fileRow);
    // Another archive holds other objects: the typed targets go.
    connect(txtImpFile, &QLineEdit::textChanged, this, [this] { lstSchema->clear(); });
    connect(btnImpFile, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnImpFileClick(); }); });

    grpSchema = new QGroupBox(QStringLiteral(" 対象スキーマ指定 "), tabSelect);
    grpSchema->setObjectName(QStringLiteral("grpSchema"));
    auto *g = new QGridLayout(grpSchema);
    cmbSchema = new TDropDownComboBox(grpSchema);
    cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
    cmbSchema->setEditable(true);
    cmbSchema->setMaxVisibleItems(30);
    // Typed names stay out of the drop-down list, which thus holds just what cmbSchemaDropDown put
    // there. btnAddSchemaClick relies on telling a listed name from a typed one.
    cmbSchema->setInsertPolicy(QComboBox::NoInsert);
    cmbSchema->SetCharCase(ecLowerCase);
    cmbSchema->OnDropDown = [this] { cmbSchemaDropDown(); };
    lblFromTable = new QLabel(QStringLiteral("テーブル"), grpSchema);
    txtFromTable = new TkdStrEdit(grpSchema);
    txtFromTable->setObjectName(QStringLiteral("txtFromTable"));
    txtFromTable->SetCharCase(ecLowerCase);
    btnAddUser = new QPushButton(QStringLiteral("追加"), grpSchema);
    btnAddUser->setObjectName(QStringLiteral("btnAddUser"));
    btnDelUser = new QPushButton(QStringLiteral("取消"), grpSchema);
    btnDelUser->setObjectName(QStringLiteral("btnDelUser"));
    g->addWidget(new QLabel(QStringLiteral("スキーマ"), grpSchema), 0, 0);
    g->addWidget(cmbSchema, 0, 1);
    g->addWidget(lblFromTable, 0, 2);
    g->addWidget(txtFromTable, 0, 3);
    g->addWidget(btnAddUser, 0, 4);
    g->addWidget(btnDelUser, 0, 5);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    lstSchema = ClientObjectList(grpSchema, "lstSchema");
    // The list spans all six columns below the entry row.
    g->addWidget(lstSchema, 1, 0, 1, 6);
    sel->addWidget(grpSchema, 1);
    // Takes the room the list leaves while it is hidden (接続中のデータベース), so the boxes
    // above keep their own height instead of spreading over the page.
    sel->addStretch(0);
    connect(btnAddUser, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnAddSchemaClick(); }); });
    connect(btnDelUser, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnDelSchemaClick(); }); });

    // ---- オプション ----
    // In four columns, low and narrow enough for a small screen (docs/backup-restore.md).
    LayOutOptionPage([this]() -> QList<QList<QGroupBox *>> {
        auto group = [this](const char *name, const QString &caption) { return ClientCheckGroup(tabOption, name, caption); };
        QGroupBox *grpObject = group("grpObject", QStringLiteral("リストアするオブジェクト "));
        chkData = ClientCheck(grpObject, grpObject->layout(), "chkData", QStringLiteral("データのみ"));
        chkSchema = ClientCheck(grpObject, grpObject->layout(), "chkSchema", QStringLiteral("スキーマのみ"));
        QGroupBox *grpComp = group("grpCompObject", QStringLiteral("リストアから除外するオブジェクト "));
        chkOwner = ClientCheck(grpComp, grpComp->layout(), "chkOwner", QStringLiteral("所有権"));
        chkGrants = ClientCheck(grpComp, grpComp->layout(), "chkGrants", QStringLiteral("権限"));
        chkTablespaces = ClientCheck(grpComp, grpComp->layout(), "chkTablespaces", QStringLiteral("テーブルスペース"));
        chkSecuritylbl = ClientCheck(grpComp, grpComp->layout(), "chkSecuritylbl", QStringLiteral("セキュリティラベル"));
        QGroupBox *grpQuery = group("grpQueryMake", QStringLiteral("クエリー実行"));
        chkCreateDataBase = ClientCheck(grpQuery, grpQuery->layout(), "chkCreateDataBase", QStringLiteral("CREATE DATABASE 構文を含む"));
        chkClean = ClientCheck(grpQuery, grpQuery->layout(), "chkClean", QStringLiteral("リストア前にオブジェクトをクリア"));
        chkTransaction = ClientCheck(grpQuery, grpQuery->layout(), "chkTransaction", QStringLiteral("単一トランザクション"));
        QGroupBox *grpDisable = group("grpDisable", QStringLiteral("無効にするコマンド"));
        chkTrigger = ClientCheck(grpDisable, grpDisable->layout(), "chkTrigger", QStringLiteral("トリガ"));
        chkTrigger->setEnabled(false);
        chkNoData = ClientCheck(grpDisable, grpDisable->layout(), "chkNoData", QStringLiteral("テーブル作成失敗のデータはリストアしない"));
        QGroupBox *grpOther = group("grpOther", QStringLiteral("その他"));
        chkAuthorization = ClientCheck(grpOther, grpOther->layout(), "chkAuthorization", QStringLiteral("SET SESSION AUTHORIZATION "));
        chkError = ClientCheck(grpOther, grpOther->layout(), "chkError", QStringLiteral("エラー発生時処理を終了"));
        // The widest caption ("テーブル作成失敗のデータはリストアしない") shares its column with
        // the other long ones, so that the page fits the work area of the main window's
        // first size.
        return {{grpObject}, {grpComp}, {grpQuery}, {grpOther, grpDisable}};
    }, "txtImpPgm", "btnImpPgm");

    // The check boxes are created inside the function handed to LayOutOptionPage, so these
    // connections can be made only after that call.
    connect(chkData, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkDataClick(); }); });
    connect(chkSchema, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkSchemaClick(); }); });
    connect(chkTransaction, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkTransactionClick(); }); });
    // Sets the list's columns, the group's title and the visibility of the table box for the mode
    // chosen above. It comes last because it touches the controls of the target group, which have
    // to exist.
    rdoModeClick();
}

// Gives the check boxes in the order of the stored flags. LoadOptions and StoreOptions pair them
// with TImpOption's fields purely by position, so a box added, removed or moved here needs the
// same change in both; otherwise one option is saved as another.
QList<TkdCheckBox *> TfrmImp::RecordChecks() const
{
    return {chkPreData, chkSecData, chkPostData, chkData, chkSchema, chkOwner, chkGrants, chkTablespaces,
            chkSecuritylbl, chkCreateDataBase, chkClean, chkTransaction, chkTrigger, chkNoData, chkAuthorization,
            chkError};
}

// 1 is the directory format; 0 is an archive in one file, custom or tar. Which of those two it is
// gets decided from the file itself in btnExecClick.
int TfrmImp::FormatIndex() const
{
    return rdoFormatItems.at(1)->isChecked() ? 1 : 0;
}

// Any index other than 1 becomes 0, and so does 1 when the server's version hides the directory
// format. isHidden is asked rather than isVisible, because a button on a page not yet shown is not
// visible although nobody hid it.
void TfrmImp::SetFormatIndex(int Index)
{
    if (Index != 1 || rdoFormatItems.at(1)->isHidden())
        Index = 0;
    rdoFormatItems.at(Index)->setChecked(true);
    rdoFormatClick();
}

// 0 restores the whole archive, 1 the listed schemas, 2 the listed tables; -1 means no button is
// checked, which btnExecClick refuses.
int TfrmImp::ModeIndex() const
{
    for (int i = 0; i < rdoModeItems.size(); ++i)
        if (rdoModeItems.at(i)->isChecked())
            return i;
    return -1;
}

// An index out of range or equal to the present one changes nothing, so the target list survives
// such a call. A real change runs rdoModeClick, which empties the list.
void TfrmImp::SetModeIndex(int Index)
{
    if (Index < 0 || Index >= rdoModeItems.size() || Index == ModeIndex())
        return;
    rdoModeItems.at(Index)->setChecked(true);
    rdoModeClick();
}

// The server-dependent part runs at every call, the stored options and the program search just
// once, so later calls do not overwrite the check boxes and the file name. ApplyServerVersion has
// to come first: it empties the role box and the target list that LoadOptions then fills.
void TfrmImp::ReloadData()
{
    ApplyServerVersion();
    if (!FLoaded) {
        FLoaded = true;
        LoadOptions();
        FindProgram();
    }
}

// Shows what the connected server's version offers and empties what belonged to the former state:
// the target list, the role and the schema. The format is taken again from the stored record.
void TfrmImp::ApplyServerVersion()
{
    // Versions are numbers such as 90104 for 9.1.4. That one shows the directory format and the
    // security labels (from 90100) but not the sections (from 90200). Without an owner the version
    // counts as 0 and all three are hidden.
    const int ver = OwnerForm() ? OwnerForm()->DBVer() : 0;
    rdoFormatItems.at(1)->setVisible(ver >= 90100);
    chkSecuritylbl->setVisible(ver >= 90100);
    grpSection->setVisible(ver > 90199);
    // Works on a copy: with an old server the window falls back to the file format while the
    // record keeps its 1 until the next StoreOptions.
    int format = TImpOption::Global().Format;
    if (ver <= 90099 && format == 1)
        format = 0;
    SetFormatIndex(format);
    lstSchema->clear();
    cmbRoleName->setEditText(QString());
    cmbSchema->setEditText(QString());
}

// Fills the window from the shared record. The order is binding: the mode sets the list's columns
// and empties the list, the file name empties it again, and only then are the targets added.
void TfrmImp::LoadOptions()
{
    const TImpOption &o = TImpOption::Global();
    LoadUser(o.UserID);
    txtJobNo->setText(o.JobNo);
    cmbRoleName->setEditText(o.RoleName);
    SetModeIndex(o.Mode);
    txtImpFile->setText(o.ImpFile);
    // After the file name: a change of it empties the list.
    const QStringList schemas = o.SchemaList.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Empty parts are kept here so that the table at position i stays beside the schema at
    // position i. "a\r\nb\r\n" with "t1\r\nt2\r\n" gives the schemas a, b and the tables t1, t2
    // and an empty last part, which the loop over the schemas does not reach. If the table list is
    // shorter, value(i) yields an empty text.
    const QStringList tables = o.TableList.split(QStringLiteral("\r\n"));
    for (int i = 0; i < schemas.size(); ++i) {
        QStringList texts{schemas.at(i)};
        if (ModeIndex() == 2)
            texts << tables.value(i);
        lstSchema->addTopLevelItem(new TkdListItem(texts));
    }
    // These values follow the order of RecordChecks, box by box.
    SetChecksInOrder(RecordChecks(), {o.PreData, o.SecData, o.PostData, o.Data, o.Schema, o.Owner, o.Grants,
                                       o.Tablespaces, o.Securitylbl, o.CreateDataBase, o.Clean, o.Transaction,
                                       o.Trigger, o.NoData, o.Authorization, o.Error});
    // No flag of its own is stored for the log: a stored path means that logging was on.
    chkLog->setChecked(!o.LogFile.isEmpty());
    chkLogClick();
    txtLogFile->setText(o.LogFile);
    txtPgm->setText(o.ImpPgm);
}

// Writes the window's state into the shared record, from which RunImport and OneRunListFile take
// their options. btnExecClick calls it after the last question, so a declined restore leaves the
// record as it was.
void TfrmImp::StoreOptions()
{
    TImpOption &o = TImpOption::Global();
    o.Format = FormatIndex();
    o.ImpFile = txtImpFile->text();
    o.Mode = ModeIndex();
    o.JobNo = txtJobNo->text();
    o.RoleName = cmbRoleName->currentText();
    // Each name is followed by a line end, the form LoadOptions splits again. Tables are written
    // in table mode alone; otherwise their list is stored empty.
    QString schemas, tables;
    for (int i = 0; i < lstSchema->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSchema->topLevelItem(i);
        schemas += item->text(0) + QStringLiteral("\r\n");
        if (o.Mode == 2)
            tables += item->text(1) + QStringLiteral("\r\n");
    }
    o.SchemaList = schemas;
    o.TableList = tables;
    // An empty user stands for "no other user specified", even if a name is still in the box.
    o.UserID = rdoUserSpecified->isChecked() ? txtUserID->text() : QString();
    // Sixteen pointers in the order of RecordChecks. The loop below runs over the number of boxes,
    // so a box without a matching entry here would make it read past the end of the array.
    bool *fields[] = {&o.PreData, &o.SecData, &o.PostData, &o.Data, &o.Schema, &o.Owner, &o.Grants, &o.Tablespaces,
                      &o.Securitylbl, &o.CreateDataBase, &o.Clean, &o.Transaction, &o.Trigger, &o.NoData,
                      &o.Authorization, &o.Error};
    const QList<TkdCheckBox *> checks = RecordChecks();
    for (int i = 0; i < checks.size(); ++i)
        *fields[i] = checks.at(i)->isChecked();
    o.ImpPgm = txtPgm->text();
    o.LogFile = txtLogFile->text().trimmed();
}

// The format changes the caption of the path box. The job count depends on the transaction box
// alone and is usable with either format.
void TfrmImp::rdoFormatClick()
{
    const bool directory = FormatIndex() == 1;
    lblImpFile->setText(directory ? QStringLiteral("フォルダ名") : QStringLiteral("ファイル名"));
    // pg_restore runs custom and directory archives in parallel (a tar archive it refuses,
    // which the run command tells once it has read the file).
    txtJobNo->setEnabled(!chkTransaction->isChecked());
}

// Brings the target group into line with the mode. Targets already listed are dropped, since a row
// made for schemas has no table and one made for tables would mean something else in schema mode.
// Mode 0 hides the whole group, mode 2 adds the table box and a second column.
void TfrmImp::rdoModeClick()
{
    const int mode = ModeIndex();
    lstSchema->clear();
    grpSchema->setVisible(mode == 1 || mode == 2);
    lblFromTable->setVisible(mode == 2);
    txtFromTable->setVisible(mode == 2);
    cmbSchema->setEditText(QString());
    txtFromTable->clear();
    grpSchema->setTitle(mode == 2 ? QStringLiteral(" 対象テーブル指定 ") : QStringLiteral(" 対象スキーマ指定 "));
    QStringList headers{QStringLiteral("スキーマ")};
    if (mode == 2)
        headers << QStringLiteral("テーブル");
    lstSchema->setColumnCount(headers.size());
    lstSchema->setHeaderLabels(headers);
    lstSchema->setColumnWidth(0, 200);
    if (mode == 2)
        lstSchema->setColumnWidth(1, 300);
}

// Of the boxes passed in, the transaction box is the one that affects another control here.
void TfrmImp::CheckClicked(TkdCheckBox *Box)
{
    if (Box == chkTransaction)
        chkTransactionClick();
}

// One half of a mutual exclusion: pg_restore does not run parallel jobs in a single transaction,
// so checking the box locks the job count. txtJobNoChange is the other half.
void TfrmImp::chkTransactionClick()
{
    txtJobNo->setEnabled(!chkTransaction->isChecked());
}

// Typing a job count, say 4, unchecks and locks the transaction box; emptying the field unlocks it
// but does not check it again. Blanks alone count as empty, as they do in btnExecClick and
// RunImport.
void TfrmImp::txtJobNoChange()
{
    if (txtJobNo->text().trimmed().isEmpty()) {
        chkTransaction->setEnabled(true);
    } else {
        chkTransaction->setChecked(false);
        chkTransaction->setEnabled(false);
    }
}

// Reads the schema names anew each time the list drops down, so schemas created meanwhile appear.
// If the owner is not a TfrmObject the list stays as it is.
void TfrmImp::cmbSchemaDropDown()
{
    auto *obj = dynamic_cast<TfrmObject *>(OwnerForm());
    if (!obj)
        return;
    // Catalog names as the server holds them: a schema whose name starts or ends with a
    // blank is another schema than the one without.
    QStringList names;
    obj->GetSchemaInfo(names, false);
    names.sort();
    ReplaceDropDownItems(cmbSchema, names);
}

// Adds the entered schema, or schema and table, to the target list. The mode decides whether the
// table counts: in schema mode the hidden table box is not looked at.
void TfrmImp::btnAddSchemaClick()
{
    const int mode = ModeIndex();
    // A schema chosen from the list is a catalog name and goes whole; typed text is trimmed.
    // The table box has no list: what is typed is the table, whole (pg_restore -t takes the
    // name as it is, so "pt " is another table than pt); only an empty box names none.
    const QString schema = ListedOrTrimmedText(cmbSchema);
    const QString table = txtFromTable->text();
    if (schema.isEmpty()) {
        ShowMessageBox(QStringLiteral("スキーマ名を指定して下さい。"), MB_OK | MB_ICONWARNING);
        cmbSchema->setFocus();
        return;
    }
    if (mode == 2 && table.isEmpty()) {
        ShowMessageBox(QStringLiteral("テーブル名を指定して下さい。"), MB_OK | MB_ICONWARNING);
        txtFromTable->setFocus();
        return;
    }
    // A target already listed is passed over without a message, as a second run would restore the
    // same objects again. In table mode both names must match: public with t1 and public with t2
    // are two targets, while in schema mode a second public is a duplicate. The comparison is
    // exact, including case and blanks.
    for (int i = 0; i < lstSchema->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSchema->topLevelItem(i);
        if (item->text(0) == schema && (mode != 2 || item->text(1) == table))
            return;
    }
    QStringList texts{schema};
    if (mode == 2)
        texts << table;
    lstSchema->addTopLevelItem(new TkdListItem(texts));
}

// Deleting a tree item takes it out of its list. selectedItems returns a separate list of
// pointers, so the deletion does not disturb the loop over it.
void TfrmImp::btnDelSchemaClick()
{
    qDeleteAll(lstSchema->selectedItems());
}

// Asks for a folder or a file, according to the format. Cancelling gives an empty text and leaves
// both the path and the targets alone.
void TfrmImp::btnImpFileClick()
{
    TOpenFileRequest r;
    r.Parent = this;
    r.FileName = txtImpFile->text();
    if (FormatIndex() == 1) {
        r.Title = QStringLiteral("フォルダの選択");
        r.Folder = true;
    } else {
        r.Filter = QStringLiteral("エクスポートファイル(*.DMP)|*.DMP;*.dmp|すべてのファイル(*.*)|*");
    }
    const QString chosen = PromptOpenFile(r);
    if (chosen.isEmpty())
        return;
    txtImpFile->setText(chosen);
    // Setting the same path again raises no textChanged, so the handler in the constructor would
    // not run; this empties the list in that case too.
    lstSchema->clear();
}

// Checks the input from the first page to the options, and the first check that fails ends the
// attempt with its message and the control to correct. Nothing is stored or restored before every
// check has passed and the user has agreed.
void TfrmImp::btnExecClick()
{
    const int mode = ModeIndex();
    const bool directory = FormatIndex() == 1;
    if (mode < 0)
        return FailCheck(tabSelect, rdoModeItems.first(), QStringLiteral("リストア方法を選択して下さい。"));
    if (directory) {
        if (txtImpFile->text().trimmed().isEmpty())
            return FailCheck(tabSelect, txtImpFile, QStringLiteral("入力フォルダ名を入力して下さい。"));
        // A folder is told by what it is, not by its name: "nightly.20261216" is a folder.
        const QFileInfo folder(ResolveClientPath(txtImpFile->text()));
        // Two messages for two cases: the path exists but is a file, or there is nothing at that
        // path.
        if (folder.exists() && !folder.isDir())
            return FailCheck(tabSelect, txtImpFile, QStringLiteral("ディレクトリ形式はフォルダ名を入力して下さい。"));
        if (!folder.isDir())
            return FailCheck(tabSelect, txtImpFile, QStringLiteral("指定したフォルダは存在しません。"));
    } else if (txtImpFile->text().trimmed().isEmpty()) {
        return FailCheck(tabSelect, txtImpFile, QStringLiteral("入力ファイル名を入力して下さい。"));
    } else if (const QString file = ResolveClientPath(txtImpFile->text()); IsPlainFormatDump(file)) {
        // pg_restore reads archives only and would end with its own English message.
        return FailCheck(tabSelect, txtImpFile, PlainDumpText(file));
    }
    // An empty list must not pass: RunImport makes its runs from the rows, so without any it would
    // start no pg_restore and still find no failure to report.
    if (mode == 1 && lstSchema->topLevelItemCount() == 0)
        return FailCheck(tabSelect, cmbSchema, QStringLiteral("対象スキーマを選択して下さい。"));
    if (mode == 2 && lstSchema->topLevelItemCount() == 0)
        return FailCheck(tabSelect, txtFromTable, QStringLiteral("対象テーブルを選択して下さい。"));
    if (chkLog->isChecked() && txtLogFile->text().isEmpty())
        return FailCheck(tabOption, txtLogFile, QStringLiteral("ログ出力ファイルを入力して下さい。"));
    // pg_restore refuses a job count for a tar archive (it reads one only in order).
    if (!directory && !txtJobNo->text().trimmed().isEmpty() && txtJobNo->isEnabled()
        && !IsCustomFormatArchive(ResolveClientPath(txtImpFile->text())) && QFileInfo(ResolveClientPath(txtImpFile->text())).isFile())
        return FailCheck(tabSelect, txtJobNo,
                         QStringLiteral("並列ジョブ数は、カスタム形式とディレクトリ形式のアーカイブにのみ指定できます。"
                                        "tar 形式のアーカイブでは並列ジョブ数を空にして下さい。"));
    // Switches pg_restore refuses together: said before anything is asked or run.
    if (chkCreateDataBase->isChecked() && chkTransaction->isChecked() && txtJobNo->text().trimmed().isEmpty())
        return FailCheck(tabOption, chkTransaction,
                         QStringLiteral("「CREATE DATABASE 構文を含む」と「単一トランザクション」は同時に指定できません。"));
    // Data-only leaves the object definitions alone, while clean drops the objects first;
    // pg_restore does not accept the two together.
    if (chkData->isChecked() && chkClean->isChecked())
        return FailCheck(tabOption, chkClean,
                         QStringLiteral("「データのみ」と「リストア前にオブジェクトをクリア」は同時に指定できません。"));
    // The second button, No, is the default, so pressing Enter by habit does not start a restore.
    if (ShowMessageBox(QStringLiteral("リストアを開始します。よろしいですか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // Forgets the database name found for an earlier attempt. ConfirmCreateDatabase sets it again
    // if this restore creates a database.
    FArchiveDatabase.clear();
    if (chkCreateDataBase->isChecked() && !ConfirmCreateDatabase())
        return;
    StoreOptions();
    RunImport();
}

// Returns true when the restore may go on. The archive's own database name is read from a quiet
// pg_restore listing, and the question differs in three cases: the name is unknown, it equals the
// connected database, or it is another one. For an archive of sales in a window connected to
// postgres, the text says that sales is created and filled and postgres is not.
bool TfrmImp::ConfirmCreateDatabase()
{
    // With CREATE DATABASE pg_restore uses the window's database only to create the archive's
    // own database, and restores into that one: the question names it, and says whether it is
    // dropped first.
    if (!FindProgram())
        return true; // the run says the program is missing
    // A copy, since StoreOptions has not run yet: the format on screen is put into it for the
    // listing, and the shared record stays unchanged if the user declines.
    TImpOption o = TImpOption::Global();
    o.Format = FormatIndex();
    TRestoreJob job;
    job.Archive = ResolveClientPath(txtImpFile->text());
    job.ProgramVersion = ProgramVersion();
    const TQuietRun list = RunQuiet(txtPgm->text(), ArchiveListArguments(o, job), ClientEnvironment(Logon(), EffectiveUser()));
    // A failed listing does not stop the restore; it leaves the name empty, and the question then
    // speaks of the database recorded in the archive.
    FArchiveDatabase = list.Ok ? ArchiveDatabaseName(list.Lines) : QString();
    const QString here = Logon().Database;
    QString text;
    if (FArchiveDatabase.isEmpty())
        text = QStringLiteral("「CREATE DATABASE 構文を含む」が指定されています。アーカイブに記録されたデータベースを作成して、"
                              "そのデータベースにリストアします。このウィンドウの接続先のデータベース「%1」にはリストアしません。")
                   .arg(here);
    else if (FArchiveDatabase == here)
        text = QStringLiteral("「CREATE DATABASE 構文を含む」が指定されています。アーカイブのデータベース「%1」(このウィンドウの接続先と"
                              "同じ名前) を作成して、そのデータベースにリストアします。")
                   .arg(FArchiveDatabase);
    else
        text = QStringLiteral("「CREATE DATABASE 構文を含む」が指定されています。アーカイブのデータベース「%1」を作成して、"
                              "そのデータベースにリストアします。このウィンドウの接続先のデータベース「%2」にはリストアしません。")
                   .arg(FArchiveDatabase, here);
    const QString target = FArchiveDatabase.isEmpty() ? QStringLiteral("そのデータベース") : QStringLiteral("データベース「%1」").arg(FArchiveDatabase);
    // Clean turns an existing target database from one that is restored into as it stands to one
    // that is dropped and created anew, losing everything in it, so the two consequences are
    // worded separately.
    if (chkClean->isChecked())
        text += QStringLiteral("\r\n「リストア前にオブジェクトをクリア」も指定されているため、%1が既にあれば削除してから作成し直します。"
                               "その中のデータは、アーカイブにないものも含めてすべて失われます。")
                    .arg(target);
    else
        text += QStringLiteral("\r\n%1が既にあれば作成に失敗し、既にあるデータベースにそのままリストアします。").arg(target);
    text += QStringLiteral("\r\nよろしいですか？");
    return ShowMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Marks the main connection's catalog as changed. Without an owner window or a connection there is
// nothing to mark.
void TfrmImp::NoteCatalogChange()
{
    if (TkdConnForm *f = OwnerForm())
        if (db::Connection *c = f->dbsMain())
            c->markCatalogChanged();
}

// Returns those of the given schemas that the connected database does not hold, each once even if
// several failed tables name it. The name goes in as a parameter, so quotes in it need no care. It
// serves to explain a failure, so a catalog error gives an empty result, dropping names already
// found, and the restore's own message is shown without this hint.
QStringList TfrmImp::MissingSchemas(const QStringList &Schemas)
{
    QStringList missing;
    TkdConnForm *f = OwnerForm();
    if (!f)
        return missing;
    for (const QString &s : Schemas) {
        if (missing.contains(s))
            continue;
        try {
            db::Query *q = f->OpenLookup(QStringLiteral("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = :NAME"), {s});
            const bool there = q && !q->isEmpty();
            if (q)
                q->close();
            if (!there)
                missing << s;
        } catch (const db::Error &) {
            // Nothing more is said when the catalog cannot be read.
            return QStringList();
        }
    }
    return missing;
}

// Returns the path of the list file, or an empty text when there is none to run with. The caller
// learns why from two places: Missing names the targets the archive yielded no entries for, and
// FListCause holds the first recognised cause. Both stay empty if the temporary file could not be
// opened.
QString TfrmImp::OneRunListFile(const QList<QPair<QString, QString>> &Targets, QStringList &Missing)
{
    // The entries of every target, chosen by pg_restore itself (-l with -n and -t), written
    // in the archive's order into one list file for one run.
    const TImpOption &o = TImpOption::Global();
    TRestoreJob job;
    job.Archive = ResolveClientPath(txtImpFile->text());
    job.ProgramVersion = ProgramVersion();
    const QString program = txtPgm->text();
    const QProcessEnvironment env = ClientEnvironment(Logon(), EffectiveUser());
    // The complete listing comes first: the list file is cut from its lines, and if the archive
    // cannot be read at all, asking for each target would be pointless.
    const TQuietRun full = RunQuiet(program, ArchiveListArguments(o, job), env);
    if (!full.Ok) {
        AppendLog({RenderCommandLine(program, ArchiveListArguments(o, job))});
        AppendLog(full.ErrorText.split(QLatin1Char('\n')));
        FListCause = ClientFailureCause(full.ErrorText.split(QLatin1Char('\n')));
        return QString();
    }
    // Every target is asked about even after one was not found, so that the message can name all
    // the missing ones at once.
    QList<int> ids;
    for (const auto &t : Targets) {
        const QString table = ModeIndex() == 2 ? t.second : QString();
        const QStringList args = ArchiveListArguments(o, job, t.first, table);
        const TQuietRun one = RunQuiet(program, args, env);
        const QList<int> found = one.Ok ? ArchiveEntryIds(one.Lines) : QList<int>();
        if (found.isEmpty()) {
            Missing << (ModeIndex() == 2 ? t.first + QLatin1Char('.') + t.second : t.first);
            AppendLog({RenderCommandLine(program, args)});
            AppendLog(one.ErrorText.split(QLatin1Char('\n')));
            if (FListCause.isEmpty())
                FListCause = ClientFailureCause(one.ErrorText.split(QLatin1Char('\n')));
        }
        ids += found;
    }
    // One missing target cancels the whole run. The targets were to be restored in one
    // transaction, all or none, so a list with only some of them is not written.
    if (!Missing.isEmpty())
        return QString();
    // Kept in a member because QTemporaryFile deletes its file when destroyed, and pg_restore has
    // to find it by name during the run. RunImport releases it after its loop.
    FListFile = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("vantor_restore_XXXXXX.list")));
    if (!FListFile->open())
        return QString();
    FListFile->write(ArchiveListSelection(full.Lines, ids).join(QLatin1Char('\n')).toUtf8() + '\n');
    // Pushes the buffered lines out to the file; pg_restore is another process and would otherwise
    // read an empty or cut-off list.
    FListFile->flush();
    return FListFile->fileName();
}

// Runs pg_restore for the stored options and the listed targets, writes the log and shows one
// closing message. Targets are independent unless they share a transaction: a failed one is noted
// and the next still runs. A stop by the user, or a program that does not start, ends the loop.
void TfrmImp::RunImport()
{
    const TImpOption &o = TImpOption::Global();
    TRestoreJob job;
    job.Logon = Logon();
    job.User = EffectiveUser();
    job.Mode = ModeIndex();
    job.ServerVersion = OwnerForm() ? OwnerForm()->DBVer() : 0;
    job.ProgramVersion = ProgramVersion();
    job.Archive = ResolveClientPath(txtImpFile->text());
    const QString program = txtPgm->text();

    // Pairs of schema and table. The whole archive is one pair of empty names, a schema has an
    // empty table, so the loop below treats all three modes alike.
    QList<QPair<QString, QString>> targets;
    if (job.Mode == 0)
        targets.append({QString(), QString()});
    else
        for (int i = 0; i < lstSchema->topLevelItemCount(); ++i)
            targets.append({lstSchema->topLevelItem(i)->text(0), job.Mode == 2 ? lstSchema->topLevelItem(i)->text(1) : QString()});

    StartLog();
    FListCause.clear();
    // One transaction over several targets is one run: a list file of their entries.
    if (o.Transaction && targets.size() > 1) {
        QStringList missing;
        job.ListFile = OneRunListFile(targets, missing);
        if (job.ListFile.isEmpty()) {
            WriteLogFile();
            QString text = FTexts.Failed;
            if (!missing.isEmpty())
                text += QStringLiteral("\r\nアーカイブに次の対象がないため、リストアしませんでした: %1").arg(missing.join(QStringLiteral(", ")));
            if (!FListCause.isEmpty())
                text += QStringLiteral("\r\n") + FListCause;
            ShowMessageBox(text, MB_OK | MB_ICONERROR);
            FinishRun();
            return;
        }
        // The list file now selects the objects, so one pair without names remains. job.Mode keeps
        // its value, which is why the code below asks about ListFile before it uses the schema or
        // table name.
        targets = {qMakePair(QString(), QString())};
    }
    QStringList failed;
    QStringList failedSchemas; // the schemas of the schemas and tables that failed
    QStringList causes;        // the first cause each failed run gives
    // The runs whose only errors were DROPs of the clean for objects the database did not
    // hold: pg_restore goes on past them (without -1 and -e) and restores everything.
    bool missingDrops = false;
    // Tells whether pg_restore gives up at its first error, by its own option or because of the
    // single transaction. A job count rules the transaction out, so with Transaction set and JobNo
    // "4" only the Error option counts.
    const bool stopsAtError = o.Error || (o.Transaction && o.JobNo.trimmed().isEmpty());
    TRunResult last;
    bool startedAll = true;
    bool ranAny = false;
    for (int i = 0; i < targets.size(); ++i) {
        if (i > 0)
            AppendLog({QString(), QString(200, QLatin1Char('-'))});
        job.Schema = targets.at(i).first;
        job.Table = targets.at(i).second;
        last = RunLogged(program, RestoreArguments(o, job), job.User);
        // A program that did not start for this target would not start for the next either. Runs
        // already made still count through ranAny.
        if (!last.Started) {
            startedAll = false;
            break;
        }
        ranAny = true;
        // Objects missing at the DROP of a clean are harmless when pg_restore went on: the target
        // counts as restored and the closing message mentions it. If it stops at errors, the same
        // output means that nothing after that DROP was restored, so the run falls through to the
        // failures.
        const bool onlyDrops = last.ExitCode != 0 && !last.Stopped && !last.Crashed && OnlyMissingObjectDrops(LastRunLines());
        if (onlyDrops && !stopsAtError) {
            missingDrops = true;
            continue;
        }
        // A failure is named by what the user chose: the database for a whole archive or a shared
        // transaction, otherwise the schema or schema.table.
        if (last.ExitCode != 0 || last.Stopped || last.Crashed) {
            failed << (!job.ListFile.isEmpty() ? job.Logon.Database
                       : job.Mode == 0         ? job.Logon.Database
                       : job.Mode == 1         ? job.Schema
                                               : job.Schema + QLatin1Char('.') + job.Table);
            const QString cause = onlyDrops ? QStringLiteral("クリアで削除しようとしたオブジェクトがデータベースになかったため、"
                                                             "pg_restore は最初の DROP 文のエラーで中止しました。")
                                            : ClientFailureCause(LastRunLines());
            // A target the archive lacks says so itself; the database's schemas are asked
            // about the others.
            if (job.Mode != 0 && job.ListFile.isEmpty() && !cause.startsWith(QStringLiteral("アーカイブに")))
                failedSchemas << job.Schema;
            // Several targets often fail for the same reason; it is told once.
            if (!cause.isEmpty() && !causes.contains(cause))
                causes << cause;
            if (last.Stopped)
                break;
        }
    }
    // The last run is over, so the temporary list file can be deleted.
    FListFile.reset();
    // What pg_restore made, dropped or changed in the connected database is a change of this
    // connection's catalog, as a script the script runner runs is: the connection window
    // reads its tree and list again once the messages below are answered. A run that
    // failed or was stopped may have changed part of it too.
    if (ranAny)
        NoteCatalogChange();
    if (!startedAll) {
        ShowMessageBox(program + QStringLiteral(" の実行に失敗しました。")
                           + (last.ErrorText.isEmpty() ? QString() : QStringLiteral("\r\n") + last.ErrorText),
                       MB_OK | MB_ICONWARNING);
    } else {
        const QString done = FTexts.Done
                             + (missingDrops ? QStringLiteral("\r\nクリアで削除しようとしたオブジェクトの一部がデータベースになかったため、"
                                                              "pg_restore はその DROP 文をエラーとして報告しました。"
                                                              "アーカイブのオブジェクトはリストアされています。")
                                             : QString());
        // A restore that went well says so even when its log cannot be written.
        const bool logWritten = WriteLogFile(failed.isEmpty() ? done : QString());
        // pg_restore restores what a schema holds, never the schema itself (its entry lies
        // outside every schema): restoring into a schema the database no longer holds fails
        // at its first object. The cause is said, not only the exit code.
        QString cause;
        // A missing schema is the more useful explanation and displaces the causes read from the
        // output. After a stop by the user neither is given, since the stop itself is the reason.
        if (!last.Stopped)
            for (const QString &s : MissingSchemas(failedSchemas))
                cause += QStringLiteral("\r\nスキーマ「%1」がデータベースにありません。スキーマやテーブルを指定したリストアでは、"
                                        "pg_restore はスキーマ自体を作成しません。スキーマを作成してから、もう一度リストアして下さい。")
                             .arg(s);
        // The first error each failed run printed, in Japanese beside the program's words.
        if (!last.Stopped && cause.isEmpty())
            for (const QString &c : causes)
                cause += QStringLiteral("\r\n") + c;
        // When the log could not be written, the success text has already gone to WriteLogFile, so
        // it is not shown a second time here.
        if (failed.isEmpty()) {
            if (logWritten)
                ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
        } else if (targets.size() == 1) {
            ShowMessageBox(FailureText(last) + cause, MB_OK | MB_ICONERROR);
        } else {
            // Counts against all targets, including those a stop kept from running: with three
            // targets and a stop in the second, the text says one of three. The names are filled
            // in last, so a name containing %1 is not taken for a placeholder.
            ShowMessageBox(FTexts.Failed + QStringLiteral("(%1 件中 %2 件: %3)")
                               .arg(targets.size())
                               .arg(failed.size())
                               .arg(failed.join(QStringLiteral(", ")))
                               + cause,
                           MB_OK | MB_ICONERROR);
        }
    }
    FinishRun();
}

/*
 * Gathers the settings of a pg_dump run, checks them, runs the program and reports how it ended.
 * The first ReloadData fills the fields from TExpOption::Global() and puts the objects given at
 * opening into the chosen list; later ones adjust the fields to the server and read the object
 * lists anew. On execution btnExecClick checks the fields, StoreOptions writes them back to the
 * global options, and RunExport builds the arguments from those, so it must run after the store.
 * The format and mode handlers share the rule for large objects and have to be changed together.
 */
#include "transfer/backup_window.h"

#include "controls/kdcomctrls.h"
#include "core/kdsub_catalog.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_start.h"
#include "platform/db/dbquery.h"
#include "platform/file_write.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// Gives one column; rdoModeClick reads it as field 0.
QString SchemaListSQL()
{
    return QStringLiteral("SELECT nspname FROM pg_namespace WHERE ") + ShownSchemasCondition(QStringLiteral("nspname"))
           + QStringLiteral(" ORDER BY 1");
}
// The column order counts: rdoModeClick takes field 0 as the schema and field 1 as the table, and
// Preselect compares the names in the same order.
QString TableListSQL()
{
    return QStringLiteral("SELECT schemaname, tablename FROM   pg_tables WHERE ")
           + ShownSchemasCondition(QStringLiteral("schemaname")) + QStringLiteral(" ORDER BY schemaname, tablename");
}

} // namespace

TToolWindowSpec TfrmExp::Spec()
{
    TToolWindowSpec s;
    s.ObjectName = QStringLiteral("frmExp");
    s.Prefix = QStringLiteral("バックアップ - ");
    s.LayoutKey = QStringLiteral("EXPORT");
    s.Size = QSize(684, 560);
    s.TaskIcon = 7;
    return s;
}

TfrmExp *TfrmExp::ShowWindow(TkdConnForm *Owner, int Mode, const QStringList &Schemas, const QStringList &Tables)
{
    TkdMainForm *host = TkdMainForm::Instance();
    // Asked before Open, because afterwards a window just made could not be told from one that was
    // already there. The warning about a missing program is thus given for a new window and not
    // each time it is brought up again.
    const bool open = Owner && host && host->FindWindow(&staticMetaObject, CaptionFor(Owner), false, Owner);
    TfrmExp *w = Open<TfrmExp>(Owner, Mode, Schemas, Tables);
    if (w && !open && w->txtPgm->text().trimmed().isEmpty())
        w->WarnProgramMissing();
    return w;
}

// The initial mode and names are only kept here. They are applied at the first ReloadData, once
// the stored options are in and the object lists can be read.
TfrmExp::TfrmExp(TkdConnForm *Owner, int Mode, const QStringList &Schemas, const QStringList &Tables)
    : TfrmClientTool(Owner, Spec(),
                     {QStringLiteral("pg_dump"), QStringLiteral("バックアップ"), QStringLiteral("バックアップを完了しました。"),
                      QStringLiteral("バックアップに失敗しました。"),
                      QStringLiteral("バックアップを実行中です。中止しますか？")}),
      FInitialMode(Mode), FInitialSchemas(Schemas), FInitialTables(Tables)
{
    resize(684, 560);
    actExec->setToolTip(QStringLiteral("バックアップを実行します。"));
    pagMain->setObjectName(QStringLiteral("pagExp"));

    // ---- 選択 ----
    auto *sel = new QVBoxLayout(tabSelect);
    QButtonGroup *formatGroup = nullptr;
    // The position of a button is the format number used throughout: 0 plain SQL, 1 custom, 2 tar,
    // 3 directory. Reordering the captions would change the meaning of the stored Format and of
    // the tests on it.
    rdoFormat = ClientRadioGroup(tabSelect, "rdoFormat", QStringLiteral("フォーマット"),
                           {QStringLiteral("テキスト形式 (SQL)"), QStringLiteral("カスタム形式"), QStringLiteral("tar 形式"),
                            QStringLiteral("ディレクトリ形式")},
                           4, rdoFormatItems, formatGroup);
    sel->addWidget(rdoFormat);
    // idClicked comes from the user's clicks and not from setChecked, so SetFormatIndex calls the
    // handler itself.
    connect(formatGroup, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { rdoFormatClick(); }); });

    auto *fileRow = new QHBoxLayout;
    lblExpFile = new QLabel(QStringLiteral("ファイル名"), tabSelect);
    lblExpFile->setObjectName(QStringLiteral("lblExpFile"));
    txtExpFile = new TkdStrEdit(tabSelect);
    txtExpFile->setObjectName(QStringLiteral("txtExpFile"));
    btnExpFile = new QPushButton(QStringLiteral("..."), tabSelect);
    btnExpFile->setObjectName(QStringLiteral("btnExpFile"));
    btnExpFile->setFixedWidth(28);
    fileRow->addWidget(lblExpFile);
    fileRow->addWidget(txtExpFile, 1);
    fileRow->addWidget(btnExpFile);
    sel->addLayout(fileRow);
    connect(btnExpFile, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnExpFileClick(); }); });

    auto *optRow = new QHBoxLayout;
    optRow->addWidget(new QLabel(QStringLiteral("圧縮レベル"), tabSelect));
    txtCompres = new TkdNumEdit(tabSelect);
    txtCompres->setObjectName(QStringLiteral("txtCompres"));
    // One character, so the level can be no more than a single digit.
    txtCompres->setMaxLength(1);
    txtCompres->setFixedWidth(32);
    optRow->addWidget(txtCompres);
    optRow->addSpacing(12);
    optRow->addWidget(new QLabel(QStringLiteral("エンコーディング"), tabSelect));
    cmbEncoding = new TkdComboBox(tabSelect);
    cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
    cmbEncoding->setEditable(true);
    cmbEncoding->setMaxVisibleItems(30);
    // An encoding that is not in the list can be typed, but typing it does not add it to the list.
    cmbEncoding->setInsertPolicy(QComboBox::NoInsert);
    cmbEncoding->addItems(ServerEncodingNames());
    cmbEncoding->setMinimumWidth(130);
    optRow->addWidget(cmbEncoding);
    optRow->addSpacing(12);
    optRow->addWidget(BuildRoleRow(tabSelect), 1);
    sel->addLayout(optRow);

    QButtonGroup *modeGroup = nullptr;
    // Again the position is the value: 0 the whole database, 1 schemas, 2 tables. The object lists
    // are shown for 1 and 2.
    rdoMode = ClientRadioGroup(tabSelect, "rdoMode", QStringLiteral("バックアップ方法 "),
                         {QStringLiteral("接続中のデータベース"), QStringLiteral("スキーマ指定"), QStringLiteral("テーブル指定")}, 3,
                         rdoModeItems, modeGroup);
    sel->addWidget(rdoMode);
    connect(modeGroup, &QButtonGroup::idClicked, this, [this] { GuardedCall([this] { rdoModeClick(); }); });

    auto *labels = new QHBoxLayout;
    lblSelect = new QLabel(QStringLiteral("対象オブジェクト"), tabSelect);
    lblAll = new QLabel(QStringLiteral("選択可能オブジェクト"), tabSelect);
    labels->addWidget(lblSelect, 1);
    labels->addSpacing(40);
    labels->addWidget(lblAll, 1);
    sel->addLayout(labels);

    pnlSelect2 = new TChoiceLists(tabSelect, QString());
    pnlSelect2->setObjectName(QStringLiteral("pnlSelect2"));
    // The two lists belong to pnlSelect2; these are shortcuts to them, so entries moved by its
    // buttons are seen here at once.
    lstSelect = pnlSelect2->Chosen;
    lstAll = pnlSelect2->Available;
    sel->addWidget(pnlSelect2, 1);
    // Takes the room the list leaves while it is hidden (接続中のデータベース), so the boxes
    // above keep their own height instead of spreading over the page.
    sel->addStretch(0);

    // ---- オプション ----
    // In four columns, low enough for a small screen (docs/backup-restore.md).
    LayOutOptionPage([this]() -> QList<QList<QGroupBox *>> {
        auto group = [this](const char *name, const QString &caption) { return ClientCheckGroup(tabOption, name, caption); };
        QGroupBox *grpObject = group("grpObject", QStringLiteral("バックアップするオブジェクト "));
        chkData = ClientCheck(grpObject, grpObject->layout(), "chkData", QStringLiteral("データのみ"));
        chkSchema = ClientCheck(grpObject, grpObject->layout(), "chkSchema", QStringLiteral("スキーマのみ"));
        chkBlobs = ClientCheck(grpObject, grpObject->layout(), "chkBlobs", QStringLiteral("ラージオブジェクトを含める"));
        QGroupBox *grpComp = group("grpCompObject", QStringLiteral("バックアップから除外するオブジェクト "));
        chkOwner = ClientCheck(grpComp, grpComp->layout(), "chkOwner", QStringLiteral("所有権"));
        chkGrants = ClientCheck(grpComp, grpComp->layout(), "chkGrants", QStringLiteral("権限"));
        chkTablespaces = ClientCheck(grpComp, grpComp->layout(), "chkTablespaces", QStringLiteral("テーブルスペース"));
        chkUnlogTbl = ClientCheck(grpComp, grpComp->layout(), "chkUnlogTbl", QStringLiteral("ログを取らないテーブルのデータ"));
        chkSecuritylbl = ClientCheck(grpComp, grpComp->layout(), "chkSecuritylbl", QStringLiteral("セキュリティラベル"));
        QGroupBox *grpQuery = group("grpQueryMake", QStringLiteral("クエリー作成"));
        chkCreateDataBase = ClientCheck(grpQuery, grpQuery->layout(), "chkCreateDataBase", QStringLiteral("CREATE DATABASE 構文を含む"));
        // pg_dump -c writes a DROP of every object it creates; DROP DATABASE only beside
        // CREATE DATABASE (-C). The caption says so.
        chkDropDataBase = ClientCheck(grpQuery, grpQuery->layout(), "chkDropDataBase", QStringLiteral("DROP 構文を含む"));
        chkDropDataBase->setToolTip(QStringLiteral("作成する各オブジェクトの DROP 文を出力します (pg_dump -c)。"
                                                   "「CREATE DATABASE 構文を含む」と共に指定すると DROP DATABASE 文も出力します。"));
        chkColumnInserts = ClientCheck(grpQuery, grpQuery->layout(), "chkColumnInserts", QStringLiteral("列名インサート使用"));
        chkInserts = ClientCheck(grpQuery, grpQuery->layout(), "chkInserts", QStringLiteral("インサートコマンド使用"));
        QGroupBox *grpDisable = group("grpDisable", QStringLiteral("無効にするコマンド"));
        chkTrigger = ClientCheck(grpDisable, grpDisable->layout(), "chkTrigger", QStringLiteral("トリガ"));
        // Starts disabled; rdoFormatClick also switches it off for the archive formats and
        // otherwise leaves it to UpdateSwitches.
        chkTrigger->setEnabled(false);
        chkDollarQuoting = ClientCheck(grpDisable, grpDisable->layout(), "chkDollarQuoting", QStringLiteral("$引用符"));
        QGroupBox *grpOther = group("grpOther", QStringLiteral("その他"));
        chkAuthorization = ClientCheck(grpOther, grpOther->layout(), "chkAuthorization", QStringLiteral("SET SESSION AUTHORIZATION "));
        chkOid = ClientCheck(grpOther, grpOther->layout(), "chkOid", QStringLiteral("OIDを含める"));
        chkQuote = ClientCheck(grpOther, grpOther->layout(), "chkQuote", QStringLiteral("識別子に引用符を付与"));
        chkSerializable = ClientCheck(grpOther, grpOther->layout(), "chkSerializable", QStringLiteral("serializable\u3000トランザクション使用"));
        auto *timeoutRow = new QHBoxLayout;
        timeoutRow->addWidget(new QLabel(QStringLiteral("タイムアウトを指定(ミリ秒)"), grpOther));
        txtTimeOut = new TkdNumEdit(grpOther);
        txtTimeOut->setObjectName(QStringLiteral("txtTimeOut"));
        txtTimeOut->setFixedWidth(80);
        timeoutRow->addWidget(txtTimeOut);
        timeoutRow->addStretch(1);
        // The cast holds only as long as ClientCheckGroup gives its box a QVBoxLayout.
        static_cast<QVBoxLayout *>(grpOther->layout())->addLayout(timeoutRow);
        // Each inner list is one column of the page; the objects group and the disable group share
        // the first.
        return {{grpObject, grpDisable}, {grpComp}, {grpQuery}, {grpOther}};
    }, "txtExpPgm", "btnExpPgm");

    // Connected to clicked, not to a state change: LoadOptions and rdoFormatClick set these boxes
    // from code, and that must not start the handlers.
    connect(chkData, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkDataClick(); }); });
    connect(chkSchema, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkSchemaClick(); }); });
}

// The order is a contract: LoadOptions passes its values and StoreOptions its field pointers in
// this same order, 20 in each. A box added or moved here must be added or moved in both, or
// options end up in the wrong boxes. chkGrants is not in the list and is handled by itself.
QList<TkdCheckBox *> TfrmExp::RecordChecks() const
{
    return {chkPreData,  chkSecData,     chkPostData,       chkData,         chkSchema,
            chkBlobs,    chkOwner,       chkTablespaces,    chkUnlogTbl,     chkSecuritylbl,
            chkCreateDataBase, chkDropDataBase, chkColumnInserts, chkInserts, chkTrigger,
            chkDollarQuoting, chkAuthorization, chkOid,         chkQuote,        chkSerializable};
}

int TfrmExp::FormatIndex() const
{
    for (int i = 0; i < rdoFormatItems.size(); ++i)
        if (rdoFormatItems.at(i)->isChecked())
            return i;
    // With no button checked the format counts as plain, unlike ModeIndex, which reports -1 so
    // that the caller can ask for a choice.
    return 0;
}

void TfrmExp::SetFormatIndex(int Index)
{
    // isHidden() is asked because isVisible() would be false for every button while the window
    // itself is not shown yet. A stored directory format thus falls back to 0 when its button is
    // hidden for an old server.
    if (Index < 0 || Index >= rdoFormatItems.size() || rdoFormatItems.at(Index)->isHidden())
        Index = 0;
    rdoFormatItems.at(Index)->setChecked(true);
    rdoFormatClick();
}

int TfrmExp::ModeIndex() const
{
    for (int i = 0; i < rdoModeItems.size(); ++i)
        if (rdoModeItems.at(i)->isChecked())
            return i;
    return -1;
}

void TfrmExp::SetModeIndex(int Index)
{
    // An index out of range changes nothing, so an initial mode of -1 leaves the mode unchosen.
    if (Index < 0 || Index >= rdoModeItems.size())
        return;
    rdoModeItems.at(Index)->setChecked(true);
    rdoModeClick();
}

void TfrmExp::Prepare()
{
}

// The first call has to keep its order: the options before FindProgram, the mode before Preselect,
// since choosing the mode clears both lists and fills the available one. Later calls adjust to the
// server and read the lists again, which also empties the chosen list.
void TfrmExp::ReloadData()
{
    ApplyServerVersion();
    if (!FLoaded) {
        FLoaded = true;
        LoadOptions();
        FindProgram();
        ApplyServerVersion(); // the program's version may hide the OID switch
        // ApplyServerVersion has just emptied the role box, so the stored role is put in again.
        cmbRoleName->setEditText(TExpOption::Global().RoleName);
        SetModeIndex(FInitialMode);
        Preselect();
        return;
    }
    rdoModeClick();
}

void TfrmExp::ApplyServerVersion()
{
    // Versions are numbers as the server reports them: 90100 is 9.1 and 120000 is 12. Without an
    // owner the value is 0, which hides what needs 9.1 or later.
    const int ver = OwnerForm() ? OwnerForm()->DBVer() : 0;
    rdoFormatItems.at(3)->setVisible(ver >= 90100);
    for (TkdCheckBox *c : {chkUnlogTbl, chkSecuritylbl, chkQuote, chkSerializable})
        c->setVisible(ver >= 90100);
    // Above 90199 means from 9.2 on.
    grpSection->setVisible(ver > 90199);
    // Table OIDs are gone from release 12 on, in the server and in pg_dump.
    const int pgm = ProgramVersion();
    // Both sides must be older than 12, and the program's version must be known: server 11 with
    // pg_dump 11 shows the box, server 11 with pg_dump 12 or with an unknown program hides it.
    chkOid->setVisible(ver < 120000 && pgm > 0 && pgm < 120000);
    int format = TExpOption::Global().Format;
    if (ver <= 90099 && format == 3)
        format = 0;
    // Runs rdoFormatClick too. In the second pass of the first ReloadData this clears loaded
    // options that do not fit the format; FShownFormat already equals the format by then, so the
    // loaded file name is not converted.
    SetFormatIndex(format);
    cmbRoleName->setEditText(QString());
}

// The format is missing here because ApplyServerVersion sets it, after weighing it against the
// server's version.
void TfrmExp::LoadOptions()
{
    const TExpOption &o = TExpOption::Global();
    LoadUser(o.UserID);
    txtExpFile->setText(o.ExpFile);
    txtCompres->setText(o.Compres);
    cmbEncoding->setEditText(o.Encoding);
    cmbRoleName->setEditText(o.RoleName);
    SetChecksInOrder(RecordChecks(), {o.PreData, o.SecData, o.PostData, o.Data, o.Schema, o.Blobs, o.Owner,
                                       o.Tablespaces, o.UnlogTbl, o.Securitylbl, o.CreateDataBase, o.DropDataBase,
                                       o.ColumnInserts, o.Inserts, o.Trigger, o.DollarQuoting, o.Authorization,
                                       o.Oid, o.Quote, o.Serializable});
    chkGrants->setChecked(o.Grants);
    txtTimeOut->setText(o.TimeOutMil);
    chkLog->setChecked(!o.LogFile.isEmpty());
    // setChecked emits no clicked signal, so the handler is called by hand. The file name is set
    // after it, so the stored name stands whatever the handler does to the field.
    chkLogClick();
    txtLogFile->setText(o.LogFile);
    txtPgm->setText(o.ExpPgm);
}

void TfrmExp::StoreOptions()
{
    TExpOption &o = TExpOption::Global();
    o.ExpFile = txtExpFile->text();
    // Empty unless the option for a specified user is chosen, so a name left in the field is not
    // stored for the other choice.
    o.UserID = rdoUserSpecified->isChecked() ? txtUserID->text() : QString();
    o.Format = FormatIndex();
    o.Compres = txtCompres->text();
    o.Encoding = cmbEncoding->currentText().trimmed();
    // A role name is taken whole, as the restore window takes it: "adm " and "adm" are two roles.
    o.RoleName = cmbRoleName->currentText();
    // Pointers in the order of RecordChecks(). The loop below runs over the boxes, so this array
    // must hold at least as many entries, or it would write past the end.
    bool *fields[] = {&o.PreData, &o.SecData, &o.PostData, &o.Data, &o.Schema, &o.Blobs, &o.Owner,
                      &o.Tablespaces, &o.UnlogTbl, &o.Securitylbl, &o.CreateDataBase, &o.DropDataBase,
                      &o.ColumnInserts, &o.Inserts, &o.Trigger, &o.DollarQuoting, &o.Authorization,
                      &o.Oid, &o.Quote, &o.Serializable};
    const QList<TkdCheckBox *> checks = RecordChecks();
    for (int i = 0; i < checks.size(); ++i)
        *fields[i] = checks.at(i)->isChecked();
    o.Grants = chkGrants->isChecked();
    o.TimeOutMil = txtTimeOut->text();
    o.ExpPgm = txtPgm->text();
    o.LogFile = txtLogFile->text().trimmed();
}

void TfrmExp::rdoFormatClick()
{
    const int f = FormatIndex();
    // A compression level is kept for the custom and directory formats; for plain and tar the
    // field is emptied, so no level from an earlier choice is passed on.
    const bool compress = f == 1 || f == 3;
    if (!compress)
        txtCompres->clear();
    txtCompres->setEnabled(compress);
    const int mode = ModeIndex();
    if (f != 0) {
        // These boxes are cleared as well as disabled, since StoreOptions reads the check marks
        // without asking whether a box is enabled.
        for (TkdCheckBox *c : {chkDropDataBase, chkOwner, chkData, chkSchema, chkTrigger, chkTablespaces}) {
            c->setChecked(false);
            c->setEnabled(false);
        }
        // Large objects can be chosen only for a format other than plain together with a schema or
        // table selection; rdoModeClick applies the same rule when the mode changes.
        chkBlobs->setEnabled(mode == 1 || mode == 2);
    } else {
        // Only three of the six boxes switched off above are enabled here; the other three depend
        // on one another and are left to UpdateSwitches.
        for (TkdCheckBox *c : {chkDropDataBase, chkOwner, chkTablespaces})
            c->setEnabled(true);
        chkBlobs->setChecked(false);
        chkBlobs->setEnabled(false);
    }
    // Data only, schema only, triggers and the sections follow the boxes' state as a whole.
    UpdateSwitches();
    lblExpFile->setText(f == 3 ? QStringLiteral("フォルダ名") : QStringLiteral("ファイル名"));
    // The name follows the format: a plain backup is an SQL script (.sql), which the restore
    // window does not offer as an archive.
    if (FShownFormat >= 0 && FShownFormat != f)
        txtExpFile->setText(BackupFileForFormat(txtExpFile->text(), FShownFormat, f));
    // Kept so that the next change knows which format the name was made for. While the value is
    // negative no conversion takes place.
    FShownFormat = f;
}

void TfrmExp::rdoModeClick()
{
    TkdWaitCursor wait;
    const int mode = ModeIndex();
    // Both lists are emptied, so a change of mode drops the chosen objects: schema entries and
    // table entries have different columns and cannot be mixed.
    lstSelect->clear();
    lstAll->clear();
    const bool lists = mode == 1 || mode == 2;
    for (QWidget *w : {static_cast<QWidget *>(pnlSelect2), static_cast<QWidget *>(lblSelect), static_cast<QWidget *>(lblAll)})
        w->setVisible(lists);
    if (lists) {
        QStringList headers{QStringLiteral("スキーマ")};
        if (mode == 2)
            headers << QStringLiteral("テーブル");
        pnlSelect2->SetColumns(headers, 200);
        if (TkdConnForm *f = OwnerForm()) {
            // The result may be null, in which case the available list just stays empty.
            db::Query *q = f->OpenSQL(mode == 1 ? SchemaListSQL() : TableListSQL(), {});
            QList<QTreeWidgetItem *> items;
            // Each name shown as SQL writes it: the twins `la` and `la ` are two lines.
            while (q && !q->eof()) {
                QStringList names{q->field(0).asString()};
                if (mode == 2)
                    names << q->field(1).asString();
                items << CatalogNameItem(names);
                q->next();
            }
            if (q)
                q->close();
            // Added in one call rather than one by one, which spares the tree an update for each
            // name in a large database.
            lstAll->addTopLevelItems(items);
        }
    }
    const int f = FormatIndex();
    if (f != 0 && lists) {
        chkBlobs->setEnabled(true);
    } else {
        chkBlobs->setChecked(false);
        chkBlobs->setEnabled(false);
    }
}

// Fills the chosen list from the names given at opening and squares it with the available list. It
// needs the mode set and lstAll filled, so ReloadData calls it after SetModeIndex.
void TfrmExp::Preselect()
{
    const int mode = ModeIndex();
    // Names travel as lists: a catalog name may hold a line break.
    for (int i = 0; i < FInitialSchemas.size(); ++i) {
        QStringList names{FInitialSchemas.at(i)};
        // The two lists run in parallel; value() gives an empty name, not a failure, when there
        // are fewer tables than schemas.
        if (mode == 2)
            names << FInitialTables.value(i);
        lstSelect->addTopLevelItem(CatalogNameItem(names));
    }
    // Keep a chosen entry only while the server still has it; it leaves the available list.
    for (int i = lstSelect->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *chosen = lstSelect->topLevelItem(i);
        QTreeWidgetItem *match = nullptr;
        if (mode == 1 || mode == 2)
            for (int j = 0; j < lstAll->topLevelItemCount() && !match; ++j) {
                QTreeWidgetItem *a = lstAll->topLevelItem(j);
                // In schema mode the first column decides; in table mode both must agree, as two
                // schemas may hold tables of the same name.
                if (CatalogNameOf(a, 0) == CatalogNameOf(chosen, 0)
                    && (mode == 1 || CatalogNameOf(a, 1) == CatalogNameOf(chosen, 1)))
                    match = a;
            }
        // Deleting an item takes it out of its tree. With public.a and public.b given and only
        // public.a on the server, a leaves the available list and stays chosen, while b is dropped
        // from the chosen list. A name given twice is kept once, because its match is gone the
        // second time. In whole-database mode nothing matches and the chosen list ends empty.
        if (match)
            delete match;
        else
            delete chosen;
    }
}

void TfrmExp::btnInsClick()
{
    pnlSelect2->Add();
}

void TfrmExp::btnInsAllClick()
{
    pnlSelect2->AddAll();
}

void TfrmExp::btnDelClick()
{
    pnlSelect2->Remove();
}

void TfrmExp::btnDelAllClick()
{
    pnlSelect2->RemoveAll();
}

void TfrmExp::btnExpFileClick()
{
    // The directory format writes a folder, so a folder is asked for. In both dialogs an empty
    // answer means cancelled and leaves the field as it is.
    if (FormatIndex() == 3) {
        TOpenFileRequest r;
        r.Parent = this;
        r.Title = QStringLiteral("フォルダの選択");
        r.Folder = true;
        const QString dir = PromptOpenFile(r);
        if (!dir.isEmpty())
            txtExpFile->setText(dir);
        return;
    }
    TSaveFileRequest r;
    r.Parent = this;
    r.FileName = txtExpFile->text();
    r.Filter = FormatIndex() == dfPlain ? QStringLiteral("SQLスクリプト(*.sql)|*.sql;*.SQL|すべてのファイル(*.*)|*")
                                        : QStringLiteral("エクスポートファイル(*.DMP)|*.DMP;*.dmp|すべてのファイル(*.*)|*");
    const QString file = PromptSaveFile(r);
    if (!file.isEmpty())
        txtExpFile->setText(file);
}

// Checks from the first page to the second and stops at the first failure, naming the page and the
// field concerned. Nothing is stored or created until the checks have passed and the user has
// agreed to start.
void TfrmExp::btnExecClick()
{
    const int mode = ModeIndex();
    const int format = FormatIndex();
    if (mode < 0)
        return FailCheck(tabSelect, rdoModeItems.first(), QStringLiteral("エクスポート方法を選択して下さい。"));
    if (format == 3) {
        if (txtExpFile->text().trimmed().isEmpty())
            return FailCheck(tabSelect, txtExpFile, QStringLiteral("出力フォルダ名を入力して下さい。"));
        QString folder = txtExpFile->text();
        // "/data/db1/" becomes "/data/db1"; without this the name taken from the path below would
        // be empty. A lone "/" is left alone.
        if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
            folder.chop(1);
        // Only the folder's own name counts: "~/.backup/db1" is a folder.
        if (QFileInfo(folder).fileName().contains(QLatin1Char('.')))
            return FailCheck(tabSelect, txtExpFile, QStringLiteral("ディレクトリ形式はフォルダ名を入力して下さい。"));
        txtExpFile->setText(folder);
        // pg_dump creates the folder itself. RunExport also relies on this check: it writes this
        // format straight to the target, with no file beside it.
        if (QFileInfo::exists(ResolveClientPath(folder)))
            return FailCheck(tabSelect, txtExpFile, QStringLiteral("指定したフォルダは既に存在しています。"));
    } else if (txtExpFile->text().trimmed().isEmpty()) {
        return FailCheck(tabSelect, txtExpFile, QStringLiteral("出力ファイル名を入力して下さい。"));
    }
    if ((mode == 1 || mode == 2) && lstSelect->topLevelItemCount() == 0)
        return FailCheck(tabSelect, txtExpFile, QStringLiteral("対象オブジェクトを選択して下さい。"));
    if (chkLog->isChecked() && txtLogFile->text().isEmpty())
        return FailCheck(tabOption, txtLogFile, QStringLiteral("ログ出力ファイルを入力して下さい。"));
    if (txtPgm->text().trimmed().isEmpty())
        return FailCheck(tabOption, txtPgm, QStringLiteral("使用ツールを選択して下さい。"));
    // isFile() also refuses a folder of that name.
    if (!QFileInfo(txtPgm->text()).isFile())
        return FailCheck(tabOption, txtPgm, QStringLiteral("使用ツールが存在しません。"));
    // pg_dump refuses a server of a newer release than its own: say so before running it.
    const int server = OwnerForm() ? OwnerForm()->DBVer() : 0;
    const int program = ProgramVersion();
    // A version of 0 is unknown and skips the check, as does a server value from 999999 up. Only
    // major releases are compared: pg_dump 13 against server 15 stops here, 15 against 13 goes on,
    // and a newer minor release on the server does not matter.
    if (program > 0 && server > 0 && server < 999999 && MajorVersion(program) < MajorVersion(server))
        return FailCheck(tabOption, txtPgm,
                         QStringLiteral("pg_dump のバージョン (%1) がサーバーのバージョン (%2) より古いため、バックアップできません。")
                             .arg(MajorVersionText(program), MajorVersionText(server)));

    if (ShowMessageBox(QStringLiteral("バックアップを開始します。よろしいですか？"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        != IDYES)
        return;
    const QString target = ResolveClientPath(txtExpFile->text());
    // The folder and overwrite questions concern the file formats; for a directory the target was
    // already found not to exist.
    if (format != 3) {
        const QString folder = QFileInfo(target).absolutePath();
        if (!QFileInfo(folder).isDir()) {
            if (ShowMessageBox(QStringLiteral("指定したフォルダが存在しないため、\r\nフォルダを作成しますがよろしいですか？"),
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                != IDYES)
                return;
            // Creates missing parent folders too.
            if (!QDir().mkpath(folder))
                return FailCheck(tabSelect, txtExpFile, QStringLiteral("フォルダ「%1」を作成できません。").arg(folder));
        }
        if (QFileInfo(target).isFile()
            && ShowMessageBox(QStringLiteral("指定したファイルは既に存在しています。上書きしますか？"),
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                   != IDYES) {
            pagMain->setCurrentWidget(tabSelect);
            txtExpFile->setFocus();
            return;
        }
    }
    // Must come before RunExport, whose arguments are built from the global options and not from
    // the fields.
    StoreOptions();
    RunExport();
}

void TfrmExp::RunExport()
{
    TDumpJob job;
    job.Logon = Logon();
    job.User = EffectiveUser();
    job.Mode = ModeIndex();
    // In whole-database mode this adds nothing, because rdoModeClick has emptied the list.
    for (int i = 0; i < lstSelect->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lstSelect->topLevelItem(i);
        job.Objects.append({CatalogNameOf(item, 0), CatalogNameOf(item, 1)});
    }
    const QString target = ResolveClientPath(txtExpFile->text());
    job.Target = target;
    job.ServerVersion = OwnerForm() ? OwnerForm()->DBVer() : 0;
    job.ProgramVersion = ProgramVersion();
    const QString program = txtPgm->text();

    // A file format goes to a file beside the target, moved over it only once pg_dump has
    // ended well: a run that fails part way (a full disk, a quota, a stop, a crash) leaves an
    // older backup at the target byte for byte. A directory-format target does not exist yet.
    const bool folder = FormatIndex() == 3;
    TFileBeside beside(target);
    // Noted before the run, because the messages at the end tell the user that the older file is
    // still there.
    const bool replaces = !folder && QFileInfo(target).isFile();
    if (!folder) {
        if (!beside.Create())
            return FailCheck(tabSelect, txtExpFile,
                             QStringLiteral("出力ファイル「%1」を作成できません。\r\n%2").arg(target, beside.ErrorText()));
        // From here on job.Target is the file being written, while target stays the path the user
        // chose, used for messages and for the state of the output.
        job.Target = beside.Path();
    }
    // Built only after job.Target has been redirected; earlier, pg_dump would be told to write
    // over the older backup directly.
    const QStringList args = DumpArguments(TExpOption::Global(), job);

    StartLog();
    // A failed run must leave nothing at the target that could be taken for a backup.
    const TOutputState before = ReadOutputState(target);
    const TRunResult r = RunLogged(program, args, job.User);
    if (!r.Started) {
        ShowMessageBox(program + QStringLiteral(" の実行に失敗しました。") + (r.ErrorText.isEmpty() ? QString() : QStringLiteral("\r\n") + r.ErrorText),
                       MB_OK | MB_ICONWARNING);
    } else {
        // An exit code of 0 is not enough: a run the user stopped or one that crashed does not
        // count either.
        const bool done = r.ExitCode == 0 && !r.Stopped && !r.Crashed;
        // Commit is reached only for a good run in a file format. A failed run gives true without
        // trying, so placed is false in exactly one case: pg_dump ended well, but its file could
        // not be moved to the target. The branches below depend on that.
        const bool placed = !done || folder || beside.Commit();
        // A backup that went well says so even when its log cannot be written.
        const QString complete = FTexts.Done
                                 + (folder ? QStringLiteral("\r\nバックアップのフォルダ「%1」は最後まで書き込まれています。")
                                           : QStringLiteral("\r\nバックアップファイル「%1」は最後まで書き込まれています。"))
                                       .arg(target);
        // The completion text is handed over only when the backup stands at its target; after any
        // other outcome an empty text goes along.
        const bool logWritten = WriteLogFile(done && placed ? complete : QString());
        if (done && placed) {
            if (logWritten)
                ShowMessageBox(FTexts.Done, MB_OK | MB_ICONINFORMATION);
        } else if (!placed) {
            ShowMessageBox(FTexts.Failed
                               + QStringLiteral("\r\n出力ファイルを「%1」に置けませんでした。\r\n%2").arg(target, beside.ErrorText())
                               + (replaces ? QStringLiteral("\r\n既存のファイルは元のまま残っています。") : QString()),
                           MB_OK | MB_ICONERROR);
        } else if (folder) {
            // A directory-format run wrote to the target itself, so its remains are removed there;
            // the returned text, if there is one, is added to the message.
            const QString removed = RemoveFailedOutput(target, before);
            ShowMessageBox(FailureText(r) + (removed.isEmpty() ? QString() : QStringLiteral("\r\n") + removed),
                           MB_OK | MB_ICONERROR);
        } else {
            // The target was not touched in this case; only the unfinished file beside it has to
            // go.
            beside.Discard();
            ShowMessageBox(FailureText(r)
                               + (replaces ? QStringLiteral("\r\n既存のファイル「%1」は元のまま残っています。").arg(target) : QString()),
                           MB_OK | MB_ICONERROR);
        }
    }
    // Counterpart of StartLog: once the log has been started no branch returns early, so each
    // outcome arrives here. The early return above lies before StartLog.
    FinishRun();
}

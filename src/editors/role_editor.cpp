/*
 * Builds the window that creates, alters and drops PostgreSQL roles and login users, and writes
 * their CREATE scripts without a window. LoadDefinition reads the catalogs into FSaved and
 * SetControls shows it; ControlsDef lays the controls back over a copy of FSaved, and
 * GetSourceCreate and GetSourceAlter turn that into statements. SaveControls sets the baseline for
 * the change tests and reads the login user's rights, which decide what is enabled. After an
 * alter, AfterCommit loads the role again and compares it with FExpected. FGroups and FSchemas
 * must match the lines of the two privilege lists, since the controls are read back through them.
 */
#include "editors/role_editor.h"

#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdrolelist.h"
#include "core/kdsub_text.h"
#include "editors/catalog_lookup.h"
#include "editors/privilege_list.h"
#include "editors/role_objpriv.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The password boxes of an existing user hold this placeholder; unchanged it sets nothing.
const QString kPlaceholder = QString(10, QLatin1Char(' '));
// Used both to parse a loaded expiry in SetControls and to write one in ExpiryText, so the two
// directions must keep the same form.
const QString kIsoFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

TkdCheckBox *Check(QWidget *parent, const QString &caption, const char *name)
{
    auto *c = new TkdCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Both editors share every setting but the kind, its layout key and the object type. The type
// equals the number given to SetTaskIcon, and 68 is also what chkRoleDblClick opens a group role
// with.
TEditorPolicy MakePolicy(bool login)
{
    TEditorPolicy p;
    p.Kind = login ? QStringLiteral("USER") : QStringLiteral("ROLE");
    p.LayoutKey = p.Kind;
    p.CaptionMode = 6;
    p.ObjType = login ? 3 : 68;
    p.HasSchema = false;
    p.HasGrant = false;
    p.HasCross = false;
    p.PreviewWithSchema = false;
    return p;
}

// The answer comes from a full load, so on success def is already filled and ScriptRole needs no
// second read.
bool UserExists(TkdConnForm *owner, const QString &name, bool login, TRoleDef &def)
{
    return LoadRoleDef(owner, name, login, def);
}

} // namespace

// Built at the first call and kept for the life of the program, so the reference handed to the
// base class constructor stays valid.
const TEditorPolicy &TfrmRole::RolePolicy()
{
    static const TEditorPolicy policy = MakePolicy(false);
    return policy;
}

const TEditorPolicy &TfrmUser::UserPolicy()
{
    static const TEditorPolicy policy = MakePolicy(true);
    return policy;
}

// The base class is constructed before FLogin is set, so its policy is chosen from the Login
// parameter and not through Keyword() or IsLogin(). The password, expiry and limit controls exist
// only for a login user and stay nullptr otherwise; code that touches them must test FLogin first.
TfrmRoleEditor::TfrmRoleEditor(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode, bool Login)
    : TObjectEditor(Owner, Login ? TfrmUser::UserPolicy() : TfrmRole::RolePolicy(), Mode), FLogin(Login)
{
    setObjectName(Login ? QStringLiteral("frmUser") : QStringLiteral("frmRole"));
    resize(754, 511);
    SetTaskIcon(Login ? 3 : 68);
    // Without a connection form the window acts as for server 15, which hides the catalog-update
    // box and shows the replication box.
    const int ver = OwnerForm() ? OwnerForm()->DBVer() : 150000;

    auto *define = new QVBoxLayout(tabDefine);
    auto *pnlUser = new QHBoxLayout;
    if (Login) {
        auto *pnlLeft = new QGridLayout;
        txtPassword1 = new TkdStrEdit(tabDefine);
        txtPassword1->setObjectName(QStringLiteral("txtPassword1"));
        txtPassword2 = new TkdStrEdit(tabDefine);
        txtPassword2->setObjectName(QStringLiteral("txtPassword2"));
        for (TkdStrEdit *e : {txtPassword1, txtPassword2}) {
            e->setEchoMode(QLineEdit::Password);
            // A password is taken exactly as typed.
            e->SetCharCase(ecNormal);
            e->setMinimumWidth(180);
        }
        chkPass = Check(tabDefine, QStringLiteral("パスワード有効期限"), "chkPass");
        dtpLapseDate = new QDateEdit(QDate::currentDate(), tabDefine);
        dtpLapseDate->setObjectName(QStringLiteral("dtpLapseDate"));
        dtpLapseDate->setCalendarPopup(true);
        // The locale's format is for display only. ExpiryText builds its text from the date value,
        // so the user's regional settings never reach a statement.
        dtpLapseDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        dtpLapseTime = new QTimeEdit(QTime::currentTime(), tabDefine);
        dtpLapseTime->setObjectName(QStringLiteral("dtpLapseTime"));
        dtpLapseTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        dtpLapseDate->setEnabled(false);
        dtpLapseTime->setEnabled(false);
        txtConRest = new TkdNumEdit(tabDefine);
        txtConRest->setObjectName(QStringLiteral("txtConRest"));
        // PostgreSQL writes "no connection limit" as -1, so the minus sign has to be accepted.
        txtConRest->SetAllowMinus(true);
        pnlLeft->addWidget(new QLabel(QStringLiteral("パスワード"), tabDefine), 0, 0);
        pnlLeft->addWidget(txtPassword1, 0, 1, 1, 2);
        pnlLeft->addWidget(new QLabel(QStringLiteral("(確認入力)"), tabDefine), 1, 0);
        pnlLeft->addWidget(txtPassword2, 1, 1, 1, 2);
        pnlLeft->addWidget(chkPass, 2, 1, 1, 2);
        pnlLeft->addWidget(new QLabel(QStringLiteral("アカウント失効"), tabDefine), 3, 0);
        pnlLeft->addWidget(dtpLapseDate, 3, 1);
        pnlLeft->addWidget(dtpLapseTime, 3, 2);
        pnlLeft->addWidget(new QLabel(QStringLiteral("接続制限数"), tabDefine), 4, 0);
        pnlLeft->addWidget(txtConRest, 4, 1);
        pnlUser->addLayout(pnlLeft);
    }
    auto *grpPrivilege = new QGroupBox(QStringLiteral("ロール特権"), tabDefine);
    auto *grid = new QGridLayout(grpPrivilege);
    chkSuperUser = Check(grpPrivilege, QStringLiteral("スーパーユーザ"), "chkSuperUser");
    chkCreateDB = Check(grpPrivilege, QStringLiteral("データベース作成権限"), "chkCreateDB");
    chkCreateRole = Check(grpPrivilege, QStringLiteral("ロール作成権限"), "chkCreateRole");
    chkSucParRole = Check(grpPrivilege, QStringLiteral("親ロール継承"), "chkSucParRole");
    chkCatupdate = Check(grpPrivilege, QStringLiteral("システムカタログ更新権限"), "chkCatupdate");
    chkReplication = Check(grpPrivilege, QStringLiteral("ストリーミングレプリケーション"), "chkReplication");
    grid->addWidget(chkSuperUser, 0, 0);
    grid->addWidget(chkCreateDB, 1, 0);
    grid->addWidget(chkCreateRole, 2, 0);
    grid->addWidget(chkSucParRole, 0, 1);
    grid->addWidget(chkCatupdate, 1, 1);
    grid->addWidget(chkReplication, 2, 1);
    // The catalog-update attribute ended with 9.5 and the replication attribute came with 9.1. A
    // box that does not apply is hidden but still created, so SetControls, ControlsDef and
    // SaveControls can use all six without a null test.
    chkCatupdate->setVisible(ver < 90500);
    chkReplication->setVisible(ver >= 90100);
    pnlUser->addWidget(grpPrivilege);
    pnlUser->addStretch(1);
    define->addLayout(pnlUser);

    // One suffix gives a role one line; the two suffixes below give a schema two, CREATE first and
    // USAGE right after it. ControlsDef and SetControls rely on that order when they address line
    // c and line c + 1. The left box is the membership or privilege, the right box its admin or
    // grant option.
    chkRole = new TPrivilegeList({QString()}, tabDefine);
    chkRole->setObjectName(QStringLiteral("chkRole"));
    chkSchema = new TPrivilegeList({QStringLiteral(" [CREATE]"), QStringLiteral(" [USAGE] ")}, tabDefine);
    chkSchema->setObjectName(QStringLiteral("chkSchema"));
    auto *lists = new QHBoxLayout;
    lists->addWidget(CaptionedPanel(tabDefine, QStringLiteral("ロール / Admin Option"), chkRole), 1);
    lists->addWidget(CaptionedPanel(tabDefine, QStringLiteral("スキーマ / Grant Option"), chkSchema), 1);
    lstObj = new TObjectPrivilegeList(tabDefine);
    lists->addWidget(CaptionedPanel(tabDefine, QStringLiteral("オブジェクト権限"), lstObj), 2);
    define->addLayout(lists, 1);

    // The role and schema lists are filled once; later roles and schemas need a new window.
    if (OwnerForm()) {
        FGroups = RoleGroupOrder(OwnerForm());
        // A role cannot be a member of itself, so its own name is not offered. It is removed
        // before SetRoles, which keeps FGroups and the lines of chkRole the same.
        if (!Login)
            FGroups.removeIf([&Args](const TkdCatalogObject &g) { return g.Name == Args.ObjectName; });
        FSchemas = RoleSchemaOrder(OwnerForm());
        chkRole->SetRoles(RoleNames(FGroups));
        chkSchema->SetRoles(RoleNames(FSchemas));
    }
    // The role and schema lists are as wide as their lines; the window widens for them rather
    // than leave the object privileges less room than a line of them takes.
    lstObj->setMinimumWidth(300);
    resize(qMax(width(), minimumSizeHint().width()), height());
    txtName->setText(Args.ObjectName);
    // A new user starts without a connection limit; for an existing one SetControls replaces this
    // with the loaded value.
    if (Login)
        txtConRest->setText(QStringLiteral("-1"));

    // The handlers below are connected only after this call, so nothing the setup does to the
    // controls reaches OnChange through them.
    FinishSetup();
    for (TkdCheckBox *c : {chkCreateDB, chkCreateRole, chkSucParRole, chkCatupdate, chkReplication})
        connect(c, &QCheckBox::clicked, this, [this] { OnChange(); });
    // Not in the loop above because chkSuperUserClick calls OnChange itself, as chkPassClick does.
    // The clicked signal comes from the user only, so setChecked in SetControls does not run these
    // handlers.
    connect(chkSuperUser, &QCheckBox::clicked, this, [this] { chkSuperUserClick(); });
    for (TPrivilegeList *list : {chkRole, chkSchema}) {
        connect(list, &TkdCheckListBox::OnClickCheckL, this, [this] { OnChange(); });
        connect(list, &TkdCheckListBox::OnClickCheckR, this, [this] { OnChange(); });
    }
    connect(chkRole, &QListWidget::itemDoubleClicked, this, [this] { chkRoleDblClick(); });
    connect(chkSchema, &QListWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { chkSchemaDblClick(); }); });
    connect(lstObj, &TObjectPrivilegeList::RevokeRequested, this, [this] { GuardedCall([this] { popRevokeClick(); }); });
    connect(lstObj->popObj, &QMenu::aboutToShow, this, [this] { actRevokeUpdate(); });
    if (Login) {
        for (TkdStrEdit *e : {txtPassword1, txtPassword2, static_cast<TkdStrEdit *>(txtConRest)})
            connect(e, &QLineEdit::textEdited, this, [this] { OnChange(); });
        connect(chkPass, &QCheckBox::clicked, this, [this] { chkPassClick(); });
        // Unlike clicked and textEdited, dateChanged and timeChanged also fire when code sets the
        // value. That is why SetControls blocks the signals of both boxes while it fills them.
        connect(dtpLapseDate, &QDateEdit::dateChanged, this, [this] { OnChange(); });
        connect(dtpLapseTime, &QTimeEdit::timeChanged, this, [this] { OnChange(); });
    }
}

namespace {

// Writes the CREATE lines straight from the catalogs, with no window involved. An empty name or a
// role that cannot be loaded aborts before anything goes to the sink. No password verifier is set
// in t, so the script is built without one.
void ScriptRole(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink, bool login)
{
    TRoleDef def;
    if (Args.ObjectName.isEmpty() || !UserExists(Owner, Args.ObjectName, login, def))
        throw EAbort();
    TRoleText t;
    t.Keyword = login ? QStringLiteral("USER") : QStringLiteral("ROLE");
    t.DBVer = Owner->DBVer();
    Sink.WriteScript(RoleCreateLines(def, Args.ObjectName, t));
}

} // namespace

void TfrmRole::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    ScriptRole(Owner, Args, Sink, false);
}

void TfrmUser::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    ScriptRole(Owner, Args, Sink, true);
}

// Gives the expiry as it belongs in a definition. A role without login returns the loaded value
// untouched, since it has no controls for it. For a user with the box ticked the result is the
// chosen moment, such as one ending in "14:05:09". With the box cleared, a limited account becomes
// "infinity", while one that was already unlimited keeps its loaded form, so no change appears
// where the user made none.
QString TfrmRoleEditor::ExpiryText() const
{
    if (!FLogin)
        return FSaved.ValidUntil;
    if (!chkPass->isChecked()) {
        // No expiry: a loaded "none" stays as the catalog held it (NULL or infinity).
        return IsUnlimitedExpiry(FSaved.ValidUntil) && !IsNew() ? FSaved.ValidUntil : QStringLiteral("infinity");
    }
    return QDateTime(dtpLapseDate->date(), dtpLapseTime->time()).toString(kIsoFormat);
}

// Starts from FSaved so that what no control shows survives an edit. For a role without login that
// includes the connection limit and expiry, which are overwritten only when FLogin is set.
TRoleDef TfrmRoleEditor::ControlsDef() const
{
    TRoleDef d = FSaved; // comment, settings, members and BYPASSRLS are kept as loaded
    d.Login = FLogin;
    d.SuperUser = chkSuperUser->isChecked();
    d.CreateDB = chkCreateDB->isChecked();
    d.CreateRole = chkCreateRole->isChecked();
    d.Inherit = chkSucParRole->isChecked();
    d.Catupdate = chkCatupdate->isChecked();
    d.Replication = chkReplication->isChecked();
    if (FLogin) {
        d.ConnLimit = txtConRest->text().trimmed();
        d.ValidUntil = ExpiryText();
    }
    // Only memberships the list offers are cleared and then set again from the ticks. One in a
    // role outside the list, such as a login role, stays. With sales (listed) and bob (not listed)
    // loaded and sales unticked, the result holds bob alone.
    for (const TkdCatalogObject &g : FGroups)
        d.MemberOf.remove(g.Name);
    for (const TkdCatalogObject &g : FGroups) {
        const int line = chkRole->LineOf(g.Name, 0);
        if (line >= 0 && chkRole->CheckedL(line))
            d.MemberOf[g.Name] = chkRole->CheckedR(line);
    }
    // Here the whole map is rebuilt from the list. A schema with no tick gets no entry, so readers
    // use value(), which gives an empty grant for a missing name.
    d.Schemas.clear();
    for (const TkdCatalogObject &s : FSchemas) {
        const int c = chkSchema->LineOf(s.Name, 0);
        // The order is CREATE, its grant option, USAGE, its grant option. The first pair comes
        // from the schema's first line, the second from the line below it.
        const TSchemaGrant g{chkSchema->CheckedL(c), chkSchema->CheckedR(c), chkSchema->CheckedL(c + 1),
                             chkSchema->CheckedR(c + 1)};
        if (g != TSchemaGrant())
            d.Schemas[s.Name] = g;
    }
    return d;
}

// Shows a definition without making it the baseline; SaveControls does that. All ticks are cleared
// first because the maps name only what is held, so a privilege missing from Def would otherwise
// keep its old tick.
void TfrmRoleEditor::SetControls(const TRoleDef &Def)
{
    chkSuperUser->setChecked(Def.SuperUser);
    chkCreateDB->setChecked(Def.CreateDB);
    chkCreateRole->setChecked(Def.CreateRole);
    chkSucParRole->setChecked(Def.Inherit);
    chkCatupdate->setChecked(Def.Catupdate);
    chkReplication->setChecked(Def.Replication);
    for (TPrivilegeList *list : {chkRole, chkSchema})
        for (int i = 0; i < list->count(); ++i) {
            list->SetCheckedL(i, false);
            list->SetCheckedR(i, false);
        }
    for (auto it = Def.MemberOf.cbegin(); it != Def.MemberOf.cend(); ++it) {
        // A membership in a role the list does not offer has no line and is skipped. It is not
        // lost, because ControlsDef takes it from FSaved.
        const int line = chkRole->LineOf(it.key(), 0);
        if (line < 0)
            continue;
        chkRole->SetCheckedL(line, true);
        chkRole->SetCheckedR(line, it.value());
    }
    for (auto it = Def.Schemas.cbegin(); it != Def.Schemas.cend(); ++it) {
        const int c = chkSchema->LineOf(it.key(), 0);
        if (c < 0)
            continue;
        chkSchema->SetCheckedL(c, it->Create);
        chkSchema->SetCheckedR(c, it->CreateGrant);
        chkSchema->SetCheckedL(c + 1, it->Usage);
        chkSchema->SetCheckedR(c + 1, it->UsageGrant);
    }
    if (FLogin) {
        txtPassword1->setText(kPlaceholder);
        txtPassword2->setText(kPlaceholder);
        txtConRest->setText(Def.ConnLimit);
        const bool limited = !IsUnlimitedExpiry(Def.ValidUntil);
        // A limited expiry must arrive in kIsoFormat to be parsed. An unlimited one leaves the
        // current moment in the boxes as a starting value for when the user ticks the box.
        const QDateTime at = limited ? QDateTime::fromString(Def.ValidUntil, kIsoFormat) : QDateTime::currentDateTime();
        // Without these, filling the boxes would run OnChange and count the load as an edit. They
        // last to the end of this block.
        const QSignalBlocker b1(dtpLapseDate), b2(dtpLapseTime);
        // This does not emit clicked, so chkPassClick does not run; CheckLoginUser brings the
        // enabled state of the date and time boxes into line.
        chkPass->setChecked(limited);
        dtpLapseDate->setDate(at.date());
        // Milliseconds are dropped because ExpiryText writes whole seconds: 14:05:09.730 becomes
        // 14:05:09.
        dtpLapseTime->setTime(QTime(at.time().hour(), at.time().minute(), at.time().second()));
    }
    chkRole->viewport()->update();
    chkSchema->viewport()->update();
}

void TfrmRoleEditor::LoadDefinition()
{
    TRoleDef def;
    if (!LoadRoleDef(OwnerForm(), NameText(), FLogin, def))
        ObjectMissing();
    // From here on this is the state that GetSourceAlter and FollowedParts compare the controls
    // with, and that ControlsDef builds on.
    FSaved = def;
    // The roles the statements written from this load name beside the lists' groups, by their
    // OIDs as they are right after the load.
    QStringList named = def.MemberOf.keys() + def.Members.keys();
    for (const QList<TGrantItem> &grants : std::as_const(def.SchemaGrantors))
        for (const TGrantItem &g : grants)
            named << g.Grantor;
    FLoadedRoles = ReadRolesNamed(OwnerForm(), named);
    SetControls(def);
    // The text-only window (scripts) needs no privilege list.
    if (SourceMode == smShow)
        ShowObjectGrant();
}

void TfrmRoleEditor::ShowObjectGrant()
{
    // The lines and their grantors are emptied together and filled together, so popRevokeClick
    // never pairs a line with a grantor from an earlier read. A new role leaves both empty.
    lstObj->SetItems({});
    FLineGrantors.clear();
    if (IsNew() || !OwnerForm())
        return;
    TkdWaitCursor wait;
    // Materialised views are tables to a login user's eye only.
    const QList<TObjectPrivilege> items = LoadObjectPrivileges(OwnerForm(), NameText(), FLogin);
    lstObj->SetItems(items);
    QStringList grantors;
    for (const TObjectPrivilege &i : items)
        grantors << i.Grantor;
    FLineGrantors = ReadRolesNamed(OwnerForm(), grantors);
}

// The menu entry is enabled whatever is selected; popRevokeClick returns at once when the
// selection is empty.
void TfrmRoleEditor::actRevokeUpdate()
{
    lstObj->popRevoke->setEnabled(true);
}

// Asks first, then revokes the selected lines as their grantors and reloads the list. The outcome
// is gathered in failure, either returned by RevokeObjectPrivileges or taken from an exception;
// empty means success.
void TfrmRoleEditor::popRevokeClick()
{
    const QList<TObjectPrivilege> selected = lstObj->SelectedItems();
    if (selected.isEmpty() || !OwnerForm())
        return;
    QList<MsgCheckItem> items{{QStringLiteral("CASCADE オプション"), false}};
    if (ShowCheckMessageBox(QStringLiteral("オブジェクト権限を取り消しますか？"), MB_YESNO | MB_ICONQUESTION, items) != IDYES)
        return;
    // The message box reports the CASCADE tick through the same list it was given, so it is read
    // only after the user has answered.
    const bool cascade = items.value(0).Checked;
    QString failure;
    try {
        // From the role the window shows on the objects the lines were read from, not from
        // others made under their names meanwhile: checked in the transaction that revokes,
        // before and after each statement.
        failure = RevokeObjectPrivileges(OwnerForm(), selected, NameText(), cascade, [&](const std::function<void()> &Work) {
            QList<TkdCatalogObject> revoking = ObjectPrivilegeObjects(selected);
            // Each line is revoked as its grantor: the role the line was read with.
            for (const TObjectPrivilege &i : selected)
                if (const std::optional<TkdCatalogObject> grantor = RoleNamed(FLineGrantors, i.Grantor))
                    if (std::none_of(revoking.cbegin(), revoking.cend(),
                                     [&](const TkdCatalogObject &o) { return o.Code == grantor->Code && o.Oid == grantor->Oid; }))
                        revoking << *grantor;
            // While this lives, FollowedParts returns the objects of the revoke instead of those
            // of the definition page. The previous value comes back on every way out, also by an
            // exception and also after the prepend below.
            const QScopedValueRollback kept(FRevoking, revoking);
            // A role that is gone is no grantee to revoke from: the gate says so.
            if (ObjectGone() && FollowedObject())
                FRevoking.prepend(*FollowedObject());
            RunOnFollowed(true, Work);
        });
    } catch (const EAbort &) {
        // An abort is passed on rather than shown as a failure. The list is still reloaded first,
        // because the throw skips the reload further down.
        ShowObjectGrant();
        throw;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The list shows what the server holds now, whatever happened.
    ShowObjectGrant();
    if (!failure.isEmpty()) {
        ShowMessageBox(failure, MB_ICONWARNING);
        return;
    }
    ShowMessageBox(QStringLiteral("権限を取り消しました。"), MB_ICONINFORMATION);
}

// Makes the present controls the baseline that IsChanged is measured against. For a new role
// FSaved is emptied first, so nothing from an earlier definition, such as members or settings, can
// enter the new one through ControlsDef.
void TfrmRoleEditor::SaveControls()
{
    if (IsNew()) {
        FSaved = TRoleDef();
        FSaved.Login = FLogin;
    }
    for (TkdCheckBox *c : {chkSuperUser, chkCreateDB, chkCreateRole, chkSucParRole, chkCatupdate, chkReplication})
        c->Save();
    chkRole->Save();
    chkSchema->Save();
    if (FLogin) {
        txtPassword1->Save();
        txtPassword2->Save();
        chkPass->Save();
        txtConRest->Save();
        // The date and time boxes keep no saved state of their own, so their baseline is this
        // text. It is taken after FSaved is reset because ExpiryText reads FSaved.
        FSavedExpiry = ExpiryText();
    }
    CheckLoginUser();
}

// Reads what the connected user may do and enables the controls to match. The flags are cleared
// first, so a read that fails or has no connection leaves no rights from an earlier one. A login
// name without a row in pg_roles ends in an abort, with a message only in the normal window.
void TfrmRoleEditor::CheckLoginUser()
{
    G_SuperUser = G_CreateRole = G_Catupdate = false;
    TkdConnForm *owner = OwnerForm();
    if (!owner)
        return;
    const QString login = owner->ConnectionParam(QStringLiteral("User_Name"));
    // The third column is NULL from 9.5 on, where rolcatupdate no longer exists. That keeps three
    // columns on every server, so the positions read below stay fixed.
    const QString sql = QStringLiteral("SELECT rolcreaterole, rolsuper, ")
                        + (owner->DBVer() < 90500 ? QStringLiteral("rolcatupdate") : QStringLiteral("NULL"))
                        + QStringLiteral(" FROM pg_roles WHERE rolname = :USERNAME");
    db::Query *q = owner->OpenSQL(sql, {login});
    if (q->eof()) {
        q->close();
        if (SourceMode == smShow)
            ShowMessageBox(QStringLiteral("ログインユーザーの権限を読み込めませんでした。"), MB_ICONERROR);
        throw EAbort();
    }
    auto yes = [q](int i) { return CatalogTrue(q->field(i).asString()); };
    G_CreateRole = yes(0);
    G_SuperUser = yes(1);
    G_Catupdate = yes(2);
    q->close();
    const bool creator = G_CreateRole || G_SuperUser;
    chkSuperUser->setEnabled(G_SuperUser);
    for (TkdCheckBox *c : {chkCreateDB, chkCreateRole, chkSucParRole})
        c->setEnabled(creator);
    // Needs three things at once: the login user is a superuser, may update the catalogs, and the
    // edited role is ticked as superuser. chkSuperUserClick keeps the last one current between
    // reads.
    chkCatupdate->setEnabled(G_Catupdate && G_SuperUser && chkSuperUser->isChecked());
    chkReplication->setEnabled(G_SuperUser);
    if (FLogin) {
        // A login user may always change their own password.
        const bool own = NameText() == login;
        txtPassword1->setEnabled(creator || own);
        txtPassword2->setEnabled(creator || own);
        chkPass->setEnabled(creator);
        txtConRest->setEnabled(creator);
        dtpLapseDate->setEnabled(creator && chkPass->isChecked());
        dtpLapseTime->setEnabled(creator && chkPass->isChecked());
    }
}

// The catalog-update tick follows the superuser tick in both directions, even when its box is
// disabled. Whether the box may be used changes only if the login user holds both rights.
void TfrmRoleEditor::chkSuperUserClick()
{
    OnChange();
    chkCatupdate->setChecked(chkSuperUser->isChecked());
    if (G_Catupdate && G_SuperUser)
        chkCatupdate->setEnabled(chkSuperUser->isChecked());
}

// Applies the same rule as CheckLoginUser, using the rights from its last read: the boxes open
// only when the expiry is ticked and the login user may create roles.
void TfrmRoleEditor::chkPassClick()
{
    const bool on = chkPass->isChecked() && (G_CreateRole || G_SuperUser);
    dtpLapseDate->setEnabled(on);
    dtpLapseTime->setEnabled(on);
    OnChange();
}

void TfrmRoleEditor::chkRoleDblClick()
{
    const int line = chkRole->currentRow();
    if (line < 0 || !OwnerForm())
        return;
    OwnerForm()->OpenObject(68, QString(), chkRole->RoleOfLine(line), TkdOption::Global().OpenMode);
}

void TfrmRoleEditor::chkSchemaDblClick()
{
    const int line = chkSchema->currentRow();
    const QString schema = chkSchema->RoleOfLine(line);
    if (schema.isEmpty() || !OwnerForm())
        return;
    OwnerForm()->OpenObject(4, QString(), schema, TkdOption::Global().OpenMode);
}

// FLogin is tested first because txtPassword1 is nullptr in the role editor.
bool TfrmRoleEditor::PasswordChanged() const
{
    return FLogin && txtPassword1->IsChanged();
}

// The name goes in with the password because PostgreSQL's md5 form is salted with it, so a
// verifier made for one name does not fit another. Without a connection there is nothing to
// compute with, and the call aborts.
QString TfrmRoleEditor::Verifier(const QString &Password) const
{
    db::Connection *c = OwnerForm() ? OwnerForm()->dbsMain() : nullptr;
    if (!c)
        throw EAbort();
    return c->encryptPassword(Password, NameText());
}

// Gathers what the statement builders need besides the two definitions: keyword, server version,
// list order and what changed. It may compute a verifier through the connection, and so can throw.
TRoleText TfrmRoleEditor::Text() const
{
    TRoleText t;
    t.Keyword = Keyword();
    t.DBVer = OwnerForm() ? OwnerForm()->DBVer() : 150000;
    t.GroupOrder = RoleNames(FGroups);
    t.SchemaOrder = RoleNames(FSchemas);
    if (FLogin) {
        const QString pw = txtPassword1->text();
        // An untouched placeholder must not be turned into a password. A verifier is made only
        // from text that is not blank and belongs to a new user or was edited.
        if (!KdIsBlankText(pw) && (IsNew() || PasswordChanged()))
            t.PasswordVerifier = Verifier(pw);
        t.PasswordChanged = PasswordChanged();
        // The tick alone is not enough: moving the time from 12:00:00 to 13:00:00 leaves chkPass
        // unchanged, and only the compared text shows the difference.
        t.ExpiryChanged = chkPass->IsChanged() || ExpiryText() != FSavedExpiry;
        t.ConnLimitChanged = txtConRest->IsChanged();
    }
    return t;
}

// The name is checked on either page, the user fields only when the definition page is shown. Text
// typed on the source page is checked in Compile instead.
void TfrmRoleEditor::ValidateInput()
{
    CheckNameLength(NameText(), txtName);
    if (!FLogin || !DefinePageShown())
        return;
    const bool isNew = IsNew();
    // A new user needs a password; an existing one only if the box was edited, since the
    // placeholder stands for "keep it". A disabled box is not passed on as the control at fault.
    if (txtPassword1->IsNull() && (isNew || txtPassword1->IsChanged()))
        Refuse(QStringLiteral("パスワードを入力して下さい。"), txtPassword1->isEnabled() ? txtPassword1 : nullptr);
    if (txtPassword2->IsNull() && (isNew || txtPassword2->IsChanged()))
        Refuse(QStringLiteral("パスワードを入力して下さい。"), txtPassword2);
    // Editing either box is enough to compare them. An existing user's new password typed only in
    // the first box differs from the placeholder in the second and is refused.
    if (txtPassword1->text() != txtPassword2->text() && (isNew || txtPassword1->IsChanged() || txtPassword2->IsChanged()))
        Refuse(QStringLiteral("パスワードが一致しません。"), txtPassword2);
    QString limit = txtConRest->text();
    if (!NormalizeConnLimit(limit))
        Refuse(QStringLiteral("接続制限数は整数を入力して下さい。"), txtConRest);
    // The field is given the normalised form, so Text and ControlsDef read the same number later.
    // It is written only when it differs, and setText does not emit textEdited.
    if (limit != txtConRest->text())
        txtConRest->setText(limit);
}

// Prepares the source text of a user before the base class runs it. The rewritten text goes back
// into txtSource, so what is shown and what is compiled are the same. If a verifier cannot be
// computed, the message is shown and the user's text stays as it was.
void TfrmRoleEditor::Compile()
{
    if (FLogin && SourcePageShown()) {
        const QString text = txtSource->text();
        // A line with the bare keyword sets no password: the user's text stays for fixing.
        if (HasBarePasswordLine(text)) {
            ShowMessageBox(QStringLiteral("パスワード（PASSWORD句）を入力してください。"), MB_ICONWARNING);
            return;
        }
        // Clear-text password literals become verifiers before anything is shown or saved.
        QString rewritten;
        try {
            rewritten = EncryptPasswordLiterals(text, [this](const QString &pw) { return Verifier(pw); });
        } catch (const db::Error &e) {
            ShowMessageBox(e.message, MB_ICONERROR);
            return;
        }
        if (rewritten != text)
            txtSource->setText(rewritten);
    }
    TObjectEditor::Compile();
}

void TfrmRoleEditor::GetSourceCreate(QStringList &Lines)
{
    Lines += RoleCreateLines(ControlsDef(), NameText(), Text());
}

// Compares FSaved with the controls and writes only the difference. The controls are read once
// into now, so the grantor check, the statements and the later comparison in AfterCommit all speak
// of the same state.
void TfrmRoleEditor::GetSourceAlter(QStringList &Lines)
{
    TRoleText t = Text();
    const TRoleDef now = ControlsDef();
    // A schema privilege is revoked as the role that gave it; one the session may not act as
    // is refused before anything runs, naming who gave it.
    const TGrantorAccess access = ReadGrantorAccess(OwnerForm());
    t.CurrentRole = access.Current;
    QStringList refused;
    for (const auto &[schema, changes] : RoleSchemaChanges(FSaved, now, NameText(), t))
        refused << GrantorRefusals(changes, access, QStringLiteral("スキーマ %1").arg(schema));
    if (!refused.isEmpty())
        Refuse(GrantorRefusalText(refused), chkSchema);
    Lines += RoleAlterLines(FSaved, now, NameText(), t);
    // Set last, once the statements are written, for AfterCommit to compare with the server.
    FExpected = now;
}

void TfrmRoleEditor::AfterCommit(bool Recreated, bool WasNew)
{
    TObjectEditor::AfterCommit(Recreated, WasNew);
    // Taken and cleared in one step, so a later commit that did not pass through GetSourceAlter is
    // not compared with an old expectation.
    const std::optional<TRoleDef> expected = std::exchange(FExpected, std::nullopt);
    TRoleDef held;
    if (!expected || Recreated || WasNew || !OwnerForm() || !LoadRoleDef(OwnerForm(), NameText(), FLogin, held))
        return;
    QStringList differ;
    auto mark = [](bool on, bool option, const QString &Option) {
        return !on ? QStringLiteral("なし") : option ? QStringLiteral("あり（%1付き）").arg(Option) : QStringLiteral("あり");
    };
    // Both sides' names are joined, so a membership the server kept is found as well as one it did
    // not grant.
    QStringList groups = expected->MemberOf.keys();
    for (const QString &g : held.MemberOf.keys())
        if (!groups.contains(g))
            groups << g;
    // Presence and option are compared separately because value() gives false for a missing name.
    // A plain membership expected but not held is false on both sides, and only contains() tells
    // them apart.
    for (const QString &g : groups)
        if (expected->MemberOf.contains(g) != held.MemberOf.contains(g) || expected->MemberOf.value(g) != held.MemberOf.value(g))
            differ << QStringLiteral("ロール %1 のメンバー: 指定 %2、データベース %3")
                          .arg(g, mark(expected->MemberOf.contains(g), expected->MemberOf.value(g), QStringLiteral("ADMIN OPTION")),
                               mark(held.MemberOf.contains(g), held.MemberOf.value(g), QStringLiteral("ADMIN OPTION")));
    QStringList schemas = expected->Schemas.keys();
    for (const QString &s : held.Schemas.keys())
        if (!schemas.contains(s))
            schemas << s;
    for (const QString &s : schemas) {
        // A missing schema reads as an empty grant here, with all four flags off, so no separate
        // test for presence is needed.
        const TSchemaGrant a = expected->Schemas.value(s), b = held.Schemas.value(s);
        const QString option = QStringLiteral("GRANT OPTION");
        if (a.Create != b.Create || a.CreateGrant != b.CreateGrant)
            differ << QStringLiteral("スキーマ %1 の CREATE 権限: 指定 %2、データベース %3")
                          .arg(s, mark(a.Create, a.CreateGrant, option), mark(b.Create, b.CreateGrant, option));
        if (a.Usage != b.Usage || a.UsageGrant != b.UsageGrant)
            differ << QStringLiteral("スキーマ %1 の USAGE 権限: 指定 %2、データベース %3")
                          .arg(s, mark(a.Usage, a.UsageGrant, option), mark(b.Usage, b.UsageGrant, option));
    }
    if (!differ.isEmpty())
        ShowMessageBox(QStringLiteral("変更を実行しましたが、次の権限はデータベースで指定どおりになっていません。\r\n")
                           + differ.join(QStringLiteral("\r\n")),
                       MB_ICONWARNING);
}

// During a revoke the answer is FRevoking alone. Otherwise it is worked out from the definition
// page; on the source page the list is empty, because the controls do not describe the text there.
QList<TFollowedPart> TfrmRoleEditor::FollowedParts() const
{
    if (!FRevoking.isEmpty())
        return FollowedPartsOf(FRevoking);
    if (SourceMode != smShow || SourcePageShown() || !DefinePageShown())
        return {};
    const TRoleDef now = ControlsDef();
    // A role made (anew) gets every ticked line; an existing one the lines that changed.
    const bool all = MustRecreate();
    QList<TkdCatalogObject> parts;
    // For an existing role, a changed admin option counts as much as a changed membership. A group
    // ticked before and now, with only its right box altered, is still included.
    for (const TkdCatalogObject &g : FGroups) {
        const bool on = now.MemberOf.contains(g.Name);
        if (all ? on : on != FSaved.MemberOf.contains(g.Name) || now.MemberOf.value(g.Name) != FSaved.MemberOf.value(g.Name))
            parts << g;
    }
    for (const TkdCatalogObject &s : FSchemas) {
        const TSchemaGrant g = now.Schemas.value(s.Name);
        if (all ? g != TSchemaGrant() : g != FSaved.Schemas.value(s.Name))
            parts << s;
    }
    // Adds a role by name if the load recorded it, and only once. Code and Oid are compared
    // together because an OID identifies an object only within its own kind.
    auto loaded = [&](const QString &Name) {
        if (const std::optional<TkdCatalogObject> role = RoleNamed(FLoadedRoles, Name))
            if (std::none_of(parts.cbegin(), parts.cend(), [&](const TkdCatalogObject &p) { return p.Code == role->Code && p.Oid == role->Oid; }))
                parts << *role;
    };
    if (all) {
        // A role made anew gets every membership and member it had: those in roles the group
        // list does not offer (login roles), and its members, as the load named them.
        for (const QString &g : now.MemberOf.keys())
            if (!RoleNamed(FGroups, g))
                loaded(g);
        for (const QString &m : now.Members.keys())
            loaded(m);
    } else {
        // A schema privilege another role gave is revoked as that role.
        TRoleText t;
        // The list order is enough to work out the changes. Text() would also compute a password
        // verifier, which is not needed to find the grantors.
        t.SchemaOrder = RoleNames(FSchemas);
        // Plain grants are passed over; only changes that take something away run as the role that
        // gave the privilege.
        for (const auto &[schema, changes] : RoleSchemaChanges(FSaved, now, NameText(), t))
            for (const TGrantChange &c : changes)
                if (c.What != TGrantChange::Kind::Grant)
                    loaded(c.Item.Grantor);
    }
    return FollowedPartsOf(parts);
}

void TfrmRoleEditor::GetSourceDrop(QStringList &Lines)
{
    TRoleText t;
    t.Keyword = Keyword();
    Lines += RoleDropLines(NameText(), t);
}

// Cascade has no effect because PostgreSQL's DROP ROLE and DROP USER know no CASCADE option.
QString TfrmRoleEditor::DropStatement(bool Cascade) const
{
    Q_UNUSED(Cascade);
    return RoleDropStatement(NameText(), Keyword());
}

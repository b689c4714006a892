/*
 * Shows one schema's owner, PUBLIC privileges and role privileges, and writes the changes as SQL.
 * SetControls puts a TSchemaDef into the controls and ControlsDef reads one back; the create text
 * uses the current state, the alter text compares it with FSaved, the state SaveControls took.
 * Each role has two neighbouring lines in its list, CREATE and then USAGE, where the left box is
 * the privilege and the right box its grant option. The constructor reads the roles into FRoles,
 * which FollowedParts later uses to name the roles a compile touches.
 */
#include "editors/schema_editor.h"

#include "controls/kdstdctl.h"
#include "controls/tool_window.h"
#include "core/kdrolelist.h"
#include "editors/privilege_list.h"
#include "platform/db/dbquery.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

} // namespace

const TEditorPolicy &TfrmSchema::SchemaPolicy()
{
    // Built on the first call and shared by all windows. The constructor passes it to the base
    // class before any member of this class exists, so it cannot be a member of the object.
    static const TEditorPolicy policy = [] {
        TEditorPolicy p;
        p.Kind = QStringLiteral("SCHEMA");
        p.LayoutKey = QStringLiteral("SCHEMA");
        p.CaptionMode = 6;
        p.ObjType = 4;
        p.HasSchema = false;
        p.HasGrant = false;
        p.HasCross = false;
        p.OfferCascade = true;
        p.PreviewWithSchema = false;
        return p;
    }();
    return policy;
}

TfrmSchema::TfrmSchema(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode)
    : TObjectEditor(Owner, SchemaPolicy(), Mode)
{
    setObjectName(QStringLiteral("frmSchema"));
    resize(649, 511);
    SetTaskIcon(4);

    auto *define = new QVBoxLayout(tabDefine);
    auto *pnlUser = new QHBoxLayout;
    pnlUser->addWidget(new QLabel(QStringLiteral("オーナー"), tabDefine));
    cmbOwner = new TkdComboBox(tabDefine);
    cmbOwner->setObjectName(QStringLiteral("cmbOwner"));
    cmbOwner->setEditable(true);
    cmbOwner->setMaxVisibleItems(20);
    KeepWidthOffItems(cmbOwner);
    // Role names are shown and written exactly as the catalog holds them.
    cmbOwner->SetCharCase(ecNormal);
    cmbOwner->setMinimumWidth(200);
    pnlUser->addWidget(cmbOwner);
    auto *group = new QGroupBox(QStringLiteral("public権限"), tabDefine);
    auto *groupRow = new QHBoxLayout(group);
    chkCreate = new TkdCheckBox(QStringLiteral("CREATE"), group);
    chkCreate->setObjectName(QStringLiteral("chkCreate"));
    chkUsage = new TkdCheckBox(QStringLiteral("USAGE"), group);
    chkUsage->setObjectName(QStringLiteral("chkUsage"));
    groupRow->addWidget(chkCreate);
    groupRow->addWidget(chkUsage);
    pnlUser->addWidget(group);
    pnlUser->addStretch(1);
    define->addLayout(pnlUser);

    // The order fixes the line index within a role: 0 is CREATE, 1 is USAGE, as ControlsDef and
    // SetControls expect. The trailing blank makes both suffixes nine characters long.
    const QStringList suffixes = {QStringLiteral(" [CREATE]"), QStringLiteral(" [USAGE] ")};
    chkRole = new TPrivilegeList(suffixes, tabDefine);
    chkRole->setObjectName(QStringLiteral("chkRole"));
    chkUser = new TPrivilegeList(suffixes, tabDefine);
    chkUser->setObjectName(QStringLiteral("chkUser"));
    auto *lists = new QHBoxLayout;
    lists->addWidget(CaptionedPanel(tabDefine, QStringLiteral("ロール / Grant Option"), chkRole), 1);
    lists->addWidget(CaptionedPanel(tabDefine, QStringLiteral("ユーザー / Grant Option"), chkUser), 1);
    define->addLayout(lists, 1);

    // The role lists are filled once; roles created later appear in a new window.
    if (Mode == smShow && OwnerForm()) {
        // Read only for a shown window with a connection form; otherwise both lists stay empty,
        // and RoleOrder with them.
        FRoles = SchemaRoleOrder(OwnerForm());
        QStringList roles, users;
        // Splitting by kind keeps the order within each kind, so RoleOrder, which joins the two
        // lists again, gives groups before logins just as SchemaRoleOrder does.
        for (const TkdCatalogObject &r : FRoles)
            (r.Code == 68 ? roles : users) << r.Name;
        chkRole->SetRoles(roles);
        chkUser->SetRoles(users);
        ShowOwnerList();
    }
    txtName->setText(Args.ObjectName);
    // The connected user is the proposed owner of a new schema; SetControls replaces it when a
    // definition is loaded.
    cmbOwner->setEditText(OwnerForm() ? OwnerForm()->ConnectionParam(QStringLiteral("User_Name")) : QString());

    FinishSetup();
    connect(cmbOwner, &QComboBox::editTextChanged, this, [this] { OnChange(); });
    // The clicked signal comes from the user's clicks and not from setChecked, so filling these
    // boxes in SetControls does not call OnChange.
    for (TkdCheckBox *c : {chkCreate, chkUsage})
        connect(c, &QCheckBox::clicked, this, [this] { OnChange(); });
    for (TPrivilegeList *list : {chkRole, chkUser}) {
        connect(list, &TkdCheckListBox::OnClickCheckL, this, [this] { OnChange(); });
        connect(list, &TkdCheckListBox::OnClickCheckR, this, [this] { OnChange(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list] { OpenRoleOfLine(list); });
    }
}

// Works from the catalog without a window. A missing schema aborts before anything reaches the
// sink.
void TfrmSchema::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    TSchemaDef def;
    if (!LoadSchemaDef(Owner, Args.ObjectName, def))
        throw EAbort();
    Sink.WriteScript(SchemaCreateLines(def, Args.ObjectName, RoleNames(SchemaRoleOrder(Owner))));
}

// Taken from the lists on screen, not from a new catalog read, so the SQL text covers exactly the
// roles whose boxes the user can see.
QStringList TfrmSchema::RoleOrder() const
{
    return chkRole->Roles() + chkUser->Roles();
}

// FOwners is kept beside the box's plain names so that FollowedParts can find the catalog role
// behind the chosen owner.
void TfrmSchema::ShowOwnerList()
{
    TkdWaitCursor wait;
    FOwners = ReadRoleObjects(OwnerForm(), TRoleKinds::All);
    ReplaceDropDownItems(cmbOwner, RoleNames(FOwners));
}

TSchemaDef TfrmSchema::ControlsDef() const
{
    TSchemaDef d;
    d.Owner = cmbOwner->Text();
    d.PublicCreate = chkCreate->isChecked();
    d.PublicUsage = chkUsage->isChecked();
    // A new schema starts with the owner's lines unticked. Were the list explicit there,
    // SchemaCreateLines would revoke CREATE and USAGE from the owner.
    d.AclExplicit = FAclExplicit && !IsNew();
    for (TPrivilegeList *list : {chkRole, chkUser})
        for (const QString &role : list->Roles()) {
            const int c = list->LineOf(role, 0);
            const int u = list->LineOf(role, 1);
            const TSchemaGrant g{list->CheckedL(c), list->CheckedR(c), list->CheckedL(u), list->CheckedR(u)};
            // Roles with nothing ticked are left out, which reads the same as an empty grant
            // later. Should a name stand in both lists, the first one with a tick counts, and
            // chkRole comes first.
            if (g != TSchemaGrant() && !d.Grants.contains(role))
                d.Grants[role] = g;
        }
    return d;
}

void TfrmSchema::SetControls(const TSchemaDef &Def)
{
    cmbOwner->setEditText(Def.Owner);
    // No control shows this flag, so it is held in a field until ControlsDef puts it back into a
    // definition.
    FAclExplicit = Def.AclExplicit;
    chkCreate->setChecked(Def.PublicCreate);
    chkUsage->setChecked(Def.PublicUsage);
    // Def.Grants may lack roles without privileges, so the loop over it would not untick their
    // lines; all are cleared first.
    for (TPrivilegeList *list : {chkRole, chkUser})
        for (int i = 0; i < list->count(); ++i) {
            list->SetCheckedL(i, false);
            list->SetCheckedR(i, false);
        }
    for (auto it = Def.Grants.cbegin(); it != Def.Grants.cend(); ++it) {
        // A role line first, else a user line; a grantee in neither list is left out.
        TPrivilegeList *list = chkRole->LineOf(it.key(), 0) >= 0 ? chkRole : chkUser;
        const int c = list->LineOf(it.key(), 0);
        if (c < 0)
            continue;
        // Line c is the role's CREATE line and c + 1 its USAGE line; this relies on the two
        // staying neighbours in suffix order.
        list->SetCheckedL(c, it->Create);
        list->SetCheckedR(c, it->CreateGrant);
        list->SetCheckedL(c + 1, it->Usage);
        list->SetCheckedR(c + 1, it->UsageGrant);
    }
    chkRole->viewport()->update();
    chkUser->viewport()->update();
}

void TfrmSchema::LoadDefinition()
{
    TSchemaDef def;
    if (!LoadSchemaDef(OwnerForm(), NameText(), def))
        ObjectMissing();
    SetControls(def);
}

void TfrmSchema::SaveControls()
{
    cmbOwner->Save();
    chkCreate->Save();
    chkUsage->Save();
    chkRole->Save();
    chkUser->Save();
    // Read back from the controls instead of copied from the loaded definition, so untouched
    // controls compare equal and SchemaAlterLines returns an empty list.
    FSaved = ControlsDef();
}

void TfrmSchema::ValidateInput()
{
    // The owner box is checked only while the define page is shown.
    if (DefinePageShown() && cmbOwner->IsNull())
        Refuse(QStringLiteral("オーナーを入力して下さい。"), cmbOwner);
}

void TfrmSchema::GetSourceCreate(QStringList &Lines)
{
    Lines += SchemaCreateLines(ControlsDef(), NameText(), RoleOrder());
}

// Ticking just USAGE for app on schema s gives GRANT USAGE ON SCHEMA s TO app and ";". Nothing is
// written for roles left as they were.
void TfrmSchema::GetSourceAlter(QStringList &Lines)
{
    Lines += SchemaAlterLines(FSaved, ControlsDef(), NameText(), RoleOrder());
}

void TfrmSchema::GetSourceDrop(QStringList &Lines)
{
    Lines += SchemaDropLines(NameText());
}

QString TfrmSchema::DropStatement(bool Cascade) const
{
    return SchemaDropStatement(NameText(), Cascade);
}

QList<TFollowedPart> TfrmSchema::FollowedParts() const
{
    if (SourceMode != smShow || SourcePageShown() || !DefinePageShown())
        return {};
    const TSchemaDef now = ControlsDef();
    // A schema made (anew) gets every line that holds a privilege; an existing one the lines
    // that changed.
    const bool all = MustRecreate();
    QList<TkdCatalogObject> parts;
    // Picks the roles by the same comparison that decides on their statements: any privilege when
    // the schema is made anew, a difference from FSaved otherwise. A role that lost its last
    // privilege is thus included in the second case, as its REVOKE names it.
    for (const TkdCatalogObject &r : FRoles) {
        const TSchemaGrant g = now.Grants.value(r.Name);
        if (all ? g != TSchemaGrant() : g != FSaved.Grants.value(r.Name))
            parts << r;
    }
    // A typed owner is the user's own name; one chosen from the list is that role.
    if (all || now.Owner != FSaved.Owner)
        if (const std::optional<TkdCatalogObject> owner = RoleNamed(FOwners, now.Owner))
            parts << *owner;
    return FollowedPartsOf(parts);
}

void TfrmSchema::OpenRoleOfLine(TPrivilegeList *List)
{
    // The current row is -1 when no line is chosen. Either line of a role opens that role, and the
    // schema argument is empty because roles belong to no schema.
    const int line = List->currentRow();
    if (line < 0 || !OwnerForm())
        return;
    OwnerForm()->OpenObject(List == chkRole ? 68 : 2, QString(), List->RoleOfLine(line), TkdOption::Global().OpenMode);
}

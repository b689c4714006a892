#include "editors/rule_editor.h"

#include "browser/fobject.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "editors/table_object_script.h"
#include "controls/tool_window.h"
#include "frames/cross_frame.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The memo's lines, cut between tokens: a line break inside a literal keeps its bytes.
QStringList MemoLines(const TkdMemo *Memo)
{
    return SqlTextLines(Memo->text());
}

} // namespace

const TEditorPolicy &TfrmRule::RulePolicy()
{
    static const TEditorPolicy policy = [] {
        TEditorPolicy p;
        p.Kind = QStringLiteral("RULE");
        p.LayoutKey = QStringLiteral("RULE");
        p.CaptionMode = 5;
        p.ObjType = 127;
        p.HasGrant = false;
        p.OfferCascade = true;
        // The schema and table boxes only say where the rule goes: a new window holding no
        // more than those is not asked about on closing.
        p.SchemaMarksModified = false;
        return p;
    }();
    return policy;
}

void TfrmRule::Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink)
{
    WriteTableObjectScript<TRuleDef>(Owner, Args, Sink, &LoadRuleDef, &RuleCreateLines);
}

TfrmRule::TfrmRule(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode)
    : TObjectEditor(Owner, RulePolicy(), Mode)
{
    setObjectName(QStringLiteral("frmRule"));
    resize(640, 480);
    SetTaskIcon(127);
    FFilling = true;

    // The table box follows the name in the name panel.
    lblTable = new QLabel(QStringLiteral("テーブル"), pnlName);
    lblTable->setObjectName(QStringLiteral("lblTable"));
    cmbTable = new TDropDownComboBox(pnlName);
    cmbTable->setObjectName(QStringLiteral("cmbTable"));
    cmbTable->setEditable(true);
    cmbTable->setMinimumWidth(150);
    cmbTable->setMaxVisibleItems(20);
    if (auto *row = qobject_cast<QHBoxLayout *>(pnlName->layout())) {
        row->addWidget(lblTable);
        row->addWidget(cmbTable);
    }
    // Schema, name and table need the width: their panel gets a row of its own below the
    // command bar.
    if (auto *main = qobject_cast<QVBoxLayout *>(layout()))
        main->insertWidget(1, pnlName);
    if (cmbSchema)
        cmbSchema->setMinimumWidth(180);
    txtName->setMinimumWidth(200);

    auto *page = new QVBoxLayout(tabDefine);
    auto *head = new QHBoxLayout;
    grpEvent = new QGroupBox(QStringLiteral("動作イベント"), tabDefine);
    grpEvent->setObjectName(QStringLiteral("grpEvent"));
    auto *el = new QHBoxLayout(grpEvent);
    auto radio = [](QWidget *parent, const char *name, const QString &text) {
        auto *r = new TkdRadioButton(text, parent);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    rdoSelect = radio(grpEvent, "rdoSelect", QStringLiteral("SELECT"));
    rdoInsert = radio(grpEvent, "rdoInsert", QStringLiteral("INSERT"));
    rdoUpdate = radio(grpEvent, "rdoUpdate", QStringLiteral("UPDATE"));
    rdoDelete = radio(grpEvent, "rdoDelete", QStringLiteral("DELETE"));
    for (TkdRadioButton *r : {rdoSelect, rdoInsert, rdoUpdate, rdoDelete})
        el->addWidget(r);
    el->addStretch(1);
    rdoInsert->setChecked(true);
    grpRuleKind = new QGroupBox(QStringLiteral("動作種別"), tabDefine);
    grpRuleKind->setObjectName(QStringLiteral("grpRuleKind"));
    auto *kl = new QHBoxLayout(grpRuleKind);
    rdoAlso = radio(grpRuleKind, "rdoAlso", QStringLiteral("ALSO"));
    rdoInstead = radio(grpRuleKind, "rdoInstead", QStringLiteral("INSTEAD"));
    kl->addWidget(rdoAlso);
    kl->addWidget(rdoInstead);
    kl->addStretch(1);
    rdoAlso->setChecked(true);
    head->addWidget(grpEvent, 2);
    head->addWidget(grpRuleKind, 1);
    page->addLayout(head);
    lblWhere = new QLabel(QStringLiteral("SQL条件式"), tabDefine);
    lblWhere->setObjectName(QStringLiteral("lblWhere"));
    txtWhere = new TkdMemo(tabDefine);
    txtWhere->setObjectName(QStringLiteral("txtWhere"));
    lblAction = new QLabel(QStringLiteral("アクションSQL"), tabDefine);
    lblAction->setObjectName(QStringLiteral("lblAction"));
    txtAction = new TkdMemo(tabDefine);
    txtAction->setObjectName(QStringLiteral("txtAction"));
    page->addWidget(lblWhere);
    page->addWidget(txtWhere, 1);
    page->addWidget(lblAction);
    page->addWidget(txtAction, 2);

    // The schema list is read each time it drops down, so a schema made meanwhile is there.
    ShowSchemaBox(Args.Schema, Args.ObjectName, Mode);
    cmbTable->setEditText(Args.TableName);
    txtName->setText(Args.ObjectName);
    FinishSetup();

    for (TkdRadioButton *r : {rdoSelect, rdoInsert, rdoUpdate, rdoDelete})
        connect(r, &QRadioButton::clicked, this, [this, r] {
            if (!FFilling)
                rdoEventClick(r);
        });
    auto changed = [this] {
        if (!FFilling)
            OnChange();
    };
    connect(rdoAlso, &QRadioButton::clicked, this, changed);
    connect(rdoInstead, &QRadioButton::clicked, this, changed);
    connect(txtWhere, &QsciScintilla::textChanged, this, changed);
    connect(txtAction, &QsciScintilla::textChanged, this, changed);
    cmbTable->OnDropDown = [this] { FillTables(); };
    FFilling = false;
}

QString TfrmRule::TableText() const
{
    return cmbTable->Text();
}

void TfrmRule::ShowFollowedNames(const TkdCatalogObject &Now)
{
    TObjectEditor::ShowFollowedNames(Now);
    ShowFollowedText(cmbTable, RenamedFrom().value_or(Now).Table, Now.Table);
}

TRuleEvent TfrmRule::CheckedEvent() const
{
    if (rdoSelect->isChecked())
        return TRuleEvent::Select;
    if (rdoUpdate->isChecked())
        return TRuleEvent::Update;
    if (rdoDelete->isChecked())
        return TRuleEvent::Delete;
    return TRuleEvent::Insert;
}

TRuleDef TfrmRule::ControlsDef() const
{
    TRuleDef d = FLoaded;
    d.Schema = SchemaText();
    d.Table = TableText();
    d.Name = NameText();
    d.Event = CheckedEvent();
    d.Instead = rdoInstead->isChecked();
    // The boxes are written as they stand; only a box of nothing but blanks counts as empty.
    d.Where = TrimBlanks(txtWhere->text()).isEmpty() ? QString() : MemoLines(txtWhere).join(QLatin1Char('\n'));
    d.Action = TrimBlanks(txtAction->text()).isEmpty() ? QString() : MemoLines(txtAction).join(QLatin1Char('\n'));
    return d;
}

void TfrmRule::SetControls(const TRuleDef &Def)
{
    const bool filling = FFilling;
    FFilling = true;
    if (cmbSchema)
        cmbSchema->setEditText(Def.Schema);
    cmbTable->setEditText(Def.Table);
    txtName->setText(Def.Name);
    TkdRadioButton *event = Def.Event == TRuleEvent::Select   ? rdoSelect
                            : Def.Event == TRuleEvent::Update ? rdoUpdate
                            : Def.Event == TRuleEvent::Delete ? rdoDelete
                                                              : rdoInsert;
    // A button the load chooses has the effect of a click; one chosen already is left alone.
    if (!event->isChecked()) {
        event->setChecked(true);
        rdoEventClick(event);
    }
    (Def.Instead ? rdoInstead : rdoAlso)->setChecked(true);
    txtWhere->setText(Def.Where);
    txtAction->setText(Def.Action);
    FFilling = filling;
}

void TfrmRule::rdoEventClick(TkdRadioButton *Sender)
{
    OnChange();
    const bool select = Sender == rdoSelect;
    if (select) {
        if (IsNew()) {
            // The server takes a view's query rule only under this exact name: the name box's
            // lower-case folding of typed names must not touch it.
            txtName->SetCharCase(ecNormal);
            txtName->setText(QStringLiteral("_RETURN"));
        }
        rdoInstead->setChecked(true);
        txtWhere->clear();
    }
    txtWhere->setEnabled(!select);
    lblWhere->setEnabled(!select);
    rdoAlso->setEnabled(!select);
}

void TfrmRule::LoadDefinition()
{
    TRuleDef def;
    if (!LoadRuleDef(OwnerForm(), SchemaText(), TableText(), NameText(), def))
        ObjectMissing();
    FLoaded = def;
    if (SourceMode == smShow)
        FTable = ReadFollowedTable(OwnerForm(), def.Schema, def.Table);
    SetControls(def);
}

QList<TFollowedPart> TfrmRule::FollowedParts() const
{
    if (!Recreating() || !FTable.Found())
        return {};
    // CREATE RULE names its table, and the table's columns in its condition and actions.
    const TRuleDef d = ControlsDef();
    const QString text = SourcePageShown() ? txtSource->text() : d.Where + QLatin1Char('\n') + d.Action;
    return {{FTable.WrittenAs(d.Schema, d.Table), FTable.Named(SqlNamesIn(text))}};
}

void TfrmRule::GetSourceCreate(QStringList &Lines)
{
    const QString current = OwnerForm() ? OwnerForm()->CurrentSchema() : QString();
    Lines += RuleCreateLines(ControlsDef(), SchemaPrefix(SchemaText(), current));
}

void TfrmRule::GetSourceDrop(QStringList &Lines)
{
    // A view's query rule is replaced in place: the server refuses to drop it.
    TRuleDef def = FLoaded;
    if (def.Name.isEmpty())
        def.Name = NameText();
    if (IsViewRule(def))
        return;
    Lines << RuleDropStatement(SchemaText(), TableText(), NameText(), false) << QStringLiteral(";");
}

QString TfrmRule::DropStatement(bool Cascade) const
{
    return RuleDropStatement(SchemaText(), TableText(), NameText(), Cascade);
}

void TfrmRule::Compile()
{
    CommitActiveEdit();
    if (cmbSchema && cmbSchema->IsNull())
        Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
    if (cmbTable->IsNull())
        Refuse(QStringLiteral("テーブル名を入力して下さい。"), cmbTable);
    if (KdIsBlankText(NameText()))
        Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
    TObjectEditor::Compile();
}

void TfrmRule::ChangedIsNewEditor()
{
    if (!IsNew()) {
        setWindowTitle(CaptionFor(OwnerForm(), RulePolicy(), SchemaText(), NameText(), TableText()));
        SetTaskCaption(NameText());
    }
    // Names read from the catalog keep their case; a new rule's table box folds like the
    // other name boxes.
    cmbTable->SetCharCase(IsNew() && !UseLowerName() ? ecLowerCase : ecNormal);
    if (IsNew() && SourceMode == smShow)
        cmbTable->setFocus();
}

void TfrmRule::ShowCross()
{
    fraCross->ShowData(SchemaText(), NameText(), TableText());
}

void TfrmRule::FillTables()
{
    auto *conn = dynamic_cast<TfrmObject *>(OwnerForm());
    if (!conn)
        return;
    QStringList tables, views;
    conn->GetObject(tables, SchemaText(), QStringLiteral("TABLE"));
    conn->GetObject(views, SchemaText(), QStringLiteral("VIEW"));
    const bool filling = FFilling;
    FFilling = true;
    ReplaceDropDownItems(cmbTable, tables + views);
    FFilling = filling;
}

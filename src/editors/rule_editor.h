#pragma once
// The rule editor: event, kind, condition and action of one rewrite rule of a table or view.
// An existing rule is never altered: Compile drops and creates it in one transaction that
// stops at the first failing statement, so a refused CREATE leaves the old rule as it was.
// A view's query rule ("_RETURN") is replaced in place, never dropped. The rule's comment
// travels with every re-creation.
#include "core/followed_table.h"
#include "editors/object_editor.h"
#include "editors/rule_def.h"

class QGroupBox;
class QLabel;
class TDropDownComboBox;
class TkdMemo;
class TkdRadioButton;

class TfrmRule : public TObjectEditor
{
    Q_OBJECT
public:
    TfrmRule(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode);

    static const TEditorPolicy &RulePolicy();
    static void Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink);

    QString TableText() const;
    // The rule as the controls show it (the loaded comment kept).
    TRuleDef ControlsDef() const;
    void SetControls(const TRuleDef &Def);
    const TRuleDef &LoadedDef() const { return FLoaded; }

    // The effect of choosing an event button (also when a load chooses it): SELECT names a
    // new rule "_RETURN", forces INSTEAD and empties and disables the condition; the other
    // events enable ALSO and the condition again.
    void rdoEventClick(TkdRadioButton *Sender);

    // The checks of a compile in their order (schema, table, name), then the common compile.
    void Compile() override;

    QLabel *lblTable = nullptr;
    TDropDownComboBox *cmbTable = nullptr;
    QGroupBox *grpEvent = nullptr;
    TkdRadioButton *rdoSelect = nullptr;
    TkdRadioButton *rdoInsert = nullptr;
    TkdRadioButton *rdoUpdate = nullptr;
    TkdRadioButton *rdoDelete = nullptr;
    QGroupBox *grpRuleKind = nullptr;
    TkdRadioButton *rdoAlso = nullptr;
    TkdRadioButton *rdoInstead = nullptr;
    QLabel *lblWhere = nullptr;
    TkdMemo *txtWhere = nullptr;
    QLabel *lblAction = nullptr;
    TkdMemo *txtAction = nullptr;

protected:
    void LoadDefinition() override;
    void SaveControls() override {}
    bool MustRecreate() const override { return true; }
    void GetSourceCreate(QStringList &Lines) override;
    void GetSourceAlter(QStringList &Lines) override { Q_UNUSED(Lines); }
    void GetSourceDrop(QStringList &Lines) override;
    QString DropStatement(bool Cascade) const override;
    // DROP and CREATE stop at the first failure, whatever the run log's box says.
    bool FinishRecreate(QStringList &Lines) override
    {
        Q_UNUSED(Lines);
        return true;
    }
    void ChangedIsNewEditor() override;
    QString IdentityTable() const override { return TableText(); }
    void ShowFollowedNames(const TkdCatalogObject &Now) override;
    void ShowCross() override;
    QList<TFollowedPart> FollowedParts() const override;

private:
    TRuleEvent CheckedEvent() const;
    void FillTables();

    TRuleDef FLoaded;
    // The rule's table as the load read it (OID and columns by number).
    TkdFollowedTable FTable;
    bool FFilling = false;
};

#pragma once
// The sequence editor: definition, source, privileges and references of one sequence; it
// creates, alters, advances, scripts and drops it.
#include "core/followed_table.h"
#include "editors/object_editor.h"
#include "editors/sequence_def.h"

class QLabel;
class QPushButton;
class TkdCheckBox;
class TkdComboBox;
class TkdNumEdit;

class TfrmSeq : public TObjectEditor
{
    Q_OBJECT
public:
    TfrmSeq(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode);

    static const TEditorPolicy &SeqPolicy();
    static void Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink);

    // The values of the definition controls, and back.
    TSequenceDef ControlsDef() const;
    void SetControls(const TSequenceDef &Def);

    void actIncExecute();
    bool NextValCalled() const { return FNextVal; }

    QLabel *lblCurrent = nullptr;
    QLabel *pnlCurrent = nullptr;
    QPushButton *btnInc = nullptr;
    QLabel *lblLastNo = nullptr;
    TkdNumEdit *txtLastNo = nullptr;
    TkdNumEdit *txtMin = nullptr;
    TkdCheckBox *chkNoMin = nullptr;
    TkdNumEdit *txtMax = nullptr;
    TkdCheckBox *chkNomax = nullptr;
    TkdNumEdit *txtInc = nullptr;
    TkdCheckBox *chkCycle = nullptr;
    TkdNumEdit *txtCache = nullptr;
    TkdComboBox *cmbTable = nullptr;
    TkdComboBox *cmbColumn = nullptr;
    TkdCheckBox *chkOwned = nullptr;
    QAction *actInc = nullptr;

protected:
    void LoadDefinition() override;
    void SaveControls() override;
    void ValidateInput() override;
    void GetSourceCreate(QStringList &Lines) override;
    void GetSourceAlter(QStringList &Lines) override;
    void GetSourceDrop(QStringList &Lines) override;
    // The source page shows the comment after the CREATE text (DROP SEQUENCE takes it).
    void GetSourcePageTrailer(QStringList &Lines) override;
    QString DropStatement(bool Cascade) const override;
    // The owner, UNLOGGED and the access list come back after the text, in the same run.
    bool FinishRecreate(QStringList &Lines) override;
    void GetSourceAfterCreate(QStringList &Lines) override;
    void AfterCommit(bool Recreated, bool WasNew) override;
    void ChangedIsNewEditor() override;
    void UpdateEditorActions() override;
    QList<TFollowedPart> FollowedParts() const override;
    // The table and column of OWNED BY, as the statements write them.
    QList<TFollowedPart> OwnedByParts() const;

private:
    void UpdateEnabling();
    void ShowTableList();
    void ShowColumnList();
    void ShowCurrentValue();

    TSequenceDef FSaved;
    // The table whose columns the column list offers, read with it (OID and columns by number).
    TkdFollowedTable FOwner;
    // The roles the kept lines of a re-creation write (owner, grantees, grantors), by their OIDs
    // as they were when the lines were read (FinishRecreate).
    QList<TkdCatalogObject> FKeptRoles;
    QString FTypeName = QStringLiteral("bigint");
    bool FNextVal = false;
};

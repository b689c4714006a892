#pragma once
// The constraint editor: one primary key, unique, foreign key, check or exclusion
// constraint of a table. A changed constraint is dropped and added again in one
// transaction; what the window does not show (DEFERRABLE, MATCH, NOT VALID, NO INHERIT,
// INCLUDE, the index's options) is kept from the server.
#include "core/followed_table.h"
#include "editors/constraint_def.h"
#include "editors/object_editor.h"

class QButtonGroup;
class QGroupBox;
class QStackedWidget;
class QToolButton;
class TColumnChooser;
class TkdStringGrid;

class TfrmConst : public TObjectEditor
{
    Q_OBJECT
public:
    TfrmConst(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode);

    static const TEditorPolicy &ConstPolicy();
    static void Script(TkdConnForm *Owner, const TObjectArgs &Args, TScriptSink &Sink);

    TConstraintDef ControlsDef() const;
    const TConstraintDef &Loaded() const { return FLoaded; }

    // Handlers.
    void cmbConstTypeChange();
    void cmbRefIndexSelect();
    void cmbAccessMethodChange();
    void btnGridInsClick();
    void btnGridDelClick();
    // The pick list of a cell of grdExclude (rows from 1).
    QStringList ExcludePickList(int Col) const;

    TkdComboBox *cmbConstType = nullptr;
    TkdComboBox *cmbTableName = nullptr;
    QWidget *pnlObj = nullptr;
    QStackedWidget *pagType = nullptr;
    QWidget *tabPrimary = nullptr; // primary key and unique share this page
    QWidget *tabForeign = nullptr;
    QWidget *tabCheck = nullptr;
    QWidget *tabExclude = nullptr;
    TColumnChooser *fraColumns = nullptr;
    TkdComboBox *cmbRefSchema = nullptr;
    TkdComboBox *cmbRefTable = nullptr;
    TkdComboBox *cmbRefIndex = nullptr;
    QGroupBox *rdoUpdateAction = nullptr;
    QGroupBox *rdoDeleteAction = nullptr;
    QButtonGroup *grpUpdate = nullptr;
    QButtonGroup *grpDelete = nullptr;
    TkdStringGrid *grdForeign = nullptr;
    TkdMemo *txtCheck = nullptr;
    QWidget *pnlExclude = nullptr;
    TkdComboBox *cmbAccessMethod = nullptr;
    QToolButton *btnGridIns = nullptr;
    QToolButton *btnGridDel = nullptr;
    TkdStringGrid *grdExclude = nullptr;
    QWidget *tabStorage = nullptr;
    TkdComboBox *cmbTBS = nullptr;

protected:
    void LoadDefinition() override;
    void SaveControls() override;
    void ValidateBeforeNames() override;
    void ValidateInput() override;
    bool MustRecreate() const override;
    void GetSourceCreate(QStringList &Lines) override;
    void GetSourceAlter(QStringList &Lines) override;
    void GetSourceDrop(QStringList &Lines) override;
    QString DropStatement(bool Cascade) const override;
    QString OwnerTableText() const override;
    void ShowFollowedNames(const TkdCatalogObject &Now) override;
    void ChangedIsNewEditor() override;
    QList<TFollowedPart> FollowedParts() const override;

private:
    void SetControls(const TConstraintDef &Def);
    void ShowTabCol();
    void FillAccessMethods();
    // The referenced schema or table taken (chosen, or typed and left): another table than the
    // one the index box belongs to empties the box and the grid.
    void cmbRefTableSelect();
    // The tables of Schema, as the connection window lists them; none for no schema.
    QStringList TableList(const QString &Schema) const;

    TConstraintDef FLoaded;
    TConstraintDef FSaved;
    // The constraint's table as the load read it, and the table the referenced columns of the
    // grid belong to (the loaded key's, or the chosen index's): OIDs and columns by number.
    TkdFollowedTable FTable;
    TkdFollowedTable FRefTable;
    QString FTableName;
    QString FDefaultTBS;
    QString FRefIndexShown; // the referenced index whose columns the grid shows
    // The schema and table the referenced index box and the grid belong to: the index's own
    // table once an index is read, else the boxes' values when they were last taken.
    QString FRefSchemaShown, FRefTableShown;
    bool FMethodsRead = false;
    QStringList FTableColumns;
    mutable QStringList FOperators;
    mutable QString FOpClassMethod;
    mutable QStringList FOpClasses;
};

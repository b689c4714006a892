#pragma once
// The table editor: the definition page (comment, column grid, tree of constraints, indexes
// and triggers), the source, privilege and reference pages of the base, and a data page
// that browses the rows. Compile alters the table in place where the server can and rebuilds
// it in one transaction where only a rebuild would do (see table_rebuild.h).
#include "editors/object_editor.h"
#include "editors/table_def.h"
#include "frames/data_frame_host.h"

#include <memory>

class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;
class TfraData;
class TfraStorage;
class TfraFilterPanel;
class TkdStringGrid;
class TkdStrEdit;

// Grid columns of the column grid.
enum TTableGridCol { tgcKey = 0, tgcName, tgcType, tgcLength, tgcNotNull, tgcDefault, tgcComment };

class TfrmTable : public TObjectEditor, public TkdDataFrameHost
{
    Q_OBJECT
public:
    TfrmTable(TkdConnForm *Owner, const TObjectArgs &Args, TSourceMode Mode);

    static const TEditorPolicy &TablePolicy();
    // The editor table's open entry (codes 45 and 73).
    static QWidget *Open(TkdConnForm *Owner, const TObjectArgs &Args);

    // The definition as the controls show it now (the loaded facts kept).
    TTableDef ControlsDef() const;
    // The same with the option DefaultAutoQuote applied to the defaults: what the compile
    // writes (the grid keeps what was typed until the table is read again).
    TTableDef CompileDef() const;
    const TTableDef &LoadedDef() const { return FLoaded; }

    void btnColInsertClick();
    void btnColDeleteClick();
    void MoveColumn(int Delta);
    void ShowConstTree();
    // The tree's commands on its selected node: open the index, trigger or constraint
    // editor, drop the object (after a question), open an editor for a new one.
    void mnuConstOpenClick();
    void mnuConstDeleteClick();
    void mnuConstNewClick();
    void ShowData();
    // The definition read again (after the question when changed) and, on the data page, the
    // rows with the conditions of the filter panel: F5, 戻す and データを表示 alike.
    void Reload() override;
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;
    // TkdDataFrameHost
    TDataHostKind DataHostKind() const override { return TDataHostKind::Table; }
    std::optional<int> DataRowLimit() const override;
    QString DataColumnComment(const QString &FieldName) const override;
    void DataReRead() override { ShowData(); }

    TkdStrEdit *txtComment = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *btnColInsert = nullptr;
    QAction *btnColDelete = nullptr;
    QAction *actColUp = nullptr;
    QAction *actColDown = nullptr;
    TkdStringGrid *grdColumn = nullptr;
    QSplitter *spl1 = nullptr;
    QTreeWidget *lstConst = nullptr;
    QMenu *popConst = nullptr;
    QAction *mnuConstOpen = nullptr;
    QAction *mnuConstDelete = nullptr;
    QAction *mnuConstNew = nullptr;
    QWidget *tabStorage = nullptr;
    TfraStorage *fraStorage = nullptr;
    QWidget *tabData = nullptr;
    QSplitter *splWhere = nullptr;
    TfraFilterPanel *pnlWhere = nullptr;
    TfraData *fraData = nullptr;

protected:
    QWidget *OpeningPage(TOpenMode Mode, bool New) override;
    void LoadDefinition() override;
    void SaveControls() override;
    void ValidateInput() override;
    void GetSourceCreate(QStringList &Lines) override;
    void GetSourceAlter(QStringList &Lines) override;
    void GetSourceDrop(QStringList &Lines) override;
    QString DropStatement(bool Cascade) const override;
    bool MustRecreate() const override;
    void AfterCommit(bool Recreated, bool WasNew) override;
    // An index, constraint or trigger made or dropped in another window (the editors its
    // tree opens) shows in the tree.
    void FollowCatalog() override { ReadConstTree(); }
    // Every column the window loaded, by its number: the statements name them by the names
    // they had at the load.
    QList<TkdFollowedColumn> FollowedColumns() const override;
    // The entry of the tree a drop from it names (during that drop); during a compile, the
    // types given to columns since the load, by the OIDs their names led to then.
    QList<TFollowedPart> FollowedParts() const override;
    QList<TkdCatalogObject> RecreatedObjects() const override;
    TkdDependencies DependenciesBefore() const override;
    void ShowFollowedNames(const TkdCatalogObject &Now) override;
    bool FinishRecreate(QStringList &Lines) override;
    QString RecheckRecreate(QStringList &Lines) override;
    void LockForRecreate() override;
    void UpdateEditorActions() override;
    void ChangedIsNewEditor() override;
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The OIDs of the table's constraints, indexes and triggers, by "code name".
    QHash<QString, quint32> PartOids() const;
    // The tree node of a command: a node of the first level (an object), or with AnyLevel a
    // root node too; nullptr when none fits or the table is not loaded.
    QTreeWidgetItem *ConstNode(bool AnyLevel) const;
    void UpdateConstMenu();
    void ReadConstTree();
    bool CanEditColumnCell(int ACol, int ARow) const;
    void FillGrid(const TTableDef &Def);
    void EnsureInputRow();
    TTableTextOptions TextOptions() const;
    // Reads the type the type cell of Row names now and keeps it on the row.
    void FollowChosenType(int Row);
    // Refuses (says why and how, then the silent abort) a rebuild inside the user's open block
    // at REPEATABLE READ or SERIALIZABLE, whose snapshot predates the rebuild's lock. KeptOpen:
    // the block is the one 「編集時に自動的に COMMIT する」 off keeps open.
    void RefuseSnapshotBlock(bool KeptOpen);

    TTableDef FLoaded;
    // The data page reads the relation each row came from (the table has inheritance children
    // or partitions, and the login may read the table's rows' system columns).
    bool FRowRelation = false;
    // The tree's entry a drop from the tree names, while it runs.
    std::optional<TkdCatalogObject> FDroppingPart;
    // What FinishRecreate wrote the rebuild list from, read again inside the transaction that
    // runs it (RecheckRecreate); none outside a compile.
    struct TPendingRebuild;
    std::shared_ptr<TPendingRebuild> FPendingRebuild;
    QStringList FDataType;   // the type pick list, read on first use
    int FConstHeight = -1;   // stored height of the tree under the column grid; -1: a third
    bool FConstHeightShown = false;
};

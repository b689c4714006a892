#pragma once
// The backup window "バックアップ - <connection>": backs up the whole database, chosen schemas
// or chosen tables of one connection with pg_dump in plain, custom, tar or directory format.
// Its choices live in TExpOption (stored at each confirmed run); the program's output appears
// on "結果ログ" while it runs, and the run reports failure whenever pg_dump does.
#include "transfer/client_tool_window.h"

class QGroupBox;
class QLabel;
class QPushButton;
class TkdListView;
class TkdNumEdit;

class TfrmExp : public TfrmClientTool
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    // Mode 0 the whole database, 1 schemas, 2 tables; Schemas (and in mode 2 the parallel
    // Tables) one name per line, preselected when they exist on the server.
    TfrmExp(TkdConnForm *Owner, int Mode, const QStringList &Schemas, const QStringList &Tables);
    // Opens the window of Owner's connection with that preselection, or brings the open one
    // to the front (unchanged).
    static TfrmExp *ShowWindow(TkdConnForm *Owner, int Mode, const QStringList &Schemas, const QStringList &Tables);
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    int FormatIndex() const;
    void SetFormatIndex(int Index);
    int ModeIndex() const; // -1 when none is chosen
    void SetModeIndex(int Index);

    void btnExecClick() override;
    void btnInsClick();
    void btnInsAllClick();
    void btnDelClick();
    void btnDelAllClick();

    QGroupBox *rdoFormat = nullptr;
    QList<TkdRadioButton *> rdoFormatItems; // plain, custom, tar, directory
    QLabel *lblExpFile = nullptr;
    TkdStrEdit *txtExpFile = nullptr;
    QPushButton *btnExpFile = nullptr;
    TkdNumEdit *txtCompres = nullptr;
    TkdComboBox *cmbEncoding = nullptr;
    QGroupBox *rdoMode = nullptr;
    QList<TkdRadioButton *> rdoModeItems;
    TChoiceLists *pnlSelect2 = nullptr;
    QLabel *lblSelect = nullptr;
    QLabel *lblAll = nullptr;
    TkdListView *lstSelect = nullptr;
    TkdListView *lstAll = nullptr;
    TkdCheckBox *chkBlobs = nullptr;
    TkdCheckBox *chkOwner = nullptr;
    TkdCheckBox *chkGrants = nullptr;
    TkdCheckBox *chkTablespaces = nullptr;
    TkdCheckBox *chkUnlogTbl = nullptr;
    TkdCheckBox *chkSecuritylbl = nullptr;
    TkdCheckBox *chkCreateDataBase = nullptr;
    TkdCheckBox *chkDropDataBase = nullptr;
    TkdCheckBox *chkColumnInserts = nullptr;
    TkdCheckBox *chkInserts = nullptr;
    TkdCheckBox *chkDollarQuoting = nullptr;
    TkdCheckBox *chkAuthorization = nullptr;
    TkdCheckBox *chkOid = nullptr;
    TkdCheckBox *chkQuote = nullptr;
    TkdCheckBox *chkSerializable = nullptr;
    TkdNumEdit *txtTimeOut = nullptr;

protected:
    void Prepare() override;
    void ReloadData() override;
    bool DataSchemaFree() const override { return FormatIndex() == 0; }

private:
    void ApplyServerVersion();
    void rdoFormatClick();
    void rdoModeClick();
    void Preselect();
    void LoadOptions();
    void StoreOptions();
    void RunExport();
    void btnExpFileClick();
    QList<TkdCheckBox *> RecordChecks() const;

    int FInitialMode;
    QStringList FInitialSchemas;
    QStringList FInitialTables;
    bool FLoaded = false;
    int FShownFormat = -1; // the format the file box's name follows
};

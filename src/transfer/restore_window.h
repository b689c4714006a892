#pragma once
// The restore window "リストア - <connection>": restores an archive made by pg_dump into the
// database of one connection with pg_restore, the whole archive or one run per listed schema
// or table. Its choices, the typed target list included, live in TImpOption (stored at each
// confirmed run). Every run that pg_restore reports as failed is counted and named.
#include "transfer/client_tool_window.h"

#include <QTemporaryFile>

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class TkdListView;
class TkdNumEdit;

class TfrmImp : public TfrmClientTool
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmImp(TkdConnForm *Owner);
    static TfrmImp *ShowWindow(TkdConnForm *Owner);
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    int FormatIndex() const; // 0 custom or tar, 1 directory
    void SetFormatIndex(int Index);
    int ModeIndex() const;   // -1 when none is chosen
    void SetModeIndex(int Index);

    void btnExecClick() override;
    void btnAddSchemaClick();
    void btnDelSchemaClick();

    QGroupBox *rdoFormat = nullptr;
    QList<TkdRadioButton *> rdoFormatItems;
    TkdNumEdit *txtJobNo = nullptr;
    QGroupBox *rdoMode = nullptr;
    QList<TkdRadioButton *> rdoModeItems;
    QLabel *lblImpFile = nullptr;
    TkdStrEdit *txtImpFile = nullptr;
    QPushButton *btnImpFile = nullptr;
    QGroupBox *grpSchema = nullptr;
    TDropDownComboBox *cmbSchema = nullptr;
    QLabel *lblFromTable = nullptr;
    TkdStrEdit *txtFromTable = nullptr;
    QPushButton *btnAddUser = nullptr;
    QPushButton *btnDelUser = nullptr;
    TkdListView *lstSchema = nullptr;
    TkdCheckBox *chkOwner = nullptr;
    TkdCheckBox *chkGrants = nullptr;
    TkdCheckBox *chkTablespaces = nullptr;
    TkdCheckBox *chkSecuritylbl = nullptr;
    TkdCheckBox *chkCreateDataBase = nullptr;
    TkdCheckBox *chkClean = nullptr;
    TkdCheckBox *chkTransaction = nullptr;
    TkdCheckBox *chkNoData = nullptr;
    TkdCheckBox *chkAuthorization = nullptr;
    TkdCheckBox *chkError = nullptr;

protected:
    void ReloadData() override;
    void CheckClicked(TkdCheckBox *Box) override;

private:
    void ApplyServerVersion();
    void rdoFormatClick();
    void rdoModeClick();
    void chkTransactionClick();
    void txtJobNoChange();
    void cmbSchemaDropDown();
    void btnImpFileClick();
    void LoadOptions();
    void StoreOptions();
    void RunImport();
    // Tells the connection window that the connected database's catalog changed.
    void NoteCatalogChange();
    // Of the schemas named, those the connected database does not hold, each once.
    QStringList MissingSchemas(const QStringList &Schemas);
    QList<TkdCheckBox *> RecordChecks() const;
    // Asks before a restore with CREATE DATABASE, naming the database the archive makes
    // (FArchiveDatabase) and whether it is dropped first; true to go on.
    bool ConfirmCreateDatabase();
    // The list file (-L) of one run over several targets; empty when a target is not in the
    // archive (named in Missing) or the archive cannot be listed (FListCause says why).
    QString OneRunListFile(const QList<QPair<QString, QString>> &Targets, QStringList &Missing);

    bool FLoaded = false;
    QString FArchiveDatabase; // the archive's database of a confirmed CREATE DATABASE run
    QString FListCause;
    std::unique_ptr<QTemporaryFile> FListFile;
};

#pragma once
// The COPY window "ロード - <connection>": unloads whole tables, chosen columns of a table or
// the result of a query into files on the database server ("DB→ファイル"), and loads a server
// file into a table or chosen columns ("ファイル→DB"), with the server's COPY statement run in
// the run log. Its choices live in TLoadOption, stored by each confirmed run.
#include "controls/tool_window.h"
#include "core/followed_table.h"
#include "transfer/copy_statement.h"

#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class TChoiceLists;
class TkdCheckBox;
class TkdListView;
class TkdMemo;
class TkdRadioButton;
class TkdStrEdit;

class TfrmLoader : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    // Schemas and Tables: one table per line (CR LF), chosen in advance when it is a table.
    TfrmLoader(TkdConnForm *Owner, const QStringList &Schemas, const QStringList &Tables);
    static TfrmLoader *ShowWindow(TkdConnForm *Owner, const QStringList &Schemas, const QStringList &Tables);
    static QString CaptionFor(TkdConnForm *Owner) { return CaptionOf(Spec(), Owner); }

    void btnExecClick();
    int OutputMode() const;
    void SetOutputMode(int Mode);
    int InputMode() const;
    void SetInputMode(int Mode);
    int FormatTo() const;
    void SetFormatTo(int Format);
    int FormatFrom() const;
    void SetFormatFrom(int Format);

    // The statements a confirmed run would send, built from the boxes (the unload's folder as
    // typed, normalised as the run normalises it).
    QStringList UnloadLines(const QString &QueryFile = QString());
    // The unload the boxes describe, with the partitioned tables among its tables.
    TCopyUnload UnloadJob(const QString &QueryFile = QString());
    QStringList LoadLines();

    QAction *actExec = nullptr;
    QAction *actExit = nullptr;
    QTabWidget *pagLoader = nullptr;
    QWidget *tabUnload = nullptr;
    QWidget *tabLoad = nullptr;
    // unload
    TkdStrEdit *txtSaveDir = nullptr;
    QPushButton *btnExpFile = nullptr;
    QList<TkdRadioButton *> rdoOutput;
    QGroupBox *grpColumnTo = nullptr;
    TDropDownComboBox *cmbSchemaTo = nullptr;
    TDropDownComboBox *cmbTableTo = nullptr;
    QStackedWidget *pagOutput = nullptr;
    TChoiceLists *lstTo = nullptr;
    TkdMemo *txtQuery = nullptr;
    QList<TkdRadioButton *> rdoFormatTo;
    QLabel *lblEncodingTo = nullptr;
    TkdComboBox *cmbEncodingTo = nullptr;
    TkdStrEdit *txtDelimiterTo = nullptr;
    TkdStrEdit *txtNullTo = nullptr;
    TkdCheckBox *chkOidTo = nullptr;
    QGroupBox *grpCSVTo = nullptr;
    TkdCheckBox *chkHeaderTo = nullptr;
    TkdCheckBox *chkForceQuote = nullptr;
    TkdStrEdit *txtQuoteTo = nullptr;
    TkdStrEdit *txtEscapeTo = nullptr;
    // load
    TkdStrEdit *txtDataFile = nullptr;
    QPushButton *btnDataFile = nullptr;
    QList<TkdRadioButton *> rdoInput;
    QGroupBox *grpColumnFrom = nullptr;
    TDropDownComboBox *cmbSchemaFrom = nullptr;
    TDropDownComboBox *cmbTableFrom = nullptr;
    TChoiceLists *lstFrom = nullptr;
    QList<TkdRadioButton *> rdoFormatFrom;
    QLabel *lblEncodingFrom = nullptr;
    TkdComboBox *cmbEncodingFrom = nullptr;
    TkdStrEdit *txtDelimiterFrom = nullptr;
    TkdStrEdit *txtNullFrom = nullptr;
    TkdCheckBox *chkOidFrom = nullptr;
    QGroupBox *grpCSVFrom = nullptr;
    TkdCheckBox *chkHeaderFrom = nullptr;
    TkdCheckBox *chkForceNotNull = nullptr;
    TkdStrEdit *txtQuoteFrom = nullptr;
    TkdStrEdit *txtEscapeFrom = nullptr;

protected:
    void ReloadData() override;

private:
    QWidget *BuildOptions(QWidget *Parent, bool Unload);
    void InitControls();
    void ReadTableList();
    void ReadColumnList(bool Load);
    void rdoOutputClick();
    void rdoInputClick();
    void rdoFormatClick(bool Unload);
    void cmbSchemaDropDown(TDropDownComboBox *Box);
    void cmbTableDropDown(TDropDownComboBox *Box, TDropDownComboBox *SchemaBox);
    void LoadOptions();
    void Preselect();
    bool CheckUnload();
    bool CheckLoad();
    void ExecCopyTo();
    void ExecCopyFrom();
    // What a run of the lines in the run log did.
    struct TRunOutcome {
        int Failed = 0;         // the failed statements (a stop counts the rest as failed)
        int Errors = 0;         // of those, the statements sent that failed
        qint64 Rows = 0;        // the rows the statements that succeeded copied
        QList<TCopyFileFault> Faults; // what the server's error of each failed statement says of its file
        QString FirstError;     // the server's message of the first failed statement
        QString FirstContext;   // and its context ("COPY t, line 3, column b: …")
        bool Stopped = false;   // the user stopped the run (中止, the log closed): the first
                                // failure is that stop, not an error of the data
    };
    TRunOutcome RunLines(const QStringList &Lines, bool Unload);
    // Whether the connected role may write (Unload) or read server files; true when that
    // cannot be asked.
    bool RoleMayUseServerFiles(bool Unload);
    // The failure's report: the count, and what the errors say of the files.
    static QString FailureText(const TRunOutcome &Outcome, bool Unload);
    // Which of the files exist on the server: nullopt when the server does not let us look.
    std::optional<QStringList> ExistingServerFiles(const QStringList &Files);
    // Size and modification time of each of the server files (empty for one that is not
    // there), to tell the files a run wrote to; nullopt when the server does not let us look.
    std::optional<QStringList> ServerFileStamps(const QStringList &Files);
    // One direction's format boxes: the unload's …To boxes or the load's …From boxes.
    struct TFormatBoxes {
        TkdComboBox *Encoding;
        TkdStrEdit *Delimiter;
        TkdStrEdit *Null;
        TkdCheckBox *Oids;
        TkdCheckBox *Header;
        TkdCheckBox *Force; // quote every non-NULL value / read empty strings as such
        TkdStrEdit *Quote;
        TkdStrEdit *Escape;
    };
    TFormatBoxes FormatBoxes(bool Unload) const;
    TCopyOptions OptionsOf(bool Unload) const;
    // The stored format choices of one direction into its boxes, and back at a confirmed run.
    void ShowStoredFormat(bool Unload);
    void StoreFormat(bool Unload);
    // Shows the warning, brings its page forward and focuses the box; false.
    bool Refuse(QWidget *Page, QWidget *Focus, const QString &Message);
    bool Refuse(QWidget *Page, QWidget *Focus, const char *Message);
    // The delimiter, and with CSV the quote and escape, must be one byte each.
    bool CheckOneByteBoxes(bool Unload);
    bool LinuxServer() const;

    QStringList FInitialSchemas;
    QStringList FInitialTables;
    bool FLoaded = false;
    // The load's table as it was read when chosen (its OID and columns): the load writes into
    // it or nothing (the gate, core/kdobjectgate.h).
    TkdFollowedTable FLoadTable;
};

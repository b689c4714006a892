#pragma once
// "データ生成ツール": the modal window of the test-data generator. The options page holds the
// generation mode, the column list with each column's kind and its parameters on a kind page;
// the result page holds the run log, or the rows of a test run. The column model, the value
// generation, the settings file and the runs live in their own units; this window maps its
// controls onto the model (ShowColumnEditors, StoreColumnEditors) and checks the input.
#include "core/kdforms.h"
#include "transfer/datagen_run.h"
#include "transfer/datagen_settings.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidgetItem;
class TDropDownComboBox;
class TfraData;
class TkdComboBox;
class TkdListView;
class TkdMemo;
class TkdNumEdit;
class TkdStrEdit;
class TkdStringGrid;
class TkdLoopScope;
class TkdLogAppender;

class TfrmDataGenerate : public TkdForm, public TDataGenRunHost
{
    Q_OBJECT
public:
    // Runs the window modally for Schema.ObjectName of the owner's connection; returns when
    // it closes. A table or view without columns (gone meanwhile) is reported instead.
    static void ShowWindow(TkdConnForm *AOwner, const QString &Schema, const QString &ObjectName);

    TfrmDataGenerate(TkdConnForm *AOwner, const QString &Schema, const QString &ObjectName);
    ~TfrmDataGenerate() override;

    const TDataGenModel &Model() const { return FModel; }
    // True once the settings are loaded (or the default kinds applied) at the first showing.
    bool Ready() const { return FReady; }
    TGenMode Mode() const;
    // The text of the result page's status panel while a run or a test run goes on.
    static QString RunStatusText();

    // ---- controls ----------------------------------------------------------------------
    QToolButton *btnExec = nullptr;
    QToolButton *btnTest = nullptr;
    QToolButton *btnExit = nullptr;
    TkdComboBox *cmbSchema = nullptr;
    TkdStrEdit *txtName = nullptr;
    QTabWidget *pagGenerate = nullptr;
    QWidget *tabOption = nullptr;
    QWidget *tabLog = nullptr;
    QGroupBox *grpMode = nullptr;
    QRadioButton *rdoNormal = nullptr;
    QRadioButton *rdoMaster = nullptr;
    QRadioButton *rdoUpdate = nullptr;
    QLabel *lblCount = nullptr;
    TkdNumEdit *txtCount = nullptr;
    QLabel *lblMaster = nullptr;
    TDropDownComboBox *cmbMasterSchema = nullptr;
    TDropDownComboBox *cmbMasterTable = nullptr;
    QLabel *lblCount2 = nullptr;
    TkdNumEdit *txtCountFrom = nullptr;
    QLabel *lblCount3 = nullptr;
    TkdNumEdit *txtCountTo = nullptr;
    QLabel *lblWhere = nullptr;
    TkdMemo *txtWhere = nullptr;
    TkdListView *lstColumn = nullptr;
    QLabel *lblSetType = nullptr;
    QComboBox *cmbSetType = nullptr;
    QLabel *lblNull = nullptr;
    QSpinBox *updNull = nullptr;
    QStackedWidget *pagSetType = nullptr;
    QWidget *tabNone = nullptr, *tabNumber = nullptr, *tabStr = nullptr, *tabDate = nullptr, *tabTime = nullptr,
            *tabDtTm = nullptr, *tabIn = nullptr, *tabVariable = nullptr, *tabTemplate = nullptr,
            *tabLinkColumn = nullptr, *tabMasterColumn = nullptr;
    TkdNumEdit *txtNumFrom = nullptr;
    TkdNumEdit *txtNumTo = nullptr;
    QLabel *lblMarume = nullptr;
    TkdNumEdit *txtMarume = nullptr;
    QCheckBox *chkZeros = nullptr;
    QCheckBox *chkPrefix = nullptr;
    TkdStrEdit *txtPrefix = nullptr;
    QComboBox *cmbStrType = nullptr;
    QLabel *lblStrDigit = nullptr;
    TkdNumEdit *txtStrDigit = nullptr;
    QCheckBox *chkStrFull = nullptr;
    QDateEdit *dtpFromDate = nullptr, *dtpToDate = nullptr;
    QTimeEdit *dtpFromTime = nullptr, *dtpToTime = nullptr;
    QDateEdit *dtpFromDt = nullptr, *dtpToDt = nullptr;
    QTimeEdit *dtpFromTm = nullptr, *dtpToTm = nullptr;
    QLabel *lblToDate = nullptr, *lblToTime = nullptr, *lblToDt = nullptr;
    TkdStringGrid *grdIn = nullptr;
    TkdMemo *txtVariable = nullptr;
    QComboBox *cmbTemplate1 = nullptr;
    TkdStrEdit *txtTemplateSep = nullptr;
    QComboBox *cmbTemplate2 = nullptr;
    TDropDownComboBox *cmbLinkOwner = nullptr;
    TDropDownComboBox *cmbLinkTable = nullptr;
    TDropDownComboBox *cmbLinkColumn = nullptr;
    QComboBox *cmbColumn = nullptr;
    TkdMemo *txtLog = nullptr;
    TfraData *fraData = nullptr;
    QLabel *lblStatus = nullptr;

    // ---- TDataGenRunHost ------------------------------------------------------------------
    void ClearLog() override;
    void Log(const QString &Line, bool Focus = false) override;
    bool AskContinue(const QString &Question, bool &IgnoreLater) override;
    bool StopRequested() override;
    void Progress(qint64 Rows) override;
    void Sending(const QString &Rows) override;
    void Answered() override;

protected:
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;

private:
    void BuildControls();
    void BuildKindPages();
    void ConnectControls();
    void FillColumnList();
    // The selected row of the list (nullptr when none), and the row the kind panel shows.
    QTreeWidgetItem *CurrentRow() const;
    QTreeWidgetItem *ShownRow() const;
    TColParams *Entry(QTreeWidgetItem *Row);
    QTreeWidgetItem *RowOf(int ModelIndex) const;
    void RefreshRowTexts();
    void SelectRow(QTreeWidgetItem *Row);

    // What the handlers of the design do.
    void FirstActivate();
    void rdoNormalClick();
    void lstColumnSelectItem();
    // The kind panel follows the selected row however it changed (click, keys, a program step).
    void FollowCurrentRow();
    void ShowColumnEditors();
    void StoreColumnEditors();
    void cmbSetTypeSelect();
    void StrControlsFollow();
    void OnChange();
    void cmbMasterTableSelect();
    void InputCheck();
    void CheckFixedValue(const TColParams &Col);
    void LoadPrm();
    void SavePrm();
    TDataGenOptions OptionsFromControls() const;
    TRunOptions RunOptions() const;
    void btnExecClick();
    void btnTestClick();
    void ShowCopy(const QString &SelectSQL);
    // Runs Work with a runner on this window (ATest: the test run), the progress and Esc
    // through a loop scope; the close box meanwhile asks whether to stop and close.
    void Running(const std::function<void(TDataGenRunner &)> &Work, bool ATest);
    // Shows the options page, with Row (when given) the one selected row of the list.
    void ShowOption(QTreeWidgetItem *Row);
    // Stops the action with a warning, the options page shown and the focus on Focus (a list
    // row selected first when given).
    [[noreturn]] void Refuse(const QString &Text, QWidget *Focus, QTreeWidgetItem *Row = nullptr);

    TDataGenModel FModel;
    bool FChanging = false;
    int FShownIndex = -1; // the model index of the row the kind panel shows; -1 none
    bool FActivated = false;
    bool FReady = false;
    bool FRunning = false;
    QElapsedTimer FPollClock;
    qint64 FLastPoll = -1;
    qint64 FRows = 0;
    TkdLoopScope *FLoop = nullptr;
    // The close box was pressed while a run went on: the run asks at its next row whether to
    // stop; answered Yes, it stops as Esc stops it and the window closes after it.
    bool FCloseAsked = false;
    bool FCloseAfterRun = false;
    std::unique_ptr<TkdLogAppender> FLog; // appends to txtLog, spaced while a run goes on
    // A batch whose answer takes long: once it fires (in the events a waiting call lets run)
    // the log shows what is held and that the run waits for the server.
    QTimer FWaitNotice;
    QString FWaitRows;
};

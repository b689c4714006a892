#pragma once
// "レポート定義": the modal editor of report definitions (core/kdxlsdef.h). One tab per
// definition file; the shown definition is edited in its fields and in three item grids
// (header, body 1, body 2). Switching tabs and closing ask about unsaved changes first. A
// file that cannot be read shows as a marked tab with its message, which can be deleted. The
// main window rebuilds its report menus after the window has closed.
#include "core/kdforms.h"
#include "core/kdxlsdef.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabBar;
class QToolBar;
class QToolButton;
class TkdNumEdit;
class TkdStrEdit;
class TkdStringGrid;

class TfrmXLSSetup : public TkdForm
{
    Q_OBJECT
public:
    // Runs the window modally over the main window; returns when it has closed.
    static void ShowWindow();

    explicit TfrmXLSSetup(QWidget *Parent = nullptr);

    // The tabs anew from the definition folder (first one shown).
    void ReadDefList();
    // The fields and grids from the selected tab's file (reset first).
    void ReadDefinition();
    // Checks the input, writes the definition and rebuilds the tabs; false when a check
    // failed, the user declined to replace another definition, or the file could not be
    // written (its message shown). The shown definition stays changed then.
    bool SaveDefinition();
    bool Changed() const { return FChanged; }
    // The definition as the fields and grids hold it.
    TXlsDef FieldsDef() const;
    // The error of the shown tab's file; empty when it was read.
    QString TabError() const { return FTabError; }

    // Handlers, public so that tests reach them as the user does.
    void actOkExecute();
    void actAddExecute();
    void actDeleteExecute();
    void actRefreshExecute();
    void btnXLSFileClick();
    void cmbDataTypeSelect();
    // The four commands of a grid's own tool bar.
    void GridInsert(TkdStringGrid *Grid);
    void GridDelete(TkdStringGrid *Grid);
    void GridMove(TkdStringGrid *Grid, int Delta);

    QToolBar *tolCmd = nullptr;
    QAction *actOk = nullptr;
    QAction *actAdd = nullptr;
    QAction *actDelete = nullptr;
    QAction *actRefresh = nullptr;
    QAction *actExit = nullptr;
    QTabBar *tabReport = nullptr;
    QLabel *lblError = nullptr;
    QWidget *pnlFields = nullptr;
    QComboBox *cmbDataType = nullptr;
    TkdStrEdit *txtName = nullptr;
    TkdStrEdit *txtXlsFile = nullptr;
    QToolButton *btnXLSFile = nullptr;
    TkdNumEdit *txtBodyTop = nullptr;
    TkdNumEdit *txtBodyCount = nullptr;
    QGroupBox *rdoOutputType = nullptr;
    QRadioButton *rdoOutputFile = nullptr;
    QRadioButton *rdoOutputSheet = nullptr;
    TkdStringGrid *grdHeaderCol = nullptr;
    TkdStringGrid *grdBodyCol1 = nullptr;
    TkdStringGrid *grdBodyCol2 = nullptr;

    bool CloseQuery() override;
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;

private:
    struct TGridBar {
        TkdStringGrid *Grid;
        QAction *Insert, *Delete, *Up, *Down;
    };
    QWidget *MakeGridGroup(const QString &Caption, const QString &Name, TkdStringGrid *&Grid, TRepSection Section);
    void SetChanged();
    void UpdateActions();
    void ResetFields();
    void FillGrid(TkdStringGrid *Grid, const QList<TXlsDefItem> &Items, bool Append);
    void ClearGrid(TkdStringGrid *Grid);
    void EnsureEntryRow(TkdStringGrid *Grid);
    QList<TXlsDefItem> GridItems(const TkdStringGrid *Grid) const;
    int Kind() const; // the chosen kind's item, -1 when none is chosen
    void UpdateOutputType();
    bool CheckInput();
    void WriteDefinition();
    // The tab switch asked for by the user: true when it may happen.
    bool AllowTabSwitch();
    void TabChanged(int Index);

    QList<TGridBar> FBars;
    bool FChanged = false;
    bool FLoading = false;
    int FShownTab = -1;
    QString FSavedName; // the name the shown definition was read under
    int FSavedKind = -1;
    QString FTabError;
};

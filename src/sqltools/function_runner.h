#pragma once
// The function runner: one stored function or procedure of a connection, its signature as a
// tree (the result, the arguments, the attributes of a composite argument) with a value
// column the user types into, and 実行, which calls the routine with those values and writes
// what it returned and the values given into the output below the tree. The call runs under
// the call waiter (Esc cancels it) and, inside an open transaction, under its own savepoint.
#include "core/kdforms.h"
#include "sqltools/function_call.h"

#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QTreeWidgetItem;
class TkdComboBox;
class TkdStrEdit;
class TkdTreeView;

class TfrmExecProc : public TkdForm
{
    Q_OBJECT
public:
    // Opens the runner of routine Oid of the connection window, or brings the open one of the
    // same routine (its OID) and connection window to the front (then returns it). Catalog errors reach the caller and leave
    // no window.
    static TfrmExecProc *ShowWindow(TkdConnForm *Owner, const QString &Schema, const QString &ObjectName,
                                    int ObjectType, quint32 Oid);
    // "ストアドプログラム実行 - " + schema "." name "(" types ")" " @ " database "/" server ":" port.
    static QString CaptionFor(TkdConnForm *Owner, const QString &Schema, const QString &ObjectName, int ObjectType,
                              quint32 Oid);
    ~TfrmExecProc() override;

    void btnExecClick();
    const TFuncSignature &Signature() const { return FSig; }
    // The statement the next run sends, with the values typed so far.
    QString CallSQL();

    void DBChange() override;
    void LoadWindowLayout() override;
    void SaveWindowLayout() override;

    enum TExecStatus { esRunning, esEndComplite, esEndError };
    TExecStatus ExecStatus = esRunning;

    QToolBar *tolCmd = nullptr;
    QAction *btnExec = nullptr, *btnExit = nullptr;
    TkdComboBox *cmbSchema = nullptr;
    TkdStrEdit *txtName = nullptr;
    QSplitter *spl1 = nullptr;
    TkdTreeView *lstParam = nullptr;
    QLineEdit *txtParam = nullptr;
    QPlainTextEdit *txtOutput = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    TfrmExecProc(TkdConnForm *Owner, const QString &Schema, const QString &ObjectName, quint32 Oid);
    void BuildWindow();
    void ShowParam();
    void lstParamChange(QTreeWidgetItem *Current, QTreeWidgetItem *Previous);
    // Places the value editor over the value cell of the chosen node (hidden over a
    // composite node, which has no value of its own).
    void PlaceEditor();
    void StoreEditor();
    // The values of the tree in the signature.
    void CollectValues();
    void ShowResult(const QString &ResultText, const std::optional<QStringList> &Columns);
    void MoveToNode(int Step);

    TFuncSignature FSig;
    QTreeWidgetItem *FPreNode = nullptr;
    bool FShown = false;
};

#pragma once
// The object comparison window "オブジェクト比較": two places (a connection and one schema or
// all of them) compared over tables, indexes, views, functions, types, triggers, sequences and
// rules by the scripts the connection windows write. The result lists each object as the same,
// different, on one side only, or not comparable (a script could not be written); rows open
// the object on either side, and the list goes to a workbook or the clipboard. Every command
// opens a new window.
#include "controls/tool_window.h"
#include "transfer/compare_objects.h"

#include <QPointer>

class QComboBox;

class QGroupBox;
class QMenu;
class QToolButton;
class TkdCheckBox;
class TkdListView;
class TScriptBatch;

class TfrmComp : public TkdToolWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmComp(TkdConnForm *Owner);
    static TfrmComp *ShowWindow(TkdConnForm *Owner);

    TkdConnForm *OwnerForm2() const { return FOwner2; }

    void btnExecClick();
    // Opens the selected rows' objects: Side 0 on the sides their result names, 1 or 2 on
    // that side only.
    void OpenRows(int Side);
    void actExcelExecute();
    void actCopyExecute();
    void cmbDBNameChange(int Side);

    // How the last run ended.
    int NotComparableCount() const { return FNotComparable; }

    QGroupBox *grpOption = nullptr;
    TkdCheckBox *chkEqurl = nullptr;
    TkdCheckBox *chkNotEqurl = nullptr;
    TkdCheckBox *chkOnly1 = nullptr;
    TkdCheckBox *chkOnly2 = nullptr;
    QComboBox *cmbDBName1 = nullptr;
    QComboBox *cmbDBName2 = nullptr;
    TDropDownComboBox *cmbSchema1 = nullptr;
    TDropDownComboBox *cmbSchema2 = nullptr;
    QToolBar *pnlNewObj = nullptr;
    QList<QAction *> KindButtons; // btnTable … btnRule, in kind order
    TkdListView *lstComp = nullptr;
    QMenu *popObject = nullptr;
    QMenu *popOutput = nullptr;
    QAction *actExec = nullptr;
    QAction *actOutput = nullptr;
    QAction *actExcel = nullptr;
    QAction *actCopy = nullptr;
    QAction *actExit = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuOpen1 = nullptr;
    QAction *mnuOpen2 = nullptr;

protected:
    void ReloadData() override {}
    void Reload() override {}
    void DBChange() override;

private:
    void ExecCompare();
    QList<TCompareObject> ReadSide(TkdConnForm *Side, const QString &Schema, const QList<int> &Codes, bool &Stopped);
    // The pairs' scripts compared and the rows listed, once both sides were read.
    void CompareLists(TkdConnForm *side1, TkdConnForm *side2, const QString &schema1, const QString &schema2,
                      const QList<int> &codes, const QList<TCompareObject> &list1, const QList<TCompareObject> &list2,
                      TScriptBatch &batch1, TScriptBatch &b2);
public:
    // What a run stopped by Esc says: Compared of Total objects (pairs and one-side objects)
    // went through; Total 0 when it stopped while a side's objects were read.
    static QString StoppedCompareText(int Compared, int Total);
private:
    void AddRow(const TCompareObject &Object, TCompareOutcome Outcome, qint64 Oid1, qint64 Oid2);
    void UpdateActions();
    TkdConnForm *SideForm(int Side) const;
    // The schema a box names: the name kept by the line chosen from its list, else its text.
    static QString SchemaOfBox(const QComboBox *Box);

    QPointer<QWidget> FOwner2Widget;
    TkdConnForm *FOwner2 = nullptr;
    QList<TkdConnForm *> FConnections1;
    QList<TkdConnForm *> FConnections2;
    bool FAllSchemas = false;
    int FNotComparable = 0;
};

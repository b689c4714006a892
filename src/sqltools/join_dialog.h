#pragma once
// The join dialog "結合": which column of each of the two boxes a join compares, with which
// operator, or the join deleted. The join's outer kind rides through unchanged on two hidden
// check boxes.
#include "sqltools/sqldesign.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TkdCheckBox;
class TkdComboBox;

class TfrmSQLBldConnect : public QDialog {
    Q_OBJECT
public:
    // The result code of 削除 (OK is Accepted, キャンセル Rejected).
    static constexpr int DeleteResult = 2;

    // Shows the dialog for join JoinIndex of the design; true when it was closed with OK
    // (the join changed) or with 削除 (the join is gone), false when cancelled.
    static bool ShowWindow(SqlDesignModel &Design, int JoinIndex, QWidget *Parent = nullptr);

    TfrmSQLBldConnect(SqlDesignModel &Design, int JoinIndex, QWidget *Parent);

    QGroupBox *grpTable1 = nullptr;
    QGroupBox *grpTable2 = nullptr;
    TkdComboBox *cmbColumn1 = nullptr;
    TkdComboBox *cmbColumn2 = nullptr;
    TkdCheckBox *chkLeftFull = nullptr;
    TkdCheckBox *chkRightFull = nullptr;
    QGroupBox *rdoConnectType = nullptr;
    QButtonGroup *FConnectType = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

private:
    // OK only while both columns are chosen.
    void UpdateOk();
    SqlDesignModel &FDesign;
    int FJoin;
};

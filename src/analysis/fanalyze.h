#pragma once
// "統計情報": the modal dialog that has the server collect planner statistics with ANALYZE.
// Table mode works on one table of one schema, optionally on chosen columns, and stays open
// for further tables; selection mode runs one ANALYZE per object selected in the connection
// window's list (Esc stops between two objects) and closes when done.
#include "core/kdforms.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class TkdCheckBox;
class TkdComboBox;
class TkdListView;

// The statements of the dialog, apart from the window so they can be read and tested alone.
// The ANALYZE of one table (quoted schema "." quoted table) and, when Columns is not empty,
// its columns in order: " (" + the quoted names joined by "," + ")".
QString AnalyzeTableSQL(const QString &Schema, const QString &Table, const QStringList &Columns = {});
// The columns of a table, view or partitioned table (parameters :SCHEMA, :TBLNAME), dropped
// columns left out, in column-number order; the dialog reads attname and attnum.
QString AnalyzeColumnsSQL();
// One row when an ordinary or partitioned table of that name exists (parameters :SCHEMA_NAME,
// :TBL_NAME). Foreign tables and views give none.
QString AnalyzeTableExistsSQL();

class TfrmAnalyze : public TkdForm
{
    Q_OBJECT
public:
    // Runs the dialog modally for the connection window AOwner: table mode when a schema or a
    // table is given (that table chosen when the schema lists it), selection mode otherwise.
    static void ShowWindow(TkdConnForm *AOwner, const QString &i_sSchema, const QString &i_sTable);

    TfrmAnalyze(TkdConnForm *AOwner, const QString &i_sSchema, const QString &i_sTable);

    // The commands and handlers, public so that tests reach them as the user would.
    void btnOkClick();
    void chkColumnClick();
    void cmbTableNameSelect();

    bool TableMode() const { return L_bOnly; }

    QLabel *lblLapse = nullptr;
    QLabel *lblTableName = nullptr;
    TkdComboBox *cmbTableName = nullptr;
    TkdCheckBox *chkColumn = nullptr;
    TkdListView *lstColumn = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void ListTables();
    void ListColumns(const QString &TableName);
    bool TableExists();
    void RunTableMode();
    void RunSelectionMode();

    QString L_sSchema;
    bool L_bOnly = false;
    // The OIDs of the tables the box lists, as its list was read: the table chosen is the one
    // ANALYZE reaches, or nothing runs.
    QHash<QString, quint32> FTableOids;
};

void RegisterAnalyzeDialog();

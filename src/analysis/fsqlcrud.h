#pragma once
// "テーブルアクセス表": for the tables checked in one schema, the statements that
// public.pg_stat_statements recorded for the connection's database (optionally of one user)
// that name each table, with the marks C, R, U and D for INSERT, SELECT, UPDATE and DELETE
// in the statement. "*" at the top of the table list stands for every table of the schema.
#include "analysis/statement_window.h"

class QLabel;
class QListWidget;
class TkdComboBox;

class TfrmSQLCRUD : public TStatementWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmSQLCRUD(TkdConnForm *Owner);
    static TfrmSQLCRUD *ShowWindow(TkdConnForm *Owner) { return Open<TfrmSQLCRUD>(Owner); }

    // Refills the table list for the chosen schema ("*" checked alone).
    void cmbSchemaSelect();

    QLabel *lblUser = nullptr;
    TkdComboBox *cmbUser = nullptr;
    QLabel *lblSchema = nullptr;
    TkdComboBox *cmbSchema = nullptr;
    QListWidget *lstTable = nullptr;
    TkdListView *lstCRUD = nullptr;
    QSplitter *splTable = nullptr;

protected:
    void Prepare() override;
    void ReloadData() override;

private:
    // A new connection: schemas (the current one chosen), tables, users; the matrix cleared.
    void ConnectionChanged();
    QString GetCurrentSchema();
    void ShowCRUD();

    // Set when the window's connection changed: the next load fills the lists instead of
    // building the matrix.
    bool FNewConnection = true;
};

void RegisterSQLCRUD();

#pragma once
// "SQLキャッチ": the statements that public.pg_stat_statements recorded for the database of
// one connection (user, database, calls, total seconds, rows, text), narrowed by a search
// text over every column and by a user. From a row the user copies the statement, opens its
// plan in a new SQL window or hands it to the index adviser; the statistics can be reset and
// the list written to a workbook or the clipboard.
#include "analysis/statement_window.h"

class QLabel;
class TkdComboBox;
class TkdStrEdit;

class TfrmSQLCatch : public TStatementWindow
{
    Q_OBJECT
public:
    static TToolWindowSpec Spec();
    explicit TfrmSQLCatch(TkdConnForm *Owner);
    static TfrmSQLCatch *ShowWindow(TkdConnForm *Owner) { return Open<TfrmSQLCatch>(Owner); }

    void actIndexAdviserExecute();
    void UpdateActions() override;

    QAction *actFind = nullptr;
    QAction *actIndexAdviser = nullptr;
    TkdStrEdit *txtFind = nullptr;
    QLabel *lblUser = nullptr;
    TkdComboBox *cmbUser = nullptr;
    TkdListView *lstTrace = nullptr;

protected:
    void Prepare() override;
    void ReloadData() override;

private:
    void ShowStatements(const QString &FindText, const QString &UserName, bool ExactUser);
};

void RegisterSQLCatch();

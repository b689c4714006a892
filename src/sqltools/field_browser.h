#pragma once
// The table and column browser: a small always-on-top tool window of a connection window
// that lists the tables and views of one schema and the columns of the tables chosen there,
// and puts quoted name lists and skeletons of SELECT, INSERT and UPDATE statements on the
// clipboard. One browser per connection window, kept in its FieldWindow and deleted with it;
// closing only hides it.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TkdComboBox;
class TkdConnForm;
class TkdListView;
class TkdStrEdit;

// ---- catalog reads ---------------------------------------------------------------------

// One entry of the table list: a table (object-type code 45: plain, partitioned and foreign
// tables) or a view (47: views and materialized views).
struct TFieldTable {
    QString Name;
    int ObjectType = 45;
};

// One column of a listed table.
struct TFieldColumn {
    QString Table;
    QString Name;
    QString TypeText; // the type as the browser shows it (FormatDataType)
    QString Comment;
    bool Key = false; // part of its table's primary key
};

// The tables (Tables) and/or views (Views) of Schema, unsorted. Errors are thrown.
QList<TFieldTable> ReadFieldTables(TkdConnForm *Conn, const QString &Schema, bool Tables, bool Views);
// The columns of the named relations of Schema, grouped by relation in the order of Tables
// and by column number inside each: one column query and one primary-key query for all of
// them. Errors are thrown.
QList<TFieldColumn> ReadFieldColumns(TkdConnForm *Conn, const QString &Schema, const QStringList &Tables);

// ---- clipboard texts -------------------------------------------------------------------

// A chosen row of the column list: its table and column, and whether the row was listed
// with several tables (its caption is then table + "." + column).
struct TFieldColumnRef {
    QString Table;
    QString Column;
    bool Qualified = false;
};

// What the texts are built from: the browser's schema, the chosen tables that the session
// reads by their name alone as those of that schema (the others are written with it), the
// chosen tables in list order, one alias per table when several are chosen, and the chosen
// columns in list order.
struct TFieldSelection {
    QString Schema;
    QStringList Bare;
    QStringList Tables;
    QStringList Aliases;
    QList<TFieldColumnRef> Columns;
};

// The chosen tables through QuoteIdentifier, each after its quoted schema and "." unless the
// session reads it by its name alone, joined by ",".
QString FieldTableListText(const TFieldSelection &S);
// The chosen columns joined by ",": a row of a chosen table listed with several tables as
// its table's alias + "." (nothing for an empty alias) + the quoted column; a row listed with
// several tables of which none is chosen any more as quoted table + "." + quoted column;
// any other row as the quoted column.
QString FieldColumnListText(const TFieldSelection &S);
// The statement texts before they pass through the SQL formatter. SELECT needs at least one
// table; INSERT and UPDATE name the first table.
QString FieldSelectText(const TFieldSelection &S);
QString FieldInsertText(const TFieldSelection &S);
QString FieldUpdateText(const TFieldSelection &S);

// ---- the window ------------------------------------------------------------------------

class TfrmField : public QWidget
{
    Q_OBJECT
public:
    // Opens the browser of Owner (creating it on the first call) and places it on the table
    // TableSchema.TableName (either may be empty; names are found without regard to case;
    // a table missing from that schema is looked for in "public", then the current schema
    // is shown). Catalog errors reach the caller.
    static TfrmField *ShowWindow(TkdConnForm *Owner, const QString &TableSchema, const QString &TableName);
    ~TfrmField() override;

    // The table list and the column list, each from the catalog (errors are thrown).
    void ShowTableList();
    void ShowColumnList();
    // The commands of the tool bar and the pop-up menu.
    void mnuCopyClick();
    void mnuCopySelectClick();
    void mnuCopyInsertClick();
    void mnuCopyUpdateClick();

    QToolBar *tolCmd = nullptr;
    QToolButton *btnCopy = nullptr;
    QAction *btnExit = nullptr;
    TkdComboBox *cmbOwner = nullptr;
    QToolBar *tolOption = nullptr;
    QAction *btnTable = nullptr, *btnView = nullptr;
    QLabel *lblFind = nullptr;
    TkdStrEdit *txtFindTable = nullptr, *txtFindColumn = nullptr;
    QSplitter *spl1 = nullptr;
    QListWidget *lstTable = nullptr;
    QWidget *pnlColumn = nullptr;
    TkdListView *lstColumn = nullptr;
    QMenu *popField = nullptr;
    QAction *mnuCopy = nullptr, *mnuCopySelect = nullptr, *mnuCopyInsert = nullptr, *mnuCopyUpdate = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *E) override;

private:
    explicit TfrmField(TkdConnForm *Owner);
    void BuildWindow();
    void LoadWindowLayout();
    void SaveWindowLayout();
    void FillSchemas(const QString &TableSchema);
    bool SelectTable(const QString &TableName);
    void chkButtonClick(QAction *Clicked);
    void lstColumnClick();
    QStringList SelectedTables() const;
    // The selection the texts are built from; with several tables it asks an alias for each
    // (false when one of those questions was cancelled).
    bool Selection(TFieldSelection &S, bool AskAliases);
    void ToClipboard(const QString &Text);

    TkdConnForm *FOwner;
};

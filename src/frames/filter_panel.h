#pragma once
// The filter panel above the data page of the table and view editors: a grid with one row per
// column for conditions (＝, ＜＞, ≦, ≧, LIKE) and a sort order, a free condition with its
// history, the row limit, and buttons to run, to choose the shown columns, to show or hide
// the grid, to clear it and to copy the SELECT to the clipboard.
//
// The SELECT text and the carry-over of the grid between loads are plain functions
// (`BuildFilterSelect`, `CarryOverFilterRows`); the widget only maps its controls to them.
// The two editors differ in five points, given by `TFilterStyle`.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QToolBar;
class TkdComboBox;
class TkdConnForm;
class TkdNumEdit;
class TkdStringGrid;

// Where the table and the view editor differ.
struct TFilterStyle {
    int PanelHeight = 120;          // designed height of the panel with the grid (view: 130)
    bool ExecAsCaption = false;     // "データを表示" as the run button's caption, not its hint (view)
    bool PatternWrap = true;        // a LIKE value without % and _ becomes '%value%' (table)
    static TFilterStyle Table() { return TFilterStyle(); }
    static TFilterStyle View()
    {
        TFilterStyle s;
        s.PanelHeight = 130;
        s.ExecAsCaption = true;
        s.PatternWrap = false;
        return s;
    }
};

// Cells of a grid row after the column name.
enum TFilterCell { fcEqual = 0, fcNotEqual, fcLower, fcUpper, fcLike, fcSort, fcCount };

struct TFilterRow {
    QString Column;
    QStringList Cells = QStringList(fcCount, QString()); // fcEqual .. fcSort
    bool operator==(const TFilterRow &) const = default;
};

struct TFilterColumn {
    QString Name;
    // The type its values are read as, as the column grid shows types ("character varying",
    // "text", ...): for a domain its base type ("date" for a domain over date, "date[]" for an
    // array of one).
    QString Type;
};

// Whether a condition typed for a column of type Type stays as typed when conditions are
// quoted automatically: a value already in single quotes, and a plain number (digits, a sign,
// a point, an exponent) for a column of a number type, which is a literal of that type as it
// stands. Any other value is quoted as a literal of the column's type, whatever the type, so
// a word is never read as a column name or as SQL.
bool FilterValueStaysAsTyped(const QString &Type, const QString &Value);

// The grid after a load: one row per column; a column keeps the cells of the previous row of
// its exact name. Without one it takes those of a previous row whose name differs only in
// letter case when that row's column is gone (a column renamed so) and no column before it
// took them; others start empty. "a" and "A" side by side are two columns, and neither ever
// takes the other's conditions; with AutoQuote the condition
// cells are quoted where FilterValueStaysAsTyped says so (the table's LIKE value without % or
// _ wrapped in %...% first). Cells holding only blanks count as empty.
QList<TFilterRow> CarryOverFilterRows(const QList<TFilterRow> &Previous, const QList<TFilterColumn> &Columns,
                                      bool AutoQuote, const TFilterStyle &Style);

// The quoting of the condition cells of one row for a column of type Type, as a load does it
// with the option on (WhereAutoQuote): a value stays as typed where FilterValueStaysAsTyped says
// so; a date or timestamp typed as the grids show it becomes the literal of the server's ISO
// text; the table's LIKE value without % or _ is wrapped in %...% with its backslashes made
// plain; any other value becomes a literal of itself (QuoteLiteral).
void QuoteFilterCells(TFilterRow &Row, const QString &Type, const TFilterStyle &Style);

// A condition value as it goes into the statement: one token (a literal, a number, a name) or a
// signed number as it stands, anything else in parentheses (after a closing "--" comment the
// parenthesis goes on the next line).
QString FilterValueSql(const QString &Value);

// The SELECT text of the shown columns (all quoted), the conditions of the rows (each value as
// FilterValueSql gives it), the free condition `Where` in parentheses on lines of its own, and
// the sort. The sort cells of `Rows` are rewritten as the grid then shows them: rank 1, 2, ...
// (with " DESC") for sorted rows, empty for the others. No row limit. With `RowRelation` the
// table's tableoid follows the shown columns (the data page reads which relation each row came
// from).
QString BuildFilterSelect(const QString &Schema, const QString &Name, const QStringList &Columns,
                          QList<TFilterRow> &Rows, const QString &Where, bool RowRelation = false);

// Moves Text to the top of a history list, at most 20, removing an entry the server reads as
// the same condition (the same tokens, unquoted words without regard to ASCII case): "A = 5"
// replaces "a = 5", while "\"A\" = 'x'" and "\"a\" = 'x'" (two columns) stay two.
void PushFilterHistory(QStringList &Items, const QString &Text);

class TfraFilterPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TfraFilterPanel(const TFilterStyle &Style, QWidget *Parent = nullptr);

    // The object whose rows are shown: the history of its free conditions is read.
    void SetObject(TkdConnForm *Owner, const QString &Schema, const QString &Name);
    // After each load of the definition: the grid takes the columns (carry-over), and the
    // shown columns lose the ones that are gone (all columns when none is left).
    void SetColumns(const QList<TFilterColumn> &Columns);
    // The SELECT text for the data frame. Shows "表示件数には1以上の整数を入力して下さい。"
    // and ends with the silent abort for a row limit that is not a positive integer; moves a
    // free condition to the top of the history.
    QString GetSelectSQL(bool RowRelation = false);
    // The row limit; none when the box is empty.
    std::optional<int> RowLimit() const;
    void SetRowLimit(int Rows);
    const QStringList &ShownColumns() const { return FShowFld; }
    void SetShownColumns(const QStringList &Columns) { FShowFld = Columns; }
    // Grid rows as they stand (for the host's tests and for carry-over).
    QList<TFilterRow> Rows() const;
    void SetRows(const QList<TFilterRow> &Rows);

    // The column picker of the host (the frame layer has none of its own): edits the shown
    // columns in place.
    std::function<void(QStringList &Columns)> OnChooseColumns;

    // Handlers.
    void btnWhereClick();
    void btnGrdWhereClearClick();
    void btnExecSQLClick();
    void btnFieldClick();

    QToolBar *tolField = nullptr;
    QAction *btnExec = nullptr;
    QAction *btnField = nullptr;
    QAction *btnWhere = nullptr;
    QAction *btnGrdWhereClear = nullptr;
    QAction *btnExecSQL = nullptr;
    QWidget *pnlWhere3 = nullptr;
    TkdComboBox *cmbWhere = nullptr;
    QLabel *lblRecord = nullptr;
    TkdNumEdit *txtRecord = nullptr;
    TkdStringGrid *grdWhere = nullptr;

signals:
    // The host reloads its data page: the run button, Enter in the condition or the row
    // limit, a new choice of columns.
    void ExecRequested();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TFilterStyle FStyle;
    TkdConnForm *FOwner = nullptr;
    QString FSchema, FName;
    QStringList FShowFld;
    QList<TFilterColumn> FColumns;
};

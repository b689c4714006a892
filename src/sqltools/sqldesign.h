#pragma once
// The query builder's design without any widget: the statement kind, the table boxes with
// their columns and places, the joins between box columns, and the rows of the column grid.
// Its operations are those of the builder: placing boxes, choosing aliases, renaming and
// removing them, making joins, writing the design as one statement (design → SQL) and reading
// a statement back into a design (SQL → design). The canvas and the column grid are views of
// it; the columns of a box come through a small catalog interface.
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The comparison of a join: "=", ">", ">=", "<", "<=", "!=".
enum class TkdSQLBuildConnectType { ctEQ, ctGT, ctGE, ctLT, ctLE, ctNE };
// jtLeftOuter: the result has every row of the from-box; jtRightOuter: every row of the to-box.
enum class TkdSQLBuildJoinType { jtInner, jtLeftOuter, jtRightOuter };

struct TSqlDesignColumn {
    QString Name;
    bool Key = false; // a column of the primary key (shown bold)
    bool operator==(const TSqlDesignColumn &) const = default;
};

// Where the columns of a box come from. A table's columns in attribute order with the key
// flag (errors are thrown); a subquery's result column names, read without running it (a text
// the server refuses gives no columns; a lost connection is thrown).
class TSqlDesignCatalog {
public:
    virtual ~TSqlDesignCatalog() = default;
    // For each name, the schema whose relation the session reads for it written without a
    // schema (the current schema when no schema of its search path holds one), in order; empty
    // entries when that cannot be asked now. Asked each time: a SET search_path or a temporary
    // table changes it.
    virtual QStringList SchemasOfNames(const QStringList &Names) = 0;
    // How the database measures names, for the names the statement text writes.
    virtual TNameLength NameLength() const = 0;
    // Fresh: read again even when known (a table the user adds); otherwise a column list read
    // before in this session may serve.
    virtual QList<TSqlDesignColumn> TableColumns(const QString &Schema, const QString &Name, bool Fresh) = 0;
    virtual QStringList SubqueryColumns(const QString &Text) = 0;
};

struct TSqlDesignBox {
    int Id = 0;
    QString Schema;      // empty for a subquery
    QString Name;        // the table or view; for a subquery its text with the parentheses
    bool Subquery = false;
    QString AliasText;   // what the alias box holds
    bool Star = false;   // the column list begins with "*" (made under a selecting kind)
    bool AliasEnabled = true;
    QList<TSqlDesignColumn> Columns;
    QRect Rect;

    // The alias box's text, or the quoted table name when it is empty (a subquery: empty).
    QString Alias() const;
    // The column list as shown: "*" first when Star, then the column names.
    QStringList Items() const;
    // The index of the item that is exactly Item: column names are the catalog's, so "a" and
    // "A" are two columns. -1 when none.
    int ItemIndexOf(const QString &Item) const;
    bool operator==(const TSqlDesignBox &) const = default;
};

struct TSqlDesignJoin {
    int From = 0; // box ids
    int To = 0;
    QString FromColumn;
    QString ToColumn;
    TkdSQLBuildConnectType Op = TkdSQLBuildConnectType::ctEQ;
    TkdSQLBuildJoinType Kind = TkdSQLBuildJoinType::jtInner;
    bool operator==(const TSqlDesignJoin &) const = default;
};

// The seven cells of a grid row: expression, alias (or value), shown ("1"), sort direction,
// sort position, grouping, condition; and one the grid does not show: "1" when the text read
// wrote AS before the item's alias, so that writing the item again keeps it.
using TSqlDesignRow = std::array<QString, 8>;
enum TSqlDesignCol { dcExpr, dcAlias, dcShow, dcSort, dcSortOrder, dcGroup, dcCondition, dcAliasAs };

// The texts of the grid's drop-downs.
const QStringList &SqlDesignSortTypes();  // "", "昇順", "降順"
const QStringList &SqlDesignGroupTypes(); // "", "GROUP BY", "HAVING", "AVG", … (14)
// The label of a join on the canvas: the operator read from left to right with "(+)" on the
// side whose rows may be missing; Mirrored when the to-box stands left of the from-box.
QString SqlDesignJoinLabel(TkdSQLBuildConnectType Op, TkdSQLBuildJoinType Kind, bool Mirrored);
// The operator text of a join in SQL (" = " without the blanks).
QString SqlDesignOperator(TkdSQLBuildConnectType Op);

class SqlDesignModel {
public:
    explicit SqlDesignModel(TSqlDesignCatalog *Catalog = nullptr);

    TSqlDesignCatalog *Catalog() const { return FCatalog; }
    void SetCatalog(TSqlDesignCatalog *Catalog) { FCatalog = Catalog; }
    // The catalog's SchemaOfName; empty without a catalog.
    QString SchemaOfName(const QString &Name) const;
    TNameLength NameLength() const;

    // ---- state ------------------------------------------------------------------------
    TkdSQLType Kind() const { return FKind; }
    // A selecting kind: SELECT or CREATE VIEW.
    bool Selecting() const { return IsSelecting(FKind); }
    static bool IsSelecting(TkdSQLType Kind);
    // The view of CREATE VIEW: its schema (empty: none written) and name, as plain names.
    QString ViewSchema;
    QString ViewName;
    const QList<TSqlDesignBox> &Boxes() const { return FBoxes; }
    const QList<TSqlDesignJoin> &Joins() const { return FJoins; }
    // The grid rows below the header; the last one is the empty entry row.
    const QList<TSqlDesignRow> &Rows() const { return FRows; }
    QList<TSqlDesignRow> &Rows() { return FRows; }
    // The text the design and the editor last agreed on (after a generation or a reading).
    QString SavedText;
    // The visible width of the canvas (placement wraps beyond it) and the size of a new box.
    int CanvasWidth = 1024;
    QSize BoxSize = QSize(120, 120);

    const TSqlDesignBox *Box(int Id) const;
    TSqlDesignBox *Box(int Id);
    int IndexOfBox(int Id) const;
    // The box whose Alias is `Alias` (case-sensitive), else nullptr.
    const TSqlDesignBox *BoxByAlias(const QString &Alias) const;

    // ---- operations -------------------------------------------------------------------
    // Changes the kind. With KeepDesign false (a user's change that is not between the two
    // selecting kinds) boxes, joins, rows and the saved text are cleared. Same kind: nothing.
    void SetKind(TkdSQLType Kind, bool KeepDesign);
    // Boxes, joins and rows go; the grid is left with its entry row.
    void Clear();
    void ClearRows();
    // The alias a new box gets under a selecting kind: "a", then the first of b … z, aa …
    // that no box uses.
    QString NewAlias() const;
    // Adds a box for a table or view (schema and name as they are, never split), placed
    // beside the others, with the alias of NewAlias under a selecting kind and none otherwise.
    // Returns its id. Errors of the catalog pass on; the box stays (without columns).
    int AddTable(const QString &Schema, const QString &Name, bool Fresh = true);
    int AddTable(const QString &Schema, const QString &Name, const QString &Alias, bool Fresh = true);
    // A box for a parenthesised subquery; its columns come from the server's description.
    int AddSubquery(const QString &Text, const QString &Alias);
    // A FROM item as written in SQL: "(…)" is a subquery; otherwise split at the first "."
    // outside double quotes into schema and name, each trimmed and unquoted (no "." gives
    // the current schema).
    int AddTableText(const QString &Text, const QString &Alias, bool Fresh = false);
    // Removes a box with its joins and its grid rows (under a selecting kind the rows whose
    // expression begins with its alias and "."; otherwise every row but the entry row).
    void RemoveBox(int Id);
    // Sets the text of a box's alias box; when its Alias changes, every whole qualifier
    // "old." in the expressions and conditions of the rows becomes "new.". True when any
    // reference changed.
    bool SetAliasText(int Id, const QString &Text);
    // Moves a box (never beyond the canvas's top or left edge).
    void MoveBox(int Id, const QPoint &TopLeft);
    void ResizeBox(int Id, const QSize &Size);
    // A join from a column of one box to a column of another; refuses "*" and empty columns
    // and returns -1 then. Every call adds one, also for a pair already joined.
    int AddJoin(int From, const QString &FromColumn, int To, const QString &ToColumn);
    void RemoveJoin(int Index);
    QList<TSqlDesignJoin> &JoinList() { return FJoins; }

    // The reference of a box's column list item as the grid takes it: the box's qualifier
    // (RefName) and the item ("*", else the quoted column).
    QString ItemReference(int Id, const QString &Item) const;
    // "schema." of a box unless the session reads its name alone as the box's table (then
    // empty).
    QString SchemaPrefix(const TSqlDesignBox &Box) const;
    // The qualifier before column names: the alias and "." under a selecting kind; otherwise
    // empty when the alias box is empty, else the alias and ".".
    QString RefName(const TSqlDesignBox &Box) const;
    // The box as a FROM item: schema, quoted name (a subquery as written) and its alias.
    QString FromItem(const TSqlDesignBox &Box) const;
    // Rows: appends the references of a box's items as rows before the entry row (C2 ticked
    // under a selecting kind); what a double click or a drop on the grid does.
    void AddItemRows(int Id, const QStringList &Items, bool ClearSortAndCondition);

    // ---- design → SQL --------------------------------------------------------------------
    // The statement's lines before formatting. Rewrites the sort direction and position of
    // the rows that take part in ORDER BY.
    QStringList StatementLines();
    // The statement laid out by the formatter (FormatSQL of the lines joined by CR LF); the
    // saved text becomes the result.
    QString DesignToSQL();

    // ---- SQL → design --------------------------------------------------------------------
    // Reads one statement (comments stripped, only the text before the first ";") into the
    // design. Text the builder cannot show raises ESQLParseError with Message; the design is
    // then empty and the kind unchanged. An empty text empties the design and keeps the kind.
    // Catalog errors pass on (the design then holds what was read so far).
    void SQLToDesign(const QString &Text, const QString &Message);

    // True when a box's outer joins to the boxes written before it keep the rows of both
    // sides (a box outer-joined both ways): such a design has no LEFT or RIGHT JOIN form.
    bool OuterJoinConflict() const;

private:
    // How the FROM clause is written: groups of boxes, each a first box followed by the
    // boxes attached to it by outer joins, with the kind of each attachment.
    struct TAttach {
        int Index = 0;    // into FBoxes
        bool Left = true; // LEFT JOIN, else RIGHT JOIN
        QList<int> On;    // the joins of its ON condition
        bool Conflict = false;
    };
    QList<QList<TAttach>> FromPlan() const;
    int NewBox(const QString &Alias);
    void Place(TSqlDesignBox &Box) const;
    void RenameQualifier(const QString &Old, const QString &New, bool &Changed);
    QString JoinCondition(const TSqlDesignJoin &J) const;
    QStringList FromLines(QList<bool> &JoinInOn) const;

    TSqlDesignCatalog *FCatalog = nullptr;
    // While DesignToSQL writes: where the session finds each box's name, asked once for all.
    std::optional<QHash<QString, QString>> FPathSchemas;
    TkdSQLType FKind = TkdSQLType::sqltSelect;
    QList<TSqlDesignBox> FBoxes;
    QList<TSqlDesignJoin> FJoins;
    QList<TSqlDesignRow> FRows;
    int FNextId = 1;
};

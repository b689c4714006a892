#pragma once
// The query builder's views over its design (sqltools/sqldesign.h): a canvas of table boxes
// with the join lines between their columns, and the column grid. Every change goes into the
// design first; the statement is then written into the SQL editor and the grid rewritten from
// the design. Text typed or loaded into the editor is read back when the canvas or the grid
// gets the focus, or when the host asks.
#include "sqltools/sqldesign.h"
#include "sqltools/sqldesign_catalog.h"

#include <QFrame>
#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <array>
#include <functional>

class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class TkdMemo;
class TkdStringGrid;
class TkdSQLDesigner;
namespace db { class Connection; }

// The MIME type of column items dragged from a box (to another box's list or to the grid).
extern const char *const kSqlBuildColumnMime;

// The column list of a box: "*" and the columns, key columns in bold.
class TSQLBuildColumnList : public QListWidget {
    Q_OBJECT
public:
    TSQLBuildColumnList(TkdSQLDesigner *Designer, int BoxId, QWidget *Parent);
    int BoxId() const { return FBoxId; }
    // The selected items' texts in list order.
    QStringList SelectedTexts() const;

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &Items) const override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The column a drag from another box may be joined to at Pos; empty when none.
    QString JoinTarget(const QDropEvent *e) const;
    TkdSQLDesigner *FDesigner;
    int FBoxId;
};

// One table box: the title (schema.name), the alias box and the column list. A press on the
// title moves the box; a press in the 5-pixel frame resizes it.
class TSQLBuildBox : public QFrame {
    Q_OBJECT
public:
    TSQLBuildBox(TkdSQLDesigner *Designer, const TSqlDesignBox &Box, QWidget *Parent);
    int BoxId() const { return FBoxId; }
    QLabel *Title() const { return FTitle; }
    const QString &Caption() const { return FCaption; }
    QLineEdit *AliasEdit() const { return FAlias; }
    TSQLBuildColumnList *List() const { return FList; }
    void SetSelected(bool On);
    // True while the box, its alias box or its list has the focus.
    bool HasFocusInside() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    enum TEdge { eNone = 0, eLeft = 1, eRight = 2, eTop = 4, eBottom = 8 };
    int EdgesAt(const QPoint &p) const;
    TkdSQLDesigner *FDesigner;
    int FBoxId;
    QString FCaption; // schema.name (the title shows its end when the box is narrow)
    QLabel *FTitle;
    QLineEdit *FAlias;
    TSQLBuildColumnList *FList;
    int FDragEdges = eNone;
    bool FMoving = false;
    QPoint FDragStart;  // the press in the canvas's coordinates
    QRect FStartGeometry;
};

// The canvas: 1024 × 1024 pixels under the boxes, with the join lines and their labels.
class TSQLBuildCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TSQLBuildCanvas(TkdSQLDesigner *Designer);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    TkdSQLDesigner *FDesigner;
};

class TkdSQLDesigner : public QScrollArea {
    Q_OBJECT
public:
    explicit TkdSQLDesigner(QWidget *Parent = nullptr);
    ~TkdSQLDesigner() override;

    SqlDesignModel &Model() { return FModel; }
    const SqlDesignModel &Model() const { return FModel; }
    TSQLBuildCanvas *Canvas() const { return FCanvas; }

    // ---- the three components the builder works with ---------------------------------
    db::Connection *Database() const { return FCatalog.Connection(); }
    void SetDatabase(db::Connection *Connection);
    TkdStringGrid *Grid() const;
    void SetGrid(TkdStringGrid *Grid);
    TkdMemo *SQLText() const;
    void SetSQLText(TkdMemo *Editor);
    // The catalog the design reads columns from (the connection's by default; tests may set
    // another). Not owned.
    void SetCatalog(TSqlDesignCatalog *Catalog);

    // ---- state ----------------------------------------------------------------------
    // The busy flag: while set, generation and reading do nothing and a kind change keeps
    // the design.
    bool SQLDesign() const { return FSQLDesign; }
    void SetSQLDesign(bool On) { FSQLDesign = On; }
    TkdSQLType SQLType() const { return FModel.Kind(); }
    // A different kind clears the design, the grid and the editor (the editor's text can be
    // undone) unless the busy flag is set; the grid's column 1 and 2 follow the kind.
    void SetSQLType(TkdSQLType Kind);
    QString ViewName() const { return FModel.ViewName; }
    void SetViewName(const QString &Name) { FModel.ViewName = Name; }
    // The selected box (0: none).
    int Selected() const { return FSelected; }
    void SetSelected(int Id);

    // ---- operations ------------------------------------------------------------------
    // Adds a box for a table or view; the caller writes the statement after a batch.
    // Catalog errors pass on; the box stays.
    int AddTable(const QString &Schema, const QString &Name);
    // Removes a box with its joins and grid rows, and writes the statement.
    void RemoveBox(int Id);
    // Removes every box (a change of connection).
    void Clear();
    void DesignToSQL();
    // Reads the editor's text when it changed since the design and the text last agreed.
    // Text the builder cannot show: the warning, then the silent abort.
    void SQLToDesign();

    // The widgets of the boxes by id.
    TSQLBuildBox *BoxWidget(int Id) const { return FBoxes.value(Id); }
    QList<TSQLBuildBox *> BoxWidgets() const;

    // ---- joins on the canvas -----------------------------------------------------------
    // The four corners of a join's line in canvas coordinates.
    std::array<QPoint, 4> JoinLine(int Index) const;
    // True when Pos (canvas coordinates) lies within 3 pixels of one of the line's segments.
    bool HitTest(int Index, const QPoint &Pos) const;
    // The first join whose line Pos hits; -1 when none.
    int JoinAt(const QPoint &Pos) const;
    // A double click on a join's line: the host's join dialog; true when it changed the join.
    std::function<bool(int JoinIndex)> OnConnectDblClick;
    // Drops of tables onto the canvas: the host decides what it takes (the object lists).
    std::function<bool(QDropEvent *e)> OnDragOver;
    std::function<void(QDropEvent *e)> OnDragDrop;
    // The context menu of the canvas (add and remove table).
    QPointer<QMenu> PopupMenu;

    // ---- what the boxes and the grid call --------------------------------------------
    void BoxMoved(int Id, const QRect &Geometry);
    void AliasEdited(int Id, const QString &Text);
    // The selected items of a box's list go into the grid (a double click, or a drop on the
    // grid) and the statement is written.
    void AddItemsToGrid(int Id, const QStringList &Items);
    // A column of one box dropped on a column of another.
    void MakeJoin(int FromBox, const QString &FromColumn, int ToBox, const QString &ToColumn);
    // The boxes are usable while the editor's text is the one the design last agreed with.
    void UpdateEnabled();
    // Rewrites the grid from the design and takes its snapshot.
    void RefreshGrid();
    // The cells of the grid that are live for the current kind.
    static bool CellDrawnNormally(TkdSQLType Kind, int Col);
    static bool CellEditable(TkdSQLType Kind, int Col);

Q_SIGNALS:
    // The boxes, the selection or the statement changed (for the host's command enabling).
    void Changed();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *Watched, QEvent *e) override;

private:
    // Makes the box widgets agree with the design's boxes.
    void RebuildBoxes();
    TSQLBuildBox *MakeBoxWidget(const TSqlDesignBox &Box);
    void GridEdited(int Col, int Row, const QString &Value);
    void UpdateGridHeader();
    void UpdateEditTriggers(int Col);
    QFont DiagramFont() const;

    SqlDesignModel FModel;
    TSqlDesignDbCatalog FCatalog;
    TSQLBuildCanvas *FCanvas;
    QPointer<TkdStringGrid> FGrid;
    QPointer<TkdMemo> FSQLText;
    QHash<int, TSQLBuildBox *> FBoxes;
    int FSelected = 0;
    bool FSQLDesign = false;
    bool FRefreshing = false;
};

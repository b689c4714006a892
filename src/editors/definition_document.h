#pragma once
// Definition documents of tables and views: what the document shows of one object (a
// snapshot, read from the catalogs with the loaders the editors use, or taken from an open
// editor's controls), and the sheet writer that lays a snapshot out by a report definition.
// The writer is pure: it touches the sheet and nothing else.
#include "core/kdxlsdef.h"
#include "editors/table_def.h"
#include "editors/view_def.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TkdConnForm;
namespace wb {
class Sheet;
}

// One column as the editor's grid shows it, and the clause that gives a generated or
// identity column its value (ColumnGeneratedClause), which the grid has no cell for.
struct TSnapshotColumn {
    QString Name, Type, Length, Default, Comment;
    bool NotNull = false;
    QString Generated;
    bool operator==(const TSnapshotColumn &) const = default;
};

// One constraint (Image 66) or index (Image 46) as the table editor's tree lists it: name,
// kind ("PRIMARY KEY", "UNIQUE INDEX", ...) and definition text. Triggers are not listed.
struct TSnapshotConst {
    int Image = 66;
    QString Name, Kind, Definition;
    bool operator==(const TSnapshotConst &) const = default;
};

// The document's "制約・索引情報" of a constraint or index: its kind and its definition, so
// that a primary key and a unique constraint, or a unique and a plain index, read apart:
// "PRIMARY KEY (id)", "CHECK (n > 0)", "EXCLUDE USING gist (…)", "UNIQUE INDEX lower(name)".
QString ConstValueText(const TSnapshotConst &Const);
// The document's "デフォルト値" of a column: its default, else its generated clause.
QString ColumnValueText(const TSnapshotColumn &Column);

// One node of a reference tree below its root, depth first: level 1 = a child of the root.
struct TCrossItem {
    int nLevel = 1;
    QString sText;
    bool operator==(const TCrossItem &) const = default;
};

struct TDefinitionSnapshot {
    int ObjType = 45; // 45 table, 47 view
    QString Schema, Name, Comment;
    QList<TSnapshotColumn> Columns;
    QStringList PrimaryKey;              // key columns in key order (tables)
    QList<TSnapshotConst> Constraints;   // constraints (primary key first), then indexes
    QList<TCrossItem> Refers, ReferredBy; // what the object uses, what uses it
    QString StorageType;                 // "標準", "一時表" or "継承", as the storage page shows it (tables)
    QString Tablespace;                  // as the storage page shows it: the table's own, else the database's default (tables)
    QStringList DDL;                     // the view's script lines (views)
    bool operator==(const TDefinitionSnapshot &) const = default;
};

// What a definition asks for beyond the catalog facts every document reads.
struct TSnapshotNeeds {
    bool Refers = false, ReferredBy = false, DDL = false;
};
TSnapshotNeeds SnapshotNeeds(const TXlsDef &Def);

// The snapshot of a table or view from the catalogs (in a script loop that announced the
// table, from its block read). False when there is no such object; server errors are thrown.
bool LoadDefinitionSnapshot(TkdConnForm *Conn, int ObjType, const QString &Schema, const QString &Name,
                            const TSnapshotNeeds &Needs, TDefinitionSnapshot &Snapshot);

// The facts of a table or view as their editors hold them (reference trees and DDL not set).
// PrimaryKey follows the loaded key's order for the columns still marked, then the other
// marked columns in column order.
TDefinitionSnapshot TableSnapshot(const TTableDef &Def, const TTableDef &Loaded);
TDefinitionSnapshot ViewSnapshot(const TViewDef &Def);
// The reference trees of an object, as the references page builds them under the option
// CrossLevel with every object type shown.
void LoadSnapshotCross(TkdConnForm *Conn, const TSnapshotNeeds &Needs, TDefinitionSnapshot &Snapshot);

// The key columns of a primary-key definition "PRIMARY KEY (a, "B c")" in their order.
QStringList KeyColumnsOfDefinition(const QString &Definition);

// The text of a reference tree: one line per node, (level - 1) x 2 ideographic spaces and
// the node's text, joined with LF (none after the last line).
QString CrossText(const QList<TCrossItem> &Items);

// Fills the sheet with the snapshot laid out by Def: the form's body block repeated for the
// records, the header cells, the body records in one rectangle from BODYTOP (every cell of
// it written, so cells no item fills become empty), A1 selected. Def must have passed
// CheckXlsDefLayout. Returns the number of texts cut to the cell limit.
int WriteDefinitionSheet(const TDefinitionSnapshot &Snapshot, const TXlsDef &Def, wb::Sheet &Sheet);

// Registers the catalog-based writer of definition documents (core/kdreportbook.h).
void RegisterDefinitionDocuments();

class QMenu;
class TObjectEditor;
// The report entries of a table or view editor: one per definition of Kind (rtTable or
// rtView), copied from the main window's report items (caption, shortcut, kind), appended in
// descending name order to ObjectMenu and to the editor's output drop-down. The object-menu
// entries are enabled only while the editor shows an existing object. An entry asks for the
// file (ExcelDir + the object's name, made unique) and writes the document of what the
// editor shows, taken from Snapshot.
void AddReportEntries(TObjectEditor *Editor, int Kind, QMenu *ObjectMenu, std::function<TDefinitionSnapshot()> Snapshot);

/*
 * Builds definition documents: a table's or view's definition is gathered into a snapshot, and the
 * snapshot is written into the cells that a sheet definition places. Two routes lead there. The
 * writer registered with the report code reads the object from the server through
 * LoadDefinitionSnapshot, while an editor's menu entry takes the snapshot from the editor's own
 * callback and adds the cross-reference lists from the catalog unless the object is new. Both end
 * in WriteDefinitionSheet, which works from the snapshot and the definition alone and needs no
 * connection. Object type 45 is handled as a table and 47 as a view throughout.
 */
#include "editors/definition_document.h"

#include "core/deparse_path.h"
#include "core/kdforms.h"
#include "core/kdreportbook.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "core/kddialogsupport.h"
#include "core/kdlistoutput.h"
#include "core/kdsub_msg.h"
#include "editors/object_editor.h"
#include "editors/view_editor.h"
#include "frames/cross_frame.h"
#include "platform/workbook.h"

#include <QAction>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QVariant>
#include <algorithm>

namespace {

bool Places(const QList<TXlsDefItem> &Items, int Item)
{
    return std::any_of(Items.begin(), Items.end(), [Item](const TXlsDefItem &i) { return i.Item() == Item; });
}

// Splits a column length at its first comma: "10,2" gives "10" for the length and "2" for the
// scale. Without a comma the whole text is the length and the scale is empty.
QString LengthPart(const QString &Length, bool Scale)
{
    const int comma = Length.indexOf(u',');
    if (comma < 0)
        return Scale ? QString() : Length;
    return Scale ? Length.mid(comma + 1) : Length.left(comma);
}

// A number for the cell, or nothing for an empty text.
QVariant NumberOrText(const QString &Text)
{
    return Text.isEmpty() ? QVariant() : QVariant(Text);
}

} // namespace

// Looks at the header items only, because the body loops of WriteDefinitionSheet have no case for
// the cross lists or the DDL. A part not asked for here is not read by LoadDefinitionSnapshot and
// stays empty.
TSnapshotNeeds SnapshotNeeds(const TXlsDef &Def)
{
    TSnapshotNeeds n;
    n.Refers = Places(Def.Header, rtCross);
    n.ReferredBy = Places(Def.Header, rtCoverCross);
    n.DDL = Places(Def.Header, rtDDL);
    return n;
}

// Reads the names in the first parenthesised list of a key's definition, with quotes removed: (a,
// "b,c", "d""e") gives a, then b,c, then d"e. Text without an opening parenthesis gives an empty
// list.
QStringList KeyColumnsOfDefinition(const QString &Definition)
{
    QStringList names;
    const int open = Definition.indexOf(u'(');
    if (open < 0)
        return names;
    QString current;
    bool quoted = false;
    for (int i = open + 1; i < Definition.size(); ++i) {
        const QChar c = Definition.at(i);
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside a quoted name stands for one quote character. The extra
                // step of i skips the second one, which would otherwise end the name too early.
                if (i + 1 < Definition.size() && Definition.at(i + 1) == u'"') {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
            continue;
        }
        // Blanks outside the quotes separate; inside them they belong to the name (a key
        // column "a " is not a).
        if (c == u'"') {
            quoted = true;
        } else if (c == u',' || c == u')') {
            names << current;
            current.clear();
            // The first closing parenthesis outside quotes ends the scan, so a later list, such as
            // the columns of an INCLUDE clause, is not taken for key columns.
            if (c == u')')
                break;
        } else if (!IsBlankChar(c)) {
            current += c;
        }
    }
    return names;
}

QString ConstValueText(const TSnapshotConst &Const)
{
    // The tree shows a check without the clause's own parentheses ("(qty > 0)", "f(x)").
    if (Const.Kind == u"CHECK")
        return QStringLiteral("CHECK ") + IndexPredicateText(Const.Definition);
    if (Const.Kind == u"EXCLUDE")
        return QStringLiteral("EXCLUDE USING ") + Const.Definition;
    return Const.Kind + QLatin1Char(' ') + Const.Definition;
}

// The default wins; the generated clause is used only when the default is empty, so both kinds of
// column share one cell of the document.
QString ColumnValueText(const TSnapshotColumn &Column)
{
    return Column.Default.isEmpty() ? Column.Generated : Column.Default;
}

// Takes two definitions because an editor's current columns can differ from what was loaded:
// names, columns, key marks and storage come from Def, while the order of the key and the list of
// constraints come from Loaded. A caller that has just read the table passes the same definition
// twice.
TDefinitionSnapshot TableSnapshot(const TTableDef &Def, const TTableDef &Loaded)
{
    TDefinitionSnapshot s;
    s.ObjType = 45;
    s.Schema = Def.Schema;
    s.Name = Def.Name;
    s.Comment = Def.Comment;
    for (const TTableColumn &c : Def.Columns) {
        // The same test guards the key marks below, so the primary key cannot name a column that
        // was left out here.
        if (IsUnusedColumnRow(c))
            continue;
        s.Columns << TSnapshotColumn{c.Name, c.TypeName, c.Length, c.Default, c.Comment, c.NotNull, ColumnGeneratedClause(c)};
    }
    // Key order: the loaded key's, for the columns still marked; then the others marked.
    QStringList marked;
    for (const TTableColumn &c : Def.Columns)
        if (c.PrimaryKey && !IsUnusedColumnRow(c))
            marked << c.Name;
    // The catalog's key order can differ from the column order. With columns a, b, c all marked
    // and a loaded key (b, a), the result is b, a, c: the loaded key gives the first two, and the
    // loop below appends c as newly marked.
    for (const TTableConstraint &k : Loaded.Constraints)
        if (k.Type == QLatin1Char('p'))
            for (const QString &n : KeyColumnsOfDefinition(k.Definition))
                if (marked.contains(n) && !s.PrimaryKey.contains(n))
                    s.PrimaryKey << n;
    for (const QString &n : marked)
        if (!s.PrimaryKey.contains(n))
            s.PrimaryKey << n;
    // The code is kept with each entry because WriteDefinitionSheet starts a new group, with an
    // empty record before it, whenever the code changes. Entries of one code must therefore stay
    // next to each other.
    for (const TTableConstNode &n : TableConstNodes(Loaded, Def.Schema))
        if (n.Code == 66 || n.Code == 46)
            s.Constraints << TSnapshotConst{n.Code, n.Name, n.Kind, n.Parameter};
    // As the table editor's storage page shows a table it has just read: its own tablespace,
    // else the database's default one.
    // The persistence the catalog holds (relpersistence): an UNLOGGED table, which a crash
    // empties, is no 標準 one.
    s.StorageType = Def.Persistence == QLatin1Char('t')   ? QStringLiteral("一時表")
                    : Def.Persistence == QLatin1Char('u') ? QStringLiteral("ログなし")
                                                          : QStringLiteral("標準");
    s.Tablespace = Def.Tablespace.isEmpty() ? Def.DefaultTablespace : Def.Tablespace;
    return s;
}

// Leaves the DDL, the cross lists and the table-only fields at their defaults;
// LoadDefinitionSnapshot adds the DDL and the cross lists when the definition needs them.
TDefinitionSnapshot ViewSnapshot(const TViewDef &Def)
{
    TDefinitionSnapshot s;
    s.ObjType = 47;
    s.Schema = Def.Schema;
    s.Name = Def.Name;
    s.Comment = Def.Comment;
    for (const TViewColumn &c : Def.Columns)
        s.Columns << TSnapshotColumn{c.Name, c.Type, c.Length, QString(), c.Comment, false};
    return s;
}

void LoadSnapshotCross(TkdConnForm *Conn, const TSnapshotNeeds &Needs, TDefinitionSnapshot &Snapshot)
{
    // Returns before the catalog reader is built, so a definition that places neither list causes
    // no lookup of the root object.
    if (!Needs.Refers && !Needs.ReferredBy)
        return;
    TCrossCatalog catalog(Conn);
    const TRefObj root = catalog.FindRoot(Snapshot.ObjType, Snapshot.Schema, Snapshot.Name, QString(), QString(), 0);
    const int levels = TkdOption::Global().CrossLevel;
    // Both directions start from the same root and go to the same depth; the flag alone decides
    // between what the object uses (true) and what uses it (false).
    auto lines = [&](bool uses) {
        QList<TCrossItem> items;
        for (const TCrossLine &l : CrossLines(catalog, root, uses, levels))
            items << TCrossItem{l.Level, l.Text};
        return items;
    };
    if (Needs.Refers)
        Snapshot.Refers = lines(true);
    if (Needs.ReferredBy)
        Snapshot.ReferredBy = lines(false);
}

// Returns false for a type other than 45 and 47 or when the definition cannot be loaded, and then
// leaves Snapshot as the caller passed it. The cross lists are added last because they look the
// object up by the type, schema and name already in the snapshot.
bool LoadDefinitionSnapshot(TkdConnForm *Conn, int ObjType, const QString &Schema, const QString &Name,
                            const TSnapshotNeeds &Needs, TDefinitionSnapshot &Snapshot)
{
    // A document names every object outside pg_catalog with its schema, whatever the
    // session's search path (core/deparse_path.h).
    const TDeparseRegion region(Conn->dbsMain());
    TDeparseRegion::Use(Conn->dbsMain(), QString::fromLatin1(kCatalogOnlyPath));
    if (ObjType == 45) {
        TTableDef def;
        if (!LoadTableDef(Conn, Schema, Name, def))
            return false;
        // The name as asked: the editor's boxes show it so.
        def.Schema = Schema;
        def.Name = Name;
        Snapshot = TableSnapshot(def, def);
    } else if (ObjType == 47) {
        TViewDef def;
        if (!LoadViewDef(Conn, Schema, Name, def))
            return false;
        def.Schema = Schema;
        def.Name = Name;
        Snapshot = ViewSnapshot(def);
        if (Needs.DDL)
            Snapshot.DDL = TfrmView::ScriptLines(Conn, def, Schema, Name);
    } else {
        return false;
    }
    LoadSnapshotCross(Conn, Needs, Snapshot);
    return true;
}

// Puts one item on each line, indented by two ideographic spaces for each level below the first:
// level 1 has none and level 3 has four. The lower bound of 0 keeps a level of 0 from giving a
// negative count.
QString CrossText(const QList<TCrossItem> &Items)
{
    QStringList lines;
    for (const TCrossItem &i : Items)
        lines << QString(std::max(0, i.nLevel - 1) * 2, QChar(0x3000)) + i.sText;
    return lines.join(u'\n');
}

// Fills the sheet from the snapshot and returns how many texts were cut. Header items go in one by
// one, while the body is assembled in memory and written in a single call.
int WriteDefinitionSheet(const TDefinitionSnapshot &Snapshot, const TXlsDef &Def, wb::Sheet &Sheet)
{
    const bool table = Snapshot.ObjType == 45;
    const int top = Def.BodyTop;
    const int count = Def.BodyCount;
    const int width = XlsDefWidth(Def);
    // One record takes as many sheet rows as the largest row number among the body items, and at
    // least one. Body 2 counts for tables only, since a view writes nothing from it; both bodies
    // share this height so that their records line up.
    int height = 1;
    for (const TXlsDefItem &i : Def.Body)
        height = std::max(height, i.Row);
    if (table)
        for (const TXlsDefItem &i : Def.Body2)
            height = std::max(height, i.Row);

    // Records: the columns when body 1 places anything; for a table's body 2 its constraints
    // and indexes with one empty record before each group.
    const int n = Def.Body.isEmpty() ? 0 : int(Snapshot.Columns.size());
    // Counts the records of body 2. With codes 46, 46, 66 there are two groups and three entries,
    // so n2 is 5; with three columns that makes 8 records. The positions computed for body 2
    // further down have to agree with this count, or they would run past the block.
    int n2 = 0;
    if (table && !Def.Body2.isEmpty()) {
        int group = 0;
        for (const TSnapshotConst &k : Snapshot.Constraints) {
            if (k.Image != group)
                ++n2;
            group = k.Image;
            ++n2;
        }
    }
    const int records = n + n2;
    // The check comes before the rows are repeated and before any text is written, so the sheet is
    // still untouched at this point.
    CheckXlsDefRecordsFit(Def, records);
    RepeatBodyBlock(Sheet, top, count, height, records);

    int cut = 0;
    auto put = [&](int row, int col, const QString &text) {
        if (!Sheet.setText(row, col, text))
            ++cut;
    };
    for (const TXlsDefItem &i : Def.Header) {
        switch (i.Item()) {
        case rtSchema: put(i.Row, i.Col, ReportText(Snapshot.Schema)); break;
        case rtComment: put(i.Row, i.Col, ReportText(Snapshot.Comment)); break;
        case rtTableName:
            if (table)
                put(i.Row, i.Col, ReportText(Snapshot.Name));
            break;
        case rtViewName:
            if (!table)
                put(i.Row, i.Col, ReportText(Snapshot.Name));
            break;
        case rtStorageType:
            if (table)
                put(i.Row, i.Col, Snapshot.StorageType);
            break;
        case rtTableSpace:
            if (table)
                put(i.Row, i.Col, ReportText(Snapshot.Tablespace));
            break;
        case rtDDL:
            if (!table)
                put(i.Row, i.Col, ReportText(Snapshot.DDL.isEmpty() ? QString() : Snapshot.DDL.join(u'\n') + u'\n'));
            break;
        case rtCross: put(i.Row, i.Col, ReportText(CrossText(Snapshot.Refers))); break;
        case rtCoverCross: put(i.Row, i.Col, ReportText(CrossText(Snapshot.ReferredBy))); break;
        default: break;
        }
    }

    if (records > 0) {
        // Row and column numbers of items count from 1 and the block's from 0. The indexing below
        // has no bounds check of its own, so width has to cover the largest column number of both
        // bodies.
        QList<QVariantList> block(records * height, QVariantList(width));
        for (const TXlsDefItem &i : Def.Body) {
            int p = i.Row - 1;
            const int c = i.Col - 1;
            int s = 0;
            for (const TSnapshotColumn &col : Snapshot.Columns) {
                ++s;
                QVariant v;
                switch (i.Item()) {
                case rtSeq: v = double(s); break;
                case rtComment: v = ReportText(col.Comment); break;
                case rtColumnName: v = ReportText(col.Name); break;
                case rtDataType: v = ReportText(col.Type); break;
                case rtDataLength: v = NumberOrText(LengthPart(col.Length, false)); break;
                case rtDataScale: v = NumberOrText(LengthPart(col.Length, true)); break;
                case rtNotNull:
                    if (table && col.NotNull)
                        v = QStringLiteral("Y");
                    break;
                case rtDefaultValue:
                    if (table)
                        v = ReportText(ColumnValueText(col));
                    break;
                case rtIsPrimaryKey:
                    if (table) {
                        // Writes the column's position in the key, not just a mark: for the key
                        // (b, a), b gets 1 and a gets 2. A column outside the key leaves the cell
                        // without a value.
                        const int k = int(Snapshot.PrimaryKey.indexOf(col.Name));
                        if (k >= 0)
                            v = double(k + 1);
                    }
                    break;
                default: break;
                }
                // Assigned even when the item gave no value, so if two items share a cell the
                // later one decides what it holds. Adding height moves to the same row of the next
                // record.
                block[p][c] = v;
                p += height;
            }
        }
        if (table)
            for (const TXlsDefItem &i : Def.Body2) {
                // Starts one record after the last column, which leaves the empty record before
                // the first group. With three columns and a height of 1, codes 46, 46, 66 land on
                // block rows 4, 5 and 7; row 6 is the gap, and row 7 is the last of the 8 counted
                // above.
                int p = n * height + height + i.Row - 1;
                const int c = i.Col - 1;
                int group = 0;
                int s = 0;
                for (const TSnapshotConst &k : Snapshot.Constraints) {
                    // Only a change between groups adds a gap here, because the starting position
                    // already holds the one before the first group. The sequence number s is not
                    // reset and runs on across groups.
                    if (group != 0 && k.Image != group)
                        p += height;
                    group = k.Image;
                    ++s;
                    QVariant v;
                    switch (i.Item()) {
                    case rtSeq: v = double(s); break;
                    case rtConstName: v = ReportText(k.Name); break;
                    case rtConstValue: v = ReportText(ConstValueText(k)); break;
                    default: break;
                    }
                    block[p][c] = v;
                    p += height;
                }
            }
        // Turns empty texts into cells without a value, the same as items that gave nothing;
        // numbers are left alone.
        for (QVariantList &row : block)
            for (QVariant &v : row)
                if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
                    v = QVariant();
        cut += Sheet.setValues(top, 1, block);
    }
    Sheet.selectA1();
    return cut;
}

// Installs the writer that the report code calls for each sheet, so it has to run before a report
// is made. The writer returns nothing, so a failed load is passed on as an exception.
void RegisterDefinitionDocuments()
{
    SetReportSheetWriter([](TkdConnForm *Owner, const TXlsDef &Def, int ObjType, const QString &Schema,
                            const QString &Name, wb::Sheet &Sheet) {
        TDefinitionSnapshot snapshot;
        if (!LoadDefinitionSnapshot(Owner, ObjType, Schema, Name, SnapshotNeeds(Def), snapshot))
            throw TkdFileError(QStringLiteral("定義情報を読み込めませんでした。"));
        WriteDefinitionSheet(snapshot, Def, Sheet);
    });
}

namespace {

// Writes the document of the editor's object by the definition Name into a file the user
// chooses; ExcelDir follows the file once it is written.
void WriteEditorDocument(TObjectEditor *Editor, const QString &Name, const std::function<TDefinitionSnapshot()> &Snapshot)
{
    if (Name.isEmpty())
        return;
    const QString path = XlsDefPath(Name);
    const TXlsDef def = LoadXlsDef(path);
    // The definition is read and its layout checked before the file dialog, so a problem with it
    // comes up before the user has chosen a name.
    CheckXlsDefLayout(def, path);
    const QString target = XlsTargetFileName(PromptExcelFile(Editor, Editor->NameText()));
    // A name consisting of nothing but the extension counts as no choice, just like an empty one.
    if (target.isEmpty() || target == u".xlsx")
        return;
    TkdWaitCursor wait;
    TDefinitionSnapshot snapshot = Snapshot();
    // The cross lists come from the catalog, where a new object has no entry yet, so its document
    // is written without them.
    if (Editor->OwnerForm() && !Editor->IsNew())
        LoadSnapshotCross(Editor->OwnerForm(), SnapshotNeeds(def), snapshot);
    wb::Workbook book = OpenReportBook(def, target);
    WriteDefinitionSheet(snapshot, def, book.activeSheet());
    book.save(target);
    TkdOption::Global().ExcelDir = QFileInfo(target).absolutePath() + QLatin1Char('/');
    QString text = QStringLiteral("ファイルが出力されました。");
    const int cut = book.cutTextCount();
    if (cut > 0)
        text += QStringLiteral("\r\n") + CutTextWarning(cut);
    ShowMessageBox(text, (cut > 0 ? MB_ICONWARNING : MB_ICONINFORMATION) | MB_OK);
}

} // namespace

// Adds an entry for each definition of the given kind to the object menu and to the editor's
// output menu; either menu may be null and is then skipped. Snapshot is copied into each entry and
// called only when a document is written, so it has to stay callable as long as the editor lives.
void AddReportEntries(TObjectEditor *Editor, int Kind, QMenu *ObjectMenu, std::function<TDefinitionSnapshot()> Snapshot)
{
    // The main window's report items, by definition name.
    QHash<QString, QAction *> items;
    if (TkdMainForm *host = TkdMainForm::Instance())
        if (QWidget *w = host->Widget())
            if (auto *menu = w->findChild<QMenu *>(QStringLiteral("mnuReportMenu")))
                for (QAction *a : menu->actions()) {
                    if (a->isSeparator() || a->objectName() == u"mnuTB2")
                        break;
                    items.insert(a->property("commandName").toString(), a);
                }
    QList<QAction *> objectEntries;
    const QStringList names = XlsDefNames();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const QString name = *it;
        const TXlsDefRead r = ReadXlsDefFile(XlsDefPath(name));
        // Definitions that cannot be read or have no elements are passed over silently; otherwise
        // the last element decides the kind.
        if (r.Status != TXlsDefStatus::Ok || r.Elements.isEmpty() || r.Elements.last().Kind() != Kind)
            continue;
        QAction *source = items.value(name);
        QString caption = name;
        // Qt takes a single & in an action's text as the mark of a shortcut letter, so a&b has to
        // be passed as a&&b. The main window's own caption is used unchanged when there is one.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        for (QMenu *menu : {ObjectMenu, Editor->popOutput}) {
            if (!menu)
                continue;
            QAction *a = menu->addAction(source ? source->text() : caption);
            a->setObjectName(QStringLiteral("mnuReport"));
            a->setProperty("commandName", name);
            a->setData(source ? source->data() : QVariant(XlsDefMenuTag(XlsDefPath(name))));
            if (source)
                a->setShortcut(source->shortcut());
            if (TkdMainForm *host = TkdMainForm::Instance())
                a->setIcon(host->Image(44));
            // With the editor as context object, Qt drops the connection when the editor is
            // destroyed, so the captured pointer is not used after that. The name is captured by
            // value because the loop's variable is gone by then.
            QObject::connect(a, &QAction::triggered, Editor, [Editor, name, Snapshot] {
                GuardedCall([&] { WriteEditorDocument(Editor, name, Snapshot); });
            });
            // Entries of the output menu are not collected, so they stay usable for a new object;
            // WriteEditorDocument handles that case itself.
            if (menu == ObjectMenu)
                objectEntries << a;
        }
    }
    // The object menu's entries need an object the server holds.
    for (QAction *a : objectEntries)
        Editor->AddExistingOnlyAction(a);
}

/*
 * Shows what a database object uses and what uses it as two trees, read from PostgreSQL's
 * pg_depend. ShowData finds the root's OID through FindRoot, then BuildTree runs WalkCrossTree
 * once per direction. The walk asks Children for a whole level at a time and hands each accepted
 * child to a callback that makes the node. Children lets Resolve turn raw catalog and OID pairs
 * into names and types, which the catalog object remembers for both trees. CrossLines feeds the
 * same walk into text lines instead of widgets. The trees share one popup menu, and FMenuTree
 * remembers which tree it acts on.
 */
#include "frames/cross_frame.h"

#include "controls/kdcomctrls.h"
#include "core/kdforms.h"
#include "core/kdsub_object.h"
#include "core/kdsub_options.h"
#include "frames/frame_support.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// An OID is unique only within its catalog, so the key carries both: "pg_class" and 16384 give
// "pg_class:16384".
QString KeyOf(const QString &catalog, quint32 oid)
{
    return catalog + QLatin1Char(':') + QString::number(oid);
}

// Root lookups by object-type code.
const char *RootSql(int code)
{
    // Functions (52) have no case here, because overloads need their argument types compared and
    // FindRoot builds that lookup itself. Codes without a case go to pg_class, which holds tables,
    // indexes, views and sequences alike. The order in which the parameters first appear must
    // match the value list FindRoot passes.
    switch (code) {
    case 55:
        return "SELECT x.oid FROM pg_type x LEFT OUTER JOIN pg_namespace ns ON ns.oid = x.typnamespace "
               "WHERE ns.nspname = :schema AND x.typname = :objname";
    case 57:
        return "SELECT x.oid FROM pg_trigger x LEFT OUTER JOIN pg_class c ON c.oid = x.tgrelid "
               "LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace "
               "WHERE ns.nspname = :schema AND c.relname = :table AND x.tgname = :objname";
    case 127:
        return "SELECT re.oid FROM pg_rewrite re LEFT JOIN pg_class c ON re.ev_class = c.oid "
               "LEFT JOIN pg_namespace ns ON c.relnamespace = ns.oid "
               "WHERE ns.nspname = :schema AND c.relname = :table AND re.rulename = :objname";
    default:
        return "SELECT c.oid FROM pg_class c LEFT OUTER JOIN pg_namespace ns ON ns.oid = c.relnamespace "
               "WHERE ns.nspname = :nspname AND c.relname = :relname";
    }
}

// The argument type names of a function in argument order, joined with ",".
const char *FunctionArgsExpr =
    "COALESCE((SELECT string_agg(t.typname, ',' ORDER BY a.n) "
    "FROM unnest(COALESCE(x.proallargtypes, x.proargtypes::oid[])) WITH ORDINALITY AS a(typ, n) "
    "JOIN pg_type t ON t.oid = a.typ), '')";

// What the objects of a level use. A view is represented by its "_RETURN" rule; the
// dependencies of a table's column defaults count as the table's own.
const char *UsesSql =
    "WITH k AS (SELECT k.n, CASE WHEN rw.oid IS NULL THEN k.cls ELSE 'pg_rewrite'::regclass END AS cls, "
    "COALESCE(rw.oid, k.obj) AS obj "
    "FROM unnest(CAST(:CATS AS regclass[]), CAST(:OIDS AS oid[])) WITH ORDINALITY AS k(cls, obj, n) "
    "LEFT JOIN pg_rewrite rw ON k.cls = 'pg_class'::regclass AND rw.ev_class = k.obj AND rw.rulename = '_RETURN') "
    "SELECT k.n, c.relname, d.refobjid FROM k "
    "JOIN pg_depend d ON d.classid = k.cls AND d.objid = k.obj "
    "JOIN pg_class c ON c.oid = d.refclassid "
    "UNION "
    "SELECT k.n, c.relname, d.refobjid FROM k "
    "JOIN pg_attrdef a ON k.cls = 'pg_class'::regclass AND a.adrelid = k.obj "
    "JOIN pg_depend d ON d.classid = 'pg_attrdef'::regclass AND d.objid = a.oid "
    "JOIN pg_class c ON c.oid = d.refclassid "
    "ORDER BY 1, 2, 3";

// What uses the objects of a level. A view reached through its rule stands for the view.
const char *UsedBySql =
    "WITH k AS (SELECT k.n, CASE WHEN rw.oid IS NULL THEN k.cls ELSE 'pg_class'::regclass END AS cls, "
    "COALESCE(rw.ev_class, k.obj) AS obj "
    "FROM unnest(CAST(:CATS AS regclass[]), CAST(:OIDS AS oid[])) WITH ORDINALITY AS k(cls, obj, n) "
    "LEFT JOIN pg_rewrite rw ON k.cls = 'pg_rewrite'::regclass AND rw.oid = k.obj AND rw.rulename = '_RETURN') "
    "SELECT k.n, c.relname, d.objid FROM k "
    "JOIN pg_depend d ON d.refclassid = k.cls AND d.refobjid = k.obj "
    "JOIN pg_class c ON c.oid = d.classid "
    "UNION "
    "SELECT k.n, c.relname, d.objid FROM k "
    "JOIN pg_attrdef a ON k.cls = 'pg_class'::regclass AND a.adrelid = k.obj "
    "JOIN pg_depend d ON d.refclassid = 'pg_attrdef'::regclass AND d.refobjid = a.oid "
    "JOIN pg_class c ON c.oid = d.classid "
    "ORDER BY 1, 2, 3";

// One branch of the resolving statement per catalog; :P is replaced by the catalog's own
// parameter name. Columns: catalog, oid, nspname, objname, objtype, objsubtype, add_info,
// add_oid, argument types.
struct TResolveBranch
{
    // Compared with TRefObj::sCatalog to decide whether the branch is needed at all.
    const char *Catalog;
    // Must contain the parameter as ":P" followed by a blank, since Resolve replaces exactly that
    // text.
    const char *Sql;
};
// The chosen branches are joined with UNION ALL, so each must deliver the same nine columns in the
// same order and with the same types, hence the casts on constants. Rows a WHERE clause leaves
// out, such as TOAST tables or the row type of an ordinary table, stay unresolved and never reach
// a tree. A "_RETURN" rule comes back as a VIEW under the view's name, any other rule as a RULE.
// Only the pg_attrdef branch fills add_oid, with the OID of the owning table.
const TResolveBranch ResolveBranches[] = {
    {"pg_class",
     "SELECT 'pg_class'::text, x.oid, nsp.nspname::text, x.relname::text, 'CLASS'::text, x.relkind::text, "
     "''::text, 0::oid, ''::text FROM pg_class x LEFT JOIN pg_namespace nsp ON x.relnamespace = nsp.oid "
     "WHERE x.oid = ANY(CAST(:P AS oid[])) AND x.relkind NOT IN ('t')"},
    {"pg_attrdef",
     "SELECT 'pg_attrdef'::text, x.oid, nsp.nspname::text, c.relname::text, 'CLASS'::text, c.relkind::text, "
     "''::text, c.oid, ''::text FROM pg_attrdef x LEFT JOIN pg_class c ON x.adrelid = c.oid "
     "LEFT JOIN pg_namespace nsp ON c.relnamespace = nsp.oid "
     "WHERE x.oid = ANY(CAST(:P AS oid[])) AND c.relkind NOT IN ('t')"},
    {"pg_proc",
     "SELECT 'pg_proc'::text, x.oid, nsp.nspname::text, x.proname::text, 'FUNCTION'::text, ''::text, ''::text, "
     "0::oid, %ARGS% FROM pg_proc x LEFT JOIN pg_namespace nsp ON x.pronamespace = nsp.oid "
     "WHERE x.oid = ANY(CAST(:P AS oid[]))"},
    {"pg_trigger",
     "SELECT 'pg_trigger'::text, x.oid, nsp.nspname::text, x.tgname::text, 'TRIGGER'::text, ''::text, "
     "c.relname::text, 0::oid, ''::text FROM pg_trigger x LEFT JOIN pg_class c ON x.tgrelid = c.oid "
     "LEFT JOIN pg_namespace nsp ON c.relnamespace = nsp.oid WHERE x.oid = ANY(CAST(:P AS oid[]))"},
    {"pg_type",
     "SELECT 'pg_type'::text, x.oid, nsp.nspname::text, x.typname::text, 'TYPE'::text, ''::text, ''::text, "
     "0::oid, ''::text FROM pg_type x LEFT JOIN pg_namespace nsp ON x.typnamespace = nsp.oid "
     "LEFT JOIN pg_class c ON x.typrelid = c.oid "
     "WHERE (c.relkind = 'c' OR x.typtype = 'e' OR x.typtype = 'r' OR x.typtype = 'p' OR (x.typtype = 'b' "
     "AND x.typcategory NOT IN ('A','B','C','D','E','G','I','N','P','R','S','T','V','X'))) "
     "AND x.oid = ANY(CAST(:P AS oid[]))"},
    {"pg_rewrite",
     "SELECT 'pg_rewrite'::text, x.oid, nsp.nspname::text, "
     "CASE x.rulename WHEN '_RETURN' THEN c.relname ELSE x.rulename END::text, "
     "CASE x.rulename WHEN '_RETURN' THEN 'VIEW' ELSE 'RULE' END::text, ''::text, c.relname::text, 0::oid, "
     "''::text FROM pg_rewrite x LEFT JOIN pg_class c ON x.ev_class = c.oid "
     "LEFT JOIN pg_namespace nsp ON c.relnamespace = nsp.oid WHERE x.oid = ANY(CAST(:P AS oid[]))"},
};

// The type of a relation kind; empty for kinds that are not shown.
QString TypeOfRelkind(const QString &kind)
{
    // The partitioned forms "p" and "I" count as plain tables and indexes, so they follow the same
    // filter buttons.
    if (kind == u"r" || kind == u"t" || kind == u"f" || kind == u"p")
        return QStringLiteral("TABLE");
    if (kind == u"i" || kind == u"I")
        return QStringLiteral("INDEX");
    if (kind == u"S")
        return QStringLiteral("SEQUENCE");
    if (kind == u"v")
        return QStringLiteral("VIEW");
    // A composite type has its own pg_class row, so one reached through that row is still shown as
    // a type.
    if (kind == u"c")
        return QStringLiteral("TYPE");
    // WalkCrossTree skips objects with an empty type, so a kind without a case, such as "m", gets
    // no node and is not followed further.
    return QString();
}

// Must name the catalog in which FindRoot looks up the same code. The OID means nothing without
// it, and Children would otherwise search pg_depend under the wrong class.
QString RootCatalog(int code)
{
    switch (code) {
    case 52: return QStringLiteral("pg_proc");
    case 55: return QStringLiteral("pg_type");
    case 57: return QStringLiteral("pg_trigger");
    case 127: return QStringLiteral("pg_rewrite");
    default: return QStringLiteral("pg_class");
    }
}

} // namespace

// The result is both the label of a node and the sort text in Children, so a change here also
// changes the order of siblings. For schema "public", a function f gives "public.f(int4,text)", a
// trigger trg on table t gives "public.t.trg", and a table t gives "public.t".
QString CrossDisplayText(int code, const QString &schema, const QString &name, const QString &table,
                         const QString &args)
{
    switch (code) {
    case 52:
        return schema + QLatin1Char('.') + name + QLatin1Char('(') + args + QLatin1Char(')');
    case 57:
    case 127:
        return schema + QLatin1Char('.') + table + QLatin1Char('.') + name;
    default:
        return schema + QLatin1Char('.') + name;
    }
}

// ---------------------------------------------------------------------------------------------

TRefObj TCrossCatalog::FindRoot(int code, const QString &schema, const QString &name, const QString &table,
                                const QString &args, quint32 oid)
{
    // The descriptive fields are filled from the arguments before any lookup, so the caller gets
    // them back even when the object is not found.
    TRefObj root;
    root.sType = NameOfObjectType(code);
    root.sSchema = schema;
    root.sName = name;
    root.sTable = table;
    root.sFncArg = args;
    if (code == 52) {
        // A caller that already knows the function's OID saves the query, and with it the
        // comparison of argument types.
        if (oid == 0) {
            const QString sql = QStringLiteral("SELECT x.oid, ") + QLatin1String(FunctionArgsExpr) +
                                QStringLiteral(" FROM pg_proc x JOIN pg_namespace ns ON ns.oid = x.pronamespace "
                                               "WHERE ns.nspname = :SCHEMA AND x.proname = :NAME ORDER BY x.oid");
            // The second column holds the argument types in the form the args parameter is
            // compared with. It is read for all overloads at once, so no further query is needed
            // to choose between them.
            const QList<TFrameRow> rows = ReadFrameRows(FConn, sql, {schema, name});
            // A single function of that name is taken without looking at args. With several, the
            // text must match exactly: "int4,text" selects f(int4,text), while "int4, text" with a
            // blank selects none and leaves oid at 0.
            if (rows.size() == 1)
                oid = rows.first().value(0).toUInt();
            else
                for (const TFrameRow &r : rows)
                    if (r.value(1).toString() == args) {
                        oid = r.value(0).toUInt();
                        break;
                    }
        }
    } else {
        // Parameters take their values in order of first appearance.
        const QStringList ordered = (code == 57 || code == 127) ? QStringList{schema, table, name}
                                                                 : QStringList{schema, name};
        const QList<TFrameRow> rows = ReadFrameRows(FConn, QString::fromLatin1(RootSql(code)), ordered);
        // A row found here replaces the OID passed in.
        if (!rows.isEmpty())
            oid = rows.first().value(0).toUInt();
    }
    // Without an OID the catalog fields stay unset and nOid is not assigned here. WalkCrossTree
    // returns at once for a root whose nOid is 0, which leaves the root node without children.
    if (oid != 0) {
        root.sCatalog = RootCatalog(code);
        root.sKeyCatalog = root.sCatalog;
        root.nOid = oid;
    }
    return root;
}

// Fills FResolved and FUnresolvable for the given entries with at most one query, however many
// catalogs they come from. Entries found in either are not asked for again, so repeated objects on
// deeper levels and in the second tree cost nothing.
void TCrossCatalog::Resolve(const QList<TRefObj> &entries)
{
    // The OIDs still unknown, per catalog that has a branch.
    QHash<QString, QList<quint32>> wanted;
    QSet<QString> seen;
    for (const TRefObj &e : entries) {
        const QString key = KeyOf(e.sCatalog, e.nOid);
        // The seen set catches duplicates within this call; the two members catch those of earlier
        // calls.
        if (FResolved.contains(key) || FUnresolvable.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        wanted[e.sCatalog] << e.nOid;
    }
    QStringList branches, values;
    for (const TResolveBranch &b : ResolveBranches) {
        const QString catalog = QString::fromLatin1(b.Catalog);
        // Only catalogs with open OIDs add a branch, so the statement stays as short as the level
        // allows.
        if (!wanted.contains(catalog))
            continue;
        QString sql = QString::fromLatin1(b.Sql);
        // Only the pg_proc branch contains this placeholder; for the others the call changes
        // nothing.
        sql.replace(QStringLiteral("%ARGS%"), QLatin1String(FunctionArgsExpr));
        // The number is the count of branches so far, taken before this one is appended, so it
        // equals the index of its value: the first branch gets :P0 and values[0], the second :P1
        // and values[1]. The blank in the pattern keeps the replacement to the bare parameter.
        sql.replace(QStringLiteral(":P "), QStringLiteral(":P%1 ").arg(branches.size()));
        branches << sql;
        values << OidArrayText(wanted.value(catalog));
    }
    // This also covers catalogs without a branch, such as pg_namespace, on which nearly every
    // object depends. They are settled here once and not looked at again.
    for (const QString &key : seen)
        FUnresolvable.insert(key); // replaced below by every row found
    // Every entry was already known or belongs to a catalog without a branch, so there is no
    // statement to run.
    if (branches.isEmpty())
        return;
    const QList<TFrameRow> rows = ReadFrameRows(FConn, branches.join(QStringLiteral(" UNION ALL ")), values);
    for (const TFrameRow &r : rows) {
        TRefObj obj;
        obj.sCatalog = r.value(0).toString();
        obj.nOid = r.value(1).toUInt();
        obj.sKeyCatalog = obj.sCatalog;
        obj.sSchema = r.value(2).toString();
        obj.sName = r.value(3).toString();
        const QString objtype = r.value(4).toString();
        if (objtype == u"CLASS") {
            const quint32 addOid = r.value(7).toUInt();
            // For the default with OID 500 of table 300, sCatalog stays "pg_attrdef" while nOid
            // becomes 300 and sKeyCatalog "pg_class". The next level therefore asks for the
            // dependencies of the table, not of the default.
            if (addOid > 0) {
                obj.nOid = addOid; // a column default stands for its table
                obj.sKeyCatalog = QStringLiteral("pg_class");
            }
            obj.sType = TypeOfRelkind(r.value(5).toString());
        } else {
            obj.sType = objtype;
        }
        // The display text of these two types includes the table, and OpenNode passes it on. For a
        // view the same column only repeats the view's own name, so it is not taken over.
        if (obj.sType == u"TRIGGER" || obj.sType == u"RULE")
            obj.sTable = r.value(6).toString();
        if (obj.sType == u"FUNCTION")
            obj.sFncArg = r.value(8).toString();
        // The key uses the OID of the row, not obj.nOid, which may have been switched to the
        // table. Children looks entries up by the pair that pg_depend gave, here "pg_attrdef:500",
        // and would miss a key built from the table's OID.
        const QString key = KeyOf(obj.sCatalog, r.value(1).toUInt());
        FUnresolvable.remove(key);
        FResolved.insert(key, obj);
    }
}

// Returns one list per node, in the order of nodes: what each uses, or what uses it. Both SQL
// texts number their input keys, so one query serves the whole level.
QList<QList<TRefObj>> TCrossCatalog::Children(bool uses, const QList<TRefObj> &nodes)
{
    QList<QList<TRefObj>> result(nodes.size());
    if (nodes.isEmpty())
        return result;
    // One key per distinct object of the level; the rows are shared out to its nodes after.
    QHash<QString, int> keyIndex;
    QList<QString> keyCats;
    QList<quint32> keyOids;
    QList<int> nodeKey;
    for (const TRefObj &n : nodes) {
        // sKeyCatalog and nOid form the pair to search pg_depend with; sCatalog may still name the
        // catalog the object was first reached through.
        const QString key = KeyOf(n.sKeyCatalog, n.nOid);
        auto it = keyIndex.find(key);
        if (it == keyIndex.end()) {
            it = keyIndex.insert(key, int(keyCats.size()));
            keyCats << n.sKeyCatalog;
            keyOids << n.nOid;
        }
        // Records for each node which key answers it. Nodes A, B, A give the keys A, B and the
        // indexes 0, 1, 0, so A is queried once and its list is used twice.
        nodeKey << it.value();
    }
    // keyCats and keyOids are unnested side by side in the SQL, so the two arrays must keep the
    // same length and order.
    const QString cats = QLatin1Char('{') + QStringList(keyCats).join(QLatin1Char(',')) + QLatin1Char('}');
    const QList<TFrameRow> rows =
        ReadFrameRows(FConn, QString::fromLatin1(uses ? UsesSql : UsedBySql), {cats, OidArrayText(keyOids)});

    QList<QList<TRefObj>> perKey(keyCats.size());
    QList<TRefObj> all;
    for (const TFrameRow &r : rows) {
        TRefObj e;
        e.sCatalog = r.value(1).toString();
        e.nOid = r.value(2).toUInt();
        // WITH ORDINALITY counts from 1 and the list from 0, so key number 1 belongs to perKey[0].
        perKey[r.value(0).toInt() - 1] << e;
        all << e;
    }
    // All keys are resolved together before any sorting, because the sort needs types and names
    // that the dependency rows do not carry.
    Resolve(all);
    for (QList<TRefObj> &list : perKey) {
        for (TRefObj &e : list) {
            const auto it = FResolved.constFind(KeyOf(e.sCatalog, e.nOid));
            // An entry that was not resolved keeps its empty type and name, by which WalkCrossTree
            // drops it.
            if (it != FResolved.constEnd())
                e = it.value();
        }
        // Groups siblings by the catalog they were reached through, then orders them by label. A
        // table found through a column default sorts under "pg_attrdef" and so stands before those
        // found through "pg_class". Unresolved entries of one catalog compare equal and keep the
        // order of the query.
        std::stable_sort(list.begin(), list.end(), [](const TRefObj &a, const TRefObj &b) {
            if (a.sCatalog != b.sCatalog)
                return a.sCatalog < b.sCatalog;
            const int ca = ObjectTypeOfName(a.sType), cb = ObjectTypeOfName(b.sType);
            return CrossDisplayText(ca, a.sSchema, a.sName, a.sTable, a.sFncArg) <
                   CrossDisplayText(cb, b.sSchema, b.sName, b.sTable, b.sFncArg);
        });
    }
    for (int i = 0; i < nodes.size(); ++i)
        result[i] = perKey[nodeKey[i]];
    return result;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Item role under which BuildTree stores a node's TRefObj and NodeObject reads it back. The type
// code is kept separately through SetData.
constexpr int RefObjRole = Qt::UserRole + 10;

// Buttons start checked, so the first load shows all types until the user switches some off.
QToolButton *FilterButton(QToolBar *bar, const QString &objectName, const QString &text, int image)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(objectName);
    b->setText(text);
    b->setToolTip(text);
    b->setIcon(FrameImage(image));
    b->setCheckable(true);
    b->setChecked(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(b);
    return b;
}

TkdTreeView *CrossTree(QWidget *parent, const QString &name)
{
    auto *t = new TkdTreeView(parent);
    t->setObjectName(name);
    t->setHeaderHidden(true);
    t->setIndentation(19);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setContextMenuPolicy(Qt::DefaultContextMenu);
    return t;
}
} // namespace

// The panels are built before the menu and the double-click connections, because the panel lambda
// is what sets lstTree1 and lstTree2.
TfraCross::TfraCross(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("fraCross"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    pnlTop = new QGroupBox(QStringLiteral("表示対象オブジェクト"), this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto *topLayout = new QHBoxLayout(pnlTop);
    topLayout->setContentsMargins(4, 2, 4, 2);
    auto *bar = new QToolBar(pnlTop);
    bar->setObjectName(QStringLiteral("pnlTree1Obj"));
    btnTree1Table = FilterButton(bar, QStringLiteral("btnTree1Table"), QStringLiteral("テーブル"), 45);
    btnTree1Index = FilterButton(bar, QStringLiteral("btnTree1Index"), QStringLiteral("インデックス"), 46);
    btnTree1View = FilterButton(bar, QStringLiteral("btnTree1View"), QStringLiteral("ビュー"), 47);
    btnTree1Func = FilterButton(bar, QStringLiteral("btnTree1Func"), QStringLiteral("ファンクション"), 52);
    btnTree1Type = FilterButton(bar, QStringLiteral("btnTree1Type"), QStringLiteral("タイプ"), 55);
    btnTree1Trigger = FilterButton(bar, QStringLiteral("btnTree1Trigger"), QStringLiteral("トリガー"), 57);
    btnTree1Seq = FilterButton(bar, QStringLiteral("btnTree1Seq"), QStringLiteral("シーケンス"), 58);
    btnTree1Rule = FilterButton(bar, QStringLiteral("btnTree1Rule"), QStringLiteral("ルール"), 127);
    topLayout->addWidget(bar);
    layout->addWidget(pnlTop);

    splTree = new QSplitter(Qt::Horizontal, this);
    splTree->setObjectName(QStringLiteral("splTree"));
    // Together with the minimum width of each panel this keeps either tree from being dragged out
    // of sight.
    splTree->setChildrenCollapsible(false);
    // The label and tree parameters are references to pointers, so each call sets the frame's own
    // members.
    auto panel = [this](const QString &name, const QString &heading, QLabel *&label, TkdTreeView *&tree,
                        const QString &treeName) {
        auto *p = new QWidget(splTree);
        p->setObjectName(name);
        p->setMinimumWidth(30);
        auto *l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(1);
        label = new QLabel(heading, p);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Raised);
        l->addWidget(label);
        tree = CrossTree(p, treeName);
        // The filter on this frame opens the shared menu and records which tree last had the
        // focus.
        tree->installEventFilter(this);
        l->addWidget(tree, 1);
        return p;
    };
    pnlTree1 = panel(QStringLiteral("pnlTree1"), QStringLiteral(" 【 参\u3000照 】"), lblTree1, lstTree1,
                     QStringLiteral("lstTree1"));
    pnlTree2 = panel(QStringLiteral("pnlTree2"), QStringLiteral(" 【 被参照 】"), lblTree2, lstTree2,
                     QStringLiteral("lstTree2"));
    layout->addWidget(splTree, 1);

    popTree = new QMenu(this);
    popTree->setObjectName(QStringLiteral("popTree"));
    QAction *popOpen = popTree->addAction(FrameImage(17), QStringLiteral("オブジェクト情報を表示"));
    popOpen->setObjectName(QStringLiteral("popOpen"));
    popTree->addSeparator();
    QAction *popExpand = popTree->addAction(QStringLiteral("開く"));
    popExpand->setObjectName(QStringLiteral("popExpand"));
    QAction *popCollapse = popTree->addAction(QStringLiteral("閉じる"));
    popCollapse->setObjectName(QStringLiteral("popCollapse"));
    QAction *popExpandAll = popTree->addAction(QStringLiteral("全て開く"));
    popExpandAll->setObjectName(QStringLiteral("popExpandAll"));
    QAction *popCollapseAll = popTree->addAction(QStringLiteral("全て閉じる"));
    popCollapseAll->setObjectName(QStringLiteral("popCollapseAll"));
    connect(popOpen, &QAction::triggered, this, [this] { GuardedCall([this] { popOpenClick(); }); });
    connect(popExpand, &QAction::triggered, this, [this] { popExpandClick(); });
    connect(popCollapse, &QAction::triggered, this, [this] { popCollapseClick(); });
    connect(popExpandAll, &QAction::triggered, this, [this] { popExpandAllClick(); });
    connect(popCollapseAll, &QAction::triggered, this, [this] { popCollapseAllClick(); });
    // The lambda captures its tree, so a double click opens from that tree whatever FocusedTree
    // would answer.
    for (TkdTreeView *tree : {lstTree1, lstTree2})
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree](QTreeWidgetItem *, int) {
            GuardedCall([this, tree] { OpenNode(tree); });
        });
}

void TfraCross::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FrameResize();
}

// Runs on every resize of the frame and splits the space evenly again, which discards a position
// the user dragged. The right side takes the odd pixel: a width of 806 with a handle of 5 gives
// 400 and 401.
void TfraCross::FrameResize()
{
    const int half = (splTree->width() - splTree->handleWidth()) / 2;
    splTree->setSizes({half, splTree->width() - splTree->handleWidth() - half});
}

bool TfraCross::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::ContextMenu && (watched == lstTree1 || watched == lstTree2)) {
        // Must be set before the menu shows, since its actions may run while neither tree has the
        // focus and FocusedTree then falls back to this pointer.
        FMenuTree = static_cast<TkdTreeView *>(watched);
        popTree->popup(static_cast<QContextMenuEvent *>(e)->globalPos());
        // The event ends here, so the tree and its parents do not handle the same request again.
        return true;
    }
    if (e->type() == QEvent::FocusIn && (watched == lstTree1 || watched == lstTree2))
        FMenuTree = static_cast<TkdTreeView *>(watched);
    return QWidget::eventFilter(watched, e);
}

// The button states are read while the trees are built, so a toggle takes effect with the next
// ShowData. The names must match those that Resolve puts into sType; a type without a button
// counts as shown.
bool TfraCross::TypeShown(const QString &type) const
{
    const std::pair<const char *, QToolButton *> buttons[] = {
        {"TABLE", btnTree1Table}, {"INDEX", btnTree1Index},     {"VIEW", btnTree1View}, {"FUNCTION", btnTree1Func},
        {"TYPE", btnTree1Type},   {"TRIGGER", btnTree1Trigger}, {"SEQUENCE", btnTree1Seq}, {"RULE", btnTree1Rule}};
    for (const auto &[name, button] : buttons)
        if (type == QLatin1String(name))
            return button->isChecked();
    return true;
}

// A null node gives an empty TRefObj, and so does the root, because BuildTree stores the object
// only on the nodes it creates.
TRefObj TfraCross::NodeObject(const TkdTreeNode *node)
{
    return node ? node->data(0, RefObjRole).value<TRefObj>() : TRefObj();
}

// Walks breadth first so that each level costs one call of Children. Node 0 stands for the root,
// and Add must return a number that later calls can receive as parent. The depth limit is what
// ends cycles, as two objects that use each other would otherwise alternate forever.
void WalkCrossTree(TCrossCatalog &Catalog, const TRefObj &Root, bool Uses, int Levels,
                   const std::function<bool(const QString &Type)> &Shown, const TCrossAdd &Add)
{
    if (Root.nOid == 0)
        return;
    QList<int> levelNodes{0};
    QList<TRefObj> levelObjs{Root};
    for (int level = 0; !levelNodes.isEmpty(); ++level) {
        const QList<QList<TRefObj>> children = Catalog.Children(Uses, levelObjs);
        QList<int> nextNodes;
        QList<TRefObj> nextObjs;
        for (int i = 0; i < levelNodes.size(); ++i) {
            const TRefObj &own = levelObjs[i];
            for (const TRefObj &c : children[i]) {
                // A child rejected here is not followed either, so whatever is reachable only
                // through a hidden type is missing from the tree as well.
                if (c.sType.isEmpty() || c.sName.isEmpty() || c.sSchema.isEmpty() || !Shown(c.sType))
                    continue;
                // A view's "_RETURN" rule depends on the view itself and resolves to the view's
                // name, so without this test a view would be listed under itself.
                if (c.sName == own.sName && c.sSchema == own.sSchema)
                    continue; // never its own child
                const int code = ObjectTypeOfName(c.sType);
                const int node = Add(levelNodes[i], code, c, CrossDisplayText(code, c.sSchema, c.sName, c.sTable, c.sFncArg));
                // With Levels at 2, children (level 0) are queued because 1 < 2, and grandchildren
                // (level 1) are added but not queued. The next level is then empty and the loop
                // ends. Direct children are added even when Levels is 0.
                if (level + 1 < Levels) {
                    nextNodes << node;
                    nextObjs << c;
                }
            }
        }
        levelNodes = nextNodes;
        levelObjs = nextObjs;
    }
}

// Applies no type filter, so the lines do not depend on the buttons of any frame. A root that was
// not found gives an empty list.
QList<TCrossLine> CrossLines(TCrossCatalog &Catalog, const TRefObj &Root, bool Uses, int Levels)
{
    // The nodes come level by level; the lines follow the tree depth first.
    struct TNode {
        QString Text;
        QList<int> Children;
    };
    // Entry 0 is a placeholder for the root, matching the parent number 0 of the walk. It gets no
    // line of its own, and its direct children are reported as level 1.
    QList<TNode> nodes{TNode()};
    WalkCrossTree(Catalog, Root, Uses, Levels, [](const QString &) { return true; },
                  [&](int parent, int, const TRefObj &, const QString &text) {
                      nodes << TNode{text, {}};
                      const int id = int(nodes.size()) - 1;
                      nodes[parent].Children << id;
                      return id;
                  });
    QList<TCrossLine> lines;
    std::function<void(int, int)> walk = [&](int id, int level) {
        for (int child : nodes[id].Children) {
            lines << TCrossLine{level, nodes[child].Text};
            walk(child, level + 1);
        }
    };
    walk(0, 1);
    return lines;
}

void TfraCross::BuildTree(TCrossCatalog &catalog, TkdTreeView *tree, TkdTreeNode *root, const TRefObj &rootObj,
                          bool uses)
{
    Q_UNUSED(tree);
    // The position in this list is the node number the walk works with, so the root must come
    // first and each new node must be appended before its index is returned.
    QList<TkdTreeNode *> nodes{root};
    WalkCrossTree(catalog, rootObj, uses, TkdOption::Global().CrossLevel,
                  [this](const QString &type) { return TypeShown(type); },
                  [&](int parent, int code, const TRefObj &c, const QString &text) {
                      auto *node = new TkdTreeNode(nodes[parent], text);
                      node->SetData(code);
                      node->setIcon(0, FrameImage(code));
                      node->setData(0, RefObjRole, QVariant::fromValue(c));
                      nodes << node;
                      return int(nodes.size()) - 1;
                  });
}

// Reloads both trees for one object, taking its type code from the host form. Every normal return
// gives an empty string; failures leave as exceptions.
QString TfraCross::ShowData(const QString &Schema, const QString &ObjName, const QString &ObjTable,
                            const QString &ObjPalams, quint32 ObjOid)
{
    TkdForm *host = FrameHost(this);
    if (!host)
        return QString();
    FOwnerForm = host->OwnerForm();
    FObjType = host->ObjType();

    TkdWaitCursor wait;
    lstTree1->setUpdatesEnabled(false);
    lstTree2->setUpdatesEnabled(false);
    // The destructor turns painting back on at every exit, including the early return and the
    // rethrow below, so neither tree can stay frozen.
    struct Updates {
        TfraCross *f;
        ~Updates()
        {
            f->lstTree1->setUpdatesEnabled(true);
            f->lstTree2->setUpdatesEnabled(true);
        }
    } updates{this};
    // Cleared before the owner form is checked, so a frame without one ends up empty rather than
    // showing the previous object.
    lstTree1->clear();
    lstTree2->clear();
    if (!FOwnerForm)
        return QString();

    const QString text = CrossDisplayText(FObjType, Schema, ObjName, ObjTable, ObjPalams);
    try {
        // One catalog serves both directions, so names resolved for the first tree are reused in
        // the second. It lives only for this call, and a reload therefore reads the database
        // afresh.
        TCrossCatalog catalog(FOwnerForm);
        const TRefObj rootObj = catalog.FindRoot(FObjType, Schema, ObjName, ObjTable, ObjPalams, ObjOid);
        for (auto [tree, uses] : {std::pair{lstTree1, true}, std::pair{lstTree2, false}}) {
            TkdTreeNode *root = tree->AddNode(nullptr, text);
            root->SetData(FObjType);
            root->setIcon(0, FrameImage(FObjType));
            BuildTree(catalog, tree, root, rootObj, uses);
            tree->expandAll();
        }
    } catch (...) {
        // Nothing of a half load stays on screen.
        lstTree1->clear();
        lstTree2->clear();
        throw;
    }
    return QString();
}

// The tree with the focus wins; otherwise the one that last had it or opened the menu. The callers
// accept a null result.
TkdTreeView *TfraCross::FocusedTree() const
{
    if (lstTree1->hasFocus())
        return lstTree1;
    if (lstTree2->hasFocus())
        return lstTree2;
    return FMenuTree;
}

void TfraCross::OpenNode(TkdTreeView *tree)
{
    if (!tree || !FOwnerForm)
        return;
    auto *node = dynamic_cast<TkdTreeNode *>(tree->currentItem());
    // A current item need not be selected, so both are checked before anything opens. The root is
    // the object already on display.
    if (!node || !node->isSelected() || !node->parent())
        return; // nothing selected, or the root
    const TRefObj obj = NodeObject(node);
    const int code = node->Data().toInt();
    // Only a function needs its OID, to tell overloads apart. For a view reached through its rule
    // nOid is the OID of the rule, so it is not passed on as the view's.
    const quint32 oid = code == 52 ? obj.nOid : 0;
    const QString table = (code == 57 || code == 127) ? obj.sTable : QString();
    FOwnerForm->OpenObject(code, obj.sSchema, obj.sName, TkdOption::Global().OpenMode, true, 0, oid, table);
}

void TfraCross::popOpenClick()
{
    OpenNode(FocusedTree());
}

namespace {
// Returns null for a missing tree, no current item, or a current item that is not selected; the
// four expand and collapse actions then do nothing.
QTreeWidgetItem *SelectedItem(TkdTreeView *tree)
{
    if (!tree)
        return nullptr;
    QTreeWidgetItem *item = tree->currentItem();
    return item && item->isSelected() ? item : nullptr;
}
// Includes the item itself and recurses through all its descendants, so a branch collapsed this
// way reopens with its lower levels closed.
void SetSubtreeExpanded(QTreeWidgetItem *item, bool expanded)
{
    item->setExpanded(expanded);
    for (int i = 0; i < item->childCount(); ++i)
        SetSubtreeExpanded(item->child(i), expanded);
}
} // namespace

void TfraCross::popExpandClick()
{
    if (QTreeWidgetItem *item = SelectedItem(FocusedTree()))
        item->setExpanded(true);
}

void TfraCross::popCollapseClick()
{
    if (QTreeWidgetItem *item = SelectedItem(FocusedTree()))
        item->setExpanded(false);
}

void TfraCross::popExpandAllClick()
{
    if (QTreeWidgetItem *item = SelectedItem(FocusedTree()))
        SetSubtreeExpanded(item, true);
}

void TfraCross::popCollapseAllClick()
{
    if (QTreeWidgetItem *item = SelectedItem(FocusedTree()))
        SetSubtreeExpanded(item, false);
}

/*
 * Builds the list of object privileges a role holds and revokes chosen lines of it. One catalog
 * statement gives a row per object and grantor; these rows are expanded into one line per
 * privilege, which the model keeps and the list widget shows. The widget only signals that a
 * revoke is wanted; the selected lines then have to be handed to the revoke function. That
 * function groups them by object, refuses before any change if a grantor cannot be acted as, and
 * otherwise compares the access lists before and after inside one transaction. A line therefore
 * carries all that a revoke needs: keyword, grantor, object text, kind and OID.
 */
#include "editors/role_objpriv.h"

#include "core/kdforms.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"
#include "editors/grant_apply.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>
#include <stdexcept>

namespace {

// The privileges the list knows, in the order an object's lines are written.
const char *const kKeywords[] = {"DELETE",  "EXECUTE", "INSERT",   "REFERENCES", "SELECT",
                                 "TRIGGER", "TRUNCATE", "UPDATE", "USAGE"};

// What the owner of an object without an access list holds implicitly, by kind.
QStringList OwnerPrivileges(const QString &kind)
{
    // These lists serve twice in ObjectPrivilegeItems: as the owner's implicit holdings and as the
    // filter of keywords a kind may show. A keyword added here must also stand in kKeywords, or no
    // line is ever written for it.
    if (kind == QLatin1String("TABLE"))
        return {QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("REFERENCES"),
                QStringLiteral("SELECT"), QStringLiteral("TRIGGER"), QStringLiteral("TRUNCATE"),
                QStringLiteral("UPDATE")};
    if (kind == QLatin1String("FUNCTION") || kind == QLatin1String("PROCEDURE"))
        return {QStringLiteral("EXECUTE")};
    if (kind == QLatin1String("SEQUENCE"))
        return {QStringLiteral("SELECT"), QStringLiteral("UPDATE"), QStringLiteral("USAGE")};
    if (kind == QLatin1String("TYPE"))
        return {QStringLiteral("USAGE")};
    // An unknown kind has no privileges, so its rows give no lines at all.
    return {};
}

// The argument types' OIDs of a routine row, as its proargtypes reads ("23 25").
QString ArgumentOids(const QString &json)
{
    QStringList oids;
    // Each element is [schema, type name, OID as text], so index 2 is the OID. Text that is not a
    // JSON array parses to an empty array and gives an empty string, as for a routine without
    // arguments.
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        oids << v.toArray().at(2).toString();
    return oids.join(QLatin1Char(' '));
}

QString ArgumentList(const QString &json)
{
    FncArgArray args;
    const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
    for (const QJsonValue &v : list) {
        const QJsonArray pair = v.toArray();
        // Every argument is marked as an input one, since proargtypes, where the list comes from,
        // holds input arguments only. The OID travels as text in the JSON and is turned back into
        // a number here.
        TFuncArgument a;
        a.strMode = QStringLiteral("i");
        a.strSchema = pair.at(0).toString();
        a.strTypeNaOri = pair.at(1).toString();
        a.intOid = quint32(pair.at(2).toString().toULongLong());
        args << a;
    }
    return FormatFunctionArgs(args, 5);
}

bool IsRoutineKind(const QString &Kind)
{
    return Kind == QLatin1String("FUNCTION") || Kind == QLatin1String("PROCEDURE");
}

QString ObjectText(const TObjectPrivilegeRow &row)
{
    // The schema is always written, so the text means the same object whatever the search path is.
    // A routine also needs its argument types, because overloads share a name: FUNCTION s.f(...)
    // is told apart from its siblings only by them.
    QString text = row.Kind + QLatin1Char(' ') + QuoteIdentifier(row.Schema) + QLatin1Char('.') + QuoteIdentifier(row.Name);
    if (IsRoutineKind(row.Kind))
        text += QLatin1Char('(') + ArgumentList(row.ArgTypes) + QLatin1Char(')');
    return text;
}

QStringList Words(const QString &commaList)
{
    // Skipping empty parts makes an empty string an empty list rather than a list with one empty
    // word; "SELECT,UPDATE" gives two words.
    return commaList.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Draws a line in red while it carries the grant option, selected or not.
class TGrantOptionTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        // The base call fills the palette, so it has to come first; the red is laid over it.
        // HighlightedText needs its own setting because a selected line is painted with that
        // colour and the model's foreground role does not reach it.
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.data(Qt::UserRole).toBool()) {
            Option->palette.setColor(QPalette::Text, QColor(255, 0, 0));
            Option->palette.setColor(QPalette::HighlightedText, QColor(255, 0, 0));
        }
    }
};

} // namespace

// Joins the object kinds with UNION ALL, then attaches the role's grants from aclexplode, grouped
// by grantor. The left join keeps an owned object even when no grant matches: held is then NULL,
// and the flag for a missing access list tells implicit ownership rights from revoked ones. The
// order of the selected columns is fixed by LoadObjectPrivileges, which reads them by position,
// and by the ORDER BY, which counts them.
QString ObjectPrivilegeSQL(int DBVer, bool MatViews)
{
    const QString relkinds = TableRelkindsSQL() + QStringLiteral(", ") + ViewRelkindsSQL()
                             + (MatViews ? QStringLiteral(", 'm'") : QString());
    // pg_proc has no prokind column before server 11, so naming it there would make the whole
    // statement fail; every routine is called a function on those servers.
    const QString routineKind = DBVer >= 110000
                                    ? QStringLiteral("CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
                                    : QStringLiteral("'FUNCTION'");
    // The condition starts with AND, so each branch must already have a WHERE; this is why the
    // routine branch says WHERE true.
    const QString userSchema = QStringLiteral(" AND ") + UserSchemasCondition(QStringLiteral("na.nspname"));
    // The first branch casts its constant and its NULL because it settles the column types for the
    // union; the bare NULLs of the later branches follow it. All branches must keep the same seven
    // columns in the same order.
    QString objects =
        QStringLiteral("SELECT 'TABLE'::text AS cls, na.nspname, cl.relname AS objname, NULL::oidvector AS argtypes, "
                       "cl.relowner AS owner, cl.relacl AS acl, cl.oid AS objoid FROM pg_class cl "
                       "JOIN pg_namespace na ON cl.relnamespace = na.oid WHERE cl.relkind IN (")
        + relkinds + QLatin1Char(')') + userSchema
        + QStringLiteral(" UNION ALL SELECT ") + routineKind
        + QStringLiteral(", na.nspname, pr.proname, pr.proargtypes, pr.proowner, pr.proacl, pr.oid FROM pg_proc pr "
                         "JOIN pg_namespace na ON pr.pronamespace = na.oid WHERE true")
        + userSchema
        + QStringLiteral(" UNION ALL SELECT 'SEQUENCE', na.nspname, cl.relname, NULL, cl.relowner, cl.relacl, cl.oid "
                         "FROM pg_class cl JOIN pg_namespace na ON cl.relnamespace = na.oid WHERE cl.relkind = 'S'")
        + userSchema;
    // Types have an access list only from server 9.2 on. The filter takes composite types made on
    // their own (relkind 'c', so not the row types of tables), enums, ranges, and base types
    // outside the listed categories, which leaves out arrays, for example.
    if (DBVer > 90199)
        objects += QStringLiteral(" UNION ALL SELECT 'TYPE', na.nspname, ty.typname, NULL, ty.typowner, ty.typacl, ty.oid "
                                  "FROM pg_type ty JOIN pg_namespace na ON ty.typnamespace = na.oid "
                                  "LEFT JOIN pg_class cl ON ty.typrelid = cl.oid "
                                  "WHERE (cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r' "
                                  "OR (ty.typtype = 'b' AND ty.typcategory NOT IN "
                                  "('A','B','C','D','E','G','I','N','P','R','S','T','V','X')))")
                   + userSchema;
    // The grantee is matched by the role's oid, so neither a name inside another name
    // nor the quoting of names in the access list matters; a privilege received from
    // several grantors is one row per grantor, each revoked as its own.
    return QStringLiteral("SELECT o.cls, o.nspname, o.objname, "
                          "(SELECT json_agg(json_build_array(tn.nspname, ty.typname, CAST(ty.oid AS text)) ORDER BY a.n) "
                          "FROM unnest(o.argtypes::oid[]) WITH ORDINALITY AS a(typ, n) "
                          "JOIN pg_type ty ON ty.oid = a.typ JOIN pg_namespace tn ON tn.oid = ty.typnamespace)::text, "
                          "(o.owner = r.oid)::int, (o.acl IS NULL)::int, p.held, p.grantable, o.objoid, "
                          "coalesce(p.grantor, (SELECT rolname FROM pg_roles WHERE oid = o.owner))::text "
                          "FROM (SELECT oid FROM pg_roles WHERE rolname = :UNAME) r CROSS JOIN LATERAL (")
           + objects
           + QStringLiteral(") o LEFT JOIN LATERAL (SELECT g.rolname AS grantor, string_agg(DISTINCT e.privilege_type, ',') AS held, "
                            "string_agg(DISTINCT CASE WHEN e.is_grantable THEN e.privilege_type END, ',') AS grantable "
                            "FROM aclexplode(o.acl) e JOIN pg_roles g ON g.oid = e.grantor "
                            "WHERE e.grantee = r.oid GROUP BY g.rolname) p ON true "
                            "WHERE o.owner = r.oid OR p.held IS NOT NULL ORDER BY 2, 3, 1, 4, 10");
}

// Turns each row into its lines by walking kKeywords and keeping the words that the kind allows
// and the role holds. A table row with Held "UPDATE,SELECT" and Grantable "SELECT" gives "SELECT
// ON TABLE s.t" with the grant option, then "UPDATE ON TABLE s.t" without it.
QList<TObjectPrivilege> ObjectPrivilegeItems(const QList<TObjectPrivilegeRow> &Rows)
{
    QList<TObjectPrivilege> items;
    for (const TObjectPrivilegeRow &row : Rows) {
        // An object without an access list: its owner holds what the kind allows, without
        // the grant option. An empty access list (everything revoked) gives nothing.
        const QStringList implicit = row.Owned && row.AclNull ? OwnerPrivileges(row.Kind) : QStringList();
        // Held words outside the kind's own list are passed over, so a line never pairs a keyword
        // with a kind that this list does not know it for.
        const QStringList allowed = OwnerPrivileges(row.Kind);
        const QString object = ObjectText(row);
        for (const char *k : kKeywords) {
            const QString word = QLatin1String(k);
            if (!allowed.contains(word))
                continue;
            const bool held = implicit.contains(word) || row.Held.contains(word);
            if (held)
                items << TObjectPrivilege{word + QStringLiteral(" ON ") + object,
                                          row.Grantable.contains(word),
                                          row.Grantor,
                                          word,
                                          object,
                                          row.Kind,
                                          row.Oid,
                                          row.Schema,
                                          row.Name,
                                          IsRoutineKind(row.Kind) ? ArgumentOids(row.ArgTypes) : QString()};
        }
    }
    return items;
}

QList<TObjectPrivilege> LoadObjectPrivileges(TkdConnForm *Conn, const QString &Role, bool MatViews)
{
    QList<TObjectPrivilegeRow> rows;
    // The role's name is bound as the parameter, not written into the text. A name that matches no
    // role makes the inner row set empty, and the result is an empty list, not an error.
    db::Query *q = Conn->OpenSQL(ObjectPrivilegeSQL(Conn->DBVer(), MatViews), {Role});
    try {
        while (!q->eof()) {
            TObjectPrivilegeRow r;
            // The field numbers follow the select list of ObjectPrivilegeSQL; a column added in
            // the middle there shifts all the later ones here.
            r.Kind = q->field(0).asString();
            r.Schema = q->field(1).asString();
            r.Name = q->field(2).asString();
            r.ArgTypes = q->field(3).asString();
            r.Owned = q->field(4).asInteger() != 0;
            r.AclNull = q->field(5).asInteger() != 0;
            r.Held = Words(q->field(6).asString());
            r.Grantable = Words(q->field(7).asString());
            r.Oid = q->field(8).asString().toUInt();
            r.Grantor = q->field(9).asString();
            rows << r;
            q->next();
        }
    } catch (...) {
        // The query is closed on the error path as well, then the same exception goes on to the
        // caller; no partial list is returned.
        q->close();
        throw;
    }
    q->close();
    return ObjectPrivilegeItems(rows);
}

QString ObjectPrivilegeShown(const TObjectPrivilege &Item)
{
    // The grantor is part of the shown text only. Text itself stays without it, so two lines that
    // differ just by grantor have equal Text.
    return Item.Grantor.isEmpty() ? Item.Text : Item.Text + QStringLiteral("（付与者 %1）").arg(Item.Grantor);
}

namespace {

TAclClass AclClassOf(const QString &Kind)
{
    if (Kind == QLatin1String("SEQUENCE"))
        return TAclClass::Sequence;
    if (Kind == QLatin1String("FUNCTION") || Kind == QLatin1String("PROCEDURE"))
        return TAclClass::Routine;
    if (Kind == QLatin1String("TYPE"))
        return TAclClass::Type;
    // Everything that is not a sequence, routine or type counts as a relation; views arrive here
    // with the kind TABLE, as the catalog statement names them so.
    return TAclClass::Relation;
}

} // namespace

QList<TkdCatalogObject> ObjectPrivilegeObjects(const QList<TObjectPrivilege> &Items)
{
    QList<TkdCatalogObject> objects;
    QList<quint32> seen;
    for (const TObjectPrivilege &i : Items) {
        // Several privileges or grantors on one object give several lines with the same OID; only
        // the first of them adds the object.
        if (seen.contains(i.Oid))
            continue;
        seen << i.Oid;
        TkdCatalogObject o;
        // The code follows from the line's kind, with the table code as the fallback for the
        // remaining kind. The next fields copy the names as they were read with the line, not as
        // they are now.
        o.Code = i.Kind == QLatin1String("SEQUENCE") ? 58
                 : IsRoutineKind(i.Kind)             ? 52
                 : i.Kind == QLatin1String("TYPE")   ? 55
                                                     : 45;
        o.Oid = i.Oid;
        o.Schema = i.Schema;
        o.Name = i.Name;
        // Table carries the routine's argument OIDs, such as "23 25"; for the other kinds it is
        // empty.
        o.Table = i.ArgOids;
        objects << o;
    }
    return objects;
}

QString RevokeObjectPrivileges(TkdConnForm *Conn, const QList<TObjectPrivilege> &Items, const QString &Role, bool Cascade,
                               const std::function<void(const std::function<void()> &)> &InTransaction)
{
    // The lines by object, in list order.
    QList<quint32> objects;
    // The hash has no order of its own, so the separate OID list keeps the order of the lines.
    // SELECT and UPDATE on s.t plus EXECUTE on s.f give two objects, the first with two changes.
    QHash<quint32, QList<TGrantChange>> changes;
    QHash<quint32, TObjectPrivilege> first;
    for (const TObjectPrivilege &i : Items) {
        if (!changes.contains(i.Oid)) {
            objects << i.Oid;
            first.insert(i.Oid, i);
        }
        changes[i.Oid] << TGrantChange{TGrantChange::Kind::Revoke, TGrantItem{QString(), Role, i.Grantor, i.Privilege, i.GrantOption},
                                       Cascade};
    }
    // All objects are tested before the transaction is opened, so one refused grantor stops the
    // whole request and nothing is half revoked.
    const TGrantorAccess access = ReadGrantorAccess(Conn);
    QStringList refused;
    for (quint32 oid : objects)
        refused << GrantorRefusals(changes.value(oid), access, first.value(oid).Object);
    if (!refused.isEmpty())
        return GrantorRefusalText(refused);
    db::Connection *c = Conn->dbsMain();
    // Notices left from earlier statements are thrown away here; otherwise the check after the
    // first REVOKE would take them for its own and fail.
    c->takeNotices();
    InTransaction([&] {
        QStringList differences;
        for (quint32 oid : objects) {
            const TObjectPrivilege &o = first.value(oid);
            const TAclClass cls = AclClassOf(o.Kind);
            // The list is read anew inside the transaction, not taken from the shown lines, which
            // may be older. It is the base both for the statements and for the comparison after
            // them.
            const QList<TGrantItem> before = ReadGrantItems(Conn, cls, oid);
            RunGrantActions(GrantActions(o.Object, before, changes.value(oid)), access, [&](const QString &sql) {
                Conn->ExecuteSQL(sql);
                // A REVOKE that may not act only warns ("no privileges could be revoked"):
                // that is a failure too, not a success.
                const QStringList notices = c->takeNotices();
                if (!notices.isEmpty())
                    throw std::runtime_error(notices.join(QLatin1Char('\n')).toStdString());
            });
            for (const QString &line : GrantDifferences(before, changes.value(oid), ReadGrantItems(Conn, cls, oid)))
                differences << o.Object + QStringLiteral(": ") + line;
        }
        // Anything else than what the lines said takes the whole transaction back.
        if (!differences.isEmpty())
            throw std::runtime_error(GrantDifferenceText(differences).toStdString());
    });
    return QString();
}

// ---- model and list ------------------------------------------------------------------------

void TObjectPrivilegeModel::SetItems(const QList<TObjectPrivilege> &Items)
{
    // The reset tells the views that every row may have changed; the selection does not survive
    // it, so a caller that wants it back has to use SelectRows afterwards.
    beginResetModel();
    FItems = Items;
    endResetModel();
}

int TObjectPrivilegeModel::rowCount(const QModelIndex &Parent) const
{
    // A flat list has no children, so a valid parent has no rows.
    return Parent.isValid() ? 0 : int(FItems.size());
}

QVariant TObjectPrivilegeModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() < 0 || Index.row() >= FItems.size() || Index.column() != 0)
        return {};
    const TObjectPrivilege &item = FItems.at(Index.row());
    switch (Role) {
    case Qt::DisplayRole:
        return ObjectPrivilegeShown(item);
    case Qt::ForegroundRole:
        return item.GrantOption ? QVariant(QColor(255, 0, 0)) : QVariant();
    case Qt::UserRole:
        // The plain flag is what TGrantOptionTextDelegate asks for, since the foreground colour
        // alone would not tell it how to paint a selected line.
        return item.GrantOption;
    default:
        return {};
    }
}

TObjectPrivilegeList::TObjectPrivilegeList(QWidget *Parent) : QListView(Parent), FModel(new TObjectPrivilegeModel(this))
{
    setObjectName(QStringLiteral("lstObj"));
    setModel(FModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every line has the same height: long lists lay out at once.
    setUniformItemSizes(true);
    setItemDelegate(new TGrantOptionTextDelegate(this));
    popObj = new QMenu(this);
    popObj->setObjectName(QStringLiteral("popObj"));
    popRevoke = popObj->addAction(QStringLiteral("取消(&R)"));
    popRevoke->setObjectName(QStringLiteral("popRevoke"));
    // A signal connected to a signal: the menu entry and the Delete key end in the same request,
    // and the list itself changes nothing.
    connect(popRevoke, &QAction::triggered, this, &TObjectPrivilegeList::RevokeRequested);
}

QList<TObjectPrivilege> TObjectPrivilegeList::SelectedItems() const
{
    QList<int> rows;
    // Selected indexes come in the order of selecting. Rows picked as 5, 2, 9 are sorted to 2, 5,
    // 9, so the revoke works in the order the user sees.
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    QList<TObjectPrivilege> items;
    for (int r : rows)
        items << Items().at(r);
    return items;
}

void TObjectPrivilegeList::SelectRows(const QList<int> &Rows)
{
    QItemSelection selection;
    for (int r : Rows)
        selection.select(FModel->index(r), FModel->index(r));
    // The ranges are gathered first and applied in one call, so listeners hear of one change. Rows
    // outside the list give invalid indexes, which the selection ignores.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TObjectPrivilegeList::keyPressEvent(QKeyEvent *Event)
{
    // Only the bare key counts; Delete with Shift or Ctrl goes on to the base class.
    if (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier) {
        emit RevokeRequested();
        Event->accept();
        return;
    }
    QListView::keyPressEvent(Event);
}

void TObjectPrivilegeList::contextMenuEvent(QContextMenuEvent *Event)
{
    popRevoke->setEnabled(true);
    // The menu runs until it is closed, so a chosen revoke is signalled before this call returns.
    popObj->exec(Event->globalPos());
    Event->accept();
}

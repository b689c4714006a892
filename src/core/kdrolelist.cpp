/*
 * Reads roles from pg_roles as catalog objects and searches the lists obtained. Both readers
 * select name, OID and login flag in that column order, which RolesOf relies on when it turns rows
 * into objects and closes the query. RoleNames and RoleNamed work on such a list without touching
 * the server.
 */
#include "core/kdrolelist.h"

#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "platform/db/dbquery.h"

#include <QStringList>

namespace {

// The roles of a query whose rows are name, OID and whether the role can log in; closes it.
QList<TkdCatalogObject> RolesOf(db::Query *Q)
{
    QList<TkdCatalogObject> roles;
    try {
        for (; !Q->eof(); Q->next()) {
            TkdCatalogObject r;
            r.Name = Q->field(0).asString();
            // An OID is unsigned 32-bit; as bigint it arrives as a positive number even above
            // 2147483647, and the 64-bit parse keeps it whole before narrowing.
            r.Oid = quint32(Q->field(1).asString().toULongLong());
            r.Code = Q->field(2).asBoolean() ? 2 : 68;
            roles << r;
        }
    } catch (...) {
        Q->close();
        throw;
    }
    Q->close();
    return roles;
}

} // namespace

QList<TkdCatalogObject> ReadRoleObjects(TkdConnForm *Conn, TRoleKinds Kinds)
{
    QString sql = QStringLiteral("SELECT rolname, CAST(oid AS bigint), rolcanlogin FROM pg_roles");
    if (Kinds == TRoleKinds::Login)
        sql += QStringLiteral(" WHERE rolcanlogin = True");
    else if (Kinds == TRoleKinds::Group)
        sql += QStringLiteral(" WHERE rolcanlogin = False");
    sql += QStringLiteral(" ORDER BY 1");
    return RolesOf(Conn->OpenLookup(sql, {}));
}

QList<TkdCatalogObject> ReadRolesNamed(TkdConnForm *Conn, const QStringList &Names)
{
    QStringList names = Names;
    // A repeated name would join to its role twice and put it in the result twice.
    names.removeDuplicates();
    if (names.isEmpty())
        return {};
    // WITH ORDINALITY numbers the names from 1, and sorting by that number restores their order
    // after the join; the inner join drops names without a role.
    return RolesOf(Conn->OpenSQL(QStringLiteral("SELECT CAST(r.rolname AS text), CAST(r.oid AS bigint), r.rolcanlogin FROM "
                                                "unnest(CAST(:NAMES AS text[])) WITH ORDINALITY AS u (n, i) "
                                                "JOIN pg_catalog.pg_roles r ON r.rolname = CAST(u.n AS name) ORDER BY u.i"),
                                 {TextArrayLiteral(names)}));
}

QStringList RoleNames(const QList<TkdCatalogObject> &Roles)
{
    QStringList names;
    names.reserve(Roles.size());
    for (const TkdCatalogObject &r : Roles)
        names << r.Name;
    return names;
}

std::optional<TkdCatalogObject> RoleNamed(const QList<TkdCatalogObject> &Roles, const QString &Name)
{
    for (const TkdCatalogObject &r : Roles)
        if (r.Name == Name)
            return r;
    return std::nullopt;
}

#include "core/kdrolelist.h"

#include "core/kdforms.h"
#include "platform/db/dbquery.h"

#include <QStringList>

QList<TkdCatalogObject> ReadRoleObjects(TkdConnForm *Conn, TRoleKinds Kinds)
{
    QString sql = QStringLiteral("SELECT rolname, CAST(oid AS bigint), rolcanlogin FROM pg_roles");
    if (Kinds == TRoleKinds::Login)
        sql += QStringLiteral(" WHERE rolcanlogin = True");
    else if (Kinds == TRoleKinds::Group)
        sql += QStringLiteral(" WHERE rolcanlogin = False");
    sql += QStringLiteral(" ORDER BY 1");
    QList<TkdCatalogObject> roles;
    db::Query *q = Conn->OpenLookup(sql, {});
    try {
        while (!q->eof()) {
            TkdCatalogObject r;
            r.Name = q->field(0).asString();
            r.Oid = quint32(q->field(1).asString().toULongLong());
            r.Code = q->field(2).asBoolean() ? 2 : 68;
            roles << r;
            q->next();
        }
    } catch (...) {
        q->close();
        throw;
    }
    q->close();
    return roles;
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

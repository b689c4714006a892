/*
 * Turns a schema's row in pg_namespace into a TSchemaDef, and such definitions back into SQL text.
 * LoadSchemaDef reads the owner and the access list items and hands them to ApplySchemaAcl, which
 * folds them into one grant record per role. The create text comes from one definition, the alter
 * text from the difference between a saved and a current one. Statements are lists of lines in
 * which the closing ";" is an entry of its own.
 */
#include "editors/schema_def.h"

#include "core/kdforms.h"
#include "core/kdrolelist.h"
#include "core/kdsub_text.h"
#include "editors/catalog_lookup.h"
#include "editors/privilege_list.h"
#include "platform/db/dbquery.h"

namespace {

// The statements of the schema editor. The access list comes item by item, in its order.
const char *const kSchemaSql =
    "SELECT ro.rolname, ns.nspacl IS NULL, a.item FROM pg_namespace AS ns "
    "LEFT JOIN pg_roles ro ON ns.nspowner = ro.oid "
    "LEFT JOIN LATERAL unnest(ns.nspacl::text[]) WITH ORDINALITY AS a(item, n) ON true "
    "WHERE ns.nspname = :SCHEMA ORDER BY a.n";

QString Q(const QString &s)
{
    return QuoteIdentifier(s);
}

// Adds two entries, the statement and its ";". Any verb other than GRANT is written as REVOKE, and
// grantOption counts for GRANT alone.
void PrivilegeLines(QStringList &l, const QString &verb, const QString &priv, const QString &name, const QString &role,
                    bool grantOption)
{
    if (verb == QLatin1String("GRANT"))
        l << QStringLiteral("GRANT ") + priv + QStringLiteral(" ON SCHEMA ") + Q(name) + QStringLiteral(" TO ") + Q(role)
                 + (grantOption ? QStringLiteral(" WITH GRANT OPTION") : QString());
    else
        l << QStringLiteral("REVOKE ") + priv + QStringLiteral(" ON SCHEMA ") + Q(name) + QStringLiteral(" FROM ") + Q(role);
    l << QStringLiteral(";");
}

} // namespace

// Def.Owner must be set before the call: with a NULL list it is the key under which the default
// privileges are stored. Earlier privileges are cleared, so the same Def can be filled again.
void ApplySchemaAcl(TSchemaDef &Def, bool AclNull, const QStringList &AclItems)
{
    Def.PublicCreate = Def.PublicUsage = false;
    Def.Grants.clear();
    Def.AclExplicit = !AclNull;
    if (AclNull) {
        Def.Grants[Def.Owner] = TSchemaGrant{true, false, true, false};
        return;
    }
    for (const TAclEntry &e : ReadAcl(AclItems)) {
        // PUBLIC has two flags of its own and gets no entry in Grants. Its grant option is not
        // read, since PostgreSQL cannot give one to PUBLIC.
        if (e.Grantee == QLatin1String("public")) {
            Def.PublicCreate |= e.Has(QLatin1Char('C'));
            Def.PublicUsage |= e.Has(QLatin1Char('U'));
            continue;
        }
        TSchemaGrant &g = Def.Grants[e.Grantee];
        g.Create |= e.Has(QLatin1Char('C'));
        g.CreateGrant |= e.HasGrantOption(QLatin1Char('C'));
        g.Usage |= e.Has(QLatin1Char('U'));
        g.UsageGrant |= e.HasGrantOption(QLatin1Char('U'));
    }
}

bool LoadSchemaDef(TkdConnForm *Conn, const QString &Name, TSchemaDef &Def)
{
    db::Query *q = Conn->OpenSQL(QString::fromLatin1(kSchemaSql), {Name});
    if (q->eof()) {
        q->close();
        return false;
    }
    // Filled apart from Def, so the caller's definition stays as it was when the schema is missing
    // or a read throws.
    TSchemaDef d;
    d.Owner = q->field(0).asString(); // a role name, whole
    const bool aclNull = CatalogTrue(q->field(1).asString());
    QStringList items;
    while (!q->eof()) {
        // The outer join gives a schema without items one row whose item is NULL. That row proves
        // the schema exists but adds nothing to the list; an empty list that is not NULL thus ends
        // as AclExplicit with no grants.
        if (!q->field(2).isNull())
            items << q->field(2).asString();
        q->next();
    }
    q->close();
    ApplySchemaAcl(d, aclNull, items);
    Def = d;
    return true;
}

QList<TkdCatalogObject> SchemaRoleOrder(TkdConnForm *Conn)
{
    return ReadRoleObjects(Conn, TRoleKinds::Group) + ReadRoleObjects(Conn, TRoleKinds::Login);
}

QStringList SchemaCreateLines(const TSchemaDef &Def, const QString &Name, const QStringList &RoleOrder)
{
    QStringList l;
    l << QStringLiteral("CREATE SCHEMA ") + Q(Name) << QStringLiteral("AUTHORIZATION ") + Q(Def.Owner) << QStringLiteral(";");
    const QString pub = QStringLiteral("public");
    if (Def.AclExplicit && !Def.Owner.isEmpty()) {
        // An owner without an entry reads as all false, so both privileges are revoked.
        const TSchemaGrant owner = Def.Grants.value(Def.Owner);
        if (!owner.Create)
            PrivilegeLines(l, QStringLiteral("REVOKE"), QStringLiteral("CREATE"), Name, Def.Owner, false);
        if (!owner.Usage)
            PrivilegeLines(l, QStringLiteral("REVOKE"), QStringLiteral("USAGE"), Name, Def.Owner, false);
    }
    if (Def.PublicCreate)
        PrivilegeLines(l, QStringLiteral("GRANT"), QStringLiteral("CREATE"), Name, pub, false);
    if (Def.PublicUsage)
        PrivilegeLines(l, QStringLiteral("GRANT"), QStringLiteral("USAGE"), Name, pub, false);
    // The owner is handled here like other roles: after a NULL list, an owner found in RoleOrder
    // gets GRANT CREATE and GRANT USAGE written out.
    for (const QString &role : RoleOrder) {
        const TSchemaGrant g = Def.Grants.value(role);
        if (g.Create)
            PrivilegeLines(l, QStringLiteral("GRANT"), QStringLiteral("CREATE"), Name, role, g.CreateGrant);
        if (g.Usage)
            PrivilegeLines(l, QStringLiteral("GRANT"), QStringLiteral("USAGE"), Name, role, g.UsageGrant);
    }
    return l;
}

QStringList SchemaAlterLines(const TSchemaDef &Saved, const TSchemaDef &Now, const QString &Name,
                             const QStringList &RoleOrder)
{
    QStringList l;
    if (Now.Owner != Saved.Owner)
        l << QStringLiteral("ALTER SCHEMA ") + Q(Name) << QStringLiteral("OWNER TO ") + Q(Now.Owner) << QStringLiteral(";");
    const QString pub = QStringLiteral("public");
    if (Now.PublicCreate != Saved.PublicCreate)
        PrivilegeLines(l, Now.PublicCreate ? QStringLiteral("GRANT") : QStringLiteral("REVOKE"), QStringLiteral("CREATE"),
                       Name, pub, false);
    if (Now.PublicUsage != Saved.PublicUsage)
        PrivilegeLines(l, Now.PublicUsage ? QStringLiteral("GRANT") : QStringLiteral("REVOKE"), QStringLiteral("USAGE"),
                       Name, pub, false);
    // A role missing on one side reads as an empty grant there, so an added or vanished entry is
    // compared like a changed one.
    for (const QString &role : RoleOrder) {
        const TSchemaGrant before = Saved.Grants.value(role);
        const TSchemaGrant now = Now.Grants.value(role);
        const struct {
            const char *priv;
            bool wasL, wasR, isL, isR;
        } lines[] = {{"CREATE", before.Create, before.CreateGrant, now.Create, now.CreateGrant},
                     {"USAGE", before.Usage, before.UsageGrant, now.Usage, now.UsageGrant}};
        for (const auto &p : lines) {
            if (p.wasL == p.isL && p.wasR == p.isR)
                continue;
            const QString priv = QString::fromLatin1(p.priv);
            // A plain GRANT would leave an existing grant option in place, hence the REVOKE first.
            // CREATE with the option changed to CREATE without it gives REVOKE CREATE, ";", GRANT
            // CREATE, ";".
            if (p.isL && !p.isR && p.wasR) {
                // The grant option was removed: revoke, then grant the plain privilege.
                l << QStringLiteral("REVOKE ") + priv + QStringLiteral(" ON SCHEMA ") + Q(Name) + QStringLiteral(" FROM ") + Q(role)
                  << QStringLiteral(";");
                PrivilegeLines(l, QStringLiteral("GRANT"), priv, Name, role, false);
            } else if (p.isL) {
                PrivilegeLines(l, QStringLiteral("GRANT"), priv, Name, role, p.isR);
            } else {
                PrivilegeLines(l, QStringLiteral("REVOKE"), priv, Name, role, false);
            }
        }
    }
    return l;
}

QStringList SchemaDropLines(const QString &Name)
{
    return {SchemaDropStatement(Name, false), QStringLiteral(";")};
}

// Ends without ";", which SchemaDropLines adds as a separate entry.
QString SchemaDropStatement(const QString &Name, bool Cascade)
{
    return QStringLiteral("DROP SCHEMA ") + Q(Name) + (Cascade ? QStringLiteral(" CASCADE") : QString());
}

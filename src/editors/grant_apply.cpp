/*
 * Turns requested grant changes into GRANT and REVOKE statements, runs them under the roles that
 * must issue them, and compares the access lists read before and after the run. The earlier grants
 * feed both GrantActions, which restores column grants from them, and GrantDifferences, which
 * tells from them what moved. GrantorRefusals has to be asked before RunGrantActions, because the
 * latter switches roles without checking that the session may. A grant is identified by column,
 * grantee, grantor and privilege; its grant option is a property of it, not part of its identity.
 */
#include "editors/grant_apply.h"

#include "core/kdsub_text.h"
#include "editors/catalog_lookup.h"

#include <QHash>

namespace {

const QString kPublic = QStringLiteral("public");

// The columns every read gives: column (NULL for the object), grantee, grantor, privilege,
// grant option.
const char *const kExplode =
    "coalesce(ge.rolname, 'public')::text, gr.rolname::text, e.privilege_type, e.is_grantable "
    "FROM %1 LEFT JOIN pg_catalog.pg_roles ge ON ge.oid = e.grantee "
    "LEFT JOIN pg_catalog.pg_roles gr ON gr.oid = e.grantor ";

QString ExplodeSelect(const QString &Column, const QString &From)
{
    // PUBLIC has grantee OID 0 in an exploded list, which matches no role; the left join keeps
    // that row and coalesce names it public.
    return QStringLiteral("SELECT ") + Column + QStringLiteral(", ") + QString::fromLatin1(kExplode).arg(From);
}

QString GrantItemsSQL(TAclClass Class)
{
    // A NULL list is replaced by the owner's acldefault before it is exploded, so an object never
    // granted on yields its default grants instead of no rows.
    auto object = [](const char *catalog, const char *acl, const char *kind, const char *owner) {
        return ExplodeSelect(QStringLiteral("NULL::text"),
                             QStringLiteral("pg_catalog.%1 o CROSS JOIN LATERAL pg_catalog.aclexplode(coalesce(o.%2, "
                                            "pg_catalog.acldefault(%3, o.%4))) e")
                                 .arg(QLatin1String(catalog), QLatin1String(acl), QLatin1String(kind), QLatin1String(owner)))
               + QStringLiteral("WHERE o.oid = :OID");
    };
    switch (Class) {
    case TAclClass::Relation:
    case TAclClass::Sequence:
        // Tables and sequences share pg_class but not their defaults, so relkind picks the
        // acldefault type. The second half adds column grants; a column with a NULL list has none
        // of its own, and no defaults are put in their place.
        return object("pg_class", "relacl", "(CASE WHEN o.relkind = 'S' THEN 's' ELSE 'r' END)::\"char\"", "relowner")
               + QStringLiteral(" UNION ALL ")
               + ExplodeSelect(QStringLiteral("a.attname::text"),
                               QStringLiteral("pg_catalog.pg_attribute a CROSS JOIN LATERAL pg_catalog.aclexplode(a.attacl) e"))
               + QStringLiteral("WHERE a.attrelid = :OID AND a.attnum > 0 AND NOT a.attisdropped AND a.attacl IS NOT NULL");
    case TAclClass::Routine: return object("pg_proc", "proacl", "'f'::\"char\"", "proowner");
    case TAclClass::Type: return object("pg_type", "typacl", "'T'::\"char\"", "typowner");
    case TAclClass::Schema: return object("pg_namespace", "nspacl", "'n'::\"char\"", "nspowner");
    }
    return QString();
}

// The control character keeps neighbouring fields apart: column a with grantee bc and column ab
// with grantee c get different keys. Option is left out, so a grant whose option changed is still
// found under its old key.
QString Key(const TGrantItem &I)
{
    return I.Column + QChar(1) + I.Grantee + QChar(1) + I.Grantor + QChar(1) + I.Privilege;
}

bool SameGrant(const TGrantItem &A, const TGrantItem &B)
{
    return A.Column == B.Column && A.Grantee == B.Grantee && A.Grantor == B.Grantor && A.Privilege == B.Privilege;
}

QString PrivilegeText(const TGrantItem &I)
{
    return I.Column.isEmpty() ? I.Privilege : I.Privilege + QStringLiteral(" (") + QuoteIdentifier(I.Column) + u')';
}

QString Shown(const TGrantItem &I)
{
    return I.Column.isEmpty() ? I.Privilege : I.Privilege + u'(' + I.Column + u')';
}

} // namespace

// Case matters: d is DELETE and D is TRUNCATE. The star that marks a grant option yields an empty
// string, which GrantItemsOf relies on to step over it.
QString PrivilegeOfLetter(QChar Letter)
{
    switch (Letter.unicode()) {
    case 'r': return QStringLiteral("SELECT");
    case 'w': return QStringLiteral("UPDATE");
    case 'a': return QStringLiteral("INSERT");
    case 'd': return QStringLiteral("DELETE");
    case 'D': return QStringLiteral("TRUNCATE");
    case 'x': return QStringLiteral("REFERENCES");
    case 't': return QStringLiteral("TRIGGER");
    case 'X': return QStringLiteral("EXECUTE");
    case 'U': return QStringLiteral("USAGE");
    case 'C': return QStringLiteral("CREATE");
    case 'c': return QStringLiteral("CONNECT");
    case 'T': return QStringLiteral("TEMPORARY");
    default: return QString();
    }
}

QList<TGrantItem> GrantItemsOf(const QList<TAclEntry> &Entries, const QString &Column)
{
    QList<TGrantItem> items;
    for (const TAclEntry &e : Entries)
        for (qsizetype i = 0; i < e.Privileges.size(); ++i) {
            const QString p = PrivilegeOfLetter(e.Privileges.at(i));
            if (p.isEmpty())
                continue;
            // A star belongs to the letter right before it: r*w gives SELECT with the option and
            // UPDATE without. The length is tested first because the last letter has no successor.
            const bool option = i + 1 < e.Privileges.size() && e.Privileges.at(i + 1) == u'*';
            items << TGrantItem{Column, e.Grantee, e.Grantor, p, option};
        }
    return items;
}

QList<TGrantItem> ReadGrantItems(TkdConnForm *Owner, TAclClass Class, quint32 Oid)
{
    QList<TGrantItem> items;
    for (const QStringList &r : ReadCatalogRows(Owner, GrantItemsSQL(Class), {QString::number(Oid)}))
        items << TGrantItem{r.value(0), r.value(1), r.value(2), r.value(3), CatalogTrue(r.value(4))};
    return items;
}

QString GranteeText(const QString &Grantee)
{
    // "public" stands for every role: quoted (as the lower-case name option would) it names
    // a role that cannot exist.
    return Grantee == kPublic ? QStringLiteral("PUBLIC") : QuoteIdentifier(Grantee);
}

QList<TGrantAction> GrantActions(const QString &ObjectText, const QList<TGrantItem> &Before,
                                 const QList<TGrantChange> &Changes)
{
    using K = TGrantChange::Kind;
    // Looks through the whole list of changes, later ones included, so a column grant that is to
    // be revoked further on is not given back first.
    auto revoked = [&](const TGrantItem &I, K What) {
        for (const TGrantChange &c : Changes)
            if (c.What == What && SameGrant(c.Item, I))
                return true;
        return false;
    };
    QList<TGrantAction> actions;
    for (const TGrantChange &c : Changes) {
        const TGrantItem &i = c.Item;
        const QString on = PrivilegeText(i) + QStringLiteral(" ON ") + ObjectText;
        const QString cascade = c.Cascade ? QStringLiteral(" CASCADE") : QString();
        switch (c.What) {
        case K::Grant:
            actions << TGrantAction{QString(), QStringLiteral("GRANT ") + on + QStringLiteral(" TO ") + GranteeText(i.Grantee)
                                                   + (i.Option ? QStringLiteral(" WITH GRANT OPTION") : QString())};
            continue;
        case K::Revoke:
            actions << TGrantAction{i.Grantor, QStringLiteral("REVOKE ") + on + QStringLiteral(" FROM ") + GranteeText(i.Grantee) + cascade};
            break;
        case K::RevokeOption:
            actions << TGrantAction{i.Grantor, QStringLiteral("REVOKE GRANT OPTION FOR ") + on + QStringLiteral(" FROM ")
                                                   + GranteeText(i.Grantee) + cascade};
            break;
        }
        if (!i.Column.isEmpty())
            continue;
        // The same grantor's grants of the privilege on columns went along: those the window
        // keeps come back as they were.
        for (const TGrantItem &b : Before) {
            // Example: alice gave bob UPDATE on the table and on column c, and only the first is
            // revoked. The REVOKE is followed by a GRANT UPDATE (c) to bob, again as alice,
            // because from another role it would count as a different grant in GrantDifferences.
            if (b.Column.isEmpty() || b.Grantee != i.Grantee || b.Grantor != i.Grantor || b.Privilege != i.Privilege
                || revoked(b, K::Revoke))
                continue;
            // Revoking only the option leaves the column grants in place, so only those that had
            // the option and are to keep it need a statement.
            if (c.What == K::RevokeOption && (!b.Option || revoked(b, K::RevokeOption)))
                continue;
            // This matters after a full revoke: a column grant whose option is also to go comes
            // back without it.
            const bool option = b.Option && !revoked(b, K::RevokeOption);
            actions << TGrantAction{b.Grantor, QStringLiteral("GRANT ") + PrivilegeText(b) + QStringLiteral(" ON ") + ObjectText
                                                   + QStringLiteral(" TO ") + GranteeText(b.Grantee)
                                                   + (option ? QStringLiteral(" WITH GRANT OPTION") : QString())};
        }
    }
    return actions;
}

TGrantorAccess ReadGrantorAccess(TkdConnForm *Owner)
{
    // Membership is asked for session_user, not current_user, since SET ROLE is judged by the user
    // who logged on, even after an earlier role switch.
    TGrantorAccess a;
    for (const QStringList &r : ReadCatalogRows(
             Owner, QStringLiteral("SELECT current_user::text, r.rolname::text, "
                                   "pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER') FROM pg_catalog.pg_roles r"))) {
        a.Current = r.value(0);
        if (CatalogTrue(r.value(2)))
            a.Settable.insert(r.value(1));
    }
    return a;
}

QString GrantItemText(const TGrantItem &Item)
{
    // Both values go in with one call, so a percent sign and digit inside a role name are not
    // taken for a placeholder.
    QString text = QStringLiteral("「%1」の %2 権限").arg(Item.Grantee, Shown(Item));
    if (!Item.Grantor.isEmpty())
        text += QStringLiteral("（付与者 %1）").arg(Item.Grantor);
    return text;
}

QStringList GrantorRefusals(const QList<TGrantChange> &Changes, const TGrantorAccess &Access, const QString &Object)
{
    QStringList lines;
    // Grants are passed over because they run as the current role. The item is rebuilt without its
    // grantor, as the sentence names the grantor itself.
    for (const TGrantChange &c : Changes)
        if (c.What != TGrantChange::Kind::Grant && !Access.CanActAs(c.Item.Grantor))
            lines << QStringLiteral("%1: %2は %3 が付与したものです。%3 として実行できないため、取り消せません。")
                         .arg(Object, GrantItemText(TGrantItem{c.Item.Column, c.Item.Grantee, QString(), c.Item.Privilege}),
                              c.Item.Grantor);
    return lines;
}

QString GrantorRefusalText(const QStringList &Lines)
{
    return Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n権限は変更していません。");
}

void RunGrantActions(const QList<TGrantAction> &Actions, const TGrantorAccess &Access,
                     const std::function<void(const QString &)> &Run)
{
    for (const TGrantAction &a : Actions) {
        const bool other = !a.ActAs.isEmpty() && a.ActAs != Access.Current;
        if (other)
            Run(QStringLiteral("SET LOCAL ROLE ") + QuoteIdentifier(a.ActAs));
        Run(a.Sql);
        // Goes back to the role read at the start rather than using RESET ROLE, which could undo a
        // role the session had set earlier. Without this step a following action with an empty
        // ActAs would run as the previous grantor and be recorded under it. If Run throws, the
        // switch lasts until the transaction ends.
        if (other)
            Run(QStringLiteral("SET LOCAL ROLE ") + QuoteIdentifier(Access.Current));
    }
}

// Works in three passes: each earlier grant is judged against what was asked, then each requested
// grant is looked up, then new grants without a request are listed.
QStringList GrantDifferences(const QList<TGrantItem> &Before, const QList<TGrantChange> &Changes,
                             const QList<TGrantItem> &After)
{
    using K = TGrantChange::Kind;
    QHash<QString, TGrantItem> after;
    for (const TGrantItem &a : After)
        after.insert(Key(a), a);
    QHash<QString, K> changed;
    for (const TGrantChange &c : Changes)
        if (c.What != K::Grant)
            changed.insert(Key(c.Item), c.What);
    auto granted = [&](const TGrantItem &I, bool WithOption) {
        for (const TGrantChange &c : Changes)
            if (c.What == K::Grant && c.Item.Column == I.Column && c.Item.Grantee == I.Grantee
                && c.Item.Privilege == I.Privilege && (!WithOption || c.Item.Option))
                return true;
        return false;
    };
    // A revoke with CASCADE takes along what its grantee gave on from that grant, and so on.
    QSet<QString> mayGo;
    QList<TGrantItem> from;
    for (const TGrantChange &c : Changes)
        if (c.What != K::Grant && c.Cascade)
            from << c.Item;
    // Example: bob gave SELECT on to carol, and carol to dave. A cascading revoke of bob's grant
    // first finds carol's and through it dave's. The mayGo test keeps a grant from being queued
    // twice, so the loop ends even on a circle.
    while (!from.isEmpty()) {
        const TGrantItem g = from.takeFirst();
        for (const TGrantItem &b : Before)
            if (b.Grantor == g.Grantee && b.Privilege == g.Privilege && (g.Column.isEmpty() || b.Column == g.Column)
                && !mayGo.contains(Key(b))) {
                mayGo.insert(Key(b));
                from << b;
            }
    }
    QStringList lines;
    QSet<QString> before;
    for (const TGrantItem &b : Before) {
        const QString k = Key(b);
        before.insert(k);
        const auto a = after.constFind(k);
        const bool there = a != after.cend();
        const auto c = changed.constFind(k);
        if (c != changed.cend() && *c == K::Revoke) {
            if (there)
                lines << GrantItemText(b) + QStringLiteral("が残っています。");
            continue;
        }
        if (c != changed.cend() && *c == K::RevokeOption) {
            if (!there)
                lines << GrantItemText(b) + QStringLiteral("がなくなりました。");
            else if (a->Option)
                lines << GrantItemText(b) + QStringLiteral("の GRANT オプションが残っています。");
            continue;
        }
        if (mayGo.contains(k) && !there)
            continue;
        // A changed option is accepted in two cases: it was gained and a change asked for it for
        // this grantee and privilege, or it was lost and the grant depends on a cascading revoke.
        if (!there)
            lines << GrantItemText(b) + QStringLiteral("がなくなりました。");
        else if (a->Option != b.Option && !(a->Option && granted(b, true)) && !(mayGo.contains(k) && !a->Option))
            lines << GrantItemText(b) + QStringLiteral("の GRANT オプションが変わりました。");
    }
    for (const TGrantChange &c : Changes) {
        if (c.What != K::Grant)
            continue;
        bool made = false;
        for (const TGrantItem &a : After)
            made = made || (a.Column == c.Item.Column && a.Grantee == c.Item.Grantee && a.Privilege == c.Item.Privilege
                            && (!c.Item.Option || a.Option));
        if (!made)
            lines << GrantItemText(TGrantItem{c.Item.Column, c.Item.Grantee, QString(), c.Item.Privilege})
                         + (c.Item.Option ? QStringLiteral("（GRANT オプション付き）") : QString())
                         + QStringLiteral("が付与されていません。");
    }
    // Column grants restored by GrantActions keep their old grantor and so their old key, which is
    // why they are not reported as added.
    for (const TGrantItem &a : After)
        if (!before.contains(Key(a)) && !granted(a, false))
            lines << GrantItemText(a) + QStringLiteral("が加わりました。");
    return lines;
}

// The sentence says that nothing was changed, so it holds only when the caller rolls the
// transaction back.
QString GrantDifferenceText(const QStringList &Lines)
{
    return QStringLiteral("権限が指定どおりに変更されないため、何も変更しませんでした。\r\n") + Lines.join(QStringLiteral("\r\n"));
}

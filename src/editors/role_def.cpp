/*
 * Reads a role from the PostgreSQL catalogs into a TRoleDef and turns such values back into
 * CREATE, ALTER and DROP text. LoadRoleDef gathers attributes, memberships, settings and schema
 * privileges with one query after another; RoleCreateLines writes a whole definition, while
 * RoleAlterLines compares a saved snapshot with the present state and writes the differences it
 * finds. Statements are built as lists of lines in which the closing ";" is an entry of its own.
 * Schema privileges take a longer path: RoleSchemaChanges works out the changes, and the grant
 * helpers then turn them into statements that respect who granted what. The text functions at the
 * end scan SQL source for passwords and share no state with the rest.
 */
#include "editors/role_def.h"

#include "core/kdforms.h"
#include "core/kdrolelist.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"
#include "editors/privilege_list.h"
#include "platform/db/dbquery.h"

#include <QRegularExpression>

namespace {

QString Q(const QString &s)
{
    return QuoteIdentifier(s);
}

// Accepts the spellings a boolean may arrive in as text; any other text, an empty one included,
// counts as false.
bool Bool(db::Query *q, int i)
{
    const QString t = q->field(i).asString();
    return t == QLatin1String("t") || t == QLatin1String("true") || t == QLatin1String("True");
}

// Columns are read by position in LoadRoleDef, so an attribute the server version lacks is
// selected as NULL to keep the later positions fixed. The zone offset ('OF') is selected apart
// from the expiry and only for a finite one; for 'infinity' or no expiry the CASE yields NULL.
QString RoleSql(int ver)
{
    return QStringLiteral("SELECT rolname, rolinherit, rolcreaterole, rolcreatedb, rolsuper, ")
           + (ver < 90500 ? QStringLiteral("rolcatupdate") : QStringLiteral("NULL"))
           + QStringLiteral(", rolconnlimit, CASE WHEN rolvaliduntil = 'infinity' THEN 'infinity' "
                            "ELSE to_char(rolvaliduntil, 'YYYY-MM-DD HH24:MI:SS') END, ")
           + (ver >= 90100 ? QStringLiteral("rolreplication") : QStringLiteral("NULL")) + QStringLiteral(", ")
           + (ver >= 90500 ? QStringLiteral("rolbypassrls") : QStringLiteral("NULL"))
           + QStringLiteral(", shobj_description(oid, 'pg_authid'), "
                            "CASE WHEN rolvaliduntil <> 'infinity' THEN to_char(rolvaliduntil, 'OF') END "
                            "FROM pg_roles WHERE rolcanlogin = ")
           + QStringLiteral(":LOGIN::boolean AND rolname = :USERNAME");
}

const char *const kMemberOfSql =
    "SELECT g.rolname, m.admin_option FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
    "JOIN pg_roles r ON r.oid = m.member WHERE r.rolname = :USERNAME ORDER BY 1";
const char *const kMembersSql =
    "SELECT r.rolname, m.admin_option FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
    "JOIN pg_roles r ON r.oid = m.member WHERE g.rolname = :USERNAME ORDER BY 1";
// A row with setdatabase = 0 holds the settings that apply in all databases. The ordinality column
// keeps the items in stored order, which unnest alone would not promise after the joins.
const char *const kSettingsSql =
    "SELECT c.item FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
    "CROSS JOIN LATERAL unnest(s.setconfig) WITH ORDINALITY AS c(item, n) "
    "WHERE r.rolname = :USERNAME AND s.setdatabase = 0 ORDER BY c.n";
const char *const kDatabaseSettingsSql =
    "SELECT d.datname, c.item FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole "
    "JOIN pg_database d ON d.oid = s.setdatabase "
    "CROSS JOIN LATERAL unnest(s.setconfig) WITH ORDINALITY AS c(item, n) "
    "WHERE r.rolname = :USERNAME ORDER BY d.datname, c.n";
// The LEFT JOIN on the unnested list keeps a schema whose list is NULL or empty as one row with a
// NULL item. The third column tells these two apart: NULL means the built-in default privileges,
// empty means that nobody holds any.
const char *const kSchemaAclSql =
    "SELECT ns.nspname, ro.rolname, ns.nspacl IS NULL, a.item FROM pg_namespace AS ns "
    "LEFT JOIN pg_roles ro ON ns.nspowner = ro.oid "
    "LEFT JOIN LATERAL unnest(ns.nspacl::text[]) WITH ORDINALITY AS a(item, n) ON true "
    "WHERE %1 ORDER BY 1, a.n";
const char *const kSchemasSql = "SELECT nspname, CAST(oid AS bigint) FROM pg_namespace WHERE %1 ORDER BY 1";

QMap<QString, bool> Memberships(TkdConnForm *conn, const char *sql, const QString &name)
{
    QMap<QString, bool> m;
    db::Query *q = conn->OpenSQL(QString::fromLatin1(sql), {name});
    while (!q->eof()) {
        m[q->field(0).asString()] = Bool(q, 1);
        q->next();
    }
    q->close();
    return m;
}

// Builds both forms of an attribute keyword: "CREATEDB" when on, "NOCREATEDB" when off.
QString Flag(bool on, const char *word)
{
    return (on ? QString() : QStringLiteral("NO")) + QLatin1String(word);
}

// An empty expiry is written as 'infinity', since leaving the clause out of an ALTER would keep
// the old date on the server.
QString ExpiryClause(const QString &validUntil)
{
    return QStringLiteral("VALID UNTIL ") + QuoteLiteral(validUntil.isEmpty() ? QStringLiteral("infinity") : validUntil);
}

// No ALTER ROLE keyword sets rolcatupdate, so the catalog row is updated directly. The name is
// compared with data here, so it is quoted as a literal and not as an identifier.
void CatupdateLines(QStringList &l, const QString &name, bool on)
{
    l << QStringLiteral("UPDATE pg_authid SET rolcatupdate = ") + (on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
             + QStringLiteral(" WHERE rolname = ") + QuoteLiteral(name)
      << QStringLiteral(";");
}

// ALTER <keyword> name [IN DATABASE database] SET ... for each stored item, in stored order.
void SettingLines(QStringList &l, const QString &keyword, const QString &name, const QString &database,
                  const QStringList &settings)
{
    const QString head = QStringLiteral("ALTER ") + keyword + QLatin1Char(' ') + Q(name)
                         + (database.isEmpty() ? QString() : QStringLiteral(" IN DATABASE ") + Q(database));
    for (const QString &s : settings) {
        // An item that gives no clause, such as one without "=", is passed over, so no ALTER
        // without a SET part is written.
        const QString clause = SettingClause(s);
        if (!clause.isEmpty())
            l << head + clause << QStringLiteral(";");
    }
}

// The blanks the server's list reader steps over (C isspace).
bool ListBlank(QChar c)
{
    // QChar::isSpace would also match Unicode blanks such as the no-break space, which the server
    // treats as part of an item.
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

// The option is appended directly to the grantee, so it must bring its own leading space or be
// empty.
void Grant(QStringList &l, const QString &what, const QString &to, const QString &option)
{
    l << QStringLiteral("GRANT ") + what + QStringLiteral(" TO ") + to + option << QStringLiteral(";");
}

void Revoke(QStringList &l, const QString &what, const QString &from)
{
    l << QStringLiteral("REVOKE ") + what + QStringLiteral(" FROM ") + from << QStringLiteral(";");
}

// A membership from its snapshot to its state now: only the admin option changed is given or
// taken alone (REVOKE ADMIN OPTION FOR keeps the membership).
void MembershipLine(QStringList &l, bool savedOn, bool savedOpt, bool on, bool opt, const QString &group,
                    const QString &to)
{
    // An absent membership must come with a false option. RoleAlterLines ensures this, because
    // QMap::value gives false for a missing key.
    if (savedOn == on && savedOpt == opt)
        return;
    // The membership stays and only the option differs. Going from true to false gives REVOKE
    // ADMIN OPTION FOR g FROM r; a plain REVOKE would end the membership itself.
    if (on && savedOn) {
        if (opt)
            Grant(l, group, to, QStringLiteral(" WITH ADMIN OPTION"));
        else
            Revoke(l, QStringLiteral("ADMIN OPTION FOR ") + group, to);
    } else if (on) {
        Grant(l, group, to, opt ? QStringLiteral(" WITH ADMIN OPTION") : QString());
    } else {
        Revoke(l, group, to);
    }
}

// One schema privilege from its snapshot to its state now, as changes of its grants.
void SchemaPrivilegeChanges(QList<TGrantChange> &Changes, const QList<TGrantItem> &Grants, const QString &Privilege,
                            const QString &Name, bool savedOn, bool savedOpt, bool on, bool opt)
{
    using K = TGrantChange::Kind;
    if (savedOn == on && savedOpt == opt)
        return;
    // The same privilege can be held several times, once from each grantor, so all matching items
    // are collected. Items with a column are left out, as they are not privileges on the whole
    // object.
    QList<TGrantItem> held;
    for (const TGrantItem &g : Grants)
        if (g.Column.isEmpty() && g.Grantee == Name && g.Privilege == Privilege)
            held << g;
    // Read before the grantors were known (a list without the privilege): as the session.
    if (held.isEmpty() && savedOn)
        held << TGrantItem{QString(), Name, QString(), Privilege, savedOpt};
    // Taking the privilege away needs a revoke for each grant held: one left over from another
    // grantor would keep the privilege in force.
    if (!on) {
        for (const TGrantItem &g : held)
            Changes << TGrantChange{K::Revoke, g, false};
    } else if (!savedOn || (opt && !savedOpt)) {
        // A single grant covers both a new privilege and an option added to a held one, because
        // granting again WITH GRANT OPTION upgrades it. The grantor stays empty, as a new grant
        // has none recorded yet.
        Changes << TGrantChange{K::Grant, TGrantItem{QString(), Name, QString(), Privilege, opt}, false};
    } else {
        // What remains is a privilege that stays while its option goes. Only grants that carry the
        // option need a change; one with an unknown grantor is included because it stands for
        // whatever the server holds.
        for (const TGrantItem &g : held)
            if (g.Option || g.Grantor.isEmpty())
                Changes << TGrantChange{K::RevokeOption, g, false};
    }
}

QStringList SchemaKeys(const TRoleDef &a, const TRoleDef &b, const QStringList &order)
{
    // A given order is used as it stands, so a schema missing from it gets no statement. The
    // caller's list must cover every schema whose privileges matter.
    if (!order.isEmpty())
        return order;
    QStringList keys = a.Schemas.keys();
    for (const QString &k : b.Schemas.keys())
        if (!keys.contains(k))
            keys << k;
    return keys;
}

} // namespace

bool IsListQuotedSetting(const QString &Name)
{
    static const QStringList names = {QStringLiteral("local_preload_libraries"), QStringLiteral("search_path"),
                                      QStringLiteral("session_preload_libraries"), QStringLiteral("shared_preload_libraries"),
                                      QStringLiteral("temp_tablespaces"), QStringLiteral("unix_socket_directories")};
    return names.contains(Name, Qt::CaseInsensitive);
}

// Traced on the text "$user", public with its quotes: the quoted branch takes $user, the comma and
// blank are stepped over, and the plain branch takes public, giving two items. Items is assigned
// only on success, so a caller's list is unchanged after false.
bool SplitSettingList(const QString &Value, QStringList &Items)
{
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = Value.size();
    while (i < n && ListBlank(Value.at(i)))
        ++i;
    // Blank text is a valid list of no items, so this is a success and not an error.
    if (i == n) {
        Items = items;
        return true;
    }
    for (;;) {
        if (i >= n)
            return false; // a comma at the end
        QString item;
        if (Value.at(i) == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n)
                    return false; // unclosed quote
                if (Value.at(i) == QLatin1Char('"')) {
                    // Two quotes in a row stand for one quote inside the item: "a""b" gives a"b. A
                    // single quote ends the item.
                    if (i + 1 < n && Value.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += Value.at(i++);
            }
        } else {
            const qsizetype start = i;
            while (i < n && Value.at(i) != QLatin1Char(',') && !ListBlank(Value.at(i)))
                ++i;
            // Nothing was taken because a comma stands where an item should begin, as in ",a" or
            // "a,,b". An empty item is accepted only when written as "".
            if (i == start)
                return false; // an empty item without quotes
            item = Value.mid(start, i - start);
        }
        items << item;
        while (i < n && ListBlank(Value.at(i)))
            ++i;
        if (i == n)
            break;
        // After an item only a comma may follow, so "a b" is refused here at the b.
        if (Value.at(i) != QLatin1Char(','))
            return false;
        ++i;
        while (i < n && ListBlank(Value.at(i)))
            ++i;
    }
    Items = items;
    return true;
}

QString SettingClause(const QString &Item)
{
    const int eq = Item.indexOf(QLatin1Char('='));
    // Rejects both a missing "=" (-1) and an empty name (0). The first "=" splits the item, so the
    // value may itself contain further ones.
    if (eq <= 0)
        return QString();
    const QString name = Item.left(eq);
    const QString value = Item.mid(eq + 1);
    // The whole value as one literal is the fallback. It also serves a list setting whose text
    // cannot be split or holds no items, so an empty search_path is written as ''.
    QString text = QuoteLiteral(value);
    QStringList items;
    // A list setting's stored text holds its items quoted as identifiers where needed; one
    // literal of that whole text would become a single item named after the whole list.
    if (IsListQuotedSetting(name) && SplitSettingList(value, items) && !items.isEmpty()) {
        // The stored item search_path="$user", public becomes SET search_path TO '$user',
        // 'public'. Each item is a literal of its own, so the server quotes them again by itself
        // when storing.
        QStringList literals;
        for (const QString &v : items)
            literals << QuoteLiteral(v);
        text = literals.join(QStringLiteral(", "));
    }
    return QStringLiteral(" SET ") + Q(name) + QStringLiteral(" TO ") + text;
}

bool LoadRoleDef(TkdConnForm *Conn, const QString &Name, bool Login, TRoleDef &Def)
{
    const int ver = Conn->DBVer();
    // The values follow the order of the placeholders in the query: the login state first, then
    // the name.
    db::Query *q = Conn->OpenSQL(RoleSql(ver), {Login ? QStringLiteral("true") : QStringLiteral("false"), Name});
    if (q->eof()) {
        q->close();
        return false;
    }
    // Everything is collected in a local value and copied to Def at the end, so a role that is not
    // found leaves the caller's definition as it was.
    TRoleDef d;
    d.Login = Login;
    d.Inherit = Bool(q, 1);
    d.CreateRole = Bool(q, 2);
    d.CreateDB = Bool(q, 3);
    d.SuperUser = Bool(q, 4);
    d.Catupdate = Bool(q, 5);
    d.ConnLimit = q->field(6).asString();
    d.ValidUntil = q->field(7).asString();
    d.Replication = Bool(q, 8);
    d.BypassRls = Bool(q, 9);
    d.Comment = q->field(10).asString();
    d.ValidUntilZone = q->field(11).asString();
    q->close();
    d.MemberOf = Memberships(Conn, kMemberOfSql, Name);
    d.Members = Memberships(Conn, kMembersSql, Name);
    db::Query *s = Conn->OpenSQL(QString::fromLatin1(kSettingsSql), {Name});
    while (!s->eof()) {
        d.Settings << s->field(0).asString();
        s->next();
    }
    s->close();
    db::Query *ds = Conn->OpenSQL(QString::fromLatin1(kDatabaseSettingsSql), {Name});
    while (!ds->eof()) {
        d.DatabaseSettings[ds->field(0).asString()] << ds->field(1).asString();
        ds->next();
    }
    ds->close();
    db::Query *a = Conn->OpenSQL(QString::fromLatin1(kSchemaAclSql).arg(ShownSchemasCondition(QStringLiteral("ns.nspname"))), {});
    while (!a->eof()) {
        const QString schema = a->field(0).asString();
        const QString owner = a->field(1).asString();
        // With a NULL list nothing is stored, yet the owner holds CREATE and USAGE implicitly.
        // They are recorded here as granted by the owner, so that a later revoke has a grantor to
        // name. For a role that is not the owner no entry is made.
        if (Bool(a, 2)) {
            if (owner == Name) {
                d.Schemas[schema] = TSchemaGrant{true, false, true, false};
                d.SchemaGrantors[schema] = {TGrantItem{QString(), Name, Name, QStringLiteral("CREATE"), false},
                                            TGrantItem{QString(), Name, Name, QStringLiteral("USAGE"), false}};
            }
        } else if (!a->field(3).isNull()) {
            // The grantee is compared as a whole name: a role "u" never takes the items of "u2".
            for (const TAclEntry &e : ReadAcl({a->field(3).asString()})) {
                if (e.Grantee != Name)
                    continue;
                d.SchemaGrantors[schema] += GrantItemsOf({e});
                // Flags are combined with OR because several items may name the role. With u=U/a
                // and u=C*U/b the role ends up with CREATE including its grant option and USAGE
                // without one, while SchemaGrantors keeps the grants of both a and b.
                TSchemaGrant &g = d.Schemas[schema];
                g.Create |= e.Has(QLatin1Char('C'));
                g.CreateGrant |= e.HasGrantOption(QLatin1Char('C'));
                g.Usage |= e.Has(QLatin1Char('U'));
                g.UsageGrant |= e.HasGrantOption(QLatin1Char('U'));
            }
        }
        a->next();
    }
    a->close();
    Def = d;
    return true;
}

QList<TkdCatalogObject> RoleSchemaOrder(TkdConnForm *Conn)
{
    QList<TkdCatalogObject> list;
    db::Query *q = Conn->OpenSQL(QString::fromLatin1(kSchemasSql).arg(ShownSchemasCondition(QStringLiteral("nspname"))), {});
    while (!q->eof()) {
        TkdCatalogObject o;
        o.Code = 4;
        o.Name = q->field(0).asString();
        // OIDs are unsigned 32-bit numbers. The bigint cast in the query and the unsigned parse
        // here keep values above 2147483647 from turning negative.
        o.Oid = quint32(q->field(1).asString().toULongLong());
        list << o;
        q->next();
    }
    q->close();
    return list;
}

QList<TkdCatalogObject> RoleGroupOrder(TkdConnForm *Conn)
{
    return ReadRoleObjects(Conn, TRoleKinds::Group);
}

bool IsUnlimitedExpiry(const QString &ValidUntil)
{
    return ValidUntil.isEmpty() || ValidUntil == QLatin1String("infinity")
           || ValidUntil == QLatin1String("9999-12-31 23:59:59");
}

// Surrounding blanks are dropped from an accepted number, so " 10 " becomes "10". Text is changed
// only for "-" and for a valid number; blank or refused input stays as typed.
bool NormalizeConnLimit(QString &Text)
{
    const QString t = Text.trimmed();
    if (t == QLatin1String("-")) {
        Text = QStringLiteral("-1");
        return true;
    }
    if (t.isEmpty())
        return true;
    // At most nine digits are allowed, which keeps every accepted value within a 32-bit integer.
    // The ten-digit 2147483647 is refused although it would fit.
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
    if (!whole.match(t).hasMatch())
        return false;
    Text = t;
    return true;
}

QStringList RoleCreateLines(const TRoleDef &Def, const QString &Name, const TRoleText &T)
{
    QStringList l;
    l << QStringLiteral("CREATE ") + T.Keyword + QLatin1Char(' ') + Q(Name);
    l << Flag(Def.SuperUser, "SUPERUSER") << Flag(Def.CreateDB, "CREATEDB") << Flag(Def.CreateRole, "CREATEROLE")
      << Flag(Def.Inherit, "INHERIT");
    if (T.DBVer > 90099)
        l << Flag(Def.Replication, "REPLICATION");
    if (T.DBVer >= 90500 && Def.BypassRls)
        l << QStringLiteral("BYPASSRLS");
    if (!T.PasswordVerifier.isEmpty())
        l << QStringLiteral("PASSWORD ") + QuoteLiteral(T.PasswordVerifier);
    // A stored expiry is written with the session's offset it was read in, so a script run
    // in another time zone gives the same instant.
    if (!Def.ValidUntil.isEmpty())
        l << ExpiryClause(IsUnlimitedExpiry(Def.ValidUntil) ? Def.ValidUntil : Def.ValidUntil + Def.ValidUntilZone);
    // The limit is written for a login role whenever it is not blank. For a group role -1 is the
    // server's default and is left out.
    const QString limit = Def.ConnLimit.trimmed();
    if (!limit.isEmpty() && (Def.Login || limit != QLatin1String("-1")))
        l << QStringLiteral("CONNECTION LIMIT ") + limit;
    l << QStringLiteral(";");
    // On these servers creating a superuser also turns rolcatupdate on, so a definition without it
    // needs the flag cleared after the CREATE.
    if (T.DBVer < 90500 && Def.SuperUser && !Def.Catupdate)
        CatupdateLines(l, Name, false);
    if (!Def.Comment.isEmpty())
        l << QStringLiteral("COMMENT ON ROLE ") + Q(Name) + QStringLiteral(" IS ") + QuoteLiteral(Def.Comment)
          << QStringLiteral(";");
    // Settings, comment and grants name the role, so they can only follow the CREATE statement.
    SettingLines(l, T.Keyword, Name, QString(), Def.Settings);
    for (auto it = Def.DatabaseSettings.cbegin(); it != Def.DatabaseSettings.cend(); ++it)
        SettingLines(l, T.Keyword, Name, it.key(), it.value());
    const QStringList groups = T.GroupOrder.isEmpty() ? Def.MemberOf.keys() : T.GroupOrder;
    for (const QString &g : groups)
        if (Def.MemberOf.contains(g))
            Grant(l, Q(g), Q(Name), Def.MemberOf.value(g) ? QStringLiteral(" WITH ADMIN OPTION") : QString());
    // Memberships in roles the list does not offer (login roles) are kept as well.
    for (auto it = Def.MemberOf.cbegin(); it != Def.MemberOf.cend(); ++it)
        if (!groups.contains(it.key()))
            Grant(l, Q(it.key()), Q(Name), it.value() ? QStringLiteral(" WITH ADMIN OPTION") : QString());
    // The direction is reversed here: this role is the one granted, and each member receives it.
    for (auto it = Def.Members.cbegin(); it != Def.Members.cend(); ++it)
        Grant(l, Q(Name), Q(it.key()), it.value() ? QStringLiteral(" WITH ADMIN OPTION") : QString());
    const QString option = QStringLiteral(" WITH GRANT OPTION");
    for (const QString &s : SchemaKeys(Def, Def, T.SchemaOrder)) {
        const TSchemaGrant g = Def.Schemas.value(s);
        if (g.Create)
            Grant(l, QStringLiteral("CREATE ON SCHEMA ") + Q(s), Q(Name), g.CreateGrant ? option : QString());
        if (g.Usage)
            Grant(l, QStringLiteral("USAGE ON SCHEMA ") + Q(s), Q(Name), g.UsageGrant ? option : QString());
    }
    return l;
}

// Flags are compared directly, but password, expiry and connection limit depend on the "changed"
// marks in T, which the caller must set. With no differences the result is an empty list.
QStringList RoleAlterLines(const TRoleDef &Saved, const TRoleDef &Now, const QString &Name, const TRoleText &T)
{
    QStringList clauses;
    if (Saved.SuperUser != Now.SuperUser)
        clauses << Flag(Now.SuperUser, "SUPERUSER");
    if (Saved.CreateDB != Now.CreateDB)
        clauses << Flag(Now.CreateDB, "CREATEDB");
    if (Saved.CreateRole != Now.CreateRole)
        clauses << Flag(Now.CreateRole, "CREATEROLE");
    if (Saved.Inherit != Now.Inherit)
        clauses << Flag(Now.Inherit, "INHERIT");
    if (T.DBVer > 90099 && Saved.Replication != Now.Replication)
        clauses << Flag(Now.Replication, "REPLICATION");
    if (T.PasswordChanged && !T.PasswordVerifier.isEmpty())
        clauses << QStringLiteral("PASSWORD ") + QuoteLiteral(T.PasswordVerifier);
    if (T.ExpiryChanged)
        clauses << ExpiryClause(Now.ValidUntil);
    // A blank limit is written as -1, since the server would keep the old number if the clause
    // were missing.
    if (T.ConnLimitChanged)
        clauses << QStringLiteral("CONNECTION LIMIT ")
                       + (Now.ConnLimit.trimmed().isEmpty() ? QStringLiteral("-1") : Now.ConnLimit.trimmed());
    QStringList l;
    // All attribute changes go into one ALTER statement, so they take effect together or not at
    // all.
    if (!clauses.isEmpty())
        l << QStringLiteral("ALTER ") + T.Keyword + QLatin1Char(' ') + Q(Name) << clauses << QStringLiteral(";");
    if (T.DBVer < 90500) {
        // Changing SUPERUSER makes these servers set rolcatupdate to the same value. An extra
        // update is therefore needed only when the role becomes a superuser without the flag;
        // after NOSUPERUSER it is already off. If SUPERUSER is unchanged, the flag is compared by
        // itself.
        if (Saved.SuperUser != Now.SuperUser) {
            if (Now.SuperUser && !Now.Catupdate)
                CatupdateLines(l, Name, false);
        } else if (Saved.Catupdate != Now.Catupdate) {
            CatupdateLines(l, Name, Now.Catupdate);
        }
    }
    // Groups in list order come first, then those known only to the snapshot or the present state,
    // so a membership outside the offered list is compared too.
    QStringList groups = T.GroupOrder;
    for (const QString &g : Saved.MemberOf.keys() + Now.MemberOf.keys())
        if (!groups.contains(g))
            groups << g;
    for (const QString &g : groups)
        MembershipLine(l, Saved.MemberOf.contains(g), Saved.MemberOf.value(g), Now.MemberOf.contains(g),
                       Now.MemberOf.value(g), Q(g), Q(Name));
    // A schema privilege another role gave is revoked as that role.
    TGrantorAccess access;
    access.Current = T.CurrentRole;
    for (const auto &[schema, changes] : RoleSchemaChanges(Saved, Now, Name, T)) {
        QList<TGrantAction> actions = GrantActions(QStringLiteral("SCHEMA ") + Q(schema), Saved.SchemaGrantors.value(schema), changes);
        if (T.CurrentRole.isEmpty()) {
            // Without a session to act in: each statement once, as written.
            QList<TGrantAction> plain;
            // Once the acting role is cleared, revokes of one privilege given by two grantors read
            // the same, and the contains check keeps just the first.
            for (TGrantAction a : actions) {
                a.ActAs.clear();
                if (!plain.contains(a))
                    plain << a;
            }
            actions = plain;
        }
        // The callback only collects the statements as text; nothing is sent to the server from
        // here.
        RunGrantActions(actions, access, [&l](const QString &sql) { l << sql << QStringLiteral(";"); });
    }
    return l;
}

QList<QPair<QString, QList<TGrantChange>>> RoleSchemaChanges(const TRoleDef &Saved, const TRoleDef &Now,
                                                            const QString &Name, const TRoleText &T)
{
    QList<QPair<QString, QList<TGrantChange>>> out;
    for (const QString &s : SchemaKeys(Saved, Now, T.SchemaOrder)) {
        const TSchemaGrant a = Saved.Schemas.value(s), b = Now.Schemas.value(s);
        const QList<TGrantItem> grants = Saved.SchemaGrantors.value(s);
        QList<TGrantChange> changes;
        SchemaPrivilegeChanges(changes, grants, QStringLiteral("CREATE"), Name, a.Create, a.CreateGrant, b.Create, b.CreateGrant);
        SchemaPrivilegeChanges(changes, grants, QStringLiteral("USAGE"), Name, a.Usage, a.UsageGrant, b.Usage, b.UsageGrant);
        // Schemas without a difference are left out, so an empty result means that no schema
        // privilege changed.
        if (!changes.isEmpty())
            out << qMakePair(s, changes);
    }
    return out;
}

QStringList RoleDropLines(const QString &Name, const TRoleText &T)
{
    return {RoleDropStatement(Name, T.Keyword), QStringLiteral(";")};
}

QString RoleDropStatement(const QString &Name, const QString &Keyword)
{
    return QStringLiteral("DROP ") + Keyword + QLatin1Char(' ') + Q(Name);
}

namespace {

// A value counts as already encrypted when it starts with the SCRAM prefix or is exactly "md5"
// plus 32 lowercase hex digits, 35 characters in all.
bool IsVerifier(const QString &v)
{
    static const QRegularExpression md5(QStringLiteral("^md5[0-9a-f]{32}$"));
    return v.startsWith(QLatin1String("SCRAM-SHA-256$")) || md5.match(v).hasMatch();
}

// "$" belongs to a word because PostgreSQL allows it inside identifiers after the first character.
// In a$b$ it must not be taken for the start of a dollar quote.
bool WordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Index after a quoted run starting at i (quote char q, doubled quotes inside).
int SkipQuoted(const QString &s, int i, QChar q)
{
    // For 'it''s' starting at 0, the pair at 3 and 4 is jumped over, the quote at 6 closes the run
    // and 7 is returned. An unclosed run gives the length of the text, so callers copy the rest
    // and stop.
    ++i;
    while (i < s.size()) {
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

} // namespace

QString EncryptPasswordLiterals(const QString &Source, const std::function<QString(const QString &)> &Encrypt)
{
    QString out;
    const QString &s = Source;
    int i = 0;
    bool afterPassword = false;
    static const QRegularExpression dollarTag(QStringLiteral("^\\$([A-Za-z_][A-Za-z0-9_]*)?\\$"));
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == QLatin1Char('-') && i + 1 < s.size() && s[i + 1] == QLatin1Char('-')) {
            int e = s.indexOf(QLatin1Char('\n'), i);
            e = e < 0 ? s.size() : e;
            out += s.mid(i, e - i);
            i = e;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
            int e = s.indexOf(QStringLiteral("*/"), i + 2);
            e = e < 0 ? s.size() : e + 2;
            out += s.mid(i, e - i);
            i = e;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int e = SkipQuoted(s, i, c);
            out += s.mid(i, e - i);
            i = e;
            afterPassword = false;
            continue;
        }
        // A "$" right after a word character is part of that word. A parameter such as $1 does not
        // match the tag pattern, as a tag cannot begin with a digit, and falls through to the word
        // branch.
        if (c == QLatin1Char('$') && (i == 0 || !WordChar(s[i - 1]))) {
            const QRegularExpressionMatch m = dollarTag.match(QStringView(s).mid(i));
            if (m.hasMatch()) {
                const QString tag = m.captured(0);
                // The body ends only at the same tag, so $a$ ... $b$ ... $a$ is copied as one
                // piece and a PASSWORD inside it is not touched.
                int e = s.indexOf(tag, i + tag.size());
                e = e < 0 ? s.size() : e + tag.size();
                out += s.mid(i, e - i);
                i = e;
                afterPassword = false;
                continue;
            }
        }
        if (c == QLatin1Char('\'')) {
            const int e = SkipQuoted(s, i, c);
            const QString literal = s.mid(i, e - i);
            // An unclosed literal is copied unchanged. The size check is needed because a lone
            // quote at the end of the text both starts and ends with a quote.
            if (afterPassword && literal.size() >= 2 && literal.endsWith(QLatin1Char('\''))) {
                // The doubled quotes are undone first, so the verifier is computed from the real
                // password: 'it''s' is encrypted as it's.
                const QString value = literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
                out += IsVerifier(value) ? literal : QuoteLiteral(Encrypt(value));
            } else {
                out += literal;
            }
            i = e;
            afterPassword = false;
            continue;
        }
        // Words are taken whole, so my_password does not count as the keyword. A word between
        // PASSWORD and the literal, such as NULL, clears the mark.
        if (WordChar(c)) {
            int e = i;
            while (e < s.size() && WordChar(s[e]))
                ++e;
            const QString word = s.mid(i, e - i);
            afterPassword = word.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0
                            && (i == 0 || !WordChar(s[i - 1]));
            out += word;
            i = e;
            continue;
        }
        // A symbol such as "=" or "," breaks the link between the keyword and a later literal;
        // blanks and line ends do not.
        if (!c.isSpace())
            afterPassword = false;
        out += c;
        ++i;
    }
    return out;
}

// The match is case-sensitive, unlike that of EncryptPasswordLiterals. Blanks and semicolons are
// ignored: "  PASSWORD ;" gives true, while "PASSWORD 'x'" leaves text behind and does not count.
bool HasBarePasswordLine(const QString &Source)
{
    for (const QString &line : Source.split(QLatin1Char('\n'))) {
        if (!line.contains(QLatin1String("PASSWORD")))
            continue;
        if (QString(line).remove(QStringLiteral("PASSWORD")).trimmed().remove(QLatin1Char(';')).trimmed().isEmpty())
            return true;
    }
    return false;
}

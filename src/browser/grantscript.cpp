/*
 * Turns PostgreSQL access lists into GRANT and REVOKE text in two stages: building the catalog
 * queries, then writing statements for a row read from them. The select builders for tables,
 * functions, sequences and types share one column layout, so AclRowOf can read any of them by
 * position and GrantRoleSQL can join them with UNION ALL. GrantStatements takes such a row with a
 * designation, as GrantDesignation builds it, and splits the list text at the same CR LF the
 * queries joined it with. Nothing here runs a query; the caller executes the SQL, binds its
 * parameters and fills ColumnAcl.
 */
#include "browser/grantscript.h"

#include "core/grant_order.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dbquery.h"


namespace {
// Privilege letters in the order statements are written.
struct TPrivilege { QChar Letter; const char *Name; };
// Case matters in these letters: d is DELETE but D is TRUNCATE, and x is REFERENCES but X is
// EXECUTE, so every lookup must stay case sensitive. A letter not listed here produces no
// statement.
const TPrivilege kPrivileges[] = {
    {u'd', "DELETE"}, {u'X', "EXECUTE"}, {u'a', "INSERT"}, {u'x', "REFERENCES"}, {u'r', "SELECT"},
    {u't', "TRIGGER"}, {u'D', "TRUNCATE"}, {u'w', "UPDATE"}, {u'U', "USAGE"},
};

// An SQL expression the server evaluates, not the separator itself. It must yield the same CR LF
// that Items and GrantStatements split on.
const char *kSep = "chr(13)||chr(10)";

QString TableSelect()
{
    // lenacl tells two cases apart: NULL means no list is stored, 0 means a stored but empty list.
    // array_length gives NULL for an empty array, hence the coalesce. The cast in NULL::oid keeps
    // the column's type equal to that of the function select in the union.
    return QStringLiteral("SELECT 'TABLE' AS cls, na.nspname, cl.relname, au.rolname, array_to_string(cl.relacl, %1) AS stracl, "
                          "CASE WHEN cl.relacl IS NULL THEN NULL ELSE coalesce(array_length(cl.relacl, 1), 0) END AS lenacl, NULL::oid AS oid, cl.oid AS objoid "
                          "FROM   pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
                          "LEFT JOIN pg_roles au ON cl.relowner = au.oid ")
        .arg(QLatin1String(kSep));
}
QString FunctionSelect(int DBVer)
{
    // pg_proc.prokind exists only from server 11 on, the first with procedures; naming the column
    // on an older server would make the whole statement fail.
    const QString cls = DBVer >= 110000 ? QStringLiteral("CASE WHEN pr.prokind = 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END")
                                        : QStringLiteral("'FUNCTION'");
    return QStringLiteral("SELECT %2 AS cls, na.nspname, pr.proname, au.rolname, array_to_string(pr.proacl, %1) AS stracl, "
                          "CASE WHEN pr.proacl IS NULL THEN NULL ELSE coalesce(array_length(pr.proacl, 1), 0) END AS lenacl, pr.oid AS oid, pr.oid AS objoid "
                          "FROM   pg_proc pr LEFT JOIN pg_namespace na ON pr.pronamespace = na.oid "
                          "LEFT JOIN pg_roles au ON pr.proowner = au.oid ")
        .arg(QLatin1String(kSep), cls);
}
QString SequenceSelect()
{
    return QStringLiteral("SELECT 'SEQUENCE' AS cls, na.nspname, cl.relname, au.rolname, array_to_string(cl.relacl, %1) AS stracl, "
                          "CASE WHEN cl.relacl IS NULL THEN NULL ELSE coalesce(array_length(cl.relacl, 1), 0) END AS lenacl, NULL::oid AS oid, cl.oid AS objoid "
                          "FROM   pg_class cl LEFT JOIN pg_namespace na ON cl.relnamespace = na.oid "
                          "LEFT JOIN pg_roles au ON cl.relowner = au.oid ")
        .arg(QLatin1String(kSep));
}
QString TypeSelect()
{
    // pg_class is joined for the relkind test in kTypeKinds. The join is a LEFT JOIN because enum,
    // range and base types have no pg_class row and would otherwise drop out.
    return QStringLiteral("SELECT 'TYPE' AS cls, na.nspname, ty.typname, au.rolname, array_to_string(ty.typacl, %1) AS stracl, "
                          "CASE WHEN ty.typacl IS NULL THEN NULL ELSE coalesce(array_length(ty.typacl, 1), 0) END AS lenacl, NULL::oid AS oid, ty.oid AS objoid "
                          "FROM   pg_type ty LEFT JOIN pg_namespace na ON ty.typnamespace = na.oid "
                          "LEFT JOIN pg_class cl ON ty.typrelid = cl.oid LEFT JOIN pg_roles au ON ty.typowner = au.oid ")
        .arg(QLatin1String(kSep));
}
// Tables as the object list shows them (foreign and partitioned ones included) and views.
const char *kTableKinds = "cl.relkind IN ('r', 'v', 'p', 'f')";
// relkind 'c' admits composite types made on their own and leaves out the row types that belong to
// tables. The outer parentheses are needed because callers append AND conditions, which bind
// tighter than OR.
const char *kTypeKinds = "(cl.relkind = 'c' OR ty.typtype = 'e' OR ty.typtype = 'r' OR ( ty.typtype = 'b' AND "
                         "ty.typcategory NOT IN('A','B','C','D','E','G','I','N','P','R','S','T','V','X')) )";
QString UserSchemas()
{
    return QStringLiteral(" AND ") + UserSchemasCondition(QStringLiteral("na.nspname"));
}

// The role named :UNAME owns the object or is a grantee of its list.
QString RoleCondition(const char *acl)
{
    // aclexplode returns no rows for a NULL list, so an object without a stored list is found only
    // through its owner. A grant to PUBLIC has grantee 0, which matches no role's OID.
    return QStringLiteral("(au.rolname = :UNAME OR EXISTS (SELECT 1 FROM aclexplode(%1) x "
                          "WHERE x.grantee = (SELECT r.oid FROM pg_roles r WHERE r.rolname = :UNAME)))")
        .arg(QLatin1String(acl));
}
} // namespace

TAclRow AclRowOf(db::Query *Query)
{
    // Columns are read by position, so their order in the select builders must not change.
    // ColumnAcl stays empty here; the caller adds it from GrantColumnSQL.
    TAclRow row;
    row.Cls = Query->field(0).asString();
    row.Schema = Query->field(1).asString();
    row.Name = Query->field(2).asString();
    row.Owner = Query->field(3).asString();
    row.AclText = Query->field(4).asString();
    // Taken from lenacl, because an empty list and a missing one both leave the text without
    // entries, yet one means no privileges and the other the defaults.
    row.AclNull = Query->field(5).isNull();
    row.Oid = Query->field(6).isNull() ? 0 : Query->field(6).asString().toUInt();
    return row;
}

QString GrantObjectSQL(int Code, int DBVer)
{
    switch (Code) {
    case 45: case 47:
        return TableSelect() + QStringLiteral("WHERE  ") + QLatin1String(kTableKinds)
            + QStringLiteral(" AND na.nspname = :SCHEMA AND cl.relname = :OBJNAME");
    case 51: case 52:
        return FunctionSelect(DBVer) + QStringLiteral("WHERE  pr.oid = :FUNCOID");
    case 58:
        return SequenceSelect() + QStringLiteral("WHERE  cl.relkind = 'S' AND na.nspname = :SCHEMA AND cl.relname = :OBJNAME");
    case 55:
        // pg_type.typacl does not exist before 9.2. The caller has to check for an empty result
        // before running the statement.
        if (DBVer < 90200)
            return QString();
        return TypeSelect() + QStringLiteral("WHERE ") + QLatin1String(kTypeKinds)
            + QStringLiteral(" AND na.nspname = :SCHEMA AND ty.typname = :OBJNAME");
    default:
        return QString();
    }
}

QString GrantColumnSQL()
{
    // attnum > 0 leaves out system columns, and columns without a list of their own are skipped,
    // so a table with no column privileges returns no rows.
    return QStringLiteral("SELECT a.attname, array_to_string(a.attacl, %1) FROM pg_attribute a "
                          "JOIN pg_class cl ON cl.oid = a.attrelid JOIN pg_namespace na ON na.oid = cl.relnamespace "
                          "WHERE na.nspname = :SCHEMA AND cl.relname = :OBJNAME AND a.attnum > 0 "
                          "AND NOT a.attisdropped AND a.attacl IS NOT NULL ORDER BY a.attnum")
        .arg(QLatin1String(kSep));
}

QString GrantRoleSQL(int DBVer)
{
    QStringList parts;
    parts << TableSelect() + QStringLiteral("WHERE  ") + QLatin1String(kTableKinds) + QStringLiteral(" AND ")
            + RoleCondition("cl.relacl") + UserSchemas();
    parts << FunctionSelect(DBVer) + QStringLiteral("WHERE ") + RoleCondition("pr.proacl") + UserSchemas();
    parts << SequenceSelect() + QStringLiteral("WHERE  cl.relkind = 'S' AND ") + RoleCondition("cl.relacl")
            + UserSchemas();
    if (DBVer >= 90200)
        parts << TypeSelect() + QStringLiteral("WHERE ") + QLatin1String(kTypeKinds) + QStringLiteral(" AND ")
                + RoleCondition("ty.typacl") + UserSchemas();
    // The outer select names the columns AclRowOf reads and drops objoid, so unlike GrantObjectSQL
    // this result has no OID for tables, sequences or types.
    return QStringLiteral("SELECT cls, nspname, relname, rolname, stracl, lenacl, oid FROM ( ")
        + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(") acl_tbl ORDER BY 2,3");
}

QString GrantDesignation(const TAclRow &Row, const QString &CurrentSchema, const QString &Args)
{
    QString prefix;
    const int owner = TScriptOption::Global().Owner;
    // Owner 0 writes the schema every time, 1 only when it differs from CurrentSchema, and any
    // other value leaves it out. With 1 and current schema s, table s.t becomes TABLE t.
    if (owner == 0 || (owner == 1 && Row.Schema != CurrentSchema))
        prefix = QuoteIdentifier(Row.Schema) + QLatin1Char('.');
    QString word = Row.Cls;
    // GRANT has no VIEW keyword; views are granted on as tables.
    if (word == QLatin1String("VIEW"))
        word = QStringLiteral("TABLE");
    QString text = word + QLatin1Char(' ') + prefix + QuoteIdentifier(Row.Name);
    if (Row.Cls == QLatin1String("FUNCTION") || Row.Cls == QLatin1String("PROCEDURE"))
        text += QLatin1Char('(') + Args + QLatin1Char(')');
    return text;
}

namespace {
void Add(QStringList &out, const char *privilege, const QString &designation, const QString &grantee, bool grantOption)
{
    out << QStringLiteral("GRANT ") + QLatin1String(privilege) + QStringLiteral(" ON ") + designation
            + QStringLiteral(" TO ") + QuoteIdentifier(grantee) + (grantOption ? QStringLiteral(" WITH GRANT OPTION") : QString());
    out << QStringLiteral(";");
}

void AddDefaults(QStringList &out, const TAclRow &row, const QString &designation, bool withPublic)
{
    // The privileges named per class match the letters in OwnerDefaults and PublicDefaults, for
    // example SELECT, UPDATE, USAGE and "rwU" for a sequence. A change to one needs the same
    // change in the other. An unknown class adds nothing.
    const QString &cls = row.Cls;
    if (cls == QLatin1String("TABLE") || cls == QLatin1String("VIEW")) {
        for (const char *p : {"DELETE", "INSERT", "REFERENCES", "SELECT", "TRIGGER", "TRUNCATE", "UPDATE"})
            Add(out, p, designation, row.Owner, false);
    } else if (cls == QLatin1String("FUNCTION") || cls == QLatin1String("PROCEDURE")) {
        if (withPublic)
            Add(out, "EXECUTE", designation, QStringLiteral("public"), false);
        Add(out, "EXECUTE", designation, row.Owner, false);
    } else if (cls == QLatin1String("TYPE")) {
        if (withPublic)
            Add(out, "USAGE", designation, QStringLiteral("public"), false);
        Add(out, "USAGE", designation, row.Owner, false);
    } else if (cls == QLatin1String("SEQUENCE")) {
        for (const char *p : {"SELECT", "UPDATE", "USAGE"})
            Add(out, p, designation, row.Owner, false);
    }
}
} // namespace

namespace {
// The privilege letters an owner holds by default, and those PUBLIC holds by default.
QString OwnerDefaults(const QString &cls)
{
    if (cls == QLatin1String("TABLE") || cls == QLatin1String("VIEW"))
        return QStringLiteral("arwdDxt");
    if (cls == QLatin1String("SEQUENCE"))
        return QStringLiteral("rwU");
    if (cls == QLatin1String("FUNCTION") || cls == QLatin1String("PROCEDURE"))
        return QStringLiteral("X");
    if (cls == QLatin1String("TYPE"))
        return QStringLiteral("U");
    return QString();
}
QString PublicDefaults(const QString &cls)
{
    if (cls == QLatin1String("FUNCTION") || cls == QLatin1String("PROCEDURE"))
        return QStringLiteral("X");
    if (cls == QLatin1String("TYPE"))
        return QStringLiteral("U");
    return QString();
}

struct TGrantItem {
    QString Grantee, Letters, Grantor, Column;
};

QList<TGrantItem> Items(const QString &AclText, const QString &Column)
{
    QList<TGrantItem> out;
    for (const QString &entry : AclText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        TGrantItem item;
        SplitAclItem(entry, item.Grantee, item.Letters, &item.Grantor);
        item.Column = Column;
        out << item;
    }
    return out;
}

// The grants in an order the server accepts; a grant without a recorded grantor is the
// owner's.
QList<TGrantItem> GrantorOrder(QList<TGrantItem> pending, const QString &Owner)
{
    // The first function names who makes the grant, the second tells whether it hands on a grant
    // option, shown by a * after a letter. Together they let a grantor's own grant come before the
    // grants that depend on it.
    return OrderByGrantor(
        std::move(pending), Owner, [&Owner](const TGrantItem &g) { return g.Grantor.isEmpty() ? Owner : g.Grantor; },
        [](const TGrantItem &g) { return g.Letters.contains(QLatin1Char('*')); });
}
} // namespace

QStringList GrantStatements(const TAclRow &Row, const QString &Designation, bool RoleMode, const QString &Role)
{
    QStringList out;
    // Without a stored list only the owner's defaults count for a role. What it could use through
    // PUBLIC's defaults is not written, hence the false.
    if (Row.AclNull && RoleMode) {
        if (Row.Owner == Role)
            AddDefaults(out, Row, Designation, false);
        return out;
    }
    if (RoleMode) {
        for (const QString &entry : Row.AclText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            QString grantee, letters;
            SplitAclItem(entry, grantee, letters);
            if (grantee != Role)
                continue;
            for (const TPrivilege &p : kPrivileges) {
                if (!letters.contains(p.Letter))
                    continue;
                // The * follows the letter it belongs to: "r*w" gives SELECT WITH GRANT OPTION and
                // a plain UPDATE.
                Add(out, p.Name, Designation, grantee, letters.contains(QString(p.Letter) + QLatin1Char('*')));
            }
        }
        return out;
    }

    QList<TGrantItem> items;
    // With no list the defaults go straight into the output and items stays empty, so only column
    // privileges can still follow below.
    if (Row.AclNull)
        AddDefaults(out, Row, Designation, true);
    else
        items = Items(Row.AclText, QString());
    // What the object had on creation and no longer has is revoked first.
    const QString publicDefaults = PublicDefaults(Row.Cls);
    // A new function or type starts with a grant to PUBLIC. If the stored list has no such entry,
    // the script must take it away, or the recreated object would be open to more roles than the
    // original.
    if (!Row.AclNull && !publicDefaults.isEmpty()) {
        bool kept = false;
        for (const TGrantItem &g : items)
            if (g.Grantee == QLatin1String("public") && g.Letters.contains(publicDefaults))
                kept = true;
        if (!kept)
            out << QStringLiteral("REVOKE ALL ON ") + Designation + QStringLiteral(" FROM PUBLIC") << QStringLiteral(";");
    }
    QString ownerLetters;
    // Only what the owner granted itself counts here; letters it received from another grantor do
    // not stand for its defaults.
    for (const TGrantItem &g : items)
        if (g.Grantee == Row.Owner && (g.Grantor.isEmpty() || g.Grantor == Row.Owner))
            ownerLetters += g.Letters;
    // One missing letter is enough for a single REVOKE ALL, since the loop further down grants
    // back what is stored. For a table with owner letters "arwd", the D is the first one missing;
    // the revoke is written once, then DELETE, INSERT, SELECT and UPDATE follow.
    for (const QChar c : Row.AclNull ? QString() : OwnerDefaults(Row.Cls)) {
        if (!ownerLetters.contains(c)) {
            out << QStringLiteral("REVOKE ALL ON ") + Designation + QStringLiteral(" FROM ") + QuoteIdentifier(Row.Owner)
                << QStringLiteral(";");
            break;
        }
    }
    // Column entries join only after both revoke checks, so a privilege on one column is not
    // mistaken for one on the whole object.
    for (const auto &column : Row.ColumnAcl)
        items += Items(column.second, column.first);
    for (const TGrantItem &g : GrantorOrder(items, Row.Owner)) {
        // The server records the role in effect as grantor, so a grant made by someone else needs
        // SET ROLE around it. Each item resets the role itself, so the next one starts again from
        // the session's own role.
        const bool setRole = !g.Grantor.isEmpty() && g.Grantor != Row.Owner;
        if (setRole)
            out << QStringLiteral("SET ROLE ") + QuoteIdentifier(g.Grantor) << QStringLiteral(";");
        for (const TPrivilege &p : kPrivileges) {
            if (!g.Letters.contains(p.Letter))
                continue;
            const bool option = g.Letters.contains(QString(p.Letter) + QLatin1Char('*'));
            if (g.Column.isEmpty()) {
                Add(out, p.Name, Designation, g.Grantee, option);
            } else {
                // The column list follows the privilege name, as in GRANT SELECT (c) ON TABLE s.t
                // TO r.
                out << QStringLiteral("GRANT ") + QLatin1String(p.Name) + QStringLiteral(" (") + QuoteIdentifier(g.Column)
                           + QStringLiteral(") ON ") + Designation + QStringLiteral(" TO ") + QuoteIdentifier(g.Grantee)
                           + (option ? QStringLiteral(" WITH GRANT OPTION") : QString());
                out << QStringLiteral(";");
            }
        }
        if (setRole)
            out << QStringLiteral("RESET ROLE") << QStringLiteral(";");
    }
    return out;
}

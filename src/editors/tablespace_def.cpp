/*
 * Reads a tablespace from the catalogs into a plain value and turns such values into SQL statement
 * lists, which are returned and not run here. LoadTablespaceDef fills the definition with three
 * queries, and the script writer feeds it through the create, option and access-list writers. A
 * list holds the lines of its statements in order, with a ";" line ending each, so lists can be
 * joined by appending. The remaining functions give single query or DROP texts for stored objects,
 * a temporary name and a number format.
 */
#include "editors/tablespace_def.h"

#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "platform/db/dbquery.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace {

// The null test travels as its own column because a NULL access list and an empty one both unnest
// to no rows, yet mean different things: the default privileges against none at all.
const char *const kDefinitionSql =
    "SELECT pg_get_userbyid(t.spcowner) AS rolname, %1 AS spclocation, t.spcacl IS NULL AS aclnull "
    "FROM pg_tablespace t WHERE t.spcname = :spcname";
const char *const kAclSql =
    "SELECT a.item FROM pg_tablespace t "
    "CROSS JOIN LATERAL unnest(t.spcacl::text[]) WITH ORDINALITY AS a(item, n) "
    "WHERE t.spcname = :spcname ORDER BY a.n";
const char *const kOptionsSql =
    "SELECT o.item FROM pg_tablespace t "
    "CROSS JOIN LATERAL unnest(t.spcoptions) WITH ORDINALITY AS o(item, n) "
    "WHERE t.spcname = :spcname ORDER BY o.n";

// PUBLIC is a keyword in GRANT and REVOKE, so it must stay unquoted; quoted, it would be looked up
// as a role.
QString Grantee(const QString &Name)
{
    return Name == QLatin1String("public") ? QStringLiteral("PUBLIC") : QuoteIdentifier(Name);
}

QString OnTablespace(const QString &Name)
{
    return QStringLiteral(" ON TABLESPACE ") + QuoteIdentifier(Name);
}

QStringList Column(db::Query *q)
{
    QStringList list;
    ReadFirstColumn(q, list);
    return list;
}

} // namespace

const QStringList &TablespaceGridOptions()
{
    static const QStringList names{QStringLiteral("random_page_cost"), QStringLiteral("seq_page_cost")};
    return names;
}

// Splits at the first "=" only, so a value may hold further ones: "random_page_cost=1.1" gives
// "1.1". The name is compared case-sensitively.
QString TTablespaceDef::Option(const QString &OptionName) const
{
    for (const QString &o : Options)
        if (o.section(u'=', 0, 0).trimmed() == OptionName)
            return o.section(u'=', 1).trimmed();
    return QString();
}

bool LoadTablespaceDef(TkdConnForm *Conn, const QString &Name, TTablespaceDef &Def)
{
    // Server 9.2 replaced the column spclocation with a function, so each expression fails on the
    // other side of that version.
    const QString location = Conn->DBVer() >= 90200 ? QStringLiteral("pg_tablespace_location(t.oid)")
                                                    : QStringLiteral("t.spclocation");
    db::Query *q = Conn->OpenSQL(QString::fromLatin1(kDefinitionSql).arg(location), {Name});
    if (q->eof()) {
        q->close();
        return false;
    }
    // Collected in a local value and assigned at the end: a missing tablespace, or an exception on
    // the way, leaves the caller's Def as it was.
    TTablespaceDef d;
    d.Name = Name;
    d.Owner = q->field(0).asString();
    d.Location = q->field(1).asString();
    d.AclNull = q->field(2).asBoolean();
    q->close();
    d.Acl = ReadAcl(Column(Conn->OpenSQL(QString::fromLatin1(kAclSql), {Name})));
    d.Options = Column(Conn->OpenSQL(QString::fromLatin1(kOptionsSql), {Name}));
    Def = d;
    return true;
}

bool IsTablespaceOptionValue(const QString &Value)
{
    const QString v = Value.trimmed();
    if (v.isEmpty())
        return true;
    // A plain decimal number as the server reads it: digits, one point, an exponent.
    static const QRegularExpression number(QStringLiteral("^[+]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    // Checks the form, not the range: "1.", ".5" and "+2e-3" pass, while "-1", "1,5" and "." do
    // not.
    return number.match(v).hasMatch();
}

QStringList TablespaceCreateLines(const QString &Name, const QString &Owner, const QString &Location)
{
    QStringList l;
    l << QStringLiteral("CREATE TABLESPACE ") + QuoteIdentifier(Name);
    // Without an OWNER clause the server makes the role that runs the statement the owner.
    if (!Owner.isEmpty())
        l << QStringLiteral("  OWNER ") + QuoteIdentifier(Owner);
    l << QStringLiteral("  LOCATION ") + QuoteLiteral(Location) << QStringLiteral(";");
    return l;
}

QStringList TablespaceSetLines(const QString &Name, const QList<TTablespaceOptionRow> &Rows)
{
    QStringList set;
    // Name and value go in unquoted, the value trimmed: a row of seq_page_cost with " 2 " becomes
    // "seq_page_cost = 2".
    for (const TTablespaceOptionRow &r : Rows)
        if (!r.second.trimmed().isEmpty())
            set << r.first + QStringLiteral(" = ") + r.second.trimmed();
    if (set.isEmpty())
        return {};
    return {QStringLiteral("ALTER TABLESPACE ") + QuoteIdentifier(Name),
            QStringLiteral(" SET (") + set.join(QStringLiteral(" , ")) + QLatin1Char(')'), QStringLiteral(";")};
}

QStringList TablespaceOptionLines(const QString &Name, const QList<TTablespaceOptionRow> &Rows)
{
    // SET and RESET need separate statements. With random_page_cost at 1.1 and seq_page_cost
    // blank, the list sets the first and then resets the second.
    QStringList l = TablespaceSetLines(Name, Rows);
    QStringList reset;
    for (const TTablespaceOptionRow &r : Rows)
        if (r.second.trimmed().isEmpty())
            reset << r.first;
    if (!reset.isEmpty())
        l << QStringLiteral("ALTER TABLESPACE ") + QuoteIdentifier(Name)
          << QStringLiteral(" RESET (") + reset.join(QStringLiteral(" , ")) + QLatin1Char(')') << QStringLiteral(";");
    return l;
}

QStringList TablespaceOwnerLines(const QString &Name, const QString &Owner)
{
    return {QStringLiteral("ALTER TABLESPACE ") + QuoteIdentifier(Name),
            QStringLiteral(" OWNER TO ") + QuoteIdentifier(Owner), QStringLiteral(";")};
}

QStringList TablespaceGrantLines(const QString &Name, const QString &GranteeName, bool Held, bool GrantOption,
                                 bool HadGrantOption, bool CreateMode)
{
    QStringList l;
    const QString on = OnTablespace(Name);
    if (!Held) {
        if (!CreateMode)
            l << QStringLiteral("REVOKE CREATE") + on + QStringLiteral(" FROM ") + Grantee(GranteeName)
              << QStringLiteral(";");
        return l;
    }
    // A plain GRANT never takes away a grant option already held, so the whole privilege is
    // revoked first and the GRANT below gives it back without the option.
    if (!CreateMode && !GrantOption && HadGrantOption)
        l << QStringLiteral("REVOKE CREATE") + on + QStringLiteral(" FROM ") + Grantee(GranteeName) << QStringLiteral(";");
    // PUBLIC cannot hold a grant option.
    const bool withOption = GrantOption && GranteeName != QLatin1String("public");
    l << QStringLiteral("GRANT CREATE") + on + QStringLiteral(" TO ") + Grantee(GranteeName)
             + (withOption ? QStringLiteral(" WITH GRANT OPTION") : QString())
      << QStringLiteral(";");
    return l;
}

QStringList TablespaceAclLines(const QString &Name, const QString &Owner, bool AclNull, const QList<TAclEntry> &Acl)
{
    // A new tablespace starts with the same default privileges, so there is nothing to write.
    if (AclNull)
        return {};
    QStringList l;
    bool ownerHolds = false;
    QStringList done;
    for (const TAclEntry &e : Acl) {
        if (!e.Has(u'C'))
            continue;
        if (e.Grantee == Owner) {
            ownerHolds = true;
            continue; // the owner of the new tablespace holds CREATE already
        }
        if (done.contains(e.Grantee))
            continue;
        done << e.Grantee;
        // Items of one grantee from several grantors add up.
        bool option = false;
        // Looks through the whole list, since one grantee may have several items: one item without
        // the option and a later one with it give a single GRANT with the option, written at the
        // grantee's first place.
        for (const TAclEntry &o : Acl)
            if (o.Grantee == e.Grantee && o.HasGrantOption(u'C'))
                option = true;
        l << TablespaceGrantLines(Name, e.Grantee, true, option, false, true);
    }
    // An access list that is set but empty ends up here with no GRANT before it, leaving this
    // REVOKE as the only statement.
    if (!ownerHolds && !Owner.isEmpty())
        l << QStringLiteral("REVOKE CREATE") + OnTablespace(Name) + QStringLiteral(" FROM ") + Grantee(Owner)
          << QStringLiteral(";");
    return l;
}

QStringList TablespaceDropLines(const QString &Name)
{
    return {QStringLiteral("DROP TABLESPACE ") + QuoteIdentifier(Name), QStringLiteral(";")};
}

QStringList TablespaceScriptLines(const TTablespaceDef &Def)
{
    QStringList l = TablespaceCreateLines(Def.Name, Def.Owner, Def.Location);
    QList<TTablespaceOptionRow> rows;
    for (const QString &o : Def.Options)
        rows << TTablespaceOptionRow{o.section(u'=', 0, 0).trimmed(), o.section(u'=', 1).trimmed()};
    l << TablespaceSetLines(Def.Name, rows);
    l << TablespaceAclLines(Def.Name, Def.Owner, Def.AclNull, Def.Acl);
    return l;
}

QStringList TablespaceMoveLines(const QString &Name, const QString &TempName, const QString &Owner,
                                const QString &Location, const QStringList &SetLines, const QStringList &AclLines)
{
    // The order matters: the server must accept the new folder before the old tablespace is
    // dropped, and the name is free for the rename only after the drop. SetLines and AclLines run
    // before the rename, so they must be written for TempName. PostgreSQL refuses CREATE and DROP
    // TABLESPACE inside a transaction block, so a stopped run is not rolled back as a whole.
    QStringList l = TablespaceCreateLines(TempName, Owner, Location);
    l << SetLines << AclLines;
    l << TablespaceDropLines(Name);
    l << QStringLiteral("ALTER TABLESPACE ") + QuoteIdentifier(TempName)
      << QStringLiteral(" RENAME TO ") + QuoteIdentifier(Name) << QStringLiteral(";");
    return l;
}

QString TablespaceTempName()
{
    // The clock in base 36 keeps the name short: twelve characters of prefix and eight digits for
    // present-day times.
    return QStringLiteral("vantor_move_") + QString::number(QDateTime::currentMSecsSinceEpoch(), 36);
}

QString TablespaceSizeSQL()
{
    return QStringLiteral("SELECT pg_tablespace_size(t.oid) AS all_db_size FROM pg_tablespace t "
                          "WHERE t.spcname = :TBS_NAME");
}

QString TablespaceContentsSQL()
{
    // A relation in the database's default tablespace has reltablespace 0 and finds no match in
    // the join, so coalesce falls back to the database's own entry. The outer SELECT is there
    // because WHERE cannot use the alias tblsp_name at its own level. The bigint casts keep pages
    // times block size from overflowing an integer: 300000 pages of 8192 bytes are 2457600000. The
    // relpages count is the server's estimate, refreshed by commands such as VACUUM and ANALYZE,
    // so sizes can lag behind.
    return QStringLiteral(
        "SELECT x.* FROM ("
        " SELECT coalesce(t.spcname, (SELECT dt.spcname FROM pg_database d"
        "   LEFT OUTER JOIN pg_tablespace dt ON dt.oid = d.dattablespace WHERE d.datname = :DB_NAME)) AS tblsp_name,"
        "  c.relname,"
        "  CASE c.relkind WHEN 'r' THEN 'TABLE' WHEN 't' THEN 'TABLE' WHEN 'f' THEN 'TABLE'"
        "   WHEN 'i' THEN 'INDEX' WHEN 'S' THEN 'SEQUENCE' WHEN 'v' THEN 'VIEW' WHEN 'c' THEN 'TYPE'"
        "   ELSE c.relkind::text END AS type_name,"
        "  n.nspname, a.rolname,"
        "  c.relpages::bigint * current_setting('block_size')::bigint AS use_size, c.oid AS rel_oid"
        " FROM pg_class c"
        " LEFT OUTER JOIN pg_namespace n ON n.oid = c.relnamespace"
        " LEFT OUTER JOIN pg_roles a ON a.oid = c.relowner"
        " LEFT OUTER JOIN pg_tablespace t ON t.oid = c.reltablespace"
        ") x WHERE x.tblsp_name = :TBL_SPACE");
}

QString TablespaceSuperUserSQL()
{
    return QStringLiteral("SELECT usesuper FROM pg_user WHERE usename = :USER_NAME");
}

QString StoredObjectDropSQL(const QString &TypeName, const QString &Schema, const QString &Name, bool Cascade)
{
    // The type names match those of the contents query; a kind such as VIEW or TYPE gives an empty
    // string, which the caller must test for before running it. IF EXISTS lets the DROP pass when
    // the object has gone since the list was read.
    QString head;
    if (TypeName == QLatin1String("TABLE"))
        head = QStringLiteral("DROP TABLE IF EXISTS ");
    else if (TypeName == QLatin1String("INDEX"))
        head = QStringLiteral("DROP INDEX IF EXISTS ");
    else if (TypeName == QLatin1String("SEQUENCE"))
        head = QStringLiteral("DROP SEQUENCE IF EXISTS ");
    else
        return QString();
    return head + QuoteIdentifier(Schema) + QLatin1Char('.') + QuoteIdentifier(Name)
           + (Cascade ? QStringLiteral(" CASCADE") : QString());
}

QString KiloBytesText(qint64 KiloBytes)
{
    QLocale c(QLocale::C);
    // The C locale leaves out group separators by default; resetting the options brings them back,
    // so 1234567 becomes "1,234,567" whatever the user's locale.
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(KiloBytes);
}

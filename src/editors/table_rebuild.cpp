#include "editors/table_rebuild.h"
#include "core/deparse_path.h"
#include "editors/catalog_lookup.h"
#include "editors/object_trailer.h"

#include "core/grant_order.h"
#include "core/kdforms.h"
#include "core/kdsub_catalog.h"
#include "core/kdsub_object.h"
#include "core/kdsub_sql.h"
#include "core/kdsub_text.h"
#include "core/kdsqlplace.h"
#include "platform/db/dbquery.h"

#include <algorithm>


namespace {

// Catalog reads of the rebuild, all by oid (":OID" is the rebuilt table or a dependent view).
const char *const kRefusalSql =
    "SELECT CASE WHEN c.relispartition THEN 'p' ELSE 'c' END, format('%I.%I', n.nspname, c.relname) "
    "FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE i.inhparent = CAST(:OID AS oid) "
    // A policy of another table whose expressions name this one: DROP TABLE would refuse.
    "UNION ALL SELECT DISTINCT 'q', format('%I ON %I.%I', p.polname, n.nspname, c.relname) FROM pg_depend d "
    "JOIN pg_policy p ON p.oid = d.objid JOIN pg_class c ON c.oid = p.polrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE d.classid = 'pg_policy'::regclass AND d.refclassid = 'pg_class'::regclass AND d.refobjid = CAST(:OID AS oid) "
    "AND p.polrelid <> CAST(:OID AS oid) ORDER BY 1, 2";
// The publications that publish the table's changes, as the server says (pg_publication_tables,
// by the publications' own rules: FOR ALL TABLES, FOR TABLES IN SCHEMA, listed), the table itself
// or a partitioned table above it whose partitions publish through it: how ('a' all tables, 'r'
// listed, 's' its schema), the schema, and the partitioned table it is published as (empty:
// itself). A rebuild sends its copy aside and back to the subscribers and leaves them the old
// table's identity: it is refused.
const char *const kPublicationSql =
    "SELECT DISTINCT quote_ident(p.pubname), CASE WHEN p.puballtables THEN 'a' WHEN EXISTS (SELECT 1 FROM pg_publication_rel r "
    "WHERE r.prpubid = p.oid AND r.prrelid = c.oid) THEN 'r' ELSE 's' END, quote_ident(n.nspname), "
    "CASE WHEN c.oid <> CAST(:OID AS oid) THEN format('%I.%I', n.nspname, c.relname) ELSE '' END "
    "FROM pg_publication_tables pt JOIN pg_publication p ON p.pubname = pt.pubname "
    "JOIN pg_namespace n ON n.nspname = pt.schemaname JOIN pg_class c ON c.relnamespace = n.oid AND c.relname = pt.tablename "
    "WHERE c.oid = CAST(:OID AS oid) OR c.oid IN (SELECT relid FROM pg_partition_ancestors(CAST(:OID AS oid))) ORDER BY 1, 4";
// What DROP TABLE would refuse for and the rebuild cannot take off and put back: an object
// outside the table that uses one of its identity sequences, which the DROP takes with the
// column ('d' a column default of another table, 's' anything else: the sequence, the user); a
// foreign key that references the partitioned table this table is a partition of, whose
// clone on the partition the DROP would have to take ('f': the referenced table, the key as
// it was made on its own table). Such a clone references this table where its parent key
// references another (the partitioned table above it); the clones that a partitioned
// table's key makes on its partitions reference what the key references, this table
// among them, and go and come back with the key (an incoming key like any other).
const char *const kDropBlockSql =
    "SELECT DISTINCT CASE WHEN d.classid = 'pg_attrdef'::regclass THEN 'd' ELSE 's' END, "
    "format('%I.%I', sn.nspname, s.relname), CASE WHEN d.classid = 'pg_attrdef'::regclass "
    "THEN format('%I.%I.%I', an.nspname, ac.relname, aa.attname) ELSE pg_describe_object(d.classid, d.objid, d.objsubid) END "
    "FROM pg_depend i JOIN pg_class s ON s.oid = i.objid AND s.relkind = 'S' JOIN pg_namespace sn ON sn.oid = s.relnamespace "
    "JOIN pg_depend d ON d.refclassid = 'pg_class'::regclass AND d.refobjid = s.oid AND d.deptype = 'n' "
    "LEFT JOIN pg_attrdef ad ON d.classid = 'pg_attrdef'::regclass AND ad.oid = d.objid "
    "LEFT JOIN pg_class ac ON ac.oid = ad.adrelid LEFT JOIN pg_namespace an ON an.oid = ac.relnamespace "
    "LEFT JOIN pg_attribute aa ON aa.attrelid = ad.adrelid AND aa.attnum = ad.adnum "
    "WHERE i.classid = 'pg_class'::regclass AND i.refclassid = 'pg_class'::regclass AND i.refobjid = CAST(:OID AS oid) "
    "AND i.deptype = 'i' AND (ad.oid IS NULL OR ad.adrelid <> CAST(:OID AS oid)) "
    "UNION SELECT 'f', format('%I.%I', fn.nspname, fc.relname), format('%I ON %I.%I', k.conname, n.nspname, c.relname) "
    "FROM (WITH RECURSIVE up(id) AS (SELECT k.conparentid FROM pg_constraint k "
    "JOIN pg_constraint pk ON pk.oid = k.conparentid WHERE k.contype = 'f' "
    "AND k.confrelid = CAST(:OID AS oid) AND pk.confrelid <> CAST(:OID AS oid) "
    "UNION SELECT k.conparentid FROM up JOIN pg_constraint k ON k.oid = up.id WHERE k.conparentid <> 0) SELECT id FROM up) up "
    "JOIN pg_constraint k ON k.oid = up.id AND k.conparentid = 0 JOIN pg_class c ON c.oid = k.conrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_class fc ON fc.oid = k.confrelid "
    "JOIN pg_namespace fn ON fn.oid = fc.relnamespace ORDER BY 1, 2, 3";
const char *const kTableSql = "SELECT current_user FROM pg_class c WHERE c.oid = CAST(:OID AS oid)";
// Whether the login reads the table through its row security (enabled, the login neither a
// superuser nor a role that bypasses it, and either the owner under FORCE or not the owner),
// and whether it owns the table (directly or by a membership it inherits).
const char *const kRowSecuritySql =
    "SELECT c.relrowsecurity AND NOT r.rolsuper AND NOT r.rolbypassrls "
    "AND (c.relforcerowsecurity OR NOT pg_has_role(r.oid, c.relowner, 'USAGE')), "
    "pg_has_role(r.oid, c.relowner, 'USAGE') "
    "FROM pg_class c, pg_roles r WHERE c.oid = CAST(:OID AS oid) AND r.rolname = current_user";
const char *const kTableNamesSql = "SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE c.oid = CAST(:OID AS oid)";
const char *const kRuleSql =
    "SELECT r.rulename, pg_get_ruledef(r.oid), r.ev_enabled, COALESCE(obj_description(r.oid, 'pg_rewrite'), '') "
    "FROM pg_rewrite r WHERE r.ev_class = CAST(:OID AS oid) AND r.rulename <> '_RETURN' ORDER BY r.rulename";
const char *const kStatisticsSql =
    "SELECT format('%I.%I', n.nspname, s.stxname), pg_get_statisticsobjdef(s.oid), s.stxstattarget, "
    "COALESCE(obj_description(s.oid, 'pg_statistic_ext'), ''), pg_get_userbyid(s.stxowner) FROM pg_statistic_ext s "
    "JOIN pg_namespace n ON n.oid = s.stxnamespace WHERE s.stxrelid = CAST(:OID AS oid) ORDER BY s.stxname";
const char *const kIncomingKeySql =
    "SELECT format('%I.%I', n.nspname, c.relname), k.conname, pg_get_constraintdef(k.oid), "
    "COALESCE(obj_description(k.oid, 'pg_constraint'), ''), k.oid, n.nspname, c.relname FROM pg_constraint k "
    "JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE k.contype = 'f' AND k.confrelid = CAST(:OID AS oid) AND k.conrelid <> CAST(:OID AS oid) "
    "AND k.conparentid = 0 ORDER BY 1, 2";
// What must go before the table and come back after it, recursively, with the longest path
// to it: relations whose rewrite rules use the table or such an object ('c'), and routines
// with SQL-standard bodies that use the table, its row type or such an object ('p').
const char *const kDependentSql =
    "WITH RECURSIVE dep(cls, oid, depth) AS ("
    "SELECT 'c'::text, CAST(:OID AS oid), 0 "
    "UNION SELECT CASE WHEN d.classid = 'pg_rewrite'::regclass THEN 'c' ELSE 'p' END, "
    "CASE WHEN d.classid = 'pg_rewrite'::regclass THEN r.ev_class ELSE d.objid END, dep.depth + 1 "
    "FROM dep LEFT JOIN pg_class dc ON dep.cls = 'c' AND dc.oid = dep.oid "
    "JOIN pg_depend d ON (dep.cls = 'c' AND ((d.refclassid = 'pg_class'::regclass AND d.refobjid = dep.oid) "
    "OR (d.refclassid = 'pg_type'::regclass AND d.refobjid = dc.reltype))) "
    "OR (dep.cls = 'p' AND d.refclassid = 'pg_proc'::regclass AND d.refobjid = dep.oid) "
    "LEFT JOIN pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND r.oid = d.objid "
    "LEFT JOIN pg_proc pp ON d.classid = 'pg_proc'::regclass AND pp.oid = d.objid "
    "WHERE dep.depth < 64 AND ((r.oid IS NOT NULL AND r.ev_class <> dep.oid) "
    "OR (pp.oid IS NOT NULL AND d.deptype = 'n' AND pp.prosqlbody IS NOT NULL AND pp.oid <> dep.oid))) "
    "SELECT 'c', c.oid, n.nspname, c.relname, c.relkind::text, max(dep.depth), pg_get_userbyid(c.relowner), "
    "COALESCE(array_to_string(c.reloptions, ', '), ''), c.relispopulated::text, "
    "COALESCE(obj_description(c.oid, 'pg_class'), ''), "
    "CASE WHEN c.relkind IN ('v', 'm') THEN pg_get_viewdef(c.oid) ELSE '' END, "
    "COALESCE((SELECT spcname FROM pg_tablespace WHERE oid = c.reltablespace), '') "
    "FROM dep JOIN pg_class c ON c.oid = dep.oid JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE dep.cls = 'c' AND dep.depth > 0 GROUP BY c.oid, n.nspname, c.relname "
    "UNION ALL SELECT 'p', p.oid, n.nspname, p.proname, p.prokind::text, max(dep.depth), pg_get_userbyid(p.proowner), "
    "'', '', COALESCE(obj_description(p.oid, 'pg_proc'), ''), "
    "pg_get_functiondef(p.oid), '' "
    "FROM dep JOIN pg_proc p ON p.oid = dep.oid JOIN pg_namespace n ON n.oid = p.pronamespace WHERE dep.cls = 'p' "
    "GROUP BY p.oid, n.nspname, p.proname ORDER BY 6, 3, 4, 8, 2";
// Objects that use a routine made again or the table's row type and cannot be made again
// here (a default, a check, a column of another table, a routine with a body in quotes): the
// rebuild would fail at their DROP, so it is refused by their names.
const char *const kBlockingSql =
    "SELECT DISTINCT pg_describe_object(d.classid, d.objid, d.objsubid) FROM pg_depend d "
    "LEFT JOIN pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND r.oid = d.objid "
    "WHERE d.deptype = 'n' AND ((d.refclassid = 'pg_proc'::regclass AND d.refobjid = ANY (CAST(:PROCS AS oid[]))) "
    "OR (d.refclassid = 'pg_type'::regclass AND d.refobjid = (SELECT reltype FROM pg_class WHERE oid = CAST(:OID AS oid)))) "
    "AND NOT (d.classid = 'pg_proc'::regclass AND d.objid = ANY (CAST(:PROCS AS oid[]))) "
    "AND NOT (d.classid = 'pg_rewrite'::regclass AND r.ev_class = ANY (CAST(:RELS AS oid[]))) ORDER BY 1";
// Deferrable constraints of the table: the rows copied back may leave their checks pending,
// and the server alters no table with pending trigger events.
const char *const kDeferrableSql =
    "SELECT conname FROM pg_constraint WHERE conrelid = CAST(:OID AS oid) AND condeferrable ORDER BY conname";
const char *const kViewColumnSql =
    "SELECT a.attnum, a.attname, COALESCE(col_description(a.attrelid, a.attnum), ''), "
    "COALESCE(pg_get_expr(d.adbin, d.adrelid), '') FROM pg_attribute a "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE a.attrelid = CAST(:OID AS oid) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";
const char *const kViewIndexSql =
    "SELECT ic.relname, format('%I.%I', n.nspname, ic.relname), "
    "COALESCE(obj_description(i.indexrelid, 'pg_class'), '') FROM pg_index i "
    "JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_namespace n ON n.oid = ic.relnamespace "
    "WHERE i.indrelid = CAST(:OID AS oid) ORDER BY ic.relname";
const char *const kViewTriggerSql =
    "SELECT tgname, pg_get_triggerdef(oid), tgenabled, COALESCE(obj_description(oid, 'pg_trigger'), '') "
    "FROM pg_trigger WHERE tgrelid = CAST(:OID AS oid) AND NOT tgisinternal ORDER BY tgname";
// ACL groups of a relation and its columns, in the order of the ACL.
const char *const kAclSql =
    "SELECT 0, pg_get_userbyid(a.grantor), CASE WHEN a.grantee = 0 THEN '' ELSE pg_get_userbyid(a.grantee) END, "
    "a.is_grantable, string_agg(a.privilege_type, ',' ORDER BY a.ord), pg_has_role(current_user, a.grantor, 'MEMBER'), "
    "min(a.ord) FROM pg_class c, aclexplode(c.relacl) WITH ORDINALITY a(grantor, grantee, privilege_type, is_grantable, ord) "
    "WHERE c.oid = CAST(:OID AS oid) GROUP BY a.grantor, a.grantee, a.is_grantable "
    "UNION ALL SELECT t.attnum, pg_get_userbyid(a.grantor), "
    "CASE WHEN a.grantee = 0 THEN '' ELSE pg_get_userbyid(a.grantee) END, a.is_grantable, "
    "string_agg(a.privilege_type, ',' ORDER BY a.ord), pg_has_role(current_user, a.grantor, 'MEMBER'), min(a.ord) "
    "FROM pg_attribute t, aclexplode(t.attacl) WITH ORDINALITY a(grantor, grantee, privilege_type, is_grantable, ord) "
    "WHERE t.attrelid = CAST(:OID AS oid) AND t.attnum > 0 AND NOT t.attisdropped "
    "GROUP BY t.attnum, a.grantor, a.grantee, a.is_grantable ORDER BY 1, 7";
const char *const kAclSetSql = "SELECT c.relacl IS NOT NULL, pg_get_userbyid(c.relowner) FROM pg_class c WHERE c.oid = CAST(:OID AS oid)";
const char *const kRoutineAclSql =
    "SELECT 0, pg_get_userbyid(a.grantor), CASE WHEN a.grantee = 0 THEN '' ELSE pg_get_userbyid(a.grantee) END, "
    "a.is_grantable, string_agg(a.privilege_type, ',' ORDER BY a.ord), pg_has_role(current_user, a.grantor, 'MEMBER'), "
    "min(a.ord) FROM pg_proc p, aclexplode(p.proacl) WITH ORDINALITY a(grantor, grantee, privilege_type, is_grantable, ord) "
    "WHERE p.oid = CAST(:OID AS oid) GROUP BY a.grantor, a.grantee, a.is_grantable ORDER BY 7";
const char *const kRoutineAclSetSql =
    "SELECT p.proacl IS NOT NULL, pg_get_userbyid(p.proowner) FROM pg_proc p WHERE p.oid = CAST(:OID AS oid)";
// The identity columns' sequences with their type and whether the login may read their state,
// which is read from the sequence itself.
const char *const kIdentitySql =
    "SELECT a.attname, format('%I.%I', sn.nspname, s.relname), COALESCE(obj_description(s.oid, 'pg_class'), ''), s.oid, "
    "format_type(q.seqtypid, NULL), has_sequence_privilege(s.oid, 'SELECT') "
    "FROM pg_attribute a JOIN pg_depend d ON d.refobjid = a.attrelid AND d.refobjsubid = a.attnum "
    "AND d.classid = 'pg_class'::regclass AND d.refclassid = 'pg_class'::regclass AND d.deptype = 'i' "
    "JOIN pg_class s ON s.oid = d.objid AND s.relkind = 'S' JOIN pg_namespace sn ON sn.oid = s.relnamespace "
    "JOIN pg_sequence q ON q.seqrelid = s.oid WHERE a.attrelid = CAST(:OID AS oid) AND a.attidentity <> '' ORDER BY a.attnum";
// The access lists of the table (by %1, its OID), its columns and its identity sequences as one
// text, compared right before the old table is dropped with the text read once the rebuild held
// the table (GRANT and REVOKE take no lock it holds).
const char *const kAclStampSql =
    "SELECT concat_ws(';', (SELECT COALESCE(relacl::text, '-') FROM pg_class WHERE oid = %1), "
    "(SELECT string_agg(attnum || '=' || attacl::text, ',' ORDER BY attnum) FROM pg_attribute "
    "WHERE attrelid = %1 AND attnum > 0 AND NOT attisdropped AND attacl IS NOT NULL), "
    "(SELECT string_agg(s.relname || '=' || COALESCE(s.relacl::text, '-'), ',' ORDER BY s.relname) FROM pg_depend d "
    "JOIN pg_class s ON s.oid = d.objid AND s.relkind = 'S' WHERE d.classid = 'pg_class'::regclass "
    "AND d.refclassid = 'pg_class'::regclass AND d.refobjid = %1 AND d.deptype = 'i'))";

// The triggers its parents' triggers made on a partition (clones), with their states.
const char *const kCloneTriggerSql =
    "SELECT tgname, tgenabled, COALESCE(obj_description(oid, 'pg_trigger'), '') FROM pg_trigger "
    "WHERE tgrelid = CAST(:OID AS oid) AND NOT tgisinternal AND tgparentid <> 0 ORDER BY tgname";
// The checks an inheritance child holds from its parents only, as it holds them.
const char *const kInheritedCheckSql =
    "SELECT co.conname, pg_get_constraintdef(co.oid), co.convalidated, COALESCE(obj_description(co.oid, 'pg_constraint'), '') "
    "FROM pg_constraint co JOIN pg_class c ON c.oid = co.conrelid WHERE co.conrelid = CAST(:OID AS oid) "
    "AND co.contype = 'c' AND NOT co.conislocal AND NOT c.relispartition ORDER BY co.conname";
// The login's default privileges for tables (and views), sequences and routines, everywhere
// and in the given schemas: one row per group of an entry's ACL (grantee, grant option), in
// its order; an entry with an empty ACL as one row without grantee.
const char *const kDefaultAclSql =
    "SELECT d.oid, COALESCE(n.nspname, ''), d.defaclobjtype::text, a.grantee IS NOT NULL, "
    "CASE WHEN a.grantee = 0 THEN '' ELSE pg_get_userbyid(a.grantee) END, COALESCE(a.is_grantable, false), "
    "string_agg(a.privilege_type, ',' ORDER BY a.ord), min(a.ord) "
    "FROM pg_default_acl d LEFT JOIN pg_namespace n ON n.oid = d.defaclnamespace "
    "LEFT JOIN LATERAL aclexplode(d.defaclacl) WITH ORDINALITY a(grantor, grantee, privilege_type, is_grantable, ord) ON true "
    "WHERE d.defaclrole = (SELECT oid FROM pg_roles WHERE rolname = current_user) AND d.defaclobjtype IN ('r', 'S', 'f') "
    "AND (d.defaclnamespace = 0 OR n.nspname = ANY (CAST(:SCHEMAS AS text[]))) "
    "GROUP BY d.oid, n.nspname, d.defaclobjtype, a.grantee, a.is_grantable ORDER BY 2, 3, 8";

using Rows = QList<QStringList>;

Rows Read(TkdConnForm *Conn, const char *Sql, const QStringList &Values)
{
    return ReadCatalogRows(Conn, QString::fromLatin1(Sql), Values);
}

QString QX(const QString &s)
{
    return QuoteIdentifier(s, true);
}

QString Exact(const QString &Schema, const QString &Name)
{
    return QX(Schema) + QLatin1Char('.') + QX(Name);
}

void Statement(QStringList &l, const QString &text)
{
    l << text << QStringLiteral(";");
}

// pg_get_ruledef and pg_get_viewdef end their text with ";"; the line list ends statements
// itself.
QString WithoutSemicolon(QString s)
{
    s = s.trimmed();
    if (s.endsWith(QLatin1Char(';')))
        s.chop(1);
    return s;
}

void EnableState(QStringList &l, const QString &target, QChar state, const QString &what, const QString &name,
                 bool WriteEnabled = false)
{
    if (const QString s = EnableStateStatement(target, state, what, name, WriteEnabled); !s.isEmpty())
        Statement(l, s);
}

void ReadRules(TkdConnForm *Conn, const QString &Oid, const QString &Target, QStringList &l)
{
    for (const QStringList &r : Read(Conn, kRuleSql, {Oid})) {
        Statement(l, WithoutSemicolon(r[1]));
        EnableState(l, Target, r[2].isEmpty() ? QChar() : r[2].at(0), QStringLiteral("RULE"), QX(r[0]));
        if (!r[3].isEmpty())
            Statement(l, QStringLiteral("COMMENT ON RULE ") + QX(r[0]) + QStringLiteral(" ON ") + Target
                             + QStringLiteral(" IS ") + QuoteLiteral(r[3]));
    }
}

TRebuildAcl ReadAcl(TkdConnForm *Conn, const QString &Oid, bool Routine = false)
{
    TRebuildAcl acl;
    const Rows set = Read(Conn, Routine ? kRoutineAclSetSql : kAclSetSql, {Oid});
    if (set.isEmpty())
        return acl;
    acl.Set = CatalogTrue(set[0][0]);
    acl.Owner = set[0][1];
    for (const QStringList &r : Read(Conn, Routine ? kRoutineAclSql : kAclSql, {Oid})) {
        TRebuildGrant g;
        g.AttNum = r[0].toInt();
        g.Grantor = r[1];
        g.Grantee = r[2];
        g.Grantable = CatalogTrue(r[3]);
        g.Privileges = r[4].split(QLatin1Char(','), Qt::SkipEmptyParts);
        g.CanSetRole = CatalogTrue(r[5]);
        acl.Grants << g;
    }
    return acl;
}

// The login's default privileges for what the rebuild creates in Schemas: the statements that
// lift them (each entry made empty, or for all schemas the built-in defaults, which the server
// keeps as no entry) and those that put each entry back as it was, its groups in their order.
void ReadDefaultAcls(TkdConnForm *Conn, const QString &Self, const QStringList &Schemas, QStringList &Off,
                     QStringList &Back)
{
    const Rows rows = Read(Conn, kDefaultAclSql, {TextArrayLiteral(Schemas)});
    const QString &self = Self;
    auto grantee = [](const QString &g) { return g.isEmpty() ? QStringLiteral("PUBLIC") : QX(g); };
    for (int i = 0; i < rows.size();) {
        const QString entry = rows[i][0], schema = rows[i][1];
        const QChar kind = rows[i][2].at(0);
        const QString kinds = kind == QLatin1Char('S')   ? QStringLiteral("SEQUENCES")
                              : kind == QLatin1Char('f') ? QStringLiteral("FUNCTIONS")
                                                         : QStringLiteral("TABLES");
        const QString head = QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE ") + QX(self)
                             + (schema.isEmpty() ? QString() : QStringLiteral(" IN SCHEMA ") + QX(schema));
        QStringList grantees, back;
        for (; i < rows.size() && rows[i][0] == entry; ++i) {
            const QStringList &r = rows[i];
            if (!CatalogTrue(r[3]))
                continue; // an entry that grants nothing
            if (!grantees.contains(grantee(r[4])))
                grantees << grantee(r[4]);
            Statement(back, head + QStringLiteral(" GRANT ") + r[6].split(QLatin1Char(',')).join(QStringLiteral(", "))
                                + QStringLiteral(" ON ") + kinds + QStringLiteral(" TO ") + grantee(r[4])
                                + (CatalogTrue(r[5]) ? QStringLiteral(" WITH GRANT OPTION") : QString()));
        }
        // For all schemas the entry stands in place of the built-in defaults (the owner's
        // privileges, and for routines EXECUTE to PUBLIC): it is lifted by granting exactly
        // those, and put back from nothing.
        const QStringList builtIn = kind == QLatin1Char('f') ? QStringList{QX(self), QStringLiteral("PUBLIC")} : QStringList{QX(self)};
        if (schema.isEmpty()) {
            QStringList all = grantees;
            for (const QString &g : builtIn)
                if (!all.contains(g))
                    all << g;
            Statement(Off, head + QStringLiteral(" REVOKE ALL ON ") + kinds + QStringLiteral(" FROM ") + all.join(QStringLiteral(", ")));
            Statement(Off, head + QStringLiteral(" GRANT ALL ON ") + kinds + QStringLiteral(" TO ") + builtIn.join(QStringLiteral(", ")));
            Statement(Back, head + QStringLiteral(" REVOKE ALL ON ") + kinds + QStringLiteral(" FROM ") + builtIn.join(QStringLiteral(", ")));
        } else if (!grantees.isEmpty()) {
            Statement(Off, head + QStringLiteral(" REVOKE ALL ON ") + kinds + QStringLiteral(" FROM ") + grantees.join(QStringLiteral(", ")));
        }
        Back << back;
    }
}

void ReadView(TkdConnForm *Conn, const QStringList &r, TRebuildView &v)
{
    const QString oid = r[1];
    v.Schema = r[2];
    v.Name = r[3];
    v.Kind = r[4].isEmpty() ? QLatin1Char('v') : r[4].at(0);
    v.Depth = r[5].toInt();
    const bool mat = v.Kind == QLatin1Char('m');
    const QString q = Exact(v.Schema, v.Name);
    const QString kind = mat ? QStringLiteral("MATERIALIZED VIEW ") : QStringLiteral("VIEW ");
    QStringList &l = v.CreateLines;
    l << QStringLiteral("CREATE ") + kind + q + (r[7].isEmpty() ? QString() : QStringLiteral(" WITH (") + r[7] + QLatin1Char(')'))
             + (mat && !r[11].isEmpty() ? QStringLiteral(" TABLESPACE ") + QX(r[11]) : QString()) + QStringLiteral(" AS");
    // Lines cut between tokens: the run joins them with CR LF, which must not reach a
    // literal of the view's text.
    l << SqlTextLines(WithoutSemicolon(r[10]));
    v.Populated = mat && CatalogTrue(r[8]);
    // A materialised view's settings made by ALTER (column statistics targets, attribute
    // options, storage and compression, CLUSTER ON, its indexes' targets, TOAST parameters). A
    // value goes in as it comes: one filled WITH DATA would store its values compressed before
    // a column's storage could say otherwise, so such a view is filled afterwards.
    const QList<TTableSetting> settings = mat ? TableSettings(Conn, oid, true) : QList<TTableSetting>();
    const bool fillLater = v.Populated && std::any_of(settings.begin(), settings.end(), [](const TTableSetting &s) { return s.TypeBound; });
    if (mat)
        l << (v.Populated && !fillLater ? QStringLiteral("WITH DATA") : QStringLiteral("WITH NO DATA"));
    l << QStringLiteral(";");
    for (const TTableSetting &s : settings)
        if (s.TypeBound)
            l << s.Lines;
    if (fillLater)
        Statement(l, QStringLiteral("REFRESH MATERIALIZED VIEW ") + q);
    Statement(l, QStringLiteral("ALTER ") + kind + q + QStringLiteral(" OWNER TO ") + QX(r[6]));
    if (!r[9].isEmpty())
        Statement(l, QStringLiteral("COMMENT ON ") + kind + q + QStringLiteral(" IS ") + QuoteLiteral(r[9]));
    for (const QStringList &c : Read(Conn, kViewColumnSql, {oid})) {
        v.ColumnNames.insert(c[0].toInt(), c[1]);
        if (!c[2].isEmpty())
            Statement(l, QStringLiteral("COMMENT ON COLUMN ") + q + QLatin1Char('.') + QX(c[1]) + QStringLiteral(" IS ")
                             + QuoteLiteral(c[2]));
        if (!c[3].isEmpty())
            Statement(l, QStringLiteral("ALTER ") + kind + q + QStringLiteral(" ALTER COLUMN ") + QX(c[1])
                             + QStringLiteral(" SET DEFAULT ") + c[3]);
    }
    // A materialized view's indexes, written by the same index text as the table's.
    const Rows indexComments = Read(Conn, kViewIndexSql, {oid});
    TIndexTextOptions iopt;
    iopt.NewTable = q;
    for (const TIndexDef &i : LoadTableIndexDefsByOid(Conn, oid)) {
        l << IndexCreateLines(i, iopt);
        for (const QStringList &c : indexComments)
            if (c[0] == i.Name && !c[2].isEmpty())
                Statement(l, QStringLiteral("COMMENT ON INDEX ") + c[1] + QStringLiteral(" IS ") + QuoteLiteral(c[2]));
    }
    for (const TTableSetting &s : settings)
        if (!s.TypeBound)
            l << s.Lines;
    ReadRules(Conn, oid, q, l);
    for (const QStringList &t : Read(Conn, kViewTriggerSql, {oid})) {
        Statement(l, t[1]);
        EnableState(l, q, t[2].isEmpty() ? QChar() : t[2].at(0), QStringLiteral("TRIGGER"), QX(t[0]));
        if (!t[3].isEmpty())
            Statement(l, QStringLiteral("COMMENT ON TRIGGER ") + QX(t[0]) + QStringLiteral(" ON ") + q
                             + QStringLiteral(" IS ") + QuoteLiteral(t[3]));
    }
    v.Acl = ReadAcl(Conn, oid);
}

// A routine with an SQL-standard body: the server's own text of it (its body is held parsed,
// so the text is exact), its owner, comment and grants.
void ReadRoutine(TkdConnForm *Conn, const QStringList &r, TRebuildView &v)
{
    v.Schema = r[2];
    v.Name = r[3];
    v.Kind = r[4] == QLatin1String("p") ? QLatin1Char('p') : QLatin1Char('f');
    v.Depth = r[5].toInt();
    // Named as every statement names a routine (DROP, ALTER, COMMENT, GRANT): by its types.
    db::Query args(Conn->dbsMain());
    v.Arguments = RoutineIdentityTypes(r[1].toUInt(), args);
    QStringList &l = v.CreateLines;
    QStringList text = SqlTextLines(r[10]);
    while (!text.isEmpty() && text.last().trimmed().isEmpty())
        text.removeLast();
    l << text << QStringLiteral(";");
    Statement(l, QStringLiteral("ALTER ") + v.Designation() + QStringLiteral(" OWNER TO ") + QX(r[6]));
    if (!r[9].isEmpty())
        Statement(l, QStringLiteral("COMMENT ON ") + v.Designation() + QStringLiteral(" IS ") + QuoteLiteral(r[9]));
    v.Acl = ReadAcl(Conn, r[1], true);
}

// Names the table's columns keep in the new table (the loaded ones; renames come last),
// by attribute number, for the columns the edit keeps.
QMap<int, QString> KeptColumns(const TTableDef &Loaded, const TTableDef &Edited)
{
    QMap<int, QString> names;
    for (const TTableColumn &e : Edited.Columns) {
        if (e.LoadPos == 0 || IsUnusedColumnRow(e))
            continue;
        for (const TTableColumn &o : Loaded.Columns)
            if (o.LoadPos == e.LoadPos)
                names.insert(o.AttNum, o.Name);
    }
    return names;
}

// The edited table as the rebuild creates it: kept columns under their loaded names (the
// renames run after everything that names them has been put back), and the primary key
// following the column marks.
TTableDef RebuildDef(const TTableDef &Loaded, const TTableDef &Edited, QList<QPair<QString, QString>> &Renames)
{
    TTableDef d = Edited;
    bool marksChanged = false;
    QStringList marked;
    for (TTableColumn &c : d.Columns) {
        const TTableColumn *o = nullptr;
        for (const TTableColumn &l : Loaded.Columns)
            if (c.LoadPos && l.LoadPos == c.LoadPos)
                o = &l;
        if (o && o->Name != c.Name && !IsUnusedColumnRow(c)) {
            Renames << qMakePair(o->Name, c.Name);
            c.Name = o->Name;
        }
        // An identity column given another integer type takes that type's limits where it had
        // its old type's, as ALTER COLUMN ... TYPE gives them.
        if (o && !c.Identity.isEmpty() && !IsUnusedColumnRow(c))
            c.IdentityOptions = IdentityOptionsForType(c.IdentityOptions, ColumnTypeText(*o, true), ColumnTypeText(c, true));
        if ((o ? o->PrimaryKey : false) != c.PrimaryKey)
            marksChanged = true;
        if (c.PrimaryKey && !IsUnusedColumnRow(c))
            marked << QX(c.Name);
    }
    for (const TTableColumn &o : Loaded.Columns) {
        bool kept = false;
        for (const TTableColumn &c : Edited.Columns)
            kept = kept || (c.LoadPos == o.LoadPos && !IsUnusedColumnRow(c));
        if (o.PrimaryKey && !kept)
            marksChanged = true;
    }
    if (marksChanged) {
        bool had = false;
        for (int i = d.Constraints.size() - 1; i >= 0; --i) {
            if (d.Constraints[i].Type != QLatin1Char('p'))
                continue;
            had = true;
            if (marked.isEmpty())
                d.Constraints.removeAt(i);
            else
                d.Constraints[i].Definition = QStringLiteral("PRIMARY KEY (") + marked.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        Q_UNUSED(had)
    }
    return d;
}

// What the rebuild writes from the loaded definition (the edited one is made from it) and
// another session changed since: the kinds, for the refusal. The indexes, triggers, policies
// and settings are read anew with the facts and put back as they stand.
QStringList ChangedSinceLoad(const TTableDef &Loaded, const TTableDef &Now)
{
    QStringList changed;
    auto add = [&](bool differs, const char *what) {
        if (differs)
            changed << QString::fromUtf8(what);
    };
    add(Loaded.Comment != Now.Comment, "テーブルのコメント");
    add(Loaded.Columns != Now.Columns, "列（型、必須、既定値、コメントなど）");
    add(Loaded.Constraints != Now.Constraints, "制約");
    add(Loaded.Owner != Now.Owner, "所有者");
    add(Loaded.Persistence != Now.Persistence || Loaded.Tablespace != Now.Tablespace || Loaded.Options != Now.Options,
        "格納情報");
    add(Loaded.Parents != Now.Parents || Loaded.PartitionBy != Now.PartitionBy || Loaded.PartitionOf != Now.PartitionOf
            || Loaded.PartitionBound != Now.PartitionBound || Loaded.OfType != Now.OfType,
        "継承、パーティション、型");
    add(Loaded.Sequences != Now.Sequences, "列が所有するシーケンス");
    return changed;
}

// The statements of a line list (a line ";" ends each), each joined to one line.
QStringList StatementsOf(const QStringList &Lines)
{
    QStringList out;
    QString current;
    for (const QString &l : Lines) {
        if (l == QLatin1String(";")) {
            out << current;
            current.clear();
        } else {
            current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + l.trimmed();
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

// The table as it stands now (read under the path the window's load read under, the editor's
// LoadDefinition: the definitions compare as texts, and a path of another kind writes other
// names). False when it is no longer where the window read it (renamed, or gone), which
// Refusals says; what the rebuild writes from the loaded definition and another session changed
// since is a refusal too.
bool ReadTableNow(TkdConnForm *Conn, const TTableDef &Loaded, TTableDef &Now, QStringList &Refusals)
{
    bool found = false;
    {
        const TDeparseRegion region(Conn->dbsMain());
        TDeparseRegion::Use(Conn->dbsMain(), QString::fromLatin1(kCatalogOnlyPath));
        found = LoadTableDef(Conn, Loaded.Schema, Loaded.Name, Now);
    }
    if (!found || Now.Oid != Loaded.Oid) {
        const QString loaded = Loaded.Schema + QLatin1Char('.') + Loaded.Name;
        const Rows names = Read(Conn, kTableNamesSql, {Loaded.Oid});
        if (!names.isEmpty())
            Refusals << QStringLiteral("テーブル「%1」の名前は読み込み後に「%2」に変更されました。")
                            .arg(loaded, names[0][0] + QLatin1Char('.') + names[0][1]);
        else
            Refusals << QStringLiteral("テーブル「%1」は読み込み後に削除または再作成されました。").arg(loaded);
        return false;
    }
    // The grid's positions refer to the columns read at load.
    auto shape = [](const TTableDef &d) {
        QStringList s;
        for (const TTableColumn &c : d.Columns)
            s << QString::number(c.AttNum) + QLatin1Char(':') + c.Name;
        return s;
    };
    if (shape(Now) != shape(Loaded))
        Refusals << QStringLiteral("テーブルの列が読み込み後に変更されました。再読み込みして下さい。");
    else if (const QStringList changed = ChangedSinceLoad(Loaded, Now); !changed.isEmpty())
        Refusals << QStringLiteral("テーブルの次の定義が読み込み後に変更されました: ") + changed.join(QStringLiteral("、"))
                        + QStringLiteral("。再読み込みして下さい。");
    return true;
}

// What refuses the rebuild of the table whatever the edit: its children and partitions, another
// table's policy naming it, the publications that publish it, and what its DROP would fail on.
void ReadRefusals(TkdConnForm *Conn, const QString &Oid, QStringList &Refusals)
{
    for (const QStringList &r : Read(Conn, kRefusalSql, {Oid})) {
        const QChar k = r[0].at(0);
        const QString what = k == QLatin1Char('p')   ? QStringLiteral("パーティション")
                             : k == QLatin1Char('c') ? QStringLiteral("継承する子テーブル")
                                                     : QStringLiteral("このテーブルを参照する行セキュリティポリシー");
        Refusals << what + QStringLiteral(": ") + r[1];
    }
    for (const QStringList &r : Read(Conn, kPublicationSql, {Oid})) {
        QString how = r[1] == QLatin1String("a")   ? QStringLiteral("（FOR ALL TABLES）")
                      : r[1] == QLatin1String("s") ? QStringLiteral("（FOR TABLES IN SCHEMA %1）").arg(r[2])
                                                   : QString();
        if (!r[3].isEmpty())
            how += QStringLiteral("（パーティションテーブル %1 として）").arg(r[3]);
        Refusals << QStringLiteral("パブリケーション: ") + r[0] + how;
    }
    for (const QStringList &r : Read(Conn, kDropBlockSql, {Oid})) {
        const QChar k = r[0].at(0);
        Refusals << (k == QLatin1Char('f') ? QStringLiteral("パーティションテーブル %1 を参照する外部キー: %2")
                     : k == QLatin1Char('d') ? QStringLiteral("ID列のシーケンス %1 を既定値で使う他のテーブルの列: %2")
                                             : QStringLiteral("ID列のシーケンス %1 を使うオブジェクト: %2"))
                        .arg(r[1], r[2]);
    }
}

// The login, and what the table's row security asks of the copy aside: it reads the rows as the
// login, and a policy would keep back the rows it hides. The owner reads them all once FORCE is
// lifted (inside the rebuild's transaction; the new table takes FORCE back with the table's
// settings); anyone else could copy only some.
void ReadRowSecurity(TkdConnForm *Conn, const QString &Oid, const QString &Table, TRebuildFacts &f)
{
    const Rows table = Read(Conn, kTableSql, {Oid});
    if (!table.isEmpty())
        f.CurrentUser = table[0][0];
    if (const Rows rls = Read(Conn, kRowSecuritySql, {Oid}); !rls.isEmpty() && CatalogTrue(rls[0][0])) {
        if (CatalogTrue(rls[0][1]))
            Statement(f.RowSecurityOffLines, QStringLiteral("ALTER TABLE ") + Table + QStringLiteral(" NO FORCE ROW LEVEL SECURITY"));
        else
            f.Refusals << QStringLiteral("行セキュリティ: ログインユーザー「%1」はテーブルの所有者ではないため、"
                                         "行セキュリティポリシーで見えない行を退避できません")
                              .arg(f.CurrentUser);
    }
}

// The table's extended statistics: each made by the login, its owner, target and comment back.
void ReadStatistics(TkdConnForm *Conn, const QString &Oid, QStringList &l)
{
    for (const QStringList &s : Read(Conn, kStatisticsSql, {Oid})) {
        Statement(l, s[1]);
        Statement(l, QStringLiteral("ALTER STATISTICS ") + s[0] + QStringLiteral(" OWNER TO ") + QX(s[4]));
        if (s[2].toInt() >= 0)
            Statement(l, QStringLiteral("ALTER STATISTICS ") + s[0] + QStringLiteral(" SET STATISTICS ") + s[2]);
        if (!s[3].isEmpty())
            Statement(l, QStringLiteral("COMMENT ON STATISTICS ") + s[0] + QStringLiteral(" IS ") + QuoteLiteral(s[3]));
    }
}

// The identity columns' sequences: their state (last_value and is_called as the sequence holds
// them; pg_sequence_last_value is NULL for one that has handed out nothing since its start or
// restart) where the login may read it, their types, comments and access lists.
void ReadIdentityValues(TkdConnForm *Conn, const QString &Oid, QList<TIdentityValue> &Values)
{
    for (const QStringList &i : Read(Conn, kIdentitySql, {Oid})) {
        TIdentityValue v{i[0], i[1], QString(), i[2], ReadAcl(Conn, i[3]), true, i[4], CatalogTrue(i[5])};
        if (v.Readable)
            if (const Rows state = ReadCatalogRows(Conn, QStringLiteral("SELECT last_value::text, is_called FROM ") + v.Sequence);
                !state.isEmpty()) {
                v.LastValue = state[0][0];
                v.IsCalled = CatalogTrue(state[0][1]);
            }
        Values << v;
    }
}

// What a partition or an inheritance child holds from its parents: the enable states (and
// comments) of the triggers its parents' triggers made on it, which its ATTACH makes anew with
// the parent's state, and its checks from its parents only.
void ReadFromParents(TkdConnForm *Conn, const QString &Oid, const QString &Table, TRebuildFacts &f)
{
    for (const QStringList &t : Read(Conn, kCloneTriggerSql, {Oid})) {
        EnableState(f.CloneTriggerLines, Table, t[1].isEmpty() ? QChar() : t[1].at(0), QStringLiteral("TRIGGER"), QX(t[0]), true);
        if (!t[2].isEmpty())
            Statement(f.CloneTriggerLines, QStringLiteral("COMMENT ON TRIGGER ") + QX(t[0]) + QStringLiteral(" ON ") + Table
                                               + QStringLiteral(" IS ") + QuoteLiteral(t[2]));
    }
    for (const QStringList &k : Read(Conn, kInheritedCheckSql, {Oid})) {
        TTableConstraint c;
        c.Name = k[0];
        c.Type = QLatin1Char('c');
        c.Definition = k[1];
        c.Validated = CatalogTrue(k[2]);
        c.Comment = k[3];
        c.Local = false;
        f.InheritedChecks << c;
    }
}

// The statement right before the old table is dropped: its access lists (of the table, its
// columns and its identity sequences) must still be those the list was written from. A GRANT
// or REVOKE takes no lock the rebuild holds, and one made while the rows were copied aside would
// go with the old table: the list stops there and everything is rolled back, with a word.
QStringList AclCheckLines(const QString &Oid, const QString &Stamp, const QString &Table)
{
    const QString now = QString::fromLatin1(kAclStampSql).arg(QStringLiteral("CAST(%1 AS oid)").arg(Oid.toUInt()));
    const QString said = QStringLiteral("テーブル %1 またはその列、ID列のシーケンスの権限が、再作成の実行中に他のセッションで"
                                        "変更されたため、再作成を取り消しました。もう一度操作すると、現在の権限で再作成します。")
                             .arg(Table);
    const QString body = QStringLiteral("BEGIN IF (") + now + QStringLiteral(") IS DISTINCT FROM ") + QuoteLiteral(Stamp)
                         + QStringLiteral(" THEN RAISE EXCEPTION USING ERRCODE = 'object_not_in_prerequisite_state', MESSAGE = ")
                         + QuoteLiteral(said) + QStringLiteral("; END IF; END");
    return {QStringLiteral("DO ") + DollarQuoted(body, QStringLiteral("$$")), QStringLiteral(";")};
}

} // namespace

void ReadRebuildFacts(TkdConnForm *Conn, const TTableDef &Loaded, TRebuildFacts &Facts)
{
    TRebuildFacts f;
    const QString oid = Loaded.Oid;
    // Everything is read under the path the window's load read under (the editor's
    // LoadDefinition): the definitions compare as texts, and every text the rebuild makes
    // again (dependent views, routines, other tables' keys, rules, statistics, checks) names
    // each object outside pg_catalog with its schema, so that it reaches the same object under
    // any search path.
    const TDeparseRegion region(Conn->dbsMain());
    TDeparseRegion::Use(Conn->dbsMain(), QString::fromLatin1(kCatalogOnlyPath));
    TTableDef now;
    if (!ReadTableNow(Conn, Loaded, now, f.Refusals)) {
        // Nothing more is read of a table that is no longer where the window read it.
        Facts = f;
        return;
    }
    ReadRefusals(Conn, oid, f.Refusals);
    const QString T = Exact(Loaded.Schema, Loaded.Name);
    ReadRowSecurity(Conn, oid, T, f);
    // Column, row security, replica identity, TOAST and index settings made by ALTER.
    f.Settings = TableSettings(Conn, oid);

    // Indexes and triggers as they stand now.
    const QString indexPrefix = QX(Loaded.Schema) + QLatin1Char('.');
    for (const TTableIndex &ix : now.Indexes)
        f.IndexLines << TableIndexLines(ix, T, T, indexPrefix);
    ReadRules(Conn, oid, T, f.RuleLines);
    ReadStatistics(Conn, oid, f.StatisticsLines);
    // What the rebuild makes again besides the table, by OID for what it depends on now and by
    // the names its statements give it.
    QList<TkdCatalogObject> remade;
    auto remakes = [&](int Code, const QString &Oid, const QString &Schema, const QString &Name, const QString &Table) {
        TkdCatalogObject o;
        o.Code = Code;
        o.Oid = Oid.toUInt();
        o.Schema = Schema;
        o.Name = Name;
        o.Table = Table;
        remade << o;
    };
    for (const QStringList &k : Read(Conn, kIncomingKeySql, {oid})) {
        f.IncomingKeys << TIncomingKey{k[0], k[1], k[2], k[3]};
        remakes(ObjectTypeCode::Constraint, k[4], k[5], k[1], k[6]);
    }
    QStringList procs, rels;
    for (const QStringList &r : Read(Conn, kDependentSql, {oid})) {
        TRebuildView v;
        if (r[0] == QLatin1String("p")) {
            ReadRoutine(Conn, r, v);
            procs << r[1];
            f.Views << v;
            remakes(ObjectTypeCode::Function, r[1], r[2], r[3], QString());
            continue;
        }
        const QChar kind = r[4].isEmpty() ? QChar() : r[4].at(0);
        if (kind != QLatin1Char('v') && kind != QLatin1Char('m')) {
            // A rule of another table that uses this one: its text cannot be replayed here.
            f.Refusals << QStringLiteral("このテーブルを参照するルールを持つテーブル: ") + Exact(r[2], r[3]);
            continue;
        }
        ReadView(Conn, r, v);
        rels << r[1];
        f.Views << v;
        remakes(kind == QLatin1Char('m') ? ObjectTypeCode::Table : ObjectTypeCode::View, r[1], r[2], r[3], QString());
    }
    f.Remade = remade;
    f.DependsOn = ReadDependencies(Conn, remade);
    const auto oidArray = [](const QStringList &oids) { return QLatin1Char('{') + oids.join(QLatin1Char(',')) + QLatin1Char('}'); };
    for (const QStringList &b : Read(Conn, kBlockingSql, {oidArray(procs), oid, oidArray(rels)}))
        f.Refusals << QStringLiteral("再作成できない依存オブジェクト: ") + b[0];
    for (const QStringList &k : Read(Conn, kDeferrableSql, {oid}))
        f.SettleConstraints << k[0];
    ReadIdentityValues(Conn, oid, f.IdentityValues);
    f.Acl = ReadAcl(Conn, oid);
    f.AclStamp = ReadFirstColumn(Conn, QString::fromLatin1(kAclStampSql).arg(QStringLiteral("CAST(:OID AS oid)")), {oid}).value(0);
    ReadFromParents(Conn, oid, T, f);
    // The schemas the rebuild creates in: the table's (its identity sequences with it), its
    // dependent views' and routines'.
    QStringList schemas{Loaded.Schema};
    for (const TRebuildView &v : f.Views)
        if (!schemas.contains(v.Schema))
            schemas << v.Schema;
    ReadDefaultAcls(Conn, f.CurrentUser, schemas, f.DefaultAclOffLines, f.DefaultAclBackLines);
    if (f.Acl.Owner.isEmpty())
        f.Acl.Owner = Loaded.Owner;
    // A table of that name would be refused, and so would one whose row type a type of the
    // schema holds already.
    f.BackupName = TableBackupName(Loaded.Name, Conn->NameLength(), SchemaNameTest(Conn->dbsMain(), Loaded.Schema));
    // The triggers of the table, read now (the tree may be older than the catalog).
    f.TriggerLines = TableTriggerLines(now);
    // Its row-level security policies, put back with its row security.
    f.PolicyLines = TablePolicyLines(T, now.Policies);
    Facts = f;
}

const char *const kRebuildIsolationSql = "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";

QStringList RebuildLockLines(const TRebuildFacts &Facts)
{
    QStringList l;
    // An ALTER SEQUENCE that keeps the sequence as it is takes the lock that nextval waits for
    // and writes the sequence's catalog row, which a GRANT on it then waits for.
    for (const TIdentityValue &v : Facts.IdentityValues)
        if (!v.TypeName.isEmpty())
            Statement(l, QStringLiteral("ALTER SEQUENCE ") + v.Sequence + QStringLiteral(" AS ") + v.TypeName);
    return l;
}

QStringList RebuildRefusals(const TTableDef &Loaded, const TTableDef &Edited, const TRebuildFacts &Facts, bool Source)
{
    QStringList l = Facts.Refusals;
    if (Source)
        return l; // the new table is made from the text and gets no rows back
    const QMap<int, QString> kept = KeptColumns(Loaded, Edited);
    for (const TIdentityValue &v : Facts.IdentityValues)
        if (!v.Readable && kept.values().contains(v.Column))
            l << QStringLiteral("ID列のシーケンス %1: ログインユーザーにはその現在値を読む権限（SELECT）がないため、"
                                "再作成したテーブルの ID 列が既に払い出した値を再び払い出さないようにできません")
                     .arg(v.Sequence);
    return l;
}

QString TRebuildView::Designation() const
{
    const QString q = Exact(Schema, Name);
    switch (Kind.unicode()) {
    case 'm': return QStringLiteral("MATERIALIZED VIEW ") + q;
    case 'f': case 'p': return RoutineKindWord(Kind) + QLatin1Char(' ') + q + QLatin1Char('(') + Arguments + QLatin1Char(')');
    default: return QStringLiteral("VIEW ") + q;
    }
}

QStringList RebuildGrantLines(const QString &Target, const TRebuildAcl &Acl, const QMap<int, QString> &Columns,
                              bool PublicDefault)
{
    QStringList l;
    // A new object holds the kind's defaults (the rebuild keeps the login's default privileges
    // from it): with the object's own list set they go first, then the list comes back as it
    // was. An object of the defaults keeps them, and the grants of its columns (attacl) come
    // back whether or not the object's own list is set.
    if (Acl.Set) {
        if (PublicDefault)
            Statement(l, QStringLiteral("REVOKE ALL ON ") + Target + QStringLiteral(" FROM PUBLIC"));
        Statement(l, QStringLiteral("REVOKE ALL ON ") + Target + QStringLiteral(" FROM ") + QX(Acl.Owner));
    }
    // Each grantor must hold its grant option before it grants: the owner's grants first,
    // then those whose grantor has received a grantable privilege.
    const QList<TRebuildGrant> ordered = OrderByGrantor(
        Acl.Grants, Acl.Owner, [](const TRebuildGrant &g) { return g.Grantor; },
        [](const TRebuildGrant &g) { return g.Grantable; });
    for (const TRebuildGrant &g : ordered) {
        QString privileges;
        if (g.AttNum > 0) {
            if (!Columns.contains(g.AttNum))
                continue; // the column is gone
            QStringList each;
            for (const QString &p : g.Privileges)
                each << p + QStringLiteral(" (") + QX(Columns.value(g.AttNum)) + QLatin1Char(')');
            privileges = each.join(QStringLiteral(", "));
        } else {
            privileges = g.Privileges.join(QStringLiteral(", "));
        }
        const bool setRole = g.Grantor != Acl.Owner && g.CanSetRole;
        if (setRole)
            Statement(l, QStringLiteral("SET ROLE ") + QX(g.Grantor));
        Statement(l, QStringLiteral("GRANT ") + privileges + QStringLiteral(" ON ") + Target + QStringLiteral(" TO ")
                         + (g.Grantee.isEmpty() ? QStringLiteral("PUBLIC") : QX(g.Grantee))
                         + (g.Grantable ? QStringLiteral(" WITH GRANT OPTION") : QString()));
        if (setRole)
            Statement(l, QStringLiteral("RESET ROLE"));
    }
    return l;
}

QStringList GrantsRecordedAsLogin(const TRebuildFacts &Facts, const QString &Table)
{
    QStringList l;
    auto collect = [&](const QString &name, const TRebuildAcl &acl) {
        for (const TRebuildGrant &g : acl.Grants)
            if (g.Grantor != acl.Owner && !g.CanSetRole)
                l << name + QStringLiteral(": ") + g.Privileges.join(QStringLiteral(", ")) + QStringLiteral(" → ")
                         + (g.Grantee.isEmpty() ? QStringLiteral("PUBLIC") : g.Grantee) + QStringLiteral("（付与者 ")
                         + g.Grantor + QStringLiteral("）");
    };
    collect(Table, Facts.Acl);
    for (const TRebuildView &v : Facts.Views)
        collect(v.Schema + QLatin1Char('.') + v.Name, v.Acl);
    return l;
}

QStringList RebuildFactsChanges(const TRebuildFacts &Was, const TRebuildFacts &Now)
{
    QStringList l;
    for (const QString &r : Now.Refusals)
        if (!Was.Refusals.contains(r))
            l << r;
    // Statements that came or went, named by their text.
    auto lines = [&](const char *what, const QStringList &was, const QStringList &now) {
        const QStringList a = StatementsOf(was), b = StatementsOf(now);
        for (const QString &st : b)
            if (!a.contains(st))
                l << QString::fromUtf8(what) + QStringLiteral("（追加・変更）: ") + st;
        for (const QString &st : a)
            if (!b.contains(st))
                l << QString::fromUtf8(what) + QStringLiteral("（削除・変更）: ") + st;
    };
    lines("インデックス", Was.IndexLines, Now.IndexLines);
    lines("トリガー", Was.TriggerLines + Was.CloneTriggerLines, Now.TriggerLines + Now.CloneTriggerLines);
    lines("既定の権限", Was.DefaultAclBackLines, Now.DefaultAclBackLines);
    lines("ルール", Was.RuleLines, Now.RuleLines);
    lines("拡張統計", Was.StatisticsLines, Now.StatisticsLines);
    lines("行セキュリティポリシー", Was.PolicyLines, Now.PolicyLines);
    lines("行セキュリティ", Was.RowSecurityOffLines, Now.RowSecurityOffLines);
    // The statements of each element of a list, one after another.
    auto each = [](const auto &List, const auto &Statements) {
        QStringList all;
        for (const auto &e : List)
            all << Statements(e);
        return all;
    };
    auto settingLines = [](const TTableSetting &t) { return t.Lines; };
    lines("設定", each(Was.Settings, settingLines), each(Now.Settings, settingLines));
    auto keyLines = [](const TIncomingKey &k) {
        return QStringList{k.Table + QLatin1Char(' ') + QX(k.Name) + QLatin1Char(' ') + k.Definition + QLatin1Char(' ')
                               + QuoteLiteral(k.Comment),
                           QStringLiteral(";")};
    };
    lines("このテーブルを参照する外部キー", each(Was.IncomingKeys, keyLines), each(Now.IncomingKeys, keyLines));
    auto viewLines = [](const TRebuildView &v) { return v.CreateLines; };
    lines("依存するビュー・ルーチン", each(Was.Views, viewLines), each(Now.Views, viewLines));
    bool viewGrants = Was.Views.size() != Now.Views.size();
    for (int i = 0; !viewGrants && i < Was.Views.size(); ++i)
        viewGrants = Was.Views[i].Acl != Now.Views[i].Acl;
    if (viewGrants)
        l << QStringLiteral("依存するビュー・ルーチンの権限");
    if (Was.Acl != Now.Acl)
        l << QStringLiteral("テーブルの権限");
    if (Was.InheritedChecks != Now.InheritedChecks)
        l << QStringLiteral("親テーブルから継承した検査制約");
    if (Was.SettleConstraints != Now.SettleConstraints)
        l << QStringLiteral("遅延可能な制約");
    bool identity = Was.IdentityValues.size() != Now.IdentityValues.size();
    for (int i = 0; !identity && i < Was.IdentityValues.size(); ++i) {
        const TIdentityValue &a = Was.IdentityValues[i], &b = Now.IdentityValues[i];
        identity = a.Column != b.Column || a.Sequence != b.Sequence || a.Comment != b.Comment || a.Acl != b.Acl;
    }
    if (identity)
        l << QStringLiteral("ID列のシーケンス（名前、コメント、権限）");
    if (Was.BackupName != Now.BackupName)
        l << QStringLiteral("データの退避先のテーブル名「%1」は使用中になりました").arg(Was.BackupName);
    return l;
}

namespace {

// The rebuild's statement list, written in its stages: what would fall with the table taken
// off, the rows aside, the table anew, the rows back, its sequences, and what hung on it.
class TRebuildText
{
public:
    TRebuildText(const TTableDef &Loaded, const TTableDef &Edited, const TRebuildFacts &Facts, const TRebuildOptions &Opt,
                 const QStringList *Source)
        : L(Loaded), F(Facts), O(Opt), Source(Source), temp(Loaded.Persistence == QLatin1Char('t')),
          T(Exact(Loaded.Schema, Loaded.Name)), B(Exact(Loaded.Schema, Facts.BackupName)), def(RebuildDef(Loaded, Edited, renames)),
          kept(KeptColumns(Loaded, Edited))
    {
    }

    QStringList Lines()
    {
        TakeOff();
        Aside();
        // The old table goes only with the access lists the list was written from (read from
        // the server: a list written without them has none to compare).
        if (!F.AclStamp.isEmpty())
            l << AclCheckLines(L.Oid, F.AclStamp, T);
        Statement(l, QStringLiteral("DROP TABLE ") + T);
        Create();
        CopyBack();
        Sequences();
        PutBack();
        // Renames last: every text above names the columns as they were.
        for (const auto &r : renames)
            Statement(l, QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" RENAME COLUMN ") + QX(r.first)
                             + QStringLiteral(" TO ") + QX(r.second));
        if (O.Backup && !O.KeepBackup)
            Statement(l, QStringLiteral("DROP TABLE ") + B);
        return l;
    }

private:
    bool KeptName(const QString &LoadedName) const { return kept.values().contains(LoadedName); }

    // Settings of a column the edit deleted are left out, and its storage and compression when
    // its type changed (they may not suit the new type); so are those of the index of a key the
    // new table does not have (the key marks cleared).
    bool KeptSetting(const TTableSetting &s) const
    {
        if (!s.Constraint.isEmpty())
            return std::any_of(def.Constraints.begin(), def.Constraints.end(),
                               [&](const TTableConstraint &c) { return c.Name == s.Constraint; });
        if (s.Column.isEmpty())
            return true;
        const TTableColumn *o = nullptr, *e = nullptr;
        for (const TTableColumn &c : L.Columns)
            if (c.Name == s.Column)
                o = &c;
        if (o)
            for (const TTableColumn &c : def.Columns)
                if (c.LoadPos == o->LoadPos)
                    e = &c;
        if (!o || !e || !KeptName(o->Name))
            return false;
        return !s.TypeBound || ColumnTypeText(*e, true) == ColumnTypeText(*o, true);
    }

    // Everything that would fall with the table, or stop its DROP, is taken off first.
    void TakeOff()
    {
        for (const TOwnedSequence &s : L.Sequences)
            Statement(l, QStringLiteral("ALTER SEQUENCE ") + Exact(s.Schema, s.Name) + QStringLiteral(" OWNED BY NONE"));
        for (const TIncomingKey &k : F.IncomingKeys)
            Statement(l, QStringLiteral("ALTER TABLE ") + k.Table + QStringLiteral(" DROP CONSTRAINT ") + QX(k.Name));
        for (int i = F.Views.size() - 1; i >= 0; --i)
            Statement(l, QStringLiteral("DROP ") + F.Views[i].Designation());
    }

    // Every row goes aside, those the table's policies hide from the login among them. A value
    // goes into a table as it comes, compressed or not, and a column of the type's own storage
    // compresses what comes uncompressed: the backup's columns take the columns' storage and
    // compression before the rows come to them, or values kept uncompressed (EXTERNAL, PLAIN)
    // came back compressed.
    void Aside()
    {
        if (!O.Backup)
            return;
        l << F.RowSecurityOffLines;
        QStringList storage;
        for (const TTableSetting &s : F.Settings)
            if (s.TypeBound && !s.Clause.isEmpty())
                Statement(storage, QStringLiteral("ALTER TABLE ") + B + QStringLiteral(" ALTER COLUMN ") + QX(s.Column)
                                       + QLatin1Char(' ') + s.Clause);
        const QString create = (temp ? QStringLiteral("CREATE TEMPORARY TABLE ") + QX(F.BackupName) : QStringLiteral("CREATE TABLE ") + B)
                               + QStringLiteral(" AS SELECT * FROM ") + T;
        if (storage.isEmpty()) {
            Statement(l, create);
            return;
        }
        Statement(l, create + QStringLiteral(" WITH NO DATA"));
        l << storage;
        Statement(l, QStringLiteral("INSERT INTO ") + B + QStringLiteral(" SELECT * FROM ") + T);
    }

    // The table anew (the kept columns under their loaded names, owned sequences not made
    // again), and what depends on it, without the login's default privileges: they come back
    // once everything stands. Then its owner, and its columns' storage and compression before
    // the rows come.
    void Create()
    {
        l << F.DefaultAclOffLines;
        if (Source) {
            l << *Source;
            if (!l.isEmpty() && l.last().trimmed() != QLatin1String(";"))
                l << QStringLiteral(";");
        } else {
            TTableTextOptions topt(O.Length);
            topt.Prefix = O.Prefix;
            topt.UseLowerName = O.UseLowerName;
            topt.KeepSequences = true;
            topt.Taken = O.Taken;
            // A partition's own indexes must stand before it is attached, or the attach would
            // make the parent's copies beside them.
            topt.WithIndexes = !L.PartitionOf.isEmpty();
            // What the table's text adds once the table stands (NOT VALID constraints, foreign
            // keys, checks and defaults that call a routine standing on the table): after the
            // rows, as a script writes it. A NOT VALID check over old rows added before them
            // refused them.
            topt.Later = &later;
            // The rows come back before the table joins its parents (later.Join).
            topt.JoinLater = true;
            topt.InheritedChecks = F.InheritedChecks;
            l << TableCreateLines(def, topt);
        }
        if (!L.Owner.isEmpty())
            Statement(l, QStringLiteral("ALTER TABLE ") + T + QStringLiteral(" OWNER TO ") + QX(L.Owner));
        for (const TTableSetting &s : F.Settings)
            if (s.TypeBound && KeptSetting(s))
                l << s.Lines;
    }

    // The rows, by attribute number (the new table carries the kept columns under their loaded
    // names); generated columns are computed anew. The copied rows may leave checks of deferred
    // constraints pending, and the server alters no table (CREATE INDEX, ADD CONSTRAINT, ...)
    // with pending trigger events: the checks run now. The table's foreign keys come after the
    // rows (its own, and a partition's clones of its parent's): nothing of them is pending.
    void CopyBack()
    {
        if (!O.Backup || !O.CopyBack || Source)
            return;
        QStringList cols;
        for (const TTableColumn &c : def.Columns)
            if (c.LoadPos > 0 && c.Generated.isEmpty() && KeptName(c.Name))
                cols << QX(c.Name);
        if (cols.isEmpty())
            return;
        Statement(l, QStringLiteral("INSERT INTO ") + T + QStringLiteral(" (") + cols.join(QStringLiteral(", "))
                         + QStringLiteral(") OVERRIDING SYSTEM VALUE SELECT ") + cols.join(QStringLiteral(", "))
                         + QStringLiteral(" FROM ") + B);
        QStringList settle;
        const QString schema = QX(L.Schema) + QLatin1Char('.');
        for (const QString &k : F.SettleConstraints)
            for (const TTableConstraint &c : def.Constraints)
                if (c.Name == k && c.Type != QLatin1Char('f') && !settle.contains(schema + QX(k)))
                    settle << schema + QX(k);
        if (!settle.isEmpty())
            Statement(l, QStringLiteral("SET CONSTRAINTS ") + settle.join(QStringLiteral(", ")) + QStringLiteral(" IMMEDIATE"));
    }

    void Sequences()
    {
        for (const TIdentityValue &v : F.IdentityValues) {
            if (!KeptName(v.Column))
                continue;
            // Its place as read once the rebuild held it: the value handed out last, or
            // (is_called false) the value it hands out next.
            if (!v.LastValue.isEmpty() && !Source)
                Statement(l, QStringLiteral("SELECT setval(") + QuoteLiteral(v.Sequence) + QStringLiteral(", ") + v.LastValue
                                 + (v.IsCalled ? QStringLiteral(", true)") : QStringLiteral(", false)")));
            // The column made its sequence anew under the same name: its comment and grants.
            if (!v.Comment.isEmpty())
                Statement(l, QStringLiteral("COMMENT ON SEQUENCE ") + v.Sequence + QStringLiteral(" IS ") + QuoteLiteral(v.Comment));
            l << RebuildGrantLines(QStringLiteral("SEQUENCE ") + v.Sequence, v.Acl, {});
        }
        for (const TOwnedSequence &s : L.Sequences) {
            if (KeptName(s.Column))
                Statement(l, QStringLiteral("ALTER SEQUENCE ") + Exact(s.Schema, s.Name) + QStringLiteral(" OWNED BY ") + T
                                 + QLatin1Char('.') + QX(s.Column));
            else
                // The column that owned it is gone; so is the sequence, as DROP COLUMN would do.
                Statement(l, QStringLiteral("DROP SEQUENCE ") + Exact(s.Schema, s.Name));
        }
    }

    // What hung on the old table.
    void PutBack()
    {
        if (L.PartitionOf.isEmpty() || Source)
            l << F.IndexLines;
        // Its NOT VALID checks (those of its parents among them) over the rows, then its parents:
        // their triggers reach it from now, with the states its clones had.
        l << later.Constraints << later.Join << later.Indexes << later.ForeignKeys << later.Sequences;
        l << F.TriggerLines << F.CloneTriggerLines << F.RuleLines << F.StatisticsLines;
        // The other settings (the storage and compression came before the rows).
        for (const TTableSetting &s : F.Settings)
            if (!s.TypeBound && KeptSetting(s))
                l << s.Lines;
        l << F.PolicyLines;
        for (const TIncomingKey &k : F.IncomingKeys) {
            Statement(l, QStringLiteral("ALTER TABLE ") + k.Table + QStringLiteral(" ADD CONSTRAINT ") + QX(k.Name)
                             + QLatin1Char(' ') + k.Definition);
            if (!k.Comment.isEmpty())
                Statement(l, QStringLiteral("COMMENT ON CONSTRAINT ") + QX(k.Name) + QStringLiteral(" ON ") + k.Table
                                 + QStringLiteral(" IS ") + QuoteLiteral(k.Comment));
        }
        for (const TRebuildView &v : F.Views)
            l << v.CreateLines;
        l << F.DefaultAclBackLines;
        l << RebuildGrantLines(QStringLiteral("TABLE ") + T, F.Acl, kept);
        for (const TRebuildView &v : F.Views)
            l << RebuildGrantLines(v.IsRoutine() ? v.Designation() : QStringLiteral("TABLE ") + Exact(v.Schema, v.Name), v.Acl,
                                   v.ColumnNames, v.IsRoutine());
    }

    const TTableDef &L;
    const TRebuildFacts &F;
    const TRebuildOptions &O;
    const QStringList *const Source;
    const bool temp;
    const QString T, B; // the table and its backup, qualified
    QList<QPair<QString, QString>> renames;
    const TTableDef def; // the table as the rebuild creates it
    const QMap<int, QString> kept;
    TTableLaterLines later;
    QStringList l;
};

} // namespace

QStringList TableRebuildLines(const TTableDef &Loaded, const TTableDef &Edited, const TRebuildFacts &Facts,
                              const TRebuildOptions &Opt, const QStringList *Source)
{
    return TRebuildText(Loaded, Edited, Facts, Opt, Source).Lines();
}

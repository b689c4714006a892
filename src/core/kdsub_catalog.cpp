// Catalog SQL fragments and data-type texts.
#include "core/kdsub_catalog.h"
#include "core/kdsub_options.h"
#include "core/kdsub_text.h"
#include "platform/db/dberror.h"
#include "platform/db/dbfield.h"
#include "platform/db/dbquery.h"
#include <QSet>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

// The statement returns the names already held in one schema: relations (tables, views, indexes,
// sequences), constraints and types. 'pg_temp' is an alias with no row in pg_namespace, so it goes
// through pg_my_temp_schema(), which yields 0 when the session has no temporary schema, and then
// no row matches. Array types are left out because the server picks their names itself and renames
// them when a new type wants the name. UNION also folds a table and its row type, which share a
// name, into one row.
QString SchemaNamesSQL()
{
    return QStringLiteral(
        "WITH ns AS (SELECT CASE WHEN CAST(:SCHEMA AS text) = 'pg_temp' THEN pg_my_temp_schema() "
        "ELSE (SELECT n.oid FROM pg_namespace n WHERE n.nspname = :SCHEMA) END AS oid) "
        "SELECT c.relname FROM pg_class c, ns WHERE c.relnamespace = ns.oid "
        "UNION SELECT k.conname FROM pg_constraint k, ns WHERE k.connamespace = ns.oid "
        "UNION SELECT t.typname FROM pg_type t, ns WHERE t.typnamespace = ns.oid "
        "AND NOT EXISTS (SELECT 1 FROM pg_type e WHERE e.typarray = t.oid)");
}

// Returns a test for whether a name is taken in the schema. The catalog is read at the first call
// of the test, not here, so Conn must still be alive then. Later calls answer from that one read
// and don't see objects created or dropped since.
std::function<bool(const QString &)> SchemaNameTest(db::Connection *Conn, const QString &Schema)
{
    // The outer pointer lets copies of the returned function share one name set; the optional
    // tells "not read yet" from "read, and the schema is empty", so an empty schema isn't queried
    // again at each call.
    auto names = std::make_shared<std::optional<QSet<QString>>>();
    return [Conn, Schema, names](const QString &Name) {
        if (!*names) {
            QSet<QString> read;
            // With no connection the set stays empty, and the test answers false for every name.
            if (Conn) {
                db::Query q(Conn);
                q.setParamCreation(true);
                q.setSmallResult(true);
                q.setSql(SchemaNamesSQL());
                // :SCHEMA occurs twice in the statement. Setting each parameter the query reports
                // works whether it makes one parameter of the two places or two.
                for (int i = 0; i < q.paramCount(); ++i)
                    q.param(i).setAsString(Schema);
                q.open();
                for (; !q.eof(); q.next())
                    read.insert(q.field(0).asString());
                q.close();
            }
            *names = std::move(read);
        }
        // The set is stored only after the whole read, so if the query throws, nothing is kept and
        // the next call reads again. The comparison is case-sensitive and expects the bare name,
        // without quotes.
        return (*names)->contains(Name);
    };
}

// Gives an SQL expression for the routine's kind letter. pg_proc has prokind from server 11 on,
// where proisagg and proiswindow are gone, so neither form works on both sides of that release.
// Alias is the caller's table alias for pg_proc: "Prc" gives Prc.prokind at 110000 and the CASE at
// 100000. The CASE has no 'p' because procedures came with release 11.
QString RoutineKindSQL(int DBVer, const QString &Alias)
{
    if (DBVer >= 110000)
        return Alias + QStringLiteral(".prokind");
    return QStringLiteral("(CASE WHEN %1.proisagg THEN 'a' WHEN %1.proiswindow THEN 'w' ELSE 'f' END)").arg(Alias);
}

// Turns the letter from RoutineKindSQL into the keyword for DDL. Window functions ('w') fall
// through to FUNCTION on purpose, since SQL has no separate object keyword for them.
QString RoutineKindWord(QChar Kind)
{
    if (Kind == QLatin1Char('p'))
        return QStringLiteral("PROCEDURE");
    if (Kind == QLatin1Char('a'))
        return QStringLiteral("AGGREGATE");
    return QStringLiteral("FUNCTION");
}

// True for routines the server made along with a type, such as the constructor functions of a
// range type: these carry an internal ('i') dependency on the type and can't be dropped on their
// own. Oid is an SQL expression, for example a column like Prc.oid, and goes into the text as it
// stands.
QString TypeMadeRoutineCondition(const QString &Oid)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM pg_depend tm WHERE tm.classid = 'pg_proc'::regclass "
                          "AND tm.objid = %1 AND tm.refclassid = 'pg_type'::regclass AND tm.deptype = 'i')")
        .arg(Oid);
}

// Ordinary, foreign, TOAST and partitioned tables. The text is a bare list, so the caller supplies
// the parentheses of IN (...).
QString TableRelkindsSQL()
{
    return QStringLiteral("'r', 'f', 't', 'p'");
}

// Keeps pg_catalog and information_schema but drops the other pg_ schemas, such as pg_toast and
// the temporary ones. The outer parentheses hold the OR together when the caller joins this with
// AND.
QString ShownSchemasCondition(const QString &Column)
{
    // The two-argument arg() fills both markers in one pass, so a percent sign inside the LIKE
    // literal isn't taken for a marker, as could happen with chained calls.
    return QStringLiteral("(NOT(%1 LIKE %2) OR %1 = 'pg_catalog')").arg(Column, LikePrefixLiteral(QStringLiteral("pg_")));
}

// Stricter than ShownSchemasCondition: pg_catalog and information_schema go too. There are no
// outer parentheses, so it can be joined with AND as it is, but needs them under NOT.
QString UserSchemasCondition(const QString &Column)
{
    return QStringLiteral("NOT(%1 LIKE %2) AND %1 <> 'information_schema'").arg(Column, LikePrefixLiteral(QStringLiteral("pg_")));
}

// Matches the numbered temporary schemas of all sessions, either the table ones or their TOAST
// partners by the flag, not both at once.
QString TempSchemasCondition(const QString &Column, bool Toast)
{
    return Column + QStringLiteral(" LIKE ") + LikePrefixLiteral(Toast ? QStringLiteral("pg_toast_temp_") : QStringLiteral("pg_temp_"));
}

// Accepts the session alias pg_temp and the real numbered names, for example pg_temp_3. The
// underscore in the prefix keeps out names like pg_temporary, and pg_toast_temp_3 doesn't count
// either. The comparison is case-sensitive.
bool IsTempSchemaName(const QString &Name)
{
    return Name == QLatin1String("pg_temp") || Name.startsWith(QLatin1String("pg_temp_"));
}

// Plain views only; materialised views have relkind 'm' and aren't in this list.
QString ViewRelkindsSQL()
{
    return QStringLiteral("'v'");
}

namespace {

// One listing's SQL in pieces: the FROM lines with their joins, and the WHERE lines. An empty
// `where` means the listing has no filter of its own.
struct Fragments { QStringList from, where; };

// The listing fragments per object-type code. The table listing takes partitioned tables
// (relkind 'p') with the other tables; the trigger listing leaves out the triggers the
// server makes for itself (foreign keys, deferred unique checks) and the clones of a
// partitioned table's trigger on its partitions (tgparentid): those belong to the parent's
// trigger, whose script makes them and writes their own enabled states. The constraint
// listing likewise takes a partitioned table's index (relkind 'I') and leaves out its copies on
// the partitions (an index with a parent in pg_inherits, read so on every server release),
// which its CREATE INDEX makes, where the parent's row stands for them: in the same schema. A
// copy on a partition in another schema is listed there, or no list of that schema would show
// that its partition has the index. The constraint
// listing leaves out the constraints a table only inherits (conislocal false: a child's copy
// of its parent's CHECK, a partition's copies of its parent's keys and checks), which the
// parent's constraint makes. The rule listing leaves out the query rule ("_RETURN") of views
// and materialised views: it is the view itself, never an object of its own.
const std::map<int, Fragments> &listingFragments()
{
    // Built once, at the first call. The table aliases are part of the contract, because the
    // caller's select list and extra conditions refer to them; each entry offers TblRol for the
    // owner. Joins to pg_description pin classoid, since an OID is unique only within its catalog,
    // and for relations also objsubid = 0, or column comments would multiply the rows. The OR
    // chain for types sits in parentheses so that a further AND applies to the whole of it.
    static const std::map<int, Fragments> fragments{
        {45, {{QStringLiteral("FROM pg_class            AS TblInf"),
               QStringLiteral("LEFT JOIN pg_namespace   AS TblNsp"),
               QStringLiteral(" ON  TblNsp.oid          =   TblInf.relnamespace"),
               QStringLiteral("LEFT JOIN pg_tablespace  AS TblSpe"),
               QStringLiteral(" ON  TblSpe.oid          =   TblInf.reltablespace"),
               QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
               QStringLiteral(" ON  TblRol.oid          =  TblInf.relowner")},
              {QStringLiteral("WHERE  TblInf.relkind    IN  (") + TableRelkindsSQL() + QLatin1Char(')')}}},
        {46, {{QStringLiteral("FROM pg_class            AS C"),
               QStringLiteral("LEFT JOIN pg_namespace   AS N"),
               QStringLiteral(" ON  C.relnamespace      =   N.oid"),
               QStringLiteral("LEFT JOIN pg_index       AS I"),
               QStringLiteral(" ON  C.oid               =   I.indexrelid"),
               QStringLiteral("LEFT JOIN pg_am          AS AM"),
               QStringLiteral(" ON  C.relam             =   AM.oid"),
               QStringLiteral("LEFT JOIN pg_tablespace  AS T"),
               QStringLiteral(" ON  C.reltablespace     =   T.oid"),
               QStringLiteral("LEFT JOIN pg_class       AS C2"),
               QStringLiteral(" ON  I.indrelid          =   C2.oid"),
               QStringLiteral("LEFT JOIN pg_namespace   AS N2"),
               QStringLiteral(" ON  C2.relnamespace     =   N2.oid"),
               QStringLiteral("LEFT JOIN pg_description AS D"),
               QStringLiteral(" ON  C.oid               =   D.objoid"),
               QStringLiteral(" AND D.classoid          =   'pg_class'::regclass"),
               QStringLiteral(" AND D.objsubid          =   0"),
               QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
               QStringLiteral(" ON  TblRol.oid          =  C.relowner")},
              {QStringLiteral("WHERE  C.relkind         IN  ('i', 'I')"),
               QStringLiteral("  AND  NOT EXISTS (SELECT 1 FROM pg_inherits AS IdxInh"),
               QStringLiteral("                   JOIN pg_class AS IdxPar ON IdxPar.oid = IdxInh.inhparent"),
               QStringLiteral("                   WHERE IdxInh.inhrelid = C.oid AND IdxPar.relnamespace = C.relnamespace)")}}},
        {47, {{QStringLiteral("FROM pg_class            AS TblInf"),
               QStringLiteral("LEFT JOIN pg_namespace   AS TblNsp"),
               QStringLiteral(" ON  TblNsp.oid          =   TblInf.relnamespace"),
               QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
               QStringLiteral(" ON  TblRol.oid          =  TblInf.relowner")},
              {QStringLiteral("WHERE  TblInf.relkind    IN  (") + ViewRelkindsSQL() + QLatin1Char(')')}}},
        {52, {{QStringLiteral("FROM pg_proc             AS Prc"),
               QStringLiteral("LEFT JOIN pg_namespace   AS Nms"),
               QStringLiteral(" ON  Prc.pronamespace    =   Nms.oid"),
               QStringLiteral("LEFT JOIN pg_type        AS Typ"),
               QStringLiteral(" ON  Prc.prorettype      =   Typ.oid"),
               QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
               QStringLiteral(" ON  TblRol.oid          =  Prc.proowner")},
              {}}},
        {55, {{QStringLiteral("FROM pg_type             AS T"),
               QStringLiteral("LEFT JOIN pg_namespace   AS N"),
               QStringLiteral(" ON  T.typnamespace      =   N.oid"),
               QStringLiteral("LEFT JOIN pg_class       AS C"),
               QStringLiteral(" ON  T.typrelid          =   c.oid"),
               QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
               QStringLiteral(" ON  TblRol.oid          =  T.typowner")},
              {QStringLiteral("WHERE  ("),
               QStringLiteral("             C.relkind = 'c'"),
               QStringLiteral("         OR  T.typtype = 'e'"),
               QStringLiteral("         OR  T.typtype = 'r'"),
               QStringLiteral("         OR  T.typtype = 'p'"),
               QStringLiteral("         OR  ("),
               QStringLiteral("                   T.typtype     =       'b'"),
               QStringLiteral("               AND T.typcategory NOT IN  ('A','B','C','D','E','G','I','N','P','R','S','T','V','X')"),
               QStringLiteral("             )"),
               QStringLiteral("       )")}}},
        {57, {{QStringLiteral("FROM pg_trigger            AS TrgInf"),
               QStringLiteral("LEFT JOIN pg_class         AS TblInf"),
               QStringLiteral("  ON  TrgInf.tgrelid       =   TblInf.oid"),
               QStringLiteral("LEFT JOIN pg_class         AS RefTblInf"),
               QStringLiteral("  ON  TrgInf.tgconstrrelid =   RefTblInf.oid"),
               QStringLiteral("LEFT JOIN pg_proc          AS FncInf"),
               QStringLiteral("  ON  TrgInf.tgfoid        =   FncInf.oid"),
               QStringLiteral("LEFT JOIN pg_namespace     AS Nms"),
               QStringLiteral("  ON  TblInf.relnamespace  =   Nms.oid"),
               QStringLiteral("LEFT JOIN pg_namespace     AS FncNms"),
               QStringLiteral("  ON  FncInf.pronamespace  =   FncNms.oid"),
               QStringLiteral("LEFT JOIN pg_description   AS TrgCom"),
               QStringLiteral("  ON  TrgInf.oid           =   TrgCom.Objoid"),
               QStringLiteral("  AND TrgCom.classoid      =   'pg_trigger'::regclass"),
               QStringLiteral("LEFT JOIN pg_roles         AS TblRol"),
               QStringLiteral(" ON  TblRol.oid            =  TblInf.relowner")},
              {QStringLiteral("WHERE  NOT TrgInf.tgisinternal"),
               QStringLiteral("  AND  TrgInf.tgparentid    =   0")}}},
        {58, {{QStringLiteral("FROM pg_class            AS C"),
               QStringLiteral("LEFT JOIN pg_namespace   AS N"),
               QStringLiteral(" ON  C.relnamespace      =  N.oid"),
               QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
               QStringLiteral(" ON  TblRol.oid          =  C.relowner")},
              {QStringLiteral("WHERE  C.relkind         = 'S'")}}},
        {66, {{QStringLiteral("FROM pg_constraint       AS ConInf"),
               QStringLiteral("LEFT JOIN pg_namespace   AS ConNsp"),
               QStringLiteral(" ON  ConNsp.oid          =   ConInf.connamespace"),
               QStringLiteral("LEFT JOIN pg_class       AS TblInf"),
               QStringLiteral(" ON  TblInf.oid          =   ConInf.conrelid"),
               QStringLiteral("LEFT JOIN pg_namespace   AS TblNsp"),
               QStringLiteral(" ON  TblNsp.oid          =   TblInf.relnamespace"),
               QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
               QStringLiteral(" ON  TblRol.oid          =  TblInf.relowner")},
              {QStringLiteral("WHERE  ConInf.contype    <>  't'"),
               QStringLiteral("  AND  ConInf.conislocal"),
               QStringLiteral("  AND  ConInf.conrelid    <>  0")}}},
        {127, {{QStringLiteral("FROM pg_rewrite          AS r"),
                QStringLiteral("LEFT JOIN pg_class       AS c"),
                QStringLiteral(" ON  c.oid               =   r.ev_class"),
                QStringLiteral("LEFT JOIN pg_namespace   AS ns"),
                QStringLiteral(" ON  ns.oid              =   c.relnamespace"),
                QStringLiteral("LEFT JOIN pg_description AS cm"),
                QStringLiteral(" ON  r.oid               =   cm.Objoid"),
                QStringLiteral(" AND cm.classoid         =   'pg_rewrite'::regclass"),
                QStringLiteral("LEFT JOIN pg_roles       AS TblRol"),
                QStringLiteral(" ON  TblRol.oid          =  c.relowner")},
               {QStringLiteral("WHERE  r.rulename        <>  '_RETURN'")}}},
    };
    return fragments;
}

// Puts a blank before each piece, so the result can be appended straight after a select list and
// no two lines run together.
QString joinFragments(const QStringList &parts)
{
    QString text;
    for (const QString &p : parts)
        text += u' ' + p;
    return text;
}

// ---- type-name groups --------------------------------------------------------------------

bool inList(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// Names are compared exactly, as format_type writes them without a modifier, which is why each
// array form is listed as well. The type text has no length and isn't here.
bool inCharacterGroup(const QString &n)
{
    return inList(n, {"character", "char", "character varying", "varchar", "character[]", "char[]",
                      "character varying[]", "varchar[]", "national character",
                      "national character[]", "national character varying",
                      "national character varying[]"});
}
bool inNumericGroup(const QString &n) { return inList(n, {"numeric", "numeric[]"}); }
bool inIntervalGroup(const QString &n) { return inList(n, {"interval", "interval[]"}); }
bool inBitGroup(const QString &n) { return inList(n, {"bit", "bit[]", "bit varying", "bit varying[]"}); }
// The names must be free of a modifier: "timestamp(3) with time zone" doesn't match.
bool inTimeGroup(const QString &n)
{
    return inList(n, {"time with time zone", "time with time zone[]", "time without time zone",
                      "time without time zone[]", "timestamp with time zone",
                      "timestamp with time zone[]", "timestamp without time zone",
                      "timestamp without time zone[]"});
}
// Types that have a length or precision to enter. The interval forms ending in SECOND are the ones
// that can carry fractional digits, so "interval YEAR" is absent; their spelling matches what
// FormatIntervalType produces. The time types aren't included.
bool inPrecisionGroup(const QString &n)
{
    return inCharacterGroup(n)
           || inList(n, {"bit", "bit varying", "numeric", "bit[]", "bit varying[]", "numeric[]",
                         "interval", "interval[]", "interval SECOND", "interval SECOND[]",
                         "interval DAY TO SECOND", "interval DAY TO SECOND[]",
                         "interval HOUR TO SECOND", "interval HOUR TO SECOND[]",
                         "interval MINUTE TO SECOND", "interval MINUTE TO SECOND[]"});
}

// The interval qualifier of a typmod; with withPrecision, the seconds precision too.
QString intervalQualifier(int typmod, bool withPrecision)
{
    // An interval typmod holds the field set in its upper 16 bits and the seconds precision in the
    // lower 16, where 0xFFFF means no precision was given. Hence `exact` lists whole values ending
    // in FFFF, while `withDigit` lists bases to which a digit is added.
    struct Q { quint32 typmod; const char *text; };
    static const Q exact[] = {
        {0x2FFFF, " MONTH"}, {0x4FFFF, " YEAR"}, {0x6FFFF, " YEAR TO MONTH"}, {0x8FFFF, " DAY"},
        {0x400FFFF, " HOUR"}, {0x408FFFF, " DAY TO HOUR"}, {0x800FFFF, " MINUTE"},
        {0xC00FFFF, " HOUR TO MINUTE"}, {0xC08FFFF, " DAY TO MINUTE"}, {0x1000FFFF, " SECOND"},
        {0x1800FFFF, " MINUTE TO SECOND"}, {0x1C00FFFF, " HOUR TO SECOND"},
        {0x1C08FFFF, " DAY TO SECOND"},
    };
    static const Q withDigit[] = {
        {0x10000000, " SECOND"}, {0x18000000, " MINUTE TO SECOND"},
        {0x1C000000, " HOUR TO SECOND"}, {0x1C080000, " DAY TO SECOND"}, {0x7FFF0000, ""},
    };
    // Compared as unsigned. A typmod of -1 becomes 0xFFFFFFFF, which is in neither table, and so
    // gives an empty qualifier.
    const quint32 t = quint32(typmod);
    for (const Q &q : exact)
        if (t == q.typmod)
            return QString::fromLatin1(q.text);
    for (const Q &q : withDigit) {
        // Precision runs from 0 to 6. 0x10000003 lies 3 above the SECOND base and gives " SECOND
        // (3)", or " SECOND" without precision; 0x7FFF0003 has no field words and gives just "
        // (3)".
        if (t >= q.typmod && t <= q.typmod + 6) {
            const QString text = QString::fromLatin1(q.text);
            return withPrecision ? text + QStringLiteral(" (%1)").arg(t - q.typmod) : text;
        }
    }
    return QString();
}

// The seconds precision of an interval typmod with a precision digit; -1 when none.
int intervalPrecision(int typmod)
{
    const quint32 t = quint32(typmod);
    // These bases must stay the same as those of `withDigit` in intervalQualifier. 0x1C080003
    // gives 3, while 0x1C08FFFF is outside every range and gives -1.
    for (quint32 base : {0x10000000u, 0x18000000u, 0x1C000000u, 0x1C080000u, 0x7FFF0000u})
        if (t >= base && t <= base + 6)
            return int(t - base);
    return -1;
}

// A field without a value becomes an empty text, so a missing length shows as nothing and not as
// 0.
QString nullableText(const QVariant &v)
{
    return (!v.isValid() || v.isNull()) ? QString() : v.toString();
}
bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

// One name of an acl item: quoted (up to its closing quote) or plain; `pos` moves past it.
QString readAclName(const QString &s, qsizetype &pos, QChar stop)
{
    if (pos < s.size() && s.at(pos) == u'"')
        return ReadQuotedText(s, pos);
    QString name;
    // Stops on the stop character without consuming it; the caller steps over it. A null QChar as
    // `stop` reads to the end of the text.
    while (pos < s.size() && s.at(pos) != stop)
        name += s.at(pos++);
    return name;
}

} // namespace

// Any type holding plain numbers, serial pseudo-types and arrays included. IsNumericTypeName, by
// contrast, is true just for numeric and its array.
bool IsNumberTypeName(const QString &TypeName)
{
    return inList(TypeName, {"bigint", "bigserial", "double precision", "integer", "numeric", "real", "smallint",
                             "serial", "bigint[]", "bigserial[]", "double precision[]", "integer[]", "numeric[]",
                             "real[]", "smallint[]", "serial[]"});
}

bool IsSizedTypeName(const QString &TypeName)
{
    return inPrecisionGroup(TypeName);
}

bool IsNumericTypeName(const QString &TypeName)
{
    return inNumericGroup(TypeName);
}

// Both outputs are cleared first, so an unknown code gives two empty texts and no error. WhereText
// either begins with " WHERE" or is empty, as for code 52; a caller adding a condition has to look
// which, to choose between WHERE and AND.
void ObjectListSQL(int Code, QString &FromText, QString &WhereText)
{
    FromText.clear();
    WhereText.clear();
    const auto &all = listingFragments();
    const auto it = all.find(Code);
    if (it == all.end())
        return;
    FromText = joinFragments(it->second.from);
    WhereText = joinFragments(it->second.where);
}

// ---- function arguments --------------------------------------------------------------------

QString FunctionArgsSQL()
{
    // The array elements are joined with CR LF inside the string literal.
    const QString crlf = QStringLiteral("\r\n");
    // proallargtypes is null when a routine has input arguments only, so proargtypes stands in for
    // it. Null modes and names become empty texts, which ParseFunctionArgs reads as "all input"
    // and "all unnamed". The CR LF separator must be the one that function splits at. An unknown
    // OID gives no row.
    return QStringLiteral(" SELECT oid")
           + QStringLiteral(", ") + QStringLiteral("      CASE")
           + QStringLiteral("          WHEN proallargtypes IS NULL")
           + QStringLiteral("            THEN  array_to_string(proargtypes, '") + crlf + QStringLiteral("')")
           + QStringLiteral("          ELSE    array_to_string(proallargtypes, '") + crlf + QStringLiteral("')")
           + QStringLiteral("        END AS AryType")
           + QStringLiteral(",       CASE")
           + QStringLiteral("          WHEN proargmodes IS NULL THEN ''")
           + QStringLiteral("          ELSE array_to_string(proargmodes, '") + crlf + QStringLiteral("')")
           + QStringLiteral("        END AS AryMode")
           + QStringLiteral(",       CASE")
           + QStringLiteral("          WHEN proargnames IS NULL THEN ''")
           + QStringLiteral("          ELSE array_to_string(proargnames, '") + crlf + QStringLiteral("')")
           + QStringLiteral("        END AS AryNm")
           + QStringLiteral("        ")
           + QStringLiteral(" FROM   pg_proc")
           + QStringLiteral(" WHERE  oid = :OID")
           + QStringLiteral(" ORDER")
           + QStringLiteral(" BY     proname");
}

// Looks up the schema and type names for Count arguments in one round trip, with the parameters
// OID0, OID1 and so on. One branch per argument gives a row for each even when two arguments share
// a type, where an IN list would return that type once.
QString FunctionArgTypesSQL(int Count)
{
    // Each branch carries its argument number, and the union is ordered by it: the row
    // order of a UNION ALL is not defined otherwise.
    QStringList branches;
    // Each arg(i) binds to the literal right before it, not to the joined text, so the number is
    // set once in the select list and once in the parameter name.
    for (int i = 0; i < Count; ++i)
        branches << QStringLiteral(" SELECT %1 AS ArgNo").arg(i)
                        + QStringLiteral("      , NA.nspname")
                        + QStringLiteral("      , TY.typname")
                        + QStringLiteral("      , format_type(TY.oid, null)")
                        + QStringLiteral(" FROM pg_type TY")
                        + QStringLiteral(" LEFT JOIN pg_namespace NA ON TY.typnamespace = NA.oid")
                        + QStringLiteral(" WHERE TY.oid = :OID%1").arg(i);
    // No arguments means no statement at all; the caller must not open the empty text.
    if (branches.isEmpty())
        return QString();
    return branches.join(QStringLiteral(" UNION ALL")) + QStringLiteral(" ORDER BY 1");
}

// Matches the three lists by position. The type list decides how many arguments there are, so
// surplus modes or names are ignored. Only OID, mode and name are filled here; GetFunctionArgs
// adds the type names.
FncArgArray ParseFunctionArgs(const QString &AryType, const QString &AryMode, const QString &AryNm)
{
    // Lines as a string list reads a text: no lines for an empty text.
    auto lines = [](const QString &text) {
        // The split keeps empty parts, which holds the positions in step when some arguments have
        // no name: "a" CR LF gives "a" and an empty second name.
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    };
    const QStringList types = lines(AryType);
    const QStringList modes = lines(AryMode);
    const QStringList names = lines(AryNm);
    FncArgArray args;
    for (qsizetype i = 0; i < types.size(); ++i) {
        TFuncArgument a;
        bool ok = false;
        a.intOid = types.at(i).trimmed().toUInt(&ok);
        // A part that isn't an unsigned number stops the whole read with an exception, so no
        // argument goes on with OID 0.
        if (!ok)
            throw db::Error(db::Error::Kind::Refused,
                            QStringLiteral("'%1' は有効な整数値ではありません").arg(types.at(i)));
        // With types "23" and "25" and an empty mode text, both arguments get "i". If modes exist
        // but are too few, value(i) gives an empty mode, and FormatFunctionArgs leaves that
        // argument out.
        a.strMode = modes.isEmpty() ? QStringLiteral("i") : modes.value(i);
        a.strArgName = names.value(i);
        args << a;
    }
    return args;
}

// Reads the arguments in two steps: the OID, mode and name lists from pg_proc, then the names of
// those types. It takes over the caller's Query, so a result open in it is lost. A routine that
// doesn't exist gives an empty Args and still returns true.
bool GetFunctionArgs(quint32 Oid, db::Query &Query, FncArgArray &Args)
{
    // Closes the query on each way out, including an exception from a parse or an open.
    struct Closer {
        db::Query &q;
        ~Closer() { q.close(); }
    } closer{Query};

    Query.close();
    Query.setSql(FunctionArgsSQL());
    Query.paramByName(QStringLiteral("OID")).setAsString(QString::number(Oid));
    Query.open();
    FncArgArray args;
    if (!Query.isEmpty())
        args = ParseFunctionArgs(Query.fieldByName(QStringLiteral("AryType")).asString(),
                                 Query.fieldByName(QStringLiteral("AryMode")).asString(),
                                 Query.fieldByName(QStringLiteral("AryNm")).asString());
    // The field values have been copied into `args` by now; the same query is about to take the
    // second statement.
    Query.close();

    if (!args.isEmpty()) {
        Query.setSql(FunctionArgTypesSQL(int(args.size())));
        for (qsizetype i = 0; i < args.size(); ++i)
            Query.paramByName(QStringLiteral("OID%1").arg(i)).setAsString(QString::number(args.at(i).intOid));
        Query.open();
        for (Query.first(); !Query.eof(); Query.next()) {
            const int n = Query.field(0).asInteger();
            // Rows are placed by their argument number, not by arrival. A type without a row in
            // pg_type leaves its argument with empty type names.
            if (n < 0 || n >= args.size())
                continue;
            TFuncArgument &a = args[n];
            a.strSchema = Query.field(1).asString();
            a.strTypeNaOri = Query.field(2).asString();
            a.strTypeNaCon = Query.field(3).asString();
        }
        Query.close();
    }
    // Assigned at the very end, so after an exception the caller's Args is as it was before.
    Args = args;
    return true;
}

// Gives the comma-separated type list that identifies a routine among its overloads, without
// parentheses. The text is empty both for a routine without arguments and for an OID that doesn't
// exist.
QString RoutineIdentityTypes(quint32 Oid, db::Query &Query)
{
    FncArgArray args;
    GetFunctionArgs(Oid, Query, args);
    return FormatFunctionArgs(args, 5);
}

namespace {

// The types the grammar maps to pg_catalog by their SQL spelling (format_type's name for
// them), with the OIDs of their array types: read so whatever the search path holds.
struct TKeywordType {
    quint32 Oid;
    quint32 ArrayOid;
    const char *Spelling;
};
const TKeywordType kKeywordTypes[] = {
    {16, 1000, "boolean"},
    {1560, 1561, "bit"},
    {1562, 1563, "bit varying"},
    {1042, 1014, "character"},
    {1043, 1015, "character varying"},
    {700, 1021, "real"},
    {701, 1022, "double precision"},
    {21, 1005, "smallint"},
    {23, 1007, "integer"},
    {20, 1016, "bigint"},
    {1700, 1231, "numeric"},
    {1186, 1187, "interval"},
    {1083, 1183, "time without time zone"},
    {1266, 1270, "time with time zone"},
    {1114, 1115, "timestamp without time zone"},
    {1184, 1185, "timestamp with time zone"},
};

} // namespace

// The keyword types are recognised by OID, not by name, so a user's own type called "integer" is
// still written with its schema. OID 1007 gives "integer[]". Other array types aren't spelled with
// brackets: they appear under their catalog name, such as _text.
QString TypeReferenceText(quint32 Oid, const QString &Schema, const QString &TypeName, bool useLowerName)
{
    for (const TKeywordType &k : kKeywordTypes) {
        if (Oid == k.Oid)
            return QLatin1String(k.Spelling);
        if (Oid == k.ArrayOid)
            return QLatin1String(k.Spelling) + QStringLiteral("[]");
    }
    if (Schema.isEmpty())
        return QuoteIdentifier(TypeName, useLowerName);
    // Schema and type are quoted one by one; quoting the joined text would turn the dot into part
    // of a single name.
    return QuoteIdentifier(Schema, useLowerName) + u'.' + QuoteIdentifier(TypeName, useLowerName);
}

// Takes the lower-name setting from the global options. Call the longer overload where the result
// must not depend on that setting.
QString TypeReferenceText(quint32 Oid, const QString &Schema, const QString &TypeName)
{
    return TypeReferenceText(Oid, Schema, TypeName, TkdOption::Global().UseLowerName);
}

// Lists the types of the arguments whose mode is in the selector's set, in argument order and with
// no blank after the comma. The arguments must have come through GetFunctionArgs, which fills in
// the schema and type names used here. A selector outside 0 to 6 leaves the set empty and so gives
// an empty text.
QString FormatFunctionArgs(const FncArgArray &Args, int Selector, bool useLowerName)
{
    QString modes;
    switch (Selector) {
    case 0: modes = QStringLiteral("i"); break;
    case 1: modes = QStringLiteral("o"); break;
    case 2: modes = QStringLiteral("b"); break;
    case 3: modes = QStringLiteral("v"); break;
    case 4: modes = QStringLiteral("t"); break;
    // Table columns are results, not arguments: they are no part of the identity.
    case 5: modes = QStringLiteral("ibv"); break;
    case 6: modes = QStringLiteral("iobvt"); break;
    default: break;
    }
    QStringList parts;
    for (const TFuncArgument &a : Args) {
        // The length check is needed because contains() is true for an empty text and for runs
        // such as "ib" within "ibv"; a mode counts only as one single letter.
        if (a.strMode.size() != 1 || !modes.contains(a.strMode))
            continue;
        parts << TypeReferenceText(a.intOid, a.strSchema, a.strTypeNaOri, useLowerName);
    }
    return parts.join(u',');
}

QString FormatFunctionArgs(const FncArgArray &Args, int Selector)
{
    return FormatFunctionArgs(Args, Selector, TkdOption::Global().UseLowerName);
}

// ---- data types --------------------------------------------------------------------------

NumericTypmod DecodeNumericTypmod(int Typmod)
{
    // The server packs ((precision << 16) | (scale & 0x7FF)) + 4; the scale is an 11-bit
    // signed value, so numeric(5,-2) keeps its negative scale.
    const int t = Typmod - 4;
    // numeric(10,2) is stored as 655366. Less 4 that is 655362: the upper half gives 10 and the
    // lower 11 bits give 2. Callers must deal with -1 (no modifier) beforehand, since it would
    // decode to a meaningless precision.
    NumericTypmod r;
    r.precision = (t >> 16) & 0xFFFF;
    // Flipping bit 10 and then subtracting 1024 extends the sign of the 11-bit value. 2 becomes
    // 1026 and then 2 again; 2046 becomes 1022 and then -2.
    r.scale = ((t & 0x7FF) ^ 1024) - 1024;
    return r;
}

// Joins a type name without modifier, as format_type(oid, null) gives it, and a typmod into a full
// type text. Each family encodes its typmod differently, so the branches decide both the number
// and the place where it goes.
QString FormatDataType(const QString &TypeName, int Typmod, bool useLowerName)
{
    const bool arr = TypeName.endsWith(QStringLiteral("[]"));
    // The brackets come off first because the modifier belongs before them: "character varying[]"
    // with 24 gives "character varying(20)[]".
    const QString base = arr ? TypeName.left(TypeName.size() - 2) : TypeName;
    const QString brackets = arr ? QStringLiteral("[]") : QString();
    // -1 means that no modifier was given. It has to be handled before the branches below, which
    // would otherwise print it as a size.
    if (Typmod == -1) {
        // format_type's text is SQL already: a name it quoted ("char", "Mood", a keyword)
        // keeps its quotes, a bare one needs none. Only with the lower-name option on are
        // the parts of a qualified name quoted, each read as the server reads it.
        const QStringList parts = QualifiedNameParts(base, TNameLength::AsStored());
        if (!useLowerName || parts.size() < 2)
            return TypeName;
        QStringList quoted;
        for (const QString &p : parts)
            quoted << QuoteIdentifier(p, true);
        return quoted.join(u'.') + brackets;
    }
    if (inTimeGroup(TypeName)) {
        // The precision goes after the first word, and the rest follows with any brackets:
        // "timestamp without time zone[]" with 3 gives "timestamp(3) without time zone[]".
        const qsizetype blank = TypeName.indexOf(u' ');
        return TypeName.left(blank) + QStringLiteral("(%1)").arg(Typmod) + TypeName.mid(blank);
    }
    if (TypeName.contains(QStringLiteral("interval")))
        return base + intervalQualifier(Typmod, true) + brackets;
    if (TypeName.contains(QStringLiteral("numeric"))) {
        const NumericTypmod n = DecodeNumericTypmod(Typmod);
        return base + QStringLiteral("(%1,%2)").arg(n.precision).arg(n.scale) + brackets;
    }
    // Bit types store their length as it is, so bit(8) has typmod 8. The last line is for types
    // with the 4-byte header added in, where 24 stands for 20.
    if (TypeName.contains(QStringLiteral("bit")))
        return base + QStringLiteral("(%1)").arg(Typmod) + brackets;
    return base + QStringLiteral("(%1)").arg(Typmod - 4) + brackets;
}

QString FormatDataType(const QString &TypeName, int Typmod)
{
    return FormatDataType(TypeName, Typmod, TkdOption::Global().UseLowerName);
}

// Gives just the modifier's number, without the type name or parentheses. Together with
// FormatIntervalType it splits an interval into two texts: 0x10000003 gives "3" here and "interval
// SECOND" there.
QString FormatTypmod(const QString &TypeName, int Typmod)
{
    if (Typmod == -1)
        return QString();
    if (inIntervalGroup(TypeName)) {
        const int p = intervalPrecision(Typmod);
        return p < 0 ? QString() : QString::number(p);
    }
    if (inNumericGroup(TypeName)) {
        const NumericTypmod n = DecodeNumericTypmod(Typmod);
        // A declared numeric precision is at least 1, so 0 is treated as no precision. A scale of
        // 0 is left off: numeric(10,0) gives "10" and numeric(10,2) gives "10,2".
        if (n.precision == 0)
            return QString();
        if (n.scale == 0)
            return QString::number(n.precision);
        return QStringLiteral("%1,%2").arg(n.precision).arg(n.scale);
    }
    // These typmods carry no offset, so timestamp(0) gives "0", which differs from the empty text
    // of a type without a modifier.
    if (inBitGroup(TypeName) || inTimeGroup(TypeName))
        return QString::number(Typmod);
    return QString::number(Typmod - 4);
}

// Adds the field words but not the digits. A typmod of -1 needs no check of its own, since
// intervalQualifier finds nothing for it and the plain name comes back.
QString FormatIntervalType(const QString &TypeName, int Typmod)
{
    const bool arr = TypeName.endsWith(QStringLiteral("[]"));
    const QString base = arr ? TypeName.left(TypeName.size() - 2) : TypeName;
    return base + intervalQualifier(Typmod, false) + (arr ? QStringLiteral("[]") : QString());
}

// Builds the size text from separate length, precision and scale values instead of a typmod.
// Missing values give an empty text, as does a type outside the sized groups, the time types among
// them.
QString ColumnLengthText(const QString &TypeName, const QVariant &LengthField,
                         const QVariant &PrecisionField, const QVariant &ScaleField)
{
    if (inCharacterGroup(TypeName))
        return nullableText(LengthField);
    if (inNumericGroup(TypeName)) {
        // Both parts are needed for the pair. Unlike FormatTypmod, a scale of 0 stays visible
        // here: 10 and 0 give "10,0".
        if (!isNullValue(PrecisionField) && !isNullValue(ScaleField))
            return nullableText(PrecisionField) + u',' + nullableText(ScaleField);
        return nullableText(PrecisionField);
    }
    if (inPrecisionGroup(TypeName))
        return nullableText(PrecisionField);
    return QString();
}

// ---- access-control items ------------------------------------------------------------------

void SplitAclItem(const QString &AclItem, QString &Grantee, QString &Privileges, QString *Grantor)
{
    Grantee.clear();
    Privileges.clear();
    if (Grantor)
        Grantor->clear();
    // grantee "=" privileges "/" grantor; names may be quoted and then hold "=", "/" or
    // doubled quotes, so the item is read from the left, name by name.
    qsizetype pos = 0;
    const QString grantee = readAclName(AclItem, pos, u'=');
    while (pos < AclItem.size() && AclItem.at(pos) != u'=')
        ++pos; // text after a closing quote up to "=" (not written by the server)
    if (pos < AclItem.size())
        ++pos;
    // The search starts after the "=", so a slash within a quoted grantee isn't taken for the
    // separator. Without any slash the rest counts as privileges and the grantor stays empty.
    const qsizetype slash = AclItem.indexOf(u'/', pos);
    Privileges = AclItem.mid(pos, slash < 0 ? -1 : slash - pos);
    if (slash >= 0 && Grantor) {
        qsizetype g = slash + 1;
        *Grantor = readAclName(AclItem, g, QChar());
    }
    // The server writes a grant to everyone with nothing before the "=", as in "=r/owner"; that
    // empty name is shown as "public".
    Grantee = grantee.isEmpty() ? QStringLiteral("public") : grantee;
}

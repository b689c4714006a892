/*
 * Reads sequences from the PostgreSQL catalogs into TSequenceDef and turns such values back into
 * SQL text. One SELECT serves both the single and the block read, differing only in its WHERE
 * condition, and ReadSequenceRow decodes either result. The text builders return lists of lines in
 * which a line ";" closes each statement, and an empty list means there is nothing to run.
 * SequenceScript combines the CREATE and state builders for scripts, while SequenceAlterLines
 * compares two definitions for the editor.
 */
#include "editors/sequence_def.h"

#include "browser/grantscript.h"
#include "core/kdforms.h"
#include "core/kdsub_text.h"
#include "editors/catalog_batch.h"
#include "editors/catalog_lookup.h"
#include "editors/privilege_list.h"
#include "platform/db/dbquery.h"

#include <limits>

namespace {

// The statements of the sequence editor; then what the script's trailer writes (owner,
// persistence, comment); last what the script writes besides the editor's values (START as
// created, the state).
const char *const kSequenceSql =
    "SELECT s.seqmin, s.seqmax, s.seqincrement, s.seqcycle, s.seqcache, format_type(s.seqtypid, NULL), "
    "CASE WHEN has_sequence_privilege(c.oid, 'SELECT, USAGE') THEN COALESCE(pg_sequence_last_value(c.oid), s.seqstart) END, o.relname, o.attname, n.nspname, c.relname, "
    "pg_get_userbyid(c.relowner), c.relpersistence, " CATALOG_DESCRIPTION("c.oid", "pg_class", "0") ", "
    "s.seqstart, " SEQUENCE_STATE_SQL("c.oid", "n.nspname", "c.relname") ", o.deptype = 'i' "
    "FROM pg_sequence s JOIN pg_class c ON c.oid = s.seqrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN LATERAL (SELECT t.relname, a.attname, d.deptype FROM pg_depend d JOIN pg_class t ON t.oid = d.refobjid "
    "JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid "
    "WHERE d.classid = 'pg_class'::regclass AND d.objid = c.oid AND d.refclassid = 'pg_class'::regclass "
    "AND d.refobjsubid > 0 AND d.deptype IN ('a', 'i') ORDER BY 1, 2 LIMIT 1) o ON true "
    "WHERE %1";

QString Q(const QString &s)
{
    return QuoteIdentifier(s);
}

// Blank or unreadable text gives 0, which equals no type limit, so InferSequenceDefaults does not
// mistake it for a default one.
qint64 ToInt64(const QString &s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// The facts of the sequence on the current row of kSequenceSql.
TSequenceDef ReadSequenceRow(db::Query *q)
{
    // The field numbers follow the select list of kSequenceSql, where SEQUENCE_STATE_SQL supplies
    // two columns (15 and 16); a column inserted there shifts every later number here.
    TSequenceDef d;
    d.MinValue = q->field(0).asString().trimmed();
    d.MaxValue = q->field(1).asString().trimmed();
    d.Increment = q->field(2).asString().trimmed();
    d.Cycle = CatalogTrue(q->field(3).asString());
    d.Cache = q->field(4).asString().trimmed();
    // An empty Cache makes SequenceCreateLines leave out the CACHE clause.
    if (d.Cache == QLatin1String("0"))
        d.Cache.clear();
    d.TypeName = q->field(5).asString().trimmed();
    // The value the relation holds as last_value: the last one handed out, or START before
    // the first NEXTVAL.
    d.LastValue = q->field(6).asString().trimmed();
    // The owner comes from a LEFT JOIN limited to one row, so an unowned sequence still yields its
    // row, with NULL here.
    d.OwnedNone = q->field(7).isNull();
    if (!d.OwnedNone) {
        // Catalog names, whole: a table "t " is another table than "t".
        d.Table = q->field(7).asString();
        d.Column = q->field(8).asString();
    }
    // Needs the limits, the increment and the type name, so it must come after those fields are
    // filled.
    InferSequenceDefaults(d);
    d.Owner = q->field(11).asString();
    d.Unlogged = q->field(12).asString() == QLatin1String("u");
    d.Comment = q->field(13).asString();
    d.StartValue = q->field(14).asString().trimmed();
    d.Called = CatalogTrue(q->field(15).asString());
    d.StateValue = q->field(16).asString().trimmed();
    // Dependency type 'i' marks an identity column's sequence and 'a' one that a column owns
    // through OWNED BY. Without an owning column the comparison gives NULL.
    d.Identity = CatalogTrue(q->field(17).asString());
    return d;
}

} // namespace

// For example -32768 for smallint and -2147483648 for integer; bigint and any unknown name get the
// 64-bit limit.
qint64 SequenceTypeMin(const QString &TypeName)
{
    if (TypeName == QLatin1String("smallint"))
        return std::numeric_limits<qint16>::min();
    if (TypeName == QLatin1String("integer"))
        return std::numeric_limits<qint32>::min();
    return std::numeric_limits<qint64>::min();
}

qint64 SequenceTypeMax(const QString &TypeName)
{
    if (TypeName == QLatin1String("smallint"))
        return std::numeric_limits<qint16>::max();
    if (TypeName == QLatin1String("integer"))
        return std::numeric_limits<qint32>::max();
    return std::numeric_limits<qint64>::max();
}

// An ascending sequence has defaults 1 and the type's maximum, a descending one the type's minimum
// and -1. So an integer sequence with increment 1, minimum 1 and maximum 2147483647 gets both
// flags, while the same limits with increment -1 get neither.
void InferSequenceDefaults(TSequenceDef &Def)
{
    bool ok = false;
    int inc = Def.Increment.trimmed().toInt(&ok);
    // With 0 neither sign matches, so both flags become false and the limits are written out as
    // numbers. This also happens to an increment beyond the range of int.
    if (!ok)
        inc = 0;
    const qint64 max = ToInt64(Def.MaxValue);
    const qint64 min = ToInt64(Def.MinValue);
    Def.NoMax = (inc > 0 && max == SequenceTypeMax(Def.TypeName)) || (inc < 0 && Def.MaxValue.trimmed() == QLatin1String("-1"));
    // For a descending sequence both the type's lowest value and the one just above it count as
    // the default minimum.
    Def.NoMin = (inc > 0 && Def.MinValue.trimmed() == QLatin1String("1"))
                || (inc < 0 && min <= SequenceTypeMin(Def.TypeName) + 1);
}

bool LoadSequenceDef(TkdConnForm *Conn, const QString &Schema, const QString &Name, TSequenceDef &Def)
{
    // The block read is tried first; the single query below runs when that gives no definition.
    if (CatalogBatchLookup<TSequenceDef>(Conn, 58, {Schema, QString(), Name}, Def, &LoadSequenceDefBlock))
        return true;
    db::Query *q = Conn->OpenSQL(QString::fromLatin1(kSequenceSql).arg(QStringLiteral("n.nspname = :SCHEMA AND c.relname = :NAME")),
                                 {Schema, Name});
    if (q->eof()) {
        q->close();
        return false;
    }
    Def = ReadSequenceRow(q);
    q->close();
    return true;
}

QHash<QString, TSequenceDef> LoadSequenceDefBlock(TkdConnForm *Conn, const QList<TScriptBatchItem> &Items)
{
    // The row's last two columns, the schema and the name, make the key.
    return ReadCatalogBatchRows<TSequenceDef>(
        Conn, QString::fromLatin1(kSequenceSql).arg(CatalogBatchCondition(QStringLiteral("c.oid"), QString())), Items,
        &ReadSequenceRow, [](db::Query *q, const TSequenceDef &) {
            // The parts must stand in the order LoadSequenceDef looks them up: schema, an empty
            // middle part, name.
            return TScriptBatch::Key(q->field(9).asString(), QString(), q->field(10).asString());
        });
}

// Quoted twice on purpose: setval and its like parse the string as an identifier and fold unquoted
// capitals to lower case, so each part is quoted as an identifier first and the whole then as a
// literal.
QString SequenceNameLiteral(const QString &Schema, const QString &Name)
{
    return QuoteLiteral(Q(Schema) + QLatin1Char('.') + Q(Name));
}

// Prefix qualifies only the new sequence's name; Schema qualifies the owning table, which
// PostgreSQL requires to be in the sequence's schema. Blank values drop their clause and leave the
// choice to the server.
QStringList SequenceCreateLines(const TSequenceDef &Def, const QString &Prefix, const QString &Schema,
                                const QString &Name)
{
    QStringList l;
    l << QStringLiteral("CREATE SEQUENCE ") + Prefix + Q(Name);
    // A sequence of a smaller type keeps its type (its limits follow the type).
    if (Def.TypeName == QLatin1String("smallint") || Def.TypeName == QLatin1String("integer"))
        l << QStringLiteral("AS ") + Def.TypeName;
    if (!TrimBlanks(Def.Increment).isEmpty())
        l << QStringLiteral("INCREMENT ") + Def.Increment;
    // START is taken from LastValue, not from StartValue; SequenceScript relies on this and swaps
    // the value in beforehand.
    if (!TrimBlanks(Def.LastValue).isEmpty())
        l << QStringLiteral("START ") + Def.LastValue;
    if (Def.NoMax)
        l << QStringLiteral("NO MAXVALUE");
    else if (!TrimBlanks(Def.MaxValue).isEmpty())
        l << QStringLiteral("MAXVALUE ") + Def.MaxValue;
    if (Def.NoMin)
        l << QStringLiteral("NO MINVALUE");
    else if (!TrimBlanks(Def.MinValue).isEmpty())
        l << QStringLiteral("MINVALUE ") + Def.MinValue;
    l << (Def.Cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
    if (!TrimBlanks(Def.Cache).isEmpty())
        l << QStringLiteral("CACHE ") + Def.Cache;
    if (Def.OwnedNone)
        l << QStringLiteral("OWNED BY NONE");
    else
        l << QStringLiteral("OWNED BY ") + Q(Schema) + QLatin1Char('.') + Q(Def.Table) + QLatin1Char('.') + Q(Def.Column);
    l << QStringLiteral(";");
    return l;
}

QStringList SequenceStateLines(const QString &NameLiteral, const QString &Start, bool Called, const QString &Value)
{
    // A sequence that has handed out nothing and still stands at its START is already what CREATE
    // makes. With Start 1, a Value of 41 and Called true, the result is setval(..., 41, true), and
    // an increment of 1 makes 42 the next value.
    if (Value.isEmpty() || (!Called && Value == Start))
        return {};
    return {QStringLiteral("SELECT pg_catalog.setval(") + NameLiteral + QStringLiteral(", ") + Value
                + (Called ? QStringLiteral(", true)") : QStringLiteral(", false)")),
            QStringLiteral(";")};
}

// Splits the script by what must already exist: Lines can run at once, Held needs the table or
// identity column. A serial sequence created with START 1 and now at 41 gets CREATE with START 1
// and setval to 41 in Lines, and its OWNED BY in Held.
TSequenceScript SequenceScript(const TSequenceDef &Def, const QString &Prefix, const QString &Schema,
                               const QString &Name, const QStringList &Trailer)
{
    // Named as the CREATE line names it: with the prefix the script option gives.
    const QStringList state = SequenceStateLines(QuoteLiteral(Prefix + Q(Name)), Def.StartValue, Def.Called, Def.StateValue);
    TSequenceScript s;
    if (Def.Identity) {
        // The identity column makes it: a CREATE SEQUENCE of its name would stand in the way
        // of the table's.
        s.Held = state + Trailer;
        return s;
    }
    // A copy is changed because Def is still needed below for the real owning column.
    TSequenceDef created = Def;
    if (!Def.StartValue.isEmpty())
        created.LastValue = Def.StartValue;
    // The owning table may not exist yet when the CREATE runs, so ownership is left to Held.
    created.OwnedNone = true;
    // The sequence's own script makes it, also one that a column owns: a sequence of that
    // name that stands already (another one, or the one its table's script made) is refused by
    // the server ("already exists"), never taken over without a word. Its table's script makes
    // it only where none stands (IF NOT EXISTS), so the sequence goes first.
    const QStringList create = SequenceCreateLines(created, Prefix, Schema, Name);
    s.Lines = create + state + Trailer;
    if (!Def.OwnedNone)
        s.Held << QStringLiteral("ALTER SEQUENCE ") + Q(Schema) + QLatin1Char('.') + Q(Name) + QStringLiteral(" OWNED BY ")
                      + Q(Schema) + QLatin1Char('.') + Q(Def.Table) + QLatin1Char('.') + Q(Def.Column)
               << QStringLiteral(";");
    return s;
}

// Collects the changed clauses into a single ALTER SEQUENCE, so the server judges the new limits
// and increment together. Values are compared as text, and a limit or increment that was blanked
// adds no clause.
QStringList SequenceAlterLines(const TSequenceDef &Saved, const TSequenceDef &Now, const QString &Schema,
                               const QString &Name)
{
    QStringList work;
    if (Now.Increment != Saved.Increment && !TrimBlanks(Now.Increment).isEmpty())
        work << QStringLiteral("INCREMENT ") + Now.Increment;
    // Going back to the default needs its own clause, since the stored number may be unchanged;
    // while both sides are at the default, the text in MaxValue is ignored.
    if (Now.NoMax) {
        if (!Saved.NoMax)
            work << QStringLiteral("NO MAXVALUE");
    } else if (Now.MaxValue != Saved.MaxValue && !TrimBlanks(Now.MaxValue).isEmpty()) {
        work << QStringLiteral("MAXVALUE ") + Now.MaxValue;
    }
    if (Now.NoMin) {
        if (!Saved.NoMin)
            work << QStringLiteral("NO MINVALUE");
    } else if (Now.MinValue != Saved.MinValue && !TrimBlanks(Now.MinValue).isEmpty()) {
        work << QStringLiteral("MINVALUE ") + Now.MinValue;
    }
    if (Now.Cycle != Saved.Cycle)
        work << (Now.Cycle ? QStringLiteral("CYCLE ") : QStringLiteral("NO CYCLE "));
    // ALTER SEQUENCE keeps the old cache size when the clause is absent, so a cleared field has to
    // be written as CACHE 1.
    if (Now.Cache != Saved.Cache)
        work << (TrimBlanks(Now.Cache).isEmpty() ? QStringLiteral("CACHE 1") : QStringLiteral("CACHE ") + Now.Cache);
    if (Now.OwnedNone) {
        if (!Saved.OwnedNone)
            work << QStringLiteral("OWNED BY NONE");
    } else if (Saved.OwnedNone || Now.Table != Saved.Table || Now.Column != Saved.Column) {
        work << QStringLiteral("OWNED BY ") + Q(Schema) + QLatin1Char('.') + Q(Now.Table) + QLatin1Char('.') + Q(Now.Column);
    }
    QStringList l;
    if (!work.isEmpty())
        l << QStringLiteral("ALTER SEQUENCE ") + Q(Schema) + QLatin1Char('.') + Q(Name) << work << QStringLiteral(";");
    // A new last value is set in place: the sequence keeps its grants, comment, owner and
    // the defaults that use it.
    if (Now.LastValue != Saved.LastValue)
        l << SequenceSetLines(Schema, Name, Now.LastValue);
    return l;
}

// The two-argument setval marks the value as handed out: after setting 50 with an increment of 1,
// the next value is 51.
QStringList SequenceSetLines(const QString &Schema, const QString &Name, const QString &Value)
{
    if (TrimBlanks(Value).isEmpty())
        return {};
    return {QStringLiteral("SELECT setval(") + SequenceNameLiteral(Schema, Name) + QStringLiteral(", ") + TrimBlanks(Value)
                + QStringLiteral(")"),
            QStringLiteral(";")};
}

QStringList SequenceDropLines(const QString &Schema, const QString &Name)
{
    return {SequenceDropStatement(Schema, Name), QStringLiteral(";")};
}

// Must be called before the DROP, since everything is read from the living sequence. When it is
// not found, the result is empty and Roles is left untouched.
QStringList SequenceKeptLines(TkdConnForm *Conn, const QString &Schema, const QString &Name, QStringList *Roles)
{
    db::Query *q = Conn->OpenSQL(GrantObjectSQL(58, Conn->DBVer()), {Schema, Name});
    if (q->eof()) {
        q->close();
        return {};
    }
    const TAclRow acl = AclRowOf(q);
    q->close();
    const QStringList unlogged = ReadFirstColumn(
        Conn,
        QStringLiteral("SELECT c.relpersistence FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE c.relkind = 'S' AND n.nspname = :SCHEMA AND c.relname = :NAME"),
        {Schema, Name});
    const QString target = Q(Schema) + QLatin1Char('.') + Q(Name);
    QStringList l;
    // The owner is set before the grants, because changing the owner also rewrites the owner's
    // entries in an existing access list.
    l << QStringLiteral("ALTER SEQUENCE ") + target + QStringLiteral(" OWNER TO ") + Q(acl.Owner) << QStringLiteral(";");
    // value(0) gives an empty string if the query returned no row, so the sequence then counts as
    // logged.
    if (unlogged.value(0) == QLatin1String("u"))
        l << QStringLiteral("ALTER SEQUENCE ") + target + QStringLiteral(" SET UNLOGGED") << QStringLiteral(";");
    // A NULL access list means the default privileges, which the new sequence has by itself.
    if (!acl.AclNull)
        l += GrantStatements(acl, QStringLiteral("SEQUENCE ") + target, false, QString());
    // Names are appended to what the list already holds and may repeat, for instance when the
    // owner is also a grantor.
    if (Roles) {
        *Roles << acl.Owner;
        if (!acl.AclNull)
            for (const TAclEntry &e : ReadAcl(acl.AclText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)))
                *Roles << e.Grantee << e.Grantor;
    }
    return l;
}

QString SequenceDropStatement(const QString &Schema, const QString &Name)
{
    return QStringLiteral("DROP SEQUENCE ") + Q(Schema) + QLatin1Char('.') + Q(Name);
}

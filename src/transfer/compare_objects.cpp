#include "transfer/compare_objects.h"

#include "core/kdsub_catalog.h"
#include "core/kdsub_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

struct KindRow {
    const char *Kind;
    int Code;
    const char *Name;
    const char *Schema;
    int OrdNo;
    const char *Param;
    const char *Result;
    const char *OID;
    const char *Table;
    const char *SchemaColumn;  // the column the schema condition tests
    const char *ExtraCondition; // a condition of our own (empty: none)
    const char *TypeNames;      // FUNCTION: the names of the argument types by OID (JSON)
};

// The arguments of a function, one type OID per line: every argument when there are output,
// variadic or table arguments, else the input arguments.
const char *const kParam = "CASE WHEN Prc.proallargtypes IS NULL THEN array_to_string(Prc.proargtypes, chr(13) || chr(10)) "
                           "ELSE array_to_string(Prc.proallargtypes, chr(13) || chr(10)) END";

// The argument types of a function, read with the list rather than by a statement of their
// own: a JSON object of type OID to its schema and name.
const char *const kTypeNames = "(SELECT json_object_agg(AT.oid, json_build_array(ATN.nspname, AT.typname))::text FROM pg_type AT "
                               "JOIN pg_namespace ATN ON ATN.oid = AT.typnamespace "
                               "WHERE AT.oid = ANY (COALESCE(Prc.proallargtypes, Prc.proargtypes::oid[])))";

const KindRow kKinds[] = {
    {"TABLE", 45, "TblInf.relname", "TblNsp.nspname", 1, "''", "''", "-1", "''", "TblNsp.nspname", "", "''"},
    // Partitioned indexes are indexes too.
    {"INDEX", 46, "C.relname", "N.nspname", 2, "''", "''", "-1", "''", "N.nspname", "C.relkind IN ('i', 'I')", "''"},
    {"VIEW", 47, "TblInf.relname", "TblNsp.nspname", 3, "''", "''", "-1", "''", "TblNsp.nspname", "", "''"},
    {"FUNCTION", 52, "Prc.proname", "Nms.nspname", 4, kParam, "Typ.typname", "Prc.oid::bigint", "''", "Nms.nspname", "",
     kTypeNames},
    {"TYPE", 55, "T.typname", "N.nspname", 5, "''", "''", "-1", "''", "N.nspname", "", "''"},
    {"TRIGGER", 57, "TrgInf.tgname", "Nms.nspname", 6, "''", "''", "-1", "TblInf.relname", "Nms.nspname", "", "''"},
    {"SEQUENCE", 58, "C.relname", "N.nspname", 7, "''", "''", "-1", "''", "N.nspname", "", "''"},
    // A view's query rule is the view itself, compared as a view.
    {"RULE", 127, "r.rulename", "ns.nspname", 8, "''", "''", "-1", "c.relname", "ns.nspname", "r.rulename <> '_RETURN'", "''"},
};

const char *const kSystemSchemas = "('pg_catalog', 'information_schema', 'pg_toast')";

} // namespace

QString CompareOutcomeText(TCompareOutcome Outcome)
{
    switch (Outcome) {
    case TCompareOutcome::Same: return QStringLiteral("内容一致");
    case TCompareOutcome::Different: return QStringLiteral("内容不一致");
    case TCompareOutcome::Only1: return QStringLiteral("比較先１にのみ存在");
    case TCompareOutcome::Only2: return QStringLiteral("比較先２にのみ存在");
    case TCompareOutcome::NotComparable: break;
    }
    return QStringLiteral("比較できません");
}

const QStringList &CompareKinds()
{
    static const QStringList kinds = [] {
        QStringList k;
        for (const KindRow &r : kKinds)
            k << QLatin1String(r.Kind);
        return k;
    }();
    return kinds;
}

int CompareKindCode(const QString &Kind)
{
    for (const KindRow &r : kKinds)
        if (Kind == QLatin1String(r.Kind))
            return r.Code;
    return -1;
}

QString AllSchemasText()
{
    return QStringLiteral("(全て)");
}

namespace {

// The condition on a listing's schema column: the schema named, or every schema of the user's.
QString SchemaCondition(const QString &SchemaColumn, const QString &Schema)
{
    if (Schema != AllSchemasText())
        return SchemaColumn + QStringLiteral(" = ") + QuoteLiteral(Schema);
    // Every schema of the user's; the system's own catalog is the same on both sides, and
    // temporary schemas (this session's and other sessions') hold nothing that lasts.
    const QString column = QStringLiteral("COALESCE(%1, '')").arg(SchemaColumn);
    return QStringLiteral("%1 NOT IN %2 AND NOT (%3) AND NOT (%4)")
        .arg(column, QLatin1String(kSystemSchemas), TempSchemasCondition(column, false), TempSchemasCondition(column, true));
}

} // namespace

QString CompareDomainCountSQL(const QString &Schema)
{
    return QStringLiteral("SELECT count(*) FROM pg_type T JOIN pg_namespace N ON N.oid = T.typnamespace "
                          "WHERE T.typtype = 'd' AND ")
           + SchemaCondition(QStringLiteral("N.nspname"), Schema);
}

QString CompareObjectSQL(const QList<int> &Codes, const QString &Schema)
{
    QStringList branches;
    for (const KindRow &r : kKinds) {
        if (!Codes.isEmpty() && !Codes.contains(r.Code))
            continue;
        QString from, where;
        ObjectListSQL(r.Code, from, where);
        QStringList conditions;
        if (*r.ExtraCondition)
            conditions << QLatin1String(r.ExtraCondition);
        else if (!where.trimmed().isEmpty())
            conditions << where.trimmed().mid(5).trimmed(); // the text after "WHERE"
        // A range type's constructors come with the type (their scripts are empty): the type
        // is compared, they are not.
        if (r.Code == 52)
            conditions << QStringLiteral("NOT ") + TypeMadeRoutineCondition(QStringLiteral("Prc.oid"));
        const QString schemaColumn = *r.SchemaColumn ? QLatin1String(r.SchemaColumn) : QLatin1String(r.Schema);
        conditions << SchemaCondition(schemaColumn, Schema);
        branches << QStringLiteral("SELECT '%1', %2, %3 AS schemaname, %4 AS OrdNo, %5 AS Param, %6 AS Rtn, %7 AS OIDNo, %8 AS TblNm, "
                                   "%9 AS TypNms ")
                            .arg(QLatin1String(r.Kind), QLatin1String(r.Name), QLatin1String(r.Schema))
                            .arg(r.OrdNo)
                            .arg(QLatin1String(r.Param), QLatin1String(r.Result), QLatin1String(r.OID), QLatin1String(r.Table),
                                 QLatin1String(r.TypeNames))
                        + from + QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    if (branches.isEmpty())
        return QString();
    return branches.join(QStringLiteral("\nUNION ALL\n")) + QStringLiteral("\nORDER BY 4, 2, 3");
}

QHash<quint32, QString> ArgumentTypeTexts(const QString &Json, const QString &Schema)
{
    QHash<quint32, QString> texts;
    const QJsonObject types = QJsonDocument::fromJson(Json.toUtf8()).object();
    for (auto it = types.begin(); it != types.end(); ++it) {
        const QJsonArray type = it.value().toArray();
        const quint32 oid = it.key().toUInt();
        const QString schema = type.at(0).toString();
        const QString name = type.at(1).toString();
        // A type of the function's own schema is written without it, so that the functions of
        // two schemas compared pair; every other type as a statement names it.
        texts.insert(oid, schema == Schema ? QuoteIdentifier(name, false) : TypeReferenceText(oid, schema, name, false));
    }
    return texts;
}

QString ArgumentTypeNames(const QString &OidLines, const QHash<quint32, QString> &TypeNames)
{
    QStringList names;
    for (const QString &line : OidLines.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString name = TypeNames.value(line.trimmed().toUInt());
        if (!name.isEmpty() || !names.isEmpty())
            names << name;
    }
    return names.join(QLatin1Char(','));
}

namespace {

// A name in double quotes whether it needs them or not (inner ones doubled).
QString AlwaysQuoted(const QString &Name)
{
    return QuoteIdentifier(Name, true);
}

// The object's own schema written as a prefix, taken out: the scripts qualify names with it
// (a view's body, a trigger's function, the owner, comment and privilege statements after
// the definition), and two schemas holding the same objects must compare equal. Only where
// the prefix starts a name: "data.t" keeps its "a." for schema a.
QString WithoutOwnSchema(QString Text, const QString &Schema)
{
    if (Schema.isEmpty())
        return Text;
    // Quoted whether it needs it or not, as the scripts may write it either way; a prefix
    // inside a string literal (a comment's text) stays.
    QStringList prefixes{AlwaysQuoted(Schema) + QLatin1Char('.'), QuoteIdentifier(Schema) + QLatin1Char('.'), Schema + QLatin1Char('.')};
    prefixes.removeDuplicates();
    for (const QString &prefix : prefixes) {
        const QRegularExpression re(QStringLiteral("(?<![\\w$\"'])") + QRegularExpression::escape(prefix),
                                    QRegularExpression::UseUnicodePropertiesOption);
        Text.replace(re, QString());
    }
    return Text;
}

} // namespace

QString CompareText(int Code, const QString &Schema, const QString &Name, const QString &Script)
{
    if (Code == 47 || Code == 55 || Code == 52) {
        // From after the first place the name stands as the scripts write it, quoted or bare
        // (the CREATE line may write it bare and the owner line quoted, or the other way
        // round): a function's arguments follow at once. The first place of either form
        // counts, so the definition itself (body, arguments, result, language, attributes)
        // is always part of the text.
        qsizetype first = -1, firstEnd = -1;
        for (const QString &candidate : {QuoteIdentifier(Name), AlwaysQuoted(Name), Name}) {
            qsizetype from = 0;
            while ((from = Script.indexOf(candidate, from)) >= 0 && (first < 0 || from < first)) {
                const qsizetype end = from + candidate.size();
                const QChar next = end < Script.size() ? Script.at(end) : QChar();
                const QChar before = from > 0 ? Script.at(from - 1) : QChar(' ');
                const bool boundaryBefore = before.isSpace() || before == QLatin1Char('.');
                const bool boundaryAfter = Code == 52 ? next == QLatin1Char('(') : (next.isSpace() || next.isNull());
                if (boundaryBefore && boundaryAfter) {
                    first = from;
                    firstEnd = end;
                    break;
                }
                from = end;
            }
        }
        if (first >= 0)
            return WithoutOwnSchema(Script.mid(firstEnd), Schema);
    }
    return WithoutOwnSchema(Script, Schema);
}

bool SameScripts(int Code, const QString &Schema1, const QString &Name1, const QString &Script1, const QString &Schema2,
                 const QString &Name2, const QString &Script2)
{
    return Script1 == Script2 || CompareText(Code, Schema1, Name1, Script1) == CompareText(Code, Schema2, Name2, Script2);
}

TComparePairing PairObjects(const QList<TCompareObject> &Side1, const QList<TCompareObject> &Side2, bool AllSchemas)
{
    auto key = [AllSchemas](const TCompareObject &o) {
        QString k = o.Kind + QChar(0) + o.Name;
        if (o.Kind == QLatin1String("FUNCTION"))
            k += QChar(0) + o.Param;
        if (o.Kind == QLatin1String("TRIGGER") || o.Kind == QLatin1String("RULE"))
            k += QChar(0) + o.Table;
        if (AllSchemas)
            k += QChar(0) + o.Schema;
        return k;
    };
    QHash<QString, QList<int>> side2;
    for (int j = 0; j < Side2.size(); ++j)
        side2[key(Side2.at(j))] << j;
    QList<bool> used(Side2.size(), false);
    TComparePairing p;
    for (int i = Side1.size() - 1; i >= 0; --i) {
        QList<int> &candidates = side2[key(Side1.at(i))];
        if (candidates.isEmpty()) {
            p.Only1 << i;
            continue;
        }
        const int j = candidates.takeLast();
        used[j] = true;
        p.Pairs.append({i, j});
    }
    for (int j = Side2.size() - 1; j >= 0; --j)
        if (!used.at(j))
            p.Only2 << j;
    return p;
}

QString QuoteCopyField(const QString &Field, QChar Separator)
{
    if (!Field.contains(Separator) && !Field.contains(QLatin1Char('"')) && !Field.contains(QLatin1Char('\n'))
        && !Field.contains(QLatin1Char('\r')))
        return Field;
    return QLatin1Char('"') + QString(Field).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
